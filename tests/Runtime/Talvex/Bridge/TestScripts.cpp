// The test assembly ("Assembly-CSharp"): classes whose methods the bridge searches, invokes
// and watches raise.
#include "tests/Runtime/Talvex/Bridge/TestScripts.h"
#include <string>
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Talvex/ScriptingExceptions.h"

namespace bridgetest
{
// Neither value is reset in this file and g_AddCalls only goes up, so a test should compare it
// with a count read beforehand.
int g_AddCalls = 0;
int g_LastSum = 0;

namespace
{
void Base_RunInt(ScriptBase*, int32_t) {}
void Base_Run(ScriptBase*) {}
void Base_Shared() {}
// The two bodies return different numbers so that a result of 2 proves the instance ran, and 1
// would reveal the definition.
int32_t Base_MakeDefinition(int32_t) { return 1; }
int32_t Base_MakeInstance(int32_t) { return 2; }
int32_t Base_Twice(ScriptBase*, int32_t value) { return value * 2; }
void Derived_RunInt(ScriptDerived*, int32_t) {}
void Derived_Only(ScriptDerived*) {}

void Thrower_Fail()
{
    RaiseArgumentException("boom %d", 7);
}
void Thrower_FailLong()
{
    // The text is passed as an argument of "%s", so the message is 6000 characters long whatever
    // the format string holds.
    const std::string text(6000, 'x');
    RaiseArgumentException("%s", text.c_str());
}
void Thrower_FailNullObject()
{
    RaiseNullObjectException();
}
int32_t Thrower_Add(int32_t a, int32_t b)
{
    ++g_AddCalls;
    g_LastSum = a + b;
    return a + b;
}
bool Thrower_IsPositive(int32_t value)
{
    // One method gives three outcomes: 0 raises, 5 returns true and -5 returns false.
    if (value == 0)
        RaiseArgumentException("zero");
    return value > 0;
}
int32_t Thrower_Length(TalvexString* text, TalvexObject* object)
{
    // Both arguments are folded into one number: null text with a null object gives -1, three
    // characters with an object give 103, and null text with an object gives 99. Empty text adds
    // 0, so it stays distinct from null.
    return (text != nullptr ? TalvexStringLength(text) : -1) + (object != nullptr ? 100 : 0);
}
int32_t Thrower_Identity(int32_t value)
{
    return value;
}
void Thrower_Log(int32_t mode)
{
    ReportMessage("from a script", 0, "Script.cs", 12, mode, 0);
}
// Writes a log entry of its own while it makes the trace, as a faulty trace helper might.
TalvexString* LoggingTrace_ExtractStackTrace()
{
    // Counted before the report, so the total already includes this call if ReportMessage leads
    // back here.
    ++g_ExtractStackTraceCalls;
    ReportMessage("written while the trace is made", 0, "", 0, kLogModeLog, 0);
    return TalvexStringNew("Game.Caller:Run ()\n");
}
} // namespace

int g_ExtractStackTraceCalls = 0;

TALVEX_CLASS(LoggingStackTraceUtility, TalvexObject, "Assembly-CSharp", "KyrelEngine", "StackTraceUtility", kTalvexTypeAttrPublic)
{
    TALVEX_STATIC_METHOD("ExtractStackTrace", LoggingTrace_ExtractStackTrace, kTalvexMethodPublic);
}

TALVEX_CLASS(ScriptBase, TalvexObject, "Assembly-CSharp", "Game", "Base", kTalvexTypeAttrPublic)
{
    // Both overloads are named "Run", so only their parameters, one int32_t or none, tell them
    // apart.
    TALVEX_METHOD("Run", Base_RunInt, kTalvexMethodPublic);
    TALVEX_METHOD("Run", Base_Run, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Shared", Base_Shared, kTalvexMethodPublic);
    // A generic method definition first, then its instance: only the instance can be called.
    TALVEX_STATIC_METHOD("Make", Base_MakeDefinition, kTalvexMethodPublic | kTalvexMethodGenericDefinition);
    TALVEX_STATIC_METHOD("Make", Base_MakeInstance, kTalvexMethodPublic | kTalvexMethodInflated);
    TALVEX_METHOD("Twice", Base_Twice, kTalvexMethodPublic);
}
TALVEX_CLASS(ScriptDerived, ScriptBase, "Assembly-CSharp", "Game", "Derived", kTalvexTypeAttrPublic)
{
    // Only the one-parameter "Run" is declared again here; the version without parameters has to
    // be found in the base class.
    TALVEX_METHOD("Run", Derived_RunInt, kTalvexMethodPublic);
    TALVEX_METHOD("Only", Derived_Only, kTalvexMethodPublic);
}
TALVEX_CLASS(ScriptThrower, TalvexObject, "Assembly-CSharp", "Game", "Thrower", kTalvexTypeAttrPublic)
{
    TALVEX_STATIC_METHOD("Fail", Thrower_Fail, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("FailLong", Thrower_FailLong, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("FailNullObject", Thrower_FailNullObject, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Add", Thrower_Add, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("IsPositive", Thrower_IsPositive, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Length", Thrower_Length, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Identity", Thrower_Identity, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Log", Thrower_Log, kTalvexMethodPublic);
}
// Named like the engine's Transform but not an engine object: the class map must ignore it.
TALVEX_CLASS(LookAlikeTransform, TalvexObject, "Assembly-CSharp", "KyrelEngine", "Transform", kTalvexTypeAttrPublic) {}
} // namespace bridgetest
