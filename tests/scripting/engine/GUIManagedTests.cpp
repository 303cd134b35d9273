// The managed immediate-mode GUI over the started player: styles and their wrappers, contents,
// skins, the managed event, the GUI frame and the automatic layout. The GUI depth and the
// current event are set on the native GUI state, as the dispatch would.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <vector>
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "scripting/engine/GUILayout.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/engine/Texture.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/InternalCallDoubles.h"
#include "tests/support/LiveEngine.h"

namespace guimanagedtest
{
namespace KE = KyrelEngine;

// A window function's body: notes the id, the GUI depth and the skin current inside it.
struct WindowProbe : TalvexObject { TALVEX_OBJECT(WindowProbe); };
// A run of the probe's body appends two numbers, the id and then the depth, so one window with id
// 7 at depth 1 leaves {7, 1}.
std::vector<int> s_WindowCalls;
KE::GUISkin* s_SkinInWindow = nullptr;
// The body has no return value, so what it saw travels to the test through the two statics above.
void WindowProbe_Body(int32_t id)
{
    s_WindowCalls.push_back(id);
    s_WindowCalls.push_back(KE::GUIUtility_Internal_GetGUIDepth());
    s_SkinInWindow = KE::GUI_get_skin();
}
} // namespace guimanagedtest

TALVEX_CLASS(guimanagedtest::WindowProbe, TalvexObject, "Assembly-CSharp", "GUITests", "WindowProbe", kTalvexTypeAttrPublic)
{
    // Registered as static and public under the name "Body". The window test looks it up by that
    // name with one parameter and binds it with a null target.
    TALVEX_STATIC_METHOD("Body", guimanagedtest::WindowProbe_Body, kTalvexMethodPublic);
}

namespace guimanagedtest
{

// The doubles below answer from these statics, which lets a test change the engine's reply between
// two calls without installing another double.
float s_LineHeight = 14.5f;
float DoubledLineHeight(void*) { return s_LineHeight; }
KE::Vector2 s_Size{40, 20};
// Style and content are ignored, so whatever is measured has the size in s_Size.
void DoubledCalcSize(void*, TalvexObject*, KE::Vector2* out) { *out = s_Size; }
int s_DefaultFontSets = 0;
void CountDefaultFont(TalvexObject*) { ++s_DefaultFontSets; }
// The answer is 42 at a width of exactly 60 and 7 at other widths, so a height of 42 proves which
// width was passed in.
float MeasuredHeight(void*, TalvexObject*, float width) { return width == 60 ? 42.0f : 7.0f; }
void MeasuredMinMax(void*, TalvexObject*, float* lo, float* hi) { *lo = 20; *hi = 90; }
// A small fixed screen of 320 by 480, against which the top-level group's size is cut.
int32_t ScreenWidth() { return 320; }
int32_t ScreenHeight() { return 480; }

class GUIManaged : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string text;
        // A failed start ends SetUp here, before the GUI state is touched, and prints the reason
        // it gave.
        ASSERT_TRUE(liveengine::Start(&text)) << text;
        KE::Event_Internal_MakeMasterEventCurrent();
        // GUI functions such as GUI_get_skin raise an ArgumentException at depth 0, so the tests
        // start as if already inside OnGUI.
        GetGUIState().onGUIDepth = 1;
        GetGUIState().enabled = 1;
        GetGUIState().clipState.mouseInClip = true;
        SetType(KE::EventType_Layout);
    }
    void TearDown() override
    {
        // The GUI state is shared by the tests and outlives them. Depth and the enabled flag are
        // put back even when a test stopped halfway after changing them.
        GetGUIState().onGUIDepth = 0;
        GetGUIState().enabled = 1;
    }
    // Writes to the native state's current event in place, which is how a test moves from one
    // pass, such as Layout, to the next.
    static void SetType(int type) { GetGUIState().GetEvent().type = type; }
    // The managed event carries a pointer to its native record. Returning a reference lets tests
    // write fields directly, past the managed accessors, and the pointer must not be null.
    static GUIEvent& RecordOf(KE::Event* event) { return *static_cast<GUIEvent*>(event->m_Ptr); }
    // The leading :: picks the native style in the global namespace, as opposed to the managed
    // KE::GUIStyle that wraps it.
    static ::GUIStyle& NativeOf(KE::GUIStyle* style) { return *static_cast<::GUIStyle*>(style->m_Ptr); }
    static KE::Rect R(float x, float y, float w, float h) { return KE::Rect{x, y, w, h}; }
    // Position and size are compared separately with gtest's float tolerance of 4 ULPs, so small
    // rounding differences from the layout arithmetic do not fail a test.
    static void ExpectRect(const KE::Rect& expected, const KE::Rect& actual)
    {
        EXPECT_FLOAT_EQ(expected.m_XMin, actual.m_XMin);
        EXPECT_FLOAT_EQ(expected.m_YMin, actual.m_YMin);
        EXPECT_FLOAT_EQ(expected.m_Width, actual.m_Width);
        EXPECT_FLOAT_EQ(expected.m_Height, actual.m_Height);
    }
};

// ---- Styles, offsets and contents -----------------------------------------------------------------
TEST_F(GUIManaged, StyleWrappersOffsetsAndContents)
{
    KE::GUIStyle* style = KE::GUIStyle_New();
    KE::GUIStyleState* normal = KE::GUIStyle_get_normal(style);
    // The state wrapper is created once per style and then reused, so two reads return the same
    // object. Its m_SourceStyle points back to the style.
    EXPECT_EQ(normal, KE::GUIStyle_get_normal(style));
    EXPECT_EQ(style, normal->m_SourceStyle);
    // The wrapper is a view into the style's own native record and holds no copy, so the new
    // colour is read back from the native style.
    KE::GUIStyleState_set_textColor(normal, KE::Color{0.25f, 0.5f, 0.75f, 1});
    EXPECT_FLOAT_EQ(0.5f, static_cast<ColorRGBAf&>(NativeOf(style).m_Normal.m_TextColor).g);
    EXPECT_EQ(KE::GUIStyle_get_margin(style), KE::GUIStyle_get_margin(style));
    // The padding wrapper writes through in the same way: 7 set on it appears in the native
    // padding.
    KE::RectOffset_set_left(KE::GUIStyle_get_padding(style), 7);
    EXPECT_EQ(7, NativeOf(style).m_Padding.left);

    // The arguments are left, right, top and bottom, which makes horizontal 2 + 3 = 5 and vertical
    // 4 + 5 = 9.
    KE::RectOffset* offset = KE::RectOffset_New(2, 3, 4, 5);
    EXPECT_EQ(5, KE::RectOffset_get_horizontal(offset));
    EXPECT_EQ(9, KE::RectOffset_get_vertical(offset));
    // Adding moves the corner out by left and top and grows the size by both sums: x 10 - 2 = 8, y
    // 10 - 4 = 6, width 100 + 5 = 105, height 100 + 9 = 109. Removing undoes exactly that.
    const KE::Rect grown = KE::RectOffset_Add(offset, R(10, 10, 100, 100));
    ExpectRect(R(8, 6, 105, 109), grown);
    ExpectRect(R(10, 10, 100, 100), KE::RectOffset_Remove(offset, grown));

    // Temp hands out one shared content and overwrites its text, so a result is good only until
    // the next Temp call. After the second call both pointers read "two".
    KE::GUIContent* first = KE::GUIContent_Temp(TalvexStringNew("one"));
    KE::GUIContent* second = KE::GUIContent_Temp(TalvexStringNew("two"));
    EXPECT_EQ(first, second);
    EXPECT_EQ("two", TalvexStringToUtf8(second->m_Text));
    // Clearing drops the text from the shared content but keeps the object, so pointers obtained
    // earlier see a null text.
    KE::GUIContent_ClearStaticCache();
    EXPECT_EQ(nullptr, second->m_Text);
    EXPECT_EQ("", TalvexStringToUtf8(KE::GUIContent_get_none()->m_Text));
}

// Line height comes from a double, while the wrapping cases write the native style's fields
// directly.
TEST_F(GUIManaged, LineHeightRoundsAndHeightDependsOnWidthOnlyWhenWrapping)
{
    InternalCallDoubles doubles;
    doubles.Install<"KyrelEngine.GUIStyle::Internal_GetLineHeight">(&DoubledLineHeight);
    KE::GUIStyle* style = KE::GUIStyle_New();
    // Rounding to the nearest whole number gives 15 for 14.5, 14 for 14.49 and 0 for 0.
    for (float native : {14.5f, 14.49f, 0.0f})
    {
        s_LineHeight = native;
        EXPECT_FLOAT_EQ(std::round(native), KE::GUIStyle_get_lineHeight(style)) << native;
    }
    // The comma expression sets the native height before the getter runs. The literal 15 pins the
    // half case without relying on std::round, since rounding halves to even would give 14.
    EXPECT_FLOAT_EQ(15.0f, (s_LineHeight = 14.5f, KE::GUIStyle_get_lineHeight(style)));

    struct Case { bool wrap; float fixedHeight; int imagePosition; bool dependant; };
    // The height depends on the width when word wrap is on, the fixed height is 0 and the image
    // position is not 2. Each of the three false rows breaks one of these conditions, and position
    // 3 shows that 2 is the exception.
    const Case cases[] = {{true, 0, 0, true}, {false, 0, 0, false}, {true, 20, 0, false}, {true, 0, 2, false}, {true, 0, 3, true}};
    for (const Case& c : cases)
    {
        // One style serves all the cases, so the three fields are written on every pass and
        // nothing carries over from the row before.
        NativeOf(style).m_WordWrap = c.wrap;
        NativeOf(style).m_FixedHeight = c.fixedHeight;
        NativeOf(style).m_ImagePosition = c.imagePosition;
        EXPECT_EQ(c.dependant, KE::GUIStyle_get_isHeightDependantOnWidth(style)) << c.wrap << " " << c.fixedHeight << " " << c.imagePosition;
    }
}

// ---- Skins ----------------------------------------------------------------------------------------
TEST_F(GUIManaged, SkinCacheNamesCustomStylesAndTheErrorStyle)
{
    KE::GUISkin* skin = KE::GUISkin_New();
    KE::GUISkin_Apply(skin);
    // Lookup by name ignores case, so "BUTTON" and "Button" both reach the button slot.
    EXPECT_EQ(KE::GUISkin_get_button(skin), KE::GUISkin_FindStyle(skin, TalvexStringNew("BUTTON")));
    EXPECT_EQ(KE::GUISkin_get_button(skin), KE::GUISkin_FindStyle(skin, TalvexStringNew("Button")));

    // A custom style named like a slot replaces it in the cache only.
    KE::GUIStyle* custom = KE::GUIStyle_New();
    KE::GUIStyle_set_name(custom, TalvexStringNew("Label"));
    // Read before the custom styles are installed, to have the original slot style at hand for the
    // comparisons that follow.
    KE::GUIStyle* slot = KE::GUISkin_get_label(skin);
    TalvexArrayOf<KE::GUIStyle*>* customs = TalvexArrayNewOf<KE::GUIStyle*>(1);
    TalvexArraySet(customs, 0, custom);
    KE::GUISkin_set_customStyles(skin, customs);
    EXPECT_EQ(custom, KE::GUISkin_FindStyle(skin, TalvexStringNew("label")));
    EXPECT_EQ(slot, KE::GUISkin_get_label(skin));
    // The enumerator walks the cache: the twenty slots with the custom style in the label's place.
    auto cached = [&] {
        std::vector<KE::GUIStyle*> styles;
        // Walks the cache from its start on each call. MoveNext has to succeed before Current is
        // read, which the loop's order ensures.
        TalvexListEnumerator<KE::GUIStyle*>* walk = KE::GUISkin_GetEnumerator(skin);
        while (TalvexListEnumerator_MoveNext(walk))
            styles.push_back(TalvexListEnumerator_get_Current(walk));
        return styles;
    };
    const std::vector<KE::GUIStyle*> styles = cached();
    // The size is unchanged because the custom style takes over the label's entry. Had it been
    // added under a name of its own, there would be one more.
    EXPECT_EQ(size_t(KE::kGUISkinSlotCount), styles.size());
    EXPECT_EQ(1, std::count(styles.begin(), styles.end(), custom));
    EXPECT_EQ(0, std::count(styles.begin(), styles.end(), slot));
    EXPECT_EQ(1, std::count(styles.begin(), styles.end(), KE::GUISkin_get_button(skin)));
    // A skin without its cache builds it first.
    KE::GUISkin* fresh = KE::GUISkin_New();
    // Dropping the cache by hand forces GetEnumerator to rebuild it before walking.
    fresh->styles = nullptr;
    TalvexListEnumerator<KE::GUIStyle*>* first = KE::GUISkin_GetEnumerator(fresh);
    // Asserted because Current has a meaning only after a successful MoveNext. The first entry of
    // the rebuilt cache is the box style.
    ASSERT_TRUE(TalvexListEnumerator_MoveNext(first));
    EXPECT_EQ(fresh->m_box, TalvexListEnumerator_get_Current(first));

    // A new label style takes the slot's name.
    KE::GUISkin_set_customStyles(skin, TalvexArrayNewOf<KE::GUIStyle*>(1));
    KE::GUIStyle* label = KE::GUIStyle_New();
    KE::GUISkin_set_label(skin, label);
    EXPECT_EQ("label", TalvexStringToUtf8(KE::GUIStyle_get_name(label)));

    // The capture must exist before the first failed lookup, or the message about 'nothing' would
    // not be in its text.
    ConsoleCapture console;
    // A failed lookup does not return null. Unknown names share one error style, the same object
    // that GUISkin_get_error returns.
    KE::GUIStyle* missing = KE::GUISkin_GetStyle(skin, TalvexStringNew("nothing"));
    EXPECT_EQ(missing, KE::GUISkin_GetStyle(skin, TalvexStringNew("nothing else")));
    EXPECT_EQ(missing, KE::GUISkin_get_error());
    EXPECT_NE(std::string::npos, console.Text().find("Unable to find style 'nothing'")) << console.Text();
    // The error style shows itself by red text, with red 1 and green 0, and by stretching in
    // height.
    EXPECT_FLOAT_EQ(1.0f, static_cast<ColorRGBAf&>(NativeOf(missing).m_Normal.m_TextColor).r);
    EXPECT_FLOAT_EQ(0.0f, static_cast<ColorRGBAf&>(NativeOf(missing).m_Normal.m_TextColor).g);
    EXPECT_TRUE(NativeOf(missing).m_StretchHeight);
}

TEST_F(GUIManaged, OnlyTheCurrentSkinsFontBecomesTheDefault)
{
    InternalCallDoubles doubles;
    doubles.Install<"KyrelEngine.GUIStyle::SetDefaultFont">(&CountDefaultFont);
    KE::GUISkin* skin = KE::GUISkin_New();
    KE::GUISkin* other = KE::GUISkin_New();
    KE::GUISkin_MakeCurrent(skin);
    // The default skin's font serves as a real, non-null font for both skins.
    KE::Font* font = KE::GUISkin_get_font(KE::GUIUtility_GetDefaultSkin());
    ASSERT_NE(nullptr, font);
    // Reset here because MakeCurrent and the default skin's loading above may already have sent a
    // font to the engine.
    s_DefaultFontSets = 0;
    // `other` is not the current skin, so storing a font in it must not reach the engine. The same
    // call on `skin`, which is current, does.
    KE::GUISkin_set_font(other, font);
    EXPECT_EQ(0, s_DefaultFontSets);
    KE::GUISkin_set_font(skin, font);
    EXPECT_EQ(1, s_DefaultFontSets);
    // The same default font again (every GUI call makes its skin current) reaches the engine once.
    KE::GUISkin_MakeCurrent(skin);
    KE::GUISkin_MakeCurrent(other);
    EXPECT_EQ(1, s_DefaultFontSets);
    // At this point `other` is current, so clearing the font of `skin` sends nothing yet. Making
    // `skin` current then passes the changed font on, which raises the count from 1 to 2.
    KE::GUISkin_set_font(skin, nullptr);
    KE::GUISkin_MakeCurrent(skin);
    EXPECT_EQ(2, s_DefaultFontSets);
}

// ---- Events ---------------------------------------------------------------------------------------
TEST_F(GUIManaged, EventsTypesEqualityAndUse)
{
    KE::Event* fresh = KE::Event_New();
    // A new event starts with type Ignore and the mouse at zero, before anything has been copied
    // into it.
    EXPECT_EQ(KE::EventType_Ignore, KE::Event_get_rawType(fresh));
    EXPECT_FLOAT_EQ(0.0f, KE::Event_get_mousePosition(fresh).x);
    EXPECT_EQ("", TalvexStringToUtf8(KE::Event_get_commandName(fresh)));

    // A disabled GUI hides input types from type, isMouse and isKey.
    RecordOf(fresh).type = KE::EventType_MouseDown;
    EXPECT_TRUE(KE::Event_get_isMouse(fresh));
    GetGUIState().enabled = 0;
    EXPECT_EQ(KE::EventType_Ignore, KE::Event_get_type(fresh));
    EXPECT_FALSE(KE::Event_get_isMouse(fresh));
    // Enabled again so that the type reads further down do not go through the filter of a disabled
    // GUI.
    GetGUIState().enabled = 1;

    KE::Event* a = KE::Event_New();
    KE::Event* b = KE::Event_New();
    struct Case { int type; float ax, bx; uint16_t aChar, bChar; bool equal; };
    // Mouse events compare positions with a small tolerance: a difference of 0.000009 counts as
    // equal and 0.00002 does not. Repaint events are unequal even when their fields match.
    const Case cases[] = {
        {KE::EventType_KeyDown, 0, 0, 'a', 'b', true},           // key equality ignores the character
        {KE::EventType_MouseDown, 0, 0.000009f, 0, 0, true},
        {KE::EventType_MouseDown, 0, 0.00002f, 0, 0, false},
        {KE::EventType_Repaint, 0, 0, 0, 0, false},
    };
    for (const Case& c : cases)
    {
        // Both records are reset first, so a case differs just in the fields set below and
        // inherits nothing from the row before.
        RecordOf(a) = GUIEvent{};
        RecordOf(b) = GUIEvent{};
        RecordOf(a).type = RecordOf(b).type = c.type;
        RecordOf(a).keyCode = RecordOf(b).keyCode = 97;
        RecordOf(a).mousePosition.x = c.ax;
        RecordOf(b).mousePosition.x = c.bx;
        RecordOf(a).character = c.aChar;
        RecordOf(b).character = c.bChar;
        EXPECT_EQ(c.equal, KE::Event_Equals(a, b)) << c.type << " " << c.bx;
        // Equal key events must hash alike. Their characters 'a' and 'b' differ here, so the
        // character cannot take part in the hash.
        if (c.equal && c.type == KE::EventType_KeyDown)
        {
            EXPECT_EQ(KE::Event_GetHashCode(a), KE::Event_GetHashCode(b));
        }
    }
    // The comma operands run left to right: type and character are set before the text is made.
    // The key code 97 is still there from the last case, and with a character of 0 the text shows
    // the key code.
    EXPECT_EQ("Event:KeyDown   Modifiers:None   KeyCode:97", (RecordOf(a).type = 4, RecordOf(a).character = 0, TalvexStringToUtf8(KE::Event_ToString(a))));

    // Using an event changes the stored type itself, so the raw type reads Used as well as the
    // filtered one.
    KE::Event_Use(a);
    EXPECT_EQ(KE::EventType_Used, KE::Event_get_type(a));
    EXPECT_EQ(KE::EventType_Used, KE::Event_get_rawType(a));

    // Set to a recognisable type beforehand: a pop from the empty queue returns false and must
    // leave the event it was given untouched.
    RecordOf(b).type = KE::EventType_KeyUp;
    EXPECT_FALSE(KE::Event_PopEvent(b)) << "the queue is empty between frames";
    EXPECT_EQ(KE::EventType_KeyUp, KE::Event_get_rawType(b));
    EXPECT_EQ("NullReferenceException: GetRef", liveengine::RaisedBy([] { KE::Event_PopEvent(nullptr); }));
}

// ---- The GUI frame --------------------------------------------------------------------------------
TEST_F(GUIManaged, FrameSkinStateObjectsAndExitExceptions)
{
    // A null skin stands for the default one, so the getter returns the default skin and not null.
    KE::GUI_set_skin(nullptr);
    EXPECT_EQ(KE::GUIUtility_GetDefaultSkin(), KE::GUI_get_skin());
    // Depth 0 means outside OnGUI, where the getter raises. The depth goes back to 1 afterwards
    // for the calls that follow.
    GetGUIState().onGUIDepth = 0;
    EXPECT_EQ("ArgumentException: You can only call GUI functions from inside OnGUI.", liveengine::RaisedBy([] { KE::GUI_get_skin(); }));
    GetGUIState().onGUIDepth = 1;

    // A state object is kept per control id. Asking again with the same type returns it, while
    // asking with another type replaces it, so the third request creates a new GUIContent.
    TalvexObject* first = KE::GUIUtility_GetStateObject(KE::TypeOf<KE::GUIContent>(), 4242);
    EXPECT_EQ(first, KE::GUIUtility_GetStateObject(KE::TypeOf<KE::GUIContent>(), 4242));
    TalvexObject* other = KE::GUIUtility_GetStateObject(KE::TypeOf<KE::GUISettings>(), 4242);
    EXPECT_EQ(TalvexClassOf<KE::GUISettings>(), TalvexObjectGetClass(other));
    EXPECT_NE(first, KE::GUIUtility_GetStateObject(KE::TypeOf<KE::GUIContent>(), 4242)) << "the first object is gone";

    TalvexException* exit = static_cast<TalvexException*>(TalvexNew<KE::ExitGUIException>(TalvexClassOf<KE::ExitGUIException>()));
    TalvexException* outer = static_cast<TalvexException*>(TalvexNew<TalvexArgumentException>(TalvexClassOf<TalvexArgumentException>()));
    // An exit exception counts as the end of the GUI whether it comes directly or as an inner
    // exception. The same outer exception gives false before its innerException is set and true
    // after, and null gives false.
    EXPECT_TRUE(KE::GUIUtility_EndGUIFromException(exit));
    EXPECT_FALSE(KE::GUIUtility_EndGUIFromException(outer));
    outer->innerException = exit;
    EXPECT_TRUE(KE::GUIUtility_EndGUIFromException(outer));
    EXPECT_FALSE(KE::GUIUtility_EndGUIFromException(nullptr));
}

TEST_F(GUIManaged, BeginGUIWithoutLayoutTouchesNoCacheAndEndGUIRunsLayoutOnlyInLayout)
{
    KE::GUILayoutUtilityStatics* layout = KE::GUILayoutUtility_Statics();
    // The caches are class statics: a repeated run starts from the one the last run left.
    TalvexDictionary_Remove(layout->storedLayouts, 9001);
    // The last argument turns layout off, so beginning the frame must not create an entry for id
    // 9001. EndGUI then selects the script's cache by its id, which does create one.
    KE::GUIUtility_BeginGUI(0, 9001, 0);
    EXPECT_FALSE(TalvexDictionary_ContainsKey(layout->storedLayouts, 9001));
    KE::GUIUtility_EndGUI(0);
    EXPECT_TRUE(TalvexDictionary_ContainsKey(layout->storedLayouts, 9001)) << "EndGUI reselects the script's cache";
    EXPECT_NE(KE::GUILayoutUtility_SelectIDList(9001, false), KE::GUILayoutUtility_SelectIDList(9001, true)) << "windows have caches of their own";
    EXPECT_NE(KE::GUILayoutUtility_SelectIDList(9001, false), KE::GUILayoutUtility_SelectIDList(9003, false));

    InternalCallDoubles doubles;
    doubles.Install<"KyrelEngine.GUIStyle::Internal_CalcSize">(&DoubledCalcSize);
    doubles.Install<"KyrelEngine.Screen::get_width">(&ScreenWidth);
    doubles.Install<"KyrelEngine.Screen::get_height">(&ScreenHeight);
    // Set again because the size is a static that another test could have changed.
    s_Size = KE::Vector2{40, 20};
    KE::GUIStyle* style = KE::GUIStyle_New();
    // The order matters: the Layout pass records the control and EndGUI places it, then the
    // Repaint pass replays the same calls and reads the rectangle. Both passes use id 9002, so the
    // second finds what the first recorded.
    for (int type : {KE::EventType_Layout, KE::EventType_Repaint})
    {
        SetType(type);
        KE::GUIUtility_BeginGUI(0, 9002, 1);
        // During Layout no position is known yet, so GetRect records the entry and returns the
        // placeholder rectangle (0, 0, 1, 1).
        const KE::Rect rect = KE::GUILayoutUtility_GetRect(KE::GUIContent_Temp(TalvexStringNew("x")), style);
        if (type == KE::EventType_Layout)
            ExpectRect(R(0, 0, 1, 1), rect);
        else
        {
            ExpectRect(R(0, 0, 40, 20), rect);  // the top-level group is only as wide as its content
            // A replay that asks for more than the layout recorded.
            EXPECT_EQ("ArgumentException: Getting control 1's position in a group with only 1 controls when doing Repaint",
                      liveengine::RaisedBy([&] { KE::GUILayoutUtility_GetRect(KE::GUIContent_Temp(TalvexStringNew("y")), style); }));
        }
        KE::GUIUtility_EndGUI(1);
    }
    // For a used event GetRect returns the placeholder without consulting the recorded entries, so
    // an extra call does not raise as it does during Repaint.
    SetType(KE::EventType_Used);
    ExpectRect(R(0, 0, 1, 1), KE::GUILayoutUtility_GetRect(KE::GUIContent_Temp(TalvexStringNew("z")), style));
    // The space style is one shared object whose getter switches stretchWidth off again. The comma
    // expression turns it on in between, and the last check reads false.
    EXPECT_EQ(KE::GUILayoutUtility_get_spaceStyle(), (KE::GUIStyle_set_stretchWidth(KE::GUILayoutUtility_get_spaceStyle(), true),
                                                      KE::GUILayoutUtility_get_spaceStyle()));
    EXPECT_FALSE(KE::GUIStyle_get_stretchWidth(KE::GUILayoutUtility_get_spaceStyle()));
}

// A script without layout calls: its empty top-level group spans the padding of its style, cut to
// the screen, as the group's own passes place it.
TEST_F(GUIManaged, AnEmptyTopLevelGroupSpansItsPadding)
{
    InternalCallDoubles doubles;
    doubles.Install<"KyrelEngine.Screen::get_width">(&ScreenWidth);
    doubles.Install<"KyrelEngine.Screen::get_height">(&ScreenHeight);
    // The style returned by get_none is shared, so its padding is saved here and written back at
    // the end of the test to keep these numbers out of other tests.
    KE::RectOffset* padding = KE::GUIStyle_get_padding(KE::GUIStyle_get_none());
    const int saved[4] = {KE::RectOffset_get_left(padding), KE::RectOffset_get_right(padding), KE::RectOffset_get_top(padding),
                          KE::RectOffset_get_bottom(padding)};
    KE::RectOffset_set_left(padding, 3);
    KE::RectOffset_set_right(padding, 4);
    KE::RectOffset_set_top(padding, 500); // taller than the screen
    KE::RectOffset_set_bottom(padding, 6);
    SetType(KE::EventType_Layout);
    // Layout is on and the event is Layout, so EndGUI places the top-level group although nothing
    // was added to it.
    KE::GUIUtility_BeginGUI(0, 9005, 1);
    KE::GUIUtility_EndGUI(1);
    KE::GUILayoutGroup* top = KE::GUILayoutUtility_SelectIDList(9005, false)->topLevel;
    // Copied out before the passes below run, because they write their results into the same group
    // object.
    const KE::Rect rect = top->rect;
    const float measured[4] = {top->minWidth, top->maxWidth, top->minHeight, top->maxHeight};
    const int32_t stretch[2] = {top->stretchWidth, top->stretchHeight};
    // The width is 3 + 4 = 7, well under 320. The height is 500 + 6 = 506, cut to the screen's
    // 480, while maxHeight keeps the uncut 506.
    ExpectRect(R(0, 0, 7, 480), rect);
    EXPECT_FLOAT_EQ(7, measured[0]);
    EXPECT_FLOAT_EQ(506, measured[3]);
    // The group's own passes agree.
    KE::GUILayoutEntry_CalcWidth(top);
    // The measure of an axis has to come before its placement, since the limit passed here reads
    // the maxWidth just computed.
    KE::GUILayoutEntry_SetHorizontal(top, 0, std::min(320.0f, top->maxWidth));
    KE::GUILayoutEntry_CalcHeight(top);
    KE::GUILayoutEntry_SetVertical(top, 0, std::min(480.0f, top->maxHeight));
    ExpectRect(top->rect, rect);
    EXPECT_EQ(top->minWidth, measured[0]);
    EXPECT_EQ(top->maxWidth, measured[1]);
    EXPECT_EQ(top->minHeight, measured[2]);
    EXPECT_EQ(top->maxHeight, measured[3]);
    EXPECT_EQ(top->stretchWidth, stretch[0]);
    EXPECT_EQ(top->stretchHeight, stretch[1]);
    // The left, right, top and bottom values go back in the order in which they were saved.
    KE::RectOffset_set_left(padding, saved[0]);
    KE::RectOffset_set_right(padding, saved[1]);
    KE::RectOffset_set_top(padding, saved[2]);
    KE::RectOffset_set_bottom(padding, saved[3]);
}

TEST_F(GUIManaged, GenericStackAndBuiltinResources)
{
    KyrelEngineInternal::GenericStack* stack = KyrelEngineInternal::GenericStack_New();
    // Pushes 0 to 5, so Pop yields 5 and removes it. Peek then yields 4 and leaves it on the
    // stack.
    for (int i = 0; i < 6; ++i)
        KyrelEngineInternal::GenericStack_Push(stack, TalvexBox<int32_t>(i));
    EXPECT_EQ(5, *static_cast<int32_t*>(TalvexObjectUnbox(KyrelEngineInternal::GenericStack_Pop(stack))));
    EXPECT_EQ(4, *static_cast<int32_t*>(TalvexObjectUnbox(KyrelEngineInternal::GenericStack_Peek(stack))));
    // After Clear, both Pop and Peek raise on the empty stack instead of returning null.
    KyrelEngineInternal::GenericStack_Clear(stack);
    EXPECT_EQ("InvalidOperationException: Stack empty.", liveengine::RaisedBy([&] { KyrelEngineInternal::GenericStack_Pop(stack); }));
    EXPECT_EQ("InvalidOperationException: Stack empty.", liveengine::RaisedBy([&] { KyrelEngineInternal::GenericStack_Peek(stack); }));

    EXPECT_NE(nullptr, KE::Resources_GetBuiltinResource(KE::TypeOf<KE::Font>(), TalvexStringNew("Arial.ttf")));
    // An unknown built-in name gives null and raises nothing.
    EXPECT_EQ(nullptr, KE::Resources_GetBuiltinResource(KE::TypeOf<KE::Font>(), TalvexStringNew("missing.ttf")));
}

TEST_F(GUIManaged, DeclaredWindowsRunTheirFunctionsWithTheirSkin)
{
    // The lookup asks for one parameter, the window id. The body is static, so the delegate needs
    // no target object.
    const TalvexMethod* body = TalvexClassGetMethodFromName(TalvexClassOf<WindowProbe>(), "Body", 1);
    auto* function = static_cast<KE::WindowFunction*>(TalvexDelegateNew(TalvexClassOf<KE::WindowFunction>(), nullptr, body));
    KE::GUISkin* skin = KE::GUISkin_New();
    KE::GUIStyle* style = KE::GUIStyle_New();
    GUIState& state = GetGUIState();
    // The log is a static, so entries from an earlier run of the test would otherwise stay in
    // front of {7, 1}.
    s_WindowCalls.clear();
    ObjectGUIState script;
    state.onGUIDepth = 0;  // the script's own call, as the dispatch opens it
    state.BeginOnGUI(script);
    // Windows are declared between BeginWindows and EndWindows. The checks come after EndWindows,
    // when the declared window's function must have run.
    GUIWindows::BeginWindows(state);
    KE::Rect rect = R(10, 10, 100, 80);
    TalvexICall::KyrelEngine_GUI::INTERNAL_CALL_DoWindow(7, &rect, function, KE::GUIContent_Temp(TalvexStringNew("Title")), style, skin, false);
    state.EndOnGUI();
    GUIWindows::EndWindows(state);
    EXPECT_EQ((std::vector<int>{7, 1}), s_WindowCalls) << "the window's function ran at GUI depth 1";
    // The skin handed to DoWindow is the one current inside the window's function, not the default
    // skin.
    EXPECT_EQ(skin, s_SkinInWindow);
    GUIWindows::ReleaseHandles(state);
}

// ---- Layout entries and groups --------------------------------------------------------------------
KE::GUILayoutGroup* Row(std::initializer_list<KE::GUILayoutEntry*> children)
{
    KE::GUILayoutGroup* group = KE::GUILayoutGroup_New();
    // Switched to horizontal so that the children lie side by side, in the order in which they are
    // passed.
    group->isVertical = false;
    for (KE::GUILayoutEntry* child : children)
        KE::GUILayoutGroup_Add(group, child);
    return group;
}

KE::GUILayoutEntry* Leaf(float minWidth, float maxWidth, KE::GUIStyle* style = nullptr)
{
    // The height is fixed at 10 by equal minimum and maximum, so tests that use a leaf vary the
    // width alone. A null style means no margins of its own.
    return KE::GUILayoutEntry_New(minWidth, maxWidth, 10, 10, style);
}

void Place(KE::GUILayoutGroup* group, float x, float width)
{
    // Measuring comes first: SetHorizontal shares out the width from the minimum and maximum that
    // CalcWidth gathers from the children.
    KE::GUILayoutEntry_CalcWidth(group);
    KE::GUILayoutEntry_SetHorizontal(group, x, width);
}

TEST_F(GUIManaged, HorizontalGroupsShareWidthByRatioStretchAndMargins)
{
    struct Case { float width; int firstStretch; float x0, w0, x1, w1; };
    // The pair needs 20 at least and 40 at most. A width of 30 lies halfway, so both get 10 + 0.5
    // * 10 = 15. A width of 50 leaves 10 over the maximum, which goes to the stretching child: 20
    // + 10 = 30, with the other at x 30 and width 20.
    const Case cases[] = {{30, 0, 0, 15, 15, 15}, {50, 1, 0, 30, 30, 20}};
    for (const Case& c : cases)
    {
        KE::GUILayoutEntry* a = Leaf(10, 20);
        KE::GUILayoutEntry* b = Leaf(10, 20);
        a->stretchWidth = c.firstStretch;
        b->stretchWidth = 0;
        Place(Row({a, b}), 0, c.width);
        EXPECT_FLOAT_EQ(c.x0, a->rect.m_XMin);
        EXPECT_FLOAT_EQ(c.w0, a->rect.m_Width);
        EXPECT_FLOAT_EQ(c.x1, b->rect.m_XMin);
        EXPECT_FLOAT_EQ(c.w1, b->rect.m_Width);
    }
    // Rounding halves away from zero.
    for (float x : {10.5f, -0.5f})
    {
        // 10.5 becomes 11 and -0.5 becomes -1. Rounding halves to even would give 10 and 0
        // instead.
        KE::GUILayoutEntry* a = Leaf(10, 10);
        Place(Row({a}), x, 10);
        EXPECT_FLOAT_EQ(std::round(x), a->rect.m_XMin) << x;
    }
    // Margins 4 and 6 between neighbours give 6; the first child's left margin does not move it.
    KE::GUIStyle* left = KE::GUIStyle_New();
    KE::GUIStyle* right = KE::GUIStyle_New();
    KE::RectOffset_set_right(KE::GUIStyle_get_margin(left), 4);
    KE::RectOffset_set_left(KE::GUIStyle_get_margin(left), 3);
    KE::RectOffset_set_left(KE::GUIStyle_get_margin(right), 6);
    KE::GUILayoutEntry* a = Leaf(10, 10, left);
    KE::GUILayoutEntry* b = Leaf(10, 10, right);
    KE::GUILayoutGroup* row = Row({a, b});
    // The width 26 is exactly 10 + 6 + 10, so there is no slack to share and the second child
    // lands at 16.
    Place(row, 0, 26);
    EXPECT_FLOAT_EQ(0, a->rect.m_XMin);
    EXPECT_FLOAT_EQ(16, b->rect.m_XMin);
    // The unstyled group hands the outer margins on as its own.
    KE::RectOffset* margin = KE::GUILayoutEntry_get_margin(row);
    // The 3 is the first child's left margin and the 0 the last child's right margin. The inner
    // margins 4 and 6 do not show up here, and a second read returns the same offset object.
    EXPECT_EQ(3, KE::RectOffset_get_left(margin));
    EXPECT_EQ(0, KE::RectOffset_get_right(margin));
    EXPECT_EQ(margin, KE::GUILayoutEntry_get_margin(row));
}

TEST_F(GUIManaged, GroupMeasuringOptionsAndEdgeCases)
{
    // An empty group measures its padding, whatever width option it has.
    KE::GUIStyle* padded = KE::GUIStyle_New();
    KE::RectOffset_set_left(KE::GUIStyle_get_padding(padded), 3);
    KE::RectOffset_set_right(KE::GUIStyle_get_padding(padded), 4);
    KE::GUILayoutGroup* empty = KE::GUILayoutGroup_New();
    KE::GUILayoutEntry_set_style(empty, padded);
    TalvexArrayOf<KE::GUILayoutOption*>* fixed = TalvexArrayNewOf<KE::GUILayoutOption*>(1);
    // The value is boxed as a float, the type ApplyOptions casts it to.
    TalvexArraySet(fixed, 0, KE::GUILayoutOption_New(KE::GUILayoutOptionType_fixedWidth, TalvexBox<float>(50)));
    KE::GUILayoutEntry_ApplyOptions(empty, fixed);
    KE::GUILayoutEntry_CalcWidth(empty);
    // The padding alone counts, 3 + 4 = 7, and not the 50 asked for by the option.
    EXPECT_FLOAT_EQ(7, empty->minWidth);
    EXPECT_FLOAT_EQ(7, empty->maxWidth);
    EXPECT_TRUE(empty->userSpecifiedHeight) << "a width option sets the height flag";
    EXPECT_FALSE(empty->userSpecifiedWidth);

    // Ignored option types change nothing; a value of the wrong type is an invalid cast.
    KE::GUILayoutEntry* entry = Leaf(10, 20);
    for (KE::GUILayoutOptionType type : {KE::GUILayoutOptionType_alignMiddle, KE::GUILayoutOptionType_equalSize})
    {
        TalvexArrayOf<KE::GUILayoutOption*>* options = TalvexArrayNewOf<KE::GUILayoutOption*>(1);
        // The 99 differs from both limits of the entry, so applying it by mistake would show in
        // minWidth or maxWidth.
        TalvexArraySet(options, 0, KE::GUILayoutOption_New(type, TalvexBox<float>(99)));
        KE::GUILayoutEntry_ApplyOptions(entry, options);
        EXPECT_FLOAT_EQ(10, entry->minWidth);
        EXPECT_FLOAT_EQ(20, entry->maxWidth);
    }
    TalvexArrayOf<KE::GUILayoutOption*>* wrong = TalvexArrayNewOf<KE::GUILayoutOption*>(1);
    TalvexArraySet(wrong, 0, KE::GUILayoutOption_New(KE::GUILayoutOptionType_fixedWidth, TalvexBox<int32_t>(5)));
    // The boxed int is not converted to a float. The comparison takes the first 20 characters, the
    // length of "InvalidCastException", and so leaves out the message text.
    EXPECT_EQ("InvalidCastException", liveengine::RaisedBy([&] { KE::GUILayoutEntry_ApplyOptions(entry, wrong); }).substr(0, 20));

    // A top margin does not make a horizontal group taller than its tallest child.
    KE::GUIStyle* topMargin = KE::GUIStyle_New();
    KE::RectOffset_set_top(KE::GUIStyle_get_margin(topMargin), 5);
    // The children are 12 and 8 tall. The result has to be 12, and adding the top margin of 5
    // would make it 17.
    KE::GUILayoutGroup* row = Row({KE::GUILayoutEntry_New(10, 10, 12, 12, topMargin), KE::GUILayoutEntry_New(10, 10, 8, 8, nullptr)});
    KE::GUILayoutEntry_CalcWidth(row);
    KE::GUILayoutEntry_CalcHeight(row);
    EXPECT_FLOAT_EQ(12, row->minHeight);

    // GetLast right after entering a group.
    ConsoleCapture console;
    // With the cursor back at the start no entry has been handed out, so GetLast logs a message
    // and returns the placeholder rectangle.
    KE::GUILayoutGroup_ResetCursor(row);
    ExpectRect(R(0, 0, 1, 1), KE::GUILayoutGroup_GetLast(row));
    EXPECT_NE(std::string::npos, console.Text().find("GetLast immediately")) << console.Text();
}

TEST_F(GUIManaged, ScrollGroupsAndWordWrapSizers)
{
    KE::GUIScrollGroup* scroll = KE::GUIScrollGroup_New();
    scroll->isVertical = false;
    KE::GUILayoutEntry* wide = Leaf(500, 500);
    KE::GUILayoutGroup_Add(scroll, wide);
    KE::GUILayoutEntry_CalcWidth(scroll);
    // A scroll group can be narrower than its content, so its minimum is 32 although the child
    // needs 500.
    EXPECT_FLOAT_EQ(32, scroll->minWidth);
    // The content keeps its 500 in a space of 200, so the horizontal scrollbar is needed. The
    // group itself takes 200 and clientWidth records the 500.
    KE::GUILayoutEntry_SetHorizontal(scroll, 0, 200);
    EXPECT_TRUE(scroll->needsHorizontalScrollbar);
    EXPECT_FLOAT_EQ(500, wide->rect.m_Width);
    EXPECT_FLOAT_EQ(200, scroll->rect.m_Width);
    EXPECT_FLOAT_EQ(500, scroll->clientWidth);

    KE::GUIScrollGroup* fixedScroll = KE::GUIScrollGroup_New();
    KE::GUILayoutGroup_Add(fixedScroll, Leaf(500, 500));
    TalvexArrayOf<KE::GUILayoutOption*>* fixed = TalvexArrayNewOf<KE::GUILayoutOption*>(1);
    TalvexArraySet(fixed, 0, KE::GUILayoutOption_New(KE::GUILayoutOptionType_fixedWidth, TalvexBox<float>(150)));
    KE::GUILayoutEntry_ApplyOptions(fixedScroll, fixed);
    KE::GUILayoutEntry_CalcWidth(fixedScroll);
    // A fixed width wins over the content and the scroll minimum: both limits become 150 and
    // stretching is off.
    EXPECT_FLOAT_EQ(150, fixedScroll->minWidth);
    EXPECT_FLOAT_EQ(150, fixedScroll->maxWidth);
    EXPECT_EQ(0, fixedScroll->stretchWidth);

    // Content taller than the space: the content is narrowed by the vertical scrollbar (fixed
    // width 15, left margin 2) and its heights measured again before they are placed.
    KE::GUIStyle* bar = KE::GUIStyle_New();
    static_cast<::GUIStyle*>(bar->m_Ptr)->m_FixedWidth = 15;
    KE::RectOffset_set_left(KE::GUIStyle_get_margin(bar), 2);
    KE::GUIScrollGroup* tall = KE::GUIScrollGroup_New();
    tall->verticalScrollbar = bar;
    KE::GUILayoutEntry* content = KE::GUILayoutEntry_New(50, 200, 300, 300, nullptr);
    content->stretchWidth = 1;
    KE::GUILayoutGroup_Add(tall, content);
    KE::GUILayoutEntry_CalcWidth(tall);
    KE::GUILayoutEntry_SetHorizontal(tall, 0, 100);
    // Heights are not measured yet, so the content still gets the full 100 here.
    EXPECT_FLOAT_EQ(100, content->rect.m_Width);
    KE::GUILayoutEntry_CalcHeight(tall);
    // Placing 300 of content in a height of 100 brings in the vertical bar, which takes 15 + 2 =
    // 17 of the width. The content is laid out again at 100 - 17 = 83, while the group's own
    // rectangle stays 100 wide.
    KE::GUILayoutEntry_SetVertical(tall, 0, 100);
    EXPECT_FLOAT_EQ(83, tall->clientWidth);
    EXPECT_FLOAT_EQ(83, content->rect.m_Width);
    EXPECT_FLOAT_EQ(100, tall->rect.m_Width);
    EXPECT_FLOAT_EQ(300, tall->clientHeight);

    // A wrapped label without options is as tall as its text at the width it was given.
    InternalCallDoubles doubles;
    doubles.Install<"KyrelEngine.GUIStyle::Internal_CalcHeight">(&MeasuredHeight);
    doubles.Install<"KyrelEngine.GUIStyle::Internal_CalcMinMaxWidth">(&MeasuredMinMax);
    KE::GUIWordWrapSizer* free = KE::GUIWordWrapSizer_New(KE::GUIStyle_New(), KE::GUIContent_New(TalvexStringNew("wrapped")), nullptr);
    KE::GUILayoutEntry_CalcWidth(free);
    EXPECT_FLOAT_EQ(20, free->minWidth);
    EXPECT_FLOAT_EQ(90, free->maxWidth);
    // The width must be set before the height is measured. 60 lies between the limits 20 and 90,
    // and it is the one width for which the double answers 42.
    KE::GUILayoutEntry_SetHorizontal(free, 0, 60);
    KE::GUILayoutEntry_CalcHeight(free);
    EXPECT_FLOAT_EQ(42, free->minHeight);
    EXPECT_FLOAT_EQ(42, free->maxHeight);

    // A fixed-height wrapped label is not measured for height.
    KE::GUIStyle* style = KE::GUIStyle_New();
    TalvexArrayOf<KE::GUILayoutOption*>* height = TalvexArrayNewOf<KE::GUILayoutOption*>(1);
    TalvexArraySet(height, 0, KE::GUILayoutOption_New(KE::GUILayoutOptionType_fixedHeight, TalvexBox<float>(33)));
    KE::GUIWordWrapSizer* sizer = KE::GUIWordWrapSizer_New(style, KE::GUIContent_New(TalvexStringNew("wrapped")), height);
    KE::GUILayoutEntry_CalcHeight(sizer);
    // The double answers 42 or 7, so 33 in both limits can only come from the option.
    EXPECT_FLOAT_EQ(33, sizer->minHeight);
    EXPECT_FLOAT_EQ(33, sizer->maxHeight);
}
// The default skin is the built-in file's: its twenty styles by their names, each background a
// generated texture of the file, the built-in font, and a label that wraps.
TEST_F(GUIManaged, TheDefaultSkinIsTheBuiltinOneWithItsStylesTexturesAndFont)
{
    KE::GUISkin* skin = KE::GUIUtility_GetDefaultSkin();
    ASSERT_NE(nullptr, skin);
    // The default skin is the same object that the resource lookup returns for this path, not a
    // copy of it.
    EXPECT_EQ(static_cast<KE::Object*>(skin), KE::Resources_GetBuiltinResource(KE::TypeOf<KE::GUISkin>(), TalvexStringNew("GameSkin/GameSkin.guiskin")));
    EXPECT_EQ(KE::Resources_GetBuiltinResource(KE::TypeOf<KE::Font>(), TalvexStringNew("Arial.ttf")), static_cast<KE::Object*>(skin->m_Font));
    for (int slot = 0; slot < KE::kGUISkinSlotCount; ++slot)
    {
        KE::GUIStyle* style = KE::GUISkin_Slot(skin, slot);
        // Asserted because the next line reads through the style's native pointer. The slot number
        // goes into the message to tell which of them failed.
        ASSERT_NE(nullptr, style) << slot;
        EXPECT_EQ(KE::kGUISkinSlotNames[slot], static_cast<::GUIStyle*>(style->m_Ptr)->m_Name) << slot;
    }
    EXPECT_EQ(skin->m_button, KE::GUISkin_GetStyle(skin, TalvexStringNew("Button")));
    const ::GUIStyle& button = *static_cast<::GUIStyle*>(skin->m_button->m_Ptr);
    // Pairs four native states of the button with the names of the textures they should show.
    const std::pair<const GUIStyleState*, const char*> backgrounds[] = {
        {&button.m_Normal, "GameSkin/button.png"}, {&button.m_Hover, "GameSkin/button hover.png"},
        {&button.m_Active, "GameSkin/button active.png"}, {&button.m_OnNormal, "GameSkin/button on.png"}};
    for (const auto& [state, name] : backgrounds)
    {
        KE::Object* texture = KE::Resources_GetBuiltinResource(KE::TypeOf<KE::Texture2D>(), TalvexStringNew(name));
        ASSERT_NE(nullptr, texture) << name;
        // The native state refers to its texture by instance id, so the ids are compared and not
        // the object pointers.
        EXPECT_EQ(KE::Object_GetInstanceID(texture), state->m_Background.GetInstanceID()) << name;
    }
    EXPECT_GT(button.m_Border.left, 0);
    EXPECT_GT(button.m_Padding.left, 0);
    const ::GUIStyle& label = *static_cast<::GUIStyle*>(skin->m_label->m_Ptr);
    EXPECT_TRUE(label.m_WordWrap);
    // An instance id of 0 means that no texture is assigned, so the label has no background of its
    // own.
    EXPECT_EQ(0, label.m_Normal.m_Background.GetInstanceID());
    // Checks that the text is more opaque than transparent, without fixing the exact colour.
    EXPECT_GT(label.m_Normal.m_TextColor.a, 0.5f);
}

} // namespace guimanagedtest
