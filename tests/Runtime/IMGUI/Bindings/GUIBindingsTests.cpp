// The GUI state, clip and style calls as compiled scripts reach them, and the input queue the
// GUI reads, over the started player.
#include <gtest/gtest.h>
#include "Runtime/IMGUI/Bindings/Calls/GUICalls.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/Font.h"
#include "Runtime/IMGUI/GUIStyleDrawing.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "scripting/engine/KyrelEngine.h"
#include "tests/support/LiveEngine.h"

namespace
{
namespace KE = KyrelEngine;
namespace Style = TalvexICall::KyrelEngine_GUIStyle;
namespace Utility = TalvexICall::KyrelEngine_GUIUtility;

class GUIBindings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string text;
        ASSERT_TRUE(liveengine::Start(&text)) << text;
    }
};

TEST_F(GUIBindings, StyleRecordsAndTheirIndices)
{
    auto* style = TalvexNew<KE::GUIStyle>(TalvexClassOf<KE::GUIStyle>());
    EXPECT_EQ("NullReferenceException: GetRef", liveengine::RaisedBy([&] { Style::get_alignment(style); }));
    Style::Init(style);
    Style::set_alignment(style, 4);
    EXPECT_EQ(4, Style::get_alignment(style));
    GUIStyle& native = *static_cast<GUIStyle*>(style->m_Ptr);
    EXPECT_EQ(&native.m_OnFocused, Style::GetStyleStatePtr(style, 7));
    EXPECT_EQ(&native.m_Overflow, Style::GetRectOffsetPtr(style, 3));
    for (int index : {-1, 8, 1 << 30})
        EXPECT_EQ("IndexOutOfRangeException", liveengine::RaisedBy([&] { Style::GetStyleStatePtr(style, index); }).substr(0, 24)) << index;
    for (int index : {-1, 4})
        EXPECT_EQ("IndexOutOfRangeException", liveengine::RaisedBy([&] { Style::GetRectOffsetPtr(style, index); }).substr(0, 24)) << index;
    Style::set_name(style, TalvexStringNewUtf16(u"box", 3));
    EXPECT_EQ(EngineString("box"), native.m_Name);
    EXPECT_EQ(EngineString("box"), ScriptingStringToUtf8(Style::get_name(style)));

    // No font of its own: the built-in one draws; the skin is not in the data yet.
    EXPECT_EQ(nullptr, Style::GetFontInternal(style));
    Font* builtin = GetCurrentFont(native);
    ASSERT_NE(nullptr, builtin);
    Style::SetFontInternal(style, ObjectToScriptingObject(builtin));
    EXPECT_EQ(builtin->GetInstanceID(), native.m_Font.instanceID);
    EXPECT_EQ(nullptr, Utility::Internal_GetDefaultSkin());
    Style::Cleanup(style);
    Style::Cleanup(style);
    EXPECT_EQ(nullptr, style->m_Ptr);
}

TEST_F(GUIBindings, StateCallsReadAndWriteTheSharedState)
{
    ASSERT_NE(nullptr, GetGUIStatePtr());
    const int first = Utility::GetControlID(1, 0);
    EXPECT_EQ(first + 1, Utility::GetControlID(1, 0));
    Utility::Internal_SetHotControl(5);
    EXPECT_EQ(5, Utility::Internal_GetHotControl());
    Utility::Internal_SetHotControl(0);
    Utility::set_keyboardControl(3);
    EXPECT_EQ(3, Utility::get_keyboardControl());
    Utility::set_keyboardControl(0);
    EXPECT_EQ(0, Utility::Internal_GetGUIDepth());

    namespace GUICalls = TalvexICall::KyrelEngine_GUI;
    KE::Color red{1, 0, 0, 0.5f};
    GUICalls::INTERNAL_set_color(&red);
    KE::Color read{};
    GUICalls::INTERNAL_get_color(&read);
    EXPECT_EQ(0.5f, read.a);
    KE::Color white{1, 1, 1, 1};
    GUICalls::INTERNAL_set_color(&white);
    EXPECT_TRUE(GUICalls::get_enabled());

    // A disabled GUI reads a mouse-down as ignore.
    GUIState& state = GetGUIState();
    GUIEvent down;
    down.type = kGUIMouseDown;
    state.SetEvent(down);
    state.clipState.mouseInClip = 1;
    state.enabled = 0;
    EXPECT_EQ(kGUIIgnore, TalvexICall::KyrelEngine_Event::get_type(nullptr));
    state.enabled = 1;
    EXPECT_EQ(kGUIMouseDown, TalvexICall::KyrelEngine_Event::GetTypeForControl(nullptr, 1));
    state.SetEvent(GUIEvent());
}

TEST_F(GUIBindings, StylesMeasureThroughTheTextCache)
{
    GUIState& state = GetGUIState();
    GUIStyle style;
    style.m_Padding = RectOffset{3, 4, 1, 2};
    GUIContent content;
    content.text = UTF16String("OK");
    const Vector2f size = GUIStyleDrawing::CalcSize(state, style, content);
    Font* font = GetCurrentFont(style);
    ASSERT_NE(nullptr, font);
    EXPECT_GT(size.x, 7.0f + 10.0f);
    // One line of text (snapped to pixels); the empty text is the font's line spacing high.
    EXPECT_NEAR(font->GetLineSpacing(0) + 3.0f, size.y, 1.0f);
    EXPECT_FLOAT_EQ(font->GetLineSpacing(0) + 3.0f, GUIStyleDrawing::CalcSize(state, style, GUIContent()).y);
    // The cursor after "OK" lies right of the one before it.
    const Rectf rect(10, 10, 200, 40);
    EXPECT_GT(GUIStyleDrawing::GetCursorPixelPosition(state, style, rect, content, 2).x,
              GUIStyleDrawing::GetCursorPixelPosition(state, style, rect, content, 0).x);
}

TEST_F(GUIBindings, UnusedInputEventsAreGoneAfterTheFrame)
{
    InputEvent event;
    event.type = kInputEventMouseDown;
    GetInputEventQueue().QueueEvent(event);
    liveengine::RunFrames(1);
    EXPECT_EQ(0u, GetInputEventQueue().GetCount());
}
} // namespace
