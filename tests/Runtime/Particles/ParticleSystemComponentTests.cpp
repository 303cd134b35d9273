/*
 * Drives the particle system component through real game objects: awake, play, deactivate,
 * fast-forward, script records, serialization, collision messages and the module's hooks. Systems
 * join a shared update list when they play, and a listIndex of -1 means a system is not in it.
 * Frames steps that list by calling BeginUpdateAll and then EndUpdateAll, on the 0.02 s clock that
 * the base fixture sets. Some state outlives a test, namely the recorded collisions, the rendering
 * modules' sync hook and the idle hooks, so the tests that touch it clear or restore it
 * themselves.
 */
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticlesModule.h"
#include "Runtime/Player/Interface/ModuleRecord.h"
#include "Runtime/Player/Interface/PlayerLoopHooks.h"
#include "Runtime/Rendering/RenderingModules.h"
#include "Runtime/Serialize/TypeTree.h"
#include "tests/Runtime/Particles/ParticleTestSupport.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/TransformTestSupport.h"
#include "tools/lib/ParticleSystemWriter.h"

namespace
{
class ParticleSystemComponent : public ParticleFrameTest
{
protected:
    // The object gets its active flag before the system is added, so with the default flag the
    // returned system is already playing and listed. The cast relies on the class ID passed to
    // AddComponent.
    ParticleSystem& MakeSystem(bool active = true)
    {
        GameObject& go = xformtest::MakeGameObject("Sparks", nullptr, false, active);
        return static_cast<ParticleSystem&>(xformtest::AddComponent(go, ParticleSystem::kClassID));
    }
};
} // namespace

TEST_F(ParticleSystemComponent, PlaysOnAwakeAndUpdatesInTheFrame)
{
    ParticleSystem& system = MakeSystem();
    EXPECT_TRUE(system.GetSimulation().GetState().playing);
    EXPECT_NE(system.GetSimulation().listIndex, -1);
    system.GetSimulation().emissionModule.rate.scalar = 50.0f;
    // Ten frames of 0.02 s at rate 50 make about 10 particles; the bound of 5 leaves room for how
    // emission rounds over the frames.
    Frames(10);
    EXPECT_GT(system.GetParticleCount(), 5u);
    EXPECT_EQ(system.GetDuration(), 5.0f);

    // Deactivating stops it and takes it out of the list.
    system.Deactivate(0);
    EXPECT_EQ(system.GetParticleCount(), 0u);
    EXPECT_EQ(system.GetSimulation().listIndex, -1);
    EXPECT_FALSE(system.GetSimulation().GetState().playing);
}

TEST_F(ParticleSystemComponent, InactiveGameObjectsDoNotPlayAndLeaveTheList)
{
    ParticleSystem& idle = MakeSystem(false);
    // Play is refused while the game object is inactive, so the system must not start even when
    // asked directly.
    idle.Play(true);
    EXPECT_FALSE(idle.GetSimulation().GetState().playing);

    ParticleSystem& system = MakeSystem();
    ASSERT_NE(system.GetSimulation().listIndex, -1);
    // Goes through the game object, where the test above deactivates the component itself; both
    // ways must take the system out of the list.
    system.GetGameObject()->Deactivate();
    // Deactivation already removed it; a frame with it gone from the list is quiet.
    Frames(1);
    EXPECT_EQ(system.GetSimulation().listIndex, -1);
}

TEST_F(ParticleSystemComponent, SimulatePausesAndLeavesTheList)
{
    ParticleSystem& system = MakeSystem();
    system.GetSimulation().emissionModule.rate.scalar = 10.0f;
    system.Simulate(2.0f, true);
    EXPECT_FALSE(system.GetSimulation().GetState().playing);
    EXPECT_EQ(system.GetSimulation().listIndex, -1);
    // Two seconds at rate 10 emit about 20 particles, and those of the first second have outlived
    // their lifetime; the tolerance of 1 covers a particle right at the edge.
    EXPECT_NEAR(double(system.GetParticleCount()), 10.0, 1.0); // lifetime 1 at rate 10
    system.Play(true);
    EXPECT_NE(system.GetSimulation().listIndex, -1);
}

TEST_F(ParticleSystemComponent, ScriptRecordsRoundTrip)
{
    ParticleSystem& system = MakeSystem();
    ParticleSystemParticle records[3] = {};
    for (int i = 0; i < 3; ++i)
    {
        // The lifetimes are -1, 0 and 1, which puts the boundary under test: only a negative
        // remaining lifetime drops a record, so two of the three are kept.
        records[i].lifetime = float(i) - 1.0f; // -1 dies, 0 and 1 stay
        records[i].startLifetime = 5.0f;
        records[i].position = Vector3f(float(i), 0, 0);
    }
    system.SetParticles(records, 3);
    ASSERT_EQ(system.GetParticleCount(), 2u);
    ParticleSystemParticle out[5] = {};
    // The buffer has room for 5, but the result is the number of live particles, not the capacity.
    EXPECT_EQ(system.GetParticles(out, 5), 2u);
}

TEST_F(ParticleSystemComponent, SerializedFormRoundTripsAndClampsOnRead)
{
    ParticleSystem& system = MakeSystem();
    ParticleSimulation& sim = system.GetSimulation();
    sim.settings.lengthInSec = 3.0f;
    sim.settings.randomSeed = 77;
    sim.initialModule.startSpeed.minMaxState = kMMCTwoConstants;
    sim.initialModule.startColor.maxColor = ColorRGBA32(10, 20, 30, 40);
    sim.emissionModule.burstCount = 2;
    sim.emissionModule.burstTimes[1] = 1.5f;
    sim.shapeModule.type = kShapeBox;
    sim.colorBySpeedModule.range = Vector2f(2, 9);
    sim.subModule.enabled = true;
    xformtest::Bytes bytes = xformtest::WriteObjectBytes(system);

    // The copy starts from defaults, such as a length of 5 s, so the 3 s read below can only have
    // come from the bytes.
    ParticleSystem& copy = MakeSystem();
    xformtest::ReadObjectBytes(copy, bytes);
    const ParticleSimulation& read = copy.GetSimulation();
    EXPECT_EQ(read.settings.lengthInSec, 3.0f);
    EXPECT_EQ(read.settings.randomSeed, 77u);
    EXPECT_EQ(read.initialModule.startSpeed.minMaxState, kMMCTwoConstants);
    EXPECT_EQ(read.initialModule.startColor.maxColor, ColorRGBA32(10, 20, 30, 40));
    EXPECT_EQ(read.emissionModule.burstCount, 2);
    EXPECT_EQ(read.emissionModule.burstTimes[1], 1.5f);
    EXPECT_EQ(read.shapeModule.type, kShapeBox);
    EXPECT_EQ(read.colorBySpeedModule.range.y, 9.0f);
    EXPECT_TRUE(read.subModule.enabled);
    // Compares lengths only; the values are covered by the field checks above.
    EXPECT_EQ(xformtest::WriteObjectBytes(copy).size(), bytes.size());

    // The type tree lists the settings, then the sixteen modules.
    TypeTree tree;
    xformtest::BuildTypeTree(system, tree);
    std::vector<std::string> fields = xformtest::ChildFields(tree);
    // The checks count from the end, so fields listed ahead of the settings don't shift them: the
    // last 24 are 8 settings and then 16 modules. Asserting the size first keeps the unsigned
    // subtractions from wrapping.
    ASSERT_GE(fields.size(), 25u);
    EXPECT_EQ(fields[fields.size() - 24], "lengthInSec:float");
    EXPECT_EQ(fields[fields.size() - 16], "InitialModule:InitialModule");
    EXPECT_EQ(fields.back(), "SubModule:SubModule");
}

// Global because the message handler is a plain function with no context to carry a list. Entries
// read "receiver<other object".
std::vector<std::string> g_Collisions;
void RecordCollision(Object* receiver, int, const MessagePayload& payload)
{
    // The payload carries a pointer to the other game object, matching the kClassID_GameObject
    // given when the handler is registered.
    const GameObject* with = reinterpret_cast<const GameObject*>(payload.data);
    g_Collisions.push_back(std::string(static_cast<Component*>(receiver)->GetGameObject()->GetName()) + "<" + with->GetName());
}

// The frame's recorded hits give one pair of messages per hit object, in ascending instance
// ID, however many particles hit it; a destroyed object, or a frame without messages switched
// on, gives none; each frame's events are sent once.
TEST_F(ParticleSystemComponent, CollisionMessagesInPairsOnePerHitObject)
{
    // Registered before the tables are built, so that they include this handler.
    RegisterMessageHandler(xformtest::Recorder::kClassID, kOnParticleCollision, &RecordCollision, kClassID_GameObject);
    BuildMessageHandlerTables();
    g_Collisions.clear();
    ParticleSystem& system = MakeSystem();
    // The system's own object needs a recorder as well, since it receives the first message of
    // each pair.
    xformtest::AddComponent(*system.GetGameObject(), xformtest::Recorder::kClassID);
    GameObject& crate = xformtest::MakeGameObject("Crate");
    Component& crateBody = xformtest::AddComponent(crate, xformtest::Recorder::kClassID);
    GameObject& wall = xformtest::MakeGameObject("Wall");
    Component& wallCollider = xformtest::AddComponent(wall, xformtest::Recorder::kClassID);
    GameObject& gone = xformtest::MakeGameObject("Gone");
    // The ID is taken while the component still exists; after the destruction it names nothing,
    // which is the case the queue has to skip.
    const int goneID = xformtest::AddComponent(gone, xformtest::Recorder::kClassID).GetInstanceID();
    DestroyGameObjectHierarchy(gone);

    ParticleSimulation& sim = system.GetSimulation();
    sim.collisionModule.enabled = true;
    sim.collisionModule.collisionMessages = true;
    CollisionEventQueue& queue = sim.GetParticles().collisionEvents;
    const auto hit = [&queue](int target) {
        ParticleCollisionEvent event = {};
        event.targetInstanceID = target;
        queue.Add(event);
    };
    // Ten hits on one target must shrink to a single pair of messages.
    for (int i = 0; i < 10; ++i)
        hit(crateBody.GetInstanceID());
    hit(wallCollider.GetInstanceID());
    hit(goneID);
    // The events were added by hand, so they are sorted here; this puts equal targets side by side
    // and the targets in ascending order before the frame sends them.
    queue.SortCurrent();
    Frames(1);
    // The test doesn't fix which object has the lower instance ID, so the expected order follows
    // the comparison. With the crate lower, it is Sparks<Crate, Crate<Sparks, Sparks<Wall,
    // Wall<Sparks.
    const bool crateFirst = crateBody.GetInstanceID() < wallCollider.GetInstanceID();
    const std::vector<std::string> crateMessages = {"Sparks<Crate", "Crate<Sparks"}, wallMessages = {"Sparks<Wall", "Wall<Sparks"};
    std::vector<std::string> expected = crateFirst ? crateMessages : wallMessages;
    for (const std::string& m : crateFirst ? wallMessages : crateMessages)
        expected.push_back(m);
    EXPECT_EQ(g_Collisions, expected);

    g_Collisions.clear();
    Frames(1);
    EXPECT_TRUE(g_Collisions.empty()) << "sent once";
    hit(wallCollider.GetInstanceID());
    sim.collisionModule.collisionMessages = false;
    // Two frames, so that a hit held over to the following frame would show up too.
    Frames(2);
    EXPECT_TRUE(g_Collisions.empty());
}

// The writer's samples read back as written; bytes cut short or with more after them are
// refused.
TEST(ParticleSystemWriter, SamplesRoundTripThroughTheirBytes)
{
    for (const std::string& kind : particlewriter::SampleSystemKinds())
    {
        ParticleSimulation sample;
        ASSERT_TRUE(particlewriter::SetSampleSystem(sample, kind)) << kind;
        const std::vector<uint8_t> bytes = particlewriter::WriteSystemBytes(sample);
        ParticleSimulation read;
        EXPECT_TRUE(particlewriter::ReadSystemBytes(read, bytes)) << kind;
        // Comparing the rewritten bytes checks all that the writer stores without naming each
        // field.
        EXPECT_EQ(particlewriter::WriteSystemBytes(read), bytes) << kind;
    }
    ParticleSimulation burst;
    particlewriter::SetSampleSystem(burst, "burst_box");
    EXPECT_EQ(burst.shapeModule.type, kShapeBox);
    EXPECT_EQ(burst.emissionModule.GetBurstCount(), 2);
    EXPECT_FALSE(particlewriter::SetSampleSystem(burst, "smoke"));

    ParticleSimulation defaults;
    std::vector<uint8_t> bytes = particlewriter::WriteSystemBytes(defaults);
    ConsoleCapture quiet;
    bytes.push_back(0);
    EXPECT_FALSE(particlewriter::ReadSystemBytes(defaults, bytes)) << "a byte left over";
    // The array is one byte too long at this point, so dropping 9 leaves it 8 bytes short of a
    // full system.
    bytes.resize(bytes.size() - 9);
    EXPECT_FALSE(particlewriter::ReadSystemBytes(defaults, bytes)) << "cut short";
}

TEST_F(ParticleSystemComponent, TheModuleRecordFillsTheFrameHooks)
{
    ModuleInstallation installation;
    InstallParticlesModule(installation);
    EXPECT_EQ(installation.hooks.particlesBeginUpdateAll, &ParticleSystem::BeginUpdateAll);
    EXPECT_EQ(installation.hooks.particlesEndUpdateAll, &ParticleSystem::EndUpdateAll);
    EXPECT_EQ(installation.hooks.syncParticlesAndUpdateRenderers, nullptr); // the pipeline's, which joins the jobs
    // Filling the installation only records the hooks; the sync function reaches the shared
    // rendering modules at startup, and cleanup must set it back to null.
    installation.startup();
    EXPECT_EQ(GetRenderingModules().syncParticleJobs, &ParticleSystem::SyncJobs);
    installation.cleanup();
    EXPECT_EQ(GetRenderingModules().syncParticleJobs, nullptr);
}

// With no system in the frame's list the frame skips the update; the first system that plays
// wakes both ends of it, and the system's last frame marks them idle again.
TEST_F(ParticleSystemComponent, TheFrameSkipsTheUpdateWhileNoSystemIsListed)
{
    // A slot holding its function marks that hook as idle, and null means it is awake. Frames
    // calls both update functions directly, so the marks can be checked without the real player
    // loop.
    PlayerLoopHooks& idle = GetIdlePlayerLoopHooks();
    Frames(1);
    EXPECT_EQ(idle.particlesBeginUpdateAll, &ParticleSystem::BeginUpdateAll);
    EXPECT_EQ(idle.particlesEndUpdateAll, &ParticleSystem::EndUpdateAll);
    // Playing on awake clears both marks at once, before another frame runs.
    ParticleSystem& system = MakeSystem();
    system.GetSimulation().emissionModule.rate.scalar = 50.0f;
    EXPECT_EQ(idle.particlesBeginUpdateAll, nullptr);
    EXPECT_EQ(idle.particlesEndUpdateAll, nullptr);
    Frames(3);
    EXPECT_EQ(idle.particlesBeginUpdateAll, nullptr) << "a playing system keeps the update awake";
    EXPECT_GT(system.GetParticleCount(), 0u);
    system.Deactivate(0);
    // Deactivating only takes the system out of the list; it is the next frame, finding the list
    // empty, that sets the marks again.
    Frames(1);
    EXPECT_EQ(idle.particlesBeginUpdateAll, &ParticleSystem::BeginUpdateAll);
    // Only the component was deactivated and its game object is still active, so Play is accepted
    // here.
    system.Play(true);
    EXPECT_EQ(idle.particlesBeginUpdateAll, nullptr) << "played again";
    EXPECT_EQ(idle.particlesEndUpdateAll, nullptr);
    // The hooks are shared by the whole process, so they are reset to keep marks from reaching
    // later tests.
    idle = PlayerLoopHooks();
}
