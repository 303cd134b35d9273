#pragma once
// Fonts for text tests: a static font of fixed metrics, and DejaVu Sans as a dynamic font.
#include <fstream>
#include <iterator>
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/IMGUI/Font.h"
#include "tests/support/TextureTestSupport.h"

namespace fonttest
{
// Letters advance 10 (quads 8 x 12 from the pen), space 5; line spacing 16, ascent 12, size 16.
inline Font* NewFixedFont()
{
    Font* font = static_cast<Font*>(Font::Produce(kMemFont, kCreateObjectDefault));
    AssignNewInstanceId(font);
    font->ResetFields();
    font->m_FontSize = 16;
    font->m_LineSpacing = 16;
    font->m_Ascent = 12;
    auto glyph = [](uint32_t index, float advance) {
        CharacterInfo info;
        info.index = index;
        info.width = advance;
        info.vert = Rectf(1, 0, 8, -12);
        info.uv = Rectf(float(index) / 128.0f, 0.25f, 0.0625f, 0.125f);
        return info;
    };
    for (uint32_t c = 'a'; c <= 'z'; ++c)
        font->m_CharacterRects.push_back(glyph(c, 10));
    font->m_CharacterRects.push_back(glyph(' ', 5));
    font->AwakeAfterLoad(kDefaultAwake);
    return font;
}

// Line spacing 1.25 and ascent 0.75 of the size.
inline Font* NewDejaVuFont(int fontSize, int padding = 0)
{
    Texture2D* texture = static_cast<Texture2D*>(Texture2D::Produce(kMemTexture, kCreateObjectDefault));
    AssignNewInstanceId(texture);
    texture->ResetFields();
    Font* font = static_cast<Font*>(Font::Produce(kMemFont, kCreateObjectDefault));
    AssignNewInstanceId(font);
    font->ResetFields();
    font->m_ConvertCase = Font::kDynamicConvertCase;
    font->m_FontSize = fontSize;
    font->m_LineSpacing = float(fontSize) * 1.25f;
    font->m_Ascent = float(fontSize) * 0.75f;
    font->m_CharacterPadding = padding;
    font->m_Texture = texture;
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    font->m_FontData.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    font->m_FontNames = {"DejaVu Sans"};
    font->AwakeAfterLoad(kDidLoadFromDisk);
    return font;
}

// The engine's font set-up and clean-up around a texture test.
class FontTest : public TextureTest
{
protected:
    void SetUp() override
    {
        TextureTest::SetUp();
        InitFontEngine();
        caps.caps().maxTextureSize = 4096;
    }
    void TearDown() override
    {
        GetFontRebuildHooks() = FontRebuildHooks();
        TextureTest::TearDown();
        CleanupFontEngine();
    }
};
} // namespace fonttest
