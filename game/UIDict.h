#pragma once
// UIDict: the ghost dictionary, on the screen object beside the HUD and the exchange screen. The
// ghost list shows 36 slots on six pages that the dictionary camera glides between on a swipe;
// the charm list shows the six charms the level has unlocked; a tap on a met ghost's slot opens
// its detail view. Each handler first tests `enabled`: the kit also reaches switched-off scripts.
#include "game/UserData.h"
#include "scripting/engine/KyrelEngine.h"
#include "scripting/widgetkit/WidgetKit.h"

#define UIDICT_CHARM_FIELDS(X) X(1) X(2) X(3) X(4) X(5) X(6)

struct GhostData;

struct UIDict : KyrelEngine::TalvexBehaviour
{
    UserData* userData;
    KyrelEngine::GameObject* dictCamera;
    UILabel* detailTitleLabel;
    UILabel* pointLabel;
    UILabel* countLabel;
    UILabel* descriptionLabel;
    UILabel* compText;
#define UIDICT_CHARM_DECLARE(k)                                                                                                   \
    KyrelEngine::GameObject* mayokeNameLabel##k;                                                                                  \
    KyrelEngine::GameObject* mayokeNameLabel##k##_close;                                                                          \
    KyrelEngine::GameObject* mayokeItem##k;                                                                                       \
    KyrelEngine::GameObject* mayokeItem##k##_shadow;
    UIDICT_CHARM_FIELDS(UIDICT_CHARM_DECLARE)
#undef UIDICT_CHARM_DECLARE
    KyrelEngine::GameObject* bouqut;
    KyrelEngine::GameObject* DictArrowL;
    KyrelEngine::GameObject* DictArrowR;
    int32_t dictMode;
    float posX;
    float goalX;
    float ghostGoalX;
    float mayokeGoalX;
    float initX;
    float diff;
    bool touching;
    bool flicking;
    int32_t page;
    float ghostParPage;
    float mayokeParPage;
    float parPage;
    float flickSpeed;
    float flickTime;
    float nowSpeed;
    float smoothTime;
    // What the last reload made (per slot its number plate, name plate and model; null where
    // none), so the next one removes exactly those without a search by name.
    TalvexArrayOf<KyrelEngine::GameObject*>* reloadMade;
    // The names and texts the reload gives, made once (per slot: number plate, model, name
    // plate, slot, number text).
    TalvexArrayOf<TalvexString*>* reloadNames;

    void ctor();
    void Start();
    void baseIFSetting();
    void setGhostMode();
    void setMayokeMode();
    void ghostDictReload();
    bool isDebutGhost(int32_t id);
    bool isDebutMayoke();
    void setGhostDetailMode(int32_t id);
    void OnPress(bool isPressed);
    void OnDrag(KyrelEngine::Vector2 delta);
    void OnClick();
    void Update();
    void OnDisable();
    // The rate label's text for `met` of the 36 entries: the share in per cent to one decimal (ties
    // to even), as the shortest text of its single-precision value, and the suffix.
    static TalvexString* rateText(int32_t met);
    TALVEX_OBJECT(UIDict);

private:
    StoredData* Data();
    KyrelEngine::Transform* Screen();
    KyrelEngine::Transform* Camera();
    KyrelEngine::Transform* Root(const char* name);
    void SetCameraPosition(KyrelEngine::Vector3 at);
    void SetCameraX(float x);
    bool Handles();
    TalvexString* ReloadName(int32_t id, int32_t which);
    void MakeReloadNames();
    TalvexString* ReloadModelPath(int32_t id, GhostData* record);
    void Remember(int32_t id, int32_t which, KyrelEngine::GameObject* made);
    void RemoveLastReload();
};

constexpr int32_t kDictModeGhosts = 0;
constexpr int32_t kDictModeCharms = 1;
constexpr int32_t kDictModeDetail = 2;

