#pragma once
// MeshCollider: the collider whose shape is a cooked mesh, a kit triangle mesh or (m_Convex) the
// mesh's convex hull. Unscaled colliders share the Mesh's cached kit meshes; a scaled one (or one
// whose mesh changed under its cache) cooks its own with the scale baked in and owns it. Every
// scale change therefore rebuilds the shape. The collider follows its mesh's user list, so the
// mesh going away ("OnDidModifyMeshDelete") releases the shape.
#include "Runtime/BaseClasses/UserList.h"
#include "Runtime/Physics/Module/Collider.h"

class Mesh;

class MeshCollider : public Collider
{
    REGISTER_CLASS(MeshCollider, Collider, kClassID_MeshCollider);
    DECLARE_OBJECT_SERIALIZE();
public:
    MeshCollider(MemLabel label, ObjectCreationMode mode);
    ~MeshCollider() override;

    static void InitializeClass();

    void ResetFields() override;
    void ResetWithDefaults() override;
    void AwakeAfterLoad(AwakeMode mode) override;

    void BuildShape() override;
    void ApplyScale() override;
    void ReleaseShape() override;
    void RebuildShape() override;
    void HandleTransformChange(int mask) override;

    // Stores a mesh that differs from m_Mesh; rebuilds when it differs from the mesh in use.
    void SetSharedMesh(PPtr<Mesh> mesh);
    PPtr<Mesh> GetSharedMesh() const { return m_Mesh; }
    int GetSharedMeshID() const { return m_Mesh.GetInstanceID(); }
    // The instance ID of the mesh the shape was last built from; 0 when none.
    int GetMeshInUseID() const { return m_MeshInUse; }
    // Whether the shape's kit mesh is the Mesh's shared one (else the collider's own).
    bool UsesSharedKitMesh() const { return m_SharedKitMesh; }
    void SetConvex(bool convex) { m_Convex = convex; }
    bool GetConvex() const { return m_Convex; }
    void SetSmoothSphereCollisions(bool smooth) { m_SmoothSphereCollisions = smooth; }
    bool GetSmoothSphereCollisions() const { return m_SmoothSphereCollisions; }

    // Attaches a shape around the kit mesh (a convex or triangle kit mesh by m_Convex).
    void BuildMeshShape(void* kitMesh);

private:
    bool m_SmoothSphereCollisions;
    bool m_Convex;
    PPtr<Mesh> m_Mesh;
    int m_MeshInUse;
    bool m_SharedKitMesh;
    UserListNode m_MeshNode;
};
