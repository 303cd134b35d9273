#pragma once
// HitReporter: the script of the physics demo's sphere. When its body starts touching another
// collider it logs "<game object name> hit <the other collider's game object name>".
#include "scripting/engine/KyrelEngine.h"

struct HitReporter : KyrelEngine::TalvexBehaviour
{
TALVEX_PRIVATE:
    int32_t hits; // how many touches started
    TALVEX_MORE;
    TALVEX_OBJECT(HitReporter);
};
