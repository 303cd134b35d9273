/*
 * Checks a canvas as a layout object: its defaults, how it fits the screen or stands before a
 * camera, which canvas it takes its settings from, its place in the manager's list and its
 * serialised form. Most tests build a small tree of canvases, change one setting and read the
 * result from a relative or from the manager. The expected sizes rest on the fixture's screen of
 * 1136 x 640 pixels. Scale, pixel perfection and render mode are effective values that can come
 * from an ancestor, which is why the tests keep them apart from a canvas's own settings.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include "Runtime/Player/Interface/PlayerLoopHooks.h"
#include "Runtime/UI/CanvasManager.h"
#include "tests/Runtime/UI/UITestSupport.h"

using namespace uitest;

namespace
{
struct CanvasLayout : UITest
{
};

// Returns a copy, so a result is a snapshot and later changes to the manager do not show in it.
std::vector<Canvas*> Listed()
{
    return GetCanvasManagerPtr()->GetCanvases();
}
} // namespace

TEST_F(CanvasLayout, ANewCanvasIsAWorldSpaceRootWithDefaults)
{
    Canvas& canvas = MakeCanvas("canvas", Canvas::kWorldSpace);
    // Created bare, without a game object, which gives pure default values and keeps it out of the
    // manager's list checked below.
    Canvas* fresh = static_cast<Canvas*>(CreateObjectByClassId(Canvas::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_EQ(Canvas::kWorldSpace, fresh->GetOwnRenderMode());
    EXPECT_EQ(100.0f, fresh->GetPlaneDistance());
    EXPECT_TRUE(fresh->GetReceivesEvents());
    DeleteObject(fresh);
    EXPECT_EQ(std::vector<Canvas*>{&canvas}, Listed());
    EXPECT_EQ(&canvas, canvas.GetRootCanvas());
}

// With no canvas listed the frame's layout and placement passes mark their hooks idle; the
// first canvas wakes them.
TEST_F(CanvasLayout, TheLayoutPassesAreIdleWhileNoCanvasIsListed)
{
    // A reference to shared state, not a copy: the passes and the canvas creation below change
    // what is read through it.
    PlayerLoopHooks& idle = GetIdlePlayerLoopHooks();
    ASSERT_TRUE(Listed().empty());
    UpdateCanvasLayouts();
    UpdateCameraCanvasPlacement();
    // A pass that finds nothing to do stores its own address in the matching idle slot; a null
    // slot means the pass is awake.
    EXPECT_EQ(&UpdateCanvasLayouts, idle.canvasPreUpdate);
    EXPECT_EQ(&UpdateCameraCanvasPlacement, idle.canvasCameraSpacePlacement);
    MakeCanvas("canvas", Canvas::kScreenSpaceOverlay);
    EXPECT_EQ(nullptr, idle.canvasPreUpdate);
    EXPECT_EQ(nullptr, idle.canvasCameraSpacePlacement);
    // With a canvas listed, running the pass must leave its slot null.
    UpdateCanvasLayouts();
    EXPECT_EQ(nullptr, idle.canvasPreUpdate);
    // Resets the shared table so that no idle mark reaches later tests.
    idle = PlayerLoopHooks();
}

TEST_F(CanvasLayout, RootOverlayCanvasFillsTheScreenAtItsScale)
{
    Canvas& canvas = MakeCanvas("canvas", Canvas::kScreenSpaceOverlay);
    UI::RectTransform& rect = RectOf(canvas);
    // A rotation the layout has to throw away; the last check expects identity.
    rect.SetLocalRotation(Quaternionf(0, 0.6f, 0, 0.8f));
    canvas.SetScaleFactor(2.0f);
    EXPECT_EQ(Vector2f(0, 0), rect.GetAnchorMin());
    EXPECT_EQ(Vector2f(0, 0), rect.GetAnchorMax());
    EXPECT_EQ(Vector2f(0.5f, 0.5f), rect.GetPivot());
    // The size is the screen divided by the scale: 1136 / 2 = 568 and 640 / 2 = 320.
    EXPECT_EQ(Vector2f(568, 320), rect.GetSizeDelta());
    EXPECT_EQ(Vector3f(2, 2, 2), rect.GetLocalScale());
    // The pivot sits at the middle of the screen in pixels. This equals the size above only
    // because the scale happens to be 2.
    EXPECT_EQ(Vector2f(568, 320), rect.GetAnchoredPosition());
    EXPECT_EQ(Quaternionf::identity, rect.GetRotation());
}

TEST_F(CanvasLayout, CameraCanvasScalesToWorldUnitsPerPixelAndStandsInFrontOfItsCamera)
{
    Camera& camera = MakeCamera("camera");
    camera.SetFieldOfView(60.0f);
    camera.GetGameObject()->GetTransform()->SetPosition(Vector3f(1, 2, 3));
    Canvas& canvas = MakeCanvas("canvas", Canvas::kScreenSpaceCamera);
    canvas.SetCamera(&camera);
    canvas.SetPlaneDistance(100.0f);
    canvas.SetScaleFactor(0.5f);
    canvas.UpdateCanvasRectTransform(true);

    UI::RectTransform& rect = RectOf(canvas);
    // The height visible at distance 100 is 2 * 100 * tan(30°) = 115.47 units, and spread over 640
    // pixels that is 0.1804 units per pixel. Half the field of view goes into the tangent.
    const float unitsPerPixel = float(2.0 * 100.0 * std::tan(30.0 * 3.14159265358979 / 180.0) / 640.0);
    EXPECT_NEAR(0.1804f, unitsPerPixel, 1e-4f);
    EXPECT_NEAR(unitsPerPixel * 0.5f, rect.GetLocalScale().x, 1e-6f);
    // The canvas grows as its scale shrinks: at 0.5 it measures 2272 x 1280, so its size on screen
    // is unchanged.
    EXPECT_EQ(Vector2f(1136 / 0.5f, 640 / 0.5f), rect.GetSizeDelta());
    // The camera stands at z = 3 and the plane is 100 further along its view, giving 103.
    xformtest::ExpectVectorNear(Vector3f(1, 2, 103), rect.GetPosition(), 1e-3f);

    // Without a camera the canvas is laid out as an overlay.
    canvas.SetCamera(nullptr);
    EXPECT_EQ(Canvas::kScreenSpaceOverlay, canvas.GetRenderMode());
}

TEST_F(CanvasLayout, ScaleFactorAndReferencePixelsPerUnitApplyToTheRootWithinBounds)
{
    Canvas& root = MakeCanvas("root", Canvas::kScreenSpaceOverlay);
    Canvas& nested = MakeCanvas("nested", Canvas::kWorldSpace, &RectOf(root));
    ASSERT_EQ(&root, nested.GetParentCanvas());

    // Set on the nested canvas but stored in the root, where zero is raised to the floor of 1e-4.
    nested.SetScaleFactor(0.0f);
    EXPECT_FLOAT_EQ(1e-4f, root.GetScaleFactor());
    EXPECT_FLOAT_EQ(1e-4f, nested.GetScaleFactor());

    nested.SetScaleFactor(3.0f);
    // From here on nothing may be announced: the repeated value is no change, and NaN and both
    // infinities are ignored, leaving 3.
    Events().clear();
    nested.SetScaleFactor(3.0f);
    nested.SetScaleFactor(std::nanf(""));
    nested.SetScaleFactor(std::numeric_limits<float>::infinity());
    nested.SetScaleFactor(-std::numeric_limits<float>::infinity());
    EXPECT_TRUE(EventsOfKind("OnRectTransformDimensionsChange").empty());
    EXPECT_FLOAT_EQ(3.0f, root.GetScaleFactor());

    struct Case
    {
        float value, stored;
    };
    // The rows run on the same root, each starting from what the previous one stored. The closing
    // 32 shows that an ordinary value is still accepted after the non-finite ones.
    const Case cases[] = {
        {50.0f, 50.0f},
        {0.0f, 1e-4f},
        {std::numeric_limits<float>::quiet_NaN(), 1e-4f},
        {std::numeric_limits<float>::infinity(), 1e-4f},
        {-std::numeric_limits<float>::infinity(), 1e-4f},
        {32.0f, 32.0f},
    };
    for (const Case& c : cases)
    {
        nested.SetReferencePixelsPerUnit(c.value);
        EXPECT_FLOAT_EQ(c.stored, root.GetReferencePixelsPerUnit()) << c.value;
    }
    root.CheckConsistency();
}

TEST_F(CanvasLayout, NestingSkipsDisabledCanvasesAndOverrideSortingListsAsRoot)
{
    Canvas& top = MakeCanvas("top", Canvas::kScreenSpaceOverlay);
    Canvas& middle = MakeCanvas("middle", Canvas::kWorldSpace, &RectOf(top));
    Canvas& lower = MakeCanvas("lower", Canvas::kWorldSpace, &RectOf(middle));
    EXPECT_EQ(&middle, lower.GetParentCanvas());
    EXPECT_EQ(std::vector<Canvas*>{&top}, Listed());
    // A canvas that is not listed itself gets 1 here, one past the single listed canvas.
    EXPECT_EQ(1, GetCanvasManagerPtr()->IndexOfCanvas(lower));

    middle.SetEnabled(false);
    // With the middle canvas disabled, the search for a parent continues upwards and finds the top
    // one, which takes over the nested entry too.
    EXPECT_EQ(&top, lower.GetParentCanvas());
    EXPECT_EQ(std::vector<Canvas*>{&lower}, top.GetNestedCanvases());
    EXPECT_EQ(1, GetCanvasManagerPtr()->IndexOfCanvas(middle));

    // Override sorting: listed by the manager, yet still taking mode and scale from its root.
    lower.SetOverrideSorting(true);
    lower.CheckConsistency();
    EXPECT_EQ((std::vector<Canvas*>{&top, &lower}), Listed());
    // Being listed by the manager and being nested exclude each other, so the canvas is not drawn
    // from both places.
    EXPECT_TRUE(top.GetNestedCanvases().empty());
    EXPECT_EQ(Canvas::kScreenSpaceOverlay, lower.GetRenderMode());
    EXPECT_EQ(&lower, lower.GetSortingRoot());
    top.SetScaleFactor(2.0f);
    EXPECT_EQ(2.0f, lower.GetScaleFactor());

    middle.SetEnabled(true);
    // Enabling the canvas in between makes the lower one look up its parent again.
    EXPECT_EQ(&middle, lower.GetParentCanvas());
}

TEST_F(CanvasLayout, PixelPerfectComesFromTheFirstOverridingAncestorOrTheRoot)
{
    Canvas& root = MakeCanvas("root", Canvas::kScreenSpaceOverlay);
    Canvas& a = MakeCanvas("a", Canvas::kWorldSpace, &RectOf(root));
    Canvas& b = MakeCanvas("b", Canvas::kWorldSpace, &RectOf(a));
    struct Case
    {
        bool rootFlag, aOverrides, aFlag, bOverrides, bFlag, expectedB;
    };
    // Without an override, the root decides. In the second row a's override beats the root. In the
    // third, b's own flag is set but has no effect because b does not override, so a's false
    // counts. In the last, b's own override is nearest and wins.
    const Case cases[] = {
        {true, false, false, false, false, true},
        {false, true, true, false, false, true},
        {true, true, false, false, true, false},
        {true, true, false, true, true, true},
    };
    for (const Case& c : cases)
    {
        root.SetPixelPerfect(c.rootFlag);
        a.SetOverridePixelPerfect(c.aOverrides);
        a.SetPixelPerfect(c.aFlag);
        b.SetOverridePixelPerfect(c.bOverrides);
        b.SetPixelPerfect(c.bFlag);
        EXPECT_EQ(c.expectedB, b.GetPixelPerfect());
    }
}

TEST_F(CanvasLayout, OverlayCanvasesAreListedBySortingOrder)
{
    Canvas& first = MakeCanvas("first", Canvas::kScreenSpaceOverlay);
    first.SetEnabled(false);
    // Changed while disabled, so the new order is in place when enabling puts the canvas back into
    // the list.
    first.SetSortingOrder(1);
    first.SetEnabled(true);
    Canvas& zero = MakeCanvas("zero", Canvas::kScreenSpaceOverlay);
    zero.SetEnabled(false);
    zero.SetEnabled(true);
    Canvas& third = MakeCanvas("third", Canvas::kScreenSpaceOverlay);
    third.SetEnabled(false);
    third.SetSortingOrder(1);
    third.SetEnabled(true);
    // Lower orders come first. First and third both have order 1 and keep the sequence in which
    // they were enabled.
    EXPECT_EQ((std::vector<Canvas*>{&zero, &first, &third}), Listed());

    zero.SetSortingOrder(5);
    zero.CheckConsistency();
    // After its order rises to 5, the canvas moves from the front of the list to the back.
    EXPECT_EQ(&zero, Listed().back());
}

TEST_F(CanvasLayout, ALeavingOrDestroyedCanvasIsForgottenByItsRenderers)
{
    Canvas& canvas = MakeCanvas("canvas", Canvas::kScreenSpaceOverlay);
    UI::RectTransform& element = MakeRect("element", &RectOf(canvas));
    UI::CanvasRenderer& renderer = Add<UI::CanvasRenderer>(element);
    EXPECT_EQ(&canvas, renderer.ResolveCanvas());
    // Puts the renderer into the canvas's changed set, so that disabling the canvas has something
    // to remove.
    renderer.SetColor(ColorRGBA(1, 0, 0, 1));
    EXPECT_TRUE(GetCanvasManagerPtr()->IsDirty(&canvas, renderer));

    canvas.SetEnabled(false);
    EXPECT_EQ(nullptr, renderer.GetCanvas());
    EXPECT_FALSE(GetCanvasManagerPtr()->IsDirty(&canvas, renderer));
    canvas.SetEnabled(true);
    // The cleared pointer is not final: resolving searches the parents again and finds the canvas
    // once it is enabled.
    EXPECT_EQ(&canvas, renderer.ResolveCanvas());

    // Destroys the component alone; its object and the element below it live on.
    DestroyObjectChecked(&canvas);
    EXPECT_EQ(nullptr, renderer.GetCanvas());
    renderer.SetColor(ColorRGBA(0, 1, 0, 1));
    // Both calls run without a canvas and must not reach for the destroyed one.
    renderer.OnTransformChanged(0x01);
    EXPECT_TRUE(Listed().empty());
}

TEST_F(CanvasLayout, SerializedFormIsVersionTwoAndRoundTrips)
{
    Canvas& canvas = MakeCanvas("canvas", Canvas::kScreenSpaceCamera);
    Camera& camera = MakeCamera("camera");
    canvas.SetCamera(&camera);
    canvas.SetPlaneDistance(42.0f);
    canvas.SetPixelPerfect(true);
    canvas.SetOverrideSorting(true);
    canvas.SetSortingOrder(-3);

    TypeTree tree;
    xformtest::BuildTypeTree(canvas, tree);
    EXPECT_EQ(2, tree.m_Version);
    const std::vector<std::string> fields = xformtest::ChildFields(tree);
    const std::vector<std::string> expected = {"m_RenderMode:int",         "m_Camera:PPtr<Camera>",    "m_PlaneDistance:float",
                                               "m_PixelPerfect:bool",      "m_ReceivesEvents:bool",    "m_OverrideSorting:bool",
                                               "m_OverridePixelPerfect:bool", "m_SortingLayerID:unsigned int", "m_SortingOrder:SInt16"};
    // Guards the iterator arithmetic below, which compares only the canvas's own fields at the end
    // of the list.
    ASSERT_GE(fields.size(), expected.size());
    EXPECT_EQ(expected, std::vector<std::string>(fields.end() - long(expected.size()), fields.end()));

    const xformtest::Bytes bytes = xformtest::WriteObjectBytes(canvas);
    Canvas* copy = static_cast<Canvas*>(CreateObjectByClassId(Canvas::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    xformtest::ReadObjectBytes(*copy, bytes);
    EXPECT_EQ(Canvas::kScreenSpaceCamera, copy->GetOwnRenderMode());
    EXPECT_EQ(42.0f, copy->GetPlaneDistance());
    EXPECT_TRUE(copy->GetOwnPixelPerfect());
    EXPECT_TRUE(copy->GetOverrideSorting());
    // A negative order survives because the field is a signed 16-bit value.
    EXPECT_EQ(-3, copy->GetSortingOrder());
    // The camera is stored as an object reference, so the copy resolves to the same camera and not
    // to a second one.
    EXPECT_EQ(&camera, copy->GetWorldCamera());
    DeleteObject(copy);
}
