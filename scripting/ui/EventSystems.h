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
struct PointerEventData;
struct RaycastResult;

// ---- Components' base and the raycasters ----------------------------------------------------
struct UIBehaviour : TalvexBehaviour
{
    bool IsActive();   // the overridable query
    bool IsDestroyed();

    // The implementation's own steps (the UI library's code calls them).
    void Nothing();
    bool IsActiveImpl();
    TALVEX_OBJECT(UIBehaviour);
};

struct BaseRaycaster : UIBehaviour
{
    // The raycasters' overridable members, dispatched to the object's class.
    void Raycast(PointerEventData* eventData, TalvexList<RaycastResult>* resultAppendList);
    Camera* eventCamera();
    int32_t sortOrderPriority();
    int32_t renderOrderPriority();

    // The implementation's own steps (the UI library's code calls them).
    void OnEnable();
    void OnDisable();
    int32_t priority();
    int32_t LowestPriority();
    TALVEX_OBJECT(BaseRaycaster);
};
struct PhysicsRaycaster : BaseRaycaster
{
    Camera* m_EventCamera;
    LayerMask m_EventMask;
    int32_t depth();
    int32_t finalEventMask();

    // The implementation's own steps (the UI library's code calls them).
    void ctor();
    Camera* eventCamera();
    LayerMask eventMask();
    void set_eventMask(LayerMask value);
    void Raycast(PointerEventData* eventData, TalvexList<RaycastResult>* resultAppendList);
    TALVEX_OBJECT(PhysicsRaycaster);
};
struct Physics2DRaycaster : PhysicsRaycaster
{
    // The implementation's own steps (the UI library's code calls them).
    void Raycast(PointerEventData* eventData, TalvexList<RaycastResult>* resultAppendList);
    TALVEX_OBJECT(Physics2DRaycaster);
};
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
    bool isValid();
    void Clear();
    TalvexString* ToString();
    TALVEX_VALUE_TYPE(RaycastResult);
};

struct BaseEventData : TalvexObject
{
    EventSystem* m_EventSystem;
    bool m_Used;
    void Reset() { m_Used = false; }
    void Use() { m_Used = true; }
    bool used() { return m_Used; }
    BaseInputModule* currentInputModule();
    GameObject* selectedObject();
    void set_selectedObject(GameObject* value);

    // The implementation's own steps (the UI library's code calls them).
    void ctor(EventSystem* eventSystem);
    TALVEX_OBJECT(BaseEventData);
};
BaseEventData* BaseEventData_New(EventSystem* eventSystem);

struct AxisEventData : BaseEventData
{
    Vector2 moveVector;
    MoveDirection moveDir;
    // The implementation's own steps (the UI library's code calls them).
    void ctor(EventSystem* eventSystem);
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
    GameObject* pointerPress() { return m_PointerPress; }
    void set_pointerPress(GameObject* value);
    Camera* enterEventCamera();
    Camera* pressEventCamera();
    bool IsPointerMoving();
    bool IsScrolling();
    TalvexString* ToString();

    // The implementation's own steps (the UI library's code calls them).
    void ctor(EventSystem* eventSystem);
    TALVEX_OBJECT(PointerEventData);
};
PointerEventData* PointerEventData_New(EventSystem* eventSystem);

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
    void UpdateModules();
    void SetSelectedGameObject(GameObject* selected, BaseEventData* pointer);
    void SetSelectedGameObject(GameObject* selected);
    BaseEventData* baseEventDataCache();
    void RaycastAll(PointerEventData* eventData, TalvexList<RaycastResult>* raycastResults);
    bool IsPointerOverGameObject(int32_t pointerId);
    TalvexString* ToString();
    // The engine messages (public for the tests that drive a system frame by frame).
    void OnEnable();
    void OnDisable();
    void Update();
    GameObject* currentSelectedGameObject() { return m_CurrentSelected; }
    BaseInputModule* currentInputModule() { return m_CurrentInputModule; }
    GameObject* lastSelectedGameObject() { return nullptr; }

    // The implementation's own steps (the UI library's code calls them).
    void ctor();
    void TickModules();
    void ChangeEventModule(BaseInputModule* module);
    bool sendNavigationEvents();
    void set_sendNavigationEvents(bool value);
    int32_t pixelDragThreshold();
    void set_pixelDragThreshold(int32_t value);
    GameObject* firstSelectedGameObject();
    void set_firstSelectedGameObject(GameObject* value);
    bool alreadySelecting();
    void SetSelected1(GameObject* selected);
    void SetSelected2(GameObject* selected, BaseEventData* pointer);
    bool IsPointerOverGameObject0();
    static EventSystem* current();
    static int32_t RaycastComparer(RaycastResult lhs, RaycastResult rhs);
    static void set_current(EventSystem* value);
    TALVEX_OBJECT(EventSystem);
};
struct EventSystemStatics
{
    TalvexComparison<RaycastResult>* s_RaycastComparer;
    EventSystem* current;
};

struct RaycasterManager : TalvexObject
{
    static void AddRaycaster(BaseRaycaster* baseRaycaster);
    static void RemoveRaycasters(BaseRaycaster* baseRaycaster);
    static TalvexList<BaseRaycaster*>* GetRaycasters();
    TALVEX_OBJECT(RaycasterManager);
};
struct RaycasterManagerStatics { TalvexList<BaseRaycaster*>* s_Raycasters; };

// ---- Input modules ----------------------------------------------------------------------------
struct BaseInputModule : UIBehaviour
{
    TalvexList<RaycastResult>* m_RaycastResultCache;
    AxisEventData* m_AxisEventData;
    EventSystem* m_EventSystem;
    BaseEventData* m_BaseEventData;
    // BaseInputModule's overridable members, dispatched to the object's class.
    void Process();
    bool IsModuleSupported();
    bool ShouldActivateModule();
    void ActivateModule();
    void DeactivateModule();
    void UpdateModule();
    bool IsPointerOverGameObject(int32_t pointerId);
    AxisEventData* GetAxisEventData(float x, float y, float moveDeadZone);
    BaseEventData* GetBaseEventData();
    EventSystem* eventSystem() { return m_EventSystem; }
    void HandlePointerExitAndEnter(PointerEventData* currentPointerData, GameObject* newEnterTarget);
    void OnEnable();
    void OnDisable();

    // The implementation's own steps (the UI library's code calls them).
    void ctor();
    void Nothing();
    bool True();
    bool NotOver(int32_t);
    bool ShouldActivateBase();
    AxisEventData* GetAxisEventDataImpl(float x, float y, float moveDeadZone);
    BaseEventData* GetBaseEventDataImpl();
    static RaycastResult FindFirstRaycast(TalvexList<RaycastResult>* candidates);
    static MoveDirection DetermineMoveDirection(float x, float y);
    static MoveDirection DetermineMoveDirection(float x, float y, float deadZone);
    static GameObject* FindCommonRoot(GameObject* g1, GameObject* g2);
    TALVEX_OBJECT(BaseInputModule);
};
struct MouseButtonEventData : TalvexObject
{
    FramePressState buttonState;
    PointerEventData* buttonData;
    bool PressedThisFrame();
    bool ReleasedThisFrame();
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
    ButtonState* GetButtonState(InputButton button);

    // The implementation's own steps (the UI library's code calls them).
    void ctor();
    bool AnyPressesThisFrame();
    bool AnyReleasesThisFrame();
    void SetButtonState(InputButton button, FramePressState stateForMouseButton, PointerEventData* data);
    TALVEX_OBJECT(MouseState);
};
struct PointerInputModule : BaseInputModule
{
    TalvexDictionary<int32_t, PointerEventData*>* m_PointerData;
    MouseState* m_MouseState;
    bool GetPointerData(int32_t id, PointerEventData*& data, bool create);
    void RemovePointerData(PointerEventData* data);
    PointerEventData* GetTouchPointerEventData(Touch input, bool& pressed, bool& released);
    PointerEventData* GetLastPointerEventData(int32_t id);
    MouseState* GetMousePointerEventData();
    void ProcessMove(PointerEventData* pointerEvent);
    void ProcessDrag(PointerEventData* pointerEvent);
    void ClearSelection();
    void DeselectIfSelectionChanged(GameObject* currentOverGo, BaseEventData* pointerEvent);
    // The press and release of one button record (the standalone module's; touches add enter and exit).
    void ProcessPress(PointerEventData* pointerEvent, bool pressed, bool released, bool touch);

    // The implementation's own steps (the UI library's code calls them).
    void ctor();
    MouseState* GetMousePointerEventDataImpl();
    void ProcessMoveImpl(PointerEventData* pointerEvent);
    void ProcessDragImpl(PointerEventData* pointerEvent);
    bool IsPointerOverImpl(int32_t pointerId);
    TalvexString* ToString();
    void DeactivateModule();
    static bool ShouldStartDrag(Vector2 pressPos, Vector2 currentPos, float threshold, bool useDragThreshold);
    static FramePressState StateForMouseButton(int32_t buttonId);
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
    // The implementation's own steps (the UI library's code calls them).
    void ctor();
    void UpdateModule();
    bool IsModuleSupported();
    bool ShouldActivateModule();
    void ActivateModule();
    bool SendUpdateEventToSelectedObject();
    bool AllowMoveEventProcessing(float time);
    Vector2 GetRawMoveVector();
    bool SendMoveEventToSelectedObject();
    bool SendSubmitEventToSelectedObject();
    void ProcessMouseEvent();
    void Process();
    int32_t inputMode();
    static bool UseMouse(bool pressed, bool released, PointerEventData* pointerData);
    TALVEX_OBJECT(StandaloneInputModule);
};
struct TouchInputModule : PointerInputModule
{
    Vector2 m_LastMousePosition;
    Vector2 m_MousePosition;
    bool m_AllowActivationOnStandalone;
    // The implementation's own steps (the UI library's code calls them).
    bool UseFakeInput();
    void UpdateModule();
    bool IsModuleSupported();
    bool ShouldActivateModule();
    void FakeTouches();
    void ProcessTouchEvents();
    void Process();
    TalvexString* ToString();
    bool allowActivationOnStandalone();
    void set_allowActivationOnStandalone(bool value);
    TALVEX_OBJECT(TouchInputModule);
};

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
    // The implementation's own steps (the UI library's code calls them).
    void ctor();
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
