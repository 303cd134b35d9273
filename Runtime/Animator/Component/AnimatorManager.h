#pragma once
// The one animator manager: every Animator that is enabled, active and has a controller, in
// the animate-physics list (update mode 1) or the normal list (any other mode), stepped from
// the player loop in two phases: the animate-physics animators around the physics step of
// each fixed step, the others once a frame around legacy animation. Main thread only.
#include <cstddef>
#include "Runtime/Memory/DynamicArray.h"

class Animator;

// Where the manager reads time: the frame's and the fixed step's delta times, the real time
// since the previous frame and the time scale. The player installs the time manager's; tests
// install a manual clock. Without one every reading is 0.
struct AnimatorClock
{
    float (*deltaTime)() = nullptr;
    float (*fixedDeltaTime)() = nullptr;
    float (*realDeltaTime)() = nullptr;
    float (*timeScale)() = nullptr;
};
void SetAnimatorClock(const AnimatorClock& clock);
float GetAnimatorDeltaTime();
float GetAnimatorFixedDeltaTime();
float GetAnimatorRealDeltaTime();
float GetAnimatorTimeScale();

class AnimatorManager
{
public:
    AnimatorManager();
    virtual ~AnimatorManager() = default;

    virtual void FixedUpdatePhase1();
    virtual void FixedUpdatePhase2();
    virtual void UpdatePhase1();
    virtual void UpdatePhase2();

    // Appends to the list the update mode picks and stores the position in the animator.
    void AddAnimator(Animator& animator);
    // Moves each list's last animator into the freed position; the order is not stable.
    void RemoveAnimator(Animator& animator);

    // The current delta time is above 0, or the game is paused by a zero time scale while real
    // time passes.
    static bool IsTimeAdvancing();

    const DynamicArray<Animator*>& GetNormalList() const { return m_Normal; }
    const DynamicArray<Animator*>& GetPhysicsList() const { return m_Physics; }

    // Creates the manager (the Animator class's start-up); Cleanup destroys it.
    static void Initialize();
    static void Cleanup();

private:
    DynamicArray<Animator*> m_Normal;
    DynamicArray<Animator*> m_Physics;
};

AnimatorManager* GetAnimatorManagerPtr();

// What the player loop's four animator hooks call (the animation module's record forwards
// to them); each does nothing without a manager.
void AnimatorManagerFixedPhase1();
void AnimatorManagerFixedPhase2();
void AnimatorManagerPhase1();
void AnimatorManagerPhase2();
