// What a selection index of each of the window's eight lists stands for: how many items the list
// holds and the value of its first item. Counts and offsets only; the item texts are the window's,
// which checks its tables against these at compile time.
#ifndef QUORELL_ENGINE_LISTS_H
#define QUORELL_ENGINE_LISTS_H

#include <cstdint>

namespace engine {

// Colour-to-value mode. Band 1 to 3: item i is entry kBandNFirst + i of `colours`, whose index is
// the digit for Black to White.
constexpr int32_t kBand1Count = 9;  // Brown..White: a first digit is never 0
constexpr int32_t kBand1First = 1;
constexpr int32_t kBand2Count = 10;  // Black..White
constexpr int32_t kBand2First = 0;
constexpr int32_t kBand3Count = 12;  // Black..White, then Gold and Silver, as `colours` has them
constexpr int32_t kBand3First = 0;
// Band 4: Brown, Red, Orange, Yellow (entries kBand4First + i), then Gold, Silver, No Colour.
constexpr int32_t kBand4Count = 7;
constexpr int32_t kBand4First = 1;
constexpr int32_t kBand4Gold = 4;    // item index of Gold
constexpr int32_t kBand4Silver = 5;  // item index of Silver; every later index reads No Colour

// Value-to-colour mode: item i stands for the number kXFirst + i.
constexpr int32_t kTensCount = 9;  // 1..9
constexpr int32_t kTensFirst = 1;
constexpr int32_t kOnesCount = 10;  // 0..9
constexpr int32_t kOnesFirst = 0;
constexpr int32_t kExpCount = 12;  // powers of ten -2..9: those that band 3 can say
constexpr int32_t kExpFirst = -2;
// 1, 2, 3, 4, 5, 10, 20 per cent: the same tolerances as band 4, in the same order.
constexpr int32_t kInputTolCount = kBand4Count;

}  // namespace engine

#endif
