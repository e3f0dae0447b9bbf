/*
 * Keeps two trees in step: BView objects linked by fParent and fChildren, and the toolkit widgets
 * held by their peers. AddChild and RemoveChild change both trees together and then tell the moved
 * subtree whether it is in a window. Frames are stored relative to the parent; Place turns them
 * into window coordinates for the widget. Plain views also describe themselves and their children
 * for accessibility.
 */
#include "View.h"

#include <FL/Fl.H>
#include <FL/Fl_Group.H>

#include <algorithm>

#include "FocusMemo.h"
#include "Frames.h"
#include "Keys.h"
#include "Style.h"
#include "ViewPeer.h"
#include "Window.h"
#include "WindowPeer.h"
#include "fltk/access/AccessProducer.h"
#include "internal/ViewTree.h"

namespace {

// A plain view: a group that paints its view colour.
std::unique_ptr<platform::ViewPeer> PanelPeer(BRect frame) {
    auto* group = platform::NewWidget<platform::KeyGroup<Fl_Group>>(frame);
    // A new Fl_Group makes itself the current group; without this, widgets created later would
    // join it by themselves.
    group->end();
    group->resizable(nullptr);  // moving a group moves its children; nothing is stretched
    group->box(FL_FLAT_BOX);
    group->color(FL_WHITE);
    return std::make_unique<platform::ViewPeer>(group, group);
}

// A plain view is a panel of what it holds, whose layout names its lists and results.
class PanelPart : public platform::AccessPart {
public:
    explicit PanelPart(const BView* view) : fView(view) {}
    platform::access::NodeId Describe(platform::AccessBuild& build) override {
        using platform::access::Role;
        const Fl_Widget* widget = fView->Peer()->widget;
        const auto id = build.IdOf(fView, Role::kPanel);
        build.Add(widget, id, Role::kPanel, "", build.StatesOf(widget), build.OnScreen(widget));
        std::vector<platform::access::NodeId> children;
        std::vector<platform::access::LaidOut> laidOut;
        for (int32 i = 0; i < fView->CountChildren(); ++i) {
            const BView* child = fView->ChildAt(i);
            const auto childId = build.Describe(child);
            // A child with no node of its own is left out of both the child list and the layout.
            if (childId == 0) continue;
            children.push_back(childId);
            // A list inside a scroll view is laid out where the scroll view is.
            platform::access::LaidOut at{childId, build.NodeOf(childId).role};
            const auto& inner = build.NodeOf(childId).children;
            if (at.role == Role::kScrollPane && inner.size() == 1 &&
                build.NodeOf(inner[0]).role == Role::kList) {
                // Only the layout entry changes: the panel's child list keeps the scroll pane's
                // id.
                at = {inner[0], Role::kList};
            }
            const BRect frame = child->Frame();
            at.left = frame.left;
            at.top = frame.top;
            at.right = frame.right;
            at.bottom = frame.bottom;
            laidOut.push_back(at);
        }
        build.NodeOf(id).children = children;
        build.Relate(laidOut);
        return id;
    }

private:
    const BView* const fView;
};

}  // namespace

BView::BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
    : BView(frame, name, resizingMode, flags, PanelPeer(frame)) {
    // Set in the body because the part needs this view's address. Views that pass their own peer
    // to the other constructor get no PanelPart.
    fPeer->access = std::make_unique<PanelPart>(this);
}

BView::BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags,
             std::unique_ptr<platform::ViewPeer> peer)
    : fName(name ? name : ""),
      fResizingMode(resizingMode),
      fFlags(flags),
      fPeer(std::move(peer)),
      fFrame(frame) {
    fPeer->widget->visible_focus((flags & B_NAVIGABLE) ? 1 : 0);
}

// Leaves the parent before the children are deleted, since the detach notice walks down fChildren.
BView::~BView() {
    if (fParent) fParent->RemoveChild(this);
    if (fWindow) fWindow->RemoveChild(this);
    platform::DeleteChildren(this);
}

// A refused child is left untouched: null, this view itself, one that already has a parent or
// window, or any child when this view's widget is no group.
void BView::AddChild(BView* child) {
    if (child == nullptr || child == this || child->fParent || child->fWindow || !fPeer->group) {
        return;
    }
    fChildren.push_back(child);
    child->fParent = this;
    fPeer->group->add(child->fPeer->widget);
    // Needs fParent set, as Place adds up the parents' origins.
    child->Place();
    if (child->fPeer->colour == platform::ViewColour::Parent) {
        // Copied at this moment only: a later SetViewColor here does not reach the child.
        child->fPeer->widget->color(platform::ToFl(fViewColor));
    }
    if (Window()) child->NotifyAttached(true);
    fPeer->group->redraw();
}

bool BView::RemoveChild(BView* child) {
    auto it = std::find(fChildren.begin(), fChildren.end(), child);
    if (child == nullptr || it == fChildren.end()) return false;
    // Read before unlinking, so a subtree that was in no window gets no detach notice.
    const bool attached = Window() != nullptr;
    // Must precede the widget's removal: ReleaseFocus finds the window through the widget's
    // parents.
    child->ReleaseFocus();
    fPeer->group->remove(child->fPeer->widget);
    fChildren.erase(it);
    child->fParent = nullptr;
    if (attached) child->NotifyAttached(false);
    fPeer->group->redraw();
    return true;
}

BView* BView::ChildAt(int32 index) const {
    if (index < 0 || index >= CountChildren()) return nullptr;
    return fChildren[index];
}

// Only the topmost view's fWindow counts; nested views reach it through fParent.
BWindow* BView::Window() const {
    const BView* view = this;
    while (view->fParent) view = view->fParent;
    return view->fWindow;
}

void BView::MoveTo(float x, float y) {
    fFrame = fFrame.OffsetToCopy(x, y);
    Place();
    // The parent repaints the area the widget has left.
    if (fPeer->widget->parent()) fPeer->widget->parent()->redraw();
}

void BView::SetViewColor(rgb_color colour) {
    fViewColor = colour;
    fPeer->widget->color(platform::ToFl(colour));
    fPeer->widget->redraw();
}

void BView::MakeFocus(bool focus) {
    if (focus) {
        platform::GiveFocusTo(fPeer->widget);
    } else if (IsFocus()) {
        Fl::focus(nullptr);
    }
}

bool BView::IsFocus() const {
    return Fl::focus() == fPeer->widget;
}

void BView::Place() {
    // The toolkit positions every widget in window coordinates: add up the parents' origins
    // before scaling, so that the edges round once, from where they are in the window.
    float x = fFrame.left;
    float y = fFrame.top;
    // The top view's frame is already in window coordinates. With lefts of 2 and 2 at scale 1.3,
    // the sum 4 gives 5.2, so 5; rounding each 2.6 to 3 would give 6.
    for (const BView* p = fParent; p; p = p->fParent) {
        x += p->fFrame.left;
        y += p->fFrame.top;
    }
    PlaceWidget(fFrame.OffsetToCopy(x, y));
}

void BView::PlaceWidget(BRect inWindow) {
    const platform::PixelBox box = platform::ToPixels(inWindow);
    fPeer->widget->resize(box.x, box.y, box.w, box.h);
}

// Parents hear of attachment before their children, and of detachment after them. A child's hook
// must not change its parent's fChildren, which is being walked.
void BView::NotifyAttached(bool attached) {
    if (attached) AttachedToWindow();
    for (BView* child : fChildren) child->NotifyAttached(attached);
    if (!attached) DetachedFromWindow();
}

void BView::ReleaseFocus() {
    // A widget that leaves the window must not keep the keyboard focus.
    Fl_Widget* focus = Fl::focus();
    // Covers focus on any descendant too, since the whole subtree leaves.
    if (focus && (focus == fPeer->widget || (fPeer->group && fPeer->group->contains(focus)))) {
        if (auto* window = dynamic_cast<platform::WindowWidget*>(fPeer->widget->window())) {
            window->focusLeft = true;
        }
        Fl::focus(nullptr);
    }
}

void BView::SetWindow(BWindow* window) {
    fWindow = window;
}
