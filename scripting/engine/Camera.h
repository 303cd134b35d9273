#pragma once
// KyrelEngine.Camera and KyrelEngine.Renderer as compiled scripts use them, with the least
// managed classes their calls hand back (Material, Shader). Each member forwards to its
// internal call (Runtime/Rendering/Bindings/CameraCalls.h).
#include "Runtime/Meshes/Bindings/RendererCalls.h"
#include "Runtime/Rendering/Bindings/CameraCalls.h"
#include "scripting/engine/ObjectModel.h"

namespace KyrelEngine
{
struct Renderer : Component { TALVEX_OBJECT(Renderer); };
struct Material : Object { TALVEX_OBJECT(Material); };
struct Shader : Object { TALVEX_OBJECT(Shader); };

// ---- Camera ------------------------------------------------------------------------------------
namespace CameraCalls = TalvexICall::KyrelEngine_Camera;

inline float Camera_get_fieldOfView(Camera* self) { return CameraCalls::get_fieldOfView(self); }
inline void Camera_set_fieldOfView(Camera* self, float value) { CameraCalls::set_fieldOfView(self, value); }
inline float Camera_get_nearClipPlane(Camera* self) { return CameraCalls::get_nearClipPlane(self); }
inline void Camera_set_nearClipPlane(Camera* self, float value) { CameraCalls::set_nearClipPlane(self, value); }
inline float Camera_get_farClipPlane(Camera* self) { return CameraCalls::get_farClipPlane(self); }
inline void Camera_set_farClipPlane(Camera* self, float value) { CameraCalls::set_farClipPlane(self, value); }
inline bool Camera_get_hdr(Camera* self) { return CameraCalls::get_hdr(self); }
inline float Camera_get_orthographicSize(Camera* self) { return CameraCalls::get_orthographicSize(self); }
inline void Camera_set_orthographicSize(Camera* self, float value) { CameraCalls::set_orthographicSize(self, value); }
inline bool Camera_get_orthographic(Camera* self) { return CameraCalls::get_orthographic(self); }
inline void Camera_set_orthographic(Camera* self, bool value) { CameraCalls::set_orthographic(self, value); }
inline int32_t Camera_get_transparencySortMode(Camera* self) { return CameraCalls::get_transparencySortMode(self); }
inline void Camera_set_transparencySortMode(Camera* self, int32_t value) { CameraCalls::set_transparencySortMode(self, value); }
inline float Camera_get_depth(Camera* self) { return CameraCalls::get_depth(self); }
inline void Camera_set_depth(Camera* self, float value) { CameraCalls::set_depth(self, value); }
inline float Camera_get_aspect(Camera* self) { return CameraCalls::get_aspect(self); }
inline int32_t Camera_get_cullingMask(Camera* self) { return CameraCalls::get_cullingMask(self); }
inline void Camera_set_cullingMask(Camera* self, int32_t value) { CameraCalls::set_cullingMask(self, value); }
inline int32_t Camera_get_eventMask(Camera* self) { return CameraCalls::get_eventMask(self); }
inline void Camera_set_eventMask(Camera* self, int32_t value) { CameraCalls::set_eventMask(self, value); }
inline void Camera_set_backgroundColor(Camera* self, Color value) { CameraCalls::INTERNAL_set_backgroundColor(self, &value); }
inline Rect Camera_get_rect(Camera* self)
{
    Rect rect{};
    CameraCalls::INTERNAL_get_rect(self, &rect);
    return rect;
}
inline void Camera_set_rect(Camera* self, Rect value) { CameraCalls::INTERNAL_set_rect(self, &value); }
inline Rect Camera_get_pixelRect(Camera* self)
{
    Rect rect{};
    CameraCalls::INTERNAL_get_pixelRect(self, &rect);
    return rect;
}
inline RenderTexture* Camera_get_targetTexture(Camera* self) { return static_cast<RenderTexture*>(CameraCalls::get_targetTexture(self)); }
inline void Camera_set_targetTexture(Camera* self, RenderTexture* value) { CameraCalls::set_targetTexture(self, value); }
inline Matrix4x4 Camera_get_worldToCameraMatrix(Camera* self)
{
    Matrix4x4 matrix{};
    CameraCalls::INTERNAL_get_worldToCameraMatrix(self, &matrix);
    return matrix;
}
inline Matrix4x4 Camera_get_projectionMatrix(Camera* self)
{
    Matrix4x4 matrix{};
    CameraCalls::INTERNAL_get_projectionMatrix(self, &matrix);
    return matrix;
}
inline int32_t Camera_get_clearFlags(Camera* self) { return CameraCalls::get_clearFlags(self); }
inline void Camera_set_clearFlags(Camera* self, int32_t value) { CameraCalls::set_clearFlags(self, value); }
inline int32_t Camera_get_depthTextureMode(Camera* self) { return CameraCalls::get_depthTextureMode(self); }
inline void Camera_set_depthTextureMode(Camera* self, int32_t value) { CameraCalls::set_depthTextureMode(self, value); }
inline Vector3 Camera_WorldToScreenPoint(Camera* self, Vector3 position) { return CameraCalls::INTERNAL_CALL_WorldToScreenPoint(self, &position); }
inline Vector3 Camera_WorldToViewportPoint(Camera* self, Vector3 position) { return CameraCalls::INTERNAL_CALL_WorldToViewportPoint(self, &position); }
inline Vector3 Camera_ViewportToWorldPoint(Camera* self, Vector3 position) { return CameraCalls::INTERNAL_CALL_ViewportToWorldPoint(self, &position); }
inline Vector3 Camera_ScreenToWorldPoint(Camera* self, Vector3 position) { return CameraCalls::INTERNAL_CALL_ScreenToWorldPoint(self, &position); }
inline Vector3 Camera_ScreenToViewportPoint(Camera* self, Vector3 position) { return CameraCalls::INTERNAL_CALL_ScreenToViewportPoint(self, &position); }
inline Ray Camera_ViewportPointToRay(Camera* self, Vector3 position) { return CameraCalls::INTERNAL_CALL_ViewportPointToRay(self, &position); }
inline Ray Camera_ScreenPointToRay(Camera* self, Vector3 position) { return CameraCalls::INTERNAL_CALL_ScreenPointToRay(self, &position); }
inline Camera* Camera_get_main() { return static_cast<Camera*>(CameraCalls::get_main()); }
inline int32_t Camera_get_allCamerasCount() { return CameraCalls::get_allCamerasCount(); }
inline int32_t Camera_GetAllCameras(TalvexArrayOf<Camera*>* cameras) { return CameraCalls::GetAllCameras(cameras); }
inline void Camera_RenderWithShader(Camera* self, Shader* shader, TalvexString* replacementTag) { CameraCalls::RenderWithShader(self, shader, replacementTag); }
inline void Camera_CopyFrom(Camera* self, Camera* other) { CameraCalls::CopyFrom(self, other); }

// ---- Renderer ----------------------------------------------------------------------------------
namespace RendererCalls = TalvexICall::KyrelEngine_Renderer;

inline int32_t Shader_PropertyToID(TalvexString* name) { return TalvexICall::KyrelEngine_Shader::PropertyToID(name); }

inline bool Renderer_get_enabled(Renderer* self) { return RendererCalls::get_enabled(self); }
inline void Renderer_set_enabled(Renderer* self, bool value) { RendererCalls::set_enabled(self, value); }
inline Material* Renderer_get_material(Renderer* self) { return static_cast<Material*>(RendererCalls::get_material(self)); }
inline void Renderer_set_material(Renderer* self, Material* value) { RendererCalls::set_material(self, value); }
inline Material* Renderer_get_sharedMaterial(Renderer* self) { return static_cast<Material*>(RendererCalls::get_sharedMaterial(self)); }
inline TalvexArrayOf<Material*>* Renderer_get_sharedMaterials(Renderer* self) { return TalvexArrayCast<Material*>(RendererCalls::get_sharedMaterials(self)); }
inline void Renderer_set_sharedMaterials(Renderer* self, TalvexArrayOf<Material*>* value) { RendererCalls::set_sharedMaterials(self, value); }
inline TalvexArrayOf<Material*>* Renderer_get_materials(Renderer* self) { return TalvexArrayCast<Material*>(RendererCalls::get_materials(self)); }
inline int32_t Renderer_get_sortingLayerID(Renderer* self) { return RendererCalls::get_sortingLayerID(self); }
inline int32_t Renderer_get_sortingOrder(Renderer* self) { return RendererCalls::get_sortingOrder(self); }
inline void Renderer_set_sortingOrder(Renderer* self, int32_t value) { RendererCalls::set_sortingOrder(self, value); }
} // namespace KyrelEngine
