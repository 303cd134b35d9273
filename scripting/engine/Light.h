#pragma once
// KyrelEngine.Light as compiled scripts use it: the colour and intensity properties and the
// range setter, each forwarding to its internal call. The definition list is shared with the
// engine side (Runtime/Rendering/LightBindings.cpp).
#include "scripting/engine/KyrelEngine.h"
#include "talvex/TalvexCalls.h"

#define KYRELENGINE_LIGHT_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_Light, "KyrelEngine.Light", INTERNAL_get_color, void, (TalvexObject*, KyrelEngine::Color*)) \
    CALL(KyrelEngine_Light, "KyrelEngine.Light", INTERNAL_set_color, void, (TalvexObject*, KyrelEngine::Color*)) \
    CALL(KyrelEngine_Light, "KyrelEngine.Light", get_intensity, float, (TalvexObject*)) \
    CALL(KyrelEngine_Light, "KyrelEngine.Light", set_intensity, void, (TalvexObject*, float)) \
    CALL(KyrelEngine_Light, "KyrelEngine.Light", set_range, void, (TalvexObject*, float))

KYRELENGINE_LIGHT_INTERNAL_CALLS(TALVEX_ICALL_CALLER)

namespace KyrelEngine
{
struct Light : Behaviour { TALVEX_OBJECT(Light); };

inline Color Light_get_color(Light* self)
{
    Color color{};
    TalvexICall::KyrelEngine_Light::INTERNAL_get_color(self, &color);
    return color;
}
inline void Light_set_color(Light* self, Color value) { TalvexICall::KyrelEngine_Light::INTERNAL_set_color(self, &value); }
inline float Light_get_intensity(Light* self) { return TalvexICall::KyrelEngine_Light::get_intensity(self); }
inline void Light_set_intensity(Light* self, float value) { TalvexICall::KyrelEngine_Light::set_intensity(self, value); }
inline void Light_set_range(Light* self, float value) { TalvexICall::KyrelEngine_Light::set_range(self, value); }
} // namespace KyrelEngine
