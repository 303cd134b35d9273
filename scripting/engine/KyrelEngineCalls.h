#pragma once
// The managed side of the core internal calls: TalvexICall::KyrelEngine_Transform::
// INTERNAL_get_position(self, &position) and the others, each resolved on first use.
#include "Runtime/Talvex/Bindings/Calls/CoreCalls.h"
#include "scripting/engine/KyrelEngine.h"
