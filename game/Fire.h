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
    TALVEX_EVENT(fireOnPress)
    TALVEX_EVENT(fireOnHover)
    TALVEX_EVENT(needClean)

    void ctor();
    void Start();
    void Update();
    void OnPress(bool pressed);
    void OnHover(bool over);
    void OnDragOver(KyrelEngine::GameObject* dragged);
    void positionTweenEnded();

    TALVEX_OBJECT(Fire);

private:
    void SetFlying();
    template<typename T>
    void Enable();
    void Idle(float deltaTime);
    void Fly();
    void KeepOffControls();
};
