#include "scripting/ui/ExecuteEvents.h"
#include "talvex/corlib/String.h"

namespace KyrelEngine::EventSystems
{
namespace
{
using ProcessCall = TalvexVirtualCall<BaseInputModule, "Process", void(BaseInputModule*)>;
using IsModuleSupportedCall = TalvexVirtualCall<BaseInputModule, "IsModuleSupported", bool(BaseInputModule*)>;
using ShouldActivateCall = TalvexVirtualCall<BaseInputModule, "ShouldActivateModule", bool(BaseInputModule*)>;
using ActivateCall = TalvexVirtualCall<BaseInputModule, "ActivateModule", void(BaseInputModule*)>;
using DeactivateCall = TalvexVirtualCall<BaseInputModule, "DeactivateModule", void(BaseInputModule*)>;
using UpdateModuleCall = TalvexVirtualCall<BaseInputModule, "UpdateModule", void(BaseInputModule*)>;
using PointerOverCall = TalvexVirtualCall<BaseInputModule, "IsPointerOverGameObject", bool(BaseInputModule*, int32_t)>;
using AxisDataCall = TalvexVirtualCall<BaseInputModule, "GetAxisEventData", AxisEventData*(BaseInputModule*, float, float, float)>;
using BaseDataCall = TalvexVirtualCall<BaseInputModule, "GetBaseEventData", BaseEventData*(BaseInputModule*)>;
using MouseDataCall = TalvexVirtualCall<PointerInputModule, "GetMousePointerEventData", MouseState*(PointerInputModule*)>;
using ProcessMoveCall = TalvexVirtualCall<PointerInputModule, "ProcessMove", void(PointerInputModule*, PointerEventData*)>;
using ProcessDragCall = TalvexVirtualCall<PointerInputModule, "ProcessDrag", void(PointerInputModule*, PointerEventData*)>;

// The default axes and buttons of the input manager.
const char* const kDefaultHorizontalAxis = "Horizontal";
const char* const kDefaultVerticalAxis = "Vertical";
const char* const kDefaultSubmitButton = "Submit";
const char* const kDefaultCancelButton = "Cancel";
const float kClickInterval = 0.3f;
const float kMoveDeadZone = 0.6f;

float UnscaledTime() { return TalvexICall::KyrelEngine_Time::get_unscaledTime(); }
Vector2 MousePosition()
{
    const Vector3 position = Input_get_mousePosition();
    return Vector2{position.x, position.y};
}
GameObject* HitObject(const RaycastResult& result) { return result.m_GameObject; }

// ---- BaseInputModule -----------------------------------------------------------------------
void BaseInputModule_ctor(BaseInputModule* self) { self->m_RaycastResultCache = TalvexList_New<RaycastResult>(); }
void BaseInputModule_Nothing(BaseInputModule*) {}
bool BaseInputModule_True(BaseInputModule*) { return true; }
bool BaseInputModule_NotOver(BaseInputModule*, int32_t) { return false; }
bool BaseInputModule_ShouldActivateBase(BaseInputModule* self)
{
    return Behaviour_get_enabled(self) && GameObject_get_activeInHierarchy(Component_get_gameObject(self));
}
AxisEventData* BaseInputModule_GetAxisEventDataImpl(BaseInputModule* self, float x, float y, float moveDeadZone)
{
    if (self->m_AxisEventData == nullptr)
        self->m_AxisEventData = AxisEventData_New(self->m_EventSystem);
    BaseEventData_Reset(self->m_AxisEventData);
    self->m_AxisEventData->moveVector = Vector2{x, y};
    self->m_AxisEventData->moveDir = BaseInputModule_DetermineMoveDirection(x, y, moveDeadZone);
    return self->m_AxisEventData;
}
BaseEventData* BaseInputModule_GetBaseEventDataImpl(BaseInputModule* self)
{
    if (self->m_BaseEventData == nullptr)
        self->m_BaseEventData = BaseEventData_New(self->m_EventSystem);
    BaseEventData_Reset(self->m_BaseEventData);
    return self->m_BaseEventData;
}
MoveDirection DetermineMoveDirection2(float x, float y) { return BaseInputModule_DetermineMoveDirection(x, y); }

// ---- PointerInputModule ----------------------------------------------------------------------
void MouseState_ctor(MouseState* self) { self->m_TrackedButtons = TalvexList_New<ButtonState*>(); }
MouseState* MouseState_New()
{
    MouseState* state = TalvexNew<MouseState>(TalvexClassOf<MouseState>());
    MouseState_ctor(state);
    return state;
}
void PointerInputModule_ctor(PointerInputModule* self)
{
    BaseInputModule_ctor(self);
    self->m_PointerData = TalvexDictionary_New<int32_t, PointerEventData*>();
    self->m_MouseState = MouseState_New();
}

bool MouseState_AnyPressesThisFrame(MouseState* self)
{
    for (int32_t i = 0; i < TalvexList_get_Count(self->m_TrackedButtons); ++i)
        if (MouseButtonEventData_PressedThisFrame(TalvexList_get_Item(self->m_TrackedButtons, i)->m_EventData))
            return true;
    return false;
}
bool MouseState_AnyReleasesThisFrame(MouseState* self)
{
    for (int32_t i = 0; i < TalvexList_get_Count(self->m_TrackedButtons); ++i)
        if (MouseButtonEventData_ReleasedThisFrame(TalvexList_get_Item(self->m_TrackedButtons, i)->m_EventData))
            return true;
    return false;
}
void MouseState_SetButtonState(MouseState* self, InputButton button, FramePressState stateForMouseButton, PointerEventData* data)
{
    ButtonState* state = MouseState_GetButtonState(self, button);
    state->m_EventData->buttonState = stateForMouseButton;
    state->m_EventData->buttonData = data;
}

void CopyFromTo(PointerEventData* from, PointerEventData* to)
{
    to->position = from->position;
    to->delta = from->delta;
    to->scrollDelta = from->scrollDelta;
    to->pointerCurrentRaycast = from->pointerCurrentRaycast;
    to->pointerEnter = from->pointerEnter;
}

void RaycastInto(PointerInputModule* self, PointerEventData* data)
{
    EventSystem_RaycastAll(self->m_EventSystem, data, self->m_RaycastResultCache);
    data->pointerCurrentRaycast = BaseInputModule_FindFirstRaycast(self->m_RaycastResultCache);
    TalvexList_Clear(self->m_RaycastResultCache);
}

MouseState* PointerInputModule_GetMousePointerEventDataImpl(PointerInputModule* self)
{
    PointerEventData* left = nullptr;
    const bool created = PointerInputModule_GetPointerData(self, kMouseLeftId, left, true);
    BaseEventData_Reset(left);
    const Vector2 position = MousePosition();
    if (created)
        left->position = position;
    left->delta = Vector2{position.x - left->position.x, position.y - left->position.y};
    left->position = position;
    left->scrollDelta = Input_get_mouseScrollDelta();
    left->button = InputButton_Left;
    RaycastInto(self, left);

    PointerEventData* right = nullptr;
    PointerInputModule_GetPointerData(self, kMouseRightId, right, true);
    CopyFromTo(left, right);
    right->button = InputButton_Right;
    PointerEventData* middle = nullptr;
    PointerInputModule_GetPointerData(self, kMouseMiddleId, middle, true);
    CopyFromTo(left, middle);
    middle->button = InputButton_Middle;

    MouseState_SetButtonState(self->m_MouseState, InputButton_Left, PointerInputModule_StateForMouseButton(0), left);
    MouseState_SetButtonState(self->m_MouseState, InputButton_Right, PointerInputModule_StateForMouseButton(1), right);
    MouseState_SetButtonState(self->m_MouseState, InputButton_Middle, PointerInputModule_StateForMouseButton(2), middle);
    return self->m_MouseState;
}

void PointerInputModule_ProcessMoveImpl(PointerInputModule* self, PointerEventData* pointerEvent)
{
    BaseInputModule_HandlePointerExitAndEnter(self, pointerEvent, HitObject(pointerEvent->pointerCurrentRaycast));
}

void PointerInputModule_ProcessDragImpl(PointerInputModule* self, PointerEventData* pointerEvent)
{
    if (!PointerEventData_IsPointerMoving(pointerEvent))
        return;
    if (Alive(pointerEvent->pointerDrag) && !pointerEvent->dragging &&
        PointerInputModule_ShouldStartDrag(pointerEvent->pressPosition, pointerEvent->position, float(self->m_EventSystem->m_DragThreshold),
                                           pointerEvent->useDragThreshold))
    {
        ExecuteEvents_Execute<IBeginDragHandler>(pointerEvent->pointerDrag, pointerEvent, ExecuteEvents_get_beginDragHandler());
        pointerEvent->dragging = true;
    }
    if (pointerEvent->dragging && Alive(pointerEvent->pointerDrag))
    {
        if (Object_op_Inequality(pointerEvent->m_PointerPress, pointerEvent->pointerDrag))
        {
            ExecuteEvents_Execute<IPointerUpHandler>(pointerEvent->m_PointerPress, pointerEvent, ExecuteEvents_get_pointerUpHandler());
            pointerEvent->eligibleForClick = false;
            PointerEventData_set_pointerPress(pointerEvent, nullptr);
            pointerEvent->rawPointerPress = nullptr;
        }
        ExecuteEvents_Execute<IDragHandler>(pointerEvent->pointerDrag, pointerEvent, ExecuteEvents_get_dragHandler());
    }
}

bool PointerInputModule_IsPointerOverImpl(PointerInputModule* self, int32_t pointerId)
{
    PointerEventData* data = PointerInputModule_GetLastPointerEventData(self, pointerId);
    return data != nullptr && Alive(data->pointerEnter);
}

TalvexString* PointerInputModule_ToString(PointerInputModule* self)
{
    TalvexString* newline = TalvexStringNew("\n");
    TalvexString* text = TalvexString_Concat(UI::UIString("PointerInputModule.Module"), TalvexStringNew(TalvexClassGetName(self->klass)), newline);
    TalvexDictionaryEnumerator<int32_t, PointerEventData*>* entries = TalvexDictionary_GetEnumerator(self->m_PointerData);
    while (TalvexDictionaryEnumerator_MoveNext(entries))
    {
        TalvexKeyValuePair<int32_t, PointerEventData*> entry = TalvexDictionaryEnumerator_get_Current(entries);
        if (entry.value == nullptr)
            continue;
        text = TalvexString_Concat(text, UI::UIString("PointerInputModule.Pointer"), TalvexObject_ToString(TalvexBox(entry.key)), newline);
        text = TalvexString_Concat(text, PointerEventData_ToString(entry.value), newline);
    }
    return text;
}

// ---- StandaloneInputModule -------------------------------------------------------------------
void StandaloneInputModule_ctor(StandaloneInputModule* self)
{
    PointerInputModule_ctor(self);
    self->m_HorizontalAxis = TalvexStringNew(kDefaultHorizontalAxis);
    self->m_VerticalAxis = TalvexStringNew(kDefaultVerticalAxis);
    self->m_SubmitButton = TalvexStringNew(kDefaultSubmitButton);
    self->m_CancelButton = TalvexStringNew(kDefaultCancelButton);
    self->m_InputActionsPerSecond = 10.0f;
}

// Both modules keep the mouse position of this frame and the last, to see it move.
template<typename Module>
void TrackMousePosition(Module* self)
{
    self->m_LastMousePosition = self->m_MousePosition;
    self->m_MousePosition = MousePosition();
}
void StandaloneInputModule_UpdateModule(StandaloneInputModule* self) { TrackMousePosition(self); }

bool StandaloneInputModule_IsModuleSupported(StandaloneInputModule* self)
{
    return self->m_AllowActivationOnMobileDevice || Input_get_mousePresent();
}

bool MouseMoved(Vector2 current, Vector2 last)
{
    return Vector2_SqrMagnitude(Vector2{current.x - last.x, current.y - last.y}) > 0.0f;
}

bool StandaloneInputModule_ShouldActivateModule(StandaloneInputModule* self)
{
    if (!BaseInputModule_ShouldActivateBase(self))
        return false;
    return Input_GetButtonDown(self->m_SubmitButton) || Input_GetButtonDown(self->m_CancelButton) ||
           !Mathf_Approximately(Input_GetAxisRaw(self->m_HorizontalAxis), 0.0f) || !Mathf_Approximately(Input_GetAxisRaw(self->m_VerticalAxis), 0.0f) ||
           MouseMoved(self->m_MousePosition, self->m_LastMousePosition) || Input_GetMouseButtonDown(0);
}

void StandaloneInputModule_ActivateModule(StandaloneInputModule* self)
{
    self->m_MousePosition = MousePosition();
    self->m_LastMousePosition = self->m_MousePosition;
    EventSystem* system = self->m_EventSystem;
    GameObject* toSelect = system->m_CurrentSelected;
    if (!Alive(toSelect))
        toSelect = system->m_FirstSelected;
    EventSystem_SetSelectedGameObject(system, toSelect, BaseInputModule_GetBaseEventData(self));
}

void PointerInputModule_DeactivateModule(PointerInputModule* self) { PointerInputModule_ClearSelection(self); }

bool StandaloneInputModule_SendUpdateEventToSelectedObject(StandaloneInputModule* self)
{
    GameObject* selected = self->m_EventSystem->m_CurrentSelected;
    if (!Alive(selected))
        return false;
    BaseEventData* data = BaseInputModule_GetBaseEventData(self);
    ExecuteEvents_Execute<IUpdateSelectedHandler>(selected, data, ExecuteEvents_get_updateSelectedHandler());
    return data->m_Used;
}

bool StandaloneInputModule_AllowMoveEventProcessing(StandaloneInputModule* self, float time)
{
    return Input_GetButtonDown(self->m_HorizontalAxis) || Input_GetButtonDown(self->m_VerticalAxis) || time > self->m_NextAction;
}

Vector2 StandaloneInputModule_GetRawMoveVector(StandaloneInputModule* self)
{
    Vector2 move{Input_GetAxisRaw(self->m_HorizontalAxis), Input_GetAxisRaw(self->m_VerticalAxis)};
    if (Input_GetButtonDown(self->m_HorizontalAxis))
        move.x = move.x < 0.0f ? -1.0f : (move.x > 0.0f ? 1.0f : move.x);
    if (Input_GetButtonDown(self->m_VerticalAxis))
        move.y = move.y < 0.0f ? -1.0f : (move.y > 0.0f ? 1.0f : move.y);
    return move;
}

bool StandaloneInputModule_SendMoveEventToSelectedObject(StandaloneInputModule* self)
{
    const float time = UnscaledTime();
    if (!StandaloneInputModule_AllowMoveEventProcessing(self, time))
        return false;
    const Vector2 movement = StandaloneInputModule_GetRawMoveVector(self);
    AxisEventData* axis = BaseInputModule_GetAxisEventData(self, movement.x, movement.y, kMoveDeadZone);
    if (!Mathf_Approximately(axis->moveVector.x, 0.0f) || !Mathf_Approximately(axis->moveVector.y, 0.0f))
        ExecuteEvents_Execute<IMoveHandler>(self->m_EventSystem->m_CurrentSelected, axis, ExecuteEvents_get_moveHandler());
    self->m_NextAction = time + 1.0f / self->m_InputActionsPerSecond;
    return axis->m_Used;
}

bool StandaloneInputModule_SendSubmitEventToSelectedObject(StandaloneInputModule* self)
{
    GameObject* selected = self->m_EventSystem->m_CurrentSelected;
    if (!Alive(selected))
        return false;
    BaseEventData* data = BaseInputModule_GetBaseEventData(self);
    if (Input_GetButtonDown(self->m_SubmitButton))
        ExecuteEvents_Execute<ISubmitHandler>(selected, data, ExecuteEvents_get_submitHandler());
    if (Input_GetButtonDown(self->m_CancelButton))
        ExecuteEvents_Execute<ICancelHandler>(selected, data, ExecuteEvents_get_cancelHandler());
    return data->m_Used;
}

bool StandaloneInputModule_UseMouse(bool pressed, bool released, PointerEventData* pointerData)
{
    return pressed || released || PointerEventData_IsPointerMoving(pointerData) || PointerEventData_IsScrolling(pointerData);
}

void ProcessButton(StandaloneInputModule* self, MouseButtonEventData* data, bool withMove)
{
    PointerInputModule_ProcessPress(self, data->buttonData, MouseButtonEventData_PressedThisFrame(data), MouseButtonEventData_ReleasedThisFrame(data), false);
    if (withMove)
        ProcessMoveCall::Call(self, data->buttonData);
    ProcessDragCall::Call(self, data->buttonData);
}

void StandaloneInputModule_ProcessMouseEvent(StandaloneInputModule* self)
{
    MouseState* mouse = MouseDataCall::Call(self);
    const bool pressed = MouseState_AnyPressesThisFrame(mouse);
    const bool released = MouseState_AnyReleasesThisFrame(mouse);
    MouseButtonEventData* left = MouseState_GetButtonState(mouse, InputButton_Left)->m_EventData;
    if (!StandaloneInputModule_UseMouse(pressed, released, left->buttonData))
        return;
    ProcessButton(self, left, true);
    ProcessButton(self, MouseState_GetButtonState(mouse, InputButton_Right)->m_EventData, false);
    ProcessButton(self, MouseState_GetButtonState(mouse, InputButton_Middle)->m_EventData, false);
    PointerEventData* leftData = left->buttonData;
    if (!Mathf_Approximately(Vector2_SqrMagnitude(leftData->scrollDelta), 0.0f))
    {
        GameObject* scrollHandler = ExecuteEvents_GetEventHandler<IScrollHandler>(HitObject(leftData->pointerCurrentRaycast));
        ExecuteEvents_ExecuteHierarchy<IScrollHandler>(scrollHandler, leftData, ExecuteEvents_get_scrollHandler());
    }
}

void StandaloneInputModule_Process(StandaloneInputModule* self)
{
    bool used = StandaloneInputModule_SendUpdateEventToSelectedObject(self);
    if (self->m_EventSystem->m_sendNavigationEvents)
    {
        if (!used)
            used = StandaloneInputModule_SendMoveEventToSelectedObject(self);
        if (!used)
            StandaloneInputModule_SendSubmitEventToSelectedObject(self);
    }
    StandaloneInputModule_ProcessMouseEvent(self);
}

int32_t StandaloneInputModule_get_inputMode(StandaloneInputModule*) { return 0; }

// ---- TouchInputModule --------------------------------------------------------------------------
bool TouchInputModule_UseFakeInput(TouchInputModule*) { return !Input_get_touchSupported(); }

void TouchInputModule_UpdateModule(TouchInputModule* self) { TrackMousePosition(self); }

bool TouchInputModule_IsModuleSupported(TouchInputModule* self) { return self->m_AllowActivationOnStandalone || Input_get_touchSupported(); }

bool TouchInputModule_ShouldActivateModule(TouchInputModule* self)
{
    if (!BaseInputModule_ShouldActivateBase(self))
        return false;
    if (TouchInputModule_UseFakeInput(self))
        return Input_GetMouseButtonDown(0) || MouseMoved(self->m_MousePosition, self->m_LastMousePosition);
    const int32_t count = Input_get_touchCount();
    for (int32_t i = 0; i < count; ++i)
    {
        const TouchPhase phase = Input_GetTouch(i).m_Phase;
        if (phase == TouchPhase_Began || phase == TouchPhase_Moved || phase == TouchPhase_Stationary)
            return true;
    }
    return false;
}

void TouchInputModule_FakeTouches(TouchInputModule* self)
{
    MouseState* mouse = MouseDataCall::Call(self);
    MouseButtonEventData* left = MouseState_GetButtonState(mouse, InputButton_Left)->m_EventData;
    if (MouseButtonEventData_PressedThisFrame(left))
        left->buttonData->delta = Vector2{0.0f, 0.0f};
    PointerInputModule_ProcessPress(self, left->buttonData, MouseButtonEventData_PressedThisFrame(left), MouseButtonEventData_ReleasedThisFrame(left), true);
    if (Input_GetMouseButton(0))
    {
        ProcessMoveCall::Call(self, left->buttonData);
        ProcessDragCall::Call(self, left->buttonData);
    }
}

void TouchInputModule_ProcessTouchEvents(TouchInputModule* self)
{
    const int32_t count = Input_get_touchCount();
    for (int32_t i = 0; i < count; ++i)
    {
        bool pressed = false;
        bool released = false;
        PointerEventData* pointer = PointerInputModule_GetTouchPointerEventData(self, Input_GetTouch(i), pressed, released);
        PointerInputModule_ProcessPress(self, pointer, pressed, released, true);
        if (!released)
        {
            ProcessMoveCall::Call(self, pointer);
            ProcessDragCall::Call(self, pointer);
        }
        else
            PointerInputModule_RemovePointerData(self, pointer);
    }
}

void TouchInputModule_Process(TouchInputModule* self)
{
    if (TouchInputModule_UseFakeInput(self))
        TouchInputModule_FakeTouches(self);
    else
        TouchInputModule_ProcessTouchEvents(self);
}

TalvexString* TouchInputModule_ToString(TouchInputModule* self)
{
    const bool fake = TouchInputModule_UseFakeInput(self);
    TalvexString* text = TalvexString_Concat(UI::UIString(fake ? "TouchInputModule.Fake" : "TouchInputModule.Touch"), TalvexStringNew("\n"));
    if (fake)
    {
        PointerEventData* left = PointerInputModule_GetLastPointerEventData(self, kMouseLeftId);
        return left != nullptr ? TalvexString_Concat(text, PointerEventData_ToString(left)) : text;
    }
    TalvexDictionaryEnumerator<int32_t, PointerEventData*>* entries = TalvexDictionary_GetEnumerator(self->m_PointerData);
    while (TalvexDictionaryEnumerator_MoveNext(entries))
    {
        TalvexKeyValuePair<int32_t, PointerEventData*> entry = TalvexDictionaryEnumerator_get_Current(entries);
        text = TalvexString_Concat(text, TalvexStringNew("["), TalvexObject_ToString(TalvexBox(entry.key)), TalvexStringNew(", "));
        text = TalvexString_Concat(text, entry.value != nullptr ? PointerEventData_ToString(entry.value) : TalvexStringNew("null"), TalvexStringNew("]\n"));
    }
    return text;
}

bool TouchInputModule_get_allowActivationOnStandalone(TouchInputModule* self) { return self->m_AllowActivationOnStandalone; }
void TouchInputModule_set_allowActivationOnStandalone(TouchInputModule* self, bool value) { self->m_AllowActivationOnStandalone = value; }
} // namespace

// ---- Dispatch of the overridable members --------------------------------------------------------
void BaseInputModule_Process(BaseInputModule* self) { ProcessCall::Call(self); }
bool BaseInputModule_IsModuleSupported(BaseInputModule* self) { return IsModuleSupportedCall::Call(self); }
bool BaseInputModule_ShouldActivateModule(BaseInputModule* self) { return ShouldActivateCall::Call(self); }
void BaseInputModule_ActivateModule(BaseInputModule* self) { ActivateCall::Call(self); }
void BaseInputModule_DeactivateModule(BaseInputModule* self) { DeactivateCall::Call(self); }
void BaseInputModule_UpdateModule(BaseInputModule* self) { UpdateModuleCall::Call(self); }
bool BaseInputModule_IsPointerOverGameObject(BaseInputModule* self, int32_t pointerId) { return PointerOverCall::Call(self, pointerId); }
AxisEventData* BaseInputModule_GetAxisEventData(BaseInputModule* self, float x, float y, float moveDeadZone) { return AxisDataCall::Call(self, x, y, moveDeadZone); }
BaseEventData* BaseInputModule_GetBaseEventData(BaseInputModule* self) { return BaseDataCall::Call(self); }

RaycastResult BaseInputModule_FindFirstRaycast(TalvexList<RaycastResult>* candidates)
{
    for (int32_t i = 0; i < TalvexList_get_Count(candidates); ++i)
    {
        RaycastResult candidate = TalvexList_get_Item(candidates, i);
        if (Object_op_Inequality(candidate.m_GameObject, nullptr))
            return candidate;
    }
    return RaycastResult{};
}

MoveDirection BaseInputModule_DetermineMoveDirection(float x, float y) { return BaseInputModule_DetermineMoveDirection(x, y, kMoveDeadZone); }

MoveDirection BaseInputModule_DetermineMoveDirection(float x, float y, float deadZone)
{
    if (x * x + y * y < deadZone * deadZone)
        return MoveDirection_None;
    if (std::fabs(x) > std::fabs(y))
        return x > 0.0f ? MoveDirection_Right : MoveDirection_Left;
    return y > 0.0f ? MoveDirection_Up : MoveDirection_Down;
}

GameObject* BaseInputModule_FindCommonRoot(GameObject* g1, GameObject* g2)
{
    if (!Alive(g1) || !Alive(g2))
        return nullptr;
    for (Transform* t1 = GameObject_get_transform(g1); t1 != nullptr; t1 = Transform_get_parent(t1))
    {
        for (Transform* t2 = GameObject_get_transform(g2); t2 != nullptr; t2 = Transform_get_parent(t2))
        {
            if (t1 == t2)
                return Component_get_gameObject(t1);
        }
    }
    return nullptr;
}

void BaseInputModule_HandlePointerExitAndEnter(BaseInputModule*, PointerEventData* currentPointerData, GameObject* newEnterTarget)
{
    GameObject* oldEnter = currentPointerData->pointerEnter;
    if (Object_op_Equality(oldEnter, newEnterTarget))
        return;
    GameObject* commonRoot = BaseInputModule_FindCommonRoot(oldEnter, newEnterTarget);
    Transform* rootTransform = commonRoot != nullptr ? GameObject_get_transform(commonRoot) : nullptr;
    if (Alive(oldEnter))
    {
        for (Transform* t = GameObject_get_transform(oldEnter); t != nullptr && t != rootTransform; t = Transform_get_parent(t))
            ExecuteEvents_Execute<IPointerExitHandler>(Component_get_gameObject(t), currentPointerData, ExecuteEvents_get_pointerExitHandler());
    }
    if (Alive(newEnterTarget))
    {
        for (Transform* t = GameObject_get_transform(newEnterTarget); t != nullptr && t != rootTransform; t = Transform_get_parent(t))
            ExecuteEvents_Execute<IPointerEnterHandler>(Component_get_gameObject(t), currentPointerData, ExecuteEvents_get_pointerEnterHandler());
    }
    currentPointerData->pointerEnter = newEnterTarget;
}

void BaseInputModule_OnEnable(BaseInputModule* self)
{
    self->m_EventSystem = Component_GetComponent<EventSystem>(self);
    EventSystem_UpdateModules(TalvexRef<EventSystem>(self->m_EventSystem).operator->());
}

void BaseInputModule_OnDisable(BaseInputModule* self)
{
    if (Object_op_Inequality(self->m_EventSystem, nullptr))
        EventSystem_UpdateModules(self->m_EventSystem);
}

bool PointerInputModule_GetPointerData(PointerInputModule* self, int32_t id, PointerEventData*& data, bool create)
{
    if (TalvexDictionary_TryGetValue(self->m_PointerData, id, data))
        return false;
    data = nullptr;
    if (!create)
        return false;
    data = PointerEventData_New(self->m_EventSystem);
    data->pointerId = id;
    TalvexDictionary_Add(self->m_PointerData, id, data);
    return true;
}

void PointerInputModule_RemovePointerData(PointerInputModule* self, PointerEventData* data)
{
    TalvexDictionary_Remove(self->m_PointerData, data->pointerId);
}

PointerEventData* PointerInputModule_GetTouchPointerEventData(PointerInputModule* self, Touch input, bool& pressed, bool& released)
{
    PointerEventData* data = nullptr;
    const bool created = PointerInputModule_GetPointerData(self, input.m_FingerId, data, true);
    BaseEventData_Reset(data);
    pressed = created || input.m_Phase == TouchPhase_Began;
    released = input.m_Phase == TouchPhase_Ended || input.m_Phase == TouchPhase_Canceled;
    if (created)
        data->position = input.m_Position;
    data->delta = pressed ? Vector2{0.0f, 0.0f} : Vector2{input.m_Position.x - data->position.x, input.m_Position.y - data->position.y};
    data->position = input.m_Position;
    data->button = InputButton_Left;
    RaycastInto(self, data);
    return data;
}

PointerEventData* PointerInputModule_GetLastPointerEventData(PointerInputModule* self, int32_t id)
{
    PointerEventData* data = nullptr;
    PointerInputModule_GetPointerData(self, id, data, false);
    return data;
}

bool PointerInputModule_ShouldStartDrag(Vector2 pressPos, Vector2 currentPos, float threshold, bool useDragThreshold)
{
    if (!useDragThreshold)
        return true;
    return Vector2_SqrMagnitude(Vector2{pressPos.x - currentPos.x, pressPos.y - currentPos.y}) >= threshold * threshold;
}

FramePressState PointerInputModule_StateForMouseButton(int32_t buttonId)
{
    const bool down = Input_GetMouseButtonDown(buttonId);
    const bool up = Input_GetMouseButtonUp(buttonId);
    if (down && up)
        return FramePressState_PressedAndReleased;
    if (down)
        return FramePressState_Pressed;
    if (up)
        return FramePressState_Released;
    return FramePressState_NotChanged;
}

MouseState* PointerInputModule_GetMousePointerEventData(PointerInputModule* self) { return MouseDataCall::Call(self); }
void PointerInputModule_ProcessMove(PointerInputModule* self, PointerEventData* pointerEvent) { ProcessMoveCall::Call(self, pointerEvent); }
void PointerInputModule_ProcessDrag(PointerInputModule* self, PointerEventData* pointerEvent) { ProcessDragCall::Call(self, pointerEvent); }

void PointerInputModule_ClearSelection(PointerInputModule* self)
{
    BaseEventData* baseEventData = BaseInputModule_GetBaseEventData(self);
    TalvexDictionaryEnumerator<int32_t, PointerEventData*>* entries = TalvexDictionary_GetEnumerator(self->m_PointerData);
    while (TalvexDictionaryEnumerator_MoveNext(entries))
        BaseInputModule_HandlePointerExitAndEnter(self, TalvexDictionaryEnumerator_get_Current(entries).value, nullptr);
    TalvexDictionary_Clear(self->m_PointerData);
    EventSystem_SetSelectedGameObject(self->m_EventSystem, nullptr, baseEventData);
}

void PointerInputModule_DeselectIfSelectionChanged(PointerInputModule* self, GameObject* currentOverGo, BaseEventData* pointerEvent)
{
    GameObject* selectHandler = ExecuteEvents_GetEventHandler<ISelectHandler>(currentOverGo);
    if (Object_op_Inequality(selectHandler, self->m_EventSystem->m_CurrentSelected))
        EventSystem_SetSelectedGameObject(self->m_EventSystem, nullptr, pointerEvent);
}

ButtonState* MouseState_GetButtonState(MouseState* self, InputButton button)
{
    for (int32_t i = 0; i < TalvexList_get_Count(self->m_TrackedButtons); ++i)
    {
        ButtonState* state = TalvexList_get_Item(self->m_TrackedButtons, i);
        if (state->m_Button == button)
            return state;
    }
    ButtonState* state = TalvexNew<ButtonState>(TalvexClassOf<ButtonState>());
    state->m_Button = button;
    state->m_EventData = TalvexNew<MouseButtonEventData>(TalvexClassOf<MouseButtonEventData>());
    TalvexList_Add(self->m_TrackedButtons, state);
    return state;
}

bool MouseButtonEventData_PressedThisFrame(MouseButtonEventData* self)
{
    return self->buttonState == FramePressState_Pressed || self->buttonState == FramePressState_PressedAndReleased;
}

bool MouseButtonEventData_ReleasedThisFrame(MouseButtonEventData* self)
{
    return self->buttonState == FramePressState_Released || self->buttonState == FramePressState_PressedAndReleased;
}

void PointerInputModule_ProcessPress(PointerInputModule* self, PointerEventData* pointerEvent, bool pressed, bool released, bool touch)
{
    GameObject* currentOverGo = HitObject(pointerEvent->pointerCurrentRaycast);
    if (pressed)
    {
        pointerEvent->eligibleForClick = true;
        pointerEvent->delta = Vector2{0.0f, 0.0f};
        pointerEvent->dragging = false;
        pointerEvent->useDragThreshold = true;
        pointerEvent->pressPosition = pointerEvent->position;
        pointerEvent->pointerPressRaycast = pointerEvent->pointerCurrentRaycast;
        PointerInputModule_DeselectIfSelectionChanged(self, currentOverGo, pointerEvent);
        if (touch && Object_op_Inequality(pointerEvent->pointerEnter, currentOverGo))
        {
            BaseInputModule_HandlePointerExitAndEnter(self, pointerEvent, currentOverGo);
            pointerEvent->pointerEnter = currentOverGo;
        }
        GameObject* newPressed = ExecuteEvents_ExecuteHierarchy<IPointerDownHandler>(currentOverGo, pointerEvent, ExecuteEvents_get_pointerDownHandler());
        if (!Alive(newPressed))
            newPressed = ExecuteEvents_GetEventHandler<IPointerClickHandler>(currentOverGo);
        const float time = UnscaledTime();
        if (Object_op_Equality(newPressed, pointerEvent->lastPress))
            pointerEvent->clickCount = time - pointerEvent->clickTime < kClickInterval ? pointerEvent->clickCount + 1 : 1;
        else
            pointerEvent->clickCount = 1;
        PointerEventData_set_pointerPress(pointerEvent, newPressed);
        pointerEvent->rawPointerPress = currentOverGo;
        pointerEvent->clickTime = time;
        pointerEvent->pointerDrag = ExecuteEvents_GetEventHandler<IDragHandler>(currentOverGo);
        if (Alive(pointerEvent->pointerDrag))
            ExecuteEvents_Execute<IInitializePotentialDragHandler>(pointerEvent->pointerDrag, pointerEvent, ExecuteEvents_get_initializePotentialDrag());
    }
    if (released)
    {
        ExecuteEvents_Execute<IPointerUpHandler>(pointerEvent->m_PointerPress, pointerEvent, ExecuteEvents_get_pointerUpHandler());
        GameObject* clickHandler = ExecuteEvents_GetEventHandler<IPointerClickHandler>(currentOverGo);
        if (Alive(clickHandler) && Object_op_Equality(pointerEvent->m_PointerPress, clickHandler) && pointerEvent->eligibleForClick)
            ExecuteEvents_Execute<IPointerClickHandler>(pointerEvent->m_PointerPress, pointerEvent, ExecuteEvents_get_pointerClickHandler());
        else if (Alive(pointerEvent->pointerDrag))
            ExecuteEvents_ExecuteHierarchy<IDropHandler>(currentOverGo, pointerEvent, ExecuteEvents_get_dropHandler());
        pointerEvent->eligibleForClick = false;
        PointerEventData_set_pointerPress(pointerEvent, nullptr);
        pointerEvent->rawPointerPress = nullptr;
        if (Alive(pointerEvent->pointerDrag) && pointerEvent->dragging)
            ExecuteEvents_Execute<IEndDragHandler>(pointerEvent->pointerDrag, pointerEvent, ExecuteEvents_get_endDragHandler());
        pointerEvent->dragging = false;
        pointerEvent->pointerDrag = nullptr;
        if (touch)
        {
            if (Alive(pointerEvent->pointerEnter))
                ExecuteEvents_ExecuteHierarchy<IPointerExitHandler>(pointerEvent->pointerEnter, pointerEvent, ExecuteEvents_get_pointerExitHandler());
            pointerEvent->pointerEnter = nullptr;
        }
        else if (Object_op_Inequality(currentOverGo, pointerEvent->pointerEnter))
        {
            BaseInputModule_HandlePointerExitAndEnter(self, pointerEvent, nullptr);
            BaseInputModule_HandlePointerExitAndEnter(self, pointerEvent, currentOverGo);
        }
    }
}
} // namespace KyrelEngine::EventSystems

using namespace KyrelEngine::EventSystems;

TALVEX_CLASS(BaseInputModule, UIBehaviour, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.EventSystems", "BaseInputModule", kTalvexTypeAttrPublic | kTalvexTypeAttrAbstract)
{
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::RequireComponent, TalvexTypeOf<EventSystem>());
    TALVEX_FIELD(m_RaycastResultCache, kTalvexFieldFamily | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_AxisEventData, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_EventSystem, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_BaseEventData, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_CONSTRUCTOR(BaseInputModule_ctor);
    TALVEX_ABSTRACT_METHOD("Process", void(), kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("GetAxisEventData", BaseInputModule_GetAxisEventDataImpl, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("GetBaseEventData", BaseInputModule_GetBaseEventDataImpl, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("IsPointerOverGameObject", BaseInputModule_NotOver, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("ShouldActivateModule", BaseInputModule_ShouldActivateBase, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("DeactivateModule", BaseInputModule_Nothing, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("ActivateModule", BaseInputModule_Nothing, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("UpdateModule", BaseInputModule_Nothing, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("IsModuleSupported", BaseInputModule_True, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnEnable", BaseInputModule_OnEnable, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("OnDisable", BaseInputModule_OnDisable, kTalvexMethodFamily);
    TALVEX_STATIC_METHOD("FindFirstRaycast", BaseInputModule_FindFirstRaycast, kTalvexMethodFamily);
    TALVEX_STATIC_METHOD("DetermineMoveDirection", DetermineMoveDirection2, kTalvexMethodFamily);
    TALVEX_STATIC_METHOD("FindCommonRoot", BaseInputModule_FindCommonRoot, kTalvexMethodFamily);
    TALVEX_METHOD("HandlePointerExitAndEnter", BaseInputModule_HandlePointerExitAndEnter, kTalvexMethodFamily);
}

TALVEX_CLASS(MouseButtonEventData, TalvexObject, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.EventSystems", "PointerInputModule+MouseButtonEventData", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(buttonState, kTalvexFieldPublic);
    TALVEX_FIELD(buttonData, kTalvexFieldPublic);
    TALVEX_METHOD("PressedThisFrame", MouseButtonEventData_PressedThisFrame, kTalvexMethodPublic);
    TALVEX_METHOD("ReleasedThisFrame", MouseButtonEventData_ReleasedThisFrame, kTalvexMethodPublic);
}

TALVEX_CLASS(ButtonState, TalvexObject, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.EventSystems", "PointerInputModule+ButtonState", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(m_Button, kTalvexFieldPrivate);
    TALVEX_FIELD(m_EventData, kTalvexFieldPrivate);
}

TALVEX_CLASS(MouseState, TalvexObject, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.EventSystems", "PointerInputModule+MouseState", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(m_TrackedButtons, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(MouseState_ctor);
    TALVEX_METHOD("AnyPressesThisFrame", MouseState_AnyPressesThisFrame, kTalvexMethodPublic);
    TALVEX_METHOD("AnyReleasesThisFrame", MouseState_AnyReleasesThisFrame, kTalvexMethodPublic);
    TALVEX_METHOD("GetButtonState", MouseState_GetButtonState, kTalvexMethodPublic);
    TALVEX_METHOD("SetButtonState", MouseState_SetButtonState, kTalvexMethodPublic);
}

TALVEX_CLASS(PointerInputModule, BaseInputModule, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.EventSystems", "PointerInputModule", kTalvexTypeAttrPublic | kTalvexTypeAttrAbstract)
{
    TALVEX_FIELD(m_PointerData, kTalvexFieldFamily | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_MouseState, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_CONSTRUCTOR(PointerInputModule_ctor);
    TALVEX_VIRTUAL_METHOD("GetMousePointerEventData", PointerInputModule_GetMousePointerEventDataImpl, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("ProcessMove", PointerInputModule_ProcessMoveImpl, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("ProcessDrag", PointerInputModule_ProcessDragImpl, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("IsPointerOverGameObject", PointerInputModule_IsPointerOverImpl, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("ToString", PointerInputModule_ToString, kTalvexMethodPublic);
    TALVEX_METHOD("GetPointerData", PointerInputModule_GetPointerData, kTalvexMethodFamily);
    TALVEX_METHOD("RemovePointerData", PointerInputModule_RemovePointerData, kTalvexMethodFamily);
    TALVEX_METHOD("GetTouchPointerEventData", PointerInputModule_GetTouchPointerEventData, kTalvexMethodFamily);
    TALVEX_STATIC_METHOD("CopyFromTo", CopyFromTo, kTalvexMethodFamily);
    TALVEX_STATIC_METHOD("StateForMouseButton", PointerInputModule_StateForMouseButton, kTalvexMethodFamily);
    TALVEX_METHOD("GetLastPointerEventData", PointerInputModule_GetLastPointerEventData, kTalvexMethodFamily);
    TALVEX_STATIC_METHOD("ShouldStartDrag", PointerInputModule_ShouldStartDrag, kTalvexMethodPrivate);
    TALVEX_METHOD("ClearSelection", PointerInputModule_ClearSelection, kTalvexMethodFamily);
    TALVEX_METHOD("DeselectIfSelectionChanged", PointerInputModule_DeselectIfSelectionChanged, kTalvexMethodFamily);
}

TALVEX_CLASS(StandaloneInputModule, PointerInputModule, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.EventSystems", "StandaloneInputModule", kTalvexTypeAttrPublic)
{
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::AddComponentMenu, "Event/Standalone Input Module");
    TALVEX_FIELD(m_NextAction, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_LastMousePosition, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_MousePosition, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_HorizontalAxis, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_VerticalAxis, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_SubmitButton, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_CancelButton, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_InputActionsPerSecond, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_AllowActivationOnMobileDevice, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_CONSTRUCTOR(StandaloneInputModule_ctor);
    TALVEX_METHOD("get_inputMode", StandaloneInputModule_get_inputMode, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("UpdateModule", StandaloneInputModule_UpdateModule, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("IsModuleSupported", StandaloneInputModule_IsModuleSupported, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("ShouldActivateModule", StandaloneInputModule_ShouldActivateModule, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("ActivateModule", StandaloneInputModule_ActivateModule, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("DeactivateModule", PointerInputModule_DeactivateModule, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Process", StandaloneInputModule_Process, kTalvexMethodPublic);
    TALVEX_METHOD("SendUpdateEventToSelectedObject", StandaloneInputModule_SendUpdateEventToSelectedObject, kTalvexMethodPrivate);
    TALVEX_METHOD("SendMoveEventToSelectedObject", StandaloneInputModule_SendMoveEventToSelectedObject, kTalvexMethodPrivate);
    TALVEX_METHOD("SendSubmitEventToSelectedObject", StandaloneInputModule_SendSubmitEventToSelectedObject, kTalvexMethodPrivate);
    TALVEX_METHOD("AllowMoveEventProcessing", StandaloneInputModule_AllowMoveEventProcessing, kTalvexMethodPrivate);
    TALVEX_METHOD("GetRawMoveVector", StandaloneInputModule_GetRawMoveVector, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("UseMouse", StandaloneInputModule_UseMouse, kTalvexMethodPrivate);
    TALVEX_METHOD("ProcessMouseEvent", StandaloneInputModule_ProcessMouseEvent, kTalvexMethodPrivate);
}

TALVEX_CLASS(TouchInputModule, PointerInputModule, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.EventSystems", "TouchInputModule", kTalvexTypeAttrPublic)
{
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::AddComponentMenu, "Event/Touch Input Module");
    TALVEX_FIELD(m_LastMousePosition, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_MousePosition, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_AllowActivationOnStandalone, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_CONSTRUCTOR(PointerInputModule_ctor);
    TALVEX_METHOD("get_allowActivationOnStandalone", TouchInputModule_get_allowActivationOnStandalone, kTalvexMethodPublic);
    TALVEX_METHOD("set_allowActivationOnStandalone", TouchInputModule_set_allowActivationOnStandalone, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("UpdateModule", TouchInputModule_UpdateModule, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("IsModuleSupported", TouchInputModule_IsModuleSupported, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("ShouldActivateModule", TouchInputModule_ShouldActivateModule, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("DeactivateModule", PointerInputModule_DeactivateModule, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Process", TouchInputModule_Process, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("ToString", TouchInputModule_ToString, kTalvexMethodPublic);
}
