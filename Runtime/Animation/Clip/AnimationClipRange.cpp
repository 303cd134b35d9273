/*
 * Cuts a time window out of one clip's keyframed curves and appends the pieces to another clip.
 * CopyAnimationClipRange orders the two times and runs CopyCurveList for rotations, positions,
 * scales and floats. For each curve, CopyCurveRange clamps the window to the keys, finds or
 * interpolates a key at both ends, keeps the keys between and shifts the times. CopyCurveList then
 * sets the wrap modes and, on request, adds the loop key, whose tangents are set by
 * SmoothCurveTangents. Rotations take one more step after that, which fixes the sign of the loop
 * key.
 */
#include "Runtime/Animation/Clip/AnimationClipRange.h"
#include <cmath>
#include <limits>
#include <vector>
#include "Runtime/Animation/Clip/AnimationState.h"

namespace
{
// Serves both as the shortest range that is copied and as the distance at which an existing key
// stands in for an interpolated one, in seconds.
constexpr float kRangeTolerance = 0.001f;
// An infinite tangent marks a stepped segment, which holds its start value instead of following
// the spline.
constexpr float kSteppedSlope = std::numeric_limits<float>::infinity();

// Per-component access for the three key value types.
template<class T> constexpr int kKeyParts = sizeof(T) / sizeof(float);
// A float is its own single part, so the index is ignored. These plain overloads win over the
// templates below, which need a type with operator[].
inline float& KeyPart(float& v, int) { return v; }
inline float KeyPart(const float& v, int) { return v; }
template<class T> float& KeyPart(T& v, int i) { return v[i]; }
template<class T> float KeyPart(const T& v, int i) { return v[i]; }

template<class T>
void CopyBindingIdentity(const T& source, T& copy)
{
    copy.path = source.path;
    copy.bindingHash = source.bindingHash;
}

// Being a non-template, this overload is chosen for float curves, which also need attribute, class
// and script to name their property.
void CopyBindingIdentity(const FloatCurve& source, FloatCurve& copy)
{
    copy.path = source.path;
    copy.bindingHash = source.bindingHash;
    copy.attribute = source.attribute;
    copy.classID = source.classID;
    copy.script = source.script;
}

template<class Curves>
void CopyCurveList(const Curves& source, Curves& destination, bool addLoopFrame, float begin, float end, float sampleRate)
{
    for (const auto& curve : source)
    {
        typename Curves::value_type copy;
        // A curve with no usable keys in the range is left out, so the destination can gain fewer
        // curves than the source has.
        if (!CopyCurveRange(curve.curve, copy.curve, begin, end))
            continue;
        CopyBindingIdentity(curve, copy);
        copy.curve.SetPreInfinity(kWrapOnce);
        copy.curve.SetPostInfinity(kWrapOnce);
        // A rate of 0 (or damaged) would put the loop key at infinity.
        if (addLoopFrame && std::isfinite(sampleRate) && sampleRate > 0.0f)
        {
            // Times in the copy are already relative to begin, so the loop key is too: a range of
            // 0.5 to 1.5 at 50 samples per second puts it at 1.0 + 0.02 = 1.02.
            AddLoopFrame(copy.curve, (end - begin) + 1.0f / sampleRate);
            if constexpr (std::is_same_v<decltype(copy.curve), AnimationCurveQuat>)
                EnsureQuaternionContinuity(copy.curve);
        }
        destination.push_back(copy);
    }
}
} // namespace

template<class T>
int FindNearestKeyIndex(const AnimationCurveTpl<T>& curve, float time)
{
    const int count = int(curve.m_Curve.size());
    int low = 0, high = count;
    while (low < high)
    {
        const int mid = (low + high) / 2;
        if (curve.m_Curve[mid].time < time)
            low = mid + 1;
        else
            high = mid;
    }
    if (low >= count)
        return count - 1;
    const int previous = low > 0 ? low - 1 : low;
    return std::fabs(curve.m_Curve[low].time - time) < std::fabs(curve.m_Curve[previous].time - time) ? low : previous;
}

template<class T>
KeyframeTpl<T> InterpolateCurveKey(const KeyframeTpl<T>& a, const KeyframeTpl<T>& b, float x)
{
    KeyframeTpl<T> key;
    key.time = x;
    const float d = b.time - a.time;
    const float t = (x - a.time) / d;
    // Beyond the segment, apart from a small rounding margin, the nearer end's value is held with
    // flat tangents.
    if (t < -0.00001f || t > 1.00001f)
    {
        key.value = t < 0.0f ? a.value : b.value;
        key.inSlope = T();
        key.outSlope = T();
        for (int i = 0; i < kKeyParts<T>; ++i)
            KeyPart(key.inSlope, i) = KeyPart(key.outSlope, i) = 0.0f;
        return key;
    }
    const float t2 = t * t, t3 = t2 * t;
    // Hermite weights for t in 0 to 1. Slopes are per second, so they are scaled by d here and the
    // result is divided by d again. From value 0 at time 0 to value 1 at time 2 with flat
    // tangents, x = 1 gives value 0.5 and slope 1.5 / 2 = 0.75.
    const float h00 = 2 * t3 - 3 * t2 + 1, h10 = t3 - 2 * t2 + t, h01 = 3 * t2 - 2 * t3, h11 = t3 - t2;
    bool anyStepped = false;
    for (int i = 0; i < kKeyParts<T>; ++i)
    {
        const float p0 = KeyPart(a.value, i), m0 = KeyPart(a.outSlope, i);
        const float p1 = KeyPart(b.value, i), m1 = KeyPart(b.inSlope, i);
        float value = h00 * p0 + h10 * d * m0 + h01 * p1 + h11 * d * m1;
        float slope = d <= 1.7453293e-7f
                          ? 5729578.0f
                          : ((6 * t2 - 6 * t) * p0 + (3 * t2 - 4 * t + 1) * d * m0 + (6 * t - 6 * t2) * p1 + (3 * t2 - 2 * t) * d * m1) / d;
        // Overrides the sums above, which an infinite tangent makes useless. The step is decided
        // for each component separately.
        if (m0 == kSteppedSlope || m1 == kSteppedSlope)
        {
            anyStepped = true;
            value = p0;
            slope = kSteppedSlope;
        }
        KeyPart(key.value, i) = value;
        KeyPart(key.inSlope, i) = slope;
        KeyPart(key.outSlope, i) = slope;
    }
    // A stepped rotation holds the whole start quaternion.
    if constexpr (std::is_same_v<T, Quaternionf>)
        if (anyStepped)
            key.value = a.value;
    return key;
}

template<class T>
bool CopyCurveRange(const AnimationCurveTpl<T>& source, AnimationCurveTpl<T>& copy, float begin, float end)
{
    const int count = int(source.m_Curve.size());
    if (count < 2)
        return false;
    const float first = source.m_Curve[0].time;
    const float last = source.m_Curve[count - 1].time;
    const float s = std::min(std::max(begin, first), last);
    const float e = end < first ? first : std::min(end, last);
    // Written as a negated comparison so that a NaN difference is rejected as well.
    if (!(std::fabs(s - e) >= kRangeTolerance))
        return false;
    int g = FindNearestKeyIndex(source, s);
    int h = FindNearestKeyIndex(source, e);

    auto interpolateAt = [&source, count](float x) {
        int lhs = source.FindSegmentIndex(x);
        // Outside every segment the first or last one is used; count - 2 is valid because at least
        // two keys are guaranteed above.
        if (lhs < 0)
            lhs = x <= source.m_Curve[0].time ? 0 : count - 2;
        return InterpolateCurveKey(source.m_Curve[lhs], source.m_Curve[lhs + 1], x);
    };

    std::vector<KeyframeTpl<T>> keys;
    keys.reserve(size_t(std::max(h - g + 3, 3)));
    // After this step g is the first source key still to be copied. With keys at 0, 1 and 2 and a
    // range of 0.5 to 1.5, the nearest key is 0; it lies before the range, so a key is
    // interpolated at 0.5 and g becomes 1.
    if (std::fabs(s - source.m_Curve[g].time) < kRangeTolerance)
        keys.push_back(source.m_Curve[g++]);
    else
    {
        keys.push_back(interpolateAt(s));
        if (s > source.m_Curve[g].time)
            ++g;
    }
    KeyframeTpl<T> lastKey;
    if (std::fabs(e - source.m_Curve[h].time) < kRangeTolerance)
        lastKey = source.m_Curve[h];
    else
    {
        lastKey = interpolateAt(e);
        if (e > source.m_Curve[h].time)
            ++h;
    }
    // h is exclusive: the end key is held in lastKey, and h moved up by one only if its key lies
    // before the end. In the example h is 2, so just key 1 is copied between the two interpolated
    // ones.
    for (int i = g; i < h; ++i)
        keys.push_back(source.m_Curve[i]);
    keys.push_back(lastKey);
    // Shifting by begin, not by the clamped s, keeps the delay of a curve whose first key comes
    // after the range starts.
    for (KeyframeTpl<T>& key : keys)
        key.time -= begin;
    copy.m_Curve.assign(keys.data(), keys.data() + keys.size());
    copy.InvalidateCache();
    return true;
}

template<class T>
void SmoothCurveTangents(AnimationCurveTpl<T>& curve, int index, float bias)
{
    const int count = int(curve.m_Curve.size());
    if (count < 2 || index < 0 || index >= count)
        return;
    const int previous = index == 0 ? count - 2 : index - 1;
    const int next = index == count - 1 ? 1 : index + 1;
    KeyframeTpl<T>& key = curve.m_Curve[index];
    const KeyframeTpl<T>& before = curve.m_Curve[previous];
    const KeyframeTpl<T>& after = curve.m_Curve[next];
    const float dp = key.time - before.time;
    const float dn = after.time - key.time;
    for (int i = 0; i < kKeyParts<T>; ++i)
    {
        const float previousPart = std::fabs(dp) > 0.00001f ? (KeyPart(key.value, i) - KeyPart(before.value, i)) / dp : 0.0f;
        const float nextPart = std::fabs(dn) > 0.00001f ? (KeyPart(after.value, i) - KeyPart(key.value, i)) / dn : 0.0f;
        // Weighted mean of the slopes on both sides: bias 0 weighs them equally, so 1 and 3 give
        // 2, and bias 1 uses the previous side alone. A side with almost no time difference counts
        // as slope 0.
        const float slope = (1 + bias) * 0.5f * previousPart + (1 - bias) * 0.5f * nextPart;
        KeyPart(key.inSlope, i) = slope;
        KeyPart(key.outSlope, i) = slope;
    }
    curve.InvalidateCache();
}

// The time must lie after the existing keys, because the second smoothing call and
// EnsureQuaternionContinuity both take the last key to be the loop key.
template<class T>
void AddLoopFrame(AnimationCurveTpl<T>& curve, float time)
{
    if (curve.m_Curve.size() < 2)
        return;
    KeyframeTpl<T> key;
    key.time = time;
    key.value = curve.m_Curve[0].value;
    key.inSlope = curve.m_Curve[0].outSlope;
    key.outSlope = curve.m_Curve[0].outSlope;
    curve.AddKey(key);
    SmoothCurveTangents(curve, 0, 0.0f);
    SmoothCurveTangents(curve, int(curve.m_Curve.size()) - 1, 0.0f);
}

void EnsureQuaternionContinuity(AnimationCurveQuat& curve)
{
    const int count = int(curve.m_Curve.size());
    if (count <= 1)
        return;
    Quaternionf& last = curve.m_Curve[count - 1].value;
    const Quaternionf& before = curve.m_Curve[count - 2].value;
    // q and -q are the same rotation, but component-wise interpolation between opposite signs
    // would take the long way round. A negative dot product shows that case, and the tangents are
    // computed again from the final sign.
    if (last.x * before.x + last.y * before.y + last.z * before.z + last.w * before.w < 0.0f)
    {
        last.x = -last.x;
        last.y = -last.y;
        last.z = -last.z;
        last.w = -last.w;
    }
    SmoothCurveTangents(curve, count - 1, 0.0f);
}

// The two clips must be different objects, since appending to a list while it is iterated can
// reallocate it. Object-reference curves and events are not copied, and NotifyModified is left to
// the caller.
void CopyAnimationClipRange(AnimationClip& source, AnimationClip& destination, bool addLoopFrame, float a, float b)
{
    const float begin = std::min(a, b);
    const float end = std::max(a, b);
    const float rate = source.GetSampleRate();
    CopyCurveList(source.GetRotationCurves(), destination.GetRotationCurves(), addLoopFrame, begin, end, rate);
    CopyCurveList(source.GetPositionCurves(), destination.GetPositionCurves(), addLoopFrame, begin, end, rate);
    CopyCurveList(source.GetScaleCurves(), destination.GetScaleCurves(), addLoopFrame, begin, end, rate);
    CopyCurveList(source.GetFloatCurves(), destination.GetFloatCurves(), addLoopFrame, begin, end, rate);
}

// The templates are defined in this source file, so each value type used elsewhere has to be
// instantiated here.
#define KYREL_INSTANTIATE_RANGE(T) \
    template bool CopyCurveRange<T>(const AnimationCurveTpl<T>&, AnimationCurveTpl<T>&, float, float); \
    template KeyframeTpl<T> InterpolateCurveKey<T>(const KeyframeTpl<T>&, const KeyframeTpl<T>&, float); \
    template void AddLoopFrame<T>(AnimationCurveTpl<T>&, float); \
    template void SmoothCurveTangents<T>(AnimationCurveTpl<T>&, int, float); \
    template int FindNearestKeyIndex<T>(const AnimationCurveTpl<T>&, float);
KYREL_INSTANTIATE_RANGE(float)
KYREL_INSTANTIATE_RANGE(Vector3f)
KYREL_INSTANTIATE_RANGE(Quaternionf)
