// KyrelEngine.Terrain: the settings fields, the lazily made native instance and the members that
// reach it; TerrainData.
#include "scripting/engine/Terrain.h"
#include "scripting/engine/Physics.h"

namespace KyrelEngine
{
namespace
{
// Members read the component's own fields: a null component raises as a field access would.
Terrain& TerrainOrRaise(Terrain* self)
{
    if (self == nullptr)
        TalvexRaiseNullReference();
    // The dereference relies on the raise above not returning.
    return *self;
}

// Runs the TalvexBehaviour constructor through its internal call. Terrain_ctor uses it as its last
// step.
void TerrainBaseCtor(Terrain* self)
{
    TalvexInternalCall<KYRELENGINE_TALVEXBEHAVIOUR_CTOR_NAME, KyrelEngineTalvexBehaviourCtor>::Call(self);
}

// Reads the stored address without making an instance, unlike Terrain_get_InstanceObject.
// Terrain_OnDestroy needs that difference for its cleanup, and the getter uses it for its result.
void* TerrainAddressOf(const Terrain& terrain)
{
    return terrain.m_TerrainInstance;
}

// The settings in the order a new instance receives them.
void TerrainPushSettings(Terrain& terrain, void* instance)
{
    Terrain* self = &terrain;
    // The settings go straight to the instance passed in, not through the Terrain_set_ functions,
    // which would write each field again and look the instance up each time. A setting left out
    // here would be missing from a new instance until its property is next read or set.
    Terrain_Internal_SetTerrainData(self, instance, terrain.m_TerrainData);
    Terrain_Internal_SetTreeDistance(self, instance, terrain.m_TreeDistance);
    Terrain_Internal_SetTreeBillboardDistance(self, instance, terrain.m_TreeBillboardDistance);
    Terrain_Internal_SetTreeCrossFadeLength(self, instance, terrain.m_TreeCrossFadeLength);
    Terrain_Internal_SetTreeMaximumFullLODCount(self, instance, terrain.m_TreeMaximumFullLODCount);
    Terrain_Internal_SetDetailObjectDistance(self, instance, terrain.m_DetailObjectDistance);
    Terrain_Internal_SetDetailObjectDensity(self, instance, terrain.m_DetailObjectDensity);
    Terrain_Internal_SetHeightmapPixelError(self, instance, terrain.m_HeightmapPixelError);
    // The basemap distance is kept in m_SplatMapDistance; the basemapDistance and splatmapDistance
    // properties both end at this one field.
    Terrain_Internal_SetBasemapDistance(self, instance, terrain.m_SplatMapDistance);
    Terrain_Internal_SetHeightmapMaximumLOD(self, instance, terrain.m_HeightmapMaximumLOD);
    Terrain_Internal_SetCastShadows(self, instance, terrain.m_CastShadows);
    Terrain_Internal_SetLightmapIndex(self, instance, terrain.m_LightmapIndex);
    Terrain_Internal_SetLightmapSize(self, instance, terrain.m_LightmapSize);
    Terrain_Internal_SetDrawTreesAndFoliage(self, instance, terrain.m_DrawTreesAndFoliage);
    Terrain_Internal_SetCollectDetailPatches(self, instance, terrain.m_CollectDetailPatches);
    Terrain_Internal_SetMaterialTemplate(self, instance, terrain.m_MaterialTemplate);
}
} // namespace

// Sets the defaults of a new component. The terrain data, the material template and the instance
// address are not assigned here, and the address has to start as null for
// Terrain_get_InstanceObject to build an instance.
void Terrain_ctor(Terrain* self)
{
    Terrain& terrain = TerrainOrRaise(self);
    terrain.m_TreeDistance = 5000.0f;
    terrain.m_TreeBillboardDistance = 50.0f;
    terrain.m_TreeCrossFadeLength = 5.0f;
    terrain.m_TreeMaximumFullLODCount = 50;
    terrain.m_DetailObjectDistance = 80.0f;
    terrain.m_DetailObjectDensity = 1.0f;
    terrain.m_HeightmapPixelError = 5.0f;
    terrain.m_SplatMapDistance = 1000.0f;
    terrain.m_HeightmapMaximumLOD = 0;
    terrain.m_CastShadows = true;
    terrain.m_LightmapIndex = -1;
    terrain.m_LightmapSize = 1024;
    terrain.m_DrawTreesAndFoliage = true;
    terrain.m_CollectDetailPatches = true;
    // The base constructor comes after the defaults, the order in which C# runs field
    // initialisers, so base code already sees the fields filled.
    TerrainBaseCtor(self);
}

// The way to the native instance for the members below. Any of them may therefore be the call that
// creates it, and the address it returns should be fetched anew for each operation, not kept by
// callers.
void* Terrain_get_InstanceObject(Terrain* self)
{
    Terrain& terrain = TerrainOrRaise(self);
    // Runs on each access, also when an address is already stored, and before that address is
    // tested or handed out.
    Terrain_MakeSureObjectIsAlive(self);
    if (terrain.m_TerrainInstance == nullptr)
    {
        void* const instance = Terrain_Construct(self);
        // The address is stored before the settings are sent, so a lookup of InstanceObject during
        // the push finds this instance and does not construct a second one.
        terrain.m_TerrainInstance = instance;
        // Only a newly built instance gets the full set. Later changes arrive one at a time
        // through the property setters.
        TerrainPushSettings(terrain, instance);
    }
    return TerrainAddressOf(terrain);
}

// Swaps the stored address and nothing else: no settings are sent and the previous instance is not
// cleaned up. After storing null, the next Terrain_get_InstanceObject builds a new instance from
// the fields.
void Terrain_set_InstanceObject(Terrain* self, void* value)
{
    TerrainOrRaise(self).m_TerrainInstance = value;
}

// The lookup in the argument builds the instance if there is none, so it already holds all the
// settings when the enable call reaches it.
void Terrain_OnEnable(Terrain* self)
{
    Terrain_Internal_OnEnable(self, Terrain_get_InstanceObject(self));
}

// Uses the same creating lookup as Terrain_OnEnable, so disabling a terrain with no instance first
// makes one.
void Terrain_OnDisable(Terrain* self)
{
    Terrain_Internal_OnDisable(self, Terrain_get_InstanceObject(self));
}

// The order matters: disabling needs the instance, cleanup then receives its address, and only
// after that is the field cleared.
void Terrain_OnDestroy(Terrain* self)
{
    Terrain_OnDisable(self);
    Terrain& terrain = TerrainOrRaise(self);
    // Takes the stored address as it is, since the creating lookup has no place in a teardown.
    Terrain_Cleanup(self, TerrainAddressOf(terrain));
    // Cleared so that the old address cannot be handed out after cleanup. A later lookup would see
    // null and construct a new instance.
    terrain.m_TerrainInstance = nullptr;
}

// The render flags have no field in the component. They are read from the instance, and
// TerrainPushSettings does not carry them over to a newly built one.
int32_t Terrain_GetEditorRenderFlags(Terrain* self)
{
    return TalvexICall::KyrelEngine_Terrain::GetEditorRenderFlags(self, Terrain_get_InstanceObject(self));
}

void Terrain_SetEditorRenderFlags(Terrain* self, int32_t flags)
{
    TalvexICall::KyrelEngine_Terrain::SetEditorRenderFlags(self, Terrain_get_InstanceObject(self), flags);
}

// ---- Settings --------------------------------------------------------------------------------
// The field is what counts: a read re-sends it whenever the instance has drifted, and never
// changes the field. References compare as engine objects, so a destroyed one equals null.
#define KYREL_TERRAIN_VALUE_SETTING(Type, property, Field, Call) \
    Type Terrain_get_##property(Terrain* self) \
    { \
        const Type field = TerrainOrRaise(self).Field; \
        if (!(Terrain_Internal_Get##Call(self, Terrain_get_InstanceObject(self)) == field)) \
            Terrain_Internal_Set##Call(self, Terrain_get_InstanceObject(self), field); \
        return field; \
    } \
    void Terrain_set_##property(Terrain* self, Type value) \
    { \
        TerrainOrRaise(self).Field = value; \
        Terrain_Internal_Set##Call(self, Terrain_get_InstanceObject(self), value); \
    }
// The object form differs from the value form only in its comparison: if the field's object is
// destroyed and the instance reports null, the two count as equal and nothing is sent. In both
// forms the setter stores the field first, so if its lookup has to build the instance, the push
// already carries the new value and the call after it sends the same value again.
#define KYREL_TERRAIN_OBJECT_SETTING(Type, property, Field, Call) \
    Type* Terrain_get_##property(Terrain* self) \
    { \
        Type* field = TerrainOrRaise(self).Field; \
        if (!Object_op_Equality(Terrain_Internal_Get##Call(self, Terrain_get_InstanceObject(self)), field)) \
            Terrain_Internal_Set##Call(self, Terrain_get_InstanceObject(self), field); \
        return field; \
    } \
    void Terrain_set_##property(Terrain* self, Type* value) \
    { \
        TerrainOrRaise(self).Field = value; \
        Terrain_Internal_Set##Call(self, Terrain_get_InstanceObject(self), value); \
    }

// Each line defines one getter and setter pair. If treeDistance holds 5000 and the instance
// reports 3000, a read sends 5000 and returns 5000. A float field holding NaN never compares
// equal, so each read sends it again. A new setting also needs its field, a default in
// Terrain_ctor, a line in TerrainPushSettings, declarations in Terrain.h and entries in the class
// table below.
KYREL_TERRAIN_OBJECT_SETTING(TerrainData, terrainData, m_TerrainData, TerrainData)
KYREL_TERRAIN_VALUE_SETTING(float, treeDistance, m_TreeDistance, TreeDistance)
KYREL_TERRAIN_VALUE_SETTING(float, treeBillboardDistance, m_TreeBillboardDistance, TreeBillboardDistance)
KYREL_TERRAIN_VALUE_SETTING(float, treeCrossFadeLength, m_TreeCrossFadeLength, TreeCrossFadeLength)
KYREL_TERRAIN_VALUE_SETTING(int32_t, treeMaximumFullLODCount, m_TreeMaximumFullLODCount, TreeMaximumFullLODCount)
KYREL_TERRAIN_VALUE_SETTING(float, detailObjectDistance, m_DetailObjectDistance, DetailObjectDistance)
KYREL_TERRAIN_VALUE_SETTING(float, detailObjectDensity, m_DetailObjectDensity, DetailObjectDensity)
KYREL_TERRAIN_VALUE_SETTING(float, heightmapPixelError, m_HeightmapPixelError, HeightmapPixelError)
KYREL_TERRAIN_VALUE_SETTING(int32_t, heightmapMaximumLOD, m_HeightmapMaximumLOD, HeightmapMaximumLOD)
KYREL_TERRAIN_VALUE_SETTING(float, basemapDistance, m_SplatMapDistance, BasemapDistance)
KYREL_TERRAIN_VALUE_SETTING(bool, castShadows, m_CastShadows, CastShadows)
KYREL_TERRAIN_VALUE_SETTING(int32_t, lightmapIndex, m_LightmapIndex, LightmapIndex)
KYREL_TERRAIN_VALUE_SETTING(int32_t, lightmapSize, m_LightmapSize, LightmapSize)
KYREL_TERRAIN_VALUE_SETTING(bool, drawTreesAndFoliage, m_DrawTreesAndFoliage, DrawTreesAndFoliage)
KYREL_TERRAIN_VALUE_SETTING(bool, collectDetailPatches, m_CollectDetailPatches, CollectDetailPatches)
KYREL_TERRAIN_OBJECT_SETTING(Material, materialTemplate, m_MaterialTemplate, MaterialTemplate)
#undef KYREL_TERRAIN_VALUE_SETTING
#undef KYREL_TERRAIN_OBJECT_SETTING

void Terrain_ShiftLightmapIndex(Terrain* self, int32_t offset)
{
    // Adds to the field's value and stores the sum through the setter, which also sends it to the
    // instance. Every index is shifted alike, the constructor's -1 included: an offset of 3 turns
    // it into 2.
    Terrain_set_lightmapIndex(self, Terrain_get_lightmapIndex(self) + offset);
}

// ---- Queries and edits -----------------------------------------------------------------------
float Terrain_SampleHeight(Terrain* self, Vector3 worldPosition)
{
    void* const instance = Terrain_get_InstanceObject(self);
    // The call takes the position by pointer; worldPosition is this function's own copy, so its
    // address is valid for the length of the call.
    return Terrain_INTERNAL_CALL_Internal_SampleHeight(self, instance, &worldPosition);
}

// Forwards to the instance and touches no field of the component.
void Terrain_ApplyDelayedHeightmapModification(Terrain* self)
{
    Terrain_Internal_ApplyDelayedHeightmapModification(self, Terrain_get_InstanceObject(self));
}

// Here instance is the tree to add, passed by value, while the native terrain's pointer is called
// address.
void Terrain_AddTreeInstance(Terrain* self, TreeInstance instance)
{
    void* const address = Terrain_get_InstanceObject(self);
    Terrain_INTERNAL_CALL_Internal_AddTreeInstance(self, address, &instance);
}

// Makes the call for this terrain only; no matching call is made for the neighbours. The four
// sides keep the order left, top, right, bottom from the parameters through both arrays to the
// internal call.
void Terrain_SetNeighbors(Terrain* self, Terrain* left, Terrain* top, Terrain* right, Terrain* bottom)
{
    void* const own = Terrain_get_InstanceObject(self);
    // A side stays null unless the loop finds a living neighbour for it.
    void* sides[4] = {nullptr, nullptr, nullptr, nullptr};
    Terrain* const neighbours[4] = {left, top, right, bottom};
    for (int i = 0; i < 4; ++i)
    {
        // The engine's comparison is used in place of a pointer test because a destroyed neighbour
        // still has a non-null pointer. Looking up a living neighbour's address may build its
        // instance.
        if (Object_op_Inequality(neighbours[i], nullptr))
            sides[i] = Terrain_get_InstanceObject(neighbours[i]);
    }
    Terrain_Internal_SetNeighbors(self, own, sides[0], sides[1], sides[2], sides[3]);
}

// The position comes from the native instance; the component has no field for it.
Vector3 Terrain_GetPosition(Terrain* self)
{
    return Terrain_Internal_GetPosition(self, Terrain_get_InstanceObject(self));
}

void Terrain_Flush(Terrain* self)
{
    Terrain_Internal_Flush(self, Terrain_get_InstanceObject(self));
}

// The position goes by pointer to the local copy, while the radius and prototype index go by value
// and are not checked here.
void Terrain_RemoveTrees(Terrain* self, Vector2 position, float radius, int32_t prototypeIndex)
{
    void* const instance = Terrain_get_InstanceObject(self);
    Terrain_INTERNAL_CALL_Internal_RemoveTrees(self, instance, &position, radius, prototypeIndex);
}

// Passes the flags on unchecked. The TerrainChangedFlags values in Terrain.h are separate bits, so
// Heightmap (1) and DelayedHeightmapUpdate (4) combine to 5.
void Terrain_OnTerrainChanged(Terrain* self, int32_t flags)
{
    Terrain_Internal_OnTerrainChanged(self, Terrain_get_InstanceObject(self), flags);
}

// ---- Statics ---------------------------------------------------------------------------------
void Terrain_ReconnectTerrainData()
{
    // A copy: disabling and enabling below change the active set.
    TalvexArrayOf<Terrain*>* active = Terrain_get_activeTerrains();
    // A null array raises, as looping over it would in managed code. An empty one passes through
    // both loops without effect.
    if (active == nullptr)
        TalvexRaiseNullReference();
    // The length is read once and serves both loops, so the second one always matches the size of
    // the copy.
    const intptr_t count = intptr_t(TalvexArrayLength(active));
    TalvexArrayOf<Terrain*>* terrains = TalvexArrayNewOf<Terrain*>(count);
    for (intptr_t i = 0; i < count; ++i)
        TalvexArraySet(terrains, i, TalvexArrayGet(active, i));

    // With three terrains, one without data, one whose data does not list its game object and one
    // whose data does, the first is disabled, the second is disabled and enabled again, and the
    // third is left alone.
    for (intptr_t i = 0; i < count; ++i)
    {
        Terrain* terrain = TalvexArrayGet(terrains, i);
        // Reading through the property also sends the data again if the instance holds another
        // object, so the two agree before the user test. A null entry in the array raises here.
        TerrainData* data = Terrain_get_terrainData(terrain);
        if (Object_op_Equality(data, nullptr))
        {
            // There is no data to enable the terrain with, so it is not enabled again here.
            Terrain_OnDisable(terrain);
        }
        else if (!TerrainData_HasUser(data, Component_get_gameObject(terrain)))
        {
            // The pair has to run in this order to leave the terrain enabled. Both calls use the
            // instance that the property read above has already made sure of.
            Terrain_OnDisable(terrain);
            Terrain_OnEnable(terrain);
        }
    }
}

GameObject* Terrain_CreateTerrainGameObject(TerrainData* assignTerrain)
{
    // The array holds the two component types, not components; the game object's constructor
    // receives it, and the components are fetched from the object afterwards.
    TalvexArrayOf<TalvexObject*>* components = TalvexArrayNewOf<TalvexObject*>(2);
    TalvexArraySet(components, 0, TypeOf<Terrain>());
    TalvexArraySet(components, 1, TypeOf<TerrainCollider>());
    // Allocation and construction are separate steps, so the object must not be used before
    // GameObject_ctor has run.
    GameObject* gameObject = TalvexNew<GameObject>(TalvexClassOf<GameObject>());
    GameObject_ctor(gameObject, TalvexStringNew(kTerrainObjectName), components);
    GameObject_set_isStatic(gameObject, true);
    // TalvexAs can yield null, so both results are checked before use: the collider just below,
    // the terrain through TerrainOrRaise.
    Terrain* terrain = TalvexAs<Terrain>(GameObject_GetComponent(gameObject, TypeOf<Terrain>()));
    TerrainCollider* collider = TalvexAs<TerrainCollider>(GameObject_GetComponent(gameObject, TypeOf<TerrainCollider>()));
    // A missing component raises as a member access on it would.
    if (collider == nullptr)
        TalvexRaiseNullReference();
    // The collider gets the data before the terrain is set up and enabled. assignTerrain is not
    // checked for null here.
    TerrainCollider_set_terrainData(collider, assignTerrain);
    // TerrainOrRaise is used for its null check, and taking the address turns the reference back
    // into the same pointer. The setter stores the data before looking up the instance, so an
    // instance built at this point starts with the data.
    Terrain_set_terrainData(&TerrainOrRaise(terrain), assignTerrain);
    Terrain_OnEnable(terrain);
    return gameObject;
}

namespace
{
// Overloads and companions under their managed names.
void Terrain_CtorPlain(Terrain* self) { Terrain_ctor(self); }
// Has the same effect as setting the lightmapIndex property, to which Terrain_SetLightmapIndex
// forwards.
void Terrain_SetLightmapIndexMember(Terrain* self, int32_t value) { Terrain_SetLightmapIndex(self, value); }
} // namespace

// HasUser is the one TerrainData member registered here, the one Terrain_ReconnectTerrainData
// depends on.
TALVEX_CLASS(TerrainData, Object, KYREL_ENGINE_IMAGE, "KyrelEngine", "TerrainData", kSealedClass)
{
    TALVEX_METHOD("HasUser", TerrainData_HasUser, kTalvexMethodPublic);
}
// Ties the managed names to the functions above and in Terrain.h. The strings are what managed
// lookups see, so renaming a C++ function is harmless to them but changing a string is not.
TALVEX_CLASS(Terrain, TalvexBehaviour, KYREL_ENGINE_IMAGE, "KyrelEngine", "Terrain", kSealedClass)
{
    // TALVEX_FIELD_ATTRIBUTE names no field, so each one must stay directly below the field it
    // belongs to. The fields follow their order in the Terrain struct.
    TALVEX_FIELD(m_TerrainData, kHiddenField);
    TALVEX_FIELD_ATTRIBUTE(SerializeField);
    TALVEX_FIELD(m_TreeDistance, kHiddenField);
    TALVEX_FIELD_ATTRIBUTE(SerializeField);
    TALVEX_FIELD(m_TreeBillboardDistance, kHiddenField);
    TALVEX_FIELD_ATTRIBUTE(SerializeField);
    TALVEX_FIELD(m_TreeCrossFadeLength, kHiddenField);
    TALVEX_FIELD_ATTRIBUTE(SerializeField);
    TALVEX_FIELD(m_TreeMaximumFullLODCount, kHiddenField);
    TALVEX_FIELD_ATTRIBUTE(SerializeField);
    TALVEX_FIELD(m_DetailObjectDistance, kHiddenField);
    TALVEX_FIELD_ATTRIBUTE(SerializeField);
    TALVEX_FIELD(m_DetailObjectDensity, kHiddenField);
    TALVEX_FIELD_ATTRIBUTE(SerializeField);
    TALVEX_FIELD(m_HeightmapPixelError, kHiddenField);
    TALVEX_FIELD_ATTRIBUTE(SerializeField);
    TALVEX_FIELD(m_SplatMapDistance, kHiddenField);
    TALVEX_FIELD_ATTRIBUTE(SerializeField);
    TALVEX_FIELD(m_HeightmapMaximumLOD, kHiddenField);
    TALVEX_FIELD_ATTRIBUTE(SerializeField);
    TALVEX_FIELD(m_CastShadows, kHiddenField);
    TALVEX_FIELD_ATTRIBUTE(SerializeField);
    TALVEX_FIELD(m_LightmapIndex, kHiddenField);
    TALVEX_FIELD_ATTRIBUTE(SerializeField);
    TALVEX_FIELD(m_LightmapSize, kHiddenField);
    TALVEX_FIELD_ATTRIBUTE(SerializeField);
    TALVEX_FIELD(m_DrawTreesAndFoliage, kHiddenField);
    TALVEX_FIELD_ATTRIBUTE(SerializeField);
    TALVEX_FIELD(m_CollectDetailPatches, kHiddenField);
    TALVEX_FIELD_ATTRIBUTE(SerializeField);
    TALVEX_FIELD(m_MaterialTemplate, kHiddenField);
    TALVEX_FIELD_ATTRIBUTE(SerializeField);
    // Marked as not serialized because an address means nothing outside the process that made it.
    // A loaded component builds its instance from the saved settings.
    TALVEX_FIELD(m_TerrainInstance, kHiddenField | kTalvexFieldNotSerialized);
    TALVEX_CONSTRUCTOR(Terrain_CtorPlain);
    TALVEX_METHOD("get_InstanceObject", Terrain_get_InstanceObject, kTalvexMethodPrivate);
    TALVEX_METHOD("set_InstanceObject", Terrain_set_InstanceObject, kTalvexMethodPrivate);
    TALVEX_METHOD("MakeSureObjectIsAlive", Terrain_MakeSureObjectIsAlive, kTalvexMethodPrivate);
    TALVEX_METHOD("Construct", Terrain_Construct, kTalvexMethodPrivate);
    TALVEX_METHOD("Cleanup", Terrain_Cleanup, kTalvexMethodPrivate);
    TALVEX_METHOD("OnEnable", Terrain_OnEnable, kTalvexMethodPrivate);
    TALVEX_METHOD("OnDisable", Terrain_OnDisable, kTalvexMethodPrivate);
    TALVEX_METHOD("OnDestroy", Terrain_OnDestroy, kTalvexMethodPrivate);
    // The lower-case property pair is public and forwards to the private GetEditorRenderFlags and
    // SetEditorRenderFlags registered next.
    TALVEX_METHOD("get_editorRenderFlags", Terrain_get_editorRenderFlags, kTalvexMethodPublic);
    TALVEX_METHOD("set_editorRenderFlags", Terrain_set_editorRenderFlags, kTalvexMethodPublic);
    TALVEX_METHOD("GetEditorRenderFlags", Terrain_GetEditorRenderFlags, kTalvexMethodPrivate);
    TALVEX_METHOD("SetEditorRenderFlags", Terrain_SetEditorRenderFlags, kTalvexMethodPrivate);
// Registers four members for one setting: the public property pair and the private internal pair.
// For treeDistance and TreeDistance the names are get_treeDistance, set_treeDistance,
// Internal_GetTreeDistance and Internal_SetTreeDistance. The last entry has no semicolon because
// each use supplies it.
#define KYREL_TERRAIN_SETTING_MEMBERS(property, Call) \
    TALVEX_METHOD("get_" #property, Terrain_get_##property, kTalvexMethodPublic); \
    TALVEX_METHOD("set_" #property, Terrain_set_##property, kTalvexMethodPublic); \
    TALVEX_METHOD("Internal_Get" #Call, Terrain_Internal_Get##Call, kTalvexMethodPrivate); \
    TALVEX_METHOD("Internal_Set" #Call, Terrain_Internal_Set##Call, kTalvexMethodPrivate)
    KYREL_TERRAIN_SETTING_MEMBERS(terrainData, TerrainData);
    KYREL_TERRAIN_SETTING_MEMBERS(treeDistance, TreeDistance);
    KYREL_TERRAIN_SETTING_MEMBERS(treeBillboardDistance, TreeBillboardDistance);
    KYREL_TERRAIN_SETTING_MEMBERS(treeCrossFadeLength, TreeCrossFadeLength);
    KYREL_TERRAIN_SETTING_MEMBERS(treeMaximumFullLODCount, TreeMaximumFullLODCount);
    KYREL_TERRAIN_SETTING_MEMBERS(detailObjectDistance, DetailObjectDistance);
    KYREL_TERRAIN_SETTING_MEMBERS(detailObjectDensity, DetailObjectDensity);
    KYREL_TERRAIN_SETTING_MEMBERS(heightmapPixelError, HeightmapPixelError);
    KYREL_TERRAIN_SETTING_MEMBERS(heightmapMaximumLOD, HeightmapMaximumLOD);
    KYREL_TERRAIN_SETTING_MEMBERS(basemapDistance, BasemapDistance);
    KYREL_TERRAIN_SETTING_MEMBERS(castShadows, CastShadows);
    KYREL_TERRAIN_SETTING_MEMBERS(lightmapIndex, LightmapIndex);
    KYREL_TERRAIN_SETTING_MEMBERS(lightmapSize, LightmapSize);
    KYREL_TERRAIN_SETTING_MEMBERS(drawTreesAndFoliage, DrawTreesAndFoliage);
    KYREL_TERRAIN_SETTING_MEMBERS(collectDetailPatches, CollectDetailPatches);
    KYREL_TERRAIN_SETTING_MEMBERS(materialTemplate, MaterialTemplate);
#undef KYREL_TERRAIN_SETTING_MEMBERS
    // A second public name for the basemap distance. It has no internal pair of its own, since it
    // forwards to the basemapDistance property.
    TALVEX_METHOD("get_splatmapDistance", Terrain_get_splatmapDistance, kTalvexMethodPublic);
    TALVEX_METHOD("set_splatmapDistance", Terrain_set_splatmapDistance, kTalvexMethodPublic);
    TALVEX_METHOD("SetLightmapIndex", Terrain_SetLightmapIndexMember, kTalvexMethodPublic);
    TALVEX_METHOD("ShiftLightmapIndex", Terrain_ShiftLightmapIndex, kTalvexMethodPublic);
    TALVEX_METHOD("SampleHeight", Terrain_SampleHeight, kTalvexMethodPublic);
    // The registered internal form takes the position by value, and its wrapper in Terrain.h
    // passes the address on. Internal_AddTreeInstance and Internal_RemoveTrees follow the same
    // pattern.
    TALVEX_METHOD("Internal_SampleHeight", Terrain_Internal_SampleHeight, kTalvexMethodPrivate);
    TALVEX_METHOD("ApplyDelayedHeightmapModification", Terrain_ApplyDelayedHeightmapModification, kTalvexMethodPublic);
    TALVEX_METHOD("Internal_ApplyDelayedHeightmapModification", Terrain_Internal_ApplyDelayedHeightmapModification, kTalvexMethodPrivate);
    TALVEX_METHOD("AddTreeInstance", Terrain_AddTreeInstance, kTalvexMethodPublic);
    TALVEX_METHOD("Internal_AddTreeInstance", Terrain_Internal_AddTreeInstance, kTalvexMethodPrivate);
    TALVEX_METHOD("SetNeighbors", Terrain_SetNeighbors, kTalvexMethodPublic);
    TALVEX_METHOD("Internal_SetNeighbors", Terrain_Internal_SetNeighbors, kTalvexMethodPrivate);
    TALVEX_METHOD("GetPosition", Terrain_GetPosition, kTalvexMethodPublic);
    TALVEX_METHOD("Internal_GetPosition", Terrain_Internal_GetPosition, kTalvexMethodPrivate);
    TALVEX_METHOD("Flush", Terrain_Flush, kTalvexMethodPublic);
    TALVEX_METHOD("Internal_Flush", Terrain_Internal_Flush, kTalvexMethodPrivate);
    TALVEX_METHOD("RemoveTrees", Terrain_RemoveTrees, kTalvexMethodPublic);
    TALVEX_METHOD("Internal_RemoveTrees", Terrain_Internal_RemoveTrees, kTalvexMethodPrivate);
    TALVEX_METHOD("OnTerrainChanged", Terrain_OnTerrainChanged, kTalvexMethodPublic);
    TALVEX_METHOD("Internal_OnTerrainChanged", Terrain_Internal_OnTerrainChanged, kTalvexMethodPrivate);
    TALVEX_METHOD("Internal_OnEnable", Terrain_Internal_OnEnable, kTalvexMethodPrivate);
    TALVEX_METHOD("Internal_OnDisable", Terrain_Internal_OnDisable, kTalvexMethodPrivate);
    // Static members take no terrain, so they are registered with TALVEX_STATIC_METHOD and their
    // functions have no self parameter.
    TALVEX_STATIC_METHOD("get_activeTerrain", Terrain_get_activeTerrain, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_activeTerrains", Terrain_get_activeTerrains, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("CreateTerrainGameObject", Terrain_CreateTerrainGameObject, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("ReconnectTerrainData", Terrain_ReconnectTerrainData, kTalvexMethodPublic);
}
} // namespace KyrelEngine
