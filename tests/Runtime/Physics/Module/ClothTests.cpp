// The cloth components: the random generator, the range checks, the simulation data (welding,
// capacity, world space), interactive cloth (re-creation rules, tearing, pressure, attachments,
// pausing), skinned cloth (coefficients, the weight fade, re-creation, write-back), the cloth
// renderer (channels, colours, buffer fills, torn cloth), the level-load rule for scenes holding
// cloth, and cloth scenes stepped by job-scheduler workers.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <vector>
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Physics/Module/ClothRenderer.h"
#include "Runtime/Physics/Module/InteractiveCloth.h"
#include "Runtime/Physics/Module/SkinnedCloth.h"
#include "Runtime/Physics/PhysicsModuleInterface.h"
#include "tests/Runtime/Physics/Module/PhysicsTestSupport.h"
#include "tests/support/GfxDeviceFakes.h"
#include "tests/support/RecordingGfxDevice.h"

namespace
{
using namespace physicstest;

// Kept outside the reader function because the time source carries no state. SetUp puts it back to
// 50, which matches the fixed step of 0.02.
float s_ClothInverseDelta = 50.0f;
PhysicsTimeValues ReadClothTestTimes()
{
    PhysicsTimeValues values;
    values.fixedDeltaTime = 0.02f;
    values.inverseDeltaTime = s_ClothInverseDelta;
    return values;
}

// An n x m grid mesh in the XY plane facing +Z, with normals and, optionally, uv.
Mesh* MakeGrid(int n, int m, float size, bool normals = true, bool uv = false)
{
    // Both n and m must be at least 2, because the spacing divides by n - 1 and m - 1.
    std::vector<Vector3f> positions, normalList;
    std::vector<Vector2f> uvs;
    std::vector<uint32_t> indices;
    for (int r = 0; r < m; ++r)
        for (int c = 0; c < n; ++c)
        {
            // Columns run along +x and rows downwards, so vertex 0 is the top left corner at the
            // origin. A 4 x 4 grid of size 1 has its vertices 1/3 apart.
            positions.push_back(Vector3f(size * float(c) / float(n - 1), -size * float(r) / float(m - 1), 0));
            normalList.push_back(Vector3f(0, 0, 1));
            uvs.push_back(Vector2f(float(c) / float(n - 1), float(r) / float(m - 1)));
        }
    for (int r = 0; r + 1 < m; ++r)
        for (int c = 0; c + 1 < n; ++c)
        {
            // The corners of one cell: a top left, b to its right, d below a and e below b. With n
            // = 4, row 1 and column 2 give 6, 7, 10 and 11. The order a, d, b runs
            // counter-clockwise seen from +Z, in agreement with the normals.
            const uint32_t a = uint32_t(r * n + c), b = a + 1, d = a + uint32_t(n), e = d + 1;
            indices.insert(indices.end(), {a, d, b, b, d, e});
        }
    Mesh* mesh = static_cast<Mesh*>(CreateObjectByClassId(kClassID_Mesh, 0, kMemBaseObject, kCreateObjectDefault));
    mesh->SetVertices(positions.data(), uint32_t(positions.size()));
    if (normals)
        mesh->SetNormals(normalList.data(), uint32_t(normalList.size()));
    if (uv)
        mesh->SetUv(0, uvs.data(), uint32_t(uvs.size()));
    // An EXPECT, because gtest's ASSERT macros cannot be used in a function that returns a value.
    EXPECT_TRUE(mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles));
    return mesh;
}

// Base for the cloth tests: it starts the cloth class and the behaviour managers on top of the
// physics fixture, builds cloths and steps the main scene. Tests read the kit cloth behind a
// component to see what reached the simulation.
class ClothTest : public PhysicsTest
{
protected:
    void SetUp() override
    {
        PhysicsTest::SetUp();
        Cloth::InitializeClass();
        CreateBehaviourManagers(); // the cloths join the fixed and late passes
        SetPhysicsTimeSource(&ReadClothTestTimes);
        s_ClothInverseDelta = 50.0f;
    }
    void TearDown() override
    {
        // The physics teardown runs first, while the behaviour managers and the cloth class still
        // exist, so a cloth that goes away there can still leave its passes.
        PhysicsTest::TearDown();
        DestroyBehaviourManagers();
        SetPhysicsTimeSource(nullptr);
        Cloth::CleanupClass();
    }

    // An InteractiveCloth on a new game object (configured before its first creation).
    template<class Configure>
    InteractiveCloth& MakeInteractive(Mesh* mesh, Configure configure, const Vector3f& scale = Vector3f(1, 1, 1))
    {
        // Builds the component by hand instead of through AddComponent, so that configure runs
        // before the first kit cloth exists. Settings made there do not cause a second creation,
        // which the tests that count creations rely on.
        GameObject& gameObject = xformtest::MakeGameObject("cloth");
        gameObject.GetTransform()->SetLocalScale(scale);
        InteractiveCloth* cloth = static_cast<InteractiveCloth*>(xformtest::NewComponent(kClassID_InteractiveCloth));
        // The defaults go in first, then the mesh, then configure, so configure can override
        // either of them.
        cloth->ResetFields();
        cloth->SetMesh(mesh);
        configure(*cloth);
        gameObject.AttachComponent(*cloth);
        // Awaking is what creates the kit cloth, so the component must already be attached: the
        // simulation data is in world space and needs the object's Transform.
        cloth->AwakeAfterLoad(kDidLoadFromSerializedCopy);
        return *cloth;
    }
    InteractiveCloth& MakeInteractive(Mesh* mesh)
    {
        return MakeInteractive(mesh, [](InteractiveCloth&) {});
    }

    SkinnedCloth& MakeSkinned(Mesh* mesh, SkinnedMeshRenderer** rendererOut = nullptr)
    {
        GameObject& gameObject = xformtest::MakeGameObject("skin");
        // The renderer and its mesh come before the cloth, because a skinned cloth takes its mesh
        // from the renderer on the same object when it is created.
        SkinnedMeshRenderer& renderer = static_cast<SkinnedMeshRenderer&>(xformtest::AddComponent(gameObject, kClassID_SkinnedMeshRenderer));
        renderer.SetMesh(mesh);
        if (rendererOut != nullptr)
            *rendererOut = &renderer;
        return static_cast<SkinnedCloth&>(xformtest::AddComponent(gameObject, kClassID_SkinnedCloth));
    }

    // Steps the main physics scene by hand. A cloth placed in another scene must be stepped
    // through its own GetKitScene.
    static void StepMain(int steps)
    {
        for (int i = 0; i < steps; ++i)
        {
            GetPhysicsScene()->simulate(0.02f);
            // simulate starts a step and fetchResults completes it, so the two are called in pairs
            // before results are read.
            GetPhysicsScene()->fetchResults();
        }
    }
};

TEST_F(ClothTest, TheRandomGeneratorIsSeededFromOneAndRepeatsAfterEachLevelLoad)
{
    ClothRandom::Reset();
    uint32_t words[4];
    ClothRandom::GetState(words);
    // Each word after the first is the one before it times 1812433253 plus 1, modulo 2^32: 1 gives
    // 1812433254, and that gives 1900727103.
    const uint32_t seeded[4] = {1u, 1812433254u, 1900727103u, 3690981084u};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(words[i], seeded[i]) << i;
    const uint32_t draws[4] = {3690984874u, 2346916618u, 2899782266u, 2285563962u};
    for (uint32_t draw : draws)
        EXPECT_EQ(ClothRandom::NextWord(), draw);
    // The draws above moved the state on, so it is reset to make the next float come from the
    // first word again.
    ClothRandom::Reset();
    // The float is the low 23 bits divided by 2^23, so it lies in [0, 1). The first word leaves
    // 8385962 of 8388608, about 0.9997.
    EXPECT_FLOAT_EQ(ClothRandom::NextFloat(), float(3690984874u & 0x7FFFFFu) / 8388608.0f);

    // The accelerations a cloth receives repeat after each level load and stay in (-r, r].
    InteractiveCloth& cloth = MakeInteractive(MakeGrid(4, 4, 1.0f), [](InteractiveCloth& c) {
        c.SetRandomAcceleration(Vector3f(2, 0, 1));
        c.SetExternalAcceleration(Vector3f(0, 5, 0));
    });
    ASSERT_NE(cloth.GetKitCloth(), nullptr);
    auto run = [&cloth] {
        // The level-loaded callback resets the generator, which is why two runs of this function
        // can be compared for equality.
        GetGlobalCallbacks().levelLoaded.Invoke();
        std::vector<float> seen;
        for (int i = 0; i < 8; ++i)
        {
            cloth.FixedUpdate();
            const physicskit::Vec3 a = cloth.GetKitCloth()->getExternalAcceleration();
            // The y amplitude is 0, so y must be exactly the external 5, while x and z vary within
            // their own amplitudes.
            EXPECT_TRUE(a.x > -2.0f && a.x <= 2.0f && a.y == 5.0f && a.z > -1.0f && a.z <= 1.0f) << a.x << " " << a.z;
            seen.insert(seen.end(), {a.x, a.y, a.z});
        }
        return seen;
    };
    EXPECT_EQ(run(), run());
    // Without amplitudes the kit receives the external acceleration alone.
    cloth.SetRandomAcceleration(Vector3f(0, 0, 0));
    cloth.SetExternalAcceleration(Vector3f(0, 0, 0));
    cloth.FixedUpdate();
    const physicskit::Vec3 zero = cloth.GetKitCloth()->getExternalAcceleration();
    EXPECT_TRUE(zero.x == 0.0f && zero.y == 0.0f && zero.z == 0.0f);
}

TEST_F(ClothTest, RangeChecksReportClampAndApplyToTheKit)
{
    InteractiveCloth& cloth = MakeInteractive(MakeGrid(4, 4, 1.0f));
    ASSERT_NE(cloth.GetKitCloth(), nullptr);
    // One row per check: the setter and getter, the value passed in, the value kept and the
    // message expected. The function pointers work because the lambdas capture nothing.
    struct Case
    {
        void (*set)(InteractiveCloth&, float);
        float (*get)(const InteractiveCloth&);
        float value, stored;
        const char* message;
    };
    // A value outside 0 to 1 is moved to the nearer limit, as 1.5 becomes 1. Where zero itself is
    // out of range, as for thickness and stretching, it is reported but kept.
    const Case cases[] = {
        {[](InteractiveCloth& c, float v) { c.SetThickness(v); }, [](const InteractiveCloth& c) { return c.GetThickness(); }, 0.0f, 0.0f,
         kClothValueMustBeGreaterThanZero},
        {[](InteractiveCloth& c, float v) { c.SetBendingStiffness(v); }, [](const InteractiveCloth& c) { return c.GetBendingStiffness(); }, 1.5f,
         1.0f, kClothValueMustBeAtMostOne},
        {[](InteractiveCloth& c, float v) { c.SetBendingStiffness(v); }, [](const InteractiveCloth& c) { return c.GetBendingStiffness(); }, -1.0f,
         0.0f, kClothValueMustBeAtLeastZero},
        {[](InteractiveCloth& c, float v) { c.SetStretchingStiffness(v); }, [](const InteractiveCloth& c) { return c.GetStretchingStiffness(); },
         0.0f, 0.0f, kClothValueMustBeGreaterThanZero},
        {[](InteractiveCloth& c, float v) { c.SetDamping(v); }, [](const InteractiveCloth& c) { return c.GetDamping(); }, 2.0f, 1.0f,
         kClothValueMustBeAtMostOne},
        {[](InteractiveCloth& c, float v) { c.SetFriction(v); }, [](const InteractiveCloth& c) { return c.GetFriction(); }, -0.5f, 0.0f,
         kClothValueMustBeAtLeastZero},
        {[](InteractiveCloth& c, float v) { c.SetAttachmentResponse(v); }, [](const InteractiveCloth& c) { return c.GetAttachmentResponse(); },
         3.0f, 1.0f, kClothValueMustBeAtMostOne},
        {[](InteractiveCloth& c, float v) { c.SetPressure(v); }, [](const InteractiveCloth& c) { return c.GetPressure(); }, -2.0f, 0.0f,
         kClothValueMustBeAtLeastZero},
    };
    for (const Case& c : cases)
    {
        // A new capture for each row, so that a message from an earlier row cannot satisfy this
        // one.
        ConsoleCapture console;
        c.set(cloth, c.value);
        EXPECT_EQ(c.get(cloth), c.stored) << c.message;
        EXPECT_TRUE(console.Contains(c.message)) << console.Text();
    }
    // Bending above 0 sets the kit's bending flag, 0 clears it; damping likewise.
    cloth.SetBendingStiffness(0.5f);
    EXPECT_NE(cloth.GetKitCloth()->getFlags() & physicskit::kClothBending, 0u);
    EXPECT_FLOAT_EQ(cloth.GetKitCloth()->getBendingStiffness(), 0.5f);
    cloth.SetBendingStiffness(0.0f);
    EXPECT_EQ(cloth.GetKitCloth()->getFlags() & physicskit::kClothBending, 0u);
    cloth.SetThickness(0.3f);
    EXPECT_FLOAT_EQ(cloth.GetKitCloth()->getThickness(), 0.3f);
    // The one thickness setting feeds two kit values, so both must follow it.
    EXPECT_FLOAT_EQ(cloth.GetKitCloth()->getSelfCollisionThickness(), 0.3f);
}

TEST_F(ClothTest, AThicknessOfZeroLoadedFromAFileIsReportedBeforeTheFirstCreation)
{
    // A file holding thickness 0.
    InteractiveCloth* source = static_cast<InteractiveCloth*>(xformtest::NewComponent(kClassID_InteractiveCloth));
    source->ResetFields();
    source->SetThickness(0.0f);
    // The setter above has already reported the bad value; the capture starts after this, so that
    // report is not counted.
    const xformtest::Bytes bytes = xformtest::WriteObjectBytes(*source);
    Mesh* mesh = MakeGrid(4, 4, 1.0f);
    ConsoleCapture console;
    // Reading the bytes also replaces the mesh reference that MakeInteractive set, so it is set
    // again. The check inside shows that loading alone reports nothing.
    InteractiveCloth& cloth = MakeInteractive(mesh, [&](InteractiveCloth& c) {
        xformtest::ReadObjectBytes(c, bytes);
        c.SetMesh(mesh);
        EXPECT_FALSE(console.Contains(kClothValueMustBeGreaterThanZero));
    });
    EXPECT_TRUE(console.Contains(kClothValueMustBeGreaterThanZero)) << console.Text();
    EXPECT_EQ(cloth.GetThickness(), 0.0f);
    // The kit takes a cloth of thickness 0 and steps it without dividing by it.
    ASSERT_NE(cloth.GetKitCloth(), nullptr);
    StepMain(5);
    // A division by the thickness would turn the position into infinity or NaN, which this
    // catches.
    EXPECT_TRUE(std::isfinite(cloth.GetKitCloth()->getPosition(0).y));
}

TEST_F(ClothTest, SeamsAreWeldedOrKeptByUv)
{
    // A quad of two triangles with the diagonal's two corners duplicated after the distinct ones.
    const Vector3f positions[] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    // The second triangle uses vertices 5 and 4, the copies of 2 and 1, so the two triangles share
    // their diagonal by position but not by index.
    const uint32_t indices[] = {0, 1, 2, 3, 5, 4};
    for (bool differ : {false, true})
    {
        Vector2f uv[] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1), Vector2f(1, 1), Vector2f(1, 0), Vector2f(0, 1)};
        // Gives the copy of vertex 1 another uv, which makes that corner a texture seam.
        if (differ)
            uv[4] = Vector2f(0.5f, 0.5f);
        Mesh* mesh = static_cast<Mesh*>(CreateObjectByClassId(kClassID_Mesh, 0, kMemBaseObject, kCreateObjectDefault));
        mesh->SetVertices(positions, 6);
        mesh->SetUv(0, uv, 6);
        ASSERT_TRUE(mesh->SetIndices(indices, 6, 0, kPrimitiveTriangles));
        ConsoleCapture console;
        InteractiveCloth& cloth = MakeInteractive(mesh);
        // Simulation welds by position alone: six vertices become four with either uv, so the
        // cloth does not fall apart at the seam.
        EXPECT_EQ(cloth.GetSimulatedVertexCount(), 4u);
        EXPECT_EQ(cloth.HasSeparateRenderVertices(), differ);
        // Drawing needs one uv per vertex. Equal uvs let the renderer use the four welded
        // vertices, while a seam keeps the mesh's six.
        EXPECT_EQ(cloth.GetRenderVertexCount(), differ ? 6u : 4u);
        // Without normals: the warning and zero normals.
        EXPECT_TRUE(console.Contains(kClothRequiresNormals));
        EXPECT_EQ(cloth.GetSimulatedNormals()[0].x, 0.0f);
        EXPECT_EQ(cloth.GetSimulatedNormals()[0].z, 0.0f);
    }
}

TEST_F(ClothTest, CapacityWorldSpaceAndTheSixteenBitCap)
{
    // Tear factor above 0: room for twice the 100 welded vertices and twice the indices.
    InteractiveCloth& tearable = MakeInteractive(MakeGrid(10, 10, 1.0f), [](InteractiveCloth& c) { c.SetTearFactor(1.0f); });
    // 10 x 10 vertices times 2.
    EXPECT_EQ(tearable.GetSimulatedPositions().size(), 200u);
    // 9 x 9 cells of two triangles give 486 indices, doubled to 972.
    EXPECT_EQ(tearable.GetSimulatedIndices().size(), 2u * 9u * 9u * 6u);
    // One entry per possible vertex: a vertex added by a tear looks up here which vertex it came
    // from.
    EXPECT_EQ(tearable.GetParentIndices().size(), 200u);
    EXPECT_NE(tearable.GetKitCloth()->getFlags() & physicskit::kClothTearable, 0u);
    // Tear factor 0: no spare room, no parent indices, not tearable, yet cooked tearable.
    InteractiveCloth& plain = MakeInteractive(MakeGrid(10, 10, 1.0f));
    EXPECT_EQ(plain.GetSimulatedPositions().size(), 100u);
    EXPECT_TRUE(plain.GetParentIndices().empty());
    EXPECT_EQ(plain.GetKitCloth()->getFlags() & physicskit::kClothTearable, 0u);
    EXPECT_NE(plain.GetKitCloth()->getClothMesh()->getFlags() & physicskit::kClothMeshTearable, 0u);

    // World space at scale 2: positions twice as far apart, normals of unit length.
    InteractiveCloth& scaled = MakeInteractive(MakeGrid(4, 4, 1.0f), [](InteractiveCloth&) {}, Vector3f(2, 2, 2));
    const DynamicArray<Vector3f>& p = scaled.GetSimulatedPositions();
    // Neighbours are 1/3 apart in the mesh and 2/3 apart once the scale is applied.
    EXPECT_NEAR(Magnitude(p[1] - p[0]), 2.0f / 3.0f, 1e-5f);
    // Scaling must not lengthen the normals, so they are normalised after the transform.
    EXPECT_NEAR(Magnitude(scaled.GetSimulatedNormals()[5]), 1.0f, 1e-5f);

    // More than half of what 16-bit indices address, at factor 2: capped at 65536.
    InteractiveCloth& big = MakeInteractive(MakeGrid(200, 200, 10.0f), [](InteractiveCloth& c) { c.SetTearFactor(1.0f); });
    EXPECT_EQ(big.GetSimulatedVertexCount(), 40000u);
    // Twice 40000 is 80000, more than 16-bit indices can address, so the buffers stop at the cap.
    // The mesh still fits, with less room left for tearing.
    EXPECT_EQ(big.GetSimulatedPositions().size(), size_t(kMaxClothVertexCapacity));
    EXPECT_EQ(big.GetParentIndices().size(), size_t(kMaxClothVertexCapacity));
}

TEST_F(ClothTest, AMeshTheKitCannotCookLeavesNoKitCloth)
{
    Mesh* mesh = MakeGrid(4, 4, 1.0f);
    std::vector<Vector3f> positions(16);
    mesh->GetVertices(positions.data());
    // A single NaN coordinate is enough to make cooking fail.
    positions[5].x = std::numeric_limits<float>::quiet_NaN();
    mesh->SetVertices(positions.data(), 16);
    ConsoleCapture console;
    InteractiveCloth& cloth = MakeInteractive(mesh);
    EXPECT_TRUE(console.Contains(kClothFailedCooking)) << console.Text();
    EXPECT_EQ(cloth.GetKitCloth(), nullptr);
    // The failed attempt must not leave a cooked mesh behind in the SDK.
    EXPECT_EQ(GetPhysicsSDK()->getNbClothMeshes(), 0);
    // The update still runs for a component without a kit cloth and must do nothing.
    cloth.FixedUpdate();
}

TEST_F(ClothTest, WhichChangesRecreateTheKitCloth)
{
    InteractiveCloth& cloth = MakeInteractive(MakeGrid(4, 4, 1.0f), [](InteractiveCloth& c) {
        c.SetTearFactor(1.5f);
        c.SetAttachmentTearFactor(0.5f);
    });
    ASSERT_EQ(cloth.GetCreationCount(), 1);
    // The kit's tear factors are the component's plus 1: 1.5 becomes 2.5, and 0.5 becomes 1.5.
    EXPECT_FLOAT_EQ(cloth.GetKitCloth()->getTearFactor(), 2.5f);
    EXPECT_FLOAT_EQ(cloth.GetKitCloth()->getAttachmentTearFactor(), 1.5f);
    // creations is the running total after the step, so the steps depend on their order.
    struct Step
    {
        void (*change)(InteractiveCloth&);
        int creations;
    };
    // Friction can be changed on the living cloth, density cannot. The tear factor re-creates it
    // when it crosses zero, because the spare capacity exists only for a tearable cloth: 1.5 to 2
    // stays live, 2 to 0 and 0 to 1 do not.
    const Step steps[] = {
        {[](InteractiveCloth& c) { c.SetFriction(0.9f); }, 1},
        {[](InteractiveCloth& c) { c.SetDensity(2.0f); }, 2},
        {[](InteractiveCloth& c) { c.SetTearFactor(2.0f); }, 2},
        {[](InteractiveCloth& c) { c.SetTearFactor(0.0f); }, 3},
        {[](InteractiveCloth& c) { c.SetTearFactor(1.0f); }, 4},
    };
    for (const Step& step : steps)
    {
        step.change(cloth);
        EXPECT_EQ(cloth.GetCreationCount(), step.creations);
    }
    // The friction was set before the re-creations, so finding it here shows that a new kit cloth
    // takes over the component's values.
    EXPECT_FLOAT_EQ(cloth.GetKitCloth()->getFriction(), 0.9f);
    EXPECT_FLOAT_EQ(cloth.GetKitCloth()->getDensity(), 2.0f);
}

TEST_F(ClothTest, PressureIsLostAtTheFirstTearForGood)
{
    InteractiveCloth& cloth = MakeInteractive(MakeGrid(4, 4, 1.0f), [](InteractiveCloth& c) {
        c.SetPressure(1.0f);
        c.SetTearFactor(1.0f);
    });
    // The pointer stays usable to the end of the test because neither the tear nor the pressure
    // change re-creates the kit cloth.
    physicskit::Cloth* kit = cloth.GetKitCloth();
    ASSERT_NE(kit, nullptr);
    EXPECT_NE(kit->getFlags() & physicskit::kClothPressure, 0u);
    // The kit reports one torn vertex.
    cloth.SetKitVertexCount(cloth.GetSimulatedVertexCount() + 1);
    cloth.FixedUpdate();
    EXPECT_TRUE(cloth.IsTorn());
    EXPECT_EQ(kit->getFlags() & physicskit::kClothPressure, 0u);
    // Setting a pressure normally turns the flag on, but a torn cloth encloses no volume and must
    // refuse it.
    cloth.SetPressure(2.0f);
    EXPECT_EQ(kit->getFlags() & physicskit::kClothPressure, 0u);
}

TEST_F(ClothTest, AttachmentsToDisabledCollidersAreSkipped)
{
    for (bool enabled : {true, false})
    {
        // The small box sits on the grid's first vertex at the origin. The neighbours are 1/3 away
        // and lie outside it, so one vertex can be attached.
        BoxCollider& box = BoxAt("pole", Vector3f(0, 0, 0), 0, 0.2f);
        box.SetEnabled(enabled);
        // The attachment is added before the first creation, because attaching happens while the
        // kit cloth is being made.
        InteractiveCloth& cloth = MakeInteractive(MakeGrid(4, 4, 1.0f), [&box](InteractiveCloth& c) {
            ClothAttachment attachment;
            attachment.m_Collider = &box;
            c.GetAttachedColliders().push_back(attachment);
        });
        ASSERT_NE(cloth.GetKitCloth(), nullptr);
        EXPECT_EQ(cloth.GetKitCloth()->getNbAttachedVertices(), enabled ? 1 : 0);
    }
}

TEST_F(ClothTest, PauseAndResumeLeaveACothAsleepByItselfAsleep)
{
    InteractiveCloth& cloth = MakeInteractive(MakeGrid(4, 4, 1.0f));
    physicskit::Cloth* kit = cloth.GetKitCloth();
    ASSERT_NE(kit, nullptr);
    // Suspended by the renderer: asleep, static and without collision, until resumed.
    cloth.SetSuspended(true);
    // Suspending goes beyond sleep: the static and no-collision flags keep other bodies from
    // waking or moving the cloth.
    EXPECT_TRUE(kit->isSleeping());
    EXPECT_EQ(kit->getFlags() & (physicskit::kClothStatic | physicskit::kClothDisableCollision),
              uint32_t(physicskit::kClothStatic | physicskit::kClothDisableCollision));
    cloth.SetSuspended(false);
    EXPECT_FALSE(kit->isSleeping());
    EXPECT_EQ(kit->getFlags() & physicskit::kClothStatic, 0u);
    // Asleep by itself: pausing does not mark it, so resuming leaves it asleep.
    kit->putToSleep();
    // Disabling finds the cloth already asleep and must remember that it did not put it to sleep;
    // otherwise enabling would wake it.
    cloth.SetEnabled(false);
    cloth.SetEnabled(true);
    EXPECT_TRUE(kit->isSleeping());
}

TEST_F(ClothTest, ALevelLoadKeepsScenesThatHoldCloth)
{
    InteractiveCloth& cloth = MakeInteractive(MakeGrid(4, 4, 1.0f));
    physicskit::Scene* scene = GetPhysicsScene();
    ASSERT_EQ(cloth.GetKitScene(), scene);
    // A level load swaps the main scene if it is empty. This one holds a cloth, and replacing it
    // would leave the cloth's kit object in a scene that is gone.
    ResetPhysicsSceneIfEmpty();
    EXPECT_EQ(GetPhysicsScene(), scene);
    EXPECT_EQ(scene->getNbCloths(), 1);
    // Stepping shows that the kept scene still works with its cloth.
    StepMain(2);
    cloth.Release();
    ResetPhysicsSceneIfEmpty();
    // The scene is fetched again rather than read through the old pointer, since an empty scene
    // may have been replaced.
    EXPECT_EQ(GetPhysicsScene()->getNbCloths(), 0);
}

TEST_F(ClothTest, SkinnedClothCoefficientsWeightFadeAndWriteBack)
{
    SkinnedMeshRenderer* renderer = nullptr;
    // A grid of 15 x 20 gives 300 vertices, and the cloth holds one set of coefficients for each.
    SkinnedCloth& cloth = MakeSkinned(MakeGrid(15, 20, 1.0f), &renderer);
    ASSERT_NE(cloth.GetKitCloth(), nullptr);
    EXPECT_EQ(renderer->GetClothAttachment(), &cloth);
    ASSERT_EQ(cloth.GetCoefficients().size(), 300u);
    const ClothConstrainCoefficients& first = cloth.GetCoefficients()[0];
    EXPECT_TRUE(first.maxDistance == 0.05f && first.maxDistanceBias == 0.0f && first.collisionSphereRadius == 0.5f &&
                first.collisionSphereDistance == 0.0f);

    // The renderer's skinned buffer: position and normal interleaved.
    struct Vertex
    {
        Vector3f position, normal;
    };
    // Repeats MakeGrid's layout, so the skinned input equals the rest pose and a later difference
    // comes from the simulation.
    std::vector<Vertex> skin(300);
    for (int i = 0; i < 300; ++i)
        skin[size_t(i)] = Vertex{Vector3f(float(i % 15) / 14.0f, -float(i / 15) / 19.0f, 0), Vector3f(0, 0, 1)};
    // Plays one engine frame: the fade and root motion, the skinned input, one step, then the
    // write-back. The cloth writes its result over the input, so a copy is passed and skin stays
    // clean for comparison. The write must happen before the copy leaves this function.
    auto frame = [&](bool lateUpdate) {
        std::vector<Vertex> buffer = skin;
        if (lateUpdate)
            cloth.LateUpdate();
        GetPhysicsModuleInterface()->SetSkinnedClothVertices(&cloth, &buffer[0].position, &buffer[0].normal, nullptr, sizeof(Vertex));
        cloth.GetKitScene()->simulate(0.02f);
        cloth.GetKitScene()->fetchResults();
        cloth.WriteSimulationResult();
        return buffer;
    };
    // Right after enabling the weight is 0: the cloth stays on its skin.
    cloth.SetEnabled(false);
    // Enabling restarts the weight at 0. The first frame leaves out LateUpdate, which would
    // already advance the fade.
    cloth.SetEnabled(true);
    EXPECT_EQ(cloth.GetConstraintWeight(), 0.0f);
    std::vector<Vertex> out = frame(false);
    // Vertex 150 is row 10, column 0.
    EXPECT_NEAR(out[150].position.y, skin[150].position.y, 1e-5f);
    // After 0.1 s of frames the full maximum distance applies: gravity pulls each vertex 0.05 away.
    for (int i = 0; i < 30; ++i)
        out = frame(true);
    // Thirty frames of 0.02 s are 0.6 s, well past the fade, which leaves time for the vertices to
    // fall as far as they may.
    EXPECT_EQ(cloth.GetConstraintWeight(), 1.0f);
    // Gravity pulls straight down, so the whole allowed distance shows up in y; the next check
    // makes sure that the vertex does not go beyond it.
    EXPECT_NEAR(skin[150].position.y - out[150].position.y, 0.05f, 2e-3f);
    EXPECT_LT(Magnitude(out[150].position - skin[150].position), 0.05f + 1e-3f);

    // Positions only: normals are neither constrained nor written back.
    std::vector<Vector3f> positions(300);
    for (int i = 0; i < 300; ++i)
        positions[size_t(i)] = skin[size_t(i)].position;
    // The stride is 12 because the positions are now packed three floats each, without normals
    // between them.
    cloth.SetSkinnedData(positions.data(), nullptr, nullptr, 12);
    cloth.GetKitScene()->simulate(0.02f);
    cloth.GetKitScene()->fetchResults();
    cloth.WriteSimulationResult();
    EXPECT_LT(positions[150].y, skin[150].position.y - 0.01f) << "the result reaches the positions";

    // A new mesh on the renderer re-creates the kit cloth at the next skinned input.
    renderer->SetMesh(MakeGrid(5, 5, 1.0f));
    // The new input must have the new mesh's 25 vertices, because the cloth reads as many as its
    // mesh has once it is re-created.
    std::vector<Vertex> small(25, Vertex{Vector3f(0, 0, 0), Vector3f(0, 0, 1)});
    cloth.SetSkinnedData(&small[0].position, &small[0].normal, nullptr, sizeof(Vertex));
    EXPECT_EQ(cloth.GetSimulatedVertexCount(), 25u);
    // The coefficients are per vertex, so they have to be resized together with the mesh.
    EXPECT_EQ(cloth.GetCoefficients().size(), 25u);
    ASSERT_NE(cloth.GetKitCloth(), nullptr);
    EXPECT_EQ(cloth.GetKitCloth()->getNumberOfParticles(), 25);
}

TEST_F(ClothTest, SkinnedClothWithoutARendererMakesNoKitCloth)
{
    GameObject& gameObject = xformtest::MakeGameObject("bare");
    SkinnedCloth& cloth = static_cast<SkinnedCloth&>(xformtest::AddComponent(gameObject, kClassID_SkinnedCloth));
    EXPECT_EQ(cloth.GetKitCloth(), nullptr);
    // Both calls are part of a normal frame and must return quietly when no kit cloth was made.
    cloth.LateUpdate();
    cloth.WriteSimulationResult();
}

TEST_F(ClothTest, TheRootBoneMotionBecomesAnAcceleration)
{
    SkinnedMeshRenderer* renderer = nullptr;
    SkinnedCloth& cloth = MakeSkinned(MakeGrid(4, 4, 1.0f), &renderer);
    ASSERT_NE(cloth.GetKitCloth(), nullptr);
    Transform& root = *renderer->GetGameObject()->GetTransform();
    // Constant velocity of 1 m/s along x (0.02 m per frame at 50 frames a second).
    root.SetPosition(Vector3f(0.02f, 0, 0));
    // The first move also changes the velocity from 0 to 1 m/s, which adds to the acceleration, so
    // the value is not read until the second frame.
    cloth.LateUpdate();
    root.SetPosition(Vector3f(0.04f, 0, 0));
    cloth.LateUpdate();
    // Taken by value, so the later LateUpdate cannot change it.
    const Vector3f drag = cloth.GetLastAcceleration();
    // u = -1 along x: u |u| * 0.5, no change of velocity.
    EXPECT_NEAR(drag.x, -0.5f, 1e-3f);
    // A third equal step must give the same result, which shows that no part of the starting jolt
    // is left over.
    root.SetPosition(Vector3f(0.06f, 0, 0));
    cloth.LateUpdate();
    EXPECT_NEAR(cloth.GetLastAcceleration().x, -0.5f, 1e-3f);
}

class ClothRendererTest : public ClothTest
{
protected:
    void SetUp() override
    {
        ClothTest::SetUp();
        scoped = new ScopedMainGfxDevice(device);
    }
    void TearDown() override
    {
        // The cloth teardown comes first, so vertex buffers released there still meet the
        // recording device that made them. The device is taken out afterwards.
        ClothTest::TearDown();
        delete scoped;
    }
    ClothRenderer& AddRenderer(GameObject& gameObject)
    {
        return static_cast<ClothRenderer&>(xformtest::AddComponent(gameObject, kClassID_ClothRenderer));
    }
    // The cast holds because the renderer's buffer was made by the recording device, which is
    // installed as the main device for the whole test.
    RecordingVBO& Buffer(ClothRenderer& renderer) { return *static_cast<RecordingVBO*>(renderer.GetVertexBuffer()); }

    RecordingGfxDevice device;
    ScopedMainGfxDevice* scoped = nullptr;
    ChannelAssigns channels;
};

// One bit per vertex channel, as the renderer takes its requests.
const uint32_t kPositionNormalUv = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelTexCoord0);
const uint32_t kPositionNormalColor = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelColor);

TEST_F(ClothRendererTest, ChannelsColoursAndBufferFills)
{
    InteractiveCloth& cloth = MakeInteractive(MakeGrid(4, 4, 1.0f));
    // The renderer draws the cloth found on its own game object, so it is added there.
    ClothRenderer& renderer = AddRenderer(*cloth.GetGameObject());
    ASSERT_NE(renderer.GetVertexBuffer(), nullptr);
    StepMain(1);
    // A request for uv the cloth cannot meet: position, normal and colour only.
    renderer.RenderChannels(kPositionNormalUv | (1u << kShaderChannelColor), &channels);
    // The grid was made without uv, so that channel is dropped from the buffer instead of being
    // filled with made-up values.
    EXPECT_EQ(renderer.GetBufferChannels(), kPositionNormalColor);
    EXPECT_EQ(renderer.GetFillCount(), 1);
    // Colours of a mesh without them: opaque white, one per vertex the buffer holds.
    ASSERT_EQ(cloth.GetColors().size(), cloth.GetActivePositions().size());
    EXPECT_EQ(cloth.GetColors()[5].GetUInt32(), 0xFFFFFFFFu);
    // Position and normal take 12 bytes each, so colour starts at byte 24.
    EXPECT_EQ(Buffer(renderer).lastVertexData.channels[kShaderChannelColor].offset, 24);
    // Two draws without a step between them: one fill. The uv stays unmet without refilling.
    renderer.RenderChannels(kPositionNormalColor, &channels);
    // The unmet uv must not make the renderer believe that its buffer lacks a channel, or it would
    // refill on every draw.
    EXPECT_EQ(renderer.GetFillCount(), 1);
    StepMain(1);
    renderer.RenderChannels(kPositionNormalColor, &channels);
    // A step produces new positions, so the next draw must fill again.
    EXPECT_EQ(renderer.GetFillCount(), 2);
    // A buffer whose contents the device lost is filled again.
    Buffer(renderer).vertexBufferLost = true;
    renderer.RenderChannels(kPositionNormalColor, &channels);
    EXPECT_EQ(renderer.GetFillCount(), 3);
    // Four requests were drawn with three fills between them.
    EXPECT_EQ(device.CountCalls("DrawVBO"), 4);
}

TEST_F(ClothRendererTest, TornClothIsDrawnAfterTheTakeOver)
{
    InteractiveCloth& cloth = MakeInteractive(MakeGrid(4, 4, 1.0f, true, true), [](InteractiveCloth& c) { c.SetTearFactor(1.0f); });
    ClothRenderer& renderer = AddRenderer(*cloth.GetGameObject());
    StepMain(1);
    renderer.RenderChannels(kPositionNormalUv, &channels);
    EXPECT_EQ(renderer.GetBufferChannels(), kPositionNormalUv);
    EXPECT_EQ(Buffer(renderer).lastVertexData.vertexCount, 16);
    // The kit tore one vertex off vertex 5 and appended its triangle.
    StepMain(1);
    // Sets the count that the kit would report after a tear, one more than the grid's 16.
    cloth.SetKitVertexCount(17);
    renderer.RenderChannels(kPositionNormalUv, &channels);
    // Drawing takes over the new vertex itself, without waiting for the cloth's next FixedUpdate.
    EXPECT_EQ(cloth.GetRenderVertexCount(), 17u);
    EXPECT_EQ(Buffer(renderer).lastVertexData.vertexCount, 17);
    // The count goes back to 0 so that the same tear is not taken over twice.
    EXPECT_EQ(cloth.GetKitVertexCount(), 0u) << "the results are marked as consumed";
    // Vertex 16 is the first one past the grid. The kit knows nothing of uv, so the new vertex
    // copies that of its parent.
    EXPECT_EQ(cloth.GetUV()[16].x, cloth.GetUV()[cloth.GetParentIndices()[16]].x);
}

TEST_F(ClothRendererTest, VisibilityPausesTheClothAndWithoutClothNothingIsDrawn)
{
    InteractiveCloth& cloth = MakeInteractive(MakeGrid(4, 4, 1.0f));
    ClothRenderer& renderer = AddRenderer(*cloth.GetGameObject());
    renderer.RendererBecameInvisible();
    EXPECT_EQ(cloth.GetSuspendCount(), 1);
    EXPECT_TRUE(cloth.GetKitCloth()->isSleeping());
    renderer.RendererBecameInvisible();
    // Suspensions are counted, so a repeated notice would need two resumes and the cloth would
    // stay frozen after becoming visible.
    EXPECT_EQ(cloth.GetSuspendCount(), 1) << "a second notice does not suspend twice";
    renderer.RendererBecameVisible();
    EXPECT_EQ(cloth.GetSuspendCount(), 0);
    EXPECT_FALSE(cloth.GetKitCloth()->isSleeping());
    renderer.SetPauseWhenNotVisible(false);
    renderer.RendererBecameInvisible();
    // With the pause option off, the cloth goes on simulating while it is out of view.
    EXPECT_EQ(cloth.GetSuspendCount(), 0);

    GameObject& bare = xformtest::MakeGameObject("bare");
    ClothRenderer& lone = AddRenderer(bare);
    // A renderer on an object without cloth must get through drawing and visibility changes
    // without a fill.
    lone.RenderChannels(kPositionNormalColor, &channels);
    lone.RendererBecameInvisible();
    lone.RendererBecameVisible();
    EXPECT_EQ(lone.GetFillCount(), 0);
}

// Cloths in four cloth scenes stepped on the scheduler's workers; the skinned buffers are
// written inside the jobs and are final after the wait.
TEST_F(ClothTest, ClothScenesStepOnWorkers)
{
    // The fixture has already started physics with the default processor count. It is taken down
    // and started again so that the cloth scenes are made for two processors.
    TearDown();
    SetPhysicsProcessorCountForTests(2);
    SetUp();
    // Remembers whether this test made the scheduler, so that it does not destroy one that others
    // use.
    const bool ownScheduler = GetJobScheduler() == nullptr;
    if (ownScheduler)
        CreateJobScheduler();
    struct Vertex
    {
        Vector3f position, normal;
    };
    std::vector<SkinnedCloth*> cloths;
    // The jobs write straight into these buffers, so they must outlive the wait below and must not
    // be resized while a step is running.
    std::vector<std::vector<Vertex>> buffers(4);
    for (int i = 0; i < 4; ++i)
    {
        cloths.push_back(&MakeSkinned(MakeGrid(8, 8, 1.0f)));
        ASSERT_NE(cloths.back()->GetKitCloth(), nullptr);
        cloths.back()->SetEnabled(false);
        cloths.back()->SetEnabled(true);
        // Six frames of 0.02 s are 0.12 s, more than the 0.1 s fade, so the vertices are free to
        // move before the first step.
        for (int frame = 0; frame < 6; ++frame)
            cloths.back()->LateUpdate();
    }
    std::set<physicskit::Scene*> scenes;
    for (SkinnedCloth* cloth : cloths)
        scenes.insert(cloth->GetKitScene());
    // Each of the four cloths must land in a scene of its own; in a shared scene they could not be
    // stepped side by side.
    EXPECT_EQ(scenes.size(), 4u);
    for (int frame = 0; frame < 3; ++frame)
    {
        for (int i = 0; i < 4; ++i)
        {
            // The last write-back put simulated positions into the buffer, so the skinned pose is
            // restored before it is passed in again.
            buffers[size_t(i)].assign(64, Vertex{Vector3f(0, 0, 0), Vector3f(0, 0, 1)});
            for (int v = 0; v < 64; ++v)
                buffers[size_t(i)][size_t(v)].position = Vector3f(float(v % 8) / 7.0f, -float(v / 8) / 7.0f, 0);
            cloths[size_t(i)]->SetSkinnedData(&buffers[size_t(i)][0].position, &buffers[size_t(i)][0].normal, nullptr, sizeof(Vertex));
        }
        manager->UpdateClothScenes(0.02f);
        // Between starting the scenes and this wait the buffers belong to the workers and must not
        // be read or changed.
        manager->WaitForClothScenes();
    }
    // Vertex 20 is row 2 of the grid, at y = -2/7, about -0.286. It must have dropped at least
    // 0.01 below that.
    for (int i = 0; i < 4; ++i)
        EXPECT_LT(buffers[size_t(i)][20].position.y, -float(20 / 8) / 7.0f - 0.01f) << "cloth " << i << " was stepped and written back";
    if (ownScheduler)
        DestroyJobScheduler();
    // Goes back to the default processor count, then sets the fixture up once more because gtest
    // will still call TearDown after this test.
    TearDown();
    SetPhysicsProcessorCountForTests(0);
    SetUp();
}
} // namespace
