#pragma once
// KyrelEngine.UI.Collections.IndexedSet`1: a list with a hash index, so that adding, removing
// and testing membership take constant time. Removal moves the last element into the gap, so
// the set keeps no order; it is walked by index and Count.
#include "scripting/ui/UIStrings.h"
#include "talvex/corlib/Delegates.h"
#include "talvex/corlib/Dictionary.h"
#include "talvex/corlib/Exceptions.h"
#include "talvex/corlib/List.h"
#include "talvex/TalvexMemberForms.h"

#define KYREL_ENGINE_UI_IMAGE "KyrelEngine.UI"

namespace KyrelEngine::UI::Collections
{
template<typename T1>
struct IndexedSet : TalvexObject
{
    TalvexList<T1>* m_List;
    TalvexDictionary<T1, int32_t>* m_Dictionary;
    TALVEX_MEMBER(Count, IndexedSet_get_Count)
    TALVEX_MEMBER(Item, IndexedSet_get_Item)
    TALVEX_MEMBER(set_Item, IndexedSet_set_Item)
    TALVEX_MEMBER(Contains, IndexedSet_Contains)
    TALVEX_MEMBER(IndexOf, IndexedSet_IndexOf)
    TALVEX_MEMBER(Add, IndexedSet_Add)
    TALVEX_MEMBER(Remove, IndexedSet_Remove)
    TALVEX_MEMBER(RemoveAt, IndexedSet_RemoveAt)
    TALVEX_MEMBER(RemoveAll, IndexedSet_RemoveAll)
    TALVEX_MEMBER(Clear, IndexedSet_Clear)
    TALVEX_MEMBER(Sort, IndexedSet_Sort)
    TALVEX_OBJECT(IndexedSet);
};

template<typename T>
void IndexedSet_ctor(IndexedSet<T>* self)
{
    self->m_List = TalvexList_New<T>();
    self->m_Dictionary = TalvexDictionary_New<T, int32_t>();
}

template<typename T>
IndexedSet<T>* IndexedSet_New()
{
    IndexedSet<T>* set = TalvexNew<IndexedSet<T>>(TalvexClassOf<IndexedSet<T>>());
    IndexedSet_ctor(set);
    return set;
}

template<typename T>
inline int32_t IndexedSet_get_Count(IndexedSet<T>* self) { return TalvexSelf(self)->m_List->Count(); }
template<typename T>
inline bool IndexedSet_get_IsReadOnly(IndexedSet<T>*) { return false; }
template<typename T>
inline bool IndexedSet_Contains(IndexedSet<T>* self, std::type_identity_t<T> item) { return TalvexSelf(self)->m_Dictionary->ContainsKey(item); }
template<typename T>
inline T IndexedSet_get_Item(IndexedSet<T>* self, int32_t index) { return TalvexSelf(self)->m_List->Item(index); }

template<typename T>
void IndexedSet_Add(IndexedSet<T>* self, std::type_identity_t<T> item)
{
    if (IndexedSet_Contains(self, item))
        return;
    self->m_List->Add(item);
    self->m_Dictionary->Add(item, self->m_List->Count() - 1);
}

template<typename T>
int32_t IndexedSet_IndexOf(IndexedSet<T>* self, std::type_identity_t<T> item)
{
    int32_t index = 0;
    return TalvexSelf(self)->m_Dictionary->TryGetValue(item, index) ? index : -1;
}

template<typename T>
void IndexedSet_RemoveAt(IndexedSet<T>* self, int32_t index)
{
    TalvexList<T>* list = TalvexSelf(self)->m_List;
    T item = list->Item(index);
    self->m_Dictionary->Remove(item);
    const int32_t last = list->Count() - 1;
    if (index != last)
    {
        T moved = list->Item(last);
        list->set_Item(index, moved);
        self->m_Dictionary->set_Item(moved, index);
    }
    list->RemoveAt(last);
}

template<typename T>
bool IndexedSet_Remove(IndexedSet<T>* self, std::type_identity_t<T> item)
{
    const int32_t index = IndexedSet_IndexOf(self, item);
    if (index < 0)
        return false;
    IndexedSet_RemoveAt(self, index);
    return true;
}

template<typename T>
void IndexedSet_Clear(IndexedSet<T>* self)
{
    TalvexSelf(self)->m_List->Clear();
    self->m_Dictionary->Clear();
}

template<typename T>
void IndexedSet_CopyTo(IndexedSet<T>* self, TalvexArrayOf<T>* array, int32_t arrayIndex)
{
    const int32_t count = IndexedSet_get_Count(self);
    for (int32_t i = 0; i < count; ++i)
        TalvexArraySet(array, arrayIndex + i, IndexedSet_get_Item(self, i));
}

// Storing a value the set holds at another index would list it twice: refused, the set as it was.
template<typename T>
void IndexedSet_set_Item(IndexedSet<T>* self, int32_t index, std::type_identity_t<T> value)
{
    T old = IndexedSet_get_Item(self, index);
    const int32_t held = IndexedSet_IndexOf(self, value);
    if (held == index)
        return;
    if (held >= 0)
        TalvexRaiseArgument(UIStringText("IndexedSet.DuplicateValue"), "value");
    self->m_Dictionary->Remove(old);
    self->m_List->set_Item(index, value);
    self->m_Dictionary->Add(value, index);
}

template<typename T>
void IndexedSet_RemoveAll(IndexedSet<T>* self, TalvexPredicate<T>* match)
{
    int32_t i = 0;
    while (i < IndexedSet_get_Count(self))
    {
        T item = IndexedSet_get_Item(self, i);
        if (TalvexPredicate_Invoke(match, item))
            IndexedSet_Remove(self, item);
        else
            ++i;
    }
}

template<typename T>
void IndexedSet_Sort(IndexedSet<T>* self, TalvexComparison<T>* comparison)
{
    TalvexSelf(self)->m_List->Sort(comparison);
    const int32_t count = IndexedSet_get_Count(self);
    for (int32_t i = 0; i < count; ++i)
        self->m_Dictionary->set_Item(IndexedSet_get_Item(self, i), i);
}

template<typename T>
[[noreturn]] void IndexedSet_Insert(IndexedSet<T>*, int32_t, std::type_identity_t<T>)
{
    TalvexRaise<TalvexNotSupportedException>(UIStringText("IndexedSet.InsertNotSupported"));
}

template<typename T>
[[noreturn]] TalvexObject* IndexedSet_GetEnumerator(IndexedSet<T>*)
{
    TalvexRaise<TalvexNotImplementedException>(UIStringText("IndexedSet.EnumeratorNotImplemented"));
}
} // namespace KyrelEngine::UI::Collections

TALVEX_GENERIC_CLASS1(KyrelEngine::UI::Collections::IndexedSet, TalvexObject, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI.Collections", "IndexedSet`1",
                      kTalvexTypeAttrPublic)
{
    using namespace KyrelEngine::UI::Collections;
    TALVEX_FIELD(m_List, kTalvexFieldPrivate | kTalvexFieldInitOnly);
    TALVEX_FIELD(m_Dictionary, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(IndexedSet_ctor<T1>);
    TALVEX_METHOD("Add", IndexedSet_Add<T1>, kTalvexMethodPublic);
    TALVEX_METHOD("Remove", IndexedSet_Remove<T1>, kTalvexMethodPublic);
    TALVEX_METHOD("Clear", IndexedSet_Clear<T1>, kTalvexMethodPublic);
    TALVEX_METHOD("Contains", IndexedSet_Contains<T1>, kTalvexMethodPublic);
    TALVEX_METHOD("CopyTo", IndexedSet_CopyTo<T1>, kTalvexMethodPublic);
    TALVEX_METHOD("get_Count", IndexedSet_get_Count<T1>, kTalvexMethodPublic);
    TALVEX_METHOD("get_IsReadOnly", IndexedSet_get_IsReadOnly<T1>, kTalvexMethodPublic);
    TALVEX_METHOD("IndexOf", IndexedSet_IndexOf<T1>, kTalvexMethodPublic);
    TALVEX_METHOD("Insert", IndexedSet_Insert<T1>, kTalvexMethodPublic);
    TALVEX_METHOD("RemoveAt", IndexedSet_RemoveAt<T1>, kTalvexMethodPublic);
    TALVEX_METHOD("get_Item", IndexedSet_get_Item<T1>, kTalvexMethodPublic);
    TALVEX_METHOD("set_Item", IndexedSet_set_Item<T1>, kTalvexMethodPublic);
    TALVEX_METHOD("RemoveAll", IndexedSet_RemoveAll<T1>, kTalvexMethodPublic);
    TALVEX_METHOD("Sort", IndexedSet_Sort<T1>, kTalvexMethodPublic);
    TALVEX_METHOD("GetEnumerator", IndexedSet_GetEnumerator<T1>, kTalvexMethodPublic);
}
