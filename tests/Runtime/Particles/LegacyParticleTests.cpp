#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/CloneObject.h"
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Physics/Interface/RaycastInterface.h"
#include "Runtime/Particles/ParticlesModule.h"
#include "Runtime/Player/Interface/ModuleRecord.h"
#include "Runtime/Player/Interface/PlayerLoopHooks.h"
#include "tests/Runtime/Particles/ParticleTestSupport.h"
#include "tests/support/SimdLevels.h"

namespace
{
std::vector<float> s_LegacyDestroyDelays;
void RecordLegacyDestroy(DelayedCallFunction, int, void*, DelayedCallCleanupFunction, int, float delay, float)
{
    s_LegacyDestroyDelays.push_back(delay);
}

class LegacyParticleTest : public ParticleFrameTest
{
protected:
    void SetUp() override
    {
        ParticleFrameTest::SetUp();
        ParticleEmitter::GetEmitterRand().SetSeed(5);
        EllipsoidParticleEmitter::GetShapeRand().SetSeed(3);
        MeshParticleEmitter::GetShapeRand().SetSeed(4);
        ParticleAnimator::GetAnimatorRand().SetSeed(2);
        s_LegacyDestroyDelays.clear();
        SetScheduleDelayedCallFunction(&RecordLegacyDestroy);
    }
    void TearDown() override
    {
        SetScheduleDelayedCallFunction(nullptr);
        ParticleFrameTest::TearDown();
    }

    template<class T = EllipsoidParticleEmitter>
    T& MakeEmitter(const char* name = "puff", const Vector3f& at = Vector3f(0, 0, 0))
    {
        GameObject& go = xformtest::MakeGameObject(name);
        go.GetTransform()->SetPosition(at);
        T& emitter = static_cast<T&>(xformtest::AddComponent(go, T::kClassID));
        if constexpr (std::is_same_v<T, EllipsoidParticleEmitter>)
            emitter.m_Ellipsoid = Vector3f(0, 0, 0);
        return emitter;
    }
    template<class C>
    static C& Add(ParticleEmitter& emitter)
    {
        return static_cast<C&>(xformtest::AddComponent(*emitter.GetGameObject(), C::kClassID));
    }
    static void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            UpdateAllParticleEmitters();
    }
    static std::vector<uint8_t> Bytes(const ParticleEmitter& emitter)
    {
        const LegacyParticleArray& p = emitter.GetParticles();
        std::vector<uint8_t> bytes(p.size() * sizeof(Particle));
        if (!bytes.empty())
            memcpy(bytes.data(), p.data(), bytes.size());
        return bytes;
    }
};
} // namespace

// ---- Emitter -------------------------------------------------------------------------------

// A frame below 1e-4 s changes nothing; an inactive object's emitter leaves the list and its
// particles freeze; on reactivation it joins the list's end with its positions reset.
TEST_F(LegacyParticleTest, ShortFramesAndInactiveObjectsFreeze)
{
    EllipsoidParticleEmitter& a = MakeEmitter("a");
    EllipsoidParticleEmitter& b = MakeEmitter("b");
    a.m_LocalVelocity = Vector3f(0, 1, 0);
    Add<ParticleAnimator>(a);
    Frames(3);
    ASSERT_GT(a.GetParticles().size(), 0u);
    std::vector<uint8_t> before = Bytes(a);
    Time().deltaTime = 5e-5f;
    Frames(2);
    EXPECT_EQ(Bytes(a), before);

    Time().deltaTime = 0.02f;
    EXPECT_EQ(ListedParticleEmitters(), (std::vector<ParticleEmitter*>{&a, &b}));
    a.GetGameObject()->Deactivate();
    EXPECT_FALSE(a.IsInEmitterList());
    before = Bytes(a);
    Frames(2);
    EXPECT_EQ(Bytes(a), before);
    a.GetGameObject()->GetTransform()->SetPosition(Vector3f(100, 0, 0));
    a.GetGameObject()->Activate();
    EXPECT_EQ(ListedParticleEmitters(), (std::vector<ParticleEmitter*>{&b, &a}));
    xformtest::ExpectVectorNear(Vector3f(100, 0, 0), a.GetCurrentEmitterPosition());
    xformtest::ExpectVectorNear(Vector3f(100, 0, 0), a.GetPreviousEmitterPosition());
}

// An empty emitter list marks the frame's emitter update idle; the first emitter to join the
// list wakes it, and leaving empties the list again.
TEST_F(LegacyParticleTest, TheFrameSkipsEmittersWhileNoneIsListed)
{
    PlayerLoopHooks& idle = GetIdlePlayerLoopHooks();
    ASSERT_TRUE(ListedParticleEmitters().empty());
    Frames(1);
    EXPECT_EQ(idle.updateParticleEmitters, &UpdateAllParticleEmitters);
    EllipsoidParticleEmitter& a = MakeEmitter("a");
    EXPECT_EQ(idle.updateParticleEmitters, nullptr);
    Frames(2);
    EXPECT_EQ(idle.updateParticleEmitters, nullptr);
    EXPECT_GT(a.GetParticles().size(), 0u);
    a.GetGameObject()->Deactivate();
    Frames(1);
    EXPECT_EQ(idle.updateParticleEmitters, &UpdateAllParticleEmitters);
    a.GetGameObject()->Activate();
    EXPECT_EQ(idle.updateParticleEmitters, nullptr);
    idle = PlayerLoopHooks();
}

// Continuous emission reserves ceil(rate x energy) (+1 for a whole product), carries the
// fraction a frame cannot emit, and never holds more than the reserve.
TEST_F(LegacyParticleTest, ContinuousEmissionReservesAndAverages)
{
    struct Case
    {
        float minEmission, maxEmission, energy, frame;
        size_t capacity;
    };
    const Case cases[] = {
        {50, 50, 3, 0.03f, 151},              // a product of exactly 150
        {10000, 10000, 3, 0.1f, 16251},       // above the limit
        {-5, -5, 3, 0.03f, 0},                // a negative target counts as 0
    };
    for (const Case& c : cases)
    {
        EllipsoidParticleEmitter& e = MakeEmitter();
        e.m_MinEmission = c.minEmission;
        e.m_MaxEmission = c.maxEmission;
        e.m_MinEnergy = e.m_MaxEnergy = c.energy;
        Time().deltaTime = c.frame;
        size_t most = 0;
        for (int f = 0; f < 100; ++f)
        {
            Frames(1);
            most = std::max(most, e.GetParticles().size());
        }
        EXPECT_EQ(e.GetParticles().capacity(), c.capacity) << c.maxEmission;
        EXPECT_LE(most, std::min<size_t>(c.capacity, kMaxLegacyParticles)) << c.maxEmission;
        if (c.maxEmission == 50)
        {
            EXPECT_NEAR(double(e.GetParticles().size()), 150.0, 1.0) << "3 s at 50 per second";
        }
        DestroyObjectChecked(e.GetGameObject());
    }
    EXPECT_TRUE(ListedParticleEmitters().empty());
}

// minEmission above maxEmission interpolates the other way; a one-shot emitter of 10.4 emits
// 10 only while its array is empty.
TEST_F(LegacyParticleTest, ReversedRangeAndOneShot)
{
    EllipsoidParticleEmitter& reversed = MakeEmitter();
    reversed.m_MinEmission = 100.0f;
    reversed.m_MaxEmission = 50.0f;
    Frames(50);
    EXPECT_GT(reversed.GetParticles().size(), 50u);
    EXPECT_LE(reversed.GetParticles().size(), 100u);

    EllipsoidParticleEmitter& shot = MakeEmitter("shot");
    shot.m_OneShot = true;
    shot.m_MinEmission = shot.m_MaxEmission = 10.4f;
    shot.m_MinEnergy = shot.m_MaxEnergy = 0.05f;
    Add<ParticleAnimator>(shot);
    Frames(1);
    EXPECT_EQ(shot.GetParticles().size(), 10u);
    Frames(1);
    EXPECT_EQ(shot.GetParticles().size(), 10u) << "nothing while any lives";
    Frames(2);
    EXPECT_EQ(shot.GetParticles().size(), 0u);
    Frames(1);
    EXPECT_EQ(shot.GetParticles().size(), 10u);
}

// A negative energy range gives startEnergy 0 and energy deltaTime + 0.001: alive after the
// first animated frame, gone after the second.
TEST_F(LegacyParticleTest, NegativeEnergyLivesOneFrame)
{
    EllipsoidParticleEmitter& e = MakeEmitter();
    e.m_MinEnergy = -2.0f;
    e.m_MaxEnergy = -1.0f;
    e.m_OneShot = true;
    e.m_MinEmission = e.m_MaxEmission = 1.0f;
    e.Emit(1, 50.0f);
    ASSERT_EQ(e.GetParticles().size(), 1u);
    EXPECT_EQ(e.GetParticles()[0].startEnergy, 0.0f);
    EXPECT_FLOAT_EQ(e.GetParticles()[0].energy, 0.021f);
    e.m_Emit = false;
    Add<ParticleAnimator>(e);
    Frames(1);
    ASSERT_EQ(e.GetParticles().size(), 1u);
    EXPECT_NEAR(e.GetParticles()[0].energy, 0.001f, 1e-6f);
    Frames(1);
    EXPECT_EQ(e.GetParticles().size(), 0u);
}

// The emitter's own motion adds velocity in world space only.
TEST_F(LegacyParticleTest, EmitterVelocityScaleOnlyInWorldSpace)
{
    for (bool world : {true, false})
    {
        EllipsoidParticleEmitter& e = MakeEmitter();
        e.m_UseWorldSpace = world;
        e.m_EmitterVelocityScale = 1.0f;
        e.m_MinEmission = e.m_MaxEmission = 100.0f;
        e.m_LocalVelocity = Vector3f(0, 1, 0);
        Frames(2);
        e.GetParticles().clear();
        e.GetGameObject()->GetTransform()->SetPosition(Vector3f(0.2f, 0, 0)); // 10 units per second
        Frames(1);
        ASSERT_FALSE(e.GetParticles().empty());
        xformtest::ExpectVectorNear(world ? Vector3f(10, 1, 0) : Vector3f(0, 1, 0), e.GetParticles()[0].velocity, 1e-3f);
        DestroyObjectChecked(e.GetGameObject());
    }
}

// Each level load restarts every legacy generator and runs one update: the same scene loaded
// twice gives the same particles.
TEST_F(LegacyParticleTest, LevelLoadsRestartTheSequences)
{
    ParticleAnimator::InitializeClass();
    EllipsoidParticleEmitter::InitializeClass();
    ParticleEmitter::InitializeClass();
    ModuleInstallation installation;
    InstallParticlesModule(installation);
    EXPECT_EQ(installation.hooks.updateParticleEmitters, &UpdateAllParticleEmitters);
    std::vector<uint8_t> runs[2];
    for (std::vector<uint8_t>& run : runs)
    {
        EllipsoidParticleEmitter& e = MakeEmitter();
        e.m_Ellipsoid = Vector3f(1, 2, 3);
        e.m_RndVelocity = Vector3f(1, 1, 1);
        Add<ParticleAnimator>(e).m_RndForce = Vector3f(3, 3, 3);
        GetGlobalCallbacks().levelLoaded.Invoke();
        EXPECT_FALSE(e.GetParticles().empty()) << "the refresh after the load updated";
        Frames(10);
        run = Bytes(e);
        DestroyObjectChecked(e.GetGameObject());
    }
    ParticleEmitter::CleanupClass();
    EllipsoidParticleEmitter::CleanupClass();
    ParticleAnimator::CleanupClass();
    EXPECT_EQ(runs[0], runs[1]);
}

// ---- Shapes --------------------------------------------------------------------------------

// A zero ellipsoid keeps particles on the emitter's path with no tangent terms; range 1 puts
// them on the surface; offsets on the y axis get no x term, on the z axis no y term.
TEST_F(LegacyParticleTest, EllipsoidPlacementAndTangents)
{
    struct Case
    {
        Vector3f ellipsoid;
        float range;
        Vector3f tangent;
    };
    const Case cases[] = {
        {{0, 0, 0}, 0.0f, {1, 1, 1}},
        {{2, 1, 3}, 1.0f, {0, 0, 0}},
        {{0, 1, 0}, 0.0f, {5, 0, 0}},
        {{0, 0, 1}, 0.0f, {0, 5, 0}},
    };
    for (const Case& c : cases)
    {
        EllipsoidParticleEmitter& e = MakeEmitter("shape", Vector3f(1, 2, 3));
        e.m_Ellipsoid = c.ellipsoid;
        e.m_MinEmitterRange = c.range;
        e.m_TangentVelocity = c.tangent;
        e.Emit(20, 50.0f);
        for (const Particle& p : e.GetParticles())
        {
            const Vector3f o = p.position - Vector3f(1, 2, 3);
            xformtest::ExpectVectorNear(Vector3f(0, 0, 0), p.velocity);
            if (c.range == 1.0f)
                EXPECT_NEAR(o.x * o.x / 4 + o.y * o.y + o.z * o.z / 9, 1.0f, 1e-4f);
            else
                EXPECT_NEAR(Magnitude(o - Vector3f(o.x * (c.ellipsoid.x != 0), o.y * (c.ellipsoid.y != 0), o.z * (c.ellipsoid.z != 0))), 0.0f,
                            1e-6f);
        }
        DestroyObjectChecked(e.GetGameObject());
    }
}

namespace
{
Mesh& MakeLegacyMesh(const std::vector<Vector3f>& positions, const std::vector<uint32_t>& indices, int topology,
                     const std::vector<Vector3f>& normals = {})
{
    Mesh* mesh = static_cast<Mesh*>(CreateObjectByClassId(kClassID_Mesh, 0, kMemBaseObject, kCreateObjectDefault));
    mesh->SetVertices(positions.data(), uint32_t(positions.size()));
    if (!normals.empty())
        mesh->SetNormals(normals.data(), uint32_t(normals.size()));
    mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, topology);
    return *mesh;
}
} // namespace

// Systematic emission walks the vertices in order across frames (also with interpolation on);
// without a mesh, or with a submesh of fewer than three indices, or a strip of degenerate
// joints only, particles start at the emitter.
TEST_F(LegacyParticleTest, MeshEmitterSources)
{
    const std::vector<Vector3f> square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    Mesh& quad = MakeLegacyMesh(square, {0, 1, 2, 0, 2, 3}, kPrimitiveTriangles);
    for (bool interpolate : {false, true})
    {
        MeshParticleEmitter& e = MakeEmitter<MeshParticleEmitter>();
        e.m_Systematic = true;
        e.m_InterpolateTriangles = interpolate;
        e.SetMesh(quad.GetInstanceID());
        e.Emit(3, 50.0f);
        e.Emit(3, 50.0f);
        const int expected[6] = {0, 1, 2, 3, 0, 1};
        ASSERT_EQ(e.GetParticles().size(), 6u);
        for (int i = 0; i < 6; ++i)
            xformtest::ExpectVectorNear(square[expected[i]], e.GetParticles()[i].position);
        DestroyObjectChecked(e.GetGameObject());
    }

    Mesh& pair = MakeLegacyMesh(square, {0, 1}, kPrimitiveLines);
    pair.GetSubMeshForWrite(0).topology = kPrimitiveTriangles;
    Mesh& flatStrip = MakeLegacyMesh(square, {0, 0, 1, 1, 2, 2}, kPrimitiveTriangleStrip);
    for (int meshID : {0, pair.GetInstanceID(), flatStrip.GetInstanceID()})
    {
        MeshParticleEmitter& e = MakeEmitter<MeshParticleEmitter>("mesh", Vector3f(4, 5, 6));
        e.m_InterpolateTriangles = true;
        e.m_MinNormalVelocity = e.m_MaxNormalVelocity = 3.0f;
        e.SetMesh(meshID);
        e.Emit(5, 50.0f);
        ASSERT_EQ(e.GetParticles().size(), 5u);
        for (const Particle& p : e.GetParticles())
        {
            xformtest::ExpectVectorNear(Vector3f(4, 5, 6), p.position);
            xformtest::ExpectVectorNear(Vector3f(0, 0, 0), p.velocity);
            EXPECT_GT(p.energy, 0.0f);
        }
        DestroyObjectChecked(e.GetGameObject());
    }
}

// The normals go through the inverse transpose: under a non-uniform scale the normal velocity
// stays perpendicular to the scaled surface; a zero scale gives no normal velocity.
TEST_F(LegacyParticleTest, MeshNormalsUnderScale)
{
    const Vector3f n = Normalize(Vector3f(0, -1, 1));
    Mesh& slope = MakeLegacyMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 1}}, {0, 1, 2}, kPrimitiveTriangles, {n, n, n});
    for (float scaleZ : {3.0f, 0.0f})
    {
        MeshParticleEmitter& e = MakeEmitter<MeshParticleEmitter>();
        e.GetGameObject()->GetTransform()->SetLocalScale(Vector3f(1, 1, scaleZ));
        e.m_MinNormalVelocity = e.m_MaxNormalVelocity = 2.0f;
        e.SetMesh(slope.GetInstanceID());
        e.Emit(4, 50.0f);
        for (const Particle& p : e.GetParticles())
        {
            if (scaleZ == 0.0f)
            {
                xformtest::ExpectVectorNear(Vector3f(0, 0, 0), p.velocity);
                continue;
            }
            EXPECT_NEAR(Magnitude(p.velocity), 2.0f, 1e-4f);
            EXPECT_NEAR(Dot(p.velocity, Vector3f(1, 0, 0)), 0.0f, 1e-4f);
            EXPECT_NEAR(Dot(p.velocity, Vector3f(0, 1, scaleZ)), 0.0f, 1e-4f);
        }
        DestroyObjectChecked(e.GetGameObject());
    }
}

// A mesh given to the object's MeshFilter is the one the emitter then emits from.
TEST_F(LegacyParticleTest, MeshEmitterFollowsTheMeshFilter)
{
    Mesh& first = MakeLegacyMesh({{1, 0, 0}}, {0, 0, 0}, kPrimitiveTriangles);
    Mesh& second = MakeLegacyMesh({{0, 7, 0}}, {0, 0, 0}, kPrimitiveTriangles);
    MeshParticleEmitter& e = MakeEmitter<MeshParticleEmitter>();
    e.SetMesh(first.GetInstanceID());
    MeshFilter& filter = Add<MeshFilter>(e);
    filter.SetSharedMesh(PPtr<Mesh>(&second));
    e.Emit(1, 50.0f);
    EXPECT_EQ(e.GetMesh().GetInstanceID(), second.GetInstanceID());
    xformtest::ExpectVectorNear(Vector3f(0, 7, 0), e.GetParticles()[0].position);
}

// ---- Animator ------------------------------------------------------------------------------

namespace
{
Particle LegacyParticleWith(float energy, float startEnergy)
{
    Particle p = {};
    p.energy = energy;
    p.startEnergy = startEnergy;
    p.size = 1.0f;
    p.color = ColorRGBA32(255, 255, 255, 255);
    return p;
}
} // namespace

// Energy left at exactly 0 is removed; the default keys run alpha 10, 180, 255, 180, 10 over
// the life; startEnergy 0 stays at the birth key.
TEST_F(LegacyParticleTest, AnimatorAgesAndColours)
{
    EllipsoidParticleEmitter& e = MakeEmitter();
    e.m_Emit = false;
    Add<ParticleAnimator>(e);
    const float dt = 0.02f;
    const float lives[] = {1.0f, 0.75f, 0.5f, 0.25f, 0.001f};
    const int alpha[] = {10, 180, 255, 180, 10};
    LegacyParticleArray& p = e.GetParticles();
    p.push_back(LegacyParticleWith(dt, 1.0f));
    for (float life : lives)
        p.push_back(LegacyParticleWith(life + dt, 1.0f));
    p.push_back(LegacyParticleWith(0.5f, 0.0f));
    Frames(1);
    ASSERT_EQ(p.size(), 6u) << "the particle left with 0 is gone";
    // The removal moved the last record (startEnergy 0) into the first slot.
    EXPECT_NEAR(p[0].color.a, 10, 1);
    for (int k = 0; k < 5; ++k)
        EXPECT_NEAR(p[k + 1].color.a, alpha[k], 1) << lives[k];
}

// damping 1 keeps the velocity, 0 leaves only the frame's force, a stored 2 loads as 1;
// sizeGrow -1 (or below) shrinks to 0 without NaN, and a huge growth keeps the bound finite.
TEST_F(LegacyParticleTest, AnimatorDampingAndGrowth)
{
    EllipsoidParticleEmitter& e = MakeEmitter();
    e.m_Emit = false;
    ParticleAnimator& animator = Add<ParticleAnimator>(e);
    animator.m_Force = Vector3f(0, 10, 0);
    for (float damping : {1.0f, 0.0f})
    {
        animator.m_Damping = damping;
        e.GetParticles().clear();
        Particle p = LegacyParticleWith(5.0f, 5.0f);
        p.velocity = Vector3f(3, 0, 0);
        e.GetParticles().push_back(p);
        Frames(1);
        xformtest::ExpectVectorNear(Vector3f(damping * 3, 0.2f, 0), e.GetParticles()[0].velocity);
    }
    animator.m_Damping = 2.0f;
    const xformtest::Bytes bytes = xformtest::WriteObjectBytes(animator);
    ParticleAnimator& read = Add<ParticleAnimator>(MakeEmitter());
    xformtest::ReadObjectBytes(read, bytes);
    EXPECT_EQ(read.m_Damping, 1.0f);

    for (float grow : {-1.0f, -3.0f})
    {
        animator.m_SizeGrow = grow;
        Frames(1);
        EXPECT_EQ(e.GetParticles()[0].size, 0.0f) << grow;
    }
    e.m_MaxEnergy = 1e20f;
    animator.m_SizeGrow = 1e30f;
    Frames(1);
    EXPECT_TRUE(std::isfinite(e.GetSharedInfo().maxEmitterParticleSize));
}

// The frame's pass over many particles (four or eight at a time, by the SIMD level) gives bit
// for bit what it gives one particle at a time, the random draws continuing in the same order.
TEST_F(LegacyParticleTest, AnimatorBatchesMatchSingleParticles)
{
    EllipsoidParticleEmitter& e = MakeEmitter();
    e.m_Emit = false;
    ParticleAnimator& animator = Add<ParticleAnimator>(e);
    animator.m_Force = Vector3f(0.5f, -1.0f, 0.25f);
    animator.m_RndForce = Vector3f(2, 3, 4);
    animator.m_Damping = 0.7f;
    animator.m_SizeGrow = 0.3f;
    animator.m_WorldRotationAxis = Vector3f(0.2f, 1.0f, -0.4f);
    std::vector<Particle> start;
    for (int i = 0; i < 11; ++i)
    {
        Particle p = LegacyParticleWith(0.3f + 0.17f * float(i), i == 5 ? 0.0f : 2.0f);
        p.position = Vector3f(float(i), -float(i) * 0.5f, 0.25f * float(i * i));
        p.velocity = Vector3f(1.0f - 0.3f * float(i), 0.1f * float(i), 2.0f);
        p.angularVelocity = 0.4f * float(i);
        start.push_back(p);
    }
    simdtest::ForEachSimdLevel([&](SimdLevel) {
        for (bool color : {true, false})
        {
            animator.m_DoesAnimateColor = color;
            EmitterSharedInfo info = e.GetSharedInfo();
            ParticleAnimator::GetAnimatorRand().SetSeed(2);
            LegacyParticleArray batch;
            for (const Particle& p : start)
                batch.push_back(p);
            animator.UpdateParticles(batch, info, 0.02f);
            const uint32_t afterBatch = ParticleAnimator::GetAnimatorRand().Get();
            ParticleAnimator::GetAnimatorRand().SetSeed(2);
            for (size_t i = 0; i < start.size(); ++i)
            {
                LegacyParticleArray one;
                one.push_back(start[i]);
                animator.UpdateParticles(one, info, 0.02f);
                EXPECT_EQ(memcmp(&one[0], &batch[i], sizeof(Particle)), 0) << i;
            }
            EXPECT_EQ(afterBatch, ParticleAnimator::GetAnimatorRand().Get()) << "the generator continues where single particles leave it";
        }
    });
}

// Long arrays go through side-by-side runs whose generators are jumped ahead, and through the
// walk that ages, removes and animates block by block, filling the places of the dead from the
// end: each survivor still gets the draws, and the bounds, of the one-at-a-time pass; the
// generator ends at the same state.
TEST_F(LegacyParticleTest, LongArraysMatchSingleParticles)
{
    EllipsoidParticleEmitter& e = MakeEmitter();
    e.m_Emit = false;
    ParticleAnimator& animator = Add<ParticleAnimator>(e);
    struct Case
    {
        size_t count;
        uint32_t seed;
        bool allTerms, color;
        size_t period;   // every period-th particle dies (0: none of these)
        size_t deadTail; // so do this many at the end
        bool zeroForceSign = false; // a force of (-0, 0, 0): the draws' signed zeros count
    };
    const Case cases[] = {
        {64, 2, true, true, 37, 2},      {67, 7, false, true, 37, 2},         {131, 2, true, false, 37, 2},
        {1030, 123456789u, false, false, 37, 2}, {4099, 2, true, true, 37, 2}, {5000, 3, false, true, 0, 0},
        // Many deaths: several in one step of the lanes, fillers found far from the end.
        {6001, 5, true, true, 2, 0},     {6000, 9, false, true, 5, 1700},     {3000, 11, true, false, 1, 0},
        // The back half dies: the walk stops where too few survivors are left above it.
        {7000, 13, false, true, 0, 3500},
        {3000, 17, false, true, 37, 2, true},
    };
    simdtest::ForEachSimdLevel([&](SimdLevel) {
        for (const Case& c : cases)
        {
            animator.m_DoesAnimateColor = c.color;
            animator.m_Damping = 0.8f;
            animator.m_Force = c.allTerms ? Vector3f(0.5f, -1.0f, 0.25f) : Vector3f(c.zeroForceSign ? -0.0f : 0.0f, 0, 0);
            animator.m_RndForce = c.allTerms ? Vector3f(2, 3, 4) : Vector3f(0, 0, 0);
            animator.m_SizeGrow = c.allTerms ? 0.3f : 0.0f;
            animator.m_WorldRotationAxis = c.allTerms ? Vector3f(0.2f, 1.0f, -0.4f) : Vector3f(0, 0, 0);
            LegacyParticleArray batch;
            for (size_t i = 0; i < c.count; ++i)
            {
                // Some die this frame, at the end too, so survivors move into their places.
                const bool dies = (c.period != 0 && i % c.period == 3 % c.period) || i + c.deadTail >= c.count;
                Particle p = LegacyParticleWith(dies ? 0.01f : 0.5f + 0.001f * float(i), 2.0f);
                p.position = Vector3f(float(i % 17) - 8.0f, -float(i) * 0.01f, 0.5f * float(i % 5));
                p.velocity = Vector3f(1.0f - 0.003f * float(i), 0.1f * float(i % 7), -2.0f);
                // Signed zeros: without random force the draws' term must still leave these as the
                // single pass does.
                if (i % 11 == 0)
                    p.velocity.y = -0.0f;
                if (i % 13 == 0)
                    p.velocity.x = -0.0f;
                p.angularVelocity = 0.4f * float(i % 3);
                batch.push_back(p);
            }
            // The survivors in the order of the one-pass removal.
            std::vector<Particle> start(batch.begin(), batch.end());
            for (size_t i = 0; i < start.size();)
            {
                if (!(start[i].energy - 0.02f > 0.0f))
                {
                    start[i] = start.back();
                    start.pop_back();
                    continue;
                }
                ++i;
            }
            EmitterSharedInfo info = e.GetSharedInfo();
            info.aabb.Init();
            ParticleAnimator::GetAnimatorRand().SetSeed(c.seed);
            animator.UpdateParticles(batch, info, 0.02f);
            const uint32_t afterBatch = ParticleAnimator::GetAnimatorRand().Get();
            ParticleAnimator::GetAnimatorRand().SetSeed(c.seed);
            EmitterSharedInfo single = e.GetSharedInfo();
            single.aabb.Init();
            ASSERT_EQ(batch.size(), start.size()) << c.count;
            size_t mismatches = 0;
            for (size_t i = 0; i < start.size(); ++i)
            {
                LegacyParticleArray one;
                one.push_back(start[i]);
                animator.UpdateParticles(one, single, 0.02f);
                mismatches += memcmp(&one[0], &batch[i], sizeof(Particle)) != 0;
            }
            EXPECT_EQ(mismatches, 0u) << c.count;
            EXPECT_EQ(afterBatch, ParticleAnimator::GetAnimatorRand().Get()) << c.count;
            EXPECT_EQ(memcmp(&info.aabb.m_Min, &single.aabb.m_Min, sizeof(Vector3f)), 0) << c.count;
            EXPECT_EQ(memcmp(&info.aabb.m_Max, &single.aabb.m_Max, sizeof(Vector3f)), 0) << c.count;
        }
    });
}

// A zero rotation axis still adds its cross product: a velocity of -0 (from forces of -0) ends
// +0, as the sum with the zero cross product gives.
TEST_F(LegacyParticleTest, ZeroAxisStillAddsItsSignedZero)
{
    EllipsoidParticleEmitter& e = MakeEmitter();
    e.m_Emit = false;
    ParticleAnimator& animator = Add<ParticleAnimator>(e);
    animator.m_Force = Vector3f(-0.0f, 0, 0);
    animator.m_RndForce = Vector3f(-0.0f, 0, 0);
    simdtest::ForEachSimdLevel([&](SimdLevel) {
        for (size_t count : {size_t(3), size_t(70), size_t(300), size_t(2100)})
        {
            LegacyParticleArray particles;
            for (size_t i = 0; i < count; ++i)
            {
                Particle p = LegacyParticleWith(1.0f, 2.0f);
                p.velocity = Vector3f(-0.0f, 1.0f, 1.0f);
                particles.push_back(p);
            }
            EmitterSharedInfo info = e.GetSharedInfo();
            animator.UpdateParticles(particles, info, 0.02f);
            size_t negative = 0;
            for (const Particle& p : particles)
                negative += std::signbit(p.velocity.x);
            EXPECT_EQ(negative, 0u) << count;
        }
    });
}

// stopSimulation freezes the particles while emission fills the array; the bounds only grow.
TEST_F(LegacyParticleTest, StopSimulationFreezes)
{
    EllipsoidParticleEmitter& e = MakeEmitter();
    e.m_MinEnergy = e.m_MaxEnergy = 0.1f; // capacity 6, and a rate limited to 6 per second
    e.m_LocalVelocity = Vector3f(1, 0, 0);
    ParticleAnimator& animator = Add<ParticleAnimator>(e);
    animator.m_StopSimulation = true;
    Frames(70);
    EXPECT_EQ(e.GetParticles().size(), 6u);
    for (const Particle& p : e.GetParticles())
        EXPECT_GT(p.energy, 0.1f) << "not aged";
    const Vector3f grown = e.GetSharedInfo().aabb.GetMax();
    e.GetGameObject()->GetTransform()->SetPosition(Vector3f(-5, 0, 0));
    e.GetParticles().pop_back();
    for (int f = 0; f < 20 && e.GetParticles().size() < 6; ++f)
        Frames(1);
    EXPECT_EQ(e.GetSharedInfo().aabb.GetMax().x, grown.x);
    EXPECT_LE(e.GetSharedInfo().aabb.GetMin().x, -4.0f);
}

// Autodestruct never fires for an emitter that never emitted; after a one-shot burst it fires
// once the particles are gone, and no second burst follows.
TEST_F(LegacyParticleTest, AutodestructAfterTheBurstOnly)
{
    EllipsoidParticleEmitter& idle = MakeEmitter("idle");
    idle.m_Emit = false;
    Add<ParticleAnimator>(idle).SetAutodestruct(true);
    Frames(5);
    EXPECT_TRUE(s_LegacyDestroyDelays.empty());

    EllipsoidParticleEmitter& burst = MakeEmitter("burst");
    burst.m_OneShot = true;
    burst.m_MinEmission = burst.m_MaxEmission = 4.0f;
    burst.m_MinEnergy = burst.m_MaxEnergy = 0.03f;
    Add<ParticleAnimator>(burst).SetAutodestruct(true);
    Frames(1);
    EXPECT_EQ(burst.GetParticles().size(), 4u);
    Frames(3);
    EXPECT_TRUE(burst.GetParticles().empty());
    EXPECT_EQ(s_LegacyDestroyDelays, std::vector<float>({-100.0f}));
    Frames(1);
    EXPECT_TRUE(burst.GetParticles().empty()) << "no second burst";
}

// ---- World collider ------------------------------------------------------------------------

namespace
{
// The world as a ground at y = 0 on layer bit 0, recording every cast.
class LegacyGround : public IRaycast
{
public:
    int RaycastBatch(const RaycastSegment*, int, BatchRaycastHit*, uint32_t, bool) override { return 0; }
    bool Raycast(const Vector3f& origin, const Vector3f& direction, uint32_t mask, RaycastHitInfo& hit, float maxDistance) override
    {
        ++casts;
        const Vector3f end = origin + direction * maxDistance;
        if ((mask & 1u) == 0 || !(origin.y >= 0.0f && end.y < 0.0f))
            return false;
        const float t = origin.y / (origin.y - end.y);
        hit.point = origin + (end - origin) * t;
        hit.normal = Vector3f(0, 1, 0);
        hit.colliderInstanceID = colliderID;
        hit.bodyInstanceID = colliderID;
        return true;
    }
    int casts = 0;
    int colliderID = 0;
};

std::vector<std::string> s_LegacyMessages;
bool s_LegacyDestroyOnHit = false;
void RecordLegacyCollision(Object* receiver, int, const MessagePayload& payload)
{
    GameObject* self = static_cast<Component*>(receiver)->GetGameObject();
    const GameObject* with = reinterpret_cast<const GameObject*>(payload.data);
    s_LegacyMessages.push_back(std::string(self->GetName()) + "<" + with->GetName());
    if (s_LegacyDestroyOnHit && std::string(self->GetName()) == "sparks")
        DestroyObjectChecked(self);
}

class LegacyColliderTest : public LegacyParticleTest
{
protected:
    void SetUp() override
    {
        LegacyParticleTest::SetUp();
        RegisterMessageHandler(xformtest::Recorder::kClassID, kOnParticleCollision, &RecordLegacyCollision, kClassID_GameObject);
        BuildMessageHandlerTables();
        s_LegacyMessages.clear();
        s_LegacyDestroyOnHit = false;
        GameObject& floor = xformtest::MakeGameObject("floor", nullptr, true);
        ground.colliderID = floor.GetComponentAtIndex(1)->GetInstanceID();
        SetRaycastInterface(&ground);
    }
    void TearDown() override
    {
        SetRaycastInterface(nullptr);
        LegacyParticleTest::TearDown();
    }
    // An emitter that emits nothing, with a collider and one falling particle just above the floor.
    WorldParticleCollider& MakeSparks(const Vector3f& velocity, float energy = 5.0f)
    {
        EllipsoidParticleEmitter& e = MakeEmitter("sparks");
        e.m_Emit = false;
        xformtest::AddComponent(*e.GetGameObject(), xformtest::Recorder::kClassID);
        WorldParticleCollider& collider = Add<WorldParticleCollider>(e);
        Particle p = LegacyParticleWith(energy, energy);
        p.size = 0.2f;
        p.position = Vector3f(0, 0.05f, 0);
        p.velocity = velocity;
        e.GetParticles().push_back(p);
        emitter = &e;
        return collider;
    }
    LegacyGround ground;
    ParticleEmitter* emitter = nullptr;
};
} // namespace

// A resting particle is not cast; a falling one bounces with the bounce factor and sits just
// above the surface; mask 0 misses; bounce 0 under a kill speed dies; without a raycast
// interface nothing happens.
TEST_F(LegacyColliderTest, BouncesKillsAndMisses)
{
    struct Case
    {
        Vector3f velocity;
        float bounce, killSpeed;
        uint32_t mask;
        bool physics;
        int casts;
        bool survives;
        Vector3f expectedVelocity;
    };
    const Case cases[] = {
        {{0, 0, 0}, 0.5f, 0.0f, ~0u, true, 0, true, {0, 0, 0}},
        {{1, -5, 0}, 0.5f, 0.0f, ~0u, true, 1, true, {0.5f, 2.5f, 0}},
        {{1, -5, 0}, 0.5f, 0.0f, 0u, true, 1, true, {1, -5, 0}},
        {{1, -5, 0}, 0.0f, 0.1f, ~0u, true, 1, false, {0, 0, 0}},
        {{1, -5, 0}, 0.5f, 0.0f, ~0u, false, 0, true, {1, -5, 0}},
    };
    for (const Case& c : cases)
    {
        ground.casts = 0;
        SetRaycastInterface(c.physics ? &ground : nullptr);
        WorldParticleCollider& collider = MakeSparks(c.velocity);
        collider.m_BounceFactor = c.bounce;
        collider.m_MinKillVelocity = c.killSpeed;
        collider.m_CollidesWith = c.mask;
        Frames(1);
        EXPECT_EQ(ground.casts, c.casts);
        ASSERT_EQ(emitter->GetParticles().size(), c.survives ? 1u : 0u);
        if (c.survives)
        {
            xformtest::ExpectVectorNear(c.expectedVelocity, emitter->GetParticles()[0].velocity);
            if (c.casts == 1 && c.mask != 0)
            {
                EXPECT_NEAR(emitter->GetParticles()[0].position.y, 0.2f * 0.51f, 1e-5f);
            }
        }
        DestroyObjectChecked(emitter->GetGameObject());
    }
}

// An energy loss above the remaining energy kills at the first hit, after both messages.
TEST_F(LegacyColliderTest, MessagesBeforeTheKill)
{
    WorldParticleCollider& collider = MakeSparks(Vector3f(0, -5, 0), 0.5f);
    collider.m_SendCollisionMessage = true;
    collider.m_CollisionEnergyLoss = 1.0f;
    Frames(1);
    EXPECT_EQ(s_LegacyMessages, (std::vector<std::string>{"sparks<floor", "floor<sparks"}));
    EXPECT_TRUE(emitter->GetParticles().empty());
}

// A handler that destroys the emitter's object stops the pass without touching freed memory.
TEST_F(LegacyColliderTest, HandlerDestroyingTheEmitterStopsThePass)
{
    WorldParticleCollider& collider = MakeSparks(Vector3f(0, -5, 0));
    collider.m_SendCollisionMessage = true;
    emitter->GetParticles().push_back(emitter->GetParticles()[0]);
    EllipsoidParticleEmitter& later = MakeEmitter("later");
    s_LegacyDestroyOnHit = true;
    Frames(1);
    EXPECT_EQ(s_LegacyMessages, (std::vector<std::string>{"sparks<floor"}));
    EXPECT_EQ(ListedParticleEmitters(), std::vector<ParticleEmitter*>{&later});
}

// In local space the cast runs in world space and the bounced particle comes back in the
// emitter's coordinates at the right world point.
TEST_F(LegacyColliderTest, LocalSpaceHit)
{
    MakeSparks(Vector3f(0, -5, 0));
    emitter->m_UseWorldSpace = false;
    Transform& transform = *emitter->GetGameObject()->GetTransform();
    transform.SetPosition(Vector3f(3, 0.05f, 0));
    transform.SetRotation(Quaternionf(0, 0, std::sin(0.25f * 3.14159265f), std::cos(0.25f * 3.14159265f))); // 90 degrees about z
    Particle& p = emitter->GetParticles()[0];
    p.position = Vector3f(0, 0, 0);
    p.velocity = transform.InverseTransformDirection(Vector3f(0, -5, 0));
    Frames(1);
    ASSERT_EQ(emitter->GetParticles().size(), 1u);
    const Particle& q = emitter->GetParticles()[0];
    xformtest::ExpectVectorNear(Vector3f(3, 0.102f, 0), transform.TransformPoint(q.position), 1e-4f);
    xformtest::ExpectVectorNear(Vector3f(0, 2.5f, 0), transform.TransformDirection(q.velocity), 1e-4f);
}
