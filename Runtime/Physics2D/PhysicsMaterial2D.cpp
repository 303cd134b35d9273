#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include <cmath>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Serialize/SerializationFlags.h"

IMPLEMENT_CLASS(PhysicsMaterial2D)
KYREL_REGISTER_BUILT_CLASS(PhysicsMaterial2D)

namespace
{
// A NaN would reach every contact of the shapes that copy it: it takes the default.
float ClampSurfaceValue(float value, float fallback)
{
    if (std::isnan(value))
        return fallback;
    return value < 0.0f ? 0.0f : (value > 100000.0f ? 100000.0f : value);
}
} // namespace

PhysicsMaterial2D::PhysicsMaterial2D(MemLabel label, ObjectCreationMode mode)
    : Super(label, mode), friction(kDefaultFriction), bounciness(kDefaultBounciness)
{
}

PhysicsMaterial2D::~PhysicsMaterial2D() {}

void PhysicsMaterial2D::ResetFields()
{
    Super::ResetFields();
    friction = kDefaultFriction;
    bounciness = kDefaultBounciness;
}

void PhysicsMaterial2D::CheckConsistency()
{
    Super::CheckConsistency();
    friction = ClampSurfaceValue(friction, kDefaultFriction);
    bounciness = ClampSurfaceValue(bounciness, kDefaultBounciness);
}

template<class TransferFunction>
void PhysicsMaterial2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(friction, "friction", kMetaFlag800);
    transfer.Transfer(bounciness, "bounciness", kMetaFlag800);
}

IMPLEMENT_OBJECT_SERIALIZE(PhysicsMaterial2D)
