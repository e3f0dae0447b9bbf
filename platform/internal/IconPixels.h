// Private: an 8-bit icon on the layer's colour map as RGBA bytes, at any size, for the window
// icon and for the desktop's PNG icons made at build time. No FLTK here, and no image files.
#ifndef QUORELL_PLATFORM_INTERNAL_ICONPIXELS_H
#define QUORELL_PLATFORM_INTERNAL_ICONPIXELS_H

#include <cstdint>

namespace platform {

// Writes size * size * 4 bytes to `rgba`: the `from` by `from` icon `pixels` at `size` by `size`,
// each pixel taking the nearest source pixel (the icon's hard edges stay hard, and at whole
// scales every source pixel becomes a square), as red, green, blue and alpha of its colour-map
// entry. `size` == `from` converts pixel for pixel.
void IconToRgba(const uint8_t* pixels, int from, int size, uint8_t* rgba);

}  // namespace platform

#endif
