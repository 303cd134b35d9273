// Heal items, charms and the small effect scripts on the live engine's manual clock: pickups by
// touch and by tap (once each, the tip once per save, the room held until the tip's OK), the
// charms' trigger, and the fader, necklace, cleaner, fade-in once seen, timed sounds, flicker,
// tapped sound and child utility.
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include "game/HealTipWindow.h"
#include "game/Pickups.h"
#include "game/SmallEffects.h"
#include "game/TimeHelper.h"
#include "game/UserData.h"
#include "scripting/engine/Camera.h"
#include "scripting/engine/Light.h"
#include "scripting/widgetkit/UICamera.h"
#include "tests/game/ghosts/GhostRoomFixture.h"
#include "talvex/TalvexMetadata.h"
#include "tests/support/InternalCallDoubles.h"

namespace ghosttest
{
class Pickups : public GhostRoom
{
protected:
    void SetUp() override
    {
        GhostRoom::SetUp();
        SetMasters<HealItemData>("[{\"id\": 1, \"x\": -1.5, \"y\": 0.3, \"z\": 2.5}, {\"id\": 2, \"x\": 1.5, \"y\": 0.3, \"z\": 3.0}]");
        Main::Statics()->instance->healItemStatus = TalvexArrayNewOf<int32_t>(3);
        Data()->maxGirlLife = 5;
        Data()->girlLife = 3;
        m_Popups = Make(GameNames::kObjectPopupParent);
        // The tip as the data writes it: its script, and the OK button wired to close it.
        KE::GameObject* tip = Prefab(GameNames::kHealTipPrefab, "HealTip");
        KE::GameObject_AddComponent<HealTipWindow>(tip);
        KE::GameObject* ok = Make("OK");
        KE::Transform_set_parent(KE::GameObject_get_transform(ok), KE::GameObject_get_transform(tip));
        UIButtonMessage* wiring = KE::GameObject_AddComponent<UIButtonMessage>(ok);
        wiring->target = tip;
        wiring->functionName = TalvexStringNew("closeWindow");
        KE::GameObject_AddComponent<KE::SphereCollider>(m_Player);
    }
    // An item on the heal point, its point marked as taken as the room does.
    Heal* Item(int32_t point)
    {
        KE::GameObject* item = Make("HealItem");
        KE::GameObject_set_tag(item, TalvexStringNew(GameNames::kHealTag));
        Heal* heal = KE::GameObject_AddComponent<Heal>(item);
        heal->Setup(point);
        TalvexArrayAt(Main::Statics()->instance->healItemStatus, point) = 1;
        return heal;
    }
    int32_t Slot(int32_t point) { return TalvexArrayGet(Main::Statics()->instance->healItemStatus, point); }
    int32_t Tips() { return KE::Transform_get_childCount(KE::GameObject_get_transform(m_Popups)); }
    KE::Collider* PlayerCollider() { return KE::GameObject_GetComponent<KE::SphereCollider>(m_Player); }
    KE::Collider* Other(const char* name)
    {
        KE::GameObject* other = Make(name);
        return KE::GameObject_AddComponent<KE::SphereCollider>(other);
    }

    KE::GameObject* m_Popups = nullptr;
};

// A heal below full life: one point back, the time stamped, the point free again; the first one
// ever slides the tip in from the right, holds the room and saves that it was shown.
TEST_F(Pickups, AHealGivesALifePointAndTheTipOnce)
{
    Heal* heal = Item(2);
    KE::GameObject* item = KE::Component_get_gameObject(heal);
    EXPECT_NEAR(1.5f, KE::Transform_get_position(KE::Component_get_transform(heal)).x, 1e-5f);
    liveengine::RunFrames(1);
    heal->OnTriggerEnter(PlayerCollider());
    EXPECT_EQ(4, Data()->girlLife);
    EXPECT_NEAR(double(TimeHelper::TickSec()), double(Data()->lastHealTime), 1.0);
    EXPECT_EQ(0, Slot(2));
    EXPECT_TRUE(Data()->gotHealItem);
    EXPECT_FALSE(Main::Statics()->roomActionFlg) << "the tip holds the room";
    ASSERT_EQ(1, Tips());
    KE::Transform* tip = KE::Transform_GetChild(KE::GameObject_get_transform(m_Popups), 0);
    EXPECT_NEAR(1500.0f, KE::Transform_get_localPosition(tip).x, 1e-3f);
    liveengine::RunFrames(110);
    EXPECT_NEAR(0.0f, KE::Transform_get_localPosition(tip).x, 1e-2f) << "slid in over 2 s";
    EXPECT_FALSE(KE::Object_op_Implicit(item));
    UserData::Load();
    EXPECT_TRUE(Data()->gotHealItem) << "saved";
    Heal* second = Item(1);
    liveengine::RunFrames(1);
    second->TakeHeal();
    EXPECT_EQ(1, Tips()) << "once per save";
}

// Nothing but the tip's OK gives the room back: held through the slide and after it, a click on
// OK lets the room's events go on and takes the tip away.
TEST_F(Pickups, TheTipsOKGivesTheRoomBack)
{
    Heal* heal = Item(1);
    liveengine::RunFrames(1);
    heal->TakeHeal();
    ASSERT_EQ(1, Tips());
    KE::Transform* tip = KE::Transform_GetChild(KE::GameObject_get_transform(m_Popups), 0);
    liveengine::RunFrames(150);
    EXPECT_FALSE(Main::Statics()->roomActionFlg) << "held while the tip is up";
    KE::Transform* ok = KE::Transform_Find(tip, TalvexStringNew("OK"));
    ASSERT_NE(nullptr, ok);
    KE::GameObject_SendMessage(KE::Component_get_gameObject(ok), TalvexStringNew("OnClick"), KE::DontRequireReceiver);
    EXPECT_TRUE(Main::Statics()->roomActionFlg);
    liveengine::RunFrames(1);
    EXPECT_EQ(0, Tips()) << "closed";
}

// At full life a pickup changes no life and keeps its point taken; it still goes.
TEST_F(Pickups, AFullLifePickupKeepsItsPointTaken)
{
    Data()->girlLife = 5;
    Data()->gotHealItem = true;
    Data()->lastHealTime = 7;
    Heal* heal = Item(1);
    KE::GameObject* item = KE::Component_get_gameObject(heal);
    liveengine::RunFrames(1);
    heal->TakeHeal();
    liveengine::RunFrames(1);
    EXPECT_EQ(5, Data()->girlLife);
    EXPECT_EQ(7, Data()->lastHealTime);
    EXPECT_EQ(1, Slot(1));
    EXPECT_FALSE(KE::Object_op_Implicit(item));
    EXPECT_EQ(0, Tips());
}

// Two items taken in one frame each heal up to full life; an item walked into and tapped in the
// same frame acts once; only the player's exact name takes an item.
TEST_F(Pickups, ItemsActOncePerItem)
{
    Data()->gotHealItem = true;
    Data()->girlLife = 3;
    Heal* first = Item(1);
    Heal* second = Item(2);
    liveengine::RunFrames(1);
    first->TakeHeal();
    second->TakeHeal();
    EXPECT_EQ(5, Data()->girlLife);
    liveengine::RunFrames(1);

    Data()->girlLife = 3;
    Heal* both = Item(1);
    liveengine::RunFrames(1);
    both->OnTriggerEnter(PlayerCollider());
    both->TakeHeal();
    EXPECT_EQ(4, Data()->girlLife) << "walked into and tapped in one frame: one point";

    Heal* named = Item(2);
    liveengine::RunFrames(1);
    named->OnTriggerEnter(Other("PlayerRig2"));
    named->OnTriggerEnter(Other("Player"));
    EXPECT_EQ(4, Data()->girlLife) << "names that only resemble the player's";
    named->OnTriggerEnter(PlayerCollider());
    EXPECT_EQ(5, Data()->girlLife);
}

namespace
{
std::vector<KE::GameObject*>& Raised()
{
    static std::vector<KE::GameObject*> raised;
    return raised;
}
} // namespace
} // namespace ghosttest

// The room's handler of the charms' event, as a test records it.
struct CharmWatcher : TalvexObject
{
    TALVEX_OBJECT(CharmWatcher);
};
namespace ghosttest
{
void CharmWatcher_OnCharm(KE::GameObject* charm)
{
    Raised().push_back(charm);
}
} // namespace ghosttest
TALVEX_CLASS(CharmWatcher, TalvexObject, "Assembly-CSharp", "Tests", "CharmWatcher", kTalvexTypeAttrPublic)
{
    TALVEX_STATIC_METHOD("OnCharm", ghosttest::CharmWatcher_OnCharm, kTalvexMethodPublic);
}

namespace ghosttest
{

// A charm spins a turn every 12 s; the player's touch raises its event with the charm, once per
// handler; without a handler, or for another object, nothing happens. Its kind's model paths.
TEST_F(Pickups, ACharmRaisesItsTriggerForThePlayer)
{
    KE::GameObject* holder = Make("charm");
    Mayoke* charm = KE::GameObject_AddComponent<Mayoke>(holder);
    liveengine::RunFrames(50);
    EXPECT_NEAR(30.0f, KE::Transform_get_eulerAngles(KE::GameObject_get_transform(holder)).y, 0.7f);
    Raised().clear();
    EXPECT_EQ("", liveengine::RaisedBy([&] { charm->OnTriggerEnter(PlayerCollider()); })) << "no handler";
    auto* handler = TalvexCast<OnTriggerDelegate>(TalvexDelegateNew(TalvexClassOf<OnTriggerDelegate>(), nullptr,
                                                                    TalvexClassGetMethodFromName(TalvexClassOf<CharmWatcher>(), "OnCharm", 1)));
    charm->add_onTrigger(handler);
    charm->OnTriggerEnter(Other("PlayerRig (1)"));
    EXPECT_TRUE(Raised().empty());
    charm->OnTriggerEnter(PlayerCollider());
    ASSERT_EQ(1u, Raised().size());
    EXPECT_EQ(holder, Raised()[0]);
    charm->remove_onTrigger(handler);
    charm->OnTriggerEnter(PlayerCollider());
    EXPECT_EQ(1u, Raised().size());
    ASSERT_EQ(6u, Mayoke::Statics()->prefabPaths->length);
    EXPECT_EQ(GameNames::kCharmModels[5], TalvexStringToUtf8(TalvexArrayGet(Mayoke::Statics()->prefabPaths, 5)));
}

class Effects : public GhostRoom
{
protected:
    static int Frames(float seconds) { return int(seconds / 0.02f + 0.5f); }
    KE::GameObject* Painted(const char* name, float alpha)
    {
        KE::GameObject* box = KE::GameObject_CreatePrimitive(3);
        m_Made.push_back(box);
        KE::Object_set_name(box, TalvexStringNew(name));
        KE::Material* material = KE::Material_New(m_Shader.back());
        KE::Material_set_color(material, KE::Color{0.2f, 0.4f, 0.6f, alpha});
        KE::Renderer_set_material(KE::GameObject_GetComponent<KE::Renderer>(box), material);
        return box;
    }
    static float Alpha(KE::GameObject* object)
    {
        return KE::Material_get_color(KE::Renderer_get_material(KE::GameObject_GetComponent<KE::Renderer>(object))).a;
    }
};

// The girl fades out for about 19 s, waits 3 s unseen and fades in for about 19 s, each bound
// passed by at most a frame's step.
TEST_F(Effects, TheGirlFadesOutWaitsAndFadesIn)
{
    KE::GameObject* girl = Painted("Girl", 0.95f);
    Girl* fader = KE::GameObject_AddComponent<Girl>(girl);
    const double step = 0.1;
    int frames = 0;
    auto runUntil = [&](int state) {
        while (fader->fadeState != state && frames < 1000)
        {
            liveengine::RunFrames(1, step);
            ++frames;
        }
        return frames * step;
    };
    const double out = runUntil(1);
    EXPECT_NEAR(19.0, out, 0.45) << "the bound passed by a step, the state changed a frame later";
    EXPECT_GE(Alpha(girl), -0.05f * float(step) * 5.0f - 1e-4f);
    const double waited = runUntil(2) - out;
    EXPECT_NEAR(3.0, waited, 0.25);
    const double in = runUntil(0) - out - waited;
    EXPECT_NEAR(19.0, in, 0.45);
    EXPECT_LE(Alpha(girl), 0.95f + 0.05f * float(step) + 1e-4f);
}

// A necklace cycle: 1.4 units ahead in 7 s, then about 90 degrees in 1 s.
TEST_F(Effects, TheNecklaceWalksAndTurns)
{
    KE::GameObject* necklace = Make("Necklace");
    KE::GameObject_AddComponent<neckless1>(necklace);
    KE::Transform* transform = KE::GameObject_get_transform(necklace);
    liveengine::RunFrames(Frames(7.0f) + 2);
    EXPECT_NEAR(1.4f, KE::Transform_get_position(transform).z, 0.01f);
    liveengine::RunFrames(Frames(1.0f) + 1);
    EXPECT_NEAR(90.0f, KE::Transform_get_eulerAngles(transform).y, 2.0f);
}

namespace
{
float ParticleDuration(TalvexObject*)
{
    return 2.0f;
}
} // namespace

// A cleaner on an effect of 2 s goes at 3 s; without a particle system it stays (and says why).
TEST_F(Effects, TheCleanerRemovesItsEffectAfterItsDuration)
{
    InternalCallDoubles doubles;
    doubles.Install<"KyrelEngine.ParticleSystem::get_duration">(&ParticleDuration);
    KE::GameObject* effect = Make("Effect");
    KE::GameObject_AddComponent<KE::ParticleSystem>(effect);
    if (!KE::Alive(KE::GameObject_GetComponent<KE::ParticleSystem>(effect)))
        GTEST_SKIP() << "no particle system component in this engine";
    KE::GameObject_AddComponent<ParticleCleaner>(effect);
    liveengine::RunFrames(Frames(2.9f));
    EXPECT_TRUE(KE::Object_op_Implicit(effect));
    liveengine::RunFrames(Frames(0.2f));
    EXPECT_FALSE(KE::Object_op_Implicit(effect));
}

namespace
{
std::vector<std::string>& ParticleCalls()
{
    static std::vector<std::string> calls;
    return calls;
}
void ParticleSimulate(TalvexObject*, float t, bool restart)
{
    ParticleCalls().push_back("simulate " + std::to_string(t) + (restart ? " restart" : ""));
}
void ParticlePlay(TalvexObject*)
{
    ParticleCalls().push_back("play");
}
} // namespace

// A particle system started at a random point of its cycle: advanced by duration x a draw x
// fraction, then played; without one nothing happens.
TEST_F(Effects, TheParticleSystemStartsMidCycle)
{
    InternalCallDoubles doubles;
    doubles.Install<"KyrelEngine.ParticleSystem::get_duration">(&ParticleDuration);
    doubles.Install<"KyrelEngine.ParticleSystem::Internal_Simulate">(&ParticleSimulate);
    doubles.Install<"KyrelEngine.ParticleSystem::Internal_Play">(&ParticlePlay);
    ParticleCalls().clear();
    KE::GameObject* bare = Make("Bare");
    KE::GameObject_AddComponent<RandomizeParticleSystem>(bare);
    liveengine::RunFrames(1);
    EXPECT_TRUE(ParticleCalls().empty());
    KE::GameObject* effect = Make("Dust");
    KE::GameObject_AddComponent<KE::ParticleSystem>(effect);
    if (!KE::Alive(KE::GameObject_GetComponent<KE::ParticleSystem>(effect)))
        GTEST_SKIP() << "no particle system component in this engine";
    RandomizeParticleSystem* randomize = KE::GameObject_AddComponent<RandomizeParticleSystem>(effect);
    randomize->fraction = 0.5f;
    liveengine::RunFrames(1);
    ASSERT_EQ(2u, ParticleCalls().size());
    const float t = std::stof(ParticleCalls()[0].substr(9));
    EXPECT_GE(t, 0.0f);
    EXPECT_LE(t, 2.0f * 0.5f);
    EXPECT_EQ("play", ParticleCalls()[1]);
}

// Fading in once seen: never while the object has not been on screen; once seen, also after it
// left.
TEST_F(Effects, AppearWhenLookFadesOnlyOnceSeen)
{
    KE::GameObject* camera = Make("camera");
    KE::GameObject_set_tag(camera, TalvexStringNew("MainCamera"));
    KE::GameObject_AddComponent<KE::Camera>(camera);
    KE::GameObject* shy = Painted("Shy", 0.0f);
    // Far to the side (the test is of the viewport's x and y only).
    KE::Transform_set_position(KE::GameObject_get_transform(shy), KE::Vector3{100.0f, 0.0f, 10.0f});
    AppearWhenLook* look = KE::GameObject_AddComponent<AppearWhenLook>(shy);
    look->fadeSpeed = 0.5f;
    look->targetAlpha = 0.8f;
    liveengine::RunFrames(50);
    EXPECT_FLOAT_EQ(0.0f, Alpha(shy)) << "never on screen";
    KE::Transform_set_position(KE::GameObject_get_transform(shy), KE::Vector3{0.0f, 0.0f, 10.0f});
    liveengine::RunFrames(1);
    KE::Transform_set_position(KE::GameObject_get_transform(shy), KE::Vector3{100.0f, 0.0f, 10.0f});
    liveengine::RunFrames(Frames(2.0f));
    EXPECT_NEAR(0.8f, Alpha(shy), 0.5f * 0.02f + 1e-3f) << "seen once: fades in off screen too";
}

// Timed one-shots: an entry of 0 never plays, the others once each; the object goes after its
// lifetime.
TEST_F(Effects, TheRepeaterPlaysItsEntriesOnce)
{
    Data()->SEOn = false;
    KE::GameObject* holder = Make("Repeater");
    KE::AudioSource* source = KE::GameObject_AddComponent<KE::AudioSource>(holder);
    KE::AudioSource_set_clip(source, Ghost::Clip(TalvexStringNew("Tone004")));
    AutoSoundRepeater* repeater = KE::GameObject_AddComponent<AutoSoundRepeater>(holder);
    repeater->playTimes = TalvexArrayNewOf<float>(3);
    TalvexArrayAt(repeater->playTimes, 0) = 0.0f;
    TalvexArrayAt(repeater->playTimes, 1) = 0.31f;
    TalvexArrayAt(repeater->playTimes, 2) = 0.51f;
    repeater->lifetime = 1.0f;
    int plays = 0;
    size_t before = gametest::OneShots().size();
    for (int frame = 0; frame < 45; ++frame)
    {
        liveengine::RunFrames(1);
        const size_t now = gametest::OneShots().size();
        plays += now > before ? int(now - before) : 0;
        before = now;
    }
    EXPECT_EQ(2, plays) << "0.31 and 0.51, with effects off too";
    liveengine::RunFrames(10);
    EXPECT_FALSE(KE::Object_op_Implicit(holder));
}

// The flicker follows real time: with the game paused it goes on.
TEST_F(Effects, TheFlickerRunsOnRealTimeWhilePaused)
{
    KE::GameObject* holder = Make("Lamp");
    KE::Light* light = KE::GameObject_AddComponent<KE::Light>(holder);
    KE::Light_set_intensity(light, 2.0f);
    LightFlickering* flicker = KE::GameObject_AddComponent<LightFlickering>(holder);
    liveengine::RunFrames(1);
    EXPECT_FLOAT_EQ(2.0f, flicker->baseIntensity);
    const float scale = TalvexICall::KyrelEngine_Time::get_timeScale();
    TalvexICall::KyrelEngine_Time::set_timeScale(0.0f);
    for (int i = 0; i < 3; ++i)
    {
        liveengine::RunFrames(1);
        const float t = TalvexICall::KyrelEngine_Time::get_realtimeSinceStartup();
        const float expected = 2.0f + 0.09f * std::sin(6.2831853f * 0.12f * t) + 0.009f * std::sin(6.2831853f * 12.0f * t);
        EXPECT_NEAR(expected, KE::Light_get_intensity(light), 0.003f);
    }
    TalvexICall::KyrelEngine_Time::set_timeScale(scale);
}

// A tapped sound plays for 5 s (a second tap restarts the 5 s); with effects off nothing plays.
TEST_F(Effects, ATappedSoundPlaysForFiveSeconds)
{
    KE::GameObject* holder = Make("Radio");
    KE::AudioSource* source = KE::GameObject_AddComponent<KE::AudioSource>(holder);
    KE::AudioSource_set_clip(source, Ghost::Clip(TalvexStringNew("Tone005")));
    PlaySoundOnClick* click = KE::GameObject_AddComponent<PlaySoundOnClick>(holder);
    click->play(5.0f);
    EXPECT_TRUE(KE::AudioSource_get_isPlaying(source));
    liveengine::RunFrames(Frames(3.0f));
    EXPECT_NEAR(2.0f, click->remaining, 0.03f);
    click->play(5.0f);
    EXPECT_TRUE(KE::AudioSource_get_isPlaying(source)) << "restarted";
    liveengine::RunFrames(Frames(4.0f));
    EXPECT_NEAR(1.0f, click->remaining, 0.03f) << "the 5 s restarted";
    liveengine::RunFrames(Frames(1.1f));
    EXPECT_FLOAT_EQ(0.0f, click->remaining);
    EXPECT_FALSE(KE::AudioSource_get_isPlaying(source));
    Data()->SEOn = false;
    click->play(5.0f);
    EXPECT_FALSE(KE::AudioSource_get_isPlaying(source));
    EXPECT_FLOAT_EQ(5.0f, click->remaining);
}

// The child utility: a child by path, shown and hidden; a missing one is the caller's error.
TEST_F(Effects, TheChildUtilityFindsByPath)
{
    KE::GameObject* parent = Make("Window");
    KE::GameObject* part = Make("Part");
    KE::GameObject* leaf = Make("Leaf");
    KE::Transform_set_parent(KE::GameObject_get_transform(part), KE::GameObject_get_transform(parent));
    KE::Transform_set_parent(KE::GameObject_get_transform(leaf), KE::GameObject_get_transform(part));
    EXPECT_EQ(leaf, GameObjectUtil::getGameObject(parent, TalvexStringNew("Part/Leaf")));
    GameObjectUtil::setActive(parent, TalvexStringNew("Part/Leaf"), false);
    EXPECT_FALSE(KE::GameObject_get_activeSelf(leaf));
    EXPECT_EQ("NullReferenceException", liveengine::RaisedBy([&] { GameObjectUtil::getGameObject(parent, TalvexStringNew("Nope")); }).substr(0, 22));
}
} // namespace ghosttest
