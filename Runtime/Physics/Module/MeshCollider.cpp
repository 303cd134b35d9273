/*
 * Turns a Mesh into a kit collision shape and keeps the two in step as the mesh, the options or
 * the Transform change. BuildShape picks a kit mesh, either the Mesh's cached one or one cooked
 * here, and BuildMeshShape attaches a shape around it; ReleaseShape undoes both. m_SharedKitMesh
 * records who owns the kit mesh and so decides whether a release frees it. m_MeshInUse holds the
 * ID of the mesh last built from, which SetSharedMesh compares to decide on a rebuild.
 */
#include "Runtime/Physics/Module/MeshCollider.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Physics/Module/CollisionMeshCooking.h"
#include "Runtime/Physics/Module/PhysicsManager.h"
#include "Runtime/Physics/Module/PhysicsModule.h"
#include "Runtime/Transform/Transform.h"

using physicskit::ConvexMesh;
using physicskit::PhysicsSDK;
using physicskit::ShapeDesc;
using physicskit::TriangleMesh;
using physicskit::kShapeConvex;
using physicskit::kShapeMesh;

IMPLEMENT_CLASS_WITH_CALLBACKS(MeshCollider, &MeshCollider::InitializeClass, nullptr, nullptr)
KYREL_REGISTER_BUILT_CLASS(MeshCollider)

namespace
{
// Reaches a collider through the mesh's user list. ReleaseShape unlinks the node and drops the
// shape, but leaves m_Mesh and m_MeshInUse as they were.
void HandleMeshColliderMeshDelete(Object* receiver, int, const MessagePayload&)
{
    static_cast<MeshCollider*>(receiver)->ReleaseShape();
}

const int kMeshColliderScaleBit = 8;

// Gives back a kit mesh the collider cooked itself.
void ReleaseOwnedKitMesh(bool convex, void* kitMesh)
{
    PhysicsSDK* sdk = GetPhysicsSDK();
    if (kitMesh == nullptr || sdk == nullptr)
        return;
    if (convex)
        sdk->releaseConvexMesh(*static_cast<ConvexMesh*>(kitMesh));
    else
        sdk->releaseTriangleMesh(*static_cast<TriangleMesh*>(kitMesh));
}

void* KitMeshOfShape(const physicskit::Shape& shape)
{
    if (shape.getType() == kShapeConvex)
        return shape.getConvexMesh();
    return shape.getTriangleMesh();
}
} // namespace

MeshCollider::MeshCollider(MemLabel label, ObjectCreationMode mode)
    : Super(label, mode), m_SmoothSphereCollisions(false), m_Convex(false), m_MeshInUse(0), m_SharedKitMesh(false), m_MeshNode(this)
{
}

MeshCollider::~MeshCollider()
{
    // The base destructor only knows the base release, which would keep an owned kit mesh.
    MeshCollider::ReleaseShape();
}

void MeshCollider::InitializeClass()
{
    RegisterMessageHandler(kClassID, kOnDidModifyMeshDelete, &HandleMeshColliderMeshDelete, kClassID_Mesh);
}

void MeshCollider::ResetFields()
{
    Super::ResetFields();
    m_SmoothSphereCollisions = false;
    m_Convex = false;
}

void MeshCollider::ResetWithDefaults()
{
    Super::ResetWithDefaults();
    // Added at run time beside a mesh filter: its mesh.
    GameObject* gameObject = GetGameObject();
    MeshFilter* filter = gameObject != nullptr ? static_cast<MeshFilter*>(gameObject->FindComponentExact(kClassID_MeshFilter)) : nullptr;
    if (filter != nullptr && m_Mesh.GetInstanceID() == 0 && filter->GetSharedMesh().GetInstanceID() != m_Mesh.GetInstanceID())
    {
        m_Mesh = filter->GetSharedMesh();
        if (IsShapeWanted())
            BuildShape();
    }
    m_SmoothSphereCollisions = false;
    m_Convex = false;
}

void MeshCollider::AwakeAfterLoad(AwakeMode mode)
{
    if (m_Shape != nullptr)
    {
        // Loading may have changed the fields under a live shape, so the shape is asked what it
        // was built with. A triangle shape with m_Convex now true gives true != false and is
        // rebuilt.
        if (m_Convex != (m_Shape->getType() == kShapeConvex))
            BuildShape();
        // Tested for null again because the rebuild above can end without a shape.
        if (m_Shape != nullptr && m_SmoothSphereCollisions != ((m_Shape->getMeshFlags() & physicskit::kMeshSmoothSphereCollisions) != 0))
            BuildShape();
        // Passing m_Mesh to its own setter skips the store but still compares it with m_MeshInUse,
        // so a mesh changed by loading gets a rebuild.
        SetSharedMesh(m_Mesh);
    }
    Super::AwakeAfterLoad(mode);
}

void MeshCollider::BuildShape()
{
    if (m_Shape != nullptr)
        ReleaseShape();
    Mesh* mesh = m_Mesh.Get();
    if (mesh == nullptr)
    {
        m_MeshInUse = 0;
        return;
    }
    // Recorded before the empty-mesh test, so setting the same vertexless mesh again through
    // SetSharedMesh does not start another build.
    m_MeshInUse = mesh->GetInstanceID();
    if (mesh->GetVertexCount() == 0 || mesh->CountPrimitives() == 0)
        return;

    Matrix4x4f scale;
    scale.SetIdentity();
    Transform* transform = GetTransformPtr();
    const int type = transform != nullptr ? transform->GetWorldScaleMatrix(scale) : 0;
    void* kitMesh = nullptr;
    // The shared kit meshes are for unscaled colliders, so either scale bit leads to cooking a
    // private one with the scale passed in, and so does a stale cache. With neither, the Mesh's
    // own kit mesh is used.
    if ((type & (kUniformScaleTransform | kNonUniformScaleTransform)) != 0 || mesh->GetCollisionData().IsStale())
    {
        m_SharedKitMesh = false;
        kitMesh = CreateKitMeshFromMesh(*mesh, m_Convex, scale, type);
    }
    else
    {
        m_SharedKitMesh = true;
        kitMesh = m_Convex ? static_cast<void*>(mesh->GetConvexCollisionMesh()) : static_cast<void*>(mesh->GetTriangleCollisionMesh());
    }
    if (kitMesh == nullptr)
        return;
    mesh->GetUserList().AddUser(m_MeshNode);
    BuildMeshShape(kitMesh);
    // A shape the kit refused leaves nothing behind.
    if (m_Shape == nullptr && !m_SharedKitMesh)
        ReleaseOwnedKitMesh(m_Convex, kitMesh);
}

void MeshCollider::BuildMeshShape(void* kitMesh)
{
    if (kitMesh == nullptr)
        return;
    ShapeDesc desc(m_Convex ? kShapeConvex : kShapeMesh);
    if (m_Convex)
        desc.convexMesh = static_cast<ConvexMesh*>(kitMesh);
    else
        desc.triangleMesh = static_cast<TriangleMesh*>(kitMesh);
    desc.meshFlags = m_SmoothSphereCollisions ? physicskit::kMeshSmoothSphereCollisions : 0;
    AttachShape(desc, true);
}

void MeshCollider::ReleaseShape()
{
    // Done even without a shape, since a build whose shape the kit refused has already joined the
    // user list.
    m_MeshNode.Disconnect();
    if (m_Shape == nullptr)
        return;
    // Type and kit mesh are read while the shape still exists. The type comes from the shape
    // because m_Convex may have changed since the build, and a wrong type would pick the wrong
    // release call.
    const bool convex = m_Shape->getType() == kShapeConvex;
    void* kitMesh = KitMeshOfShape(*m_Shape);
    Collider::ReleaseShape();
    // An owned kit mesh goes after the shape that uses it; a shared one stays with its Mesh.
    if (!m_SharedKitMesh)
        ReleaseOwnedKitMesh(convex, kitMesh);
}

void MeshCollider::RebuildShape()
{
    if (m_Shape == nullptr)
        return;
    // Onto another body with the same kit mesh: the mesh, its user link and owner stay.
    void* kitMesh = KitMeshOfShape(*m_Shape);
    // The base release is named on purpose: this class's override would unlink the node and free
    // an owned kit mesh that the next line needs.
    Collider::ReleaseShape();
    BuildMeshShape(kitMesh);
    if (m_Shape == nullptr)
    {
        m_MeshNode.Disconnect();
        if (!m_SharedKitMesh)
            ReleaseOwnedKitMesh(m_Convex, kitMesh);
    }
}

void MeshCollider::ApplyScale()
{
    // A cooked mesh cannot be rescaled: cooked anew (or shared again once unscaled).
    BuildShape();
}

void MeshCollider::HandleTransformChange(int mask)
{
    Super::HandleTransformChange(mask);
    if (m_Shape == nullptr)
    {
        // A collider left without a shape tries again on every Transform change.
        if (IsShapeWanted())
            BuildShape();
        return;
    }
    // Physics writing a body's pose leaves its shapes where they are on the body.
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager != nullptr && !manager->GetTransformMessagesEnabled() && m_Shape->getActor().isDynamic())
        return;
    UpdateShapePose();
    // A mask of 9 contains bit 8 and rebuilds the shape; a mask of 7 does not, and the new pose is
    // enough.
    if ((mask & kMeshColliderScaleBit) != 0)
        ApplyScale();
}

void MeshCollider::SetSharedMesh(PPtr<Mesh> mesh)
{
    // Stored whenever it differs from m_Mesh, so a mesh set while disabled is the one built on
    // enabling even when it equals the mesh of the released shape.
    if (mesh.GetInstanceID() != m_Mesh.GetInstanceID())
        m_Mesh = mesh;
    if (mesh.GetInstanceID() != m_MeshInUse && IsShapeWanted())
        BuildShape();
}

template<class TransferFunction>
void MeshCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_SmoothSphereCollisions, "m_SmoothSphereCollisions");
    transfer.Transfer(m_Convex, "m_Convex");
    // Aligns the stream after the two bools, before the mesh reference.
    transfer.Align();
    transfer.Transfer(m_Mesh, "m_Mesh");
}

IMPLEMENT_OBJECT_SERIALIZE(MeshCollider)
