#pragma once
// A rectangle of whole pixels: the image blitter's clip rectangles and the cameras' viewports
// share this one type.
#include <cstdint>

struct PixelRect
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;

    bool operator==(const PixelRect& o) const { return x == o.x && y == o.y && width == o.width && height == o.height; }
};
