// The GUI's triangle and label drawing as they reach the dynamic vertex buffer, and the device
// state a repaint's clip leaves, over the started player on a null device.
#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/IMGUI/Font.h"
#include "Runtime/IMGUI/GUIClip.h"
#include "Runtime/IMGUI/GUIPixelSnap.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyleDrawing.h"
#include "Runtime/IMGUI/GUITextureDrawing.h"
#include "Runtime/IMGUI/GUITextureGeometry.h"
#include "Runtime/Meshes/TextGeneratorCache.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "tests/support/LiveEngine.h"

namespace
{
::testing::Environment* const s_TextureDrawingEnvironment = ::testing::AddGlobalTestEnvironment(new liveengine::Environment);

struct SizedScreen : ScreenManager
{
    SizedScreen()
    {
        m_Width = 320;
        m_Height = 240;
    }
};

class GUITextureDrawingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string text;
        ASSERT_TRUE(liveengine::Start(&text)) << text;
        // The player here starts without a device: a null one stays for the rest of the process,
        // since the GUI shaders' device parts made now are released at the end.
        if (GetGfxDevicePtr() == nullptr)
        {
            static NullGfxDevice s_Device;
            SetGfxDevice(&s_Device);
        }
        m_VBO = dynamic_cast<NullDynamicVBO*>(&GetGfxDevice().GetDynamicVBO());
        if (m_VBO == nullptr)
            GTEST_SKIP() << "not the null device";
    }

    // The floats and raw words of the last chunk's vertex n (stride in floats).
    std::vector<uint32_t> Words(int vertex, int stride) const
    {
        std::vector<uint32_t> out(static_cast<size_t>(stride));
        std::memcpy(out.data(), m_VBO->GetVertexData().data() + size_t(vertex) * size_t(stride) * 4, size_t(stride) * 4);
        return out;
    }
    static float AsFloat(uint32_t word)
    {
        float f;
        std::memcpy(&f, &word, 4);
        return f;
    }
    static uint32_t Bits(ColorRGBA32 c)
    {
        uint32_t word;
        std::memcpy(&word, &c, 4);
        return word;
    }

    NullDynamicVBO* m_VBO = nullptr;
};

TEST_F(GUITextureDrawingTest, VerticesAreMovedAndClippedWithTheirColourBitsUntouched)
{
    Material* material = GetGUIMaterial(kGUIMaterialClip);
    ASSERT_NE(nullptr, material);
    // Colours whose bits read as a signalling NaN and as a denormal: no arithmetic may touch them.
    const ColorRGBA32 colors[3] = {ColorRGBA32(1, 2, 0x81, 0x7F), ColorRGBA32(255, 255, 0x7F, 0), ColorRGBA32(10, 20, 30, 255)};
    GUITextureVertex vertices[3];
    for (int i = 0; i < 3; ++i)
        vertices[i] = GUITextureVertex{Vector3f(float(i) * 10.0f, float(i) * 5.0f + 1.0f, 7.0f), colors[i], Vector2f(0.25f * float(i), 0.5f)};
    const uint16_t indices[3] = {0, 1, 2};
    const Matrix4x4f clip = GUIClip::ClipTextureMatrix(Rectf(0, 0, 100, 50));
    const Vector2f offset(3.0f, -2.0f);

    DrawGUITriangles(vertices, 3, indices, 3, *material, &clip, offset);
    for (int i = 0; i < 3; ++i)
    {
        const std::vector<uint32_t> w = Words(i, 8);
        const float x = vertices[i].position.x + offset.x, y = vertices[i].position.y + offset.y;
        EXPECT_EQ(x, AsFloat(w[0]));
        EXPECT_EQ(y, AsFloat(w[1]));
        EXPECT_EQ(0.0f, AsFloat(w[2])); // z is always 0
        EXPECT_EQ(Bits(colors[i]), w[3]) << "vertex " << i;
        EXPECT_EQ(vertices[i].uv.x, AsFloat(w[4]));
        EXPECT_EQ(vertices[i].uv.y, AsFloat(w[5]));
        EXPECT_FLOAT_EQ(clip.Get(0, 0) * x + clip.Get(0, 3), AsFloat(w[6]));
        EXPECT_FLOAT_EQ(clip.Get(1, 1) * y + clip.Get(1, 3), AsFloat(w[7]));
    }

    // Without a clip: position, colour and UV only, moved the same way.
    DrawGUITriangles(vertices, 3, indices, 3, *GetGUIMaterial(kGUIMaterialTexture), nullptr, offset);
    for (int i = 0; i < 3; ++i)
    {
        const std::vector<uint32_t> w = Words(i, 6);
        EXPECT_EQ(vertices[i].position.x + offset.x, AsFloat(w[0]));
        EXPECT_EQ(vertices[i].position.y + offset.y, AsFloat(w[1]));
        EXPECT_EQ(Bits(colors[i]), w[3]) << "vertex " << i;
    }
}

// A kept text set is written as DrawGUITriangles writes the same vertices, to the bit, whatever
// its count (the writer moves four, two and one at a time), with and without the clip.
TEST_F(GUITextureDrawingTest, KeptTextVerticesAreWrittenAsTriangleVerticesAre)
{
    Material* clipped = GetGUIMaterial(kGUIMaterialClipText);
    Material* plain = GetGUIMaterial(kGUIMaterialTexture);
    ASSERT_NE(nullptr, clipped);
    ASSERT_NE(nullptr, plain);
    const Matrix4x4f clip = GUIClip::ClipTextureMatrix(Rectf(5, 3, 100, 50));
    const Vector2f offset(3.5f, -2.0f);
    for (int count : {1, 2, 3, 4, 5, 6, 7, 9, 28})
    {
        std::vector<GUITextureVertex> vertices;
        GUITextVertexSet set;
        for (int i = 0; i < count; ++i)
        {
            // Colours whose bits read as a signalling NaN or a denormal among ordinary ones.
            const ColorRGBA32 color = i % 3 == 0 ? ColorRGBA32(1, 2, 0x81, 0x7F) : (i % 3 == 1 ? ColorRGBA32(255, 255, 0x7F, 0) : ColorRGBA32(10, 20, 30, 255));
            const Vector2f uv(0.125f * float(i), 1.0f - 0.0625f * float(i));
            vertices.push_back(GUITextureVertex{Vector3f(float(i) * 7.25f, float(i % 4) * 3.0f - 1.0f, 0.0f), color, uv});
            set.positions.push_back(Vector2f(vertices.back().position.x, vertices.back().position.y));
            set.tails.push_back(GUITextVertexTail{0.0f, color, uv});
        }
        for (int i = 0; i + 2 < count; ++i)
            set.indices.insert(set.indices.end(), {uint16_t(i), uint16_t(i + 1), uint16_t(i + 2)});
        for (const Matrix4x4f* matrix : {&clip, static_cast<const Matrix4x4f*>(nullptr)})
        {
            Material& material = matrix ? *clipped : *plain;
            const size_t bytes = size_t(count) * (matrix ? 32u : 24u);
            DrawGUITriangles(vertices.data(), count, set.indices.data(), int(set.indices.size()), material, matrix, offset);
            const std::vector<uint8_t> expected(m_VBO->GetVertexData().begin(), m_VBO->GetVertexData().begin() + ptrdiff_t(bytes));
            const std::vector<uint16_t> expectedIndices(m_VBO->GetIndexData().begin(), m_VBO->GetIndexData().begin() + ptrdiff_t(set.indices.size()));
            GUIKeptPasses passes;
            DrawGUITextVertices(set, material, passes, matrix, offset);
            EXPECT_EQ(expected, std::vector<uint8_t>(m_VBO->GetVertexData().begin(), m_VBO->GetVertexData().begin() + ptrdiff_t(bytes)))
                << count << " vertices" << (matrix ? ", clipped" : "");
            EXPECT_EQ(expectedIndices, std::vector<uint16_t>(m_VBO->GetIndexData().begin(), m_VBO->GetIndexData().begin() + ptrdiff_t(set.indices.size())));
        }
    }
}

// Kept passes follow what the material draws with: its shader changed, that shader rebuilt with
// another pass count, the material destroyed and another made (maybe at the same address).
TEST_F(GUITextureDrawingTest, KeptPassesFollowTheMaterialAndItsShader)
{
    const auto shaderText = [](int passes) {
        std::string text = "Shader \"Hidden/KeptPassesTest\" {\nProperties { _MainTex (\"Texture\", 2D) = \"white\" {} }\nSubShader {\n";
        for (int i = 0; i < passes; ++i)
            text += "Pass { ZTest Always Cull Off ZWrite Off SetTexture [_MainTex] { combine primary * texture } }\n";
        return text + "}\nFallback Off\n}\n";
    };
    const auto makeShader = [&](int passes) {
        Shader* shader = static_cast<Shader*>(CreateObjectByClassId(kClassID_Shader, 0, kMemBaseObject, kCreateObjectDefault));
        shader->ResetFields();
        EXPECT_TRUE(shader->SetScript(EngineString(shaderText(passes).c_str())));
        return shader;
    };
    Shader* one = makeShader(1);
    Shader* two = makeShader(2);
    Material* material = Material::CreateMaterial(*one, 0);
    ASSERT_NE(nullptr, material);
    GUITextVertexSet set;
    set.positions = {Vector2f(0, 0), Vector2f(10, 0), Vector2f(0, 10)};
    set.tails.assign(3, GUITextVertexTail{0.0f, ColorRGBA32(255, 255, 255, 255), Vector2f(0, 0)});
    set.indices = {0, 1, 2};
    GUIKeptPasses passes;
    // The passes drawn: each draws the three vertices.
    const auto drawn = [&](Material& with) {
        const int before = GetGfxDevice().GetStats().GetDrawStats().vertices;
        DrawGUITextVertices(set, with, passes, nullptr, Vector2f(0, 0));
        return (GetGfxDevice().GetStats().GetDrawStats().vertices - before) / 3;
    };
    EXPECT_EQ(1, drawn(*material));
    EXPECT_EQ(1, drawn(*material));
    material->SetShader(two);
    EXPECT_EQ(2, drawn(*material));
    EXPECT_TRUE(two->SetScript(EngineString(shaderText(3).c_str())));
    EXPECT_EQ(3, drawn(*material));
    DestroyObjectChecked(material);
    Material* other = Material::CreateMaterial(*one, 0);
    ASSERT_NE(nullptr, other);
    EXPECT_EQ(1, drawn(*other));
    DestroyObjectChecked(other);
    DestroyObjectChecked(two);
    DestroyObjectChecked(one);
}

// A label drawn again after the text cache dropped its layout draws the new layout, even when
// the new one takes the old one's place.
TEST_F(GUITextureDrawingTest, ALabelFollowsItsLayoutAcrossACacheFlush)
{
    const GUIStyleRenderHooks& hooks = GetGUIStyleRenderHooks();
    if (hooks.layoutText == nullptr || hooks.drawText == nullptr)
        GTEST_SKIP() << "the GUI module did not start";
    GUIStyle style;
    const Matrix4x4f clip = GUIClip::ClipTextureMatrix(Rectf(0, 0, 200, 100));
    const auto drawn = [&](const char* text) {
        const UTF16String string(text);
        const GUITextLayoutRequest request = {&style, &string, 0, 0, false, ColorRGBA32(255, 255, 255, 255), 0, 0, 0.0f};
        Vector2f size;
        const void* layout = hooks.layoutText(request, size);
        EXPECT_NE(nullptr, layout) << text;
        if (layout == nullptr)
            return 0u;
        const int before = GetGfxDevice().GetStats().GetDrawStats().vertices;
        hooks.drawText(layout, style, Rectf(0, 0, 200, 100), ColorRGBA32(255, 255, 255, 255), clip);
        return unsigned(GetGfxDevice().GetStats().GetDrawStats().vertices - before);
    };
    const unsigned two = drawn("AB");
    EXPECT_EQ(8u, two);
    EXPECT_EQ(two, drawn("AB")); // the same layout, drawn again
    FlushTextGeneratorCache();
    EXPECT_EQ(16u, drawn("ABCD"));
    FlushTextGeneratorCache();
    EXPECT_EQ(4u, drawn("A"));
}

// A label asked for again gets the layout of what it asks now: after its text, colour, size or
// font changed, a font left the registry, or the text cache dropped its entries.
TEST_F(GUITextureDrawingTest, ALabelsLayoutFollowsItsRequestAndFont)
{
    const GUIStyleRenderHooks& hooks = GetGUIStyleRenderHooks();
    if (hooks.layoutText == nullptr)
        GTEST_SKIP() << "the GUI module did not start";
    GUIStyle style;
    const auto layout = [&](const char* text, ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255), int fontSize = 0) {
        const UTF16String string(text);
        const GUITextLayoutRequest request = {&style, &string, 0, 0, false, color, fontSize, 0, 0.0f};
        Vector2f size;
        return static_cast<const TextGeneratorCacheEntry*>(hooks.layoutText(request, size));
    };
    const auto textOf = [](const TextGeneratorCacheEntry* entry) {
        return entry ? std::string(entry->text.text, entry->text.text + entry->text.length) : std::string("(none)");
    };
    const TextGeneratorCacheEntry* first = layout("AB");
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, layout("AB"));
    EXPECT_EQ("AC", textOf(layout("AC")));
    // Texts of four to eight characters differing at their start, middle or end.
    for (const char* text : {"Button 1", "Button 2", "Cutton 2", "Butxon 2", "Butt", "Buty", "Button", "Buttons 2"})
        EXPECT_EQ(text, textOf(layout(text)));
    EXPECT_EQ(ColorRGBA32(1, 2, 3, 4), layout("AC", ColorRGBA32(1, 2, 3, 4))->color);
    const TextGeneratorCacheEntry* sized = layout("AC", ColorRGBA32(255, 255, 255, 255), 30);
    EXPECT_EQ(sized, TextGeneratorCache::Get(UTF16String("AC"), GetCurrentFont(style), 0, 0, false, true, ColorRGBA32(255, 255, 255, 255), 30, 0.0f,
                                             16.0f, 1.0f, 0));

    // Flushed (a font texture rebuilt): the layout is made again and is the cache's.
    FlushTextGeneratorCache();
    const TextGeneratorCacheEntry* again = layout("AC", ColorRGBA32(255, 255, 255, 255), 30);
    EXPECT_EQ(1, TextGeneratorCache::GetEntryCount());
    EXPECT_EQ("AC", textOf(again));

    // The style's own font, then that font destroyed: the default font takes over.
    Font* builtin = GetCurrentFont(style);
    ASSERT_NE(nullptr, builtin);
    Font* own = static_cast<Font*>(CreateObjectByClassId(kClassID_Font, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(nullptr, own);
    own->ResetFields();
    own->AwakeAfterLoad(kDidLoadFromSerializedCopy);
    const int ownID = own->GetInstanceID();
    style.m_Font.instanceID = ownID;
    const TextGeneratorCacheEntry* withOwn = layout("AB");
    ASSERT_NE(nullptr, withOwn);
    EXPECT_EQ(ownID, withOwn->fontID);
    DestroyObjectChecked(own);
    const TextGeneratorCacheEntry* fallen = layout("AB");
    ASSERT_NE(nullptr, fallen);
    EXPECT_EQ(builtin->GetInstanceID(), fallen->fontID);
    style.m_Font.instanceID = 0;
    FlushTextGeneratorCache();
}

// Snapping four values at once gives what snapping each gives, to the bit.
TEST(GUIPixelSnap, FourAtOnceMatchesOneByOne)
{
    const float values[] = {0.0f, -0.0f, 0.5f, -0.5f, 0.49999997f, -0.49999997f, 1.5f, -1.5f, 10.4f, 31.0f, -2.7f, 1e-30f, -1e-30f,
                            8388607.5f, -8388607.5f, 8388608.0f, 16777217.0f, -3e9f, 3e9f, std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(), 2147483520.0f, -2147483648.0f};
    const size_t count = sizeof(values) / sizeof(values[0]);
    for (size_t i = 0; i < count; i += 4)
    {
        float in[4] = {0, 0, 0, 0}, out[4];
        for (size_t k = 0; k < 4 && i + k < count; ++k)
            in[k] = values[i + k];
        GUISnapToPixels4(in, out);
        for (size_t k = 0; k < 4; ++k)
        {
            const float expected = GUISnapToPixel(in[k]);
            uint32_t a, b;
            std::memcpy(&a, &expected, 4);
            std::memcpy(&b, &out[k], 4);
            EXPECT_EQ(a, b) << "value " << in[k];
        }
    }
}

// A repaint's top-level clip leaves the device with the GUI's viewport and projection, and an
// identity world matrix, whatever was set in between.
TEST_F(GUITextureDrawingTest, ARepaintPutsBackTheDeviceStateSetElsewhere)
{
    GfxDevice& device = GetGfxDevice();
    // The screen gives the GUI's viewport (this player runs without a host).
    const bool madeScreen = GetScreenManagerPtr() == nullptr;
    if (madeScreen)
        CreateScreenManager([]() -> ScreenManager* { return new SizedScreen; });
    ASSERT_EQ(320, GetScreenManager().GetWidth());
    GUIState gui;
    GUIEvent repaint;
    repaint.type = kGUIRepaint;
    gui.SetEvent(repaint);
    const auto enter = [&] {
        GUIClip::EnterGUIClip(gui.clipState, gui.GetEvent());
        GUIClip::ExitGUIClip(gui.clipState, gui.GetEvent());
    };
    enter();
    int viewport[4];
    device.GetViewport(viewport);
    const std::vector<int> guiViewport(viewport, viewport + 4);
    EXPECT_EQ(std::vector<int>({0, 0, 320, 240}), guiViewport);
    const Matrix4x4f guiProjection = device.GetProjectionMatrix();

    Matrix4x4f other = Matrix4x4f::identity;
    other.Get(0, 3) = 5.0f;
    for (int change = 0; change < 3; ++change)
    {
        if (change == 0)
            device.SetViewport(1, 2, 3, 4);
        else if (change == 1)
            device.SetProjectionMatrix(other);
        else
            device.SetWorldMatrix(other);
        enter();
        device.GetViewport(viewport);
        EXPECT_EQ(guiViewport, std::vector<int>(viewport, viewport + 4)) << "change " << change;
        EXPECT_EQ(0, std::memcmp(guiProjection.m_Data, device.GetProjectionMatrix().m_Data, sizeof(guiProjection.m_Data))) << "change " << change;
        EXPECT_EQ(0, std::memcmp(Matrix4x4f::identity.m_Data, device.GetWorldMatrix().m_Data, sizeof(other.m_Data))) << "change " << change;
    }
    if (madeScreen)
        DestroyScreenManager();
}
} // namespace
