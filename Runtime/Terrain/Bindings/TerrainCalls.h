/*
 * Describes the native entry points of the managed Terrain component and of TerrainData as two
 * list macros, so that names and signatures are written in one place. A list yields nothing until
 * it is given another macro as CALL, which then receives one entry per function: an identifier,
 * the managed type's name, the method name, the return type and the parameter list. Each list is
 * passed to TALVEX_ICALL_DECLARE here, and other code can expand the same list for its own
 * purpose. An instance starts with Construct, which returns the void* that the other instance
 * calls take as their second argument, and Cleanup takes that same pointer.
 */
#pragma once
// The internal calls of the Terrain script component and TerrainData, called by the managed side
// (scripting/engine/Terrain.h). After the component itself, each instance call takes the native
// terrain instance's address (an IntPtr, here void*), which the component keeps.
// Conventions as in Runtime/Talvex/Bindings/Calls/CoreCalls.h; managed enums travel as int32_t.
// Bound by Runtime/Terrain/TerrainBindings.cpp.
#include <cstdint>
#include "talvex/calls/TalvexCallLists.h"

namespace KyrelEngine
{
// Vector2 occurs in the lists only behind a pointer, so an incomplete type is enough to declare
// the calls.
struct Vector2;
// Vector3 is passed by pointer to the height sampling but returned by value from
// Internal_GetPosition. A function may be declared with an incomplete return type, yet code that
// defines or calls it must have included the full definition first.
struct Vector3;
// TreeInstance also crosses by pointer, so this header need not know its layout.
struct TreeInstance;
} // namespace KyrelEngine

// Some entries end with an additional argument, Terrain, and others stop after the parameter list,
// so a macro passed as CALL has to accept both lengths. The parameter list keeps its own
// parentheses, which makes its commas part of one macro argument. Not every entry has the instance
// pointer: MakeSureObjectIsAlive and Construct take the component alone, and get_activeTerrain and
// get_activeTerrains take nothing. Internal_SetNeighbors takes its own instance and then four
// further pointers. Each line but the last must end in a backslash, and a line comment between
// entries would swallow the rest of the list.
#define KYRELENGINE_TERRAIN_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_Terrain, "KyrelEngine.Terrain", MakeSureObjectIsAlive, void, (TalvexObject*), Terrain) \
    CALL(KyrelEngine_Terrain, "KyrelEngine.Terrain", Construct, void*, (TalvexObject*), Terrain) \
    CALL(KyrelEngine_Terrain, "KyrelEngine.Terrain", Cleanup, void, (TalvexObject*, void*), Terrain) \
    CALL(KyrelEngine_Terrain, "KyrelEngine.Terrain", GetEditorRenderFlags, int32_t, (TalvexObject*, void*)) \
    CALL(KyrelEngine_Terrain, "KyrelEngine.Terrain", SetEditorRenderFlags, void, (TalvexObject*, void*, int32_t)) \
    CALL(KyrelEngine_Terrain, "KyrelEngine.Terrain", Internal_GetTerrainData, TalvexObject*, (TalvexObject*, void*)) \
    CALL(KyrelEngine_Terrain, "KyrelEngine.Terrain", Internal_SetTerrainData, void, (TalvexObject*, void*, TalvexObject*)) \
    CALL(KyrelEngine_Terrain, "KyrelEngine.Terrain", Internal_GetTreeDistance, float, (TalvexObject*, void*), Terrain) \
    CALL(KyrelEngine_Terrain, "KyrelEngine.Terrain", Internal_SetTreeDistance, void, (TalvexObject*, void*, float), Terrain) \
    CALL(KyrelEngine_Terrain, "KyrelEngine.Terrain", Internal_GetTreeBillboardDistance, float, (TalvexObject*, void*), Terrain) \
    CALL(KyrelEngine_Terrain, "KyrelEngine.Terrain", Internal_SetTreeBillboardDistance, void, (TalvexObject*, void*, float), Terrain) \
    CALL(KyrelEngine_Terrain, "KyrelEngine.Terrain", Internal_GetTreeCrossFadeLength, float, (TalvexObject*, void*), Terrain) \
    CALL(KyrelEngine_Terrain, "KyrelEngine.Terrain", Internal_SetTreeCrossFadeLength, void, (TalvexObject*, void*, float), Terrain) \
    CALL(KyrelEngine_Terrain, "KyrelEngine.Terrain", Internal_GetTreeMaximumFullLODCount, int32_t, (TalvexObject*, void*), Terrain) \
    CALL(KyrelEngine_Terrain, "KyrelEngine.Terrain", Internal_SetTreeMaximumFullLODCount, void, (TalvexObject*, void*, int32_t), Terrain) \
    CALL(KyrelEngine_Terrain, "KyrelEngine.Terrain", Internal_GetDetailObjectDistance, float, (TalvexObject*, void*), Terrain) \
    CALL(KyrelEngine_Terrain, "KyrelEngine.Terrain", Internal_SetDetailObjectDistance, void, (TalvexObject*, void*, float), Terrain) \
    CALL(KyrelEngine_Terrain, "KyrelEngine.Terrain", Internal_GetDetailObjectDensity, float, (TalvexObject*, void*), Terrain) \
    CALL(KyrelEngine_Terrain, "KyrelEngine.Terrain", Internal_SetDetailObjectDensity, void, (TalvexObject*, void*, float), Terrain) \
    CALL(KyrelEngine_Terrain, "KyrelEngine.Terrain", Internal_GetHeightmapPixelError, float, (TalvexObject*, void*), Terrain) \
    CALL(KyrelEngine_Terrain, "KyrelEngine.Terrain", Internal_SetHeightmapPixelError, void, (TalvexObject*, void*, float), Terrain) \
    CALL(KyrelEngine_Terrain, "KyrelEngine.Terrain", Internal_GetHeightmapMaximumLOD, int32_t, (TalvexObject*, void*), Terrain) \
    CALL(KyrelEngine_Terrain, "KyrelEngine.Terrain", Internal_SetHeightmapMaximumLOD, void, (TalvexObject*, void*, int32_t), Terrain) \
    CALL(KyrelEngine_Terrain, "KyrelEngine.Terrain", Internal_GetBasemapDistance, float, (TalvexObject*, void*), Terrain) \
    CALL(KyrelEngine_Terrain, "KyrelEngine.Terrain", Internal_SetBasemapDistance, void, (TalvexObject*, void*, float), Terrain) \
    CALL(KyrelEngine_Terrain, "KyrelEngine.Terrain", Internal_GetCastShadows, bool, (TalvexObject*, void*), Terrain) \
    CALL(KyrelEngine_Terrain, "KyrelEngine.Terrain", Internal_SetCastShadows, void, (TalvexObject*, void*, bool), Terrain) \
    CALL(KyrelEngine_Terrain, "KyrelEngine.Terrain", Internal_GetLightmapIndex, int32_t, (TalvexObject*, void*), Terrain) \
    CALL(KyrelEngine_Terrain, "KyrelEngine.Terrain", Internal_SetLightmapIndex, void, (TalvexObject*, void*, int32_t), Terrain) \
    CALL(KyrelEngine_Terrain, "KyrelEngine.Terrain", Internal_GetLightmapSize, int32_t, (TalvexObject*, void*), Terrain) \
    CALL(KyrelEngine_Terrain, "KyrelEngine.Terrain", Internal_SetLightmapSize, void, (TalvexObject*, void*, int32_t), Terrain) \
    CALL(KyrelEngine_Terrain, "KyrelEngine.Terrain", Internal_GetDrawTreesAndFoliage, bool, (TalvexObject*, void*), Terrain) \
    CALL(KyrelEngine_Terrain, "KyrelEngine.Terrain", Internal_SetDrawTreesAndFoliage, void, (TalvexObject*, void*, bool), Terrain) \
    CALL(KyrelEngine_Terrain, "KyrelEngine.Terrain", Internal_GetCollectDetailPatches, bool, (TalvexObject*, void*), Terrain) \
    CALL(KyrelEngine_Terrain, "KyrelEngine.Terrain", Internal_SetCollectDetailPatches, void, (TalvexObject*, void*, bool), Terrain) \
    CALL(KyrelEngine_Terrain, "KyrelEngine.Terrain", Internal_GetMaterialTemplate, TalvexObject*, (TalvexObject*, void*)) \
    CALL(KyrelEngine_Terrain, "KyrelEngine.Terrain", Internal_SetMaterialTemplate, void, (TalvexObject*, void*, TalvexObject*)) \
    CALL(KyrelEngine_Terrain, "KyrelEngine.Terrain", INTERNAL_CALL_Internal_SampleHeight, float, (TalvexObject*, void*, KyrelEngine::Vector3*)) \
    CALL(KyrelEngine_Terrain, "KyrelEngine.Terrain", Internal_ApplyDelayedHeightmapModification, void, (TalvexObject*, void*), Terrain) \
    CALL(KyrelEngine_Terrain, "KyrelEngine.Terrain", INTERNAL_CALL_Internal_AddTreeInstance, void, (TalvexObject*, void*, KyrelEngine::TreeInstance*)) \
    CALL(KyrelEngine_Terrain, "KyrelEngine.Terrain", Internal_SetNeighbors, void, (TalvexObject*, void*, void*, void*, void*, void*), Terrain) \
    CALL(KyrelEngine_Terrain, "KyrelEngine.Terrain", Internal_GetPosition, KyrelEngine::Vector3, (TalvexObject*, void*), Terrain) \
    CALL(KyrelEngine_Terrain, "KyrelEngine.Terrain", Internal_Flush, void, (TalvexObject*, void*), Terrain) \
    CALL(KyrelEngine_Terrain, "KyrelEngine.Terrain", INTERNAL_CALL_Internal_RemoveTrees, void, (TalvexObject*, void*, KyrelEngine::Vector2*, float, int32_t)) \
    CALL(KyrelEngine_Terrain, "KyrelEngine.Terrain", Internal_OnTerrainChanged, void, (TalvexObject*, void*, int32_t), Terrain) \
    CALL(KyrelEngine_Terrain, "KyrelEngine.Terrain", Internal_OnEnable, void, (TalvexObject*, void*), Terrain) \
    CALL(KyrelEngine_Terrain, "KyrelEngine.Terrain", Internal_OnDisable, void, (TalvexObject*, void*), Terrain) \
    CALL(KyrelEngine_Terrain, "KyrelEngine.Terrain", get_activeTerrain, TalvexObject*, ()) \
    CALL(KyrelEngine_Terrain, "KyrelEngine.Terrain", get_activeTerrains, TalvexArray*, ())
// Expands the list above once. An entry added to the list is therefore picked up here without a
// second edit, but its parameter types must be known, at least as forward declarations, before
// this line.
TALVEX_ICALL_DECLARE(KYRELENGINE_TERRAIN_INTERNAL_CALLS)

#define KYRELENGINE_TERRAINDATA_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_TerrainData, "KyrelEngine.TerrainData", HasUser, bool, (TalvexObject*, TalvexObject*))
TALVEX_ICALL_DECLARE(KYRELENGINE_TERRAINDATA_INTERNAL_CALLS)
