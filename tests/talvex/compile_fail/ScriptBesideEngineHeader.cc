// Must not compile: a jumbo batch holding an engine file and a script file. The engine file
// reaches the native Transform and Object through Runtime/Meshes/Renderer.h; the script file
// names the script-facing ones through its file-scope using-directive, which meets the global
// native names: "reference to 'Transform' is ambiguous". Such a batch cannot be made: batches
// are per area, script areas (game/, scripting/) may include only scripting/ and talvex/
// (tools/areas.sh --check), and outside them a file-scope using-directive of KyrelEngine is
// refused (tools/managed-refs.sh) so that none leaks into the next file of a batch. Built with
// TALVEX_COMPILE_CONTROL it is the two batches the build makes: the script file beside another
// script file of its area, and the engine file, which names the script-facing class qualified.

#ifndef TALVEX_COMPILE_CONTROL
// ---- batch file 1: engine code
#include "Runtime/Meshes/Renderer.h"

static Transform* EngineSideTransform(Renderer& renderer)
{
    return renderer.GetRenderTransform();
}
#endif

// ---- batch file 2: a script, as game/ holds them
#include "scripting/engine/ObjectModel.h"
using namespace KyrelEngine;

static float GhostHeight(Transform* transform)
{
    return Transform_get_position(transform).y;
}

#ifdef TALVEX_COMPILE_CONTROL
// ---- batch file 3: another script of the area
static bool GhostIsThere(Object* ghost)
{
    return Object_op_Implicit(ghost) && GhostHeight(Component_get_transform(static_cast<Component*>(ghost))) >= 0.0f;
}
#endif
