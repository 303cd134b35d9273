#pragma once
// The curve records of an animation clip besides its rotation curves (QuaternionCurve, in the
// animation area): position and scale curves, float curves of any other property and
// object-reference curves, each with its serialized form.
#include <cstdint>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Serialize/TransferBase.h"
#include "Runtime/Talvex/TalvexScript.h"

// A transform's local positions or scales along a path below the animated root.
struct Vector3Curve
{
    EngineString path;
    AnimationCurveVec3 curve;
    uint32_t bindingHash = 0; // the legacy binding's cache; never serialized

    static const char* GetTypeString() { return "Vector3Curve"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

// Any other float property: attribute of a component of classID (of the script for 114).
struct FloatCurve
{
    AnimationCurve curve;
    EngineString attribute;
    EngineString path;
    int32_t classID = 0;
    PPtr<TalvexScript> script;
    uint32_t bindingHash = 0;

    static const char* GetTypeString() { return "FloatCurve"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct PPtrKeyframe
{
    float time = 0.0f;
    PPtr<Object> value;

    static const char* GetTypeString() { return "PPtrKeyframe"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(time);
        TRANSFER(value);
    }
};

// An object-reference property switched at its keys' times.
struct PPtrCurve
{
    DynamicArray<PPtrKeyframe> curve{kMemDynamicArray};
    EngineString attribute;
    EngineString path;
    int32_t classID = 0;
    PPtr<TalvexScript> script;

    static const char* GetTypeString() { return "PPtrCurve"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};
