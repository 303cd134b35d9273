#include <cmath>
#include <limits>
#include "scripting/ui/Controls.h"

namespace KyrelEngine::UI
{
namespace
{
using namespace EventSystems;

float Axis2(Vector2 v, int32_t axis) { return axis == 0 ? v.x : v.y; }
float Axis3(Vector3 v, int32_t axis) { return axis == 0 ? v.x : v.y; }
void SetAxis2(Vector2& v, int32_t axis, float value) { (axis == 0 ? v.x : v.y) = value; }
Vector2 Minus(Vector2 a, Vector2 b) { return Vector2{a.x - b.x, a.y - b.y}; }
bool IsZero(Vector2 v) { return !Vector2_op_Inequality(v, Vector2{0.0f, 0.0f}); }

void ScrollRect_ctor(ScrollRect* self)
{
    self->m_Horizontal = true;
    self->m_Vertical = true;
    self->m_MovementType = MovementType_Elastic;
    self->m_Elasticity = 0.1f;
    self->m_Inertia = true;
    self->m_DecelerationRate = 0.135f;
    self->m_ScrollSensitivity = 1.0f;
    self->m_OnValueChanged = static_cast<ScrollRectEvent*>(Events::KyrelEventN_New(TalvexClassOf<ScrollRectEvent>()));
    self->m_Corners = TalvexArrayNewOf<Vector3>(4);
}

RectTransform* ScrollRect_get_viewRect(ScrollRect* self)
{
    if (self->m_ViewRect == nullptr)
        self->m_ViewRect = TalvexAs<RectTransform>(Component_get_transform(self));
    return self->m_ViewRect;
}

Events::KyrelAction1<float>* PositionListener(ScrollRect* self, int32_t axis)
{
    const TalvexMethod* method = axis == 0 ? TalvexMethodOf<&ScrollRect_SetHorizontalNormalizedPosition>::method
                                           : TalvexMethodOf<&ScrollRect_SetVerticalNormalizedPosition>::method;
    return static_cast<Events::KyrelAction1<float>*>(TalvexDelegateNew(TalvexClassOf<Events::KyrelAction1<float>>(), self, method));
}
void Listen(ScrollRect* self, Scrollbar* scrollbar, int32_t axis, bool add)
{
    if (Object_op_Equality(scrollbar, nullptr))
        return;
    if (add)
        Events::KyrelEvent1_AddListener(scrollbar->m_OnValueChanged, PositionListener(self, axis));
    else
        Events::KyrelEvent1_RemoveListener(scrollbar->m_OnValueChanged, PositionListener(self, axis));
}

bool ScrollRect_IsActive(ScrollRect* self)
{
    return Behaviour_get_isActiveAndEnabled(self) && Object_op_Inequality(self->m_Content, nullptr);
}

void ScrollRect_EnsureLayoutHasRebuilt(ScrollRect* self)
{
    if (!self->m_HasRebuiltLayout && !CanvasUpdateRegistry_IsRebuildingLayout())
        Canvas_ForceUpdateCanvases();
}

Vector2 RectCenter(Rect r) { return Vector2{r.m_XMin + r.m_Width * 0.5f, r.m_YMin + r.m_Height * 0.5f}; }

void ScrollRect_UpdateBounds(ScrollRect* self)
{
    const Rect view = RectTransform_get_rect(ScrollRect_get_viewRect(self));
    const Vector2 viewCenter = RectCenter(view);
    self->m_ViewBounds = Bounds_New(Vector3{viewCenter.x, viewCenter.y, 0.0f}, Vector3{view.m_Width, view.m_Height, 0.0f});
    self->m_ContentBounds = ScrollRect_GetBounds(self);
    if (Object_op_Equality(self->m_Content, nullptr))
        return;
    // Content smaller than the view counts as view-sized, grown away from its pivot.
    Vector3 contentSize = Bounds_get_size(&self->m_ContentBounds);
    Vector3 contentPos = self->m_ContentBounds.m_Center;
    const Vector3 viewSize = Bounds_get_size(&self->m_ViewBounds);
    const Vector2 pivot = RectTransform_get_pivot(self->m_Content);
    const Vector3 excess{viewSize.x - contentSize.x, viewSize.y - contentSize.y, viewSize.z - contentSize.z};
    if (excess.x > 0.0f)
    {
        contentPos.x -= excess.x * (pivot.x - 0.5f);
        contentSize.x = viewSize.x;
    }
    if (excess.y > 0.0f)
    {
        contentPos.y -= excess.y * (pivot.y - 0.5f);
        contentSize.y = viewSize.y;
    }
    Bounds_set_size(&self->m_ContentBounds, contentSize);
    self->m_ContentBounds.m_Center = contentPos;
}

Vector2 ScrollRect_CalculateOffset(ScrollRect* self, Vector2 delta)
{
    Vector2 offset{0.0f, 0.0f};
    if (self->m_MovementType == MovementType_Unrestricted)
        return offset;
    const Vector3 contentMin = Bounds_get_min(&self->m_ContentBounds), contentMax = Bounds_get_max(&self->m_ContentBounds);
    const Vector3 viewMin = Bounds_get_min(&self->m_ViewBounds), viewMax = Bounds_get_max(&self->m_ViewBounds);
    Vector2 min{contentMin.x, contentMin.y}, max{contentMax.x, contentMax.y};
    if (self->m_Horizontal)
    {
        min.x += delta.x;
        max.x += delta.x;
        if (min.x > viewMin.x)
            offset.x = viewMin.x - min.x;
        else if (max.x < viewMax.x)
            offset.x = viewMax.x - max.x;
    }
    if (self->m_Vertical)
    {
        min.y += delta.y;
        max.y += delta.y;
        if (max.y < viewMax.y)
            offset.y = viewMax.y - max.y;
        else if (min.y > viewMin.y)
            offset.y = viewMin.y - min.y;
    }
    return offset;
}

void ScrollRect_SetContentAnchoredPosition(ScrollRect* self, Vector2 position)
{
    const Vector2 current = RectTransform_get_anchoredPosition(self->m_Content);
    if (!self->m_Horizontal)
        position.x = current.x;
    if (!self->m_Vertical)
        position.y = current.y;
    if (Vector2_op_Inequality(position, current))
    {
        RectTransform_set_anchoredPosition(self->m_Content, position);
        ScrollRect_UpdateBounds(self);
    }
}

float NormalizedPosition(ScrollRect* self, int32_t axis)
{
    ScrollRect_UpdateBounds(self);
    const float contentSize = Axis3(Bounds_get_size(&self->m_ContentBounds), axis);
    const float viewSize = Axis3(Bounds_get_size(&self->m_ViewBounds), axis);
    const float contentMin = Axis3(Bounds_get_min(&self->m_ContentBounds), axis);
    const float viewMin = Axis3(Bounds_get_min(&self->m_ViewBounds), axis);
    if (contentSize <= viewSize)
        return viewMin > contentMin ? 1.0f : 0.0f;
    return (viewMin - contentMin) / (contentSize - viewSize);
}

void ScrollRect_SetNormalizedPosition(ScrollRect* self, float value, int32_t axis)
{
    ScrollRect_EnsureLayoutHasRebuilt(self);
    ScrollRect_UpdateBounds(self);
    const float hiddenLength = Axis3(Bounds_get_size(&self->m_ContentBounds), axis) - Axis3(Bounds_get_size(&self->m_ViewBounds), axis);
    const float contentBoundsMinPosition = Axis3(Bounds_get_min(&self->m_ViewBounds), axis) - value * hiddenLength;
    Transform* content = TalvexSelf(self->m_Content);
    Vector3 localPosition = Transform_get_localPosition(content);
    const float newLocalPosition = Axis3(localPosition, axis) + contentBoundsMinPosition - Axis3(Bounds_get_min(&self->m_ContentBounds), axis);
    if (std::fabs(Axis3(localPosition, axis) - newLocalPosition) > 0.01f)
    {
        (axis == 0 ? localPosition.x : localPosition.y) = newLocalPosition;
        Transform_set_localPosition(content, localPosition);
        SetAxis2(self->m_Velocity, axis, 0.0f);
        ScrollRect_UpdateBounds(self);
    }
}

void ScrollRect_UpdateScrollbars(ScrollRect* self, Vector2 offset)
{
    const Vector3 contentSize = Bounds_get_size(&self->m_ContentBounds), viewSize = Bounds_get_size(&self->m_ViewBounds);
    if (Object_op_Inequality(self->m_HorizontalScrollbar, nullptr))
    {
        Scrollbar_set_size(self->m_HorizontalScrollbar,
                           contentSize.x > 0.0f ? Mathf_Clamp01((viewSize.x - std::fabs(offset.x)) / contentSize.x) : 1.0f);
        Scrollbar_set_value(self->m_HorizontalScrollbar, ScrollRect_get_horizontalNormalizedPosition(self));
    }
    if (Object_op_Inequality(self->m_VerticalScrollbar, nullptr))
    {
        Scrollbar_set_size(self->m_VerticalScrollbar, contentSize.y > 0.0f ? Mathf_Clamp01((viewSize.y - std::fabs(offset.y)) / contentSize.y) : 1.0f);
        Scrollbar_set_value(self->m_VerticalScrollbar, ScrollRect_get_verticalNormalizedPosition(self));
    }
}

void ScrollRect_UpdatePrevData(ScrollRect* self)
{
    self->m_PrevPosition = Object_op_Equality(self->m_Content, nullptr) ? Vector2{0.0f, 0.0f} : RectTransform_get_anchoredPosition(self->m_Content);
    self->m_PrevViewBounds = self->m_ViewBounds;
    self->m_PrevContentBounds = self->m_ContentBounds;
}

void ScrollRect_OnEnable(ScrollRect* self)
{
    Listen(self, self->m_HorizontalScrollbar, 0, true);
    Listen(self, self->m_VerticalScrollbar, 1, true);
    CanvasUpdateRegistry_RegisterCanvasElementForLayoutRebuild(reinterpret_cast<ICanvasElement*>(self));
}
void ScrollRect_OnDisable(ScrollRect* self)
{
    CanvasUpdateRegistry_UnRegisterCanvasElementForRebuild(reinterpret_cast<ICanvasElement*>(self));
    Listen(self, self->m_HorizontalScrollbar, 0, false);
    Listen(self, self->m_VerticalScrollbar, 1, false);
    self->m_HasRebuiltLayout = false;
}

void ScrollRect_StopMovement(ScrollRect* self) { self->m_Velocity = Vector2{0.0f, 0.0f}; }
void ScrollRect_OnInitializePotentialDrag(ScrollRect* self, PointerEventData*) { self->m_Velocity = Vector2{0.0f, 0.0f}; }
Transform* ScrollRect_get_transform(ScrollRect* self) { return Component_get_transform(self); }
bool ScrollRect_IsDestroyed(ScrollRect* self) { return UIBehaviour_IsDestroyed(self); }

#define KYREL_SCROLL_PROPERTY(type, name, field) \
    type ScrollRect_get_##name(ScrollRect* self) { return self->field; } \
    void ScrollRect_set_##name(ScrollRect* self, type value) { self->field = value; }
KYREL_SCROLL_PROPERTY(RectTransform*, content, m_Content)
KYREL_SCROLL_PROPERTY(bool, horizontal, m_Horizontal)
KYREL_SCROLL_PROPERTY(bool, vertical, m_Vertical)
KYREL_SCROLL_PROPERTY(MovementType, movementType, m_MovementType)
KYREL_SCROLL_PROPERTY(float, elasticity, m_Elasticity)
KYREL_SCROLL_PROPERTY(bool, inertia, m_Inertia)
KYREL_SCROLL_PROPERTY(float, decelerationRate, m_DecelerationRate)
KYREL_SCROLL_PROPERTY(float, scrollSensitivity, m_ScrollSensitivity)
KYREL_SCROLL_PROPERTY(ScrollRectEvent*, onValueChanged, m_OnValueChanged)
KYREL_SCROLL_PROPERTY(Vector2, velocity, m_Velocity)
#undef KYREL_SCROLL_PROPERTY
Scrollbar* ScrollRect_get_horizontalScrollbar(ScrollRect* self) { return self->m_HorizontalScrollbar; }
Scrollbar* ScrollRect_get_verticalScrollbar(ScrollRect* self) { return self->m_VerticalScrollbar; }
void ScrollRect_set_horizontalNormalizedPosition(ScrollRect* self, float value) { ScrollRect_SetNormalizedPosition(self, value, 0); }
void ScrollRect_set_verticalNormalizedPosition(ScrollRect* self, float value) { ScrollRect_SetNormalizedPosition(self, value, 1); }
} // namespace

void ScrollRect_set_horizontalScrollbar(ScrollRect* self, Scrollbar* value)
{
    Listen(TalvexSelf(self), self->m_HorizontalScrollbar, 0, false);
    self->m_HorizontalScrollbar = value;
    Listen(self, value, 0, true);
}
void ScrollRect_set_verticalScrollbar(ScrollRect* self, Scrollbar* value)
{
    Listen(TalvexSelf(self), self->m_VerticalScrollbar, 1, false);
    self->m_VerticalScrollbar = value;
    Listen(self, value, 1, true);
}

Vector2 ScrollRect_get_normalizedPosition(ScrollRect* self)
{
    return Vector2{ScrollRect_get_horizontalNormalizedPosition(self), ScrollRect_get_verticalNormalizedPosition(self)};
}
void ScrollRect_set_normalizedPosition(ScrollRect* self, Vector2 value)
{
    ScrollRect_SetNormalizedPosition(TalvexSelf(self), value.x, 0);
    ScrollRect_SetNormalizedPosition(self, value.y, 1);
}
float ScrollRect_get_horizontalNormalizedPosition(ScrollRect* self) { return NormalizedPosition(TalvexSelf(self), 0); }
float ScrollRect_get_verticalNormalizedPosition(ScrollRect* self) { return NormalizedPosition(TalvexSelf(self), 1); }
void ScrollRect_SetHorizontalNormalizedPosition(ScrollRect* self, float value) { ScrollRect_SetNormalizedPosition(TalvexSelf(self), value, 0); }
void ScrollRect_SetVerticalNormalizedPosition(ScrollRect* self, float value) { ScrollRect_SetNormalizedPosition(TalvexSelf(self), value, 1); }

float ScrollRect_RubberDelta(float overStretching, float viewSize)
{
    return (1.0f - 1.0f / (std::fabs(overStretching) * 0.55f / viewSize + 1.0f)) * viewSize * Mathf_Sign(overStretching);
}

Bounds ScrollRect_GetBounds(ScrollRect* self)
{
    if (Object_op_Equality(TalvexSelf(self)->m_Content, nullptr))
        return Bounds{};
    constexpr float kMax = std::numeric_limits<float>::max();
    Vector3 vMin{kMax, kMax, kMax}, vMax{-kMax, -kMax, -kMax};
    Matrix4x4 toLocal = Transform_get_worldToLocalMatrix(ScrollRect_get_viewRect(self));
    RectTransform_GetWorldCorners(self->m_Content, self->m_Corners);
    for (int32_t j = 0; j < 4; ++j)
    {
        const Vector3 v = Matrix4x4_MultiplyPoint3x4(&toLocal, TalvexArrayGet(self->m_Corners, j));
        vMin = Vector3_Min(v, vMin);
        vMax = Vector3_Max(v, vMax);
    }
    Bounds bounds = Bounds_New(vMin, Vector3{0.0f, 0.0f, 0.0f});
    Bounds_Encapsulate(&bounds, vMax);
    return bounds;
}

void ScrollRect_Rebuild(ScrollRect* self, CanvasUpdate executing)
{
    if (executing != CanvasUpdate_PostLayout)
        return;
    ScrollRect_UpdateBounds(TalvexSelf(self));
    ScrollRect_UpdateScrollbars(self, Vector2{0.0f, 0.0f});
    ScrollRect_UpdatePrevData(self);
    self->m_HasRebuiltLayout = true;
}

void ScrollRect_OnScroll(ScrollRect* self, PointerEventData* data)
{
    if (!UIBehaviour_IsActive(self))
        return;
    ScrollRect_EnsureLayoutHasRebuilt(self);
    ScrollRect_UpdateBounds(self);
    Vector2 delta = TalvexSelf(data)->scrollDelta;
    delta.y *= -1.0f;
    if (self->m_Vertical && !self->m_Horizontal)
    {
        if (std::fabs(delta.x) > std::fabs(delta.y))
            delta.y = delta.x;
        delta.x = 0.0f;
    }
    if (self->m_Horizontal && !self->m_Vertical)
    {
        if (std::fabs(delta.y) > std::fabs(delta.x))
            delta.x = delta.y;
        delta.y = 0.0f;
    }
    const Vector2 anchored = RectTransform_get_anchoredPosition(self->m_Content);
    Vector2 position = Vector2_op_Addition(anchored, Vector2_op_Multiply(delta, self->m_ScrollSensitivity));
    if (self->m_MovementType == MovementType_Clamped)
        position = Vector2_op_Addition(position, ScrollRect_CalculateOffset(self, Minus(position, anchored)));
    ScrollRect_SetContentAnchoredPosition(self, position);
    ScrollRect_UpdateBounds(self);
}

void ScrollRect_OnBeginDrag(ScrollRect* self, PointerEventData* eventData)
{
    if (TalvexSelf(eventData)->button != InputButton_Left || !UIBehaviour_IsActive(self))
        return;
    ScrollRect_UpdateBounds(self);
    self->m_PointerStartLocalCursor = Vector2{0.0f, 0.0f};
    RectTransformUtility_ScreenPointToLocalPointInRectangle(ScrollRect_get_viewRect(self), eventData->position, PointerEventData_get_pressEventCamera(eventData),
                                                            self->m_PointerStartLocalCursor);
    self->m_ContentStartPosition = RectTransform_get_anchoredPosition(self->m_Content);
    self->m_Dragging = true;
}

void ScrollRect_OnEndDrag(ScrollRect* self, PointerEventData* eventData)
{
    if (TalvexSelf(eventData)->button != InputButton_Left)
        return;
    self->m_Dragging = false;
}

void ScrollRect_OnDrag(ScrollRect* self, PointerEventData* eventData)
{
    if (TalvexSelf(eventData)->button != InputButton_Left || !UIBehaviour_IsActive(self))
        return;
    Vector2 localCursor{};
    if (!RectTransformUtility_ScreenPointToLocalPointInRectangle(ScrollRect_get_viewRect(self), eventData->position,
                                                                 PointerEventData_get_pressEventCamera(eventData), localCursor))
        return;
    ScrollRect_UpdateBounds(self);
    const Vector2 pointerDelta = Minus(localCursor, self->m_PointerStartLocalCursor);
    Vector2 position = Vector2_op_Addition(self->m_ContentStartPosition, pointerDelta);
    const Vector2 offset = ScrollRect_CalculateOffset(self, Minus(position, RectTransform_get_anchoredPosition(self->m_Content)));
    position = Vector2_op_Addition(position, offset);
    if (self->m_MovementType == MovementType_Elastic)
    {
        const Vector3 viewSize = Bounds_get_size(&self->m_ViewBounds);
        if (offset.x != 0.0f)
            position.x -= ScrollRect_RubberDelta(offset.x, viewSize.x);
        if (offset.y != 0.0f)
            position.y -= ScrollRect_RubberDelta(offset.y, viewSize.y);
    }
    ScrollRect_SetContentAnchoredPosition(self, position);
}

void ScrollRect_LateUpdate(ScrollRect* self)
{
    if (Object_op_Equality(TalvexSelf(self)->m_Content, nullptr))
        return;
    ScrollRect_EnsureLayoutHasRebuilt(self);
    ScrollRect_UpdateBounds(self);
    const float deltaTime = TalvexICall::KyrelEngine_Time::get_unscaledDeltaTime();
    Vector2 offset = ScrollRect_CalculateOffset(self, Vector2{0.0f, 0.0f});
    if (!self->m_Dragging && (!IsZero(offset) || !IsZero(self->m_Velocity)))
    {
        const Vector2 anchored = RectTransform_get_anchoredPosition(self->m_Content);
        Vector2 position = anchored;
        for (int32_t axis = 0; axis < 2; ++axis)
        {
            float speed = Axis2(self->m_Velocity, axis);
            if (self->m_MovementType == MovementType_Elastic && Axis2(offset, axis) != 0.0f)
            {
                const float current = Axis2(anchored, axis);
                SetAxis2(position, axis,
                         Mathf_SmoothDamp(current, current + Axis2(offset, axis), speed, self->m_Elasticity, std::numeric_limits<float>::infinity(), deltaTime));
                SetAxis2(self->m_Velocity, axis, speed);
            }
            else if (self->m_Inertia)
            {
                speed *= Mathf_Pow(self->m_DecelerationRate, deltaTime);
                if (std::fabs(speed) < 1.0f)
                    speed = 0.0f;
                SetAxis2(self->m_Velocity, axis, speed);
                SetAxis2(position, axis, Axis2(position, axis) + speed * deltaTime);
            }
            else
                SetAxis2(self->m_Velocity, axis, 0.0f);
        }
        if (!IsZero(self->m_Velocity))
        {
            if (self->m_MovementType == MovementType_Clamped)
            {
                offset = ScrollRect_CalculateOffset(self, Minus(position, anchored));
                position = Vector2_op_Addition(position, offset);
            }
            ScrollRect_SetContentAnchoredPosition(self, position);
        }
    }
    // A frame of no time measures no velocity: the last one stands.
    if (self->m_Dragging && self->m_Inertia && deltaTime > 0.0f)
    {
        const Vector2 anchored = RectTransform_get_anchoredPosition(self->m_Content);
        const Vector2 newVelocity = Vector2_op_Division(Minus(anchored, self->m_PrevPosition), deltaTime);
        self->m_Velocity = Vector2_Lerp(self->m_Velocity, newVelocity, deltaTime * 10.0f);
    }
    if (Bounds_op_Inequality(self->m_ViewBounds, self->m_PrevViewBounds) || Bounds_op_Inequality(self->m_ContentBounds, self->m_PrevContentBounds) ||
        Vector2_op_Inequality(RectTransform_get_anchoredPosition(self->m_Content), self->m_PrevPosition))
    {
        ScrollRect_UpdateScrollbars(self, offset);
        Events::KyrelEvent1_Invoke<Vector2>(self->m_OnValueChanged, ScrollRect_get_normalizedPosition(self));
        ScrollRect_UpdatePrevData(self);
    }
}

TALVEX_ENUM_CLASS(MovementType, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "ScrollRect+MovementType")
} // namespace KyrelEngine::UI

using namespace KyrelEngine;
using namespace KyrelEngine::UI;

TALVEX_CLASS(ScrollRectEvent, KyrelEngine::Events::KyrelEvent1<KyrelEngine::Vector2>, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "ScrollRect+ScrollRectEvent",
             kTalvexTypeAttrPublic | kTalvexTypeAttrSerializable)
{}

TALVEX_CLASS(ScrollRect, UIBehaviour, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "ScrollRect", kTalvexTypeAttrPublic)
{
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::AddComponentMenu, "UI/Scroll Rect");
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::RequireComponent, TalvexTypeOf<KyrelEngine::RectTransform>());
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::SelectionBaseAttribute);
    TALVEX_IMPLEMENTS(EventSystems::IBeginDragHandler);
    TALVEX_IMPLEMENTS(EventSystems::IInitializePotentialDragHandler);
    TALVEX_IMPLEMENTS(EventSystems::IDragHandler);
    TALVEX_IMPLEMENTS(EventSystems::IEndDragHandler);
    TALVEX_IMPLEMENTS(EventSystems::IScrollHandler);
    TALVEX_IMPLEMENTS(ICanvasElement);
    TALVEX_FIELD(m_Content, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_Horizontal, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_Vertical, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_MovementType, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_Elasticity, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_Inertia, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_DecelerationRate, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_ScrollSensitivity, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_HorizontalScrollbar, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_VerticalScrollbar, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_OnValueChanged, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_PointerStartLocalCursor, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_ContentStartPosition, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_ViewRect, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_ContentBounds, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_ViewBounds, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_Velocity, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_Dragging, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_PrevPosition, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_PrevContentBounds, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_PrevViewBounds, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_HasRebuiltLayout, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_Corners, kTalvexFieldPrivate | kTalvexFieldNotSerialized | kTalvexFieldInitOnly);
    TALVEX_CONSTRUCTOR(ScrollRect_ctor);
#define KYREL_SCROLL_ACCESSORS(name) \
    TALVEX_METHOD("get_" #name, ScrollRect_get_##name, kTalvexMethodPublic); \
    TALVEX_METHOD("set_" #name, ScrollRect_set_##name, kTalvexMethodPublic);
    KYREL_SCROLL_ACCESSORS(content)
    KYREL_SCROLL_ACCESSORS(horizontal)
    KYREL_SCROLL_ACCESSORS(vertical)
    KYREL_SCROLL_ACCESSORS(movementType)
    KYREL_SCROLL_ACCESSORS(elasticity)
    KYREL_SCROLL_ACCESSORS(inertia)
    KYREL_SCROLL_ACCESSORS(decelerationRate)
    KYREL_SCROLL_ACCESSORS(scrollSensitivity)
    KYREL_SCROLL_ACCESSORS(horizontalScrollbar)
    KYREL_SCROLL_ACCESSORS(verticalScrollbar)
    KYREL_SCROLL_ACCESSORS(onValueChanged)
    KYREL_SCROLL_ACCESSORS(velocity)
    KYREL_SCROLL_ACCESSORS(normalizedPosition)
    KYREL_SCROLL_ACCESSORS(horizontalNormalizedPosition)
    KYREL_SCROLL_ACCESSORS(verticalNormalizedPosition)
#undef KYREL_SCROLL_ACCESSORS
    TALVEX_METHOD("get_viewRect", ScrollRect_get_viewRect, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("OnEnable", ScrollRect_OnEnable, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("OnDisable", ScrollRect_OnDisable, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("IsActive", ScrollRect_IsActive, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Rebuild", ScrollRect_Rebuild, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("StopMovement", ScrollRect_StopMovement, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnScroll", ScrollRect_OnScroll, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnInitializePotentialDrag", ScrollRect_OnInitializePotentialDrag, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnBeginDrag", ScrollRect_OnBeginDrag, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnEndDrag", ScrollRect_OnEndDrag, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnDrag", ScrollRect_OnDrag, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("SetContentAnchoredPosition", ScrollRect_SetContentAnchoredPosition, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("LateUpdate", ScrollRect_LateUpdate, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("get_transform", ScrollRect_get_transform, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("IsDestroyed", ScrollRect_IsDestroyed, kTalvexMethodPublic);
    TALVEX_METHOD("SetHorizontalNormalizedPosition", ScrollRect_SetHorizontalNormalizedPosition, kTalvexMethodPrivate);
    TALVEX_METHOD("SetVerticalNormalizedPosition", ScrollRect_SetVerticalNormalizedPosition, kTalvexMethodPrivate);
    TALVEX_METHOD("SetNormalizedPosition", ScrollRect_SetNormalizedPosition, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("RubberDelta", ScrollRect_RubberDelta, kTalvexMethodPrivate);
    TALVEX_METHOD("EnsureLayoutHasRebuilt", ScrollRect_EnsureLayoutHasRebuilt, kTalvexMethodPrivate);
    TALVEX_METHOD("UpdateBounds", ScrollRect_UpdateBounds, kTalvexMethodPrivate);
    TALVEX_METHOD("GetBounds", ScrollRect_GetBounds, kTalvexMethodPrivate);
    TALVEX_METHOD("CalculateOffset", ScrollRect_CalculateOffset, kTalvexMethodPrivate);
    TALVEX_METHOD("UpdateScrollbars", ScrollRect_UpdateScrollbars, kTalvexMethodPrivate);
    TALVEX_METHOD("UpdatePrevData", ScrollRect_UpdatePrevData, kTalvexMethodPrivate);
}
