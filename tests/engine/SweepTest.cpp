// Every selection of both modes, checked against a second formulation of the same rules:
// resistance texts are parsed back into ohms, band names are mapped back to digits, and the
// preferred value is the nearest E12 value found by distance, not by thresholds.
#include "ColourCode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace {

using namespace engine;

// Serves both directions: the index is a position in the band 4 list (Brown is 1 %, No Colour 20
// %) and also one in the tolerance list.
const int kPercents[kInputTolCount] = {1, 2, 3, 4, 5, 10, 20};

// Nearest of 10, 12, ..., 82, 100; an exact tie goes to the larger.
int NearestPreferred(int twoDigits) {
    // Includes 100, the start of the next decade, so that 91 to 99 have something to round up to.
    const int series[] = {10, 12, 15, 18, 22, 27, 33, 39, 47, 56, 68, 82, 100};
    int best = series[0];
    for (int candidate : series) {
        // The series ascends, so <= lets the later, larger candidate win a tie: 11 is 1 away from
        // both 10 and 12 and gives 12, and 91 is 9 away from both 82 and 100 and gives 100.
        if (std::abs(candidate - twoDigits) <= std::abs(best - twoDigits)) best = candidate;
    }
    return best;
}

// Parses "D.D e+XX Ohms" (XX two digits or "-1") into ohms; false when malformed.
bool ParseResistance(const char* text, double& ohms) {
    // Checked first, because the fixed positions read below exist only in a text of 13 characters.
    if (std::strlen(text) != 13) return false;
    const std::string s(text);
    if (!std::isdigit(s[0]) || s[0] == '0' || s[1] != '.' || !std::isdigit(s[2]) ||
        s.compare(3, 3, " e+") != 0 || s.compare(8, 5, " Ohms") != 0) {
        return false;
    }
    int exponent;
    // The exponent field is two characters wide, and -1 is the lowest it needs: the smallest
    // selection is 10 x 0.01 = 0.1, or 1.0 e+-1.
    if (s[6] == '-' && s[7] == '1') {
        exponent = -1;
    } else if (std::isdigit(s[6]) && std::isdigit(s[7])) {
        exponent = (s[6] - '0') * 10 + (s[7] - '0');
    } else {
        return false;
    }
    // "4.7 e+04 Ohms" gives (4 + 0.7) x 10^4 = 47000.
    ohms = ((s[0] - '0') + (s[2] - '0') / 10.0) * std::pow(10.0, exponent);
    return true;
}

// Requires two digits and a percent sign, so "05%" gives 5 while "5%" is refused. The output is
// written on success only.
bool ParseTolerance(const char* text, int& percent) {
    if (std::strlen(text) != 3 || !std::isdigit(text[0]) || !std::isdigit(text[1]) ||
        text[2] != '%') {
        return false;
    }
    percent = (text[0] - '0') * 10 + (text[1] - '0');
    return true;
}

// The margin is relative to b, the expected value, because results run from 0.1 to 10^11 ohms. It
// absorbs floating-point rounding, while a wrong digit is far outside it.
bool Close(double a, double b) {
    return std::fabs(a - b) <= 1e-9 * std::fabs(b);
}

TEST(Sweep, EveryColourCodeGivesTheValueItsBandsSpell) {
    for (int rounding = 0; rounding < 2; ++rounding) {
        const bool preferred = rounding == 1;
        for (int32_t i1 = 0; i1 < kBand1Count; ++i1)
            for (int32_t i2 = 0; i2 < kBand2Count; ++i2)
                for (int32_t i3 = 0; i3 < kBand3Count; ++i3)
                    for (int32_t i4 = 0; i4 < kBand4Count; ++i4) {
                        // Band 1 has no Black, so index 0 means 1: indices 3 and 7 spell 47.
                        const int twoDigits = (i1 + 1) * 10 + i2;
                        // Black..White multiply by 10^i; Gold by 0.1, Silver by 0.01.
                        const double multiplier =
                            i3 < 10 ? std::pow(10.0, i3) : (i3 == 10 ? 0.1 : 0.01);
                        // Can be 100, which needs no special case here because ohms are compared,
                        // not digits: 91 with Black is 100 x 1, the same as 1.0 e+02.
                        const int significant = preferred ? NearestPreferred(twoDigits) : twoDigits;
                        const double expected = significant * multiplier;

                        ResistanceTexts out{};
                        const bool ok = ColourCodeToResistance(
                            {i1, i2, i3, i4}, preferred ? Rounding::Preferred : Rounding::Actual,
                            out);
                        double ohms = 0;
                        int percent = 0;
                        // Evaluated left to right, so the texts are parsed only after a successful
                        // conversion.
                        const bool good = ok && ParseResistance(out.resistance, ohms) &&
                                          ParseTolerance(out.tolerance, percent) &&
                                          Close(ohms, expected) && percent == kPercents[i4];
                        // Stops at the first mismatch, so one broken rule does not report
                        // thousands of combinations. The message lists the four indices needed to
                        // repeat the case.
                        ASSERT_TRUE(good)
                            << (preferred ? "preferred " : "actual ") << i1 << "," << i2 << ","
                            << i3 << "," << i4 << " gave '" << out.resistance << "' '"
                            << out.tolerance << "', expected " << expected << " ohms";
                    }
    }
}

TEST(Sweep, EveryValueGivesBandsThatSpellIt) {
    const std::map<std::string, int> digit = {
        {"Black", 0}, {"Brown", 1}, {"Red", 2},    {"Orange", 3}, {"Yellow", 4},
        {"Green", 5}, {"Blue", 6},  {"Violet", 7}, {"Grey", 8},   {"White", 9}};
    // For Black to White the power of ten equals the digit, so the digit map is copied and the two
    // fractional multipliers are added.
    const std::map<std::string, int> multiplierExponent = [&] {
        std::map<std::string, int> m(digit);
        m["Gold"] = -1;
        m["Silver"] = -2;
        return m;
    }();
    const std::map<std::string, int> percentOf = {{"Brown", 1},     {"Red", 2},  {"Orange", 3},
                                                  {"Yellow", 4},    {"Gold", 5}, {"Silver", 10},
                                                  {"No Colour", 20}};

    for (int rounding = 0; rounding < 2; ++rounding) {
        const bool preferred = rounding == 1;
        for (int32_t tens = 0; tens < kTensCount; ++tens)
            for (int32_t ones = 0; ones < kOnesCount; ++ones)
                for (int32_t exp = 0; exp < kExpCount; ++exp)
                    for (int32_t tol = 0; tol < kInputTolCount; ++tol) {
                        const int twoDigits = (tens + 1) * 10 + ones;
                        const int exponent = exp - 2;
                        // Expected value as (two digits, exponent), normalised to two digits.
                        int wantDigits = twoDigits;
                        // 95 at exponent 3 rounds to 100 and is expected as 10 at exponent 4, the
                        // same value in two digits. At exponent 9 neither variable changes, so 95
                        // is expected back.
                        int wantExponent = exponent;
                        if (preferred) {
                            const int nearest = NearestPreferred(twoDigits);
                            if (nearest < 100) {
                                wantDigits = nearest;
                            } else if (exponent < 9) {
                                wantDigits = 10;
                                wantExponent = exponent + 1;
                            }  // else: no band says 10^10, the value stays as selected
                        }

                        BandNames out{};
                        const bool ok = ResistanceToColourCode(
                            {tens, ones, exp, tol},
                            preferred ? Rounding::Preferred : Rounding::Actual, out);
                        bool good =
                            ok && out.band[0] && out.band[1] && out.band[2] && out.band[3] &&
                            digit.count(out.band[0]) && digit.count(out.band[1]) &&
                            multiplierExponent.count(out.band[2]) && percentOf.count(out.band[3]);
                        // The null and membership checks above come first because map::at throws
                        // for an unknown name, which would hide the message below.
                        if (good) {
                            good =
                                digit.at(out.band[0]) * 10 + digit.at(out.band[1]) == wantDigits &&
                                multiplierExponent.at(out.band[2]) == wantExponent &&
                                percentOf.at(out.band[3]) == kPercents[tol];
                        }
                        // Missing names are printed as "-", since streaming a null char pointer is
                        // undefined.
                        ASSERT_TRUE(good)
                            << (preferred ? "preferred " : "actual ") << tens << "," << ones << ","
                            << exp << "," << tol << " gave " << (out.band[0] ? out.band[0] : "-")
                            << " " << (out.band[1] ? out.band[1] : "-") << " "
                            << (out.band[2] ? out.band[2] : "-") << " "
                            << (out.band[3] ? out.band[3] : "-");
                    }
    }
}

}  // namespace
