/*
 * Builds one colour palette on first use and hands out a pointer to it: a 6x6x6 colour cube, 32
 * greys, seven fixed colours and a transparent entry. A single running index places them, so an
 * entry added in the middle shifts the ones after it.
 */
#include "InterfaceDefs.h"

namespace {

color_map MakeColorMap() {
    color_map map{};
    int index = 0;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b) {
                // Lands at 36r + 6g + b: (1, 2, 3) becomes entry 51, {51, 102, 153}.
                map.color_list[index++] = {static_cast<uint8>(r * 51), static_cast<uint8>(g * 51),
                                           static_cast<uint8>(b * 51), 255};
            }
    for (int i = 0; i < 32; ++i) {
        // Multiplies before dividing, so i = 0, 1, 31 give 8, 15, 255.
        const auto level = static_cast<uint8>(8 + i * 247 / 31);
        map.color_list[index++] = {level, level, level, 255};
    }
    const rgb_color extras[7] = {
        {222, 196, 150, 255},  // beige resistor body
        {240, 222, 186, 255},  // light beige highlight
        {176, 140, 96, 255},   // tan shadow
        {212, 175, 55, 255},   // gold band
        {192, 192, 200, 255},  // silver band
        {150, 118, 30, 255},   // dark gold
        {120, 120, 128, 255},  // lead grey
    };
    for (const rgb_color& c : extras) map.color_list[index++] = c;
    // Index 255 here: 216 + 32 + 7.
    map.color_list[index] = {255, 255, 255, 0};  // B_TRANSPARENT_MAGIC_CMAP8
    return map;
}

}  // namespace

const color_map* system_colors() {
    static const color_map kMap = MakeColorMap();
    return &kMap;
}
