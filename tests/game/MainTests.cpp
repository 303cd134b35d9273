// The room controller on the live engine's manual clock (0.02 s a frame): a room made of the
// objects Main refers to, the save it finds in a fresh documents folder, and what one start and
// the frames after it leave in the record and on the labels.
#include <gtest/gtest.h>
#include <string>
#include "Runtime/BaseClasses/TagManager.h"
#include "game/GameNames.h"
#include "game/JsonRecords.h"
#include "game/Main.h"
#include "game/Masters.h"
#include "game/UserData.h"
#include "scripting/engine/Audio.h"
#include "scripting/engine/ObjectModel.h"
#include "talvex/TalvexContainers.h"
#include "talvex/corlib/DateTime.h"
#include "tests/game/GameRoomSupport.h"
#include "tests/game/GameTestSupport.h"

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
        SetMasters<GhostData>("[{\"id\": 1}]");
        SetMasters<GhostAppearData>("[{\"id\": 1}]");
        SetMasters<GhostActionData>("[{\"id\": 1}]");
        SetMasters<MessageData>("[{\"id\": 1, \"text\": \"hello\"}]");
        SetMasters<HealItemData>("[{\"id\": 1}, {\"id\": 2}]");
        Main_Statics()->roomActionFlg = true;
        Main_Statics()->innerScene = 0;
    }
    void TearDown() override
    {
        for (KE::GameObject* gameObject : m_Made)
            if (KE::Object_op_Implicit(gameObject))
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
        UserData* made = TalvexNew<UserData>(TalvexClassOf<UserData>());
        UserData_ctor(made);
        StoredData* data = made->data;
        data->ghostCount = TalvexArrayNewOf<int32_t>(kStoredGhostCount);
        data->debutGhostIds = TalvexList_New<int32_t>();
        data->firstMovieIds = TalvexList_New<int32_t>();
        // No visit falls due unless the test says so (these rooms have no ghost prefabs).
        data->nextGhostCommingTime = int64_t(1) << 60;
        fill(data);
        UserData_get_instance()->data = data;
        UserData_Save();
        // A fresh record in memory, as at a program start: the room must read the save back.
        UserData* fresh = TalvexNew<UserData>(TalvexClassOf<UserData>());
        UserData_ctor(fresh);
        UserData_get_instance()->data = fresh->data;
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
    StoredData* Data() { return UserData_get_instance()->data; }
    std::string Text(UILabel* label) { return TalvexStringToUtf8(UILabel_get_text(label)); }

    TalvexGCVector<KE::GameObject*> m_Made;
    Main* m_Main = nullptr;
};

// A stored step of 219 or less (negative too) on a level-0 record, and step 0 (the debug reset)
// at any level, restart: level, points and step anew, the per-level life; the talismans and both
// daily counts stay, the arrows go. 220 keeps the save; so does a replayed tutorial's step (1 to
// 219 on a record of level 1 or more), which returns to free play.
TEST_F(RoomController, AStepOf219OrLessStartsANewGame)
{
    static int32_t s_Step, s_Level;
    const struct
    {
        int32_t step, level, after;
    } cases[] = {{219, 0, 1}, {1, 0, 1}, {0, 7, 1}, {-5, 7, 1}, {220, 7, 220}, {1, 7, 999}, {150, 1, 999}, {219, 7, 999}};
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

TEST_F(RoomController, ASaveWithoutGhostCountsStartsANewGame)
{
    Save([](StoredData* data) {
        data->tutoProgress = 999;
        data->level = 3;
        data->ghostCount = nullptr;
    });
    StartRoom();
    EXPECT_EQ(1, Data()->tutoProgress);
    EXPECT_EQ(0, Data()->level);
    ASSERT_NE(nullptr, Data()->ghostCount);
    EXPECT_EQ(35u, Data()->ghostCount->length);
}

// A save whose values would index the per-ghost or per-level tables out of range is set aside
// as unreadable: the room starts a new game instead of reading past its tables.
TEST_F(RoomController, ASaveOutsideTheTablesStartsANewGame)
{
    void (*const fills[])(StoredData*) = {
        [](StoredData* data) { data->tutoProgress = 999; data->level = 150; },
        [](StoredData* data) { data->tutoProgress = 999; data->ghostCount = TalvexArrayNewOf<int32_t>(10); },
    };
    for (auto fill : fills)
    {
        Save(fill);
        StartRoom();
        EXPECT_EQ(1, Data()->tutoProgress);
        EXPECT_EQ(0, Data()->level);
        EXPECT_EQ("150", Text(m_Main->nextPointLabel)) << "level 1's points";
        EXPECT_TRUE(std::filesystem::exists(Folder() + "/UserData.save.unreadable"));
        TearDown();
        SetUp();
    }
}

// The shown points climb 10 a frame and snap to the stored value; a drop snaps at once.
TEST_F(RoomController, ThePointsCountUpTenAFrame)
{
    Save([](StoredData* data) { data->tutoProgress = 999; });
    StartRoom();
    Data()->fire = 25;
    Main_Statics()->firePoint = 0;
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
    EXPECT_EQ(std::to_string(UserData_needLevelUpPoint(UserData_get_instance(), 2)), Text(m_Main->nextPointLabel));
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
    UserData_Save();
    TearDown();
    gametest::GameLive::TearDown();
    gametest::GameLive::SetUp();
    UserData_Save();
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
    EXPECT_EQ(nullptr, Main_Statics()->sm) << "found by its tag, without a sound manager on it";
    EXPECT_FALSE(Main_Statics()->roomActionFlg) << "the reward's window holds the room";
    Main_OnApplicationPause(m_Main, false);
    Main_OnApplicationPause(m_Main, false);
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
        Main_Statics()->girlDamageId = 7;
        liveengine::RunFrames(1);
        EXPECT_EQ(c.applied ? 0 : 7, Main_Statics()->girlDamageId) << "step " << c.step;
        EXPECT_EQ(c.applied, Data()->lastHealTime > 0) << "step " << c.step;
    }
    Main_Statics()->girlDamageId = 0;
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
    Main_Statics()->innerScene = 1;
    liveengine::RunFrames(600);
    EXPECT_EQ(0, Data()->lastInRoomTime);
    EXPECT_EQ(1, Data()->girlLife);
    Main_Statics()->innerScene = 0;
    liveengine::RunFrames(1);
    EXPECT_EQ(2, Data()->girlLife) << "regeneration is due at once back in the room";
    liveengine::RunFrames(500);
    EXPECT_GT(Data()->lastInRoomTime, 0) << "stamped after ten seconds of room";
}
} // namespace maintest
