/*
 * Turns float rectangles into device viewports and projections, derives frustum planes for shaders
 * and converts points between world and pixels. The device passed in is the shared state: its
 * coordinate conventions and active render texture decide whether a rectangle is flipped and which
 * way a half-texel shift goes. The loaders overwrite device matrices without saving them, so a
 * caller that needs the old ones holds one of the two scopes around the work. On destruction a
 * scope restores its matrices and then refreshes the clip planes.
 */
#include "Runtime/Rendering/CameraUtil.h"
#include <cmath>
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraManager.h"

namespace
{
// Values at or below 0 become 0 before the cast. Callers add 0.5 first to round: 10.4 gives 10,
// 10.5 gives 11.
int TruncSaturated(float value)
{
    return value <= 0.0f ? 0 : int(value);
}

bool IsRenderTextureActive(GfxDevice& device)
{
    return device.m_ActiveRenderTexture[0] != nullptr;
}

// -1 means not looked up yet, -2 looked up and not found, 0 or more a usable parameter index.
int s_ClipPlaneParams[6] = {-1, -1, -1, -1, -1, -1};
} // namespace

PixelRect RectToPixelRect(const Rectf& rect)
{
    PixelRect out;
    out.x = int(std::floor(rect.x + 0.5f));
    out.y = int(std::floor(rect.y + 0.5f));
    // The far edge is rounded and the rounded near edge subtracted. With x 0.4 and width 10.3 the
    // edges are 0 and 11, so the width is 11, and a neighbour starting at 10.7 also starts at 11.
    out.width = std::max(TruncSaturated(rect.x + rect.width + 0.5f) - out.x, 0);
    out.height = std::max(TruncSaturated(rect.y + rect.height + 0.5f) - out.y, 0);
    return out;
}

void FlipScreenRectY(GfxDevice& device, PixelRect& rect)
{
    if (device.UsesOpenGLTextureCoords() && !device.GetInvertProjectionMatrix())
        return;
    if (IsRenderTextureActive(device))
        return;
    const int kind = device.GetRenderer();
    int height = 0;
    ScreenManager* screen = GetScreenManagerPtr();
    // Without a screen manager (tools, tests) the device's framebuffer is the screen.
    if (kind == 1 || kind == 2 || kind == kGfxRendererMetal || screen == nullptr)
        height = device.GetFramebufferHeight();
    else
        height = screen->GetHeight();
    // With a screen height of 600, y 100 and height 200 give y 300 and height 200. At y 500 the
    // same rectangle sticks out by 100, so y stays at 0 and the height is cut to 100. The height
    // is computed before rect.y is overwritten because it needs the old y.
    const int y = std::max(0, height - rect.y - rect.height);
    rect.height = std::max((height - rect.y) - y, 0);
    rect.y = y;
}

void SetDeviceViewportFromRect(GfxDevice& device, const Rectf& rect)
{
    PixelRect pixels;
    pixels.x = int(std::floor(rect.x + 0.5f));
    pixels.y = int(std::floor(rect.y + 0.5f));
    pixels.width = TruncSaturated(rect.width + 0.5f);
    pixels.height = TruncSaturated(rect.height + 0.5f);
    FlipScreenRectY(device, pixels);
    device.SetViewport(pixels.x, pixels.y, pixels.width, pixels.height);
}

Matrix4x4f OrthoMatrixFromRect(const Rectf& rect)
{
    Matrix4x4f m;
    m.SetOrtho(rect.x, rect.x + rect.width, rect.y, rect.y + rect.height, -1.0f, 100.0f);
    return m;
}

void ApplyHalfTexelOffset(GfxDevice& device, bool flip, Matrix4x4f& matrix)
{
    if (!device.UsesHalfTexelOffset())
        return;
    const float x = 0.5f;
    float y = IsRenderTextureActive(device) ? 0.5f : -0.5f;
    if (flip)
        y = -y;
    // The offset is scaled by the matrix's own scale, which makes it half a unit of the source
    // rectangle: a width of 800 gives a scale of 2 / 800 and a clip-space shift of 0.00125.
    matrix.Get(0, 3) -= x * matrix.Get(0, 0);
    matrix.Get(1, 3) -= y * matrix.Get(1, 1);
}

void LoadPixelMatrix(const Rectf& rect, GfxDevice& device, bool identityView, bool flip)
{
    Matrix4x4f projection = OrthoMatrixFromRect(rect);
    ApplyHalfTexelOffset(device, flip, projection);
    device.SetProjectionMatrix(projection);
    if (identityView)
        device.SetViewMatrix(Matrix4x4f::identity);
}

void LoadOrthoProjection(bool noOffset, GfxDevice& device, float zNear, float zFar)
{
    float dx = 0.0f;
    float dy = 0.0f;
    if (device.UsesHalfTexelOffset() && !noOffset)
    {
        int viewport[4];
        device.GetViewport(viewport);
        // The projection spans 0 to 1 over the viewport, so half a pixel is 0.5 / width, 0.000625
        // for 800. A zero size gets no shift, which avoids dividing by zero.
        dx = viewport[2] != 0 ? 0.5f / float(viewport[2]) : 0.0f;
        dy = viewport[3] != 0 ? 0.5f / float(viewport[3]) : 0.0f;
        if (!IsRenderTextureActive(device))
            dy = -dy;
    }
    Matrix4x4f projection;
    projection.SetOrtho(dx, dx + 1.0f, dy, dy + 1.0f, zNear, zFar);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f::identity);
}

void ExtractProjectionPlanes(const Matrix4x4f& m, Plane planes[6])
{
    float rows[4][4];
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            rows[r][c] = m.Get(r, c);
    // Each plane is row 3 plus or minus row 0, 1 or 2.
    for (int i = 0; i < 6; i++)
    {
        // Inside the frustum -w <= x <= w, so w + x and w - x are both at least 0; the same holds
        // for y and z. Index 3 takes row 1 with sign -1, the top plane. Normals point inwards.
        const int row = i / 2;
        const float sign = (i % 2) == 0 ? 1.0f : -1.0f;
        Plane& p = planes[i];
        p.a = rows[3][0] + sign * rows[row][0];
        p.b = rows[3][1] + sign * rows[row][1];
        p.c = rows[3][2] + sign * rows[row][2];
        p.d = rows[3][3] + sign * rows[row][3];
        // d is divided too, so the plane equation gives real distances. A zero normal is left as
        // it is.
        const float length = std::sqrt(p.a * p.a + p.b * p.b + p.c * p.c);
        if (length > 0.0f)
        {
            p.a /= length;
            p.b /= length;
            p.c /= length;
            p.d /= length;
        }
    }
}

void SetCameraClipPlanes(GfxDevice& device)
{
    // Slot 0 answers for the six: once it holds an index, no name is looked up again.
    if (s_ClipPlaneParams[0] < 0)
    {
        for (int i = 0; i < 6; i++)
        {
            char name[] = "kyrel_CameraWorldClipPlanes0";
            name[sizeof(name) - 2] = char('0' + i);
            if (!FindBuiltinVectorParam(name, s_ClipPlaneParams[i]))
                s_ClipPlaneParams[i] = -2;
        }
    }
    Matrix4x4f viewProjection;
    MultiplyMatrices4x4(device.GetDeviceProjectionMatrix(), device.GetViewMatrix(), viewProjection);
    Plane planes[6];
    ExtractProjectionPlanes(viewProjection, planes);
    for (int i = 0; i < 6; i++)
    {
        if (s_ClipPlaneParams[i] >= 0)
            device.GetBuiltinParamValues().SetVectorParam(s_ClipPlaneParams[i], Vector4f(planes[i].a, planes[i].b, planes[i].c, planes[i].d));
    }
}

DeviceMatrixScope::DeviceMatrixScope(GfxDevice& device)
    : m_Device(device), m_World(device.GetWorldMatrix()), m_View(device.GetViewMatrix()), m_Projection(device.GetProjectionMatrix())
{
}

DeviceMatrixScope::~DeviceMatrixScope()
{
    m_Device.SetProjectionMatrix(m_Projection);
    m_Device.SetViewMatrix(m_View);
    m_Device.SetWorldMatrix(m_World);
    // Comes last because the planes are computed from the projection and view just restored.
    SetCameraClipPlanes(m_Device);
}

DeviceViewProjectionScope::DeviceViewProjectionScope(GfxDevice& device)
    : m_Device(device), m_View(device.GetViewMatrix()), m_Projection(device.GetProjectionMatrix())
{
}

DeviceViewProjectionScope::~DeviceViewProjectionScope()
{
    m_Device.SetProjectionMatrix(m_Projection);
    m_Device.SetViewMatrix(m_View);
    SetCameraClipPlanes(m_Device);
}

bool CameraProject(const Vector3f& p, const Matrix4x4f& cameraToWorld, const Matrix4x4f& worldToClip, const PixelRect& viewport,
                   Vector3f& out)
{
    const Vector4f clip = worldToClip.MultiplyVector4(Vector4f(p.x, p.y, p.z, 1.0f));
    // Near w = 0 the division below would overflow or give meaningless pixels.
    if (std::fabs(clip.w) <= 1e-7f)
    {
        out = Vector3f(0.0f, 0.0f, 0.0f);
        return false;
    }
    const Vector3f eye = cameraToWorld.GetPosition();
    const Vector3f axis = cameraToWorld.GetAxisZ();
    out.x = float(viewport.x) + (clip.x / clip.w + 1.0f) * float(viewport.width) * 0.5f;
    out.y = float(viewport.y) + (clip.y / clip.w + 1.0f) * float(viewport.height) * 0.5f;
    // The camera looks along its negative z axis, so the sign makes points in front positive.
    out.z = -Dot(p - eye, axis);
    return true;
}

bool CameraUnProject(const Vector3f& screen, const Matrix4x4f& cameraToWorld, const Matrix4x4f& clipToWorld, const PixelRect& viewport,
                     Vector3f& out)
{
    out = Vector3f(0.0f, 0.0f, 0.0f);
    if (viewport.width == 0 || viewport.height == 0)
        return false;
    const float ndcX = (screen.x - float(viewport.x)) * 2.0f / float(viewport.width) - 1.0f;
    const float ndcY = (screen.y - float(viewport.y)) * 2.0f / float(viewport.height) - 1.0f;
    // The depth 0.95 only picks some point on the pixel's ray; the requested distance is applied
    // afterwards.
    const Vector4f h = clipToWorld.MultiplyVector4(Vector4f(ndcX, ndcY, 0.95f, 1.0f));
    if (std::fabs(h.w) <= 1e-7f)
        return false;
    const Vector3f q(h.x / h.w, h.y / h.w, h.z / h.w);
    const Vector3f eye = cameraToWorld.GetPosition();
    const Vector3f axis = cameraToWorld.GetAxisZ();
    const float d = -Dot(q - eye, axis);
    if (std::fabs(d) < 1e-6f)
        return false;
    // A last row of 0, 0, 0, 1 leaves w at 1 for each point, so the rays are parallel and do not
    // meet at the eye.
    const bool orthographic = clipToWorld.Get(3, 0) == 0.0f && clipToWorld.Get(3, 1) == 0.0f && clipToWorld.Get(3, 2) == 0.0f &&
                              clipToWorld.Get(3, 3) == 1.0f;
    // With q 20 in front and a requested distance of 5, the orthographic case slides q back by 15
    // along the view direction, while the perspective case goes a quarter of the way from the eye
    // to q.
    if (orthographic)
        out = q - (-axis) * (d - screen.z);
    else
        out = eye + (q - eye) * (screen.z / d);
    return true;
}

Rectf GetCameraOrScreenPixelRect(Camera* camera)
{
    if (camera != nullptr)
        return camera->GetPixelRect(true);
    CameraManager* manager = GetCameraManagerPtr();
    if (manager == nullptr)
        return Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    const Rectf window = manager->GetWindowRect();
    return Rectf(0.0f, 0.0f, window.width, window.height);
}
