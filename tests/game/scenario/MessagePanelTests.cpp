// The message panel at the game's 30 frames per second: typing one character per tick of at
// least 0.045 s, taps completing a text or reporting it read (debounced), the talker marks, the
// fade panel hidden once, and the HUD's advance by a read text or a timer.
#include <gtest/gtest.h>
#include "tests/game/scenario/HudFixture.h"

namespace hudtest
{
::testing::Environment* const s_PanelUnload = ::testing::AddGlobalTestEnvironment(new liveengine::Environment);

using MessagePanel = Hud;

// Ten characters type out on every second frame (two frames make a tick); the eleventh tick
// marks the text whole.
TEST_F(MessagePanel, ATextTypesOneCharacterATickAndIsWholeOnTheNextTick)
{
    m_Controller->show(TalvexStringNew("0123456789"), 1);
    EXPECT_EQ("", LabelText());
    EXPECT_FALSE(m_Controller->ended);
    for (int tick = 1; tick <= 10; ++tick)
    {
        RunGameFrames(1);
        EXPECT_EQ(tick - 1, m_Controller->currentLen) << "a frame of 1/30 s is no tick";
        RunGameFrames(1);
        EXPECT_EQ(tick, m_Controller->currentLen);
        EXPECT_EQ(std::string("0123456789").substr(0, size_t(tick)), LabelText());
        EXPECT_FALSE(m_Controller->ended);
    }
    RunGameFrames(2);
    EXPECT_TRUE(m_Controller->ended);
    EXPECT_EQ("0123456789", LabelText());
}

// A tap while typing shows the whole text but reports nothing; the next tick marks it whole and a
// tap more than 0.1 s after the first reports it read (the HUD's step + 1 with its run flag);
// a second tap 0.05 s later is ignored.
TEST_F(MessagePanel, TapsCompleteThenReportOnceDebounced)
{
    SubscribeHud();
    Data()->tutoProgress = 851;
    m_Controller->show(TalvexStringNew("0123456789"), 2);
    RunGameFrames(4);
    ASSERT_EQ(2, m_Controller->currentLen);
    m_Controller->onClick();
    EXPECT_EQ("0123456789", LabelText());
    EXPECT_EQ(11, m_Controller->currentLen);
    EXPECT_FALSE(m_Controller->ended);
    EXPECT_EQ(851, Data()->tutoProgress);
    RunGameFrames(2);
    EXPECT_TRUE(m_Controller->ended);
    m_Controller->onClick();
    EXPECT_EQ(851, Data()->tutoProgress) << "within 0.1 s of the last tap";
    RunGameFrames(2);
    m_Controller->onClick();
    EXPECT_EQ(852, Data()->tutoProgress);
    EXPECT_TRUE(UIMain::Statics()->tutoFlg);
    liveengine::RunFrames(1, 0.05);
    m_Controller->onClick();
    EXPECT_EQ(852, Data()->tutoProgress) << "0.05 s after the last tap";
    RunGameFrames(3);
    m_Controller->onClick();
    EXPECT_EQ(853, Data()->tutoProgress);
}

// With taps off a tap neither completes nor reports, but still restarts the 0.1 s wait.
TEST_F(MessagePanel, WithTapsOffTapsOnlyRestartTheWait)
{
    SubscribeHud();
    Data()->tutoProgress = 5;
    m_Controller->cannottext = false;
    m_Controller->show(TalvexStringNew("abcdef"), 3);
    RunGameFrames(4);
    m_Controller->onClick();
    EXPECT_EQ("ab", LabelText());
    RunGameFrames(20);
    ASSERT_TRUE(m_Controller->ended);
    m_Controller->onClick();
    EXPECT_EQ(5, Data()->tutoProgress);
    m_Controller->cannottext = true;
    liveengine::RunFrames(1, 0.05);
    m_Controller->onClick();
    EXPECT_EQ(5, Data()->tutoProgress) << "the ignored tap restarted the wait";
    liveengine::RunFrames(1, 0.06);
    m_Controller->onClick();
    EXPECT_EQ(6, Data()->tutoProgress);
}

// Before any text nothing runs (the first text then types from its own start); with no
// subscriber a tap on a whole text does nothing.
TEST_F(MessagePanel, NoTextOrNoListenerDoesNothing)
{
    RunGameFrames(4);
    m_Controller->onClick();
    EXPECT_EQ(0, m_Controller->currentLen);
    EXPECT_FALSE(m_Controller->ended);
    m_Controller->show(TalvexStringNew("a[br]b"), 1);
    RunGameFrames(1);
    EXPECT_EQ(0, m_Controller->currentLen) << "no time piled up before the text";
    RunGameFrames(10);
    EXPECT_EQ("a\nb", LabelText()) << "the marker becomes a line break";
    EXPECT_EQ("", liveengine::RaisedBy([&] { m_Controller->onClick(); }));
}

// Talkers 1 to 5 show their own mark only; any other number none. hide and the tap catcher.
TEST_F(MessagePanel, TalkerMarks)
{
    KE::GameObject* const marks[] = {m_Controller->talker01Obj, m_Controller->talker02Obj, m_Controller->talker03Obj, m_Controller->talker04Obj,
                                     m_Controller->talker05Obj};
    for (int talker : {0, 1, 2, 3, 4, 5, 6, -1})
    {
        m_Controller->changeTalker(talker);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(talker == i + 1, Active(marks[i])) << "talker " << talker << " mark " << i + 1;
    }
    m_Controller->hide();
    EXPECT_FALSE(Active(m_Panel));
    m_Controller->show(TalvexStringNew("x"), 4);
    EXPECT_TRUE(Active(m_Panel));
    EXPECT_TRUE(Active(m_Controller->talker04Obj));
    m_Controller->activeFrontTapPanel(false);
    EXPECT_FALSE(Active(m_Controller->frontTapPanel));
    m_Controller->activeFrontTapPanel(true);
    EXPECT_TRUE(Active(m_Controller->frontTapPanel));
}

// The first text after the scenario asked hides the fade panel; later ones never touch it again.
TEST_F(MessagePanel, TheFadePanelIsHiddenOnceARun)
{
    UIMainStatics* statics = UIMain::Statics();
    m_Controller->show(TalvexStringNew("one"), 1);
    EXPECT_TRUE(Active(m_Hud->BkPanel)) << "not asked";
    statics->BlackBgPanelOff = true;
    m_Controller->show(TalvexStringNew("two"), 1);
    EXPECT_FALSE(Active(m_Hud->BkPanel));
    EXPECT_FALSE(statics->BlackBgPanelOff);
    EXPECT_TRUE(statics->BlackBgPanelOnce);
    KE::GameObject_SetActive(m_Hud->BkPanel, true);
    statics->BlackBgPanelOff = true;
    m_Controller->show(TalvexStringNew("three"), 1);
    EXPECT_TRUE(Active(m_Hud->BkPanel));
    EXPECT_TRUE(statics->BlackBgPanelOff);
}

// WaitTime advances once after its game time; the HUD's destruction cancels it.
TEST_F(MessagePanel, AWaitAdvancesOnceAfterItsTimeUnlessTheHudGoes)
{
    Data()->tutoProgress = 40;
    KE::TalvexBehaviour_StartCoroutine_Auto(m_Hud, m_Hud->WaitTime(0.5f).GetEnumerator());
    RunGameFrames(14);
    EXPECT_EQ(40, Data()->tutoProgress);
    EXPECT_FALSE(UIMain::Statics()->tutoFlg);
    RunGameFrames(2);
    EXPECT_EQ(41, Data()->tutoProgress);
    EXPECT_TRUE(UIMain::Statics()->tutoFlg);
    RunGameFrames(30);
    EXPECT_EQ(41, Data()->tutoProgress);
    KE::TalvexBehaviour_StartCoroutine_Auto(m_Hud, m_Hud->WaitTime(0.5f).GetEnumerator());
    KE::Object_DestroyImmediate(m_Hud);
    RunGameFrames(30);
    EXPECT_EQ(41, Data()->tutoProgress);
}
} // namespace hudtest
