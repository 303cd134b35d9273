// The ghosts on the live engine's manual clock (0.02 s a frame) with a seeded generator: slots
// loading ghosts from prefabs in the resource folder, a ghost's start, its frames (hiding,
// attacks, showing, fading, pulls, wander) and its taps up to the banish.
#include <gtest/gtest.h>
#include <set>
#include <string>
#include "tests/game/ghosts/GhostRoomFixture.h"
#include "tests/support/ConsoleCapture.h"

namespace ghosttest
{
::testing::Environment* const s_GhostUnload = ::testing::AddGlobalTestEnvironment(new liveengine::Environment);

// ---- Loading ----

// A first appearance stands at the ghost's own pose, others on a drawn appear point; the model
// sits modelOffsetY above the origin and the collider's centre is raised by as much.
TEST_F(GhostRoom, LoadingPlacesTheGhostAndItsModel)
{
    Ghost* first = Load(3, true, false);
    ASSERT_NE(nullptr, first);
    const KE::Vector3 at = GhostPosition(first);
    EXPECT_NEAR(1.0f, at.x, 1e-5f);
    EXPECT_NEAR(1.5f, at.y, 1e-5f) << "firstPosY - modelOffsetY";
    EXPECT_NEAR(3.0f, at.z, 1e-5f);
    EXPECT_NEAR(90.0f, KE::Transform_get_eulerAngles(GhostTransform(first)).y, 1e-3f);
    KE::Transform* model = KE::Transform_Find(GhostTransform(first), TalvexStringNew("Ghost3"));
    ASSERT_NE(nullptr, model);
    EXPECT_NEAR(0.5f, KE::Transform_get_localPosition(model).y, 1e-5f);
    const KE::Vector3 centre = KE::CapsuleCollider_get_center(KE::GameObject_GetComponent<KE::CapsuleCollider>(GhostObject(first)));
    EXPECT_NEAR(1.3f, centre.y, 1e-5f);
    EXPECT_NEAR(0.2f, centre.z, 1e-5f);
    EXPECT_EQ(3, first->ghostId);
    EXPECT_EQ(0, first->appearPointId) << "a first appearance keeps the slot's point";
    EXPECT_EQ("Ghost3", TalvexStringToUtf8(first->modelName));

    SetAllCells(4, 6);
    Ghost* placed = Load(4, false, true);
    ASSERT_NE(nullptr, placed);
    EXPECT_EQ(6, placed->appearPointId);
    const KE::Vector3 point = GhostPosition(placed);
    EXPECT_NEAR(6.0f, point.x, 1e-5f);
    EXPECT_NEAR(0.0f + 0.1f - 0.5f, point.y, 1e-5f) << "posY + appearOffsetY - modelOffsetY";
    EXPECT_NEAR(8.0f - 0.2f, point.z, 1e-5f) << "posZ - appearOffsetZ";
    EXPECT_TRUE(placed->actsThisVisit);
    // Ghost 2's first appearance counts as door point 2.
    EXPECT_EQ(2, Load(2, true, false)->appearPointId);
}

// Ghosts sharing points take free ones while their lists offer them; a single point is shared.
TEST_F(GhostRoom, GhostsAvoidTakenPoints)
{
    std::set<int32_t> points;
    for (int32_t id = 1; id <= 10; ++id)
        points.insert(Load(id, false, false)->appearPointId);
    EXPECT_EQ(10u, points.size()) << "ten ghosts on ten points";
    SetAllCells(11, 0);
    TalvexArrayAt(GhostData::MasterByID(11)->randPos, 30) = 3;
    EXPECT_EQ(3, Load(11, false, false)->appearPointId) << "its only point, taken or not";
}

// A list without a usable point, or shorter than 45 cells, never reads beyond its end: with no
// usable point the ghost is reported, nothing of it stays and the slot stays free.
TEST_F(GhostRoom, LoadingWithoutAUsablePointLeavesTheSlotFree)
{
    struct Case
    {
        const char* name;
        std::vector<int32_t> cells;
        int32_t point;
    };
    const Case cases[] = {
        {"all empty", std::vector<int32_t>(45, 0), 0},
        {"short, usable", {0, 0, 7}, 7},
        {"short, empty", {0, 0}, 0},
        {"an empty list", {}, 0},
        {"no list", {}, 0},
        {"a point that does not exist", std::vector<int32_t>(45, 99), 0},
    };
    for (const Case& c : cases)
    {
        TalvexArrayOf<int32_t>* cells = TalvexArrayNewOf<int32_t>(intptr_t(c.cells.size()));
        if (std::string(c.name) == "no list")
            cells = nullptr;
        for (size_t i = 0; i < c.cells.size(); ++i)
            TalvexArrayAt(cells, intptr_t(i)) = c.cells[i];
        GhostData::MasterByID(5)->randPos = cells;
        const size_t before = size_t(KE::Object_FindObjectsOfType(KE::TypeOf<Ghost>())->length);
        ConsoleCapture console;
        InRoomGhost* slot = nullptr;
        std::string raised = liveengine::RaisedBy([&] { Load(5, false, false, &slot); });
        EXPECT_EQ("", raised) << c.name;
        if (c.point == 0)
        {
            EXPECT_FALSE(KE::Object_op_Implicit(slot->_ghostObj)) << c.name;
            EXPECT_TRUE(console.Contains("no appear point for ghost 5")) << c.name << console.Text();
            EXPECT_EQ(before, size_t(KE::Object_FindObjectsOfType(KE::TypeOf<Ghost>())->length)) << c.name << ": the half-built ghost is gone";
        }
        else
        {
            EXPECT_EQ(c.point, KE::GameObject_GetComponent<Ghost>(slot->_ghostObj)->appearPointId) << c.name;
        }
    }
}

// The room start's slots: the pending ghost comes back first, as a first appearance; a pending
// ID that names no ghost brings none and the start goes on.
TEST_F(GhostRoom, TheRoomStartBringsThePendingGhostBack)
{
    Main* main = Main::Statics()->instance;
    main->userData = UserData::instance();
    for (int32_t pending : {3, 99})
    {
        Data()->deadRoomInNewGhostId = pending;
        EXPECT_EQ("", liveengine::RaisedBy([&] { main->buildVisitorSlots(); })) << pending;
        TalvexList<InRoomGhost*>* slots = InRoomGhost::Statics()->roomList;
        ASSERT_EQ(main->userData->getMaxGhost(), TalvexList_get_Count(slots));
        EXPECT_EQ(-1, Data()->deadRoomInNewGhostId);
        KE::GameObject* first = TalvexList_get_Item(slots, 0)->_ghostObj;
        EXPECT_EQ(pending == 3, KE::Object_op_Implicit(first)) << pending;
        if (pending == 3)
        {
            m_Made.push_back(first);
            EXPECT_TRUE(KE::GameObject_GetComponent<Ghost>(first)->firstAppearance);
        }
    }
}

// ---- Start ----

// The individual actions a visit starts: rows 1 to 10 on acting visits that are no first
// appearance, the door row whenever the ghost stands on a door point.
TEST_F(GhostRoom, StartChoosesTheIndividualActions)
{
    struct Case
    {
        int32_t ghost;
        int32_t point;      // 0: a first appearance
        bool acts;
        std::vector<std::string> started;
    };
    const Case cases[] = {
        {2, 3, true, {"individualAction2", "individualAction2_x"}},
        {2, 9, true, {}},
        {2, 0, true, {"individualAction2_x"}},
        {5, 0, true, {}},
        {5, 8, true, {"individualAction1"}},
        {5, 8, false, {}},
        {20, 4, true, {"individualAction6", "individualAction2_x"}},
        {20, 12, true, {}},
        {12, 9, true, {"individualAction5"}},
        {1, 1, true, {}},
    };
    for (const Case& c : cases)
    {
        if (c.point != 0)
            SetAllCells(c.ghost, c.point);
        ConsoleCapture console;
        Ghost* ghost = Load(c.ghost, c.point == 0, c.acts);
        liveengine::RunFrames(1);
        std::vector<std::string> started;
        const std::string prefix = "Ghost: " + std::to_string(c.ghost) + " starts ";
        for (size_t at = console.Text().find(prefix); at != std::string::npos; at = console.Text().find(prefix, at + 1))
        {
            const size_t begin = at + prefix.size();
            started.push_back(console.Text().substr(begin, console.Text().find_first_of("\n ", begin) - begin));
        }
        EXPECT_EQ(c.started, started) << "ghost " << c.ghost << " on point " << c.point << (c.acts ? ", acting" : "");
        KE::Object_DestroyImmediate(GhostObject(ghost));
    }
}

// The talisman in force at the arrival: 2 shows the ghost at once, 5 keeps it faint, 6 makes it
// big unless it is one of the ghosts it spares.
TEST_F(GhostRoom, TalismansActAtTheArrival)
{
    Main::Statics()->ofudaId = 2;
    Ghost* opaque = Load(3, true, false);
    liveengine::RunFrames(1);
    EXPECT_FLOAT_EQ(1.0f, ModelAlpha(opaque));
    Main::Statics()->ofudaId = 5;
    Ghost* faint = Load(4, true, false);
    liveengine::RunFrames(30);
    EXPECT_FLOAT_EQ(0.2f, ModelAlpha(faint)) << "for the whole visit";
    Main::Statics()->ofudaId = 6;
    Ghost* big = Load(1, true, false);
    Ghost* spared = Load(5, true, false);
    liveengine::RunFrames(1);
    EXPECT_FLOAT_EQ(3.0f, KE::Transform_get_localScale(GhostTransform(big)).x);
    EXPECT_FLOAT_EQ(1.0f, KE::Transform_get_localScale(GhostTransform(spared)).x);
}

// The appearance voice comes from the ghost's own list, only with sound effects on.
TEST_F(GhostRoom, TheAppearanceVoiceFollowsTheEffectSwitch)
{
    std::set<std::string> heard;
    for (int i = 0; i < 12; ++i)
    {
        Ghost* ghost = Load(1, true, false);
        liveengine::RunFrames(1);
        heard.insert(Name(KE::AudioSource_get_clip(ghost->voice)));
        EXPECT_TRUE(KE::AudioSource_get_isPlaying(ghost->voice));
        KE::Object_DestroyImmediate(GhostObject(ghost));
    }
    EXPECT_EQ((std::set<std::string>{"Tone001", "Tone002", "Tone003"}), heard);
    Data()->SEOn = false;
    Ghost* silent = Load(1, true, false);
    liveengine::RunFrames(1);
    EXPECT_EQ(nullptr, KE::AudioSource_get_clip(silent->voice));
}

// ---- Frames ----

// With the girl dead the ghost stands; while the room is held it is hidden, muted and its count
// stands still.
TEST_F(GhostRoom, AGhostFreezesAtDeathAndHidesWhileTheRoomIsHeld)
{
    GhostActionData::MasterByID(3)->moveFlg = 1;
    Ghost* ghost = Load(3, true, false);
    liveengine::RunFrames(2);
    EXPECT_TRUE(Shown(ghost, "Act3Move"));
    const int32_t frames = ghost->frameCount;
    Main::Statics()->roomActionFlg = false;
    liveengine::RunFrames(5);
    EXPECT_FALSE(Shown(ghost, "Act3Move"));
    EXPECT_TRUE(KE::AudioSource_get_mute(ghost->voice));
    EXPECT_EQ(frames, ghost->frameCount);
    Main::Statics()->roomActionFlg = true;
    liveengine::RunFrames(1);
    EXPECT_TRUE(Shown(ghost, "Act3Move"));
    EXPECT_FALSE(KE::AudioSource_get_mute(ghost->voice));
    Data()->girlLife = 0;
    const KE::Vector3 before = GhostPosition(ghost);
    liveengine::RunFrames(5);
    EXPECT_EQ(before.z, GhostPosition(ghost).z) << "no wander";
    EXPECT_TRUE(Shown(ghost, "Act3Move")) << "still visible";
    EXPECT_EQ(0.0f, ghost->speed);
}

// In reach, once the player moved: a report on the first frame, then every second and on
// random frames; none from a ghost that may not attack until it lost hit points.
TEST_F(GhostRoom, AttacksAreReportedInReach)
{
    Ghost* ghost = Load(3, true, false);
    liveengine::RunFrames(1);
    SetGhostPosition(ghost, KE::Vector3{5.0f, 0.0f, 9.0f});
    liveengine::RunFrames(3);
    EXPECT_EQ(0, Main::Statics()->girlDamageId) << "not before the player moved";
    SetMoved(true);
    int reports = 0;
    std::vector<int> frames;
    for (int frame = 0; frame < 150; ++frame)
    {
        liveengine::RunFrames(1);
        if (Main::Statics()->girlDamageId == 3)
        {
            frames.push_back(frame);
            ++reports;
            Main::Statics()->girlDamageId = 0;
        }
    }
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(0, frames[0]) << "the first frame in reach";
    EXPECT_EQ(GhostObject(ghost), Main::Statics()->girlDamageGhostObj);
    // Three seconds: at least the three repeats, and random ones beside them (1 in 20 a frame).
    EXPECT_GE(reports, 4);
    EXPECT_LE(reports, 25);
    for (size_t i = 1; i < frames.size(); ++i)
        EXPECT_LE(frames[i] - frames[i - 1], 50) << "a report at least every second";

    ghost->canAttack = false;
    for (int frame = 0; frame < 100; ++frame)
    {
        liveengine::RunFrames(1);
        ASSERT_EQ(0, Main::Statics()->girlDamageId) << "frame " << frame;
    }
    ghost->hp = 4;
    liveengine::RunFrames(60);
    EXPECT_EQ(3, Main::Statics()->girlDamageId) << "a damaged ghost attacks again";
}

// A first appearance shows at once; another visit once the player moved within 5. The fade-in
// stops at 0.65.
TEST_F(GhostRoom, ShowingAndFading)
{
    Ghost* first = Load(3, true, false);
    SetAllCells(4, 1);
    Ghost* visitor = Load(4, false, false);
    liveengine::RunFrames(1);
    EXPECT_TRUE(Shown(first, "Ghost3"));
    EXPECT_FALSE(Shown(visitor, "Ghost4"));
    PlacePlayer(KE::Vector3{1.0f, 0.0f, 4.0f});
    liveengine::RunFrames(3);
    EXPECT_FALSE(Shown(visitor, "Ghost4")) << "near, but the player has not moved";
    SetMoved(true);
    liveengine::RunFrames(1);
    EXPECT_TRUE(Shown(visitor, "Ghost4"));
    liveengine::RunFrames(20);
    EXPECT_NEAR(0.65f, ModelAlpha(first), 1e-4f);
    EXPECT_NEAR(0.65f, ModelAlpha(visitor), 1e-4f);
}

// The four pulls bring the player nearer by a share within their divisors; ghost 12 pulls only
// at 1 to 4 hit points; each effect object is made once.
TEST_F(GhostRoom, PullsBringThePlayerNearer)
{
    struct Case
    {
        int32_t ghost;
        int32_t hp;
        float minDivisor, maxDivisor;
        const char* effect;
    };
    const Case cases[] = {
        {8, 5, 40.0f, 120.0f, GameNames::kGhostEffectA},
        {24, 5, 40.0f, 120.0f, GameNames::kGhostEffectB},
        {23, 5, 20.0f, 70.0f, GameNames::kGhostEffectC},
        {12, 3, 40.0f, 120.0f, nullptr},
        {12, 5, 0.0f, 0.0f, nullptr},
    };
    for (const Case& c : cases)
    {
        Ghost* ghost = Load(c.ghost, true, false);
        liveengine::RunFrames(1);
        ghost->hp = c.hp;
        SetGhostPosition(ghost, KE::Vector3{5.0f, 0.0f, 18.0f});
        PlacePlayer(KE::Vector3{5.0f, 0.0f, 8.0f});
        liveengine::RunFrames(1);
        const float moved = PlayerPosition().z - 8.0f;
        if (c.maxDivisor == 0.0f)
            EXPECT_NEAR(0.0f, moved, 1e-4f) << "ghost " << c.ghost << " at " << c.hp;
        else
        {
            EXPECT_GE(moved, 10.0f / c.maxDivisor - 1e-3f) << "ghost " << c.ghost;
            EXPECT_LE(moved, 10.0f / c.minDivisor + 1e-3f) << "ghost " << c.ghost;
        }
        if (c.effect != nullptr)
        {
            Ghost* second = Load(c.ghost, true, false);
            liveengine::RunFrames(3);
            int named = 0;
            TalvexArrayOf<KE::Object*>* all = KE::Object_FindObjectsOfType(KE::TypeOf<KE::Transform>());
            for (uintptr_t i = 0; i < all->length; ++i)
                named += Name(KE::Component_get_gameObject(static_cast<KE::Component*>(TalvexArrayGet(all, intptr_t(i))))) == c.effect ? 1 : 0;
            EXPECT_EQ(1, named) << c.effect;
            KE::Object_DestroyImmediate(GhostObject(second));
            KE::Object_DestroyImmediate(KE::GameObject_Find(TalvexStringNew(c.effect)));
        }
        KE::Object_DestroyImmediate(GhostObject(ghost));
    }
}

// A wanderer outside its box turns toward (4.6, y, 10.1), always the same way, then walks on.
TEST_F(GhostRoom, AWandererTurnsBackIntoItsBox)
{
    GhostActionData::MasterByID(3)->moveFlg = 1;
    Ghost* ghost = Load(3, true, false);
    liveengine::RunFrames(1);
    SetGhostPosition(ghost, KE::Vector3{12.0f, 0.0f, 8.0f});
    KE::Transform_set_eulerAngles(GhostTransform(ghost), KE::Vector3{0.0f, 90.0f, 0.0f});
    float yaw = 90.0f;
    for (int frame = 0; frame < 300; ++frame)
    {
        liveengine::RunFrames(1);
        const float now = KE::Transform_get_eulerAngles(GhostTransform(ghost)).y;
        const float turned = std::fmod(now - yaw + 360.0f, 360.0f);
        EXPECT_LE(turned, 1.3f) << "frame " << frame << ": positive turns of at most 60 degrees a second";
        yaw = now;
    }
    const KE::Vector3 at = GhostPosition(ghost);
    const KE::Vector3 forward = KE::Transform_get_forward(GhostTransform(ghost));
    EXPECT_LT(KE::Vector3_Angle(forward, KE::Vector3{4.6f - at.x, 0.0f, 10.1f - at.z}), 45.0f) << "heading back";
}

// ---- Taps ----

// A ghost with tapVibrationFlg is enraged by its first tap; others by about half the taps.
TEST_F(GhostRoom, TapsEnrage)
{
    GhostActionData::MasterByID(6)->tapVibrationFlg = 1;
    Ghost* reacting = Load(6, true, false);
    liveengine::RunFrames(1);
    reacting->tapAction();
    EXPECT_TRUE(reacting->enraged);
    EXPECT_TRUE(Shown(reacting, "Act6Tap"));
    Ghost* other = Load(7, true, false);
    liveengine::RunFrames(1);
    int enraged = 0;
    for (int tap = 0; tap < 1000; ++tap)
    {
        other->enraged = false;
        other->tapAction();
        enraged += other->enraged ? 1 : 0;
    }
    EXPECT_GE(enraged, 450);
    EXPECT_LE(enraged, 550);
}

// Only the first tap raises the alpha to 0.8 and speaks; later ones only switch figures.
TEST_F(GhostRoom, OnlyTheFirstTapShowsAndSpeaks)
{
    GhostActionData::MasterByID(14)->tapVibrationFlg = 1;
    Ghost* ghost = Load(14, true, false);
    liveengine::RunFrames(1);
    ConsoleCapture console;
    ghost->tapAction();
    EXPECT_TRUE(console.Contains("Ghost: tap voice Tone05")) << console.Text();
    const std::string spoken = Name(KE::AudioSource_get_clip(ghost->voice));
    EXPECT_TRUE(spoken == "Tone051" || spoken == "Tone052") << spoken;
    KE::Transform* model = KE::Transform_Find(GhostTransform(ghost), TalvexStringNew("Ghost14"));
    KE::Material* material = KE::Renderer_get_material(KE::Component_GetComponent<KE::Renderer>(KE::Transform_GetChild(model, 0)));
    EXPECT_FLOAT_EQ(0.8f, KE::Material_GetColor(material, TalvexStringNew(GameNames::kGhostColorProperty)).a);
    KE::Material_SetColor(material, TalvexStringNew(GameNames::kGhostColorProperty), KE::Color{1, 1, 1, 0.3f});
    console.Clear();
    ghost->tapAction();
    EXPECT_FALSE(console.Contains("tap voice"));
    EXPECT_FLOAT_EQ(0.3f, KE::Material_GetColor(material, TalvexStringNew(GameNames::kGhostColorProperty)).a);
}

// Five hit points at a tap power of 2 go on the third tap; the banish removes the ghost, its
// effects and ghost 12's tagged objects within the frame.
TEST_F(GhostRoom, TheThirdTapBanishes)
{
    Ghost* ghost = Load(8, true, false);
    liveengine::RunFrames(1);
    SetGhostPosition(ghost, KE::Vector3{5.0f, 0.0f, 18.0f});
    liveengine::RunFrames(1);
    ASSERT_NE(nullptr, KE::GameObject_Find(TalvexStringNew(GameNames::kGhostEffectA)));
    KE::GameObject* object = GhostObject(ghost);
    Tap(ghost, 2);
    Tap(ghost, 2);
    liveengine::RunFrames(1);
    EXPECT_TRUE(KE::Object_op_Implicit(object));
    Tap(ghost, 2);
    EXPECT_TRUE(ghost->purging);
    liveengine::RunFrames(1);
    EXPECT_FALSE(KE::Object_op_Implicit(object));
    EXPECT_EQ(nullptr, KE::GameObject_Find(TalvexStringNew(GameNames::kGhostEffectA)));

    // Ghost 12 clings (and spreads its tagged objects) only on an acting or a first visit.
    for (bool acts : {false, true})
    {
        SetAllCells(12, 9);
        Ghost* twelve = Load(12, false, acts);
        liveengine::RunFrames(1);
        twelve->tapAction();
        EXPECT_EQ(acts, twelve->clinging);
        EXPECT_EQ(acts, KE::GameObject_Find(TalvexStringNew(GameNames::kGhost12TapObject)) != nullptr);
        EXPECT_EQ(acts ? 0 : GhostActionData::MasterByID(12)->moveFlg, GhostActionData::MasterByID(12)->moveFlg);
        twelve->hp = 0;
        liveengine::RunFrames(1);
        EXPECT_EQ(nullptr, KE::GameObject_FindWithTag(TalvexStringNew(GameNames::kGhost12CleanupTag)));
    }
}
} // namespace ghosttest
