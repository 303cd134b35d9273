#pragma once
// Rigidbody2D: the component that makes its GameObject a moving body of the 2D world. It owns one
// kinematic or dynamic solver body, built from its fields and its Transform's pose while the
// GameObject is active; the manager keeps it in a list by Transform depth and writes the body's
// pose back after every fixed step.
#include <cstdint>
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

class k2RigidBody;
class Rigidbody2D;
struct RootMotionData;

// What a body asks of the joint component behind a solver joint on it (the joint's user data):
// make it again at the bodies' new poses, or drop it (discard: the body goes for good).
class Joint2DOwner
{
public:
    virtual ~Joint2DOwner() {}
    virtual void RecreateSolverJoint(bool discard) = 0;
    virtual void DestroySolverJoint(bool discard) = 0;
};

// A link of one of the manager's intrusive lists, with its owner.
struct Rigidbody2DLink
{
    Rigidbody2DLink* prev = nullptr;
    Rigidbody2DLink* next = nullptr;
    Rigidbody2D* owner = nullptr;

    bool IsLinked() const { return next != nullptr; }
    // Puts the link before the sentinel (at the end of its list).
    void InsertBefore(Rigidbody2DLink& sentinel);
    void Unlink();
};

class Rigidbody2D : public Component
{
    REGISTER_CLASS(Rigidbody2D, Component, kClassID_Rigidbody2D);
    DECLARE_OBJECT_SERIALIZE();
public:
    enum Interpolation : uint8_t { kInterpolateNone = 0, kInterpolate = 1, kExtrapolate = 2 };
    enum SleepingMode : uint8_t { kNeverSleep = 0, kStartAwake = 1, kStartAsleep = 2 };

    Rigidbody2D(MemLabel label, ObjectCreationMode mode);
    ~Rigidbody2D() override;

    // The "OnTransformChanged" and "OnAnimatorMoveBuiltin" handlers.
    static void InitializeClass();

    void ResetFields() override;
    void CheckConsistency() override;
    void AwakeAfterLoad(AwakeMode mode) override;
    void Deactivate(int operation) override;

    // Builds the body when there is none, at the Transform's pose while the GameObject is active.
    void CreateBody();
    k2RigidBody* GetBody() const { return m_Body; }
    bool IsBodyActive() const;
    bool IsAsleep() const;

    float GetMass() const { return m_Mass; }
    void SetMass(float mass) { m_Mass = mass; }
    void SetDrag(float linearDrag, float angularDrag)
    {
        m_LinearDrag = linearDrag;
        m_AngularDrag = angularDrag;
    }
    float GetGravityScale() const { return m_GravityScale; }
    void SetGravityScale(float scale);
    bool GetIsKinematic() const { return m_IsKinematic; }
    void SetIsKinematic(bool kinematic);
    uint8_t GetInterpolate() const { return m_Interpolate; }
    void SetInterpolate(uint8_t mode) { m_Interpolate = mode; }
    uint8_t GetSleepingMode() const { return m_SleepingMode; }
    void SetSleepingMode(uint8_t mode);
    uint8_t GetCollisionDetection() const { return m_CollisionDetection; }
    void SetCollisionDetection(uint8_t mode) { m_CollisionDetection = mode; }

    // Scripts or the hierarchy moved the Transform: the body follows (teleports), unless the
    // change is the step's own write-back.
    void TransformChanged(int mask);
    // An animator's root motion: a kinematic body teleports by the move, a dynamic one gets the
    // velocities that reach the animator's pose within one fixed step; the record is handled.
    void AnimatorMove(RootMotionData& motion);
    // Every enabled collider of the GameObject (not of children) builds its shapes again.
    void RebuildColliders();
    // Every joint on the body is made again at the current poses.
    void RecreateJoints();
    // A dynamic body only: wakes it and adds the force at its centre of mass for the next step.
    void AddForce(const Vector2f& force);
    // Turns the body to the angle (radians) within one fixed step: the angular velocity is
    // overridden (undamped) until the step's RestoreAngularOverride gives the saved one back.
    void RotateTowards(float targetAngle, float fixedDeltaTime);
    void RestoreAngularOverride();
    bool IsAngularOverridePending() const { return m_AngularOverridePending; }
    // The saved angular velocity while an override is pending, else the body's; degrees.
    float GetAngularVelocityDegrees() const;

    // Back to the origin with no motion: a body whose pose became non-finite.
    void ResetNonFiniteBody();
    // The step's write-back: the body's position and its angle as the Transform's twist about z.
    void WriteBodyPoseToTransform();

    // Before the world advances: the current pose becomes the previous one of an interpolating body.
    void SavePreviousPose();
    // Between fixed steps: t of the way from the previous pose to the current one (Interpolate),
    // or elapsed seconds past the current pose along the body's velocities (Extrapolate).
    void InterpolateTransform(float t, float elapsed);

    Rigidbody2DLink& GetDepthLink() { return m_DepthLink; }
    Rigidbody2DLink& GetInterpolationLink() { return m_InterpolationLink; }
    const Vector3f& GetCurrentPosition() const { return m_CurrentPosition; }

private:
    float m_Mass;
    float m_LinearDrag;
    float m_AngularDrag;
    float m_GravityScale;
    bool m_FixedAngle;
    bool m_IsKinematic;
    uint8_t m_Interpolate;
    uint8_t m_SleepingMode;
    uint8_t m_CollisionDetection;

    k2RigidBody* m_Body;
    Rigidbody2DLink m_DepthLink;
    Rigidbody2DLink m_InterpolationLink;
    Vector3f m_PreviousPosition;
    Quaternionf m_PreviousRotation;
    Vector3f m_LastWrittenPosition;
    Quaternionf m_LastWrittenRotation;
    Vector3f m_CurrentPosition;
    Quaternionf m_CurrentRotation;
    float m_SavedAngularVelocity;
    bool m_WritingTransform;
    bool m_PreviousPoseValid;
    bool m_AngularOverridePending;
};

// The body angle a rotation gives: its twist about z, 2 atan2(q.z, q.w).
float BodyAngleOfRotation(const Quaternionf& q);
