#pragma once
// Everything compiled managed code and the engine's script bridge use of the runtime.
#include "talvex/TalvexObject.h"
#include "talvex/TalvexMetadata.h"
#include "talvex/TalvexRegistration.h"
#include "talvex/TalvexRuntime.h"
#include "talvex/TalvexChecked.h"
#include "talvex/TalvexCoroutine.h"
#include "talvex/TalvexCalls.h"
#include "talvex/TalvexContainers.h"
#include "talvex/TalvexReflection.h"
