#include <cmath>
#include "scripting/ui/AutoLayout.h"

namespace KyrelEngine::UI
{
namespace
{
RectTransform* OwnRect(RectTransform*& cache, Component* self)
{
    if (cache == nullptr)
        cache = Component_GetComponent<RectTransform>(self);
    return cache;
}
Vector2 FitterRectSize(RectTransform* rect)
{
    const Rect r = RectTransform_get_rect(rect);
    return Vector2{r.m_Width, r.m_Height};
}

// ---- ContentSizeFitter ------------------------------------------------------------------------
RectTransform* ContentSizeFitter_get_rectTransform(ContentSizeFitter* self) { return OwnRect(self->m_Rect, self); }
FitMode ContentSizeFitter_get_horizontalFit(ContentSizeFitter* self) { return self->m_HorizontalFit; }
FitMode ContentSizeFitter_get_verticalFit(ContentSizeFitter* self) { return self->m_VerticalFit; }

void ContentSizeFitter_SetDirty(ContentSizeFitter* self)
{
    if (EventSystems::UIBehaviour_IsActive(self))
        LayoutRebuilder_MarkLayoutForRebuild(ContentSizeFitter_get_rectTransform(self));
}

void ContentSizeFitter_HandleSelfFittingAlongAxis(ContentSizeFitter* self, int32_t axis)
{
    const FitMode fit = axis == 0 ? self->m_HorizontalFit : self->m_VerticalFit;
    if (fit == FitMode_Unconstrained)
        return;
    RectTransform* rect = ContentSizeFitter_get_rectTransform(self);
    DrivenRectTransformTracker_Add(&self->m_Tracker, self, rect, axis == 0 ? kDrivenSizeDeltaX : kDrivenSizeDeltaY);
    const float size = fit == FitMode_MinSize ? LayoutUtility_GetMinSize(rect, axis) : LayoutUtility_GetPreferredSize(rect, axis);
    RectTransform_SetSizeWithCurrentAnchors(rect, axis, size);
}

void ContentSizeFitter_SetLayoutHorizontal(ContentSizeFitter* self)
{
    DrivenRectTransformTracker_Clear(&self->m_Tracker);
    ContentSizeFitter_HandleSelfFittingAlongAxis(self, 0);
}
void ContentSizeFitter_SetLayoutVertical(ContentSizeFitter* self) { ContentSizeFitter_HandleSelfFittingAlongAxis(self, 1); }
void ContentSizeFitter_OnDisable(ContentSizeFitter* self)
{
    DrivenRectTransformTracker_Clear(&self->m_Tracker);
    LayoutRebuilder_MarkLayoutForRebuild(ContentSizeFitter_get_rectTransform(self));
}

// ---- AspectRatioFitter ------------------------------------------------------------------------
void AspectRatioFitter_ctor(AspectRatioFitter* self) { self->m_AspectRatio = 1.0f; }
RectTransform* AspectRatioFitter_get_rectTransform(AspectRatioFitter* self) { return OwnRect(self->m_Rect, self); }
AspectMode AspectRatioFitter_get_aspectMode(AspectRatioFitter* self) { return self->m_AspectMode; }
float AspectRatioFitter_get_aspectRatio(AspectRatioFitter* self) { return self->m_AspectRatio; }

Vector2 AspectRatioFitter_GetParentSize(AspectRatioFitter* self)
{
    RectTransform* parent = TalvexAs<RectTransform>(Transform_get_parent(AspectRatioFitter_get_rectTransform(self)));
    return parent == nullptr ? Vector2{0.0f, 0.0f} : FitterRectSize(parent);
}

float AspectRatioFitter_GetSizeDeltaToProduceSize(AspectRatioFitter* self, float size, int32_t axis)
{
    RectTransform* rect = AspectRatioFitter_get_rectTransform(self);
    const Vector2 parent = AspectRatioFitter_GetParentSize(self);
    const Vector2 anchorMin = RectTransform_get_anchorMin(rect), anchorMax = RectTransform_get_anchorMax(rect);
    return axis == 0 ? size - parent.x * (anchorMax.x - anchorMin.x) : size - parent.y * (anchorMax.y - anchorMin.y);
}

void AspectRatioFitter_UpdateRect(AspectRatioFitter* self)
{
    if (!EventSystems::UIBehaviour_IsActive(self))
        return;
    DrivenRectTransformTracker_Clear(&self->m_Tracker);
    RectTransform* rect = AspectRatioFitter_get_rectTransform(self);
    const float ratio = self->m_AspectRatio;
    switch (self->m_AspectMode)
    {
    case AspectMode_HeightControlsWidth:
        DrivenRectTransformTracker_Add(&self->m_Tracker, self, rect, kDrivenSizeDeltaX);
        RectTransform_SetSizeWithCurrentAnchors(rect, Axis_Horizontal, FitterRectSize(rect).y * ratio);
        break;
    case AspectMode_WidthControlsHeight:
        DrivenRectTransformTracker_Add(&self->m_Tracker, self, rect, kDrivenSizeDeltaY);
        RectTransform_SetSizeWithCurrentAnchors(rect, Axis_Vertical, FitterRectSize(rect).x / ratio);
        break;
    case AspectMode_FitInParent:
    case AspectMode_EnvelopeParent:
    {
        DrivenRectTransformTracker_Add(&self->m_Tracker, self, rect, kDrivenPlacement);
        RectTransform_set_anchorMin(rect, Vector2{0.0f, 0.0f});
        RectTransform_set_anchorMax(rect, Vector2{1.0f, 1.0f});
        RectTransform_set_anchoredPosition(rect, Vector2{0.0f, 0.0f});
        Vector2 sizeDelta{0.0f, 0.0f};
        const Vector2 parent = AspectRatioFitter_GetParentSize(self);
        if ((parent.y * ratio < parent.x) != (self->m_AspectMode == AspectMode_FitInParent))
            sizeDelta.y = AspectRatioFitter_GetSizeDeltaToProduceSize(self, parent.x / ratio, 1);
        else
            sizeDelta.x = AspectRatioFitter_GetSizeDeltaToProduceSize(self, parent.y * ratio, 0);
        RectTransform_set_sizeDelta(rect, sizeDelta);
        break;
    }
    default:
        break;
    }
}

void AspectRatioFitter_OnDisable(AspectRatioFitter* self)
{
    DrivenRectTransformTracker_Clear(&self->m_Tracker);
    LayoutRebuilder_MarkLayoutForRebuild(AspectRatioFitter_get_rectTransform(self));
}
void AspectRatioFitter_Nothing(AspectRatioFitter*) {}

// ---- CanvasScaler -----------------------------------------------------------------------------
void CanvasScaler_ctor(CanvasScaler* self)
{
    self->m_ReferencePixelsPerUnit = 100.0f;
    self->m_ScaleFactor = 1.0f;
    self->m_ReferenceResolution = Vector2{800.0f, 600.0f};
    self->m_PhysicalUnit = Unit_Points;
    self->m_FallbackScreenDPI = 96.0f;
    self->m_DefaultSpriteDPI = 96.0f;
    self->m_DynamicPixelsPerUnit = 1.0f;
    self->m_PrevScaleFactor = 1.0f;
    self->m_PrevReferencePixelsPerUnit = 100.0f;
}

// The canvas is written only on change; a non-finite value (a zero reference size or sprite
// DPI) is never written, so the canvas keeps the last finite one.
void CanvasScaler_SetScaleFactor(CanvasScaler* self, float scaleFactor)
{
    if (scaleFactor == self->m_PrevScaleFactor || !std::isfinite(scaleFactor))
        return;
    Canvas_set_scaleFactor(self->m_Canvas, scaleFactor);
    self->m_PrevScaleFactor = scaleFactor;
}
void CanvasScaler_SetReferencePixelsPerUnit(CanvasScaler* self, float referencePixelsPerUnit)
{
    if (referencePixelsPerUnit == self->m_PrevReferencePixelsPerUnit || !std::isfinite(referencePixelsPerUnit))
        return;
    Canvas_set_referencePixelsPerUnit(self->m_Canvas, referencePixelsPerUnit);
    self->m_PrevReferencePixelsPerUnit = referencePixelsPerUnit;
}

void CanvasScaler_HandleWorldCanvas(CanvasScaler* self)
{
    CanvasScaler_SetScaleFactor(self, self->m_DynamicPixelsPerUnit);
    CanvasScaler_SetReferencePixelsPerUnit(self, self->m_ReferencePixelsPerUnit);
}
void CanvasScaler_HandleConstantPixelSize(CanvasScaler* self)
{
    CanvasScaler_SetScaleFactor(self, self->m_ScaleFactor);
    CanvasScaler_SetReferencePixelsPerUnit(self, self->m_ReferencePixelsPerUnit);
}
void CanvasScaler_HandleScaleWithScreenSize(CanvasScaler* self)
{
    const Vector2 screen{float(TalvexICall::KyrelEngine_Screen::get_width()), float(TalvexICall::KyrelEngine_Screen::get_height())};
    const float rx = screen.x / self->m_ReferenceResolution.x;
    const float ry = screen.y / self->m_ReferenceResolution.y;
    float scale = 0.0f;
    switch (self->m_ScreenMatchMode)
    {
    case ScreenMatchMode_MatchWidthOrHeight:
    {
        const float logWidth = Mathf_Log(rx, kCanvasScalerLogBase);
        const float logHeight = Mathf_Log(ry, kCanvasScalerLogBase);
        scale = Mathf_Pow(kCanvasScalerLogBase, Mathf_Lerp(logWidth, logHeight, self->m_MatchWidthOrHeight));
        break;
    }
    case ScreenMatchMode_Expand: scale = std::min(rx, ry); break;
    case ScreenMatchMode_Shrink: scale = std::max(rx, ry); break;
    }
    CanvasScaler_SetScaleFactor(self, scale);
    CanvasScaler_SetReferencePixelsPerUnit(self, self->m_ReferencePixelsPerUnit);
}
void CanvasScaler_HandleConstantPhysicalSize(CanvasScaler* self)
{
    const float screenDpi = TalvexICall::KyrelEngine_Screen::get_dpi();
    const float dpi = screenDpi == 0.0f ? self->m_FallbackScreenDPI : screenDpi;
    float targetDpi = 1.0f;
    switch (self->m_PhysicalUnit)
    {
    case Unit_Centimeters: targetDpi = 2.54f; break;
    case Unit_Millimeters: targetDpi = 25.4f; break;
    case Unit_Inches: targetDpi = 1.0f; break;
    case Unit_Points: targetDpi = 72.0f; break;
    case Unit_Picas: targetDpi = 6.0f; break;
    }
    CanvasScaler_SetScaleFactor(self, dpi / targetDpi);
    CanvasScaler_SetReferencePixelsPerUnit(self, self->m_ReferencePixelsPerUnit * targetDpi / self->m_DefaultSpriteDPI);
}

void CanvasScaler_OnEnable(CanvasScaler* self)
{
    self->m_Canvas = Component_GetComponent<Canvas>(self);
    CanvasScaler_Handle(self);
}
void CanvasScaler_OnDisable(CanvasScaler* self)
{
    if (Object_op_Equality(self->m_Canvas, nullptr))
        return;
    CanvasScaler_SetScaleFactor(self, 1.0f);
    CanvasScaler_SetReferencePixelsPerUnit(self, 100.0f);
}

#define KYREL_SCALER_PROPERTY(type, name, field) \
    type CanvasScaler_get_##name(CanvasScaler* self) { return self->field; } \
    void CanvasScaler_set_##name(CanvasScaler* self, type value) { self->field = value; }
KYREL_SCALER_PROPERTY(ScaleMode, uiScaleMode, m_UiScaleMode)
KYREL_SCALER_PROPERTY(float, referencePixelsPerUnit, m_ReferencePixelsPerUnit)
KYREL_SCALER_PROPERTY(float, scaleFactor, m_ScaleFactor)
KYREL_SCALER_PROPERTY(Vector2, referenceResolution, m_ReferenceResolution)
KYREL_SCALER_PROPERTY(ScreenMatchMode, screenMatchMode, m_ScreenMatchMode)
KYREL_SCALER_PROPERTY(float, matchWidthOrHeight, m_MatchWidthOrHeight)
KYREL_SCALER_PROPERTY(PhysicalUnit, physicalUnit, m_PhysicalUnit)
KYREL_SCALER_PROPERTY(float, fallbackScreenDPI, m_FallbackScreenDPI)
KYREL_SCALER_PROPERTY(float, defaultSpriteDPI, m_DefaultSpriteDPI)
KYREL_SCALER_PROPERTY(float, dynamicPixelsPerUnit, m_DynamicPixelsPerUnit)
#undef KYREL_SCALER_PROPERTY
} // namespace

void ContentSizeFitter_set_horizontalFit(ContentSizeFitter* self, FitMode value)
{
    if (SetPropertyUtility_SetStruct(TalvexSelf(self)->m_HorizontalFit, value))
        ContentSizeFitter_SetDirty(self);
}
void ContentSizeFitter_set_verticalFit(ContentSizeFitter* self, FitMode value)
{
    if (SetPropertyUtility_SetStruct(TalvexSelf(self)->m_VerticalFit, value))
        ContentSizeFitter_SetDirty(self);
}
void AspectRatioFitter_set_aspectMode(AspectRatioFitter* self, AspectMode value)
{
    if (SetPropertyUtility_SetStruct(TalvexSelf(self)->m_AspectMode, value))
        AspectRatioFitter_UpdateRect(self);
}
void AspectRatioFitter_set_aspectRatio(AspectRatioFitter* self, float value)
{
    if (SetPropertyUtility_SetStruct(TalvexSelf(self)->m_AspectRatio, value))
        AspectRatioFitter_UpdateRect(self);
}

void CanvasScaler_Handle(CanvasScaler* self)
{
    Canvas* canvas = TalvexSelf(self)->m_Canvas;
    if (Object_op_Equality(canvas, nullptr) || !Canvas_get_isRootCanvas(canvas))
        return;
    if (Canvas_get_renderMode(canvas) == RenderMode_WorldSpace)
    {
        CanvasScaler_HandleWorldCanvas(self);
        return;
    }
    switch (self->m_UiScaleMode)
    {
    case ScaleMode_ConstantPixelSize: CanvasScaler_HandleConstantPixelSize(self); break;
    case ScaleMode_ScaleWithScreenSize: CanvasScaler_HandleScaleWithScreenSize(self); break;
    case ScaleMode_ConstantPhysicalSize: CanvasScaler_HandleConstantPhysicalSize(self); break;
    }
}

TALVEX_ENUM_CLASS(FitMode, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "ContentSizeFitter+FitMode")
TALVEX_ENUM_CLASS(AspectMode, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "AspectRatioFitter+AspectMode")
TALVEX_ENUM_CLASS(ScaleMode, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "CanvasScaler+ScaleMode")
TALVEX_ENUM_CLASS(ScreenMatchMode, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "CanvasScaler+ScreenMatchMode")
TALVEX_ENUM_CLASS(PhysicalUnit, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "CanvasScaler+Unit")
} // namespace KyrelEngine::UI

using namespace KyrelEngine;
using namespace KyrelEngine::UI;

TALVEX_CLASS(ContentSizeFitter, UIBehaviour, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "ContentSizeFitter", kTalvexTypeAttrPublic)
{
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::AddComponentMenu, "Layout/Content Size Fitter");
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::RequireComponent, TalvexTypeOf<KyrelEngine::RectTransform>());
    TALVEX_IMPLEMENTS(ILayoutController);
    TALVEX_IMPLEMENTS(ILayoutSelfController);
    TALVEX_FIELD(m_HorizontalFit, kTalvexFieldFamily);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_VerticalFit, kTalvexFieldFamily);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_Rect, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_Tracker, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_METHOD("get_horizontalFit", ContentSizeFitter_get_horizontalFit, kTalvexMethodPublic);
    TALVEX_METHOD("set_horizontalFit", ContentSizeFitter_set_horizontalFit, kTalvexMethodPublic);
    TALVEX_METHOD("get_verticalFit", ContentSizeFitter_get_verticalFit, kTalvexMethodPublic);
    TALVEX_METHOD("set_verticalFit", ContentSizeFitter_set_verticalFit, kTalvexMethodPublic);
    TALVEX_METHOD("get_rectTransform", ContentSizeFitter_get_rectTransform, kTalvexMethodPrivate);
    TALVEX_VIRTUAL_METHOD("OnEnable", ContentSizeFitter_SetDirty, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("OnDisable", ContentSizeFitter_OnDisable, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("OnRectTransformDimensionsChange", ContentSizeFitter_SetDirty, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("SetLayoutHorizontal", ContentSizeFitter_SetLayoutHorizontal, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("SetLayoutVertical", ContentSizeFitter_SetLayoutVertical, kTalvexMethodPublic);
    TALVEX_METHOD("HandleSelfFittingAlongAxis", ContentSizeFitter_HandleSelfFittingAlongAxis, kTalvexMethodPrivate);
    TALVEX_METHOD("SetDirty", ContentSizeFitter_SetDirty, kTalvexMethodFamily);
}

TALVEX_CLASS(AspectRatioFitter, UIBehaviour, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "AspectRatioFitter", kTalvexTypeAttrPublic)
{
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::AddComponentMenu, "Layout/Aspect Ratio Fitter");
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::RequireComponent, TalvexTypeOf<KyrelEngine::RectTransform>());
    TALVEX_IMPLEMENTS(ILayoutController);
    TALVEX_IMPLEMENTS(ILayoutSelfController);
    TALVEX_FIELD(m_AspectMode, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_AspectRatio, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_Rect, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_Tracker, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_CONSTRUCTOR(AspectRatioFitter_ctor);
    TALVEX_METHOD("get_aspectMode", AspectRatioFitter_get_aspectMode, kTalvexMethodPublic);
    TALVEX_METHOD("set_aspectMode", AspectRatioFitter_set_aspectMode, kTalvexMethodPublic);
    TALVEX_METHOD("get_aspectRatio", AspectRatioFitter_get_aspectRatio, kTalvexMethodPublic);
    TALVEX_METHOD("set_aspectRatio", AspectRatioFitter_set_aspectRatio, kTalvexMethodPublic);
    TALVEX_METHOD("get_rectTransform", AspectRatioFitter_get_rectTransform, kTalvexMethodPrivate);
    TALVEX_VIRTUAL_METHOD("OnEnable", AspectRatioFitter_UpdateRect, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("OnDisable", AspectRatioFitter_OnDisable, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("OnRectTransformDimensionsChange", AspectRatioFitter_UpdateRect, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("SetLayoutHorizontal", AspectRatioFitter_Nothing, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("SetLayoutVertical", AspectRatioFitter_Nothing, kTalvexMethodPublic);
    TALVEX_METHOD("UpdateRect", AspectRatioFitter_UpdateRect, kTalvexMethodPrivate);
    TALVEX_METHOD("GetSizeDeltaToProduceSize", AspectRatioFitter_GetSizeDeltaToProduceSize, kTalvexMethodPrivate);
    TALVEX_METHOD("GetParentSize", AspectRatioFitter_GetParentSize, kTalvexMethodPrivate);
    TALVEX_METHOD("SetDirty", AspectRatioFitter_UpdateRect, kTalvexMethodFamily);
}

TALVEX_CLASS(CanvasScaler, UIBehaviour, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "CanvasScaler", kTalvexTypeAttrPublic)
{
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::AddComponentMenu, "Layout/Canvas Scaler");
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::RequireComponent, TalvexTypeOf<KyrelEngine::Canvas>());
    TALVEX_FIELD(m_UiScaleMode, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_ReferencePixelsPerUnit, kTalvexFieldFamily);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_ScaleFactor, kTalvexFieldFamily);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_ReferenceResolution, kTalvexFieldFamily);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_ScreenMatchMode, kTalvexFieldFamily);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_MatchWidthOrHeight, kTalvexFieldFamily);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_PhysicalUnit, kTalvexFieldFamily);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_FallbackScreenDPI, kTalvexFieldFamily);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_DefaultSpriteDPI, kTalvexFieldFamily);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_DynamicPixelsPerUnit, kTalvexFieldFamily);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_Canvas, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_PrevScaleFactor, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_PrevReferencePixelsPerUnit, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_CONSTRUCTOR(CanvasScaler_ctor);
#define KYREL_SCALER_ACCESSORS(name) \
    TALVEX_METHOD("get_" #name, CanvasScaler_get_##name, kTalvexMethodPublic); \
    TALVEX_METHOD("set_" #name, CanvasScaler_set_##name, kTalvexMethodPublic);
    KYREL_SCALER_ACCESSORS(uiScaleMode)
    KYREL_SCALER_ACCESSORS(referencePixelsPerUnit)
    KYREL_SCALER_ACCESSORS(scaleFactor)
    KYREL_SCALER_ACCESSORS(referenceResolution)
    KYREL_SCALER_ACCESSORS(screenMatchMode)
    KYREL_SCALER_ACCESSORS(matchWidthOrHeight)
    KYREL_SCALER_ACCESSORS(physicalUnit)
    KYREL_SCALER_ACCESSORS(fallbackScreenDPI)
    KYREL_SCALER_ACCESSORS(defaultSpriteDPI)
    KYREL_SCALER_ACCESSORS(dynamicPixelsPerUnit)
#undef KYREL_SCALER_ACCESSORS
    TALVEX_VIRTUAL_METHOD("OnEnable", CanvasScaler_OnEnable, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("OnDisable", CanvasScaler_OnDisable, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("Update", CanvasScaler_Handle, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("Handle", CanvasScaler_Handle, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("HandleWorldCanvas", CanvasScaler_HandleWorldCanvas, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("HandleConstantPixelSize", CanvasScaler_HandleConstantPixelSize, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("HandleScaleWithScreenSize", CanvasScaler_HandleScaleWithScreenSize, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("HandleConstantPhysicalSize", CanvasScaler_HandleConstantPhysicalSize, kTalvexMethodFamily);
    TALVEX_METHOD("SetScaleFactor", CanvasScaler_SetScaleFactor, kTalvexMethodFamily);
    TALVEX_METHOD("SetReferencePixelsPerUnit", CanvasScaler_SetReferencePixelsPerUnit, kTalvexMethodFamily);
}
