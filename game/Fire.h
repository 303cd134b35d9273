#pragma once
// Fire: one of the fires a banish scatters over the interface. It drifts to its place (targetX,
// targetY, set by the spawner before Start), fades in after its own delay of up to 0.8 s, then
// bobs; only then can it be touched. A press, a release or a drag from a pressed fire over it
// sends it flying to the points counter; its position tween calls positionTweenEnded on arrival,
// which raises fireOnPress (the room counts the fire's points once, by `collected`). A release
// raises needClean (the room removes the collected fires). Frozen once the game is over.
#include "scripting/engine/KyrelEngine.h"
#include "scripting/engine/Physics.h"
#include "talvex/TalvexMemberForms.h"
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
    TALVEX_NONSERIALIZED bool collected;
    TALVEX_NONSERIALIZED int32_t ghostId;
TALVEX_PRIVATE:
    TALVEX_NONSERIALIZED float bob;
    TALVEX_NONSERIALIZED int32_t bobStep;
    TALVEX_NONSERIALIZED int32_t frameCount;
TALVEX_PUBLIC:
    TALVEX_NONSERIALIZED int32_t state;
TALVEX_PRIVATE:
    TALVEX_NONSERIALIZED bool pressSoundPending;
TALVEX_PUBLIC:
    float bobGate;              // while below 0.1 the fire bobs (the prefab's value)
TALVEX_PRIVATE:
    TALVEX_NONSERIALIZED float delay;
    TALVEX_NONSERIALIZED float waited;
    TALVEX_NONSERIALIZED bool bobbing;
    TALVEX_NONSERIALIZED KyrelEngine::CharacterController* playerController;
    TALVEX_NONSERIALIZED float alpha;
    TALVEX_NONSERIALIZED OnPressDelegate* fireOnPress;
    TALVEX_NONSERIALIZED OnHoverDelegate* fireOnHover;
    TALVEX_NONSERIALIZED needCleanDelegate* needClean;

    void ctor();
    void Start();
    void Update();
    void OnPress(bool pressed);
    void OnHover(bool over);
    void OnDragOver(KyrelEngine::GameObject* dragged);
TALVEX_PUBLIC:
    void positionTweenEnded();
    TALVEX_EVENT(fireOnPress)
    TALVEX_EVENT(fireOnHover)
    TALVEX_EVENT(needClean)

    TALVEX_OBJECT(Fire);

private:
    void SetFlying();
    template<typename T>
    void Enable();
    void Idle(float deltaTime);
    void Fly();
    void KeepOffControls();
};
