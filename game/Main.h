#pragma once
// Main: the room scene's controller. Awake loads the save (a stored step of 219 or less, or a
// save without ghost counts, starts a new game; a step from 1 to 219 on a record of level 1 or
// more, a replayed tutorial, returns to free play) and the master tables; Start finds or makes the
// sound manager and sets the room up; Update counts the shown points up to the stored ones,
// keeps the level and tap-power labels current and, in free play, runs the one-second and
// ten-second cycles and the life regeneration. Its statics are the room's shared state.
#include "game/ServerInfo.h"
#include "game/UserData.h"
#include "scripting/engine/KyrelEngine.h"
#include "scripting/engine/Physics.h"
#include "scripting/widgetkit/WidgetKit.h"
#include "talvex/TalvexCoroutine.h"

struct SoundManager;
struct MainStatics;

struct Main : KyrelEngine::TalvexBehaviour
{
    int32_t DebugGhostId;
    bool DebugStart;
    bool DebugActs;                 // every visitor acts on its own while no other ghost does (no draw)
TALVEX_PRIVATE:
    TALVEX_NONSERIALIZED KyrelEngine::GameObject* characterObj;
    TALVEX_NONSERIALIZED KyrelEngine::CharacterController* con;
TALVEX_PUBLIC:
    KyrelEngine::Camera* mainCamera;
    KyrelEngine::Camera* itemCamera;
    KyrelEngine::Camera* dictCamera;
    KyrelEngine::Camera* exchangeCamera;
    KyrelEngine::Camera* uiCamera;
    KyrelEngine::GameObject* BaseIF;
    UILabel* lvLabel;
    UILabel* pointLabel;
    KyrelEngine::GameObject* LevelMeter;
    UILabel* nextPointLabel;
    UILabel* maxLvLabel;
    KyrelEngine::GameObject* nextLvObj;
    KyrelEngine::GameObject* sakulifeAnchor;
    KyrelEngine::GameObject* attackPointObj;
    UILabel* attackPointLabel;
    TALVEX_NONSERIALIZED bool girlFirstMove;
    KyrelEngine::GameObject* UIRoot;
    KyrelEngine::GameObject* mainLight;
TALVEX_PRIVATE:
    TALVEX_NONSERIALIZED float intervalTime;
    TALVEX_NONSERIALIZED float intervalTimeMayoke;
    TALVEX_NONSERIALIZED float intervalTimePhenomenon;
TALVEX_PUBLIC:
    KyrelEngine::GameObject* top_box;
    KyrelEngine::GameObject* bottom_box;
TALVEX_PRIVATE:
    TALVEX_NONSERIALIZED UserData* userData;
    TALVEX_NONSERIALIZED int32_t girlHealInterval;
TALVEX_PUBLIC:
    TALVEX_NONSERIALIZED TalvexArrayOf<int32_t>* healItemStatus;
    TALVEX_NONSERIALIZED bool deadFlg;
    TALVEX_NONSERIALIZED float girlSpeed;
TALVEX_PRIVATE:
    TALVEX_NONSERIALIZED KyrelEngine::Vector3 lastGirlPos;
TALVEX_PUBLIC:
    KyrelEngine::GameObject* damageRedImage;
    TALVEX_NONSERIALIZED float invincibleTime;
    TalvexArrayOf<int32_t>* maxLifeTable;
    TalvexArrayOf<int32_t>* healItemAppearTIme;
    TalvexArrayOf<int32_t>* attackPointTable;

    TALVEX_MORE;
    void ctor();
TALVEX_PRIVATE:
    void Awake();
    void Start();
    void Update();
    void FixedUpdate();
    void OnApplicationPause(bool paused);
    void setNextPhonomenonTime();
    TalvexCoroutine toDictCoroutine();
    TalvexCoroutine toExtCoroutine();
    TalvexCoroutine toRoomCoroutine();
TALVEX_PUBLIC:
    // Destroys every object with the tag.
    static void DestroyByTag(TalvexString* tag);
    TALVEX_MORE_AT(2);
    void onClick();
    void SoundInitialize();
    void updateSOfudaCount();
    void reviewedOfuda();
    void updateSakuLifeImage();

TALVEX_UNLISTED:
    // Ghost visits (GhostVisits.cpp). Makes the slots; answers how many ghosts they hold (the
    // pending ghost's).
    int32_t buildVisitorSlots();
    // Free play's start: the ghosts the save counts (less those already placed) and the visits due.
    void catchUpVisitors(int32_t placed);
    // Free play's one-second step: more slots after a level-up, a due visit, the new-ghost flag.
    void visitStep();
    // Chooses a visitor and puts it into the first free slot; false when nobody could be placed
    // (no choice, a full room, no usable point): the caller then neither counts nor advances the clock.
    bool loadAndInRoomGhost();
TALVEX_PUBLIC:
    TalvexCoroutine girlDamage(int32_t ghostId);
    TalvexCoroutine surprizeDmageEffect(int32_t ghostId);
    TalvexCoroutine girlDead();
    // The girl's life (GirlLife.cpp).
    void girlLifeToEffect();
    // Phenomena, charms and heal pickups (RoomEvents.cpp).
    void phenomenon();
    void setMayokeCount();
    void mayokeGoods();
    void onMayokeTrigger(KyrelEngine::GameObject* charm);
TALVEX_UNLISTED:
    void healPickupChance();
TALVEX_PUBLIC:
    // The screen switches (RoomModes.cpp): each asks for its screen; nothing when it is shown
    // already, else the mode changes at once and the switch behind the curtain starts.
    void toDictionary();
    void toExhacge();
    void toRoom();

TALVEX_UNLISTED:
    static MainStatics* Statics();

    TALVEX_OBJECT(Main);

private:
    StoredData* Data();
    void StartNewGame(StoredData* data);
    StoredData* VisitsData();
    StoredData* GirlLifeData();
    KyrelEngine::Vector3 GirlLifeRigPosition();
    KyrelEngine::GameObject* GirlLifeRigObject();
};

struct MainStatics
{
    Main* instance;
    InfoData* AppInfo;
    int32_t firePoint;
    int32_t ghostCommingInterval;
    int32_t fireNumFactor;
    int32_t innerScene;
    float phenomenonTime;
    float nextPhenomenonTime;
    int32_t phenomenonId;
    SoundManager* sm;
    int32_t mayokeCount;
    bool inRoomNewest;
    int32_t ofudaId;
    int64_t ofudaEndTime;
    bool OfudaEndFlag;
    int32_t girlDamageId;
    KyrelEngine::GameObject* girlDamageGhostObj;
    bool roomActionFlg;
    bool hamayaUse;
    bool AdsFlg;
};

// Screen modes of the room scene (Main.innerScene).
constexpr int32_t kMainSceneMain = 0;
constexpr int32_t kMainSceneDictionary = 1;
constexpr int32_t kMainSceneExchange = 2;
// Scenario steps the controller knows.
constexpr int32_t kStepLastRestart = 219;
constexpr int32_t kStepTutorialAttack = 104;
constexpr int32_t kStepTrackMovement = 900;
constexpr int32_t kStepFreePlay = 999;
// The ending and its credits.
constexpr int32_t kStepEndingFirst = 501;
constexpr int32_t kStepEndingLast = 630;
// Points of the review reward.
constexpr int32_t kReviewRewardPoints = 300;
