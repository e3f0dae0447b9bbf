#include "MenuPopup.h"

#include <FL/Fl.H>
#include <FL/x.H>

#include "MenuBarWidget.h"

namespace platform {

namespace {

// The grab ends and the pull-down gives the keyboard back. With an input focus that follows the
// pointer (on the root window, as after a dialog closed with no window manager, or PointerRoot)
// X sends the window under the pointer no FocusIn of its own: the toolkit, told only that the
// pull-down lost the focus, would leave the window that the keys now reach without the keyboard
// (no focused control, the window inactive for a screen reader). The window gets it as a
// FocusIn would give it. An explicit input focus on the window sends its own FocusIn.
int KeyboardBackFromPopup(void* event, void*) {
    const XEvent& x = *static_cast<const XEvent*>(event);
    if (x.type != FocusOut || x.xfocus.mode != NotifyUngrab || Fl::grab() != nullptr) return 0;
    // The toolkit grabs the keyboard on its most recent window: the pull-down, or the window.
    Fl_Window* owner = fl_find(x.xfocus.window);
    if (auto* popup = dynamic_cast<MenuPopup*>(owner)) owner = popup->Bar()->window();
    if (owner == nullptr || !owner->shown()) return 0;
    Window focus = None;
    int revert = 0;
    XGetInputFocus(fl_display, &focus, &revert);
    if (focus != PointerRoot && focus != RootWindow(fl_display, fl_screen)) return 0;
    Window rootReturn = None, child = None;
    int rootX = 0, rootY = 0, x0 = 0, y0 = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(fl_display, fl_xid(owner), &rootReturn, &child, &rootX, &rootY, &x0, &y0,
                       &mask) ||
        x0 < 0 || y0 < 0 || x0 >= owner->w() || y0 >= owner->h()) {
        return 0;
    }
    Fl::handle(FL_FOCUS, owner);
    return 1;
}

}  // namespace

MenuPopup::MenuPopup(MenuBarWidget* bar) : Fl_Menu_Window(0, 0, 1, 1), fBar(bar) {
    static const bool watching = (Fl::add_system_handler(KeyboardBackFromPopup, nullptr), true);
    (void)watching;
    end();
    set_menu_window();
    set_override();
}

MenuPopup::~MenuPopup() {
    if (Fl::grab() == this) Fl::grab(nullptr);
}

void MenuPopup::draw() {
    fBar->DrawMenu(w(), h());
}

int MenuPopup::handle(int event) {
    // Mapped and unmapped: the toolkit keeps its own account of what is visible.
    if (event == FL_SHOW || event == FL_HIDE) return Fl_Menu_Window::handle(event);
    return fBar->HandleWhileOpen(event);
}

void MenuPopup::ShowAt(int x, int y, int w, int h) {
    resize(x, y, w, h);
    show();  // maps and raises a window that was withdrawn
    redraw();
}

void MenuPopup::Withdraw() {
    if (Fl::grab() == this) Fl::grab(nullptr);
    if (!shown()) return;
    XUnmapWindow(fl_display, fl_xid(this));
    clear_visible();
}

void MenuPopup::hide() {
    // However the window goes (closed by the bar, its window hidden, the program ending), the
    // pointer and keyboard must not stay taken.
    if (Fl::grab() == this) Fl::grab(nullptr);
    Fl_Menu_Window::hide();
    fBar->PopupHidden();
}

}  // namespace platform
