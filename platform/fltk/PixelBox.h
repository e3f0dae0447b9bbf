// Private: the one place where a Be frame (floats holding whole pixels, both edges included)
// becomes the toolkit's pixels, and the one factory that makes a peer's widget from a frame.
// It does not decide where a widget goes; views add up their parents' origins themselves.
#ifndef QUORELL_PLATFORM_FLTK_PIXELBOX_H
#define QUORELL_PLATFORM_FLTK_PIXELBOX_H

#include <FL/Fl_Group.H>

#include <utility>

#include "../Rect.h"

namespace platform {

// The toolkit's rectangle: an origin and a size in pixels.
struct PixelBox {
    int x;
    int y;
    int w;
    int h;
};

// A coordinate or a length of the Be API (an origin, an offset, a border or scroll bar width).
constexpr int ToPixels(float coordinate) {
    return static_cast<int>(coordinate);
}

// Both edges are included: BRect(0, 0, 310, 250) covers 311 by 251 pixels.
constexpr PixelBox ToPixels(BRect frame) {
    return {ToPixels(frame.left), ToPixels(frame.top), ToPixels(frame.right - frame.left) + 1,
            ToPixels(frame.bottom - frame.top) + 1};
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
