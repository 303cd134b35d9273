/*
 * Checks a pool that hands out temporary render textures by description, takes them back and
 * destroys those left free too long. A request first resolves its size and format, then looks for
 * a matching free texture and makes a new one if there is none. Release moves a texture to the
 * free list, and each ageing call advances the frame counter against which its age is measured.
 * Most cases use the fixture's own pool; the last one covers the process-wide pool, which has to
 * be created and deleted explicitly.
 */
#include <gtest/gtest.h>
#include <cstdint>
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/FakeRenderingPipeline.h"
#include "tests/support/TextureTestSupport.h"

namespace
{
class TempPoolTest : public TextureTest
{
protected:
    void TearDown() override
    {
        // The pool's textures go first, while the base fixture is still up. The pipeline pointer
        // is then cleared because a test may have installed a pipeline that lived on its own
        // stack.
        pool.DestroyAll();
        SetRenderingPipeline(nullptr);
        TextureTest::TearDown();
    }

    // The defaults describe one plain texture, so a test names just the properties it varies and
    // two calls with the same arguments ask for the same description.
    RenderTexture* Get(int width, int height, uint32_t flags = 0, int readWrite = kRTReadWriteDefault, int antiAliasing = 1,
                       int colorFormat = kRTFormatARGB32)
    {
        return pool.GetTempBuffer(width, height, kDepthFormat24, colorFormat, flags, readWrite, antiAliasing);
    }
    // Every call moves the pool's frame counter on by one. With a limit of 15, a free texture
    // survives an age of 15 and goes at 16.
    void Age(int calls)
    {
        for (int i = 0; i < calls; i++)
            ReleaseUnusedTempRenderTextures(&pool, 15);
    }

    TempRenderTexturePool pool;
};
} // namespace

TEST_F(TempPoolTest, CameraRelativeSizesComeFromTheCurrentCamera)
{
    EXPECT_EQ(nullptr, Get(-1, -1)) << "no current camera";

    FakeRenderingPipeline pipeline;
    // The camera merely has to be non-null: the size is taken from the pipeline's pixel rectangle,
    // so the address of any local will do.
    int cameraStandIn = 0;
    pipeline.currentCamera = reinterpret_cast<Camera*>(&cameraStandIn);
    pipeline.pixelRect = Rectf(0.0f, 0.0f, 1024.0f, 768.0f);
    SetRenderingPipeline(&pipeline);
    struct Case
    {
        int width, height, expectedWidth, expectedHeight;
    };
    // One size of zero or less makes both camera-relative. A negative value divides the camera
    // size, so -4 gives 1024 / 4 = 256, while zero or a positive value paired with it gives the
    // full size: 100 becomes 768.
    for (const Case& c : {Case{-1, -1, 1024, 768}, Case{-2, -2, 512, 384}, Case{0, 256, 1024, 768}, Case{-4, 100, 256, 768}})
    {
        RenderTexture* texture = Get(c.width, c.height);
        ASSERT_NE(nullptr, texture);
        EXPECT_EQ(c.expectedWidth, texture->GetWidth()) << c.width << ", " << c.height;
        EXPECT_EQ(c.expectedHeight, texture->GetHeight()) << c.width << ", " << c.height;
    }
    EXPECT_FALSE(pipeline.lastRelativeToTarget);
    EXPECT_EQ(nullptr, Get(-1, -1, kTempBufferCube));
}

TEST_F(TempPoolTest, InvalidRequestsAnswerNullQuietly)
{
    ConsoleCapture capture;
    // A cube needs equal sides that are powers of two: 256 x 128 fails the first condition, 96 x
    // 96 the second, and 128 x 128 below meets both.
    EXPECT_EQ(nullptr, Get(256, 128, kTempBufferCube));
    EXPECT_EQ(nullptr, Get(96, 96, kTempBufferCube));
    for (int samples : {0, 3, 16, -1})
        EXPECT_EQ(nullptr, Get(64, 64, 0, kRTReadWriteDefault, samples)) << samples;
    EXPECT_TRUE(LoggedMessages(capture).empty());
    // Refused requests create nothing and so use up no number in the texture names.
    EXPECT_EQ(0, pool.GetCreatedCount());
    RenderTexture* cube = Get(128, 128, kTempBufferCube);
    ASSERT_NE(nullptr, cube);
    EXPECT_EQ(kTexDimensionCube, cube->GetDimension());
}

TEST_F(TempPoolTest, ReleasedTexturesAreReusedByDescriptionWithTheirSettingsReset)
{
    RenderTexture* first = Get(64, 64);
    RenderTexture* second = Get(64, 64);
    ASSERT_NE(first, second);
    EXPECT_STREQ("TempBuffer 1", first->GetName());
    EXPECT_STREQ("TempBuffer 2", second->GetName());
    EXPECT_EQ(4, first->GetHideFlags());
    EXPECT_FALSE(first->IsCreated()) << "surfaces are made on first use";

    first->SetFilterMode(kTexFilterNearest);
    first->SetWrapMode(kTexWrapRepeat);
    first->SetAnisoLevel(5);
    // The surfaces are made before the release so that the reuse below can show they are kept,
    // while the sampling settings changed above go back to their defaults.
    ASSERT_TRUE(first->Create());
    pool.ReleaseTempBuffer(first);
    EXPECT_EQ(1, pool.GetFreeCount());

    RenderTexture* again = Get(64, 64);
    EXPECT_EQ(first, again);
    EXPECT_STREQ("TempBuffer 1", again->GetName());
    EXPECT_TRUE(again->IsCreated()) << "surfaces are kept";
    EXPECT_EQ(kTexFilterBilinear, again->GetSettings().m_FilterMode);
    EXPECT_EQ(kTexWrapClamp, again->GetSettings().m_WrapMode);
    EXPECT_EQ(0, again->GetSettings().m_Aniso);
    EXPECT_FALSE(again->GetCreatedFromScript());
    EXPECT_EQ(2, pool.GetCreatedCount());
    EXPECT_EQ(0, pool.GetFreeCount());

    // From script code: marked so, contents discarded.
    pool.ReleaseTempBuffer(again);
    // Earlier calls are cleared so that the discards counted below belong to this request alone.
    device.ClearCalls();
    EXPECT_EQ(first, Get(64, 64, kTempBufferFromScript));
    EXPECT_TRUE(first->GetCreatedFromScript());
    EXPECT_EQ(2, device.CountCalls("DiscardContents"));
}

TEST_F(TempPoolTest, ARequestDifferingInAnyKeyMakesANewTexture)
{
    RenderTexture* texture = Get(64, 64);
    pool.ReleaseTempBuffer(texture);
    // None of these textures is released, so they cannot satisfy a later request. Each request
    // differs from the free texture in one property: samples, flags, height, colour format, then
    // colour space.
    EXPECT_NE(texture, Get(64, 64, 0, kRTReadWriteDefault, 2));
    EXPECT_NE(texture, Get(64, 64, kTempBufferDepthOption));
    EXPECT_NE(texture, Get(64, 32));
    EXPECT_NE(texture, Get(64, 64, 0, kRTReadWriteDefault, 1, kRTFormatRGB565));
    {
        ScopedColorSpace linear(1);
        EXPECT_NE(texture, Get(64, 64)) << "sRGB in linear space";
    }
    // In gamma space a request for sRGB matches on sRGB, but the new texture stores false: such
    // requests never reuse.
    RenderTexture* srgb = Get(32, 32, 0, kRTReadWriteSRGB);
    EXPECT_FALSE(srgb->GetSRGBReadWrite());
    pool.ReleaseTempBuffer(srgb);
    EXPECT_NE(srgb, Get(32, 32, 0, kRTReadWriteSRGB));
    // Getting the first texture back proves that it stayed free through all the requests above.
    EXPECT_EQ(texture, Get(64, 64));

    // The default formats resolve first.
    RenderTexture* hdr = Get(16, 16, 0, kRTReadWriteDefault, 1, kRTFormatDefaultHDR);
    // The stored format is the resolved one, so a request for a default format can match a texture
    // asked for by its concrete format.
    EXPECT_EQ(kRTFormatARGBHalf, hdr->GetColorFormat());
    EXPECT_EQ(kRTFormatARGB32, Get(16, 16, 0, kRTReadWriteDefault, 1, kRTFormatDefault)->GetColorFormat());
}

TEST_F(TempPoolTest, ReleasingWhatThePoolDidNotHandOutIsReported)
{
    RenderTexture* texture = Get(64, 64);
    pool.ReleaseTempBuffer(texture);
    pool.ReleaseTempBuffer(nullptr);
    ConsoleCapture capture;
    // The texture is already free, so a second release is an error. The free count must stay at 1:
    // a texture listed twice could be handed to two users at once.
    pool.ReleaseTempBuffer(texture);
    EXPECT_EQ(std::vector<std::string>{"Attempting to release RenderTexture that were not gotten as a temp buffer"}, LoggedMessages(capture));
    EXPECT_EQ(1, pool.GetFreeCount());
}

TEST_F(TempPoolTest, FreeTexturesAreDestroyedOnTheSixteenthAgeingCall)
{
    RenderTexture* texture = Get(64, 64);
    // The ID is kept because the pointer must not be followed once the pool has destroyed the
    // texture.
    const int instanceID = texture->GetInstanceID();
    pool.ReleaseTempBuffer(texture);
    Age(15);
    EXPECT_EQ(texture, FindObjectById(instanceID));
    Age(1);
    EXPECT_EQ(nullptr, FindObjectById(instanceID));
    EXPECT_EQ(0, pool.GetFreeCount());

    // Destroyed elsewhere: skipped by requests, dropped by ageing.
    RenderTexture* other = Get(32, 32);
    pool.ReleaseTempBuffer(other);
    DeleteObject(other);
    // The free list still has an entry of this size, but its texture is gone. The name ends in 3
    // because the request made a third texture instead of returning that entry.
    RenderTexture* fresh = Get(32, 32);
    EXPECT_STREQ("TempBuffer 3", fresh->GetName());
    Age(16);
    EXPECT_EQ(0, pool.GetFreeCount());
}

TEST_F(TempPoolTest, AFrameCounterThatWrapsAgesOutWhatWasReleasedBefore)
{
    // The texture is released at INT32_MAX - 1. One ageing call brings the counter to INT32_MAX
    // and an age of 1; the next wraps it to INT32_MIN, below the release stamp, and the texture
    // goes after two calls instead of sixteen.
    pool.SetFrameCounter(INT32_MAX - 1);
    RenderTexture* texture = Get(64, 64);
    const int instanceID = texture->GetInstanceID();
    pool.ReleaseTempBuffer(texture);
    Age(1);
    EXPECT_EQ(texture, FindObjectById(instanceID));
    Age(1); // the counter wraps: the age reads negative
    EXPECT_EQ(INT32_MIN, pool.GetFrameCounter());
    EXPECT_EQ(nullptr, FindObjectById(instanceID));
}

TEST_F(TempPoolTest, DestroyAllDestroysTexturesInUseAndFree)
{
    RenderTexture* used = Get(64, 64);
    RenderTexture* free = Get(32, 32);
    const int usedID = used->GetInstanceID(), freeID = free->GetInstanceID();
    pool.ReleaseTempBuffer(free);
    pool.DestroyAll();
    EXPECT_EQ(nullptr, FindObjectById(usedID));
    EXPECT_EQ(nullptr, FindObjectById(freeID));
    EXPECT_EQ(0, pool.GetInUseCount());
    EXPECT_EQ(0, pool.GetFreeCount());
}

TEST_F(TempPoolTest, TheProcessPoolLivesBetweenCreationAndDeletion)
{
    EXPECT_EQ(nullptr, GetTempRenderTexturePool());
    ReleaseUnusedTempRenderTextures(nullptr, 15); // no pool: nothing
    CreateTempRenderTexturePool();
    ASSERT_NE(nullptr, GetTempRenderTexturePool());
    RenderTexture* texture = GetTempRenderTexturePool()->GetTempBuffer(8, 8, kDepthFormatNone, kRTFormatARGB32, 0, 0, 1);
    ASSERT_NE(nullptr, texture);
    // The texture is still in use and belongs to the process pool, which the fixture's TearDown
    // does not touch, so it is destroyed here before the pool itself is deleted.
    GetTempRenderTexturePool()->DestroyAll();
    DeleteTempRenderTexturePool();
    EXPECT_EQ(nullptr, GetTempRenderTexturePool());
}
