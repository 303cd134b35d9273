#pragma once
// PhysicsManager: the global settings of 3D physics (gravity, default material, solver
// iterations, the kit-held sleep and bounce settings, the layer collision matrix) and the queries
// on the main scene. Settings the kit holds are SDK parameters, read and written through it.
#include <cstdint>
#include <vector>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/DynamicArray.h"
#include "substitutes/physicskit/PhysicsKit.h"

class PhysicMaterial;
class Collider;
class SkinnedMeshRenderer;

// A hit of the manager's ray queries.
struct PhysicsRaycastHit
{
    Vector3f point;
    Vector3f normal;
    uint32_t faceID;
    float distance;
    float u, v;
    Collider* collider;
};

class PhysicsManager : public GlobalGameManager
{
    REGISTER_CLASS(PhysicsManager, GlobalGameManager, kClassID_PhysicsManager);
    DECLARE_OBJECT_SERIALIZE();
public:
    static constexpr int kLayerCount = 32;

    PhysicsManager(MemLabel label, ObjectCreationMode mode);
    ~PhysicsManager() override;

    static void InitializeClass();
    static void CleanupClass();

    void ResetFields() override;
    void AwakeAfterLoad(AwakeMode mode) override;

    const Vector3f& GetGravity() const { return m_Gravity; }
    void SetGravity(const Vector3f& gravity);
    bool GetRaycastsHitTriggers() const { return m_RaycastsHitTriggers; }
    void SetRaycastsHitTriggers(bool value) { m_RaycastsHitTriggers = value; }
    int GetSolverIterationCount() const { return m_SolverIterationCount; }
    const std::vector<uint32_t>& GetLayerCollisionMatrix() const { return m_LayerCollisionMatrix; }
    void SetLayerCollisionMatrix(const std::vector<uint32_t>& words);
    PPtr<PhysicMaterial> GetDefaultMaterialReference() const { return m_DefaultMaterial; }
    void SetDefaultMaterialReference(PPtr<PhysicMaterial> material) { m_DefaultMaterial = material; }
    PhysicMaterial* GetCachedDefaultMaterial() const { return m_CachedDefaultMaterial; }
    bool GetTransformMessagesEnabled() const { return m_TransformMessagesEnabled; }
    // Off while physics itself writes the Transforms of bodies: colliders and bodies then ignore
    // the changes they announce.
    void SetTransformMessagesEnabled(bool enabled) { m_TransformMessagesEnabled = enabled; }
    float GetClothDeltaTime() const { return m_ClothDeltaTime; }

    void ApplyLayerCollisionMatrix();
    void ApplyDefaultMaterial();

    // Closest hit along a unit-direction ray, on the layers of the mask.
    bool Raycast(const Vector3f& origin, const Vector3f& direction, PhysicsRaycastHit& hit, uint32_t layerMask, float maxDistance);
    // Every hit, in the kit's order; the array is shared and refilled by each call.
    const std::vector<PhysicsRaycastHit>& RaycastAll(const Vector3f& origin, const Vector3f& direction, float maxDistance,
                                                     uint32_t layerMask);

    // The cloth step of a frame: smoothed delta (never a step while it is 0), the cloth-linked
    // skinned renderers skinned (their uploads deferred), then one job per cloth scene holding
    // cloth; scenes without cloth are released. The wait finishes the jobs, then the uploads.
    void UpdateClothScenes(float frameDeltaTime);
    // The smoothing alone, as UpdateClothScenes does it each frame.
    void SmoothClothDeltaTime(float frameDeltaTime)
    {
        m_ClothDeltaTime = m_ClothDeltaTime == 0.0f ? frameDeltaTime : 0.99f * m_ClothDeltaTime + 0.01f * frameDeltaTime;
    }
    void WaitForClothScenes();

    // One cloth scene's step (a job-scheduler job; touches only its scene and cloths).
    struct ClothSceneJob
    {
        physicskit::Scene* scene;
        float deltaTime;
        float scale; // fixed delta time over the cloth delta time
        Vector3f gravity;
    };
    static void* StepClothScene(void* job);

private:
    Vector3f m_Gravity;
    bool m_RaycastsHitTriggers;
    bool m_TransformMessagesEnabled;
    PPtr<PhysicMaterial> m_DefaultMaterial;
    PhysicMaterial* m_CachedDefaultMaterial;
    int32_t m_SolverIterationCount;
    float m_ClothDeltaTime;
    int m_ClothJobGroup;
    std::vector<ClothSceneJob> m_ClothJobs;
    DynamicArray<SkinnedMeshRenderer*> m_DeferredSkinning;
    std::vector<uint32_t> m_LayerCollisionMatrix;
    std::vector<PhysicsRaycastHit> m_RaycastAllHits;
};

// After a level's objects were unloaded: re-creates an emptied main scene with every physic
// material's kit material.
void ResetPhysicsSceneIfEmpty();
