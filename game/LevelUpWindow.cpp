#include "game/LevelUpWindow.h"
#include "game/GameNames.h"
#include "game/Main.h"
#include "game/RoomHooks.h"
#include "game/UIMain.h"
#include "scripting/engine/Audio.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"

namespace
{
namespace KE = KyrelEngine;

// From this level on the window shows no next-level part, and always pair 9-10.
constexpr int32_t kLevelUpLastWithNext = 35;
// Up to this new level a level-up also sets the life and tap power from the tables.
constexpr int32_t kLevelUpLastTabled = 98;
constexpr int32_t kLevelUpEnding = 35;
// The next ghost visit comes this many seconds sooner.
constexpr int64_t kLevelUpVisitSooner = 15;

// The new levels of each pair (by the pair's first object), levels 1 to 35.
struct LevelUpPair
{
    int32_t first;
    int32_t levels[6];
};
constexpr LevelUpPair kLevelUpPairs[] = {
    {10, {1, 5, 10, 15, 21, 27}}, {0, {2, 7, 12, 17, 23, 29}}, {8, {3, 8, 13, 18, 24, 30}},
    {2, {4, 9, 14, 19, 25, 31}},  {4, {6, 11, 16, 20, 0, 0}},
};

void LevelUpWindow_Update(LevelUpWindow*) {}

void LevelUpWindow_DestroyTagged(const char* tag)
{
    Main_DestroyByTag(TalvexStringNew(tag));
}
} // namespace

int32_t LevelUpWindow_VisiblePair(int32_t level)
{
    if (level > kLevelUpLastWithNext)
        return 8;
    for (const LevelUpPair& pair : kLevelUpPairs)
        for (int32_t at : pair.levels)
            if (at != 0 && at == level)
                return pair.first;
    return -1;
}

void LevelUpWindow_Start(LevelUpWindow* self)
{
    StoredData* data = TalvexRef<UserData>(UserData_get_instance())->data;
    if (TalvexRef<StoredData>(data)->level > kLevelUpLastWithNext)
        KE::GameObject_SetActive(self->upObj, false);
}

void LevelUpWindow_closeWindow(LevelUpWindow* self)
{
    UIMain_Statics()->LevelUpWindowClose = true;
    KE::Object_Destroy(KE::Component_get_gameObject(self));
}

void UIMain_ShowlevelUpWindow(UIMain* self)
{
    UserData* userData = TalvexRef<UserData>(self->userData).Get();
    StoredData* data = TalvexRef<StoredData>(userData->data).Get();
    if (data->girlLife < 1)
        return;
    KE::GameObject* sign = TalvexRef<KE::GameObject>(self->LevelUpSign).Get();
    KE::Transform* hint = KE::Transform_Find(KE::GameObject_get_transform(sign), TalvexStringNew(GameNames::kObjectLevelUpHint));
    KE::GameObject_SetActive(KE::Component_get_gameObject(TalvexRef<KE::Transform>(hint).Get()), false);
    KE::GameObject_SetActive(sign, false);
    MainStatics* room = Main_Statics();
    room->roomActionFlg = false;
    const int32_t level = data->level + 1;
    data->level = level;
    if (level <= kLevelUpLastTabled)
    {
        Main* main = TalvexRef<Main>(room->instance).Get();
        data->maxGirlLife = TalvexArrayGet(main->maxLifeTable, level);
        data->girlLife = data->maxGirlLife;
        data->girlAttack = TalvexArrayGet(main->attackPointTable, level);
        Main_updateSakuLifeImage(main);
    }
    if (data->SEOn)
    {
        KE::GameObject* sound = TalvexRef<KE::GameObject>(KE::GameObject_Find(TalvexStringNew(GameNames::kObjectLevelUpSound))).Get();
        KE::AudioSource_Play(KE::GameObject_GetComponent<KE::AudioSource>(sound));
    }
    data->fire -= UserData_needLevelUpPoint(userData, level);
    room->firePoint = data->fire;
    data->nextGhostCommingTime -= kLevelUpVisitSooner;
    if (level == 1)
    {
        data->inRoomGhostCount = 0;
        LevelUpWindow_DestroyTagged(GameNames::kGhostTag);
    }
    UserData_Save();
    KE::Object_Instantiate(TalvexRef<KE::Object>(KE::Resources_Load<KE::GameObject>(TalvexStringNew(GameNames::kLevelUpWindowPrefab))).Get());
    const int32_t kept = LevelUpWindow_VisiblePair(level);
    for (int32_t i = 0; i < 12; ++i)
    {
        KE::GameObject* shown = TalvexRef<KE::GameObject>(KE::GameObject_Find(TalvexStringNew(GameNames::kLevelUpWindowObjects[i]))).Get();
        if (kept < 0 || (i != kept && i != kept + 1))
            KE::GameObject_SetActive(shown, false);
    }
    if (level == kLevelUpEnding)
    {
        LevelUpWindow_DestroyTagged(GameNames::kGhostTag);
        LevelUpWindow_DestroyTagged(GameNames::kCharmTag);
        LevelUpWindow_DestroyTagged(GameNames::kFireTag);
    }
    UIMain_checkLevelUp(self);
}

TALVEX_CLASS(LevelUpWindow, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "LevelUpWindow", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(upObj, kTalvexFieldPublic);
    TALVEX_METHOD("Start", LevelUpWindow_Start, kTalvexMethodPrivate);
    TALVEX_METHOD("Update", LevelUpWindow_Update, kTalvexMethodPrivate);
    TALVEX_METHOD("closeWindow", LevelUpWindow_closeWindow, kTalvexMethodPublic);
}
