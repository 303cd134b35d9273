/*
 * Keeps keys and values in parallel arrays and leaves finding, inserting, removing and clearing
 * entries to TalvexHashCore. Keyed calls go through CheckKey first, then turn the core's answer
 * into a value, a bool or an exception. Walks over the contents, in the enumerator as in Keys,
 * Values and ContainsValue, step from slot to slot with NextEntry until it gives a negative index.
 * An enumerator holds a copy of the dictionary's _version and compares the two before it moves or
 * resets. The registrations at the end bind the types to the runtime through thin wrappers in
 * TalvexDictionaryDetail.
 */
#pragma once
// System.Collections.Generic.Dictionary`2, its KeyValuePair`2 and its enumerator. Keys
// compare with the default equality of their type (strings ordinally). A null key raises
// System.ArgumentNullException, a missing one on read System.Collections.Generic.
// KeyNotFoundException; enumerating while the dictionary changes raises
// System.InvalidOperationException.
#include "talvex/corlib/CorlibMemberLists.h"
#include "talvex/TalvexMemberForms.h"
#include "talvex/corlib/HashCore.h"
#include "talvex/corlib/Interfaces.h"
#include "talvex/corlib/List.h"

// The enumerator fills one of these by copying a slot's key and value, so assigning to its fields
// leaves the dictionary's arrays as they were.
template<typename T1, typename T2>
struct TalvexKeyValuePair
{
    T1 key;
    T2 value;
    TALVEX_VALUE_TYPE(TalvexKeyValuePair);
};

// Slot i of _keys and slot i of _values belong to the same entry. A dictionary made without a
// capacity starts with no arrays assigned, so code here reads them only after the core has given a
// slot index.
template<typename T1, typename T2>
struct TalvexDictionary : TalvexObject
{
    TalvexArrayOf<int32_t>* _buckets;
    TalvexArrayOf<int32_t>* _links;
    TalvexArrayOf<T1>* _keys;
    TalvexArrayOf<T2>* _values;
    // Slots taken so far, freed ones included, so it bounds the walk but is not the number of
    // entries; get_Count works that out.
    int32_t _count;
    // Must be -1 while no slot is free, because 0 is a valid slot index. Zeroed memory alone is
    // therefore not a valid empty dictionary.
    int32_t _freeList;
    int32_t _freeCount;
    // Compared with the enumerators' copies to detect a change made during enumeration.
    int32_t _version;
    TALVEX_MEMBERS_TalvexDictionary TALVEX_OBJECT(TalvexDictionary);
};

template<typename T1, typename T2>
struct TalvexDictionaryEnumerator : TalvexObject
{
    TalvexDictionary<T1, T2>* dictionary;
    // The slot where the next search starts, not the slot of current: 0 before the first MoveNext,
    // one past the current slot during the walk, and the dictionary's _count + 1 once finished.
    int32_t index;
    int32_t version;
    TalvexKeyValuePair<T1, T2> current;
    TALVEX_OBJECT(TalvexDictionaryEnumerator);
};

namespace TalvexDictionaryDetail
{
    // Runs before each keyed call reaches the hash core, so a null key is refused before it would
    // be hashed or compared.
    template<typename K>
    inline void CheckKey(const K& key)
    {
        if (TalvexEquality<K>::IsNull(key))
            TalvexRaiseArgumentNull("key");
    }
}

// Sets only _freeList and relies on the allocation for zero counters and null arrays. K and V
// appear in no parameter, so callers must name them.
template<typename K, typename V>
TalvexDictionary<K, V>* TalvexDictionary_New()
{
    TalvexDictionary<K, V>* dictionary = TalvexNew<TalvexDictionary<K, V>>(TalvexClassOf<TalvexDictionary<K, V>>());
    dictionary->_freeList = -1;
    return dictionary;
}

// The arrays are set up at once for a positive capacity; 0 gives the same result as the overload
// without arguments, and a negative value raises before anything is allocated.
template<typename K, typename V>
TalvexDictionary<K, V>* TalvexDictionary_New(int32_t capacity)
{
    if (capacity < 0)
        TalvexRaiseNegativeArgument("capacity");
    TalvexDictionary<K, V>* dictionary = TalvexDictionary_New<K, V>();
    if (capacity > 0)
        TalvexHashCore::Initialize<TalvexDictionary<K, V>, K, V>(dictionary, capacity);
    return dictionary;
}

// Freed slots still count in _count, so they are subtracted: with _count 5 and _freeCount 2 the
// dictionary holds 3 entries.
template<typename K, typename V>
inline int32_t TalvexDictionary_get_Count(TalvexDictionary<K, V>* self)
{
    TalvexSelf(self);
    return self->_count - self->_freeCount;
}

// The std::type_identity_t parameters take no part in deduction: K and V come from the dictionary
// alone, and the other arguments convert to them.
template<typename K, typename V>
inline bool TalvexDictionary_TryGetValue(TalvexDictionary<K, V>* self, std::type_identity_t<K> key, std::type_identity_t<V>& value)
{
    TalvexSelf(self);
    TalvexDictionaryDetail::CheckKey(key);
    int32_t index = TalvexHashCore::Find<TalvexEquality<K>>(self, key);
    if (index < 0)
    {
        // A miss overwrites the caller's variable with the default value, so nothing it held
        // before the call survives.
        value = V{};
        return false;
    }
    value = reinterpret_cast<V*>(self->_values->Elements())[index];
    return true;
}

template<typename K, typename V>
inline V TalvexDictionary_get_Item(TalvexDictionary<K, V>* self, std::type_identity_t<K> key)
{
    TalvexSelf(self);
    TalvexDictionaryDetail::CheckKey(key);
    int32_t index = TalvexHashCore::Find<TalvexEquality<K>>(self, key);
    // The raise must not return: a negative index would read in front of the values array.
    if (index < 0)
        TalvexRaiseKeyNotFound();
    return reinterpret_cast<V*>(self->_values->Elements())[index];
}

template<typename K, typename V>
void TalvexDictionary_set_Item(TalvexDictionary<K, V>* self, std::type_identity_t<K> key, std::type_identity_t<V> value)
{
    TalvexSelf(self);
    TalvexDictionaryDetail::CheckKey(key);
    // The final true lets an existing key take the new value, where Add passes false and raises on
    // a duplicate.
    TalvexHashCore::Insert<TalvexEquality<K>, TalvexDictionary<K, V>, K, V>(self, key, value, true);
}

template<typename K, typename V>
void TalvexDictionary_Add(TalvexDictionary<K, V>* self, std::type_identity_t<K> key, std::type_identity_t<V> value)
{
    TalvexSelf(self);
    TalvexDictionaryDetail::CheckKey(key);
    // With overwriting off, Insert answers false for a key already present, and that is turned
    // into the duplicate key exception here.
    if (!TalvexHashCore::Insert<TalvexEquality<K>, TalvexDictionary<K, V>, K, V>(self, key, value, false))
        TalvexRaiseArgument("An element with the same key already exists in the dictionary.", nullptr);
}

template<typename K, typename V>
bool TalvexDictionary_ContainsKey(TalvexDictionary<K, V>* self, std::type_identity_t<K> key)
{
    TalvexSelf(self);
    TalvexDictionaryDetail::CheckKey(key);
    return TalvexHashCore::Find<TalvexEquality<K>>(self, key) >= 0;
}

// No hash helps to find a value, so this compares slot after slot and its cost grows with the size
// of the dictionary. The first match ends the walk.
template<typename K, typename V>
bool TalvexDictionary_ContainsValue(TalvexDictionary<K, V>* self, std::type_identity_t<V> value)
{
    TalvexSelf(self);
    for (int32_t i = TalvexHashCore::NextEntry(self, 0); i >= 0; i = TalvexHashCore::NextEntry(self, i + 1))
    {
        if (TalvexEquality<V>::Equals(reinterpret_cast<V*>(self->_values->Elements())[i], value))
            return true;
    }
    return false;
}

// Gives the core's answer back as it is: a missing key is reported by false, not by an exception
// as in get_Item.
template<typename K, typename V>
bool TalvexDictionary_Remove(TalvexDictionary<K, V>* self, std::type_identity_t<K> key)
{
    TalvexSelf(self);
    TalvexDictionaryDetail::CheckKey(key);
    return TalvexHashCore::Remove<TalvexEquality<K>, TalvexDictionary<K, V>, K, V>(self, key);
}

template<typename K, typename V>
void TalvexDictionary_Clear(TalvexDictionary<K, V>* self)
{
    TalvexHashCore::Clear<TalvexDictionary<K, V>, K, V>(TalvexSelf(self));
}

// Keys and Values: the keys or values at the time of the call, in enumeration order.
template<typename K, typename V>
TalvexList<K>* TalvexDictionary_get_Keys(TalvexDictionary<K, V>* self)
{
    // Sized with the live count, not _count, since NextEntry passes over freed slots. get_Count
    // also checks self before the loop uses it.
    TalvexList<K>* keys = TalvexList_New<K>(TalvexDictionary_get_Count(self));
    for (int32_t i = TalvexHashCore::NextEntry(self, 0); i >= 0; i = TalvexHashCore::NextEntry(self, i + 1))
        TalvexList_Add(keys, reinterpret_cast<K*>(self->_keys->Elements())[i]);
    return keys;
}

// Walks the slots in the same order as get_Keys, so with no change between the two calls, element
// i of both lists comes from the same entry.
template<typename K, typename V>
TalvexList<V>* TalvexDictionary_get_Values(TalvexDictionary<K, V>* self)
{
    TalvexList<V>* values = TalvexList_New<V>(TalvexDictionary_get_Count(self));
    for (int32_t i = TalvexHashCore::NextEntry(self, 0); i >= 0; i = TalvexHashCore::NextEntry(self, i + 1))
        TalvexList_Add(values, reinterpret_cast<V*>(self->_values->Elements())[i]);
    return values;
}

// The index is left at the zero of the fresh object, which means before the first entry. The
// version is taken now, so a change made before the first MoveNext is noticed too.
template<typename K, typename V>
TalvexDictionaryEnumerator<K, V>* TalvexDictionary_GetEnumerator(TalvexDictionary<K, V>* self)
{
    TalvexSelf(self);
    auto* enumerator = TalvexNew<TalvexDictionaryEnumerator<K, V>>(TalvexClassOf<TalvexDictionaryEnumerator<K, V>>());
    enumerator->dictionary = self;
    enumerator->version = self->_version;
    return enumerator;
}

// Moves to the next live slot and copies its entry into current. With _count 3 and slot 1 freed,
// the calls yield slot 0 (index becomes 1), then slot 2 (index becomes 3), then false (index
// becomes 4).
template<typename K, typename V>
bool TalvexDictionaryEnumerator_MoveNext(TalvexDictionaryEnumerator<K, V>* self)
{
    TalvexSelf(self);
    TalvexDictionary<K, V>* dictionary = self->dictionary;
    // Checked before the search, so a changed dictionary raises even when the walk had already
    // finished.
    if (self->version != dictionary->_version)
        TalvexRaiseCollectionModified();
    int32_t next = TalvexHashCore::NextEntry(dictionary, self->index);
    if (next < 0)
    {
        // One more than _count, because index equals _count while the last slot is current;
        // CurrentBoxed needs to tell the two apart.
        self->index = dictionary->_count + 1;
        // Clears the copy so that a finished enumerator no longer holds on to the last key and
        // value.
        self->current = TalvexKeyValuePair<K, V>{};
        return false;
    }
    self->current.key = reinterpret_cast<K*>(dictionary->_keys->Elements())[next];
    self->current.value = reinterpret_cast<V*>(dictionary->_values->Elements())[next];
    self->index = next + 1;
    return true;
}

// Reads the stored copy without checking the position: after the end it gives a default pair,
// where CurrentBoxed raises.
template<typename K, typename V>
TalvexKeyValuePair<K, V> TalvexDictionaryEnumerator_get_Current(TalvexDictionaryEnumerator<K, V>* self)
{
    return TalvexSelf(self)->current;
}

namespace TalvexDictionaryDetail
{
    template<typename K, typename V> K PairKey(TalvexKeyValuePair<K, V>* self) { return TalvexSelf(self)->key; }
    template<typename K, typename V> V PairValue(TalvexKeyValuePair<K, V>* self) { return TalvexSelf(self)->value; }
    // The registered constructor works on an object already allocated and must leave it in the
    // same state as TalvexDictionary_New without a capacity.
    template<typename K, typename V> void Ctor(TalvexDictionary<K, V>* self) { TalvexSelf(self)->_freeList = -1; }
    template<typename K, typename V> void Add(TalvexDictionary<K, V>* self, std::type_identity_t<K> key, std::type_identity_t<V> value) { TalvexDictionary_Add(self, key, value); }
    template<typename K, typename V> V GetItem(TalvexDictionary<K, V>* self, std::type_identity_t<K> key) { return TalvexDictionary_get_Item(self, key); }
    template<typename K, typename V> void SetItem(TalvexDictionary<K, V>* self, std::type_identity_t<K> key, std::type_identity_t<V> value) { TalvexDictionary_set_Item(self, key, value); }
    template<typename K, typename V> int32_t GetCount(TalvexDictionary<K, V>* self) { return TalvexDictionary_get_Count(self); }
    template<typename K, typename V> bool ContainsKey(TalvexDictionary<K, V>* self, std::type_identity_t<K> key) { return TalvexDictionary_ContainsKey(self, key); }
    template<typename K, typename V> bool Remove(TalvexDictionary<K, V>* self, std::type_identity_t<K> key) { return TalvexDictionary_Remove(self, key); }
    template<typename K, typename V> void Clear(TalvexDictionary<K, V>* self) { TalvexDictionary_Clear(self); }
    template<typename K, typename V> TalvexDictionaryEnumerator<K, V>* GetEnumerator(TalvexDictionary<K, V>* self) { return TalvexDictionary_GetEnumerator(self); }
    template<typename K, typename V> bool MoveNext(TalvexDictionaryEnumerator<K, V>* self) { return TalvexDictionaryEnumerator_MoveNext(self); }
    template<typename K, typename V>
    TalvexObject* CurrentBoxed(TalvexDictionaryEnumerator<K, V>* self)
    {
        TalvexSelf(self);
        // Only index tells whether an entry is current: 0 is before the first and _count + 1 is
        // after the last. For an empty dictionary these are 0 and 1, so they stay distinct.
        if (self->index == 0 || self->index == self->dictionary->_count + 1)
            TalvexRaiseEnumerationNotActive();
        return TalvexBox(self->current);
    }
    // Goes back to the start under the same version rule as MoveNext: it does not take a new
    // version, so it cannot revive an enumerator whose dictionary has changed.
    template<typename K, typename V>
    void Reset(TalvexDictionaryEnumerator<K, V>* self)
    {
        if (TalvexSelf(self)->version != self->dictionary->_version)
            TalvexRaiseCollectionModified();
        self->index = 0;
    }
    // The enumerator holds nothing that needs releasing; the method is there to fulfil
    // TalvexIDisposable.
    template<typename K, typename V> void Dispose(TalvexDictionaryEnumerator<K, V>*) {}
}

// KeyValuePair`2: a generic value type, registered as TALVEX_VALUE_TYPE_CLASS would.
template<typename T1, typename T2>
TalvexClassRegistration TalvexKeyValuePair<T1, T2>::s_TalvexClass("mscorlib", "System.Collections.Generic", "KeyValuePair`2",
    TalvexRegistrationOf<TalvexValueTypeObject>(), kTalvexTypeAttrPublic | kTalvexTypeAttrSealed | kTalvexTypeAttrSerializable,
    sizeof(TalvexKeyValuePair<T1, T2>), kTalvexKindValueType, kTalvexTypeGenericInst, nullptr, &TalvexKeyValuePair<T1, T2>::TalvexBind,
    TalvexReferenceMembersOf<TalvexKeyValuePair<T1, T2>>(), &TalvexGenericArgumentsOf<T1, T2>::List, 2);
template<typename T1, typename T2>
void TalvexKeyValuePair<T1, T2>::TalvexBind(TalvexClassBuilder& b)
{
    TALVEX_FIELD(key, kTalvexFieldPrivate);
    TALVEX_FIELD(value, kTalvexFieldPrivate);
    // The parentheses keep the comma between T1 and T2 from splitting the macro argument; the
    // two-argument registrations below need them as well.
    TALVEX_METHOD("get_Key", (TalvexDictionaryDetail::PairKey<T1, T2>), kTalvexMethodPublic);
    TALVEX_METHOD("get_Value", (TalvexDictionaryDetail::PairValue<T1, T2>), kTalvexMethodPublic);
}

TALVEX_GENERIC_CLASS2(TalvexDictionary, TalvexObject, "mscorlib", "System.Collections.Generic", "Dictionary`2", kTalvexTypeAttrPublic | kTalvexTypeAttrSerializable)
{
    TALVEX_IMPLEMENTS(TalvexIEnumerable);
    TALVEX_FIELD(_buckets, kTalvexFieldPrivate);
    TALVEX_FIELD(_links, kTalvexFieldPrivate);
    TALVEX_FIELD(_keys, kTalvexFieldPrivate);
    TALVEX_FIELD(_values, kTalvexFieldPrivate);
    TALVEX_FIELD(_count, kTalvexFieldPrivate);
    TALVEX_FIELD(_freeList, kTalvexFieldPrivate);
    TALVEX_FIELD(_freeCount, kTalvexFieldPrivate);
    TALVEX_FIELD(_version, kTalvexFieldPrivate);
    // Needed for objects the runtime creates by itself, which do not pass through
    // TalvexDictionary_New and would keep a zero _freeList.
    TALVEX_CONSTRUCTOR((TalvexDictionaryDetail::Ctor<T1, T2>));
    TALVEX_METHOD("get_Count", (TalvexDictionaryDetail::GetCount<T1, T2>), kTalvexMethodPublic);
    TALVEX_METHOD("get_Item", (TalvexDictionaryDetail::GetItem<T1, T2>), kTalvexMethodPublic);
    TALVEX_METHOD("set_Item", (TalvexDictionaryDetail::SetItem<T1, T2>), kTalvexMethodPublic);
    TALVEX_METHOD("Add", (TalvexDictionaryDetail::Add<T1, T2>), kTalvexMethodPublic);
    TALVEX_METHOD("ContainsKey", (TalvexDictionaryDetail::ContainsKey<T1, T2>), kTalvexMethodPublic);
    TALVEX_METHOD("Remove", (TalvexDictionaryDetail::Remove<T1, T2>), kTalvexMethodPublic);
    TALVEX_METHOD("Clear", (TalvexDictionaryDetail::Clear<T1, T2>), kTalvexMethodPublic);
    TALVEX_METHOD("GetEnumerator", (TalvexDictionaryDetail::GetEnumerator<T1, T2>), kTalvexMethodPublic);
}

TALVEX_GENERIC_CLASS2(TalvexDictionaryEnumerator, TalvexObject, "mscorlib", "System.Collections.Generic", "Dictionary`2+Enumerator", kTalvexTypeAttrSealed)
{
    TALVEX_IMPLEMENTS(TalvexIEnumerator);
    TALVEX_IMPLEMENTS(TalvexIDisposable);
    TALVEX_FIELD(dictionary, kTalvexFieldPrivate);
    TALVEX_FIELD(index, kTalvexFieldPrivate);
    TALVEX_FIELD(version, kTalvexFieldPrivate);
    TALVEX_FIELD(current, kTalvexFieldPrivate);
    TALVEX_VIRTUAL_METHOD("MoveNext", (TalvexDictionaryDetail::MoveNext<T1, T2>), kTalvexMethodPublic | kTalvexMethodFinal);
    // Binds the boxing reader instead of TalvexDictionaryEnumerator_get_Current, so callers
    // through the interface get an object and the position check.
    TALVEX_VIRTUAL_METHOD("get_Current", (TalvexDictionaryDetail::CurrentBoxed<T1, T2>), kTalvexMethodPublic | kTalvexMethodFinal);
    TALVEX_VIRTUAL_METHOD("Reset", (TalvexDictionaryDetail::Reset<T1, T2>), kTalvexMethodPublic | kTalvexMethodFinal);
    TALVEX_VIRTUAL_METHOD("Dispose", (TalvexDictionaryDetail::Dispose<T1, T2>), kTalvexMethodPublic | kTalvexMethodFinal);
}
