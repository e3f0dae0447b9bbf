// The comparison that decides every event a client hears: a table of small trees before and
// after, and the changes expected in the order a screen reader is to get them. No GLib, no bus.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "SmallTree.h"
#include "access/contract/AccessChanges.h"
#include "access/contract/AccessTree.h"

namespace {

using namespace platform::access;

using tree_fixture::AddNode;
using tree_fixture::At;
using tree_fixture::SmallTree;

// One change as a line: "kind node [detail]".
std::string Describe(const Change& c) {
    // Puts a change into one short line, so that a failed comparison can be read at once. Each
    // kind prints the fields that matter for it: states as plain numbers, before>after, a child
    // with its position as child@index, and a text change as index+count, measured in characters.
    // The switch has no default, so a new kind needs a case here, or its change comes out as an
    // empty line.
    std::ostringstream out;
    switch (c.kind) {
        case ChangeKind::kAdded:
            out << "added " << c.node;
            break;
        case ChangeKind::kApplicationName:
            out << "application-name";
            break;
        case ChangeKind::kChildRemoved:
            out << "child-removed " << c.node << " " << c.child << "@" << c.index;
            break;
        case ChangeKind::kChildAdded:
            out << "child-added " << c.node << " " << c.child << "@" << c.index;
            break;
        case ChangeKind::kName:
            out << "name " << c.node;
            break;
        case ChangeKind::kDescription:
            out << "description " << c.node;
            break;
        case ChangeKind::kStates:
            out << "states " << c.node << " " << c.before << ">" << c.after;
            break;
        case ChangeKind::kExtents:
            out << "extents " << c.node;
            break;
        case ChangeKind::kTextRemoved:
            out << "text-removed " << c.node << " " << c.index << "+" << c.count << " '" << c.text
                << "'";
            break;
        case ChangeKind::kTextInserted:
            out << "text-inserted " << c.node << " " << c.index << "+" << c.count << " '" << c.text
                << "'";
            break;
        case ChangeKind::kSelection:
            out << "selection " << c.node;
            break;
        case ChangeKind::kActiveDescendant:
            out << "active-descendant " << c.node << " " << c.child;
            break;
        case ChangeKind::kWindowDeactivated:
            out << "deactivated " << c.node;
            break;
        case ChangeKind::kWindowActivated:
            out << "activated " << c.node;
            break;
        case ChangeKind::kFocusLost:
            out << "focus-lost " << c.node;
            break;
        case ChangeKind::kFocusGained:
            out << "focus-gained " << c.node;
            break;
        case ChangeKind::kRemoved:
            out << "removed " << c.node;
            break;
    }
    return out.str();
}

// The lines keep the order in which CompareTrees gives the changes, so an equality check on the
// result tests the order as well as the content.
std::vector<std::string> Compare(const Tree& before, const Tree& after) {
    const TreeIndex beforeIndex(before);
    const TreeIndex afterIndex(after);
    std::vector<std::string> lines;
    for (const Change& change : CompareTrees(before, beforeIndex, after, afterIndex)) {
        lines.push_back(Describe(change));
    }
    return lines;
}

// A list item that is enabled but not selected: 17 in the expected state lines, and 49 once
// kSelected is added.
constexpr uint32_t kItem = kEnabled | kSelectable;

// `after` as the program publishes it from `before`: sequences 7 and 8, and a delta naming the
// nodes that are new or different (or, with `every`, all of them) and those that went.
std::pair<Tree, Tree> WithDelta(const Tree& before, const Tree& after, bool every) {
    Tree from = before;
    Tree to = after;
    from.sequence = 7;
    to.sequence = 8;
    TreeDelta delta;
    // The base must equal the sequence given to the tree before, or the comparison passes over the
    // delta and looks at the whole trees.
    delta.base = 7;
    // The indexes are made from the arguments and not from the copies, because the copies are
    // moved out in the return.
    const TreeIndex was(before);
    const TreeIndex is(after);
    for (const Node& node : after.nodes) {
        const Node* old = was.Find(node.id);
        // A node counts as different when any field differs, even the key binding, which causes no
        // event. The delta names nodes alone: a new focus, active window, window list or
        // application name is not in it, and the comparison has to find those without its help.
        if (every || old == nullptr || *old != node) delta.changed.push_back(node.id);
    }
    for (const Node& node : before.nodes) {
        if (is.Find(node.id) == nullptr) delta.removed.push_back(node.id);
    }
    to.delta = std::move(delta);
    return {std::move(from), std::move(to)};
}

// Each case builds a tree, changes a copy of it and lists the lines wanted. Three comparisons must
// give the same lines: the whole trees, a delta of just the differing nodes, and a delta that
// names every node of the new tree. In SmallTree, window 1 has the children 2, 3 and 4, a button,
// a label and a list; the list holds item 5, which is selected, and item 6.
TEST(AccessChanges, TellsWhatChangedInOrder) {
    const struct {
        const char* what;
        std::function<Tree()> before;
        std::function<void(Tree&)> change;  // applied to a copy of before
        std::vector<std::string> expected;
    } cases[] = {
        {"nothing", SmallTree, [](Tree&) {}, {}},
        {"the first tree",
         [] { return Tree{}; },
         [](Tree& t) { t = SmallTree(); },
         {"added 1", "added 2", "added 3", "added 4", "added 5", "added 6", "application-name",
          "child-added 0 1@0", "activated 1", "focus-gained 2"}},
        {"every field of a node at once",
         SmallTree,
         [](Tree& t) {
             // The states start at 9, which is kEnabled (1) and 8. Adding kDefault (512) and
             // taking kEnabled away gives 520, told as one states event and not one for each flag.
             Node& button = At(t, 2);
             button.name = "Convert";
             button.description = "Colours to value";
             button.states |= kDefault;
             button.states &= ~kEnabled;
             button.extents = {10, 20, 30, 40};
             button.keyBinding = "<Control>c";  // read on demand: no event
         },
         {"name 2", "description 2", "states 2 9>520", "extents 2"}},
        {"children moved, one gone, one new",
         SmallTree,
         [](Tree& t) {
             // The children were {2, 3, 4}. A removed child is told with its old position, 3@1,
             // and an added one with its new position, 7@1; 2 and 4 have changed places, which is
             // not told. The new node is added before its parent names it, and the lost one is
             // removed after its parent has let it go.
             At(t, 1).children = {4, 7, 2};
             t.nodes.erase(t.nodes.begin() + 2);  // the label, 3
             AddNode(t, 7, Role::kLabel, kEnabled);
         },
         {"added 7", "child-removed 1 3@1", "child-added 1 7@1", "removed 3"}},
        {"a children's order alone changed",
         SmallTree,
         [](Tree& t) {
             // Node 1 differs here, so the delta names it, yet no child came or went and no event
             // may follow.
             At(t, 1).children = {4, 3, 2};
         },
         {}},
        {"a label's text, by characters, not bytes",
         [] {
             Tree t = SmallTree();
             // Both texts share "4." at the start and the ohm sign at the end, so the change is
             // what lies between: 3 characters from position 2. In UTF-8 the new middle part takes
             // 4 bytes, because the micro sign has two, so a count of bytes would fail here.
             At(t, 3).text = "4.7 k\u03a9";
             return t;
         },
         [](Tree& t) { At(t, 3).text = "4.8 \u00b5\u03a9"; },
         {"text-removed 3 2+3 '7 k'", "text-inserted 3 2+3 '8 \u00b5'"}},
        {"text appended, then text emptied",
         [] {
             Tree t = SmallTree();
             // The whole old text is a common start of one character, so nothing is removed and
             // the insertion is 1+1. Counted in bytes it would be 2+2.
             At(t, 3).text = "\u00b5";
             return t;
         },
         [](Tree& t) { At(t, 3).text = "\u00b5\u03a9"; },
         {"text-inserted 3 1+1 '\u03a9'"}},
        {"text emptied",
         [] {
             Tree t = SmallTree();
             // With nothing left in common, the removal covers all 4 characters from 0, and no
             // empty insertion follows it.
             At(t, 3).text = "Ohms";
             return t;
         },
         [](Tree& t) { At(t, 3).text.clear(); },
         {"text-removed 3 0+4 'Ohms'"}},
        {"text of what is no label", SmallTree, [](Tree& t) { At(t, 2).text = "ignored"; }, {}},
        // The list comes before its items in the tree's order, so its selection is told first.
        {"the selection moved to another item",
         SmallTree,
         [](Tree& t) {
             // Item 5 goes from 49 to 17 and item 6 from 17 to 49. The list itself has no changed
             // field: its events come from the states of its children.
             At(t, 5).states = kItem;
             At(t, 6).states = kItem | kSelected;
         },
         {"selection 4", "active-descendant 4 6", "states 5 49>17", "states 6 17>49"}},
        {"the selection cleared: no active descendant",
         SmallTree,
         [](Tree& t) { At(t, 5).states = kItem; },
         {"selection 4", "states 5 49>17"}},
        {"an unselected item new to the list",
         SmallTree,
         [](Tree& t) {
             // Items 5 and 6 hold positions 0 and 1, so the new one is at 2. The list tells a
             // selection event although 5 is still the selected item, and for the same reason no
             // active descendant is told.
             At(t, 4).children.push_back(8);
             AddNode(t, 8, Role::kListItem, kItem);
         },
         {"added 8", "child-added 4 8@2", "selection 4"}},
        {"an alert opens and becomes active, the focus on its button",
         SmallTree,
         [](Tree& t) {
             // The children are set in the same statement because the next AddNode may move the
             // nodes and leave the returned reference dangling.
             AddNode(t, 9, Role::kAlert, kEnabled | kModal).children = {10};
             AddNode(t, 10, Role::kPushButton, kEnabled | kFocusable);
             // Windows are told as children of node 0, so the second one is child 9@1. What loses
             // activation or focus is told before what gains it.
             t.windows.push_back(9);
             t.activeWindow = 9;
             t.focus = 10;
         },
         {"added 9", "added 10", "child-added 0 9@1", "deactivated 1", "activated 9",
          "focus-lost 2", "focus-gained 10"}},
        {"the window with the focus closes: the gone lose nothing, they are removed",
         SmallTree,
         [](Tree& t) {
             // The application name is the same as in SmallTree, so its event must not appear
             // among the expected lines.
             t = Tree{"Quorell", {}, {}, 0, 0};
         },
         {"child-removed 0 1@0", "removed 1", "removed 2", "removed 3", "removed 4", "removed 5",
          "removed 6"}},
        {"windows closed last first",
         [] {
             Tree t = SmallTree();
             AddNode(t, 9, Role::kAlert, kEnabled);
             AddNode(t, 11, Role::kAlert, kEnabled);
             // Told from the back, each position still holds when the client hears it: taking 11
             // from 2 leaves 9 at 1. From the front, the loss of 9 would already have moved 11 to
             // 1.
             t.windows = {1, 9, 11};
             return t;
         },
         [](Tree& t) {
             t.windows = {1};
             // Cuts off the two alerts, which come after the six nodes of SmallTree.
             t.nodes.resize(6);
         },
         {"child-removed 0 11@2", "child-removed 0 9@1", "removed 9", "removed 11"}},
        {"the application renamed",
         SmallTree,
         [](Tree& t) { t.application = "Other"; },
         {"application-name"}},
    };
    for (const auto& c : cases) {
        const Tree before = c.before();
        Tree after = before;
        c.change(after);
        std::string reason;
        // A case that spoils its tree stops the test here, so that a mistake in the table is not
        // taken for one in the comparison.
        ASSERT_TRUE(IsWellFormed(after, &reason)) << c.what << ": " << reason;
        EXPECT_EQ(Compare(before, after), c.expected) << c.what;
        // The same from the nodes a delta names, exactly those that changed or every one.
        for (const bool every : {false, true}) {
            // With every node named, the unchanged ones must still give no events.
            const auto [from, to] = WithDelta(before, after, every);
            EXPECT_EQ(Compare(from, to), c.expected) << c.what << (every ? ", every node" : "");
        }
    }
}

// A delta is a shortcut that counts only if its base is the sequence of the tree before. The list
// of changed nodes is emptied here, so "name 2" can come from nowhere but a comparison of the
// whole trees.
TEST(AccessChanges, ADeltaFromAnotherTreeIsNotUsed) {
    const Tree before = SmallTree();
    Tree after = before;
    At(after, 2).name = "Convert";
    auto [from, to] = WithDelta(before, after, false);
    to.delta->changed.clear();  // names nothing: trusted, nothing is looked at
    EXPECT_EQ(Compare(from, to), std::vector<std::string>{});
    to.delta->base = 6;  // built from another tree: the whole trees are compared
    EXPECT_EQ(Compare(from, to), std::vector<std::string>{"name 2"});
    from.sequence = 0;  // the module's first, empty tree has none
    // Base and sequence are now equal, but 0 stands for no sequence, so the match does not make
    // the delta usable.
    to.delta->base = 0;
    EXPECT_EQ(Compare(from, to), std::vector<std::string>{"name 2"});
}

TEST(AccessTree, NodesAreEqualOnlyInEveryField) {
    // The second node is the button, 2.
    const Node base = SmallTree().nodes[1];
    EXPECT_EQ(base, base);
    // Each entry changes one field to a value the button does not have, so a field left out of the
    // comparison fails under its position in this list. WithDelta relies on this: a difference
    // that goes unseen there never gets into a delta. A new field of Node needs an entry here.
    const std::function<void(Node&)> spoils[] = {
        [](Node& n) { n.id = 99; },
        [](Node& n) { n.role = Role::kLabel; },
        [](Node& n) { n.states ^= kChecked; },
        [](Node& n) { n.extents.h = 1; },
        [](Node& n) { n.name = "x"; },
        [](Node& n) { n.description = "x"; },
        [](Node& n) { n.text = "x"; },
        [](Node& n) { n.keyBinding = "<Control>q"; },
        [](Node& n) {
            n.lines = {{0, 1, {0, 0, 5, 10}, {0, 5}}};
        },
        [](Node& n) { n.children = {7}; },
        [](Node& n) {
            n.relations.push_back({RelationType::kLabelledBy, {3}});
        },
    };
    for (size_t i = 0; i < std::size(spoils); ++i) {
        Node other = base;
        spoils[i](other);
        EXPECT_NE(base, other) << "field " << i;
    }
    Node a = base, b = base;
    // Both lists have one relation with the same target, so the type alone has to tell them apart.
    a.relations = {{RelationType::kLabelledBy, {3}}};
    b.relations = {{RelationType::kLabelFor, {3}}};
    EXPECT_NE(a, b);
    b.relations = {{RelationType::kLabelledBy, {3}}};
    EXPECT_EQ(a, b);

    Tree tree = SmallTree();
    EXPECT_EQ(tree, SmallTree());
    // The focus belongs to the tree and not to a node, so equal nodes are not enough for equal
    // trees.
    tree.focus = 3;
    EXPECT_NE(tree, SmallTree());
    tree = SmallTree();
    At(tree, 6).name = "Red";
    EXPECT_NE(tree, SmallTree());
}

}  // namespace
