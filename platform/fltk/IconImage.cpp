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

std::unique_ptr<Fl_RGB_Image> ScaledIcon(const Fl_RGB_Image& icon, int size) {
    const int from = icon.w();
    const int depth = icon.d();
    const auto* source = reinterpret_cast<const uchar*>(icon.data()[0]);
    auto* pixels = new uchar[static_cast<size_t>(size) * size * depth];
    for (int y = 0; y < size; ++y) {
        const int sy = y * icon.h() / size;
        for (int x = 0; x < size; ++x) {
            const int sx = x * from / size;
            const uchar* in = source + (static_cast<size_t>(sy) * from + sx) * depth;
            uchar* out = pixels + (static_cast<size_t>(y) * size + x) * depth;
            for (int c = 0; c < depth; ++c) out[c] = in[c];
        }
    }
    auto image = std::make_unique<Fl_RGB_Image>(pixels, size, size, depth);
    image->alloc_array = 1;
    return image;
}

}  // namespace platform
