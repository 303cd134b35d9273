// KyrelEngine.Renderer and the Shader class its calls and the cameras' hand back: their records
// and members by name (Material's record: Material.cpp).
#include "scripting/engine/Material.h"

namespace KyrelEngine
{
// Binds the managed member names of Renderer and Shader to the C++ functions that carry them out,
// and holds no logic of its own. Renderer's entries all work on an instance, while Shader mixes
// static lookups with an instance query. A lookup by name depends on the exact string given in
// each entry.
TALVEX_CLASS(Renderer, Component, KYREL_ENGINE_IMAGE, "KyrelEngine", "Renderer", kPublicClass)
{
    TALVEX_METHOD("get_enabled", Renderer_get_enabled, kTalvexMethodPublic);
    TALVEX_METHOD("set_enabled", Renderer_set_enabled, kTalvexMethodPublic);
    TALVEX_METHOD("get_material", Renderer_get_material, kTalvexMethodPublic);
    TALVEX_METHOD("set_material", Renderer_set_material, kTalvexMethodPublic);
    TALVEX_METHOD("get_sharedMaterial", Renderer_get_sharedMaterial, kTalvexMethodPublic);
    TALVEX_METHOD("get_sharedMaterials", Renderer_get_sharedMaterials, kTalvexMethodPublic);
    TALVEX_METHOD("set_sharedMaterials", Renderer_set_sharedMaterials, kTalvexMethodPublic);
    TALVEX_METHOD("get_materials", Renderer_get_materials, kTalvexMethodPublic);
    // Bound for reading only, whereas sortingOrder below has both a getter and a setter.
    TALVEX_METHOD("get_sortingLayerID", Renderer_get_sortingLayerID, kTalvexMethodPublic);
    TALVEX_METHOD("get_sortingOrder", Renderer_get_sortingOrder, kTalvexMethodPublic);
    TALVEX_METHOD("set_sortingOrder", Renderer_set_sortingOrder, kTalvexMethodPublic);
}
// Sealed, unlike Renderer, whose record leaves it open to derived classes.
TALVEX_CLASS(Shader, Object, KYREL_ENGINE_IMAGE, "KyrelEngine", "Shader", kPublicClass | kTalvexTypeAttrSealed)
{
    TALVEX_STATIC_METHOD("PropertyToID", Shader_PropertyToID, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Find", Shader_Find, kTalvexMethodPublic);
    TALVEX_METHOD("get_isSupported", Shader_get_isSupported, kTalvexMethodPublic);
}
} // namespace KyrelEngine
