/*
 * Starts a material at friction 0.4 and bounciness 0, brings both into range in CheckConsistency
 * and serializes them in Transfer.
 */
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Physics2D/Physics2DClamps.h"
#include "Runtime/Serialize/SerializationFlags.h"

IMPLEMENT_CLASS(PhysicsMaterial2D)
KYREL_REGISTER_BUILT_CLASS(PhysicsMaterial2D)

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
    // Both values share the bounds 0 and 100000, so a bounciness above 1 is within range. Each
    // passes its own default as the fallback: 0.4 for friction, 0 for bounciness.
    friction = ClampOrDefault(friction, 0.0f, 100000.0f, kDefaultFriction);
    bounciness = ClampOrDefault(bounciness, 0.0f, 100000.0f, kDefaultBounciness);
}

template<class TransferFunction>
void PhysicsMaterial2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(friction, "friction", kMetaFlag800);
    transfer.Transfer(bounciness, "bounciness", kMetaFlag800);
}

IMPLEMENT_OBJECT_SERIALIZE(PhysicsMaterial2D)
