// A text mesh as the player draws it, headless on the OpenGL ES 3.0 device (Mesa): "Kyrel" in
// the built-in font (DejaVu Sans) at 32 pixels, white on black, into a 256 x 64 render texture
// under an orthographic camera of one pixel per layout pixel, the glyph texture point filtered.
// Each glyph must show FreeType's own rendering of it, placed at the layout's pen position; the
// frame is also kept as a golden image. The player starts over the bundled data
// (BundledDataFolder), whose built-in resources hold the font and its material.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>
#include <ft2build.h>
#include FT_FREETYPE_H
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/IMGUI/Font.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/TextGeneratorCache.h"
#include "Runtime/Meshes/TextMesh.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"
#include "tests/support/HeadlessGLES3Player.h"
#include "tests/support/PNGTestSupport.h"

namespace
{
const int kWidth = 256, kHeight = 64;
const int kLayer = 30;
const int kTextSize = 32;
const char* const kText = "Kyrel";
// Where the layout's origin (its first line's top left) and its baseline land, in pixels from
// the frame's top left.
const int kLeft = 8;
const int kBaselineRow = 44;
const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

::testing::Environment* const s_TextPixelEnvironment = ::testing::AddGlobalTestEnvironment(new headlessplayer::Environment);

// One glyph as FreeType renders it, with no hinting (the font's rendering mode 0).
struct ReferenceGlyph
{
    int left = 0, top = 0, width = 0, rows = 0;
    std::vector<uint8_t> coverage; // rows x width, top row first
};

class TextMeshPixels : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(headlessplayer::Start(kWidth, kHeight));
        ASSERT_EQ(FT_Init_FreeType(&m_FreeType), 0);
        ASSERT_EQ(FT_New_Face(m_FreeType, kDejaVuSans, 0, &m_Face), 0) << kDejaVuSans << " (fonts-dejavu-core)";
        ASSERT_EQ(FT_Set_Char_Size(m_Face, 0, kTextSize * 64, 72, 72), 0);

        m_Target = static_cast<RenderTexture*>(CreateObjectByClassId(kClassID_RenderTexture, 0, kMemBaseObject, kCreateObjectDefault));
        m_Target->SetWidth(kWidth);
        m_Target->SetHeight(kHeight);
        ASSERT_TRUE(m_Target->Create());
        // Seeing x in [0, 256] and y in [-64, 0]: a world unit is a pixel, pixel edges on whole units.
        m_CameraObject = CreateGameObjectWithComponents("Text camera", "Transform", "Camera", nullptr);
        ASSERT_NE(nullptr, m_CameraObject);
        m_CameraObject->GetTransform()->SetPosition(Vector3f(kWidth / 2.0f, -kHeight / 2.0f, -10.0f));
        Camera* camera = static_cast<Camera*>(m_CameraObject->FindComponentExact(kClassID_Camera));
        camera->SetClearFlags(kCameraClearSolidColor);
        camera->SetBackgroundColor(ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f));
        camera->SetOrthographic(true);
        camera->SetOrthographicSize(kHeight / 2.0f);
        camera->SetCullingMask(1u << kLayer);
        camera->SetDepth(10.0f);
        camera->SetTargetTexture(m_Target);
    }

    void TearDown() override
    {
        RenderTexture::SetActive(nullptr, 0, -1, 0);
        for (GameObject* gameObject : {m_TextObject, m_CameraObject})
            if (gameObject != nullptr)
                DestroyGameObjectHierarchy(*gameObject);
        if (m_Target != nullptr)
            DestroyObjectChecked(m_Target);
        if (m_Face != nullptr)
            FT_Done_Face(m_Face);
        if (m_FreeType != nullptr)
            FT_Done_FreeType(m_FreeType);
    }

    ReferenceGlyph RenderWithFreeType(char c)
    {
        ReferenceGlyph glyph;
        EXPECT_EQ(FT_Load_Char(m_Face, FT_ULong(c), FT_LOAD_NO_HINTING), 0) << c;
        EXPECT_EQ(FT_Render_Glyph(m_Face->glyph, FT_RENDER_MODE_NORMAL), 0) << c;
        const FT_Bitmap& bitmap = m_Face->glyph->bitmap;
        glyph.left = m_Face->glyph->bitmap_left;
        glyph.top = m_Face->glyph->bitmap_top;
        glyph.width = int(bitmap.width);
        glyph.rows = int(bitmap.rows);
        for (int row = 0; row < glyph.rows; row++)
            glyph.coverage.insert(glyph.coverage.end(), bitmap.buffer + row * bitmap.pitch, bitmap.buffer + row * bitmap.pitch + glyph.width);
        return glyph;
    }

    std::vector<uint8_t> ReadTarget()
    {
        RenderTexture::SetActive(m_Target, 0, -1, 0);
        std::vector<uint8_t> frame(size_t(kWidth) * kHeight * 4, 0);
        EXPECT_TRUE(GetGfxDevice().CaptureScreenshot(0, 0, kWidth, kHeight, frame.data()));
        RenderTexture::SetActive(nullptr, 0, -1, 0);
        return frame;
    }

    FT_Library m_FreeType = nullptr;
    FT_Face m_Face = nullptr;
    RenderTexture* m_Target = nullptr;
    GameObject* m_CameraObject = nullptr;
    GameObject* m_TextObject = nullptr;
};

TEST_F(TextMeshPixels, EachGlyphIsFreeTypesOwnRenderingAtTheLayoutsPenPosition)
{
    m_TextObject = CreateGameObjectWithComponents("Kyrel", "Transform", "MeshRenderer", "TextMesh", nullptr);
    ASSERT_NE(nullptr, m_TextObject);
    m_TextObject->SetLayer(kLayer);
    TextMesh& text = *static_cast<TextMesh*>(m_TextObject->FindComponentExact(kClassID_TextMesh));
    Font* font = text.GetFont();
    ASSERT_NE(nullptr, font);
    ASSERT_TRUE(font->IsDynamic());
    ASSERT_EQ(font->m_FontNames.front(), "DejaVu Sans");
    ASSERT_NE(nullptr, static_cast<Material*>(font->m_DefaultMaterial));
    MeshRenderer& renderer = *static_cast<MeshRenderer*>(m_TextObject->FindComponentExact(kClassID_MeshRenderer));
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(font->m_DefaultMaterial, 0);

    // Anchored at its upper left (the default), the text's layout y grows downwards from the
    // object; its baseline lies the font's ascent, scaled to the size, below the top. The object
    // sits where that baseline falls on a pixel edge.
    const float baseline = font->m_Ascent * float(kTextSize) / float(font->m_FontSize);
    m_TextObject->GetTransform()->SetPosition(Vector3f(float(kLeft), baseline - float(kBaselineRow), 0.0f));
    text.m_FontSize = kTextSize;
    text.m_CharacterSize = 1.0f / font->m_PixelScale;
    text.SetText(kText);
    Texture* glyphs = font->m_Texture;
    ASSERT_NE(nullptr, glyphs);
    glyphs->SetFilterMode(kTexFilterNearest);

    // The pen positions the layout used.
    TextGeneratorCacheEntry* entry = TextGeneratorCache::Get(UTF16String(kText), font, text.m_Anchor, text.m_Alignment, text.m_RichText, false,
                                                             ColorRGBA32(255, 255, 255, 255), kTextSize, 0, text.m_TabSize, text.m_LineSpacing,
                                                             text.m_FontStyle);
    ASSERT_NE(nullptr, entry);
    const std::string characters = kText;
    ASSERT_EQ(entry->cursorPositions.size(), characters.size() + 1);

    // What the frame should hold: each glyph's coverage at its pen position, drawn in order
    // with the text shader's blend (white at the coverage's alpha over what is there).
    std::vector<float> expected(size_t(kWidth) * kHeight, 0.0f);
    struct Box
    {
        char c;
        int x, y, width, rows;
    };
    std::vector<Box> boxes;
    for (size_t i = 0; i < characters.size(); i++)
    {
        const ReferenceGlyph glyph = RenderWithFreeType(characters[i]);
        const float penX = entry->cursorPositions[i].x;
        ASSERT_EQ(penX, std::floor(penX)) << characters[i]; // whole advances: glyphs land on pixels
        const Box box{characters[i], kLeft + int(penX) + glyph.left, kBaselineRow - glyph.top, glyph.width, glyph.rows};
        ASSERT_GE(box.x, 0);
        ASSERT_GE(box.y, 0);
        ASSERT_LE(box.x + box.width, kWidth);
        ASSERT_LE(box.y + box.rows, kHeight);
        for (int row = 0; row < box.rows; row++)
            for (int column = 0; column < box.width; column++)
            {
                const float alpha = glyph.coverage[size_t(row) * size_t(box.width) + size_t(column)] / 255.0f;
                float& value = expected[size_t(box.y + row) * kWidth + size_t(box.x + column)];
                value = alpha + value * (1.0f - alpha);
            }
        boxes.push_back(box);
    }

    headlessplayer::RunFrames(1);
    const std::vector<uint8_t> frame = ReadTarget(); // rows bottom-up
    auto drawn = [&](int x, int rowFromTop) { return PixelAt(frame, x, kHeight - 1 - rowFromTop, kWidth); };

    // Glyph by glyph: red, green and blue all equal the expected coverage within 2/255.
    for (const Box& box : boxes)
    {
        int off = 0, lit = 0;
        std::string first;
        for (int row = box.y; row < box.y + box.rows; row++)
            for (int x = box.x; x < box.x + box.width; x++)
            {
                const int want = UnitToByte(expected[size_t(row) * kWidth + size_t(x)]);
                lit += want > 0;
                const uint8_t* pixel = drawn(x, row);
                for (int channel = 0; channel < 3; channel++)
                    if (std::abs(int(pixel[channel]) - want) > 2)
                    {
                        if (off++ == 0)
                            first = std::to_string(x) + "," + std::to_string(row) + ": " + std::to_string(pixel[channel]) + " for " + std::to_string(want);
                        break;
                    }
            }
        EXPECT_GT(lit, box.width * box.rows / 4) << box.c;
        EXPECT_EQ(off, 0) << "'" << box.c << "' (" << box.width << " x " << box.rows << " at " << box.x << "," << box.y << "): " << off
                          << " pixels off, first at " << first << " (rows from the top)";
    }
    // Nothing outside the glyphs.
    int stray = 0;
    for (int row = 0; row < kHeight; row++)
        for (int x = 0; x < kWidth; x++)
            if (UnitToByte(expected[size_t(row) * kWidth + size_t(x)]) == 0 && (drawn(x, row)[0] > 2 || drawn(x, row)[1] > 2 || drawn(x, row)[2] > 2))
                stray++;
    EXPECT_EQ(stray, 0);

    ExpectMatchesGolden("TextMeshKyrel.png", frame, kWidth, kHeight, 2, 0);
}
} // namespace
