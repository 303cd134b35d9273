/*
 * Copies, blends and cross-fades root motion results for the transforms that the layer's kind and
 * mask make relevant. ActiveGroups turns the flags into four switches, and ForEachActive applies a
 * small operation to the matching transforms of two outputs, so the three operations share one
 * definition of which field belongs to which group. The gravity weight is a plain float outside
 * that walk and follows the delta group in all three.
 */
#include "Runtime/Animator/MotionOutput.h"
#include <algorithm>
#include "Runtime/Animator/AnimatorMath.h"

namespace stridex
{
namespace animation
{
using namespace math;

namespace
{
struct Groups
{
    bool delta = false;
    bool motion = false;
    bool feet = false;
    bool target = false;
};

Groups ActiveGroups(bool genericMotion, bool human, const human::HumanPoseMask& mask)
{
    Groups g;
    const bool body = human && mask.Test(human::kMaskRootBit);
    g.delta = genericMotion || body;
    g.motion = genericMotion;
    g.feet = human && human::MaskHasAllLegMuscles(mask);
    g.target = body;
    return g;
}

// f(transform of dst, transform of src) for every transform of the active groups.
template<class Dst, class Src, class F>
void ForEachActive(const Groups& g, Dst& dst, Src& src, F&& f)
{
    // A transform added here also needs a place in the clearing list of BlendMotionOutputs, or its
    // blend would start from old values.
    if (g.delta)
        f(dst.m_DX, src.m_DX);
    if (g.motion)
    {
        f(dst.m_MotionX, src.m_MotionX);
        f(dst.m_MotionStartX, src.m_MotionStartX);
        f(dst.m_MotionStopX, src.m_MotionStopX);
    }
    if (g.feet)
    {
        f(dst.m_PrevRootX, src.m_PrevRootX);
        f(dst.m_PrevLeftFootX, src.m_PrevLeftFootX);
        f(dst.m_PrevRightFootX, src.m_PrevRightFootX);
    }
    if (g.target)
        f(dst.m_TargetX, src.m_TargetX);
}
} // namespace

void ResetMotionOutput(MotionOutput& output)
{
    output = MotionOutput();
}

void CopyMotionOutput(MotionOutput& dst, const MotionOutput& src, bool genericMotion, bool human, const human::HumanPoseMask& mask)
{
    const Groups g = ActiveGroups(genericMotion, human, mask);
    // Inactive fields of dst keep their old values.
    ForEachActive(g, dst, src, [](xform& d, const xform& s) { d = s; });
    if (g.delta)
        dst.m_GravityWeight = src.m_GravityWeight;
}

void BlendMotionOutputs(MotionOutput& dst, const MotionOutput* const* sources, const float* weights, uint32_t count, bool genericMotion,
                        bool human, const human::HumanPoseMask& mask)
{
    if (!genericMotion && !human)
        return;
    // Rotations are summed, so they start from a zero quaternion; an identity would count as an
    // extra source. Inactive transforms are cleared too and stay that way.
    xform cleared;
    cleared.q = float4{};
    for (xform* x : {&dst.m_DX, &dst.m_MotionX, &dst.m_MotionStartX, &dst.m_MotionStopX, &dst.m_PrevRootX, &dst.m_PrevLeftFootX,
                     &dst.m_PrevRightFootX, &dst.m_TargetX})
        *x = cleared;
    dst.m_GravityWeight = 0.0f;
    const Groups g = ActiveGroups(genericMotion, human, mask);
    float total = 0.0f;
    for (uint32_t i = 0; i < count; ++i)
    {
        const float w = weights[i];
        total += w;
        ForEachActive(g, dst, *sources[i], [w](xform& d, const xform& s)
                      {
                          d.t = d.t + s.t * w;
                          // q and -q are one rotation, so each source is flipped to the side of
                          // the sum; otherwise equal rotations could cancel. Scale is not blended.
                          d.q = d.q + s.q * (HemisphereSign(d.q, s.q) * w);
                      });
        if (g.delta)
            dst.m_GravityWeight += w * sources[i]->m_GravityWeight;
    }
    // Weight missing from 1 goes to the identity rotation: weights adding up to 0.6 put 0.4 into
    // w. Translations need no such step, as the missing share counts as zero.
    const float rest = std::clamp(1.0f - total, 0.0f, 1.0f);
    ForEachActive(g, dst, dst, [rest](xform& d, const xform&)
                  {
                      d.q.w += rest;
                      d.q = QuatNormalize(d.q);
                  });
    // Gravity is a true average instead: weights 0.3 and 0.3 on values 1 and 0 give 0.3 / 0.6 =
    // 0.5.
    if (g.delta && total > 0.0f)
        dst.m_GravityWeight /= total;
}

void LerpMotionOutput(MotionOutput& dst, const MotionOutput& src, bool genericMotion, bool human, const human::HumanPoseMask& mask,
                      float w)
{
    if (w >= 1.0f)
    {
        CopyMotionOutput(dst, src, genericMotion, human, mask);
        return;
    }
    const Groups g = ActiveGroups(genericMotion, human, mask);
    // Unlike the blend, this interpolates scale as well.
    ForEachActive(g, dst, src, [w](xform& d, const xform& s)
                  {
                      d.t = d.t + (s.t - d.t) * w;
                      d.q = QuatNormalize(d.q + (s.q * HemisphereSign(d.q, s.q) - d.q) * w);
                      d.s = d.s + (s.s - d.s) * w;
                  });
    if (g.delta)
        dst.m_GravityWeight = dst.m_GravityWeight + (src.m_GravityWeight - dst.m_GravityWeight) * w;
}
} // namespace animation
} // namespace stridex
