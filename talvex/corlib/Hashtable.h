#pragma once
// System.Collections.Hashtable: object keys and values, keys compared with their own
// Equals and GetHashCode (boxed numbers and strings by value). A missing key reads as null;
// a null key raises System.ArgumentNullException. Enumeration gives boxed
// System.Collections.DictionaryEntry values.
#include "talvex/corlib/CorlibMemberLists.h"
#include "talvex/TalvexMemberForms.h"
#include "talvex/corlib/HashCore.h"
#include "talvex/corlib/Interfaces.h"
#include "talvex/corlib/List.h"

struct TalvexDictionaryEntry
{
    TalvexObject* _key;
    TalvexObject* _value;
    TALVEX_MEMBERS_TalvexDictionaryEntry TALVEX_VALUE_TYPE(TalvexDictionaryEntry);
};

struct TalvexHashtable : TalvexObject
{
    TalvexArrayOf<int32_t>* _buckets;
    TalvexArrayOf<int32_t>* _links;
    TalvexArrayOf<TalvexObject*>* _keys;
    TalvexArrayOf<TalvexObject*>* _values;
    int32_t _count;
    int32_t _freeList;
    int32_t _freeCount;
    int32_t _version;
    TALVEX_MEMBERS_TalvexHashtable TALVEX_OBJECT(TalvexHashtable);
};

struct TalvexHashtableEnumerator : TalvexObject
{
    TalvexHashtable* table;
    int32_t index;
    int32_t version;
    TalvexDictionaryEntry current;
    TALVEX_MEMBERS_TalvexHashtableEnumerator TALVEX_OBJECT(TalvexHashtableEnumerator);
};

TalvexHashtable* TalvexHashtable_New();
TalvexHashtable* TalvexHashtable_New(int32_t capacity);
int32_t TalvexHashtable_get_Count(TalvexHashtable* self);
TalvexObject* TalvexHashtable_get_Item(TalvexHashtable* self, TalvexObject* key);
void TalvexHashtable_set_Item(TalvexHashtable* self, TalvexObject* key, TalvexObject* value);
void TalvexHashtable_Add(TalvexHashtable* self, TalvexObject* key, TalvexObject* value);
bool TalvexHashtable_ContainsKey(TalvexHashtable* self, TalvexObject* key);
bool TalvexHashtable_Contains(TalvexHashtable* self, TalvexObject* key);
bool TalvexHashtable_ContainsValue(TalvexHashtable* self, TalvexObject* value);
void TalvexHashtable_Remove(TalvexHashtable* self, TalvexObject* key);
void TalvexHashtable_Clear(TalvexHashtable* self);
// The keys or values at the time of the call, in enumeration order.
TalvexList<TalvexObject*>* TalvexHashtable_get_Keys(TalvexHashtable* self);
TalvexList<TalvexObject*>* TalvexHashtable_get_Values(TalvexHashtable* self);
TalvexHashtableEnumerator* TalvexHashtable_GetEnumerator(TalvexHashtable* self);
bool TalvexHashtableEnumerator_MoveNext(TalvexHashtableEnumerator* self);
TalvexDictionaryEntry TalvexHashtableEnumerator_get_Entry(TalvexHashtableEnumerator* self);
// IEnumerator.Current: the entry, boxed.
TalvexObject* TalvexHashtableEnumerator_get_Current(TalvexHashtableEnumerator* self);
