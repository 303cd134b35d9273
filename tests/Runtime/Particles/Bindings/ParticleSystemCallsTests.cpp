// KyrelEngine.ParticleSystem's internal calls in the running player: records in and out,
// lifetimes clamped, dead ones removed, short arrays and the size argument.
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "scripting/engine/Light.h"
#include "talvex/TalvexChecked.h"
#include "tests/support/LiveEngine.h"
#include "tests/support/TransformTestSupport.h"
#include "tools/lib/ParticleSystemWriter.h"

namespace
{
::testing::Environment* const s_ParticleCallsLiveEngine = ::testing::AddGlobalTestEnvironment(new liveengine::Environment);

namespace Calls = TalvexICall::KyrelEngine_ParticleSystem;
using ScriptParticle = KyrelEngine::ParticleSystemParticle;

// Gives each test a game object of its own with a particle system, reached in two ways: m_System
// for direct access to the engine side and m_Script for the internal calls. Both refer to the same
// system, so a test can act through one and check through the other.
class ParticleSystemCallsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string text;
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
        // against an engine that did not start.
        ASSERT_TRUE(liveengine::Start(&text)) << text;
        GameObject& go = xformtest::MakeGameObject("Sparks");
        m_GameObject = &go;
        m_System = static_cast<ParticleSystem*>(&xformtest::AddComponent(go, ParticleSystem::kClassID));
        m_Script = ObjectToScriptingObject(m_System);
    }
    // Destroying the object takes its particle system along. Tests must leave the fixture's object
    // alive, and clean up other game objects they make.
    void TearDown() override { DestroyGameObjectHierarchy(*m_GameObject); }

    // Builds a script array with one record per pair, given as remaining lifetime, then start
    // lifetime. The angular velocity of 9 is a marker that shows later whether a call wrote to
    // that field.
    TalvexArrayOf<ScriptParticle>* Records(std::initializer_list<std::pair<float, float>> lifetimes)
    {
        TalvexArrayOf<ScriptParticle>* array = TalvexArrayNewOf<ScriptParticle>(intptr_t(lifetimes.size()));
        int i = 0;
        for (const auto& life : lifetimes)
        {
            ScriptParticle& p = *static_cast<ScriptParticle*>(GetScriptingArrayElementAddress(array, i++, sizeof(ScriptParticle)));
            p.m_Lifetime = life.first;
            p.m_StartLifetime = life.second;
            p.m_Size = 1.0f;
            p.m_AngularVelocity = 9.0f;
        }
        return array;
    }

    GameObject* m_GameObject = nullptr;
    ParticleSystem* m_System = nullptr;
    TalvexObject* m_Script = nullptr;
};

TEST_F(ParticleSystemCallsTest, SetAndGetParticlesThroughTheCalls)
{
    static_assert(sizeof(ScriptParticle) == sizeof(ParticleSystemParticle), "the record is shared");
    Calls::Internal_Clear(m_Script);
    EXPECT_EQ(Calls::get_duration(m_Script), 5.0f);
    // A size of -1 takes the whole array. The first record's 5 is clamped to its start lifetime 2,
    // the second is dead at -1 and is dropped, and the third keeps 1, which leaves two.
    Calls::SetParticles(m_Script, Records({{5, 2}, {-1, 2}, {1, 3}}), -1);
    EXPECT_EQ(Calls::get_particleCount(m_Script), 2);

    // Four slots for two particles: the return value, not the array length, tells how many records
    // were filled.
    TalvexArrayOf<ScriptParticle>* out = Records({{0, 0}, {0, 0}, {0, 0}, {0, 0}});
    EXPECT_EQ(Calls::GetParticles(m_Script, out), 2);
    float lifetimes[2];
    for (int i = 0; i < 2; ++i)
    {
        const ScriptParticle& p = *static_cast<ScriptParticle*>(GetScriptingArrayElementAddress(out, i, sizeof(ScriptParticle)));
        lifetimes[i] = p.m_Lifetime;
        EXPECT_EQ(p.m_AngularVelocity, 9.0f); // no angular velocities in the buffer: untouched
    }
    // Sorting keeps the check independent of the order in which the particles are stored after a
    // removal.
    std::sort(lifetimes, lifetimes + 2);
    EXPECT_EQ(lifetimes[0], 1.0f);
    EXPECT_EQ(lifetimes[1], 2.0f);

    // A short array takes as many as fit; size 0 empties; a size past the array takes it all.
    EXPECT_EQ(Calls::GetParticles(m_Script, Records({{0, 0}})), 1);
    Calls::SetParticles(m_Script, Records({{1, 1}, {1, 1}}), 0);
    EXPECT_EQ(Calls::get_particleCount(m_Script), 0);
    Calls::SetParticles(m_Script, Records({{1, 1}, {1, 1}}), 7);
    EXPECT_EQ(Calls::get_particleCount(m_Script), 2);
    // Setting replaces the particles rather than adding to them: two were alive, and one record of
    // the three is taken, so the count is 1.
    Calls::SetParticles(m_Script, Records({{1, 1}, {1, 1}, {1, 1}}), 1);
    EXPECT_EQ(Calls::get_particleCount(m_Script), 1);
}

TEST_F(ParticleSystemCallsTest, PlaySimulateAndClear)
{
    m_System->GetSimulation().emissionModule.rate.scalar = 10.0f;
    Calls::Internal_Simulate(m_Script, 2.0f, true);
    // Two seconds at 10 per second is about 20 particles, so the bound of 5 does not hang on the
    // exact count.
    EXPECT_GT(Calls::get_particleCount(m_Script), 5);
    // Simulating leaves the system stopped at the new time; it takes Play to set it going again.
    EXPECT_FALSE(m_System->GetSimulation().GetState().playing);
    Calls::Internal_Play(m_Script);
    EXPECT_TRUE(m_System->GetSimulation().GetState().playing);
    Calls::Internal_Clear(m_Script);
    EXPECT_EQ(Calls::get_particleCount(m_Script), 0);
}
// The writer puts a system of the kind and its renderer on a game object, as the data tool
// does for its files.
TEST_F(ParticleSystemCallsTest, TheWriterAddsASystemAndItsRenderer)
{
    GameObject& go = xformtest::MakeGameObject("Fountain");
    // The writer gets its objects through this callback, so the caller decides how they are
    // created. ResetFields puts the defaults in before the writer sets its own values.
    const auto make = [](int classID, void*) -> Object* {
        Object* object = CreateObjectByClassId(classID, 0, kMemBaseObject, kCreateObjectDefault);
        if (object != nullptr)
            object->ResetFields();
        return object;
    };
    ParticleSystem* system = particlewriter::AddParticleSystem(go, "fountain", make, nullptr);
    // The lines below dereference the system, so a null has to end the test here.
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->GetGameObject(), &go);
    EXPECT_EQ(system->GetSimulation().emissionModule.burstCounts[0], 100);
    EXPECT_NE(go.FindComponentExact(kClassID_ParticleSystemRenderer), nullptr);
    // A kind the writer does not provide gives null.
    EXPECT_EQ(particlewriter::AddParticleSystem(go, "smoke", make, nullptr), nullptr);
    // This object is not the fixture's, so TearDown would leave it behind in the running engine.
    DestroyGameObjectHierarchy(go);
}
// The shape module follows its mesh: a modification rebuilds the emission cache, a deletion
// stops mesh emission.
TEST_F(ParticleSystemCallsTest, TheShapeMeshIsFollowed)
{
    Mesh* mesh = static_cast<Mesh*>(CreateObjectByClassId(kClassID_Mesh, 0, kMemBaseObject, kCreateObjectDefault));
    const Vector3f positions[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh->SetVertices(positions, 3);
    ShapeModule& shape = m_System->GetSimulation().shapeModule;
    shape.type = kShapeMesh;
    shape.mesh = PPtr<Mesh>(mesh);
    // The fields above were written directly into the module, so the awake step is what follows
    // them up, before the mesh is modified or deleted.
    m_System->AwakeAfterLoad(kDefaultAwake);
    EXPECT_FALSE(shape.HasMesh()) << "no triangles yet";

    const uint32_t triangle[3] = {0, 1, 2};
    // Nothing calls the particle system between this change and the next check, so the rebuild has
    // to come from the mesh's own notification.
    ASSERT_TRUE(mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles));
    EXPECT_TRUE(shape.HasMesh()) << "the modification rebuilt the cache";

    DestroyObjectChecked(mesh);
    EXPECT_FALSE(shape.HasMesh());
    // The reference is reset to 0, not left holding the ID of the deleted mesh. The mesh pointer
    // itself is dangling from here on.
    EXPECT_EQ(shape.mesh.GetInstanceID(), 0);
}
} // namespace
