#include "MenuPopup.h"

#include <FL/Fl.H>
#include <FL/x.H>

#include "MenuBarWidget.h"

namespace platform {

MenuPopup::MenuPopup(MenuBarWidget* bar) : Fl_Menu_Window(0, 0, 1, 1), fBar(bar) {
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
