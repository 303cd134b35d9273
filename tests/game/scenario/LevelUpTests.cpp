// The level-up window: the level-up itself (life, tap power, cost, visit clock, the first level's
// empty room, the save), the window's pair of messages by level, the ending's cleared room, the
// next-level part from level 36, the close handing over to the scenario, and a second level-up
// offered at once.
#include <gtest/gtest.h>
#include <filesystem>
#include "game/LevelUpWindow.h"
#include "game/Scenario.h"
#include "game/UserData.h"
#include "scripting/engine/Audio.h"
#include "tests/game/scenario/HudFixture.h"

namespace hudtest
{
::testing::Environment* const s_LevelUpUnload = ::testing::AddGlobalTestEnvironment(new liveengine::Environment);

class LevelUp : public Hud
{
protected:
    void SetUp() override
    {
        Hud::SetUp();
        KE::GameObject* window = Prefab(GameNames::kLevelUpWindowPrefab, GameNames::kObjectLevelUpWindow);
        LevelUpWindow* script = KE::GameObject_AddComponent<LevelUpWindow>(window);
        script->upObj = Child(GameNames::kObjectLevelUpNext, window);
        for (const char* name : GameNames::kLevelUpWindowObjects)
            Child(name, window);
        KE::GameObject* sound = Make(GameNames::kObjectLevelUpSound);
        KE::AudioSource* source = KE::GameObject_AddComponent<KE::AudioSource>(sound);
        KE::AudioSource_set_clip(source, TalvexCast<KE::AudioClip>(TalvexDictionary_get_Item(Main::Statics()->sm->clip, TalvexStringNew("Tone002"))));
        m_Sound = source;
        StoredData* data = Data();
        data->girlLife = 1;
        data->maxGirlLife = 5;
        data->fire = 10000;
        data->nextGhostCommingTime = 5000;
    }
    void TearDown() override
    {
        for (KE::GameObject* window : Windows())
            KE::Object_DestroyImmediate(window);
        Hud::TearDown();
    }
    // The window instances now in the scene (the prefab itself lies under its inactive holder).
    static TalvexGCVector<KE::GameObject*> Windows()
    {
        TalvexGCVector<KE::GameObject*> found;
        TalvexArrayOf<KE::Object*>* scripts = KE::Object_FindObjectsOfType(KE::TypeOf<LevelUpWindow>());
        for (uintptr_t i = 0; i < scripts->length; ++i)
        {
            KE::GameObject* go = KE::Component_get_gameObject(static_cast<KE::Component*>(TalvexArrayGet(scripts, intptr_t(i))));
            if (KE::GameObject_get_activeInHierarchy(go))
                found.push_back(go);
        }
        return found;
    }
    // Which of the window's twelve objects show (bit i: object i + 1).
    static int Shown(KE::GameObject* window)
    {
        int shown = 0;
        for (int i = 0; i < 12; ++i)
        {
            KE::Transform* child = KE::Transform_Find(KE::GameObject_get_transform(window), TalvexStringNew(GameNames::kLevelUpWindowObjects[i]));
            if (KE::GameObject_get_activeSelf(KE::Component_get_gameObject(child)))
                shown |= 1 << i;
        }
        return shown;
    }
    KE::GameObject* Tagged(const char* tag)
    {
        KE::GameObject* made = Make("tagged");
        KE::GameObject_set_tag(made, TalvexStringNew(tag));
        return made;
    }
    static int CountTagged(const char* tag) { return int(KE::GameObject_FindGameObjectsWithTag(TalvexStringNew(tag))->length); }

    KE::AudioSource* m_Sound = nullptr;
};

// With the girl's life at 0 the button does nothing.
TEST_F(LevelUp, WithNoLifeNothingHappens)
{
    Data()->girlLife = 0;
    Data()->level = 4;
    UIMain_ShowlevelUpWindow(m_Hud);
    EXPECT_EQ(4, Data()->level);
    EXPECT_TRUE(Windows().empty());
    EXPECT_TRUE(Active(m_Hud->LevelUpSign));
}

// From level 1 to 2 with the girl hurt: the new level's full life and tap power, the cost paid
// and shown at once, the visit 15 s sooner, the sound, the save, the room paused and the window
// with objects 1-2 only; its close hands over to the scenario, which lets the room act again.
TEST_F(LevelUp, ALevelUpRefillsPaysSavesAndOpensTheWindow)
{
    StoredData* data = Data();
    data->level = 1;
    data->fire = 250;
    data->girlLife = 2;
    data->SEOn = true;
    KE::GameObject* ghost = Tagged(GameNames::kGhostTag);
    UIMain_ShowlevelUpWindow(m_Hud);
    EXPECT_EQ(2, data->level);
    EXPECT_EQ(102, data->maxGirlLife);
    EXPECT_EQ(102, data->girlLife);
    EXPECT_EQ(12, data->girlAttack);
    EXPECT_EQ(250 - UserData::instance()->needLevelUpPoint(2), data->fire);
    EXPECT_EQ(data->fire, Main::Statics()->firePoint);
    EXPECT_EQ(4985, data->nextGhostCommingTime);
    EXPECT_TRUE(KE::AudioSource_get_isPlaying(m_Sound));
    EXPECT_FALSE(Main::Statics()->roomActionFlg);
    EXPECT_FALSE(Active(m_Hud->LevelUpSign));
    EXPECT_FALSE(Active(KE::Component_get_gameObject(KE::Transform_GetChild(KE::GameObject_get_transform(m_Hud->LevelUpSign), 0))));
    EXPECT_TRUE(KE::Object_op_Implicit(ghost)) << "only the first level empties the room";
    ASSERT_TRUE(std::filesystem::exists(TalvexStringToUtf8(UserData::SaveFilePath())));
    const TalvexGCVector<KE::GameObject*> windows = Windows();
    ASSERT_EQ(1u, windows.size());
    EXPECT_EQ(0b11, Shown(windows[0]));
    RunGameFrames(1);
    EXPECT_TRUE(Active(KE::GameObject_GetComponent<LevelUpWindow>(windows[0])->upObj));
    data->tutoProgress = kStepFreePlay;
    (KE::GameObject_GetComponent<LevelUpWindow>(windows[0]))->closeWindow();
    EXPECT_TRUE(UIMain::Statics()->LevelUpWindowClose);
    RunGameFrames(1);
    EXPECT_TRUE(Windows().empty());
    UIMain::Statics()->tutoFlg = true;
    m_Hud->tutorialProcess();
    EXPECT_EQ(kStepFreePlay, data->tutoProgress);
    EXPECT_TRUE(Main::Statics()->roomActionFlg);
    EXPECT_FALSE(UIMain::Statics()->LevelUpWindowClose);
}

// Level 0 to 1 costs the first level's points and empties the room of ghosts.
TEST_F(LevelUp, TheFirstLevelEmptiesTheRoom)
{
    Data()->level = 0;
    Data()->fire = 150;
    Data()->inRoomGhostCount = 2;
    Tagged(GameNames::kGhostTag);
    Tagged(GameNames::kGhostTag);
    UIMain_ShowlevelUpWindow(m_Hud);
    RunGameFrames(1);
    EXPECT_EQ(1, Data()->level);
    EXPECT_EQ(150 - UserData::instance()->needLevelUpPoint(1), Data()->fire);
    EXPECT_EQ(0, Data()->inRoomGhostCount);
    EXPECT_EQ(0, CountTagged(GameNames::kGhostTag));
    ASSERT_EQ(1u, Windows().size());
    EXPECT_EQ(0b110000000000, Shown(Windows()[0]));
}

// The ending's level clears ghosts, charms and fires and shows no pair; from 36 on the window
// shows objects 9-10 and no next-level part, and the life and tap power stay past level 98.
TEST_F(LevelUp, TheEndingClearsTheRoomAndLateLevelsShowTheirPair)
{
    Data()->level = 34;
    for (const char* tag : {GameNames::kGhostTag, GameNames::kCharmTag, GameNames::kFireTag})
        Tagged(tag);
    UIMain_ShowlevelUpWindow(m_Hud);
    RunGameFrames(1);
    for (const char* tag : {GameNames::kGhostTag, GameNames::kCharmTag, GameNames::kFireTag})
        EXPECT_EQ(0, CountTagged(tag)) << tag;
    ASSERT_EQ(1u, Windows().size());
    EXPECT_EQ(0, Shown(Windows()[0]));
    KE::Object_DestroyImmediate(Windows()[0]);

    Data()->level = 36;
    UIMain_ShowlevelUpWindow(m_Hud);
    RunGameFrames(1);
    ASSERT_EQ(1u, Windows().size());
    EXPECT_EQ(0b1100000000, Shown(Windows()[0]));
    EXPECT_FALSE(Active(KE::GameObject_GetComponent<LevelUpWindow>(Windows()[0])->upObj));
    KE::Object_DestroyImmediate(Windows()[0]);

    Data()->level = 98;
    Data()->girlLife = 3;
    Data()->maxGirlLife = 7;
    UIMain_ShowlevelUpWindow(m_Hud);
    EXPECT_EQ(99, Data()->level);
    EXPECT_EQ(3, Data()->girlLife);
    EXPECT_EQ(7, Data()->maxGirlLife);
}

// Points for two levels: the button shows again right after the first level-up, and not after
// the second.
TEST_F(LevelUp, TwoAffordableLevelsInARow)
{
    UserData* user = UserData::instance();
    Data()->level = 3;
    Data()->fire = user->needLevelUpPoint(4) + user->needLevelUpPoint(5);
    UIMain_ShowlevelUpWindow(m_Hud);
    EXPECT_EQ(4, Data()->level);
    EXPECT_TRUE(Active(m_Hud->LevelUpSign));
    RunGameFrames(1);
    KE::Object_DestroyImmediate(Windows()[0]);
    UIMain_ShowlevelUpWindow(m_Hud);
    EXPECT_EQ(5, Data()->level);
    EXPECT_EQ(0, Data()->fire);
    EXPECT_FALSE(Active(m_Hud->LevelUpSign));
}

// The pair left visible, by new level; objects 7-8 never.
TEST_F(LevelUp, ThePairOfEachLevel)
{
    const struct
    {
        int32_t first;
        std::vector<int32_t> levels;
    } pairs[] = {
        {10, {1, 5, 10, 15, 21, 27}}, {0, {2, 7, 12, 17, 23, 29}}, {8, {3, 8, 13, 18, 24, 30, 36, 37, 60, 98}},
        {2, {4, 9, 14, 19, 25, 31}},  {4, {6, 11, 16, 20}},        {-1, {22, 26, 28, 32, 33, 34, 35}},
    };
    int covered = 0;
    for (const auto& pair : pairs)
        for (int32_t level : pair.levels)
        {
            EXPECT_EQ(pair.first, LevelUpWindow::VisiblePair(level)) << "level " << level;
            covered += level <= 35 ? 1 : 0;
        }
    EXPECT_EQ(35, covered);
}

// A missing window object stops the level-up with a null reference once the level is saved.
TEST_F(LevelUp, AMissingWindowObjectStopsAfterTheSave)
{
    Data()->level = 1;
    Data()->fire = 500;
    KE::Transform* prefab = KE::GameObject_get_transform(m_Holder);
    KE::Object_DestroyImmediate(KE::Component_get_gameObject(KE::Transform_Find(KE::Transform_GetChild(prefab, 0), TalvexStringNew(GameNames::kLevelUpWindowObjects[5]))));
    EXPECT_EQ("NullReferenceException: ", liveengine::RaisedBy([&] { UIMain_ShowlevelUpWindow(m_Hud); }).substr(0, 24));
    EXPECT_EQ(2, Data()->level);
    Data()->level = 0;
    ASSERT_TRUE(UserData::Load());
    EXPECT_EQ(2, Data()->level);
}

// The scenario's spawn kind: the prefab's instance under the name given.
TEST_F(LevelUp, SpawnNamesTheInstance)
{
    Prefab("Prefabs/ScenarioThing", "thing");
    KE::GameObject* made = Scenario_Spawn("Prefabs/ScenarioThing", "SpawnedThing");
    m_Made.push_back(made);
    EXPECT_TRUE(KE::Object_op_Equality(made, KE::GameObject_Find(TalvexStringNew("SpawnedThing"))));
}
} // namespace hudtest
