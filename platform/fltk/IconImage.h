// Private: an application icon as the toolkit's image, for the window icon. The colour map
// conversion and the resampling are toolkit-free, in internal/IconPixels.h.
#ifndef QUORELL_PLATFORM_FLTK_ICONIMAGE_H
#define QUORELL_PLATFORM_FLTK_ICONIMAGE_H

#include <FL/Fl_RGB_Image.H>

#include <memory>

#include "SupportDefs.h"

namespace platform {

// The 8-bit icon of `from` by `from` pixels on the layer's colour map, as an image with alpha of
// `size` by `size` pixels, each taking the nearest source pixel.
std::unique_ptr<Fl_RGB_Image> IconImage(const uint8* pixels, int from, int size);

}  // namespace platform

#endif
