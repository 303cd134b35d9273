#include "Runtime/Talvex/MouseEventDispatch.h"

#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Talvex/ScriptingInvocation.h"
#include "Runtime/Talvex/ScriptingManager.h"
#include "talvex/TalvexRuntime.h"

namespace
{
// Until a physics module binds the scene queries, the mouse-event hit tests find no collider
// instead of raising a missing internal call every frame.
bool RaycastWithoutPhysics(void*, void*, void*, float, int32_t)
{
    return false;
}

int32_t RayIntersectionWithoutPhysics2D(void*, void*, float, int32_t)
{
    return 0;
}

void AddMissingPhysicsQueries()
{
    static bool s_Checked = false;
    if (s_Checked)
        return;
    s_Checked = true;
    const char* const kRaycast = "KyrelEngine.Physics::INTERNAL_CALL_Internal_Raycast";
    const char* const kRayIntersection = "KyrelEngine.Physics2D::INTERNAL_CALL_GetRayIntersectionNonAlloc";
    if (TalvexLookupInternalCall(kRaycast) == nullptr)
        TalvexAddInternalCall(kRaycast, reinterpret_cast<const void*>(&RaycastWithoutPhysics));
    if (TalvexLookupInternalCall(kRayIntersection) == nullptr)
        TalvexAddInternalCall(kRayIntersection, reinterpret_cast<const void*>(&RayIntersectionWithoutPhysics2D));
}
} // namespace

void SendScriptMouseEvents(bool guiUsedMouse)
{
    const BuildSettings* settings = GetBuildSettingsPtr();
    ScriptingManager* manager = GetScriptingManagerPtr();
    if (settings == nullptr || !settings->UsesOnMouseEvents() || manager == nullptr)
        return;
    const ScriptingMethod method = manager->GetCommonClasses().doSendMouseEvents;
    if (method.IsNull())
        return;
    AddMissingPhysicsQueries();
    // The GUI's flag skips the hit tests; cameras rendering into a texture are always skipped.
    ScriptingInvocation invocation(method);
    invocation.AddInt(guiUsedMouse ? 1 : 0);
    invocation.AddInt(1);
    invocation.Invoke();   // a receiver's exception is logged
}
