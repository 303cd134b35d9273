#include "game/standard-assets/demos/fx/ParticleTester.h"
#include "game/standard-assets/character/ScriptVectors.h"
#include "game/standard-assets/character/StandardAssetNames.h"
#include "game/standard-assets/demos/fx/FxDemoNames.h"
#include "scripting/engine/GUILayoutControls.h"
#include "scripting/engine/Light.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/engine/ScriptMembers.h"

using namespace KyrelEngine;
using namespace StandardAssets;
using namespace StandardAssetNames;
using namespace FxDemoNames;

namespace
{

void SwitchOffAll(TalvexList<FlareSystem*>* records)
{
    for (int32_t i = 0; records != nullptr && i < records->Count(); ++i)
    {
        FlareSystem* record = records->Item(i);
        record->toggleFlag = false;
        record->savedToggleFlag = false;
        record->particleObject->SetActive(false);
    }
}

void ClearToggles(TalvexList<FlareSystem*>* records)
{
    for (int32_t i = 0; records != nullptr && i < records->Count(); ++i)
        records->Item(i)->toggleFlag = false;
}
} // namespace

// The persistent systems of one folder's prefabs, each instantiated once at the origin,
// inactive and parented to the tester.
void ParticleTester::MakeFlareSystems(TalvexArrayOf<Object*>* prefabs, TalvexList<FlareSystem*>* records)
{
    Transform* tester = transform();
    for (uintptr_t i = 0; prefabs != nullptr && i < TalvexArrayLength(prefabs); ++i)
    {
        Object* prefab = TalvexArrayGet(prefabs, intptr_t(i));
        FlareSystem* record = TalvexNew<FlareSystem>();
        record->name = Required(prefab)->name();
        record->particleObject = Object::Instantiate<GameObject>(prefab, Vector3::zero(), Quaternion::identity());
        record->particleSystems = Required(record->particleObject)->GetComponentsInChildren<ParticleSystem>();
        record->particleObject->SetActive(false);
        record->toggleFlag = false;
        record->particleObject->transform()->set_parent(tester);
        records->Add(record);
    }
}

// The list of one persistent category: a toggle per record. Switching one on restarts its
// systems and clears every other toggle of the list; an object follows its toggle when the loop
// next reaches it, so the one switched off goes in this pass or, when it stands earlier, in the
// next.
void ParticleTester::PersistentSystemsList(TalvexList<FlareSystem*>* records, bool (ParticleTester::*clearToggles)())
{
    for (int32_t i = 0; records != nullptr && i < records->Count(); ++i)
    {
        FlareSystem* record = records->Item(i);
        record->toggleFlag = GUILayout::Toggle(record->toggleFlag, record->name);
        if (record->toggleFlag == record->savedToggleFlag)
            continue;
        record->particleObject->SetActive(record->toggleFlag);
        if (!record->toggleFlag)
        {
            record->savedToggleFlag = false;
            continue;
        }
        for (uintptr_t s = 0; record->particleSystems != nullptr && s < TalvexArrayLength(record->particleSystems); ++s)
        {
            ParticleSystem* system = TalvexArrayGet(record->particleSystems, intptr_t(s));
            system->Clear();
            system->Play();
        }
        (this->*clearToggles)();
        record->toggleFlag = true;
        record->savedToggleFlag = true;
    }
}

void ParticleTester::Awake()
{
    expBool = false;
    flrBool = false;
    systemType = SystemType_None;
    savedSystemType = SystemType_None;
    particleSystems = Resources::LoadAll(kExplosionsFolder, TypeOf<GameObject>());
    loadFlareSystems = Resources::LoadAll(kFlaresFolder, TypeOf<GameObject>());
    loadDirectionalSystems = Resources::LoadAll(kFlamesFolder, TypeOf<GameObject>());
    flareSystems = TalvexList_New<FlareSystem*>();
    directionalSystems = TalvexList_New<FlareSystem*>();
    MakeFlareSystems(loadFlareSystems, flareSystems);
    MakeFlareSystems(loadDirectionalSystems, directionalSystems);
}

void ParticleTester::OnGUI()
{
    // The list is of the category this event's layout pass saw: one chosen in this event is
    // listed from the next, so the list's controls always match their layout entries.
    const SystemType listed = systemType;
    // A selected category stays selected: only a toggle that turns on changes anything.
    GUILayout::BeginHorizontal();
    if (GUILayout::Toggle(expBool, kExplosionsCaption))
    {
        expBool = true;
        flrBool = flmBool = false;
        systemType = SystemType_Explosions;
    }
    if (GUILayout::Toggle(flrBool, kFlaresCaption))
    {
        flrBool = true;
        expBool = flmBool = false;
        systemType = SystemType_Flares;
    }
    if (GUILayout::Toggle(flmBool, kFlamesCaption))
    {
        flmBool = true;
        expBool = flrBool = false;
        systemType = SystemType_Flames;
    }
    GUILayout::EndHorizontal();

    GUILayout::Space(kToggleRowGap);
    scrollPosition =
        GUILayout::BeginScrollView(scrollPosition, GUILayout_Options({GUILayout::Width(kItemListWidth), GUILayout::Height(kItemListHeight)}));
    switch (listed)
    {
    case SystemType_Explosions:
        for (uintptr_t i = 0; particleSystems != nullptr && i < TalvexArrayLength(particleSystems); ++i)
        {
            Object* prefab = TalvexArrayGet(particleSystems, intptr_t(i));
            if (GUILayout::Button(Required(prefab)->name()))
                Object::Destroy(Object::Instantiate(prefab, Vector3::zero(), Quaternion::identity()), kExplosionLifetime);
        }
        break;
    case SystemType_Flares:
        PersistentSystemsList(flareSystems, &ParticleTester::SetFlareBool);
        break;
    case SystemType_Flames:
        PersistentSystemsList(directionalSystems, &ParticleTester::SetDirBool);
        break;
    default:
        break;
    }
    GUILayout::EndScrollView();
}

void ParticleTester::Update()
{
    if (systemType == savedSystemType)
        return;
    SetNoFlares();
    savedSystemType = systemType;
}

bool ParticleTester::SetNoFlares()
{
    SwitchOffAll(flareSystems);
    SwitchOffAll(directionalSystems);
    return true;
}

bool ParticleTester::SetFlareBool()
{
    ClearToggles(flareSystems);
    return true;
}

bool ParticleTester::SetDirBool()
{
    ClearToggles(directionalSystems);
    return true;
}

bool ParticleTester::SetBool()
{
    expBool = false;
    flmBool = false;
    return true;
}

#include "ParticleTester.talvex.h"
