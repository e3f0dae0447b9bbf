// BRect: pixel coordinates as floats, y downwards, both edges included, so BRect(0, 0, 310, 250)
// covers 311 by 251 pixels. No BPoint, no set operations (union, intersection), no integer sizes.
#ifndef QUORELL_PLATFORM_RECT_H
#define QUORELL_PLATFORM_RECT_H

class BRect {
public:
    float left = 0, top = 0, right = -1, bottom = -1;

    constexpr BRect() = default;
    constexpr BRect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}

    constexpr float Width() const { return right - left; }
    constexpr float Height() const { return bottom - top; }
    constexpr BRect OffsetToCopy(float x, float y) const {
        return BRect(x, y, x + Width(), y + Height());
    }
    constexpr bool operator==(const BRect& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

#endif
