/*
 * Checks both conversions of the engine, colour bands to resistance text and resistance to band
 * names, against worked tables. Each conversion takes a Selection of four list indices, which
 * Bands and Value build from readable names and numbers so that the tables read like real
 * resistors. The remaining tests feed in missing and out-of-range indices: a rejected selection
 * returns false and leaves the output as it was. The fourth colour band is the exception, where an
 * index outside the list counts as No Colour unless it is -1.
 */
#include "ColourCode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>

namespace {

using namespace engine;

// The items of the colour-to-value lists, as the window shows them.
const char* const kBand1[] = {"Brown", "Red",    "Orange", "Yellow", "Green",
                              "Blue",  "Violet", "Grey",   "White"};
// For the first ten entries the index equals both the digit and the power of ten. Gold at 10 and
// Silver at 11 stand for the powers -1 and -2.
const char* const kBand3[] = {"Black", "Brown",  "Red",  "Orange", "Yellow", "Green",
                              "Blue",  "Violet", "Grey", "White",  "Gold",   "Silver"};
const char* const kBand4[] = {"Brown", "Red", "Orange", "Yellow", "Gold", "Silver", "No Colour"};
// Ties these copies to the engine's list sizes at compile time. It compares lengths alone, so a
// reordered list still compiles and shows up as wrong results instead.
static_assert(std::size(kBand1) == kBand1Count && std::size(kBand3) == kBand3Count &&
              std::size(kBand4) == kBand4Count);

// Taking the array by reference lets N be deduced, so the loop cannot run past the list. An
// unknown name records a failure and yields -1, which the conversions treat as no selection.
template <size_t N>
int32_t IndexOf(const char* const (&items)[N], const char* name) {
    for (size_t i = 0; i < N; ++i) {
        if (std::strcmp(items[i], name) == 0) return static_cast<int32_t>(i);
    }
    ADD_FAILURE() << name << " is not an item of the list";
    return -1;
}

// Brown, Black, Red, Gold becomes {0, 0, 2, 4}. Band 1 starts at Brown, so its index is one below
// the digit, while in bands 2 and 3 Black is index 0.
Selection Bands(const char* b1, const char* b2, const char* b3, const char* b4) {
    // Band 2 lists Black..White, the first ten items of band 3.
    return {IndexOf(kBand1, b1), IndexOf(kBand3, b2), IndexOf(kBand3, b3), IndexOf(kBand4, b4)};
}

struct ColourCase {
    Rounding rounding;
    const char* bands[4];
    const char* resistance;
    const char* tolerance;
};
constexpr Rounding A = Rounding::Actual;
constexpr Rounding P = Rounding::Preferred;
// The text has one digit before the point, so its exponent is one above the multiplier's: Brown,
// Black, Red is 10 x 10^2, shown as 1.0 e+03. The plus sign is fixed, hence Red, Red, Silver (22 x
// 0.01 = 0.22) reads 2.2 e+-1. Preferred rounding acts on the two digits first: White, Grey,
// Silver is 98, taken as 100, times 0.01, giving 1.0 e+00.
const ColourCase kColourCases[] = {
    // rounding  bands 1..4                                 resistance        tolerance
    {A, {"Brown", "Black", "Red", "Gold"}, "1.0 e+03 Ohms", "05%"},
    {A, {"Yellow", "Violet", "Orange", "Silver"}, "4.7 e+04 Ohms", "10%"},
    {A, {"Red", "Red", "Silver", "No Colour"}, "2.2 e+-1 Ohms", "20%"},
    {A, {"Brown", "Black", "Gold", "Brown"}, "1.0 e+00 Ohms", "01%"},
    {A, {"White", "White", "White", "Red"}, "9.9 e+10 Ohms", "02%"},
    {A, {"Yellow", "Violet", "Orange", "Gold"}, "4.7 e+04 Ohms", "05%"},
    {A, {"Yellow", "Yellow", "Black", "Orange"}, "4.4 e+01 Ohms", "03%"},
    {P, {"Brown", "Black", "Black", "Red"}, "1.0 e+01 Ohms", "02%"},
    {P, {"Yellow", "Violet", "Orange", "Gold"}, "4.7 e+04 Ohms", "05%"},
    {P, {"Red", "Red", "Silver", "Yellow"}, "2.2 e+-1 Ohms", "04%"},
    {P, {"White", "Brown", "Black", "Silver"}, "1.0 e+02 Ohms", "10%"},
    {P, {"White", "Grey", "Silver", "Orange"}, "1.0 e+00 Ohms", "03%"},
    {P, {"White", "White", "White", "No Colour"}, "1.0 e+11 Ohms", "20%"},
    {P, {"Yellow", "Yellow", "Red", "Brown"}, "4.7 e+03 Ohms", "01%"},
    {P, {"White", "Black", "Gold", "Gold"}, "8.2 e+00 Ohms", "05%"},  // 90 still rounds
    {P, {"White", "Brown", "Gold", "Gold"}, "1.0 e+01 Ohms", "05%"},  // 91 goes up a decade
};

TEST(ColourCodeToResistance, WorkedConversions) {
    for (const ColourCase& c : kColourCases) {
        const Selection s = Bands(c.bands[0], c.bands[1], c.bands[2], c.bands[3]);
        SCOPED_TRACE(std::string(c.rounding == A ? "actual " : "preferred ") + c.bands[0] + " " +
                     c.bands[1] + " " + c.bands[2] + " " + c.bands[3]);
        ResistanceTexts out{};
        // A failed conversion ends the test here, since the texts compared below would then mean
        // nothing.
        ASSERT_TRUE(ColourCodeToResistance(s, c.rounding, out));
        EXPECT_STREQ(out.resistance, c.resistance);
        EXPECT_STREQ(out.tolerance, c.tolerance);
    }
}

// What the value-to-colour lists hold, as indices: tens 1..9, ones 0..9, exponent -2..9,
// tolerance 1, 2, 3, 4, 5, 10, 20 %.
int32_t TolIndex(int percent) {
    // Must keep the order of the window's tolerance list, because the position found here is used
    // as the selected index.
    const int percents[kInputTolCount] = {1, 2, 3, 4, 5, 10, 20};
    for (int32_t i = 0; i < kInputTolCount; ++i) {
        if (percents[i] == percent) return i;
    }
    ADD_FAILURE() << percent << " % is not offered";
    return -1;
}
// Turns 4, 7, 3, 5 into {3, 7, 5, 4}: tens lose 1 because the list starts at 1, and exponents gain
// 2 because theirs starts at -2.
Selection Value(int tens, int ones, int exponent, int percent) {
    return {tens - 1, ones, exponent + 2, TolIndex(percent)};
}

struct ValueCase {
    Rounding rounding;
    int tens, ones, exponent, percent;
    const char* bands[4];
};
// The digits 91 to 99 round to 100, which two bands can express only as 10 with the next
// multiplier: 91 at exponent 3 becomes Brown, Black, Yellow. At exponent 8 that still works with
// White. At 9 it would need 10^10, so 95 stays White, Green.
const ValueCase kValueCases[] = {
    // rounding tens ones exp tol   bands 1..4
    {A, 4, 7, 3, 5, {"Yellow", "Violet", "Orange", "Gold"}},
    {A, 1, 0, -2, 10, {"Brown", "Black", "Silver", "Silver"}},
    {A, 2, 2, -1, 20, {"Red", "Red", "Gold", "No Colour"}},
    {A, 9, 9, 9, 1, {"White", "White", "White", "Brown"}},
    {A, 4, 4, 0, 2, {"Yellow", "Yellow", "Black", "Red"}},
    {A, 3, 3, 1, 3, {"Orange", "Orange", "Brown", "Orange"}},
    {A, 5, 6, 4, 4, {"Green", "Blue", "Yellow", "Yellow"}},
    {P, 4, 4, 2, 5, {"Yellow", "Violet", "Red", "Gold"}},
    {P, 1, 1, 0, 5, {"Brown", "Red", "Black", "Gold"}},
    {P, 2, 0, 0, 10, {"Red", "Red", "Black", "Silver"}},
    {P, 7, 5, 0, 20, {"Grey", "Red", "Black", "No Colour"}},
    {P, 8, 5, 4, 5, {"Grey", "Red", "Yellow", "Gold"}},
    {P, 9, 0, 4, 5, {"Grey", "Red", "Yellow", "Gold"}},
    {P, 9, 1, 3, 5, {"Brown", "Black", "Yellow", "Gold"}},
    {P, 9, 5, -2, 5, {"Brown", "Black", "Gold", "Gold"}},
    {P, 9, 5, 8, 5, {"Brown", "Black", "White", "Gold"}},
    {P, 9, 5, 9, 5, {"White", "Green", "White", "Gold"}},  // no band for 10^10
};

TEST(ResistanceToColourCode, WorkedConversions) {
    for (const ValueCase& c : kValueCases) {
        SCOPED_TRACE(std::string(c.rounding == A ? "actual " : "preferred ") +
                     std::to_string(c.tens) + std::to_string(c.ones) + " e" +
                     std::to_string(c.exponent) + " " + std::to_string(c.percent) + "%");
        BandNames out{};
        ASSERT_TRUE(
            ResistanceToColourCode(Value(c.tens, c.ones, c.exponent, c.percent), c.rounding, out));
        for (int b = 0; b < 4; ++b) EXPECT_STREQ(out.band[b], c.bands[b]) << "band " << b + 1;
    }
}

// Each position, alone and together, without a selection; then indices no list can give.
TEST(Conversions, RejectMissingAndImpossibleSelectionsWithoutTouchingTheOutput) {
    const Selection valid = {0, 0, 0, 0};
    std::vector<Selection> missing;
    for (int position = 0; position < 4; ++position) {
        Selection s = valid;
        // Points into this round's copy, so each vector entry has exactly one position set to -1
        // and the rest valid.
        int32_t* fields[] = {&s.first, &s.second, &s.third, &s.fourth};
        *fields[position] = -1;
        missing.push_back(s);
    }
    missing.push_back({-1, -1, -1, -1});

    std::vector<Selection> colourRejects = missing;
    // The first three are one past the end of a list. The extreme integers catch arithmetic done
    // on an index before its range is checked.
    for (Selection s : {Selection{kBand1Count, 0, 0, 0}, Selection{0, kBand2Count, 0, 0},
                        Selection{0, 0, kBand3Count, 0}, Selection{-2, 0, 0, 0},
                        Selection{0, INT32_MIN, 0, 0}, Selection{0, 0, INT32_MAX, 0}}) {
        colourRejects.push_back(s);
    }
    // The value-to-colour lists have the same lengths in the first three positions, so the same
    // rows apply. Bad fourth indices are added for this direction alone, because the colour
    // direction accepts them as No Colour.
    std::vector<Selection> valueRejects = colourRejects;
    valueRejects.push_back({0, 0, 0, kInputTolCount});
    valueRejects.push_back({0, 0, 0, -2});

    for (Rounding rounding : {A, P}) {
        for (const Selection& s : colourRejects) {
            ResistanceTexts out;
            // A fill that no conversion would produce makes a write visible. The buffers have no
            // terminator, so single characters are compared, not strings.
            std::memset(&out, 'x', sizeof out);
            EXPECT_FALSE(ColourCodeToResistance(s, rounding, out))
                << s.first << " " << s.second << " " << s.third << " " << s.fourth;
            EXPECT_EQ(out.resistance[0], 'x');
            EXPECT_EQ(out.tolerance[0], 'x');
        }
        for (const Selection& s : valueRejects) {
            BandNames out{{"keep", "keep", "keep", "keep"}};
            EXPECT_FALSE(ResistanceToColourCode(s, rounding, out))
                << s.first << " " << s.second << " " << s.third << " " << s.fourth;
            EXPECT_STREQ(out.band[0], "keep");
        }
    }
}

// Band 4 reads every index past Silver, and negative ones other than -1, as No Colour.
TEST(ColourCodeToResistance, ToleranceIndexOutsideTheListMeansNoColour) {
    // 6 is No Colour itself; the others lie outside the list. -1 is left out because it means no
    // selection and is rejected.
    for (int32_t index : {6, 7, 1000, -2, INT32_MIN}) {
        ResistanceTexts out{};
        ASSERT_TRUE(ColourCodeToResistance({0, 0, 0, index}, A, out)) << index;
        EXPECT_STREQ(out.tolerance, "20%") << index;
    }
}

}  // namespace
