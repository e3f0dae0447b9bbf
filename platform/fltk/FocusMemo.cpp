#include "FocusMemo.h"

#include <utility>

namespace platform {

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
    return Fl::focus() == widget || widget->take_focus();
}

}  // namespace platform
