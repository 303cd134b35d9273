// The saved record's owner: a fresh record, the per-level tables and the switches, through the
// script-facing members as the game's scripts use them.
#include <gtest/gtest.h>
#include <string>
#include "game/UserData.h"
#include "tests/support/LiveEngine.h"

namespace userdatatest
{
::testing::Environment* const s_UserDataUnload = ::testing::AddGlobalTestEnvironment(new liveengine::Environment);

class UserDataLive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string text;
        ASSERT_TRUE(liveengine::Start(&text)) << text;
    }
};

TEST_F(UserDataLive, ANewRecordHasTheSwitchesAndAnIdentifier)
{
    UserData* made = TalvexNew<UserData>(TalvexClassOf<UserData>());
    UserData_ctor(made);
    StoredData* data = made->data;
    EXPECT_TRUE(data->BGMOn);
    EXPECT_TRUE(data->SEOn);
    EXPECT_FALSE(data->VIBEOn);
    EXPECT_EQ(0, data->tutoProgress);
    EXPECT_GT(data->CreatedAt, int64_t(63000000000));
    EXPECT_EQ(nullptr, data->ghostCount);
    const std::string key = TalvexStringToUtf8(data->UniqueKey);
    ASSERT_EQ(36u, key.size());
    for (size_t i : {8u, 13u, 18u, 23u})
        EXPECT_EQ('-', key[i]) << key;
    EXPECT_EQ('4', key[14]) << "version 4: " << key;
    EXPECT_NE(std::string::npos, std::string("89ab").find(key[19])) << key;
}

TEST_F(UserDataLive, TheLevelTablesAnswerByLevel)
{
    UserData* userData = UserData_get_instance();
    EXPECT_EQ(userData, UserData_get_instance());
    struct Case { int32_t level; int32_t points; };
    for (Case c : {Case{0, 0}, {1, 150}, {24, 9450}, {25, 10000}, {98, 10000}, {99, -1}, {-1, -1}})
        EXPECT_EQ(c.points, UserData_needLevelUpPoint(userData, c.level)) << "level " << c.level;
    const int32_t kept = userData->data->level;
    struct GhostCase { int32_t level; int32_t ghosts; };
    for (GhostCase c : {GhostCase{0, 1}, {1, 1}, {2, 2}, {28, 6}, {29, 7}, {99, 7}, {100, -1}, {-1, -1}})
    {
        userData->data->level = c.level;
        EXPECT_EQ(c.ghosts, UserData_getMaxGhost(userData)) << "level " << c.level;
    }
    userData->data->level = kept;
    EXPECT_EQ(110u, userData->maxGhost->length);
    EXPECT_EQ(100u, userData->mayokeGoodsLevel->length);
    EXPECT_EQ(0, TalvexArrayGet(userData->mayokeGoodsLevel, 3));
    EXPECT_EQ(1, TalvexArrayGet(userData->mayokeGoodsLevel, 4));
    EXPECT_EQ(5, TalvexArrayGet(userData->mayokeGoodsLevel, 30));
    EXPECT_EQ(6, TalvexArrayGet(userData->mayokeGoodsLevel, 31));
}

TEST_F(UserDataLive, ASwitchTwiceRestoresIt)
{
    StoredData* data = UserData_get_instance()->data;
    const bool music = data->BGMOn, effects = data->SEOn, vibration = data->VIBEOn;
    UserData_SwitchBGMOnOff();
    UserData_SwitchSEOnOff();
    UserData_SwitchVIBEOnOff();
    EXPECT_EQ(!music, data->BGMOn);
    EXPECT_EQ(!effects, data->SEOn);
    EXPECT_EQ(!vibration, data->VIBEOn);
    UserData_SwitchBGMOnOff();
    UserData_SwitchSEOnOff();
    UserData_SwitchVIBEOnOff();
    EXPECT_EQ(music, data->BGMOn);
    EXPECT_EQ(effects, data->SEOn);
    EXPECT_EQ(vibration, data->VIBEOn);
}
} // namespace userdatatest
