/*
 * Turns the asset's friction and bounce fields into one kit material and keeps that material
 * current. AwakeAfterLoad drives it: MakeKitDescription builds a description, the kit checks it,
 * and the result is loaded into the existing kit material or into a new one taken over by
 * AdoptKitMaterial. ReleaseMainThreadResources gives the material back, from the destructor or
 * when new values are refused. It leaves m_MaterialIndex alone, so a caller that needs another
 * index sets it afterwards.
 */
#include "Runtime/Physics/Module/PhysicMaterial.h"
#include <algorithm>
#include <cmath>
#include <string>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Physics/Module/PhysicsManager.h"
#include "Runtime/Physics/Module/PhysicsModule.h"
#include "Runtime/Serialize/FieldRenames.h"
#include "Runtime/Serialize/FloatFields.h"
#include "Runtime/Serialize/SerializationFlags.h"

using physicskit::Scene;
using physicskit::Vec3;
using physicskit::MaterialDesc;
using physicskit::kMaterialAnisotropic;

IMPLEMENT_CLASS_WITH_CALLBACKS(PhysicMaterial, &PhysicMaterial::InitializeClass, nullptr, nullptr)
KYREL_REGISTER_BUILT_CLASS(PhysicMaterial)

PhysicMaterial::PhysicMaterial(MemLabel label, ObjectCreationMode mode)
    : Super(label, mode), dynamicFriction(0.4f), staticFriction(0.4f), bounciness(0.0f), frictionCombine(0), bounceCombine(0),
      frictionDirection2(0.0f, 0.0f, 0.0f), dynamicFriction2(0.0f), staticFriction2(0.0f), m_MaterialIndex(-1), m_KitMaterial(nullptr)
{
}

PhysicMaterial::~PhysicMaterial()
{
    PhysicMaterial::ReleaseMainThreadResources();
}

void PhysicMaterial::InitializeClass()
{
    // Data saved under the older key "bouncyness" is read into bounciness, so the second name has
    // to match the key used in Transfer.
    RegisterFieldRename("PhysicMaterial", "bouncyness", "bounciness");
}

void PhysicMaterial::ResetFields()
{
    Super::ResetFields();
    dynamicFriction = 0.4f;
    staticFriction = 0.4f;
    bounciness = 0.0f;
    frictionCombine = 0;
    bounceCombine = 0;
    frictionDirection2 = Vector3f(0.0f, 0.0f, 0.0f);
    dynamicFriction2 = 0.0f;
    staticFriction2 = 0.0f;
}

MaterialDesc PhysicMaterial::MakeKitDescription() const
{
    MaterialDesc desc;
    desc.dynamicFriction = dynamicFriction;
    desc.staticFriction = staticFriction;
    // A bounciness of 1.5 reaches the kit as 1.0, while the field keeps 1.5.
    desc.restitution = std::clamp(bounciness, 0.0f, 1.0f);
    desc.dynamicFrictionV = dynamicFriction2;
    desc.staticFrictionV = staticFriction2;
    desc.dirOfAnisotropy = Vec3{1.0f, 0.0f, 0.0f};
    desc.flags = 0;
    desc.frictionCombineMode = frictionCombine;
    desc.restitutionCombineMode = bounceCombine;
    // A direction of (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8) with the anisotropic flag;
    // (0.05, 0, 0) is under 0.1 and becomes zero without it. The finite test is needed because NaN
    // is not less than 0.1, and because components near 1e20 overflow when squared.
    const float length = std::sqrt(frictionDirection2.x * frictionDirection2.x + frictionDirection2.y * frictionDirection2.y +
                                   frictionDirection2.z * frictionDirection2.z);
    // A short direction turns anisotropy off.
    if (length < 0.1f || !std::isfinite(length))
        desc.dirOfAnisotropy = Vec3{0.0f, 0.0f, 0.0f};
    else
    {
        desc.dirOfAnisotropy = Vec3{frictionDirection2.x / length, frictionDirection2.y / length, frictionDirection2.z / length};
        desc.flags |= kMaterialAnisotropic;
    }
    return desc;
}

// A kit material held before is not released here, so hand one over while m_KitMaterial is null,
// as AwakeAfterLoad does.
void PhysicMaterial::AdoptKitMaterial(physicskit::Material* material)
{
    m_KitMaterial = material;
    m_MaterialIndex = material != nullptr ? int(material->getMaterialIndex()) : 0;
}

void PhysicMaterial::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    Scene* scene = GetPhysicsScene();
    // Without an SDK and a scene nothing is created, and a new material keeps index -1 until a
    // later awake.
    if (GetPhysicsSDK() == nullptr || scene == nullptr)
        return;
    const MaterialDesc desc = MakeKitDescription();
    if (!desc.isValid())
    {
        // The kit refuses these values: shapes fall back to the scene's default material.
        ErrorStringObject(std::string("Invalid physics material ") + GetName(), GetInstanceID());
        ReleaseMainThreadResources();
        m_MaterialIndex = 0;
        return;
    }
    // Updating in place keeps the kit material and its index, so shapes that use the index need no
    // change. After a refusal the pointer is null, and the next valid awake creates a new one.
    if (m_KitMaterial != nullptr)
        m_KitMaterial->loadFromDesc(desc);
    else
    {
        physicskit::Material* created = scene->createMaterial(desc);
        if (created == nullptr)
        {
            ErrorStringObject(std::string("Invalid physics material ") + GetName(), GetInstanceID());
            m_MaterialIndex = 0;
            return;
        }
        AdoptKitMaterial(created);
    }
    PhysicsManager* manager = GetPhysicsManagerPtr();
    // Runs last, once the kit material holds the new values. The test against 0 stops a material
    // without an ID from matching an empty default reference.
    if (manager != nullptr && manager->GetDefaultMaterialReference().GetInstanceID() == GetInstanceID() && GetInstanceID() != 0)
        manager->ApplyDefaultMaterial();
}

bool PhysicMaterial::ReleaseMainThreadResources()
{
    if (m_KitMaterial == nullptr)
        return false;
    // Without a scene the release call is skipped, but the pointer is still cleared so that it
    // can't be used again.
    if (Scene* scene = GetPhysicsScene())
        scene->releaseMaterial(*m_KitMaterial);
    m_KitMaterial = nullptr;
    return true;
}

template<class TransferFunction>
void PhysicMaterial::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(dynamicFriction, "dynamicFriction", kMetaFlag800);
    transfer.Transfer(staticFriction, "staticFriction", kMetaFlag800);
    transfer.Transfer(bounciness, "bounciness", kMetaFlag800);
    transfer.Transfer(frictionCombine, "frictionCombine");
    transfer.Transfer(bounceCombine, "bounceCombine");
    TransferVectorField(transfer, "frictionDirection2", frictionDirection2);
    transfer.Transfer(dynamicFriction2, "dynamicFriction2");
    transfer.Transfer(staticFriction2, "staticFriction2");
}

IMPLEMENT_OBJECT_SERIALIZE(PhysicMaterial)
