#include "Runtime/Math/AnimationCurve.h"
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <limits>

static_assert(sizeof(Keyframe) == 16, "float keys are time, value, inSlope, outSlope");
static_assert(sizeof(KeyframeVec3) == 40, "Vector3f keys are time and three Vector3f");
static_assert(sizeof(KeyframeQuat) == 52, "quaternion keys are time and three sets of four floats");

namespace
{
const float kInfinity = std::numeric_limits<float>::infinity();

// The value types seen as arrays of floats, so the per-component rules are written once.
inline int ComponentCount(const float&) { return 1; }
inline int ComponentCount(const Vector3f&) { return 3; }
inline int ComponentCount(const Quaternionf&) { return 4; }
inline float* Components(float& v) { return &v; }
inline float* Components(Vector3f& v) { return &v.x; }
inline float* Components(Quaternionf& q) { return &q.x; }
inline const float* Components(const float& v) { return &v; }
inline const float* Components(const Vector3f& v) { return &v.x; }
inline const float* Components(const Quaternionf& q) { return &q.x; }

// A quaternion is held whole when any component steps; the other types per component.
template<class T> constexpr bool StepsAllComponents() { return std::same_as<T, Quaternionf>; }

inline bool IsStep(float outSlope, float inSlope)
{
    return outSlope == kInfinity || inSlope == kInfinity;
}

template<class T>
bool ComponentSteps(const KeyframeTpl<T>& lhs, const KeyframeTpl<T>& rhs, int component)
{
    return IsStep(Components(lhs.outSlope)[component], Components(rhs.inSlope)[component]);
}

template<class T>
bool AnyComponentSteps(const KeyframeTpl<T>& lhs, const KeyframeTpl<T>& rhs)
{
    for (int i = 0; i < ComponentCount(lhs.value); i++)
    {
        if (ComponentSteps(lhs, rhs, i))
            return true;
    }
    return false;
}

template<class T>
T Zero()
{
    return T();
}

template<class T>
void HoldLeftValue(const KeyframeTpl<T>& lhs, const KeyframeTpl<T>& rhs, T& value)
{
    if (StepsAllComponents<T>())
    {
        if (AnyComponentSteps(lhs, rhs))
            value = lhs.value;
        return;
    }
    for (int i = 0; i < ComponentCount(value); i++)
    {
        if (ComponentSteps(lhs, rhs, i))
            Components(value)[i] = Components(lhs.value)[i];
    }
}

template<class T>
void MakeTangentInfinite(const KeyframeTpl<T>& lhs, const KeyframeTpl<T>& rhs, T& tangent)
{
    for (int i = 0; i < ComponentCount(tangent); i++)
    {
        if (ComponentSteps(lhs, rhs, i))
            Components(tangent)[i] = kInfinity;
    }
}

// A constant region: [time, timeEnd) holds value.
template<class T>
void SetConstant(AnimationCurveCache<T>& cache, int index, float time, float timeEnd, const T& value)
{
    cache.index = index;
    cache.time = time;
    cache.timeEnd = timeEnd;
    cache.a = Zero<T>();
    cache.b = Zero<T>();
    cache.c = Zero<T>();
    cache.d = value;
}

float RepeatTime(float t, float first, float range)
{
    return first + ((t - first) - range * std::floor((t - first) / range));
}

float PingPongTime(float t, float first, float range)
{
    return first + range - std::fabs(((t - first) - 2.0f * range * std::floor((t - first) / (2.0f * range))) - range);
}
}

// ---- Cache ---------------------------------------------------------------------------------

template<class T>
void AnimationCurveCache<T>::Invalidate()
{
    index = 0;
    time = kInfinity;
    timeEnd = -kInfinity;
    a = Zero<T>();
    b = Zero<T>();
    c = Zero<T>();
    d = Zero<T>();
}

// ---- Curve ---------------------------------------------------------------------------------

template<class T>
AnimationCurveTpl<T>::AnimationCurveTpl()
    : m_Curve(kMemAnimation)
    , m_PreInfinity(kCurveWrapClamp)
    , m_PostInfinity(kCurveWrapClamp)
{
    InvalidateCache();
}

template<class T>
void AnimationCurveTpl<T>::InvalidateCache()
{
    m_Cache.Invalidate();
    m_ClampCache.Invalidate();
}

template<class T>
std::pair<float, float> AnimationCurveTpl<T>::GetRange() const
{
    if (m_Curve.empty())
        return std::make_pair(kInfinity, -kInfinity);
    return std::make_pair(m_Curve.front().time, m_Curve.back().time);
}

template<class T>
int AnimationCurveTpl<T>::AddKey(const KeyframeType& key)
{
    InvalidateCache();
    // The first key whose time is not less than the new one.
    size_t low = 0;
    size_t high = m_Curve.size();
    while (low < high)
    {
        size_t middle = (low + high) / 2;
        if (m_Curve[middle].time < key.time)
            low = middle + 1;
        else
            high = middle;
    }
    if (low < m_Curve.size() && m_Curve[low].time == key.time)
        return -1;
    m_Curve.insert(m_Curve.begin() + low, key);
    return int(low);
}

namespace
{
int WrapModeFromScript(int scriptWrapMode)
{
    if (scriptWrapMode == 2)
        return kCurveWrapRepeat;
    if (scriptWrapMode == 4)
        return kCurveWrapPingPong;
    return kCurveWrapClamp;
}
}

template<class T>
void AnimationCurveTpl<T>::SetPreInfinity(int scriptWrapMode)
{
    m_PreInfinity = WrapModeFromScript(scriptWrapMode);
    InvalidateCache();
}

template<class T>
void AnimationCurveTpl<T>::SetPostInfinity(int scriptWrapMode)
{
    m_PostInfinity = WrapModeFromScript(scriptWrapMode);
    InvalidateCache();
}

template<class T>
int AnimationCurveTpl<T>::FindSegmentIndex(float t) const
{
    int count = int(m_Curve.size());
    if (count == 0 || t <= m_Curve[0].time || t >= m_Curve[count - 1].time)
        return -1;
    // The first key whose time is not less than t; the segment ends there.
    int low = 0;
    int high = count;
    while (low < high)
    {
        int middle = (low + high) / 2;
        if (m_Curve[middle].time < t)
            low = middle + 1;
        else
            high = middle;
    }
    int index = low - 1;
    if (index < 0)
        index = 0;
    if (index > count - 2)
        index = count - 2;
    return index;
}

template<class T>
void AnimationCurveTpl<T>::FindIndexForSampling(const Cache& cache, float t, int& lhs, int& rhs) const
{
    const int count = int(m_Curve.size());
    const KeyframeType* keys = m_Curve.data();
    int hint = cache.index;
    // A hint left from keys that have since changed is ignored.
    if (hint >= 0 && hint < count)
    {
        if (keys[hint].time < t)
        {
            for (int j = 1; j <= 3; j++)
            {
                if (hint + j < count && keys[hint + j].time > t)
                {
                    lhs = hint + j - 1;
                    rhs = hint + j < count - 1 ? hint + j : count - 1;
                    return;
                }
            }
        }
        else if (keys[hint].time >= t)
        {
            for (int candidate = hint; candidate >= 0 && candidate >= hint - 2; candidate--)
            {
                if (keys[candidate].time <= t)
                {
                    lhs = candidate;
                    rhs = candidate + 1 < count - 1 ? candidate + 1 : count - 1;
                    return;
                }
            }
        }
    }

    // The first key whose time is greater than t (NaN compares false: past the end).
    int low = 0;
    int high = count;
    while (low < high)
    {
        int middle = (low + high) / 2;
        if (t < keys[middle].time)
            high = middle;
        else
            low = middle + 1;
    }
    // A time before the first key (rounding in the wrap arithmetic can produce one) samples
    // the first key instead of reading before the array.
    lhs = low - 1 < 0 ? 0 : low - 1;
    rhs = low < count - 1 ? low : count - 1;
    if (rhs < 0)
        rhs = 0;
}

template<class T>
void AnimationCurveTpl<T>::CalculateCacheData(Cache& cache, int lhs, int rhs, float timeOffset) const
{
    const KeyframeType& left = m_Curve[lhs];
    const KeyframeType& right = m_Curve[rhs];
    cache.index = lhs;
    cache.time = left.time + timeOffset;
    cache.timeEnd = right.time + timeOffset;

    float dx = right.time - left.time;
    if (dx < 1e-4f)
        dx = 1e-4f;
    T dy = right.value - left.value;
    T m0 = left.outSlope;
    T m1 = right.inSlope;
    float inverseSquare = 1.0f / (dx * dx);

    // The operations in this order, so results match the tables they are checked against.
    cache.a = (m0 * dx + m1 * dx - dy - dy) * inverseSquare / dx;
    cache.b = (dy + dy * 2.0f - m0 * dx - m0 * dx - m1 * dx) * inverseSquare;
    cache.c = m0;
    cache.d = left.value;

    // Stepped components become the constant left value.
    if (StepsAllComponents<T>())
    {
        if (AnyComponentSteps(left, right))
        {
            cache.a = Zero<T>();
            cache.b = Zero<T>();
            cache.c = Zero<T>();
        }
        return;
    }
    for (int i = 0; i < ComponentCount(cache.a); i++)
    {
        if (ComponentSteps(left, right, i))
        {
            Components(cache.a)[i] = 0.0f;
            Components(cache.b)[i] = 0.0f;
            Components(cache.c)[i] = 0.0f;
            Components(cache.d)[i] = Components(left.value)[i];
        }
    }
}

template<class T>
T AnimationCurveTpl<T>::EvaluateClamp(float t) const
{
    if (m_ClampCache.time <= t && t < m_ClampCache.timeEnd)
        return m_ClampCache.Evaluate(t);
    const int count = int(m_Curve.size());
    if (count == 0)
        return Zero<T>();

    if (t > m_Curve[count - 1].time)
    {
        SetConstant(m_ClampCache, count - 1, m_Curve[count - 1].time, kInfinity, m_Curve[count - 1].value);
    }
    else if (t < m_Curve[0].time)
    {
        SetConstant(m_ClampCache, 0, t - 1000.0f, m_Curve[0].time, m_Curve[0].value);
    }
    else
    {
        int lhs, rhs;
        FindIndexForSampling(m_ClampCache, t, lhs, rhs);
        CalculateCacheData(m_ClampCache, lhs, rhs, 0.0f);
    }
    return m_ClampCache.Evaluate(t);
}

// ---- Float curves --------------------------------------------------------------------------

template<class T>
float AnimationCurveTpl<T>::EvaluateUncachedSegment(float t) const requires std::same_as<T, float>
{
    const int count = int(m_Curve.size());
    if (count == 0)
        return 0.0f;
    if (count == 1)
        return m_Curve[0].value;

    const float first = m_Curve[0].time;
    const float last = m_Curve[count - 1].time;
    int mode;
    if (t >= last)
        mode = m_PostInfinity;
    else if (t < first)
        mode = m_PreInfinity;
    else
    {
        // Inside the key range (a NaN time lands here too).
        int lhs, rhs;
        FindIndexForSampling(m_Cache, t, lhs, rhs);
        CalculateCacheData(m_Cache, lhs, rhs, 0.0f);
        return m_Cache.Evaluate(t);
    }

    if (mode == kCurveWrapRepeat)
    {
        // The cache is shifted onto the repetition that contains t (RepeatTime, with the
        // repetition kept for FitRepeatCache).
        const float range = last - first;
        const float repetition = std::floor((t - first) / range);
        const float wrapped = first + ((t - first) - range * repetition);
        int lhs, rhs;
        FindIndexForSampling(m_Cache, wrapped, lhs, rhs);
        CalculateCacheData(m_Cache, lhs, rhs, t - wrapped);
        const float value = m_Cache.Evaluate(t);
        FitRepeatCache(t, lhs, repetition);
        return value;
    }
    if (mode == kCurveWrapClamp)
    {
        if (t >= last)
            SetConstant(m_Cache, count - 1, last, kInfinity, m_Curve[count - 1].value);
        else
            SetConstant(m_Cache, 0, t - 1000.0f, first, m_Curve[0].value);
        return m_Cache.d;
    }
    float value;
    EvaluateWithoutCache(t, value);
    return value;
}

namespace
{
// Floats as integers in the same order, so a search can step through them one by one.
int32_t OrderedFloatBits(float f)
{
    const int32_t bits = std::bit_cast<int32_t>(f);
    return bits >= 0 ? bits : std::numeric_limits<int32_t>::min() - bits;
}

float FloatFromOrderedBits(int32_t ordered)
{
    return std::bit_cast<float>(ordered >= 0 ? ordered : std::numeric_limits<int32_t>::min() - ordered);
}
}

// The shifted key times of a repeat cache are rounded, so its interval can reach a float step
// into the key range or into the next repetition, where a fresh evaluation (which wraps each
// time on its own) samples another segment: at a key time that can be the value of the other
// end of the curve. Where that matters the interval is narrowed to the times a fresh
// evaluation maps onto the same segment of the same repetition. Those times form one interval
// around t whose ends lie a few float steps from the cache's, so each end is found by doubling
// steps from the cache's end towards t, then halving. A moved start re-bases the cubic.
template<class T>
void AnimationCurveTpl<T>::FitRepeatCache(float t, int lhs, float repetition) const requires std::same_as<T, float>
{
    Cache& cache = m_Cache;
    if (!(cache.time <= t && t < cache.timeEnd))
    {
        cache.Invalidate();
        return;
    }
    const KeyframeType* keys = m_Curve.data();
    const int count = int(m_Curve.size());
    const float first = keys[0].time;
    const float last = keys[count - 1].time;
    const float range = last - first;
    const bool after = t >= last;
    // The wrap of a fresh evaluation (RepeatTime, the same operations), then its segment.
    auto sameSegment = [&](float x) {
        if (after ? !(x >= last) : !(x < first))
            return false;
        const float q = std::floor((x - first) / range);
        if (q != repetition)
            return false;
        const float wrapped = first + ((x - first) - range * q);
        return (lhs == 0 || keys[lhs].time <= wrapped) && (lhs + 1 >= count || wrapped < keys[lhs + 1].time);
    };
    // The first float, going from outside towards inside (which passes), that passes.
    auto boundary = [&](int64_t outside, int64_t inside) {
        const int64_t direction = inside > outside ? 1 : -1;
        int64_t step = 1;
        for (;;)
        {
            const int64_t probe = outside + direction * step;
            if (probe * direction >= inside * direction)
                break;
            if (sameSegment(FloatFromOrderedBits(int32_t(probe))))
            {
                inside = probe;
                break;
            }
            outside = probe;
            step *= 2;
        }
        while ((inside - outside) * direction > 1)
        {
            const int64_t middle = outside + (inside - outside) / 2;
            if (sameSegment(FloatFromOrderedBits(int32_t(middle))))
                inside = middle;
            else
                outside = middle;
        }
        return FloatFromOrderedBits(int32_t(inside));
    };

    // Only where the value jumps at a key does the side of the key matter: at the ends of a
    // repetition, after a step, and after a span too short for the cubic (the cache stretches
    // it to 1e-4). Elsewhere both segments meet at the key's value.
    auto jumpsAt = [&](int key) {
        if (key <= 0 || key >= count - 1)
            return true;
        const KeyframeType& before = keys[key - 1];
        return IsStep(before.outSlope, keys[key].inSlope) || keys[key].time - before.time < 1e-4f;
    };
    const int64_t endBits = OrderedFloatBits(cache.timeEnd);
    if (jumpsAt(std::min(lhs + 1, count - 1)) && !sameSegment(FloatFromOrderedBits(int32_t(endBits - 1))))
        cache.timeEnd = FloatFromOrderedBits(OrderedFloatBits(boundary(endBits - 1, OrderedFloatBits(t))) + 1);
    if (jumpsAt(lhs) && !sameSegment(cache.time))
    {
        // The same cubic from the new start: p(u + shift) expanded.
        const float start = boundary(OrderedFloatBits(cache.time), OrderedFloatBits(t));
        const float shift = start - cache.time;
        cache.d = ((cache.a * shift + cache.b) * shift + cache.c) * shift + cache.d;
        cache.c = (3.0f * cache.a * shift + 2.0f * cache.b) * shift + cache.c;
        cache.b = 3.0f * cache.a * shift + cache.b;
        cache.time = start;
    }
}

template<class T>
float AnimationCurveTpl<T>::WrapTime(float t) const requires std::same_as<T, float>
{
    if (m_Curve.empty())
        return t;
    const float first = m_Curve.front().time;
    const float last = m_Curve.back().time;
    const float range = last - first;
    int mode;
    if (t < first)
    {
        if (m_PreInfinity == kCurveWrapClamp)
            return first;
        mode = m_PreInfinity;
    }
    else if (t > last)
    {
        if (m_PostInfinity == kCurveWrapClamp)
            return last;
        mode = m_PostInfinity;
    }
    else
    {
        return t;
    }
    return mode == kCurveWrapPingPong ? PingPongTime(t, first, range) : RepeatTime(t, first, range);
}

template<class T>
void AnimationCurveTpl<T>::EvaluateWithoutCache(float t, float& value) const requires std::same_as<T, float>
{
    if (m_Curve.empty())
    {
        value = 0.0f;
        return;
    }
    float wrapped = WrapTime(t);
    int lhs, rhs;
    FindIndexForSampling(m_Cache, wrapped, lhs, rhs);
    const Keyframe& left = m_Curve[lhs];
    const Keyframe& right = m_Curve[rhs];

    float dx = right.time - left.time;
    if (dx == 0.0f)
    {
        value = left.value;
        return;
    }
    float u = (wrapped - left.time) / dx;
    float u2 = u * u;
    float u3 = u2 * u;
    value = (2.0f * u3 - 3.0f * u2 + 1.0f) * left.value
          + (u3 - 2.0f * u2 + u) * dx * left.outSlope
          + (u3 - u2) * dx * right.inSlope
          + (3.0f * u2 - 2.0f * u3) * right.value;
    HandleSteppedCurve(left, right, value);
}

template<class T>
void AnimationCurveTpl<T>::ScaleTime(float s) requires std::same_as<T, float>
{
    for (KeyframeType& key : m_Curve)
    {
        key.time *= s;
        key.inSlope /= s;
        key.outSlope /= s;
    }
    InvalidateCache();
}

// ---- Steps -----------------------------------------------------------------------------------

void HandleSteppedCurve(const Keyframe& lhs, const Keyframe& rhs, float& value) { HoldLeftValue(lhs, rhs, value); }
void HandleSteppedCurve(const KeyframeVec3& lhs, const KeyframeVec3& rhs, Vector3f& value) { HoldLeftValue(lhs, rhs, value); }
void HandleSteppedCurve(const KeyframeQuat& lhs, const KeyframeQuat& rhs, Quaternionf& value) { HoldLeftValue(lhs, rhs, value); }
void HandleSteppedTangent(const Keyframe& lhs, const Keyframe& rhs, float& tangent) { MakeTangentInfinite(lhs, rhs, tangent); }
void HandleSteppedTangent(const KeyframeVec3& lhs, const KeyframeVec3& rhs, Vector3f& tangent) { MakeTangentInfinite(lhs, rhs, tangent); }
void HandleSteppedTangent(const KeyframeQuat& lhs, const KeyframeQuat& rhs, Quaternionf& tangent) { MakeTangentInfinite(lhs, rhs, tangent); }

template struct AnimationCurveCache<float>;
template struct AnimationCurveCache<Vector3f>;
template struct AnimationCurveCache<Quaternionf>;
template class AnimationCurveTpl<float>;
// Vector and quaternion curves get their shared members one by one: instantiating the
// whole class would also instantiate the float-only members, which older compilers do
// without checking their constraints.
#define INSTANTIATE_SHARED_CURVE_MEMBERS(T) \
    template AnimationCurveTpl<T>::AnimationCurveTpl(); \
    template void AnimationCurveTpl<T>::InvalidateCache(); \
    template std::pair<float, float> AnimationCurveTpl<T>::GetRange() const; \
    template int AnimationCurveTpl<T>::AddKey(const KeyframeType& key); \
    template void AnimationCurveTpl<T>::SetPreInfinity(int scriptWrapMode); \
    template void AnimationCurveTpl<T>::SetPostInfinity(int scriptWrapMode); \
    template int AnimationCurveTpl<T>::FindSegmentIndex(float t) const; \
    template void AnimationCurveTpl<T>::FindIndexForSampling(const Cache& cache, float t, int& lhs, int& rhs) const; \
    template void AnimationCurveTpl<T>::CalculateCacheData(Cache& cache, int lhs, int rhs, float timeOffset) const; \
    template T AnimationCurveTpl<T>::EvaluateClamp(float t) const;
INSTANTIATE_SHARED_CURVE_MEMBERS(Vector3f)
INSTANTIATE_SHARED_CURVE_MEMBERS(Quaternionf)
