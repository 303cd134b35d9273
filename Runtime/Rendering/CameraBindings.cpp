// The engine side of the KyrelEngine.Camera internal calls (definition list in
// Runtime/Rendering/Bindings/CameraCalls.h). Every instance call resolves its self against Camera:
// a managed camera without a live native one raises System.NullReferenceException.
#include <cstring>
#include <vector>
#include "Runtime/BaseClasses/GameObjectQueries.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Rendering/Bindings/CameraCalls.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraManager.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Talvex/ScriptingExceptions.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "Runtime/Talvex/ScriptingPropertyID.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "scripting/engine/KyrelEngine.h"

// The bindings below move these structs across with memcpy, sized by one side only, so both sides
// must have equal sizes. Only the total size is compared: a change in member order passes the
// assert and has to be made on both sides by hand.
static_assert(sizeof(KyrelEngine::Rect) == sizeof(Rectf), "KyrelEngine.Rect has the layout of Rectf");
static_assert(sizeof(KyrelEngine::Color) == sizeof(ColorRGBA), "KyrelEngine.Color has the layout of ColorRGBA");
static_assert(sizeof(KyrelEngine::Ray) == sizeof(Ray), "KyrelEngine.Ray has the layout of Ray");
static_assert(sizeof(KyrelEngine::Matrix4x4) == sizeof(Matrix4x4f), "KyrelEngine.Matrix4x4 has the layout of Matrix4x4f");

namespace
{
// Gives every instance call below its camera. The conversion raises instead of handing back null,
// which is why the result is dereferenced without a check.
Camera& CameraSelf(TalvexObject* self)
{
    return *ScriptingObjectToObjectOrRaise<Camera>(self);
}

// Copies the bytes instead of casting the pointer, which keeps clear of the aliasing rules between
// the two unrelated types. Value must point to a whole vector; null is not checked here.
Vector3f CameraVectorIn(const KyrelEngine::Vector3* value)
{
    Vector3f out;
    memcpy(&out, value, sizeof(out));
    return out;
}

// The overload is chosen by what the Camera method returns: a Vector3f becomes a managed Vector3,
// a Ray a managed Ray.
KyrelEngine::Vector3 CameraValueOut(const Vector3f& value)
{
    KyrelEngine::Vector3 out;
    memcpy(&out, &value, sizeof(out));
    return out;
}

KyrelEngine::Ray CameraValueOut(const Ray& value)
{
    KyrelEngine::Ray out;
    memcpy(&out, &value, sizeof(out));
    return out;
}

// Rectangles go back through a pointer supplied by the caller, and sizeof(Rectf) bytes are written
// to it. The Rect assert above keeps that from overrunning the managed struct.
void CameraRectOut(const Rectf& rect, KyrelEngine::Rect* out)
{
    memcpy(out, &rect, sizeof(rect));
}

// These accessors resolve self and forward the value as it is. Nothing is clamped or validated at
// this level, so any limit on a value has to be kept by Camera.
float KyrelEngine_Camera_get_fieldOfView(TalvexObject* self) { return CameraSelf(self).GetFieldOfView(); }
void KyrelEngine_Camera_set_fieldOfView(TalvexObject* self, float value) { CameraSelf(self).SetFieldOfView(value); }
float KyrelEngine_Camera_get_nearClipPlane(TalvexObject* self) { return CameraSelf(self).GetNear(); }
void KyrelEngine_Camera_set_nearClipPlane(TalvexObject* self, float value) { CameraSelf(self).SetNear(value); }
float KyrelEngine_Camera_get_farClipPlane(TalvexObject* self) { return CameraSelf(self).GetFar(); }
void KyrelEngine_Camera_set_farClipPlane(TalvexObject* self, float value) { CameraSelf(self).SetFar(value); }
bool KyrelEngine_Camera_get_hdr(TalvexObject* self) { return CameraSelf(self).GetUsesHDR(); }
float KyrelEngine_Camera_get_orthographicSize(TalvexObject* self) { return CameraSelf(self).GetOrthographicSize(); }
void KyrelEngine_Camera_set_orthographicSize(TalvexObject* self, float value) { CameraSelf(self).SetOrthographicSize(value); }
bool KyrelEngine_Camera_get_orthographic(TalvexObject* self) { return CameraSelf(self).GetOrthographic(); }
void KyrelEngine_Camera_set_orthographic(TalvexObject* self, bool value) { CameraSelf(self).SetOrthographic(value); }
int32_t KyrelEngine_Camera_get_transparencySortMode(TalvexObject* self) { return CameraSelf(self).GetTransparencySortMode(); }
void KyrelEngine_Camera_set_transparencySortMode(TalvexObject* self, int32_t mode) { CameraSelf(self).SetTransparencySortMode(mode); }
float KyrelEngine_Camera_get_depth(TalvexObject* self) { return CameraSelf(self).GetDepth(); }
void KyrelEngine_Camera_set_depth(TalvexObject* self, float depth) { CameraSelf(self).SetDepth(depth); }
float KyrelEngine_Camera_get_aspect(TalvexObject* self) { return CameraSelf(self).GetAspect(); }
// The managed side has a signed int where Camera keeps unsigned bits. The casts preserve all 32
// bits: a mask with every layer set reads as -1 in a script, and writing -1 sets every layer
// again.
int32_t KyrelEngine_Camera_get_cullingMask(TalvexObject* self) { return int32_t(CameraSelf(self).GetCullingMask()); }
void KyrelEngine_Camera_set_cullingMask(TalvexObject* self, int32_t mask) { CameraSelf(self).SetCullingMask(uint32_t(mask)); }
int32_t KyrelEngine_Camera_get_eventMask(TalvexObject* self) { return int32_t(CameraSelf(self).GetEventMask()); }
void KyrelEngine_Camera_set_eventMask(TalvexObject* self, int32_t mask) { CameraSelf(self).SetEventMask(uint32_t(mask)); }
int32_t KyrelEngine_Camera_get_clearFlags(TalvexObject* self) { return CameraSelf(self).GetClearFlags(); }
void KyrelEngine_Camera_set_clearFlags(TalvexObject* self, int32_t flags) { CameraSelf(self).SetClearFlags(flags); }
int32_t KyrelEngine_Camera_get_depthTextureMode(TalvexObject* self) { return int32_t(CameraSelf(self).GetDepthTextureMode()); }
void KyrelEngine_Camera_set_depthTextureMode(TalvexObject* self, int32_t mode) { CameraSelf(self).SetDepthTextureMode(uint32_t(mode)); }

void KyrelEngine_Camera_INTERNAL_set_backgroundColor(TalvexObject* self, KyrelEngine::Color* value)
{
    // Built from the named components, so unlike the memcpy conversions this does not rely on the
    // member order of the two colour types.
    CameraSelf(self).SetBackgroundColor(ColorRGBA(value->r, value->g, value->b, value->a));
}

void KyrelEngine_Camera_INTERNAL_get_rect(TalvexObject* self, KyrelEngine::Rect* out) { CameraRectOut(CameraSelf(self).GetNormalizedViewportRect(), out); }

void KyrelEngine_Camera_INTERNAL_set_rect(TalvexObject* self, KyrelEngine::Rect* value)
{
    Rectf rect;
    memcpy(&rect, value, sizeof(rect));
    CameraSelf(self).SetNormalizedViewportRect(rect);
}

// Asks for the rectangle with true, while CalculateCustomCullingParameters asks with false, so the
// two results should not be taken as interchangeable.
void KyrelEngine_Camera_INTERNAL_get_pixelRect(TalvexObject* self, KyrelEngine::Rect* out) { CameraRectOut(CameraSelf(self).GetPixelRect(true), out); }

TalvexObject* KyrelEngine_Camera_get_targetTexture(TalvexObject* self)
{
    return ObjectToScriptingObject(CameraSelf(self).GetTargetTexture());
}

// A null or destroyed texture sets the back buffer.
void KyrelEngine_Camera_set_targetTexture(TalvexObject* self, TalvexObject* texture)
{
    // Self is resolved first, so a dead camera raises before the texture is looked at. The texture
    // goes through the conversion that does not raise, because null is a valid value here.
    Camera& camera = CameraSelf(self);
    camera.SetTargetTexture(ScriptingObjectToObject<RenderTexture>(texture));
}

void KyrelEngine_Camera_INTERNAL_get_worldToCameraMatrix(TalvexObject* self, KyrelEngine::Matrix4x4* out)
{
    // Taking the address works only because the getter returns a reference; a getter returning by
    // value would need a local copy first.
    memcpy(out, &CameraSelf(self).GetWorldToCameraMatrix(), sizeof(Matrix4x4f));
}

void KyrelEngine_Camera_INTERNAL_get_projectionMatrix(TalvexObject* self, KyrelEngine::Matrix4x4* out)
{
    memcpy(out, &CameraSelf(self).GetProjectionMatrix(), sizeof(Matrix4x4f));
}

KyrelEngine::Vector3 KyrelEngine_Camera_INTERNAL_CALL_WorldToScreenPoint(TalvexObject* self, KyrelEngine::Vector3* point)
{
    // The point is copied in, converted by Camera and copied out as a new value, so the caller's
    // vector is left unchanged. The four conversions that follow work the same way.
    return CameraValueOut(CameraSelf(self).WorldToScreenPoint(CameraVectorIn(point)));
}

KyrelEngine::Vector3 KyrelEngine_Camera_INTERNAL_CALL_WorldToViewportPoint(TalvexObject* self, KyrelEngine::Vector3* point)
{
    return CameraValueOut(CameraSelf(self).WorldToViewportPoint(CameraVectorIn(point)));
}

KyrelEngine::Vector3 KyrelEngine_Camera_INTERNAL_CALL_ViewportToWorldPoint(TalvexObject* self, KyrelEngine::Vector3* point)
{
    return CameraValueOut(CameraSelf(self).ViewportToWorldPoint(CameraVectorIn(point)));
}

KyrelEngine::Vector3 KyrelEngine_Camera_INTERNAL_CALL_ScreenToWorldPoint(TalvexObject* self, KyrelEngine::Vector3* point)
{
    return CameraValueOut(CameraSelf(self).ScreenToWorldPoint(CameraVectorIn(point)));
}

KyrelEngine::Vector3 KyrelEngine_Camera_INTERNAL_CALL_ScreenToViewportPoint(TalvexObject* self, KyrelEngine::Vector3* point)
{
    return CameraValueOut(CameraSelf(self).ScreenToViewportPoint(CameraVectorIn(point)));
}

KyrelEngine::Ray KyrelEngine_Camera_INTERNAL_CALL_ViewportPointToRay(TalvexObject* self, KyrelEngine::Vector3* point)
{
    // Only x and y are passed on, so the z of the managed point has no effect on the ray. The
    // screen variant below does the same.
    return CameraValueOut(CameraSelf(self).ViewportPointToRay(point->x, point->y));
}

KyrelEngine::Ray KyrelEngine_Camera_INTERNAL_CALL_ScreenPointToRay(TalvexObject* self, KyrelEngine::Vector3* point)
{
    return CameraValueOut(CameraSelf(self).ScreenPointToRay(point->x, point->y));
}

// Searched on every call: the first enabled camera on a game object tagged "MainCamera".
TalvexObject* KyrelEngine_Camera_get_main()
{
    return ObjectToScriptingObject(FindMainCamera());
}

// Returns the list by value, so callers work on their own snapshot. Without a camera manager the
// list is empty: the count is then 0 and GetAllCameras just clears the array it was given.
std::vector<Camera*> ListedCameras()
{
    CameraManager* manager = GetCameraManagerPtr();
    return manager != nullptr ? manager->GetAllCameras() : std::vector<Camera*>();
}

int32_t KyrelEngine_Camera_get_allCamerasCount()
{
    // Builds a full list just for its size. GetAllCameras builds its own later, so a count read
    // earlier can be out of date by the time the array is filled.
    return int32_t(ListedCameras().size());
}

// On-screen cameras first, then off-screen ones, both in depth order; the rest of the array
// is cleared.
int32_t KyrelEngine_Camera_GetAllCameras(TalvexArray* cameras)
{
    // Both argument checks come before the first write, so an array that is refused keeps its old
    // contents.
    if (cameras == nullptr)
        RaiseNullReferenceException("(null)");
    const std::vector<Camera*> all = ListedCameras();
    const int length = GetScriptingArrayLength(cameras);
    if (length < int(all.size()))
        RaiseArgumentException("Passed in array to fill with cameras is to small to hold the number of cameras. Use Camera.allCamerasCount to get the needed size.");
    // Runs over the array's length, not the number of cameras, so stale entries are overwritten.
    // With 3 cameras and an array of 5, elements 0 to 2 are filled, 3 and 4 become null, and 3 is
    // returned.
    for (int i = 0; i < length; ++i)
        SetScriptingArrayObjectElement(cameras, i, i < int(all.size()) ? ObjectToScriptingObject(all[size_t(i)]) : nullptr);
    return int32_t(all.size());
}

// Render option 2 sets the camera's own target. Without a graphics device nothing can be
// drawn, as for the cameras the manager renders.
void KyrelEngine_Camera_RenderWithShader(TalvexObject* self, TalvexObject* shader, TalvexString* tag)
{
    // Resolved before the device check, so a dead camera raises even when there is no graphics
    // device and the call would otherwise do nothing.
    Camera& camera = CameraSelf(self);
    if (!IsGfxDevice())
        return;
    // This local owns the characters that c_str() points to, so it has to live until
    // RenderWithShader returns.
    const EngineString text = ScriptingStringToUtf8(tag);
    camera.RenderWithShader(kRenderFlagSetRenderTarget, ScriptingObjectToObject<Shader>(shader), text.c_str());
}

void KyrelEngine_Camera_CopyFrom(TalvexObject* self, TalvexObject* other)
{
    Camera& camera = CameraSelf(self);
    // Uses the conversion that does not raise: a null or destroyed source is logged and the target
    // camera stays as it was, whereas a dead self has already raised above.
    Camera* source = ScriptingObjectToObject<Camera>(other);
    if (source == nullptr)
    {
        ErrorString("Camera to copy from must not be null");
        return;
    }
    camera.CopyFrom(*source);
}

int32_t KyrelEngine_Shader_PropertyToID(TalvexString* name)
{
    // A static call with no self, so no camera is involved; it is bound through the shader list,
    // not the camera list.
    return ScriptingStringToPropertyID(name);
}
} // namespace

// The functions above are in an unnamed namespace and cannot be named from another source file, so
// both lists have to be bound here, after the definitions.
TALVEX_ICALL_BIND(KYRELENGINE_CAMERA_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_SHADER_INTERNAL_CALLS)

void RegisterCameraInternalCalls()
{
    // Each list needs both a bind above and a registration here.
    TalvexRegisterCallList(TALVEX_ICALL_BOUND(KYRELENGINE_CAMERA_INTERNAL_CALLS));
    TalvexRegisterCallList(TALVEX_ICALL_BOUND(KYRELENGINE_SHADER_INTERNAL_CALLS));
}
