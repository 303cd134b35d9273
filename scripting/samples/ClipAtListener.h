#pragma once
// ClipAtListener: the script of the sound demo's listener. On Start it plays the level's audio
// clip once, fire-and-forget, at its own position (AudioSource.PlayClipAtPoint).
#include "scripting/engine/KyrelEngine.h"

struct ClipAtListener : KyrelEngine::TalvexBehaviour
{
    TALVEX_MORE;
    TALVEX_OBJECT(ClipAtListener);
};
