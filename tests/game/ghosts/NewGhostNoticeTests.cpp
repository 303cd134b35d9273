// The new-ghost notice on the live engine (0.02 s a frame): it comes from x 1500 under the HUD's
// interface root to 0 in 2 s with the ghost's name and text and the room's events held; OK sends it to
// (-1000, 40) in 1 s, lets the room go on, and it is gone a second after.
#include <gtest/gtest.h>
#include "game/NewGhostNotice.h"
#include "game/TouchController.h"
#include "tests/game/ghosts/GhostRoomFixture.h"

namespace newghostnoticetest
{
using namespace ghosttest;

class Notice : public GhostRoom
{
protected:
    void SetUp() override
    {
        GhostRoom::SetUp();
        SetMasters<GhostData>("[{\"id\": 22, \"name\": \"Name 22\", \"desc\": \"About 22\", \"dictPrefab\": \"GhostDict22\"}]");
        KE::GameObject* notice = Prefab(GameNames::kNewGhostNoticePrefab, "notice prefab");
        KE::GameObject_AddComponent<onClickNewGhostWindow>(notice);
        for (const char* part : {GameNames::kNewGhostNoticeName, GameNames::kNewGhostNoticeText})
            KE::GameObject_AddComponent<UILabel>(Under(part, notice));
        KE::GameObject_AddComponent<UITexture>(Under(GameNames::kNewGhostNoticePicture, notice));
        m_Screen = Make("screen");
        KE::GameObject_SetActive(m_Screen, false);
        m_Hud = KE::GameObject_AddComponent<UIMain>(m_Screen);
        // The HUD's object is active (the notice moves under it) but its script off; the
        // coroutine runs on a behaviour of its own.
        m_Instance = UIMain::Statics()->instance;
        KE::Behaviour_set_enabled(m_Hud, false);
        KE::GameObject_SetActive(m_Screen, true);
        m_Runner = KE::GameObject_AddComponent<ObjectTapTest>(Make("runner"));
        // The interface root's units are the HUD's pixels.
        m_Interface = Make(GameNames::kObjectInterfaceRoot);
        KE::Transform_set_localScale(KE::GameObject_get_transform(m_Interface), KE::Vector3{2.0f / 480.0f, 2.0f / 480.0f, 2.0f / 480.0f});
    }
    void TearDown() override
    {
        UIMain::Statics()->instance = m_Instance;
        GhostRoom::TearDown();
    }
    KE::GameObject* Under(const char* name, KE::GameObject* parent)
    {
        KE::GameObject* made = Make(name);
        KE::Transform_set_parent(KE::GameObject_get_transform(made), KE::GameObject_get_transform(parent));
        return made;
    }
    // Under the HUD's interface root.
    KE::GameObject* Shown()
    {
        KE::Transform* found = KE::Transform_Find(KE::GameObject_get_transform(m_Interface), TalvexStringNew(GameNames::kObjectNewGhostNotice));
        return found != nullptr ? KE::Component_get_gameObject(found) : nullptr;
    }
    static KE::Vector3 At(KE::GameObject* notice) { return KE::Transform_get_localPosition(KE::GameObject_get_transform(notice)); }
    static std::string Text(KE::GameObject* notice, const char* part)
    {
        KE::Transform* found = KE::Transform_Find(KE::GameObject_get_transform(notice), TalvexStringNew(part));
        return TalvexStringToUtf8(UILabel_get_text(KE::GameObject_GetComponent<UILabel>(KE::Component_get_gameObject(found))));
    }

    KE::GameObject* m_Screen = nullptr;
    KE::GameObject* m_Interface = nullptr;
    UIMain* m_Hud = nullptr;
    ObjectTapTest* m_Runner = nullptr;
    UIMain* m_Instance = nullptr;
};

TEST_F(Notice, SlidesInAndFliesOffAfterOK)
{
    KE::TalvexBehaviour_StartCoroutine_Auto(m_Runner, m_Hud->showNewGhostInfo(22).GetEnumerator());
    KE::GameObject* notice = Shown();
    ASSERT_NE(nullptr, notice);
    EXPECT_FALSE(Main::Statics()->roomActionFlg);
    EXPECT_EQ(KE::GameObject_get_transform(m_Interface), KE::Transform_get_parent(KE::GameObject_get_transform(notice)));
    EXPECT_FLOAT_EQ(1500.0f, At(notice).x);
    EXPECT_FLOAT_EQ(1.0f, KE::Transform_get_localScale(KE::GameObject_get_transform(notice)).x) << "sized in the HUD's pixels";
    EXPECT_EQ("Name 22", Text(notice, GameNames::kNewGhostNoticeName));
    EXPECT_EQ("About 22", Text(notice, GameNames::kNewGhostNoticeText));
    liveengine::RunFrames(50);
    EXPECT_GT(At(notice).x, 1.0f);
    EXPECT_LT(At(notice).x, 1499.0f);
    liveengine::RunFrames(55);
    EXPECT_NEAR(0.0f, At(notice).x, 1e-3f);
    EXPECT_FALSE(Main::Statics()->roomActionFlg) << "held until OK";

    (KE::GameObject_GetComponent<onClickNewGhostWindow>(notice))->onNewGhostOKClick();
    EXPECT_TRUE(Main::Statics()->roomActionFlg);
    liveengine::RunFrames(49);
    ASSERT_EQ(notice, Shown()) << "still there before the second is up";
    // A frame before the end of its one-second flight.
    EXPECT_NEAR(-1000.0f, At(notice).x, 5.0f);
    EXPECT_NEAR(40.0f, At(notice).y, 0.5f);
    liveengine::RunFrames(3);
    EXPECT_EQ(nullptr, Shown());
}

// A ghost without a master record stops the notice with the room's events left off.
TEST_F(Notice, AnUnknownGhostStopsWithTheRoomHeld)
{
    KE::TalvexBehaviour_StartCoroutine_Auto(m_Runner, m_Hud->showNewGhostInfo(9).GetEnumerator());
    EXPECT_FALSE(Main::Statics()->roomActionFlg);
    EXPECT_EQ(nullptr, Shown()) << "stopped before it was placed";
    KE::GameObject* notice = KE::GameObject_Find(TalvexStringNew("notice prefab(Clone)"));
    ASSERT_NE(nullptr, notice);
    KE::Object_DestroyImmediate(notice);
}
} // namespace newghostnoticetest
