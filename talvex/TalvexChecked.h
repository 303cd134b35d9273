#pragma once
// What compiled managed code uses to keep managed semantics in C++: checked references,
// checked array access, checked casts, and the shadow stack that gives exceptions their
// call stack.
#include <cstdint>
#include <string>
#include "talvex/TalvexRegistration.h"
#include "talvex/TalvexRuntime.h"

// A managed reference in compiled code: -> and * through null raise
// System.NullReferenceException. For locals and arguments only (the collector sees the
// stack); fields of managed structs stay plain pointers.
template<typename T>
class TalvexRef
{
public:
    using Pointee = T;

    TalvexRef() : m_Pointer(nullptr) {}
    TalvexRef(T* pointer) : m_Pointer(pointer) {}

    T* operator->() const
    {
        if (m_Pointer == nullptr)
            TalvexRaiseNullReference();
        return m_Pointer;
    }
    T& operator*() const { return *operator->(); }
    T* Get() const { return m_Pointer; }
    operator T*() const { return m_Pointer; }

private:
    T* m_Pointer;
};

// Element `index` of an array: a null array raises System.NullReferenceException, an
// index outside [0, length) System.IndexOutOfRangeException.
template<typename E>
inline E& TalvexArrayAt(TalvexArray* array, intptr_t index)
{
    if (array == nullptr)
        TalvexRaiseNullReference();
    if (index < 0 || static_cast<uintptr_t>(index) >= array->length)
        TalvexRaiseIndexOutOfRange();
    return reinterpret_cast<E*>(array->Elements())[index];
}
template<typename E>
inline E& TalvexArrayAt(TalvexArrayOf<E>* array, intptr_t index)
{
    return TalvexArrayAt<E>(static_cast<TalvexArray*>(array), index);
}

// Stores a reference after the bounds and the array-store check.
inline void TalvexArraySetRef(TalvexArray* array, intptr_t index, TalvexObject* value)
{
    TalvexObject*& slot = TalvexArrayAt<TalvexObject*>(array, index);
    TalvexArrayStoreCheck(array, value);
    slot = value;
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

// ---- Shadow stack --------------------------------------------------------------------
// Compiled methods push a record of themselves for their duration, so a raise can record
// the managed call stack without unwinding machinery.
struct TalvexFrameInfo
{
    const char* className;     // full name, "Game.Enemy"
    const char* methodName;
};

void TalvexPushFrame(const TalvexFrameInfo* frame);
void TalvexPopFrame();
uint32_t TalvexGetFrameDepth();
// The calling thread's stack as text, innermost first, one "Class:Method ()" line each.
std::string TalvexCaptureStackTrace();

class TalvexStackFrame
{
public:
    explicit TalvexStackFrame(const TalvexFrameInfo* frame) { TalvexPushFrame(frame); }
    ~TalvexStackFrame() { TalvexPopFrame(); }
    TalvexStackFrame(const TalvexStackFrame&) = delete;
    TalvexStackFrame& operator=(const TalvexStackFrame&) = delete;
};

// First statement of a compiled method.
#define TALVEX_FRAME(className, methodName) \
    static const TalvexFrameInfo s_TalvexFrameInfo = { className, methodName }; \
    TalvexStackFrame talvexFrame(&s_TalvexFrameInfo)
