// KyrelEngine.Sprite, SpriteRenderer and Sprites.DataUtility: the class records and their
// members by name.
#include "scripting/engine/Sprite.h"
#include "talvex/TalvexMetadata.h"

namespace KyrelEngine
{
// Each entry ties a managed member name to a C++ function taking the sprite. All six are getters,
// so this record offers no way to change a sprite.
TALVEX_CLASS(Sprite, Object, KYREL_ENGINE_IMAGE, "KyrelEngine", "Sprite", kSealedClass)
{
    TALVEX_METHOD("get_rect", Sprite_get_rect, kTalvexMethodPublic);
    TALVEX_METHOD("get_pixelsPerUnit", Sprite_get_pixelsPerUnit, kTalvexMethodPublic);
    TALVEX_METHOD("get_border", Sprite_get_border, kTalvexMethodPublic);
    TALVEX_METHOD("get_texture", Sprite_get_texture, kTalvexMethodPublic);
    TALVEX_METHOD("get_textureRect", Sprite_get_textureRect, kTalvexMethodPublic);
    TALVEX_METHOD("get_textureRectOffset", Sprite_get_textureRectOffset, kTalvexMethodPublic);
}
// Derives from Renderer, so members of that class are inherited and not repeated. The colour can
// be read and set, the sprite only set.
TALVEX_CLASS(SpriteRenderer, Renderer, KYREL_ENGINE_IMAGE, "KyrelEngine", "SpriteRenderer", kSealedClass)
{
    TALVEX_METHOD("set_sprite", SpriteRenderer_set_sprite, kTalvexMethodPublic);
    TALVEX_METHOD("get_color", SpriteRenderer_get_color, kTalvexMethodPublic);
    TALVEX_METHOD("set_color", SpriteRenderer_set_color, kTalvexMethodPublic);
}
namespace Sprites
{
// Its members are static, so the functions take no object of this class. It derives from
// TalvexObject, not the engine's Object, and sits in a nested namespace that mirrors the managed
// one.
TALVEX_CLASS(DataUtility, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine.Sprites", "DataUtility", kSealedClass)
{
    TALVEX_STATIC_METHOD("GetOuterUV", DataUtility_GetOuterUV, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("GetInnerUV", DataUtility_GetInnerUV, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("GetPadding", DataUtility_GetPadding, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("GetMinSize", DataUtility_GetMinSize, kTalvexMethodPublic);
}
} // namespace Sprites
} // namespace KyrelEngine
