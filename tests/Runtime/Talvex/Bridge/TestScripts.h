#pragma once
#include "talvex/Talvex.h"

namespace bridgetest
{
struct ScriptBase : TalvexObject { TALVEX_OBJECT(ScriptBase); };
struct ScriptDerived : ScriptBase { TALVEX_OBJECT(ScriptDerived); };
struct ScriptThrower : TalvexObject { TALVEX_OBJECT(ScriptThrower); };
struct LookAlikeTransform : TalvexObject { TALVEX_OBJECT(LookAlikeTransform); };
// A KyrelEngine.StackTraceUtility of the test assembly, found when the engine assembly is not loaded.
struct LoggingStackTraceUtility : TalvexObject { TALVEX_OBJECT(LoggingStackTraceUtility); };
extern int g_ExtractStackTraceCalls;

// Calls of Game.Thrower.Add and the sum it last made.
extern int g_AddCalls;
extern int g_LastSum;
} // namespace bridgetest
