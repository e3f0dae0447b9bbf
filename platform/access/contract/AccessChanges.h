// Private: what changed from one published tree to the next, as plain data, in the order a
// screen reader is to hear it. Toolkit-free and GLib-free; the module only maps each change to
// its ATK signal. It decides no object's lifetime beyond saying which nodes came and went.
#ifndef QUORELL_PLATFORM_ACCESS_CONTRACT_ACCESSCHANGES_H
#define QUORELL_PLATFORM_ACCESS_CONTRACT_ACCESSCHANGES_H

#include <cstdint>
#include <string>
#include <vector>

#include "AccessTree.h"

namespace platform {
namespace access {

enum class ChangeKind : uint8_t {
    kAdded,              // node: new in this tree; comes before anything that names it
    kApplicationName,    // the tree's application name
    kChildRemoved,       // node (0: the application): child at index of the old children
    kChildAdded,         // node (0: the application): child at index of the new children
    kName,               // node
    kDescription,        // node
    kStates,             // node: states went from `before` to `after` (State bits)
    kExtents,            // node
    kTextRemoved,        // node: `count` characters at `index`, `text` what they were
    kTextInserted,       // node: `count` characters at `index`, `text` what they are
    kSelection,          // node: a list whose selection changed
    kActiveDescendant,   // node: a list; child: the item now selected first
    kWindowDeactivated,  // node
    kWindowActivated,    // node
    kFocusLost,          // node
    kFocusGained,        // node
    kRemoved,            // node: gone from this tree; after every change that names it
};

struct Change {
    ChangeKind kind = ChangeKind::kAdded;
    NodeId node = 0;
    NodeId child = 0;     // kChildRemoved, kChildAdded, kActiveDescendant
    uint32_t index = 0;   // kChildRemoved, kChildAdded; kTextRemoved, kTextInserted (characters)
    uint32_t count = 0;   // kTextRemoved, kTextInserted (characters)
    uint32_t before = 0;  // kStates
    uint32_t after = 0;   // kStates
    std::string text;     // kTextRemoved, kTextInserted (UTF-8)
};

// The changes from `before` to `after`, both well formed. Order: nodes added; the application's
// name; windows closed (last first) and opened; then for each node of `after` that was there
// before, in its order: children removed (last first) and added, name, description, states,
// extents, a label's text, a list's selection; then the active window, then the focus (each to
// and from a node still there); last the nodes removed. When `after` carries a delta from
// `before` (its base is before's sequence), only the nodes it names are compared, with the lists
// above them, whose selection their items make: the same changes, for the work of what changed.
std::vector<Change> CompareTrees(const Tree& before, const TreeIndex& beforeIndex,
                                 const Tree& after, const TreeIndex& afterIndex);

}  // namespace access
}  // namespace platform

#endif
