/*
 * Turns polled mouse, touch, axis and button input into event calls on scene objects. The pointer
 * modules keep one data record per pointer id between frames, since deltas, clicks and drags are
 * worked out against earlier values. A frame refreshes a record, raycasts from it, then handles
 * press, hover and drag in that order; the standalone module first offers update, move and submit
 * events to the selected object. UpdateModule has to run before ShouldActivateModule, which
 * compares the last two mouse positions. Overridable steps go through virtual call types, and the
 * blocks at the end register members by name.
 */
#include "scripting/engine/ScriptMembers.h"
#include "scripting/ui/ExecuteEvents.h"
#include "talvex/corlib/String.h"

namespace KyrelEngine::EventSystems
{
namespace
{
using ProcessCall = TalvexVirtual<BaseInputModule, "Process", void()>;
using IsModuleSupportedCall = TalvexVirtual<BaseInputModule, "IsModuleSupported", bool()>;
using ShouldActivateCall = TalvexVirtual<BaseInputModule, "ShouldActivateModule", bool()>;
using ActivateCall = TalvexVirtual<BaseInputModule, "ActivateModule", void()>;
using DeactivateCall = TalvexVirtual<BaseInputModule, "DeactivateModule", void()>;
using UpdateModuleCall = TalvexVirtual<BaseInputModule, "UpdateModule", void()>;
using PointerOverCall = TalvexVirtual<BaseInputModule, "IsPointerOverGameObject", bool(int32_t)>;
using AxisDataCall = TalvexVirtual<BaseInputModule, "GetAxisEventData", AxisEventData*(float, float, float)>;
using BaseDataCall = TalvexVirtual<BaseInputModule, "GetBaseEventData", BaseEventData*()>;
using MouseDataCall = TalvexVirtual<PointerInputModule, "GetMousePointerEventData", MouseState*()>;
using ProcessMoveCall = TalvexVirtual<PointerInputModule, "ProcessMove", void(PointerEventData*)>;
using ProcessDragCall = TalvexVirtual<PointerInputModule, "ProcessDrag", void(PointerEventData*)>;

// The default axes and buttons of the input manager.
const char* const kDefaultHorizontalAxis = "Horizontal";
const char* const kDefaultVerticalAxis = "Vertical";
const char* const kDefaultSubmitButton = "Submit";
const char* const kDefaultCancelButton = "Cancel";
// In seconds of unscaled time. Presses on the same object closer together than this raise the
// click count.
const float kClickInterval = 0.3f;
// Length a move vector must reach before it has a direction.
const float kMoveDeadZone = 0.6f;

float UnscaledTime() { return TalvexICall::KyrelEngine_Time::get_unscaledTime(); }
Vector2 MousePosition()
{
    const Vector3 position = Input::mousePosition();
    return Vector2{position.x, position.y};
}
GameObject* HitObject(const RaycastResult& result) { return result.m_GameObject; }

// A function with a single signature, so the registration of the two-argument form below can name
// it without choosing between overloads.
MoveDirection DetermineMoveDirection2(float x, float y) { return BaseInputModule::DetermineMoveDirection(x, y); }

MouseState* MouseState_New()
{
    return TalvexNew<MouseState>();
}

// Copies what the mouse buttons have in common. Press, click and drag state is left out, as each
// button keeps its own.
void CopyFromTo(PointerEventData* from, PointerEventData* to)
{
    to->position = from->position;
    to->delta = from->delta;
    to->scrollDelta = from->scrollDelta;
    to->pointerCurrentRaycast = from->pointerCurrentRaycast;
    to->pointerEnter = from->pointerEnter;
}

// Stores the first live hit in the record. The result is copied out by value, so the shared list
// can be emptied straight away for the next pointer.
void RaycastInto(PointerInputModule* self, PointerEventData* data)
{
    self->m_EventSystem->RaycastAll(data, self->m_RaycastResultCache);
    data->pointerCurrentRaycast = BaseInputModule::FindFirstRaycast(self->m_RaycastResultCache);
    self->m_RaycastResultCache->Clear();
}

// Both modules keep the mouse position of this frame and the last, to see it move.
template<typename Module>
void TrackMousePosition(Module* self)
{
    // The old value has to be saved before it is overwritten, or MouseMoved would compare a
    // position with itself.
    self->m_LastMousePosition = self->m_MousePosition;
    self->m_MousePosition = MousePosition();
}

bool MouseMoved(Vector2 current, Vector2 last)
{
    // The squared length is enough for a test against zero, and the slightest movement counts.
    return Vector2::SqrMagnitude(Vector2{current.x - last.x, current.y - last.y}) > 0.0f;
}

// Runs one button through press, hover and drag. Only the left button is passed with withMove, so
// one mouse movement sends a single set of enter and exit events.
void ProcessButton(StandaloneInputModule* self, MouseButtonEventData* data, bool withMove)
{
    self->ProcessPress(data->buttonData, data->PressedThisFrame(), data->ReleasedThisFrame(), false);
    if (withMove)
        ProcessMoveCall::Call(self, data->buttonData);
    ProcessDragCall::Call(self, data->buttonData);
}

} // namespace

bool StandaloneInputModule::UseMouse(bool pressed, bool released, PointerEventData* pointerData)
{
    // With no press, release, movement or scrolling there is nothing to report, and
    // ProcessMouseEvent skips the frame.
    return pressed || released || pointerData->IsPointerMoving() || pointerData->IsScrolling();
}

// ---- BaseInputModule -----------------------------------------------------------------------
void BaseInputModule::ctor() { m_RaycastResultCache = TalvexList_New<RaycastResult>(); }
// Registered at the end as the default body of ActivateModule and UpdateModule, so a module
// without its own version does nothing there.
void BaseInputModule::Nothing() {}
bool BaseInputModule::True() { return true; }
bool BaseInputModule::NotOver(int32_t) { return false; }
bool BaseInputModule::ShouldActivateBase()
{
    return enabled() && gameObject()->activeInHierarchy();
}
AxisEventData* BaseInputModule::GetAxisEventDataImpl(float x, float y, float moveDeadZone)
{
    // One object is reused for all move events of the module, so a handler must not keep it: the
    // next call overwrites its vector and direction.
    if (m_AxisEventData == nullptr)
        m_AxisEventData = AxisEventData_New(m_EventSystem);
    m_AxisEventData->Reset();
    m_AxisEventData->moveVector = Vector2{x, y};
    m_AxisEventData->moveDir = DetermineMoveDirection(x, y, moveDeadZone);
    return m_AxisEventData;
}
BaseEventData* BaseInputModule::GetBaseEventDataImpl()
{
    if (m_BaseEventData == nullptr)
        m_BaseEventData = BaseEventData_New(m_EventSystem);
    // Cleared on each request because SendUpdateEventToSelectedObject and
    // SendSubmitEventToSelectedObject share the object and report its m_Used; a mark left by the
    // first would be taken for the second's.
    m_BaseEventData->Reset();
    return m_BaseEventData;
}
// ---- PointerInputModule ----------------------------------------------------------------------
void MouseState::ctor() { m_TrackedButtons = TalvexList_New<ButtonState*>(); }
void PointerInputModule::ctor()
{
    // The base constructor is called explicitly and creates the raycast list that RaycastInto
    // fills.
    BaseInputModule::ctor();
    m_PointerData = TalvexDictionary_New<int32_t, PointerEventData*>();
    m_MouseState = MouseState_New();
}

bool MouseState::AnyPressesThisFrame()
{
    for (int32_t i = 0; i < m_TrackedButtons->Count(); ++i)
        if (m_TrackedButtons->Item(i)->m_EventData->PressedThisFrame())
            return true;
    return false;
}
bool MouseState::AnyReleasesThisFrame()
{
    for (int32_t i = 0; i < m_TrackedButtons->Count(); ++i)
        if (m_TrackedButtons->Item(i)->m_EventData->ReleasedThisFrame())
            return true;
    return false;
}
void MouseState::SetButtonState(InputButton button, FramePressState stateForMouseButton, PointerEventData* data)
{
    // GetButtonState creates a missing entry, so the first frame needs no separate setup.
    ButtonState* state = GetButtonState(button);
    state->m_EventData->buttonState = stateForMouseButton;
    state->m_EventData->buttonData = data;
}

// Refreshes the left record in full and derives the right and middle ones from it, so one raycast
// serves three buttons.
MouseState* PointerInputModule::GetMousePointerEventDataImpl()
{
    PointerEventData* left = nullptr;
    const bool created = GetPointerData(kMouseLeftId, left, true);
    left->Reset();
    const Vector2 position = MousePosition();
    // A new record has no earlier position. Setting it first makes the delta below zero instead of
    // a jump from the origin.
    if (created)
        left->position = position;
    // Must come before the position is overwritten. From (100, 50) to (104, 47) the delta is (4,
    // -3).
    left->delta = Vector2{position.x - left->position.x, position.y - left->position.y};
    left->position = position;
    left->scrollDelta = Input::mouseScrollDelta();
    left->button = InputButton_Left;
    RaycastInto(this, left);

    PointerEventData* right = nullptr;
    GetPointerData(kMouseRightId, right, true);
    // After RaycastInto, so that the copy includes this frame's hit. The button is not copied and
    // is set separately.
    CopyFromTo(left, right);
    right->button = InputButton_Right;
    PointerEventData* middle = nullptr;
    GetPointerData(kMouseMiddleId, middle, true);
    CopyFromTo(left, middle);
    middle->button = InputButton_Middle;

    m_MouseState->SetButtonState(InputButton_Left, StateForMouseButton(0), left);
    m_MouseState->SetButtonState(InputButton_Right, StateForMouseButton(1), right);
    m_MouseState->SetButtonState(InputButton_Middle, StateForMouseButton(2), middle);
    return m_MouseState;
}

void PointerInputModule::ProcessMoveImpl(PointerEventData* pointerEvent)
{
    // The hover target is whatever the raycast hit; with no hit it is null and the old target
    // receives its exit events.
    HandlePointerExitAndEnter(pointerEvent, HitObject(pointerEvent->pointerCurrentRaycast));
}

void PointerInputModule::ProcessDragImpl(PointerEventData* pointerEvent)
{
    // Without movement there is neither a drag start nor a drag event, even with the button held.
    if (!pointerEvent->IsPointerMoving())
        return;
    // pointerDrag was chosen when the press began. The drag starts once the pointer has gone far
    // enough from the press position.
    if (Alive(pointerEvent->pointerDrag) && !pointerEvent->dragging &&
        ShouldStartDrag(pointerEvent->pressPosition, pointerEvent->position, float(m_EventSystem->m_DragThreshold),
                                           pointerEvent->useDragThreshold))
    {
        ExecuteEvents::Execute<IBeginDragHandler>(pointerEvent->pointerDrag, pointerEvent, ExecuteEvents::beginDragHandler());
        pointerEvent->dragging = true;
    }
    if (pointerEvent->dragging && Alive(pointerEvent->pointerDrag))
    {
        // The object dragged is not the one pressed, as with a button inside a scrolling list. The
        // pressed one gets its pointer up now and loses the click, so letting go after the drag
        // does not trigger it.
        if (!Same(pointerEvent->m_PointerPress, pointerEvent->pointerDrag))
        {
            ExecuteEvents::Execute<IPointerUpHandler>(pointerEvent->m_PointerPress, pointerEvent, ExecuteEvents::pointerUpHandler());
            pointerEvent->eligibleForClick = false;
            pointerEvent->set_pointerPress(nullptr);
            // With the press cleared, this block does not run again for the later moves of the
            // same drag unless the handlers differ from null anew.
            pointerEvent->rawPointerPress = nullptr;
        }
        ExecuteEvents::Execute<IDragHandler>(pointerEvent->pointerDrag, pointerEvent, ExecuteEvents::dragHandler());
    }
}

bool PointerInputModule::IsPointerOverImpl(int32_t pointerId)
{
    // Looks up without creating, so asking about an unknown pointer leaves the table unchanged and
    // answers false.
    PointerEventData* data = GetLastPointerEventData(pointerId);
    return data != nullptr && Alive(data->pointerEnter);
}

TalvexString* PointerInputModule::ToString()
{
    TalvexString* text = TalvexStr(UI::UIString("PointerInputModule.Module"), TalvexClassGetName(klass), "\n");
    TalvexDictionaryEnumerator<int32_t, PointerEventData*>* entries = m_PointerData->GetEnumerator();
    while (TalvexDictionaryEnumerator_MoveNext(entries))
    {
        TalvexKeyValuePair<int32_t, PointerEventData*> entry = TalvexDictionaryEnumerator_get_Current(entries);
        if (entry.value == nullptr)
            continue;
        text = TalvexStr(text, UI::UIString("PointerInputModule.Pointer"), entry.key, "\n", entry.value->ToString(), "\n");
    }
    return text;
}

// ---- StandaloneInputModule -------------------------------------------------------------------
void StandaloneInputModule::ctor()
{
    PointerInputModule::ctor();
    m_HorizontalAxis = TalvexStringNew(kDefaultHorizontalAxis);
    m_VerticalAxis = TalvexStringNew(kDefaultVerticalAxis);
    m_SubmitButton = TalvexStringNew(kDefaultSubmitButton);
    m_CancelButton = TalvexStringNew(kDefaultCancelButton);
    // Ten repeats a second: a held direction moves the selection every 0.1 seconds.
    m_InputActionsPerSecond = 10.0f;
}

void StandaloneInputModule::UpdateModule() { TrackMousePosition(this); }

bool StandaloneInputModule::IsModuleSupported()
{
    // Without a mouse the module is supported only if activation on mobile devices was allowed.
    return m_AllowActivationOnMobileDevice || Input::mousePresent();
}

bool StandaloneInputModule::ShouldActivateModule()
{
    if (!ShouldActivateBase())
        return false;
    // One sign of use is enough: a submit or cancel press, a non-zero axis, a moved mouse or the
    // left button going down.
    return Input::GetButtonDown(m_SubmitButton) || Input::GetButtonDown(m_CancelButton) ||
           !Mathf::Approximately(Input::GetAxisRaw(m_HorizontalAxis), 0.0f) || !Mathf::Approximately(Input::GetAxisRaw(m_VerticalAxis), 0.0f) ||
           MouseMoved(m_MousePosition, m_LastMousePosition) || Input::GetMouseButtonDown(0);
}

void StandaloneInputModule::ActivateModule()
{
    m_MousePosition = MousePosition();
    // Equal positions keep the first comparison after activation from seeing movement that took
    // place earlier.
    m_LastMousePosition = m_MousePosition;
    EventSystem* system = m_EventSystem;
    GameObject* toSelect = system->m_CurrentSelected;
    // A selection that is still alive is kept; otherwise the event system's first object is used.
    if (!Alive(toSelect))
        toSelect = system->m_FirstSelected;
    system->SetSelectedGameObject(toSelect, GetBaseEventData());
}

void PointerInputModule::DeactivateModule() { ClearSelection(); }

// Reports whether the selected object used the event. InputField::OnUpdateSelected marks it used
// during an edit, and Process then holds back navigation.
bool StandaloneInputModule::SendUpdateEventToSelectedObject()
{
    GameObject* selected = m_EventSystem->m_CurrentSelected;
    if (!Alive(selected))
        return false;
    BaseEventData* data = GetBaseEventData();
    ExecuteEvents::Execute<IUpdateSelectedHandler>(selected, data, ExecuteEvents::updateSelectedHandler());
    return data->m_Used;
}

bool StandaloneInputModule::AllowMoveEventProcessing(float time)
{
    // A fresh press acts at once; a held axis has to wait until m_NextAction has passed.
    return Input::GetButtonDown(m_HorizontalAxis) || Input::GetButtonDown(m_VerticalAxis) || time > m_NextAction;
}

Vector2 StandaloneInputModule::GetRawMoveVector()
{
    Vector2 move{Input::GetAxisRaw(m_HorizontalAxis), Input::GetAxisRaw(m_VerticalAxis)};
    // In the frame of the press a small value is raised to full strength, so 0.2 becomes 1 and
    // clears the dead zone of 0.6. Zero stays zero.
    if (Input::GetButtonDown(m_HorizontalAxis))
        move.x = move.x < 0.0f ? -1.0f : (move.x > 0.0f ? 1.0f : move.x);
    if (Input::GetButtonDown(m_VerticalAxis))
        move.y = move.y < 0.0f ? -1.0f : (move.y > 0.0f ? 1.0f : move.y);
    return move;
}

bool StandaloneInputModule::SendMoveEventToSelectedObject()
{
    const float time = UnscaledTime();
    // Too early for the next repeat: nothing is sent, and the frame counts as unused so that
    // submit can still be tried.
    if (!AllowMoveEventProcessing(time))
        return false;
    const Vector2 movement = GetRawMoveVector();
    AxisEventData* axis = GetAxisEventData(movement.x, movement.y, kMoveDeadZone);
    // A centred axis sends no move event.
    if (!Mathf::Approximately(axis->moveVector.x, 0.0f) || !Mathf::Approximately(axis->moveVector.y, 0.0f))
        ExecuteEvents::Execute<IMoveHandler>(m_EventSystem->m_CurrentSelected, axis, ExecuteEvents::moveHandler());
    // With 10 actions a second, a move at time 5.0 sets the next repeat to just after 5.1.
    m_NextAction = time + 1.0f / m_InputActionsPerSecond;
    return axis->m_Used;
}

bool StandaloneInputModule::SendSubmitEventToSelectedObject()
{
    GameObject* selected = m_EventSystem->m_CurrentSelected;
    if (!Alive(selected))
        return false;
    BaseEventData* data = GetBaseEventData();
    // Submit and cancel are tested separately, so both can go out in one frame with the same data;
    // a use by either is reported.
    if (Input::GetButtonDown(m_SubmitButton))
        ExecuteEvents::Execute<ISubmitHandler>(selected, data, ExecuteEvents::submitHandler());
    if (Input::GetButtonDown(m_CancelButton))
        ExecuteEvents::Execute<ICancelHandler>(selected, data, ExecuteEvents::cancelHandler());
    return data->m_Used;
}

void StandaloneInputModule::ProcessMouseEvent()
{
    // Fetched through the virtual call, so a module that overrides the method supplies its own
    // mouse state.
    MouseState* mouse = MouseDataCall::Call(this);
    const bool pressed = mouse->AnyPressesThisFrame();
    const bool released = mouse->AnyReleasesThisFrame();
    MouseButtonEventData* left = mouse->GetButtonState(InputButton_Left)->m_EventData;
    // The left record is enough to judge movement and scrolling, since the other two hold copies
    // of those values.
    if (!UseMouse(pressed, released, left->buttonData))
        return;
    // Left goes first because it alone updates the hover.
    ProcessButton(this, left, true);
    ProcessButton(this, mouse->GetButtonState(InputButton_Right)->m_EventData, false);
    ProcessButton(this, mouse->GetButtonState(InputButton_Middle)->m_EventData, false);
    PointerEventData* leftData = left->buttonData;
    // The scroll goes to the nearest handler at or above the object under the pointer.
    if (!Mathf::Approximately(Vector2::SqrMagnitude(leftData->scrollDelta), 0.0f))
    {
        GameObject* scrollHandler = ExecuteEvents::GetEventHandler<IScrollHandler>(HitObject(leftData->pointerCurrentRaycast));
        ExecuteEvents::ExecuteHierarchy<IScrollHandler>(scrollHandler, leftData, ExecuteEvents::scrollHandler());
    }
}

// The order sets the priority: the selected object's update event, then move, then submit and
// cancel, each of the later ones only if nothing before it was used. The mouse is processed in any
// case.
void StandaloneInputModule::Process()
{
    // Sent even with navigation events turned off, because a focused InputField reads its keys
    // from it.
    bool used = SendUpdateEventToSelectedObject();
    if (m_EventSystem->m_sendNavigationEvents)
    {
        if (!used)
            used = SendMoveEventToSelectedObject();
        if (!used)
            SendSubmitEventToSelectedObject();
    }
    ProcessMouseEvent();
}

int32_t StandaloneInputModule::inputMode() { return 0; }

// ---- TouchInputModule --------------------------------------------------------------------------
bool TouchInputModule::UseFakeInput() { return !Input::touchSupported(); }

void TouchInputModule::UpdateModule() { TrackMousePosition(this); }

bool TouchInputModule::IsModuleSupported() { return m_AllowActivationOnStandalone || Input::touchSupported(); }

bool TouchInputModule::ShouldActivateModule()
{
    if (!ShouldActivateBase())
        return false;
    // Without touch support the mouse stands in for a finger, so the left button or mouse movement
    // can activate the module.
    if (UseFakeInput())
        return Input::GetMouseButtonDown(0) || MouseMoved(m_MousePosition, m_LastMousePosition);
    const int32_t count = Input::touchCount();
    for (int32_t i = 0; i < count; ++i)
    {
        const TouchPhase phase = Input::GetTouch(i).m_Phase;
        // A touch that has ended or was cancelled does not activate the module.
        if (phase == TouchPhase_Began || phase == TouchPhase_Moved || phase == TouchPhase_Stationary)
            return true;
    }
    return false;
}

void TouchInputModule::FakeTouches()
{
    MouseState* mouse = MouseDataCall::Call(this);
    MouseButtonEventData* left = mouse->GetButtonState(InputButton_Left)->m_EventData;
    // A finger that lands has no movement yet, so the distance the mouse travelled beforehand is
    // dropped.
    if (left->PressedThisFrame())
        left->buttonData->delta = Vector2{0.0f, 0.0f};
    ProcessPress(left->buttonData, left->PressedThisFrame(), left->ReleasedThisFrame(), true);
    // A finger has no hover, so the mouse is followed only while held. In the release frame the
    // button is up and the hover cleared by ProcessPress stays cleared.
    if (Input::GetMouseButton(0))
    {
        ProcessMoveCall::Call(this, left->buttonData);
        ProcessDragCall::Call(this, left->buttonData);
    }
}

void TouchInputModule::ProcessTouchEvents()
{
    const int32_t count = Input::touchCount();
    for (int32_t i = 0; i < count; ++i)
    {
        bool pressed = false;
        bool released = false;
        PointerEventData* pointer = GetTouchPointerEventData(Input::GetTouch(i), pressed, released);
        // The press comes before move and drag, because it sets the press position and drag
        // handler that ProcessDrag relies on.
        ProcessPress(pointer, pressed, released, true);
        // A released touch is dropped from the table instead, so a later touch with the same
        // finger id starts with a new record.
        if (!released)
        {
            ProcessMoveCall::Call(this, pointer);
            ProcessDragCall::Call(this, pointer);
        }
        else
            RemovePointerData(pointer);
    }
}

void TouchInputModule::Process()
{
    if (UseFakeInput())
        FakeTouches();
    else
        ProcessTouchEvents();
}

TalvexString* TouchInputModule::ToString()
{
    const bool fake = UseFakeInput();
    TalvexString* text = TalvexStr(UI::UIString(fake ? "TouchInputModule.Fake" : "TouchInputModule.Touch"), "\n");
    if (fake)
    {
        // In fake mode the left mouse record is the one in use, and it may not exist before the
        // first frame is processed.
        PointerEventData* left = GetLastPointerEventData(kMouseLeftId);
        return left != nullptr ? TalvexStr(text, left->ToString()) : text;
    }
    TalvexDictionaryEnumerator<int32_t, PointerEventData*>* entries = m_PointerData->GetEnumerator();
    while (TalvexDictionaryEnumerator_MoveNext(entries))
    {
        TalvexKeyValuePair<int32_t, PointerEventData*> entry = TalvexDictionaryEnumerator_get_Current(entries);
        text = TalvexStr(text, "[", entry.key, ", ", entry.value != nullptr ? entry.value->ToString() : TalvexStringNew("null"), "]\n");
    }
    return text;
}

bool TouchInputModule::allowActivationOnStandalone() { return m_AllowActivationOnStandalone; }
void TouchInputModule::set_allowActivationOnStandalone(bool value) { m_AllowActivationOnStandalone = value; }

// ---- Dispatch of the overridable members --------------------------------------------------------
void BaseInputModule::Process() { ProcessCall::Call(this); }
// The wrappers here call the virtual method by name, so an override is reached even from
// base-class code. Calling an Impl method directly would bypass it.
bool BaseInputModule::IsModuleSupported() { return IsModuleSupportedCall::Call(this); }
bool BaseInputModule::ShouldActivateModule() { return ShouldActivateCall::Call(this); }
void BaseInputModule::ActivateModule() { ActivateCall::Call(this); }
void BaseInputModule::DeactivateModule() { DeactivateCall::Call(this); }
void BaseInputModule::UpdateModule() { UpdateModuleCall::Call(this); }
bool BaseInputModule::IsPointerOverGameObject(int32_t pointerId) { return PointerOverCall::Call(this, pointerId); }
AxisEventData* BaseInputModule::GetAxisEventData(float x, float y, float moveDeadZone) { return AxisDataCall::Call(this, x, y, moveDeadZone); }
BaseEventData* BaseInputModule::GetBaseEventData() { return BaseDataCall::Call(this); }

RaycastResult BaseInputModule::FindFirstRaycast(TalvexList<RaycastResult>* candidates)
{
    for (int32_t i = 0; i < candidates->Count(); ++i)
    {
        RaycastResult candidate = candidates->Item(i);
        // Results whose object is no longer alive are passed over. The order of the list decides,
        // and an empty result is returned when none is left.
        if (Alive(candidate.m_GameObject))
            return candidate;
    }
    return RaycastResult{};
}

MoveDirection BaseInputModule::DetermineMoveDirection(float x, float y) { return DetermineMoveDirection(x, y, kMoveDeadZone); }

MoveDirection BaseInputModule::DetermineMoveDirection(float x, float y, float deadZone)
{
    // Compares squares to avoid a root. (0.5, 0.3) gives 0.34, below 0.36, and so no direction;
    // (0.5, 0.4) gives 0.41 and passes.
    if (x * x + y * y < deadZone * deadZone)
        return MoveDirection_None;
    // The larger part wins and a tie goes to the vertical: (0.7, 0.7) is Up.
    if (std::fabs(x) > std::fabs(y))
        return x > 0.0f ? MoveDirection_Right : MoveDirection_Left;
    return y > 0.0f ? MoveDirection_Up : MoveDirection_Down;
}

// Finds the nearest ancestor the two objects share, counting the objects themselves; if one
// contains the other, the container is the answer.
GameObject* BaseInputModule::FindCommonRoot(GameObject* g1, GameObject* g2)
{
    if (!Alive(g1) || !Alive(g2))
        return nullptr;
    // Climbing from g1 one level at a time means the first match is the deepest shared one.
    for (Transform* t1 = g1->transform(); t1 != nullptr; t1 = t1->parent())
    {
        for (Transform* t2 = g2->transform(); t2 != nullptr; t2 = t2->parent())
        {
            if (t1 == t2)
                return t1->gameObject();
        }
    }
    return nullptr;
}

// Sends exit events up from the old target and enter events up from the new one, both stopping
// below their common root. Going from A to B under one panel, A gets an exit and B an enter, while
// the panel gets neither. A null target leaves everything.
void BaseInputModule::HandlePointerExitAndEnter(PointerEventData* currentPointerData, GameObject* newEnterTarget)
{
    GameObject* oldEnter = currentPointerData->pointerEnter;
    if (Same(oldEnter, newEnterTarget))
        return;
    GameObject* commonRoot = FindCommonRoot(oldEnter, newEnterTarget);
    // Without a common root the loops climb to the top of each hierarchy.
    Transform* rootTransform = commonRoot != nullptr ? commonRoot->transform() : nullptr;
    if (Alive(oldEnter))
    {
        for (Transform* t = oldEnter->transform(); t != nullptr && t != rootTransform; t = t->parent())
            ExecuteEvents::Execute<IPointerExitHandler>(t->gameObject(), currentPointerData, ExecuteEvents::pointerExitHandler());
    }
    if (Alive(newEnterTarget))
    {
        // Enter events go from the innermost object outwards, and the exits have been sent before.
        for (Transform* t = newEnterTarget->transform(); t != nullptr && t != rootTransform; t = t->parent())
            ExecuteEvents::Execute<IPointerEnterHandler>(t->gameObject(), currentPointerData, ExecuteEvents::pointerEnterHandler());
    }
    // Stored after the events, so during the handlers the record still names the old target.
    currentPointerData->pointerEnter = newEnterTarget;
}

void BaseInputModule::OnEnable()
{
    // The event system is looked up on the module's own object, then told to refresh its list of
    // modules.
    m_EventSystem = GetComponent<EventSystem>();
    ::TalvexSelf(m_EventSystem)->UpdateModules();
}

void BaseInputModule::OnDisable()
{
    // The event system may have been destroyed before the module, so it is tested first.
    if (Alive(m_EventSystem))
        m_EventSystem->UpdateModules();
}

// True means that a record was created by this call, not that one was found. Callers use that to
// treat the pointer as new.
bool PointerInputModule::GetPointerData(int32_t id, PointerEventData*& data, bool create)
{
    if (m_PointerData->TryGetValue(id, data))
        return false;
    data = nullptr;
    // A missing record with create false leaves data null, which GetLastPointerEventData passes
    // on.
    if (!create)
        return false;
    data = PointerEventData_New(m_EventSystem);
    data->pointerId = id;
    m_PointerData->Add(id, data);
    return true;
}

void PointerInputModule::RemovePointerData(PointerEventData* data)
{
    // The id stored in the record is the table key, so it must not change while the record is in
    // the table.
    m_PointerData->Remove(data->pointerId);
}

PointerEventData* PointerInputModule::GetTouchPointerEventData(Touch input, bool& pressed, bool& released)
{
    PointerEventData* data = nullptr;
    const bool created = GetPointerData(input.m_FingerId, data, true);
    data->Reset();
    // A new record counts as a press even if the touch is past its Began phase, so a touch first
    // seen late still gets its press events.
    pressed = created || input.m_Phase == TouchPhase_Began;
    released = input.m_Phase == TouchPhase_Ended || input.m_Phase == TouchPhase_Canceled;
    if (created)
        data->position = input.m_Position;
    // Uses the position of the previous frame, so it has to come before the assignment below. A
    // press has no movement.
    data->delta = pressed ? Vector2{0.0f, 0.0f} : Vector2{input.m_Position.x - data->position.x, input.m_Position.y - data->position.y};
    data->position = input.m_Position;
    data->button = InputButton_Left;
    // The raycast reads the record's position, which must be up to date by now.
    RaycastInto(this, data);
    return data;
}

PointerEventData* PointerInputModule::GetLastPointerEventData(int32_t id)
{
    PointerEventData* data = nullptr;
    GetPointerData(id, data, false);
    return data;
}

bool PointerInputModule::ShouldStartDrag(Vector2 pressPos, Vector2 currentPos, float threshold, bool useDragThreshold)
{
    // An object that turned the threshold off starts dragging with the first movement.
    if (!useDragThreshold)
        return true;
    // With a threshold of 10, going from (0, 0) to (6, 8) gives 100 against 100 and starts the
    // drag; reaching the threshold is enough.
    return Vector2::SqrMagnitude(Vector2{pressPos.x - currentPos.x, pressPos.y - currentPos.y}) >= threshold * threshold;
}

FramePressState PointerInputModule::StateForMouseButton(int32_t buttonId)
{
    const bool down = Input::GetMouseButtonDown(buttonId);
    const bool up = Input::GetMouseButtonUp(buttonId);
    // A quick click can go down and up within one frame. It is tested first, or the release would
    // be lost behind the press.
    if (down && up)
        return FramePressState_PressedAndReleased;
    if (down)
        return FramePressState_Pressed;
    if (up)
        return FramePressState_Released;
    return FramePressState_NotChanged;
}

MouseState* PointerInputModule::GetMousePointerEventData() { return MouseDataCall::Call(this); }
void PointerInputModule::ProcessMove(PointerEventData* pointerEvent) { ProcessMoveCall::Call(this, pointerEvent); }
void PointerInputModule::ProcessDrag(PointerEventData* pointerEvent) { ProcessDragCall::Call(this, pointerEvent); }

// Sends the exits for the known pointers, forgets them and clears the selection. The exits must
// come first, since the records hold the hovered objects.
void PointerInputModule::ClearSelection()
{
    BaseEventData* baseEventData = GetBaseEventData();
    TalvexDictionaryEnumerator<int32_t, PointerEventData*>* entries = m_PointerData->GetEnumerator();
    while (TalvexDictionaryEnumerator_MoveNext(entries))
        HandlePointerExitAndEnter(TalvexDictionaryEnumerator_get_Current(entries).value, nullptr);
    m_PointerData->Clear();
    m_EventSystem->SetSelectedGameObject(nullptr, baseEventData);
}

// Clears the selection when the press landed outside the selected object's handler, empty space
// included. It selects nothing new; that is left to the pointer-down handlers, such as
// InputField::OnPointerDown.
void PointerInputModule::DeselectIfSelectionChanged(GameObject* currentOverGo, BaseEventData* pointerEvent)
{
    GameObject* selectHandler = ExecuteEvents::GetEventHandler<ISelectHandler>(currentOverGo);
    if (!Same(selectHandler, m_EventSystem->m_CurrentSelected))
        m_EventSystem->SetSelectedGameObject(nullptr, pointerEvent);
}

ButtonState* MouseState::GetButtonState(InputButton button)
{
    for (int32_t i = 0; i < m_TrackedButtons->Count(); ++i)
    {
        ButtonState* state = m_TrackedButtons->Item(i);
        if (state->m_Button == button)
            return state;
    }
    // First use of this button: an entry is created and kept, so later frames reuse the same state
    // object.
    ButtonState* state = TalvexNew<ButtonState>();
    state->m_Button = button;
    state->m_EventData = TalvexNew<MouseButtonEventData>();
    m_TrackedButtons->Add(state);
    return state;
}

bool MouseButtonEventData::PressedThisFrame()
{
    return buttonState == FramePressState_Pressed || buttonState == FramePressState_PressedAndReleased;
}

bool MouseButtonEventData::ReleasedThisFrame()
{
    return buttonState == FramePressState_Released || buttonState == FramePressState_PressedAndReleased;
}

// Handles the press and release parts of one pointer. Both flags can be true in the same frame, in
// which case the whole click runs here, press first. The touch flag adds the enter and exit events
// a finger needs because it does not hover.
void PointerInputModule::ProcessPress(PointerEventData* pointerEvent, bool pressed, bool released, bool touch)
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
        // Has to precede the pointer-down event, whose handler may select a new object.
        DeselectIfSelectionChanged(currentOverGo, pointerEvent);
        if (touch && !Same(pointerEvent->pointerEnter, currentOverGo))
        {
            HandlePointerExitAndEnter(pointerEvent, currentOverGo);
            pointerEvent->pointerEnter = currentOverGo;
        }
        GameObject* newPressed = ExecuteEvents::ExecuteHierarchy<IPointerDownHandler>(currentOverGo, pointerEvent, ExecuteEvents::pointerDownHandler());
        // Without a pointer-down handler the click handler counts as the pressed object, so
        // something that only listens for clicks can still be clicked.
        if (!Alive(newPressed))
            newPressed = ExecuteEvents::GetEventHandler<IPointerClickHandler>(currentOverGo);
        const float time = UnscaledTime();
        // Counts quick repeats on one object: presses at 1.0, 1.2 and 1.6 give 1, 2 and 1, as the
        // last gap of 0.4 is over the interval of 0.3.
        if (Same(newPressed, pointerEvent->lastPress))
            pointerEvent->clickCount = time - pointerEvent->clickTime < kClickInterval ? pointerEvent->clickCount + 1 : 1;
        else
            pointerEvent->clickCount = 1;
        pointerEvent->set_pointerPress(newPressed);
        pointerEvent->rawPointerPress = currentOverGo;
        pointerEvent->clickTime = time;
        // The drag handler is fixed at the press, so the drag stays with it wherever the pointer
        // goes.
        pointerEvent->pointerDrag = ExecuteEvents::GetEventHandler<IDragHandler>(currentOverGo);
        if (Alive(pointerEvent->pointerDrag))
            ExecuteEvents::Execute<IInitializePotentialDragHandler>(pointerEvent->pointerDrag, pointerEvent, ExecuteEvents::initializePotentialDrag());
    }
    if (released)
    {
        // The up event goes to the object that took the press, even if the pointer has left it.
        ExecuteEvents::Execute<IPointerUpHandler>(pointerEvent->m_PointerPress, pointerEvent, ExecuteEvents::pointerUpHandler());
        GameObject* clickHandler = ExecuteEvents::GetEventHandler<IPointerClickHandler>(currentOverGo);
        // A click needs the release over the handler that was pressed, and no drag that cancelled
        // it. Otherwise, if there is a drag handler, the object under the pointer is offered a
        // drop.
        if (Alive(clickHandler) && Same(pointerEvent->m_PointerPress, clickHandler) && pointerEvent->eligibleForClick)
            ExecuteEvents::Execute<IPointerClickHandler>(pointerEvent->m_PointerPress, pointerEvent, ExecuteEvents::pointerClickHandler());
        else if (Alive(pointerEvent->pointerDrag))
            ExecuteEvents::ExecuteHierarchy<IDropHandler>(currentOverGo, pointerEvent, ExecuteEvents::dropHandler());
        pointerEvent->eligibleForClick = false;
        pointerEvent->set_pointerPress(nullptr);
        pointerEvent->rawPointerPress = nullptr;
        // Comes after the drop, and before the two fields it tests are cleared.
        if (Alive(pointerEvent->pointerDrag) && pointerEvent->dragging)
            ExecuteEvents::Execute<IEndDragHandler>(pointerEvent->pointerDrag, pointerEvent, ExecuteEvents::endDragHandler());
        pointerEvent->dragging = false;
        pointerEvent->pointerDrag = nullptr;
        if (touch)
        {
            // The finger is gone, so the object it was over, or the nearest ancestor with a
            // handler, gets an exit.
            if (Alive(pointerEvent->pointerEnter))
                ExecuteEvents::ExecuteHierarchy<IPointerExitHandler>(pointerEvent->pointerEnter, pointerEvent, ExecuteEvents::pointerExitHandler());
            pointerEvent->pointerEnter = nullptr;
        }
        else if (!Same(currentOverGo, pointerEvent->pointerEnter))
        {
            // The hover is brought up to date in two steps. Leaving to null first means that
            // parents shared by the old and new target also get an exit and then an enter.
            HandlePointerExitAndEnter(pointerEvent, nullptr);
            HandlePointerExitAndEnter(pointerEvent, currentOverGo);
        }
    }
}
} // namespace KyrelEngine::EventSystems

using namespace KyrelEngine::EventSystems;

#include "InputModules.talvex.h"

TALVEX_MORE_OF(BaseInputModule)
{
    TALVEX_VIRTUAL_METHOD("ActivateModule", BaseInputModule::Nothing, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("UpdateModule", BaseInputModule::Nothing, kTalvexMethodPublic);
}

TALVEX_MORE_AT_OF(BaseInputModule, 2)
{
    // Goes through the wrapper above, which fills in the default dead zone.
    TALVEX_STATIC_METHOD("DetermineMoveDirection", DetermineMoveDirection2, kTalvexMethodFamily);
}

TALVEX_MORE_OF(PointerInputModule)
{
    TALVEX_STATIC_METHOD("CopyFromTo", CopyFromTo, kTalvexMethodFamily);
}

TALVEX_MORE_OF(StandaloneInputModule)
{
    // Deactivation is the shared version that clears pointers and selection.
    TALVEX_VIRTUAL_METHOD("DeactivateModule", PointerInputModule::DeactivateModule, kTalvexMethodPublic);
}

// Describes the class to the script runtime. The strings are the names scripts find the members
// by, so they have to stay as they are when a C++ method is renamed.
TALVEX_PUBLIC_CLASS(TouchInputModule, PointerInputModule, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.EventSystems")
{
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::AddComponentMenu, "Event/Touch Input Module");
    // The mouse positions are working state of the running module and are kept out of serialized
    // data.
    TALVEX_FIELDS(kTalvexFieldPrivate | kTalvexFieldNotSerialized, m_LastMousePosition, m_MousePosition);
    TALVEX_FIELD(m_AllowActivationOnStandalone, kTalvexFieldPrivate);
    // Applies to the field registered just above: it is private, and the attribute gets it
    // serialized all the same.
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    // The module needs no setup of its own, so the pointer module's constructor serves directly.
    TALVEX_CONSTRUCTOR(PointerInputModule::ctor);
    TALVEX_METHOD("get_allowActivationOnStandalone", TouchInputModule::allowActivationOnStandalone, kTalvexMethodPublic);
    TALVEX_METHOD("set_allowActivationOnStandalone", TouchInputModule::set_allowActivationOnStandalone, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHODS(kTalvexMethodPublic, UpdateModule, IsModuleSupported, ShouldActivateModule, Process, ToString);
    TALVEX_VIRTUAL_METHOD("DeactivateModule", PointerInputModule::DeactivateModule, kTalvexMethodPublic);
}
