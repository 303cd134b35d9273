// The room controller on the live engine's manual clock (0.02 s a frame): a room made of the
// objects Main refers to, the save it finds in a fresh documents folder, and what one start and
// the frames after it leave in the record and on the labels.
#include <gtest/gtest.h>
#include <string>
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Talvex/TalvexScript.h"
#include "game/GameNames.h"
#include "game/InRoomGhost.h"
#include "game/JsonRecords.h"
#include "game/Main.h"
#include "game/Masters.h"
#include "game/RoomHooks.h"
#include "game/SaveFile.h"
#include "game/TimeHelper.h"
#include "game/UserData.h"
#include "scripting/engine/Audio.h"
#include "scripting/engine/ObjectModel.h"
#include "talvex/TalvexContainers.h"
#include "talvex/TalvexMembers.h"
#include "talvex/corlib/DateTime.h"
#include "tests/game/GameRoomSupport.h"
#include "tests/game/GameTestSupport.h"
#include "tests/support/ConsoleCapture.h"

namespace maintest
{
namespace KE = KyrelEngine;

::testing::Environment* const s_MainUnload = ::testing::AddGlobalTestEnvironment(new liveengine::Environment);

template<typename X>
void SetMasters(const char* json)
{
    TalvexStaticsOf<MasterStatics<X>, X>()->Masters = static_cast<TalvexArrayOf<X*>*>(JsonRecords_Read(TalvexClassOf<X>(), json, strlen(json)));
}

class RoomController : public gametest::GameLive
{
protected:
    void SetUp() override
    {
        gametest::GameLive::SetUp();
        // The game's tags, as its data registers them; the masters as if loaded.
        gametest::RegisterGameTags(100);
        // The ghost slots' script, as the game's data lists it: the room makes its slots by type.
        static TalvexScript* const s_SlotScript = CreateTalvexScriptForClass(TalvexClassOf<InRoomGhost>());
        (void)s_SlotScript;
        SetMasters<GhostData>("[{\"id\": 1}]");
        SetMasters<GhostAppearData>("[{\"id\": 1}]");
        SetMasters<GhostActionData>("[{\"id\": 1}]");
        SetMasters<MessageData>("[{\"id\": 1, \"text\": \"hello\"}]");
        SetMasters<HealItemData>("[{\"id\": 1}, {\"id\": 2}]");
        Main::Statics()->roomActionFlg = true;
        Main::Statics()->innerScene = 0;
    }
    void TearDown() override
    {
        for (KE::GameObject* gameObject : m_Made)
            if (KE::Alive(gameObject))
                KE::Object_DestroyImmediate(gameObject);
        m_Made.clear();
        gametest::GameLive::TearDown();
    }

    KE::GameObject* Make(const char* name)
    {
        KE::GameObject* made = KE::GameObject_New(TalvexStringNew(name));
        m_Made.push_back(made);
        return made;
    }
    UILabel* Label(const char* name) { return KE::GameObject_AddComponent<UILabel>(Make(name)); }
    KE::Camera* MakeCamera(const char* name) { return KE::GameObject_AddComponent<KE::Camera>(Make(name)); }

    // A saved record made by the hook, written where the room reads it.
    void Save(void (*fill)(StoredData*))
    {
        UserData* made = TalvexNew<UserData>();
        StoredData* data = made->data;
        data->ghostCount = TalvexArrayNewOf<int32_t>(kStoredGhostCount);
        data->debutGhostIds = TalvexList_New<int32_t>();
        data->firstMovieIds = TalvexList_New<int32_t>();
        // No visit falls due unless the test says so (these rooms have no ghost prefabs).
        data->nextGhostCommingTime = int64_t(1) << 60;
        fill(data);
        UserData::instance()->data = data;
        UserData::Save();
        // A fresh record in memory, as at a program start: the room must read the save back.
        UserData* fresh = TalvexNew<UserData>();
        UserData::instance()->data = fresh->data;
    }

    // The room: Main with its references and tables, awake on activation; Start and the first
    // Update run in the first frame.
    Main* StartRoom()
    {
        KE::GameObject* rig = Make(GameNames::kPlayerRig);
        KE::GameObject_AddComponent<KE::CharacterController>(rig);
        KE::GameObject_AddComponent<KE::AudioSource>(Make("music"));
        // The sound manager's object, as a room started before left it (no clips here).
        KE::GameObject_set_tag(Make("sound manager"), TalvexStringNew(GameNames::kSoundManagerTag));
        KE::GameObject* holder = Make("Main");
        KE::GameObject_SetActive(holder, false);
        Main* main = KE::GameObject_AddComponent<Main>(holder);
        main->mainCamera = MakeCamera("main camera");
        KE::GameObject_AddComponent<KE::AudioSource>(KE::Component_get_gameObject(main->mainCamera));
        main->itemCamera = MakeCamera("item camera");
        main->dictCamera = MakeCamera("dict camera");
        main->exchangeCamera = MakeCamera("exchange camera");
        main->uiCamera = MakeCamera("ui camera");
        main->lvLabel = Label("lv");
        main->pointLabel = Label("points");
        main->nextPointLabel = Label("next");
        main->maxLvLabel = Label("max");
        main->attackPointLabel = Label("attack");
        main->nextLvObj = Make("next lv");
        main->attackPointObj = Make("attack point");
        main->maxLifeTable = Table(5, 1);
        main->healItemAppearTIme = Table(60, 0);
        main->attackPointTable = Table(2, 1);
        m_Main = main;
        KE::GameObject_SetActive(holder, true);
        liveengine::RunFrames(1);
        return main;
    }
    // base + level * step for levels 0 to 98.
    static TalvexArrayOf<int32_t>* Table(int32_t base, int32_t step)
    {
        TalvexArrayOf<int32_t>* table = TalvexArrayNewOf<int32_t>(99);
        for (int32_t level = 0; level < 99; ++level)
            TalvexArraySet(table, level, base + level * step);
        return table;
    }
    StoredData* Data() { return UserData::instance()->data; }
    std::string Text(UILabel* label) { return TalvexStringToUtf8(UILabel_get_text(label)); }

    // The step of the record now in the save file.
    int32_t UserDataSavedStep()
    {
        StoredData* saved = SaveFile_ReadOrSetAside(UserData::SaveFilePath(), TalvexStringNew(kUserDataTableKey), UserData::savePassword());
        return saved != nullptr ? saved->tutoProgress : -1;
    }

    TalvexGCVector<KE::GameObject*> m_Made;
    Main* m_Main = nullptr;
    static inline void (*s_Fill)(StoredData*) = nullptr;
    static inline int32_t s_Life = 0;
};

// A stored step of 219 or less on a level-0 record, and step 0 (the debug reset) at any level,
// restart: level, points and step anew, the per-level life; the talismans and both daily counts
// stay, the arrows go. 220 keeps the save; so does a replayed tutorial's step (1 to 219 on a
// record of level 1 or more), which returns to free play. (A negative step is no game's: such a
// save is set aside, below.)
TEST_F(RoomController, AStepOf219OrLessStartsANewGame)
{
    static int32_t s_Step, s_Level;
    const struct
    {
        int32_t step, level, after;
    } cases[] = {{219, 0, 1}, {1, 0, 1}, {0, 7, 1}, {220, 7, 220}, {1, 7, 999}, {150, 1, 999}, {219, 7, 999}};
    for (const auto& c : cases)
    {
        const int32_t step = c.step;
        s_Step = step;
        s_Level = c.level;
        Save([](StoredData* data) {
            data->tutoProgress = s_Step;
            data->level = s_Level;
            data->fire = 500;
            data->hamaya01 = true;
            data->fuda01 = true;
            data->fuda02 = true;
            data->hamayaSCount = 4;
            data->fudaSCount = 2;
            TalvexDateTime now = TalvexDateTime_get_Now();
            data->lastStartupDate = TalvexDateTime_ToString(&now, TalvexStringNew(GameNames::kRefillDateFormat));
        });
        StartRoom();
        StoredData* data = Data();
        const bool restarted = c.after == 1;
        EXPECT_EQ(c.after, data->tutoProgress) << "step " << step << " level " << c.level;
        EXPECT_EQ(restarted ? 0 : c.level, data->level) << "step " << step;
        EXPECT_EQ(restarted ? 0 : 500, data->fire) << "step " << step;
        EXPECT_EQ(restarted ? 5 : 0, data->maxGirlLife) << "step " << step;
        EXPECT_EQ(restarted ? 2 : 0, data->girlAttack) << "step " << step;
        EXPECT_EQ(!restarted, data->hamaya01) << "step " << step;
        EXPECT_TRUE(data->fuda01 && data->fuda02) << "step " << step;
        EXPECT_EQ(4, data->hamayaSCount) << "step " << step;
        EXPECT_EQ(2, data->fudaSCount) << "step " << step;
        EXPECT_EQ(std::to_string(restarted ? 1 : c.level + 1), Text(m_Main->lvLabel)) << "step " << step;
        TearDown();
        SetUp();
    }
}

// Saves the room's scripts cannot use, as crafted: each is set aside whole, with its reason in
// the log, and the room starts a new game in its place (saving it beside the old file); none
// crashes or hangs the start. The masters have a ghost 36 without its action record, as the
// game's data has (the ending's entry in the dictionary).
TEST_F(RoomController, ASaveTheRoomCannotUseIsSetAsideForANewGame)
{
    SetMasters<GhostData>("[{\"id\": 1}, {\"id\": 36}]");
    struct Case { const char* what; void (*fill)(StoredData*); const char* reason; };
    const Case cases[] = {
        {"level 150", [](StoredData* data) { data->level = 150; }, "level 150"},
        {"a ghost table of 10 cells", [](StoredData* data) { data->ghostCount = TalvexArrayNewOf<int32_t>(10); }, "10 cells"},
        {"no ghost table", [](StoredData* data) { data->ghostCount = nullptr; }, "no ghost table"},
        {"next ghost 36", [](StoredData* data) { data->deadRoomInNewGhostId = 36; }, "next ghost 36"},
        {"a negative step", [](StoredData* data) { data->tutoProgress = -5; }, "step -5"},
        {"2^31 - 1 lives", [](StoredData* data) { data->maxGirlLife = data->girlLife = INT32_MAX; }, "life maximum"},
        {"a met list of 101,500 entries",
         [](StoredData* data) {
             for (int32_t i = 0; i < 101500; ++i)
                 TalvexList_Add(data->debutGhostIds, 1 + i % 35);
         },
         "101500 ghosts"},
        {"the room's stamp at the clock's far end", [](StoredData* data) { data->lastInRoomTime = INT64_MIN; }, "time in the room"},
    };
    for (const Case& c : cases)
    {
        s_Fill = c.fill;
        Save([](StoredData* data) {
            data->tutoProgress = 999;
            data->level = 7;
            data->fire = 500;
            s_Fill(data);
        });
        const std::vector<uint8_t> saved = gametest::ReadBytes(Folder() + "/UserData.save");
        std::string logged;
        {
            ConsoleCapture console;
            StartRoom();
            logged = console.Text();
        }
        EXPECT_NE(std::string::npos, logged.find(c.reason)) << c.what << ": " << logged;
        EXPECT_EQ(saved, gametest::ReadBytes(Folder() + "/UserData.save.unreadable")) << c.what;
        EXPECT_EQ(1, Data()->tutoProgress) << c.what;
        EXPECT_EQ(0, Data()->level) << c.what;
        EXPECT_EQ(0, Data()->fire) << c.what;
        ASSERT_NE(nullptr, Data()->ghostCount) << c.what;
        EXPECT_EQ(35u, Data()->ghostCount->length) << c.what;
        EXPECT_EQ("150", Text(m_Main->nextPointLabel)) << "level 1's points: " << c.what;
        EXPECT_EQ(1, UserDataSavedStep()) << "the new game saved: " << c.what;
        TearDown();
        SetUp();
    }
}

// The room's start makes its visitor slots from their script without a report.
TEST_F(RoomController, TheStartMakesTheGhostSlotsQuietly)
{
    ConsoleCapture console;
    StartRoom();
    TalvexList<InRoomGhost*>* slots = InRoomGhost::Statics()->roomList;
    ASSERT_NE(nullptr, slots);
    EXPECT_GT(TalvexList_get_Count(slots), 0);
    EXPECT_FALSE(console.Contains("couldn't be created")) << console.Text();
}

// A pending ghost whose master records are not both there (data of another version) is logged
// and left out; the room starts without it.
TEST_F(RoomController, APendingGhostWithoutItsRecordsIsLeftOut)
{
    SetMasters<GhostData>("[{\"id\": 1}, {\"id\": 30}]");
    Save([](StoredData* data) {
        data->tutoProgress = 999;
        data->deadRoomInNewGhostId = 30;
    });
    ConsoleCapture console;
    StartRoom();
    EXPECT_TRUE(console.Contains("the pending ghost is no ghost: 30")) << console.Text();
    EXPECT_EQ(-1, Data()->deadRoomInNewGhostId);
    EXPECT_EQ(999, Data()->tutoProgress);
}

// The shown points climb 10 a frame and snap to the stored value; a drop snaps at once.
TEST_F(RoomController, ThePointsCountUpTenAFrame)
{
    Save([](StoredData* data) { data->tutoProgress = 999; });
    StartRoom();
    Data()->fire = 25;
    Main::Statics()->firePoint = 0;
    std::string shown;
    for (int frame = 0; frame < 5; ++frame)
    {
        liveengine::RunFrames(1);
        shown += Text(m_Main->pointLabel) + " ";
    }
    EXPECT_EQ("10 20 30 25 25 ", shown);
    Data()->fire = 5;
    liveengine::RunFrames(1);
    EXPECT_EQ("5", Text(m_Main->pointLabel));
}

// Below the top level the next level's points show; at level 98 the maximum mark instead.
TEST_F(RoomController, TheTopLevelShowsTheMaximumMark)
{
    Save([](StoredData* data) {
        data->tutoProgress = 999;
        data->level = 1;
    });
    StartRoom();
    EXPECT_EQ("2", Text(m_Main->lvLabel));
    EXPECT_EQ(std::to_string(UserData::instance()->needLevelUpPoint(2)), Text(m_Main->nextPointLabel));
    EXPECT_TRUE(KE::GameObject_get_activeSelf(m_Main->nextLvObj));
    EXPECT_FALSE(KE::GameObject_get_activeSelf(KE::Component_get_gameObject(m_Main->maxLvLabel)));
    UILabel_set_text(m_Main->nextPointLabel, TalvexStringNew("kept"));
    Data()->level = 98;
    liveengine::RunFrames(1);
    EXPECT_EQ("99", Text(m_Main->lvLabel));
    EXPECT_EQ("kept", Text(m_Main->nextPointLabel));
    EXPECT_FALSE(KE::GameObject_get_activeSelf(m_Main->nextLvObj));
    EXPECT_TRUE(KE::GameObject_get_activeSelf(KE::Component_get_gameObject(m_Main->maxLvLabel)));
}

// The daily refill: a new day sets both counts (when the items are owned); a second start on
// the same day leaves them.
TEST_F(RoomController, TheItemsRefillOnceADay)
{
    Save([](StoredData* data) {
        data->tutoProgress = 999;
        data->hamaya02 = true;
        data->fuda02 = true;
        data->lastStartupDate = TalvexStringNew("1999/01/01");
    });
    StartRoom();
    EXPECT_EQ(5, Data()->hamayaSCount);
    EXPECT_EQ(3, Data()->fudaSCount);
    TalvexDateTime now = TalvexDateTime_get_Now();
    EXPECT_EQ(TalvexStringToUtf8(TalvexDateTime_ToString(&now, TalvexStringNew(GameNames::kRefillDateFormat))),
              TalvexStringToUtf8(Data()->lastStartupDate));
    Data()->hamayaSCount = 1;
    Data()->fudaSCount = 0;
    UserData::Save();
    TearDown();
    gametest::GameLive::TearDown();
    gametest::GameLive::SetUp();
    UserData::Save();
    StartRoom();
    EXPECT_EQ(1, Data()->hamayaSCount) << "the same day";
    EXPECT_EQ(0, Data()->fudaSCount);
}

// After the review link: 300 points and the flag once, at the start; resumes give nothing more.
TEST_F(RoomController, TheReviewRewardComesOnce)
{
    Save([](StoredData* data) {
        data->tutoProgress = 999;
        data->fire = 40;
        data->appReview = true;
    });
    StartRoom();
    EXPECT_EQ(340, Data()->fire);
    EXPECT_TRUE(Data()->appReviewOfuda);
    EXPECT_EQ(nullptr, Main::Statics()->sm) << "found by its tag, without a sound manager on it";
    EXPECT_FALSE(Main::Statics()->roomActionFlg) << "the reward's window holds the room";
    m_Main->OnApplicationPause(false);
    m_Main->OnApplicationPause(false);
    EXPECT_EQ(340, Data()->fire);
}

// A hit handed over by a ghost turns into damage (and restarts the regeneration count) in free
// play and in the tutorial's attack step; in any other step it waits.
TEST_F(RoomController, APendingHitWaitsOutsideTheAttackStep)
{
    Save([](StoredData* data) { data->tutoProgress = 999; });
    StartRoom();
    struct Case
    {
        int32_t step;
        bool applied;
    };
    for (Case c : {Case{50, false}, {104, true}, {998, false}, {999, true}})
    {
        Data()->tutoProgress = c.step;
        Data()->girlLife = 3;
        Data()->lastHealTime = 0;
        Main::Statics()->girlDamageId = 7;
        liveengine::RunFrames(1);
        EXPECT_EQ(c.applied ? 0 : 7, Main::Statics()->girlDamageId) << "step " << c.step;
        EXPECT_EQ(c.applied, Data()->lastHealTime > 0) << "step " << c.step;
    }
    Main::Statics()->girlDamageId = 0;
}

// Outside the room mode no cycle runs: no activity stamp, no regeneration.
TEST_F(RoomController, TheSubScreensHoldTheFreePlayCycles)
{
    Save([](StoredData* data) {
        data->tutoProgress = 999;
        data->girlLife = 1;
    });
    StartRoom();
    Data()->maxGirlLife = 5;
    Data()->girlLife = 1;
    Data()->lastInRoomTime = 0;
    Data()->lastHealTime = 0;
    Main::Statics()->innerScene = 1;
    liveengine::RunFrames(600);
    EXPECT_EQ(0, Data()->lastInRoomTime);
    EXPECT_EQ(1, Data()->girlLife);
    Main::Statics()->innerScene = 0;
    liveengine::RunFrames(1);
    EXPECT_EQ(2, Data()->girlLife) << "regeneration is due at once back in the room";
    liveengine::RunFrames(500);
    EXPECT_GT(Data()->lastInRoomTime, 0) << "stamped after ten seconds of room";
}
// A restart keeps the girl's damage: the life saved is the life the room starts with, and the
// next save stores it. Only a game over's empty life is filled again.
TEST_F(RoomController, ARestartKeepsTheLifeAndFillsOnlyAnEmptyOne)
{
    for (int32_t life : {2, 0})
    {
        s_Life = life;
        Save([](StoredData* data) {
            data->tutoProgress = 999;
            data->maxGirlLife = 5;
            data->girlLife = s_Life;
        });
        StartRoom();
        EXPECT_EQ(life == 0 ? 5 : life, Data()->girlLife) << "saved life " << life;
        UserData::Save();
        ASSERT_TRUE(UserData::Load());
        EXPECT_EQ(life == 0 ? 5 : life, Data()->girlLife) << "saved life " << life;
        TearDown();
        SetUp();
    }
}

// Where a stored scenario step starts the room. A replay from the settings saves its first step:
// quitting it returns a record that has played free play to free play. A new game's tutorial
// starts again at step 1 on a new record wherever it was left (before its banish the save holds
// step 1), and the first ending plays again from its start (its first step saved before it added
// the ending's mark to the met list); an ending below the level it comes at is the settings'.
struct StepCase { const char* what; int32_t step; int32_t level; bool stamped; bool endingSeen; int32_t after; };
const StepCase* s_StepCase = nullptr;

TEST_F(RoomController, AReplayLeftPartWayReturnsToFreePlay)
{
    const StepCase cases[] = {
        {"the new game's tutorial before its banish", 1, 0, false, false, 1},
        {"the new game's tutorial after its banish", 109, 0, false, false, 1},
        {"a replayed tutorial at level 0", 1, 0, true, false, 999},
        {"a replayed tutorial at level 7", 1, 7, false, false, 999},
        {"the first ending", 501, 35, true, false, 501},
        {"a replayed ending", 501, 35, true, true, 999},
        {"a replayed ending in its credits", 630, 40, true, true, 999},
        {"the settings' ending before the level the ending comes at", 501, 0, true, false, 999},
        {"the settings' ending at level 20", 560, 20, true, false, 999},
        {"a chapter", 316, 7, true, true, 316},
    };
    for (const StepCase& c : cases)
    {
        s_StepCase = &c;
        Save([](StoredData* data) {
            data->tutoProgress = s_StepCase->step;
            data->level = s_StepCase->level;
            data->fire = 77;
            data->lastInRoomTime = s_StepCase->stamped ? TimeHelper::TickSec() - 60 : 0;
            if (s_StepCase->endingSeen)
                TalvexList_Add(data->debutGhostIds, kStoredEndingMark);
        });
        StartRoom();
        EXPECT_EQ(c.after, Data()->tutoProgress) << c.what;
        EXPECT_EQ(c.after == 1 ? 0 : 77, Data()->fire) << c.what;
        EXPECT_EQ(c.after, UserDataSavedStep()) << c.what;
        TearDown();
        SetUp();
    }
}

// Charms due since the room was last stamped: a stamp ahead of the clock gives none, one from
// the far past as many as the count holds, and neither overflows.
TEST_F(RoomController, TheCharmsDueSaturate)
{
    Save([](StoredData* data) { data->tutoProgress = 999; });
    StartRoom();
    struct Case { int64_t stamp; int32_t count; };
    for (Case c : {Case{TimeHelper::TickSec() - 95, 9}, {TimeHelper::TickSec() + 1000, 0}, {-kStoredMaxTime, INT32_MAX}, {kStoredMaxTime, 0}})
    {
        Data()->lastInRoomTime = c.stamp;
        Main::Statics()->mayokeCount = -7;
        m_Main->setMayokeCount();
        EXPECT_EQ(c.count, Main::Statics()->mayokeCount) << c.stamp;
    }
    Main::Statics()->mayokeCount = 0;
}
} // namespace maintest
