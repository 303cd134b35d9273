// The item windows on the live engine: what the item window shows, the refusals and offers of
// the confirmation (with their messages, closed once read), the arrow to the nearest ghost and
// the talisman's effect.
#include <gtest/gtest.h>
#include "game/ItemWindows.h"
#include "game/TimeHelper.h"
#include "tests/game/ghosts/DangerRoomFixture.h"

namespace ghosttest
{
class ItemWindows : public DangerRoom
{
protected:
    void SetUp() override
    {
        DangerRoom::SetUp();
        KE::GameObject* panel = Make(GameNames::kObjectItemMessagePanel);
        m_Panel = KE::GameObject_AddComponent<MessageController>(panel);
        m_Panel->messageLabel = Label("message");
        m_Panel->frontTapPanel = Make("front");
        m_Panel->talker01Obj = Make("t1");
        m_Panel->talker02Obj = Make("t2");
        m_Panel->talker03Obj = Make("t3");
        m_Panel->talker04Obj = Make("t4");
        m_Panel->talker05Obj = Make("t5");
        KE::GameObject* confirm = Prefab(GameNames::kItemConfirmWindowPrefab, "Confirm");
        ItemUseConfirmWindow* window = KE::GameObject_AddComponent<ItemUseConfirmWindow>(confirm);
        for (KE::GameObject** part : {&window->hamaya01, &window->hamaya02, &window->ofuda01, &window->ofuda02, &window->itemWindow,
                                      &window->backPanel, &window->FrontTapPanel})
        {
            *part = Make("part");
            KE::GameObject_SetActive(*part, false);
            KE::Transform_set_parent(KE::GameObject_get_transform(*part), KE::GameObject_get_transform(confirm));
        }
        KE::GameObject* count = Make("count");
        KE::Transform_set_parent(KE::GameObject_get_transform(count), KE::GameObject_get_transform(confirm));
        window->itemNum = KE::GameObject_AddComponent<UILabel>(count);
        KE::GameObject_SetActive(count, false);
        for (const char* arrow : GameNames::kArrowPrefabs)
            Prefab(arrow, "Arrow");
        m_Base = Make(GameNames::kObjectHamayaBase);
        m_Hud = KE::GameObject_AddComponent<UIMain>(Make(GameNames::kObjectScreen));
        KE::Behaviour_set_enabled(m_Hud, false);
        Data()->SEOn = false;
        Main::Statics()->hamayaUse = false;
        Main::Statics()->ofudaId = 0;
        Main::Statics()->roomActionFlg = false;
    }
    void TearDown() override
    {
        MainStatics* room = Main::Statics();
        room->hamayaUse = false;
        room->ofudaId = 0;
        room->fireNumFactor = 1;
        room->ghostCommingInterval = 15;
        DangerRoom::TearDown();
    }
    // The confirmation window for the item, as the item window opens it.
    ItemUseConfirmWindow* Confirm(int32_t item)
    {
        auto* prefab = TalvexCast<KE::GameObject>(KE::Resources_Load(TalvexStringNew(GameNames::kItemConfirmWindowPrefab)));
        KE::GameObject* made = TalvexCast<KE::GameObject>(KE::Object_Instantiate(prefab));
        m_Made.push_back(made);
        ItemUseConfirmWindow* window = KE::GameObject_GetComponent<ItemUseConfirmWindow>(made);
        window->selectItem = item;
        window->selected();
        return window;
    }
    std::string Shown() { return TalvexStringToUtf8(m_Panel->message); }
    static bool Active(KE::GameObject* object) { return KE::GameObject_get_activeSelf(object); }
    static bool Alive(KE::Component* window) { return KE::Alive(window); }
    // The player reads the message; the window closes in the next frames.
    static void Read(ItemUseConfirmWindow* window)
    {
        window->onReaded();
        liveengine::RunFrames(2);
    }

    MessageController* m_Panel = nullptr;
    KE::GameObject* m_Base = nullptr;
    UIMain* m_Hud = nullptr;
};

// No hamaya: the item window only shows its none mark and opens nothing.
TEST_F(ItemWindows, WithoutAnArrowTheChoiceOnlyShowsTheMark)
{
    KE::GameObject* holder = Make("ItemUseWindow");
    ItemUseWindow* window = KE::GameObject_AddComponent<ItemUseWindow>(holder);
    window->Hamaya_N_Obj = Make("none");
    KE::GameObject_SetActive(window->Hamaya_N_Obj, false);
    window->selectHamaya();
    liveengine::RunFrames(1);
    EXPECT_TRUE(Active(window->Hamaya_N_Obj));
    EXPECT_TRUE(Alive(window));
    EXPECT_EQ(0u, KE::Object_FindObjectsOfType(KE::TypeOf<ItemUseConfirmWindow>())->length);
}

// The refusals, in their order, each a message that closes the window once read.
TEST_F(ItemWindows, RefusalsShowTheirMessageAndCloseWhenRead)
{
    Data()->hamaya03 = true;
    struct Case
    {
        int32_t item;
        bool flying, ghost;
        int32_t ofuda;
        const char* message;
    };
    for (Case c : {Case{1, true, false, 0, "flying"}, {1, false, false, 0, "no ghost"}, {2, false, true, 3, "running"}})
    {
        Data()->fuda03 = true;
        Main::Statics()->hamayaUse = c.flying;
        Main::Statics()->ofudaId = c.ofuda;
        ItemUseConfirmWindow* window = Confirm(c.item);
        EXPECT_EQ(c.message, Shown());
        EXPECT_FALSE(Active(window->itemWindow));
        liveengine::RunFrames(3);
        EXPECT_TRUE(Alive(window)) << "waits for the player";
        Read(window);
        EXPECT_FALSE(Alive(window)) << c.message;
        EXPECT_TRUE(Main::Statics()->roomActionFlg);
        Main::Statics()->roomActionFlg = false;
    }
}

// The pack with no use left: its picture, a count of 0 and the offer of 50 points; Yes with 49
// points refuses and closes once read; with 50 the points pay and the arrow flies.
TEST_F(ItemWindows, AnExhaustedPackOffersTheArrowForPoints)
{
    Load(3, false, false);
    Data()->hamaya02 = true;
    Data()->hamayaSCount = 0;
    Data()->fire = 49;
    ItemUseConfirmWindow* window = Confirm(1);
    EXPECT_TRUE(Active(window->hamaya02));
    EXPECT_FALSE(Active(window->hamaya01));
    EXPECT_EQ("0", TalvexStringToUtf8(UILabel_get_text(window->itemNum)));
    EXPECT_EQ("arrow offer", Shown());
    window->onYesButton();
    EXPECT_EQ("points", Shown());
    EXPECT_EQ(49, Data()->fire);
    Read(window);
    EXPECT_FALSE(Alive(window));

    Data()->fire = 50;
    window = Confirm(1);
    window->onYesButton();
    EXPECT_EQ(0, Data()->fire);
    UserData::Load();
    EXPECT_EQ(0, Data()->fire) << "paid and saved before the arrow";
    EXPECT_TRUE(Main::Statics()->hamayaUse);
    EXPECT_EQ(1, KE::Transform_get_childCount(KE::GameObject_get_transform(m_Base)));
}

// A use left is spent and saved; the arrow goes to the ghost nearest the player (the first of a
// tie), its prefab by the kind owned, under the base at (60, 90, 180); the unlimited one counts
// nothing.
TEST_F(ItemWindows, TheArrowFliesToTheNearestGhost)
{
    Ghost* far = Load(3, false, false);
    Ghost* near = Load(4, false, false);
    SetGhostPosition(far, KE::Vector3{9.0f, 0.0f, 8.0f});
    SetGhostPosition(near, KE::Vector3{6.0f, 0.0f, 8.0f});
    Data()->hamaya01 = true;
    Data()->hamayaSCount = 1;
    ItemUseConfirmWindow* window = Confirm(1);
    EXPECT_EQ(0, Data()->hamayaSCount);
    EXPECT_TRUE(KE::Object_op_Equality(GhostObject(near), m_Hud->hamayaTarget));
    ASSERT_EQ(1, KE::Transform_get_childCount(KE::GameObject_get_transform(m_Base)));
    KE::Transform* arrow = KE::Transform_GetChild(KE::GameObject_get_transform(m_Base), 0);
    const KE::Vector3 angles = KE::Transform_get_localEulerAngles(arrow);
    EXPECT_NEAR(60.0f, angles.x, 0.01f);
    EXPECT_NEAR(90.0f, angles.y, 0.01f);
    EXPECT_NEAR(180.0f, angles.z, 0.01f);
    EXPECT_TRUE(Main::Statics()->roomActionFlg);
    liveengine::RunFrames(1);
    EXPECT_FALSE(Alive(window));
    UserData::Load();
    EXPECT_EQ(0, Data()->hamayaSCount) << "saved";

    Main::Statics()->hamayaUse = false;
    Data()->hamaya03 = true;
    Data()->hamayaSCount = 0;
    Confirm(1);
    EXPECT_EQ(0, Data()->hamayaSCount);
    EXPECT_EQ(2, KE::Transform_get_childCount(KE::GameObject_get_transform(m_Base)));
}

// The talisman: a use spent, an effect of kind 1 to 5 for 5 minutes announced, its message shown
// and the window closed once read; kind 1 doubles the fires, kind 3 brings the ghosts every 5 s.
TEST_F(ItemWindows, TheTalismanStartsAnEffect)
{
    for (int32_t wanted : {1, 3})
    {
        for (int seed = 0;; ++seed)
        {
            SeedScriptRandom(seed);
            if (KE::Random_Range(1, 6) == wanted)
            {
                SeedScriptRandom(seed);
                break;
            }
        }
        Main::Statics()->ofudaId = 0;
        Data()->fuda01 = true;
        Data()->fudaSCount = 1;
        ItemUseConfirmWindow* window = Confirm(2);
        EXPECT_EQ(0, Data()->fudaSCount);
        EXPECT_EQ(wanted, Main::Statics()->ofudaId);
        EXPECT_NEAR(double(TimeHelper::TickSec() + 300), double(Main::Statics()->ofudaEndTime), 1.0);
        EXPECT_EQ(wanted == 1 ? 2 : 1, Main::Statics()->fireNumFactor);
        EXPECT_EQ(wanted == 3 ? 5 : 15, Main::Statics()->ghostCommingInterval);
        EXPECT_EQ("talisman", Shown());
        Read(window);
        EXPECT_FALSE(Alive(window));
        EXPECT_TRUE(Main::Statics()->roomActionFlg);
        Main::Statics()->fireNumFactor = 1;
        Main::Statics()->ghostCommingInterval = 15;
    }
}
} // namespace ghosttest
