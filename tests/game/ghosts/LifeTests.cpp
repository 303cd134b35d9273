// The girl's life in a started room on the manual clock: the heart row, hits and their
// protection, the scare of ghost 30, the free-play game over (points, the pending new ghost, the
// panel, the music) and the story's game over.
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include "game/ItemWindows.h"
#include "game/RoomHooks.h"
#include "game/ScreenShots.h"
#include "game/TimeHelper.h"
#include "game/UIMain.h"
#include "platform/ios/SystemServices.h"
#include "scripting/engine/Camera.h"
#include "tests/game/ghosts/DangerRoomFixture.h"

namespace ghosttest
{
// maxLife 5, life 3: five hearts 28 apart named by index, the first three full; a rebuild
// replaces the row.
TEST_F(DangerRoom, TheHeartRowShowsTheLife)
{
    Main* main = Main::Statics()->instance;
    main->sakulifeAnchor = Make("anchor");
    Data()->maxGirlLife = 5;
    Data()->girlLife = 3;
    main->updateSakuLifeImage();
    liveengine::RunFrames(1);
    main->updateSakuLifeImage();
    liveengine::RunFrames(1);
    KE::Transform* anchor = KE::GameObject_get_transform(main->sakulifeAnchor);
    ASSERT_EQ(5, KE::Transform_get_childCount(anchor));
    for (int32_t i = 0; i < 5; ++i)
    {
        KE::Transform* heart = KE::Transform_GetChild(anchor, i);
        EXPECT_EQ("SakuLife" + std::to_string(i), Name(KE::Component_get_gameObject(heart)));
        EXPECT_FLOAT_EQ(28.0f * float(i), KE::Transform_get_localPosition(heart).x);
        EXPECT_EQ(i < 3 ? "Heart" : "HeartEmpty", TalvexStringToUtf8(UISprite_get_spriteName(KE::Component_GetComponent<UISprite>(heart))));
    }
}

// The row keeps to the width of ten hearts: ten stand 28 apart at full size, forty shrink to
// 9/39 of it and end where the tenth of a full row would; the life still reads heart by heart.
TEST_F(DangerRoom, TheHeartRowKeepsItsWidthAtLargeLives)
{
    Main* main = Main::Statics()->instance;
    main->sakulifeAnchor = Make("anchor");
    const struct
    {
        int32_t lives;
        float spacing;
        float scale;
    } cases[] = {{10, 28.0f, 1.0f}, {40, 28.0f * 9.0f / 39.0f, 9.0f / 39.0f}};
    for (const auto& c : cases)
    {
        Data()->maxGirlLife = c.lives;
        Data()->girlLife = c.lives / 2;
        main->updateSakuLifeImage();
        liveengine::RunFrames(1);
        KE::Transform* anchor = KE::GameObject_get_transform(main->sakulifeAnchor);
        ASSERT_EQ(c.lives, KE::Transform_get_childCount(anchor));
        KE::Transform* last = KE::Transform_GetChild(anchor, c.lives - 1);
        EXPECT_FLOAT_EQ(c.spacing * float(c.lives - 1), KE::Transform_get_localPosition(last).x) << c.lives;
        EXPECT_LE(KE::Transform_get_localPosition(last).x, 28.0f * 9.0f + 1e-3f) << c.lives << " hearts stay within ten hearts' row";
        EXPECT_FLOAT_EQ(c.scale, KE::Transform_get_localScale(last).x) << c.lives;
        EXPECT_EQ("HeartEmpty", TalvexStringToUtf8(UISprite_get_spriteName(KE::Component_GetComponent<UISprite>(last))));
        EXPECT_EQ("Heart", TalvexStringToUtf8(UISprite_get_spriteName(KE::Component_GetComponent<UISprite>(KE::Transform_GetChild(anchor, c.lives / 2 - 1)))));
    }
}

// Hits 0.05 s apart cost one heart, 0.2 s apart two; a hit within the first second of the room
// is lost; the overlay shows for half a second.
TEST_F(DangerRoom, HitsAreProtectedForATenthOfASecond)
{
    Main* main = StartRoom();
    Hit(7);
    liveengine::RunFrames(1);
    EXPECT_EQ(5, Data()->girlLife) << "a hit in the first second is lost";
    liveengine::RunFrames(50);
    Hit(7);
    liveengine::RunFrames(1);
    EXPECT_EQ(4, Data()->girlLife);
    EXPECT_TRUE(KE::GameObject_get_activeSelf(main->damageRedImage));
    liveengine::RunFrames(1);
    Hit(7);
    liveengine::RunFrames(1);
    EXPECT_EQ(4, Data()->girlLife) << "0.05 s later";
    liveengine::RunFrames(8);
    Hit(7);
    liveengine::RunFrames(1);
    EXPECT_EQ(3, Data()->girlLife) << "0.2 s after the first";
    liveengine::RunFrames(30);
    EXPECT_FALSE(KE::GameObject_get_activeSelf(main->damageRedImage));
    EXPECT_FALSE(main->deadFlg);
}

// Ghost 30 with both chances won: two vibrations, pushed back, falls toward -90 degrees and
// stands up again.
TEST_F(DangerRoom, GhostThirtysScareThrowsHerBack)
{
    Main* main = StartRoom();
    int seed = 0;
    for (;; ++seed)
    {
        SeedScriptRandom(seed);
        const int32_t first = KE::Random_Range(0, 5);
        if (first == 0 && KE::Random_Range(0, 5) == 0)
            break;
    }
    SeedScriptRandom(seed);
    const KE::Vector3 before = PlayerPosition();
    const int vibrations = GetVibrationCount();
    KE::TalvexBehaviour_StartCoroutine_Auto(main, TALVEX_MEMBER_CALL(&Main::surprizeDmageEffect)(main, 30).GetEnumerator());
    EXPECT_EQ(vibrations + 2, GetVibrationCount());
    EXPECT_GT(KE::Vector3_Distance(before, PlayerPosition()), 0.0f) << "pushed back";
    liveengine::RunFrames(20);
    const float tilt = KE::Transform_get_eulerAngles(KE::GameObject_get_transform(m_Player)).x;
    EXPECT_GT(std::fabs(tilt > 180.0f ? tilt - 360.0f : tilt), 1.0f) << "falling";
    liveengine::RunFrames(200);
    const float after = KE::Transform_get_eulerAngles(KE::GameObject_get_transform(m_Player)).x;
    EXPECT_NEAR(0.0f, after > 180.0f ? after - 360.0f : after, 0.5f) << "up again";
}

// The free-play game over: 5 % of the points (truncated) go, the first-time ghost of the room is
// kept for the next start, the save holds both, the panel slides in and the room music stops.
TEST_F(DangerRoom, AFreePlayGameOverCostsFivePercent)
{
    struct Case
    {
        int32_t points, left;
    };
    for (Case c : {Case{1234, 1173}, {19, 19}})
    {
        Main* main = StartRoom();
        Data()->fire = c.points;
        Data()->girlLife = 1;
        Load(5, false, false);
        Ghost* newcomer = Load(12, true, false);
        ASSERT_NE(nullptr, newcomer);
        liveengine::RunFrames(60);
        Main::Statics()->girlDamageGhostObj = GhostObject(newcomer);
        Hit(12);
        liveengine::RunFrames(30);
        EXPECT_TRUE(main->deadFlg);
        EXPECT_EQ(c.left, Data()->fire);
        EXPECT_EQ(12, Data()->deadRoomInNewGhostId);
        UserData::Load();
        EXPECT_EQ(c.left, Data()->fire) << "saved";
        EXPECT_EQ(12, Data()->deadRoomInNewGhostId);
        liveengine::RunFrames(140);
        KE::Transform* root = KE::GameObject_get_transform(main->UIRoot);
        ASSERT_EQ(1, KE::Transform_get_childCount(root)) << "the panel";
        EXPECT_EQ(1, DeathCameraPlays());
        DeathCameraPlays() = 0;
        EXPECT_FALSE(KE::AudioSource_get_isPlaying(KE::Component_GetComponent<KE::AudioSource>(main->mainCamera)));
        liveengine::RunFrames(160);
        EXPECT_NEAR(-818.0f, KE::Transform_get_localPosition(KE::Transform_GetChild(root, 0)).y, 1.0f);
        EXPECT_TRUE(main->deadFlg) << "the panel stays";
        EXPECT_EQ(0, Data()->girlLife);
        StopRoom();
    }
}

// The story's game over at step 104: full life, step 105, no more hits, the panel gone.
TEST_F(DangerRoom, TheStorysGameOverGoesOn)
{
    Main* main = StartRoom();
    Data()->tutoProgress = kStepTutorialAttack;
    Data()->fire = 100;
    Data()->girlLife = 1;
    liveengine::RunFrames(60);
    Hit(3);
    liveengine::RunFrames(400);
    EXPECT_EQ(100, Data()->fire);
    EXPECT_EQ(5, Data()->girlLife);
    EXPECT_EQ(105, Data()->tutoProgress);
    EXPECT_FALSE(main->deadFlg);
    EXPECT_TRUE(UIMain::Statics()->tutoFlg);
    EXPECT_GT(main->invincibleTime, 9999.0f);
    EXPECT_EQ(0, KE::Transform_get_childCount(KE::GameObject_get_transform(main->UIRoot)));
    UIMain::Statics()->tutoFlg = false;
}
} // namespace ghosttest
