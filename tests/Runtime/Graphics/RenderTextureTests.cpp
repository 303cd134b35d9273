/*
 * Exercises render textures against a recording device: which descriptions they correct or refuse,
 * which surfaces they ask for, and how they are bound, released, counted and serialized. A typical
 * test sets capabilities and a description, triggers one operation, then compares the device
 * calls, recorded as strings, and the console messages with exact expected values. Call records
 * pile up, so many tests clear them just before the step they check. Capabilities have to be set
 * before the setters and Create, whose results depend on them, and once the surfaces exist the
 * setters refuse changes to the description.
 */
#include <gtest/gtest.h>
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Rendering/Interface/RenderingServices.h"
#include "Runtime/Serialize/BinaryReadTransfer.h"
#include "Runtime/Serialize/BinaryWriteTransfer.h"
#include "tests/Runtime/Serialize/SerializeTestSupport.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/FakeRenderingPipeline.h"
#include "tests/support/TextureTestSupport.h"

namespace
{
class RenderTextureTest : public TextureTest
{
};

// A device that accepts no render-target size at all.
class NoTargetSizeDevice : public RecordingGfxDevice
{
public:
    // Refusing every size drives Create's halving of power-of-two textures down to its lower end.
    bool IsRenderTargetSizeSupported(int, int) const override { return false; }
};

// A device whose render targets and sampled textures use opposite vertical conventions.
class FlippedConventionDevice : public RecordingGfxDevice
{
public:
    // The flag is inherited, so it is changed in the constructor body. The plain recording device
    // keeps GL conventions, under which the projection isn't inverted.
    FlippedConventionDevice() { m_UsesOpenGLTextureCoords = false; }
};
} // namespace

TEST_F(RenderTextureTest, AwakeNormalisesTheDescription)
{
    // A width of 0 is raised to 1, which also keeps the texel size, 1 / width, finite.
    RenderTexture* flat = NewRenderTexture(0, 64);
    flat->SetAntiAliasing(8);
    EXPECT_EQ(1, flat->GetWidth());
    EXPECT_EQ(1.0f, flat->GetTexelSizeX());

    RenderTexture* cube = NewRenderTexture(128, 64);
    // Cube faces are square, so the height of 64 gives way to the width of 128.
    cube->SetDimension(kTexDimensionCube);
    cube->AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_EQ(128, cube->GetHeight());

    RenderTexture* npot = NewRenderTexture(100, 100);
    // Repeat wrapping is requested at 100 and at 128: it falls back to clamp at 100, which isn't a
    // power of two, and survives at 128.
    npot->GetSettings().m_WrapMode = kTexWrapRepeat;
    npot->AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_EQ(kTexWrapClamp, npot->GetSettings().m_WrapMode);
    RenderTexture* pot = NewRenderTexture(128, 128);
    pot->GetSettings().m_WrapMode = kTexWrapRepeat;
    pot->AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_EQ(kTexWrapRepeat, pot->GetSettings().m_WrapMode);

    // With this capability on, the mip map request isn't turned down for lack of device support,
    // so its loss below is due to the depth format.
    caps.caps().hasRenderTextureMipMaps = true;
    RenderTexture* depth = NewRenderTexture(128, 128);
    depth->SetMipMap(true);
    depth->SetColorFormat(kRTFormatDepth);
    depth->GetSettings().m_WrapMode = kTexWrapRepeat;
    depth->AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_FALSE(depth->GetMipMap());
    EXPECT_EQ(kTexWrapClamp, depth->GetSettings().m_WrapMode);
    EXPECT_EQ(kTexFilterNearest, depth->GetSettings().m_FilterMode); // no filterable half formats here

    RenderTexture* loaded = NewRenderTexture(64, 64);
    EXPECT_EQ(loaded, RenderTextureList::First()) << "the newest awakened texture is first in the list";
}

TEST_F(RenderTextureTest, SettersNormaliseAndRefuseOnceCreated)
{
    RenderTexture* texture = NewRenderTexture(64, 64);
    // The default format is replaced by a concrete one at once, so the getter doesn't return
    // kRTFormatDefault afterwards.
    texture->SetColorFormat(kRTFormatDefault);
    EXPECT_EQ(kRTFormatARGB32, texture->GetColorFormat());
    texture->GetSettings().m_Aniso = 4;
    texture->SetColorFormat(kRTFormatDepth);
    EXPECT_EQ(0, texture->GetSettings().m_Aniso);
    texture->SetColorFormat(kRTFormatARGB32);

    {
        ConsoleCapture capture;
        texture->SetAntiAliasing(3);
        EXPECT_EQ(std::vector<std::string>{"Invalid antiAliasing value (must be 1, 2, 4 or 8)"}, LoggedMessages(capture));
        EXPECT_EQ(1, texture->GetAntiAliasing());
    }
    texture->SetMipMap(true); // the device has no mip-mapped render textures
    EXPECT_FALSE(texture->GetMipMap());
    texture->SetSRGBReadWrite(true); // no player settings: not linear
    EXPECT_FALSE(texture->GetSRGBReadWrite());
    {
        // The request that was just dropped holds in linear space, but not for the half-float
        // format: colour space and format both have to allow it.
        ScopedColorSpace linear(1);
        texture->SetSRGBReadWrite(true);
        EXPECT_TRUE(texture->GetSRGBReadWrite());
        texture->SetColorFormat(kRTFormatARGBHalf);
        texture->SetSRGBReadWrite(true); // the HDR default format
        EXPECT_FALSE(texture->GetSRGBReadWrite());
        texture->SetColorFormat(kRTFormatARGB32);
    }

    // From here on the surfaces exist. Setters whose value changes nothing stay silent; mip
    // mapping counts as unchanged because the request is first reduced to false.
    ASSERT_TRUE(texture->Create());
    ConsoleCapture capture;
    texture->SetAntiAliasing(1); // the current value: quiet
    texture->SetMipMap(true);    // stays false: quiet
    texture->SetDimension(kTexDimension2D);
    EXPECT_TRUE(LoggedMessages(capture).empty());
    texture->SetWidth(32);
    texture->SetHeight(32);
    texture->SetDepthFormat(kDepthFormatNone);
    texture->SetColorFormat(kRTFormatRGB565);
    texture->SetDimension(kTexDimensionCube);
    texture->SetAntiAliasing(2);
    texture->SetSRGBReadWrite(true);
    // One message per refused call, in call order; width and height share the same text. The sRGB
    // request is reported even though the linear scope has ended.
    const std::vector<std::string> expected = {
        "Resizing of render texture that is loaded not supported!",
        "Resizing of render texture that is loaded not supported!",
        "Setting depth of render texture that is loaded not supported!",
        "Changing format of render texture that is loaded not supported!",
        "Setting dimension of already created render texture is not supported!",
        "Setting anti-aliasing of already created render texture is not supported!",
        "Changing srgb mode of render texture that is loaded not supported!",
    };
    EXPECT_EQ(expected, LoggedMessages(capture));
    // A refusal leaves the old description in place, so it still matches the surfaces that were
    // made.
    EXPECT_EQ(64, texture->GetWidth());
    EXPECT_EQ(kDepthFormat24, texture->GetDepthFormat());
    EXPECT_EQ(kRTFormatARGB32, texture->GetColorFormat());
}

TEST_F(RenderTextureTest, MemorySizesAreCountedIn64Bits)
{
    // Colour takes 256 * 256 * 4 = 262144 bytes. A 24-bit depth buffer also counts 4 bytes per
    // pixel, which doubles that to 524288.
    EXPECT_EQ(524288, CalculateRenderTextureMemorySize(256, 256, 1, kRTFormatARGB32, kDepthFormat24, kTexDimension2D, false));
    EXPECT_EQ(524288, CalculateRenderTextureMemorySize(256, 256, 1, kRTFormatARGB32, kDepthFormat24, kTexDimension2D, true)); // no mip caps
    caps.caps().hasRenderTextureMipMaps = true;
    // Mip maps add a third to the colour part only: 262144 + 87381 = 349525, and 262144 for depth
    // makes 611669. Summing the levels down to 1 x 1 would give 349524 for colour, so such a
    // change would alter this number.
    EXPECT_EQ(611669, CalculateRenderTextureMemorySize(256, 256, 1, kRTFormatARGB32, kDepthFormat24, kTexDimension2D, true));
    caps.caps().hasNativeDepthTexture = true;
    // With a native depth texture the colour side of a depth format counts nothing, which leaves 2
    // bytes per pixel for 16-bit depth.
    EXPECT_EQ(64 * 64 * 2, CalculateRenderTextureMemorySize(64, 64, 1, kRTFormatDepth, kDepthFormat16, kTexDimension2D, false));
    // 16 bytes x 8192 x 8192 x 6 faces plus a 24-bit depth buffer: past the 32-bit range.
    EXPECT_EQ(int64_t(6442450944) + int64_t(268435456),
              CalculateRenderTextureMemorySize(8192, 8192, 1, kRTFormatARGBFloat, kDepthFormat24, kTexDimensionCube, false));
    // A format number outside the tables counts no bytes.
    EXPECT_EQ(64 * 64 * 4, CalculateRenderTextureMemorySize(64, 64, 1, 99, kDepthFormat24, kTexDimension2D, false));
    // Here the depth format is the unknown one, so the 4-byte colour remains: 16384 bytes.
    EXPECT_EQ(64 * 64 * 4, CalculateRenderTextureMemorySize(64, 64, 1, kRTFormatARGB32, 7, kTexDimension2D, false));

    RenderTexture* texture = NewRenderTexture(256, 256);
    texture->SetMipMap(true);
    // Samples multiply the whole sum, depth included: 4 * 611669 = 2446676. Create adds the same
    // figure to the device statistics, and ReleaseSurfaces must take all of it back.
    texture->SetAntiAliasing(4);
    EXPECT_EQ(4 * 611669, texture->GetRuntimeMemorySize());
    ASSERT_TRUE(texture->Create());
    EXPECT_EQ(4 * 611669, device.GetStats().GetRenderTextureBytes());
    texture->ReleaseSurfaces();
    EXPECT_EQ(0, device.GetStats().GetRenderTextureBytes());
}

TEST_F(RenderTextureTest, CreateRefusesWhatTheDeviceCannotMake)
{
    struct Case
    {
        const char* name;
        int width, height, dimension, colorFormat, depthFormat;
        // Adjusts the capabilities for one case; null leaves them alone. Some cases switch a
        // feature on, so that the refusal comes from the dimension or format and not from missing
        // support.
        void (*adjustCaps)(RendererCapabilities&);
        const char* message;
    };
    // 1000 x 1000 over a limit of 512 is refused because it isn't a power of two; an oversized
    // power-of-two texture would be halved to fit. The bare format numbers 21, -5 and 3 must end
    // in the same refusal as a known but unsupported format.
    const Case cases[] = {
        {"zero width", 0, 64, kTexDimension2D, kRTFormatARGB32, kDepthFormat24, nullptr, "RenderTexture.Create failed: width & height must be larger than 0"},
        {"non-square cube", 64, 32, kTexDimensionCube, kRTFormatARGB32, kDepthFormat24, nullptr,
         "RenderTexture.Create failed: cube maps must be power of two and width must match height"},
        {"too large", 1000, 1000, kTexDimension2D, kRTFormatARGB32, kDepthFormat24, [](RendererCapabilities& c) { c.maxRenderTextureSize = 512; },
         "RenderTexture.Create failed: requested size is too large."},
        {"tiny limit", 64, 64, kTexDimension2D, kRTFormatARGB32, kDepthFormat24, [](RendererCapabilities& c) { c.maxRenderTextureSize = 3; },
         "RenderTexture.Create failed: maxRenderTextureSize is too small"},
        {"unsupported format", 64, 64, kTexDimension2D, kRTFormatRGHalf, kDepthFormat24,
         [](RendererCapabilities& c) { c.supportsRenderTextureFormat[kRTFormatRGHalf] = false; }, "RenderTexture.Create failed: format unsupported."},
        {"colour format from a file past the table", 64, 64, kTexDimension2D, 21, kDepthFormat24, nullptr, "RenderTexture.Create failed: format unsupported."},
        {"negative colour format", 64, 64, kTexDimension2D, -5, kDepthFormat24, nullptr, "RenderTexture.Create failed: format unsupported."},
        {"depth format past the table", 64, 64, kTexDimension2D, kRTFormatARGB32, 3, nullptr, "RenderTexture.Create failed: format unsupported."},
        {"npot", 100, 64, kTexDimension2D, kRTFormatARGB32, kDepthFormat24, [](RendererCapabilities& c) { c.npotRenderTextures = kNPOTNone; },
         "RenderTexture.Create failed: non-power-of-two sizes not supported."},
        {"depth cube", 64, 64, kTexDimensionCube, kRTFormatDepth, kDepthFormat24, [](RendererCapabilities& c) { c.hasRenderToCubemap = true; },
         "RenderTexture.Create failed: cubemap not supported."},
        {"volume", 64, 64, kTexDimension3D, kRTFormatARGB32, kDepthFormat24, [](RendererCapabilities& c) { c.supports3DTextures = true; },
         "RenderTexture.Create failed: volume texture not supported."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh scope per case keeps one case's adjustment from reaching the next.
        ScopedGraphicsCaps scope;
        if (c.adjustCaps != nullptr)
            c.adjustCaps(scope.caps());
        // The texture starts valid and the setters then put in the values under test. Awakening
        // with a width of 0 would have raised it to 1, and Create would not see the zero.
        RenderTexture* texture = NewRenderTexture(64, 64);
        texture->SetWidth(c.width);
        texture->SetHeight(c.height);
        texture->SetDimension(c.dimension);
        texture->SetColorFormat(c.colorFormat);
        texture->SetDepthFormat(c.depthFormat);
        device.ClearCalls();
        ConsoleCapture capture;
        EXPECT_FALSE(texture->Create());
        EXPECT_EQ(std::vector<std::string>{c.message}, LoggedMessages(capture));
        EXPECT_FALSE(texture->IsCreated());
        // The refusal must come before the first surface request, so there is nothing to undo.
        EXPECT_EQ(0, int(SurfaceCreations(device).size()));
        DeleteObject(texture);
    }

    // A device that can't render to textures at all gives false without a message, unlike the
    // cases above.
    caps.caps().hasRenderToTexture = false;
    RenderTexture* texture = NewRenderTexture(64, 64);
    ConsoleCapture capture;
    EXPECT_FALSE(texture->Create());
    EXPECT_TRUE(LoggedMessages(capture).empty());
}

TEST_F(RenderTextureTest, CreateHalvesAnOversizedPowerOfTwoTexture)
{
    caps.caps().maxRenderTextureSize = 512;
    RenderTexture* texture = NewRenderTexture(2048, 1024);
    ASSERT_TRUE(texture->Create());
    // Both sides are halved together until they fit: 2048 x 1024, 1024 x 512, 512 x 256. The
    // description itself changes, so the getters and the texel size report the reduced size.
    EXPECT_EQ(512, texture->GetWidth());
    EXPECT_EQ(256, texture->GetHeight());
    EXPECT_EQ(1.0f / 256.0f, texture->GetTexelSizeY());
    // The colour surface carries the texture's ID, while the depth surface has ID 0 because it
    // isn't readable as a texture here.
    const std::vector<std::string> expected = {
        RecordingFormat("CreateRenderColorSurface(%u, 512, 256, 1, format=0, flags=128)", texture->GetTextureID().m_ID),
        "CreateRenderDepthSurface(0, 512, 256, 1, depth=2, flags=0)",
    };
    EXPECT_EQ(expected, SurfaceCreations(device));
}

TEST_F(RenderTextureTest, HalvingStopsAtFourByFourOnADeviceThatRefusesEverySize)
{
    NoTargetSizeDevice refusing;
    ScopedMainGfxDevice scope(refusing);
    // 256 x 64 comes down to 4 x 4, so the height stays at 4 while the width goes on halving. This
    // floor ends the search on a device that accepts no size.
    RenderTexture* texture = NewRenderTexture(256, 64);
    ConsoleCapture capture;
    EXPECT_FALSE(texture->Create());
    EXPECT_EQ(std::vector<std::string>{"RenderTexture.Create failed: requested size is too large."}, LoggedMessages(capture));
    EXPECT_EQ(4, texture->GetWidth());
    EXPECT_EQ(4, texture->GetHeight());
    DeleteObject(texture);
}

TEST_F(RenderTextureTest, CreateRequestsTheSurfacesEachCaseNeeds)
{
    RendererCapabilities& c = caps.caps();
    c.hasMultiSampleRenderTextures = true;
    c.hasRenderToCubemap = true;
    c.hasRenderTextureMipMaps = true;
    c.hasReadableDepthSurface = true;

    RenderTexture* msaa = NewRenderTexture(64, 64);
    msaa->SetAntiAliasing(4);
    const unsigned colorID = msaa->GetTextureID().m_ID;
    device.ClearCalls();
    ASSERT_TRUE(msaa->Create());
    // Multisampling takes three surfaces: a 4-sample colour surface without a texture ID to draw
    // into, a single-sample one under the texture's ID for the resolved picture, and a depth
    // surface whose 4 samples match the first.
    std::vector<std::string> expected = {
        "CreateRenderColorSurface(0, 64, 64, 4, format=0, flags=128)",
        RecordingFormat("CreateRenderColorSurface(%u, 64, 64, 1, format=0, flags=128)", colorID),
        "CreateRenderDepthSurface(0, 64, 64, 4, depth=2, flags=0)",
    };
    EXPECT_EQ(expected, SurfaceCreations(device));
    EXPECT_NE(nullptr, msaa->GetResolveSurface());

    RenderTexture* cube = NewRenderTexture(64, 64);
    cube->SetDimension(kTexDimensionCube);
    // Cubes aren't multisampled: the request for 4 samples leads to a single-sample surface, so
    // there is nothing to resolve into.
    cube->SetAntiAliasing(4);
    device.ClearCalls();
    ASSERT_TRUE(cube->Create());
    EXPECT_EQ(RecordingFormat("CreateRenderColorSurface(%u, 64, 64, 1, format=0, flags=128)", cube->GetTextureID().m_ID),
              device.CallsNamed("CreateRenderColorSurface")[0]);
    EXPECT_EQ(nullptr, cube->GetResolveSurface());

    // A readable depth surface, from the script side, mip-mapped and sRGB in linear space.
    ScopedColorSpace linear(1);
    RenderTexture* readable = NewRenderTexture(128, 128);
    readable->SetMipMap(true);
    readable->SetSRGBReadWrite(true);
    readable->SetCreatedFromScript(true);
    // This option gives depth a texture ID of its own, so it can be read as a texture next to the
    // colour.
    readable->SetDepthSurfaceOption(true);
    device.ClearCalls();
    ASSERT_TRUE(readable->Create());
    // flags=134 is the 128 of the plain cases plus 6 for the options set above. The depth surface
    // now carries an ID in place of 0, and flags=32.
    expected = {
        RecordingFormat("CreateRenderColorSurface(%u, 128, 128, 1, format=0, flags=134)", readable->GetTextureID().m_ID),
        RecordingFormat("CreateRenderDepthSurface(%u, 128, 128, 1, depth=2, flags=32)", readable->GetDepthTextureID().m_ID),
    };
    EXPECT_EQ(expected, SurfaceCreations(device));
    EXPECT_TRUE(readable->IsDepthTexture());
    // 4294967292 is 0xFFFFFFFC, a 32-bit value with all but the lowest two bits set.
    EXPECT_EQ((std::vector<std::string>{"SetSurfaceFlags(2, 4294967292)", "SetSurfaceFlags(2, 4294967292)"}), device.CallsNamed("SetSurfaceFlags"));
    EXPECT_EQ(1, readable->GetColorSpace());
    // Settings go to both texture IDs, without anisotropy for a depth texture.
    const std::vector<std::string> params = device.CallsNamed("SetTextureParams");
    ASSERT_EQ(2u, params.size());
    // Only parts of the string are compared, which leaves the values between them open.
    EXPECT_NE(std::string::npos, params[1].find(RecordingFormat("SetTextureParams(%u, 2", readable->GetDepthTextureID().m_ID)));
    EXPECT_NE(std::string::npos, params[1].find("aniso=1, mips=1, 1)"));

    // Mip maps need a power-of-two size.
    RenderTexture* npot = NewRenderTexture(100, 100);
    // The device supports mip maps here, so the size of 100 alone keeps the flags at 128.
    npot->SetMipMap(true);
    device.ClearCalls();
    ASSERT_TRUE(npot->Create());
    EXPECT_NE(std::string::npos, device.CallsNamed("CreateRenderColorSurface")[0].find("flags=128)"));
}

TEST_F(RenderTextureTest, ANativeShadowMapWithoutDepthGetsASixteenBitBuffer)
{
    caps.caps().hasNativeShadowMap = true;
    RenderTexture* texture = NewRenderTexture(64, 64);
    texture->SetColorFormat(kRTFormatShadowMap);
    texture->SetDepthFormat(kDepthFormatNone);
    device.ClearCalls();
    ConsoleCapture capture;
    // A missing depth buffer is repaired with a message and not refused, because a native shadow
    // map keeps its data in depth.
    ASSERT_TRUE(texture->Create());
    EXPECT_EQ(std::vector<std::string>{"RenderTexture.Create: Depth|ShadowMap RenderTexture requested without a depth buffer. Changing to a 16 bit "
                                       "depth buffer."},
              LoggedMessages(capture));
    EXPECT_EQ(kDepthFormat16, texture->GetDepthFormat());
    // The roles are swapped compared with a colour texture: depth carries the texture's ID, and
    // the colour surface has ID 0 with flags 128 + 64 = 192.
    const std::vector<std::string> expected = {
        "CreateRenderColorSurface(0, 64, 64, 1, format=3, flags=192)",
        RecordingFormat("CreateRenderDepthSurface(%u, 64, 64, 1, depth=1, flags=8)", texture->GetTextureID().m_ID),
    };
    EXPECT_EQ(expected, SurfaceCreations(device));
}

TEST_F(RenderTextureTest, SetActiveResolvesThePreviousTargetAndSetsTheViewport)
{
    // The pipeline lives on the stack and is registered by address, so it has to be unregistered
    // at the end of the test.
    FakeRenderingPipeline pipeline;
    pipeline.windowRect = {10, 20, 300, 200};
    SetRenderingPipeline(&pipeline);
    caps.caps().hasMultiSampleRenderTextures = true;

    RenderTexture* a = NewRenderTexture(128, 64);
    a->SetAntiAliasing(2);
    RenderTexture* b = NewRenderTexture(32, 32);
    // b is created ahead of time, so its surface creation doesn't appear in the exact call list
    // below.
    ASSERT_TRUE(b->Create());
    ASSERT_TRUE(RenderTexture::SetActive(a, 0, -1, 0)); // created on first use
    EXPECT_EQ(a, GetActiveRenderTexture());
    device.ClearCalls();
    ASSERT_TRUE(RenderTexture::SetActive(b, 0, -1, 0));
    // The multisampled a is resolved before the switch, so that its samples reach the texture that
    // can be read. Viewport and projection come after the new target is bound.
    std::vector<std::string> expected = {
        "ResolveColorSurface()",
        "SetRenderTargetsWithFlags(1, mip=0, face=-1, flags=0)",
        "SetRenderTargets(1, mip=0, face=-1)",
        "SetViewport(0, 0, 32, 32)",
        "SetInvertProjectionMatrix(0)", // the null device uses GL texture conventions
    };
    EXPECT_EQ(expected, device.Calls());
    EXPECT_EQ(b, GetActiveRenderTexture());

    // B again: nothing but the target call, and the answer false.
    device.ClearCalls();
    // False here means that the target was already bound, not that binding failed.
    EXPECT_FALSE(RenderTexture::SetActive(b, 0, -1, 0));
    EXPECT_EQ(0, device.CountCalls("SetViewport"));
    EXPECT_EQ(b, GetActiveRenderTexture());

    // The back buffer: the window rectangle turned to bottom-left origin (480 high).
    device.ClearCalls();
    // The window starts 20 below the top of a 480-high area and is 200 high, so its bottom edge
    // lies at 480 - 20 - 200 = 260. The mip level of 3 doesn't shrink this rectangle.
    ASSERT_TRUE(RenderTexture::SetActive(nullptr, 3, -1, 0));
    EXPECT_EQ(nullptr, GetActiveRenderTexture());
    EXPECT_EQ(std::vector<std::string>{"SetViewport(10, 260, 300, 200)"}, device.CallsNamed("SetViewport"));
    EXPECT_EQ(std::vector<std::string>{"SetInvertProjectionMatrix(0)"}, device.CallsNamed("SetInvertProjectionMatrix"));

    // Keeping the viewport; forcing the resolve of a target that stays bound.
    ASSERT_TRUE(RenderTexture::SetActive(a, 0, -1, 0));
    device.ClearCalls();
    RenderSurfaceHandle color = a->GetColorSurface();
    RenderTexture* textures[1] = {a};
    // Binding a again is no change of target, so the resolve comes from kFlagForceResolve, and
    // kFlagKeepViewport suppresses the viewport call.
    RenderTexture::SetActiveSurfaces(1, &color, a->GetDepthSurface(), textures, 0, -1, kFlagForceResolve | kFlagKeepViewport);
    EXPECT_EQ(1, device.CountCalls("ResolveColorSurface"));
    EXPECT_EQ(0, device.CountCalls("SetViewport"));
    EXPECT_EQ(std::vector<std::string>{"SetRenderTargetsWithFlags(1, mip=0, face=-1, flags=8)"}, device.CallsNamed("SetRenderTargetsWithFlags"));

    SetRenderingPipeline(nullptr);
}

TEST_F(RenderTextureTest, TextureTargetsInvertTheProjectionOnADeviceWithoutGLConventions)
{
    FlippedConventionDevice flipped;
    ScopedMainGfxDevice scope(flipped);
    RenderTexture* texture = NewRenderTexture(64, 32);
    ASSERT_TRUE(RenderTexture::SetActive(texture, 0, -1, 0));
    // A texture target needs the inverted projection on this device, and going back to the back
    // buffer must undo it.
    EXPECT_EQ(std::vector<std::string>{"SetInvertProjectionMatrix(1)"}, flipped.CallsNamed("SetInvertProjectionMatrix"));
    flipped.ClearCalls();
    ASSERT_TRUE(RenderTexture::SetActive(nullptr, 0, -1, 0));
    EXPECT_EQ(std::vector<std::string>{"SetInvertProjectionMatrix(0)"}, flipped.CallsNamed("SetInvertProjectionMatrix"));

    // The sign of the vertical texel size tells whether the texture is flipped.
    texture->CorrectVerticalTexelSize(false);
    EXPECT_EQ(-1.0f / 32.0f, texture->GetTexelSizeY());
    texture->CorrectVerticalTexelSize(true);
    EXPECT_EQ(1.0f / 32.0f, texture->GetTexelSizeY());
    // Deleted while the device that made its surfaces is still the main one.
    DeleteObject(texture);

    // With one convention for both, nothing changes.
    ScopedMainGfxDevice back(device);
    RenderTexture* plain = NewRenderTexture(64, 32);
    plain->CorrectVerticalTexelSize(false);
    EXPECT_EQ(1.0f / 32.0f, plain->GetTexelSizeY());
}

TEST_F(RenderTextureTest, ARenderTargetCountOutsideOneToFourChangesNothing)
{
    RenderTexture* texture = NewRenderTexture(32, 32);
    ASSERT_TRUE(RenderTexture::SetActive(texture, 0, -1, 0));
    // Both arrays hold five valid entries, so a count of 5 is refused for the count and not for
    // what the entries contain.
    RenderSurfaceHandle colors[5] = {texture->GetColorSurface(), texture->GetColorSurface(), texture->GetColorSurface(), texture->GetColorSurface(),
                                     texture->GetColorSurface()};
    RenderTexture* textures[5] = {texture, texture, texture, texture, texture};
    for (int count : {0, 5, -1})
    {
        device.ClearCalls();
        ConsoleCapture capture;
        EXPECT_FALSE(RenderTexture::SetActiveSurfaces(count, colors, texture->GetDepthSurface(), textures, 0, -1, 0));
        // One message per attempt, whose text isn't pinned. No device call may come with it, so
        // the count must be checked before anything is resolved or bound.
        EXPECT_EQ(1u, LoggedMessages(capture).size()) << count;
        EXPECT_TRUE(device.Calls().empty()) << count;
        EXPECT_EQ(1, device.m_ActiveRenderTextureCount);
    }
}

TEST_F(RenderTextureTest, GrabCopiesTheClippedRectangle)
{
    RenderTexture* texture = NewRenderTexture(64, 64);
    device.ClearCalls();
    const int grabsBefore = device.GetStats().GetClientStats().grabs;
    // The request covers columns -10 to 90 and rows 0 to 50. Clipped to 64 x 64, that leaves x 0,
    // width 64 and height 50. The texture wasn't created beforehand, so the grab has to do that
    // too.
    texture->GrabIntoTexture(-10, 0, 100, 50);
    EXPECT_TRUE(texture->IsCreated());
    EXPECT_EQ(std::vector<std::string>{"GrabIntoRenderTexture(0, 0, 64, 50)"}, device.CallsNamed("GrabIntoRenderTexture"));
    EXPECT_EQ(grabsBefore + 1, device.GetStats().GetClientStats().grabs);
}

TEST_F(RenderTextureTest, ReleasingTheActiveTextureIsReportedAndClearsIt)
{
    RenderTexture* texture = NewRenderTexture(32, 32);
    ASSERT_TRUE(RenderTexture::SetActive(texture, 0, -1, 0));
    ConsoleCapture capture;
    // Release reports the misuse but still goes through, and the active texture becomes null so
    // that it doesn't refer to released surfaces.
    texture->Release();
    EXPECT_EQ(std::vector<std::string>{"Releasing render texture that is set to be RenderTexture.active!"}, LoggedMessages(capture));
    EXPECT_EQ(nullptr, GetActiveRenderTexture());
    EXPECT_FALSE(texture->IsCreated());
}

TEST_F(RenderTextureTest, ADestroyedFurtherTargetLeavesTheActiveList)
{
    caps.caps().hasMultiSampleRenderTextures = true;
    RenderTexture* first = NewRenderTexture(32, 32);
    RenderTexture* second = NewRenderTexture(32, 32);
    // Two samples give the second target something to resolve, so the forced resolve at the end
    // would reach for it if it were still listed.
    second->SetAntiAliasing(2);
    ASSERT_TRUE(first->Create());
    ASSERT_TRUE(second->Create());
    RenderSurfaceHandle colors[2] = {first->GetColorSurface(), second->GetColorSurface()};
    RenderTexture* textures[2] = {first, second};
    ASSERT_TRUE(RenderTexture::SetActiveSurfaces(2, colors, first->GetDepthSurface(), textures, 0, -1, 0));
    EXPECT_EQ(second, device.m_ActiveRenderTexture[1]);
    DeleteObject(second);
    // The slot becomes null, so code that walks the active list has to allow for empty entries.
    EXPECT_EQ(nullptr, device.m_ActiveRenderTexture[1]);
    // The next binding walks the list; nothing of the destroyed texture is touched.
    EXPECT_TRUE(RenderTexture::SetActive(nullptr, 0, -1, kFlagForceResolve));
}

TEST_F(RenderTextureTest, ReleaseAllBindsTheBackBufferAndReleasesEveryTexture)
{
    RenderTexture* a = NewRenderTexture(32, 32);
    RenderTexture* b = NewRenderTexture(16, 16);
    ASSERT_TRUE(a->Create());
    ASSERT_TRUE(RenderTexture::SetActive(b, 0, -1, 0));
    ConsoleCapture capture;
    // b is the active texture, and a direct Release would log a message. The silence shows that
    // the back buffer is bound before b is released.
    ReloadDeviceResources(kReloadRenderTextures); // the device reset path
    EXPECT_TRUE(LoggedMessages(capture).empty());
    EXPECT_FALSE(a->IsCreated());
    EXPECT_FALSE(b->IsCreated());
    EXPECT_EQ(nullptr, GetActiveRenderTexture());
    // Made again on next use.
    EXPECT_EQ(a, RenderTexture::EnsureCreated(a));
    // The ID is read before the deletion because b must not be dereferenced afterwards. Walking
    // the list then shows that the deleted texture has left it.
    const int id = b->GetInstanceID();
    DeleteObject(b);
    for (RenderTexture* t = RenderTextureList::First(); t != nullptr; t = RenderTextureList::Next(t))
        EXPECT_NE(id, t->GetInstanceID());
}

TEST_F(RenderTextureTest, DiscardRestoreAndSRGBWrite)
{
    RenderTexture* texture = NewRenderTexture(32, 32);
    texture->DiscardContents(); // not created: nothing
    EXPECT_EQ(0, device.CountCalls("DiscardContents"));
    ASSERT_TRUE(texture->Create());
    texture->DiscardContents();
    EXPECT_EQ(2, device.CountCalls("DiscardContents")); // colour and depth
    RenderTexture::DiscardSurfaces(nullptr, true, true);
    // Calls aren't cleared in between, so the count goes from 2 to 4: null stands for the back
    // buffer, and the two flags ask for its colour and depth.
    EXPECT_EQ(4, device.CountCalls("DiscardContents"));

    // In linear space writes to the back buffer are converted to sRGB, while this texture, which
    // wasn't marked sRGB, gets 0.
    ScopedColorSpace linear(1);
    device.ClearCalls();
    RenderTexture::ApplySRGBWrite(nullptr);
    RenderTexture::ApplySRGBWrite(texture);
    EXPECT_EQ((std::vector<std::string>{"SetSRGBWrite(1)", "SetSRGBWrite(0)"}), device.CallsNamed("SetSRGBWrite"));
}

TEST_F(RenderTextureTest, SerializedFormHoldsTheDescriptionAndTheSettings)
{
    RenderTexture* texture = NewRenderTexture(128, 32);
    texture->SetName("Target");
    texture->SetAntiAliasing(2);
    texture->SetColorFormat(kRTFormatRGB565);
    texture->SetDepthFormat(kDepthFormat16);
    texture->GetSettings().m_FilterMode = kTexFilterTrilinear;
    texture->GetSettings().m_MipBias = 0.5f;

    ByteArray bytes;
    {
        // CompleteWriting hands over what is still cached, so the byte array is complete only
        // after it, and the block ends before the bytes are examined.
        MemoryCacherWrite cacher(bytes, MemoryCacherWrite::kDefaultBlockSize);
        BinaryWriteTransfer transfer(0);
        transfer.GetCachedWriter().InitWrite(cacher);
        texture->WriteObject(transfer);
        ASSERT_TRUE(transfer.GetCachedWriter().CompleteWriting());
    }
    // Name "Target" (4 + 6 bytes, aligned to 12), five ints, three bools and a pad byte, then
    // the four settings.
    ASSERT_EQ(12u + 20u + 4u + 16u, bytes.size());
    // Copied out because a byte array promises no alignment for int. The order is width, height,
    // samples, depth format, colour format, and changing it affects data that is already saved.
    int32_t ints[5];
    std::memcpy(ints, bytes.data() + 12, sizeof(ints));
    EXPECT_EQ(128, ints[0]);
    EXPECT_EQ(32, ints[1]);
    EXPECT_EQ(2, ints[2]);
    EXPECT_EQ(kDepthFormat16, ints[3]);
    EXPECT_EQ(kRTFormatRGB565, ints[4]);
    EXPECT_EQ(0, bytes[32]); // mip map
    EXPECT_EQ(1, bytes[33]); // generate mips

    // The copy starts at 8 x 8, so the width of 128 below can only come from the stream.
    RenderTexture* copy = NewRenderTexture(8, 8);
    BlockStream stream(bytes, 256);
    BinaryReadTransfer transfer(0);
    transfer.GetCachedReader().InitRead(stream.Cacher(), 0, bytes.size());
    copy->ReadObject(transfer);
    EXPECT_STREQ("Target", copy->GetName());
    EXPECT_EQ(128, copy->GetWidth());
    EXPECT_EQ(2, copy->GetAntiAliasing());
    EXPECT_EQ(kTexFilterTrilinear, copy->GetSettings().m_FilterMode);
    EXPECT_EQ(0.5f, copy->GetSettings().m_MipBias);
}

TEST_F(RenderTextureTest, TheRenderTextureClassReplacesItsPlaceholder)
{
    // The lookup goes by class ID. A concrete record with Texture as its base shows that the full
    // class is registered.
    const ClassRecord* record = ClassRecordForId(kClassID_RenderTexture);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ("RenderTexture", record->name);
    EXPECT_FALSE(record->isAbstract);
    EXPECT_EQ(kClassID_Texture, record->base->classID);
}
