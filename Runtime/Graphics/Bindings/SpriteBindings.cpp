// The engine side of the KyrelEngine.Sprite and Sprites.DataUtility internal calls (definition
// lists in Runtime/Graphics/Bindings/Calls/SpriteCalls.h). The texture-rect calls refuse a
// tightly packed sprite, whose texture rect means nothing.
#include <cstring>
#include "Runtime/Graphics/Bindings/Calls/SpriteCalls.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Talvex/ScriptingExceptions.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "scripting/engine/KyrelEngine.h"

namespace
{
// Turns the managed argument into a native reference for the calls below. The result is
// dereferenced with no null test, which relies on the OrRaise conversion raising instead of
// returning null.
Sprite& SpriteArgument(TalvexObject* sprite)
{
    return *ScriptingObjectToObjectOrRaise<Sprite>(sprite);
}

// Packed without its rectangle: the two lowest settings bits hold 1.
bool IsTightlyPacked(const Sprite& sprite)
{
    // Both bits count: a raw value of 5 (binary 101) masks to 1 and is tightly packed, while 3
    // masks to 3 and is not. Higher bits have no effect.
    return (sprite.m_RD.settingsRaw & 3u) == 1u;
}

// Copies field by field, so the engine's and the script's rectangle types need not share a memory
// layout.
KyrelEngine::Rect SpriteRectOut(const Rectf& rect)
{
    return KyrelEngine::Rect{rect.x, rect.y, rect.width, rect.height};
}

// The order x, y, z, w is kept. Borders, UV pairs and padding all pass through here, so their
// meaning by component is the same on both sides.
KyrelEngine::Vector4 SpriteVectorOut(const Vector4f& value)
{
    return KyrelEngine::Vector4{value.x, value.y, value.z, value.w};
}

// Common exit for the calls that answer through a pointer.
void SpriteVector2Out(KyrelEngine::Vector2* out, float x, float y)
{
    // A null out pointer drops the result quietly; the sprite has already been converted and
    // checked by then.
    if (out != nullptr)
        *out = KyrelEngine::Vector2{x, y};
}

// ---- KyrelEngine.Sprite ----------------------------------------------------------------------

KyrelEngine::Rect KyrelEngine_Sprite_get_rect(TalvexObject* self) { return SpriteRectOut(SpriteArgument(self).m_Rect); }
float KyrelEngine_Sprite_get_pixelsPerUnit(TalvexObject* self) { return SpriteArgument(self).m_PixelsToUnits; }
KyrelEngine::Vector4 KyrelEngine_Sprite_get_border(TalvexObject* self) { return SpriteVectorOut(SpriteArgument(self).m_Border); }
TalvexObject* KyrelEngine_Sprite_get_texture(TalvexObject* self) { return ObjectToScriptingObject(SpriteArgument(self).GetTexture()); }

// Raises for a tightly packed sprite before the rectangle is read.
KyrelEngine::Rect KyrelEngine_Sprite_get_textureRect(TalvexObject* self)
{
    const Sprite& sprite = SpriteArgument(self);
    // There is no else branch: the return below is kept from running only by the raise leaving the
    // function.
    if (IsTightlyPacked(sprite))
        RaiseKyrelException("Sprite is not rectangle-packed. TextureRect is invalid.");
    return SpriteRectOut(sprite.m_RD.textureRect);
}

// Applies the same packing rule as get_textureRect, and the check comes before the pointer is
// looked at, so a tightly packed sprite raises even when offset is null.
void KyrelEngine_Sprite_Internal_GetTextureRectOffset(TalvexObject* self, KyrelEngine::Vector2* offset)
{
    const Sprite& sprite = SpriteArgument(self);
    if (IsTightlyPacked(sprite))
        RaiseKyrelException("Sprite is not rectangle-packed. TextureRectOffset is invalid.");
    SpriteVector2Out(offset, sprite.m_RD.textureRectOffset.x, sprite.m_RD.textureRectOffset.y);
}

// ---- KyrelEngine.Sprites.DataUtility ---------------------------------------------------------

KyrelEngine::Vector4 KyrelEngine_Sprites_DataUtility_GetOuterUV(TalvexObject* sprite) { return SpriteVectorOut(SpriteArgument(sprite).GetOuterUV()); }
KyrelEngine::Vector4 KyrelEngine_Sprites_DataUtility_GetInnerUV(TalvexObject* sprite) { return SpriteVectorOut(SpriteArgument(sprite).GetInnerUV()); }
KyrelEngine::Vector4 KyrelEngine_Sprites_DataUtility_GetPadding(TalvexObject* sprite) { return SpriteVectorOut(SpriteArgument(sprite).GetPadding()); }

// The border's width and height: left + right, bottom + top.
void KyrelEngine_Sprites_DataUtility_Internal_GetMinSize(TalvexObject* sprite, KyrelEngine::Vector2* size)
{
    // The reference points into the sprite itself, so nothing is copied. A border of (4, 6, 8, 10)
    // gives a minimum size of 4 + 8 = 12 by 6 + 10 = 16.
    const Vector4f& border = SpriteArgument(sprite).m_Border;
    SpriteVector2Out(size, border.x + border.z, border.y + border.w);
}
} // namespace

// The bind lines come after the definitions and in the same source, since functions in an unnamed
// namespace cannot be named from another one.
TALVEX_ICALL_BIND(KYRELENGINE_SPRITE_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_SPRITEDATAUTILITY_INTERNAL_CALLS)
