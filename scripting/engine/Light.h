#pragma once
// KyrelEngine.Light as compiled scripts use it: the colour and intensity properties and the
// range setter, each forwarding to its internal call (definition list in
// Runtime/Rendering/Bindings/LightCalls.h).
#include "Runtime/Rendering/Bindings/LightCalls.h"
#include "scripting/engine/KyrelEngine.h"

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
KYRELENGINE_LIGHT_INTERNAL_CALLS(TALVEX_ICALL_WRAPPER)
} // namespace KyrelEngine
