/*
 * Assembles AnimationClip objects from lists of keys and values, along two routes. The legacy
 * route wraps each key list in a curve and adds it to the clip. The animator route fills a
 * MuscleClipLayout, where SetClipCurves or SetHumanClipCurves encode the curves, and SetMuscleClip
 * then sizes the result, reserves that much in the clip's allocator and has BuildMuscleClip copy
 * it in. The layout's time window must be set before SetClipCurves, which samples by it.
 * MuscleClipBytes and BuildMuscleClip describe the same allocations and have to change together.
 */
#include "tools/lib/ClipWriter.h"
#include "Runtime/Animator/RecordAllocation.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include "Runtime/Animation/Clip/AnimationClip.h"
#include "Runtime/Animator/Human.h"
#include "Runtime/Animator/ValueArray.h"
#include "Runtime/BaseClasses/ClassRegistry.h"

namespace clipwriter
{
namespace
{
// Replaces the curve's keys in the order given; nothing is sorted here, so callers pass ascending
// times. The keys are written straight into m_Curve, which is why the curve's cache has to be
// invalidated afterwards.
template<class T>
void SetKeys(AnimationCurveTpl<T>& curve, const std::vector<KeyframeTpl<T>>& keys)
{
    curve.m_Curve.assign(keys.data(), keys.data() + keys.size());
    curve.InvalidateCache();
}

// Copies a list into the allocator and fills in the count and pointer that a record keeps for it.
// An empty list allocates nothing and leaves a count of 0 with a null pointer.
template<class T>
T* CopyInto(stridex::memory::Allocator& allocator, const std::vector<T>& values, uint32_t& count, OffsetPtr<T>& pointer)
{
    count = uint32_t(values.size());
    if (values.empty())
    {
        pointer.Set(nullptr);
        return nullptr;
    }
    // The alignment of 4 matches the three padding bytes per array in MuscleClipBytes. An element
    // type with a stricter alignment would need both places changed.
    T* memory = static_cast<T*>(allocator.Allocate(values.size() * sizeof(T), 4));
    for (size_t i = 0; i < values.size(); ++i)
        new (memory + i) T(values[i]);
    pointer.Set(memory);
    return memory;
}

using stridex::memory::NewRecord;
} // namespace

AnimationClip* NewClip(const char* name)
{
    // The cast relies on the class ID: it asks the registry for an AnimationClip, while the call
    // returns a more general type.
    AnimationClip* clip = static_cast<AnimationClip*>(CreateObjectByClassId(kClassID_AnimationClip, 0, kMemBaseObject, kCreateObjectDefault));
    clip->SetName(name);
    return clip;
}

void AddRotationCurve(AnimationClip& clip, const char* path, const std::vector<KeyframeQuat>& keys)
{
    QuaternionCurve curve;
    curve.path = path;
    SetKeys(curve.curve, keys);
    clip.AddRotationCurve(curve);
}

void AddPositionCurve(AnimationClip& clip, const char* path, const std::vector<KeyframeVec3>& keys)
{
    Vector3Curve curve;
    curve.path = path;
    SetKeys(curve.curve, keys);
    clip.AddPositionCurve(curve);
}

void AddScaleCurve(AnimationClip& clip, const char* path, const std::vector<KeyframeVec3>& keys)
{
    Vector3Curve curve;
    curve.path = path;
    SetKeys(curve.curve, keys);
    clip.AddScaleCurve(curve);
}

void AddFloatCurve(AnimationClip& clip, const char* path, const char* attribute, int classID, const std::vector<Keyframe>& keys)
{
    FloatCurve curve;
    curve.path = path;
    curve.attribute = attribute;
    curve.classID = classID;
    SetKeys(curve.curve, keys);
    clip.AddFloatCurve(curve);
}

// Object references have no slopes, so each pair becomes a bare time and instance ID. The curve is
// appended directly to the clip's list, with its keys in the order given.
void AddPPtrCurve(AnimationClip& clip, const char* path, const char* attribute, int classID, const std::vector<std::pair<float, int>>& keys)
{
    PPtrCurve curve;
    curve.path = path;
    curve.attribute = attribute;
    curve.classID = classID;
    for (const std::pair<float, int>& key : keys)
    {
        PPtrKeyframe frame;
        frame.time = key.first;
        frame.value.SetInstanceID(key.second);
        curve.curve.push_back(frame);
    }
    clip.GetPPtrCurves().push_back(curve);
}

void AddEvent(AnimationClip& clip, float time, const char* functionName, const char* data, float floatParameter, int intParameter)
{
    AnimationEvent event;
    event.time = time;
    event.functionName = functionName;
    event.data = data;
    event.floatParameter = floatParameter;
    event.intParameter = intParameter;
    clip.GetEvents().push_back(event);
}

// An upper bound for what BuildMuscleClip allocates, not the exact use. Streamed words, dense
// samples and constants take 4 bytes an element, so the "animator" sample's 4 + 3 + 1 elements
// need 32 bytes besides its bindings and deltas. Padding adds at most 15 + 7 + 7 + 15 = 44 bytes,
// which follows from the alignments of 16, 8 and 8 for the records and 4 for the five arrays.
uint32_t MuscleClipBytes(const MuscleClipLayout& layout)
{
    using namespace stridex::animation;
    const size_t arrays = (layout.streamedWords.size() + layout.denseSamples.size() + layout.constants.size()) * 4 +
                          layout.bindings.size() * sizeof(stridex::ValueConstant) + layout.deltas.size() * sizeof(ValueDelta);
    // Each of the records and the five arrays may need its alignment less one byte of padding.
    return uint32_t(sizeof(ClipMuscleConstant) + 15 + sizeof(Clip) + 7 + sizeof(stridex::ValueArrayConstant) + 7 + arrays + 5 * 3);
}

// Allocates the three records and copies the layout's arrays behind them, linking each piece to
// its owner as it goes. The result lives in the allocator and is valid only as long as that
// memory, while the layout can be dropped afterwards.
stridex::animation::ClipMuscleConstant* BuildMuscleClip(const MuscleClipLayout& layout, stridex::memory::Allocator& allocator)
{
    using namespace stridex::animation;
    ClipMuscleConstant* muscle = NewRecord<ClipMuscleConstant>(allocator, 16);
    muscle->m_StartTime = layout.startTime;
    muscle->m_StopTime = layout.stopTime;
    muscle->m_LoopTime = layout.loopTime;
    Clip* data = NewRecord<Clip>(allocator, 8);
    muscle->m_Clip.Set(data);
    CopyInto(allocator, layout.streamedWords, data->m_StreamedClip.dataSize, data->m_StreamedClip.data);
    data->m_StreamedClip.curveCount = layout.streamedCurveCount;
    data->m_DenseClip.m_FrameCount = layout.denseFrameCount;
    data->m_DenseClip.m_CurveCount = layout.denseCurveCount;
    data->m_DenseClip.m_SampleRate = layout.denseSampleRate;
    // Dense sample 0 belongs to the start time, the same time from which SetClipCurves samples the
    // dense curves.
    data->m_DenseClip.m_BeginTime = layout.startTime;
    CopyInto(allocator, layout.denseSamples, data->m_DenseClip.m_SampleArraySize, data->m_DenseClip.m_SampleArray);
    CopyInto(allocator, layout.constants, data->m_ConstantClip.dataSize, data->m_ConstantClip.data);
    stridex::ValueArrayConstant* values = NewRecord<stridex::ValueArrayConstant>(allocator, 8);
    data->m_Binding.Set(values);
    CopyInto(allocator, layout.bindings, values->m_Count, values->m_ValueArray);
    CopyInto(allocator, layout.deltas, muscle->m_ValueArrayDeltaCount, muscle->m_ValueArrayDelta);
    // A short index array leaves the remaining entries at the record's initial values, and entries
    // beyond kIndexCount are ignored.
    for (size_t i = 0; i < layout.indexArray.size() && i < ClipMuscleConstant::kIndexCount; ++i)
        muscle->m_IndexArray[i] = layout.indexArray[i];
    muscle->m_StartX = layout.startX;
    muscle->m_LeftFootStartX = layout.leftFootStartX;
    muscle->m_RightFootStartX = layout.rightFootStartX;
    muscle->m_MotionStartX = layout.motionStartX;
    muscle->m_MotionStopX = layout.motionStopX;
    muscle->m_DeltaPose = layout.deltaPose;
    return muscle;
}

// Works in three steps: collect keys curve by curve, sort them by time, then write one frame per
// distinct time. A frame is its time, its key count and five words per key (curve index and four
// coefficients). Three curves with keys at 0 and 1 s give two frames of 2 + 3 * 5 = 17 words, 34
// in all.
std::vector<uint32_t> StreamCurves(const std::vector<const ScalarCurve*>& curves)
{
    struct Key
    {
        float time;
        uint32_t curve;
        float coeff[4];
    };
    std::vector<Key> keys;
    // The earliest first key of all curves. It stays infinite when no curve has keys, and the
    // stream then starts at 0.
    float first = INFINITY;
    for (const AnimationCurve* curve : curves)
        if (curve->GetKeyCount() > 0)
            first = std::min(first, curve->GetKey(0).time);
    for (uint32_t i = 0; i < curves.size(); ++i)
    {
        const AnimationCurve& curve = *curves[i];
        const int count = curve.GetKeyCount();
        if (count == 0)
        {
            // A curve without keys still gets a constant zero key, so its index appears in the
            // first frame like that of the other curves.
            keys.push_back({std::isfinite(first) ? first : 0.0f, i, {0, 0, 0, 0}});
            continue;
        }
        // A late curve gets an extra constant key at the stream's start. If another curve starts
        // at 0 s and this one at 0.5 s with value 2, it gets {0, 0, 0, 2} at 0 s and then its own
        // key at 0.5 s.
        if (curve.GetKey(0).time > first)
            keys.push_back({first, i, {0, 0, 0, curve.GetKey(0).value}});
        for (int k = 0; k < count; ++k)
        {
            // The last coefficient is the constant term, so this key holds its value. Keys with a
            // successor have all four replaced by the cubic of the segment up to the next key; the
            // last key has no segment and stays constant.
            Key key{curve.GetKey(k).time, i, {0, 0, 0, curve.GetKey(k).value}};
            if (k + 1 < count)
            {
                AnimationCurve::Cache cache;
                curve.CalculateCacheData(cache, k, k + 1, 0.0f);
                key.coeff[0] = cache.a;
                key.coeff[1] = cache.b;
                key.coeff[2] = cache.c;
                key.coeff[3] = cache.d;
            }
            keys.push_back(key);
        }
    }
    // Keys were collected curve by curve, and a stable sort keeps that order among equal times, so
    // the keys within a frame ascend by curve index.
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.time < b.time; });
    std::vector<uint32_t> words;
    auto word = [&](float value)
    {
        uint32_t bits;
        // The stream is made of 32-bit words, so a float goes in as its bit pattern, not converted
        // to an integer.
        std::memcpy(&bits, &value, 4);
        words.push_back(bits);
    };
    // Each pass writes one frame; the inner loop moves k on to the next one. Times are compared
    // exactly, so keys that differ by the smallest rounding land in separate frames.
    for (size_t k = 0; k < keys.size();)
    {
        size_t end = k;
        while (end < keys.size() && keys[end].time == keys[k].time)
            ++end;
        word(keys[k].time);
        words.push_back(uint32_t(end - k));
        for (; k < end; ++k)
        {
            words.push_back(keys[k].curve);
            for (float c : keys[k].coeff)
                word(c);
        }
    }
    return words;
}

std::vector<float> SampleDenseCurves(const std::vector<const ScalarCurve*>& curves, float begin, float stop, float rate,
                                     int32_t& frameCount)
{
    // Rounds up to whole intervals, then adds the frame at begin. From 0.25 to 1.25 s at rate 2
    // there are 2 intervals and 3 frames: 0.25, 0.75 and 1.25. The small subtraction keeps
    // rounding noise just above a whole number from adding a frame. A window that is not a whole
    // number of intervals ends past stop: 1.1 s at rate 2 gives 4 frames, the last at 1.5 s. A
    // rate of 0 or less, or stop before begin, gives none.
    frameCount = rate > 0.0f && stop >= begin ? int32_t(std::ceil((stop - begin) * rate - 1e-4f)) + 1 : 0;
    std::vector<float> samples;
    samples.reserve(size_t(frameCount) * curves.size());
    // Time is the outer loop, so one frame's values for all curves lie side by side. Each time is
    // computed from the frame index, which keeps rounding errors from adding up.
    for (int32_t f = 0; f < frameCount; ++f)
        for (const AnimationCurve* curve : curves)
            samples.push_back(curve->Evaluate(begin + float(f) / rate));
    return samples;
}

// Replaces the layout's streamed, dense and constant data but leaves bindings, deltas and the
// index array to the caller. Start and stop time are read here, so set them first.
void SetClipCurves(MuscleClipLayout& layout, const std::vector<const ScalarCurve*>& streamed, const std::vector<const ScalarCurve*>& dense,
                   const std::vector<const ScalarCurve*>& constants, float denseSampleRate)
{
    layout.streamedWords = StreamCurves(streamed);
    layout.streamedCurveCount = uint32_t(streamed.size());
    layout.denseCurveCount = uint32_t(dense.size());
    layout.denseSampleRate = denseSampleRate;
    layout.denseSamples = dense.empty() ? std::vector<float>()
                                      : SampleDenseCurves(dense, layout.startTime, layout.stopTime, denseSampleRate, layout.denseFrameCount);
    // SampleDenseCurves is skipped without dense curves and would otherwise leave the frame count
    // of an earlier use in place.
    if (dense.empty())
        layout.denseFrameCount = 0;
    layout.constants.clear();
    for (const AnimationCurve* curve : constants)
        layout.constants.push_back(curve->Evaluate(layout.startTime));
}

namespace
{
// The 134 clip-muscle values of a key, in value order.
std::vector<float> ClipMuscleValuesOf(const HumanKey& key)
{
    std::vector<float> v;
    auto transform = [&v](const stridex::xform& x)
    {
        for (float f : {x.t.x, x.t.y, x.t.z, x.q.x, x.q.y, x.q.z, x.q.w})
            v.push_back(f);
    };
    // The order here fixes the value indices that the index array refers to. Each transform takes
    // seven values, translation before rotation: the motion fills 0 to 6, the root 7 to 13 and the
    // first goal 14 to 20. The body, left hand and right hand values follow the goals.
    transform(key.motion);
    transform(key.pose.m_RootX);
    for (const stridex::HumanGoal& goal : key.pose.m_GoalArray)
        transform(goal.m_X);
    v.insert(v.end(), key.pose.m_DoFArray, key.pose.m_DoFArray + stridex::HumanPose::kDoFCount);
    v.insert(v.end(), key.pose.m_LeftHandPose.m_DoFArray, key.pose.m_LeftHandPose.m_DoFArray + stridex::HandPose::kDoFCount);
    v.insert(v.end(), key.pose.m_RightHandPose.m_DoFArray, key.pose.m_RightHandPose.m_DoFArray + stridex::HandPose::kDoFCount);
    return v;
}
} // namespace

// Spreads each key over one curve per clip-muscle value, streams them all, and derives deltas and
// start and stop data from the first and last key. The contents of curves are replaced. With no
// keys, the layout's times, transforms and delta pose stay as they were.
void SetHumanClipCurves(MuscleClipLayout& layout, const std::vector<HumanKey>& keys, std::vector<ScalarCurve>& curves)
{
    using stridex::animation::ClipMuscleConstant;
    const uint32_t count = ClipMuscleConstant::kIndexCount;
    curves.assign(count, AnimationCurve());
    std::vector<std::vector<float>> values;
    for (const HumanKey& key : keys)
        values.push_back(ClipMuscleValuesOf(key));
    for (uint32_t i = 0; i < count; ++i)
        for (size_t k = 0; k < keys.size(); ++k)
        {
            Keyframe key(keys[k].time, values[k][i]);
            // A key's outgoing slope equals the next key's incoming slope, which makes the segment
            // a straight line: from 1 at 0 s to 3 at 0.5 s both are 4. The floor of 1e-4 s avoids
            // a division by zero when two keys share a time.
            if (k + 1 < keys.size())
                key.outSlope = (values[k + 1][i] - values[k][i]) / std::max(keys[k + 1].time - keys[k].time, 1e-4f);
            if (k > 0)
                key.inSlope = (values[k][i] - values[k - 1][i]) / std::max(keys[k].time - keys[k - 1].time, 1e-4f);
            curves[i].AddKey(key);
        }
    // These pointers refer to elements of the caller's vector, so curves must not be resized until
    // SetClipCurves has read them.
    std::vector<const ScalarCurve*> streamed;
    for (const AnimationCurve& curve : curves)
        streamed.push_back(&curve);
    // The window must be in place before the deltas below, which evaluate each curve at its start
    // and stop.
    if (!keys.empty())
    {
        layout.startTime = keys.front().time;
        layout.stopTime = keys.back().time;
    }
    SetClipCurves(layout, streamed, {}, {}, 0.0f);
    layout.indexArray.resize(count);
    layout.deltas.clear();
    for (uint32_t i = 0; i < count; ++i)
    {
        // Curve i carries value i, so the mapping is the identity.
        layout.indexArray[i] = int32_t(i);
        layout.deltas.push_back({curves[i].Evaluate(layout.startTime), curves[i].Evaluate(layout.stopTime)});
    }
    if (keys.empty())
        return;
    // The start transforms come from the first key and the motion's stop from the last. With a
    // single key, both ends are the same pose.
    const stridex::HumanPose& first = keys.front().pose;
    layout.startX = first.m_RootX;
    layout.leftFootStartX = first.m_GoalArray[0].m_X;
    layout.rightFootStartX = first.m_GoalArray[1].m_X;
    layout.motionStartX = keys.front().motion;
    layout.motionStopX = keys.back().motion;
    stridex::human::SubtractHumanPoses(layout.deltaPose, keys.back().pose, first);
}

// Replaces the clip's muscle clip and its generic bindings. The layout is only read and can be
// reused for another clip.
void SetMuscleClip(AnimationClip& clip, const MuscleClipLayout& layout, int animationType)
{
    using namespace stridex::animation;
    clip.SetAnimationType(animationType);
    stridex::memory::ChainedAllocator& allocator = clip.GetMuscleAllocator();
    // The muscle clip is built in the clip's own allocator, so resetting has to come before
    // building. Pointers into a muscle clip built there earlier must not be used after this.
    allocator.Reset();
    const uint32_t size = MuscleClipBytes(layout);
    allocator.Reserve(size);
    ClipMuscleConstant* muscle = BuildMuscleClip(layout, allocator);
    // The size handed over is the upper bound from MuscleClipBytes, padding allowance included.
    clip.SetMuscleClip(muscle, size);

    // The list is rebuilt from empty, so a second call does not pile up bindings. Path and
    // attribute come from the value's m_ID and m_TypeID.
    clip.GetGenericBindings().clear();
    for (const stridex::ValueConstant& value : layout.bindings)
    {
        GenericBinding binding;
        binding.path = value.m_ID;
        binding.attribute = value.m_TypeID;
        binding.classID = 4; // a transform
        clip.GetGenericBindings().push_back(binding);
    }
}

// The keys have zero slopes, unlike those of MoveKeys. A keyCount of 1 gives just the unrotated
// key at time 0; it must not be negative, since it becomes an unsigned size.
std::vector<KeyframeQuat> TurnKeys(int keyCount, float duration, float angle)
{
    std::vector<KeyframeQuat> keys(static_cast<size_t>(keyCount));
    for (int i = 0; i < keyCount; ++i)
    {
        const float t = keyCount > 1 ? float(i) / float(keyCount - 1) : 0.0f;
        // A unit quaternion holds the sine and cosine of half the angle. For three keys turning
        // 1.5 radians, the middle key has t = 0.5 and half = 0.375.
        const float half = 0.5f * angle * t;
        keys[size_t(i)].time = duration * t;
        keys[size_t(i)].value = Quaternionf(0.0f, std::sin(half), 0.0f, std::cos(half));
        keys[size_t(i)].inSlope = Quaternionf(0.0f, 0.0f, 0.0f, 0.0f);
        keys[size_t(i)].outSlope = Quaternionf(0.0f, 0.0f, 0.0f, 0.0f);
    }
    return keys;
}

std::vector<KeyframeVec3> MoveKeys(int keyCount, float duration, const Vector3f& a, const Vector3f& b)
{
    std::vector<KeyframeVec3> keys(static_cast<size_t>(keyCount));
    // The slope is the line's own rate of change, so the keys' tangents follow it: from 1 to 2 in
    // 0.5 s it is 2 per second. A duration of zero or less gives a zero slope in place of a
    // division by zero.
    const Vector3f slope = duration > 0.0f ? (b - a) / duration : Vector3f(0, 0, 0);
    for (int i = 0; i < keyCount; ++i)
    {
        const float t = keyCount > 1 ? float(i) / float(keyCount - 1) : 0.0f;
        keys[size_t(i)].time = duration * t;
        keys[size_t(i)].value = a + (b - a) * t;
        keys[size_t(i)].inSlope = slope;
        keys[size_t(i)].outSlope = slope;
    }
    return keys;
}

// The kind also becomes the clip's name. Any kind other than "animator" gives the legacy clip, and
// only "compressed" turns compression on.
AnimationClip* MakeSampleClip(const std::string& kind)
{
    AnimationClip* clip = NewClip(kind.c_str());
    if (kind == "animator")
    {
        MuscleClipLayout layout;
        layout.startTime = 0.25f;
        layout.stopTime = 1.25f;
        layout.loopTime = true;
        layout.streamedWords = {1, 2, 3, 4};
        layout.streamedCurveCount = 1;
        layout.denseSamples = {0.0f, 0.5f, 1.0f};
        // The figures agree with one another: 1 s at rate 2 is 3 frames, and 3 frames of one curve
        // are 3 samples. Keep them in step when changing any.
        layout.denseFrameCount = 3;
        layout.denseCurveCount = 1;
        layout.denseSampleRate = 2.0f;
        layout.constants = {7.0f};
        layout.bindings = {{11, 22, 3, 0}, {33, 44, 10, 1}};
        layout.deltas = {{0.0f, 1.0f}};
        SetMuscleClip(*clip, layout, 2);
        clip->GetPPtrCurveMapping().push_back(PPtr<Object>());
        return clip;
    }
    AddRotationCurve(*clip, "Hips/Spine", TurnKeys(3, 1.0f, 1.5f));
    AddPositionCurve(*clip, "Hips", MoveKeys(2, 1.0f, Vector3f(0, 0, 0), Vector3f(0, 1, 0)));
    AddScaleCurve(*clip, "", MoveKeys(2, 0.5f, Vector3f(1, 1, 1), Vector3f(2, 2, 2)));
    Keyframe fade[2];
    fade[0].time = 0.0f;
    fade[0].value = 1.0f;
    fade[1].time = 1.0f;
    fade[1].value = 0.0f;
    // The value falls from 1 to 0 in one second, so a slope of -1 at both keys makes the fade
    // linear.
    for (Keyframe& key : fade)
        key.inSlope = key.outSlope = -1.0f;
    AddFloatCurve(*clip, "Body", "material._Color.a", 21, {fade[0], fade[1]});
    AddPPtrCurve(*clip, "Body", "m_Sprite", 212, {{0.0f, 0}, {0.5f, 0}});
    AddEvent(*clip, 0.0f, "OnStep", "left", 0.5f, 1);
    AddEvent(*clip, 0.75f, "OnStep", "right", 0.25f, 2);
    clip->SetSampleRate(30.0f);
    clip->SetWrapMode(2);
    clip->SetBounds(AABB(Vector3f(0, 0.5f, 0), Vector3f(1, 1, 1)));
    clip->SetCompressed(kind == "compressed");
    return clip;
}

// The keys are made once and copied into each curve, so the curves differ only by path. The
// duration grows with the key count: 300 keys span 10 s.
AnimationClip* MakeLargeClip(int curveCount, int keyCount, bool compressed)
{
    AnimationClip* clip = NewClip("large");
    const std::vector<KeyframeQuat> keys = TurnKeys(keyCount, float(keyCount) / 30.0f, 3.0f);
    for (int i = 0; i < curveCount; ++i)
        AddRotationCurve(*clip, ("Root/Bone" + std::to_string(i)).c_str(), keys);
    clip->SetCompressed(compressed);
    return clip;
}
AnimationClip* MakeStillClip(const char* name)
{
    AnimationClip* clip = NewClip(name);
    // Three curves for the x, y and z of a single position, which is why one binding goes with
    // three curves and three deltas below. Each has a zero key at 0 and 1 s, matching the layout's
    // default window.
    std::vector<ScalarCurve> curves(3);
    for (ScalarCurve& curve : curves)
    {
        curve.AddKey(Keyframe(0.0f, 0.0f));
        curve.AddKey(Keyframe(1.0f, 0.0f));
    }
    std::vector<const ScalarCurve*> streamed;
    for (const ScalarCurve& curve : curves)
        streamed.push_back(&curve);
    MuscleClipLayout layout;
    layout.loopTime = true;
    SetClipCurves(layout, streamed, {}, {}, 0.0f);
    stridex::ValueConstant binding;
    binding.m_TypeID = 1;
    binding.m_Type = stridex::kPositionType;
    layout.bindings = {binding};
    for (int i = 0; i < 3; ++i)
        layout.deltas.push_back({0.0f, 0.0f});
    SetMuscleClip(*clip, layout, AnimationClip::kGeneric);
    return clip;
}
} // namespace clipwriter
