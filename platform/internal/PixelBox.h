// Private: the layer's one rectangle in pixels, toolkit-free so that the accessibility contract,
// the menus' snapshots and the toolkit's peers all speak of the same thing. It says nothing of
// scale or of Be frames (fltk/Frames.h turns frames into it).
#ifndef QUORELL_PLATFORM_INTERNAL_PIXELBOX_H
#define QUORELL_PLATFORM_INTERNAL_PIXELBOX_H

namespace platform {

// An origin and a size in pixels. Whose pixels (a window's or the screen's) is said where a box
// is kept. Empty (w = h = 0) for what is not shown.
struct PixelBox {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

inline bool operator==(const PixelBox& a, const PixelBox& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}
inline bool operator!=(const PixelBox& a, const PixelBox& b) {
    return !(a == b);
}

// The box moved by (dx, dy): a window's pixels to the screen's, given the window's origin.
inline PixelBox Offset(const PixelBox& box, int dx, int dy) {
    return {box.x + dx, box.y + dy, box.w, box.h};
}

}  // namespace platform

#endif
