#include "game/standard-assets/demos/fx/ParticleTester.h"
#include "game/standard-assets/character/ScriptVectors.h"
#include "game/standard-assets/character/StandardAssetNames.h"
#include "game/standard-assets/demos/fx/FxDemoNames.h"
#include "scripting/engine/GUILayoutControls.h"
#include "scripting/engine/Light.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"

using namespace KyrelEngine;
using namespace StandardAssets;
using namespace StandardAssetNames;
using namespace FxDemoNames;

namespace
{
// The persistent systems of one folder's prefabs, each instantiated once at the origin,
// inactive and parented to the tester.
void MakeFlareSystems(ParticleTester* self, TalvexArrayOf<Object*>* prefabs, TalvexList<FlareSystem*>* records)
{
    Transform* tester = Component_get_transform(self);
    for (uintptr_t i = 0; prefabs != nullptr && i < TalvexArrayLength(prefabs); ++i)
    {
        Object* prefab = TalvexArrayGet(prefabs, intptr_t(i));
        FlareSystem* record = TalvexNew<FlareSystem>(TalvexClassOf<FlareSystem>());
        record->name = Object_get_name(Required(prefab));
        record->particleObject = TalvexCast<GameObject>(Object_Instantiate(prefab, Vector3_get_zero(), Quaternion_get_identity()));
        record->particleSystems = GameObject_GetComponentsInChildren<ParticleSystem>(Required(record->particleObject));
        GameObject_SetActive(record->particleObject, false);
        record->toggleFlag = false;
        Transform_set_parent(GameObject_get_transform(record->particleObject), tester);
        TalvexList_Add(records, record);
    }
}

// The list of one persistent category: a toggle per record. Switching one on restarts its
// systems and clears every other toggle of the list; an object follows its toggle when the loop
// next reaches it, so the one switched off goes in this pass or, when it stands earlier, in the
// next.
void PersistentSystemsList(ParticleTester* self, TalvexList<FlareSystem*>* records, bool (*clearToggles)(ParticleTester*))
{
    for (int32_t i = 0; records != nullptr && i < TalvexList_get_Count(records); ++i)
    {
        FlareSystem* record = TalvexList_get_Item(records, i);
        record->toggleFlag = GUILayout_Toggle(record->toggleFlag, record->name);
        if (record->toggleFlag == record->savedToggleFlag)
            continue;
        GameObject_SetActive(record->particleObject, record->toggleFlag);
        if (!record->toggleFlag)
        {
            record->savedToggleFlag = false;
            continue;
        }
        for (uintptr_t s = 0; record->particleSystems != nullptr && s < TalvexArrayLength(record->particleSystems); ++s)
        {
            ParticleSystem* system = TalvexArrayGet(record->particleSystems, intptr_t(s));
            ParticleSystem_Clear(system);
            ParticleSystem_Play(system);
        }
        clearToggles(self);
        record->toggleFlag = true;
        record->savedToggleFlag = true;
    }
}

void SwitchOffAll(TalvexList<FlareSystem*>* records)
{
    for (int32_t i = 0; records != nullptr && i < TalvexList_get_Count(records); ++i)
    {
        FlareSystem* record = TalvexList_get_Item(records, i);
        record->toggleFlag = false;
        record->savedToggleFlag = false;
        GameObject_SetActive(record->particleObject, false);
    }
}

void ClearToggles(TalvexList<FlareSystem*>* records)
{
    for (int32_t i = 0; records != nullptr && i < TalvexList_get_Count(records); ++i)
        TalvexList_get_Item(records, i)->toggleFlag = false;
}
} // namespace

void ParticleTester_Awake(ParticleTester* self)
{
    self->expBool = false;
    self->flrBool = false;
    self->systemType = SystemType_None;
    self->savedSystemType = SystemType_None;
    self->particleSystems = Resources_LoadAll(Text(kExplosionsFolder), TypeOf<GameObject>());
    self->loadFlareSystems = Resources_LoadAll(Text(kFlaresFolder), TypeOf<GameObject>());
    self->loadDirectionalSystems = Resources_LoadAll(Text(kFlamesFolder), TypeOf<GameObject>());
    self->flareSystems = TalvexList_New<FlareSystem*>();
    self->directionalSystems = TalvexList_New<FlareSystem*>();
    MakeFlareSystems(self, self->loadFlareSystems, self->flareSystems);
    MakeFlareSystems(self, self->loadDirectionalSystems, self->directionalSystems);
}

void ParticleTester_OnGUI(ParticleTester* self)
{
    // The list is of the category this event's layout pass saw: one chosen in this event is
    // listed from the next, so the list's controls always match their layout entries.
    const SystemType listed = self->systemType;
    // A selected category stays selected: only a toggle that turns on changes anything.
    GUILayout_BeginHorizontal();
    if (GUILayout_Toggle(self->expBool, Text(kExplosionsCaption)))
    {
        self->expBool = true;
        self->flrBool = self->flmBool = false;
        self->systemType = SystemType_Explosions;
    }
    if (GUILayout_Toggle(self->flrBool, Text(kFlaresCaption)))
    {
        self->flrBool = true;
        self->expBool = self->flmBool = false;
        self->systemType = SystemType_Flares;
    }
    if (GUILayout_Toggle(self->flmBool, Text(kFlamesCaption)))
    {
        self->flmBool = true;
        self->expBool = self->flrBool = false;
        self->systemType = SystemType_Flames;
    }
    GUILayout_EndHorizontal();

    GUILayout_Space(kToggleRowGap);
    self->scrollPosition =
        GUILayout_BeginScrollView(self->scrollPosition, GUILayout_Options({GUILayout_Width(kItemListWidth), GUILayout_Height(kItemListHeight)}));
    switch (listed)
    {
    case SystemType_Explosions:
        for (uintptr_t i = 0; self->particleSystems != nullptr && i < TalvexArrayLength(self->particleSystems); ++i)
        {
            Object* prefab = TalvexArrayGet(self->particleSystems, intptr_t(i));
            if (GUILayout_Button(Object_get_name(Required(prefab))))
                Object_Destroy(Object_Instantiate(prefab, Vector3_get_zero(), Quaternion_get_identity()), kExplosionLifetime);
        }
        break;
    case SystemType_Flares:
        PersistentSystemsList(self, self->flareSystems, &ParticleTester_SetFlareBool);
        break;
    case SystemType_Flames:
        PersistentSystemsList(self, self->directionalSystems, &ParticleTester_SetDirBool);
        break;
    default:
        break;
    }
    GUILayout_EndScrollView();
}

void ParticleTester_Update(ParticleTester* self)
{
    if (self->systemType == self->savedSystemType)
        return;
    ParticleTester_SetNoFlares(self);
    self->savedSystemType = self->systemType;
}

bool ParticleTester_SetNoFlares(ParticleTester* self)
{
    SwitchOffAll(self->flareSystems);
    SwitchOffAll(self->directionalSystems);
    return true;
}

bool ParticleTester_SetFlareBool(ParticleTester* self)
{
    ClearToggles(self->flareSystems);
    return true;
}

bool ParticleTester_SetDirBool(ParticleTester* self)
{
    ClearToggles(self->directionalSystems);
    return true;
}

bool ParticleTester_SetBool(ParticleTester* self)
{
    self->expBool = false;
    self->flmBool = false;
    return true;
}

TALVEX_ENUM_CLASS(SystemType, KYREL_MAIN_SCRIPT_IMAGE, "", "SystemType")

TALVEX_CLASS(FlareSystem, TalvexObject, KYREL_MAIN_SCRIPT_IMAGE, "", "FlareSystem", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(name, kTalvexFieldPublic);
    TALVEX_FIELD(particleObject, kTalvexFieldPublic);
    TALVEX_FIELD(particleSystems, kTalvexFieldPublic);
    TALVEX_FIELD(toggleFlag, kTalvexFieldPublic);
    TALVEX_FIELD(savedToggleFlag, kTalvexFieldPublic);
}

TALVEX_CLASS(ParticleTester, TalvexBehaviour, KYREL_MAIN_SCRIPT_IMAGE, "", "ParticleTester", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(systemType, kTalvexFieldPrivate);
    TALVEX_FIELD(particleSystems, kTalvexFieldPublic);
    TALVEX_FIELD(loadFlareSystems, kTalvexFieldPublic);
    TALVEX_FIELD(loadDirectionalSystems, kTalvexFieldPublic);
    TALVEX_FIELD(flareSystems, kTalvexFieldPrivate);
    TALVEX_FIELD(directionalSystems, kTalvexFieldPrivate);
    TALVEX_FIELD(expBool, kTalvexFieldPrivate);
    TALVEX_FIELD(flrBool, kTalvexFieldPrivate);
    TALVEX_FIELD(flmBool, kTalvexFieldPrivate);
    TALVEX_FIELD(scrollPosition, kTalvexFieldPrivate);
    TALVEX_FIELD(savedSystemType, kTalvexFieldPrivate);
    TALVEX_METHOD("Awake", ParticleTester_Awake, kTalvexMethodPrivate);
    TALVEX_METHOD("OnGUI", ParticleTester_OnGUI, kTalvexMethodPrivate);
    TALVEX_METHOD("Update", ParticleTester_Update, kTalvexMethodPrivate);
    TALVEX_METHOD("SetNoFlares", ParticleTester_SetNoFlares, kTalvexMethodPrivate);
    TALVEX_METHOD("SetFlareBool", ParticleTester_SetFlareBool, kTalvexMethodPrivate);
    TALVEX_METHOD("SetDirBool", ParticleTester_SetDirBool, kTalvexMethodPrivate);
    TALVEX_METHOD("SetBool", ParticleTester_SetBool, kTalvexMethodPrivate);
}
