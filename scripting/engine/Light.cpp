// The KyrelEngine.Light class record and its members by name.
#include "scripting/engine/Light.h"

namespace KyrelEngine
{
TALVEX_CLASS(Light, Behaviour, KYREL_ENGINE_IMAGE, "KyrelEngine", "Light", kPublicClass | kTalvexTypeAttrSealed)
{
    TALVEX_METHOD("get_color", Light_get_color, kTalvexMethodPublic);
    TALVEX_METHOD("set_color", Light_set_color, kTalvexMethodPublic);
    TALVEX_METHOD("get_intensity", Light_get_intensity, kTalvexMethodPublic);
    TALVEX_METHOD("set_intensity", Light_set_intensity, kTalvexMethodPublic);
    TALVEX_METHOD("set_range", Light_set_range, kTalvexMethodPublic);
}
} // namespace KyrelEngine
