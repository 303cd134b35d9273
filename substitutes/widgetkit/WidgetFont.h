#pragma once
// The labels' text through FreeType from DejaVu Sans: UTF-8 laid out in lines ("\n" breaks a
// line) at a pixel size into an image of white pixels whose alpha is the glyphs' coverage.
#include <cstdint>
#include <string>
#include <vector>

namespace widgetkit
{
// Bounds on outside text: longer text is cut, larger sizes are clamped.
const size_t kWidgetTextMaxCodePoints = 4096;
const int kWidgetTextMaxPixelSize = 256;
const int kWidgetTextMaxImageSide = 2048;

struct WidgetTextImage
{
    int width = 0;
    int height = 0;
    int lineCount = 0;
    std::vector<uint8_t> rgba;   // width * height * 4, bottom row first (as textures hold them)
};

// The font the kit reads (DejaVu Sans from the system's fonts).
const char* WidgetFontPath();
// The code points of UTF-8 text; a malformed sequence becomes U+FFFD.
std::vector<uint32_t> WidgetDecodeUtf8(const std::string& utf8);
// Renders the text; false with the reason when the font cannot be read. Empty text gives an
// empty image and true.
bool RenderWidgetText(const std::string& utf8, int pixelSize, WidgetTextImage& image, std::string* error);
} // namespace widgetkit
