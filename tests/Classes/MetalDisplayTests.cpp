// The display manager under Metal, driven through the host as the player runs it: the main
// display's surface follows each drawable, multisampling and resolution requests rebuild it,
// a lower resolution is copied to the drawable, external screens get their own drawables and
// a frame without a drawable presents nothing on that display.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Classes/DisplayManager.h"
#include "Classes/KyrelAppController.h"
#include "Classes/MetalHost.h"
#include "Classes/MetalSurface.h"
#include "Runtime/GfxDevice/Metal/MetalTextureStore.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "platform/ios/services/RenderPluginDelegate.h"
#include "substitutes/uikit/UIKitAssert.h"
#include "tests/support/HostHarness.h"

namespace
{
// Counts the main surface's rebuilds.
class MetalDisplayRebuildCounter : public RenderPluginDelegate
{
public:
    uint32_t Answers() const override { return kMainDisplayInited | kOnAfterMainDisplaySurfaceRecreate; }
    void onAfterMainDisplaySurfaceRecreate() override { ++rebuilds; }
    // Stays at 0 over frames that keep the same settings; one count is added for each time the
    // main surface is made again.
    int rebuilds = 0;
};

// A test calls Start itself, since the tests need different sizes and sample counts. From then on
// the committed command buffers are collected, and tests judge a frame by the present commands in
// the last of them.
class MetalDisplayTest : public ::testing::Test
{
protected:
    void Start(int msaaSamples = 0, int width = 640, int height = 480)
    {
        HostHarnessOptions options;
        options.api = "metal";
        options.targetFrameRate = 60;
        options.msaaSamples = msaaSamples;
        options.screenWidth = width;
        options.screenHeight = height;
        ASSERT_TRUE(m_Host.Launch(options));
        m_Host.RunLoopTurn();
        ASSERT_EQ(4, KyrelSelectedRenderingAPI());
        ASSERT_NE(nullptr, Surface());
        // The observer captures nothing, so the list it fills has to be a static member. It is
        // installed after the launch and the list is cleared, which leaves the launch's own frames
        // out of the counts.
        mtl::SetCommitObserver([](mtl::CommandBuffer& buffer) { s_MetalDisplayCommits.push_back(&buffer); });
        s_MetalDisplayCommits.clear();
    }
    void TearDown() override
    {
        // The observer is removed before the list is cleared, so that no later commit can add to a
        // list that nobody reads.
        mtl::SetCommitObserver(nullptr);
        s_MetalDisplayCommits.clear();
    }
    DisplayConnection* Main() { return m_Host.App().GetMainDisplay(); }
    KyrelDisplaySurfaceMTL* Surface() { return Main()->GetSurfaceMTL(); }
    // presentDrawable commands in the last committed command buffer.
    static int PresentsInLastCommit()
    {
        // No commit at all gives -1, so it cannot be mistaken for a committed buffer that presents
        // nothing, which gives 0.
        if (s_MetalDisplayCommits.empty())
            return -1;
        int presents = 0;
        // The 15 characters compared are the length of "presentDrawable", so the command matches
        // whatever arguments follow its name.
        for (const mtl::RecordedCommand& command : s_MetalDisplayCommits.back()->commands())
            if (command.text.compare(0, 15, "presentDrawable") == 0)
                ++presents;
        return presents;
    }
    // The cast is unchecked and holds only because Start selects Metal. A null surface gives a
    // null texture.
    static mtl::Texture* Tex(RenderSurfaceBase* s) { return s != nullptr ? static_cast<RenderSurfaceMetal*>(s)->texture.Get() : nullptr; }

    HostHarness m_Host;
    // Holding references keeps the command buffers alive after the host is finished with them, so
    // their recorded commands can still be read.
    static std::vector<mtl::Ref<mtl::CommandBuffer>> s_MetalDisplayCommits;
};
std::vector<mtl::Ref<mtl::CommandBuffer>> MetalDisplayTest::s_MetalDisplayCommits;

TEST_F(MetalDisplayTest, TheMainDisplayRendersIntoEachFramesDrawable)
{
    Start();
    KyrelDisplaySurfaceMTL* s = Surface();
    EXPECT_EQ(4, s->api);
    EXPECT_EQ(GetMetalDevice(), s->device.Get());
    EXPECT_EQ(640u, s->systemW);
    EXPECT_EQ(640u, s->targetW);
    EXPECT_FALSE(s->targetColorRT) << "at the screen's size the engine renders into the drawable";
    EXPECT_FALSE(s->targetAAColorRT);
    EXPECT_EQ(640u, s->layer->drawableWidth);
    EXPECT_EQ(1, s->allowScreenshot);

    // The launch may already have presented frames and taken drawables, so both counters are
    // compared with their values from before the three frames.
    const int presented = m_Host.App().presentedFrames;
    const int drawables = s->layer->GetDrawablesHandedOut();
    MetalDisplayRebuildCounter counter;
    SetRenderDelegate(&counter);
    m_Host.Vsync(3);
    // The counter is a local object, so it is taken out as the delegate before the test leaves its
    // scope.
    SetRenderDelegate(nullptr);
    EXPECT_EQ(0, counter.rebuilds) << "frames at unchanged settings keep the surface";
    EXPECT_EQ(presented + 3, m_Host.App().presentedFrames);
    EXPECT_EQ(drawables + 3, s->layer->GetDrawablesHandedOut());
    EXPECT_FALSE(s->drawable) << "a drawable is held only inside a frame";
    EXPECT_FALSE(s->systemColorRB);
    ASSERT_EQ(3u, s_MetalDisplayCommits.size()) << "one command buffer committed per host frame";
    EXPECT_EQ(1, PresentsInLastCommit());
}

TEST_F(MetalDisplayTest, TheEngineColourSurfaceKeepsOneTextureIDThatNamesEachFramesDrawable)
{
    Start();
    KyrelDisplaySurfaceMTL* s = Surface();
    uint64_t id = 0;
    for (int frame = 0; frame < 3; frame++)
    {
        // The frame is taken through its steps by hand and not by a vsync, because the drawable is
        // held only between them and has to be looked at while it is there.
        DisplayManager::Instance().PrepareFrameRendering();
        GetGfxDevice().BeginFrame();
        ASSERT_TRUE(s->drawable);
        const uint64_t now = static_cast<RenderSurfaceMetal*>(s->engineColorBuffer)->textureID;
        ASSERT_NE(0u, now);
        if (frame > 0)
        {
            EXPECT_EQ(id, now) << "no texture ID is made per frame";
        }
        id = now;
        // The ID stays the same while the texture behind it changes: looking it up gives the
        // texture of the drawable held in this very frame.
        EXPECT_EQ(s->drawable->texture(), MetalTextureStore::GetNativeTexture(id));
        GetGfxDevice().EndFrame();
        GetGfxDevice().PresentFrame();
        DisplayManager::Instance().TeardownRendering();
    }
}

TEST_F(MetalDisplayTest, MultisamplingWithoutTargetResolvesIntoTheDrawable)
{
    Start(4);
    KyrelDisplaySurfaceMTL* s = Surface();
    EXPECT_EQ(4, s->msaaSamples);
    EXPECT_FALSE(s->targetColorRT);
    ASSERT_TRUE(s->targetAAColorRT);
    EXPECT_EQ(4u, s->targetAAColorRT->sampleCount());
    // Metal wants the colour and depth attachments of a pass to have the same sample count, so the
    // depth buffer follows the colour target to 4.
    EXPECT_EQ(4u, s->depthRB->sampleCount());
    // Inside a frame the multisampled target resolves into the drawable's texture.
    HostRenderFrame(false);
    EXPECT_EQ(1, PresentsInLastCommit());
    EXPECT_EQ(Tex(s->engineColorBuffer), s->targetAAColorRT.Get());
}

TEST_F(MetalDisplayTest, ALowerResolutionIsBlittedWithTheTargetsTexelSize)
{
    Start(0, 1136, 640);
    KyrelDisplaySurfaceMTL* s = Surface();
    // Copied as a number before the frames run. The record fetched later is a reference to the
    // latest blit, so comparing it with itself would prove nothing.
    const int blits = GetLastMetalSystemBlit().count;
    SetDisplayRenderingResolution(GetMainScreen(), 640, 480);
    m_Host.Vsync(2);
    EXPECT_EQ(1136u, s->systemW);
    EXPECT_EQ(640u, s->targetW);
    EXPECT_EQ(480u, s->targetH);
    ASSERT_TRUE(s->targetColorRT);
    EXPECT_EQ(640u, s->targetColorRT->width());
    EXPECT_NE(nullptr, s->systemColorBuffer);
    EXPECT_EQ(640, GetScreenManager().GetWidth()) << "the engine renders at the requested size";
    const MetalSystemBlit& blit = GetLastMetalSystemBlit();
    EXPECT_GT(blit.count, blits);
    EXPECT_EQ(1136, blit.systemW);
    // The texel size comes from the 640 by 480 texture that is read and not from the 1136 wide
    // drawable that is written. The negative y turns the picture over during the copy.
    EXPECT_FLOAT_EQ(1.0f / 640.0f, blit.texelSizeX);
    EXPECT_FLOAT_EQ(-1.0f / 480.0f, blit.texelSizeY);
    EXPECT_EQ(1, PresentsInLastCommit());
}

TEST_F(MetalDisplayTest, RebuildsRemakeTheSystemPartEveryTimeAndTheRestOnChange)
{
    Start();
    struct Case
    {
        const char* what;
        int samples, width, height;
        bool target, depth;
    };
    // The rows run in this order on one surface, and each is measured against the one before. Zero
    // samples and a size of 0 by 0 match the surface as it was started, so the first row rebuilds
    // neither part. The last row repeats the third and again leaves target and depth alone.
    const Case cases[] = {
        {"unchanged", 0, 0, 0, false, false},
        {"new sample count", 2, 0, 0, true, true},
        {"a rendering size", 2, 320, 240, true, true},
        {"same again", 2, 320, 240, false, false},
    };
    for (const Case& c : cases)
    {
        RenderingSurfaceParams params;
        params.msaaSampleCount = c.samples;
        params.renderW = c.width;
        params.renderH = c.height;
        Main()->RecreateSurface(params);
        EXPECT_TRUE(Main()->lastRebuiltSystem) << c.what << ": the drawable exists only inside a frame";
        EXPECT_EQ(c.target, Main()->lastRebuiltTarget) << c.what;
        EXPECT_EQ(c.depth, Main()->lastRebuiltDepth) << c.what;
    }
    // The 320 by 240 target and the 2 samples are still there after the repeated request, so
    // skipping a rebuild keeps the earlier settings.
    EXPECT_EQ(320u, Surface()->targetColorRT->width());
    EXPECT_EQ(2u, Surface()->targetAAColorRT->sampleCount());
}

TEST_F(MetalDisplayTest, AnExternalScreenGetsItsOwnDrawablesAndTheMainOneKeepsTheBackBuffer)
{
    Start();
    UIScreen* external = ConnectScreen(800, 600, 1.0);
    DisplayManager::Instance().ScreenDidConnect(external);
    DisplayConnection* connection = DisplayManager::Instance().Display(external);
    EXPECT_EQ(nullptr, connection->GetSurface()) << "made when the engine first asks";
    int width = 0, height = 0;
    // Asking for the size is what makes the surface: the connection had none just before and has
    // one right after.
    GetDisplaySurfaceSize(external, &width, &height);
    EXPECT_EQ(800, width);
    EXPECT_EQ(600, height);
    KyrelDisplaySurfaceMTL* other = connection->GetSurfaceMTL();
    ASSERT_NE(nullptr, other);
    EXPECT_NE(other->layer.Get(), Surface()->layer.Get());
    EXPECT_NE(other->commandQueue.Get(), Surface()->commandQueue.Get());

    m_Host.Vsync(1);
    // Both presents are in one command buffer, although the external screen has a layer and a
    // command queue of its own.
    EXPECT_EQ(2, PresentsInLastCommit()) << "both displays present their drawables";
    EXPECT_EQ(1, other->layer->GetDrawablesHandedOut());

    // Inside a frame the engine's back buffer is the main display's drawable.
    DisplayManager::Instance().PrepareFrameRendering();
    GetGfxDevice().BeginFrame();
    ASSERT_TRUE(Surface()->drawable);
    // The comparison is made between BeginFrame and EndFrame, while the drawable is held. Adding a
    // second screen must not move the engine's back buffer away from the main display.
    EXPECT_EQ(Surface()->drawable->texture(), GetMetalContext().backBufferColor.texture.Get());
    GetGfxDevice().EndFrame();
    GetGfxDevice().PresentFrame();
    DisplayManager::Instance().TeardownRendering();

    // A resolution for the external screen waits for its next present; its other settings stay.
    SetDisplayRenderingResolution(external, 400, 300);
    // The target is still 800 wide right after the request. The next vsync rebuilds it at 400 by
    // 300 and leaves the 800 wide system size as it was, so a separate target is now needed.
    EXPECT_EQ(800u, other->targetW);
    m_Host.Vsync(1);
    EXPECT_EQ(400u, other->targetW);
    EXPECT_EQ(300u, other->targetH);
    EXPECT_EQ(800u, other->systemW);
    EXPECT_TRUE(other->targetColorRT);
    EXPECT_EQ(640u, Surface()->targetW) << "the main display is left alone";

    // The display manager lets go of its connection first, while the screen still exists, and only
    // then is the screen itself removed.
    DisplayManager::Instance().ScreenDidDisconnect(external);
    DisconnectScreen(external);
    EXPECT_EQ(1, GetDisplayCount());
    m_Host.Vsync(1);
    EXPECT_EQ(1, PresentsInLastCommit());
}

TEST_F(MetalDisplayTest, AScreenAskedForInsideAFrameTakesItsDrawableAndLeavesTheBackBufferAlone)
{
    Start();
    UIScreen* external = ConnectScreen(800, 600, 1.0);
    DisplayManager::Instance().ScreenDidConnect(external);
    DisplayManager::Instance().PrepareFrameRendering();
    GetGfxDevice().BeginFrame();
    // Remembered before the new screen is asked for, to show that making a surface in the middle
    // of a frame leaves the engine's current target alone.
    mtl::Texture* drawing = GetMetalContext().backBufferColor.texture.Get();
    ASSERT_EQ(Surface()->drawable->texture(), drawing);
    RenderSurfaceBase* color = nullptr;
    // Only the colour buffer is asked for; null is passed for the depth buffer. The call makes the
    // screen's surface and, as a frame is already running, takes its drawable at once.
    GetDisplayRenderingBuffers(external, &color, nullptr);
    KyrelDisplaySurfaceMTL* other = DisplayManager::Instance().Display(external)->GetSurfaceMTL();
    ASSERT_NE(nullptr, other);
    EXPECT_TRUE(other->drawable) << "the new screen renders in this frame";
    EXPECT_EQ(drawing, GetMetalContext().backBufferColor.texture.Get()) << "the engine keeps drawing into the main display";
    EXPECT_EQ(drawing, Surface()->drawable->texture());
    GetGfxDevice().EndFrame();
    GetGfxDevice().PresentFrame();
    DisplayManager::Instance().TeardownRendering();
    // The late screen is presented in the same commit as the main display, although its surface
    // did not exist when the frame began.
    EXPECT_EQ(2, PresentsInLastCommit());
    DisplayManager::Instance().ScreenDidDisconnect(external);
    DisconnectScreen(external);
}

TEST_F(MetalDisplayTest, AFrameWithoutADrawablePresentsNothingOnThatDisplay)
{
    Start();
    const int reports = GetAssertionFailureCount();
    // The layer withholds one drawable, so exactly the next frame goes without and the one after
    // it recovers.
    Surface()->layer->WithholdDrawables(1);
    m_Host.Vsync(1);
    // The answer is 0 and not -1: the frame still commits a command buffer, it just has no present
    // command in it.
    EXPECT_EQ(0, PresentsInLastCommit());
    m_Host.Vsync(1);
    EXPECT_EQ(1, PresentsInLastCommit()) << "the next frame has its drawable again";
    // Going without a drawable is an ordinary event, so it must not raise the count of reported
    // assertions.
    EXPECT_EQ(reports, GetAssertionFailureCount());
}

TEST_F(MetalDisplayTest, TheRecordIsAskedForByItsAPI)
{
    Start();
    const int reports = GetAssertionFailureCount();
    EXPECT_EQ(nullptr, Main()->GetSurfaceGLES());
    // The getter checks which API the record belongs to. Asking for the wrong kind gives null and
    // exactly one report, so a Metal record is not handed out as an OpenGL ES one.
    EXPECT_EQ(reports + 1, GetAssertionFailureCount()) << "asking for the OpenGL ES record under Metal is reported";
    EXPECT_EQ(nullptr, GetMainDisplayEAGLContext());
}
} // namespace
