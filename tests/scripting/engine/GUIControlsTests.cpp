// The fixed-position GUI controls over the started player: each event is set on the native GUI
// state and run inside a script's GUI call, on a clock the suite moves; style drawing, texture
// drawing and the on-screen keyboard are recorded.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>
#include "Runtime/IMGUI/GUIClip.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Startup/CommandLine.h"
#include "scripting/engine/GUIControls.h"
#include "scripting/engine/Graphics.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/Texture.h"
#include "talvex/corlib/String.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/InternalCallDoubles.h"
#include "tests/support/LiveEngine.h"
#include "tests/support/ScriptGUIEvent.h"

namespace guicontrolstest
{
namespace KE = KyrelEngine;

// One recorded style draw. Both recorders append to the same list, so the index in it is the order
// of drawing, which the toolbar and slider tests rely on. The style is the native pointer, so
// compare it with a style's m_Ptr and not with the managed object.
struct Drawn
{
    void* style;
    KE::Rect rect;
    std::string text;
    bool hover, active, on;
};
std::vector<Drawn> s_Drawn;
// Stands in for Internal_Draw. The text and rectangle are copied out at once, so a record can be
// checked after the GUI call has returned.
void RecordDraw(TalvexObject* content, KE::Internal_DrawArguments* a)
{
    s_Drawn.push_back({a->target, a->position, TalvexStringToUtf8(static_cast<KE::GUIContent*>(content)->m_Text), a->isHover != 0, a->isActive != 0,
                       a->on != 0});
}
// This draw call carries no hover or active flags, so both are recorded as false; a test must not
// read them as the control's state.
void RecordDraw2(void* style, KE::Rect* rect, TalvexObject* content, int32_t, bool on)
{
    s_Drawn.push_back({style, *rect, TalvexStringToUtf8(static_cast<KE::GUIContent*>(content)->m_Text), false, false, on});
}
// Whole argument structures copied by value; the texture and material inside them are still
// pointers, which the tests compare by address.
std::vector<KE::InternalDrawTextureArguments> s_Textures;
void RecordTexture(KE::InternalDrawTextureArguments* arguments) { s_Textures.push_back(*arguments); }

// The test plays the user by writing text and done here; the fields see the change when they next
// ask the keyboard through the doubles below.
struct FakeKeyboard
{
    std::string text;
    bool done = false, secure = false;
};
// By the keyboard object's address: the fields' editors keep the objects alive.
std::map<uintptr_t, FakeKeyboard> s_Keyboards;
// Assigning a whole new entry also resets done, so a keyboard object at an address used before
// starts afresh.
void KeyboardOpen(TalvexObject* self, KE::TouchScreenKeyboard_InternalConstructorHelperArguments* arguments, TalvexString* text, TalvexString*)
{
    s_Keyboards[reinterpret_cast<uintptr_t>(self)] = FakeKeyboard{TalvexStringToUtf8(text), false, arguments->secure != 0};
}
// The lookup by operator[] adds an empty entry for an object that was never opened, which would
// show up in the counts of s_Keyboards the tests check.
TalvexString* KeyboardText(TalvexObject* self) { return TalvexStringNew(s_Keyboards[reinterpret_cast<uintptr_t>(self)].text.c_str()); }
bool KeyboardDone(TalvexObject* self) { return s_Keyboards[reinterpret_cast<uintptr_t>(self)].done; }

// The suite's clock, in ticks of 100 nanoseconds. It stands still unless a test calls AdvanceMs,
// so repeat delays can be checked exactly.
int64_t s_NowTicks = 0;
TalvexDateTime FakeNow() { return TalvexDateTime_New(s_NowTicks); }
// A millisecond is 10000 ticks, so 250 ms adds 2,500,000. The cast comes before the product to
// keep it in 64 bits.
void AdvanceMs(int ms) { s_NowTicks += int64_t(ms) * 10000; }

class GUIControls : public ::testing::Test
{
protected:
    // The order matters: the engine must run before its state is touched, and the doubles and the
    // clock are in place before the first GUI event below, so no event of a test reaches the real
    // drawing or keyboard calls.
    void SetUp() override
    {
        std::string text;
        ASSERT_TRUE(liveengine::Start(&text)) << text;
        KE::Event_Internal_MakeMasterEventCurrent();
        GUIState& state = GetGUIState();
        // The GUI state is shared by the whole process, so the depth and the enabled flag are set
        // again instead of relying on what an earlier test left.
        state.onGUIDepth = 0;
        state.enabled = 1;
        m_Doubles.Install<"KyrelEngine.GUIStyle::Internal_Draw">(&RecordDraw);
        m_Doubles.Install<"KyrelEngine.GUIStyle::INTERNAL_CALL_Internal_Draw2">(&RecordDraw2);
        m_Doubles.Install<"KyrelEngine.Graphics::DrawTexture">(&RecordTexture);
        m_Doubles.Install<"KyrelEngine.TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper">(&KeyboardOpen);
        m_Doubles.Install<"KyrelEngine.TouchScreenKeyboard::get_text">(&KeyboardText);
        m_Doubles.Install<"KyrelEngine.TouchScreenKeyboard::get_done">(&KeyboardDone);
        s_Drawn.clear();
        s_Textures.clear();
        s_Keyboards.clear();
        s_NowTicks = TalvexDateTime_New(2026, 1, 1).ticks._ticks;
        KE::SystemClock_SetSource(&FakeNow);
        // The skin and the hot and keyboard controls are reset inside a GUI event, the same way
        // the tests set and use them. A hot control left over from another test would otherwise
        // take part in the first press.
        Run(KE::EventType_Layout, 0, 0, [] {
            KE::GUI_set_skin(nullptr);
            KE::GUIUtility_set_hotControl(0);
            KE::GUIUtility_set_keyboardControl(0);
        });
        // These statics outlive a test too: no scrollbar press under way, no text field that owns
        // the keyboard, no trough side being paged.
        KE::GUIStatics* statics = KE::GUI_Statics();
        statics->scrollControlID = 0;
        statics->hotTextField = -1;
        statics->scrollTroughSide = 0;
    }
    // Puts back the default clock source and drops the test's skin and hot control, since some
    // tests end with a button still held. The doubles are a member of the fixture, so they still
    // exist while this last event runs.
    void TearDown() override
    {
        KE::SystemClock_SetSource(nullptr);
        Run(KE::EventType_Layout, 0, 0, [] {
            KE::GUI_set_skin(nullptr);
            KE::GUIUtility_set_hotControl(0);
        });
    }

    // One GUI event of the script: its controls get the same identifiers in every event.
    template<typename Body>
    void Run(int type, float x, float y, Body body)
    { RunScriptGUIEvent(m_Script, type, x, y, body); }
    // Read after Run, this tells whether a control consumed the event: the type is then
    // EventType_Used instead of the one that was sent.
    static int CurrentType() { return GetGUIState().GetEvent().type; }

    static ::GUIStyle& NativeOf(KE::GUIStyle* style) { return *static_cast<::GUIStyle*>(style->m_Ptr); }
    // Builds a style with zero padding and the same margin on all four sides, so the expected
    // rectangles can be worked out by hand. The name is not decoration: toolbars and scrollbars
    // find their part styles by the base style's name plus a suffix.
    static KE::GUIStyle* Style(const char* name, int margin = 0, float fixedWidth = 0, float fixedHeight = 0)
    {
        KE::GUIStyle* style = KE::GUIStyle_New();
        KE::GUIStyle_set_name(style, TalvexStringNew(name));
        NativeOf(style).m_Margin = RectOffset{margin, margin, margin, margin};
        NativeOf(style).m_Padding = RectOffset{0, 0, 0, 0};
        NativeOf(style).m_FixedWidth = fixedWidth;
        NativeOf(style).m_FixedHeight = fixedHeight;
        return style;
    }
    // A skin whose custom styles are the given ones, made the GUI's skin for the script's events.
    static KE::GUISkin* SkinOf(std::initializer_list<KE::GUIStyle*> styles)
    {
        KE::GUISkin* skin = KE::GUISkin_New();
        TalvexArrayOf<KE::GUIStyle*>* array = TalvexArrayNewOf<KE::GUIStyle*>(intptr_t(styles.size()));
        intptr_t i = 0;
        for (KE::GUIStyle* style : styles)
            TalvexArraySet(array, i++, style);
        KE::GUISkin_set_customStyles(skin, array);
        return skin;
    }
    static KE::Rect R(float x, float y, float w, float h) { return KE::Rect{x, y, w, h}; }
    // Compares with a tolerance of 1e-4, since the rectangles come out of float divisions.
    static void ExpectRect(const KE::Rect& expected, const KE::Rect& actual, const std::string& what = "")
    {
        EXPECT_NEAR(expected.m_XMin, actual.m_XMin, 1e-4) << what;
        EXPECT_NEAR(expected.m_YMin, actual.m_YMin, 1e-4) << what;
        EXPECT_NEAR(expected.m_Width, actual.m_Width, 1e-4) << what;
        EXPECT_NEAR(expected.m_Height, actual.m_Height, 1e-4) << what;
    }

    InternalCallDoubles m_Doubles;
    // The one script object behind each event of a test. A press is remembered by control
    // identifier, so the drag and release in later events reach the same control only because they
    // run on this same object.
    ObjectGUIState m_Script;
};

// ---- Labels, textures, boxes, buttons -------------------------------------------------------------
TEST_F(GUIControls, DrawTextureScalesASquareImageAndDrawsOnlyInRepaint)
{
    // A square image in a 200 by 100 area makes the modes differ. To fit, it shrinks to 100 by 100
    // and is centred at (200 - 100) / 2 = 50. To crop, it fills the width and shows half its
    // height, starting at (1 - 0.5) / 2 = 0.25. The final 0 passed as aspect leaves the image's
    // own ratio in force.
    KE::Texture2D* square = KE::Texture2D_New(64, 64);
    struct Case { KE::ScaleMode mode; KE::Rect screen, source; };
    const Case cases[] = {
        {KE::ScaleMode_ScaleToFit, R(50, 0, 100, 100), R(0, 0, 1, 1)},
        {KE::ScaleMode_ScaleAndCrop, R(0, 0, 200, 100), R(0, 0.25f, 1, 0.5f)},
        {KE::ScaleMode_StretchToFill, R(0, 0, 200, 100), R(0, 0, 1, 1)},
    };
    for (const Case& c : cases)
    {
        // Cleared for each case, so the count of one below also proves that a case does not draw
        // twice.
        s_Textures.clear();
        Run(KE::EventType_Repaint, 0, 0, [&] { KE::GUI_DrawTexture(R(0, 0, 200, 100), square, c.mode, true, 0); });
        ASSERT_EQ(1u, s_Textures.size()) << c.mode;
        ExpectRect(c.screen, s_Textures[0].screenRect, "screen " + std::to_string(c.mode));
        ExpectRect(c.source, s_Textures[0].sourceRect, "source " + std::to_string(c.mode));
        EXPECT_EQ(static_cast<KE::Texture*>(square), s_Textures[0].texture);
        EXPECT_EQ(KE::GUI_get_blendMaterial(), s_Textures[0].mat);
    }

    s_Textures.clear();
    ConsoleCapture console;
    for (int type : {KE::EventType_Layout, KE::EventType_MouseDown})
        Run(type, 0, 0, [&] {
            KE::GUI_DrawTexture(R(0, 0, 200, 100), square);
            KE::GUI_DrawTexture(R(0, 0, 200, 100), nullptr);
        });
    EXPECT_TRUE(s_Textures.empty());
    EXPECT_EQ("", console.Text()) << "no warning outside repaint, even for a null image";
    // The same null image in a repaint does warn, and still nothing is drawn.
    Run(KE::EventType_Repaint, 0, 0, [&] { KE::GUI_DrawTexture(R(0, 0, 200, 100), nullptr); });
    EXPECT_TRUE(s_Textures.empty());
    EXPECT_NE(std::string::npos, console.Text().find("the texture is null")) << console.Text();
}

TEST_F(GUIControls, BoxesDrawOnlyInRepaintAndNullStylesRaise)
{
    KE::GUIStyle* style = Style("box");
    // Three events go to the same box with the pointer inside it, yet the single record expected
    // below can only come from the repaint.
    for (int type : {KE::EventType_Layout, KE::EventType_MouseDown, KE::EventType_Repaint})
        Run(type, 5, 5, [&] { KE::GUI_Box(R(0, 0, 50, 50), KE::GUIContent_Temp(TalvexStringNew("in")), style); });
    ASSERT_EQ(1u, s_Drawn.size());
    EXPECT_EQ("in", s_Drawn[0].text);
    // The comma operator runs the event first and reads the type afterwards; the mouse press is
    // still a mouse press although it landed inside the box.
    EXPECT_EQ(KE::EventType_MouseDown, (Run(KE::EventType_MouseDown, 5, 5, [&] { KE::GUI_Box(R(0, 0, 50, 50), KE::GUIContent_get_none(), style); }),
                                        CurrentType()))
        << "a box never uses an event";

    Run(KE::EventType_Repaint, 0, 0, [&] {
        KE::GUIContent* content = KE::GUIContent_Temp(TalvexStringNew("x"));
        // The first 22 characters are exactly the length of the exception's name, so the message
        // that follows it is left free.
        EXPECT_EQ("NullReferenceException", liveengine::RaisedBy([&] { KE::GUI_Label(R(0, 0, 5, 5), content, nullptr); }).substr(0, 22));
        EXPECT_EQ("NullReferenceException", liveengine::RaisedBy([&] { KE::GUI_Button(R(0, 0, 5, 5), content, nullptr); }).substr(0, 22));
        EXPECT_EQ("NullReferenceException", liveengine::RaisedBy([&] { KE::GUI_Box(R(0, 0, 5, 5), content, nullptr); }).substr(0, 22));
    });
}

TEST_F(GUIControls, RepeatButtonIsTrueWhileHeldOverItAndOnAReleaseInside)
{
    KE::GUIStyle* style = Style("button");
    const KE::Rect rect = R(10, 10, 40, 20);
    // Sends one event and returns the button's answer. The rectangle spans x 10 to 50, so 20 is
    // inside and 80 outside, while y 15 is always inside.
    auto press = [&](int type, float x) {
        bool result = false;
        Run(type, x, 15, [&] { result = KE::GUI_RepeatButton(rect, KE::GUIContent_get_none(), style); });
        return result;
    };
    // hotAfter is only a yes or no: the control's identifier is not fixed, so the loop compares
    // whether some control is hot, not which one.
    struct Step { int type; float x; bool result; int hotAfter; };
    // Pressed, held inside, moved out and released outside: false from the moment it is out.
    const Step outside[] = {{KE::EventType_MouseDown, 20, false, 1}, {KE::EventType_Repaint, 20, true, 1}, {KE::EventType_Repaint, 80, false, 1},
                            {KE::EventType_MouseUp, 80, false, 0}, {KE::EventType_Repaint, 20, false, 0}};
    for (const Step& s : outside)
    {
        EXPECT_EQ(s.result, press(s.type, s.x)) << s.type << " at " << s.x;
        EXPECT_EQ(s.hotAfter != 0, KE::GUIUtility_get_hotControl() != 0) << s.type << " at " << s.x;
    }
    // With the mouse not taken by the steps above, a press at 80 must leave the hot control at 0;
    // otherwise a later release could count for this button.
    EXPECT_FALSE(press(KE::EventType_MouseDown, 80)) << "a press outside does not take the mouse";
    EXPECT_EQ(0, KE::GUIUtility_get_hotControl());
    // The press itself reports false even inside the button; true first comes from a repaint or,
    // as here without one, from the release.
    EXPECT_FALSE(press(KE::EventType_MouseDown, 20));
    EXPECT_TRUE(press(KE::EventType_MouseUp, 20)) << "a release inside reports once more";
}

// Three segments of margin 4 over 300 units: spacing 8, buttons of 97.333 rounded at their edges.
TEST_F(GUIControls, ToolbarSegmentsRectanglesAndSelection)
{
    // The segment styles are found by the base name plus a suffix in the current skin, so the four
    // names must match and all four must be in the skin set below.
    KE::GUIStyle* base = Style("seg", 4);
    KE::GUIStyle* first = Style(("seg" + std::string(KE::kGUIToolbarFirstSuffix)).c_str(), 4);
    KE::GUIStyle* mid = Style(("seg" + std::string(KE::kGUIToolbarMidSuffix)).c_str(), 4);
    KE::GUIStyle* last = Style(("seg" + std::string(KE::kGUIToolbarLastSuffix)).c_str(), 4);
    KE::GUISkin* skin = SkinOf({base, first, mid, last});
    TalvexArrayOf<KE::GUIContent*>* three = TalvexArrayNewOf<KE::GUIContent*>(3);
    for (int i = 0; i < 3; ++i)
        TalvexArraySet(three, i, KE::GUIContent_New(TalvexStringNew(std::to_string(i).c_str())));
    const KE::Rect bar = R(0, 0, 300, 20);

    Run(KE::EventType_Layout, 0, 0, [&] {
        KE::GUI_set_skin(skin);
        KE::GUIStyle* style = base;
        KE::GUIStyle *f = nullptr, *m = nullptr, *l = nullptr;
        KE::GUI_FindStyles(style, f, m, l, KE::kGUIToolbarFirstSuffix, KE::kGUIToolbarMidSuffix, KE::kGUIToolbarLastSuffix);
        EXPECT_EQ(first, f);
        EXPECT_EQ(mid, m);
        EXPECT_EQ(last, l);
        EXPECT_EQ(8, KE::GUI_CalcTotalHorizSpacing(3, base, f, m, l));
        // Neighbours share a gap of 4, so two gaps take 8 and each button gets 292 / 3 = 97.333.
        // Rounding is done on the edges, not the widths: 101.333 to 198.667 becomes 101 to 199,
        // which is 98 wide, while the outer two are 97. The right edge thus stays at 300.
        TalvexArrayOf<KE::Rect>* rects = KE::GUI_CalcMouseRects(bar, 3, 3, (300 - 8) / 3.0f, 20, base, f, m, l, false);
        const float xs[] = {0, 101, 203}, ws[] = {97, 98, 97};
        for (int i = 0; i < 3; ++i)
            ExpectRect(R(xs[i], 0, ws[i], 20), TalvexArrayGet(rects, i), "button " + std::to_string(i));
        // The nearest button beyond every rectangle, and none beyond the squared-distance limit.
        EXPECT_EQ(2, KE::GUI_GetButtonGridMouseSelection(rects, KE::Vector2{1000, 10}, true));
        // Without the nearest search only a rectangle that contains the point counts. In the next
        // check the point lies 3163 beyond the right edge, a squared distance of 10,004,569, which
        // is too far even for the search.
        EXPECT_EQ(-1, KE::GUI_GetButtonGridMouseSelection(rects, KE::Vector2{1000, 10}, false));
        EXPECT_EQ(-1, KE::GUI_GetButtonGridMouseSelection(rects, KE::Vector2{300 + 3163, 10}, true));
        // A style without segment styles stands for all three.
        KE::GUIStyle* plain = Style("plain");
        KE::GUI_FindStyles(plain, f, m, l, KE::kGUIToolbarFirstSuffix, KE::kGUIToolbarMidSuffix, KE::kGUIToolbarLastSuffix);
        EXPECT_TRUE(f == plain && m == plain && l == plain);
    });

    // Sends one event to the toolbar. The skin is set in each event because the segment lookup
    // goes through it. The result starts at -2, as -1 is a real answer meaning no button. The
    // selection is passed in each time, so the toolbar's choice shows only in what it returns.
    auto toolbar = [&](int type, float x, int selected, TalvexArrayOf<KE::GUIContent*>* contents = nullptr) {
        int result = -2;
        Run(type, x, 10, [&] {
            KE::GUI_set_skin(skin);
            result = KE::GUI_Toolbar(bar, selected, contents ? contents : three, base);
        });
        return result;
    };
    // Pressed on a button, released far to the right: the nearest button; released beyond reach: -1.
    struct Release { float x; int chosen; };
    // The press is at 50 on button 0. A release at 150 falls in button 1 (101 to 199), one at 1000
    // is 700 past the bar and goes to button 2, and one at 5000 is 4700 past it and finds none.
    for (const Release& r : {Release{150, 1}, Release{1000, 2}, Release{5000, -1}})
    {
        // Cleared in each round, so the flag checked at the end can only come from this round's
        // press and release.
        GetGUIState().changed = 0;
        EXPECT_EQ(0, toolbar(KE::EventType_MouseDown, 50, 0));
        EXPECT_NE(0, KE::GUIUtility_get_hotControl());
        EXPECT_EQ(0, toolbar(KE::EventType_MouseDrag, r.x, 0));
        EXPECT_EQ(r.chosen, toolbar(KE::EventType_MouseUp, r.x, 0)) << r.x;
        EXPECT_EQ(0, KE::GUIUtility_get_hotControl());
        EXPECT_NE(0, GetGUIState().changed) << "every release of a press marks a change";
    }

    // Drawing: segment styles, the selected one last and on; a single button in the base style.
    s_Drawn.clear();
    toolbar(KE::EventType_Repaint, 50, 0);
    ASSERT_EQ(3u, s_Drawn.size());
    // With button 0 selected the drawing order is 1, 2, 0, so record 0 is the middle segment and
    // record 1 the last one, whose rectangle at x 203 is checked below.
    EXPECT_EQ(mid->m_Ptr, s_Drawn[0].style);
    EXPECT_EQ(last->m_Ptr, s_Drawn[1].style);
    EXPECT_EQ(first->m_Ptr, s_Drawn[2].style);
    EXPECT_EQ("0", s_Drawn[2].text);
    EXPECT_TRUE(s_Drawn[2].on);
    EXPECT_FALSE(s_Drawn[0].on);
    ExpectRect(R(203, 0, 97, 20), s_Drawn[1].rect);
    s_Drawn.clear();
    TalvexArrayOf<KE::GUIContent*>* one = TalvexArrayNewOf<KE::GUIContent*>(1);
    TalvexArraySet(one, 0, KE::GUIContent_New(TalvexStringNew("only")));
    // One button is neither first, middle nor last, so it takes the base style although the skin
    // has all three segment styles.
    toolbar(KE::EventType_Repaint, 50, 0, one);
    ASSERT_EQ(1u, s_Drawn.size());
    EXPECT_EQ(base->m_Ptr, s_Drawn[0].style);

    // No contents or no columns: the selection as it came.
    ConsoleCapture console;
    Run(KE::EventType_MouseDown, 50, 10, [&] {
        // Selection 5 is no index of either array and still comes back as 5: these early returns
        // neither clamp it nor look at the press at 50.
        EXPECT_EQ(5, KE::GUI_DoButtonGrid(bar, 5, TalvexArrayNewOf<KE::GUIContent*>(0), 3, base, first, mid, last));
        EXPECT_EQ(5, KE::GUI_DoButtonGrid(bar, 5, three, 0, base, first, mid, last));
    });
    EXPECT_NE(std::string::npos, console.Text().find("at least one button per row")) << console.Text();
}

// ---- Sliders and scrollbars -----------------------------------------------------------------------
class GUISliders : public GUIControls
{
protected:
    void SetUp() override
    {
        GUIControls::SetUp();
        m_Trough = Style("trough");
        // The fixed width of 10 sets the scale of the slider tests: in a trough of 110 the thumb
        // can travel 100 units, for a range of 100 values.
        m_Thumb = Style("knob", 0, 10);
    }
    // Runs one event on the slider. The caller passes the current value each time, as a script
    // would, so a test must feed back the last result. Starting from NAN makes a comparison fail
    // if the slider never ran.
    float Slide(int type, float x, float value, float start = 0, float end = 100, KE::Rect rect = R(0, 0, 110, 20))
    {
        float result = NAN;
        Run(type, x, 10, [&] { result = KE::GUI_HorizontalSlider(rect, value, start, end, m_Trough, m_Thumb); });
        return result;
    }
    KE::GUIStyle* m_Trough = nullptr;
    KE::GUIStyle* m_Thumb = nullptr;
};

// The thumb centres on a click in the trough: at x 60 with a thumb of 10 its start goes to 55, and
// the drag to 70 adds 10 to that. A value of 150 has its thumb held at the end, at 100 to 110, so
// the press at 105 grips it. With ends 100 and 0, place 55 means 100 - 55 = 45.
TEST_F(GUISliders, AClickInTheTroughJumpsThereAndDragsOn)
{
    // 110 units, a 10-unit thumb and no padding: one unit of value per unit of trough.
    EXPECT_FLOAT_EQ(55, Slide(KE::EventType_MouseDown, 60, 20));
    EXPECT_NE(0, KE::GUIUtility_get_hotControl());
    EXPECT_FLOAT_EQ(65, Slide(KE::EventType_MouseDrag, 70, 55));
    EXPECT_FLOAT_EQ(100, Slide(KE::EventType_MouseDrag, 500, 65)) << "clamped to the end";
    EXPECT_FLOAT_EQ(100, Slide(KE::EventType_MouseUp, 500, 100));
    EXPECT_EQ(0, KE::GUIUtility_get_hotControl());
    EXPECT_FLOAT_EQ(100, Slide(KE::EventType_MouseDrag, 20, 100)) << "no drag after the release";

    // A value outside the range is kept by the press on the thumb and clamped by the first drag.
    EXPECT_FLOAT_EQ(150, Slide(KE::EventType_MouseDown, 105, 150));
    EXPECT_FLOAT_EQ(100, Slide(KE::EventType_MouseDrag, 105, 150));
    Slide(KE::EventType_MouseUp, 105, 100);
    // Reversed ends: the thumb's place and the drag run the other way.
    EXPECT_FLOAT_EQ(45, Slide(KE::EventType_MouseDown, 60, 80, 100, 0));
    EXPECT_FLOAT_EQ(35, Slide(KE::EventType_MouseDrag, 70, 45, 100, 0));
    Slide(KE::EventType_MouseUp, 70, 35, 100, 0);
}

// An empty slider, or a trough no wider than its thumb, has no scale: its thumb sits at the
// trough's start and no event changes the value or yields NaN.
TEST_F(GUISliders, SlidersWithoutRoomIgnoreInputAndDrawAtTheStart)
{
    struct Case { const char* what; float start, end; KE::Rect rect; bool takesPress; };
    // The first slider has no range to divide by. The other two have no travel: 10 - 10 = 0 and 6
    // - 10 = -4. The press at 3 lies inside all three troughs, and only the empty slider leaves
    // the event unused.
    const Case cases[] = {{"empty", 5, 5, R(0, 0, 110, 20), false}, {"narrow", 0, 100, R(0, 0, 10, 20), true}, {"narrower", 0, 100, R(0, 0, 6, 20), true}};
    for (const Case& c : cases)
    {
        EXPECT_FLOAT_EQ(5, Slide(KE::EventType_MouseDown, 3, 5, c.start, c.end, c.rect)) << c.what;
        EXPECT_EQ(c.takesPress ? KE::EventType_Used : KE::EventType_MouseDown, CurrentType()) << c.what;
        EXPECT_FLOAT_EQ(5, Slide(KE::EventType_MouseDrag, 9, 5, c.start, c.end, c.rect)) << c.what;
        s_Drawn.clear();
        EXPECT_FLOAT_EQ(5, Slide(KE::EventType_Repaint, 3, 5, c.start, c.end, c.rect)) << c.what;
        ASSERT_EQ(2u, s_Drawn.size()) << c.what;
        // Record 0 is the trough and record 1 the thumb. The thumb keeps its width of 10 even in
        // the trough of 6.
        ExpectRect(R(0, 0, 10, 20), s_Drawn[1].rect, c.what);
        // The two sliders that took the press must also let go of it, or the next case would start
        // with a hot control.
        Slide(KE::EventType_MouseUp, 3, 5, c.start, c.end, c.rect);
        EXPECT_EQ(0, KE::GUIUtility_get_hotControl()) << c.what;
    }
}

class GUIScrollbars : public GUIControls
{
protected:
    void SetUp() override
    {
        GUIControls::SetUp();
        m_Bar = Style("bar");
        // The thumb and the two arrows are found by the bar's name with thumb, leftbutton or
        // rightbutton added. The arrows' fixed width of 10 is what puts the trough at x 10 to 110.
        m_Skin = SkinOf({m_Bar, Style("barthumb"), Style("barleftbutton", 0, 10), Style("barrightbutton", 0, 10)});
    }
    // A horizontal bar over 120 units: arrows of 10 each side, a trough of 100 from x 10.
    float Scroll(int type, float x, float value, float left = 0, float right = 100, float size = 20)
    {
        float result = NAN;
        Run(type, x, 5, [&] {
            KE::GUI_set_skin(m_Skin);
            result = KE::GUI_HorizontalScrollbar(R(0, 0, 120, 10), value, size, left, right, m_Bar);
        });
        return result;
    }
    KE::GUIStyle* m_Bar = nullptr;
    KE::GUISkin* m_Skin = nullptr;
};

// The value is the start of the visible part, so with a size of 20 in a range of 100 it cannot
// exceed 80, whichever way the ends run. Layout events are used for this, as they carry no input
// that could move the value.
TEST_F(GUIScrollbars, ValuesClampToTheRangeLessTheSizeEitherWay)
{
    struct Case { float left, right, value, clamped; };
    const Case cases[] = {{0, 100, 95, 80}, {0, 100, -5, 0}, {100, 0, 95, 80}, {100, 0, -5, 0}, {0, 100, 40, 40}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.clamped, Scroll(KE::EventType_Layout, 0, c.value, c.left, c.right)) << c.left << ".." << c.right << " " << c.value;

    // The left arrow steps down, or up when the ends are reversed; a tap without repaints steps on release.
    EXPECT_FLOAT_EQ(40, Scroll(KE::EventType_MouseDown, 5, 40));
    // The press at 5 returned 40 unchanged and no repaint followed, so the release performs the
    // one step of 10. The value is passed as 40 again because nothing has moved yet.
    EXPECT_FLOAT_EQ(30, Scroll(KE::EventType_MouseUp, 5, 40));
    EXPECT_EQ(0, KE::GUI_Statics()->scrollControlID) << "the release ends the press";
    EXPECT_FLOAT_EQ(40, Scroll(KE::EventType_MouseDown, 5, 40, 100, 0));
    EXPECT_FLOAT_EQ(50, Scroll(KE::EventType_MouseUp, 5, 40, 100, 0));
    EXPECT_FLOAT_EQ(40, Scroll(KE::EventType_MouseDown, 115, 40));
    EXPECT_FLOAT_EQ(50, Scroll(KE::EventType_MouseUp, 115, 40));
}

TEST_F(GUIScrollbars, AHeldArrowStepsAtOnceAfter250MsThenEvery30Ms)
{
    float value = 50;
    // The press itself does not step; it only starts the hold. The repaints then use a range up to
    // 1000, since the final 90 would be cut to 80 in the default range of 100.
    value = Scroll(KE::EventType_MouseDown, 115, value);
    // Repaints 10 ms apart for 330 ms: steps at 0, 250, 280 and 310 ms.
    std::vector<int> stepsAt;
    // The clock moves after each repaint, so t is the time held when that repaint runs. The first
    // steps at once, the second step waits 250 ms and the following ones 30 ms each; the next
    // would be due at 340, after the loop. Four steps of 10 take 50 to 90.
    for (int t = 0; t <= 330; t += 10)
    {
        const float next = Scroll(KE::EventType_Repaint, 115, value, 0, 1000);
        if (next != value)
            stepsAt.push_back(t);
        value = next;
        AdvanceMs(10);
    }
    EXPECT_EQ((std::vector<int>{0, 250, 280, 310}), stepsAt);
    EXPECT_FLOAT_EQ(90, value);
    Scroll(KE::EventType_MouseUp, 115, value, 0, 1000);
    EXPECT_EQ(0, KE::GUIUtility_get_hotControl());
}

// A page is 18, nine tenths of the size of 20. At 54 the thumb covers x 64 to 84, still short of
// the pointer at 90, so it pages once more; at 72 it covers 82 to 102, and the next repaint ends
// the press without moving it.
TEST_F(GUIScrollbars, AHeldTroughPagesUntilTheThumbReachesThePointer)
{
    // Thumb of 20 at 0 (x 10..30); held at x 90 it pages by 18 towards the pointer.
    float value = Scroll(KE::EventType_MouseDown, 90, 0);
    EXPECT_FLOAT_EQ(18, value);
    // Side 1 is recorded for a pointer beyond the thumb.
    EXPECT_EQ(1, KE::GUI_Statics()->scrollTroughSide);
    std::vector<float> values;
    // The limit of 20 rounds turns a press that never ends into a failed check instead of an
    // endless loop.
    for (int t = 0; t < 20 && KE::GUIUtility_get_hotControl() != 0; ++t)
    {
        // The first wait must cover the initial delay of 250 ms, the later ones the 30 ms
        // interval, so each repaint is just due for a page.
        AdvanceMs(t == 0 ? 250 : 30);
        const float next = Scroll(KE::EventType_Repaint, 90, value);
        if (next != value)
            values.push_back(next);
        value = next;
    }
    EXPECT_EQ((std::vector<float>{36, 54, 72}), values);
    EXPECT_EQ(0, KE::GUIUtility_get_hotControl()) << "the thumb under the pointer ends the press";
    // Before the first 250 ms nothing more happens.
    value = Scroll(KE::EventType_MouseDown, 12, 72);
    // At 72 the thumb starts at x 82, so the press at 12 lies before it and pages back by 18 at
    // once. The repaint 100 ms later is within the initial delay and leaves the value alone.
    EXPECT_FLOAT_EQ(54, value);
    AdvanceMs(100);
    EXPECT_FLOAT_EQ(54, Scroll(KE::EventType_Repaint, 12, value));
}

// ---- Text fields, the keyboard and the clipboard --------------------------------------------------
class GUITextFields : public GUIControls
{
protected:
    // Runs one event on a text field and returns the text it gives back. A maxLength of -1 means
    // no limit.
    std::string Field(int type, float x, const char* text, KE::Rect rect = R(0, 0, 100, 20), int maxLength = -1)
    {
        std::string result;
        Run(type, x, 10, [&] { result = TalvexStringToUtf8(KE::GUI_TextField(rect, TalvexStringNew(text), maxLength, m_Style)); });
        return result;
    }
    void SetUp() override
    {
        GUIControls::SetUp();
        m_Style = Style("field");
    }
    KE::GUIStyle* m_Style = nullptr;
};

TEST_F(GUITextFields, MaximumLengthAndPasswordMasking)
{
    // The cut to four characters applies to the returned text in a layout event too, not just to
    // what a repaint draws.
    EXPECT_EQ("abcd", Field(KE::EventType_Layout, 0, "abcdefghij", R(0, 0, 100, 20), 4));
    s_Drawn.clear();
    EXPECT_EQ("abcd", Field(KE::EventType_Repaint, 0, "abcdefghij", R(0, 0, 100, 20), 4));
    ASSERT_EQ(1u, s_Drawn.size());
    EXPECT_EQ("abcd", s_Drawn[0].text);

    struct Case { int type; const char* shown; };
    // The mask appears only for the events that need the shown text, repaint and mouse press; the
    // others get the real text. The pointer at 500 keeps the field itself out of play.
    const Case cases[] = {{KE::EventType_Repaint, "***"}, {KE::EventType_MouseDown, "***"}, {KE::EventType_Layout, "abc"}, {KE::EventType_MouseUp, "abc"},
                          {KE::EventType_KeyDown, "abc"}};
    for (const Case& c : cases)
        Run(c.type, 500, 500, [&] { EXPECT_EQ(c.shown, TalvexStringToUtf8(KE::GUI_PasswordFieldGetStrToShow(TalvexStringNew("abc"), u'*'))) << c.type; });
    s_Drawn.clear();
    Run(KE::EventType_Repaint, 500, 500, [&] {
        // The drawn text is masked, but the returned value must stay abc: handing back the mask
        // would overwrite the script's password with stars.
        EXPECT_EQ("abc", TalvexStringToUtf8(KE::GUI_PasswordField(R(0, 0, 100, 20), TalvexStringNew("abc"), u'*', -1, m_Style)));
    });
    ASSERT_EQ(1u, s_Drawn.size());
    EXPECT_EQ("***", s_Drawn[0].text);
}

TEST_F(GUITextFields, TheKeyboardFeedsItsFieldOnRepaintUntilAnotherFieldIsTapped)
{
    const KE::Rect a = R(0, 0, 100, 20), b = R(0, 30, 100, 20);
    std::string textA = "alpha", textB = "beta";
    // Runs both fields in one event and stores what they return, as a script does. Their fixed
    // order keeps each field's identifier the same from event to event. The y of the pointer picks
    // the field: 10 is in A, 40 in B.
    auto both = [&](int type, float y) {
        Run(type, 10, y, [&] {
            textA = TalvexStringToUtf8(KE::GUI_TextField(a, TalvexStringNew(textA.c_str()), -1, m_Style));
            textB = TalvexStringToUtf8(KE::GUI_TextField(b, TalvexStringNew(textB.c_str()), -1, m_Style));
        });
    };
    both(KE::EventType_MouseDown, 10);
    ASSERT_EQ(1u, s_Keyboards.size());
    // Taken while the map has a single entry. A std::map reference stays valid when more entries
    // are added, but begin() may not: the keys are addresses, so B's keyboard could sort before
    // A's.
    FakeKeyboard& first = s_Keyboards.begin()->second;
    EXPECT_EQ("alpha", first.text) << "the keyboard opens over the field's text";
    EXPECT_EQ(KE::EventType_Used, CurrentType());
    const int32_t idA = KE::GUIUtility_get_keyboardControl();
    EXPECT_EQ(idA, KE::GUI_Statics()->hotTextField);

    first.text = "alphabet";
    both(KE::EventType_Layout, 10);
    EXPECT_EQ("alpha", textA) << "typing shows from the next repaint";
    both(KE::EventType_Repaint, 10);
    EXPECT_EQ("alphabet", textA);
    EXPECT_EQ("beta", textB);

    // A tap on B detaches A's keyboard (A keeps its last text) and opens one over B's text.
    both(KE::EventType_MouseDown, 40);
    ASSERT_EQ(2u, s_Keyboards.size());
    // A's keyboard still exists and changes its text, but A must no longer listen to it; alphabet
    // was taken over by the earlier repaint.
    first.text = "ignored";
    both(KE::EventType_Repaint, 40);
    EXPECT_EQ("alphabet", textA);
    EXPECT_NE(idA, KE::GUIUtility_get_keyboardControl());
    // B's keyboard is found by its text, since the map's order says nothing about which was opened
    // first. A's now holds ignored and cannot match.
    for (auto& [object, keyboard] : s_Keyboards)
        if (keyboard.text == "beta")
        {
            keyboard.text = "kyrel";
            keyboard.done = true;
        }
    // Cleared here so that the flag below comes from the repaint that sees done; that same repaint
    // must also take over the final text.
    GetGUIState().changed = 0;
    both(KE::EventType_Repaint, 40);
    EXPECT_EQ("kyrel", textB);
    EXPECT_NE(0, GetGUIState().changed) << "done marks a change";
    // Writes to both keyboards, so B would pick the text up if it still held either of them.
    for (auto& [object, keyboard] : s_Keyboards)
        keyboard.text = "later";
    both(KE::EventType_Repaint, 40);
    EXPECT_EQ("kyrel", textB) << "a keyboard that reported done is let go";
}

TEST_F(GUITextFields, CopyAndPasteThroughTheEnginesCopyBuffer)
{
    // The copy buffer belongs to the engine and not to the fixture, so it is emptied first.
    SetCopyBuffer("");
    // Pastes into a new, empty editor, so the text it ends up with is exactly what the buffer
    // supplied.
    auto fetch = [](bool* pasted = nullptr) {
        KE::TextEditor* editor = KE::TextEditor_New();
        const bool ok = KE::TextEditor_Paste(editor);
        if (pasted)
            *pasted = ok;
        return TalvexStringToUtf8(editor->content->m_Text);
    };
    // Focusing the editor selects its whole text, and Copy takes the selection; without that call
    // there would be nothing to copy.
    auto store = [](const char* text) {
        KE::TextEditor* editor = KE::TextEditor_New();
        editor->content = KE::GUIContent_New(TalvexStringNew(text));
        KE::TextEditor_OnFocus(editor);
        KE::TextEditor_Copy(editor);
    };
    // Starts as true, so the false expected next must have come from Paste.
    bool pasted = true;
    EXPECT_EQ("", fetch(&pasted));
    EXPECT_FALSE(pasted) << "nothing to paste from a buffer never set";
    store("hello");
    EXPECT_EQ("hello", fetch(&pasted));
    EXPECT_TRUE(pasted);
    store("");
    EXPECT_EQ("hello", fetch()) << "an empty string selects nothing, so nothing is copied";

    KE::TextEditor* password = KE::TextEditor_New();
    password->content = KE::GUIContent_New(TalvexStringNew("secret"));
    // All of the text is selected below, so this flag alone is what keeps it out of the buffer,
    // which still holds hello.
    password->isPasswordField = true;
    KE::TextEditor_SelectAll(password);
    KE::TextEditor_Copy(password);
    EXPECT_EQ("hello", GetCopyBuffer()) << "a password is never copied";

    // A paste replaces the selection and leaves the cursor after it.
    KE::TextEditor* editor = KE::TextEditor_New();
    editor->content = KE::GUIContent_New(TalvexStringNew("say what"));
    editor->pos = 4;
    editor->selectPos = 99;  // past the end: cut to the text
    // The selection end of 99 is cut to the length 8, so what at 4 to 8 is replaced by the five
    // letters of hello. Both ends then stand at 4 + 5 = 9, which is why deleting the selection
    // afterwards finds nothing and returns false.
    EXPECT_TRUE(KE::TextEditor_Paste(editor));
    EXPECT_EQ("say hello", TalvexStringToUtf8(editor->content->m_Text));
    EXPECT_EQ(9, editor->pos);
    EXPECT_EQ(9, editor->selectPos);
    EXPECT_FALSE(KE::TextEditor_DeleteSelection(editor));
}
} // namespace guicontrolstest
