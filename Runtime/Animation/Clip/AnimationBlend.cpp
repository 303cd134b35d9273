// Blending a legacy Animation's weighted states into one value per bound curve: layer weights
// (higher layers first, each lower one taking what is left), sign-corrected quaternion sums,
// then the additive states on top. Up to 32 active states are cached with one participation
// mask per bound curve, so curves that share a mask share one weight computation.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include "Runtime/Animation/Clip/Animation.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// One cut-off serves three uses: states at or below it are not picked for a blend, a weight total
// at or below it is not divided by, and BlendAllStates leaves out shares this small.
const float kWeightEpsilon = 0.0001f;

// Mode 0 here and mode 1 in BlendsAdditively keep the two sets apart, so a state is not counted in
// both the weighted blend and the additive pass.
bool BlendsActively(const AnimationState& state)
{
    return state.GetClip() != nullptr && state.GetEnabled() && state.GetWeight() > kWeightEpsilon && state.GetBlendMode() == 0;
}

bool BlendsAdditively(const AnimationState& state)
{
    return state.GetClip() != nullptr && state.GetEnabled() && state.GetWeight() > kWeightEpsilon && state.GetBlendMode() == 1;
}

// The cast is unchecked: T must fit the kind of the bound curve at this slot, and the table entry
// must not be null. Callers test the entry itself or the state's mask bit first.
template<class T>
const AnimationCurveTpl<T>& CurveAt(const AnimationState& state, size_t slot)
{
    return *static_cast<const AnimationCurveTpl<T>*>(state.GetCurves()[slot]);
}

template<class T>
T Sample(const AnimationState& state, size_t slot)
{
    return CurveAt<T>(state, slot).EvaluateClamp(state.GetWrappedTime());
}

// Evaluating at the first key's time gives its value exactly.
template<class T>
T FirstKeyValue(const AnimationCurveTpl<T>& curve)
{
    return curve.EvaluateClamp(curve.GetRange().first);
}

// A weighted sum of differing rotations is shorter than unit length and has to be scaled back
// before it is a rotation again. Inputs that cancel out leave almost no length to divide by, so
// identity is returned instead.
Quaternionf NormalizedOrIdentity(const Quaternionf& q)
{
    const float length = std::sqrt(Dot(q, q));
    return length < 0.00001f ? Quaternionf(0, 0, 0, 1) : Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
}

// Valid only for position, rotation and scale curves, because the static_cast does not check that
// the target is a Transform. Callers look at the kind first.
Transform& TransformOf(const LegacyBoundCurve& curve)
{
    return *static_cast<Transform*>(curve.targetObject);
}

// Scratch that stays on the stack for the usual state counts.
template<class T, int N = 64>
class Scratch
{
public:
    // A count of 64 still fits the local array; 65 allocates. The plain element types used here
    // start uninitialised, so fill an entry before reading it.
    explicit Scratch(size_t count) : m_Heap(count > N ? new T[count] : nullptr), m_Data(count > N ? m_Heap.get() : m_Local) {}
    T& operator[](size_t i) { return m_Data[i]; }
    T* Get() { return m_Data; }

private:
    T m_Local[N];
    // Must stay declared before m_Data: members are initialised in declaration order, and m_Data
    // reads m_Heap.get().
    std::unique_ptr<T[]> m_Heap;
    T* m_Data;
};

// Tells the kind 5 and 6 targets of a pass that they were written.
class FieldNotifier
{
public:
    // Call this after the value is stored. A target is announced only once a curve with a
    // different target follows, so a run of curves on one object costs one AwakeAfterLoad. Three
    // curves on A and then one on B give one call for A here and one for B from the destructor.
    void Written(const LegacyBoundCurve& curve)
    {
        const int kind = curve.GetKind();
        if (kind != LegacyBoundCurve::kFloat && kind != LegacyBoundCurve::kBool)
            return;
        if (m_Last != nullptr && m_Last != curve.targetObject)
            m_Last->AwakeAfterLoad(kDefaultAwake);
        m_Last = curve.targetObject;
    }
    // Announces the last target, which no later curve would trigger. The notifier therefore has to
    // live across the whole slot loop.
    ~FieldNotifier()
    {
        if (m_Last != nullptr)
            m_Last->AwakeAfterLoad(kDefaultAwake);
    }

private:
    Object* m_Last = nullptr;
};

// Transform values go straight into the bound fields; the notification after the sample
// announces them.
void StoreVector(LegacyBoundCurve& curve, const Vector3f& value)
{
    *reinterpret_cast<Vector3f*>(curve.target) = value;
    // Comes after the write so that UpdateScaleKind works from the new scale.
    if (curve.GetKind() == LegacyBoundCurve::kScale)
        TransformOf(curve).UpdateScaleKind();
}

void StoreRotation(LegacyBoundCurve& curve, const Quaternionf& value)
{
    *reinterpret_cast<Quaternionf*>(curve.target) = value;
}
} // namespace

// Turns raw state weights into shares that add up to one, or stay all zero when no state takes
// part. States must come ordered by layer, highest first, and weights needs room for count
// entries. Non-participants get 0, so the result can be indexed by state number. With 0.6 on an
// upper layer and 1.0 on the one below, the factors are 1 and 0.4 and the shares 0.6 and 0.4.
void ComputeLayerWeights(AnimationState* const* states, const bool* participation, int count, float* weights)
{
    if (count <= 0)
        return;
    // The braces matter: with parentheses this line would declare a function.
    Scratch<int> group{size_t(count)};
    Scratch<float> groupSum{size_t(count) + 1};
    for (int i = 0; i <= count; ++i)
        groupSum[size_t(i)] = 0.0f;
    int g = 0;
    int previousLayer = states[0]->GetLayer();
    for (int k = 0; k < count; ++k)
    {
        const AnimationState& state = *states[k];
        if (participation[k])
        {
            if (state.GetLayer() != previousLayer)
                ++g;
            group[size_t(k)] = g;
            groupSum[size_t(g)] += state.GetWeight();
            weights[k] = state.GetWeight();
        }
        else
            weights[k] = 0.0f;
        previousLayer = state.GetLayer();
    }
    Scratch<float> factor{size_t(g) + 1};
    float remaining = 1.0f;
    for (int i = 0; i <= g; ++i)
    {
        // A group adding up to more than one is scaled down to fit, while a smaller sum is left
        // alone so that later groups get the rest. Two states of weight 1 in the first group get
        // 0.5 each.
        factor[size_t(i)] = remaining / std::max(groupSum[size_t(i)], 1.0f);
        // A sum of 1.5 would leave -0.5 without the clamp, and later groups would then be
        // subtracted.
        remaining = std::max(remaining - remaining * groupSum[size_t(i)], 0.0f);
    }
    float total = 0.0f;
    for (int k = 0; k < count; ++k)
    {
        if (participation[k])
            weights[k] *= factor[size_t(group[size_t(k)])];
        total += weights[k];
    }
    // A lone state of weight 0.3 is scaled up to 1 and sets its full value instead of pulling the
    // curve towards zero. With no participants the total is 0, and the zero scale avoids a
    // division by zero.
    const float scale = total > kWeightEpsilon ? 1.0f / total : 0.0f;
    for (int k = 0; k < count; ++k)
        weights[k] *= scale;
}

// Gathers the states for BlendActiveStates and rebuilds the masks when the list of pointers or its
// length differs. A weight that changes within the same list needs no rebuild, since weights are
// read during the blend. False means there are more active states than the cache holds;
// BlendAllStates has no such limit.
bool UpdateActiveStateCache(Animation& animation)
{
    Animation::States& states = animation.GetStates();
    AnimationState** cache = animation.GetActiveStates();
    int count = 0;
    bool changed = false;
    for (size_t i = 0; i < states.size(); ++i)
    {
        if (!BlendsActively(*states[i]))
            continue;
        if (count == Animation::kActiveStateCacheSize)
            return false;
        changed = changed || cache[count] != states[i];
        cache[count++] = states[i];
    }
    // The count has to be compared too: going from A, B, C to A, B leaves every visited entry
    // matching.
    if (!changed && count == animation.GetActiveStateCount())
        return true;
    animation.SetActiveStateCount(count);
    std::vector<LegacyBoundCurve>& bound = animation.GetBoundCurves();
    for (size_t slot = 0; slot < bound.size(); ++slot)
    {
        // Bit k stands for cache[k], so a mask is only meaningful with the cache order it was
        // built from. If the first and third states have a curve for this slot, the mask is 1 + 4
        // = 5.
        uint32_t mask = 0;
        for (int k = 0; k < count; ++k)
            if (cache[k]->GetCurves() != nullptr && cache[k]->GetCurves()[slot] != nullptr)
                mask |= 1u << k;
        bound[slot].stateMask = mask;
    }
    return true;
}

// Relies on the cache and masks from UpdateActiveStateCache. Only the latest weight set is kept,
// so masks 5, 5, 3, 5 along the curve list cost three computations, not two.
void BlendActiveStates(Animation& animation)
{
    std::vector<LegacyBoundCurve>& bound = animation.GetBoundCurves();
    AnimationState** cache = animation.GetActiveStates();
    const int count = animation.GetActiveStateCount();
    float weights[Animation::kActiveStateCacheSize];
    bool participation[Animation::kActiveStateCacheSize];
    uint32_t weightsMask = 0;
    bool haveWeights = false;
    FieldNotifier notifier;
    for (size_t slot = 0; slot < bound.size(); ++slot)
    {
        LegacyBoundCurve& curve = bound[slot];
        const uint32_t mask = curve.stateMask;
        // With no cached state driving the curve, it is left unwritten and its target keeps its
        // current value.
        if (mask == 0 || curve.GetKind() == LegacyBoundCurve::kUnbound)
            continue;
        if (!haveWeights || mask != weightsMask)
        {
            for (int k = 0; k < count; ++k)
                participation[k] = (mask >> k) & 1u;
            ComputeLayerWeights(cache, participation, count, weights);
            weightsMask = mask;
            haveWeights = true;
        }
        switch (curve.GetKind())
        {
            case LegacyBoundCurve::kPosition:
            case LegacyBoundCurve::kScale:
            {
                Vector3f sum(0, 0, 0);
                // The shares already add up to one, so the sum needs no final division.
                for (int k = 0; k < count; ++k)
                    if ((mask >> k) & 1u)
                        sum += Sample<Vector3f>(*cache[k], slot) * weights[k];
                StoreVector(curve, sum);
                break;
            }
            case LegacyBoundCurve::kRotation:
            {
                Quaternionf sum(0, 0, 0, 0);
                for (int k = 0; k < count; ++k)
                {
                    if (!((mask >> k) & 1u))
                        continue;
                    Quaternionf q = Sample<Quaternionf>(*cache[k], slot);
                    // q and -q are the same rotation, yet equal shares of them would add up to
                    // zero. The first sample meets a zero sum, whose dot product is 0, and is kept
                    // as it is.
                    if (Dot(q, sum) < 0.0f)
                        q = q * -1.0f;
                    sum = sum + q * weights[k];
                }
                StoreRotation(curve, NormalizedOrIdentity(sum));
                break;
            }
            default:
            {
                float sum = 0.0f;
                for (int k = 0; k < count; ++k)
                    if ((mask >> k) & 1u)
                        sum += Sample<float>(*cache[k], slot) * weights[k];
                SetBoundCurveFloat(curve, sum);
                notifier.Written(curve);
                break;
            }
        }
    }
}

// Does the same blend without cache or masks: each state is tested again for each curve and the
// weights are recomputed every time. That costs more but works for any number of states.
void BlendAllStates(Animation& animation)
{
    std::vector<LegacyBoundCurve>& bound = animation.GetBoundCurves();
    Animation::States& states = animation.GetStates();
    const int count = int(states.size());
    Scratch<float> weights(states.size());
    Scratch<bool> participation(states.size());
    FieldNotifier notifier;
    for (size_t slot = 0; slot < bound.size(); ++slot)
    {
        LegacyBoundCurve& curve = bound[slot];
        if (curve.GetKind() == LegacyBoundCurve::kUnbound)
            continue;
        for (int k = 0; k < count; ++k)
            participation[size_t(k)] = BlendsActively(*states[size_t(k)]) && states[size_t(k)]->GetCurves() != nullptr && states[size_t(k)]->GetCurves()[slot] != nullptr;
        ComputeLayerWeights(states.data(), participation.Get(), count, weights.Get());
        // A participant can still end up with no share, for instance below a layer that used up
        // the full weight; skipping it saves a sample. If nobody contributes, any stays false and
        // the bound value is not overwritten with zero.
        auto contributes = [&](int k) { return participation[size_t(k)] && weights[size_t(k)] > kWeightEpsilon; };
        bool any = false;
        switch (curve.GetKind())
        {
            case LegacyBoundCurve::kPosition:
            case LegacyBoundCurve::kScale:
            {
                Vector3f sum(0, 0, 0);
                // The comma operator keeps both assignments under the if.
                for (int k = 0; k < count; ++k)
                    if (contributes(k))
                        sum += Sample<Vector3f>(*states[size_t(k)], slot) * weights[size_t(k)], any = true;
                if (any)
                    StoreVector(curve, sum);
                break;
            }
            case LegacyBoundCurve::kRotation:
            {
                Quaternionf sum(0, 0, 0, 0);
                for (int k = 0; k < count; ++k)
                {
                    if (!contributes(k))
                        continue;
                    Quaternionf q = Sample<Quaternionf>(*states[size_t(k)], slot);
                    if (Dot(q, sum) < 0.0f)
                        q = q * -1.0f;
                    sum = sum + q * weights[size_t(k)];
                    any = true;
                }
                if (any)
                    StoreRotation(curve, NormalizedOrIdentity(sum));
                break;
            }
            default:
            {
                float sum = 0.0f;
                for (int k = 0; k < count; ++k)
                    if (contributes(k))
                        sum += Sample<float>(*states[size_t(k)], slot) * weights[size_t(k)], any = true;
                if (any)
                {
                    SetBoundCurveFloat(curve, sum);
                    notifier.Written(curve);
                }
                break;
            }
        }
    }
}

// Run this after the weighted blend, because it starts from the transform's present local values
// and writes the result back. Each weight is only clamped to 0..1, with no layer sharing or
// normalising, so several additive states add up in full.
void BlendAdditiveStates(Animation& animation)
{
    Animation::States& states = animation.GetStates();
    Scratch<AnimationState*> additive(states.size());
    size_t count = 0;
    for (AnimationState* state : states)
        if (BlendsAdditively(*state) && state->GetCurves() != nullptr)
            additive[count++] = state;
    if (count == 0)
        return;
    std::vector<LegacyBoundCurve>& bound = animation.GetBoundCurves();
    for (size_t slot = 0; slot < bound.size(); ++slot)
    {
        LegacyBoundCurve& curve = bound[slot];
        const int kind = curve.GetKind();
        // The range test needs position, rotation and scale to stay consecutive kinds, with
        // rotation between the other two.
        if (kind < LegacyBoundCurve::kPosition || kind > LegacyBoundCurve::kScale)
            continue;
        Transform& transform = TransformOf(curve);
        bool any = false;
        if (kind == LegacyBoundCurve::kRotation)
        {
            Quaternionf r = transform.GetLocalRotation();
            for (size_t i = 0; i < count; ++i)
            {
                const AnimationState& state = *additive[i];
                if (state.GetCurves()[slot] == nullptr)
                    continue;
                const float a = std::clamp(state.GetWeight(), 0.0f, 1.0f);
                const AnimationCurveQuat& source = CurveAt<Quaternionf>(state, slot);
                const Quaternionf first = FirstKeyValue(source);
                // For unit keys the conjugate is the inverse, so this leaves only the turn made
                // since the first key.
                Quaternionf d = Quaternionf(-first.x, -first.y, -first.z, first.w) * source.EvaluateClamp(state.GetWrappedTime());
                // Picks the shorter way round. It also keeps w from going negative in the blend
                // below, so the length there cannot come near zero for unit keys.
                if (d.w < 0.0f)
                    d = d * -1.0f;
                // Blends from identity towards d. For a 90 degree turn about y and a weight of
                // 0.5, d is (0, 0.707, 0, 0.707) and l is (0, 0.354, 0, 0.854), which normalises
                // to a 45 degree turn.
                Quaternionf l(a * d.x, a * d.y, a * d.z, (1.0f - a) + a * d.w);
                const float length = std::sqrt(Dot(l, l));
                l = Quaternionf(l.x / length, l.y / length, l.z / length, l.w / length);
                // Quaternion products do not commute, so the order of the additive states affects
                // the result.
                r = r * l;
                any = true;
            }
            if (any)
                StoreRotation(curve, NormalizedOrIdentity(r));
        }
        else
        {
            Vector3f value = kind == LegacyBoundCurve::kPosition ? transform.GetLocalPosition() : transform.GetLocalScale();
            for (size_t i = 0; i < count; ++i)
            {
                const AnimationState& state = *additive[i];
                if (state.GetCurves()[slot] == nullptr)
                    continue;
                const float a = std::clamp(state.GetWeight(), 0.0f, 1.0f);
                const AnimationCurveVec3& source = CurveAt<Vector3f>(state, slot);
                // Scale is offset as well, not multiplied: a first key of 1, a current value of
                // 1.5 and a weight of 0.5 add 0.25.
                value += (source.EvaluateClamp(state.GetWrappedTime()) - FirstKeyValue(source)) * a;
                any = true;
            }
            if (any)
                StoreVector(curve, value);
        }
    }
}
