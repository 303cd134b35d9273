/*
 * Draws a list of points as a camera-facing triangle strip that is rebuilt for each draw. The
 * setters change the stored points, widths and colours, and UpdateTransformInfo derives the matrix
 * and boxes from them when they are dirty. Render brings the points to world space and passes them
 * to DrawLineStripForCamera, which fills a chunk of the device's dynamic buffer and draws it.
 * Loading and SetPositions make the renderer renderable only with two or more points. m_Parameters
 * holds the saved look and also serves as working state for the strip builder, so its output
 * pointers are set just for the build.
 */
#include "Runtime/Serialize/FloatFields.h"
#include "Runtime/Meshes/LineRenderer.h"
#include <limits>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraManager.h"
#include "Runtime/Serialize/FieldRenames.h"
#include "Runtime/Transform/Transform.h"

IMPLEMENT_CLASS_WITH_CALLBACKS(LineRenderer, &LineRenderer::InitializeClass, nullptr, nullptr)
KYREL_REGISTER_BUILT_CLASS(LineRenderer)

namespace meshRendererDetail
{
void ApplyRendererProperties(const MaterialPropertyBlock* block);
}

LineRenderer::LineRenderer(MemLabel label, ObjectCreationMode mode) : Renderer(kRendererLine, label, mode), m_UseWorldSpace(false)
{
    // There are no points yet; ResetFields, AwakeAfterLoad or SetPositions turns rendering on once
    // there are enough.
    SetRenderable(false);
}

LineRenderer::~LineRenderer()
{
}

void LineRenderer::InitializeClass()
{
    // Data stored under the name m_WorldSpace is read into m_UseWorldSpace.
    RegisterFieldRename("LineRenderer", "m_WorldSpace", "m_UseWorldSpace");
}

void LineRenderer::ResetFields()
{
    Super::ResetFields();
    m_UseWorldSpace = true;
    // Two points are the fewest that draw, which is why rendering can be switched on below without
    // a size check.
    m_Positions = {LineRendererPosition{Vector3f(0.0f, 0.0f, 0.0f)}, LineRendererPosition{Vector3f(0.0f, 0.0f, 1.0f)}};
    m_Parameters.startColor = ColorRGBA32(255, 255, 255, 255);
    m_Parameters.endColor = ColorRGBA32(255, 255, 255, 255);
    SetRenderable(true);
}

void LineRenderer::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    SetRenderable(m_Positions.size() > 1);
    // With bit 0 of the mode set the call is skipped here; UpdateSceneRegistration makes it later
    // if the bounds are still dirty.
    if ((int(mode) & 1) == 0)
        BoundsChanged();
}

void LineRenderer::UpdateSceneRegistration()
{
    Super::UpdateSceneRegistration();
    if (IsBoundsDirty())
        BoundsChanged();
}

// A count of zero or less empties the line, and points is then not read, so it may be null. A
// single point is stored but does not render.
void LineRenderer::SetPositions(const Vector3f* points, int count)
{
    m_Positions.resize(size_t(count > 0 ? count : 0));
    for (size_t i = 0; i < m_Positions.size(); i++)
        m_Positions[i].value = points[i];
    SetRenderable(m_Positions.size() > 1);
    BoundsChanged();
}

// No BoundsChanged is needed, since the box ignores widths, and the next draw builds its strip
// from the new values.
void LineRenderer::SetWidth(float start, float end)
{
    m_Parameters.startWidth = start;
    m_Parameters.endWidth = end;
}

void LineRenderer::SetColors(const ColorRGBA32& start, const ColorRGBA32& end)
{
    m_Parameters.startColor = start;
    m_Parameters.endColor = end;
}

void LineRenderer::UpdateTransformInfo()
{
    Transform* transform = GetRenderTransform();
    if (m_TransformDirty)
    {
        m_InverseScale = 1.0f;
        if (transform != nullptr)
            m_TransformType = transform->CalculateLocalToWorldMatrix(m_WorldMatrix);
        else
        {
            m_WorldMatrix.SetIdentity();
            m_TransformType = 0;
        }
    }
    if (!m_BoundsDirty)
        return;
    // The widths are not added: the box is the points' box.
    const float inf = std::numeric_limits<float>::infinity();
    // The inverted infinite box lets the first point set both corners. The default points (0,0,0)
    // and (0,0,1) give centre and extent (0,0,0.5).
    MinMaxAABB box(Vector3f(inf, inf, inf), Vector3f(-inf, -inf, -inf));
    for (const LineRendererPosition& p : m_Positions)
        box.Encapsulate(p.value);
    // An empty list needs its own case, because adding the two infinite corners would give NaN.
    const AABB points = m_Positions.empty() ? AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f))
                                            : AABB((box.m_Max + box.m_Min) * 0.5f, (box.m_Max - box.m_Min) * 0.5f);
    // The box in the points' own space is taken directly and the other is derived through the
    // transform; without a transform both are the same.
    if (m_UseWorldSpace)
    {
        m_WorldAABB = points;
        m_LocalAABB = transform != nullptr ? TransformAABBByMatrix(points, transform->GetWorldToLocalMatrix()) : points;
    }
    else
    {
        m_LocalAABB = points;
        m_WorldAABB = transform != nullptr ? TransformAABBByMatrix(points, transform->GetLocalToWorldMatrix()) : points;
    }
}

void LineRenderer::Render(int, const void* channels)
{
    const int count = int(m_Positions.size());
    CameraManager* cameras = GetCameraManagerPtr();
    Camera* camera = cameras != nullptr ? cameras->GetCurrentCamera() : nullptr;
    // A strip needs two points, and it can only face a camera that is currently rendering.
    if (count < 2 || camera == nullptr || channels == nullptr)
        return;
    DynamicArray<Vector3f> points(kMemTempAlloc);
    points.resize_uninitialized(size_t(count));
    // A null transform means the points are used as they are, either because they are already in
    // world space or because there is nothing to apply.
    Transform* transform = m_UseWorldSpace ? nullptr : GetRenderTransform();
    for (int i = 0; i < count; i++)
        points[size_t(i)] = transform != nullptr ? transform->TransformPoint(m_Positions[size_t(i)].value) : m_Positions[size_t(i)].value;

    const float inf = std::numeric_limits<float>::infinity();
    MinMaxAABB bounds(Vector3f(inf, inf, inf), Vector3f(-inf, -inf, -inf));
    // The drawn bounds must start inverted so they can grow; this caller does not use the result.
    DrawLineStripForCamera(m_Parameters, points.data(), count, *camera, nullptr, GetCustomProperties(), channels, bounds);
}

bool DrawLineStripForCamera(LineParameters& parameters, const Vector3f* points, int count, const Camera& camera,
                            const ColorRGBA32* colorTable, const MaterialPropertyBlock* properties, const void* channels,
                            MinMaxAABB& drawnBounds)
{
    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    void* vertices = nullptr;
    const uint32_t mask = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);
    // Each point makes two vertices, one per edge of the band, so 10 points take 20 vertices and
    // form 18 triangles. On failure nothing has been written to parameters yet.
    if (!vbo.GetChunk(mask, uint32_t(2 * count), 0, kDrawTriangleStrip, &vertices, nullptr))
        return false;
    parameters.outVertices = static_cast<LineStripVertex*>(vertices);
    parameters.outAABB = &drawnBounds;
    parameters.colorTable = colorTable;
    parameters.viewMatrix = camera.GetWorldToCameraMatrix();
    BuildLineStrip(parameters, points, count);
    // The chunk goes back to the buffer below and drawnBounds belongs to the caller, so neither
    // pointer may stay in parameters, which for a LineRenderer is a long-lived member.
    parameters.outVertices = nullptr;
    parameters.outAABB = nullptr;
    vbo.ReleaseChunk(uint32_t(2 * count), 0);
    // The vertices are already in camera space. Camera-to-world as the world matrix cancels the
    // view matrix applied at draw time, so they are not moved twice.
    device.SetWorldMatrix(camera.GetCameraToWorldMatrix());
    meshRendererDetail::ApplyRendererProperties(properties);
    vbo.DrawChunk(*static_cast<const ChannelAssigns*>(channels));
    return true;
}

template<class TransferFunction>
void LineRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Positions, "m_Positions", 0x800);
    // The m_Parameters group is announced to the type tree builder alone; other transfers visit
    // the same fields in the same order, so a change of order here changes the stored layout.
    if constexpr (TransferFunction::kIsTypeTreeBuilder)
        transfer.BeginField("m_Parameters", "LineParameters", &m_Parameters, 0x800);
    transfer.Transfer(m_Parameters.startWidth, "startWidth", 0x800);
    transfer.Transfer(m_Parameters.endWidth, "endWidth", 0x800);
    TransferPackedColorField(transfer, "m_StartColor", m_Parameters.startColor, 0x800);
    TransferPackedColorField(transfer, "m_EndColor", m_Parameters.endColor, 0x800);
    if constexpr (TransferFunction::kIsTypeTreeBuilder)
        transfer.EndField();
    transfer.Transfer(m_UseWorldSpace, "m_UseWorldSpace");
}

IMPLEMENT_OBJECT_SERIALIZE(LineRenderer)
