// The engine side of the KyrelEngine.Light internal calls (definition list in
// Runtime/Rendering/Bindings/LightCalls.h). A managed light without a live native Light raises
// System.NullReferenceException.
#include "Runtime/Math/Color.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "scripting/engine/Light.h"

static_assert(sizeof(KyrelEngine::Color) == sizeof(ColorRGBA), "KyrelEngine.Color has the layout of ColorRGBA");

namespace
{
Light& Self(TalvexObject* self)
{
    return *ScriptingObjectToObjectOrRaise<Light>(self);
}

void KyrelEngine_Light_INTERNAL_get_color(TalvexObject* self, KyrelEngine::Color* out)
{
    const ColorRGBA& color = Self(self).GetColor();
    *out = KyrelEngine::Color{color.r, color.g, color.b, color.a};
}

void KyrelEngine_Light_INTERNAL_set_color(TalvexObject* self, KyrelEngine::Color* value)
{
    Self(self).SetColor(ColorRGBA(value->r, value->g, value->b, value->a));
}

float KyrelEngine_Light_get_intensity(TalvexObject* self)
{
    return Self(self).GetIntensity();
}

// Kept within [0, 8] by the light.
void KyrelEngine_Light_set_intensity(TalvexObject* self, float value)
{
    Self(self).SetIntensity(value);
}

// A negative range from a script becomes 0.
void KyrelEngine_Light_set_range(TalvexObject* self, float value)
{
    Self(self).SetRange(value);
}
} // namespace

TALVEX_ICALL_BIND(KYRELENGINE_LIGHT_INTERNAL_CALLS)

void RegisterLightInternalCalls()
{
    TalvexRegisterCallList(TALVEX_ICALL_BOUND(KYRELENGINE_LIGHT_INTERNAL_CALLS));
}
