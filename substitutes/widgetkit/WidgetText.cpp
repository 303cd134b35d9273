/*
 * Turns a label's UTF-8 string into glyph quads with atlas coordinates. The string is decoded to
 * code points, narrowed to 16-bit units and run through the engine's text layout, whose vertices
 * are then turned from y-down to y-up and stored as rectangles. The font look-up keeps its result
 * in a static between calls; the layout step takes the font as a parameter, so the caller fetches
 * it first and deals with null.
 */
#include "substitutes/widgetkit/WidgetText.h"
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/IMGUI/Font.h"
#include "Runtime/IMGUI/TextLayout.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Settings/ResourceManager.h"

namespace widgetkit
{
// Each pass consumes at least one byte, so the loop ends on any input. The bytes E2 82 AC give
// 0x2, then 0x82, then 0x20AC.
std::vector<uint32_t> WidgetDecodeUtf8(const std::string& utf8)
{
    std::vector<uint32_t> points;
    size_t i = 0;
    while (i < utf8.size() && points.size() < kWidgetTextMaxCodePoints)
    {
        const uint8_t lead = uint8_t(utf8[i]);
        int extra = 0;
        uint32_t point = 0;
        // The smallest value that needs this sequence length. It rejects overlong forms: C0 80
        // decodes to 0, which is below 0x80.
        uint32_t least = 0;
        if (lead < 0x80)
            point = lead;
        else if ((lead & 0xE0) == 0xC0)
            extra = 1, point = lead & 0x1F, least = 0x80;
        else if ((lead & 0xF0) == 0xE0)
            extra = 2, point = lead & 0x0F, least = 0x800;
        else if ((lead & 0xF8) == 0xF0)
            extra = 3, point = lead & 0x07, least = 0x10000;
        else
        {
            points.push_back(0xFFFD);
            ++i;
            continue;
        }
        // A sequence cut off by the end of the string is refused before its missing bytes are
        // read.
        bool valid = i + size_t(extra) < utf8.size();
        for (int k = 1; valid && k <= extra; ++k)
        {
            const uint8_t next = uint8_t(utf8[i + size_t(k)]);
            if ((next & 0xC0) != 0x80)
                valid = false;
            else
                point = (point << 6) | (next & 0x3F);
        }
        // A malformed sequence costs its lead byte only: the next byte starts afresh.
        if (!valid || point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
        {
            points.push_back(0xFFFD);
            ++i;
            continue;
        }
        points.push_back(point);
        i += size_t(extra) + 1;
    }
    return points;
}

Font* WidgetLabelFont()
{
    static PPtr<Font> s_Font;
    static bool s_Reported = false;
    // While the font is missing, each call tries the look-up again; only the error message is held
    // to one.
    if (s_Font.Get() == nullptr)
        s_Font = PPtr<Font>(static_cast<Font*>(GetBuiltinResourceTable().GetResource(kClassID_Font, "Arial.ttf")));
    Font* font = s_Font.Get();
    if (font == nullptr && !s_Reported)
    {
        s_Reported = true;
        ErrorString("Widget kit: the built-in font is not among the built-in resources; labels draw no text.");
    }
    return font;
}

void LayOutWidgetText(Font& font, const std::string& utf8, int pixelSize, WidgetTextLayout& out)
{
    // Clears what an earlier layout left, so the caller can reuse one object and empty text
    // returns a zero block.
    out.width = out.height = out.lineCount = 0;
    out.glyphs.clear();
    const std::vector<uint32_t> points = WidgetDecodeUtf8(utf8);
    if (points.empty())
        return;
    // The engine's text is UTF-16 laid out one unit at a time: a character beyond the first
    // plane shows as the replacement character rather than as two halves of nothing.
    std::vector<uint16_t> text(points.size());
    for (size_t i = 0; i < points.size(); ++i)
        text[i] = points[i] <= 0xFFFF ? uint16_t(points[i]) : uint16_t(0xFFFD);
    // Four vertices per character, plus one spare quad. The settings take raw pointers into this
    // buffer and the text, so both must outlive the layout.
    std::vector<UIVertex> vertices(text.size() * 4 + 4);
    TextLayoutSettings settings;
    settings.text = text.data();
    settings.length = int(text.size());
    settings.font = &font;
    settings.pixelSize = std::clamp(pixelSize, 1, kWidgetTextMaxPixelSize);
    settings.maxHeight = 1e30f;
    settings.pixelCorrect = true;
    settings.keepGoingWhenFull = true;
    settings.vertices = vertices.data();
    settings.vertexCount = int(vertices.size());
    TextLayout layout(settings);
    layout.Prepare();
    layout.Layout();
    const Rectf bounds = layout.GetBounds();
    // Rounded up so that a partly covered pixel still counts: a width of 12.2 gives 13.
    out.width = std::max(0, int(std::ceil(bounds.width)));
    out.height = std::max(0, int(std::ceil(bounds.height)));
    out.lineCount = std::max<int>(1, int(layout.lineStarts.size()));
    // The layout runs downwards from the block's top; the kit's space runs up from its bottom.
    const float top = float(out.height);
    for (int i = 0; i < layout.GetCharacterCount(); ++i)
    {
        const UIVertex* v = &vertices[size_t(i) * 4];
        float xMin = v[0].position.x, xMax = xMin, yMin = v[0].position.y, yMax = yMin;
        for (int k = 1; k < 4; ++k)
        {
            xMin = std::min(xMin, v[k].position.x);
            xMax = std::max(xMax, v[k].position.x);
            yMin = std::min(yMin, v[k].position.y);
            yMax = std::max(yMax, v[k].position.y);
        }
        // Written as negated comparisons so that a NaN extent is skipped too.
        if (!(xMax > xMin) || !(yMax > yMin))
            continue; // spaces, line breaks, characters the font lacks
        WidgetGlyph glyph;
        glyph.rect[0] = xMin - bounds.x;
        // With a height of 20, a glyph spanning 3 to 15 downwards gets 5 as its bottom and 17 as
        // its top.
        glyph.rect[1] = top - yMax;
        glyph.rect[2] = xMax - bounds.x;
        glyph.rect[3] = top - yMin;
        for (int k = 0; k < 4; ++k)
        {
            // Bottom left, top left, top right, bottom right; the layout's y grows downwards.
            const bool left = v[k].position.x == xMin, bottom = v[k].position.y == yMax;
            const int corner = left ? (bottom ? 0 : 1) : (bottom ? 3 : 2);
            glyph.uv[corner][0] = v[k].uv0.x;
            glyph.uv[corner][1] = v[k].uv0.y;
        }
        out.glyphs.push_back(glyph);
    }
}
} // namespace widgetkit
