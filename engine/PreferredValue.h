// E12 rounding of a resistor's two significant digits.
// The step past the top of the decade (91..99 -> 100) is the callers' job, not this function's.
#ifndef QUORELL_ENGINE_PREFERREDVALUE_H
#define QUORELL_ENGINE_PREFERREDVALUE_H

namespace engine {
// The twelve values of one E12 decade, ascending.
constexpr int kE12Count = 12;
inline constexpr int kE12[kE12Count] = {10, 12, 15, 18, 22, 27, 33, 39, 47, 56, 68, 82};
}  // namespace engine

// Nearest E12 value of a two-digit value; an exact midpoint goes up. At or below 10 gives 10.
// Above 90 (no caller passes one) gives 82: the result always stays within the decade,
// because only the caller can raise the power of ten.
int approx(int value);

#endif
