#include "Resistor.h"

#include <cstring>

namespace {

// The texts of `colours` and the band number of each, in the same order.
constexpr const char* kUpperNames[engine::kColourCount] = {
    "BLACK",  "BROWN", "RED",   "ORANGE", "YELLOW", "GREEN",    "BLUE",
    "VIOLET", "GREY",  "WHITE", "GOLD",   "SILVER", "NO COLOUR"};
constexpr int kBandNumbers[engine::kColourCount] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, -1, -2, 20};

}  // namespace

const char* const colours[engine::kColourCount] = {
    kUpperNames[0],  kUpperNames[1],  kUpperNames[2], kUpperNames[3], kUpperNames[4],
    kUpperNames[5],  kUpperNames[6],  kUpperNames[7], kUpperNames[8], kUpperNames[9],
    kUpperNames[10], kUpperNames[11], kUpperNames[12]};

namespace {

// The conversions pass the entries of `colours` themselves, and a search through all thirteen
// by identity costs more in mispredicted exits than the rest of a conversion. So the first
// character, which every comparison reads anyway, picks the few entries (at most three) that
// can be the one, and each of those is compared by identity without a branch.
constexpr int kMostWithOneLetter = 3;

// The entries that begin with one letter: each one's text pointer and its band number less
// kNotAColour, which is never 0. Unused places hold a null pointer, which no name is, and 0.
struct Candidates {
    const char* name[kMostWithOneLetter];
    int offset[kMostWithOneLetter];
};
struct CandidatesByLetter {
    Candidates letter[256];
};
constexpr CandidatesByLetter MakeCandidates() {
    CandidatesByLetter table{};
    for (int i = 0; i < engine::kColourCount; ++i) {
        Candidates& c = table.letter[static_cast<unsigned char>(kUpperNames[i][0])];
        int k = 0;
        while (c.name[k] != nullptr) ++k;  // the build fails here should a fourth share a letter
        c.name[k] = kUpperNames[i];
        c.offset[k] = kBandNumbers[i] - kNotAColour;
    }
    return table;
}
constexpr CandidatesByLetter kByFirstLetter = MakeCandidates();

// Any other text, compared in table order. The names are distinct, so an entry found by identity
// is the one that this comparison would find first.
int BandValueByText(const char* name) {
    for (int i = 0; i < engine::kColourCount; ++i) {
        // strcmp stops at the first difference or at the terminating zero.
        if (std::strcmp(name, colours[i]) == 0) return kBandNumbers[i];
    }
    return kNotAColour;
}

// Display name of every band number from Silver (-2) to No Colour (20), looked up rather than
// switched on: an indirect jump mispredicts whenever the number changes.
constexpr const char* kNoName = "ERROR";
constexpr int kLowestNumber = -2;
constexpr int kHighestNumber = 20;
constexpr const char* kDisplayNames[kHighestNumber - kLowestNumber + 1] = {
    "Silver", "Gold",  "Black", "Brown",    "Red",   "Orange",
    "Yellow", "Green", "Blue",  "Violet",   "Grey",  "White",
    "Silver",  // 10: a 10 % tolerance
    kNoName,  kNoName, kNoName, kNoName,    kNoName, kNoName,
    kNoName,  kNoName, kNoName, "No Colour"};

}  // namespace

int Resistor::Get_Band_Value(const char* name) const {
    // An entry with another first letter cannot be `name` itself, and the names are distinct
    // texts, so at most one candidate is.
    const Candidates& c = kByFirstLetter.letter[static_cast<unsigned char>(name[0])];
    static_assert(kMostWithOneLetter == 3);
    const int offset = static_cast<int>(name == c.name[0]) * c.offset[0] +
                       static_cast<int>(name == c.name[1]) * c.offset[1] +
                       static_cast<int>(name == c.name[2]) * c.offset[2];
    return offset != 0 ? kNotAColour + offset : BandValueByText(name);
}

const char* Resistor::Return_Colour_Band(int number) const {
    if (number < kLowestNumber || number > kHighestNumber) return kNoName;
    return kDisplayNames[number - kLowestNumber];
}
