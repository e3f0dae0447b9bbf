// The contract's checks, which both sides rely on: the module takes no tree that is not whole
// and sound, and neither side lets a request through that does not fit the tree. And the loader
// going on quietly when the module is missing or broken.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "internal/AccessLoader.h"
#include "internal/AccessTree.h"

namespace {

using namespace platform::access;

// A frame with a button, a label, and a list of two items (the first selected); ids 1-6.
Tree SmallTree() {
    Tree tree;
    tree.application = "Quorell";
    auto node = [&](NodeId id, Role role, uint32_t states, std::vector<NodeId> children) {
        Node n;
        n.id = id;
        n.role = role;
        n.states = states;
        n.children = std::move(children);
        tree.nodes.push_back(n);
    };
    node(1, Role::kFrame, kEnabled, {2, 3, 4});
    node(2, Role::kPushButton, kEnabled | kFocusable, {});
    node(3, Role::kLabel, kEnabled, {});
    node(4, Role::kList, kEnabled, {5, 6});
    node(5, Role::kListItem, kEnabled | kSelectable | kSelected, {});
    node(6, Role::kListItem, kEnabled | kSelectable, {});
    tree.windows = {1};
    tree.focus = 2;
    tree.activeWindow = 1;
    return tree;
}

Node& At(Tree& tree, NodeId id) {
    for (Node& node : tree.nodes) {
        if (node.id == id) return node;
    }
    throw std::logic_error("no such node");
}

TEST(AccessTree, TakesOnlyWholeAndSoundTrees) {
    std::string reason;
    ASSERT_TRUE(IsWellFormed(SmallTree(), &reason)) << reason;
    ASSERT_TRUE(IsWellFormed(Tree{}, &reason)) << reason;  // nothing shown yet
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
        reason.clear();
        EXPECT_FALSE(IsWellFormed(tree, &reason)) << c.what;
        EXPECT_FALSE(reason.empty()) << c.what;
    }
}

TEST(AccessTree, LetsThroughOnlyRequestsThatFitTheTree) {
    Tree tree = SmallTree();
    At(tree, 3).states = 0;  // the label is disabled
    const TreeIndex index(tree);
    const struct {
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
        {{RequestKind::kDeselectChild, 4, 5}, true},
        {{RequestKind::kDeselectChild, 4, 6}, false},  // not selected
        {{RequestKind::kClearSelection, 4, 0}, true},
        {{RequestKind::kClearSelection, 2, 0}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsValidRequest(index, c.request), c.valid)
            << "kind " << static_cast<int>(c.request.kind) << " target " << c.request.target
            << " child " << c.request.child;
    }
    // Disabling the list refuses its requests too.
    At(tree, 4).states = 0;
    const TreeIndex disabled(tree);
    EXPECT_FALSE(IsValidRequest(disabled, {RequestKind::kSelectChild, 4, 6}));
}

TEST(AccessTree, IndexFindsNodesAndParents) {
    const Tree tree = SmallTree();
    const TreeIndex index(tree);
    ASSERT_NE(index.Find(5), nullptr);
    EXPECT_EQ(index.Find(5)->role, Role::kListItem);
    EXPECT_EQ(index.Find(7), nullptr);
    EXPECT_EQ(index.ParentOf(5), 4u);
    EXPECT_EQ(index.ParentOf(1), 0u);
}

TEST(AccessTree, IdsAreNeverReused) {
    const NodeId first = NewNodeId();
    const NodeId second = NewNodeId();
    EXPECT_NE(first, 0u);
    EXPECT_GT(second, first);
}

// The loader with no module to be found, or a file that is none: announced, it settles without
// one, refuses requests, and the program goes on publishing.
TEST(AccessLoader, GoesOnWithoutAModule) {
    char folder[] = "/tmp/quorell-loader-XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    const std::string broken = std::string(folder) + "/quorell-access.so";
    FILE* file = std::fopen(broken.c_str(), "w");
    ASSERT_TRUE(file);
    std::fputs("not a shared object\n", file);
    std::fclose(file);
    for (const std::string& path : {std::string(folder) + "/missing.so", broken}) {
        platform::AccessLoader loader({path}, "FLTK", "1.3.8");
        bool asked = false;
        loader.SetRequestHandler([&](const Request&) { return asked = true; });
        loader.Publish(std::make_shared<Tree>(SmallTree()));
        loader.SetAnnounced(platform::AccessLoader::Source::kSessionBus, true);
        loader.WaitUntilSettled();
        EXPECT_EQ(loader.Module(), nullptr) << path;
        // Another announcement tries no second load.
        loader.SetAnnounced(platform::AccessLoader::Source::kRootWindow, true);
        loader.WaitUntilSettled();
        EXPECT_EQ(loader.Module(), nullptr) << path;
        loader.Publish(std::make_shared<Tree>(SmallTree()));
        // The program's own check still holds for a request that does fit.
        EXPECT_TRUE(loader.Perform({RequestKind::kClick, 2, 0}));
        EXPECT_FALSE(loader.Perform({RequestKind::kClick, 4, 0}));
        EXPECT_TRUE(asked);
        loader.ShutDown();
        EXPECT_FALSE(loader.Perform({RequestKind::kClick, 2, 0}));  // no handler any more
    }
    unlink(broken.c_str());
    rmdir(folder);
}

TEST(AccessLoader, LooksBesideTheExecutableThenInTheLibraryFolder) {
    const auto paths = platform::AccessLoader::ModulePaths("../lib/quorell");
    ASSERT_EQ(paths.size(), 2u);
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    std::string folder(self, static_cast<size_t>(length));
    folder.erase(folder.rfind('/') + 1);
    EXPECT_EQ(paths[0], folder + "quorell-access.so");
    EXPECT_EQ(paths[1], folder + "../lib/quorell/quorell-access.so");
}

}  // namespace
