/*
 * Declares the handler interfaces and holds the templates that deliver events to them. One table
 * drives the interfaces, the functor fields and their accessors, so they stay in step. Execute
 * borrows a list from the shared pool, lets GetEventList fill it, runs the functor on each handler
 * and gives the list back; CanHandleEvent does the same without running anything. ExecuteHierarchy
 * and GetEventHandler climb the parents with these two and stop at the first object that has a
 * handler.
 */
#pragma once
// KyrelEngine.EventSystems.ExecuteEvents: UI events delivered by interface. Every enabled
// component of the target that implements the handler interface gets the event, in component
// order; ExecuteHierarchy bubbles it up to the first object that handles it.
#include "scripting/ui/EventSystems.h"

namespace KyrelEngine::EventSystems
{
// The common base of the handler interfaces lets one list type and one pool serve all of them.
struct IEventSystemHandler : TalvexObject { TALVEX_REGISTERED_IN(EventHandlerInterfaces); TALVEX_INTERFACE(IEventSystemHandler); };

// The columns are the interface, its operation, the record class and the accessor. The row for
// IDragHandler gives the struct IDragHandler, the field s_OnDrag and the accessor dragHandler(). A
// new row also needs a matching one in EventTrigger's own table, because that class implements
// every interface listed here.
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

// Named ahead because Statics() returns a pointer to it; the accessors that read its fields are
// defined after the full struct.
struct ExecuteEventsStatics;
struct ExecuteEvents : TalvexObject
{
    static ExecuteEventsStatics* Statics();
    // Runs a functor on one handler; what it raises passes on.
    static void Invoke(TalvexMulticastDelegate* functor, IEventSystemHandler* handler, BaseEventData* eventData);
    // Logs what a handler raised (the delivery goes on).
    static void LogHandlerException(const TalvexExceptionWrapper& error);
    // Logs a new error that names both classes and keeps the original as its inner exception.
    static void LogCastFailure(const TalvexExceptionWrapper& error, TalvexClass* expected, IEventSystemHandler* handler);
    // True for a component that implements the interface and, if it is a Behaviour, is active and
    // enabled.
    static bool ShouldSendToComponent(Component* component, TalvexClass* handlerClass);
    // A type test whose answers are kept per pair of classes; the object is not null.
    static bool IsInstance(TalvexObject* object, TalvexClass* klass);
    // Adds to what the list already holds; a null list raises an argument error.
    static void GetEventList(GameObject* go, TalvexList<IEventSystemHandler*>* results, TalvexClass* handlerClass);
    // Replaces the contents of the list with the object's own transform followed by its parents.
    static void GetEventChain(GameObject* root, TalvexList<Transform*>* eventChain);
    template<typename T>
    static void GetEventList(GameObject* go, TalvexList<IEventSystemHandler*>* results);
    // Returns whether the target had a handler at all, not whether one of them succeeded.
    template<typename T>
    static bool Execute(GameObject* target, BaseEventData* eventData, EventFunction<T*>* functor);
    template<typename T>
    static bool CanHandleEvent(GameObject* go);
    // Returns the object that took the event, or null if none on the way up has a handler.
    template<typename T>
    static GameObject* ExecuteHierarchy(GameObject* root, BaseEventData* eventData, EventFunction<T*>* callbackFunction);
    // Finds the object that ExecuteHierarchy would stop at, without sending anything.
    template<typename T>
    static GameObject* GetEventHandler(GameObject* root);
    // The seventeen functors.
#define KYREL_UI_HANDLER_ACCESSOR(Interface, Operation, Record, accessor) static EventFunction<Interface*>* accessor();
    KYREL_UI_HANDLERS(KYREL_UI_HANDLER_ACCESSOR)
#undef KYREL_UI_HANDLER_ACCESSOR
    TALVEX_OBJECT(ExecuteEvents);
};
// State shared by all the templates below, filled once by the static constructor.
struct ExecuteEventsStatics
{
// The fields are named after the operation, not the interface; the static constructor and the
// class registration build the same names from the same column.
#define KYREL_UI_HANDLER_FIELD(Interface, Operation, Record, accessor) EventFunction<Interface*>* s_##Operation;
    KYREL_UI_HANDLERS(KYREL_UI_HANDLER_FIELD)
#undef KYREL_UI_HANDLER_FIELD
    UI::ObjectPool<TalvexList<IEventSystemHandler*>*>* s_HandlerListPool;
    TalvexList<Transform*>* s_InternalTransformList;
};

#define KYREL_UI_HANDLER_ACCESSOR(Interface, Operation, Record, accessor) \
    inline EventFunction<Interface*>* ExecuteEvents::accessor() { return Statics()->s_##Operation; }
KYREL_UI_HANDLERS(KYREL_UI_HANDLER_ACCESSOR)
#undef KYREL_UI_HANDLER_ACCESSOR

template<typename T>
void ExecuteEvents::GetEventList(GameObject* go, TalvexList<IEventSystemHandler*>* results)
{
    GetEventList(go, results, TalvexClassOf<T>());
}

template<typename T>
bool ExecuteEvents::Execute(GameObject* target, BaseEventData* eventData, EventFunction<T*>* functor)
{
    UI::ObjectPool<TalvexList<IEventSystemHandler*>*>* pool = Statics()->s_HandlerListPool;
    // The list belongs to this call until it is released, so a handler that sends another event
    // while it runs works on a different list.
    TalvexList<IEventSystemHandler*>* internalHandlers = pool->Get();
    GetEventList<T>(target, internalHandlers);
    const int32_t count = internalHandlers->Count();
    for (int32_t i = 0; i < count; ++i)
    {
        IEventSystemHandler* handler = internalHandlers->Item(i);
        T* typed;
        try
        {
            // Handlers that pass the kept type test are converted without a further check. The
            // checked cast is left for the rest, so that its error can be caught and logged.
            typed = handler != nullptr && IsInstance(handler, TalvexClassOf<T>()) ? reinterpret_cast<T*>(handler) : TalvexCast<T>(handler);
        }
        catch (const TalvexExceptionWrapper& error)
        {
            LogCastFailure(error, TalvexClassOf<T>(), handler);
            // The handler is skipped but still counts towards the result.
            continue;
        }
        try
        {
            Invoke(functor, typed, eventData);
        }
        catch (const TalvexExceptionWrapper& error)
        {
            LogHandlerException(error);
        }
    }
    // Script errors from the cast and from the handlers are caught inside the loop, so they do not
    // keep the list from going back to the pool.
    pool->Release(internalHandlers);
    // Two handlers that both raise still give true, and ExecuteHierarchy then stops at this
    // object.
    return count > 0;
}

template<typename T>
bool ExecuteEvents::CanHandleEvent(GameObject* go)
{
    UI::ObjectPool<TalvexList<IEventSystemHandler*>*>* pool = Statics()->s_HandlerListPool;
    TalvexList<IEventSystemHandler*>* internalHandlers = pool->Get();
    GetEventList<T>(go, internalHandlers);
    // The count is read before the release, because afterwards the list belongs to the pool again.
    const int32_t count = internalHandlers->Count();
    pool->Release(internalHandlers);
    return count != 0;
}

template<typename T>
GameObject* ExecuteEvents::ExecuteHierarchy(GameObject* root, BaseEventData* eventData, EventFunction<T*>* callbackFunction)
{
    TalvexList<Transform*>* chain = Statics()->s_InternalTransformList;
    GetEventChain(root, chain);
    for (int32_t i = 0; i < chain->Count(); ++i)
    {
        Transform* transform = chain->Item(i);
        GameObject* gameObject = transform->gameObject();
        // A handler may itself call ExecuteHierarchy and refill the shared chain. By then this
        // call has found a handler and returns true, so the loop does not read the chain again;
        // the object to return is already held in a local.
        if (Execute<T>(gameObject, eventData, callbackFunction))
            return gameObject;
    }
    return nullptr;
}

template<typename T>
GameObject* ExecuteEvents::GetEventHandler(GameObject* root)
{
    if (!Alive(root))
        return nullptr;
    // No handler runs during this search, so the parents can be followed directly, without the
    // shared chain. For a child without a T under a parent with an enabled one, the result is the
    // parent.
    for (Transform* t = root->transform(); t != nullptr; t = t->parent())
    {
        GameObject* gameObject = t->gameObject();
        if (CanHandleEvent<T>(gameObject))
            return gameObject;
    }
    return nullptr;
}

// The handler operations, dispatched to the handler's class.
#define KYREL_UI_HANDLER_CALL(Interface, Operation, Record, accessor) \
    void Interface##_##Operation(Interface* self, Record* eventData);
// Gives other code a plain function per operation, such as IDragHandler_OnDrag; the bodies are
// generated from the same table in the source file.
KYREL_UI_HANDLERS(KYREL_UI_HANDLER_CALL)
#undef KYREL_UI_HANDLER_CALL
} // namespace KyrelEngine::EventSystems

// The name in the metadata marks the delegate as nested in ExecuteEvents with one type parameter.
// Its signature comes from Members: the handler as T1, then a BaseEventData, returning nothing.
TALVEX_GENERIC_CLASS1(KyrelEngine::EventSystems::EventFunction, TalvexMulticastDelegate, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.EventSystems",
                      "ExecuteEvents+EventFunction`1", kTalvexTypeAttrPublic | kTalvexTypeAttrSealed)
{
    using Members = TalvexDelegateMembers<KyrelEngine::EventSystems::EventFunction<T1>, void, T1, KyrelEngine::EventSystems::BaseEventData*>;
    TALVEX_DELEGATE_MEMBERS(Members);
}
