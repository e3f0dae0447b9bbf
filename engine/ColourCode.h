// The two conversions of the calculator: colour bands to resistance and tolerance texts, and a
// value to band colours, each actual or rounded to E12. They read list indices, not widgets.
#ifndef QUORELL_ENGINE_COLOURCODE_H
#define QUORELL_ENGINE_COLOURCODE_H

#include <cstdint>

#include "Lists.h"

// One mode's four list indices, in list order; -1 where a list has no selection.
struct Selection {
    int32_t first, second, third, fourth;
};
enum class Rounding { Actual, Preferred };
struct ResistanceTexts {
    char resistance[14];  // "4.7 e+04 Ohms": mantissa, exponent, unit
    char tolerance[4];    // "05%"
};
struct BandNames {
    const char* band[4];  // display names, bands 1 to 4
};

// Indices of the band lists (Lists.h); any band 4 index past Silver counts as No Colour. False,
// leaving `out` untouched, when a list has no selection or an index lies outside bands 1 to 3.
bool ColourCodeToResistance(Selection bands, Rounding rounding, ResistanceTexts& out);

// Indices of the value lists (Lists.h). False, leaving `out` untouched, when a list has no
// selection or an index lies outside its list.
bool ResistanceToColourCode(Selection value, Rounding rounding, BandNames& out);

#endif
