// Video and webcam textures over the camera-capture stand-in (frames as Metal stand-in
// textures; no graphics device): sizes, borders and UV scale, device names and errors, the
// readable state, overflows, reading frames back, and the frame path at stop.
#include <gtest/gtest.h>
#include <climits>
#include <cstring>
#include "Classes/MetalHost.h"
#include "Runtime/Audio/VideoTexture.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "platform/ios/services/CameraCapture.h"
#include "substitutes/uikit/RunLoop.h"
#include "substitutes/uikit/UIKitAssert.h"
#include "tests/Runtime/Audio/AudioTestSupport.h"

namespace webcamtest
{
using audiofixture::Entries;

namespace
{
mtl::Device* s_Device = nullptr;

AVCaptureDeviceSetting Camera(const char* name, const char* preset = AVCaptureSessionPreset640x480)
{
    AVCaptureDeviceSetting s;
    s.localizedName = name;
    s.presets = {preset};
    s.frameRateRanges = {{2, 30}};
    return s;
}

class WebCamTest : public audiofixture::AudioTest
{
protected:
    void SetUp() override
    {
        static const bool registered = [] {
            SetClassCallbacks(WebCamTexture::kClassID, &WebCamTexture::RegisterClass, nullptr, nullptr, nullptr);
            BuildClassTables();
            return true;
        }();
        (void)registered;
        AudioTest::SetUp();
        device = mtl::Ref<mtl::Device>::Adopt(new mtl::Device("webcam test"));
        s_Device = device.Get();
        VideoHostGraphics host;
        host.selectedRenderingAPI = [] { return 4; };
        host.metalDevice = [] { return s_Device; };
        SetVideoHostGraphics(host);
        InstallCameraCaptureForWebCams();
        AVSetVideoAuthorizationStatus(AVAuthorizationStatusAuthorized);
        AVSetCaptureDevices({Camera("Back Camera")});
        SetAssertionHandler([](const char*, int, const char*) {});
        savedNPOT = GetGraphicsCaps().npotTextures;
    }
    void TearDown() override
    {
        GetGraphicsCaps().npotTextures = savedNPOT;
        AudioTest::TearDown(); // deletes the textures, which stop their cameras
        RunLoop::Main().RunUntilIdle();
        RunLoop::Main().Reset();
        SetAssertionHandler(nullptr);
        SetWebCamFrameReceiver(nullptr);
        SetVideoHostGraphics(VideoHostGraphics());
        AVSetCaptureDevices({});
        s_Device = nullptr;
        device = nullptr;
        EXPECT_EQ(CVLivePixelBufferCount(), 0);
        EXPECT_EQ(CVLiveTextureCount(), 0);
        EXPECT_EQ(0, GetVideoTextureCount());
    }

    WebCamTexture& MakeWebCam(const char* deviceName = "")
    {
        WebCamTexture* texture = static_cast<WebCamTexture*>(CreateObjectByClassId(WebCamTexture::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        texture->m_DeviceName = deviceName;
        return *texture;
    }

    // The session of the texture's camera, through the stand-in's one live controller.
    static AVCaptureSession* SessionOf(CameraCaptureController* controller) { return controller->captureSession.get(); }

    std::vector<std::string> Errors() const { return Messages(kLogModeError); }

    mtl::Ref<mtl::Device> device;
    int savedNPOT = 0;
};

// Captures the controllers the texture creates, so tests can make their cameras emit.
CameraCaptureController* s_LastController = nullptr;
CameraCaptureController* RecordingCreate(int index, int width, int height, int fps, void* user)
{
    s_LastController = CameraCaptureCreate(index, width, height, fps, user);
    return s_LastController;
}

void UseRecordingCreate()
{
    WebCamCaptureFunctions f = GetWebCamCaptureFunctions();
    f.create = &RecordingCreate;
    SetWebCamCaptureFunctions(&f);
}

// Frame number 1's pixel at (x, y) of the camera image, bottom row first in memory.
void ExpectFramePixel(const uint8_t* bgra, int frame, int x, int y)
{
    uint8_t expected[4];
    AVSyntheticPixel(frame, x, y, expected);
    EXPECT_EQ(0, std::memcmp(bgra, expected, 4)) << x << " " << y;
}
} // namespace

// Sizes without non-power-of-two support: the texture rounds up, the padded image adds a
// border row and column where they fit, the UV scale is the video's share of the texture.
TEST_F(WebCamTest, VideoMemorySizesBordersAndUVScale)
{
    GetGraphicsCaps().npotTextures = kNPOTNone;
    WebCamTexture& texture = MakeWebCam();
    ASSERT_TRUE(texture.InitVideoMemory(100, 50));
    EXPECT_EQ(128, texture.GetTextureWidth());
    EXPECT_EQ(64, texture.GetTextureHeight());
    EXPECT_EQ(101, texture.GetPaddedWidth());
    EXPECT_EQ(51, texture.GetPaddedHeight());
    EXPECT_EQ(0.78125f, texture.GetUVScaleX());
    EXPECT_EQ(0.78125f, texture.GetUVScaleY());
    EXPECT_EQ(128 * 64 * 4, texture.GetRuntimeMemorySize());
    uint32_t* image = texture.GetImageBuffer();
    ASSERT_NE(nullptr, image);
    EXPECT_EQ(255u, image[0]);
    EXPECT_EQ(255u, image[101 * 51 - 1]);
    // The border repeats the edge pixels.
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x)
            image[y * 101 + x] = uint32_t(y * 1000 + x);
    texture.UploadPaddedImage();
    EXPECT_EQ(uint32_t(7 * 1000 + 99), image[7 * 101 + 100]);
    EXPECT_EQ(uint32_t(49 * 1000 + 42), image[50 * 101 + 42]);
    EXPECT_EQ(uint32_t(49 * 1000 + 99), image[50 * 101 + 100]);

    // 64 x 64: no border fits.
    ASSERT_TRUE(texture.InitVideoMemory(64, 64));
    EXPECT_EQ(64, texture.GetPaddedWidth());
    EXPECT_EQ(64, texture.GetPaddedHeight());
    EXPECT_EQ(1.0f, texture.GetUVScaleX());
    // With non-power-of-two support the texture is the video's size.
    GetGraphicsCaps().npotTextures = kNPOTRestricted;
    ASSERT_TRUE(texture.InitVideoMemory(100, 50));
    EXPECT_EQ(100, texture.GetTextureWidth());
    EXPECT_EQ(100, texture.GetPaddedWidth());
    EXPECT_EQ(1.0f, texture.GetUVScaleY());
    // Freeing the image frees its block, not the row the image starts at.
    texture.ReleaseVideoMemory();
    EXPECT_EQ(nullptr, texture.GetImageBuffer());
}

TEST_F(WebCamTest, OverflowingSizesAllocateNothing)
{
    GetGraphicsCaps().npotTextures = kNPOTRestricted;
    WebCamTexture& texture = MakeWebCam();
    ASSERT_TRUE(texture.InitVideoMemory(8, 8));
    uint32_t* before = texture.GetImageBuffer();
    struct Case
    {
        int width, height;
        const char* error;
    };
    const Case cases[] = {
        {8, INT_MAX, "integer overflow in addition"},
        {INT_MAX, 8, "integer overflow in addition"},
        {70000, 70000, "integer overflow in multiplication"},
        {-3, 8, "integer overflow in multiplication"},
    };
    for (const Case& c : cases)
    {
        Entries().clear();
        EXPECT_FALSE(texture.InitVideoMemory(c.width, c.height)) << c.width << " " << c.height;
        EXPECT_EQ(std::vector<std::string>{c.error}, Errors());
        EXPECT_EQ(before, texture.GetImageBuffer());
        EXPECT_EQ(8, texture.GetVideoWidth());
    }
    // A camera answering an absurd frame size: the buffer for it is refused the same way.
    WebCamCaptureFunctions f = GetWebCamCaptureFunctions();
    f.getFrameSize = [](CameraCaptureController*, uint32_t* w, uint32_t* h) {
        *w = 0x10000;
        *h = 0x10000;
    };
    f.readToMemory = [](CameraCaptureController*, void*, int, int) { FAIL() << "nothing to read into"; };
    SetWebCamCaptureFunctions(&f);
    WebCamTexture& camera = MakeWebCam();
    camera.Play();
    ASSERT_TRUE(camera.IsCapturing());
    Entries().clear();
    EXPECT_EQ(nullptr, camera.GetImageBuffer());
    EXPECT_EQ(std::vector<std::string>{"integer overflow in multiplication"}, Errors());
    camera.Stop();
    InstallCameraCaptureForWebCams();
}

// Cameras that report the same name are made unique; names that match no camera, or no
// camera at all, are errors and the texture does not capture, though it counts as playing.
TEST_F(WebCamTest, DeviceNamesAndErrors)
{
    AVSetCaptureDevices({Camera("X"), Camera("X"), Camera("X"), Camera("Y")});
    std::vector<std::string> names;
    for (const WebCamDeviceRecord& d : EnumerateWebCamDevices())
        names.push_back(d.name);
    EXPECT_EQ((std::vector<std::string>{"X", "X 1", "X 1 2", "Y"}), names);
    EXPECT_EQ(2, FindWebCamDevice("X 1 2"));
    EXPECT_EQ(0, FindWebCamDevice(""));

    WebCamTexture& missing = MakeWebCam("Z");
    Entries().clear();
    missing.Play();
    EXPECT_FALSE(missing.IsCapturing());
    EXPECT_TRUE(missing.IsPlaying());
    EXPECT_EQ(std::vector<std::string>{"Cannot find webcam device Z."}, Errors());

    AVSetCaptureDevices({});
    WebCamTexture& none = MakeWebCam();
    Entries().clear();
    none.Play();
    EXPECT_FALSE(none.IsCapturing());
    EXPECT_EQ(std::vector<std::string>{"No available webcams are found. Either there is no webcam connected, or they are all in use by other "
                                       "applications (like Skype)."},
              Errors());
    // A camera that appears later is found by the next Play.
    AVSetCaptureDevices({Camera("Back Camera")});
    none.Play();
    EXPECT_TRUE(none.IsCapturing());
}

TEST_F(WebCamTest, ReadableStateCannotChangeWhilePlaying)
{
    WebCamTexture& texture = MakeWebCam();
    EXPECT_TRUE(texture.CanSetReadable(true));
    EXPECT_TRUE(texture.CanSetReadable(false)); // the host has texture caches
    texture.Play();
    Entries().clear();
    EXPECT_FALSE(texture.CanSetReadable(true));
    EXPECT_EQ(std::vector<std::string>{"Can't change readable state while already playing."}, Errors());
    texture.Stop();
    WebCamCaptureFunctions f = GetWebCamCaptureFunctions();
    f.canUseTextureCache = [] { return false; };
    SetWebCamCaptureFunctions(&f);
    Entries().clear();
    EXPECT_FALSE(texture.CanSetReadable(false));
    EXPECT_EQ(std::vector<std::string>{"Can't change readable state because CVOpenGLESTextureCache is not supported."},
              Messages(kLogModeWarning));
    InstallCameraCaptureForWebCams();
}

// A synthetic frame: the update takes its size, GetImageBuffer reads it once, ExtractImage
// gives its pixels. A larger frame later: ExtractImage blits only what the buffer still holds.
TEST_F(WebCamTest, FramesReadBackThroughTheImageBuffer)
{
    AVCaptureDeviceSetting camera = Camera("Back Camera");
    camera.presets.push_back(AVCaptureSessionPreset1280x720);
    AVSetCaptureDevices({camera});
    UseRecordingCreate();
    WebCamTexture& texture = MakeWebCam();
    texture.m_RequestedWidth = 640;
    texture.Play();
    ASSERT_TRUE(texture.IsCapturing());
    AVCaptureSession* session = SessionOf(s_LastController);
    ASSERT_TRUE(session->EmitFrame());
    EXPECT_EQ(0, texture.GetFrameTexture()) << "frames arrive on the main queue";
    RunLoop::Main().RunUntilIdle();
    EXPECT_NE(0, texture.GetFrameTexture());
    UpdateVideoTextures();
    EXPECT_EQ(640, texture.GetVideoWidth());
    EXPECT_EQ(480, texture.GetVideoHeight());
    EXPECT_TRUE(texture.IsUpdatedThisFrame());

    uint32_t* buffer = texture.GetImageBuffer();
    ASSERT_NE(nullptr, buffer);
    EXPECT_EQ(buffer, texture.GetImageBuffer()) << "read once per frame";
    std::vector<uint8_t> pixels(640 * 480 * 4, 0);
    ImageReference out(640, 480, 640 * 4, kTexFormatBGRA32, pixels.data());
    ASSERT_TRUE(texture.ExtractImage(&out, 0));
    for (int y : {0, 1, 479})
        for (int x : {0, 321, 639})
            ExpectFramePixel(&pixels[(size_t(y) * 640 + x) * 4], 1, x, 479 - y);

    // A 1280 x 720 frame arrives; the buffer still holds the 640 x 480 one.
    session->sessionPreset = AVCaptureSessionPreset1280x720;
    ASSERT_TRUE(session->EmitFrame());
    RunLoop::Main().RunUntilIdle();
    UpdateVideoTextures();
    EXPECT_EQ(1280, texture.GetVideoWidth());
    std::vector<uint8_t> large(1280 * 720 * 4, 0xEE);
    ImageReference largeOut(1280, 720, 1280 * 4, kTexFormatBGRA32, large.data());
    ASSERT_TRUE(texture.ExtractImage(&largeOut, 0));
    // Then the new frame is read into a buffer of its size.
    ASSERT_NE(nullptr, texture.GetImageBuffer());
    EXPECT_EQ(1280, texture.GetTextureWidth());
    ImageReference full(1280, 720, 1280 * 4, kTexFormatBGRA32, large.data());
    ASSERT_TRUE(texture.ExtractImage(&full, 0));
    ExpectFramePixel(&large[(size_t(0) * 1280 + 1279) * 4], 2, 1279, 719);
    InstallCameraCaptureForWebCams();
}

// A frame still queued when the texture stops, or is destroyed, is dropped: it never reaches
// the freed capture record.
TEST_F(WebCamTest, AFramePendingAtStopIsDropped)
{
    UseRecordingCreate();
    for (bool destroy : {false, true})
    {
        SCOPED_TRACE(destroy ? "destroyed" : "stopped");
        WebCamTexture& texture = MakeWebCam();
        texture.Play();
        ASSERT_TRUE(texture.IsCapturing());
        ASSERT_TRUE(SessionOf(s_LastController)->EmitFrame());
        if (destroy)
            DeleteObject(&texture);
        else
            texture.Stop();
        RunLoop::Main().RunUntilIdle();
        if (!destroy)
        {
            EXPECT_EQ(0, texture.GetFrameTexture());
            EXPECT_FALSE(texture.IsCapturing());
            EXPECT_EQ(nullptr, texture.GetImageBuffer());
            DeleteObject(&texture);
        }
    }
    InstallCameraCaptureForWebCams();
}

// On Metal the texture shows a 4 x 4 placeholder from its capture's start until the first
// frame, then the frame's own texture; stopped, it lets go of the frame.
TEST_F(WebCamTest, OnMetalAPlaceholderStandsInUntilTheFirstFrame)
{
    ASSERT_TRUE(StartMetalHost(64, 32));
    GfxDevice* metal = CreateGfxDeviceMetal();
    ASSERT_NE(nullptr, metal);
    SetGfxDevice(metal);
    UseRecordingCreate();
    WebCamTexture& texture = MakeWebCam();
    texture.Play();
    ASSERT_TRUE(texture.IsCapturing());
    const mtl::Texture* placeholder = static_cast<const mtl::Texture*>(metal->GetNativeTexturePointer(texture.GetTextureID()));
    ASSERT_NE(nullptr, placeholder);
    EXPECT_EQ(4u, placeholder->width());
    EXPECT_EQ(4u, placeholder->height());
    ASSERT_TRUE(SessionOf(s_LastController)->EmitFrame());
    RunLoop::Main().RunUntilIdle();
    UpdateVideoTextures();
    const mtl::Texture* frame = static_cast<const mtl::Texture*>(metal->GetNativeTexturePointer(texture.GetTextureID()));
    ASSERT_NE(nullptr, frame);
    EXPECT_EQ(640u, frame->width());
    EXPECT_EQ(reinterpret_cast<intptr_t>(frame), texture.GetFrameTexture());
    texture.Stop();
    EXPECT_EQ(nullptr, metal->GetNativeTexturePointer(texture.GetTextureID()));
    DeleteObject(&texture);
    DestroyGfxDevice();
    StopMetalHost();
    ResetGraphicsCaps();
    InstallCameraCaptureForWebCams();
}

// The module's passes: a level load pauses every video texture (the camera stops running),
// quitting stops them (the camera is released).
TEST_F(WebCamTest, LevelLoadPausesAndQuitStops)
{
    UseRecordingCreate();
    WebCamTexture& a = MakeWebCam();
    a.Play();
    AVCaptureSession* session = SessionOf(s_LastController);
    WebCamTexture& b = MakeWebCam();
    b.Play();
    EXPECT_EQ(2, GetVideoTextureCount());
    PauseVideoTextures();
    EXPECT_FALSE(a.IsPlaying());
    EXPECT_FALSE(b.IsPlaying());
    EXPECT_TRUE(a.IsCapturing());
    EXPECT_FALSE(session->isRunning());
    a.Play();
    EXPECT_TRUE(session->isRunning());
    StopVideoTextures();
    EXPECT_FALSE(a.IsCapturing());
    EXPECT_FALSE(b.IsCapturing());
    EXPECT_FALSE(a.IsPlaying());
    InstallCameraCaptureForWebCams();
}
} // namespace webcamtest
