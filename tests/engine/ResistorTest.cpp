/*
 * Checks the Resistor lookups that translate an upper-case colour name to a band number and a
 * number to its display name, then the four band names a record stores. Lookups go by the whole
 * text and give the same answers whichever constructor made the record. The accessors, in
 * contrast, return the very pointers the record was given.
 */
#include "Resistor.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ColourCase {
    const char* name;     // upper-case name, as in `colours`
    int number;           // band number
    const char* display;  // what the window shows
};
// Rows must follow the order of `colours`, because the round-trip test uses one index for both. 0
// to 9 are digits, -1 and -2 the powers of ten for Gold and Silver, and 20 the tolerance of No
// Colour.
const ColourCase kColours[] = {
    {"BLACK", 0, "Black"},
    {"BROWN", 1, "Brown"},
    {"RED", 2, "Red"},
    {"ORANGE", 3, "Orange"},
    {"YELLOW", 4, "Yellow"},
    {"GREEN", 5, "Green"},
    {"BLUE", 6, "Blue"},
    {"VIOLET", 7, "Violet"},
    {"GREY", 8, "Grey"},
    {"WHITE", 9, "White"},
    {"GOLD", -1, "Gold"},
    {"SILVER", -2, "Silver"},
    {"NO COLOUR", 20, "No Colour"},
};

TEST(Resistor, EveryColourRoundTripsThroughItsBandNumber) {
    const Resistor r;
    // The bound comes from the engine, so kColours needs a row for each entry counted by
    // kColourCount.
    for (size_t i = 0; i < engine::kColourCount; ++i) {
        const ColourCase& c = kColours[i];
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(colours[i], c.name);
        EXPECT_EQ(r.Get_Band_Value(colours[i]), c.number);
        EXPECT_STREQ(r.Return_Colour_Band(c.number), c.display);
    }
}

// The same texts held elsewhere than in `colours`, and the tail of an entry: only the text
// decides, never where it is stored.
TEST(Resistor, NamesAreMatchedByTextWhereverTheyAreStored) {
    const Resistor r;
    for (const ColourCase& c : kColours) {
        SCOPED_TRACE(c.name);
        const std::string copy = c.name;
        EXPECT_EQ(r.Get_Band_Value(copy.c_str()), c.number);
    }
    EXPECT_EQ(r.Get_Band_Value(colours[12] + 3), kNotAColour);  // "COLOUR"
    EXPECT_EQ(r.Get_Band_Value(colours[9] + 1), kNotAColour);   // "HITE"
}

TEST(Resistor, NamesOutsideTheTableGiveNotAColour) {
    const Resistor r;
    // A copy in writable memory, so that a match by pointer identity cannot pass.
    const std::string black = "BLACK";
    EXPECT_EQ(r.Get_Band_Value(black.c_str()), 0);
    // Near misses: wrong case, missing or extra spaces, prefixes, longer words and two names
    // joined. A prefix or case-blind comparison would accept some of them.
    for (const char* name : {"Black", "", "NOCOLOUR", "NO COLOUR ", "RED ", " RED", "REDS",
                             "GOLDEN", "RE", "NO", "black", "BLACKBROWN"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(r.Get_Band_Value(name), kNotAColour);
    }
}

TEST(Resistor, UnlistedBandNumbersShowAsError) {
    const Resistor r;
    // Silver answers to 10 as well as -2: its tolerance in percent and its power of ten.
    EXPECT_STREQ(r.Return_Colour_Band(10), "Silver");
    for (int n : {-100, -3, 11, 15, 19, 21, 99, 100}) {
        SCOPED_TRACE(n);
        EXPECT_STREQ(r.Return_Colour_Band(n), "ERROR");
    }
}

TEST(Resistor, LookupsDoNotDependOnTheRecord) {
    const Resistor a(colours[1], colours[0], colours[2], colours[10]);
    const Resistor b(9, 9, 9, 20);
    const Resistor c;
    for (const char* name : {"RED", "SILVER", "NO COLOUR", "nothing"}) {
        EXPECT_EQ(a.Get_Band_Value(name), b.Get_Band_Value(name));
        EXPECT_EQ(a.Get_Band_Value(name), c.Get_Band_Value(name));
    }
    // Covers the listed numbers and their neighbours on both sides. EXPECT_EQ on char pointers
    // compares addresses, so both records must return the same stored string.
    for (int n = -5; n <= 25; ++n) {
        EXPECT_EQ(a.Return_Colour_Band(n), b.Return_Colour_Band(n));
    }
}

TEST(Resistor, AccessorsHandOutTheStoredPointers) {
    // A separate array with the same text as an entry of `colours`: the accessor has to return
    // this address, not the table's. The record keeps the pointer, so the text must outlive it.
    const char first[] = "RED";
    const Resistor named(first, colours[7], colours[3], colours[11]);
    EXPECT_EQ(named.Get_First_Band(), first);
    EXPECT_EQ(named.Get_Second_Band(), colours[7]);
    EXPECT_EQ(named.Get_Third_Band(), colours[3]);
    EXPECT_EQ(named.Get_Fourth_Band(), colours[11]);

    // The other constructors leave the names null, never indeterminate.
    for (const Resistor& r : {Resistor(), Resistor(1, 2, 3, 4)}) {
        EXPECT_EQ(r.Get_First_Band(), nullptr);
        EXPECT_EQ(r.Get_Second_Band(), nullptr);
        EXPECT_EQ(r.Get_Third_Band(), nullptr);
        EXPECT_EQ(r.Get_Fourth_Band(), nullptr);
    }
}

}  // namespace
