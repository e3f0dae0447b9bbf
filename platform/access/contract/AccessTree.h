// Private: the contract between the program and its accessibility module. The program describes
// what it draws as a tree of plain nodes and publishes it whole; the module answers every query
// from its own copy and hands actions back as requests. No toolkit, no GLib: both sides see this.
#ifndef QUORELL_PLATFORM_ACCESS_CONTRACT_ACCESSTREE_H
#define QUORELL_PLATFORM_ACCESS_CONTRACT_ACCESSTREE_H

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TextLayout.h"
#include "internal/PixelBox.h"

namespace platform {
namespace access {

// Unique in the process and never reused, so that a client holding an object of a node that has
// gone never reaches another node by it. 0 is no node.
using NodeId = uint64_t;
// A new id from a process-wide counter; any thread.
NodeId NewNodeId();

enum class Role : uint8_t {
    kFrame,
    kAlert,
    kMenuBar,
    kMenu,
    kMenuItem,
    kSeparator,
    kPanel,
    kPushButton,
    kRadioButton,
    kLabel,
    kScrollPane,
    kList,
    kListItem,
};

// The roles at the top of a tree (frames and alerts), and those that take a click.
bool IsWindowRole(Role role);
bool TakesClick(Role role);

// States a node has of itself. Which node has the keyboard focus and which window is active are
// the tree's (Tree::focus, Tree::activeWindow), so that no two nodes can both claim them.
enum State : uint32_t {
    kEnabled = 1u << 0,  // also "sensitive": it takes input now
    kVisible = 1u << 1,
    kShowing = 1u << 2,  // visible, and in a window that is on screen
    kFocusable = 1u << 3,
    kSelectable = 1u << 4,
    kSelected = 1u << 5,
    kCheckable = 1u << 6,
    kChecked = 1u << 7,
    kModal = 1u << 8,
    kDefault = 1u << 9,      // the button that Enter presses
    kExpandable = 1u << 10,  // a menu title: it opens a menu
    kExpanded = 1u << 11,    // ... and its menu is open
};

enum class RelationType : uint8_t {
    kLabelledBy,
    kLabelFor,
    kMemberOf,  // radio buttons of one group: every member of the group, itself included
    kDescribedBy,
    kDescriptionFor,
};

struct Relation {
    RelationType type;
    std::vector<NodeId> targets;
};

struct Node {
    NodeId id = 0;
    Role role = Role::kPanel;
    uint32_t states = 0;  // State bits
    PixelBox extents;     // in screen pixels, as drawn (after the screen's scale)
    std::string name;
    std::string description;
    std::string text;              // what a label shows; UTF-8
    std::vector<TextLine> lines;   // how `text` is drawn, line by line; empty when not laid out
    std::string keyBinding;        // a shortcut in ATK's form, "<Control>c" (a menu item's, or
                                   // the window's that focuses a list); else empty
    std::vector<NodeId> children;  // in the order they are drawn and reached
    std::vector<Relation> relations;
};

// Equal in every field, relations in order: a tree equal to the last one published changes
// nothing a client can see.
bool operator==(const Relation& a, const Relation& b);
bool operator==(const Node& a, const Node& b);
inline bool operator!=(const Node& a, const Node& b) {
    return !(a == b);
}

// How a tree differs from the one it was built from, as the program knows it: the module then
// looks only at these nodes. A delta may name more nodes than changed, never fewer.
struct TreeDelta {
    uint64_t base = 0;            // the sequence of the tree it was built from
    std::vector<NodeId> changed;  // new since base, or different; every other node is base's
    std::vector<NodeId> removed;  // base's nodes that are not in this tree
};

// The whole of what the program shows: its windows (frames and alerts), in the order they were
// opened, and below them everything a user can perceive.
struct Tree {
    std::string application;      // the application's name, "Quorell"
    std::vector<Node> nodes;      // in any order
    std::vector<NodeId> windows;  // top-level nodes, every one a frame or an alert
    NodeId focus = 0;             // the node with the keyboard focus, or 0
    NodeId activeWindow = 0;      // one of windows, or 0
    // Not what the tree shows (== ignores them): the program's count of the trees it built that
    // differ, 0 for none, and what differs from the tree of sequence delta->base.
    uint64_t sequence = 0;
    std::optional<TreeDelta> delta = std::nullopt;
};
bool operator==(const Tree& a, const Tree& b);  // what it shows; nodes compared in order
inline bool operator!=(const Tree& a, const Tree& b) {
    return !(a == b);
}

// A tree's nodes by id, for looking up; valid while the tree is. Sorted arrays: a tree is
// indexed at every change, on the thread that draws, and a few hundred nodes are found as fast
// by halving as by hashing, without an allocation for each.
class TreeIndex {
public:
    explicit TreeIndex(const Tree& tree);
    const Node* Find(NodeId id) const;
    // The node's parent, or 0 for a window (and for a node not in the tree).
    NodeId ParentOf(NodeId id) const;

private:
    TreeIndex() = default;
    void Add(const Node& node);
    void Sort();
    // IsWellFormed's rules on the tree indexed; empty when it is well formed.
    std::string WhatIsWrong(const Tree& tree) const;
    friend class CheckedTree;
    friend bool IsWellFormed(const Tree& tree, std::string* reason);

    std::vector<std::pair<NodeId, const Node*>> fNodes;  // by id
    std::vector<std::pair<NodeId, NodeId>> fParents;     // child and parent, by child
};

// Whether the tree is whole and sound: ids unique and non-zero, every child and window in it,
// every node below exactly one window through one parent (no cycles, nothing shared), windows
// frames or alerts and only they at the top, focus and active window in it or 0. The module
// takes no other tree; `reason` says what is wrong. CheckedTree::Check decides it the same way.
bool IsWellFormed(const Tree& tree, std::string* reason);

// The tree with every string in well-formed UTF-8 (ValidUtf8: a malformed byte becomes U+FFFD,
// so the lines' character offsets still hold): the same tree when all already are.
std::shared_ptr<const Tree> WithValidUtf8(std::shared_ptr<const Tree> tree);

// A published tree as every use takes it, walked once: Check looks at each node once, for its
// strings and its place in the index, then walks down from the windows once for the verdict
// (IsWellFormed's rules and reasons). The program checks requests against its index, the module
// compares trees with it and refuses one that is not well formed by its verdict, without a walk
// of its own. Only Check makes one, so the verdict and the index are always of this tree.
class CheckedTree {
public:
    // Null for a null tree. `tree` is the published one, or a copy with every string made valid
    // UTF-8 (as WithValidUtf8) when one is not: D-Bus takes nothing else, and every name,
    // description and text goes there.
    static std::shared_ptr<const CheckedTree> Check(std::shared_ptr<const Tree> tree);

    const std::shared_ptr<const Tree> tree;
    const TreeIndex index;  // of *tree, whole even when it is not well formed
    const bool wellFormed;
    const std::string reason;  // what is wrong when not well formed

private:
    CheckedTree(std::shared_ptr<const Tree> tree, TreeIndex index, std::string reason);
};

// What the module asks the program to do: what a mouse click or a key would do, queued behind
// what came before.
enum class RequestKind : uint8_t {
    kClick,           // target: push button, radio button, menu, menu item
    kSelectChild,     // target: list; child: one of its items
    kDeselectChild,   // target: list; child: one of its selected items
    kClearSelection,  // target: list
    kGrabFocus,       // target: a focusable node
};

struct Request {
    RequestKind kind = RequestKind::kClick;
    NodeId target = 0;
    NodeId child = 0;
};

// Whether `request` makes sense on `tree` (target and child there, of the right role, enabled,
// focusable where it must be). Checked where a request enters the program, AccessStart's
// `perform`, against the latest tree published, which is the client's answer; the module passes
// on whatever a client asks. The program carries the request out later, on its own thread, and
// checks it once more only when it has published another tree since: a request is checked once
// against each tree it meets. A list keeps the one item it has selected, as a click or a key
// leaves it (single-selection lists elsewhere refuse it too): a request to deselect or clear is
// never valid.
bool IsValidRequest(const TreeIndex& index, const Request& request);

// A result as the window shows it: the text of the label that names it, and its own text.
struct NamedResult {
    std::string heading;  // "Resistance:"
    std::string text;     // "1.0 e+03 Ohms"
};
// What a push button that brings results says of them once pressed, each named by its heading,
// in the window's order: "Resistance: 1.0 e+03 Ohms. Tolerance: 05%." Results without text are
// left out; empty when none has any. The texts are said as shown, nothing added.
std::string ResultsDescription(const std::vector<NamedResult>& results);

// A child of a panel as it is laid out: its node, its role (a list inside a scroll view counts
// with the scroll view's frame), and its frame in the panel's coordinates, both edges included.
struct LaidOut {
    NodeId id = 0;
    Role role = Role::kPanel;
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;
};
// What the layout of a panel's children implies, as a user reads it.
struct LayoutRelations {
    struct Pair {
        NodeId label;   // the text that names ...
        NodeId target;  // ... this list or text
    };
    std::vector<Pair> headings;  // a text just above a list, overlapping it across, heads it
    std::vector<Pair> labels;    // a text just left of another on its baseline names it; in
                                 // the order of the named texts among the children
    // The radio buttons, when there are two or more: one group, last first. That is the order
    // GTK gives a group's members in, and screen readers count a button's place from it (Orca
    // says "1 of 2" of the first button only so).
    std::vector<NodeId> group;
};
// From the children in the order they are drawn; no toolkit, no tree needed.
LayoutRelations InferRelations(const std::vector<LaidOut>& children);

// A key press or release the program offers to assistive technologies before it acts on it.
struct KeyEvent {
    bool press = true;
    uint32_t keysym = 0;
    uint16_t keycode = 0;
    uint32_t modifiers = 0;  // X modifier state bits
    std::string text;        // the character it types, else its name ("Return"); UTF-8
    uint32_t time = 0;       // the X server's time in ms
};
using KeyTicket = uint64_t;
// How long the program holds a key for the listeners' answer: after that it has acted on the
// key, and an answer can change nothing.
constexpr uint32_t kKeyAnswerLimitMs = 100;

// The module's side, as the program calls it; every call returns at once, from any thread.
class AccessModule {
public:
    virtual ~AccessModule() = default;
    // The module keeps the checked tree and turns what changed since the last one into events,
    // with the index it carries. A tree that is not well formed (by its verdict) is dropped
    // (false), and the last good one stays.
    virtual bool Publish(std::shared_ptr<const CheckedTree> checked) = 0;
    // Whether any key listener is registered: when not, the program need not offer keys.
    virtual bool WantsKeys() const = 0;
    // Asks the key listeners; the answer comes as AccessStart's keyDecided(ticket, ...), on the
    // module's thread. A key still queued kKeyAnswerLimitMs after it was offered, or when the
    // module is shutting down, is answered "not consumed" without asking. False when the module
    // takes no keys (it is shutting down): no answer comes.
    virtual bool OfferKey(KeyTicket ticket, const KeyEvent& key) = 0;
    // An accessibility bus was announced (again). When the module's own connection has gone (a
    // bus restarted), it leaves what belonged to it and connects anew; otherwise nothing.
    virtual void BusAnnounced() = 0;
    // Waits until every tree published so far has been taken in and its events sent: for tests
    // and benchmarks, never for the toolkit's thread.
    virtual void WaitUntilPublished() = 0;
    // Leaves the accessibility bus and ends the module's thread, waiting for it a moment at most
    // (a bus that does not answer may hold it in libdbus: it is then left to end on its own). No
    // call reaches the program afterwards. Idempotent; the destructor calls it.
    virtual void ShutDown() = 0;
};

// What the program gives the module when it starts it: the program's own calls, which the module
// makes from its thread and holds until its ShutDown (no call reaches the program afterwards).
// Neither may wait for the toolkit's thread or a window's lock, since the toolkit may be waiting
// for an answer from the module (a key) or an alert may hold its window's lock.
struct AccessStart {
    uint32_t version = 0;  // kAccessContractVersion
    // Checks a client's request (IsValidRequest, against the latest tree published) and queues
    // it; true when queued.
    std::function<bool(const Request&)> perform;
    // The answer for a key offered with OfferKey: true when a listener consumed it.
    std::function<void(KeyTicket, bool consumed)> keyDecided;
    std::string toolkitName;     // "FLTK"
    std::string toolkitVersion;  // "1.3.8"
};

constexpr uint32_t kAccessContractVersion = 4;
// The module's one exported function, looked up with dlsym: it starts the module's thread and
// returns at once, or returns null (another version of the contract, no thread). The program
// deletes what it returns; it never unloads the module (GLib cannot be unloaded).
constexpr char kAccessEntryName[] = "quorell_access_start";
using AccessEntry = AccessModule* (*)(const AccessStart& start);

}  // namespace access
}  // namespace platform

#endif
