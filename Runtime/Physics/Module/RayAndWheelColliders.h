#pragma once
// The colliders that stand for rays: RaycastCollider, a segment down the object's local -Y from
// its centre (a swept capsule of almost no radius in the kit), and WheelCollider, the kit's
// ray-cast wheel with a suspension spring and two tire-friction curves, which works only on a
// rigid body. Neither adds mass to its body, and neither follows a reparenting on its own.
#include "Runtime/Physics/Module/Collider.h"
#include "Runtime/Physics/Module/Joints.h"

class RaycastCollider : public Collider
{
    REGISTER_CLASS(RaycastCollider, Collider, kClassID_RaycastCollider);
    DECLARE_OBJECT_SERIALIZE();
public:
    RaycastCollider(MemLabel label, ObjectCreationMode mode);

    void ResetFields() override;
    void ResetWithDefaults() override;
    void AwakeAfterLoad(AwakeMode mode) override;

    void BuildShape() override;
    void ApplyScale() override;
    void HandleTransformChange(int mask) override;
    bool ComputePoseInBody(const Transform& collider, const Transform* body, physicskit::Mat34& pose) const override;
    void PlaceStaticShape() override;

    void SetLength(float length);
    float GetLength() const { return m_Length; }
    void SetCenter(const Vector3f& centre);
    const Vector3f& GetCenter() const { return m_Center; }
    // max(|length x lossy scale y|, 1e-5).
    float GetWorldLength() const;
    // The segment's middle and its rotation (the Transform's turned half a turn about X).
    void GetRayMatrix(Vector3f& position, Quaternionf& rotation) const;

private:
    void GetRayMatrix(const Transform* transform, Vector3f& position, Quaternionf& rotation) const;

    Vector3f m_Center;
    float m_Length;
};

// The tire friction curve of a wheel (forces over slip velocities).
struct WheelFrictionCurve
{
    float extremumSlip = 1.0f;
    float extremumValue = 20000.0f;
    float asymptoteSlip = 2.0f;
    float asymptoteValue = 10000.0f;
    float stiffnessFactor = 1.0f;
    static const char* GetTypeString() { return "WheelFrictionCurve"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    bool operator==(const WheelFrictionCurve& other) const = default;
    physicskit::TireFunctionDesc ToKit() const;
};

class WheelCollider : public Collider
{
    REGISTER_CLASS(WheelCollider, Collider, kClassID_WheelCollider);
    DECLARE_OBJECT_SERIALIZE();
public:
    static const char* const kNoRigidbodyError;
    // Each wheel change wakes the vehicle with the float just below 0.4.
    static constexpr float kWakeCounter = 0.39999998f;

    WheelCollider(MemLabel label, ObjectCreationMode mode);

    void ResetFields() override;
    void ResetWithDefaults() override;
    void AwakeAfterLoad(AwakeMode mode) override;
    bool AcceptsMaterial() const override { return false; }

    void BuildShape() override;
    void ApplyScale() override;
    void HandleTransformChange(int mask) override;
    bool ComputePoseInBody(const Transform& collider, const Transform* body, physicskit::Mat34& pose) const override;
    void PlaceStaticShape() override;

    void SetCenter(const Vector3f& centre);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetRadius(float radius);
    float GetRadius() const { return m_Radius; }
    void SetSuspensionDistance(float distance);
    float GetSuspensionDistance() const { return m_SuspensionDistance; }
    void SetSuspensionSpring(const JointSpring& spring);
    const JointSpring& GetSuspensionSpring() const { return m_SuspensionSpring; }
    void SetForwardFriction(const WheelFrictionCurve& curve);
    const WheelFrictionCurve& GetForwardFriction() const { return m_ForwardFriction; }
    void SetSidewaysFriction(const WheelFrictionCurve& curve);
    const WheelFrictionCurve& GetSidewaysFriction() const { return m_SidewaysFriction; }
    void SetMass(float mass);
    float GetMass() const { return m_Mass; }

    float GetWorldRadius() const;
    float GetWorldSuspensionTravel() const;
    float GetInverseWheelMass() const { return m_Mass < 1e-5f ? 100000.0f : 1.0f / m_Mass; }

private:
    void WakeActor();

    Vector3f m_Center;
    float m_Radius;
    float m_SuspensionDistance;
    JointSpring m_SuspensionSpring;
    float m_Mass;
    WheelFrictionCurve m_ForwardFriction;
    WheelFrictionCurve m_SidewaysFriction;
};
