/*
 * Keeps the native entry points of one script class in a single list macro, which takes the macro
 * to apply as its argument, so that the declarations made here and a use elsewhere expand the same
 * entries.
 */
#pragma once
// The internal calls of KyrelEngine.ProceduralMaterial, bound by
// Runtime/ProceduralMaterials/ProceduralMaterialBindings.cpp and called by
// scripting/engine/Material.h.
#include "talvex/calls/TalvexCallLists.h"

namespace KyrelEngine
{
struct Color;
} // namespace KyrelEngine

// An entry gives a name prefix, the script class, the method, the return type and the parameters,
// of which the object is the first. A colour is returned by value but set through a pointer.
#define KYRELENGINE_PROCEDURALMATERIAL_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_ProceduralMaterial, "KyrelEngine.ProceduralMaterial", GetProceduralPropertyDescriptions, TalvexArray*, (TalvexObject*)) \
    CALL(KyrelEngine_ProceduralMaterial, "KyrelEngine.ProceduralMaterial", GetProceduralFloat, float, (TalvexObject*, TalvexString*), ProceduralMaterial) \
    CALL(KyrelEngine_ProceduralMaterial, "KyrelEngine.ProceduralMaterial", SetProceduralFloat, void, (TalvexObject*, TalvexString*, float), ProceduralMaterial) \
    CALL(KyrelEngine_ProceduralMaterial, "KyrelEngine.ProceduralMaterial", GetProceduralColor, KyrelEngine::Color, (TalvexObject*, TalvexString*), ProceduralMaterial) \
    CALL(KyrelEngine_ProceduralMaterial, "KyrelEngine.ProceduralMaterial", INTERNAL_CALL_SetProceduralColor, void, (TalvexObject*, TalvexString*, KyrelEngine::Color*)) \
    CALL(KyrelEngine_ProceduralMaterial, "KyrelEngine.ProceduralMaterial", RebuildTextures, void, (TalvexObject*), ProceduralMaterial)
TALVEX_ICALL_DECLARE(KYRELENGINE_PROCEDURALMATERIAL_INTERNAL_CALLS)
