// Engine code that must see both the native and the script-facing class compiles when it names
// the script-facing one qualified: the native classes are global, the script-facing ones live
// in namespace KyrelEngine, and no file-scope using-directive joins the two scopes.
#include "Runtime/Meshes/Renderer.h"
#include "scripting/engine/ObjectModel.h"

float NativeAndScriptHeight(Renderer& renderer, KyrelEngine::Transform* scriptFacing)
{
    Transform* native = renderer.GetRenderTransform();
    return native != nullptr ? KyrelEngine::Transform_get_position(scriptFacing).y : 0.0f;
}
