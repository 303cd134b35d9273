// The room's HUD (UIMain) and the visits on the ghosts' room with a seeded generator: taps cast
// through the main camera, the banish with its fires and counters, fire collection, the grid,
// the level-up button, movement, tilt and presence marks; then the visitors' choice and slots.
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include "Runtime/Input/InputManager.h"
#include "game/Fire.h"
#include "game/NewGhostNotice.h"
#include "game/Pickups.h"
#include "game/SmallEffects.h"
#include "game/TimeHelper.h"
#include "game/UIMain.h"
#include "scripting/engine/Camera.h"
#include "scripting/widgetkit/UICamera.h"
#include "tests/game/ghosts/GhostRoomFixture.h"

namespace roomhudtest
{
using namespace ghosttest;

class RoomHud : public GhostRoom
{
protected:
    void SetUp() override
    {
        GhostRoom::SetUp();
        Data()->SEOn = false;
        Data()->girlAttack = 2;
        Data()->ghostCount = TalvexArrayNewOf<int32_t>(kStoredGhostCount);
        Data()->debutGhostIds = TalvexList_New<int32_t>();
        Data()->firstMovieIds = TalvexList_New<int32_t>();
        Data()->inRoomGhostCount = 1;
        Main::Statics()->instance->userData = UserData::instance();
        Main::Statics()->ghostCommingInterval = 15;
        Main::Statics()->fireNumFactor = 1;
        for (const char* path : {GameNames::kSprayEffectPrefab, GameNames::kBanishEffectPrefab})
            Prefab(path, "effect");
        KE::GameObject_AddComponent<Fire>(Prefab(GameNames::kFirePrefab, "fire"));
        // The fire layer (found by name: active); the tests look at what the banish gave the
        // fires before any frame runs them.
        m_Layer = Make(GameNames::kObjectFireLayer);
        // The player's camera rides on the rig, tagged as the main camera, facing +z.
        m_Camera = Make("camera");
        KE::GameObject_set_tag(m_Camera, TalvexStringNew("MainCamera"));
        KE::GameObject_AddComponent<KE::Camera>(m_Camera);
        KE::Transform_set_parent(KE::GameObject_get_transform(m_Camera), KE::GameObject_get_transform(m_Player));
        KE::Transform_set_localPosition(KE::GameObject_get_transform(m_Camera), KE::Vector3{0.0f, 0.0f, 0.0f});
        UICamera_Statics()->currentCamera = KE::GameObject_GetComponent<KE::Camera>(m_Camera);
        KE::GameObject* screen = Make("screen");
        KE::GameObject_SetActive(screen, false);
        m_Hud = KE::GameObject_AddComponent<UIMain>(screen);
        m_Hud->userData = UserData::instance();
        m_Hud->con = KE::GameObject_GetComponent<KE::CharacterController>(m_Player);
        m_Hud->maincamera = m_Camera;
        for (KE::GameObject** mark : {&m_Hud->movePlus, &m_Hud->moveArrow, &m_Hud->RightBG, &m_Hud->RightBGRed, &m_Hud->lockIcon, &m_Hud->lockOff,
                                      &m_Hud->hamayaObject})
            *mark = Make("mark");
        m_Hud->LevelUpSign = Make("level up");
        KE::Transform_set_parent(KE::GameObject_get_transform(Make(GameNames::kObjectLevelUpHint)), KE::GameObject_get_transform(m_Hud->LevelUpSign));
    }

    // A ghost of the test masters at the point ahead of the player (at z), with that many
    // points; the mouse over its body's middle.
    Ghost* GhostAhead(int32_t id, float z, int32_t heart)
    {
        GhostData::MasterByID(id)->heart = heart;
        Ghost* ghost = Load(id, true, false);
        SetGhostPosition(ghost, KE::Vector3{5.0f, -1.0f, 8.0f + z});
        KE::Transform_set_eulerAngles(GhostTransform(ghost), KE::Vector3{0.0f, 0.0f, 0.0f});
        liveengine::RunFrames(1);
        const KE::Vector3 screen = KE::Camera_WorldToScreenPoint(KE::GameObject_GetComponent<KE::Camera>(m_Camera), KE::Vector3{5.0f, 0.3f, 8.0f + z});
        GetInputManager().SetMousePosition(Vector2f(screen.x, screen.y));
        return ghost;
    }
    // The fires under the fire layer.
    TalvexGCVector<Fire*> Fires()
    {
        TalvexGCVector<Fire*> fires;
        KE::Transform* layer = KE::GameObject_get_transform(m_Layer);
        for (int32_t i = 0; i < KE::Transform_get_childCount(layer); ++i)
            fires.push_back(KE::Component_GetComponent<Fire>(KE::Transform_GetChild(layer, i)));
        return fires;
    }
    static bool Active(KE::GameObject* gameObject) { return KE::GameObject_get_activeSelf(gameObject); }
    KE::GameObject* Hint() { return KE::Component_get_gameObject(KE::Transform_GetChild(KE::GameObject_get_transform(m_Hud->LevelUpSign), 0)); }

    UIMain* m_Hud = nullptr;
    KE::GameObject* m_Layer = nullptr;
    KE::GameObject* m_Camera = nullptr;
};

// ---- Taps ----

// A tap on a ghost nearer than 6 units sprays it and lowers its hit points by the tap power;
// at 6 units or more nothing happens, except in the attack lesson (step 104).
TEST_F(RoomHud, TapsReachGhostsUpToSixUnits)
{
    const struct
    {
        float distance;
        int32_t step;
        int32_t hitPoints;
    } cases[] = {{5.9f, 999, 3}, {6.0f, 999, 5}, {6.0f, 104, 3}, {9.0f, 104, 3}};
    for (const auto& c : cases)
    {
        Data()->tutoProgress = c.step;
        Ghost* ghost = GhostAhead(4, c.distance, 20);
        m_Hud->OnClick();
        EXPECT_EQ(c.hitPoints, ghost->hp) << c.distance << " at step " << c.step;
        KE::Object_DestroyImmediate(GhostObject(ghost));
    }
}

// The tap that takes the hit points below 1 banishes once: later taps still lower them; a ghost
// worth 100 leaves 10 fires, each taken to the counter pays 10 points once and the count of
// fires to collect comes back to where it was.
TEST_F(RoomHud, ABanishRunsOnceAndItsFiresPayOnce)
{
    Data()->tutoProgress = 999;
    Data()->fire = 0;
    Ghost* ghost = GhostAhead(7, 3.0f, 100);
    for (int tap = 0; tap < 5; ++tap)
        m_Hud->OnClick();
    EXPECT_EQ(5 - 5 * 2, ghost->hp);
    EXPECT_TRUE(ghost->purging);
    const TalvexGCVector<Fire*> fires = Fires();
    ASSERT_EQ(10u, fires.size()) << "one banish";
    EXPECT_EQ(10, m_Hud->fireGetCount);
    for (Fire* fire : fires)
    {
        EXPECT_EQ(7, fire->ghostId);
        m_Hud->onFirePress(fire);
    }
    m_Hud->onFirePress(fires[0]);
    EXPECT_EQ(100, Data()->fire);
    EXPECT_EQ(-1, m_Hud->fireGetCount) << "the second report of one fire counts it again, but pays nothing";
    for (Fire* fire : fires)
        KE::Object_DestroyImmediate(KE::Component_get_gameObject(fire));
}

// A ghost worth 5 leaves no fire, yet the room's counters change and the save is written: one
// ghost fewer, the next visit an interval from now, its banish count, a first meeting recorded.
TEST_F(RoomHud, ABanishWithoutFiresStillCountsAndSaves)
{
    Data()->tutoProgress = 999;
    TalvexArraySet(Data()->ghostCount, 8, 2);
    Ghost* ghost = GhostAhead(9, 3.0f, 5);
    const int64_t before = TimeHelper::TickSec();
    m_Hud->purganceAction(GhostObject(ghost));
    EXPECT_TRUE(Fires().empty());
    EXPECT_EQ(10, m_Hud->fireGetCount);
    UserData::Load();
    StoredData* saved = Data();
    EXPECT_EQ(0, saved->inRoomGhostCount);
    EXPECT_GE(saved->nextGhostCommingTime, before + 15);
    EXPECT_LE(saved->nextGhostCommingTime, TimeHelper::TickSec() + 15);
    EXPECT_EQ(3, TalvexArrayGet(saved->ghostCount, 8));
    EXPECT_TRUE(TalvexList_Contains(saved->debutGhostIds, 9));
    EXPECT_TRUE(Main::Statics()->AdsFlg);
}

// A ghost banished on the visit it is met for the first time joins the dictionary, and the
// new-ghost notice tells the player (holding the room until it is closed); a ghost met before,
// or one that is not on its first meeting, brings no notice.
TEST_F(RoomHud, AFirstMeetingsBanishShowsTheNewGhostNotice)
{
    Data()->tutoProgress = 999;
    KE::GameObject* prefab = Prefab(GameNames::kNewGhostNoticePrefab, "notice prefab");
    KE::GameObject_AddComponent<onClickNewGhostWindow>(prefab);
    auto part = [&](const char* name) {
        KE::GameObject* made = Make(name);
        KE::Transform_set_parent(KE::GameObject_get_transform(made), KE::GameObject_get_transform(prefab));
        return made;
    };
    KE::GameObject_AddComponent<UILabel>(part(GameNames::kNewGhostNoticeName));
    KE::GameObject_AddComponent<UILabel>(part(GameNames::kNewGhostNoticeText));
    KE::GameObject_AddComponent<UITexture>(part(GameNames::kNewGhostNoticePicture));
    KE::Transform* interfaceRoot = KE::GameObject_get_transform(Make(GameNames::kObjectInterfaceRoot));
    // The HUD's object is active, as in the room (its script off: the test drives it).
    KE::Behaviour_set_enabled(m_Hud, false);
    KE::GameObject_SetActive(KE::Component_get_gameObject(m_Hud), true);
    auto notices = [&] { return KE::Transform_get_childCount(interfaceRoot); };
    struct Case
    {
        const char* name;
        bool firstMeeting;
        bool metBefore;
        int32_t notices;
    };
    const Case cases[] = {{"first meeting", true, false, 1}, {"met before", true, true, 0}, {"a later visit", false, false, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Data()->debutGhostIds = TalvexList_New<int32_t>();
        if (c.metBefore)
            TalvexList_Add(Data()->debutGhostIds, 9);
        Main::Statics()->roomActionFlg = true;
        GhostData::MasterByID(9)->heart = 5;
        Ghost* ghost = Load(9, c.firstMeeting, false);
        m_Hud->purganceAction(GhostObject(ghost));
        EXPECT_EQ(c.notices, notices());
        EXPECT_EQ(c.notices == 0, Main::Statics()->roomActionFlg);
        EXPECT_EQ(c.firstMeeting || c.metBefore, TalvexList_Contains(Data()->debutGhostIds, 9));
        while (notices() > 0)
            KE::Object_DestroyImmediate(KE::Component_get_gameObject(KE::Transform_GetChild(interfaceRoot, 0)));
        KE::Object_DestroyImmediate(GhostObject(ghost));
    }
}

// The bonus object drops two fires wherever, is removed, and leaves the count of fires to
// collect alone; an untagged object does nothing.
TEST_F(RoomHud, TheBonusObjectDropsTwoFires)
{
    KE::GameObject* bonus = Make("bonus");
    KE::GameObject_set_tag(bonus, TalvexStringNew(GameNames::kBonusTag));
    m_Hud->onMayokeTrigger(bonus);
    const TalvexGCVector<Fire*> fires = Fires();
    ASSERT_EQ(2u, fires.size());
    for (Fire* fire : fires)
    {
        EXPECT_EQ(-1, fire->ghostId);
        EXPECT_GE(fire->targetX, -300.0f);
        EXPECT_LT(fire->targetX, 300.0f);
    }
    EXPECT_EQ(0, m_Hud->fireGetCount);
    for (Fire* fire : fires)
        KE::Object_DestroyImmediate(KE::Component_get_gameObject(fire));
    liveengine::RunFrames(1);
    EXPECT_FALSE(KE::Object_op_Implicit(bonus));
}

// A charm of kind k turns into k + 1 fires.
TEST_F(RoomHud, ACharmOfKindKGivesKPlusOneFires)
{
    for (int32_t kind = 0; kind < 6; ++kind)
    {
        KE::GameObject* charm = Make("charm");
        KE::GameObject_set_tag(charm, TalvexStringNew(GameNames::kCharmTag));
        KE::GameObject_AddComponent<Mayoke>(charm)->kind = kind;
        m_Hud->onMayokeTrigger(charm);
        const TalvexGCVector<Fire*> fires = Fires();
        EXPECT_EQ(size_t(kind + 1), fires.size()) << "kind " << kind;
        for (Fire* fire : fires)
            KE::Object_DestroyImmediate(KE::Component_get_gameObject(fire));
    }
}

// Taps on room objects: a door swings open with the tap's settings (speed 30, one cycle, open
// 3 s), a picture frame changes, a sounding object plays for 5 s, a heal item is taken.
TEST_F(RoomHud, TapsReachTheRoomObjects)
{
    Data()->tutoProgress = 999;
    Data()->SEOn = true;
    KE::GameObject* target = KE::GameObject_CreatePrimitive(3);
    m_Made.push_back(target);
    KE::Transform_set_position(KE::GameObject_get_transform(target), KE::Vector3{5.0f, 0.0f, 11.0f});
    KE::GameObject_AddComponent<KE::AudioSource>(target);
    liveengine::RunFrames(1);
    const KE::Vector3 screen = KE::Camera_WorldToScreenPoint(KE::GameObject_GetComponent<KE::Camera>(m_Camera), KE::Vector3{5.0f, 0.0f, 11.0f});
    GetInputManager().SetMousePosition(Vector2f(screen.x, screen.y));
    auto tagged = [&](const char* tag) { KE::GameObject_set_tag(target, TalvexStringNew(tag)); };

    DoorController* door = KE::GameObject_AddComponent<DoorController>(target);
    tagged(GameNames::kDoorTag);
    m_Hud->OnClick();
    EXPECT_TRUE(door->busy);
    EXPECT_FLOAT_EQ(30.0f, door->speed);
    EXPECT_FLOAT_EQ(1.0f, door->cycles);
    EXPECT_FLOAT_EQ(3.0f, door->openTime);
    KE::Object_DestroyImmediate(door);

    PhotoFrame* frame = KE::GameObject_AddComponent<PhotoFrame>(target);
    frame->pictures = TalvexArrayNewOf<KE::GameObject*>(0);
    tagged(GameNames::kPhotoFrameTag);
    m_Hud->OnClick();
    EXPECT_EQ(1, frame->index);
    KE::Object_DestroyImmediate(frame);

    PlaySoundOnClick* sounding = KE::GameObject_AddComponent<PlaySoundOnClick>(target);
    sounding->remaining = 0.0f;
    tagged(GameNames::kSoundObjectTags[2]);
    m_Hud->OnClick();
    EXPECT_FLOAT_EQ(5.0f, sounding->remaining);
    KE::Object_DestroyImmediate(sounding);

    tagged(GameNames::kHealTag);
    EXPECT_NE("", liveengine::RaisedBy([&] { m_Hud->OnClick(); })) << "a tagged object without its script is a null reference, not a crash";
}

// Taps act by the hit object's tag: the bonus object turns into two fires, an untagged one does
// nothing, a hit on nothing neither; the screen takes the kit's untargeted touches while the HUD
// is on (onEnable) and no longer once it is switched off.
TEST_F(RoomHud, TapsActByTag)
{
    Data()->tutoProgress = 999;
    KE::GameObject* bonus = KE::GameObject_CreatePrimitive(3);
    m_Made.push_back(bonus);
    KE::Transform_set_position(KE::GameObject_get_transform(bonus), KE::Vector3{5.0f, 0.0f, 11.0f});
    liveengine::RunFrames(1);
    const KE::Vector3 screen = KE::Camera_WorldToScreenPoint(KE::GameObject_GetComponent<KE::Camera>(m_Camera), KE::Vector3{5.0f, 0.0f, 11.0f});
    GetInputManager().SetMousePosition(Vector2f(screen.x, screen.y));
    m_Hud->OnClick();
    EXPECT_TRUE(Fires().empty()) << "untagged";
    KE::GameObject_set_tag(bonus, TalvexStringNew(GameNames::kBonusTag));
    m_Hud->OnClick();
    const TalvexGCVector<Fire*> fires = Fires();
    EXPECT_EQ(2u, fires.size());
    for (Fire* fire : fires)
        KE::Object_DestroyImmediate(KE::Component_get_gameObject(fire));
    GetInputManager().SetMousePosition(Vector2f(1.0f, 1.0f));
    EXPECT_EQ("", liveengine::RaisedBy([&] { m_Hud->OnClick(); })) << "a ray into nothing";

    KE::GameObject* named = Make(GameNames::kObjectScreen);
    m_Hud->onEnable();
    EXPECT_EQ(named, UICamera_get_fallThrough());
    // A drag over no target is over the fall-through object: the HUD follows the touch.
    UICamera_Statics()->hoveredObject = nullptr;
    UICamera_Statics()->lastTouchPosition = KE::Vector2{12.0f, 34.0f};
    m_Hud->OnDrag(KE::Vector2{1.0f, 1.0f});
    EXPECT_EQ(34.0f, m_Hud->currentTouchPos.y);
    m_Hud->OnDisable();
    EXPECT_EQ(nullptr, UICamera_get_fallThrough());
}

// ---- The fire grid ----

// Probes: step 0 shares a taken cell; a free cell is taken; ten taken probes give the cell after
// them; outside the grid a probe counts as free and nothing outside is touched. Landing points:
// column 0 stays at -300 (the push is strictly below), row 23 and up come down by 80 to 149.
TEST_F(RoomHud, FiresLandOnTheGrid)
{
    TalvexArrayOf<int32_t>* grid = TalvexArrayNewOf<int32_t>(60 * 48);
    auto point = [&](int c0, int r0, int step) { return UIMain::fireCellPoint(grid, c0, r0, step); };
    EXPECT_EQ(-300.0f, point(0, 0, 0).x);
    EXPECT_EQ(-200.0f, point(0, 0, 0).y) << "a taken cell shared with step 0";
    EXPECT_EQ(-290.0f, point(0, 0, 1).x) << "the next diagonal cell";
    for (int k = 0; k < 10; ++k)
        TalvexArraySet(grid, (10 + k) * 60 + 10 + k, 1);
    EXPECT_EQ(-300.0f + 200.0f, point(10, 10, 1).x) << "all ten taken: the cell after them";
    EXPECT_EQ(0, TalvexArrayGet(grid, 20 * 60 + 20)) << "left unmarked";
    TalvexArraySet(grid, 0 * 60 + 59, 1);
    const KE::Vector2 outside = point(59, 0, 1);
    EXPECT_EQ(300.0f, outside.x) << "column 60 is outside the grid: free";
    int taken = 0;
    for (uintptr_t i = 0; i < grid->length; ++i)
        taken += TalvexArrayGet(grid, intptr_t(i));
    EXPECT_EQ(2 + 1 + 10, taken);
    EXPECT_EQ(-300.0f, UIMain::pushBack(KE::Vector2{-300.0f, 0.0f}).x);
    for (int draw = 0; draw < 50; ++draw)
    {
        const float y = UIMain::pushBack(KE::Vector2{0.0f, 30.0f}).y;
        EXPECT_LE(y, 30.0f - 80.0f);
        EXPECT_GE(y, 30.0f - 149.0f);
        const float x = UIMain::pushBack(KE::Vector2{310.0f, 0.0f}).x;
        EXPECT_LE(x, 210.0f);
        EXPECT_GE(x, 111.0f);
    }
}

// ---- The level-up button ----

// Shown once the points reach the next level, its hint only at level 0; at level 98 left as it is.
TEST_F(RoomHud, TheLevelUpButtonFollowsThePoints)
{
    const struct
    {
        int32_t level, points;
        bool start, shown, hint;
    } cases[] = {{0, 150, false, true, true}, {0, 149, true, false, false}, {1, 200, false, true, false},
                 {98, 0, true, true, false}, {98, 1 << 30, false, false, false}};
    for (const auto& c : cases)
    {
        Data()->level = c.level;
        Data()->fire = c.points;
        KE::GameObject_SetActive(m_Hud->LevelUpSign, c.start);
        KE::GameObject_SetActive(Hint(), false);
        m_Hud->checkLevelUp();
        EXPECT_EQ(c.shown, Active(m_Hud->LevelUpSign)) << "level " << c.level << ", " << c.points << " points";
        EXPECT_EQ(c.hint, Active(Hint())) << "level " << c.level;
    }
}

// Nothing of the room's column works while a game over runs: the column goes with the death and
// comes back when the story's game over hands the room back; between the two the HUD leaves the
// column as the scenes set it.
TEST_F(RoomHud, TheGameOverTakesTheColumn)
{
    KE::GameObject* column = Make(GameNames::kHudGroupControls);
    KE::Transform_set_parent(KE::GameObject_get_transform(column), KE::Component_get_transform(m_Hud));
    Main* main = Main::Statics()->instance;
    Main::Statics()->innerScene = kMainSceneMain;
    Data()->tutoProgress = 999;
    Data()->girlLife = 0;
    main->deadFlg = true;
    m_Hud->Update();
    EXPECT_FALSE(Active(column)) << "the red panel's time";
    main->deadFlg = false;
    m_Hud->Update();
    EXPECT_TRUE(Active(column));
    KE::GameObject_SetActive(column, false);
    m_Hud->Update();
    EXPECT_FALSE(Active(column)) << "a first-appearance scene's hiding stands";
}

// ---- Movement, tilt, presence ----

// A press held still walks the rig forward at 2 units per second once 0.2 s have passed; in
// step 51 a drag neither moves it nor shows its marker, but holding still walks all the same.
TEST_F(RoomHud, APressHeldStillWalks)
{
    for (int32_t step : {999, 51})
    {
        Data()->tutoProgress = step;
        PlacePlayer(KE::Vector3{5.0f, 0.0f, 0.0f});
        m_Hud->touching = true;
        m_Hud->currentTouchPos = KE::Vector2{100.0f, 100.0f};
        m_Hud->mainController();
        EXPECT_EQ(step == 51, !Active(m_Hud->movePlus)) << step;
        // 0.02 s a frame: the eleventh frame passes 0.2 s.
        for (int frame = 0; frame < 11; ++frame)
            m_Hud->mainController();
        EXPECT_EQ(MOVE_MODE_UPDOWN, m_Hud->moveMode) << step;
        const float z = PlayerPosition().z;
        for (int frame = 0; frame < 10; ++frame)
            m_Hud->mainController();
        EXPECT_NEAR(0.4f, PlayerPosition().z - z, 0.02f) << "2 units per second, step " << step;
        m_Hud->touching = false;
        m_Hud->mainController();
        EXPECT_EQ(-1, m_Hud->moveMode);
    }
    // A drag 50 pixels up in step 51 stays put.
    PlacePlayer(KE::Vector3{5.0f, 0.0f, 0.0f});
    m_Hud->touching = true;
    m_Hud->currentTouchPos = KE::Vector2{100.0f, 100.0f};
    m_Hud->mainController();
    m_Hud->currentTouchPos = KE::Vector2{100.0f, 150.0f};
    for (int frame = 0; frame < 5; ++frame)
        m_Hud->mainController();
    EXPECT_NEAR(0.0f, PlayerPosition().z, 1e-4f);
    EXPECT_FALSE(Active(m_Hud->movePlus));
}

// The camera is level at the rig height floorY and pitches 5 degrees down per unit above it;
// the presence marks follow the count of ghosts in the room; the presets cycle back to 0 from 4.
TEST_F(RoomHud, TiltMarksAndPresets)
{
    for (float above : {0.0f, 1.0f})
    {
        PlacePlayer(KE::Vector3{5.0f, -3.6f + above, 0.0f});
        Data()->inRoomGhostCount = int32_t(above);
        m_Hud->ghostDisplayProcess();
        KE::Quaternion local = KE::Transform_get_localRotation(KE::GameObject_get_transform(m_Camera));
        const float pitch = KE::Quaternion_get_eulerAngles(&local).x;
        EXPECT_NEAR(5.0f * above, pitch, 1e-3f);
        EXPECT_EQ(above == 0.0f, Active(m_Hud->RightBG));
        EXPECT_EQ(above != 0.0f, Active(m_Hud->RightBGRed));
    }
    m_Hud->playerPresetNum = 4;
    m_Hud->playerPosChange();
    EXPECT_EQ(0, m_Hud->playerPresetNum);
    EXPECT_NEAR(12.46f, PlayerPosition().x, 1e-4f);
    m_Hud->playerPresetNum = 7;
    m_Hud->playerPosChange();
    EXPECT_EQ(0, m_Hud->playerPresetNum);
}
} // namespace roomhudtest
