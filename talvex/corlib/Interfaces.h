#pragma once
// The collection and disposal interfaces: System.IDisposable, System.Collections.IEnumerable,
// and the generic System.Collections.Generic.IEnumerable`1 and IEnumerator`1.
// (System.Collections.IEnumerator is the runtime's own, TalvexIEnumerator.)
#include "talvex/TalvexChecked.h"
#include "talvex/TalvexRegistration.h"

struct TalvexIDisposable : TalvexObject
{
    TALVEX_INTERFACE(TalvexIDisposable);
};

struct TalvexIEnumerable : TalvexObject
{
    TALVEX_INTERFACE(TalvexIEnumerable);
};

template<typename T1>
struct TalvexIEnumeratorOf : TalvexObject
{
    TALVEX_INTERFACE(TalvexIEnumeratorOf);
};

template<typename T1>
struct TalvexIEnumerableOf : TalvexObject
{
    TALVEX_INTERFACE(TalvexIEnumerableOf);
};

// A generic interface: one interface class per instance, like TALVEX_GENERIC_CLASS1.
#define TALVEX_CORLIB_GENERIC_INTERFACE1(Template, namespaze, name) \
    template<typename T1> \
    TalvexClassRegistration Template<T1>::s_TalvexClass("mscorlib", namespaze, name, nullptr, \
        kTalvexTypeAttrPublic | kTalvexTypeAttrInterface | kTalvexTypeAttrAbstract, sizeof(TalvexObject), kTalvexKindInterface, \
        kTalvexTypeGenericInst, nullptr, &Template<T1>::TalvexBind, nullptr, &TalvexGenericArgumentsOf<T1>::List, 1); \
    template<typename T1> \
    void Template<T1>::TalvexBind([[maybe_unused]] TalvexClassBuilder& b)

TALVEX_CORLIB_GENERIC_INTERFACE1(TalvexIEnumeratorOf, "System.Collections.Generic", "IEnumerator`1")
{
    TALVEX_ABSTRACT_METHOD("get_Current", T1(), kTalvexMethodPublic);
}

TALVEX_CORLIB_GENERIC_INTERFACE1(TalvexIEnumerableOf, "System.Collections.Generic", "IEnumerable`1")
{
    TALVEX_ABSTRACT_METHOD("GetEnumerator", TalvexIEnumeratorOf<T1>*(), kTalvexMethodPublic);
}

// IDisposable.Dispose through the interface: null raises System.NullReferenceException.
void TalvexIDisposable_Dispose(TalvexObject* self);
