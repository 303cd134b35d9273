/*
 * Declares the components that place and size rects, and the one that scales a canvas. LayoutGroup
 * holds what the groups share: padding, alignment, the child list and size totals per axis. The
 * row and column groups add one spacing and two expand flags through a common base, while the grid
 * derives from LayoutGroup directly. Groups and the content size fitter have separate horizontal
 * and vertical passes; the aspect ratio fitter has a single update. Groups and fitters each carry
 * a tracker for the rect properties they drive. The scaler works on a Canvas instead, with Handle
 * as its entry and one handler per scale mode.
 */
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
    // The order carries the meaning: MiddleRight is 5, so its column is 5 mod 3 = 2 (right) and
    // its row 5 div 3 = 1 (middle). Inserting or moving a value would break that arithmetic.
    TextAnchor_UpperLeft = 0, TextAnchor_UpperCenter, TextAnchor_UpperRight, TextAnchor_MiddleLeft, TextAnchor_MiddleCenter,
    TextAnchor_MiddleRight, TextAnchor_LowerLeft, TextAnchor_LowerCenter, TextAnchor_LowerRight,
};
// The managed name lies in KyrelEngine although the C++ type is in KyrelEngine::UI, so a lookup by
// name has to use the former.
TALVEX_DECLARE_ENUM(TextAnchor, "KyrelEngine.TextAnchor");

// What the layout components drive of a rect (the tracker's property bits).
constexpr int32_t kDrivenAnchors = 3840;
// The two size bits are neighbours, so 4096 << axis picks the right one: axis 0 gives 4096 and
// axis 1 gives 8192.
constexpr int32_t kDrivenSizeDeltaX = 4096;
constexpr int32_t kDrivenSizeDeltaY = 8192;
// A union of the masks above and two low bits: 3840 + 4096 + 8192 + 4 + 2 = 16134. It therefore
// already covers the anchors and both size deltas.
constexpr int32_t kDrivenPlacement = 16134;

// ---- Layout groups --------------------------------------------------------------------------
struct LayoutGroup : UIBehaviour
{
    RectOffset* m_Padding;
    TextAnchor m_ChildAlignment;
    RectTransform* m_Rect;
    DrivenRectTransformTracker m_Tracker;
    // Each of the three totals has one component per axis. SetLayoutInputForAxis takes the three
    // values of a single axis, and the GetTotal methods take the axis to read.
    Vector2 m_TotalMinSize;
    Vector2 m_TotalPreferredSize;
    Vector2 m_TotalFlexibleSize;
    TalvexList<RectTransform*>* m_RectChildren;
    RectTransform* rectTransform();
    TalvexList<RectTransform*>* rectChildren();
    bool isRootLayoutGroup();
    RectOffset* padding();
    void set_padding(RectOffset* value);
    void set_childAlignment(TextAnchor value);
    // The required space is passed without padding, so a caller that adds m_Padding itself would
    // count it twice.
    float GetStartOffset(int32_t axis, float requiredSpaceWithoutPadding);
    void SetChildAlongAxis(RectTransform* rect, int32_t axis, float pos, float size);
    float GetTotalMinSize(int32_t axis);
    float GetTotalPreferredSize(int32_t axis);
    float GetTotalFlexibleSize(int32_t axis);
    void OnTransformChildrenChanged();

    // The implementation's own steps (the UI library's code calls them).
    void SetDirty();
    void ctor();
    // The groups below declare a method of the same name, so a C++ call through one of their types
    // finds theirs and not this one. LayoutGroup declares no vertical counterpart and no SetLayout
    // methods; each concrete group brings its own.
    void CalculateLayoutInputHorizontal();
    void SetLayoutInputForAxis(float totalMin, float totalPreferred, float totalFlexible, int32_t axis);
    float minWidth();
    float preferredWidth();
    float flexibleWidth();
    float minHeight();
    float preferredHeight();
    float flexibleHeight();
    int32_t layoutPriority();
    TextAnchor childAlignment();
    void Nothing();
    void OnEnable();
    void OnDisable();
    void OnRectTransformDimensionsChange();
    TALVEX_OBJECT(LayoutGroup);
};
struct HorizontalOrVerticalLayoutGroup : LayoutGroup
{
    // A single value is enough here, because these groups line their children up along one
    // direction.
    float m_Spacing;
    bool m_ChildForceExpandWidth;
    bool m_ChildForceExpandHeight;
    void set_spacing(float value);
    void set_childForceExpandWidth(bool value);
    void set_childForceExpandHeight(bool value);

    // The implementation's own steps (the UI library's code calls them).
    void ctor();
    float spacing();
    bool childForceExpandWidth();
    bool childForceExpandHeight();
    TALVEX_OBJECT(HorizontalOrVerticalLayoutGroup);
};
// Declares no fields of its own, and neither does VerticalLayoutGroup: the pair share their
// settings through the base and differ in the four pass methods and the menu entry.
struct HorizontalLayoutGroup : HorizontalOrVerticalLayoutGroup
{
    TALVEX_MORE;
    // The implementation's own steps (the UI library's code calls them).
    TALVEX_VIRTUAL void CalculateLayoutInputHorizontal();
    TALVEX_VIRTUAL void CalculateLayoutInputVertical();
    TALVEX_VIRTUAL void SetLayoutHorizontal();
    TALVEX_VIRTUAL void SetLayoutVertical();
    TALVEX_CLASS_ATTRIBUTE_OF(KyrelEngine::AddComponentMenu, "Layout/Horizontal Layout Group");
    TALVEX_OBJECT(HorizontalLayoutGroup);
};
struct VerticalLayoutGroup : HorizontalOrVerticalLayoutGroup
{
    TALVEX_MORE;
    // The implementation's own steps (the UI library's code calls them).
    TALVEX_VIRTUAL void CalculateLayoutInputHorizontal();
    TALVEX_VIRTUAL void CalculateLayoutInputVertical();
    TALVEX_VIRTUAL void SetLayoutHorizontal();
    TALVEX_VIRTUAL void SetLayoutVertical();
    TALVEX_CLASS_ATTRIBUTE_OF(KyrelEngine::AddComponentMenu, "Layout/Vertical Layout Group");
    TALVEX_OBJECT(VerticalLayoutGroup);
};

// The values work as two bits: value mod 2 is the column (0 left, 1 right) and value div 2 the row
// (0 upper, 1 lower). LowerRight is 3, so both are 1.
enum GridCorner : int32_t { GridCorner_UpperLeft = 0, GridCorner_UpperRight = 1, GridCorner_LowerLeft = 2, GridCorner_LowerRight = 3 };
// The plus sign is the managed spelling of a nested type: Corner inside GridLayoutGroup. C++
// declares these enums flat, which is why their names carry a prefix the managed ones lack.
TALVEX_DECLARE_ENUM(GridCorner, "GridLayoutGroup+Corner");
enum GridAxis : int32_t { GridAxis_Horizontal = 0, GridAxis_Vertical = 1 };
TALVEX_DECLARE_ENUM(GridAxis, "GridLayoutGroup+Axis");
enum GridConstraint : int32_t { GridConstraint_Flexible = 0, GridConstraint_FixedColumnCount = 1, GridConstraint_FixedRowCount = 2 };
TALVEX_DECLARE_ENUM(GridConstraint, "GridLayoutGroup+Constraint");
struct GridLayoutGroup : LayoutGroup
{
TALVEX_PROTECTED:
    TALVEX_SERIALIZE_FIELD GridCorner m_StartCorner;
    TALVEX_SERIALIZE_FIELD GridAxis m_StartAxis;
    TALVEX_SERIALIZE_FIELD Vector2 m_CellSize;
    // A Vector2 where the row and column groups have one float, since a grid has gaps in both
    // directions.
    TALVEX_SERIALIZE_FIELD Vector2 m_Spacing;
    TALVEX_SERIALIZE_FIELD GridConstraint m_Constraint;
    // Belongs with m_Constraint, whose value says whether the count fixes the columns or the rows;
    // Flexible fixes neither.
    TALVEX_SERIALIZE_FIELD int32_t m_ConstraintCount;

    // The implementation's own steps (the UI library's code calls them).
    void ctor();
TALVEX_PUBLIC:
    TALVEX_GET GridCorner startCorner();
    void set_startCorner(GridCorner value);
    TALVEX_GET GridAxis startAxis();
    void set_startAxis(GridAxis value);
    TALVEX_GET Vector2 cellSize();
    void set_cellSize(Vector2 value);
    TALVEX_GET Vector2 spacing();
    void set_spacing(Vector2 value);
    TALVEX_GET GridConstraint constraint();
    void set_constraint(GridConstraint value);
    TALVEX_GET int32_t constraintCount() { return m_ConstraintCount; }
    void set_constraintCount(int32_t value);
    TALVEX_VIRTUAL void CalculateLayoutInputHorizontal();
    TALVEX_VIRTUAL void CalculateLayoutInputVertical();
    TALVEX_VIRTUAL void SetLayoutHorizontal();
    TALVEX_VIRTUAL void SetLayoutVertical();
    TALVEX_CLASS_ATTRIBUTE_OF(KyrelEngine::AddComponentMenu, "Layout/Grid Layout Group");
    TALVEX_OBJECT(GridLayoutGroup);
};

// ---- Fitters --------------------------------------------------------------------------------
enum FitMode : int32_t { FitMode_Unconstrained = 0, FitMode_MinSize = 1, FitMode_PreferredSize = 2 };
TALVEX_DECLARE_ENUM(FitMode, "ContentSizeFitter+FitMode");
struct ContentSizeFitter : UIBehaviour
{
TALVEX_PROTECTED:
    // Each axis has its own mode, so a rect can fit its content in height and keep a free width.
    // Unconstrained is 0, the value of a zeroed field, and this struct declares no ctor that would
    // set another.
    TALVEX_SERIALIZE_FIELD FitMode m_HorizontalFit;
    TALVEX_SERIALIZE_FIELD FitMode m_VerticalFit;
TALVEX_PRIVATE:
    TALVEX_NONSERIALIZED RectTransform* m_Rect;
    TALVEX_NONSERIALIZED DrivenRectTransformTracker m_Tracker;
TALVEX_PUBLIC:
    TALVEX_GET FitMode horizontalFit();
    void set_horizontalFit(FitMode value);
    TALVEX_GET FitMode verticalFit();
    void set_verticalFit(FitMode value);

TALVEX_PRIVATE:
    // The implementation's own steps (the UI library's code calls them).
    TALVEX_GET RectTransform* rectTransform();
TALVEX_PROTECTED:
    // The mark puts the name OnEnable on SetDirty, and the struct declares no OnEnable of its own.
    // Changing what SetDirty does therefore also affects what happens when the component is
    // enabled.
    TALVEX_AS(OnEnable) TALVEX_VIRTUAL void SetDirty();
    TALVEX_VIRTUAL void OnDisable();
    TALVEX_MORE;
TALVEX_PUBLIC:
    TALVEX_VIRTUAL void SetLayoutHorizontal();
    TALVEX_VIRTUAL void SetLayoutVertical();
TALVEX_PRIVATE:
    // Takes the axis as a number, so one body can serve the horizontal and the vertical pass.
    void HandleSelfFittingAlongAxis(int32_t axis);
    TALVEX_MORE_AT(2);
    TALVEX_IMPLEMENTS_OF(ILayoutController, ILayoutSelfController);
    TALVEX_CLASS_ATTRIBUTE_OF(KyrelEngine::AddComponentMenu, "Layout/Content Size Fitter");
    // The fitter sizes its own rect, so its class requires a RectTransform on the same game
    // object.
    TALVEX_CLASS_ATTRIBUTE_OF(KyrelEngine::RequireComponent, TalvexTypeOf<KyrelEngine::RectTransform>());
    TALVEX_OBJECT(ContentSizeFitter);
};

enum AspectMode : int32_t
{
    AspectMode_None = 0, AspectMode_WidthControlsHeight = 1, AspectMode_HeightControlsWidth = 2, AspectMode_FitInParent = 3, AspectMode_EnvelopeParent = 4,
};
TALVEX_DECLARE_ENUM(AspectMode, "AspectRatioFitter+AspectMode");
// Has no horizontal and vertical passes like the other layout components here: with a ratio one
// side follows from the other, so UpdateRect handles the rect in one step.
struct AspectRatioFitter : UIBehaviour
{
    AspectMode m_AspectMode;
    float m_AspectRatio;
    RectTransform* m_Rect;
    DrivenRectTransformTracker m_Tracker;
    void set_aspectMode(AspectMode value);
    void set_aspectRatio(float value);

    // The implementation's own steps (the UI library's code calls them).
    void ctor();
    RectTransform* rectTransform();
    AspectMode aspectMode();
    float aspectRatio();
    Vector2 GetParentSize();
    float GetSizeDeltaToProduceSize(float size, int32_t axis);
    void UpdateRect();
    void OnDisable();
    void Nothing();
    TALVEX_OBJECT(AspectRatioFitter);
};

// ---- Canvas scaler --------------------------------------------------------------------------
enum ScaleMode : int32_t { ScaleMode_ConstantPixelSize = 0, ScaleMode_ScaleWithScreenSize = 1, ScaleMode_ConstantPhysicalSize = 2 };
TALVEX_DECLARE_ENUM(ScaleMode, "CanvasScaler+ScaleMode");
enum ScreenMatchMode : int32_t { ScreenMatchMode_MatchWidthOrHeight = 0, ScreenMatchMode_Expand = 1, ScreenMatchMode_Shrink = 2 };
TALVEX_DECLARE_ENUM(ScreenMatchMode, "CanvasScaler+ScreenMatchMode");
enum PhysicalUnit : int32_t { Unit_Centimeters = 0, Unit_Millimeters = 1, Unit_Inches = 2, Unit_Points = 3, Unit_Picas = 4 };
// The managed name is Unit, nested in CanvasScaler; the enumerators keep that prefix although the
// C++ type is called PhysicalUnit.
TALVEX_DECLARE_ENUM(PhysicalUnit, "CanvasScaler+Unit");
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
    // One pass of the scaler (what Update runs each frame).
    void Handle();

    // The implementation's own steps (the UI library's code calls them).
    void ctor();
    void SetScaleFactor(float scaleFactor);
    void SetReferencePixelsPerUnit(float referencePixelsPerUnit);
    // The three handlers after this one match the three ScaleMode values by name; the world canvas
    // is a case of its own, outside that enum.
    void HandleWorldCanvas();
    void HandleConstantPixelSize();
    void HandleScaleWithScreenSize();
    void HandleConstantPhysicalSize();
    void OnEnable();
    void OnDisable();
    TALVEX_OBJECT(CanvasScaler);
};
// In base 2 a ratio of 2 has the logarithm 1 and a ratio of 0.5 has -1, so doubling and halving
// lie equally far from 0, and their midpoint gives back a scale of 2^0 = 1.
constexpr float kCanvasScalerLogBase = 2.0f;
} // namespace KyrelEngine::UI
