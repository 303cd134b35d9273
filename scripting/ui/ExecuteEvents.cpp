/*
 * Finds the components that should get a UI event and calls them through their handler interfaces.
 * The static constructor builds one functor per interface, bound to a small function that checks
 * the record's type and then makes the interface call. The templates in the header take such a
 * functor, collect the handlers with GetEventList and run the functor on each through Invoke, and
 * they log through the two Log functions what is raised there. The list pool and the transform
 * list that they work with are also made by the static constructor.
 */
#include "scripting/engine/ScriptMembers.h"
#include "scripting/ui/ExecuteEvents.h"

namespace KyrelEngine::EventSystems
{
namespace
{
// The handlers' one operation each, through the interface.
#define KYREL_UI_HANDLER_VIRTUAL(Interface, Operation, Record, accessor) \
    using Interface##Call = TalvexVirtual<Interface, #Operation, void(Record*)>;
// The row for IDragHandler gives the alias IDragHandlerCall, which finds the operation by its name
// "OnDrag".
KYREL_UI_HANDLERS(KYREL_UI_HANDLER_VIRTUAL)
#undef KYREL_UI_HANDLER_VIRTUAL

// A record of another type is an argument error of the handler call (caught and logged by Execute).
template<typename T>
T* ValidateEventData(BaseEventData* data)
{
    // Null data fails this test as well, so it ends in the same argument error, with a null actual
    // type in the message.
    if (data != nullptr && ExecuteEvents::IsInstance(data, TalvexClassOf<T>()))
        return static_cast<T*>(data);
    TalvexObject* actual = data != nullptr ? TalvexClassGetTypeObject(data->klass) : nullptr;
    TalvexString* message = UI::UIStringFormat("ExecuteEvents.InvalidEventData", actual, TypeOf<T>());
    // There is no return after this line: the function relies on the raise never coming back.
    TalvexRaise<TalvexArgumentException>(TalvexStringToUtf8(message).c_str());
}

// The private Execute overloads the functors are bound to.
#define KYREL_UI_HANDLER_EXECUTE(Interface, Operation, Record, accessor) \
    void Execute_##Operation(Interface* handler, BaseEventData* eventData) \
    { \
        Interface##Call::Call(handler, ValidateEventData<Record>(eventData)); \
    }
// The record is checked before the handler is called. A plain BaseEventData sent to OnMove
// therefore raises without reaching the handler, since that row asks for AxisEventData.
KYREL_UI_HANDLERS(KYREL_UI_HANDLER_EXECUTE)
#undef KYREL_UI_HANDLER_EXECUTE

void ExecuteEvents_cctor()
{
    ExecuteEventsStatics* statics = ExecuteEvents::Statics();
#define KYREL_UI_HANDLER_FUNCTOR(Interface, Operation, Record, accessor) \
    statics->s_##Operation = static_cast<EventFunction<Interface*>*>( \
        TalvexDelegateNew(TalvexClassOf<EventFunction<Interface*>>(), nullptr, TalvexMethodOf<&Execute_##Operation>::method));
    // Each functor is made with a null target, one of the conditions that Invoke tests for its
    // direct call.
    KYREL_UI_HANDLERS(KYREL_UI_HANDLER_FUNCTOR)
#undef KYREL_UI_HANDLER_FUNCTOR
    statics->s_HandlerListPool = UI::ObjectPool_New<TalvexList<IEventSystemHandler*>*>(nullptr, UI::ListPool_ClearAction<IEventSystemHandler*>());
    // One list serves all ExecuteHierarchy calls; GetEventChain empties it before each use.
    statics->s_InternalTransformList = TalvexList_New<Transform*>(30);
}
} // namespace

ExecuteEventsStatics* ExecuteEvents::Statics()
{
    return TalvexStaticsOf<ExecuteEventsStatics, ExecuteEvents>();
}

#define KYREL_UI_HANDLER_FORWARD(Interface, Operation, Record, accessor) \
    void Interface##_##Operation(Interface* self, Record* eventData) { Interface##Call::Call(self, eventData); }
// Unlike the Execute functions, these take a record that already has the right static type, so
// they make the call without a check.
KYREL_UI_HANDLERS(KYREL_UI_HANDLER_FORWARD)
#undef KYREL_UI_HANDLER_FORWARD

// The library's own functors are single static methods: called straight through their code.
void ExecuteEvents::Invoke(TalvexMulticastDelegate* functor, IEventSystemHandler* handler, BaseEventData* eventData)
{
    // A functor with a target or with several combined delegates cannot be called as one plain
    // function and goes through the general delegate call below.
    if (functor != nullptr && functor->invocationList == nullptr && functor->target == nullptr && functor->methodPointer != nullptr)
    {
        // The cast fixes the signature: code that gets here has to take the handler and the record
        // as two pointers and return nothing, as the Execute functions above do.
        reinterpret_cast<void (*)(IEventSystemHandler*, BaseEventData*)>(functor->methodPointer)(handler, eventData);
        return;
    }
    void* arguments[] = {handler, eventData};
    TalvexDelegateCall(functor, arguments);
}

void ExecuteEvents::LogHandlerException(const TalvexExceptionWrapper& error)
{
    Debug::LogException(error.GetException());
}

void ExecuteEvents::LogCastFailure(const TalvexExceptionWrapper& error, TalvexClass* expected, IEventSystemHandler* handler)
{
    // The handler's class is read for the message, so the handler must not be null.
    TalvexString* message = UI::UIStringFormat("ExecuteEvents.InvalidCast", TalvexStringNew(TalvexClassGetName(expected)),
                                               TalvexStringNew(TalvexClassGetName(handler->klass)));
    TalvexException* wrapped = TalvexExceptionFromClass(TalvexClassOf<TalvexException>(), TalvexStringToUtf8(message).c_str());
    // The original error stays reachable as the inner exception of the one that is logged.
    wrapped->innerException = error.GetException();
    Debug::LogException(wrapped);
}

// Every event tests each component of its target against a handler interface: the answers
// are kept per pair of classes (classes live as long as the runtime).
bool ExecuteEvents::IsInstance(TalvexObject* object, TalvexClass* klass)
{
    // Both classes are stored with the result because different pairs can share a slot; the result
    // counts only when both match.
    struct Answer
    {
        const TalvexClass* objectClass;
        const TalvexClass* testedClass;
        bool result;
    };
    // Static storage starts zeroed, so an unused slot holds null classes and cannot match the
    // class of a live object.
    static Answer s_Answers[256];
    // Each class pointer gets its own multiplier, so swapping the two classes does not simply give
    // the same value again.
    const uint64_t mixed = (uint64_t(reinterpret_cast<uintptr_t>(object->klass)) * 0x9E3779B97F4A7C15ull) ^
                           (uint64_t(reinterpret_cast<uintptr_t>(klass)) * 0xC2B2AE3D27D4EB4Full);
    // The shift leaves the top 8 of 64 bits, a slot from 0 to 255. It is tied to the table's 256
    // entries, so changing the size means changing the shift.
    const size_t slot = size_t(mixed >> 56);
    Answer& answer = s_Answers[slot];
    // A pair that lands on a taken slot replaces its answer. Such a clash costs a repeated type
    // test but never gives a wrong result.
    if (answer.objectClass != object->klass || answer.testedClass != klass)
        answer = {object->klass, klass, TalvexObjectIsInstance(object, klass) != nullptr};
    return answer.result;
}

bool ExecuteEvents::ShouldSendToComponent(Component* component, TalvexClass* handlerClass)
{
    if (component == nullptr || !IsInstance(component, handlerClass))
        return false;
    // A component that is not a Behaviour has no enabled state to ask for, so implementing the
    // interface is enough for it.
    if (IsInstance(component, TalvexClassOf<Behaviour>()))
        return static_cast<Behaviour*>(component)->isActiveAndEnabled();  // active and enabled implies enabled
    return true;
}

void ExecuteEvents::GetEventList(GameObject* go, TalvexList<IEventSystemHandler*>* results, TalvexClass* handlerClass)
{
    if (results == nullptr)
        TalvexRaiseArgument(UI::UIStringText("ExecuteEvents.NullResults"), "results");
    // A dead or inactive object leaves the results as they were; only a null list is an error.
    if (!Alive(go) || !go->activeInHierarchy())
        return;
    // The loop below tests the whole list, so this path needs one that starts empty; handlers
    // already put there by the caller could otherwise be removed.
    if (results->Count() == 0)
    {
        // The engine's own query picks the components of the handler type, in component order;
        // then the disabled ones leave.
        TalvexICall::KyrelEngine_GameObject::GetComponentsForListInternal(go, TalvexClassGetTypeObject(handlerClass), TypeOf<IEventSystemHandler>(),
                                                                        false, true, false, results);
        // Walking backwards keeps the removal correct: taking out item 2 of four moves item 3 down
        // to index 2, which has already been tested, and the walk goes on at 1.
        for (int32_t i = results->Count() - 1; i >= 0; --i)
        {
            if (!ShouldSendToComponent(reinterpret_cast<Component*>(results->Item(i).Get()), handlerClass))
                results->RemoveAt(i);
        }
        return;
    }
    // With handlers already in the list, the components are gathered in a separate pooled list and
    // the fitting ones are appended, so the earlier entries keep their places.
    TalvexList<Component*>* components = UI::ComponentListPool::Get();
    go->GetComponents<Component>(components);
    const int32_t count = components->Count();
    for (int32_t i = 0; i < count; ++i)
    {
        Component* component = components->Item(i);
        if (ShouldSendToComponent(component, handlerClass))
            results->Add(reinterpret_cast<IEventSystemHandler*>(component));
    }
    UI::ComponentListPool::Release(components);
}

// The chain runs from the root object itself up to its topmost parent. It is cleared before the
// root is tested, so a dead root gives an empty chain and not the one of an earlier call.
void ExecuteEvents::GetEventChain(GameObject* root, TalvexList<Transform*>* eventChain)
{
    eventChain->Clear();
    if (!Alive(root))
        return;
    for (Transform* t = root->transform(); t != nullptr; t = t->parent())
        eventChain->Add(t);
}
} // namespace KyrelEngine::EventSystems

using namespace KyrelEngine::EventSystems;

// Abstract together with sealed is how a static class is described in the runtime's metadata: it
// can be neither created nor derived from.
TALVEX_CLASS(ExecuteEvents, TalvexObject, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.EventSystems", "ExecuteEvents", kTalvexTypeAttrPublic | kTalvexTypeAttrAbstract | kTalvexTypeAttrSealed)
{
    TALVEX_STATIC_FIELDS(ExecuteEventsStatics);
#define KYREL_UI_HANDLER_STATIC(Interface, Operation, Record, accessor) \
    TALVEX_STATIC_FIELD(ExecuteEventsStatics, s_##Operation, kTalvexFieldPrivate | kTalvexFieldInitOnly);
    KYREL_UI_HANDLERS(KYREL_UI_HANDLER_STATIC)
#undef KYREL_UI_HANDLER_STATIC
    TALVEX_STATIC_FIELDS_OF(ExecuteEventsStatics, kTalvexFieldPrivate | kTalvexFieldInitOnly, s_HandlerListPool, s_InternalTransformList);
    TALVEX_STATIC_CONSTRUCTOR(ExecuteEvents_cctor);
#define KYREL_UI_HANDLER_METHODS(Interface, Operation, Record, accessor) \
    TALVEX_STATIC_METHOD("Execute", Execute_##Operation, kTalvexMethodPrivate); \
    TALVEX_STATIC_METHOD("get_" #accessor, ExecuteEvents::accessor, kTalvexMethodPublic);
    // All the "Execute" overloads share one name and are told apart by their handler type. The
    // accessor column gives the getter's name, so dragHandler is seen as get_dragHandler.
    KYREL_UI_HANDLERS(KYREL_UI_HANDLER_METHODS)
#undef KYREL_UI_HANDLER_METHODS
    TALVEX_STATIC_METHOD("<s_HandlerListPool>m__0", KyrelEngine::UI::ListPool_Clear<IEventSystemHandler*>, kTalvexMethodPrivate);
}
