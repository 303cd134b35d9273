#pragma once
// A rotation curve of an animation clip: the path of the animated transform and its keys.
// The clip reader and writer hand these to the curve compressor (Meshes area).
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Memory/STLAllocator.h"

struct QuaternionCurve
{
    EngineString path;
    AnimationCurveQuat curve;
    // The legacy binding's cache of the curve's identifier: 0 until computed, never serialized.
    uint32_t bindingHash = 0;

    // The serialized form (curve, then path), defined with the animation clip.
    static const char* GetTypeString() { return "QuaternionCurve"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};
