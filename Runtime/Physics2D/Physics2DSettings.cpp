/*
 * Keeps the project's 2D physics configuration and pushes it to where the simulation reads it:
 * gravity to the world, the solver values to the process-wide g_Solver2DTunables. Values come in
 * through ResetFields, Transfer or the setters, CheckConsistency brings them into range, and
 * AwakeAfterLoad hands them over. The setters only store, so new gravity or solver values take
 * effect after the matching Apply call. The Apply calls copy without checking, so CheckConsistency
 * has to run before them.
 */
#include "Runtime/Physics2D/Physics2DSettings.h"
#include <cmath>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Physics2D/Physics2DClamps.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Physics2D/Solver/k2Body.h"
#include "Runtime/Physics2D/Solver/k2Tunables.h"
#include "Runtime/Physics2D/Solver/k2World.h"
#include "Runtime/Serialize/FieldRenames.h"
#include "Runtime/Serialize/FloatFields.h"
#include "Runtime/Serialize/SerializationFlags.h"

IMPLEMENT_CLASS_WITH_CALLBACKS(Physics2DSettings, &Physics2DSettings::InitializeClass, nullptr, &Physics2DSettings::CleanupClass)
KYREL_REGISTER_BUILT_CLASS(Physics2DSettings)

namespace
{
const Vector2f kDefaultGravity(0.0f, -9.81f);
const float kMinimumSolverValue = 0.0001f;
const float kMaximumSolverValue = 1000000.0f;

// The initialiser is positional, so its order must follow SolverValues. The 8, 360 and 2 are
// degrees, which ApplyPhysics2DTunables turns into radians.
const Physics2DSettings::SolverValues kDefaultSolverValues = {1.0f, 0.2f, 8.0f, 100.0f, 360.0f, 0.01f, 0.2f, 0.75f, 0.5f, 0.01f, 2.0f};

float NotNaNOr(float value, float fallback)
{
    return std::isnan(value) ? fallback : value;
}
} // namespace

// A virtual call in a constructor stays in this class, so ResetFields here fills the matrix and
// also writes the global tunables: creating an instance overwrites the solver's current values
// with the defaults.
Physics2DSettings::Physics2DSettings(MemLabel label, ObjectCreationMode mode)
    : Super(label, mode), m_Gravity(kDefaultGravity), m_VelocityIterations(8), m_PositionIterations(3),
      m_Solver(kDefaultSolverValues), m_RaycastsHitTriggers(true), m_RaycastsStartInColliders(true),
      m_ChangeStopsCallbacks(false), m_LayerCollisionMatrix(kMemPhysics)
{
    ResetFields();
}

Physics2DSettings::~Physics2DSettings()
{
    m_LayerCollisionMatrix.clear_dealloc();
}

void Physics2DSettings::InitializeClass()
{
    // Data that still carries m_DeleteStopsCallbacks is read into the field Transfer names
    // m_ChangeStopsCallbacks.
    RegisterFieldRename("Physics2DSettings", "m_DeleteStopsCallbacks", "m_ChangeStopsCallbacks");
    GetGlobalCallbacks().levelObjectsUnloaded.Register(&ResetPhysics2DWorldIfEmpty);
    CreatePhysics2DModule();
}

void Physics2DSettings::CleanupClass()
{
    // Unregistering comes first so that an unload cannot call into the module once it is
    // destroyed.
    GetGlobalCallbacks().levelObjectsUnloaded.Unregister(&ResetPhysics2DWorldIfEmpty);
    DestroyPhysics2DModule();
}

void Physics2DSettings::ResetFields()
{
    Super::ResetFields();
    m_Gravity = kDefaultGravity;
    m_DefaultMaterial = PPtr<PhysicsMaterial2D>();
    m_VelocityIterations = 8;
    m_PositionIterations = 3;
    m_Solver = kDefaultSolverValues;
    m_RaycastsHitTriggers = true;
    m_RaycastsStartInColliders = true;
    m_ChangeStopsCallbacks = false;
    ApplyPhysics2DTunables();
    // Words the resize adds collide with every layer.
    m_LayerCollisionMatrix.resize(kLayerCount, 0xFFFFFFFFu);
}

void Physics2DSettings::CheckConsistency()
{
    Super::CheckConsistency();
    // Anything below 2 becomes 1, so zero and negative counts still leave one iteration: -4 gives
    // 1, 2 stays 2.
    m_VelocityIterations = m_VelocityIterations < 2 ? 1 : m_VelocityIterations;
    m_PositionIterations = m_PositionIterations < 2 ? 1 : m_PositionIterations;
    // Pointers to members let one loop pair each value with its own default. A field added to
    // SolverValues needs an entry here, or it goes unchecked.
    typedef float SolverValues::*Field;
    static const Field kFields[] = {&SolverValues::velocityThreshold, &SolverValues::maxLinearCorrection,
                                    &SolverValues::maxAngularCorrection, &SolverValues::maxTranslationSpeed,
                                    &SolverValues::maxRotationSpeed, &SolverValues::minPenetrationForPenalty,
                                    &SolverValues::baumgarteScale, &SolverValues::baumgarteTimeOfImpactScale,
                                    &SolverValues::timeToSleep, &SolverValues::linearSleepTolerance,
                                    &SolverValues::angularSleepTolerance};
    for (Field field : kFields)
    {
        // minPenetrationForPenalty becomes the polygon skin radius and is capped at 1, where the
        // other values may reach 1000000.
        const float upper = field == &SolverValues::minPenetrationForPenalty ? 1.0f : kMaximumSolverValue;
        m_Solver.*field = ClampOrDefault(m_Solver.*field, kMinimumSolverValue, upper, kDefaultSolverValues.*field);
    }
    // x and y are judged apart: (NaN, 5) becomes (0, 5) and (3, NaN) becomes (3, -9.81).
    m_Gravity = Vector2f(NotNaNOr(m_Gravity.x, kDefaultGravity.x), NotNaNOr(m_Gravity.y, kDefaultGravity.y));
}

void Physics2DSettings::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    ApplyPhysics2DGravity();
    ApplyPhysics2DTunables();
}

void Physics2DSettings::ApplyPhysics2DGravity()
{
    k2SimWorld* world = GetPhysics2DWorld();
    if (world == nullptr)
        return;
    world->SetGravity(m_Gravity);
    // A sleeping body would not respond to the new pull unless woken. With zero gravity, or a
    // gravity scale of 0, there is no pull to respond to, so no wake is made.
    if (m_Gravity.x == 0.0f && m_Gravity.y == 0.0f)
        return;
    for (k2RigidBody* body = world->GetBodyList(); body != nullptr; body = body->m_Next)
        if (body->m_Kind == k2Body_Dynamic && body->m_GravityScale != 0.0f)
            body->Wake();
}

void Physics2DSettings::ApplyPhysics2DTunables() const
{
    Solver2DTunables& t = g_Solver2DTunables;
    const SolverValues& v = m_Solver;
    t.polygonSkinRadius = v.minPenetrationForPenalty;
    t.velocityThreshold = v.velocityThreshold;
    t.maxLinearCorrection = v.maxLinearCorrection;
    t.maxAngularCorrection = v.maxAngularCorrection * kDegreesToRadians;
    t.maxTranslation = v.maxTranslationSpeed;
    // The squares are stored beside their limits and must change with them. With the defaults, 100
    // gives 10000, and 360 degrees gives about 6.283 radians and 39.48 squared.
    t.maxTranslationSquared = v.maxTranslationSpeed * v.maxTranslationSpeed;
    t.maxRotation = v.maxRotationSpeed * kDegreesToRadians;
    t.maxRotationSquared = t.maxRotation * t.maxRotation;
    t.baumgarte = v.baumgarteScale;
    t.toiBaumgarte = v.baumgarteTimeOfImpactScale;
    t.timeToSleep = v.timeToSleep;
    t.linearSleepTolerance = v.linearSleepTolerance;
    t.angularSleepTolerance = v.angularSleepTolerance * kDegreesToRadians;
}

bool Physics2DSettings::GetIgnoreLayerCollision(int layerA, int layerB) const
{
    if (layerA < 0 || layerA >= kLayerCount || layerB < 0 || layerB >= kLayerCount)
    {
        ErrorString("Failed GetIgnoreLayerCollision : layer numbers must be between 0 and 31");
        return false;
    }
    // A loaded matrix may be short: a missing row collides with everything.
    if (size_t(layerA) >= m_LayerCollisionMatrix.size())
        return false;
    // A set bit means the pair collides, hence the == 0: with row 0xFFFFFEFF and layerB 8, the
    // shift brings the cleared bit 8 to the bottom and the result is true. Only layerA's row is
    // read, so swapped arguments agree only while the matrix is symmetric.
    return ((m_LayerCollisionMatrix[size_t(layerA)] >> layerB) & 1u) == 0;
}

template<class TransferFunction>
void Physics2DSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferVectorField(transfer, "m_Gravity", m_Gravity);
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial", kHideInEditorMask);
    transfer.Transfer(m_VelocityIterations, "m_VelocityIterations");
    transfer.Transfer(m_PositionIterations, "m_PositionIterations");
    transfer.Transfer(m_Solver.velocityThreshold, "m_VelocityThreshold");
    transfer.Transfer(m_Solver.maxLinearCorrection, "m_MaxLinearCorrection");
    transfer.Transfer(m_Solver.maxAngularCorrection, "m_MaxAngularCorrection");
    transfer.Transfer(m_Solver.maxTranslationSpeed, "m_MaxTranslationSpeed");
    transfer.Transfer(m_Solver.maxRotationSpeed, "m_MaxRotationSpeed");
    transfer.Transfer(m_Solver.minPenetrationForPenalty, "m_MinPenetrationForPenalty");
    transfer.Transfer(m_Solver.baumgarteScale, "m_BaumgarteScale");
    transfer.Transfer(m_Solver.baumgarteTimeOfImpactScale, "m_BaumgarteTimeOfImpactScale");
    transfer.Transfer(m_Solver.timeToSleep, "m_TimeToSleep");
    transfer.Transfer(m_Solver.linearSleepTolerance, "m_LinearSleepTolerance");
    transfer.Transfer(m_Solver.angularSleepTolerance, "m_AngularSleepTolerance");
    transfer.Transfer(m_RaycastsHitTriggers, "m_RaycastsHitTriggers");
    transfer.Transfer(m_RaycastsStartInColliders, "m_RaycastsStartInColliders");
    transfer.Transfer(m_ChangeStopsCallbacks, "m_ChangeStopsCallbacks");
    // Three one-byte switches precede the matrix, so the stream is padded before the array starts.
    transfer.Align();
    transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix", kHideInEditorMask);
}

IMPLEMENT_OBJECT_SERIALIZE(Physics2DSettings)

Physics2DSettings* GetPhysics2DSettings()
{
    return static_cast<Physics2DSettings*>(GetManagerByIndex(ManagerContext::kPhysics2DSettings));
}
