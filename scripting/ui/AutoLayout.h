#pragma once
// KyrelEngine.UI's auto-layout components: the layout groups (horizontal, vertical, grid) that
// place their children, the content-size and aspect-ratio fitters that size their own rect, and
// the canvas scaler that sets a root canvas's scale each frame.
#include "scripting/engine/GUIStyles.h"
#include "scripting/engine/Graphics.h"
#include "scripting/ui/Graphics.h"

namespace KyrelEngine::UI
{
// The nine-way anchor: column = value mod 3 (left, centre, right), row = value div 3 (upper,
// middle, lower).
enum TextAnchor : int32_t
{
    TextAnchor_UpperLeft = 0, TextAnchor_UpperCenter, TextAnchor_UpperRight, TextAnchor_MiddleLeft, TextAnchor_MiddleCenter,
    TextAnchor_MiddleRight, TextAnchor_LowerLeft, TextAnchor_LowerCenter, TextAnchor_LowerRight,
};
TALVEX_DECLARE_ENUM(TextAnchor);

// What the layout components drive of a rect (the tracker's property bits).
constexpr int32_t kDrivenAnchors = 3840;
constexpr int32_t kDrivenSizeDeltaX = 4096;
constexpr int32_t kDrivenSizeDeltaY = 8192;
constexpr int32_t kDrivenPlacement = 16134;

// ---- Layout groups --------------------------------------------------------------------------
struct LayoutGroup : UIBehaviour
{
    RectOffset* m_Padding;
    TextAnchor m_ChildAlignment;
    RectTransform* m_Rect;
    DrivenRectTransformTracker m_Tracker;
    Vector2 m_TotalMinSize;
    Vector2 m_TotalPreferredSize;
    Vector2 m_TotalFlexibleSize;
    TalvexList<RectTransform*>* m_RectChildren;
    TALVEX_OBJECT(LayoutGroup);
};
struct HorizontalOrVerticalLayoutGroup : LayoutGroup
{
    float m_Spacing;
    bool m_ChildForceExpandWidth;
    bool m_ChildForceExpandHeight;
    TALVEX_OBJECT(HorizontalOrVerticalLayoutGroup);
};
struct HorizontalLayoutGroup : HorizontalOrVerticalLayoutGroup { TALVEX_OBJECT(HorizontalLayoutGroup); };
struct VerticalLayoutGroup : HorizontalOrVerticalLayoutGroup { TALVEX_OBJECT(VerticalLayoutGroup); };

enum GridCorner : int32_t { GridCorner_UpperLeft = 0, GridCorner_UpperRight = 1, GridCorner_LowerLeft = 2, GridCorner_LowerRight = 3 };
TALVEX_DECLARE_ENUM(GridCorner);
enum GridAxis : int32_t { GridAxis_Horizontal = 0, GridAxis_Vertical = 1 };
TALVEX_DECLARE_ENUM(GridAxis);
enum GridConstraint : int32_t { GridConstraint_Flexible = 0, GridConstraint_FixedColumnCount = 1, GridConstraint_FixedRowCount = 2 };
TALVEX_DECLARE_ENUM(GridConstraint);
struct GridLayoutGroup : LayoutGroup
{
    GridCorner m_StartCorner;
    GridAxis m_StartAxis;
    Vector2 m_CellSize;
    Vector2 m_Spacing;
    GridConstraint m_Constraint;
    int32_t m_ConstraintCount;
    TALVEX_OBJECT(GridLayoutGroup);
};

RectTransform* LayoutGroup_get_rectTransform(LayoutGroup* self);
TalvexList<RectTransform*>* LayoutGroup_get_rectChildren(LayoutGroup* self);
bool LayoutGroup_get_isRootLayoutGroup(LayoutGroup* self);
RectOffset* LayoutGroup_get_padding(LayoutGroup* self);
void LayoutGroup_set_padding(LayoutGroup* self, RectOffset* value);
void LayoutGroup_set_childAlignment(LayoutGroup* self, TextAnchor value);
float LayoutGroup_GetStartOffset(LayoutGroup* self, int32_t axis, float requiredSpaceWithoutPadding);
void LayoutGroup_SetChildAlongAxis(LayoutGroup* self, RectTransform* rect, int32_t axis, float pos, float size);
float LayoutGroup_GetTotalMinSize(LayoutGroup* self, int32_t axis);
float LayoutGroup_GetTotalPreferredSize(LayoutGroup* self, int32_t axis);
float LayoutGroup_GetTotalFlexibleSize(LayoutGroup* self, int32_t axis);
void LayoutGroup_OnTransformChildrenChanged(LayoutGroup* self);
void HorizontalOrVerticalLayoutGroup_set_spacing(HorizontalOrVerticalLayoutGroup* self, float value);
void HorizontalOrVerticalLayoutGroup_set_childForceExpandWidth(HorizontalOrVerticalLayoutGroup* self, bool value);
void HorizontalOrVerticalLayoutGroup_set_childForceExpandHeight(HorizontalOrVerticalLayoutGroup* self, bool value);
void GridLayoutGroup_set_startCorner(GridLayoutGroup* self, GridCorner value);
void GridLayoutGroup_set_startAxis(GridLayoutGroup* self, GridAxis value);
void GridLayoutGroup_set_cellSize(GridLayoutGroup* self, Vector2 value);
void GridLayoutGroup_set_spacing(GridLayoutGroup* self, Vector2 value);
void GridLayoutGroup_set_constraint(GridLayoutGroup* self, GridConstraint value);
void GridLayoutGroup_set_constraintCount(GridLayoutGroup* self, int32_t value);
inline int32_t GridLayoutGroup_get_constraintCount(GridLayoutGroup* self) { return TalvexSelf(self)->m_ConstraintCount; }

// ---- Fitters --------------------------------------------------------------------------------
enum FitMode : int32_t { FitMode_Unconstrained = 0, FitMode_MinSize = 1, FitMode_PreferredSize = 2 };
TALVEX_DECLARE_ENUM(FitMode);
struct ContentSizeFitter : UIBehaviour
{
    FitMode m_HorizontalFit;
    FitMode m_VerticalFit;
    RectTransform* m_Rect;
    DrivenRectTransformTracker m_Tracker;
    TALVEX_OBJECT(ContentSizeFitter);
};
void ContentSizeFitter_set_horizontalFit(ContentSizeFitter* self, FitMode value);
void ContentSizeFitter_set_verticalFit(ContentSizeFitter* self, FitMode value);

enum AspectMode : int32_t
{
    AspectMode_None = 0, AspectMode_WidthControlsHeight = 1, AspectMode_HeightControlsWidth = 2, AspectMode_FitInParent = 3, AspectMode_EnvelopeParent = 4,
};
TALVEX_DECLARE_ENUM(AspectMode);
struct AspectRatioFitter : UIBehaviour
{
    AspectMode m_AspectMode;
    float m_AspectRatio;
    RectTransform* m_Rect;
    DrivenRectTransformTracker m_Tracker;
    TALVEX_OBJECT(AspectRatioFitter);
};
void AspectRatioFitter_set_aspectMode(AspectRatioFitter* self, AspectMode value);
void AspectRatioFitter_set_aspectRatio(AspectRatioFitter* self, float value);

// ---- Canvas scaler --------------------------------------------------------------------------
enum ScaleMode : int32_t { ScaleMode_ConstantPixelSize = 0, ScaleMode_ScaleWithScreenSize = 1, ScaleMode_ConstantPhysicalSize = 2 };
TALVEX_DECLARE_ENUM(ScaleMode);
enum ScreenMatchMode : int32_t { ScreenMatchMode_MatchWidthOrHeight = 0, ScreenMatchMode_Expand = 1, ScreenMatchMode_Shrink = 2 };
TALVEX_DECLARE_ENUM(ScreenMatchMode);
enum PhysicalUnit : int32_t { Unit_Centimeters = 0, Unit_Millimeters = 1, Unit_Inches = 2, Unit_Points = 3, Unit_Picas = 4 };
TALVEX_DECLARE_ENUM(PhysicalUnit);
struct CanvasScaler : UIBehaviour
{
    ScaleMode m_UiScaleMode;
    float m_ReferencePixelsPerUnit;
    float m_ScaleFactor;
    Vector2 m_ReferenceResolution;
    ScreenMatchMode m_ScreenMatchMode;
    float m_MatchWidthOrHeight;
    PhysicalUnit m_PhysicalUnit;
    float m_FallbackScreenDPI;
    float m_DefaultSpriteDPI;
    float m_DynamicPixelsPerUnit;
    Canvas* m_Canvas;
    float m_PrevScaleFactor;
    float m_PrevReferencePixelsPerUnit;
    TALVEX_OBJECT(CanvasScaler);
};
constexpr float kCanvasScalerLogBase = 2.0f;
// One pass of the scaler (what Update runs each frame).
void CanvasScaler_Handle(CanvasScaler* self);
} // namespace KyrelEngine::UI
