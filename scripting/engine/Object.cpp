// KyrelEngine.Object and the engine object classes derived from it.
#include "scripting/engine/KyrelEngine.h"

namespace KyrelEngine
{
namespace
{
// Font textures are rebuilt by the engine; the managed side tells its listeners.
void Font_InvokeTextureRebuilt_Internal(Font*) {}
} // namespace

TALVEX_CLASS(Object, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "Object", kPublicClass)
{
    TALVEX_FIELD(m_InstanceID, kTalvexFieldPrivate);
    TALVEX_FIELD(m_CachedPtr, kTalvexFieldPrivate);
}
TALVEX_CLASS(Component, Object, KYREL_ENGINE_IMAGE, "KyrelEngine", "Component", kPublicClass) {}
TALVEX_CLASS(GameObject, Object, KYREL_ENGINE_IMAGE, "KyrelEngine", "GameObject", kPublicClass | kTalvexTypeAttrSealed) {}
TALVEX_CLASS(Transform, Component, KYREL_ENGINE_IMAGE, "KyrelEngine", "Transform", kPublicClass) {}
TALVEX_CLASS(Behaviour, Component, KYREL_ENGINE_IMAGE, "KyrelEngine", "Behaviour", kPublicClass) {}
TALVEX_CLASS(TalvexBehaviour, Behaviour, KYREL_ENGINE_IMAGE, "KyrelEngine", "TalvexBehaviour", kPublicClass) {}
TALVEX_CLASS(ScriptableObject, Object, KYREL_ENGINE_IMAGE, "KyrelEngine", "ScriptableObject", kPublicClass) {}
TALVEX_CLASS(Camera, Behaviour, KYREL_ENGINE_IMAGE, "KyrelEngine", "Camera", kPublicClass | kTalvexTypeAttrSealed) {}
TALVEX_CLASS(Texture, Object, KYREL_ENGINE_IMAGE, "KyrelEngine", "Texture", kPublicClass) {}
TALVEX_CLASS(RenderTexture, Texture, KYREL_ENGINE_IMAGE, "KyrelEngine", "RenderTexture", kPublicClass | kTalvexTypeAttrSealed) {}
TALVEX_CLASS(Mesh, Object, KYREL_ENGINE_IMAGE, "KyrelEngine", "Mesh", kPublicClass | kTalvexTypeAttrSealed) {}
TALVEX_CLASS(Font, Object, KYREL_ENGINE_IMAGE, "KyrelEngine", "Font", kPublicClass | kTalvexTypeAttrSealed)
{
    TALVEX_METHOD("InvokeTextureRebuilt_Internal", Font_InvokeTextureRebuilt_Internal, kTalvexMethodPrivate);
}
TALVEX_CLASS(Collider, Component, KYREL_ENGINE_IMAGE, "KyrelEngine", "Collider", kPublicClass) {}
TALVEX_CLASS(Terrain, Behaviour, KYREL_ENGINE_IMAGE, "KyrelEngine", "Terrain", kPublicClass | kTalvexTypeAttrSealed) {}
TALVEX_CLASS(AnimationState, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "AnimationState", kPublicClass | kTalvexTypeAttrSealed) {}
} // namespace KyrelEngine
