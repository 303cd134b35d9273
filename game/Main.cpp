#include "game/Main.h"
#include "game/GameNames.h"
#include "game/GhostVisits.h"
#include "game/Masters.h"
#include "game/RoomHooks.h"
#include "game/RoomModes.h"
#include "game/Scenario.h"
#include "game/SoundManager.h"
#include "game/TimeHelper.h"
#include "scripting/engine/Audio.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/Physics.h"
#include "scripting/engine/RuntimeServices.h"
#include "talvex/corlib/DateTime.h"
#include "talvex/corlib/Number.h"
#include "talvex/corlib/String.h"

namespace
{
namespace KE = KyrelEngine;

void Main_Log(const char* text)
{
    KE::Debug_Log(TalvexStringNew(text));
}

void Main_LogStep(const char* what, StoredData* data)
{
    KE::Debug_Log(TalvexString_Concat(TalvexStringNew(what), TalvexInt32_ToString(TalvexRef<StoredData>(data)->tutoProgress)));
}

StoredData* Main_Data(Main* self)
{
    return TalvexRef<UserData>(self->userData)->data;
}

// The label shows the number; most frames it shows it already, and no new text is made.
void Main_ShowNumber(UILabel* label, int32_t value)
{
    char16_t digits[12];
    int count = 0;
    for (int64_t rest = value < 0 ? -int64_t(value) : int64_t(value); count == 0 || rest > 0; rest /= 10)
        digits[11 - count++] = char16_t(u'0' + rest % 10);
    if (value < 0)
        digits[11 - count++] = u'-';
    const TalvexString* shown = UILabel_get_text(label);
    bool same = shown != nullptr && TalvexStringLength(shown) == count;
    for (int i = 0; same && i < count; ++i)
        same = TalvexStringChars(shown)[i] == digits[12 - count + i];
    if (!same)
        UILabel_set_text(label, TalvexInt32_ToString(value));
}

void Main_SetShown(KE::Component* component, bool shown)
{
    KE::GameObject_SetActive(KE::Component_get_gameObject(component), shown);
}

// The new game's record: everything but the talismans, their daily counts and the refill date.
void Main_StartNewGame(Main* self, StoredData* data)
{
    data->level = 0;
    data->fire = 0;
    data->debutGhostFlg = true;
    data->appReview = false;
    data->appReviewOfuda = false;
    data->tutoProgress = 1;
    data->debutGhostIds = TalvexList_New<int32_t>();
    data->firstMovieIds = TalvexList_New<int32_t>();
    data->ghostCount = TalvexArrayNewOf<int32_t>(kStoredGhostCount);
    data->lastInRoomTime = 0;
    data->nextGhostCommingTime = 0;
    data->inRoomGhostCount = 0;
    data->deadRoomInNewGhostId = -1;
    data->hamaya01 = false;
    data->hamaya02 = false;
    data->hamaya03 = false;
    data->BGMOn = true;
    data->SEOn = true;
    data->VIBEOn = true;
    data->maxGirlLife = TalvexArrayGet(self->maxLifeTable, data->level);
    data->girlLife = data->maxGirlLife;
    data->girlAttack = TalvexArrayGet(self->attackPointTable, data->level);
    data->gotHealItem = false;
    UserData_Save();
}

// The replays of the settings save their first step, and quitting one would play it again at
// the next start (the tutorial's would even start a new game). A record that has been in free
// play before goes back to it instead: a replayed tutorial's has levelled up or holds the stamp
// free play leaves every ten seconds (a new game's tutorial has neither); a replayed ending's
// record is below the level the ending comes at, or its met list holds the ending's mark (the
// first ending adds it after its first step's save, so quitting that one still plays it again
// from its start).
void Main_ReturnFromAReplay(StoredData* data)
{
    if (data->ghostCount == nullptr)
        return;
    const int32_t step = data->tutoProgress;
    const bool tutorial = step >= 1 && step <= kStepLastRestart && (data->level >= 1 || data->lastInRoomTime != 0);
    const bool ending = step >= kStepEndingFirst && step <= kStepEndingLast &&
                        (data->level < kEndingLevel ||
                         TalvexList_Contains(TalvexRef<TalvexList<int32_t>>(data->debutGhostIds).Get(), kStoredEndingMark));
    if (!tutorial && !ending)
        return;
    Main_LogStep("Main: a replay was left at step ", data);
    data->tutoProgress = kStepFreePlay;
}

// Mutes (or unmutes) the audio source of every object with the tag.
void Main_MuteTagged(const char* tag, bool mute)
{
    TalvexArrayOf<KE::GameObject*>* tagged = KE::GameObject_FindGameObjectsWithTag(TalvexStringNew(tag));
    for (uintptr_t i = 0; i < tagged->length; ++i)
    {
        auto* source = KE::GameObject_GetComponent<KE::AudioSource>(TalvexArrayGet(tagged, intptr_t(i)));
        KE::AudioSource_set_mute(source, mute);
    }
}

void Main_SetEnabled(KE::Component* host, const char* scriptName, bool enabled)
{
    KE::Component* script = KE::Component_GetComponent(host, TalvexStringNew(scriptName));
    if (script != nullptr)
        KE::Behaviour_set_enabled(static_cast<KE::Behaviour*>(script), enabled);
}
} // namespace

MainStatics* Main_Statics()
{
    return TalvexStaticsOf<MainStatics, Main>();
}

void Main_cctor()
{
    Main_Statics()->ghostCommingInterval = 15;
    Main_Statics()->fireNumFactor = 1;
    Main_Statics()->roomActionFlg = true;
}

void Main_ctor(Main* self)
{
    self->girlHealInterval = 30;
    self->invincibleTime = 1.0f;
}

void Main_Awake(Main* self)
{
    MainStatics* statics = Main_Statics();
    Main_Log("Main: awake");
    statics->instance = self;
    self->userData = UserData_get_instance();
    try
    {
        UserData_Load();
    }
    catch (const TalvexExceptionWrapper&)
    {
        Main_Log("Main: the save could not be loaded; a new game starts");
        Main_Data(self)->tutoProgress = 0;
    }
    StoredData* data = Main_Data(self);
    Main_LogStep("Main: stored step ", data);
    if (data->ghostCount == nullptr)
        data->tutoProgress = 0;
    Main_ReturnFromAReplay(data);
    if (data->tutoProgress <= kStepLastRestart)
        data->tutoProgress = 0;
    Main_LogStep("Main: step ", data);
    data->lastHealTime = TimeHelper_TickSec();
    statics->AppInfo = TalvexNew<InfoData>(TalvexClassOf<InfoData>());
    KE::TalvexBehaviour_StartCoroutine_Auto(self, TALVEX_CALL(Main_downloadInfoData)(self).GetEnumerator());
    if (data->tutoProgress == 0)
        Main_StartNewGame(self, data);
    KE::Debug_Log(TalvexString_Concat(TalvexStringNew("Main: level "), TalvexInt32_ToString(data->level)));
    if (self->DebugStart)
    {
        data->inRoomGhostCount = 0;
        data->nextGhostCommingTime = TimeHelper_TickSec() + 5;
    }
    GhostData_LoadMasters();
    GhostAppearData_LoadMasters();
    GhostActionData_LoadMasters();
    MessageData_LoadMasters();
    HealItemData_LoadMasters();
    statics->innerScene = kMainSceneMain;
    Main_ShowNumber(self->pointLabel, data->fire);
    Main_ShowNumber(self->lvLabel, data->level + 1);
    statics->firePoint = data->fire;
    Main_updateSOfudaCount(self);
    Main_SoundInitialize(self);
    self->characterObj = KE::GameObject_Find(TalvexStringNew(GameNames::kPlayerRig));
    self->con = KE::GameObject_GetComponent<KE::CharacterController>(self->characterObj);
}

void Main_Start(Main* self)
{
    MainStatics* statics = Main_Statics();
    statics->roomActionFlg = true;
    self->girlFirstMove = false;
    KE::GameObject* holder = KE::GameObject_FindWithTag(TalvexStringNew(GameNames::kSoundManagerTag));
    if (holder == nullptr)
    {
        KE::Object* prefab = KE::Resources_Load(TalvexStringNew(GameNames::kSoundManagerPrefab));
        holder = TalvexCast<KE::GameObject>(KE::Object_Instantiate(prefab));
    }
    statics->sm = KE::GameObject_GetComponent<SoundManager>(holder);
    Main_Log("Main: sound manager ready");
    const int32_t placed = Main_buildVisitorSlots(self);
    Main_SetEnabled(self->uiCamera, "UIMain", true);
    KE::Behaviour_set_enabled(self->dictCamera, false);
    KE::Behaviour_set_enabled(self->exchangeCamera, false);
    Main_SetEnabled(self->uiCamera, "UIDict", false);
    Main_setMayokeCount(self);
    StoredData* data = Main_Data(self);
    if (data->tutoProgress == kStepFreePlay)
        Main_catchUpVisitors(self, placed);
    // The life saved is the life the room starts with: only a game over's empty life is filled.
    if (data->girlLife < 1)
        data->girlLife = data->maxGirlLife;
    // By heal point identifier (1 up to the number of points; cell 0 unused).
    self->healItemStatus = TalvexArrayNewOf<int32_t>(intptr_t(TalvexRef<TalvexArrayOf<HealItemData*>>(HealItemData_get_Masters())->length) + 1);
    Main_updateSakuLifeImage(self);
    Main_reviewedOfuda(self);
}

void Main_Update(Main* self)
{
    MainStatics* statics = Main_Statics();
    StoredData* data = Main_Data(self);
    const float deltaTime = TalvexICall::KyrelEngine_Time::get_deltaTime();
    statics->firePoint = data->fire > statics->firePoint ? statics->firePoint + 10 : data->fire;
    Main_ShowNumber(self->pointLabel, statics->firePoint);
    Main_ShowNumber(self->lvLabel, data->level + 1);
    if (statics->innerScene != kMainSceneMain)
    {
        Main_SetShown(self->maxLvLabel, false);
        KE::GameObject_SetActive(self->nextLvObj, false);
        KE::GameObject_SetActive(self->attackPointObj, false);
    }
    else
    {
        const bool topLevel = data->level == kStoredMaxLevel;
        Main_SetShown(self->maxLvLabel, topLevel);
        KE::GameObject_SetActive(self->nextLvObj, !topLevel);
        if (!topLevel)
            Main_ShowNumber(self->nextPointLabel, TalvexArrayGet(TalvexRef<UserData>(self->userData)->levelTable, data->level + 1));
        KE::GameObject_SetActive(self->attackPointObj, true);
        Main_ShowNumber(self->attackPointLabel, data->girlAttack);
    }
    self->invincibleTime = self->invincibleTime - deltaTime > 0.0f ? self->invincibleTime - deltaTime : 0.0f;
    if (statics->innerScene != kMainSceneMain)
        return;

    if (data->tutoProgress < kStepFreePlay || !statics->roomActionFlg)
    {
        self->intervalTime += deltaTime;
        if (self->intervalTime >= 1.0f)
        {
            self->intervalTime = 0.0f;
            AdsController_bunnerHide();
        }
        if (data->tutoProgress == kStepTutorialAttack && statics->girlDamageId >= 1)
        {
            data->lastHealTime = TimeHelper_TickSec();
            KE::TalvexBehaviour_StartCoroutine_Auto(self, TALVEX_CALL(Main_girlDamage)(self, statics->girlDamageId).GetEnumerator());
            statics->girlDamageId = 0;
        }
        return;
    }
    self->intervalTime += deltaTime;
    if (self->intervalTime >= 1.0f)
    {
        self->intervalTime = 0.0f;
        AdsController_bunnerShow();
        Main_healPickupChance(self);
        Main_visitStep(self);
    }
    self->intervalTimeMayoke += deltaTime;
    if (self->intervalTimeMayoke >= 10.0f)
    {
        self->intervalTimeMayoke = 0.0f;
        data->lastInRoomTime = TimeHelper_TickSec();
    }
    if (statics->mayokeCount >= 1)
        Main_mayokeGoods(self);
    statics->phenomenonTime += deltaTime;
    self->intervalTimePhenomenon += deltaTime;
    if (self->intervalTimePhenomenon >= 10.0f)
    {
        self->intervalTimePhenomenon = 0.0f;
        Main_phenomenon(self);
    }
    if (statics->ofudaId >= 1 && TimeHelper_TickSec() > statics->ofudaEndTime)
    {
        statics->ofudaId = 0;
        statics->OfudaEndFlag = true;
        statics->ghostCommingInterval = 15;
        statics->fireNumFactor = 1;
    }
    if (data->girlLife < 1)
        return;
    if (statics->girlDamageId >= 1)
    {
        data->lastHealTime = TimeHelper_TickSec();
        KE::TalvexBehaviour_StartCoroutine_Auto(self, TALVEX_CALL(Main_girlDamage)(self, statics->girlDamageId).GetEnumerator());
        statics->girlDamageId = 0;
    }
    const int64_t now = TimeHelper_TickSec();
    if (now >= data->lastHealTime + self->girlHealInterval)
    {
        Main_Log("Main: life regeneration");
        if (data->girlLife < data->maxGirlLife)
        {
            data->girlLife += 1;
            Main_updateSakuLifeImage(self);
        }
        data->lastHealTime = now;
    }
}

void Main_FixedUpdate(Main* self)
{
    if (Main_Data(self)->tutoProgress < kStepTrackMovement)
        return;
    const float previous = self->girlSpeed;
    const KE::Vector3 position = KE::Transform_get_position(KE::Component_get_transform(self->con));
    self->girlSpeed = KE::Vector3_Distance(position, self->lastGirlPos) / TalvexICall::KyrelEngine_Time::get_deltaTime();
    self->lastGirlPos = position;
    if (previous + self->girlSpeed > 0.0f)
        self->girlFirstMove = true;
}

void Main_OnApplicationPause(Main* self, bool paused)
{
    if (!paused)
        Main_reviewedOfuda(self);
}

void Main_onClick(Main*)
{
    Main_Log("Main: onClick");
}

void Main_DestroyByTag(TalvexString* tag)
{
    TalvexArrayOf<KE::GameObject*>* tagged = KE::GameObject_FindGameObjectsWithTag(tag);
    for (uintptr_t i = 0; i < tagged->length; ++i)
        KE::Object_Destroy(TalvexArrayGet(tagged, intptr_t(i)));
}

void Main_SoundInitialize(Main* self)
{
    StoredData* data = Main_Data(self);
    Main_MuteTagged(GameNames::kMusicTag, !data->BGMOn);
    KE::AudioSource_set_mute(KE::Component_GetComponent<KE::AudioSource>(self->mainCamera), !data->BGMOn);
    // The doors sound whatever the effect switch says: a slam is part of the haunting.
    Main_MuteTagged(GameNames::kDoorTag, false);
    KE::GameObject_FindGameObjectsWithTag(TalvexStringNew(GameNames::kVoiceTag));
}

void Main_updateSOfudaCount(Main* self)
{
    StoredData* data = Main_Data(self);
    TalvexDateTime now = TalvexDateTime_get_Now();
    TalvexString* today = TalvexDateTime_ToString(&now, TalvexStringNew(GameNames::kRefillDateFormat));
    if (!TalvexString_Equals(today, data->lastStartupDate))
    {
        if (data->hamaya02)
            data->hamayaSCount = 5;
        if (data->fuda02)
            data->fudaSCount = 3;
    }
    data->lastStartupDate = today;
    UserData_Save();
}

void Main_reviewedOfuda(Main* self)
{
    StoredData* data = Main_Data(self);
    if (!data->appReview || data->appReviewOfuda)
        return;
    Main_Statics()->roomActionFlg = false;
    Main_Log("Main: the review reward");
    KE::Object* prefab = KE::Resources_Load(TalvexStringNew(GameNames::kItemConfirmWindowPrefab));
    if (prefab != nullptr)
        ItemUseConfirmWindow_showReviewReward(KE::Object_Instantiate(prefab));
    data->fire += kReviewRewardPoints;
    data->appReviewOfuda = true;
    UserData_Save();
}

TALVEX_CLASS(Main, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "Main", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(DebugGhostId, kTalvexFieldPublic);
    TALVEX_FIELD(DebugStart, kTalvexFieldPublic);
    TALVEX_FIELD(DebugActs, kTalvexFieldPublic);
    TALVEX_FIELD(characterObj, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(con, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(mainCamera, kTalvexFieldPublic);
    TALVEX_FIELD(itemCamera, kTalvexFieldPublic);
    TALVEX_FIELD(dictCamera, kTalvexFieldPublic);
    TALVEX_FIELD(exchangeCamera, kTalvexFieldPublic);
    TALVEX_FIELD(uiCamera, kTalvexFieldPublic);
    TALVEX_FIELD(BaseIF, kTalvexFieldPublic);
    TALVEX_FIELD(lvLabel, kTalvexFieldPublic);
    TALVEX_FIELD(pointLabel, kTalvexFieldPublic);
    TALVEX_FIELD(LevelMeter, kTalvexFieldPublic);
    TALVEX_FIELD(nextPointLabel, kTalvexFieldPublic);
    TALVEX_FIELD(maxLvLabel, kTalvexFieldPublic);
    TALVEX_FIELD(nextLvObj, kTalvexFieldPublic);
    TALVEX_FIELD(sakulifeAnchor, kTalvexFieldPublic);
    TALVEX_FIELD(attackPointObj, kTalvexFieldPublic);
    TALVEX_FIELD(attackPointLabel, kTalvexFieldPublic);
    TALVEX_FIELD(girlFirstMove, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELD(UIRoot, kTalvexFieldPublic);
    TALVEX_FIELD(mainLight, kTalvexFieldPublic);
    TALVEX_FIELD(intervalTime, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(intervalTimeMayoke, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(intervalTimePhenomenon, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(top_box, kTalvexFieldPublic);
    TALVEX_FIELD(bottom_box, kTalvexFieldPublic);
    TALVEX_FIELD(userData, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(girlHealInterval, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(healItemStatus, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELD(deadFlg, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELD(girlSpeed, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELD(lastGirlPos, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(damageRedImage, kTalvexFieldPublic);
    TALVEX_FIELD(invincibleTime, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELD(maxLifeTable, kTalvexFieldPublic);
    TALVEX_FIELD(healItemAppearTIme, kTalvexFieldPublic);
    TALVEX_FIELD(attackPointTable, kTalvexFieldPublic);
    TALVEX_STATIC_FIELDS(MainStatics);
    TALVEX_STATIC_FIELD(MainStatics, instance, kTalvexFieldPublic);
    TALVEX_STATIC_FIELD(MainStatics, AppInfo, kTalvexFieldPublic);
    TALVEX_STATIC_FIELD(MainStatics, firePoint, kTalvexFieldPublic);
    TALVEX_STATIC_FIELD(MainStatics, ghostCommingInterval, kTalvexFieldPublic);
    TALVEX_STATIC_FIELD(MainStatics, fireNumFactor, kTalvexFieldPublic);
    TALVEX_STATIC_FIELD(MainStatics, innerScene, kTalvexFieldPublic);
    TALVEX_STATIC_FIELD(MainStatics, phenomenonTime, kTalvexFieldPublic);
    TALVEX_STATIC_FIELD(MainStatics, nextPhenomenonTime, kTalvexFieldPublic);
    TALVEX_STATIC_FIELD(MainStatics, phenomenonId, kTalvexFieldPublic);
    TALVEX_STATIC_FIELD(MainStatics, sm, kTalvexFieldPublic);
    TALVEX_STATIC_FIELD(MainStatics, mayokeCount, kTalvexFieldPublic);
    TALVEX_STATIC_FIELD(MainStatics, inRoomNewest, kTalvexFieldPublic);
    TALVEX_STATIC_FIELD(MainStatics, ofudaId, kTalvexFieldPublic);
    TALVEX_STATIC_FIELD(MainStatics, ofudaEndTime, kTalvexFieldPublic);
    TALVEX_STATIC_FIELD(MainStatics, OfudaEndFlag, kTalvexFieldPublic);
    TALVEX_STATIC_FIELD(MainStatics, girlDamageId, kTalvexFieldPublic);
    TALVEX_STATIC_FIELD(MainStatics, girlDamageGhostObj, kTalvexFieldPublic);
    TALVEX_STATIC_FIELD(MainStatics, roomActionFlg, kTalvexFieldPublic);
    TALVEX_STATIC_FIELD(MainStatics, hamayaUse, kTalvexFieldPublic);
    TALVEX_STATIC_FIELD(MainStatics, AdsFlg, kTalvexFieldPublic);
    TALVEX_STATIC_CONSTRUCTOR(Main_cctor);
    TALVEX_CONSTRUCTOR(Main_ctor);
    TALVEX_METHOD("Awake", Main_Awake, kTalvexMethodPrivate);
    TALVEX_METHOD("Start", Main_Start, kTalvexMethodPrivate);
    TALVEX_METHOD("Update", Main_Update, kTalvexMethodPrivate);
    TALVEX_METHOD("FixedUpdate", Main_FixedUpdate, kTalvexMethodPrivate);
    TALVEX_METHOD("OnApplicationPause", Main_OnApplicationPause, kTalvexMethodPrivate);
    TALVEX_METHOD("onClick", Main_onClick, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("DestroyByTag", Main_DestroyByTag, kTalvexMethodPublic);
    TALVEX_METHOD("SoundInitialize", Main_SoundInitialize, kTalvexMethodPublic);
    TALVEX_METHOD("updateSOfudaCount", Main_updateSOfudaCount, kTalvexMethodPublic);
    TALVEX_METHOD("reviewedOfuda", Main_reviewedOfuda, kTalvexMethodPublic);
    TALVEX_METHOD("downloadInfoData", Main_downloadInfoData, kTalvexMethodPublic);
    TALVEX_METHOD("updateSakuLifeImage", Main_updateSakuLifeImage, kTalvexMethodPublic);
    TALVEX_METHOD("girlDamage", Main_girlDamage, kTalvexMethodPublic);
    TALVEX_METHOD("surprizeDmageEffect", Main_surprizeDmageEffect, kTalvexMethodPublic);
    TALVEX_METHOD("girlDead", Main_girlDead, kTalvexMethodPublic);
    TALVEX_METHOD("girlLifeToEffect", Main_girlLifeToEffect, kTalvexMethodPublic);
    TALVEX_METHOD("phenomenon", Main_phenomenon, kTalvexMethodPublic);
    TALVEX_METHOD("setNextPhonomenonTime", Main_setNextPhonomenonTime, kTalvexMethodPrivate);
    TALVEX_METHOD("setMayokeCount", Main_setMayokeCount, kTalvexMethodPublic);
    TALVEX_METHOD("mayokeGoods", Main_mayokeGoods, kTalvexMethodPublic);
    TALVEX_METHOD("onMayokeTrigger", Main_onMayokeTrigger, kTalvexMethodPublic);
    TALVEX_METHOD("toDictionary", Main_toDictionary, kTalvexMethodPublic);
    TALVEX_METHOD("toExhacge", Main_toExhacge, kTalvexMethodPublic);
    TALVEX_METHOD("toRoom", Main_toRoom, kTalvexMethodPublic);
    TALVEX_METHOD("toDictCoroutine", Main_toDictCoroutine, kTalvexMethodPrivate);
    TALVEX_METHOD("toExtCoroutine", Main_toExtCoroutine, kTalvexMethodPrivate);
    TALVEX_METHOD("toRoomCoroutine", Main_toRoomCoroutine, kTalvexMethodPrivate);
}
