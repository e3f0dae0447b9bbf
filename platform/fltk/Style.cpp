#include "Style.h"

#include <FL/fl_draw.H>

namespace platform {

Fl_Color ToFl(rgb_color c) {
    return fl_rgb_color(c.red, c.green, c.blue);
}

}  // namespace platform
