/*
 * Drives the GUI window code one event at a time and checks which window functions run, in what
 * order and with what state. SetUp swaps the shared window hooks for recorders, so each window
 * function call lands in g_Runs and each released handle in g_Released. An event is sent as a
 * layout pass followed by its own pass, and each pass sets the event, begins the windows, declares
 * them and ends them. The tests then compare the recorded runs with the window list, the focused
 * id and the window rects kept in the state.
 */
#include <gtest/gtest.h>
#include <functional>
#include <vector>
#include "Runtime/IMGUI/GUIWindows.h"

namespace
{
struct WindowRun
{
    int id;
    int type;
    int depth;
    int windowHasFocus;
    bool hoverEnabled;
};
std::vector<WindowRun> g_Runs;
std::vector<uint32_t> g_Released;
// Optional extra work done inside a window function, after its run has been recorded.
std::function<void(GUIState&, GUIWindow&)> g_Body;

class GUIWindowsTest : public ::testing::Test
{
protected:
    GUIState state;
    GUIWindowHooks saved;

    void SetUp() override
    {
        // The hooks are reached through a reference and outlive the fixture, so TearDown has to
        // put this copy back.
        saved = GetGUIWindowHooks();
        GetGUIWindowHooks().callWindowFunction = [](GUIState& s, GUIWindow& w) {
            // Values are captured on entry, so a body that changes the event or the state cannot
            // alter its own record.
            g_Runs.push_back({w.id, s.GetEvent().type, s.onGUIDepth, s.windowHasFocus, s.controls->hoverEnabled});
            if (g_Body)
                g_Body(s, w);
        };
        GetGUIWindowHooks().releaseHandle = [](uint32_t handle) { g_Released.push_back(handle); };
        g_Runs.clear();
        g_Released.clear();
        g_Body = nullptr;
    }
    void TearDown() override
    {
        // The list hangs off the state by raw pointer; it is cleared after the delete so that
        // nothing reaches the freed list.
        delete state.windows;
        state.windows = nullptr;
        GetGUIWindowHooks() = saved;
        g_Body = nullptr;
    }

    // One event as the dispatch sends it: a layout pass, then the event's own pass.
    void Event(int type, Vector2f mouse, const std::vector<std::pair<int, Rectf>>& declared)
    {
        // A layout event already is the layout pass, so it runs once; a mouse-down makes two
        // passes.
        if (type != kGUILayout)
            Pass(kGUILayout, mouse, declared);
        Pass(type, mouse, declared);
    }
    // One pass: windows begin, the scripts declare the given windows, windows end.
    void Pass(int type, Vector2f mouse, const std::vector<std::pair<int, Rectf>>& declared)
    {
        GUIEvent event;
        event.type = type;
        event.mousePosition = mouse;
        state.SetEvent(event);
        GUIWindows::BeginWindows(state);
        for (const auto& [id, rect] : declared)
            GUIWindows::DoWindow(state, id, rect, uint32_t(100 + id), GUIContent(), nullptr, 0, 0, false);
        GUIWindows::EndWindows(state);
    }
    std::vector<int> RunsOf(int type) const
    {
        std::vector<int> ids;
        for (const WindowRun& run : g_Runs)
            if (run.type == type)
                ids.push_back(run.id);
        return ids;
    }
    // Ids in list order, front window first.
    std::vector<int> Order() const
    {
        std::vector<int> ids;
        for (const GUIWindow* w : state.windows->windows)
            ids.push_back(w->id);
        return ids;
    }
};

const Rectf kLeft(0, 0, 100, 100);
// Shares only the square from 50 to 100 with kLeft, so (120, 120) hits this one alone and (10, 10)
// hits only kLeft.
const Rectf kOverlap(50, 50, 100, 100);

TEST_F(GUIWindowsTest, ClickingBringsToFrontAndFocuses)
{
    const std::vector<std::pair<int, Rectf>> both = {{1, kLeft}, {2, kOverlap}};
    Event(kGUILayout, Vector2f(0, 0), both);
    ASSERT_EQ(2u, state.windows->windows.size());
    // Layout runs every window front to back; the GUI depth inside is 1.
    ASSERT_EQ(2u, g_Runs.size());
    EXPECT_EQ(1, g_Runs[0].depth);
    Event(kGUIMouseDown, Vector2f(120, 120), both);
    EXPECT_EQ(2, state.windows->focusedWindowID);
    EXPECT_EQ((std::vector<int>{2, 1}), Order());
    EXPECT_EQ((std::vector<int>{2}), RunsOf(kGUIMouseDown));
    // The last record is the mouse-down run, since layout comes first; focus was therefore set
    // before the window function was called.
    EXPECT_EQ(1, g_Runs.back().windowHasFocus);
    Event(kGUIMouseDown, Vector2f(10, 10), both);
    EXPECT_EQ((std::vector<int>{1, 2}), Order());
    // Outside every window: no focus.
    Event(kGUIMouseDown, Vector2f(500, 500), both);
    EXPECT_EQ(-1, state.windows->focusedWindowID);
    // Handles live for one event: released after each non-layout one.
    EXPECT_FALSE(g_Released.empty());
}

TEST_F(GUIWindowsTest, UndeclaredWindowsVanishAtTheNextLayout)
{
    Event(kGUILayout, Vector2f(0, 0), {{1, kLeft}, {2, kOverlap}});
    // Focuses window 2, so that its disappearance has a focus to take away.
    Event(kGUIMouseDown, Vector2f(140, 140), {{1, kLeft}, {2, kOverlap}});
    EXPECT_EQ(2, state.windows->focusedWindowID);
    Event(kGUILayout, Vector2f(0, 0), {{1, kLeft}});
    EXPECT_EQ((std::vector<int>{1}), Order());
    EXPECT_EQ(-1, state.windows->focusedWindowID);
    EXPECT_EQ(Rectf(0, 0, 0, 0), GUIWindows::GetWindowRect(state, 2));
    EXPECT_EQ(kLeft, GUIWindows::GetWindowRect(state, 1));
}

TEST_F(GUIWindowsTest, AMovedRectSurvivesOneDeclaration)
{
    Event(kGUILayout, Vector2f(0, 0), {{1, kLeft}});
    // The next declaration still passes kLeft but the moved rect wins; the one after that takes
    // effect again.
    GUIWindows::MoveWindow(state, 1, Rectf(5, 5, 10, 10));
    Event(kGUILayout, Vector2f(0, 0), {{1, kLeft}});
    EXPECT_EQ(Rectf(5, 5, 10, 10), GUIWindows::GetWindowRect(state, 1));
    Event(kGUILayout, Vector2f(0, 0), {{1, kLeft}});
    EXPECT_EQ(kLeft, GUIWindows::GetWindowRect(state, 1));
}

TEST_F(GUIWindowsTest, KeysGoToTheFocusedWindowAndDragsFollowTheHotControl)
{
    const std::vector<std::pair<int, Rectf>> both = {{1, kLeft}, {2, Rectf(300, 0, 50, 50)}};
    Event(kGUILayout, Vector2f(0, 0), both);
    Event(kGUIMouseDown, Vector2f(10, 10), both);
    g_Runs.clear();
    // The mouse is over window 2 here, yet the key goes to window 1, which was clicked.
    Event(kGUIKeyDown, Vector2f(310, 10), both);
    EXPECT_EQ((std::vector<int>{1}), RunsOf(kGUIKeyDown));
    // A drag outside every window: the focused one runs while a control is hot.
    state.controls->hotControl = 42;
    Event(kGUIMouseDrag, Vector2f(900, 900), both);
    state.controls->hotControl = 0;
    // With no hot control the drag goes to the window under the mouse, so the two drags together
    // give 1, then 2.
    Event(kGUIMouseDrag, Vector2f(310, 10), both);
    EXPECT_EQ((std::vector<int>{1, 2}), RunsOf(kGUIMouseDrag));
}

TEST_F(GUIWindowsTest, RepaintLightsOnlyTheWindowUnderTheMouse)
{
    const std::vector<std::pair<int, Rectf>> both = {{1, kLeft}, {2, Rectf(300, 0, 50, 50)}};
    Event(kGUILayout, Vector2f(0, 0), both);
    g_Runs.clear();
    // The pass is written out by hand so that hoverEnabled can be read between beginning and
    // ending the windows.
    GUIEvent event;
    event.type = kGUIRepaint;
    event.mousePosition = Vector2f(10, 10);
    state.SetEvent(event);
    GUIWindows::BeginWindows(state);
    // The scripts' controls do not light up while the mouse is over a window.
    EXPECT_FALSE(state.controls->hoverEnabled);
    for (const auto& [id, rect] : both)
        GUIWindows::DoWindow(state, id, rect, uint32_t(id), GUIContent(), nullptr, 0, 0, false);
    GUIWindows::EndWindows(state);
    ASSERT_EQ(2u, g_Runs.size());
    // Back to front.
    EXPECT_EQ(2, g_Runs[0].id);
    EXPECT_FALSE(g_Runs[0].hoverEnabled);
    EXPECT_EQ(1, g_Runs[1].id);
    EXPECT_TRUE(g_Runs[1].hoverEnabled);
    EXPECT_TRUE(state.controls->hoverEnabled);
}

TEST_F(GUIWindowsTest, AWindowDeclaredByAWindowFunctionJoinsAtTheNextEvent)
{
    Event(kGUILayout, Vector2f(0, 0), {{1, kLeft}});
    // Drops the run of the first layout, which would otherwise show up as a second 1 below.
    g_Runs.clear();
    g_Body = [](GUIState& s, GUIWindow& w) {
        if (w.id == 1)
            GUIWindows::DoWindow(s, 9, Rectf(0, 0, 5, 5), 109, GUIContent(), nullptr, 0, 0, false);
    };
    Event(kGUILayout, Vector2f(0, 0), {{1, kLeft}});
    EXPECT_EQ((std::vector<int>{1}), RunsOf(kGUILayout));
    // Window 9 is already in the list, although its function has not run in this event.
    EXPECT_EQ(2u, state.windows->windows.size());
}
} // namespace
