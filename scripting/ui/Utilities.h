#pragma once
// KyrelEngine.UI's small utilities: the generic ObjectPool, the list pools every component
// query of the library borrows from, SetPropertyUtility's compare-and-assign and Misc's
// destruction.
#include "scripting/engine/Canvas.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/ui/IndexedSet.h"
#include "talvex/TalvexMemberForms.h"
#include "talvex/corlib/Stack.h"

namespace KyrelEngine::UI
{
// T1 is a managed reference type with a parameterless constructor.
template<typename T1>
struct ObjectPool : TalvexObject
{
    TalvexStack<T1>* m_Stack;
    TalvexAction1<T1>* m_ActionOnGet;
    TalvexAction1<T1>* m_ActionOnRelease;
    int32_t countAll;
    TALVEX_MEMBER(Get, ObjectPool_Get)
    TALVEX_MEMBER(Release, ObjectPool_Release)
    TALVEX_OBJECT(ObjectPool);
};

template<typename T>
void ObjectPool_ctor(ObjectPool<T>* self, TalvexAction1<T>* actionOnGet, TalvexAction1<T>* actionOnRelease)
{
    self->m_Stack = TalvexStack_New<T>();
    self->m_ActionOnGet = actionOnGet;
    self->m_ActionOnRelease = actionOnRelease;
}

template<typename T>
ObjectPool<T>* ObjectPool_New(TalvexAction1<T>* actionOnGet, TalvexAction1<T>* actionOnRelease)
{
    ObjectPool<T>* pool = TalvexNew<ObjectPool<T>>(TalvexClassOf<ObjectPool<T>>());
    ObjectPool_ctor(pool, actionOnGet, actionOnRelease);
    return pool;
}

template<typename T>
inline int32_t ObjectPool_get_countAll(ObjectPool<T>* self) { return TalvexSelf(self)->countAll; }
template<typename T>
inline int32_t ObjectPool_get_countInactive(ObjectPool<T>* self) { return TalvexSelf(self)->m_Stack->Count(); }
template<typename T>
inline int32_t ObjectPool_get_countActive(ObjectPool<T>* self) { return ObjectPool_get_countAll(self) - ObjectPool_get_countInactive(self); }

// Runs a pool action: a plain static method is called straight through its code, anything else
// (a list of several, a bound target) through the delegate.
template<typename T>
inline void ObjectPool_RunAction(TalvexAction1<T>* action, T element)
{
    if (action->invocationList == nullptr && action->target == nullptr && action->methodPointer != nullptr)
        reinterpret_cast<void (*)(T)>(action->methodPointer)(element);
    else
        TalvexAction_Invoke(action, element);
}

template<typename T>
T ObjectPool_Get(ObjectPool<T>* self)
{
    T element;
    if (TalvexSelf(self)->m_Stack->Count() == 0)
    {
        using Pointee = std::remove_pointer_t<T>;
        element = static_cast<T>(TalvexObjectNewOrRaise(TalvexClassOf<Pointee>()));
        TalvexObject* exception = nullptr;
        TalvexRuntimeObjectInit(element, &exception);
        if (exception != nullptr)
            TalvexRaiseException(exception);
        self->countAll += 1;
    }
    else
        element = self->m_Stack->Pop();
    if (self->m_ActionOnGet != nullptr)
        ObjectPool_RunAction(self->m_ActionOnGet, element);
    return element;
}

// An element already idle is not pushed again (wherever it sits in the stack), so no two
// borrowers are ever handed the same element.
template<typename T>
void ObjectPool_Release(ObjectPool<T>* self, std::type_identity_t<T> element)
{
    TalvexStack<T>* stack = TalvexSelf(self)->m_Stack;
    const int32_t count = stack->Count();
    T* slots = TalvexStackDetail::Slots(stack);
    for (int32_t i = count - 1; i >= 0; --i)
    {
        if (slots[i] == element)
        {
            Debug_LogError(UIString("ObjectPool.AlreadyReleased"));
            return;
        }
    }
    if (self->m_ActionOnRelease != nullptr)
        ObjectPool_RunAction(self->m_ActionOnRelease, element);
    stack->Push(element);
}

// ---- The list pools --------------------------------------------------------------------
struct CanvasListPool : TalvexObject
{
    static TalvexList<Canvas*>* Get();
    static void Release(TalvexList<Canvas*>* toRelease);
    static ObjectPool<TalvexList<Canvas*>*>* Pool();
    TALVEX_OBJECT(CanvasListPool);
};
struct CanvasListPoolStatics { ObjectPool<TalvexList<Canvas*>*>* s_CanvasListPool; };

struct ComponentListPool : TalvexObject
{
    TALVEX_MORE;
    static TalvexList<Component*>* Get();
    static void Release(TalvexList<Component*>* toRelease);
    TALVEX_MORE_AT(2);
TALVEX_UNLISTED:
    // Component.GetComponents(type, results) into a list of components, with the element type
    // kept rather than looked up on every query.
    static void GetComponents(Component* self, TalvexObject* type, TalvexList<Component*>* results);
    static TalvexObject* ComponentType();
    static ObjectPool<TalvexList<Component*>*>* Pool();
    TALVEX_NOT_PUBLIC;
    TALVEX_ABSTRACT_CLASS;
    TALVEX_SEALED;
    TALVEX_OBJECT(ComponentListPool);
};
struct ComponentListPoolStatics
{
TALVEX_PRIVATE:
    TALVEX_READONLY ObjectPool<TalvexList<Component*>*>* s_ComponentListPool;
    TALVEX_READONLY TalvexObject* s_ComponentType;  // the element type of every pooled list, found once
};

// A release action that empties a pooled list.
template<typename E>
void ListPool_Clear(TalvexList<E>* list) { list->Clear(); }
template<typename E>
TalvexAction1<TalvexList<E>*>* ListPool_ClearAction()
{
    return static_cast<TalvexAction1<TalvexList<E>*>*>(
        TalvexDelegateNew(TalvexClassOf<TalvexAction1<TalvexList<E>*>>(), nullptr, TalvexMethodOf<&ListPool_Clear<E>>::method));
}

// ---- SetPropertyUtility -----------------------------------------------------------------
struct SetPropertyUtility : TalvexObject
{
    static bool SetColor(Color& currentValue, Color newValue);
    // A value type by its own equality (field by field).
    template<typename T>
    static bool SetStruct(T& currentValue, T newValue)
    {
        if (TalvexEquality<T>::Equals(currentValue, newValue))
            return false;
        currentValue = newValue;
        return true;
    }
    // A reference type by its own Equals.
    template<typename T>
    static bool SetClass(T*& currentValue, T* newValue)
    {
        if ((currentValue == nullptr && newValue == nullptr) || (currentValue != nullptr && TalvexObject_Equals(currentValue, newValue)))
            return false;
        currentValue = newValue;
        return true;
    }
    TALVEX_NOT_PUBLIC;
    TALVEX_ABSTRACT_CLASS;
    TALVEX_SEALED;
    TALVEX_OBJECT(SetPropertyUtility);
};

// ---- Misc ---------------------------------------------------------------------------------
struct Misc : TalvexObject
{
    static void Destroy(Object* obj);
    static void DestroyImmediate(Object* obj);
    TALVEX_NOT_PUBLIC;
    TALVEX_ABSTRACT_CLASS;
    TALVEX_SEALED;
    TALVEX_OBJECT(Misc);
};
} // namespace KyrelEngine::UI

TALVEX_GENERIC_CLASS1(KyrelEngine::UI::ObjectPool, TalvexObject, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI", "ObjectPool`1", 0)
{
    using namespace KyrelEngine::UI;
    TALVEX_FIELD(m_Stack, kTalvexFieldPrivate | kTalvexFieldInitOnly);
    TALVEX_FIELD(m_ActionOnGet, kTalvexFieldPrivate | kTalvexFieldInitOnly);
    TALVEX_FIELD(m_ActionOnRelease, kTalvexFieldPrivate | kTalvexFieldInitOnly);
    TALVEX_FIELD_NAMED("<countAll>k__BackingField", countAll, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(ObjectPool_ctor<T1>);
    TALVEX_METHOD("get_countAll", ObjectPool_get_countAll<T1>, kTalvexMethodPublic);
    TALVEX_METHOD("get_countActive", ObjectPool_get_countActive<T1>, kTalvexMethodPublic);
    TALVEX_METHOD("get_countInactive", ObjectPool_get_countInactive<T1>, kTalvexMethodPublic);
    TALVEX_METHOD("Get", ObjectPool_Get<T1>, kTalvexMethodPublic);
    TALVEX_METHOD("Release", ObjectPool_Release<T1>, kTalvexMethodPublic);
}
