// The physics demo's data folder (kyrel-mkdata --demo physics, written by the build beside the
// bundled data): a touch on the ghost cube reaches its script through the physics raycast, the
// sphere falls onto the ground, the pendulum swings on its hinge and the flag hangs from its pole.
#include <gtest/gtest.h>
#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "Runtime/Physics/Module/PhysicsModule.h"
#include "substitutes/physicskit/Joints.h"
#include "tests/support/PNGTestSupport.h"
#include "tests/support/PlayerProcess.h"
#include "tests/tools/mkdata/DemoDataFolders.h"
#include "tools/mkdata/DemoScene.h"

namespace
{
TEST(PhysicsDemo, ATouchOnTheGhostIsLoggedOnceAndOneBesideItNever)
{
    struct Case
    {
        const char* touches;
        int taps;
    };
    const Case cases[] = {
        {"2 touch 1 began 320 240\n3 touch 1 ended 320 240\n", 1},
        {"2 touch 1 began 40 240\n3 touch 1 ended 40 240\n", 0},
    };
    const std::string path = "/tmp/kyrel-physics-taps-" + std::to_string(getpid()) + ".txt";
    for (const Case& c : cases)
    {
        FILE* file = fopen(path.c_str(), "w");
        ASSERT_NE(file, nullptr);
        fputs(c.touches, file);
        fclose(file);
        const PlayerRunResult run = RunPlayerProgram("-data " + DemoDataFolder("physics-demo") + " -api gles3 -frames 6 -input " + path);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(CountOccurrences(run.output, "tapped Ghost"), c.taps) << c.touches << run.output;
    }
    remove(path.c_str());
}

TEST(PhysicsDemo, TheSphereFallsOntoTheGroundLogsItsHitOnceAndRestsThere)
{
    const std::string shot = "/tmp/kyrel-physics-sphere-" + std::to_string(getpid()) + ".png";
    const PlayerRunResult run = RunPlayerProgram("-data " + DemoDataFolder("physics-demo") + " -api gles3 -frames 120 -screenshot " + shot);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(CountOccurrences(run.output, "Sphere hit Ground"), 1) << run.output;
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(ReadPNGFile(shot, width, height, rgba));
    remove(shot.c_str());
    ASSERT_EQ(width, 640);
    ASSERT_EQ(height, 480);
    // Resting on the ground right of the ghost (its centre near (460, 302) from the top left),
    // orange; where it started, above, only the sky.
    auto pixel = [&](int x, int y) { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; };
    int orange = 0;
    for (int y = 290; y < 315; ++y)
        for (int x = 445; x < 475; ++x)
            orange += (pixel(x, y)[0] > 200 && pixel(x, y)[1] > 90 && pixel(x, y)[1] < 170 && pixel(x, y)[2] < 60) ? 1 : 0;
    EXPECT_GT(orange, 25 * 30 * 9 / 10);
    const uint8_t* sky = pixel(460, 150);
    EXPECT_LT(sky[0], 100) << "no sphere left up in the air";
}

TEST(PhysicsDemo, TheFlagHangsFromItsPoleBelowThePolesTop)
{
    const std::string shot = "/tmp/kyrel-physics-flag-" + std::to_string(getpid()) + ".png";
    const PlayerRunResult run = RunPlayerProgram("-data " + DemoDataFolder("physics-demo") + " -api gles3 -frames 100 -screenshot " + shot);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(ReadPNGFile(shot, width, height, rgba));
    remove(shot.c_str());
    ASSERT_EQ(width, 640);
    ASSERT_EQ(height, 480);
    // The camera (at y 1, 6 in front) shows 70 pixels a metre at the plane of the scene, its
    // centre at (320, 240) from the top left.
    const int poleX = 320 + int(kPhysicsDemoPoleTop.x * 70.0f);
    const int poleTopRow = 240 - int((kPhysicsDemoPoleTop.y - 1.0f) * 70.0f);
    auto green = [&](int x, int y) {
        const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
        return p[1] > 200 && p[0] < 60 && p[2] < 60;
    };
    int below = 0, above = 0;
    for (int y = 0; y < height; ++y)
        for (int x = std::max(0, poleX - 120); x < std::min(width, poleX + 60); ++x)
            if (green(x, y))
                (y > poleTopRow ? below : above) += 1;
    EXPECT_GT(below, 300) << "the flag is drawn below the pole's top";
    EXPECT_EQ(above, 0) << "and nothing of it above";
}
} // namespace

namespace
{
// The pendulum alone in a kit scene as the demo builds it: a 0.4 cube of 1 kg (angular damping
// 0.05) hinged about Z at the pivot, let go 45 degrees out; its turn about Z after the steps, in
// degrees.
std::vector<float> PendulumAnglesInTheKit(const std::vector<int>& stepCounts)
{
    using namespace physicskit;
    // The kit allows one SDK per process: a suite that started the engine before this one holds it.
    PhysicsSDK* const running = GetPhysicsSDK();
    PhysicsSDK* sdk = running != nullptr ? running : CreatePhysicsSDK(kSDKVersion, &GetPhysicsAllocator(), &GetPhysicsErrorStream(), SDKDesc());
    SceneDesc sceneDesc;
    sceneDesc.gravity = Vec3{0, -9.81f, 0};
    Scene* scene = sdk->createScene(sceneDesc);
    ShapeDesc box(kShapeBox);
    box.dimensions = Vec3{0.2f, 0.2f, 0.2f};
    ShapeDesc* shapes[1] = {&box};
    BodyDesc body;
    body.mass = 1.0f;
    ActorDesc actorDesc;
    actorDesc.globalPose.t = Vec3{kPhysicsDemoPendulumStart.x, kPhysicsDemoPendulumStart.y, kPhysicsDemoPendulumStart.z};
    actorDesc.body = &body;
    actorDesc.shapes = shapes;
    actorDesc.shapeCount = 1;
    Actor* actor = scene->createActor(actorDesc);
    actor->updateMassFromShapes(0.0f, 1.0f);
    const Vector3f arm = kPhysicsDemoPendulumPivot - kPhysicsDemoPendulumStart;
    RevoluteJointDesc joint;
    joint.actor[0] = actor;
    joint.localAnchor[0] = Vec3{arm.x, arm.y, arm.z};
    joint.localAnchor[1] = Vec3{kPhysicsDemoPendulumPivot.x, kPhysicsDemoPendulumPivot.y, kPhysicsDemoPendulumPivot.z};
    joint.localAxis[0] = joint.localAxis[1] = Vec3{0, 0, 1};
    joint.localNormal[0] = joint.localNormal[1] = Vec3{-0.70710677f, -0.70710677f, 0};
    scene->createJoint(joint);
    std::vector<float> angles;
    int done = 0;
    for (int count : stepCounts)
    {
        for (; done < count; ++done)
        {
            scene->simulate(0.02f);
            scene->fetchResults();
        }
        const Quat q = actor->getGlobalOrientationQuat();
        angles.push_back(2.0f * std::atan2(q.z, q.w) * 180.0f / 3.1415927f);
    }
    sdk->releaseScene(*scene);
    if (running == nullptr)
        sdk->release();
    return angles;
}

TEST(PhysicsDemo, ThePendulumsLoggedAnglesMatchTheKitsOwnRun)
{
    const PlayerRunResult run = RunPlayerProgram("-data " + DemoDataFolder("physics-demo") + " -api none -fixedstep 0.02 -frames 100");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::vector<float> logged;
    const std::string tag = "Pendulum angle ";
    for (size_t at = run.output.find(tag); at != std::string::npos; at = run.output.find(tag, at + tag.size()))
        logged.push_back(std::strtof(run.output.c_str() + at + tag.size(), nullptr));
    ASSERT_EQ(logged.size(), 4u) << "every 25 frames" << run.output;
    // Frame n's scripts run after n fixed steps of 0.02 s.
    const std::vector<float> expected = PendulumAnglesInTheKit({25, 50, 75, 100});
    for (size_t i = 0; i < logged.size(); ++i)
        EXPECT_NEAR(logged[i], expected[i], 1.0f) << "frame " << (i + 1) * 25;
    EXPECT_LT(*std::min_element(logged.begin(), logged.end()), -60.0f) << "it swings past the bottom";
}
} // namespace
