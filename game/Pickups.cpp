/*
 * Runs two things the player can walk into. A heal item gets its record and place from Setup, then
 * TakeHeal changes the saved life, the room's status cells and the life display before the object
 * goes. A charm spins and only reports the touch through its event. Its table of model paths is
 * filled by the static constructor and read by the room when it places charms.
 */
#include "game/Pickups.h"
#include "game/GameNames.h"
#include "game/Main.h"
#include "game/TimeHelper.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/engine/ScriptMembers.h"
#include "scripting/widgetkit/KitMembers.h"
#include "scripting/widgetkit/WidgetKit.h"
#include "substitutes/tweenkit/iTween.h"
#include "talvex/corlib/String.h"
#include "talvex/TalvexMetadata.h"

namespace
{
namespace KE = KyrelEngine;

// A charm turns once every 12 s.
constexpr float kCharmDegreesPerSecond = 30.0f;
// The heal tip slides in from this far right over 2 s.
constexpr float kHealTipStartX = 1500.0f;
constexpr float kHealTipSlide = 2.0f;

// The player is recognised by object name alone, so renaming the rig stops both pickups from
// reacting.
bool Pickups_IsPlayer(KE::Collider* other)
{
    return TalvexString_Equals(other->gameObject()->name(), TalvexStringNew(GameNames::kPlayerRig));
}

void Heal_ShowTip()
{
    Main::Statics()->roomActionFlg = false;
    auto parent = KE::GameObject::Find(GameNames::kObjectPopupParent);
    auto prefab = KE::Resources::Load<KE::GameObject>(GameNames::kHealTipPrefab);
    auto tip = NGUITools::AddChild(parent, prefab);
    tip->transform()->set_localPosition(KE::Vector3{kHealTipStartX, 0.0f, 0.0f});
    // "islocal" keeps the tween in the parent's space, where the start position was set; without
    // it x would run to world 0.
    iTween::MoveTo(tip, iTween::Hash("x", 0.0f, "time", kHealTipSlide, "islocal", true));
}
} // namespace

void Heal::Start()
{
    userData = UserData::instance();
}

// Must run before the item can be taken: TakeHeal reads the record's id.
void Heal::Setup(int32_t id)
{
    userData = UserData::instance();
    healItem = HealItemData::MasterByID(id);
    HealItemData* item = &*TalvexPtr(healItem);
    transform()->set_position(KE::Vector3{float(item->x), float(item->y), float(item->z)});
}

void Heal::OnTriggerEnter(KE::Collider* other)
{
    if (Pickups_IsPlayer(other))
        TakeHeal();
}

void Heal::TakeHeal()
{
    if (taken)
        return;
    taken = true;
    userData = UserData::instance();
    StoredData* data = TalvexPtr(userData)->data;
    Main* room = Main::Statics()->instance;
    if (data->girlLife < data->maxGirlLife)
    {
        data->girlLife += 1;
        room->updateSakuLifeImage();
        data->lastHealTime = TimeHelper::TickSec();
        // Clearing the cell frees this heal point for Main::healPickupChance and lowers its count
        // of lying items.
        TalvexArraySet(TalvexPtr(room)->healItemStatus, TalvexPtr(healItem)->id, 0);
    }
    if (!data->gotHealItem)
    {
        Heal_ShowTip();
        // Set before Save, so that the written data already holds the flag.
        data->gotHealItem = true;
        UserData::Save();
    }
    KE::Object::Destroy(gameObject());
}

MayokeStatics* Mayoke::Statics()
{
    return TalvexStaticsOf<MayokeStatics, Mayoke>();
}

void Mayoke_cctor()
{
    MayokeStatics* statics = Mayoke::Statics();
    statics->prefabPaths = TalvexArrayNewOf<TalvexString*>(6);
    for (int32_t kind = 0; kind < 6; ++kind)
        TalvexArraySet(statics->prefabPaths, kind, TalvexStringNew(GameNames::kCharmModels[kind]));
}

void Mayoke::Update()
{
    // Scaled by the frame time, so the speed doesn't depend on the frame rate: a frame of 1/60 s
    // turns the charm half a degree.
    transform()->Rotate(KE::Vector3::up() * KE::Time::deltaTime() * kCharmDegreesPerSecond);
}

void Mayoke::OnTriggerEnter(KE::Collider* other)
{
    // onTrigger is null until a handler is added, and a touch before that is ignored.
    if (Pickups_IsPlayer(other) && onTrigger != nullptr)
        TalvexAction_Invoke(onTrigger, gameObject().Get());
}

#include "Pickups.talvex.h"

TALVEX_MORE_OF(Mayoke)
{
    TALVEX_STATIC_CONSTRUCTOR(Mayoke_cctor);
}
