#include "Runtime/Physics/Module/PhysicsManager.h"
#include <algorithm>
#include <cmath>
#include <string>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Physics/Module/PhysicMaterial.h"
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

PhysicsManager::PhysicsManager(MemLabel label, ObjectCreationMode mode)
    : Super(label, mode), m_Gravity(kDefaultPhysicsGravity), m_RaycastsHitTriggers(true), m_TransformMessagesEnabled(true),
      m_CachedDefaultMaterial(nullptr), m_SolverIterationCount(6), m_ClothDeltaTime(0.0f)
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
    if (GetManagerByIndex(ManagerContext::kPhysicsManager) == this)
        ApplyDefaultMaterial();
}

void PhysicsManager::SetGravity(const Vector3f& gravity)
{
    m_Gravity = gravity;
    if (Scene* scene = GetPhysicsScene())
        scene->setGravity(Vec3{gravity.x, gravity.y, gravity.z});
}

void PhysicsManager::SetLayerCollisionMatrix(const std::vector<uint32_t>& words)
{
    m_LayerCollisionMatrix = words;
    m_LayerCollisionMatrix.resize(kLayerCount, 0xFFFFFFFFu);
}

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
    m_ClothDeltaTime = m_ClothDeltaTime == 0.0f ? frameDeltaTime : 0.99f * m_ClothDeltaTime + 0.01f * frameDeltaTime;
    // No cloth step while the smoothed delta is still 0 (the first frame's delta may be 0).
    if (m_ClothDeltaTime == 0.0f || GetClothSceneSlotCount() == 0)
        return;
    // Cloth is not built yet: a scene without cloth is released.
    ReleaseIdleClothScenes();
}

void PhysicsManager::WaitForClothScenes() {}

template<class TransferFunction>
void PhysicsManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferVectorField(transfer, "m_Gravity", &m_Gravity.x, 3, kVectorFieldMetaFlag | kMetaFlag800);
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial", kMetaFlag800);
    if constexpr (TransferFunction::kIsRemapping)
        return;
    else
    {
        PhysicsSDK* sdk = GetPhysicsSDK();
        // The kit holds these: the bounce threshold negated, the sleep velocities squared.
        float bounceThreshold = sdk != nullptr ? -sdk->getParameter(kParamBounceThreshold) : kFallbackBounceThreshold;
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
    PhysicsSDK* sdk = GetPhysicsSDK();
    Scene* scene = GetPhysicsScene();
    if (sdk == nullptr || scene == nullptr)
        return;
    if (scene->getNbActors() != 0 || scene->getNbStaticShapes() != 0 || scene->getNbJoints() != 0)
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
        material.AdoptKitMaterial(kitMaterial);
        material.AwakeAfterLoad(kDefaultAwake);
    }
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->AwakeAfterLoad(kDefaultAwake);
}
