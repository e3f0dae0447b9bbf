// A text's boundaries as a screen reader reads it, from the lines it is drawn in, and where each
// character is drawn: the arithmetic behind the module's text calls, without a toolkit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access/contract/TextLayout.h"

namespace {

using namespace platform::access;
using platform::PixelBox;

// "Hello big world. It reads\nas drawn." drawn wrapped after "world." and broken at the newline:
//  0         1         2         3
//  0123456789012345678901234567890123 4
//  Hello big world. It reads\nas drawn.
const std::u32string kText = CodePoints("Hello big world. It reads\nas drawn.");
const std::vector<TextLine> kLines = {{0, 16, {}, {}}, {17, 8, {}, {}}, {26, 9, {}, {}}};

TEST(TextLayout, UnitsAtBeforeAndAfterAnOffset) {
    const struct {
        TextUnit unit;
        int32_t offset;
        TextRange at, before, after;
    } cases[] = {
        // unit                    offset  at        before    after
        {TextUnit::kCharacter, 4, {4, 5}, {3, 4}, {5, 6}},
        {TextUnit::kWordStart, 7, {6, 10}, {0, 6}, {10, 17}},  // "big ", "Hello ", "world. "
        {TextUnit::kWordStart, 5, {0, 6}, {0, 0}, {6, 10}},    // the space after a word
        {TextUnit::kWordEnd, 7, {5, 9}, {0, 5}, {9, 16}},      // " big", "Hello", " world."
        {TextUnit::kSentenceStart, 3, {0, 17}, {0, 0}, {17, 26}},
        {TextUnit::kSentenceStart, 20, {17, 26}, {0, 17}, {26, 35}},  // the break ends one
        {TextUnit::kSentenceEnd, 20, {16, 25}, {0, 16}, {25, 35}},
        {TextUnit::kLineStart, 3, {0, 17}, {0, 0}, {17, 26}},  // a wrapped line keeps its space
        {TextUnit::kLineStart, 20, {17, 26}, {0, 17}, {26, 35}},
        {TextUnit::kLineStart, 25, {17, 26}, {0, 17}, {26, 35}},  // the break is its line's
        {TextUnit::kLineEnd, 20, {16, 25}, {0, 16}, {25, 35}},
        {TextUnit::kWhole, 20, {0, 35}, {0, 0}, {35, 35}},
        // Out of the text: empty at the nearer end; before the end is the last unit.
        {TextUnit::kLineStart, 35, {35, 35}, {26, 35}, {35, 35}},
        {TextUnit::kWordStart, -1, {0, 0}, {0, 0}, {0, 6}},
    };
    for (const auto& c : cases) {
        const auto show = [](TextRange r) {
            return std::to_string(r.start) + "-" + std::to_string(r.end);
        };
        const std::string what =
            "unit " + std::to_string(static_cast<int>(c.unit)) + " at " + std::to_string(c.offset);
        EXPECT_EQ(show(TextAt(kText, kLines, c.unit, c.offset)), show(c.at)) << what;
        EXPECT_EQ(show(TextBefore(kText, kLines, c.unit, c.offset)), show(c.before)) << what;
        EXPECT_EQ(show(TextAfter(kText, kLines, c.unit, c.offset)), show(c.after)) << what;
    }
    // Without a layout the text is one line.
    EXPECT_EQ(TextAt(kText, {}, TextUnit::kLineStart, 20), (TextRange{0, 35}));
    EXPECT_EQ(TextAt(kText, {}, TextUnit::kLineEnd, 20), (TextRange{0, 35}));
}

TEST(TextLayout, CountsCharactersNotBytes) {
    EXPECT_EQ(CodePoints("4.7 k\u03a9"), U"4.7 k\u03a9");
    EXPECT_EQ(CodePoints("a\xff"
                         "b"),
              (std::u32string{U'a', 0xFFFD, U'b'}));                      // malformed: one each
    EXPECT_EQ(CodePoints("\xe2\x82"), (std::u32string{0xFFFD, 0xFFFD}));  // cut short
    const std::u32string text = CodePoints("\u00c9t\u00e9 fini");
    EXPECT_EQ(TextAt(text, {}, TextUnit::kWordStart, 1), (TextRange{0, 4}));
}

TEST(TextLayout, CharactersAreWhereTheirLineDrawsThem) {
    // "ab cd\n" wrapped after "ab": the space and the last break are drawn nowhere.
    const std::vector<TextLine> lines = {{0, 2, {10, 40, 15, 14}, {10, 17, 25}},
                                         {3, 2, {10, 54, 16, 14}, {10, 18, 26}}};
    const struct {
        int32_t offset;
        bool drawn;
        PixelBox box;
    } cases[] = {
        // offset drawn  box
        {0, true, {10, 40, 7, 14}},
        {1, true, {17, 40, 8, 14}},
        {2, true, {25, 40, 0, 14}},  // the space where it wraps: empty, at the line's end
        {3, true, {10, 54, 8, 14}},
        {4, true, {18, 54, 8, 14}},
        {5, true, {26, 54, 0, 14}},  // the last break
        {6, false, {}},
        {-1, false, {}},
    };
    for (const auto& c : cases) {
        PixelBox box{-9, -9, -9, -9};
        EXPECT_EQ(CharacterBox(lines, 6, c.offset, &box), c.drawn) << c.offset;
        if (c.drawn) {
            EXPECT_EQ(box, c.box) << c.offset << ": " << box.x << "," << box.y << " " << box.w
                                  << "x" << box.h;
        }
    }
    PixelBox box;
    EXPECT_FALSE(CharacterBox({}, 6, 0, &box));  // no layout
}

}  // namespace
