/*
 * Walks the output pixel by pixel, looking each one up in the source and the system colour map.
 */
#include "IconPixels.h"

#include <cstddef>

#include "InterfaceDefs.h"

namespace platform {

void IconToRgba(const uint8_t* pixels, int from, int size, uint8_t* rgba) {
    const color_map* map = system_colors();
    uint8_t* out = rgba;
    for (int y = 0; y < size; ++y) {
        // Multiply before dividing, as y / size alone is 0; from 32 to 48, y 47 gives row 31, the
        // last.
        const uint8_t* row = pixels + static_cast<size_t>(y * from / size) * from;
        for (int x = 0; x < size; ++x) {
            const rgb_color c = map->color_list[row[x * from / size]];
            *out++ = c.red;
            *out++ = c.green;
            *out++ = c.blue;
            *out++ = c.alpha;
        }
    }
}

}  // namespace platform
