#include "FocusMemo.h"

#include <utility>

namespace platform {

namespace {
// The widget GiveFocusTo is offering the keyboard to; the toolkit lock guards it.
const Fl_Widget* gNamed = nullptr;
}  // namespace

bool GiveFocusTo(Fl_Widget* widget) {
    if (widget == nullptr) return false;
    const Fl_Widget* outer = std::exchange(gNamed, widget);
    const bool taken = widget->take_focus() != 0;
    gNamed = outer;
    return taken;
}

bool IsFocusGivenTo(const Fl_Widget* widget) {
    return widget != nullptr && gNamed == widget;
}

void FocusMemo::Remember(Fl_Widget* widget) {
    fTracker = widget ? std::make_unique<Fl_Widget_Tracker>(widget) : nullptr;
}

bool FocusMemo::GiveBack(const Fl_Window* home) {
    const std::unique_ptr<Fl_Widget_Tracker> tracker = std::move(fTracker);
    if (!tracker || tracker->deleted()) return false;
    Fl_Widget* widget = tracker->widget();
    Fl_Window* window = widget->window();  // shown() is not const in the toolkit
    if (window == nullptr || !window->shown() || !widget->visible_r()) return false;
    if (home && window != home) return false;
    return Fl::focus() == widget || GiveFocusTo(widget);
}

}  // namespace platform
