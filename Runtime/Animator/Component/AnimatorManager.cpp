/*
 * Keeps animators in two lists, one stepped with the fixed delta time and one with the frame's,
 * and runs each list in two separate passes. The free hook functions forward to a single manager
 * instance, whose phase methods read time through the installed clock and hand the whole list to
 * UpdateAnimators. Each animator stores its own position in its list, so removal needs no search.
 * Until Initialize has run there is no instance, and the hooks step nothing.
 */
#include "Runtime/Animator/Component/AnimatorManager.h"
#include <cmath>
#include "Runtime/Animator/Component/Animator.h"
#include "Runtime/Animator/Component/AnimatorUpdate.h"
#include "Runtime/Player/Interface/PlayerLoopHooks.h"

namespace
{
AnimatorManager* s_AnimatorManager = nullptr;
AnimatorClock s_AnimatorClock;

// A null function reads as 0, so with no clock installed neither IsTimeAdvancing nor the fixed
// phases let a step through.
float ReadClock(float (*reading)())
{
    return reading != nullptr ? reading() : 0.0f;
}

void AppendAnimator(DynamicArray<Animator*>& list, Animator& animator)
{
    // Doubling, from 1 for an empty list.
    if (list.size() == list.capacity())
        list.reserve(list.capacity() == 0 ? 1 : list.capacity() * 2);
    list.push_back(&animator);
}

// Fills the gap with the last entry instead of shifting the rest. Removing A from [A, B, C] moves
// C to position 0, stores 0 in C, shortens the list to [C, B] and gives A -1.
template<class GetIndex, class SetIndex>
void RemoveFromList(DynamicArray<Animator*>& list, Animator& animator, GetIndex getIndex, SetIndex setIndex)
{
    const int index = getIndex(animator);
    // An animator outside this list holds -1, so removing it twice changes nothing.
    if (index < 0 || size_t(index) >= list.size())
        return;
    Animator* last = list.back();
    list[size_t(index)] = last;
    setIndex(*last, index);
    list.pop_back();
    // Has to come last: when the animator is itself the final entry, setIndex above has just
    // stored its old position in it again.
    setIndex(animator, -1);
}
} // namespace

void SetAnimatorClock(const AnimatorClock& clock)
{
    s_AnimatorClock = clock;
}

float GetAnimatorDeltaTime()
{
    return ReadClock(s_AnimatorClock.deltaTime);
}

float GetAnimatorFixedDeltaTime()
{
    return ReadClock(s_AnimatorClock.fixedDeltaTime);
}

float GetAnimatorRealDeltaTime()
{
    return ReadClock(s_AnimatorClock.realDeltaTime);
}

float GetAnimatorTimeScale()
{
    return ReadClock(s_AnimatorClock.timeScale);
}

AnimatorManager::AnimatorManager() : m_Normal(kMemDynamicArray), m_Physics(kMemDynamicArray)
{
}

void AnimatorManager::Initialize()
{
    if (s_AnimatorManager == nullptr)
        s_AnimatorManager = new AnimatorManager();
}

void AnimatorManager::Cleanup()
{
    delete s_AnimatorManager;
    // Nulled so that the hooks see no manager and a later Initialize creates a new one.
    s_AnimatorManager = nullptr;
}

AnimatorManager* GetAnimatorManagerPtr()
{
    return s_AnimatorManager;
}

// The frame skips the phases of an empty list: a phase hook that finds its list empty marks
// itself idle, and the list's first animator wakes its two phases.
void AnimatorManager::AddAnimator(Animator& animator)
{
    PlayerLoopHooks& idle = GetIdlePlayerLoopHooks();
    if (animator.GetUpdateMode() == Animator::kUpdateAnimatePhysics)
    {
        // Already listed: a second entry would be stepped twice, and the one stored position could
        // describe only one of them.
        if (animator.GetPhysicsListIndex() != -1)
            return;
        AppendAnimator(m_Physics, animator);
        animator.SetPhysicsListIndex(int(m_Physics.size()) - 1);
        idle.animatorFixedPhase1 = nullptr;
        idle.animatorFixedPhase2 = nullptr;
    }
    else
    {
        if (animator.GetNormalListIndex() != -1)
            return;
        AppendAnimator(m_Normal, animator);
        animator.SetNormalListIndex(int(m_Normal.size()) - 1);
        idle.animatorPhase1 = nullptr;
        idle.animatorPhase2 = nullptr;
    }
}

void AnimatorManager::RemoveAnimator(Animator& animator)
{
    // Both lists are tried by stored position rather than by update mode, so an animator whose
    // mode changed after it was added is still found.
    RemoveFromList(
        m_Normal, animator, [](Animator& a) { return a.GetNormalListIndex(); }, [](Animator& a, int i) { a.SetNormalListIndex(i); });
    RemoveFromList(
        m_Physics, animator, [](Animator& a) { return a.GetPhysicsListIndex(); }, [](Animator& a, int i) { a.SetPhysicsListIndex(i); });
}

bool AnimatorManager::IsTimeAdvancing()
{
    if (GetAnimatorDeltaTime() > 0.0f)
        return true;
    // With a time scale of 0, a frame delta of 0 and a real delta of 0.016 this is true; with a
    // time scale of 1 and the same deltas it is false.
    return std::fabs(GetAnimatorTimeScale()) < 1e-6f && GetAnimatorRealDeltaTime() > 0.0f;
}

void AnimatorManager::FixedUpdatePhase1()
{
    const float fixedDelta = GetAnimatorFixedDeltaTime();
    if (!m_Physics.empty() && fixedDelta != 0.0f)
        UpdateAnimators(m_Physics.data(), m_Physics.size(), true, false, fixedDelta, 0.0f);
}

void AnimatorManager::FixedUpdatePhase2()
{
    const float fixedDelta = GetAnimatorFixedDeltaTime();
    if (!m_Physics.empty() && fixedDelta != 0.0f)
        UpdateAnimators(m_Physics.data(), m_Physics.size(), false, true, fixedDelta, 0.0f);
}

void AnimatorManager::UpdatePhase1()
{
    if (!m_Normal.empty() && IsTimeAdvancing())
        UpdateAnimators(m_Normal.data(), m_Normal.size(), true, false, GetAnimatorDeltaTime(), GetAnimatorRealDeltaTime());
}

void AnimatorManager::UpdatePhase2()
{
    if (!m_Normal.empty() && IsTimeAdvancing())
        UpdateAnimators(m_Normal.data(), m_Normal.size(), false, true, GetAnimatorDeltaTime(), GetAnimatorRealDeltaTime());
}

void AnimatorManagerFixedPhase1()
{
    if (s_AnimatorManager != nullptr)
        s_AnimatorManager->FixedUpdatePhase1();
}

void AnimatorManagerFixedPhase2()
{
    // With nothing to step, the hook enters itself in the idle record; AddAnimator clears that
    // entry when an animator joins the physics list.
    if (s_AnimatorManager != nullptr && !s_AnimatorManager->GetPhysicsList().empty())
        s_AnimatorManager->FixedUpdatePhase2();
    else
        GetIdlePlayerLoopHooks().animatorFixedPhase2 = &AnimatorManagerFixedPhase2;
}

void AnimatorManagerPhase1()
{
    if (s_AnimatorManager != nullptr)
        s_AnimatorManager->UpdatePhase1();
}

void AnimatorManagerPhase2()
{
    if (s_AnimatorManager != nullptr && !s_AnimatorManager->GetNormalList().empty())
        s_AnimatorManager->UpdatePhase2();
    else
        GetIdlePlayerLoopHooks().animatorPhase2 = &AnimatorManagerPhase2;
}
