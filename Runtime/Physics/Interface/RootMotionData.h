#pragma once
// The root-motion record an animator hands to "OnAnimatorMoveBuiltin": the move it wants for
// this step, the rotation it wants for the Transform and how much of gravity it leaves to the
// body. A body (3D or 2D) that takes the move sets handled, and the animator leaves the Transform
// alone.
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

struct RootMotionData
{
    Vector3f deltaPosition;
    Quaternionf targetRotation;
    float gravityWeight;
    bool handled;
};
