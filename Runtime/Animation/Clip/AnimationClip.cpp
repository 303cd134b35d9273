/*
 * Keeps a clip's keyed curves, events and muscle data, and tells its dependents when they change.
 * Loading and edits both end in SendUsersAndStates, which messages the registered users, drops the
 * cached time range and calls the state notifier. The next ComputeTimeRange then works the range
 * out again; GetDuration relies on it unless a non-legacy clip has muscle data. Code that changes
 * curves in place has to call NotifyModified, or the old range stays in use. Events go out through
 * one shared invoker and are dropped while none is set.
 */
#include "Runtime/Animation/Clip/AnimationClip.h"
#include <cmath>
#include <limits>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Serialize/FieldRenames.h"
#include "Runtime/Strings/StringUtility.h"

namespace
{
AnimationClip::StateNotifier s_StateNotifier = nullptr;
AnimationEventInvoker s_EventInvoker = nullptr;

constexpr float kDefaultSampleRate = 60.0f;
// The inverted ends serve as a marker and as a neutral start for min and max: the first key time
// replaces both. Exact comparison works because infinity equals itself.
constexpr AnimationClip::Range kUncomputedRange(std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity());

bool IsUncomputed(const AnimationClip::Range& range)
{
    return range.first == kUncomputedRange.first && range.second == kUncomputedRange.second;
}

// Widens start and stop in place, so calls for several curve lists build up one range.
template<class Curves>
void ExtendByKeyRanges(const Curves& curves, float& start, float& stop)
{
    for (const auto& curve : curves)
    {
        const std::pair<float, float> keys = curve.curve.GetRange();
        start = std::min(start, keys.first);
        stop = std::max(stop, keys.second);
    }
}

void InitializeAnimationClipClass()
{
    RegisterFieldRename("AnimationClip", "m_UseCompression", "m_Compressed");
    RegisterFieldRename("AnimationClip", "m_MuscleClipInfo", "m_AnimationClipSettings");
}
} // namespace

IMPLEMENT_CLASS(Motion)
IMPLEMENT_CLASS_WITH_CALLBACKS(AnimationClip, &InitializeAnimationClipClass, nullptr, nullptr)
KYREL_REGISTER_BUILT_CLASS(Motion)
KYREL_REGISTER_BUILT_CLASS(AnimationClip)

void SetAnimationEventInvoker(AnimationEventInvoker invoker)
{
    s_EventInvoker = invoker;
}

AnimationEventInvoker GetAnimationEventInvoker()
{
    return s_EventInvoker;
}

// ---- Motion ----

Motion::Motion(MemLabel label, ObjectCreationMode mode) : NamedObject(label, mode), m_UserList(this)
{
}

void Motion::RegisterUser(UserList& userList)
{
    m_UserList.AddMutualUser(userList);
}

// ---- AnimationClip ----

void AnimationClip::SetStateNotifier(StateNotifier notifier)
{
    s_StateNotifier = notifier;
}

AnimationClip::StateNotifier AnimationClip::GetStateNotifier()
{
    return s_StateNotifier;
}

AnimationClip::AnimationClip(MemLabel label, ObjectCreationMode mode)
    : Motion(label, mode),
      m_MuscleAllocator(4096),
      m_SampleRate(kDefaultSampleRate),
      m_Compressed(false),
      m_UseHighQualityCurve(true),
      m_WrapMode(0),
      m_AnimationType(kLegacy),
      m_MuscleClip(nullptr),
      m_MuscleClipSize(0),
      m_GenericBindings(kMemDynamicArray),
      m_PPtrCurveMapping(kMemDynamicArray),
      m_CachedRange(0.0f, 0.0f),
      m_Bounds(Vector3f(0, 0, 0), Vector3f(0, 0, 0))
{
}

AnimationClip::~AnimationClip()
{
    // Must run before m_StateList is cleared. The null clip tells the notifier that the clip is
    // going away; SendUsersAndStates passes this instead.
    if (s_StateNotifier != nullptr)
        s_StateNotifier(nullptr, m_StateList);
    DiscardMuscleData();
    m_UserList.SendMessage(kOnDidModifyMotion);
    m_GenericBindings.clear_dealloc();
    m_PPtrCurveMapping.clear_dealloc();
    m_Events.clear();
    m_PPtrCurves.clear();
    m_FloatCurves.clear();
    m_ScaleCurves.clear();
    m_PositionCurves.clear();
    m_RotationCurves.clear();
    m_StateList.Clear();
    m_MuscleAllocator.Reset();
}

// Pointer and size go first, so GetMuscleClip already answers null when the allocator is reset.
void AnimationClip::DiscardMuscleData()
{
    m_MuscleClip = nullptr;
    m_MuscleClipSize = 0;
    m_MuscleAllocator.Reset();
    m_GenericBindings.clear_dealloc();
    m_PPtrCurveMapping.clear_dealloc();
}

void AnimationClip::SendUsersAndStates()
{
    m_UserList.SendMessage(kOnDidModifyMotion);
    m_CachedRange = kUncomputedRange;
    if (s_StateNotifier != nullptr)
        s_StateNotifier(this, m_StateList);
}

// Muscle data is kept here, since it may have just been loaded with the clip.
void AnimationClip::AwakeAfterLoad(AwakeMode)
{
    SendUsersAndStates();
}

// Pass true when the curves no longer match the muscle data, as RemoveAllCurves does.
void AnimationClip::NotifyModified(bool discardMuscleData)
{
    if (discardMuscleData)
        DiscardMuscleData();
    SendUsersAndStates();
}

void AnimationClip::CheckConsistency()
{
    // An unknown type falls back to legacy, and its muscle data goes with it.
    if (m_AnimationType != kLegacy && m_AnimationType != kGeneric && m_AnimationType != kHumanoid)
    {
        DiscardMuscleData();
        m_AnimationType = kLegacy;
    }
    // A rate from damaged data would make an object-reference curve's last key last forever.
    if (!(m_SampleRate > 0.0f) || !std::isfinite(m_SampleRate))
    {
        // The negated comparison also brings NaN here. The warning comes before the reset so that
        // it shows the rejected rate.
        WarningStringObject(FormatString("AnimationClip '%s' has an invalid sample rate (%g); 60 samples per second are used instead.",
                                         GetName(), double(m_SampleRate)),
                            GetInstanceID());
        m_SampleRate = kDefaultSampleRate;
    }
}

void AnimationClip::RemoveAllCurves()
{
    m_RotationCurves.clear();
    m_PositionCurves.clear();
    m_ScaleCurves.clear();
    m_FloatCurves.clear();
    m_PPtrCurves.clear();
    NotifyModified(true);
}

AnimationClip::Range AnimationClip::ComputeTimeRange()
{
    if (!IsUncomputed(m_CachedRange))
        return m_CachedRange;
    float start = kUncomputedRange.first;
    float stop = kUncomputedRange.second;
    ExtendByKeyRanges(m_RotationCurves, start, stop);
    ExtendByKeyRanges(m_PositionCurves, start, stop);
    ExtendByKeyRanges(m_ScaleCurves, start, stop);
    ExtendByKeyRanges(m_FloatCurves, start, stop);
    for (const PPtrCurve& curve : m_PPtrCurves)
    {
        if (curve.curve.empty())
            continue;
        start = std::min(start, curve.curve.front().time);
        // The last object reference is held for one sample: a final key at 2.0 s at 60 samples per
        // second ends at about 2.017 s.
        stop = std::max(stop, curve.curve.back().time + 1.0f / m_SampleRate);
    }
    if (!m_Events.empty())
    {
        // Reading only front and back requires the events to be sorted by time.
        start = std::min(start, m_Events.front().time);
        stop = std::max(stop, m_Events.back().time);
    }
    if (start == kUncomputedRange.first && stop == kUncomputedRange.second)
    {
        // A clip without keys or events gets the range 0 to 1, so the infinities never reach a
        // caller.
        start = 0.0f;
        stop = 1.0f;
    }
    m_CachedRange = Range(start, stop);
    return m_CachedRange;
}

// Muscle clips report stop minus start, while the other path returns the end time alone: keys from
// 0.5 to 2 give 2.
float AnimationClip::GetDuration()
{
    if (m_AnimationType != kLegacy && m_MuscleClip != nullptr)
        return m_MuscleClip->m_StopTime - m_MuscleClip->m_StartTime;
    return ComputeTimeRange().second;
}

// The invoker runs while m_Events is being iterated, so it must not add or remove events of this
// clip.
void AnimationClip::SendEventsInInterval(Component* player, float from, float to) const
{
    if (from == to || m_Events.empty())
        return;
    auto send = [player](const AnimationEvent& event) {
        if (s_EventInvoker != nullptr)
            s_EventInvoker(event, nullptr, player);
    };
    if (from < to)
    {
        // The loop below excludes its start, so that steps 0 to 0.5 and 0.5 to 1 send an event at
        // 0.5 once. An event at time 0 would then be missed, hence this extra send.
        if (from == 0.0f && m_Events.front().time == 0.0f)
            send(m_Events.front());
        for (const AnimationEvent& event : m_Events)
            if (from < event.time && event.time <= to)
                send(event);
    }
    else
    {
        // A smaller end time counts as a wrap: going from 0.9 to 0.1 sends the events after 0.9
        // first, then those before 0.1.
        for (const AnimationEvent& event : m_Events)
            if (event.time > from)
                send(event);
        for (const AnimationEvent& event : m_Events)
            if (event.time < to)
                send(event);
    }
}

const stridex::animation::ClipMuscleConstant* AnimationClip::GetMuscleClip() const
{
    return m_MuscleClip != nullptr && m_MuscleClipSize != 0 ? m_MuscleClip : nullptr;
}
