/*
 * Holds the global 3D physics settings, pushes them into the kit, runs the per-frame cloth step
 * and rebuilds an emptied main scene. Gravity, solver iterations and the layer matrix are fields
 * here, while sleep, bounce and penetration values live in the SDK and Transfer converts them on
 * the way through. AwakeAfterLoad and the Apply methods carry the fields into the scene.
 * UpdateClothScenes starts jobs that point into m_ClothJobs, so WaitForClothScenes has to run
 * before the next update.
 */
#include "Runtime/Physics/Module/PhysicsManager.h"
#include <algorithm>
#include <cmath>
#include <string>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Physics/Module/PhysicMaterial.h"
#include "Runtime/Physics/Module/Rigidbody.h"
#include "Runtime/Physics/Module/SkinnedCloth.h"
#include "Runtime/Physics/Module/PhysicsModule.h"
#include "Runtime/Serialize/FloatFields.h"
#include "Runtime/Serialize/SerializationFlags.h"

using physicskit::PhysicsSDK;
using physicskit::Scene;
using physicskit::Vec3;
using physicskit::MaterialDesc;
using physicskit::kParamBounceThreshold;
using physicskit::kParamCCDEpsilon;
using physicskit::kParamContinuousCollision;
using physicskit::kParamMaxAngularVelocity;
using physicskit::kParamMinPenetration;
using physicskit::kParamSleepAngularVelocitySquared;
using physicskit::kParamSleepLinearVelocitySquared;

IMPLEMENT_CLASS(PhysicsManager)
KYREL_REGISTER_BUILT_CLASS(PhysicsManager)

namespace
{
const Vector3f kDefaultPhysicsGravity(0.0f, -9.81f, 0.0f);

// The kit's values of the kit-held settings, written when no SDK exists.
const float kFallbackBounceThreshold = 2.0f;
// The fallbacks are in serialized form, positive and unsquared, so Transfer writes them without
// the conversion that SDK values need.
const float kFallbackSleepVelocity = 0.15f;
const float kFallbackSleepAngularVelocity = 0.14f;
const float kFallbackMaxAngularVelocity = 7.0f;
const float kFallbackMinPenetration = 1.0f;

// The kit's default material, the one scene material 0 takes without a default asset.
MaterialDesc BuiltInDefaultMaterialDesc()
{
    MaterialDesc desc;
    desc.dynamicFriction = 0.6f;
    desc.staticFriction = 0.6f;
    return desc;
}

void RestoreFullLayerMatrix(std::vector<uint32_t>& words)
{
    words.assign(PhysicsManager::kLayerCount, 0xFFFFFFFFu);
}
} // namespace

// A cloth delta of 0 means no frame has been smoothed yet, and job group -1 means no group is
// open.
PhysicsManager::PhysicsManager(MemLabel label, ObjectCreationMode mode)
    : Super(label, mode), m_Gravity(kDefaultPhysicsGravity), m_RaycastsHitTriggers(true), m_TransformMessagesEnabled(true),
      m_CachedDefaultMaterial(nullptr), m_SolverIterationCount(6), m_ClothDeltaTime(0.0f),
      m_ClothJobGroup(-1)
{
    RestoreFullLayerMatrix(m_LayerCollisionMatrix);
    if (PhysicsSDK* sdk = GetPhysicsSDK())
    {
        sdk->setParameter(kParamMinPenetration, 0.01f);
        sdk->setParameter(kParamContinuousCollision, 1.0f);
        sdk->setParameter(kParamCCDEpsilon, 0.01f);
    }
}

PhysicsManager::~PhysicsManager() {}

void PhysicsManager::InitializeClass() {}

void PhysicsManager::CleanupClass() {}

void PhysicsManager::ResetFields()
{
    Super::ResetFields();
    PhysicsSDK* sdk = GetPhysicsSDK();
    // Without an SDK only the base class's fields are reset. Gravity and the matrix set below
    // reach the scene with the next AwakeAfterLoad.
    if (sdk == nullptr)
        return;
    m_Gravity = kDefaultPhysicsGravity;
    RestoreFullLayerMatrix(m_LayerCollisionMatrix);
    m_SolverIterationCount = 6;
    sdk->setParameter(kParamMinPenetration, 0.01f);
}

void PhysicsManager::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    Scene* scene = GetPhysicsScene();
    if (GetPhysicsSDK() == nullptr || scene == nullptr)
        return;
    scene->setGravity(Vec3{m_Gravity.x, m_Gravity.y, m_Gravity.z});
    ApplyLayerCollisionMatrix();
    // Only the registered manager may overwrite the scene's default material; another instance
    // would put its own there.
    if (GetManagerByIndex(ManagerContext::kPhysicsManager) == this)
        ApplyDefaultMaterial();
}

void PhysicsManager::SetGravity(const Vector3f& gravity)
{
    // The field is kept even without a scene, for AwakeAfterLoad to apply later. Cloth scenes get
    // it, scaled, with their next jobs.
    m_Gravity = gravity;
    if (Scene* scene = GetPhysicsScene())
        scene->setGravity(Vec3{gravity.x, gravity.y, gravity.z});
}

void PhysicsManager::SetLayerCollisionMatrix(const std::vector<uint32_t>& words)
{
    // Only stores the words. ApplyLayerCollisionMatrix indexes 32 of them unchecked, so the length
    // is made exact: 2 given words get 30 full ones appended, and extra words are cut off.
    m_LayerCollisionMatrix = words;
    m_LayerCollisionMatrix.resize(kLayerCount, 0xFFFFFFFFu);
}

// Sends 528 flags, one for each unordered pair of layers, a layer with itself included. With bit 5
// of word 3 cleared, layers 3 and 5 stop colliding; bit 3 of word 5 is not looked at.
void PhysicsManager::ApplyLayerCollisionMatrix()
{
    Scene* scene = GetPhysicsScene();
    if (GetPhysicsSDK() == nullptr || scene == nullptr)
        return;
    // Only the upper triangle counts: bit j of word i for j >= i.
    for (int i = 0; i < kLayerCount; ++i)
        for (int j = i; j < kLayerCount; ++j)
            scene->setGroupCollisionFlag(uint16_t(i), uint16_t(j), ((m_LayerCollisionMatrix[size_t(i)] >> j) & 1u) != 0);
}

void PhysicsManager::ApplyDefaultMaterial()
{
    Scene* scene = GetPhysicsScene();
    m_CachedDefaultMaterial = m_DefaultMaterial.Get();
    if (GetPhysicsSDK() == nullptr || scene == nullptr)
        return;
    physicskit::Material* sceneDefault = scene->getMaterialFromIndex(0);
    if (sceneDefault == nullptr)
        return;
    physicskit::Material* kitMaterial = m_CachedDefaultMaterial != nullptr ? m_CachedDefaultMaterial->GetKitMaterial() : nullptr;
    // A default asset the kit refused has no kit material: the built-in description stands in.
    MaterialDesc desc = BuiltInDefaultMaterialDesc();
    if (kitMaterial != nullptr)
        kitMaterial->saveToDesc(desc);
    sceneDefault->loadFromDesc(desc);
}

void PhysicsManager::UpdateClothScenes(float frameDeltaTime)
{
    // The first non-zero delta is taken whole; later frames count for 1%. From 0.02, a 0.03 frame
    // gives 0.99 * 0.02 + 0.01 * 0.03 = 0.0201, so one slow frame barely changes the step.
    SmoothClothDeltaTime(frameDeltaTime);
    // No cloth step while the smoothed delta is still 0 (the first frame's delta may be 0).
    if (m_ClothDeltaTime == 0.0f || GetClothSceneSlotCount() == 0)
        return;
    // The skinned buffers the cloths write into are filled before the jobs start; their upload
    // waits for the jobs.
    UpdateAllSkinnedMeshes(false, &m_DeferredSkinning);
    const int slots = GetClothSceneSlotCount();
    // Accelerations are scaled so that a cloth step changes velocity as much as a fixed step
    // would. With a fixed delta of 0.02 and a cloth delta of 0.01 the scale is 2: gravity becomes
    // -19.62, and 0.01 s of it adds the same -0.1962 as 0.02 s of -9.81. The zero check above
    // protects this division.
    const float scale = GetPhysicsTimeValues().fixedDeltaTime / m_ClothDeltaTime;
    m_ClothJobs.clear();
    m_ClothJobs.reserve(size_t(slots));
    for (int i = 0; i < slots; ++i)
    {
        Scene* scene = GetClothScene(i);
        if (scene == nullptr)
            continue;
        // Empty scenes are released before any of this frame's jobs start, so none of those jobs
        // can hold one.
        if (scene->getNbCloths() == 0)
            ReleaseClothScene(i);
        else
            m_ClothJobs.push_back(ClothSceneJob{scene, m_ClothDeltaTime, scale, m_Gravity});
    }
    JobScheduler* scheduler = GetJobScheduler();
    // The group is -1 with no scheduler or no work. The loop below tests that first, which keeps
    // it from using a null scheduler, and steps the scene on this thread, as it does when a
    // submission is refused.
    m_ClothJobGroup = scheduler != nullptr && !m_ClothJobs.empty() ? scheduler->BeginGroup(int(m_ClothJobs.size())) : -1;
    for (ClothSceneJob& job : m_ClothJobs)
    {
        // The scheduler gets a pointer to the vector's element, so m_ClothJobs must not grow or be
        // cleared until the group has been waited for.
        if (m_ClothJobGroup < 0 || !scheduler->SubmitJob(m_ClothJobGroup, &PhysicsManager::StepClothScene, &job, nullptr))
            StepClothScene(&job);
    }
}

void* PhysicsManager::StepClothScene(void* data)
{
    ClothSceneJob& job = *static_cast<ClothSceneJob*>(data);
    Scene& scene = *job.scene;
    // Set anew on each step because the scale follows the smoothed delta. The job has its own copy
    // of gravity, so SetGravity affects only later jobs.
    scene.setGravity(physicskit::Vec3{job.gravity.x * job.scale, job.gravity.y * job.scale, job.gravity.z * job.scale});
    physicskit::Cloth** cloths = scene.getCloths();
    const int count = scene.getNbCloths();
    for (int i = 0; i < count; ++i)
    {
        const physicskit::Vec3 a = cloths[i]->getExternalAcceleration();
        cloths[i]->setExternalAcceleration(physicskit::Vec3{a.x * job.scale, a.y * job.scale, a.z * job.scale});
    }
    scene.simulate(job.deltaTime);
    scene.fetchResults();
    for (int i = 0; i < count; ++i)
    {
        Cloth* cloth = static_cast<Cloth*>(cloths[i]->userData);
        if (cloth != nullptr && cloth->GetClassID() == kClassID_SkinnedCloth)
            static_cast<SkinnedCloth*>(cloth)->WriteSimulationResult();
    }
    return nullptr;
}

void PhysicsManager::WaitForClothScenes()
{
    if (m_ClothJobGroup >= 0)
        if (JobScheduler* scheduler = GetJobScheduler())
            scheduler->WaitForGroup(m_ClothJobGroup);
    m_ClothJobGroup = -1;
    // Cleared after the wait because running jobs read these elements. The upload also has to
    // follow the wait, since it copies buffers the jobs write into.
    m_ClothJobs.clear();
    CopyClothSkinBuffersToVBOs(m_DeferredSkinning);
    m_DeferredSkinning.clear();
}

template<class TransferFunction>
void PhysicsManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferVectorField(transfer, "m_Gravity", m_Gravity, kVectorFieldMetaFlag | kMetaFlag800);
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial", kMetaFlag800);
    // A remapping pass stops here: this class's one object reference is done and the remaining
    // fields are plain values.
    if constexpr (TransferFunction::kIsRemapping)
        return;
    else
    {
        PhysicsSDK* sdk = GetPhysicsSDK();
        // The kit holds these: the bounce threshold negated, the sleep velocities squared.
        float bounceThreshold = sdk != nullptr ? -sdk->getParameter(kParamBounceThreshold) : kFallbackBounceThreshold;
        // A kit value of 0.0225 is written as 0.15 and squared again on reading. The max keeps a
        // negative parameter from giving NaN.
        float sleepVelocity =
            sdk != nullptr ? std::sqrt(std::max(0.0f, sdk->getParameter(kParamSleepLinearVelocitySquared))) : kFallbackSleepVelocity;
        float sleepAngularVelocity = sdk != nullptr ? std::sqrt(std::max(0.0f, sdk->getParameter(kParamSleepAngularVelocitySquared)))
                                                    : kFallbackSleepAngularVelocity;
        float maxAngularVelocity = sdk != nullptr ? sdk->getParameter(kParamMaxAngularVelocity) : kFallbackMaxAngularVelocity;
        float minPenetration = sdk != nullptr ? sdk->getParameter(kParamMinPenetration) : kFallbackMinPenetration;
        int32_t solverIterations = m_SolverIterationCount;
        transfer.Transfer(bounceThreshold, "m_BounceThreshold");
        transfer.Transfer(sleepVelocity, "m_SleepVelocity");
        transfer.Transfer(sleepAngularVelocity, "m_SleepAngularVelocity");
        transfer.Transfer(maxAngularVelocity, "m_MaxAngularVelocity");
        transfer.Transfer(minPenetration, "m_MinPenetrationForPenalty");
        transfer.Transfer(solverIterations, "m_SolverIterationCount");
        transfer.Transfer(m_RaycastsHitTriggers, "m_RaycastsHitTriggers");
        transfer.Align();
        transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix");
        if constexpr (TransferFunction::kIsReading)
        {
            if (sdk != nullptr)
            {
                sdk->setParameter(kParamBounceThreshold, -bounceThreshold);
                sdk->setParameter(kParamSleepLinearVelocitySquared, sleepVelocity * sleepVelocity);
                sdk->setParameter(kParamSleepAngularVelocitySquared, sleepAngularVelocity * sleepAngularVelocity);
                sdk->setParameter(kParamMaxAngularVelocity, maxAngularVelocity);
                sdk->setParameter(kParamMinPenetration, minPenetration);
                m_SolverIterationCount = std::clamp(solverIterations, 1, 100);
            }
            // Readers of the matrix take 32 words: missing ones collide with every layer.
            m_LayerCollisionMatrix.resize(kLayerCount, 0xFFFFFFFFu);
        }
    }
}

IMPLEMENT_OBJECT_SERIALIZE(PhysicsManager)

void ResetPhysicsSceneIfEmpty()
{
    // Saves the material descriptions, replaces the scene and creates the materials again in the
    // new one. An actor, static shape, joint or cloth still present stops the reset, as it would
    // lose its scene.
    PhysicsSDK* sdk = GetPhysicsSDK();
    Scene* scene = GetPhysicsScene();
    if (sdk == nullptr || scene == nullptr)
        return;
    // Cloth kept across the load lives in the main scene or a cloth scene: releasing them would
    // leave it on a freed kit cloth.
    if (scene->getNbActors() != 0 || scene->getNbStaticShapes() != 0 || scene->getNbJoints() != 0 || AnySceneHoldsCloth())
        return;

    std::vector<Object*> objects;
    FindAllObjectsOfClass(kClassID_PhysicMaterial, &objects, false);
    std::vector<MaterialDesc> saved(objects.size());
    std::vector<bool> hadKitMaterial(objects.size(), false);
    for (size_t i = 0; i < objects.size(); ++i)
    {
        PhysicMaterial& material = *static_cast<PhysicMaterial*>(objects[i]);
        if (physicskit::Material* kitMaterial = material.GetKitMaterial())
        {
            // The description has to be copied out before the release below gives up the kit
            // material.
            kitMaterial->saveToDesc(saved[i]);
            hadKitMaterial[i] = true;
        }
        material.ReleaseMainThreadResources();
    }

    RecreateMainPhysicsScene();
    Scene* fresh = GetPhysicsScene();

    for (size_t i = 0; i < objects.size(); ++i)
    {
        PhysicMaterial& material = *static_cast<PhysicMaterial*>(objects[i]);
        // A material the kit refused before has no description to carry over: its own awake
        // tries again from its fields and reports it.
        physicskit::Material* kitMaterial = hadKitMaterial[i] && fresh != nullptr ? fresh->createMaterial(saved[i]) : nullptr;
        if (kitMaterial == nullptr && hadKitMaterial[i])
            ErrorStringObject(std::string("Invalid physics material ") + material.GetName(), material.GetInstanceID());
        // Null is adopted too, so no material goes on pointing at a kit material of the old scene.
        material.AdoptKitMaterial(kitMaterial);
        material.AwakeAfterLoad(kDefaultAwake);
    }
    // The manager wakes last because ApplyDefaultMaterial copies the default asset's kit material,
    // which the loop above has just created. Gravity and the layer flags are set on the new scene
    // as well.
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->AwakeAfterLoad(kDefaultAwake);
}
