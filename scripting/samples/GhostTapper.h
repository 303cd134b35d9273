#pragma once
// GhostTapper: the script of the physics demo's ghost. A touch on its collider (OnMouseDown,
// found by the physics raycast of the mouse events) logs "tapped <game object name>".
#include "scripting/engine/KyrelEngine.h"

struct GhostTapper : KyrelEngine::TalvexBehaviour
{
TALVEX_PRIVATE:
    int32_t taps; // how many touches found it
    TALVEX_MORE;
    TALVEX_OBJECT(GhostTapper);
};
