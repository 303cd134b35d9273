#pragma once
// The static data of the GUI's classes, remembered once their static constructors have run. A GUI
// call reads a dozen of these, and each look-up through the runtime checks the class's
// initialisation anew. A class and its static data live as long as the runtime, which a process
// starts once.
#include <atomic>
#include "talvex/TalvexRecords.h"
#include "talvex/TalvexRegistration.h"

namespace KyrelEngine
{
template<typename Statics, typename T>
inline Statics* GUIStaticsOf()
{
    static std::atomic<Statics*> s_Data{nullptr};
    if (Statics* data = s_Data.load(std::memory_order_acquire)) [[likely]]
        return data;
    Statics* data = TalvexStaticsOf<Statics, T>();
    // Not while the constructor is still running (or failed): later uses must go through it.
    if (TalvexClass* klass = TalvexClassOf<T>(); klass != nullptr && klass->initState.load(std::memory_order_acquire) == kTalvexClassInitDone)
        s_Data.store(data, std::memory_order_release);
    return data;
}
} // namespace KyrelEngine
