/*
 * Keeps a crowd agent in step with its game object. Adding the component to the manager enlists it
 * there and creates a crowd slot, whose handle the later calls use; -1 means there is no slot.
 * Settings reach the crowd through CheckConsistency and FillCrowdParams, targets through
 * SetDestination. UpdateAfterCrowd decides on stopping and replanning, and WriteBackTransform
 * copies position and heading to the Transform. Changes made to the Transform elsewhere come back
 * through OnTransformChanged.
 */
#include "Runtime/NavMesh/NavMeshAgent.h"
#include <cmath>
#include <limits>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/NavMesh/LocalBounds.h"
#include "Runtime/NavMesh/NavMeshLayers.h"
#include "Runtime/NavMesh/NavMeshManager.h"
#include "Runtime/Transform/Transform.h"

IMPLEMENT_CLASS_WITH_CALLBACKS(NavMeshAgent, &NavMeshAgent::InitializeClass, nullptr, nullptr)
KYREL_REGISTER_BUILT_CLASS(NavMeshAgent)

const char* const NavMeshAgent::kNoNavMeshWarning = "Failed to create agent because there is no valid NavMesh";
const char* const NavMeshAgent::kNotCloseEnoughWarning = "Failed to create agent because it is not close enough to the NavMesh";
const char* const NavMeshAgent::kSetDestinationError =
    "\"SetDestination\" can only be called on an active agent that has been placed on a NavMesh.";
const char* const NavMeshAgent::kRemainingDistanceError =
    "\"GetRemainingDistance\" can only be called on an active agent that has been placed on a NavMesh.";

namespace
{
const float kInfinity = std::numeric_limits<float>::infinity();
const float kMinimumSize = 0.00001f;
const float kTwoPi = 6.28318530718f;
// Differs from 0, the value SetDestination sees when no polygon lies near the target; IsUnderway
// takes both as no target.
const NavMeshPolyRef kNoPolygon = 0xFFFFFFFFu;

// While an agent writes its own Transform, no agent takes the change as a move by script.
bool s_IgnoreTransformChanges = false;

void HandleAgentTransformChanged(Object* receiver, int, const MessagePayload& payload)
{
    // The flag is shared by all agents, so WriteBackTransform must clear it as soon as its
    // notification has been sent, or later moves by script would be lost.
    if (!s_IgnoreTransformChanges)
        static_cast<NavMeshAgent*>(receiver)->OnTransformChanged(payload.GetInt());
}

AgentCrowd* Crowd()
{
    NavMeshManager* manager = GetNavMeshManager();
    return manager != nullptr ? manager->GetCrowd() : nullptr;
}

// Zero, negative and NaN values all fail the comparison and come back as the minimum.
float AtLeastMinimum(float value)
{
    return value > kMinimumSize ? value : kMinimumSize;
}
} // namespace

NavMeshAgent::NavMeshAgent(MemLabel label, ObjectCreationMode mode)
    : Super(label, mode), m_CrowdHandle(-1), m_ManagerIndex(-1), m_TargetPolygon(kNoPolygon),
      m_RequestedDestination(kInfinity, kInfinity, kInfinity), m_MeshDestination(kInfinity, kInfinity, kInfinity),
      m_Heading(kInfinity), m_PositionSync(true), m_RotationSync(true), m_WithinStoppingDistance(false), m_HasDestination(false)
{
    ResetFields();
}

void NavMeshAgent::InitializeClass()
{
    RegisterMessageHandler(kClassID, kOnTransformChanged, &HandleAgentTransformChanged, kMessageArgInt);
}

// Sets the serialized settings alone. Crowd handle, target and heading are runtime state from the
// constructor, so a reset does not drop the agent's crowd slot.
void NavMeshAgent::ResetFields()
{
    Super::ResetFields();
    m_Radius = 0.5f;
    m_Speed = 3.5f;
    m_Acceleration = 8.0f;
    m_AvoidancePriority = 50;
    m_AngularSpeed = 120.0f;
    m_StoppingDistance = 0.0f;
    m_AutoTraverseOffMeshLink = true;
    m_AutoBraking = true;
    m_AutoRepath = true;
    m_Height = 2.0f;
    m_BaseOffset = 0.0f;
    m_WalkableMask = 0xFFFFFFFFu;
    m_ObstacleAvoidanceType = 4;
}

void NavMeshAgent::CheckConsistency()
{
    Super::CheckConsistency();
    // Priority must stay within 0 to 99 because FillCrowdParams subtracts it from 99: a stored 120
    // becomes 99 here and 0 in the crowd.
    m_AvoidancePriority = m_AvoidancePriority < 0 ? 0 : (m_AvoidancePriority > 99 ? 99 : m_AvoidancePriority);
    // NaN fails every comparison: it becomes 0 like the fields below instead of reaching the
    // Transform through the crowd.
    m_Speed = m_Speed > 0.0f ? (m_Speed > 1e15f ? 1e15f : m_Speed) : 0.0f;
    m_StoppingDistance = m_StoppingDistance > 0.0f ? m_StoppingDistance : 0.0f;
    m_Acceleration = m_Acceleration > 0.0f ? m_Acceleration : 0.0f;
    m_AngularSpeed = m_AngularSpeed > 0.0f ? m_AngularSpeed : 0.0f;
    m_Height = AtLeastMinimum(m_Height);
    m_Radius = AtLeastMinimum(m_Radius);
    // The crowd has five avoidance sets; a file's value must not index past them.
    m_ObstacleAvoidanceType = m_ObstacleAvoidanceType < 0 ? 0 : (m_ObstacleAvoidanceType > 4 ? 4 : m_ObstacleAvoidanceType);
}

void NavMeshAgent::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    UpdateCrowdParams();
}

void NavMeshAgent::UpdateCrowdParams()
{
    // Runs before the crowd test, so values loaded from a file are clamped even when the agent has
    // no slot yet.
    CheckConsistency();
    if (AgentCrowd* crowd = Crowd(); crowd != nullptr && m_CrowdHandle != -1)
    {
        CrowdAgentParams params;
        FillCrowdParams(params);
        crowd->setAgentParams(m_CrowdHandle, params);
    }
}

void NavMeshAgent::FillCrowdParams(CrowdAgentParams& params) const
{
    Vector3f scale(1, 1, 1);
    if (Transform* transform = GetGameObject() != nullptr ? GetGameObject()->GetTransform() : nullptr)
        scale = transform->GetLossyScale();
    const float horizontal = std::fmax(std::fabs(scale.x), std::fabs(scale.z));
    params.radius = std::fmax(m_Radius * horizontal, kMinimumSize);
    params.height = std::fmax(m_Height * std::fabs(scale.y), kMinimumSize);
    params.maxAcceleration = m_Acceleration;
    params.maxSpeed = m_Speed;
    // The crowd's scale runs the other way: the default 50 becomes 49, and 0 becomes 99.
    params.priority = 99 - m_AvoidancePriority;
    params.updateFlags = uint8_t((m_ObstacleAvoidanceType != 0 ? kCrowdAvoidance : 0) | (m_AutoTraverseOffMeshLink ? kCrowdAutoTraverse : 0) |
                                 (m_AutoBraking ? kCrowdAutoBraking : 0));
    params.quality = uint8_t(m_ObstacleAvoidanceType);
    params.includeMask = m_WalkableMask;
}

// The point where the agent touches the mesh, m_BaseOffset below the pivot in local space, so the
// object's scale and rotation apply to the offset as well.
Vector3f NavMeshAgent::GetBasePoint() const
{
    Transform* transform = GetGameObject()->GetTransform();
    return transform->TransformPoint(Vector3f(0, -m_BaseOffset, 0));
}

void NavMeshAgent::AddToManager()
{
    if (NavMeshManager* manager = GetNavMeshManager())
    {
        // Enlisting comes first and stays in force when AddToCrowd fails; RefreshInCrowd can then
        // try again for an agent without a slot.
        manager->EnlistAgent(this, m_ManagerIndex);
        AddToCrowd();
    }
}

void NavMeshAgent::RemoveFromManager()
{
    // The slot is released before the manager forgets the agent, the reverse of AddToManager.
    RemoveFromCrowd();
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->DelistAgent(m_ManagerIndex);
}

void NavMeshAgent::AddToCrowd()
{
    NavMeshManager* manager = GetNavMeshManager();
    if (manager == nullptr || manager->GetNavMeshQuery() == nullptr)
    {
        WarningString(kNoNavMeshWarning);
        return;
    }
    AgentCrowd* crowd = manager->GetCrowd();
    CrowdAgentParams params;
    FillCrowdParams(params);
    const Vector3f base = GetBasePoint();
    const int handle = crowd->createCrowdAgent(&base.x, params);
    // No polygon close enough to the base point: the handle stays -1, and the calls that need a
    // slot return early or report an error.
    if (handle < 0)
    {
        WarningStringObject(kNotCloseEnoughWarning, GetInstanceID());
        return;
    }
    m_CrowdHandle = handle;
    const AgentCorridor& corridor = crowd->agent(handle).corridor;
    m_TargetPolygon = corridor.firstPoly();
    const float* position = corridor.position();
    // The corridor starts at the mesh point the crowd chose, which may differ from the Transform's
    // base point; the destination starts there too.
    m_MeshDestination = m_RequestedDestination = Vector3f(position[0], position[1], position[2]);
    // Infinity makes the next Turn read the heading from the Transform again.
    m_Heading = kInfinity;
    float costs[NavMeshLayers::kLayerCount];
    NavMeshLayers* layers = GetNavMeshLayers();
    // A new slot needs its layer costs set; without layer settings each layer costs 1.
    for (int i = 0; i < NavMeshLayers::kLayerCount; ++i)
        costs[i] = layers != nullptr ? layers->CostOfLayer(i) : 1.0f;
    crowd->setAreaCosts(handle, costs, NavMeshLayers::kLayerCount);
}

void NavMeshAgent::RemoveFromCrowd()
{
    if (m_CrowdHandle == -1)
        return;
    if (AgentCrowd* crowd = Crowd())
        crowd->destroyCrowdAgent(m_CrowdHandle);
    // The handle is cleared even when the crowd is already gone, so a stale index cannot reach a
    // later crowd.
    m_CrowdHandle = -1;
    m_TargetPolygon = kNoPolygon;
}

void NavMeshAgent::RefreshInCrowd()
{
    if (m_CrowdHandle == -1)
    {
        AddToCrowd();
        return;
    }
    // Forgetting the target polygon makes the SetDestination below request a fresh path instead of
    // nudging the old one.
    m_TargetPolygon = kNoPolygon;
    // When the crowd cannot anchor the agent again, its slot is given up, and a later refresh goes
    // through AddToCrowd.
    if (!Crowd()->reanchorAgent(m_CrowdHandle))
    {
        RemoveFromCrowd();
        return;
    }
    if (m_AutoRepath && m_HasDestination)
    {
        const bool sync = m_PositionSync;
        SetDestination(m_RequestedDestination);
        m_PositionSync = sync;
    }
}

// Maps the target to the nearest polygon the agent's filter accepts. A new polygon or an outdated
// corridor needs a full path request; a target that moved within the same polygon only shifts the
// end of the path. False means that no polygon was found or that the crowd refused.
bool NavMeshAgent::SetDestination(const Vector3f& target)
{
    AgentCrowd* crowd = Crowd();
    if (crowd == nullptr || m_CrowdHandle == -1)
    {
        ErrorString(kSetDestinationError);
        return false;
    }
    // Stored before the search, so that with m_AutoRepath on UpdateAfterCrowd can retry a target
    // that could not be reached now.
    m_RequestedDestination = target;
    m_HasDestination = true;
    NavMeshPolyRef ref = 0;
    float nearest[3];
    crowd->crowdQuery()->findNearestPoly(&target.x, crowd->queryExtents(), &crowd->filter(m_CrowdHandle), &ref, nearest);
    if (ref == 0)
        return false;
    if (m_TargetPolygon == kNoPolygon || m_TargetPolygon != ref || IsCorridorOutdated())
    {
        // m_TargetPolygon changes only once the request is accepted; otherwise the next call would
        // wrongly take the nudge branch.
        if (!crowd->requestAgentTarget(m_CrowdHandle, ref, nearest))
            return false;
        m_TargetPolygon = ref;
    }
    else if (!crowd->nudgeAgentTarget(m_CrowdHandle, ref, nearest))
        return false;
    m_MeshDestination = Vector3f(nearest[0], nearest[1], nearest[2]);
    return true;
}

float NavMeshAgent::GetRemainingDistance()
{
    AgentCrowd* crowd = Crowd();
    if (crowd == nullptr || m_CrowdHandle == -1)
    {
        ErrorString(kRemainingDistanceError);
        return kInfinity;
    }
    return crowd->remainingDistance(m_CrowdHandle);
}

bool NavMeshAgent::IsCrossingLink() const
{
    AgentCrowd* crowd = Crowd();
    return crowd != nullptr && m_CrowdHandle != -1 && crowd->agent(m_CrowdHandle).state == kCrowdOnLink;
}

bool NavMeshAgent::IsCorridorOutdated() const
{
    AgentCrowd* crowd = Crowd();
    return crowd != nullptr && m_CrowdHandle != -1 && crowd->agent(m_CrowdHandle).corridor.corridorIsStale();
}

bool NavMeshAgent::IsCorridorValid() const
{
    AgentCrowd* crowd = Crowd();
    return crowd != nullptr && m_CrowdHandle != -1 && crowd->agent(m_CrowdHandle).corridor.isValid();
}

bool NavMeshAgent::IsCorridorPartial() const
{
    AgentCrowd* crowd = Crowd();
    return crowd != nullptr && m_CrowdHandle != -1 && crowd->agent(m_CrowdHandle).corridor.isPartial();
}

// An agent on or waiting at a link counts as underway if it has a target polygon; a walking agent
// counts while it still has corners to steer to.
bool NavMeshAgent::IsUnderway() const
{
    AgentCrowd* crowd = Crowd();
    if (crowd == nullptr || m_CrowdHandle == -1)
        return false;
    const CrowdAgentSlot& agent = crowd->agent(m_CrowdHandle);
    const bool hasTarget = m_TargetPolygon != kNoPolygon && m_TargetPolygon != 0;
    return (hasTarget && (agent.state == kCrowdOnLink || agent.state == kCrowdWaitingAtLink)) ||
           (agent.state == kCrowdWalking && agent.cornerCount > 0);
}

NavMeshPolyRef NavMeshAgent::GetTraversedLink() const
{
    AgentCrowd* crowd = Crowd();
    return crowd != nullptr && m_CrowdHandle != -1 ? crowd->traversal(m_CrowdHandle).linkRef : 0;
}

void NavMeshAgent::SetTraversedLink(NavMeshPolyRef ref)
{
    if (AgentCrowd* crowd = Crowd(); crowd != nullptr && m_CrowdHandle != -1)
        crowd->traversal(m_CrowdHandle).linkRef = ref;
}

// Needs an agent that has a crowd slot, since crowd and handle are used without a test.
void NavMeshAgent::UpdateAfterCrowd()
{
    AgentCrowd* crowd = Crowd();
    const float remaining = GetRemainingDistance();
    // With stopping distance 2 and 1.5 left, an agent underway is stopped. With the default 0, a
    // remaining distance of 0 or more does not pass the strict comparison.
    m_WithinStoppingDistance = m_StoppingDistance > remaining && IsUnderway();
    crowd->setAgentStopped(m_CrowdHandle, m_WithinStoppingDistance);
    if (!m_AutoRepath || !m_HasDestination)
        return;
    // Replans when the corridor is invalid, or when it is partial and outdated and the agent has
    // come within its own radius of the end. An agent on a link finishes crossing before a partial
    // path is replaced.
    const bool replan = !IsCorridorValid() || (IsCorridorPartial() && !IsCrossingLink() && IsCorridorOutdated() &&
                                              remaining <= crowd->agent(m_CrowdHandle).params.radius);
    if (replan)
    {
        // Without this the same polygon could lead to a nudge, which keeps the old path.
        m_TargetPolygon = kNoPolygon;
        SetDestination(m_RequestedDestination);
    }
}

void NavMeshAgent::WriteBackTransform(float deltaTime)
{
    AgentCrowd* crowd = Crowd();
    if (crowd == nullptr || m_CrowdHandle == -1)
        return;
    const CrowdAgentSlot& agent = crowd->agent(m_CrowdHandle);
    Transform* transform = GetGameObject()->GetTransform();
    int mask = 0;
    if (m_PositionSync)
    {
        const Vector3f pivot = transform->GetPosition();
        // The crowd moves the base point, the Transform stores the pivot. With base offset 1 and
        // unit scale the offset is (0, -1, 0), so an agent at height 0 puts the pivot at height 1.
        const Vector3f offset = GetBasePoint() - pivot;
        transform->SetPositionWithoutNotification(Vector3f(agent.position[0], agent.position[1], agent.position[2]) - offset);
        mask |= ::kPositionChanged;
    }
    if (m_RotationSync)
    {
        Turn(deltaTime, agent.velocity);
        mask |= ::kRotationChanged;
    }
    if (mask != 0)
    {
        // Position and rotation were written silently; one message now reports both. Other
        // receivers get it, while agents ignore it, or this one would be placed again at its own
        // position.
        s_IgnoreTransformChanges = true;
        transform->SendTransformChanged(mask);
        s_IgnoreTransformChanges = false;
    }
}

// Turns the heading, in radians, towards the horizontal velocity and writes it as a rotation about
// y alone, so pitch and roll are dropped.
void NavMeshAgent::Turn(float deltaTime, const float* velocity)
{
    Transform* transform = GetGameObject()->GetTransform();
    if (m_Heading == kInfinity)
        m_Heading = QuaternionToEuler(transform->GetRotation()).y;
    const float speedSqr = velocity[0] * velocity[0] + velocity[2] * velocity[2];
    // Below about 0.03 units per second the direction means little, so the heading is kept.
    if (speedSqr > 0.001f)
    {
        const float target = std::atan2(velocity[0], velocity[2]);
        float diff = target - m_Heading;
        // Brings the difference into the range from -pi to pi, for the shorter way round. Heading
        // 3.0 and target -3.0 differ by -6.0, which becomes 0.283.
        diff -= std::floor(diff / kTwoPi) * kTwoPi;
        if (diff > kTwoPi * 0.5f)
            diff -= kTwoPi;
        // The turn slows as it nears the target. At 120 degrees per second the limit is 2.094
        // radians per second; with 0.5 left and speed 1 the rate is 0.5 * 2 = 1.0, a step of 0.02
        // in 0.02 seconds.
        const float rate = std::fmin(m_AngularSpeed / 360.0f * kTwoPi, std::fabs(diff) * (std::sqrt(speedSqr) + 1.0f));
        // A long frame must not turn past the target.
        const float step = std::fmin(rate * deltaTime, std::fabs(diff));
        m_Heading += diff < 0.0f ? -step : step;
    }
    transform->SetRotationWithoutNotification(Quaternionf(0, std::sin(m_Heading * 0.5f), 0, std::cos(m_Heading * 0.5f)));
}

void NavMeshAgent::SetBaseOffset(float offset)
{
    m_BaseOffset = offset;
    AgentCrowd* crowd = Crowd();
    if (crowd == nullptr || m_CrowdHandle == -1 || !m_PositionSync)
        return;
    Transform* transform = GetGameObject()->GetTransform();
    const float* position = crowd->agent(m_CrowdHandle).position;
    // Computed after m_BaseOffset has changed, so the pivot moves while the agent keeps its place
    // on the mesh.
    const Vector3f offsetFromPivot = GetBasePoint() - transform->GetPosition();
    transform->SetPosition(Vector3f(position[0], position[1], position[2]) - offsetFromPivot);
}

void NavMeshAgent::SetPositionSync(bool on)
{
    if (m_PositionSync == on)
        return;
    m_PositionSync = on;
    // While sync was off the two could drift apart; the Transform wins, and the crowd agent is
    // placed at its base point.
    if (AgentCrowd* crowd = Crowd(); on && crowd != nullptr && m_CrowdHandle != -1)
    {
        const Vector3f base = GetBasePoint();
        crowd->placeAgent(m_CrowdHandle, &base.x);
    }
}

void NavMeshAgent::OnTransformChanged(int mask)
{
    AgentCrowd* crowd = Crowd();
    if (crowd == nullptr || m_CrowdHandle == -1)
        return;
    if (mask & ::kPositionChanged)
    {
        const Vector3f base = GetBasePoint();
        crowd->placeAgent(m_CrowdHandle, &base.x);
    }
    if (mask & ::kRotationChanged)
        m_Heading = kInfinity;
    // Radius and height in the crowd include the object's scale.
    if (mask & ::kScaleChanged)
        UpdateCrowdParams();
}

// Fits the agent to the object's local box. A box centred on the pivot with extents (0.5, 1, 0.5)
// gives radius 0.5, height 2 and base offset 1. Without a box the fixed values stay.
void NavMeshAgent::ResetWithDefaults()
{
    Vector3f center, extents;
    float radius = 0.5f, height = 2.0f, baseOffset = 0.0f;
    if (GetGameObject() != nullptr && CalculateLocalAABB(*GetGameObject(), center, extents))
    {
        radius = std::fmax(center.x + extents.x, center.z + extents.z);
        height = 2.0f * (center.y + extents.y);
        baseOffset = center.y + extents.y;
    }
    m_Radius = AtLeastMinimum(radius);
    UpdateCrowdParams();
    m_Height = AtLeastMinimum(height);
    UpdateCrowdParams();
    SetBaseOffset(baseOffset);
}

// Names and order are the stored format; the priority's name has no m_ prefix and must stay that
// way for existing data to load.
template<class TransferFunction>
void NavMeshAgent::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_Speed, "m_Speed");
    transfer.Transfer(m_Acceleration, "m_Acceleration");
    transfer.Transfer(m_AvoidancePriority, "avoidancePriority");
    transfer.Transfer(m_AngularSpeed, "m_AngularSpeed");
    transfer.Transfer(m_StoppingDistance, "m_StoppingDistance");
    transfer.Transfer(m_AutoTraverseOffMeshLink, "m_AutoTraverseOffMeshLink");
    transfer.Transfer(m_AutoBraking, "m_AutoBraking");
    transfer.Transfer(m_AutoRepath, "m_AutoRepath");
    // Pads after the three bools before the next float.
    transfer.Align();
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_BaseOffset, "m_BaseOffset");
    transfer.Transfer(m_WalkableMask, "m_WalkableMask");
    transfer.Transfer(m_ObstacleAvoidanceType, "m_ObstacleAvoidanceType");
}

IMPLEMENT_OBJECT_SERIALIZE(NavMeshAgent)
