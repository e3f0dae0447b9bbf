#include "WindowPeer.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>

#include "Toolkit.h"
#include "View.h"
#include "Window.h"
#include "fltk/access/AccessHooks.h"

// The window that has the X input focus, as the toolkit counts it; it does not declare it.
extern Fl_Window* fl_xfocus;

namespace platform {

namespace {

// Whether the input focus that `losing` gives up goes to the window that the toolkit already
// counts as focused. A modal window takes the keyboard as it is shown (the toolkit counts it as
// focused then), before the window manager moves the input focus to it, and the window it came
// from is told only afterwards that it lost the focus. The toolkit takes every FocusOut as the
// program losing the focus: it would count no window as focused and take the keyboard from the
// alert's button, and give both back at the FocusIn a moment later, and a screen reader would
// hear the alert come up twice. Only then the server is asked (a round trip) where the focus is.
bool FocusGoesToTheKeyboard(Fl_Window* losing) {
    if (losing == nullptr || fl_xfocus == nullptr || fl_xfocus == losing || !fl_xfocus->shown()) {
        return false;
    }
    Window focus = None;
    int revert = 0;
    XGetInputFocus(fl_display, &focus, &revert);
    return focus == fl_xid(fl_xfocus);
}

// What the toolkit makes of the input focus, seen before it handles the event.
// A FocusOut: the toolkit takes the keyboard from every widget when its window loses the input
// focus, and remembers nothing of it: a window that gets the focus back must know where it was,
// and is told here while the control still has it. A focus that moves on to where the keyboard
// already is, the toolkit is not told of.
// A key: the toolkit takes a FocusOut for the window's getting no keys any more, which is not so
// while the input focus is on the root window (a client put it there, or it reverted there when
// the focused window went, as without a window manager): X then gives the keys to the window
// under the pointer, and the toolkit would offer them to no control (the scroll bar of a list
// under the pointer takes an arrow key as its shortcut). A key that reaches a window where no
// control has the keyboard counts as the window getting the input focus, as a FocusIn would,
// before the key is handled: the control that had the keyboard has it again, or else the first
// control (handle, FL_FOCUS). Not while a menu holds the keyboard or an alert is modal.
int WatchInputFocus(void* event, void*) {
    const XEvent& x = *static_cast<const XEvent*>(event);
    if (x.type != FocusOut && x.type != KeyPress) return 0;
    Fl_Window* target = fl_find(x.xany.window);
    auto* window = dynamic_cast<WindowWidget*>(target);
    Fl_Widget* focus = Fl::focus();
    const bool controlHasIt = window && focus && focus != window && window->contains(focus);
    if (x.type == FocusOut) {
        if (controlHasIt) window->focusBefore.Remember(focus);
        return FocusGoesToTheKeyboard(target) ? 1 : 0;
    }
    if (window && !controlHasIt && !Fl::grab() && (!Fl::modal() || Fl::modal() == window)) {
        Fl::handle(FL_FOCUS, window);
    }
    return 0;
}

}  // namespace

WindowWidget::WindowWidget(int x, int y, int w, int h, BWindow* window)
    : KeyGroup<Fl_Double_Window>(x, y, w, h), owner(window) {
    static const bool watching = (Fl::add_system_handler(WatchInputFocus, nullptr), true);
    (void)watching;
}

WindowWidget::~WindowWidget() = default;

namespace {
// Whether `target` is among the views of `parent` (a window or a view), at any depth; compares
// pointers only.
template <typename Parent>
bool Holds(const Parent& parent, const BView* target) {
    for (int32 n = 0; n < parent.CountChildren(); ++n) {
        const BView* child = parent.ChildAt(n);
        if (child == target || Holds(*child, target)) return true;
    }
    return false;
}
}  // namespace

bool WindowWidget::TakeShortcut() {
    for (const Shortcut& shortcut : shortcuts) {
        if (!Fl::test_shortcut(shortcut.keys)) continue;
        // A view that is not in the window (the other mode's list) has no shortcut now; the
        // walk compares pointers only, so a view deleted meanwhile is never touched.
        if (shortcut.target && !Holds(*owner, shortcut.target)) return false;
        owner->PostMessage(shortcut.message.get());
        return true;
    }
    return false;
}

const WindowWidget::Shortcut* WindowWidget::ShortcutAimedAt(const BView* view) const {
    for (const Shortcut& shortcut : shortcuts) {
        if (view && shortcut.target == view) return &shortcut;
    }
    return nullptr;
}

void WindowWidget::draw() {
    // A sibling that repaints itself whole may paint over a menu bar it overlaps; drawing the
    // bars again afterwards (they are the window's last children) keeps them on top. Only
    // within what is drawn now: a bar outside it is not painted over, and would keep a damage
    // that no drawing clears (and that tells a screen reader the bar changed).
    if (damage() & FL_DAMAGE_CHILD) {
        for (Fl_Widget* bar : menuBars) {
            if (!fl_not_clipped(bar->x(), bar->y(), bar->w(), bar->h())) continue;
            bar->clear_damage(bar->damage() | FL_DAMAGE_ALL);
        }
    }
    Fl_Double_Window::draw();
    // Starting the accessibility watches asks the server four questions, each a round trip, and
    // the answers change nothing on the screen: they wait until the window has been drawn whole.
    // A task runs when the loop next turns, after this drawing has been shown.
    if (accessAfterDrawing) {
        accessAfterDrawing = false;
        PostToMainThread(AccessWindowShown);
    }
}

namespace {
// Every widget below `group`, depth first, in the order keyboard navigation visits them.
void CollectNavigable(Fl_Group* group, std::vector<Fl_Widget*>& order) {
    for (int i = 0; i < group->children(); ++i) {
        Fl_Widget* child = group->child(i);
        if (!child->visible() || !child->active()) continue;
        Fl_Group* inner = child->as_group();
        if (inner && inner->children() > 0 && !child->visible_focus()) {
            CollectNavigable(inner, order);
        } else {
            order.push_back(child);
        }
    }
}
}  // namespace

bool WindowWidget::FocusFirstControl() {
    std::vector<Fl_Widget*> order;
    CollectNavigable(this, order);
    for (Fl_Widget* widget : order) {
        if (widget->take_focus()) return true;
    }
    return false;
}

int WindowWidget::handle(int event) {
    const int handled = KeyGroup<Fl_Double_Window>::handle(event);
    // What no widget took (menu items' shortcuts included) may be one of the window's.
    if (event == FL_SHORTCUT && !handled && TakeShortcut()) return 1;
    // The window is given the keyboard (it got the input focus with no control focused): the
    // toolkit offers it only to direct children, and the panels here take none themselves, so
    // it would stay on the window, where keys reach no control. The first control takes it, as
    // in other toolkits' windows.
    if (event == FL_FOCUS) {
        if (handled) return handled;
        // The control that had the keyboard before the window lost the input focus has it again,
        // while it is still shown here; else the first control.
        if (focusBefore.GiveBack(this)) return 1;
        return FocusFirstControl();
    }
    if (handled || (event != FL_KEYBOARD && event != FL_SHORTCUT) || Fl::event_key() != FL_Tab) {
        return handled;
    }
    if (Fl::event_state() & (FL_CTRL | FL_ALT | FL_META)) return 0;
    // With no focused widget (the focused control was detached, as a mode switch does) the
    // toolkit offers Tab to no widget, only to the window as a shortcut: navigation then starts
    // again at the first control (Shift+Tab: the last). With a focused widget here, the
    // keyboard event has already come this way and wrapped below.
    if (event == FL_SHORTCUT && Fl::focus() && contains(Fl::focus())) return 0;
    // The toolkit stops at the end of a nested group; wrap around the whole window instead.
    if (!(Fl::event_state() & FL_SHIFT)) return FocusFirstControl() ? 1 : 0;
    std::vector<Fl_Widget*> order;
    CollectNavigable(this, order);
    std::reverse(order.begin(), order.end());
    for (Fl_Widget* widget : order) {
        if (widget->take_focus()) return 1;
    }
    return 0;
}

void WindowWidget::flush() {
    AccessNoteDrawing(this);
    KeyGroup<Fl_Double_Window>::flush();
}

access::NodeId WindowWidget::Describe(AccessBuild& build) {
    constexpr uint32_t kShown = access::kEnabled | access::kVisible | access::kShowing;
    const access::NodeId id = build.IdOf(owner, access::Role::kFrame);
    build.Add(this, id, access::Role::kFrame, label() ? label() : "", kShown,
              build.OnScreen(PixelBox{0, 0, w(), h()}));
    std::vector<access::NodeId> children;
    for (int32 n = 0; n < owner->CountChildren(); ++n) {
        if (const access::NodeId child = build.Describe(owner->ChildAt(n))) {
            children.push_back(child);
        }
    }
    build.NodeOf(id).children = std::move(children);
    return id;
}

}  // namespace platform
