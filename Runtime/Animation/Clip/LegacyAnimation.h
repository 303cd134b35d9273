#pragma once
// The module-wide side of legacy animation: the two update lists through which the player loop
// reaches every playing legacy Animation (the animate-physics list, stepped inside each fixed
// step, and the frame list), the clock states read when they are enabled, and the clip-change
// notifier that keeps every state's range and event flag current.
//
// A player joins a list with its node when it becomes enabled and active and leaves it when
// disabled. The walk is safe against players that join, leave, or remove others while being
// updated: one removed before its turn is skipped, one that joins is first updated in the next
// walk. The lists allocate nothing.
#include "Runtime/Animation/Clip/AnimationClip.h"

// What the update lists drive: the legacy Animation component (and test stand-ins).
class LegacyAnimationPlayer
{
public:
    virtual ~LegacyAnimationPlayer() = default;
    virtual void UpdateAnimation(double time) = 0;
};

typedef AnimationListNode<LegacyAnimationPlayer> LegacyAnimationNode;
typedef AnimationList<LegacyAnimationPlayer> LegacyAnimationList;

struct LegacyAnimationLists
{
    LegacyAnimationList frame;
    LegacyAnimationList fixed;
};

// Installs the clip-change notifier and the event firing, makes the lists and sets the clock
// (the player's current time; null reads 0). Cleanup undoes it all.
void InitializeLegacyAnimation(double (*clock)());
void CleanupLegacyAnimation();
// Null before initialisation.
LegacyAnimationLists* GetLegacyAnimationLists();
double GetLegacyAnimationTime();

// Walks the fixed list inside the fixed step, else the frame list, updating each player with
// the time; a walk left by an exception unlinks every player it had not reached.
void UpdateLegacyAnimations(LegacyAnimationLists& lists, double time, bool inFixedStep);
// Through the singleton; nothing before initialisation.
void UpdateLegacyAnimations(double time, bool inFixedStep);

// The clip's state notifier: every state of the list hears of the change; with a null clip
// (destroyed) the states lose it and the list is emptied.
void NotifyAnimationStatesOfClipChange(AnimationClip* clip, AnimationClipStateList& states);
