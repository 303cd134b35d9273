#pragma once
// Reading and writing single pixels, rectangles and bilinear samples of one raw image level
// (row 0 at the bottom). The texture script operations check the texture and hand the level here.
#include <cstdint>
#include "Runtime/Math/Color.h"

struct ImageReference;

// Wrap modes as a texture stores them: 1 clamps, anything else repeats.
int WrapImageCoordinate(int coordinate, int size, int wrapMode);

// Packed red | green << 8 | blue << 16 | alpha << 24; opaque white for an unsupported format.
uint32_t GetImagePixel(const uint8_t* data, int width, int height, int format, int wrapMode, int x, int y);
ColorRGBAf GetImagePixelBilinear(const uint8_t* data, int width, int height, int format, int wrapMode, float u, float v);
bool GetImagePixels(const uint8_t* data, int width, int height, int format, int x, int y, int blockWidth, int blockHeight, ColorRGBAf* colors);
void SetImagePixel(const ImageReference& level, int x, int y, int wrapMode, const ColorRGBAf& color);
bool SetImagePixels(uint8_t* data, int width, int height, int format, int x, int y, int blockWidth, int blockHeight, int colorCount,
                    const ColorRGBAf* colors);
