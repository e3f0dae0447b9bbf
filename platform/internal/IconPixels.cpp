#include "IconPixels.h"

#include "../InterfaceDefs.h"

namespace platform {

void IconToRgba(const uint8_t* pixels, size_t count, uint8_t* rgba) {
    const color_map* map = system_colors();
    for (size_t i = 0; i < count; ++i) {
        const rgb_color c = map->color_list[pixels[i]];
        rgba[i * 4 + 0] = c.red;
        rgba[i * 4 + 1] = c.green;
        rgba[i * 4 + 2] = c.blue;
        rgba[i * 4 + 3] = c.alpha;
    }
}

}  // namespace platform
