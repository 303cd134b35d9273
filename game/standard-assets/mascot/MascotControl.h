#pragma once
// MascotControlScriptWithRgidBody: the mascot character on a rigid body with a capsule. Each
// fixed step feeds the movement axes to its animator and moves and turns the object by them;
// what else the step does depends on the animator's current state: locomotion takes jump
// presses (an upward velocity change), the jump state shrinks and lifts the capsule and turns
// gravity off as the jump clip's curves say and puts the camera in its jump view, idle takes a
// jump press as a request to rest, and rest clears that request. Draws a key-help box.
#include "scripting/engine/Animator.h"
#include "scripting/engine/Physics.h"

struct MascotControlStatics;
struct MascotControlScriptWithRgidBody : KyrelEngine::TalvexBehaviour
{
    float animSpeed;
    float lookSmoother;      // kept for the scenes that set it; the step does not read it
    bool useCurves;
    float useCurvesHeight;   // ground distance above which the capsule follows the jump curves
    float forwardSpeed;
    float backwardSpeed;
    float rotateSpeed;       // degrees per fixed step at a full horizontal axis
    float jumpPower;
TALVEX_PRIVATE:
    KyrelEngine::CapsuleCollider* col;
    KyrelEngine::Rigidbody* rb;
    KyrelEngine::Vector3 velocity;
    float orgColHight;
    KyrelEngine::Vector3 orgVectColCenter;
    KyrelEngine::Animator* anim;
    KyrelEngine::AnimatorStateInfo currentBaseState;
    KyrelEngine::GameObject* cameraObject;

    void ctor();
    static void cctor();
    void Start();
    void FixedUpdate();
    void OnGUI();
    void resetCollider();

    TALVEX_STATICS(MascotControlStatics);
    TALVEX_OBJECT(MascotControlScriptWithRgidBody);

private:
    static MascotControlStatics* Statics();
    bool MascotInTransition();
    void MascotFollowJumpCurves();
};

// The name hashes of the four states, made once by the class constructor.
struct MascotControlStatics
{
TALVEX_PRIVATE:
    int32_t idleState;
    int32_t locoState;
    int32_t jumpState;
    int32_t restState;
};
