// The engine side of the KyrelEngine.Terrain and KyrelEngine.TerrainData internal calls
// (definition lists in Runtime/Terrain/Bindings/TerrainCalls.h). The instance calls take the
// native terrain instance's address that Construct handed out; an address of 0, or one that is
// no live instance (the component may still call after Cleanup), raises
// System.NullReferenceException.
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "Runtime/Talvex/TalvexBehaviour.h"
#include "Runtime/Terrain/TerrainBindings.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainInstance.h"
#include "Runtime/Terrain/TerrainManager.h"
#include "scripting/engine/Terrain.h"

namespace
{
TerrainInstance& Instance(void* address)
{
    TerrainInstance* instance = static_cast<TerrainInstance*>(address);
    if (!TerrainInstance::IsLive(instance))
        TalvexRaiseNullReference();
    return *instance;
}

// A neighbour argument: 0 (or an instance that is gone) is "no neighbour".
TerrainInstance* Neighbor(void* address)
{
    TerrainInstance* instance = static_cast<TerrainInstance*>(address);
    return TerrainInstance::IsLive(instance) ? instance : nullptr;
}

// The managed Terrain component on the instance's game object, or null.
TalvexObject* ManagedTerrainOf(TerrainInstance* instance)
{
    GameObject* gameObject = instance != nullptr ? instance->GetGameObject() : nullptr;
    if (gameObject == nullptr)
        return nullptr;
    TalvexClass* terrainClass = TalvexClassOf<KyrelEngine::Terrain>();
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Component* component = gameObject->GetComponentAtIndex(i);
        if (component == nullptr || !IsDerivedFrom(component->GetClassID(), kClassID_TalvexBehaviour))
            continue;
        TalvexObject* managed = static_cast<TalvexBehaviour*>(component)->GetInstance();
        if (managed != nullptr && TalvexObjectIsInstance(managed, terrainClass) != nullptr)
            return managed;
    }
    return nullptr;
}

Vector3f VectorIn(const KyrelEngine::Vector3* value)
{
    Vector3f out;
    std::memcpy(&out, value, sizeof(out));
    return out;
}

bool KyrelEngine_TerrainData_HasUser(TalvexObject* self, TalvexObject* user)
{
    TerrainData& data = *ScriptingObjectToObjectOrRaise<TerrainData>(self);
    return data.HasUser(ScriptingObjectToObject<GameObject>(user));
}

void KyrelEngine_Terrain_MakeSureObjectIsAlive(TalvexObject* self)
{
    ScriptingObjectToObject(self, kClassID_TalvexBehaviour);
}

void* KyrelEngine_Terrain_Construct(TalvexObject* self)
{
    Object* behaviour = ScriptingObjectToObjectOrRaise(self, kClassID_TalvexBehaviour);
    return new TerrainInstance(static_cast<Component*>(behaviour)->GetGameObject());
}

void KyrelEngine_Terrain_Cleanup(TalvexObject* self, void* address)
{
    if (address == nullptr)
        return;
    delete &Instance(address);
    // The component must not reach the freed instance again.
    if (self != nullptr && TalvexObjectIsInstance(self, TalvexClassOf<KyrelEngine::Terrain>()) != nullptr)
        static_cast<KyrelEngine::Terrain*>(self)->m_TerrainInstance = nullptr;
}

int32_t KyrelEngine_Terrain_GetEditorRenderFlags(TalvexObject*, void* address) { return Instance(address).GetRenderFlags(); }
void KyrelEngine_Terrain_SetEditorRenderFlags(TalvexObject*, void* address, int32_t flags) { Instance(address).SetRenderFlags(flags); }

TalvexObject* KyrelEngine_Terrain_Internal_GetTerrainData(TalvexObject*, void* address)
{
    return ObjectToScriptingObject(Instance(address).GetTerrainData());
}

void KyrelEngine_Terrain_Internal_SetTerrainData(TalvexObject*, void* address, TalvexObject* data)
{
    Instance(address).SetTerrainData(ScriptingObjectToObject<TerrainData>(data));
}

#define KYREL_TERRAIN_ACCESSORS(Type, Name)                                                                     \
    Type KyrelEngine_Terrain_Internal_Get##Name(TalvexObject*, void* address) { return Instance(address).Get##Name(); } \
    void KyrelEngine_Terrain_Internal_Set##Name(TalvexObject*, void* address, Type value) { Instance(address).Set##Name(value); }
KYREL_TERRAIN_ACCESSORS(float, TreeDistance)
KYREL_TERRAIN_ACCESSORS(float, TreeBillboardDistance)
KYREL_TERRAIN_ACCESSORS(float, TreeCrossFadeLength)
KYREL_TERRAIN_ACCESSORS(int32_t, TreeMaximumFullLODCount)
KYREL_TERRAIN_ACCESSORS(float, DetailObjectDistance)
KYREL_TERRAIN_ACCESSORS(float, DetailObjectDensity)
KYREL_TERRAIN_ACCESSORS(float, HeightmapPixelError)
KYREL_TERRAIN_ACCESSORS(int32_t, HeightmapMaximumLOD)
KYREL_TERRAIN_ACCESSORS(float, BasemapDistance)
KYREL_TERRAIN_ACCESSORS(bool, CastShadows)
KYREL_TERRAIN_ACCESSORS(int32_t, LightmapIndex)
KYREL_TERRAIN_ACCESSORS(int32_t, LightmapSize)
KYREL_TERRAIN_ACCESSORS(bool, DrawTreesAndFoliage)
KYREL_TERRAIN_ACCESSORS(bool, CollectDetailPatches)
#undef KYREL_TERRAIN_ACCESSORS

TalvexObject* KyrelEngine_Terrain_Internal_GetMaterialTemplate(TalvexObject*, void* address)
{
    return ObjectToScriptingObject(Instance(address).GetMaterialTemplate());
}

void KyrelEngine_Terrain_Internal_SetMaterialTemplate(TalvexObject*, void* address, TalvexObject* material)
{
    Instance(address).SetMaterialTemplate(ScriptingObjectToObject<Material>(material));
}

float KyrelEngine_Terrain_INTERNAL_CALL_Internal_SampleHeight(TalvexObject*, void* address, KyrelEngine::Vector3* position)
{
    TerrainInstance& instance = Instance(address);
    if (position == nullptr)
        TalvexRaiseNullReference();
    return instance.SampleHeight(VectorIn(position));
}

void KyrelEngine_Terrain_Internal_ApplyDelayedHeightmapModification(TalvexObject*, void* address)
{
    Instance(address).ApplyDelayedHeightmapModification();
}

void KyrelEngine_Terrain_INTERNAL_CALL_Internal_AddTreeInstance(TalvexObject*, void* address, KyrelEngine::TreeInstance* tree)
{
    TerrainInstance& instance = Instance(address);
    if (tree == nullptr)
        TalvexRaiseNullReference();
    TreeInstance native;
    native.position = VectorIn(&tree->position);
    native.widthScale = tree->widthScale;
    native.heightScale = tree->heightScale;
    std::memcpy(&native.color, &tree->color, 4);
    std::memcpy(&native.lightmapColor, &tree->lightmapColor, 4);
    native.index = tree->index;
    native.temporaryDistance = tree->temporaryDistance;
    instance.AddTreeInstance(native);
}

void KyrelEngine_Terrain_Internal_SetNeighbors(TalvexObject*, void* address, void* left, void* top, void* right, void* bottom)
{
    Instance(address).SetNeighbors(Neighbor(left), Neighbor(top), Neighbor(right), Neighbor(bottom));
}

KyrelEngine::Vector3 KyrelEngine_Terrain_Internal_GetPosition(TalvexObject*, void* address)
{
    const Vector3f position = Instance(address).GetPosition();
    KyrelEngine::Vector3 out;
    std::memcpy(&out, &position, sizeof(out));
    return out;
}

void KyrelEngine_Terrain_Internal_Flush(TalvexObject*, void* address) { Instance(address).Flush(); }

void KyrelEngine_Terrain_INTERNAL_CALL_Internal_RemoveTrees(TalvexObject*, void* address, KyrelEngine::Vector2* position, float radius,
                                                            int32_t prototypeIndex)
{
    TerrainInstance& instance = Instance(address);
    if (position == nullptr)
        TalvexRaiseNullReference();
    instance.RemoveTrees(Vector2f(position->x, position->y), radius, prototypeIndex);
}

void KyrelEngine_Terrain_Internal_OnTerrainChanged(TalvexObject*, void* address, int32_t flags) { Instance(address).OnTerrainChanged(flags); }
void KyrelEngine_Terrain_Internal_OnEnable(TalvexObject*, void* address) { Instance(address).OnEnable(); }
void KyrelEngine_Terrain_Internal_OnDisable(TalvexObject*, void* address) { Instance(address).OnDisable(); }

TalvexObject* KyrelEngine_Terrain_get_activeTerrain()
{
    ITerrainManager* manager = GetTerrainManagerInterface();
    return manager != nullptr ? ManagedTerrainOf(manager->GetActiveTerrain()) : nullptr;
}

TalvexArray* KyrelEngine_Terrain_get_activeTerrains()
{
    ITerrainManager* manager = GetTerrainManagerInterface();
    std::vector<TerrainInstance*> terrains;
    if (manager != nullptr)
        terrains.assign(manager->GetActiveTerrains().begin(), manager->GetActiveTerrains().end());
    TalvexArrayOf<KyrelEngine::Terrain*>* array = TalvexArrayNewOf<KyrelEngine::Terrain*>(intptr_t(terrains.size()));
    for (size_t i = 0; i < terrains.size(); ++i)
        TalvexArraySet(array, intptr_t(i), static_cast<KyrelEngine::Terrain*>(ManagedTerrainOf(terrains[i])));
    return array;
}
} // namespace

TALVEX_ICALL_BIND(KYRELENGINE_TERRAIN_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_TERRAINDATA_INTERNAL_CALLS)

void RegisterTerrainInternalCalls()
{
    TalvexRegisterCallList(TALVEX_ICALL_BOUND(KYRELENGINE_TERRAIN_INTERNAL_CALLS));
    TalvexRegisterCallList(TALVEX_ICALL_BOUND(KYRELENGINE_TERRAINDATA_INTERNAL_CALLS));
}
