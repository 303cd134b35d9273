#pragma once
// The internal calls of KyrelEngine.AssetBundle, bound by AssetBundleBindings.cpp and
// registered again by the asset-bundle class's start-up. See talvex/calls/TalvexCallLists.h.
#include "talvex/calls/TalvexCallLists.h"

#define KYRELENGINE_ASSETBUNDLE_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_AssetBundle, "KyrelEngine.AssetBundle", Load, TalvexObject*, (TalvexObject*, TalvexString*, TalvexObject*))
TALVEX_ICALL_DECLARE(KYRELENGINE_ASSETBUNDLE_INTERNAL_CALLS)
