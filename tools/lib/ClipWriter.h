#pragma once
// Builds animation clips by code, for fixtures, benchmarks and kyrel-mkdata: legacy clips with
// any kind of curve and events, stored plain or with compressed rotation curves, and animator
// clips with a muscle clip laid out in the clip's allocator. Clips are made through the class
// registry (AnimationClip must be registered); delete them with DeleteObject.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>
#include "Runtime/Animator/ClipMuscle.h"
#include "Runtime/Math/AnimationCurve.h"

class AnimationClip;

namespace clipwriter
{
// The engine's float curve, spelled so that lists of it are not taken for lists of the script
// type of the same name.
typedef AnimationCurveTpl<float> ScalarCurve;

AnimationClip* NewClip(const char* name);

void AddRotationCurve(AnimationClip& clip, const char* path, const std::vector<KeyframeQuat>& keys);
void AddPositionCurve(AnimationClip& clip, const char* path, const std::vector<KeyframeVec3>& keys);
void AddScaleCurve(AnimationClip& clip, const char* path, const std::vector<KeyframeVec3>& keys);
void AddFloatCurve(AnimationClip& clip, const char* path, const char* attribute, int classID, const std::vector<Keyframe>& keys);
// Keys are (time, instance ID of the referenced object).
void AddPPtrCurve(AnimationClip& clip, const char* path, const char* attribute, int classID,
                  const std::vector<std::pair<float, int>>& keys);
// Appended: give events in ascending time.
void AddEvent(AnimationClip& clip, float time, const char* functionName, const char* data = "", float floatParameter = 0.0f,
              int intParameter = 0);

// What an animator clip's muscle clip holds beyond its defaults.
struct MuscleClipLayout
{
    float startTime = 0.0f;
    float stopTime = 1.0f;
    bool loopTime = false;
    std::vector<uint32_t> streamedWords;
    uint32_t streamedCurveCount = 0;
    std::vector<float> denseSamples;
    int32_t denseFrameCount = 0;
    uint32_t denseCurveCount = 0;
    float denseSampleRate = 0.0f;
    std::vector<float> constants;
    std::vector<stridex::ValueConstant> bindings;
    std::vector<stridex::animation::ValueDelta> deltas;
    // The curve of each of the 134 clip-muscle values (missing entries -1).
    std::vector<int32_t> indexArray;
    stridex::xform startX;
    stridex::xform leftFootStartX;
    stridex::xform rightFootStartX;
    stridex::xform motionStartX;
    stridex::xform motionStopX;
    stridex::HumanPose deltaPose;
};

// One key of a humanoid clip: the motion transform and the human pose at a time.
struct HumanKey
{
    float time = 0.0f;
    stridex::xform motion;
    stridex::HumanPose pose;
};
// A humanoid clip from a pose per key (ascending times): the 134 clip-muscle values become
// streamed curves, linear between the keys (curve i animates value i), with their value deltas,
// the start and stop transforms and the delta pose. curves receives the value curves.
void SetHumanClipCurves(MuscleClipLayout& layout, const std::vector<HumanKey>& keys, std::vector<ScalarCurve>& curves);
// The key stream of streamed curves (curve i of the list is curve i of the stream): one frame
// per distinct key time, each key carrying its segment's cubic (the last key a constant); a
// curve whose first key comes later than another's is held at its first value from there.
std::vector<uint32_t> StreamCurves(const std::vector<const ScalarCurve*>& curves);
// Frame-major samples of the curves at rate from begin to stop (both ends included).
std::vector<float> SampleDenseCurves(const std::vector<const ScalarCurve*>& curves, float begin, float stop, float rate,
                                     int32_t& frameCount);
// Fills the layout's curve data from the three kinds of curves (constants by their value at
// the start time); the dense ones at the rate.
void SetClipCurves(MuscleClipLayout& layout, const std::vector<const ScalarCurve*>& streamed, const std::vector<const ScalarCurve*>& dense,
                   const std::vector<const ScalarCurve*>& constants, float denseSampleRate);
// The muscle clip the layout describes, built in the allocator (which MuscleClipBytes can size).
stridex::animation::ClipMuscleConstant* BuildMuscleClip(const MuscleClipLayout& layout, stridex::memory::Allocator& allocator);

// The bytes the muscle clip needs in one block, with each allocation's alignment allowance.
uint32_t MuscleClipBytes(const MuscleClipLayout& layout);
// Makes the clip an animator clip of the type (2 or 3) holding the muscle clip, with one
// generic binding per curve binding of the layout.
void SetMuscleClip(AnimationClip& clip, const MuscleClipLayout& layout, int animationType = 2);

// Keys of a rotation about the y axis from 0 to angle (radians), evenly spaced over duration.
std::vector<KeyframeQuat> TurnKeys(int keyCount, float duration, float angle);
// Keys of a value going linearly from a to b over duration.
std::vector<KeyframeVec3> MoveKeys(int keyCount, float duration, const Vector3f& a, const Vector3f& b);

// The clips of the fixtures: "plain" (a legacy clip of every curve kind with events),
// "compressed" (the same, its rotation curves stored compressed) and "animator" (a generic
// animator clip with a muscle clip and bindings).
AnimationClip* MakeSampleClip(const std::string& kind);
// A legacy clip of curveCount rotation curves of keyCount keys each (compressed when asked).
AnimationClip* MakeLargeClip(int curveCount, int keyCount, bool compressed);
// A generic animator clip of one second, looping, that holds a position at the origin (a
// state's motion where only the state machine matters).
AnimationClip* MakeStillClip(const char* name);
} // namespace clipwriter
