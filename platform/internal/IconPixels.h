// Private: an 8-bit icon on the layer's colour map as RGBA bytes, for the window icon and for the
// desktop's PNG icons made at build time. No FLTK here.
#ifndef QUORELL_PLATFORM_INTERNAL_ICONPIXELS_H
#define QUORELL_PLATFORM_INTERNAL_ICONPIXELS_H

#include <cstddef>
#include <cstdint>

namespace platform {

// Writes count * 4 bytes to `rgba`: red, green, blue, alpha of each colour-map index in `pixels`.
void IconToRgba(const uint8_t* pixels, size_t count, uint8_t* rgba);

}  // namespace platform

#endif
