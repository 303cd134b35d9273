/*
 * Applies a tint, a texture offset and a background colour once, when the engine runs the
 * registered "Start" method. The public fields must be set by then: both game objects need a
 * renderer, and the script must sit on an object with a camera. The macros at the end register the
 * fields and the method under their names.
 */
#include "tests/scripting/engine/RenderingPixels/SceneTinter.h"
#include "scripting/engine/Camera.h"
#include "scripting/engine/Material.h"
#include "scripting/engine/ObjectModel.h"

namespace
{
void SceneTinter_Start(SceneTinter* self)
{
    using namespace KyrelEngine;
    Renderer* tinted = static_cast<Renderer*>(GameObject_get_renderer(self->tinted));
    Material_set_color(Renderer_get_material(tinted), self->tint);
    Renderer* scrolled = static_cast<Renderer*>(GameObject_get_renderer(self->scrolled));
    Material_set_mainTextureOffset(Renderer_get_material(scrolled), self->offset);
    Camera* camera = Component_get_camera(self);
    Camera_set_backgroundColor(camera, self->background);
    // Counted last, so a non-zero value shows that the calls above all returned.
    self->starts += 1;
}
} // namespace

TALVEX_CLASS(SceneTinter, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "Tests", "SceneTinter", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(tinted, kTalvexFieldPublic);
    TALVEX_FIELD(scrolled, kTalvexFieldPublic);
    TALVEX_FIELD(tint, kTalvexFieldPublic);
    TALVEX_FIELD(offset, kTalvexFieldPublic);
    TALVEX_FIELD(background, kTalvexFieldPublic);
    TALVEX_FIELD(starts, kTalvexFieldPrivate);
    TALVEX_METHOD("Start", SceneTinter_Start, kTalvexMethodPrivate);
}
