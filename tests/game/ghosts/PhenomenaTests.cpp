// The room's phenomena on the live engine's manual clock (0.02 s a frame): doors, the light's
// power cut, blood hands and the blood fade, picture frames, the thrown objects (a recording
// animator) and the trash bag (recorded animation calls).
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>
#include "Runtime/Rendering/Light.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "game/RoomPhenomena.h"
#include "scripting/engine/Animation.h"
#include "scripting/engine/Animator.h"
#include "scripting/engine/Light.h"
#include "tests/game/ghosts/GhostRoomFixture.h"
#include "tests/support/InternalCallDoubles.h"

namespace ghosttest
{
namespace
{
constexpr float kFrame = 0.02f;

double Now()
{
    return TalvexICall::KyrelEngine_Time::get_time();
}
} // namespace

class Phenomena : public GhostRoom
{
protected:
    static KE::GameObject* Of(KE::Component* component) { return KE::Component_get_gameObject(component); }
    static bool ColliderOn(DoorController* door) { return KE::Collider_get_enabled(KE::Component_get_collider(door)); }
    static std::string DoorClip(DoorController* door) { return Name(KE::AudioSource_get_clip(KE::Component_GetComponent<KE::AudioSource>(door))); }
    // A blood object: a box whose material's colour has the alpha given.
    KE::GameObject* Blood(const char* name, float alpha)
    {
        KE::GameObject* blood = KE::GameObject_CreatePrimitive(3);
        m_Made.push_back(blood);
        KE::Object_set_name(blood, TalvexStringNew(name));
        KE::GameObject_set_tag(blood, TalvexStringNew(GameNames::kBloodTag));
        KE::Material* material = KE::Material_New(m_Shader.back());
        KE::Material_set_color(material, KE::Color{0.6f, 0.0f, 0.0f, alpha});
        KE::Renderer_set_material(KE::GameObject_GetComponent<KE::Renderer>(blood), material);
        return blood;
    }
    static float Alpha(KE::GameObject* object)
    {
        return KE::Material_get_color(KE::Renderer_get_material(KE::GameObject_GetComponent<KE::Renderer>(object))).a;
    }
};

// A tapped door (speed 30, open 3 s, one cycle): it opens past 90 degrees by at most one step,
// cannot be tapped while it moves, closes back within one step of where it started and sounds
// its two clips even with sound effects off.
TEST_F(Phenomena, ADoorOpensAndClosesWithinAStep)
{
    Data()->SEOn = false;
    DoorController* door = MakeDoor("Door1");
    door->speed = 30.0f;
    door->cycles = 1.0f;
    door->openTime = 3.0f;
    liveengine::RunFrames(1);
    const float startYaw = KE::Transform_get_eulerAngles(KE::Component_get_transform(door)).y;
    door->openAndClose();
    liveengine::RunFrames(2);
    EXPECT_TRUE(door->busy);
    EXPECT_FALSE(ColliderOn(door)) << "no taps while it moves";
    EXPECT_EQ("DoorOpen1", DoorClip(door));
    EXPECT_TRUE(KE::AudioSource_get_isPlaying(KE::Component_GetComponent<KE::AudioSource>(door))) << "doors sound whatever the switch";
    const float step = 30.0f * kFrame;
    float widest = 0.0f;
    int frames = 0;
    while (door->busy && frames++ < 1000)
    {
        widest = std::max(widest, door->angle);
        liveengine::RunFrames(1);
    }
    EXPECT_GE(widest, 90.0f);
    EXPECT_LE(widest, 90.0f + step + 1e-3f);
    EXPECT_NEAR(9.0f, frames * kFrame, 0.2f) << "3 s out, 3 s open, 3 s back";
    EXPECT_LE(door->angle, 0.0f);
    EXPECT_GE(door->angle, -step - 1e-3f);
    float turned = KE::Transform_get_eulerAngles(KE::Component_get_transform(door)).y - startYaw;
    turned = std::fmod(turned + 540.0f, 360.0f) - 180.0f;
    EXPECT_NEAR(0.0f, turned, step + 1e-3f);
    EXPECT_TRUE(ColliderOn(door));
    EXPECT_EQ("DoorClose1", DoorClip(door));
    EXPECT_EQ(1, door->direction) << "the sense of the turn is back";
}

// The room's flapping (speed 150, open 0, five cycles, on the second set of clips): five
// openings; a tap meanwhile is ignored.
TEST_F(Phenomena, FiveCyclesFlapFiveTimesAndIgnoreATap)
{
    DoorController* door = MakeDoor("Door2", 0.3f);
    door->speed = 150.0f;
    door->openTime = 0.0f;
    door->cycles = 5.0f;
    door->soundSet = 1;
    liveengine::RunFrames(1);
    door->openAndClose();
    int openings = 0;
    bool wasOpen = false;
    std::vector<std::string> clips;
    for (int frame = 0; frame < 600; ++frame)
    {
        if (frame == 100)
        {
            EXPECT_TRUE(door->busy) << "between cycles too";
            door->speed = 30.0f;   // the tap's settings, then its call
            door->cycles = 1.0f;
            door->openTime = 3.0f;
            door->openAndClose();
            door->speed = 150.0f;
            door->cycles = 5.0f;
            door->openTime = 0.0f;
        }
        liveengine::RunFrames(1);
        const bool open = door->angle >= 90.0f;
        openings += open && !wasOpen ? 1 : 0;
        wasOpen = open;
        if (clips.empty() || clips.back() != DoorClip(door))
            clips.push_back(DoorClip(door));
    }
    EXPECT_EQ(5, openings);
    EXPECT_FALSE(door->busy);
    EXPECT_LE(door->angle, 0.0f);
    ASSERT_GE(clips.size(), 2u);
    EXPECT_EQ("DoorOpen2", clips[clips.size() - 2]);
    EXPECT_EQ("DoorClose2", clips.back());
}

// The power cut's intensities at their times (each wait lasts whole frames), and the two
// settings of the tutorial.
TEST_F(Phenomena, TheLightCutsOutAndComesBack)
{
    KE::GameObject* holder = Make(GameNames::kObjectRoomLight);
    KE::Light* light = KE::GameObject_AddComponent<KE::Light>(holder);
    LightEffect* effect = KE::GameObject_AddComponent<LightEffect>(holder);
    ::Light* native = ScriptingObjectToObject<::Light>(light);
    effect->powerSave();
    EXPECT_FLOAT_EQ(1.5f, native->GetIntensity());
    EXPECT_FLOAT_EQ(16.5f, native->GetRange());
    effect->powerOn();
    EXPECT_FLOAT_EQ(1.04f, native->GetIntensity());
    EXPECT_FLOAT_EQ(20.0f, native->GetRange());
    effect->powerOff();
    EXPECT_FLOAT_EQ(0.0f, native->GetIntensity());
    effect->powerSave();
    const double start = Now();
    effect->startPowerDown();
    std::vector<std::pair<double, float>> changes = {{0.0, native->GetIntensity()}};
    for (int frame = 0; frame < 450; ++frame)
    {
        liveengine::RunFrames(1);
        if (native->GetIntensity() != changes.back().second)
            changes.push_back({Now() - start, native->GetIntensity()});
    }
    const std::vector<std::pair<double, float>> expected = {{0.0, 0.0f}, {0.2, 2.04f}, {0.6, 0.0f}, {0.8, 2.04f}, {0.9, 0.0f},
                                                            {1.1, 1.04f}, {1.3, 0.0f}, {7.3, 1.04f}};
    ASSERT_EQ(expected.size(), changes.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_FLOAT_EQ(expected[i].second, changes[i].second) << i;
        EXPECT_GE(changes[i].first, expected[i].first - 1e-4) << i;
        EXPECT_LE(changes[i].first, expected[i].first + kFrame * double(i + 1) + 1e-4) << i << ": at most a frame later per wait";
    }
    EXPECT_FLOAT_EQ(16.5f, native->GetRange()) << "the cut leaves the range";
}

// The six hands at 0, 1, 1.3, 1.5, 1.68 and 1.83 s, each sounding only with effects on; 7 s
// after the last the blood fades for 149 passes and the prefab goes.
TEST_F(Phenomena, HandsAppearInTurnAndTheBloodFades)
{
    KE::GameObject* sound = Make(GameNames::kObjectHandSound);
    KE::AudioSource* handSound = KE::GameObject_AddComponent<KE::AudioSource>(sound);
    KE::AudioSource_set_clip(handSound, Ghost::Clip(TalvexStringNew("Tone001")));
    KE::GameObject* prefab = Make("BloodHand");
    AppearBloodHand* hands = KE::GameObject_AddComponent<AppearBloodHand>(prefab);
    KE::GameObject** slots[] = {&hands->hand1, &hands->hand2, &hands->hand3, &hands->hand4, &hands->hand5, &hands->hand6};
    for (int i = 0; i < 6; ++i)
    {
        *slots[i] = Blood(("Hand" + std::to_string(i + 1)).c_str(), 1.0f);
        KE::Transform_set_parent(KE::GameObject_get_transform(*slots[i]), KE::GameObject_get_transform(prefab));
        KE::GameObject_SetActive(*slots[i], false);
    }
    KE::GameObject* stain = Blood("Stain", 1.0f);
    Data()->SEOn = false;
    const double start = Now();
    hands->startHand();
    std::vector<double> shown;
    int plays = 0;
    for (int frame = 0; frame < 200 && shown.size() < 6; ++frame)
    {
        if (KE::GameObject_get_activeSelf(*slots[shown.size()]))
            shown.push_back(Now() - start);
        plays += KE::AudioSource_get_isPlaying(handSound) ? 1 : 0;
        if (shown.size() < 6 && KE::GameObject_get_activeSelf(*slots[shown.size()]))
            continue;
        liveengine::RunFrames(1);
    }
    const double expected[] = {0.0, 1.0, 1.3, 1.5, 1.68, 1.83};
    ASSERT_EQ(6u, shown.size());
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(expected[i], shown[size_t(i)], kFrame * (i + 1) + 1e-6) << "hand " << i + 1;
    EXPECT_EQ(0, plays) << "silent with effects off";
    int frames = 0;
    while (KE::Alive(prefab) && frames++ < 1000)
        liveengine::RunFrames(1);
    EXPECT_FALSE(KE::Object_op_Implicit(prefab)) << "the prefab goes after its fade";
    EXPECT_NEAR(1.0f - 149 * 0.01f, Alpha(stain), 1e-4f) << "every blood object of the room, 149 passes";
    EXPECT_GE(frames * kFrame, 7.0f + 149 * 0.01f - 0.1f);
}

// Two fades that overlap: the first destroys its blood object while the second still holds it;
// the second skips it and finishes, so both prefabs go and the stain fades twice (the fades
// take 0.01 each pass, from 2.0 down).
TEST_F(Phenomena, OverlappingFadesBothFinish)
{
    KE::GameObject* stain = Blood("Stain", 2.0f);
    KE::GameObject* first = Blood("BloodA", 1.0f);
    KE::GameObject_AddComponent<BloodEffect>(first);
    liveengine::RunFrames(20);
    KE::GameObject* second = Blood("BloodB", 1.0f);
    KE::GameObject_AddComponent<BloodEffect>(second);
    ConsoleCapture console;
    int frames = 0;
    while ((KE::Alive(first) || KE::Alive(second)) && frames++ < 1500)
        liveengine::RunFrames(1);
    EXPECT_FALSE(KE::Object_op_Implicit(first));
    EXPECT_FALSE(KE::Object_op_Implicit(second)) << console.Text();
    EXPECT_NEAR(2.0f - 2 * 149 * 0.01f, Alpha(stain), 1e-4f);
    EXPECT_EQ(std::string::npos, console.Text().find("Exception")) << console.Text();
}

// A frame of two pictures: the first tap shows picture 1, a second within 10 s only sounds (and
// restarts the 10 s), picture 0 comes back silently 10 s after the last change.
TEST_F(Phenomena, APictureFrameChangesAndReturns)
{
    KE::GameObject* frameObject = Make("Frame");
    KE::AudioSource* sound = KE::GameObject_AddComponent<KE::AudioSource>(frameObject);
    KE::AudioSource_set_clip(sound, Ghost::Clip(TalvexStringNew("Tone002")));
    PhotoFrame* frame = KE::GameObject_AddComponent<PhotoFrame>(frameObject);
    frame->pictures = TalvexArrayNewOf<KE::GameObject*>(2);
    for (int i = 0; i < 2; ++i)
    {
        TalvexArraySet(frame->pictures, i, Make(("Picture" + std::to_string(i)).c_str()));
        KE::GameObject_SetActive(TalvexArrayGet(frame->pictures, i), i == 0);
    }
    auto shown = [&](int i) { return KE::GameObject_get_activeSelf(TalvexArrayGet(frame->pictures, i)); };
    liveengine::RunFrames(1);
    frame->change();
    EXPECT_TRUE(shown(1));
    EXPECT_FALSE(shown(0));
    EXPECT_TRUE(KE::AudioSource_get_isPlaying(sound));
    KE::AudioSource_Stop(sound);
    liveengine::RunFrames(250);   // 5 s
    frame->change();
    EXPECT_EQ(2, frame->index);
    EXPECT_TRUE(shown(1)) << "past the end: the pictures stay";
    EXPECT_TRUE(KE::AudioSource_get_isPlaying(sound));
    KE::AudioSource_Stop(sound);
    liveengine::RunFrames(450);   // 9 s after the second tap
    EXPECT_TRUE(shown(1)) << "the second tap restarted the 10 s";
    liveengine::RunFrames(60);
    EXPECT_EQ(0, frame->index);
    EXPECT_TRUE(shown(0));
    EXPECT_FALSE(shown(1));
    EXPECT_FALSE(KE::AudioSource_get_isPlaying(sound)) << "the return is silent";
    Data()->SEOn = false;
    frame->change();
    EXPECT_FALSE(KE::AudioSource_get_isPlaying(sound)) << "silent with effects off";
}

namespace
{
std::vector<std::string>& Recorded()
{
    static std::vector<std::string> calls;
    return calls;
}
int32_t g_StateHash = 0;
int32_t HashOf(TalvexString* name)
{
    return int32_t(std::hash<std::string>()(TalvexStringToUtf8(name)) & 0x7fffffff);
}
int32_t RecordStringToHash(TalvexString* name)
{
    return HashOf(name);
}
KE::AnimatorStateInfo RecordStateInfo(TalvexObject*, int32_t)
{
    KE::AnimatorStateInfo info{};
    info.m_Name = g_StateHash;
    return info;
}
void RecordSetBool(TalvexObject*, TalvexString* name, bool value)
{
    Recorded().push_back(TalvexStringToUtf8(name) + (value ? " on" : " off"));
}
bool RecordPlayDefault(TalvexObject*, int32_t)
{
    Recorded().push_back("play " + std::to_string(TalvexICall::KyrelEngine_Time::get_time()));
    return true;
}
void RecordStop(TalvexObject*)
{
    Recorded().push_back("stop " + std::to_string(TalvexICall::KyrelEngine_Time::get_time()));
}
} // namespace

// The thrown object through a recording animator: a trigger sets the throw parameter once; the
// ending state clears it. The throw itself waits for the animator module.
TEST_F(Phenomena, AThrowSetsTheThrowParameter)
{
    InternalCallDoubles doubles;
    doubles.Install<"KyrelEngine.Animator::StringToHash">(&RecordStringToHash);
    doubles.Install<"KyrelEngine.Animator::GetCurrentAnimatorStateInfo">(&RecordStateInfo);
    doubles.Install<"KyrelEngine.Animator::SetBoolString">(&RecordSetBool);
    Recorded().clear();
    g_StateHash = 0;
    KE::GameObject* thrown = Make(GameNames::kThrowables[0]);
    PolternController* poltern = KE::GameObject_AddComponent<PolternController>(thrown);
    poltern->stateName = TalvexStringNew("Landed");
    liveengine::RunFrames(1);
    poltern->animator = TalvexNew<KE::Animator>(TalvexClassOf<KE::Animator>());
    liveengine::RunFrames(2);
    EXPECT_TRUE(Recorded().empty());
    poltern->trigger = true;
    liveengine::RunFrames(2);
    EXPECT_FALSE(poltern->trigger);
    EXPECT_EQ((std::vector<std::string>{"Throw on"}), Recorded());
    g_StateHash = HashOf(TalvexStringNew("Landed"));
    liveengine::RunFrames(1);
    EXPECT_EQ((std::vector<std::string>{"Throw on", "Throw off"}), Recorded());
}

// The trash bag plays its animation for one second (and its sound only with effects on).
TEST_F(Phenomena, TheTrashBagRustlesForOneSecond)
{
    InternalCallDoubles doubles;
    doubles.Install<"KyrelEngine.Animation::PlayDefaultAnimation">(&RecordPlayDefault);
    doubles.Install<"KyrelEngine.Animation::INTERNAL_CALL_Stop">(&RecordStop);
    Recorded().clear();
    KE::GameObject* bag = Make("TrashBag");
    KE::GameObject_AddComponent<KE::Animation>(bag);
    KE::AudioSource* sound = KE::GameObject_AddComponent<KE::AudioSource>(bag);
    KE::AudioSource_set_clip(sound, Ghost::Clip(TalvexStringNew("Tone003")));
    trashbag* rustle = KE::GameObject_AddComponent<trashbag>(bag);
    liveengine::RunFrames(1);
    Data()->SEOn = false;
    const double start = Now();
    Recorded().clear();
    rustle->startAnim();
    EXPECT_FALSE(KE::AudioSource_get_isPlaying(sound));
    liveengine::RunFrames(60);
    ASSERT_GE(Recorded().size(), 2u);
    EXPECT_EQ(0u, Recorded()[0].find("play "));
    ASSERT_EQ(0u, Recorded()[1].find("stop "));
    const double stopped = std::stod(Recorded()[1].substr(5));
    EXPECT_NEAR(1.0, stopped - start, kFrame + 1e-4);
    EXPECT_FLOAT_EQ(0.0f, rustle->timer);
    Data()->SEOn = true;
    rustle->startAnim();
    EXPECT_TRUE(KE::AudioSource_get_isPlaying(sound));
}
} // namespace ghosttest
