/*
 * Declares the obstacle component and the box it hands to carving. Its public settings are stored
 * with the object, while the private members track its places in the manager, crowd and carving
 * list and the state at the last carve.
 */
#pragma once
// NavMeshObstacle: something agents go around, either a cylinder of the crowd's local
// avoidance or (carving) a box cut out of the navigation mesh.
#include <cstdint>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

// A box in the object's local space, placed in the world by the matrix.
struct CarveShape
{
    Matrix4x4f matrix;
    Vector3f extents;
};

class NavMeshObstacle : public Behaviour
{
    REGISTER_CLASS(NavMeshObstacle, Behaviour, kClassID_NavMeshObstacle);
    DECLARE_OBJECT_SERIALIZE();
public:
    // Bits of m_ChangeFlags. Inside the class these names hide the global Transform bits of the
    // same name, which is why OnTransformChanged tests its mask with a leading "::".
    enum
    {
        kPositionChanged = 1,
        kRotationChanged = 2,
        kScaleChanged = 4,
        kForceRecarve = 8,
    };

    NavMeshObstacle(MemLabel label, ObjectCreationMode mode);

    static void InitializeClass();

    void AwakeAfterLoad(AwakeMode mode) override;
    void CheckConsistency() override;
    void ResetFields() override;
    void ResetWithDefaults() override;
    uint32_t GetSupportedMessages() override { return 0x20; }

    void SetRadius(float radius);
    void SetHeight(float height);
    void AddToCrowd();
    void RemoveFromCrowd();
    void UpdateCarveState();
    bool NeedsRecarve() const;
    void UpdateCarveData(CarveShape& shape);
    void GetCarveShape(CarveShape& shape) const;
    void OnNavMeshLoaded();
    void OnNavMeshUnloaded() { RemoveFromCrowd(); }

    void OnTransformChanged(int mask);
    void OnVelocityChanged(const Vector3f& velocity);

    float GetScaledRadius() const;
    float GetScaledHeight() const;
    int GetCrowdHandle() const { return m_CrowdHandle; }
    // Returned by reference because the manager rewrites the index when it moves this obstacle
    // into a hole in its list.
    int& ManagerIndex() { return m_ManagerIndex; }
    int& CarvingIndex() { return m_CarvingIndex; }
    uint32_t GetChangeFlags() const { return m_ChangeFlags; }
    const Vector3f& GetVelocity() const { return m_Velocity; }

    // Writing these directly skips the setters' lower bound and their update of the crowd.
    float m_Radius;
    float m_Height;
    float m_MoveThreshold;
    bool m_Carve;

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    int m_ManagerIndex;
    int m_CrowdHandle;
    int m_CarvingIndex;
    Vector3f m_Velocity;
    // The Transform as it was at the last UpdateCarveData, not in the last frame.
    Vector3f m_LastPosition;
    Quaternionf m_LastRotation;
    Vector3f m_LastScale;
    float m_LastExtentsSqr;
    uint32_t m_ChangeFlags;
};
