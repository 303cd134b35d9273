#pragma once
// Axis-aligned rectangle: position of its minimum corner and its size.

struct Rectf
{
    float x, y, width, height;

    Rectf() = default;
    constexpr Rectf(float inX, float inY, float inWidth, float inHeight) : x(inX), y(inY), width(inWidth), height(inHeight) {}

    float GetXMin() const { return x; }
    float GetYMin() const { return y; }
    float GetXMax() const { return x + width; }
    float GetYMax() const { return y + height; }

    // Half-open: the minimum edges are inside, the maximum edges outside.
    bool Contains(float px, float py) const { return px >= x && px < x + width && py >= y && py < y + height; }

    bool operator==(const Rectf& r) const { return x == r.x && y == r.y && width == r.width && height == r.height; }
    bool operator!=(const Rectf& r) const { return !(*this == r); }
};
