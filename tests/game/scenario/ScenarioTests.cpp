// The scenario's engine: the run flag, the level switch of a closed level-up window, steps without
// an entry, the item-expired notice from free play and back, and the step kinds.
#include <gtest/gtest.h>
#include <filesystem>
#include "Runtime/Shaders/Material.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "game/Scenario.h"
#include "game/UserData.h"
#include "scripting/engine/Audio.h"
#include "scripting/engine/Camera.h"
#include "scripting/engine/Material.h"
#include "tests/game/scenario/StoryFixture.h"

namespace hudtest
{
::testing::Environment* const s_ScenarioUnload = ::testing::AddGlobalTestEnvironment(new liveengine::Environment);

// (The chapters and the ending a closed level-up window opens run their first steps at once.)
using Scenario = Story;

// Without the run flag nothing runs; a step without an entry clears the flag and stays.
TEST_F(Scenario, OnlyAFlaggedCallRunsAndAStepWithoutEntryStays)
{
    Data()->level = 3;
    Data()->tutoProgress = 400;
    Main::Statics()->roomActionFlg = false;
    m_Hud->tutorialProcess();
    EXPECT_FALSE(Main::Statics()->roomActionFlg) << "not flagged";
    UIMain::Statics()->tutoFlg = true;
    m_Hud->tutorialProcess();
    EXPECT_EQ(400, Data()->tutoProgress);
    EXPECT_FALSE(UIMain::Statics()->tutoFlg);
    EXPECT_TRUE(Main::Statics()->roomActionFlg) << "level 3 has no chapter";
}

// A closed level-up window: a chapter level opens its first step and runs it (its message hides
// the fade panel, once), the ending's level moves the player to preset 0 and starts 501, any other
// level only lets the room act again; a chapter level without a closed window does nothing.
TEST_F(Scenario, TheLevelSwitch)
{
    const struct
    {
        int32_t level;
        bool closed;
        int32_t step;
        bool fadeOff;
        bool roomActs;
    } cases[] = {
        {5, true, 651, true, false},   {1, true, 301, true, false},   {34, true, 831, true, false},  {kEndingLevel, true, 501, false, false},
        {2, true, 999, false, true},   {0, true, 999, false, true},   {36, true, 999, false, true},  {5, false, 999, false, false},
        {kEndingLevel, false, 999, false, false},
    };
    for (const auto& c : cases)
    {
        UIMainStatics* statics = UIMain::Statics();
        Data()->level = c.level;
        Data()->tutoProgress = kStepFreePlay;
        statics->LevelUpWindowClose = c.closed;
        statics->BlackBgPanelOff = false;
        statics->BlackBgPanelOnce = false;
        KE::GameObject_SetActive(m_Hud->BkPanel, true);
        statics->tutoFlg = true;
        Main::Statics()->roomActionFlg = false;
        m_Hud->tutorialProcess();
        EXPECT_EQ(c.step, Data()->tutoProgress) << "level " << c.level;
        EXPECT_FALSE(statics->LevelUpWindowClose) << "level " << c.level;
        EXPECT_FALSE(statics->BlackBgPanelOff) << "level " << c.level;
        EXPECT_EQ(c.fadeOff, statics->BlackBgPanelOnce) << "level " << c.level;
        EXPECT_EQ(!c.fadeOff, Active(m_Hud->BkPanel)) << "level " << c.level;
        EXPECT_EQ(c.roomActs, Main::Statics()->roomActionFlg) << "level " << c.level;
    }
    for (int32_t level = 0; level <= 40; ++level)
    {
        const int32_t first = Scenario_ChapterFirstStep(level);
        const bool chapter = level == 1 || level == 4 || level == 5 || level == 6 || level == 7 || level == 10 || level == 12 || level == 14 ||
                             level == 16 || level == 18 || level == 20 || level == 22 || level == 24 || level == 26 || level == 29 ||
                             level == 31 || level == 34 || level == 35;
        EXPECT_EQ(chapter, first != 0) << "level " << level;
    }
}

// The ending's level moves the player to the first preset.
TEST_F(Scenario, TheEndingMovesThePlayerToPresetZero)
{
    Data()->level = kEndingLevel;
    UIMain::Statics()->LevelUpWindowClose = true;
    UIMain::Statics()->tutoFlg = true;
    m_Hud->tutorialProcess();
    EXPECT_EQ(kStepEnding, Data()->tutoProgress);
    const KE::Vector3 at = KE::Transform_get_position(KE::Component_get_transform(m_Hud->con));
    EXPECT_NEAR(12.46f, at.x, 1e-4f);
    EXPECT_NEAR(6.022f, at.z, 1e-4f);
}

// From free play an expired item gives step 851: the fade panel to go, the panel shown with
// message 212; the tap on the read text gives 852, which hides the panel, returns to 999 and
// saves.
TEST_F(Scenario, TheItemExpiredNoticeReturnsToFreePlayAndSaves)
{
    // (The fixture subscribes the HUD to the panel's read notice.)
    Data()->level = 3;
    KE::GameObject_SetActive(m_Panel, false);
    Data()->tutoProgress = kStepFreePlay;
    Data()->girlLife = 0;   // (the HUD's free-play frame work needs the room's objects)
    Main::Statics()->OfudaEndFlag = true;
    m_Hud->Update();
    EXPECT_FALSE(Main::Statics()->OfudaEndFlag);
    EXPECT_EQ(kStepItemExpired, Data()->tutoProgress);
    EXPECT_FALSE(Active(m_Panel)) << "the step runs on the next frame";
    m_Hud->Update();
    EXPECT_TRUE(Active(m_Panel));
    EXPECT_FALSE(Active(m_Hud->BkPanel)) << "the notice's message hides the fade panel";
    EXPECT_EQ("Message 212", TalvexStringToUtf8(m_Controller->message));
    EXPECT_TRUE(Active(m_Controller->talker02Obj)) << "212's talker";
    RunGameFrames(30);
    m_Controller->onClick();
    EXPECT_EQ(kStepItemExpiredClose, Data()->tutoProgress);
    ASSERT_TRUE(UIMain::Statics()->tutoFlg);
    const std::string save = TalvexStringToUtf8(UserData::SaveFilePath());
    EXPECT_FALSE(std::filesystem::exists(save));
    m_Hud->tutorialProcess();
    EXPECT_FALSE(Active(m_Panel));
    EXPECT_EQ(kStepFreePlay, Data()->tutoProgress);
    ASSERT_TRUE(std::filesystem::exists(save));
    Data()->tutoProgress = 1;
    ASSERT_TRUE(UserData::Load());
    EXPECT_EQ(kStepFreePlay, Data()->tutoProgress);
}

// The step kinds as the step tables use them.
TEST_F(Scenario, TheStepKinds)
{
    UIMainStatics* statics = UIMain::Statics();
    Data()->tutoProgress = 10;
    // message with a frame of the talk picture's sheet first.
    // (Without a graphics device a material has no property sheet: the test gives the talk
    // picture's material its texture entry, which the offset then updates.)
    m_Hud->HazeFace = KE::GameObject_CreatePrimitive(5);
    m_Made.push_back(m_Hud->HazeFace);
    KE::Renderer* renderer = KE::GameObject_GetComponent<KE::Renderer>(m_Hud->HazeFace);
    ::Material* sheet = static_cast<::Material*>(ScriptingObjectToObject(KE::Renderer_get_material(renderer), kClassID_Material));
    const int mainTexture = KE::Shader_PropertyToID(TalvexStringNew("_MainTex"));
    sheet->GetSavedProperties().m_TexEnvs[mainTexture] = KyrelTexEnv{};
    const float offsets[4][2] = {{0.0f, 0.0f}, {0.5f, 0.0f}, {0.0f, 0.5f}, {0.5f, 0.5f}};
    for (int frame : {3, 1, 2, 0})
    {
        Scenario_Frame(m_Hud, ScenarioFrame(frame));
        const Vector2f offset = sheet->GetSavedProperties().m_TexEnvs[mainTexture].m_Offset;
        EXPECT_EQ(offsets[frame][0], offset.x) << "frame " << frame;
        EXPECT_EQ(offsets[frame][1], offset.y) << "frame " << frame;
    }
    Scenario_Message(m_Hud, 12);
    EXPECT_EQ("Message 12", TalvexStringToUtf8(m_Controller->message));
    EXPECT_TRUE(Active(m_Controller->talker05Obj));
    Scenario_Taps(m_Hud, false);
    EXPECT_FALSE(m_Controller->cannottext);
    Scenario_Taps(m_Hud, true);
    EXPECT_TRUE(m_Controller->cannottext);
    // advance, poll, go to.
    Scenario_Advance(m_Hud);
    EXPECT_EQ(11, Data()->tutoProgress);
    EXPECT_TRUE(statics->tutoFlg);
    statics->tutoFlg = false;
    Scenario_Poll();
    EXPECT_TRUE(statics->tutoFlg);
    statics->tutoFlg = false;
    Scenario_GoTo(m_Hud, 30, false);
    EXPECT_EQ(30, Data()->tutoProgress);
    EXPECT_FALSE(statics->tutoFlg);
    Scenario_GoTo(m_Hud, 40, true);
    EXPECT_EQ(40, Data()->tutoProgress);
    EXPECT_TRUE(statics->tutoFlg);
    statics->tutoFlg = false;
    // wait: one advance, 1 s later.
    Scenario_Wait(m_Hud, 1.0f);
    RunGameFrames(28);
    EXPECT_EQ(40, Data()->tutoProgress);
    RunGameFrames(4);
    EXPECT_EQ(41, Data()->tutoProgress);
    // sound, only with effects when asked; stop.
    KE::GameObject* speaker = Make("ScenarioSpeaker");
    KE::AudioSource* source = KE::GameObject_AddComponent<KE::AudioSource>(speaker);
    KE::AudioSource_set_clip(source, TalvexCast<KE::AudioClip>(TalvexDictionary_get_Item(Main::Statics()->sm->clip, TalvexStringNew("Tone001"))));
    Data()->SEOn = false;
    Scenario_Sound(m_Hud, "ScenarioSpeaker", true);
    EXPECT_FALSE(KE::AudioSource_get_isPlaying(source));
    Scenario_Sound(m_Hud, "ScenarioSpeaker", false);
    EXPECT_TRUE(KE::AudioSource_get_isPlaying(source));
    Scenario_StopSound("ScenarioSpeaker");
    EXPECT_FALSE(KE::AudioSource_get_isPlaying(source));
    EXPECT_NE("", liveengine::RaisedBy([&] { Scenario_Sound(m_Hud, "NoSuchSpeaker", false); }));
    // fade.
    KE::GameObject* picture = Make("picture");
    UITexture* widget = KE::GameObject_AddComponent<UITexture>(picture);
    Scenario_Fade(picture, 0.0f, 0.2f);
    RunGameFrames(8);
    EXPECT_EQ(0.0f, UIWidget_get_alpha(widget));
    // close: back to free play, saved.
    KE::GameObject_SetActive(m_Hud->BaseIF, false);
    Main::Statics()->roomActionFlg = false;
    Scenario_Close(m_Hud);
    EXPECT_FALSE(Active(m_Panel));
    EXPECT_TRUE(Active(m_Hud->BaseIF));
    EXPECT_TRUE(Main::Statics()->roomActionFlg);
    EXPECT_EQ(kStepFreePlay, Data()->tutoProgress);
    EXPECT_TRUE(std::filesystem::exists(TalvexStringToUtf8(UserData::SaveFilePath())));
}
} // namespace hudtest
