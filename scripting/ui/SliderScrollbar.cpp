#include <cmath>
#include "scripting/ui/Controls.h"

namespace KyrelEngine::UI
{
namespace
{
using namespace EventSystems;

int32_t AxisOf(SliderDirection direction) { return direction == Direction_LeftToRight || direction == Direction_RightToLeft ? 0 : 1; }
bool ReversedOf(SliderDirection direction) { return direction == Direction_RightToLeft || direction == Direction_TopToBottom; }
float Along(Vector2 v, int32_t axis) { return axis == 0 ? v.x : v.y; }
void SetAlong(Vector2& v, int32_t axis, float value) { (axis == 0 ? v.x : v.y) = value; }
Vector2 SizeOfRect(Rect r) { return Vector2{r.m_Width, r.m_Height}; }

bool MayDrag(Selectable* self, PointerEventData* eventData)
{
    return UIBehaviour_IsActive(self) && Selectable_IsInteractable(self) && TalvexSelf(eventData)->button == InputButton_Left;
}

RectTransform* ParentRect(Transform* transform)
{
    Transform* parent = Transform_get_parent(transform);
    return parent == nullptr ? nullptr : Component_GetComponent<RectTransform>(parent);
}

// The arrow keys along the control's axis change its value; across it they navigate.
template<typename Control, typename SetFn>
void MoveControl(Control* self, AxisEventData* eventData, float value, float step, SetFn set)
{
    if (!UIBehaviour_IsActive(self) || !Selectable_IsInteractable(self))
    {
        Selectable_OnMove(self, eventData);
        return;
    }
    const int32_t axis = AxisOf(self->m_Direction);
    const bool reversed = ReversedOf(self->m_Direction);
    switch (TalvexSelf(eventData)->moveDir)
    {
    case MoveDirection_Left:
        if (axis == 0 && Object_op_Equality(Selectable_FindSelectableOnLeft(self), nullptr))
            set(reversed ? value + step : value - step);
        else
            Selectable_OnMove(self, eventData);
        break;
    case MoveDirection_Right:
        if (axis == 0 && Object_op_Equality(Selectable_FindSelectableOnRight(self), nullptr))
            set(reversed ? value - step : value + step);
        else
            Selectable_OnMove(self, eventData);
        break;
    case MoveDirection_Up:
        if (axis == 1 && Object_op_Equality(Selectable_FindSelectableOnUp(self), nullptr))
            set(reversed ? value - step : value + step);
        else
            Selectable_OnMove(self, eventData);
        break;
    case MoveDirection_Down:
        if (axis == 1 && Object_op_Equality(Selectable_FindSelectableOnDown(self), nullptr))
            set(reversed ? value + step : value - step);
        else
            Selectable_OnMove(self, eventData);
        break;
    default: break;
    }
}

bool AutomaticAlong(Selectable* self, SliderDirection direction, int32_t axis)
{
    return self->m_Navigation.m_Mode == NavigationMode_Automatic && AxisOf(direction) == axis;
}

void FlipForDirection(Component* self, SliderDirection oldDirection, SliderDirection newDirection)
{
    RectTransform* rect = TalvexAs<RectTransform>(Component_get_transform(self));
    if (AxisOf(oldDirection) != AxisOf(newDirection))
        RectTransformUtility_FlipLayoutAxes(rect, true, true);
    if (ReversedOf(oldDirection) != ReversedOf(newDirection))
        RectTransformUtility_FlipLayoutOnAxis(rect, AxisOf(newDirection), true, true);
}

void DriveAnchors(DrivenRectTransformTracker* tracker, Object* driver, RectTransform* rect, Vector2 anchorMin, Vector2 anchorMax)
{
    DrivenRectTransformTracker_Add(tracker, driver, rect, 3840);
    RectTransform_set_anchorMin(rect, anchorMin);
    RectTransform_set_anchorMax(rect, anchorMax);
}

// ---- Slider -----------------------------------------------------------------------------------
void Slider_ctor(Slider* self)
{
    self->m_MaxValue = 1.0f;
    self->m_Value = 1.0f;
    self->m_OnValueChanged = static_cast<SliderEvent*>(Events::KyrelEventN_New(TalvexClassOf<SliderEvent>()));
    Selectable_ctor(self);
}

void Slider_UpdateCachedReferences(Slider* self)
{
    if (Object_op_Inequality(self->m_FillRect, nullptr))
    {
        self->m_FillTransform = Component_get_transform(self->m_FillRect);
        self->m_FillImage = Component_GetComponent<Image>(self->m_FillRect);
        if (Transform_get_parent(self->m_FillTransform) != nullptr)
            self->m_FillContainerRect = ParentRect(self->m_FillTransform);
    }
    else
    {
        self->m_FillContainerRect = nullptr;
        self->m_FillImage = nullptr;
    }
    if (Object_op_Inequality(self->m_HandleRect, nullptr))
    {
        self->m_HandleTransform = Component_get_transform(self->m_HandleRect);
        if (Transform_get_parent(self->m_HandleTransform) != nullptr)
            self->m_HandleContainerRect = ParentRect(self->m_HandleTransform);
    }
    else
        self->m_HandleContainerRect = nullptr;
}

void Slider_UpdateVisuals(Slider* self)
{
    DrivenRectTransformTracker_Clear(&self->m_Tracker);
    const int32_t axis = AxisOf(self->m_Direction);
    const bool reversed = ReversedOf(self->m_Direction);
    const float normalized = Slider_get_normalizedValue(self);
    if (Object_op_Inequality(self->m_FillContainerRect, nullptr))
    {
        Vector2 anchorMin{0.0f, 0.0f}, anchorMax{1.0f, 1.0f};
        if (Object_op_Inequality(self->m_FillImage, nullptr) && self->m_FillImage->m_Type == ImageType_Filled)
            Image_set_fillAmount(self->m_FillImage, normalized);
        else if (reversed)
            SetAlong(anchorMin, axis, 1.0f - normalized);
        else
            SetAlong(anchorMax, axis, normalized);
        DriveAnchors(&self->m_Tracker, self, self->m_FillRect, anchorMin, anchorMax);
    }
    if (Object_op_Inequality(self->m_HandleContainerRect, nullptr))
    {
        Vector2 anchorMin{0.0f, 0.0f}, anchorMax{1.0f, 1.0f};
        const float at = reversed ? 1.0f - normalized : normalized;
        SetAlong(anchorMin, axis, at);
        SetAlong(anchorMax, axis, at);
        DriveAnchors(&self->m_Tracker, self, self->m_HandleRect, anchorMin, anchorMax);
    }
}

void Slider_Set(Slider* self, float input, bool sendCallback)
{
    float newValue = Mathf_Clamp(input, self->m_MinValue, self->m_MaxValue);
    if (self->m_WholeNumbers)
        newValue = Mathf_Round(newValue);
    if (self->m_Value == newValue)
        return;
    self->m_Value = newValue;
    Slider_UpdateVisuals(self);
    if (sendCallback)
        Events::KyrelEvent1_Invoke<float>(self->m_OnValueChanged, newValue);
}

void Slider_UpdateDrag(Slider* self, PointerEventData* eventData, Camera* camera)
{
    RectTransform* clickRect = Object_op_Inequality(self->m_HandleContainerRect, nullptr) ? self->m_HandleContainerRect : self->m_FillContainerRect;
    if (Object_op_Equality(clickRect, nullptr))
        return;
    const int32_t axis = AxisOf(self->m_Direction);
    const Rect rect = RectTransform_get_rect(clickRect);
    const float size = Along(SizeOfRect(rect), axis);
    if (!(size > 0.0f))
        return;
    Vector2 local{};
    if (!RectTransformUtility_ScreenPointToLocalPointInRectangle(clickRect, eventData->position, camera, local))
        return;
    local = Vector2{local.x - rect.m_XMin, local.y - rect.m_YMin};
    const float fraction = Mathf_Clamp01(Along(Vector2{local.x - self->m_Offset.x, local.y - self->m_Offset.y}, axis) / size);
    Slider_set_normalizedValue(self, ReversedOf(self->m_Direction) ? 1.0f - fraction : fraction);
}

RectTransform* Slider_get_fillRect(Slider* self) { return self->m_FillRect; }
RectTransform* Slider_get_handleRect(Slider* self) { return self->m_HandleRect; }
SliderDirection Slider_get_direction(Slider* self) { return self->m_Direction; }
float Slider_get_minValue(Slider* self) { return self->m_MinValue; }
float Slider_get_maxValue(Slider* self) { return self->m_MaxValue; }
bool Slider_get_wholeNumbers(Slider* self) { return self->m_WholeNumbers; }
SliderEvent* Slider_get_onValueChanged(Slider* self) { return self->m_OnValueChanged; }
void Slider_set_onValueChanged(Slider* self, SliderEvent* value) { self->m_OnValueChanged = value; }
Transform* Slider_get_transform(Slider* self) { return Component_get_transform(self); }
bool Slider_IsDestroyed(Slider* self) { return UIBehaviour_IsDestroyed(self); }
void Slider_Rebuild(Slider*, CanvasUpdate) {}

void Slider_OnEnable(Slider* self)
{
    Selectable_OnEnable(self);
    Slider_UpdateCachedReferences(self);
    Slider_Set(self, self->m_Value, false);
    Slider_UpdateVisuals(self);
}
void Slider_OnDisable(Slider* self)
{
    DrivenRectTransformTracker_Clear(&self->m_Tracker);
    Selectable_OnDisable(self);
}
void Slider_OnRectTransformDimensionsChange(Slider* self)
{
    if (UIBehaviour_IsActive(self))
        Slider_UpdateVisuals(self);
}

Selectable* Slider_FindSelectableOnLeft(Slider* self) { return AutomaticAlong(self, self->m_Direction, 0) ? nullptr : Selectable_FindSelectableOnLeftBase(self); }
Selectable* Slider_FindSelectableOnRight(Slider* self) { return AutomaticAlong(self, self->m_Direction, 0) ? nullptr : Selectable_FindSelectableOnRightBase(self); }
Selectable* Slider_FindSelectableOnUp(Slider* self) { return AutomaticAlong(self, self->m_Direction, 1) ? nullptr : Selectable_FindSelectableOnUpBase(self); }
Selectable* Slider_FindSelectableOnDown(Slider* self) { return AutomaticAlong(self, self->m_Direction, 1) ? nullptr : Selectable_FindSelectableOnDownBase(self); }

// ---- Scrollbar --------------------------------------------------------------------------------
void Scrollbar_ctor(Scrollbar* self)
{
    self->m_Value = 1.0f;
    self->m_Size = 0.2f;
    self->m_OnValueChanged = static_cast<ScrollEvent*>(Events::KyrelEventN_New(TalvexClassOf<ScrollEvent>()));
    Selectable_ctor(self);
}

void Scrollbar_UpdateCachedReferences(Scrollbar* self)
{
    if (Object_op_Inequality(self->m_HandleRect, nullptr) && Transform_get_parent(self->m_HandleRect) != nullptr)
        self->m_ContainerRect = ParentRect(self->m_HandleRect);
    else
        self->m_ContainerRect = nullptr;
}

void Scrollbar_UpdateVisuals(Scrollbar* self)
{
    DrivenRectTransformTracker_Clear(&self->m_Tracker);
    if (Object_op_Equality(self->m_ContainerRect, nullptr))
        return;
    const int32_t axis = AxisOf(self->m_Direction);
    const float movement = Scrollbar_get_value(self) * (1.0f - self->m_Size);
    Vector2 anchorMin{0.0f, 0.0f}, anchorMax{1.0f, 1.0f};
    if (ReversedOf(self->m_Direction))
    {
        SetAlong(anchorMin, axis, 1.0f - movement - self->m_Size);
        SetAlong(anchorMax, axis, 1.0f - movement);
    }
    else
    {
        SetAlong(anchorMin, axis, movement);
        SetAlong(anchorMax, axis, movement + self->m_Size);
    }
    DriveAnchors(&self->m_Tracker, self, self->m_HandleRect, anchorMin, anchorMax);
}

// The stored value is compared with the new reported one, so a value stored between two steps
// that is set to its step still reports it.
void Scrollbar_Set(Scrollbar* self, float input, bool sendCallback)
{
    const float currentValue = self->m_Value;
    self->m_Value = Mathf_Clamp01(input);
    if (currentValue == Scrollbar_get_value(self))
        return;
    Scrollbar_UpdateVisuals(self);
    if (sendCallback)
        Events::KyrelEvent1_Invoke<float>(self->m_OnValueChanged, Scrollbar_get_value(self));
}

void Scrollbar_UpdateDrag(Scrollbar* self, PointerEventData* eventData)
{
    if (eventData->button != InputButton_Left || Object_op_Equality(self->m_ContainerRect, nullptr))
        return;
    Vector2 local{};
    if (!RectTransformUtility_ScreenPointToLocalPointInRectangle(self->m_ContainerRect, eventData->position, PointerEventData_get_pressEventCamera(eventData),
                                                                 local))
        return;
    const Rect container = RectTransform_get_rect(self->m_ContainerRect);
    const Vector2 handleCenter{local.x - self->m_Offset.x - container.m_XMin, local.y - self->m_Offset.y - container.m_YMin};
    const Vector2 handleSize = SizeOfRect(RectTransform_get_rect(self->m_HandleRect));
    const Vector2 sizeDelta = RectTransform_get_sizeDelta(self->m_HandleRect);
    const Vector2 handleCorner{handleCenter.x - (handleSize.x - sizeDelta.x) * 0.5f, handleCenter.y - (handleSize.y - sizeDelta.y) * 0.5f};
    const float parentSize = AxisOf(self->m_Direction) == 0 ? container.m_Width : container.m_Height;
    const float remainingSize = parentSize * (1.0f - self->m_Size);
    if (remainingSize <= 0.0f)
        return;
    switch (self->m_Direction)
    {
    case Direction_LeftToRight: Scrollbar_Set(self, handleCorner.x / remainingSize, true); break;
    case Direction_RightToLeft: Scrollbar_Set(self, 1.0f - handleCorner.x / remainingSize, true); break;
    case Direction_BottomToTop: Scrollbar_Set(self, handleCorner.y / remainingSize, true); break;
    case Direction_TopToBottom: Scrollbar_Set(self, 1.0f - handleCorner.y / remainingSize, true); break;
    }
}

// Pages by the handle's size towards the pointer once a frame while it is held off the handle.
TalvexCoroutine Scrollbar_ClickRepeat(Scrollbar* self, PointerEventData* eventData)
{
    while (self->isPointerDownAndNotDragging)
    {
        Vector2 localMousePos{};
        if (!RectTransformUtility_RectangleContainsScreenPoint(self->m_HandleRect, eventData->position, PointerEventData_get_enterEventCamera(eventData)) &&
            RectTransformUtility_ScreenPointToLocalPointInRectangle(self->m_HandleRect, eventData->position, PointerEventData_get_pressEventCamera(eventData),
                                                                    localMousePos))
        {
            const float axisCoordinate = AxisOf(self->m_Direction) == 0 ? localMousePos.x : localMousePos.y;
            if (axisCoordinate < 0.0f)
                Scrollbar_Set(self, Scrollbar_get_value(self) - self->m_Size, true);
            else
                Scrollbar_Set(self, Scrollbar_get_value(self) + self->m_Size, true);
        }
        co_yield TalvexNew<WaitForEndOfFrame>(TalvexClassOf<WaitForEndOfFrame>());
    }
    self->m_PointerDownRepeat = nullptr;
}

RectTransform* Scrollbar_get_handleRect(Scrollbar* self) { return self->m_HandleRect; }
SliderDirection Scrollbar_get_direction(Scrollbar* self) { return self->m_Direction; }
float Scrollbar_get_size(Scrollbar* self) { return self->m_Size; }
int32_t Scrollbar_get_numberOfSteps(Scrollbar* self) { return self->m_NumberOfSteps; }
ScrollEvent* Scrollbar_get_onValueChanged(Scrollbar* self) { return self->m_OnValueChanged; }
void Scrollbar_set_onValueChanged(Scrollbar* self, ScrollEvent* value) { self->m_OnValueChanged = value; }
Transform* Scrollbar_get_transform(Scrollbar* self) { return Component_get_transform(self); }
bool Scrollbar_IsDestroyed(Scrollbar* self) { return UIBehaviour_IsDestroyed(self); }
void Scrollbar_Rebuild(Scrollbar*, CanvasUpdate) {}

void Scrollbar_OnEnable(Scrollbar* self)
{
    Selectable_OnEnable(self);
    Scrollbar_UpdateCachedReferences(self);
    Scrollbar_Set(self, self->m_Value, false);
    Scrollbar_UpdateVisuals(self);
}
void Scrollbar_OnDisable(Scrollbar* self)
{
    DrivenRectTransformTracker_Clear(&self->m_Tracker);
    Selectable_OnDisable(self);
}
void Scrollbar_OnRectTransformDimensionsChange(Scrollbar* self)
{
    if (UIBehaviour_IsActive(self))
        Scrollbar_UpdateVisuals(self);
}

Selectable* Scrollbar_FindSelectableOnLeft(Scrollbar* self)
{
    return AutomaticAlong(self, self->m_Direction, 0) ? nullptr : Selectable_FindSelectableOnLeftBase(self);
}
Selectable* Scrollbar_FindSelectableOnRight(Scrollbar* self)
{
    return AutomaticAlong(self, self->m_Direction, 0) ? nullptr : Selectable_FindSelectableOnRightBase(self);
}
Selectable* Scrollbar_FindSelectableOnUp(Scrollbar* self) { return AutomaticAlong(self, self->m_Direction, 1) ? nullptr : Selectable_FindSelectableOnUpBase(self); }
Selectable* Scrollbar_FindSelectableOnDown(Scrollbar* self)
{
    return AutomaticAlong(self, self->m_Direction, 1) ? nullptr : Selectable_FindSelectableOnDownBase(self);
}
} // namespace

// ---- Event handlers -------------------------------------------------------------------------
void Slider_OnPointerDown(Slider* self, PointerEventData* eventData)
{
    if (!MayDrag(self, eventData))
        return;
    Selectable_OnPointerDown(self, eventData);
    self->m_Offset = Vector2{0.0f, 0.0f};
    if (Object_op_Inequality(self->m_HandleContainerRect, nullptr) &&
        RectTransformUtility_RectangleContainsScreenPoint(self->m_HandleRect, eventData->position, PointerEventData_get_enterEventCamera(eventData)))
    {
        Vector2 localMousePos{};
        if (RectTransformUtility_ScreenPointToLocalPointInRectangle(self->m_HandleRect, eventData->position, PointerEventData_get_pressEventCamera(eventData),
                                                                    localMousePos))
            self->m_Offset = localMousePos;
    }
    else
        Slider_UpdateDrag(self, eventData, PointerEventData_get_pressEventCamera(eventData));
}
void Slider_OnDrag(Slider* self, PointerEventData* eventData)
{
    if (!MayDrag(self, eventData))
        return;
    Slider_UpdateDrag(self, eventData, PointerEventData_get_pressEventCamera(eventData));
}
void Slider_OnInitializePotentialDrag(Slider*, PointerEventData* eventData) { TalvexSelf(eventData)->useDragThreshold = false; }
void Slider_OnMove(Slider* self, AxisEventData* eventData)
{
    MoveControl(self, eventData, Slider_get_value(self), Slider_get_stepSize(self), [self](float v) { Slider_Set(self, v, true); });
}
void Scrollbar_OnMove(Scrollbar* self, AxisEventData* eventData)
{
    MoveControl(self, eventData, Scrollbar_get_value(self), Scrollbar_get_stepSize(self), [self](float v) { Scrollbar_Set(self, v, true); });
}
void Scrollbar_OnPointerDown(Scrollbar* self, PointerEventData* eventData)
{
    if (!MayDrag(self, eventData))
        return;
    Selectable_OnPointerDown(self, eventData);
    self->isPointerDownAndNotDragging = true;
    self->m_PointerDownRepeat = Scrollbar_ClickRepeat(self, eventData).GetEnumerator();
    TalvexBehaviour_StartCoroutine(self, self->m_PointerDownRepeat);
}
void Scrollbar_OnBeginDrag(Scrollbar* self, PointerEventData* eventData)
{
    self->isPointerDownAndNotDragging = false;
    if (!MayDrag(self, eventData) || Object_op_Equality(self->m_ContainerRect, nullptr))
        return;
    self->m_Offset = Vector2{0.0f, 0.0f};
    Vector2 localMousePos{};
    if (RectTransformUtility_RectangleContainsScreenPoint(self->m_HandleRect, eventData->position, PointerEventData_get_enterEventCamera(eventData)) &&
        RectTransformUtility_ScreenPointToLocalPointInRectangle(self->m_HandleRect, eventData->position, PointerEventData_get_pressEventCamera(eventData),
                                                                localMousePos))
    {
        const Rect handle = RectTransform_get_rect(self->m_HandleRect);
        self->m_Offset = Vector2{localMousePos.x - (handle.m_XMin + handle.m_Width * 0.5f), localMousePos.y - (handle.m_YMin + handle.m_Height * 0.5f)};
    }
}
void Scrollbar_OnDrag(Scrollbar* self, PointerEventData* eventData)
{
    if (!MayDrag(self, eventData) || Object_op_Equality(self->m_ContainerRect, nullptr))
        return;
    Scrollbar_UpdateDrag(self, eventData);
}
void Scrollbar_OnPointerUp(Scrollbar* self, PointerEventData* eventData)
{
    Selectable_OnPointerUp(self, eventData);
    self->isPointerDownAndNotDragging = false;
}
void Scrollbar_OnInitializePotentialDrag(Scrollbar*, PointerEventData* eventData) { TalvexSelf(eventData)->useDragThreshold = false; }

// ---- Slider -----------------------------------------------------------------------------------
float Slider_get_value(Slider* self) { return TalvexSelf(self)->m_WholeNumbers ? Mathf_Round(self->m_Value) : self->m_Value; }
void Slider_set_value(Slider* self, float value) { Slider_Set(TalvexSelf(self), value, true); }
float Slider_get_normalizedValue(Slider* self)
{
    if (Mathf_Approximately(TalvexSelf(self)->m_MinValue, self->m_MaxValue))
        return 0.0f;
    return Mathf_InverseLerp(self->m_MinValue, self->m_MaxValue, Slider_get_value(self));
}
void Slider_set_normalizedValue(Slider* self, float value) { Slider_set_value(self, Mathf_Lerp(TalvexSelf(self)->m_MinValue, self->m_MaxValue, value)); }
float Slider_get_stepSize(Slider* self) { return TalvexSelf(self)->m_WholeNumbers ? 1.0f : (self->m_MaxValue - self->m_MinValue) * 0.1f; }
void Slider_set_minValue(Slider* self, float value)
{
    if (SetPropertyUtility_SetStruct(TalvexSelf(self)->m_MinValue, value))
    {
        Slider_Set(self, self->m_Value, true);
        Slider_UpdateVisuals(self);
    }
}
void Slider_set_maxValue(Slider* self, float value)
{
    if (SetPropertyUtility_SetStruct(TalvexSelf(self)->m_MaxValue, value))
    {
        Slider_Set(self, self->m_Value, true);
        Slider_UpdateVisuals(self);
    }
}
void Slider_set_wholeNumbers(Slider* self, bool value)
{
    if (SetPropertyUtility_SetStruct(TalvexSelf(self)->m_WholeNumbers, value))
    {
        Slider_Set(self, self->m_Value, true);
        Slider_UpdateVisuals(self);
    }
}
void Slider_set_fillRect(Slider* self, RectTransform* value)
{
    if (SetPropertyUtility_SetClass(TalvexSelf(self)->m_FillRect, value))
    {
        Slider_UpdateCachedReferences(self);
        Slider_UpdateVisuals(self);
    }
}
void Slider_set_handleRect(Slider* self, RectTransform* value)
{
    if (SetPropertyUtility_SetClass(TalvexSelf(self)->m_HandleRect, value))
    {
        Slider_UpdateCachedReferences(self);
        Slider_UpdateVisuals(self);
    }
}
void Slider_set_direction(Slider* self, SliderDirection value)
{
    if (SetPropertyUtility_SetStruct(TalvexSelf(self)->m_Direction, value))
        Slider_UpdateVisuals(self);
}
void Slider_SetDirection(Slider* self, SliderDirection direction, bool includeRectLayouts)
{
    const SliderDirection old = TalvexSelf(self)->m_Direction;
    Slider_set_direction(self, direction);
    if (includeRectLayouts)
        FlipForDirection(self, old, direction);
}

// ---- Scrollbar --------------------------------------------------------------------------------
float Scrollbar_get_value(Scrollbar* self)
{
    const int32_t steps = TalvexSelf(self)->m_NumberOfSteps;
    if (steps > 1)
        return Mathf_Round(self->m_Value * float(steps - 1)) / float(steps - 1);
    return self->m_Value;
}
void Scrollbar_set_value(Scrollbar* self, float value) { Scrollbar_Set(TalvexSelf(self), value, true); }
void Scrollbar_set_size(Scrollbar* self, float value)
{
    if (SetPropertyUtility_SetStruct(TalvexSelf(self)->m_Size, Mathf_Clamp01(value)))
        Scrollbar_UpdateVisuals(self);
}
void Scrollbar_set_numberOfSteps(Scrollbar* self, int32_t value)
{
    if (SetPropertyUtility_SetStruct(TalvexSelf(self)->m_NumberOfSteps, value))
    {
        Scrollbar_Set(self, self->m_Value, true);
        Scrollbar_UpdateVisuals(self);
    }
}
void Scrollbar_set_handleRect(Scrollbar* self, RectTransform* value)
{
    if (SetPropertyUtility_SetClass(TalvexSelf(self)->m_HandleRect, value))
    {
        Scrollbar_UpdateCachedReferences(self);
        Scrollbar_UpdateVisuals(self);
    }
}
void Scrollbar_set_direction(Scrollbar* self, SliderDirection value)
{
    if (SetPropertyUtility_SetStruct(TalvexSelf(self)->m_Direction, value))
        Scrollbar_UpdateVisuals(self);
}
float Scrollbar_get_stepSize(Scrollbar* self) { return TalvexSelf(self)->m_NumberOfSteps > 1 ? 1.0f / float(self->m_NumberOfSteps - 1) : 0.1f; }
void Scrollbar_SetDirection(Scrollbar* self, SliderDirection direction, bool includeRectLayouts)
{
    const SliderDirection old = TalvexSelf(self)->m_Direction;
    Scrollbar_set_direction(self, direction);
    if (includeRectLayouts)
        FlipForDirection(self, old, direction);
}

TALVEX_ENUM_CLASS(SliderDirection, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "Slider+Direction")
} // namespace KyrelEngine::UI

using namespace KyrelEngine;
using namespace KyrelEngine::UI;

TALVEX_CLASS(SliderEvent, KyrelEngine::Events::KyrelEvent1<float>, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "Slider+SliderEvent",
             kTalvexTypeAttrPublic | kTalvexTypeAttrSerializable)
{}

#define KYREL_VALUE_CONTROL_OVERRIDES(Control) \
    TALVEX_VIRTUAL_METHOD("OnEnable", Control##_OnEnable, kTalvexMethodFamily); \
    TALVEX_VIRTUAL_METHOD("OnDisable", Control##_OnDisable, kTalvexMethodFamily); \
    TALVEX_VIRTUAL_METHOD("OnRectTransformDimensionsChange", Control##_OnRectTransformDimensionsChange, kTalvexMethodFamily); \
    TALVEX_VIRTUAL_METHOD("FindSelectableOnLeft", Control##_FindSelectableOnLeft, kTalvexMethodPublic); \
    TALVEX_VIRTUAL_METHOD("FindSelectableOnRight", Control##_FindSelectableOnRight, kTalvexMethodPublic); \
    TALVEX_VIRTUAL_METHOD("FindSelectableOnUp", Control##_FindSelectableOnUp, kTalvexMethodPublic); \
    TALVEX_VIRTUAL_METHOD("FindSelectableOnDown", Control##_FindSelectableOnDown, kTalvexMethodPublic); \
    TALVEX_VIRTUAL_METHOD("OnMove", Control##_OnMove, kTalvexMethodPublic); \
    TALVEX_VIRTUAL_METHOD("OnPointerDown", Control##_OnPointerDown, kTalvexMethodPublic); \
    TALVEX_VIRTUAL_METHOD("Rebuild", Control##_Rebuild, kTalvexMethodPublic); \
    TALVEX_VIRTUAL_METHOD("get_transform", Control##_get_transform, kTalvexMethodPublic); \
    TALVEX_VIRTUAL_METHOD("IsDestroyed", Control##_IsDestroyed, kTalvexMethodPublic); \
    TALVEX_METHOD("SetDirection", Control##_SetDirection, kTalvexMethodPublic); \
    TALVEX_METHOD("Set", Control##_Set, kTalvexMethodPrivate); \
    TALVEX_METHOD("UpdateCachedReferences", Control##_UpdateCachedReferences, kTalvexMethodPrivate); \
    TALVEX_METHOD("UpdateVisuals", Control##_UpdateVisuals, kTalvexMethodPrivate);

TALVEX_CLASS(Slider, Selectable, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "Slider", kTalvexTypeAttrPublic)
{
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::AddComponentMenu, "UI/Slider");
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::RequireComponent, TalvexTypeOf<KyrelEngine::RectTransform>());
    TALVEX_IMPLEMENTS(EventSystems::IDragHandler);
    TALVEX_IMPLEMENTS(EventSystems::IInitializePotentialDragHandler);
    TALVEX_IMPLEMENTS(ICanvasElement);
    TALVEX_FIELD(m_FillRect, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_HandleRect, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_Direction, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_MinValue, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_MaxValue, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_WholeNumbers, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_Value, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_OnValueChanged, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_FillImage, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_FillTransform, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_FillContainerRect, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_HandleTransform, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_HandleContainerRect, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_Offset, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_Tracker, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_CONSTRUCTOR(Slider_ctor);
    TALVEX_METHOD("get_fillRect", Slider_get_fillRect, kTalvexMethodPublic);
    TALVEX_METHOD("set_fillRect", Slider_set_fillRect, kTalvexMethodPublic);
    TALVEX_METHOD("get_handleRect", Slider_get_handleRect, kTalvexMethodPublic);
    TALVEX_METHOD("set_handleRect", Slider_set_handleRect, kTalvexMethodPublic);
    TALVEX_METHOD("get_direction", Slider_get_direction, kTalvexMethodPublic);
    TALVEX_METHOD("set_direction", Slider_set_direction, kTalvexMethodPublic);
    TALVEX_METHOD("get_minValue", Slider_get_minValue, kTalvexMethodPublic);
    TALVEX_METHOD("set_minValue", Slider_set_minValue, kTalvexMethodPublic);
    TALVEX_METHOD("get_maxValue", Slider_get_maxValue, kTalvexMethodPublic);
    TALVEX_METHOD("set_maxValue", Slider_set_maxValue, kTalvexMethodPublic);
    TALVEX_METHOD("get_wholeNumbers", Slider_get_wholeNumbers, kTalvexMethodPublic);
    TALVEX_METHOD("set_wholeNumbers", Slider_set_wholeNumbers, kTalvexMethodPublic);
    TALVEX_METHOD("get_value", Slider_get_value, kTalvexMethodPublic);
    TALVEX_METHOD("set_value", Slider_set_value, kTalvexMethodPublic);
    TALVEX_METHOD("get_normalizedValue", Slider_get_normalizedValue, kTalvexMethodPublic);
    TALVEX_METHOD("set_normalizedValue", Slider_set_normalizedValue, kTalvexMethodPublic);
    TALVEX_METHOD("get_onValueChanged", Slider_get_onValueChanged, kTalvexMethodPublic);
    TALVEX_METHOD("set_onValueChanged", Slider_set_onValueChanged, kTalvexMethodPublic);
    TALVEX_METHOD("get_stepSize", Slider_get_stepSize, kTalvexMethodPrivate);
    KYREL_VALUE_CONTROL_OVERRIDES(Slider)
    TALVEX_VIRTUAL_METHOD("OnDrag", Slider_OnDrag, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnInitializePotentialDrag", Slider_OnInitializePotentialDrag, kTalvexMethodPublic);
    TALVEX_METHOD("UpdateDrag", Slider_UpdateDrag, kTalvexMethodPrivate);
}

TALVEX_CLASS(ScrollEvent, KyrelEngine::Events::KyrelEvent1<float>, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "Scrollbar+ScrollEvent",
             kTalvexTypeAttrPublic | kTalvexTypeAttrSerializable)
{}

TALVEX_CLASS(Scrollbar, Selectable, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "Scrollbar", kTalvexTypeAttrPublic)
{
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::AddComponentMenu, "UI/Scrollbar");
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::RequireComponent, TalvexTypeOf<KyrelEngine::RectTransform>());
    TALVEX_IMPLEMENTS(EventSystems::IBeginDragHandler);
    TALVEX_IMPLEMENTS(EventSystems::IDragHandler);
    TALVEX_IMPLEMENTS(EventSystems::IInitializePotentialDragHandler);
    TALVEX_IMPLEMENTS(ICanvasElement);
    TALVEX_FIELD(m_HandleRect, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_Direction, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_Value, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_Size, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_NumberOfSteps, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_OnValueChanged, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_ContainerRect, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_Offset, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_Tracker, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_PointerDownRepeat, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(isPointerDownAndNotDragging, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_CONSTRUCTOR(Scrollbar_ctor);
    TALVEX_METHOD("get_handleRect", Scrollbar_get_handleRect, kTalvexMethodPublic);
    TALVEX_METHOD("set_handleRect", Scrollbar_set_handleRect, kTalvexMethodPublic);
    TALVEX_METHOD("get_direction", Scrollbar_get_direction, kTalvexMethodPublic);
    TALVEX_METHOD("set_direction", Scrollbar_set_direction, kTalvexMethodPublic);
    TALVEX_METHOD("get_value", Scrollbar_get_value, kTalvexMethodPublic);
    TALVEX_METHOD("set_value", Scrollbar_set_value, kTalvexMethodPublic);
    TALVEX_METHOD("get_size", Scrollbar_get_size, kTalvexMethodPublic);
    TALVEX_METHOD("set_size", Scrollbar_set_size, kTalvexMethodPublic);
    TALVEX_METHOD("get_numberOfSteps", Scrollbar_get_numberOfSteps, kTalvexMethodPublic);
    TALVEX_METHOD("set_numberOfSteps", Scrollbar_set_numberOfSteps, kTalvexMethodPublic);
    TALVEX_METHOD("get_onValueChanged", Scrollbar_get_onValueChanged, kTalvexMethodPublic);
    TALVEX_METHOD("set_onValueChanged", Scrollbar_set_onValueChanged, kTalvexMethodPublic);
    TALVEX_METHOD("get_stepSize", Scrollbar_get_stepSize, kTalvexMethodPrivate);
    KYREL_VALUE_CONTROL_OVERRIDES(Scrollbar)
    TALVEX_VIRTUAL_METHOD("OnPointerUp", Scrollbar_OnPointerUp, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnBeginDrag", Scrollbar_OnBeginDrag, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnDrag", Scrollbar_OnDrag, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnInitializePotentialDrag", Scrollbar_OnInitializePotentialDrag, kTalvexMethodPublic);
    TALVEX_METHOD("UpdateDrag", Scrollbar_UpdateDrag, kTalvexMethodPrivate);
    TALVEX_METHOD("ClickRepeat", Scrollbar_ClickRepeat, kTalvexMethodPrivate);
}
#undef KYREL_VALUE_CONTROL_OVERRIDES
