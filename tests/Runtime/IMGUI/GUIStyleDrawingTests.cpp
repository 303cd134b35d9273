/*
 * Checks style drawing, sizing and the basic controls without a renderer. SetUp swaps the shared
 * render hooks for fakes that compute sizes by a simple rule and record each draw and text layout
 * in globals; the tests then call the drawing code and inspect those records in order. TearDown
 * puts the real hooks back. Tests that draw more than once clear the records in between, because
 * the indexes count from the last clear.
 */
#include <gtest/gtest.h>
#include <map>
#include <vector>
#include "Runtime/IMGUI/GUIControls.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyleDrawing.h"

namespace
{
// Textures are instance IDs with made-up sizes; text is 8 pixels a character, 10 high.
struct Recorded
{
    Rectf rect;
    int texture; // 0 for text
    RectOffset border;
    ColorRGBA32 color;
};
// Globals because the hook lambdas capture nothing and so can't reach the fixture. SetUp resets
// all three, or one test would see the records of another.
std::map<int, Vector2f> g_Textures;
std::vector<Recorded> g_Draws;
std::vector<GUITextLayoutRequest> g_Layouts;

class GUIStyleDrawingTest : public ::testing::Test
{
protected:
    GUIState state;
    GUIStyle style;
    GUIContent content;
    GUIStyleRenderHooks saved;

    void SetUp() override
    {
        // Copied before the line below takes a reference to the shared hooks. Without this copy
        // TearDown couldn't restore them, and later tests in the process would draw through the
        // fakes.
        saved = GetGUIStyleRenderHooks();
        GUIStyleRenderHooks& hooks = GetGUIStyleRenderHooks();
        hooks.textureSize = [](int id, Vector2f& size) {
            auto it = g_Textures.find(id);
            if (it == g_Textures.end())
                return false;
            size = it->second;
            return true;
        };
        hooks.layoutText = [](const GUITextLayoutRequest& request, Vector2f& size) -> const void* {
            // The stored request holds only a pointer to the text, which may not outlive the
            // call's content, so the tests read just the font size from it.
            g_Layouts.push_back(request);
            size = Vector2f(8.0f * float(request.text->length), 10.0f);
            // The text pointer doubles as the layout handle; the fake drawText ignores it.
            return request.text;
        };
        hooks.drawText = [](const void*, const GUIStyle&, const Rectf& rect, ColorRGBA32 color, const Matrix4x4f&) {
            g_Draws.push_back({rect, 0, RectOffset{0, 0, 0, 0}, color});
        };
        hooks.drawTexture = [](const Rectf& rect, int texture, const RectOffset& border, ColorRGBA32 color, const Matrix4x4f&) {
            g_Draws.push_back({rect, texture, border, color});
        };
        hooks.lineHeight = [](const GUIStyle&, int) { return 13.0f; };
        // Backgrounds through the two hooks above, not the player's resolved-texture pair.
        hooks.resolveTexture = nullptr;
        hooks.drawResolvedTexture = nullptr;
        g_Textures = {{1, Vector2f(16, 16)}, {2, Vector2f(16, 16)}, {64, Vector2f(64, 64)}};
        g_Draws.clear();
        g_Layouts.clear();
        GUIEvent event;
        event.type = kGUIRepaint;
        state.SetEvent(event);
        // The event must be set first, since entering the clip works on the state's current event.
        GUIClip::EnterGUIClip(state.clipState, state.GetEvent());
        // Gives each test a background, so a draw with empty content records exactly one entry.
        // Tests that look at content alone set this to 0.
        style.m_Normal.m_Background.instanceID = 1;
    }
    void TearDown() override { GetGUIStyleRenderHooks() = saved; }

    void Draw(const Rectf& rect, bool hover = false) { GUIStyleDrawing::Draw(state, style, rect, content, hover, false, false, false); }
};

TEST_F(GUIStyleDrawingTest, DrawnRectIsSnappedFixedAndCulledVertically)
{
    // The edges are rounded, not the width: 10.4 + 20.3 = 30.7 gives a right edge of 31 and a
    // width of 21, while rounding 20.3 alone would give 20 and could leave gaps between
    // neighbours.
    const struct
    {
        Rectf given;
        float fixedWidth;
        bool drawn;
        Rectf expected;
    } cases[] = {
        {Rectf(10.4f, 5, 20.3f, 10), 0, true, Rectf(10, 5, 21, 10)}, // from 10 to 31
        {Rectf(0, 0, 30, 10), 100, true, Rectf(0, 0, 100, 10)},       // fixed width wins
        {Rectf(0, -20040, 30, 10), 0, false, Rectf()},               // above the visible area
        {Rectf(-20040, 0, 30, 10), 0, true, Rectf(-20040, 0, 30, 10)}, // only vertical culling
    };
    for (const auto& c : cases)
    {
        g_Draws.clear();
        style.m_FixedWidth = c.fixedWidth;
        Draw(c.given);
        // ASSERT, because the check below indexes the first record.
        ASSERT_EQ(c.drawn ? 1u : 0u, g_Draws.size());
        if (c.drawn)
        {
            EXPECT_EQ(c.expected, g_Draws[0].rect);
        }
    }
}

TEST_F(GUIStyleDrawingTest, StatesFallBackToNormalWithoutBackgrounds)
{
    style.m_Normal.m_TextColor.r = 1.0f;
    style.m_Hover.m_TextColor.g = 1.0f;
    content.text = UTF16String("OK");
    Draw(Rectf(0, 0, 50, 20), true);
    // The hover state has no background: normal draws, text colour included.
    ASSERT_EQ(2u, g_Draws.size());
    EXPECT_EQ(1, g_Draws[0].texture);
    EXPECT_EQ(255, g_Draws[1].color.r);
    EXPECT_EQ(0, g_Draws[1].color.g);

    // Once hover has a background of its own, its text colour applies as well.
    style.m_Hover.m_Background.instanceID = 2;
    g_Draws.clear();
    Draw(Rectf(0, 0, 50, 20), true);
    EXPECT_EQ(2, g_Draws[0].texture);
    EXPECT_EQ(255, g_Draws[1].color.g);

    // Disabled: normal at half alpha, hover ignored.
    state.enabled = 0;
    g_Draws.clear();
    Draw(Rectf(0, 0, 50, 20), true);
    EXPECT_EQ(1, g_Draws[0].texture);
    // Half of 255 is 127.5, which rounds up to 128, for the background and the text alike.
    EXPECT_EQ(128, g_Draws[0].color.a);
    EXPECT_EQ(128, g_Draws[1].color.a);

    // The windows code turning hover off outside a window.
    state.enabled = 1;
    state.controls->hoverEnabled = false;
    g_Draws.clear();
    Draw(Rectf(0, 0, 50, 20), true);
    state.controls->hoverEnabled = true;
    EXPECT_EQ(1, g_Draws[0].texture);

    // The result is the index GetState takes: 0 normal, 1 hover, 2 active, 3 focused, and 4 more
    // for the "on" variants. In the second row hover itself is false, yet its background is used
    // because the focused state has none.
    const struct
    {
        bool on, hover, active, focus;
        int normalBg, onNormalBg, hoverBg, focusedBg, activeBg;
        int expected;
    } picks[] = {
        {false, true, true, false, 1, 0, 1, 0, 1, 2},   // active over hover
        {false, false, false, true, 1, 0, 1, 0, 0, 1},  // focus falls back to hover
        {false, false, false, true, 1, 0, 0, 1, 0, 3},
        {true, false, false, false, 1, 1, 0, 0, 0, 4},  // on normal
        {true, false, false, false, 1, 0, 0, 0, 0, 0},  // on without its own background: normal
    };
    for (const auto& p : picks)
    {
        GUIStyle s;
        s.m_Normal.m_Background.instanceID = p.normalBg;
        s.m_OnNormal.m_Background.instanceID = p.onNormalBg;
        // With "on" set, the backgrounds go to states 5 to 7 instead of 1 to 3, matching the
        // variant that will be picked.
        s.GetState(p.on ? 5 : 1).m_Background.instanceID = p.hoverBg;
        s.GetState(p.on ? 7 : 3).m_Background.instanceID = p.focusedBg;
        s.GetState(p.on ? 6 : 2).m_Background.instanceID = p.activeBg;
        EXPECT_EQ(p.expected, GUIStyleDrawing::PickState(s, p.hover, p.active, p.on, p.focus, true));
    }
}

TEST_F(GUIStyleDrawingTest, ImageLeftOfTextIsFittedToTheContentRect)
{
    style.m_Normal.m_Background.instanceID = 0;
    content.text = UTF16String("Go");
    content.image = 64;
    Draw(Rectf(0, 0, 200, 40));
    ASSERT_EQ(2u, g_Draws.size());
    // The text is recorded before the image. There is no background, so these are the only two
    // draws.
    const Recorded& text = g_Draws[0];
    const Recorded& image = g_Draws[1];
    // The 64 by 64 image is scaled down to the height of 40 and keeps its proportions. The text
    // starts at 41, one pixel after it.
    EXPECT_EQ(Rectf(0, 0, 40, 40), image.rect);
    EXPECT_FLOAT_EQ(41.0f, text.rect.x);

    const GUIStyleDrawing::ContentRects centred =
        GUIStyleDrawing::CalcContentRects(Rectf(0, 0, 100, 50), 1, 4, Vector2f(20, 20), Vector2f(30, 10), Vector2f(0, 0));
    // Image above text: together they are 20 + 10 = 30 high, so the block starts at (50 - 30) / 2
    // = 10 and the text at 30. Each is centred by itself in x, at (100 - 20) / 2 = 40 and (100 -
    // 30) / 2 = 35.
    EXPECT_EQ(Rectf(40, 10, 20, 20), centred.image);
    EXPECT_EQ(Rectf(35, 30, 30, 10), centred.text);
}

TEST_F(GUIStyleDrawingTest, ClippedContentAndZeroSizeClipsDrawNothingOutside)
{
    style.m_TextClipping = 1;
    style.m_Normal.m_Background.instanceID = 0;
    content.text = UTF16String("much too long");
    // The content is wider than the rect: the cut rect replaces the clip matrix for the text only.
    Draw(Rectf(0, 0, 20, 20));
    ASSERT_EQ(1u, g_Draws.size());
    // The 13 characters measure 104 against a rect of 20, so the text is clipped. Afterwards the
    // matrix must again be that of the visible rect, or later draws would be cut to this one.
    EXPECT_EQ(GUIClip::ClipTextureMatrix(state.clipState.visibleRect).m_Data[0], state.clipState.clipTextureMatrix.m_Data[0]);

    g_Draws.clear();
    // A clip of zero width suppresses even the background.
    GUIClip::Push(state.clipState, state.GetEvent(), Rectf(0, 0, 0, 50), Vector2f(0, 0), Vector2f(0, 0), false);
    style.m_TextClipping = 0;
    style.m_Normal.m_Background.instanceID = 1;
    Draw(Rectf(0, 0, 20, 20));
    EXPECT_TRUE(g_Draws.empty());
}

TEST_F(GUIStyleDrawingTest, Sizing)
{
    style.m_Padding = RectOffset{2, 3, 4, 5};
    content.text = UTF16String("abcdef");
    // Six characters of 8 make 48. The padding adds 2 + 3 = 5 to the width and 4 + 5 = 9 to the
    // height.
    EXPECT_EQ(Vector2f(48 + 5, 10 + 9), GUIStyleDrawing::CalcSize(state, style, content));
    // Only a fixed width: the height still comes from the content.
    style.m_FixedWidth = 70;
    // The fixed width is the whole width: no padding is added to the 70.
    EXPECT_EQ(Vector2f(70, 19), GUIStyleDrawing::CalcSize(state, style, content));
    style.m_FixedWidth = 0;
    // Empty text, no image: one line plus padding.
    GUIContent empty;
    // The line height 13 comes from the lineHeight hook, not from the 10 of the fake text layout.
    EXPECT_EQ(Vector2f(5, 13 + 9), GUIStyleDrawing::CalcSize(state, style, empty));

    float minWidth = 0, maxWidth = 0;
    style.m_WordWrap = true;
    style.m_FontSize = 30;
    g_Layouts.clear();
    GUIStyleDrawing::CalcMinMaxWidth(state, style, content, minWidth, maxWidth);
    // With word wrap the text may become narrower than its 48, down to 32 plus padding. The
    // maximum keeps the full line.
    EXPECT_EQ(32 + 5, minWidth);
    EXPECT_EQ(48 + 5, maxWidth);
    // No font of its own: measured at the font's own size.
    ASSERT_EQ(1u, g_Layouts.size());
    EXPECT_EQ(0, g_Layouts[0].fontSize);
    g_Layouts.clear();
    GUIStyleDrawing::CalcSize(state, style, content);
    // Unlike the min and max measurement above, CalcSize passes the style's size 30 to the layout.
    EXPECT_EQ(30, g_Layouts[0].fontSize);

    EXPECT_FLOAT_EQ(10 + 9, GUIStyleDrawing::CalcHeight(state, style, content, 100));
    style.m_ImagePosition = 2;
    EXPECT_EQ(Vector2f(0, 0), GUIStyleDrawing::GetCursorPixelPosition(state, style, Rectf(0, 0, 100, 20), content, 1));
}

TEST_F(GUIStyleDrawingTest, ButtonClicksOnlyWhenReleasedInside)
{
    ObjectGUIState object;
    const Rectf rect(10, 10, 50, 20);
    // Runs one whole OnGUI pass for one event. The same object is used throughout, so the button
    // keeps its ID from the mouse-down to the mouse-up. The rect covers x from 10 to 60 and y from
    // 10 to 30, so x alone decides whether the mouse is inside.
    const auto send = [&](int type, float x, uint16_t character = 0) {
        GUIEvent event;
        event.type = type;
        event.mousePosition = Vector2f(x, 15);
        event.character = character;
        state.SetEvent(event);
        GUIClip::EnterGUIClip(state.clipState, state.GetEvent());
        state.BeginOnGUI(object);
        const bool clicked = GUI::DoButton(state, rect, content, style);
        state.EndOnGUI();
        return clicked;
    };
    // Down inside, drag out, up outside: no click, hot cleared, the up is used.
    EXPECT_FALSE(send(kGUIMouseDown, 20));
    EXPECT_NE(0, state.controls->hotControl);
    // While the button is hot it takes the drag even at x 200, far outside its rect.
    EXPECT_FALSE(send(kGUIMouseDrag, 200));
    EXPECT_EQ(kGUIUsed, state.GetEvent().type);
    EXPECT_FALSE(send(kGUIMouseUp, 200));
    EXPECT_EQ(kGUIUsed, state.GetEvent().type);
    EXPECT_EQ(0, state.controls->hotControl);
    EXPECT_EQ(0, state.changed);
    // Down and up inside: clicked.
    send(kGUIMouseDown, 20);
    EXPECT_TRUE(send(kGUIMouseUp, 20));
    EXPECT_EQ(1, state.changed);

    // Space clicks the focused button; other characters do not.
    const int id = object.idList.entries[0].id;
    state.keyboardControl = id;
    // The mouse is at x 0, outside the button, so only the keyboard focus can trigger the click.
    EXPECT_FALSE(send(kGUIKeyDown, 0, 'x'));
    EXPECT_TRUE(send(kGUIKeyDown, 0, ' '));
    state.keyboardControl = 0;

    // A toggle inverts on a click; a label never uses an event.
    GUIEvent up;
    up.type = kGUIMouseUp;
    up.mousePosition = Vector2f(20, 15);
    state.SetEvent(up);
    // Stands in for an earlier mouse-down on control 77, without which the mouse-up wouldn't count
    // as a click.
    state.controls->hotControl = 77;
    EXPECT_TRUE(GUI::DoToggle(state, rect, 77, false, content, style));
    for (int type : {kGUIMouseDown, kGUIMouseUp, kGUIRepaint})
    {
        GUIEvent event;
        event.type = type;
        event.mousePosition = Vector2f(20, 15);
        state.SetEvent(event);
        GUI::DoLabel(state, rect, content, style);
        EXPECT_EQ(type, state.GetEvent().type);
        // A label never becomes hot, and the toggle's 77 must be gone by now too.
        EXPECT_EQ(0, state.controls->hotControl);
    }
}
} // namespace
