// The exchange screen on the live engine: the items' prices at their edges, what a purchase sets
// and saves, refusals of owned items and of too few points (and their return to idle when read),
// the talismans' flow through the talk window, and Yes after the points dropped meanwhile.
#include <gtest/gtest.h>
#include <string>
#include "game/UIExchange.h"
#include "tests/game/ghosts/DangerRoomFixture.h"

namespace exchangetest
{
using namespace ghosttest;

class Exchange : public DangerRoom
{
protected:
    void SetUp() override
    {
        DangerRoom::SetUp();
        std::string json = "[";
        for (int id = 180; id <= 193; ++id)
            json += std::string(id > 180 ? "," : "") + "{\"id\": " + std::to_string(id) + ", \"speeker\": 2, \"text\": \"m" + std::to_string(id) + "\"}";
        SetMasters<MessageData>(json + "]");
        UIMain::Statics()->BlackBgPanelOff = false;
        KE::GameObject* window = Make("talk window");
        m_Panel = KE::GameObject_AddComponent<MessageController>(window);
        m_Panel->messageLabel = Label("message");
        m_Panel->frontTapPanel = Make("front");
        for (KE::GameObject** talker : {&m_Panel->talker01Obj, &m_Panel->talker02Obj, &m_Panel->talker03Obj, &m_Panel->talker04Obj, &m_Panel->talker05Obj})
            *talker = Make("talker");
        KE::GameObject* screen = Make("screen");
        KE::GameObject_SetActive(screen, false);
        KE::GameObject* root = Child(GameNames::kObjectExchangeRoot, screen);
        for (const char* part : GameNames::kExchangeRootChildren)
            Child(part, root);
        KE::GameObject* items = KE::Component_get_gameObject(KE::Transform_Find(KE::GameObject_get_transform(root), TalvexStringNew(GameNames::kExchangeRootChildren[1])));
        m_Buttons = TalvexArrayNewOf<KE::GameObject*>(6);
        for (int i = 0; i < 6; ++i)
        {
            KE::GameObject* button = Child(GameNames::kExchangeItemButtons[i], items);
            KE::GameObject_SetActive(Child(GameNames::kExchangeOwnedMark, button), false);
            TalvexArraySet(m_Buttons, i, button);
            m_Confirms[i] = Child(GameNames::kExchangeConfirmGroups[i], items);
        }
        m_Exchange = KE::GameObject_AddComponent<UIExchange>(screen);
        m_Exchange->ItemGameObj = m_Buttons;
        m_Exchange->MessageExchange = window;
        KE::GameObject_SetActive(screen, true);
        liveengine::RunFrames(1);
        Data()->fire = 0;
        for (bool* owned : {&Data()->hamaya01, &Data()->hamaya02, &Data()->hamaya03, &Data()->fuda01, &Data()->fuda02, &Data()->fuda03})
            *owned = false;
        m_Exchange->baseIFSetting();
        m_Exchange->setHamayaMode();
        m_Exchange->startMessage();
    }

    KE::GameObject* Child(const char* name, KE::GameObject* parent)
    {
        KE::GameObject* made = Make(name);
        KE::Transform_set_parent(KE::GameObject_get_transform(made), KE::GameObject_get_transform(parent));
        return made;
    }
    std::string Shown() { return TalvexStringToUtf8(m_Panel->message); }
    bool Owned(int i) { return KE::GameObject_get_activeSelf(KE::Component_get_gameObject(KE::Transform_GetChild(KE::GameObject_get_transform(TalvexArrayGet(m_Buttons, i)), 0))); }
    bool ButtonShown(int i) { return KE::GameObject_get_activeSelf(TalvexArrayGet(m_Buttons, i)); }
    static StoredData* Saved()
    {
        UserData::Load();
        return Data();
    }
    void Read() { m_Exchange->onReaded(); }
    void Click(int kind)
    {
        void (UIExchange::*const clicks[6])() = {&UIExchange::hamaya01Click, &UIExchange::hamaya02Click, &UIExchange::hamaya03Click,
                                                  &UIExchange::ofuda01Click,  &UIExchange::ofuda02Click,  &UIExchange::ofuda03Click};
        (m_Exchange->*clicks[kind - 1])();
    }

    MessageController* m_Panel = nullptr;
    UIExchange* m_Exchange = nullptr;
    TalvexArrayOf<KE::GameObject*>* m_Buttons = nullptr;
    KE::GameObject* m_Confirms[6] = {};
};

// Arrow 1 at exactly 50 points: the confirmation (its text, the row hidden, its group shown);
// Yes leaves 0, one use, the owned mark, message 180 and the save; reading 180 ends the flow.
// With 49 the refusal 192 follows at once and reading it returns to idle without 180.
TEST_F(Exchange, ArrowOneCostsFiftyPoints)
{
    Data()->fire = 49;
    Click(1);
    EXPECT_EQ("m192", Shown());
    Read();
    EXPECT_EQ(0, m_Exchange->msgProgress);
    EXPECT_EQ("m192", Shown()) << "idle, no welcome";

    Data()->fire = 50;
    Data()->hamayaSCount = 0;
    Click(1);
    EXPECT_EQ(41, m_Exchange->msgProgress);
    EXPECT_EQ("m181", Shown());
    EXPECT_FLOAT_EQ(1.2f, KE::Transform_get_localScale(KE::GameObject_get_transform(TalvexArrayGet(m_Buttons, 0))).x) << "focused";
    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE(ButtonShown(i)) << i;
    EXPECT_TRUE(KE::GameObject_get_activeSelf(m_Confirms[0]));
    m_Exchange->YesButtonClick();
    EXPECT_EQ("m180", Shown());
    EXPECT_TRUE(ButtonShown(0));
    EXPECT_FALSE(KE::GameObject_get_activeSelf(m_Confirms[0]));
    EXPECT_TRUE(Owned(0));
    Read();
    EXPECT_EQ(0, m_Exchange->msgProgress);
    StoredData* saved = Saved();
    EXPECT_EQ(0, saved->fire);
    EXPECT_TRUE(saved->hamaya01);
    EXPECT_EQ(1, saved->hamayaSCount);

    // A second purchase ends in 193.
    Data()->fire = 5000;
    Click(1);
    EXPECT_EQ("m193", Shown());
    Read();
    EXPECT_EQ(0, m_Exchange->msgProgress);
    EXPECT_EQ(5000, Data()->fire);
}

// The pack sets five uses whatever was left; the unlimited arrow leaves the count alone; No buys
// nothing.
TEST_F(Exchange, ArrowUsesAreSetNotAdded)
{
    Data()->fire = 20000;
    Data()->hamayaSCount = 2;
    Click(2);
    EXPECT_EQ("m182", Shown());
    m_Exchange->NoButtonClick();
    EXPECT_EQ(20000, Data()->fire);
    EXPECT_FALSE(Data()->hamaya02);
    Click(2);
    m_Exchange->YesButtonClick();
    EXPECT_EQ(5, Data()->hamayaSCount);
    EXPECT_EQ(19000, Data()->fire);
    Click(3);
    EXPECT_EQ("m184", Shown());
    m_Exchange->YesButtonClick();
    EXPECT_TRUE(Data()->hamaya03);
    EXPECT_EQ(5, Data()->hamayaSCount);
    EXPECT_EQ(9000, Data()->fire);
}

// Talisman 1: two descriptions, one per read, then with 500 points the confirmation (the second
// description stays), with 499 the refusal.
TEST_F(Exchange, TalismanOneNeedsFiveHundred)
{
    const struct
    {
        int32_t points;
        int32_t step;
        const char* shown;
    } cases[] = {{500, 41, "m186"}, {499, 31, "m192"}};
    for (const auto& c : cases)
    {
        Data()->fire = c.points;
        m_Exchange->setOfudaMode();
        Click(4);
        EXPECT_EQ("m185", Shown());
        Read();
        EXPECT_EQ("m186", Shown());
        Read();
        EXPECT_EQ(c.step, m_Exchange->msgProgress) << c.points;
        EXPECT_EQ(c.shown, Shown()) << c.points;
        EXPECT_EQ(c.step == 41, KE::GameObject_get_activeSelf(m_Confirms[3]));
        if (c.step == 41)
        {
            m_Exchange->YesButtonClick();
            EXPECT_EQ(0, Data()->fire);
            EXPECT_TRUE(Data()->fuda01);
            EXPECT_EQ(1, Data()->fudaSCount);
            EXPECT_TRUE(Owned(3));
            EXPECT_TRUE(ButtonShown(3));
            Data()->fuda01 = false;
        }
        Read();
        EXPECT_EQ(0, m_Exchange->msgProgress);
    }
}

// A confirmation left open while the points dropped elsewhere (or the item was bought) is
// refused on Yes with 192 (or 193): nothing is bought and the points never go negative.
TEST_F(Exchange, YesChecksAgain)
{
    Data()->fire = 600;
    m_Exchange->setOfudaMode();
    Click(4);
    Read();
    Read();
    ASSERT_EQ(41, m_Exchange->msgProgress);
    Data()->fire = 100;
    m_Exchange->YesButtonClick();
    EXPECT_EQ("m192", Shown());
    EXPECT_EQ(100, Data()->fire);
    EXPECT_FALSE(Data()->fuda01);
    EXPECT_FALSE(Owned(3));
    Read();
    EXPECT_EQ(0, m_Exchange->msgProgress);

    Data()->fire = 600;
    Click(4);
    Read();
    Read();
    Data()->fuda01 = true;
    m_Exchange->YesButtonClick();
    EXPECT_EQ("m193", Shown());
    EXPECT_EQ(600, Data()->fire);
}

// The tab of the list shown looks unlike the other, whichever list was shown before: the
// talismans' tab lit (and raised) in their mode, the arrows' tab lit again on the way back.
TEST_F(Exchange, TheActiveTabStandsOut)
{
    UISprite* arrows = KE::GameObject_AddComponent<UISprite>(Make(GameNames::kObjectHamayaTabSprite));
    UISprite* talismans = KE::GameObject_AddComponent<UISprite>(Make(GameNames::kObjectOfudaTabSprite));
    auto brightness = [](UISprite* tab) {
        const KE::Color c = UIWidget_get_color(tab);
        return (c.r + c.g + c.b) * c.a;
    };
    for (bool talismanMode : {false, true, false, true})
    {
        (m_Exchange->*(talismanMode ? &UIExchange::setOfudaMode : &UIExchange::setHamayaMode))();
        UISprite* active = talismanMode ? talismans : arrows;
        UISprite* other = talismanMode ? arrows : talismans;
        EXPECT_GT(brightness(active), brightness(other) + 0.5f) << (talismanMode ? "talismans" : "arrows");
    }
    EXPECT_EQ(500, UIWidget_get_depth(talismans));
}
} // namespace exchangetest
