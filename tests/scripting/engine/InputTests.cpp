// KyrelEngine.Input over the started player's input manager and touch table, and
// TouchScreenKeyboard over recording doubles of the host's keyboard calls.
#include <gtest/gtest.h>
#include <climits>
#include <cstdio>
#include <string>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/Interface/TouchScreenKeyboardInterface.h"
#include "Runtime/Input/KeyNames.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Player/PlayerHost.h"
#include "scripting/engine/Input.h"
#include "platform/ios/PlatformPaths.h"
#include "platform/ios/SystemServices.h"
#include "scripting/engine/RuntimeServices.h"
#include "tests/support/LiveEngine.h"

namespace inputtest
{
using namespace KyrelEngine;
// The fixture below takes the name InputCalls.
namespace InputICall = TalvexICall::KyrelEngine_Input;

namespace
{
TalvexString* S(const char* text) { return TalvexStringNew(text); }

// The managed exception's class and message, or "none".
template<typename F>
std::string Raised(F&& function)
{
    // Only the wrapper of a managed exception is caught; any other C++ exception passes on to the
    // test framework.
    try
    {
        function();
    }
    catch (const TalvexExceptionWrapper& wrapper)
    {
        // Class and message are joined so that one comparison checks both, as in
        // "KyrelEngine.KyrelException: Index out of bounds."
        return TalvexClassGetFullName(wrapper.GetException()->klass) + ": " + TalvexExceptionGetMessage(wrapper.GetException());
    }
    return "none";
}

// Phase 0 is what scripts read as TouchPhase_Began. The previous position equals the current one,
// so the touch carries no movement, and both view sizes are 320 by 480, the size the position test
// hands to TouchLocationToScreen.
HostTouch Began(int id, float x, float y)
{
    HostTouch touch;
    touch.identifier = id;
    touch.phase = 0;
    touch.x = touch.previousX = x;
    touch.y = touch.previousY = y;
    touch.viewWidth = touch.engineViewWidth = 320;
    touch.viewHeight = touch.engineViewHeight = 480;
    return touch;
}

// The phase numbers used below reach scripts as 0 Began, 1 Moved, 2 Stationary and 3 Ended. Only
// the phase differs from a touch made by Began, so even a moved touch has its previous position
// equal to its current one.
HostTouch InPhase(int id, int phase, float x, float y)
{
    HostTouch touch = Began(id, x, y);
    touch.phase = phase;
    return touch;
}
} // namespace

class InputCalls : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string text;
        ASSERT_TRUE(liveengine::Start(&text)) << text;
        // The touch table outlives a single test. It is emptied first and the frame updated
        // second, so that the list scripts read starts empty; the first test relies on this when
        // it expects an array of length 0.
        ResetTouchTable();
        UpdateTouchFrame();
    }
    void TearDown() override
    {
        ResetTouchTable();
        UpdateTouchFrame();
        // This is the input manager's own reset, not the script call, which a test below shows to
        // leave everything as it is. The manager is shared by the tests, and one of them writes
        // axis values straight into it.
        GetInputManager().ResetInputAxes();
    }
};

TEST_F(InputCalls, TouchesListEveryCurrentTouchInIndexOrder)
{
    // With no touches the result is an empty array rather than null, so a script can loop over it
    // without a check.
    TalvexArrayOf<Touch>* none = Input_get_touches();
    ASSERT_NE(nullptr, none);
    EXPECT_EQ(0u, none->length);

    const HostTouch touches[] = { Began(1, 10, 20), Began(2, 30, 40), Began(3, 50, 60) };
    // The first list holds the touches that changed and the second all current ones. Every touch
    // here is new, so one array serves as both. Scripts are asked only after UpdateTouchFrame has
    // run.
    ProcessTouchEvents(touches, 3, touches, 3);
    UpdateTouchFrame();
    TalvexArrayOf<Touch>* three = Input_get_touches();
    ASSERT_EQ(3u, three->length);
    for (int32_t i = 0; i < 3; ++i)
    {
        // The indexed call is the reference: element i of the array must equal touch i. That pins
        // the order without repeating the conversion of positions here.
        const Touch expected = Input_GetTouch(i);
        const Touch got = TalvexArrayGet(three, i);
        EXPECT_EQ(expected.m_FingerId, got.m_FingerId);
        EXPECT_EQ(expected.m_Position.x, got.m_Position.x);
        EXPECT_EQ(expected.m_Position.y, got.m_Position.y);
        EXPECT_EQ(TouchPhase_Began, got.m_Phase);
    }
    EXPECT_NE(TalvexArrayGet(three, 0).m_FingerId, TalvexArrayGet(three, 2).m_FingerId);
    // Three touches make 0 to 2 the valid indices, so 3 and -1 are the nearest misses on each
    // side.
    EXPECT_EQ("KyrelEngine.KyrelException: Index out of bounds.", Raised([] { Input_GetTouch(3); }));
    EXPECT_EQ("KyrelEngine.KyrelException: Index out of bounds.", Raised([] { Input_GetTouch(-1); }));
}

TEST_F(InputCalls, KeysByNameAndByCodeReachTheInputManager)
{
    const int a = StringToKey("a");
    // Code 0 means no key and always reads as up, so the checks below mean something only if the
    // name gave a real code.
    ASSERT_NE(0, a);
    EXPECT_FALSE(Input_GetKey(S("a")));
    GetInputManager().SetKeyState(a, true);
    EXPECT_TRUE(Input_GetKey(S("a")));
    EXPECT_TRUE(Input_GetKey(a));
    // No frame update comes between the press and this read, so the key is both held and newly
    // pressed. The neighbouring code on the next line shows that the press marked one key only.
    EXPECT_TRUE(Input_GetKeyDown(a));
    EXPECT_FALSE(Input_GetKey(a + 1));
    GetInputManager().SetKeyState(a, false);

    EXPECT_FALSE(Input_GetKey(0));   // no key, no exception
    // 570 is one past the last code, 569. A bad code and an unknown name raise the same class with
    // different messages, and the one for a name quotes it.
    EXPECT_EQ("KyrelEngine.KyrelException: Invalid KeyCode enum.", Raised([] { Input_GetKey(int32_t(570)); }));
    EXPECT_EQ("KyrelEngine.KyrelException: Invalid KeyCode enum.", Raised([] { Input_GetKeyUp(int32_t(-3)); }));
    EXPECT_EQ("KyrelEngine.KyrelException: Input Key named: no such key is unknown", Raised([] { Input_GetKeyDown(S("no such key")); }));
    EXPECT_FALSE(Input_get_mousePresent());
    EXPECT_TRUE(Input_get_touchSupported());
}

TEST_F(InputCalls, KeyCodesOutsideTheTableRaiseAndMouseButtonsOutsideItAreUp)
{
    // Valid codes run from 0 to 569, so 570 and -1 are the nearest misses, and the integer
    // extremes cover values far outside the table.
    const int32_t invalid[] = { 570, -1, INT_MIN, INT_MAX };
    for (int32_t code : invalid)
    {
        EXPECT_EQ("KyrelEngine.KyrelException: Invalid KeyCode enum.", Raised([code] { InputICall::GetKeyInt(code); })) << code;
        EXPECT_EQ("KyrelEngine.KyrelException: Invalid KeyCode enum.", Raised([code] { InputICall::GetKeyDownInt(code); })) << code;
        EXPECT_EQ("KyrelEngine.KyrelException: Invalid KeyCode enum.", Raised([code] { InputICall::GetKeyUpInt(code); })) << code;
    }
    EXPECT_EQ("KyrelEngine.KyrelException: Input Key named: foo is unknown", Raised([] { Input_GetKey(S("foo")); }));

    // The last code reads the last bit; mouse button n is code 323 + n.
    GetInputManager().SetKeyState(569, true);
    EXPECT_TRUE(Input_GetKey(569));
    GetInputManager().SetKeyState(569, false);
    // Code 323 is button 0, so a key state set here shows through the mouse calls, while button 1,
    // code 324, stays up.
    GetInputManager().SetKeyState(323, true);
    EXPECT_TRUE(InputICall::GetMouseButton(0));
    EXPECT_TRUE(InputICall::GetMouseButtonDown(0));
    EXPECT_FALSE(InputICall::GetMouseButton(1));
    GetInputManager().SetKeyState(323, false);
    EXPECT_TRUE(InputICall::GetMouseButtonUp(0));
    // The last code is mouse button 246; beyond it nothing is held, whatever the last bit says.
    GetInputManager().SetKeyState(569, true);
    EXPECT_TRUE(InputICall::GetMouseButton(246));
    // Button 247 gives code 570, one past the table, and -324 gives -1, one before it. Button -1
    // gives 322, which is inside the table but is no mouse button. INT_MAX + 323 does not fit in
    // 32 bits, so the sum alone cannot decide the range.
    for (int32_t button : { 247, -324, -1, INT_MIN, INT_MAX })
    {
        std::string raised;
        // The expectation runs inside the lambda, so one call checks two things: the button reads
        // as up, and nothing was raised, since an exception would replace "none".
        raised = Raised([button] { EXPECT_FALSE(InputICall::GetMouseButton(button)) << button; });
        EXPECT_EQ("none", raised);
        raised = Raised([button] { EXPECT_FALSE(InputICall::GetMouseButtonDown(button)) << button; });
        EXPECT_EQ("none", raised);
        raised = Raised([button] { EXPECT_FALSE(InputICall::GetMouseButtonUp(button)) << button; });
        EXPECT_EQ("none", raised);
    }
    GetInputManager().SetKeyState(569, false);
}

// Resetting the axes is the platform's (nothing here): keys, axes and buttons stay as they are.
TEST_F(InputCalls, ResetInputAxesLeavesEveryStateAndUnknownAxesAnswerNeutrally)
{
    const int a = StringToKey("a");
    GetInputManager().SetKeyState(a, true);
    // A reference into the manager's own axes, so the script calls read what is written here. The
    // value and raw value differ, which would expose a call that reads the wrong one, and the name
    // is taken from the axis so that the test does not depend on it.
    InputAxis& horizontal = GetInputManager().GetAxes()[0];
    horizontal.value = 0.5f;
    horizontal.rawValue = 1.0f;
    InputICall::ResetInputAxes();
    EXPECT_TRUE(Input_GetKey(a));
    EXPECT_TRUE(Input_GetKeyDown(a));
    EXPECT_FLOAT_EQ(0.5f, InputICall::GetAxis(S(horizontal.m_Name.c_str())));
    EXPECT_FLOAT_EQ(1.0f, InputICall::GetAxisRaw(S(horizontal.m_Name.c_str())));
    EXPECT_TRUE(InputICall::get_anyKeyDown());
    GetInputManager().SetKeyState(a, false);

    // An unknown axis or button gives zero or false and raises nothing, unlike an unknown key
    // name.
    EXPECT_EQ(0.0f, InputICall::GetAxis(S("no such axis")));
    EXPECT_EQ(0.0f, InputICall::GetAxisRaw(S("no such axis")));
    EXPECT_FALSE(InputICall::GetButton(S("no such axis")));
    EXPECT_FALSE(InputICall::GetButtonDown(S("no such axis")));
}

TEST_F(InputCalls, TouchesGiveEachFramesPositionsPhasesAndFingers)
{
    struct Expected
    {
        // These are host view coordinates, the same numbers as in the touches; the loop converts
        // them before comparing.
        float x, y;
        TouchPhase phase;
    };
    // Frame by frame: the changed touches, all touches, and what the script reads in order.
    const HostTouch frame1[] = { Began(7, 10, 20), Began(9, 100, 200) };
    const HostTouch frame2[] = { InPhase(7, 1, 15, 30), InPhase(9, 2, 100, 200) };
    // Touch 7 ends where it last was while touch 9 moves. An ended touch is still listed in the
    // frame in which it ends, so the count stays 2.
    const HostTouch frame3[] = { InPhase(7, 3, 15, 30), InPhase(9, 1, 110, 190) };
    const struct
    {
        const HostTouch* touches;
        std::vector<Expected> expected;
    } frames[] = {
        { frame1, { { 10, 20, TouchPhase_Began }, { 100, 200, TouchPhase_Began } } },
        { frame2, { { 15, 30, TouchPhase_Moved }, { 100, 200, TouchPhase_Stationary } } },
        { frame3, { { 15, 30, TouchPhase_Ended }, { 110, 190, TouchPhase_Moved } } },
    };
    int32_t fingers[2] = { -1, -1 };
    for (size_t f = 0; f < 3; ++f)
    {
        // Both touches are passed as changed in each frame, even the one that is stationary.
        ProcessTouchEvents(frames[f].touches, 2, frames[f].touches, 2);
        UpdateTouchFrame();
        ASSERT_EQ(2, InputICall::get_touchCount()) << "frame " << f;
        for (int32_t i = 0; i < 2; ++i)
        {
            const Touch touch = Input_GetTouch(i);
            float x = 0.0f, y = 0.0f;
            // The expected position goes through the engine's own conversion for a 320 by 480
            // view, so this checks that the conversion is applied, not its formula.
            TouchLocationToScreen(320, 480, frames[f].expected[size_t(i)].x, frames[f].expected[size_t(i)].y, &x, &y);
            EXPECT_FLOAT_EQ(x, touch.m_Position.x) << "frame " << f << " touch " << i;
            EXPECT_FLOAT_EQ(y, touch.m_Position.y) << "frame " << f << " touch " << i;
            EXPECT_EQ(frames[f].expected[size_t(i)].phase, touch.m_Phase) << "frame " << f << " touch " << i;
            if (f == 0)
                fingers[i] = touch.m_FingerId;
            // The host's identifiers 7 and 9 are not expected here. Frame 0 records whatever IDs
            // the script sees, and frames 1 and 2 must repeat them at the same index.
            EXPECT_EQ(fingers[i], touch.m_FingerId) << "a finger keeps its ID; frame " << f;
        }
        EXPECT_EQ("KyrelEngine.KyrelException: Index out of bounds.", Raised([] { Input_GetTouch(2); }));
    }
    EXPECT_NE(fingers[0], fingers[1]);
}

TEST_F(InputCalls, TheDeviceCallsVibrateAndMarkFilesAgainstBackups)
{
    // The count is a running total, so the test compares the difference and not a fixed number.
    const int before = GetVibrationCount();
    TalvexICall::KyrelEngine_Handheld::Vibrate();
    EXPECT_EQ(before + 1, GetVibrationCount());

    char path[] = "/tmp/kyrel-nobackup-XXXXXX";
    // mkstemp writes the final name over the X characters, which is why the path is a writable
    // array. It also creates the file, which must exist before an attribute can be set on it.
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    TalvexICall::KyrelEngine_iPhone::SetNoBackupFlag(S(path));
    unsigned char value = 0;
    // The attribute is read from the file system itself. With room for one byte, a longer value
    // would fail, so a result of 1 also proves the length.
    const ssize_t got = getxattr(path, kNoBackupAttributeName, &value, 1);
    // The error is saved before the file is removed, since remove can change errno. Removing it
    // ahead of the checks means no outcome leaves the file behind.
    const int error = errno;
    remove(path);
    if (got < 0 && error == ENOTSUP)
        GTEST_SKIP() << "user attributes are not supported here";
    ASSERT_EQ(1, got);
    EXPECT_EQ(1, value);
}

// This program links no host: the keyboard's calls still have their bodies (in the input area),
// so start-up reports no call without one, and a keyboard without the host's answers the defaults.
TEST_F(InputCalls, WithoutTheHostTheKeyboardCallsAreBoundAndAnswerTheDefaults)
{
    std::string text;
    // SetUp has already started the player; this call is for the report text, which is searched
    // below.
    ASSERT_TRUE(liveengine::Start(&text));
    EXPECT_EQ(std::string::npos, text.find("but no area binds a native body")) << text;
    ASSERT_EQ(nullptr, GetTouchScreenKeyboardInterface());
    TouchScreenKeyboard* keyboard = TouchScreenKeyboard_Open(S("typed"), TouchScreenKeyboardType_Default, true, false, false, false, S(""));
    ASSERT_NE(nullptr, keyboard);
    // The managed keyboard exists but has no native object behind it, and the calls that follow
    // all run in that state.
    EXPECT_EQ(nullptr, keyboard->keyboardWrapper);
    EXPECT_EQ("", TalvexStringToUtf8(KeyboardCalls::get_text(keyboard)));
    EXPECT_FALSE(TouchScreenKeyboard_get_active(keyboard));
    EXPECT_FALSE(KeyboardCalls::get_done(keyboard));
    TouchScreenKeyboard_set_active(keyboard, true);
    EXPECT_FALSE(TouchScreenKeyboard_get_active(keyboard));
    TouchScreenKeyboard_Destroy(keyboard);
}

// ---- The keyboard over recording doubles --------------------------------------------------------
namespace
{
// The arguments are copied and the strings converted, so a record keeps no pointer to the caller's
// structure or to managed strings.
struct KeyboardRecord
{
    TouchScreenKeyboard_InternalConstructorHelperArguments arguments;
    std::string text;
    std::string placeholder;
};
std::vector<KeyboardRecord>& Constructed()
{
    static std::vector<KeyboardRecord> s_Records;
    return s_Records;
}
void RecordingConstructorHelper(TalvexObject*, TouchScreenKeyboard_InternalConstructorHelperArguments* arguments, TalvexString* text,
                                TalvexString* placeholder)
{
    Constructed().push_back({ *arguments, TalvexStringToUtf8(text), TalvexStringToUtf8(placeholder) });
}
// The double is a plain function and can capture nothing, so the platform it reports is kept here
// for the test to change.
int32_t g_Platform = 8;
int32_t RecordingPlatform() { return g_Platform; }

template<TalvexFixedName Name, typename Signature>
void InstallDouble(const void* function)
{
    TalvexAddInternalCall(Name.text, function);
    // Replacing the registered function is not enough: a call already resolved would go on
    // reaching the old one.
    TalvexInternalCall<Name, Signature>::Forget();   // resolve again on next use
}
} // namespace

TEST_F(InputCalls, KeyboardPassesItsSettingsAsFlagsAndKnowsItsPlatforms)
{
    InstallDouble<"KyrelEngine.TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper",
                  void(TalvexObject*, TouchScreenKeyboard_InternalConstructorHelperArguments*, TalvexString*, TalvexString*)>(
        reinterpret_cast<const void*>(&RecordingConstructorHelper));
    Constructed().clear();
    TouchScreenKeyboard_Open(S("hi"), TouchScreenKeyboardType_URL, true, false, true, false, S("type here"));
    TouchScreenKeyboard_Open(S("short"), TouchScreenKeyboardType_NumberPad, false, true);
    ASSERT_EQ(2u, Constructed().size());
    const KeyboardRecord& full = Constructed()[0];
    // The order is type, autocorrection, multiline, secure, alert. URL, true, false, true, false
    // therefore arrive as 3, 1, 0, 1, 0.
    EXPECT_EQ((std::vector<uint32_t>{ 3, 1, 0, 1, 0 }),
              (std::vector<uint32_t>{ full.arguments.keyboardType, full.arguments.autocorrection, full.arguments.multiline, full.arguments.secure,
                                      full.arguments.alert }));
    EXPECT_EQ("hi", full.text);
    EXPECT_EQ("type here", full.placeholder);
    const KeyboardRecord& brief = Constructed()[1];
    // The short form leaves out secure, alert and the placeholder, which arrive as 0, 0 and an
    // empty string.
    EXPECT_EQ((std::vector<uint32_t>{ 4, 0, 1, 0, 0 }),
              (std::vector<uint32_t>{ brief.arguments.keyboardType, brief.arguments.autocorrection, brief.arguments.multiline, brief.arguments.secure,
                                      brief.arguments.alert }));
    EXPECT_EQ("", brief.placeholder);

    // Looked up before the double goes in, because afterwards the name would give the double. The
    // last line of the test puts this function back.
    const void* realPlatform = TalvexLookupInternalCall("KyrelEngine.Application::get_platform");
    InstallDouble<"KyrelEngine.Application::get_platform", int32_t()>(reinterpret_cast<const void*>(&RecordingPlatform));
    // The supported numbers are not one range: 9 and 10 lie between 8 and 11 and must be refused.
    const std::pair<int32_t, bool> platforms[] = { { 8, true }, { 11, true }, { 21, true }, { 23, true }, { 9, false }, { 10, false }, { 24, false }, { 7, false } };
    for (const auto& [platform, supported] : platforms)
    {
        g_Platform = platform;
        EXPECT_EQ(supported, TouchScreenKeyboard_get_isSupported()) << "platform " << platform;
    }
    InstallDouble<"KyrelEngine.Application::get_platform", int32_t()>(realPlatform);
}
} // namespace inputtest
