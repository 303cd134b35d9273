/*
 * Checks the camera's settings, coordinate conversions, depth ordering, HDR fallback and
 * serialized layout, then the free functions that work on screen rectangles, clip planes and
 * device matrices. The camera tests change a camera through its setters and read the outcome back
 * from the camera or from the camera manager, whose window rectangle and sorted camera list are
 * shared state. The helper tests need no camera and use plain values or a recording device.
 * Several tests walk a table of inputs and expected results while reusing one object, so every row
 * sets the inputs it depends on.
 */
#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraManager.h"
#include "Runtime/Rendering/CameraUtil.h"
#include "Runtime/Serialize/FieldRenames.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Transform/Transform.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/RenderingTestSupport.h"

namespace
{
class CameraTest : public rendertest::RenderingTest
{
};

// Compares per component rather than by distance, and without stopping the test, so one run
// reports each axis that is off.
void ExpectNear(const Vector3f& expected, const Vector3f& actual, float tolerance, const char* what)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance) << what;
    EXPECT_NEAR(expected.y, actual.y, tolerance) << what;
    EXPECT_NEAR(expected.z, actual.z, tolerance) << what;
}

TEST_F(CameraTest, DefaultsAfterReset)
{
    Camera& camera = MakeCamera("cam");
    // Resets explicitly, so the expectations describe the reset values and not whatever the
    // creation helper left behind.
    camera.ResetFields();
    EXPECT_EQ(Rectf(0.0f, 0.0f, 1.0f, 1.0f), camera.GetNormalizedViewportRect());
    EXPECT_FLOAT_EQ(0.3f, camera.GetNear());
    EXPECT_FLOAT_EQ(1000.0f, camera.GetFar());
    EXPECT_FLOAT_EQ(60.0f, camera.GetFieldOfView());
    EXPECT_FLOAT_EQ(5.0f, camera.GetOrthographicSize());
    EXPECT_EQ(1, camera.GetClearFlags());
    EXPECT_FLOAT_EQ(0.0f, camera.GetDepth());
    EXPECT_EQ(0xFFFFFFFFu, camera.GetCullingMask());
    EXPECT_EQ(-1, camera.GetRenderingPath());
    // The two channels are 49/255 = 0.19216 and 5/255 = 0.01961, written to five decimals, hence
    // the tolerance.
    EXPECT_NEAR(0.19216f, camera.GetBackgroundColor().r, 1e-5f);
    EXPECT_NEAR(0.01961f, camera.GetBackgroundColor().a, 1e-5f);
}

TEST_F(CameraTest, CheckConsistencyRepairsNearFarAndPath)
{
    struct Case
    {
        bool orthographic;
        float nearIn, farIn;
        int pathIn;
        float nearOut, farOut;
        int pathOut;
    };
    // A perspective camera cannot keep a near plane of 0, so it rises to 0.01, and far is then
    // pushed to 0.01 beyond near, giving 0.02. An orthographic camera keeps near 0 and gets far
    // 0.01. Out-of-range paths move to the closest end, 5 to 2 and -7 to -1, while the valid 1.0
    // and 500.0 planes pass unchanged.
    const Case cases[] = {
        {false, 0.0f, 0.0f, 1, 0.01f, 0.02f, 1},
        {true, 0.0f, 0.0f, 5, 0.0f, 0.01f, 2},
        {false, 1.0f, 500.0f, -7, 1.0f, 500.0f, -1},
    };
    Camera& camera = MakeCamera("cam");
    for (const Case& c : cases)
    {
        camera.SetOrthographic(c.orthographic);
        camera.SetNear(c.nearIn);
        camera.SetFar(c.farIn);
        camera.SetRenderingPath(c.pathIn);
        camera.CheckConsistency();
        EXPECT_FLOAT_EQ(c.nearOut, camera.GetNear());
        EXPECT_FLOAT_EQ(c.farOut, camera.GetFar());
        EXPECT_EQ(c.pathOut, camera.GetRenderingPath());
    }
}

TEST_F(CameraTest, PixelRectanglesAreClippedToTheTarget)
{
    struct Case
    {
        Rectf window;
        Rectf viewport;
        Rectf pixels;
        float aspect;
    };
    // The first viewport fits: 0.5 * 1024 = 512 for both x and width. The second starts at 800 and
    // would run 500 pixels to 1300, so it is cut at 1000 and 200 remain. The aspect follows the
    // clipped size, 200/500, not the requested 500/500.
    const Case cases[] = {
        {Rectf(0, 0, 1024, 768), Rectf(0.5f, 0, 0.5f, 1), Rectf(512, 0, 512, 768), 512.0f / 768.0f},
        {Rectf(0, 0, 1000, 500), Rectf(0.8f, 0, 0.5f, 1), Rectf(800, 0, 200, 500), 200.0f / 500.0f},
    };
    Camera& camera = MakeCamera("cam");
    for (const Case& c : cases)
    {
        // This camera's pixels are fractions of the window rectangle, so the window is set before
        // the rectangle is read.
        GetCameraManager().SetWindowRect(c.window);
        camera.SetNormalizedViewportRect(c.viewport);
        const Rectf pixels = camera.GetPixelRect(true);
        EXPECT_FLOAT_EQ(c.pixels.x, pixels.x);
        EXPECT_FLOAT_EQ(c.pixels.y, pixels.y);
        EXPECT_FLOAT_EQ(c.pixels.width, pixels.width);
        EXPECT_FLOAT_EQ(c.pixels.height, pixels.height);
        EXPECT_FLOAT_EQ(c.aspect, camera.GetAspect());
    }
}

TEST_F(CameraTest, ScreenAndWorldPointsRoundTrip)
{
    Camera& camera = MakeCamera("cam");
    Transform& transform = *camera.GetGameObject()->GetTransform();
    // Seen from z -10, the points below lie 10, 30 and 1 units ahead, and the last one sits
    // exactly on the view axis.
    transform.SetPosition(Vector3f(1.0f, 2.0f, -10.0f));
    for (bool orthographic : {false, true})
    {
        camera.SetOrthographic(orthographic);
        const Vector3f points[] = {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(3.0f, -1.0f, 20.0f), Vector3f(1.0f, 2.0f, -9.0f)};
        for (const Vector3f& p : points)
        {
            // Starts as false so that the check proves the call wrote true; the camera-plane case
            // further down starts from true for the same reason.
            bool projected = false;
            // The screen point has to carry depth in z as well as x and y, otherwise
            // ScreenToWorldPoint could not tell which point along the ray was meant.
            const Vector3f screen = camera.WorldToScreenPoint(p, &projected);
            EXPECT_TRUE(projected);
            ExpectNear(p, camera.ScreenToWorldPoint(screen), 1e-3f, orthographic ? "orthographic" : "perspective");
            const Vector3f viewport = camera.WorldToViewportPoint(p);
            ExpectNear(p, camera.ViewportToWorldPoint(viewport), 1e-3f, "viewport");
        }
    }
    // A point on the camera plane cannot be projected.
    camera.SetOrthographic(false);
    bool projected = true;
    // The point shares the camera's z of -10, so its view depth is 0 and the perspective divide
    // has no result. The call answers with the zero vector and clears the flag.
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), camera.WorldToScreenPoint(Vector3f(5.0f, 2.0f, -10.0f), &projected));
    EXPECT_FALSE(projected);
}

TEST_F(CameraTest, OrthographicRaysAreParallelToTheForwardAxis)
{
    Camera& camera = MakeCamera("cam");
    camera.SetOrthographic(true);
    for (float x : {0.0f, 100.0f, 639.0f})
    {
        const Ray ray = camera.ScreenPointToRay(x, 240.0f);
        ExpectNear(Vector3f(0.0f, 0.0f, 1.0f), ray.m_Direction, 1e-5f, "direction");
        // The rays begin at z 0.3, the default near distance, rather than at the camera itself.
        EXPECT_NEAR(0.3f, ray.m_Origin.z, 1e-4f);
    }
    // The same camera in perspective gives a ray at the left edge that leans towards negative x,
    // which shows that the parallel rays come from the orthographic mode.
    camera.SetOrthographic(false);
    const Ray side = camera.ScreenPointToRay(0.0f, 240.0f);
    EXPECT_LT(side.m_Direction.x, -0.1f);
}

TEST_F(CameraTest, SettingTheDepthResortsOnlyAnEnabledCamera)
{
    Camera& a = MakeCamera("a", 1.0f);
    Camera& b = MakeCamera("b", 2.0f);
    EXPECT_EQ(a.GetInstanceID(), GetCameraManager().GetOnscreenCameras().front());
    // Cameras are sorted by ascending depth: a at 1 leads b at 2 until its depth becomes 3.
    a.SetDepth(3.0f);
    EXPECT_EQ(b.GetInstanceID(), GetCameraManager().GetOnscreenCameras().front());
    // While disabled, b is out of the sorted list, so the new depth just has to be stored.
    // Enabling inserts it by that depth, and 5 places it behind a at 3.
    b.SetEnabled(false);
    b.SetDepth(5.0f);
    b.SetEnabled(true);
    EXPECT_EQ(b.GetInstanceID(), GetCameraManager().GetOnscreenCameras().back());
}

TEST_F(CameraTest, CopyFromKeepsTheDestinationsHDR)
{
    Camera& source = MakeCamera("source", 4.0f);
    Camera& copy = MakeCamera("copy");
    source.SetFieldOfView(33.0f);
    // The two HDR flags are made to differ, since equal ones could not show whether CopyFrom kept
    // or overwrote the destination's.
    source.SetHDR(false);
    copy.SetHDR(true);
    source.GetGameObject()->GetTransform()->SetPosition(Vector3f(7.0f, 0.0f, 0.0f));
    copy.CopyFrom(source);
    EXPECT_TRUE(copy.GetHDR());
    EXPECT_FLOAT_EQ(33.0f, copy.GetFieldOfView());
    EXPECT_FLOAT_EQ(4.0f, copy.GetDepth());
    ExpectNear(Vector3f(7.0f, 0.0f, 0.0f), copy.GetPosition(), 1e-5f, "position");
}

TEST_F(CameraTest, HDRWarnings)
{
    struct Case
    {
        int antiAliasing;
        bool hdrFormat;
        bool multisampleWarning;
        bool formatWarning;
        bool usesHDR;
    };
    // HDR is used in the first row alone, where nothing stands in the way. Four samples or an
    // unsupported format each switch it off with a warning of their own.
    const Case cases[] = {
        {0, true, false, false, true},
        {4, true, true, false, false},
        {0, false, false, true, false},
    };
    // Static, because the lambda below captures nothing and can reach a local variable only if it
    // has static storage. Each row changes it before the camera asks for the quality values.
    static int s_AntiAliasing;
    GetRenderingModules().getQualityValues = [] {
        RenderingQualityValues values;
        values.antiAliasing = s_AntiAliasing;
        return values;
    };
    Camera& camera = MakeCamera("cam");
    // The multisampling conflict concerns forward rendering, so the path is fixed rather than left
    // at its default.
    camera.SetRenderingPath(kRenderPathForward);
    camera.SetHDR(true);
    for (const Case& c : cases)
    {
        s_AntiAliasing = c.antiAliasing;
        GetGraphicsCaps().supportsRenderTextureFormat[GetGfxDevice().GetDefaultHDRRTFormat()] = c.hdrFormat;
        // A new capture per row keeps one row's warning from satisfying the next, and it must
        // exist before AwakeAfterLoad runs the checks again.
        ConsoleCapture console;
        camera.AwakeAfterLoad(kDidLoadThreaded);
        EXPECT_EQ(c.multisampleWarning, console.Contains("HDR and MultisampleAntiAliasing (in Forward Rendering Path) is not supported."));
        EXPECT_EQ(c.formatWarning, console.Contains("HDR RenderTexture format is not supported on this platform."));
        EXPECT_EQ(c.usesHDR, camera.GetUsesHDR());
    }
}

TEST_F(CameraTest, SerializedFormRoundTripsAndReadsTheOldOrthographicName)
{
    Camera& source = MakeCamera("source");
    // The values set here differ from the reset defaults, for example 7.5 against 5 and depth 3
    // against 0, so a field lost on the way would show in the copy.
    source.SetOrthographic(true);
    source.SetOrthographicSize(7.5f);
    source.SetClearFlags(kCameraClearSolidColor);
    source.SetNormalizedViewportRect(Rectf(0.25f, 0.0f, 0.5f, 1.0f));
    source.SetCullingMask(0x0Fu);
    source.SetDepth(3.0f);
    const xformtest::Bytes bytes = xformtest::WriteObjectBytes(source);
    Camera& copy = MakeCamera("copy");
    xformtest::ReadObjectBytes(copy, bytes);
    EXPECT_TRUE(copy.GetOrthographic());
    EXPECT_FLOAT_EQ(7.5f, copy.GetOrthographicSize());
    EXPECT_EQ(kCameraClearSolidColor, copy.GetClearFlags());
    EXPECT_EQ(Rectf(0.25f, 0.0f, 0.5f, 1.0f), copy.GetNormalizedViewportRect());
    EXPECT_EQ(0x0Fu, copy.GetCullingMask());
    EXPECT_FLOAT_EQ(3.0f, copy.GetDepth());

    TypeTree tree;
    xformtest::BuildTypeTree(source, tree);
    const std::vector<std::string> fields = xformtest::ChildFields(tree);
    // Names, types and order are all compared, because together they form the stored layout. Only
    // the tail is taken, as inherited fields come before the camera's own.
    const std::vector<std::string> expectedTail = {
        "m_ClearFlags:unsigned int", "m_BackGroundColor:ColorRGBA", "m_NormalizedViewPortRect:Rectf", "near clip plane:float",
        "far clip plane:float", "field of view:float", "orthographic:bool", "orthographic size:float", "m_Depth:float",
        "m_CullingMask:BitField", "m_RenderingPath:int", "m_TargetTexture:PPtr<RenderTexture>", "m_TargetDisplay:unsigned int",
        "m_HDR:bool", "m_OcclusionCulling:bool", "m_StereoConvergence:float", "m_StereoSeparation:float"};
    // Must be fatal: with fewer fields than expected, the subtraction below would step in front of
    // the vector's beginning.
    ASSERT_GE(fields.size(), expectedTail.size());
    EXPECT_EQ(expectedTail, std::vector<std::string>(fields.end() - long(expectedTail.size()), fields.end()));
    EXPECT_NE(nullptr, GetFieldRenames("Camera", "orthographic"));
}

TEST_F(CameraTest, ProjectionWithAnotherNearKeepsAScriptSetFrustumUpright)
{
    // A projection a script set is rebuilt with another near plane: the x and y terms stay
    // those of the script's matrix (an off-centre frustum keeps its signs), only the depth
    // terms follow the new near plane.
    Matrix4x4f symmetric, offCentre;
    symmetric.SetPerspective(50.0f, 1.5f, 0.3f, 100.0f);
    // The upper edge comes before the lower one. Edges 0.25 and -0.1 at near 0.3 give 0.6 / 0.35 =
    // 1.71 for the y scale and 0.15 / 0.35 = 0.43 for the y offset, both positive as asserted
    // next. A zero offset could not reveal a flipped sign.
    offCentre.SetFrustum(-0.2f, 0.3f, 0.25f, -0.1f, 0.3f, 100.0f);
    ASSERT_GT(offCentre.Get(1, 1), 0.0f);
    ASSERT_GT(offCentre.Get(1, 2), 0.0f);
    Camera& camera = MakeCamera("cam");
    camera.SetNear(0.3f);
    camera.SetFar(100.0f);
    for (const Matrix4x4f* set : {&symmetric, &offCentre})
    {
        camera.SetProjectionMatrix(*set);
        // The first value repeats the near plane of the set matrix; the second is a hundred times
        // closer, so the frustum's edges must shrink with it for the x and y terms to stay the
        // same.
        for (float zNear : {0.3f, 0.003f})
        {
            Matrix4x4f rebuilt;
            camera.GetProjectionWithNear(zNear, rebuilt);
            for (int row : {0, 1})
                for (int column : {0, 1, 2})
                    EXPECT_NEAR(set->Get(row, column), rebuilt.Get(row, column), 1e-4f) << row << column << " near " << zNear;
            Matrix4x4f depth;
            // The depth terms depend on near and far alone, so any frustum with the same two
            // distances serves as reference. For 0.3 and 100 they are about -1.006 and -0.602.
            depth.SetFrustum(-1.0f, 1.0f, 1.0f, -1.0f, zNear, 100.0f);
            EXPECT_NEAR(depth.Get(2, 2), rebuilt.Get(2, 2), 1e-5f);
            EXPECT_NEAR(depth.Get(2, 3), rebuilt.Get(2, 3), 1e-5f);
            // This term puts the negated view depth into w; without it the matrix would lose its
            // perspective divide.
            EXPECT_FLOAT_EQ(-1.0f, rebuilt.Get(3, 2));
        }
    }
}

TEST(ScreenHelpersTest, RectToPixelRectRoundsEdges)
{
    struct Case
    {
        Rectf in;
        PixelRect out;
    };
    // Edges are rounded, not sizes: 0.4 + 10.2 = 10.6 becomes 11, so the width is 11 although 10.2
    // alone would round to 10. In the second row, -0.6 goes to -1 and the right edge 0.4 to 0,
    // giving width 1. A negative width ends as 0.
    const Case cases[] = {
        {Rectf(0.4f, 0.4f, 10.2f, 10.2f), PixelRect{0, 0, 11, 11}},
        {Rectf(-0.6f, 0.0f, 1.0f, 1.0f), PixelRect{-1, 0, 1, 1}},
        {Rectf(10.0f, 5.0f, -20.0f, 2.0f), PixelRect{10, 5, 0, 2}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.out, RectToPixelRect(c.in)) << c.in.x << " " << c.in.width;
}

TEST(ScreenHelpersTest, FlipScreenRectYCutsAtTheTop)
{
    RecordingGfxDevice device;
    // A device that does not follow the GL conventions flips against the framebuffer height.
    device.SetScreenSize(640, 480);
    struct Case
    {
        PixelRect in;
        PixelRect out;
    };
    // The new y is 480 - (y + height): 480 - 50 = 430. In the second row it is 480 - 510 = -30, so
    // y stops at 0 and the height loses those 30 pixels, leaving 20.
    const Case cases[] = {{PixelRect{0, 0, 100, 50}, PixelRect{0, 430, 100, 50}}, {PixelRect{0, 460, 100, 50}, PixelRect{0, 0, 100, 20}}};
    struct MetalLike : RecordingGfxDevice
    {
        MetalLike()
        {
            m_Renderer = kGfxRendererMetal;
            m_UsesOpenGLTextureCoords = false;
        }
        int GetFramebufferHeight() const override { return 480; }
    } metal;
    for (const Case& c : cases)
    {
        // The flip works in place, so the constant table row is copied first.
        PixelRect rect = c.in;
        FlipScreenRectY(metal, rect);
        EXPECT_EQ(c.out, rect);
    }
}

TEST(ScreenHelpersTest, ProjectionPlanesOfTheIdentityAreTheUnitCube)
{
    Plane planes[6];
    ExtractProjectionPlanes(Matrix4x4f::identity, planes);
    // A point is inside where a*x + b*y + c*z + d is not negative. The first pair, x + 1 and -x +
    // 1, bounds x to -1..1, and the other pairs do the same for y and z.
    const float expected[6][4] = {{1, 0, 0, 1}, {-1, 0, 0, 1}, {0, 1, 0, 1}, {0, -1, 0, 1}, {0, 0, 1, 1}, {0, 0, -1, 1}};
    for (int i = 0; i < 6; i++)
    {
        EXPECT_FLOAT_EQ(expected[i][0], planes[i].a) << i;
        EXPECT_FLOAT_EQ(expected[i][1], planes[i].b) << i;
        EXPECT_FLOAT_EQ(expected[i][2], planes[i].c) << i;
        EXPECT_FLOAT_EQ(expected[i][3], planes[i].d) << i;
    }
}

TEST(ScreenHelpersTest, DeviceMatrixScopeRestoresMatricesAndClipPlanes)
{
    RecordingGfxDevice device;
    Matrix4x4f world, view, projection;
    world.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
    view.SetTranslate(Vector3f(0.0f, 0.0f, -5.0f));
    projection.SetPerspective(60.0f, 1.0f, 0.3f, 100.0f);
    // Setting the view resets the world matrix, so the world comes last.
    device.SetViewMatrix(view);
    device.SetProjectionMatrix(projection);
    device.SetWorldMatrix(world);
    SetCameraClipPlanes(device);
    int clip0 = -1;
    // Fatal, because the index is used for reading parameters below and would still be -1 if the
    // name were not found.
    ASSERT_TRUE(FindBuiltinVectorParam("kyrel_CameraWorldClipPlanes0", clip0));
    const Vector4f before = device.GetBuiltinParamValues().GetVectorParam(clip0);
    {
        // The inner block ends the scope object's life before the checks, since its destructor
        // does the restoring.
        DeviceMatrixScope scope(device);
        device.SetWorldMatrix(Matrix4x4f::identity);
        device.SetViewMatrix(Matrix4x4f::identity);
        device.SetProjectionMatrix(Matrix4x4f::identity);
        SetCameraClipPlanes(device);
    }
    EXPECT_TRUE(CompareApproximately(world, device.GetWorldMatrix(), 1e-6f));
    EXPECT_TRUE(CompareApproximately(view, device.GetViewMatrix(), 1e-6f));
    EXPECT_TRUE(CompareApproximately(projection, device.GetProjectionMatrix(), 1e-6f));
    // SetCameraClipPlanes is not called again after the block, so matching values show that the
    // scope restored the planes as well as the matrices.
    const Vector4f after = device.GetBuiltinParamValues().GetVectorParam(clip0);
    EXPECT_FLOAT_EQ(before.x, after.x);
    EXPECT_FLOAT_EQ(before.w, after.w);
}
} // namespace
