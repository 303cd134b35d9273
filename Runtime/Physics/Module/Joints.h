#pragma once
// The 3D joints: a Joint connects the Rigidbody of its game object to another Rigidbody, or to
// the world, through one kit joint (Joints.h of the kit) in the main scene. The base keeps the
// anchors, axis, break values and collision flag and turns engine-space frames into the kit's
// actor-local ones (scale applied on the engine side); the subclasses pick the kit joint type and
// fill its own descriptor fields. A joint whose game object has no Rigidbody makes no kit joint.
// Angles are degrees here and radians in the kit.
#include <cstdint>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializationFlags.h"
#include "substitutes/physicskit/Joints.h"

class Rigidbody;
class Transform;

// Degrees to the kit's radians, in the engine's own order of operations.
inline float JointRadians(float degrees)
{
    return degrees / 360.0f * 2.0f * 3.1415927f;
}

struct JointSpring
{
    float spring = 0.0f;
    float damper = 0.0f;
    float targetPosition = 0.0f; // degrees
    static const char* GetTypeString() { return "JointSpring"; }
    // Also the wheel collider's suspension record.
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(spring, "spring", kMetaFlag800);
        transfer.Transfer(damper, "damper", kMetaFlag800);
        transfer.Transfer(targetPosition, "targetPosition", kMetaFlag800);
    }
};

struct JointMotor
{
    float targetVelocity = 0.0f; // degrees per second
    float force = 0.0f;
    int32_t freeSpin = 0;
    static const char* GetTypeString() { return "JointMotor"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct JointLimits
{
    float min = 0.0f; // degrees
    float minBounce = 0.0f;
    float minHardness = 0.0f;
    float max = 0.0f;
    float maxBounce = 0.0f;
    float maxHardness = 0.0f;
    static const char* GetTypeString() { return "JointLimits"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct SoftJointLimit
{
    float limit = 0.0f;
    float bounciness = 0.0f;
    float spring = 0.0f;
    float damper = 0.0f;
    static const char* GetTypeString() { return "SoftJointLimit"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    // The kit's soft limit; angles converted to radians.
    physicskit::SoftLimitDesc ToKit(bool angle) const;
};

struct JointDrive
{
    int32_t mode = 0;
    float positionSpring = 0.0f;
    float positionDamper = 0.0f;
    float maximumForce = 3.4028235e38f;
    static const char* GetTypeString() { return "JointDrive"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    physicskit::JointDriveDesc ToKit() const;
};

class Joint : public Component
{
    REGISTER_ABSTRACT_CLASS(Joint, Component, kClassID_Joint);
    DECLARE_OBJECT_SERIALIZE();
public:
    Joint(MemLabel label, ObjectCreationMode mode);
    ~Joint() override;

    void AwakeAfterLoad(AwakeMode mode) override;
    void CheckConsistency() override;
    void ResetFields() override;
    void Deactivate(int operation) override;

    void SetConnectedBody(PPtr<Rigidbody> body);
    PPtr<Rigidbody> GetConnectedBody() const { return m_ConnectedBody; }
    virtual void SetAxis(const Vector3f& axis);
    const Vector3f& GetAxis() const { return m_Axis; }
    virtual void SetAnchor(const Vector3f& anchor);
    const Vector3f& GetAnchor() const { return m_Anchor; }
    virtual void SetConnectedAnchor(const Vector3f& anchor);
    const Vector3f& GetConnectedAnchor() const { return m_ConnectedAnchor; }
    virtual void SetAutoConfigureConnectedAnchor(bool autoConfigure);
    bool GetAutoConfigureConnectedAnchor() const { return m_AutoConfigureConnectedAnchor; }
    // Concrete classes update a live kit joint first, then store through the base.
    virtual void SetEnableCollision(bool enable) { m_EnableCollision = enable; }
    bool GetEnableCollision() const { return m_EnableCollision; }
    void SetBreakForce(float force);
    float GetBreakForce() const { return m_BreakForce; }
    void SetBreakTorque(float torque);
    float GetBreakTorque() const { return m_BreakTorque; }

    virtual void ComputeWorldFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const;
    virtual void Create() = 0;
    virtual void UpdateJointFrames(int which) = 0;

    void ReleaseNxJoint();
    // The kit broke and disposes of the joint (the break notify).
    void ForgetKitJoint() { m_KitJoint = nullptr; }
    physicskit::Joint* GetKitJoint() const { return m_KitJoint; }

    // The world position the connected anchor stands for; with auto set, rewrites it from the
    // anchor first.
    Vector3f WorldConnectedAnchor(bool autoConfigure);
    void FillLocalFrames(physicskit::JointDesc& desc, int which);
    // Break values, user data, collision flag and both actors; releases the kit joint when an
    // actor slot changed; fresh frames when none were computed or no kit joint is left. True
    // when the frames were computed anew. False without a Rigidbody of the object's own.
    bool CompleteJointDesc(physicskit::JointDesc& desc, int ownSlot, bool* freshFrames = nullptr);

protected:
    Rigidbody* GetOwnBody() const;
    // The connected body when it is another live body whose object is active; else null (the world).
    Rigidbody* GetActiveConnectedBody() const;
    Transform* GetTransformPtr() const;
    bool IsGameObjectActive() const;
    bool IsKitJointSimulating() const;

    // The pattern every concrete class follows, for its own kit descriptor type.
    template<class Desc> void SaveLiveDesc(Desc& desc) const
    {
        if (IsKitJointSimulating())
            m_KitJoint->saveToDesc(desc);
    }
    template<class Desc> void LoadOrCreate(Desc& desc);
    // afterSave, when given, changes the saved description before the update.
    template<class Desc> void UpdateFramesOf(int which, void (*afterSave)(Desc&) = nullptr);
    template<class Desc> void SetCollisionOf(bool enable, void (*afterSave)(Desc&) = nullptr);

    template<class TransferFunction> void TransferHead(TransferFunction& transfer, bool withAxis);
    template<class TransferFunction> void TransferTail(TransferFunction& transfer);

    physicskit::Joint* m_KitJoint;
    bool m_AutoConfigureConnectedAnchor;
    Vector3f m_Anchor;
    Vector3f m_ConnectedAnchor;
    Vector3f m_Axis;
    bool m_FramesComputed;
    float m_BreakForce;
    float m_BreakTorque;
    bool m_EnableCollision;
    PPtr<Rigidbody> m_ConnectedBody;
};

class HingeJoint : public Joint
{
    REGISTER_CLASS(HingeJoint, Joint, kClassID_HingeJoint);
    DECLARE_OBJECT_SERIALIZE();
public:
    HingeJoint(MemLabel label, ObjectCreationMode mode) : Super(label, mode) {}
    static const char* const kLimitsOutOfBoundsError;

    void SetEnableCollision(bool enable) override;
    void Create() override;
    void UpdateJointFrames(int which) override;

    void SetLimits(const JointLimits& limits) { m_Limits = limits; Refresh(); }
    const JointLimits& GetLimits() const { return m_Limits; }
    void SetSpring(const JointSpring& spring) { m_Spring = spring; Refresh(); }
    const JointSpring& GetSpring() const { return m_Spring; }
    void SetMotor(const JointMotor& motor) { m_Motor = motor; Refresh(); }
    const JointMotor& GetMotor() const { return m_Motor; }
    void SetUseLimits(bool use) { m_UseLimits = use; Refresh(); }
    void SetUseMotor(bool use) { m_UseMotor = use; Refresh(); }
    void SetUseSpring(bool use) { m_UseSpring = use; Refresh(); }
    // The joint's angle in degrees (0 without a kit joint).
    float GetAngle() const;

private:
    void Refresh();
    JointLimits m_Limits;
    JointSpring m_Spring;
    JointMotor m_Motor;
    bool m_UseLimits = false;
    bool m_UseMotor = false;
    bool m_UseSpring = false;
};

class FixedJoint : public Joint
{
    REGISTER_CLASS(FixedJoint, Joint, kClassID_FixedJoint);
    DECLARE_OBJECT_SERIALIZE();
public:
    FixedJoint(MemLabel label, ObjectCreationMode mode) : Super(label, mode) {}
    void SetEnableCollision(bool enable) override;
    void Create() override;
    void UpdateJointFrames(int which) override;
};

class SpringJoint : public Joint
{
    REGISTER_CLASS(SpringJoint, Joint, kClassID_SpringJoint);
    DECLARE_OBJECT_SERIALIZE();
public:
    SpringJoint(MemLabel label, ObjectCreationMode mode) : Super(label, mode) {}
    void ResetFields() override;
    void SetEnableCollision(bool enable) override;
    void Create() override;
    void UpdateJointFrames(int which) override;

    void SetSpring(float spring);
    float GetSpring() const { return m_Spring; }
    void SetDamper(float damper);
    float GetDamper() const { return m_Damper; }
    void SetMaxDistance(float distance);
    float GetMaxDistance() const { return m_MaxDistance; }
    void SetMinDistance(float distance) { m_MinDistance = distance; }
    float GetMinDistance() const { return m_MinDistance; }

private:
    // Saves the live kit joint's description, lets the change act on it and loads it back.
    template<class Change> void ChangeLive(Change change);
    float m_MinDistance = 0.0f;
    float m_MaxDistance = 0.0f;
    float m_Spring = 0.0f;
    float m_Damper = 0.0f;
};

class CharacterJoint : public Joint
{
    REGISTER_CLASS(CharacterJoint, Joint, kClassID_CharacterJoint);
    DECLARE_OBJECT_SERIALIZE();
public:
    CharacterJoint(MemLabel label, ObjectCreationMode mode);
    void ResetFields() override;
    void CheckConsistency() override;
    void SetEnableCollision(bool enable) override;
    void ComputeWorldFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const override;
    void Create() override;
    void UpdateJointFrames(int which) override;
    virtual void SetSwingAxis(const Vector3f& axis);

    const Vector3f& GetSwingAxis() const { return m_SwingAxis; }
    void SetLowTwistLimit(const SoftJointLimit& limit) { m_LowTwistLimit = limit; }
    void SetHighTwistLimit(const SoftJointLimit& limit) { m_HighTwistLimit = limit; }
    void SetSwing1Limit(const SoftJointLimit& limit) { m_Swing1Limit = limit; }
    void SetSwing2Limit(const SoftJointLimit& limit) { m_Swing2Limit = limit; }
    const SoftJointLimit& GetLowTwistLimit() const { return m_LowTwistLimit; }
    const SoftJointLimit& GetHighTwistLimit() const { return m_HighTwistLimit; }
    const SoftJointLimit& GetSwing1Limit() const { return m_Swing1Limit; }
    const SoftJointLimit& GetSwing2Limit() const { return m_Swing2Limit; }
    int GetRotationDriveMode() const { return m_RotationDriveMode; }
    const Quaternionf& GetTargetRotation() const { return m_TargetRotation; }
    const Quaternionf& GetConfigurationSpace() const { return m_ConfigurationSpace; }

private:
    uint8_t m_RotationDriveMode;
    Quaternionf m_TargetRotation;
    Vector3f m_TargetAngularVelocity;
    mutable Quaternionf m_ConfigurationSpace;
    Vector3f m_SwingAxis;
    float m_DriveSpring, m_DriveDamper, m_DriveMaximumForce;
    SoftJointLimit m_LowTwistLimit;
    SoftJointLimit m_HighTwistLimit;
    SoftJointLimit m_Swing1Limit;
    SoftJointLimit m_Swing2Limit;
};

class ConfigurableJoint : public Joint
{
    REGISTER_CLASS(ConfigurableJoint, Joint, kClassID_ConfigurableJoint);
    DECLARE_OBJECT_SERIALIZE();
public:
    ConfigurableJoint(MemLabel label, ObjectCreationMode mode);
    void ResetFields() override;
    void SetEnableCollision(bool enable) override;
    void ComputeWorldFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const override;
    void Create() override;
    void UpdateJointFrames(int which) override;
    virtual void SetSecondaryAxis(const Vector3f& axis);

    // The settings (stored; the next Create hands them to the kit).
    int32_t m_XMotion, m_YMotion, m_ZMotion;
    int32_t m_AngularXMotion, m_AngularYMotion, m_AngularZMotion;
    SoftJointLimit m_LinearLimit;
    SoftJointLimit m_LowAngularXLimit, m_HighAngularXLimit, m_AngularYLimit, m_AngularZLimit;
    JointDrive m_XDrive, m_YDrive, m_ZDrive;
    JointDrive m_AngularYZDrive, m_AngularXDrive, m_SlerpDrive;
    int32_t m_ProjectionMode;
    float m_ProjectionDistance;
    float m_ProjectionAngle;
    int32_t m_RotationDriveMode;
    bool m_ConfiguredInWorldSpace;
    bool m_SwapBodies;
    Vector3f m_TargetPosition;
    Quaternionf m_TargetRotation;
    Vector3f m_TargetVelocity;
    Vector3f m_TargetAngularVelocity;
    Vector3f m_SecondaryAxis;

private:
    // With the bodies swapped, frames computed for the own body in slot 0 move to slot 1.
    void SwapFrames(physicskit::D6JointDesc& desc) const;
};

// The joint classes' registration, in class-ID order of the family.
void RegisterJointClasses();
