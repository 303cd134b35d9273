// The sound manager's plays (the effect switch, the girl's voices) and the two scene scripts'
// load rules, on the live engine's manual clock (0.02 s a frame).
#include <gtest/gtest.h>
#include <set>
#include <string>
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "game/GameNames.h"
#include "game/SceneLoading.h"
#include "game/SoundManager.h"
#include "scripting/engine/Audio.h"
#include "scripting/engine/ObjectModel.h"
#include "talvex/TalvexContainers.h"
#include "tests/game/GameRoomSupport.h"
#include "tests/game/GameTestSupport.h"
#include "tests/support/AudioTestSignals.h"
#include "tests/support/ConsoleCapture.h"

namespace soundandscenestest
{
namespace KE = KyrelEngine;

::testing::Environment* const s_SoundUnload = ::testing::AddGlobalTestEnvironment(new liveengine::Environment);

class SoundManagerLive : public gametest::GameLive
{
protected:
    void TearDown() override
    {
        gametest::DestroyMade(m_Made);
        gametest::GameLive::TearDown();
    }
    // A sound manager whose table holds a short tone under every key of the game's list.
    SoundManager* MakeSoundManager()
    {
        KE::GameObject* holder = KE::GameObject_New(TalvexStringNew("sound manager"));
        m_Made.push_back(holder);
        return gametest::MakeToneSoundManager(holder);
    }
    static TalvexGCVector<KE::GameObject*> OneShots() { return gametest::OneShots(); }
    TalvexGCVector<KE::GameObject*> m_Made;
};

// Each play makes one one-shot while effects are on, none while they are off.
TEST_F(SoundManagerLive, PlaysFollowTheEffectSwitch)
{
    SoundManager* manager = MakeSoundManager();
    void (SoundManager::*const plays[])(KE::Vector3) = {&SoundManager::playSprayer1, &SoundManager::playButton64, &SoundManager::playGhostPurgVoice,
                                                         &SoundManager::playGirlVoice};
    for (bool on : {false, true})
    {
        UserData::instance()->data->SEOn = on;
        for (auto play : plays)
            (manager->*play)(KE::Vector3{1.0f, 0.0f, 2.0f});
        EXPECT_EQ(on ? 4u : 0u, OneShots().size()) << (on ? "on" : "off");
    }
    UserData::instance()->data->SEOn = true;
}

// The girl's voice is one of the three, each in turn drawn.
TEST_F(SoundManagerLive, TheGirlsVoiceIsOneOfThree)
{
    SoundManager* manager = MakeSoundManager();
    UserData::instance()->data->SEOn = true;
    std::set<std::string> heard;
    for (int i = 0; i < 60; ++i)
    {
        manager->playGirlVoice(KE::Vector3{0.0f, 0.0f, 0.0f});
        for (KE::GameObject* shot : OneShots())
        {
            auto* source = KE::GameObject_GetComponent<KE::AudioSource>(shot);
            heard.insert(TalvexStringToUtf8(TalvexICall::KyrelEngine_Object::get_name(KE::AudioSource_get_clip(source))));
            KE::Object_DestroyImmediate(shot);
        }
    }
    EXPECT_EQ((std::set<std::string>{"GirlVoice1", "GirlVoice2", "GirlVoice3"}), heard);
}

// Awake loads the game's list: a missing resource stores null under its key (the bundled data
// has none of them), so the table holds all 107 keys.
TEST_F(SoundManagerLive, AwakeLoadsEveryKeyOfTheList)
{
    KE::GameObject* holder = KE::GameObject_New(TalvexStringNew("loader"));
    m_Made.push_back(holder);
    ConsoleCapture console;
    SoundManager* manager = KE::GameObject_AddComponent<SoundManager>(holder);
    ASSERT_NE(nullptr, manager->clip);
    EXPECT_EQ(107, TalvexDictionary_get_Count(manager->clip));
    EXPECT_EQ(nullptr, TalvexDictionary_get_Item(manager->clip, TalvexStringNew(GameNames::kSprayerSound)));
}

class SceneScripts : public SoundManagerLive
{
protected:
    // A LoadScene on a new object, started in the next frame, loading a scene that does not exist
    // (the attempt is what counts: it is logged by name).
    LoadScene* MakeLoader(float allowTime, bool onTime, float loadTime, bool onScreen)
    {
        KE::GameObject* holder = KE::GameObject_New(TalvexStringNew("loader"));
        m_Made.push_back(holder);
        KE::GameObject_SetActive(holder, false);
        LoadScene* loader = KE::GameObject_AddComponent<LoadScene>(holder);
        loader->Target = TalvexStringNew("NoSuchScene");
        loader->AllowTime = allowTime;
        loader->OnTimeLoad = onTime;
        loader->LoadTime = loadTime;
        loader->OnScreenClickLoad = onScreen;
        loader->OnClickLoad = true;
        KE::GameObject_SetActive(holder, true);
        return loader;
    }
    static int Attempts(const std::string& console)
    {
        int count = 0;
        for (size_t at = console.find("'NoSuchScene'"); at != std::string::npos; at = console.find("'NoSuchScene'", at + 1))
            ++count;
        return count;
    }
};

// Loading stays blocked for AllowTime after the start; a timer that fires while blocked loads
// nothing and is not retried; AllowTime 0 opens at the start.
TEST_F(SceneScripts, LoadingWaitsForTheBlockToEnd)
{
    struct Case
    {
        float allowTime;
        bool onTime;
        float loadTime;
        int framesBeforeClick;   // then one click
        bool clickLoads;
        int timedLoads;          // attempts by the timer within 5 s
    };
    const Case cases[] = {
        {2.0f, false, 0.0f, 50, false, 0},   // a click in the first two seconds
        {2.0f, false, 0.0f, 110, true, 0},   // after them
        {3.0f, true, 1.0f, 100, false, 0},   // the timer finds it blocked; still blocked at 2 s
        {0.0f, false, 0.0f, 1, true, 0},     // open from the start
        {0.0f, true, 1.0f, 1, true, 1},      // the timer loads after a second
    };
    for (const Case& c : cases)
    {
        ConsoleCapture console;
        LoadScene* loader = MakeLoader(c.allowTime, c.onTime, c.loadTime, false);
        liveengine::RunFrames(c.framesBeforeClick);
        const int before = Attempts(console.Text());
        loader->OnClick();
        EXPECT_EQ(c.clickLoads ? 1 : 0, Attempts(console.Text()) - before) << "allow " << c.allowTime << " after " << c.framesBeforeClick;
        liveengine::RunFrames(250);
        EXPECT_EQ(c.timedLoads + (c.clickLoads ? 1 : 0), Attempts(console.Text())) << "allow " << c.allowTime;
        EXPECT_EQ(c.allowTime <= 3.0f, loader->allowed);
        TearDown();
        SetUp();
    }
}

// InitGame loads the room 0.1 s after its start, once.
TEST_F(SceneScripts, InitGameLoadsTheRoomATenthOfASecondLater)
{
    KE::GameObject* holder = KE::GameObject_New(TalvexStringNew("init"));
    m_Made.push_back(holder);
    ConsoleCapture console;
    KE::GameObject_AddComponent<InitGame>(holder);
    const std::string room = std::string("'") + GameNames::kRoomScene + "'";
    liveengine::RunFrames(4);
    EXPECT_EQ(std::string::npos, console.Text().find(room)) << console.Text();
    liveengine::RunFrames(3);
    EXPECT_NE(std::string::npos, console.Text().find(room)) << console.Text();
}
} // namespace soundandscenestest
