/*
 * Gives the test scripts their method bodies and registers each class, with its methods and
 * attributes, under its managed name. Apart from Explode, which raises, the bodies append a text
 * to the single list behind Received(), so a suite can check what ran and in what order. Nothing
 * here empties that list, so entries pile up until a caller clears it. The remaining classes have
 * no methods and differ only in their base class and attributes.
 */
#include "tests/scripting/engine/EngineTestScripts.h"
#include "scripting/engine/Attributes.h"
#include "talvex/corlib/Object.h"
#include "tests/support/LiveEngine.h"

namespace enginetest
{
std::vector<std::string>& Received()
{
    static std::vector<std::string> s_Received;
    return s_Received;
}

namespace
{
// The player these suites start is taken down once, at the end.
::testing::Environment* const s_LiveEngine = ::testing::AddGlobalTestEnvironment(new liveengine::Environment);

void Pinged_Ping(Pinged*) { Received().push_back("Ping"); }

// The first note is made when the body first runs and the second only once the coroutine is
// resumed after its yield, so the two entries tell starting from resuming.
TalvexCoroutine CoroutineHost_NoArgs(CoroutineHost*)
{
    Received().push_back("NoArgs");
    co_yield nullptr;
    Received().push_back("NoArgs:resumed");
}
TalvexCoroutine CoroutineHost_OneArg(CoroutineHost*, TalvexObject* value)
{
    // Null is handled before the text conversion, so a missing argument is noted as "OneArg:null".
    Received().push_back("OneArg:" + (value != nullptr ? TalvexStringToUtf8(TalvexObject_ToString(value)) : std::string("null")));
    co_yield nullptr;
    Received().push_back("OneArg:resumed");
}
void LogListener_OnLog(TalvexString* condition, TalvexString* trace, int32_t type)
{
    Received().push_back(TalvexStringToUtf8(condition) + "|" + TalvexStringToUtf8(trace) + "|" + std::to_string(type));
}
void Thrower_Explode(Thrower*)
{
    TalvexRaise<TalvexInvalidOperationException>("boom");
}
} // namespace

// #Type makes the managed class name the same as the C++ name.
#define ENGINE_TEST_SCRIPT(Type, Base) TALVEX_CLASS(Type, Base, "Assembly-CSharp", "EngineTests", #Type, kTalvexTypeAttrPublic)

ENGINE_TEST_SCRIPT(Marker, KyrelEngine::TalvexBehaviour) {}
ENGINE_TEST_SCRIPT(Helper, KyrelEngine::TalvexBehaviour) {}
ENGINE_TEST_SCRIPT(Pinged, KyrelEngine::TalvexBehaviour) { TALVEX_METHOD("Ping", Pinged_Ping, kTalvexMethodPublic); }
ENGINE_TEST_SCRIPT(RequiresOne, KyrelEngine::TalvexBehaviour) { TALVEX_CLASS_ATTRIBUTE(KyrelEngine::RequireComponent, TalvexTypeOf<Marker>()); }
ENGINE_TEST_SCRIPT(RequiresTwo, KyrelEngine::TalvexBehaviour)
{
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::RequireComponent, TalvexTypeOf<Marker>());
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::RequireComponent, TalvexTypeOf<Helper>());
}
ENGINE_TEST_SCRIPT(RequiresNothing, KyrelEngine::TalvexBehaviour) {}
// Names two types in one attribute, where RequiresTwo uses two attributes with one type each.
ENGINE_TEST_SCRIPT(RequiringBase, KyrelEngine::TalvexBehaviour) { TALVEX_CLASS_ATTRIBUTE(KyrelEngine::RequireComponent, TalvexTypeOf<Marker>(), TalvexTypeOf<Helper>()); }
// Declares only Pinged itself; Marker and Helper can come only from the attribute on
// RequiringBase.
ENGINE_TEST_SCRIPT(RequiringDerived, RequiringBase) { TALVEX_CLASS_ATTRIBUTE(KyrelEngine::RequireComponent, TalvexTypeOf<Pinged>()); }
ENGINE_TEST_SCRIPT(SingleGrandparent, KyrelEngine::TalvexBehaviour) { TALVEX_CLASS_ATTRIBUTE(KyrelEngine::DisallowMultipleComponent); }
// Repeats the attribute of its own base, so a walk up from SingleChild, which has none, meets it
// twice.
ENGINE_TEST_SCRIPT(SingleParent, SingleGrandparent) { TALVEX_CLASS_ATTRIBUTE(KyrelEngine::DisallowMultipleComponent); }
ENGINE_TEST_SCRIPT(SingleChild, SingleParent) {}
ENGINE_TEST_SCRIPT(EditModeBase, KyrelEngine::TalvexBehaviour) { TALVEX_CLASS_ATTRIBUTE(KyrelEngine::ExecuteInEditMode); }
ENGINE_TEST_SCRIPT(EditModeDerived, EditModeBase) {}
ENGINE_TEST_SCRIPT(CoroutineHost, KyrelEngine::TalvexBehaviour)
{
    TALVEX_METHOD("NoArgs", CoroutineHost_NoArgs, kTalvexMethodPrivate);
    TALVEX_METHOD("OneArg", CoroutineHost_OneArg, kTalvexMethodPrivate);
}
ENGINE_TEST_SCRIPT(Thrower, KyrelEngine::TalvexBehaviour) { TALVEX_METHOD("Explode", Thrower_Explode, kTalvexMethodPublic); }
ENGINE_TEST_SCRIPT(LogListener, TalvexObject) { TALVEX_STATIC_METHOD("OnLog", LogListener_OnLog, kTalvexMethodPublic); }
} // namespace enginetest
