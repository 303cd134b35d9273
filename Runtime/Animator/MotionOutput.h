#pragma once
// The root motion one clip (or a blend of clips, or a layer) yields in a frame, with the
// transforms root-motion features need, and its reset, copy, blend and cross-fade. Four groups
// of fields take part only under their conditions: the delta (generic motion, or a human
// layer with the body), the motion transforms (generic motion), the previous body and feet (a
// human layer with every leg muscle) and the match target (a human layer with the body).
#include <cstdint>
#include "Runtime/Animator/AnimatorValueTypes.h"
#include "Runtime/Animator/Human.h"

namespace stridex
{
namespace animation
{
struct MotionOutput
{
    xform m_DX;
    xform m_MotionX;
    xform m_MotionStartX;
    xform m_MotionStopX;
    xform m_PrevRootX;
    xform m_PrevLeftFootX;
    xform m_PrevRightFootX;
    xform m_TargetX;
    float m_GravityWeight = 0.0f;
};

void ResetMotionOutput(MotionOutput& output);
void CopyMotionOutput(MotionOutput& dst, const MotionOutput& src, bool genericMotion, bool human, const human::HumanPoseMask& mask);
void BlendMotionOutputs(MotionOutput& dst, const MotionOutput* const* sources, const float* weights, uint32_t count, bool genericMotion,
                        bool human, const human::HumanPoseMask& mask);
// From dst toward src by w; w >= 1 copies.
void LerpMotionOutput(MotionOutput& dst, const MotionOutput& src, bool genericMotion, bool human, const human::HumanPoseMask& mask,
                      float w);
} // namespace animation
} // namespace stridex
