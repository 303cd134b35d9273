#include <gtest/gtest.h>
#include <vector>
#include "Runtime/IMGUI/GUIState.h"

namespace
{
class GUIStateTest : public ::testing::Test
{
protected:
    GUIState state;

    void SetType(int type)
    {
        GUIEvent event;
        event.type = type;
        state.SetEvent(event);
    }
    // One OnGUI call that asks for a control per hint.
    std::vector<int> Call(ObjectGUIState& object, int type, const std::vector<int>& hints, int focusType = 0)
    {
        SetType(type);
        state.BeginOnGUI(object);
        std::vector<int> ids;
        for (int hint : hints)
            ids.push_back(state.GetControlID(hint, focusType));
        state.EndOnGUI();
        return ids;
    }
};

TEST_F(GUIStateTest, ControlIDsOutsideOnGUIAreFreshAndUsedEventsGetMinusOne)
{
    const int first = state.GetControlID(5, 0);
    EXPECT_EQ(first + 1, state.GetControlID(5, 0));
    EXPECT_EQ(first + 2, state.GetControlID(5, 1));

    ObjectGUIState object;
    EXPECT_EQ((std::vector<int>{-1, -1}), Call(object, kGUIUsed, {1, 2}));
    EXPECT_TRUE(object.idList.entries.empty());
}

TEST_F(GUIStateTest, ReplayKeepsIDsAcrossEventsAndSkipsMissingControls)
{
    ObjectGUIState object;
    const std::vector<int> layout = Call(object, kGUILayout, {10, 20, 30});
    // B is not asked for in the repaint: C keeps its ID all the same.
    const std::vector<int> repaint = Call(object, kGUIRepaint, {10, 30});
    EXPECT_EQ(layout[0], repaint[0]);
    EXPECT_EQ(layout[2], repaint[1]);
    // The next frame asks in the first order again and gets the same three.
    EXPECT_EQ(layout, Call(object, kGUILayout, {10, 20, 30}));
    // A control of one event only gets a fresh ID.
    const std::vector<int> extra = Call(object, kGUIRepaint, {10, 40, 20});
    EXPECT_GT(extra[1], layout[2]);
    EXPECT_EQ(0, state.onGUIDepth);
}

TEST_F(GUIStateTest, RectsAreStoredForFocusableControlsOutsideLayout)
{
    ObjectGUIState object;
    const Rectf rect(1, 2, 3, 4);
    const struct
    {
        int type;
        int focusType;
        bool stored;
    } cases[] = {{kGUIRepaint, 1, true}, {kGUILayout, 1, false}, {kGUIRepaint, 0, false}, {kGUIMouseDown, 3, true}};
    for (const auto& c : cases)
    {
        ObjectGUIState fresh;
        SetType(c.type);
        state.BeginOnGUI(fresh);
        state.GetControlID(7, c.focusType, rect);
        state.EndOnGUI();
        EXPECT_EQ(c.stored, fresh.idList.entries[0].rect == rect) << c.type << " " << c.focusType;
    }
}

TEST_F(GUIStateTest, TabCyclesThroughScriptsAndWraps)
{
    ObjectGUIState first, second, empty;
    // Layout pass gives the IDs; the key-down pass does the tab bookkeeping.
    const std::vector<int> a = Call(first, kGUILayout, {1, 2}, 1);
    const std::vector<int> b = Call(second, kGUILayout, {3, 4}, 1);
    const auto keyPass = [&](int focused) {
        state.keyboardControl = focused;
        Call(first, kGUIKeyDown, {1, 2}, 1);
        Call(empty, kGUIKeyDown, {}, 1);
        Call(second, kGUIKeyDown, {3, 4}, 1);
        return std::vector<IDList*>{&first.idList, &empty.idList, &second.idList};
    };
    const struct
    {
        int focused;
        bool forward;
        int expected;
    } cases[] = {
        {a[0], true, a[1]},  // next in the same script
        {a[1], true, b[0]},  // into the next script that has one
        {b[1], true, a[0]},  // last of the last wraps to the first of the first
        {0, true, a[0]},     // nothing focused
        {b[0], false, a[1]}, // back into the previous script
        {a[0], false, b[1]}, // back from the first wraps to the last
        {0, false, b[1]},
    };
    for (const auto& c : cases)
    {
        state.CycleKeyboardFocus(keyPass(c.focused), c.forward);
        EXPECT_EQ(c.expected, state.keyboardControl) << c.focused << " " << c.forward;
    }

    // Nothing focusable anywhere: the focus becomes 0.
    ObjectGUIState passive;
    state.keyboardControl = 99;
    Call(passive, kGUIKeyDown, {8}, 0);
    state.CycleKeyboardFocus({&passive.idList}, true);
    EXPECT_EQ(0, state.keyboardControl);
    state.CycleKeyboardFocus({}, false);
    EXPECT_EQ(0, state.keyboardControl);
}

TEST_F(GUIStateTest, EventTypesSeenByScriptsAndControls)
{
    const int hot = 50, other = 51;
    const struct
    {
        int type;
        int enabled;
        int mouseInClip;
        int hotControl;
        int keyboardControl;
        int asked;        // the control asking
        int scriptType;   // GetEventType
        int controlType;  // GetTypeForControl
    } cases[] = {
        {kGUIMouseDown, 0, 1, 0, 0, other, kGUIIgnore, kGUIIgnore},     // a disabled GUI ignores input
        {kGUIRepaint, 0, 1, 0, 0, other, kGUIRepaint, kGUIRepaint},     // but not repaint,
        {kGUILayout, 0, 1, 0, 0, other, kGUILayout, kGUILayout},        // layout
        {kGUIUsed, 0, 1, 0, 0, other, kGUIUsed, kGUIUsed},              // or used
        {kGUIKeyDown, 0, 1, 0, 0, other, kGUIIgnore, kGUIIgnore},
        {kGUIMouseDown, 1, 0, 0, 0, other, kGUIIgnore, kGUIIgnore},     // outside the clip
        {kGUIMouseDrag, 1, 0, 0, 0, other, kGUIMouseDrag, kGUIMouseDrag},
        {kGUIMouseDrag, 1, 0, hot, 0, other, kGUIMouseDrag, kGUIIgnore}, // another control is hot
        {kGUIMouseDrag, 1, 0, hot, 0, hot, kGUIMouseDrag, kGUIMouseDrag},
        {kGUIMouseUp, 1, 1, hot, 0, other, kGUIMouseUp, kGUIMouseUp},
        {kGUIKeyDown, 1, 0, hot, other, other, kGUIKeyDown, kGUIKeyDown}, // keyboard focus
        {kGUIKeyDown, 1, 0, hot, 0, other, kGUIKeyDown, kGUIIgnore},
        {kGUIKeyDown, 0, 1, hot, 0, hot, kGUIIgnore, kGUIIgnore},
        {kGUIRepaint, 1, 0, hot, 0, other, kGUIRepaint, kGUIRepaint},
    };
    for (const auto& c : cases)
    {
        SetType(c.type);
        state.enabled = c.enabled;
        state.clipState.mouseInClip = c.mouseInClip;
        state.controls->hotControl = c.hotControl;
        state.keyboardControl = c.keyboardControl;
        EXPECT_EQ(c.scriptType, state.GetEventType()) << c.type << " enabled " << c.enabled;
        EXPECT_EQ(c.controlType, state.GetTypeForControl(c.asked)) << c.type << " hot " << c.hotControl;
    }
    state.controls->hotControl = 0;
}

TEST_F(GUIStateTest, KeyboardStateMovesTheWindowList)
{
    GUIKeyboardState saved;
    saved.keyboardControl = 7;
    saved.windowHasFocus = 0;
    saved.windows = reinterpret_cast<GUIWindowList*>(&saved);
    state.LoadKeyboardState(saved);
    EXPECT_EQ(7, state.keyboardControl);
    EXPECT_EQ(0, state.windowHasFocus);
    EXPECT_EQ(nullptr, saved.windows);
    state.keyboardControl = 9;
    state.SaveKeyboardState(saved);
    EXPECT_EQ(9, saved.keyboardControl);
    EXPECT_NE(nullptr, saved.windows);
    EXPECT_EQ(nullptr, state.windows);
}
} // namespace
