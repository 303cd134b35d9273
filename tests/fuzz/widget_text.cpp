// libFuzzer target: the widget kit's label text (shown strings may come from downloaded texts):
// UTF-8 decoding and the layout into glyph quads of DejaVu Sans as a dynamic font (its glyphs
// rendered into an atlas on the null device, kept small by its texture limit). The first byte
// picks the pixel size. Code points must be valid, the glyphs no more than the code points, each
// a proper rectangle with atlas coordinates inside the atlas.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include "Runtime/BaseClasses/Object.h"
#include "substitutes/widgetkit/WidgetText.h"
#include "tests/fuzz/FuzzText.h"

namespace
{
Font* s_Font = nullptr;
Texture2D* s_Atlas = nullptr; // held here: the font refers to it by ID only
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzztext::StartTextEngine();
    s_Font = static_cast<Font*>(CreateObjectByClassId(kClassID_Font, 0, kMemFont, kCreateObjectDefault));
    s_Font->m_ConvertCase = Font::kDynamicConvertCase;
    s_Font->m_FontSize = 16;
    s_Font->m_LineSpacing = 19;
    s_Font->m_Ascent = 15;
    s_Atlas = static_cast<Texture2D*>(CreateObjectByClassId(kClassID_Texture2D, 0, kMemTexture, kCreateObjectDefault));
    s_Font->m_Texture = s_Atlas;
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    s_Font->m_FontData.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    s_Font->m_FontNames = {"DejaVu Sans"};
    s_Font->AwakeAfterLoad(kDidLoadFromDisk);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int pixelSize = 1 + data[0] % 48;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::vector<uint32_t> points = widgetkit::WidgetDecodeUtf8(text);
    if (points.size() > widgetkit::kWidgetTextMaxCodePoints)
        abort();
    for (uint32_t point : points)
        if (point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
            abort();
    widgetkit::WidgetTextLayout layout;
    widgetkit::LayOutWidgetText(*s_Font, text, pixelSize, layout);
    if (layout.glyphs.size() > points.size() || layout.width < 0 || layout.height < 0)
        abort();
    for (const widgetkit::WidgetGlyph& glyph : layout.glyphs)
    {
        if (!(glyph.rect[2] > glyph.rect[0]) || !(glyph.rect[3] > glyph.rect[1]))
            abort();
        for (const float* uv : glyph.uv)
            if (!(uv[0] >= 0.0f && uv[0] <= 1.0f && uv[1] >= 0.0f && uv[1] <= 1.0f))
                abort();
    }
    return 0;
}
