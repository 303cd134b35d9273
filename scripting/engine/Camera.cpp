// The KyrelEngine.Camera class record and its members by name.
#include "scripting/engine/Camera.h"

namespace KyrelEngine
{
// Builds the record through which Camera's members are found by name. Each entry ties a string to
// a C++ function, and nothing in the entry itself makes the two agree, so a renamed function or a
// mistyped string has to be checked by hand. TALVEX_METHOD is used where the first parameter is
// the instance, TALVEX_STATIC_METHOD where the managed member has none.
TALVEX_CLASS(Camera, Behaviour, KYREL_ENGINE_IMAGE, "KyrelEngine", "Camera", kPublicClass | kTalvexTypeAttrSealed)
{
    TALVEX_METHOD("get_fieldOfView", Camera_get_fieldOfView, kTalvexMethodPublic);
    TALVEX_METHOD("set_fieldOfView", Camera_set_fieldOfView, kTalvexMethodPublic);
    TALVEX_METHOD("get_nearClipPlane", Camera_get_nearClipPlane, kTalvexMethodPublic);
    TALVEX_METHOD("set_nearClipPlane", Camera_set_nearClipPlane, kTalvexMethodPublic);
    TALVEX_METHOD("get_farClipPlane", Camera_get_farClipPlane, kTalvexMethodPublic);
    TALVEX_METHOD("set_farClipPlane", Camera_set_farClipPlane, kTalvexMethodPublic);
    // Registered with a getter alone, so this record offers no way to set it by name; get_aspect
    // and get_pixelRect below are the same.
    TALVEX_METHOD("get_hdr", Camera_get_hdr, kTalvexMethodPublic);
    TALVEX_METHOD("get_orthographicSize", Camera_get_orthographicSize, kTalvexMethodPublic);
    TALVEX_METHOD("set_orthographicSize", Camera_set_orthographicSize, kTalvexMethodPublic);
    TALVEX_METHOD("get_orthographic", Camera_get_orthographic, kTalvexMethodPublic);
    TALVEX_METHOD("set_orthographic", Camera_set_orthographic, kTalvexMethodPublic);
    // A second name for the get_orthographic value. It has no setter of its own; set_orthographic
    // changes what both getters report.
    TALVEX_METHOD("get_isOrthoGraphic", Camera_get_isOrthoGraphic, kTalvexMethodPublic);
    TALVEX_METHOD("get_transparencySortMode", Camera_get_transparencySortMode, kTalvexMethodPublic);
    TALVEX_METHOD("set_transparencySortMode", Camera_set_transparencySortMode, kTalvexMethodPublic);
    TALVEX_METHOD("get_depth", Camera_get_depth, kTalvexMethodPublic);
    TALVEX_METHOD("set_depth", Camera_set_depth, kTalvexMethodPublic);
    TALVEX_METHOD("get_aspect", Camera_get_aspect, kTalvexMethodPublic);
    TALVEX_METHOD("get_cullingMask", Camera_get_cullingMask, kTalvexMethodPublic);
    TALVEX_METHOD("set_cullingMask", Camera_set_cullingMask, kTalvexMethodPublic);
    TALVEX_METHOD("get_eventMask", Camera_get_eventMask, kTalvexMethodPublic);
    TALVEX_METHOD("set_eventMask", Camera_set_eventMask, kTalvexMethodPublic);
    // The public setter takes the colour by value and goes through the private
    // INTERNAL_set_backgroundColor entry further down, which takes it by reference. The record
    // lists a setter but no getter for this property.
    TALVEX_METHOD("set_backgroundColor", Camera_set_backgroundColor, kTalvexMethodPublic);
    TALVEX_METHOD("get_rect", Camera_get_rect, kTalvexMethodPublic);
    TALVEX_METHOD("set_rect", Camera_set_rect, kTalvexMethodPublic);
    TALVEX_METHOD("get_pixelRect", Camera_get_pixelRect, kTalvexMethodPublic);
    TALVEX_METHOD("get_targetTexture", Camera_get_targetTexture, kTalvexMethodPublic);
    TALVEX_METHOD("set_targetTexture", Camera_set_targetTexture, kTalvexMethodPublic);
    // Both matrices are returned by value, so a script that edits the result changes its own copy
    // and not the camera.
    TALVEX_METHOD("get_worldToCameraMatrix", Camera_get_worldToCameraMatrix, kTalvexMethodPublic);
    TALVEX_METHOD("get_projectionMatrix", Camera_get_projectionMatrix, kTalvexMethodPublic);
    TALVEX_METHOD("get_clearFlags", Camera_get_clearFlags, kTalvexMethodPublic);
    TALVEX_METHOD("set_clearFlags", Camera_set_clearFlags, kTalvexMethodPublic);
    TALVEX_METHOD("get_depthTextureMode", Camera_get_depthTextureMode, kTalvexMethodPublic);
    TALVEX_METHOD("set_depthTextureMode", Camera_set_depthTextureMode, kTalvexMethodPublic);
    // The seven conversions from here to ScreenPointToRay are instance methods taking a point by
    // value. The first five give back a Vector3 and the last two a Ray. Each has a static
    // companion at the end of the record.
    TALVEX_METHOD("WorldToScreenPoint", Camera_WorldToScreenPoint, kTalvexMethodPublic);
    TALVEX_METHOD("WorldToViewportPoint", Camera_WorldToViewportPoint, kTalvexMethodPublic);
    TALVEX_METHOD("ViewportToWorldPoint", Camera_ViewportToWorldPoint, kTalvexMethodPublic);
    TALVEX_METHOD("ScreenToWorldPoint", Camera_ScreenToWorldPoint, kTalvexMethodPublic);
    TALVEX_METHOD("ScreenToViewportPoint", Camera_ScreenToViewportPoint, kTalvexMethodPublic);
    TALVEX_METHOD("ViewportPointToRay", Camera_ViewportPointToRay, kTalvexMethodPublic);
    TALVEX_METHOD("ScreenPointToRay", Camera_ScreenPointToRay, kTalvexMethodPublic);
    // No camera instance is involved in this entry or the next two, so they are registered as
    // static.
    TALVEX_STATIC_METHOD("get_main", Camera_get_main, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_allCamerasCount", Camera_get_allCamerasCount, kTalvexMethodPublic);
    // The caller supplies the array and receives an int32_t from the call; the function does not
    // allocate an array to return.
    TALVEX_STATIC_METHOD("GetAllCameras", Camera_GetAllCameras, kTalvexMethodPublic);
    TALVEX_METHOD("RenderWithShader", Camera_RenderWithShader, kTalvexMethodPublic);
    TALVEX_METHOD("CopyFrom", Camera_CopyFrom, kTalvexMethodPublic);
    // The by-address companions are registered as private, since scripts are meant to reach them
    // through the properties of the same name without the INTERNAL_ prefix. These six remain
    // instance methods: the camera is their implicit first argument.
    TALVEX_METHOD("INTERNAL_set_backgroundColor", Camera_INTERNAL_set_backgroundColor, kTalvexMethodPrivate);
    TALVEX_METHOD("INTERNAL_get_rect", Camera_INTERNAL_get_rect, kTalvexMethodPrivate);
    TALVEX_METHOD("INTERNAL_set_rect", Camera_INTERNAL_set_rect, kTalvexMethodPrivate);
    TALVEX_METHOD("INTERNAL_get_pixelRect", Camera_INTERNAL_get_pixelRect, kTalvexMethodPrivate);
    TALVEX_METHOD("INTERNAL_get_worldToCameraMatrix", Camera_INTERNAL_get_worldToCameraMatrix, kTalvexMethodPrivate);
    TALVEX_METHOD("INTERNAL_get_projectionMatrix", Camera_INTERNAL_get_projectionMatrix, kTalvexMethodPrivate);
    // These companions are static although their C++ functions begin with a Camera*. For a static
    // entry that camera is an ordinary first argument, so a caller by name passes two arguments,
    // the camera and the point. Registering one with TALVEX_METHOD would make the camera the
    // instance and change the managed signature.
    TALVEX_STATIC_METHOD("INTERNAL_CALL_WorldToScreenPoint", Camera_INTERNAL_CALL_WorldToScreenPoint, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("INTERNAL_CALL_WorldToViewportPoint", Camera_INTERNAL_CALL_WorldToViewportPoint, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("INTERNAL_CALL_ViewportToWorldPoint", Camera_INTERNAL_CALL_ViewportToWorldPoint, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("INTERNAL_CALL_ScreenToWorldPoint", Camera_INTERNAL_CALL_ScreenToWorldPoint, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("INTERNAL_CALL_ScreenToViewportPoint", Camera_INTERNAL_CALL_ScreenToViewportPoint, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("INTERNAL_CALL_ViewportPointToRay", Camera_INTERNAL_CALL_ViewportPointToRay, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("INTERNAL_CALL_ScreenPointToRay", Camera_INTERNAL_CALL_ScreenPointToRay, kTalvexMethodPrivate);
}
} // namespace KyrelEngine
