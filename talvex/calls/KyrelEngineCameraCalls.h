/*
 * Lists the script-facing internal calls of five engine classes as X-macros, one CALL entry per
 * method, and produces no code until a list is handed to an expander. Each entry carries a class
 * token, the managed class name, the method, the return type and a parenthesised parameter list.
 * TALVEX_ICALL_DECLARE turns a list into typed callers, and TALVEX_ICALL_BIND ties the same
 * entries to engine functions. For PropertyToID that means the registered name
 * "KyrelEngine.Shader::PropertyToID" and the body KyrelEngine_Shader_PropertyToID. Because both
 * sides expand one list, changing a signature here changes what each of them must match.
 */
#pragma once
// The internal calls of KyrelEngine.Camera, Shader, Renderer, Texture3D and ComputeBuffer: one
// definition list per class, shared by the engine (Runtime/Rendering/CameraBindings.cpp,
// Runtime/Meshes/RendererBindings.cpp, Runtime/Shaders/TextureComputeBindings.cpp) and the
// managed side (scripting/engine/Camera.h, scripting/engine/TextureCompute.h).
// Conventions as in KyrelEngineCoreCalls.h; managed enums travel as int32_t.
#include <cstdint>
#include "talvex/TalvexCalls.h"

namespace KyrelEngine
{
// Forward declarations are enough here, because the lists only name these types in function
// signatures. Color, Rect and Matrix4x4 appear behind pointers, while Vector3 and Ray are also
// returned by value, so code that defines or calls such a function needs their full definitions
// first.
struct Vector3;
struct Matrix4x4;
struct Rect;
struct Color;
struct Ray;
} // namespace KyrelEngine

// The first TalvexObject* is the camera itself; get_main, get_allCamerasCount and GetAllCameras
// take no camera. Structs are passed by pointer, and the INTERNAL_get_ entries return void and
// take a pointer for the result, whereas the INTERNAL_CALL_ entries return their Vector3 or Ray by
// value. Not each property has both directions: hdr, aspect, pixelRect and the two matrices have
// only a getter, backgroundColor only a setter. No entry names a script class as a sixth argument,
// so TALVEX_ICALL_WRAPPER expands to nothing for this list and a forward has to be written by
// hand.
#define KYRELENGINE_CAMERA_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", get_fieldOfView, float, (TalvexObject*)) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", set_fieldOfView, void, (TalvexObject*, float)) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", get_nearClipPlane, float, (TalvexObject*)) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", set_nearClipPlane, void, (TalvexObject*, float)) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", get_farClipPlane, float, (TalvexObject*)) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", set_farClipPlane, void, (TalvexObject*, float)) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", get_hdr, bool, (TalvexObject*)) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", get_orthographicSize, float, (TalvexObject*)) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", set_orthographicSize, void, (TalvexObject*, float)) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", get_orthographic, bool, (TalvexObject*)) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", set_orthographic, void, (TalvexObject*, bool)) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", get_transparencySortMode, int32_t, (TalvexObject*)) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", set_transparencySortMode, void, (TalvexObject*, int32_t)) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", get_depth, float, (TalvexObject*)) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", set_depth, void, (TalvexObject*, float)) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", get_aspect, float, (TalvexObject*)) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", get_cullingMask, int32_t, (TalvexObject*)) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", set_cullingMask, void, (TalvexObject*, int32_t)) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", get_eventMask, int32_t, (TalvexObject*)) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", set_eventMask, void, (TalvexObject*, int32_t)) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", INTERNAL_set_backgroundColor, void, (TalvexObject*, KyrelEngine::Color*)) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", INTERNAL_get_rect, void, (TalvexObject*, KyrelEngine::Rect*)) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", INTERNAL_set_rect, void, (TalvexObject*, KyrelEngine::Rect*)) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", INTERNAL_get_pixelRect, void, (TalvexObject*, KyrelEngine::Rect*)) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", get_targetTexture, TalvexObject*, (TalvexObject*)) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", set_targetTexture, void, (TalvexObject*, TalvexObject*)) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", INTERNAL_get_worldToCameraMatrix, void, (TalvexObject*, KyrelEngine::Matrix4x4*)) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", INTERNAL_get_projectionMatrix, void, (TalvexObject*, KyrelEngine::Matrix4x4*)) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", get_clearFlags, int32_t, (TalvexObject*)) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", set_clearFlags, void, (TalvexObject*, int32_t)) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", INTERNAL_CALL_WorldToScreenPoint, KyrelEngine::Vector3, (TalvexObject*, KyrelEngine::Vector3*)) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", INTERNAL_CALL_WorldToViewportPoint, KyrelEngine::Vector3, (TalvexObject*, KyrelEngine::Vector3*)) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", INTERNAL_CALL_ViewportToWorldPoint, KyrelEngine::Vector3, (TalvexObject*, KyrelEngine::Vector3*)) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", INTERNAL_CALL_ScreenToWorldPoint, KyrelEngine::Vector3, (TalvexObject*, KyrelEngine::Vector3*)) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", INTERNAL_CALL_ScreenToViewportPoint, KyrelEngine::Vector3, (TalvexObject*, KyrelEngine::Vector3*)) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", INTERNAL_CALL_ViewportPointToRay, KyrelEngine::Ray, (TalvexObject*, KyrelEngine::Vector3*)) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", INTERNAL_CALL_ScreenPointToRay, KyrelEngine::Ray, (TalvexObject*, KyrelEngine::Vector3*)) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", get_main, TalvexObject*, ()) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", get_allCamerasCount, int32_t, ()) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", GetAllCameras, int32_t, (TalvexArray*)) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", RenderWithShader, void, (TalvexObject*, TalvexObject*, TalvexString*)) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", CopyFrom, void, (TalvexObject*, TalvexObject*)) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", get_depthTextureMode, int32_t, (TalvexObject*)) \
    CALL(KyrelEngine_Camera, "KyrelEngine.Camera", set_depthTextureMode, void, (TalvexObject*, int32_t))

// A single entry without an object in front: the string is the whole input. A further entry needs
// a backslash at the end of the line before it, or the macro ends early.
#define KYRELENGINE_SHADER_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_Shader, "KyrelEngine.Shader", PropertyToID, int32_t, (TalvexString*))

// Material arrays travel as plain TalvexArray*, so the signature check at binding can't notice a
// wrong element type; both sides must agree on it themselves. sharedMaterial and sortingLayerID
// can only be read through this list, while material, sharedMaterials and sortingOrder can also be
// set.
#define KYRELENGINE_RENDERER_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_Renderer, "KyrelEngine.Renderer", get_enabled, bool, (TalvexObject*)) \
    CALL(KyrelEngine_Renderer, "KyrelEngine.Renderer", set_enabled, void, (TalvexObject*, bool)) \
    CALL(KyrelEngine_Renderer, "KyrelEngine.Renderer", get_material, TalvexObject*, (TalvexObject*)) \
    CALL(KyrelEngine_Renderer, "KyrelEngine.Renderer", set_material, void, (TalvexObject*, TalvexObject*)) \
    CALL(KyrelEngine_Renderer, "KyrelEngine.Renderer", get_sharedMaterial, TalvexObject*, (TalvexObject*)) \
    CALL(KyrelEngine_Renderer, "KyrelEngine.Renderer", get_sharedMaterials, TalvexArray*, (TalvexObject*)) \
    CALL(KyrelEngine_Renderer, "KyrelEngine.Renderer", set_sharedMaterials, void, (TalvexObject*, TalvexArray*)) \
    CALL(KyrelEngine_Renderer, "KyrelEngine.Renderer", get_materials, TalvexArray*, (TalvexObject*)) \
    CALL(KyrelEngine_Renderer, "KyrelEngine.Renderer", get_sortingLayerID, int32_t, (TalvexObject*)) \
    CALL(KyrelEngine_Renderer, "KyrelEngine.Renderer", get_sortingOrder, int32_t, (TalvexObject*)) \
    CALL(KyrelEngine_Renderer, "KyrelEngine.Renderer", set_sortingOrder, void, (TalvexObject*, int32_t))

// Internal_Create takes four int32_t in a row, so swapping two of them still compiles; the order
// is a contract between caller and body. A method name may stand only once in a list, as the
// registered name holds no parameter types to tell overloads apart.
#define KYRELENGINE_TEXTURE3D_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_Texture3D, "KyrelEngine.Texture3D", Internal_Create, void, (TalvexObject*, int32_t, int32_t, int32_t, int32_t, bool)) \
    CALL(KyrelEngine_Texture3D, "KyrelEngine.Texture3D", SetPixels, void, (TalvexObject*, TalvexArray*, int32_t)) \
    CALL(KyrelEngine_Texture3D, "KyrelEngine.Texture3D", Apply, void, (TalvexObject*, bool))

// InitBuffer and CopyCount also have neighbouring parameters of one type, three integers and two
// objects, where only the order tells them apart. The compiler checks the types of a body against
// the entry, not the meaning of each position.
#define KYRELENGINE_COMPUTEBUFFER_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_ComputeBuffer, "KyrelEngine.ComputeBuffer", InitBuffer, void, (TalvexObject*, int32_t, int32_t, int32_t)) \
    CALL(KyrelEngine_ComputeBuffer, "KyrelEngine.ComputeBuffer", DestroyBuffer, void, (TalvexObject*)) \
    CALL(KyrelEngine_ComputeBuffer, "KyrelEngine.ComputeBuffer", InternalSetData, void, (TalvexObject*, TalvexArray*, int32_t)) \
    CALL(KyrelEngine_ComputeBuffer, "KyrelEngine.ComputeBuffer", CopyCount, void, (TalvexObject*, TalvexObject*, int32_t))
