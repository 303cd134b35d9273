/*
 * Lists engine functions that scripts can call on sprites as two macro tables, one row per call,
 * so one table can be expanded several times for different ends. Here each table is handed to
 * TALVEX_ICALL_DECLARE, and the bindings source hands the same tables to TALVEX_ICALL_BIND after
 * defining the functions. A row joins its first and third entries into the function's name, as in
 * KyrelEngine_Sprite_get_rect, so a renamed row needs its definition renamed too.
 */
#pragma once
// The internal calls of KyrelEngine.Sprite and KyrelEngine.Sprites.DataUtility, bound by
// Runtime/Graphics/Bindings/SpriteBindings.cpp and called by scripting/engine/Sprite.h.
#include <cstdint>
#include "talvex/calls/TalvexCallLists.h"

namespace KyrelEngine
{
// Forward declarations are enough for naming these types in a function declaration, even as a
// by-value result; code that defines or calls such a function needs the full types.
struct Rect;
struct Vector2;
struct Vector4;
} // namespace KyrelEngine

// Rows carry five or six arguments, so a macro passed as CALL has to accept both lengths.
#define KYRELENGINE_SPRITE_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_Sprite, "KyrelEngine.Sprite", get_rect, KyrelEngine::Rect, (TalvexObject*), Sprite) \
    CALL(KyrelEngine_Sprite, "KyrelEngine.Sprite", get_pixelsPerUnit, float, (TalvexObject*), Sprite) \
    CALL(KyrelEngine_Sprite, "KyrelEngine.Sprite", get_border, KyrelEngine::Vector4, (TalvexObject*), Sprite) \
    CALL(KyrelEngine_Sprite, "KyrelEngine.Sprite", get_texture, TalvexObject*, (TalvexObject*)) \
    CALL(KyrelEngine_Sprite, "KyrelEngine.Sprite", get_textureRect, KyrelEngine::Rect, (TalvexObject*), Sprite) \
    CALL(KyrelEngine_Sprite, "KyrelEngine.Sprite", Internal_GetTextureRectOffset, void, (TalvexObject*, KyrelEngine::Vector2*))
TALVEX_ICALL_DECLARE(KYRELENGINE_SPRITE_INTERNAL_CALLS)

#define KYRELENGINE_SPRITEDATAUTILITY_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_Sprites_DataUtility, "KyrelEngine.Sprites.DataUtility", GetOuterUV, KyrelEngine::Vector4, (TalvexObject*)) \
    CALL(KyrelEngine_Sprites_DataUtility, "KyrelEngine.Sprites.DataUtility", GetInnerUV, KyrelEngine::Vector4, (TalvexObject*)) \
    CALL(KyrelEngine_Sprites_DataUtility, "KyrelEngine.Sprites.DataUtility", GetPadding, KyrelEngine::Vector4, (TalvexObject*)) \
    CALL(KyrelEngine_Sprites_DataUtility, "KyrelEngine.Sprites.DataUtility", Internal_GetMinSize, void, (TalvexObject*, KyrelEngine::Vector2*))
TALVEX_ICALL_DECLARE(KYRELENGINE_SPRITEDATAUTILITY_INTERNAL_CALLS)
