// The GUI state, clip and style calls as compiled scripts reach them, and the input queue the
// GUI reads, over the started player.
#include <gtest/gtest.h>
#include <functional>
#include "Runtime/IMGUI/Bindings/Calls/GUICalls.h"
#include "Runtime/IMGUI/Bindings/GUIContentConversion.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/IMGUI/GUITextureDrawing.h"
#include "Runtime/Shaders/Material.h"
#include "tests/support/ConsoleCapture.h"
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
// The level stays loaded between tests; its objects (an animator's records among them, linked by
// self-relative pointers the leak check cannot follow) are unloaded at the end.
::testing::Environment* const s_GUIBindingsLevelUnload = ::testing::AddGlobalTestEnvironment(new liveengine::Environment);

namespace KE = KyrelEngine;
namespace Style = TalvexICall::KyrelEngine_GUIStyle;
namespace Utility = TalvexICall::KyrelEngine_GUIUtility;

// Each test asks for the started player and shares its GUI state and input queue with the others,
// so a test that changes the hot control, colour or current event sets it back before it ends.
class GUIBindings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string text;
        // A fatal failure here keeps the test body from running, and the text filled in by Start
        // says why.
        ASSERT_TRUE(liveengine::Start(&text)) << text;
    }
};

TEST_F(GUIBindings, StyleRecordsAndTheirIndices)
{
    auto* style = TalvexNew<KE::GUIStyle>(TalvexClassOf<KE::GUIStyle>());
    // A new managed style has no native record until Init, and a getter called before that raises
    // instead of reading through null.
    EXPECT_EQ("NullReferenceException: GetRef", liveengine::RaisedBy([&] { Style::get_alignment(style); }));
    Style::Init(style);
    Style::set_alignment(style, 4);
    EXPECT_EQ(4, Style::get_alignment(style));
    GUIStyle& native = *static_cast<GUIStyle*>(style->m_Ptr);
    // State indices run from 0 to 7 and offset indices from 0 to 3; the last of each is checked
    // here, and the first value past it must raise below.
    EXPECT_EQ(&native.m_OnFocused, Style::GetStyleStatePtr(style, 7));
    EXPECT_EQ(&native.m_Overflow, Style::GetRectOffsetPtr(style, 3));
    // Scaled by a record size of four bytes or more, 1 << 30 no longer fits 32 bits, so the index
    // itself has to be checked, not the address made from it. Only the 24 letters of the
    // exception's name are compared.
    for (int index : {-1, 8, 1 << 30})
        EXPECT_EQ("IndexOutOfRangeException", liveengine::RaisedBy([&] { Style::GetStyleStatePtr(style, index); }).substr(0, 24)) << index;
    for (int index : {-1, 4})
        EXPECT_EQ("IndexOutOfRangeException", liveengine::RaisedBy([&] { Style::GetRectOffsetPtr(style, index); }).substr(0, 24)) << index;
    Style::set_name(style, TalvexStringNewUtf16(u"box", 3));
    EXPECT_EQ(EngineString("box"), native.m_Name);
    EXPECT_EQ(EngineString("box"), ScriptingStringToUtf8(Style::get_name(style)));

    // No font of its own: the built-in one draws; the default skin is the built-in file's.
    EXPECT_EQ(nullptr, Style::GetFontInternal(style));
    Font* builtin = GetCurrentFont(native);
    ASSERT_NE(nullptr, builtin);
    Style::SetFontInternal(style, ObjectToScriptingObject(builtin));
    // The style keeps the font as an instance ID, not as a pointer.
    EXPECT_EQ(builtin->GetInstanceID(), native.m_Font.instanceID);
    EXPECT_EQ(ObjectToScriptingObject(GetBuiltinSkin()), Utility::Internal_GetDefaultSkin());
    EXPECT_NE(nullptr, Utility::Internal_GetDefaultSkin());
    Style::Cleanup(style);
    // Cleanup has to cope with a style that was already freed, unlike the getters, which raise
    // without a record.
    Style::Cleanup(style);
    EXPECT_EQ(nullptr, style->m_Ptr);
}

TEST_F(GUIBindings, StateCallsReadAndWriteTheSharedState)
{
    ASSERT_NE(nullptr, GetGUIStatePtr());
    // Control IDs count up in the shared state, so the test compares two neighbours instead of
    // expecting a fixed number. The same arguments still give a new ID.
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
    // White goes back in, or later drawing would keep the half-transparent red.
    KE::Color white{1, 1, 1, 1};
    GUICalls::INTERNAL_set_color(&white);
    EXPECT_TRUE(GUICalls::get_enabled());

    // A disabled GUI reads a mouse-down as ignore.
    GUIState& state = GetGUIState();
    GUIEvent down;
    down.type = kGUIMouseDown;
    state.SetEvent(down);
    // No clip has been entered here, so the flag that lets a mouse event through is set by hand.
    state.clipState.mouseInClip = 1;
    auto* managed = TalvexNew<KE::Event>(TalvexClassOf<KE::Event>());
    TalvexICall::KyrelEngine_Event::Init(managed);
    state.enabled = 0;
    // The type filters read the state's current event, not the record of the event they are called
    // on. That is why a freshly initialised event can answer with the mouse-down once the GUI is
    // enabled again.
    EXPECT_EQ(kGUIIgnore, TalvexICall::KyrelEngine_Event::get_type(managed));
    state.enabled = 1;
    EXPECT_EQ(kGUIMouseDown, TalvexICall::KyrelEngine_Event::GetTypeForControl(managed, 1));
    TalvexICall::KyrelEngine_Event::Cleanup(managed);
    // A default event replaces the mouse-down so that later tests do not see it.
    state.SetEvent(GUIEvent());
}

TEST_F(GUIBindings, EventsOwnTheirRecordsAndPopTheQueue)
{
    namespace EventCalls = TalvexICall::KyrelEngine_Event;
    auto* event = TalvexNew<KE::Event>(TalvexClassOf<KE::Event>());
    // Each of these calls needs the native record, so before Init all four must raise the same
    // exception.
    for (const auto& call : std::vector<std::function<void()>>{[&] { EventCalls::get_rawType(event); }, [&] { EventCalls::Use(event); },
                                                                [&] { EventCalls::get_type(event); }, [&] { EventCalls::PopEvent(event); }})
        EXPECT_EQ("NullReferenceException: GetRef", liveengine::RaisedBy(call));
    EventCalls::Init(event);
    EXPECT_EQ(kGUIIgnore, EventCalls::get_rawType(event));
    EXPECT_EQ("", ScriptingStringToUtf8(EventCalls::get_commandName(event)));

    // An empty queue leaves the event as it was; a queued one is copied and taken.
    GetInputEventQueue().Clear();
    EXPECT_FALSE(EventCalls::PopEvent(event));
    EXPECT_EQ(kGUIIgnore, EventCalls::get_rawType(event));
    InputEvent key;
    key.type = kGUIKeyDown;
    key.character = 'k';
    key.keyCode = 107;
    key.mousePosition = Vector2f(3, 4);
    GetInputEventQueue().QueueEvent(key);
    EXPECT_TRUE(EventCalls::PopEvent(event));
    EXPECT_EQ(0u, GetInputEventQueue().GetCount());
    EXPECT_EQ(kGUIKeyDown, EventCalls::get_rawType(event));
    EXPECT_EQ(u'k', EventCalls::get_character(event));
    // The character and the key code are separate fields, although 'k' and 107 are the same
    // number.
    EXPECT_EQ(107, EventCalls::get_keyCode(event));
    KE::Vector2 position{};
    EventCalls::Internal_GetMousePosition(event, &position);
    EXPECT_EQ(4.0f, position.y);

    // Installed as the GUI's current event, it is what the type filters read; used, it passes
    // every filter as used.
    EventCalls::Internal_SetNativeEvent(event->m_Ptr);
    EXPECT_EQ(kGUIKeyDown, EventCalls::get_type(event));
    EventCalls::Use(event);
    EXPECT_EQ(kGUIUsed, EventCalls::GetTypeForControl(event, 5));
    // Freed, the GUI falls back on its own record.
    EventCalls::Cleanup(event);
    EXPECT_NE(nullptr, &GetGUIState().GetEvent());
    // A default record has type ignore. Key-down or used here would mean that the state still
    // looked at the freed event.
    EXPECT_EQ(kGUIIgnore, GetGUIState().GetEvent().type);
}

TEST_F(GUIBindings, StylesMeasureThroughTheTextCache)
{
    GUIState& state = GetGUIState();
    GUIStyle style;
    // Left 3 and right 4 add 7 to the width, top 1 and bottom 2 add 3 to the height; the sums
    // below use these totals.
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
    // The last argument counts characters, so 2 is the place after "OK" and 0 the place before it.
    EXPECT_GT(GUIStyleDrawing::GetCursorPixelPosition(state, style, rect, content, 2).x,
              GUIStyleDrawing::GetCursorPixelPosition(state, style, rect, content, 0).x);
}

TEST_F(GUIBindings, UnusedInputEventsAreGoneAfterTheFrame)
{
    InputEvent event;
    event.type = kInputEventMouseDown;
    GetInputEventQueue().QueueEvent(event);
    // The test itself never pops the event, so the count can only fall to 0 through the frame that
    // runs here.
    liveengine::RunFrames(1);
    EXPECT_EQ(0u, GetInputEventQueue().GetCount());
}
// Builds the managed content the calls take. A null text stays a null managed string, distinct
// from an empty one, and the image may be left out.
KE::GUIContent* Content(const char16_t* text, KE::Texture* image = nullptr)
{
    auto* content = TalvexNew<KE::GUIContent>(TalvexClassOf<KE::GUIContent>());
    content->m_Text = text ? TalvexStringNewUtf16(text, int32_t(std::char_traits<char16_t>::length(text))) : nullptr;
    content->m_Image = image;
    return content;
}

TEST_F(GUIBindings, ManagedContentConvertsForOneCall)
{
    // One static record: the second conversion overwrites the first; an empty text is null.
    GUIContent& first = MakeTempGUIContent(Content(u"Play"));
    // Read before the next conversion, because first and second refer to the same record and
    // "Play" is gone after it.
    EXPECT_EQ(4, first.text.length);
    GUIContent& second = MakeTempGUIContent(Content(u""));
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(nullptr, second.text.text);
    EXPECT_EQ(0, second.text.length);

    // An image that was destroyed is none.
    auto* texture = static_cast<Texture2D*>(CreateObjectByClassId(kClassID_Texture2D, 0, kMemTexture, kCreateObjectDefault));
    ASSERT_NE(nullptr, texture);
    // The texture is brought up by hand: fields reset, then 4 x 4 storage, then the awake step,
    // all before the managed object is fetched.
    texture->ResetFields();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1));
    texture->AwakeAfterLoad(kDidLoadFromSerializedCopy);
    auto* image = static_cast<KE::Texture*>(ObjectToScriptingObject(texture));
    const int id = texture->GetInstanceID();
    // The converted content names its image by instance ID, with 0 for none.
    EXPECT_EQ(id, MakeTempGUIContent(Content(u"x", image)).image);
    DestroyObjectChecked(texture);
    // The managed image still exists, but its native texture does not, so the conversion has to
    // look the object up and not just test the reference for null.
    EXPECT_EQ(0, MakeTempGUIContent(Content(u"x", image)).image);

    // Capturing has to start before the conversion that logs the message.
    ConsoleCapture console;
    EXPECT_EQ(0, MakeTempGUIContent(nullptr).text.length);
    EXPECT_TRUE(console.Contains("GUIContent is null. Use GUIContent.none.")) << console.Text();
}

TEST_F(GUIBindings, ControlsAndStyleQueriesTakeManagedContent)
{
    namespace GUICalls = TalvexICall::KyrelEngine_GUI;
    GUIState& state = GetGUIState();
    // The calls below take the native style itself, so one on the stack will do and no managed
    // wrapper is needed.
    GUIStyle style;
    KE::Rect rect{10, 10, 80, 20};
    KE::GUIContent* play = Content(u"Play");

    // A click inside: down makes the button hot, up inside clicks it.
    ObjectGUIState object;
    // The same object state serves both passes, since the mouse-up has to find the button that the
    // mouse-down made hot.
    GUIEvent event;
    // Inside the button, which covers x 10 to 90 and y 10 to 30.
    event.mousePosition = Vector2f(20, 15);
    bool clicked = false;
    for (int type : {kGUIMouseDown, kGUIMouseUp})
    {
        event.type = type;
        state.SetEvent(event);
        // Clip and OnGUI nest: the clip is entered first and left last, and both are closed before
        // the next event is installed.
        GUIClip::EnterGUIClip(state.clipState, state.GetEvent());
        state.BeginOnGUI(object);
        // Overwritten on each pass, so what is checked after the loop is the result of the
        // mouse-up.
        clicked = GUICalls::INTERNAL_CALL_DoButton(&rect, play, &style);
        state.EndOnGUI();
        GUIClip::ExitGUIClip(state.clipState, state.GetEvent());
    }
    EXPECT_TRUE(clicked);
    EXPECT_EQ(1, state.changed);
    // A null native style raises the same exception as a wrapper without a record.
    EXPECT_EQ("NullReferenceException: GetRef", liveengine::RaisedBy([&] { GUICalls::INTERNAL_CALL_DoLabel(&rect, play, nullptr); }));
    state.SetEvent(GUIEvent());

    // Measuring through the calls agrees with the native style.
    KE::Vector2 size{};
    Style::Internal_CalcSize(&style, play, &size);
    const Vector2f native = GUIStyleDrawing::CalcSize(state, style, MakeTempGUIContent(play));
    EXPECT_EQ(native.x, size.x);
    EXPECT_GT(size.x, 0.0f);
    float minWidth = 0, maxWidth = 0;
    Style::Internal_CalcMinMaxWidth(&style, play, &minWidth, &maxWidth);
    // The widest the text can use is its unwrapped width, which is what CalcSize returned.
    EXPECT_EQ(size.x, maxWidth);
    // At a width of 200 "Play" does not wrap, so the height is that of the single line measured
    // before.
    EXPECT_EQ(size.y, Style::Internal_CalcHeight(&style, play, 200.0f));
    EXPECT_GT(Style::Internal_GetLineHeight(&style), 0.0f);

    // Windows the list does not hold have a zero rect.
    const KE::Rect none = TalvexICall::KyrelEngine_GUILayoutUtility::Internal_GetWindowRect(12345);
    EXPECT_EQ(0.0f, none.m_Width + none.m_Height + none.m_XMin + none.m_YMin);

    // The blit and blend materials are the built-in shaders' materials, made once.
    Material* blend = ScriptingObjectToObject<Material>(GUICalls::get_blendMaterial());
    ASSERT_NE(nullptr, blend);
    EXPECT_EQ(GetGUIMaterial(kGUIMaterialClip), blend);
    EXPECT_EQ(GetGUIMaterial(kGUIMaterialBlit), ScriptingObjectToObject<Material>(GUICalls::get_blitMaterial()));
    EXPECT_EQ(blend, ScriptingObjectToObject<Material>(GUICalls::get_blendMaterial()));
    EXPECT_TRUE(GUICalls::get_usePageScrollbars());

    Utility::set_systemCopyBuffer(TalvexStringNewUtf16(u"copied", 6));
    EXPECT_EQ(EngineString("copied"), ScriptingStringToUtf8(Utility::get_systemCopyBuffer()));
    // Null is accepted and reads back as an empty string, which also takes the test's text out of
    // the buffer.
    Utility::set_systemCopyBuffer(nullptr);
    EXPECT_EQ(EngineString(""), ScriptingStringToUtf8(Utility::get_systemCopyBuffer()));
}

TEST_F(GUIBindings, StateAndOffsetWrappers)
{
    namespace Offset = TalvexICall::KyrelEngine_RectOffset;
    namespace StateCalls = TalvexICall::KyrelEngine_GUIStyleState;
    auto* offset = TalvexNew<KE::RectOffset>(TalvexClassOf<KE::RectOffset>());
    EXPECT_EQ("NullReferenceException: GetRef", liveengine::RaisedBy([&] { Offset::get_left(offset); }));
    Offset::Init(offset);
    // Four different values, so that a swapped side would show in the results.
    Offset::set_left(offset, 2);
    Offset::set_right(offset, 3);
    Offset::set_top(offset, 4);
    Offset::set_bottom(offset, 5);
    KE::Rect rect{10, 10, 100, 50};
    const KE::Rect added = Offset::INTERNAL_CALL_Add(offset, &rect);
    const KE::Rect removed = Offset::INTERNAL_CALL_Remove(offset, &rect);
    // Add grows the rect outwards: x 10 - 2 = 8, y 10 - 4 = 6, width 100 + 2 + 3 = 105, height 50
    // + 4 + 5 = 59. Remove does the reverse and gives 12, 14, 95 and 41.
    EXPECT_EQ((std::vector<float>{8, 6, 105, 59}), (std::vector<float>{added.m_XMin, added.m_YMin, added.m_Width, added.m_Height}));
    EXPECT_EQ((std::vector<float>{12, 14, 95, 41}), (std::vector<float>{removed.m_XMin, removed.m_YMin, removed.m_Width, removed.m_Height}));
    EXPECT_EQ(5, Offset::get_horizontal(offset));
    EXPECT_EQ(9, Offset::get_vertical(offset));
    Offset::Cleanup(offset);
    EXPECT_EQ(nullptr, offset->m_Ptr);

    auto* state = TalvexNew<KE::GUIStyleState>(TalvexClassOf<KE::GUIStyleState>());
    StateCalls::Init(state);
    // Refers into the record that the wrapper owns, so it may be used only until Cleanup below.
    const GUIStyleState& owned = *static_cast<GUIStyleState*>(state->m_Ptr);
    EXPECT_EQ(0, owned.m_Background.instanceID);
    EXPECT_EQ(1.0f, owned.m_TextColor.a);
    EXPECT_EQ(0.0f, owned.m_TextColor.r);
    EXPECT_EQ(nullptr, StateCalls::GetBackgroundInternal(state));
    KE::Color red{1, 0, 0, 1};
    StateCalls::INTERNAL_set_textColor(state, &red);
    EXPECT_EQ(1.0f, owned.m_TextColor.r);
    StateCalls::Cleanup(state);

    // A wrapper into a style's record leaves the record to the style.
    auto* style = TalvexNew<KE::GUIStyle>(TalvexClassOf<KE::GUIStyle>());
    Style::Init(style);
    auto* into = TalvexNew<KE::GUIStyleState>(TalvexClassOf<KE::GUIStyleState>());
    into->m_Ptr = Style::GetStyleStatePtr(style, 1);
    // The source style marks the record as borrowed; Cleanup then only drops the pointer.
    into->m_SourceStyle = style;
    StateCalls::Cleanup(into);
    EXPECT_EQ(nullptr, into->m_Ptr);
    // Reading the style's own state after the wrapper is gone relies on that record still being
    // alive, and the style frees it afterwards.
    EXPECT_EQ(0, static_cast<GUIStyle*>(style->m_Ptr)->m_Hover.m_Background.instanceID);
    Style::Cleanup(style);
}
} // namespace
