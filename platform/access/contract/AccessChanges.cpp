#include "AccessChanges.h"

#include <algorithm>
#include <functional>

#include "Utf8.h"

namespace platform {
namespace access {

namespace {

// The byte offsets where each character of UTF-8 `text` starts, and its end.
std::vector<size_t> CharacterStarts(const std::string& text) {
    std::vector<size_t> starts;
    for (size_t at = 0; at < text.size(); at += CharacterLength(text, at)) starts.push_back(at);
    starts.push_back(text.size());
    return starts;
}

std::string Character(const std::string& text, const std::vector<size_t>& starts, size_t i) {
    return text.substr(starts[i], starts[i + 1] - starts[i]);
}

std::string Slice(const std::string& text, const std::vector<size_t>& starts, size_t from,
                  size_t count) {
    return text.substr(starts[from], starts[from + count] - starts[from]);
}

// Where two texts start and stop differing, in characters: what was removed, then what was
// inserted in its place.
void TextChanges(NodeId node, const std::string& was, const std::string& is,
                 std::vector<Change>* out) {
    const std::vector<size_t> a = CharacterStarts(was);
    const std::vector<size_t> b = CharacterStarts(is);
    const size_t aCount = a.size() - 1;
    const size_t bCount = b.size() - 1;
    size_t prefix = 0;
    while (prefix < aCount && prefix < bCount &&
           Character(was, a, prefix) == Character(is, b, prefix)) {
        ++prefix;
    }
    size_t suffix = 0;
    while (suffix < aCount - prefix && suffix < bCount - prefix &&
           Character(was, a, aCount - suffix - 1) == Character(is, b, bCount - suffix - 1)) {
        ++suffix;
    }
    const size_t removed = aCount - prefix - suffix;
    const size_t inserted = bCount - prefix - suffix;
    Change change;
    change.node = node;
    change.index = static_cast<uint32_t>(prefix);
    if (removed > 0) {
        change.kind = ChangeKind::kTextRemoved;
        change.count = static_cast<uint32_t>(removed);
        change.text = Slice(was, a, prefix, removed);
        out->push_back(change);
    }
    if (inserted > 0) {
        change.kind = ChangeKind::kTextInserted;
        change.count = static_cast<uint32_t>(inserted);
        change.text = Slice(is, b, prefix, inserted);
        out->push_back(change);
    }
}

// Entries of `was` not in `is` by their old index, last first; then entries of `is` not in
// `was` by their new index, first first.
void ChildChanges(NodeId parent, const std::vector<NodeId>& was, const std::vector<NodeId>& is,
                  std::vector<Change>* out) {
    if (was == is) return;
    const auto contains = [](const std::vector<NodeId>& ids, NodeId id) {
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    };
    Change change;
    change.node = parent;
    change.kind = ChangeKind::kChildRemoved;
    for (size_t i = was.size(); i-- > 0;) {
        if (contains(is, was[i])) continue;
        change.child = was[i];
        change.index = static_cast<uint32_t>(i);
        out->push_back(change);
    }
    change.kind = ChangeKind::kChildAdded;
    for (size_t i = 0; i < is.size(); ++i) {
        if (contains(was, is[i])) continue;
        change.child = is[i];
        change.index = static_cast<uint32_t>(i);
        out->push_back(change);
    }
}

NodeId FirstSelected(const Node& list, const TreeIndex& index) {
    for (NodeId id : list.children) {
        const Node* child = index.Find(id);
        if (child && (child->states & kSelected)) return id;
    }
    return 0;
}

// What a list's selection did: changed when the first selected item moved or any item's
// selected state flipped (an item new to the list counts as flipped).
void SelectionChanges(const Node& was, const TreeIndex& wasIndex, const Node& is,
                      const TreeIndex& isIndex, std::vector<Change>* out) {
    const NodeId first = FirstSelected(was, wasIndex);
    const NodeId now = FirstSelected(is, isIndex);
    bool changed = first != now;
    for (NodeId id : is.children) {
        const Node* a = wasIndex.Find(id);
        const Node* b = isIndex.Find(id);
        if (a == nullptr || ((a->states ^ b->states) & kSelected)) changed = true;
    }
    if (changed) out->push_back({ChangeKind::kSelection, is.id, 0, 0, 0, 0, 0, {}});
    if (first != now && now != 0) {
        out->push_back({ChangeKind::kActiveDescendant, is.id, now, 0, 0, 0, 0, {}});
    }
}

void NodeChanges(const Node& was, const TreeIndex& wasIndex, const Node& is,
                 const TreeIndex& isIndex, std::vector<Change>* out) {
    ChildChanges(is.id, was.children, is.children, out);
    if (was.name != is.name) out->push_back({ChangeKind::kName, is.id, 0, 0, 0, 0, 0, {}});
    if (was.description != is.description) {
        out->push_back({ChangeKind::kDescription, is.id, 0, 0, 0, 0, 0, {}});
    }
    if (was.states != is.states) {
        out->push_back({ChangeKind::kStates, is.id, 0, 0, 0, was.states, is.states, {}});
    }
    if (was.extents != is.extents) {
        out->push_back({ChangeKind::kExtents, is.id, 0, 0, 0, 0, 0, {}});
    }
    if (was.text != is.text && is.role == Role::kLabel) TextChanges(is.id, was.text, is.text, out);
    if (is.role == Role::kList) SelectionChanges(was, wasIndex, is, isIndex, out);
}

// The delta that `after` carries from `before`, or null when it has none from that tree.
const TreeDelta* DeltaFrom(const Tree& before, const Tree& after) {
    if (!after.delta || before.sequence == 0 || after.delta->base != before.sequence) {
        return nullptr;
    }
    return &*after.delta;
}

// Nodes of one tree, in the tree's order (their addresses in its vector), each once.
void InTreeOrder(std::vector<const Node*>* nodes) {
    std::sort(nodes->begin(), nodes->end(), std::less<const Node*>());
    nodes->erase(std::unique(nodes->begin(), nodes->end()), nodes->end());
}

}  // namespace

std::vector<Change> CompareTrees(const Tree& before, const TreeIndex& beforeIndex,
                                 const Tree& after, const TreeIndex& afterIndex) {
    // The nodes of `after` that may have changed, and those of `before` that went: every node,
    // or what the delta names.
    std::vector<const Node*> looked;
    std::vector<const Node*> gone;
    if (const TreeDelta* delta = DeltaFrom(before, after)) {
        looked.reserve(2 * delta->changed.size());
        for (NodeId id : delta->changed) {
            const Node* node = afterIndex.Find(id);
            if (node == nullptr) continue;
            looked.push_back(node);
            // A list tells its selection from its items' states.
            const Node* parent = afterIndex.Find(afterIndex.ParentOf(id));
            if (parent && parent->role == Role::kList) looked.push_back(parent);
        }
        for (NodeId id : delta->removed) {
            const Node* node = beforeIndex.Find(id);
            if (node && afterIndex.Find(id) == nullptr) gone.push_back(node);
        }
        InTreeOrder(&looked);
        InTreeOrder(&gone);
    } else {
        looked.reserve(after.nodes.size());
        for (const Node& node : after.nodes) looked.push_back(&node);
        for (const Node& node : before.nodes) {
            if (afterIndex.Find(node.id) == nullptr) gone.push_back(&node);
        }
    }
    std::vector<Change> out;
    const auto simple = [&](ChangeKind kind, NodeId node) {
        out.push_back({kind, node, 0, 0, 0, 0, 0, {}});
    };
    for (const Node* node : looked) {
        if (beforeIndex.Find(node->id) == nullptr) simple(ChangeKind::kAdded, node->id);
    }
    if (before.application != after.application) simple(ChangeKind::kApplicationName, 0);
    ChildChanges(0, before.windows, after.windows, &out);
    for (const Node* node : looked) {
        // A new node is told by its parent's children changes.
        if (const Node* was = beforeIndex.Find(node->id)) {
            NodeChanges(*was, beforeIndex, *node, afterIndex, &out);
        }
    }
    // The active window and the focus last: they name nodes that all exist by then. A node
    // that has gone loses neither: it is told as removed.
    const auto there = [&](NodeId id) { return id != 0 && afterIndex.Find(id) != nullptr; };
    if (before.activeWindow != after.activeWindow) {
        if (there(before.activeWindow)) {
            simple(ChangeKind::kWindowDeactivated, before.activeWindow);
        }
        if (there(after.activeWindow)) simple(ChangeKind::kWindowActivated, after.activeWindow);
    }
    if (before.focus != after.focus) {
        if (there(before.focus)) simple(ChangeKind::kFocusLost, before.focus);
        if (there(after.focus)) simple(ChangeKind::kFocusGained, after.focus);
    }
    for (const Node* node : gone) simple(ChangeKind::kRemoved, node->id);
    return out;
}

}  // namespace access
}  // namespace platform
