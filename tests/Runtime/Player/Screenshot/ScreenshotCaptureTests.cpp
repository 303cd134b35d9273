// Scripts' screen shots on the OpenGL ES 3.0 device (Mesa, headless): an on-screen camera
// draws into the 64 x 64 display framebuffer, the capture reads it back (super-size: renders it
// again with sub-pixel offsets) and the writer thread stores an RGB PNG.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Player/Interface/PlayerLoopHooks.h"
#include "Runtime/Player/ScreenshotCapture.h"
#include "tests/Runtime/Rendering/GLESCameraFixture.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/PNGTestSupport.h"

namespace
{
bool FileExists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// A quad in pixels of the 64 x 64 screen (x to the right, y up from the bottom).
Mesh* PixelQuad(float x0, float y0, float x1, float y1)
{
    return MakeQuadMesh(-1.0f + x0 / 32.0f, -1.0f + y0 / 32.0f, -1.0f + x1 / 32.0f, -1.0f + y1 / 32.0f);
}

struct MidCaptureState
{
    float mipBias = 0.0f;
    int aniso[2] = {0, 0};
    bool implicitProjection = true;
    int repaints = 0;
};
MidCaptureState s_MidCapture;
Texture2D* s_WatchedTexture = nullptr;
Camera* s_WatchedCamera = nullptr;

void RecordMidCapture()
{
    ++s_MidCapture.repaints;
    if (s_WatchedTexture != nullptr)
        s_MidCapture.mipBias = s_WatchedTexture->GetSettings().m_MipBias;
    GetAnisoLimits(s_MidCapture.aniso[0], s_MidCapture.aniso[1]);
    if (s_WatchedCamera != nullptr)
        s_MidCapture.implicitProjection = s_WatchedCamera->IsImplicitProjection();
}

int s_WriterWaits = 0;
void ReleaseHeldWriter()
{
    ++s_WriterWaits;
    HoldScreenshotWriterForTests(false);
}

class ScreenshotCaptureTest : public GLESForwardFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SetUpForwardScene(ColorRGBA(0.0f, 0.0f, 1.0f, 1.0f)));
        static const bool registered = [] {
            Texture2D::RegisterClass();
            BuildClassTables();
            return true;
        }();
        (void)registered;
        // On screen: the camera draws into the display framebuffer.
        m_Camera->SetTargetTexture(nullptr);
        GetCameraManager().ApplyPendingChanges();
        char folder[] = "/tmp/kyrel-shots-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(folder));
        m_Folder = folder;
        // A red square in the frame's top left corner.
        MeshObject("red", PixelQuad(0.0f, 48.0f, 16.0f, 64.0f), Unlit("(1,0,0,1)"));
        s_MidCapture = MidCaptureState();
        s_WriterWaits = 0;
    }

    void TearDown() override
    {
        HoldScreenshotWriterForTests(false);
        ShutdownScreenshotWriter();
        SetScreenshotWriterWaitHookForTests(nullptr);
        FailScreenshotAllocationForTests(0);
        GetPlayerLoopHooks().guiRepaint = nullptr;
        s_WatchedTexture = nullptr;
        s_WatchedCamera = nullptr;
        std::system(("rm -rf '" + m_Folder + "'").c_str());
        TearDownForwardScene();
    }

    std::string Path(const std::string& name) const { return m_Folder + "/" + name; }

    // The frame as the player loop renders it: the on-screen cameras into the back buffer.
    void RenderScreen()
    {
        UpdatePendingRenderers();
        RenderTexture::SetActive(nullptr, 0, -1, 0);
        GetCameraManager().RenderCameras();
    }

    std::vector<uint8_t> ReadBackBuffer(int width = 64, int height = 64)
    {
        RenderTexture::SetActive(nullptr, 0, -1, 0);
        std::vector<uint8_t> image(size_t(width) * size_t(height) * 4, 0);
        EXPECT_TRUE(m_Device->CaptureScreenshot(0, 0, width, height, image.data()));
        return image;
    }

    // Renders, captures and waits for the file.
    void Shoot(const std::string& name, int factor)
    {
        RenderScreen();
        RequestScreenshot(Path(name), factor);
        ASSERT_TRUE(IsScreenshotRequested());
        CaptureRequestedScreenshot();
        EXPECT_FALSE(IsScreenshotRequested());
        WaitForScreenshotWriter();
    }

    // The file's pixels, bottom row first as the device reads them.
    std::vector<uint8_t> ReadShot(const std::string& name, int width, int height)
    {
        std::vector<uint8_t> rgba;
        EXPECT_TRUE(ReadPNGBottomUp(Path(name), width, height, rgba)) << name;
        return rgba;
    }

    std::string m_Folder;
};

bool SameRGB(const uint8_t* a, const uint8_t* b)
{
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

TEST_F(ScreenshotCaptureTest, FactorsZeroAndOneWriteTheScreenUprightWithoutAlpha)
{
    for (int factor : {0, 1})
    {
        const std::string name = "plain" + std::to_string(factor) + ".png";
        Shoot(name, factor);
        EXPECT_EQ(2, ReadPNGColourType(Path(name))) << factor;
        const std::vector<uint8_t> frame = ReadBackBuffer();
        const std::vector<uint8_t> shot = ReadShot(name, 64, 64);
        ASSERT_EQ(frame.size(), shot.size());
        int different = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                different += SameRGB(PixelAt(frame, x, y), PixelAt(shot, x, y)) ? 0 : 1;
        EXPECT_EQ(0, different) << factor;
        // Upright: the red square is in the file's top left corner (its first row).
        int width = 0, height = 0;
        std::vector<uint8_t> topFirst;
        ASSERT_TRUE(ReadPNGFile(Path(name), width, height, topFirst));
        EXPECT_EQ((std::vector<int>{255, 0, 0, 255}), (std::vector<int>(topFirst.begin(), topFirst.begin() + 4))) << factor;
        EXPECT_EQ((std::vector<int>{0, 0, 255}), (std::vector<int>(PixelAt(topFirst, 63, 0), PixelAt(topFirst, 63, 0) + 3)))
            << "the clear colour at the far end of the first row";
        EXPECT_EQ(255, PixelAt(topFirst, 0, 63)[2]) << "the last row's first pixel is the clear colour";
    }
}

TEST_F(ScreenshotCaptureTest, AFactorAboveSixteenIsSixteen)
{
    GetCameraManager().SetWindowRect(Rectf(0.0f, 0.0f, 32.0f, 32.0f));
    Shoot("big.png", 20);
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(ReadPNGFile(Path("big.png"), width, height, rgba));
    EXPECT_EQ(512, width);
    EXPECT_EQ(512, height);
}

TEST_F(ScreenshotCaptureTest, FactorTwoInterleavesOffsetRendersAndRestoresTheScene)
{
    // A green band whose left edge lies at 10.4 pixels.
    MeshObject("green", PixelQuad(10.4f, 8.0f, 40.0f, 24.0f), Unlit("(0,1,0,1)"));
    // A mip-mapped texture, a second camera with a projection of its own.
    Texture2D* texture = static_cast<Texture2D*>(CreateObjectByClassId(kClassID_Texture2D, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_TRUE(texture->InitTexture(8, 8, kTexFormatRGBA32, 1, 1));
    texture->SetMipMapBias(0.25f);
    GameObject& second = xformtest::MakeGameObject("second camera");
    Camera& explicitCamera = static_cast<Camera&>(xformtest::AddComponent(second, Camera::kClassID));
    explicitCamera.SetClearFlags(kCameraClearNothing);
    explicitCamera.SetCullingMask(0);
    Matrix4x4f own;
    own.SetOrtho(-2.0f, 2.0f, -2.0f, 2.0f, 0.5f, 20.0f);
    explicitCamera.SetProjectionMatrix(own);
    GetCameraManager().ApplyPendingChanges();
    int anisoBefore[2] = {0, 0};
    GetAnisoLimits(anisoBefore[0], anisoBefore[1]);
    const Matrix4x4f implicitBefore = m_Camera->GetProjectionMatrix();
    s_WatchedTexture = texture;
    s_WatchedCamera = m_Camera;
    GetPlayerLoopHooks().guiRepaint = &RecordMidCapture;

    RenderScreen();
    const std::vector<uint8_t> plain = ReadBackBuffer();
    Shoot("double.png", 2);
    const std::vector<uint8_t> shot = ReadShot("double.png", 128, 128);
    ASSERT_EQ(size_t(128 * 128 * 4), shot.size());

    // The first green column of a band row: 10 plain, 21 with the offsets of factor 2.
    auto firstGreen = [](const std::vector<uint8_t>& image, int width, int y) {
        for (int x = 0; x < width; ++x)
            if (PixelAt(image, x, y, width)[1] == 255 && PixelAt(image, x, y, width)[2] == 0)
                return x;
        return -1;
    };
    EXPECT_EQ(10, firstGreen(plain, 64, 16));
    EXPECT_EQ(21, firstGreen(shot, 128, 32));
    // Flat areas: each 2 x 2 block holds the plain pixel.
    int flatBlocks = 0, wrongBlocks = 0;
    for (int y = 1; y < 63; ++y)
        for (int x = 1; x < 63; ++x)
        {
            bool flat = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    flat = flat && SameRGB(PixelAt(plain, x, y), PixelAt(plain, x + dx, y + dy));
            if (!flat)
                continue;
            ++flatBlocks;
            for (int b = 0; b < 4; ++b)
                if (!SameRGB(PixelAt(plain, x, y), PixelAt(shot, 2 * x + (b & 1), 2 * y + (b >> 1), 128)))
                {
                    ++wrongBlocks;
                    break;
                }
        }
    EXPECT_GT(flatBlocks, 3000);
    EXPECT_EQ(0, wrongBlocks);

    // During the renders: one mip level finer, full anisotropy, the offset projection.
    EXPECT_EQ(4, s_MidCapture.repaints);
    EXPECT_FLOAT_EQ(0.25f - 2.0f, s_MidCapture.mipBias);
    EXPECT_EQ(16, s_MidCapture.aniso[0]);
    EXPECT_EQ(16, s_MidCapture.aniso[1]);
    EXPECT_FALSE(s_MidCapture.implicitProjection);
    // Afterwards as before.
    EXPECT_FLOAT_EQ(0.25f, texture->GetSettings().m_MipBias);
    int anisoAfter[2] = {0, 0};
    GetAnisoLimits(anisoAfter[0], anisoAfter[1]);
    EXPECT_EQ(anisoBefore[0], anisoAfter[0]);
    EXPECT_EQ(anisoBefore[1], anisoAfter[1]);
    EXPECT_TRUE(m_Camera->IsImplicitProjection());
    for (int e = 0; e < 16; ++e)
        EXPECT_EQ(implicitBefore[e], m_Camera->GetProjectionMatrix()[e]) << e;
    EXPECT_FALSE(explicitCamera.IsImplicitProjection());
    for (int e = 0; e < 16; ++e)
        EXPECT_EQ(own[e], explicitCamera.GetProjectionMatrix()[e]) << e;
}

TEST_F(ScreenshotCaptureTest, ACameraWithoutPixelsKeepsItsProjection)
{
    GameObject& second = xformtest::MakeGameObject("empty camera");
    Camera& empty = static_cast<Camera&>(xformtest::AddComponent(second, Camera::kClassID));
    empty.SetClearFlags(kCameraClearNothing);
    empty.SetNormalizedViewportRect(Rectf(0.5f, 0.5f, 0.0f, 0.5f));
    GetCameraManager().ApplyPendingChanges();
    const Matrix4x4f before = empty.GetProjectionMatrix();
    s_WatchedCamera = &empty;
    GetPlayerLoopHooks().guiRepaint = &RecordMidCapture;
    Shoot("zero.png", 2);
    EXPECT_TRUE(s_MidCapture.implicitProjection) << "no offset was applied";
    for (int e = 0; e < 16; ++e)
        EXPECT_EQ(before[e], empty.GetProjectionMatrix()[e]) << e;
    EXPECT_TRUE(FileExists(Path("zero.png")));
}

TEST_F(ScreenshotCaptureTest, ASecondCaptureWaitsForTheWriterAndBothFilesComplete)
{
    HoldScreenshotWriterForTests(true);
    SetScreenshotWriterWaitHookForTests(&ReleaseHeldWriter);
    RenderScreen();
    RequestScreenshot(Path("first.png"), 0);
    CaptureRequestedScreenshot();
    EXPECT_FALSE(FileExists(Path("first.png"))) << "the writer is held";
    RenderScreen();
    RequestScreenshot(Path("second.png"), 1);
    CaptureRequestedScreenshot();
    EXPECT_EQ(1, s_WriterWaits);
    EXPECT_EQ(2, ReadPNGColourType(Path("first.png"))) << "written before the second job started";
    WaitForScreenshotWriter();
    for (const char* name : {"first.png", "second.png"})
    {
        std::vector<uint8_t> rgba;
        EXPECT_TRUE(ReadPNGBottomUp(Path(name), 64, 64, rgba)) << name;
    }
}

// A capture does not wake the running writer itself: the host's check at the next present does,
// with nobody waiting for the writer.
TEST_F(ScreenshotCaptureTest, TheNextPresentsCheckStartsTheWriterOnTheFile)
{
    Shoot("first.png", 0); // the writer thread runs from here on, idle
    RenderScreen();
    RequestScreenshot(Path("next.png"), 0);
    CaptureRequestedScreenshot();
    EXPECT_FALSE(IsScreenshotRequested());
    // The file appears whole (renamed into place); bounded at ten seconds.
    bool written = false;
    for (int waited = 0; waited < 10000 && !written; ++waited)
    {
        written = FileExists(Path("next.png"));
        if (!written)
            usleep(1000);
    }
    EXPECT_TRUE(written);
}

TEST_F(ScreenshotCaptureTest, FailuresAreLoggedAndWriteNothing)
{
    ConsoleCapture console;
    // A relative name would be taken against the working directory.
    RequestScreenshot("shot.png", 0);
    EXPECT_FALSE(IsScreenshotRequested());
    EXPECT_TRUE(console.Contains("Failed to capture screen shot")) << console.Text();

    // The pixels cannot be allocated: nothing is rendered again or touched.
    Texture2D* texture = static_cast<Texture2D*>(CreateObjectByClassId(kClassID_Texture2D, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_TRUE(texture->InitTexture(8, 8, kTexFormatRGBA32, 1, 1));
    GetPlayerLoopHooks().guiRepaint = &RecordMidCapture;
    // The image, then the tile of a super-size capture.
    for (int failing : {1, 2})
    {
        console.Clear();
        FailScreenshotAllocationForTests(failing);
        RequestScreenshot(Path("none.png"), 4);
        CaptureRequestedScreenshot();
        WaitForScreenshotWriter();
        EXPECT_FALSE(IsScreenshotRequested());
        EXPECT_TRUE(console.Contains("Failed to capture screen shot")) << failing << console.Text();
        EXPECT_FALSE(FileExists(Path("none.png")));
        EXPECT_EQ(0, s_MidCapture.repaints);
        EXPECT_EQ(0.0f, texture->GetSettings().m_MipBias);
        EXPECT_TRUE(m_Camera->IsImplicitProjection());
    }
    FailScreenshotAllocationForTests(0);

    // Sizes far past any screen are refused before the allocator is asked.
    console.Clear();
    GetCameraManager().SetWindowRect(Rectf(0.0f, 0.0f, 200000.0f, 200000.0f));
    RequestScreenshot(Path("huge.png"), 16);
    CaptureRequestedScreenshot();
    EXPECT_TRUE(console.Contains("Failed to capture screen shot")) << console.Text();
    EXPECT_EQ(0, s_MidCapture.repaints);
    GetCameraManager().SetWindowRect(Rectf(0.0f, 0.0f, 64.0f, 64.0f));

    // The file cannot be stored: the writer thread says so.
    console.Clear();
    const std::string notAFolder = Path("plain-file");
    FILE* file = fopen(notAFolder.c_str(), "w");
    ASSERT_NE(nullptr, file);
    fclose(file);
    Shoot("plain-file/shot.png", 0);
    EXPECT_TRUE(console.Contains("Failed to store screen shot")) << console.Text();
    EXPECT_FALSE(console.Contains("Failed to capture screen shot")) << console.Text();
}
} // namespace
