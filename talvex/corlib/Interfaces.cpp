// The non-generic collection and disposal interfaces.
#include "talvex/corlib/Interfaces.h"

#include "talvex/corlib/Exceptions.h"

TALVEX_INTERFACE_CLASS(TalvexIDisposable, "mscorlib", "System", "IDisposable", kTalvexTypeAttrPublic)
{
    // Being the only method declared, this has index 0 in the interface, the number
    // TalvexIDisposable_Dispose looks up.
    TALVEX_ABSTRACT_METHOD("Dispose", void(), kTalvexMethodPublic);
}

TALVEX_INTERFACE_CLASS(TalvexIEnumerable, "mscorlib", "System.Collections", "IEnumerable", kTalvexTypeAttrPublic)
{
    TALVEX_ABSTRACT_METHOD("GetEnumerator", TalvexIEnumerator*(), kTalvexMethodPublic);
}

void TalvexIDisposable_Dispose(TalvexObject* self)
{
    const TalvexMethod* method = TalvexGetInterfaceMethod(TalvexSelf(self), TalvexClassOf<TalvexIDisposable>(), 0);
    TalvexObject* exception = nullptr;
    TalvexRuntimeInvoke(method, self, nullptr, &exception);
    // The invoke hands back an exception thrown by Dispose through the out argument, so it must be
    // raised again here or the caller would never see it.
    if (exception != nullptr)
        TalvexRaiseException(exception);
}
