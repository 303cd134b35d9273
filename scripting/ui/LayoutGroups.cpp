#include <climits>
#include <cmath>
#include "scripting/ui/AutoLayout.h"

namespace KyrelEngine::UI
{
namespace
{
using IgnoreLayoutCall = TalvexVirtualCall<ILayoutIgnorer, "get_ignoreLayout", bool(ILayoutIgnorer*)>;

// Float counts as integers: a count beyond the integers (or not a number) is the largest one,
// never an undefined conversion.
int32_t CeilCount(float value) { return value <= 0.0f ? 0 : value >= float(INT_MAX) ? INT_MAX : int32_t(std::ceil(value)); }
int32_t FloorCount(float value) { return !(value < float(INT_MAX)) ? INT_MAX : value <= 1.0f ? 1 : int32_t(std::floor(value)); }

Vector2 WithAxis(Vector2 v, int32_t axis, float value)
{
    (axis == 0 ? v.x : v.y) = value;
    return v;
}
float AxisValue(Vector2 v, int32_t axis) { return axis == 0 ? v.x : v.y; }
Vector2 GroupRectSize(RectTransform* rect)
{
    const Rect r = RectTransform_get_rect(rect);
    return Vector2{r.m_Width, r.m_Height};
}

// The start offset within a rect of the given size on the axis (the group's own, read once).
float StartOffsetIn(LayoutGroup* self, int32_t axis, float requiredSpaceWithoutPadding, float available);

void LayoutGroup_SetDirty(LayoutGroup* self)
{
    if (EventSystems::UIBehaviour_IsActive(self))
        LayoutRebuilder_MarkLayoutForRebuild(LayoutGroup_get_rectTransform(self));
}

template<typename T>
void SetGroupStruct(LayoutGroup* self, T& field, T value)
{
    if (SetPropertyUtility_SetStruct(field, value))
        LayoutGroup_SetDirty(self);
}

void LayoutGroup_ctor(LayoutGroup* self)
{
    self->m_Padding = RectOffset_New();
    self->m_RectChildren = TalvexList_New<RectTransform*>();
}

int32_t PaddingH(RectOffset* padding) { return padding != nullptr ? RectOffset_get_horizontal(padding) : 0; }
int32_t PaddingV(RectOffset* padding) { return padding != nullptr ? RectOffset_get_vertical(padding) : 0; }
int32_t PaddingTotal(LayoutGroup* self, int32_t axis) { return axis == 0 ? PaddingH(self->m_Padding) : PaddingV(self->m_Padding); }
int32_t PaddingStart(LayoutGroup* self, int32_t axis)
{
    if (self->m_Padding == nullptr)
        return 0;
    return axis == 0 ? RectOffset_get_left(self->m_Padding) : RectOffset_get_top(self->m_Padding);
}

void LayoutGroup_CalculateLayoutInputHorizontal(LayoutGroup* self)
{
    TalvexList_Clear(self->m_RectChildren);
    RectTransform* rect = LayoutGroup_get_rectTransform(self);
    TalvexList<Component*>* ignorers = ComponentListPool_Get();
    TalvexList<RectTransform*>* cached = Layout_RectChildren(rect);
    const int32_t childCount = cached != nullptr ? TalvexList_get_Count(cached) : Transform_get_childCount(rect);
    for (int32_t i = 0; i < childCount; ++i)
    {
        RectTransform* child = cached != nullptr ? TalvexList_get_Item(cached, i) : TalvexAs<RectTransform>(Transform_GetChild(rect, i));
        if (child == nullptr || !GameObject_get_activeInHierarchy(Component_get_gameObject(child)))
            continue;
        Layout_GetComponents(child, TalvexClassOf<ILayoutIgnorer>(), ignorers);
        bool ignored = false;
        for (int32_t k = 0; k < TalvexList_get_Count(ignorers) && !ignored; ++k)
            ignored = IgnoreLayoutCall::Call(reinterpret_cast<ILayoutIgnorer*>(TalvexList_get_Item(ignorers, k)));
        if (!ignored)
            TalvexList_Add(self->m_RectChildren, child);
    }
    ComponentListPool_Release(ignorers);
    DrivenRectTransformTracker_Clear(&self->m_Tracker);
}

void LayoutGroup_SetLayoutInputForAxis(LayoutGroup* self, float totalMin, float totalPreferred, float totalFlexible, int32_t axis)
{
    self->m_TotalMinSize = WithAxis(self->m_TotalMinSize, axis, totalMin);
    self->m_TotalPreferredSize = WithAxis(self->m_TotalPreferredSize, axis, totalPreferred);
    self->m_TotalFlexibleSize = WithAxis(self->m_TotalFlexibleSize, axis, totalFlexible);
}

float LayoutGroup_get_minWidth(LayoutGroup* self) { return self->m_TotalMinSize.x; }
float LayoutGroup_get_preferredWidth(LayoutGroup* self) { return self->m_TotalPreferredSize.x; }
float LayoutGroup_get_flexibleWidth(LayoutGroup* self) { return self->m_TotalFlexibleSize.x; }
float LayoutGroup_get_minHeight(LayoutGroup* self) { return self->m_TotalMinSize.y; }
float LayoutGroup_get_preferredHeight(LayoutGroup* self) { return self->m_TotalPreferredSize.y; }
float LayoutGroup_get_flexibleHeight(LayoutGroup* self) { return self->m_TotalFlexibleSize.y; }
int32_t LayoutGroup_get_layoutPriority(LayoutGroup*) { return 0; }
TextAnchor LayoutGroup_get_childAlignment(LayoutGroup* self) { return self->m_ChildAlignment; }
void LayoutGroup_Nothing(LayoutGroup*) {}

void LayoutGroup_OnEnable(LayoutGroup* self) { LayoutGroup_SetDirty(self); }
void LayoutGroup_OnDisable(LayoutGroup* self)
{
    DrivenRectTransformTracker_Clear(&self->m_Tracker);
    LayoutRebuilder_MarkLayoutForRebuild(LayoutGroup_get_rectTransform(self));
}
void LayoutGroup_OnRectTransformDimensionsChange(LayoutGroup* self)
{
    if (LayoutGroup_get_isRootLayoutGroup(self))
        LayoutGroup_SetDirty(self);
}

// ---- Horizontal or vertical -------------------------------------------------------------------
struct ChildSizes
{
    float min, preferred, flexible;
};
ChildSizes SizesOf(HorizontalOrVerticalLayoutGroup* self, RectTransform* child, int32_t axis)
{
    ChildSizes sizes{};
    LayoutUtility_GetSizes(child, axis, sizes.min, sizes.preferred, sizes.flexible);
    if (axis == 0 ? self->m_ChildForceExpandWidth : self->m_ChildForceExpandHeight)
        sizes.flexible = std::max(sizes.flexible, 1.0f);
    return sizes;
}

void CalcAlongAxis(HorizontalOrVerticalLayoutGroup* self, int32_t axis, bool isVertical)
{
    const float padding = float(PaddingTotal(self, axis));
    float totalMin = padding, totalPreferred = padding, totalFlexible = 0.0f;
    const bool alongOtherAxis = isVertical != (axis == 1);
    const int32_t count = TalvexList_get_Count(self->m_RectChildren);
    for (int32_t i = 0; i < count; ++i)
    {
        const ChildSizes sizes = SizesOf(self, TalvexList_get_Item(self->m_RectChildren, i), axis);
        if (alongOtherAxis)
        {
            totalMin = std::max(sizes.min + padding, totalMin);
            totalPreferred = std::max(sizes.preferred + padding, totalPreferred);
            totalFlexible = std::max(sizes.flexible, totalFlexible);
        }
        else
        {
            totalMin += sizes.min + self->m_Spacing;
            totalPreferred += sizes.preferred + self->m_Spacing;
            totalFlexible += sizes.flexible;
        }
    }
    if (!alongOtherAxis && count > 0)
    {
        totalMin -= self->m_Spacing;
        totalPreferred -= self->m_Spacing;
    }
    totalPreferred = std::max(totalMin, totalPreferred);
    LayoutGroup_SetLayoutInputForAxis(self, totalMin, totalPreferred, totalFlexible, axis);
}

void SetChildrenAlongAxis(HorizontalOrVerticalLayoutGroup* self, int32_t axis, bool isVertical)
{
    const float size = AxisValue(GroupRectSize(LayoutGroup_get_rectTransform(self)), axis);
    const bool alongOtherAxis = isVertical != (axis == 1);
    const int32_t count = TalvexList_get_Count(self->m_RectChildren);
    if (alongOtherAxis)
    {
        const float inner = size - float(PaddingTotal(self, axis));
        for (int32_t i = 0; i < count; ++i)
        {
            RectTransform* child = TalvexList_get_Item(self->m_RectChildren, i);
            const ChildSizes sizes = SizesOf(self, child, axis);
            const float childSize = Mathf_Clamp(inner, sizes.min, sizes.flexible > 0.0f ? size : sizes.preferred);
            LayoutGroup_SetChildAlongAxis(self, child, axis, StartOffsetIn(self, axis, childSize, size), childSize);
        }
        return;
    }
    const float totalMin = LayoutGroup_GetTotalMinSize(self, axis);
    const float totalPreferred = LayoutGroup_GetTotalPreferredSize(self, axis);
    const float totalFlexible = LayoutGroup_GetTotalFlexibleSize(self, axis);
    float pos = float(PaddingStart(self, axis));
    if (totalFlexible == 0.0f && totalPreferred < size)
        pos = StartOffsetIn(self, axis, totalPreferred - float(PaddingTotal(self, axis)), size);
    float minMaxLerp = 0.0f;
    if (totalMin != totalPreferred)
        minMaxLerp = Mathf_Clamp01((size - totalMin) / (totalPreferred - totalMin));
    float itemFlexibleMultiplier = 0.0f;
    if (size > totalPreferred && totalFlexible > 0.0f)
        itemFlexibleMultiplier = (size - totalPreferred) / totalFlexible;
    for (int32_t i = 0; i < count; ++i)
    {
        RectTransform* child = TalvexList_get_Item(self->m_RectChildren, i);
        const ChildSizes sizes = SizesOf(self, child, axis);
        const float childSize = Mathf_Lerp(sizes.min, sizes.preferred, minMaxLerp) + sizes.flexible * itemFlexibleMultiplier;
        LayoutGroup_SetChildAlongAxis(self, child, axis, pos, childSize);
        pos += childSize + self->m_Spacing;
    }
}

void HorizontalOrVerticalLayoutGroup_ctor(HorizontalOrVerticalLayoutGroup* self)
{
    LayoutGroup_ctor(self);
    self->m_ChildForceExpandWidth = true;
    self->m_ChildForceExpandHeight = true;
}
float HorizontalOrVerticalLayoutGroup_get_spacing(HorizontalOrVerticalLayoutGroup* self) { return self->m_Spacing; }
bool HorizontalOrVerticalLayoutGroup_get_childForceExpandWidth(HorizontalOrVerticalLayoutGroup* self) { return self->m_ChildForceExpandWidth; }
bool HorizontalOrVerticalLayoutGroup_get_childForceExpandHeight(HorizontalOrVerticalLayoutGroup* self) { return self->m_ChildForceExpandHeight; }

void HorizontalLayoutGroup_CalculateLayoutInputHorizontal(HorizontalLayoutGroup* self)
{
    LayoutGroup_CalculateLayoutInputHorizontal(self);
    CalcAlongAxis(self, 0, false);
}
void HorizontalLayoutGroup_CalculateLayoutInputVertical(HorizontalLayoutGroup* self) { CalcAlongAxis(self, 1, false); }
void HorizontalLayoutGroup_SetLayoutHorizontal(HorizontalLayoutGroup* self) { SetChildrenAlongAxis(self, 0, false); }
void HorizontalLayoutGroup_SetLayoutVertical(HorizontalLayoutGroup* self) { SetChildrenAlongAxis(self, 1, false); }
void VerticalLayoutGroup_CalculateLayoutInputHorizontal(VerticalLayoutGroup* self)
{
    LayoutGroup_CalculateLayoutInputHorizontal(self);
    CalcAlongAxis(self, 0, true);
}
void VerticalLayoutGroup_CalculateLayoutInputVertical(VerticalLayoutGroup* self) { CalcAlongAxis(self, 1, true); }
void VerticalLayoutGroup_SetLayoutHorizontal(VerticalLayoutGroup* self) { SetChildrenAlongAxis(self, 0, true); }
void VerticalLayoutGroup_SetLayoutVertical(VerticalLayoutGroup* self) { SetChildrenAlongAxis(self, 1, true); }

// ---- Grid -----------------------------------------------------------------------------------
void GridLayoutGroup_ctor(GridLayoutGroup* self)
{
    LayoutGroup_ctor(self);
    self->m_CellSize = Vector2{100.0f, 100.0f};
    self->m_ConstraintCount = 2;
}
GridCorner GridLayoutGroup_get_startCorner(GridLayoutGroup* self) { return self->m_StartCorner; }
GridAxis GridLayoutGroup_get_startAxis(GridLayoutGroup* self) { return self->m_StartAxis; }
Vector2 GridLayoutGroup_get_cellSize(GridLayoutGroup* self) { return self->m_CellSize; }
Vector2 GridLayoutGroup_get_spacing(GridLayoutGroup* self) { return self->m_Spacing; }
GridConstraint GridLayoutGroup_get_constraint(GridLayoutGroup* self) { return self->m_Constraint; }

// The constraint count as the layout uses it: data loaded with a count below 1 counts as 1.
int32_t ConstraintCount(GridLayoutGroup* self) { return std::max(1, self->m_ConstraintCount); }
// ceil(n / count - 0.001), the rows or columns the other count leaves.
int32_t CellsFor(int32_t n, int32_t count) { return CeilCount(float(n) / float(count) - 0.001f); }
// How many cells of one axis fit into the rect's size on it (the largest count when a cell and
// its spacing take no room).
int32_t FlexibleCount(GridLayoutGroup* self, int32_t axis)
{
    const float size = AxisValue(GroupRectSize(LayoutGroup_get_rectTransform(self)), axis);
    const float step = AxisValue(self->m_CellSize, axis) + AxisValue(self->m_Spacing, axis);
    if (step <= 0.0f)
        return INT_MAX;
    return FloorCount((size - float(PaddingTotal(self, axis)) + AxisValue(self->m_Spacing, axis) + 0.001f) / step);
}

void GridLayoutGroup_CalculateLayoutInputHorizontal(GridLayoutGroup* self)
{
    LayoutGroup_CalculateLayoutInputHorizontal(self);
    const int32_t n = TalvexList_get_Count(self->m_RectChildren);
    int32_t minColumns, preferredColumns;
    if (self->m_Constraint == GridConstraint_FixedColumnCount)
        minColumns = preferredColumns = ConstraintCount(self);
    else if (self->m_Constraint == GridConstraint_FixedRowCount)
        minColumns = preferredColumns = CellsFor(n, ConstraintCount(self));
    else
    {
        minColumns = 1;
        preferredColumns = CeilCount(std::sqrt(float(n)));
    }
    const float padding = float(PaddingH(self->m_Padding));
    const float step = self->m_CellSize.x + self->m_Spacing.x;
    LayoutGroup_SetLayoutInputForAxis(self, padding + step * float(minColumns) - self->m_Spacing.x,
                                      padding + step * float(preferredColumns) - self->m_Spacing.x, -1.0f, 0);
}

void GridLayoutGroup_CalculateLayoutInputVertical(GridLayoutGroup* self)
{
    const int32_t n = TalvexList_get_Count(self->m_RectChildren);
    int32_t rows;
    if (self->m_Constraint == GridConstraint_FixedColumnCount)
        rows = CellsFor(n, ConstraintCount(self));
    else if (self->m_Constraint == GridConstraint_FixedRowCount)
        rows = ConstraintCount(self);
    else
        rows = CeilCount(float(n) / float(FlexibleCount(self, 0)));
    const float minSpace = float(PaddingV(self->m_Padding)) + (self->m_CellSize.y + self->m_Spacing.y) * float(rows) - self->m_Spacing.y;
    LayoutGroup_SetLayoutInputForAxis(self, minSpace, minSpace, -1.0f, 1);
}

void GridLayoutGroup_SetLayoutHorizontal(GridLayoutGroup* self)
{
    for (int32_t i = 0; i < TalvexList_get_Count(self->m_RectChildren); ++i)
    {
        RectTransform* child = TalvexList_get_Item(self->m_RectChildren, i);
        DrivenRectTransformTracker_Add(&self->m_Tracker, self, child, kDrivenPlacement);
        RectTransform_set_anchorMin(child, Vector2{0.0f, 1.0f});
        RectTransform_set_anchorMax(child, Vector2{0.0f, 1.0f});
        RectTransform_set_sizeDelta(child, self->m_CellSize);
    }
}

void GridLayoutGroup_SetLayoutVertical(GridLayoutGroup* self)
{
    const int32_t n = TalvexList_get_Count(self->m_RectChildren);
    int32_t countX, countY;
    if (self->m_Constraint == GridConstraint_FixedColumnCount)
    {
        countX = ConstraintCount(self);
        countY = CellsFor(n, countX);
    }
    else if (self->m_Constraint == GridConstraint_FixedRowCount)
    {
        countY = ConstraintCount(self);
        countX = CellsFor(n, countY);
    }
    else
    {
        countX = FlexibleCount(self, 0);
        countY = FlexibleCount(self, 1);
    }
    const int32_t cornerX = int32_t(self->m_StartCorner) % 2;
    const int32_t cornerY = int32_t(self->m_StartCorner) / 2;
    int32_t cellsPerMainAxis, actualX, actualY;
    if (self->m_StartAxis == GridAxis_Horizontal)
    {
        cellsPerMainAxis = std::max(1, countX);
        actualX = std::clamp(countX, 1, std::max(1, n));
        actualY = std::clamp(countY, 1, std::max(1, CeilCount(float(n) / float(cellsPerMainAxis))));
    }
    else
    {
        cellsPerMainAxis = std::max(1, countY);
        actualY = std::clamp(countY, 1, std::max(1, n));
        actualX = std::clamp(countX, 1, std::max(1, CeilCount(float(n) / float(cellsPerMainAxis))));
    }
    const Vector2 cell = self->m_CellSize, spacing = self->m_Spacing;
    const Vector2 required{float(actualX) * cell.x + float(actualX - 1) * spacing.x, float(actualY) * cell.y + float(actualY - 1) * spacing.y};
    const Vector2 start{LayoutGroup_GetStartOffset(self, 0, required.x), LayoutGroup_GetStartOffset(self, 1, required.y)};
    for (int32_t i = 0; i < n; ++i)
    {
        int32_t column, row;
        if (self->m_StartAxis == GridAxis_Horizontal)
        {
            column = i % cellsPerMainAxis;
            row = i / cellsPerMainAxis;
        }
        else
        {
            column = i / cellsPerMainAxis;
            row = i % cellsPerMainAxis;
        }
        if (cornerX == 1)
            column = actualX - 1 - column;
        if (cornerY == 1)
            row = actualY - 1 - row;
        RectTransform* child = TalvexList_get_Item(self->m_RectChildren, i);
        LayoutGroup_SetChildAlongAxis(self, child, 0, start.x + (cell.x + spacing.x) * float(column), cell.x);
        LayoutGroup_SetChildAlongAxis(self, child, 1, start.y + (cell.y + spacing.y) * float(row), cell.y);
    }
}
} // namespace

// ---- LayoutGroup ------------------------------------------------------------------------------
RectTransform* LayoutGroup_get_rectTransform(LayoutGroup* self)
{
    if (self->m_Rect == nullptr)
        self->m_Rect = Component_GetComponent<RectTransform>(self);
    return self->m_Rect;
}
TalvexList<RectTransform*>* LayoutGroup_get_rectChildren(LayoutGroup* self) { return TalvexSelf(self)->m_RectChildren; }
RectOffset* LayoutGroup_get_padding(LayoutGroup* self) { return TalvexSelf(self)->m_Padding; }
void LayoutGroup_set_padding(LayoutGroup* self, RectOffset* value)
{
    if (SetPropertyUtility_SetClass(TalvexSelf(self)->m_Padding, value))
        LayoutGroup_SetDirty(self);
}
void LayoutGroup_set_childAlignment(LayoutGroup* self, TextAnchor value) { SetGroupStruct(TalvexSelf(self), self->m_ChildAlignment, value); }

bool LayoutGroup_get_isRootLayoutGroup(LayoutGroup* self)
{
    Transform* parent = Transform_get_parent(Component_get_transform(TalvexSelf(self)));
    return parent == nullptr || Object_op_Equality(Component_GetComponent(parent, TypeOf<ILayoutGroup>()), nullptr);
}

float LayoutGroup_GetStartOffset(LayoutGroup* self, int32_t axis, float requiredSpaceWithoutPadding)
{
    return StartOffsetIn(TalvexSelf(self), axis, requiredSpaceWithoutPadding, AxisValue(GroupRectSize(LayoutGroup_get_rectTransform(self)), axis));
}

namespace
{
float StartOffsetIn(LayoutGroup* self, int32_t axis, float requiredSpaceWithoutPadding, float available)
{
    const float requiredSpace = requiredSpaceWithoutPadding + float(PaddingTotal(self, axis));
    const float surplus = available - requiredSpace;
    const int32_t alignment = int32_t(self->m_ChildAlignment);
    const float fraction = float(axis == 0 ? alignment % 3 : alignment / 3) * 0.5f;
    return float(PaddingStart(self, axis)) + surplus * fraction;
}
} // namespace

void LayoutGroup_SetChildAlongAxis(LayoutGroup* self, RectTransform* rect, int32_t axis, float pos, float size)
{
    if (rect == nullptr)
        return;
    DrivenRectTransformTracker_Add(&TalvexSelf(self)->m_Tracker, self, rect, kDrivenPlacement);
    RectTransform_SetInsetAndSizeFromParentEdge(rect, axis == 0 ? Edge_Left : Edge_Top, pos, size);
}

float LayoutGroup_GetTotalMinSize(LayoutGroup* self, int32_t axis) { return AxisValue(TalvexSelf(self)->m_TotalMinSize, axis); }
float LayoutGroup_GetTotalPreferredSize(LayoutGroup* self, int32_t axis) { return AxisValue(TalvexSelf(self)->m_TotalPreferredSize, axis); }
float LayoutGroup_GetTotalFlexibleSize(LayoutGroup* self, int32_t axis) { return AxisValue(TalvexSelf(self)->m_TotalFlexibleSize, axis); }
void LayoutGroup_OnTransformChildrenChanged(LayoutGroup* self) { LayoutGroup_SetDirty(TalvexSelf(self)); }

void HorizontalOrVerticalLayoutGroup_set_spacing(HorizontalOrVerticalLayoutGroup* self, float value) { SetGroupStruct(TalvexSelf(self), self->m_Spacing, value); }
void HorizontalOrVerticalLayoutGroup_set_childForceExpandWidth(HorizontalOrVerticalLayoutGroup* self, bool value)
{
    SetGroupStruct(TalvexSelf(self), self->m_ChildForceExpandWidth, value);
}
void HorizontalOrVerticalLayoutGroup_set_childForceExpandHeight(HorizontalOrVerticalLayoutGroup* self, bool value)
{
    SetGroupStruct(TalvexSelf(self), self->m_ChildForceExpandHeight, value);
}

void GridLayoutGroup_set_startCorner(GridLayoutGroup* self, GridCorner value) { SetGroupStruct(TalvexSelf(self), self->m_StartCorner, value); }
void GridLayoutGroup_set_startAxis(GridLayoutGroup* self, GridAxis value) { SetGroupStruct(TalvexSelf(self), self->m_StartAxis, value); }
void GridLayoutGroup_set_cellSize(GridLayoutGroup* self, Vector2 value) { SetGroupStruct(TalvexSelf(self), self->m_CellSize, value); }
void GridLayoutGroup_set_spacing(GridLayoutGroup* self, Vector2 value) { SetGroupStruct(TalvexSelf(self), self->m_Spacing, value); }
void GridLayoutGroup_set_constraint(GridLayoutGroup* self, GridConstraint value) { SetGroupStruct(TalvexSelf(self), self->m_Constraint, value); }
void GridLayoutGroup_set_constraintCount(GridLayoutGroup* self, int32_t value)
{
    SetGroupStruct(TalvexSelf(self), self->m_ConstraintCount, std::max(1, value));
}

TALVEX_ENUM_CLASS(TextAnchor, KYREL_ENGINE_UI_IMAGE, "KyrelEngine", "TextAnchor")
TALVEX_ENUM_CLASS(GridCorner, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "GridLayoutGroup+Corner")
TALVEX_ENUM_CLASS(GridAxis, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "GridLayoutGroup+Axis")
TALVEX_ENUM_CLASS(GridConstraint, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "GridLayoutGroup+Constraint")
} // namespace KyrelEngine::UI

using namespace KyrelEngine;
using namespace KyrelEngine::UI;

TALVEX_CLASS(LayoutGroup, UIBehaviour, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "LayoutGroup", kTalvexTypeAttrPublic | kTalvexTypeAttrAbstract)
{
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::RequireComponent, TalvexTypeOf<KyrelEngine::RectTransform>());
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::DisallowMultipleComponent);
    TALVEX_IMPLEMENTS(ILayoutElement);
    TALVEX_IMPLEMENTS(ILayoutController);
    TALVEX_IMPLEMENTS(ILayoutGroup);
    TALVEX_FIELD(m_Padding, kTalvexFieldFamily);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_ChildAlignment, kTalvexFieldFamily);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::FormerlySerializedAsAttribute, "m_Alignment");
    TALVEX_FIELD(m_Rect, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_Tracker, kTalvexFieldFamily | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_TotalMinSize, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_TotalPreferredSize, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_TotalFlexibleSize, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_RectChildren, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_CONSTRUCTOR(LayoutGroup_ctor);
    TALVEX_METHOD("get_padding", LayoutGroup_get_padding, kTalvexMethodPublic);
    TALVEX_METHOD("set_padding", LayoutGroup_set_padding, kTalvexMethodPublic);
    TALVEX_METHOD("get_childAlignment", LayoutGroup_get_childAlignment, kTalvexMethodPublic);
    TALVEX_METHOD("set_childAlignment", LayoutGroup_set_childAlignment, kTalvexMethodPublic);
    TALVEX_METHOD("get_rectTransform", LayoutGroup_get_rectTransform, kTalvexMethodFamily);
    TALVEX_METHOD("get_rectChildren", LayoutGroup_get_rectChildren, kTalvexMethodFamily);
    TALVEX_METHOD("get_isRootLayoutGroup", LayoutGroup_get_isRootLayoutGroup, kTalvexMethodPrivate);
    TALVEX_VIRTUAL_METHOD("OnEnable", LayoutGroup_OnEnable, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("OnDisable", LayoutGroup_OnDisable, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("OnRectTransformDimensionsChange", LayoutGroup_OnRectTransformDimensionsChange, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("OnDidApplyAnimationProperties", LayoutGroup_SetDirty, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("CalculateLayoutInputHorizontal", LayoutGroup_CalculateLayoutInputHorizontal, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("CalculateLayoutInputVertical", LayoutGroup_Nothing, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_minWidth", LayoutGroup_get_minWidth, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_preferredWidth", LayoutGroup_get_preferredWidth, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_flexibleWidth", LayoutGroup_get_flexibleWidth, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_minHeight", LayoutGroup_get_minHeight, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_preferredHeight", LayoutGroup_get_preferredHeight, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_flexibleHeight", LayoutGroup_get_flexibleHeight, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_layoutPriority", LayoutGroup_get_layoutPriority, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("SetLayoutHorizontal", LayoutGroup_Nothing, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("SetLayoutVertical", LayoutGroup_Nothing, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnTransformChildrenChanged", LayoutGroup_OnTransformChildrenChanged, kTalvexMethodFamily);
    TALVEX_METHOD("GetTotalMinSize", LayoutGroup_GetTotalMinSize, kTalvexMethodFamily);
    TALVEX_METHOD("GetTotalPreferredSize", LayoutGroup_GetTotalPreferredSize, kTalvexMethodFamily);
    TALVEX_METHOD("GetTotalFlexibleSize", LayoutGroup_GetTotalFlexibleSize, kTalvexMethodFamily);
    TALVEX_METHOD("GetStartOffset", LayoutGroup_GetStartOffset, kTalvexMethodFamily);
    TALVEX_METHOD("SetLayoutInputForAxis", LayoutGroup_SetLayoutInputForAxis, kTalvexMethodFamily);
    TALVEX_METHOD("SetChildAlongAxis", LayoutGroup_SetChildAlongAxis, kTalvexMethodFamily);
    TALVEX_METHOD("SetDirty", LayoutGroup_SetDirty, kTalvexMethodFamily);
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
    TALVEX_CONSTRUCTOR(HorizontalOrVerticalLayoutGroup_ctor);
    TALVEX_METHOD("get_spacing", HorizontalOrVerticalLayoutGroup_get_spacing, kTalvexMethodPublic);
    TALVEX_METHOD("set_spacing", HorizontalOrVerticalLayoutGroup_set_spacing, kTalvexMethodPublic);
    TALVEX_METHOD("get_childForceExpandWidth", HorizontalOrVerticalLayoutGroup_get_childForceExpandWidth, kTalvexMethodPublic);
    TALVEX_METHOD("set_childForceExpandWidth", HorizontalOrVerticalLayoutGroup_set_childForceExpandWidth, kTalvexMethodPublic);
    TALVEX_METHOD("get_childForceExpandHeight", HorizontalOrVerticalLayoutGroup_get_childForceExpandHeight, kTalvexMethodPublic);
    TALVEX_METHOD("set_childForceExpandHeight", HorizontalOrVerticalLayoutGroup_set_childForceExpandHeight, kTalvexMethodPublic);
    TALVEX_METHOD("CalcAlongAxis", CalcAlongAxis, kTalvexMethodFamily);
    TALVEX_METHOD("SetChildrenAlongAxis", SetChildrenAlongAxis, kTalvexMethodFamily);
}

TALVEX_CLASS(HorizontalLayoutGroup, HorizontalOrVerticalLayoutGroup, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "HorizontalLayoutGroup", kTalvexTypeAttrPublic)
{
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::AddComponentMenu, "Layout/Horizontal Layout Group");
    TALVEX_CONSTRUCTOR(HorizontalOrVerticalLayoutGroup_ctor);
    TALVEX_VIRTUAL_METHOD("CalculateLayoutInputHorizontal", HorizontalLayoutGroup_CalculateLayoutInputHorizontal, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("CalculateLayoutInputVertical", HorizontalLayoutGroup_CalculateLayoutInputVertical, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("SetLayoutHorizontal", HorizontalLayoutGroup_SetLayoutHorizontal, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("SetLayoutVertical", HorizontalLayoutGroup_SetLayoutVertical, kTalvexMethodPublic);
}

TALVEX_CLASS(VerticalLayoutGroup, HorizontalOrVerticalLayoutGroup, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "VerticalLayoutGroup", kTalvexTypeAttrPublic)
{
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::AddComponentMenu, "Layout/Vertical Layout Group");
    TALVEX_CONSTRUCTOR(HorizontalOrVerticalLayoutGroup_ctor);
    TALVEX_VIRTUAL_METHOD("CalculateLayoutInputHorizontal", VerticalLayoutGroup_CalculateLayoutInputHorizontal, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("CalculateLayoutInputVertical", VerticalLayoutGroup_CalculateLayoutInputVertical, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("SetLayoutHorizontal", VerticalLayoutGroup_SetLayoutHorizontal, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("SetLayoutVertical", VerticalLayoutGroup_SetLayoutVertical, kTalvexMethodPublic);
}

TALVEX_CLASS(GridLayoutGroup, LayoutGroup, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "GridLayoutGroup", kTalvexTypeAttrPublic)
{
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::AddComponentMenu, "Layout/Grid Layout Group");
    TALVEX_FIELD(m_StartCorner, kTalvexFieldFamily);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_StartAxis, kTalvexFieldFamily);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_CellSize, kTalvexFieldFamily);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_Spacing, kTalvexFieldFamily);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_Constraint, kTalvexFieldFamily);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_ConstraintCount, kTalvexFieldFamily);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_CONSTRUCTOR(GridLayoutGroup_ctor);
    TALVEX_METHOD("get_startCorner", GridLayoutGroup_get_startCorner, kTalvexMethodPublic);
    TALVEX_METHOD("set_startCorner", GridLayoutGroup_set_startCorner, kTalvexMethodPublic);
    TALVEX_METHOD("get_startAxis", GridLayoutGroup_get_startAxis, kTalvexMethodPublic);
    TALVEX_METHOD("set_startAxis", GridLayoutGroup_set_startAxis, kTalvexMethodPublic);
    TALVEX_METHOD("get_cellSize", GridLayoutGroup_get_cellSize, kTalvexMethodPublic);
    TALVEX_METHOD("set_cellSize", GridLayoutGroup_set_cellSize, kTalvexMethodPublic);
    TALVEX_METHOD("get_spacing", GridLayoutGroup_get_spacing, kTalvexMethodPublic);
    TALVEX_METHOD("set_spacing", GridLayoutGroup_set_spacing, kTalvexMethodPublic);
    TALVEX_METHOD("get_constraint", GridLayoutGroup_get_constraint, kTalvexMethodPublic);
    TALVEX_METHOD("set_constraint", GridLayoutGroup_set_constraint, kTalvexMethodPublic);
    TALVEX_METHOD("get_constraintCount", GridLayoutGroup_get_constraintCount, kTalvexMethodPublic);
    TALVEX_METHOD("set_constraintCount", GridLayoutGroup_set_constraintCount, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("CalculateLayoutInputHorizontal", GridLayoutGroup_CalculateLayoutInputHorizontal, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("CalculateLayoutInputVertical", GridLayoutGroup_CalculateLayoutInputVertical, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("SetLayoutHorizontal", GridLayoutGroup_SetLayoutHorizontal, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("SetLayoutVertical", GridLayoutGroup_SetLayoutVertical, kTalvexMethodPublic);
}
