// The GUI's containers (groups, scroll views, windows), the automatic-layout controls and the
// user authorization dialog, over the started player. Clip pushes and style draws are recorded
// by doubles of their internal calls; the GUI depth and the current event are set on the
// native GUI state, as the dispatch would.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/Manager/GUIManager.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "platform/ios/UserAuthorization.h"
#include "scripting/engine/GUIControls.h"
#include "scripting/engine/GUIGroups.h"
#include "scripting/engine/GUILayoutControls.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/engine/UserAuthorizationDialog.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/InternalCallDoubles.h"
#include "tests/support/LiveEngine.h"

namespace guicontainerstest
{
namespace KE = KyrelEngine;

// Both values are copied out of the caller's pointers, so a record stays readable after the push
// has returned.
struct Push { KE::Rect rect; KE::Vector2 scroll; };
std::vector<Push> s_Pushes;
int s_Pops = 0;
// The third vector and the flag are not kept. Nothing is forwarded to the native clip stack, so a
// recorded push leaves the native clip state as it was.
void RecordPush(KE::Rect* rect, KE::Vector2* scroll, KE::Vector2*, bool) { s_Pushes.push_back({*rect, *scroll}); }
void RecordPop() { ++s_Pops; }

// The text is empty both for a null content and for a content without text, so tests can filter on
// it without handling null.
struct Draw { KE::Rect rect; std::string text; bool on; };
std::vector<Draw> s_Draws;
// Takes the rectangle by pointer, and is also what the label and button doubles go through. The
// style pointer and the control identifier are ignored.
void RecordDraw2(void*, KE::Rect* rect, TalvexObject* content, int32_t, bool on)
{
    TalvexString* text = content != nullptr ? static_cast<KE::GUIContent*>(content)->m_Text : nullptr;
    s_Draws.push_back({*rect, text != nullptr ? TalvexStringToUtf8(text) : "", on});
}
// The other draw route packs its parameters in a structure, with the flag as an integer; it is
// turned into the same record, so tests need not care which route a style took.
void RecordDraw(TalvexObject* content, KE::Internal_DrawArguments* arguments)
{
    TalvexString* text = content != nullptr ? static_cast<KE::GUIContent*>(content)->m_Text : nullptr;
    s_Draws.push_back({arguments->position, text != nullptr ? TalvexStringToUtf8(text) : "", arguments->on != 0});
}

// Labels and buttons are drawn by the native controls.
void RecordLabel(KE::Rect* rect, TalvexObject* content, void*) { RecordDraw2(nullptr, rect, content, 0, false); }
// Returning false means that no click is reported while this double is installed. A test that
// wants a button to answer has to remove the double first.
bool RecordButton(KE::Rect* rect, TalvexObject* content, void*)
{
    RecordDraw2(nullptr, rect, content, 0, false);
    return false;
}

int32_t s_ScreenWidth = 1024;
int32_t s_ScreenHeight = 768;
// Both getters read the globals at each call, so the size seen by the GUI code is whatever
// FixScreen stored last.
int32_t ScreenWidth() { return s_ScreenWidth; }
int32_t ScreenHeight() { return s_ScreenHeight; }
// Every text measures 40 x 20 once FixedCalcSize is installed, so expected layout positions can be
// worked out by hand and do not depend on a font.
KE::Vector2 s_Size{40, 20};
void FixedCalcSize(void*, TalvexObject*, KE::Vector2* out) { *out = s_Size; }

// Passed to each GUIUtility_BeginGUI call of this fixture. It has to be the same for the Layout
// event and the events after it, as the layout built in the first is looked up again under this
// identifier.
constexpr int32_t kScriptID = 4242;

// Puts the native GUI state into the condition of a running GUI call, so that tests can call
// controls directly. Tests that depend on layout or on stable control identifiers go through
// RunEvent instead, first with a Layout event and then with the event under test.
class GUIContainers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string text;
        ASSERT_TRUE(liveengine::Start(&text)) << text;
        // Makes the event that SetType and SetMouse write to the one the GUI code reads as
        // current.
        KE::Event_Internal_MakeMasterEventCurrent();
        // A depth of 0 makes GUI functions throw an ArgumentException, as the end of the group
        // test shows, so direct calls need 1 here.
        GetGUIState().onGUIDepth = 1;
        GetGUIState().enabled = 1;
        // Set by hand because the clip pushes are recorded and do not update it; controls would
        // otherwise take the mouse to be outside their clip.
        GetGUIState().clipState.mouseInClip = true;
        // The records are globals shared by all tests of the file, so what an earlier test left
        // has to go.
        s_Pushes.clear();
        s_Pops = 0;
        s_Draws.clear();
        // Without the dispatch's top-level clip the native stack takes no push: recorded instead.
        RecordClips();
        SetType(KE::EventType_Layout);
    }
    void TearDown() override
    {
        // The GUI state outlives the fixture. Leaving the depth at 1 would let later code appear
        // to run inside a GUI call.
        GetGUIState().onGUIDepth = 0;
    }
    void RecordClips()
    {
        doubles.Install<"KyrelEngine.GUIClip::INTERNAL_CALL_Push">(&RecordPush);
        doubles.Install<"KyrelEngine.GUIClip::Pop">(&RecordPop);
    }
    // Covers both style draw routes and the native label and button, all feeding s_Draws in call
    // order. Tests rely on that order, for example to find a background first or a message before
    // its buttons.
    void RecordDraws()
    {
        doubles.Install<"KyrelEngine.GUIStyle::INTERNAL_CALL_Internal_Draw2">(&RecordDraw2);
        doubles.Install<"KyrelEngine.GUIStyle::Internal_Draw">(&RecordDraw);
        doubles.Install<"KyrelEngine.GUI::INTERNAL_CALL_DoLabel">(&RecordLabel);
        doubles.Install<"KyrelEngine.GUI::INTERNAL_CALL_DoButton">(&RecordButton);
    }
    // Can be called again with another size within one test; the globals are set before the
    // getters are installed.
    void FixScreen(int32_t width, int32_t height)
    {
        s_ScreenWidth = width;
        s_ScreenHeight = height;
        doubles.Install<"KyrelEngine.Screen::get_width">(&ScreenWidth);
        doubles.Install<"KyrelEngine.Screen::get_height">(&ScreenHeight);
    }
    static void SetType(int type) { GetGUIState().GetEvent().type = type; }
    static void SetMouse(float x, float y) { GetGUIState().GetEvent().mousePosition = Vector2f(x, y); }
    // One GUI call of a script with automatic layout, for the given event type.
    // The script's identifier list is begun anew, so its controls keep their identifiers.
    template<typename Body>
    void RunEvent(int type, Body body)
    {
        // The type is set before GUIUtility_BeginGUI because the layout is begun according to it:
        // a Layout event collects the controls anew, other events replay what was collected.
        SetType(type);
        GUIState& state = GetGUIState();
        // BeginOnGUI and EndOnGUI manage the depth themselves, so it starts from 0 as in a
        // dispatch and is put back to 1 afterwards for direct calls. The event type is left as the
        // body made it, which lets a test check for EventType_Used.
        state.onGUIDepth = 0;
        state.BeginOnGUI(script);
        KE::GUIUtility_BeginGUI(0, kScriptID, 1);
        body();
        KE::GUIUtility_EndGUI(1);
        state.EndOnGUI();
        state.onGUIDepth = 1;
    }
    // Lives as long as the test, so a control keeps its identifier from one RunEvent to the next.
    // A button needs this to match its mouse up with its mouse down.
    ObjectGUIState script;
    // A new style object, different from GUIStyle_get_none, so containers treat it as a style of
    // their own. It has no margins or fixed size to disturb the expected numbers.
    static KE::GUIStyle* PlainStyle()
    {
        KE::GUIStyle* style = KE::GUIStyle_New();
        KE::GUIStyle_set_name(style, TalvexStringNew("plain"));
        return style;
    }
    // The scripting style only wraps a native one; margins, borders and fixed sizes are read from
    // the native object behind m_Ptr.
    static ::GUIStyle& NativeOf(KE::GUIStyle* style) { return *static_cast<::GUIStyle*>(style->m_Ptr); }
    static void ExpectRect(const KE::Rect& expected, const KE::Rect& actual)
    {
        EXPECT_FLOAT_EQ(expected.m_XMin, actual.m_XMin);
        EXPECT_FLOAT_EQ(expected.m_YMin, actual.m_YMin);
        EXPECT_FLOAT_EQ(expected.m_Width, actual.m_Width);
        EXPECT_FLOAT_EQ(expected.m_Height, actual.m_Height);
    }
    // Holds the replaced internal calls for the duration of one test. Tests that need a shorter
    // replacement create a second instance in an inner scope.
    InternalCallDoubles doubles;
};

// ---- Groups -------------------------------------------------------------------------------------
TEST_F(GUIContainers, GroupsDrawAndClaimTheMouseOnlyWithAContentOrStyleAndAlwaysPushTheirClip)
{
    RecordDraws();
    KE::GUIStyle* style = PlainStyle();
    const KE::Rect position{10, 20, 100, 50};
    struct Case { int type; bool empty; bool drawn; bool mouseUsed; };
    // The two empty cases neither draw nor take the mouse. With a content and a style, Repaint
    // draws once and MouseDown takes the mouse, never both in one event.
    const Case cases[] = {
        {KE::EventType_Repaint, true, false, false},
        {KE::EventType_MouseDown, true, false, false},
        {KE::EventType_Repaint, false, true, false},
        {KE::EventType_MouseDown, false, false, true},
    };
    for (const Case& c : cases)
    {
        s_Pushes.clear();
        s_Pops = 0;
        s_Draws.clear();
        // The flag is kept between calls, so a claim made in one case would otherwise show up in
        // the next.
        KE::GUIUtility_set_mouseUsed(false);
        SetType(c.type);
        // Inside the group, which spans 10 to 110 across and 20 to 70 down, so a claim depends
        // only on the content and style.
        SetMouse(30, 40);
        if (c.empty)
            KE::GUI_BeginGroup(position, KE::GUIContent_get_none(), KE::GUIStyle_get_none());
        else
            KE::GUI_BeginGroup(position, KE::GUIContent_Temp(TalvexStringNew("group")), style);
        KE::GUI_EndGroup();
        EXPECT_EQ(c.drawn ? 1u : 0u, s_Draws.size()) << c.type << " " << c.empty;
        EXPECT_EQ(c.mouseUsed, KE::GUIUtility_get_mouseUsed()) << c.type << " " << c.empty;
        // Fatal, since the next lines index the first record. The push is expected in all four
        // cases, drawn or not.
        ASSERT_EQ(1u, s_Pushes.size());
        ExpectRect(position, s_Pushes[0].rect);
        EXPECT_FLOAT_EQ(0.0f, s_Pushes[0].scroll.x);
        EXPECT_EQ(1, s_Pops);
    }
    // Outside a GUI call the group must refuse. A find result of 0 means that the raised text
    // begins with the exception, not merely that it contains it.
    GetGUIState().onGUIDepth = 0;
    EXPECT_EQ(0u, liveengine::RaisedBy([&] { KE::GUI_BeginGroup(position, KE::GUIContent_get_none(), KE::GUIStyle_get_none()); })
                      .find("ArgumentException: You can only call GUI functions"));
}

// ---- Scroll views -------------------------------------------------------------------------------
TEST_F(GUIContainers, ScrollViewsShowTheBarsTheirViewNeedsAndClipToWhatIsLeft)
{
    RecordDraws();
    // A null skin selects the default one, whose scroll bar styles supply the sizes below.
    KE::GUI_set_skin(nullptr);
    KE::GUISkin* skin = KE::GUI_get_skin();
    KE::GUIStyle* horizontal = KE::GUISkin_get_horizontalScrollbar(skin);
    KE::GUIStyle* vertical = KE::GUISkin_get_verticalScrollbar(skin);
    // The room a bar takes: its fixed size and its margin towards the view.
    const float across = NativeOf(vertical).m_FixedWidth + float(NativeOf(vertical).m_Margin.left);
    const float below = NativeOf(horizontal).m_FixedHeight + float(NativeOf(horizontal).m_Margin.top);
    // With a bar that took no room, the expected clips would be the same with and without it and
    // the cases would prove nothing.
    ASSERT_GT(across, 0.0f);
    ASSERT_GT(below, 0.0f);
    KE::GUIStyle* background = PlainStyle();
    const KE::Rect position{0, 0, 100, 100};
    struct Case { float viewWidth, viewHeight; bool alwaysHorizontal; float clipWidth, clipHeight; bool backgroundOn; };
    // The second case shows how one bar causes the other. If a bar takes 16, the view is 90 wide
    // and fits in 100, but the vertical bar leaves only 84, so a horizontal bar is needed too. The
    // background is drawn "on" exactly in the rows where both bars show.
    const Case cases[] = {
        {80, 300, false, 100 - across, 100, false},            // a vertical bar only
        {100 - across + 6, 300, false, 100 - across, 100 - below, true},  // the vertical bar makes the view too wide
        {50, 50, true, 100, 100 - below, false},              // forced horizontal, no vertical: not "on"
        {50, 300, true, 100 - across, 100 - below, true},
        {50, 50, false, 100, 100, false},
    };
    for (const Case& c : cases)
    {
        s_Pushes.clear();
        s_Draws.clear();
        SetType(KE::EventType_Repaint);
        // Far outside the 100 x 100 view, so the pointer does not influence what is drawn.
        SetMouse(500, 500);
        KE::GUI_BeginScrollView(position, KE::Vector2{0, 0}, KE::Rect{0, 0, c.viewWidth, c.viewHeight}, c.alwaysHorizontal, false, horizontal,
                                vertical, background);
        KE::GUI_EndScrollView();
        ASSERT_FALSE(s_Pushes.empty());
        // The view's clip is the latest push. It keeps the top left corner, and the bars take
        // their room from the right and the bottom.
        ExpectRect(KE::Rect{0, 0, c.clipWidth, c.clipHeight}, s_Pushes.back().rect);
        ASSERT_FALSE(s_Draws.empty());
        // The background comes first and covers the whole position, including the room of the
        // bars; s_Draws[0] depends on that order.
        ExpectRect(position, s_Draws[0].rect);
        EXPECT_EQ(c.backgroundOn, s_Draws[0].on) << c.viewWidth << " x " << c.viewHeight;
    }
}

TEST_F(GUIContainers, TheScrollWheelMovesTheNextCallAndEmptyBarStylesKeepTheScriptsPosition)
{
    KE::GUI_set_skin(nullptr);
    const KE::Rect position{0, 0, 100, 100};
    const KE::Rect view{0, 0, 80, 300};
    // The short overload takes its bars from the current skin, unlike the later call that passes
    // empty styles.
    auto scrollView = [&](KE::Vector2 scroll) {
        const KE::Vector2 result = KE::GUI_BeginScrollView(position, scroll, view);
        KE::GUI_EndScrollView();
        return result;
    };
    // The same control identifiers each call: a fresh sequence, as every GUI call starts.
    auto inEvent = [&](int type, KE::Vector2 scroll) {
        KE::Vector2 result{};
        RunEvent(type, [&] { result = scrollView(scroll); });
        return result;
    };
    SetMouse(50, 50);
    // A wheel step is multiplied by 20, so 3 becomes 60. That is below the overflow of 300 - 100 =
    // 200 and is not cut.
    GetGUIState().GetEvent().delta = Vector2f(0, 3);
    // The result is dropped on purpose: the new position is stored with the view's state and
    // handed out by the following call.
    inEvent(KE::EventType_ScrollWheel, KE::Vector2{0, 0});
    EXPECT_EQ(KE::EventType_Used, GetGUIState().GetEvent().type) << "the wheel over the view is used";
    EXPECT_FLOAT_EQ(60.0f, inEvent(KE::EventType_Repaint, KE::Vector2{0, 0}).y);
    // The script passes 0 again and gets 0 back, so a script has to keep the returned position
    // itself or the movement is lost.
    EXPECT_FLOAT_EQ(0.0f, inEvent(KE::EventType_Repaint, KE::Vector2{0, 0}).y) << "the wheel's position is returned once";

    // Outside the view the wheel is left alone.
    SetMouse(150, 50);
    inEvent(KE::EventType_ScrollWheel, KE::Vector2{0, 0});
    EXPECT_EQ(KE::EventType_ScrollWheel, GetGUIState().GetEvent().type);

    // Without bar styles the script's position stays, within the overflow; with them the
    // needless horizontal one is reset.
    KE::GUIStyle* none = KE::GUIStyle_get_none();
    KE::Vector2 kept{};
    RunEvent(KE::EventType_Repaint, [&] {
        // The view exceeds the position by 130 - 100 = 30 across and 300 - 100 = 200 down. The 30
        // passed in is just within its limit and stays, the 500 is cut to 200.
        kept = KE::GUI_BeginScrollView(position, KE::Vector2{30, 500}, KE::Rect{0, 0, 130, 300}, false, false, none, none, none);
        KE::GUI_EndScrollView();
    });
    EXPECT_FLOAT_EQ(30.0f, kept.x);
    EXPECT_FLOAT_EQ(200.0f, kept.y);
    // The clip moves its contents against the scroll position. As the view starts at 0, the pushed
    // scroll is simply the negated position.
    EXPECT_FLOAT_EQ(-30.0f, s_Pushes.back().scroll.x);
    EXPECT_FLOAT_EQ(-200.0f, s_Pushes.back().scroll.y);
    // Here the view is 80 wide in 100, so no horizontal bar is needed and the 30 becomes 0.
    EXPECT_FLOAT_EQ(0.0f, inEvent(KE::EventType_Repaint, KE::Vector2{30, 40}).x);

    // Ending a scroll view that was never begun fails on the empty stack.
    EXPECT_EQ("InvalidOperationException: Stack empty.", liveengine::RaisedBy([] { KE::GUI_EndScrollView(); }));
}

// ---- Automatic layout ---------------------------------------------------------------------------
TEST_F(GUIContainers, LayoutSpacesOptionsAndFlexibleSpaceShareTheLeftover)
{
    doubles.Install<"KyrelEngine.GUIStyle::Internal_CalcSize">(&FixedCalcSize);
    // A leftover of 10001 keeps the rounding of placed widths out of the shares.
    FixScreen(20000, 480);
    RecordDraws();
    KE::GUIStyle* plain = PlainStyle();
    KE::GUIContent* text = KE::GUIContent_Temp(TalvexStringNew("ok"));
    KE::Rect button{}, space{}, label{}, gap{};
    auto body = [&] {
        // The row is 10041 wide and the button measures 40, which leaves 10001 to share. The
        // expanding button weighs 1 and the flexible space 10000, so they get 1 and 10000 more: 41
        // and 10000.
        KE::GUILayout_BeginHorizontal(KE::GUILayout_Options({KE::GUILayout_Width(10041)}));
        KE::GUILayout_DoButton(text, plain, KE::GUILayout_Options({KE::GUILayout_ExpandWidth(true)}));
        button = KE::GUILayoutUtility_GetLastRect();
        KE::GUILayout_FlexibleSpace();
        space = KE::GUILayoutUtility_GetLastRect();
        KE::GUILayout_EndHorizontal();
        // Placed after the row has ended, so it belongs to the outer vertical group and its 10
        // become height. The row is 20 high, which puts the gap at 20 and the label at 30.
        KE::GUILayout_Space(10);
        gap = KE::GUILayoutUtility_GetLastRect();
        KE::GUILayout_DoLabel(text, plain, KE::GUILayout_Options({KE::GUILayout_Width(100)}));
        label = KE::GUILayoutUtility_GetLastRect();
    };
    // The rectangles are known only after the Layout event. The body assigns its captured
    // variables in both runs, and the values checked below are those of Repaint.
    RunEvent(KE::EventType_Layout, body);
    RunEvent(KE::EventType_Repaint, body);
    EXPECT_FLOAT_EQ(41.0f, button.m_Width) << "1/10001 of the leftover";
    EXPECT_FLOAT_EQ(10000.0f, space.m_Width);
    // The space begins exactly where the button ends, as the plain style adds no margin.
    EXPECT_FLOAT_EQ(button.m_XMin + button.m_Width, space.m_XMin);
    // The space is 0 wide and 10 high, with no margins around it.
    EXPECT_FLOAT_EQ(10.0f, gap.m_Height);
    EXPECT_FLOAT_EQ(20.0f, gap.m_YMin);
    EXPECT_FLOAT_EQ(30.0f, label.m_YMin);
    EXPECT_FLOAT_EQ(100.0f, label.m_Width) << "a fixed width, whatever the text measures";
    EXPECT_FLOAT_EQ(20.0f, label.m_Height);
}

TEST_F(GUIContainers, LayoutGroupsDrawTheirBoxAndAreasEndOnlyInUnusedEvents)
{
    doubles.Install<"KyrelEngine.GUIStyle::Internal_CalcSize">(&FixedCalcSize);
    FixScreen(320, 480);
    RecordDraws();
    KE::GUIContent* title = KE::GUIContent_New(TalvexStringNew("title"));
    // All three groups use the empty style. The vertical one has a content and yet draws no box,
    // the first horizontal one draws because of its content, and the last has neither.
    auto body = [&] {
        KE::GUILayout_BeginVertical(title, KE::GUIStyle_get_none(), nullptr);
        KE::GUILayout_EndVertical();
        KE::GUILayout_BeginHorizontal(title, KE::GUIStyle_get_none(), nullptr);
        KE::GUILayout_EndHorizontal();
        KE::GUILayout_BeginHorizontal(nullptr);
        KE::GUILayout_EndHorizontal();
    };
    RunEvent(KE::EventType_Layout, body);
    // Drops whatever the Layout event recorded, so the count below is that of Repaint alone.
    s_Draws.clear();
    RunEvent(KE::EventType_Repaint, body);
    ASSERT_EQ(1u, s_Draws.size()) << "only the horizontal group with a content draws a box";
    EXPECT_EQ("title", s_Draws[0].text);

    KE::Rect area{};
    auto inArea = [&] {
        KE::GUILayout_BeginArea(KE::Rect{30, 40, 200, 100});
        KE::GUILayout_Label(TalvexStringNew("in the area"));
        // Read while the area is open: topLevel is then the area's own group, and its rectangle is
        // the one passed to BeginArea.
        area = KE::GUILayoutUtility_Statics()->current->topLevel->rect;
        KE::GUILayout_EndArea();
    };
    RunEvent(KE::EventType_Layout, inArea);
    RunEvent(KE::EventType_Repaint, inArea);
    ExpectRect(KE::Rect{30, 40, 200, 100}, area);

    // In a used event the area's group stays on the stack.
    RunEvent(KE::EventType_Layout, [] {});
    // Done by hand instead of through RunEvent, because the group stack has to be inspected
    // between the begin and the end of the area.
    SetType(KE::EventType_Used);
    KE::GUIUtility_BeginGUI(0, kScriptID, 1);
    KE::LayoutCache* cache = KE::GUILayoutUtility_Statics()->current;
    KE::GUILayout_BeginArea(KE::Rect{0, 0, 50, 50});
    // Counted after BeginArea, so an equal count after EndArea means that nothing was popped.
    const int32_t open = KyrelEngineInternal::GenericStack_get_Count(cache->layoutGroups);
    KE::GUILayout_EndArea();
    EXPECT_EQ(open, KyrelEngineInternal::GenericStack_get_Count(cache->layoutGroups));
    KE::GUIUtility_EndGUI(1);
}

TEST_F(GUIContainers, LayoutScrollViewsAndControlsReplayTheirRectangles)
{
    doubles.Install<"KyrelEngine.GUIStyle::Internal_CalcSize">(&FixedCalcSize);
    FixScreen(320, 480);
    KE::Rect slider{}, toggle{};
    KE::Vector2 scrolled{};
    // Starts as false, so the later check can pass only through the value returned by the toggle,
    // which hands back the true it was given when nothing is clicked.
    bool toggled = false;
    auto body = [&] {
        scrolled = KE::GUILayout_BeginScrollView(KE::Vector2{0, 0}, KE::GUILayout_Options({KE::GUILayout_Height(60)}));
        KE::GUILayout_HorizontalSlider(5, 0, 10);
        slider = KE::GUILayoutUtility_GetLastRect();
        toggled = KE::GUILayout_Toggle(true, TalvexStringNew("on"));
        toggle = KE::GUILayoutUtility_GetLastRect();
        KE::GUILayout_EndScrollView();
    };
    RunEvent(KE::EventType_Layout, body);
    RunEvent(KE::EventType_Repaint, body);
    EXPECT_TRUE(toggled);
    EXPECT_FLOAT_EQ(0.0f, scrolled.y);
    EXPECT_GT(slider.m_Width, 0.0f);
    EXPECT_GT(toggle.m_YMin, slider.m_YMin) << "stacked in the view's vertical group";
    // Begin pushes a state for each view and End takes it off. A leftover entry would be mistaken
    // for the state of a view begun later.
    EXPECT_EQ(0, KyrelEngineInternal::GenericStack_get_Count(static_cast<KyrelEngineInternal::GenericStack*>(KE::GUI_Statics()->s_ScrollViewStates)));
}

// ---- Windows ------------------------------------------------------------------------------------
TEST_F(GUIContainers, AWindowsLayoutTakesItsSizeOnlyWhenForced)
{
    KE::GUIStyle* style = PlainStyle();
    KE::GUISkin* skin = KE::GUIUtility_GetDefaultSkin();
    SetType(KE::EventType_Layout);
    // Unforced, the window's group keeps 0 for its sizes and is free to follow its contents.
    // Forced, 300 x 200 is given as fixed width and height, which sets the minimum and the maximum
    // alike; one of each is checked.
    for (int32_t forceRect : {0, 1})
    {
        // A null window function fails after the window's layout has begun.
        EXPECT_EQ("NullReferenceException", liveengine::RaisedBy([&] { KE::GUI_CallWindowDelegate(nullptr, 77, skin, forceRect, 300, 200, style); }).substr(0, 22));
        // Window layouts are looked up by window identifier, with true choosing the windows'
        // lists. The group is still there although the call ended in an exception.
        KE::GUILayoutGroup* top = KE::GUILayoutUtility_SelectIDList(77, true)->topLevel;
        EXPECT_EQ(forceRect != 0, top->userSpecifiedWidth) << forceRect;
        EXPECT_FLOAT_EQ(forceRect != 0 ? 300.0f : 0.0f, top->minWidth) << forceRect;
        EXPECT_FLOAT_EQ(forceRect != 0 ? 200.0f : 0.0f, top->maxHeight) << forceRect;
    }
}

// ---- The user authorization dialog --------------------------------------------------------------
struct Reply { bool reply, remember; };
// Replies in the order given; tests check the count as well, so a request answered twice is
// noticed.
std::vector<Reply> s_Replies;
// Recorded, then answered as the engine would.
void RecordReply(bool reply, bool remember)
{
    // The record is made first and the real function is then called, because tests also check how
    // the reply changes the requested and granted masks.
    s_Replies.push_back({reply, remember});
    ReplyToUserAuthorizationRequest(reply, remember);
}

// Adds the authorization state to the fixture. That state belongs to the whole process, so each
// test works on it directly and the previous value is put back at the end.
class UserAuthorizationDialogTest : public GUIContainers
{
protected:
    void SetUp() override
    {
        GUIContainers::SetUp();
        saved = GetUserAuthorizationState();
        s_Replies.clear();
        doubles.Install<"KyrelEngine.Application::ReplyToUserAuthorizationRequest">(&RecordReply);
    }
    void TearDown() override
    {
        GetUserAuthorizationState() = saved;
        GUIContainers::TearDown();
    }
    // Only adds the component. Start does not run by itself here, so a test calls it before using
    // the window rectangle or the skin.
    KE::UserAuthorizationDialog* MakeDialog()
    {
        KE::GameObject* object = KE::GameObject_New(TalvexStringNew("dialog test"));
        return KE::GameObject_AddComponent<KE::UserAuthorizationDialog>(object);
    }
    // The dialog's window contents for one event; the texts it drew.
    std::vector<std::string> Contents(KE::UserAuthorizationDialog* dialog, int type)
    {
        s_Draws.clear();
        RunEvent(type, [&] {
            KE::LayoutCache* cache = KE::GUILayoutUtility_Statics()->current;
            // Compared before and after the contents, so a layout group left open on some path,
            // such as the one after a click, is reported for the event in which it happened.
            const int32_t open = KyrelEngineInternal::GenericStack_get_Count(cache->layoutGroups);
            KE::UserAuthorizationDialog_DoUserAuthorizationDialog(dialog, 0);
            EXPECT_EQ(open, KyrelEngineInternal::GenericStack_get_Count(cache->layoutGroups)) << "every group closed";
        });
        // Boxes and icons are drawn without text and are skipped, which leaves the message and the
        // button captions in drawing order.
        std::vector<std::string> texts;
        for (const Draw& draw : s_Draws)
            if (!draw.text.empty())
                texts.push_back(draw.text);
        return texts;
    }
    UserAuthorizationState saved;
};

TEST_F(UserAuthorizationDialogTest, StartCentresTheWindowAndRefusesOnASmallScreen)
{
    struct Case { int32_t width, height; float x, y; bool refused; };
    // The window is 385 x 155. On 1024 x 768 the halves of the remaining 639 and 613 are 319.5 and
    // 306.5, placed at 320 and 307. One pixel less than the window in either direction, 384 or
    // 154, is refused, while a screen of exactly its size is accepted.
    const Case cases[] = {{1024, 768, 320, 307, false}, {384, 768, 0, 307, true}, {1024, 154, 320, 0, true}, {385, 155, 0, 0, false}};
    for (const Case& c : cases)
    {
        FixScreen(c.width, c.height);
        GetUserAuthorizationState().requestedMask = 3;
        GetUserAuthorizationState().grantedMask = 0;
        s_Replies.clear();
        // Created before Start, so that a message logged during Start is captured.
        ConsoleCapture console;
        KE::UserAuthorizationDialog* dialog = MakeDialog();
        KE::UserAuthorizationDialog_Start(dialog);
        ExpectRect(KE::Rect{c.x, c.y, 385, 155}, dialog->windowRect);
        EXPECT_EQ(c.refused ? 1u : 0u, s_Replies.size()) << c.width << " x " << c.height;
        // A refusal is sent as a reply, which clears the request; otherwise all of it is still
        // pending. Nothing is granted in either case.
        EXPECT_EQ(c.refused ? 0 : 3, GetUserAuthorizationState().requestedMask);
        EXPECT_EQ(0, GetUserAuthorizationState().grantedMask);
        EXPECT_EQ(c.refused, console.Text().find("too small") != std::string::npos) << console.Text();
        EXPECT_NE(nullptr, dialog->warningIcon) << "the built-in icon";
        ASSERT_NE(nullptr, dialog->m_Skin);
        EXPECT_EQ(6, static_cast<::GUIStyle*>(KE::GUISkin_get_button(dialog->m_Skin)->m_Ptr)->m_Border.left);
    }
}

TEST_F(UserAuthorizationDialogTest, TheMessageFollowsTheRequestAndAnUnknownModeShowsOnlyTheIcon)
{
    FixScreen(1024, 768);
    RecordDraws();
    KE::UserAuthorizationDialog* dialog = MakeDialog();
    KE::UserAuthorizationDialog_Start(dialog);
    struct Case { int32_t mode; const char* message; };
    // The mode is a mask: 1 and 2 together make 3, which names both devices. The full stop in
    // "camera." keeps the combined message, where "and" follows the word, from passing for the
    // first one.
    const Case cases[] = {{1, "camera."}, {2, "microphone."}, {3, "camera and your microphone."}, {0, nullptr}};
    for (const Case& c : cases)
    {
        GetUserAuthorizationState().requestedMask = c.mode;
        // The controls differ by mode, so each mode needs its own Layout event; replaying the
        // layout of the previous mode would not match.
        Contents(dialog, KE::EventType_Layout);
        const std::vector<std::string> texts = Contents(dialog, KE::EventType_Repaint);
        if (c.message == nullptr)
        {
            EXPECT_TRUE(texts.empty()) << "no message and no buttons: " << texts.size();
            continue;
        }
        ASSERT_EQ(4u, texts.size()) << c.mode;
        EXPECT_NE(std::string::npos, texts[0].find(c.message)) << texts[0];
        EXPECT_EQ((std::vector<std::string>{"Deny", "Always allow", "Allow"}), std::vector<std::string>(texts.begin() + 1, texts.end()));
    }
}

TEST_F(UserAuthorizationDialogTest, EachButtonAnswersTheRequest)
{
    FixScreen(1024, 768);
    KE::UserAuthorizationDialog* dialog = MakeDialog();
    KE::UserAuthorizationDialog_Start(dialog);
    struct Case { const char* caption; bool reply, remember; int32_t granted; };
    const Case cases[] = {{"Deny", false, false, 0}, {"Always allow", true, true, 3}, {"Allow", true, false, 3}};
    for (const Case& c : cases)
    {
        // The reply of the previous round has cleared the request, so each button starts from a
        // pending one.
        GetUserAuthorizationState().requestedMask = 3;
        GetUserAuthorizationState().grantedMask = 0;
        s_Replies.clear();
        {
            // Recording lasts for this block only. It finds out where the buttons are; after it
            // the native button is back and can report the clicks.
            InternalCallDoubles draws;
            draws.Install<"KyrelEngine.GUIStyle::INTERNAL_CALL_Internal_Draw2">(&RecordDraw2);
            draws.Install<"KyrelEngine.GUIStyle::Internal_Draw">(&RecordDraw);
            draws.Install<"KyrelEngine.GUI::INTERNAL_CALL_DoLabel">(&RecordLabel);
            draws.Install<"KyrelEngine.GUI::INTERNAL_CALL_DoButton">(&RecordButton);
            Contents(dialog, KE::EventType_Layout);
            Contents(dialog, KE::EventType_Repaint);
        }
        KE::Rect button{};
        // The whole text is compared, so "Allow" does not pick up the rectangle of "Always allow".
        // The rectangle is copied because later Contents calls clear s_Draws.
        for (const Draw& draw : s_Draws)
            if (draw.text == c.caption)
                button = draw.rect;
        ASSERT_GT(button.m_Width, 0.0f) << c.caption;
        SetMouse(button.m_XMin + button.m_Width / 2, button.m_YMin + button.m_Height / 2);
        // A click takes both events, and each has its own Layout event before it, as in a real
        // frame.
        for (int type : {KE::EventType_MouseDown, KE::EventType_MouseUp})
        {
            Contents(dialog, KE::EventType_Layout);
            Contents(dialog, type);
        }
        // Four events have run, and only one of them may have answered. "Always allow" and "Allow"
        // grant the same mask and differ in the remember flag.
        ASSERT_EQ(1u, s_Replies.size()) << c.caption;
        EXPECT_EQ(c.reply, s_Replies[0].reply) << c.caption;
        EXPECT_EQ(c.remember, s_Replies[0].remember) << c.caption;
        EXPECT_EQ(0, GetUserAuthorizationState().requestedMask);
        EXPECT_EQ(c.granted, GetUserAuthorizationState().grantedMask) << c.caption;
    }
}

TEST_F(UserAuthorizationDialogTest, APendingRequestsDialogTakesTheEventsAndGoesOnceItsThirdButtonIsTapped)
{
    FixScreen(1024, 768);
    UserAuthorizationState& authorization = GetUserAuthorizationState();
    authorization.requestedMask = 3;
    authorization.grantedMask = 0;
    GUIManager* manager = GetGUIManagerPtr();
    ASSERT_NE(nullptr, manager);
    GetGUIState().onGUIDepth = 0; // the dispatch opens its calls itself
    // Returns the type after the dispatch, which tells whether the event was used. Painting goes
    // back to front, while the mouse events below go front to back so that the topmost window gets
    // them first.
    auto dispatch = [&](int type, float x, float y, bool frontToBack) {
        GUIEvent event;
        event.type = type;
        event.mousePosition = Vector2f(x, y);
        manager->DoGUIEvent(event, frontToBack);
        return event.type;
    };
    dispatch(KE::EventType_Repaint, 0, 0, false);
    const int32_t dialogID = authorization.dialogInstanceID;
    ASSERT_NE(0, dialogID) << "the dispatch made the dialog";
    // Until a frame has run, the dialog exists without its window rectangle and skin, which the
    // lines below read.
    liveengine::RunFrames(1); // its Start
    auto* object = dynamic_cast<GameObject*>(FindObjectById(dialogID));
    ASSERT_NE(nullptr, object);
    EXPECT_EQ("UserAuthorizationDialog", std::string(object->GetName()));
    Object* behaviour = object->FindComponentExact(kClassID_TalvexBehaviour);
    ASSERT_NE(nullptr, behaviour);
    auto* dialog = static_cast<KE::UserAuthorizationDialog*>(static_cast<TalvexObject*>(behaviour->GetCachedScriptingObject()));
    ASSERT_NE(nullptr, dialog);
    ExpectRect(KE::Rect{320, 307, 385, 155}, dialog->windowRect);
    // Kept to check that later events reuse this skin, and at the end that it was destroyed.
    KE::GUISkin* skin = dialog->m_Skin;
    ASSERT_FALSE(KE::Object_op_Equality(skin, nullptr));

    KE::Rect allow{};
    {
        InternalCallDoubles draws;
        // Only the button is replaced here, so s_Draws holds buttons and the rest is drawn as
        // usual.
        draws.Install<"KyrelEngine.GUI::INTERNAL_CALL_DoButton">(&RecordButton);
        s_Draws.clear();
        dispatch(KE::EventType_Repaint, 0, 0, false);
        for (const Draw& draw : s_Draws)
            if (draw.text == "Allow")
                allow = draw.rect;
    }
    ASSERT_GT(allow.m_Width, 0.0f);
    EXPECT_EQ(skin, dialog->m_Skin) << "one skin for every event";
    // The recorded rectangle is relative to the window, but the dispatch expects screen
    // coordinates, so the window's corner is added: 320 and 307 on this screen.
    const float x = dialog->windowRect.m_XMin + allow.m_XMin + allow.m_Width / 2;
    const float y = dialog->windowRect.m_YMin + allow.m_YMin + allow.m_Height / 2;
    dispatch(KE::EventType_MouseDown, x, y, true);
    EXPECT_EQ(KE::EventType_Used, dispatch(KE::EventType_MouseUp, x, y, true));
    ASSERT_EQ(1u, s_Replies.size());
    EXPECT_TRUE(s_Replies[0].reply);
    EXPECT_FALSE(s_Replies[0].remember);
    EXPECT_EQ(0, authorization.requestedMask);
    EXPECT_EQ(3, authorization.grantedMask);

    // The removal is completed while frames run, so the object can be looked up as gone only after
    // them.
    liveengine::RunFrames(2);
    EXPECT_EQ(nullptr, FindObjectById(dialogID)) << "the dialog object goes";
    EXPECT_EQ(0, authorization.dialogInstanceID);
    // The pointer itself is not null. The engine's equality treats a destroyed object as equal to
    // null, which a plain pointer comparison would miss.
    EXPECT_TRUE(KE::Object_op_Equality(skin, nullptr)) << "its skin goes with it";
}
} // namespace guicontainerstest
