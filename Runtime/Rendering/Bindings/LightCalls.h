#pragma once
// The internal calls of KyrelEngine.Light, bound by Runtime/Rendering/LightBindings.cpp and
// called by the managed side (scripting/engine/Light.h).
// Conventions as in Runtime/Talvex/Bindings/Calls/CoreCalls.h; managed enums travel as int32_t.
#include <cstdint>
#include "talvex/calls/TalvexCallLists.h"

namespace KyrelEngine
{
struct Color;
} // namespace KyrelEngine

#define KYRELENGINE_LIGHT_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_Light, "KyrelEngine.Light", INTERNAL_get_color, void, (TalvexObject*, KyrelEngine::Color*)) \
    CALL(KyrelEngine_Light, "KyrelEngine.Light", INTERNAL_set_color, void, (TalvexObject*, KyrelEngine::Color*)) \
    CALL(KyrelEngine_Light, "KyrelEngine.Light", get_intensity, float, (TalvexObject*), Light) \
    CALL(KyrelEngine_Light, "KyrelEngine.Light", set_intensity, void, (TalvexObject*, float), Light) \
    CALL(KyrelEngine_Light, "KyrelEngine.Light", set_range, void, (TalvexObject*, float), Light)
TALVEX_ICALL_DECLARE(KYRELENGINE_LIGHT_INTERNAL_CALLS)
