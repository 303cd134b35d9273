#pragma once
// One step of a list of animators. Phase 1 evaluates each animator's state machines, layers
// and clips as one job per animator, then on the main thread fires clip events and applies
// root motion; phase 2 computes the pose (human pose and the IK passes with "OnAnimatorIK"
// between them) as job groups and writes transforms, fields and references back on the main
// thread. Script callbacks run only between job groups.
#include <cstddef>

class Animator;
class JobScheduler;

// Each animator uses unscaledDeltaTime when its update mode is 2, deltaTime otherwise; its
// speed multiplies it. Jobs run on the process's scheduler (inline without one).
void UpdateAnimators(Animator* const* animators, size_t count, bool doPhase1, bool doPhase2, float deltaTime, float unscaledDeltaTime);
// The same on the given scheduler (null: every job inline on the calling thread).
void UpdateAnimatorsOn(JobScheduler* scheduler, Animator* const* animators, size_t count, bool doPhase1, bool doPhase2, float deltaTime,
                       float unscaledDeltaTime);
