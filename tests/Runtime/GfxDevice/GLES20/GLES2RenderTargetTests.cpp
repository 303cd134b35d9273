#include <GLES3/gl3.h>
#include <GLES2/gl2ext.h>
#include <vector>
#include "Runtime/GfxDevice/GLES/GLESCapabilities.h"
#include "Runtime/GfxDevice/GLES20/GLES2Extensions.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "tests/Runtime/GfxDevice/GLES20/GLES2DeviceFixture.h"
#include "tests/support/ConsoleCapture.h"

namespace
{

// The multisample families Mesa does not list, played by the core calls of its ES 3.2
// context: real multisampled storage, and a resolve that blits the read framebuffer.
std::vector<int> s_StorageSamples;
std::vector<int> s_TextureSamples;
int s_Resolves = 0;
int s_ResolveSize = 16;

void FakeAppleStorage(GLenum target, GLsizei samples, GLenum format, GLsizei width, GLsizei height)
{
    s_StorageSamples.push_back(samples);
    gGL.RenderbufferStorageMultisample(target, samples, format, width, height);
}

void FakeAppleResolve()
{
    s_Resolves++;
    gGL.BlitFramebuffer(0, 0, s_ResolveSize, s_ResolveSize, 0, 0, s_ResolveSize, s_ResolveSize, GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

// Render-to-texture: the texture is attached as it is and storage stays single-sampled (the
// implicit resolve of these families has nothing to do then).
void FakeTextureMultisample(GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level, GLsizei samples)
{
    s_TextureSamples.push_back(samples);
    gGL.FramebufferTexture2D(target, attachment, textarget, texture, level);
}

void FakeRTTStorage(GLenum target, GLsizei samples, GLenum format, GLsizei width, GLsizei height)
{
    s_StorageSamples.push_back(samples);
    gGL.RenderbufferStorage(target, format, width, height);
}
} // namespace

class GLES2RenderTargets : public GLES2DeviceFixture
{
protected:
    void SetUp() override
    {
        GLES2DeviceFixture::SetUp();
        s_StorageSamples.clear();
        s_TextureSamples.clear();
        s_Resolves = 0;
    }
    void TearDown() override
    {
        // The next device's set-up fills the multisample records again.
        GetGLES2Multisample() = GLES2MultisampleSetup();
        GLES2DeviceFixture::TearDown();
    }
    void BackToScreen()
    {
        RenderSurfaceHandle back = m_Device->GetBackBufferColorSurface();
        m_Device->SetRenderTargets(1, &back, m_Device->GetBackBufferDepthSurface(), 0, -1);
        m_Device->SetViewport(0, 0, 64, 64);
    }
    void ExpectTargetPixel(RenderSurfaceHandle target, int x, int y, const float expected[4], const char* where)
    {
        m_Device->SetRenderTargets(1, &target, nullptr, 0, -1);
        uint8_t pixel[4] = {};
        ASSERT_TRUE(m_Device->CaptureScreenshot(x, y, 1, 1, pixel));
        ExpectPixel(pixel, expected, where);
    }
};

TEST_F(GLES2RenderTargets, SeveralColourTargetsShareOneFramebuffer)
{
    // Several draw buffers through the device's entry, played by the core call where the
    // extension's entry is not found.
    GLEntryPoint& entry = GetGLES2ExtensionFunctions().entries[kGLExtDrawBuffers];
    const GLEntryPoint saved = entry;
    if (entry == nullptr)
        entry = reinterpret_cast<GLEntryPoint>(gGL.DrawBuffers);
    const int savedMRTs = GetGraphicsCaps().maxMRTs;
    GetGraphicsCaps().maxMRTs = 2;
    TextureID textures[2] = {m_Device->CreateTextureID(), m_Device->CreateTextureID()};
    RenderSurfaceHandle colors[2];
    for (int i = 0; i < 2; i++)
        colors[i] = m_Device->CreateRenderColorSurface(textures[i], 16, 16, 1, 0, kTexDimension2D, kRTFormatARGB32, 0);
    RenderSurfaceHandle depth = m_Device->CreateRenderDepthSurface(TextureID(), 16, 16, 1, kTexDimension2D, 2, 0);
    m_Device->SetRenderTargets(1, &colors[1], depth, 0, -1);
    m_Device->SetViewport(0, 0, 16, 16);
    m_Device->Clear(kGfxClearAll, kRed, 1.0f, 0);
    const size_t framebuffers = m_Device->GetFramebufferCacheSize();

    m_Device->SetRenderTargets(2, colors, depth, 0, -1);
    EXPECT_EQ(2, m_Device->GetCurrentTargetSet().count);
    EXPECT_EQ(-1, m_Device->GetCurrentTargetSet().face);
    m_Device->Clear(kGfxClearAll, kGreen, 1.0f, 0);
    EXPECT_EQ(framebuffers + 1, m_Device->GetFramebufferCacheSize());
    ExpectTargetPixel(colors[1], 8, 8, kGreen, "second target cleared with the first");
    ExpectTargetPixel(colors[0], 8, 8, kGreen, "first target");

    // Destroying the second surface takes every framebuffer made with it: alone with the depth,
    // alone (read back above) and with the first surface.
    BackToScreen();
    const size_t before = m_Device->GetFramebufferCacheSize();
    m_Device->DestroyRenderSurface(colors[1]);
    EXPECT_EQ(before - 3, m_Device->GetFramebufferCacheSize());
    m_Device->DestroyRenderSurface(colors[0]);
    m_Device->DestroyRenderSurface(depth);
    GetGraphicsCaps().maxMRTs = savedMRTs;
    entry = saved;
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

TEST_F(GLES2RenderTargets, MultisampledTargetsAreReadAndGrabbedThroughResolvedCopies)
{
    GLES2MultisampleSetup& ms = GetGLES2Multisample();
    ms.appleMultisample = true;
    ms.entries[kGLES2AppleRenderbufferStorageMultisample] = reinterpret_cast<GLEntryPoint>(&FakeAppleStorage);
    ms.entries[kGLES2AppleResolveMultisampleFramebuffer] = reinterpret_cast<GLEntryPoint>(&FakeAppleResolve);
    GetGLESCaps().maxSamples = 4;
    RenderSurfaceHandle color = m_Device->CreateRenderColorSurface(TextureID(), 16, 16, 4, 0, kTexDimension2D, kRTFormatARGB32, 0);
    RenderSurfaceHandle depth = m_Device->CreateRenderDepthSurface(TextureID(), 16, 16, 8, kTexDimension2D, 2, 0);
    EXPECT_EQ((std::vector<int>{4, 4}), s_StorageSamples); // 8 clamped to the maximum
    const TextureID targetTexture = m_Device->CreateTextureID();
    RenderSurfaceHandle target = m_Device->CreateRenderColorSurface(targetTexture, 16, 16, 1, 0, kTexDimension2D, kRTFormatARGB32, 0);
    m_Device->SetRenderTargets(1, &target, nullptr, 0, -1);
    m_Device->SetViewport(0, 0, 16, 16);
    m_Device->Clear(kGfxClearColor, kRed, 1.0f, 0);

    m_Device->SetRenderTargets(1, &color, depth, 0, -1);
    m_Device->Clear(kGfxClearAll, kGreen, 1.0f, 0);
    const size_t framebuffers = m_Device->GetFramebufferCacheSize();
    // A multisampled framebuffer cannot be read directly: the read goes through a copy.
    std::vector<uint8_t> rgba(16 * 16 * 4, 0);
    ImageReference image(16, 16, 16 * 4, kTexFormatRGBA32, rgba.data());
    ASSERT_TRUE(m_Device->ReadbackImage(image, 0, 0, 16, 16, 0, 0));
    EXPECT_EQ(1, s_Resolves);
    ExpectPixel(&rgba[(5 * 16 + 11) * 4], kGreen, "read back");
    EXPECT_EQ(framebuffers, m_Device->GetFramebufferCacheSize()); // the copy went with its framebuffers

    // A part of the surface goes through a copy too; the whole surface resolves straight in.
    m_Device->GrabIntoRenderTexture(target, nullptr, 0, 0, 8, 8);
    EXPECT_EQ(2, s_Resolves);
    ExpectTargetPixel(target, 4, 4, kGreen, "grabbed part");
    ExpectTargetPixel(target, 12, 12, kRed, "outside the grabbed part");
    m_Device->SetRenderTargets(1, &color, depth, 0, -1);
    m_Device->GrabIntoRenderTexture(target, nullptr, 0, 0, 16, 16);
    EXPECT_EQ(3, s_Resolves);
    ExpectTargetPixel(target, 12, 12, kGreen, "whole grab");

    // Resolving reads the source it is given, whatever framebuffer is bound.
    m_Device->SetRenderTargets(1, &color, depth, 0, -1);
    m_Device->Clear(kGfxClearColor, kBlue, 1.0f, 0);
    m_Device->SetRenderTargets(1, &target, nullptr, 0, -1);
    m_Device->Clear(kGfxClearColor, kRed, 1.0f, 0);
    m_Device->ResolveColorSurface(color, target);
    ExpectTargetPixel(target, 8, 8, kBlue, "resolved");
    {
        ConsoleCapture console;
        m_Device->ResolveColorSurface(nullptr, target);
        EXPECT_TRUE(console.Contains("RenderTexture: Resolving NULL buffers."));
        m_Device->ResolveColorSurface(depth, target);
        EXPECT_TRUE(console.Contains("RenderTexture: Resolving non-color surfaces."));
    }
    BackToScreen();
    for (RenderSurfaceHandle* surface : {&color, &depth, &target})
        m_Device->DestroyRenderSurface(*surface);
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

TEST_F(GLES2RenderTargets, RenderToTextureFamilyAttachesTexturesWithTheirSamples)
{
    GLES2MultisampleSetup& ms = GetGLES2Multisample();
    ms.renderToTextureMultisample = true;
    ms.entries[kGLES2RTTRenderbufferStorageMultisample] = reinterpret_cast<GLEntryPoint>(&FakeRTTStorage);
    ms.entries[kGLES2FramebufferTexture2DMultisample] = reinterpret_cast<GLEntryPoint>(&FakeTextureMultisample);
    GetGLESCaps().maxSamples = 4;
    const TextureID texture = m_Device->CreateTextureID();
    RenderSurfaceHandle color = m_Device->CreateRenderColorSurface(texture, 16, 16, 4, 0, kTexDimension2D, kRTFormatARGB32, 0);
    RenderSurfaceHandle depth = m_Device->CreateRenderDepthSurface(TextureID(), 16, 16, 4, kTexDimension2D, 2, 0);
    m_Device->SetRenderTargets(1, &color, depth, 0, -1);
    m_Device->SetViewport(0, 0, 16, 16);
    ConsoleCapture console;
    m_Device->Clear(kGfxClearAll, kGreen, 1.0f, 0);
    EXPECT_FALSE(console.Contains("not complete"));
    EXPECT_EQ((std::vector<int>{4}), s_TextureSamples);
    EXPECT_EQ((std::vector<int>{4}), s_StorageSamples);
    // The texture holds the resolved pixels: read directly, no copy.
    uint8_t pixel[4] = {};
    ASSERT_TRUE(m_Device->CaptureScreenshot(8, 8, 1, 1, pixel));
    ExpectPixel(pixel, kGreen, "render-to-texture target");
    EXPECT_EQ(0, s_Resolves);
    BackToScreen();
    m_Device->DestroyRenderSurface(color);
    m_Device->DestroyRenderSurface(depth);
}

TEST_F(GLES2RenderTargets, HostDisplayIsCopiedAndClearedWhenTheFrameFirstUsesIt)
{
    // The host's records were copied: the back-buffer handles are the device's own.
    RenderSurfaceHandle back = m_Device->GetBackBufferColorSurface();
    EXPECT_EQ(64, back->width);
    EXPECT_EQ(1, back->backBuffer);
    EXPECT_EQ(kRTFormatARGB32, m_Device->GetDefaultRTFormat());
    // A frame starts on the screen and clears it to black when first drawn to.
    m_Device->Clear(kGfxClearAll, kBlue, 1.0f, 0);
    const TextureID texture = m_Device->CreateTextureID();
    RenderSurfaceHandle color = m_Device->CreateRenderColorSurface(texture, 16, 16, 1, 0, kTexDimension2D, kRTFormatARGB32, 0);
    m_Device->SetRenderTargets(1, &color, nullptr, 0, -1);
    m_Device->BeginFrame();
    EXPECT_EQ(back, m_Device->GetActiveRenderColorSurface(0));
    DrawRect(-1, -1, 0, 1, kRed);
    m_Device->EndFrame();
    uint8_t pixel[4];
    ReadPixel(16, 32, pixel);
    ExpectPixel(pixel, kRed, "drawn");
    ReadPixel(48, 32, pixel);
    const float black[4] = {0, 0, 0, 1};
    ExpectPixel(pixel, black, "cleared at first use");

    // A host record that goes away leaves no framebuffer behind that names it.
    RenderSurfaceGLES20* hostColor = CreateColorSurfaceFromNativeGLES2(nullptr, 0, 0, 8, 8, true, 1, false);
    RenderSurfaceGLES20* hostDepth = CreateDepthSurfaceFromNativeGLES2(nullptr, 0, 0, 8, 8, false, 1, false);
    EXPECT_EQ(1, hostDepth->format); // 16-bit
    const size_t framebuffers = m_Device->GetFramebufferCacheSize();
    RegisterNativeFramebufferGLES2(hostColor, hostDepth, 0);
    EXPECT_EQ(framebuffers + 1, m_Device->GetFramebufferCacheSize());
    DestroyColorSurfaceGLES2(hostColor);
    DestroyDepthSurfaceGLES2(hostDepth);
    EXPECT_EQ(framebuffers, m_Device->GetFramebufferCacheSize());
    m_Device->DestroyRenderSurface(color);
}
