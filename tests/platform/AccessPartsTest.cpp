// The controls' own accessibility parts in a shown window: what a build of the tree says of them,
// and that a request goes to the part that described its target, as a click would.
#include <gtest/gtest.h>
// After GoogleTest: the toolkit's headers bring Xlib's macros (None), which would clash with it.
#include <FL/Fl.H>

#include <algorithm>
#include <string>
#include <vector>

#include "Button.h"
#include "Harness.h"
#include "ListView.h"
#include "RadioButton.h"
#include "ScrollView.h"
#include "StringView.h"
#include "View.h"
#include "fltk/ViewPeer.h"
#include "fltk/access/AccessProducer.h"

namespace {

using namespace platform::access;
using testing_support::InMain;
using testing_support::Sync;

constexpr uint32 kRadioA = 'RADA';
constexpr uint32 kRadioB = 'RADB';

// A heading above a list in a scroll view, a label left of a result, two radio buttons.
class PartsWindow : public testing_support::RecordingWindow {
public:
    PartsWindow() : RecordingWindow("parts") {
        panel = new BView(BRect(0, 0, 310, 250), "panel", B_FOLLOW_LEFT, B_WILL_DRAW);
        heading = new BStringView(BRect(10, 10, 60, 24), "heading", "Band 1");
        list = new BListView(BRect(11, 31, 50, 120), "list", B_SINGLE_SELECTION_LIST, B_FOLLOW_LEFT,
                             B_WILL_DRAW);
        for (const char* item : {"Brown", "Red", "Orange"}) list->AddItem(new BStringItem(item));
        label = new BStringView(BRect(10, 150, 70, 164), "label", "Resistance:");
        result = new BStringView(BRect(80, 150, 200, 164), "result", "1.0 e+03 Ohms");
        a = new BRadioButton(BRect(10, 200, 100, 210), "a", "Actual value", new BMessage(kRadioA));
        b = new BRadioButton(BRect(120, 200, 200, 210), "b", "Preferred value",
                             new BMessage(kRadioB));
        AddChild(panel);
        panel->AddChild(heading);
        panel->AddChild(
            new BScrollView("scroller", list, B_FOLLOW_LEFT | B_FOLLOW_TOP, 0, false, true));
        panel->AddChild(label);
        panel->AddChild(result);
        panel->AddChild(a);
        panel->AddChild(b);
        a->SetValue(B_CONTROL_ON);
    }
    BView* panel;
    BStringView *heading, *label, *result;
    BListView* list;
    BRadioButton *a, *b;
};

const Node* Named(const Tree& tree, Role role, const std::string& name) {
    for (const Node& node : tree.nodes) {
        if (node.role == role && node.name == name) return &node;
    }
    return nullptr;
}

std::vector<NodeId> Targets(const Node& node, RelationType type) {
    for (const Relation& relation : node.relations) {
        if (relation.type == type) return relation.targets;
    }
    return {};
}

// Carries out `request` as the program does: through the part that described its target.
bool Perform(const platform::AccessSnapshot& snapshot, const Request& request) {
    const auto target = snapshot.targets.find(request.target);
    if (target == snapshot.targets.end()) return false;
    const auto child = snapshot.targets.find(request.child);
    return target->second.part->Perform(request, target->second,
                                        child == snapshot.targets.end() ? nullptr : &child->second);
}

TEST(AccessParts, TheLayoutNamesWhatEachControlDescribes) {
    testing_support::WithShown<PartsWindow>("application/x-vnd.Test-Platform", [](PartsWindow*) {
        platform::AccessMemory memory;
        platform::AccessSnapshot snapshot;
        InMain([&] { snapshot = platform::AccessBuild(memory).Run(); });
        const Tree& tree = *snapshot.tree;
        std::string reason;
        ASSERT_TRUE(IsWellFormed(tree, &reason)) << reason;
        ASSERT_EQ(tree.windows.size(), 1u);
        const Node* list = Named(tree, Role::kList, "Band 1");  // named by its heading
        const Node* heading = Named(tree, Role::kLabel, "Band 1");
        const Node* label = Named(tree, Role::kLabel, "Resistance:");
        const Node* result = Named(tree, Role::kLabel, "1.0 e+03 Ohms");
        const Node* a = Named(tree, Role::kRadioButton, "Actual value");
        const Node* b = Named(tree, Role::kRadioButton, "Preferred value");
        ASSERT_TRUE(list && heading && label && result && a && b);
        EXPECT_EQ(list->children.size(), 3u);
        EXPECT_EQ(Targets(*list, RelationType::kLabelledBy), std::vector<NodeId>{heading->id});
        EXPECT_EQ(Targets(*result, RelationType::kLabelledBy), std::vector<NodeId>{label->id});
        EXPECT_EQ(Targets(*a, RelationType::kMemberOf), Targets(*b, RelationType::kMemberOf));
        EXPECT_EQ(Targets(*a, RelationType::kMemberOf).size(), 2u);
        EXPECT_TRUE(a->states & kChecked);
        EXPECT_FALSE(b->states & kChecked);
        // The nodes of controls that take requests are theirs; a text takes none.
        EXPECT_TRUE(snapshot.targets.count(list->id) && snapshot.targets.count(a->id));
        EXPECT_FALSE(snapshot.targets.count(heading->id));

        // A second build keeps every id.
        platform::AccessSnapshot again;
        InMain([&] { again = platform::AccessBuild(memory).Run(); });
        ASSERT_EQ(again.tree->nodes.size(), tree.nodes.size());
        for (size_t i = 0; i < tree.nodes.size(); ++i) {
            EXPECT_EQ(again.tree->nodes[i].id, tree.nodes[i].id);
        }
    });
}

TEST(AccessParts, ARequestGoesToThePartThatDescribedItsTarget) {
    testing_support::WithShown<PartsWindow>("application/x-vnd.Test-Platform", [](PartsWindow*
                                                                                      window) {
        platform::AccessMemory memory;
        platform::AccessSnapshot snapshot;
        InMain([&] { snapshot = platform::AccessBuild(memory).Run(); });
        const Node* list = Named(*snapshot.tree, Role::kList, "Band 1");
        const Node* b = Named(*snapshot.tree, Role::kRadioButton, "Preferred value");
        ASSERT_TRUE(list && b);
        bool selected = false;
        bool clicked = false;
        bool refused = true;
        InMain([&] {
            selected = Perform(snapshot, {RequestKind::kSelectChild, list->id, list->children[2]});
            clicked = Perform(snapshot, {RequestKind::kClick, b->id, 0});
            // A list is not clicked, and a radio button selects no child.
            refused = !Perform(snapshot, {RequestKind::kClick, list->id, 0}) &&
                      !Perform(snapshot, {RequestKind::kSelectChild, b->id, list->children[1]});
        });
        EXPECT_TRUE(selected);
        EXPECT_TRUE(clicked);
        EXPECT_TRUE(refused);
        Sync(window);
        window->Lock();
        EXPECT_EQ(window->list->CurrentSelection(), 2);  // as a click on its third line
        EXPECT_EQ(window->b->Value(), B_CONTROL_ON);
        EXPECT_EQ(window->a->Value(), B_CONTROL_OFF);
        EXPECT_EQ(window->codes, std::vector<uint32>{kRadioB});
        window->Unlock();
    });
}

}  // namespace
