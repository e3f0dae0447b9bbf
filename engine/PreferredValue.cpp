#include "PreferredValue.h"

#include <algorithm>

using engine::kE12;

namespace {

// The rule itself: upper member of the pair when the distance from the lower member is at least
// half the gap. Only used to fill the table below.
constexpr int RoundByThresholds(int value) {
    if (value <= kE12[0]) return kE12[0];
    for (int i = 0; i + 1 < engine::kE12Count; ++i) {
        const int lower = kE12[i];
        const int upper = kE12[i + 1];
        if (value < upper) return 2 * (value - lower) >= upper - lower ? upper : lower;
    }
    return kE12[engine::kE12Count - 1];
}

// Callers pass 10..90; 91..99 go up a decade at the caller.
constexpr int kLargestInput = 90;

// The rounding of every input 0..90, looked up rather than searched: the search's early exit
// depends on the value, and its mispredictions cost more than the rest of a conversion.
struct RoundingTable {
    int result[kLargestInput + 1];
};
constexpr RoundingTable MakeRoundingTable() {
    RoundingTable table{};
    for (int value = 0; value <= kLargestInput; ++value) {
        table.result[value] = RoundByThresholds(value);
    }
    return table;
}
constexpr RoundingTable kRounded = MakeRoundingTable();

}  // namespace

int approx(int value) {
    // Below 10 reads as 10 (entries 0..10 are all 10); above 90 stays at 82 (entry 90).
    return kRounded.result[std::clamp(value, 0, kLargestInput)];
}
