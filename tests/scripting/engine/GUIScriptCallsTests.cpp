// Script behaviours' GUI calls through the GUI manager over the started player: an OnGUI that
// uses no GUI beside ones that do, a script whose layout calls come only in the repaint pass,
// exceptions (thrown after a GUI call, before any, and ExitGUI) with the frame left balanced, and
// a skin one script makes current.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/Manager/GUIManager.h"
#include "Runtime/Transform/Transform.h"
#include "scripting/engine/GUIFrame.h"
#include "scripting/engine/GUILayout.h"
#include "scripting/engine/GUIStyles.h"
#include "scripting/engine/ObjectModel.h"
#include "talvex/corlib/Exceptions.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/LiveEngine.h"

namespace guiscriptcallstest
{
namespace KE = KyrelEngine;

enum Mode : int32_t
{
    kNoGUI = 0,          // counts its calls only
    kLaysOut = 1,        // one 40 x 20 rectangle in every pass (the repaint's kept)
    kRepaintOnly = 2,    // the same rectangle, asked for in its second call of an event only
    kThrowsAfterGUI = 3, // a rectangle, then an exception
    kThrowsFirst = 4,    // an exception before any GUI call
    kExitsFirst = 5,     // ExitGUI before any GUI call
    kSetsSkin = 6,       // makes a new skin (no font) current
};

struct FrameScript : KE::TalvexBehaviour
{
    int32_t mode;
    int32_t calls;
    TALVEX_OBJECT(FrameScript);
};

std::vector<KE::Rect> s_Rects;

void FrameScript_OnGUI(FrameScript* self)
{
    const int32_t call = self->calls++;
    switch (self->mode)
    {
    case kLaysOut:
    {
        // The layout pass's answer is a placeholder: the repaint's is kept.
        const KE::Rect rect = KE::GUILayoutUtility_GetRect(40, 20, KE::GUIStyle_get_none());
        if (call % 2 == 1)
            s_Rects.push_back(rect);
        break;
    }
    case kRepaintOnly:
        if (call % 2 == 1)
            s_Rects.push_back(KE::GUILayoutUtility_GetRect(40, 20, KE::GUIStyle_get_none()));
        break;
    case kThrowsAfterGUI:
        KE::GUILayoutUtility_GetRect(40, 20, KE::GUIStyle_get_none());
        TalvexRaiseInvalidOperation("thrown after a rectangle");
    case kThrowsFirst:
        TalvexRaiseInvalidOperation("thrown before any GUI call");
    case kExitsFirst:
        KE::GUIUtility_ExitGUI();
    case kSetsSkin:
        KE::GUI_set_skin(KE::GUISkin_New());
        break;
    default:
        break;
    }
}
} // namespace guiscriptcallstest

TALVEX_CLASS(guiscriptcallstest::FrameScript, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "GUIScriptCallsTests", "FrameScript",
             kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(mode, kTalvexFieldPrivate);
    TALVEX_FIELD(calls, kTalvexFieldPrivate);
    TALVEX_METHOD("OnGUI", guiscriptcallstest::FrameScript_OnGUI, kTalvexMethodPrivate);
}

namespace guiscriptcallstest
{
::testing::Environment* const s_LevelUnload = ::testing::AddGlobalTestEnvironment(new liveengine::Environment);

class GUIScriptCalls : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string text;
        ASSERT_TRUE(liveengine::Start(&text)) << text;
        ASSERT_NE(nullptr, GetGUIManagerPtr());
        // The bundled level's own GUI script leaves the list while these are served.
        if (Transform* levelGUI = Transform::FindByRootPath("GUI"))
        {
            m_LevelGUI = levelGUI->GetGameObject();
            m_LevelGUI->SetActive(false);
        }
        s_Rects.clear();
    }
    void TearDown() override
    {
        for (int id : m_Objects)
            if (Object* object = FindObjectById(id))
                DestroyObjectChecked(object);
        if (m_LevelGUI != nullptr)
            m_LevelGUI->SetActive(true);
    }
    FrameScript* Add(Mode mode)
    {
        KE::GameObject* gameObject = KE::GameObject_New(TalvexStringNew("FrameScript"));
        m_Objects.push_back(KE::Object_GetInstanceID(gameObject));
        FrameScript* script = KE::GameObject_AddComponent<FrameScript>(gameObject);
        EXPECT_NE(nullptr, script);
        script->mode = mode;
        return script;
    }
    // One repaint (its layout pass first); the event's type on return.
    static int Repaint()
    {
        GUIEvent event;
        event.type = kGUIRepaint;
        GetGUIManagerPtr()->DoGUIEvent(event, false);
        return event.type;
    }
    // What every event leaves: no GUI call in progress, the top-level clip left.
    static void ExpectFrameLeft()
    {
        EXPECT_EQ(0, GetGUIState().onGUIDepth);
        EXPECT_EQ(nullptr, GetGUIState().objectGUIState);
        EXPECT_TRUE(GetGUIState().clipState.entries.empty());
    }
    static void ExpectRects(size_t count)
    {
        ASSERT_EQ(count, s_Rects.size());
        for (const KE::Rect& rect : s_Rects)
        {
            EXPECT_FLOAT_EQ(0.0f, rect.m_YMin);
            EXPECT_FLOAT_EQ(20.0f, rect.m_Height);
        }
    }

    std::vector<int> m_Objects;
    GameObject* m_LevelGUI = nullptr;
};

// Scripts without GUI calls on either side of one that lays out: each is called in both passes,
// the layout script's rectangle is found in each repaint, and nothing is reported.
TEST_F(GUIScriptCalls, AnOnGUIWithoutGUICallsBesideOneThatLaysOut)
{
    ConsoleCapture console;
    FrameScript* before = Add(kNoGUI);
    FrameScript* layout = Add(kLaysOut);
    FrameScript* after = Add(kNoGUI);
    for (int event = 0; event < 3; ++event)
    {
        EXPECT_EQ(kGUIRepaint, Repaint());
        ExpectFrameLeft();
    }
    EXPECT_EQ(6, before->calls);
    EXPECT_EQ(6, layout->calls);
    EXPECT_EQ(6, after->calls);
    ExpectRects(3);
    EXPECT_EQ("", console.Text());
}

// A script whose layout pass makes no layout call has an empty layout tree in the repaint, even
// when an earlier event's tree held its rectangle: its repaint's request is refused each time.
TEST_F(GUIScriptCalls, LayoutCallsOnlyInTheRepaintPassFindAnEmptyTree)
{
    FrameScript* script = Add(kLaysOut);
    Repaint();
    ExpectRects(1);
    script->mode = kRepaintOnly;
    for (int event = 0; event < 2; ++event)
    {
        ConsoleCapture console;
        s_Rects.clear();
        Repaint();
        ExpectFrameLeft();
        EXPECT_TRUE(s_Rects.empty());
        EXPECT_TRUE(console.Contains("Getting control 0's position in a group with only 0 controls when doing Repaint")) << console.Text();
    }
    // Back to laying out in both passes: found again.
    script->mode = kLaysOut;
    s_Rects.clear();
    Repaint();
    ExpectRects(1);
}

// An exception after a GUI call and one before any are reported in both passes, ExitGUI ends its
// call quietly, and the script after them is served as before.
TEST_F(GUIScriptCalls, ExceptionsEndTheirFramesWhetherOrNotTheGUIWasUsed)
{
    ConsoleCapture console;
    Add(kThrowsAfterGUI);
    Add(kThrowsFirst);
    Add(kExitsFirst);
    FrameScript* layout = Add(kLaysOut);
    for (int event = 0; event < 2; ++event)
    {
        EXPECT_EQ(kGUIRepaint, Repaint());
        ExpectFrameLeft();
    }
    EXPECT_EQ(4, layout->calls);
    ExpectRects(2);
    auto count = [&console](const std::string& text) {
        int found = 0;
        for (size_t at = console.Text().find(text); at != std::string::npos; at = console.Text().find(text, at + 1))
            ++found;
        return found;
    };
    EXPECT_EQ(4, count("thrown after a rectangle")) << console.Text();
    EXPECT_EQ(4, count("thrown before any GUI call")) << console.Text();
    EXPECT_FALSE(console.Contains("ExitGUI")) << console.Text();
    EXPECT_FALSE(console.Contains("GUI Error")) << console.Text();
}

// A skin one call makes current lasts until a call's begin makes the default one current again:
// a call without GUI calls after it still does, with the default skin's font the default font.
TEST_F(GUIScriptCalls, ASkinSetByOneCallIsUndoneByTheNextEvenWithoutGUICalls)
{
    // The repaint serves the list back to front: the call without GUI calls comes last.
    FrameScript* after = Add(kNoGUI);
    Add(kSetsSkin);
    KE::GUISkin* standard = KE::GUIUtility_GetDefaultSkin();
    ASSERT_NE(nullptr, KE::GUISkin_get_font(standard));
    for (int event = 0; event < 2; ++event)
    {
        Repaint();
        ExpectFrameLeft();
        EXPECT_EQ(standard, KE::GUISkin_Statics()->current);
        EXPECT_EQ(KE::GUISkin_get_font(standard), KE::GUIStyle_Statics()->defaultFont);
    }
    EXPECT_EQ(4, after->calls);
}
} // namespace guiscriptcallstest
