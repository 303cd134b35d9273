/*
 * Runs the ES 2 capability setup again on a live context with a made-up extension string and,
 * where needed, made-up entry-point lookups, then checks the capabilities that result. The string
 * and the real GetString pointer are file-level state: SetUp saves the pointer, SetupWith swaps in
 * the fake and repeats the setup, and TearDown restores the pointer and clears the lookups. The
 * last test changes nothing and reads what the fixture's own setup found on Mesa.
 */
#include <GLES3/gl3.h>
#include <cstring>
#include <string>
#include "Runtime/GfxDevice/GLES/GLESCapabilities.h"
#include "Runtime/GfxDevice/GLES20/GLES2Extensions.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "tests/Runtime/GfxDevice/GLES20/GLES2DeviceFixture.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
// FakeExtensionGetString returns a pointer into this string, so it must outlive the setup call and
// not be changed during it.
std::string s_FakeExtensions;
decltype(gGL.GetString) s_RealGetString = nullptr;

const GLubyte* FakeExtensionGetString(GLenum name)
{
    if (name == GL_EXTENSIONS)
        return reinterpret_cast<const GLubyte*>(s_FakeExtensions.c_str());
    // Everything but the extension list is still answered by the driver. s_RealGetString must be
    // saved before the fake is installed, or this would call null.
    return s_RealGetString(name);
}

void DummyEntry()
{
}
// Makes every entry point look present. The pointers are placeholders without the real signatures;
// the tests only compare them with null.
GLEntryPoint AnyNameLoader(const char*)
{
    return &DummyEntry;
}
GLEntryPoint NoAppleResolveLoader(const char* name)
{
    return std::strcmp(name, "glResolveMultisampleFramebufferAPPLE") == 0 ? nullptr : &DummyEntry;
}
} // namespace

// Capabilities with the extension string replaced; the capability step runs again on the
// fixture's context.
class GLES2Capabilities : public GLES2DeviceFixture
{
protected:
    void SetUp() override
    {
        // The base fixture goes first, so the pointer saved next is the one its context uses.
        GLES2DeviceFixture::SetUp();
        s_RealGetString = gGL.GetString;
    }
    void TearDown() override
    {
        gGL.GetString = s_RealGetString;
        // Tests that install lookups do not remove them, so this keeps the dummy entries from
        // reaching later tests.
        SetGLEntryPointLookups(nullptr, nullptr);
        GLES2DeviceFixture::TearDown();
    }
    // May be called several times in one test: each call replaces the string and repeats the
    // setup, with console output captured meanwhile.
    void SetupWith(const std::string& extensions)
    {
        s_FakeExtensions = extensions;
        gGL.GetString = &FakeExtensionGetString;
        ConsoleCapture quiet;
        SetupGLES2Capabilities();
    }
};

TEST_F(GLES2Capabilities, NPOTAndFloatTargetsFollowTheExtensions)
{
    // Three 16-bit probes always; the float ones only with colour-buffer float listed (what
    // they answer is Mesa's business: unsized float textures are not colour-renderable there).
    GLCallRecorder recorder;
    SetupWith("GL_OES_texture_float GL_OES_texture_half_float GL_EXT_texture_rg");
    const RendererCapabilities& caps = GetGraphicsCaps();
    EXPECT_EQ(kNPOTRestricted, caps.npotTextures);
    EXPECT_EQ(3, recorder.Count("glTexImage2D"));
    EXPECT_FALSE(caps.supportsRenderTextureFormat[kRTFormatARGBFloat]);
    EXPECT_FALSE(caps.supportsRenderTextureFormat[kRTFormatARGBHalf]);
    // Without clearing, the next count would be 3 + 6 = 9 rather than the 6 probes of the second
    // setup.
    recorder.Clear();
    SetupWith("GL_OES_texture_npot GL_OES_texture_float GL_EXT_color_buffer_float GL_EXT_texture_rg");
    EXPECT_EQ(kNPOTFull, caps.npotTextures);
    EXPECT_EQ(6, recorder.Count("glTexImage2D"));
    EXPECT_TRUE(caps.supportsRenderTextureFormat[kRTFormatRGB565]);
    EXPECT_TRUE(caps.supportsRenderTextureFormat[kRTFormatR8]);
}

TEST_F(GLES2Capabilities, ProbesLeaveTheBindingsAsTheyWere)
{
    GLuint framebuffer = 0, renderbuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glGenRenderbuffers(1, &renderbuffer);
    // Objects other than 0 are bound so that a probe that simply went back to binding 0 would be
    // noticed. The extensions listed below bring in the float probes too.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    SetupWith("GL_OES_texture_float GL_EXT_color_buffer_float");
    GLint boundFramebuffer = 0, boundRenderbuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &boundFramebuffer);
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &boundRenderbuffer);
    EXPECT_EQ(GLint(framebuffer), boundFramebuffer);
    EXPECT_EQ(GLint(renderbuffer), boundRenderbuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(1, &renderbuffer);
}

TEST_F(GLES2Capabilities, MultisampleFamiliesKeepTheirOwnEntries)
{
    // Both families listed: each keeps its own storage entry, and the render-to-texture query wins.
    SetGLEntryPointLookups(nullptr, &AnyNameLoader);
    SetupWith("GL_APPLE_framebuffer_multisample GL_EXT_multisampled_render_to_texture");
    const GLES2MultisampleSetup& ms = GetGLES2Multisample();
    EXPECT_TRUE(ms.appleMultisample);
    EXPECT_TRUE(ms.renderToTextureMultisample);
    EXPECT_NE(nullptr, ms.entries[kGLES2AppleRenderbufferStorageMultisample]);
    EXPECT_NE(nullptr, ms.entries[kGLES2RTTRenderbufferStorageMultisample]);
    EXPECT_EQ(0x8D57u /* GL_MAX_SAMPLES_EXT */, ms.maxSamplesQuery);
    EXPECT_TRUE(GetGraphicsCaps().hasMultiSampleRenderTextures);
    // IMG wins over EXT.
    SetupWith("GL_IMG_multisampled_render_to_texture GL_EXT_multisampled_render_to_texture");
    EXPECT_EQ(0x9135u /* GL_MAX_SAMPLES_IMG */, GetGLES2Multisample().maxSamplesQuery);
    // An Apple extension without its resolve function leaves the Apple family off.
    SetGLEntryPointLookups(nullptr, &NoAppleResolveLoader);
    SetupWith("GL_APPLE_framebuffer_multisample");
    EXPECT_FALSE(GetGLES2Multisample().appleMultisample);
    // The loader does supply the storage function, but with the resolve function absent the family
    // is dropped as a whole.
    EXPECT_EQ(nullptr, GetGLES2Multisample().entries[kGLES2AppleRenderbufferStorageMultisample]);
}

TEST_F(GLES2Capabilities, MesaGivesSingleSampledTargets)
{
    // Mesa lists neither family: a 4-sample request gets single-sampled storage.
    EXPECT_FALSE(GetGLES2Multisample().appleMultisample);
    EXPECT_FALSE(GetGLES2Multisample().renderToTextureMultisample);
    RenderSurfaceHandle color = m_Device->CreateRenderColorSurface(TextureID(), 16, 16, 4, 0, kTexDimension2D, kRTFormatARGB32, 0);
    ASSERT_NE(nullptr, color);
    EXPECT_EQ(1, color->samples);
    GLint samples = -1;
    glBindRenderbuffer(GL_RENDERBUFFER, static_cast<RenderSurfaceGLES20*>(color)->renderbuffer);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &samples);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    // The surface records one sample, while GL reports 0 for storage made without multisampling;
    // both mean the request for 4 was not followed.
    EXPECT_EQ(0, samples);
    m_Device->DestroyRenderSurface(color);
    // The listed ES 2 extensions of the issue are found on Mesa.
    EXPECT_TRUE(GLES2HasBufferMapping());
    EXPECT_TRUE(GLES2HasBufferRangeMapping());
    EXPECT_TRUE(GLES2HasDiscardFramebuffer());
    EXPECT_TRUE(GetGraphicsCaps().hasMipMaxLevel);
    EXPECT_FALSE(GetGraphicsCaps().hasSRGBReadWrite);
    EXPECT_TRUE(GetGLESCaps().isPowerVR);
}
