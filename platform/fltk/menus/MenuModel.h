// Private: a menu bar without the toolkit: its menus, the open menu, the highlight, and what a
// key (bound to a named action in one table) or the pointer does to them. MenuBarWidget draws it
// and carries out what it decides; it draws nothing, knows no places and needs no display.
#ifndef QUORELL_PLATFORM_FLTK_MENUS_MENUMODEL_H
#define QUORELL_PLATFORM_FLTK_MENUS_MENUMODEL_H

#include <string>
#include <vector>

#include "MenuShortcut.h"
#include "SupportDefs.h"

class BMenuItem;

namespace platform {

class MenuModel {
public:
    static constexpr int32 kNone = -1;

    struct Entry {
        BMenuItem* item = nullptr;  // null for a separator
        std::string label;
        MenuShortcut shortcut;
    };
    struct Menu {
        std::string title;
        BMenuItem* titleItem = nullptr;  // chosen by a click when the title has no items
        bool hasItems = false;
        std::vector<Entry> entries;
    };

    // What the keys of an open menu (and F10) do, by name.
    enum class Action {
        kNone,
        kOpenFirst,  // the first menu, at its first item
        kUp,         // the highlight up, wrapping, over separators
        kDown,
        kFirst,
        kLast,
        kPreviousMenu,  // the menu to the left, wrapping, at its first item
        kNextMenu,
        kChoose,  // the highlighted item
        kClose,
    };

    // The keys, as the toolkit reports them: X key symbols.
    static constexpr int kKeyUp = 0xff52;
    static constexpr int kKeyDown = 0xff54;
    static constexpr int kKeyLeft = 0xff51;
    static constexpr int kKeyRight = 0xff53;
    static constexpr int kKeyHome = 0xff50;
    static constexpr int kKeyEnd = 0xff57;
    static constexpr int kKeyReturn = 0xff0d;
    static constexpr int kKeyPadEnter = 0xff8d;
    static constexpr int kKeySpace = ' ';
    static constexpr int kKeyEscape = 0xff1b;
    static constexpr int kKeyF10 = 0xffc7;

    // Where the pointer is, as the widget's geometry finds it.
    struct Spot {
        enum Kind { kOutside, kTitle, kMenu };
        Kind kind = kOutside;
        int32 index = kNone;  // the title; or the item of the open menu, kNone between items
    };

    // What an event or a call did: what the widget must show, and the item to invoke after the
    // menu closed. Every choice, whatever made it, comes out here.
    struct Outcome {
        bool handled = false;  // the event was the menus' (an open menu takes every key); for a
                               // call, it was accepted
        bool opened = false;   // a menu was opened, or shown again at its title
        bool moved = false;    // the highlight moved
        bool closed = false;   // the open menu closed
        BMenuItem* chosen = nullptr;
        bool Changed() const { return opened || moved || closed; }
    };

    // Replaces the menus; an open menu closes (the widget closes it first, to show that).
    void SetMenus(std::vector<Menu> menus);
    const std::vector<Menu>& Menus() const { return fMenus; }
    int32 OpenMenu() const { return fOpen; }
    int32 Highlighted() const { return fHighlighted; }
    bool Selectable(int32 menu, int32 entry) const;

    // The calls, as MenuBarState has them: refused (not handled) for a bad index or a separator.
    Outcome Open(int32 menu, int32 item = kNone);
    Outcome Highlight(int32 item);
    Outcome Close();
    // Closes any open menu and picks the item, or the title of a menu without items.
    Outcome Choose(int32 menu, int32 item);

    // The key table: what a key does with a menu open or not, kNone for nothing. `modified`:
    // Shift, Ctrl, Alt or Meta held.
    Action ActionOf(int key, bool modified) const;
    Outcome Perform(Action action);
    Outcome Key(int key, bool modified) { return Perform(ActionOf(key, modified)); }

    // The left button pressed and released, and the pointer moved or dragged.
    Outcome Press(Spot spot);
    Outcome Release(Spot spot);
    Outcome Move(Spot spot);

private:
    bool Valid(int32 menu) const { return menu >= 0 && menu < static_cast<int32>(fMenus.size()); }
    int32 NextSelectable(int32 from, int step) const;

    // The widget's: the main thread's, or another's with the toolkit lock while no menu is open.
    std::vector<Menu> fMenus;
    int32 fOpen = kNone;
    int32 fHighlighted = kNone;
};

}  // namespace platform

#endif
