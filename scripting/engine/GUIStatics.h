#pragma once
// The static data of the GUI's classes, remembered once their static constructors have run. A GUI
// call reads a dozen of these, and each look-up through the runtime checks the class's
// initialisation anew. A class and its static data live as long as the runtime, which a process
// starts once.
// Reading them is also a script's first use of the GUI in its call: the engine holds a call's
// frame back until then (an OnGUI that uses no GUI costs no frame).
#include <atomic>
#include <cstdint>
#include "Runtime/IMGUI/Bindings/Calls/GUICalls.h"
#include "talvex/TalvexRecords.h"
#include "talvex/TalvexRegistration.h"

namespace KyrelEngine
{
// Non-zero while a call's frame waits; written by the engine once handed over (the master event's
// first making current does), and the engine holds no frame back before.
inline std::atomic<int32_t> g_GUIFramePendingWord{0};
inline void GUIFrameOnUse()
{
    if (g_GUIFramePendingWord.load(std::memory_order_relaxed) != 0) [[unlikely]]
        TalvexICall::KyrelEngine_GUIUtility::Internal_BeginPendingFrame();
}

template<typename Statics, typename T>
inline Statics* GUIStaticsOf()
{
    GUIFrameOnUse();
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
