/*
 * Lays out the children of a UI rect as a row, a column or a grid, and registers these groups with
 * the scripting runtime. CalculateLayoutInputHorizontal gathers the children into m_RectChildren,
 * and the calculation steps store minimum, preferred and flexible totals for each axis. The
 * SetLayout steps then turn those totals or cell counts, with the rect's size, into child
 * positions and sizes. The horizontal calculation has to come first because the later steps reuse
 * its child list. Setters and change callbacks do no layout themselves; they mark the rect for a
 * rebuild.
 */
#include <climits>
#include <cmath>
#include "scripting/engine/ScriptMembers.h"
#include "scripting/ui/AutoLayout.h"

namespace KyrelEngine::UI
{
namespace
{
using IgnoreLayoutCall = TalvexVirtual<ILayoutIgnorer, "get_ignoreLayout", bool()>;

// Float counts as integers: a count beyond the integers (or not a number) is the largest one,
// never an undefined conversion.
int32_t CeilCount(float value) { return value <= 0.0f ? 0 : value >= float(INT_MAX) ? INT_MAX : int32_t(std::ceil(value)); }
// The result is at least 1, so it can be used as a divisor: 3.7 gives 3 and 0.4 gives 1. The
// negated comparison also sends a value that is not a number to INT_MAX.
int32_t FloorCount(float value) { return !(value < float(INT_MAX)) ? INT_MAX : value <= 1.0f ? 1 : int32_t(std::floor(value)); }

// The vector comes in by value, so the caller's copy stays as it was and has to be assigned from
// the result; the other axis is carried over unchanged.
Vector2 WithAxis(Vector2 v, int32_t axis, float value)
{
    (axis == 0 ? v.x : v.y) = value;
    return v;
}
float AxisValue(Vector2 v, int32_t axis) { return axis == 0 ? v.x : v.y; }
Vector2 GroupRectSize(RectTransform* rect)
{
    const Rect r = rect->rect();
    return Vector2{r.m_Width, r.m_Height};
}

// The start offset within a rect of the given size on the axis (the group's own, read once).
float StartOffsetIn(LayoutGroup* self, int32_t axis, float requiredSpaceWithoutPadding, float available);

// Shared body of the value setters: a rebuild is requested only when SetStruct reports a change.
template<typename T>
void SetGroupStruct(LayoutGroup* self, T& field, T value)
{
    if (SetPropertyUtility::SetStruct(field, value))
        self->SetDirty();
}

// Padding can be set to null through set_padding, so these helpers count a null padding as 0.
int32_t PaddingH(RectOffset* padding) { return padding != nullptr ? padding->horizontal() : 0; }
int32_t PaddingV(RectOffset* padding) { return padding != nullptr ? padding->vertical() : 0; }
int32_t PaddingTotal(LayoutGroup* self, int32_t axis) { return axis == 0 ? PaddingH(self->m_Padding) : PaddingV(self->m_Padding); }
// Left or top padding, matching the edges from which SetChildAlongAxis measures its positions.
int32_t PaddingStart(LayoutGroup* self, int32_t axis)
{
    if (self->m_Padding == nullptr)
        return 0;
    return axis == 0 ? self->m_Padding->left() : self->m_Padding->top();
}

// ---- Horizontal or vertical -------------------------------------------------------------------
struct ChildSizes
{
    float min, preferred, flexible;
};
// Reads one child's sizes on an axis. Both the calculation and the placement go through here, so
// they see the same force-expand rule.
ChildSizes SizesOf(HorizontalOrVerticalLayoutGroup* self, RectTransform* child, int32_t axis)
{
    ChildSizes sizes{};
    LayoutUtility::GetSizes(child, axis, sizes.min, sizes.preferred, sizes.flexible);
    // Force expand raises the flexible size to at least 1, which gives every child a share of the
    // surplus; a child that asks for 3 keeps 3.
    if (axis == 0 ? self->m_ChildForceExpandWidth : self->m_ChildForceExpandHeight)
        sizes.flexible = std::max(sizes.flexible, 1.0f);
    return sizes;
}

// Adds up the children on the group's main axis and takes the largest child on the cross axis,
// then stores the totals that SetChildrenAlongAxis reads back.
void CalcAlongAxis(HorizontalOrVerticalLayoutGroup* self, int32_t axis, bool isVertical)
{
    const float padding = float(PaddingTotal(self, axis));
    float totalMin = padding, totalPreferred = padding, totalFlexible = 0.0f;
    // True on the cross axis: a column (isVertical true) on axis 0, or a row (isVertical false) on
    // axis 1.
    const bool alongOtherAxis = isVertical != (axis == 1);
    const int32_t count = self->m_RectChildren->Count();
    for (int32_t i = 0; i < count; ++i)
    {
        const ChildSizes sizes = SizesOf(self, self->m_RectChildren->Item(i), axis);
        if (alongOtherAxis)
        {
            // Children lie side by side across this axis, so the group needs room only for the
            // largest one plus the padding.
            totalMin = std::max(sizes.min + padding, totalMin);
            totalPreferred = std::max(sizes.preferred + padding, totalPreferred);
            totalFlexible = std::max(sizes.flexible, totalFlexible);
        }
        else
        {
            // Each child brings one spacing with it; the surplus one is taken off after the loop.
            // With padding 10, spacing 5 and minimums 20 and 30 the sum is 70, then 65.
            totalMin += sizes.min + self->m_Spacing;
            totalPreferred += sizes.preferred + self->m_Spacing;
            totalFlexible += sizes.flexible;
        }
    }
    // There is one gap fewer than there are children. An empty group added no spacing, so nothing
    // may be subtracted and its size stays the padding alone.
    if (!alongOtherAxis && count > 0)
    {
        totalMin -= self->m_Spacing;
        totalPreferred -= self->m_Spacing;
    }
    // A child's minimum may exceed its preferred size; this keeps the preferred total from falling
    // below the minimum total, which the interpolation during placement relies on.
    totalPreferred = std::max(totalMin, totalPreferred);
    self->SetLayoutInputForAxis(totalMin, totalPreferred, totalFlexible, axis);
}

// Places and sizes the children on one axis. On the main axis it reads the stored totals, so
// CalcAlongAxis must have run for the same axis with the current children.
void SetChildrenAlongAxis(HorizontalOrVerticalLayoutGroup* self, int32_t axis, bool isVertical)
{
    const float size = AxisValue(GroupRectSize(self->rectTransform()), axis);
    const bool alongOtherAxis = isVertical != (axis == 1);
    const int32_t count = self->m_RectChildren->Count();
    if (alongOtherAxis)
    {
        const float inner = size - float(PaddingTotal(self, axis));
        for (int32_t i = 0; i < count; ++i)
        {
            RectTransform* child = self->m_RectChildren->Item(i);
            const ChildSizes sizes = SizesOf(self, child, axis);
            // A flexible child may fill the inner space, others stop at their preferred size, and
            // none goes below its minimum. With inner 80, minimum 20 and preferred 50, a child
            // gets 50, or 80 if it is flexible.
            const float childSize = Mathf::Clamp(inner, sizes.min, sizes.flexible > 0.0f ? size : sizes.preferred);
            self->SetChildAlongAxis(child, axis, StartOffsetIn(self, axis, childSize, size), childSize);
        }
        return;
    }
    const float totalMin = self->GetTotalMinSize(axis);
    const float totalPreferred = self->GetTotalPreferredSize(axis);
    const float totalFlexible = self->GetTotalFlexibleSize(axis);
    float pos = float(PaddingStart(self, axis));
    // Alignment matters on the main axis only when space is left over and no child is flexible
    // enough to take it. StartOffsetIn adds the padding itself, so it is removed from the total
    // here.
    if (totalFlexible == 0.0f && totalPreferred < size)
        pos = StartOffsetIn(self, axis, totalPreferred - float(PaddingTotal(self, axis)), size);
    // 0 gives the children their minimum sizes and 1 their preferred ones: totals of 100 and 200
    // in a rect of 150 give 0.5. Equal totals skip the division, which would be by zero. Below the
    // minimum total the factor stays 0 and the children run past the rect.
    float minMaxLerp = 0.0f;
    if (totalMin != totalPreferred)
        minMaxLerp = Mathf::Clamp01((size - totalMin) / (totalPreferred - totalMin));
    // Space beyond the preferred total is shared by flexible weight: size 300, preferred 200 and
    // total flexible 4 give 25 per unit, so a child with flexible 2 grows by 50.
    float itemFlexibleMultiplier = 0.0f;
    if (size > totalPreferred && totalFlexible > 0.0f)
        itemFlexibleMultiplier = (size - totalPreferred) / totalFlexible;
    for (int32_t i = 0; i < count; ++i)
    {
        RectTransform* child = self->m_RectChildren->Item(i);
        const ChildSizes sizes = SizesOf(self, child, axis);
        const float childSize = Mathf::Lerp(sizes.min, sizes.preferred, minMaxLerp) + sizes.flexible * itemFlexibleMultiplier;
        self->SetChildAlongAxis(child, axis, pos, childSize);
        // The next child starts after this one and a spacing, so children keep the order of
        // m_RectChildren.
        pos += childSize + self->m_Spacing;
    }
}

// The constraint count as the layout uses it: data loaded with a count below 1 counts as 1.
int32_t ConstraintCount(GridLayoutGroup* self) { return std::max(1, self->m_ConstraintCount); }
// ceil(n / count - 0.001), the rows or columns the other count leaves.
int32_t CellsFor(int32_t n, int32_t count) { return CeilCount(float(n) / float(count) - 0.001f); }
// How many cells of one axis fit into the rect's size on it (the largest count when a cell and
// its spacing take no room).
int32_t FlexibleCount(GridLayoutGroup* self, int32_t axis)
{
    const float size = AxisValue(GroupRectSize(self->rectTransform()), axis);
    const float step = AxisValue(self->m_CellSize, axis) + AxisValue(self->m_Spacing, axis);
    if (step <= 0.0f)
        return INT_MAX;
    // N cells need only N - 1 spacings, so one spacing is added before dividing. Size 320 with
    // cells of 100 and spacing 10 gives 330 / 110 = 3 cells; the 0.001 keeps such an exact fit
    // from being rounded down to 2. A rect too small for one cell still counts as 1.
    return FloorCount((size - float(PaddingTotal(self, axis)) + AxisValue(self->m_Spacing, axis) + 0.001f) / step);
}

} // namespace

void LayoutGroup::SetDirty()
{
    // An inactive group requests nothing here; OnEnable calls this again when the group comes
    // back.
    if (IsActive())
        LayoutRebuilder::MarkLayoutForRebuild(rectTransform());
}

// The child list must exist before any layout step, since those steps use it without a null check.
void LayoutGroup::ctor()
{
    m_Padding = RectOffset::New();
    m_RectChildren = TalvexList_New<RectTransform*>();
}

// Rebuilds the list of children that take part in the layout. Derived groups call this before
// computing their own totals.
void LayoutGroup::CalculateLayoutInputHorizontal()
{
    m_RectChildren->Clear();
    RectTransform* rect = rectTransform();
    TalvexList<Component*>* ignorers = ComponentListPool::Get();
    // Uses the cached child list when there is one and otherwise walks the transform's children,
    // where a child that is not a RectTransform comes back null and is skipped.
    TalvexList<RectTransform*>* cached = Layout_RectChildren(rect);
    const int32_t childCount = cached != nullptr ? cached->Count() : rect->childCount();
    for (int32_t i = 0; i < childCount; ++i)
    {
        RectTransform* child = cached != nullptr ? cached->Item(i).Get() : TalvexAs<RectTransform>(rect->GetChild(i));
        if (child == nullptr || !child->gameObject()->activeInHierarchy())
            continue;
        Layout_GetComponents(child, TalvexClassOf<ILayoutIgnorer>(), ignorers);
        bool ignored = false;
        for (int32_t k = 0; k < ignorers->Count() && !ignored; ++k)
            ignored = IgnoreLayoutCall::Call(reinterpret_cast<ILayoutIgnorer*>(ignorers->Item(k).Get()));
        if (!ignored)
            m_RectChildren->Add(child);
    }
    // The pooled list is borrowed for the whole loop and handed back once, so an early return
    // added above would have to release it too.
    ComponentListPool::Release(ignorers);
    // Drops the record of driven children; the SetLayout steps add the current ones again, so a
    // child that left the group does not stay driven.
    m_Tracker.Clear();
}

// Stores the result of a calculation step for one axis and leaves the other axis as it was, so the
// two passes do not overwrite each other.
void LayoutGroup::SetLayoutInputForAxis(float totalMin, float totalPreferred, float totalFlexible, int32_t axis)
{
    m_TotalMinSize = WithAxis(m_TotalMinSize, axis, totalMin);
    m_TotalPreferredSize = WithAxis(m_TotalPreferredSize, axis, totalPreferred);
    m_TotalFlexibleSize = WithAxis(m_TotalFlexibleSize, axis, totalFlexible);
}

// The size getters return what the last calculation stored and compute nothing, so they are only
// as fresh as the last layout pass.
float LayoutGroup::minWidth() { return m_TotalMinSize.x; }
float LayoutGroup::preferredWidth() { return m_TotalPreferredSize.x; }
float LayoutGroup::flexibleWidth() { return m_TotalFlexibleSize.x; }
float LayoutGroup::minHeight() { return m_TotalMinSize.y; }
float LayoutGroup::preferredHeight() { return m_TotalPreferredSize.y; }
float LayoutGroup::flexibleHeight() { return m_TotalFlexibleSize.y; }
int32_t LayoutGroup::layoutPriority() { return 0; }
TextAnchor LayoutGroup::childAlignment() { return m_ChildAlignment; }
// Empty body registered below for the layout steps that the base class leaves to derived groups.
void LayoutGroup::Nothing() {}

void LayoutGroup::OnEnable() { SetDirty(); }
void LayoutGroup::OnDisable()
{
    // Releases the driven children, then marks the rect directly, because SetDirty would do
    // nothing for a group that is no longer active.
    m_Tracker.Clear();
    LayoutRebuilder::MarkLayoutForRebuild(rectTransform());
}
void LayoutGroup::OnRectTransformDimensionsChange()
{
    // A group whose parent also has a layout group does not mark itself when its size changes.
    if (isRootLayoutGroup())
        SetDirty();
}

void HorizontalOrVerticalLayoutGroup::ctor()
{
    // The base constructor creates the padding and the child list. With both force-expand flags
    // on, children share the surplus space by default.
    LayoutGroup::ctor();
    m_ChildForceExpandWidth = true;
    m_ChildForceExpandHeight = true;
}
float HorizontalOrVerticalLayoutGroup::spacing() { return m_Spacing; }
bool HorizontalOrVerticalLayoutGroup::childForceExpandWidth() { return m_ChildForceExpandWidth; }
bool HorizontalOrVerticalLayoutGroup::childForceExpandHeight() { return m_ChildForceExpandHeight; }

void HorizontalLayoutGroup::CalculateLayoutInputHorizontal()
{
    // The base step fills m_RectChildren, which CalcAlongAxis reads, so this order must hold.
    LayoutGroup::CalculateLayoutInputHorizontal();
    CalcAlongAxis(this, 0, false);
}
// The vertical steps do not gather children again; they work on the list left by the horizontal
// calculation.
void HorizontalLayoutGroup::CalculateLayoutInputVertical() { CalcAlongAxis(this, 1, false); }
void HorizontalLayoutGroup::SetLayoutHorizontal() { SetChildrenAlongAxis(this, 0, false); }
void HorizontalLayoutGroup::SetLayoutVertical() { SetChildrenAlongAxis(this, 1, false); }
void VerticalLayoutGroup::CalculateLayoutInputHorizontal()
{
    // Same order as in the row group: gather the children first, then measure them, here with
    // isVertical set to true.
    LayoutGroup::CalculateLayoutInputHorizontal();
    CalcAlongAxis(this, 0, true);
}
void VerticalLayoutGroup::CalculateLayoutInputVertical() { CalcAlongAxis(this, 1, true); }
void VerticalLayoutGroup::SetLayoutHorizontal() { SetChildrenAlongAxis(this, 0, true); }
void VerticalLayoutGroup::SetLayoutVertical() { SetChildrenAlongAxis(this, 1, true); }

// ---- Grid -----------------------------------------------------------------------------------
void GridLayoutGroup::ctor()
{
    LayoutGroup::ctor();
    m_CellSize = Vector2{100.0f, 100.0f};
    m_ConstraintCount = 2;
}
GridCorner GridLayoutGroup::startCorner() { return m_StartCorner; }
GridAxis GridLayoutGroup::startAxis() { return m_StartAxis; }
Vector2 GridLayoutGroup::cellSize() { return m_CellSize; }
Vector2 GridLayoutGroup::spacing() { return m_Spacing; }
GridConstraint GridLayoutGroup::constraint() { return m_Constraint; }

// Works out the column counts for the smallest and the preferred width. A fixed row or column
// count makes the two equal.
void GridLayoutGroup::CalculateLayoutInputHorizontal()
{
    LayoutGroup::CalculateLayoutInputHorizontal();
    const int32_t n = m_RectChildren->Count();
    int32_t minColumns, preferredColumns;
    if (m_Constraint == GridConstraint_FixedColumnCount)
        minColumns = preferredColumns = ConstraintCount(this);
    else if (m_Constraint == GridConstraint_FixedRowCount)
        minColumns = preferredColumns = CellsFor(n, ConstraintCount(this));
    else
    {
        // Without a constraint the grid can shrink to one column and prefers a roughly square
        // shape: 10 children give ceil(3.16) = 4 columns.
        minColumns = 1;
        preferredColumns = CeilCount(std::sqrt(float(n)));
    }
    const float padding = float(PaddingH(m_Padding));
    const float step = m_CellSize.x + m_Spacing.x;
    // Each column counts a cell and a spacing, and the last spacing is taken off: 4 columns of 100
    // with spacing 10 need 440 - 10 = 430 plus padding.
    SetLayoutInputForAxis(padding + step * float(minColumns) - m_Spacing.x, padding + step * float(preferredColumns) - m_Spacing.x, -1.0f, 0);
}

// Without a constraint the row count depends on how many columns fit the rect's current width, so
// the width must be settled before this step runs.
void GridLayoutGroup::CalculateLayoutInputVertical()
{
    const int32_t n = m_RectChildren->Count();
    int32_t rows;
    if (m_Constraint == GridConstraint_FixedColumnCount)
        rows = CellsFor(n, ConstraintCount(this));
    else if (m_Constraint == GridConstraint_FixedRowCount)
        rows = ConstraintCount(this);
    else
        rows = CeilCount(float(n) / float(FlexibleCount(this, 0)));
    // Minimum and preferred height are the same, since the row count is already fixed: 3 rows of
    // 100 with spacing 10 need 320 plus padding.
    const float minSpace = float(PaddingV(m_Padding)) + (m_CellSize.y + m_Spacing.y) * float(rows) - m_Spacing.y;
    SetLayoutInputForAxis(minSpace, minSpace, -1.0f, 1);
}

// Sets only anchors and size. A cell's position depends on the counts of both axes, so
// SetLayoutVertical places the children on both.
void GridLayoutGroup::SetLayoutHorizontal()
{
    for (int32_t i = 0; i < m_RectChildren->Count(); ++i)
    {
        RectTransform* child = m_RectChildren->Item(i);
        m_Tracker.Add(this, child, kDrivenPlacement);
        // Both anchors sit on the parent's top left corner; with anchors at a single point,
        // sizeDelta is the child's actual size.
        child->set_anchorMin(Vector2{0.0f, 1.0f});
        child->set_anchorMax(Vector2{0.0f, 1.0f});
        child->set_sizeDelta(m_CellSize);
    }
}

void GridLayoutGroup::SetLayoutVertical()
{
    const int32_t n = m_RectChildren->Count();
    int32_t countX, countY;
    if (m_Constraint == GridConstraint_FixedColumnCount)
    {
        countX = ConstraintCount(this);
        // CellsFor takes 0.001 off before rounding up, so exact quotients are kept: 6 children in
        // 3 columns give ceil(1.999) = 2 rows, and 7 give ceil(2.332) = 3.
        countY = CellsFor(n, countX);
    }
    else if (m_Constraint == GridConstraint_FixedRowCount)
    {
        countY = ConstraintCount(this);
        countX = CellsFor(n, countY);
    }
    else
    {
        // Without a constraint, both counts are the number of cells that fit, which can be far
        // more than there are children; the clamps below cut them down.
        countX = FlexibleCount(this, 0);
        countY = FlexibleCount(this, 1);
    }
    // Splits the corner value into two flags: odd values fill from the right, and values 2 and 3
    // fill from the bottom.
    const int32_t cornerX = int32_t(m_StartCorner) % 2;
    const int32_t cornerY = int32_t(m_StartCorner) / 2;
    // cellsPerMainAxis is where a line wraps; actualX and actualY are the cells really occupied,
    // which alignment and mirroring use. For 7 children, counts of 3 by 5 and a horizontal start
    // axis, lines wrap at 3 and the block is 3 by 3.
    int32_t cellsPerMainAxis, actualX, actualY;
    if (m_StartAxis == GridAxis_Horizontal)
    {
        cellsPerMainAxis = std::max(1, countX);
        // The inner max keeps the upper bound at 1 or more for an empty grid, because std::clamp
        // requires a lower bound no greater than the upper one.
        actualX = std::clamp(countX, 1, std::max(1, n));
        actualY = std::clamp(countY, 1, std::max(1, CeilCount(float(n) / float(cellsPerMainAxis))));
    }
    else
    {
        cellsPerMainAxis = std::max(1, countY);
        actualY = std::clamp(countY, 1, std::max(1, n));
        actualX = std::clamp(countX, 1, std::max(1, CeilCount(float(n) / float(cellsPerMainAxis))));
    }
    const Vector2 cell = m_CellSize, spacing = m_Spacing;
    // Size of the occupied block without padding, which GetStartOffset adds itself.
    const Vector2 required{float(actualX) * cell.x + float(actualX - 1) * spacing.x, float(actualY) * cell.y + float(actualY - 1) * spacing.y};
    const Vector2 start{GetStartOffset(0, required.x), GetStartOffset(1, required.y)};
    for (int32_t i = 0; i < n; ++i)
    {
        int32_t column, row;
        if (m_StartAxis == GridAxis_Horizontal)
        {
            // Fills line by line: with 3 cells per line, child 4 lands in column 1 of row 1. The
            // other branch swaps the two roles.
            column = i % cellsPerMainAxis;
            row = i / cellsPerMainAxis;
        }
        else
        {
            column = i / cellsPerMainAxis;
            row = i % cellsPerMainAxis;
        }
        // Mirrors the index within the occupied block rather than the full capacity: with 3
        // columns in use, column 0 becomes 2.
        if (cornerX == 1)
            column = actualX - 1 - column;
        if (cornerY == 1)
            row = actualY - 1 - row;
        RectTransform* child = m_RectChildren->Item(i);
        SetChildAlongAxis(child, 0, start.x + (cell.x + spacing.x) * float(column), cell.x);
        SetChildAlongAxis(child, 1, start.y + (cell.y + spacing.y) * float(row), cell.y);
    }
}

// ---- LayoutGroup ------------------------------------------------------------------------------
RectTransform* LayoutGroup::rectTransform()
{
    // Looked up on first use and kept, as nearly every layout step needs it.
    if (m_Rect == nullptr)
        m_Rect = GetComponent<RectTransform>();
    return m_Rect;
}
TalvexList<RectTransform*>* LayoutGroup::rectChildren() { return m_RectChildren; }
RectOffset* LayoutGroup::padding() { return m_Padding; }
void LayoutGroup::set_padding(RectOffset* value)
{
    // The reference counterpart of SetGroupStruct, with a rebuild only when SetClass reports a
    // change.
    if (SetPropertyUtility::SetClass(m_Padding, value))
        SetDirty();
}
void LayoutGroup::set_childAlignment(TextAnchor value) { SetGroupStruct(this, m_ChildAlignment, value); }

// Looks only at the direct parent: a layout group further up, with a plain object between, still
// leaves this one a root.
bool LayoutGroup::isRootLayoutGroup()
{
    Transform* parent = transform()->parent();
    return parent == nullptr || !Alive(parent->GetComponent(TypeOf<ILayoutGroup>()));
}

// Reads the group's rect on each call; code that already holds the size calls StartOffsetIn
// directly.
float LayoutGroup::GetStartOffset(int32_t axis, float requiredSpaceWithoutPadding)
{
    return StartOffsetIn(this, axis, requiredSpaceWithoutPadding, AxisValue(GroupRectSize(rectTransform()), axis));
}

namespace
{
float StartOffsetIn(LayoutGroup* self, int32_t axis, float requiredSpaceWithoutPadding, float available)
{
    const float requiredSpace = requiredSpaceWithoutPadding + float(PaddingTotal(self, axis));
    const float surplus = available - requiredSpace;
    const int32_t alignment = int32_t(self->m_ChildAlignment);
    // The alignment value is read as a 3 by 3 table: the remainder picks left, centre or right and
    // the quotient top, middle or bottom, as 0, 0.5 or 1. Value 5 gives 1 horizontally and 0.5
    // vertically.
    const float fraction = float(axis == 0 ? alignment % 3 : alignment / 3) * 0.5f;
    // With 200 available, content of 100 and padding of 10 on each side, the surplus is 80 and
    // centring starts at 10 + 40 = 50. A negative surplus makes centred content overflow on both
    // sides.
    return float(PaddingStart(self, axis)) + surplus * fraction;
}
} // namespace

void LayoutGroup::SetChildAlongAxis(RectTransform* rect, int32_t axis, float pos, float size)
{
    if (rect == nullptr)
        return;
    // Records the child as driven by this group before changing it; the record lasts until
    // m_Tracker is cleared.
    m_Tracker.Add(this, rect, kDrivenPlacement);
    // Positions count from the left or top edge, so a larger value on axis 1 moves the child down.
    rect->SetInsetAndSizeFromParentEdge(axis == 0 ? Edge_Left : Edge_Top, pos, size);
}

float LayoutGroup::GetTotalMinSize(int32_t axis) { return AxisValue(m_TotalMinSize, axis); }
float LayoutGroup::GetTotalPreferredSize(int32_t axis) { return AxisValue(m_TotalPreferredSize, axis); }
float LayoutGroup::GetTotalFlexibleSize(int32_t axis) { return AxisValue(m_TotalFlexibleSize, axis); }
void LayoutGroup::OnTransformChildrenChanged() { SetDirty(); }

void HorizontalOrVerticalLayoutGroup::set_spacing(float value) { SetGroupStruct(this, m_Spacing, value); }
void HorizontalOrVerticalLayoutGroup::set_childForceExpandWidth(bool value)
{
    SetGroupStruct(this, m_ChildForceExpandWidth, value);
}
void HorizontalOrVerticalLayoutGroup::set_childForceExpandHeight(bool value)
{
    SetGroupStruct(this, m_ChildForceExpandHeight, value);
}

void GridLayoutGroup::set_startCorner(GridCorner value) { SetGroupStruct(this, m_StartCorner, value); }
void GridLayoutGroup::set_startAxis(GridAxis value) { SetGroupStruct(this, m_StartAxis, value); }
void GridLayoutGroup::set_cellSize(Vector2 value) { SetGroupStruct(this, m_CellSize, value); }
void GridLayoutGroup::set_spacing(Vector2 value) { SetGroupStruct(this, m_Spacing, value); }
void GridLayoutGroup::set_constraint(GridConstraint value) { SetGroupStruct(this, m_Constraint, value); }
void GridLayoutGroup::set_constraintCount(int32_t value)
{
    // Raises 0 or a negative count to 1 before it is stored.
    SetGroupStruct(this, m_ConstraintCount, std::max(1, value));
}

} // namespace KyrelEngine::UI

using namespace KyrelEngine;
using namespace KyrelEngine::UI;

TALVEX_REGISTERS(TextAnchor, GridCorner, GridAxis, GridConstraint);
#include "LayoutGroups.talvex.h"

TALVEX_CLASS(LayoutGroup, UIBehaviour, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "LayoutGroup", kTalvexTypeAttrPublic | kTalvexTypeAttrAbstract)
{
    // Every group needs a RectTransform beside it, which rectTransform() looks up and the layout
    // steps use without a null check.
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::RequireComponent, TalvexTypeOf<KyrelEngine::RectTransform>());
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::DisallowMultipleComponent);
    TALVEX_IMPLEMENTS(ILayoutElement);
    TALVEX_IMPLEMENTS(ILayoutController);
    TALVEX_IMPLEMENTS(ILayoutGroup);
    TALVEX_FIELD(m_Padding, kTalvexFieldFamily);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_ChildAlignment, kTalvexFieldFamily);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    // Lets data saved under the earlier field name still load into m_ChildAlignment.
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::FormerlySerializedAsAttribute, "m_Alignment");
    TALVEX_FIELD(m_Rect, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_Tracker, kTalvexFieldFamily | kTalvexFieldNotSerialized);
    // These are rebuilt by each layout pass, so they are kept out of the saved data.
    TALVEX_FIELDS(kTalvexFieldPrivate | kTalvexFieldNotSerialized, m_TotalMinSize, m_TotalPreferredSize, m_TotalFlexibleSize,
        m_RectChildren);
    TALVEX_CONSTRUCTOR(LayoutGroup::ctor);
    TALVEX_PROPERTIES(kTalvexMethodPublic, padding, childAlignment);
    TALVEX_GETTERS(kTalvexMethodFamily, rectTransform, rectChildren);
    TALVEX_METHOD("get_isRootLayoutGroup", LayoutGroup::isRootLayoutGroup, kTalvexMethodPrivate);
    TALVEX_VIRTUAL_METHODS(kTalvexMethodFamily, OnEnable, OnDisable, OnRectTransformDimensionsChange, OnTransformChildrenChanged);
    // An animation can change fields without going through the setters, so the callback is bound
    // straight to SetDirty.
    TALVEX_VIRTUAL_METHOD("OnDidApplyAnimationProperties", LayoutGroup::SetDirty, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("CalculateLayoutInputHorizontal", LayoutGroup::CalculateLayoutInputHorizontal, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("CalculateLayoutInputVertical", LayoutGroup::Nothing, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_minWidth", LayoutGroup::minWidth, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_preferredWidth", LayoutGroup::preferredWidth, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_flexibleWidth", LayoutGroup::flexibleWidth, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_minHeight", LayoutGroup::minHeight, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_preferredHeight", LayoutGroup::preferredHeight, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_flexibleHeight", LayoutGroup::flexibleHeight, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_layoutPriority", LayoutGroup::layoutPriority, kTalvexMethodPublic);
    // The base class registers empty placement steps, so the virtual slots exist for the row,
    // column and grid groups to fill.
    TALVEX_VIRTUAL_METHOD("SetLayoutHorizontal", LayoutGroup::Nothing, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("SetLayoutVertical", LayoutGroup::Nothing, kTalvexMethodPublic);
    TALVEX_METHODS(kTalvexMethodFamily, GetTotalMinSize, GetTotalPreferredSize, GetTotalFlexibleSize, GetStartOffset,
        SetLayoutInputForAxis, SetChildAlongAxis, SetDirty);
}

TALVEX_CLASS(HorizontalOrVerticalLayoutGroup, LayoutGroup, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "HorizontalOrVerticalLayoutGroup",
             kTalvexTypeAttrPublic | kTalvexTypeAttrAbstract)
{
    TALVEX_FIELD(m_Spacing, kTalvexFieldFamily);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_ChildForceExpandWidth, kTalvexFieldFamily);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_ChildForceExpandHeight, kTalvexFieldFamily);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_CONSTRUCTOR(HorizontalOrVerticalLayoutGroup::ctor);
    TALVEX_METHOD("get_spacing", HorizontalOrVerticalLayoutGroup::spacing, kTalvexMethodPublic);
    TALVEX_METHODS(kTalvexMethodPublic, set_spacing, set_childForceExpandWidth, set_childForceExpandHeight);
    TALVEX_METHOD("get_childForceExpandWidth", HorizontalOrVerticalLayoutGroup::childForceExpandWidth, kTalvexMethodPublic);
    TALVEX_METHOD("get_childForceExpandHeight", HorizontalOrVerticalLayoutGroup::childForceExpandHeight, kTalvexMethodPublic);
    // These two are free functions that take the group as their first argument, registered here as
    // methods of the class.
    TALVEX_METHOD("CalcAlongAxis", CalcAlongAxis, kTalvexMethodFamily);
    TALVEX_METHOD("SetChildrenAlongAxis", SetChildrenAlongAxis, kTalvexMethodFamily);
}

#include "LayoutGroups.talvex.h"

TALVEX_MORE_OF(HorizontalLayoutGroup)
{
    // Reuses the shared base constructor, since a row needs no further starting values; the column
    // class below does the same.
    TALVEX_CONSTRUCTOR(HorizontalOrVerticalLayoutGroup::ctor);
}

TALVEX_MORE_OF(VerticalLayoutGroup)
{
    TALVEX_CONSTRUCTOR(HorizontalOrVerticalLayoutGroup::ctor);
}
