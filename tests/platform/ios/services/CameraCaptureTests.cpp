// Camera capture over the capture stand-in, with the Metal stand-in as the GPU: preset and
// frame-rate choice, frames into textures, reading a frame back, rotation and failures.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "platform/ios/services/CameraCapture.h"
#include "substitutes/uikit/RunLoop.h"
#include "substitutes/uikit/UIKitAssert.h"

namespace
{
// Borrowed from the fixture's reference so that the host lambda, which captures nothing, can
// return it.
mtl::Device* s_Device = nullptr;
int s_Orientation = 1;
// Each entry is the texture handle and the user pointer given when the camera was created.
std::vector<std::pair<intptr_t, void*>> s_Frames;
std::vector<std::string> s_Assertions;

// Describes a camera with four presets in rising size and two rate ranges, 2 to 30 and a fixed 60
// frames a second. The preset and rate tests depend on this order, because ties go to the earlier
// entry. rowPadding adds unused bytes to the end of each pixel row.
AVCaptureDeviceSetting Camera(const char* name, int position, size_t rowPadding = 0)
{
    AVCaptureDeviceSetting s;
    s.localizedName = name;
    s.position = position;
    s.presets = {AVCaptureSessionPreset352x288, AVCaptureSessionPreset640x480, AVCaptureSessionPreset1280x720, AVCaptureSessionPreset1920x1080};
    s.frameRateRanges = {{2, 30}, {60, 60}};
    s.rowPadding = rowPadding;
    return s;
}

class CameraCaptureTest : public testing::Test
{
protected:
    void SetUp() override
    {
        device = mtl::Ref<mtl::Device>::Adopt(new mtl::Device("camera test"));
        s_Device = device.Get();
        VideoHostGraphics host;
        host.selectedRenderingAPI = [] { return 4; };
        host.metalDevice = [] { return s_Device; };
        host.currentOrientation = [] { return s_Orientation; };
        SetVideoHostGraphics(host);
        SetWebCamFrameReceiver([](intptr_t texture, void* user) { s_Frames.emplace_back(texture, user); });
        SetAssertionHandler([](const char*, int, const char* d) { s_Assertions.push_back(d); });
        AVSetVideoAuthorizationStatus(AVAuthorizationStatusAuthorized);
        // List order gives the device index: 0 is the back camera, 1 the front. Only the back one
        // pads its rows, which the read-back test needs.
        AVSetCaptureDevices({Camera("Back Camera", AVCaptureDevicePositionBack, 64), Camera("Front Camera", AVCaptureDevicePositionFront)});
        s_Frames.clear();
        s_Assertions.clear();
        s_Orientation = 1;
    }
    void TearDown() override
    {
        // Work still queued on the main loop may hold frames, so it is dropped before the live
        // objects are counted.
        RunLoop::Main().Reset();
        SetAssertionHandler(nullptr);
        SetWebCamFrameReceiver(nullptr);
        SetVideoHostGraphics(VideoHostGraphics());
        AVSetCaptureDevices({});
        s_Device = nullptr;
        // The fixture gives up its own reference first; otherwise the device would still be alive
        // at the count below.
        device = nullptr;
        // Every test ends with these leak checks, so each controller a test creates must be
        // stopped before it returns.
        EXPECT_EQ(CVLivePixelBufferCount(), 0);
        EXPECT_EQ(CVLiveTextureCount(), 0);
        EXPECT_EQ(mtl::TotalLiveObjectCount(), 0) << mtl::DescribeLiveObjects();
    }
    mtl::Ref<mtl::Device> device;
};
} // namespace

TEST_F(CameraCaptureTest, EnumeratesCamerasInOrderWithTheFrontFlag)
{
    std::vector<std::pair<std::string, bool>> seen;
    // The callback has no captures; the vector reaches it through the opaque engine pointer.
    CameraCaptureEnumerateDevices(&seen, [](void* engine, const char* name, bool front) {
        static_cast<std::vector<std::pair<std::string, bool>>*>(engine)->emplace_back(name, front);
    });
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, bool>>{{"Back Camera", false}, {"Front Camera", true}}));
}

TEST_F(CameraCaptureTest, PresetIsChosenByWidthWithTiesToTheEarlierOne)
{
    // The nearest preset width wins. 800 is 160 from 640 and 480 from 1280, so 640 is taken; 1000
    // is 360 and 280 away, so 1280. 960 is 320 from both, and the earlier preset stays. 100 and
    // 4000 lie outside the list and get its first and last entries.
    const struct
    {
        int width;
        const char* preset;
    } cases[] = {{800, AVCaptureSessionPreset640x480}, {1000, AVCaptureSessionPreset1280x720}, {960, AVCaptureSessionPreset640x480},
                 {100, AVCaptureSessionPreset352x288}, {4000, AVCaptureSessionPreset1920x1080}};
    for (const auto& c : cases)
    {
        // The height of 100 fits none of the presets, which shows that it has no part in the
        // choice.
        CameraCaptureController* controller = CameraCaptureCreate(0, c.width, 100, 30, nullptr);
        ASSERT_NE(controller, nullptr);
        EXPECT_EQ(controller->captureSession->sessionPreset, c.preset) << c.width;
        CameraCaptureStop(controller);
    }
}

TEST_F(CameraCaptureTest, PresetFallsBackToHighWhenTheSessionTakesNone)
{
    AVCaptureDeviceSetting bare = Camera("Bare", AVCaptureDevicePositionBack);
    bare.presets.clear();
    AVSetCaptureDevices({bare});
    CameraCaptureController* controller = CameraCaptureCreate(0, 640, 480, 30, nullptr);
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->captureSession->sessionPreset, AVCaptureSessionPresetHigh);
    // The missing preset is reported once, yet creation goes on and returns a usable controller.
    EXPECT_EQ(s_Assertions, (std::vector<std::string>{"Cannot pick capture preset"}));
    CameraCaptureStop(controller);
}

TEST_F(CameraCaptureTest, FrameRateRangeIsTheNearestReachableWithTiesToTheEarlierOne)
{
    CameraCaptureController* controller = CameraCaptureCreate(0, 640, 480, 30, nullptr);
    ASSERT_NE(controller, nullptr);
    const std::vector<AVFrameRateRange>& ranges = controller->captureDevice->videoSupportedFrameRateRanges();
    // Pointers are compared, so the pick must be an element of the device's own list and not a
    // copy.
    EXPECT_EQ(controller->pickFrameRateRange(30), &ranges[0]);
    // 45 is 15 from the top of the first range and 15 from the second: a tie, which the earlier
    // range wins. 50 is 20 from the first and 10 from the second, so the second is taken.
    EXPECT_EQ(controller->pickFrameRateRange(45), &ranges[0]);
    EXPECT_EQ(controller->pickFrameRateRange(50), &ranges[1]);
    // The chosen range set the device's frame durations (1/30 s at most, 1/2 s at least).
    EXPECT_DOUBLE_EQ(CMTimeGetSeconds(controller->captureDevice->activeVideoMinFrameDuration), 1.0 / 30.0);
    // Durations are the inverse of rates: the range's lowest rate, 2 frames a second, gives the
    // longest duration, 0.5 s.
    EXPECT_DOUBLE_EQ(CMTimeGetSeconds(controller->captureDevice->activeVideoMaxFrameDuration), 0.5);
    EXPECT_TRUE(controller->captureOutput->alwaysDiscardsLateVideoFrames);
    CameraCaptureStop(controller);
}

TEST_F(CameraCaptureTest, FramesBecomeTexturesOnTheMainQueueAndTheSizeIsZeroBeforeTheFirst)
{
    int user = 0;
    CameraCaptureController* controller = CameraCaptureCreate(0, 640, 480, 30, &user);
    ASSERT_NE(controller, nullptr);
    // Starting at 1 proves that the call writes the zeros itself.
    uint32_t w = 1, h = 1;
    GetCameraCaptureFrameSize(controller, &w, &h);
    EXPECT_EQ(w, 0u);
    EXPECT_EQ(h, 0u);
    EXPECT_FALSE(controller->captureSession->EmitFrame()) << "not started";

    CameraCaptureStart(controller);
    ASSERT_TRUE(controller->captureSession->EmitFrame());
    EXPECT_TRUE(s_Frames.empty()) << "delivered on the main queue, not at once";
    RunLoop::Main().RunUntilIdle();
    ASSERT_EQ(s_Frames.size(), 1u);
    EXPECT_EQ(s_Frames[0].second, &user);
    // The handle passed to the receiver is the Metal texture's address as an integer.
    mtl::Texture* texture = reinterpret_cast<mtl::Texture*>(s_Frames[0].first);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->width(), 640u);
    EXPECT_EQ(texture->pixelFormat(), mtl::PixelFormatBGRA8Unorm);
    GetCameraCaptureFrameSize(controller, &w, &h);
    EXPECT_EQ(w, 640u);
    EXPECT_EQ(h, 480u);
    EXPECT_FALSE(CameraCaptureIsVideoFlipped(controller));

    // A second frame replaces the first; a paused camera delivers nothing.
    controller->captureSession->EmitFrame();
    RunLoop::Main().RunUntilIdle();
    EXPECT_EQ(s_Frames.size(), 2u);
    // Two frames were delivered but one texture is alive, so the first was released when the
    // second took its place.
    EXPECT_EQ(CVLiveTextureCount(), 1);
    CameraCapturePause(controller);
    EXPECT_FALSE(controller->captureSession->EmitFrame());
    CameraCaptureStop(controller);
}

TEST_F(CameraCaptureTest, ReadToMemoryPacksRowsBottomFirstAndRefusesAnotherSize)
{
    CameraCaptureController* controller = CameraCaptureCreate(0, 640, 480, 30, nullptr);
    ASSERT_NE(controller, nullptr);
    CameraCaptureStart(controller);
    controller->captureSession->EmitFrame();
    RunLoop::Main().RunUntilIdle();
    // 640 pixels of 4 bytes plus 64 bytes of padding: 2560 + 64 = 2624. The source rows are thus
    // wider than the packed rows expected below.
    ASSERT_EQ(CVPixelBufferGetBytesPerRow(static_cast<CVPixelBufferRef>(controller->cmVideoSampling.cvImageBuffer)), 2624u);

    // The 16 extra bytes are a guard, filled with a marker to show any write past the image.
    std::vector<uint8_t> out(640 * 480 * 4 + 16, 0xEE);
    KyrelCameraCaptureReadToMemory(controller, out.data(), 640, 480);
    // The first, second and last rows with both end columns are enough to catch a wrong stride, a
    // missing flip or a shifted row.
    for (int row : {0, 1, 479})
        for (int x : {0, 639})
        {
            uint8_t expected[4];
            // Output row 0 holds source row 479 and output row 479 holds source row 0. In the
            // output, row 1 begins at byte 2560, not 2624, because the padding is dropped.
            AVSyntheticPixel(1, x, 479 - row, expected);
            EXPECT_EQ(0, std::memcmp(&out[size_t(row) * 2560 + size_t(x) * 4], expected, 4)) << row << " " << x;
        }
    EXPECT_EQ(out[640 * 480 * 4], 0xEE) << "nothing past 480 rows of 2560 bytes";

    std::vector<uint8_t> small(320 * 240 * 4, 0xEE);
    KyrelCameraCaptureReadToMemory(controller, small.data(), 320, 240);
    // A size other than the frame's leaves the buffer untouched and raises one assertion; the
    // image is not scaled.
    EXPECT_EQ(small, std::vector<uint8_t>(320 * 240 * 4, 0xEE));
    EXPECT_EQ(s_Assertions.size(), 1u);
    CameraCaptureStop(controller);
}

TEST_F(CameraCaptureTest, RotationFollowsTheOrientationAndTheCameraSide)
{
    CameraCaptureController* back = CameraCaptureCreate(0, 640, 480, 30, nullptr);
    CameraCaptureController* front = CameraCaptureCreate(1, 640, 480, 30, nullptr);
    ASSERT_NE(back, nullptr);
    ASSERT_NE(front, nullptr);
    const struct
    {
        // Both cameras agree in orientations 1 and 2. In 3 and 4 they are half a turn apart: the
        // back camera gives 0 and then 180, the front 180 and then 0.
        int orientation, back, front;
    } cases[] = {{1, 90, 90}, {2, 270, 270}, {3, 0, 180}, {4, 180, 0}};
    for (const auto& c : cases)
    {
        // The same two controllers serve all cases, so the orientation must be read at each call
        // and not kept from creation.
        s_Orientation = c.orientation;
        EXPECT_EQ(KyrelCameraCaptureVideoRotationDeg(back), c.back) << c.orientation;
        EXPECT_EQ(KyrelCameraCaptureVideoRotationDeg(front), c.front) << c.orientation;
    }
    CameraCaptureStop(back);
    CameraCaptureStop(front);
}

TEST_F(CameraCaptureTest, CreateFailsForDeniedAccessAMissingInputOrABadIndex)
{
    AVSetVideoAuthorizationStatus(AVAuthorizationStatusDenied);
    EXPECT_EQ(CameraCaptureCreate(0, 640, 480, 30, nullptr), nullptr);
    // Access is granted again so that the next failure can come only from the input.
    AVSetVideoAuthorizationStatus(AVAuthorizationStatusAuthorized);
    AVCaptureDeviceSetting broken = Camera("Broken", AVCaptureDevicePositionBack);
    broken.inputFails = true;
    AVSetCaptureDevices({broken});
    EXPECT_EQ(CameraCaptureCreate(0, 640, 480, 30, nullptr), nullptr);
    // One device is listed, at index 0, so 5 is out of range and gives null.
    EXPECT_EQ(CameraCaptureCreate(5, 640, 480, 30, nullptr), nullptr);
}

TEST_F(CameraCaptureTest, UnlockableDeviceKeepsItsRateAndTheOutputGetsTheMinimumDuration)
{
    AVCaptureDeviceSetting noFormat = Camera("No format", AVCaptureDevicePositionBack);
    // Without an active format the device takes no rate, and the limit goes to the output instead,
    // as 1/24 s. The second camera has a format but refuses the lock, so neither way is used and
    // its output keeps a timescale of 0.
    noFormat.hasActiveFormat = false;
    AVCaptureDeviceSetting locked = Camera("Locked", AVCaptureDevicePositionBack);
    locked.canLockForConfiguration = false;
    AVSetCaptureDevices({noFormat, locked});
    CameraCaptureController* a = CameraCaptureCreate(0, 640, 480, 24, nullptr);
    CameraCaptureController* b = CameraCaptureCreate(1, 640, 480, 24, nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->captureOutput->minFrameDuration.value, 1);
    EXPECT_EQ(a->captureOutput->minFrameDuration.timescale, 24);
    EXPECT_EQ(b->captureOutput->minFrameDuration.timescale, 0) << "no lock, no change";
    CameraCaptureStop(a);
    CameraCaptureStop(b);
}
