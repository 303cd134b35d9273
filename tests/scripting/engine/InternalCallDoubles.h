#pragma once
// Internal-call doubles for the wrapper suites: installs a function under a call's name, empties
// the call's slot so that the next use resolves it, and puts back what was there (nothing, for a
// call no module binds yet) when it goes. The slot is the one of the double's own signature, so
// a double must have the call's exact signature (a wrong one leaves the call unresolved).
//   doubles.Install<"KyrelEngine.Animator::Play">(&RecordPlay);
#include <vector>
#include "talvex/TalvexCalls.h"

class InternalCallDoubles
{
public:
    template<TalvexFixedName Name, typename R, typename... A>
    void Install(R (*function)(A...))
    {
        using Call = TalvexInternalCall<Name, R(A...)>;
        m_Saved.push_back({Name.text, TalvexLookupInternalCall(Name.text), &Call::slot});
        TalvexAddInternalCall(Name.text, reinterpret_cast<const void*>(function));
        Call::slot.function = nullptr;
    }
    ~InternalCallDoubles()
    {
        for (auto it = m_Saved.rbegin(); it != m_Saved.rend(); ++it)
        {
            TalvexAddInternalCall(it->name, it->previous);
            it->slot->function = nullptr;
        }
    }

private:
    struct Saved
    {
        const char* name;
        const void* previous;
        TalvexInternalCallSlot* slot;
    };
    std::vector<Saved> m_Saved;
};
