#pragma once
// A physics module interface that does nothing: tests derive from it and override the slots
// they watch.
#include "Runtime/Physics/PhysicsModuleInterface.h"

class NullPhysics : public IPhysics
{
public:
    PhysicsKitMesh* CreateMeshFromMesh(Mesh&, int, const Matrix4x4f&, int) override { return nullptr; }
    PhysicsCookedStream* CookMeshToStream(Mesh&, int) override { return nullptr; }
    PhysicsKitMesh* CreateMeshFromStream(int, PhysicsCookedStream*) override { return nullptr; }
    void DeleteStream(PhysicsCookedStream*) override {}
    void ReleaseTriangleMesh(PhysicsKitMesh*) override {}
    void ReleaseConvexMesh(PhysicsKitMesh*) override {}
    void SetCapsuleHeight(Component&, float) override {}
    Vector3f GetGravity() override { return Vector3f(0, 0, 0); }
};
