/*
 * Drives Font through its public fields and checks character lookup, line metrics, kerning, pixel
 * scaling, serialization and glyph rendering. Tests take a font from NewFont and fill in its
 * fields; those that query glyphs then wake it, which prepares its lookup from the entries. The
 * serialization tests pass it through WriteFont and ReadFont instead, so the copy is woken the way
 * a font loaded from disk is. Warnings are checked through a ConsoleCapture that has to exist
 * before the call that logs.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <iterator>
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/IMGUI/Font.h"
#include "Runtime/Serialize/BinaryReadTransfer.h"
#include "Runtime/Serialize/BinaryWriteTransfer.h"
#include "tests/Runtime/Serialize/SerializeTestSupport.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/TextureTestSupport.h"

namespace
{
// Reads the file as raw bytes, since binary mode and stream buffer iterators neither translate nor
// skip anything. A file that can't be opened gives an empty vector, so the rendering test needs
// these fonts installed.
std::vector<char> ReadDejaVu(const char* name)
{
    std::ifstream in(std::string("/usr/share/fonts/truetype/dejavu/") + name, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class FontAssetTest : public TextureTest
{
protected:
    void SetUp() override
    {
        TextureTest::SetUp();
        InitFontEngine();
    }
    void TearDown() override
    {
        // The base teardown runs while the font engine is still up, the reverse of SetUp, so
        // anything released there can still reach the engine.
        TextureTest::TearDown();
        CleanupFontEngine();
    }
    Font* NewFont()
    {
        Font* font = static_cast<Font*>(Font::Produce(kMemFont, kCreateObjectDefault));
        AssignNewInstanceId(font);
        font->ResetFields();
        return font;
    }
    static CharacterInfo Glyph(uint32_t index, float width, int size = 0, int style = 0)
    {
        CharacterInfo info;
        info.index = index;
        info.width = width;
        info.size = size;
        info.style = style;
        // The width is repeated as uv.x, so two entries for the same index still differ in their
        // rects.
        info.uv = Rectf(width, 0, 1, 1);
        return info;
    }
    static ByteArray WriteFont(Font* font)
    {
        ByteArray bytes;
        MemoryCacherWrite cacher(bytes, MemoryCacherWrite::kDefaultBlockSize);
        BinaryWriteTransfer transfer(0);
        transfer.GetCachedWriter().InitWrite(cacher);
        font->WriteObject(transfer);
        // EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a
        // value. After a failure the bytes are still returned and the test goes on.
        EXPECT_TRUE(transfer.GetCachedWriter().CompleteWriting());
        return bytes;
    }
    static void ReadFont(Font* font, const ByteArray& bytes)
    {
        BlockStream stream(bytes, 256);
        BinaryReadTransfer transfer(0);
        transfer.GetCachedReader().InitRead(stream.Cacher(), 0, bytes.size());
        font->ReadObject(transfer);
        // Waking must follow the read, because it works on the fields just loaded.
        font->AwakeAfterLoad(kDidLoadFromDisk);
    }
};

TEST_F(FontAssetTest, CharacterIndexAndCaseConversion)
{
    Font* font = NewFont();
    struct Case
    {
        int convertCase, offset;
        uint32_t character;
        int index;
    };
    // Case conversion comes before the offset: in the first row 'A' (65) becomes 'a' (97), and 97
    // - 32 = 65. Conversion also narrows to a byte, so 0xE9 (233) comes out as 233 - 256 = -23,
    // while mode 0 keeps 0x0141 whole. In the last row 75 + 2147483586 = 2147483661, which wraps
    // by 2^32 to -2147483635.
    const Case cases[] = {
        {2, 32, 'A', 65},  // lowered to 'a', but the start offset is subtracted
        {0, 32, 'A', 33},  //
        {2, 0, 0x0141, 'a'}, // only the low byte counts
        {1, 0, 'q', 'Q'},  //
        {1, 0, 0xE9, -23}, // a signed byte
        {0, 0, 0x0141, 0x0141},
        {0, -2147483586, 'K', -2147483635}, // a damaged offset wraps as the stored index does
    };
    for (const Case& c : cases)
    {
        // The font isn't woken between rows, so both fields must take effect on the next call.
        font->m_ConvertCase = c.convertCase;
        font->m_AsciiStartOffset = c.offset;
        EXPECT_EQ(font->GetCharacterIndex(c.character), c.index) << c.convertCase << " " << c.character;
    }
}

TEST_F(FontAssetTest, LookupTablesAndQueries)
{
    ConsoleCapture capture;
    Font* font = NewFont();
    font->m_FontSize = 16;
    font->m_Kerning = 2;
    // The order matters: duplicates of 'a' and 'c' show which entry wins, and the entry with the
    // all-ones index sits at position 6, the number queried below.
    font->m_CharacterRects = {Glyph('a', 5), Glyph('a', 7), Glyph('b', 0), Glyph(300, 3), Glyph('c', 4, 20), Glyph('c', 9, 20),
                              Glyph(0xFFFFFFFFu, 6)};
    font->AwakeAfterLoad(kDefaultAwake);

    // m_Kerning multiplies the width: 7 * 2 = 14, where the first 'a' would give 10.
    EXPECT_EQ(font->GetCharacterWidth('a', 0, 0), 14.0f); // the later entry wins in the ASCII table
    EXPECT_EQ(font->GetCharacterWidth('a', 16, 0), 14.0f); // the font's own size is size 0, silently
    EXPECT_FALSE(font->HasCharacterInTexture('b', 0, 0));  // width 0 counts as absent
    EXPECT_TRUE(font->HasCharacter(300, 0, 0));
    EXPECT_TRUE(font->HasCharacter(6, 0, 0)); // an empty index takes its position
    EXPECT_FALSE(font->HasCharacter('z', 0, 0));
    // Checked before the override below, which is the first request that may log.
    EXPECT_EQ(capture.Text(), "");

    // A static font refuses overrides and answers as size 0.
    EXPECT_EQ(font->GetCharacterWidth('a', 20, 1), 14.0f);
    EXPECT_TRUE(capture.Contains("Font size and style overrides are only supported for dynamic fonts."));

    font->m_ConvertCase = Font::kDynamicConvertCase;
    font->m_FontNames = {"DejaVu Sans"};
    font->AwakeAfterLoad(kDefaultAwake);
    EXPECT_TRUE(font->m_CharacterRects.empty()); // a dynamic font starts with an empty atlas
    // Filled in after waking, which would have emptied the list, so the lookup is rebuilt by hand.
    font->m_CharacterRects = {Glyph('c', 4, 20), Glyph('c', 9, 20)};
    font->BuildCharacterLookup();
    EXPECT_EQ(font->GetCharacterWidth('c', 20, 0), 8.0f); // the earlier entry wins in the sorted list
    // 'c' exists at size 20 only. A dynamic font doesn't substitute another size, and the missing
    // glyph measures 0.
    EXPECT_EQ(font->GetCharacterWidth('c', 16, 0), 0.0f);
    // Neither 32 nor 31 is in the glyph list, so for a dynamic font this answer doesn't depend on
    // what the atlas holds.
    EXPECT_TRUE(font->HasCharacter(' ', 0, 0));
    EXPECT_FALSE(font->HasCharacter(31, 0, 0));
    Rectf vert, uv;
    // Starts as true so that the check for false proves a failed lookup writes its outputs.
    bool flipped = true;
    EXPECT_FALSE(font->GetCharacterRects('q', 0, 0, vert, uv, flipped));
    EXPECT_EQ(uv, Rectf(0, 0, 0, 0));
    EXPECT_FALSE(flipped);

    // Added at size 16, the font's own, and found below at size 0 with the same style 2. No
    // rebuild of the lookup is needed in between.
    font->AddCharacterInfo(Rectf(0, 0, 1, 1), Rectf(1, 2, 3, -4), 'q', true, 16, 2, 11);
    ASSERT_TRUE(font->GetCharacterRects('q', 0, 2, vert, uv, flipped));
    EXPECT_EQ(vert, Rectf(1, 2, 3, -4));
    EXPECT_TRUE(flipped);
}

TEST_F(FontAssetTest, LineSpacingAndSizeForLineHeight)
{
    Font* font = NewFont();
    font->m_FontSize = 16;
    font->m_LineSpacing = 20;
    // Spacing scales with the size: 20 * 32 / 16 = 40. The inverse below is 16 * 10 / 20 = 8.
    EXPECT_EQ(font->GetLineSpacing(32), 40.0f);
    EXPECT_EQ(font->GetLineSpacing(0), 20.0f);
    EXPECT_EQ(font->GetFontSizeForLineHeight(10), 8.0f);
    font->m_LineSpacing = 0; // damaged data
    EXPECT_EQ(font->GetFontSizeForLineHeight(10), 16.0f);
    // Both fields are now 0, and plain scaling would compute 0 * 32 / 0, a NaN. The result must be
    // 0.
    font->m_FontSize = 0;
    EXPECT_EQ(font->GetLineSpacing(32), 0.0f);
}

TEST_F(FontAssetTest, OldFormatPixelScale)
{
    Texture2D* texture = static_cast<Texture2D*>(Texture2D::Produce(kMemTexture, kCreateObjectDefault));
    AssignNewInstanceId(texture);
    texture->ResetFields();
    ASSERT_TRUE(texture->InitTexture(256, 4, kTexFormatAlpha8, 0, 1));
    struct Case
    {
        Texture* texture;
        float scale;
    };
    for (const Case& c : {Case{texture, 2.0f}, Case{nullptr, 1.0f}})
    {
        Font* font = NewFont();
        font->m_Texture = c.texture;
        // A negative stored scale is converted on loading. The expected 2 is 512 / 256, its
        // magnitude over the texture width, and without a texture the scale becomes 1. Spacing and
        // glyph metrics are divided by it: 10 becomes 5, the width 8 becomes 4 and the rect 0.5 by
        // -0.5.
        font->m_PixelScale = -512;
        font->m_LineSpacing = 10;
        font->m_CharacterRects = {Glyph('a', 8)};
        font->AwakeAfterLoad(kDidLoadFromDisk);
        EXPECT_EQ(font->m_PixelScale, c.scale);
        EXPECT_EQ(font->m_LineSpacing, 10 / c.scale);
        Rectf vert, uv;
        bool flipped;
        ASSERT_TRUE(font->GetCharacterRects('a', 0, 0, vert, uv, flipped));
        EXPECT_EQ(vert, Rectf(0, 0, 1 / c.scale, -1 / c.scale));
        EXPECT_EQ(font->GetCharacterWidth('a', 0, 0), 8 / c.scale);
    }
}

TEST_F(FontAssetTest, SerializedFormRoundTrips)
{
    Font* font = NewFont();
    font->m_FontSize = 12;
    font->m_CharacterRects = {Glyph('a', 5)};
    // File order is kept; the search finds pairs with bytes above 127 whatever the order.
    font->m_KerningValues = {{{'A', 'V'}, -2.0f}, {{0xE9, 'a'}, 1.5f}, {{'A', 0xC4}, -1.0f}, {{'T', 'o'}, -3.0f}};
    font->m_FontNames = {"One", "Two"};
    font->SetName("F");
    ByteArray bytes = WriteFont(font);

    Font* copy = NewFont();
    ReadFont(copy, bytes);
    EXPECT_STREQ(copy->GetName(), "F");
    EXPECT_EQ(copy->m_KerningValues, font->m_KerningValues);
    EXPECT_EQ(copy->m_FontNames, font->m_FontNames);
    EXPECT_EQ(copy->m_FontSize, 12);
    EXPECT_EQ(copy->GetCharacterWidth('a', 0, 0), 5.0f);
    struct Pair
    {
        uint32_t first, second;
        float offset;
    };
    for (const Pair& p : {Pair{'A', 'V', -2}, Pair{0xE9, 'a', 1.5f}, Pair{'A', 0xC4, -1}, Pair{'T', 'o', -3}})
    {
        float offset = 0;
        EXPECT_TRUE(copy->FindKerning(p.first, p.second, offset)) << p.first << " " << p.second;
        EXPECT_EQ(offset, p.offset);
    }
    float none = 0;
    // Pairs are ordered: 'A' then 'V' is stored, 'V' then 'A' is not.
    EXPECT_FALSE(copy->FindKerning('V', 'A', none));

    // m_FontSize is a float in the file: 12.7 reads as 12, a huge or NaN value saturates.
    copy->m_FontSize = 0;
    ByteArray plain = WriteFont(copy);
    // Same content as plain, but kept unpatched as the reference for the search below.
    const ByteArray zero = WriteFont(copy);
    copy->m_FontSize = 1;
    const ByteArray one = WriteFont(copy);
    size_t at = 0; // the field follows an alignment: a whole word differs
    // Finds the field by comparing files that differ only in m_FontSize. The step is a word
    // because 0.0f and 1.0f share their low bytes, so on a little-endian machine a bytewise search
    // would stop two bytes into the field.
    while (at + 4 <= zero.size() && std::memcmp(&zero[at], &one[at], 4) == 0)
        at += 4;
    // If no word differs, the loop runs to the end, and this stops the test before the memcpy
    // below writes past the array.
    ASSERT_LE(at + 4, zero.size());
    // In C++, converting a NaN or an out-of-range float to int is undefined, so the reader has to
    // handle both itself: 3e10 becomes the largest int and NaN becomes 0.
    for (auto [value, expected] : {std::pair{12.7f, 12}, std::pair{3e10f, std::numeric_limits<int>::max()}, std::pair{NAN, 0}})
    {
        std::memcpy(&plain[at], &value, 4);
        Font* read = NewFont();
        ReadFont(read, plain);
        EXPECT_EQ(read->m_FontSize, expected) << value;
    }
}

TEST_F(FontAssetTest, DynamicFontDropsGlyphPlacementsAndReopensItsFaces)
{
    ConsoleCapture capture;
    Font* font = NewFont();
    font->m_ConvertCase = Font::kDynamicConvertCase;
    font->m_FontData = ReadDejaVu("DejaVuSans.ttf");
    font->m_FontSize = 16;
    font->m_CharacterRects = {Glyph('a', 5)};
    ByteArray bytes = WriteFont(font);

    Font* copy = NewFont();
    // After the read neither this 'b' nor the 'a' of the source font may be left, whichever side
    // drops them.
    copy->m_CharacterRects = {Glyph('b', 5)};
    ReadFont(copy, bytes);
    EXPECT_TRUE(copy->m_CharacterRects.empty());
    EXPECT_TRUE(capture.Contains("Font does not contain font names!"));
    EXPECT_EQ(copy->m_FontNames, (std::vector<std::string>{"DejaVu Sans", "Arial"}));
    RenderedGlyph glyph;
    ASSERT_TRUE(copy->RenderGlyph('W', 0, 0, kFontGlyphSizeLimit, glyph));
    // Kept aside because glyph is overwritten by the bold rendering below.
    const unsigned plainWidth = glyph.width;

    // Read again over open faces, now with the bold file: the old faces close first (the
    // sanitizer sees any read of the freed bytes).
    font->m_FontData = ReadDejaVu("DejaVuSans-Bold.ttf");
    font->m_FontNames = {"DejaVu Sans"};
    ReadFont(copy, WriteFont(font));
    ASSERT_TRUE(copy->RenderGlyph('W', 0, 0, kFontGlyphSizeLimit, glyph));
    EXPECT_GT(glyph.width, plainWidth);
    // The same character rendered just above, so only the size 5000 can make this fail. The next
    // call fails for its character instead, an ideograph the face doesn't contain.
    EXPECT_FALSE(copy->RenderGlyph('W', 5000, 0, kFontGlyphSizeLimit, glyph));
    EXPECT_FALSE(copy->RenderGlyph(0x4E2D, 0, 0, kFontGlyphSizeLimit, glyph));
}
} // namespace
