#pragma once
// Recording doubles of internal calls for the scripting-interface suites: installs a function
// under a call's name, empties the call's slot so the next call resolves the double, and puts
// the earlier functions back (slots emptied again) when it goes. A call no area binds yet has
// no earlier function: its name keeps the double for the rest of the program.
#include <vector>
#include "talvex/TalvexCalls.h"
#include "talvex/TalvexRuntime.h"

class InternalCallDoubles
{
public:
    template<TalvexFixedName Name, typename Signature>
    void Install(const void* function)
    {
        m_Saved.push_back({Name.text, TalvexLookupInternalCall(Name.text), &TalvexInternalCall<Name, Signature>::slot});
        TalvexAddInternalCall(Name.text, function);
        TalvexInternalCall<Name, Signature>::slot.function = nullptr;
    }
    ~InternalCallDoubles()
    {
        for (auto it = m_Saved.rbegin(); it != m_Saved.rend(); ++it)
        {
            if (it->previous != nullptr)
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

// A function of any signature as the registration takes it.
template<typename F>
const void* DoubleFunction(F* function)
{
    return reinterpret_cast<const void*>(function);
}
