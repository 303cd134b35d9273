#pragma once
// Everything compiled managed code uses of the runtime. Light on purpose: the runtime's
// records are in TalvexRecords.h, the collector-visible containers in TalvexContainers.h.
#include "talvex/TalvexObject.h"
#include "talvex/TalvexMetadata.h"
#include "talvex/TalvexRegistration.h"
#include "talvex/TalvexRuntime.h"
#include "talvex/TalvexChecked.h"
#include "talvex/TalvexCoroutine.h"
#include "talvex/TalvexCalls.h"
#include "talvex/TalvexReflection.h"
