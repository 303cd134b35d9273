#pragma once
// KyrelEngine.Terrain: a script component that keeps the terrain's settings as its own fields
// and drives a native terrain instance through the address it holds. The instance is made on
// the first use of InstanceObject from the fields; a read of a setting brings the instance back
// in line with its field. With TerrainData (the terrain asset) and its one member used here.
// Calls: Runtime/Terrain/Bindings/TerrainCalls.h.
#include "scripting/engine/ScriptMemberLists.h"
#include "Runtime/Terrain/Bindings/TerrainCalls.h"
#include "scripting/engine/Camera.h"
#include "scripting/engine/ObjectModel.h"

namespace KyrelEngine
{
struct TerrainData : Object { TALVEX_MEMBERS_TerrainData TALVEX_OBJECT(TerrainData); };

struct Terrain : TalvexBehaviour
{
    TerrainData* m_TerrainData;
    float m_TreeDistance;
    float m_TreeBillboardDistance;
    float m_TreeCrossFadeLength;
    int32_t m_TreeMaximumFullLODCount;
    float m_DetailObjectDistance;
    float m_DetailObjectDensity;
    float m_HeightmapPixelError;
    float m_SplatMapDistance;
    int32_t m_HeightmapMaximumLOD;
    bool m_CastShadows;
    int32_t m_LightmapIndex;
    int32_t m_LightmapSize;
    bool m_DrawTreesAndFoliage;
    bool m_CollectDetailPatches;
    Material* m_MaterialTemplate;
    void* m_TerrainInstance;   // the native instance, null while none exists
    TALVEX_MEMBERS_Terrain TALVEX_OBJECT(Terrain);
};

enum TerrainChangedFlags : int32_t
{
    TerrainChangedFlags_NoChange = 0,
    TerrainChangedFlags_Heightmap = 1,
    TerrainChangedFlags_TreeInstances = 2,
    TerrainChangedFlags_DelayedHeightmapUpdate = 4,
    TerrainChangedFlags_FlushEverythingImmediately = 8,
    TerrainChangedFlags_RemoveDirtyDetailsImmediately = 16,
    TerrainChangedFlags_WillBeDestroyed = 256,
};
enum TerrainRenderFlags : int32_t
{
    TerrainRenderFlags_heightmap = 1,
    TerrainRenderFlags_trees = 2,
    TerrainRenderFlags_details = 4,
    TerrainRenderFlags_all = 7,
};

// ---- TerrainData -----------------------------------------------------------------------------
inline bool TerrainData_HasUser(TerrainData* self, GameObject* user) { return TalvexICall::KyrelEngine_TerrainData::HasUser(self, user); }

// ---- Terrain: the native instance ------------------------------------------------------------
KYRELENGINE_TERRAIN_INTERNAL_CALLS(TALVEX_ICALL_WRAPPER)
void Terrain_ctor(Terrain* self);
// Makes the instance on first use and pushes every setting to it.
void* Terrain_get_InstanceObject(Terrain* self);
void Terrain_set_InstanceObject(Terrain* self, void* value);
void Terrain_OnEnable(Terrain* self);
void Terrain_OnDisable(Terrain* self);
void Terrain_OnDestroy(Terrain* self);
int32_t Terrain_GetEditorRenderFlags(Terrain* self);
void Terrain_SetEditorRenderFlags(Terrain* self, int32_t flags);
inline int32_t Terrain_get_editorRenderFlags(Terrain* self) { return Terrain_GetEditorRenderFlags(self); }
inline void Terrain_set_editorRenderFlags(Terrain* self, int32_t flags) { Terrain_SetEditorRenderFlags(self, flags); }

// ---- Terrain: the settings -------------------------------------------------------------------
// A read sends the field again when the instance holds another value, and returns the field.
inline TerrainData* Terrain_Internal_GetTerrainData(Terrain* self, void* instance)
{
    return static_cast<TerrainData*>(TalvexICall::KyrelEngine_Terrain::Internal_GetTerrainData(self, instance));
}
inline void Terrain_Internal_SetTerrainData(Terrain* self, void* instance, TerrainData* value)
{
    TalvexICall::KyrelEngine_Terrain::Internal_SetTerrainData(self, instance, value);
}
inline Material* Terrain_Internal_GetMaterialTemplate(Terrain* self, void* instance)
{
    return static_cast<Material*>(TalvexICall::KyrelEngine_Terrain::Internal_GetMaterialTemplate(self, instance));
}
inline void Terrain_Internal_SetMaterialTemplate(Terrain* self, void* instance, Material* value)
{
    TalvexICall::KyrelEngine_Terrain::Internal_SetMaterialTemplate(self, instance, value);
}
TerrainData* Terrain_get_terrainData(Terrain* self);
void Terrain_set_terrainData(Terrain* self, TerrainData* value);
float Terrain_get_treeDistance(Terrain* self);
void Terrain_set_treeDistance(Terrain* self, float value);
float Terrain_get_treeBillboardDistance(Terrain* self);
void Terrain_set_treeBillboardDistance(Terrain* self, float value);
float Terrain_get_treeCrossFadeLength(Terrain* self);
void Terrain_set_treeCrossFadeLength(Terrain* self, float value);
int32_t Terrain_get_treeMaximumFullLODCount(Terrain* self);
void Terrain_set_treeMaximumFullLODCount(Terrain* self, int32_t value);
float Terrain_get_detailObjectDistance(Terrain* self);
void Terrain_set_detailObjectDistance(Terrain* self, float value);
float Terrain_get_detailObjectDensity(Terrain* self);
void Terrain_set_detailObjectDensity(Terrain* self, float value);
float Terrain_get_heightmapPixelError(Terrain* self);
void Terrain_set_heightmapPixelError(Terrain* self, float value);
int32_t Terrain_get_heightmapMaximumLOD(Terrain* self);
void Terrain_set_heightmapMaximumLOD(Terrain* self, int32_t value);
float Terrain_get_basemapDistance(Terrain* self);
void Terrain_set_basemapDistance(Terrain* self, float value);
inline float Terrain_get_splatmapDistance(Terrain* self) { return Terrain_get_basemapDistance(self); }
inline void Terrain_set_splatmapDistance(Terrain* self, float value) { Terrain_set_basemapDistance(self, value); }
bool Terrain_get_castShadows(Terrain* self);
void Terrain_set_castShadows(Terrain* self, bool value);
int32_t Terrain_get_lightmapIndex(Terrain* self);
void Terrain_set_lightmapIndex(Terrain* self, int32_t value);
inline void Terrain_SetLightmapIndex(Terrain* self, int32_t value) { Terrain_set_lightmapIndex(self, value); }
void Terrain_ShiftLightmapIndex(Terrain* self, int32_t offset);
int32_t Terrain_get_lightmapSize(Terrain* self);
void Terrain_set_lightmapSize(Terrain* self, int32_t value);
bool Terrain_get_drawTreesAndFoliage(Terrain* self);
void Terrain_set_drawTreesAndFoliage(Terrain* self, bool value);
bool Terrain_get_collectDetailPatches(Terrain* self);
void Terrain_set_collectDetailPatches(Terrain* self, bool value);
Material* Terrain_get_materialTemplate(Terrain* self);
void Terrain_set_materialTemplate(Terrain* self, Material* value);

// ---- Terrain: queries and edits of the instance ----------------------------------------------
inline float Terrain_INTERNAL_CALL_Internal_SampleHeight(Terrain* self, void* instance, Vector3* position)
{
    return TalvexICall::KyrelEngine_Terrain::INTERNAL_CALL_Internal_SampleHeight(self, instance, position);
}
inline float Terrain_Internal_SampleHeight(Terrain* self, void* instance, Vector3 position)
{
    return Terrain_INTERNAL_CALL_Internal_SampleHeight(self, instance, &position);
}
float Terrain_SampleHeight(Terrain* self, Vector3 worldPosition);
void Terrain_ApplyDelayedHeightmapModification(Terrain* self);
inline void Terrain_INTERNAL_CALL_Internal_AddTreeInstance(Terrain* self, void* instance, TreeInstance* tree)
{
    TalvexICall::KyrelEngine_Terrain::INTERNAL_CALL_Internal_AddTreeInstance(self, instance, tree);
}
inline void Terrain_Internal_AddTreeInstance(Terrain* self, void* instance, TreeInstance tree)
{
    Terrain_INTERNAL_CALL_Internal_AddTreeInstance(self, instance, &tree);
}
void Terrain_AddTreeInstance(Terrain* self, TreeInstance instance);
// A neighbour that is null or destroyed passes zero for its side.
void Terrain_SetNeighbors(Terrain* self, Terrain* left, Terrain* top, Terrain* right, Terrain* bottom);
Vector3 Terrain_GetPosition(Terrain* self);
void Terrain_Flush(Terrain* self);
inline void Terrain_INTERNAL_CALL_Internal_RemoveTrees(Terrain* self, void* instance, Vector2* position, float radius, int32_t prototypeIndex)
{
    TalvexICall::KyrelEngine_Terrain::INTERNAL_CALL_Internal_RemoveTrees(self, instance, position, radius, prototypeIndex);
}
inline void Terrain_Internal_RemoveTrees(Terrain* self, void* instance, Vector2 position, float radius, int32_t prototypeIndex)
{
    Terrain_INTERNAL_CALL_Internal_RemoveTrees(self, instance, &position, radius, prototypeIndex);
}
void Terrain_RemoveTrees(Terrain* self, Vector2 position, float radius, int32_t prototypeIndex);
void Terrain_OnTerrainChanged(Terrain* self, int32_t flags);

// ---- Terrain: statics ------------------------------------------------------------------------
inline Terrain* Terrain_get_activeTerrain() { return static_cast<Terrain*>(TalvexICall::KyrelEngine_Terrain::get_activeTerrain()); }
inline TalvexArrayOf<Terrain*>* Terrain_get_activeTerrains()
{
    return TalvexArrayCast<Terrain*>(TalvexICall::KyrelEngine_Terrain::get_activeTerrains());
}
// Disables the active terrains whose data is gone, and re-enables those whose data no longer
// lists their game object as a user.
void Terrain_ReconnectTerrainData();
// The name of the game objects CreateTerrainGameObject makes.
inline constexpr const char* kTerrainObjectName = "Terrain";
// A new static game object with a Terrain and a TerrainCollider, both given the data, the
// terrain enabled at once.
GameObject* Terrain_CreateTerrainGameObject(TerrainData* assignTerrain);
} // namespace KyrelEngine
