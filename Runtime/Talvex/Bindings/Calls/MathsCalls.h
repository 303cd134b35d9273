/*
 * Lists the signatures of the native maths functions that managed value types call, in the row
 * format of CoreCalls.h, so one row serves both sides. Each list is handed to TALVEX_ICALL_DECLARE
 * right after its definition. Most rows return their result by value, while a few write through a
 * pointer argument. Parameter order is part of the contract, above all where neighbouring
 * parameters have the same type, as with the six floats of Ortho.
 */
#pragma once
// The internal calls of the maths value types (Vector3, Quaternion, Matrix4x4, Bounds, Mathf)
// and the frame time the damping functions read: one definition list per class, shared by
// the engine (MathsBindings.cpp) and the managed side
// (scripting/engine). Values travel by address, results by value.
#include <cstdint>
#include "talvex/calls/TalvexCallLists.h"

namespace KyrelEngine
{
// Declared again here so that the header does not depend on CoreCalls.h; repeating a struct
// declaration is legal. Vector3, Quaternion and Matrix4x4 are also returned by value, so code that
// calls or defines those functions needs their full definitions.
struct Vector3;
struct Quaternion;
struct Matrix4x4;
// Passed only by address, as is Ray. Bounds comes first in the Contains and SqrDistance rows but
// second, after the ray, in the IntersectRay row.
struct Bounds;
struct Ray;
} // namespace KyrelEngine

// OrthoNormalize2 returns void, so its results can reach the caller only through its two pointers;
// the other two rows return a new vector. Slerp also appears in the Quaternion list, where the
// class column keeps the two apart.
#define KYRELENGINE_VECTOR3_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_Vector3, "KyrelEngine.Vector3", INTERNAL_CALL_Internal_OrthoNormalize2, void, (KyrelEngine::Vector3*, KyrelEngine::Vector3*)) \
    CALL(KyrelEngine_Vector3, "KyrelEngine.Vector3", INTERNAL_CALL_RotateTowards, KyrelEngine::Vector3, \
         (KyrelEngine::Vector3*, KyrelEngine::Vector3*, float, float)) \
    CALL(KyrelEngine_Vector3, "KyrelEngine.Vector3", INTERNAL_CALL_Slerp, KyrelEngine::Vector3, (KyrelEngine::Vector3*, KyrelEngine::Vector3*, float))
// A row without parameters still needs its empty parentheses, as get_deltaTime shows in the last
// list, because the parameter list is a macro argument of its own.
TALVEX_ICALL_DECLARE(KYRELENGINE_VECTOR3_INTERNAL_CALLS)

#define KYRELENGINE_QUATERNION_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_Quaternion, "KyrelEngine.Quaternion", INTERNAL_CALL_AngleAxis, KyrelEngine::Quaternion, (float, KyrelEngine::Vector3*)) \
    CALL(KyrelEngine_Quaternion, "KyrelEngine.Quaternion", INTERNAL_CALL_FromToRotation, KyrelEngine::Quaternion, \
         (KyrelEngine::Vector3*, KyrelEngine::Vector3*)) \
    CALL(KyrelEngine_Quaternion, "KyrelEngine.Quaternion", INTERNAL_CALL_Internal_FromEulerRad, KyrelEngine::Quaternion, (KyrelEngine::Vector3*)) \
    CALL(KyrelEngine_Quaternion, "KyrelEngine.Quaternion", INTERNAL_CALL_Inverse, KyrelEngine::Quaternion, (KyrelEngine::Quaternion*)) \
    CALL(KyrelEngine_Quaternion, "KyrelEngine.Quaternion", INTERNAL_CALL_LookRotation, KyrelEngine::Quaternion, \
         (KyrelEngine::Vector3*, KyrelEngine::Vector3*)) \
    CALL(KyrelEngine_Quaternion, "KyrelEngine.Quaternion", INTERNAL_CALL_Slerp, KyrelEngine::Quaternion, \
         (KyrelEngine::Quaternion*, KyrelEngine::Quaternion*, float)) \
    CALL(KyrelEngine_Quaternion, "KyrelEngine.Quaternion", INTERNAL_CALL_Internal_ToEulerRad, KyrelEngine::Vector3, (KyrelEngine::Quaternion*))
TALVEX_ICALL_DECLARE(KYRELENGINE_QUATERNION_INTERNAL_CALLS)

#define KYRELENGINE_MATRIX4X4_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_Matrix4x4, "KyrelEngine.Matrix4x4", INTERNAL_CALL_Invert, bool, (KyrelEngine::Matrix4x4*, KyrelEngine::Matrix4x4*)) \
    CALL(KyrelEngine_Matrix4x4, "KyrelEngine.Matrix4x4", get_isIdentity, bool, (KyrelEngine::Matrix4x4*), Matrix4x4) \
    CALL(KyrelEngine_Matrix4x4, "KyrelEngine.Matrix4x4", INTERNAL_CALL_Inverse, KyrelEngine::Matrix4x4, (KyrelEngine::Matrix4x4*)) \
    CALL(KyrelEngine_Matrix4x4, "KyrelEngine.Matrix4x4", INTERNAL_CALL_TRS, KyrelEngine::Matrix4x4, \
         (KyrelEngine::Vector3*, KyrelEngine::Quaternion*, KyrelEngine::Vector3*)) \
    CALL(KyrelEngine_Matrix4x4, "KyrelEngine.Matrix4x4", INTERNAL_CALL_Transpose, KyrelEngine::Matrix4x4, (KyrelEngine::Matrix4x4*)) \
    CALL(KyrelEngine_Matrix4x4, "KyrelEngine.Matrix4x4", Ortho, KyrelEngine::Matrix4x4, (float, float, float, float, float, float)) \
    CALL(KyrelEngine_Matrix4x4, "KyrelEngine.Matrix4x4", Perspective, KyrelEngine::Matrix4x4, (float, float, float, float))
TALVEX_ICALL_DECLARE(KYRELENGINE_MATRIX4X4_INTERNAL_CALLS)

#define KYRELENGINE_BOUNDS_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_Bounds, "KyrelEngine.Bounds", INTERNAL_CALL_Internal_Contains, bool, (KyrelEngine::Bounds*, KyrelEngine::Vector3*)) \
    CALL(KyrelEngine_Bounds, "KyrelEngine.Bounds", INTERNAL_CALL_Internal_IntersectRay, bool, (KyrelEngine::Ray*, KyrelEngine::Bounds*, float*)) \
    CALL(KyrelEngine_Bounds, "KyrelEngine.Bounds", INTERNAL_CALL_Internal_SqrDistance, float, (KyrelEngine::Bounds*, KyrelEngine::Vector3*))
TALVEX_ICALL_DECLARE(KYRELENGINE_BOUNDS_INTERNAL_CALLS)

#define KYRELENGINE_MATHF_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_Mathf, "KyrelEngine.Mathf", GammaToLinearSpace, float, (float), Mathf)
TALVEX_ICALL_DECLARE(KYRELENGINE_MATHF_INTERNAL_CALLS)

// Implemented with the time services; until then the damping forms without a delta time raise
// System.MissingMethodException naming it.
#define KYRELENGINE_TIME_DELTA_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_Time, "KyrelEngine.Time", get_deltaTime, float, ())
TALVEX_ICALL_DECLARE(KYRELENGINE_TIME_DELTA_INTERNAL_CALLS)
