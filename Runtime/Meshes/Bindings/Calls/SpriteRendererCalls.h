/*
 * Declares the sprite renderer's calls from one macro list, in which a colour crosses as a pointer
 * both ways: the getter writes through it and the setter reads through it.
 */
#pragma once
// The internal calls of KyrelEngine.SpriteRenderer, bound by
// Runtime/Meshes/Bindings/SpriteRendererBindings.cpp and called by scripting/engine/Sprite.h.
#include <cstdint>
#include "talvex/calls/TalvexCallLists.h"

namespace KyrelEngine
{
// The list passes pointers alone, so the type needs no definition here.
struct Color;
} // namespace KyrelEngine

#define KYRELENGINE_SPRITERENDERER_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_SpriteRenderer, "KyrelEngine.SpriteRenderer", SetSprite_INTERNAL, void, (TalvexObject*, TalvexObject*)) \
    CALL(KyrelEngine_SpriteRenderer, "KyrelEngine.SpriteRenderer", INTERNAL_get_color, void, (TalvexObject*, KyrelEngine::Color*)) \
    CALL(KyrelEngine_SpriteRenderer, "KyrelEngine.SpriteRenderer", INTERNAL_set_color, void, (TalvexObject*, KyrelEngine::Color*))
TALVEX_ICALL_DECLARE(KYRELENGINE_SPRITERENDERER_INTERNAL_CALLS)
