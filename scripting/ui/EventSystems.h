/*
 * Declares the types that turn input into UI events and annotates them for the scripting runtime.
 * EventSystem keeps a list of input modules, makes one of them current and calls its Process;
 * raycasters append RaycastResult values to a list that EventSystem sorts. Event records remember
 * the system they were made for and read the selection and current module through it. Several
 * overridable members come in two parts: a plain C++ wrapper that dispatches on the object's
 * class, and a body registered under the script name. Callers holding a base pointer need the
 * wrapper, since calling the body directly bypasses overrides.
 */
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
// Zero means Left, so a record with no direction must be set to None explicitly, as
// AxisEventData's constructor does.
enum MoveDirection : int32_t { MoveDirection_Left = 0, MoveDirection_Up = 1, MoveDirection_Right = 2, MoveDirection_Down = 3, MoveDirection_None = 4 };
TALVEX_DECLARE_ENUM(MoveDirection);
enum EventHandle : int32_t { EventHandle_Unused = 0, EventHandle_Used = 1 };
TALVEX_DECLARE_ENUM(EventHandle);
// The mouse pointer ids further down mirror these values as -1 - button: Left 0 gives -1, Right 1
// gives -2 and Middle 2 gives -3. Changing one set means changing the other.
enum InputButton : int32_t { InputButton_Left = 0, InputButton_Right = 1, InputButton_Middle = 2 };
// The plus sign is the .NET notation for a nested type, so scripts see InputButton inside
// PointerEventData although it stands alone here.
TALVEX_DECLARE_ENUM(InputButton, "PointerEventData+InputButton");
// A button can go down and up within one frame, so that case has its own value instead of losing
// one of the two changes. Zero means Pressed, so a zeroed state does not mean "no change".
enum FramePressState : int32_t { FramePressState_Pressed = 0, FramePressState_Released = 1, FramePressState_PressedAndReleased = 2, FramePressState_NotChanged = 3 };
TALVEX_DECLARE_ENUM(FramePressState, "PointerEventData+FramePressState");

// Declared ahead because the raycasters and records below mention these types in pointers and
// signatures before their definitions appear.
struct EventSystem;
struct BaseInputModule;
struct PointerEventData;
struct RaycastResult;

// ---- Components' base and the raycasters ----------------------------------------------------
struct UIBehaviour : TalvexBehaviour
{
TALVEX_UNLISTED:
    bool IsActive();   // the overridable query

TALVEX_PROTECTED:
    // The implementation's own steps (the UI library's code calls them).
    TALVEX_AS(Awake) TALVEX_VIRTUAL void Nothing();
    // Marks where the extra registrations from the .cpp file go, here the message names that share
    // the empty body of Nothing.
    TALVEX_MORE;
TALVEX_PUBLIC:
    // Registered as IsActive, the slot that the IsActive wrapper above calls. The different C++
    // name lets the wrapper and the default body live in one class.
    TALVEX_AS(IsActive) TALVEX_VIRTUAL bool IsActiveImpl();
    TALVEX_MORE_AT(2);
    // Asks whether the engine object is still alive; a reference to a component can outlast the
    // component's destruction.
    bool IsDestroyed();
    TALVEX_REGISTERED_IN(EventSystem);
    TALVEX_ABSTRACT_CLASS;
    TALVEX_OBJECT(UIBehaviour);
};

struct BaseRaycaster : UIBehaviour
{
TALVEX_UNLISTED:
    // The raycasters' overridable members, dispatched to the object's class.
    void Raycast(PointerEventData* eventData, TalvexList<RaycastResult>* resultAppendList);
    // This and the two priority queries feed RaycastComparer, which calls them through
    // BaseRaycaster so that overrides in derived raycasters take effect.
    Camera* eventCamera();
    int32_t sortOrderPriority();
    int32_t renderOrderPriority();

TALVEX_PUBLIC:
    // Implementations add their hits to the list and must leave existing entries alone, because
    // RaycastAll passes one list through all raycasters and clears it only at the start.
    TALVEX_ABSTRACT(Raycast, void(PointerEventData*, TalvexList<RaycastResult>*));
    TALVEX_ABSTRACT(get_eventCamera, KyrelEngine::Camera*());
    // RaycastComparer does not read this value; hit order depends on the sort order and render
    // order priorities instead.
    TALVEX_GET TALVEX_VIRTUAL int32_t priority();
    TALVEX_AS(get_sortOrderPriority) TALVEX_VIRTUAL int32_t LowestPriority();
    TALVEX_MORE;
TALVEX_PROTECTED:
    // The implementation's own steps (the UI library's code calls them).
    TALVEX_VIRTUAL void OnEnable();
    // The counterpart of OnEnable: one adds the raycaster to RaycasterManager's list and the other
    // removes it. An override that skips the base body breaks that pairing.
    TALVEX_VIRTUAL void OnDisable();
    TALVEX_REGISTERED_IN(EventSystem);
    TALVEX_ABSTRACT_CLASS;
    TALVEX_OBJECT(BaseRaycaster);
};
struct PhysicsRaycaster : BaseRaycaster
{
TALVEX_PROTECTED:
    TALVEX_NONSERIALIZED Camera* m_EventCamera;
    // Saved with the component, unlike the camera reference above, which is left out of
    // serialization.
    TALVEX_SERIALIZE_FIELD LayerMask m_EventMask;

    // The implementation's own steps (the UI library's code calls them).
    void ctor();
TALVEX_PUBLIC:
    // Hides the wrapper of the same name in BaseRaycaster. Code that needs the dispatched version
    // calls BaseRaycaster::eventCamera by its qualified name.
    TALVEX_GET TALVEX_VIRTUAL Camera* eventCamera();
    TALVEX_GET TALVEX_VIRTUAL int32_t depth();
    TALVEX_GET TALVEX_VIRTUAL int32_t finalEventMask();
    TALVEX_GET LayerMask eventMask();
    void set_eventMask(LayerMask value);
    TALVEX_VIRTUAL void Raycast(PointerEventData* eventData, TalvexList<RaycastResult>* resultAppendList);
    TALVEX_CLASS_ATTRIBUTE_OF(KyrelEngine::AddComponentMenu, "Event/Physics Raycaster");
    TALVEX_CLASS_ATTRIBUTE_OF(KyrelEngine::RequireComponent, TalvexTypeOf<KyrelEngine::Camera>());
    TALVEX_OBJECT(PhysicsRaycaster);
};
// Replaces only the raycast itself; the camera, depth and event mask members come from
// PhysicsRaycaster.
struct Physics2DRaycaster : PhysicsRaycaster
{
    // The implementation's own steps (the UI library's code calls them).
    TALVEX_VIRTUAL void Raycast(PointerEventData* eventData, TalvexList<RaycastResult>* resultAppendList);
    TALVEX_CLASS_ATTRIBUTE_OF(KyrelEngine::AddComponentMenu, "Event/Physics 2D Raycaster");
    TALVEX_CLASS_ATTRIBUTE_OF(KyrelEngine::RequireComponent, TalvexTypeOf<KyrelEngine::Camera>());
    TALVEX_OBJECT(Physics2DRaycaster);
};
// In two's complement, -1 has all 32 bits set, so used as a bit mask it excludes no layer.
constexpr int32_t kNoEventMaskSet = -1;

// ---- Event records --------------------------------------------------------------------------
struct RaycastResult
{
    // The object that was hit. It may be destroyed while the result is still held, which is why
    // isValid tests it for being alive.
    GameObject* m_GameObject;
    // The raycaster that produced the hit. Every raycaster has to fill it in, because
    // RaycastComparer reads camera and priorities through it when two hits come from different
    // raycasters.
    BaseRaycaster* module;
    // Compared only after layer, order and depth are equal; the smaller distance comes first.
    float distance;
    // The last tie-breaker, lower first. Hits that match in this as well compare as equal.
    float index;
    // Higher values sort first, the opposite of distance.
    int32_t depth;
    int32_t sortingLayer;
    int32_t sortingOrder;
    Vector3 worldPosition;
    Vector3 worldNormal;
    bool isValid();
    // Resets everything to zero or null except worldNormal, which becomes (0, 1, 0).
    void Clear();
    TalvexString* ToString();
    TALVEX_VALUE_TYPE(RaycastResult);
};

struct BaseEventData : TalvexObject
{
TALVEX_PRIVATE:
    // Set once by the constructor and dereferenced by currentInputModule, selectedObject and
    // set_selectedObject, so a record needs a real system before these are called.
    TALVEX_READONLY EventSystem* m_EventSystem;
    // Use sets this and Reset clears it. A record that is sent more than once keeps the flag from
    // the earlier round unless Reset is called in between.
    bool m_Used;
    // The implementation's own steps (the UI library's code calls them).
    void ctor(EventSystem* eventSystem);
TALVEX_PUBLIC:
    void Reset() { m_Used = false; }
    void Use() { m_Used = true; }
    // Changes the selection of the whole event system, not just of this record, and is refused
    // while a selection change is already under way.
    void set_selectedObject(GameObject* value);
    TALVEX_GET bool used() { return m_Used; }
    TALVEX_GET BaseInputModule* currentInputModule();
    TALVEX_GET GameObject* selectedObject();

    TALVEX_OBJECT(BaseEventData);
};
BaseEventData* BaseEventData_New(EventSystem* eventSystem);

struct AxisEventData : BaseEventData
{
TALVEX_PRIVATE:
    // The registered name follows the C# pattern for an auto-property's backing field; C++ code
    // uses the short name on the right.
    TALVEX_AS(<moveVector>k__BackingField) Vector2 moveVector;
    TALVEX_AS(<moveDir>k__BackingField) MoveDirection moveDir;
    // The implementation's own steps (the UI library's code calls them).
    void ctor(EventSystem* eventSystem);
    TALVEX_OBJECT(AxisEventData);
};
AxisEventData* AxisEventData_New(EventSystem* eventSystem);

struct PointerEventData : BaseEventData
{
TALVEX_PRIVATE:
    // Change this through set_pointerPress, which moves the old value to lastPress; a direct write
    // would skip that step.
    GameObject* m_PointerPress;
    TALVEX_AS(<pointerEnter>k__BackingField) GameObject* pointerEnter;
    // The object pressed before the present one. It can be null, since releasing a press by
    // setting null also counts as a change.
    TALVEX_AS(<lastPress>k__BackingField) GameObject* lastPress;
    TALVEX_AS(<rawPointerPress>k__BackingField) GameObject* rawPointerPress;
    TALVEX_AS(<pointerDrag>k__BackingField) GameObject* pointerDrag;
    // Two separate hits are kept: this one supplies enterEventCamera and the next one
    // pressEventCamera, so the two cameras can differ once the pointer has moved.
    TALVEX_AS(<pointerCurrentRaycast>k__BackingField) RaycastResult pointerCurrentRaycast;
    TALVEX_AS(<pointerPressRaycast>k__BackingField) RaycastResult pointerPressRaycast;
    TALVEX_AS(<eligibleForClick>k__BackingField) bool eligibleForClick;
    // Negative ids stand for mouse buttons, from kMouseLeftId to kMouseMiddleId; the constructor
    // starts with -1, the left button.
    TALVEX_AS(<pointerId>k__BackingField) int32_t pointerId;
    TALVEX_AS(<position>k__BackingField) Vector2 position;
    TALVEX_AS(<delta>k__BackingField) Vector2 delta;
    TALVEX_AS(<pressPosition>k__BackingField) Vector2 pressPosition;
    TALVEX_AS(<worldPosition>k__BackingField) Vector3 worldPosition;
    TALVEX_AS(<worldNormal>k__BackingField) Vector3 worldNormal;
    TALVEX_AS(<clickTime>k__BackingField) float clickTime;
    TALVEX_AS(<clickCount>k__BackingField) int32_t clickCount;
    TALVEX_AS(<scrollDelta>k__BackingField) Vector2 scrollDelta;
    // Starts out true, unlike the other flags in this record.
    TALVEX_AS(<useDragThreshold>k__BackingField) bool useDragThreshold;
    TALVEX_AS(<dragging>k__BackingField) bool dragging;
    TALVEX_AS(<button>k__BackingField) InputButton button;
    // The implementation's own steps (the UI library's code calls them).
    void ctor(EventSystem* eventSystem);
TALVEX_PUBLIC:
    TALVEX_GET GameObject* pointerPress() { return m_PointerPress; }
    void set_pointerPress(GameObject* value);
    bool IsPointerMoving();
    bool IsScrolling();
    // Null when the raycaster behind the hit is missing or destroyed, so callers have to allow for
    // no camera.
    TALVEX_GET Camera* enterEventCamera();
    TALVEX_GET Camera* pressEventCamera();
    TALVEX_VIRTUAL TalvexString* ToString();

    TALVEX_OBJECT(PointerEventData);
};
PointerEventData* PointerEventData_New(EventSystem* eventSystem);

// ---- Event system -----------------------------------------------------------------------------
struct EventSystem : UIBehaviour
{
TALVEX_PRIVATE:
    // Refilled by UpdateModules from the components on this system's own game object. Its order is
    // the order of preference when Update looks for a module.
    TALVEX_NONSERIALIZED TalvexList<BaseInputModule*>* m_SystemInputModules;
    // Null until Update picks a module, and again after OnDisable. Change it through
    // ChangeEventModule so that the old module is deactivated and the new one activated.
    TALVEX_NONSERIALIZED BaseInputModule* m_CurrentInputModule;
    // The attribute lets data saved under the older field name m_Selected load into this field.
    TALVEX_SERIALIZE_FIELD TALVEX_ATTRIBUTE(KyrelEngine::FormerlySerializedAsAttribute, "m_Selected") GameObject* m_FirstSelected;
    TALVEX_SERIALIZE_FIELD bool m_sendNavigationEvents;
    // The constructor sets 5; scripts read and write the value as pixelDragThreshold.
    TALVEX_SERIALIZE_FIELD int32_t m_DragThreshold;
    TALVEX_NONSERIALIZED GameObject* m_CurrentSelected;
    // True only while the select and deselect handlers run; alreadySelecting lets a handler check
    // this before it asks for another selection.
    TALVEX_NONSERIALIZED bool m_SelectionGuard;
    // Created on first use by baseEventDataCache, so it stays null in a system that has never
    // needed it.
    TALVEX_NONSERIALIZED BaseEventData* m_DummyData;
TALVEX_UNLISTED:
    // The C++ overloads do the work. SetSelected1 and SetSelected2 below forward to them and carry
    // the script name SetSelectedGameObject, so each registered overload has a distinct C++
    // function.
    void SetSelectedGameObject(GameObject* selected, BaseEventData* pointer);
    void SetSelectedGameObject(GameObject* selected);

TALVEX_PRIVATE:
    // The implementation's own steps (the UI library's code calls them).
    void ctor();
    TALVEX_MORE;
TALVEX_PUBLIC:
    // The system that receives Update; null when none is enabled. An enabled system takes this
    // place only if no live one holds it.
    TALVEX_GET static EventSystem* current();
TALVEX_PRIVATE:
    static void set_current(EventSystem* value);
    // Takes both results by value to match the comparison delegate that the list's sort calls.
    static int32_t RaycastComparer(RaycastResult lhs, RaycastResult rhs);
TALVEX_UNLISTED:
    void TickModules();
    void ChangeEventModule(BaseInputModule* module);
TALVEX_PUBLIC:
    TALVEX_GET bool sendNavigationEvents();
    void set_sendNavigationEvents(bool value);
    TALVEX_GET int32_t pixelDragThreshold();
    void set_pixelDragThreshold(int32_t value);
    TALVEX_GET BaseInputModule* currentInputModule() { return m_CurrentInputModule; }
    TALVEX_GET GameObject* firstSelectedGameObject();
    void set_firstSelectedGameObject(GameObject* value);
    // Has to run again after modules are added, removed, enabled or disabled, because Update only
    // walks the list this call leaves behind.
    void UpdateModules();
    // Replaces the contents of raycastResults, so the caller can reuse one list. Afterwards the
    // preferred hit is at index 0, if there was any.
    void RaycastAll(PointerEventData* eventData, TalvexList<RaycastResult>* raycastResults);
    TALVEX_GET GameObject* currentSelectedGameObject() { return m_CurrentSelected; }
    // Always null: no previous selection is kept.
    TALVEX_GET GameObject* lastSelectedGameObject() { return nullptr; }
    TALVEX_GET bool alreadySelecting();
TALVEX_PRIVATE:
    TALVEX_GET BaseEventData* baseEventDataCache();
TALVEX_PUBLIC:
    TALVEX_AS(SetSelectedGameObject) void SetSelected2(GameObject* selected, BaseEventData* pointer);
    TALVEX_AS(SetSelectedGameObject) void SetSelected1(GameObject* selected);
    // Registered under the same script name as the version below, but without an argument; it asks
    // about the left mouse pointer.
    TALVEX_AS(IsPointerOverGameObject) bool IsPointerOverGameObject0();
    // Passes the question to the current input module and answers false when there is none.
    bool IsPointerOverGameObject(int32_t pointerId);
TALVEX_PROTECTED:
    // The engine messages (public for the tests that drive a system frame by frame).
    TALVEX_VIRTUAL void OnEnable();
    // Deactivates the current module and gives up the current slot, if this system holds it.
    TALVEX_VIRTUAL void OnDisable();
    TALVEX_VIRTUAL void Update();
TALVEX_PUBLIC:
    TALVEX_VIRTUAL TalvexString* ToString();
    TALVEX_REGISTERED_IN(EventSystem);
    TALVEX_CLASS_ATTRIBUTE_OF(KyrelEngine::AddComponentMenu, "Event/Event System");
    TALVEX_OBJECT(EventSystem);
};
struct EventSystemStatics
{
TALVEX_PRIVATE:
    // Created by the static constructor and reused for every sort.
    TalvexComparison<RaycastResult>* s_RaycastComparer;
    EventSystem* current;
};

// Has no instance state; the one list lives in RaycasterManagerStatics and is shared by every
// event system.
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
TALVEX_PROTECTED:
    TALVEX_NONSERIALIZED TalvexList<RaycastResult>* m_RaycastResultCache;
TALVEX_PRIVATE:
    TALVEX_NONSERIALIZED AxisEventData* m_AxisEventData;
    TALVEX_NONSERIALIZED EventSystem* m_EventSystem;
    TALVEX_NONSERIALIZED BaseEventData* m_BaseEventData;
TALVEX_UNLISTED:
    // BaseInputModule's overridable members, dispatched to the object's class.
    void Process();
    // Checked before ShouldActivateModule, and on its own when Update needs a fallback, so a
    // module that answers false here is never chosen by Update.
    bool IsModuleSupported();
    bool ShouldActivateModule();
    void ActivateModule();
    // Called on the outgoing module before the new one is activated, and also when the event
    // system is disabled.
    void DeactivateModule();
    // Runs each frame for every module in the list, not only the current one, and before Update
    // decides which module to use.
    void UpdateModule();
    bool IsPointerOverGameObject(int32_t pointerId);
    AxisEventData* GetAxisEventData(float x, float y, float moveDeadZone);
    BaseEventData* GetBaseEventData();
    EventSystem* eventSystem() { return m_EventSystem; }

TALVEX_PRIVATE:
    // The implementation's own steps (the UI library's code calls them).
    void ctor();
TALVEX_PUBLIC:
    // The only abstract member here, so each concrete module has to supply it; the others have a
    // base body.
    TALVEX_ABSTRACT(Process, void());
TALVEX_PROTECTED:
    TALVEX_AS(GetAxisEventData) TALVEX_VIRTUAL AxisEventData* GetAxisEventDataImpl(float x, float y, float moveDeadZone);
    TALVEX_AS(GetBaseEventData) TALVEX_VIRTUAL BaseEventData* GetBaseEventDataImpl();
TALVEX_PUBLIC:
    TALVEX_AS(IsPointerOverGameObject) TALVEX_VIRTUAL bool NotOver(int32_t);
    TALVEX_AS(ShouldActivateModule) TALVEX_VIRTUAL bool ShouldActivateBase();
    TALVEX_AS(DeactivateModule) TALVEX_VIRTUAL void Nothing();
    TALVEX_MORE;
    TALVEX_AS(IsModuleSupported) TALVEX_VIRTUAL bool True();
TALVEX_PROTECTED:
    // Registered as virtual, so a derived module that overrides this or OnDisable replaces the
    // base step unless it calls it.
    TALVEX_VIRTUAL void OnEnable();
    TALVEX_VIRTUAL void OnDisable();
    static RaycastResult FindFirstRaycast(TalvexList<RaycastResult>* candidates);
TALVEX_UNLISTED:
    static MoveDirection DetermineMoveDirection(float x, float y);
    static MoveDirection DetermineMoveDirection(float x, float y, float deadZone);
TALVEX_PROTECTED:
    static GameObject* FindCommonRoot(GameObject* g1, GameObject* g2);
    TALVEX_MORE_AT(2);
    void HandlePointerExitAndEnter(PointerEventData* currentPointerData, GameObject* newEnterTarget);
    TALVEX_REGISTERED_IN(InputModules);
    TALVEX_ABSTRACT_CLASS;
    // A module has to share its game object with the event system, because UpdateModules looks for
    // modules only there.
    TALVEX_CLASS_ATTRIBUTE_OF(KyrelEngine::RequireComponent, TalvexTypeOf<EventSystem>());
    TALVEX_OBJECT(BaseInputModule);
};
struct MouseButtonEventData : TalvexObject
{
    // Holds the change in this frame, while the record next to it holds the pointer data for the
    // same button.
    FramePressState buttonState;
    PointerEventData* buttonData;
    bool PressedThisFrame();
    bool ReleasedThisFrame();
    TALVEX_NAMED("PointerInputModule+MouseButtonEventData");
    TALVEX_OBJECT(MouseButtonEventData);
};
struct ButtonState : TalvexObject
{
TALVEX_PRIVATE:
    InputButton m_Button;
    MouseButtonEventData* m_EventData;
    TALVEX_REGISTERED_IN(InputModules);
    TALVEX_NAMED("PointerInputModule+ButtonState");
    TALVEX_OBJECT(ButtonState);
};
struct MouseState : TalvexObject
{
TALVEX_PRIVATE:
    // A list searched by button, so it holds only buttons that have been added, not a fixed slot
    // for each.
    TalvexList<ButtonState*>* m_TrackedButtons;

    // The implementation's own steps (the UI library's code calls them).
    void ctor();
TALVEX_PUBLIC:
    bool AnyPressesThisFrame();
    bool AnyReleasesThisFrame();
    ButtonState* GetButtonState(InputButton button);
    void SetButtonState(InputButton button, FramePressState stateForMouseButton, PointerEventData* data);
    TALVEX_NAMED("PointerInputModule+MouseState");
    TALVEX_OBJECT(MouseState);
};
struct PointerInputModule : BaseInputModule
{
TALVEX_PROTECTED:
    // Maps a pointer id to its record. The mouse buttons use the negative ids defined below this
    // class.
    TALVEX_NONSERIALIZED TalvexDictionary<int32_t, PointerEventData*>* m_PointerData;
TALVEX_PRIVATE:
    TALVEX_NONSERIALIZED MouseState* m_MouseState;
TALVEX_UNLISTED:
    MouseState* GetMousePointerEventData();
    void ProcessMove(PointerEventData* pointerEvent);
    void ProcessDrag(PointerEventData* pointerEvent);
    // The press and release of one button record (the standalone module's; touches add enter and exit).
    void ProcessPress(PointerEventData* pointerEvent, bool pressed, bool released, bool touch);

TALVEX_PRIVATE:
    // The implementation's own steps (the UI library's code calls them).
    void ctor();
TALVEX_PROTECTED:
    // The body registered for GetMousePointerEventData. Call the wrapper above instead, or a
    // derived module's override is skipped.
    TALVEX_AS(GetMousePointerEventData) TALVEX_VIRTUAL MouseState* GetMousePointerEventDataImpl();
    TALVEX_AS(ProcessMove) TALVEX_VIRTUAL void ProcessMoveImpl(PointerEventData* pointerEvent);
    TALVEX_AS(ProcessDrag) TALVEX_VIRTUAL void ProcessDragImpl(PointerEventData* pointerEvent);
TALVEX_PUBLIC:
    TALVEX_AS(IsPointerOverGameObject) TALVEX_VIRTUAL bool IsPointerOverImpl(int32_t pointerId);
    TALVEX_VIRTUAL TalvexString* ToString();
TALVEX_PROTECTED:
    // The record comes back through the reference parameter, so the return value is free for a
    // separate yes or no answer.
    bool GetPointerData(int32_t id, PointerEventData*& data, bool create);
    void RemovePointerData(PointerEventData* data);
    // Reports the press and release of this touch through the two reference parameters, next to
    // the record it returns.
    PointerEventData* GetTouchPointerEventData(Touch input, bool& pressed, bool& released);
    PointerEventData* GetLastPointerEventData(int32_t id);
    void ClearSelection();
    void DeselectIfSelectionChanged(GameObject* currentOverGo, BaseEventData* pointerEvent);
    TALVEX_MORE;
TALVEX_UNLISTED:
    void DeactivateModule();
TALVEX_PROTECTED:
    static FramePressState StateForMouseButton(int32_t buttonId);
TALVEX_PRIVATE:
    // Static and given all its inputs, including the flag that a record can switch off, so it
    // needs no module state.
    static bool ShouldStartDrag(Vector2 pressPos, Vector2 currentPos, float threshold, bool useDragThreshold);
    TALVEX_ABSTRACT_CLASS;
    TALVEX_OBJECT(PointerInputModule);
};
// Pointer ids for the mouse buttons, kept negative so they stay apart from ids of zero and above.
constexpr int32_t kMouseLeftId = -1;
constexpr int32_t kMouseRightId = -2;
constexpr int32_t kMouseMiddleId = -3;

struct StandaloneInputModule : PointerInputModule
{
TALVEX_PRIVATE:
    TALVEX_NONSERIALIZED float m_NextAction;
    TALVEX_NONSERIALIZED Vector2 m_LastMousePosition;
    TALVEX_NONSERIALIZED Vector2 m_MousePosition;
    // The axis and button names are saved with the component, so they can be set per scene without
    // changing code.
    TALVEX_SERIALIZE_FIELD TalvexString* m_HorizontalAxis;
    TALVEX_SERIALIZE_FIELD TalvexString* m_VerticalAxis;
    TALVEX_SERIALIZE_FIELD TalvexString* m_SubmitButton;
    TALVEX_SERIALIZE_FIELD TalvexString* m_CancelButton;
    TALVEX_SERIALIZE_FIELD float m_InputActionsPerSecond;
    TALVEX_SERIALIZE_FIELD bool m_AllowActivationOnMobileDevice;
    // The implementation's own steps (the UI library's code calls them).
    void ctor();
TALVEX_PUBLIC:
    TALVEX_GET int32_t inputMode();
    // EventSystem reaches this and the following overrides through the BaseInputModule wrappers,
    // which look up the body by the object's class.
    TALVEX_VIRTUAL void UpdateModule();
    TALVEX_VIRTUAL bool IsModuleSupported();
    TALVEX_VIRTUAL bool ShouldActivateModule();
    TALVEX_VIRTUAL void ActivateModule();
    TALVEX_VIRTUAL void Process();
    TALVEX_MORE;
TALVEX_PRIVATE:
    bool SendUpdateEventToSelectedObject();
    bool SendMoveEventToSelectedObject();
    bool SendSubmitEventToSelectedObject();
    bool AllowMoveEventProcessing(float time);
    Vector2 GetRawMoveVector();
    static bool UseMouse(bool pressed, bool released, PointerEventData* pointerData);
    void ProcessMouseEvent();
    TALVEX_CLASS_ATTRIBUTE_OF(KyrelEngine::AddComponentMenu, "Event/Standalone Input Module");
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
    // Only the first value is written out and the rest count up from it: PointerExit is 1, Select
    // is 9 and Cancel is 16. Entries store this number as eventID, so new values belong at the
    // end; inserting one earlier would shift the meaning of entries already saved.
    EventTriggerType_PointerEnter = 0, EventTriggerType_PointerExit, EventTriggerType_PointerDown, EventTriggerType_PointerUp,
    EventTriggerType_PointerClick, EventTriggerType_Drag, EventTriggerType_Drop, EventTriggerType_Scroll, EventTriggerType_UpdateSelected,
    EventTriggerType_Select, EventTriggerType_Deselect, EventTriggerType_Move, EventTriggerType_InitializePotentialDrag,
    EventTriggerType_BeginDrag, EventTriggerType_EndDrag, EventTriggerType_Submit, EventTriggerType_Cancel,
};
TALVEX_DECLARE_ENUM(EventTriggerType);
// A persistent event of one BaseEventData argument.
struct TriggerEvent : Events::KyrelEvent1<TalvexCanon*> { TALVEX_NAMED("EventTrigger+TriggerEvent"); TALVEX_SERIALIZABLE; TALVEX_REGISTERED_IN(EventTrigger); TALVEX_OBJECT(TriggerEvent); };
struct EventTriggerEntry : TalvexObject
{
    // Names the kind of event this entry answers, while callback holds what to invoke for it.
    EventTriggerType eventID;
    TriggerEvent* callback;
    // The implementation's own steps (the UI library's code calls them).
    void ctor();
    TALVEX_NAMED("EventTrigger+Entry");
    TALVEX_SERIALIZABLE;
    TALVEX_OBJECT(EventTriggerEntry);
};
struct EventTrigger : TalvexBehaviour
{
    // A list, so nothing in its type stops two entries from having the same eventID.
    TalvexList<EventTriggerEntry*>* delegates;
    TALVEX_OBJECT(EventTrigger);
};
EventTriggerEntry* EventTriggerEntry_New();
TriggerEvent* TriggerEvent_New();
} // namespace KyrelEngine::EventSystems
