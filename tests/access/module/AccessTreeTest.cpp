// The contract's checks, which both sides rely on: the module takes no tree that is not whole
// and sound, and neither side lets a request through that does not fit the tree. And the loader
// going on quietly when the module is missing or broken.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "SmallTree.h"
#include "access/contract/AccessTree.h"
#include "access/program/AccessLoader.h"

namespace {

using namespace platform::access;

using tree_fixture::At;
using tree_fixture::SmallTree;

TEST(AccessTree, TakesOnlyWholeAndSoundTrees) {
    // One string serves all the checks below; a sound tree leaves its text unimportant, a spoiled
    // one must fill it.
    std::string reason;
    ASSERT_TRUE(IsWellFormed(SmallTree(), &reason)) << reason;
    ASSERT_TRUE(IsWellFormed(Tree{}, &reason)) << reason;  // nothing shown yet
    // The published tree's one check decides as IsWellFormed does, with the same reason.
    ASSERT_TRUE(CheckedTree::Check(std::make_shared<const Tree>(SmallTree()))->wellFormed);
    // Each case starts from a fresh SmallTree and breaks one rule, since a tree that is already
    // unsound would be refused whatever the entry did.
    const struct {
        const char* what;
        std::function<void(Tree&)> spoil;
    } cases[] = {
        {"an id of 0", [](Tree& t) { At(t, 3).id = 0; }},
        {"an id twice", [](Tree& t) { At(t, 3).id = 2; }},
        {"a child not in the tree", [](Tree& t) { At(t, 4).children.push_back(99); }},
        {"a child shared by two", [](Tree& t) { At(t, 4).children.push_back(2); }},
        {"a cycle", [](Tree& t) { At(t, 5).children.push_back(4); }},
        {"a node below no window",
         [](Tree& t) {
             // The list, 4, is left out, so it and its items 5 and 6 are still nodes of the tree
             // but no window leads to them.
             At(t, 1).children = {2, 3};
         }},
        {"a window that is not there", [](Tree& t) { t.windows.push_back(42); }},
        {"a window that is a button", [](Tree& t) { t.windows = {2}; }},
        {"a window as a child", [](Tree& t) { At(t, 3).role = Role::kAlert; }},
        {"a window twice", [](Tree& t) { t.windows.push_back(1); }},
        {"the focus not in the tree", [](Tree& t) { t.focus = 77; }},
        {"an active window that is no window", [](Tree& t) { t.activeWindow = 2; }},
    };
    for (const auto& c : cases) {
        Tree tree = SmallTree();
        c.spoil(tree);
        // Without this, a reason left by the case before would pass for one given by this case.
        reason.clear();
        EXPECT_FALSE(IsWellFormed(tree, &reason)) << c.what;
        EXPECT_FALSE(reason.empty()) << c.what;
        // Check gives back an object for a bad tree too, with wellFormed false and the reason kept
        // beside it.
        const auto checked = CheckedTree::Check(std::make_shared<const Tree>(tree));
        EXPECT_FALSE(checked->wellFormed) << c.what;
        EXPECT_EQ(checked->reason, reason) << c.what;
    }
}

TEST(AccessTree, LetsThroughOnlyRequestsThatFitTheTree) {
    Tree tree = SmallTree();
    // This clears every state of the label, not just kEnabled.
    At(tree, 3).states = 0;  // the label is disabled
    const TreeIndex index(tree);
    const struct {
        // The fields are kind, target and child; the child is 0 for the kinds that act on the
        // target alone. A selection names the list as its target and the item as its child, so {4,
        // 6} fits, while {4, 2} fails because 2 is a child of the window.
        Request request;
        bool valid;
    } cases[] = {
        // kind                          target child  valid
        {{RequestKind::kClick, 2, 0}, true},
        {{RequestKind::kClick, 4, 0}, false},  // a list is not clicked
        {{RequestKind::kClick, 99, 0}, false},
        {{RequestKind::kGrabFocus, 2, 0}, true},
        {{RequestKind::kGrabFocus, 4, 0}, false},  // not focusable
        {{RequestKind::kGrabFocus, 3, 0}, false},  // disabled
        {{RequestKind::kSelectChild, 4, 6}, true},
        {{RequestKind::kSelectChild, 4, 2}, false},  // not the list's
        {{RequestKind::kSelectChild, 4, 0}, false},
        {{RequestKind::kSelectChild, 1, 2}, false},  // not a list
        // A list keeps its one selected item: nothing takes it away.
        {{RequestKind::kDeselectChild, 4, 5}, false},
        {{RequestKind::kDeselectChild, 4, 6}, false},  // not selected either
        {{RequestKind::kClearSelection, 4, 0}, false},
        {{RequestKind::kClearSelection, 2, 0}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsValidRequest(index, c.request), c.valid)
            << "kind " << static_cast<int>(c.request.kind) << " target " << c.request.target
            << " child " << c.request.child;
    }
    // Disabling the list refuses its requests too.
    At(tree, 4).states = 0;
    // The same selection of item 6 was valid above, so the cleared states of the list are all that
    // can refuse it now. The item itself is still enabled.
    const TreeIndex disabled(tree);
    EXPECT_FALSE(IsValidRequest(disabled, {RequestKind::kSelectChild, 4, 6}));
}

// Each result with a text becomes "heading text." and these are joined by a space. A result with
// an empty text is left out together with its heading, so after Clear "Tolerance:" does not
// appear. A heading without a colon is given one, and an empty heading leaves the text alone:
// "Value" with 4.7, then no heading with Red, makes "Value: 4.7. Red."
TEST(AccessTree, ResultsAreDescribedInTheWindowsOrder) {
    const struct {
        std::vector<NamedResult> results;
        const char* description;
    } cases[] = {
        // results (heading, text)                                   description
        {{}, ""},
        {{{"Resistance:", ""}, {"Tolerance:", ""}}, ""},  // before the first conversion
        {{{"Resistance:", "1.0 e+03 Ohms"}, {"Tolerance:", "05%"}},
         "Resistance: 1.0 e+03 Ohms. Tolerance: 05%."},
        {{{"Resistance:", "ERROR"}, {"Tolerance:", "N/A"}}, "Resistance: ERROR. Tolerance: N/A."},
        {{{"Resistance:", "ERROR"}, {"Tolerance:", ""}}, "Resistance: ERROR."},  // after Clear
        {{{"Band 1:", "Yellow"}, {"Band 2:", "Violet"}, {"Band 3:", "Orange"}, {"Band 4:", "Gold"}},
         "Band 1: Yellow. Band 2: Violet. Band 3: Orange. Band 4: Gold."},
        {{{"Value", "4.7"}, {"", "Red"}}, "Value: 4.7. Red."},  // a heading without its colon
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ResultsDescription(c.results), c.description)
            << c.results.size() << " results, first " << c.description;
    }
}

// Frames as the window lays them out (left, top, right, bottom, both edges included).
LaidOut At(NodeId id, Role role, float left, float top, float right, float bottom) {
    // Shares its name with the fixture's At, which takes a tree and an id; the arguments decide
    // which of the two is called.
    return {id, role, left, top, right, bottom};
}

TEST(AccessTree, LayoutNamesListsAndResults) {
    using Pairs = std::vector<std::pair<NodeId, NodeId>>;
    // Turns the relations into plain pairs that can be compared with the table. Their order is
    // kept, so it is tested too.
    const auto pairs = [](const std::vector<LayoutRelations::Pair>& in) {
        Pairs out;
        for (const auto& p : in) out.push_back({p.label, p.target});
        return out;
    };
    const struct {
        const char* what;
        // The ids here are local to each case and have nothing to do with SmallTree.
        std::vector<LaidOut> children;
        // Pairs of label and list. A label ending at 24 heads a list that starts at 30, but one
        // ending at 9 is too far above it. With labels ending at 5 and 25 over the same list, the
        // nearer one wins. The two must also overlap sideways: a label from 70 to 90 does not head
        // a list from 10 to 60.
        Pairs headings;
        // Pairs of a label and the text to its right. In a row of three with gaps of 5, 1 names 2
        // and 2 names 3, but 1 does not name 3. A gap of 10 is still near enough, as from 70 to 80
        // in the first case, and one of 40 is not. Frames ending at 94 and 92 do not share a
        // baseline, so they make no pair although they are 10 apart.
        Pairs labels;
        // The radio buttons by id, last first. A push button between them does not split the
        // group, and a single radio button leaves this empty.
        std::vector<NodeId> group;
    } cases[] = {
        {"a heading just above its list, a label left of its result",
         {At(1, Role::kLabel, 10, 10, 60, 24), At(2, Role::kList, 10, 30, 60, 120),
          At(3, Role::kLabel, 10, 150, 70, 164), At(4, Role::kLabel, 80, 150, 200, 164)},
         {{1, 2}},
         {{3, 4}},
         {}},
        {"the nearer of two texts above heads the list; one too far above heads nothing",
         {At(1, Role::kLabel, 10, 0, 60, 5), At(2, Role::kLabel, 10, 12, 60, 25),
          At(3, Role::kList, 10, 30, 60, 120), At(4, Role::kList, 100, 60, 160, 120)},
         {{2, 3}},
         {},
         {}},
        {"a text above but beside the list, or after a gap, is no heading",
         {At(1, Role::kLabel, 70, 10, 90, 24), At(2, Role::kList, 10, 30, 60, 120),
          At(3, Role::kLabel, 10, 0, 60, 9)},
         {},
         {},
         {}},
        {"labels: the nearest on the same baseline; not above, not right, not too far",
         {At(1, Role::kLabel, 0, 0, 40, 14), At(2, Role::kLabel, 45, 0, 90, 14),
          At(3, Role::kLabel, 95, 0, 130, 14), At(4, Role::kLabel, 0, 40, 40, 54),
          At(5, Role::kLabel, 80, 40, 120, 54), At(6, Role::kLabel, 0, 80, 40, 94),
          At(7, Role::kLabel, 50, 70, 90, 92)},
         {},
         {{1, 2}, {2, 3}},
         {}},
        {"a heading names no text beside it",
         {At(1, Role::kLabel, 10, 10, 60, 24), At(2, Role::kList, 10, 30, 60, 120),
          At(3, Role::kLabel, 70, 10, 120, 24)},
         {{1, 2}},
         {},
         {}},
        {"two radio buttons are one group; one alone is none",
         {At(1, Role::kRadioButton, 0, 0, 50, 20), At(2, Role::kPushButton, 60, 0, 90, 20),
          At(3, Role::kRadioButton, 100, 0, 150, 20)},
         {},
         {},
         {3, 1}},  // last first
        {"one radio button", {At(1, Role::kRadioButton, 0, 0, 50, 20)}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        // One call gives all three results, and they depend on each other: a label that heads a
        // list is not used again to name the text beside it, even on the same baseline.
        const LayoutRelations relations = InferRelations(c.children);
        EXPECT_EQ(pairs(relations.headings), c.headings) << c.what;
        EXPECT_EQ(pairs(relations.labels), c.labels) << c.what;
        EXPECT_EQ(relations.group, c.group) << c.what;
    }
}

TEST(AccessTree, IndexFindsNodesAndParents) {
    const Tree tree = SmallTree();
    const TreeIndex index(tree);
    // This has to stop the test on failure, because the next line goes through the pointer.
    ASSERT_NE(index.Find(5), nullptr);
    EXPECT_EQ(index.Find(5)->role, Role::kListItem);
    EXPECT_EQ(index.Find(7), nullptr);
    EXPECT_EQ(index.ParentOf(5), 4u);
    // A window has no parent node, which is told as 0. No node can have that id, since a tree with
    // an id of 0 is refused.
    EXPECT_EQ(index.ParentOf(1), 0u);
}

TEST(AccessTree, IdsAreNeverReused) {
    const NodeId first = NewNodeId();
    const NodeId second = NewNodeId();
    // 0 has to stay free, as it means "no node" for a parent, a child or the focus.
    EXPECT_NE(first, 0u);
    EXPECT_GT(second, first);
}

// The loader with no module to be found, or a file that is none: announced, it settles without
// one, refuses requests, and the program goes on publishing.
TEST(AccessLoader, GoesOnWithoutAModule) {
    // mkdtemp writes the real name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/quorell-loader-XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    // This file exists and can be opened but is not a library, so loading fails at a later point
    // than for the missing path.
    const std::string broken = std::string(folder) + "/quorell-access.so";
    FILE* file = std::fopen(broken.c_str(), "w");
    ASSERT_TRUE(file);
    std::fputs("not a shared object\n", file);
    std::fclose(file);
    for (const std::string& path : {std::string(folder) + "/missing.so", broken}) {
        platform::AccessLoader loader({path}, "FLTK", "1.3.8");
        bool asked = false;
        // The handler notes that it was reached and agrees to whatever it is asked, so a refusal
        // further down must come from the check before it.
        loader.SetRequestHandler(
            [&](const Request&, const std::shared_ptr<const Tree>&) { return asked = true; });
        loader.Publish(std::make_shared<Tree>(SmallTree()));
        loader.SetAnnounced(platform::AccessLoader::Source::kSessionBus, true);
        // The outcome of the load may be read only once the loader has settled.
        loader.WaitUntilSettled();
        EXPECT_EQ(loader.Module(), nullptr) << path;
        // Another announcement tries no second load.
        loader.SetAnnounced(platform::AccessLoader::Source::kRootWindow, true);
        loader.WaitUntilSettled();
        EXPECT_EQ(loader.Module(), nullptr) << path;
        loader.Publish(std::make_shared<Tree>(SmallTree()));
        // The program's own check, which a module is given, still holds for a request that
        // does fit.
        const auto perform = loader.ModuleStart().perform;
        EXPECT_TRUE(perform({RequestKind::kClick, 2, 0}));
        EXPECT_FALSE(perform({RequestKind::kClick, 4, 0}));
        EXPECT_TRUE(asked);
        loader.ShutDown();
        // The very request that succeeded above is now refused, because ShutDown has let the
        // handler go.
        EXPECT_FALSE(loader.ModuleStart().perform({RequestKind::kClick, 2, 0}));  // no handler
    }
    // The file goes first, since rmdir removes only an empty folder.
    unlink(broken.c_str());
    rmdir(folder);
}

TEST(AccessLoader, LooksBesideTheExecutableThenInTheLibraryFolder) {
    const auto paths = platform::AccessLoader::ModulePaths("../lib/quorell");
    ASSERT_EQ(paths.size(), 2u);
    char self[4096];
    // readlink writes no terminating zero, so the string below is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    std::string folder(self, static_cast<size_t>(length));
    // Keeps the last slash, so that a file name can be added directly.
    folder.erase(folder.rfind('/') + 1);
    EXPECT_EQ(paths[0], folder + "quorell-access.so");
    // The given folder is taken from where the executable lies, not from the working directory,
    // and its ".." stays in the path as written.
    EXPECT_EQ(paths[1], folder + "../lib/quorell/quorell-access.so");
}

}  // namespace
