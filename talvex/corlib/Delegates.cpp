// System.Action, the one standard delegate type without generic arguments.
#include "talvex/corlib/Delegates.h"

// Runs a parameterless delegate: ActionInvoke, the function registered as "Invoke", forwards here,
// and the null argument vector stands for a call without arguments.
void TalvexAction_Invoke(TalvexAction* self)
{
    TalvexDelegateCall(self, nullptr);
}

namespace CorlibDelegates
{
    void ActionInvoke(TalvexAction* self) { TalvexAction_Invoke(self); }
}

TALVEX_CLASS(TalvexAction, TalvexMulticastDelegate, "mscorlib", "System", "Action", TALVEX_CORLIB_DELEGATE_FLAGS)
{
    TALVEX_VIRTUAL_METHOD("Invoke", CorlibDelegates::ActionInvoke, kTalvexMethodPublic);
}
