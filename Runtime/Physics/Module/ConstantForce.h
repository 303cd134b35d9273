#pragma once
// ConstantForce: pushes the Rigidbody of its game object with four fixed vectors in every fixed
// step (a world force, a force in the body's space, a world torque and a torque in the body's
// space), from the fixed-update pass of the behaviours, at execution order -1.
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Math/Vector3.h"

class ConstantForce : public Behaviour
{
    REGISTER_CLASS(ConstantForce, Behaviour, kClassID_ConstantForce);
    DECLARE_OBJECT_SERIALIZE();
public:
    static const char* const kNoRigidbodyError;

    ConstantForce(MemLabel label, ObjectCreationMode mode);

    void ResetFields() override;
    void FixedUpdate() override;

    void SetForce(const Vector3f& force) { m_Force = force; }
    const Vector3f& GetForce() const { return m_Force; }
    void SetRelativeForce(const Vector3f& force) { m_RelativeForce = force; }
    const Vector3f& GetRelativeForce() const { return m_RelativeForce; }
    void SetTorque(const Vector3f& torque) { m_Torque = torque; }
    const Vector3f& GetTorque() const { return m_Torque; }
    void SetRelativeTorque(const Vector3f& torque) { m_RelativeTorque = torque; }
    const Vector3f& GetRelativeTorque() const { return m_RelativeTorque; }

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    BehaviourListNode m_FixedUpdateNode;
    Vector3f m_Force;
    Vector3f m_RelativeForce;
    Vector3f m_Torque;
    Vector3f m_RelativeTorque;
};
