#include "FocusRing.h"

#include <FL/Fl_Button.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>

#include "Frames.h"

namespace platform {

namespace {
// The toolkit's light button (a radio button): its mark starts this far in, and its label this
// far after the mark, at any scale.
constexpr int kMarkInset = 2;
constexpr int kLabelGap = 2 + 3;

int RingArea(int w, int h, int thickness) {
    const int innerW = std::max(0, w - 2 * thickness);
    const int innerH = std::max(0, h - 2 * thickness);
    return std::max(0, w) * std::max(0, h) - innerW * innerH;
}

// Two pixels at the scale, the least thickness of a ring.
int LeastThickness() {
    return std::max(2, ToPixels(2.0f));
}

// A pixel at the scale: the gaps between a ring and what it surrounds.
int Gap() {
    return std::max(1, ToPixels(1.0f));
}
}  // namespace

Fl_Color FocusColour() {
    return fl_rgb_color(0, 0, 229);
}

Fl_Color FocusColourOnLines() {
    return fl_rgb_color(30, 110, 255);
}

void DrawFocusRing(int x, int y, int w, int h, int thickness, Fl_Color colour) {
    if (w <= 0 || h <= 0) return;
    const int t = std::min({thickness, (w + 1) / 2, (h + 1) / 2});
    fl_color(colour);
    fl_rectf(x, y, w, t);
    fl_rectf(x, y + h - t, w, t);
    fl_rectf(x, y, t, h);
    fl_rectf(x + w - t, y, t, h);
}

int OutlineArea(int w, int h) {
    return RingArea(w, h, LeastThickness());
}

int RingThickness(int w, int h, int area, int spare) {
    const int least = LeastThickness();
    int thickness = least;
    // A ring that fills its box is as large as it gets.
    while (RingArea(w, h, thickness) < area && 2 * thickness < std::min(w, h)) ++thickness;
    return thickness + spare;
}

void DrawButtonFocus(Fl_Widget& button) {
    // On the face, with a pixel of the face (at the scale) between the ring and the bevel; as
    // large as an outline of the whole button, and a pixel thicker where the label runs over it.
    const int inset = Fl::box_dx(button.box()) + Gap();
    const int w = button.w() - 2 * inset, h = button.h() - 2 * inset;
    const int t = RingThickness(w, h, OutlineArea(button.w(), button.h()), 0);
    DrawFocusRing(button.x() + inset, button.y() + inset, w, h, t, FocusColour());
}

void DrawRadioFocus(Fl_Widget& button) {
    // Around the label, from just after the mark to just after the text, never past the
    // window's edge: the frame runs on, empty, and past the window's edge for "Preferred value".
    const int mark = button.labelsize();
    fl_font(button.labelfont(), button.labelsize());
    const char* label = button.label() ? button.label() : "";
    const int textLeft = button.x() + kMarkInset + mark + kLabelGap;
    const int textRight = textLeft + static_cast<int>(fl_width(label));
    int limit = button.x() + button.w();
    if (const Fl_Window* window = button.window()) limit = std::min(limit, window->w());
    // What the control shows, the mark and the label, sets how large the ring must be.
    const int shown = std::min(limit, textRight + ToPixels(3.0f)) - button.x();
    const int area = OutlineArea(shown, button.h());
    const int left = button.x() + kMarkInset + mark + Gap();
    // A pixel between the text and the ring's inner edge; each pixel more of thickness takes a
    // pixel more after the text, as far as the window goes.
    int t = LeastThickness(), right = left;
    for (;; ++t) {
        right = std::min(limit, textRight + Gap() + t);
        if (RingArea(right - left, button.h(), t) >= area || 2 * t >= button.h()) break;
    }
    DrawFocusRing(left, button.y(), right - left, button.h(), t, FocusColour());
}

}  // namespace platform
