// System.Collections.Hashtable and DictionaryEntry.
#include "talvex/corlib/Hashtable.h"

#include <string>

namespace CorlibHashtable
{
    using Keys = TalvexEquality<TalvexObject*>;
    using Core = TalvexHashtable;

    // Shared guard for the methods that take a key. They run it after the check on self and before
    // any lookup, so a null key raises before the hash core sees it.
    void CheckKey(TalvexObject* key)
    {
        if (key == nullptr)
            TalvexRaiseArgumentNull("key");
    }

    // Goes through the object's own ToString, so the text in an error message is whatever the
    // key's class prints.
    std::string Text(TalvexObject* value)
    {
        return TalvexStringToUtf8(TalvexObject_ToString(value));
    }
}

TalvexHashtable* TalvexHashtable_New()
{
    TalvexHashtable* table = TalvexNew<TalvexHashtable>(TalvexClassOf<TalvexHashtable>());
    // Entry indexes start at 0, so an empty free list needs a negative mark. The other fields keep
    // the state TalvexNew gives them.
    table->_freeList = -1;
    return table;
}

TalvexHashtable* TalvexHashtable_New(int32_t capacity)
{
    if (capacity < 0)
        TalvexRaiseNegativeArgument("capacity");
    TalvexHashtable* table = TalvexHashtable_New();
    // Capacity 0 skips the allocation and gives the same table as the overload without arguments;
    // storage is set up here only for a positive capacity.
    if (capacity > 0)
        TalvexHashCore::Initialize<TalvexHashtable, TalvexObject*, TalvexObject*>(table, capacity);
    return table;
}

int32_t TalvexHashtable_get_Count(TalvexHashtable* self)
{
    TalvexSelf(self);
    // _count covers the entry slots taken so far, including those freed by removals. With 5 slots
    // taken and 2 of them freed, the result is 3.
    return self->_count - self->_freeCount;
}

TalvexObject* TalvexHashtable_get_Item(TalvexHashtable* self, TalvexObject* key)
{
    TalvexSelf(self);
    CorlibHashtable::CheckKey(key);
    int32_t index = TalvexHashCore::Find<CorlibHashtable::Keys>(self, key);
    // A negative index means the key was not found. A key stored with a null value also gives null
    // here, so only ContainsKey tells the two cases apart.
    return index >= 0 ? reinterpret_cast<TalvexObject**>(self->_values->Elements())[index] : nullptr;
}

void TalvexHashtable_set_Item(TalvexHashtable* self, TalvexObject* key, TalvexObject* value)
{
    TalvexSelf(self);
    CorlibHashtable::CheckKey(key);
    // The final true lets the insert replace the value of a key that is already present; Add
    // passes false.
    TalvexHashCore::Insert<CorlibHashtable::Keys, TalvexHashtable, TalvexObject*, TalvexObject*>(self, key, value, true);
}

void TalvexHashtable_Add(TalvexHashtable* self, TalvexObject* key, TalvexObject* value)
{
    TalvexSelf(self);
    CorlibHashtable::CheckKey(key);
    // The lookup comes before the insert so that a duplicate leaves the table unchanged and the
    // message can quote both keys. The stored key may be a different object that merely compares
    // equal to the new one.
    int32_t existing = TalvexHashCore::Find<CorlibHashtable::Keys>(self, key);
    if (existing >= 0)
    {
        TalvexObject* stored = reinterpret_cast<TalvexObject**>(self->_keys->Elements())[existing];
        std::string message = "Item has already been added. Key in dictionary: '" + CorlibHashtable::Text(stored) +
                              "'  Key being added: '" + CorlibHashtable::Text(key) + "'";
        TalvexRaiseArgument(message.c_str(), nullptr);
    }
    TalvexHashCore::Insert<CorlibHashtable::Keys, TalvexHashtable, TalvexObject*, TalvexObject*>(self, key, value, false);
}

bool TalvexHashtable_ContainsKey(TalvexHashtable* self, TalvexObject* key)
{
    TalvexSelf(self);
    CorlibHashtable::CheckKey(key);
    return TalvexHashCore::Find<CorlibHashtable::Keys>(self, key) >= 0;
}

bool TalvexHashtable_Contains(TalvexHashtable* self, TalvexObject* key)
{
    return TalvexHashtable_ContainsKey(self, key);
}

// Values are not hashed, so this walks the live entries one by one and its cost grows with the
// table. NextEntry gives the next live entry from the index passed in, or a negative number at the
// end, hence the i + 1 to move past the current one.
bool TalvexHashtable_ContainsValue(TalvexHashtable* self, TalvexObject* value)
{
    TalvexSelf(self);
    for (int32_t i = TalvexHashCore::NextEntry(self, 0); i >= 0; i = TalvexHashCore::NextEntry(self, i + 1))
    {
        if (TalvexObject_EqualsStatic(reinterpret_cast<TalvexObject**>(self->_values->Elements())[i], value))
            return true;
    }
    return false;
}

void TalvexHashtable_Remove(TalvexHashtable* self, TalvexObject* key)
{
    TalvexSelf(self);
    CorlibHashtable::CheckKey(key);
    TalvexHashCore::Remove<CorlibHashtable::Keys, TalvexHashtable, TalvexObject*, TalvexObject*>(self, key);
}

void TalvexHashtable_Clear(TalvexHashtable* self)
{
    TalvexHashCore::Clear<TalvexHashtable, TalvexObject*, TalvexObject*>(TalvexSelf(self));
}

// Builds a separate list, so later changes to the table do not show in it. The list is sized to
// the live count up front and does not grow during the walk. get_Count also checks self before the
// walk reads it.
TalvexList<TalvexObject*>* TalvexHashtable_get_Keys(TalvexHashtable* self)
{
    TalvexList<TalvexObject*>* keys = TalvexList_New<TalvexObject*>(TalvexHashtable_get_Count(self));
    for (int32_t i = TalvexHashCore::NextEntry(self, 0); i >= 0; i = TalvexHashCore::NextEntry(self, i + 1))
        TalvexList_Add(keys, reinterpret_cast<TalvexObject**>(self->_keys->Elements())[i]);
    return keys;
}

// Walks the entries in the same order as get_Keys, so with no change to the table between the two
// calls, position n in both lists belongs to the same entry.
TalvexList<TalvexObject*>* TalvexHashtable_get_Values(TalvexHashtable* self)
{
    TalvexList<TalvexObject*>* values = TalvexList_New<TalvexObject*>(TalvexHashtable_get_Count(self));
    for (int32_t i = TalvexHashCore::NextEntry(self, 0); i >= 0; i = TalvexHashCore::NextEntry(self, i + 1))
        TalvexList_Add(values, reinterpret_cast<TalvexObject**>(self->_values->Elements())[i]);
    return values;
}

TalvexHashtableEnumerator* TalvexHashtable_GetEnumerator(TalvexHashtable* self)
{
    TalvexSelf(self);
    TalvexHashtableEnumerator* enumerator = TalvexNew<TalvexHashtableEnumerator>(TalvexClassOf<TalvexHashtableEnumerator>());
    enumerator->table = self;
    // The snapshot of the version lets MoveNext and Reset notice a later change. The index is left
    // at 0, which get_Entry reads as not started.
    enumerator->version = self->_version;
    return enumerator;
}

// The index holds the slot to search from next, not the slot of the current entry. With 3 slots
// and slot 1 removed, the calls return slot 0 (index 1), then slot 2 (index 3), then false (index
// 4).
bool TalvexHashtableEnumerator_MoveNext(TalvexHashtableEnumerator* self)
{
    TalvexSelf(self);
    TalvexHashtable* table = self->table;
    if (self->version != table->_version)
        TalvexRaiseCollectionModified();
    int32_t next = TalvexHashCore::NextEntry(table, self->index);
    if (next < 0)
    {
        // One past _count marks the end. The last entry can leave the index equal to _count, so
        // _count itself could not serve as the mark.
        self->index = table->_count + 1;
        // Drops the references, so a finished enumerator does not keep the last key and value
        // alive.
        self->current = TalvexDictionaryEntry{ nullptr, nullptr };
        return false;
    }
    self->current._key = reinterpret_cast<TalvexObject**>(table->_keys->Elements())[next];
    self->current._value = reinterpret_cast<TalvexObject**>(table->_values->Elements())[next];
    self->index = next + 1;
    return true;
}

TalvexDictionaryEntry TalvexHashtableEnumerator_get_Entry(TalvexHashtableEnumerator* self)
{
    TalvexSelf(self);
    // Both ends are refused: 0 is before the first MoveNext or after Reset, and _count + 1 is
    // after MoveNext has returned false.
    if (self->index == 0 || self->index == self->table->_count + 1)
        TalvexRaiseEnumerationNotActive();
    return self->current;
}

TalvexObject* TalvexHashtableEnumerator_get_Current(TalvexHashtableEnumerator* self)
{
    // The entry is a value type, so it is boxed on every call; get_Entry raises first when there
    // is no current entry.
    return TalvexBox(TalvexHashtableEnumerator_get_Entry(self));
}

namespace CorlibHashtable
{
    TalvexObject* EntryKey(TalvexDictionaryEntry* self) { return TalvexSelf(self)->_key; }
    TalvexObject* EntryValue(TalvexDictionaryEntry* self) { return TalvexSelf(self)->_value; }
    // The registered constructor has to set the same empty free list mark as TalvexHashtable_New,
    // for tables that are constructed through the class.
    void Ctor(TalvexHashtable* self) { TalvexSelf(self)->_freeList = -1; }
    void Reset(TalvexHashtableEnumerator* self)
    {
        if (TalvexSelf(self)->version != self->table->_version)
            TalvexRaiseCollectionModified();
        // The old entry stays in current, but get_Entry refuses to return it while the index is 0.
        self->index = 0;
    }
    TalvexObject* GetEnumerator(TalvexHashtable* self) { return TalvexHashtable_GetEnumerator(self); }
}

// The getters are the functions above that take the entry by pointer, so they read its fields in
// place.
TALVEX_VALUE_TYPE_CLASS(TalvexDictionaryEntry, "mscorlib", "System.Collections", "DictionaryEntry", kTalvexTypeAttrPublic | kTalvexTypeAttrSerializable)
{
    TALVEX_FIELD(_key, kTalvexFieldPrivate);
    TALVEX_FIELD(_value, kTalvexFieldPrivate);
    TALVEX_METHOD("get_Key", CorlibHashtable::EntryKey, kTalvexMethodPublic);
    TALVEX_METHOD("get_Value", CorlibHashtable::EntryValue, kTalvexMethodPublic);
}

TALVEX_CLASS(TalvexHashtable, TalvexObject, "mscorlib", "System.Collections", "Hashtable", kTalvexTypeAttrPublic | kTalvexTypeAttrSerializable)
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
    TALVEX_CONSTRUCTOR(CorlibHashtable::Ctor);
    TALVEX_VIRTUAL_METHOD("get_Count", TalvexHashtable_get_Count, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_Item", TalvexHashtable_get_Item, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("set_Item", TalvexHashtable_set_Item, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Add", TalvexHashtable_Add, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("ContainsKey", TalvexHashtable_ContainsKey, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Remove", TalvexHashtable_Remove, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Clear", TalvexHashtable_Clear, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("GetEnumerator", CorlibHashtable::GetEnumerator, kTalvexMethodPublic);
}

// MoveNext, get_Current and Reset are the IEnumerator members. get_Current is bound to the boxing
// form, because the interface hands out objects rather than entries.
TALVEX_CLASS(TalvexHashtableEnumerator, TalvexObject, "mscorlib", "System.Collections", "HashtableEnumerator", kTalvexTypeAttrSealed)
{
    TALVEX_IMPLEMENTS(TalvexIEnumerator);
    TALVEX_FIELD(table, kTalvexFieldPrivate);
    TALVEX_FIELD(index, kTalvexFieldPrivate);
    TALVEX_FIELD(version, kTalvexFieldPrivate);
    TALVEX_FIELD(current, kTalvexFieldPrivate);
    TALVEX_VIRTUAL_METHOD("MoveNext", TalvexHashtableEnumerator_MoveNext, kTalvexMethodPublic | kTalvexMethodFinal);
    TALVEX_VIRTUAL_METHOD("get_Current", TalvexHashtableEnumerator_get_Current, kTalvexMethodPublic | kTalvexMethodFinal);
    TALVEX_VIRTUAL_METHOD("Reset", CorlibHashtable::Reset, kTalvexMethodPublic | kTalvexMethodFinal);
}
