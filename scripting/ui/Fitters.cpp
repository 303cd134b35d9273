/*
 * Implements three layout components: one fits a rect to its content, one holds a rect to a
 * width-to-height ratio, and one sets the scale of a root canvas. The content fitter works inside
 * the layout pass, horizontal axis first, and its setters only ask for a rebuild. The ratio fitter
 * recomputes at once when it is enabled, resized or changed. The canvas scaler recomputes on every
 * Update but writes to the canvas only when a value differs from the last one written. Both
 * fitters note the rect properties they drive in m_Tracker, which is cleared when they are
 * disabled.
 */
#include <cmath>
#include "scripting/engine/ScriptMembers.h"
#include "scripting/ui/AutoLayout.h"

namespace KyrelEngine::UI
{
namespace
{
// Fills the caller's cache field on first use. A null result is not remembered as an answer, so
// the component is looked up again at the next call.
RectTransform* OwnRect(RectTransform*& cache, Component* self)
{
    if (cache == nullptr)
        cache = self->GetComponent<RectTransform>();
    return cache;
}
Vector2 FitterRectSize(RectTransform* rect)
{
    const Rect r = rect->rect();
    return Vector2{r.m_Width, r.m_Height};
}

// These lines supply the CanvasScaler_get_ and CanvasScaler_set_ functions registered at the end
// of the file. The first name is the property's, the second the field's.
TALVEX_FIELD_PROPERTY(CanvasScaler, uiScaleMode, m_UiScaleMode)
TALVEX_FIELD_PROPERTY(CanvasScaler, referencePixelsPerUnit, m_ReferencePixelsPerUnit)
TALVEX_FIELD_PROPERTY(CanvasScaler, scaleFactor, m_ScaleFactor)
TALVEX_FIELD_PROPERTY(CanvasScaler, referenceResolution, m_ReferenceResolution)
TALVEX_FIELD_PROPERTY(CanvasScaler, screenMatchMode, m_ScreenMatchMode)
TALVEX_FIELD_PROPERTY(CanvasScaler, matchWidthOrHeight, m_MatchWidthOrHeight)
TALVEX_FIELD_PROPERTY(CanvasScaler, physicalUnit, m_PhysicalUnit)
TALVEX_FIELD_PROPERTY(CanvasScaler, fallbackScreenDPI, m_FallbackScreenDPI)
TALVEX_FIELD_PROPERTY(CanvasScaler, defaultSpriteDPI, m_DefaultSpriteDPI)
TALVEX_FIELD_PROPERTY(CanvasScaler, dynamicPixelsPerUnit, m_DynamicPixelsPerUnit)
} // namespace

// ---- ContentSizeFitter ------------------------------------------------------------------------
RectTransform* ContentSizeFitter::rectTransform() { return OwnRect(m_Rect, this); }
FitMode ContentSizeFitter::horizontalFit() { return m_HorizontalFit; }
FitMode ContentSizeFitter::verticalFit() { return m_VerticalFit; }

void ContentSizeFitter::SetDirty()
{
    // An inactive fitter asks for nothing, so its setters can be used freely before it is enabled.
    if (IsActive())
        LayoutRebuilder::MarkLayoutForRebuild(rectTransform());
}

// Axis 0 is the width and axis 1 the height. An unconstrained axis returns before the tracker is
// touched, so its size is neither driven nor changed.
void ContentSizeFitter::HandleSelfFittingAlongAxis(int32_t axis)
{
    const FitMode fit = axis == 0 ? m_HorizontalFit : m_VerticalFit;
    if (fit == FitMode_Unconstrained)
        return;
    RectTransform* rect = rectTransform();
    m_Tracker.Add(this, rect, axis == 0 ? kDrivenSizeDeltaX : kDrivenSizeDeltaY);
    // Unconstrained has been ruled out above, so whatever is not the minimum size means the
    // preferred size.
    const float size = fit == FitMode_MinSize ? LayoutUtility::GetMinSize(rect, axis) : LayoutUtility::GetPreferredSize(rect, axis);
    rect->SetSizeWithCurrentAnchors(axis, size);
}

void ContentSizeFitter::SetLayoutHorizontal()
{
    // The tracker is cleared only here, at the start of the horizontal step. The vertical step
    // adds to it, so the horizontal one has to come first; a clear in the vertical step would drop
    // the entry for the width.
    m_Tracker.Clear();
    HandleSelfFittingAlongAxis(0);
}
void ContentSizeFitter::SetLayoutVertical() { HandleSelfFittingAlongAxis(1); }
void ContentSizeFitter::OnDisable()
{
    m_Tracker.Clear();
    // Asked for directly and not through SetDirty, whose IsActive test could drop the request
    // while the component is being disabled.
    LayoutRebuilder::MarkLayoutForRebuild(rectTransform());
}

// ---- AspectRatioFitter ------------------------------------------------------------------------
void AspectRatioFitter::ctor() { m_AspectRatio = 1.0f; }
RectTransform* AspectRatioFitter::rectTransform() { return OwnRect(m_Rect, this); }
AspectMode AspectRatioFitter::aspectMode() { return m_AspectMode; }
float AspectRatioFitter::aspectRatio() { return m_AspectRatio; }

// A parent that is not a RectTransform counts as having no size, and GetSizeDeltaToProduceSize
// then returns the wanted size unchanged.
Vector2 AspectRatioFitter::GetParentSize()
{
    RectTransform* parent = TalvexAs<RectTransform>(rectTransform()->parent());
    return parent == nullptr ? Vector2{0.0f, 0.0f} : FitterRectSize(parent);
}

// A rect's size is the part of the parent that its anchors span plus its size delta, so the delta
// is the wanted size less that part. For a width of 300 in a parent 400 wide, anchors at 0 and 1
// give 300 - 400 = -100, while anchors at the same point give 300.
float AspectRatioFitter::GetSizeDeltaToProduceSize(float size, int32_t axis)
{
    RectTransform* rect = rectTransform();
    const Vector2 parent = GetParentSize();
    const Vector2 anchorMin = rect->anchorMin(), anchorMax = rect->anchorMax();
    return axis == 0 ? size - parent.x * (anchorMax.x - anchorMin.x) : size - parent.y * (anchorMax.y - anchorMin.y);
}

void AspectRatioFitter::UpdateRect()
{
    if (!IsActive())
        return;
    // Cleared before the mode is looked at, so a property driven under the previous mode is let
    // go, and a mode without a case below drives nothing.
    m_Tracker.Clear();
    RectTransform* rect = rectTransform();
    const float ratio = m_AspectRatio;
    switch (m_AspectMode)
    {
    // A height of 100 with a ratio of 1.5 gives a width of 150.
    case AspectMode_HeightControlsWidth:
        m_Tracker.Add(this, rect, kDrivenSizeDeltaX);
        rect->SetSizeWithCurrentAnchors(Axis_Horizontal, FitterRectSize(rect).y * ratio);
        break;
    // The reverse of the case above: a width of 150 with a ratio of 1.5 gives a height of 100.
    case AspectMode_WidthControlsHeight:
        m_Tracker.Add(this, rect, kDrivenSizeDeltaY);
        rect->SetSizeWithCurrentAnchors(Axis_Vertical, FitterRectSize(rect).x / ratio);
        break;
    case AspectMode_FitInParent:
    case AspectMode_EnvelopeParent:
    {
        // Both parent modes set the anchors, the position and the size, so the whole placement is
        // marked as driven and not just one axis.
        m_Tracker.Add(this, rect, kDrivenPlacement);
        // The anchors are stretched over the parent first, because GetSizeDeltaToProduceSize reads
        // them back from the rect.
        rect->set_anchorMin(Vector2{0.0f, 0.0f});
        rect->set_anchorMax(Vector2{1.0f, 1.0f});
        rect->set_anchoredPosition(Vector2{0.0f, 0.0f});
        Vector2 sizeDelta{0.0f, 0.0f};
        const Vector2 parent = GetParentSize();
        // The left side asks whether the rect at full parent height is narrower than the parent.
        // With a parent of 400 x 200 and a ratio of 1 it is (200 < 400). Fitting then keeps the
        // height and sets x to 200 - 400 = -200, a 200 x 200 rect inside the parent. Enveloping
        // keeps the width and sets y to 400 - 200 = 200, a 400 x 400 rect that covers it.
        if ((parent.y * ratio < parent.x) != (m_AspectMode == AspectMode_FitInParent))
            sizeDelta.y = GetSizeDeltaToProduceSize(parent.x / ratio, 1);
        else
            sizeDelta.x = GetSizeDeltaToProduceSize(parent.y * ratio, 0);
        // The axis not computed keeps a delta of 0, which with stretched anchors means the
        // parent's full size.
        rect->set_sizeDelta(sizeDelta);
        break;
    }
    default:
        break;
    }
}

void AspectRatioFitter::OnDisable()
{
    m_Tracker.Clear();
    LayoutRebuilder::MarkLayoutForRebuild(rectTransform());
}
// Stands in for both layout steps that the controller interfaces ask for; the fitting itself is
// done by UpdateRect outside the layout pass.
void AspectRatioFitter::Nothing() {}

// ---- CanvasScaler -----------------------------------------------------------------------------
void CanvasScaler::ctor()
{
    m_ReferencePixelsPerUnit = 100.0f;
    m_ScaleFactor = 1.0f;
    m_ReferenceResolution = Vector2{800.0f, 600.0f};
    m_PhysicalUnit = Unit_Points;
    m_FallbackScreenDPI = 96.0f;
    m_DefaultSpriteDPI = 96.0f;
    m_DynamicPixelsPerUnit = 1.0f;
    // The remembered values start at the same 1 and 100 that OnDisable restores, so a first result
    // equal to them is not written to the canvas.
    m_PrevScaleFactor = 1.0f;
    m_PrevReferencePixelsPerUnit = 100.0f;
}

// The canvas is written only on change; a non-finite value (a zero reference size or sprite
// DPI) is never written, so the canvas keeps the last finite one.
void CanvasScaler::SetScaleFactor(float scaleFactor)
{
    if (scaleFactor == m_PrevScaleFactor || !std::isfinite(scaleFactor))
        return;
    // The canvas is used without a test here; Handle and OnDisable check that it is alive before
    // they get this far.
    m_Canvas->set_scaleFactor(scaleFactor);
    m_PrevScaleFactor = scaleFactor;
}
void CanvasScaler::SetReferencePixelsPerUnit(float referencePixelsPerUnit)
{
    if (referencePixelsPerUnit == m_PrevReferencePixelsPerUnit || !std::isfinite(referencePixelsPerUnit))
        return;
    m_Canvas->set_referencePixelsPerUnit(referencePixelsPerUnit);
    m_PrevReferencePixelsPerUnit = referencePixelsPerUnit;
}

void CanvasScaler::HandleWorldCanvas()
{
    // On a world space canvas the dynamic pixels per unit take the place of the scale factor, and
    // the scale mode is not consulted.
    SetScaleFactor(m_DynamicPixelsPerUnit);
    SetReferencePixelsPerUnit(m_ReferencePixelsPerUnit);
}
void CanvasScaler::HandleConstantPixelSize()
{
    SetScaleFactor(m_ScaleFactor);
    SetReferencePixelsPerUnit(m_ReferencePixelsPerUnit);
}
void CanvasScaler::HandleScaleWithScreenSize()
{
    const Vector2 screen{float(TalvexICall::KyrelEngine_Screen::get_width()), float(TalvexICall::KyrelEngine_Screen::get_height())};
    // The two ratios say how many times the reference size goes into the screen: 1600 x 900
    // against 800 x 600 gives 2 and 1.5.
    const float rx = screen.x / m_ReferenceResolution.x;
    const float ry = screen.y / m_ReferenceResolution.y;
    float scale = 0.0f;
    switch (m_ScreenMatchMode)
    {
    case ScreenMatchMode_MatchWidthOrHeight:
    {
        // The ratios are blended as logarithms so that doubling and halving cancel out. With
        // ratios 2 and 0.5 and a match of 0.5 the logarithms average to 0 and the scale is 1,
        // where a plain mean would give 1.25. The base drops out of the result as long as both
        // logarithms and the power use the same one. A match of 0 follows the width alone, 1 the
        // height alone.
        const float logWidth = Mathf::Log(rx, kCanvasScalerLogBase);
        const float logHeight = Mathf::Log(ry, kCanvasScalerLogBase);
        scale = Mathf::Pow(kCanvasScalerLogBase, Mathf::Lerp(logWidth, logHeight, m_MatchWidthOrHeight));
        break;
    }
    // The smaller ratio lets the whole reference area fit: at 1.5, 800 x 600 becomes 1200 x 900 on
    // a 1600 x 900 screen.
    case ScreenMatchMode_Expand: scale = std::min(rx, ry); break;
    // The larger ratio makes the reference area cover the screen: at 2, 800 x 600 becomes 1600 x
    // 1200, more than the 900 available in height.
    case ScreenMatchMode_Shrink: scale = std::max(rx, ry); break;
    }
    SetScaleFactor(scale);
    SetReferencePixelsPerUnit(m_ReferencePixelsPerUnit);
}
void CanvasScaler::HandleConstantPhysicalSize()
{
    const float screenDpi = TalvexICall::KyrelEngine_Screen::get_dpi();
    // A reported DPI of 0 is taken as unknown and replaced by the fallback.
    const float dpi = screenDpi == 0.0f ? m_FallbackScreenDPI : screenDpi;
    float targetDpi = 1.0f;
    // Each value is the number of such units in one inch.
    switch (m_PhysicalUnit)
    {
    case Unit_Centimeters: targetDpi = 2.54f; break;
    case Unit_Millimeters: targetDpi = 25.4f; break;
    case Unit_Inches: targetDpi = 1.0f; break;
    case Unit_Points: targetDpi = 72.0f; break;
    case Unit_Picas: targetDpi = 6.0f; break;
    }
    // Dividing dots per inch by units per inch gives pixels per unit: 96 DPI with points is 96 /
    // 72, about 1.33.
    SetScaleFactor(dpi / targetDpi);
    // The reference value is rescaled to the same unit: 100 with points and a sprite DPI of 96
    // gives 100 * 72 / 96 = 75.
    SetReferencePixelsPerUnit(m_ReferencePixelsPerUnit * targetDpi / m_DefaultSpriteDPI);
}

void CanvasScaler::OnEnable()
{
    // The canvas is looked up at each enable and kept; Handle works only on this kept one, so the
    // lookup has to come first.
    m_Canvas = GetComponent<Canvas>();
    Handle();
}
void CanvasScaler::OnDisable()
{
    // The canvas may already be gone when the scaler is disabled, and then there is nothing to
    // restore.
    if (!Alive(m_Canvas))
        return;
    // Resetting through the setters also updates the remembered values, so enabling the scaler
    // again writes its own scale anew.
    SetScaleFactor(1.0f);
    SetReferencePixelsPerUnit(100.0f);
}

void ContentSizeFitter::set_horizontalFit(FitMode value)
{
    // Setting the value it already has asks for no rebuild.
    if (SetPropertyUtility::SetStruct(m_HorizontalFit, value))
        SetDirty();
}
void ContentSizeFitter::set_verticalFit(FitMode value)
{
    if (SetPropertyUtility::SetStruct(m_VerticalFit, value))
        SetDirty();
}
void AspectRatioFitter::set_aspectMode(AspectMode value)
{
    // The rect is updated at once here, not in a later layout pass.
    if (SetPropertyUtility::SetStruct(m_AspectMode, value))
        UpdateRect();
}
void AspectRatioFitter::set_aspectRatio(float value)
{
    if (SetPropertyUtility::SetStruct(m_AspectRatio, value))
        UpdateRect();
}

void CanvasScaler::Handle()
{
    Canvas* canvas = m_Canvas;
    // A canvas nested in another is left alone; only a root canvas gets a scale from its scaler.
    if (!Alive(canvas) || !canvas->isRootCanvas())
        return;
    // World space is decided before the scale mode, so m_UiScaleMode has no effect on such a
    // canvas.
    if (canvas->renderMode() == RenderMode_WorldSpace)
    {
        HandleWorldCanvas();
        return;
    }
    switch (m_UiScaleMode)
    {
    case ScaleMode_ConstantPixelSize: HandleConstantPixelSize(); break;
    case ScaleMode_ScaleWithScreenSize: HandleScaleWithScreenSize(); break;
    case ScaleMode_ConstantPhysicalSize: HandleConstantPhysicalSize(); break;
    }
}

} // namespace KyrelEngine::UI

using namespace KyrelEngine;
using namespace KyrelEngine::UI;

TALVEX_REGISTERS(FitMode, AspectMode, ScaleMode, ScreenMatchMode, PhysicalUnit, ContentSizeFitter);
#include "Fitters.talvex.h"

TALVEX_MORE_OF(ContentSizeFitter)
{
    // A change in the rect's dimensions asks for a new layout, since the content's size may depend
    // on them.
    TALVEX_VIRTUAL_METHOD("OnRectTransformDimensionsChange", ContentSizeFitter::SetDirty, kTalvexMethodFamily);
}

TALVEX_MORE_AT_OF(ContentSizeFitter, 2)
{
    TALVEX_METHOD("SetDirty", ContentSizeFitter::SetDirty, kTalvexMethodFamily);
}

TALVEX_PUBLIC_CLASS(AspectRatioFitter, UIBehaviour, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI")
{
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::AddComponentMenu, "Layout/Aspect Ratio Fitter");
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::RequireComponent, TalvexTypeOf<KyrelEngine::RectTransform>());
    TALVEX_IMPLEMENTS(ILayoutController);
    TALVEX_IMPLEMENTS(ILayoutSelfController);
    TALVEX_FIELDS_WITH_ATTRIBUTE(KyrelEngine::SerializeField, kTalvexFieldPrivate, m_AspectMode, m_AspectRatio);
    // The cached rect and the tracker are runtime state that is rebuilt on use, so they are kept
    // out of the saved data.
    TALVEX_FIELDS(kTalvexFieldPrivate | kTalvexFieldNotSerialized, m_Rect, m_Tracker);
    TALVEX_CONSTRUCTOR(AspectRatioFitter::ctor);
    TALVEX_PROPERTIES(kTalvexMethodPublic, aspectMode, aspectRatio);
    TALVEX_METHOD("get_rectTransform", AspectRatioFitter::rectTransform, kTalvexMethodPrivate);
    // Enabling, a change of dimensions and SetDirty all lead to UpdateRect, which does its own
    // active test, so none of them needs a guard.
    TALVEX_VIRTUAL_METHOD("OnEnable", AspectRatioFitter::UpdateRect, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("OnDisable", AspectRatioFitter::OnDisable, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("OnRectTransformDimensionsChange", AspectRatioFitter::UpdateRect, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("SetLayoutHorizontal", AspectRatioFitter::Nothing, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("SetLayoutVertical", AspectRatioFitter::Nothing, kTalvexMethodPublic);
    TALVEX_METHODS(kTalvexMethodPrivate, UpdateRect, GetSizeDeltaToProduceSize, GetParentSize);
    TALVEX_METHOD("SetDirty", AspectRatioFitter::UpdateRect, kTalvexMethodFamily);
}

TALVEX_PUBLIC_CLASS(CanvasScaler, UIBehaviour, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI")
{
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::AddComponentMenu, "Layout/Canvas Scaler");
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::RequireComponent, TalvexTypeOf<KyrelEngine::Canvas>());
    TALVEX_FIELD(m_UiScaleMode, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELDS_WITH_ATTRIBUTE(KyrelEngine::SerializeField, kTalvexFieldFamily, m_ReferencePixelsPerUnit, m_ScaleFactor,
        m_ReferenceResolution, m_ScreenMatchMode, m_MatchWidthOrHeight, m_PhysicalUnit, m_FallbackScreenDPI, m_DefaultSpriteDPI,
        m_DynamicPixelsPerUnit);
    // The remembered values are not saved, so each new scaler starts from the constructor's 1 and
    // 100.
    TALVEX_FIELDS(kTalvexFieldPrivate | kTalvexFieldNotSerialized, m_Canvas, m_PrevScaleFactor, m_PrevReferencePixelsPerUnit);
    TALVEX_CONSTRUCTOR(CanvasScaler::ctor);
    TALVEX_METHOD("get_uiScaleMode", CanvasScaler_get_uiScaleMode, kTalvexMethodPublic);
    TALVEX_METHOD("set_uiScaleMode", CanvasScaler_set_uiScaleMode, kTalvexMethodPublic);
    TALVEX_METHOD("get_referencePixelsPerUnit", CanvasScaler_get_referencePixelsPerUnit, kTalvexMethodPublic);
    TALVEX_METHOD("set_referencePixelsPerUnit", CanvasScaler_set_referencePixelsPerUnit, kTalvexMethodPublic);
    TALVEX_METHOD("get_scaleFactor", CanvasScaler_get_scaleFactor, kTalvexMethodPublic);
    TALVEX_METHOD("set_scaleFactor", CanvasScaler_set_scaleFactor, kTalvexMethodPublic);
    TALVEX_METHOD("get_referenceResolution", CanvasScaler_get_referenceResolution, kTalvexMethodPublic);
    TALVEX_METHOD("set_referenceResolution", CanvasScaler_set_referenceResolution, kTalvexMethodPublic);
    TALVEX_METHOD("get_screenMatchMode", CanvasScaler_get_screenMatchMode, kTalvexMethodPublic);
    TALVEX_METHOD("set_screenMatchMode", CanvasScaler_set_screenMatchMode, kTalvexMethodPublic);
    TALVEX_METHOD("get_matchWidthOrHeight", CanvasScaler_get_matchWidthOrHeight, kTalvexMethodPublic);
    TALVEX_METHOD("set_matchWidthOrHeight", CanvasScaler_set_matchWidthOrHeight, kTalvexMethodPublic);
    TALVEX_METHOD("get_physicalUnit", CanvasScaler_get_physicalUnit, kTalvexMethodPublic);
    TALVEX_METHOD("set_physicalUnit", CanvasScaler_set_physicalUnit, kTalvexMethodPublic);
    TALVEX_METHOD("get_fallbackScreenDPI", CanvasScaler_get_fallbackScreenDPI, kTalvexMethodPublic);
    TALVEX_METHOD("set_fallbackScreenDPI", CanvasScaler_set_fallbackScreenDPI, kTalvexMethodPublic);
    TALVEX_METHOD("get_defaultSpriteDPI", CanvasScaler_get_defaultSpriteDPI, kTalvexMethodPublic);
    TALVEX_METHOD("set_defaultSpriteDPI", CanvasScaler_set_defaultSpriteDPI, kTalvexMethodPublic);
    TALVEX_METHOD("get_dynamicPixelsPerUnit", CanvasScaler_get_dynamicPixelsPerUnit, kTalvexMethodPublic);
    TALVEX_METHOD("set_dynamicPixelsPerUnit", CanvasScaler_set_dynamicPixelsPerUnit, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHODS(kTalvexMethodFamily, OnEnable, OnDisable);
    // Running on every update is how a new screen size, DPI or field value is noticed without any
    // notification. The comparison in the two setters keeps an unchanged frame from writing to the
    // canvas.
    TALVEX_VIRTUAL_METHOD("Update", CanvasScaler::Handle, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHODS(kTalvexMethodFamily, Handle, HandleWorldCanvas, HandleConstantPixelSize, HandleScaleWithScreenSize,
        HandleConstantPhysicalSize);
    TALVEX_METHODS(kTalvexMethodFamily, SetScaleFactor, SetReferencePixelsPerUnit);
}
