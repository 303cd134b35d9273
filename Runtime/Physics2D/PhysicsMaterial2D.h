#pragma once
// PhysicsMaterial2D: a named asset with the two surface values colliders copy into their shape
// instances when they build them.
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/NamedObject.h"

class PhysicsMaterial2D : public NamedObject
{
    REGISTER_CLASS(PhysicsMaterial2D, NamedObject, kClassID_PhysicsMaterial2D);
    DECLARE_OBJECT_SERIALIZE();
public:
    static constexpr float kDefaultFriction = 0.4f;
    static constexpr float kDefaultBounciness = 0.0f;

    PhysicsMaterial2D(MemLabel label, ObjectCreationMode mode);
    ~PhysicsMaterial2D() override;

    void ResetFields() override;
    void CheckConsistency() override;

    float friction;
    float bounciness;
};
