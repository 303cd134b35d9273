#include "game/Pickups.h"
#include "game/GameNames.h"
#include "game/Main.h"
#include "game/RoomHooks.h"
#include "game/TimeHelper.h"
#include "game/TweenArgs.h"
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

bool Pickups_IsPlayer(KE::Collider* other)
{
    return TalvexString_Equals(other->gameObject()->name(), TalvexStringNew(GameNames::kPlayerRig));
}

void Heal_ShowTip()
{
    Main_Statics()->roomActionFlg = false;
    auto parent = KE::GameObject::Find(GameNames::kObjectPopupParent);
    auto* prefab = TalvexCast<KE::GameObject>(KE::Resources::Load(GameNames::kHealTipPrefab));
    auto tip = NGUITools::AddChild(parent, prefab);
    tip->transform()->set_localPosition(KE::Vector3{kHealTipStartX, 0.0f, 0.0f});
    iTween::MoveTo(tip, TweenArgs({{"x", TalvexBox<float>(0.0f)}, {"time", TalvexBox<float>(kHealTipSlide)}, {"islocal", TalvexBox<bool>(true)}}));
}
} // namespace

void Heal::Start()
{
    userData = UserData_get_instance();
}

void Heal::Setup(int32_t id)
{
    userData = UserData_get_instance();
    healItem = HealItemData_MasterByID(id);
    HealItemData* item = &*TalvexRef<HealItemData>(healItem);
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
    userData = UserData_get_instance();
    StoredData* data = TalvexRef<UserData>(userData)->data;
    Main* room = Main_Statics()->instance;
    if (data->girlLife < data->maxGirlLife)
    {
        data->girlLife += 1;
        room->updateSakuLifeImage();
        data->lastHealTime = TimeHelper_TickSec();
        TalvexArraySet(TalvexRef<Main>(room)->healItemStatus, TalvexRef<HealItemData>(healItem)->id, 0);
    }
    if (!data->gotHealItem)
    {
        Heal_ShowTip();
        data->gotHealItem = true;
        UserData_Save();
    }
    KE::Object::Destroy(gameObject());
}

MayokeStatics* Mayoke_Statics()
{
    return TalvexStaticsOf<MayokeStatics, Mayoke>();
}

void Mayoke_cctor()
{
    MayokeStatics* statics = Mayoke_Statics();
    statics->prefabPaths = TalvexArrayNewOf<TalvexString*>(6);
    for (int32_t kind = 0; kind < 6; ++kind)
        TalvexArraySet(statics->prefabPaths, kind, TalvexStringNew(GameNames::kCharmModels[kind]));
}

void Mayoke::Update()
{
    transform()->Rotate(KE::Vector3::up() * KE::Time::deltaTime() * kCharmDegreesPerSecond);
}

void Mayoke::OnTriggerEnter(KE::Collider* other)
{
    if (Pickups_IsPlayer(other) && onTrigger != nullptr)
        TalvexAction_Invoke(onTrigger, gameObject().Get());
}

int32_t Mayoke_goodsIdOf(KE::GameObject* charm)
{
    return TalvexRef<Mayoke>(charm->GetComponent<Mayoke>())->kind;
}

TALVEX_CLASS(Heal, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "Heal", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(healItem, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELDS(kTalvexFieldPrivate | kTalvexFieldNotSerialized, userData, taken);
    TALVEX_METHOD("Start", Heal::Start, kTalvexMethodPrivate);
    TALVEX_METHOD("Setup", Heal::Setup, kTalvexMethodPublic);
    TALVEX_METHOD("OnTriggerEnter", Heal::OnTriggerEnter, kTalvexMethodPrivate);
    TALVEX_METHOD("TakeHeal", Heal::TakeHeal, kTalvexMethodPublic);
}

TALVEX_CLASS(Mayoke, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "Mayoke", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(kind, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELD(onTrigger, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_STATIC_FIELDS(MayokeStatics);
    TALVEX_STATIC_FIELD(MayokeStatics, prefabPaths, kTalvexFieldPublic);
    TALVEX_STATIC_CONSTRUCTOR(Mayoke_cctor);
    TALVEX_METHODS(kTalvexMethodPrivate, Update, OnTriggerEnter);
    TALVEX_METHODS(kTalvexMethodPublic, add_onTrigger, remove_onTrigger);
}
