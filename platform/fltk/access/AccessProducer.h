// Private: the program's side of the accessibility tree. Each control describes itself and
// carries out its own requests (AccessPart, kept by its peer or its window); a build walks the
// windows, asks each part (or copies what it said last time, while nothing of it changed), and
// keeps which part described which node, so that a request goes straight to its target. It does
// not own when trees are published: AccessHooks.cpp does.
#ifndef QUORELL_PLATFORM_FLTK_ACCESS_ACCESSPRODUCER_H
#define QUORELL_PLATFORM_FLTK_ACCESS_ACCESSPRODUCER_H

#include <FL/Fl_Widget.H>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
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

// Who described each node that takes requests, by id: filled as a build goes, sorted once at
// its end.
class AccessTargets {
public:
    using Entry = std::pair<access::NodeId, AccessTarget>;
    using const_iterator = std::vector<Entry>::const_iterator;
    void Set(access::NodeId id, const AccessTarget& target) { fEntries.emplace_back(id, target); }
    // Sorted by id; of a node set twice, the last.
    void Seal();
    const_iterator find(access::NodeId id) const;
    size_t count(access::NodeId id) const { return find(id) == end() ? 0 : 1; }
    const_iterator begin() const { return fEntries.begin(); }
    const_iterator end() const { return fEntries.end(); }
    size_t size() const { return fEntries.size(); }

private:
    std::vector<Entry> fEntries;
};

// A tree and who described each of its nodes, kept together: a request on the tree finds its
// target here. `changed`: the tree differs from the last one the same AccessReuse built (always
// true for a whole description).
struct AccessSnapshot {
    std::shared_ptr<access::Tree> tree;
    AccessTargets targets;
    bool changed = true;
};

// A window as a build saw it: what its own node and every extent below it depend on, beside
// its widgets' damage.
struct AccessWindowState {
    const Fl_Window* window = nullptr;
    int x = 0, y = 0, w = 0, h = 0;  // on the screen
    std::string label;
    bool blocked = false;  // behind a modal window
    bool modal = false;
    bool operator==(const AccessWindowState& other) const;
};

// What one part described in a build, to be used again while nothing of it changed: its own
// nodes as it described them (before its panel's layout named and related them), where the
// parts inside it came among them, and what else it told the build.
struct AccessPartRecord {
    AccessPart* part = nullptr;
    access::NodeId id = 0;
    std::vector<access::Node> nodes;
    struct Inner {
        const Fl_Widget* root;  // the inner part's widget
        AccessPart* part;
        access::NodeId id;
        size_t after;  // ... described after this many of the nodes
    };
    std::vector<Inner> inner;
    std::vector<std::pair<access::NodeId, AccessTarget>> targets;
    std::vector<std::pair<const Fl_Widget*, access::NodeId>> widgets;
    std::vector<AccessMemory::Key> keys;  // the ids it asked for
    access::NodeId claimedFocus = 0;
    bool relates = false;  // a panel: its children's layout, applied once they are described
    std::vector<access::LaidOut> laidOut;
    AccessWindowState window;  // a window's part: the window as it was described
    uint64_t built = 0;        // the build that described or copied it last
};

// What a build leaves for the next, so that the next describes again only the parts that
// changed and copies the rest: each part's record; which parts the toolkit drew since, from
// their widgets' damage as the windows are about to draw; and the tree built last, with where
// its nodes are. Whatever a user can perceive changing is drawn, and drawing is how the layer
// shows it: a control's state or text, a list's selection or scroll, a view added, removed,
// moved, shown or hidden (the parent is drawn again). What changes without a drawing of its
// own is checked at every build: the windows (shown, moved, retitled, made modal or blocked by
// one), the keyboard focus, the active window; and an open menu, which draws in a window of
// its own, tells its bar (AccessMarkChanged). Main thread only. While one is alive the
// windows' drawing is noted for it; one at a time.
class AccessReuse {
public:
    AccessReuse();
    ~AccessReuse();
    AccessReuse(const AccessReuse&) = delete;
    AccessReuse& operator=(const AccessReuse&) = delete;

    // Called when a window draws outside DrawPending, having noted a change: the tree is to be
    // built again soon (the loop may be about to wait).
    void SetWake(std::function<void()> wake) { fWake = std::move(wake); }
    // Notes the damage every window has now (a window waiting for its first exposure has not
    // drawn yet), then draws it all, so that no later drawing tells the same again.
    void DrawPending();
    // Whether a build may give another tree than the last one: a part drew or was marked, or a
    // window, the focus or the active or modal window changed. Cheap.
    bool MayDiffer() const;

    // The windows' side, as each is about to draw: its widgets' damage says which parts changed.
    void NoteDrawing(Fl_Window* window);
    // A part's widget (or one inside it) changed without drawing.
    void MarkChanged(const Fl_Widget* widget);

private:
    friend class AccessBuild;
    struct Scene {
        std::vector<AccessWindowState> windows;
        const Fl_Widget* focus = nullptr;
        const Fl_Window* active = nullptr;
        const Fl_Window* modal = nullptr;
        bool operator==(const Scene& other) const;
    };
    static Scene Now();
    void NoteDamage(Fl_Widget* widget, bool* noted);

    std::unordered_map<const Fl_Widget*, AccessPartRecord> fRecords;  // by the part's widget
    std::unordered_set<const Fl_Widget*> fDrawn;  // parts to describe again, with all inside
    std::shared_ptr<const access::Tree> fLast;    // the tree built last
    std::unordered_map<access::NodeId, size_t> fLastIndex;  // ... where its nodes are
    std::vector<access::NodeId> fLastTouched;  // ... its nodes the layout and results wrote
    uint64_t fSequence = 0;
    uint64_t fBuilds = 0;
    Scene fScene;           // as the last build saw it
    bool fDrawing = false;  // DrawPending is drawing: no wake
    std::function<void()> fWake;
};

// The windows call these: the one before each drawing (its flush), the other for a change that
// draws elsewhere. Nothing while no AccessReuse is alive.
void AccessNoteDrawing(Fl_Window* window);
void AccessMarkChanged(const Fl_Widget* widget);

// One build of the tree, from the windows shown now: a whole description, or, with `reuse`,
// one that describes again only the parts drawn since the last build (and everything inside
// them) and copies the others' records; the two give equal trees. The parts call it back while
// describing.
class AccessBuild {
public:
    explicit AccessBuild(AccessMemory& memory);
    AccessBuild(AccessMemory& memory, AccessReuse& reuse);
    // Main thread, toolkit lock: walks every shown window. With `reuse`, the tree carries its
    // sequence and a delta from the last tree built.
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
    // Names and relations that the layout of a panel's children implies, once the panel is
    // described; the named texts count as results of the window.
    void Relate(const std::vector<access::LaidOut>& children);
    // An open menu has the keyboard: the focus is on `id`.
    void ClaimFocus(access::NodeId id);

private:
    // A part being described: its record fills as it adds.
    struct Describing {
        const Fl_Widget* root;
        std::vector<size_t> own;  // where its nodes are in the tree
        AccessPartRecord record;
    };
    // Builds every window; false when a part copied from its record no longer fits (a part
    // inside it came back with another id), and everything is to be described again.
    bool Build();
    void DescribeWindow(Fl_Window* window, AccessPart* part);
    // The part of `root`: copied from its record when nothing of it changed, else described.
    access::NodeId Visit(const Fl_Widget* root, AccessPart* part);
    access::NodeId Copy(AccessPartRecord& record);
    void Append(const access::Node& node);
    void ApplyRelations(const std::vector<access::LaidOut>& children);
    void DescribeResults();
    void Finish();
    access::NodeId ActiveWindow() const;
    access::NodeId IdOfWidget(const Fl_Widget* widget) const;
    void AddRelation(access::NodeId from, access::RelationType type, access::NodeId to);

    // All of one build, on the main thread with the toolkit lock.
    AccessMemory& fMemory;
    AccessReuse* fReuse = nullptr;
    AccessSnapshot fSnapshot;
    std::vector<std::pair<const Fl_Widget*, access::NodeId>> fWidgets;  // focus to node
    std::unordered_map<access::NodeId, size_t> fIndexOf;
    std::unordered_set<access::NodeId> fSeen;  // a whole description's ids
    // The results of the window being described: its named texts and their labels.
    std::vector<access::LayoutRelations::Pair> fResults;
    access::NodeId fClaimedFocus = 0;
    PixelBox fOrigin;                     // the window being described, on the screen
    bool fBlocked = false;                // ... is behind a modal window
    std::vector<Describing> fDescribing;  // the parts being described, innermost last
    bool fForced = true;  // describe every part met (a whole description, a retry, or inside a
                          // part described again)
    bool fFits = true;
    // With `reuse`: the nodes of parts described again and those the layout and results wrote
    // (each may differ from the last tree), and the last tree's nodes of parts described again
    // or gone, with the ids they asked for.
    std::vector<access::NodeId> fFresh;
    std::vector<access::NodeId> fTouched;
    std::vector<access::NodeId> fOld;
    std::vector<AccessMemory::Key> fOldKeys;
};

}  // namespace platform

#endif
