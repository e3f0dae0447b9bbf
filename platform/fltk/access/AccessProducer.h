// Private: the program's side of the accessibility tree. Each control describes itself and
// carries out its own requests (AccessPart, kept by its peer or its window); a build walks the
// windows, asks each part, and keeps which part described which node, so that a request goes
// straight to its target. It does not own when trees are published: AccessHooks.cpp does.
#ifndef QUORELL_PLATFORM_FLTK_ACCESS_ACCESSPRODUCER_H
#define QUORELL_PLATFORM_FLTK_ACCESS_ACCESSPRODUCER_H

#include <FL/Fl_Widget.H>

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "access/contract/AccessTree.h"
#include "internal/PixelBox.h"

class BView;
class Fl_Button;
class Fl_Window;

namespace platform {

class AccessBuild;
class AccessPart;

// Which part described a node, and what it noted there to find its thing again (a menu's and
// an item's index, a list's line). `widget` goes no later than the part: a request whose widget
// has gone is refused.
struct AccessTarget {
    AccessPart* part = nullptr;
    const Fl_Widget* widget = nullptr;
    int32_t first = -1;
    int32_t second = -1;
};

// A control's accessibility: what it shows, and what a request on what it showed does. Every
// call runs on the main thread with the toolkit lock.
class AccessPart {
public:
    virtual ~AccessPart() = default;
    // Adds its node (and those of what it holds) to `build`; its node's id, or 0 when a user
    // perceives nothing of it.
    virtual access::NodeId Describe(AccessBuild& build) = 0;
    // Carries out `request`, already checked against the tree, on a node it described as
    // `target`; `child` is the request's child's, or null. The same callbacks and messages that
    // a click causes; false when it could not.
    virtual bool Perform(const access::Request& request, const AccessTarget& target,
                         const AccessTarget* child);
};

// What a press of a button does, for the parts of buttons: focus for kGrabFocus, and for kClick
// a click's release (a radio button turns on and its group's others off first).
bool PerformOnButton(Fl_Button* button, const access::Request& request);

// What stays from one build to the next: ids, the windows' order, and what the push buttons
// said of results. Main thread.
struct AccessMemory {
    struct Key {
        const void* object;
        access::Role role;
        bool operator==(const Key& other) const {
            return object == other.object && role == other.role;
        }
    };
    struct KeyHash {
        size_t operator()(const Key& key) const {
            return std::hash<const void*>()(key.object) * 31 + static_cast<size_t>(key.role);
        }
    };
    // Ids stay with what they describe for as long as it is shown, so that a client's objects
    // keep meaning the same thing; something no longer shown loses its id for good. The key is
    // the object and the role it is shown in (a reused address in another role is another node).
    std::unordered_map<Key, access::NodeId, KeyHash> ids;
    std::vector<const void*> windowOrder;  // windows in the order they were first shown
    // Each result's text when last described, and what push buttons were told of results.
    std::unordered_map<access::NodeId, std::string> resultTexts;
    std::unordered_map<access::NodeId, std::string> descriptions;
};

// A tree and who described each of its nodes, kept together: a request on the tree finds its
// target here.
struct AccessSnapshot {
    std::shared_ptr<access::Tree> tree;
    std::unordered_map<access::NodeId, AccessTarget> targets;
};

// One build of the tree, from the windows shown now. The parts call it back while describing.
class AccessBuild {
public:
    explicit AccessBuild(AccessMemory& memory);
    // Main thread, toolkit lock: walks every shown window.
    AccessSnapshot Run();

    // For the parts.
    access::NodeId IdOf(const void* object, access::Role role);
    // Appends a node; `widget` (or null) is what has the keyboard focus when the node does. The
    // reference is valid until the next Add.
    access::Node& Add(const Fl_Widget* widget, access::NodeId id, access::Role role,
                      std::string name, uint32_t states, PixelBox onScreen);
    access::Node& NodeOf(access::NodeId id);
    bool Has(access::NodeId id) const { return fIndexOf.count(id) != 0; }
    // Requests on `id` go to `target.part`.
    void Performs(access::NodeId id, const AccessTarget& target);
    // Enabled, visible and showing as the widget is, and not enabled behind a modal window.
    uint32_t StatesOf(const Fl_Widget* widget) const;
    // Where a widget, or a box in its window's pixels, is on the screen.
    PixelBox OnScreen(const Fl_Widget* widget) const;
    PixelBox OnScreen(const PixelBox& inWindow) const;
    // The lines of `text` as the toolkit draws it in the current font, the first line's top
    // at (x, top) in the window, each line the font's height below the last: broken at line
    // breaks and wrapped within `width` as a label is (with its '@' symbols), or, when `width`
    // is 0, one line as fl_draw(text, x, y) draws it. On the screen.
    std::vector<access::TextLine> LinesOf(const char* text, int x, int top, int width) const;
    // A view's node (through its peer's part), or 0; and those of its children, in order.
    access::NodeId Describe(const BView* view);
    std::vector<access::NodeId> DescribeChildren(const BView* view);
    // Names and relations that the layout of a panel's children implies; the named texts
    // count as results of the window.
    void Relate(const std::vector<access::LaidOut>& children);
    // An open menu has the keyboard: the focus is on `id`.
    void ClaimFocus(access::NodeId id) { fClaimedFocus = id; }

private:
    void DescribeWindow(Fl_Window* window, AccessPart* part);
    void DescribeResults();
    access::NodeId ActiveWindow() const;
    access::NodeId IdOfWidget(const Fl_Widget* widget) const;
    void AddRelation(access::NodeId from, access::RelationType type, access::NodeId to);

    // All of one build, on the main thread with the toolkit lock.
    AccessMemory& fMemory;
    AccessSnapshot fSnapshot;
    std::unordered_map<const Fl_Widget*, access::NodeId> fWidgets;
    std::unordered_map<access::NodeId, size_t> fIndexOf;
    std::unordered_set<access::NodeId> fSeen;
    // The results of the window being described: its named texts and their labels.
    std::vector<access::LayoutRelations::Pair> fResults;
    access::NodeId fClaimedFocus = 0;
    PixelBox fOrigin;       // the window being described, on the screen
    bool fBlocked = false;  // ... is behind a modal window
};

}  // namespace platform

#endif
