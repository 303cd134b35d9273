// The story's step tables on the live engine's manual clock: the message numbers against what the
// message master must hold, the tutorial's lessons, first ghost, fires and end (with the room
// acting again after a replay), the chapters of levels 5, 6, 1, 4 (its charms) and 34, and the ending with its
// credits.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "game/Fire.h"
#include "game/Ghost.h"
#include "game/Main.h"
#include "game/Pickups.h"
#include "game/RoomPhenomena.h"
#include "game/Story.h"
#include "game/StoryNames.h"
#include "game/TimeHelper.h"
#include "game/UserData.h"
#include "scripting/engine/Audio.h"
#include "scripting/engine/Camera.h"
#include "talvex/corlib/List.h"
#include "tests/game/scenario/StoryFixture.h"

namespace hudtest
{
::testing::Environment* const s_StoryUnload = ::testing::AddGlobalTestEnvironment(new liveengine::Environment);

// The numbers the message master must hold for the scenario: the tables' and the item-expired
// notice's 212.
const std::pair<int, int> kStoryMasterRanges[] = {
    {1, 2},     {4, 6},     {9, 11},    {14, 14},   {17, 18},   {21, 24},   {26, 26},   {31, 33},   {35, 35},   {39, 39},   {41, 42},
    {44, 47},   {50, 54},   {66, 72},   {74, 76},   {78, 81},   {83, 89},   {91, 92},   {94, 96},   {99, 144},  {146, 179}, {212, 212},
    {220, 335}, {339, 340}, {342, 346},
};

TEST(StoryTables, EveryMessageNumberIsOneTheMasterHolds)
{
    std::set<int32_t> master;
    for (const auto& [first, last] : kStoryMasterRanges)
        for (int id = first; id <= last; ++id)
            master.insert(id);
    ASSERT_EQ(262u, master.size());
    std::set<int32_t> used = {kItemExpiredMessage};
    for (StoryTable table : {Story_TutorialTable(), Story_ChapterTable(), Story_EndingTable()})
        for (int32_t id : Story_MessageNumbers(table))
            EXPECT_TRUE(used.insert(id).second || id == 160) << "message " << id << " shown twice";
    EXPECT_EQ(master, used);
    // The chapters of levels 5 to 34 run 220 to 335 without a gap, in step order.
    std::vector<int32_t> chapters;
    for (int32_t id : Story_MessageNumbers(Story_ChapterTable()))
        if (id >= 220)
            chapters.push_back(id);
    ASSERT_EQ(116u, chapters.size());
    for (size_t i = 0; i < chapters.size(); ++i)
        EXPECT_EQ(int32_t(220 + i), chapters[i]);
}

// The rows of each table rise and do not overlap; the steps the tables leave out have no entry.
TEST(StoryTables, RowsRiseAndTheGapsHaveNoEntry)
{
    for (StoryTable table : {Story_TutorialTable(), Story_ChapterTable(), Story_EndingTable()})
        for (size_t i = 0; i < table.count; ++i)
        {
            EXPECT_LE(table.rows[i].first, table.rows[i].last);
            if (i > 0)
            {
                EXPECT_LT(table.rows[i - 1].last, table.rows[i].first);
            }
        }
    for (int32_t step : {42, 49, 53, 100, 120, 147, 200, 204, 210})
        EXPECT_EQ(nullptr, Story_FindRow(Story_TutorialTable(), step)) << step;
    for (int32_t step : {300, 317, 400, 410, 650, 664, 680, 837})
        EXPECT_EQ(nullptr, Story_FindRow(Story_ChapterTable(), step)) << step;
    for (int32_t step : {500, 549, 550, 571, 600, 631})
        EXPECT_EQ(nullptr, Story_FindRow(Story_EndingTable(), step)) << step;
    for (int32_t step : {1, 127, 137, 217})
        EXPECT_NE(nullptr, Story_FindRow(Story_TutorialTable(), step)) << step;
}

// A new game's first frame: message 1 with the fade panel shown and tweening to alpha 1, the
// music stopped, the room controls hidden, the player at preset 0; the talk then runs on taps and
// timers to the walk lesson.
TEST_F(Story, TheTutorialOpensOnItsFirstMessage)
{
    Prefab(StoryNames::kWalkHint1Prefab, "hint one");
    KE::AudioSource_Play(KE::GameObject_GetComponent<KE::AudioSource>(KE::GameObject_Find(TalvexStringNew(GameNames::kObjectMusic))));
    StartAt(1);
    EXPECT_EQ("Message 1", Shown());
    EXPECT_TRUE(Active(m_Hud->BkPanel));
    EXPECT_TRUE(Active(m_Hud->HazeObj));
    EXPECT_FALSE(Playing(GameNames::kObjectMusic));
    EXPECT_TRUE(Playing(GameNames::kObjectArrowSound)) << "effect object 1 with effects on";
    EXPECT_FALSE(Active(m_Hud->BaseIF) || Active(m_Hud->LevelMeter) || Active(Main::Statics()->instance->sakulifeAnchor));
    EXPECT_TRUE(m_Controller->cannottext) << "taps on";
    EXPECT_NEAR(12.46f, RigAt().x, 1e-4f);
    RunGameFrames(6);
    EXPECT_EQ(1.0f, UIWidget_get_alpha(KE::GameObject_GetComponent<UITexture>(m_Hud->BkPanel)));
    // Taps and timers up to the walk: pass-through steps and the pauses of 6, 12, 19, 26 and 35.
    int taps = 0;
    for (int guard = 0; guard < 2000 && Data()->tutoProgress < 50; ++guard)
    {
        if (m_Controller->cannottext && Active(m_Panel) && !UIMain::Statics()->tutoFlg)
        {
            Tap();
            ++taps;
        }
        else
            Frame();
    }
    EXPECT_EQ(19, taps) << "the messages of steps 1 to 39 less the one shown under the step-35 pause";
    EXPECT_EQ(50, Data()->tutoProgress);
    Frame();
    EXPECT_EQ(51, Data()->tutoProgress) << "50 ran on the next frame";
    EXPECT_FALSE(Active(m_Panel));
    EXPECT_FALSE(Active(m_Hud->HazeObj));
    EXPECT_TRUE(Active(Story_Object(m_Hud, kStoryMarker1)));
    EXPECT_FALSE(Active(Story_Object(m_Hud, kStoryMarker2)));
    EXPECT_TRUE(Main::Statics()->instance->girlFirstMove);
    EXPECT_TRUE(KE::AudioSource_get_isPlaying(m_Hud->excbgm));
    EXPECT_EQ(0.0f, Alpha(StoryNames::kObjectOverlay1));
}

// Step 51: walking the rig below x 3.0 ends the lesson at once, standing still after 7 s; the
// second hint follows, and once it has gone the panel comes back at step 101.
TEST_F(Story, TheWalkLessonEndsAtTheLineOrAfterSevenSeconds)
{
    Prefab(StoryNames::kWalkHint2Prefab, "hint two");
    Prefab(StoryNames::kWalkHint1Prefab, "hint one");
    for (const bool walks : {true, false})
    {
        PlaceRig(5.0f);
        KE::GameObject_SetActive(m_Panel, false);
        StartAt(50);
        ASSERT_NE(nullptr, KE::GameObject_Find(TalvexStringNew(StoryNames::kWalkHint1)));
        int frames = 0;
        if (walks)
            PlaceRig(2.9f);
        while (Data()->tutoProgress == 51 && frames < 400)
        {
            Frame();
            ++frames;
        }
        EXPECT_EQ(52, Data()->tutoProgress);
        if (walks)
            EXPECT_EQ(1, frames);
        else
            EXPECT_NEAR(211, frames, 1) << "7 s of 30 frames, then the frame that passes it";
        RunGameFrames(1);
        EXPECT_EQ(nullptr, KE::GameObject_Find(TalvexStringNew(StoryNames::kWalkHint1)));
        KE::GameObject* second = KE::GameObject_Find(TalvexStringNew(StoryNames::kWalkHint2));
        ASSERT_NE(nullptr, second);
        Frames(5);
        EXPECT_EQ(52, Data()->tutoProgress) << "the hint is still there";
        EXPECT_FALSE(Active(m_Panel));
        KE::Object_DestroyImmediate(second);
        Data()->tutoProgress = 52;
        Frame();
        EXPECT_EQ(101, Data()->tutoProgress);
        EXPECT_TRUE(Active(m_Panel));
        Data()->tutoProgress = kStepFreePlay;
        UIMain::Statics()->tutoFlg = false;
    }
}

// A room ghost the test makes: tagged, with its script switched off.
class StoryGhost : public Story
{
protected:
    Ghost* MakeGhost(int32_t hp)
    {
        KE::GameObject* holder = Make("ghost");
        KE::GameObject_set_tag(holder, TalvexStringNew(GameNames::kGhostTag));
        Ghost* ghost = KE::GameObject_AddComponent<Ghost>(holder);
        KE::Behaviour_set_enabled(ghost, false);
        ghost->hp = hp;
        return ghost;
    }
};

// Step 108 makes the ghost weak: 3 hit points left (record 1 at 5), the camera straight; 109
// waits for it to be tapped down (a banished ghost already gone counts), then the notice's wait.
TEST_F(StoryGhost, TheFirstGhostIsTappedDownAfterTheDeath)
{
    static const char kGhostRecord[] = "[{\"id\": 1, \"HP\": 99999}]";
    TalvexStaticsOf<MasterStatics<GhostData>, GhostData>()->Masters =
        static_cast<TalvexArrayOf<GhostData*>*>(JsonRecords_Read(TalvexClassOf<GhostData>(), kGhostRecord, strlen(kGhostRecord)));
    Ghost* ghost = MakeGhost(99999);
    KE::Camera* camera = KE::GameObject_AddComponent<KE::Camera>(m_Hud->maincamera);
    KE::GameObject_set_tag(m_Hud->maincamera, TalvexStringNew("MainCamera"));
    KE::Transform_set_localPosition(KE::Component_get_transform(camera), KE::Vector3{1.0f, 2.0f, 3.0f});
    Data()->girlLife = 1;
    Data()->maxGirlLife = 3;
    StartAt(108);
    EXPECT_EQ(3, ghost->hp);
    EXPECT_EQ(5, TalvexRef<GhostData>(GhostData::MasterByID(1))->HP);
    EXPECT_EQ(0.0f, KE::Transform_get_localPosition(KE::Component_get_transform(KE::Camera_get_main())).z);
    EXPECT_FALSE(Active(m_Panel));
    EXPECT_EQ(109, Data()->tutoProgress);
    Frames(3);
    EXPECT_EQ(109, Data()->tutoProgress);
    // Level 0's tap power of 1: three taps.
    EXPECT_EQ(3, int(std::ceil(3.0 / double(Data()->girlAttack > 0 ? Data()->girlAttack : 1))));
    ghost->hp = 0;
    Frame();
    EXPECT_EQ(110, Data()->tutoProgress);
    EXPECT_TRUE(Active(m_Panel));
    // 110: after half a second, and only while no new-ghost notice is open.
    KE::GameObject* notice = Make(GameNames::kObjectNewGhostNotice);
    Frames(20);
    EXPECT_EQ(110, Data()->tutoProgress);
    EXPECT_FALSE(Active(m_Panel));
    KE::Object_DestroyImmediate(notice);
    Frame();
    EXPECT_EQ(111, Data()->tutoProgress);
    Frame();
    EXPECT_EQ("Message 41", Shown());
    EXPECT_TRUE(Active(m_Panel) && Active(m_Hud->HazeObj));
    // With no ghost left the poll passes on as well.
    KE::Object_DestroyImmediate(KE::Component_get_gameObject(ghost));
    StartAt(109);
    EXPECT_EQ(110, Data()->tutoProgress);
}

// Step 119: fires left alone 5 s are collected by themselves (10 points each) and removed; the
// player collecting them earlier ends the step at once.
TEST_F(Story, TheFiresAreCollectedAfterFiveSeconds)
{
    Prefab(StoryNames::kFireHintPrefab, "fire hint");
    for (const bool byHand : {false, true})
    {
        TalvexGCVector<KE::GameObject*> fires;
        for (int i = 0; i < 3; ++i)
        {
            KE::GameObject* holder = Make("fire");
            KE::GameObject_set_tag(holder, TalvexStringNew(GameNames::kFireTag));
            KE::Behaviour_set_enabled(KE::GameObject_AddComponent<Fire>(holder), false);
            fires.push_back(holder);
        }
        Data()->fire = 0;
        m_Hud->fireGetCount = 10;
        StartAt(118);
        EXPECT_TRUE(Active(m_Hud->Finger_swipe));
        ASSERT_NE(nullptr, KE::GameObject_Find(TalvexStringNew(StoryNames::kFireHint)));
        Frames(4);
        EXPECT_EQ(119, Data()->tutoProgress) << "after 0.1 s";
        int frames = 0;
        if (byHand)
            m_Hud->fireGetCount = 0;
        while (Data()->tutoProgress == 119 && frames < 400)
        {
            Frame();
            ++frames;
        }
        EXPECT_EQ(121, Data()->tutoProgress);
        if (byHand)
        {
            EXPECT_EQ(1, frames);
            EXPECT_EQ(0, Data()->fire);
            for (KE::GameObject* fire : fires)
                KE::Object_DestroyImmediate(fire);
        }
        else
        {
            EXPECT_NEAR(150, frames, 2) << "5 s";
            EXPECT_EQ(30, Data()->fire);
            EXPECT_EQ(0, m_Hud->fireGetCount);
            RunGameFrames(1);
            for (KE::GameObject* fire : fires)
                EXPECT_FALSE(KE::Object_op_Implicit(fire));
        }
        Frame();
        EXPECT_EQ(nullptr, KE::GameObject_Find(TalvexStringNew(StoryNames::kFireHint)));
        EXPECT_FALSE(Active(m_Hud->Finger_swipe));
        EXPECT_EQ(122, Data()->tutoProgress);
        Data()->tutoProgress = kStepFreePlay;
        UIMain::Statics()->tutoFlg = false;
    }
}

// Step 126 shows message 54 and passes on by itself: 12 frames later 66 is on the panel.
TEST_F(Story, MessageSixtySixFollowsTwelveFramesAfterStep126)
{
    StartAt(126);
    EXPECT_EQ("Message 54", Shown());
    Frames(11);
    EXPECT_EQ("Message 54", Shown());
    Frame();
    EXPECT_EQ(138, Data()->tutoProgress);
    EXPECT_EQ("Message 66", Shown());
}

// The last lesson ends after 10 s; step 217 returns to free play with the first visit due 5 s
// later, saved, and the room acting again: also for a tutorial replayed at a chapter level, whose
// level switch leaves the room's flag alone. The room then looks as a start into free play shows
// it: no fade panel, no first marker over the next-level points, the player at the start's preset.
TEST_F(Story, TheTutorialEndsInFreePlayWithTheRoomActing)
{
    Prefab(StoryNames::kMoveHintPrefab, "move hint");
    Data()->level = 5;
    Main::Statics()->roomActionFlg = false;
    KE::GameObject* marker = Story_Object(m_Hud, kStoryMarker1);
    ASSERT_NE(nullptr, marker);
    KE::GameObject_SetActive(marker, true);
    KE::GameObject_SetActive(m_Hud->BkPanel, true);
    StartAt(202);
    EXPECT_FALSE(Active(m_Panel));
    int frames = 0;
    while (Data()->tutoProgress == 203 && frames < 400)
    {
        Frame();
        ++frames;
    }
    EXPECT_NEAR(301, frames, 1) << "10 s of 30 frames, then the frame that passes it";
    EXPECT_EQ(211, Data()->tutoProgress);
    Frame();
    EXPECT_EQ("Message 74", Shown());
    RunGameFrames(1);
    EXPECT_EQ(nullptr, KE::GameObject_Find(TalvexStringNew(StoryNames::kMoveHint)));
    Tap();
    Tap();
    EXPECT_EQ("Message 76", Shown());
    EXPECT_TRUE(Active(m_Hud->BaseIF) && Active(m_Hud->Finger1));
    Tap();
    EXPECT_FALSE(Active(m_Hud->Finger1));
    EXPECT_TRUE(Active(m_Hud->Finger2));
    Tap();
    EXPECT_EQ("Message 340", Shown());
    Data()->inRoomGhostCount = 2;
    Main::Statics()->girlDamageId = 4;
    Tap();
    const int64_t before = TimeHelper::TickSec();
    Frame();
    EXPECT_EQ(kStepFreePlay, Data()->tutoProgress);
    EXPECT_FALSE(Active(m_Hud->Finger2) || Active(m_Panel));
    EXPECT_GE(Data()->nextGhostCommingTime, before + 5);
    EXPECT_LE(Data()->nextGhostCommingTime, TimeHelper::TickSec() + 5);
    EXPECT_EQ(0, Data()->inRoomGhostCount);
    EXPECT_EQ(0, Main::Statics()->girlDamageId);
    EXPECT_TRUE(Main::Statics()->roomActionFlg);
    EXPECT_EQ(kStepFreePlay, SavedStep());
    EXPECT_FALSE(Active(m_Hud->BkPanel)) << "the fade panel dims free play";
    EXPECT_FALSE(Active(marker)) << "the first marker covers the next-level points";
    const KE::Vector3 start = TalvexArrayGet(m_Hud->playerInitPos, m_Hud->playerPresetNum);
    const KE::Vector3 at = RigAt();
    EXPECT_NEAR(start.x, at.x, 1e-3f);
    EXPECT_NEAR(start.y, at.y, 1e-3f);
    EXPECT_NEAR(start.z, at.z, 1e-3f);
}

// Level 5: message 220 in the frame the level-up window closes; eight taps, with the 2 s pause
// of step 658, return to free play saved. Level 6's chapter is two messages long.
TEST_F(Story, TheChaptersOfLevelsFiveAndSix)
{
    const struct
    {
        int32_t level;
        int taps;
        int32_t lastMessage;
    } cases[] = {{5, 8, 227}, {6, 2, 229}};
    for (const auto& c : cases)
    {
        Data()->level = c.level;
        Data()->tutoProgress = kStepFreePlay;
        Main::Statics()->roomActionFlg = false;
        KE::GameObject_SetActive(m_Hud->BaseIF, true);
        UIMain::Statics()->LevelUpWindowClose = true;
        Frame();
        EXPECT_EQ(c.level == 5 ? "Message 220" : "Message 228", Shown());
        EXPECT_TRUE(Active(m_Hud->HazeObj));
        EXPECT_FALSE(Active(m_Hud->BaseIF));
        int taps = 0;
        for (int guard = 0; guard < 400 && Data()->tutoProgress != kStepFreePlay; ++guard)
        {
            if (m_Controller->cannottext && !UIMain::Statics()->tutoFlg)
            {
                if (c.level == 5 && Data()->tutoProgress == 655)
                {
                    EXPECT_TRUE(Active(m_Hud->Lv5));
                }
                Tap();
                ++taps;
            }
            else
                Frame();
        }
        EXPECT_EQ(c.taps, taps) << "level " << c.level;
        EXPECT_EQ("Message " + std::to_string(c.lastMessage), Shown());
        EXPECT_FALSE(Active(m_Hud->HazeObj) || Active(m_Hud->Lv5) || Active(m_Panel));
        EXPECT_TRUE(Active(m_Hud->BaseIF));
        EXPECT_TRUE(Main::Statics()->roomActionFlg);
        EXPECT_EQ(kStepFreePlay, SavedStep());
    }
}

// Level 1: the player moves to preset 3 for 3 s, and the chapter ends only once its prefab has
// removed itself; the next visit is then due at once. Level 34's close shows both control groups.
TEST_F(Story, TheChaptersOfLevelsOneAndThirtyFour)
{
    Prefab(StoryNames::kChapter1Prefab, "chapter one");
    StartAt(311);
    EXPECT_NEAR(6.7f, RigAt().x, 1e-4f);
    EXPECT_FALSE(Active(m_Hud->HazeObj));
    Frames(88);
    EXPECT_EQ(311, Data()->tutoProgress);
    Frames(4);
    EXPECT_EQ("Message 88", Shown());
    Tap();
    Tap();
    Frame();
    EXPECT_EQ(316, Data()->tutoProgress);
    EXPECT_TRUE(Active(m_Hud->BaseIF));
    KE::GameObject* prefab = KE::GameObject_Find(TalvexStringNew(StoryNames::kChapter1));
    ASSERT_NE(nullptr, prefab);
    Data()->nextGhostCommingTime = 0;
    Frames(10);
    EXPECT_EQ(316, Data()->tutoProgress);
    KE::Object_DestroyImmediate(prefab);
    Frame();
    EXPECT_EQ(kStepFreePlay, Data()->tutoProgress);
    EXPECT_NEAR(double(TimeHelper::TickSec()), double(Data()->nextGhostCommingTime), 1.0);
    EXPECT_NEAR(6.7f, RigAt().x, 1e-4f) << "the player stays there";
    EXPECT_EQ(kStepFreePlay, SavedStep());

    KE::GameObject_SetActive(m_Hud->LevelMeter, false);
    StartAt(831);
    EXPECT_TRUE(Active(m_Hud->Lv8));
    EXPECT_FALSE(Active(m_Hud->BaseIF));
    for (int i = 0; i < 5; ++i)
        Tap();
    EXPECT_EQ(kStepFreePlay, Data()->tutoProgress);
    EXPECT_TRUE(Active(m_Hud->BaseIF) && Active(m_Hud->LevelMeter));
    EXPECT_FALSE(Active(m_Hud->Lv8) || Active(m_Hud->HazeObj));
}

// The charm step finds the room's controller by name: this one is awake (the masters as if
// loaded, the saved record read back) but disabled, so the room's start never runs.
class StoryRoom : public Story
{
protected:
    template<typename X>
    static void NoMasters()
    {
        TalvexStaticsOf<MasterStatics<X>, X>()->Masters = static_cast<TalvexArrayOf<X*>*>(JsonRecords_Read(TalvexClassOf<X>(), "[]", 2));
    }
    void WakeController()
    {
        NoMasters<GhostData>();
        NoMasters<GhostAppearData>();
        NoMasters<GhostActionData>();
        NoMasters<HealItemData>();
        UserData::Save();
        Main* fixture = Main::Statics()->instance;
        KE::GameObject* holder = Make(GameNames::kObjectMain);
        KE::GameObject_SetActive(holder, false);
        Main* main = KE::GameObject_AddComponent<Main>(holder);
        KE::Behaviour_set_enabled(main, false);
        main->mainCamera = KE::GameObject_AddComponent<KE::Camera>(Make("main camera"));
        KE::GameObject_AddComponent<KE::AudioSource>(KE::Component_get_gameObject(main->mainCamera));
        main->lvLabel = KE::GameObject_AddComponent<UILabel>(Make("lv"));
        main->pointLabel = KE::GameObject_AddComponent<UILabel>(Make("points"));
        KE::GameObject_SetActive(holder, true);
        Main::Statics()->instance = fixture;
    }
    void TearDown() override
    {
        gametest::UnlistResources("mayoke/");
        Story::TearDown();
    }
};

// Level 4's chapter: five messages, then its close places six charms in the room (the level's
// cap of 10 leaves room for all), each of a kind level 4 allows, with its touch handler.
TEST_F(StoryRoom, TheChapterOfLevelFourPlacesSixCharms)
{
    KE::GameObject* charm = Prefab(GameNames::kCharmBasePrefab, "Mayoke");
    KE::GameObject_set_tag(charm, TalvexStringNew(GameNames::kCharmTag));
    KE::GameObject_AddComponent<Mayoke>(charm);
    for (const char* model : GameNames::kCharmModels)
        Prefab(model, "Charm");
    Data()->level = 4;
    Data()->tutoProgress = kStepFreePlay;
    Data()->ghostCount = TalvexArrayNewOf<int32_t>(kStoredGhostCount);
    Data()->debutGhostIds = TalvexList_New<int32_t>();
    Data()->firstMovieIds = TalvexList_New<int32_t>();
    WakeController();
    ASSERT_EQ(4, Data()->level) << "the controller read the record back";
    Main::Statics()->mayokeCount = 0;

    StartAt(401);
    EXPECT_TRUE(Active(m_Hud->HazeObj));
    EXPECT_FALSE(Active(m_Hud->BaseIF));
    int taps = 0;
    for (int guard = 0; guard < 400 && Data()->tutoProgress != kStepFreePlay; ++guard)
    {
        if (m_Controller->cannottext && !UIMain::Statics()->tutoFlg)
        {
            Tap();
            ++taps;
        }
        else
            Frame();
    }
    EXPECT_EQ(kStepFreePlay, Data()->tutoProgress);
    EXPECT_EQ(5, taps);
    EXPECT_TRUE(Active(m_Hud->BaseIF));
    EXPECT_FALSE(Active(m_Hud->HazeObj) || Active(m_Panel));
    EXPECT_TRUE(Main::Statics()->roomActionFlg);
    EXPECT_EQ(0, Main::Statics()->mayokeCount);

    TalvexArrayOf<KE::GameObject*>* charms = KE::GameObject_FindGameObjectsWithTag(TalvexStringNew(GameNames::kCharmTag));
    ASSERT_EQ(6u, charms->length);
    const int32_t bound = TalvexArrayGet(UserData::instance()->mayokeGoodsLevel, 4);
    for (uintptr_t i = 0; i < charms->length; ++i)
    {
        KE::GameObject* placed = TalvexArrayGet(charms, intptr_t(i));
        m_Made.push_back(placed);
        Mayoke* mayoke = KE::GameObject_GetComponent<Mayoke>(placed);
        ASSERT_NE(nullptr, mayoke);
        EXPECT_NE(nullptr, mayoke->onTrigger);
        EXPECT_TRUE(mayoke->kind >= 0 && mayoke->kind < std::max(bound, 1)) << mayoke->kind;
        EXPECT_EQ(1, KE::Transform_get_childCount(KE::GameObject_get_transform(placed)));
    }
}

// The ending on the manual clock: level 35 shows message 99 in the closing frame at preset 0; a
// second replay adds no second 36; 568 advances on the shown 160; taps do nothing from 569 to
// 627; the credits take 179.59 s plus one frame a step; 630 saves 999.
TEST_F(Story, TheEndingAndTheCredits)
{
    Data()->level = kEndingLevel;
    Data()->tutoProgress = kStepFreePlay;
    UIMain::Statics()->LevelUpWindowClose = true;
    Frame();
    EXPECT_EQ("Message 99", Shown());
    EXPECT_NEAR(12.46f, RigAt().x, 1e-4f);
    EXPECT_EQ(kStepEnding, SavedStep()) << "501 saves first";
    Tap();
    EXPECT_EQ("Message 100", Shown());
    EXPECT_TRUE(TalvexList_Contains(Data()->debutGhostIds, 36));
    const int32_t met = TalvexList_get_Count(Data()->debutGhostIds);
    StartAt(502);
    EXPECT_EQ(met, TalvexList_get_Count(Data()->debutGhostIds)) << "a replay adds no second 36";
    // On to 565 by taps and the pauses of 503 and 510.
    for (int guard = 0; guard < 2000 && Data()->tutoProgress < 565; ++guard)
        if (m_Controller->cannottext && !UIMain::Statics()->tutoFlg)
            Tap();
        else
            Frame();
    EXPECT_EQ("Message 160", Shown());
    for (int guard = 0; guard < 1000 && Data()->tutoProgress < 568; ++guard)
        Frame();
    EXPECT_EQ(568, Data()->tutoProgress);
    Frame();
    EXPECT_FALSE(Active(m_Hud->HazeObj));
    EXPECT_EQ(0.0f, Alpha(StoryNames::kObjectEndingPicture));
    EXPECT_EQ("Message 160", Shown()) << "568 shows nothing new";
    Tap();
    EXPECT_EQ(569, Data()->tutoProgress);
    EXPECT_EQ("Message 161", Shown());
    // Taps do nothing from here to 627; the steps run on their timers.
    int frames = 0;
    double creditsStart = -1.0;
    for (int guard = 0; guard < 20000 && Data()->tutoProgress < 628; ++guard)
    {
        if (Data()->tutoProgress == 601 && creditsStart < 0.0)
            creditsStart = frames;
        const int32_t before = Data()->tutoProgress;
        m_Controller->onClick();
        EXPECT_EQ(before, Data()->tutoProgress) << "a tap at " << before;
        Frame();
        ++frames;
    }
    ASSERT_EQ(628, Data()->tutoProgress);
    Frame();
    // From 601's first frame to 628's: the 26 timers and a frame per step (each timer's advance
    // runs its step on the next frame; 627 passes on by itself), in whole frames of 1/30 s.
    const double seconds = (frames - creditsStart) * kGameFrame;
    EXPECT_NEAR(179.59 + 27 * kGameFrame, seconds, 27 * kGameFrame) << frames - creditsStart << " frames";
    EXPECT_EQ("Message 342", Shown());
    Tap();
    EXPECT_EQ("Message 343", Shown());
    EXPECT_EQ(1.0f, Alpha(StoryNames::kObjectCreditPictures[1])) << "credit pictures 2 to 4 back";
    Tap();
    EXPECT_EQ(kStepFreePlay, Data()->tutoProgress);
    EXPECT_EQ(kStepFreePlay, SavedStep());
    EXPECT_FALSE(m_Controller->cannottext);
}
} // namespace hudtest
