/*
 * Runs the scripts' mouse-event pass through a managed method and keeps a flag telling whether
 * that pass reported having nothing to track. Managed code sets the flag during the invoke through
 * the internal call bound here; the engine then reads and clears it with the take function.
 */
#include "Runtime/Talvex/MouseEventDispatch.h"

#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Talvex/Bindings/Calls/MouseEventCalls.h"
#include "Runtime/Talvex/ScriptingInvocation.h"
#include "Runtime/Talvex/ScriptingManager.h"

namespace
{
bool s_PassFoundNothing = false;

void KyrelEngine_SendMouseEvents_INTERNAL_CALL_NothingToTrack()
{
    s_PassFoundNothing = true;
}
} // namespace

TALVEX_ICALL_BIND(KYRELENGINE_SENDMOUSEEVENTS_INTERNAL_CALLS)

bool TakeScriptMousePassFoundNothing()
{
    const bool nothing = s_PassFoundNothing;
    s_PassFoundNothing = false;
    return nothing;
}

void SendScriptMouseEvents(bool guiUsedMouse)
{
    // Cleared ahead of the early returns, so a pass that is skipped cannot leave an earlier pass's
    // answer behind.
    s_PassFoundNothing = false;
    const BuildSettings* settings = GetBuildSettingsPtr();
    ScriptingManager* manager = GetScriptingManagerPtr();
    if (settings == nullptr || !settings->UsesOnMouseEvents() || manager == nullptr)
        return;
    const ScriptingMethod method = manager->GetCommonClasses().doSendMouseEvents;
    if (method.IsNull())
        return;
    // The GUI's flag skips the hit tests; cameras rendering into a texture are always skipped.
    ScriptingInvocation invocation(method);
    invocation.AddInt(guiUsedMouse ? 1 : 0);
    invocation.AddInt(1);
    invocation.Invoke();   // a receiver's exception is logged
}
