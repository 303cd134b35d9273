#pragma once
// PhysicMaterial: the asset that gives colliders their friction and bounce. It owns one kit
// material in the main scene; colliders give their shapes its material index. The manager's
// default material is also copied into the scene's material 0.
#include <cstdint>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Math/Vector3.h"
#include "substitutes/physicskit/PhysicsKit.h"

class PhysicMaterial : public NamedObject
{
    REGISTER_CLASS(PhysicMaterial, NamedObject, kClassID_PhysicMaterial);
    DECLARE_OBJECT_SERIALIZE();
public:
    PhysicMaterial(MemLabel label, ObjectCreationMode mode);
    ~PhysicMaterial() override;

    static void InitializeClass();

    void ResetFields() override;
    void AwakeAfterLoad(AwakeMode mode) override;
    bool ReleaseMainThreadResources() override;

    // The kit material and its index in the main scene; null and -1 until it exists; null and 0
    // when the kit refused the material's values.
    physicskit::Material* GetKitMaterial() const { return m_KitMaterial; }
    int GetMaterialIndex() const { return m_MaterialIndex; }
    // Takes a kit material made for this asset (null: none, index 0).
    void AdoptKitMaterial(physicskit::Material* material);

    float dynamicFriction;
    float staticFriction;
    float bounciness;
    int32_t frictionCombine;
    int32_t bounceCombine;
    Vector3f frictionDirection2;
    float dynamicFriction2;
    float staticFriction2;

    // The kit description the fields make (restitution clamped to [0, 1]).
    physicskit::MaterialDesc MakeKitDescription() const;

private:
    int32_t m_MaterialIndex;
    physicskit::Material* m_KitMaterial;
};
