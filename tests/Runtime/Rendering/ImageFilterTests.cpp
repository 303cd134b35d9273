// Camera image filters and blits: chain order on a recording device, pass checks, and an
// inverting effect on the OpenGL ES 3.0 device (Mesa, headless).
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/GfxDevice/RenderingSeams.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraManager.h"
#include "Runtime/Rendering/ForwardRenderLoop.h"
#include "Runtime/Rendering/ImageFilters.h"
#include "Runtime/Rendering/RenderQueues.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/Rendering/LightManager.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/RenderingModules.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "tests/Runtime/Rendering/GLESCameraFixture.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/PNGTestSupport.h"

namespace
{
// Names of the filters that ran, in call order. It outlives a single test, so the fixture's SetUp
// empties it.
std::vector<std::string>& FilterLog()
{
    static std::vector<std::string> log;
    return log;
}

// Filters are plain functions with no argument for a material, so they find it here. A test must
// set it before rendering a frame that uses an inverting filter; TearDown resets it.
Material* s_InvertMaterial = nullptr;

// Copies the source, then turns the copy into its inverse by blending white with 1 - dst.
void InvertFilter(Behaviour*, RenderTexture* source, RenderTexture* destination)
{
    FilterLog().push_back("invert");
    // Pass -1 runs the material's passes in order. The inverting materials rely on that: the first
    // pass has to fill the destination before the second can blend against it.
    ImageFilters::BlitWithMaterial(source, destination, s_InvertMaterial, -1, true);
}

// What each copying or inverting filter was handed, in call order, and which of the camera's
// two prepared targets those were at the time.
struct ImageFilterCall
{
    RenderTexture* source;
    RenderTexture* destination;
    // Formats are stored as values during the call because a temporary target goes back to the
    // pool afterwards, so asking it later could give another answer. A null target is recorded as
    // -1.
    int sourceFormat;
    int destinationFormat;
    bool sourceIsFirst;
    bool destinationIsSecond;
    bool sourceIsSecond;
};
std::vector<ImageFilterCall> s_FilterCalls;
Material* s_CopyMaterial = nullptr;

// The behaviour must be a Camera, since the cast is unchecked; tests that use a recording filter
// register the camera itself as the filter's behaviour. The comparison with the prepared targets
// has to happen here, while the frame is still being rendered.
void RecordFilterCall(Behaviour* behaviour, RenderTexture* source, RenderTexture* destination)
{
    const ImageFilters& filters = static_cast<Camera*>(behaviour)->GetRenderLoop().imageFilters;
    s_FilterCalls.push_back({source, destination, source != nullptr ? source->GetColorFormat() : -1,
                             destination != nullptr ? destination->GetColorFormat() : -1, source == filters.GetFirstTarget(),
                             destination == filters.GetSecondTarget(), source == filters.GetSecondTarget()});
}

// Passes the picture on unchanged, so a chain of these, however long, should end with the scene's
// own colours.
void CopyFilter(Behaviour* behaviour, RenderTexture* source, RenderTexture* destination)
{
    RecordFilterCall(behaviour, source, destination);
    ImageFilters::BlitWithMaterial(source, destination, s_CopyMaterial, -1, true);
}

void RecordedInvertFilter(Behaviour* behaviour, RenderTexture* source, RenderTexture* destination)
{
    RecordFilterCall(behaviour, source, destination);
    ImageFilters::BlitWithMaterial(source, destination, s_InvertMaterial, -1, true);
}

class ImageFilterPixelTest : public GLESForwardFixture
{
protected:
    void SetUp() override
    {
        // A fatal assertion inside a helper returns from that helper alone; the macro makes SetUp
        // stop as well. The blue clear colour given here is the background the pixel checks
        // expect.
        ASSERT_NO_FATAL_FAILURE(SetUpForwardScene(ColorRGBA(0.0f, 0.0f, 1.0f, 1.0f)));
        FilterLog().clear();
    }

    void TearDown() override
    {
        // These statics hold raw pointers to objects of the current test, so they are dropped
        // before its scene goes away.
        s_InvertMaterial = nullptr;
        s_CopyMaterial = nullptr;
        s_FilterCalls.clear();
        TearDownForwardScene();
    }

    // The blit materials take their source as "_MainTex".
    Material* MaterialFrom(const std::string& subShader)
    {
        return MaterialFromShader("Shader \"T\" { Properties { _MainTex (\"Base\", 2D) = \"white\" {} } SubShader { " + subShader + " } }");
    }

    // Covers the middle of the picture and leaves the corners at the clear colour, so one frame
    // gives a foreground and a background pixel to compare. Culling is off, so the quad shows
    // whichever way it faces.
    void RedQuad() { MeshObject("red", MakeQuadMesh(-0.5f, -0.5f, 0.5f, 0.5f), MaterialFrom("Pass { Cull Off Color (1,0,0,1) }")); }
};

TEST_F(ImageFilterPixelTest, InvertingEffectOnTheFirstPixelsScene)
{
    RedQuad();
    // The second pass outputs white x (1 - dst) + dst x 0, which is 1 - dst. Red (1,0,0) becomes
    // (0,1,1) and the blue clear (0,0,1) becomes (1,1,0).
    s_InvertMaterial = MaterialFrom("Pass { ZTest Always Cull Off ZWrite Off SetTexture [_MainTex] { combine texture } }"
                                    " Pass { ZTest Always Cull Off ZWrite Off Blend OneMinusDstColor Zero Color (1,1,1,1) }");
    ImageFilter filter;
    filter.behaviour = m_Camera;
    filter.renderFunc = &InvertFilter;
    m_Camera->AddImageFilter(filter);
    UpdatePendingRenderers();
    GetCameraManager().RenderOffscreenCameras();
    ASSERT_EQ(1u, FilterLog().size());
    const std::vector<uint8_t> image = ReadTarget();
    // Four bytes per pixel in rows of 64: pixel (32,32) starts at byte (32 x 64 + 32) x 4 = 8320,
    // and pixel (2,2) at 520.
    const uint8_t* centre = &image[(size_t(32) * 64 + 32) * 4];
    const uint8_t* corner = &image[(size_t(2) * 64 + 2) * 4];
    EXPECT_EQ((std::vector<int>{0, 255, 255}), (std::vector<int>{centre[0], centre[1], centre[2]})) << "red becomes cyan";
    EXPECT_EQ((std::vector<int>{255, 255, 0}), (std::vector<int>{corner[0], corner[1], corner[2]})) << "blue becomes yellow";
    // A filter is identified by its behaviour and function together, so both are needed to take it
    // out.
    m_Camera->RemoveImageFilter(m_Camera, &InvertFilter);
    EXPECT_FALSE(m_Camera->GetRenderLoop().imageFilters.HasFilters());
}

TEST_F(ImageFilterPixelTest, HDRChainTurnsLDRAtTheMarkedFilterAndReleasesItsTargets)
{
    RedQuad();
    s_CopyMaterial = MaterialFrom("Pass { ZTest Always Cull Off ZWrite Off SetTexture [_MainTex] { combine texture } }");
    m_Camera->SetHDR(true);
    ASSERT_TRUE(m_Camera->GetUsesHDR()) << "the device renders into half-float targets";
    const int hdrFormat = GetGfxDevice().GetDefaultHDRRTFormat(), ldrFormat = GetGfxDevice().GetDefaultRTFormat();
    // The format checks below tell the two halves of the chain apart by comparing these values, so
    // they would prove nothing if the formats were equal.
    ASSERT_NE(hdrFormat, ldrFormat);
    ASSERT_EQ(ldrFormat, m_Target->GetColorFormat());
    TempRenderTexturePool& pool = *GetTempRenderTexturePool();

    struct Case
    {
        int filters;
        int toLDR; // the marked filter
    };
    // The marked filter is the first, a middle and the last of its chain. In the last case it
    // writes straight into the camera's own target.
    for (const Case c : {Case{2, 0}, Case{4, 2}, Case{3, 2}})
    {
        SCOPED_TRACE(testing::Message() << c.filters << " filters, filter " << c.toLDR << " to LDR");
        for (int i = 0; i < c.filters; i++)
        {
            ImageFilter filter;
            filter.behaviour = m_Camera;
            filter.renderFunc = &CopyFilter;
            filter.transformsToLDR = i == c.toLDR;
            m_Camera->AddImageFilter(filter);
        }
        s_FilterCalls.clear();
        // Capturing starts before the frame is rendered, so that messages logged on the way are
        // caught by the check for an empty console.
        ConsoleCapture console;
        UpdatePendingRenderers();
        GetCameraManager().RenderOffscreenCameras();
        // One call must remove all the copies added above, as they share behaviour and function.
        // Any left over would run in the next case and break its call count.
        m_Camera->RemoveImageFilter(m_Camera, &CopyFilter);

        // Fatal, because the loop below indexes the recorded calls up to this count.
        ASSERT_EQ(size_t(c.filters), s_FilterCalls.size());
        for (int i = 0; i < c.filters; i++)
        {
            const ImageFilterCall& call = s_FilterCalls[size_t(i)];
            // The marked filter still reads HDR but already writes LDR. With four filters and
            // number 2 marked, the sources are HDR, HDR, HDR, LDR and the destinations HDR, HDR,
            // LDR, LDR.
            EXPECT_EQ(i <= c.toLDR ? hdrFormat : ldrFormat, call.sourceFormat) << "source of filter " << i;
            EXPECT_EQ(i < c.toLDR ? hdrFormat : ldrFormat, call.destinationFormat) << "destination of filter " << i;
            EXPECT_EQ(i + 1 == c.filters, call.destination == m_Target) << "destination of filter " << i;
        }
        // Every temporary target of the frame went back to the pool, each once.
        EXPECT_EQ(0, pool.GetInUseCount());
        EXPECT_EQ("", console.Text());
        // The chain's copies carried the scene through to the camera's target.
        const std::vector<uint8_t> image = ReadTarget();
        EXPECT_EQ((std::vector<int>{255, 0, 0}), (std::vector<int>{PixelAt(image, 32, 32)[0], PixelAt(image, 32, 32)[1], PixelAt(image, 32, 32)[2]}));
        EXPECT_EQ((std::vector<int>{0, 0, 255}), (std::vector<int>{PixelAt(image, 2, 2)[0], PixelAt(image, 2, 2)[1], PixelAt(image, 2, 2)[2]}));
    }
}

TEST_F(ImageFilterPixelTest, TransparentObjectsFollowTheOpaqueChainIntoTheSecondTarget)
{
    // A red opaque quad in the middle, a green transparent one over the lower left corner.
    RedQuad();
    MeshObject("glass", MakeQuadMesh(-1.0f, -1.0f, -0.5f, -0.5f),
               MaterialFrom("Tags { \"Queue\"=\"Transparent\" } Pass { Cull Off ZWrite Off Color (0,1,0,1) }"));
    s_InvertMaterial = MaterialFrom("Pass { ZTest Always Cull Off ZWrite Off SetTexture [_MainTex] { combine texture } }"
                                    " Pass { ZTest Always Cull Off ZWrite Off Blend OneMinusDstColor Zero Color (1,1,1,1) }");
    s_CopyMaterial = MaterialFrom("Pass { ZTest Always Cull Off ZWrite Off SetTexture [_MainTex] { combine texture } }");
    ImageFilter invert;
    invert.behaviour = m_Camera;
    invert.renderFunc = &RecordedInvertFilter;
    // Puts this filter in the chain that runs between the opaque and the transparent objects; the
    // copy below keeps the default and runs at the end.
    invert.afterOpaque = true;
    m_Camera->AddImageFilter(invert);
    ImageFilter copy;
    copy.behaviour = m_Camera;
    copy.renderFunc = &CopyFilter;
    m_Camera->AddImageFilter(copy);
    ConsoleCapture console;
    const std::vector<uint8_t> image = RenderFrame();

    // Fatal, since both entries are read next.
    ASSERT_EQ(2u, s_FilterCalls.size());
    EXPECT_TRUE(s_FilterCalls[0].sourceIsFirst) << "the opaque chain reads the first target";
    EXPECT_TRUE(s_FilterCalls[0].destinationIsSecond) << "and writes the second";
    EXPECT_TRUE(s_FilterCalls[1].sourceIsSecond) << "the final chain starts from the second target";
    EXPECT_EQ(m_Target, s_FilterCalls[1].destination);
    auto rgb = [&](int x, int y) { return std::vector<int>{PixelAt(image, x, y)[0], PixelAt(image, x, y)[1], PixelAt(image, x, y)[2]}; };
    EXPECT_EQ((std::vector<int>{0, 255, 255}), rgb(32, 32)) << "opaque red, inverted";
    EXPECT_EQ((std::vector<int>{255, 255, 0}), rgb(60, 60)) << "blue clear, inverted";
    // Green drawn before the inversion would have come out as (255,0,255), so plain green shows
    // that the quad was added afterwards, on top of the inverted picture.
    EXPECT_EQ((std::vector<int>{0, 255, 0}), rgb(4, 4)) << "transparent green, drawn after the opaque chain";
    EXPECT_EQ(0, GetTempRenderTexturePool()->GetInUseCount());
    EXPECT_EQ("", console.Text());
}

// Serves as a function address to register and remove by. The test using it renders no frame, so
// it is not called.
void NoFilter(Behaviour*, RenderTexture*, RenderTexture*)
{
}

TEST_F(ImageFilterPixelTest, FiltersFollowComponentOrder)
{
    GameObject& gameObject = xformtest::MakeGameObject("effects");
    Behaviour* first = static_cast<Behaviour*>(&xformtest::AddComponent(gameObject, Camera::kClassID));
    Behaviour* second = static_cast<Behaviour*>(&xformtest::AddComponent(gameObject, Camera::kClassID));
    // The expected order rests on this: the first camera must have the lower component index, or
    // the checks below would be asking for the wrong result.
    ASSERT_LT(gameObject.GetComponentIndex(first), gameObject.GetComponentIndex(second));
    // A list of its own, not the one in a camera's render loop, so the test covers adding, sorting
    // and removing without drawing.
    ImageFilters filters;
    ImageFilter late;
    late.behaviour = second;
    late.renderFunc = &NoFilter;
    ImageFilter early = late;
    // Being a copy of the late filter, it differs in its behaviour alone, which leaves the
    // component index as the reason for any reordering.
    early.behaviour = first;
    ImageFilter opaque = late;
    opaque.afterOpaque = true;
    // Added later but sitting earlier on the game object: runs first.
    filters.AddImageFilter(late);
    filters.AddImageFilter(early);
    filters.AddImageFilter(opaque);
    // Three filters were added, but the one marked afterOpaque is kept in a separate list, leaving
    // two here and one there.
    ASSERT_EQ(2u, filters.GetFilters().size());
    EXPECT_EQ(first, filters.GetFilters()[0].behaviour);
    EXPECT_EQ(second, filters.GetFilters()[1].behaviour);
    EXPECT_EQ(1u, filters.GetOpaqueFilters().size());
    // The pair matches an entry in each list, and this one call must remove both. The first
    // camera's filter shares the function but not the behaviour, so it stays.
    filters.RemoveImageFilter(second, &NoFilter);
    EXPECT_EQ(1u, filters.GetFilters().size());
    EXPECT_TRUE(filters.GetOpaqueFilters().empty());
}

TEST_F(ImageFilterPixelTest, BadPassNumberIsReportedAndDrawsNothing)
{
    Material* twoPasses = MaterialFrom("Pass { Color (1,1,1,1) } Pass { Color (1,1,1,1) }");
    ConsoleCapture console;
    // The material has passes 0 and 1, so 3 is out of range. The value -1 used elsewhere is no
    // error, as it asks for the whole material.
    ImageFilters::BlitWithMaterial(nullptr, m_Target, twoPasses, 3, true);
    EXPECT_TRUE(console.Contains("Invalid pass number for Graphics.Blit"));
    // More taps than texture units: an error, nothing drawn.
    console.Clear();
    // The count is taken from the device's own limit, which keeps it exactly one too many on any
    // hardware: 9 taps where there are 8 units.
    std::vector<Vector2f> taps(size_t(GetGraphicsCaps().maxTexUnits + 1), Vector2f(1, 0));
    ImageFilters::BlitMultiTap(nullptr, m_Target, twoPasses, int(taps.size()), taps.data());
    EXPECT_TRUE(console.Contains("texture units"));
}

TEST_F(ImageFilterPixelTest, FlippedRenderTextureIsBlittedUpright)
{
    // The source: the camera's picture of a red quad over the upper half of a blue clear, in a
    // render texture of its own; the blits go to the fixture's target.
    RenderTexture* source = static_cast<RenderTexture*>(CreateObjectByClassId(kClassID_RenderTexture, 0, kMemBaseObject, kCreateObjectDefault));
    source->SetWidth(64);
    source->SetHeight(64);
    ASSERT_TRUE(source->Create());
    // Sending the camera to the source texture keeps the scene out of the fixture's target, so
    // what is read back there comes from the blits.
    m_Camera->SetTargetTexture(source);
    MeshObject("upper", MakeQuadMesh(-1.0f, 0.0f, 1.0f, 1.0f), MaterialFrom("Pass { Cull Off Color (1,0,0,1) }"));
    UpdatePendingRenderers();
    GetCameraManager().RenderOffscreenCameras();

    Material* copyMaterial = MaterialFrom("Pass { ZTest Always Cull Off ZWrite Off SetTexture [_MainTex] { combine texture } }");
    // Reads the target afresh on each call and returns the colour in column 32 of the given row.
    // Rows count from the bottom, so 56 lies in the upper half and 8 in the lower.
    auto pixelAt = [&](int y) {
        const std::vector<uint8_t> image = ReadTarget();
        const uint8_t* p = &image[(size_t(y) * 64 + 32) * 4];
        return std::vector<int>{p[0], p[1], p[2]};
    };
    const std::vector<int> red = {255, 0, 0}, blue = {0, 0, 255};
    // The sign of the vertical texel size marks which way up the texture is stored. Taking the
    // absolute value lets the test set both signs itself, whichever one the texture started with.
    const float sx = source->GetTexelSizeX(), sy = std::fabs(source->GetTexelSizeY());
    source->SetTexelSize(sx, sy);
    ImageFilters::BlitWithMaterial(source, m_Target, copyMaterial, -1, true);
    EXPECT_EQ(red, pixelAt(56));
    EXPECT_EQ(blue, pixelAt(8));
    // Marked as stored upside down: the blit turns it over.
    source->SetTexelSize(sx, -sy);
    // The pixels in the source are the same as before; the sign alone has changed. This blit
    // covers the whole target, so red and blue must have swapped places.
    ImageFilters::BlitWithMaterial(source, m_Target, copyMaterial, -1, true);
    EXPECT_EQ(blue, pixelAt(56));
    EXPECT_EQ(red, pixelAt(8));
}
} // namespace
