#pragma once
// PendulumLogger: the script of the physics demo's pendulum. Every 25 frames it logs
// "<game object name> angle <degrees>": its turn about Z since the start, within -180..180.
#include "scripting/engine/KyrelEngine.h"

struct PendulumLogger : KyrelEngine::TalvexBehaviour
{
TALVEX_PRIVATE:
    int32_t frames;
    TALVEX_MORE;
    TALVEX_OBJECT(PendulumLogger);
};
