// The engine side of the KyrelEngine.SpriteRenderer internal calls (definition list in
// Runtime/Meshes/Bindings/Calls/SpriteRendererCalls.h). Colours are stored as given.
#include <cstring>
#include "Runtime/Math/Color.h"
#include "Runtime/Meshes/Bindings/Calls/SpriteRendererCalls.h"
#include "Runtime/Meshes/SpriteRenderer.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "Runtime/Talvex/ScriptingUtility.h"

namespace
{
SpriteRenderer& SpriteRendererSelf(TalvexObject* self)
{
    return *ScriptingObjectToObjectOrRaise<SpriteRenderer>(self);
}

// The sprite by the instance ID its managed object keeps (0 for none); the same sprite again
// changes nothing.
void KyrelEngine_SpriteRenderer_SetSprite_INTERNAL(TalvexObject* self, TalvexObject* sprite)
{
    SpriteRenderer& renderer = SpriteRendererSelf(self);
    PPtr<Sprite> reference;
    reference.SetInstanceID(sprite != nullptr ? GetScriptingObjectInstanceId(sprite) : 0);
    renderer.SetSprite(reference);
}

void KyrelEngine_SpriteRenderer_INTERNAL_get_color(TalvexObject* self, KyrelEngine::Color* color)
{
    const ColorRGBA& value = SpriteRendererSelf(self).GetColor();
    if (color != nullptr)
        std::memcpy(static_cast<void*>(color), &value, sizeof(value));
}

void KyrelEngine_SpriteRenderer_INTERNAL_set_color(TalvexObject* self, KyrelEngine::Color* color)
{
    SpriteRenderer& renderer = SpriteRendererSelf(self);
    ColorRGBA value(0, 0, 0, 0);
    if (color != nullptr)
        std::memcpy(&value, static_cast<const void*>(color), sizeof(value));
    renderer.SetColor(value);
}
} // namespace

TALVEX_ICALL_BIND(KYRELENGINE_SPRITERENDERER_INTERNAL_CALLS)
