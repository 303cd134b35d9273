#pragma once
// The 2D joint components: each ties the Rigidbody2D of its GameObject (body A) to a connected
// Rigidbody2D or, without one, to the world's ground body, through one solver joint built from
// its fields (scene units and degrees here, radians in the solver). The solver joint exists
// while the component is enabled on an active GameObject; every change rebuilds it through
// RecreateSolverJoint, so a component never holds two. 2D joints never break.
#include <cstdint>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

class k2Joint;
class k2RigidBody;
struct k2JointDefBase;

struct JointMotor2D
{
    float m_MotorSpeed = 0.0f; // degrees per second for hinge and wheel
    float m_MaximumMotorForce = 10000.0f;
    static const char* GetTypeString() { return "JointMotor2D"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct JointAngleLimit2D
{
    float m_LowerAngle = 0.0f; // degrees
    float m_UpperAngle = 359.0f;
    static const char* GetTypeString() { return "JointAngleLimit2D"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct JointTranslationLimits2D
{
    float m_LowerTranslation = 0.0f;
    float m_UpperTranslation = 0.0f;
    static const char* GetTypeString() { return "JointTranslationLimits2D"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct JointSuspension2D
{
    float m_DampingRatio = 0.7f;
    float m_Frequency = 2.0f; // Hz
    float m_Angle = 90.0f;    // degrees, the suspension axis in body A's frame
    static const char* GetTypeString() { return "JointSuspension2D"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

class Joint2D : public Behaviour, public Joint2DOwner
{
    REGISTER_ABSTRACT_CLASS(Joint2D, Behaviour, kClassID_Joint2D);
    DECLARE_OBJECT_SERIALIZE();
public:
    Joint2D(MemLabel label, ObjectCreationMode mode);
    ~Joint2D() override;

    void ResetFields() override;
    void AwakeAfterLoad(AwakeMode mode) override;
    void Deactivate(int operation) override;

    // Drops the solver joint, then builds it again when the GameObject is active and the
    // component enabled.
    void RecreateSolverJoint(bool discard) override;
    // Removes the solver joint from the world; discard: the component goes for good (the
    // hinge and slider forget the reference angle they keep).
    void DestroySolverJoint(bool discard) override;
    virtual void CreateSolverJoint() = 0;

    k2Joint* GetSolverJoint() const { return m_SolverJoint; }
    PPtr<Rigidbody2D> GetConnectedRigidBody() const { return m_ConnectedRigidBody; }
    void SetConnectedRigidBody(PPtr<Rigidbody2D> body) { m_ConnectedRigidBody = body; }
    bool GetCollideConnected() const { return m_CollideConnected; }
    void SetCollideConnected(bool collide) { m_CollideConnected = collide; }

    // Body A: the body of the Rigidbody2D on the own GameObject, built when it has none; null
    // when the GameObject has no Rigidbody2D (a scene file may hold such a joint).
    k2RigidBody* GetAttachedBody() const;
    // Body B: the connected Rigidbody2D's body, built likewise, or the ground body.
    k2RigidBody* GetConnectedBody() const;

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

    // The GameObject is active and so is the connected Rigidbody2D's (when one is set; with
    // needsConnected one must be): connected is that Rigidbody2D or null for the ground.
    bool MayCreate(Rigidbody2D*& connected, bool needsConnected) const;
    // Completes the definition with both bodies and asks the world for the solver joint.
    void CreateFromDefinition(k2JointDefBase& def);
    // Body B's angle less body A's (radians); 0 while either body is missing.
    float RelativeBodyAngle() const;

    k2Joint* m_SolverJoint;

private:
    PPtr<Rigidbody2D> m_ConnectedRigidBody;
    bool m_CollideConnected;
};

class AnchoredJoint2D : public Joint2D
{
    REGISTER_ABSTRACT_CLASS(AnchoredJoint2D, Joint2D, kClassID_AnchoredJoint2D);
    DECLARE_OBJECT_SERIALIZE();
public:
    AnchoredJoint2D(MemLabel label, ObjectCreationMode mode);
    ~AnchoredJoint2D() override;

    void ResetFields() override;
    void CheckConsistency() override;

    // Both rebuild a solver joint that exists.
    virtual void SetAnchor(const Vector2f& anchor);
    virtual void SetConnectedAnchor(const Vector2f& anchor);
    const Vector2f& GetAnchor() const { return m_Anchor; }
    const Vector2f& GetConnectedAnchor() const { return m_ConnectedAnchor; }

protected:
    // The anchors scaled by the lossy world scales of the own Transform and the connected
    // Rigidbody2D's (1 for the ground).
    void ScaledAnchors(const Rigidbody2D* connected, Vector2f& localAnchorA, Vector2f& localAnchorB) const;

private:
    Vector2f m_Anchor;
    Vector2f m_ConnectedAnchor;
};

// The relative rest angle a hinge or slider keeps across its rebuilds.
struct KeptReferenceAngle
{
    bool kept = false;
    float angle = 0.0f;

    // Before the solver joint goes: discard forgets, otherwise a joint's angle is kept.
    void Remember(bool discard, bool hasJoint, float jointAngle);
    float AngleOr(float current) const { return kept ? angle : current; }
};

class DistanceJoint2D : public AnchoredJoint2D
{
    REGISTER_CLASS(DistanceJoint2D, AnchoredJoint2D, kClassID_DistanceJoint2D);
    DECLARE_OBJECT_SERIALIZE();
public:
    DistanceJoint2D(MemLabel label, ObjectCreationMode mode);
    ~DistanceJoint2D() override;

    void ResetFields() override;
    void CheckConsistency() override;
    void CreateSolverJoint() override;

    float GetDistance() const { return m_Distance; }
    void SetDistance(float distance) { m_Distance = distance; }
    bool GetMaxDistanceOnly() const { return m_MaxDistanceOnly; }
    void SetMaxDistanceOnly(bool maxOnly) { m_MaxDistanceOnly = maxOnly; }

private:
    float m_Distance;
    bool m_MaxDistanceOnly;
};

class SpringJoint2D : public AnchoredJoint2D
{
    REGISTER_CLASS(SpringJoint2D, AnchoredJoint2D, kClassID_SpringJoint2D);
    DECLARE_OBJECT_SERIALIZE();
public:
    SpringJoint2D(MemLabel label, ObjectCreationMode mode);
    ~SpringJoint2D() override;

    void ResetFields() override;
    void CheckConsistency() override;
    void CreateSolverJoint() override;

    float GetDistance() const { return m_Distance; }
    void SetDistance(float distance) { m_Distance = distance; }
    float GetDampingRatio() const { return m_DampingRatio; }
    void SetDampingRatio(float ratio) { m_DampingRatio = ratio; }
    float GetFrequency() const { return m_Frequency; }
    void SetFrequency(float frequency) { m_Frequency = frequency; }

private:
    float m_Distance;
    float m_DampingRatio;
    float m_Frequency;
};

class HingeJoint2D : public AnchoredJoint2D
{
    REGISTER_CLASS(HingeJoint2D, AnchoredJoint2D, kClassID_HingeJoint2D);
    DECLARE_OBJECT_SERIALIZE();
public:
    HingeJoint2D(MemLabel label, ObjectCreationMode mode);
    ~HingeJoint2D() override;

    void ResetFields() override;
    void CheckConsistency() override;
    void CreateSolverJoint() override;
    void DestroySolverJoint(bool discard) override;

    const JointMotor2D& GetMotor() const { return m_Motor; }
    void SetMotor(const JointMotor2D& motor) { m_Motor = motor; }
    const JointAngleLimit2D& GetLimits() const { return m_AngleLimits; }
    void SetLimits(const JointAngleLimit2D& limits) { m_AngleLimits = limits; }
    bool GetUseMotor() const { return m_UseMotor; }
    void SetUseMotor(bool use) { m_UseMotor = use; }
    bool GetUseLimits() const { return m_UseLimits; }
    void SetUseLimits(bool use) { m_UseLimits = use; }

private:
    JointMotor2D m_Motor;
    JointAngleLimit2D m_AngleLimits;
    bool m_UseMotor;
    bool m_UseLimits;
    KeptReferenceAngle m_Reference;
};

class SliderJoint2D : public AnchoredJoint2D
{
    REGISTER_CLASS(SliderJoint2D, AnchoredJoint2D, kClassID_SliderJoint2D);
    DECLARE_OBJECT_SERIALIZE();
public:
    SliderJoint2D(MemLabel label, ObjectCreationMode mode);
    ~SliderJoint2D() override;

    void ResetFields() override;
    void CheckConsistency() override;
    void CreateSolverJoint() override;
    void DestroySolverJoint(bool discard) override;

    float GetAngle() const { return m_Angle; }
    void SetAngle(float degrees) { m_Angle = degrees; }
    const JointMotor2D& GetMotor() const { return m_Motor; }
    void SetMotor(const JointMotor2D& motor) { m_Motor = motor; }
    const JointTranslationLimits2D& GetLimits() const { return m_TranslationLimits; }
    void SetLimits(const JointTranslationLimits2D& limits) { m_TranslationLimits = limits; }
    bool GetUseMotor() const { return m_UseMotor; }
    void SetUseMotor(bool use) { m_UseMotor = use; }
    bool GetUseLimits() const { return m_UseLimits; }
    void SetUseLimits(bool use) { m_UseLimits = use; }

private:
    float m_Angle;
    JointMotor2D m_Motor;
    JointTranslationLimits2D m_TranslationLimits;
    bool m_UseMotor;
    bool m_UseLimits;
    KeptReferenceAngle m_Reference;
};

class WheelJoint2D : public AnchoredJoint2D
{
    REGISTER_CLASS(WheelJoint2D, AnchoredJoint2D, kClassID_WheelJoint2D);
    DECLARE_OBJECT_SERIALIZE();
public:
    WheelJoint2D(MemLabel label, ObjectCreationMode mode);
    ~WheelJoint2D() override;

    void ResetFields() override;
    void CheckConsistency() override;
    void CreateSolverJoint() override;

    const JointSuspension2D& GetSuspension() const { return m_Suspension; }
    void SetSuspension(const JointSuspension2D& suspension) { m_Suspension = suspension; }
    const JointMotor2D& GetMotor() const { return m_Motor; }
    void SetMotor(const JointMotor2D& motor) { m_Motor = motor; }
    bool GetUseMotor() const { return m_UseMotor; }
    void SetUseMotor(bool use) { m_UseMotor = use; }

private:
    JointSuspension2D m_Suspension;
    JointMotor2D m_Motor;
    bool m_UseMotor;
};
