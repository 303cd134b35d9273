// Ghost visits on the ghosts' room with a seeded generator: the visitor's choice (the level's
// cap, first-time ghosts first, one at a time, then the met ones; the debug ghost), the slots'
// growth after a level-up, the catch-up after an absence, and a visit that finds nobody to bring.
#include <gtest/gtest.h>
#include <set>
#include "game/GhostVisits.h"
#include "game/TimeHelper.h"
#include "tests/game/ghosts/GhostRoomFixture.h"

namespace visittest
{
using namespace ghosttest;

class Visits : public GhostRoom
{
protected:
    void SetUp() override
    {
        GhostRoom::SetUp();
        // Ghost ID may visit once the cap (level + 1, at most 36) reaches ID - 1.
        for (int32_t id = 1; id <= 35; ++id)
            GhostData::MasterByID(id)->sorted = id - 1;
        m_Main = Main::Statics()->instance;
        m_Main->userData = UserData::instance();
        m_Main->DebugGhostId = 0;
        m_Main->DebugActs = false;
        Data()->debutGhostIds = TalvexList_New<int32_t>();
        Data()->firstMovieIds = TalvexList_New<int32_t>();
        Data()->level = 0;
        Data()->inRoomGhostCount = 0;
        Data()->deadRoomInNewGhostId = -1;
        Capacity(3);
        Main::Statics()->ghostCommingInterval = 15;
    }
    void TearDown() override
    {
        TalvexList<InRoomGhost*>* slots = InRoomGhost::Statics()->roomList;
        for (int32_t i = 0; i < TalvexList_get_Count(slots); ++i)
            if (KE::Alive(TalvexList_get_Item(slots, i)->_ghostObj))
                m_Made.push_back(TalvexList_get_Item(slots, i)->_ghostObj);
        GhostRoom::TearDown();
    }
    static void Capacity(int32_t ghosts)
    {
        TalvexArrayOf<int32_t>* table = UserData::instance()->maxGhost;
        for (uintptr_t i = 0; i < table->length; ++i)
            TalvexArraySet(table, intptr_t(i), ghosts);
    }
    static void Met(std::initializer_list<int32_t> ids)
    {
        for (int32_t id : ids)
            TalvexList_Add(Data()->debutGhostIds, id);
    }
    // The ghosts in the slots, in slot order.
    static TalvexGCVector<Ghost*> Present()
    {
        TalvexGCVector<Ghost*> present;
        TalvexList<InRoomGhost*>* slots = InRoomGhost::Statics()->roomList;
        for (int32_t i = 0; i < TalvexList_get_Count(slots); ++i)
            if (KE::GameObject* held = TalvexList_get_Item(slots, i)->_ghostObj; KE::Alive(held))
                present.push_back(KE::GameObject_GetComponent<Ghost>(held));
        return present;
    }
    Ghost* Visit()
    {
        const size_t before = Present().size();
        if (!m_Main->loadAndInRoomGhost())
            return nullptr;
        EXPECT_EQ(before + 1, Present().size());
        return Present().back();
    }

    Main* m_Main = nullptr;
};

// Level 0, nothing met: cap 1, so ghosts 1 and 2 only, the first as a first meeting; while it is
// in the room nobody met can come, so nobody comes (and the choice says so); a met ghost comes
// once there is one.
TEST_F(Visits, FirstTimeGhostsComeFirstOneAtATime)
{
    m_Main->buildVisitorSlots();
    std::set<int32_t> firsts;
    Ghost* first = Visit();
    ASSERT_NE(nullptr, first);
    EXPECT_TRUE(first->firstAppearance);
    EXPECT_LE(first->ghostId, 2);
    EXPECT_EQ(nullptr, Visit()) << "a first-time ghost is present and none is met";
    Met({20});
    Ghost* second = Visit();
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(20, second->ghostId) << "a met ghost, whatever its level";
    EXPECT_FALSE(second->firstAppearance);
}

// Once as many are met as the cap allows, or every candidate is met, visitors are drawn from the
// met ghosts; the debug ghost replaces the draw, 36 standing for ghost 1.
TEST_F(Visits, MetGhostsAndTheDebugGhost)
{
    const struct
    {
        int32_t level;
        std::initializer_list<int32_t> met;
        int32_t debug;
        std::set<int32_t> possible;
    } cases[] = {{0, {7}, 0, {7}}, {1, {1, 2, 3, 30}, 0, {1, 2, 3, 30}}, {5, {1}, 0, {2, 3, 4, 5, 6, 7}}, {5, {36}, 0, {1, 2, 3, 4, 5, 6, 7}},
                 {0, {}, 36, {1}}, {0, {}, 12, {12}}, {40, {36, 1, 2}, 0, {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                                                                         21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35}}};
    for (const auto& c : cases)
        for (int draw = 0; draw < 8; ++draw)
        {
            Data()->level = c.level;
            Data()->debutGhostIds = TalvexList_New<int32_t>();
            Met(c.met);
            m_Main->DebugGhostId = c.debug;
            InRoomGhost::Statics()->roomList = TalvexList_New<InRoomGhost*>();
            m_Main->buildVisitorSlots();
            Ghost* ghost = Visit();
            ASSERT_NE(nullptr, ghost) << "level " << c.level;
            EXPECT_EQ(1u, c.possible.count(ghost->ghostId)) << "level " << c.level << " drew " << ghost->ghostId;
            m_Made.push_back(GhostObject(ghost));
        }
    // A met ghost 36 drawn from the met list comes as ghost 1.
    Data()->level = 0;
    Data()->debutGhostIds = TalvexList_New<int32_t>();
    Met({36, 36});
    m_Main->DebugGhostId = 0;
    InRoomGhost::Statics()->roomList = TalvexList_New<InRoomGhost*>();
    m_Main->buildVisitorSlots();
    Ghost* one = Visit();
    ASSERT_NE(nullptr, one);
    EXPECT_EQ(1, one->ghostId);
}

// With the debug switch every visitor acts while no other ghost does: the first of three does,
// the next two not; once the acting one is gone the next visitor acts again.
TEST_F(Visits, TheDebugSwitchMakesEveryVisitorActOneAtATime)
{
    Met({1, 2, 3});
    m_Main->DebugActs = true;
    m_Main->buildVisitorSlots();
    std::vector<bool> acts;
    Ghost* first = Visit();
    ASSERT_NE(nullptr, first);
    for (int i = 0; i < 2; ++i)
    {
        Ghost* next = Visit();
        ASSERT_NE(nullptr, next);
        acts.push_back(next->actsThisVisit);
    }
    EXPECT_TRUE(first->actsThisVisit);
    EXPECT_EQ((std::vector<bool>{false, false}), acts);
    KE::Object_DestroyImmediate(GhostObject(first));
    ASSERT_NE(nullptr, Visit());
    // The visitor takes the first free slot, the one the acting ghost left.
    EXPECT_TRUE(Present().front()->actsThisVisit);
}

// Closed for an hour with an empty room of capacity 3: the start places three at once, counts
// 3 and leaves the clock behind the present; a full room then takes nobody.
TEST_F(Visits, AnAbsenceFillsTheRoomOnce)
{
    Met({1, 2, 3});
    const int64_t start = TimeHelper::TickSec() - 3600;
    Data()->nextGhostCommingTime = start;
    m_Main->catchUpVisitors(m_Main->buildVisitorSlots());
    EXPECT_EQ(3u, Present().size());
    EXPECT_EQ(3, Data()->inRoomGhostCount);
    EXPECT_EQ(start + 3 * 15, Data()->nextGhostCommingTime);
    m_Main->visitStep();
    EXPECT_EQ(3u, Present().size());
    EXPECT_EQ(3, Data()->inRoomGhostCount);
}

// After a level-up that raises the capacity from 2 to 4 the slots grow to 4 within the next
// second's step, which also brings the visit due.
TEST_F(Visits, TheSlotsGrowAfterALevelUp)
{
    Met({1, 2, 3});
    Capacity(2);
    Data()->nextGhostCommingTime = TimeHelper::TickSec() + 600;
    m_Main->buildVisitorSlots();
    ASSERT_EQ(2, TalvexList_get_Count(InRoomGhost::Statics()->roomList));
    Capacity(4);
    Data()->nextGhostCommingTime = TimeHelper::TickSec() - 1;
    m_Main->visitStep();
    EXPECT_EQ(4, TalvexList_get_Count(InRoomGhost::Statics()->roomList));
    EXPECT_EQ(1u, Present().size());
    EXPECT_EQ(1, Data()->inRoomGhostCount);
}

// A visit that finds nobody to bring (a first-time ghost present, none met) is not counted: the
// clock and the count stay as they were, at the start and in the one-second step alike.
TEST_F(Visits, AVisitWithNobodyToBringIsNotCounted)
{
    Data()->deadRoomInNewGhostId = 4;
    const int64_t due = TimeHelper::TickSec() - 100;
    Data()->nextGhostCommingTime = due;
    Data()->inRoomGhostCount = 1;
    m_Main->catchUpVisitors(m_Main->buildVisitorSlots());
    ASSERT_EQ(1u, Present().size()) << "the pending ghost";
    EXPECT_EQ(1, Data()->inRoomGhostCount);
    EXPECT_EQ(due, Data()->nextGhostCommingTime);
    EXPECT_EQ("", liveengine::RaisedBy([&] { m_Main->visitStep(); }));
    EXPECT_EQ(1, Data()->inRoomGhostCount);
    EXPECT_EQ(due, Data()->nextGhostCommingTime);
    EXPECT_TRUE(Main::Statics()->inRoomNewest);
}
} // namespace visittest
