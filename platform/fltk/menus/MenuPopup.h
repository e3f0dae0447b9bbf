// Private: the pull-down of an open menu, a menu window of its own (override-redirect: no frame,
// no focus taken from the window). It only forwards: its menu bar's widget draws it and handles
// its events, and it lets the pointer go whenever it is hidden or withdrawn.
#ifndef QUORELL_PLATFORM_FLTK_MENUS_MENUPOPUP_H
#define QUORELL_PLATFORM_FLTK_MENUS_MENUPOPUP_H

#include <FL/Fl_Menu_Window.H>

namespace platform {

class MenuBarWidget;

class MenuPopup : public Fl_Menu_Window {
public:
    explicit MenuPopup(MenuBarWidget* bar);
    ~MenuPopup() override;
    void draw() override;
    int handle(int event) override;
    void hide() override;
    // Shows the window at `x`, `y` (screen pixels) with the size given, mapping it again when it
    // was withdrawn. Withdraw unmaps it and keeps it for the next menu: the toolkit answers the
    // destruction of a window of its own with a costly check of the input method, which a storm
    // of menus opened and closed would queue up by the thousand.
    void ShowAt(int x, int y, int w, int h);
    void Withdraw();
    MenuBarWidget* Bar() const { return fBar; }

private:
    MenuBarWidget* const fBar;  // owns this window
};

}  // namespace platform

#endif
