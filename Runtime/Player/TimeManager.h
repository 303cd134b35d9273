#pragma once
// The time manager: game time of the frame, the fixed-step time that FixedUpdate and physics
// run on, the time scale and the frame counters. The player loop calls Update once per frame
// and then AdvanceFixedStep until it returns false; everything else reads the active record.
#include <cstdint>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameManager.h"

class TimeManager : public GlobalGameManager
{
    REGISTER_CLASS(TimeManager, GlobalGameManager, kClassID_TimeManager);
    DECLARE_OBJECT_SERIALIZE();
public:
    // One clock reading of game time, with its delta.
    struct TimeRecord
    {
        double time = 0.0;
        double previousTime = 0.0;
        float deltaTime = 0.0f;
        float smoothedDeltaTime = 0.0f;
        float smoothingWeight = 0.0f;
        float inverseDeltaTime = 0.0f;
    };

    // The clock game time follows, in seconds.
    typedef double (*ClockFunction)();

    TimeManager(MemLabel label, ObjectCreationMode mode);
    ~TimeManager() override;

    void AwakeAfterLoad(AwakeMode mode) override;
    void CheckConsistency() override;

    // Back to time 0; the next Update only consumes the first frame.
    void ResetTime();
    // Once per frame: advances the frame time from the clock.
    virtual void Update();
    // Moves the frame time to `time` and realigns game time with the clock.
    void SetTime(double time);
    // True while another fixed step is due; makes the fixed-step record active while it is.
    bool AdvanceFixedStep();
    // The next Update advances by one default step instead of the real elapsed time.
    void ResetFrameTiming() { m_ResetFrameTiming = true; }
    void OnLevelLoaded();
    // Accepted when 0 <= scale <= 100; anything else is reported and ignored.
    void SetTimeScale(float scale);
    float GetTimeScale() const { return m_TimeScale; }
    double GetRealtimeSinceStartup() const;

    void SetFixedDeltaTime(float deltaTime);
    float GetFixedDeltaTime() const { return m_FixedTime.deltaTime; }
    void SetMaximumAllowedTimestep(float maximum) { m_MaximumAllowedTimestep = maximum; }
    float GetMaximumAllowedTimestep() const { return m_MaximumAllowedTimestep; }

    // What the rest of the engine reads: the fixed-step record inside a fixed step, else
    // the frame record.
    const TimeRecord& GetActiveTime() const { return m_ActiveTime; }
    const TimeRecord& GetFrameTime() const { return m_FrameTime; }
    const TimeRecord& GetFixedTime() const { return m_FixedTime; }
    double GetCurTime() const { return m_ActiveTime.time; }
    float GetDeltaTime() const { return m_ActiveTime.deltaTime; }
    double GetTimeSinceLevelLoad() const { return m_ActiveTime.time + m_LevelLoadOffset; }
    double GetUnscaledTime() const { return m_UnscaledTime; }
    double GetUnscaledDeltaTime() const { return m_UnscaledDeltaTime; }
    uint32_t GetFrameCount() const { return m_FrameCount; }
    uint32_t GetRenderFrameCount() const { return m_RenderFrameCount; }
    bool IsInFixedStep() const { return m_InFixedStep; }

    // Replaces the clock (tests drive time by hand); null brings GetTimeSinceStartup back.
    void SetClock(ClockFunction clock);

private:
    // Delta, inverse and smoothed delta of the frame record after its time moved.
    void UpdateFrameDerivedValues();

    TimeRecord m_FixedTime;
    TimeRecord m_FrameTime;
    TimeRecord m_ActiveTime;
    bool m_FirstFrame;
    bool m_ResetFrameTiming;
    bool m_FirstFixedStepPending;
    uint32_t m_FrameCount;
    uint32_t m_RenderFrameCount;
    double m_ZeroTime;
    double m_StartTime;
    double m_LevelLoadOffset;
    double m_UnscaledTime;
    double m_UnscaledDeltaTime;
    bool m_InFixedStep;
    float m_TimeScale;
    float m_MaximumAllowedTimestep;
    ClockFunction m_Clock;
};

// 1 / x, or 1 when x is too small to invert safely.
float SafeInverseDelta(float x);

// The time manager of the process: manager-context slot 7. SetTimeManager binds the slot
// directly (null empties it); a time manager that dies leaves the slot.
TimeManager& GetTimeManager();
TimeManager* GetTimeManagerPtr();
void SetTimeManager(TimeManager* manager);
