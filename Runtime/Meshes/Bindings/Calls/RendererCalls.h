/*
 * Keeps the renderer and colour space calls as macro lists, so a signature is written once and
 * used by both the declaration here and the binding source. Each row hands CALL the function
 * prefix, the managed class name, the method, the return type and the parameter list. The binding
 * source defines a function for each row, and the lists are then bound and registered there.
 */
#pragma once
// The internal calls of KyrelEngine.Renderer, bound by Runtime/Meshes/RendererBindings.cpp and
// called by the managed side (scripting/engine/Camera.h).
// Conventions as in Runtime/Talvex/Bindings/Calls/CoreCalls.h; managed enums travel as int32_t.
#include <cstdint>
#include "talvex/calls/TalvexCallLists.h"

// The prefix and the method name join with an underscore: KyrelEngine_Renderer and get_enabled
// give KyrelEngine_Renderer_get_enabled. Renaming a row therefore needs the same rename in the
// binding source.
#define KYRELENGINE_RENDERER_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_Renderer, "KyrelEngine.Renderer", get_enabled, bool, (TalvexObject*), Renderer) \
    CALL(KyrelEngine_Renderer, "KyrelEngine.Renderer", set_enabled, void, (TalvexObject*, bool), Renderer) \
    CALL(KyrelEngine_Renderer, "KyrelEngine.Renderer", get_material, TalvexObject*, (TalvexObject*)) \
    CALL(KyrelEngine_Renderer, "KyrelEngine.Renderer", set_material, void, (TalvexObject*, TalvexObject*)) \
    CALL(KyrelEngine_Renderer, "KyrelEngine.Renderer", get_sharedMaterial, TalvexObject*, (TalvexObject*)) \
    CALL(KyrelEngine_Renderer, "KyrelEngine.Renderer", get_sharedMaterials, TalvexArray*, (TalvexObject*)) \
    CALL(KyrelEngine_Renderer, "KyrelEngine.Renderer", set_sharedMaterials, void, (TalvexObject*, TalvexArray*)) \
    CALL(KyrelEngine_Renderer, "KyrelEngine.Renderer", get_materials, TalvexArray*, (TalvexObject*)) \
    CALL(KyrelEngine_Renderer, "KyrelEngine.Renderer", get_sortingLayerID, int32_t, (TalvexObject*), Renderer) \
    CALL(KyrelEngine_Renderer, "KyrelEngine.Renderer", get_sortingOrder, int32_t, (TalvexObject*), Renderer) \
    CALL(KyrelEngine_Renderer, "KyrelEngine.Renderer", set_sortingOrder, void, (TalvexObject*, int32_t), Renderer)
// Expands the list, so it has to stand after the define.
TALVEX_ICALL_DECLARE(KYRELENGINE_RENDERER_INTERNAL_CALLS)

// QualitySettings.activeColorSpace: -1 (Uninitialized) without player settings, else 0 gamma or
// 1 linear.
#define KYRELENGINE_QUALITYSETTINGS_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_QualitySettings, "KyrelEngine.QualitySettings", get_activeColorSpace, int32_t, (), QualitySettings)
TALVEX_ICALL_DECLARE(KYRELENGINE_QUALITYSETTINGS_INTERNAL_CALLS)
