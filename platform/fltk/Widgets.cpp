#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "../View.h"
#include "../Window.h"
#include "../internal/IconPixels.h"
#include "Peers.h"

namespace platform {
namespace {
thread_local BWindow* tCurrentWindow = nullptr;
}

Fl_Color ToFl(rgb_color c) {
    return fl_rgb_color(c.red, c.green, c.blue);
}

ViewPeer::~ViewPeer() {
    // A view's children are deleted before it, so its group is empty by now.
    if (widget->parent()) widget->parent()->remove(widget);
    delete widget;
}

Fl_Widget* WidgetOf(const BView* view) {
    return view && view->Peer() ? view->Peer()->widget : nullptr;
}

WindowWidget::WindowWidget(int x, int y, int w, int h, BWindow* window)
    : Fl_Double_Window(x, y, w, h), owner(window) {}

void WindowWidget::draw() {
    // A sibling that repaints itself whole may paint over a menu bar it overlaps; drawing the
    // bars again afterwards (they are the window's last children) keeps them on top.
    if (damage() & FL_DAMAGE_CHILD) {
        for (Fl_Widget* bar : menuBars) bar->clear_damage(bar->damage() | FL_DAMAGE_ALL);
    }
    Fl_Double_Window::draw();
}

namespace {
// Every widget below `group`, depth first, in the order keyboard navigation visits them.
void CollectNavigable(Fl_Group* group, std::vector<Fl_Widget*>& order) {
    for (int i = 0; i < group->children(); ++i) {
        Fl_Widget* child = group->child(i);
        if (!child->visible() || !child->active()) continue;
        Fl_Group* inner = child->as_group();
        if (inner && inner->children() > 0 && !child->visible_focus()) {
            CollectNavigable(inner, order);
        } else {
            order.push_back(child);
        }
    }
}
}  // namespace

int WindowWidget::handle(int event) {
    const int handled = Fl_Double_Window::handle(event);
    if (handled || event != FL_KEYBOARD || Fl::event_key() != FL_Tab) return handled;
    if (Fl::event_state() & (FL_CTRL | FL_ALT | FL_META)) return 0;
    // The toolkit stops at the end of a nested group; wrap around the whole window instead.
    std::vector<Fl_Widget*> order;
    CollectNavigable(this, order);
    if (Fl::event_state() & FL_SHIFT) std::reverse(order.begin(), order.end());
    for (Fl_Widget* widget : order) {
        if (widget->take_focus()) return 1;
    }
    return 0;
}

BWindow* CurrentWindow() {
    return tCurrentWindow;
}
void SetCurrentWindow(BWindow* window) {
    tCurrentWindow = window;
}

std::unique_ptr<Fl_RGB_Image> IconImage(const uint8* pixels, int size) {
    const auto count = static_cast<size_t>(size) * size;
    auto* rgba = new uchar[count * 4];
    IconToRgba(pixels, count, rgba);
    auto image = std::make_unique<Fl_RGB_Image>(rgba, size, size, 4);
    image->alloc_array = 1;  // the image frees the pixels
    return image;
}

std::string WindowClassOf(const char* signature) {
    std::string s = signature ? signature : "";
    const size_t cut = s.find_last_of("/.-");
    if (cut != std::string::npos) s = s.substr(cut + 1);
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s.empty() ? "application" : s;
}

}  // namespace platform
