// Private: how the layer's widgets look, in one place: the face and sizes of texts, thicker box
// borders at large scales, and the conversion of the Be API's colours to the toolkit's. Layout
// rules (frames to pixels) are in PixelBox.h; the scale itself is read in Scale.h.
#ifndef QUORELL_PLATFORM_FLTK_STYLE_H
#define QUORELL_PLATFORM_FLTK_STYLE_H

#include <FL/Enumerations.H>
#include <X11/Xlib.h>

#include "InterfaceDefs.h"

namespace platform {

// Text sizes at scale 1: panel controls and lists, the menu bar and alerts. At 10 px every colour
// name fits a 40-px list and every label fits its frame.
constexpr int kTextSize = 10;
constexpr int kMenuTextSize = 12;
constexpr int kAlertTextSize = 12;

// The faces every text is drawn in: the toolkit's sans slots, named DejaVu Sans by SetUpLook.
constexpr Fl_Font kSansFont = FL_HELVETICA;
constexpr Fl_Font kBoldFont = FL_HELVETICA_BOLD;

// A text size at the screen's scale.
int TextPixels(int size);

// Main thread, once, when the display has opened, while fontconfig may still be being set up:
// reads the scale, and has the text renderer read the screen's rendering settings (the X
// resources) and ask the server what it can render, which it would otherwise do at the first
// font. Touches nothing of fontconfig's.
void PrepareLook(Display* display);
// Main thread, once, after PrepareLook and when fontconfig is set up, before the first widget is
// made and the first text measured. Names the sans faces DejaVu Sans (and its bold) when
// fontconfig knows the family, so that texts have the same widths on every machine; else leaves
// the toolkit's own sans face. Above scale 1 draws the toolkit's raised, sunken, thin and plain
// borders as thick as their width at scale 1 times the scale (the toolkit draws them 1 or 2 px
// wide whatever the size), and the toolkit's insets follow.
void SetUpLook();

Fl_Color ToFl(rgb_color colour);

}  // namespace platform

#endif
