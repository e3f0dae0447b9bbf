// Private: the one place where a Be frame (floats holding whole pixels, both edges included)
// becomes the toolkit's pixels at the screen's scale, and the one factory that makes a peer's
// widget from a frame. It does not decide where a widget goes: views pass their frame in window
// coordinates, having added up their parents' origins themselves.
#ifndef QUORELL_PLATFORM_FLTK_FRAMES_H
#define QUORELL_PLATFORM_FLTK_FRAMES_H

#include <FL/Fl_Group.H>

#include <cmath>
#include <utility>

#include "Rect.h"
#include "Scale.h"
#include "internal/PixelBox.h"

namespace platform {

// A coordinate of the Be API as a pixel edge at the screen's scale, or a length (a border, a
// scroll bar's width, a text size, a margin) as pixels.
inline int ToPixels(float coordinate) {
    return static_cast<int>(std::lround(coordinate * Scale()));
}

// Both edges are included: BRect(0, 0, 310, 250) covers 311 by 251 pixels at scale 1. Each edge
// is rounded on its own and the size is the difference, so frames that touch still touch at any
// scale. Pass window coordinates: rounding offsets from the parent separately would not add up.
inline PixelBox ToPixels(BRect frame) {
    const int x = ToPixels(frame.left);
    const int y = ToPixels(frame.top);
    return {x, y, ToPixels(frame.right + 1) - x, ToPixels(frame.bottom + 1) - y};
}

// A window's frame on the screen: its origin scaled, and the size of its content area, which
// its views fill from the window's own origin (so a view on the window's bounds fills it).
inline PixelBox WindowBox(BRect frame) {
    const PixelBox content = ToPixels(BRect(0, 0, frame.Width(), frame.Height()));
    return {ToPixels(frame.left), ToPixels(frame.top), content.w, content.h};
}

// A peer's widget on `frame`, in no group: the layer adds it to its parent itself, so the
// toolkit's implicit current group must not take it. `args` follow the widget's box.
template <typename Widget, typename... Args>
Widget* NewWidget(BRect frame, Args&&... args) {
    Fl_Group::current(nullptr);
    const PixelBox box = ToPixels(frame);
    return new Widget(box.x, box.y, box.w, box.h, std::forward<Args>(args)...);
}

}  // namespace platform

#endif
