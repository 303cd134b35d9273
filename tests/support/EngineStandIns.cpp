#include "tests/support/EngineStandIns.h"

namespace objtest
{
IMPLEMENT_CLASS(MeshFilter)
IMPLEMENT_CLASS(Collider)
IMPLEMENT_CLASS(SphereCollider)
IMPLEMENT_CLASS(CapsuleCollider)
IMPLEMENT_CLASS(BoxCollider)
IMPLEMENT_CLASS(MeshCollider)
IMPLEMENT_CLASS(Rigidbody2D)
IMPLEMENT_CLASS(Joint)
IMPLEMENT_CLASS(HingeJoint)
IMPLEMENT_CLASS(Collider2D)
IMPLEMENT_CLASS(BoxCollider2D)
IMPLEMENT_CLASS(Joint2D)
IMPLEMENT_CLASS(HingeJoint2D)
IMPLEMENT_CLASS(TextMesh)
IMPLEMENT_CLASS(Light)
IMPLEMENT_CLASS(FlareLayer)
IMPLEMENT_CLASS(Canvas)
IMPLEMENT_CLASS(GUIElement)
IMPLEMENT_CLASS(AudioBehaviour)
IMPLEMENT_CLASS(AudioListener)
IMPLEMENT_CLASS(AudioSource)
IMPLEMENT_CLASS(AudioFilter)
IMPLEMENT_CLASS(AudioEchoFilter)
IMPLEMENT_CLASS(AssetBundle)
IMPLEMENT_CLASS(TalvexScript)

void EnsureEngineStandInsRegistered()
{
    static bool registered = false;
    if (registered)
        return;
    // Set before the work starts, so a call that comes back here during registration returns
    // instead of registering twice.
    registered = true;
    // Runs first, so a caller needs only this one function to get both sets.
    EnsureRecordingStandInsRegistered();
    MeshFilter::RegisterClassCallbacks();
    Collider::RegisterClassCallbacks();
    SphereCollider::RegisterClassCallbacks();
    CapsuleCollider::RegisterClassCallbacks();
    BoxCollider::RegisterClassCallbacks();
    MeshCollider::RegisterClassCallbacks();
    Rigidbody2D::RegisterClassCallbacks();
    Joint::RegisterClassCallbacks();
    HingeJoint::RegisterClassCallbacks();
    Collider2D::RegisterClassCallbacks();
    BoxCollider2D::RegisterClassCallbacks();
    Joint2D::RegisterClassCallbacks();
    HingeJoint2D::RegisterClassCallbacks();
    TextMesh::RegisterClassCallbacks();
    Light::RegisterClassCallbacks();
    FlareLayer::RegisterClassCallbacks();
    Canvas::RegisterClassCallbacks();
    GUIElement::RegisterClassCallbacks();
    AudioBehaviour::RegisterClassCallbacks();
    AudioListener::RegisterClassCallbacks();
    AudioSource::RegisterClassCallbacks();
    AudioFilter::RegisterClassCallbacks();
    AudioEchoFilter::RegisterClassCallbacks();
    AssetBundle::RegisterClassCallbacks();
    TalvexScript::RegisterClassCallbacks();
    // Comes last, after both sets have registered.
    BuildClassTables();
}
} // namespace objtest
