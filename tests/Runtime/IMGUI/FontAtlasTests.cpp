/*
 * Requests characters from dynamic fonts and checks where their glyphs land in the texture, how
 * the texture grows up to the device limit and how often a rebuild is announced; the last test
 * covers nested text formats. The atlas tests share one path: a font is made, Request puts
 * characters into its texture, and the outcome is read from the packer, the recorded device calls
 * or the font's character rectangles. The rebuild hooks capture nothing, so the tests hand them
 * their state through static variables.
 */
#include <gtest/gtest.h>
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/IMGUI/Font.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/FontTestSupport.h"

namespace
{
class FontAtlasTest : public fonttest::FontTest
{
protected:
    static Font* NewDynamicFont(int fontSize, int padding = 0) { return fonttest::NewDejaVuFont(fontSize, padding); }
    static bool Request(Font* font, const std::u16string& text, int size = 0, int style = 0)
    {
        return font->RequestCharactersInTexture(reinterpret_cast<const uint16_t*>(text.data()), int(text.size()), size, style);
    }
};

TEST_F(FontAtlasTest, FirstGlyphFlippedGlyphAndSkippedControlCodes)
{
    Font* font = NewDynamicFont(16, 2);
    // Four cells of 128 make a 256 x 256 texture, which is why the UV checks below work with 256.
    EXPECT_EQ(font->GetPacker().GetCellSide(), 128);
    EXPECT_EQ(font->GetPacker().GetCellCount(), 4);
    // Dropping the calls made while the font was created leaves only this request's upload to
    // count.
    device.ClearCalls();
    ASSERT_TRUE(Request(font, u"\x01\x1F" u"H"));
    ASSERT_EQ(font->m_CharacterRects.size(), 1u); // codes below 32 are never rendered
    const std::vector<std::string> uploads = device.CallsNamed("UploadTextureSubData2D");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_NE(uploads[0].find(", 2, 2, "), std::string::npos) << uploads[0]; // at (pad, pad)
    Rectf vert, uv;
    bool flipped = true;
    ASSERT_TRUE(font->GetCharacterRects('H', 0, 0, vert, uv, flipped));
    EXPECT_FALSE(flipped);
    EXPECT_EQ(uv.x, 0.0f);
    EXPECT_EQ(uv.width, vert.width / 256.0f);

    // A glyph wider than high is stored turned; its quad stays upright.
    ASSERT_TRUE(Request(font, u"="));
    ASSERT_TRUE(font->GetCharacterRects('=', 0, 0, vert, uv, flipped));
    EXPECT_TRUE(flipped);
    // Heights are negative here, so they are negated before comparing: the quad is wider than high
    // while its area in the texture is higher than wide.
    EXPECT_GT(vert.width, -vert.height);
    EXPECT_LT(uv.width * 256.0f, -uv.height * 256.0f);
}

TEST_F(FontAtlasTest, FullAtlasGrowsUntilTheDeviceLimit)
{
    caps.caps().maxTextureSize = 2048;
    Font* font = NewDynamicFont(16);
    int rebuilt = 0;
    static int* s_Rebuilt;
    s_Rebuilt = &rebuilt;
    GetFontRebuildHooks().textureRebuilt = [](Font&) { ++*s_Rebuilt; };
    // Glyphs of 200 pixels need cells of 800: the texture grows to fit them.
    ASSERT_TRUE(Request(font, u"ABCDEFGH", 200));
    EXPECT_EQ(rebuilt, 1);
    EXPECT_GE(font->GetPacker().GetTextureWidth(), 512u);
    EXPECT_TRUE(font->HasCharacterInTexture('A', 200, 0));

    // Two glyphs of 2000 pixels cannot share a 2048 x 2048 texture.
    ConsoleCapture capture;
    EXPECT_FALSE(Request(font, u"WM", 2000));
    EXPECT_TRUE(capture.Contains("Failed to generate dynamic font texture, because all the needed characters do not fit onto a single "
                                 "texture. Try using less text or a smaller font size."));
    EXPECT_EQ(font->GetPacker().GetTextureWidth(), 2048u);
    EXPECT_EQ(font->GetPacker().GetTextureHeight(), 2048u);
}

TEST_F(FontAtlasTest, NestedRebuildsNotifyOnce)
{
    Font* font = NewDynamicFont(16);
    static Font* s_Font;
    static int s_Notified, s_Nested;
    s_Font = font;
    s_Notified = s_Nested = 0;
    GetFontRebuildHooks().textureRebuilt = [](Font&) { ++s_Notified; };
    // A text mesh re-laid during the rebuild fills the texture again.
    GetFontRebuildHooks().applyToAllTextMeshes = [] {
        // The post-increment lets only the first call request more glyphs. That request rebuilds
        // again and runs this hook a second time, which stops here: two nested calls, one
        // notification.
        if (s_Nested++ == 0)
            Request(s_Font, u"0123456789", 120);
    };
    ASSERT_TRUE(Request(font, u"abcdefghij", 120));
    EXPECT_EQ(s_Nested, 2);
    EXPECT_EQ(s_Notified, 1);
}

TEST(TextFormatStackTest, ChangesPushAndPop)
{
    TextFormatStack stack(ColorRGBA32(255, 255, 255, 255), 10, 0);
    TextFormatChange bold;
    bold.flags = kTextFormatBold;
    TextFormatChange sized;
    sized.flags = kTextFormatSize | kTextFormatItalic;
    sized.size = 30;
    stack.Apply(bold);
    stack.Apply(sized);
    EXPECT_EQ(stack.Top().style, 3);
    EXPECT_EQ(stack.Top().size, 30);
    TextFormatChange close;
    close.flags = kTextFormatClosing | kTextFormatSize;
    stack.Apply(close);
    // Closing the size removes the whole entry that sized pushed, italic included: style falls
    // from 3 to 1 and size from 30 to the base 10.
    EXPECT_EQ(stack.Top().style, 1);
    EXPECT_EQ(stack.Top().size, 10);
}
} // namespace
