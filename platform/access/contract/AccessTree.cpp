/*
 * Indexes a published tree by node id, judges whether it is well formed, and answers questions
 * that rest on the result. CheckedTree::Check is the main path: it adds each node to a TreeIndex,
 * sorts it, and has WhatIsWrong walk the tree through it; IsValidRequest then looks nodes up in
 * such an index. Lookups halve sorted arrays, so Sort must follow the last Add, and the entries
 * point into the tree's node vector, which must stay in place. ResultsDescription and
 * InferRelations need no tree and work on plain vectors.
 */
#include "AccessTree.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <unordered_set>

#include "Utf8.h"

namespace platform {
namespace access {

NodeId NewNodeId() {
    static std::atomic<NodeId> next{1};
    // Relaxed order is enough: the addition is atomic, so no two callers get the same number, and
    // no other data is handed over through the counter. Counting from 1 leaves 0 free for "no
    // node".
    return next.fetch_add(1, std::memory_order_relaxed);
}

namespace {

template <typename T>
bool ByKey(const std::pair<NodeId, T>& a, const std::pair<NodeId, T>& b) {
    // Only the key counts, so the empty T{} that Lookup puts in its probe has no effect on the
    // search.
    return a.first < b.first;
}

// The entry of `id` in an array sorted by key, or null.
template <typename T>
const std::pair<NodeId, T>* Lookup(const std::vector<std::pair<NodeId, T>>& sorted, NodeId id) {
    const auto found =
        std::lower_bound(sorted.begin(), sorted.end(), std::pair<NodeId, T>{id, T{}}, ByKey<T>);
    // The search stops at the first key not below `id`: among keys 2, 5, 9 a search for 6 lands on
    // 9, hence the second comparison.
    return found == sorted.end() || found->first != id ? nullptr : &*found;
}

}  // namespace

TreeIndex::TreeIndex(const Tree& tree) {
    fNodes.reserve(tree.nodes.size());
    // A well-formed tree has at most one parent entry per node, so this much room suffices; a
    // malformed one may make the vector grow.
    fParents.reserve(tree.nodes.size());
    for (const Node& node : tree.nodes) Add(node);
    Sort();
}

void TreeIndex::Add(const Node& node) {
    // Keeps the address of `node`, so it must be passed as the element of the tree's vector, not
    // as a copy.
    fNodes.emplace_back(node.id, &node);
    for (NodeId child : node.children) fParents.emplace_back(child, node.id);
}

void TreeIndex::Sort() {
    // By id, and among equal ids (a tree that is not well formed) the first in the tree.
    std::sort(fNodes.begin(), fNodes.end(), std::less<std::pair<NodeId, const Node*>>());
    // A child listed under two parents sorts by parent next, so ParentOf gives the lower parent
    // id.
    std::sort(fParents.begin(), fParents.end());
}

const Node* TreeIndex::Find(NodeId id) const {
    const auto* found = Lookup(fNodes, id);
    return found ? found->second : nullptr;
}

NodeId TreeIndex::ParentOf(NodeId id) const {
    const auto* found = Lookup(fParents, id);
    return found ? found->second : 0;
}

// WhatIsWrong uses this both ways: what is listed as a window must pass, and a child must not.
bool IsWindowRole(Role role) {
    return role == Role::kFrame || role == Role::kAlert;
}

bool TakesClick(Role role) {
    return role == Role::kPushButton || role == Role::kRadioButton || role == Role::kMenu ||
           role == Role::kMenuItem;
}

bool operator==(const Relation& a, const Relation& b) {
    return a.type == b.type && a.targets == b.targets;
}

// A new field of Node must be compared here too, or trees that differ only in it count as equal.
bool operator==(const Node& a, const Node& b) {
    return a.id == b.id && a.role == b.role && a.states == b.states && a.extents == b.extents &&
           a.name == b.name && a.description == b.description && a.text == b.text &&
           a.keyBinding == b.keyBinding && a.lines == b.lines && a.children == b.children &&
           a.relations == b.relations;
}

bool operator==(const Tree& a, const Tree& b) {
    return a.application == b.application && a.windows == b.windows && a.focus == b.focus &&
           a.activeWindow == b.activeWindow && a.nodes == b.nodes;
}

namespace {

bool HasValidUtf8(const Node& n) {
    return IsValidUtf8(n.name) && IsValidUtf8(n.description) && IsValidUtf8(n.text) &&
           IsValidUtf8(n.keyBinding);
}

// Ids and order carry over but the nodes have new addresses, so an index of the original does not
// serve the copy.
std::shared_ptr<const Tree> ValidUtf8Copy(const Tree& tree) {
    auto copy = std::make_shared<Tree>(tree);
    copy->application = ValidUtf8(copy->application);
    for (Node& n : copy->nodes) {
        for (std::string* s : {&n.name, &n.description, &n.text, &n.keyBinding}) {
            *s = ValidUtf8(*s);
        }
    }
    return copy;
}

}  // namespace

// The index must be sorted and of this very `tree`. Ids are checked before the walk, and the first
// fault met is the one reported.
std::string TreeIndex::WhatIsWrong(const Tree& tree) const {
    // In id order: a zero id comes first, duplicates side by side.
    if (!fNodes.empty() && fNodes.front().first == 0) return "a node has id 0";
    for (size_t i = 1; i < fNodes.size(); ++i) {
        if (fNodes[i].first == fNodes[i - 1].first) {
            return "node " + std::to_string(fNodes[i].first) + " appears twice";
        }
    }
    // Walk down from the windows: every node must be reached exactly once.
    std::vector<bool> reached(tree.nodes.size(), false);
    size_t reachedCount = 0;
    std::vector<const Node*> pending;
    for (NodeId window : tree.windows) {
        const Node* node = Find(window);
        if (node == nullptr) return "window " + std::to_string(window) + " is not in the tree";
        if (!IsWindowRole(node->role)) {
            return "window " + std::to_string(window) + " is no frame or alert";
        }
        pending.push_back(node);
    }
    while (!pending.empty()) {
        const Node* node = pending.back();
        pending.pop_back();
        // Find returns an address inside tree.nodes, so the difference is the node's position
        // there.
        const size_t at = static_cast<size_t>(node - tree.nodes.data());
        // Also ends cycles: with window 1 above 2, 2 above 3 and 3 above 2, node 2 comes up again
        // already marked. A window listed twice is caught here as well.
        if (reached[at]) return "node " + std::to_string(node->id) + " is reached twice";
        reached[at] = true;
        ++reachedCount;
        for (NodeId id : node->children) {
            const Node* child = Find(id);
            if (child == nullptr) return "child " + std::to_string(id) + " is not in the tree";
            if (IsWindowRole(child->role)) return "window " + std::to_string(id) + " is a child";
            pending.push_back(child);
        }
    }
    // Each node is counted once, so a shortfall means some were not reached: a stray node, a frame
    // missing from `windows`, or a cycle that no window leads to.
    if (reachedCount != tree.nodes.size()) return "a node is below no window";
    if (tree.focus != 0 && Find(tree.focus) == nullptr) return "the focus is not in the tree";
    if (tree.activeWindow != 0 && std::find(tree.windows.begin(), tree.windows.end(),
                                            tree.activeWindow) == tree.windows.end()) {
        return "the active window is not a window";
    }
    return {};
}

std::shared_ptr<const Tree> WithValidUtf8(std::shared_ptr<const Tree> tree) {
    if (!tree) return tree;
    if (IsValidUtf8(tree->application) &&
        std::all_of(tree->nodes.begin(), tree->nodes.end(), HasValidUtf8)) {
        return tree;
    }
    return ValidUtf8Copy(*tree);
}

bool IsWellFormed(const Tree& tree, std::string* reason) {
    std::string wrong = TreeIndex(tree).WhatIsWrong(tree);
    if (wrong.empty()) return true;
    // `reason` may be null, and is left untouched when the tree is well formed.
    if (reason) *reason = std::move(wrong);
    return false;
}

// Members are initialised in the order the class declares them: wellFormed must stay declared
// before `reason`, because it reads `wrong` before that string is moved away.
CheckedTree::CheckedTree(std::shared_ptr<const Tree> checkedTree, TreeIndex treeIndex,
                         std::string wrong)
    : tree(std::move(checkedTree)),
      index(std::move(treeIndex)),
      wellFormed(wrong.empty()),
      reason(std::move(wrong)) {}

std::shared_ptr<const CheckedTree> CheckedTree::Check(std::shared_ptr<const Tree> tree) {
    if (!tree) return nullptr;
    // One look at each node: its place in the index and its strings.
    TreeIndex index;
    index.fNodes.reserve(tree->nodes.size());
    index.fParents.reserve(tree->nodes.size());
    bool validUtf8 = IsValidUtf8(tree->application);
    for (const Node& node : tree->nodes) {
        index.Add(node);
        validUtf8 = validUtf8 && HasValidUtf8(node);
    }
    if (validUtf8) {
        index.Sort();
    } else {
        // Rare (a label of bytes that are no UTF-8): the index is of the copy.
        tree = ValidUtf8Copy(*tree);
        // The entries gathered so far point into the tree just replaced, so the index is built
        // afresh; this constructor sorts it too.
        index = TreeIndex(*tree);
    }
    // Must come before the moves below, which empty `tree` and `index`. Moving them leaves the
    // nodes where they are, so the index's pointers still hold.
    std::string wrong = index.WhatIsWrong(*tree);
    return std::shared_ptr<const CheckedTree>(
        new CheckedTree(std::move(tree), std::move(index), std::move(wrong)));
}

bool IsValidRequest(const TreeIndex& index, const Request& request) {
    const Node* target = index.Find(request.target);
    if (target == nullptr || (target->states & kEnabled) == 0) return false;
    const auto childOfTarget = [&]() -> const Node* {
        // ParentOf gives 0 for a window or an unknown id, which does not match a target found in a
        // well-formed tree.
        if (index.ParentOf(request.child) != request.target) return nullptr;
        return index.Find(request.child);
    };
    switch (request.kind) {
        case RequestKind::kClick:
            return TakesClick(target->role);
        case RequestKind::kSelectChild: {
            const Node* child = childOfTarget();
            return target->role == Role::kList && child && (child->states & kSelectable);
        }
        case RequestKind::kDeselectChild:
        case RequestKind::kClearSelection:
            return false;  // a list keeps its selection
        case RequestKind::kGrabFocus:
            return (target->states & kFocusable) != 0;
    }
    return false;
}

std::string ResultsDescription(const std::vector<NamedResult>& results) {
    std::string said;
    for (const NamedResult& result : results) {
        if (result.text.empty()) continue;
        // Tests what has been said, not the position, so a skipped first result leaves no leading
        // space.
        if (!said.empty()) said += ' ';
        if (!result.heading.empty()) {
            said += result.heading;
            // "Resistance:" gets only a space, "Resistance" gets ": "; both read "Resistance: "
            // before the text.
            said += result.heading.back() == ':' ? " " : ": ";
        }
        said += result.text;
        said += '.';
    }
    return said;
}

namespace {

// Layout distances, in the program's coordinates, within which a text names its neighbour.
constexpr float kHeadingGap = 20;  // a heading's bottom above its list's top
constexpr float kLabelGap = 20;    // a label's right edge left of the text it names
constexpr float kSameLine = 1;     // bottoms this close share a baseline

}  // namespace

// Headings are settled first, because the second pass leaves them out both as names and as texts
// to be named. Coordinates grow downwards. Each pass compares against all the texts, which suits
// the few children of a panel.
LayoutRelations InferRelations(const std::vector<LaidOut>& children) {
    LayoutRelations out;
    std::vector<const LaidOut*> texts;
    for (const LaidOut& child : children) {
        if (child.role == Role::kLabel) texts.push_back(&child);
        if (child.role == Role::kRadioButton) out.group.push_back(child.id);
    }
    if (out.group.size() < 2) out.group.clear();
    // Buttons drawn as 7, 8, 9 come out as 9, 8, 7.
    std::reverse(out.group.begin(), out.group.end());
    std::unordered_set<NodeId> headings;
    for (const LaidOut& list : children) {
        if (list.role != Role::kList) continue;
        const LaidOut* best = nullptr;
        for (const LaidOut* text : texts) {
            // With a list's top at 120, a text's bottom at 100 still counts and 99 does not; nor
            // does 120, since touching is not above.
            const bool above = text->bottom < list.top && list.top - text->bottom <= kHeadingGap;
            const bool overlaps = text->left <= list.right && text->right >= list.left;
            // The lowest text wins, being nearest the list; on a tie the first drawn stays.
            if (above && overlaps && (!best || text->bottom > best->bottom)) best = text;
        }
        if (best == nullptr) continue;
        // One text may head several lists: the set holds it once, while each list gets its own
        // pair.
        headings.insert(best->id);
        out.headings.push_back({best->id, list.id});
    }
    for (const LaidOut* result : texts) {
        if (headings.count(result->id)) continue;
        const LaidOut* best = nullptr;
        for (const LaidOut* text : texts) {
            if (text == result || headings.count(text->id)) continue;
            const bool sameLine = std::abs(text->bottom - result->bottom) <= kSameLine;
            const bool left =
                text->right <= result->left && result->left - text->right <= kLabelGap;
            // For a text starting at 100, right edges at 85 and 95 both qualify and 95 wins; 79 is
            // too far. A named text may itself name the next one along the line.
            if (sameLine && left && (!best || text->right > best->right)) best = text;
        }
        if (best != nullptr) out.labels.push_back({best->id, result->id});
    }
    return out;
}

}  // namespace access
}  // namespace platform
