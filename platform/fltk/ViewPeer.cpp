#include "ViewPeer.h"

#include "View.h"
#include "fltk/access/AccessProducer.h"

namespace platform {

ViewPeer::~ViewPeer() {
    // A view's children are deleted before it, so its group is empty by now.
    if (widget->parent()) widget->parent()->remove(widget);
    delete widget;
}

Fl_Widget* WidgetOf(const BView* view) {
    return view && view->Peer() ? view->Peer()->widget : nullptr;
}

}  // namespace platform
