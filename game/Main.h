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


struct Main : KyrelEngine::TalvexBehaviour
{
    int32_t DebugGhostId;
    bool DebugStart;
    bool DebugActs;                 // every visitor acts on its own while no other ghost does (no draw)
    KyrelEngine::GameObject* characterObj;
    KyrelEngine::CharacterController* con;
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
    bool girlFirstMove;
    KyrelEngine::GameObject* UIRoot;
    KyrelEngine::GameObject* mainLight;
    float intervalTime;
    float intervalTimeMayoke;
    float intervalTimePhenomenon;
    KyrelEngine::GameObject* top_box;
    KyrelEngine::GameObject* bottom_box;
    UserData* userData;
    int32_t girlHealInterval;
    TalvexArrayOf<int32_t>* healItemStatus;
    bool deadFlg;
    float girlSpeed;
    KyrelEngine::Vector3 lastGirlPos;
    KyrelEngine::GameObject* damageRedImage;
    float invincibleTime;
    TalvexArrayOf<int32_t>* maxLifeTable;
    TalvexArrayOf<int32_t>* healItemAppearTIme;
    TalvexArrayOf<int32_t>* attackPointTable;
    TALVEX_OBJECT(Main);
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

MainStatics* Main_Statics();
void Main_ctor(Main* self);
void Main_Awake(Main* self);
void Main_Start(Main* self);
void Main_Update(Main* self);
void Main_FixedUpdate(Main* self);
void Main_OnApplicationPause(Main* self, bool paused);
void Main_onClick(Main* self);
void Main_DestroyByTag(TalvexString* tag);
void Main_SoundInitialize(Main* self);
void Main_updateSOfudaCount(Main* self);
void Main_reviewedOfuda(Main* self);
