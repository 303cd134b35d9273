// The on-screen keyboard: the delegate's views and layout, the hide-input rule, Done and
// Cancel, the keyboard's notifications and rotation, through the host harness.
#include <gtest/gtest.h>
#include <string>
#include "Classes/HostState.h"
#include "Classes/Keyboard.h"
#include "Classes/ScriptedInput.h"
#include "Runtime/Graphics/ScreenManagerIPhone.h"
#include "substitutes/uikit/UIKitAssert.h"
#include "substitutes/uikit/UITextInput.h"
#include "tests/support/HostHarness.h"

namespace
{
// The assertion handler is a plain function without a context argument, so the report is kept here
// as "source:line description" for the test to compare.
std::string s_Assertion;
void RecordAssertion(const char* source, int line, const char* description)
{
    s_Assertion = std::string(source) + ":" + std::to_string(line) + " " + description;
}

// The density TestDPI answers with. It is read when the host asks, so a test sets it before
// opening the keyboard; SetUp puts it back to -1.
float s_DPI = -1.0f;
float TestDPI()
{
    return s_DPI;
}

struct KeyboardFixture : testing::Test
{
    HostHarness host;
    void SetUp() override
    {
        HostHarnessOptions options;
        options.screenWidth = 320;
        options.screenHeight = 480;
        options.defaultOrientation = 1;
        // All four orientation bits are set, so the rotation test is free to turn the host.
        options.allowedOrientations = 1 | 2 | 4 | 8;
        options.targetFrameRate = 60;
        ASSERT_TRUE(host.Launch(options));
        host.RunLoopTurn();
        host.Vsync();
        s_DPI = -1.0f;
        // The hook is global and outlives the harness, so TearDown takes it out again.
        GetScreenManagerIPhoneHooks().getScreenDPI = &TestDPI;
    }
    void TearDown() override { GetScreenManagerIPhoneHooks().getScreenDPI = nullptr; }
    KeyboardDelegate& Keyboard() { return *KeyboardDelegate::Instance(); }
    // Opens an edit and lets the run loop bring the views up.
    void Open(int type, bool multiline, const char* text = "start")
    {
        // Showing only starts the edit; the views are up after the run loop's turn, so tests look
        // at frames and flags only once Open has returned. "name" is the placeholder.
        KeyboardHostShow(type, true, multiline, false, false, text, "name");
        host.RunLoopTurn();
    }
};

TEST_F(KeyboardFixture, TextViewHeightByScreenDensity)
{
    const struct
    {
        float dpi;
        double height;
    } cases[] = {{326, 75}, {300, 100}, {-1, 100}};
    for (const auto& c : cases)
    {
        // The density has to be in place before Open, because the layout is made while the views
        // come up. A density of 326 gives the lower view, while 300 and -1 (the fixture's default)
        // both give 100.
        s_DPI = c.dpi;
        Open(0, true);
        const CGRect frame = Keyboard().GetTextView()->GetFrame();
        EXPECT_DOUBLE_EQ(c.height, frame.size.height) << c.dpi;
        // Directly above the keyboard (its top at 480 - 216).
        EXPECT_DOUBLE_EQ(264 - c.height, frame.origin.y) << c.dpi;
        EXPECT_DOUBLE_EQ(320, frame.size.width);
        // Each case closes its edit, so the next one is laid out afresh with its own density.
        KeyboardHostHide();
    }
}

TEST_F(KeyboardFixture, SingleLineFieldOnA320PointKeyboard)
{
    Open(0, false);
    EXPECT_TRUE(KeyboardHostIsActive());
    EXPECT_DOUBLE_EQ(166, Keyboard().GetTextField()->GetFrame().size.width);
    // The bar is 48 high and sits on the keyboard: 480 - 216 = 264 is the keyboard's top and 264 -
    // 48 = 216 the bar's. The area below therefore starts at 216 and is 48 + 216 = 264 high.
    EXPECT_DOUBLE_EQ(264 - 48, Keyboard().GetFieldToolbar()->GetFrame().origin.y);
    EXPECT_EQ("name", Keyboard().GetTextField()->placeholder);
    EXPECT_FALSE(Keyboard().GetFieldToolbar()->hidden);
    // The area covers the keyboard and the bar above it.
    const CGRect area = Keyboard().QueryArea();
    EXPECT_DOUBLE_EQ(216, area.origin.y);
    EXPECT_DOUBLE_EQ(264, area.size.height);
}

TEST_F(KeyboardFixture, HideInputByKeyboardType)
{
    // Hiding the input is a request that the type can overrule: types 4 and 5 keep their field
    // visible. When the field is hidden the return key becomes 9, otherwise it stays 0.
    const struct
    {
        int type;
        bool hidden;
    } cases[] = {{4, false}, {7, true}, {0, true}, {5, false}, {42, true}};
    KeyboardHostSetInputHidden(true);
    for (const auto& c : cases)
    {
        Open(c.type, false);
        EXPECT_EQ(c.hidden, Keyboard().InputHidden()) << c.type;
        EXPECT_EQ(c.hidden, Keyboard().GetEditView()->hidden) << c.type;
        EXPECT_EQ(c.hidden ? 9 : 0, Keyboard().GetTextField()->returnKeyType) << c.type;
        // Types beyond the system's eight open the default keyboard.
        EXPECT_EQ(c.type == 42 ? 0 : c.type, Keyboard().GetTextField()->keyboardType);
        KeyboardHostHide();
    }
    // The request is kept from one edit to the next, which is how a single call covers the whole
    // loop, so it is withdrawn at the end.
    KeyboardHostSetInputHidden(false);
}

TEST_F(KeyboardFixture, CancelReturnsTheInitialTextAndDoneTheTypedOne)
{
    Open(0, false, "initial");
    KeyboardTypeText(" typed");
    // On the toolbar, button 1 cancels and button 0 is Done. A cancelled edit counts as done as
    // well, so a caller has to ask about both to tell them apart.
    ASSERT_TRUE(Keyboard().GetFieldToolbar()->Tap(1));
    EXPECT_TRUE(KeyboardHostIsDone());
    EXPECT_TRUE(KeyboardHostWasCanceled());
    std::string text;
    KeyboardHostGetText(text);
    EXPECT_EQ("initial", text);

    Open(0, true, "more");
    std::vector<ScriptedEvent> events;
    std::vector<std::string> errors;
    // The first space after "text" separates the word from its argument and the second belongs to
    // the text, so " and more" is appended to "more".
    ASSERT_TRUE(ParseScriptedInput("0 text  and more\n", events, errors));
    ScriptedInputPlayer(events).PlayUpTo(0);
    ASSERT_TRUE(Keyboard().GetViewToolbar()->Tap(0));
    EXPECT_TRUE(KeyboardHostIsDone());
    EXPECT_FALSE(KeyboardHostWasCanceled());
    KeyboardHostGetText(text);
    EXPECT_EQ("more and more", text);
    // The keyboard went down: inactive once its will-hide arrived.
    EXPECT_FALSE(KeyboardHostIsActive());
}

// The scripted lines tap the toolbar of whichever input is up; without one they do nothing.
TEST_F(KeyboardFixture, ScriptedDoneAndCancelTapTheInputsToolbar)
{
    std::vector<ScriptedEvent> events;
    std::vector<std::string> errors;
    ASSERT_TRUE(ParseScriptedInput("0 text  one\n0 done\n1 text  two\n1 cancel\n", events, errors));
    ASSERT_EQ(4u, events.size());
    EXPECT_EQ(kScriptedDone, events[1].kind);
    EXPECT_EQ(kScriptedCancel, events[3].kind);
    ScriptedInputPlayer player(events);

    Open(0, false, "single");
    // Frame 0 holds both the text and the tap, and they are played in the order of the lines, so "
    // one" is in the field before Done closes it.
    player.PlayUpTo(0);
    EXPECT_TRUE(KeyboardHostIsDone());
    EXPECT_FALSE(KeyboardHostWasCanceled());
    std::string text;
    KeyboardHostGetText(text);
    EXPECT_EQ("single one", text);
    // The edit has just ended, so no toolbar is up and the tap reports false.
    EXPECT_FALSE(TapKeyboardButton(true));

    Open(0, true, "multi");
    // The player remembers how far it got: only frame 1's two events are played here. The typed "
    // two" is lost again through the cancel, which leaves "multi".
    player.PlayUpTo(1);
    EXPECT_TRUE(KeyboardHostIsDone());
    EXPECT_TRUE(KeyboardHostWasCanceled());
    KeyboardHostGetText(text);
    EXPECT_EQ("multi", text);
}

TEST_F(KeyboardFixture, ReturnKeyEndsASingleLineEdit)
{
    // The keyboard object is made directly here, so that its switches can be followed to the
    // field: the autocorrection switch given as false arrives as type 1, and the secure and
    // appearance switches given as true arrive as true and 1.
    TouchScreenKeyboardIPhone keyboard("abc", 3, false, false, true, true, "url");
    host.RunLoopTurn();
    EXPECT_EQ(3, Keyboard().GetTextField()->keyboardType);
    EXPECT_EQ(1, Keyboard().GetTextField()->autocorrectionType);
    EXPECT_EQ(1, Keyboard().GetTextField()->keyboardAppearance);
    EXPECT_TRUE(Keyboard().GetTextField()->secureTextEntry);
    UIKeyboardTypeText("d");
    UIKeyboardPressReturn();
    EXPECT_TRUE(keyboard.IsDone());
    EXPECT_EQ("abcd", keyboard.GetText());
    // Reopened: empty text, same type and placeholder.
    keyboard.SetActive(true);
    host.RunLoopTurn();
    EXPECT_EQ("", keyboard.GetText());
    EXPECT_EQ(3, Keyboard().GetTextField()->keyboardType);
    EXPECT_EQ("url", Keyboard().GetTextField()->placeholder);
}

TEST_F(KeyboardFixture, FrameMovedBelowTheViewHidesWithoutDone)
{
    Open(0, false);
    // A frame whose top is at 480 lies wholly below the 480 high view. It counts as a keyboard out
    // of sight, so the edit view hides and the area is empty, but the edit itself goes on.
    MoveKeyboardFrame(MakeRect(0, 480, 320, 216));
    EXPECT_TRUE(Keyboard().GetEditView()->hidden);
    EXPECT_DOUBLE_EQ(0, Keyboard().QueryArea().size.width);
    EXPECT_FALSE(KeyboardHostIsDone());
    EXPECT_TRUE(KeyboardHostIsActive()); // the field still has the keyboard
}

TEST_F(KeyboardFixture, RotationTakesTheEditViewDownAndBack)
{
    Open(0, false);
    UIView* edit = Keyboard().GetEditView();
    ASSERT_NE(nullptr, edit->GetSuperview());
    KeyboardDelegate::StartReorientation();
    EXPECT_EQ(nullptr, edit->GetSuperview());
    // A hide-input change meanwhile leaves the views alone until the rotation ends.
    KeyboardHostSetInputHidden(true);
    EXPECT_EQ(nullptr, edit->GetSuperview());
    // The return key still has its old value, which shows that the change was only noted.
    // FinishReorientation applies it when it puts the view back, and the key becomes 9.
    EXPECT_EQ(0, Keyboard().GetTextField()->returnKeyType);
    KeyboardDelegate::FinishReorientation();
    EXPECT_NE(nullptr, edit->GetSuperview());
    EXPECT_TRUE(edit->hidden);
    EXPECT_EQ(9, Keyboard().GetTextField()->returnKeyType);
    KeyboardHostSetInputHidden(false);

    // Through the host's rotation.
    host.Rotate(3);
    host.Vsync();
    EXPECT_NE(nullptr, edit->GetSuperview());
}

TEST_F(KeyboardFixture, QueriesBeforeAnyKeyboardAndTheSecondInstance)
{
    // With the instance gone the queries have to answer false, and hiding must not create a new
    // one.
    KeyboardDelegate::Destroy();
    EXPECT_FALSE(KeyboardHostIsActive());
    EXPECT_FALSE(KeyboardHostIsDone());
    EXPECT_FALSE(KeyboardHostWasCanceled());
    KeyboardHostHide();
    EXPECT_FALSE(KeyboardDelegate::Exists());
    KeyboardDelegate::Initialize();
    ASSERT_TRUE(KeyboardDelegate::Exists());
    // The handler is in place only around the second Initialize. The first one is allowed and
    // makes the instance; the second is reported and its text compared below.
    SetAssertionHandler(&RecordAssertion);
    KeyboardDelegate::Initialize();
    SetAssertionHandler(nullptr);
    EXPECT_EQ("Classes/UI/Keyboard:94 [KeyboardDelegate Initialize] called after creating keyboard", s_Assertion);
}

TEST_F(KeyboardFixture, SetTextOnSystemSevenReplacesTheWholeText)
{
    Open(0, false, "old text");
    // The version flags are global and are changed after the field is up, so they steer only the
    // call that sets the text. atLeast80 is set back at the end for the tests that follow.
    OSVersionFlags.atLeast70 = true;
    OSVersionFlags.atLeast80 = false;
    KeyboardHostSetText("new");
    EXPECT_EQ("new", Keyboard().GetTextField()->text);
    OSVersionFlags.atLeast80 = true;
}
} // namespace
