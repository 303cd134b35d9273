#include "tests/scripting/engine/EngineTestScripts.h"
#include "scripting/engine/Attributes.h"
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
} // namespace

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
ENGINE_TEST_SCRIPT(RequiringBase, KyrelEngine::TalvexBehaviour) { TALVEX_CLASS_ATTRIBUTE(KyrelEngine::RequireComponent, TalvexTypeOf<Marker>(), TalvexTypeOf<Helper>()); }
ENGINE_TEST_SCRIPT(RequiringDerived, RequiringBase) { TALVEX_CLASS_ATTRIBUTE(KyrelEngine::RequireComponent, TalvexTypeOf<Pinged>()); }
ENGINE_TEST_SCRIPT(SingleGrandparent, KyrelEngine::TalvexBehaviour) { TALVEX_CLASS_ATTRIBUTE(KyrelEngine::DisallowMultipleComponent); }
ENGINE_TEST_SCRIPT(SingleParent, SingleGrandparent) { TALVEX_CLASS_ATTRIBUTE(KyrelEngine::DisallowMultipleComponent); }
ENGINE_TEST_SCRIPT(SingleChild, SingleParent) {}
ENGINE_TEST_SCRIPT(EditModeBase, KyrelEngine::TalvexBehaviour) { TALVEX_CLASS_ATTRIBUTE(KyrelEngine::ExecuteInEditMode); }
ENGINE_TEST_SCRIPT(EditModeDerived, EditModeBase) {}
} // namespace enginetest
