/*
 * Pins approx, which rounds a number to the E12 series, through complete ranges, the series values
 * themselves and the midpoints.
 */
#include "PreferredValue.h"

#include <gtest/gtest.h>

namespace {

using engine::kE12;

struct RoundingCase {
    int from, to;  // inputs from..to inclusive
    int e12;       // what each of them rounds to
};
// The whole input range, decade bounds and every threshold included.
const RoundingCase kRanges[] = {
    {-5, 10, 10}, {11, 13, 12}, {14, 16, 15}, {17, 19, 18}, {20, 24, 22}, {25, 29, 27},
    {30, 35, 33}, {36, 42, 39}, {43, 51, 47}, {52, 61, 56}, {62, 74, 68}, {75, 90, 82},
};

TEST(Approx, EveryInputUpTo90RoundsToItsRange) {
    for (const RoundingCase& r : kRanges) {
        for (int v = r.from; v <= r.to; ++v) EXPECT_EQ(approx(v), r.e12) << "input " << v;
    }
}

// A midpoint takes the larger neighbour: 11 lies between 10 and 12 and gives 12.
TEST(Approx, E12ValuesAreFixedPointsAndMidpointsGoUp) {
    for (int v : kE12) EXPECT_EQ(approx(v), v);
    const int midpoints[][2] = {{11, 12}, {20, 22}, {30, 33}, {36, 39},
                                {43, 47}, {62, 68}, {75, 82}};
    for (const auto& m : midpoints) EXPECT_EQ(approx(m[0]), m[1]) << "midpoint " << m[0];
}

// approx stops at 82 even for 95; the conversions handle the step to 100 themselves.
TEST(Approx, StaysWithinTheDecadeAboveNinety) {
    for (int v : {91, 95, 99, 100, 1000}) EXPECT_EQ(approx(v), 82) << "input " << v;
}

}  // namespace
