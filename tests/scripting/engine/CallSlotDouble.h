#pragma once
// A recording double in place of an internal call's engine body, for one scope: the call's slot
// points at the double and gets its earlier content back at the end. For checking what a wrapper
// hands to the engine (its defaults, the by-reference values) without the engine's answer.
//   ScopedSlotDouble<"KyrelEngine.Screen::SetResolution", void(int32_t, int32_t, bool, int32_t)> d(&Record);
#include "talvex/TalvexCalls.h"

template<TalvexFixedName Name, typename Signature>
class ScopedSlotDouble
{
    using Call = TalvexInternalCall<Name, Signature>;

public:
    explicit ScopedSlotDouble(typename Call::Function function) : m_Saved(Call::slot.function)
    {
        Call::slot.function = reinterpret_cast<const void*>(function);
    }
    ~ScopedSlotDouble() { Call::slot.function = m_Saved; }
    ScopedSlotDouble(const ScopedSlotDouble&) = delete;
    ScopedSlotDouble& operator=(const ScopedSlotDouble&) = delete;

private:
    const void* m_Saved;
};
