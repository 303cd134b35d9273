// The standard camera scripts in the started player: the third-person camera on a character
// with the third-person controller, the mouse cameras with the mouse moved in the input manager.
#include <algorithm>
#include <cmath>
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyNames.h"
#include "game/standard-assets/camera/CameraScripts.h"
#include "game/standard-assets/camera/ThirdPersonCamera.h"
#include "game/standard-assets/character/ScriptVectors.h"
#include "scripting/engine/ObjectModel.h"
#include "talvex/TalvexContainers.h"
#include "tests/support/LiveEngine.h"

namespace camerascripttests
{
using namespace KyrelEngine;
using namespace StandardAssets;
namespace
{
::testing::Environment* const s_CameraScriptsEngine = ::testing::AddGlobalTestEnvironment(new liveengine::Environment);

// Away from the bundled level's objects: a floor with its top at y 0.
constexpr Vector3 kOrigin{-600.0f, 0.0f, 600.0f};

// Fixture for the camera scripts. SetUp lays a floor and a tagged view, and a test then adds what
// it studies through Make or MakeThirdPerson, so that TearDown finds those objects in m_Made.
class CameraScripts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string text;
        ASSERT_TRUE(liveengine::Start(&text)) << text;
        GameObject* floor = Make("Camera Floor", kOrigin + Vector3{0.0f, -0.5f, 0.0f});
        // The floor's centre lies at y -0.5 and the box is 1 high, so its top is at y 0. It
        // reaches 30 units from the origin along x and z, which leaves room for a character to
        // walk.
        static_cast<BoxCollider*>(floor->AddComponent("BoxCollider"))->set_size(Vector3{60.0f, 1.0f, 60.0f});
        m_View = Make("Main View", kOrigin + Vector3{0.0f, 3.0f, -10.0f});
        m_View->AddComponent("Camera");
        // The tag has to be set before MakeThirdPerson runs: the first test expects the
        // third-person camera to hold this transform as soon as it is added.
        m_View->set_tag("MainCamera");
    }
    // Besides destroying the objects it puts the input back. The key state lives in the input
    // manager, not in an object of the test, so an "s" left down by the walking test would still
    // be held in the next one.
    void TearDown() override
    {
        GetInputManager().SetKeyState(StringToKey("s"), false);
        GetInputManager().ResetInputAxes();
        for (KyrelEngine::Object* object : m_Made)
            KyrelEngine::Object::DestroyImmediate(object);
        // The pointers refer to destroyed objects after the loop, so none may stay in the list.
        m_Made.clear();
    }
    // Records the object before anything else is done with it. An object made without this call
    // would outlive the test and could stand in the way of a later one.
    GameObject* Make(const char* name, Vector3 position)
    {
        GameObject* gameObject = GameObject::New(name);
        m_Made.push_back(gameObject);
        gameObject->transform()->set_position(position);
        return gameObject;
    }
    Transform* View() { return m_View->transform(); }
    float ViewYaw() { return View()->eulerAngles().y; }
    // The character with the third-person controller and camera, standing at the origin.
    ThirdPersonCamera* MakeThirdPerson()
    {
        // The capsule's centre stands about 1 above its ground, so 1.05 starts the character just
        // clear of the floor.
        GameObject* character = Make("Third Person", kOrigin + Vector3{0.0f, 1.05f, 0.0f});
        character->AddComponent("CharacterController");
        // Kept in m_Controller because the tests drive the camera by writing the controller's
        // fields directly.
        m_Controller = character->AddComponent<ThirdPersonController>();
        return character->AddComponent<ThirdPersonCamera>();
    }
    void Run(int frames) { liveengine::RunFrames(frames); }
    // Mouse motion for the next frame (the input manager clears it at the frame's end).
    void MoveMouse(float x, float y) { GetInputManager().SetMouseDelta(x, y, 0.0f, 0.0f); }

    TalvexGCVector<KyrelEngine::Object*> m_Made;
    GameObject* m_View = nullptr;
    ThirdPersonController* m_Controller = nullptr;
};

TEST_F(CameraScripts, TheThirdPersonCameraStartsBehindAtDistanceAndHeight)
{
    // No frame runs before the checks, so they see the place the camera takes while it is being
    // added, not one it reaches by smoothing.
    ThirdPersonCamera* camera = MakeThirdPerson();
    ASSERT_EQ(camera->cameraTransform, View());
    const Vector3 center = camera->transform()->position() + camera->GetCenterOffset();
    const Vector3 offset = View()->position() - center;
    EXPECT_NEAR(offset.x, 0.0f, 1e-3f);
    EXPECT_NEAR(offset.z, -camera->distance, 1e-3f) << "behind the heading (+z)";
    EXPECT_NEAR(offset.y, camera->height, 0.01f);
    EXPECT_NEAR(ViewYaw(), 0.0f, 0.01f);
    // Looking down at the character.
    EXPECT_LT(Vector3::Dot(View()->forward(), Vector3_Normalize(center - View()->position())), 1.001f);
    // Both vectors have length 1, so the dot product is the cosine of the angle between them:
    // above 0.95 means the view points within about 18 degrees of the character.
    EXPECT_GT(Vector3::Dot(View()->forward(), Vector3_Normalize(center - View()->position())), 0.95f);
}

TEST_F(CameraScripts, TheThirdPersonCameraHoldsStillJustAfterAStartOrStop)
{
    ThirdPersonCamera* camera = MakeThirdPerson();
    Run(5);
    // The character turns to +x; its timer says it just stopped.
    m_Controller->moveDirection = Vector3{1.0f, 0.0f, 0.0f};
    // Set by hand so that the count starts from zero at a known frame, whatever the controller did
    // in the first 5.
    m_Controller->lockCameraTimer = 0.0f;
    Run(4);   // 0.08 s: at most 0.08 on the timer
    EXPECT_NEAR(ViewYaw(), 0.0f, 0.01f) << "held still";
    // With the 4 frames before, 44 frames of 0.02 s make 0.88 s, of which about 0.68 s lie past
    // the 0.2 s limit. The 5 degrees asked for below only show that the swing has begun, not that
    // it has ended.
    Run(40);
    EXPECT_GT(ViewYaw(), 5.0f) << "swings round once the timer passes 0.2 s";
    EXPECT_GE(m_Controller->GetLockCameraTimer(), camera->lockCameraTimeout);
}

TEST_F(CameraScripts, WalkingBackwardsDoesNotSwingTheThirdPersonCameraRound)
{
    MakeThirdPerson();
    Run(20);
    // The key stays down for the whole loop; TearDown releases it.
    GetInputManager().SetKeyState(StringToKey("s"), true);
    float farthest = 0.0f;
    for (int frame = 0; frame < 40; ++frame)
    {
        Run(1);
        // DeltaAngle brings the yaw into the range around zero, so a view at 359.5 degrees counts
        // as 0.5 off. Keeping the largest value over the frames also catches a swing that has come
        // back by the end.
        farthest = std::max(farthest, std::fabs(Mathf::DeltaAngle(0.0f, ViewYaw())));
    }
    EXPECT_TRUE(m_Controller->IsMovingBackwards());
    EXPECT_GT(std::fabs(Mathf::DeltaAngle(m_Controller->transform()->eulerAngles().y, ViewYaw())), 160.0f)
        << "the character faces the camera";
    EXPECT_LT(farthest, 1.0f);
}

TEST_F(CameraScripts, TheThirdPersonCameraKeepsItsHeightForJumpsUnderFiveUnits)
{
    ThirdPersonCamera* camera = MakeThirdPerson();
    Run(5);
    // Otherwise the controller would go on moving the character and could overwrite the jumping
    // flag set below.
    m_Controller->set_enabled(false);   // the character stays where it is put
    const float standing = camera->targetHeight;
    Transform* character = camera->transform();
    const Vector3 ground = character->position();
    m_Controller->jumping = true;
    character->set_position(ground + Vector3{0.0f, 3.0f, 0.0f});
    Run(10);
    EXPECT_FLOAT_EQ(camera->targetHeight, standing) << "3 units up";
    // 6 units is past the limit of 5, so one frame is enough for the target height to follow.
    character->set_position(ground + Vector3{0.0f, 6.0f, 0.0f});
    Run(1);
    EXPECT_NEAR(camera->targetHeight, standing + 6.0f, 1e-3f) << "6 units up";
    // 1 unit up is again under the limit, yet it lies below the height now tracked, which was
    // standing + 6. The target height has to drop to standing + 1 in one frame.
    character->set_position(ground + Vector3{0.0f, 1.0f, 0.0f});
    Run(1);
    EXPECT_NEAR(camera->targetHeight, standing + 1.0f, 1e-3f) << "down at once";
}

TEST_F(CameraScripts, AngleDistanceAndClampAngle)
{
    ThirdPersonCamera* camera = MakeThirdPerson();
    // The result is the plain difference, not the shorter way round, which would be 20. The third
    // case gives the same once both angles lie within 0 to 360: -10 becomes 350 and 370 becomes
    // 10.
    EXPECT_FLOAT_EQ(camera->AngleDistance(350.0f, 10.0f), 340.0f);
    EXPECT_FLOAT_EQ(camera->AngleDistance(10.0f, 350.0f), 340.0f);
    EXPECT_FLOAT_EQ(camera->AngleDistance(-10.0f, 370.0f), 340.0f);
    // The angle is brought within one turn before it is clamped: -400 becomes -40 and stops at
    // -20, while 370 becomes 10 and passes unchanged.
    const struct
    {
        float angle, min, max, clamped;
    } cases[] = {{-400.0f, -20.0f, 80.0f, -20.0f}, {370.0f, -20.0f, 80.0f, 10.0f}, {45.0f, -20.0f, 80.0f, 45.0f}, {-30.0f, -20.0f, 80.0f, -20.0f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(MouseOrbit::ClampAngle(c.angle, c.min, c.max), c.clamped) << c.angle;
}

TEST_F(CameraScripts, MouseLookPitchStopsAtSixtyAndTheYawIgnoresItsLimits)
{
    GameObject* head = Make("Head", kOrigin);
    MouseLook* look = head->AddComponent<MouseLook>();
    // Limits of 1 degree either way make the check at the end clear: a yaw beyond 5 degrees cannot
    // have obeyed them.
    look->minimumX = -1.0f;
    look->maximumX = 1.0f;
    for (int frame = 0; frame < 20; ++frame)
    {
        // Set again before each frame, since the motion lasts for one frame only.
        MoveMouse(40.0f, 40.0f);
        Run(1);
    }
    const Vector3 angles = head->transform()->localEulerAngles();
    EXPECT_FLOAT_EQ(look->rotationY, 60.0f);
    // A pitch of 60 upwards is a turn of -60 about x, which the Euler angles may report as 300;
    // DeltaAngle reads both as -60.
    EXPECT_NEAR(Mathf::DeltaAngle(0.0f, angles.x), -60.0f, 0.01f) << "mouse up looks up";
    EXPECT_GT(std::fabs(Mathf::DeltaAngle(0.0f, angles.y)), 5.0f) << "turns past its yaw limits";
}

TEST_F(CameraScripts, MouseOrbitKeepsItsDistanceOnItsRay)
{
    GameObject* target = Make("Orbit Target", kOrigin + Vector3{2.0f, 1.0f, 3.0f});
    GameObject* orbiter = Make("Orbiter", kOrigin);
    // Turned before the script is added, because the script is expected to take its starting
    // angles from the object. No mouse motion follows, so they must still be 30 and 45 after three
    // frames.
    orbiter->transform()->set_rotation(Quaternion::Euler(30.0f, 45.0f, 0.0f));
    MouseOrbit* orbit = orbiter->AddComponent<MouseOrbit>();

    orbit->target = target->transform();
    Run(3);
    const Vector3 position = orbiter->transform()->position();
    // The expected place is worked out afresh: from the target, back by the distance along the
    // turned z axis. Here y is the pitch and x the yaw, hence their order in Euler.
    const Vector3 onRay = Quaternion::Euler(orbit->y, orbit->x, 0.0f) * Vector3{0.0f, 0.0f, -orbit->distance} + orbit->target->position();
    EXPECT_NEAR(Vector3::Distance(position, orbit->target->position()), 10.0f, 1e-3f);
    EXPECT_NEAR(Vector3::Distance(position, onRay), 0.0f, 1e-3f);
    EXPECT_NEAR(orbit->y, 30.0f, 1e-3f) << "clamped as a float";
    EXPECT_NEAR(orbit->x, 45.0f, 1e-3f);
}

TEST_F(CameraScripts, SmoothFollowConvergesBehindAndAboveLookingAtTheTarget)
{
    GameObject* target = Make("Follow Target", kOrigin + Vector3{0.0f, 1.0f, 0.0f});
    // A yaw of 90 turns the heading to +x, so behind the target is towards -x.
    target->transform()->set_rotation(Quaternion::Euler(0.0f, 90.0f, 0.0f));
    GameObject* follower = Make("Follower", kOrigin + Vector3{5.0f, 0.0f, 5.0f});
    SmoothFollow* follow = follower->AddComponent<SmoothFollow>();
    follow->target = target->transform();
    // 300 frames are 6 s, time for the damped height and turn to settle. From (5, 0, 5) the
    // follower has to end at (-10, 6, 0), relative to the origin.
    Run(300);
    const Vector3 position = follower->transform()->position();
    const Vector3 targetPosition = follow->target->position();
    EXPECT_NEAR(position.x, targetPosition.x - 10.0f, 0.01f) << "behind the heading (+x)";
    EXPECT_NEAR(position.z, targetPosition.z, 0.01f);
    EXPECT_NEAR(position.y, targetPosition.y + 5.0f, 0.01f);
    EXPECT_NEAR(Vector3::Dot(follower->transform()->forward(), Vector3_Normalize(targetPosition - position)), 1.0f, 1e-4f);
}
} // namespace
} // namespace camerascripttests
