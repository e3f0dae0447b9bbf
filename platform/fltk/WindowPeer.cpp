#include "WindowPeer.h"

#include <FL/Fl.H>

#include <algorithm>

namespace platform {

WindowWidget::WindowWidget(int x, int y, int w, int h, BWindow* window)
    : Fl_Double_Window(x, y, w, h), owner(window) {}

void WindowWidget::draw() {
    // A sibling that repaints itself whole may paint over a menu bar it overlaps; drawing the
    // bars again afterwards (they are the window's last children) keeps them on top.
    if (damage() & FL_DAMAGE_CHILD) {
        for (Fl_Widget* bar : menuBars) bar->clear_damage(bar->damage() | FL_DAMAGE_ALL);
    }
    Fl_Double_Window::draw();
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
    const int handled = Fl_Double_Window::handle(event);
    // The window is given the keyboard (it got the input focus with no control focused): the
    // toolkit offers it only to direct children, and the panels here take none themselves, so
    // it would stay on the window, where keys reach no control. The first control takes it, as
    // in other toolkits' windows.
    if (event == FL_FOCUS) return handled || FocusFirstControl();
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

}  // namespace platform
