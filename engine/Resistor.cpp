/*
 * Translates both ways between colour names and band numbers: a linear search turns an upper-case
 * name into a number, and a switch turns a number into a display name. The search pairs two tables
 * by position, so an entry moved in one must move in the other.
 */
#include "Resistor.h"

#include <cstring>

const char* const colours[engine::kColourCount] = {
    "BLACK",  "BROWN", "RED",   "ORANGE", "YELLOW", "GREEN",    "BLUE",
    "VIOLET", "GREY",  "WHITE", "GOLD",   "SILVER", "NO COLOUR"};

namespace {
// Band number of each entry of `colours`, in the same order.
constexpr int kBandNumbers[engine::kColourCount] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, -1, -2, 20};
}  // namespace

// "GOLD" matches at i = 10 and gives -1; "Gold" matches nothing, so names from Return_Colour_Band
// cannot be fed back here.
int Resistor::Get_Band_Value(const char* name) const {
    for (int i = 0; i < engine::kColourCount; ++i) {
        // strcmp stops at the first difference or at the terminating zero.
        if (std::strcmp(name, colours[i]) == 0) return kBandNumbers[i];
    }
    return kNotAColour;
}

// A 5 % tolerance must arrive as -1, since 5 is the digit Green.
const char* Resistor::Return_Colour_Band(int number) const {
    switch (number) {
        case -2:
            return "Silver";
        case -1:
            return "Gold";
        case 0:
            return "Black";
        case 1:
            return "Brown";
        case 2:
            return "Red";
        case 3:
            return "Orange";
        case 4:
            return "Yellow";
        case 5:
            return "Green";
        case 6:
            return "Blue";
        case 7:
            return "Violet";
        case 8:
            return "Grey";
        case 9:
            return "White";
        case 10:
            return "Silver";  // a 10 % tolerance
        case 20:
            return "No Colour";
        default:
            return "ERROR";
    }
}
