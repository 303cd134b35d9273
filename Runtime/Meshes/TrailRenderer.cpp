/*
 * Records where a moving object has been and draws those places as a strip. A transform message
 * merely sets m_Moved; the per-frame update then drops expired points, samples the position and
 * widens the bounds, and asks to be run again. Drawing copies the points, lets the strip helper
 * build the geometry for the current camera and replaces the bounds with those of what was drawn.
 * m_Points and m_Times run in parallel, newest at the front, and have to be changed together.
 */
#include "Runtime/Serialize/FloatFields.h"
#include "Runtime/Meshes/TrailRenderer.h"
#include "Runtime/Meshes/LineRenderer.h"
#include <algorithm>
#include <limits>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/CloneObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraManager.h"
#include "Runtime/Rendering/RenderingModules.h"
#include "Runtime/Transform/Transform.h"

IMPLEMENT_CLASS_WITH_CALLBACKS(TrailRenderer, &TrailRenderer::InitializeClass, nullptr, nullptr)
KYREL_REGISTER_BUILT_CLASS(TrailRenderer)

namespace
{
void HandleTrailTransformChanged(Object* receiver, int, const MessagePayload&)
{
    static_cast<TrailRenderer*>(receiver)->OnTransformChanged();
}

// An inverted box: the first point merged by minimum and maximum replaces both corners, whereas a
// box starting at zero would always include the world origin.
MinMaxAABB TrailEmptyBox()
{
    const float inf = std::numeric_limits<float>::infinity();
    return MinMaxAABB(Vector3f(inf, inf, inf), Vector3f(-inf, -inf, -inf));
}
} // namespace

TrailRenderer::TrailRenderer(MemLabel label, ObjectCreationMode mode)
    : Renderer(kRendererTrail, label, mode), m_Moved(0), m_Emitted(0), m_Bounds(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)),
      m_Time(0.0f), m_MinVertexDistance(0.0f), m_Autodestruct(false)
{
    for (ColorRGBA32& color : m_Colors)
        color = ColorRGBA32(0, 0, 0, 0);
}

TrailRenderer::~TrailRenderer()
{
}

void TrailRenderer::InitializeClass()
{
    RegisterMessageHandler(kClassID, kOnTransformChanged, &HandleTrailTransformChanged, kMessageArgInt);
}

void TrailRenderer::ResetFields()
{
    Super::ResetFields();
    for (int i = 0; i < 4; i++)
        m_Colors[i] = ColorRGBA32(255, 255, 255, 255);
    m_Colors[4] = ColorRGBA32(255, 255, 255, 0);
    m_Time = 5.0f;
    m_MinVertexDistance = 0.1f;
    // Counts as a move, so the next update records a first point even if the object stands still.
    m_Moved = 1;
    m_Points.clear();
    m_Times.clear();
}

void TrailRenderer::SetWidth(float start, float end)
{
    m_Parameters.startWidth = start;
    m_Parameters.endWidth = end;
}

void TrailRenderer::OnTransformChanged()
{
    TransformChanged();
    // The position is read later, in the frame update, so several moves in one frame add at most
    // one point.
    m_Moved = 1;
}

void TrailRenderer::UpdateSceneRegistration()
{
    Super::UpdateSceneRegistration();
    const float now = GetRenderingTimeValues().time;
    // The oldest entry is at the back, so the loop can stop at the first one still alive. With a
    // lifetime of 5, a point recorded at 10 survives at exactly 15 and goes just after.
    while (!m_Times.empty() && now > m_Times.back() + m_Time)
    {
        m_Times.pop_back();
        m_Points.pop_back();
    }
    GameObject* gameObject = GetGameObject();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (m_Moved != 0 && transform != nullptr)
    {
        // The distance is measured from the last recorded point, not from last frame's position,
        // so slow movement adds up: at 0.04 a frame in a straight line and a spacing of 0.1, the
        // third frame records a point at 0.12.
        const Vector3f position = transform->GetPosition();
        // Strictly farther than the spacing: a move of exactly the spacing adds no point.
        if (m_Points.empty() || SqrMagnitude(m_Points.front() - position) > m_MinVertexDistance * m_MinVertexDistance)
        {
            m_Points.push_front(position);
            m_Times.push_front(now);
        }
        // Half the larger width pads the box on every side; widths of 1 and 3 give 1.5. The box
        // can only grow here, and Render is what shrinks it again.
        const float h = std::max(m_Parameters.startWidth, m_Parameters.endWidth) * 0.5f;
        const Vector3f newest = m_Points.front();
        m_Bounds.Encapsulate(newest - Vector3f(h, h, h));
        m_Bounds.Encapsulate(newest + Vector3f(h, h, h));
        BoundsChanged();
    }
    // Autodestruct waits until the trail has once had two points. Otherwise a new object, which
    // starts with fewer, would be destroyed on its first update.
    if (m_Points.size() > 1)
        m_Emitted = 1;
    else if (m_Autodestruct && m_Emitted != 0 && gameObject != nullptr)
        DestroyObjectDelayed(gameObject, -100.0f);
    // Points expire by time, so the update has to run again even when nothing moves.
    SetPendingSceneUpdate(true);
    m_Moved = 0;
}

void TrailRenderer::UpdateTransformInfo()
{
    Transform* transform = GetRenderTransform();
    m_InverseScale = 1.0f;
    if (transform != nullptr)
        m_TransformType = transform->CalculateLocalToWorldMatrix(m_WorldMatrix);
    else
    {
        m_WorldMatrix.SetIdentity();
        m_TransformType = 0;
    }
    // m_Bounds is already in world space, so it is just turned into centre and half size: corners
    // at 0 and 4 give 2 and 2. The local box is derived from it with position and rotation,
    // without scale.
    m_WorldAABB = AABB((m_Bounds.m_Max + m_Bounds.m_Min) * 0.5f, (m_Bounds.m_Max - m_Bounds.m_Min) * 0.5f);
    m_LocalAABB = transform != nullptr ? InverseTransformAABB(m_WorldAABB, transform->GetPosition(), transform->GetRotation()) : m_WorldAABB;
}

void TrailRenderer::Render(int, const void* channels)
{
    const int count = int(m_Points.size());
    CameraManager* cameras = GetCameraManagerPtr();
    Camera* camera = cameras != nullptr ? cameras->GetCurrentCamera() : nullptr;
    if (count < 2 || camera == nullptr || channels == nullptr)
        return;
    // A deque is not contiguous, while the strip helper takes a plain array.
    DynamicArray<Vector3f> points(kMemTempAlloc);
    points.resize_uninitialized(size_t(count));
    std::copy(m_Points.begin(), m_Points.end(), points.begin());
    GameObject* gameObject = GetGameObject();
    // Joins the strip to the object's present place, which may lie within the spacing of the last
    // recorded point. The recorded point itself stays unchanged.
    if (Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr)
        points[0] = transform->GetPosition();

    MinMaxAABB drawn = TrailEmptyBox();
    if (!DrawLineStripForCamera(m_Parameters, points.data(), count, *camera, m_Colors, GetCustomProperties(), channels, drawn))
        return;

    const float h = std::max(m_Parameters.startWidth, m_Parameters.endWidth) * 0.5f;
    drawn.m_Min -= Vector3f(h, h, h);
    drawn.m_Max += Vector3f(h, h, h);
    // Replacing the box, rather than merging into it, lets it shrink as old points expire; an
    // unchanged box sends no notification.
    if (drawn.m_Min != m_Bounds.m_Min || drawn.m_Max != m_Bounds.m_Max)
    {
        m_Bounds = drawn;
        BoundsChanged();
    }
}

template<class TransferFunction>
void TrailRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Time, "m_Time", 0x800);
    transfer.Transfer(m_Parameters.startWidth, "m_StartWidth", 0x800);
    transfer.Transfer(m_Parameters.endWidth, "m_EndWidth", 0x800);
    static const char* const kNames[5] = {"m_Color[0]", "m_Color[1]", "m_Color[2]", "m_Color[3]", "m_Color[4]"};
    if constexpr (TransferFunction::kIsTypeTreeBuilder)
        transfer.BeginField("m_Colors", "Gradient", m_Colors, 0x800);
    for (int i = 0; i < 5; i++)
        TransferPackedColorField(transfer, kNames[i], m_Colors[i]);
    if constexpr (TransferFunction::kIsTypeTreeBuilder)
        transfer.EndField();
    transfer.Transfer(m_MinVertexDistance, "m_MinVertexDistance");
    transfer.Transfer(m_Autodestruct, "m_Autodestruct");
    // With autodestruct off, loading forgets that the trail was ever drawn out, so switching it on
    // later waits for two points again.
    if constexpr (TransferFunction::kIsReading)
        if (!m_Autodestruct)
            m_Emitted = 0;
}

IMPLEMENT_OBJECT_SERIALIZE(TrailRenderer)
