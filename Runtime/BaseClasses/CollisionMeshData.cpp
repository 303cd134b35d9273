/*
 * Makes and holds up to two collision shapes for a mesh, one triangle and one convex. A shape
 * reaches its slot either directly from the mesh on first request, or through a stream that
 * CookOnLoadingThread fills and AwakeFromLoad later turns into a shape. Neither route replaces a
 * slot that is already filled. A later change of geometry leaves the shape in place and only
 * raises the stale flag.
 */
#include "Runtime/BaseClasses/CollisionMeshData.h"
#include "Runtime/Math/Matrix4x4.h"

CollisionMeshData::CollisionMeshData()
    : m_ConvexMesh(nullptr), m_TriangleMesh(nullptr), m_ConvexStream(nullptr), m_TriangleStream(nullptr), m_Stale(false)
{
}

CollisionMeshData::~CollisionMeshData()
{
    Cleanup();
}

void CollisionMeshData::Cleanup()
{
    // Every slot is nulled at the end, so the destructor can call this again after an explicit
    // Cleanup without releasing anything twice.
    IPhysics* physics = GetPhysicsModuleInterface();
    if (physics != nullptr)
    {
        if (m_TriangleMesh != nullptr)
            physics->ReleaseTriangleMesh(m_TriangleMesh);
        if (m_ConvexMesh != nullptr)
            physics->ReleaseConvexMesh(m_ConvexMesh);
        physics->DeleteStream(m_TriangleStream);
        physics->DeleteStream(m_ConvexStream);
    }
    m_TriangleMesh = nullptr;
    m_ConvexMesh = nullptr;
    m_TriangleStream = nullptr;
    m_ConvexStream = nullptr;
}

void CollisionMeshData::SetDirty()
{
    // Without a shape nothing can be out of date: the first request will cook from the geometry as
    // it is then.
    if (m_TriangleMesh != nullptr || m_ConvexMesh != nullptr)
        m_Stale = true;
}

PhysicsKitMesh* CollisionMeshData::GetOrCreate(Mesh& mesh, int kind, PhysicsKitMesh*& slot)
{
    if (slot != nullptr)
        return slot;
    IPhysics* physics = GetPhysicsModuleInterface();
    if (physics == nullptr)
        return nullptr;
    slot = physics->CreateMeshFromMesh(mesh, kind, Matrix4x4f::identity, 0);
    return slot;
}

PhysicsKitMesh* CollisionMeshData::GetOrCreateTriangleMesh(Mesh& mesh)
{
    return GetOrCreate(mesh, kPhysicsTriangleMesh, m_TriangleMesh);
}

PhysicsKitMesh* CollisionMeshData::GetOrCreateConvexMesh(Mesh& mesh)
{
    return GetOrCreate(mesh, kPhysicsConvexMesh, m_ConvexMesh);
}

void CollisionMeshData::CookToStream(Mesh& mesh, int kind, PhysicsCookedStream*& slot)
{
    IPhysics* physics = GetPhysicsModuleInterface();
    if (physics == nullptr)
        return;
    // A mesh read twice before awakening keeps only the newest cook.
    physics->DeleteStream(slot);
    slot = physics->CookMeshToStream(mesh, kind);
}

void CollisionMeshData::CookOnLoadingThread(Mesh& mesh, uint32_t meshUsageFlags)
{
    // The two bits are tested independently: flags of 6 cook both kinds, 4 only the triangle mesh,
    // 0 nothing.
    if (meshUsageFlags & kMeshUsedByNonConvexCollider)
        CookToStream(mesh, kPhysicsTriangleMesh, m_TriangleStream);
    if (meshUsageFlags & kMeshUsedByConvexCollider)
        CookToStream(mesh, kPhysicsConvexMesh, m_ConvexStream);
}

void CollisionMeshData::CreateFromStream(int kind, PhysicsCookedStream*& stream, PhysicsKitMesh*& slot)
{
    if (stream == nullptr)
        return;
    IPhysics* physics = GetPhysicsModuleInterface();
    if (physics == nullptr)
        return;
    PhysicsKitMesh* made = physics->CreateMeshFromStream(kind, stream);
    physics->DeleteStream(stream);
    // The parameter refers to the member itself, so clearing it keeps Cleanup from deleting the
    // same stream again.
    stream = nullptr;
    if (made == nullptr)
        return; // cooked again on first use
    // Not expected (a mesh is awakened from a threaded load once): colliders may already
    // share the existing shape, so that one stays and the new one goes.
    if (slot != nullptr)
    {
        if (kind == kPhysicsTriangleMesh)
            physics->ReleaseTriangleMesh(made);
        else
            physics->ReleaseConvexMesh(made);
        return;
    }
    slot = made;
}

void CollisionMeshData::AwakeFromLoad(AwakeMode mode)
{
    // Anything but a load from file (a copy, an activation) may have changed the geometry
    // under shapes that already exist.
    if ((int(mode) & kDidLoadFromDisk) == 0 && (m_TriangleMesh != nullptr || m_ConvexMesh != nullptr))
        m_Stale = true;

    // When this bit is not set, streams already cooked stay held and HasPendingStreams goes on
    // reporting them.
    if (int(mode) & 2)
    {
        CreateFromStream(kPhysicsTriangleMesh, m_TriangleStream, m_TriangleMesh);
        CreateFromStream(kPhysicsConvexMesh, m_ConvexStream, m_ConvexMesh);
    }
}
