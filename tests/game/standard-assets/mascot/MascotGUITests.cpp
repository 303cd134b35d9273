// The mascot scripts' on-screen panels: where their boxes, labels and buttons lie, the captions
// the level loader shares with the idle changer, and what a click on each button does. Each GUI
// event is set on the native GUI state and run inside the script's GUI call; drawing is recorded.
#include <string>
#include <vector>
#include "Runtime/IMGUI/GUIClip.h"
#include "Runtime/IMGUI/GUIState.h"
#include "game/standard-assets/mascot/AnimatorDrivers.h"
#include "game/standard-assets/mascot/MascotCameras.h"
#include "game/standard-assets/mascot/MascotControl.h"
#include "game/standard-assets/mascot/MascotNames.h"
#include "scripting/engine/GUIControls.h"
#include "scripting/engine/Graphics.h"
#include "scripting/engine/ScriptMembers.h"
#include "tests/game/standard-assets/mascot/MascotFixture.h"
#include "tests/support/InternalCallDoubles.h"
#include "tests/support/ScriptGUIEvent.h"

namespace mascotguitests
{
namespace KE = KyrelEngine;
using namespace MascotNames;
namespace
{
// One recorded draw. The text is copied out as UTF-8, so a record can be compared after the GUI
// call without going back to the script's content object.
struct MascotDrawn
{
    KE::Rect rect;
    std::string text;
};
// Shared by the four recorders below, which are plain functions and hold no state of their own.
// SetUp and Painted empty it, so one repaint's records do not run into the next.
std::vector<MascotDrawn> s_MascotDrawn;
void RecordMascotDraw(TalvexObject* content, KE::Internal_DrawArguments* arguments)
{
    s_MascotDrawn.push_back({arguments->position, TalvexStringToUtf8(static_cast<KE::GUIContent*>(content)->m_Text)});
}
void RecordMascotDraw2(void*, KE::Rect* rect, TalvexObject* content, int32_t, bool)
{
    s_MascotDrawn.push_back({*rect, TalvexStringToUtf8(static_cast<KE::GUIContent*>(content)->m_Text)});
}
void RecordMascotLabel(KE::Rect* rect, TalvexObject* content, void*)
{
    s_MascotDrawn.push_back({*rect, TalvexStringToUtf8(static_cast<KE::GUIContent*>(content)->m_Text)});
}
// Answers false, which a script takes as "not clicked", so a repaint records the button without
// loading a level or setting a flag.
bool RecordMascotButton(KE::Rect* rect, TalvexObject* content, void*)
{
    s_MascotDrawn.push_back({*rect, TalvexStringToUtf8(static_cast<KE::GUIContent*>(content)->m_Text)});
    return false;
}

class MascotGUI : public MascotTest
{
protected:
    void SetUp() override
    {
        MascotTest::SetUp();
        KE::Event_Internal_MakeMasterEventCurrent();
        GUIState& state = GetGUIState();
        state.onGUIDepth = 0;
        state.enabled = 1;
        // These two doubles stay for the whole test, so the style drawing done during Click is
        // recorded as well instead of reaching the renderer.
        m_Doubles.Install<"KyrelEngine.GUIStyle::Internal_Draw">(&RecordMascotDraw);
        m_Doubles.Install<"KyrelEngine.GUIStyle::INTERNAL_CALL_Internal_Draw2">(&RecordMascotDraw2);
        s_MascotDrawn.clear();
        // Skin and hot control are set inside a GUI event, as a script would set them. With the
        // hot control at 0, no control holds the mouse when the test begins.
        Run(KE::EventType_Layout, 0, 0, [] {
            KE::GUI::set_skin(nullptr);
            KE::GUIUtility::set_hotControl(0);
        });
        m_Width = float(KE::Screen::width());
        m_Height = float(KE::Screen::height());
    }
    // A press that was not followed by a handled release would leave its control hot, so it is let
    // go before the base class tears down.
    void TearDown() override
    {
        Run(KE::EventType_Layout, 0, 0, [] { KE::GUIUtility::set_hotControl(0); });
        MascotTest::TearDown();
    }
    template<typename Body>
    void Run(int type, float x, float y, Body body)
    { RunScriptGUIEvent(m_Script, type, x, y, body); }
    // What one repaint draws: boxes, labels and buttons in order (the buttons recorded, not run).
    template<typename Body>
    std::vector<MascotDrawn> Painted(Body body)
    {
        // Local, so the label and button doubles last for this repaint alone. A Click made
        // afterwards needs the real button, which the recorder would keep from answering.
        InternalCallDoubles controls;
        controls.Install<"KyrelEngine.GUI::INTERNAL_CALL_DoLabel">(&RecordMascotLabel);
        controls.Install<"KyrelEngine.GUI::INTERNAL_CALL_DoButton">(&RecordMascotButton);
        s_MascotDrawn.clear();
        Run(KE::EventType_Repaint, 0, 0, body);
        return s_MascotDrawn;
    }
    // A button answers on the mouse up that follows a mouse down on the same control, so the body
    // runs three times and must lay out the same controls each time.
    template<typename Body>
    void Click(float x, float y, Body body)
    {
        Run(KE::EventType_Layout, x, y, body);
        Run(KE::EventType_MouseDown, x, y, body);
        Run(KE::EventType_MouseUp, x, y, body);
    }
    // The index is streamed into each failure to tell which draw was wrong. Without a text the
    // caption is left unchecked. The assertion on the size ends this helper, not the calling test.
    static void ExpectDrawn(const std::vector<MascotDrawn>& drawn, size_t index, KE::Rect rect, const char* text = nullptr)
    {
        ASSERT_LT(index, drawn.size());
        const KE::Rect& r = drawn[index].rect;
        EXPECT_FLOAT_EQ(r.m_XMin, rect.m_XMin) << index;
        EXPECT_FLOAT_EQ(r.m_YMin, rect.m_YMin) << index;
        EXPECT_FLOAT_EQ(r.m_Width, rect.m_Width) << index;
        EXPECT_FLOAT_EQ(r.m_Height, rect.m_Height) << index;
        if (text != nullptr)
        {
            EXPECT_EQ(drawn[index].text, text) << index;
        }
    }

    InternalCallDoubles m_Doubles;
    ObjectGUIState m_Script;
    float m_Width = 0.0f;
    float m_Height = 0.0f;
};

TEST_F(MascotGUI, TheLevelPanelsButtonsCarryTheIdleChangersFlagNamesAndLoadLevels)
{
    mascottest::LevelServices levels;
    // Level 2 of 0 to 3 has a neighbour on either side, so Next must ask for 3 and Back for 1.
    levels.count = 4;
    levels.loaded = 2;
    const mascottest::ScopedLevelServices installed(levels);
    SceneLoader* loader = AddDisabled<SceneLoader>(Make("Level Panel"));
    const auto gui = [&] { loader->OnGUI(); };
    const std::vector<MascotDrawn> drawn = Painted(gui);
    ASSERT_EQ(drawn.size(), 3u);
    ExpectDrawn(drawn, 0, KE::Rect{10, m_Height - 100, 100, 90});
    ExpectDrawn(drawn, 1, KE::Rect{20, m_Height - 70, 80, 20}, kNextFlag);
    ExpectDrawn(drawn, 2, KE::Rect{20, m_Height - 40, 80, 20}, kBackFlag);
    // Next covers height - 70 to height - 50 and Back height - 40 to height - 20. The clicks at
    // -60 and -30 hit their middles, and -45 falls in the gap.
    Click(60, m_Height - 60, gui);
    EXPECT_EQ(levels.requested, 3);
    Click(60, m_Height - 30, gui);
    EXPECT_EQ(levels.requested, 1);
    // Put back to "none yet", or the 1 left by the Back click would hide whether the gap click
    // asked for a level.
    levels.requested = -2;
    Click(60, m_Height - 45, gui);   // between the buttons
    EXPECT_EQ(levels.requested, -2);
}

TEST_F(MascotGUI, TheIdleChangersButtonsSetItsFlags)
{
    KE::GameObject* actor = MakeAnimated("Panel Actor");
    IdleChanger* changer = AddDisabled<IdleChanger>(actor);
    // The script is disabled, so the test calls Start itself, before the panel is first drawn.
    changer->IdleChanger::Start();
    const auto gui = [&] { changer->OnGUI(); };
    const std::vector<MascotDrawn> drawn = Painted(gui);
    ASSERT_EQ(drawn.size(), 3u);
    ExpectDrawn(drawn, 0, KE::Rect{m_Width - 110, 10, 100, 90});
    ExpectDrawn(drawn, 1, KE::Rect{m_Width - 100, 40, 80, 20}, kNextFlag);
    ExpectDrawn(drawn, 2, KE::Rect{m_Width - 100, 70, 80, 20}, kBackFlag);
    // Back is clicked first, while Next is still unset, which shows that the button sets its own
    // flag and not the other one.
    Click(m_Width - 60, 80, gui);
    EXPECT_FALSE(Flag(actor, kNextFlag));
    EXPECT_TRUE(Flag(actor, kBackFlag));
    Click(m_Width - 60, 50, gui);
    EXPECT_TRUE(Flag(actor, kNextFlag));
}

TEST_F(MascotGUI, TheHelpBoxesLieInTheirCornersAndTheViewersCanBeHidden)
{
    MascotControlScriptWithRgidBody* mascot = AddDisabled<MascotControlScriptWithRgidBody>(Make("Help Mascot"));
    std::vector<MascotDrawn> drawn = Painted([&] { mascot->OnGUI(); });
    ASSERT_EQ(drawn.size(), 7u);
    ExpectDrawn(drawn, 0, KE::Rect{m_Width - 260, 10, 250, 150});
    // One box and six lines make the seven draws. The lines step by 20 from y = 30 to y = 130.
    for (size_t line = 1; line < 7; ++line)
        ExpectDrawn(drawn, line, KE::Rect{m_Width - 245, 10.0f + 20.0f * float(line), 250, 30});

    MascotCameraController* viewer = AddDisabled<MascotCameraController>(Make("Help Viewer"));
    drawn = Painted([&] { viewer->OnGUI(); });
    ASSERT_EQ(drawn.size(), 4u);
    ExpectDrawn(drawn, 0, KE::Rect{m_Width - 210, m_Height - 100, 200, 90});
    for (size_t line = 1; line < 4; ++line)
        ExpectDrawn(drawn, line, KE::Rect{m_Width - 200, m_Height - 100 + 20.0f * float(line), 200, 30});
    // With the flag off even the box is left out, so the repaint records nothing.
    viewer->showInstWindow = false;
    EXPECT_TRUE(Painted([&] { viewer->OnGUI(); }).empty());
}
} // namespace
} // namespace mascotguitests
