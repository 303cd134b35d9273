#pragma once
// A keyframed function of time: keys sorted by strictly increasing time, each with a value and
// incoming and outgoing slopes, joined by cubic Hermite segments, with a wrap rule before the
// first and after the last key. An outSlope (or the next key's inSlope) of exactly +infinity
// makes a step: the segment holds its left key's value.
//
// Evaluation goes through a small cache holding the cubic of the last segment used (or the
// constant of a clamped region), so nearby times cost one range test and a cubic. Evaluate and
// EvaluateClamp keep separate caches. Evaluation writes the caches: one curve is evaluated by
// one thread at a time.
//
// The same curve exists for Vector3f values (per-component steps) and Quaternionf values (a
// step in any component holds all four); the animation clips use those. Their algorithms live
// in AnimationCurve.cpp, instantiated for the three value types only.
#include <concepts>
#include <cstdint>
#include <utility>
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/DynamicArray.h"

template<class T>
struct KeyframeTpl
{
    float time;
    T value;
    T inSlope;
    T outSlope;

    KeyframeTpl() = default;
    // Both slopes 0.
    KeyframeTpl(float inTime, const T& inValue) : time(inTime), value(inValue), inSlope(), outSlope() {}
};

typedef KeyframeTpl<float> Keyframe;
typedef KeyframeTpl<Vector3f> KeyframeVec3;
typedef KeyframeTpl<Quaternionf> KeyframeQuat;

// The segment (or clamped region) the cache covers: value(t) = ((a·u + b)·u + c)·u + d with
// u = t - time, for time <= t < timeEnd. Empty: index 0 and time +infinity, so no time hits it.
template<class T>
struct AnimationCurveCache
{
    int32_t index; // left key of the cached segment; the hint of the next segment search
    float time;
    float timeEnd;
    T a, b, c, d;

    void Invalidate();
    T Evaluate(float t) const
    {
        float u = t - time;
        return ((a * u + b) * u + c) * u + d;
    }
};

// What a curve does before its first key and after its last one.
enum AnimationCurveWrapMode
{
    kCurveWrapPingPong = 0,
    kCurveWrapRepeat = 1,
    kCurveWrapClamp = 2,
};

template<class T>
class AnimationCurveTpl
{
public:
    typedef KeyframeTpl<T> KeyframeType;
    typedef AnimationCurveCache<T> Cache;
    typedef DynamicArray<KeyframeType> KeyframeContainer;

    // No keys, both modes clamp, both caches empty.
    AnimationCurveTpl();

    // Empties both caches. Whoever changes m_Curve or the modes directly (the curve reader,
    // the clip code, the scripting API) calls it afterwards.
    void InvalidateCache();

    // (first key time, last key time); (+infinity, -infinity) without keys.
    std::pair<float, float> GetRange() const;
    // Inserts in time order and returns the new index; -1 (nothing changed) when a key already
    // has exactly that time. Empties the caches either way.
    int AddKey(const KeyframeType& key);
    // From a scripting-API wrap mode: 2 repeat, 4 ping-pong, anything else clamp.
    void SetPreInfinity(int scriptWrapMode);
    void SetPostInfinity(int scriptWrapMode);
    int GetPreInfinity() const { return m_PreInfinity; }
    int GetPostInfinity() const { return m_PostInfinity; }

    int GetKeyCount() const { return int(m_Curve.size()); }
    const KeyframeType& GetKey(int index) const { return m_Curve[index]; }

    // -1 when t <= the first key time or t >= the last (and without keys); otherwise i with
    // key i time < t <= key i+1 time.
    int FindSegmentIndex(float t) const;
    // The keys around t, trying the cache's index and its neighbours before a binary search.
    // At or past the last key both are the last index; before the first key both are 0.
    void FindIndexForSampling(const Cache& cache, float t, int& lhs, int& rhs) const;
    // The cubic of the segment from key lhs to key rhs, shifted in time by timeOffset.
    void CalculateCacheData(Cache& cache, int lhs, int rhs, float timeOffset) const;

    // The value clamped to the end keys outside the key range, through the second cache.
    // A quaternion comes back as the raw cubic: the caller normalises it. Without keys: zero.
    T EvaluateClamp(float t) const;

    // ---- Float curves only ----
    // The value with the pre/post-infinity modes applied, through the first cache.
    float Evaluate(float t) const requires std::same_as<T, float>
    {
        if (m_Cache.time <= t && t < m_Cache.timeEnd)
            return m_Cache.Evaluate(t);
        return EvaluateUncachedSegment(t);
    }
    // The value by WrapTime and direct Hermite evaluation; writes no cache.
    void EvaluateWithoutCache(float t, float& value) const requires std::same_as<T, float>;
    // t mapped into the key range by the pre/post-infinity modes.
    float WrapTime(float t) const requires std::same_as<T, float>;
    // Times multiplied by s, slopes divided by s.
    void ScaleTime(float s) requires std::same_as<T, float>;

    // The evaluation caches (see the header comment) and the curve's serialized fields.
    mutable Cache m_Cache;
    mutable Cache m_ClampCache;
    KeyframeContainer m_Curve;
    int32_t m_PreInfinity;
    int32_t m_PostInfinity;

private:
    float EvaluateUncachedSegment(float t) const requires std::same_as<T, float>;
    // Narrows a repeat cache just filled for t (segment lhs, repetition as RepeatTime counts
    // it) to the times it answers right.
    void FitRepeatCache(float t, int lhs, float repetition) const requires std::same_as<T, float>;
};

typedef AnimationCurveTpl<float> AnimationCurve;
typedef AnimationCurveTpl<Vector3f> AnimationCurveVec3;
typedef AnimationCurveTpl<Quaternionf> AnimationCurveQuat;

// When the key pair forms a step (lhs outSlope or rhs inSlope is +infinity), the value becomes
// the left key's value: per component for Vector3f, all four components for a quaternion when
// any component steps.
void HandleSteppedCurve(const Keyframe& lhs, const Keyframe& rhs, float& value);
void HandleSteppedCurve(const KeyframeVec3& lhs, const KeyframeVec3& rhs, Vector3f& value);
void HandleSteppedCurve(const KeyframeQuat& lhs, const KeyframeQuat& rhs, Quaternionf& value);
// When the key pair forms a step, the tangent becomes +infinity (per component for both vector
// forms).
void HandleSteppedTangent(const Keyframe& lhs, const Keyframe& rhs, float& tangent);
void HandleSteppedTangent(const KeyframeVec3& lhs, const KeyframeVec3& rhs, Vector3f& tangent);
void HandleSteppedTangent(const KeyframeQuat& lhs, const KeyframeQuat& rhs, Quaternionf& tangent);

extern template struct AnimationCurveCache<float>;
extern template struct AnimationCurveCache<Vector3f>;
extern template struct AnimationCurveCache<Quaternionf>;
extern template class AnimationCurveTpl<float>;
// Vector and quaternion curves are instantiated member by member (AnimationCurve.cpp): an
// extern declaration of the whole class would also stop other files from instantiating the
// inline members, which then have no definition anywhere.
#define KYREL_EXTERN_SHARED_CURVE_MEMBERS(T) \
    extern template AnimationCurveTpl<T>::AnimationCurveTpl(); \
    extern template void AnimationCurveTpl<T>::InvalidateCache(); \
    extern template std::pair<float, float> AnimationCurveTpl<T>::GetRange() const; \
    extern template int AnimationCurveTpl<T>::AddKey(const KeyframeType& key); \
    extern template void AnimationCurveTpl<T>::SetPreInfinity(int scriptWrapMode); \
    extern template void AnimationCurveTpl<T>::SetPostInfinity(int scriptWrapMode); \
    extern template int AnimationCurveTpl<T>::FindSegmentIndex(float t) const; \
    extern template T AnimationCurveTpl<T>::EvaluateClamp(float t) const;
KYREL_EXTERN_SHARED_CURVE_MEMBERS(Vector3f)
KYREL_EXTERN_SHARED_CURVE_MEMBERS(Quaternionf)
#undef KYREL_EXTERN_SHARED_CURVE_MEMBERS
