// Private: a text as it is drawn, line by line, and the boundary arithmetic a screen reader's
// text calls need (character, word, sentence and line; at, before and after an offset). The
// program fills the lines in from its drawing code; this file measures nothing and knows no
// toolkit and no GLib, so that both sides of the accessibility contract can use it.
#ifndef QUORELL_PLATFORM_ACCESS_CONTRACT_TEXTLAYOUT_H
#define QUORELL_PLATFORM_ACCESS_CONTRACT_TEXTLAYOUT_H

#include <cstdint>
#include <string>
#include <vector>

#include "internal/PixelBox.h"

namespace platform {
namespace access {

// One line of a text as drawn. Offsets count characters (code points) from the text's start.
// The line runs from `start` to the next line's start; of that, `length` characters are drawn
// (not the line break, nor the spaces where the line wraps).
struct TextLine {
    int32_t start = 0;
    int32_t length = 0;
    PixelBox box;                // on the screen: the drawn characters, the font's height
    std::vector<int32_t> edges;  // each drawn character's left edge, then the last one's right
                                 // edge: length + 1 screen x positions
};

inline bool operator==(const TextLine& a, const TextLine& b) {
    return a.start == b.start && a.length == b.length && a.box == b.box && a.edges == b.edges;
}
inline bool operator!=(const TextLine& a, const TextLine& b) {
    return !(a == b);
}

// The units a screen reader reads by. A ...Start unit runs from its start to the next one's
// start (a word with the spaces after it); an ...End unit from the previous one's end to its own
// end (a word with the spaces before it), as ATK's boundaries have it.
enum class TextUnit : uint8_t {
    kCharacter,
    kWordStart,
    kWordEnd,
    kSentenceStart,
    kSentenceEnd,
    kLineStart,
    kLineEnd,
    kWhole,
};

// Characters [start, end) of a text.
struct TextRange {
    int32_t start = 0;
    int32_t end = 0;
    bool operator==(const TextRange& other) const {
        return start == other.start && end == other.end;
    }
};

// A UTF-8 text's characters as code points, counted as Utf8.h counts them: a malformed byte is
// one character, U+FFFD.
std::u32string CodePoints(const std::string& text);

// The unit that holds `offset`, the one before it and the one after it, in a text drawn as
// `lines` (none: one line). An offset out of the text gives an empty range at its nearer end;
// there is nothing before the first unit or after the last (an empty range at the text's start
// or end).
TextRange TextAt(const std::u32string& text, const std::vector<TextLine>& lines, TextUnit unit,
                 int32_t offset);
TextRange TextBefore(const std::u32string& text, const std::vector<TextLine>& lines, TextUnit unit,
                     int32_t offset);
TextRange TextAfter(const std::u32string& text, const std::vector<TextLine>& lines, TextUnit unit,
                    int32_t offset);

// Where character `offset` of a text of `characters` characters is drawn, on the screen: a
// line's break (or the spaces where it wraps, or a last line break) has an empty box at the
// line's end. False when the text has no layout, or the offset is out of it.
bool CharacterBox(const std::vector<TextLine>& lines, int32_t characters, int32_t offset,
                  PixelBox* box);

}  // namespace access
}  // namespace platform

#endif
