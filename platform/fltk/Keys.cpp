#include "Keys.h"

#include <initializer_list>

namespace platform {

int OfferShortcutToChildren(Fl_Group* group) {
    // In the toolkit's order: the last child first, those under the pointer before the others.
    // No group of the layer holds a window of its own, whose events would need moving into its
    // coordinates first.
    for (const bool under : {true, false}) {
        for (int i = group->children(); i-- > 0;) {
            Fl_Widget* child = group->child(i);
            if (!child->takesevents() || (Fl::event_inside(child) != 0) != under) continue;
            if (child->handle(FL_SHORTCUT)) return 1;
        }
    }
    return 0;
}

}  // namespace platform
