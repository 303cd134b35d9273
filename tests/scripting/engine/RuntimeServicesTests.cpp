// The runtime services as compiled scripts use them, over the started player: coroutines by
// name, the debug log and stack traces, the application, time, random numbers, preferences,
// layers, text assets, system information, resources and web requests.
#include <gtest/gtest.h>
#include <filesystem>
#include <set>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/ImageFileCoding.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/ResourceManager.h"
#include "tools/lib/SerializedFileWriter.h"
#include "Runtime/Talvex/AsyncOperation.h"
#include "Runtime/Talvex/Bindings/ScriptRuntimeServices.h"
#include "Runtime/Talvex/ScriptingExceptions.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "Runtime/BaseClasses/TextAsset.h"
#include "platform/ios/PlatformInfo.h"
#include "platform/ios/UserAuthorization.h"
#include "scripting/engine/RuntimeServices.h"
#include "talvex/TalvexContainers.h"
#include "talvex/TalvexFrames.h"
#include "talvex/TalvexMetadata.h"
#include "talvex/corlib/Exceptions.h"
#include "talvex/corlib/List.h"
#include "talvex/corlib/Object.h"
#include "tests/scripting/engine/EngineTestScripts.h"
#include "tests/support/BundledData.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/LiveEngine.h"
#include "tests/support/RecordingScriptServices.h"

namespace runtimeservicestest
{
using namespace KyrelEngine;
using KyrelEngine::GameObject;
using KyrelEngine::Object;
using KyrelEngine::TextAsset;
using KyrelEngine::AsyncOperation;

// Makes a managed string from a UTF-8 literal; the text ends at the first NUL, as the parameter
// carries no length.
TalvexString* S(const char* text) { return TalvexStringNew(text); }
// A null string becomes "<null>", so an expected "" tells an empty string from no string at all,
// and a failed comparison can still print both sides.
std::string U(TalvexString* text) { return text != nullptr ? TalvexStringToUtf8(text) : std::string("<null>"); }

// Runs the tests against the started player. Each test begins with an empty list of received
// calls, and game objects taken from Make are destroyed when it ends, so a test adds to m_Made
// only through Make and keeps other objects in its own care.
class RuntimeServices : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string text;
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a
        // started engine. The text filled in by Start says why it failed.
        ASSERT_TRUE(liveengine::Start(&text)) << text;
        // The list is shared by all tests and their scripts. Left-over entries would break the
        // comparisons that expect the exact sequence.
        enginetest::Received().clear();
    }
    void TearDown() override
    {
        // Destroyed at once and not at the end of a frame, so no script on these objects can still
        // run in a frame of the next test.
        for (GameObject* gameObject : m_Made)
            Object_DestroyImmediate(gameObject);
        m_Made.clear();
    }
    // The fixture owns the result and destroys it in TearDown. A test that must destroy its object
    // itself calls GameObject_New directly, as the test with the destroyed log context does.
    GameObject* Make(const char* name)
    {
        GameObject* gameObject = GameObject_New(S(name));
        m_Made.push_back(gameObject);
        return gameObject;
    }
    TalvexGCVector<GameObject*> m_Made;
};

// ---- Coroutines ---------------------------------------------------------------------------------

TEST_F(RuntimeServices, CoroutinesByNamePassTheValueOnlyWhenThereIsOne)
{
    GameObject* gameObject = Make("Host");
    // The component records what it is called with in enginetest::Received(), which is how the
    // test sees the coroutines run.
    auto* host = GameObject_AddComponent<enginetest::CoroutineHost>(gameObject);
    ASSERT_NE(host, nullptr);

    EXPECT_NE(TalvexBehaviour_StartCoroutine(host, S("NoArgs")), nullptr);
    EXPECT_NE(TalvexBehaviour_StartCoroutine(host, S("OneArg"), S("seven")), nullptr);
    // No frame has run yet, so both coroutines ran up to their first wait inside the
    // StartCoroutine call. The argument shows up only for the call that passed one.
    EXPECT_EQ(enginetest::Received(), (std::vector<std::string>{"NoArgs", "OneArg:seven"}));

    // Disabled but active: still allowed.
    Behaviour_set_enabled(host, false);
    // Confirms that the component really is disabled, otherwise the start below would prove
    // nothing.
    EXPECT_FALSE(Behaviour_get_enabled(host));
    EXPECT_NE(TalvexBehaviour_StartCoroutine(host, S("NoArgs")), nullptr);
    EXPECT_EQ(enginetest::Received().back(), "NoArgs");

    // A dropped Coroutine's finalizer lets go of its record once; the coroutine itself runs on.
    KyrelEngine::Coroutine* dropped = TalvexBehaviour_StartCoroutine(host, S("NoArgs"));
    ASSERT_NE(dropped, nullptr);
    // A non-null m_Ptr is the native record the managed object holds; without it the finalizer
    // check below would pass for the wrong reason.
    ASSERT_NE(dropped->m_Ptr, nullptr);
    using FinalizeCall = TalvexVirtualCall<TalvexObject, "Finalize", void(TalvexObject*)>;
    // The finalizer is called by hand, so the test doesn't depend on when a garbage collection
    // happens. The second call finds m_Ptr already null and must not let go of the record again.
    FinalizeCall::Call(dropped);
    EXPECT_EQ(dropped->m_Ptr, nullptr);
    FinalizeCall::Call(dropped);
    enginetest::Received().pop_back();

    // Never started: nothing happens; a started one is stopped before it resumes.
    EXPECT_EQ(liveengine::RaisedBy([&] { TalvexBehaviour_StopCoroutine(host, S("NeverStarted")); }), "");
    // Stopping by name ends "OneArg" while it waits for its next turn, so it must leave no line
    // when the frame runs.
    TalvexBehaviour_StopCoroutine(host, S("OneArg"));
    // Cleared after the stop and before the frame, so the list then holds only what the resumed
    // coroutines write.
    enginetest::Received().clear();
    liveengine::RunFrames(1);
    // Three lines for three coroutines: the first "NoArgs", the one started while the component
    // was disabled, and the one whose Coroutine object was finalized. "OneArg" is absent because
    // it was stopped.
    EXPECT_EQ(enginetest::Received(), (std::vector<std::string>{"NoArgs:resumed", "NoArgs:resumed", "NoArgs:resumed"}));

    // An inactive game object starts nothing.
    GameObject_SetActive(gameObject, false);
    ConsoleCapture console;
    // The refusal is a null result plus a console message, not an exception, so a caller has to
    // check the returned coroutine.
    EXPECT_EQ(TalvexBehaviour_StartCoroutine(host, S("NoArgs")), nullptr);
    EXPECT_TRUE(console.Contains("Coroutine 'NoArgs' couldn't be started because the the game object 'Host' is inactive!")) << console.Text();
}

// Covers two small paths: the wait object keeps the exact float it was made with, and a static
// method found by its name returns its value boxed.
TEST_F(RuntimeServices, WaitForSecondsKeepsItsDurationAndStaticCallsByNameWork)
{
    EXPECT_EQ(WaitForSeconds_New(1.5f)->m_Seconds, 1.5f);
    TalvexObject* platform = SetupCoroutine_InvokeStatic(TypeOf<Application>(), S("get_platform"), nullptr);
    ASSERT_NE(platform, nullptr);
    // The result is a boxed enumeration, so its value is read through a pointer to its 32-bit
    // storage; 8 is IPhonePlayer.
    EXPECT_EQ(*static_cast<int32_t*>(TalvexObjectUnbox(platform)), 8);
    // RaisedBy gives the exception's type and message as text, or "" when nothing is raised.
    // Calling rfind with position 0 can match only at the very start, so a result of 0 means the
    // text begins with that type name; the message after it is left open.
    EXPECT_EQ(liveengine::RaisedBy([] { SetupCoroutine_InvokeStatic(TypeOf<Application>(), S("NoSuchMethod"), nullptr); })
                  .rfind("MissingMethodException", 0),
              0u);
}

// ---- Logging ------------------------------------------------------------------------------------

struct LoggedEntry
{
    // What the stack trace hook was handed for one log entry. The file and line are the values
    // from before the default hook ran.
    int mode;
    int instanceID;
    std::string file;
    int line;
};
// The hook is a plain function and can't carry a pointer to a test's own list, so the entries go
// to this shared one. TraceHookScope empties it.
std::vector<LoggedEntry>& Logged()
{
    static std::vector<LoggedEntry> s_Logged;
    return s_Logged;
}
// Takes the place of the default hook: it notes the entry and then passes everything on, so the
// traces and the console text come out as they do without it.
void RecordingTraceHook(const std::string& message, std::string& callbackTrace, std::string& consoleTrace, int errorNumber,
                        std::string& file, int& line, int mode, int instanceID)
{
    // Recorded before the call below, because file and line are passed on by reference and the
    // default hook could change them.
    Logged().push_back(LoggedEntry{mode, instanceID, file, line});
    AppendManagedStackTraceToLog(message, callbackTrace, consoleTrace, errorNumber, file, line, mode, instanceID);
}
// Installs the recording hook for the length of a scope. The destructor puts back the default hook
// and not the one found on entry, so two of these scopes must not be nested.
struct TraceHookScope
{
    TraceHookScope()
    {
        // Emptied on entry and not on exit, so a test can count the entries of its own scope from
        // zero.
        Logged().clear();
        SetStackTraceHook(&RecordingTraceHook);
    }
    ~TraceHookScope() { SetStackTraceHook(&AppendManagedStackTraceToLog); }
};

// Sends one entry per level through the internal call and checks what the hook received and what
// the console shows. File and line are the same for all levels, because the entry names the
// engine's own debug source.
TEST_F(RuntimeServices, LogLevelsGiveTheirModesFileAndLine)
{
    struct Case
    {
        int32_t level;
        int mode;
    };
    // Levels 0, 1 and 2 each have their own mode. Level 7 lies outside them and gets the mode of
    // level 2, so an unknown level counts as that one and isn't dropped.
    const Case cases[] = {{0, 0x4400}, {1, 0x4200}, {2, 0x4100}, {7, 0x4100}};
    for (const Case& c : cases)
    {
        // A new scope in each round clears the record, so the count of one below holds for each
        // case on its own.
        TraceHookScope hook;
        ConsoleCapture console;
        TalvexICall::KyrelEngine_Debug::Internal_Log(c.level, S("entry"), nullptr);
        ASSERT_EQ(Logged().size(), 1u) << c.level;
        EXPECT_EQ(Logged()[0].mode, c.mode) << c.level;
        EXPECT_EQ(Logged()[0].file, "KyrelEngineDebug");
        EXPECT_EQ(Logged()[0].line, 56);
        EXPECT_TRUE(console.Contains("entry")) << console.Text();
        // The console line repeats the file and line that the hook saw, which ties the two outputs
        // together.
        EXPECT_TRUE(console.Contains("(Filename: KyrelEngineDebug Line: 56)")) << console.Text();
    }
}

// Null is handled differently by the three calls: plain Debug_Log writes a fixed text, while the
// error and warning forms raise. The second half logs with a context whose object is already gone.
TEST_F(RuntimeServices, DebugLogOfNullAndTheContextOfADestroyedObject)
{
    {
        ConsoleCapture console;
        Debug_Log(nullptr);
        // The newline is part of the search, so the fixed text must end the message and not merely
        // be found inside a longer one.
        EXPECT_TRUE(console.Contains(std::string(kNullLogMessageText) + "\n")) << console.Text();
    }
    EXPECT_EQ(liveengine::RaisedBy([] { Debug_LogError(nullptr); }).rfind("NullReferenceException", 0), 0u);
    EXPECT_EQ(liveengine::RaisedBy([] { Debug_LogWarning(nullptr); }).rfind("NullReferenceException", 0), 0u);

    // Not taken from Make, because the object is destroyed here and TearDown would destroy it a
    // second time.
    GameObject* context = GameObject_New(S("Context"));
    // Read while the object is still alive, to have a value to compare with after it is destroyed.
    const int32_t id = Object_GetInstanceID(context);
    Object_DestroyImmediate(context);
    TraceHookScope hook;
    ConsoleCapture console;
    Debug_LogWarning(S("after"), context);
    ASSERT_EQ(Logged().size(), 1u);
    // The managed object still yields its ID after destruction, so an entry keeps pointing at the
    // object it was about. A context treated as null would give another ID here.
    EXPECT_EQ(Logged()[0].instanceID, id);
    EXPECT_TRUE(console.Contains("after"));
}

// Entries are fast on repeat (the hook keeps the traces it made), so this pins that what
// comes out still follows the call stack and the project folder exactly.
TEST_F(RuntimeServices, ScriptLogTracesFollowTheCallStackAndTheProjectFolder)
{
    // Methods are looked up by name and parameter count. These two serve only as entries on the
    // call stack and aren't run.
    const TalvexMethod* ping = TalvexClassGetMethodFromName(TalvexClassOf<enginetest::Pinged>(), "Ping", 0);
    const TalvexMethod* explode = TalvexClassGetMethodFromName(TalvexClassOf<enginetest::Thrower>(), "Explode", 0);
    ASSERT_TRUE(ping != nullptr && explode != nullptr);
    // Puts the method on the managed call stack for one log call and returns the console text.
    // Frame and capture both end with the lambda, so each call starts from the same stack and sees
    // only its own output.
    const auto logged = [](const TalvexMethod* method, const char* text) {
        TalvexStackFrame frame(method);
        ConsoleCapture console;
        Debug_Log(S(text));
        return console.Text();
    };
    // Kept as the reference text: the same entry logged again later must match it character for
    // character, with a trace that was made before and with the folder put back.
    const std::string first = logged(ping, "from ping");
    EXPECT_NE(first.find("from ping\nEngineTests.Pinged:Ping ()\n"), std::string::npos) << first;
    const std::string other = logged(explode, "from explode");
    EXPECT_NE(other.find("from explode\nEngineTests.Thrower:Explode ()\n"), std::string::npos) << other;
    // The same logging code runs under another frame here, so a trace kept from the first call and
    // reused by mistake would still name Pinged.
    EXPECT_EQ(other.find("Pinged"), std::string::npos) << other;
    EXPECT_EQ(logged(ping, "from ping"), first);
    {
        // Stays on the stack while the lambda adds its own frame, which gives two frames. The
        // innermost method comes first in the trace, then its caller.
        TalvexStackFrame outer(explode);
        const std::string nested = logged(ping, "nested");
        EXPECT_NE(nested.find("nested\nEngineTests.Pinged:Ping ()\nEngineTests.Thrower:Explode ()\n"), std::string::npos) << nested;
    }

    // The folder is cut from every line; a new folder holds from the next entry on.
    TalvexString* previous = StackTraceUtility_get_projectFolder();
    // The project folder is a plain piece of text to cut out, so a namespace prefix works as well
    // as a path: "EngineTests.Pinged:Ping ()" becomes "Pinged:Ping ()".
    StackTraceUtility_SetProjectFolder(S("EngineTests."));
    const std::string relative = logged(ping, "from ping");
    EXPECT_NE(relative.find("from ping\nPinged:Ping ()\n"), std::string::npos) << relative;
    StackTraceUtility_SetProjectFolder(previous);
    // With the old folder back, the full text must return. A trace kept in its shortened form
    // would show up as a difference here.
    EXPECT_EQ(logged(ping, "from ping"), first);
}

TEST_F(RuntimeServices, LogMessagesReachTheConsoleAsWritten)
{
    // 700 one-byte letters, one two-byte letter and 5 more letters make 707 bytes, so a message
    // cut at a smaller buffer size, or inside the two-byte letter, would not match.
    const std::string longText = std::string(700, 'x') + "\xC3\xA9" + std::string(5, 'y');
    // The letters of more than one byte stand in the middle, at the very start and at the very
    // end, which are the places where a conversion could lose or split them.
    for (const std::string& text : {std::string("plain"), std::string("caf\xC3\xA9 \xE2\x9C\x93 done"), std::string("\xF0\x9F\x98\x80 first"),
                                    std::string("abc\xC3\xA9"), longText})
    {
        ConsoleCapture console;
        Debug_Log(S(text.c_str()));
        // Searching for the text with its newline shows that the message was written whole, with
        // nothing between its last byte and the line's end.
        EXPECT_TRUE(console.Contains(text + "\n")) << console.Text();
    }
}

// Makes an exception without throwing it: the object is allocated first and then its base
// constructor is run on it. A null message is handed on as null and not as an empty string.
TalvexException* NewException(TalvexClass* klass, const char* message, TalvexException* inner)
{
    TalvexException* exception = static_cast<TalvexException*>(TalvexNew<TalvexObject>(klass));
    TalvexException_Ctor(exception, message != nullptr ? S(message) : nullptr, inner);
    return exception;
}

// Builds a chain of three exceptions by hand, outer around middle around innermost, and checks how
// it is flattened: the message comes from the innermost alone, and the trace runs from the
// innermost outwards.
TEST_F(RuntimeServices, ExceptionTextNamesTheInnermostAndRethrowsEachOuter)
{
    TalvexException* innermost = NewException(TalvexClassOf<TalvexInvalidOperationException>(), "deep", nullptr);
    // Set by hand, because an exception that was never thrown has no trace of its own.
    innermost->stackTrace = S("Game.A:Deep ()\n");
    // Two spaces as the message: a blank text must count as no message, so that no ": " follows
    // the type name in the trace.
    TalvexException* middle = NewException(TalvexClassOf<TalvexArgumentException>(), "  ", innermost);
    middle->stackTrace = S("Game.A:Middle ()\n");
    TalvexException* outer = NewException(TalvexClassOf<TalvexException>(), "top", middle);
    outer->stackTrace = S("Game.A:Top ()\n");

    TalvexString* message = nullptr;
    TalvexString* trace = nullptr;
    StackTraceUtility_ExtractStringFromExceptionInternal(outer, message, trace);
    // Only the type and message of the innermost exception come back here; the outer ones appear
    // solely in the trace.
    EXPECT_EQ(U(message), "System.InvalidOperationException: deep");
    const std::string text = U(trace);
    EXPECT_EQ(text.rfind("Game.A:Deep ()\n", 0), 0u) << text;
    // The blank message leaves the label bare.
    EXPECT_NE(text.find("Rethrow as System.ArgumentException\nGame.A:Middle ()"), std::string::npos) << text;
    EXPECT_NE(text.find("Rethrow as System.Exception: top\nGame.A:Top ()"), std::string::npos) << text;
    size_t rethrows = 0;
    // Counts the labels. The search goes on one character after each hit, so the same label isn't
    // found twice.
    for (size_t at = text.find("Rethrow as "); at != std::string::npos; at = text.find("Rethrow as ", at + 1))
        ++rethrows;
    // Three exceptions give two labels, as the innermost is the start of the trace and not a
    // rethrow.
    EXPECT_EQ(rethrows, 2u);
    // The one-string form joins message and trace with a newline and starts with the message.
    EXPECT_EQ(U(StackTraceUtility_ExtractStringFromException(innermost)).rfind("System.InvalidOperationException: deep\nGame.A:Deep ()", 0), 0u);

    // The argument is a plain object, so null and an object that is no exception are both
    // possible. Both are refused with an ArgumentException, and the string below stands for the
    // second case.
    EXPECT_EQ(liveengine::RaisedBy([&] { StackTraceUtility_ExtractStringFromExceptionInternal(nullptr, message, trace); })
                  .rfind("ArgumentException", 0),
              0u);
    EXPECT_EQ(liveengine::RaisedBy([&] { StackTraceUtility_ExtractStringFromExceptionInternal(S("x"), message, trace); })
                  .rfind("ArgumentException", 0),
              0u);
}

TEST_F(RuntimeServices, FormattedTracesWriteFilesRelativeToTheProjectFolder)
{
    // The project folder is shared by the whole run, so each test that changes it reads the old
    // value first and puts it back at the end.
    TalvexString* previous = StackTraceUtility_get_projectFolder();
    StackTraceUtility_SetProjectFolder(S("/work/project/"));
    const TalvexMethod* explode = TalvexClassGetMethodFromName(TalvexClassOf<enginetest::Thrower>(), "Explode", 0);
    const TalvexMethod* ping = TalvexClassGetMethodFromName(TalvexClassOf<enginetest::Pinged>(), "Ping", 0);
    // A method of the engine's Debug class, needed as a frame whose file is left out of the text.
    const TalvexMethod* log = TalvexClassGetMethodFromName(TalvexClassOf<Debug>(), "get_isDebugBuild", 0);
    ASSERT_TRUE(explode != nullptr && ping != nullptr && log != nullptr);
    // Four kinds of frame: a file inside the project folder, a file outside it, a frame without a
    // method, and a frame of the Debug class.
    const std::vector<StackTraceFrame> frames = {
        {explode, "/work/project/Assets/Thrower.cs", 12},
        {ping, "/elsewhere/Pinged.cs", 3},
        {nullptr, "", 0},
        {log, "/work/project/Debug.cs", 1},
    };
    // "/work/project/Assets/Thrower.cs" loses the folder and becomes "Assets/Thrower.cs", while
    // the path elsewhere stays whole. The frame without a method gives no line at all, and the
    // Debug frame gives its method without a file, although its path lies in the project.
    EXPECT_EQ(U(StackTraceUtility_ExtractFormattedStackTrace(frames)),
              "EngineTests.Thrower:Explode () (at Assets/Thrower.cs:12)\n"
              "EngineTests.Pinged:Ping () (at /elsewhere/Pinged.cs:3)\n"
              "KyrelEngine.Debug:get_isDebugBuild ()\n");
    StackTraceUtility_SetProjectFolder(previous);
}

// Feeds a raw trace through the line cleaner twice, with and without stripping of engine frames,
// and then checks the test that recognises system types.
TEST_F(RuntimeServices, PostprocessingCleansTraceLines)
{
    EXPECT_EQ(U(StackTraceUtility_PostprocessStacktrace(nullptr, true)), "");
    TalvexString* previous = StackTraceUtility_get_projectFolder();
    StackTraceUtility_SetProjectFolder(S("C:/proj/"));
    // Each line stands for one rule: engine-internal frames, a public log call with a file note, a
    // script line with an offset and a path, a bracketed line, a wrapper line, the engine's call
    // into a script, and a line after that call.
    const char* raw =
        "KyrelEngine.StackTraceUtility:ExtractStackTrace ()\n"
        "KyrelEngine.Debug:Internal_Log (System.Int32)\n"
        "KyrelEngine.Object:Internal (System.Int32)\n"
        "KyrelEngine.Debug:Log (System.Object) (at Debug.cs:3)\n"
        "at Game.Player:Jump () [0x0001a] in C:/proj/Player.cs at: 40\n"
        "[<native code>]\n"
        "(wrapper managed-to-native) Game.Player:Native ()\n"
        "KyrelEngine.SetupCoroutine:InvokeMember (System.Object)\n"
        "Game.After:Never ()\n";
    // Two lines are left. The Debug:Log line loses its "(at Debug.cs:3)". The Jump line loses "at
    // ", the offset "[0x0001a]" and " in C:/proj/", and its " at: 40" turns into " (at 40)".
    // InvokeMember ends the walk, so Game.After doesn't appear.
    EXPECT_EQ(U(StackTraceUtility_PostprocessStacktrace(S(raw), true)),
              "KyrelEngine.Debug:Log (System.Object)\n"
              "Game.Player:Jump () Player.cs (at 40)\n");
    // Unstripped, engine frames and bracketed lines stay, and nothing stops the walk.
    const std::string kept = U(StackTraceUtility_PostprocessStacktrace(S(raw), false));
    EXPECT_NE(kept.find("KyrelEngine.Object:Internal (System.Int32)\n"), std::string::npos) << kept;
    EXPECT_NE(kept.find("[<native code>]\n"), std::string::npos) << kept;
    EXPECT_NE(kept.find("Game.After:Never ()\n"), std::string::npos) << kept;
    StackTraceUtility_SetProjectFolder(previous);

    // The check looks at how the name starts, so a whole trace line can be passed and not only a
    // type name.
    EXPECT_TRUE(StackTraceUtility_IsSystemStacktraceType(S("System.String:Concat ()")));
    EXPECT_FALSE(StackTraceUtility_IsSystemStacktraceType(S("Game.Player:Jump ()")));
    // The parameter is an object that is used as a string: null raises one exception, and an
    // object of another class raises a cast error.
    EXPECT_EQ(liveengine::RaisedBy([] { StackTraceUtility_IsSystemStacktraceType(nullptr); }).rfind("NullReferenceException", 0), 0u);
    EXPECT_EQ(liveengine::RaisedBy([] { StackTraceUtility_IsSystemStacktraceType(TypeOf<Application>()); }).rfind("InvalidCastException", 0), 0u);
}

TEST_F(RuntimeServices, AnExceptionEscapingAScriptIsLoggedWithItsMethod)
{
    GameObject* gameObject = Make("Thrower");
    GameObject_AddComponent<enginetest::Thrower>(gameObject);
    ConsoleCapture console;
    // The method is called by name and throws. The exception must end at the engine's call into
    // the script, for if it came out here the test would fail before the console is checked.
    GameObject_SendMessage(gameObject, S("Explode"));
    EXPECT_TRUE(console.Contains("InvalidOperationException: boom")) << console.Text();
    // The trace line shows that the method that threw is recorded, and not just the type and
    // message.
    EXPECT_TRUE(console.Contains("EngineTests.Thrower:Explode ()")) << console.Text();
}

TEST_F(RuntimeServices, KyrelExceptionCarriesItsResultAndTheLogCallbackIsCalledWhenSet)
{
    // Allocation and construction are separate steps: until the constructor below has run, neither
    // the result code nor the message can be relied on.
    KyrelException* exception = TalvexNew<KyrelException>(TalvexClassOf<KyrelException>());
    KyrelException_ctor(exception, S("m"));
    // The constant is larger than the greatest positive 32-bit signed number, so it is cast to the
    // field's type; the same bits then compare as a negative value.
    EXPECT_EQ(exception->m_HResult, int32_t(0x80004003u));
    EXPECT_EQ(U(exception->message), "m");

    // Nobody listens: nothing happens.
    EXPECT_EQ(liveengine::RaisedBy([] { Application_CallLogCallback(S("c"), S("t"), LogType_Log, true); }), "");
    EXPECT_TRUE(enginetest::Received().empty());

    // Looked up with its three parameters: condition, trace and log type.
    const TalvexMethod* onLog = TalvexClassGetMethodFromName(TalvexClassOf<enginetest::LogListener>(), "OnLog", 3);
    ASSERT_NE(onLog, nullptr);
    // The delegate is made without a target object, so it calls the method with the three log
    // values alone.
    Application_RegisterLogCallback(static_cast<LogCallback*>(TalvexDelegateNew(TalvexClassOf<LogCallback>(), nullptr, onLog)));
    Application_CallLogCallback(S("cond"), S("trace"), LogType_Warning, true);
    // Taken off before the check, so log output of later tests can't reach the listener and add to
    // the shared list.
    Application_RegisterLogCallback(nullptr);
    // One call gives one entry. The type arrives as a number, 2 for a warning.
    EXPECT_EQ(enginetest::Received(), (std::vector<std::string>{"cond|trace|2"}));
}

// ---- Application ---------------------------------------------------------------------------------

TEST_F(RuntimeServices, ApplicationLevelsPlatformAndQuit)
{
    {
        ConsoleCapture console;
        // A level name that doesn't exist is no exception. The plain call simply returns, and the
        // asynchronous one gives null where an operation would be.
        EXPECT_EQ(liveengine::RaisedBy([] { Application_LoadLevel(S("NoSuchLevel")); }), "");
        EXPECT_EQ(Application_LoadLevelAsync(S("NoSuchLevel"), -1, false, true), nullptr);
    }
    EXPECT_EQ(TalvexICall::KyrelEngine_Application::get_platform(), 8);
    EXPECT_FALSE(TalvexICall::KyrelEngine_Application::get_isWebPlayer());
    EXPECT_FALSE(TalvexICall::KyrelEngine_Application::get_isEditor());
    EXPECT_TRUE(TalvexICall::KyrelEngine_Application::get_isPlaying());
    // Goes through the platform numbers 0 to 27, the last being Platform27. Only 3 and 5 count as
    // web players.
    for (int32_t platform = 0; platform < 28; ++platform)
        EXPECT_EQ(Application_IsWebPlayerPlatform(platform), platform == 3 || platform == 5) << platform;

    const std::string path = U(TalvexICall::KyrelEngine_Application::get_persistentDataPath());
    ASSERT_FALSE(path.empty());
    // The folder must already exist when its path is handed out, since scripts write to it without
    // creating it first.
    EXPECT_TRUE(std::filesystem::is_directory(path));

    // The flag must be clear beforehand, or the check after Quit would pass without Quit doing
    // anything.
    ASSERT_FALSE(IsQuitRequested());
    // Quit only records a request and returns, which is why the test can go on. The flag is
    // cleared again below so that the request doesn't outlive the test.
    TalvexICall::KyrelEngine_Application::Quit();
    EXPECT_TRUE(IsQuitRequested());
    SetQuitRequested(false);
}

TEST_F(RuntimeServices, PlatformAndLanguageAreEnumerations)
{
    EXPECT_EQ(int(IPhonePlayer), 8);
    EXPECT_EQ(int(Platform27), 27);
    // The two spellings are separate members with different values, 18 here and 41 below, so one
    // can't be exchanged for the other.
    EXPECT_EQ(int(Hugarian), 18);
    EXPECT_EQ(int(Unknown), 40);
    EXPECT_EQ(int(Hungarian), 41);
    EXPECT_EQ(Application_get_platform(), IPhonePlayer);
    {
        RecordingDeviceServices device;
        // The recording device services report no language that is known, and the answer is then
        // Unknown, value 40.
        EXPECT_EQ(Application_get_systemLanguage(), Unknown);
    }
    // By name, as the engine calls scripts: the result is boxed as the enumeration.
    TalvexObject* platform = SetupCoroutine_InvokeStatic(TypeOf<Application>(), S("get_platform"), nullptr);
    ASSERT_NE(platform, nullptr);
    // The class of the box is compared too: a box of a plain integer would hold the same 8 but
    // would be the wrong type for a script that casts it.
    EXPECT_EQ(TalvexObjectGetClass(platform), FindScriptingClass("KyrelEngine.dll", "KyrelEngine", "RuntimePlatform"));
    EXPECT_EQ(*static_cast<int32_t*>(TalvexObjectUnbox(platform)), 8);
    EXPECT_NE(FindScriptingClass("KyrelEngine.dll", "KyrelEngine", "SystemLanguage"), nullptr);
}

// Replaces the list of levels in the build settings, loads by index and watches the loading flag
// change over one frame.
TEST_F(RuntimeServices, LoadingALevelByIndexGivesTheBuildSettingsName)
{
    // The bundled data's first level lives in "mainData"; as level 1 it loads from its file.
    BuildSettings& settings = GetBuildSettings();
    // A copy of the list, put back at the end, because the build settings are shared with all
    // other tests.
    const auto savedLevels = settings.levels;
    settings.levels.clear();
    // Fills index 0, so the bundled level gets index 1 and a mix-up with the default index would
    // be noticed. This entry isn't loaded.
    settings.levels.push_back(EngineString("Data/none"));
    const std::string levelPath = std::string(BundledDataFolder()) + "/mainData";
    settings.levels.push_back(EngineString(levelPath.c_str()));
    EXPECT_EQ(TalvexICall::KyrelEngine_Application::get_levelCount(), 2);
    ConsoleCapture console;
    // The name is null, so the index alone chooses the level.
    AsyncOperation* operation = Application_LoadLevelAsync(nullptr, 1, false, true);
    ASSERT_NE(operation, nullptr) << console.Text();
    // Queued, not loaded inside the call.
    EXPECT_TRUE(TalvexICall::KyrelEngine_Application::get_isLoadingLevel());
    // One frame is enough to carry out the queued load. The flag, the index and the name are
    // checked only after it.
    liveengine::RunFrames(1);
    EXPECT_FALSE(TalvexICall::KyrelEngine_Application::get_isLoadingLevel());
    EXPECT_EQ(TalvexICall::KyrelEngine_Application::get_loadedLevel(), 1);
    // The level's name is the entry of the settings list as it was written, folder included.
    EXPECT_EQ(U(TalvexICall::KyrelEngine_Application::get_loadedLevelName()), levelPath);
    EXPECT_TRUE(TalvexICall::KyrelEngine_AsyncOperation::InternalDestroy != nullptr);
    // Lets go of the native operation now that the load is over, without waiting for the managed
    // object to be collected.
    AsyncOperation_InternalDestroy(operation);
    settings.levels = savedLevels;
}

// The recording services note each request and its factor without taking a picture, so the path
// and the limits can be checked directly.
TEST_F(RuntimeServices, ScreenshotsJoinTheDocumentsFolderAndClampTheFactor)
{
    RecordingDeviceServices device;
    Application_CaptureScreenshot(S("shot.png"));
    Application_CaptureScreenshot(S("big.png"), 20);
    Application_CaptureScreenshot(S("small.png"), -3);
    ASSERT_EQ(device.screenshots.size(), 3u);
    EXPECT_EQ(device.screenshots[0].path, GetDocumentsPath() + "/shot.png");
    // Without a factor the request carries 0. The other two show the limits: 20 is lowered to 16,
    // and -3 is raised to 0.
    EXPECT_EQ(device.screenshots[0].superSize, 0);
    EXPECT_EQ(device.screenshots[1].superSize, 16);
    EXPECT_EQ(device.screenshots[2].superSize, 0);
    {
        // Without a documents folder the bare name would land in the working directory.
        // (no override, no home and no XDG folder give none).
        const std::string documents = GetDocumentsPath();
        const char* home = getenv("HOME");
        const char* xdg = getenv("XDG_DATA_HOME");
        // Copied into strings, because the pointers from getenv may no longer be valid once the
        // environment is changed below.
        const std::string savedHome = home != nullptr ? home : "", savedXdg = xdg != nullptr ? xdg : "";
        // All three sources of the folder have to go, the override and both variables; the check
        // below confirms that none is left.
        SetDocumentsPath("");
        unsetenv("HOME");
        unsetenv("XDG_DATA_HOME");
        EXPECT_EQ(GetDocumentsPath(), "");
        ConsoleCapture console;
        Application_CaptureScreenshot(S("lost.png"));
        // Set again only if it was there before, since a variable with an empty value isn't the
        // same as one that is unset.
        if (home != nullptr)
            setenv("HOME", savedHome.c_str(), 1);
        if (xdg != nullptr)
            setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
        SetDocumentsPath(documents);
        // Still the three requests from above: the failed one was stopped before it reached the
        // device and left only a message.
        EXPECT_EQ(device.screenshots.size(), 3u);
        EXPECT_TRUE(console.Contains("Failed to capture screen shot")) << console.Text();
    }

    // Two different numbers, so width and height can't be swapped unnoticed. The rendering size
    // must follow the system size, as both come from the same surface.
    device.surfaceWidth = 640;
    device.surfaceHeight = 480;
    int32_t system[2] = {0, 0};
    int32_t rendering[2] = {0, 0};
    TalvexICall::KyrelEngine_Display::GetSystemExtImpl(nullptr, &system[0], &system[1]);
    TalvexICall::KyrelEngine_Display::GetRenderingExtImpl(nullptr, &rendering[0], &rendering[1]);
    EXPECT_EQ(system[0], 640);
    EXPECT_EQ(rendering[0], system[0]);
    EXPECT_EQ(rendering[1], system[1]);
}

// Counts its deletion; completes at once.
class CountedOperation : public ::AsyncOperation
{
public:
    // Keeps only the address of the caller's counter, so the counter has to outlive the operation.
    explicit CountedOperation(int* deleted) : m_Deleted(deleted) {}
    bool IsDone() override { return true; }

protected:
    // Protected, so a test can't delete the operation itself: it goes away when its last reference
    // is released, and the counter shows that this happened, and how often.
    ~CountedOperation() override { ++*m_Deleted; }

private:
    int* m_Deleted;
};

// Sets up a pending permission request by hand and answers it with a refusal. The reply has to
// leave earlier grants alone, clear the request, wake whoever waits, and give up the operation.
TEST_F(RuntimeServices, AFalseReplyKeepsTheGrantClearsTheRequestAndResumesTheWaiter)
{
    UserAuthorizationState& state = GetUserAuthorizationState();
    // Copies the whole shared state, so the last line can put all of it back at once.
    const UserAuthorizationState saved = state;
    int deleted = 0;
    CountedOperation* operation = new CountedOperation(&deleted);
    // Static, so the callback can use it without capturing anything. It is set to zero separately
    // because a static keeps its value if the test is run again in the same process.
    static int s_Resumed;
    s_Resumed = 0;
    GameObject* owner = Make("Waiter");
    operation->SetCoroutineCallback([](::Object*, void*) { ++s_Resumed; }, GetCachedNativePtr(owner), nullptr, nullptr);
    // Granted and requested are different bits. Had the refusal added the request to the grant,
    // the mask would be 1 | 2 = 3 and not 1.
    state.grantedMask = 1;
    state.requestedMask = 2;
    state.pendingOperation = operation;
    EXPECT_EQ(Application_GetUserAuthorizationRequestMode(), 2);

    Application_ReplyToUserAuthorizationRequest(false);
    EXPECT_EQ(state.grantedMask, 1);
    EXPECT_EQ(state.requestedMask, 0);
    EXPECT_EQ(state.pendingOperation, nullptr);
    // A refusal wakes the waiter as well; a script that waits for the answer would otherwise stay
    // suspended.
    EXPECT_EQ(s_Resumed, 1);
    // The pending state held the one reference, so clearing it deletes the operation. A count of 1
    // rules out both a leak and a second deletion.
    EXPECT_EQ(deleted, 1);
    state = saved;
}

// ---- Time, random numbers, preferences, layers, text assets -------------------------------------

TEST_F(RuntimeServices, TimeScaleAcceptsZeroToHundred)
{
    // The time scale is shared with later frames and tests, so it is saved here and set again
    // below.
    const float saved = TalvexICall::KyrelEngine_Time::get_timeScale();
    // The upper limit itself is accepted; the values in the loop lie just outside either end.
    TalvexICall::KyrelEngine_Time::set_timeScale(100.0f);
    EXPECT_EQ(TalvexICall::KyrelEngine_Time::get_timeScale(), 100.0f);
    for (float refused : {100.5f, -0.1f})
    {
        ConsoleCapture console;
        TalvexICall::KyrelEngine_Time::set_timeScale(refused);
        EXPECT_TRUE(console.Contains("Time.timeScale is out of range. Needs to be between 0 and 100.")) << refused;
        // A refused value isn't clamped: the scale stays at what was set before. For -0.1 a clamp
        // would have given 0.
        EXPECT_EQ(TalvexICall::KyrelEngine_Time::get_timeScale(), 100.0f);
    }
    TalvexICall::KyrelEngine_Time::set_timeScale(saved);
    // These three read straight from the time manager, so exact equality is expected even for the
    // floats.
    EXPECT_EQ(TalvexICall::KyrelEngine_Time::get_fixedDeltaTime(), GetTimeManager().GetFixedDeltaTime());
    EXPECT_EQ(TalvexICall::KyrelEngine_Time::get_frameCount(), int32_t(GetTimeManager().GetFrameCount()));
    EXPECT_EQ(TalvexICall::KyrelEngine_Time::get_deltaTime(), GetTimeManager().GetDeltaTime());
}

TEST_F(RuntimeServices, RandomRangesFollowTheGenerator)
{
    // Seeding twice with the same number must give the same four words, which the later checks
    // build on.
    SeedScriptRandom(12345);
    std::vector<uint32_t> words;
    for (int i = 0; i < 4; ++i)
        words.push_back(NextScriptRandomWord());
    SeedScriptRandom(12345);
    for (uint32_t word : words)
        EXPECT_EQ(NextScriptRandomWord(), word);

    // Equal bounds draw nothing.
    const ScriptRandomState before = GetScriptRandomState();
    EXPECT_EQ(Random_Range(3, 3), 3);
    EXPECT_EQ(GetScriptRandomState().w, before.w);
    EXPECT_EQ(GetScriptRandomState().x, before.x);

    // Sets gather the different results. The seed above fixes the sequence, so the 400 rounds give
    // the same numbers in each run.
    std::set<int32_t> downward, upward;
    for (int i = 0; i < 400; ++i)
    {
        // The second bound of an integer range is left out, so 0 to 1 can give only 0.
        EXPECT_EQ(Random_Range(0, 1), 0);
        // With the bounds reversed, the first is still included and the second left out: 5 down to
        // 2 gives 5, 4 and 3. Likewise 10 down to 0 gives 10 to 1, without the 0.
        downward.insert(Random_Range(5, 2));
        upward.insert(Random_Range(10, 0));
        const float value = Random_get_value();
        EXPECT_TRUE(value >= 0.0f && value <= 1.0f) << value;
        // Float ranges include both bounds and may run downwards as well.
        const float between = Random_Range(2.0f, 0.0f);
        EXPECT_TRUE(between >= 0.0f && between <= 2.0f) << between;
    }
    EXPECT_EQ(downward, (std::set<int32_t>{3, 4, 5}));
    EXPECT_EQ(*upward.begin(), 1);
    EXPECT_EQ(*upward.rbegin(), 10);
    EXPECT_EQ(Random_Range(1.0f, 1.0f), 1.0f);

    // The value is the low 23 bits scaled so that all bits set give exactly 1.
    SeedScriptRandom(7);
    const float value = Random_get_value();
    SeedScriptRandom(7);
    // Seeding again repeats the word behind the value. The mask 0x7FFFFF is 8388607, so a word
    // with those bits all set gives 8388607 / 8388607 = 1.
    EXPECT_EQ(value, float(NextScriptRandomWord() & 0x7FFFFFu) * (1.0f / 8388607.0f));
}

TEST_F(RuntimeServices, PreferencesAnswerOnlyForTheirOwnKind)
{
    PlayerPrefs_SetString(S("name"), S("Ada"));
    PlayerPrefs_SetInt(S("count"), 3);
    PlayerPrefs_SetFloat(S("ratio"), 0.5f);
    // A key that holds another kind gives the caller's default, with no conversion and no
    // exception. The default -1 differs from all stored values, so it can't be mistaken for one.
    EXPECT_EQ(TalvexICall::KyrelEngine_PlayerPrefs::GetInt(S("name"), -1), -1);
    EXPECT_EQ(TalvexICall::KyrelEngine_PlayerPrefs::GetFloat(S("count"), -1.0f), -1.0f);
    EXPECT_EQ(TalvexICall::KyrelEngine_PlayerPrefs::GetInt(S("count"), -1), 3);
    EXPECT_EQ(TalvexICall::KyrelEngine_PlayerPrefs::GetFloat(S("ratio"), -1.0f), 0.5f);
    EXPECT_EQ(U(PlayerPrefs_GetString(S("name"))), "Ada");
    EXPECT_EQ(U(PlayerPrefs_GetString(S("missing"))), "");
    // A number read as a string gives "", the same answer as for a key that doesn't exist, so
    // HasKey is needed to tell them apart.
    EXPECT_EQ(U(PlayerPrefs_GetString(S("count"))), "");
    EXPECT_TRUE(TalvexICall::KyrelEngine_PlayerPrefs::HasKey(S("count")));
    TalvexICall::KyrelEngine_PlayerPrefs::DeleteKey(S("count"));
    EXPECT_FALSE(TalvexICall::KyrelEngine_PlayerPrefs::HasKey(S("count")));
    TalvexICall::KyrelEngine_PlayerPrefs::Save();
}

TEST_F(RuntimeServices, LayerMasksSkipLayerZeroAndUnknownNames)
{
    // One name for each rule: "Default" is layer 0 and adds no bit, "Water" is layer 4, and the
    // last name belongs to no layer.
    TalvexArrayOf<TalvexString*>* names = TalvexArrayNewOf<TalvexString*>(3);
    TalvexArraySet(names, 0, S("Default"));
    TalvexArraySet(names, 1, S("Water"));
    TalvexArraySet(names, 2, S("NoSuchLayer"));
    // Only "Water" counts, so the mask is 1 << 4 = 16. Layer 0 would have added 1, giving 17.
    EXPECT_EQ(LayerMask_GetMask(names), 1 << 4);
    EXPECT_EQ(liveengine::RaisedBy([] { LayerMask_GetMask(nullptr); }).rfind("NullReferenceException", 0), 0u);
    EXPECT_EQ(TalvexICall::KyrelEngine_LayerMask::NameToLayer(S("NoSuchLayer")), -1);
    ConsoleCapture console;
    // An index out of bounds gives an empty name and a console message, not an exception.
    EXPECT_EQ(U(TalvexICall::KyrelEngine_LayerMask::LayerToName(40)), "");
    EXPECT_TRUE(console.Contains("Layer index out of bounds"));
    EXPECT_EQ(U(TalvexICall::KyrelEngine_LayerMask::LayerToName(4)), "Water");
}

TEST_F(RuntimeServices, TextAssetTextStopsAtANulWhileItsBytesKeepEverything)
{
    ::TextAsset* asset = static_cast<::TextAsset*>(CreateObjectByClassId(kClassID_TextAsset, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(asset, nullptr);
    // The length is passed explicitly, because the text has a NUL in its middle and would
    // otherwise end after "ab".
    asset->SetText(EngineString("ab\0cd", 5));
    TextAsset* managed = static_cast<TextAsset*>(ObjectToScriptingObject(asset));
    ASSERT_NE(managed, nullptr);
    EXPECT_EQ(U(TalvexICall::KyrelEngine_TextAsset::get_text(managed)), "ab");
    EXPECT_EQ(U(TextAsset_ToString(managed)), "ab");
    TalvexArrayOf<uint8_t>* bytes = TalvexArrayCast<uint8_t>(TalvexICall::KyrelEngine_TextAsset::get_bytes(managed));
    // The byte array has the full length of 5: "ab", the NUL at index 2, then "cd" with 'd' at
    // index 4.
    ASSERT_EQ(bytes->length, 5u);
    EXPECT_EQ(TalvexArrayAt(bytes, 2), 0);
    EXPECT_EQ(TalvexArrayAt(bytes, 4), 'd');
    // The asset was made natively and isn't in m_Made, so the test has to destroy it.
    DestroyObjectChecked(asset);
}

// ---- System information, resources ---------------------------------------------------------------

TEST_F(RuntimeServices, RenderTextureFormatsOutsideTheRangeRaise)
{
    // Both numbers lie outside the enumeration. They raise, whereas a valid format the device
    // lacks just gives false.
    for (int32_t format : {21, -1})
        EXPECT_EQ(liveengine::RaisedBy([&] { TalvexICall::KyrelEngine_SystemInfo::SupportsRenderTextureFormat(format); }),
                  "ArgumentException: Failed SupportsRenderTextureFormat; format is not a valid RenderTextureFormat")
            << format;
    RecordingDeviceServices device;
    EXPECT_TRUE(TalvexICall::KyrelEngine_SystemInfo::SupportsRenderTextureFormat(0));
    // With render textures switched off as a whole, even format 0, which was supported a moment
    // ago, is answered with false.
    device.renderTextures = false;
    EXPECT_FALSE(TalvexICall::KyrelEngine_SystemInfo::SupportsRenderTextureFormat(0));
    EXPECT_EQ(TalvexICall::KyrelEngine_Profiler::get_usedHeapSize(), 0u);
}

// A null device that says it draws, so the capability record is taken as filled.
class DrawingNullDevice : public NullGfxDevice
{
public:
    // Changes just the reported renderer, and inherits the null device's behaviour for the rest,
    // so no real graphics context is needed.
    DrawingNullDevice() { m_Renderer = kGfxRendererOpenGLES30; }
};

TEST_F(RuntimeServices, SystemInformationAnswersFromTheDeviceInUse)
{
    // The started player's null device: the null device's answers.
    EXPECT_EQ(U(TalvexICall::KyrelEngine_SystemInfo::get_graphicsDeviceVersion()), "NULL 1.0 [1.0]");
    EXPECT_EQ(TalvexICall::KyrelEngine_SystemInfo::get_graphicsShaderLevel(), 0);
    EXPECT_FALSE(TalvexICall::KyrelEngine_SystemInfo::get_supportsRenderTextures());

    // The player's device and a copy of its capabilities are kept, since both are global and are
    // replaced below.
    GfxDevice* playerDevice = GetGfxDevicePtr();
    const RendererCapabilities saved = GetGraphicsCaps();
    // Lives on the stack, so the player's device has to be set again before this test returns;
    // otherwise the global pointer would refer to a destroyed object.
    DrawingNullDevice drawing;
    SetGfxDevice(&drawing);
    // A reference to the global record: the values written through it are the ones the calls below
    // read.
    RendererCapabilities& caps = GetGraphicsCaps();
    caps.versionString = "OpenGL ES 3.0 Mesa";
    caps.shaderCaps = 30;
    caps.hasRenderToTexture = true;
    // Two neighbouring formats with opposite answers show that the format number picks the entry.
    caps.supportsRenderTextureFormat[2] = true;
    caps.supportsRenderTextureFormat[3] = false;
    caps.npotRenderTextures = kNPOTFull;
    caps.supports3DTextures = true;
    caps.hasComputeShaders = false;
    EXPECT_EQ(U(TalvexICall::KyrelEngine_SystemInfo::get_graphicsDeviceVersion()), "OpenGL ES 3.0 Mesa");
    EXPECT_EQ(TalvexICall::KyrelEngine_SystemInfo::get_graphicsShaderLevel(), 30);
    EXPECT_TRUE(TalvexICall::KyrelEngine_SystemInfo::get_supportsRenderTextures());
    EXPECT_TRUE(TalvexICall::KyrelEngine_SystemInfo::get_supportsImageEffects());
    EXPECT_TRUE(TalvexICall::KyrelEngine_SystemInfo::SupportsRenderTextureFormat(2));
    EXPECT_FALSE(TalvexICall::KyrelEngine_SystemInfo::SupportsRenderTextureFormat(3));
    EXPECT_TRUE(TalvexICall::KyrelEngine_SystemInfo::get_supports3DTextures());
    EXPECT_FALSE(TalvexICall::KyrelEngine_SystemInfo::get_supportsComputeShaders());
    // Only this value changes, and image effects go from supported to unsupported. They need
    // render textures of any size, not just render textures.
    caps.npotRenderTextures = kNPOTNone;
    EXPECT_FALSE(TalvexICall::KyrelEngine_SystemInfo::get_supportsImageEffects());
    // Written back through the reference, which restores the global record itself.
    caps = saved;
    SetGfxDevice(playerDevice);
}

// Fills a fake resource service with four game objects and asks for them by path, type and folder.
TEST_F(RuntimeServices, ResourcesMatchTypesComponentsAndFolders)
{
    GameObject* holder = Make("Holder");
    auto* marker = GameObject_AddComponent<enginetest::Marker>(holder);
    GameObject* plain = Make("Plain");
    GameObject* sibling = Make("Sibling");
    GameObject* nested = Make("Nested");
    FakeResourceService resources;
    resources.Add("folder", Object_GetInstanceID(holder));
    resources.Add("folder/inner", Object_GetInstanceID(nested));
    // Begins with the letters of "folder" but isn't inside it. Searching that folder must
    // therefore give two objects, not three.
    resources.Add("folderx", Object_GetInstanceID(sibling));
    resources.Add("plain", Object_GetInstanceID(plain));

    // Paths are compared without regard to case.
    EXPECT_EQ(Resources_Load(S("FOLDER")), holder);
    // Asking for a component type gives the component on the stored game object, not the game
    // object. "plain" below has no such component and gives null.
    EXPECT_EQ(Resources_Load<enginetest::Marker>(S("Folder")), marker);
    EXPECT_EQ(Resources_Load(S("plain"), TypeOf<enginetest::Marker>()), nullptr);
    EXPECT_EQ(Resources_Load(S("nowhere")), nullptr);
    EXPECT_EQ(liveengine::RaisedBy([] { Resources_Load(S("plain"), nullptr); }), "NullReferenceException: (null)");

    TalvexArrayOf<Object*>* all = Resources_LoadAll(S("folder"), TypeOf<GameObject>());
    // The folder's own entry counts as well as the one inside it: "folder" and "folder/inner".
    ASSERT_EQ(all->length, 2u);
    EXPECT_EQ(TalvexArrayGet(all, 0), holder);
    EXPECT_EQ(TalvexArrayGet(all, 1), nested);
    // An empty path takes in the whole table, all four entries.
    EXPECT_EQ(Resources_LoadAll(S(""), TypeOf<GameObject>())->length, 4u);
    // Only the holder carries a Marker; the nested object is in the folder but is filtered out by
    // the type.
    EXPECT_EQ(Resources_LoadAll(S("folder"), TypeOf<enginetest::Marker>())->length, 1u);
    EXPECT_FALSE(resources.preloaded.empty());

    EXPECT_EQ(liveengine::RaisedBy([] { TalvexICall::KyrelEngine_Resources::GetBuiltinResource(TypeOf<Object>(), S("")); }),
              "ArgumentException: Invalid path");
    // An unknown name is an ordinary null result, unlike the empty path above, which raises.
    EXPECT_EQ(TalvexICall::KyrelEngine_Resources::GetBuiltinResource(TypeOf<Object>(), S("none")), nullptr);
    // The engine's built-in table: a listed name of another class gives nothing.
    EXPECT_EQ(TalvexICall::KyrelEngine_Resources::GetBuiltinResource(TypeOf<Font>(), S("Cube.mesh")), nullptr);
}

// Without a stand-in service the load calls ask the global resource manager (created empty
// when the data hold none): the entry's object and its dependencies are read from their file
// on request.
TEST_F(RuntimeServices, ResourcesLoadFromTheResourceManagerWithDependencies)
{
    ResourceManager* manager = GetResourceManagerFromContext();
    ASSERT_NE(manager, nullptr);
    // An empty range, with both ends equal, means that the manager has no such path yet, so the
    // results below come only from the entries added here.
    ASSERT_EQ(manager->GetPathRange("texts/asset").first, manager->GetPathRange("texts/asset").second);
    // The dependency records are overwritten below, so a copy is kept to restore them.
    const ResourceManager::DependencyList savedRecords = manager->m_DependentAssets;

    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kyrel-resources-load";
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "resourcetexts").string();
    {
        SerializedFileWriter writer;
        // Writes two text assets into one file, 5 as the dependency and 6 as the asset that needs
        // it.
        for (int pathID : {5, 6})
        {
            ::TextAsset* text = static_cast<::TextAsset*>(CreateObjectByClassId(kClassID_TextAsset, 0, kMemBaseObject, kCreateObjectDefault));
            text->SetName(pathID == 5 ? "needed" : "asset");
            writer.AddObject(pathID, *text);
            // Deleted before the file is written, so the writer must have taken over the content
            // in AddObject. It also leaves no copy in memory that could be mistaken for a loaded
            // one.
            DeleteObject(text);
        }
        ASSERT_TRUE(writer.WriteToFile(file));
    }
    // Makes the short name lead to the temporary file, so IDs and loads can use the name and not
    // the path.
    GetPersistentManager().SetPathRemap("resourcetexts", file);
    // An instance ID is given out for a place in a file without loading the object, which the two
    // checks for null below confirm.
    const int needed = GetPersistentManager().GetInstanceIdForPath("resourcetexts", 5);
    const int asset = GetPersistentManager().GetInstanceIdForPath("resourcetexts", 6);

    GameObject* plain = Make("Plain");
    auto add = [&](const char* path, int instanceID) {
        PPtr<::Object> reference;
        reference.SetInstanceID(instanceID);
        manager->AddPath(EngineString(path), reference);
    };
    // The same path is added twice on purpose, first for a game object and then for the text, so
    // the requested type has to decide between them.
    add("texts/asset", Object_GetInstanceID(plain));
    add("texts/asset", asset);
    // One record: loading `asset` also brings in `needed`.
    manager->m_DependentAssets.resize(1);
    manager->m_DependentAssets[0].m_Object.SetInstanceID(asset);
    manager->m_DependentAssets[0].m_Dependencies.resize(1);
    manager->m_DependentAssets[0].m_Dependencies[0].SetInstanceID(needed);
    manager->SortDependentAssets();

    // Neither object is in memory yet, so finding them after the load proves that they were read
    // from the file.
    ASSERT_EQ(FindObjectById(asset), nullptr);
    ASSERT_EQ(FindObjectById(needed), nullptr);
    // The game object listed first is not a text; the second entry is, and brings its dependency.
    TextAsset* loaded = Resources_Load<TextAsset>(S("Texts/Asset"));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(GetScriptingObjectInstanceId(loaded), asset);
    // The test asked only for the asset, so this object can have come in only through the
    // dependency record.
    ASSERT_NE(FindObjectById(needed), nullptr);
    EXPECT_EQ(std::string(FindObjectById(needed)->GetName()), "needed");
    EXPECT_EQ(Resources_Load(S("texts/asset")), plain) << "first entry of any type";
    // The folder holds two entries under one path, but only one of them is a text asset.
    EXPECT_EQ(Resources_LoadAll(S("TEXTS"), TypeOf<TextAsset>())->length, 1u);

    manager->RemovePath("texts/asset");
    manager->m_DependentAssets = savedRecords;
    // Loaded objects don't belong to the fixture, so they are deleted here, before their file is
    // removed.
    for (int id : {asset, needed})
        DeleteObject(FindObjectById(id));
    GetPersistentManager().SetPathRemap("resourcetexts", "");
    std::filesystem::remove_all(folder);
}

TEST_F(RuntimeServices, AsyncOperationReleasesItsReferenceOnce)
{
    int deleted = 0;
    CountedOperation* operation = new CountedOperation(&deleted);
    // Adds a second reference: one is the test's and one belongs to the managed object made below.
    // The test can thus still look at the operation after the managed side has let go.
    operation->Retain();
    AsyncOperation* managed = TalvexNew<AsyncOperation>(TalvexClassOf<AsyncOperation>());
    managed->m_Ptr = operation;
    AsyncOperation_InternalDestroy(managed);
    EXPECT_EQ(managed->m_Ptr, nullptr);
    // Down from 2 to 1, so exactly one reference was given back.
    EXPECT_EQ(operation->GetReferenceCount(), 1);
    // A second call finds nothing to release.
    EXPECT_EQ(liveengine::RaisedBy([&] { AsyncOperation_InternalDestroy(managed); }), "NullReferenceException: GetRef");
    EXPECT_EQ(operation->GetReferenceCount(), 1);
    // Gives up the test's own reference, the last one, and the counter then shows a single
    // deletion.
    operation->Release();
    EXPECT_EQ(deleted, 1);
}

// ---- Web requests ----------------------------------------------------------------------------------

TalvexArrayOf<TalvexString*>* Strings(std::initializer_list<const char*> texts)
{
    // Builds the flat list that the request constructor takes, with names and values alternating;
    // an odd number of texts is allowed.
    TalvexArrayOf<TalvexString*>* array = TalvexArrayNewOf<TalvexString*>(texts.size());
    size_t i = 0;
    for (const char* text : texts)
        TalvexArraySet(array, i++, S(text));
    return array;
}

TEST_F(RuntimeServices, RequestHeadersArePairedAndTheVersionHeaderGoesToHttp)
{
    // Takes the requests in place of a network and keeps what was sent, so headers and body length
    // can be read back.
    RecordingWebService web;
    TalvexGCVector<WWW*> made;
    // The list has an odd length: "A" pairs with "1", and the last name "B" has no value and is
    // dropped.
    made.push_back(WWW_New(S("http://localhost/a"), nullptr, Strings({"A", "1", "B"})));
    // A name given twice keeps its last value, so "A" ends as "2". This address isn't http, so the
    // caller's own version header is left as it is.
    made.push_back(WWW_New(S("ftp://localhost/b"), nullptr, Strings({"A", "1", "A", "2", "X-Kyrel-Version", "mine"})));
    made.push_back(WWW_New(S("https://localhost/c"), nullptr, Strings({"X-Kyrel-Version", "mine"})));
    TalvexArrayOf<uint8_t>* post = TalvexArrayNewOf<uint8_t>(3);
    // Shorter than "http" and therefore not taken for an http address: no version header is added,
    // and the header map stays empty.
    made.push_back(WWW_New(S("htt"), post));
    // The records stay with the recording service, so they can be checked after the requests are
    // disposed.
    for (WWW* www : made)
        WWW_Dispose(www);
    ASSERT_EQ(web.requests.size(), 4u);
    EXPECT_EQ(web.requests[0].headers, (std::map<std::string, std::string>{{"A", "1"}, {"X-Kyrel-Version", "4.6.7r1"}}));
    // -1 stands for a request without a body, which differs from a body of length 0.
    EXPECT_EQ(web.requests[0].postLength, -1);
    EXPECT_EQ(web.requests[1].headers, (std::map<std::string, std::string>{{"A", "2"}, {"X-Kyrel-Version", "mine"}}));
    // For https the engine's version replaces the value the caller gave.
    EXPECT_EQ(web.requests[2].headers.at("X-Kyrel-Version"), "4.6.7r1");
    EXPECT_TRUE(web.requests[3].headers.empty());
    EXPECT_EQ(web.requests[3].postLength, 3);
    web.ReleaseAll();
}

TEST_F(RuntimeServices, ARequestGivesNothingBeforeItIsDoneAndRefusesUseAfterDispose)
{
    RecordingWebService web;
    WWW* www = WWW_New(S("http://localhost/page"));
    // The test finishes this request by hand, so the state before completion can be examined
    // without any timing.
    ManualWebRequest* request = web.requests[0].request;
    EXPECT_FALSE(WWW_get_isDone(www));
    // Bytes can be read early and give an empty array, not null; text and headers raise, as the
    // loop below shows.
    EXPECT_EQ(WWW_get_bytes(www)->length, 0u);
    EXPECT_EQ(WWW_get_error(www), nullptr);
    // The plus sign turns each lambda into a plain function pointer. Without it the two would have
    // different types and couldn't share one list.
    for (auto read : {+[](WWW* w) { WWW_get_text(w); }, +[](WWW* w) { WWW_get_responseHeaders(w); }})
    {
        // Caught by hand and not with RaisedBy, because the result code is checked as well. It
        // stays null if nothing is raised, and the assertion after the block catches that.
        KyrelException* raised = nullptr;
        try
        {
            read(www);
        }
        catch (const TalvexExceptionWrapper& error)
        {
            raised = TalvexAs<KyrelException>(error.GetException());
        }
        ASSERT_NE(raised, nullptr);
        EXPECT_EQ(raised->m_HResult, int32_t(0x80004003u));
    }

    request->Finish("h\xC3\xA9llo", "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=\"UTF-8\"; format=flowed\r\nX-A: 1\r\nx-a: 2\r\nno separator\r\n");
    // The accented letter takes two bytes, so 1 + 2 + 3 = 6 bytes for five letters.
    EXPECT_EQ(WWW_get_bytes(www)->length, 6u);
    TalvexDictionary<TalvexString*, TalvexString*>* headers = WWW_get_responseHeaders(www);
    EXPECT_EQ(U(TalvexDictionary_get_Item(headers, S("STATUS"))), "HTTP/1.1 200 OK");
    // "X-A" and "x-a" are the same header, and the later value wins.
    EXPECT_EQ(U(TalvexDictionary_get_Item(headers, S("X-A"))), "2");
    // STATUS, Content-Type and X-A. The line without a separator is skipped and adds no entry.
    EXPECT_EQ(TalvexDictionary_get_Count(headers), 3);
    {
        ConsoleCapture console;
        EXPECT_EQ(TalvexStringView(WWW_get_text(www)), u"h\u00e9llo");
        EXPECT_FALSE(console.Contains("Unsupported encoding")) << console.Text();
    }
    // The charset chooses the decoding: quoted or not, any case, followed by more parameters.
    struct Charset
    {
        const char* contentType;
        std::string body;
        std::u16string text;
    };
    // Bodies that contain NUL bytes are built with an explicit length. The us-ascii row turns the
    // byte E9 into "?", utf-16 without a suffix is read low byte first, and the utf-32 bytes 00 F6
    // 01 00 make 0x0001F600. Without a charset the body is read as UTF-8.
    const Charset charsets[] = {
        {"text/plain; charset=\"ISO-8859-1\"; format=flowed", "caf\xE9", u"caf\u00e9"},
        {"text/plain;charset=us-ascii", "a\xE9z", u"a?z"},
        {"text/plain; charset='utf-16'", std::string("h\0i\0", 4), u"hi"},
        {"text/plain; charset=utf-16BE", std::string("\0h\0i", 4), u"hi"},
        {"text/plain; charset=utf-32", std::string("\x00\xF6\x01\x00", 4), u"\U0001F600"},
        {"text/plain", "h\xC3\xA9", u"h\u00e9"},
    };
    for (const Charset& c : charsets)
    {
        // The same request is finished again with new content, so each text has to be decoded anew
        // and not taken from an earlier read.
        request->Finish(c.body, std::string("Content-Type: ") + c.contentType + "\n");
        ConsoleCapture console;
        EXPECT_EQ(TalvexStringView(WWW_get_text(www)), c.text) << c.contentType;
        EXPECT_FALSE(console.Contains("Unsupported encoding")) << c.contentType;
    }
    // Only the headers change. The parameter name in capitals must still be found, so the message
    // below names the charset without its quotes.
    request->headers = "Content-Type: text/html; CHARSET='koi8-r'\n";
    {
        ConsoleCapture console;
        // An unknown charset falls back to UTF-8 and writes a message; it doesn't raise.
        EXPECT_EQ(WWW_GetTextEncoder(www), TalvexEncoding_get_UTF8());
        EXPECT_TRUE(console.Contains("Unsupported encoding: 'koi8-r'")) << console.Text();
    }
    EXPECT_EQ(liveengine::RaisedBy([] { WWW_ParseHTTPHeaderString(nullptr); }).rfind("ArgumentException", 0), 0u);

    // Dispose cancels a running request; afterwards every use but another dispose raises.
    WWW* running = WWW_New(S("http://localhost/slow"));
    WWW_Dispose(running);
    EXPECT_TRUE(web.requests[1].request->cancelled);
    WWW_Dispose(www);
    // This request had already finished, so there was nothing to cancel.
    EXPECT_FALSE(request->cancelled);
    EXPECT_EQ(liveengine::RaisedBy([&] { WWW_Dispose(www); }), "");
    EXPECT_EQ(liveengine::RaisedBy([&] { WWW_get_isDone(www); }), "NullReferenceException: WWW class has already been disposed.");
    EXPECT_EQ(liveengine::RaisedBy([&] { WWW_get_bytes(www); }), "NullReferenceException: WWW class has already been disposed.");
    // Dispose gave back its own reference, and the one left is held by the recording service until
    // ReleaseAll.
    EXPECT_EQ(request->GetReferenceCount(), 1);
    web.ReleaseAll();
}

// Gives a valid PNG of the wanted size as a byte string. The pixel bytes follow a simple pattern
// that wraps at 256, so the result is the same in each run.
std::string PngOf(int width, int height)
{
    ImageBuffer image(width, height, kTexFormatRGBA32);
    for (int i = 0; i < width * height * 4; ++i)
        image.GetImageData()[i] = uint8_t(i * 7 + 3);
    DynamicArray<uint8_t> out;
    // A non-fatal check, since the fatal kind can be used only in functions that return nothing.
    EXPECT_TRUE(EncodeImageToPNG(image, out));
    return std::string(out.begin(), out.end());
}

// Follows one request through three states: still running, finished with a picture, and finished
// with data that is no picture.
TEST_F(RuntimeServices, DownloadedImagesBecomeTextures)
{
    RecordingWebService web;
    WWW* www = WWW_New(S("http://localhost/picture.png"));
    ManualWebRequest* request = web.requests[0].request;
    TalvexGCVector<TalvexObject*> made;

    // Still downloading: a new texture shows the placeholder, and loading into one does nothing.
    made.push_back(WWW_get_texture(www));
    ::Texture2D* placeholder = ScriptingObjectToObject<::Texture2D>(made[0]);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->GetDataWidth(), 8);
    EXPECT_EQ(placeholder->GetDataHeight(), 8);
    // Even a null target is accepted here: while the download runs, the call returns before it
    // looks at the texture. The same call raises once the data are there.
    EXPECT_EQ(liveengine::RaisedBy([&] { WWW_LoadImageIntoTexture(www, nullptr); }), "");

    // The picture is 3 by 2, unlike the placeholder's 8 by 8, so the sizes tell which of the two a
    // texture holds.
    request->Finish(PngOf(3, 2), "");
    made.push_back(WWW_GetTexture(www, true));
    ::Texture2D* fresh = ScriptingObjectToObject<::Texture2D>(made[1]);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->GetDataWidth(), 3);
    EXPECT_EQ(fresh->GetDataHeight(), 2);
    // The `true` passed above makes the pixels unreadable after the upload.
    EXPECT_FALSE(fresh->IsReadable());
    WWW_LoadImageIntoTexture(www, made[0]);
    // The native pointer taken earlier is still good: loading changes the existing texture in
    // place, and keeps it readable.
    EXPECT_EQ(placeholder->GetDataWidth(), 3);
    EXPECT_TRUE(placeholder->IsReadable());
    EXPECT_EQ(liveengine::RaisedBy([&] { WWW_LoadImageIntoTexture(www, nullptr); }), "NullReferenceException: ");

    // Data no decoder takes: the placeholder, with the decoder's error.
    request->Finish("not an image", "");
    {
        ConsoleCapture console;
        made.push_back(WWW_get_texture(www));
        ::Texture2D* broken = ScriptingObjectToObject<::Texture2D>(made[2]);
        ASSERT_NE(broken, nullptr);
        EXPECT_EQ(broken->GetDataWidth(), 8);
        EXPECT_TRUE(console.Contains("Could not decode image data")) << console.Text();
    }
    // The textures aren't game objects and don't belong to the fixture, so they are destroyed
    // here.
    for (TalvexObject* texture : made)
        Object_DestroyImmediate(static_cast<KyrelEngine::Object*>(texture));
    WWW_Dispose(www);
    EXPECT_EQ(liveengine::RaisedBy([&] { WWW_get_texture(www); }), "NullReferenceException: WWW class has already been disposed.");
    web.ReleaseAll();
}

TEST_F(RuntimeServices, WithoutANetworkARequestEndsAtOnceWithAnError)
{
    // No recording service is set up in this test, so the request meets a player without a
    // network. It is finished when the constructor returns, and a script waiting on it isn't left
    // hanging.
    WWW* www = WWW_New(S("http://localhost/none"));
    EXPECT_TRUE(WWW_get_isDone(www));
    EXPECT_EQ(U(WWW_get_error(www)), kNoNetworkErrorText);
    // The failed request still gives an empty array and not null, so a reader can use its length
    // unchecked.
    EXPECT_EQ(WWW_get_bytes(www)->length, 0u);
    WWW_Dispose(www);
}

TEST_F(RuntimeServices, FormBoundariesAreFortyLettersAndDigits)
{
    std::set<uint8_t> seen;
    // 50 forms of 40 characters give 2000 draws from 62 possible characters.
    for (int i = 0; i < 50; ++i)
    {
        WWWForm* form = WWWForm_New();
        ASSERT_EQ(form->boundary->length, 40u);
        for (size_t b = 0; b < 40; ++b)
        {
            const uint8_t c = TalvexArrayAt(form->boundary, b);
            EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) << int(c);
            seen.insert(c);
        }
    }
    // The limit of 55 leaves room for chance but still fails if a whole group, such as the digits,
    // is left out. The check below names one character from each group.
    EXPECT_GT(seen.size(), 55u);
    EXPECT_TRUE(seen.count('0') && seen.count('z') && seen.count('A'));

    WWWForm* form = WWWForm_New();
    WWWForm_AddField(form, S("name"), S("h\u00e9"));
    EXPECT_EQ(TalvexList_get_Count(form->fieldNames), 1);
    // A plain field has no file name, yet a null is stored for it, so the same index leads to the
    // same field in all the lists.
    EXPECT_EQ(TalvexList_get_Item(form->fileNames, 0), nullptr);
    // UTF-8 is used when no encoding is given: one byte for "h" and two for the accented letter.
    EXPECT_EQ(TalvexList_get_Item(form->formData, 0)->length, 3u);
    EXPECT_EQ(U(TalvexList_get_Item(form->types, 0)), "text/plain; charset=\"utf-8\"");
    WWWForm_AddField(form, S("latin"), S("h\u00e9"), TalvexEncoding_GetEncoding(S("latin1")));
    // In Latin-1 both letters take one byte each, and the second is E9.
    EXPECT_EQ(TalvexList_get_Item(form->formData, 1)->length, 2u);
    EXPECT_EQ(TalvexArrayAt(TalvexList_get_Item(form->formData, 1), 1), 0xE9);
    // The type carries the encoding's registered name, not the short name "latin1" it was looked
    // up with.
    EXPECT_EQ(U(TalvexList_get_Item(form->types, 1)), "text/plain; charset=\"iso-8859-1\"");
}
} // namespace runtimeservicestest
