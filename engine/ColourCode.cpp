#include "ColourCode.h"

#include "PreferredValue.h"
#include "Resistor.h"

using namespace engine;

namespace {

constexpr int32_t kNoSelection = -1;

bool AnyUnselected(const Selection& s) {
    return s.first == kNoSelection || s.second == kNoSelection || s.third == kNoSelection ||
           s.fourth == kNoSelection;
}

bool InList(int32_t index, int32_t count) {
    return index >= 0 && index < count;
}

// Entry of `colours` for an item of band 4: Brown to Yellow, Gold, Silver; any later item reads
// No Colour.
const char* ToleranceColourName(int32_t index) {
    if (index >= 0 && index < kBand4Gold) return colours[kBand4First + index];
    if (index == kBand4Gold) return colours[kGoldEntry];
    if (index == kBand4Silver) return colours[kSilverEntry];
    return colours[kNoColourEntry];
}

char Digit(int value) {
    return static_cast<char>('0' + value);
}

// "D.D e+XX Ohms"; a negative exponent (only -1 occurs) is written "e+-1". Written in place:
// building a copy first and then copying it costs a store-to-load stall for no gain.
void WriteResistance(int twoDigits, int exponent, char (&text)[14]) {
    text[0] = Digit(twoDigits / 10);
    text[1] = '.';
    text[2] = Digit(twoDigits % 10);
    text[3] = ' ';
    text[4] = 'e';
    text[5] = '+';
    text[6] = exponent < 0 ? '-' : Digit(exponent / 10);
    text[7] = Digit(exponent < 0 ? -exponent : exponent % 10);
    text[8] = ' ';
    text[9] = 'O';
    text[10] = 'h';
    text[11] = 'm';
    text[12] = 's';
    text[13] = '\0';
}

// "NN%": two digits, so 5 % reads "05%".
void WriteTolerance(int percent, char (&text)[4]) {
    text[0] = Digit(percent / 10);
    text[1] = Digit(percent % 10);
    text[2] = '%';
    text[3] = '\0';
}

// Band number of each item of the value-to-colour tolerance list (1, 2, 3, 4, 5, 10, 20 %).
constexpr int kToleranceBands[kInputTolCount] = {1, 2, 3, 4, -1, 10, 20};

// No band says a power of ten above the exponent list's last item.
constexpr int kLargestExponent = kExpFirst + kExpCount - 1;

}  // namespace

bool ColourCodeToResistance(Selection bands, Rounding rounding, ResistanceTexts& out) {
    if (AnyUnselected(bands)) return false;
    if (!InList(bands.first, kBand1Count) || !InList(bands.second, kBand2Count) ||
        !InList(bands.third, kBand3Count)) {
        return false;
    }

    const Resistor resistor(colours[kBand1First + bands.first], colours[kBand2First + bands.second],
                            colours[kBand3First + bands.third], ToleranceColourName(bands.fourth));
    const int d1 = resistor.Get_Band_Value(resistor.Get_First_Band());
    const int d2 = resistor.Get_Band_Value(resistor.Get_Second_Band());
    const int m = resistor.Get_Band_Value(resistor.Get_Third_Band());
    const int t = resistor.Get_Band_Value(resistor.Get_Fourth_Band());

    const int value = 10 * d1 + d2;
    const int percent = t == -1 ? 5 : t == -2 ? 10 : t;

    // v x 10^m is written d1.d2 x 10^(m+1).
    int digits = value;
    int exponent = m + 1;
    if (rounding == Rounding::Preferred) {
        if (value <= 90) {
            digits = approx(value);
        } else {
            digits = 10;  // up to the next decade: 1.0 x 10^(m+2)
            exponent = m + 2;
        }
    }

    WriteResistance(digits, exponent, out.resistance);
    WriteTolerance(percent, out.tolerance);
    return true;
}

bool ResistanceToColourCode(Selection value, Rounding rounding, BandNames& out) {
    if (AnyUnselected(value)) return false;
    if (!InList(value.first, kTensCount) || !InList(value.second, kOnesCount) ||
        !InList(value.third, kExpCount) || !InList(value.fourth, kInputTolCount)) {
        return false;
    }

    const int tens = kTensFirst + value.first;
    const int ones = kOnesFirst + value.second;
    const int exponent = kExpFirst + value.third;
    int bands[4] = {tens, ones, exponent, kToleranceBands[value.fourth]};

    if (rounding == Rounding::Preferred) {
        const int twoDigits = 10 * tens + ones;
        if (twoDigits <= 90) {
            const int rounded = approx(twoDigits);
            bands[0] = rounded / 10;
            bands[1] = rounded % 10;
        } else if (exponent < kLargestExponent) {
            // 100 x 10^E is written 1, 0 and E + 1. At the largest E no band can say 10^(E+1),
            // so the selected digits stand.
            bands[0] = 1;
            bands[1] = 0;
            bands[2] = exponent + 1;
        }
    }

    const Resistor resistor(bands[0], bands[1], bands[2], bands[3]);
    for (int i = 0; i < 4; ++i) out.band[i] = resistor.Return_Colour_Band(bands[i]);
    return true;
}
