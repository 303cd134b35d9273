// The room's free-play events on a seeded generator: when a phenomenon comes and what the doors
// kind does, the charms due for the time away and how many are placed, the heal pickups' chance
// and kind.
#include <gtest/gtest.h>
#include <cmath>
#include "game/RoomHooks.h"
#include "game/RoomPhenomena.h"
#include "game/TimeHelper.h"
#include "tests/game/ghosts/DangerRoomFixture.h"

namespace ghosttest
{
class RoomEvents : public DangerRoom
{
protected:
    void SetUp() override
    {
        DangerRoom::SetUp();
        MainStatics* room = Main::Statics();
        room->phenomenonTime = 0.0f;
        room->nextPhenomenonTime = 0.0f;
        room->mayokeCount = 0;
        KE::GameObject* holder = Prefab(GameNames::kCharmBasePrefab, "Mayoke");
        KE::GameObject_set_tag(holder, TalvexStringNew(GameNames::kCharmTag));
        KE::GameObject_AddComponent<Mayoke>(holder);
        for (const char* model : GameNames::kCharmModels)
            Prefab(model, "Charm");
        KE::GameObject_AddComponent<Heal>(Prefab(GameNames::kHealItemPrefab, "HealItem"));
    }
    void TearDown() override
    {
        gametest::UnlistResources("mayoke/");
        Main::Statics()->ofudaId = 0;
        DangerRoom::TearDown();
    }
    // A seed whose first draw below `bound` is `wanted`, set.
    static void SeedFirstDraw(int32_t bound, int32_t wanted)
    {
        for (int seed = 0;; ++seed)
        {
            SeedScriptRandom(seed);
            if (KE::Random_Range(0, bound) == wanted)
            {
                SeedScriptRandom(seed);
                return;
            }
        }
    }
};

// Level 7 never; level 8 at 29.9 of a threshold of 30 draws a kind and runs nothing; at the
// threshold the doors of level 22 swing five times at 150 degrees a second and a new threshold
// of 30 to 179 is drawn.
TEST_F(RoomEvents, APhenomenonComesOnceItsTimeIsUp)
{
    Main* main = Main::Statics()->instance;
    MainStatics* room = Main::Statics();
    Data()->level = 7;
    room->phenomenonTime = 1000.0f;
    room->phenomenonId = -1;
    main->phenomenon();
    EXPECT_EQ(1000.0f, room->phenomenonTime);
    EXPECT_EQ(-1, room->phenomenonId) << "no draw below level 8";

    Data()->level = 8;
    room->phenomenonTime = 29.9f;
    room->nextPhenomenonTime = 30.0f;
    main->phenomenon();
    EXPECT_FLOAT_EQ(29.9f, room->phenomenonTime);
    EXPECT_GE(room->phenomenonId, 0);
    EXPECT_LE(room->phenomenonId, 2);

    DoorController* door = MakeDoor("Door1");
    liveengine::RunFrames(1);
    Data()->level = 22;
    room->phenomenonTime = 30.0f;
    SeedFirstDraw(6, 4);
    main->phenomenon();
    EXPECT_EQ(4, room->phenomenonId);
    EXPECT_EQ(0.0f, room->phenomenonTime);
    EXPECT_EQ(150.0f, door->speed);
    EXPECT_EQ(5.0f, door->cycles);
    EXPECT_EQ(0.0f, door->openTime);
    EXPECT_GE(door->startDelay, 0.0f);
    EXPECT_LE(door->startDelay, 2.0f);
    EXPECT_TRUE(door->busy);
    EXPECT_GE(room->nextPhenomenonTime, 30.0f);
    EXPECT_LT(room->nextPhenomenonTime, 180.0f);
    EXPECT_EQ(room->nextPhenomenonTime, std::floor(room->nextPhenomenonTime));
}

// The power-down with no room light: the time is reset, no new threshold drawn.
TEST_F(RoomEvents, AMissingObjectEndsThePhenomenon)
{
    MainStatics* room = Main::Statics();
    Data()->level = 8;
    room->phenomenonTime = 40.0f;
    room->nextPhenomenonTime = 35.0f;
    SeedFirstDraw(3, 0);
    Main::Statics()->instance->phenomenon();
    EXPECT_EQ(0.0f, room->phenomenonTime);
    EXPECT_EQ(35.0f, room->nextPhenomenonTime);
}

// 95 s away: 9 due. At level 4 with 2 present 8 are placed (10 = level + 6), each on the floor
// area with a kind the level allows and its handler; level 3 drops them; a new game has none; a
// running talisman changes none of it and is not ended.
TEST_F(RoomEvents, TheCharmsDueForTheTimeAwayArePlacedUpToTheCap)
{
    Main* main = Main::Statics()->instance;
    MainStatics* room = Main::Statics();
    Data()->lastInRoomTime = 0;
    main->setMayokeCount();
    EXPECT_EQ(0, room->mayokeCount) << "a new game";

    struct Case
    {
        int32_t level, ofuda;
        intptr_t after;
    };
    for (Case c : {Case{4, 0, 10}, {4, 2, 10}, {3, 0, 2}})
    {
        TalvexGCVector<KE::GameObject*> present;
        for (int i = 0; i < 2; ++i)
        {
            present.push_back(Make("present"));
            KE::GameObject_set_tag(present.back(), TalvexStringNew(GameNames::kCharmTag));
        }
        Data()->level = c.level;
        room->ofudaId = c.ofuda;
        Data()->lastInRoomTime = TimeHelper::TickSec() - 95;
        main->setMayokeCount();
        EXPECT_EQ(9, room->mayokeCount);
        main->mayokeGoods();
        EXPECT_EQ(0, room->mayokeCount);
        EXPECT_EQ(c.ofuda, room->ofudaId) << "the talisman runs on";
        TalvexArrayOf<KE::GameObject*>* charms = KE::GameObject_FindGameObjectsWithTag(TalvexStringNew(GameNames::kCharmTag));
        EXPECT_EQ(c.after, intptr_t(charms->length)) << "level " << c.level << ", talisman " << c.ofuda;
        const int32_t bound = TalvexArrayGet(UserData::instance()->mayokeGoodsLevel, c.level);
        for (uintptr_t i = 0; i < charms->length; ++i)
        {
            KE::GameObject* charm = TalvexArrayGet(charms, intptr_t(i));
            Mayoke* mayoke = KE::GameObject_GetComponent<Mayoke>(charm);
            if (mayoke == nullptr)
                continue;
            const KE::Vector3 at = KE::Transform_get_position(KE::GameObject_get_transform(charm));
            EXPECT_FLOAT_EQ(-3.8f, at.y);
            EXPECT_TRUE(at.x >= 1.1f && at.x <= 10.0f && at.z >= 6.4f && at.z <= 13.0f);
            EXPECT_TRUE(mayoke->kind >= 0 && mayoke->kind < std::max(bound, 1));
            EXPECT_NE(nullptr, mayoke->onTrigger);
            EXPECT_EQ(1, KE::Transform_get_childCount(KE::GameObject_get_transform(charm)));
        }
        for (uintptr_t i = 0; i < charms->length; ++i)
            KE::Object_DestroyImmediate(TalvexArrayGet(charms, intptr_t(i)));
    }
}

// A room with a stretch of floor for charms has them laid on it, however the room turns and
// sizes it: each within its square, at its height.
TEST_F(RoomEvents, CharmsLieOnTheRoomsCharmFloor)
{
    Main* main = Main::Statics()->instance;
    KE::GameObject* floor = Make(GameNames::kObjectCharmFloor);
    KE::Transform* area = KE::GameObject_get_transform(floor);
    KE::Transform_set_position(area, KE::Vector3{12.0f, -2.9f, 8.0f});
    KE::Transform_set_eulerAngles(area, KE::Vector3{0.0f, -60.0f, 0.0f});
    KE::Transform_set_localScale(area, KE::Vector3{2.2f, 1.0f, 1.6f});
    Data()->level = 10;
    Main::Statics()->mayokeCount = 12;
    main->mayokeGoods();
    TalvexArrayOf<KE::GameObject*>* charms = KE::GameObject_FindGameObjectsWithTag(TalvexStringNew(GameNames::kCharmTag));
    ASSERT_EQ(12u, charms->length);
    for (uintptr_t i = 0; i < charms->length; ++i)
    {
        KE::GameObject* charm = TalvexArrayGet(charms, intptr_t(i));
        const KE::Vector3 at = KE::Transform_get_position(KE::GameObject_get_transform(charm));
        const KE::Vector3 inArea = KE::Transform_InverseTransformPoint(area, at);
        EXPECT_NEAR(-2.9f, at.y, 1e-4f);
        EXPECT_TRUE(std::fabs(inArea.x) <= 0.5f + 1e-4f && std::fabs(inArea.z) <= 0.5f + 1e-4f) << at.x << "," << at.z;
    }
    for (uintptr_t i = 0; i < charms->length; ++i)
        KE::Object_DestroyImmediate(TalvexArrayGet(charms, intptr_t(i)));
}

// The sound switches on the room's sources: the music follows its switch, the doors sound
// whichever way the effect switch stands (a door muted before sounds again).
TEST_F(RoomEvents, TheDoorsSoundWithTheEffectsOff)
{
    Main* main = StartRoom();
    KE::AudioSource* door = KE::Component_GetComponent<KE::AudioSource>(MakeDoor("Door1"));
    KE::AudioSource* music = KE::Component_GetComponent<KE::AudioSource>(main->mainCamera);
    for (bool effects : {false, true})
    {
        KE::AudioSource_set_mute(door, true);
        Data()->SEOn = effects;
        Data()->BGMOn = effects;
        main->SoundInitialize();
        EXPECT_FALSE(KE::AudioSource_get_mute(door)) << "effects " << effects;
        EXPECT_EQ(!effects, KE::AudioSource_get_mute(music));
    }
}

// A chance of 1 tries every second up to the level's cap; with every kind lying already the
// tenth draw is placed again.
TEST_F(RoomEvents, HealPickupsComeUpToTheCap)
{
    Main* main = Main::Statics()->instance;
    main->healItemAppearTIme = Table(1);
    main->maxLifeTable = Table(2);
    Data()->level = 0;
    for (int second = 0; second < 4; ++second)
        main->healPickupChance();
    EXPECT_EQ(2, TalvexArrayGet(main->healItemStatus, 1) + TalvexArrayGet(main->healItemStatus, 2));
    TalvexArrayOf<KE::Object*>* heals = KE::Object_FindObjectsOfType(KE::TypeOf<Heal>());
    EXPECT_EQ(2u, heals->length) << "two kinds, then the cap";

    main->maxLifeTable = Table(5);
    main->healPickupChance();
    heals = KE::Object_FindObjectsOfType(KE::TypeOf<Heal>());
    EXPECT_EQ(3u, heals->length) << "a present kind after ten draws";
    EXPECT_EQ(1, TalvexArrayGet(main->healItemStatus, 1));
    EXPECT_EQ(1, TalvexArrayGet(main->healItemStatus, 2));
    for (uintptr_t i = 0; i < heals->length; ++i)
        m_Made.push_back(KE::Component_get_gameObject(static_cast<KE::Component*>(TalvexArrayGet(heals, intptr_t(i)))));
}
} // namespace ghosttest
