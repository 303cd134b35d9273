#pragma once
// The labels' text in the engine's dynamic font (the built-in DejaVu Sans) through the engine's
// text layout: UTF-8 decoded (malformed bytes as U+FFFD), laid out in lines ("\n" breaks a
// line, lines left aligned) at a pixel size, one quad per glyph into the font's shared glyph
// atlas, so every label of a panel draws in one batch.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class Font;

namespace widgetkit
{
// Bounds on outside text: longer text is cut, sizes outside 1..kWidgetTextMaxPixelSize clamped.
const size_t kWidgetTextMaxCodePoints = 4096;
const int kWidgetTextMaxPixelSize = 256;

// One glyph of a laid-out text in the text block's space (origin at its bottom left, y up): its
// rectangle (x min, y min, x max, y max) and the atlas coordinates at its bottom-left,
// top-left, top-right and bottom-right corners (the atlas may hold a glyph turned).
struct WidgetGlyph
{
    float rect[4];
    float uv[4][2];
};

struct WidgetTextLayout
{
    int width = 0;    // the block: the widest line, and the lines' height
    int height = 0;
    int lineCount = 0;
    std::vector<WidgetGlyph> glyphs;
};

// The code points of UTF-8 text (at most kWidgetTextMaxCodePoints); a malformed sequence
// becomes U+FFFD.
std::vector<uint32_t> WidgetDecodeUtf8(const std::string& utf8);
// The font labels use: the built-in dynamic font; null, logged once, when the built-in
// resources lack it.
Font* WidgetLabelFont();
// Lays the text out in the font, adding its glyphs to the font's atlas. Empty text gives an
// empty block. Glyph coordinates hold until the font's atlas is cleared
// (Font::GetTextureGeneration moves).
void LayOutWidgetText(Font& font, const std::string& utf8, int pixelSize, WidgetTextLayout& out);
} // namespace widgetkit
