// The script bridge over the real managed runtime: method and class searches, the class-ID
// map of the scripting manager, invocations, call arguments and managed exceptions.
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/ScriptingObjectBridge.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Runtime/Talvex/ScriptingExceptions.h"
#include "Runtime/Talvex/ScriptingInvocation.h"
#include "Runtime/Talvex/ScriptingManager.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "talvex/TalvexRecords.h"
#include "talvex/TalvexRuntime.h"
#include "tests/Runtime/Talvex/Bridge/BridgeFixture.h"
#include "tests/Runtime/Talvex/Bridge/TestScripts.h"
#include "tests/support/ConsoleCapture.h"

namespace bridgetest
{
namespace
{
// The tests call this after MakeManager, since the class comes from an assembly the manager loads.
// A missing class gives null.
ScriptingClassPtr GameClass(const char* name)
{
    return FindScriptingClass("Assembly-CSharp.dll", "Game", name);
}

// The order matters: a name's position here is the index the manager reports for its assembly.
const std::vector<const char*> kAssemblies = {"KyrelEngine.dll", "Assembly-CSharp.dll"};
} // namespace

TEST_F(ScriptBridge, FindScriptingMethodTable)
{
    MakeManager(kAssemblies);
    ScriptingClassPtr base = GameClass("Base");
    ScriptingClassPtr derived = GameClass("Derived");
    ASSERT_NE(nullptr, base);
    ASSERT_NE(nullptr, derived);

    // A count of -1 accepts any number of parameters. The parameters column is compared only on
    // rows with an owner.
    struct Case
    {
        ScriptingClassPtr klass;
        const char* name;
        int count;
        int flags;
        ScriptingClassPtr owner;   // null: not found
        int parameters;
    };
    const Case cases[] = {
        {base, "Run", -1, 0, base, 1},                        // the first declared overload
        {base, "Run", 0, 0, base, 0},                         // count 0 skips the overload with parameters
        {base, "Run", -1, kMethodSearchNoParameters, base, 0},
        {base, "Shared", -1, kMethodSearchInstanceOnly, nullptr, 0},
        {base, "Shared", -1, kMethodSearchStaticOnly, base, 0},
        {base, "Run", -1, kMethodSearchStaticOnly, nullptr, 0},
        {derived, "Run", 1, 0, derived, 1},                   // the derived method hides the base's
        {derived, "Run", 0, 0, base, 0},                      // a different count reaches the base
        {derived, "Twice", -1, 0, base, 1},                   // only in the base
        {derived, "Twice", -1, kMethodSearchThisClassOnly, nullptr, 0},
        {derived, "run", -1, 0, nullptr, 0},                  // exact bytes
    };
    for (const Case& c : cases)
    {
        ScriptingMethod method = FindScriptingMethod(c.klass, c.name, c.count, c.flags);
        SCOPED_TRACE(std::string(c.name) + " count " + std::to_string(c.count) + " flags " + std::to_string(c.flags));
        if (c.owner == nullptr)
        {
            EXPECT_TRUE(method.IsNull());
            continue;
        }
        ASSERT_FALSE(method.IsNull());
        // Comparing the owner tells an inherited match from a redeclared one: Run with one
        // parameter belongs to Derived, Run with none is reached in Base.
        EXPECT_EQ(c.owner, GetScriptingMethodClass(method));
        EXPECT_EQ(c.parameters, GetScriptingMethodParameterCount(method));
    }
    EXPECT_TRUE(FindScriptingMethodWithFlags(nullptr, "Run", 0).IsNull());

    // Generic method definitions never match; their instances do.
    ScriptingMethod make = FindScriptingMethod(base, "Make", -1, 0);
    ASSERT_FALSE(make.IsNull());
    EXPECT_FALSE(TalvexMethodIsGenericDefinition(make.method));
    EXPECT_TRUE(TalvexMethodIsInflated(make.method));

    // With flags 1 an override and the base method are both collected, the override first.
    std::vector<ScriptingMethod> collected;
    CollectScriptingMethodsWithFlags(nullptr, derived, collected, kMethodSearchInstanceOnly);
    std::vector<std::pair<ScriptingClassPtr, int>> runs;
    for (const ScriptingMethod& m : collected)
    {
        if (std::string(GetScriptingMethodName(m)) == "Run")
            runs.push_back({GetScriptingMethodClass(m), GetScriptingMethodParameterCount(m)});
    }
    // Derived declares one Run and Base two. Unlike the single search above, collecting does not
    // let the derived method hide the one it overrides, so all three are listed.
    ASSERT_EQ(3u, runs.size());
    EXPECT_EQ(derived, runs[0].first);
    EXPECT_EQ(base, runs[1].first);
}

TEST_F(ScriptBridge, FindScriptingClassSearchesTheCoreLibraryFirstWhateverTheAssemblyName)
{
    MakeManager(kAssemblies);
    ScriptingClassPtr string = FindScriptingClass("Nonsense.dll", "System", "String");
    ASSERT_NE(nullptr, string);
    EXPECT_EQ(TalvexGetStringClass(), string);
    EXPECT_EQ(string, FindScriptingClass("", "System", "String"));
    // A wrong assembly name does not limit the search: Thrower lives in the test assembly and is
    // still found there.
    EXPECT_NE(nullptr, FindScriptingClass("Nonsense.dll", "Game", "Thrower"));
    EXPECT_EQ(nullptr, FindScriptingClass("Assembly-CSharp.dll", "Game", "Missing"));
}

TEST_F(ScriptBridge, AwakeFillsTheCommonTableWithoutMissingTypes)
{
    // The capture has to start before MakeManager, because the awake is what writes the messages
    // about missing types and methods.
    ConsoleCapture capture;
    MakeManager(kAssemblies);
    EXPECT_FALSE(capture.Contains("Unable to find type")) << capture.Text();
    EXPECT_FALSE(capture.Contains("Unable to find method")) << capture.Text();
    const CommonScriptingClasses& common = manager->GetCommonClasses();
    EXPECT_NE(nullptr, common.talvexBehaviour);
    EXPECT_EQ(TalvexGetStringClass(), common.string);
    EXPECT_FALSE(common.extractStackTrace.IsNull());
    EXPECT_FALSE(common.iEnumeratorMoveNext.IsNull());
    ASSERT_NE(nullptr, common.floatArray);
    // The array class and the element class are filled in separately, so this checks that the two
    // entries belong together.
    EXPECT_EQ(common.floatSingle, TalvexClassGetElementClass(common.floatArray));
}

TEST_F(ScriptBridge, MissingEngineAssemblyReportsEachRequiredTypeOnce)
{
    ConsoleCapture capture;
    MakeManager({"Missing.dll"});
    EXPECT_TRUE(capture.Contains("Unable to find type [KyrelEngine.dll]KyrelEngine.TalvexBehaviour\n"));
    EXPECT_TRUE(capture.Contains("Unable to find method InvokeMember in [KyrelEngine.dll]KyrelEngine.SetupCoroutine\n"));
    // Core-library classes are still found, optional classes and the silent methods say nothing.
    EXPECT_FALSE(capture.Contains("System.String"));
    EXPECT_FALSE(capture.Contains("RaycastHit"));
    EXPECT_FALSE(capture.Contains("FireBannerWasClicked"));
    // An assembly that cannot be loaded keeps its position in the list with a null image, as an
    // empty name does.
    EXPECT_EQ(nullptr, manager->GetAssemblyImage(0));
}

TEST_F(ScriptBridge, RebuildClassIdMap)
{
    // The empty name sits in the middle on purpose: if it were skipped, the test assembly would
    // move from index 2 to index 1.
    MakeManager({"KyrelEngine.dll", "", "Assembly-CSharp.dll"});
    ScriptingClassPtr engineObject = FindScriptingClass("", "KyrelEngine", "Object");
    ScriptingClassPtr component = FindScriptingClass("", "KyrelEngine", "Component");
    ScriptingClassPtr camera = FindScriptingClass("", "KyrelEngine", "Camera");
    // Component is the expected value for LODGroup below. Were it null, that comparison could pass
    // with nothing mapped at all.
    ASSERT_NE(nullptr, component);

    EXPECT_EQ(engineObject, manager->GetClassForClassId(kClassID_Object));
    EXPECT_EQ(camera, manager->GetClassForClassId(kClassID_Camera));
    // No managed LODGroup: the nearest base with one is Component; MeshRenderer takes
    // Renderer's. Transform maps to the engine's KyrelEngine.Transform, never to the look-alike
    // of the test assembly, which is no engine object.
    EXPECT_EQ(component, manager->GetClassForClassId(kClassID_LODGroup));
    EXPECT_EQ(FindScriptingClass("", "KyrelEngine", "Renderer"), manager->GetClassForClassId(kClassID_MeshRenderer));
    EXPECT_EQ(FindScriptingClass("", "KyrelEngine", "Transform"), manager->GetClassForClassId(kClassID_Transform));
    EXPECT_NE(TalvexClassOf<LookAlikeTransform>(), manager->GetClassForClassId(kClassID_Transform));
    // The reverse map is not a plain inversion. LODGroup also maps to the managed Component, yet
    // Component leads back to its own class ID and not to that of a class which only borrowed it.
    EXPECT_EQ(kClassID_Component, manager->GetClassIdForClass(component));
    EXPECT_EQ(kClassID_Camera, manager->GetClassIdForClass(camera));
    // -1 stands for a managed class with no native class ID, whether it is an ordinary script
    // class or one that merely resembles an engine class.
    EXPECT_EQ(-1, manager->GetClassIdForClass(GameClass("Base")));
    EXPECT_EQ(-1, manager->GetClassIdForClass(TalvexClassOf<LookAlikeTransform>()));

    // The empty name keeps its position with a null image.
    ASSERT_EQ(3, manager->GetAssemblyCount());
    EXPECT_EQ(nullptr, manager->GetAssemblyImage(1));
    EXPECT_EQ(2, manager->GetAssemblyIndex(TalvexImageLoaded("Assembly-CSharp")));
    // Outside the list: null, not a read past it.
    EXPECT_EQ(nullptr, manager->GetAssemblyImage(3));
    EXPECT_EQ(nullptr, manager->GetAssemblyImage(-1));

    // A native class ID gives an object of its mapped class.
    ScriptingObjectPtr object = CreateScriptingObjectForClassId(kClassID_LODGroup);
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(component, GetScriptingObjectClass(object));
    EXPECT_EQ(0, GetScriptingObjectInstanceId(object));
    // The instance ID is only a number stored in the object. Setting it to 42 attaches no native
    // object, so the cached pointer read below is still null.
    SetScriptingObjectInstanceId(object, 42);
    EXPECT_EQ(42, GetScriptingObjectInstanceId(object));
    EXPECT_EQ(nullptr, GetCachedNativePtr(object));
    // Both readers accept a null object, giving a null pointer and ID 0, so callers need no check
    // of their own.
    EXPECT_EQ(nullptr, GetCachedNativePtr(nullptr));
    EXPECT_EQ(0, GetScriptingObjectInstanceId(nullptr));
}

TEST_F(ScriptBridge, SerializedFormIsTheScriptSetThenTheAssemblyNames)
{
    // The object is made directly and never awakened, since only its layout is of interest. The
    // fixture's manager pointer stays null, so this test has to delete the object itself.
    TalvexManager* made = static_cast<TalvexManager*>(CreateObjectByClassId(kClassID_TalvexManager, 0, kMemBaseObject, kCreateObjectDefault));
    TypeTree root;
    TypeTreeBuilder builder(root, 0, made, int32_t(sizeof(TalvexManager)));
    made->BuildObjectTypeTree(builder);
    EXPECT_EQ("TalvexManager", std::string(root.m_Type.c_str()));
    // Version and field order are part of the serialized form. Reordering the fields or changing
    // the version breaks the match with data already written.
    EXPECT_EQ(2, root.m_Version);
    std::vector<std::string> names, types;
    for (const TypeTree& child : root.m_Children)
    {
        names.push_back(child.m_Name.c_str());
        types.push_back(child.m_Type.c_str());
    }
    EXPECT_EQ((std::vector<std::string>{"m_Scripts", "m_AssemblyNames"}), names);
    EXPECT_EQ("set", types[0]);
    DeleteObject(made);
}

// Follows one exception along both of its ways out: to the caller, through the out pointer and
// GetException, and to the log, through the dispatch the fixture installed.
TEST_F(ScriptBridge, ThrowingInvocationReturnsNullAndLogsOneEntryWithTheOwner)
{
    MakeManager(kAssemblies);
    ScriptingInvocation invocation(GameClass("Thrower"), "Fail");
    ASSERT_FALSE(invocation.method.IsNull());
    // The log context travels with the entry and comes back as its instanceID, which ties the
    // message to an object.
    invocation.logContext = 1234;
    // The invalid starting value shows that Invoke really writes the pointer; a null start could
    // not tell a written null from an untouched variable.
    ScriptingObjectPtr exception = reinterpret_cast<ScriptingObjectPtr>(0x1);
    EXPECT_EQ(nullptr, invocation.Invoke(&exception));
    ASSERT_NE(nullptr, exception);
    EXPECT_EQ(exception, invocation.GetException());
    ASSERT_EQ(1u, Entries().size());
    // The message is built from the exception's full class name, a colon and its own text.
    EXPECT_EQ("System.ArgumentException: boom 7", Entries()[0].message);
    EXPECT_EQ(1234, Entries()[0].instanceID);
    EXPECT_EQ(kLogModeUncaughtException, Entries()[0].mode);
    // The entry carries no source position, so a fixed text and line -1 take the place of file and
    // line.
    EXPECT_EQ("currently not available on talvex", Entries()[0].file);
    EXPECT_EQ(-1, Entries()[0].line);
    EXPECT_NE(std::string::npos, Entries()[0].trace.find("Game.Thrower:Fail")) << Entries()[0].trace;

    // Logging off: the caller gets the exception and the log nothing.
    invocation.logException = false;
    // No out pointer is passed this time. The exception is kept in the invocation, so GetException
    // still returns it while the entry count stays at 1.
    EXPECT_EQ(nullptr, invocation.Invoke());
    EXPECT_EQ(1u, Entries().size());
    EXPECT_NE(nullptr, invocation.GetException());

    // A prefix goes straight before the message.
    LogScriptException(invocation.GetException(), 0, "X");
    EXPECT_EQ("XSystem.ArgumentException: boom 7", Entries().back().message);
}

TEST_F(ScriptBridge, InvokeCheckedCallsOnlyWithTheRightArgumentCount)
{
    MakeManager(kAssemblies);
    // The counter is a global shared by several tests, so it must be reset before anything is
    // counted.
    g_AddCalls = 0;
    ScriptingInvocation one(GameClass("Thrower"), "Add");
    one.AddInt(1);
    EXPECT_FALSE(one.CheckArguments());
    // With one argument for a method of two, InvokeChecked returns null without reaching the
    // method, which the counter confirms.
    EXPECT_EQ(nullptr, one.InvokeChecked());
    EXPECT_EQ(0, g_AddCalls);

    ScriptingInvocation two(GameClass("Thrower"), "Add");
    two.AddInt(20);
    two.AddInt(22);
    ScriptingObjectPtr result = two.InvokeChecked();
    ASSERT_NE(nullptr, result);
    // A value result comes back boxed and has to be unboxed before it is read: 20 + 22 gives 42.
    EXPECT_EQ(42, *static_cast<int32_t*>(TalvexObjectUnbox(result)));
    EXPECT_EQ(1, g_AddCalls);

    // Extra arguments are dropped from the end; fewer than the method takes stay as they are.
    ScriptingInvocation three("Assembly-CSharp.dll", "Game", "Thrower", "Add");
    three.AddInt(1);
    three.AddInt(2);
    three.AddInt(3);
    three.AdjustArgumentsToMatchMethod();
    // Add takes two parameters, so the third value goes and the first two remain.
    EXPECT_EQ(2, three.Arguments().GetCount());
    ScriptingInvocation identity(GameClass("Thrower"), "Identity");
    // Adjusting only shortens the block and never pads it. Identity is left with no arguments, and
    // MatchesMethod still reports the mismatch.
    identity.AdjustArgumentsToMatchMethod();
    EXPECT_EQ(0, identity.Arguments().GetCount());
    EXPECT_FALSE(identity.Arguments().MatchesMethod(identity.method));
}

namespace
{
// Gives a readable text when nothing was raised, so a failed comparison prints "(none)" instead of
// the helper reading the class of a null object.
std::string RaisedClassName(const ScriptingInvocation& invocation)
{
    ScriptingObjectPtr exception = invocation.GetException();
    return exception != nullptr ? TalvexClassGetFullName(GetScriptingObjectClass(exception)) : std::string("(none)");
}
} // namespace

// Invoke reports a bad argument block as a managed exception, where InvokeChecked just returns
// null. Each bad block must leave the method uncalled and the runtime able to run the next
// invocation.
TEST_F(ScriptBridge, BadArgumentBlocksRaiseWithoutCallingAndOthersStillRun)
{
    MakeManager(kAssemblies);
    g_AddCalls = 0;
    ScriptingClassPtr thrower = GameClass("Thrower");
    // Proved by a good call first: the later calls take the short path where they can.
    ScriptingInvocation good(thrower, "Add");
    good.AddInt(1);
    good.AddInt(2);
    ASSERT_NE(nullptr, good.Invoke());
    ASSERT_EQ(1, g_AddCalls);

    // One argument of two: the missing cell is never read.
    ScriptingInvocation shortBlock(thrower, "Add");
    shortBlock.logContext = 77;
    shortBlock.AddInt(1);
    // The argument count is compared with the method's before any cell is read. The entry logged
    // for this exception carries the invocation's context, 77.
    EXPECT_EQ(nullptr, shortBlock.Invoke());
    EXPECT_EQ("System.ArgumentException", RaisedClassName(shortBlock));
    EXPECT_EQ("Invoke of 'Add' with 1 of its 2 arguments.", TalvexExceptionGetMessage(shortBlock.GetException()));
    ASSERT_EQ(1u, Entries().size());
    EXPECT_EQ(77, Entries()[0].instanceID);

    // A null cell for a value parameter.
    ScriptingInvocation nullCell(thrower, "Add");
    // Logging is off from here on, since the entry check above already covered it and only the
    // raised class matters now.
    nullCell.logException = false;
    // The count is right this time, two of two, so it is the cell itself that gets rejected: an
    // int parameter cannot be read through null.
    nullCell.AddObject(nullptr);
    nullCell.AddInt(2);
    EXPECT_EQ(nullptr, nullCell.Invoke());
    EXPECT_EQ("System.ArgumentNullException", RaisedClassName(nullCell));
    // Still the one call made by the good invocation; neither bad block reached Add.
    EXPECT_EQ(1, g_AddCalls);

    // A native exception out of the method's code comes back as the managed one it stands for.
    TalvexMethod throwing = *FindScriptingMethod(thrower, "Add", 2, 0).method;
    // The record is a local copy of Add's, so replacing its invoker leaves the real method
    // untouched for the good invocation further down. The copy must outlive the invocation built
    // on it.
    throwing.invoker = [](void*, void**) -> TalvexObject* { throw std::out_of_range("cell 3"); };
    ScriptingInvocation native(ScriptingMethod{&throwing, 0});
    native.logException = false;
    native.AddInt(1);
    native.AddInt(2);
    EXPECT_EQ(nullptr, native.Invoke());
    EXPECT_EQ("System.ArgumentOutOfRangeException", RaisedClassName(native));
    // The managed message keeps the text of the native exception after a fixed introduction, so
    // the cause is not lost in the translation.
    EXPECT_EQ("A native exception escaped a managed method: cell 3", TalvexExceptionGetMessage(native.GetException()));

    // The good invocation again, after all of them.
    ScriptingObjectPtr exception = reinterpret_cast<ScriptingObjectPtr>(0x1);
    ScriptingObjectPtr result = good.Invoke(&exception);
    // A successful call writes null over the invalid starting value, so a caller can test the
    // pointer without clearing it first.
    EXPECT_EQ(nullptr, exception);
    ASSERT_NE(nullptr, result);
    EXPECT_EQ(3, *static_cast<int32_t*>(TalvexObjectUnbox(result)));
    // Only the two good invocations count. The call that threw went through the replaced invoker
    // and never entered Add.
    EXPECT_EQ(2, g_AddCalls);
}

TEST_F(ScriptBridge, InvokeBooleanIsFalseWhenTheMethodRaises)
{
    MakeManager(kAssemblies);
    ScriptingInvocation positive(GameClass("Thrower"), "IsPositive");
    positive.AddInt(5);
    EXPECT_TRUE(positive.InvokeBoolean());
    ScriptingInvocation zero(GameClass("Thrower"), "IsPositive");
    zero.AddInt(0);
    EXPECT_FALSE(zero.InvokeBoolean());
    // The single entry shows that false for 0 came from a raised exception, not from a normal
    // return; the call with 5 logged nothing.
    EXPECT_EQ(1u, Entries().size());
}

TEST_F(ScriptBridge, EleventhArgumentIsRefusedAndWritesNothing)
{
    ScriptingArguments arguments;
    // Fills the block exactly, with values 0 to 9, so that the next add of any kind is one too
    // many.
    for (int i = 0; i < ScriptingArguments::kMaxArguments; ++i)
        ASSERT_TRUE(arguments.AddInt(i));
    ConsoleCapture capture;
    EXPECT_FALSE(arguments.AddInt(99));
    EXPECT_FALSE(arguments.AddString("more"));
    // The address is arbitrary, because the add must be refused before the pointer is of any use.
    EXPECT_FALSE(arguments.AddStruct(&capture));
    EXPECT_EQ(10, arguments.GetCount());
    // The last cell still holds 9, so the refused adds changed neither the count nor a stored
    // value.
    EXPECT_EQ(9, *static_cast<int32_t*>(arguments.GetArgument(9)));
    EXPECT_TRUE(capture.Contains("at most 10 arguments"));
}

TEST_F(ScriptBridge, ArgumentKindsAndCells)
{
    ScriptingArguments arguments;
    int value = 7;
    arguments.AddBoolean(true);
    arguments.AddFloat(1.5f);
    arguments.AddString("h\xC3\xA9");
    arguments.AddObject(nullptr);
    arguments.AddStruct(&value);
    arguments.AddIntPtr(&value);
    // The numbers follow the order of the Add calls above. Kind 0 is also what an unused cell
    // reports, so only the count tells a stored boolean from an empty cell.
    const int kinds[] = {0, 2, 3, 4, 5, 6};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(kinds[i], arguments.GetKind(i));
    // A boolean is widened to a 32-bit integer in its cell, so it is read as int32_t and not as
    // one byte.
    EXPECT_EQ(1, *static_cast<int32_t*>(arguments.GetArgument(0)));
    EXPECT_EQ(1.5f, *static_cast<float*>(arguments.GetArgument(1)));
    EXPECT_EQ("h\xC3\xA9", ScriptingStringToUtf8(static_cast<ScriptingStringPtr>(arguments.GetArgument(2))));
    EXPECT_EQ(nullptr, arguments.GetArgument(3));
    // A struct cell holds the caller's own pointer and no copy, so the struct must live until the
    // invocation is over.
    EXPECT_EQ(&value, arguments.GetArgument(4));
}

// A block made over memory that held something else starts with every cell kind 0 and null.
TEST_F(ScriptBridge, AFreshArgumentBlockHoldsNothingOfTheMemoryBefore)
{
    // Raw bytes have no alignment of their own, and placement new needs storage aligned for the
    // type it constructs.
    alignas(ScriptingArguments) unsigned char storage[sizeof(ScriptingArguments)];
    // Every byte is made non-zero, so a kind or pointer the constructor forgets shows up as
    // something other than 0 or null.
    memset(storage, 0xA5, sizeof(storage));
    ScriptingArguments* arguments = new (storage) ScriptingArguments();
    EXPECT_EQ(0, arguments->GetCount());
    for (int i = 0; i < ScriptingArguments::kMaxArguments; ++i)
    {
        EXPECT_EQ(0, arguments->GetKind(i)) << i;
        EXPECT_EQ(nullptr, arguments->GetArgument(i)) << i;
    }
    // An object made by placement new must be destroyed by hand; its storage belongs to the stack
    // frame and must not be deleted.
    arguments->~ScriptingArguments();
}

namespace
{
// Set by the finalizer and read by the test. It must be cleared before the object is made, or a
// mark left from earlier would look like a lost object.
bool s_Finalized = false;
void MarkFinalized(TalvexObject*, void*)
{
    s_Finalized = true;
}

// Fills the block from a frame of its own, so no reference to the arguments stays on the
// test's stack.
__attribute__((noinline)) void FillHeldOnlyByTheBlock(ScriptingArguments& arguments)
{
    TalvexObject* object = TalvexObjectNew(TalvexClassOf<ScriptBase>());
    // The finalizer acts as a probe: it runs only if the collector finds the object unreachable.
    TalvexRegisterFinalizer(object, &MarkFinalized, nullptr);
    arguments.AddString("kept alive by the block");
    arguments.AddObject(object);
}
// Overwrites the stack below the caller, where the filler's frames left their references.
__attribute__((noinline)) void ClobberStack()
{
    // volatile keeps the compiler from dropping writes to a buffer that nobody reads, without
    // which the stack would not be overwritten.
    volatile char buffer[64 * 1024];
    for (size_t i = 0; i < sizeof(buffer); ++i)
        buffer[i] = 0;
}
} // namespace

TEST_F(ScriptBridge, ArgumentsHeldOnlyByTheBlockSurviveAFullCollection)
{
    MakeManager(kAssemblies);
    // The block lives on the engine heap, which the collector does not scan.
    std::unique_ptr<ScriptingArguments> arguments(new ScriptingArguments());
    s_Finalized = false;
    FillHeldOnlyByTheBlock(*arguments);
    // This has to come after the fill and before the first collection. A stale reference left on
    // the stack could keep the object alive and let the test pass without the block holding
    // anything.
    ClobberStack();
    for (int i = 0; i < 3; ++i)
    {
        // Collecting and running finalizers are separate steps, so both are repeated to give a
        // lost object time to set its mark before the check.
        TalvexGCCollect();
        RunPendingFinalizers();
    }
    EXPECT_FALSE(s_Finalized);
    ScriptingInvocation length(GameClass("Thrower"), "Length");
    length.AddString("kept alive by the block");
    EXPECT_EQ("kept alive by the block", ScriptingStringToUtf8(static_cast<ScriptingStringPtr>(arguments->GetArgument(0))));
    ScriptingObjectPtr object = static_cast<ScriptingObjectPtr>(arguments->GetArgument(1));
    EXPECT_EQ(TalvexClassOf<ScriptBase>(), GetScriptingObjectClass(object));
    // Replaces MarkFinalized with nothing, so the object's later collection no longer touches the
    // flag.
    TalvexRegisterFinalizer(object, nullptr, nullptr);
}

TEST_F(ScriptBridge, RaisesFormatIntoAFixedBuffer)
{
    MakeManager(kAssemblies);
    ScriptingInvocation longRaise(GameClass("Thrower"), "FailLong");
    longRaise.logException = false;
    longRaise.Invoke();
    ASSERT_NE(nullptr, longRaise.GetException());
    // 5119 characters plus a terminating NUL fill 5120 bytes, so a longer text is cut there and
    // does not run past the buffer.
    EXPECT_EQ(5119u, TalvexExceptionGetMessage(longRaise.GetException()).size());

    // A missing native object gives an empty message, not a null one.
    ScriptingInvocation nullObject(GameClass("Thrower"), "FailNullObject");
    nullObject.logException = false;
    nullObject.Invoke();
    // The message field is read straight from the exception object, because that is where a null
    // string can be told from an empty one.
    TalvexException* exception = reinterpret_cast<TalvexException*>(nullObject.GetException());
    ASSERT_NE(nullptr, exception);
    EXPECT_EQ(TalvexClassFromName(TalvexGetCorlib(), "System", "NullReferenceException"), GetScriptingObjectClass(exception));
    ASSERT_NE(nullptr, exception->message);
    EXPECT_EQ(0, TalvexStringLength(exception->message));
}

TEST_F(ScriptBridge, LogEntriesWrittenByScriptsGetTheManagedStackTrace)
{
    MakeManager(kAssemblies);
    // Here the exception list is of no use: these are ordinary log entries, so their text is
    // looked up in the console output.
    ConsoleCapture capture;
    ScriptingInvocation log(GameClass("Thrower"), "Log");
    log.AddInt(kLogModeLog);
    log.Invoke();
    // The console shows the post-processed trace: blank lines go, the location line stays.
    EXPECT_TRUE(capture.Contains("Game.Thrower:Log (System.Int32)\n[Script.cs line 12]")) << capture.Text();

    // Mode 0x4000: the bare trace without the file and line.
    capture.Clear();
    ScriptingInvocation bare(GameClass("Thrower"), "Log");
    bare.AddInt(kLogModeScriptLog);
    bare.Invoke();
    EXPECT_TRUE(capture.Contains("Game.Thrower:Log (System.Int32)\n")) << capture.Text();
    EXPECT_FALSE(capture.Contains("[Script.cs line 12]")) << capture.Text();

    // 0x40000 asks for no trace at all.
    std::string callbackTrace, consoleTrace, file = "f";
    int line = 1;
    // Called directly, without a script, so that the flag is the only reason for the trace to stay
    // empty. The flag is added to the ordinary log mode and does not replace it.
    AppendManagedStackTraceToLog("m", callbackTrace, consoleTrace, 0, file, line, int(kLogModeLog) | int(kModeDontExtractStacktrace), 0);
    EXPECT_EQ("", callbackTrace);
}

TEST_F(ScriptBridge, AnEntryWrittenWhileTheTraceIsMadeGetsNoTraceOfItsOwn)
{
    ConsoleCapture capture;
    MakeManager({"Assembly-CSharp.dll"});   // its StackTraceUtility logs while it works
    // Drops what the awake wrote about the engine types that this assembly list lacks, leaving
    // only the entries made below.
    capture.Clear();
    g_ExtractStackTraceCalls = 0;
    ReportMessage("outer entry", 0, "Outer.cs", 3, kLogModeLog, 0);
    // Exactly one extraction takes place. The nested entry must not start another, since that one
    // would log again and the process would never end.
    EXPECT_EQ(1, g_ExtractStackTraceCalls);
    EXPECT_TRUE(capture.Contains("written while the trace is made\n \n")) << capture.Text();
    // Without a post-processing method the console shows the processed trace as it was: empty.
    EXPECT_TRUE(capture.Contains("outer entry\n \n(Filename: Outer.cs Line: 3)")) << capture.Text();
}

// The stack-trace hook and the object bridge are the process's: a manager that never served
// (a data writer's) leaves them when it goes; the serving manager takes them with it.
TEST_F(ScriptBridge, OnlyTheServingManagerTakesTheTraceHookAndObjectBridgeAway)
{
    ConsoleCapture capture;
    MakeManager({"Assembly-CSharp.dll"});
    // Kept only to compare addresses. After the second step it may point to a destroyed object, so
    // it must not be used to reach the bridge.
    IScriptingObjectBridge* const serving = &GetScriptingObjectBridge();
    // deleteServing picks which manager goes, and kept says whether the hook and the bridge should
    // still be in place afterwards.
    struct Step
    {
        const char* what;
        bool deleteServing;
        bool kept;
    };
    // The order is fixed: once the serving manager is gone, nothing is left for the other step to
    // preserve.
    const Step steps[] = {
        {"a manager that never served is destroyed", false, true},
        {"the serving manager is destroyed", true, false},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        if (step.deleteServing)
        {
            DeleteObject(manager);
            // Without this, TearDown would delete the same manager a second time.
            manager = nullptr;
        }
        else
            DeleteObject(CreateObjectByClassId(kClassID_TalvexManager, 0, kMemBaseObject, kCreateObjectDefault));
        EXPECT_EQ(step.kept, &GetScriptingObjectBridge() == serving);
        g_ExtractStackTraceCalls = 0;
        ReportMessage("an entry", 0, "Entry.cs", 1, kLogModeLog, 0);
        // The extraction count shows whether the trace hook is still installed: one call for the
        // entry while it is, none once it has gone with its manager.
        EXPECT_EQ(step.kept ? 1 : 0, g_ExtractStackTraceCalls);
    }
}

TEST_F(ScriptBridge, WorkerThreadEntriesGetNoManagedTrace)
{
    MakeManager(kAssemblies);
    // A marker text instead of an empty string separates a trace that was left alone from one that
    // was cleared.
    std::string callbackTrace = "unchanged";
    std::string consoleTrace = "unchanged";
    std::thread worker([&] {
        std::string file = "f";
        int line = 1;
        AppendManagedStackTraceToLog("m", callbackTrace, consoleTrace, 0, file, line, kLogModeLog, 0);
    });
    // The worker writes to strings of this frame by reference, so it has to finish before they are
    // read or go out of scope.
    worker.join();
    EXPECT_EQ("unchanged", callbackTrace);
    EXPECT_EQ("unchanged", consoleTrace);
}

TEST_F(ScriptBridge, StringConversionKeepsEmbeddedNul)
{
    const char text[] = "a\0b";
    // The length is passed because the text cannot be measured by its terminator: counting up to
    // the first NUL would give 1 and lose "\0b".
    ScriptingStringPtr string = CreateScriptingStringWithLength(text, 3);
    EXPECT_EQ(std::string(text, 3), std::string(ScriptingStringToUtf8(string).c_str(), 3));
    EXPECT_EQ(3u, ScriptingStringToUtf8(string).size());
    // A null string converts to empty text and a null array has length 0, so neither needs a check
    // by the caller.
    EXPECT_EQ("", ScriptingStringToUtf8(nullptr));
    EXPECT_EQ(0, GetScriptingArrayLength(nullptr));
}

TEST_F(ScriptBridge, InstanceIdZeroIsNullOnBothPaths)
{
    EXPECT_EQ(nullptr, InstanceIdToScriptingObject(0, nullptr, 0));
    EXPECT_EQ(nullptr, InstanceIdToScriptingObject(0, nullptr, kTransferOnLoadingThread));
    // A non-zero ID that belongs to no object gives null as well, not an empty managed object.
    EXPECT_EQ(nullptr, TransferInstanceIdToScriptingObject(-123456, nullptr, nullptr, 0));
    EXPECT_EQ(nullptr, GetScriptingMethodRegistry());
}

TEST_F(ScriptBridge, GenericListItemsFieldIsTheBackingArray)
{
    // The backtick and digit are part of the metadata name: a generic class is listed with its
    // number of type parameters.
    ScriptingClassPtr list = TalvexClassFromName(TalvexGetCorlib(), "System.Collections.Generic", "List`1");
    ASSERT_NE(nullptr, list);
    EXPECT_TRUE(IsScriptingGenericListClass(list));
    ScriptingFieldPtr items = GetScriptingListItemsField(list);
    ASSERT_NE(nullptr, items);
    EXPECT_STREQ("_items", GetScriptingFieldName(items));
    // A class that is no generic list gives a null field, so the result has to be checked before
    // use.
    EXPECT_EQ(nullptr, GetScriptingListItemsField(TalvexGetStringClass()));
    EXPECT_FALSE(IsScriptingGenericListClass(TalvexGetStringClass()));
}
} // namespace bridgetest
