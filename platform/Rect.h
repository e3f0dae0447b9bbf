// BPoint and BRect: pixel coordinates as floats, y downwards, both edges of a rect included,
// so BRect(0, 0, 310, 250) covers 311 by 251 pixels. No set operations (union, intersection).
#ifndef QUORELL_PLATFORM_RECT_H
#define QUORELL_PLATFORM_RECT_H

#include "SupportDefs.h"

class BPoint {
public:
    float x = 0, y = 0;
    constexpr BPoint() = default;
    constexpr BPoint(float px, float py) : x(px), y(py) {}
    constexpr bool operator==(const BPoint& o) const { return x == o.x && y == o.y; }
};

class BRect {
public:
    // With both edges included, all zeros would cover one pixel; -1 makes the default rect empty,
    // so IsValid is false.
    float left = 0, top = 0, right = -1, bottom = -1;

    constexpr BRect() = default;
    constexpr BRect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}

    // One less than the pixels covered: edges 0 and 310 give 310.
    constexpr float Width() const { return right - left; }
    constexpr float Height() const { return bottom - top; }
    // The cast drops the fraction towards zero: 10.9 gives 10.
    constexpr int32 IntegerWidth() const { return static_cast<int32>(right - left); }
    constexpr int32 IntegerHeight() const { return static_cast<int32>(bottom - top); }
    constexpr BPoint LeftTop() const { return BPoint(left, top); }
    constexpr bool IsValid() const { return left <= right && top <= bottom; }
    // x and y are the new left top corner, not a distance: (10, 20, 30, 50) with 5, 5 gives (5, 5,
    // 25, 35).
    constexpr BRect OffsetToCopy(float x, float y) const {
        return BRect(x, y, x + Width(), y + Height());
    }
    // Exact float comparison without tolerance, so edges that differ by a rounding error are
    // unequal.
    constexpr bool operator==(const BRect& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    constexpr bool operator!=(const BRect& o) const { return !(*this == o); }
};

#endif
