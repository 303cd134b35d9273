/*
 * Applies four stored vectors to the Rigidbody on the same game object in each fixed step.
 * AddToManager and RemoveFromManager put the component on the fixed-update list and take it off,
 * and FixedUpdate does the pushing from there. The setters only store, so a new value takes effect
 * at the next step.
 */
#include "Runtime/Physics/Module/ConstantForce.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectQueries.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Physics/Module/Rigidbody.h"
#include "Runtime/Serialize/FloatFields.h"

IMPLEMENT_CLASS(ConstantForce)
KYREL_REGISTER_BUILT_CLASS(ConstantForce)

const char* const ConstantForce::kNoRigidbodyError = "ConstantForce requires a Rigidbody component, but non is present.";

ConstantForce::ConstantForce(MemLabel label, ObjectCreationMode mode)
    : Super(label, mode), m_FixedUpdateNode(this), m_Force(0, 0, 0), m_RelativeForce(0, 0, 0), m_Torque(0, 0, 0), m_RelativeTorque(0, 0, 0)
{
}

void ConstantForce::ResetFields()
{
    Super::ResetFields();
    m_Force = m_RelativeForce = m_Torque = m_RelativeTorque = Vector3f(0, 0, 0);
}

void ConstantForce::AddToManager()
{
    GetFixedBehaviourManager().AddBehaviour(m_FixedUpdateNode, -1);
}

void ConstantForce::RemoveFromManager()
{
    GetFixedBehaviourManager().RemoveBehaviour(m_FixedUpdateNode);
}

void ConstantForce::FixedUpdate()
{
    GameObject* gameObject = GetGameObject();
    // Looked up in every step and not cached, so a Rigidbody that is added, replaced or removed
    // later is noticed without any bookkeeping.
    Rigidbody* body = gameObject != nullptr ? static_cast<Rigidbody*>(FindComponentOfType(*gameObject, kClassID_Rigidbody, nullptr)) : nullptr;
    if (body == nullptr)
    {
        // Reported again in each step for as long as the body is missing.
        ErrorStringObject(kNoRigidbodyError, GetInstanceID());
        return;
    }
    // The plain calls take world-space vectors, the relative ones vectors in the body's space.
    body->AddForce(m_Force, 0);
    body->AddRelativeForce(m_RelativeForce, 0);
    body->AddTorque(m_Torque, 0);
    body->AddRelativeTorque(m_RelativeTorque, 0);
}

template<class TransferFunction>
void ConstantForce::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferVectorField(transfer, "m_Force", m_Force);
    TransferVectorField(transfer, "m_RelativeForce", m_RelativeForce);
    TransferVectorField(transfer, "m_Torque", m_Torque);
    TransferVectorField(transfer, "m_RelativeTorque", m_RelativeTorque);
}

IMPLEMENT_OBJECT_SERIALIZE(ConstantForce)
