/*
 * Keeps items in a managed array used as a ring: the live ones fill _size consecutive slots from
 * _head, wrapping from the last slot to the first. Enqueue writes at _tail and grows the array
 * when it is full, while Dequeue takes from _head. Enqueue, Dequeue and Clear bump _version, which
 * an enumerator captures when created and compares on MoveNext and Reset, so a walk cannot go on
 * over a changed queue. The TalvexQueue_ templates hold the logic, and the functions in
 * TalvexQueueDetail adapt them for the class registrations at the end.
 */
#pragma once
// System.Collections.Generic.Queue`1: a first-in first-out ring buffer. Dequeue and Peek
// of an empty queue raise System.InvalidOperationException.
#include "talvex/corlib/CorlibMemberLists.h"
#include "talvex/TalvexMemberForms.h"
#include <cstring>
#include "talvex/corlib/Collections.h"
#include "talvex/corlib/Interfaces.h"

template<typename T1>
struct TalvexQueue : TalvexObject
{
    // Its length is the capacity, not the count. It starts at zero, so code that takes a remainder
    // by it must first know that the queue holds an item or has grown.
    TalvexArrayOf<T1>* _array;
    int32_t _head;
    // The slot the next Enqueue writes. It equals _head when the queue is empty and also when it
    // is full, so _size has to tell the two apart.
    int32_t _tail;
    int32_t _size;
    int32_t _version;
    TALVEX_MEMBERS_TalvexQueue TALVEX_OBJECT(TalvexQueue);
};

// Queue`1+Enumerator, as an object: from the head to the tail.
template<typename T1>
struct TalvexQueueEnumerator : TalvexObject
{
    TalvexQueue<T1>* queue;
    int32_t index;             // items walked; -1 once finished
    int32_t version;
    T1 current;
    TALVEX_OBJECT(TalvexQueueEnumerator);
};

namespace TalvexQueueDetail
{
    template<typename T>
    inline T* Slots(TalvexQueue<T>* queue) { return reinterpret_cast<T*>(queue->_array->Elements()); }

    // Unrolls the ring into a larger array so the oldest item lands in slot 0. With length 4,
    // _head 3 and four items, slots 3, 0, 1, 2 go to 0, 1, 2, 3.
    template<typename T>
    void Grow(TalvexQueue<T>* queue)
    {
        int32_t length = static_cast<int32_t>(queue->_array->length);
        // Doubled in 64 bits, since twice a large int32 length would overflow before the cap is
        // applied.
        int64_t capacity = length == 0 ? 4 : static_cast<int64_t>(length) * 2;
        if (capacity > 0x7FEFFFFF)
            capacity = 0x7FEFFFFF;
        TalvexArrayOf<T>* array = TalvexArrayNewOf<T>(capacity);
        T* to = reinterpret_cast<T*>(array->Elements());
        // A zero length comes with a zero _size, so the remainder is not evaluated then.
        for (int32_t i = 0; i < queue->_size; ++i)
            to[i] = Slots(queue)[(queue->_head + i) % length];
        // Swapped in after the copy, because Slots reads through queue->_array.
        queue->_array = array;
        queue->_head = 0;
        queue->_tail = queue->_size == static_cast<int32_t>(capacity) ? 0 : queue->_size;
    }

    [[noreturn]] void RaiseEmpty();
}

template<typename T>
TalvexQueue<T>* TalvexQueue_New()
{
    // _head, _tail, _size and _version are not set here, so they must come zeroed from TalvexNew.
    TalvexQueue<T>* queue = TalvexNew<TalvexQueue<T>>(TalvexClassOf<TalvexQueue<T>>());
    queue->_array = TalvexArrayNewOf<T>(0);
    return queue;
}

template<typename T>
int32_t TalvexQueue_get_Count(TalvexQueue<T>* self)
{
    return TalvexSelf(self)->_size;
}

// type_identity_t keeps item out of template deduction: T comes from the queue, and the argument
// converts to it.
template<typename T>
void TalvexQueue_Enqueue(TalvexQueue<T>* self, std::type_identity_t<T> item)
{
    TalvexSelf(self);
    // Must come before the write: a new queue has no slots, and the remainder below would divide
    // by zero.
    if (self->_size == static_cast<int32_t>(self->_array->length))
        TalvexQueueDetail::Grow(self);
    TalvexQueueDetail::Slots(self)[self->_tail] = item;
    self->_tail = (self->_tail + 1) % static_cast<int32_t>(self->_array->length);
    self->_size += 1;
    self->_version += 1;
}

template<typename T>
T TalvexQueue_Dequeue(TalvexQueue<T>* self)
{
    TalvexSelf(self);
    if (self->_size == 0)
        TalvexQueueDetail::RaiseEmpty();
    T item = TalvexQueueDetail::Slots(self)[self->_head];
    // Zeroed after the copy is taken, so the array does not keep a removed object referenced.
    memset(static_cast<void*>(TalvexQueueDetail::Slots(self) + self->_head), 0, sizeof(T));
    self->_head = (self->_head + 1) % static_cast<int32_t>(self->_array->length);
    self->_size -= 1;
    self->_version += 1;
    return item;
}

template<typename T>
T TalvexQueue_Peek(TalvexQueue<T>* self)
{
    TalvexSelf(self);
    if (self->_size == 0)
        TalvexQueueDetail::RaiseEmpty();
    return TalvexQueueDetail::Slots(self)[self->_head];
}

template<typename T>
bool TalvexQueue_Contains(TalvexQueue<T>* self, std::type_identity_t<T> item)
{
    TalvexSelf(self);
    int32_t length = static_cast<int32_t>(self->_array->length);
    for (int32_t i = 0; i < self->_size; ++i)
    {
        if (TalvexEquality<T>::Equals(TalvexQueueDetail::Slots(self)[(self->_head + i) % length], item))
            return true;
    }
    return false;
}

template<typename T>
void TalvexQueue_Clear(TalvexQueue<T>* self)
{
    TalvexSelf(self);
    // Clears the whole array, as the live items may wrap around its end. The capacity is kept for
    // reuse.
    memset(self->_array->Elements(), 0, self->_array->length * sizeof(T));
    self->_head = 0;
    self->_tail = 0;
    self->_size = 0;
    self->_version += 1;
}

template<typename T>
TalvexArrayOf<T>* TalvexQueue_ToArray(TalvexQueue<T>* self)
{
    TalvexSelf(self);
    TalvexArrayOf<T>* array = TalvexArrayNewOf<T>(self->_size);
    int32_t length = static_cast<int32_t>(self->_array->length);
    for (int32_t i = 0; i < self->_size; ++i)
        reinterpret_cast<T*>(array->Elements())[i] = TalvexQueueDetail::Slots(self)[(self->_head + i) % length];
    return array;
}

template<typename T>
TalvexQueueEnumerator<T>* TalvexQueue_GetEnumerator(TalvexQueue<T>* self)
{
    TalvexSelf(self);
    auto* enumerator = TalvexNew<TalvexQueueEnumerator<T>>(TalvexClassOf<TalvexQueueEnumerator<T>>());
    enumerator->queue = self;
    enumerator->version = self->_version;
    return enumerator;
}

// The version check comes first, so a changed queue raises even after the walk has finished. An
// empty queue takes the end branch at once, before the remainder by a zero length.
template<typename T>
bool TalvexQueueEnumerator_MoveNext(TalvexQueueEnumerator<T>* self)
{
    TalvexSelf(self);
    TalvexQueue<T>* queue = self->queue;
    if (self->version != queue->_version)
        TalvexRaiseCollectionModified();
    if (self->index < 0 || self->index >= queue->_size)
    {
        self->index = -1;
        self->current = T{};
        return false;
    }
    self->current = TalvexQueueDetail::Slots(queue)[(queue->_head + self->index) % static_cast<int32_t>(queue->_array->length)];
    // Counts the item just read, so index is 1 on the first item and 0 still means not started.
    self->index += 1;
    return true;
}

// Makes no check of the position, unlike CurrentBoxed: after the end it returns the T{} that
// MoveNext stored.
template<typename T>
T TalvexQueueEnumerator_get_Current(TalvexQueueEnumerator<T>* self)
{
    return TalvexSelf(self)->current;
}

namespace TalvexQueueDetail
{
    template<typename T> bool MoveNext(TalvexQueueEnumerator<T>* self) { return TalvexQueueEnumerator_MoveNext(self); }
    template<typename T>
    TalvexObject* CurrentBoxed(TalvexQueueEnumerator<T>* self)
    {
        if (TalvexSelf(self)->index <= 0)
            TalvexRaiseEnumerationNotActive();
        T value = self->current;
        return TalvexBoxResult<T>(value);
    }
    template<typename T>
    void Reset(TalvexQueueEnumerator<T>* self)
    {
        if (TalvexSelf(self)->version != self->queue->_version)
            TalvexRaiseCollectionModified();
        // Also revives a finished walk, as it replaces the -1.
        self->index = 0;
    }
    template<typename T> void Dispose(TalvexQueueEnumerator<T>*) {}
    template<typename T> TalvexQueueEnumerator<T>* GetEnumerator(TalvexQueue<T>* self) { return TalvexQueue_GetEnumerator(self); }
    template<typename T> void Ctor(TalvexQueue<T>* self) { TalvexSelf(self)->_array = TalvexArrayNewOf<T>(0); }
    template<typename T> void Enqueue(TalvexQueue<T>* self, T item) { TalvexQueue_Enqueue(self, item); }
    template<typename T> T Dequeue(TalvexQueue<T>* self) { return TalvexQueue_Dequeue(self); }
    template<typename T> T Peek(TalvexQueue<T>* self) { return TalvexQueue_Peek(self); }
    template<typename T> int32_t GetCount(TalvexQueue<T>* self) { return TalvexQueue_get_Count(self); }
    template<typename T> void Clear(TalvexQueue<T>* self) { TalvexQueue_Clear(self); }
}

TALVEX_GENERIC_CLASS1(TalvexQueue, TalvexObject, "mscorlib", "System.Collections.Generic", "Queue`1", kTalvexTypeAttrPublic | kTalvexTypeAttrSerializable)
{
    TALVEX_IMPLEMENTS(TalvexIEnumerable);
    TALVEX_FIELD(_array, kTalvexFieldPrivate);
    TALVEX_FIELD(_head, kTalvexFieldPrivate);
    TALVEX_FIELD(_tail, kTalvexFieldPrivate);
    TALVEX_FIELD(_size, kTalvexFieldPrivate);
    TALVEX_FIELD(_version, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(TalvexQueueDetail::Ctor<T1>);
    TALVEX_METHOD("get_Count", TalvexQueueDetail::GetCount<T1>, kTalvexMethodPublic);
    TALVEX_METHOD("Enqueue", TalvexQueueDetail::Enqueue<T1>, kTalvexMethodPublic);
    TALVEX_METHOD("Dequeue", TalvexQueueDetail::Dequeue<T1>, kTalvexMethodPublic);
    TALVEX_METHOD("Peek", TalvexQueueDetail::Peek<T1>, kTalvexMethodPublic);
    TALVEX_METHOD("Clear", TalvexQueueDetail::Clear<T1>, kTalvexMethodPublic);
    TALVEX_METHOD("GetEnumerator", TalvexQueueDetail::GetEnumerator<T1>, kTalvexMethodPublic);
}

TALVEX_GENERIC_CLASS1(TalvexQueueEnumerator, TalvexObject, "mscorlib", "System.Collections.Generic", "Queue`1+Enumerator", kTalvexTypeAttrSealed)
{
    TALVEX_IMPLEMENTS(TalvexIEnumerator);
    TALVEX_IMPLEMENTS(TalvexIDisposable);
    TALVEX_FIELD(queue, kTalvexFieldPrivate);
    TALVEX_FIELD(index, kTalvexFieldPrivate);
    TALVEX_FIELD(version, kTalvexFieldPrivate);
    TALVEX_FIELD(current, kTalvexFieldPrivate);
    TALVEX_VIRTUAL_METHOD("MoveNext", TalvexQueueDetail::MoveNext<T1>, kTalvexMethodPublic | kTalvexMethodFinal);
    // The interface's get_Current returns an object, so the boxing form is registered instead of
    // the typed one.
    TALVEX_VIRTUAL_METHOD("get_Current", TalvexQueueDetail::CurrentBoxed<T1>, kTalvexMethodPublic | kTalvexMethodFinal);
    TALVEX_VIRTUAL_METHOD("Reset", TalvexQueueDetail::Reset<T1>, kTalvexMethodPublic | kTalvexMethodFinal);
    TALVEX_VIRTUAL_METHOD("Dispose", TalvexQueueDetail::Dispose<T1>, kTalvexMethodPublic | kTalvexMethodFinal);
}
