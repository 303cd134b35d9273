/*
 * Updates enabled legacy players and passes clip changes on to animation states. Two static
 * pointers, the lists and the clock, live from initialisation to cleanup. An update picks one
 * list, empties it into a local one and refills it player by player, while clip changes arrive
 * separately through the notifier hooked into AnimationClip.
 */
#include "Runtime/Animation/Clip/LegacyAnimation.h"
#include "Runtime/Animation/Clip/AnimationEventFiring.h"
#include "Runtime/Animation/Clip/AnimationState.h"

namespace
{
LegacyAnimationLists* s_Lists = nullptr;
double (*s_Clock)() = nullptr;
} // namespace

void InitializeLegacyAnimation(double (*clock)())
{
    AnimationClip::SetStateNotifier(&NotifyAnimationStatesOfClipChange);
    InstallAnimationEventFiring();
    // A repeated call keeps the existing lists, with the players linked in them.
    if (s_Lists == nullptr)
        s_Lists = new LegacyAnimationLists();
    s_Clock = clock;
}

void CleanupLegacyAnimation()
{
    // A notifier that someone else has installed since is left in place.
    if (AnimationClip::GetStateNotifier() == &NotifyAnimationStatesOfClipChange)
        AnimationClip::SetStateNotifier(nullptr);
    RemoveAnimationEventFiring();
    delete s_Lists;
    s_Lists = nullptr;
    s_Clock = nullptr;
}

LegacyAnimationLists* GetLegacyAnimationLists()
{
    return s_Lists;
}

double GetLegacyAnimationTime()
{
    return s_Clock != nullptr ? s_Clock() : 0.0;
}

void UpdateLegacyAnimations(LegacyAnimationLists& lists, double time, bool inFixedStep)
{
    LegacyAnimationList& chosen = inFixedStep ? lists.fixed : lists.frame;
    LegacyAnimationList pending;
    chosen.MoveTo(pending);
    // The local head's destructor unlinks whatever an exception left unvisited.
    while (LegacyAnimationNode* node = pending.Front())
    {
        // Relinked before the update, so a player that disables itself there stays out; relinking
        // afterwards would put it back.
        chosen.PushBack(*node);
        node->GetOwner()->UpdateAnimation(time);
    }
}

void UpdateLegacyAnimations(double time, bool inFixedStep)
{
    if (s_Lists != nullptr)
        UpdateLegacyAnimations(*s_Lists, time, inFixedStep);
}

void NotifyAnimationStatesOfClipChange(AnimationClip* clip, AnimationClipStateList& states)
{
    for (AnimationClipStateNode* node = states.Begin(); node != states.End(); node = node->GetNext())
        if (AnimationState* state = node->GetOwner())
            state->OnClipChanged(clip);
    if (clip == nullptr)
        states.Clear();
}
