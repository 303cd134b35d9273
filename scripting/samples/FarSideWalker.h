#pragma once
// FarSideWalker: the script of the navigation demo's agents. At its start it sends the object's
// NavMeshAgent to the mirror point of its position across the demo's middle line (z = 0); once
// the object is there (within 0.3 in x and z) it logs "<game object name> arrived", once.
#include "scripting/engine/KyrelEngine.h"

namespace KyrelEngine
{
struct NavMeshAgent;
}

struct FarSideWalker : KyrelEngine::TalvexBehaviour
{
TALVEX_PRIVATE:
    KyrelEngine::NavMeshAgent* agent;
    float targetX, targetZ;
    bool arrived;
    TALVEX_MORE;
    TALVEX_OBJECT(FarSideWalker);
};
