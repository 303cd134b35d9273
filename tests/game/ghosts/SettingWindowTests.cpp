// The room's popup on a started room: the settings panel's review offer and switch marks, the
// switches saved at once, the replays, the popup holding the room's events, and DictionaryMain
// leaving its scene in the frame of a tap.
#include <gtest/gtest.h>
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyNames.h"
#include "game/SettingWindow.h"
#include "game/SmallEffects.h"
#include "scripting/widgetkit/UICamera.h"
#include "tests/game/ghosts/DangerRoomFixture.h"
#include "tests/support/ConsoleCapture.h"

namespace settingwindowtest
{
using namespace ghosttest;

class Settings : public DangerRoom
{
protected:
    // The popup with its two panels, the settings panel's marks and review offer made, and the
    // started room's controller as its controller; the popup is closed.
    void MakePopup()
    {
        m_Main = StartRoom();
        m_Popup = Make(GameNames::kObjectDialogWindow);
        m_Dialog = KE::GameObject_AddComponent<DialogWindow>(m_Popup);
        KE::GameObject* settings = Child(GameNames::kDialogSettingChild, m_Popup);
        KE::GameObject* help = Child(GameNames::kDialogHelpChild, m_Popup);
        Child(GameNames::kDialogLevelUpChild, m_Popup);
        m_Setting = KE::GameObject_AddComponent<SettingWindow>(settings);
        m_Setting->window = Child(GameNames::kObjectSettingPanel, settings);
        KE::GameObject** marks[6] = {&m_Setting->bgmOnLabel, &m_Setting->bgmOffLabel, &m_Setting->seOnLabel,
                                     &m_Setting->seOffLabel, &m_Setting->VibeOnLabel, &m_Setting->VibeOffLabel};
        for (int i = 0; i < 6; ++i)
            *marks[i] = Child(GameNames::kSettingMarks[i], m_Setting->window);
        m_Setting->reviewInfo = Child(GameNames::kObjectReviewInfo, m_Setting->window);
        m_Setting->controller = KE::Component_get_gameObject(m_Main);
        m_Help = KE::GameObject_AddComponent<HelpWindow>(help);
        m_Help->window = Child(GameNames::kObjectHelpPanel, help);
        liveengine::RunFrames(1);
        KE::GameObject_SetActive(m_Popup, false);
    }
    KE::GameObject* Child(const char* name, KE::GameObject* parent)
    {
        KE::GameObject* child = Make(name);
        KE::Transform_set_parent(KE::GameObject_get_transform(child), KE::GameObject_get_transform(parent));
        return child;
    }
    static bool Shown(KE::GameObject* object) { return KE::GameObject_get_activeSelf(object); }
    // The marks shown, in the order music on, off, effects on, off, vibration on, off.
    std::string Marks() const
    {
        KE::GameObject* marks[6] = {m_Setting->bgmOnLabel, m_Setting->bgmOffLabel, m_Setting->seOnLabel,
                                    m_Setting->seOffLabel, m_Setting->VibeOnLabel, m_Setting->VibeOffLabel};
        std::string shown;
        for (KE::GameObject* mark : marks)
            shown += Shown(mark) ? '1' : '0';
        return shown;
    }
    // The marks the record on the disk calls for.
    static std::string SavedMarks()
    {
        EXPECT_TRUE(UserData::Load());
        const StoredData* data = Data();
        std::string marks;
        for (bool on : {data->BGMOn, data->SEOn, data->VIBEOn})
            marks += on ? "10" : "01";
        return marks;
    }

    Main* m_Main = nullptr;
    KE::GameObject* m_Popup = nullptr;
    DialogWindow* m_Dialog = nullptr;
    SettingWindow* m_Setting = nullptr;
    HelpWindow* m_Help = nullptr;
};

// Settings and help do not open once the game is over (the red panel holds the screen).
TEST_F(Settings, TheGameOverOpensNoPopup)
{
    MakePopup();
    m_Main->deadFlg = true;
    m_Dialog->showSetting();
    m_Dialog->showHelp();
    EXPECT_FALSE(Shown(m_Popup));
    EXPECT_TRUE(Main::Statics()->roomActionFlg);
    m_Main->deadFlg = false;
    m_Dialog->showHelp();
    EXPECT_TRUE(Shown(m_Popup));
    m_Dialog->closeWindow();
}

// The review offer shows only with the server's feature flag 1 and no reward given yet; once
// the reward was given it never shows again, whatever the flag.
TEST_F(Settings, TheReviewOfferWaitsForTheFlagAndEndsWithTheReward)
{
    MakePopup();
    const struct
    {
        int32_t dispad;
        bool rewarded;
        bool shown;
    } cases[] = {{1, false, true}, {0, false, false}, {2, false, false}, {1, true, false}, {0, true, false}};
    for (const auto& c : cases)
    {
        Main::Statics()->AppInfo->dispad = c.dispad;
        Data()->appReviewOfuda = c.rewarded;
        m_Dialog->showSetting();
        EXPECT_EQ(c.shown, Shown(m_Setting->reviewInfo)) << "dispad " << c.dispad << " rewarded " << c.rewarded;
        EXPECT_EQ(c.shown, m_Setting->ofdaInfoFlg);
        m_Dialog->closeWindow();
    }
}

// The popup: settings or help shown with the other panel hidden, the room's events held until
// it closes; the level-up entry hides its child and holds them too.
TEST_F(Settings, ThePopupHoldsTheRoomUntilItCloses)
{
    MakePopup();
    KE::GameObject* settings = KE::Component_get_gameObject(m_Setting);
    KE::GameObject* help = KE::Component_get_gameObject(m_Help);
    KE::GameObject_SetActive(m_Setting->window, false);
    m_Dialog->showSetting();
    EXPECT_TRUE(Shown(m_Popup));
    EXPECT_TRUE(Shown(settings));
    EXPECT_TRUE(Shown(m_Setting->window)) << "show brings the panel up";
    EXPECT_FALSE(Shown(help));
    EXPECT_FALSE(Main::Statics()->roomActionFlg);
    m_Dialog->closeWindow();
    EXPECT_FALSE(Shown(m_Popup));
    EXPECT_TRUE(Main::Statics()->roomActionFlg);

    m_Dialog->showHelp();
    EXPECT_TRUE(Shown(m_Popup));
    EXPECT_TRUE(Shown(help));
    EXPECT_FALSE(Shown(settings));
    EXPECT_FALSE(Main::Statics()->roomActionFlg);
    m_Dialog->closeWindow();
    EXPECT_TRUE(Main::Statics()->roomActionFlg);

    m_Dialog->showLvUp();
    EXPECT_FALSE(Shown(GameObjectUtil::getGameObject(m_Popup, TalvexStringNew(GameNames::kDialogLevelUpChild))));
    EXPECT_FALSE(Main::Statics()->roomActionFlg);
    m_Dialog->closeWindow();
    KE::GameObject_SetActive(m_Help->window, false);
    m_Help->show();
    EXPECT_TRUE(Shown(m_Help->window));
}

// The HUD's settings button reaches the closed popup (its object inactive, which messages by
// name skip) and opens it; the popup's own close button closes it again.
TEST_F(Settings, TheRoomsButtonOpensTheClosedPopup)
{
    MakePopup();
    KE::GameObject* button = Make("setting button");
    UIButtonMessage* wiring = KE::GameObject_AddComponent<UIButtonMessage>(button);
    wiring->target = m_Popup;
    wiring->functionName = TalvexStringNew("showSetting");
    ASSERT_FALSE(Shown(m_Popup));
    UICamera_Notify(button, "OnClick", nullptr);
    EXPECT_TRUE(Shown(m_Popup));
    EXPECT_FALSE(Main::Statics()->roomActionFlg);
    wiring->functionName = TalvexStringNew("closeWindow");
    UICamera_Notify(button, "OnClick", nullptr);
    EXPECT_FALSE(Shown(m_Popup));
    EXPECT_TRUE(Main::Statics()->roomActionFlg);
}

// Each switch is on the disk right after its press, and the marks show the saved value: the
// music pressed twice is back where it was and saved twice (the room's music muted between);
// the effect and vibration switches alike.
TEST_F(Settings, EverySwitchIsSavedAtOnce)
{
    MakePopup();
    m_Dialog->showSetting();
    KE::AudioSource* music = KE::Component_GetComponent<KE::AudioSource>(m_Main->mainCamera);
    const bool wasOn = Data()->BGMOn;
    ASSERT_TRUE(wasOn);
    EXPECT_EQ(SavedMarks(), Marks());
    m_Setting->onBGMClick();
    EXPECT_FALSE(Data()->BGMOn);
    EXPECT_EQ(SavedMarks(), Marks());
    EXPECT_EQ("01", Marks().substr(0, 2));
    EXPECT_TRUE(KE::AudioSource_get_mute(music)) << "the room's sound follows the switch";
    m_Setting->onBGMClick();
    EXPECT_EQ(SavedMarks(), Marks());
    EXPECT_EQ("10", Marks().substr(0, 2));
    EXPECT_FALSE(KE::AudioSource_get_mute(music));

    for (auto press : {&SettingWindow::onSEClick, &SettingWindow::onVIBEClick})
    {
        const std::string before = SavedMarks();
        (m_Setting->*press)();
        const std::string after = SavedMarks();
        EXPECT_NE(before, after);
        EXPECT_EQ(after, Marks());
    }
}

// The replays hide the panel, set the scenario's step (1 or 501, from any step) with the run
// flag and save it at once; the popup stays open in the room's sense.
TEST_F(Settings, TheReplaysSetTheirStepAndSave)
{
    MakePopup();
    const struct
    {
        void (SettingWindow::*press)();
        int32_t from;
        int32_t step;
    } cases[] = {{&SettingWindow::onTutoStartClick, 999, 1}, {&SettingWindow::onTutoStartClick, 520, 1},
                 {&SettingWindow::onEndingStartClick, 999, 501}, {&SettingWindow::onEndingStartClick, 3, 501}};
    for (const auto& c : cases)
    {
        Data()->tutoProgress = c.from;
        UIMain::Statics()->tutoFlg = false;
        m_Dialog->showSetting();
        (m_Setting->*c.press)();
        EXPECT_FALSE(Shown(m_Setting->window));
        EXPECT_TRUE(Shown(m_Popup));
        EXPECT_FALSE(Main::Statics()->roomActionFlg);
        EXPECT_TRUE(UIMain::Statics()->tutoFlg);
        EXPECT_EQ(c.step, Data()->tutoProgress);
        ASSERT_TRUE(UserData::Load());
        EXPECT_EQ(c.step, Data()->tutoProgress) << "saved, from " << c.from;
        UIMain::Statics()->tutoFlg = false;
    }
}

// DictionaryMain loads the room in the frame the button goes down, not before, and not again
// while it is held.
TEST_F(Settings, DictionaryMainLeavesInTheFrameOfTheTap)
{
    KE::GameObject* holder = Make("dictionary scene");
    KE::GameObject_AddComponent<DictionaryMain>(holder);
    const std::string room = std::string("'") + GameNames::kRoomScene + "'";
    auto loads = [&room](const std::string& text) {
        size_t count = 0;
        for (size_t at = text.find(room); at != std::string::npos; at = text.find(room, at + 1))
            ++count;
        return count;
    };
    ConsoleCapture console;
    liveengine::RunFrames(3);
    EXPECT_EQ(0u, loads(console.Text()));
    GetInputManager().SetKeyState(kFirstMouseButtonKey, true);
    liveengine::RunFrames(1);
    EXPECT_EQ(1u, loads(console.Text())) << console.Text();
    liveengine::RunFrames(3);
    GetInputManager().SetKeyState(kFirstMouseButtonKey, false);
    liveengine::RunFrames(1);
    EXPECT_EQ(1u, loads(console.Text()));
}
} // namespace settingwindowtest
