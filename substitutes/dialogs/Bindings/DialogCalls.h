#pragma once
// The internal calls of the dialog plugin's managed side (DialogManager), bound by
// substitutes/dialogs/DialogBindings.cpp over the plugin's native side. Conventions as in
// Runtime/Talvex/Bindings/Calls/CoreCalls.h.
#include <cstdint>
#include "talvex/calls/TalvexCallLists.h"

#define DIALOGMANAGER_INTERNAL_CALLS(CALL) \
    CALL(DialogManager, "DialogManager", _SetLabel, void, (TalvexString*, TalvexString*, TalvexString*)) \
    CALL(DialogManager, "DialogManager", _ShowSubmitDialog, int32_t, (TalvexString*, TalvexString*)) \
    CALL(DialogManager, "DialogManager", _ShowSelectDialog, int32_t, (TalvexString*, TalvexString*))
TALVEX_ICALL_DECLARE(DIALOGMANAGER_INTERNAL_CALLS)
