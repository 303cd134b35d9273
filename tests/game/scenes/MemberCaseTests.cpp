// The members' own cases (the light scene 10 leaves, what scene 17 leaves in the room, ghost 8's
// prop, scene 22's fade, the OMEN showers, the colliders, the doors and the turning object) and
// the room's rule for starting a scene at a ghost's visit.
#include <gtest/gtest.h>
#include <string>
#include "Runtime/Rendering/Light.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "game/GhostVisits.h"
#include "tests/game/scenes/SceneRoomFixture.h"
#include "tests/support/ConsoleCapture.h"

namespace scenetest
{
class MemberCases : public SceneRoom
{
protected:
    static int CountNamed(const std::string& name)
    {
        int count = 0;
        TalvexArrayOf<KE::Object*>* all = KE::Object_FindObjectsOfType(KE::TypeOf<KE::Transform>());
        for (uintptr_t i = 0; i < all->length; ++i)
            count += ghosttest::GhostRoom::Name(KE::Component_get_gameObject(static_cast<KE::Component*>(TalvexArrayGet(all, intptr_t(i))))) == name ? 1 : 0;
        return count;
    }
    static int Occurrences(const std::string& text, const std::string& what)
    {
        int count = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            count += 1;
        return count;
    }
    static float Angle(KE::GameObject* object) { return KE::Mathf_DeltaAngle(0.0f, Yaw(object)); }
    bool ColliderOn(const char* name)
    {
        return KE::Collider_get_enabled(KE::GameObject_GetComponent<KE::Collider>(KE::GameObject_Find(TalvexStringNew(name))));
    }
    static float FigureAlpha(KE::GameObject* figure)
    {
        return KE::Material_get_color(KE::Renderer_get_material(KE::GameObject_GetComponent<KE::Renderer>(figure))).a;
    }
};

// Scene 10 leaves the room light as its power-on sets it, not as it was before the scene.
TEST_F(MemberCases, TenLeavesTheLightPoweredOn)
{
    BuiltScene scene = Build(10);
    Run(scene);
    ::Light* light = ScriptingObjectToObject<::Light>(RoomLight(m_Light));
    EXPECT_FLOAT_EQ(1.04f, light->GetIntensity());
    EXPECT_FLOAT_EQ(20.0f, light->GetRange());
}

// Scene 17's spawned phenomenon and the room object it hid stay so after its end.
TEST_F(MemberCases, SeventeenLeavesItsPhenomenonAndTheHiddenObject)
{
    BuiltScene scene = Build(17);
    Run(scene);
    liveengine::RunFrames(5);
    EXPECT_EQ(1, CountNamed("PhenomenonA(Clone)"));
    EXPECT_FALSE(KE::GameObject_get_activeSelf(m_Hidden));
}

// Scene 8 leaves ghost 8's prop in the room under its name, where the ghost's pull finds it
// rather than making a second.
TEST_F(MemberCases, EightLeavesTheProp)
{
    BuiltScene scene = Build(8);
    Run(scene);
    ASSERT_EQ(1, CountNamed(GameNames::kGhostEffectA));
    PlacePlayer(KE::Vector3{30.0f, 0.0f, 30.0f});
    Ghost* ghost = Load(8, true, false);
    ASSERT_NE(nullptr, ghost);
    liveengine::RunFrames(30);
    EXPECT_EQ(1, CountNamed(GameNames::kGhostEffectA));
}

// Scene 22's figure is see-through from the first frame until its fade begins (11.5 s in),
// active all the while, and ends at the alpha of ten additions of 0.1.
TEST_F(MemberCases, TwentyTwoFadesItsFigureIn)
{
    BuiltScene scene = Build(22);
    KE::GameObject* figure = scene.figures[0];
    KE::GameObject_SetActive(scene.root, true);
    float last = -1.0f;
    for (int frame = 1; KE::Alive(scene.root); ++frame)
    {
        liveengine::RunFrames(1);
        if (!KE::Alive(scene.root))
            break;
        ASSERT_TRUE(KE::GameObject_get_activeSelf(figure));
        if (frame < 575)
        {
            ASSERT_EQ(0.0f, FigureAlpha(figure)) << "frame " << frame;
        }
        last = FigureAlpha(figure);
    }
    EXPECT_EQ(1.0000001f, last);
}

// Scene 27 writes a line for each of its twenty images and leaves none; scene 29 spawns 25 and
// its end takes the ones still fading.
TEST_F(MemberCases, TheShowersCountTheirImagesAndLeaveNone)
{
    for (const auto& [id, images] : {std::pair{27, 20}, std::pair{29, 25}})
    {
        ConsoleCapture console;
        BuiltScene scene = Build(id);
        Run(scene);
        EXPECT_EQ(images, Occurrences(console.Text(), kSceneOmenLog)) << "scene " << id;
        liveengine::RunFrames(1);
        EXPECT_EQ(0, KE::Transform_get_childCount(KE::GameObject_get_transform(m_OmenParent))) << "scene " << id;
    }
}

// Scenes 20 and 33 take their room objects' colliders away for the scene and give them back at
// the end, even those off before it.
TEST_F(MemberCases, TwentyAndThirtyThreeSwitchTheirCollidersBack)
{
    for (const auto& [id, names] : {std::pair{20, GameNames::kObjectsBlocked}, std::pair{33, GameNames::kObjectsCollider}})
    {
        KE::Collider_set_enabled(KE::GameObject_GetComponent<KE::Collider>(KE::GameObject_Find(TalvexStringNew(names[1]))), false);
        BuiltScene scene = Build(id);
        KE::GameObject_SetActive(scene.root, true);
        liveengine::RunFrames(100);
        EXPECT_FALSE(ColliderOn(names[0]));
        EXPECT_FALSE(ColliderOn(names[1]));
        Run(scene);
        EXPECT_TRUE(ColliderOn(names[0])) << "scene " << id;
        EXPECT_TRUE(ColliderOn(names[1])) << "scene " << id;
    }
}

// Scene 31's sixth door reaches y 90 during the scene and stands at 0 again 0.1 s after its end;
// scenes 9 and 32 leave the turning object at y -90 within 0.1 s of theirs.
TEST_F(MemberCases, TheDoorAndTheTurningObjectComeBack)
{
    BuiltScene door = Build(31);
    KE::GameObject_SetActive(door.root, true);
    liveengine::RunFrames(700);
    EXPECT_NEAR(90.0f, Angle(m_SixthDoor), 0.01f);
    Run(door);
    liveengine::RunFrames(5);
    EXPECT_NEAR(0.0f, Angle(m_SixthDoor), 0.01f);
    for (int id : {9, 32})
    {
        KE::Transform_set_rotation(KE::GameObject_get_transform(m_Turning), KE::Quaternion_get_identity());
        BuiltScene scene = Build(id);
        Run(scene);
        EXPECT_GT(std::fabs(Angle(m_Turning) + 90.0f), 1.0f) << "scene " << id << ": the fast turn has only begun";
        liveengine::RunFrames(5);
        EXPECT_NEAR(-90.0f, Angle(m_Turning), 0.01f) << "scene " << id;
    }
}

// ---- The room's rule ----

class SceneStarts : public SceneRoom
{
protected:
    void SetUp() override
    {
        SceneRoom::SetUp();
        m_Main = Main::Statics()->instance;
        m_Main->userData = UserData::instance();
        m_Main->DebugActs = false;
        Data()->debutGhostIds = TalvexList_New<int32_t>();
        Data()->firstMovieIds = TalvexList_New<int32_t>();
        Data()->level = 40;
        TalvexArrayOf<int32_t>* table = UserData::instance()->maxGhost;
        for (uintptr_t i = 0; i < table->length; ++i)
            TalvexArraySet(table, intptr_t(i), 7);
        // Each scene prefab an empty object: the room only instantiates it.
        for (int id : {1, 2, 5, 6})
            Prefab(GameNames::kFirstScenePrefix + std::to_string(id), "Scene" + std::to_string(id));
        m_Main->buildVisitorSlots();
        Main::Statics()->roomActionFlg = true;
    }
    void TearDown() override
    {
        gametest::UnlistResources("firstappearance/");
        TalvexList<InRoomGhost*>* slots = InRoomGhost::Statics()->roomList;
        for (int32_t i = 0; i < TalvexList_get_Count(slots); ++i)
            if (KE::Alive(TalvexList_get_Item(slots, i)->_ghostObj))
                m_Made.push_back(TalvexList_get_Item(slots, i)->_ghostObj);
        for (int id : {1, 2, 5, 6})
            if (KE::GameObject* clone = KE::GameObject_Find(TalvexStringNew(("Scene" + std::to_string(id) + "(Clone)").c_str())))
                m_Made.push_back(clone);
        SceneRoom::TearDown();
    }
    // A visit of the ghost: whether its scene started (instantiated, the room held, the ID kept).
    bool Visit(int32_t id)
    {
        m_Main->DebugGhostId = id;
        EXPECT_TRUE(m_Main->loadAndInRoomGhost());
        const bool started = KE::GameObject_Find(TalvexStringNew(("Scene" + std::to_string(id) + "(Clone)").c_str())) != nullptr;
        EXPECT_EQ(started, !Main::Statics()->roomActionFlg) << "ghost " << id;
        EXPECT_EQ(started, TalvexList_Contains(Data()->firstMovieIds, id)) << "ghost " << id;
        return started;
    }
    Main* m_Main = nullptr;
};

// No scene for ghosts 1 and 2, none for a ghost whose scene was shown, none while another holds
// the room (and that visit does not count as shown); the next free visit plays it.
TEST_F(SceneStarts, OnlyAFirstVisitAboveTwoInAFreeRoomStartsAScene)
{
    EXPECT_FALSE(Visit(1));
    EXPECT_FALSE(Visit(2));
    TalvexList_Add(Data()->firstMovieIds, 5);
    m_Main->DebugGhostId = 5;
    EXPECT_TRUE(m_Main->loadAndInRoomGhost());
    EXPECT_EQ(nullptr, KE::GameObject_Find(TalvexStringNew("Scene5(Clone)")));
    EXPECT_TRUE(Main::Statics()->roomActionFlg);
    Main::Statics()->roomActionFlg = false;
    m_Main->DebugGhostId = 6;
    EXPECT_TRUE(m_Main->loadAndInRoomGhost());
    EXPECT_FALSE(TalvexList_Contains(Data()->firstMovieIds, 6)) << "a visit while the room is held";
    EXPECT_EQ(nullptr, KE::GameObject_Find(TalvexStringNew("Scene6(Clone)")));
    Main::Statics()->roomActionFlg = true;
    EXPECT_TRUE(Visit(6));
}
} // namespace scenetest
