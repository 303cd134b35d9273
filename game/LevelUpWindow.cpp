/*
 * Carries out a level-up and runs the window that announces it. UIMain_ShowlevelUpWindow changes
 * the stored record first, saves it, and only then instantiates the window, so the window's Start
 * already reads the new level. VisiblePair picks which two of the twelve message objects stay
 * active. closeWindow reports back to the HUD through a flag in UIMain's statics.
 */
#include "game/LevelUpWindow.h"
#include "game/GameNames.h"
#include "game/Main.h"
#include "game/RoomHooks.h"
#include "game/UIMain.h"
#include "scripting/engine/Audio.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/engine/ScriptMembers.h"

namespace
{
namespace KE = KyrelEngine;

// From this level on the window shows no next-level part, and always pair 9-10.
constexpr int32_t kLevelUpLastWithNext = 35;
// Up to this new level a level-up also sets the life and tap power from the tables.
constexpr int32_t kLevelUpLastTabled = 98;
// Reaching this level also clears ghosts, charms and fires from the room.
constexpr int32_t kLevelUpEnding = 35;
// The next ghost visit comes this many seconds sooner.
constexpr int64_t kLevelUpVisitSooner = 15;

// The new levels of each pair (by the pair's first object), levels 1 to 35.
struct LevelUpPair
{
    int32_t first;
    int32_t levels[6];
};
// Zeros pad the short last row and match no level.
constexpr LevelUpPair kLevelUpPairs[] = {
    {10, {1, 5, 10, 15, 21, 27}}, {0, {2, 7, 12, 17, 23, 29}}, {8, {3, 8, 13, 18, 24, 30}},
    {2, {4, 9, 14, 19, 25, 31}},  {4, {6, 11, 16, 20, 0, 0}},
};
} // namespace

void LevelUpWindow::Update() {}

namespace
{
void LevelUpWindow_DestroyTagged(const char* tag)
{
    Main::DestroyByTag(TalvexStringNew(tag));
}
} // namespace

// Level 12 is in the second row, so the answer is 0 and objects 0 and 1 stay. A level in no row,
// such as 22, gives -1.
int32_t LevelUpWindow::VisiblePair(int32_t level)
{
    if (level > kLevelUpLastWithNext)
        return 8;
    for (const LevelUpPair& pair : kLevelUpPairs)
        for (int32_t at : pair.levels)
            if (at != 0 && at == level)
                return pair.first;
    return -1;
}

void LevelUpWindow::Start()
{
    StoredData* data = TalvexPtr(UserData::instance())->data;
    if (TalvexPtr(data)->level > kLevelUpLastWithNext)
        upObj->SetActive(false);
}

void LevelUpWindow::closeWindow()
{
    UIMain::Statics()->LevelUpWindowClose = true;
    KE::Object::Destroy(gameObject());
}

void UIMain_ShowlevelUpWindow(UIMain* self)
{
    UserData* userData = self->userData;
    StoredData* data = userData->data;
    // With no life left the level-up is refused before anything is changed or paid.
    if (data->girlLife < 1)
        return;
    TalvexPtr<KE::GameObject> sign = self->LevelUpSign;
    auto hint = sign->transform()->Find(GameNames::kObjectLevelUpHint);
    hint->gameObject()->SetActive(false);
    sign->SetActive(false);
    MainStatics* room = Main::Statics();
    // Main::Update skips its free-play cycles while this is false.
    room->roomActionFlg = false;
    const int32_t level = data->level + 1;
    data->level = level;
    if (level <= kLevelUpLastTabled)
    {
        Main* main = room->instance;
        data->maxGirlLife = TalvexArrayGet(main->maxLifeTable, level);
        data->girlLife = data->maxGirlLife;
        data->girlAttack = TalvexArrayGet(main->attackPointTable, level);
        main->updateSakuLifeImage();
    }
    if (data->SEOn)
    {
        auto sound = KE::GameObject::Find(GameNames::kObjectLevelUpSound);
        sound->GetComponent<KE::AudioSource>()->Play();
    }
    // The cost is looked up by the new level: going from 4 to 5 pays needLevelUpPoint(5).
    data->fire -= userData->needLevelUpPoint(level);
    room->firePoint = data->fire;
    data->nextGhostCommingTime -= kLevelUpVisitSooner;
    // The stored count is zeroed together with the ghost objects, and before the save, so the
    // record matches the emptied room.
    if (level == 1)
    {
        data->inRoomGhostCount = 0;
        LevelUpWindow_DestroyTagged(GameNames::kGhostTag);
    }
    UserData::Save();
    KE::Object::Instantiate(KE::Resources_Load<KE::GameObject>(TalvexStringNew(GameNames::kLevelUpWindowPrefab)));
    const int32_t kept = LevelUpWindow::VisiblePair(level);
    for (int32_t i = 0; i < 12; ++i)
    {
        auto shown = KE::GameObject::Find(GameNames::kLevelUpWindowObjects[i]);
        // The test for a negative value is needed: with kept at -1, kept + 1 is 0 and object 0
        // would stay visible.
        if (kept < 0 || (i != kept && i != kept + 1))
            shown->SetActive(false);
    }
    if (level == kLevelUpEnding)
    {
        LevelUpWindow_DestroyTagged(GameNames::kGhostTag);
        LevelUpWindow_DestroyTagged(GameNames::kCharmTag);
        LevelUpWindow_DestroyTagged(GameNames::kFireTag);
    }
    // Runs last, when the record already holds the new level and the reduced points.
    self->checkLevelUp();
}

#include "LevelUpWindow.talvex.h"
