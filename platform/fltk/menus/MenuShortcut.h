// Private: a menu item's shortcut in every form the layer needs it, from one conversion: the
// toolkit's key test, the text drawn beside the item ("Ctrl+C") and ATK's key binding
// ("<Control>c"). It neither matches keys nor draws; the header needs no toolkit.
#ifndef QUORELL_PLATFORM_FLTK_MENUS_MENUSHORTCUT_H
#define QUORELL_PLATFORM_FLTK_MENUS_MENUSHORTCUT_H

#include <string>

#include "SupportDefs.h"

class BMenuItem;

namespace platform {

struct MenuShortcut {
    int keys = 0;           // the toolkit's form, FL_COMMAND | 'c'; 0 for none
    std::string modifiers;  // drawn right-aligned before the key: "Ctrl+"
    std::string key;        // "C"
    std::string binding;    // ATK's form: "<Control>c"; empty for none
};

// Command (Ctrl on X11) with the key, and the item's Shift, Control and Option modifiers.
MenuShortcut ShortcutOf(char key, uint32 modifiers);
MenuShortcut ShortcutOf(const BMenuItem& item);

}  // namespace platform

#endif
