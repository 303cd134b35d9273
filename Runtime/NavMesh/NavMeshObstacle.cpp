/*
 * Keeps an obstacle's cylinder in the crowd, or its box in the carving list, in step with the
 * object's Transform and settings. Transform and velocity messages update the crowd at once, while
 * for carving they only collect change flags. NeedsRecarve weighs those flags against the state
 * saved at the last carve, and UpdateCarveData saves a new state and clears them. The crowd
 * handle, manager index and carving index are each -1 while the obstacle is not in that place.
 */
#include "Runtime/NavMesh/NavMeshObstacle.h"
#include <cmath>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/NavMesh/Core/Crowd.h"
#include "Runtime/NavMesh/LocalBounds.h"
#include "Runtime/NavMesh/NavMeshCarving.h"
#include "Runtime/NavMesh/NavMeshManager.h"
#include "Runtime/Transform/Transform.h"

IMPLEMENT_CLASS_WITH_CALLBACKS(NavMeshObstacle, &NavMeshObstacle::InitializeClass, nullptr, nullptr)
KYREL_REGISTER_BUILT_CLASS(NavMeshObstacle)

namespace
{
// Lower bound of radius and height, which keeps both above zero.
const float kMinimumObstacleSize = 0.00001f;

void HandleObstacleTransformChanged(Object* receiver, int, const MessagePayload& payload)
{
    // The cast holds because InitializeClass registers the handler for this class ID only.
    static_cast<NavMeshObstacle*>(receiver)->OnTransformChanged(payload.GetInt());
}

void HandleObstacleVelocityChanged(Object* receiver, int, const MessagePayload& payload)
{
    // The handler is registered with a Vector3 argument, so the payload is read as three floats.
    const float* v = reinterpret_cast<const float*>(payload.data);
    static_cast<NavMeshObstacle*>(receiver)->OnVelocityChanged(Vector3f(v[0], v[1], v[2]));
}

// The crowd and carving list only while a mesh is loaded.
AgentCrowd* CrowdWithQuery()
{
    NavMeshManager* manager = GetNavMeshManager();
    return manager != nullptr && manager->GetNavMeshQuery() != nullptr ? manager->GetCrowd() : nullptr;
}

// Unlike the crowd, the carving list exists from the manager's first LoadNavMesh on and outlives
// an unload, so it can be there without a mesh.
NavMeshCarving* Carving()
{
    NavMeshManager* manager = GetNavMeshManager();
    return manager != nullptr ? manager->GetCarving() : nullptr;
}
} // namespace

// Starts with kForceRecarve set, so the first NeedsRecarve is true although no earlier state has
// been saved to compare with.
NavMeshObstacle::NavMeshObstacle(MemLabel label, ObjectCreationMode mode)
    : Super(label, mode), m_ManagerIndex(-1), m_CrowdHandle(-1), m_CarvingIndex(-1), m_Velocity(0, 0, 0), m_LastPosition(0, 0, 0),
      m_LastRotation(0, 0, 0, 1), m_LastScale(1, 1, 1), m_LastExtentsSqr(0), m_ChangeFlags(kForceRecarve)
{
    ResetFields();
}

void NavMeshObstacle::InitializeClass()
{
    RegisterMessageHandler(kClassID, kOnTransformChanged, &HandleObstacleTransformChanged, kMessageArgInt);
    RegisterMessageHandler(kClassID, kOnDidVelocityChange, &HandleObstacleVelocityChanged, kMessageArgVector3);
}

void NavMeshObstacle::ResetFields()
{
    Super::ResetFields();
    m_Radius = 0.5f;
    m_Height = 2.0f;
    m_MoveThreshold = 0.0f;
    m_Carve = false;
}

void NavMeshObstacle::CheckConsistency()
{
    Super::CheckConsistency();
    // Written so that NaN fails the comparison too and becomes the minimum, as zero and negative
    // values do.
    m_Radius = m_Radius > kMinimumObstacleSize ? m_Radius : kMinimumObstacleSize;
    m_Height = m_Height > kMinimumObstacleSize ? m_Height : kMinimumObstacleSize;
    m_MoveThreshold = m_MoveThreshold > 0.0f ? m_MoveThreshold : 0.0f;
}

// Fits the cylinder to the local bounds, measured from the object's origin: a centre of (0, 0, 0)
// with extents (0.5, 1, 0.25) gives radius 0.5 and height 2. Without bounds the defaults stay. The
// setters apply the lower bound and inform the crowd.
void NavMeshObstacle::ResetWithDefaults()
{
    Vector3f center, extents;
    float radius = 0.5f, height = 2.0f;
    if (GetGameObject() != nullptr && CalculateLocalAABB(*GetGameObject(), center, extents))
    {
        radius = std::fmax(center.x + extents.x, center.z + extents.z);
        height = 2.0f * (center.y + extents.y);
    }
    SetRadius(radius);
    SetHeight(height);
}

// The cylinder must stay round, so the larger of the two horizontal scales counts, and a mirrored
// axis counts by its size: radius 0.5 at scale (2, 3, -4) gives 2.
float NavMeshObstacle::GetScaledRadius() const
{
    const Vector3f scale = GetGameObject()->GetTransform()->GetLossyScale();
    return m_Radius * std::fmax(std::fabs(scale.x), std::fabs(scale.z));
}

float NavMeshObstacle::GetScaledHeight() const
{
    return m_Height * std::fabs(GetGameObject()->GetTransform()->GetLossyScale().y);
}

void NavMeshObstacle::SetRadius(float radius)
{
    m_Radius = radius > kMinimumObstacleSize ? radius : kMinimumObstacleSize;
    // The crowd takes radius and height together, so both are sent even when one changed. Outside
    // the crowd the value is only stored, and AddToCrowd sends it later.
    if (AgentCrowd* crowd = CrowdWithQuery(); crowd != nullptr && m_CrowdHandle != -1)
        crowd->setObstacleShape(m_CrowdHandle, GetScaledRadius(), GetScaledHeight());
}

void NavMeshObstacle::SetHeight(float height)
{
    m_Height = height > kMinimumObstacleSize ? height : kMinimumObstacleSize;
    if (AgentCrowd* crowd = CrowdWithQuery(); crowd != nullptr && m_CrowdHandle != -1)
        crowd->setObstacleShape(m_CrowdHandle, GetScaledRadius(), GetScaledHeight());
}

void NavMeshObstacle::AddToManager()
{
    NavMeshManager* manager = GetNavMeshManager();
    if (manager == nullptr)
        return;
    manager->EnlistObstacle(this, m_ManagerIndex);
    // Joins the crowd first; UpdateCarveState then moves the obstacle over to the carving list if
    // it carves. Without a mesh AddToCrowd does nothing, and OnNavMeshLoaded makes up for it.
    AddToCrowd();
    UpdateCarveState();
}

void NavMeshObstacle::RemoveFromManager()
{
    RemoveFromCrowd();
    NavMeshManager* manager = GetNavMeshManager();
    if (manager == nullptr)
        return;
    manager->DelistObstacle(m_ManagerIndex);
    if (m_CarvingIndex != -1 && manager->GetCarving() != nullptr)
        manager->GetCarving()->EraseObstacle(m_CarvingIndex);
}

void NavMeshObstacle::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    // Runs before the crowd is informed, since a changed m_Carve can give or take the crowd handle
    // tested next.
    if (m_ManagerIndex != -1)
        UpdateCarveState();
    if (AgentCrowd* crowd = CrowdWithQuery(); crowd != nullptr && m_CrowdHandle != -1)
    {
        const Vector3f position = GetGameObject()->GetTransform()->GetPosition();
        crowd->setObstaclePosition(m_CrowdHandle, &position.x);
        crowd->setObstacleShape(m_CrowdHandle, GetScaledRadius(), GetScaledHeight());
    }
}

void NavMeshObstacle::AddToCrowd()
{
    AgentCrowd* crowd = CrowdWithQuery();
    if (crowd == nullptr || m_CrowdHandle != -1)
        return;
    const int handle = crowd->addObstacle();
    // The crowd can refuse an obstacle; the handle then stays -1 and a later AddToCrowd tries
    // again.
    if (handle < 0)
        return;
    m_CrowdHandle = handle;
    const Vector3f position = GetGameObject()->GetTransform()->GetPosition();
    crowd->setObstaclePosition(handle, &position.x);
    crowd->setObstacleShape(handle, GetScaledRadius(), GetScaledHeight());
}

void NavMeshObstacle::RemoveFromCrowd()
{
    if (m_CrowdHandle == -1)
        return;
    NavMeshManager* manager = GetNavMeshManager();
    // Asks for the crowd itself rather than CrowdWithQuery, so the obstacle is taken out even when
    // the crowd has no query. The handle is reset even without a crowd, or AddToCrowd would later
    // take the obstacle for a member.
    if (manager != nullptr && manager->GetCrowd() != nullptr)
        manager->GetCrowd()->removeObstacle(m_CrowdHandle);
    m_CrowdHandle = -1;
}

// Acts only where m_Carve and the carving index disagree, so repeated calls do not insert or erase
// twice. The recarve is forced in any case, which lets changes other than m_Carve take effect.
void NavMeshObstacle::UpdateCarveState()
{
    NavMeshCarving* carving = Carving();
    if (carving == nullptr)
        return;
    if (m_Carve && m_CarvingIndex == -1)
    {
        carving->InsertObstacle(this, m_CarvingIndex);
        RemoveFromCrowd();
    }
    else if (!m_Carve && m_CarvingIndex != -1)
    {
        carving->EraseObstacle(m_CarvingIndex);
        AddToCrowd();
    }
    m_ChangeFlags |= kForceRecarve;
}

void NavMeshObstacle::OnNavMeshLoaded()
{
    if (m_CrowdHandle == -1)
        AddToCrowd();
    m_ChangeFlags |= kForceRecarve;
}

// Flags add up here until UpdateCarveData clears them, with or without a crowd. The crowd hears of
// position and scale only, as turning the object does not alter what it is sent.
void NavMeshObstacle::OnTransformChanged(int mask)
{
    if (mask & ::kPositionChanged)
        m_ChangeFlags |= kPositionChanged;
    if (mask & ::kRotationChanged)
        m_ChangeFlags |= kRotationChanged;
    if (mask & ::kScaleChanged)
        m_ChangeFlags |= kScaleChanged;
    AgentCrowd* crowd = CrowdWithQuery();
    if (crowd == nullptr || m_CrowdHandle == -1)
        return;
    if (mask & ::kPositionChanged)
    {
        const Vector3f position = GetGameObject()->GetTransform()->GetPosition();
        crowd->setObstaclePosition(m_CrowdHandle, &position.x);
    }
    if (mask & ::kScaleChanged)
        crowd->setObstacleShape(m_CrowdHandle, GetScaledRadius(), GetScaledHeight());
}

void NavMeshObstacle::OnVelocityChanged(const Vector3f& velocity)
{
    m_Velocity = velocity;
    if (AgentCrowd* crowd = CrowdWithQuery(); crowd != nullptr && m_CrowdHandle != -1)
        crowd->setObstacleVelocity(m_CrowdHandle, &velocity.x);
}

bool NavMeshObstacle::NeedsRecarve() const
{
    if (m_ChangeFlags == 0)
        return false;
    if (m_ChangeFlags & kForceRecarve)
        return true;
    const Transform* transform = GetGameObject()->GetTransform();
    // Distances are compared squared, which saves the root: with a threshold of 0.5 a move of 0.4
    // gives 0.16 against 0.25 and is ignored, one of 0.6 gives 0.36 and recarves. Moves are
    // measured from the last carve, not the last frame, so slow drift adds up until it counts.
    const float thresholdSqr = m_MoveThreshold * m_MoveThreshold;
    if ((m_ChangeFlags & kPositionChanged) && SqrMagnitude(transform->GetPosition() - m_LastPosition) > thresholdSqr)
        return true;
    if (m_ChangeFlags & kRotationChanged)
    {
        // The angle between two rotations in radians. The absolute value is needed because q and
        // -q are the same rotation, and the cap at 1 because rounding could push the dot product
        // above it, where acos gives NaN.
        const float angle = 2.0f * std::acos(std::fmin(std::fabs(Dot(m_LastRotation, transform->GetRotation())), 1.0f));
        // Estimates how far a corner of the box swings: angle 0.1, squared extents 4 and scale (1,
        // 1, 1) give 0.01 * 4 * 3 = 0.12, about 0.35 units. The product of the two lengths is
        // never below the scaled extents' length, so the estimate errs towards recarving.
        if (angle * angle * m_LastExtentsSqr * SqrMagnitude(m_LastScale) > thresholdSqr)
            return true;
    }
    if ((m_ChangeFlags & kScaleChanged) && m_LastExtentsSqr * SqrMagnitude(m_LastScale - transform->GetLossyScale()) > thresholdSqr)
        return true;
    return false;
}

void NavMeshObstacle::GetCarveShape(CarveShape& shape) const
{
    Transform* transform = GetGameObject()->GetTransform();
    // The matrix carries position, rotation and scale, so the extents stay in local space,
    // unscaled.
    shape.matrix = transform->GetLocalToWorldMatrix();
    Vector3f center, extents;
    if (CalculateLocalAABB(*GetGameObject(), center, extents))
        shape.extents = extents;
    else
        shape.extents = Vector3f(m_Radius, m_Height, m_Radius);
}

// Saves the state that NeedsRecarve compares with and clears the flags, so call it only when the
// shape is really being carved; otherwise the change would be lost.
void NavMeshObstacle::UpdateCarveData(CarveShape& shape)
{
    GetCarveShape(shape);
    Transform* transform = GetGameObject()->GetTransform();
    m_LastPosition = transform->GetPosition();
    m_LastRotation = transform->GetRotation();
    m_LastScale = transform->GetLossyScale();
    m_LastExtentsSqr = SqrMagnitude(shape.extents);
    m_ChangeFlags = 0;
}

// Only the settings are stored. Handles, indices and the last carved state belong to the running
// session and are built anew.
template<class TransferFunction>
void NavMeshObstacle::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_MoveThreshold, "m_MoveThreshold");
    transfer.Transfer(m_Carve, "m_Carve");
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(NavMeshObstacle)
