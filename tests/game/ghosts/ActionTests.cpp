// The ghosts' individual actions on the live engine's manual clock (0.02 s a frame), one row
// each: by the player, through the door, the flash, the carry, the turning objects, the looks,
// the crossing and the OMEN images; the waits for a player who stays away; what a banish that
// cuts an action short leaves.
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>
#include "scripting/engine/Texture.h"
#include "scripting/widgetkit/WidgetKit.h"
#include "tests/game/ghosts/GhostRoomFixture.h"

namespace ghosttest
{
class Actions : public GhostRoom
{
protected:
    void SetUp() override
    {
        GhostRoom::SetUp();
        for (const char* door : GameNames::kDoorObjects)
            MakeDoor(door);
        // The clips and images the actions load, and their carriers.
        for (const char* path : {GameNames::kNearVoiceClip, GameNames::kNearVoice10Clip, GameNames::kNearVoice28Clip})
            List(path, Ghost::Clip(TalvexStringNew(std::string(path).substr(7).c_str())));
        for (const char* image : {GameNames::kFlashImage6, GameNames::kFlashImage7, GameNames::kFlashImage15, GameNames::kFlashImage27, GameNames::kFlashImage34})
            List(std::string(GameNames::kImageFolder) + image, KE::Texture2D_New(8, 8));
        for (const char* omen : GameNames::kOmenImages)
        {
            KE::GameObject* image = Prefab(std::string(GameNames::kImageFolder) + omen, omen);
            KE::GameObject_AddComponent<UITexture>(image);
        }
        for (const char* path : {GameNames::kCarrier13Prefab, GameNames::kCarrier19Prefab})
        {
            KE::GameObject* carrier = Prefab(path, std::string(path).substr(8));
            KE::GameObject* point = Make(GameNames::kCarryPointChild);
            KE::Transform_set_parent(KE::GameObject_get_transform(point), KE::GameObject_get_transform(carrier));
        }
        Prefab(GameNames::kCarryPointPrefab, "CarryPoint");
        PlacePlayer(KE::Vector3{30.0f, 0.0f, 30.0f});
    }
    void TearDown() override
    {
        for (const std::string& path : m_Listed)
            Resources().RemovePath(path);
        GhostRoom::TearDown();
    }
    void List(const std::string& path, KE::Object* object)
    {
        gametest::ListAsResource(path, object);
        std::string lower = path;
        for (char& c : lower)
            c = char(tolower(static_cast<unsigned char>(c)));
        m_Listed.push_back(lower);
    }
    // The ghost, acting, on an appear point (its cells all that point).
    Ghost* Acting(int32_t id, int32_t point)
    {
        SetAllCells(id, point);
        return Load(id, false, true);
    }
    static float Seconds(int frames) { return float(frames) * 0.02f; }
    static int Frames(float seconds) { return int(seconds / 0.02f + 0.5f); }
    // The angle between the object's forward and the way to the point, on the floor.
    static float Off(KE::Transform* from, KE::Vector3 to)
    {
        KE::Vector3 way = KE::Vector3_op_Subtraction(to, KE::Transform_get_position(from));
        KE::Vector3 forward = KE::Transform_get_forward(from);
        way.y = 0.0f;
        forward.y = 0.0f;
        return KE::Vector3_Angle(forward, way);
    }
    KE::Transform* Player() { return KE::GameObject_get_transform(m_Player); }
    static int CountChildren(KE::Transform* parent, const char* name)
    {
        int count = 0;
        for (int32_t i = 0; i < KE::Transform_get_childCount(parent); ++i)
            count += Name(KE::Transform_GetChild(parent, i)) == name ? 1 : 0;
        return count;
    }

    std::vector<std::string> m_Listed;
};

// Action 1: ghost 5 stands 3.5 from the player facing it, speaks, then turns the player to it.
TEST_F(Actions, OneAppearsByThePlayer)
{
    PlacePlayer(KE::Vector3{5.0f, 0.0f, 8.0f});
    Ghost* ghost = Acting(5, 9);
    liveengine::RunFrames(1);
    EXPECT_NEAR(3.5f, KE::Vector3_Distance(GhostPosition(ghost), PlayerPosition()), 1e-3f);
    EXPECT_LT(Off(GhostTransform(ghost), PlayerPosition()), 0.5f);
    EXPECT_EQ("Tone050", Name(KE::AudioSource_get_clip(ghost->voice)));
    EXPECT_TRUE(KE::AudioSource_get_isPlaying(ghost->voice));
    EXPECT_FALSE(ghost->canAttack);
    EXPECT_EQ(1, ghost->actionData->inCameraComeFlg) << "ghost 5 chases once seen";
    liveengine::RunFrames(Frames(6.3f));
    EXPECT_LT(Off(Player(), GhostPosition(ghost)), 1.0f) << "the player faces the ghost";
}

// Action 2 of ghost 32 on door point 3: the door opens at 120 degrees a second and the ghost
// waits for the player; near, it walks 6 units in. Action 2_x of ghost 2 on point 4 enrages it
// once its door passes 80 degrees; the switch it turned on stays for the next visit.
TEST_F(Actions, TwoComesThroughTheDoor)
{
    Ghost* ghost = Acting(32, 3);
    DoorController* door = KE::GameObject_GetComponent<DoorController>(KE::GameObject_Find(TalvexStringNew("Door3")));
    liveengine::RunFrames(1);
    EXPECT_TRUE(door->busy);
    EXPECT_FLOAT_EQ(120.0f, door->speed);
    EXPECT_FLOAT_EQ(3.0f, door->openTime);
    const KE::Vector3 before = GhostPosition(ghost);
    liveengine::RunFrames(200);
    EXPECT_NEAR(0.0f, KE::Vector3_Distance(before, GhostPosition(ghost)), 1e-4f) << "waits while the player is away";
    // In front of the ghost (it faces -z): right behind it, at 180 degrees, it would not come.
    PlacePlayer(KE::Vector3_op_Addition(before, KE::Vector3{1.0f, 0.0f, -4.0f}));
    liveengine::RunFrames(35);
    EXPECT_NEAR(6.0f, KE::Vector3_Distance(before, GhostPosition(ghost)), 1e-3f);
    KE::Object_DestroyImmediate(GhostObject(ghost));

    Ghost* angry = Acting(2, 4);
    DoorController* its = KE::GameObject_GetComponent<DoorController>(KE::GameObject_Find(TalvexStringNew("Door4")));
    float enragedAt = -1.0f;
    for (int frame = 0; frame < 100 && enragedAt < 0.0f; ++frame)
    {
        liveengine::RunFrames(1);
        if (angry->enraged)
            enragedAt = its->angle;
    }
    EXPECT_GE(enragedAt, 80.0f);
    EXPECT_LT(enragedAt, 80.0f + 2 * 120.0f * 0.02f);
    EXPECT_EQ(1, angry->actionData->tapComeFlg);
    KE::Object_DestroyImmediate(GhostObject(angry));
    Ghost* next = Load(2, false, false);
    EXPECT_EQ(1, next->actionData->tapComeFlg) << "the shared record keeps the switch";
}

// Action 3: 1 s in, a 1024 x 800 image under the overlay root for 0.5 s; nothing without the
// root; a banish during the flash takes the image with the ghost.
TEST_F(Actions, ThreeFlashesAnImage)
{
    Ghost* without = Acting(6, 9);
    liveengine::RunFrames(Frames(1.5f));
    EXPECT_EQ(nullptr, KE::GameObject_Find(TalvexStringNew(GameNames::kObjectFlashImage)));
    KE::Object_DestroyImmediate(GhostObject(without));
    KE::GameObject* overlay = Make(GameNames::kObjectOverlayRoot);
    Ghost* ghost = Acting(7, 9);
    liveengine::RunFrames(Frames(1.0f) + 2);
    KE::GameObject* flash = KE::GameObject_Find(TalvexStringNew(GameNames::kObjectFlashImage));
    ASSERT_NE(nullptr, flash);
    EXPECT_EQ(KE::GameObject_get_transform(overlay), KE::Transform_get_parent(KE::GameObject_get_transform(flash)));
    UITexture* image = KE::GameObject_GetComponent<UITexture>(flash);
    EXPECT_EQ(1024, UIWidget_get_width(image));
    EXPECT_EQ(800, UIWidget_get_height(image));
    EXPECT_EQ("Tone020", Name(KE::AudioSource_get_clip(ghost->voice))) << "ghost 7 speaks";
    liveengine::RunFrames(Frames(0.5f) + 2);
    EXPECT_FALSE(KE::Object_op_Implicit(flash));
    EXPECT_FALSE(KE::AudioSource_get_isPlaying(ghost->voice));
    KE::Object_DestroyImmediate(GhostObject(ghost));

    Ghost* banished = Acting(15, 9);
    liveengine::RunFrames(Frames(1.0f) + 2);
    flash = KE::GameObject_Find(TalvexStringNew(GameNames::kObjectFlashImage));
    ASSERT_NE(nullptr, flash);
    KE::Object_Destroy(GhostObject(banished));
    liveengine::RunFrames(2);
    EXPECT_FALSE(KE::Object_op_Implicit(flash)) << "the banish removes the flash";
}

// Action 4 of ghost 13: it waits for the player; near, it turns the player for 3.4 s and carries
// it to the carry point 4.2 up over the ghost; the carrier goes and the act objects are loaded
// twice.
TEST_F(Actions, FourCarriesThePlayer)
{
    GhostActionData::MasterByID(13)->tapComeFlg = 1;
    Ghost* ghost = Acting(13, 9);
    liveengine::RunFrames(100);
    EXPECT_EQ(1, CountChildren(GhostTransform(ghost), "Act13Angry"));
    EXPECT_NEAR(30.0f, PlayerPosition().x, 1e-4f) << "the player stays away: nothing happens";
    const KE::Vector3 at = GhostPosition(ghost);
    PlacePlayer(KE::Vector3_op_Addition(at, KE::Vector3{2.0f, 0.0f, 2.0f}));
    liveengine::RunFrames(Frames(3.3f));
    EXPECT_NEAR(at.x + 2.0f, PlayerPosition().x, 1e-4f) << "still turning";
    liveengine::RunFrames(Frames(0.3f));
    const KE::Vector3 carried = PlayerPosition();
    EXPECT_NEAR(at.x, carried.x, 1e-3f);
    EXPECT_NEAR(4.2f, carried.y, 1e-3f);
    EXPECT_NEAR(at.z, carried.z, 1e-3f);
    EXPECT_EQ(nullptr, KE::GameObject_Find(TalvexStringNew("Carrier13(Clone)")));
    EXPECT_EQ(2, CountChildren(GhostTransform(ghost), "Act13Angry"));
    EXPECT_EQ(1, ghost->actionData->moveFlg);
    EXPECT_EQ(1, ghost->actionData->inCameraComeFlg);
}

// Action 5 (ghost 12): after 0.5 s the tagged objects turn to the player over 0.5 s.
TEST_F(Actions, FiveTurnsTheTaggedObjects)
{
    PlacePlayer(KE::Vector3{5.0f, 0.0f, 8.0f});
    KE::GameObject* left = Make("Doll");
    KE::GameObject* right = Make("Bear");
    KE::Transform_set_position(KE::GameObject_get_transform(right), KE::Vector3{10.0f, 0.0f, 0.0f});
    for (KE::GameObject* each : {left, right})
        KE::GameObject_set_tag(each, TalvexStringNew(GameNames::kLookAtTag));
    Acting(12, 9);
    liveengine::RunFrames(Frames(0.4f));
    EXPECT_GT(Off(KE::GameObject_get_transform(left), PlayerPosition()), 10.0f);
    liveengine::RunFrames(Frames(0.7f));
    for (KE::GameObject* each : {left, right})
        EXPECT_LT(Off(KE::GameObject_get_transform(each), PlayerPosition()), 1.0f) << Name(each);
}

// Actions 6 (ghost 14) and 7 (ghost 16) wait for the player; 6 turns it to the ghost and speaks,
// 7 makes it look at the ghost for 1.5 s and turns it back.
TEST_F(Actions, SixAndSevenTurnThePlayer)
{
    Ghost* six = Acting(14, 9);
    liveengine::RunFrames(100);
    EXPECT_EQ(0, six->actionData->inCameraComeFlg) << "waiting";
    PlacePlayer(KE::Vector3_op_Addition(GhostPosition(six), KE::Vector3{3.0f, 0.0f, 0.0f}));
    liveengine::RunFrames(Frames(1.2f));
    EXPECT_LT(Off(Player(), GhostPosition(six)), 2.0f);
    EXPECT_EQ(1, six->actionData->inCameraComeFlg);
    EXPECT_EQ("Tone030", Name(KE::AudioSource_get_clip(six->voice)));
    KE::Object_DestroyImmediate(GhostObject(six));

    KE::Transform_set_rotation(Player(), KE::Quaternion_get_identity());
    PlacePlayer(KE::Vector3{30.0f, 0.0f, 30.0f});
    Ghost* seven = Acting(16, 9);
    liveengine::RunFrames(100);
    EXPECT_NEAR(0.0f, KE::Transform_get_eulerAngles(Player()).y, 1e-3f) << "waiting";
    PlacePlayer(KE::Vector3_op_Addition(GhostPosition(seven), KE::Vector3{3.0f, 0.0f, 0.0f}));
    liveengine::RunFrames(Frames(1.0f));
    EXPECT_LT(Off(Player(), GhostPosition(seven)), 2.0f);
    liveengine::RunFrames(Frames(1.2f));
    const float yaw = KE::Transform_get_eulerAngles(Player()).y;
    EXPECT_NEAR(0.0f, std::min(yaw, 360.0f - yaw), 1.0f) << "turned back";
}

// Action 8 (ghost 21): at x 12.5, then across to x 5 over 4 s, linearly, 1 s in.
TEST_F(Actions, EightCrossesTheRoom)
{
    Ghost* ghost = Acting(21, 9);
    liveengine::RunFrames(2);
    EXPECT_NEAR(12.5f, GhostPosition(ghost).x, 1e-4f);
    liveengine::RunFrames(Frames(3.0f));
    EXPECT_NEAR(8.75f, GhostPosition(ghost).x, 0.2f) << "half way";
    liveengine::RunFrames(Frames(2.5f));
    EXPECT_NEAR(5.0f, GhostPosition(ghost).x, 1e-3f);
}

// Action 9 (ghost 29): ten OMEN images under the interface root, each gone 2 s after it came.
TEST_F(Actions, NineShowsTenOmenImages)
{
    KE::GameObject* root = Make(GameNames::kObjectInterfaceRoot);
    Acting(29, 9);
    std::map<int32_t, std::pair<int, int>> seen;   // instance ID: first and last frame
    for (int frame = 0; frame < Frames(10.0f); ++frame)
    {
        liveengine::RunFrames(1);
        KE::Transform* parent = KE::GameObject_get_transform(root);
        for (int32_t i = 0; i < KE::Transform_get_childCount(parent); ++i)
        {
            const int32_t id = KE::Object_GetInstanceID(KE::Transform_GetChild(parent, i));
            auto [it, added] = seen.insert({id, {frame, frame}});
            it->second.second = frame;
        }
    }
    EXPECT_EQ(10u, seen.size());
    for (const auto& [id, span] : seen)
    {
        EXPECT_GE(Seconds(span.second - span.first + 1), 1.98f) << id;
        EXPECT_LE(Seconds(span.second - span.first + 1), 2.36f) << id;
    }
}
} // namespace ghosttest
