// Feeds arbitrary indices to both conversions. A success must be well formed:
// "D.D e+XX Ohms" (XX two digits or "-1") with "NN%", or four known display names.
#include "ColourCode.h"

#include <cstdlib>
#include <cstring>

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool WellFormed(const ResistanceTexts& t) {
    const char* r = t.resistance;
    const bool exponent = (r[6] == '-' && r[7] == '1') || (IsDigit(r[6]) && IsDigit(r[7]));
    return std::strlen(r) == 13 && r[0] >= '1' && r[0] <= '9' && r[1] == '.' && IsDigit(r[2]) &&
           std::memcmp(r + 3, " e+", 3) == 0 && exponent && std::memcmp(r + 8, " Ohms", 5) == 0 &&
           std::strlen(t.tolerance) == 3 && IsDigit(t.tolerance[0]) && IsDigit(t.tolerance[1]) &&
           t.tolerance[2] == '%';
}

bool KnownName(const char* name) {
    static const char* const kNames[] = {"Black", "Brown",  "Red",      "Orange", "Yellow",
                                         "Green", "Blue",   "Violet",   "Grey",   "White",
                                         "Gold",  "Silver", "No Colour"};
    if (name == nullptr) return false;
    for (const char* known : kNames) {
        if (std::strcmp(name, known) == 0) return true;
    }
    return false;
}

void Check(const Selection& s, Rounding rounding) {
    ResistanceTexts texts;
    std::memset(&texts, 0x7f, sizeof texts);
    if (ColourCodeToResistance(s, rounding, texts) && !WellFormed(texts)) std::abort();

    BandNames names{};
    if (ResistanceToColourCode(s, rounding, names)) {
        for (const char* name : names.band) {
            if (!KnownName(name)) std::abort();
        }
    }
}

}  // namespace

// Input: a rounding byte, then either four int32 indices (any value at all) or, when shorter,
// four signed bytes, which keep most indices near the lists' own ranges.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    const Rounding rounding = (data[0] & 1) ? Rounding::Preferred : Rounding::Actual;
    Selection s;
    if (size >= 17) {
        std::memcpy(&s, data + 1, sizeof s);
    } else {
        s = {static_cast<int8_t>(data[1]), static_cast<int8_t>(data[2]),
             static_cast<int8_t>(data[3]), static_cast<int8_t>(data[4])};
    }
    Check(s, rounding);
    return 0;
}
