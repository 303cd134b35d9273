#pragma once
// TouchController: a stand-alone drag-and-walk controller for the character controller on its
// object, reading the engine's touches (or the left mouse button) directly. A drag moves forward
// by its height and turns by its width; a press held still for half a second becomes a walk
// (the walk label shows through OnGUI until the next press). playerController logs what the
// rig's controller bumps into; ObjectTapTest does nothing.
#include "scripting/engine/KyrelEngine.h"
#include "scripting/engine/Physics.h"

struct TouchController : KyrelEngine::TalvexBehaviour
{
    bool StartTouch;
    bool Scaling;
    KyrelEngine::Vector2 StartPos;
    KyrelEngine::Vector2 NowPos;
    float PressingTime;
TALVEX_PRIVATE:
    TALVEX_NONSERIALIZED KyrelEngine::CharacterController* con;

    void Start();
    void Update();
    void OnGUI();
    TALVEX_OBJECT(TouchController);

private:
    void Move(KyrelEngine::Vector3 motion);
};

struct playerController : KyrelEngine::TalvexBehaviour
{

TALVEX_PRIVATE:
    void OnControllerColliderHit(KyrelEngine::ControllerColliderHit* hit);
    TALVEX_OBJECT(playerController);
};

struct ObjectTapTest : KyrelEngine::TalvexBehaviour
{

    TALVEX_OBJECT(ObjectTapTest);
};
