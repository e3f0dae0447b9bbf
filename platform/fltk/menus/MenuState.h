// Private: what a menu bar shows and which of its menus is open, as plain data, for the
// accessibility side and the layer's tests, and the operations a menu item's action needs (open,
// highlight, choose, close). No toolkit here; the menu bar's widget (MenuBarWidget.h) implements
// it. It lives in fltk/, not internal/, because its users all do: the widget, the menu bar, the
// window that closes an open menu and the accessibility producer; nothing toolkit-free reads it.
//
// Threads: every call, and the change hook, runs on the toolkit's thread (the main thread) with
// the toolkit lock held. Another thread hands its call to the toolkit's thread and copies what it
// needs from a Snapshot there; it never keeps a MenuBarState pointer beyond the window's life
// (the state goes with the menu bar's widget, when the window is destroyed).
#ifndef QUORELL_PLATFORM_FLTK_MENUS_MENUSTATE_H
#define QUORELL_PLATFORM_FLTK_MENUS_MENUSTATE_H

#include <functional>
#include <string>
#include <vector>

#include "SupportDefs.h"
#include "fltk/Frames.h"

class BMenuBar;

namespace platform {

struct MenuItemSnapshot {
    std::string label;
    std::string shortcut;  // as drawn beside the label, "Ctrl+C"; empty for none
    bool separator = false;
    PixelBox box;  // on the screen, while its menu is open
};

struct MenuSnapshot {
    std::string title;
    PixelBox titleBox;  // on the screen
    PixelBox menuBox;   // the pull-down's window, while open
    std::vector<MenuItemSnapshot> items;
};

struct MenuBarSnapshot {
    std::vector<MenuSnapshot> menus;
    int32 openMenu = -1;     // index into menus, -1 when none is open
    int32 highlighted = -1;  // index into the open menu's items, -1 when none
};

class MenuBarState {
public:
    static constexpr int32 kNone = -1;

    virtual MenuBarSnapshot Snapshot() const = 0;
    virtual int32 OpenMenu() const = 0;
    virtual int32 HighlightedItem() const = 0;
    // Opens `menu` (closing another), with `item` highlighted or none; false for a bad index or
    // a separator. Opening shows the pull-down and takes the pointer and keyboard, as a click does.
    virtual bool Open(int32 menu, int32 item = kNone) = 0;
    // Highlights an item of the open menu; false when none is open or the index is bad.
    virtual bool Highlight(int32 item) = 0;
    // Closes any open menu and chooses the item, exactly as a click on it does (kNone: a title
    // without items, as a click on it in the bar); false for a bad index or a separator.
    virtual bool Choose(int32 menu, int32 item) = 0;
    virtual void Close() = 0;

protected:
    ~MenuBarState() = default;
};

// Called after any menu bar's menu opens, closes or moves its highlight. One hook for the
// process, set and called in the main thread only; an empty function removes it.
using MenuChangeHook = std::function<void(const MenuBarState&)>;
void SetMenuChangeHook(MenuChangeHook hook);

// The state of a menu bar; null for a null bar.
MenuBarState* MenuBarStateOf(const BMenuBar* bar);

}  // namespace platform

#endif
