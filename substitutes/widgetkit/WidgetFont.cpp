/*
 * Turns UTF-8 text into a white RGBA image whose alpha is FreeType's glyph coverage.
 * RenderWidgetText decodes the text to code points, then walks them twice with the same face: once
 * to size the image, once to draw. One face serves the whole process, and its pixel size and glyph
 * slot are overwritten by each call, so the mutex is held from loading to the last glyph. The font
 * is tried once; a failure is remembered and its reason given to later callers.
 */
#include "substitutes/widgetkit/WidgetFont.h"
#include <ft2build.h>
#include FT_FREETYPE_H
#include <algorithm>
#include <mutex>

namespace widgetkit
{
namespace
{
struct WidgetFontFace
{
    std::mutex mutex;
    bool tried = false;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::string error;
};

// Loaded once for the process and kept to its end: every label shares it.
WidgetFontFace& WidgetSharedFace()
{
    // Never deleted, so a static destructor that still renders text at exit finds the mutex and
    // face alive.
    static WidgetFontFace* face = new WidgetFontFace();
    return *face;
}

// The caller must hold shared.mutex, since tried, face and error are read and written here without
// locking.
bool WidgetEnsureFace(WidgetFontFace& shared)
{
    if (shared.tried)
        return shared.face != nullptr;
    shared.tried = true;
    if (FT_Init_FreeType(&shared.library) != 0)
    {
        shared.error = "FreeType could not start";
        return false;
    }
    if (FT_New_Face(shared.library, WidgetFontPath(), 0, &shared.face) != 0)
    {
        // A null face is what later calls read as failure.
        shared.face = nullptr;
        shared.error = std::string("the font ") + WidgetFontPath() + " could not be read";
        return false;
    }
    return true;
}
} // namespace

const char* WidgetFontPath()
{
    return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

std::vector<uint32_t> WidgetDecodeUtf8(const std::string& utf8)
{
    std::vector<uint32_t> points;
    size_t i = 0;
    while (i < utf8.size() && points.size() < kWidgetTextMaxCodePoints)
    {
        const uint8_t lead = uint8_t(utf8[i]);
        int extra = 0;
        uint32_t point = 0;
        // The smallest value this length may encode, which rejects overlong forms: C0 AF decodes
        // to 0x2F, below 0x80, and becomes two U+FFFD.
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
        // The last continuation byte must lie inside the string, or the loop would read past it.
        // E2 82 AC passes and yields 0x20AC; E2 82 alone fails.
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

bool RenderWidgetText(const std::string& utf8, int pixelSize, WidgetTextImage& image, std::string* error)
{
    // Cleared first, so a failed call leaves no earlier image behind.
    image = WidgetTextImage();
    WidgetFontFace& shared = WidgetSharedFace();
    std::lock_guard<std::mutex> lock(shared.mutex);
    if (!WidgetEnsureFace(shared))
    {
        if (error != nullptr)
            *error = shared.error;
        return false;
    }
    const std::vector<uint32_t> points = WidgetDecodeUtf8(utf8);
    // Tested after the font is loaded, so empty text also reports an unreadable font.
    if (points.empty())
        return true;
    pixelSize = std::clamp(pixelSize, 1, kWidgetTextMaxPixelSize);
    FT_Face face = shared.face;
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize));
    // FreeType's metrics are in 1/64 pixel: 832 >> 6 is 13.
    const int ascender = int(face->size->metrics.ascender >> 6);
    const int lineHeight = std::max(1, int(face->size->metrics.height >> 6));

    // First pass: the lines' widths.
    int lines = 1;
    int lineWidth = 0;
    int widest = 0;
    for (uint32_t point : points)
    {
        if (point == '\n')
        {
            ++lines;
            lineWidth = 0;
            continue;
        }
        if (FT_Load_Char(face, point, FT_LOAD_DEFAULT) == 0)
            lineWidth += int(face->glyph->advance.x >> 6);
        widest = std::max(widest, lineWidth);
    }
    // At least one pixel each way, so text of line breaks alone still gives an image; beyond the
    // upper bound the glyphs are cut off.
    image.width = std::clamp(widest, 1, kWidgetTextMaxImageSide);
    image.height = std::clamp(lines * lineHeight, 1, kWidgetTextMaxImageSide);
    image.lineCount = lines;
    image.rgba.assign(size_t(image.width) * size_t(image.height) * 4, 0);
    for (size_t p = 0; p < image.rgba.size(); p += 4)
        image.rgba[p] = image.rgba[p + 1] = image.rgba[p + 2] = 255;

    // Second pass: the glyphs, top line first; rows are stored bottom up.
    int penX = 0;
    int baseline = ascender;
    for (uint32_t point : points)
    {
        if (point == '\n')
        {
            penX = 0;
            baseline += lineHeight;
            continue;
        }
        if (FT_Load_Char(face, point, FT_LOAD_RENDER) != 0)
            continue;
        const FT_GlyphSlot glyph = face->glyph;
        const FT_Bitmap& bitmap = glyph->bitmap;
        for (unsigned row = 0; row < bitmap.rows; ++row)
        {
            // Here y counts down from the top: baseline 15 and bitmap_top 12 put row 0 at y 3,
            // stored in row 16 of a 20-high image.
            const int y = baseline - glyph->bitmap_top + int(row);
            if (y < 0 || y >= image.height)
                continue;
            for (unsigned column = 0; column < bitmap.width; ++column)
            {
                const int x = penX + glyph->bitmap_left + int(column);
                if (x < 0 || x >= image.width)
                    continue;
                const uint8_t coverage = bitmap.buffer[row * unsigned(bitmap.pitch < 0 ? -bitmap.pitch : bitmap.pitch) + column];
                uint8_t& alpha = image.rgba[(size_t(image.height - 1 - y) * size_t(image.width) + size_t(x)) * 4 + 3];
                // Glyph boxes may overlap; the maximum keeps a later glyph's empty pixels from
                // erasing an earlier one.
                alpha = std::max(alpha, coverage);
            }
        }
        penX += int(glyph->advance.x >> 6);
    }
    return true;
}
} // namespace widgetkit
