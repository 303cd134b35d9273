// The managed TouchScreenKeyboard over the host's keyboard: its internal calls, registered by
// the launched host, reach the keyboard views; Destroy and a missing native keyboard answer
// with the defaults.
#include <gtest/gtest.h>
#include <string>
#include "Classes/Keyboard.h"
#include "scripting/engine/Input.h"
#include "substitutes/uikit/UITextInput.h"
#include "talvex/TalvexRuntime.h"
#include "tests/support/HostHarness.h"

namespace
{
struct ManagedKeyboardFixture : testing::Test
{
    HostHarness host;
    void SetUp() override
    {
        // The managed side only: the harness's engine calls are stand-ins that start no player.
        TalvexInitialize("TALVEX Root Domain");
        HostHarnessOptions options;
        options.screenWidth = 320;
        options.screenHeight = 480;
        ASSERT_TRUE(host.Launch(options));
        host.RunLoopTurn();
        host.Vsync();
    }
    KeyboardDelegate& Delegate() { return *KeyboardDelegate::Instance(); }
    static std::string Text(KyrelEngine::TouchScreenKeyboard* keyboard) { return TalvexStringToUtf8(KyrelEngine::KeyboardCalls::get_text(keyboard)); }
};

TEST_F(ManagedKeyboardFixture, OpenShowsTheKeyboardAndTheCallsFollowIt)
{
    KyrelEngine::TouchScreenKeyboard* keyboard = KyrelEngine::TouchScreenKeyboard_Open(TalvexStringNew("abc"), 3, false, false, true, true, TalvexStringNew("url"));
    host.RunLoopTurn();
    ASSERT_NE(nullptr, keyboard->keyboardWrapper);
    EXPECT_EQ(3, Delegate().GetTextField()->keyboardType);
    EXPECT_TRUE(Delegate().GetTextField()->secureTextEntry);
    EXPECT_EQ("url", Delegate().GetTextField()->placeholder);
    EXPECT_TRUE(KyrelEngine::TouchScreenKeyboard_get_active(keyboard));
    EXPECT_EQ("abc", Text(keyboard));

    UIKeyboardTypeText("d");
    UIKeyboardPressReturn();
    EXPECT_TRUE(KyrelEngine::KeyboardCalls::get_done(keyboard));
    EXPECT_FALSE(KyrelEngine::TouchScreenKeyboard_get_wasCanceled(keyboard));
    EXPECT_EQ("abcd", Text(keyboard));

    // Shown again with its stored settings and no text; the set text then lands in the field.
    KyrelEngine::TouchScreenKeyboard_set_active(keyboard, true);
    host.RunLoopTurn();
    EXPECT_TRUE(KyrelEngine::TouchScreenKeyboard_get_active(keyboard));
    EXPECT_EQ("url", Delegate().GetTextField()->placeholder);
    KyrelEngine::TouchScreenKeyboard_set_text(keyboard, TalvexStringNew("typed"));
    EXPECT_EQ("typed", Text(keyboard));
    KyrelEngine::TouchScreenKeyboard_set_active(keyboard, false);
    host.RunLoopTurn();
    EXPECT_FALSE(KyrelEngine::TouchScreenKeyboard_get_active(keyboard));
    KyrelEngine::TouchScreenKeyboard_Destroy(keyboard);   // as its finalizer would
}

// Each of the four flags alone, in the order the managed constructor passes them: autocorrection,
// multiline, secure, alert.
TEST_F(ManagedKeyboardFixture, EachFlagReachesItsOwnSettingOfTheViews)
{
    for (int flag = 0; flag < 4; ++flag)
    {
        KyrelEngine::TouchScreenKeyboard* keyboard =
            KyrelEngine::TouchScreenKeyboard_Open(TalvexStringNew(""), 0, flag == 0, flag == 1, flag == 2, flag == 3, TalvexStringNew(""));
        host.RunLoopTurn();
        UITextInputView* view = flag == 1 ? static_cast<UITextInputView*>(Delegate().GetTextView())
                                          : static_cast<UITextInputView*>(Delegate().GetTextField());
        ASSERT_NE(nullptr, view) << flag;
        EXPECT_EQ(flag == 0 ? 0 : 1, view->autocorrectionType) << "flag " << flag;
        EXPECT_EQ(flag == 2, view->secureTextEntry) << "flag " << flag;
        EXPECT_EQ(flag == 3 ? 1 : 0, view->keyboardAppearance) << "flag " << flag;
        KyrelEngine::TouchScreenKeyboard_set_active(keyboard, false);
        host.RunLoopTurn();
        KyrelEngine::TouchScreenKeyboard_Destroy(keyboard);
    }
}

TEST_F(ManagedKeyboardFixture, CancelAndHideInputReachTheSharedViews)
{
    KyrelEngine::TouchScreenKeyboard_set_hideInput(true);
    KyrelEngine::TouchScreenKeyboard* keyboard = KyrelEngine::TouchScreenKeyboard_Open(TalvexStringNew("start"), 0, true, false);
    host.RunLoopTurn();
    EXPECT_TRUE(Delegate().InputHidden());
    KeyboardTypeText(" more");
    ASSERT_TRUE(Delegate().GetFieldToolbar()->Tap(1));
    EXPECT_TRUE(KyrelEngine::TouchScreenKeyboard_get_wasCanceled(keyboard));
    EXPECT_EQ("start", Text(keyboard));
    KyrelEngine::TouchScreenKeyboard_set_hideInput(false);
    KyrelEngine::TouchScreenKeyboard_Destroy(keyboard);
}

TEST_F(ManagedKeyboardFixture, DestroyedOrMissingKeyboardGivesTheDefaults)
{
    KyrelEngine::TouchScreenKeyboard* keyboard = KyrelEngine::TouchScreenKeyboard_Open(TalvexStringNew("abc"), 0, false, false);
    host.RunLoopTurn();
    ASSERT_TRUE(KyrelEngine::TouchScreenKeyboard_get_active(keyboard));
    KyrelEngine::TouchScreenKeyboard_Destroy(keyboard);
    EXPECT_EQ(nullptr, keyboard->keyboardWrapper);
    KyrelEngine::TouchScreenKeyboard_Destroy(keyboard);  // a second Destroy finds nothing to delete

    KyrelEngine::TouchScreenKeyboard* unopened = TalvexNew<KyrelEngine::TouchScreenKeyboard>(TalvexClassOf<KyrelEngine::TouchScreenKeyboard>());
    for (KyrelEngine::TouchScreenKeyboard* none : {keyboard, unopened, static_cast<KyrelEngine::TouchScreenKeyboard*>(nullptr)})
    {
        EXPECT_EQ("", Text(none));
        EXPECT_FALSE(KyrelEngine::TouchScreenKeyboard_get_active(none));
        EXPECT_FALSE(KyrelEngine::KeyboardCalls::get_done(none));
        EXPECT_FALSE(KyrelEngine::TouchScreenKeyboard_get_wasCanceled(none));
        KyrelEngine::TouchScreenKeyboard_set_text(none, TalvexStringNew("ignored"));
        KyrelEngine::TouchScreenKeyboard_set_active(none, true);
    }
    // The host's keyboard itself was left as it was: Destroy frees only the native twin.
    EXPECT_TRUE(KeyboardHostIsActive());
}
} // namespace
