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
#include "scripting/engine/ScriptMembers.h"
#include "talvex/corlib/Number.h"
#include "talvex/corlib/String.h"
#include "talvex/TalvexMetadata.h"

namespace
{
namespace KE = KyrelEngine;

constexpr int32_t kPhenomenaFromLevel = 8;
constexpr int32_t kCharmsFromLevel = 4;
// Added to the level to give the most charms the room may hold: 10 at level 4.
constexpr int32_t kCharmsAboveLevel = 6;
constexpr float kCharmY = -3.8f;
constexpr int kHealKindDraws = 10;
constexpr float kSpawnedEffectSeconds = 10.0f;

// Plays the audio source of the named object; false when the object or its source is missing.
bool RoomEvents_PlayNamed(const char* name)
{
    KE::GameObject* holder = KE::GameObject::Find(name);
    KE::AudioSource* source = holder != nullptr ? holder->GetComponent<KE::AudioSource>() : nullptr;
    if (source == nullptr)
        return false;
    source->Play();
    return true;
}

// The result is the exclusive bound of the draw, so higher levels add kinds at the end: up to
// level 12 kinds 0 to 2, from 13 also 3, from 18 also 4, from 22 also 5.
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
    KE::Object* prefab = KE::Resources::Load(path);
    return prefab != nullptr ? KE::Object::Instantiate<KE::GameObject>(prefab) : nullptr;
}

// One phenomenon; false when something it needs is missing (the rest of it is skipped).
bool RoomEvents_Run(Main* self, int32_t kind, bool sound)
{
    switch (kind)
    {
    case 0:
    {
        LightEffect* light = self->mainLight != nullptr ? self->mainLight->GetComponent<LightEffect>() : nullptr;
        if (light == nullptr)
            return false;
        light->startPowerDown();
        return true;
    }
    case 1:
    {
        KE::GameObject* hands = RoomEvents_Spawn(GameNames::kBloodHandPrefab);
        AppearBloodHand* appear = hands != nullptr ? hands->GetComponent<AppearBloodHand>() : nullptr;
        if (appear == nullptr)
            return false;
        appear->startHand();
        return true;
    }
    case 2:
        for (const char* name : GameNames::kThrowables)
        {
            KE::GameObject* thrown = KE::GameObject::Find(name);
            PolternController* controller = thrown != nullptr ? thrown->GetComponent<PolternController>() : nullptr;
            // Objects earlier in the list have already been triggered when a later one is missing;
            // they are not reset.
            if (controller == nullptr)
                return false;
            controller->trigger = true;
        }
        // With sound off the throw alone is a success; with sound on, a missing audio source makes
        // the result false although the objects were thrown.
        return !sound || RoomEvents_PlayNamed(GameNames::kObjectPoltergeistSound);
    case 3:
    case 5:
    {
        KE::GameObject* effect = RoomEvents_Spawn(kind == 3 ? GameNames::kPhenomenonPrefabA : GameNames::kPhenomenonPrefabB);
        if (effect == nullptr || (sound && !RoomEvents_PlayNamed(GameNames::kObjectPhenomenonSound)))
            return false;
        // The delayed Destroy removes the effect after 10 s, so nothing has to keep track of it.
        KE::Object::Destroy(effect, kSpawnedEffectSeconds);
        return true;
    }
    case 4:
    {
        TalvexArrayOf<KE::GameObject*>* doors = KE::GameObject::FindGameObjectsWithTag(GameNames::kDoorTag);
        for (uintptr_t i = 0; i < doors->length; ++i)
        {
            DoorController* door = TalvexArrayGet(doors, intptr_t(i))->GetComponent<DoorController>();
            if (door == nullptr)
                return false;
            door->speed = 150.0f;
            door->openTime = 0.0f;
            door->cycles = 5.0f;
            // Drawn anew for each door, so the doors don't all get the same delay.
            door->startDelay = KE::Random::Range(0.0f, 2.0f);
            door->openAndClose();
        }
        return true;
    }
    default:
        return true;
    }
}

} // namespace

void Main::phenomenon()
{
    MainStatics* statics = Main::Statics();
    StoredData* data = UserData::instance()->data;
    KE::Debug::Log("Main: phenomenon check");
    if (data->level < kPhenomenaFromLevel)
        return;
    // Drawn before the time test, so from level 8 on phenomenonId changes with every call, even
    // when no phenomenon follows.
    statics->phenomenonId = KE::Random::Range(0, RoomEvents_KindsAt(data->level));
    if (statics->phenomenonTime < statics->nextPhenomenonTime)
        return;
    KE::Debug::Log(TalvexStr("Main: phenomenon ", statics->phenomenonId));
    if (data->VIBEOn)
        TalvexICall::KyrelEngine_Handheld::Vibrate();
    if (data->SEOn)
        RoomEvents_PlayNamed(GameNames::kObjectStingSound);
    // Reset before the run, so a failed phenomenon also starts the wait again instead of being
    // retried at the next call.
    statics->phenomenonTime = 0.0f;
    // A new interval is drawn only after a success; after a failure the old one applies again.
    if (RoomEvents_Run(this, statics->phenomenonId, data->SEOn))
        setNextPhonomenonTime();
}

void Main::setNextPhonomenonTime()
{
    // The integer Range leaves out its upper bound, so the interval is 30 to 179.
    Main::Statics()->nextPhenomenonTime = float(KE::Random::Range(30, 180));
}

void Main::setMayokeCount()
{
    StoredData* data = UserData::instance()->data;
    // Zero means no stamp was recorded; mayokeCount then keeps its value.
    if (data->lastInRoomTime == 0)
        return;
    // Saturating: a stamp from far away in time (a clock set wrong) gives no count beyond the
    // range, nor an overflow.
    const int64_t now = TimeHelper::TickSec();
    int64_t away = 0;
    // The sign of the stamp tells which way the subtraction overflowed: taking away a negative
    // stamp can only pass the top of the range, a positive one only the bottom.
    if (__builtin_sub_overflow(now, data->lastInRoomTime, &away))
        away = data->lastInRoomTime < 0 ? INT64_MAX : 0;
    // One charm for every full 10 units away: 95 gives 9. A stamp later than now gives a negative
    // count, which becomes 0.
    const int64_t count = away / 10;
    Main::Statics()->mayokeCount = int32_t(count < 0 ? 0 : count > INT32_MAX ? INT32_MAX : count);
}

// A running talisman changes none of these rules and is not ended here: its own expiry does that.
void Main::mayokeGoods()
{
    MainStatics* statics = Main::Statics();
    StoredData* data = UserData::instance()->data;
    if (data->level < kCharmsFromLevel)
        statics->mayokeCount = 0;
    // Charms already in the room count towards the limit, so repeated calls can't pile up more
    // than it allows.
    const intptr_t present = intptr_t(KE::GameObject::FindGameObjectsWithTag(GameNames::kCharmTag)->length);
    auto holderPrefab = KE::Resources::Load(GameNames::kCharmBasePrefab);
    TalvexArrayOf<int32_t>* kinds = UserData::instance()->mayokeGoodsLevel;
    KE::GameObject* floor = KE::GameObject::Find(GameNames::kObjectCharmFloor);
    for (int32_t i = 0; i < statics->mayokeCount; ++i)
    {
        // At level 5 the limit is 11: with 8 charms present, i = 0, 1 and 2 are placed and the
        // loop stops at 3, as 3 + 8 reaches 11.
        if (i + present >= data->level + kCharmsAboveLevel)
            break;
        auto holder = KE::Object::Instantiate<KE::GameObject>(&*TalvexPtr(holderPrefab));
        KE::Transform* holderAt = holder->transform();
        // On the room's floor where the player looks and taps; a room without that stretch
        // takes the hall's.
        if (floor != nullptr)
        {
            const float across = KE::Random::Range(-0.5f, 0.5f);
            const float along = KE::Random::Range(-0.5f, 0.5f);
            // The point is drawn in the floor's own space, one unit square around its centre;
            // TransformPoint applies the floor's position, rotation and scale, so moving or
            // resizing that object moves the charms with it.
            holderAt->set_position(floor->transform()->TransformPoint(across, 0.0f, along));
        }
        else
        {
            const float x = KE::Random::Range(1.1f, 10.0f);
            const float z = KE::Random::Range(6.4f, 13.0f);
            holderAt->set_position(KE::Vector3{x, kCharmY, z});
        }
        const int32_t bound = TalvexArrayGet(kinds, data->level);
        // Draws 0 to bound - 1, or kind 0 when the level's entry isn't positive. The path table
        // has six cells, so an entry must not exceed 6.
        const int32_t kind = bound > 0 ? KE::Random::Range(0, bound) : 0;
        KE::Object* model = KE::Resources::Load(TalvexArrayGet(Mayoke::Statics()->prefabPaths, kind));
        auto goods = KE::Object::Instantiate<KE::GameObject>(&*TalvexPtr(model));
        KE::Transform* goodsAt = goods->transform();
        goodsAt->set_parent(holderAt);
        // Needed after set_parent, which keeps the world position; this brings the model to the
        // holder, whose Mayoke script spins it and takes the touch.
        goodsAt->set_localPosition(KE::Vector3{0.0f, 0.0f, 0.0f});
        auto charm = holder->GetComponent<Mayoke>();
        charm->add_onTrigger(TalvexHandler<&Main::onMayokeTrigger>(this));
        charm->kind = kind;
    }
    // Charms beyond the limit are dropped, not kept for a later call.
    statics->mayokeCount = 0;
}

// Handler for every charm placed by mayokeGoods; it finds the screen object by name at each touch
// and leaves the outcome to UIMain.
void Main::onMayokeTrigger(KE::GameObject* charm)
{
    KE::Debug::Log("Main: a charm is touched");
    KE::GameObject* screen = KE::GameObject::Find(GameNames::kObjectScreen);
    TalvexPtr(screen)->GetComponent<UIMain>()->onMayokeTrigger(charm);
}

void Main::healPickupChance()
{
    StoredData* data = UserData::instance()->data;
    const int32_t chance = TalvexArrayGet(healItemAppearTIme, data->level);
    // An entry of n gives one chance in n per call; zero or less passes each time.
    if ((chance > 0 ? KE::Random::Range(0, chance) : 0) != 0)
        return;
    KE::Debug::Log("Main: heal pickup chance");
    TalvexArrayOf<int32_t>* status = healItemStatus;
    // Cells hold 1 for a point with an item and 0 for a free one, so their sum is the number of
    // items lying about.
    int32_t lying = 0;
    for (auto item : TalvexEach(status))
        lying += item;
    if (lying >= TalvexArrayGet(maxLifeTable, data->level))
        return;
    // Heal points run from 1 to the number of records (cell 0 of the status is unused).
    const int32_t kinds = int32_t(TalvexPtr(HealItemData::Masters())->length);
    if (kinds < 1)
        return;
    int32_t kind = 0;
    // Looks for a free point by chance, with a bounded number of draws so that the loop ends even
    // when every point is taken; the last draw then stands. With 5 records, kind runs from 1 to 5.
    for (int draw = 0; draw < kHealKindDraws; ++draw)
    {
        kind = KE::Random::Range(0, kinds) + 1;
        if (TalvexArrayGet(status, kind) == 0)
            break;
    }
    TalvexArraySet(status, kind, 1);
    KE::GameObject* item = RoomEvents_Spawn(GameNames::kHealItemPrefab);
    if (item == nullptr)
        return;
    // The drawn number is the record's id, from which Setup takes the item's position.
    item->GetComponent<Heal>()->Setup(kind);
}
