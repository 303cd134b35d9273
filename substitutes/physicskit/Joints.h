#pragma once
// The kit's joints: revolute, distance and six-degree-of-freedom (D6) joints between two actors
// of a scene, or between an actor and the world (an empty actor slot). Each is built from a
// descriptor, can hand its description back (saveToDesc) and take a changed one (loadFromDesc).
//
// Revolute and D6 joints stand on Bullet's six-degree-of-freedom spring constraint (motions
// locked, limited or free, bounces, limit springs as the stop's error reduction and mixing,
// position drives as its springs, velocity drives and the revolute motor as its motors). Made by
// the kit itself: the distance joint (a row along the anchors' line at the ends of its range, or
// with its spring on a spring-damper force pulling back into the range), the D6 slerp drive (a
// torque towards the drive orientation) and linear projection.
//
// A joint breaks after a step whose constraint force (torque about the anchor) exceeded its
// maximum force (torque): it leaves the simulation, its state becomes broken and the scene's
// user notify hears of it; when the notify answers true the kit releases the joint itself.
// Releasing an actor breaks every joint on it (its actor slots then empty): a joint never
// refers to a freed actor.
#include <cstdint>
#include "substitutes/physicskit/PhysicsKit.h"

namespace physicskit
{
enum JointType
{
    kJointPrismatic = 0,
    kJointRevolute = 1,
    kJointDistance = 6,
    kJointD6 = 9,
};

enum JointState
{
    kJointUnbound = 0,
    kJointSimulating = 1,
    kJointBroken = 2,
};

enum JointFlag
{
    kJointCollisionEnabled = 1,
    kJointVisualization = 2,
};

// The largest finite float: unbreakable, or no force limit.
constexpr float kKitMaxReal = 3.4028235e38f;

struct JointDesc
{
    Actor* actor[2] = {nullptr, nullptr};
    // Per actor, in the actor's frame (the world's for an empty slot).
    Vec3 localNormal[2] = {{0, 1, 0}, {0, 1, 0}};
    Vec3 localAxis[2] = {{0, 0, 1}, {0, 0, 1}};
    Vec3 localAnchor[2] = {{0, 0, 0}, {0, 0, 0}};
    float maxForce = kKitMaxReal;
    float maxTorque = kKitMaxReal;
    void* userData = nullptr;
    uint32_t jointFlags = kJointVisualization;

    // Two different actors (or one and the world) of one scene, finite frames with axes and
    // normals of unit length and at right angles, break values above zero.
    bool isValid() const;
};

struct JointLimitDesc
{
    float value = 0.0f;
    float restitution = 0.0f;
    float hardness = 1.0f;
};

struct JointLimitPairDesc
{
    JointLimitDesc low, high;
};

struct MotorDesc
{
    float velTarget = kKitMaxReal;
    float maxForce = 0.0f;
    bool freeSpin = false;
};

enum RevoluteJointFlag
{
    kRevoluteLimitEnabled = 1,
    kRevoluteMotorEnabled = 2,
    kRevoluteSpringEnabled = 4,
};

struct RevoluteJointDesc : JointDesc
{
    JointLimitPairDesc limit;
    MotorDesc motor;
    SpringDesc spring;
    float projectionDistance = 1.0f;
    float projectionAngle = 0.0872f;
    uint32_t flags = 0;
    int projectionMode = 0;
    bool isValid() const;
};

enum DistanceJointFlag
{
    kDistanceMaxEnabled = 1,
    kDistanceMinEnabled = 2,
    kDistanceSpringEnabled = 4,
};

struct DistanceJointDesc : JointDesc
{
    float maxDistance = 0.0f;
    float minDistance = 0.0f;
    SpringDesc spring;
    uint32_t flags = 0;
    bool isValid() const;
};

enum D6Motion
{
    kD6MotionLocked = 0,
    kD6MotionLimited = 1,
    kD6MotionFree = 2,
};

// Drive types (bits).
enum D6DriveType
{
    kD6DrivePosition = 1,
    kD6DriveVelocity = 2,
};

enum D6JointFlag
{
    kD6SlerpDrive = 1,
};

struct SoftLimitDesc
{
    float value = 0.0f;
    float restitution = 0.0f;
    float spring = 0.0f;
    float damping = 0.0f;
};

struct SoftLimitPairDesc
{
    SoftLimitDesc low, high;
};

struct JointDriveDesc
{
    uint32_t driveType = 0;
    float spring = 0.0f;
    float damping = 0.0f;
    float forceLimit = kKitMaxReal;
};

struct D6JointDesc : JointDesc
{
    int xMotion = kD6MotionFree, yMotion = kD6MotionFree, zMotion = kD6MotionFree;
    int swing1Motion = kD6MotionFree, swing2Motion = kD6MotionFree, twistMotion = kD6MotionFree;
    SoftLimitDesc linearLimit, swing1Limit, swing2Limit;
    SoftLimitPairDesc twistLimit;
    JointDriveDesc xDrive, yDrive, zDrive, swingDrive, twistDrive, slerpDrive;
    Vec3 drivePosition = {0, 0, 0};
    Quat driveOrientation = {0, 0, 0, 1};
    Vec3 driveLinearVelocity = {0, 0, 0};
    Vec3 driveAngularVelocity = {0, 0, 0};
    int projectionMode = 0;
    float projectionDistance = 0.1f;
    float projectionAngle = 0.0872f;
    float gearRatio = 1.0f;
    uint32_t flags = 0;
    bool isValid() const;
};

struct JointImpl;

class Joint
{
public:
    void* userData = nullptr;
    JointType getType() const { return m_Type; }
    JointState getState() const { return m_State; }
    Scene& getScene() const { return *m_Scene; }
    void getActors(Actor** actor0, Actor** actor1) const;

    // The description of the joint's own type; false (with an error) for another type.
    bool saveToDesc(RevoluteJointDesc& desc) const;
    bool saveToDesc(DistanceJointDesc& desc) const;
    bool saveToDesc(D6JointDesc& desc) const;
    // Takes a changed description; its actors must be the joint's own. False (with an error,
    // nothing changed) for another type, other actors or an invalid description.
    bool loadFromDesc(const RevoluteJointDesc& desc);
    bool loadFromDesc(const DistanceJointDesc& desc);
    bool loadFromDesc(const D6JointDesc& desc);
    // D6 joints: the orientation the drives aim for.
    void setDriveOrientation(const Quat& orientation);
    // The revolute joint's angle (radians) and angular velocity about its axis, slot 1 against
    // slot 0; 0 for other types.
    float getAngle() const;
    float getVelocity() const;

private:
    friend class Scene;
    friend struct SceneImpl;
    friend struct JointImpl;
    JointType m_Type = kJointD6;
    JointState m_State = kJointUnbound;
    Scene* m_Scene = nullptr;
    JointImpl* m_Impl = nullptr;
};

// Told of what happens in a step (from fetchResults).
class UserNotify
{
public:
    virtual ~UserNotify() {}
    // Answer true to have the kit release the joint at once.
    virtual bool onJointBreak(float breakingImpulse, Joint& brokenJoint) = 0;
    virtual void onWake(Actor** actors, uint32_t count) { (void)actors, (void)count; }
    virtual void onSleep(Actor** actors, uint32_t count) { (void)actors, (void)count; }
};
} // namespace physicskit
