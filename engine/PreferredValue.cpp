#include "PreferredValue.h"

using engine::kE12;

int approx(int value) {
    if (value <= kE12[0]) return kE12[0];
    for (int i = 0; i + 1 < engine::kE12Count; ++i) {
        const int lower = kE12[i];
        const int upper = kE12[i + 1];
        // Upper when the distance from the lower member is at least half the gap.
        if (value < upper) return 2 * (value - lower) >= upper - lower ? upper : lower;
    }
    return kE12[engine::kE12Count - 1];
}
