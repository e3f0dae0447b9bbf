// The colour vocabulary of four-band resistors and the record of one resistor's bands.
// Pure data and lookups: no conversion arithmetic (ColourCode.h) and no user interface.
#ifndef QUORELL_ENGINE_RESISTOR_H
#define QUORELL_ENGINE_RESISTOR_H

#include <cstdint>

namespace engine {
// Entries of `colours` past the digits.
constexpr int kColourCount = 13;
constexpr int kGoldEntry = 10;
constexpr int kSilverEntry = 11;
constexpr int kNoColourEntry = 12;
}  // namespace engine

// Upper-case colour names; for Black to White the index is the colour's digit, then
// "GOLD", "SILVER", "NO COLOUR".
extern const char* const colours[engine::kColourCount];

// Band numbers: 0..9 digits Black..White, -1 Gold, -2 Silver, 20 No Colour.
// 100 is what Get_Band_Value answers for a text that names no colour.
constexpr int kNotAColour = 100;

class Resistor {
public:
    // Defined here, so that a conversion that makes a record for one call keeps it in registers.
    Resistor() = default;
    // The names are borrowed, not copied: they must outlive the record.
    Resistor(const char* first, const char* second, const char* third, const char* fourth)
        : first_band(first), second_band(second), third_band(third), fourth_band(fourth) {}
    Resistor(int first, int second, int third, int fourth)
        : first_value(first), second_value(second), third_value(third), fourth_value(fourth) {}
    virtual ~Resistor() = default;

    const char* Get_First_Band() const { return first_band; }
    const char* Get_Second_Band() const { return second_band; }
    const char* Get_Third_Band() const { return third_band; }
    const char* Get_Fourth_Band() const { return fourth_band; }

    // Exact, case-sensitive match against the thirteen upper-case names; kNotAColour otherwise.
    // `name` must be a valid zero-terminated text (not null).
    int Get_Band_Value(const char* name) const;
    // Display name ("Black", "No Colour"); 10 shows as "Silver"; unknown numbers as "ERROR".
    const char* Return_Colour_Band(int number) const;

private:
    // Each value constructor fills one group; the other keeps these neutral values.
    const char* first_band = nullptr;
    const char* second_band = nullptr;
    const char* third_band = nullptr;
    const char* fourth_band = nullptr;
    // The numbers are kept with the record but never read back: callers pass numbers
    // straight to Return_Colour_Band.
    [[maybe_unused]] int32_t first_value = 0;
    [[maybe_unused]] int32_t second_value = 0;
    [[maybe_unused]] int32_t third_value = 0;
    [[maybe_unused]] int32_t fourth_value = 0;
};

#endif
