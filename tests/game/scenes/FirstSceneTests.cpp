// The first-appearance scenes on the manual clock: the step player's kinds on a test member,
// every member's length, sounds and final pose against a table worked out from the scenes'
// descriptions, the members' own cases, and the room's rule for starting a scene.
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>
#include "game/GhostVisits.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "tests/game/scenes/SceneRoomFixture.h"
#include "tests/support/ConsoleCapture.h"

// A member of no scene: the step player runs a test's steps on it.
struct SceneProbe : KyrelEngine::TalvexBehaviour
{
    TALVEX_OBJECT(SceneProbe);
};
TALVEX_CLASS(SceneProbe, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "Tests", "SceneProbe", kTalvexTypeAttrPublic)
{
}

namespace scenetest
{
using namespace scenestep;

::testing::Environment* const s_SceneUnload = ::testing::AddGlobalTestEnvironment(new liveengine::Environment);

constexpr float kFrame = 0.02f;

class StepPlayer : public SceneRoom
{
protected:
    void SetUp() override
    {
        SceneRoom::SetUp();
        m_Camera = Make("Camera");
        m_Sound = Make("Sound");
        BuiltScene unused;
        Sounding(m_Sound, unused);
        for (KE::GameObject* object : m_Interface)
            KE::GameObject_SetActive(object, false);
    }
    // The steps on a new probe (the last one's steps stop with it).
    void Start(const std::vector<SceneStep>& steps)
    {
        if (KE::Alive(m_Root))
            KE::Object_DestroyImmediate(m_Root);
        m_Root = Make("Probe");
        m_Probe = KE::GameObject_AddComponent<SceneProbe>(m_Root);
        m_Steps = steps;
        SceneCast cast{};
        cast.scene = m_Probe;
        for (int i = 0; i < 3; ++i)
            cast.interfaceObjects[i] = m_Interface[size_t(i)];
        cast.playerController = KE::GameObject_GetComponent<KE::CharacterController>(m_Player);
        cast.objects[kSceneCamera] = m_Camera;
        cast.objects[kSound1] = m_Sound;
        KE::TalvexBehaviour_StartCoroutine_Auto(m_Probe, FirstScene_Play(cast, m_Steps.data(), int32_t(m_Steps.size())).GetEnumerator());
    }
    KE::Transform* Camera() { return KE::GameObject_get_transform(m_Camera); }
    KE::Vector3 CameraAt() { return KE::Transform_get_position(Camera()); }
    KE::AudioSource* Source() { return KE::GameObject_GetComponent<KE::AudioSource>(m_Sound); }
    static void Seconds(float seconds) { liveengine::RunFrames(int(std::lround(seconds / kFrame))); }

    KE::GameObject* m_Root = nullptr;
    SceneProbe* m_Probe = nullptr;
    KE::GameObject* m_Camera = nullptr;
    KE::GameObject* m_Sound = nullptr;
    std::vector<SceneStep> m_Steps;
};

// A move that gives x alone keeps y and z; the eases at half time: linear half way, easeInQuad a
// quarter, the kit's default (easeOutExpo) 1 - 2^-5 of the way; each ends on its target.
TEST_F(StepPlayer, MovesKeepTheAxesTheyLeaveOutAndEaseAsTold)
{
    const struct
    {
        int8_t ease;
        float half;
    } cases[] = {{kEaseLinear, 0.5f}, {kEaseInQuad, 0.25f}, {kEaseDefault, 0.96875f}};
    for (const auto& c : cases)
    {
        KE::Transform_set_position(Camera(), KE::Vector3{1.0f, 2.0f, 3.0f});
        Start({Move(kSceneCamera, X(5), 1.0f, c.ease), Wait(5)});
        Seconds(0.5f);
        EXPECT_NEAR(1.0f + 4.0f * c.half, CameraAt().x, 0.03f) << "ease " << int(c.ease);
        Seconds(0.6f);
        EXPECT_NEAR(5.0f, CameraAt().x, 1e-4f);
        EXPECT_FLOAT_EQ(2.0f, CameraAt().y);
        EXPECT_FLOAT_EQ(3.0f, CameraAt().z);
    }
}

// A local move is in the parent's space; a second move of the camera 0.5 s into a 1 s move
// takes over from where the first had come.
TEST_F(StepPlayer, LocalMovesAndASecondTweenOfAKindTakesOver)
{
    KE::GameObject* parent = Make("Parent");
    KE::Transform_set_position(KE::GameObject_get_transform(parent), KE::Vector3{10.0f, 0.0f, 0.0f});
    KE::Transform_set_parent(Camera(), KE::GameObject_get_transform(parent));
    KE::Transform_set_localPosition(Camera(), KE::Vector3{0.0f, 0.0f, 0.0f});
    Start({Move(kSceneCamera, Y(1), 0.2f, kEaseLinear, true), Wait(0.3f), Move(kSceneCamera, X(4), 1.0f, kEaseLinear, true), Wait(0.5f),
           Move(kSceneCamera, X(0), 0.5f, kEaseLinear, true), Wait(5)});
    Seconds(0.3f);
    EXPECT_NEAR(10.0f, CameraAt().x, 1e-4f);
    EXPECT_NEAR(1.0f, CameraAt().y, 1e-4f) << "local y 1 under the parent";
    Seconds(0.5f);
    const float reached = KE::Transform_get_localPosition(Camera()).x;
    EXPECT_NEAR(2.0f, reached, 0.1f);
    Seconds(0.26f);
    EXPECT_NEAR(reached / 2.0f, KE::Transform_get_localPosition(Camera()).x, 0.1f) << "the second move runs from where the first came";
    Seconds(0.5f);
    EXPECT_NEAR(0.0f, KE::Transform_get_localPosition(Camera()).x, 1e-4f) << "the first move no longer drives it";
}

// Play only with sound effects on, at the same timing either way; stop always; vibrate only with
// vibration on, counted by the platform.
TEST_F(StepPlayer, PlayStopAndVibrateFollowTheSwitches)
{
    for (bool on : {true, false})
    {
        Data()->SEOn = on;
        Data()->VIBEOn = on;
        const int vibrations = GetVibrationCount();
        Start({Play(kSound1), Vibrate(), Wait(0.1f), Stop(kSound1), Wait(5)});
        EXPECT_EQ(on, KE::AudioSource_get_isPlaying(Source()));
        EXPECT_EQ(vibrations + (on ? 1 : 0), GetVibrationCount());
        KE::AudioSource_Play(Source());
        Seconds(0.1f);
        EXPECT_FALSE(KE::AudioSource_get_isPlaying(Source())) << "stop steps run with the sound off too";
    }
}

// The light steps: an intensity, and the light effect's three settings.
TEST_F(StepPlayer, LightSteps)
{
    const struct
    {
        SceneStep step;
        float intensity, range;
    } cases[] = {{LightIntensity(2.04f), 2.04f, 11.0f}, {LightOp(kPowerOn), 1.04f, 20.0f}, {LightOp(kPowerSave), 1.5f, 16.5f}, {LightOp(kPowerOff), 0.0f, 16.5f}};
    for (const auto& c : cases)
    {
        Start({c.step, Wait(5)});
        EXPECT_FLOAT_EQ(c.intensity, KE::Light_get_intensity(RoomLight(m_Light)));
        EXPECT_FLOAT_EQ(c.range, ScriptingObjectToObject<::Light>(RoomLight(m_Light))->GetRange());
    }
}

// Place takes the camera's position and rotation while its turn still runs; level keeps the
// heading alone (a quaternion with x = z = 0).
TEST_F(StepPlayer, PlaceAndLevelThePlayer)
{
    KE::Transform_set_position(Camera(), KE::Vector3{3.0f, 1.5f, -2.0f});
    KE::Transform_set_rotation(Camera(), KE::Quaternion_Euler(20.0f, 40.0f, 10.0f));
    Start({Rotate(kSceneCamera, XYZ(-30, 70, 25), 2.0f), Wait(0.5f), scenestep::PlacePlayer(), Wait(5)});
    Seconds(0.52f);
    const KE::Quaternion camera = KE::Transform_get_rotation(Camera());
    EXPECT_NEAR(0.0f, KE::Vector3_Distance(CameraAt(), KE::Transform_get_position(PlayerTransform())), 1e-4f);
    EXPECT_NEAR(1.0f, std::fabs(KE::Quaternion_Dot(camera, KE::Transform_get_rotation(PlayerTransform()))), 1e-3f)
        << "the camera's rotation while its turn runs";
    Start({LevelPlayer(), Wait(5)});
    const KE::Quaternion level = KE::Transform_get_rotation(PlayerTransform());
    EXPECT_NEAR(0.0f, level.x, 1e-6f);
    EXPECT_NEAR(0.0f, level.z, 1e-6f);
    const float norm = std::sqrt(camera.y * camera.y + camera.w * camera.w);
    EXPECT_NEAR(1.0f, std::fabs(level.y * camera.y / norm + level.w * camera.w / norm), 1e-4f) << "the camera's heading";
}

// The end shows the three interface objects, gives the room back and destroys the instance, in
// the one frame its step runs.
TEST_F(StepPlayer, TheEndGivesTheRoomBackInOneFrame)
{
    Start({Wait(0.1f), End()});
    int frames = 0;
    for (; KE::Alive(m_Root) && frames < 20; ++frames)
    {
        EXPECT_FALSE(InterfaceShown()) << "frame " << frames;
        EXPECT_FALSE(Main::Statics()->roomActionFlg) << "frame " << frames;
        liveengine::RunFrames(1);
    }
    EXPECT_GE(frames, 5) << "the wait before the end";
    EXPECT_FALSE(KE::Object_op_Implicit(m_Root));
    EXPECT_TRUE(InterfaceShown());
    EXPECT_TRUE(Main::Statics()->roomActionFlg);
}

// ---- The members ----

// How each member leaves the player: where it was, a fixed point, levelled, or at the camera.
enum class Pose
{
    Kept,
    Fixed,
    FixedAtCameraTurn,
    Level,
    Camera
};

struct Fidelity
{
    int id;
    float seconds;       // the waits' sum (27 and 29: without their random waits)
    int randomWaits;     // each 0 to 0.5 s
    int sounds;          // plays with sound effects on
    Pose pose;
    KE::Vector3 at;      // the fixed point
};

// Worked out from the scenes' step lists: the waits' seconds, the plays, the end pose.
const Fidelity kFidelity[] = {
    {1, 11.5f, 0, 2, Pose::Kept, {}},           {2, 10.5f, 0, 4, Pose::Fixed, {10.07f, -1.8f, 11.65f}},
    {3, 13.0f, 0, 4, Pose::Camera, {}},         {4, 14.5f, 0, 5, Pose::Camera, {}},
    {5, 11.0f, 0, 2, Pose::Camera, {}},         {6, 13.0f, 0, 4, Pose::Camera, {}},
    {7, 15.0f, 0, 3, Pose::Camera, {}},         {8, 14.2f, 0, 7, Pose::Camera, {}},
    {9, 16.0f, 0, 5, Pose::Camera, {}},         {10, 13.0f, 0, 4, Pose::Camera, {}},
    {11, 13.0f, 0, 2, Pose::Camera, {}},        {12, 17.5f, 0, 3, Pose::Camera, {}},
    {13, 21.8f, 0, 4, Pose::Camera, {}},        {14, 22.5f, 0, 5, Pose::FixedAtCameraTurn, {11.0f, -1.78f, 6.06f}},
    {15, 13.5f, 0, 4, Pose::Camera, {}},        {16, 16.5f, 0, 3, Pose::Level, {}},
    {17, 14.0f, 0, 3, Pose::Level, {}},         {18, 19.1f, 0, 4, Pose::Camera, {}},
    {19, 16.0f, 0, 3, Pose::Level, {}},         {20, 11.0f, 0, 4, Pose::Camera, {}},
    {21, 18.0f, 0, 3, Pose::Camera, {}},        {22, 15.2f, 0, 4, Pose::Camera, {}},
    {23, 17.0f, 0, 7, Pose::Camera, {}},        {24, 19.0f, 0, 7, Pose::Camera, {}},
    {25, 21.0f, 0, 4, Pose::Camera, {}},        {26, 14.0f, 0, 5, Pose::Level, {}},
    {27, 13.8f, 20, 4, Pose::Camera, {}},       {28, 20.5f, 0, 4, Pose::Level, {}},
    {29, 6.3f, 25, 2, Pose::Camera, {}},        {30, 15.3f, 0, 4, Pose::Level, {}},
    {31, 20.0f, 0, 6, Pose::Camera, {}},        {32, 27.0f, 0, 5, Pose::FixedAtCameraTurn, {10.8f, -2.22f, 6.02f}},
    {33, 17.0f, 0, 5, Pose::Camera, {}},        {34, 14.5f, 0, 6, Pose::Camera, {}},
    {35, 17.6f, 0, 4, Pose::Level, {}},
};

class Members : public SceneRoom, public ::testing::WithParamInterface<Fidelity>
{
protected:
    static float Turned(KE::Quaternion a, KE::Quaternion b) { return 1.0f - std::fabs(KE::Quaternion_Dot(a, b)); }
    void CheckPose(const Fidelity& row, KE::GameObject* camera, KE::Vector3 before)
    {
        const KE::Vector3 at = KE::Transform_get_position(PlayerTransform());
        const KE::Quaternion turn = KE::Transform_get_rotation(PlayerTransform());
        const KE::Vector3 cameraAt = KE::Transform_get_position(KE::GameObject_get_transform(camera));
        const KE::Quaternion cameraTurn = KE::Transform_get_rotation(KE::GameObject_get_transform(camera));
        switch (row.pose)
        {
        case Pose::Kept: EXPECT_NEAR(0.0f, KE::Vector3_Distance(before, at), 1e-5f); break;
        case Pose::Fixed:
            EXPECT_NEAR(0.0f, KE::Vector3_Distance(row.at, at), 1e-4f);
            EXPECT_LT(Turned(KE::Quaternion_Euler(0.0f, 92.3f, 0.0f), turn), 1e-6f);
            break;
        case Pose::FixedAtCameraTurn:
            EXPECT_NEAR(0.0f, KE::Vector3_Distance(row.at, at), 1e-4f);
            EXPECT_LT(Turned(cameraTurn, turn), 1e-5f);
            break;
        case Pose::Level:
        {
            EXPECT_NEAR(0.0f, KE::Vector3_Distance(cameraAt, at), 1e-4f);
            EXPECT_NEAR(0.0f, turn.x, 1e-6f);
            EXPECT_NEAR(0.0f, turn.z, 1e-6f);
            const float norm = std::sqrt(cameraTurn.y * cameraTurn.y + cameraTurn.w * cameraTurn.w);
            EXPECT_NEAR(1.0f, std::fabs(turn.y * cameraTurn.y / norm + turn.w * cameraTurn.w / norm), 1e-4f);
            break;
        }
        case Pose::Camera:
            EXPECT_NEAR(0.0f, KE::Vector3_Distance(cameraAt, at), 1e-4f);
            EXPECT_LT(Turned(cameraTurn, turn), 1e-5f);
            break;
        }
    }
};

// Every member with sound effects on and off: the same length (the waits' sum to a frame per
// wait, plus the random waits' range), the plays heard only with sound on, the interface hidden
// until the last frame, and the player's pose.
TEST_P(Members, PlaysItsTimeline)
{
    const Fidelity& row = GetParam();
    int frames[2] = {0, 0};
    for (bool sound : {true, false})
    {
        SCOPED_TRACE(sound ? "with sound" : "without sound");
        SeedScriptRandom(79);
        Data()->SEOn = sound;
        Main::Statics()->roomActionFlg = false;
        KE::GameObject_SetActive(m_Hidden, true);
        KE::Transform_set_position(PlayerTransform(), KE::Vector3{5.0f, 0.0f, 8.0f});
        KE::Transform_set_rotation(PlayerTransform(), KE::Quaternion_Euler(0.0f, 30.0f, 0.0f));
        const KE::Vector3 before = KE::Transform_get_position(PlayerTransform());
        BuiltScene scene = Build(row.id);
        const SceneRun run = Run(scene);
        frames[sound ? 0 : 1] = run.frames;
        const float seconds = float(run.frames) * kFrame;
        EXPECT_GE(seconds + 1e-3f, row.seconds);
        EXPECT_LE(seconds, row.seconds + 0.5f * float(row.randomWaits) + 0.8f);
        EXPECT_EQ(sound ? row.sounds : 0, run.sounds);
        EXPECT_TRUE(run.interfaceHidden);
        EXPECT_TRUE(InterfaceShown());
        EXPECT_TRUE(Main::Statics()->roomActionFlg);
        CheckPose(row, scene.camera, before);
    }
    EXPECT_EQ(frames[0], frames[1]) << "as long without sound";
}

// ctest shards: 35 tests (the members' timelines)
INSTANTIATE_TEST_SUITE_P(AllMembers, Members, ::testing::ValuesIn(kFidelity),
                         [](const ::testing::TestParamInfo<Fidelity>& info) { return "Scene" + std::to_string(info.param.id); });
} // namespace scenetest
