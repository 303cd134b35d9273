// KyrelEngine.Texture, Texture2D, RenderTexture and Gradient as compiled scripts use them, over
// the started player: pixels in and out of a texture and their refusals, temporary render
// textures from the pool, and a gradient's native record.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "Runtime/Graphics/Bindings/ScriptGradients.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "scripting/engine/Texture.h"
#include "talvex/TalvexContainers.h"
#include "talvex/TalvexRuntime.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/scripting/engine/LiveObjectsFixture.h"
#include "tests/support/LiveEngine.h"

namespace texturecallstest
{
// Gradients made here are referenced from nowhere once it returns.
__attribute__((noinline)) void MakeDroppedGradients(int count)
{
    for (int i = 0; i < count; ++i)
        KyrelEngine::Gradient_New();
}

// Clears the stack below the caller, so no stale word keeps a dropped object reachable.
__attribute__((noinline)) void ScrubGradientStack()
{
    volatile char buffer[32768];
    std::memset(const_cast<char*>(buffer), 0, sizeof(buffer));
}

using KyrelEngine::Color;
using KyrelEngine::RenderTexture;
using KyrelEngine::Texture2D;

constexpr int32_t kRGBA32 = 4;
const char* const kNotReadable = "KyrelException: Texture 'locked' is not readable, the texture memory can not be accessed from scripts. You can make the "
                                 "texture readable in the Texture Import Settings.";

class TextureCalls : public LiveObjectsTest
{
protected:
    Texture2D* MakeTexture(int32_t width, int32_t height)
    {
        Texture2D* texture = KyrelEngine::Texture2D_New(width, height, kRGBA32, false);
        m_Made.push_back(texture);
        return texture;
    }
    static TalvexArrayOf<Color>* Colors(std::initializer_list<Color> values)
    {
        TalvexArrayOf<Color>* array = TalvexArrayNewOf<Color>(intptr_t(values.size()));
        int i = 0;
        for (const Color& c : values)
            TalvexArraySet(array, i++, c);
        return array;
    }

};

bool SameColor(const Color& a, const Color& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

TEST_F(TextureCalls, PixelsGoInAndComeBack)
{
    const Color red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1}, white{1, 1, 1, 1};
    Texture2D* texture = MakeTexture(2, 2);
    EXPECT_EQ(2, KyrelEngine::Texture_get_width(texture));
    EXPECT_EQ(0.5f, KyrelEngine::Texture_get_texelSize(texture).y);
    EXPECT_EQ(1, KyrelEngine::Texture2D_get_mipmapCount(texture));
    EXPECT_EQ(kRGBA32, KyrelEngine::Texture2D_get_format(texture));

    KyrelEngine::Texture2D_SetPixels(texture, Colors({red, green, blue, white}));
    KyrelEngine::Texture2D_Apply(texture, false, false);
    EXPECT_TRUE(SameColor(green, KyrelEngine::Texture2D_GetPixel(texture, 1, 0)));
    EXPECT_TRUE(SameColor(blue, KyrelEngine::Texture2D_GetPixel(texture, 0, 1)));
    KyrelEngine::Texture2D_SetPixel(texture, 1, 1, red);
    TalvexArrayOf<Color>* row = KyrelEngine::Texture2D_GetPixels(texture, 0, 1, 2, 1);
    ASSERT_EQ(2u, row->length);
    EXPECT_TRUE(SameColor(blue, TalvexArrayGet(row, 0)));
    EXPECT_TRUE(SameColor(red, TalvexArrayGet(row, 1)));
    EXPECT_EQ("", liveengine::RaisedBy([&] { KyrelEngine::Texture2D_GetPixelBilinear(texture, 0.25f, 0.25f); }));

    Texture2D* large = MakeTexture(4, 4);
    EXPECT_EQ(8u, KyrelEngine::Texture2D_GetPixels(large, 0, 0, 4, 2)->length);

    KyrelEngine::Texture_set_filterMode(texture, 0);
    KyrelEngine::Texture_set_wrapMode(texture, 1);
    ::Texture2D* native = ScriptingObjectToObject<::Texture2D>(texture);
    EXPECT_EQ(0, native->GetSettings().m_FilterMode);
    EXPECT_EQ(1, native->GetSettings().m_WrapMode);
    EXPECT_NE(nullptr, KyrelEngine::Texture2D_get_whiteTexture());
}

TEST_F(TextureCalls, RefusedPixelAccessAndBlocksThatCannotFit)
{
    Texture2D* refused = nullptr;
    ConsoleCapture quiet;
    EXPECT_EQ("KyrelException: Failed to create texture because of invalid parameters.",
              liveengine::RaisedBy([&] { refused = KyrelEngine::Texture2D_New(-1, 4, kRGBA32, false); }));
    EXPECT_EQ(nullptr, refused);

    Texture2D* texture = MakeTexture(2, 2);
    // A negative block or one larger than the texture gets an empty array and the range error,
    // never an allocation of its size; a bad mip level keeps a zeroed array of the block's size.
    const struct
    {
        int32_t width, height, mipLevel;
        uintptr_t length;
        const char* message;
    } blocks[] = {
        {-1, 4, 0, 0, "Width and height must be positive"},
        {65536, 65536, 0, 0, "Texture rectangle is out of bounds (0 + 65536 > 2)"},
        {2, 1, 3, 2, "Invalid mip level"},
    };
    for (const auto& b : blocks)
    {
        ConsoleCapture console;
        TalvexArrayOf<Color>* pixels = KyrelEngine::Texture2D_GetPixels(texture, 0, 0, b.width, b.height, b.mipLevel);
        ASSERT_NE(nullptr, pixels);
        EXPECT_EQ(b.length, pixels->length) << b.width << " x " << b.height;
        EXPECT_TRUE(console.Contains(b.message)) << console.Text();
        if (b.length != 0)
            EXPECT_TRUE(SameColor(Color{0, 0, 0, 0}, TalvexArrayGet(pixels, 1)));
    }

    ::Texture2D* native = ScriptingObjectToObject<::Texture2D>(texture);
    native->SetName("locked");
    native->SetIsReadable(false);
    EXPECT_EQ(kNotReadable, liveengine::RaisedBy([&] { KyrelEngine::Texture2D_GetPixel(texture, 0, 0); }));
    EXPECT_EQ(kNotReadable, liveengine::RaisedBy([&] { KyrelEngine::Texture2D_GetPixels(texture, 0, 0, 1, 1); }));
    EXPECT_EQ(kNotReadable, liveengine::RaisedBy([&] { KyrelEngine::Texture2D_SetPixel(texture, 0, 0, Color{1, 1, 1, 1}); }));
    EXPECT_EQ(kNotReadable, liveengine::RaisedBy([&] { KyrelEngine::Texture2D_Apply(texture, false, false); }));
}

TEST_F(TextureCalls, TemporaryRenderTexturesComeFromThePool)
{
    const struct
    {
        int32_t depthBits, depthFormat;
    } depths[] = {{24, 2}, {16, 1}, {0, 0}};
    for (const auto& d : depths)
    {
        RenderTexture* texture = KyrelEngine::RenderTexture_GetTemporary(32, 16, d.depthBits);
        ASSERT_NE(nullptr, texture);
        ::RenderTexture* native = ScriptingObjectToObject<::RenderTexture>(texture);
        EXPECT_EQ(d.depthFormat, native->GetDepthFormat()) << d.depthBits;
        EXPECT_EQ(32, KyrelEngine::RenderTexture_get_width(texture));
        KyrelEngine::RenderTexture_ReleaseTemporary(texture);
    }
    EXPECT_EQ(nullptr, KyrelEngine::RenderTexture_GetTemporary(32, 16, 0, 7, 0, 3));

    RenderTexture* own = KyrelEngine::RenderTexture_New(64, 32, 16);
    m_Made.push_back(own);
    ::RenderTexture* native = ScriptingObjectToObject<::RenderTexture>(own);
    ASSERT_NE(nullptr, native);
    EXPECT_TRUE(native->GetCreatedFromScript());
    EXPECT_EQ(32, KyrelEngine::RenderTexture_get_height(own));
    EXPECT_EQ(1, native->GetDepthFormat());
    {
        ConsoleCapture console;
        KyrelEngine::RenderTexture_ReleaseTemporary(own);
        EXPECT_TRUE(console.Contains("Attempting to release RenderTexture that were not gotten as a temp buffer"));
    }
    EXPECT_EQ("", liveengine::RaisedBy([&] {
                  KyrelEngine::RenderTexture_set_active(nullptr);
                  KyrelEngine::RenderTexture_DiscardContents(own);
              }));
}

TEST_F(TextureCalls, AGradientsNativeRecordLivesFromInitToCleanup)
{
    KyrelEngine::Gradient* gradient = KyrelEngine::Gradient_New();
    ASSERT_NE(nullptr, gradient->m_Ptr);
    KyrelEngine::Gradient_Finalize(gradient);
    EXPECT_EQ(nullptr, gradient->m_Ptr);
    // A second clean-up finds nothing to free.
    KyrelEngine::Gradient_Finalize(gradient);
    EXPECT_EQ(nullptr, gradient->m_Ptr);
}

TEST_F(TextureCalls, ADroppedGradientFreesItsNativeRecordWhenCollected)
{
    const int before = GetLiveScriptGradientCount();
    const int count = 32;
    MakeDroppedGradients(count);
    EXPECT_EQ(before + count, GetLiveScriptGradientCount());
    ScrubGradientStack();
    for (int i = 0; i < 3; ++i)
        TalvexGCCollect();
    RunPendingFinalizers();
    // The collector is conservative, so a stray word may keep one alive; most must go.
    EXPECT_LE(GetLiveScriptGradientCount(), before + count / 4);
}
} // namespace texturecallstest
