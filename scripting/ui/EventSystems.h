#pragma once
// KyrelEngine.EventSystems: the event system, its event records, the typed dispatch of
// ExecuteEvents, the raycasters, the pointer, standalone and touch input modules and the event
// trigger. Every class is a script of the KyrelEngine.UI image written on the script-facing API.
#include "scripting/engine/Camera.h"
#include "scripting/engine/Events.h"
#include "scripting/engine/Input.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/ui/Utilities.h"
#include "talvex/corlib/Dictionary.h"

namespace KyrelEngine::EventSystems
{
enum MoveDirection : int32_t { MoveDirection_Left = 0, MoveDirection_Up = 1, MoveDirection_Right = 2, MoveDirection_Down = 3, MoveDirection_None = 4 };
TALVEX_DECLARE_ENUM(MoveDirection);
enum EventHandle : int32_t { EventHandle_Unused = 0, EventHandle_Used = 1 };
TALVEX_DECLARE_ENUM(EventHandle);
enum InputButton : int32_t { InputButton_Left = 0, InputButton_Right = 1, InputButton_Middle = 2 };
TALVEX_DECLARE_ENUM(InputButton);
enum FramePressState : int32_t { FramePressState_Pressed = 0, FramePressState_Released = 1, FramePressState_PressedAndReleased = 2, FramePressState_NotChanged = 3 };
TALVEX_DECLARE_ENUM(FramePressState);

struct EventSystem;
struct BaseInputModule;

// Whether an engine object is there: not null and not destroyed.
inline bool Alive(Object* object) { return Object_op_Implicit(object); }

// ---- Components' base and the raycasters ----------------------------------------------------
struct UIBehaviour : TalvexBehaviour { TALVEX_OBJECT(UIBehaviour); };
bool UIBehaviour_IsActive(UIBehaviour* self);   // the overridable query
bool UIBehaviour_IsDestroyed(UIBehaviour* self);

struct BaseRaycaster : UIBehaviour { TALVEX_OBJECT(BaseRaycaster); };
struct PhysicsRaycaster : BaseRaycaster
{
    Camera* m_EventCamera;
    LayerMask m_EventMask;
    TALVEX_OBJECT(PhysicsRaycaster);
};
struct Physics2DRaycaster : PhysicsRaycaster { TALVEX_OBJECT(Physics2DRaycaster); };
constexpr int32_t kNoEventMaskSet = -1;

// ---- Event records --------------------------------------------------------------------------
struct RaycastResult
{
    GameObject* m_GameObject;
    BaseRaycaster* module;
    float distance;
    float index;
    int32_t depth;
    int32_t sortingLayer;
    int32_t sortingOrder;
    Vector3 worldPosition;
    Vector3 worldNormal;
    TALVEX_VALUE_TYPE(RaycastResult);
};
bool RaycastResult_get_isValid(RaycastResult* self);
void RaycastResult_Clear(RaycastResult* self);
TalvexString* RaycastResult_ToString(RaycastResult* self);

struct BaseEventData : TalvexObject
{
    EventSystem* m_EventSystem;
    bool m_Used;
    TALVEX_OBJECT(BaseEventData);
};
BaseEventData* BaseEventData_New(EventSystem* eventSystem);
inline void BaseEventData_Reset(BaseEventData* self) { TalvexSelf(self)->m_Used = false; }
inline void BaseEventData_Use(BaseEventData* self) { TalvexSelf(self)->m_Used = true; }
inline bool BaseEventData_get_used(BaseEventData* self) { return TalvexSelf(self)->m_Used; }
BaseInputModule* BaseEventData_get_currentInputModule(BaseEventData* self);
GameObject* BaseEventData_get_selectedObject(BaseEventData* self);
void BaseEventData_set_selectedObject(BaseEventData* self, GameObject* value);

struct AxisEventData : BaseEventData
{
    Vector2 moveVector;
    MoveDirection moveDir;
    TALVEX_OBJECT(AxisEventData);
};
AxisEventData* AxisEventData_New(EventSystem* eventSystem);

struct PointerEventData : BaseEventData
{
    GameObject* m_PointerPress;
    GameObject* pointerEnter;
    GameObject* lastPress;
    GameObject* rawPointerPress;
    GameObject* pointerDrag;
    RaycastResult pointerCurrentRaycast;
    RaycastResult pointerPressRaycast;
    bool eligibleForClick;
    int32_t pointerId;
    Vector2 position;
    Vector2 delta;
    Vector2 pressPosition;
    Vector3 worldPosition;
    Vector3 worldNormal;
    float clickTime;
    int32_t clickCount;
    Vector2 scrollDelta;
    bool useDragThreshold;
    bool dragging;
    InputButton button;
    TALVEX_OBJECT(PointerEventData);
};
PointerEventData* PointerEventData_New(EventSystem* eventSystem);
inline GameObject* PointerEventData_get_pointerPress(PointerEventData* self) { return TalvexSelf(self)->m_PointerPress; }
void PointerEventData_set_pointerPress(PointerEventData* self, GameObject* value);
Camera* PointerEventData_get_enterEventCamera(PointerEventData* self);
Camera* PointerEventData_get_pressEventCamera(PointerEventData* self);
bool PointerEventData_IsPointerMoving(PointerEventData* self);
bool PointerEventData_IsScrolling(PointerEventData* self);
TalvexString* PointerEventData_ToString(PointerEventData* self);

// ---- Event system -----------------------------------------------------------------------------
struct EventSystem : UIBehaviour
{
    TalvexList<BaseInputModule*>* m_SystemInputModules;
    BaseInputModule* m_CurrentInputModule;
    GameObject* m_FirstSelected;
    bool m_sendNavigationEvents;
    int32_t m_DragThreshold;
    GameObject* m_CurrentSelected;
    bool m_SelectionGuard;
    BaseEventData* m_DummyData;
    TALVEX_OBJECT(EventSystem);
};
struct EventSystemStatics
{
    TalvexComparison<RaycastResult>* s_RaycastComparer;
    EventSystem* current;
};
EventSystem* EventSystem_get_current();
void EventSystem_UpdateModules(EventSystem* self);
void EventSystem_SetSelectedGameObject(EventSystem* self, GameObject* selected, BaseEventData* pointer);
void EventSystem_SetSelectedGameObject(EventSystem* self, GameObject* selected);
BaseEventData* EventSystem_get_baseEventDataCache(EventSystem* self);
void EventSystem_RaycastAll(EventSystem* self, PointerEventData* eventData, TalvexList<RaycastResult>* raycastResults);
int32_t EventSystem_RaycastComparer(RaycastResult lhs, RaycastResult rhs);
bool EventSystem_IsPointerOverGameObject(EventSystem* self, int32_t pointerId);
TalvexString* EventSystem_ToString(EventSystem* self);
// The engine messages (public for the tests that drive a system frame by frame).
void EventSystem_OnEnable(EventSystem* self);
void EventSystem_OnDisable(EventSystem* self);
void EventSystem_Update(EventSystem* self);
inline GameObject* EventSystem_get_currentSelectedGameObject(EventSystem* self) { return TalvexSelf(self)->m_CurrentSelected; }
inline BaseInputModule* EventSystem_get_currentInputModule(EventSystem* self) { return TalvexSelf(self)->m_CurrentInputModule; }
inline GameObject* EventSystem_get_lastSelectedGameObject(EventSystem*) { return nullptr; }

struct RaycasterManager : TalvexObject { TALVEX_OBJECT(RaycasterManager); };
struct RaycasterManagerStatics { TalvexList<BaseRaycaster*>* s_Raycasters; };
void RaycasterManager_AddRaycaster(BaseRaycaster* baseRaycaster);
void RaycasterManager_RemoveRaycasters(BaseRaycaster* baseRaycaster);
TalvexList<BaseRaycaster*>* RaycasterManager_GetRaycasters();

// The raycasters' overridable members, dispatched to the object's class.
void BaseRaycaster_Raycast(BaseRaycaster* self, PointerEventData* eventData, TalvexList<RaycastResult>* resultAppendList);
Camera* BaseRaycaster_get_eventCamera(BaseRaycaster* self);
int32_t BaseRaycaster_get_sortOrderPriority(BaseRaycaster* self);
int32_t BaseRaycaster_get_renderOrderPriority(BaseRaycaster* self);
int32_t PhysicsRaycaster_get_depth(PhysicsRaycaster* self);
int32_t PhysicsRaycaster_get_finalEventMask(PhysicsRaycaster* self);

// ---- Input modules ----------------------------------------------------------------------------
struct BaseInputModule : UIBehaviour
{
    TalvexList<RaycastResult>* m_RaycastResultCache;
    AxisEventData* m_AxisEventData;
    EventSystem* m_EventSystem;
    BaseEventData* m_BaseEventData;
    TALVEX_OBJECT(BaseInputModule);
};
struct MouseButtonEventData : TalvexObject
{
    FramePressState buttonState;
    PointerEventData* buttonData;
    TALVEX_OBJECT(MouseButtonEventData);
};
struct ButtonState : TalvexObject
{
    InputButton m_Button;
    MouseButtonEventData* m_EventData;
    TALVEX_OBJECT(ButtonState);
};
struct MouseState : TalvexObject
{
    TalvexList<ButtonState*>* m_TrackedButtons;
    TALVEX_OBJECT(MouseState);
};
struct PointerInputModule : BaseInputModule
{
    TalvexDictionary<int32_t, PointerEventData*>* m_PointerData;
    MouseState* m_MouseState;
    TALVEX_OBJECT(PointerInputModule);
};
constexpr int32_t kMouseLeftId = -1;
constexpr int32_t kMouseRightId = -2;
constexpr int32_t kMouseMiddleId = -3;

struct StandaloneInputModule : PointerInputModule
{
    float m_NextAction;
    Vector2 m_LastMousePosition;
    Vector2 m_MousePosition;
    TalvexString* m_HorizontalAxis;
    TalvexString* m_VerticalAxis;
    TalvexString* m_SubmitButton;
    TalvexString* m_CancelButton;
    float m_InputActionsPerSecond;
    bool m_AllowActivationOnMobileDevice;
    TALVEX_OBJECT(StandaloneInputModule);
};
struct TouchInputModule : PointerInputModule
{
    Vector2 m_LastMousePosition;
    Vector2 m_MousePosition;
    bool m_AllowActivationOnStandalone;
    TALVEX_OBJECT(TouchInputModule);
};

// BaseInputModule's overridable members, dispatched to the object's class.
void BaseInputModule_Process(BaseInputModule* self);
bool BaseInputModule_IsModuleSupported(BaseInputModule* self);
bool BaseInputModule_ShouldActivateModule(BaseInputModule* self);
void BaseInputModule_ActivateModule(BaseInputModule* self);
void BaseInputModule_DeactivateModule(BaseInputModule* self);
void BaseInputModule_UpdateModule(BaseInputModule* self);
bool BaseInputModule_IsPointerOverGameObject(BaseInputModule* self, int32_t pointerId);
AxisEventData* BaseInputModule_GetAxisEventData(BaseInputModule* self, float x, float y, float moveDeadZone);
BaseEventData* BaseInputModule_GetBaseEventData(BaseInputModule* self);
inline EventSystem* BaseInputModule_get_eventSystem(BaseInputModule* self) { return TalvexSelf(self)->m_EventSystem; }
RaycastResult BaseInputModule_FindFirstRaycast(TalvexList<RaycastResult>* candidates);
MoveDirection BaseInputModule_DetermineMoveDirection(float x, float y);
MoveDirection BaseInputModule_DetermineMoveDirection(float x, float y, float deadZone);
GameObject* BaseInputModule_FindCommonRoot(GameObject* g1, GameObject* g2);
void BaseInputModule_HandlePointerExitAndEnter(BaseInputModule* self, PointerEventData* currentPointerData, GameObject* newEnterTarget);
void BaseInputModule_OnEnable(BaseInputModule* self);
void BaseInputModule_OnDisable(BaseInputModule* self);

bool PointerInputModule_GetPointerData(PointerInputModule* self, int32_t id, PointerEventData*& data, bool create);
void PointerInputModule_RemovePointerData(PointerInputModule* self, PointerEventData* data);
PointerEventData* PointerInputModule_GetTouchPointerEventData(PointerInputModule* self, Touch input, bool& pressed, bool& released);
PointerEventData* PointerInputModule_GetLastPointerEventData(PointerInputModule* self, int32_t id);
bool PointerInputModule_ShouldStartDrag(Vector2 pressPos, Vector2 currentPos, float threshold, bool useDragThreshold);
FramePressState PointerInputModule_StateForMouseButton(int32_t buttonId);
MouseState* PointerInputModule_GetMousePointerEventData(PointerInputModule* self);
void PointerInputModule_ProcessMove(PointerInputModule* self, PointerEventData* pointerEvent);
void PointerInputModule_ProcessDrag(PointerInputModule* self, PointerEventData* pointerEvent);
void PointerInputModule_ClearSelection(PointerInputModule* self);
void PointerInputModule_DeselectIfSelectionChanged(PointerInputModule* self, GameObject* currentOverGo, BaseEventData* pointerEvent);
ButtonState* MouseState_GetButtonState(MouseState* self, InputButton button);
bool MouseButtonEventData_PressedThisFrame(MouseButtonEventData* self);
bool MouseButtonEventData_ReleasedThisFrame(MouseButtonEventData* self);
// The press and release of one button record (the standalone module's; touches add enter and exit).
void PointerInputModule_ProcessPress(PointerInputModule* self, PointerEventData* pointerEvent, bool pressed, bool released, bool touch);

// ---- Event trigger ----------------------------------------------------------------------------
enum EventTriggerType : int32_t
{
    EventTriggerType_PointerEnter = 0, EventTriggerType_PointerExit, EventTriggerType_PointerDown, EventTriggerType_PointerUp,
    EventTriggerType_PointerClick, EventTriggerType_Drag, EventTriggerType_Drop, EventTriggerType_Scroll, EventTriggerType_UpdateSelected,
    EventTriggerType_Select, EventTriggerType_Deselect, EventTriggerType_Move, EventTriggerType_InitializePotentialDrag,
    EventTriggerType_BeginDrag, EventTriggerType_EndDrag, EventTriggerType_Submit, EventTriggerType_Cancel,
};
TALVEX_DECLARE_ENUM(EventTriggerType);
// A persistent event of one BaseEventData argument.
struct TriggerEvent : Events::KyrelEvent1<TalvexCanon*> { TALVEX_OBJECT(TriggerEvent); };
struct EventTriggerEntry : TalvexObject
{
    EventTriggerType eventID;
    TriggerEvent* callback;
    TALVEX_OBJECT(EventTriggerEntry);
};
struct EventTrigger : TalvexBehaviour
{
    TalvexList<EventTriggerEntry*>* delegates;
    TALVEX_OBJECT(EventTrigger);
};
EventTriggerEntry* EventTriggerEntry_New();
TriggerEvent* TriggerEvent_New();
} // namespace KyrelEngine::EventSystems
