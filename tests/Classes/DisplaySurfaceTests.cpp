// The display connections' OpenGL ES surfaces on Mesa: what a rebuild makes again, the
// off-screen target copied to the screen, multisampling resolved, discards, screen shots, and
// external screens coming and going.
#include <gtest/gtest.h>
#include <GLES3/gl3.h>
#include <cstdio>
#include <string>
#include <vector>
#include "Classes/DisplayManager.h"
#include "Classes/GlesHelper.h"
#include "Classes/KyrelAppController.h"
#include "Classes/KyrelView.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/GLES/GLESFunctions.h"
#include "Runtime/Graphics/ScreenManagerIPhone.h"
#include "Runtime/Player/PlayerHost.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "substitutes/eagl/EAGL.h"
#include "substitutes/uikit/UIKitAssert.h"
#include "tests/support/HostHarness.h"

namespace
{
// Fixes the API, frame rate and clear colour, and leaves sample count and screen size at the
// harness defaults. Tests that need others change the returned copy before passing it to Start.
HostHarnessOptions GLOptions(float r, float g, float b)
{
    HostHarnessOptions options;
    options.api = "gles3";
    options.targetFrameRate = 60;
    options.clearColor[0] = r;
    options.clearColor[1] = g;
    options.clearColor[2] = b;
    options.clearColor[3] = 1.0f;
    return options;
}

// GoogleTest builds a new fixture for each test, so every test drives a host of its own. The
// accessors reach through the running application to its main display, so Start has to come before
// them.
class DisplaySurfaceTest : public ::testing::Test
{
protected:
    // Returns void because the fatal ASSERT macros need a function without a result. The run loop
    // turn after the launch is what starts graphics, so the surface is looked up after it.
    void Start(const HostHarnessOptions& options)
    {
        ASSERT_TRUE(IsEAGLAvailable());
        ASSERT_TRUE(m_Host.Launch(options));
        m_Host.RunLoopTurn();
        ASSERT_NE(nullptr, Surface());
        // PresentedPixel reads the layer's kept frame, so this is set before the refreshes whose
        // pixels a test checks.
        Layer()->keepPresentedFrame = true;
    }
    DisplayConnection* Main() { return m_Host.App().GetMainDisplay(); }
    KyrelDisplaySurfaceGLES* Surface() { return Main()->GetSurfaceGLES(); }
    CAEAGLLayer* Layer() { return Surface()->layer; }
    // The presented pixel at (x, y), bottom row first.
    std::vector<int> PresentedPixel(int x, int y)
    {
        const std::vector<uint8_t>& frame = Layer()->GetPresentedFrame();
        // Four bytes a pixel, rows without padding: in a frame 640 wide, (10, 10) starts at byte
        // (10 * 640 + 10) * 4 = 25640. A position past the end of the frame, or a frame that was
        // not kept, gives an empty vector, which ExpectPresentedNear reports by its size check.
        const size_t at = (size_t(y) * size_t(Layer()->GetPresentedWidth()) + size_t(x)) * 4;
        if (at + 4 > frame.size())
            return {};
        return {frame[at], frame[at + 1], frame[at + 2], frame[at + 3]};
    }
    // A width and height of 0 ask for no particular rendering size; the surface then stays at the
    // screen's size.
    RenderingSurfaceParams Params(int samples, int width, int height)
    {
        RenderingSurfaceParams params;
        params.msaaSampleCount = samples;
        params.renderW = width;
        params.renderH = height;
        return params;
    }
    // The tolerance of 2 absorbs rounding in the conversion from float to 8 bits: a clear value of
    // 0.5 is 127.5 of 255 and may come out as 127 or 128.
    void ExpectPresentedNear(const std::vector<int>& expected, int x, int y)
    {
        const std::vector<int> pixel = PresentedPixel(x, y);
        ASSERT_EQ(4u, pixel.size());
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(expected[size_t(i)], pixel[size_t(i)], 2) << "channel " << i << " at " << x << "," << y;
    }

    HostHarness m_Host;
};

TEST_F(DisplaySurfaceTest, WhatARebuildMakesAgain)
{
    Start(GLOptions(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(640u, Surface()->systemW);
    EXPECT_EQ(640u, Surface()->targetW);
    EXPECT_EQ(0u, Surface()->targetFB) << "at the screen's size the engine renders into the drawable";
    EXPECT_EQ(nullptr, Surface()->systemColorBuffer);

    struct Case
    {
        const char* what;
        int samples, width, height;
        bool system, target, depth;
    };
    // The rows run in order on one surface, so each is judged against what the row before left:
    // "same again" rebuilds nothing only because the surface already has 4 samples. A change of
    // samples or size remakes target and depth together, while the system buffer, which follows
    // the screen, stays.
    const Case cases[] = {
        {"unchanged", 0, 0, 0, false, false, false},
        {"new sample count", 4, 0, 0, false, true, true},
        {"same again", 4, 0, 0, false, false, false},
        {"a rendering size", 4, 320, 240, false, true, true},
    };
    for (const Case& c : cases)
    {
        Main()->RecreateSurface(Params(c.samples, c.width, c.height));
        EXPECT_EQ(c.system, Main()->lastRebuiltSystem) << c.what;
        EXPECT_EQ(c.target, Main()->lastRebuiltTarget) << c.what;
        EXPECT_EQ(c.depth, Main()->lastRebuiltDepth) << c.what;
    }
    // The last row leaves 4 samples at 320 by 240, so there is a multisampled framebuffer and also
    // a separate target, because that size differs from the screen's.
    EXPECT_NE(0u, Surface()->msaaFB);
    EXPECT_NE(0u, Surface()->targetFB);
    EXPECT_EQ(320u, Surface()->targetW);
}

// The player setting's target resolution decides the size the main display renders at.
TEST_F(DisplaySurfaceTest, TheTargetResolutionSettingSizesTheMainDisplay)
{
    Start(GLOptions(0.0f, 0.0f, 0.0f));
    // The harness's engine loads no managers: a player settings manager of the test's own, in
    // place of whatever an earlier test of the same run left installed.
    PlayerSettings* const earlier = GetPlayerSettingsPtr();
    // A static local is initialised once per process, so the class is registered a single time
    // even when the tests are repeated in one run.
    static const bool registered = [] {
        PlayerSettings::RegisterClassCallbacks();
        BuildClassTables();
        return true;
    }();
    (void)registered;
    PlayerSettings& settings =
        *static_cast<PlayerSettings*>(CreateObjectByClassId(PlayerSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // The sizing code finds the settings through the manager table, so the test's object has to be
    // installed before the first call below.
    SetManagerByIndex(ManagerContext::kPlayerSettings, &settings);
    const CGSize screen = GetMainScreen()->GetModeSize();
    struct Case
    {
        int setting, width, height;
    };
    // Settings 5, 6 and 7 give fixed sizes whatever the screen is; 0 takes the screen's own mode
    // size, which is why that row is computed.
    const Case cases[] = {
        {5, 320, 480},
        {6, 640, 960},
        {7, 768, 1024},
        {0, int(screen.width), int(screen.height)},
    };
    for (const Case& c : cases)
    {
        // The setting is read again on each call, so changing the field in place is enough. Width
        // and height start at 0 in each pass, so a result left from the row before cannot satisfy
        // the check.
        settings.targetResolution = c.setting;
        int width = 0, height = 0;
        HostInitMainDisplayRendering(&width, &height);
        EXPECT_EQ(c.width, width) << c.setting;
        EXPECT_EQ(c.height, height) << c.setting;
    }
    // The earlier manager goes back before the object is deleted; in the other order the table
    // would hold a dangling pointer.
    SetManagerByIndex(ManagerContext::kPlayerSettings, earlier);
    DeleteObject(&settings);
}

// System size and target size part here: the drawable stays at 1136 by 640 while the engine draws
// into a 640 by 480 target, which needs a colour buffer of its own and a copy at present time.
TEST_F(DisplaySurfaceTest, ALowerRenderingSizeIsCopiedToTheScreen)
{
    HostHarnessOptions options = GLOptions(0.25f, 0.5f, 0.75f);
    options.screenWidth = 1136;
    options.screenHeight = 640;
    Start(options);
    // The size is requested on a running host, and the refreshes that follow let it rebuild and
    // present at the new size.
    SetDisplayRenderingResolution(GetMainScreen(), 640, 480);
    m_Host.Vsync(2);
    EXPECT_EQ(1136u, Surface()->systemW);
    EXPECT_EQ(640u, Surface()->systemH);
    EXPECT_EQ(640u, Surface()->targetW);
    EXPECT_EQ(480u, Surface()->targetH);
    EXPECT_NE(0u, Surface()->targetColorRT);
    ASSERT_NE(nullptr, Surface()->systemColorBuffer);
    EXPECT_EQ(640, GetScreenManager().GetWidth()) << "the engine renders at the requested size";
    // The cleared target covers the whole system buffer.
    ASSERT_EQ(1136, Layer()->GetPresentedWidth());
    // The two points are opposite corners of the 1136 by 640 buffer. A copy that kept the target's
    // 640 by 480 pixels unscaled would leave the second one uncovered. The expected bytes are the
    // clear colour times 255: 0.25 gives 63.75, so 64.
    ExpectPresentedNear({64, 128, 191, 255}, 0, 0);
    ExpectPresentedNear({64, 128, 191, 255}, 1135, 639);
}

// The clear colour is chosen to fall on whole bytes: 0.2, 0.4 and 0.6 of 255 are 51, 102 and 153.
// Averaging four equal samples must not change them, at either corner of the 640 by 480 frame.
TEST_F(DisplaySurfaceTest, FourSamplesResolveToTheClearedColour)
{
    HostHarnessOptions options = GLOptions(0.2f, 0.4f, 0.6f);
    options.msaaSamples = 4;
    Start(options);
    m_Host.Vsync(1);
    EXPECT_EQ(4, Surface()->msaaSamples);
    EXPECT_NE(0u, Surface()->msaaFB);
    ExpectPresentedNear({51, 102, 153, 255}, 0, 0);
    ExpectPresentedNear({51, 102, 153, 255}, 639, 479);
}

// The hook is installed as a plain function pointer and cannot capture anything, so the list it
// fills and the real function it forwards to are kept in these globals.
std::vector<std::vector<GLenum>>* s_Invalidations = nullptr;
decltype(gGL.InvalidateFramebuffer) s_RealInvalidate = nullptr;
// Stores the target first and the attachments after it, so one vector describes a whole call, then
// passes the call on so that the frame is still drawn as usual.
void RecordInvalidate(GLenum target, GLsizei count, const GLenum* attachments)
{
    std::vector<GLenum> call{target};
    call.insert(call.end(), attachments, attachments + count);
    s_Invalidations->push_back(call);
    s_RealInvalidate(target, count, attachments);
}

TEST_F(DisplaySurfaceTest, EveryPresentDiscardsAllButThePresentedColour)
{
    HostHarnessOptions options = GLOptions(0.0f, 0.0f, 0.0f);
    options.msaaSamples = 4;
    Start(options);
    std::vector<std::vector<GLenum>> calls;
    s_Invalidations = &calls;
    // The real pointer is saved before it is replaced; saved afterwards, the hook would forward to
    // itself without end. It is put back right after the one frame, while the local list still
    // exists.
    s_RealInvalidate = gGL.InvalidateFramebuffer;
    gGL.InvalidateFramebuffer = &RecordInvalidate;
    m_Host.Vsync(1);
    gGL.InvalidateFramebuffer = s_RealInvalidate;
    // Order counts, within a call and between calls. The multisampled colour is dropped in the
    // second call, once it has been resolved, and the third call names no colour attachment
    // because that picture is about to be presented.
    const std::vector<std::vector<GLenum>> expected = {
        // The resolve drops the multisampled depth first.
        {GL_READ_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT},
        {GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT},
        {GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT},
    };
    EXPECT_EQ(expected, calls);
}

TEST_F(DisplaySurfaceTest, APendingScreenShotWritesTheMainDisplaysFrame)
{
    Start(GLOptions(0.25f, 0.5f, 0.75f));
    // The process id keeps test processes that run at the same time from writing to the same file.
    const std::string path = "/tmp/kyrel-host-screenshot-" + std::to_string(getpid()) + ".png";
    RequestHostScreenshot(path.c_str());
    // The request only marks a screen shot as pending; the next frame writes it and clears the
    // mark.
    m_Host.Vsync(1);
    const char* error = nullptr;
    EXPECT_TRUE(GetLastScreenshotResult(&error)) << error;
    EXPECT_FALSE(IsScreenshotPending());
    FILE* file = fopen(path.c_str(), "rb");
    ASSERT_NE(nullptr, file);
    unsigned char signature[8] = {};
    EXPECT_EQ(8u, fread(signature, 1, 8, file));
    fclose(file);
    // A PNG file begins with the byte 0x89 followed by the letters PNG, so these two bytes tell an
    // encoded image from raw pixels.
    EXPECT_EQ(0x89, signature[0]);
    EXPECT_EQ('P', signature[1]);
    remove(path.c_str());
}

// Connecting a screen only lists it, without a surface. Asking for its size and buffers brings the
// surface into being, and disconnecting takes the surface and its context away while the main
// display goes on.
TEST_F(DisplaySurfaceTest, AnExternalScreenIsMadeLazilyAndGoesWithItsSurfaces)
{
    Start(GLOptions(0.0f, 0.0f, 0.0f));
    UIScreen* external = ConnectScreen(800, 600, 1.0);
    DisplayManager::Instance().ScreenDidConnect(external);
    EXPECT_EQ(2, GetDisplayCount());
    EXPECT_EQ(2u, GetLastDisplayListForTests().size());
    EXPECT_EQ(GetMainScreen(), GetLastDisplayListForTests()[0]) << "the main screen comes first";
    EXPECT_EQ(nullptr, DisplayManager::Instance().Display(external)->GetSurface());

    int width = 0, height = 0;
    GetDisplaySurfaceSize(external, &width, &height);
    EXPECT_EQ(800, width);
    EXPECT_EQ(600, height);
    RenderSurfaceBase* color = nullptr;
    // The depth buffer is not wanted here, so null is passed in its place.
    GetDisplayRenderingBuffers(external, &color, nullptr);
    EXPECT_NE(nullptr, color);
    EXPECT_EQ(GetMainDisplayEAGLContext(), EAGLContext::GetCurrentContext()) << "the main display's context is current again";

    // Counted after the external surface was made, so the drop of one measured below is that
    // screen's context.
    const int contexts = GetLiveEAGLContextCount();
    DisplayManager::Instance().ScreenDidDisconnect(external);
    DisconnectScreen(external);
    EXPECT_EQ(1, GetDisplayCount());
    EXPECT_EQ(contexts - 1, GetLiveEAGLContextCount()) << "the connection's context went with it";
    m_Host.Vsync(1);
    EXPECT_GT(Layer()->GetPresentCount(), 0u);
}
} // namespace

namespace
{
TEST_F(DisplaySurfaceTest, OpenGLES2PresentsTheClearedFrameAndKeepsTheScreensSize)
{
    HostHarnessOptions options = GLOptions(0.25f, 0.5f, 0.75f);
    options.api = "gles2";
    Start(options);
    EXPECT_EQ(2, KyrelSelectedRenderingAPI());
    m_Host.Vsync(2);
    ExpectPresentedNear({64, 128, 191, 255}, 10, 10);
    // A lower rendering size needs the blit OpenGL ES 2.0 lacks: reported, the screen's size kept.
    const int reports = GetAssertionFailureCount();
    Main()->RecreateSurface(Params(0, 320, 240));
    EXPECT_EQ(reports + 1, GetAssertionFailureCount());
    EXPECT_EQ(640u, Surface()->targetW);
    // With the smaller size refused there is no separate target, and the engine goes on rendering
    // into the drawable.
    EXPECT_EQ(0u, Surface()->targetFB);
}
} // namespace

namespace
{
// The capability flag is read when depth is rebuilt, and an unchanged request rebuilds nothing.
// Each step therefore changes a parameter too: first the sample count, then the depth flag.
TEST_F(DisplaySurfaceTest, DepthFormatFollowsThePackedDepthStencilSupport)
{
    Start(GLOptions(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(0x88F0u, Surface()->depthFormat) << "24-bit depth with packed stencil";
    glesCaps.supportsPackedDepthStencil = false;
    Main()->RecreateSurface(Params(4, 0, 0));
    EXPECT_TRUE(Main()->lastRebuiltDepth);
    EXPECT_EQ(0x81A6u, Surface()->depthFormat) << "24-bit depth alone";
    // The samples stay at 4, so the 24-bit flag is the single difference from the request before,
    // and the colour target can be kept.
    RenderingSurfaceParams shallow = Params(4, 0, 0);
    shallow.use24bitDepth = false;
    Main()->RecreateSurface(shallow);
    EXPECT_TRUE(Main()->lastRebuiltDepth);
    EXPECT_FALSE(Main()->lastRebuiltTarget) << "only the depth flag changed";
    EXPECT_EQ(unsigned(GL_DEPTH_COMPONENT16), Surface()->depthFormat);
    // The capabilities are global, so the flag is set back for the tests that run later in this
    // process.
    glesCaps.supportsPackedDepthStencil = true;
}
} // namespace
