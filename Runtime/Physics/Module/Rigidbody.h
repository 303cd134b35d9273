#pragma once
// Rigidbody: makes its game object a dynamic body. It owns one kit actor with a body, keeps the
// body's settings, mirrors Transform changes into the actor and gets the actor's pose back in
// each fixed step. Colliders on its object, and on children without a body of their own, put
// their shapes on its actor. While the object is inactive the actor waits in the inactive scene,
// so its state (velocities included) survives deactivation.
#include <cstdint>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Physics/Interface/RootMotionData.h"
#include "substitutes/physicskit/PhysicsKit.h"

class Rigidbody;
class Transform;

// The pose a body had at the start of the latest fixed step, for drawing between steps.
struct RigidbodyInterpolationRecord
{
    Vector3f previousPosition;
    Quaternionf previousRotation;
    Rigidbody* owner;
    int pending; // 1: not drawn between steps until a fixed step stored a previous pose
};

class Rigidbody : public Component
{
    REGISTER_CLASS(Rigidbody, Component, kClassID_Rigidbody);
    DECLARE_OBJECT_SERIALIZE();
public:
    static constexpr float kMinimumMass = 1e-7f;
    enum Interpolation { kNoInterpolation = 0, kInterpolate = 1, kExtrapolate = 2 };

    Rigidbody(MemLabel label, ObjectCreationMode mode);
    ~Rigidbody() override;

    static void InitializeClass();

    void AwakeAfterLoad(AwakeMode mode) override;
    void CheckConsistency() override;
    void ResetFields() override;
    void SupportedMessagesChanged(uint32_t mask) override;
    void Deactivate(int operation) override;

    void SetMass(float mass);
    float GetMass() const;
    void SetDrag(float drag);
    float GetDrag() const;
    void SetAngularDrag(float drag);
    float GetAngularDrag() const;
    void SetUseGravity(bool use);
    bool GetUseGravity() const { return m_UseGravity; }
    void SetIsKinematic(bool kinematic);
    bool GetIsKinematic() const;
    void SetFreezeRotation(bool freeze);
    void SetConstraints(int constraints);
    int GetConstraints() const { return m_Constraints; }
    void SetCollisionDetectionMode(int mode);
    int GetCollisionDetectionMode() const { return m_CollisionDetection; }
    void SetInterpolation(int mode);
    int GetInterpolation() const { return m_Interpolate; }

    Vector3f GetVelocity() const;
    void SetVelocity(const Vector3f& velocity);
    Vector3f GetAngularVelocity() const;
    void SetAngularVelocity(const Vector3f& velocity);
    Vector3f GetPosition() const;
    Quaternionf GetRotation() const;
    Vector3f GetCenterOfMass() const;

    void AddForce(const Vector3f& force, int mode);
    void AddRelativeForce(const Vector3f& force, int mode);
    void AddTorque(const Vector3f& torque, int mode);
    void AddRelativeTorque(const Vector3f& torque, int mode);

    void SetPosition(const Vector3f& position);
    void SetRotation(const Quaternionf& rotation);
    void MovePosition(const Vector3f& position);
    void MoveRotation(const Quaternionf& rotation);

    void UpdateMassDistribution();
    void CreateActor(bool active);
    void ReleaseActor(bool reattachColliders);
    void SyncActorPoseFromTransform();

    void OnTransformChanged(int mask);
    void OnAnimatorMove(RootMotionData& rootMotion);

    physicskit::Actor* GetActor() const { return m_Actor; }
    bool IsInMainScene() const { return m_InMainScene; }
    bool GetMovedAsKinematic() const { return m_MovedAsKinematic != 0; }
    RigidbodyInterpolationRecord* GetInterpolationRecord() const { return m_Interpolation; }
    Transform* GetTransformPtr() const;

private:
    void UpdateInterpolationRecord();
    void SetActorPose(const physicskit::Mat34& pose, bool teleport);

    physicskit::Actor* m_Actor;
    float m_Mass;
    float m_Drag;
    float m_AngularDrag;
    bool m_InMainScene;
    bool m_UseGravity;
    bool m_IsKinematic;
    int32_t m_Constraints;
    int32_t m_CollisionDetection;
    int32_t m_AppliedCollisionDetection;
    uint8_t m_Interpolate;
    int32_t m_MovedAsKinematic;
    RigidbodyInterpolationRecord* m_Interpolation;
};

// The fixed step and the frame hooks of rigid bodies (the physics module installs them).
void PhysicsFixedStep();
void ResetInterpolatedBodies();
void InterpolateRigidbodies();
// The fixed step marks those three hooks idle when it finds the scene empty (no actor, cloth,
// body or report): whatever gives the scene an actor, a cloth or a body wakes them.
void WakePhysicsSteps();
void PausedPhysicsUpdate();
// Puts the body in the write-back list of its depth (63 and deeper share the last list).
void SetRigidbodyDepth(Rigidbody& body, int depth);
void UnlinkRigidbodyDepth(Rigidbody& body);
// The clocks the fixed step and the interpolation read; the player's time manager fills them.
struct PhysicsTimeValues
{
    double frameTime = 0.0;      // the current frame's time
    double fixedTime = 0.0;      // the time of the latest fixed step
    float fixedDeltaTime = 0.02f;
    float inverseDeltaTime = 0.0f; // of the frame
};
typedef PhysicsTimeValues (*PhysicsTimeSource)();
// Null restores the defaults above (what tests without a player use).
void SetPhysicsTimeSource(PhysicsTimeSource source);
PhysicsTimeValues GetPhysicsTimeValues();

// The actor's first collider-free body: the Rigidbody on the object or its nearest ancestor.
Rigidbody* FindAttachedBody(const Component& collider);
