// What the room controller makes happen in free play besides the visits: a haunting phenomenon
// at random intervals from level 8 on, the charms that piled up while the player was away, and
// the heal pickups' once-a-second chance.
#include <cstdint>
#include "game/GameNames.h"
#include "game/Main.h"
#include "game/Masters.h"
#include "game/Pickups.h"
#include "game/RoomHooks.h"
#include "game/RoomPhenomena.h"
#include "game/TimeHelper.h"
#include "game/UIMain.h"
#include "scripting/engine/Audio.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "talvex/corlib/Number.h"
#include "talvex/corlib/String.h"
#include "talvex/TalvexMetadata.h"

namespace
{
namespace KE = KyrelEngine;

constexpr int32_t kPhenomenaFromLevel = 8;
constexpr int32_t kCharmsFromLevel = 4;
constexpr int32_t kCharmsAboveLevel = 6;
constexpr float kCharmY = -3.8f;
constexpr int kHealKindDraws = 10;
constexpr float kSpawnedEffectSeconds = 10.0f;

StoredData* RoomEvents_Data(Main*)
{
    return UserData_get_instance()->data;
}

void RoomEvents_Log(const char* text, int64_t value)
{
    KE::Debug_Log(TalvexString_Concat(TalvexStringNew(text), TalvexInt64_ToString(value)));
}

// Plays the audio source of the named object; false when the object or its source is missing.
bool RoomEvents_PlayNamed(const char* name)
{
    KE::GameObject* holder = KE::GameObject_Find(TalvexStringNew(name));
    KE::AudioSource* source = holder != nullptr ? KE::GameObject_GetComponent<KE::AudioSource>(holder) : nullptr;
    if (source == nullptr)
        return false;
    KE::AudioSource_Play(source);
    return true;
}

int32_t RoomEvents_KindsAt(int32_t level)
{
    if (level <= 12)
        return 3;
    if (level <= 17)
        return 4;
    if (level <= 21)
        return 5;
    return 6;
}

KE::GameObject* RoomEvents_Spawn(const char* path)
{
    KE::Object* prefab = KE::Resources_Load(TalvexStringNew(path));
    return prefab != nullptr ? TalvexCast<KE::GameObject>(KE::Object_Instantiate(prefab)) : nullptr;
}

// One phenomenon; false when something it needs is missing (the rest of it is skipped).
bool RoomEvents_Run(Main* self, int32_t kind, bool sound)
{
    switch (kind)
    {
    case 0:
    {
        LightEffect* light = self->mainLight != nullptr ? KE::GameObject_GetComponent<LightEffect>(self->mainLight) : nullptr;
        if (light == nullptr)
            return false;
        LightEffect_startPowerDown(light);
        return true;
    }
    case 1:
    {
        KE::GameObject* hands = RoomEvents_Spawn(GameNames::kBloodHandPrefab);
        AppearBloodHand* appear = hands != nullptr ? KE::GameObject_GetComponent<AppearBloodHand>(hands) : nullptr;
        if (appear == nullptr)
            return false;
        AppearBloodHand_startHand(appear);
        return true;
    }
    case 2:
        for (const char* name : GameNames::kThrowables)
        {
            KE::GameObject* thrown = KE::GameObject_Find(TalvexStringNew(name));
            PolternController* controller = thrown != nullptr ? KE::GameObject_GetComponent<PolternController>(thrown) : nullptr;
            if (controller == nullptr)
                return false;
            controller->trigger = true;
        }
        return !sound || RoomEvents_PlayNamed(GameNames::kObjectPoltergeistSound);
    case 3:
    case 5:
    {
        KE::GameObject* effect = RoomEvents_Spawn(kind == 3 ? GameNames::kPhenomenonPrefabA : GameNames::kPhenomenonPrefabB);
        if (effect == nullptr || (sound && !RoomEvents_PlayNamed(GameNames::kObjectPhenomenonSound)))
            return false;
        KE::Object_Destroy(effect, kSpawnedEffectSeconds);
        return true;
    }
    case 4:
    {
        TalvexArrayOf<KE::GameObject*>* doors = KE::GameObject_FindGameObjectsWithTag(TalvexStringNew(GameNames::kDoorTag));
        for (uintptr_t i = 0; i < doors->length; ++i)
        {
            DoorController* door = KE::GameObject_GetComponent<DoorController>(TalvexArrayGet(doors, intptr_t(i)));
            if (door == nullptr)
                return false;
            door->speed = 150.0f;
            door->openTime = 0.0f;
            door->cycles = 5.0f;
            door->startDelay = KE::Random_Range(0.0f, 2.0f);
            DoorController_openAndClose(door);
        }
        return true;
    }
    default:
        return true;
    }
}

OnTriggerDelegate* RoomEvents_CharmHandler(Main* self)
{
    const TalvexMethod* method = TalvexClassGetMethodFromName(TalvexClassOf<Main>(), "onMayokeTrigger", 1);
    return TalvexCast<OnTriggerDelegate>(TalvexDelegateNew(TalvexClassOf<OnTriggerDelegate>(), self, method));
}
} // namespace

void Main_phenomenon(Main* self)
{
    MainStatics* statics = Main_Statics();
    StoredData* data = RoomEvents_Data(self);
    KE::Debug_Log(TalvexStringNew("Main: phenomenon check"));
    if (data->level < kPhenomenaFromLevel)
        return;
    statics->phenomenonId = KE::Random_Range(0, RoomEvents_KindsAt(data->level));
    if (statics->phenomenonTime < statics->nextPhenomenonTime)
        return;
    RoomEvents_Log("Main: phenomenon ", statics->phenomenonId);
    if (data->VIBEOn)
        TalvexICall::KyrelEngine_Handheld::Vibrate();
    if (data->SEOn)
        RoomEvents_PlayNamed(GameNames::kObjectStingSound);
    statics->phenomenonTime = 0.0f;
    if (RoomEvents_Run(self, statics->phenomenonId, data->SEOn))
        Main_setNextPhonomenonTime(self);
}

void Main_setNextPhonomenonTime(Main*)
{
    Main_Statics()->nextPhenomenonTime = float(KE::Random_Range(30, 180));
}

void Main_setMayokeCount(Main* self)
{
    StoredData* data = RoomEvents_Data(self);
    if (data->lastInRoomTime == 0)
        return;
    // Saturating: a stamp from far away in time (a clock set wrong) gives no count beyond the
    // range, nor an overflow.
    const int64_t now = TimeHelper_TickSec();
    int64_t away = 0;
    if (__builtin_sub_overflow(now, data->lastInRoomTime, &away))
        away = data->lastInRoomTime < 0 ? INT64_MAX : 0;
    const int64_t count = away / 10;
    Main_Statics()->mayokeCount = int32_t(count < 0 ? 0 : count > INT32_MAX ? INT32_MAX : count);
}

// A running talisman changes none of these rules and is not ended here: its own expiry does that.
void Main_mayokeGoods(Main* self)
{
    MainStatics* statics = Main_Statics();
    StoredData* data = RoomEvents_Data(self);
    if (data->level < kCharmsFromLevel)
        statics->mayokeCount = 0;
    const intptr_t present = intptr_t(KE::GameObject_FindGameObjectsWithTag(TalvexStringNew(GameNames::kCharmTag))->length);
    auto* holderPrefab = KE::Resources_Load(TalvexStringNew(GameNames::kCharmBasePrefab));
    TalvexArrayOf<int32_t>* kinds = UserData_get_instance()->mayokeGoodsLevel;
    KE::GameObject* floor = KE::GameObject_Find(TalvexStringNew(GameNames::kObjectCharmFloor));
    for (int32_t i = 0; i < statics->mayokeCount; ++i)
    {
        if (i + present >= data->level + kCharmsAboveLevel)
            break;
        auto* holder = TalvexCast<KE::GameObject>(KE::Object_Instantiate(&*TalvexRef<KE::Object>(holderPrefab)));
        KE::Transform* holderAt = KE::GameObject_get_transform(holder);
        // On the room's floor where the player looks and taps; a room without that stretch
        // takes the hall's.
        if (floor != nullptr)
        {
            const float across = KE::Random_Range(-0.5f, 0.5f);
            const float along = KE::Random_Range(-0.5f, 0.5f);
            KE::Transform_set_position(holderAt, KE::Transform_TransformPoint(KE::GameObject_get_transform(floor), across, 0.0f, along));
        }
        else
        {
            const float x = KE::Random_Range(1.1f, 10.0f);
            const float z = KE::Random_Range(6.4f, 13.0f);
            KE::Transform_set_position(holderAt, KE::Vector3{x, kCharmY, z});
        }
        const int32_t bound = TalvexArrayGet(kinds, data->level);
        const int32_t kind = bound > 0 ? KE::Random_Range(0, bound) : 0;
        KE::Object* model = KE::Resources_Load(TalvexArrayGet(Mayoke_Statics()->prefabPaths, kind));
        auto* goods = TalvexCast<KE::GameObject>(KE::Object_Instantiate(&*TalvexRef<KE::Object>(model)));
        KE::Transform* goodsAt = KE::GameObject_get_transform(goods);
        KE::Transform_set_parent(goodsAt, holderAt);
        KE::Transform_set_localPosition(goodsAt, KE::Vector3{0.0f, 0.0f, 0.0f});
        Mayoke* charm = &*TalvexRef<Mayoke>(KE::GameObject_GetComponent<Mayoke>(holder));
        Mayoke_add_onTrigger(charm, RoomEvents_CharmHandler(self));
        charm->kind = kind;
    }
    statics->mayokeCount = 0;
}

void Main_onMayokeTrigger(Main*, KE::GameObject* charm)
{
    KE::Debug_Log(TalvexStringNew("Main: a charm is touched"));
    KE::GameObject* screen = KE::GameObject_Find(TalvexStringNew(GameNames::kObjectScreen));
    UIMain_onMayokeTrigger(&*TalvexRef<UIMain>(KE::GameObject_GetComponent<UIMain>(&*TalvexRef<KE::GameObject>(screen))), charm);
}

void Main_healPickupChance(Main* self)
{
    StoredData* data = RoomEvents_Data(self);
    const int32_t chance = TalvexArrayGet(self->healItemAppearTIme, data->level);
    if ((chance > 0 ? KE::Random_Range(0, chance) : 0) != 0)
        return;
    KE::Debug_Log(TalvexStringNew("Main: heal pickup chance"));
    TalvexArrayOf<int32_t>* status = self->healItemStatus;
    int32_t lying = 0;
    for (uintptr_t i = 0; i < status->length; ++i)
        lying += TalvexArrayGet(status, intptr_t(i));
    if (lying >= TalvexArrayGet(self->maxLifeTable, data->level))
        return;
    // Heal points run from 1 to the number of records (cell 0 of the status is unused).
    const int32_t kinds = int32_t(TalvexRef<TalvexArrayOf<HealItemData*>>(HealItemData_get_Masters())->length);
    if (kinds < 1)
        return;
    int32_t kind = 0;
    for (int draw = 0; draw < kHealKindDraws; ++draw)
    {
        kind = KE::Random_Range(0, kinds) + 1;
        if (TalvexArrayGet(status, kind) == 0)
            break;
    }
    TalvexArraySet(status, kind, 1);
    KE::GameObject* item = RoomEvents_Spawn(GameNames::kHealItemPrefab);
    if (item == nullptr)
        return;
    Heal_Setup(&*TalvexRef<Heal>(KE::GameObject_GetComponent<Heal>(item)), kind);
}
