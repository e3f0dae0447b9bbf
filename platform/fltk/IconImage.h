// Private: an application icon as the toolkit's image, for the window icon. The colour map
// conversion itself is toolkit-free, in internal/IconPixels.h.
#ifndef QUORELL_PLATFORM_FLTK_ICONIMAGE_H
#define QUORELL_PLATFORM_FLTK_ICONIMAGE_H

#include <FL/Fl_RGB_Image.H>

#include <memory>

#include "../SupportDefs.h"

namespace platform {

// An 8-bit icon of size x size pixels on the layer's colour map, as an image with alpha.
std::unique_ptr<Fl_RGB_Image> IconImage(const uint8* pixels, int size);
// `icon` resampled to size x size, each pixel taking the nearest source pixel: the icon's hard
// edges stay hard, and at whole scales every source pixel becomes a square.
std::unique_ptr<Fl_RGB_Image> ScaledIcon(const Fl_RGB_Image& icon, int size);

}  // namespace platform

#endif
