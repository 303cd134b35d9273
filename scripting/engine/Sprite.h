/*
 * Gives compiled scripts typed free functions over the sprite internal calls, with the object
 * passed as an explicit first argument. Nothing is cached here, so each read goes to the internal
 * call again. Calls that return a struct through a pointer get a zeroed local to fill, which the
 * wrapper then returns by value; other results are returned directly, with a cast where the call's
 * type is less specific.
 */
#pragma once
// KyrelEngine.Sprite, SpriteRenderer and Sprites.DataUtility as compiled scripts use them: each
// member forwards to its internal call (Runtime/Graphics/Bindings/Calls/SpriteCalls.h,
// Runtime/Meshes/Bindings/Calls/SpriteRendererCalls.h).
#include "scripting/engine/ScriptMemberLists.h"
#include "Runtime/Graphics/Bindings/Calls/SpriteCalls.h"
#include "Runtime/Meshes/Bindings/Calls/SpriteRendererCalls.h"
#include "scripting/engine/Camera.h"
#include "scripting/engine/Texture.h"

namespace KyrelEngine
{
struct Sprite : Object { TALVEX_MEMBERS_Sprite TALVEX_OBJECT(Sprite); };
struct SpriteRenderer : Renderer { TALVEX_MEMBERS_SpriteRenderer TALVEX_OBJECT(SpriteRenderer); };
namespace Sprites
{
struct DataUtility : TalvexObject { TALVEX_MEMBERS_DataUtility TALVEX_OBJECT(DataUtility); };
} // namespace Sprites

// ---- Sprite ------------------------------------------------------------------------------------
KYRELENGINE_SPRITE_INTERNAL_CALLS(TALVEX_ICALL_WRAPPER)
inline Texture2D* Sprite_get_texture(Sprite* self) { return static_cast<Texture2D*>(TalvexICall::KyrelEngine_Sprite::get_texture(self)); }
inline Vector2 Sprite_get_textureRectOffset(Sprite* self)
{
    // The call writes through the pointer; offset starts at zero, so that is what callers see if
    // nothing is written.
    Vector2 offset{};
    TalvexICall::KyrelEngine_Sprite::Internal_GetTextureRectOffset(self, &offset);
    return offset;
}

// ---- SpriteRenderer ----------------------------------------------------------------------------
inline void SpriteRenderer_set_sprite(SpriteRenderer* self, Sprite* sprite) { TalvexICall::KyrelEngine_SpriteRenderer::SetSprite_INTERNAL(self, sprite); }
inline Color SpriteRenderer_get_color(SpriteRenderer* self)
{
    Color color{};
    TalvexICall::KyrelEngine_SpriteRenderer::INTERNAL_get_color(self, &color);
    return color;
}
// color is a by-value parameter, so the address passed is that of this function's own copy and
// lasts only until it returns.
inline void SpriteRenderer_set_color(SpriteRenderer* self, Color color) { TalvexICall::KyrelEngine_SpriteRenderer::INTERNAL_set_color(self, &color); }

// ---- Sprites.DataUtility -----------------------------------------------------------------------
namespace SpriteDataCalls = TalvexICall::KyrelEngine_Sprites_DataUtility;
// These helpers take the sprite as a plain argument and need no DataUtility object.
inline Vector4 DataUtility_GetOuterUV(Sprite* sprite) { return SpriteDataCalls::GetOuterUV(sprite); }
inline Vector4 DataUtility_GetInnerUV(Sprite* sprite) { return SpriteDataCalls::GetInnerUV(sprite); }
inline Vector4 DataUtility_GetPadding(Sprite* sprite) { return SpriteDataCalls::GetPadding(sprite); }
inline Vector2 DataUtility_GetMinSize(Sprite* sprite)
{
    Vector2 size{};
    SpriteDataCalls::Internal_GetMinSize(sprite, &size);
    return size;
}
} // namespace KyrelEngine
