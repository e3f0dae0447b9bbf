// What a screen reader is told a key types: the keysym's character in UTF-8 (the legacy keysyms
// through the table made from the X11 keysym definitions), or the key's name where it types
// nothing visible. No display: plain numbers.
#include <gtest/gtest.h>

#include <string>

#include "fltk/access/KeyText.h"

namespace {

TEST(KeyText, AKeyIsToldByTheCharacterItTypes) {
    const struct {
        uint32_t keysym;
        const char* name;  // as XKeysymToString gives it
        std::string text;
    } cases[] = {
        // keysym     name             text
        {0x0063, "c", "c"},
        {0x0043, "C", "C"},
        {0x0031, "1", "1"},
        {0x007e, "asciitilde", "~"},
        {0x00e9, "eacute", "\u00e9"},  // Latin-1: its own number
        {0x00fc, "udiaeresis", "\u00fc"},
        {0x01a1, "Aogonek", "\u0104"},  // the table's first
        {0x02b9, "idotless", "\u0131"},
        {0x06c1, "Cyrillic_a", "\u0430"},
        {0x07e1, "Greek_alpha", "\u03b1"},
        {0x0cf9, "hebrew_shin", "\u05e9"},
        {0x0ea1, "Hangul_Kiyeog", "\u3131"},
        {0x08a2, "topleftradical", "\u250c"},  // a loose match, still what it types
        {0x20ac, "EuroSign", "\u20ac"},        // the table's last
        {0x10020ac, "U20AC", "\u20ac"},        // Unicode keysyms: the number plus 0x1000000
        {0x101f600, "U1F600", "\U0001F600"},
        {0xffb7, "KP_7", "7"},  // the keypad types ASCII
        {0xffab, "KP_Add", "+"},
        {0xffbd, "KP_Equal", "="},
        // Nothing visible: the name, as GTK tells such keys.
        {0xff0d, "Return", "Return"},
        {0xff8d, "KP_Enter", "KP_Enter"},
        {0xff80, "KP_Space", "KP_Space"},
        {0x0020, "space", "space"},
        {0x00a0, "nobreakspace", "nobreakspace"},
        {0x00ad, "hyphen", "hyphen"},  // the soft hyphen: a format character
        {0x0aa2, "enspace", "enspace"},
        {0xff09, "Tab", "Tab"},
        {0xffe3, "Control_L", "Control_L"},
        {0xffbe, "F1", "F1"},
        {0xff52, "Up", "Up"},
        {0xfe51, "dead_acute", "dead_acute"},
        {0x100200b, "U200B", "U200B"},          // zero width space
        {0x100d800, "0x100d800", "0x100d800"},  // a surrogate: no character
        {0x0100, "0x0100", "0x0100"},           // between Latin-1 and the table's first
        {0x0000, nullptr, ""},                  // NoSymbol
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::KeyText(c.keysym, c.name), c.text) << std::hex << c.keysym;
    }
}

TEST(KeyText, VisibleCharacters) {
    for (char32_t c : {U'!', U'a', U'\u00e9', U'\u03b1', U'\u20ac', U'\u3131', U'\U0001F600'}) {
        EXPECT_TRUE(platform::IsVisibleCharacter(c)) << std::hex << static_cast<uint32_t>(c);
    }
    for (char32_t c :
         {0x00u, 0x03u, 0x0du, 0x20u, 0x7fu, 0x85u, 0xa0u, 0xadu, 0x2003u, 0x200du, 0x2028u,
          0x202eu, 0x3000u, 0xfeffu, 0xfffeu, 0x1ffffu, 0xd800u, 0xe0041u, 0x110000u}) {
        EXPECT_FALSE(platform::IsVisibleCharacter(c)) << std::hex << c;
    }
}

}  // namespace
