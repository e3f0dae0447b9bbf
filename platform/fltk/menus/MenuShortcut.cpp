#include "MenuShortcut.h"

#include <FL/Enumerations.H>
#include <FL/fl_draw.H>

#include <cctype>

#include "InterfaceDefs.h"
#include "MenuItem.h"

namespace platform {

MenuShortcut ShortcutOf(char key, uint32 modifiers) {
    MenuShortcut shortcut;
    if (key == 0) return shortcut;
    // As an unsigned byte: a key above 0x7f is a key code, not a negative number over the
    // modifier bits.
    const int lower = std::tolower(static_cast<unsigned char>(key));
    shortcut.keys = FL_COMMAND | lower;
    if (modifiers & B_SHIFT_KEY) shortcut.keys |= FL_SHIFT;
    if (modifiers & B_CONTROL_KEY) shortcut.keys |= FL_CTRL;
    if (modifiers & B_OPTION_KEY) shortcut.keys |= FL_ALT;
    // The toolkit's own words for the modifiers ("Ctrl+"), split where the key begins. Its word
    // for a printable ASCII key is the key in upper case, which the toolkit finds in a table of
    // every Unicode letter that it builds at its first call: a third of everything the window's
    // construction costs, for a letter. The modifiers are therefore asked for with Enter, whose
    // word needs no table; any other key still gets the toolkit's word.
    const bool printable = lower > ' ' && lower < 0x7f;
    const unsigned asked = printable
                               ? (static_cast<unsigned>(shortcut.keys) & ~FL_KEY_MASK) | FL_Enter
                               : static_cast<unsigned>(shortcut.keys);
    const char* keyText = nullptr;
    const char* label = fl_shortcut_label(asked, &keyText);
    const std::string text = label;
    const size_t split = keyText ? static_cast<size_t>(keyText - label) : 0;
    shortcut.modifiers = text.substr(0, split);
    shortcut.key =
        printable ? std::string(1, static_cast<char>(std::toupper(lower))) : text.substr(split);
    // ATK's form: each modifier in angle brackets, then the key in lower case.
    if (shortcut.keys & FL_CTRL) shortcut.binding += "<Control>";
    if (shortcut.keys & FL_SHIFT) shortcut.binding += "<Shift>";
    if (shortcut.keys & FL_ALT) shortcut.binding += "<Alt>";
    shortcut.binding += static_cast<char>(lower);
    return shortcut;
}

MenuShortcut ShortcutOf(const BMenuItem& item) {
    uint32 modifiers = 0;
    const char key = item.Shortcut(&modifiers);
    return ShortcutOf(key, modifiers);
}

}  // namespace platform
