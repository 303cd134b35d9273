#pragma once
// FarSideWalker: the script of the navigation demo's agents. At its start it sends the object's
// NavMeshAgent to the mirror point of its position across the demo's middle line (z = 0).
#include "scripting/engine/KyrelEngine.h"

struct FarSideWalker : KyrelEngine::TalvexBehaviour
{
    bool sent; // the agent took the destination
    TALVEX_OBJECT(FarSideWalker);
};
