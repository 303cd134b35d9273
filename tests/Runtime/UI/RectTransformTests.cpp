/*
 * Checks how UI rect transforms turn anchors, pivot, size delta and anchored position into a rect
 * and a local position, which messages that sends, and how the values serialize, hit-test and snap
 * to pixels. Tests build small hierarchies through the UITest helpers, change them through the
 * setters, then compare getters with worked numbers. Messages are checked through the shared event
 * log that Recorder components fill, so a test clears it just before the step it measures;
 * otherwise events from building the hierarchy would be counted too.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include "Runtime/Serialize/FieldRenames.h"
#include "tests/Runtime/UI/UITestSupport.h"

using namespace uitest;

namespace
{
// Adds nothing to UITest; it only gives these tests a suite name of their own.
struct RectTransformLayout : UITest
{
};

// "<message>:<game object>" entries of the dimension-change message, in order.
std::vector<std::string> DimensionChanges()
{
    return EventsOfKind("OnRectTransformDimensionsChange");
}
} // namespace

// With no parent rect the anchors have no area to span, so they drop out: size equals sizeDelta
// and the local position equals the anchored position. The second case has size (40, 20) and pivot
// (0.25, 1), which gives the rect (-10, -20, 40, 20).
TEST_F(RectTransformLayout, WithoutRectParentTheRectLaysOutAgainstZero)
{
    struct Case
    {
        Vector2f anchorMin, anchorMax, sizeDelta, pivot, anchored;
    };
    // The anchors differ on purpose, and the last case even has min.y above max.y, to show that
    // they have no effect here.
    const Case cases[] = {
        {{0.5f, 0.5f}, {0.5f, 0.5f}, {100, 100}, {0.5f, 0.5f}, {0, 0}},
        {{0, 0}, {1, 1}, {40, 20}, {0.25f, 1}, {3, -7}},
        {{0.2f, 0.9f}, {0.7f, 0.1f}, {10, 30}, {0, 0}, {-5, 5}},
    };
    UI::RectTransform& rect = MakeRect("rect");
    // One rect serves all the cases, so each pass has to set all five values or it would inherit
    // some from the case before.
    for (const Case& c : cases)
    {
        rect.SetAnchorMin(c.anchorMin);
        rect.SetAnchorMax(c.anchorMax);
        rect.SetSizeDelta(c.sizeDelta);
        rect.SetPivot(c.pivot);
        rect.SetAnchoredPosition(c.anchored);
        ExpectRect(Rectf(-c.sizeDelta.x * c.pivot.x, -c.sizeDelta.y * c.pivot.y, c.sizeDelta.x, c.sizeDelta.y), rect.GetRect());
        EXPECT_FLOAT_EQ(c.anchored.x, rect.GetLocalPosition().x);
        EXPECT_FLOAT_EQ(c.anchored.y, rect.GetLocalPosition().y);
    }
}

// Anchors (0,0) to (1,1) span the whole parent, and sizeDelta is added to that span: 200 - 20 =
// 180 and 100 - 10 = 90. The child keeps its default centred pivot, so its rect starts at (-90,
// -45), and a zero anchored position puts that pivot at the parent's centre, (100, 50).
TEST_F(RectTransformLayout, StretchedChildOfAParentRect)
{
    UI::RectTransform& parent = MakeRect("parent");
    parent.SetPivot(Vector2f(0, 0));
    parent.SetSizeDelta(Vector2f(200, 100));
    ExpectRect(Rectf(0, 0, 200, 100), parent.GetRect());

    UI::RectTransform& child = MakeRect("child", &parent);
    child.SetAnchorMin(Vector2f(0, 0));
    child.SetAnchorMax(Vector2f(1, 1));
    child.SetSizeDelta(Vector2f(-20, -10));
    child.SetAnchoredPosition(Vector2f(0, 0));
    ExpectRect(Rectf(-90, -45, 180, 90), child.GetRect());
    EXPECT_FLOAT_EQ(100.0f, child.GetLocalPosition().x);
    EXPECT_FLOAT_EQ(50.0f, child.GetLocalPosition().y);
}

// The tolerance grows with magnitude: near zero a step of 5e-5 is dropped and 1e-4 is taken, while
// at 1000 a step of 0.0009 is still dropped. A dropped set must leave the stored value untouched
// and send no message.
TEST_F(RectTransformLayout, SettersIgnoreApproximatelyEqualValues)
{
    struct Case
    {
        Vector2f stored, set;
        bool changes;
    };
    const Case cases[] = {
        {{0, 0}, {5e-5f, 0}, false},
        {{0, 0}, {1e-4f, 0}, true},
        {{1000, 0}, {1000.0009f, 0}, false},
        {{1000, 0}, {1000.002f, 0}, true},
    };
    UI::RectTransform& rect = MakeRect("rect");
    for (const Case& c : cases)
    {
        rect.SetAnchoredPosition(c.stored);
        // Storing the start value may log events itself, so the log is emptied between the two
        // sets.
        Events().clear();
        rect.SetAnchoredPosition(c.set);
        EXPECT_EQ(c.changes, rect.GetAnchoredPosition() == c.set) << c.stored.x << " -> " << c.set.x;
        EXPECT_EQ(c.changes, !Events().empty()) << c.stored.x << " -> " << c.set.x;
    }
    // These two pairs bracket the limit at 1000, which lies between 0.0009 and 0.0011, close to a
    // millionth of the value.
    EXPECT_TRUE(UI::CompareApproximately(Vector2f(1000, 0), Vector2f(1000.0009f, 0)));
    EXPECT_FALSE(UI::CompareApproximately(Vector2f(1000, 0), Vector2f(1000.0011f, 0)));
}

// Resizing the root changes the rects of the stretched child and, through it, the grandchild. The
// expected order is grandchild, stretched, root, so a handler on a parent runs after those of its
// changed descendants.
TEST_F(RectTransformLayout, DimensionChangesReachChangedChildrenDeepestFirst)
{
    UI::RectTransform& root = MakeRect("root");
    UI::RectTransform& stretched = MakeRect("stretched", &root);
    stretched.SetAnchorMin(Vector2f(0, 0));
    stretched.SetAnchorMax(Vector2f(1, 1));
    UI::RectTransform& grandchild = MakeRect("grandchild", &stretched);
    grandchild.SetAnchorMin(Vector2f(0, 0));
    grandchild.SetAnchorMax(Vector2f(1, 1));
    // A fixed-size child only moves: its rect stays, so it hears nothing.
    UI::RectTransform& fixed = MakeRect("fixed", &root);
    fixed.SetAnchorMin(Vector2f(0, 0));
    fixed.SetAnchorMax(Vector2f(0, 0));
    // Every rect is read once before the log is cleared, so the resize starts from rects that have
    // already been computed.
    root.GetRect();
    stretched.GetRect();
    grandchild.GetRect();
    fixed.GetRect();

    Events().clear();
    root.SetSizeDelta(Vector2f(300, 50));
    EXPECT_EQ((std::vector<std::string>{"OnRectTransformDimensionsChange:grandchild", "OnRectTransformDimensionsChange:stretched",
                                        "OnRectTransformDimensionsChange:root"}),
              DimensionChanges());

    // Moving alone changes no rect.
    Events().clear();
    root.SetAnchoredPosition(Vector2f(12, 0));
    EXPECT_TRUE(DimensionChanges().empty());
    // The move itself did take effect, so the empty list above does not come from an ignored set.
    EXPECT_FLOAT_EQ(12.0f, root.GetLocalPosition().x);
}

// Writing the local position directly shifts the anchored position by the same amount: from (10,
// 20) to (15, 25). The z value has no anchored counterpart and stays in the local position alone.
TEST_F(RectTransformLayout, ScriptMovesAreAdoptedAndLayoutMovesAreNot)
{
    UI::RectTransform& parent = MakeRect("parent");
    UI::RectTransform& child = MakeRect("child", &parent);
    child.SetAnchoredPosition(Vector2f(10, 20));

    child.SetLocalPosition(Vector3f(15, 25, 3));
    EXPECT_FLOAT_EQ(15.0f, child.GetAnchoredPosition().x);
    EXPECT_FLOAT_EQ(25.0f, child.GetAnchoredPosition().y);
    EXPECT_FLOAT_EQ(3.0f, child.GetLocalPosition().z);

    // The layout's own 0x41 announcement does not feed back into the anchored position.
    Events().clear();
    child.SetAnchoredPosition(Vector2f(1, 2));
    // 65 is 0x41 in decimal, as the Recorder logs the message's integer argument. Comparing the
    // whole list also proves that one set sends exactly one such message.
    EXPECT_EQ(std::vector<std::string>{"OnTransformChanged:child:65"}, EventsOfKind("OnTransformChanged"));
    EXPECT_FLOAT_EQ(1.0f, child.GetAnchoredPosition().x);
    EXPECT_FLOAT_EQ(1.0f, child.GetLocalPosition().x);
}

// A rect of zero size must not be taken as an up-to-date result. Here it has to grow from 0 by 0
// to 40 by 40 after a silent change of parent.
TEST_F(RectTransformLayout, ADegenerateRectIsRecomputedOnEveryRead)
{
    UI::RectTransform& rect = MakeRect("rect");
    rect.SetSizeDelta(Vector2f(0, 0));
    rect.SetPivot(Vector2f(0, 0));
    ExpectRect(Rectf(0, 0, 0, 0), rect.GetRect());
    UI::RectTransform& parent = MakeRect("parent");
    parent.SetSizeDelta(Vector2f(40, 40));
    // Re-parented without messages: only the read on demand notices the new parent rect.
    rect.SetParent(&parent, kDisableTransformMessages);
    rect.SetAnchorMin(Vector2f(0, 0));
    rect.SetAnchorMax(Vector2f(1, 1));
    ExpectRect(Rectf(0, 0, 40, 40), rect.GetRect());
}

// Under a, the element measures 100 - 20 = 80 on each side. If its anchors stay stretched under b,
// which is 400 by 200, keeping 80 by 80 takes a sizeDelta of (-320, -120). The local scale becomes
// 0.5, and 80 * 0.5 * 2 is again 80 in world units.
TEST_F(RectTransformLayout, ReparentingKeepsWorldSizeAndPosition)
{
    UI::RectTransform& a = MakeRect("a");
    a.SetSizeDelta(Vector2f(100, 100));
    UI::RectTransform& b = MakeRect("b");
    b.SetSizeDelta(Vector2f(400, 200));
    b.SetLocalScale(Vector3f(2, 2, 2));
    b.SetAnchoredPosition(Vector2f(50, -30));

    UI::RectTransform& element = MakeRect("element", &a);
    element.SetAnchorMin(Vector2f(0, 0));
    element.SetAnchorMax(Vector2f(1, 1));
    element.SetSizeDelta(Vector2f(-20, -20));
    const Rectf before = element.GetRect();
    const Vector3f worldBefore = element.GetPosition();

    ASSERT_TRUE(element.SetParent(&b, kWorldPositionStays));
    const Rectf after = element.GetRect();
    // The rect keeps its size against the new parent's stretch; the kept world scale (half
    // the local scale under a parent scaled by 2) keeps its world size.
    EXPECT_NEAR(before.width, after.width, 1e-3f);
    EXPECT_NEAR(before.height, after.height, 1e-3f);
    EXPECT_NEAR(0.5f, element.GetLocalScale().x, 1e-5f);
    xformtest::ExpectVectorNear(worldBefore, element.GetPosition(), 1e-3f);
}

// Unlike dimension changes, removal is reported from the top down, parent before child.
TEST_F(RectTransformLayout, RemovalIsAnnouncedToTheHierarchy)
{
    UI::RectTransform& parent = MakeRect("parent");
    MakeRect("child", &parent);
    Events().clear();
    parent.Deactivate(2);
    EXPECT_EQ((std::vector<std::string>{"OnRectTransformRemoved:parent", "OnRectTransformRemoved:child"}),
              EventsOfKind("OnRectTransformRemoved"));
}

// Pins the stored layout: the order, names and types of the five fields, and their raw bytes.
// Reordering them would make existing data load into the wrong fields.
TEST_F(RectTransformLayout, SerializedFormIsTenFloatsAfterTheTransformAndReadsTheOldName)
{
    UI::RectTransform& rect = MakeRect("rect", nullptr, false);
    rect.SetAnchorMin(Vector2f(0.1f, 0.2f));
    rect.SetAnchorMax(Vector2f(0.3f, 0.4f));
    rect.SetAnchoredPosition(Vector2f(5, 6));
    rect.SetSizeDelta(Vector2f(7, 8));
    rect.SetPivot(Vector2f(0.9f, 1.0f));

    TypeTree tree;
    xformtest::BuildTypeTree(rect, tree);
    const std::vector<std::string> fields = xformtest::ChildFields(tree);
    // The next check steps back five entries from the end, which is only valid when there are at
    // least five.
    ASSERT_GE(fields.size(), 5u);
    EXPECT_EQ((std::vector<std::string>{"m_AnchorMin:Vector2f", "m_AnchorMax:Vector2f", "m_AnchoredPosition:Vector2f",
                                        "m_SizeDelta:Vector2f", "m_Pivot:Vector2f"}),
              std::vector<std::string>(fields.end() - 5, fields.end()));
    EXPECT_EQ("RectTransform", std::string(tree.m_Type.c_str()));
    EXPECT_EQ(0x200000u, tree.m_Children.back().m_MetaFlag);

    const xformtest::Bytes bytes = xformtest::WriteObjectBytes(rect);
    // Ten floats of 4 bytes make the 40-byte tail. Without this guard the unsigned subtraction
    // below would wrap on a shorter buffer.
    ASSERT_GE(bytes.size(), 40u);
    float tail[10];
    // Copying the bytes out avoids reading floats through a pointer that may not be aligned for
    // them.
    std::memcpy(tail, bytes.data() + bytes.size() - 40, 40);
    const float expected[10] = {0.1f, 0.2f, 0.3f, 0.4f, 5, 6, 7, 8, 0.9f, 1.0f};
    // Values are written without arithmetic, so they have to match exactly, with no tolerance.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(expected[i], tail[i]) << i;

    UI::RectTransform& copy = MakeRect("copy", nullptr, false);
    xformtest::ReadObjectBytes(copy, bytes);
    EXPECT_EQ(Vector2f(5, 6), copy.GetAnchoredPosition());
    EXPECT_EQ(Vector2f(0.9f, 1.0f), copy.GetPivot());

    // Data that stores the anchored position under m_Position relies on this rename entry to be
    // found.
    const FieldRenameSet* renames = GetFieldRenames("RectTransform", "m_AnchoredPosition");
    ASSERT_NE(nullptr, renames);
    EXPECT_EQ(1u, renames->count("m_Position"));
}

// Without a camera, screen points are compared directly with world coordinates. Size (100, 50),
// pivot (0, 0) and position (10, 20) cover x from 10 to 110 and y from 20 to 70, borders included.
TEST_F(RectTransformLayout, ScreenPointTestWithoutACameraCountsEdgesAsInside)
{
    // A null rect places no limit, so even a far-off point counts as inside.
    EXPECT_TRUE(RectTransformUtility::RectangleContainsScreenPoint(nullptr, Vector2f(1e6f, 1e6f), nullptr));
    UI::RectTransform& rect = MakeRect("rect");
    rect.SetSizeDelta(Vector2f(100, 50));
    rect.SetPivot(Vector2f(0, 0));
    rect.SetAnchoredPosition(Vector2f(10, 20));
    struct Case
    {
        Vector2f point;
        bool inside;
    };
    const Case cases[] = {
        {{50, 40}, true},  {{10, 20}, true},   {{110, 70}, true}, {{10, 45}, true},
        {{9.9f, 40}, false}, {{50, 70.1f}, false}, {{200, 40}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.inside, RectTransformUtility::RectangleContainsScreenPoint(&rect, c.point, nullptr)) << c.point.x << "," << c.point.y;
    const Vector2f square[4] = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
    // The nearest point of the square to (15, 5) is (10, 5) on its right edge, 5 units away.
    EXPECT_FLOAT_EQ(5.0f, RectTransformUtility::PointToQuadDistance(Vector2f(15, 5), square));
}

// Only a and b, the transforms strictly between element and canvas, may contribute. The canvas and
// the element have fractional positions too, so including either would shift the result.
TEST_F(RectTransformLayout, AncestorRoundingRoundsHalfDownAndSkipsTheElementAndTheCanvas)
{
    UI::RectTransform& canvasRect = MakeRect("canvas");
    UI::RectTransform& a = MakeRect("a", &canvasRect);
    UI::RectTransform& b = MakeRect("b", &a);
    UI::RectTransform& element = MakeRect("element", &b);
    canvasRect.SetLocalPosition(Vector3f(0.3f, 0.3f, 0));
    a.SetLocalPosition(Vector3f(1.25f, 0.0f, 0));
    b.SetLocalPosition(Vector3f(0.0f, 0.2f, 0));
    element.SetLocalPosition(Vector3f(0.4f, 0.4f, 0));
    // At scale 2: a's x·s = 2.5 rounds down to 2 (-0.5); b's y·s = 0.4 rounds to 0 (-0.4).
    const Vector3f offset = RectTransformUtility::GetAncestorRoundingOffset(element, &canvasRect, 2.0f);
    // The pixel offset is divided by the scale again: -0.5 / 2 = -0.25. Rounding the half up to 3
    // would give +0.25 instead.
    EXPECT_FLOAT_EQ(-0.25f, offset.x);
    EXPECT_NEAR(-0.2f, offset.y, 1e-5f);
    EXPECT_EQ(0.0f, offset.z);
}

// At scale factor 2 one canvas unit is two pixels, so snapped values are multiples of 0.5 units.
TEST_F(RectTransformLayout, PixelSnappingUsesTheRootCanvasScaleAndLeavesWorldCanvasesAlone)
{
    Canvas& canvas = MakeCanvas("canvas", Canvas::kScreenSpaceOverlay);
    canvas.SetScaleFactor(2.0f);
    UI::RectTransform& element = MakeRect("element", &RectOf(canvas));
    // Size and position are chosen off the grid: 10.3 units are 20.6 pixels, so an unsnapped width
    // would fail below.
    element.SetSizeDelta(Vector2f(10.3f, 10.3f));
    element.SetAnchoredPosition(Vector2f(0.1f, 0.1f));
    const Vector2f snapped = RectTransformUtility::PixelAdjustPoint(Vector2f(0.2f, 0.2f), &element, &canvas);
    // Snapped to the canvas's half-unit grid: the point lands on a whole pixel of the screen.
    const Vector3f world = element.TransformPoint(Vector3f(snapped.x, snapped.y, 0));
    const Vector3f local = RectOf(canvas).InverseTransformPoint(world);
    const Rectf canvasRect = RectOf(canvas).GetRect();
    // Positions are measured from the canvas corner, in pixels. std::remainder gives the signed
    // distance to the nearest whole number, so a result just below a whole pixel passes as well as
    // one just above.
    EXPECT_NEAR(0.0f, std::remainder((local.x - canvasRect.x) * 2.0f, 1.0f), 1e-3f);
    EXPECT_NEAR(0.0f, std::remainder((local.y - canvasRect.y) * 2.0f, 1.0f), 1e-3f);

    const Rectf rect = RectTransformUtility::PixelAdjustRect(&element, &canvas);
    EXPECT_NEAR(0.0f, std::remainder(rect.width * 2.0f, 1.0f), 1e-3f);

    // From here on nothing is snapped: a world-space canvas, a null element or a null canvas
    // returns the input as it was, and a null element yields an empty rect. The zero tolerance
    // demands exact equality.
    canvas.SetRenderMode(Canvas::kWorldSpace);
    EXPECT_EQ(Vector2f(0.2f, 0.2f), RectTransformUtility::PixelAdjustPoint(Vector2f(0.2f, 0.2f), &element, &canvas));
    EXPECT_EQ(Vector2f(0.2f, 0.2f), RectTransformUtility::PixelAdjustPoint(Vector2f(0.2f, 0.2f), nullptr, &canvas));
    const Rectf unchanged = RectTransformUtility::PixelAdjustRect(&element, nullptr);
    ExpectRect(element.GetRect(), unchanged, 0.0f);
    ExpectRect(Rectf(0, 0, 0, 0), RectTransformUtility::PixelAdjustRect(nullptr, &canvas), 0.0f);
}
