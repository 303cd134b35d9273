// libFuzzer target: rich-text markup from outside text (UTF-16 units). Every format change
// must lie inside the text, sizes stay within the glyph size limit, and the changes must
// walk a format stack without ever popping its base entry. The text is then laid out with
// markup, wrapped, in a static font of fixed metrics and in DejaVu Sans as a dynamic font
// (its glyphs rendered into an atlas on the null device, kept small by its texture limit).
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/IMGUI/RichText.h"
#include "tests/fuzz/FuzzText.h"

namespace
{
Font* s_FixedFont = nullptr;
Font* s_DynamicFont = nullptr;
Texture2D* s_DynamicAtlas = nullptr; // held here: the font refers to it by ID only

Font* NewRichTextFont()
{
    return static_cast<Font*>(CreateObjectByClassId(kClassID_Font, 0, kMemFont, kCreateObjectDefault));
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzztext::StartTextEngine();

    // Letters advance 10, space 5; line spacing 16, ascent 12.
    s_FixedFont = NewRichTextFont();
    s_FixedFont->m_FontSize = 16;
    s_FixedFont->m_LineSpacing = 16;
    s_FixedFont->m_Ascent = 12;
    for (uint32_t c = ' '; c < 128; c++)
    {
        CharacterInfo info;
        info.index = c;
        info.width = c == ' ' ? 5.0f : 10.0f;
        info.vert = Rectf(1, 0, 8, -12);
        info.uv = Rectf(float(c % 16) / 16.0f, float(c / 16) / 8.0f, 0.0625f, 0.125f);
        s_FixedFont->m_CharacterRects.push_back(info);
    }
    s_FixedFont->AwakeAfterLoad(kDefaultAwake);

    s_DynamicFont = NewRichTextFont();
    s_DynamicFont->m_ConvertCase = Font::kDynamicConvertCase;
    s_DynamicFont->m_FontSize = 16;
    s_DynamicFont->m_LineSpacing = 20;
    s_DynamicFont->m_Ascent = 12;
    s_DynamicAtlas = static_cast<Texture2D*>(CreateObjectByClassId(kClassID_Texture2D, 0, kMemTexture, kCreateObjectDefault));
    s_DynamicFont->m_Texture = s_DynamicAtlas;
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    s_DynamicFont->m_FontData.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    s_DynamicFont->m_FontNames = {"DejaVu Sans"};
    s_DynamicFont->AwakeAfterLoad(kDidLoadFromDisk);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint16_t> text(size / 2);
    for (size_t i = 0; i < text.size(); i++)
        text[i] = uint16_t(data[2 * i] | data[2 * i + 1] << 8);
    const std::vector<TextFormatChange> changes = ParseRichText(text.data(), int(text.size()));
    TextFormatStack stack(ColorRGBA32(255, 255, 255, 255), 0, 0);
    int depth = 0, previousStart = -1;
    for (const TextFormatChange& change : changes)
    {
        if (change.start < previousStart || change.start < 0 || change.length < 0 ||
            int64_t(change.start) + change.length > int64_t(text.size()) || change.size > kFontGlyphSizeLimit)
            abort();
        previousStart = change.start;
        depth += (change.flags & kTextFormatClosing) ? -1 : 1;
        if (depth < 0)
            abort();
        stack.Apply(change);
    }
    if (depth != 0)
        abort();
    fuzztext::LayOutText(text.data(), int(text.size()), s_FixedFont, 0, 0);
    fuzztext::LayOutText(text.data(), int(text.size()), s_FixedFont, 0, 95);
    fuzztext::LayOutText(text.data(), int(text.size()), s_DynamicFont, 0, 120);
    return 0;
}
