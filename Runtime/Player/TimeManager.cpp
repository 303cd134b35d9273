/*
 * Turns clock readings into game time and hands out the fixed steps that catch up with it. Update
 * moves the frame record by the limited and scaled elapsed time; AdvanceFixedStep then moves the
 * fixed record towards it. The record in force is copied into m_ActiveTime, which the general
 * getters read. The fixed-step loop must run until it returns false, since that last call makes
 * the frame record active again.
 */
#include "Runtime/Player/TimeManager.h"
#include <cmath>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Log/LogAssert.h"
#include "platform/ios/PlatformInfo.h"

IMPLEMENT_CLASS(TimeManager)

namespace
{
const float kDefaultFixedDeltaTime = 0.02f;
const float kDefaultMaximumAllowedTimestep = 0.33333334f;
// The step taken by the frame after a reset of the frame timing (one 50 Hz frame).
const float kResetFrameStep = 0.02f;
const float kMinimumFrameStep = 1e-5f;
} // namespace

float SafeInverseDelta(float x)
{
    // A frame at time scale 0 has delta 0 and gets an inverse of 1, not infinity.
    return x > 1e-5f ? 1.0f / x : 1.0f;
}

TimeManager::TimeManager(MemLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode),
      m_FirstFrame(true), m_ResetFrameTiming(true), m_FirstFixedStepPending(true),
      m_FrameCount(0), m_RenderFrameCount(0),
      m_ZeroTime(0.0), m_StartTime(0.0), m_LevelLoadOffset(0.0), m_UnscaledTime(0.0), m_UnscaledDeltaTime(0.0),
      m_InFixedStep(false), m_TimeScale(1.0f), m_MaximumAllowedTimestep(kDefaultMaximumAllowedTimestep),
      m_Clock(&GetTimeSinceStartup)
{
    // Set before ResetTime, which divides by this delta.
    m_FixedTime.deltaTime = kDefaultFixedDeltaTime;
    m_FixedTime.smoothedDeltaTime = kDefaultFixedDeltaTime;
    ResetTime();
}

// The manager base clears the manager-context slot that holds this time manager.
TimeManager::~TimeManager() = default;

template<class TransferFunction>
void TimeManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_FixedTime.deltaTime, "Fixed Timestep", kMetaFlag800);
    transfer.Transfer(m_MaximumAllowedTimestep, "Maximum Allowed Timestep", kMetaFlag800);
    transfer.Transfer(m_TimeScale, "m_TimeScale", kMetaFlag800);
}

IMPLEMENT_OBJECT_SERIALIZE(TimeManager)

void TimeManager::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    // The inverse and the smoothed delta are not serialized, so they are rebuilt from the loaded
    // step.
    m_FixedTime.inverseDeltaTime = 1.0f / m_FixedTime.deltaTime;
    m_FixedTime.smoothedDeltaTime = m_FixedTime.deltaTime;
}

void TimeManager::CheckConsistency()
{
    Super::CheckConsistency();
    // The comparisons are written so that a NaN from the data ends at the lower bound.
    if (!(m_FixedTime.deltaTime >= 0.0001f))
        m_FixedTime.deltaTime = 0.0001f;
    if (m_FixedTime.deltaTime > 10.0f)
        m_FixedTime.deltaTime = 10.0f;
    // Compared after the step is clamped, so one frame can cover a whole step: a step of 0.5
    // raises a maximum of 0.333 to 0.5.
    if (!(m_MaximumAllowedTimestep >= m_FixedTime.deltaTime))
        m_MaximumAllowedTimestep = m_FixedTime.deltaTime;
}

void TimeManager::SetFixedDeltaTime(float deltaTime)
{
    m_FixedTime.deltaTime = deltaTime;
    // Clamps before the division below: a step of 0 becomes 0.0001, with an inverse of about
    // 10000.
    CheckConsistency();
    m_FixedTime.inverseDeltaTime = 1.0f / m_FixedTime.deltaTime;
    m_FixedTime.smoothedDeltaTime = m_FixedTime.deltaTime;
}

void TimeManager::SetClock(ClockFunction clock)
{
    // m_StartTime and m_ZeroTime still hold readings of the previous clock; ResetTime takes both
    // from the new one.
    m_Clock = clock != nullptr ? clock : &GetTimeSinceStartup;
}

void TimeManager::ResetTime()
{
    m_FrameTime = TimeRecord();
    m_FrameTime.deltaTime = 0.02f;
    m_FrameTime.inverseDeltaTime = 50.0f;

    m_FixedTime.time = 0.0;
    m_FixedTime.previousTime = 0.0;
    m_FixedTime.inverseDeltaTime = 1.0f / m_FixedTime.deltaTime;

    m_ActiveTime = m_FrameTime;
    m_InFixedStep = false;

    m_FirstFrame = true;
    m_ResetFrameTiming = true;
    m_FirstFixedStepPending = true;
    m_FrameCount = 0;
    m_RenderFrameCount = 0;

    m_StartTime = m_ZeroTime = m_Clock();
    m_LevelLoadOffset = 0.0;
    m_UnscaledTime = 0.0;
    m_UnscaledDeltaTime = 0.0;
}

void TimeManager::UpdateFrameDerivedValues()
{
    TimeRecord& frame = m_FrameTime;
    frame.inverseDeltaTime = SafeInverseDelta(frame.deltaTime);
    // The weight climbs from 0 towards 1, so k falls from 1 towards 0.2: first 0.2 and k = 1 (the
    // delta itself), then 0.36 and k = 0.56. Early frames are thus not pulled towards an old
    // average.
    frame.smoothingWeight = frame.smoothingWeight * 0.8f + 0.2f;
    const float k = 0.2f / frame.smoothingWeight;
    frame.smoothedDeltaTime = (1.0f - k) * frame.smoothedDeltaTime + k * frame.deltaTime;
}

void TimeManager::SetTime(double time)
{
    m_FrameTime.previousTime = m_FrameTime.time;
    m_FrameTime.time = time;
    m_FrameTime.deltaTime = float(time - m_FrameTime.previousTime);
    UpdateFrameDerivedValues();
    m_ActiveTime = m_FrameTime;
    // Keeps clock minus zero time equal to the frame time: at clock 100 and time 5 it becomes 95.
    m_ZeroTime = m_Clock() - time;
}

void TimeManager::Update()
{
    m_FrameCount++;
    m_RenderFrameCount++;

    if (m_FirstFrame)
    {
        m_FirstFrame = false;
        return;
    }

    if (m_ResetFrameTiming)
    {
        m_ResetFrameTiming = false;
        SetTime(m_FrameTime.time + double(m_TimeScale * kResetFrameStep));
        // SetTime has already copied the record, so both weights are cleared. The next frame then
        // has k = 1 and the default step drops out of the average.
        m_FrameTime.smoothingWeight = 0.0f;
        m_ActiveTime.smoothingWeight = 0.0f;
        return;
    }

    const double now = m_Clock();
    const double realtime = now - m_StartTime;
    // Unscaled time takes neither the limits nor the time scale applied below.
    m_UnscaledDeltaTime = realtime - m_UnscaledTime;
    m_UnscaledTime = realtime;

    const double elapsed = (now - m_ZeroTime) - m_FrameTime.time;
    if (elapsed > double(m_MaximumAllowedTimestep))
    {
        // After a 2 second stall at scale 1 the game moves 0.333 seconds; SetTime shifts zero
        // time, so the rest is never caught up.
        SetTime(m_FrameTime.time + double(m_TimeScale * m_MaximumAllowedTimestep));
    }
    else if (elapsed < double(kMinimumFrameStep))
    {
        SetTime(m_FrameTime.time + double(m_TimeScale * kMinimumFrameStep));
    }
    else if (std::fabs(m_TimeScale - 1.0f) < 1e-6f)
    {
        // Real time: the frame time follows the clock and zero time stays put.
        m_FrameTime.previousTime = m_FrameTime.time;
        m_FrameTime.time = now - m_ZeroTime;
        m_FrameTime.deltaTime = float(elapsed);
        UpdateFrameDerivedValues();
        m_ActiveTime = m_FrameTime;
    }
    else
    {
        // At scale 0.5, 0.04 elapsed seconds move the game by 0.02, and the realignment keeps the
        // other 0.02 out of the next frame.
        SetTime(m_FrameTime.time + double(float(elapsed) * m_TimeScale));
    }
}

bool TimeManager::AdvanceFixedStep()
{
    const double fixedTime = m_FixedTime.time;
    const double fixedDelta = m_FixedTime.deltaTime;
    if (fixedTime + fixedDelta > m_FrameTime.time)
    {
        // The first step after a reset runs even when none is due, and in either branch it leaves
        // the fixed time where it is. Later, from fixed time 0 with a step of 0.02, a frame time
        // of 0.05 gives steps at 0.02 and 0.04; the remainder waits for a later frame.
        if (!m_FirstFixedStepPending)
        {
            m_ActiveTime = m_FrameTime;
            m_InFixedStep = false;
            return false;
        }
        m_FixedTime.previousTime = fixedTime;
    }
    else
    {
        m_FixedTime.previousTime = fixedTime;
        if (!m_FirstFixedStepPending)
            m_FixedTime.time = fixedTime + fixedDelta;
    }

    m_ActiveTime = m_FixedTime;
    m_InFixedStep = true;
    m_FirstFixedStepPending = false;
    return true;
}

void TimeManager::OnLevelLoaded()
{
    // Loaded at frame time 12, the offset is -12, so time 12.5 reads as 0.5 since the load. The
    // two flags keep the loading time out of game time.
    m_LevelLoadOffset = -m_FrameTime.time;
    m_FirstFrame = true;
    m_ResetFrameTiming = true;
}

void TimeManager::SetTimeScale(float scale)
{
    // A NaN fails both comparisons and is reported too.
    if (scale >= 0.0f && scale <= 100.0f)
        m_TimeScale = scale;
    else
        ErrorString("Time.timeScale is out of range. Needs to be between 0 and 100.");
}

double TimeManager::GetRealtimeSinceStartup() const
{
    // Reads the clock at each call, so the value can move within a frame, unlike GetUnscaledTime.
    return m_Clock() - m_StartTime;
}

TimeManager& GetTimeManager()
{
    // Needs a bound slot; GetTimeManagerPtr is the one to use where it may be empty.
    return *GetTimeManagerPtr();
}

TimeManager* GetTimeManagerPtr()
{
    // The slot is bound only to objects of the slot's class.
    return static_cast<TimeManager*>(GetManagerByIndex(ManagerContext::kTimeManager));
}

void SetTimeManager(TimeManager* manager)
{
    SetManagerByIndex(ManagerContext::kTimeManager, manager);
}
