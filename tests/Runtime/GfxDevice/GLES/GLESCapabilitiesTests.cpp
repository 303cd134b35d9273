/*
 * Checks how driver strings, limits and extension entry points become capability flags, first on
 * real Mesa contexts and then with faked strings and lookups. Loading fills the table of extension
 * entry points, and detection then combines that table with the strings, so loading comes first.
 * The fakes are installed through global hooks and read file-level variables, which a test sets
 * before each round. One test without the fixture walks the host hooks through start-up, loss of
 * the context and shutdown.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <EGL/egl.h>
#include "Classes/HeadlessGLDisplay.h"
#include "Runtime/GfxDevice/GLES/GLESCapabilities.h"
#include "Runtime/GfxDevice/GLES/GLESHost.h"
#include "Runtime/GfxDevice/GLES/ProgramBinaryCache.h"
#include "Runtime/GfxDevice/GLES/GLESFunctions.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "tests/support/GLESFixture.h"
#include "tests/support/ConsoleCapture.h"

// The driver part is whatever follows the third blank, provided the first three words have the
// expected form. An empty part and "n/a" are different results: the first means the blank was
// there with nothing after it.
TEST(GLESCapabilities, DriverPartOfTheVersionString)
{
    const struct { const char* version; const char* driver; } cases[] = {
        {"OpenGL ES 3.2 Mesa 22.3.6", "Mesa 22.3.6"},
        {"OpenGL ES 2.0 build1234", "build1234"},
        {"OpenGL ES 3.0", "n/a"},          // three words: no third blank
        {"OpenGL ES 3.0 ", ""},            // a third blank with nothing after it
        {"OpenGL GLES 3.0 driver", "n/a"}, // second word not ES
        {"OpenGL ES x.0 driver", "n/a"},   // third word not a number
        {"WebGL ES 3.0 driver", "n/a"},
        {"", "n/a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.driver, ParseGLDriverVersion(c.version)) << c.version;
    EXPECT_EQ("n/a", ParseGLDriverVersion(nullptr));
}

TEST(GLESCapabilities, VideoMemoryFromPhysicalMemory)
{
    // The results fit rounding up to a power of two and taking a quarter in whole megabytes: 1000
    // becomes 1024 and gives 256, 1025 becomes 2048 and gives 512, while 2 / 4 truncates to 0.
    EXPECT_EQ(256.0f, VideoMemoryFromPhysicalMB(1000));
    EXPECT_EQ(256.0f, VideoMemoryFromPhysicalMB(1024));
    EXPECT_EQ(512.0f, VideoMemoryFromPhysicalMB(1025));
    EXPECT_EQ(0.0f, VideoMemoryFromPhysicalMB(2));
    EXPECT_EQ(0.0f, VideoMemoryFromPhysicalMB(1));
    EXPECT_EQ(0.0f, VideoMemoryFromPhysicalMB(0));
}

namespace
{
// File-level because the hooks are plain function pointers, which can't carry state of their own.
const char* s_FakeRenderer = "";
const char* s_FakeExtensions = "";
const GLubyte* FakeGetString(GLenum name)
{
    switch (name)
    {
        case GL_RENDERER: return reinterpret_cast<const GLubyte*>(s_FakeRenderer);
        case GL_VENDOR: return nullptr;
        case GL_VERSION: return reinterpret_cast<const GLubyte*>("OpenGL ES 3.0 V@1.2");
        case GL_EXTENSIONS: return reinterpret_cast<const GLubyte*>(s_FakeExtensions);
        default: return nullptr;
    }
}
const char* FakeExtensionString()
{
    return s_FakeExtensions;
}
GLEntryPoint FakeEntry()
{
    // Serves as a non-null address to compare with. Calling it through a GL signature would be
    // undefined behaviour.
    return reinterpret_cast<GLEntryPoint>(&FakeExtensionString);
}
// The image has no names; the loader answers only the debug-control entry.
GLEntryPoint NoImageEntry(const char*)
{
    return nullptr;
}
GLEntryPoint OnlyDebugControl(const char* name)
{
    return std::strcmp(name, "glDebugMessageControlKHR") == 0 ? FakeEntry() : nullptr;
}
// The loader answers any name, as Mesa's does.
GLEntryPoint AnyName(const char*)
{
    return FakeEntry();
}
} // namespace

class GLESCapabilitiesOnMesa : public GLESFixture
{
};

TEST_F(GLESCapabilitiesOnMesa, MesaStringsLimitsAndExtensionFlags)
{
    const RendererCapabilities& caps = GetGraphicsCaps();
    const GLESCapabilities& gles = GetGLESCaps();
    EXPECT_EQ(0u, caps.versionString.find("OpenGL ES 3."));
    // The driver version string repeats the full version; the cut-down part is kept separately in
    // driverPart.
    EXPECT_EQ(caps.versionString, caps.driverVersionString);
    EXPECT_EQ(0u, gles.driverPart.find("Mesa "));
    EXPECT_EQ(256.0f, caps.videoMemoryMB);
    // Together with the next line this pins the value to exactly 11. OpenGL ES 3.0 guarantees at
    // least 16, so 11 can't be the driver's own answer.
    EXPECT_GE(gles.maxVertexAttribs, 11);
    EXPECT_LE(gles.maxVertexAttribs, 11); // clamped on OpenGL ES 3.0
    EXPECT_GE(gles.maxVaryingVectors, 8);
    EXPECT_TRUE(gles.isPowerVR); // whatever the renderer says
    EXPECT_FALSE(gles.isAdreno);
    EXPECT_TRUE(gles.clearTargetsBeforeFirstUse);
    EXPECT_TRUE(gles.hasDebugOutput);
    EXPECT_FALSE(gles.hasDebugMarkers);
    EXPECT_FALSE(gles.hasAlphaTestExtension);
    EXPECT_TRUE(gles.uniformBuffers);
    EXPECT_TRUE(gles.highPrecisionFragments);

    // No entry point of an unlisted extension is set, though Mesa's loader answers any name.
    const GLExtensionFunctions* table = GetActiveGLExtensionFunctions();
    // The addresses are compared, so this shows that the ES 3 table itself is the active one; the
    // entries below are read through it.
    ASSERT_EQ(&GetGLES3ExtensionFunctions(), table);
    EXPECT_EQ(nullptr, table->entries[kGLExtPushGroupMarker]);
    EXPECT_EQ(nullptr, table->entries[kGLExtPopGroupMarker]);
    EXPECT_EQ(nullptr, table->entries[kGLExtAlphaFunc]);
    EXPECT_NE(nullptr, table->entries[kGLExtDebugMessageControl]);
    EXPECT_NE(nullptr, table->entries[kGLExtDebugMessageCallback]);
    EXPECT_NE(nullptr, table->entries[kGLExtProgramBinary]);
    EXPECT_NE(nullptr, table->entries[kGLExtBindBufferBase]);
    // Whether timer queries are listed depends on the Mesa build, so their entries are required to
    // be null just when neither extension is there.
    if (!IsGLExtensionSupported("GL_EXT_disjoint_timer_query") && !IsGLExtensionSupported("GL_NV_timer_query"))
    {
        EXPECT_EQ(nullptr, table->entries[kGLExtQueryCounter]);
        EXPECT_EQ(nullptr, table->entries[kGLExtGetQueryObjectui64v]);
    }
    // The loader would return an address for this invented name, so a null here shows that the
    // lookup doesn't pass on the loader's answer unchecked.
    EXPECT_EQ(nullptr, LookupGLExtensionEntryPoint("glInventedEntryPointEXT"));
    EXPECT_NE(nullptr, LookupGLEntryPoint("glDrawArrays"));
    EXPECT_EQ(nullptr, LookupGLEntryPoint("glAlphaFuncQCOM"));
}

TEST_F(GLESCapabilitiesOnMesa, VendorFlagsAndReplacedExtensionStrings)
{
    // Kept so that the last line of the test can put the real function back.
    const decltype(gGL.GetString) realGetString = gGL.GetString;
    gGL.GetString = FakeGetString;
    SetGLExtensionStringSource(FakeExtensionString);
    // With an image that knows no names, each address has to come from the loader, which here
    // answers anything. A null entry then means the extension wasn't listed.
    SetGLEntryPointLookups(NoImageEntry, AnyName);

    struct Case
    {
        const char* renderer;
        const char* extensions;
        bool adreno, mali, tegra, intel, markers, alphaTest, debugOutput;
    };
    // The last row lists names that merely begin with real ones. GL_QCOM_alpha_testX must not
    // count as GL_QCOM_alpha_test, so names have to be matched whole and not by a substring
    // search.
    const Case cases[] = {
        {"Adreno (TM) 330", "", true, false, false, false, false, false, false},
        {"Mali-400 MP", "GL_EXT_debug_marker", false, true, false, false, true, false, false},
        {"NVIDIA Tegra 3", "GL_QCOM_alpha_test GL_KHR_debug", false, false, true, false, false, true, true},
        {"Intel HD", "GL_QCOM_alpha_testX GL_KHR_debugger", false, false, false, true, false, false, false},
    };
    for (const Case& c : cases)
    {
        s_FakeRenderer = c.renderer;
        s_FakeExtensions = c.extensions;
        // Set again after the list has changed and before anything asks about an extension.
        SetGLExtensionStringSource(FakeExtensionString);
        ConsoleCapture capture;
        // Clears the flags of the previous renderer, so that a true flag below belongs to this
        // row.
        ResetGLESCaps();
        LoadGLES2ExtensionEntryPoints();
        // The physical size of 1025 MB is passed in by hand, which is why 512 is expected below
        // whatever machine runs the test.
        DetectGLRendererAndVendor(GetGraphicsCaps(), GetGLESCaps(), 1025, false);
        const GLESCapabilities& g = GetGLESCaps();
        EXPECT_TRUE(g.isPowerVR) << c.renderer;
        EXPECT_EQ(c.adreno, g.isAdreno) << c.renderer;
        EXPECT_EQ(c.mali, g.isMali) << c.renderer;
        EXPECT_EQ(c.tegra, g.isTegra) << c.renderer;
        EXPECT_EQ(c.intel, g.isIntel) << c.renderer;
        EXPECT_EQ(c.markers, g.hasDebugMarkers) << c.renderer;
        EXPECT_EQ(c.alphaTest, g.hasAlphaTestExtension) << c.renderer;
        EXPECT_EQ(c.debugOutput, g.hasDebugOutput) << c.renderer;
        EXPECT_EQ("<unknown>", GetGraphicsCaps().vendorString);
        EXPECT_EQ("V@1.2", g.driverPart);
        EXPECT_EQ(512.0f, GetGraphicsCaps().videoMemoryMB);
        EXPECT_TRUE(capture.Contains("Vendor:   <unknown>\n"));
    }

    // Only the control entry resolves: the plain names are not tried, so debug output is off.
    s_FakeExtensions = "GL_KHR_debug";
    SetGLExtensionStringSource(FakeExtensionString);
    // The extension is listed but one of its entries can't be found under its suffixed name. Debug
    // output needs both, so the flag has to stay off even though the control entry is set.
    SetGLEntryPointLookups(NoImageEntry, OnlyDebugControl);
    {
        ConsoleCapture capture;
        ResetGLESCaps();
        LoadGLES3ExtensionEntryPoints();
        DetectGLRendererAndVendor(GetGraphicsCaps(), GetGLESCaps(), 1024, false);
    }
    EXPECT_NE(nullptr, GetActiveGLExtensionFunctions()->entries[kGLExtDebugMessageControl]);
    EXPECT_EQ(nullptr, GetActiveGLExtensionFunctions()->entries[kGLExtDebugMessageCallback]);
    EXPECT_FALSE(GetGLESCaps().hasDebugOutput);

    // Listed markers with one entry missing: no markers.
    s_FakeExtensions = "GL_EXT_debug_marker";
    SetGLExtensionStringSource(FakeExtensionString);
    // The push entry resolves and the pop entry doesn't. Having one without the other would leave
    // groups open, so the flag needs the pair. The lambda captures nothing, which lets it convert
    // to a plain function pointer.
    SetGLEntryPointLookups(NoImageEntry, [](const char* name) -> GLEntryPoint {
        return std::strcmp(name, "glPushGroupMarkerEXT") == 0 ? FakeEntry() : nullptr;
    });
    {
        ConsoleCapture capture;
        LoadGLES3ExtensionEntryPoints();
        DetectGLRendererAndVendor(GetGraphicsCaps(), GetGLESCaps(), 1024, false);
    }
    EXPECT_FALSE(GetGLESCaps().hasDebugMarkers);

    // A missing extension string is reported once by the capability step.
    s_FakeExtensions = nullptr;
    {
        ConsoleCapture capture;
        // Fails for the extension string and passes other names on to the fake, so the message can
        // be traced to that one query.
        gGL.GetString = [](GLenum name) -> const GLubyte* { return name == GL_EXTENSIONS ? nullptr : FakeGetString(name); };
        DetectGLRendererAndVendor(GetGraphicsCaps(), GetGLESCaps(), 1024, false);
        EXPECT_TRUE(capture.Contains("glGetString(GL_EXTENSIONS) - failure"));
    }
    // gGL is global, so leaving the lambda in place would feed fake strings to whatever runs next.
    gGL.GetString = realGetString;
}

// Uses no fixture, because the first checks need a process state without an installed host.
TEST(GLESHost, HeadlessDisplayServesTheDevicesRequests)
{
    EXPECT_FALSE(InitializeMainDisplayGLES(2)); // no host installed
    bool reset = true;
    // Without a host the state counts as valid, and handling an invalid state succeeds and writes
    // false to reset. Starting reset at true proves that the write happens.
    EXPECT_TRUE(IsGLESStateValid());
    EXPECT_TRUE(HandleGLESInvalidState(&reset));
    EXPECT_FALSE(reset);

    // The width and height given here come back as the viewport once the display has been
    // initialised.
    InstallHeadlessGLESHost(3, 32, 16);
    ASSERT_TRUE(InitializeMainDisplayGLES(2));
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(GLint(GetHeadlessGLDisplayFramebuffer()), bound);
    EXPECT_NE(0, bound); // framebuffer 0 is incomplete without a surface
    EXPECT_EQ(GLenum(GL_FRAMEBUFFER_COMPLETE), glCheckFramebufferStatus(GL_FRAMEBUFFER));
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(32, viewport[2]);
    EXPECT_EQ(16, viewport[3]);

    // After this no context is current, so a GL call would have no target until the thunk below
    // makes the context current again.
    ClearCurrentGLESContext();
    EXPECT_EQ(EGL_NO_CONTEXT, eglGetCurrentContext());
    MakeGLESContextCurrentThunk();
    EXPECT_NE(EGL_NO_CONTEXT, eglGetCurrentContext());
    // Teardown order: the device goes first, then empty hooks take the host's place, and the
    // display is closed last, once nothing points to it.
    PlatformDestroyGLESDevice();
    SetGLESHostHooks(GLESHostHooks());
    CloseHeadlessGLDisplay();
    EXPECT_FALSE(IsHeadlessGLDisplayOpen());
}

// Overrides the API number so that the fixture sets up OpenGL ES 2 in place of its default.
class GLES2CapabilitiesOnMesa : public GLESFixture
{
protected:
    int API() const override { return 2; }
};

TEST_F(GLES2CapabilitiesOnMesa, ES2FillingTakesListedSuffixedEntriesFromTheLoader)
{
    const GLExtensionFunctions* table = GetActiveGLExtensionFunctions();
    ASSERT_EQ(&GetGLES2ExtensionFunctions(), table);
    // The image has no suffixed names; listed extensions are reached through the loader.
    EXPECT_EQ(nullptr, LookupGLEntryPoint("glGetProgramBinaryOES"));
    // An ASSERT because the two entry checks below make sense just when the driver lists the
    // extension.
    ASSERT_TRUE(IsGLExtensionSupported("GL_OES_get_program_binary"));
    EXPECT_NE(nullptr, table->entries[kGLExtGetProgramBinary]);
    EXPECT_NE(nullptr, table->entries[kGLExtProgramBinary]);
    // Uniform blocks belong to ES 3, so this whole group stays null. The loop relies on the
    // enumerators from the first to the last being consecutive.
    for (int entry = kGLExtGetActiveUniformBlockiv; entry <= kGLExtBindBufferBase; entry++)
        EXPECT_EQ(nullptr, table->entries[entry]) << entry;
    EXPECT_EQ(nullptr, table->entries[kGLExtRenderbufferStorageMultisample]);
    // Queries are filled in on ES 2 as well, in contrast to the multisample entry above.
    EXPECT_NE(nullptr, table->entries[kGLExtGenQueries]);
    const GLESCapabilities& gles = GetGLESCaps();
    EXPECT_FALSE(gles.uniformBuffers);
    EXPECT_FALSE(gles.highPrecisionFragments);
    EXPECT_FALSE(gles.isTegra || gles.isAdreno);
    EXPECT_FALSE(GetProgramBinaryCacheFolder().empty());
    // The ES 3 test expects 11 for the same limit, so this shows that the clamp depends on the API
    // level.
    EXPECT_EQ(GetGLESCaps().maxVertexAttribs, 16); // not clamped on OpenGL ES 2.0
}
