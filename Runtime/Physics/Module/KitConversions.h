#pragma once
// The engine's vectors and quaternions to the physics kit's and back, shared by the module's
// sources (a jumbo batch puts several of them in one unit, so each can't keep its own copy).
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "substitutes/physicskit/PhysicsKit.h"

inline physicskit::Vec3 ToKit(const Vector3f& v)
{
    return physicskit::Vec3{v.x, v.y, v.z};
}

inline Vector3f FromKit(const physicskit::Vec3& v)
{
    return Vector3f(v.x, v.y, v.z);
}

inline physicskit::Quat ToKitQuat(const Quaternionf& q)
{
    return physicskit::Quat{q.x, q.y, q.z, q.w};
}

inline Quaternionf FromKitQuat(const physicskit::Quat& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}
