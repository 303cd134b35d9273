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
} // namespace enginetest
