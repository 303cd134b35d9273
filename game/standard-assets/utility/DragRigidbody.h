#pragma once
// DragRigidbody: the left mouse button picks up the non-kinematic rigid body under the mouse and
// drags it while held. Through physics, not by moving the body: the body hangs from a hidden
// kinematic anchor by a spring joint, and the anchor moves along the mouse ray at the distance
// the body was hit. While dragged the body has a higher drag; its own comes back on release.
#include "scripting/engine/Camera.h"
#include "scripting/engine/Physics.h"
#include "talvex/TalvexCoroutine.h"

struct DragRigidbody : KyrelEngine::TalvexBehaviour
{
    float spring;
    float damper;
    float drag;          // of the body while dragged
    float angularDrag;
    float distance;      // the joint's largest stretch
    bool attachToCenterOfMass;
TALVEX_PRIVATE:
    KyrelEngine::SpringJoint* springJoint;  // on the anchor, made on the first drag and kept

    void ctor();
TALVEX_PUBLIC:
    TALVEX_VIRTUAL void Update();
    // `distance`: the hit's distance along the mouse ray.
    TALVEX_VIRTUAL TalvexCoroutine DragObject(float distance);
    TALVEX_VIRTUAL KyrelEngine::Camera* FindCamera();
    TALVEX_MORE;

    TALVEX_IMAGE(KYREL_SCRIPT_IMAGE);
    TALVEX_OBJECT(DragRigidbody);
};
