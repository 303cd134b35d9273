/*
 * Gives compiled scripts typed functions over the engine's loosely typed internal calls for
 * cameras and renderers. Calls whose signatures already fit are generated from macro lists, and
 * the rest are written out by hand. A property holding a structure goes from the by-value function
 * to an INTERNAL companion that takes a reference, and from there to the internal call as a
 * pointer. Getters run the same path with a local variable that the engine fills and the function
 * returns. Object and array results are cast to their script types on the way back. The
 * handwritten functions keep no state between calls.
 */
#pragma once
// KyrelEngine.Camera and KyrelEngine.Renderer as compiled scripts use them, with the least
// managed classes their calls hand back (Material, Shader). Each member forwards to its
// internal call (Runtime/Rendering/Bindings/CameraCalls.h).
#include "scripting/engine/ScriptMemberLists.h"
#include "Runtime/Meshes/Bindings/Calls/RendererCalls.h"
#include "Runtime/Rendering/Bindings/CameraCalls.h"
#include "scripting/engine/ObjectModel.h"

namespace KyrelEngine
{
// The data members of these three types come from the member lists in ScriptMemberLists.h, so a
// layout change belongs there. Renderer is a Component, while Material and Shader derive straight
// from Object and cannot be passed where a Component is expected.
struct Renderer : Component { TALVEX_MEMBERS_Renderer TALVEX_OBJECT(Renderer); };
struct Material : Object { TALVEX_MEMBERS_Material TALVEX_OBJECT(Material); };
struct Shader : Object { TALVEX_MEMBERS_Shader TALVEX_OBJECT(Shader); };

// ---- Camera ------------------------------------------------------------------------------------
namespace CameraCalls = TalvexICall::KyrelEngine_Camera;

// Applies the wrapper macro to the list of camera calls. Members that need no cast or by-address
// step, such as Camera_get_depth, come from this list and are not written out below.
KYRELENGINE_CAMERA_INTERNAL_CALLS(TALVEX_ICALL_WRAPPER)
// The obsolete spelling: the same call and slot as get_orthographic.
inline bool Camera_get_isOrthoGraphic(Camera* self) { return CameraCalls::get_orthographic(self); }
// The by-address companions are members too; the properties pass them a copy of the value.
inline void Camera_INTERNAL_set_backgroundColor(Camera* self, Color& value) { CameraCalls::INTERNAL_set_backgroundColor(self, &value); }
// The by-value parameter is a named variable, so it can bind to the companion's non-const
// reference where a temporary could not. The engine receives the address of this copy, and the
// caller's colour cannot be altered through it.
inline void Camera_set_backgroundColor(Camera* self, Color value) { Camera_INTERNAL_set_backgroundColor(self, value); }
inline void Camera_INTERNAL_get_rect(Camera* self, Rect& value) { CameraCalls::INTERNAL_get_rect(self, &value); }
inline Rect Camera_get_rect(Camera* self)
{
    // Value-initialised first, so the function returns a defined rectangle even if the call writes
    // nothing into it.
    Rect rect{};
    Camera_INTERNAL_get_rect(self, rect);
    return rect;
}
inline void Camera_INTERNAL_set_rect(Camera* self, Rect& value) { CameraCalls::INTERNAL_set_rect(self, &value); }
// The address handed down is that of this parameter, so it is valid for the length of the call and
// no longer.
inline void Camera_set_rect(Camera* self, Rect value) { Camera_INTERNAL_set_rect(self, value); }
inline void Camera_INTERNAL_get_pixelRect(Camera* self, Rect& value) { CameraCalls::INTERNAL_get_pixelRect(self, &value); }
inline Rect Camera_get_pixelRect(Camera* self)
{
    Rect rect{};
    Camera_INTERNAL_get_pixelRect(self, rect);
    return rect;
}
// The cast is unchecked and keeps null as null, so a camera without a target texture can be
// reported as null.
inline RenderTexture* Camera_get_targetTexture(Camera* self) { return static_cast<RenderTexture*>(CameraCalls::get_targetTexture(self)); }
inline void Camera_set_targetTexture(Camera* self, RenderTexture* value) { CameraCalls::set_targetTexture(self, value); }
inline void Camera_INTERNAL_get_worldToCameraMatrix(Camera* self, Matrix4x4& value) { CameraCalls::INTERNAL_get_worldToCameraMatrix(self, &value); }
inline Matrix4x4 Camera_get_worldToCameraMatrix(Camera* self)
{
    // The same fill-and-return pattern as the rectangles, with a whole matrix as the local.
    Matrix4x4 matrix{};
    Camera_INTERNAL_get_worldToCameraMatrix(self, matrix);
    return matrix;
}
inline void Camera_INTERNAL_get_projectionMatrix(Camera* self, Matrix4x4& value) { CameraCalls::INTERNAL_get_projectionMatrix(self, &value); }
inline Matrix4x4 Camera_get_projectionMatrix(Camera* self)
{
    Matrix4x4 matrix{};
    Camera_INTERNAL_get_projectionMatrix(self, matrix);
    return matrix;
}
// The conversions' companions take the camera explicitly and the point by address.
inline Vector3 Camera_INTERNAL_CALL_WorldToScreenPoint(Camera* self, Vector3& position) { return CameraCalls::INTERNAL_CALL_WorldToScreenPoint(self, &position); }
inline Vector3 Camera_INTERNAL_CALL_WorldToViewportPoint(Camera* self, Vector3& position) { return CameraCalls::INTERNAL_CALL_WorldToViewportPoint(self, &position); }
inline Vector3 Camera_INTERNAL_CALL_ViewportToWorldPoint(Camera* self, Vector3& position) { return CameraCalls::INTERNAL_CALL_ViewportToWorldPoint(self, &position); }
inline Vector3 Camera_INTERNAL_CALL_ScreenToWorldPoint(Camera* self, Vector3& position) { return CameraCalls::INTERNAL_CALL_ScreenToWorldPoint(self, &position); }
inline Vector3 Camera_INTERNAL_CALL_ScreenToViewportPoint(Camera* self, Vector3& position) { return CameraCalls::INTERNAL_CALL_ScreenToViewportPoint(self, &position); }
inline Ray Camera_INTERNAL_CALL_ViewportPointToRay(Camera* self, Vector3& position) { return CameraCalls::INTERNAL_CALL_ViewportPointToRay(self, &position); }
inline Ray Camera_INTERNAL_CALL_ScreenPointToRay(Camera* self, Vector3& position) { return CameraCalls::INTERNAL_CALL_ScreenPointToRay(self, &position); }
// Taking the point by value lets a script pass a temporary, as in
// Camera_WorldToScreenPoint(camera, Vector3{1, 2, 3}). The companion alone would reject that,
// because a temporary does not bind to Vector3&. The six conversions that follow rely on the same
// step.
inline Vector3 Camera_WorldToScreenPoint(Camera* self, Vector3 position) { return Camera_INTERNAL_CALL_WorldToScreenPoint(self, position); }
inline Vector3 Camera_WorldToViewportPoint(Camera* self, Vector3 position) { return Camera_INTERNAL_CALL_WorldToViewportPoint(self, position); }
inline Vector3 Camera_ViewportToWorldPoint(Camera* self, Vector3 position) { return Camera_INTERNAL_CALL_ViewportToWorldPoint(self, position); }
inline Vector3 Camera_ScreenToWorldPoint(Camera* self, Vector3 position) { return Camera_INTERNAL_CALL_ScreenToWorldPoint(self, position); }
inline Vector3 Camera_ScreenToViewportPoint(Camera* self, Vector3 position) { return Camera_INTERNAL_CALL_ScreenToViewportPoint(self, position); }
inline Ray Camera_ViewportPointToRay(Camera* self, Vector3 position) { return Camera_INTERNAL_CALL_ViewportPointToRay(self, position); }
inline Ray Camera_ScreenPointToRay(Camera* self, Vector3 position) { return Camera_INTERNAL_CALL_ScreenPointToRay(self, position); }
inline Camera* Camera_get_main() { return static_cast<Camera*>(CameraCalls::get_main()); }
// The array belongs to the caller and is passed straight through; the return value is whatever
// number the engine reports.
inline int32_t Camera_GetAllCameras(TalvexArrayOf<Camera*>* cameras) { return CameraCalls::GetAllCameras(cameras); }
inline void Camera_RenderWithShader(Camera* self, Shader* shader, TalvexString* replacementTag) { CameraCalls::RenderWithShader(self, shader, replacementTag); }
// Both parameters have the same type, so the compiler will not notice if they are swapped: the
// receiving camera comes first and the source second.
inline void Camera_CopyFrom(Camera* self, Camera* other) { CameraCalls::CopyFrom(self, other); }

// ---- Renderer ----------------------------------------------------------------------------------
namespace RendererCalls = TalvexICall::KyrelEngine_Renderer;

KYRELENGINE_SHADER_INTERNAL_CALLS(TALVEX_ICALL_WRAPPER)

KYRELENGINE_RENDERER_INTERNAL_CALLS(TALVEX_ICALL_WRAPPER)
inline Material* Renderer_get_material(Renderer* self) { return static_cast<Material*>(RendererCalls::get_material(self)); }
// No cast is needed on the way in, since a derived pointer converts to its base implicitly; only
// results need retyping.
inline void Renderer_set_material(Renderer* self, Material* value) { RendererCalls::set_material(self, value); }
inline Material* Renderer_get_sharedMaterial(Renderer* self) { return static_cast<Material*>(RendererCalls::get_sharedMaterial(self)); }
// An array of Material* is a different type from an array of its base, so the result goes through
// TalvexArrayCast where single objects use static_cast.
inline TalvexArrayOf<Material*>* Renderer_get_sharedMaterials(Renderer* self) { return TalvexArrayCast<Material*>(RendererCalls::get_sharedMaterials(self)); }
inline void Renderer_set_sharedMaterials(Renderer* self, TalvexArrayOf<Material*>* value) { RendererCalls::set_sharedMaterials(self, value); }
// Uses a different internal call from get_sharedMaterials despite the identical return type, so
// the two are not interchangeable.
inline TalvexArrayOf<Material*>* Renderer_get_materials(Renderer* self) { return TalvexArrayCast<Material*>(RendererCalls::get_materials(self)); }
} // namespace KyrelEngine
