#pragma once
// KyrelEngine.EventSystems.ExecuteEvents: UI events delivered by interface. Every enabled
// component of the target that implements the handler interface gets the event, in component
// order; ExecuteHierarchy bubbles it up to the first object that handles it.
#include "scripting/ui/EventSystems.h"

namespace KyrelEngine::EventSystems
{
struct IEventSystemHandler : TalvexObject { TALVEX_INTERFACE(IEventSystemHandler); };

#define KYREL_UI_HANDLERS(HANDLER) \
    HANDLER(IPointerEnterHandler, OnPointerEnter, PointerEventData, pointerEnterHandler) \
    HANDLER(IPointerExitHandler, OnPointerExit, PointerEventData, pointerExitHandler) \
    HANDLER(IPointerDownHandler, OnPointerDown, PointerEventData, pointerDownHandler) \
    HANDLER(IPointerUpHandler, OnPointerUp, PointerEventData, pointerUpHandler) \
    HANDLER(IPointerClickHandler, OnPointerClick, PointerEventData, pointerClickHandler) \
    HANDLER(IInitializePotentialDragHandler, OnInitializePotentialDrag, PointerEventData, initializePotentialDrag) \
    HANDLER(IBeginDragHandler, OnBeginDrag, PointerEventData, beginDragHandler) \
    HANDLER(IDragHandler, OnDrag, PointerEventData, dragHandler) \
    HANDLER(IEndDragHandler, OnEndDrag, PointerEventData, endDragHandler) \
    HANDLER(IDropHandler, OnDrop, PointerEventData, dropHandler) \
    HANDLER(IScrollHandler, OnScroll, PointerEventData, scrollHandler) \
    HANDLER(IUpdateSelectedHandler, OnUpdateSelected, BaseEventData, updateSelectedHandler) \
    HANDLER(ISelectHandler, OnSelect, BaseEventData, selectHandler) \
    HANDLER(IDeselectHandler, OnDeselect, BaseEventData, deselectHandler) \
    HANDLER(IMoveHandler, OnMove, AxisEventData, moveHandler) \
    HANDLER(ISubmitHandler, OnSubmit, BaseEventData, submitHandler) \
    HANDLER(ICancelHandler, OnCancel, BaseEventData, cancelHandler)

#define KYREL_UI_HANDLER_STRUCT(Interface, Operation, Record, accessor) \
    struct Interface : IEventSystemHandler { TALVEX_INTERFACE(Interface); };
KYREL_UI_HANDLERS(KYREL_UI_HANDLER_STRUCT)
#undef KYREL_UI_HANDLER_STRUCT

// ExecuteEvents.EventFunction`1: (handler, eventData) -> void.
template<typename T1>
struct EventFunction : TalvexMulticastDelegate { TALVEX_OBJECT(EventFunction); };

struct ExecuteEvents : TalvexObject { TALVEX_OBJECT(ExecuteEvents); };
struct ExecuteEventsStatics
{
#define KYREL_UI_HANDLER_FIELD(Interface, Operation, Record, accessor) EventFunction<Interface*>* s_##Operation;
    KYREL_UI_HANDLERS(KYREL_UI_HANDLER_FIELD)
#undef KYREL_UI_HANDLER_FIELD
    UI::ObjectPool<TalvexList<IEventSystemHandler*>*>* s_HandlerListPool;
    TalvexList<Transform*>* s_InternalTransformList;
};
ExecuteEventsStatics* ExecuteEvents_Statics();

// The seventeen functors.
#define KYREL_UI_HANDLER_ACCESSOR(Interface, Operation, Record, accessor) \
    inline EventFunction<Interface*>* ExecuteEvents_get_##accessor() { return ExecuteEvents_Statics()->s_##Operation; }
KYREL_UI_HANDLERS(KYREL_UI_HANDLER_ACCESSOR)
#undef KYREL_UI_HANDLER_ACCESSOR

// Runs a functor on one handler; what it raises passes on.
void ExecuteEvents_Invoke(TalvexMulticastDelegate* functor, IEventSystemHandler* handler, BaseEventData* eventData);
// Logs what a handler raised (the delivery goes on).
void ExecuteEvents_LogHandlerException(const TalvexExceptionWrapper& error);
void ExecuteEvents_LogCastFailure(const TalvexExceptionWrapper& error, TalvexClass* expected, IEventSystemHandler* handler);
bool ExecuteEvents_ShouldSendToComponent(Component* component, TalvexClass* handlerClass);
// A type test whose answers are kept per pair of classes; the object is not null.
bool ExecuteEvents_IsInstance(TalvexObject* object, TalvexClass* klass);
void ExecuteEvents_GetEventList(GameObject* go, TalvexList<IEventSystemHandler*>* results, TalvexClass* handlerClass);
void ExecuteEvents_GetEventChain(GameObject* root, TalvexList<Transform*>* eventChain);

template<typename T>
void ExecuteEvents_GetEventList(GameObject* go, TalvexList<IEventSystemHandler*>* results)
{
    ExecuteEvents_GetEventList(go, results, TalvexClassOf<T>());
}

template<typename T>
bool ExecuteEvents_Execute(GameObject* target, BaseEventData* eventData, EventFunction<T*>* functor)
{
    UI::ObjectPool<TalvexList<IEventSystemHandler*>*>* pool = ExecuteEvents_Statics()->s_HandlerListPool;
    TalvexList<IEventSystemHandler*>* internalHandlers = UI::ObjectPool_Get(pool);
    ExecuteEvents_GetEventList<T>(target, internalHandlers);
    const int32_t count = internalHandlers->Count();
    for (int32_t i = 0; i < count; ++i)
    {
        IEventSystemHandler* handler = internalHandlers->Item(i);
        T* typed;
        try
        {
            typed = handler != nullptr && ExecuteEvents_IsInstance(handler, TalvexClassOf<T>()) ? reinterpret_cast<T*>(handler) : TalvexCast<T>(handler);
        }
        catch (const TalvexExceptionWrapper& error)
        {
            ExecuteEvents_LogCastFailure(error, TalvexClassOf<T>(), handler);
            continue;
        }
        try
        {
            ExecuteEvents_Invoke(functor, typed, eventData);
        }
        catch (const TalvexExceptionWrapper& error)
        {
            ExecuteEvents_LogHandlerException(error);
        }
    }
    UI::ObjectPool_Release(pool, internalHandlers);
    return count > 0;
}

template<typename T>
bool ExecuteEvents_CanHandleEvent(GameObject* go)
{
    UI::ObjectPool<TalvexList<IEventSystemHandler*>*>* pool = ExecuteEvents_Statics()->s_HandlerListPool;
    TalvexList<IEventSystemHandler*>* internalHandlers = UI::ObjectPool_Get(pool);
    ExecuteEvents_GetEventList<T>(go, internalHandlers);
    const int32_t count = internalHandlers->Count();
    UI::ObjectPool_Release(pool, internalHandlers);
    return count != 0;
}

template<typename T>
GameObject* ExecuteEvents_ExecuteHierarchy(GameObject* root, BaseEventData* eventData, EventFunction<T*>* callbackFunction)
{
    TalvexList<Transform*>* chain = ExecuteEvents_Statics()->s_InternalTransformList;
    ExecuteEvents_GetEventChain(root, chain);
    for (int32_t i = 0; i < chain->Count(); ++i)
    {
        Transform* transform = chain->Item(i);
        GameObject* gameObject = transform->gameObject();
        if (ExecuteEvents_Execute<T>(gameObject, eventData, callbackFunction))
            return gameObject;
    }
    return nullptr;
}

template<typename T>
GameObject* ExecuteEvents_GetEventHandler(GameObject* root)
{
    if (!Alive(root))
        return nullptr;
    for (Transform* t = root->transform(); t != nullptr; t = t->parent())
    {
        GameObject* gameObject = t->gameObject();
        if (ExecuteEvents_CanHandleEvent<T>(gameObject))
            return gameObject;
    }
    return nullptr;
}

// The handler operations, dispatched to the handler's class.
#define KYREL_UI_HANDLER_CALL(Interface, Operation, Record, accessor) \
    void Interface##_##Operation(Interface* self, Record* eventData);
KYREL_UI_HANDLERS(KYREL_UI_HANDLER_CALL)
#undef KYREL_UI_HANDLER_CALL
} // namespace KyrelEngine::EventSystems

TALVEX_GENERIC_CLASS1(KyrelEngine::EventSystems::EventFunction, TalvexMulticastDelegate, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.EventSystems",
                      "ExecuteEvents+EventFunction`1", kTalvexTypeAttrPublic | kTalvexTypeAttrSealed)
{
    using Members = TalvexDelegateMembers<KyrelEngine::EventSystems::EventFunction<T1>, void, T1, KyrelEngine::EventSystems::BaseEventData*>;
    TALVEX_DELEGATE_MEMBERS(Members);
}
