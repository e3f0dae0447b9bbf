#include "IconImage.h"

#include <cstddef>

#include "../internal/IconPixels.h"

namespace platform {

std::unique_ptr<Fl_RGB_Image> IconImage(const uint8* pixels, int size) {
    const auto count = static_cast<size_t>(size) * size;
    auto* rgba = new uchar[count * 4];
    IconToRgba(pixels, count, rgba);
    auto image = std::make_unique<Fl_RGB_Image>(rgba, size, size, 4);
    image->alloc_array = 1;  // the image frees the pixels
    return image;
}

}  // namespace platform
