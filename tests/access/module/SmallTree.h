// The small tree the contract's and the comparison's tests start from, and the two helpers that
// find or add one of its nodes. Test code only: no check of its own, no GLib, no bus.
#ifndef QUORELL_TESTS_ACCESS_MODULE_SMALLTREE_H
#define QUORELL_TESTS_ACCESS_MODULE_SMALLTREE_H

#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

#include "access/contract/AccessTree.h"

namespace tree_fixture {

using platform::access::Node;
using platform::access::NodeId;
using platform::access::Role;
using platform::access::Tree;

// A frame (1) with a button (2), a label (3) and a list (4) of two items, the first selected
// (5, 6); the button has the focus.
inline Tree SmallTree() {
    using namespace platform::access;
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

inline Node& At(Tree& tree, NodeId id) {
    for (Node& node : tree.nodes) {
        if (node.id == id) return node;
    }
    throw std::logic_error("no such node");
}

inline Node& AddNode(Tree& tree, NodeId id, Role role, uint32_t states) {
    Node node;
    node.id = id;
    node.role = role;
    node.states = states;
    tree.nodes.push_back(node);
    return tree.nodes.back();
}

}  // namespace tree_fixture

#endif  // QUORELL_TESTS_ACCESS_MODULE_SMALLTREE_H
