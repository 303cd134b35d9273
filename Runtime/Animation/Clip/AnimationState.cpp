/*
 * Advances one clip's playback and fires the events each step passes. UpdateAnimationState moves
 * the unbounded m_Time and derives the in-range m_WrappedTime by wrap mode, splitting a step that
 * wraps or turns into two event walks, then runs the fades. FireEvents settles the case where no
 * event is due and leaves the rest to WalkEvents, which calls the handlers. Handlers may call back
 * into SetTime, SetSpeed or Stop; these set the cursor to kCursorSearch, which is how the walk
 * notices and drops the rest of the step. Init has to come first, as it sets the range, clock and
 * cursor the update relies on.
 */
#include "Runtime/Animation/Clip/AnimationState.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include "Runtime/Animation/Clip/LegacyAnimation.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "Runtime/Transform/Transform.h"
#include "scripting/engine/ObjectModel.h"

namespace
{
// Stop time for the modes that do not end by themselves.
constexpr float kUnboundedStop = std::numeric_limits<float>::infinity();

int Sign(float value)
{
    return value > 0.0f ? 1 : (value < 0.0f ? -1 : 0);
}

// kWrapDefault is not clamped: WrapAnimationTime hands its out-of-range times back unchanged, and
// UpdateFading ends the playback.
bool IsClamped(int mode)
{
    return mode == kWrapOnce || mode == kWrapClampForever;
}

// Whether the ping-pong pass that the time lies in runs backwards through the clip. A
// zero-length range has one pass only.
bool IsOddPass(double time, float start, float length, double* pass)
{
    if (length == 0.0f)
    {
        *pass = 0.0;
        return false;
    }
    float p = float((time - start) / length);
    // Makes the truncation below round down for negative times. With p = -0.25 it gives about
    // -1.25 and so pass -1, which is odd; plain truncation would give 0, an even pass.
    if (p < 0.0f)
        p -= 0.99999994f;
    *pass = std::trunc(double(p));
    return std::fmod(*pass, 2.0) != 0.0;
}
} // namespace

float WrapAnimationTime(float start, float stop, int wrapMode, float t)
{
    // A time equal to stop goes on to the wrapping below, so a loop over 0..2 maps 2 to 0 while
    // ping-pong maps it to 2.
    if (t >= stop)
    {
        if (IsClamped(wrapMode))
            return stop;
    }
    else if (t >= start)
        return t;
    else if (IsClamped(wrapMode))
        return start;

    const float length = stop - start;
    if (wrapMode == kWrapLoop)
    {
        if (length == 0.0f)
            return start;
        // The floor keeps times before the start in range as well. For 1..3, t = 6 gives 5 - 2 * 2
        // = 1 and so 2; t = 0 gives -1 + 2 = 1 and so 2 too.
        return start + ((t - start) - length * std::floor((t - start) / length));
    }
    if (wrapMode == kWrapPingPong)
    {
        if (length == 0.0f)
            return start;
        const float x = t - start;
        // Folds the time into a period of two lengths, centred on the turn at the end. For 0..2
        // and t = 3, r is 3 - 0 - 2 = 1 and the result is 2 - 1 = 1, on the way back.
        const float r = x - 2.0f * length * std::floor(x / (2.0f * length)) - length;
        return start + (length - std::fabs(r));
    }
    return t;
}

AnimationState::AnimationState() : m_ClipNode(this)
{
}

AnimationState::~AnimationState()
{
    m_Clip = nullptr;
    m_MixingTransforms.clear();
    FreeCurves();
    // Leaves the clip's state list, so that the list holds no node inside freed memory.
    m_ClipNode.Unlink();
    if (m_ScriptingHandle != 0)
    {
        // A wrapper kept by a script now raises instead of reaching freed memory.
        if (auto* wrapper = static_cast<KyrelEngine::TrackedReference*>(GetGCHandleTarget(m_ScriptingHandle)))
            wrapper->m_Ptr = nullptr;
        FreeGCHandle(m_ScriptingHandle);
        m_ScriptingHandle = 0;
    }
}

// Resets the state to disabled, weight 0 and speed 1. With a null clip the former range and name
// stay. kOwnsCurves is left alone, so curves allocated earlier are still freed later.
void AnimationState::Init(const char* name, AnimationClip* clip, int wrapMode, bool queuedClone, double globalTime)
{
    m_Clip = clip;
    m_Flags = (m_Flags & ~uint32_t(kQueuedClone | kHasEvents)) | (queuedClone ? kQueuedClone : 0);
    if (clip != nullptr)
    {
        const AnimationClip::Range range = clip->ComputeTimeRange();
        m_RangeStart = range.first;
        m_RangeStop = range.second;
        m_ClipNode.Unlink();
        clip->GetStateList().PushFront(m_ClipNode);
        m_Name = name;
        if (clip->HasEvents())
            m_Flags |= kHasEvents;
    }
    m_BlendMode = 0;
    m_Weight = 0.0f;
    m_FadeOutLength = 0.0f;
    m_WrappedTime = 0.0f;
    m_EventCursor = -1;
    m_Time = 0.0;
    m_LastGlobalTime = globalTime;
    m_Layer = 0;
    m_Speed = 1.0f;
    m_PlayingSpeed = 1.0f;
    m_Flags &= ~uint32_t(kFading | kEnabled | kStopWhenFaded | kAutoDestroy | kEndFadeStarted | kPendingDestroy);
    SetCursorState(kCursorSearch);
    // Comes after the range and the speed are set, because it derives the stop time from both.
    SetWrapMode(wrapMode);
    m_Time = 0.0;
    m_WrappedTime = WrapAnimationTime(m_RangeStart, m_RangeStop, m_WrapMode, 0.0f);
    SetCursorState(kCursorSearch);
    // Both bits: 1 is what a clip change sets, 2 what a layer change sets.
    m_DirtyMask = 3;
}

// When the clip goes away the old range stays, so time can still advance; with the event flag
// cleared, later updates start no event walk.
void AnimationState::OnClipChanged(AnimationClip* clip)
{
    if (clip != nullptr)
    {
        const AnimationClip::Range range = clip->ComputeTimeRange();
        m_RangeStart = range.first;
        m_RangeStop = range.second;
        m_Flags = clip->HasEvents() ? (m_Flags | kHasEvents) : (m_Flags & ~uint32_t(kHasEvents));
    }
    else
    {
        m_Clip = nullptr;
        m_Flags &= ~uint32_t(kHasEvents);
    }
    m_DirtyMask |= 1;
}

void AnimationState::SetTime(float time)
{
    m_Time = time;
    m_WrappedTime = WrapAnimationTime(m_RangeStart, m_RangeStop, m_WrapMode, time);
    // Makes the next walk look up its first event from the new time. Inside a handler, it also
    // tells the running walk that the position was changed.
    SetCursorState(kCursorSearch);
}

// The end lies in the direction of play: for 0..2 it is 2 at speed 1 and 0 at speed -1.
void AnimationState::UpdateStopTime()
{
    if (m_WrapMode == kWrapDefault || m_WrapMode == kWrapOnce)
        m_StopTime = m_Speed >= 0.0f ? m_RangeStop : m_RangeStart;
    else
        m_StopTime = m_Speed >= 0.0f ? kUnboundedStop : -kUnboundedStop;
}

void AnimationState::SetSpeed(float speed)
{
    if (CursorState() == kCursorPaused)
    {
        if (speed != 0.0f)
        {
            // The event playback paused on has fired already: step past it.
            int direction = speed > 0.0f ? 1 : -1;
            // On an odd ping-pong pass, time and clip run in opposite directions. For 0..2 at time
            // 3, a positive speed moves back through the clip, so the cursor steps down.
            double pass;
            if (m_WrapMode == kWrapPingPong && IsOddPass(m_Time, m_RangeStart, m_RangeStop - m_RangeStart, &pass))
                direction = -direction;
            m_EventCursor += direction;
            // The cursor may rest one place outside the list at either end, at the event count or
            // at -1, meaning nothing is left in that direction.
            if (m_Clip != nullptr)
                m_EventCursor = std::min(m_EventCursor, int(m_Clip->GetEvents().size()));
            m_EventCursor = std::max(m_EventCursor, -1);
            SetCursorState(kCursorReady);
        }
    }
    else if (Sign(m_Speed) != Sign(speed))
        SetCursorState(kCursorSearch);
    // Reached for speed 0 as well. A running state paused by a handler changes sign from 1 to 0,
    // so the search state set above lets the walk see the pause.
    m_Speed = speed;
    m_PlayingSpeed = speed;
    UpdateStopTime();
}

void AnimationState::SetWrapMode(int mode)
{
    m_WrapMode = mode;
    m_WrappedTime = WrapAnimationTime(m_RangeStart, m_RangeStop, mode, float(m_Time));
    UpdateStopTime();
}

void AnimationState::SetEnabled(bool enabled)
{
    // Without this the whole time spent disabled would count as one step. A state already enabled
    // keeps its clock, so the time since its last update is not lost.
    if (enabled && !GetEnabled())
        m_LastGlobalTime = GetLegacyAnimationTime();
    m_Flags = enabled ? (m_Flags | kEnabled) : (m_Flags & ~uint32_t(kEnabled));
}

// Setting a weight directly cancels a running fade.
void AnimationState::SetWeight(bool stopWhenFaded, float weight)
{
    m_Weight = weight;
    m_Flags &= ~uint32_t(kFading | kEndFadeStarted | kStopWhenFaded);
    if (stopWhenFaded)
        m_Flags |= kStopWhenFaded;
}

void AnimationState::SetLayer(int layer)
{
    m_Layer = layer;
    m_DirtyMask |= 2;
}

void AnimationState::SetAutoDestroy(bool autoDestroy)
{
    m_Flags = autoDestroy ? (m_Flags | kAutoDestroy) : (m_Flags & ~uint32_t(kAutoDestroy));
}

void AnimationState::Fade(bool stopWhenFaded, float target, float length)
{
    // Weight change per unit of time: from 0.25 to 1 over 0.5 gives 1.5. A length of 0.001 or less
    // gets a speed so high that an ordinary step finishes the fade.
    const float newSpeed = double(length) > 0.001 ? (target - m_Weight) / length : (target - m_Weight) * 100000.0f;
    // A fade towards the same target is never slowed down.
    const bool keep = (m_Flags & kFading) && std::fabs(m_FadeTarget - target) < 0.0001f && std::fabs(m_FadeSpeed) > std::fabs(newSpeed);
    if (!keep)
        m_FadeSpeed = newSpeed;
    // At the target already, the speed would be 0 and the weight could not pass the target, which
    // is what ends a fade. The high speed makes the next step overshoot and finish.
    if (std::fabs(m_FadeSpeed) < 0.0001f)
        m_FadeSpeed = 100000.0f;
    m_FadeTarget = target;
    m_Flags = (m_Flags | kFading) & ~uint32_t(kEndFadeStarted | kStopWhenFaded);
    if (stopWhenFaded)
        m_Flags |= kStopWhenFaded;
}

void AnimationState::Stop()
{
    // Tested before kEnabled is cleared below, so a state that was already stopped is not marked
    // again.
    if (GetEnabled() && (m_Flags & kAutoDestroy))
        m_Flags |= kPendingDestroy;
    m_Time = 0.0;
    m_WrappedTime = WrapAnimationTime(m_RangeStart, m_RangeStop, m_WrapMode, 0.0f);
    m_Flags &= ~uint32_t(kFading | kEnabled | kStopWhenFaded);
    SetCursorState(kCursorSearch);
}

// Inline so that the common step (no event due) costs a compare and no call.
[[gnu::always_inline]] inline AnimationState::EventWalk AnimationState::FireEvents(bool forward, Component* player, bool reverse, float to, float c, float d)
{
    if (m_Clip == nullptr)
        return kWalkCompleted;
    // The common step: the cursor is valid and its event lies beyond the step.
    if (CursorState() == kCursorReady)
    {
        const AnimationClip::Events& events = m_Clip->GetEvents();
        // An index outside the list means the walk has run out of events in this direction.
        if (m_EventCursor < 0 || size_t(m_EventCursor) >= events.size())
            return kWalkCompleted;
        const float next = events[size_t(m_EventCursor)].time;
        // An event exactly at the end of the step counts as passed: a step ending at 1.0 fires the
        // event at 1.0 and moves the cursor on, so the next step does not repeat it.
        if (forward ? next > to : next < to)
            return kWalkCompleted;
    }
    return WalkEvents(forward, player, reverse, to, c, d);
}

int AnimationState::UpdateAnimationState(double globalTime, Component* player)
{
    // Subtracted as doubles and narrowed afterwards, so small steps survive a large global time.
    const float dt = float(globalTime - m_LastGlobalTime);
    m_LastGlobalTime = globalTime;
    const float step = m_PlayingSpeed * dt;
    if (step != 0.0f)
    {
        const double T0 = m_Time;
        const double T = T0 + step;
        // m_Time moves before the handlers run, while m_WrappedTime keeps the old position until
        // the end because the walks start from it.
        m_Time = T;
        const float t0 = m_WrappedTime;
        const float w = t0 + step;
        const bool forward = m_PlayingSpeed >= 0.0f;
        const bool events = (m_Flags & kHasEvents) != 0;
        const float s = m_RangeStart;
        const float e = m_RangeStop;
        const float L = e - s;
        float n = w;
        switch (m_WrapMode)
        {
            case kWrapDefault:
                // Time and clip time are the same here, so c and d are both s and cancel out: a
                // reversal on an event resumes at the event's own time.
                if (events)
                    FireEvents(forward, player, false, w, s, s);
                break;
            case kWrapOnce:
            case kWrapClampForever:
                n = T < s ? s : (T > e ? e : float(T));
                if (events)
                    FireEvents(forward, player, false, float(T), s, s);
                break;
            case kWrapLoop:
                if (L == 0.0f)
                {
                    // Nothing to loop over: parked at the start, no wrap events.
                    n = s;
                }
                else if (w >= e)
                {
                    n = float(s + ((T - s) - L * std::floor((T - s) / L)));
                    // The start of the pass being left. For 0..2 going from 3.5 to 4.5, n is 0.5
                    // and d1 is 2, so an event at 1.8 stands for time 3.8. The second walk adds L,
                    // and an event at 0.3 stands for 4.3.
                    const float d1 = float(T - (n - s) - L);
                    // The part after the wrap is walked only if no handler interrupted the first
                    // part; after an interruption the handler's position stands.
                    if (events && FireEvents(forward, player, false, e, s, d1) == kWalkCompleted)
                    {
                        m_EventCursor = 0;
                        SetCursorState(kCursorReady);
                        FireEvents(forward, player, false, n, s, d1 + L);
                    }
                }
                else if (w >= s)
                {
                    n = w;
                    if (events)
                        FireEvents(forward, player, false, w, s, float(T - (w - s)));
                }
                else
                {
                    n = float(s + ((T - s) - L * std::floor((T - s) / L)));
                    // The same going backwards: for 0..2 from 4.5 to 3.5, n is 1.5 and d1 is 4,
                    // the start of the pass being left. The second walk takes L off for the pass
                    // entered.
                    const float d1 = float(T + (e - n));
                    if (events && FireEvents(forward, player, false, s, s, d1) == kWalkCompleted && m_Clip != nullptr)
                    {
                        // A handler in the first walk may have taken the clip away, hence the null
                        // test before the event count is read.
                        m_EventCursor = int(m_Clip->GetEvents().size()) - 1;
                        SetCursorState(kCursorReady);
                        FireEvents(forward, player, false, n, s, d1 - L);
                    }
                }
                break;
            case kWrapPingPong:
            {
                if (L == 0.0f)
                {
                    n = s;
                    break;
                }
                const float t = float(T);
                const float x = t - s;
                const float r = x - 2.0f * L * std::floor(x / (2.0f * L)) - L;
                n = s + (L - std::fabs(r));
                if (!events)
                    break;
                double pass0, pass1;
                IsOddPass(T0, s, L, &pass0);
                const bool odd = IsOddPass(T, s, L, &pass1);
                // Whether the new pass runs towards the clip's end: playing forward on an even
                // pass or backward on an odd one.
                const bool clipward = forward != odd;
                if (pass0 == pass1)
                    FireEvents(clipward, player, false, n, s, float(T - (n - s)));
                else if (!clipward)
                {
                    // Turned at the end.
                    const float d1 = float(forward ? T - (e - n) : T + (e - n));
                    if (FireEvents(true, player, !forward, e, e, d1) == kWalkCompleted && m_Clip != nullptr)
                    {
                        const AnimationClip::Events& list = m_Clip->GetEvents();
                        const int count = int(list.size());
                        // An event exactly at the end has fired on the way there, so the way back
                        // starts one before it. With events at 0.5 and 2 in 0..2, it starts at
                        // index 0. An empty list gives -1, which ends the walk at once.
                        m_EventCursor = count > 0 && list.back().time == e ? count - 2 : count - 1;
                        SetCursorState(kCursorReady);
                        FireEvents(false, player, forward, n, s, d1);
                    }
                }
                else
                {
                    // Turned at the start.
                    const float d1 = float(forward ? T - (n - s) : T + (n - s));
                    if (FireEvents(false, player, forward, s, s, d1) == kWalkCompleted && m_Clip != nullptr)
                    {
                        const AnimationClip::Events& list = m_Clip->GetEvents();
                        // The mirror case: a first event exactly at the start has fired on the way
                        // down and is passed over on the way up.
                        m_EventCursor = !list.empty() && list.front().time == s ? 1 : 0;
                        SetCursorState(kCursorReady);
                        FireEvents(true, player, !forward, n, e, d1);
                    }
                }
                break;
            }
            default:
                ErrorString("Unknown wrapMode");
                break;
        }
        // A handler that set the time keeps its value.
        if (m_WrappedTime == t0)
            m_WrappedTime = n;
    }
    // Runs for a zero step too, on unscaled elapsed time, so a paused state still fades.
    return UpdateFading(dt);
}

AnimationState::EventWalk AnimationState::WalkEvents(bool forward, Component* player, bool reverse, float to, float c, float d)
{
    if (m_Clip == nullptr)
        return kWalkCompleted;
    const float from = m_WrappedTime;
    if (CursorState() == kCursorSearch)
    {
        // Takes the nearest event at or beyond the start position, which relies on the list being
        // sorted by time. With events at 0.5, 1.0 and 1.5 and a start of 1.0, both directions find
        // index 1, so an event exactly at a newly set time still fires.
        const AnimationClip::Events& events = m_Clip->GetEvents();
        const int count = int(events.size());
        int found = -1;
        if (forward)
        {
            for (int i = 0; i < count && found < 0; ++i)
                if (events[i].time >= from)
                    found = i;
        }
        else
        {
            for (int i = count - 1; i >= 0 && found < 0; --i)
                if (events[i].time <= from)
                    found = i;
        }
        if (found >= 0)
        {
            m_EventCursor = found;
            SetCursorState(kCursorReady);
        }
        else
        {
            // Parked past the end in the play direction: nothing behind the time fires later.
            m_EventCursor = forward ? count : -1;
            SetCursorState(kCursorNotFound);
        }
    }
    else if (CursorState() == kCursorPaused)
    {
        // Playing on from a pause without a speed change (the playing speed was set directly,
        // or the step was not a number): the paused-on event has fired already.
        m_EventCursor += forward ? 1 : -1;
        SetCursorState(kCursorReady);
    }
    // The loop below checks the upper bound only, so a negative index has to be turned away here.
    if (m_EventCursor < 0)
        return kWalkCompleted;

    const float speedAtEntry = m_PlayingSpeed;
    const AnimationEventInvoker invoke = GetAnimationEventInvoker();
    // The clip and its list are read afresh after every handler, which may change either.
    while (m_Clip != nullptr && m_EventCursor < int(m_Clip->GetEvents().size()))
    {
        const AnimationEvent& event = m_Clip->GetEvents()[m_EventCursor];
        // Copied because it is needed after the handler, when the event record may have changed.
        const float eventTime = event.time;
        if (forward ? eventTime > to : eventTime < to)
            return kWalkCompleted;
        if (invoke != nullptr)
            invoke(event, this, player);
        if (CursorState() == kCursorSearch)
        {
            // With the sign of the speed unchanged, the handler set the time or stopped the state;
            // a different wrapped time means it moved as well as reversed. Either way its position
            // is kept.
            if (Sign(m_PlayingSpeed) == Sign(speedAtEntry) || m_WrappedTime != from)
                return kWalkInterrupted;
            // Reversed (or paused) on this event without moving: continue from here.
            m_Time = reverse ? -(eventTime - c) + d : (eventTime - c) + d;
            m_WrappedTime = eventTime;
            if (m_PlayingSpeed == 0.0f)
                SetCursorState(kCursorPaused);
            else
            {
                // Turns round past the fired event: after firing index 2 going forward, the next
                // candidate is index 1.
                m_EventCursor += forward ? -1 : 1;
                SetCursorState(kCursorReady);
            }
            return kWalkInterrupted;
        }
        m_EventCursor += forward ? 1 : -1;
        if (m_EventCursor < 0)
            return kWalkCompleted;
    }
    return kWalkCompleted;
}

int AnimationState::UpdateFading(float dt)
{
    int result = 0;
    if (!(m_Flags & kEndFadeStarted) && (m_WrapMode == kWrapDefault || m_WrapMode == kWrapOnce))
    {
        // How far the time lies past the start of the fade-out. With a stop time of 2, a fade-out
        // of 0.5 and a time of 1.7, it is 1.7 - 1.5 = 0.2.
        const float overshoot = m_Speed >= 0.0f ? float(m_Time - (m_StopTime - m_FadeOutLength)) : float((m_StopTime + m_FadeOutLength) - m_Time);
        if (overshoot > 0.0f)
        {
            Fade(true, 0.0f, m_FadeOutLength);
            // Set after Fade, which clears it. It keeps later updates from starting the same fade
            // again.
            m_Flags |= kEndFadeStarted;
            // A fade-out length of 0 forces the fade to finish now, which stops the state in this
            // update. Stopping clears kFading, so the result is not overwritten below.
            result = AdvanceFade(m_FadeOutLength == 0.0f, overshoot);
        }
    }
    if (m_Flags & kFading)
        result = AdvanceFade(false, dt);
    return result;
}

int AnimationState::AdvanceFade(bool force, float dt)
{
    m_Weight += m_FadeSpeed * dt;
    // The weight has to pass the target, not just reach it; it is then set to the target exactly,
    // removing the overshoot.
    const bool finished = force || (m_FadeSpeed > 0.0f && m_Weight > m_FadeTarget) || (m_FadeSpeed <= 0.0f && m_Weight < m_FadeTarget);
    if (!finished)
        return 0;
    m_Weight = m_FadeTarget;
    m_Flags &= ~uint32_t(kFading | kEndFadeStarted);
    if (m_Flags & kStopWhenFaded)
    {
        // Kept before Stop rewinds the time, so BeginFinalSample can show the pose at which the
        // state stopped.
        m_StoppedTime = m_WrappedTime;
        Stop();
        return 1;
    }
    return 0;
}

// Briefly makes a stopped state look enabled at its stopping time with a small non-zero weight.
// EndFinalSample has to follow, as it swaps the times back and restores the weight.
void AnimationState::BeginFinalSample()
{
    std::swap(m_WrappedTime, m_StoppedTime);
    m_SavedWeight = m_Weight;
    m_Weight = 0.000100100006f;
    m_Flags |= kEnabled;
}

void AnimationState::EndFinalSample()
{
    std::swap(m_WrappedTime, m_StoppedTime);
    m_Weight = m_SavedWeight;
    m_Flags &= ~uint32_t(kEnabled);
}

// No entries means the whole hierarchy is mixed. Entries whose transform no longer exists are
// skipped, so a list with no living entry mixes nothing.
bool AnimationState::ShouldMixTransform(Transform& transform) const
{
    if (m_MixingTransforms.empty())
        return true;
    for (const auto& [instanceID, recursive] : m_MixingTransforms)
    {
        Transform* mixing = dynamic_cast<Transform*>(FindObjectById(instanceID));
        if (mixing == nullptr)
            continue;
        if (!recursive)
        {
            if (mixing == &transform)
                return true;
            continue;
        }
        // Climbs from the transform itself, so a recursive entry covers its own transform and all
        // its descendants.
        for (Transform* t = &transform; t != nullptr; t = t->GetParent())
            if (t == mixing)
                return true;
    }
    return false;
}

void AnimationState::AllocateCurves(int count)
{
    // Comes before the flag changes, because FreeCurves reads it to decide whether the old array
    // is this state's to delete.
    FreeCurves();
    m_Flags |= kOwnsCurves;
    // The parentheses start each entry at null.
    m_Curves = count > 0 ? new const void*[count]() : nullptr;
}

// Borrows the other state's array without owning it, so the pointer is good only as long as the
// other state keeps that array.
void AnimationState::ShareCurves(AnimationState& other)
{
    FreeCurves();
    m_Flags &= ~uint32_t(kOwnsCurves);
    m_Curves = other.m_Curves;
}

void AnimationState::FreeCurves()
{
    // A borrowed array is just forgotten; its owner deletes it.
    if (m_Flags & kOwnsCurves)
        delete[] m_Curves;
    m_Curves = nullptr;
}
