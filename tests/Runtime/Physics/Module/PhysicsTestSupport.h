#pragma once
// The physics suites' fixture: the object model's classes with the physics module's, the
// module started (SDK, scenes, raycast service) with a PhysicsManager in its context slot, and
// helpers that place colliders.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Physics/Module/Collider.h"
#include "Runtime/Physics/Module/MeshCollider.h"
#include "Runtime/Physics/Module/PhysicMaterial.h"
#include "Runtime/Physics/Module/PhysicsManager.h"
#include "Runtime/Physics/Module/PhysicsModule.h"
#include "Runtime/Physics/Module/PrimitiveColliders.h"
#include "Runtime/Physics/Module/Rigidbody.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/TransformTestSupport.h"

namespace physicstest
{
inline void EnsurePhysicsClasses()
{
    static const bool registered = [] {
        RegisterBuiltPhysicsClasses();
        // Mesh colliders take their meshes from meshes and mesh filters.
        SetClassCallbacks(Mesh::kClassID, &Mesh::RegisterClass, nullptr, nullptr, nullptr);
        SetClassCallbacks(MeshFilter::kClassID, &MeshFilter::RegisterClass, nullptr, nullptr, nullptr);
        // Skinned cloth follows a skinned mesh renderer.
        SetClassCallbacks(SkinnedMeshRenderer::kClassID, &SkinnedMeshRenderer::RegisterClass, nullptr, nullptr, nullptr);
        // Builds the class tables with the classes above.
        xformtest::EnsureTransformTestEnvironment();
        PhysicMaterial::InitializeClass();
        return true;
    }();
    (void)registered;
}

class PhysicsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsurePhysicsClasses();
        InitializeMessageHandler();
        Collider::InitializeClass();
        MeshCollider::InitializeClass();
        Rigidbody::InitializeClass();
        RegisterTestHandlers();
        BuildMessageHandlerTables();
        InitializePhysicsModule();
        manager = static_cast<PhysicsManager*>(CreateObjectByClassId(PhysicsManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        manager->ResetFields();
        SetManagerByIndex(ManagerContext::kPhysicsManager, manager);
        manager->AwakeAfterLoad(kDefaultAwake);
    }

    // Message handlers a suite adds before the tables are built.
    virtual void RegisterTestHandlers() {}

    void TearDown() override
    {
        std::vector<int> leftovers;
        FindAllObjectIdsOfClass(Object::kClassID, &leftovers, false);
        for (int instanceID : leftovers)
            DeleteObject(FindObjectById(instanceID));
        SetManagerByIndex(ManagerContext::kPhysicsManager, nullptr);
        CleanupPhysicsModule();
    }

    template<class ColliderClass>
    ColliderClass& AddCollider(GameObject& gameObject)
    {
        return static_cast<ColliderClass&>(xformtest::AddComponent(gameObject, ColliderClass::kClassID));
    }

    // A named unit box collider at the position on the layer.
    BoxCollider& BoxAt(const char* name, const Vector3f& position, int layer = 0, float size = 1.0f)
    {
        GameObject& gameObject = xformtest::MakeGameObject(name);
        gameObject.SetLayer(uint32_t(layer));
        gameObject.GetTransform()->SetPosition(position);
        BoxCollider& box = AddCollider<BoxCollider>(gameObject);
        box.SetSize(Vector3f(size, size, size));
        return box;
    }

    PhysicMaterial& MakeMaterial(const char* name)
    {
        PhysicMaterial* material = static_cast<PhysicMaterial*>(CreateObjectByClassId(PhysicMaterial::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        material->ResetFields();
        material->SetName(name);
        return *material;
    }

    PhysicsManager* manager = nullptr;
};
} // namespace physicstest
