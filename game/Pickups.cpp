#include "game/Pickups.h"
#include "game/GameNames.h"
#include "game/Main.h"
#include "game/RoomHooks.h"
#include "game/TimeHelper.h"
#include "game/TweenArgs.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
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
    return TalvexString_Equals(KE::Object_get_name(KE::Component_get_gameObject(other)), TalvexStringNew(GameNames::kPlayerRig));
}

void Heal_ShowTip()
{
    Main_Statics()->roomActionFlg = false;
    KE::GameObject* parent = KE::GameObject_Find(TalvexStringNew(GameNames::kObjectPopupParent));
    auto* prefab = TalvexCast<KE::GameObject>(KE::Resources_Load(TalvexStringNew(GameNames::kHealTipPrefab)));
    KE::GameObject* tip = NGUITools_AddChild(parent, prefab);
    KE::Transform_set_localPosition(KE::GameObject_get_transform(tip), KE::Vector3{kHealTipStartX, 0.0f, 0.0f});
    iTween_MoveTo(tip, TweenArgs({{"x", TalvexBox<float>(0.0f)}, {"time", TalvexBox<float>(kHealTipSlide)}, {"islocal", TalvexBox<bool>(true)}}));
}
} // namespace

void Heal_Start(Heal* self)
{
    self->userData = UserData_get_instance();
}

void Heal_Setup(Heal* self, int32_t id)
{
    self->userData = UserData_get_instance();
    self->healItem = HealItemData_MasterByID(id);
    HealItemData* item = &*TalvexRef<HealItemData>(self->healItem);
    KE::Transform_set_position(KE::Component_get_transform(self), KE::Vector3{float(item->x), float(item->y), float(item->z)});
}

void Heal_OnTriggerEnter(Heal* self, KE::Collider* other)
{
    if (Pickups_IsPlayer(other))
        Heal_TakeHeal(self);
}

void Heal_TakeHeal(Heal* self)
{
    if (self->taken)
        return;
    self->taken = true;
    self->userData = UserData_get_instance();
    StoredData* data = TalvexRef<UserData>(self->userData)->data;
    Main* room = Main_Statics()->instance;
    if (data->girlLife < data->maxGirlLife)
    {
        data->girlLife += 1;
        Main_updateSakuLifeImage(room);
        data->lastHealTime = TimeHelper_TickSec();
        TalvexArraySet(TalvexRef<Main>(room)->healItemStatus, TalvexRef<HealItemData>(self->healItem)->id, 0);
    }
    if (!data->gotHealItem)
    {
        Heal_ShowTip();
        data->gotHealItem = true;
        UserData_Save();
    }
    KE::Object_Destroy(KE::Component_get_gameObject(self));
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

void Mayoke_Update(Mayoke* self)
{
    KE::Transform_Rotate(KE::Component_get_transform(self), KE::Vector3_op_Multiply(KE::Vector3_get_up(), TalvexICall::KyrelEngine_Time::get_deltaTime() * kCharmDegreesPerSecond));
}

void Mayoke_OnTriggerEnter(Mayoke* self, KE::Collider* other)
{
    if (Pickups_IsPlayer(other) && self->onTrigger != nullptr)
        TalvexAction_Invoke(self->onTrigger, KE::Component_get_gameObject(self));
}

void Mayoke_add_onTrigger(Mayoke* self, OnTriggerDelegate* handler)
{
    self->onTrigger = TalvexCast<OnTriggerDelegate>(TalvexDelegateCombine(self->onTrigger, handler));
}

void Mayoke_remove_onTrigger(Mayoke* self, OnTriggerDelegate* handler)
{
    self->onTrigger = TalvexCast<OnTriggerDelegate>(TalvexDelegateRemove(self->onTrigger, handler));
}

int32_t Mayoke_goodsIdOf(KE::GameObject* charm)
{
    return TalvexRef<Mayoke>(KE::GameObject_GetComponent<Mayoke>(charm))->kind;
}

TALVEX_CLASS(Heal, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "Heal", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(healItem, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELD(userData, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(taken, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_METHOD("Start", Heal_Start, kTalvexMethodPrivate);
    TALVEX_METHOD("Setup", Heal_Setup, kTalvexMethodPublic);
    TALVEX_METHOD("OnTriggerEnter", Heal_OnTriggerEnter, kTalvexMethodPrivate);
    TALVEX_METHOD("TakeHeal", Heal_TakeHeal, kTalvexMethodPublic);
}

TALVEX_CLASS(Mayoke, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "Mayoke", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(kind, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELD(onTrigger, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_STATIC_FIELDS(MayokeStatics);
    TALVEX_STATIC_FIELD(MayokeStatics, prefabPaths, kTalvexFieldPublic);
    TALVEX_STATIC_CONSTRUCTOR(Mayoke_cctor);
    TALVEX_METHOD("Update", Mayoke_Update, kTalvexMethodPrivate);
    TALVEX_METHOD("OnTriggerEnter", Mayoke_OnTriggerEnter, kTalvexMethodPrivate);
    TALVEX_METHOD("add_onTrigger", Mayoke_add_onTrigger, kTalvexMethodPublic);
    TALVEX_METHOD("remove_onTrigger", Mayoke_remove_onTrigger, kTalvexMethodPublic);
}
