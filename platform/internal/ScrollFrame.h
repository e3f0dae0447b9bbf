// Private: the one rule for the room a scroll view takes around its target: a border on every
// side, a scroll bar's width on the right and its height below. Coordinates only, no widget.
#ifndef QUORELL_PLATFORM_INTERNAL_SCROLLFRAME_H
#define QUORELL_PLATFORM_INTERNAL_SCROLLFRAME_H

#include "InterfaceDefs.h"
#include "Rect.h"

namespace platform {

// `target` grown by `border` pixels on each side and by the scroll bars asked for. In the
// parent's coordinates it is the scroll view's frame; in the window's, the outer edge of the
// border and bars that a list's widget draws around its items.
inline BRect ScrollFrameAround(BRect target, int border, bool horizontal, bool vertical) {
    const auto b = static_cast<float>(border);
    return BRect(target.left - b, target.top - b,
                 target.right + b + (vertical ? B_V_SCROLL_BAR_WIDTH : 0),
                 target.bottom + b + (horizontal ? B_H_SCROLL_BAR_HEIGHT : 0));
}

}  // namespace platform

#endif
