#pragma once
// Script classes of the test assembly ("Assembly-CSharp", namespace "EngineTests") for the
// object-model and attribute suites.
#include <string>
#include <vector>
#include "scripting/engine/KyrelEngine.h"

namespace enginetest
{
std::vector<std::string>& Received();

struct Marker : KyrelEngine::TalvexBehaviour { TALVEX_OBJECT(Marker); };
struct Helper : KyrelEngine::TalvexBehaviour { TALVEX_OBJECT(Helper); };
// Notes "Ping" into Received().
struct Pinged : KyrelEngine::TalvexBehaviour { TALVEX_OBJECT(Pinged); };

// Component requirements and single-instance markers.
struct RequiresOne : KyrelEngine::TalvexBehaviour { TALVEX_OBJECT(RequiresOne); };
struct RequiresTwo : KyrelEngine::TalvexBehaviour { TALVEX_OBJECT(RequiresTwo); };
struct RequiresNothing : KyrelEngine::TalvexBehaviour { TALVEX_OBJECT(RequiresNothing); };
struct RequiringBase : KyrelEngine::TalvexBehaviour { TALVEX_OBJECT(RequiringBase); };
struct RequiringDerived : RequiringBase { TALVEX_OBJECT(RequiringDerived); };
struct SingleGrandparent : KyrelEngine::TalvexBehaviour { TALVEX_OBJECT(SingleGrandparent); };
struct SingleParent : SingleGrandparent { TALVEX_OBJECT(SingleParent); };
struct SingleChild : SingleParent { TALVEX_OBJECT(SingleChild); };
struct EditModeBase : KyrelEngine::TalvexBehaviour { TALVEX_OBJECT(EditModeBase); };
struct EditModeDerived : EditModeBase { TALVEX_OBJECT(EditModeDerived); };

// Coroutines by name: "NoArgs" notes "NoArgs:<count of calls>", "OneArg" notes
// "OneArg:<its argument's text>"; both wait a frame, then note "<name>:resumed".
struct CoroutineHost : KyrelEngine::TalvexBehaviour { TALVEX_OBJECT(CoroutineHost); };
// "Explode" raises System.InvalidOperationException "boom".
struct Thrower : KyrelEngine::TalvexBehaviour { TALVEX_OBJECT(Thrower); };
// Static "OnLog" (condition, stack trace, type) notes "<condition>|<trace>|<type>".
struct LogListener : TalvexObject { TALVEX_OBJECT(LogListener); };
} // namespace enginetest
