/*
 * Runs the UI event system frame by frame: it picks the input module that drives input, tracks the
 * selected object, and gathers and orders raycast hits. Update ticks the modules, switches to
 * another or falls back to one, and lets the current one process input on frames without a switch.
 * RaycastAll asks the live, active raycasters in the shared RaycasterManager list for hits and
 * sorts them with RaycastComparer. That list, the comparer delegate and the current system are
 * static state shared by all systems; enabling and disabling components keeps the list and the
 * current system up to date. UpdateModules has to fill the module list before Update finds a
 * module to run. The registrations at the end describe these types to the scripting runtime.
 */
#include "scripting/engine/ScriptMembers.h"
#include "scripting/ui/ExecuteEvents.h"
#include "talvex/corlib/String.h"

namespace KyrelEngine::EventSystems
{
namespace
{
using IsActiveCall = TalvexVirtual<UIBehaviour, "IsActive", bool()>;
using RaycastCall = TalvexVirtual<BaseRaycaster, "Raycast", void(PointerEventData*, TalvexList<RaycastResult>*)>;
using EventCameraCall = TalvexVirtual<BaseRaycaster, "get_eventCamera", Camera*()>;
using SortOrderPriorityCall = TalvexVirtual<BaseRaycaster, "get_sortOrderPriority", int32_t()>;
using RenderOrderPriorityCall = TalvexVirtual<BaseRaycaster, "get_renderOrderPriority", int32_t()>;

EventSystemStatics* SystemStatics() { return TalvexStaticsOf<EventSystemStatics, EventSystem>(); }
RaycasterManagerStatics* ManagerStatics() { return TalvexStaticsOf<RaycasterManagerStatics, RaycasterManager>(); }

// Creates the list once; afterwards only its contents change, which is why the field is registered
// as init-only below.
void RaycasterManager_cctor() { ManagerStatics()->s_Raycasters = TalvexList_New<BaseRaycaster*>(); }

// Gives a null reference the text "null", so the ToString methods can pass optional objects
// without checking them first.
TalvexString* TextOf(TalvexObject* value)
{
    return value != nullptr ? TalvexObject_ToString(value) : TalvexStringNew("null");
}

// Boxes the value first because TalvexObject_ToString takes an object; numbers, vectors and flags
// go through here, references through TextOf.
template<typename T>
TalvexString* TextOfValue(T value)
{
    return TalvexObject_ToString(TalvexBox(value));
}

// Builds one comparison delegate for all sorts, so RaycastAll does not allocate one per call. The
// target is null because RaycastComparer is static.
void EventSystem_cctor()
{
    SystemStatics()->s_RaycastComparer = static_cast<TalvexComparison<RaycastResult>*>(
        TalvexDelegateNew(TalvexClassOf<TalvexComparison<RaycastResult>>(), nullptr, TalvexMethodOf<&EventSystem::RaycastComparer>::method));
}

// Puts the larger value first: (3, 7) gives 1, so 7 sorts ahead of 3. It compares instead of
// subtracting because the default priority is INT32_MIN, and 0 - INT32_MIN would overflow.
int32_t CompareDescending(int32_t lhs, int32_t rhs) { return lhs < rhs ? 1 : (lhs > rhs ? -1 : 0); }

} // namespace

void EventSystem::set_current(EventSystem* value) { SystemStatics()->current = value; }

// ---- UIBehaviour -----------------------------------------------------------------------------
void UIBehaviour::Nothing() {}
// The default answer behind the IsActive slot. A subclass that overrides IsActive replaces it for
// callers that go through UIBehaviour::IsActive.
bool UIBehaviour::IsActiveImpl()
{
    return enabled() && isActiveAndEnabled() && gameObject()->activeInHierarchy();
}

// ---- BaseRaycaster ---------------------------------------------------------------------------
void BaseRaycaster::OnEnable() { RaycasterManager::AddRaycaster(this); }
void BaseRaycaster::OnDisable() { RaycasterManager::RemoveRaycasters(this); }
int32_t BaseRaycaster::priority() { return 0; }
// Serves as the default for both the sort order and the render order priority. Two raycasters that
// override neither compare equal on both, so the order falls through to the sorting layer and the
// later keys.
int32_t BaseRaycaster::LowestPriority() { return INT32_MIN; }

// ---- Event records ---------------------------------------------------------------------------
void BaseEventData::ctor(EventSystem* eventSystem) { m_EventSystem = eventSystem; }
void AxisEventData::ctor(EventSystem* eventSystem)
{
    BaseEventData::ctor(eventSystem);
    moveVector = Vector2{0.0f, 0.0f};
    // None is 4, not 0, so it has to be set explicitly; a zeroed field would read as
    // MoveDirection_Left.
    moveDir = MoveDirection_None;
}
void PointerEventData::ctor(EventSystem* eventSystem)
{
    BaseEventData::ctor(eventSystem);
    eligibleForClick = false;
    // Equals kMouseLeftId, so a fresh record counts as the left mouse pointer, in line with the
    // button set below, until a module assigns another id.
    pointerId = -1;
    useDragThreshold = true;
    dragging = false;
    button = InputButton_Left;
}

// ---- EventSystem -----------------------------------------------------------------------------
void EventSystem::ctor()
{
    m_SystemInputModules = TalvexList_New<BaseInputModule*>();
    m_sendNavigationEvents = true;
    m_DragThreshold = 5;
}

void EventSystem::TickModules()
{
    // Compares with null only and makes no Alive check; UpdateModules is the step that drops
    // destroyed and inactive modules from this list.
    for (int32_t i = 0; i < m_SystemInputModules->Count(); ++i)
    {
        if (BaseInputModule* module = m_SystemInputModules->Item(i); module != nullptr)
            module->BaseInputModule::UpdateModule();
    }
}

void EventSystem::ChangeEventModule(BaseInputModule* module)
{
    // Without this early return, choosing the current module again would deactivate and reactivate
    // it.
    if (m_CurrentInputModule == module)
        return;
    if (m_CurrentInputModule != nullptr)
        m_CurrentInputModule->BaseInputModule::DeactivateModule();
    if (module != nullptr)
        module->BaseInputModule::ActivateModule();
    // Assigned last, so currentInputModule still reports the outgoing module while
    // DeactivateModule and ActivateModule run. Passing null just deactivates the current module
    // and leaves none.
    m_CurrentInputModule = module;
}

bool EventSystem::sendNavigationEvents() { return m_sendNavigationEvents; }
void EventSystem::set_sendNavigationEvents(bool value) { m_sendNavigationEvents = value; }
int32_t EventSystem::pixelDragThreshold() { return m_DragThreshold; }
void EventSystem::set_pixelDragThreshold(int32_t value) { m_DragThreshold = value; }
GameObject* EventSystem::firstSelectedGameObject() { return m_FirstSelected; }
void EventSystem::set_firstSelectedGameObject(GameObject* value) { m_FirstSelected = value; }
bool EventSystem::alreadySelecting() { return m_SelectionGuard; }
void EventSystem::SetSelected1(GameObject* selected) { SetSelectedGameObject(selected); }
void EventSystem::SetSelected2(GameObject* selected, BaseEventData* pointer) { SetSelectedGameObject(selected, pointer); }
// With no id given, the question is asked for the left mouse pointer, id -1.
bool EventSystem::IsPointerOverGameObject0() { return IsPointerOverGameObject(kMouseLeftId); }

// Goes through the runtime's method slot, so an override of IsActive in a derived script class is
// the one that answers.
bool UIBehaviour::IsActive() { return IsActiveCall::Call(this); }
bool UIBehaviour::IsDestroyed() { return !Alive(this); }

void BaseRaycaster::Raycast(PointerEventData* eventData, TalvexList<RaycastResult>* resultAppendList)
{
    RaycastCall::Call(this, eventData, resultAppendList);
}
Camera* BaseRaycaster::eventCamera() { return EventCameraCall::Call(this); }
int32_t BaseRaycaster::sortOrderPriority() { return SortOrderPriorityCall::Call(this); }
int32_t BaseRaycaster::renderOrderPriority() { return RenderOrderPriorityCall::Call(this); }

void RaycasterManager::AddRaycaster(BaseRaycaster* baseRaycaster)
{
    TalvexList<BaseRaycaster*>* raycasters = ManagerStatics()->s_Raycasters;
    // Keeps each raycaster in the list once. A second entry would make RaycastAll call it twice
    // and report its hits twice.
    if (!raycasters->Contains(baseRaycaster))
        raycasters->Add(baseRaycaster);
}
void RaycasterManager::RemoveRaycasters(BaseRaycaster* baseRaycaster)
{
    TalvexList<BaseRaycaster*>* raycasters = ManagerStatics()->s_Raycasters;
    if (raycasters->Contains(baseRaycaster))
        raycasters->Remove(baseRaycaster);
}
// Hands out the shared list itself, not a copy, so a caller that changes it changes what every
// later RaycastAll sees.
TalvexList<BaseRaycaster*>* RaycasterManager::GetRaycasters() { return ManagerStatics()->s_Raycasters; }

// ---- RaycastResult ---------------------------------------------------------------------------
bool RaycastResult::isValid()
{
    // The game object has to be alive, not just non-null, so a hit whose object has since been
    // destroyed stops being valid.
    return module != nullptr && Alive(m_GameObject);
}
void RaycastResult::Clear()
{
    *this = RaycastResult{};
    // Has to follow the reset above, which would otherwise overwrite it. A cleared result thus has
    // an upward normal, not a zero vector.
    worldNormal = Vector3{0.0f, 1.0f, 0.0f};
}
TalvexString* RaycastResult::ToString()
{
    using UI::UIString;
    // Checked once because the camera and both priorities are read through the module; without a
    // live module, all three print as "null".
    const bool hasModule = Alive(module);
    TalvexObject* camera = hasModule ? module->camera() : nullptr;
    TalvexObject* name = Alive(m_GameObject) ? m_GameObject->name() : nullptr;
    return TalvexStr(
        UIString("RaycastResult.Name"), TextOf(name), UIString("RaycastResult.Module"), TextOf(camera),
        UIString("RaycastResult.Distance"), TextOfValue(distance), UIString("RaycastResult.Index"), TextOfValue(index),
        UIString("RaycastResult.Depth"), TextOfValue(depth), UIString("RaycastResult.WorldNormal"), TextOfValue(worldNormal),
        UIString("RaycastResult.WorldPosition"), TextOfValue(worldPosition),
        UIString("RaycastResult.SortOrderPriority"), hasModule ? TextOfValue(module->BaseRaycaster::sortOrderPriority()) : TextOf(nullptr),
        UIString("RaycastResult.RenderOrderPriority"), hasModule ? TextOfValue(module->BaseRaycaster::renderOrderPriority()) : TextOf(nullptr),
        UIString("RaycastResult.SortingLayer"), TextOfValue(sortingLayer), UIString("RaycastResult.SortingOrder"), TextOfValue(sortingOrder));
}

// ---- Event records ---------------------------------------------------------------------------
BaseEventData* BaseEventData_New(EventSystem* eventSystem)
{
    BaseEventData* data = TalvexNew<BaseEventData>(TalvexClassOf<BaseEventData>());
    // Allocation and construction are separate steps here, so the constructor has to be called by
    // hand before the record is handed out.
    data->BaseEventData::ctor(eventSystem);
    return data;
}
AxisEventData* AxisEventData_New(EventSystem* eventSystem)
{
    AxisEventData* data = TalvexNew<AxisEventData>(TalvexClassOf<AxisEventData>());
    // Picks AxisEventData's own ctor, which runs the base one first and so also stores the event
    // system.
    data->ctor(eventSystem);
    return data;
}
PointerEventData* PointerEventData_New(EventSystem* eventSystem)
{
    PointerEventData* data = TalvexNew<PointerEventData>(TalvexClassOf<PointerEventData>());
    data->ctor(eventSystem);
    return data;
}
BaseInputModule* BaseEventData::currentInputModule() { return m_EventSystem->currentInputModule(); }
GameObject* BaseEventData::selectedObject() { return m_EventSystem->currentSelectedGameObject(); }
// Passes this record along, so the select and deselect handlers receive the event that caused the
// change and not the system's cached one.
void BaseEventData::set_selectedObject(GameObject* value) { m_EventSystem->SetSelectedGameObject(value, this); }

void PointerEventData::set_pointerPress(GameObject* value)
{
    // Setting the same object again must not touch lastPress, or the previous press would be lost.
    // Going from A to null and then to B leaves lastPress at A after the first step and at null
    // after the second.
    if (Same(m_PointerPress, value))
        return;
    lastPress = m_PointerPress;
    m_PointerPress = value;
}
Camera* PointerEventData::enterEventCamera()
{
    BaseRaycaster* module = pointerCurrentRaycast.module;
    // The raycaster may have been destroyed since the hit was recorded, so it is checked before
    // use. The qualified call reaches the base wrapper, which then dispatches to the object's real
    // class.
    return !Alive(module) ? nullptr : module->BaseRaycaster::eventCamera();
}
Camera* PointerEventData::pressEventCamera()
{
    BaseRaycaster* module = pointerPressRaycast.module;
    return !Alive(module) ? nullptr : module->BaseRaycaster::eventCamera();
}
// Any non-zero delta counts as movement; the squared length is enough for a test against zero and
// saves a square root.
bool PointerEventData::IsPointerMoving() { return Vector2::SqrMagnitude(delta) > 0.0f; }
bool PointerEventData::IsScrolling() { return Vector2::SqrMagnitude(scrollDelta) > 0.0f; }
TalvexString* PointerEventData::ToString()
{
    using UI::UIString;
    TalvexObject* lines[][2] = {
        {UIString("PointerEventData.Position"), TextOfValue(position)},
        {UIString("PointerEventData.Delta"), TextOfValue(delta)},
        {UIString("PointerEventData.EligibleForClick"), TextOfValue(eligibleForClick)},
        {UIString("PointerEventData.PointerEnter"), TextOf(pointerEnter)},
        {UIString("PointerEventData.PointerPress"), TextOf(m_PointerPress)},
        {UIString("PointerEventData.LastPress"), TextOf(lastPress)},
        {UIString("PointerEventData.PointerDrag"), TextOf(pointerDrag)},
        {UIString("PointerEventData.UseDragThreshold"), TextOfValue(useDragThreshold)},
    };
    TalvexString* text = TalvexStringNew("");
    for (auto& line : lines)
        text = TalvexStr(text, static_cast<TalvexString*>(line[0]), static_cast<TalvexString*>(line[1]), "\n");
    return text;
}

// ---- EventSystem -----------------------------------------------------------------------------
EventSystem* EventSystem::current() { return SystemStatics()->current; }

void EventSystem::UpdateModules()
{
    gameObject()->GetComponents<BaseInputModule>(m_SystemInputModules);
    // Walks backwards so that RemoveAt does not shift entries still to be visited. With three
    // modules, removing index 1 moves the old index 2 down, but that one has been checked already.
    // The order of the remaining modules is kept, and Update depends on it.
    for (int32_t i = m_SystemInputModules->Count() - 1; i >= 0; --i)
    {
        BaseInputModule* module = m_SystemInputModules->Item(i);
        if (!Alive(module) || !module->UIBehaviour::IsActive())
            m_SystemInputModules->RemoveAt(i);
    }
}

BaseEventData* EventSystem::baseEventDataCache()
{
    // Made on first use and then shared by every selection call that brings no record of its own,
    // so a handler that keeps it will meet the same object again.
    if (m_DummyData == nullptr)
        m_DummyData = BaseEventData_New(this);
    return m_DummyData;
}

void EventSystem::SetSelectedGameObject(GameObject* selected, BaseEventData* pointer)
{
    // Set while the handlers below run. A select or deselect handler that tries to change the
    // selection gets an error in the log, and its request is dropped.
    if (m_SelectionGuard)
    {
        TalvexString* text = TalvexStr(UI::UIString("EventSystem.NestedSelectionPrefix"), TextOf(selected), UI::UIString("EventSystem.NestedSelectionSuffix"));
        Debug::LogError(text, this);
        return;
    }
    m_SelectionGuard = true;
    if (Same(selected, m_CurrentSelected))
    {
        // This exit has to clear the guard as well, or every later selection would be refused as
        // nested.
        m_SelectionGuard = false;
        return;
    }
    // The old object is told first, while m_CurrentSelected still points to it. The field changes
    // before the select handler runs, so that handler already sees the new selection.
    ExecuteEvents::Execute<IDeselectHandler>(m_CurrentSelected, pointer, ExecuteEvents::deselectHandler());
    m_CurrentSelected = selected;
    ExecuteEvents::Execute<ISelectHandler>(m_CurrentSelected, pointer, ExecuteEvents::selectHandler());
    m_SelectionGuard = false;
}

void EventSystem::SetSelectedGameObject(GameObject* selected)
{
    SetSelectedGameObject(selected, baseEventDataCache());
}

// Returns a negative value when lhs should come first. Camera depth, both raycaster priorities,
// sorting layer, sorting order and depth sort high to low; distance and index sort low to high.
// For two hits from one raycaster with equal layer, order and depth, distances 2 and 5 give -1, so
// the nearer one leads.
int32_t EventSystem::RaycastComparer(RaycastResult lhs, RaycastResult rhs)
{
    // Hits from the same raycaster share its camera and priorities, so these keys could not
    // separate them and are skipped.
    if (!Same(lhs.module, rhs.module))
    {
        Camera* lhsCamera = lhs.module->BaseRaycaster::eventCamera();
        Camera* rhsCamera = rhs.module->BaseRaycaster::eventCamera();
        // Camera depth counts only if both raycasters have a live camera; otherwise the priorities
        // decide. Depths 0 and 1 give 1, so the hit seen by the camera of depth 1 comes first.
        if (Alive(lhsCamera) && Alive(rhsCamera))
        {
            const float lhsDepth = lhsCamera->depth();
            const float rhsDepth = rhsCamera->depth();
            if (lhsDepth != rhsDepth)
                return lhsDepth < rhsDepth ? 1 : -1;
        }
        const int32_t sortOrder = CompareDescending(lhs.module->BaseRaycaster::sortOrderPriority(), rhs.module->BaseRaycaster::sortOrderPriority());
        if (sortOrder != 0)
            return sortOrder;
        const int32_t renderOrder = CompareDescending(lhs.module->BaseRaycaster::renderOrderPriority(), rhs.module->BaseRaycaster::renderOrderPriority());
        if (renderOrder != 0)
            return renderOrder;
    }
    if (lhs.sortingLayer != rhs.sortingLayer)
        return CompareDescending(lhs.sortingLayer, rhs.sortingLayer);
    if (lhs.sortingOrder != rhs.sortingOrder)
        return CompareDescending(lhs.sortingOrder, rhs.sortingOrder);
    if (lhs.depth != rhs.depth)
        return CompareDescending(lhs.depth, rhs.depth);
    if (lhs.distance != rhs.distance)
        return lhs.distance < rhs.distance ? -1 : 1;
    return lhs.index < rhs.index ? -1 : (lhs.index > rhs.index ? 1 : 0);
}

void EventSystem::RaycastAll(PointerEventData* eventData, TalvexList<RaycastResult>* raycastResults)
{
    // Raycasters append to this list, so hits left from an earlier call have to go first.
    raycastResults->Clear();
    TalvexList<BaseRaycaster*>* raycasters = RaycasterManager::GetRaycasters();
    for (int32_t i = 0; i < raycasters->Count(); ++i)
    {
        BaseRaycaster* raycaster = raycasters->Item(i);
        // The list can hold raycasters that are destroyed or report themselves inactive, so each
        // is checked before it is asked for hits.
        if (!Alive(raycaster) || !raycaster->IsActive())
            continue;
        raycaster->Raycast(eventData, raycastResults);
    }
    if (raycastResults->Count() > 1)
        raycastResults->Sort(SystemStatics()->s_RaycastComparer);
}

bool EventSystem::IsPointerOverGameObject(int32_t pointerId)
{
    if (m_CurrentInputModule == nullptr)
        return false;
    return m_CurrentInputModule->IsPointerOverGameObject(pointerId);
}

TalvexString* EventSystem::ToString()
{
    TalvexString* module = m_CurrentInputModule != nullptr ? TalvexObject_ToString(m_CurrentInputModule) : UI::UIString("EventSystem.NoModule");
    return TalvexStr(UI::UIString("EventSystem.SelectedLabel"), TextOf(m_CurrentSelected), "\n\n\n", module, "\n");
}

// A destroyed system left as current (its OnDisable cut short) counts as none.
void EventSystem::OnEnable()
{
    if (!Alive(current()))
        set_current(this);
}

// The module is deactivated before current is released, so it can still reach this system through
// current() while it shuts down.
void EventSystem::OnDisable()
{
    if (m_CurrentInputModule != nullptr)
    {
        m_CurrentInputModule->BaseInputModule::DeactivateModule();
        m_CurrentInputModule = nullptr;
    }
    // Another system may hold current, and disabling this one must not take it away.
    if (current() == this)
        set_current(nullptr);
}

void EventSystem::Update()
{
    // With several systems enabled, only the current one ticks modules and processes input.
    if (current() != this)
        return;
    TickModules();
    bool changedModule = false;
    TalvexList<BaseInputModule*>* modules = m_SystemInputModules;
    for (int32_t i = 0; i < modules->Count(); ++i)
    {
        BaseInputModule* module = modules->Item(i);
        // The first module in list order that is supported and wants to activate wins, even if the
        // current one further down the list wants to activate too.
        if (module->BaseInputModule::IsModuleSupported() && module->BaseInputModule::ShouldActivateModule())
        {
            if (m_CurrentInputModule != module)
            {
                ChangeEventModule(module);
                changedModule = true;
            }
            // Ends the search even if the winner is already current, so later modules cannot take
            // over.
            break;
        }
    }
    // Reached with nothing current and no module asking to activate; the first supported one is
    // then taken without being asked.
    if (m_CurrentInputModule == nullptr)
    {
        for (int32_t i = 0; i < modules->Count(); ++i)
        {
            BaseInputModule* module = modules->Item(i);
            if (module->BaseInputModule::IsModuleSupported())
            {
                ChangeEventModule(module);
                changedModule = true;
                break;
            }
        }
    }
    // A module chosen in this frame waits until the next one for its first Process call.
    if (!changedModule && m_CurrentInputModule != nullptr)
        m_CurrentInputModule->BaseInputModule::Process();
}
} // namespace KyrelEngine::EventSystems

using namespace KyrelEngine::EventSystems;
using KyrelEngine::GameObject;

TALVEX_REGISTERS(MoveDirection, EventHandle, InputButton, FramePressState, UIBehaviour, BaseRaycaster);
#include "EventSystem.talvex.h"

// The header gives Nothing the script name Awake; here the same empty body is registered under
// further message names.
TALVEX_MORE_OF(UIBehaviour)
{
    TALVEX_VIRTUAL_METHOD("OnEnable", UIBehaviour::Nothing, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("Start", UIBehaviour::Nothing, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("OnDisable", UIBehaviour::Nothing, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("OnDestroy", UIBehaviour::Nothing, kTalvexMethodFamily);
}

TALVEX_MORE_AT_OF(UIBehaviour, 2)
{
    TALVEX_VIRTUAL_METHOD("OnRectTransformDimensionsChange", UIBehaviour::Nothing, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("OnBeforeTransformParentChanged", UIBehaviour::Nothing, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("OnTransformParentChanged", UIBehaviour::Nothing, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("OnDidApplyAnimationProperties", UIBehaviour::Nothing, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("OnCanvasGroupChanged", UIBehaviour::Nothing, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("OnCanvasHierarchyChanged", UIBehaviour::Nothing, kTalvexMethodFamily);
}

TALVEX_MORE_OF(BaseRaycaster)
{
    // Shares LowestPriority with get_sortOrderPriority, which the header annotates on the
    // declaration itself.
    TALVEX_VIRTUAL_METHOD("get_renderOrderPriority", BaseRaycaster::LowestPriority, kTalvexMethodPublic);
}

// Abstract and sealed together are how .NET metadata describes a static class: it can be neither
// instantiated nor derived from.
TALVEX_CLASS(RaycasterManager, TalvexObject, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.EventSystems", "RaycasterManager", kTalvexTypeAttrAbstract | kTalvexTypeAttrSealed)
{
    TALVEX_STATIC_FIELDS(RaycasterManagerStatics);
    TALVEX_STATIC_FIELD(RaycasterManagerStatics, s_Raycasters, kTalvexFieldPrivate | kTalvexFieldInitOnly);
    TALVEX_STATIC_CONSTRUCTOR(RaycasterManager_cctor);
    TALVEX_STATIC_METHODS(kTalvexMethodPublic, AddRaycaster, RemoveRaycasters, GetRaycasters);
}

TALVEX_VALUE_TYPE_CLASS(RaycastResult, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.EventSystems", "RaycastResult", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(m_GameObject, kTalvexFieldPrivate);
    TALVEX_FIELDS(kTalvexFieldPublic, module, distance, index, depth, sortingLayer, sortingOrder, worldPosition, worldNormal);
    TALVEX_METHOD("get_isValid", RaycastResult::isValid, kTalvexMethodPublic);
    TALVEX_METHOD("Clear", RaycastResult::Clear, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("ToString", RaycastResult::ToString, kTalvexMethodPublic);
}

#include "EventSystem.talvex.h"

// Registers the static constructor that creates the comparer, which RaycastAll needs before its
// first sort.
TALVEX_MORE_OF(EventSystem)
{
    TALVEX_STATIC_CONSTRUCTOR(EventSystem_cctor);
}
