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
#include "scripting/engine/Mesh.h"
#include "scripting/engine/Texture.h"
#include "talvex/TalvexContainers.h"
#include "talvex/TalvexRuntime.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/InternalCallDoubles.h"
#include "tests/scripting/engine/LiveObjectsFixture.h"
#include "tests/support/TextureTestSupport.h"
#include "tests/support/LiveEngine.h"

namespace texturecallstest
{
// Gradients made here are referenced from nowhere once it returns.
__attribute__((noinline)) void MakeDroppedGradients(int count)
{
    // Each result is dropped at once, so no variable in this frame names a gradient, and noinline
    // keeps these calls out of the test's own frame, which is still live during the collection.
    for (int i = 0; i < count; ++i)
        KyrelEngine::Gradient_New();
}

// Clears the stack below the caller, so no stale word keeps a dropped object reachable.
__attribute__((noinline)) void ScrubGradientStack()
{
    // This frame overlays up to 32 KB of the stack that calls made just before had used, so it has
    // to run after MakeDroppedGradients returns and before the collection.
    volatile char buffer[32768];
    std::memset(const_cast<char*>(buffer), 0, sizeof(buffer));
}

using KyrelEngine::Color;
using KyrelEngine::RenderTexture;
using KyrelEngine::Texture2D;

// The format number as a script passes it to the constructor; Texture2D_get_format must give the
// same number back.
constexpr int32_t kRGBA32 = 4;
// The whole raised text, exception type first. It contains the texture's name, so a test has to
// name its native texture "locked" before comparing with it.
const char* const kNotReadable = "KyrelException: Texture 'locked' is not readable, the texture memory can not be accessed from scripts. You can make the "
                                 "texture readable in the Texture Import Settings.";

class TextureCalls : public LiveObjectsTest
{
protected:
    // Always RGBA32 without mipmaps, so the texture has level 0 only. Tests that need a mip chain
    // call Texture2D_New themselves and add the result to m_Made.
    Texture2D* MakeTexture(int32_t width, int32_t height)
    {
        Texture2D* texture = KyrelEngine::Texture2D_New(width, height, kRGBA32, false);
        m_Made.push_back(texture);
        return texture;
    }
    // Keeps the order of the list, which SetPixels reads row by row from y = 0: in a texture two
    // wide, entry y * 2 + x is the pixel at (x, y).
    static TalvexArrayOf<Color>* Colors(std::initializer_list<Color> values)
    {
        TalvexArrayOf<Color>* array = TalvexArrayNewOf<Color>(intptr_t(values.size()));
        int i = 0;
        for (const Color& c : values)
            TalvexArraySet(array, i++, c);
        return array;
    }

};

// Exact comparison holds for channels of 0 and 1, which survive storage in 8 bits unchanged.
// Values such as 0.5 may be rounded and need EXPECT_NEAR.
bool SameColor(const Color& a, const Color& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

TEST_F(TextureCalls, PixelsGoInAndComeBack)
{
    const Color red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1}, white{1, 1, 1, 1};
    Texture2D* texture = MakeTexture(2, 2);
    EXPECT_EQ(2, KyrelEngine::Texture_get_width(texture));
    // One texel is 1 / height of the texture, here 1 / 2, which a float holds exactly.
    EXPECT_EQ(0.5f, KyrelEngine::Texture_get_texelSize(texture).y);
    EXPECT_EQ(1, KyrelEngine::Texture2D_get_mipmapCount(texture));
    EXPECT_EQ(kRGBA32, KyrelEngine::Texture2D_get_format(texture));

    // Entry 1 (green) lands at (1, 0) and entry 2 (blue) at (0, 1), so the two reads below would
    // tell swapped axes apart.
    KyrelEngine::Texture2D_SetPixels(texture, Colors({red, green, blue, white}));
    KyrelEngine::Texture2D_Apply(texture, false, false);
    EXPECT_TRUE(SameColor(green, KyrelEngine::Texture2D_GetPixel(texture, 1, 0)));
    EXPECT_TRUE(SameColor(blue, KyrelEngine::Texture2D_GetPixel(texture, 0, 1)));
    KyrelEngine::Texture2D_SetPixel(texture, 1, 1, red);
    // The block starts at x 0, y 1 and is 2 wide and 1 high: the second row. It holds blue and the
    // red that SetPixel has just put over white, readable without another Apply.
    TalvexArrayOf<Color>* row = KyrelEngine::Texture2D_GetPixels(texture, 0, 1, 2, 1);
    ASSERT_EQ(2u, row->length);
    EXPECT_TRUE(SameColor(blue, TalvexArrayGet(row, 0)));
    EXPECT_TRUE(SameColor(red, TalvexArrayGet(row, 1)));
    // RaisedBy returns the raised exception as text, or an empty string when there was none. Only
    // the absence of an exception is checked here, not the filtered colour.
    EXPECT_EQ("", liveengine::RaisedBy([&] { KyrelEngine::Texture2D_GetPixelBilinear(texture, 0.25f, 0.25f); }));

    Texture2D* large = MakeTexture(4, 4);
    // The length follows the block, 4 * 2 = 8, and not the 16 pixels of the level.
    EXPECT_EQ(8u, KyrelEngine::Texture2D_GetPixels(large, 0, 0, 4, 2)->length);

    // Both settings go in through the script call and are read from the native texture's own
    // settings, so a setter that kept the value on the script side would fail.
    KyrelEngine::Texture_set_filterMode(texture, 0);
    KyrelEngine::Texture_set_wrapMode(texture, 1);
    ::Texture2D* native = ScriptingObjectToObject<::Texture2D>(texture);
    EXPECT_EQ(0, native->GetSettings().m_FilterMode);
    EXPECT_EQ(1, native->GetSettings().m_WrapMode);
    EXPECT_NE(nullptr, KyrelEngine::Texture2D_get_whiteTexture());
}

TEST_F(TextureCalls, RefusedPixelAccessAndBlocksThatCannotFit)
{
    // Stays null because the exception leaves the lambda before the assignment happens.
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
        // The length is what the returned array must have. 65536 * 65536 is 2^32, which wraps to 0
        // in 32 bits, so a check on such a product would miss the second row. The last row asks
        // for 2 * 1 pixels of level 3 in a texture that has only level 0, and still gets two
        // entries.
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
        // A fresh capture for each row, so a message from an earlier row cannot satisfy this one.
        ConsoleCapture console;
        TalvexArrayOf<Color>* pixels = KyrelEngine::Texture2D_GetPixels(texture, 0, 0, b.width, b.height, b.mipLevel);
        ASSERT_NE(nullptr, pixels);
        EXPECT_EQ(b.length, pixels->length) << b.width << " x " << b.height;
        EXPECT_TRUE(console.Contains(b.message)) << console.Text();
        if (b.length != 0)
        {
            EXPECT_TRUE(SameColor(Color{0, 0, 0, 0}, TalvexArrayGet(pixels, 1)));
        }
    }

    ::Texture2D* native = ScriptingObjectToObject<::Texture2D>(texture);
    // The name goes in first because the expected message quotes it. Once readability is off,
    // reads, writes and Apply alike must raise, so this comes after all the pixel checks.
    native->SetName("locked");
    native->SetIsReadable(false);
    EXPECT_EQ(kNotReadable, liveengine::RaisedBy([&] { KyrelEngine::Texture2D_GetPixel(texture, 0, 0); }));
    EXPECT_EQ(kNotReadable, liveengine::RaisedBy([&] { KyrelEngine::Texture2D_GetPixels(texture, 0, 0, 1, 1); }));
    EXPECT_EQ(kNotReadable, liveengine::RaisedBy([&] { KyrelEngine::Texture2D_SetPixel(texture, 0, 0, Color{1, 1, 1, 1}); }));
    EXPECT_EQ(kNotReadable, liveengine::RaisedBy([&] { KyrelEngine::Texture2D_Apply(texture, false, false); }));
}

// What the constructor and the pool request of the engine when a script leaves the defaults.
struct TextureRequest
{
    // The -1 values mark what a recorder was not given. They also differ from the expected
    // defaults, as does linear = true, so a matching value must have come from the call.
    int32_t width = 0, height = 0, format = 0, depth = -1, readWrite = -1, antiAliasing = -1;
    bool mipmap = false, linear = true;
};
// Shared by both recorders, which are plain functions with no context argument. Each call
// overwrites the whole record, so the test reads it before making the next request.
TextureRequest s_TextureRequest;
void RecordTextureCreate(TalvexObject*, int32_t width, int32_t height, int32_t format, bool mipmap, bool linear, intptr_t)
{
    s_TextureRequest = TextureRequest{width, height, format, -1, -1, -1, mipmap, linear};
}
TalvexObject* RecordTemporary(int32_t width, int32_t height, int32_t depth, int32_t format, int32_t readWrite, int32_t antiAliasing)
{
    // The mipmap and linear fields keep their initial values, since a temporary render texture's
    // request carries neither.
    s_TextureRequest = TextureRequest{width, height, format, depth, readWrite, antiAliasing};
    return nullptr;
}

TEST_F(TextureCalls, DefaultsTheScriptLeavesOut)
{
    {
        // The double exists only within this block. It records the request and creates no native
        // texture, so the result is not added to m_Made.
        ScopedSlotDouble<"KyrelEngine.Texture2D::Internal_Create", void(TalvexObject*, int32_t, int32_t, int32_t, bool, bool, intptr_t)> create(
            &RecordTextureCreate);
        KyrelEngine::Texture2D_New(256, 128);
    }
    EXPECT_EQ(256, s_TextureRequest.width);
    EXPECT_EQ(128, s_TextureRequest.height);
    EXPECT_EQ(5, s_TextureRequest.format);
    EXPECT_TRUE(s_TextureRequest.mipmap);
    EXPECT_FALSE(s_TextureRequest.linear);
    {
        ScopedSlotDouble<"KyrelEngine.RenderTexture::GetTemporary", TalvexObject*(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t)> temporary(
            &RecordTemporary);
        // The recorder's null must pass through the script call unchanged, without an exception.
        EXPECT_EQ(nullptr, KyrelEngine::RenderTexture_GetTemporary(512, 512));
    }
    EXPECT_EQ(512, s_TextureRequest.height);
    EXPECT_EQ(0, s_TextureRequest.depth);
    EXPECT_EQ(7, s_TextureRequest.format);
    EXPECT_EQ(0, s_TextureRequest.readWrite);
    EXPECT_EQ(1, s_TextureRequest.antiAliasing);
}

// A level's size halves per level down to 1 x 1; the level's low five bits count the halvings.
TEST_F(TextureCalls, WholeLevelsAreTheTexturesSizeHalvedPerLevel)
{
    Texture2D* texture = KyrelEngine::Texture2D_New(256, 128);
    m_Made.push_back(texture);
    // 256 takes eight halvings to reach 1, which with level 0 makes nine levels. The height
    // reaches 1 at level 7 and stays there while the width goes from 2 to 1.
    ASSERT_EQ(9, KyrelEngine::Texture2D_get_mipmapCount(texture));
    const struct
    {
        // Level 3 is 256 / 8 by 128 / 8, or 32 x 16. Level 32 has zero in its low five bits, so it
        // gives the size of level 0.
        int32_t level;
        uintptr_t length;
    } levels[] = {{0, 256 * 128}, {3, 32 * 16}, {7, 2 * 1}, {8, 1}, {32, 256 * 128}};
    for (const auto& l : levels)
        EXPECT_EQ(l.length, KyrelEngine::Texture2D_GetPixels(texture, l.level)->length) << l.level;

    // Level 3 written whole comes back whole; level 2 keeps its pixels.
    const Color level2Before = TalvexArrayGet(KyrelEngine::Texture2D_GetPixels(texture, 2), 0);
    // In an 8-bit channel 0.5 falls between 127 and 128, which read back as about 0.498 and 0.502,
    // both within the 0.01 allowed below.
    const Color teal{0, 0.5f, 0.5f, 1};
    TalvexArrayOf<Color>* colors = TalvexArrayNewOf<Color>(32 * 16);
    for (int i = 0; i < 32 * 16; ++i)
        TalvexArraySet(colors, i, teal);
    KyrelEngine::Texture2D_SetPixels(texture, colors, 3);
    TalvexArrayOf<Color>* level3 = KyrelEngine::Texture2D_GetPixels(texture, 3);
    EXPECT_NEAR(0.5f, TalvexArrayGet(level3, 0).g, 0.01f);
    EXPECT_NEAR(0.5f, TalvexArrayGet(level3, 32 * 16 - 1).b, 0.01f);
    EXPECT_TRUE(SameColor(level2Before, TalvexArrayGet(KyrelEngine::Texture2D_GetPixels(texture, 2), 0)));

    // A texture's size is its data's.
    EXPECT_EQ("Exception: A texture keeps the size of its data; only a render texture can be resized.",
              liveengine::RaisedBy([&] { KyrelEngine::Texture_set_width(texture, 64); }));
    EXPECT_NE("", liveengine::RaisedBy([&] { KyrelEngine::Texture_set_height(texture, 64); }));
    EXPECT_EQ(256, KyrelEngine::Texture_get_width(texture));
}

// Blocks, colour arrays and levels that do not fit are refused with the texture's error: no
// byte of the texture changes, in the level or in its neighbours.
TEST_F(TextureCalls, WritesThatDoNotFitLeaveEveryLevelAlone)
{
    Texture2D* texture = KyrelEngine::Texture2D_New(256, 128);
    m_Made.push_back(texture);
    ::Texture2D* native = ScriptingObjectToObject<::Texture2D>(texture);
    const uint8_t* data = native->GetRawImageData();
    // The explicit size keeps zero bytes in the copy and takes in every mip level, so a stray
    // write into a neighbouring level shows up too.
    const std::string before(reinterpret_cast<const char*>(data), size_t(native->GetCompleteImageSize()));
    TalvexArrayOf<Color>* sixteen = TalvexArrayNewOf<Color>(16);
    // Holds 32768 colours, more than any block below asks for, so the rows that use it are refused
    // for their rectangle or level and not for a short array.
    TalvexArrayOf<Color>* many = TalvexArrayNewOf<Color>(256 * 128);
    for (int i = 0; i < 256 * 128; ++i)
        TalvexArraySet(many, i, Color{1, 1, 1, 1});
    const struct
    {
        // Level 3 is 32 x 16: a 32 x 16 block at (16, 8) would end at (48, 24), and a 32 x 32
        // block fits in width but not in height. Level 12 is past the last level, 8. A null array
        // is refused with the same message as a short one.
        int32_t x, y, width, height, level;
        TalvexArrayOf<Color>* colors;
        const char* message;
    } writes[] = {
        {0, 0, 32, 32, 0, sixteen, "Array size must be at least width*height"},
        {16, 8, 32, 16, 3, many, "Texture rectangle is out of bounds"},
        {0, 0, 32, 32, 3, many, "Texture rectangle is out of bounds"},
        {0, 0, 1, 1, 12, many, "Invalid mip level"},
        {0, 0, -4, 4, 0, many, "Width and height must be positive"},
        {-1, 0, 4, 4, 0, many, "Texture rectangle is out of bounds"},
        {0, 0, 4, 4, 0, nullptr, "Array size must be at least width*height"},
    };
    for (const auto& w : writes)
    {
        ConsoleCapture console;
        KyrelEngine::Texture2D_SetPixels(texture, w.x, w.y, w.width, w.height, w.colors, w.level);
        EXPECT_TRUE(console.Contains(w.message)) << w.x << "," << w.y << " " << w.width << " x " << w.height << " level " << w.level << ": "
                                                 << console.Text();
        EXPECT_EQ(before, std::string(reinterpret_cast<const char*>(native->GetRawImageData()), before.size()));
    }
    // Whole-level writes with a short array.
    {
        ConsoleCapture console;
        // Level 2 is 64 x 32 and needs 2048 colours, far more than the sixteen given.
        KyrelEngine::Texture2D_SetPixels(texture, sixteen, 2);
        EXPECT_TRUE(console.Contains("Array size must be at least width*height"));
    }
    // A read past level 3 reads nothing of level 4: the block comes back zeroed.
    ConsoleCapture console;
    // The array still has the 512 entries asked for. The block overruns both axes, and the message
    // reports the vertical one: 8 + 16 is 24, past the level's height of 16.
    TalvexArrayOf<Color>* past = KyrelEngine::Texture2D_GetPixels(texture, 16, 8, 32, 16, 3);
    ASSERT_EQ(32u * 16u, past->length);
    EXPECT_TRUE(SameColor(Color{0, 0, 0, 0}, TalvexArrayGet(past, 32 * 16 - 1)));
    EXPECT_TRUE(console.Contains("Texture rectangle is out of bounds (8 + 16 > 16)")) << console.Text();
    EXPECT_EQ(before, std::string(reinterpret_cast<const char*>(native->GetRawImageData()), before.size()));
}

TEST_F(TextureCalls, ARenderTextureMadeInLinearSpaceIsSRGB)
{
    for (const int space : {0, 1})
    {
        // Has to be set before the render texture is made, since the sRGB flag checked below
        // follows the space active at creation: off for 0, on for 1.
        ScopedColorSpace colorSpace(space);
        EXPECT_EQ(space, KyrelEngine::QualitySettings_get_activeColorSpace());
        RenderTexture* texture = KyrelEngine::RenderTexture_New(16, 16, 0);
        m_Made.push_back(texture);
        EXPECT_EQ(space == 1, ScriptingObjectToObject<::RenderTexture>(texture)->GetSRGBReadWrite()) << space;
    }
}

TEST_F(TextureCalls, TemporaryRenderTexturesComeFromThePool)
{
    const struct
    {
        // Pairs the depth bits a script asks for with the native depth format expected: 24 gives
        // 2, 16 gives 1 and 0 gives no depth, format 0.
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
    // Depth 0, format 7 and read-write 0 are the defaults, so the last argument, an antialiasing
    // value of 3, is what gets this request refused with null.
    EXPECT_EQ(nullptr, KyrelEngine::RenderTexture_GetTemporary(32, 16, 0, 7, 0, 3));

    // Made by the constructor and not by the pool, so ReleaseTemporary must refuse it with a
    // console message. It stays usable afterwards, as the DiscardContents call below shows.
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
    // The clean-up must clear m_Ptr as well as free the record, because the pointer is all that
    // tells a later clean-up that nothing is left.
    KyrelEngine::Gradient_Finalize(gradient);
    EXPECT_EQ(nullptr, gradient->m_Ptr);
    // A second clean-up finds nothing to free.
    KyrelEngine::Gradient_Finalize(gradient);
    EXPECT_EQ(nullptr, gradient->m_Ptr);
}

TEST_F(TextureCalls, ADroppedGradientFreesItsNativeRecordWhenCollected)
{
    // Other gradients may already be alive, so the checks compare with this count and not with
    // zero.
    const int before = GetLiveScriptGradientCount();
    const int count = 32;
    MakeDroppedGradients(count);
    EXPECT_EQ(before + count, GetLiveScriptGradientCount());
    ScrubGradientStack();
    for (int i = 0; i < 3; ++i)
        TalvexGCCollect();
    // Collecting only finds the dropped gradients; their native records go when the pending
    // finalizers run, so the count is read after this call.
    RunPendingFinalizers();
    // The collector is conservative, so a stray word may keep one alive; most must go.
    EXPECT_LE(GetLiveScriptGradientCount(), before + count / 4);
}
} // namespace texturecallstest
