#pragma once
// The collision shapes the physics kit cooks from one mesh: a triangle mesh and a convex
// mesh, made once and shared by every mesh collider that uses the mesh unscaled. A mesh owns
// one of these. Shapes are cooked on first use on the main thread, or cooked into streams on
// the loading thread and turned into kit meshes when the mesh is awakened. Once the mesh's
// geometry changes under an existing kit mesh the data is stale and colliders cook their own.
//
// No lock: CookOnLoadingThread runs while the mesh is not yet visible to the main thread,
// everything else on the main thread.
#include <cstdint>
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Physics/PhysicsModuleInterface.h"

class Mesh;

// Bits of the mesh's serialized m_MeshUsageFlags that ask for background cooking.
enum MeshUsageFlags
{
    kMeshUsedByConvexCollider = 2,
    kMeshUsedByNonConvexCollider = 4,
};

class CollisionMeshData
{
public:
    CollisionMeshData();
    ~CollisionMeshData();
    CollisionMeshData(const CollisionMeshData&) = delete;
    CollisionMeshData& operator=(const CollisionMeshData&) = delete;

    // Releases the kit meshes and deletes streams not yet turned into meshes.
    void Cleanup();
    // The mesh's vertices or sub-mesh indices changed: stale when a kit mesh exists.
    void SetDirty();
    bool IsStale() const { return m_Stale; }

    // The shared kit mesh, cooked on first use; null without a physics module or when
    // cooking fails (the next call tries again).
    PhysicsKitMesh* GetOrCreateTriangleMesh(Mesh& mesh);
    PhysicsKitMesh* GetOrCreateConvexMesh(Mesh& mesh);

    // The mesh's after-threaded-load step: cooks the kinds its usage flags ask for into
    // streams, kept until AwakeFromLoad.
    void CookOnLoadingThread(Mesh& mesh, uint32_t meshUsageFlags);
    // Run first in the mesh's AwakeAfterLoad.
    void AwakeFromLoad(AwakeMode mode);

    // What is held now, without cooking anything.
    PhysicsKitMesh* GetTriangleMesh() const { return m_TriangleMesh; }
    PhysicsKitMesh* GetConvexMesh() const { return m_ConvexMesh; }
    bool HasPendingStreams() const { return m_TriangleStream != nullptr || m_ConvexStream != nullptr; }

private:
    PhysicsKitMesh* GetOrCreate(Mesh& mesh, int kind, PhysicsKitMesh*& slot);
    static void CookToStream(Mesh& mesh, int kind, PhysicsCookedStream*& slot);
    static void CreateFromStream(int kind, PhysicsCookedStream*& stream, PhysicsKitMesh*& slot);

    PhysicsKitMesh* m_ConvexMesh;
    PhysicsKitMesh* m_TriangleMesh;
    // Kept apart from the kit meshes so a stream is never released as a mesh, e.g. when the
    // mesh is destroyed between the background cook and its awakening.
    PhysicsCookedStream* m_ConvexStream;
    PhysicsCookedStream* m_TriangleStream;
    bool m_Stale;
};
