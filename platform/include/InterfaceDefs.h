// Constants and small types of the interface kit that the layer's classes take; of the resizing
// modes only those the program passes. The 8-bit colour map is this layer's own (see
// system_colors); it is not the original one.
#ifndef QUORELL_PLATFORM_INTERFACEDEFS_H
#define QUORELL_PLATFORM_INTERFACEDEFS_H

#include "SupportDefs.h"

struct rgb_color {
    uint8 red, green, blue, alpha;
    constexpr bool operator==(const rgb_color& o) const {
        return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
    }
};

// Resizing modes: which edges of the parent each edge of a view follows (kept, not applied).
constexpr uint32 B_FOLLOW_LEFT = 0x0202;
constexpr uint32 B_FOLLOW_LEFT_RIGHT = 0x0204;
constexpr uint32 B_FOLLOW_TOP = 0x1010;

// View flags.
constexpr uint32 B_WILL_DRAW = 0x20000000;
constexpr uint32 B_NAVIGABLE = 0x02000000;

// Control values.
constexpr int32 B_CONTROL_OFF = 0;
constexpr int32 B_CONTROL_ON = 1;

enum border_style { B_PLAIN_BORDER, B_FANCY_BORDER };

// Width of a vertical scroll bar, which a BScrollView adds beside its target.
constexpr float B_V_SCROLL_BAR_WIDTH = 14;
constexpr float B_H_SCROLL_BAR_HEIGHT = 14;

// Modifier keys of menu shortcuts; the Command key (Ctrl on X11) is always implied.
constexpr uint32 B_SHIFT_KEY = 0x00000001;
constexpr uint32 B_COMMAND_KEY = 0x00000002;
constexpr uint32 B_CONTROL_KEY = 0x00000004;
constexpr uint32 B_OPTION_KEY = 0x00000040;

// Index 255 of an 8-bit icon is transparent.
constexpr uint8 B_TRANSPARENT_MAGIC_CMAP8 = 0xff;

// This layer's 256-entry colour map for 8-bit (B_CMAP8) bitmaps and icons:
//   0..215    a 6 x 6 x 6 colour cube, index = 36 r + 6 g + b, each level 0, 51, ..., 255
//   216..247  32 greys from 8 to 255
//   248..254  resistor body colours: beige, light beige, tan, gold, silver, dark gold, lead grey
//   255       transparent
struct color_map {
    rgb_color color_list[256];
};
const color_map* system_colors();

#endif
