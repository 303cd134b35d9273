/*
 * Stores items in a managed array from index 0 up, with the top at _size - 1. Push writes at _size
 * and grows the array when it is full; Pop lowers _size first and then reads the slot it now
 * names. Push, Pop and Clear bump _version, and an enumerator holding an older value raises on
 * MoveNext or Reset. Registration at the end of the code goes through the adapters in
 * TalvexStackDetail, which rest on the TalvexStack_ templates.
 */
#pragma once
// System.Collections.Generic.Stack`1: last in, first out. Pop and Peek of an empty stack
// raise System.InvalidOperationException.
#include "talvex/corlib/CorlibMemberLists.h"
#include "talvex/TalvexMemberForms.h"
#include <cstring>
#include "talvex/corlib/Collections.h"
#include "talvex/corlib/Interfaces.h"

template<typename T1>
struct TalvexStack : TalvexObject
{
    TalvexArrayOf<T1>* _array;
    // Both the item count and the index of the next free slot; slots from here up hold no items.
    int32_t _size;
    int32_t _version;
    TALVEX_MEMBERS_TalvexStack TALVEX_OBJECT(TalvexStack);
};

// Stack`1+Enumerator, as an object: from the top down.
template<typename T1>
struct TalvexStackEnumerator : TalvexObject
{
    TalvexStack<T1>* stack;
    int32_t index;             // items walked; -1 once finished
    int32_t version;
    T1 current;
    TALVEX_OBJECT(TalvexStackEnumerator);
};

namespace TalvexStackDetail
{
    // Looks up the array afresh on each call; a pointer kept from before a growing Push would
    // still address the old array.
    template<typename T>
    inline T* Slots(TalvexStack<T>* stack) { return reinterpret_cast<T*>(stack->_array->Elements()); }

    [[noreturn]] void RaiseEmpty();
}

template<typename T>
TalvexStack<T>* TalvexStack_New()
{
    // The count and version are left to the zeroed state expected of TalvexNew.
    TalvexStack<T>* stack = TalvexNew<TalvexStack<T>>(TalvexClassOf<TalvexStack<T>>());
    stack->_array = TalvexArrayNewOf<T>(0);
    return stack;
}

template<typename T>
int32_t TalvexStack_get_Count(TalvexStack<T>* self)
{
    return TalvexSelf(self)->_size;
}

template<typename T>
void TalvexStack_Push(TalvexStack<T>* self, std::type_identity_t<T> item)
{
    TalvexSelf(self);
    int32_t length = static_cast<int32_t>(self->_array->length);
    if (self->_size == length)
    {
        // Capacity goes 0, 4, 8, 16 and so on, worked out in 64 bits so that doubling cannot
        // overflow before the cap.
        int64_t capacity = length == 0 ? 4 : static_cast<int64_t>(length) * 2;
        TalvexArrayOf<T>* array = TalvexArrayNewOf<T>(capacity > 0x7FEFFFFF ? 0x7FEFFFFF : capacity);
        // Items lie in one run from slot 0, so a single block copy is enough. It moves raw bytes,
        // so T has to be a type for which that is a valid copy.
        memcpy(array->Elements(), self->_array->Elements(), static_cast<size_t>(self->_size) * sizeof(T));
        self->_array = array;
    }
    TalvexStackDetail::Slots(self)[self->_size] = item;
    self->_size += 1;
    self->_version += 1;
}

template<typename T>
T TalvexStack_Pop(TalvexStack<T>* self)
{
    TalvexSelf(self);
    if (self->_size == 0)
        TalvexStackDetail::RaiseEmpty();
    // Lowered before the read: with three items, _size becomes 2, which is the index of the top.
    self->_size -= 1;
    T item = TalvexStackDetail::Slots(self)[self->_size];
    // Drops the array's reference to the popped object, and keeps the slots above _size zero,
    // which Clear relies on.
    memset(static_cast<void*>(TalvexStackDetail::Slots(self) + self->_size), 0, sizeof(T));
    self->_version += 1;
    return item;
}

// Reading the top does not touch _version, so enumerators stay usable.
template<typename T>
T TalvexStack_Peek(TalvexStack<T>* self)
{
    TalvexSelf(self);
    if (self->_size == 0)
        TalvexStackDetail::RaiseEmpty();
    return TalvexStackDetail::Slots(self)[self->_size - 1];
}

template<typename T>
bool TalvexStack_Contains(TalvexStack<T>* self, std::type_identity_t<T> item)
{
    TalvexSelf(self);
    // Searches from the bottom up, against the enumeration order; the yes or no answer is the
    // same.
    for (int32_t i = 0; i < self->_size; ++i)
    {
        if (TalvexEquality<T>::Equals(TalvexStackDetail::Slots(self)[i], item))
            return true;
    }
    return false;
}

template<typename T>
void TalvexStack_Clear(TalvexStack<T>* self)
{
    TalvexSelf(self);
    // The used slots are enough, since Pop has zeroed those above. Capacity is kept, and
    // enumerators are invalidated even when the stack was already empty.
    memset(self->_array->Elements(), 0, static_cast<size_t>(self->_size) * sizeof(T));
    self->_size = 0;
    self->_version += 1;
}

// The items from the top down.
template<typename T>
TalvexArrayOf<T>* TalvexStack_ToArray(TalvexStack<T>* self)
{
    TalvexSelf(self);
    TalvexArrayOf<T>* array = TalvexArrayNewOf<T>(self->_size);
    // Pushing 1, 2, 3 gives the array 3, 2, 1.
    for (int32_t i = 0; i < self->_size; ++i)
        reinterpret_cast<T*>(array->Elements())[i] = TalvexStackDetail::Slots(self)[self->_size - 1 - i];
    return array;
}

template<typename T>
TalvexStackEnumerator<T>* TalvexStack_GetEnumerator(TalvexStack<T>* self)
{
    TalvexSelf(self);
    auto* enumerator = TalvexNew<TalvexStackEnumerator<T>>(TalvexClassOf<TalvexStackEnumerator<T>>());
    enumerator->stack = self;
    enumerator->version = self->_version;
    return enumerator;
}

template<typename T>
bool TalvexStackEnumerator_MoveNext(TalvexStackEnumerator<T>* self)
{
    TalvexSelf(self);
    TalvexStack<T>* stack = self->stack;
    if (self->version != stack->_version)
        TalvexRaiseCollectionModified();
    // Once index is -1 it stays so, and further calls on an unchanged stack return false until a
    // Reset.
    if (self->index < 0 || self->index >= stack->_size)
    {
        self->index = -1;
        self->current = T{};
        return false;
    }
    // index counts from the top: with three items, 0, 1, 2 read slots 2, 1, 0.
    self->current = TalvexStackDetail::Slots(stack)[stack->_size - 1 - self->index];
    self->index += 1;
    return true;
}

template<typename T>
T TalvexStackEnumerator_get_Current(TalvexStackEnumerator<T>* self)
{
    return TalvexSelf(self)->current;
}

namespace TalvexStackDetail
{
    template<typename T> bool MoveNext(TalvexStackEnumerator<T>* self) { return TalvexStackEnumerator_MoveNext(self); }
    template<typename T>
    TalvexObject* CurrentBoxed(TalvexStackEnumerator<T>* self)
    {
        // index is already 1 while the first item is current, so zero means not started and -1
        // finished.
        if (TalvexSelf(self)->index <= 0)
            TalvexRaiseEnumerationNotActive();
        T value = self->current;
        return TalvexBoxResult<T>(value);
    }
    template<typename T>
    void Reset(TalvexStackEnumerator<T>* self)
    {
        if (TalvexSelf(self)->version != self->stack->_version)
            TalvexRaiseCollectionModified();
        // current keeps its old value here, but CurrentBoxed raises until MoveNext runs again.
        self->index = 0;
    }
    // An enumerator owns nothing that needs releasing; the method is there for TalvexIDisposable.
    template<typename T> void Dispose(TalvexStackEnumerator<T>*) {}
    template<typename T> TalvexStackEnumerator<T>* GetEnumerator(TalvexStack<T>* self) { return TalvexStack_GetEnumerator(self); }
    template<typename T> void Ctor(TalvexStack<T>* self) { TalvexSelf(self)->_array = TalvexArrayNewOf<T>(0); }
    template<typename T> void Push(TalvexStack<T>* self, T item) { TalvexStack_Push(self, item); }
    template<typename T> T Pop(TalvexStack<T>* self) { return TalvexStack_Pop(self); }
    template<typename T> T Peek(TalvexStack<T>* self) { return TalvexStack_Peek(self); }
    template<typename T> int32_t GetCount(TalvexStack<T>* self) { return TalvexStack_get_Count(self); }
    template<typename T> void Clear(TalvexStack<T>* self) { TalvexStack_Clear(self); }
}

TALVEX_GENERIC_CLASS1(TalvexStack, TalvexObject, "mscorlib", "System.Collections.Generic", "Stack`1", kTalvexTypeAttrPublic | kTalvexTypeAttrSerializable)
{
    TALVEX_IMPLEMENTS(TalvexIEnumerable);
    TALVEX_FIELD(_array, kTalvexFieldPrivate);
    TALVEX_FIELD(_size, kTalvexFieldPrivate);
    TALVEX_FIELD(_version, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(TalvexStackDetail::Ctor<T1>);
    TALVEX_METHOD("get_Count", TalvexStackDetail::GetCount<T1>, kTalvexMethodPublic);
    TALVEX_METHOD("Push", TalvexStackDetail::Push<T1>, kTalvexMethodPublic);
    TALVEX_METHOD("Pop", TalvexStackDetail::Pop<T1>, kTalvexMethodPublic);
    TALVEX_METHOD("Peek", TalvexStackDetail::Peek<T1>, kTalvexMethodPublic);
    TALVEX_METHOD("Clear", TalvexStackDetail::Clear<T1>, kTalvexMethodPublic);
    TALVEX_METHOD("GetEnumerator", TalvexStackDetail::GetEnumerator<T1>, kTalvexMethodPublic);
}

TALVEX_GENERIC_CLASS1(TalvexStackEnumerator, TalvexObject, "mscorlib", "System.Collections.Generic", "Stack`1+Enumerator", kTalvexTypeAttrSealed)
{
    TALVEX_IMPLEMENTS(TalvexIEnumerator);
    TALVEX_IMPLEMENTS(TalvexIDisposable);
    TALVEX_FIELD(stack, kTalvexFieldPrivate);
    TALVEX_FIELD(index, kTalvexFieldPrivate);
    TALVEX_FIELD(version, kTalvexFieldPrivate);
    TALVEX_FIELD(current, kTalvexFieldPrivate);
    TALVEX_VIRTUAL_METHOD("MoveNext", TalvexStackDetail::MoveNext<T1>, kTalvexMethodPublic | kTalvexMethodFinal);
    TALVEX_VIRTUAL_METHOD("get_Current", TalvexStackDetail::CurrentBoxed<T1>, kTalvexMethodPublic | kTalvexMethodFinal);
    TALVEX_VIRTUAL_METHOD("Reset", TalvexStackDetail::Reset<T1>, kTalvexMethodPublic | kTalvexMethodFinal);
    TALVEX_VIRTUAL_METHOD("Dispose", TalvexStackDetail::Dispose<T1>, kTalvexMethodPublic | kTalvexMethodFinal);
}
