#pragma once
// SceneTinter: a script for a camera's game object, written as a game script is, through the
// script-facing classes only. At Start it tints the renderer of `tinted` with `tint` through
// renderer.material.color, moves the main texture of `scrolled`'s material by `offset` through
// renderer.material.mainTextureOffset, and clears its camera to `background`.
#include "scripting/engine/KyrelEngine.h"

struct SceneTinter : KyrelEngine::TalvexBehaviour
{
    KyrelEngine::GameObject* tinted;
    KyrelEngine::GameObject* scrolled;
    KyrelEngine::Color tint;
    KyrelEngine::Vector2 offset;
    KyrelEngine::Color background;
    int32_t starts;
    TALVEX_OBJECT(SceneTinter);
};
