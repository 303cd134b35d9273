#pragma once
// A rotation curve of an animation clip: the path of the animated transform and its keys.
// The clip reader and writer hand these to the curve compressor (Meshes area).
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Memory/STLAllocator.h"

struct QuaternionCurve
{
    EngineString path;
    AnimationCurveQuat curve;
};
