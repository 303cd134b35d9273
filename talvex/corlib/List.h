#pragma once
// System.Collections.Generic.List`1: a growable array. Its fields are the class's static
// empty array, then `_items`, `_size`, `_version`, in that order (the script-field
// serializer reads `_items` as the list's second declared field). Every change moves
// `_version`, and an enumerator of an older version raises
// System.InvalidOperationException.
#include "talvex/corlib/CorlibMemberLists.h"
#include "talvex/TalvexMemberForms.h"
#include <algorithm>
#include <cstddef>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include "talvex/corlib/Collections.h"
#include "talvex/corlib/Delegates.h"
#include "talvex/corlib/Interfaces.h"

template<typename T>
struct TalvexListStatics
{
    TalvexArrayOf<T>* _emptyArray;
};

template<typename T1>
struct TalvexList : TalvexObject
{
    TalvexArrayOf<T1>* _items;
    int32_t _size;
    int32_t _version;
    TALVEX_MEMBERS_TalvexList TALVEX_OBJECT(TalvexList);
};

// List`1+Enumerator, as an object.
template<typename T1>
struct TalvexListEnumerator : TalvexObject
{
    TalvexList<T1>* list;
    int32_t index;
    int32_t version;
    T1 current;
    TALVEX_OBJECT(TalvexListEnumerator);
};

namespace TalvexListDetail
{
#if defined(__SSE2__)
    [[gnu::always_inline]] inline __m128i Load16(const char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }
    [[gnu::always_inline]] inline void Store16(char* at, __m128i value) { _mm_storeu_si128(reinterpret_cast<__m128i*>(at), value); }
#endif

    // Moves `bytes` bytes down to `destination` (below `source`; the blocks may overlap), as
    // RemoveAt's shift does, inline: without the library call and its size dispatch. Past 192
    // bytes and up to 512 a loop copies 32 bytes a step, each step reading its source before
    // any store can reach it (the stores stay below the reads), the last 16 bytes read first
    // and written last.
    [[gnu::always_inline]] inline void ShiftDown(void* destination, const void* source, size_t bytes)
    {
#if defined(__SSE2__)
        char* to = static_cast<char*>(destination);
        const char* from = static_cast<const char*>(source);
        // Up to 192 bytes: the blocks from the start and those ending at the end (they overlap
        // as the size needs) are all loaded before any is stored, so the overlap of source and
        // destination cannot matter.
        if (bytes >= 16 && bytes <= 192)
        {
            const char* end = from + bytes;
            if (bytes <= 32)
            {
                const __m128i h0 = Load16(from), t0 = Load16(end - 16);
                Store16(to, h0);
                Store16(to + bytes - 16, t0);
            }
            else if (bytes <= 64)
            {
                const __m128i h0 = Load16(from), h1 = Load16(from + 16), t0 = Load16(end - 32), t1 = Load16(end - 16);
                Store16(to, h0);
                Store16(to + 16, h1);
                Store16(to + bytes - 32, t0);
                Store16(to + bytes - 16, t1);
            }
            else
            {
                const __m128i h0 = Load16(from), h1 = Load16(from + 16), h2 = Load16(from + 32), h3 = Load16(from + 48);
                const __m128i t0 = Load16(end - 64), t1 = Load16(end - 48), t2 = Load16(end - 32), t3 = Load16(end - 16);
                if (bytes > 128)
                {
                    const __m128i m0 = Load16(from + 64), m1 = Load16(from + 80), m2 = Load16(from + 96), m3 = Load16(from + 112);
                    Store16(to + 64, m0);
                    Store16(to + 80, m1);
                    Store16(to + 96, m2);
                    Store16(to + 112, m3);
                }
                Store16(to, h0);
                Store16(to + 16, h1);
                Store16(to + 32, h2);
                Store16(to + 48, h3);
                Store16(to + bytes - 64, t0);
                Store16(to + bytes - 48, t1);
                Store16(to + bytes - 32, t2);
                Store16(to + bytes - 16, t3);
            }
            return;
        }
        if (bytes > 192 && bytes <= 512)
        {
            const __m128i last = Load16(from + bytes - 16);
            size_t at = 0;
            for (; at + 32 <= bytes; at += 32)
            {
                const __m128i a = Load16(from + at);
                const __m128i b = Load16(from + at + 16);
                Store16(to + at, a);
                Store16(to + at + 16, b);
            }
            if (at + 16 <= bytes)
                Store16(to + at, Load16(from + at));
            Store16(to + bytes - 16, last);
            return;
        }
#endif
        memmove(destination, source, bytes);
    }

    // A slot past the size is never read again; it is cleared only where a stale copy would
    // keep an object alive for the collector.
    template<typename T>
    inline constexpr bool kMayHoldReferences = !TalvexIsPlainValue<T>::value;

    template<typename T>
    inline T* Items(TalvexList<T>* list)
    {
        return reinterpret_cast<T*>(list->_items->Elements());
    }

    template<typename T>
    TalvexArrayOf<T>* EmptyArray()
    {
        return TalvexStaticsOf<TalvexListStatics<T>, TalvexList<T>>()->_emptyArray;
    }

    template<typename T>
    __attribute__((noinline)) void SetCapacity(TalvexList<T>* list, int32_t capacity)
    {
        if (capacity < list->_size)
            TalvexRaiseArgumentOutOfRange("value", "capacity was less than the current size.");
        if (capacity == static_cast<int32_t>(list->_items->length))
            return;
        if (capacity == 0)
        {
            list->_items = EmptyArray<T>();
            return;
        }
        // The old items are copied over at once: only the part after them needs clearing.
        TalvexArrayOf<T>* items = TalvexArrayNewTailClearedOf<T>(capacity, list->_size);
        if (list->_size > 0)
            memcpy(items->Elements(), list->_items->Elements(), static_cast<size_t>(list->_size) * sizeof(T));
        list->_items = items;
    }

    template<typename T>
    void EnsureCapacity(TalvexList<T>* list, int32_t minimum)
    {
        int32_t length = static_cast<int32_t>(list->_items->length);
        if (length >= minimum)
            return;
        int64_t capacity = length == 0 ? 4 : static_cast<int64_t>(length) * 2;
        if (capacity > 0x7FEFFFFF)
            capacity = 0x7FEFFFFF;
        if (capacity < minimum)
            capacity = minimum;
        SetCapacity(list, static_cast<int32_t>(capacity));
    }

    template<typename T>
    __attribute__((noinline)) void AddWithResize(TalvexList<T>* list, const std::type_identity_t<T>& item)
    {
        EnsureCapacity(list, list->_size + 1);
        Items(list)[list->_size] = item;
        list->_size += 1;
    }

    template<typename T>
    inline void CheckIndex(TalvexList<T>* list, int32_t index)
    {
        if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(list->_size))
            TalvexRaiseIndexArgument("index");
    }

    template<typename T>
    void CheckRange(TalvexList<T>* list, int32_t index, int32_t count)
    {
        if (index < 0)
            TalvexRaiseNegativeArgument("index");
        if (count < 0)
            TalvexRaiseNegativeArgument("count");
        if (list->_size - index < count)
            TalvexRaiseArgument("Offset and length were out of bounds for the array or count is greater than the number of elements from index to the end of the source collection.", nullptr);
    }

    // Copies the first `count` elements of `source` onto the end. `source` is taken by
    // reference and read after growing, so a list appending its own store copies from the
    // store it now has.
    template<typename T>
    void Append(TalvexList<T>* list, TalvexArrayOf<T>* const& source, int32_t count)
    {
        EnsureCapacity(list, list->_size + count);
        memmove(Items(list) + list->_size, source->Elements(), static_cast<size_t>(count) * sizeof(T));
        list->_size += count;
        list->_version += 1;
    }

}

// new List<T>() / new List<T>(capacity): capacity < 0 raises System.ArgumentOutOfRangeException.
template<typename T>
TalvexList<T>* TalvexList_New()
{
    TalvexList<T>* list = TalvexNew<TalvexList<T>>(TalvexClassOf<TalvexList<T>>());
    list->_items = TalvexListDetail::EmptyArray<T>();
    return list;
}
template<typename T>
TalvexList<T>* TalvexList_New(int32_t capacity)
{
    if (capacity < 0)
        TalvexRaiseNegativeArgument("capacity");
    TalvexList<T>* list = TalvexList_New<T>();
    if (capacity > 0)
        list->_items = TalvexArrayNewOf<T>(capacity);
    return list;
}

template<typename T>
inline int32_t TalvexList_get_Count(TalvexList<T>* self)
{
    return TalvexSelf(self)->_size;
}

template<typename T>
inline int32_t TalvexList_get_Capacity(TalvexList<T>* self)
{
    return static_cast<int32_t>(TalvexSelf(self)->_items->length);
}

template<typename T>
void TalvexList_set_Capacity(TalvexList<T>* self, int32_t value)
{
    TalvexListDetail::SetCapacity(TalvexSelf(self), value);
    self->_version += 1;
}

// The item by reference: a script's value is stored from where it already lies, without a
// copy held in registers across the script's calls. An item inside the list's own store is
// read after a growth from the old store, which the list still holds until the copy is made.
namespace TalvexListDetail
{
    // The size and the version beside it, read and written as one word by the add and the
    // removal (the size in the low half): a run of them then waits on one store of the list's
    // header each, not two, and each load is the whole of the store before it (a load of part
    // of a store, or across two, waits for the store to reach the cache). The version wraps
    // as an int32_t does; the size stays within 0 and 2^31, so a step of one never carries
    // into the version or borrows from it.
    constexpr uint64_t kOneMoreItem = (uint64_t(1) << 32) + 1;
    constexpr uint64_t kOneItemLess = (uint64_t(1) << 32) - 1;
    template<typename T>
    [[gnu::always_inline]] inline uint64_t LoadSizeAndVersion(const TalvexList<T>* list)
    {
        // offsetof on a class with a base: GCC lays it out as for a plain struct, and warns only
        // because the standard leaves it conditionally supported.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
        static_assert(offsetof(TalvexList<T>, _version) == offsetof(TalvexList<T>, _size) + sizeof(int32_t));
#pragma GCC diagnostic pop
        uint64_t word;
        memcpy(&word, &list->_size, sizeof(word));
        return word;
    }
    template<typename T>
    [[gnu::always_inline]] inline void StoreSizeAndVersion(TalvexList<T>* list, uint64_t word)
    {
        memcpy(&list->_size, &word, sizeof(word));
    }
}

template<typename T>
inline void TalvexList_Add(TalvexList<T>* self, const std::type_identity_t<T>& item)
{
    TalvexSelf(self);
    const uint64_t header = TalvexListDetail::LoadSizeAndVersion(self);
    const uint32_t size = static_cast<uint32_t>(header);
    TalvexArrayOf<T>* items = self->_items;
    if (size < items->length) [[likely]]
    {
        reinterpret_cast<T*>(items->Elements())[size] = item;
        TalvexListDetail::StoreSizeAndVersion(self, header + TalvexListDetail::kOneMoreItem);
        return;
    }
    self->_version = static_cast<int32_t>(static_cast<uint32_t>(header >> 32) + 1);
    TalvexListDetail::AddWithResize(self, item);
}

template<typename T>
inline T TalvexList_get_Item(TalvexList<T>* self, int32_t index)
{
    TalvexListDetail::CheckIndex(TalvexSelf(self), index);
    return TalvexListDetail::Items(self)[index];
}

template<typename T>
inline void TalvexList_set_Item(TalvexList<T>* self, int32_t index, std::type_identity_t<T> item)
{
    TalvexListDetail::CheckIndex(TalvexSelf(self), index);
    TalvexListDetail::Items(self)[index] = item;
    self->_version += 1;
}

template<typename T>
void TalvexList_Clear(TalvexList<T>* self)
{
    TalvexSelf(self);
    if (self->_size > 0)
        memset(self->_items->Elements(), 0, static_cast<size_t>(self->_size) * sizeof(T));  // drop the references
    self->_size = 0;
    self->_version += 1;
}

template<typename T>
int32_t TalvexList_IndexOf(TalvexList<T>* self, std::type_identity_t<T> item)
{
    TalvexSelf(self);
    T* items = TalvexListDetail::Items(self);
    for (int32_t i = 0; i < self->_size; ++i)
    {
        if (TalvexEquality<T>::Equals(items[i], item))
            return i;
    }
    return -1;
}

template<typename T>
bool TalvexList_Contains(TalvexList<T>* self, std::type_identity_t<T> item)
{
    return TalvexList_IndexOf(self, item) >= 0;
}

template<typename T>
void TalvexList_Insert(TalvexList<T>* self, int32_t index, std::type_identity_t<T> item)
{
    TalvexSelf(self);
    if (static_cast<uint32_t>(index) > static_cast<uint32_t>(self->_size))
        TalvexRaiseArgumentOutOfRange("index", "Index must be within the bounds of the List.");
    TalvexListDetail::EnsureCapacity(self, self->_size + 1);
    T* items = TalvexListDetail::Items(self);
    memmove(items + index + 1, items + index, static_cast<size_t>(self->_size - index) * sizeof(T));
    items[index] = item;
    self->_size += 1;
    self->_version += 1;
}

template<typename T>
inline void TalvexList_RemoveAt(TalvexList<T>* self, int32_t index)
{
    TalvexSelf(self);
    const uint64_t header = TalvexListDetail::LoadSizeAndVersion(self);
    const int32_t size = static_cast<int32_t>(static_cast<uint32_t>(header));
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(size)) [[unlikely]]
        TalvexRaiseIndexArgument("index");
    T* items = TalvexListDetail::Items(self);
    const int32_t last = size - 1;
    // Everything the list keeps is written before the shift and nothing is read after it:
    // the copy may write anywhere as far as the compiler knows.
    TalvexListDetail::StoreSizeAndVersion(self, header + TalvexListDetail::kOneItemLess);
    TalvexListDetail::ShiftDown(items + index, items + index + 1, static_cast<size_t>(last - index) * sizeof(T));
    if constexpr (TalvexListDetail::kMayHoldReferences<T>)
        memset(static_cast<void*>(items + last), 0, sizeof(T));   // the collector must not see the moved-out copy
}

template<typename T>
bool TalvexList_Remove(TalvexList<T>* self, std::type_identity_t<T> item)
{
    int32_t index = TalvexList_IndexOf(self, item);
    if (index < 0)
        return false;
    TalvexList_RemoveAt(self, index);
    return true;
}

template<typename T>
void TalvexList_RemoveRange(TalvexList<T>* self, int32_t index, int32_t count)
{
    TalvexSelf(self);
    TalvexListDetail::CheckRange(self, index, count);
    if (count == 0)
        return;
    T* items = TalvexListDetail::Items(self);
    memmove(items + index, items + index + count, static_cast<size_t>(self->_size - index - count) * sizeof(T));
    self->_size -= count;
    memset(static_cast<void*>(items + self->_size), 0, static_cast<size_t>(count) * sizeof(T));
    self->_version += 1;
}

template<typename T>
void TalvexList_AddRange(TalvexList<T>* self, TalvexArrayOf<T>* values)
{
    TalvexSelf(self);
    if (values == nullptr)
        TalvexRaiseArgumentNull("collection");
    TalvexListDetail::Append(self, values, static_cast<int32_t>(values->length));
}

template<typename T>
void TalvexList_AddRange(TalvexList<T>* self, TalvexList<T>* values)
{
    TalvexSelf(self);
    if (values == nullptr)
        TalvexRaiseArgumentNull("collection");
    TalvexListDetail::Append(self, values->_items, values->_size);   // size read first: a list may add itself
}

template<typename T>
TalvexArrayOf<T>* TalvexList_ToArray(TalvexList<T>* self)
{
    TalvexSelf(self);
    TalvexArrayOf<T>* array = TalvexArrayNewTailClearedOf<T>(self->_size, self->_size);
    memcpy(array->Elements(), self->_items->Elements(), static_cast<size_t>(self->_size) * sizeof(T));
    return array;
}

template<typename T>
TalvexList<T>* TalvexList_GetRange(TalvexList<T>* self, int32_t index, int32_t count)
{
    TalvexSelf(self);
    TalvexListDetail::CheckRange(self, index, count);
    TalvexList<T>* range = TalvexList_New<T>(count);
    memcpy(range->_items->Elements(), TalvexListDetail::Items(self) + index, static_cast<size_t>(count) * sizeof(T));
    range->_size = count;
    return range;
}

template<typename T>
void TalvexList_Reverse(TalvexList<T>* self)
{
    TalvexSelf(self);
    std::reverse(TalvexListDetail::Items(self), TalvexListDetail::Items(self) + self->_size);
    self->_version += 1;
}

// Sort: the default order, or a Comparison; equal elements may change places (unstable).
template<typename T>
void TalvexList_Sort(TalvexList<T>* self)
{
    TalvexSelf(self);
    T* items = TalvexListDetail::Items(self);
    std::sort(items, items + self->_size, [](const T& a, const T& b) { return TalvexDefaultCompare<T>(a, b) < 0; });
    self->_version += 1;
}

template<typename T>
void TalvexList_Sort(TalvexList<T>* self, TalvexComparison<T>* comparison)
{
    TalvexSelf(self);
    if (comparison == nullptr)
        TalvexRaiseArgumentNull("comparison");
    // Sorted in a copy: a comparison that is not a consistent order must not corrupt the list.
    int32_t size = self->_size;
    TalvexArrayOf<T>* copy = TalvexArrayNewOf<T>(size);
    T* sorted = reinterpret_cast<T*>(copy->Elements());
    memcpy(sorted, self->_items->Elements(), static_cast<size_t>(size) * sizeof(T));
    std::stable_sort(sorted, sorted + size, [comparison](const T& a, const T& b) { return TalvexComparison_Invoke(comparison, a, b) < 0; });
    memcpy(self->_items->Elements(), sorted, static_cast<size_t>(size) * sizeof(T));
    self->_version += 1;
}

template<typename T>
int32_t TalvexList_FindIndex(TalvexList<T>* self, TalvexPredicate<T>* match)
{
    TalvexSelf(self);
    if (match == nullptr)
        TalvexRaiseArgumentNull("match");
    for (int32_t i = 0; i < self->_size; ++i)
    {
        if (TalvexPredicate_Invoke(match, TalvexListDetail::Items(self)[i]))
            return i;
    }
    return -1;
}

template<typename T>
T TalvexList_Find(TalvexList<T>* self, TalvexPredicate<T>* match)
{
    int32_t index = TalvexList_FindIndex(self, match);
    return index >= 0 ? TalvexListDetail::Items(self)[index] : T{};
}

template<typename T>
bool TalvexList_Exists(TalvexList<T>* self, TalvexPredicate<T>* match)
{
    return TalvexList_FindIndex(self, match) >= 0;
}

template<typename T>
int32_t TalvexList_RemoveAll(TalvexList<T>* self, TalvexPredicate<T>* match)
{
    TalvexSelf(self);
    if (match == nullptr)
        TalvexRaiseArgumentNull("match");
    int32_t kept = 0;
    for (int32_t i = 0; i < self->_size; ++i)
    {
        T item = TalvexListDetail::Items(self)[i];
        if (!TalvexPredicate_Invoke(match, item))
            TalvexListDetail::Items(self)[kept++] = item;
    }
    int32_t removed = self->_size - kept;
    memset(static_cast<void*>(TalvexListDetail::Items(self) + kept), 0, static_cast<size_t>(removed) * sizeof(T));
    self->_size = kept;
    self->_version += 1;
    return removed;
}

// ForEach: an action that changes the list stops the walk with System.InvalidOperationException.
template<typename T>
void TalvexList_ForEach(TalvexList<T>* self, TalvexAction1<T>* action)
{
    TalvexSelf(self);
    if (action == nullptr)
        TalvexRaiseArgumentNull("action");
    int32_t version = self->_version;
    for (int32_t i = 0; i < self->_size; ++i)
    {
        TalvexAction_Invoke(action, TalvexListDetail::Items(self)[i]);
        if (self->_version != version)
            TalvexRaiseCollectionModified();
    }
}

// ---- Enumeration ----------------------------------------------------------------------

template<typename T>
TalvexListEnumerator<T>* TalvexList_GetEnumerator(TalvexList<T>* self)
{
    TalvexSelf(self);
    TalvexListEnumerator<T>* enumerator = TalvexNew<TalvexListEnumerator<T>>(TalvexClassOf<TalvexListEnumerator<T>>());
    enumerator->list = self;
    enumerator->version = self->_version;
    return enumerator;
}

template<typename T>
bool TalvexListEnumerator_MoveNext(TalvexListEnumerator<T>* self)
{
    TalvexSelf(self);
    TalvexList<T>* list = self->list;
    if (self->version != list->_version)
        TalvexRaiseCollectionModified();
    if (self->index < list->_size)
    {
        self->current = TalvexListDetail::Items(list)[self->index];
        self->index += 1;
        return true;
    }
    self->index = list->_size + 1;
    self->current = T{};
    return false;
}

template<typename T>
T TalvexListEnumerator_get_Current(TalvexListEnumerator<T>* self)
{
    return TalvexSelf(self)->current;
}

namespace TalvexListDetail
{
    template<typename T>
    TalvexObject* EnumeratorCurrentBoxed(TalvexListEnumerator<T>* self)
    {
        TalvexSelf(self);
        if (self->index == 0 || self->index == self->list->_size + 1)
            TalvexRaiseEnumerationNotActive();
        T value = self->current;
        return TalvexBoxResult<T>(value);
    }
    template<typename T>
    void EnumeratorReset(TalvexListEnumerator<T>* self)
    {
        if (TalvexSelf(self)->version != self->list->_version)
            TalvexRaiseCollectionModified();
        self->index = 0;
        self->current = T{};
    }
    template<typename T>
    void EnumeratorDispose(TalvexListEnumerator<T>*) {}

    template<typename T>
    void StaticConstructor()
    {
        TalvexStaticsOf<TalvexListStatics<T>, TalvexList<T>>()->_emptyArray = TalvexArrayNewOf<T>(0);
    }
    template<typename T> void Ctor(TalvexList<T>* self) { TalvexSelf(self)->_items = EmptyArray<T>(); }
    template<typename T> void Add(TalvexList<T>* self, std::type_identity_t<T> item) { TalvexList_Add(self, item); }
    template<typename T> T GetItem(TalvexList<T>* self, int32_t index) { return TalvexList_get_Item(self, index); }
    template<typename T> void SetItem(TalvexList<T>* self, int32_t index, std::type_identity_t<T> item) { TalvexList_set_Item(self, index, item); }
    template<typename T> int32_t GetCount(TalvexList<T>* self) { return TalvexList_get_Count(self); }
    template<typename T> void Clear(TalvexList<T>* self) { TalvexList_Clear(self); }
    template<typename T> bool Contains(TalvexList<T>* self, std::type_identity_t<T> item) { return TalvexList_Contains(self, item); }
    template<typename T> bool Remove(TalvexList<T>* self, std::type_identity_t<T> item) { return TalvexList_Remove(self, item); }
    template<typename T> void RemoveAt(TalvexList<T>* self, int32_t index) { TalvexList_RemoveAt(self, index); }
    template<typename T> TalvexListEnumerator<T>* GetEnumerator(TalvexList<T>* self) { return TalvexList_GetEnumerator(self); }
    template<typename T> bool MoveNext(TalvexListEnumerator<T>* self) { return TalvexListEnumerator_MoveNext(self); }
}

TALVEX_GENERIC_CLASS1(TalvexList, TalvexObject, "mscorlib", "System.Collections.Generic", "List`1", kTalvexTypeAttrPublic | kTalvexTypeAttrSerializable)
{
    TALVEX_IMPLEMENTS(TalvexIEnumerable);
    TALVEX_STATIC_FIELDS(TalvexListStatics<T1>);
    TALVEX_STATIC_FIELD(TalvexListStatics<T1>, _emptyArray, kTalvexFieldPrivate | kTalvexFieldInitOnly);
    TALVEX_FIELD(_items, kTalvexFieldPrivate);
    TALVEX_FIELD(_size, kTalvexFieldPrivate);
    TALVEX_FIELD(_version, kTalvexFieldPrivate);
    TALVEX_STATIC_CONSTRUCTOR(TalvexListDetail::StaticConstructor<T1>);
    TALVEX_CONSTRUCTOR(TalvexListDetail::Ctor<T1>);
    TALVEX_METHOD("get_Count", TalvexListDetail::GetCount<T1>, kTalvexMethodPublic);
    TALVEX_METHOD("get_Item", TalvexListDetail::GetItem<T1>, kTalvexMethodPublic);
    TALVEX_METHOD("set_Item", TalvexListDetail::SetItem<T1>, kTalvexMethodPublic);
    TALVEX_METHOD("Add", TalvexListDetail::Add<T1>, kTalvexMethodPublic);
    TALVEX_METHOD("Clear", TalvexListDetail::Clear<T1>, kTalvexMethodPublic);
    TALVEX_METHOD("Contains", TalvexListDetail::Contains<T1>, kTalvexMethodPublic);
    TALVEX_METHOD("Remove", TalvexListDetail::Remove<T1>, kTalvexMethodPublic);
    TALVEX_METHOD("RemoveAt", TalvexListDetail::RemoveAt<T1>, kTalvexMethodPublic);
    TALVEX_METHOD("GetEnumerator", TalvexListDetail::GetEnumerator<T1>, kTalvexMethodPublic);
}

TALVEX_GENERIC_CLASS1(TalvexListEnumerator, TalvexObject, "mscorlib", "System.Collections.Generic", "List`1+Enumerator", kTalvexTypeAttrSealed)
{
    TALVEX_IMPLEMENTS(TalvexIEnumerator);
    TALVEX_IMPLEMENTS(TalvexIDisposable);
    TALVEX_FIELD(list, kTalvexFieldPrivate);
    TALVEX_FIELD(index, kTalvexFieldPrivate);
    TALVEX_FIELD(version, kTalvexFieldPrivate);
    TALVEX_FIELD(current, kTalvexFieldPrivate);
    TALVEX_VIRTUAL_METHOD("MoveNext", TalvexListDetail::MoveNext<T1>, kTalvexMethodPublic | kTalvexMethodFinal);
    TALVEX_VIRTUAL_METHOD("get_Current", TalvexListDetail::EnumeratorCurrentBoxed<T1>, kTalvexMethodPublic | kTalvexMethodFinal);
    TALVEX_VIRTUAL_METHOD("Reset", TalvexListDetail::EnumeratorReset<T1>, kTalvexMethodPublic | kTalvexMethodFinal);
    TALVEX_VIRTUAL_METHOD("Dispose", TalvexListDetail::EnumeratorDispose<T1>, kTalvexMethodPublic | kTalvexMethodFinal);
}
