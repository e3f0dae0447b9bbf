// Private: a view's side in the toolkit. Each BView keeps one peer, which owns its FLTK widget;
// layer code and the layer's tests reach a view's widget only through here.
#ifndef QUORELL_PLATFORM_FLTK_VIEWPEER_H
#define QUORELL_PLATFORM_FLTK_VIEWPEER_H

#include <FL/Fl_Group.H>
#include <FL/Fl_Widget.H>

#include <memory>

#include "fltk/access/AccessProducer.h"

class BView;

namespace platform {

// Whose colour the widget paints its background in: its own view colour, or its parent's view
// colour, taken when the view is added to a parent (controls and string views sit on the panel).
enum class ViewColour { Own, Parent };

struct ViewPeer {
    ViewPeer(Fl_Widget* w, Fl_Group* g, ViewColour c = ViewColour::Own)
        : widget(w), group(g), colour(c) {}
    ~ViewPeer();
    ViewPeer(const ViewPeer&) = delete;
    ViewPeer& operator=(const ViewPeer&) = delete;
    // All constant after construction; used under the owning window's lock like the view.
    Fl_Widget* widget;  // owned
    Fl_Group* group;    // the same widget when the view holds children, else null
    ViewColour colour;
    // What the view tells a screen reader and how it carries out its requests (AccessProducer.h);
    // null for a view that shows nothing to one. Set by the view's constructor.
    std::unique_ptr<AccessPart> access;
};

// Every view's widget, for the layer's tests; null for a null view.
Fl_Widget* WidgetOf(const BView* view);

}  // namespace platform

#endif
