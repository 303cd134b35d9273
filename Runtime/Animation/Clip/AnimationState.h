#pragma once
// The playback record of one clip in a legacy Animation component: time, speed, weight, wrap
// mode, layer, fades, and the cursor into the clip's events that decides, on every update,
// which events the step passed. Handlers of those events may re-enter the state (set its time
// or speed, stop it); the cursor states and the wrapped-time comparison keep the update
// consistent afterwards.
#include <cstdint>
#include <map>
#include "Runtime/Animation/Clip/AnimationClip.h"
#include "Runtime/Memory/STLAllocator.h"
#include "talvex/TalvexRuntime.h"

class Component;
class Transform;

// Script wrap modes of a state.
enum AnimationWrapMode
{
    kWrapDefault = 0,
    kWrapOnce = 1,
    kWrapLoop = 2,
    kWrapPingPong = 4,
    kWrapClampForever = 8,
};

// t brought into start..stop by the mode. A zero-length range wraps to its start.
float WrapAnimationTime(float start, float stop, int wrapMode, float t);

class AnimationState
{
public:
    enum
    {
        kFading = 1 << 0,
        kEnabled = 1 << 1,
        kStopWhenFaded = 1 << 2,
        kAutoDestroy = 1 << 3,
        kOwnsCurves = 1 << 4,
        kEndFadeStarted = 1 << 5,
        kPendingDestroy = 1 << 6,
        kHasEvents = 1 << 7,
        kQueuedClone = 1 << 8,
        kCursorMask = 0x600,
        kCursorReady = 0,
        kCursorSearch = 0x200,
        kCursorNotFound = 0x400,
        kCursorPaused = 0x600,
    };
    typedef std::map<int, bool> MixingTransforms;

    AnimationState();
    ~AnimationState();
    AnimationState(const AnimationState&) = delete;
    AnimationState& operator=(const AnimationState&) = delete;

    void Init(const char* name, AnimationClip* clip, int wrapMode, bool queuedClone, double globalTime);
    void SetTime(float time);
    void SetSpeed(float speed);
    void SetWrapMode(int mode);
    // Enabling a disabled state restarts its clock at the legacy animation's current time.
    void SetEnabled(bool enabled);
    void SetWeight(bool stopWhenFaded, float weight);
    void Fade(bool stopWhenFaded, float target, float length);
    void SetFadeOutLength(float length) { m_FadeOutLength = length; }
    void SetLayer(int layer);
    void SetBlendMode(int mode) { m_BlendMode = mode; }
    void SetPlayingSpeed(float speed) { m_PlayingSpeed = speed; }
    void SetAutoDestroy(bool autoDestroy);
    // The owning component deletes it at its next update.
    void MarkForRemoval() { m_Flags |= kPendingDestroy; }
    void Stop();
    // Advances to the global time, fires the events passed and runs the fades; 1 when the state
    // stopped itself in this call.
    int UpdateAnimationState(double globalTime, Component* player);
    void BeginFinalSample();
    void EndFinalSample();
    bool ShouldMixTransform(Transform& transform) const;
    void AddMixingTransform(int transformInstanceID, bool recursive) { m_MixingTransforms[transformInstanceID] = recursive; }
    void AllocateCurves(int count);
    void ShareCurves(AnimationState& other);
    void FreeCurves();

    const EngineString& GetName() const { return m_Name; }
    void SetName(const char* name) { m_Name = name; }
    const EngineString& GetParentName() const { return m_ParentName; }
    void SetParentName(const char* name) { m_ParentName = name; }
    AnimationClip* GetClip() const { return m_Clip; }
    int GetLayer() const { return m_Layer; }
    float GetWeight() const { return m_Weight; }
    float GetWrappedTime() const { return m_WrappedTime; }
    double GetTime() const { return m_Time; }
    float GetSpeed() const { return m_Speed; }
    float GetPlayingSpeed() const { return m_PlayingSpeed; }
    bool GetEnabled() const { return (m_Flags & kEnabled) != 0; }
    float GetLength() const { return m_RangeStop; }
    float GetRangeStart() const { return m_RangeStart; }
    float GetStopTime() const { return m_StopTime; }
    int GetWrapMode() const { return m_WrapMode; }
    int GetBlendMode() const { return m_BlendMode; }
    int GetDirtyMask() const { return m_DirtyMask; }
    void ClearDirtyMask() { m_DirtyMask = 0; }
    uint32_t GetFlags() const { return m_Flags; }
    int GetEventCursor() const { return m_EventCursor; }
    bool IsFading() const { return (m_Flags & kFading) != 0; }
    float GetFadeSpeed() const { return m_FadeSpeed; }
    bool IsPendingDestroy() const { return (m_Flags & kPendingDestroy) != 0; }
    const void** GetCurves() const { return m_Curves; }
    TalvexGCHandle& GetScriptingHandle() { return m_ScriptingHandle; }
    AnimationClipStateNode& GetClipNode() { return m_ClipNode; }

    // The clip's change notifier: a new range and event flag, or (clip null) the clip is gone.
    void OnClipChanged(AnimationClip* clip);

private:
    enum EventWalk
    {
        kWalkCompleted,
        kWalkInterrupted,
    };
    uint32_t CursorState() const { return m_Flags & kCursorMask; }
    void SetCursorState(uint32_t state) { m_Flags = (m_Flags & ~uint32_t(kCursorMask)) | state; }
    void UpdateStopTime();
    // Walks the events from the cursor towards to; c and d give the time a handler's reversal
    // resumes from (the event's time less c, plus d). FireEvents answers the common step, no
    // event due, itself.
    EventWalk FireEvents(bool forward, Component* player, bool reverse, float to, float c, float d);
    EventWalk WalkEvents(bool forward, Component* player, bool reverse, float to, float c, float d);
    int UpdateFading(float dt);
    int AdvanceFade(bool force, float dt);

    TalvexGCHandle m_ScriptingHandle = 0;
    const void** m_Curves = nullptr;
    float m_Weight = 0.0f;
    float m_WrappedTime = 0.0f;
    double m_Time = 0.0;
    double m_LastGlobalTime = 0.0;
    int32_t m_Layer = 0;
    float m_Speed = 1.0f;
    float m_PlayingSpeed = 1.0f;
    float m_StopTime = 0.0f;
    float m_FadeOutLength = 0.0f;
    float m_FadeTarget = 0.0f;
    uint32_t m_Flags = 0;
    int32_t m_EventCursor = -1;
    int32_t m_DirtyMask = 3;
    int32_t m_WrapMode = kWrapDefault;
    int32_t m_BlendMode = 0;
    float m_FadeSpeed = 0.0f;
    float m_StoppedTime = 0.0f;
    float m_SavedWeight = 0.0f;
    float m_RangeStart = 0.0f;
    float m_RangeStop = 0.0f;
    AnimationClip* m_Clip = nullptr;
    AnimationClipStateNode m_ClipNode;
    EngineString m_Name;
    EngineString m_ParentName;
    MixingTransforms m_MixingTransforms;
};
