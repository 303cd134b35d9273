#pragma once
// Fire: one of the fires a banish scatters over the interface. It drifts to its place (targetX,
// targetY, set by the spawner before Start), fades in after its own delay of up to 0.8 s, then
// bobs; only then can it be touched. A press, a release or a drag from a pressed fire over it
// sends it flying to the points counter; its position tween calls positionTweenEnded on arrival,
// which raises fireOnPress (the room counts the fire's points once, by `collected`). A release
// raises needClean (the room removes the collected fires). Frozen once the game is over.
#include "scripting/engine/KyrelEngine.h"
#include "scripting/engine/Physics.h"
#include "talvex/corlib/Delegates.h"

struct Fire;
typedef TalvexAction1<Fire*> OnPressDelegate;
typedef TalvexAction OnHoverDelegate;
typedef TalvexAction needCleanDelegate;

// What a fire is doing.
enum FireState : int32_t
{
    kFireIdle = 0,
    kFireFlying = 1,
    kFireArrived = 2,
};

struct Fire : KyrelEngine::TalvexBehaviour
{
    float targetX;
    float targetY;
    bool collected;
    int32_t ghostId;
    float bob;
    int32_t bobStep;
    int32_t frameCount;
    int32_t state;
    bool pressSoundPending;
    float bobGate;              // while below 0.1 the fire bobs (the prefab's value)
    float delay;
    float waited;
    bool bobbing;
    KyrelEngine::CharacterController* playerController;
    float alpha;
    OnPressDelegate* fireOnPress;
    OnHoverDelegate* fireOnHover;
    needCleanDelegate* needClean;
    TALVEX_OBJECT(Fire);
};

void Fire_ctor(Fire* self);
void Fire_Start(Fire* self);
void Fire_Update(Fire* self);
void Fire_OnPress(Fire* self, bool pressed);
void Fire_OnHover(Fire* self, bool over);
void Fire_OnDragOver(Fire* self, KyrelEngine::GameObject* dragged);
void Fire_positionTweenEnded(Fire* self);
void Fire_add_fireOnPress(Fire* self, OnPressDelegate* handler);
void Fire_remove_fireOnPress(Fire* self, OnPressDelegate* handler);
void Fire_add_fireOnHover(Fire* self, OnHoverDelegate* handler);
void Fire_remove_fireOnHover(Fire* self, OnHoverDelegate* handler);
void Fire_add_needClean(Fire* self, needCleanDelegate* handler);
void Fire_remove_needClean(Fire* self, needCleanDelegate* handler);
