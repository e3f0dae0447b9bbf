#include "Style.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <X11/Xft/Xft.h>

#include <iterator>
#include <string>

#include "FontCache.h"
#include "Frames.h"

namespace platform {

int TextPixels(int size) {
    return ToPixels(static_cast<float>(size));
}

namespace {

constexpr const char* kSansFamily = "DejaVu Sans";

// Where the family is missing the toolkit's own face stays; nothing else depends on which.
void NameFonts() {
    if (!FontFamilyKnown(kSansFamily)) return;
    // The toolkit's font names start with one letter for the style: ' ' regular, 'B' bold. It
    // keeps the pointers, so the names are static.
    static const std::string regular = std::string(" ") + kSansFamily;
    static const std::string bold = std::string("B") + kSansFamily;
    Fl::set_font(kSansFont, regular.c_str());
    Fl::set_font(kBoldFont, bold.c_str());
}

// The toolkit's frames as rings of grey-ramp letters, outermost first, each ring four letters
// (bottom, right, top, left) as fl_frame2 takes them; at scale 1 each ring is one pixel.
struct Frame {
    Fl_Boxtype box;
    Fl_Boxtype frameOnly;
    const char* rings;
};
constexpr Frame kFrames[] = {
    {FL_UP_BOX, FL_UP_FRAME, "AAWWMMTT"},
    {FL_DOWN_BOX, FL_DOWN_FRAME, "WWMMPPAA"},
    {FL_THIN_UP_BOX, FL_THIN_UP_FRAME, "HHWW"},
    {FL_THIN_DOWN_BOX, FL_THIN_DOWN_FRAME, "WWHH"},
};

// Set once by ScaleBoxBorders, in the main thread, before anything is drawn.
std::string gThickRings[std::size(kFrames)];
int gThickness[std::size(kFrames)];
int gBorderThickness = 1;

// The scale-1 rings spread over `width` pixels: pixel ring i takes the letters of the original
// ring i * count / width, so each original ring grows by the same share.
std::string Thicken(const char* rings, int width) {
    const int count = static_cast<int>(std::char_traits<char>::length(rings)) / 4;
    std::string out;
    for (int i = 0; i < width; ++i) out.append(rings + 4 * (i * count / width), 4);
    return out;
}

template <int Index>
void DrawFrame(int x, int y, int w, int h, Fl_Color) {
    fl_frame2(gThickRings[Index].c_str(), x, y, w, h);
}

template <int Index>
void DrawBox(int x, int y, int w, int h, Fl_Color c) {
    DrawFrame<Index>(x, y, w, h, c);
    const int d = gThickness[Index];
    fl_color(Fl::draw_box_active() ? c : fl_inactive(c));
    fl_rectf(x + d, y + d, w - 2 * d, h - 2 * d);
}

void DrawBorderFrame(int x, int y, int w, int h, Fl_Color c) {
    fl_color(Fl::draw_box_active() ? c : fl_inactive(c));
    for (int i = 0; i < gBorderThickness && w > 2 * i && h > 2 * i; ++i) {
        fl_rect(x + i, y + i, w - 2 * i, h - 2 * i);
    }
}

void DrawBorderBox(int x, int y, int w, int h, Fl_Color c) {
    DrawBorderFrame(x, y, w, h, FL_BLACK);
    const int d = gBorderThickness;
    fl_color(Fl::draw_box_active() ? c : fl_inactive(c));
    fl_rectf(x + d, y + d, w - 2 * d, h - 2 * d);
}

template <int Index>
void Register() {
    const Frame& frame = kFrames[Index];
    const int rings = static_cast<int>(std::char_traits<char>::length(frame.rings)) / 4;
    const int d = ToPixels(static_cast<float>(rings));
    gThickness[Index] = d;
    gThickRings[Index] = Thicken(frame.rings, d);
    const auto u = static_cast<uchar>(d);
    const auto u2 = static_cast<uchar>(2 * d);
    Fl::set_boxtype(frame.box, DrawBox<Index>, u, u, u2, u2);
    Fl::set_boxtype(frame.frameOnly, DrawFrame<Index>, u, u, u2, u2);
}

void ScaleBoxBorders() {
    if (ToPixels(1) <= 1 && ToPixels(2) <= 2) return;  // the toolkit's own borders fit
    Register<0>();
    Register<1>();
    Register<2>();
    Register<3>();
    gBorderThickness = ToPixels(1);
    const auto b = static_cast<uchar>(gBorderThickness);
    Fl::set_boxtype(FL_BORDER_BOX, DrawBorderBox, b, b, static_cast<uchar>(2 * b),
                    static_cast<uchar>(2 * b));
    Fl::set_boxtype(FL_BORDER_FRAME, DrawBorderFrame, b, b, static_cast<uchar>(2 * b),
                    static_cast<uchar>(2 * b));
}

}  // namespace

void PrepareLook(Display* display) {
    ReadScale(display);
    // Creates the renderer's record of the display: the server's RENDER extension and formats
    // (two round trips) and the Xft resources. Fontconfig's configuration is not asked; its
    // pattern objects are, which are made for use from any thread.
    XftDefaultHasRender(display);
}

void SetUpLook() {
    NameFonts();
    ScaleBoxBorders();
}

Fl_Color ToFl(rgb_color c) {
    return fl_rgb_color(c.red, c.green, c.blue);
}

}  // namespace platform
