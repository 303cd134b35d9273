#pragma once
// What compiled managed code uses to keep managed semantics in C++: checked references,
// typed and checked arrays, checked casts and raising exceptions.
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include "talvex/TalvexRegistration.h"
#include "talvex/TalvexRuntime.h"

// A managed reference in compiled code: -> and * through null raise
// System.NullReferenceException. Plain data (trivially constructible, one pointer), so it
// is also the type of a reference field in a managed struct: a zeroed object holds null
// references. It never turns back into a raw pointer by itself: pass the TalvexRef on, and
// call Get() only where a raw pointer is truly meant (the runtime's C API).
template<typename T>
class TalvexRef
{
public:
    using Pointee = T;

    TalvexRef() = default;   // trivial: uninitialised as a local, zero in a managed object
    TalvexRef(std::nullptr_t) : m_Pointer(nullptr) {}
    TalvexRef(T* pointer) : m_Pointer(pointer) {}
    // A reference to a derived class converts to one of its base.
    template<typename U, typename = std::enable_if_t<std::is_base_of_v<T, U> && !std::is_same_v<T, U>>>
    TalvexRef(TalvexRef<U> other) : m_Pointer(other.Get()) {}

    T* operator->() const
    {
        if (m_Pointer == nullptr)
            TalvexRaiseNullReference();
        return m_Pointer;
    }
    T& operator*() const { return *operator->(); }
    T* Get() const { return m_Pointer; }
    explicit operator bool() const { return m_Pointer != nullptr; }

    friend bool operator==(TalvexRef a, TalvexRef b) { return a.m_Pointer == b.m_Pointer; }
    friend bool operator==(TalvexRef a, std::nullptr_t) { return a.m_Pointer == nullptr; }

private:
    T* m_Pointer;
};

// ---- Typed arrays --------------------------------------------------------------------
// Arrays reach compiled code only as TalvexArrayOf<E>*, so the element type is part of the
// static type: reading an int[] as double does not compile. Indexes are checked.

template<typename E>
inline void TalvexArrayCheckIndex(const TalvexArrayOf<E>* array, intptr_t index)
{
    if (array == nullptr)
        TalvexRaiseNullReference();
    if (index < 0 || static_cast<uintptr_t>(index) >= array->length)
        TalvexRaiseIndexOutOfRange();
}

// Whether elements of E are managed references (stores need the array-store check).
template<typename E>
constexpr bool TalvexIsReferenceElement()
{
    using U = std::remove_cv_t<E>;
    if constexpr (TalvexIsRef<U>::value)
        return true;
    else if constexpr (std::is_pointer_v<U>)
        return std::is_base_of_v<TalvexObject, std::remove_cv_t<std::remove_pointer_t<U>>>;
    else
        return false;
}

// Element `index` by value.
template<typename E>
inline E TalvexArrayGet(const TalvexArrayOf<E>* array, intptr_t index)
{
    TalvexArrayCheckIndex(array, index);
    return reinterpret_cast<const E*>(array->Elements())[index];
}

// Stores an element; a reference is checked against the array's element class first
// (an array of a derived class may be seen as an array of its base).
template<typename E>
inline void TalvexArraySet(TalvexArrayOf<E>* array, intptr_t index, E value)
{
    TalvexArrayCheckIndex(array, index);
    if constexpr (TalvexIsReferenceElement<E>())
    {
        if constexpr (TalvexIsRef<E>::value)
            TalvexArrayStoreCheck(array, value.Get());
        else
            TalvexArrayStoreCheck(array, value);
    }
    reinterpret_cast<E*>(array->Elements())[index] = value;
}

// Element `index` in place, for value elements (read-modify-write of a struct element).
template<typename E>
inline E& TalvexArrayAt(TalvexArrayOf<E>* array, intptr_t index)
{
    static_assert(!TalvexIsReferenceElement<E>(), "store references with TalvexArraySet: it checks the element class");
    TalvexArrayCheckIndex(array, index);
    return reinterpret_cast<E*>(array->Elements())[index];
}

// The runtime class of an element type E; an element that is itself an array (X[] in X[][])
// is the array class of its own element, nested as deep as it goes.
template<typename E>
inline TalvexClass* TalvexElementClassOf()
{
    using U = std::remove_cv_t<E>;
    if constexpr (std::is_pointer_v<U> && TalvexIsArrayOf<std::remove_cv_t<std::remove_pointer_t<U>>>::value)
        return TalvexArrayClassGet(TalvexElementClassOf<typename std::remove_cv_t<std::remove_pointer_t<U>>::ElementType>(), 1);
    else
        return TalvexTypeRefOf<E>().klass->klass;
}

// A new zeroed E[length].
template<typename E>
inline TalvexArrayOf<E>* TalvexArrayNewOf(intptr_t length)
{
    return static_cast<TalvexArrayOf<E>*>(TalvexArrayNew(TalvexElementClassOf<E>(), length));
}

// A new E[length] whose first `filled` elements the caller copies in at once; the rest are
// zeroed (see TalvexArrayNewTailCleared).
template<typename E>
inline TalvexArrayOf<E>* TalvexArrayNewTailClearedOf(intptr_t length, intptr_t filled)
{
    return static_cast<TalvexArrayOf<E>*>(TalvexArrayNewTailCleared(TalvexElementClassOf<E>(), length, filled));
}

// A new E[length] of plain values, elements not cleared: every one must be written before
// the array is read, and E must hold no managed references.
template<typename E>
inline TalvexArrayOf<E>* TalvexArrayNewPlainOf(intptr_t length)
{
    static_assert(std::is_trivially_copyable_v<E> && !std::is_pointer_v<E> && !TalvexIsReferenceElement<E>(), "plain values only");
    return static_cast<TalvexArrayOf<E>*>(TalvexArrayNewPlainValues(TalvexTypeRefOf<E>().klass->klass, length));
}

// An array from the untyped API as E[]: null passes; an array whose elements are not E
// raises System.InvalidCastException (a Derived[] passes as Base[] for references).
template<typename E>
inline TalvexArrayOf<E>* TalvexArrayCast(TalvexObject* object)
{
    return static_cast<TalvexArrayOf<E>*>(TalvexObjectCastChecked(object, TalvexArrayClassGet(TalvexElementClassOf<E>(), 1)));
}

// throw new E(message): a new exception of the registered exception struct E.
template<typename E>
[[noreturn]] inline void TalvexRaise(const char* message)
{
    TalvexRaiseException(TalvexExceptionFromClass(TalvexClassOf<E>(), message));
}

// (T)object: null passes, another class raises System.InvalidCastException.
template<typename T>
inline T* TalvexCast(TalvexObject* object)
{
    return static_cast<T*>(TalvexObjectCastChecked(object, TalvexClassOf<T>()));
}
// object as T: null when it is not one.
template<typename T>
inline T* TalvexAs(TalvexObject* object)
{
    return static_cast<T*>(TalvexObjectIsInstance(object, TalvexClassOf<T>()));
}

// The same for checked references: the result stays checked.
template<typename T, typename U>
inline TalvexRef<T> TalvexCast(TalvexRef<U> object)
{
    return TalvexRef<T>(TalvexCast<T>(static_cast<TalvexObject*>(object.Get())));
}
template<typename T, typename U>
inline TalvexRef<T> TalvexAs(TalvexRef<U> object)
{
    return TalvexRef<T>(TalvexAs<T>(static_cast<TalvexObject*>(object.Get())));
}
