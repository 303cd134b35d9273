#include "scripting/ui/ExecuteEvents.h"
#include "talvex/corlib/String.h"

namespace KyrelEngine::EventSystems
{
namespace
{
using IsActiveCall = TalvexVirtualCall<UIBehaviour, "IsActive", bool(UIBehaviour*)>;
using RaycastCall = TalvexVirtualCall<BaseRaycaster, "Raycast", void(BaseRaycaster*, PointerEventData*, TalvexList<RaycastResult>*)>;
using EventCameraCall = TalvexVirtualCall<BaseRaycaster, "get_eventCamera", Camera*(BaseRaycaster*)>;
using SortOrderPriorityCall = TalvexVirtualCall<BaseRaycaster, "get_sortOrderPriority", int32_t(BaseRaycaster*)>;
using RenderOrderPriorityCall = TalvexVirtualCall<BaseRaycaster, "get_renderOrderPriority", int32_t(BaseRaycaster*)>;

EventSystemStatics* SystemStatics() { return TalvexStaticsOf<EventSystemStatics, EventSystem>(); }
RaycasterManagerStatics* ManagerStatics() { return TalvexStaticsOf<RaycasterManagerStatics, RaycasterManager>(); }

// ---- UIBehaviour -----------------------------------------------------------------------------
void UIBehaviour_Nothing(UIBehaviour*) {}
bool UIBehaviour_IsActiveImpl(UIBehaviour* self)
{
    return Behaviour_get_enabled(self) && Behaviour_get_isActiveAndEnabled(self) && GameObject_get_activeInHierarchy(Component_get_gameObject(self));
}

// ---- BaseRaycaster ---------------------------------------------------------------------------
void BaseRaycaster_OnEnable(BaseRaycaster* self) { RaycasterManager_AddRaycaster(self); }
void BaseRaycaster_OnDisable(BaseRaycaster* self) { RaycasterManager_RemoveRaycasters(self); }
int32_t BaseRaycaster_get_priority(BaseRaycaster*) { return 0; }
int32_t BaseRaycaster_LowestPriority(BaseRaycaster*) { return INT32_MIN; }

void RaycasterManager_cctor() { ManagerStatics()->s_Raycasters = TalvexList_New<BaseRaycaster*>(); }

// ---- Event records ---------------------------------------------------------------------------
void BaseEventData_ctor(BaseEventData* self, EventSystem* eventSystem) { self->m_EventSystem = eventSystem; }
void AxisEventData_ctor(AxisEventData* self, EventSystem* eventSystem)
{
    BaseEventData_ctor(self, eventSystem);
    self->moveVector = Vector2{0.0f, 0.0f};
    self->moveDir = MoveDirection_None;
}
void PointerEventData_ctor(PointerEventData* self, EventSystem* eventSystem)
{
    BaseEventData_ctor(self, eventSystem);
    self->eligibleForClick = false;
    self->pointerId = -1;
    self->useDragThreshold = true;
    self->dragging = false;
    self->button = InputButton_Left;
}

TalvexString* TextOf(TalvexObject* value)
{
    return value != nullptr ? TalvexObject_ToString(value) : TalvexStringNew("null");
}

template<typename T>
TalvexString* TextOfValue(T value)
{
    return TalvexObject_ToString(TalvexBox(value));
}

// ---- EventSystem -----------------------------------------------------------------------------
void EventSystem_ctor(EventSystem* self)
{
    self->m_SystemInputModules = TalvexList_New<BaseInputModule*>();
    self->m_sendNavigationEvents = true;
    self->m_DragThreshold = 5;
}

void EventSystem_cctor()
{
    SystemStatics()->s_RaycastComparer = static_cast<TalvexComparison<RaycastResult>*>(
        TalvexDelegateNew(TalvexClassOf<TalvexComparison<RaycastResult>>(), nullptr, TalvexMethodOf<&EventSystem_RaycastComparer>::method));
}

void EventSystem_set_current(EventSystem* value) { SystemStatics()->current = value; }

void EventSystem_TickModules(EventSystem* self)
{
    for (int32_t i = 0; i < TalvexList_get_Count(self->m_SystemInputModules); ++i)
    {
        if (BaseInputModule* module = TalvexList_get_Item(self->m_SystemInputModules, i); module != nullptr)
            BaseInputModule_UpdateModule(module);
    }
}

void EventSystem_ChangeEventModule(EventSystem* self, BaseInputModule* module)
{
    if (self->m_CurrentInputModule == module)
        return;
    if (self->m_CurrentInputModule != nullptr)
        BaseInputModule_DeactivateModule(self->m_CurrentInputModule);
    if (module != nullptr)
        BaseInputModule_ActivateModule(module);
    self->m_CurrentInputModule = module;
}

int32_t CompareDescending(int32_t lhs, int32_t rhs) { return lhs < rhs ? 1 : (lhs > rhs ? -1 : 0); }

bool EventSystem_get_sendNavigationEvents(EventSystem* self) { return self->m_sendNavigationEvents; }
void EventSystem_set_sendNavigationEvents(EventSystem* self, bool value) { self->m_sendNavigationEvents = value; }
int32_t EventSystem_get_pixelDragThreshold(EventSystem* self) { return self->m_DragThreshold; }
void EventSystem_set_pixelDragThreshold(EventSystem* self, int32_t value) { self->m_DragThreshold = value; }
GameObject* EventSystem_get_firstSelectedGameObject(EventSystem* self) { return self->m_FirstSelected; }
void EventSystem_set_firstSelectedGameObject(EventSystem* self, GameObject* value) { self->m_FirstSelected = value; }
bool EventSystem_get_alreadySelecting(EventSystem* self) { return self->m_SelectionGuard; }
void EventSystem_SetSelected1(EventSystem* self, GameObject* selected) { EventSystem_SetSelectedGameObject(self, selected); }
void EventSystem_SetSelected2(EventSystem* self, GameObject* selected, BaseEventData* pointer) { EventSystem_SetSelectedGameObject(self, selected, pointer); }
bool EventSystem_IsPointerOverGameObject0(EventSystem* self) { return EventSystem_IsPointerOverGameObject(self, kMouseLeftId); }
} // namespace

bool UIBehaviour_IsActive(UIBehaviour* self) { return IsActiveCall::Call(self); }
bool UIBehaviour_IsDestroyed(UIBehaviour* self) { return Object_op_Equality(self, nullptr); }

void BaseRaycaster_Raycast(BaseRaycaster* self, PointerEventData* eventData, TalvexList<RaycastResult>* resultAppendList)
{
    RaycastCall::Call(self, eventData, resultAppendList);
}
Camera* BaseRaycaster_get_eventCamera(BaseRaycaster* self) { return EventCameraCall::Call(self); }
int32_t BaseRaycaster_get_sortOrderPriority(BaseRaycaster* self) { return SortOrderPriorityCall::Call(self); }
int32_t BaseRaycaster_get_renderOrderPriority(BaseRaycaster* self) { return RenderOrderPriorityCall::Call(self); }

void RaycasterManager_AddRaycaster(BaseRaycaster* baseRaycaster)
{
    TalvexList<BaseRaycaster*>* raycasters = ManagerStatics()->s_Raycasters;
    if (!TalvexList_Contains(raycasters, baseRaycaster))
        TalvexList_Add(raycasters, baseRaycaster);
}
void RaycasterManager_RemoveRaycasters(BaseRaycaster* baseRaycaster)
{
    TalvexList<BaseRaycaster*>* raycasters = ManagerStatics()->s_Raycasters;
    if (TalvexList_Contains(raycasters, baseRaycaster))
        TalvexList_Remove(raycasters, baseRaycaster);
}
TalvexList<BaseRaycaster*>* RaycasterManager_GetRaycasters() { return ManagerStatics()->s_Raycasters; }

// ---- RaycastResult ---------------------------------------------------------------------------
bool RaycastResult_get_isValid(RaycastResult* self)
{
    return self->module != nullptr && Object_op_Inequality(self->m_GameObject, nullptr);
}
void RaycastResult_Clear(RaycastResult* self)
{
    *self = RaycastResult{};
    self->worldNormal = Vector3{0.0f, 1.0f, 0.0f};
}
TalvexString* RaycastResult_ToString(RaycastResult* self)
{
    using UI::UIString;
    const bool hasModule = Object_op_Inequality(self->module, nullptr);
    TalvexObject* camera = hasModule ? Component_get_camera(self->module) : nullptr;
    TalvexObject* name = Object_op_Inequality(self->m_GameObject, nullptr) ? Object_get_name(self->m_GameObject) : nullptr;
    TalvexObject* parts[] = {
        UIString("RaycastResult.Name"), TextOf(name), UIString("RaycastResult.Module"), TextOf(camera),
        UIString("RaycastResult.Distance"), TextOfValue(self->distance), UIString("RaycastResult.Index"), TextOfValue(self->index),
        UIString("RaycastResult.Depth"), TextOfValue(self->depth), UIString("RaycastResult.WorldNormal"), TextOfValue(self->worldNormal),
        UIString("RaycastResult.WorldPosition"), TextOfValue(self->worldPosition),
        UIString("RaycastResult.SortOrderPriority"), hasModule ? TextOfValue(BaseRaycaster_get_sortOrderPriority(self->module)) : TextOf(nullptr),
        UIString("RaycastResult.RenderOrderPriority"), hasModule ? TextOfValue(BaseRaycaster_get_renderOrderPriority(self->module)) : TextOf(nullptr),
        UIString("RaycastResult.SortingLayer"), TextOfValue(self->sortingLayer), UIString("RaycastResult.SortingOrder"), TextOfValue(self->sortingOrder),
    };
    TalvexString* text = TalvexStringNew("");
    for (TalvexObject* part : parts)
        text = TalvexString_Concat(text, static_cast<TalvexString*>(part));
    return text;
}

// ---- Event records ---------------------------------------------------------------------------
BaseEventData* BaseEventData_New(EventSystem* eventSystem)
{
    BaseEventData* data = TalvexNew<BaseEventData>(TalvexClassOf<BaseEventData>());
    BaseEventData_ctor(data, eventSystem);
    return data;
}
AxisEventData* AxisEventData_New(EventSystem* eventSystem)
{
    AxisEventData* data = TalvexNew<AxisEventData>(TalvexClassOf<AxisEventData>());
    AxisEventData_ctor(data, eventSystem);
    return data;
}
PointerEventData* PointerEventData_New(EventSystem* eventSystem)
{
    PointerEventData* data = TalvexNew<PointerEventData>(TalvexClassOf<PointerEventData>());
    PointerEventData_ctor(data, eventSystem);
    return data;
}
BaseInputModule* BaseEventData_get_currentInputModule(BaseEventData* self) { return EventSystem_get_currentInputModule(TalvexSelf(self)->m_EventSystem); }
GameObject* BaseEventData_get_selectedObject(BaseEventData* self) { return EventSystem_get_currentSelectedGameObject(TalvexSelf(self)->m_EventSystem); }
void BaseEventData_set_selectedObject(BaseEventData* self, GameObject* value) { EventSystem_SetSelectedGameObject(TalvexSelf(self)->m_EventSystem, value, self); }

void PointerEventData_set_pointerPress(PointerEventData* self, GameObject* value)
{
    if (Object_op_Equality(TalvexSelf(self)->m_PointerPress, value))
        return;
    self->lastPress = self->m_PointerPress;
    self->m_PointerPress = value;
}
Camera* PointerEventData_get_enterEventCamera(PointerEventData* self)
{
    BaseRaycaster* module = TalvexSelf(self)->pointerCurrentRaycast.module;
    return Object_op_Equality(module, nullptr) ? nullptr : BaseRaycaster_get_eventCamera(module);
}
Camera* PointerEventData_get_pressEventCamera(PointerEventData* self)
{
    BaseRaycaster* module = TalvexSelf(self)->pointerPressRaycast.module;
    return Object_op_Equality(module, nullptr) ? nullptr : BaseRaycaster_get_eventCamera(module);
}
bool PointerEventData_IsPointerMoving(PointerEventData* self) { return Vector2_SqrMagnitude(TalvexSelf(self)->delta) > 0.0f; }
bool PointerEventData_IsScrolling(PointerEventData* self) { return Vector2_SqrMagnitude(TalvexSelf(self)->scrollDelta) > 0.0f; }
TalvexString* PointerEventData_ToString(PointerEventData* self)
{
    using UI::UIString;
    TalvexObject* lines[][2] = {
        {UIString("PointerEventData.Position"), TextOfValue(self->position)},
        {UIString("PointerEventData.Delta"), TextOfValue(self->delta)},
        {UIString("PointerEventData.EligibleForClick"), TextOfValue(self->eligibleForClick)},
        {UIString("PointerEventData.PointerEnter"), TextOf(self->pointerEnter)},
        {UIString("PointerEventData.PointerPress"), TextOf(self->m_PointerPress)},
        {UIString("PointerEventData.LastPress"), TextOf(self->lastPress)},
        {UIString("PointerEventData.PointerDrag"), TextOf(self->pointerDrag)},
        {UIString("PointerEventData.UseDragThreshold"), TextOfValue(self->useDragThreshold)},
    };
    TalvexString* text = TalvexStringNew("");
    for (auto& line : lines)
        text = TalvexString_Concat(TalvexString_Concat(text, static_cast<TalvexString*>(line[0])),
                                   TalvexString_Concat(static_cast<TalvexString*>(line[1]), TalvexStringNew("\n")));
    return text;
}

// ---- EventSystem -----------------------------------------------------------------------------
EventSystem* EventSystem_get_current() { return SystemStatics()->current; }

void EventSystem_UpdateModules(EventSystem* self)
{
    GameObject_GetComponents<BaseInputModule>(Component_get_gameObject(self), self->m_SystemInputModules);
    for (int32_t i = TalvexList_get_Count(self->m_SystemInputModules) - 1; i >= 0; --i)
    {
        BaseInputModule* module = TalvexList_get_Item(self->m_SystemInputModules, i);
        if (Object_op_Equality(module, nullptr) || !UIBehaviour_IsActive(module))
            TalvexList_RemoveAt(self->m_SystemInputModules, i);
    }
}

BaseEventData* EventSystem_get_baseEventDataCache(EventSystem* self)
{
    if (self->m_DummyData == nullptr)
        self->m_DummyData = BaseEventData_New(self);
    return self->m_DummyData;
}

void EventSystem_SetSelectedGameObject(EventSystem* self, GameObject* selected, BaseEventData* pointer)
{
    if (self->m_SelectionGuard)
    {
        TalvexString* text = TalvexString_Concat(UI::UIString("EventSystem.NestedSelectionPrefix"),
                                                 TalvexString_Concat(TextOf(selected), UI::UIString("EventSystem.NestedSelectionSuffix")));
        Debug_LogError(text, self);
        return;
    }
    self->m_SelectionGuard = true;
    if (Object_op_Equality(selected, self->m_CurrentSelected))
    {
        self->m_SelectionGuard = false;
        return;
    }
    ExecuteEvents_Execute<IDeselectHandler>(self->m_CurrentSelected, pointer, ExecuteEvents_get_deselectHandler());
    self->m_CurrentSelected = selected;
    ExecuteEvents_Execute<ISelectHandler>(self->m_CurrentSelected, pointer, ExecuteEvents_get_selectHandler());
    self->m_SelectionGuard = false;
}

void EventSystem_SetSelectedGameObject(EventSystem* self, GameObject* selected)
{
    EventSystem_SetSelectedGameObject(self, selected, EventSystem_get_baseEventDataCache(self));
}

int32_t EventSystem_RaycastComparer(RaycastResult lhs, RaycastResult rhs)
{
    if (Object_op_Inequality(lhs.module, rhs.module))
    {
        Camera* lhsCamera = BaseRaycaster_get_eventCamera(lhs.module);
        Camera* rhsCamera = BaseRaycaster_get_eventCamera(rhs.module);
        if (Object_op_Inequality(lhsCamera, nullptr) && Object_op_Inequality(rhsCamera, nullptr))
        {
            const float lhsDepth = Camera_get_depth(lhsCamera);
            const float rhsDepth = Camera_get_depth(rhsCamera);
            if (lhsDepth != rhsDepth)
                return lhsDepth < rhsDepth ? 1 : -1;
        }
        const int32_t sortOrder = CompareDescending(BaseRaycaster_get_sortOrderPriority(lhs.module), BaseRaycaster_get_sortOrderPriority(rhs.module));
        if (sortOrder != 0)
            return sortOrder;
        const int32_t renderOrder = CompareDescending(BaseRaycaster_get_renderOrderPriority(lhs.module), BaseRaycaster_get_renderOrderPriority(rhs.module));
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

void EventSystem_RaycastAll(EventSystem*, PointerEventData* eventData, TalvexList<RaycastResult>* raycastResults)
{
    TalvexList_Clear(raycastResults);
    TalvexList<BaseRaycaster*>* raycasters = RaycasterManager_GetRaycasters();
    for (int32_t i = 0; i < TalvexList_get_Count(raycasters); ++i)
    {
        BaseRaycaster* raycaster = TalvexList_get_Item(raycasters, i);
        if (Object_op_Equality(raycaster, nullptr) || !UIBehaviour_IsActive(raycaster))
            continue;
        BaseRaycaster_Raycast(raycaster, eventData, raycastResults);
    }
    if (TalvexList_get_Count(raycastResults) > 1)
        TalvexList_Sort(raycastResults, SystemStatics()->s_RaycastComparer);
}

bool EventSystem_IsPointerOverGameObject(EventSystem* self, int32_t pointerId)
{
    if (self->m_CurrentInputModule == nullptr)
        return false;
    return BaseInputModule_IsPointerOverGameObject(self->m_CurrentInputModule, pointerId);
}

TalvexString* EventSystem_ToString(EventSystem* self)
{
    TalvexString* newline = TalvexStringNew("\n");
    TalvexString* text = TalvexString_Concat(TalvexString_Concat(UI::UIString("EventSystem.SelectedLabel"), TextOf(self->m_CurrentSelected)), newline);
    text = TalvexString_Concat(text, TalvexString_Concat(newline, newline));
    TalvexString* module = self->m_CurrentInputModule != nullptr ? TalvexObject_ToString(self->m_CurrentInputModule) : UI::UIString("EventSystem.NoModule");
    return TalvexString_Concat(text, TalvexString_Concat(module, newline));
}

// A destroyed system left as current (its OnDisable cut short) counts as none.
void EventSystem_OnEnable(EventSystem* self)
{
    if (Object_op_Equality(EventSystem_get_current(), nullptr))
        EventSystem_set_current(self);
}

void EventSystem_OnDisable(EventSystem* self)
{
    if (self->m_CurrentInputModule != nullptr)
    {
        BaseInputModule_DeactivateModule(self->m_CurrentInputModule);
        self->m_CurrentInputModule = nullptr;
    }
    if (EventSystem_get_current() == self)
        EventSystem_set_current(nullptr);
}

void EventSystem_Update(EventSystem* self)
{
    if (EventSystem_get_current() != self)
        return;
    EventSystem_TickModules(self);
    bool changedModule = false;
    TalvexList<BaseInputModule*>* modules = self->m_SystemInputModules;
    for (int32_t i = 0; i < TalvexList_get_Count(modules); ++i)
    {
        BaseInputModule* module = TalvexList_get_Item(modules, i);
        if (BaseInputModule_IsModuleSupported(module) && BaseInputModule_ShouldActivateModule(module))
        {
            if (self->m_CurrentInputModule != module)
            {
                EventSystem_ChangeEventModule(self, module);
                changedModule = true;
            }
            break;
        }
    }
    if (self->m_CurrentInputModule == nullptr)
    {
        for (int32_t i = 0; i < TalvexList_get_Count(modules); ++i)
        {
            BaseInputModule* module = TalvexList_get_Item(modules, i);
            if (BaseInputModule_IsModuleSupported(module))
            {
                EventSystem_ChangeEventModule(self, module);
                changedModule = true;
                break;
            }
        }
    }
    if (!changedModule && self->m_CurrentInputModule != nullptr)
        BaseInputModule_Process(self->m_CurrentInputModule);
}
TALVEX_ENUM_CLASS(MoveDirection, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.EventSystems", "MoveDirection")
TALVEX_ENUM_CLASS(EventHandle, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.EventSystems", "EventHandle")
TALVEX_ENUM_CLASS(InputButton, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.EventSystems", "PointerEventData+InputButton")
TALVEX_ENUM_CLASS(FramePressState, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.EventSystems", "PointerEventData+FramePressState")
} // namespace KyrelEngine::EventSystems

using namespace KyrelEngine::EventSystems;
using KyrelEngine::GameObject;


TALVEX_CLASS(UIBehaviour, KyrelEngine::TalvexBehaviour, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.EventSystems", "UIBehaviour", kTalvexTypeAttrPublic | kTalvexTypeAttrAbstract)
{
    TALVEX_VIRTUAL_METHOD("Awake", UIBehaviour_Nothing, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("OnEnable", UIBehaviour_Nothing, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("Start", UIBehaviour_Nothing, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("OnDisable", UIBehaviour_Nothing, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("OnDestroy", UIBehaviour_Nothing, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("IsActive", UIBehaviour_IsActiveImpl, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnRectTransformDimensionsChange", UIBehaviour_Nothing, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("OnBeforeTransformParentChanged", UIBehaviour_Nothing, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("OnTransformParentChanged", UIBehaviour_Nothing, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("OnDidApplyAnimationProperties", UIBehaviour_Nothing, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("OnCanvasGroupChanged", UIBehaviour_Nothing, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("OnCanvasHierarchyChanged", UIBehaviour_Nothing, kTalvexMethodFamily);
    TALVEX_METHOD("IsDestroyed", UIBehaviour_IsDestroyed, kTalvexMethodPublic);
}

TALVEX_CLASS(BaseRaycaster, UIBehaviour, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.EventSystems", "BaseRaycaster", kTalvexTypeAttrPublic | kTalvexTypeAttrAbstract)
{
    TALVEX_ABSTRACT_METHOD("Raycast", void(PointerEventData*, TalvexList<RaycastResult>*), kTalvexMethodPublic);
    TALVEX_ABSTRACT_METHOD("get_eventCamera", KyrelEngine::Camera*(), kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_priority", BaseRaycaster_get_priority, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_sortOrderPriority", BaseRaycaster_LowestPriority, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_renderOrderPriority", BaseRaycaster_LowestPriority, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnEnable", BaseRaycaster_OnEnable, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("OnDisable", BaseRaycaster_OnDisable, kTalvexMethodFamily);
}

TALVEX_CLASS(RaycasterManager, TalvexObject, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.EventSystems", "RaycasterManager", kTalvexTypeAttrAbstract | kTalvexTypeAttrSealed)
{
    TALVEX_STATIC_FIELDS(RaycasterManagerStatics);
    TALVEX_STATIC_FIELD(RaycasterManagerStatics, s_Raycasters, kTalvexFieldPrivate | kTalvexFieldInitOnly);
    TALVEX_STATIC_CONSTRUCTOR(RaycasterManager_cctor);
    TALVEX_STATIC_METHOD("AddRaycaster", RaycasterManager_AddRaycaster, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("RemoveRaycasters", RaycasterManager_RemoveRaycasters, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("GetRaycasters", RaycasterManager_GetRaycasters, kTalvexMethodPublic);
}

TALVEX_VALUE_TYPE_CLASS(RaycastResult, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.EventSystems", "RaycastResult", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(m_GameObject, kTalvexFieldPrivate);
    TALVEX_FIELD(module, kTalvexFieldPublic);
    TALVEX_FIELD(distance, kTalvexFieldPublic);
    TALVEX_FIELD(index, kTalvexFieldPublic);
    TALVEX_FIELD(depth, kTalvexFieldPublic);
    TALVEX_FIELD(sortingLayer, kTalvexFieldPublic);
    TALVEX_FIELD(sortingOrder, kTalvexFieldPublic);
    TALVEX_FIELD(worldPosition, kTalvexFieldPublic);
    TALVEX_FIELD(worldNormal, kTalvexFieldPublic);
    TALVEX_METHOD("get_isValid", RaycastResult_get_isValid, kTalvexMethodPublic);
    TALVEX_METHOD("Clear", RaycastResult_Clear, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("ToString", RaycastResult_ToString, kTalvexMethodPublic);
}

TALVEX_CLASS(BaseEventData, TalvexObject, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.EventSystems", "BaseEventData", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(m_EventSystem, kTalvexFieldPrivate | kTalvexFieldInitOnly);
    TALVEX_FIELD(m_Used, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(BaseEventData_ctor);
    TALVEX_METHOD("Reset", BaseEventData_Reset, kTalvexMethodPublic);
    TALVEX_METHOD("Use", BaseEventData_Use, kTalvexMethodPublic);
    TALVEX_METHOD("get_used", BaseEventData_get_used, kTalvexMethodPublic);
    TALVEX_METHOD("get_currentInputModule", BaseEventData_get_currentInputModule, kTalvexMethodPublic);
    TALVEX_METHOD("get_selectedObject", BaseEventData_get_selectedObject, kTalvexMethodPublic);
    TALVEX_METHOD("set_selectedObject", BaseEventData_set_selectedObject, kTalvexMethodPublic);
}

TALVEX_CLASS(AxisEventData, BaseEventData, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.EventSystems", "AxisEventData", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD_NAMED("<moveVector>k__BackingField", moveVector, kTalvexFieldPrivate);
    TALVEX_FIELD_NAMED("<moveDir>k__BackingField", moveDir, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(AxisEventData_ctor);
}

TALVEX_CLASS(PointerEventData, BaseEventData, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.EventSystems", "PointerEventData", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(m_PointerPress, kTalvexFieldPrivate);
    TALVEX_FIELD_NAMED("<pointerEnter>k__BackingField", pointerEnter, kTalvexFieldPrivate);
    TALVEX_FIELD_NAMED("<lastPress>k__BackingField", lastPress, kTalvexFieldPrivate);
    TALVEX_FIELD_NAMED("<rawPointerPress>k__BackingField", rawPointerPress, kTalvexFieldPrivate);
    TALVEX_FIELD_NAMED("<pointerDrag>k__BackingField", pointerDrag, kTalvexFieldPrivate);
    TALVEX_FIELD_NAMED("<pointerCurrentRaycast>k__BackingField", pointerCurrentRaycast, kTalvexFieldPrivate);
    TALVEX_FIELD_NAMED("<pointerPressRaycast>k__BackingField", pointerPressRaycast, kTalvexFieldPrivate);
    TALVEX_FIELD_NAMED("<eligibleForClick>k__BackingField", eligibleForClick, kTalvexFieldPrivate);
    TALVEX_FIELD_NAMED("<pointerId>k__BackingField", pointerId, kTalvexFieldPrivate);
    TALVEX_FIELD_NAMED("<position>k__BackingField", position, kTalvexFieldPrivate);
    TALVEX_FIELD_NAMED("<delta>k__BackingField", delta, kTalvexFieldPrivate);
    TALVEX_FIELD_NAMED("<pressPosition>k__BackingField", pressPosition, kTalvexFieldPrivate);
    TALVEX_FIELD_NAMED("<worldPosition>k__BackingField", worldPosition, kTalvexFieldPrivate);
    TALVEX_FIELD_NAMED("<worldNormal>k__BackingField", worldNormal, kTalvexFieldPrivate);
    TALVEX_FIELD_NAMED("<clickTime>k__BackingField", clickTime, kTalvexFieldPrivate);
    TALVEX_FIELD_NAMED("<clickCount>k__BackingField", clickCount, kTalvexFieldPrivate);
    TALVEX_FIELD_NAMED("<scrollDelta>k__BackingField", scrollDelta, kTalvexFieldPrivate);
    TALVEX_FIELD_NAMED("<useDragThreshold>k__BackingField", useDragThreshold, kTalvexFieldPrivate);
    TALVEX_FIELD_NAMED("<dragging>k__BackingField", dragging, kTalvexFieldPrivate);
    TALVEX_FIELD_NAMED("<button>k__BackingField", button, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(PointerEventData_ctor);
    TALVEX_METHOD("get_pointerPress", PointerEventData_get_pointerPress, kTalvexMethodPublic);
    TALVEX_METHOD("set_pointerPress", PointerEventData_set_pointerPress, kTalvexMethodPublic);
    TALVEX_METHOD("get_enterEventCamera", PointerEventData_get_enterEventCamera, kTalvexMethodPublic);
    TALVEX_METHOD("get_pressEventCamera", PointerEventData_get_pressEventCamera, kTalvexMethodPublic);
    TALVEX_METHOD("IsPointerMoving", PointerEventData_IsPointerMoving, kTalvexMethodPublic);
    TALVEX_METHOD("IsScrolling", PointerEventData_IsScrolling, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("ToString", PointerEventData_ToString, kTalvexMethodPublic);
}

TALVEX_CLASS(EventSystem, UIBehaviour, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.EventSystems", "EventSystem", kTalvexTypeAttrPublic)
{
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::AddComponentMenu, "Event/Event System");
    TALVEX_FIELD(m_SystemInputModules, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_CurrentInputModule, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_FirstSelected, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::FormerlySerializedAsAttribute, "m_Selected");
    TALVEX_FIELD(m_sendNavigationEvents, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_DragThreshold, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);
    TALVEX_FIELD(m_CurrentSelected, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_SelectionGuard, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(m_DummyData, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_STATIC_FIELDS(EventSystemStatics);
    TALVEX_STATIC_FIELD(EventSystemStatics, s_RaycastComparer, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(EventSystemStatics, current, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(EventSystem_ctor);
    TALVEX_STATIC_CONSTRUCTOR(EventSystem_cctor);
    TALVEX_STATIC_METHOD("get_current", EventSystem_get_current, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("set_current", EventSystem_set_current, kTalvexMethodPrivate);
    TALVEX_METHOD("get_sendNavigationEvents", EventSystem_get_sendNavigationEvents, kTalvexMethodPublic);
    TALVEX_METHOD("set_sendNavigationEvents", EventSystem_set_sendNavigationEvents, kTalvexMethodPublic);
    TALVEX_METHOD("get_pixelDragThreshold", EventSystem_get_pixelDragThreshold, kTalvexMethodPublic);
    TALVEX_METHOD("set_pixelDragThreshold", EventSystem_set_pixelDragThreshold, kTalvexMethodPublic);
    TALVEX_METHOD("get_currentInputModule", EventSystem_get_currentInputModule, kTalvexMethodPublic);
    TALVEX_METHOD("get_firstSelectedGameObject", EventSystem_get_firstSelectedGameObject, kTalvexMethodPublic);
    TALVEX_METHOD("set_firstSelectedGameObject", EventSystem_set_firstSelectedGameObject, kTalvexMethodPublic);
    TALVEX_METHOD("get_currentSelectedGameObject", EventSystem_get_currentSelectedGameObject, kTalvexMethodPublic);
    TALVEX_METHOD("get_lastSelectedGameObject", EventSystem_get_lastSelectedGameObject, kTalvexMethodPublic);
    TALVEX_METHOD("get_alreadySelecting", EventSystem_get_alreadySelecting, kTalvexMethodPublic);
    TALVEX_METHOD("get_baseEventDataCache", EventSystem_get_baseEventDataCache, kTalvexMethodPrivate);
    TALVEX_METHOD("UpdateModules", EventSystem_UpdateModules, kTalvexMethodPublic);
    TALVEX_METHOD("SetSelectedGameObject", EventSystem_SetSelected2, kTalvexMethodPublic);
    TALVEX_METHOD("SetSelectedGameObject", EventSystem_SetSelected1, kTalvexMethodPublic);
    TALVEX_METHOD("RaycastAll", EventSystem_RaycastAll, kTalvexMethodPublic);
    TALVEX_METHOD("IsPointerOverGameObject", EventSystem_IsPointerOverGameObject0, kTalvexMethodPublic);
    TALVEX_METHOD("IsPointerOverGameObject", EventSystem_IsPointerOverGameObject, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("RaycastComparer", EventSystem_RaycastComparer, kTalvexMethodPrivate);
    TALVEX_VIRTUAL_METHOD("OnEnable", EventSystem_OnEnable, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("OnDisable", EventSystem_OnDisable, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("Update", EventSystem_Update, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("ToString", EventSystem_ToString, kTalvexMethodPublic);
}
