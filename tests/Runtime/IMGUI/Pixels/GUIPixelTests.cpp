// The native GUI as the device draws it, headless on the OpenGL ES 3.0 device (Mesa), into a
// 128 x 64 render texture: a style's 16 x 16 background with borders of 4 drawn into
// (10, 10, 64, 32) inside a clip of (0, 0, 40, 64). The player starts over the bundled data,
// whose built-in resources hold the GUI shaders.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/IMGUI/Font.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyleDrawing.h"
#include "Runtime/IMGUI/GUITextureDrawing.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Meshes/TextGeneratorCache.h"
#include "tests/Runtime/IMGUI/Pixels/GUIPixelTarget.h"
#include "tests/support/HeadlessGLES3Player.h"
#include "tests/support/PNGTestSupport.h"

namespace
{
using guipixels::kHeight;
using guipixels::kWidth;

::testing::Environment* const s_GUIPixelEnvironment = ::testing::AddGlobalTestEnvironment(new headlessplayer::Environment);

// Texel (x, y): red in the 4-texel border ring, green inside; blue in the bottom-left corner
// texel so orientation shows.
ColorRGBAf BackgroundTexel(int x, int y)
{
    if (x == 0 && y == 0)
        return ColorRGBAf(0, 0, 1, 1);
    // On 16 texels the ring is 0 to 3 and 12 to 15 each way: (3, 8) and (12, 8) come out red, (4,
    // 4) and (11, 11) green.
    const bool border = x < 4 || y < 4 || x >= 12 || y >= 12;
    return border ? ColorRGBAf(1, 0, 0, 1) : ColorRGBAf(0, 1, 0, 1);
}

// Gives each test its own target and background texture. A test calls BeginRepaint, draws, leaves
// the GUI clip itself and only then reads the target, since ReadTarget makes the target inactive
// again.
class GUIPixels : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(headlessplayer::Start(kWidth, kHeight));
        m_Target = guipixels::MakeTarget();
        ASSERT_NE(nullptr, m_Target);
        m_Background = static_cast<Texture2D*>(CreateObjectByClassId(kClassID_Texture2D, 0, kMemTexture, kCreateObjectDefault));
        m_Background->ResetFields();
        ASSERT_TRUE(m_Background->InitTexture(16, 16, kTexFormatRGBA32, 0, 1));
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                m_Background->SetPixel(0, x, y, BackgroundTexel(x, y));
        // Nearest sampling keeps each pixel a pure texel colour; a blending filter could mix red
        // and green at the border's edge, where the test asks for exactly 0 and 255.
        m_Background->SetFilterMode(kTexFilterNearest);
        m_Background->Apply(false, false);
    }
    void TearDown() override
    {
        // The target must not stay active while it is deleted, even when a test ended before it
        // reached ReadTarget.
        RenderTexture::SetActive(nullptr, 0, -1, 0);
        DeleteObject(m_Target);
        DeleteObject(m_Background);
    }

    // A repaint into the cleared target, the GUI clip entered.
    GUIState& BeginRepaint()
    {
        RenderTexture::SetActive(m_Target, 0, -1, 0);
        const float black[4] = {0, 0, 0, 1};
        GetGfxDevice().Clear(kGfxClearColor, black, 1.0f, 0);
        GUIState& state = GetGUIState();
        GUIEvent repaint;
        repaint.type = kGUIRepaint;
        state.SetEvent(repaint);
        // The event has to be set before this, because the clip is entered with the state's
        // current event. The state is the one GetGUIState hands out everywhere, so each caller
        // must match this entry with ExitGUIClip.
        GUIClip::EnterGUIClip(state.clipState, state.GetEvent());
        return state;
    }

    std::vector<uint8_t> ReadTarget() { return guipixels::ReadTarget(m_Target); }

    RenderTexture* m_Target = nullptr;
    Texture2D* m_Background = nullptr;
};

TEST_F(GUIPixels, ABorderedBackgroundKeepsItsBordersAndStaysInItsClip)
{
    GUIState& state = BeginRepaint();
    // The quad spans x 10 to 73, so this clip cuts it at x 40 and its right border at 70 to 73
    // must not appear.
    GUIClip::Push(state.clipState, state.GetEvent(), Rectf(0, 0, 40, 64), Vector2f(0, 0), Vector2f(0, 0), false);
    GUIStyle style;
    style.m_Normal.m_Background.instanceID = m_Background->GetInstanceID();
    // With 4 on each side the corners keep their size, and the middle 8 x 8 texels stretch over 56
    // x 24 pixels (64 - 8 by 32 - 8).
    style.m_Border = RectOffset{4, 4, 4, 4};
    GUIStyleDrawing::Draw(state, style, Rectf(10, 10, 64, 32), GUIContent(), false, false, false, false);
    GUIClip::Pop(state.clipState, state.GetEvent());
    GUIClip::ExitGUIClip(state.clipState, state.GetEvent());

    const std::vector<uint8_t> frame = ReadTarget(); // rows bottom-up
    // Row 0 of the frame is the bottom one, so y 20 from the top reads row 64 - 1 - 20 = 43.
    const auto at = [&](int x, int y) { return PixelAt(frame, x, kHeight - 1 - y, kWidth); }; // y from the top
    // Every pixel right of x 40 is untouched.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 40; x < kWidth; ++x)
            ASSERT_EQ(0, at(x, y)[0] + at(x, y)[1] + at(x, y)[2]) << x << ", " << y;
    // The left border: 4 red columns at 10..13, green from 14; top border rows 10..13.
    for (int x = 10; x < 14; ++x)
        EXPECT_EQ(255, at(x, 20)[0]) << x;
    EXPECT_EQ(255, at(14, 20)[1]);
    EXPECT_EQ(0, at(14, 20)[0]);
    EXPECT_EQ(255, at(20, 13)[0]);
    EXPECT_EQ(255, at(20, 14)[1]);
    // Outside the quad: black.
    EXPECT_EQ(0, at(9, 20)[0] + at(9, 20)[1]);
    EXPECT_EQ(0, at(20, 9)[0] + at(20, 9)[1]);
    ExpectMatchesGolden("GUIStyleBackgroundClip.png", frame, kWidth, kHeight, 2, 0);
}

// Checks the label against a second rendering: FreeType rasterises the same letters here, the
// cached layout says where each one goes, and the two pictures are compared pixel by pixel.
TEST_F(GUIPixels, ALabelDrawsItsGlyphs)
{
    GUIState& state = BeginRepaint();
    GUIStyle style;
    // White on black makes a pixel's red value equal the glyph's coverage, which the comparison
    // below relies on.
    static_cast<ColorRGBAf&>(style.m_Normal.m_TextColor) = ColorRGBAf(1, 1, 1, 1);
    // Glyphs sampled texel for texel, so the frame shows the rasteriser's coverage itself.
    if (Font* current = GetCurrentFont(style))
        if (Texture* glyphs = current->m_Texture)
            glyphs->SetFilterMode(kTexFilterNearest);
    GUIContent content;
    content.text = UTF16String("OK");
    GUIStyleDrawing::Draw(state, style, Rectf(50, 10, 60, 30), content, false, false, false, false);
    GUIClip::ExitGUIClip(state.clipState, state.GetEvent());
    const std::vector<uint8_t> frame = ReadTarget();
    const auto at = [&](int x, int y) { return PixelAt(frame, x, kHeight - 1 - y, kWidth); };

    // Where the style placed each glyph: the cached layout's quads at its aligned origin in the
    // text rect (upper left of the drawn rect, no padding).
    Font* font = GetCurrentFont(style);
    ASSERT_NE(nullptr, font);
    TextGeneratorCacheEntry* entry =
        TextGeneratorCache::Get(content.text, font, 0, 0, true, true, ColorRGBA32(255, 255, 255, 255), 0, 0, 16, 1, 0);
    ASSERT_NE(nullptr, entry);
    Mesh* mesh = entry->GetMesh();
    ASSERT_NE(nullptr, mesh);
    std::vector<Vector3f> positions(mesh->GetVertexCount());
    mesh->GetVertices(positions.data());
    // The rect is cut to the text's own size, which leaves alignment no spare room to move the
    // text within it.
    const Vector2f origin = TextLayoutPlacement::GetAlignedOrigin(*entry, Rectf(50, 10, entry->bounds.width, entry->bounds.height));

    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ASSERT_EQ(0, FT_Init_FreeType(&library));
    ASSERT_EQ(0, FT_New_Face(library, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, &face));
    // FreeType takes the size in 64ths of a point, and at 72 dpi a point is a pixel: a size of 16
    // would be passed as 1024. A width of 0 means the same as the height.
    ASSERT_EQ(0, FT_Set_Char_Size(face, 0, font->m_FontSize * 64, 72, 72));
    std::vector<int> expected(size_t(kWidth) * kHeight, 0);
    const char* const text = "OK";
    for (int i = 0; i < 2; ++i)
    {
        // Each load replaces the face's one glyph slot, so the bitmap is copied out before the
        // next letter. Hinting is off because it would alter the outlines and with them the
        // coverage.
        ASSERT_EQ(0, FT_Load_Char(face, FT_ULong(text[i]), FT_LOAD_NO_HINTING));
        ASSERT_EQ(0, FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL));
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        float left = 1e9f, top = 1e9f;
        // Glyph i owns vertices 4i to 4i + 3, so the K uses 4 to 7. The smallest x and y of the
        // four give its top left corner, whatever order they come in.
        for (int v = 4 * i; v < 4 * i + 4; ++v)
        {
            left = std::min(left, positions[size_t(v)].x + origin.x);
            top = std::min(top, positions[size_t(v)].y + origin.y);
        }
        // Rows step by pitch, not width, since FreeType may pad them. The values land in expected
        // with rows from the top, the way the at helper counts y.
        for (unsigned row = 0; row < bitmap.rows; ++row)
            for (unsigned column = 0; column < bitmap.width; ++column)
                expected[size_t(int(top) + int(row)) * kWidth + size_t(int(left) + int(column))] = bitmap.buffer[row * unsigned(bitmap.pitch) + column];
    }
    // The face goes first, as FT_Done_FreeType also destroys the faces the library still holds.
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    int off = 0, lit = 0;
    std::string first;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            const int want = expected[size_t(y) * kWidth + size_t(x)];
            lit += want > 0;
            // A difference of up to 2 passes. The counter rises only beyond that, so the message
            // describes the first bad pixel.
            if (std::abs(int(at(x, y)[0]) - want) > 2 && off++ == 0)
                first = std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(at(x, y)[0]) + " for " + std::to_string(want);
        }
    // Without this, blank bitmaps and a blank frame would agree and the test would pass.
    EXPECT_GT(lit, 40);
    EXPECT_EQ(0, off) << "first at " << first;
    ExpectMatchesGolden("GUILabelOK.png", frame, kWidth, kHeight, 2, 0);
}
} // namespace

namespace
{
// Labels in turn of different colours share the text material: each is drawn in its own.
TEST_F(GUIPixels, SuccessiveLabelsKeepTheirOwnColours)
{
    GUIState& state = BeginRepaint();
    GUIStyle red, green;
    static_cast<ColorRGBAf&>(red.m_Normal.m_TextColor) = ColorRGBAf(1, 0, 0, 1);
    static_cast<ColorRGBAf&>(green.m_Normal.m_TextColor) = ColorRGBAf(0, 1, 0, 1);
    GUIContent content;
    content.text = UTF16String("OK");
    // The four 36 x 26 rects do not overlap and end by x 120 and y 60, inside the target. Their
    // order covers a repeated colour, a change and a change back.
    const struct { const GUIStyle* style; float x, y; } labels[] = {{&red, 4, 4}, {&red, 44, 4}, {&green, 84, 4}, {&red, 4, 34}};
    Material* textMaterial = GetGUIMaterial(kGUIMaterialClipText);
    ASSERT_NE(nullptr, textMaterial);
    FastPropertyName colorName;
    colorName.Init("_Color");
    for (const auto& label : labels)
    {
        // The material is read straight after each draw, because the next label may overwrite its
        // colour.
        GUIStyleDrawing::Draw(state, *label.style, Rectf(label.x, label.y, 36, 26), content, false, false, false, false);
        // The text material carries each label's colour as it is drawn.
        EXPECT_EQ(static_cast<const ColorRGBAf&>(label.style->m_Normal.m_TextColor).r, textMaterial->GetColor(colorName.index).r) << label.x;
        EXPECT_EQ(static_cast<const ColorRGBAf&>(label.style->m_Normal.m_TextColor).g, textMaterial->GetColor(colorName.index).g) << label.x;
    }
    GUIClip::ExitGUIClip(state.clipState, state.GetEvent());
    const std::vector<uint8_t> frame = ReadTarget();
    for (const auto& label : labels)
    {
        // Glyph edges can be dim, so the peak of each channel over the label's rect is taken. A
        // red label must peak above 200 in red and stay at 0 in green and blue; a colour carried
        // over from another label would light the wrong channel.
        int brightest[3] = {0, 0, 0};
        for (int y = int(label.y); y < int(label.y) + 26; ++y)
            for (int x = int(label.x); x < int(label.x) + 36; ++x)
                for (int c = 0; c < 3; ++c)
                    brightest[c] = std::max(brightest[c], int(PixelAt(frame, x, kHeight - 1 - y, kWidth)[c]));
        const bool isRed = label.style == &red;
        EXPECT_GT(brightest[isRed ? 0 : 1], 200) << label.x << "," << label.y;
        EXPECT_EQ(0, brightest[isRed ? 1 : 0]) << label.x << "," << label.y;
        EXPECT_EQ(0, brightest[2]) << label.x << "," << label.y;
    }
}
} // namespace
