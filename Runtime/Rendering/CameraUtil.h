#pragma once
// Screen and matrix helpers shared by cameras, render loops, shadows, image filters and GUI:
// whole-pixel rectangles, flipping rectangles between bottom-left and top-left origins, pixel
// and 0..1 orthographic projections, frustum planes from a matrix, the camera clip-plane
// shader values, projecting and unprojecting camera points, and scoped save and restore of the
// device matrices. Main thread; the device is the graphics device of the caller.
#include <cstdint>
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/PixelRect.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"

class GfxDevice;
class Camera;


// Edges rounded, so adjacent rectangles neither overlap nor leave gaps; sizes saturate at 0.
PixelRect RectToPixelRect(const Rectf& rect);
// Between bottom-left and top-left origins; a rectangle reaching above the top is cut.
void FlipScreenRectY(GfxDevice& device, PixelRect& rect);
void SetDeviceViewportFromRect(GfxDevice& device, const Rectf& rect);
Matrix4x4f OrthoMatrixFromRect(const Rectf& rect);
void ApplyHalfTexelOffset(GfxDevice& device, bool flip, Matrix4x4f& matrix);
void LoadPixelMatrix(const Rectf& rect, GfxDevice& device, bool identityView, bool flip);
void LoadOrthoProjection(bool noOffset, GfxDevice& device, float zNear, float zFar);

// Left, right, bottom, top, near, far; each normalised.
void ExtractProjectionPlanes(const Matrix4x4f& matrix, Plane planes[6]);
// The planes of the device's projection x view as "kyrel_CameraWorldClipPlanes0" to 5.
void SetCameraClipPlanes(GfxDevice& device);

class DeviceMatrixScope
{
public:
    explicit DeviceMatrixScope(GfxDevice& device);
    ~DeviceMatrixScope();
    DeviceMatrixScope(const DeviceMatrixScope&) = delete;
    DeviceMatrixScope& operator=(const DeviceMatrixScope&) = delete;

private:
    GfxDevice& m_Device;
    Matrix4x4f m_World;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};

class DeviceViewProjectionScope
{
public:
    explicit DeviceViewProjectionScope(GfxDevice& device);
    ~DeviceViewProjectionScope();
    DeviceViewProjectionScope(const DeviceViewProjectionScope&) = delete;
    DeviceViewProjectionScope& operator=(const DeviceViewProjectionScope&) = delete;

private:
    GfxDevice& m_Device;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};

// Pixel x, y and the distance in front of the camera; false and zero when the point lies on
// the camera plane.
bool CameraProject(const Vector3f& point, const Matrix4x4f& cameraToWorld, const Matrix4x4f& worldToClip,
                   const PixelRect& viewport, Vector3f& out);
// From pixel x, y and a distance in front of the camera back to the world; false and zero
// when it cannot be unprojected.
bool CameraUnProject(const Vector3f& screenPoint, const Matrix4x4f& cameraToWorld, const Matrix4x4f& clipToWorld,
                     const PixelRect& viewport, Vector3f& out);
// The camera's pixel rectangle, or the window rectangle of the camera manager without one.
Rectf GetCameraOrScreenPixelRect(Camera* camera);
