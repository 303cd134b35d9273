// The Metal display surface: which textures exist for each configuration, what the engine's
// colour surface points at in a frame, the lower-resolution copy and a frame without drawable.
#include "Classes/MetalSurface.h"
#include "platform/ios/services/VideoSampling.h"
#include "tests/Runtime/GfxDevice/Metal/MetalDeviceFixture.h"

namespace
{
const float kBlack[4] = {0, 0, 0, 1};

class MetalSurfaceTest : public MetalDeviceTest
{
protected:
    KyrelDisplaySurfaceMTL* Surface() { return GetMetalHostSurface(); }

    // Rebuilds the surface as a display connection would for these settings.
    void Configure(uint32_t targetW, uint32_t targetH, int samples)
    {
        KyrelDisplaySurfaceMTL* s = Surface();
        s->targetW = targetW;
        s->targetH = targetH;
        s->msaaSamples = samples;
        // The settings have to be stored in the surface before these calls, which receive nothing
        // but the surface.
        CreateSystemRenderingSurfaceMTL(s);
        CreateRenderingSurfaceMTL(s);
        CreateSharedDepthbufferMTL(s);
        CreateEngineRenderBuffersMTL(s);
    }

    // One whole frame with a clear as its single piece of engine work. Callers look afterwards at
    // the commands the frame left behind.
    void RunFrame()
    {
        BeginHostFrame();
        device->Clear(kGfxClearAll, kBlack, 1.0f, 0);
        EndHostFrame();
    }

    // A missing surface gives null, so comparing it with a real texture fails the check instead of
    // crashing. The cast is unchecked: a surface passed here has to be a RenderSurfaceMetal.
    static mtl::Texture* Tex(RenderSurfaceBase* s) { return s != nullptr ? static_cast<RenderSurfaceMetal*>(s)->texture.Get() : nullptr; }
    // The second texture takes the resolved picture of a multisampled surface. It has the same
    // null rule and unchecked cast as Tex().
    static mtl::Texture* Resolve(RenderSurfaceBase* s)
    {
        return s != nullptr ? static_cast<RenderSurfaceMetal*>(s)->secondTexture.Get() : nullptr;
    }
};
} // namespace

TEST_F(MetalSurfaceTest, AtScreenSizeTheEngineColourSurfaceFollowsEachDrawable)
{
    KyrelDisplaySurfaceMTL* s = Surface();
    // At the screen's size and without multisampling neither intermediate texture exists. The
    // engine draws straight into the drawable, so there is no separate system surface to copy to.
    EXPECT_FALSE(s->targetColorRT);
    EXPECT_FALSE(s->targetAAColorRT);
    EXPECT_EQ(s->systemColorBuffer, nullptr);
    EXPECT_EQ(s->colorFormat, 80u);
    EXPECT_TRUE(s->layer->drawsAsynchronously);
    EXPECT_FALSE(s->layer->framebufferOnly);

    std::vector<mtl::Texture*> seen;
    // A single frame could not tell a surface that is pointed anew from one that was set once, so
    // two are run.
    for (int frame = 0; frame < 2; frame++)
    {
        BeginHostFrame();
        ASSERT_TRUE(s->drawable);
        EXPECT_EQ(Tex(s->engineColorBuffer), s->drawable->texture());
        EXPECT_EQ(GetMetalContext().backBufferColor.texture.Get(), s->drawable->texture());
        // Noted before EndHostFrame(), after which the surface no longer holds the drawable.
        seen.push_back(s->drawable->texture());
        device->Clear(kGfxClearAll, kBlack, 1.0f, 0);
        EndHostFrame();
        EXPECT_FALSE(s->drawable) << "the drawable is held only inside a frame";
        // FindCommand() answers the command's position, or -1 when it is absent, so 0 already
        // counts as found.
        EXPECT_GE(FindCommand(LastCommands(), "presentDrawable"), 0);
    }
    // Two different textures prove that the matches in the loop came from a new assignment in the
    // second frame and not from a leftover pointer.
    EXPECT_NE(seen[0], seen[1]);
}

TEST_F(MetalSurfaceTest, MultisamplingWithoutTargetResolvesIntoTheDrawable)
{
    // The size is the screen's own, so the four samples are the one reason for an extra texture
    // here.
    Configure(kWidth, kHeight, 4);
    KyrelDisplaySurfaceMTL* s = Surface();
    EXPECT_FALSE(s->targetColorRT);
    ASSERT_TRUE(s->targetAAColorRT);
    EXPECT_EQ(s->targetAAColorRT->textureType(), mtl::TextureType2DMultisample);
    EXPECT_EQ(s->targetAAColorRT->sampleCount(), 4u);
    EXPECT_EQ(s->depthRB->sampleCount(), 4u);
    EXPECT_EQ(s->stencilRB->pixelFormat(), mtl::PixelFormatStencil8);

    BeginHostFrame();
    ASSERT_TRUE(s->drawable);
    EXPECT_EQ(Tex(s->engineColorBuffer), s->targetAAColorRT.Get());
    // The engine draws into the four-sample texture and the drawable is its resolve target, so no
    // target of a single sample is needed in between.
    EXPECT_EQ(Resolve(s->engineColorBuffer), s->drawable->texture());
    EXPECT_EQ(GetMetalContext().backBufferColor.secondTexture.Get(), s->drawable->texture());
    device->Clear(kGfxClearAll, kBlack, 1.0f, 0);
    EndHostFrame();
    EXPECT_TRUE(TakeValidationErrors().empty());
}

TEST_F(MetalSurfaceTest, LowerResolutionIsBlittedToTheDrawableWithAFlippedTexelSize)
{
    Configure(32, 16, 0);
    KyrelDisplaySurfaceMTL* s = Surface();
    ASSERT_TRUE(s->targetColorRT);
    EXPECT_EQ(s->targetColorRT->width(), 32u);
    EXPECT_EQ(s->targetColorRT->label, "targetColorRT");
    ASSERT_NE(s->systemColorBuffer, nullptr);
    ASSERT_NE(s->systemDepthBuffer, nullptr);

    // The count may already be above zero from earlier frames, so the test checks that this frame
    // adds exactly one.
    const int blitsBefore = GetLastMetalSystemBlit().count;
    BeginHostFrame();
    EXPECT_EQ(Tex(s->engineColorBuffer), s->targetColorRT.Get()) << "the engine renders into the target";
    EXPECT_EQ(Tex(s->systemColorBuffer), s->drawable->texture());
    device->Clear(kGfxClearAll, kBlack, 1.0f, 0);
    EndHostFrame();

    const MetalSystemBlit& blit = GetLastMetalSystemBlit();
    EXPECT_EQ(blit.count, blitsBefore + 1);
    // The texel size belongs to the 32x16 target, not to the screen: 1/32 = 0.03125 across and
    // -1/16 = -0.0625 down. The minus sign is the vertical flip.
    EXPECT_FLOAT_EQ(blit.texelSizeX, 1.0f / 32.0f);
    EXPECT_FLOAT_EQ(blit.texelSizeY, -1.0f / 16.0f);
    EXPECT_EQ(blit.systemW, kWidth);
    EXPECT_EQ(blit.systemH, kHeight);
    // The command's text carries the slot, format, size and label, so a match shows that the
    // low-resolution target was the source of the copy.
    EXPECT_GE(FindCommand(LastCommands(), "setFragmentTexture 0 (BGRA8Unorm 32x16 targetColorRT)"), 0);
    EXPECT_GE(FindCommand(LastCommands(), "presentDrawable"), 0);
}

TEST_F(MetalSurfaceTest, AFrameWithoutDrawablePresentsNothing)
{
    KyrelDisplaySurfaceMTL* s = Surface();
    // Just one drawable is withheld, so the first frame goes without and the second gets one.
    s->layer->WithholdDrawables(1);
    RunFrame();
    // A frame without a drawable still has to commit its commands; it merely leaves out the
    // present.
    ASSERT_FALSE(committed.empty());
    EXPECT_EQ(FindCommand(LastCommands(), "presentDrawable"), -1);
    // The next frame has its drawable again.
    RunFrame();
    EXPECT_GE(FindCommand(LastCommands(), "presentDrawable"), 0);
}

TEST_F(MetalSurfaceTest, FrameCounterNamesTheCommittedFrame)
{
    // Completions are held back so that the counter is read while the frame is still pending. Once
    // they are released, the completed frame must carry that same number.
    mtl::HoldCompletions(true);
    RunFrame();
    const int frame = int(GetMetalHostFrameCounter());
    mtl::ReleaseHeldCompletions();
    EXPECT_EQ(GetMetalContext().completedFrame, frame);
}

TEST_F(MetalSurfaceTest, ReadableTargetComesFromTheTextureCache)
{
    VideoHostGraphics host;
    host.selectedRenderingAPI = [] { return 4; };
    host.metalDevice = &GetMetalDevice;
    SetVideoHostGraphics(host);
    KyrelDisplaySurfaceMTL* s = Surface();
    // The flag has to be set before Configure(), which builds the textures according to it.
    s->useCVTextureCache = 1;
    Configure(kWidth, kHeight, 0);
    ASSERT_NE(s->cvTextureCache, nullptr);
    ASSERT_NE(s->cvPixelBuffer, nullptr);
    ASSERT_TRUE(s->targetColorRT) << "a cache target even at the screen's size";
    EXPECT_EQ(s->targetColorRT.Get(), GetMetalTextureFromCVTextureCache(s->cvTextureCacheTexture));
    EXPECT_EQ(CVPixelBufferGetWidth(static_cast<CVPixelBufferRef>(s->cvPixelBuffer)), kWidth);
    EXPECT_TRUE(static_cast<CVPixelBufferRef>(s->cvPixelBuffer)->attributes.metalCompatible);
    RunFrame();
    EXPECT_EQ(GetLastMetalSystemBlit().targetW, kWidth);
    // The surface is destroyed while the flag and the video host are still in place. The checks
    // after it then show that the cache, the pixel buffer and the texture were all given back.
    DestroyRenderingSurfaceMTL(s);
    s->useCVTextureCache = 0;
    SetVideoHostGraphics(VideoHostGraphics());
    EXPECT_EQ(s->cvTextureCache, nullptr);
    EXPECT_EQ(CVLivePixelBufferCount(), 0);
    EXPECT_EQ(CVLiveTextureCount(), 0);
}
