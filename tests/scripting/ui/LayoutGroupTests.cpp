// Auto-layout: the horizontal, vertical and grid groups' sizes and placements through the layout
// rebuild, the content-size and aspect-ratio fitters, and the canvas scaler's scale per mode.
#include <climits>
#include <cmath>
#include "scripting/ui/AutoLayout.h"
#include "tests/scripting/ui/UITestSupport.h"
#include "tests/support/InternalCallDoubles.h"

using namespace uitest;

namespace layouttest
{
using namespace KyrelEngine;
using namespace KyrelEngine::UI;
using KyrelEngine::Canvas;
using KyrelEngine::Component;
using KyrelEngine::GameObject;
using KyrelEngine::RectOffset;
using KyrelEngine::RectTransform;
using KyrelEngine::Transform;

// Builds small trees of rects, runs the layout queue by hand and reads the results back as sizes
// and as insets from the parent's top left corner.
class AutoLayout : public UILive
{
protected:
    // Disabling a group or fitter queues its rect's rebuild: the frame runs it, so no queued
    // rebuilder of a destroyed rect outlives the test.
    void TearDown() override
    {
        UILive::TearDown();
        Canvas_SendWillRenderCanvases();
    }
    GameObject* UIObject(const char* name, GameObject* parent = nullptr, Vector2 size = Vector2{100.0f, 100.0f})
    {
        GameObject* gameObject = Make(name, parent);
        // Has to come before RectOf(), which casts the object's transform to a RectTransform.
        gameObject->AddComponent("RectTransform");
        RectTransform* rect = RectOf(gameObject);
        // Both anchors sit on one point, so sizeDelta is the full size of the rect and not a
        // difference from the parent's size. The width and height passed in are then what Width()
        // and Height() return until a layout changes them.
        rect->set_anchorMin(Vector2{0.5f, 0.5f});
        rect->set_anchorMax(Vector2{0.5f, 0.5f});
        rect->set_sizeDelta(size);
        rect->set_anchoredPosition(Vector2{0.0f, 0.0f});
        return gameObject;
    }
    static RectTransform* RectOf(GameObject* gameObject) { return TalvexCast<RectTransform>(gameObject->transform()); }
    static RectTransform* RectOf(Component* component) { return TalvexCast<RectTransform>(component->transform()); }
    template<typename T>
    T* Add(GameObject* gameObject) { return GameObject_AddComponent<T>(gameObject); }

    // A child whose layout element asks for these sizes (negative: no opinion).
    GameObject* Child(GameObject* group, const char* name, float min, float preferred, float flexible)
    {
        // The rect starts at 100 by 100, but a group sizes the child from the element's values.
        // Only widths are set, so these children suit tests of the horizontal axis.
        GameObject* child = UIObject(name, group);
        LayoutElement* element = Add<LayoutElement>(child);
        element->set_minWidth(min);
        element->set_preferredWidth(preferred);
        element->set_flexibleWidth(flexible);
        return child;
    }
    // The layout rebuild of this frame, as the canvases run it.
    void Rebuild(Component* root)
    {
        // Marking only queues the rect; the layout runs when the canvases send their pre-render
        // callback. Without the second call the old sizes would be read.
        LayoutRebuilder::MarkLayoutForRebuild(RectOf(root));
        Canvas_SendWillRenderCanvases();
    }
    static float Width(GameObject* gameObject) { return RectOf(gameObject)->rect().m_Width; }
    static float Height(GameObject* gameObject) { return RectOf(gameObject)->rect().m_Height; }
    // The left edge's inset and the top edge's inset of a child in its parent.
    static Vector2 Inset(GameObject* child)
    {
        // Needs a child with a RectTransform parent and anchors that meet in a point, since only
        // anchorMin is read; scale and rotation are ignored. For example, in a parent 300 wide
        // with xMin -150, a child at anchor 0, position 37.5 and own xMin -37.5 has its left edge
        // at -150, an inset of 0.
        RectTransform* rect = RectOf(child);
        RectTransform* parent = TalvexCast<RectTransform>(rect->parent());
        const Rect own = rect->rect(), outer = parent->rect();
        const Vector2 position = rect->anchoredPosition();
        const Vector2 anchor = rect->anchorMin();
        const float left = outer.m_XMin + anchor.x * outer.m_Width + position.x + own.m_XMin;
        const float top = outer.m_YMin + anchor.y * outer.m_Height + position.y + own.m_YMin + own.m_Height;
        // Y points up in a rect, so the top inset is the parent's top minus the child's top and
        // grows downwards.
        return Vector2{left - outer.m_XMin, outer.m_YMin + outer.m_Height - top};
    }
};

// ---- Horizontal and vertical groups -------------------------------------------------------------
TEST_F(AutoLayout, RowsShareSpaceBetweenMinimumPreferredAndFlexible)
{
    // Both children have minimum 50 and preferred 100. At 300 the surplus of 100 goes to B: 100
    // and 200. At 150 the fraction is (150 - 100) / (200 - 100) = 0.5, so each gets 50 + 0.5 * 50
    // = 75. At 80 both stay at 50 and B ends 20 past the row's edge.
    struct Case
    {
        float width;
        float first, second;
    };
    // Surplus goes to the flexible child; between min and preferred both grow by one fraction;
    // below the minimum both keep it and overflow.
    for (const Case& c : {Case{300.0f, 100.0f, 200.0f}, Case{150.0f, 75.0f, 75.0f}, Case{80.0f, 50.0f, 50.0f}})
    {
        GameObject* row = UIObject("Row", nullptr, Vector2{c.width, 50.0f});
        HorizontalLayoutGroup* group = Add<HorizontalLayoutGroup>(row);
        // Left on, this would count A as flexible too, and the surplus would be split.
        group->set_childForceExpandWidth(false);
        GameObject* a = Child(row, "A", 50.0f, 100.0f, 0.0f);
        GameObject* b = Child(row, "B", 50.0f, 100.0f, 1.0f);
        Rebuild(group);
        // The totals come from the children alone, so they are the same for each row width.
        EXPECT_EQ(100.0f, group->GetTotalMinSize(0)) << c.width;
        EXPECT_EQ(200.0f, group->GetTotalPreferredSize(0)) << c.width;
        EXPECT_EQ(1.0f, group->GetTotalFlexibleSize(0)) << c.width;
        EXPECT_FLOAT_EQ(c.first, Width(a)) << c.width;
        EXPECT_FLOAT_EQ(c.second, Width(b)) << c.width;
        EXPECT_FLOAT_EQ(0.0f, Inset(a).x) << c.width;
        EXPECT_FLOAT_EQ(c.first, Inset(b).x) << c.width;
        // Destroyed at once so that the next case starts without this row.
        Object_DestroyImmediate(row);
    }
}

TEST_F(AutoLayout, ForceExpandSharesSurplusEquallyAndRigidRowsAlign)
{
    GameObject* row = UIObject("Row", nullptr, Vector2{300.0f, 50.0f});
    // Force-expand is left at its default, on, which raises A's flexible 0 to 1. The surplus of
    // 300 - 200 = 100 is then halved, 50 for each child.
    HorizontalLayoutGroup* group = Add<HorizontalLayoutGroup>(row);
    GameObject* a = Child(row, "A", 50.0f, 100.0f, 0.0f);
    GameObject* b = Child(row, "B", 50.0f, 100.0f, 1.0f);
    Rebuild(group);
    EXPECT_FLOAT_EQ(150.0f, Width(a));  // both count as flexible 1
    EXPECT_FLOAT_EQ(150.0f, Width(b));

    // Without flexible children the whole row is aligned: centred, 50 in from the left.
    group->set_childForceExpandWidth(false);
    // With B rigid as well, the content is 200 wide in a row of 300. Centring puts half of the
    // spare 100 in front, so A starts at 50 and B at 50 + 100 = 150.
    Component_GetComponent<LayoutElement>(RectOf(b))->set_flexibleWidth(0.0f);
    group->set_childAlignment(TextAnchor_MiddleCenter);
    Rebuild(group);
    EXPECT_FLOAT_EQ(100.0f, Width(a));
    EXPECT_FLOAT_EQ(50.0f, Inset(a).x);
    EXPECT_FLOAT_EQ(150.0f, Inset(b).x);
    // One flexible child puts the row back at the padding.
    Component_GetComponent<LayoutElement>(RectOf(b))->set_flexibleWidth(1.0f);
    // The alignment is still centred, but B now absorbs the spare 100 and leaves nothing to align.
    Rebuild(group);
    EXPECT_FLOAT_EQ(0.0f, Inset(a).x);
}

TEST_F(AutoLayout, ColumnsStackDownwardsWithPaddingAndSpacing)
{
    GameObject* column = UIObject("Column", nullptr, Vector2{100.0f, 400.0f});
    VerticalLayoutGroup* group = Add<VerticalLayoutGroup>(column);
    // Otherwise the items would share the column's spare height and not stay at 30.
    group->set_childForceExpandHeight(false);
    group->set_spacing(10.0f);
    // Left 5, right 5, top 20, bottom 0. The inner width is therefore 100 - 5 - 5 = 90.
    group->set_padding(RectOffset_New(5, 5, 20, 0));
    GameObject* items[3];
    for (int i = 0; i < 3; ++i)
    {
        items[i] = UIObject("Item", column);
        Add<LayoutElement>(items[i])->m_PreferredHeight = 30.0f;
    }
    Rebuild(group);
    for (int i = 0; i < 3; ++i)
    {
        // Each item starts one height and one spacing after the last, 30 + 10 = 40, which gives
        // insets of 20, 60 and 100.
        EXPECT_FLOAT_EQ(20.0f + 40.0f * float(i), Inset(items[i]).y) << i;
        EXPECT_FLOAT_EQ(30.0f, Height(items[i])) << i;
        EXPECT_FLOAT_EQ(90.0f, Width(items[i])) << i;  // the cross axis fills the inner width
    }
    // 20 of top padding, 90 of items and two gaps of 10 make 130. There are only two gaps because
    // spacing goes between items and not after the last.
    EXPECT_FLOAT_EQ(20.0f + 3 * 30.0f + 2 * 10.0f, group->GetTotalPreferredSize(1));
}

TEST_F(AutoLayout, InactiveAndIgnoringChildrenKeepTheirRects)
{
    GameObject* row = UIObject("Row", nullptr, Vector2{300.0f, 50.0f});
    HorizontalLayoutGroup* group = Add<HorizontalLayoutGroup>(row);
    GameObject* shown = Child(row, "Shown", 10.0f, 10.0f, 1.0f);
    GameObject* hidden = UIObject("Hidden", row, Vector2{33.0f, 33.0f});
    hidden->SetActive(false);
    GameObject* ignoring = Child(row, "Ignoring", 10.0f, 10.0f, 1.0f);
    Component_GetComponent<LayoutElement>(RectOf(ignoring))->m_IgnoreLayout = true;
    // 44 here and 33 above match no size the group would hand out, so a rect the layout touched by
    // mistake would show.
    RectOf(ignoring)->set_sizeDelta(Vector2{44.0f, 44.0f});
    Rebuild(group);
    // Only Shown is collected. As the single flexible child it takes the full 300, which also
    // proves that the other two reserve no space.
    EXPECT_EQ(1, TalvexList_get_Count(group->rectChildren()));
    EXPECT_FLOAT_EQ(300.0f, Width(shown));
    EXPECT_FLOAT_EQ(33.0f, Width(hidden));
    EXPECT_FLOAT_EQ(44.0f, Width(ignoring));
}

// ---- Grid -----------------------------------------------------------------------------------------
TEST_F(AutoLayout, GridPlacesCellsByCornerAxisAndConstraint)
{
    // Exactly two cells plus spacing wide.
    GameObject* gridObject = UIObject("Grid", nullptr, Vector2{2 * 100.0f + 10.0f, 400.0f});
    GridLayoutGroup* grid = Add<GridLayoutGroup>(gridObject);
    grid->set_spacing(Vector2{10.0f, 10.0f});
    GameObject* cells[5];
    for (GameObject*& cell : cells)
        cell = UIObject("Cell", gridObject);
    Rebuild(grid);
    // The preferred width asks for a squarish grid of 3 columns, 320 wide, whatever the rect's
    // real width. The preferred height uses the columns that really fit, (210 + 10) / 110 = 2, so
    // five cells need 3 rows.
    EXPECT_FLOAT_EQ(3 * 110.0f - 10.0f, grid->GetTotalPreferredSize(0));  // ceil(sqrt 5) columns
    EXPECT_FLOAT_EQ(3 * 110.0f - 10.0f, grid->GetTotalPreferredSize(1));  // 3 rows of 2
    // Row by row from the top left; the fifth cell stands alone in the third row.
    const Vector2 upperLeft[5] = {{0, 0}, {110, 0}, {0, 110}, {110, 110}, {0, 220}};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_FLOAT_EQ(upperLeft[i].x, Inset(cells[i]).x) << i;
        EXPECT_FLOAT_EQ(upperLeft[i].y, Inset(cells[i]).y) << i;
        EXPECT_FLOAT_EQ(100.0f, Width(cells[i])) << i;
    }

    // From the lower right, columns first: column by column from the right, each bottom-up.
    grid->set_startCorner(GridCorner_LowerRight);
    grid->set_startAxis(GridAxis_Vertical);
    Rebuild(grid);
    // 400 high fits 3 rows; 2 columns; placed from the bottom right of the block's 320 x 210.
    const Vector2 lowerRight[5] = {{110, 220}, {110, 110}, {110, 0}, {0, 220}, {0, 110}};
    // (400 + 10) / 110 allows 3 whole rows. Cells 0 to 2 fill the right column at 220, 110 and 0,
    // then cells 3 and 4 take the left column at 220 and 110. The gap is the top left place, the
    // last in this order.
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_FLOAT_EQ(lowerRight[i].x, Inset(cells[i]).x) << i;
        EXPECT_FLOAT_EQ(lowerRight[i].y, Inset(cells[i]).y) << i;
    }

    // The setter raises the count to 1. The next test writes the field directly to get past this.
    grid->set_constraintCount(0);
    EXPECT_EQ(1, grid->constraintCount());
}

TEST_F(AutoLayout, GridCountsStayFiniteForEmptyCellsAndLoadedZeroCounts)
{
    GameObject* gridObject = UIObject("Grid", nullptr, Vector2{300.0f, 300.0f});
    GridLayoutGroup* grid = Add<GridLayoutGroup>(gridObject);
    for (int i = 0; i < 3; ++i)
        UIObject("Cell", gridObject);
    // Cells without width: every cell fits one row.
    grid->set_cellSize(Vector2{0.0f, 50.0f});
    // Cell width and spacing are both 0, so dividing the row's width by them gives no usable
    // column count. The three cells end up in one row, 50 high.
    Rebuild(grid);
    EXPECT_FLOAT_EQ(50.0f, grid->GetTotalPreferredSize(1));
    // A count below 1 read from data counts as 1.
    for (GridConstraint constraint : {GridConstraint_FixedColumnCount, GridConstraint_FixedRowCount})
    {
        grid->set_cellSize(Vector2{50.0f, 50.0f});
        grid->set_constraint(constraint);
        // Written to the field because the setter would clamp it, the way a value loaded from data
        // arrives.
        grid->m_ConstraintCount = 0;
        Rebuild(grid);
        // With the count taken as 1, fixed columns give 1 column and 3 rows, 50 by 150. Fixed rows
        // give 3 columns and 1 row, 150 by 50. As the two counts add up to 4 in both cases, 4 -
        // columns is the row count.
        const float columns = constraint == GridConstraint_FixedColumnCount ? 1.0f : 3.0f;
        EXPECT_FLOAT_EQ(columns * 50.0f, grid->GetTotalPreferredSize(0)) << constraint;
        EXPECT_FLOAT_EQ((4.0f - columns) * 50.0f, grid->GetTotalPreferredSize(1)) << constraint;
        // The most negative int must count as 1 too; any arithmetic on it before the clamp could
        // overflow.
        grid->m_ConstraintCount = INT_MIN;
        Rebuild(grid);
        EXPECT_FLOAT_EQ(columns * 50.0f, grid->GetTotalPreferredSize(0)) << constraint;
    }
}

// ---- Fitters ----------------------------------------------------------------------------------------
TEST_F(AutoLayout, ContentSizeFitterTakesTheGroupsPreferredWidth)
{
    // Starts at 10 by 10, smaller than either fit, so the widths below can only come from the
    // fitter.
    GameObject* row = UIObject("Row", nullptr, Vector2{10.0f, 10.0f});
    HorizontalLayoutGroup* group = Add<HorizontalLayoutGroup>(row);
    ContentSizeFitter* fitter = Add<ContentSizeFitter>(row);
    Child(row, "A", 20.0f, 70.0f, 0.0f);
    Child(row, "B", 30.0f, 80.0f, 0.0f);
    fitter->set_horizontalFit(FitMode_PreferredSize);
    Rebuild(group);
    // The sum of the preferred widths, 70 + 80. The minimum fit below gives 20 + 30 = 50 in the
    // same way.
    EXPECT_FLOAT_EQ(150.0f, Width(row));
    fitter->set_horizontalFit(FitMode_MinSize);
    Rebuild(group);
    EXPECT_FLOAT_EQ(50.0f, Width(row));

    // Children and components added since the last rebuild count in the next.
    GameObject* late = UIObject("Late", row);
    // Late has no layout element yet, so it adds 0 although its own rect is 100 wide. Once it asks
    // for a minimum of 25 the row grows to 50 + 25 = 75.
    Rebuild(group);
    EXPECT_FLOAT_EQ(50.0f, Width(row));
    Add<LayoutElement>(late)->set_minWidth(25.0f);
    Rebuild(group);
    EXPECT_FLOAT_EQ(75.0f, Width(row));
}

TEST_F(AutoLayout, AspectRatioFitterFitsEnvelopsAndFollowsOneSide)
{
    GameObject* parent = UIObject("Parent", nullptr, Vector2{400.0f, 400.0f});
    GameObject* child = UIObject("Child", parent);
    AspectRatioFitter* fitter = Add<AspectRatioFitter>(child);
    fitter->set_aspectRatio(2.0f);
    // The fitter resizes the rect as soon as the mode is set, so this test needs no Rebuild(). In
    // a 400 by 400 parent a ratio of 2 is limited by the width: 400 by 400 / 2 = 200.
    fitter->set_aspectMode(AspectMode_FitInParent);
    EXPECT_FLOAT_EQ(400.0f, Width(child));
    EXPECT_FLOAT_EQ(200.0f, Height(child));
    // Enveloping must cover the parent on both sides, so the height is held at 400 and the width
    // becomes 400 * 2 = 800.
    fitter->set_aspectMode(AspectMode_EnvelopeParent);
    EXPECT_FLOAT_EQ(800.0f, Width(child));
    EXPECT_FLOAT_EQ(400.0f, Height(child));

    GameObject* lone = UIObject("Lone", nullptr, Vector2{100.0f, 10.0f});
    AspectRatioFitter* byWidth = Add<AspectRatioFitter>(lone);
    byWidth->set_aspectRatio(0.5f);
    // Only the width counts: 100 / 0.5 = 200, and the starting height of 10 is overwritten.
    byWidth->set_aspectMode(AspectMode_WidthControlsHeight);
    EXPECT_FLOAT_EQ(200.0f, Height(lone));
}

// ---- Canvas scaler ------------------------------------------------------------------------------------
float s_ScreenWidth = 1600.0f, s_ScreenHeight = 600.0f, s_Dpi = 0.0f;
// Shared by all canvases, since the double ignores its argument. 0 leaves the scaler on its screen
// modes; 2 makes it treat the canvas as a world canvas.
int32_t s_RenderMode = 0;
int32_t ScreenWidth() { return int32_t(s_ScreenWidth); }
int32_t ScreenHeight() { return int32_t(s_ScreenHeight); }
float ScreenDpi() { return s_Dpi; }
int32_t RenderModeOf(TalvexObject*) { return s_RenderMode; }

class Scaler : public AutoLayout
{
protected:
    void SetUp() override
    {
        AutoLayout::SetUp();
        // The statics outlive a test, so they go back to their defaults here, before the scaler is
        // added and can read them.
        s_ScreenWidth = 1600.0f;
        s_ScreenHeight = 600.0f;
        s_Dpi = 0.0f;
        s_RenderMode = 0;
        GameObject* root = UIObject("Canvas");
        // The canvas is added before the scaler, which writes its results to the canvas on its own
        // object.
        m_Canvas = TalvexCast<Canvas>(root->AddComponent("Canvas"));
        m_Scaler = Add<CanvasScaler>(root);
    }
    float Scale() { return m_Canvas->scaleFactor(); }
    float PixelsPerUnit() { return m_Canvas->referencePixelsPerUnit(); }
    // As members, the doubles are installed before SetUp() runs and removed only after TearDown(),
    // so they cover the scaler's whole life, including its disabling.
    ScopedSlotDouble<"KyrelEngine.Screen::get_width", int32_t()> m_Width{&ScreenWidth};
    ScopedSlotDouble<"KyrelEngine.Screen::get_height", int32_t()> m_Height{&ScreenHeight};
    ScopedSlotDouble<"KyrelEngine.Screen::get_dpi", float()> m_Dpi{&ScreenDpi};
    ScopedSlotDouble<"KyrelEngine.Canvas::get_renderMode", int32_t(TalvexObject*)> m_Mode{&RenderModeOf};
    Canvas* m_Canvas = nullptr;
    CanvasScaler* m_Scaler = nullptr;
};

TEST_F(Scaler, ScreenSizeModesBlendMatchExpandAndShrink)
{
    // Writing the fields recalculates nothing by itself; each change takes effect with the next
    // Handle().
    m_Scaler->m_UiScaleMode = ScaleMode_ScaleWithScreenSize;
    struct Case
    {
        ScreenMatchMode mode;
        float match;
        float scale;
    };
    // The screen is 2 times the default reference in width and 1 time in height. Match 0 takes the
    // width's 2, match 1 the height's 1. Half way blends the logarithms, giving the square root of
    // 2 and not 1.5. Expand takes the smaller ratio and Shrink the larger; neither uses the match
    // value.
    for (const Case& c : {Case{ScreenMatchMode_MatchWidthOrHeight, 0.0f, 2.0f}, Case{ScreenMatchMode_MatchWidthOrHeight, 1.0f, 1.0f},
                          Case{ScreenMatchMode_MatchWidthOrHeight, 0.5f, 1.4142135f}, Case{ScreenMatchMode_Expand, 0.0f, 1.0f},
                          Case{ScreenMatchMode_Shrink, 0.0f, 2.0f}})
    {
        m_Scaler->m_ScreenMatchMode = c.mode;
        m_Scaler->m_MatchWidthOrHeight = c.match;
        m_Scaler->Handle();
        EXPECT_NEAR(c.scale, Scale(), 1e-5f) << c.mode << " " << c.match;
    }
    // A zero reference size gives no finite scale: the canvas keeps the last one.
    m_Scaler->m_ReferenceResolution = Vector2{0.0f, 0.0f};
    m_Scaler->Handle();
    // 2 is the result of the Shrink case, the last one in the loop.
    EXPECT_FLOAT_EQ(2.0f, Scale());
}

TEST_F(Scaler, PhysicalSizeFollowsTheScreensDpiOrTheFallback)
{
    m_Scaler->m_UiScaleMode = ScaleMode_ConstantPhysicalSize;
    s_Dpi = 326.0f;
    m_Scaler->Handle();
    // The default unit is points, 72 to the inch: 326 / 72 = 4.528. Pixels per unit become 100 *
    // 72 / 96 = 75, with 96 as the default sprite DPI.
    EXPECT_NEAR(4.528f, Scale(), 1e-3f);
    EXPECT_FLOAT_EQ(75.0f, PixelsPerUnit());
    // A DPI of 0 means the screen does not know it, so the fallback of 96 is used. An inch is one
    // unit per inch, hence a scale of 96 / 1.
    s_Dpi = 0.0f;
    m_Scaler->m_PhysicalUnit = Unit_Inches;
    m_Scaler->Handle();
    EXPECT_FLOAT_EQ(96.0f, Scale());
    m_Scaler->m_PhysicalUnit = PhysicalUnit(77);  // counts as inches
    m_Scaler->m_FallbackScreenDPI = 100.0f;
    m_Scaler->Handle();
    EXPECT_FLOAT_EQ(100.0f, Scale());
    // A sprite DPI of 0 gives no finite pixels per unit: the last one stays.
    m_Scaler->m_DefaultSpriteDPI = 0.0f;
    m_Scaler->Handle();
    // The value from the previous call, 100 * 1 / 96, where 1 is the units per inch. Dividing by
    // the new sprite DPI of 0 would not be finite.
    EXPECT_FLOAT_EQ(100.0f / 96.0f, PixelsPerUnit());
}

TEST_F(Scaler, WorldCanvasesTakeDynamicPixelsAndDisablingRestores)
{
    m_Scaler->m_ScaleFactor = 3.0f;
    m_Scaler->m_ReferencePixelsPerUnit = 50.0f;
    // In the default mode the scale factor and the reference pixels per unit go to the canvas
    // unchanged.
    m_Scaler->Handle();
    EXPECT_FLOAT_EQ(3.0f, Scale());
    EXPECT_FLOAT_EQ(50.0f, PixelsPerUnit());
    s_RenderMode = 2;
    m_Scaler->m_DynamicPixelsPerUnit = 4.0f;
    // Would give 2 on this screen, but a world canvas ignores the scale mode and takes the dynamic
    // pixels per unit, so the 4 below shows which path ran.
    m_Scaler->m_UiScaleMode = ScaleMode_ScaleWithScreenSize;
    m_Scaler->Handle();
    EXPECT_FLOAT_EQ(4.0f, Scale());
    // Disabling puts the canvas back to scale 1 and 100 pixels per unit, so the 4 and 50 set
    // before do not linger.
    m_Scaler->set_enabled(false);
    EXPECT_FLOAT_EQ(1.0f, Scale());
    EXPECT_FLOAT_EQ(100.0f, PixelsPerUnit());
}
} // namespace layouttest
