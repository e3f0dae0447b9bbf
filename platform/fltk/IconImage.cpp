/*
 * Expands a colour-mapped icon into a new RGBA buffer, which the returned image then owns.
 */
#include "IconImage.h"

#include <cstddef>

#include "internal/IconPixels.h"

namespace platform {

std::unique_ptr<Fl_RGB_Image> IconImage(const uint8* pixels, int from, int size) {
    // Four bytes a pixel, multiplied as size_t: size 32 takes 4096.
    auto* rgba = new uchar[static_cast<size_t>(size) * size * 4];
    IconToRgba(pixels, from, size, rgba);
    auto image = std::make_unique<Fl_RGB_Image>(rgba, size, size, 4);
    image->alloc_array = 1;  // the image frees the pixels
    return image;
}

}  // namespace platform
