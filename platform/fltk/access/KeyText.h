// Private: what a key types, as a screen reader is told it: the character of its keysym in UTF-8,
// from the keysym alone (never the locale's bytes, nor the control code Ctrl makes of it), or
// the key's name where it types no visible character. Plain numbers in and out: no X11 here.
#ifndef QUORELL_PLATFORM_FLTK_ACCESS_KEYTEXT_H
#define QUORELL_PLATFORM_FLTK_ACCESS_KEYTEXT_H

#include <cstdint>
#include <string>

namespace platform {

// The character a keysym types, or 0 for a keysym that types none (Return, the arrows, F1).
char32_t KeysymCharacter(uint32_t keysym);

// Whether `c` shows as something: no control, space or format character, no surrogate or
// noncharacter. GTK tells a key by its character only then, else by its keysym's name.
bool IsVisibleCharacter(char32_t c);

// A key's text for a screen reader: its visible character in UTF-8 (with Ctrl or without),
// else `name` (the keysym's name, "Return", "space"), else empty.
std::string KeyText(uint32_t keysym, const char* name);

}  // namespace platform

#endif
