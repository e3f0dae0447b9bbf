// Private: the toolkit's side of views and windows. Each public class keeps one peer, which owns
// the FLTK widget; layer code and the layer's tests reach widgets only through here.
#ifndef QUORELL_PLATFORM_FLTK_PEERS_H
#define QUORELL_PLATFORM_FLTK_PEERS_H

#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Widget.H>

#include <memory>
#include <string>
#include <vector>

#include "../InterfaceDefs.h"

class BView;
class BWindow;

namespace platform {

// Text sizes: panel controls and lists, and the menu bar. At 10 px every colour name fits a
// 40-px list and every label fits its frame.
constexpr int kTextSize = 10;
constexpr int kMenuTextSize = 12;

Fl_Color ToFl(rgb_color colour);

// Internal message codes: the application asks a window to quit; the window refuses; a quit
// that asks nobody.
constexpr uint32 kQuitAsked = '_QAS';
constexpr uint32 kQuitRefused = '_QRF';
constexpr uint32 kQuitNow = '_QNW';
// A later launch asks the application to bring its windows to the front.
constexpr uint32 kActivate = '_ACT';

struct ViewPeer {
    ViewPeer(Fl_Widget* w, Fl_Group* g) : widget(w), group(g) {}
    ~ViewPeer();
    Fl_Widget* widget;  // owned
    Fl_Group* group;    // the same widget when the view holds children, else null
};

// Every view's widget, for the layer's tests.
Fl_Widget* WidgetOf(const BView* view);

class WindowWidget : public Fl_Double_Window {
public:
    WindowWidget(int x, int y, int w, int h, BWindow* owner);
    void draw() override;
    // Tab past the last control wraps to the first (Shift+Tab the other way), across views.
    int handle(int event) override;
    std::vector<Fl_Widget*> menuBars;  // drawn last and over any overlapping sibling
    BWindow* owner;
};

struct WindowPeer {
    std::unique_ptr<WindowWidget> window;
    std::unique_ptr<Fl_RGB_Image> icon;
    std::string xclass;
};

// The window whose message the calling thread handles, or null.
BWindow* CurrentWindow();
void SetCurrentWindow(BWindow* window);

// An 8-bit icon of size x size pixels on the layer's colour map, as an image with alpha.
std::unique_ptr<Fl_RGB_Image> IconImage(const uint8* pixels, int size);

// The window class (WM_CLASS) that windows of an application with this signature get:
// the signature's last word, lower case ("application/x-vnd.Be-Quorell" -> "quorell").
std::string WindowClassOf(const char* signature);

}  // namespace platform

#endif
