// Private: the one factor at which the layer draws Be coordinates on this screen, read once when
// the display opens, from where desktops set it. It converts nothing itself (PixelBox.h does) and
// is never read again: a desktop that changes its scale later needs the program started anew.
#ifndef QUORELL_PLATFORM_FLTK_SCALE_H
#define QUORELL_PLATFORM_FLTK_SCALE_H

#include <X11/Xlib.h>

namespace platform {

// The factor from the X resource Xft.dpi (its value over 96, as desktops set 144 for 1.5 and 192
// for 2) times the environment's FLTK_SCALING_FACTOR, the name the toolkit's later versions read.
// A missing, empty or unreadable value counts as 1; the product is clamped to 1..4. Pure: for
// tests; null stands for missing.
double ScaleFrom(const char* xftDpi, const char* scalingFactor);

// Main thread, once, right after the display has opened and before the first widget is made.
void ReadScale(Display* display);
// The factor; 1 until ReadScale ran, constant after it. Any thread.
double Scale();

}  // namespace platform

#endif
