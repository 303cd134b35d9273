/*
 * Lists the native functions behind the managed Camera and Shader classes as macro tables, so that
 * one table can produce declarations here and serve other expansions elsewhere. Each row carries a
 * native class token, the managed class name, the method, its return type and its parameter list.
 * Calls on a camera take the managed object first, while the main camera, camera count and camera
 * array calls take no instance. Structs go in through pointers; results come back through a
 * pointer or by value, depending on the row.
 */
#pragma once
// The internal calls of KyrelEngine.Camera and Shader, bound by Runtime/Rendering/CameraBindings.cpp
// and called by the managed side (scripting/engine/Camera.h).
// Conventions as in Runtime/Talvex/Bindings/Calls/CoreCalls.h; managed enums travel as int32_t.
#include <cstdint>
#include "talvex/calls/TalvexCallLists.h"

namespace KyrelEngine
{
// Forward declarations are enough because the rows only name these types in function signatures.
// Rect, Color and Matrix4x4 appear as pointers, while Vector3 and Ray are also returned by value,
// so code that defines or calls those functions needs their full definitions.
struct Vector3;
struct Matrix4x4;
struct Rect;
struct Color;
struct Ray;
} // namespace KyrelEngine

// CALL must accept both five and six arguments: rows built from the camera object and plain
// numbers or bools end with an extra class token, while rows with engine structs, arrays, strings,
// a second object or a returned object do not. The signature must agree with the native definition
// and the managed caller. Masks travel as int32_t, so a mask with all 32 bits set, 0xFFFFFFFF,
// arrives as -1. Every row but the last needs its closing backslash, and a line comment between
// rows would swallow the rest of the table, since lines are joined before comments are removed.
#define KYRELENGINE_CAMERA_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", get_fieldOfView, float, (TalvexObject*), Camera) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", set_fieldOfView, void, (TalvexObject*, float), Camera) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", get_nearClipPlane, float, (TalvexObject*), Camera) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", set_nearClipPlane, void, (TalvexObject*, float), Camera) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", get_farClipPlane, float, (TalvexObject*), Camera) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", set_farClipPlane, void, (TalvexObject*, float), Camera) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", get_hdr, bool, (TalvexObject*), Camera) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", get_orthographicSize, float, (TalvexObject*), Camera) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", set_orthographicSize, void, (TalvexObject*, float), Camera) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", get_orthographic, bool, (TalvexObject*), Camera) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", set_orthographic, void, (TalvexObject*, bool), Camera) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", get_transparencySortMode, int32_t, (TalvexObject*), Camera) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", set_transparencySortMode, void, (TalvexObject*, int32_t), Camera) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", get_depth, float, (TalvexObject*), Camera) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", set_depth, void, (TalvexObject*, float), Camera) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", get_aspect, float, (TalvexObject*), Camera) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", get_cullingMask, int32_t, (TalvexObject*), Camera) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", set_cullingMask, void, (TalvexObject*, int32_t), Camera) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", get_eventMask, int32_t, (TalvexObject*), Camera) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", set_eventMask, void, (TalvexObject*, int32_t), Camera) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", INTERNAL_set_backgroundColor, void, (TalvexObject*, KyrelEngine::Color*)) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", INTERNAL_get_rect, void, (TalvexObject*, KyrelEngine::Rect*)) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", INTERNAL_set_rect, void, (TalvexObject*, KyrelEngine::Rect*)) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", INTERNAL_get_pixelRect, void, (TalvexObject*, KyrelEngine::Rect*)) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", get_targetTexture, TalvexObject*, (TalvexObject*)) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", set_targetTexture, void, (TalvexObject*, TalvexObject*)) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", INTERNAL_get_worldToCameraMatrix, void, (TalvexObject*, KyrelEngine::Matrix4x4*)) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", INTERNAL_get_projectionMatrix, void, (TalvexObject*, KyrelEngine::Matrix4x4*)) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", get_clearFlags, int32_t, (TalvexObject*), Camera) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", set_clearFlags, void, (TalvexObject*, int32_t), Camera) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", INTERNAL_CALL_WorldToScreenPoint, KyrelEngine::Vector3, (TalvexObject*, KyrelEngine::Vector3*)) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", INTERNAL_CALL_WorldToViewportPoint, KyrelEngine::Vector3, (TalvexObject*, KyrelEngine::Vector3*)) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", INTERNAL_CALL_ViewportToWorldPoint, KyrelEngine::Vector3, (TalvexObject*, KyrelEngine::Vector3*)) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", INTERNAL_CALL_ScreenToWorldPoint, KyrelEngine::Vector3, (TalvexObject*, KyrelEngine::Vector3*)) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", INTERNAL_CALL_ScreenToViewportPoint, KyrelEngine::Vector3, (TalvexObject*, KyrelEngine::Vector3*)) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", INTERNAL_CALL_ViewportPointToRay, KyrelEngine::Ray, (TalvexObject*, KyrelEngine::Vector3*)) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", INTERNAL_CALL_ScreenPointToRay, KyrelEngine::Ray, (TalvexObject*, KyrelEngine::Vector3*)) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", get_main, TalvexObject*, ()) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", get_allCamerasCount, int32_t, (), Camera) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", GetAllCameras, int32_t, (TalvexArray*)) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", RenderWithShader, void, (TalvexObject*, TalvexObject*, TalvexString*)) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", CopyFrom, void, (TalvexObject*, TalvexObject*)) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", get_depthTextureMode, int32_t, (TalvexObject*), Camera) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", set_depthTextureMode, void, (TalvexObject*, int32_t), Camera)
// The table's name is passed without parentheses, so the preprocessor does not expand it at this
// point and the declaring macro can supply its own CALL. No semicolon follows, so the expansion
// has to bring any it needs.
TALVEX_ICALL_DECLARE(KYRELENGINE_CAMERA_INTERNAL_CALLS)

#define KYRELENGINE_SHADER_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_Shader, "KyrelEngine.Shader", PropertyToID, int32_t, (TalvexString*), Shader)
TALVEX_ICALL_DECLARE(KYRELENGINE_SHADER_INTERNAL_CALLS)
