/*
 * Declares the agent component: serialized settings that files and tests fill in directly, and
 * private runtime state that ties it to a crowd slot. Status queries look the slot up in the crowd
 * on each call, so they answer false or 0 without one. After changing a setting directly, its copy
 * in the crowd is old until the parameters are sent again, as AwakeAfterLoad does.
 */
#pragma once
// NavMeshAgent: walks its game object on the level's navigation mesh as one agent of the crowd.
#include <cstdint>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/NavMesh/Core/Crowd.h"

class NavMeshAgent : public Behaviour
{
    REGISTER_CLASS(NavMeshAgent, Behaviour, kClassID_NavMeshAgent);
    DECLARE_OBJECT_SERIALIZE();
public:
    static const char* const kNoNavMeshWarning;
    static const char* const kNotCloseEnoughWarning;
    static const char* const kSetDestinationError;
    static const char* const kRemainingDistanceError;

    NavMeshAgent(MemLabel label, ObjectCreationMode mode);

    static void InitializeClass();

    void AwakeAfterLoad(AwakeMode mode) override;
    void CheckConsistency() override;
    void ResetFields() override;
    void ResetWithDefaults() override;

    bool SetDestination(const Vector3f& target);
    float GetRemainingDistance();
    void SetBaseOffset(float offset);
    void SetPositionSync(bool on);

    bool IsCrossingLink() const;
    bool IsCorridorOutdated() const;
    bool IsCorridorValid() const;
    bool IsCorridorPartial() const;
    bool IsUnderway() const;
    NavMeshPolyRef GetTraversedLink() const;
    void SetTraversedLink(NavMeshPolyRef ref);

    // The manager's entry points.
    void RefreshInCrowd();
    void UpdateAfterCrowd();
    void WriteBackTransform(float deltaTime);
    void RemoveFromCrowd();

    void OnTransformChanged(int mask);

    void FillCrowdParams(CrowdAgentParams& params) const;
    Vector3f GetBasePoint() const;
    int GetCrowdHandle() const { return m_CrowdHandle; }
    // Returned by reference because the manager writes the agent's place in its list here.
    int& ManagerIndex() { return m_ManagerIndex; }
    NavMeshPolyRef GetTargetPolygon() const { return m_TargetPolygon; }
    bool IsWithinStoppingDistance() const { return m_WithinStoppingDistance; }
    const Vector3f& GetRequestedDestination() const { return m_RequestedDestination; }

    // Serialized settings (the tests and the demo set them as a file would).
    float m_Radius;
    float m_Speed;
    float m_Acceleration;
    int m_AvoidancePriority;
    // Degrees per second; Turn converts it to radians.
    float m_AngularSpeed;
    float m_StoppingDistance;
    bool m_AutoTraverseOffMeshLink;
    bool m_AutoBraking;
    bool m_AutoRepath;
    float m_Height;
    float m_BaseOffset;
    uint32_t m_WalkableMask;
    int m_ObstacleAvoidanceType;

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    void AddToCrowd();
    void UpdateCrowdParams();
    void Turn(float deltaTime, const float* velocity);

    // Index of the crowd slot, -1 without one.
    int m_CrowdHandle;
    int m_ManagerIndex;
    NavMeshPolyRef m_TargetPolygon;
    // The target as asked for, kept for replanning; m_MeshDestination is the point found for it on
    // the mesh.
    Vector3f m_RequestedDestination;
    Vector3f m_MeshDestination;
    // Radians about y; infinity means to read it from the Transform.
    float m_Heading;
    bool m_PositionSync;
    bool m_RotationSync;
    bool m_WithinStoppingDistance;
    // Set by SetDestination even when it fails, which lets automatic replanning try again.
    bool m_HasDestination;
};
