// Private: how the layer's widgets look, in one place: text sizes and the conversion of the
// Be API's colours to the toolkit's. Layout rules (frames to pixels) are in PixelBox.h.
#ifndef QUORELL_PLATFORM_FLTK_STYLE_H
#define QUORELL_PLATFORM_FLTK_STYLE_H

#include <FL/Enumerations.H>

#include "../InterfaceDefs.h"

namespace platform {

// Text sizes: panel controls and lists, the menu bar and alerts. At 10 px every colour name fits
// a 40-px list and every label fits its frame.
constexpr int kTextSize = 10;
constexpr int kMenuTextSize = 12;
constexpr int kAlertTextSize = 12;

Fl_Color ToFl(rgb_color colour);

}  // namespace platform

#endif
