// KyrelEngine.Object and the engine object classes derived from it.
#include "scripting/engine/KyrelEngine.h"

namespace KyrelEngine
{
namespace
{
const uint32_t kPublic = kTalvexTypeAttrPublic;

// Font textures are rebuilt by the engine; the managed side tells its listeners.
void Font_InvokeTextureRebuilt_Internal(Font*) {}
} // namespace

TALVEX_CLASS(Object, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "Object", kPublic)
{
    TALVEX_FIELD(m_InstanceID, kTalvexFieldPrivate);
    TALVEX_FIELD(m_CachedPtr, kTalvexFieldPrivate);
}
TALVEX_CLASS(Component, Object, KYREL_ENGINE_IMAGE, "KyrelEngine", "Component", kPublic) {}
TALVEX_CLASS(Behaviour, Component, KYREL_ENGINE_IMAGE, "KyrelEngine", "Behaviour", kPublic) {}
TALVEX_CLASS(TalvexBehaviour, Behaviour, KYREL_ENGINE_IMAGE, "KyrelEngine", "TalvexBehaviour", kPublic) {}
TALVEX_CLASS(ScriptableObject, Object, KYREL_ENGINE_IMAGE, "KyrelEngine", "ScriptableObject", kPublic) {}
TALVEX_CLASS(Camera, Behaviour, KYREL_ENGINE_IMAGE, "KyrelEngine", "Camera", kPublic | kTalvexTypeAttrSealed) {}
TALVEX_CLASS(Texture, Object, KYREL_ENGINE_IMAGE, "KyrelEngine", "Texture", kPublic) {}
TALVEX_CLASS(RenderTexture, Texture, KYREL_ENGINE_IMAGE, "KyrelEngine", "RenderTexture", kPublic | kTalvexTypeAttrSealed) {}
TALVEX_CLASS(Mesh, Object, KYREL_ENGINE_IMAGE, "KyrelEngine", "Mesh", kPublic | kTalvexTypeAttrSealed) {}
TALVEX_CLASS(Font, Object, KYREL_ENGINE_IMAGE, "KyrelEngine", "Font", kPublic | kTalvexTypeAttrSealed)
{
    TALVEX_METHOD("InvokeTextureRebuilt_Internal", Font_InvokeTextureRebuilt_Internal, kTalvexMethodPrivate);
}
TALVEX_CLASS(Collider, Component, KYREL_ENGINE_IMAGE, "KyrelEngine", "Collider", kPublic) {}
TALVEX_CLASS(Terrain, Behaviour, KYREL_ENGINE_IMAGE, "KyrelEngine", "Terrain", kPublic | kTalvexTypeAttrSealed) {}
TALVEX_CLASS(AnimationState, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "AnimationState", kPublic | kTalvexTypeAttrSealed) {}
} // namespace KyrelEngine
