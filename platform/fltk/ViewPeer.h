// Private: a view's side in the toolkit. Each BView keeps one peer, which owns its FLTK widget;
// layer code and the layer's tests reach a view's widget only through here.
#ifndef QUORELL_PLATFORM_FLTK_VIEWPEER_H
#define QUORELL_PLATFORM_FLTK_VIEWPEER_H

#include <FL/Fl_Group.H>
#include <FL/Fl_Widget.H>

class BView;

namespace platform {

struct ViewPeer {
    ViewPeer(Fl_Widget* w, Fl_Group* g) : widget(w), group(g) {}
    ~ViewPeer();
    ViewPeer(const ViewPeer&) = delete;
    ViewPeer& operator=(const ViewPeer&) = delete;
    // Both constant after construction; used under the owning window's lock like the view.
    Fl_Widget* widget;  // owned
    Fl_Group* group;    // the same widget when the view holds children, else null
};

// Every view's widget, for the layer's tests; null for a null view.
Fl_Widget* WidgetOf(const BView* view);

}  // namespace platform

#endif
