#pragma once
// Recording doubles of internal calls for the scripting-interface suites.
//
// InternalCallDoubles installs a function under a call's name, forgets the call's function so the
// next call resolves the double, and puts back what was there (nothing, for a call no area binds
// yet) when it goes. The slot is the one of the double's signature, so a double must have the
// call's exact signature (a wrong one leaves the call unresolved).
//   doubles.Install<"KyrelEngine.Animator::Play">(&RecordPlay);
//   doubles.Install<"KyrelEngine.Physics::Raycast", bool(Ray*)>(DoubleFunction(&Record));
//
// ScopedSlotDouble points one call's slot straight at a double for a scope, without touching
// the registered names: for checking what a wrapper hands to the engine (its defaults, the
// by-reference values) without the engine's answer.
//   ScopedSlotDouble<"KyrelEngine.Screen::SetResolution", void(int32_t, int32_t, bool, int32_t)> d(&Record);
#include <vector>
#include "talvex/TalvexCalls.h"
#include "talvex/TalvexRuntime.h"

class InternalCallDoubles
{
public:
    template<TalvexFixedName Name, typename Signature>
    void Install(const void* function)
    {
        m_Saved.push_back({Name.text, TalvexLookupInternalCall(Name.text), &TalvexInternalCall<Name, Signature>::Forget});
        TalvexAddInternalCall(Name.text, function);
        TalvexInternalCall<Name, Signature>::Forget();
    }
    template<TalvexFixedName Name, typename R, typename... A>
    void Install(R (*function)(A...))
    {
        Install<Name, R(A...)>(reinterpret_cast<const void*>(function));
    }
    ~InternalCallDoubles()
    {
        for (auto it = m_Saved.rbegin(); it != m_Saved.rend(); ++it)
        {
            TalvexAddInternalCall(it->name, it->previous);
            it->forget();
        }
    }

private:
    struct Saved
    {
        const char* name;
        const void* previous;
        void (*forget)();
    };
    std::vector<Saved> m_Saved;
};

// A function of any signature as the registration takes it.
template<typename F>
const void* DoubleFunction(F* function)
{
    return reinterpret_cast<const void*>(function);
}

template<TalvexFixedName Name, typename Signature>
class ScopedSlotDouble
{
    using Call = TalvexInternalCall<Name, Signature>;

public:
    explicit ScopedSlotDouble(typename Call::Function function)
        : m_Saved(reinterpret_cast<typename Call::Function>(const_cast<void*>(Call::slot.function)))
    {
        Call::Use(function);
    }
    ~ScopedSlotDouble() { Call::Use(m_Saved); }
    ScopedSlotDouble(const ScopedSlotDouble&) = delete;
    ScopedSlotDouble& operator=(const ScopedSlotDouble&) = delete;

private:
    typename Call::Function m_Saved;
};
