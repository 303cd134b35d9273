#pragma once
// Physics2DSettings: the project's 2D physics configuration (gravity, default material, solver
// iterations and tunables, query and callback switches, the 32 x 32 layer matrix). Applying it
// writes the world's gravity and the solver's process-wide tunables. Its class init creates the
// 2D module's state, its class clean-up destroys it.
#include <cstdint>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/DynamicArray.h"

class PhysicsMaterial2D;

class Physics2DSettings : public GlobalGameManager
{
    REGISTER_CLASS(Physics2DSettings, GlobalGameManager, kClassID_Physics2DSettings);
    DECLARE_OBJECT_SERIALIZE();
public:
    static constexpr int kLayerCount = 32;

    Physics2DSettings(MemLabel label, ObjectCreationMode mode);
    ~Physics2DSettings() override;

    static void InitializeClass();
    static void CleanupClass();

    void ResetFields() override;
    void CheckConsistency() override;
    void AwakeAfterLoad(AwakeMode mode) override;

    // Sets the world's gravity; a gravity other than (0, 0) wakes the dynamic bodies it pulls.
    void ApplyPhysics2DGravity();
    // Writes the solver's thirteen tunables from the settings.
    void ApplyPhysics2DTunables() const;
    // True when the matrix says layers a and b do not collide (row a, bit b, as stored). Layers
    // outside 0..31 are an error and collide.
    bool GetIgnoreLayerCollision(int layerA, int layerB) const;

    const Vector2f& GetGravity() const { return m_Gravity; }
    void SetGravity(const Vector2f& gravity) { m_Gravity = gravity; }
    PPtr<PhysicsMaterial2D> GetDefaultMaterial() const { return m_DefaultMaterial; }
    void SetDefaultMaterial(PPtr<PhysicsMaterial2D> material) { m_DefaultMaterial = material; }
    int GetVelocityIterations() const { return m_VelocityIterations; }
    int GetPositionIterations() const { return m_PositionIterations; }
    bool GetRaycastsHitTriggers() const { return m_RaycastsHitTriggers; }
    bool GetRaycastsStartInColliders() const { return m_RaycastsStartInColliders; }
    bool GetChangeStopsCallbacks() const { return m_ChangeStopsCallbacks; }
    void SetChangeStopsCallbacks(bool stops) { m_ChangeStopsCallbacks = stops; }
    void SetRaycastSwitches(bool hitTriggers, bool startInColliders)
    {
        m_RaycastsHitTriggers = hitTriggers;
        m_RaycastsStartInColliders = startInColliders;
    }
    DynamicArray<uint32_t>& GetLayerCollisionMatrix() { return m_LayerCollisionMatrix; }

    // The solver values, in their serialized order (degrees where the field is in degrees).
    struct SolverValues
    {
        float velocityThreshold, maxLinearCorrection, maxAngularCorrection, maxTranslationSpeed, maxRotationSpeed,
            minPenetrationForPenalty, baumgarteScale, baumgarteTimeOfImpactScale, timeToSleep, linearSleepTolerance,
            angularSleepTolerance;
    };
    SolverValues& GetSolverValues() { return m_Solver; }
    void SetIterations(int velocityIterations, int positionIterations)
    {
        m_VelocityIterations = velocityIterations;
        m_PositionIterations = positionIterations;
    }

private:
    Vector2f m_Gravity;
    PPtr<PhysicsMaterial2D> m_DefaultMaterial;
    int32_t m_VelocityIterations;
    int32_t m_PositionIterations;
    SolverValues m_Solver;
    bool m_RaycastsHitTriggers;
    bool m_RaycastsStartInColliders;
    bool m_ChangeStopsCallbacks;
    DynamicArray<uint32_t> m_LayerCollisionMatrix;
};

// The manager in its context slot, or null.
Physics2DSettings* GetPhysics2DSettings();
