/*
 * Drives the room scene from the player's stored record. Awake settles which scenario step the
 * record resumes at and loads the tables, and Start builds on both to set up sound, cameras and
 * visitors. Update then refreshes the labels each frame and leaves early on another screen, during
 * the scenario or while the room is halted, so the timed cycles below those exits run in free play
 * only. Other classes steer the room through MainStatics: they clear roomActionFlg to halt it, and
 * a ghost id in girlDamageId is picked up by Update as a hit.
 */
#include "game/Main.h"
#include "game/GameNames.h"
#include "game/GhostVisits.h"
#include "game/Masters.h"
#include "game/RoomHooks.h"
#include "game/Scenario.h"
#include "game/SoundManager.h"
#include "game/TimeHelper.h"
#include "scripting/engine/Audio.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/Physics.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/engine/ScriptMembers.h"
#include "talvex/corlib/DateTime.h"
#include "talvex/corlib/Number.h"
#include "talvex/corlib/String.h"

namespace
{
namespace KE = KyrelEngine;

void Main_LogStep(const char* what, StoredData* data)
{
    KE::Debug::Log(TalvexStr(what, TalvexPtr(data)->tutoProgress));
}
} // namespace

// Awake must have set userData before anything here asks for the record.
StoredData* Main::Data()
{
    return TalvexPtr(userData)->data;
}

namespace
{
// The label shows the number; most frames it shows it already, and no new text is made.
void Main_ShowNumber(UILabel* label, int32_t value)
{
    // Twelve cells are enough for the ten digits and the minus sign of any int32.
    char16_t digits[12];
    int count = 0;
    // Digits are written from the right end. The 64-bit copy lets the lowest int32 be negated
    // without overflow, and the count test makes 0 produce one digit. For -25 the cells 9 to 11
    // hold the minus sign, 2 and 5.
    for (int64_t rest = value < 0 ? -int64_t(value) : int64_t(value); count == 0 || rest > 0; rest /= 10)
        digits[11 - count++] = char16_t(u'0' + rest % 10);
    if (value < 0)
        digits[11 - count++] = u'-';
    const auto shown = label->text();
    bool same = shown != nullptr && shown->Length() == count;
    // The text starts at cell 12 - count, so -25, with a count of 3, is compared from cell 9.
    for (int i = 0; same && i < count; ++i)
        same = TalvexStringChars(shown)[i] == digits[12 - count + i];
    if (!same)
        label->set_text(TalvexStr(value));
}
} // namespace

// The new game's record: everything but the talismans, their daily counts and the refill date.
void Main::StartNewGame(StoredData* data)
{
    data->level = 0;
    data->fire = 0;
    data->debutGhostFlg = true;
    data->appReview = false;
    data->appReviewOfuda = false;
    data->tutoProgress = 1;
    data->debutGhostIds = TalvexList_New<int32_t>();
    data->firstMovieIds = TalvexList_New<int32_t>();
    // Awake takes a record without this array for one that holds no game.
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
    // Life and tap power come from the tables at the level set above, so the level must be reset
    // first.
    data->maxGirlLife = TalvexArrayGet(maxLifeTable, data->level);
    data->girlLife = data->maxGirlLife;
    data->girlAttack = TalvexArrayGet(attackPointTable, data->level);
    data->gotHealItem = false;
    UserData::Save();
}

namespace
{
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
    // Step 50 at level 3 is a replay and goes to free play. Step 50 at level 0 with no stamp is an
    // unfinished first tutorial, stays as it is, and Awake then starts a new game.
    const bool tutorial = step >= 1 && step <= kStepLastRestart && (data->level >= 1 || data->lastInRoomTime != 0);
    const bool ending = step >= kStepEndingFirst && step <= kStepEndingLast &&
                        (data->level < kEndingLevel || data->debutGhostIds->Contains(kStoredEndingMark));
    if (!tutorial && !ending)
        return;
    Main_LogStep("Main: a replay was left at step ", data);
    data->tutoProgress = kStepFreePlay;
}

// Mutes (or unmutes) the audio source of every object with the tag.
void Main_MuteTagged(const char* tag, bool mute)
{
    TalvexArrayOf<KE::GameObject*>* tagged = KE::GameObject::FindGameObjectsWithTag(tag);
    for (uintptr_t i = 0; i < tagged->length; ++i)
    {
        auto source = (TalvexArrayGet(tagged, intptr_t(i)))->GetComponent<KE::AudioSource>();
        source->set_mute(mute);
    }
}

// The script is looked up by name, and a host without it is left alone.
void Main_SetEnabled(KE::Component* host, const char* scriptName, bool enabled)
{
    auto script = host->GetComponent(scriptName);
    if (script != nullptr)
        static_cast<KE::Behaviour*>(script)->set_enabled(enabled);
}
} // namespace

MainStatics* Main::Statics()
{
    return TalvexStaticsOf<MainStatics, Main>();
}

// The interval and the factor are the values that hold while no ofuda is in use; Update puts the
// same two back when one runs out.
void Main_cctor()
{
    MainStatics* statics = Main::Statics();
    statics->ghostCommingInterval = 15;
    statics->fireNumFactor = 1;
    statics->roomActionFlg = true;
}

void Main::ctor()
{
    // In seconds: Update compares it with TickSec times.
    girlHealInterval = 30;
    invincibleTime = 1.0f;
}

void Main::Awake()
{
    MainStatics* statics = Statics();
    KE::Debug::Log("Main: awake");
    statics->instance = this;
    userData = UserData::instance();
    // A failed load only sets the step to 0. The replay check leaves step 0 alone, so the new game
    // is started further down, on the same path as for an empty record.
    try
    {
        UserData::Load();
    }
    catch (const TalvexExceptionWrapper&)
    {
        KE::Debug::Log("Main: the save could not be loaded; a new game starts");
        Data()->tutoProgress = 0;
    }
    StoredData* data = Data();
    Main_LogStep("Main: stored step ", data);
    if (data->ghostCount == nullptr)
        data->tutoProgress = 0;
    // Must come before the restart test below: a replayed tutorial at step 50 would otherwise be
    // set to 0 and its record overwritten by a new game.
    Main_ReturnFromAReplay(data);
    if (data->tutoProgress <= kStepLastRestart)
        data->tutoProgress = 0;
    Main_LogStep("Main: step ", data);
    // Regeneration counts from now, so time spent away from the game heals nothing.
    data->lastHealTime = TimeHelper::TickSec();
    statics->AppInfo = TalvexNew<InfoData>();
    StartCoroutine(TALVEX_CALL(Main_downloadInfoData)(this));
    if (data->tutoProgress == 0)
        StartNewGame(data);
    KE::Debug::Log(TalvexStr("Main: level ", data->level));
    // Debug start: no ghosts are carried over and the next visit is due in five seconds.
    if (DebugStart)
    {
        data->inRoomGhostCount = 0;
        data->nextGhostCommingTime = TimeHelper::TickSec() + 5;
    }
    // The tables must be in place before Start, which sizes healItemStatus by the heal item table.
    GhostData::LoadMasters();
    GhostAppearData::LoadMasters();
    GhostActionData::LoadMasters();
    MessageData::LoadMasters();
    HealItemData::LoadMasters();
    statics->innerScene = kMainSceneMain;
    Main_ShowNumber(pointLabel, data->fire);
    Main_ShowNumber(lvLabel, data->level + 1);
    // Starts the shown points at the stored total, so the label does not count up from zero when
    // the room opens.
    statics->firePoint = data->fire;
    updateSOfudaCount();
    SoundInitialize();
    characterObj = KE::GameObject::Find(GameNames::kPlayerRig);
    con = characterObj->GetComponent<KE::CharacterController>();
}

void Main::Start()
{
    MainStatics* statics = Statics();
    statics->roomActionFlg = true;
    girlFirstMove = false;
    auto holder = KE::GameObject::FindWithTag(GameNames::kSoundManagerTag);
    // A sound manager that already exists is reused; a new one is made only when no object has the
    // tag.
    if (holder == nullptr)
    {
        auto prefab = KE::Resources::Load(GameNames::kSoundManagerPrefab);
        holder = KE::Object::Instantiate<KE::GameObject>(prefab);
    }
    statics->sm = holder->GetComponent<SoundManager>();
    KE::Debug::Log("Main: sound manager ready");
    const int32_t placed = buildVisitorSlots();
    Main_SetEnabled(uiCamera, "UIMain", true);
    dictCamera->set_enabled(false);
    exchangeCamera->set_enabled(false);
    Main_SetEnabled(uiCamera, "UIDict", false);
    setMayokeCount();
    StoredData* data = Data();
    // The ghosts already placed are passed on so that they are not placed a second time.
    if (data->tutoProgress == kStepFreePlay)
        catchUpVisitors(placed);
    // The life saved is the life the room starts with: only a game over's empty life is filled.
    if (data->girlLife < 1)
        data->girlLife = data->maxGirlLife;
    // By heal point identifier (1 up to the number of points; cell 0 unused).
    healItemStatus = TalvexArrayNewOf<int32_t>(intptr_t(TalvexPtr(HealItemData::Masters())->length) + 1);
    updateSakuLifeImage();
    // Has to follow the setting of roomActionFlg above, because a due reward clears it again.
    reviewedOfuda();
}

void Main::Update()
{
    MainStatics* statics = Statics();
    StoredData* data = Data();
    const float deltaTime = KE::Time::deltaTime();
    // Gains are counted up in tens and losses show at once. From 10 towards 25 the label runs 20,
    // 30, then 25: the step past the total is corrected in the next frame.
    statics->firePoint = data->fire > statics->firePoint ? statics->firePoint + 10 : data->fire;
    Main_ShowNumber(pointLabel, statics->firePoint);
    // Levels are stored from 0 and shown from 1.
    Main_ShowNumber(lvLabel, data->level + 1);
    if (statics->innerScene != kMainSceneMain)
    {
        maxLvLabel->gameObject()->SetActive(false);
        nextLvObj->SetActive(false);
        attackPointObj->SetActive(false);
    }
    else
    {
        const bool topLevel = data->level == kStoredMaxLevel;
        maxLvLabel->gameObject()->SetActive(topLevel);
        nextLvObj->SetActive(!topLevel);
        // At the top level there is no further entry to show, so the table is read at level + 1
        // only below it.
        if (!topLevel)
            Main_ShowNumber(nextPointLabel, TalvexArrayGet(TalvexPtr(userData)->levelTable, data->level + 1));
        attackPointObj->SetActive(true);
        Main_ShowNumber(attackPointLabel, data->girlAttack);
    }
    invincibleTime = invincibleTime - deltaTime > 0.0f ? invincibleTime - deltaTime : 0.0f;
    // The cycles below stand still on the other screens. The ofuda's end is a clock time, so one
    // that ran out meanwhile ends on the first free-play frame afterwards.
    if (statics->innerScene != kMainSceneMain)
        return;

    if (data->tutoProgress < kStepFreePlay || !statics->roomActionFlg)
    {
        intervalTime += deltaTime;
        if (intervalTime >= 1.0f)
        {
            intervalTime = 0.0f;
            AdsController::bunnerHide();
        }
        // The tutorial's attack step is the one place outside free play where a hit counts. The id
        // is cleared once handed over, so one hit starts one coroutine.
        if (data->tutoProgress == kStepTutorialAttack && statics->girlDamageId >= 1)
        {
            data->lastHealTime = TimeHelper::TickSec();
            StartCoroutine(TALVEX_MEMBER_CALL(&Main::girlDamage)(this, statics->girlDamageId));
            statics->girlDamageId = 0;
        }
        return;
    }
    intervalTime += deltaTime;
    // The timer restarts from zero, so these calls are at least one second apart.
    if (intervalTime >= 1.0f)
    {
        intervalTime = 0.0f;
        AdsController::bunnerShow();
        healPickupChance();
        visitStep();
    }
    intervalTimeMayoke += deltaTime;
    if (intervalTimeMayoke >= 10.0f)
    {
        intervalTimeMayoke = 0.0f;
        // This only updates the record in memory; it reaches the save with the next
        // UserData::Save.
        data->lastInRoomTime = TimeHelper::TickSec();
    }
    if (statics->mayokeCount >= 1)
        mayokeGoods();
    statics->phenomenonTime += deltaTime;
    intervalTimePhenomenon += deltaTime;
    if (intervalTimePhenomenon >= 10.0f)
    {
        intervalTimePhenomenon = 0.0f;
        phenomenon();
    }
    // The end second itself still counts: with an end time of 100 the effect stops at 101.
    if (statics->ofudaId >= 1 && TimeHelper::TickSec() > statics->ofudaEndTime)
    {
        statics->ofudaId = 0;
        statics->OfudaEndFlag = true;
        statics->ghostCommingInterval = 15;
        statics->fireNumFactor = 1;
    }
    // With no life left, neither hits nor regeneration are handled.
    if (data->girlLife < 1)
        return;
    if (statics->girlDamageId >= 1)
    {
        // A hit restarts the wait for regeneration.
        data->lastHealTime = TimeHelper::TickSec();
        StartCoroutine(TALVEX_MEMBER_CALL(&Main::girlDamage)(this, statics->girlDamageId));
        statics->girlDamageId = 0;
    }
    const int64_t now = TimeHelper::TickSec();
    // After a last heal at 1000 the next point comes at 1030. The time moves on at full life too,
    // so waiting there saves up no extra points.
    if (now >= data->lastHealTime + girlHealInterval)
    {
        KE::Debug::Log("Main: life regeneration");
        if (data->girlLife < data->maxGirlLife)
        {
            data->girlLife += 1;
            updateSakuLifeImage();
        }
        data->lastHealTime = now;
    }
}

void Main::FixedUpdate()
{
    if (Data()->tutoProgress < kStepTrackMovement)
        return;
    const float previous = girlSpeed;
    const KE::Vector3 position = con->transform()->position();
    girlSpeed = KE::Vector3::Distance(position, lastGirlPos) / KE::Time::deltaTime();
    lastGirlPos = position;
    // Speeds are not negative, so the sum is above zero if either of the last two samples showed
    // movement. The flag then stays set until Start clears it.
    if (previous + girlSpeed > 0.0f)
        girlFirstMove = true;
}

// Coming back to the game is the second moment, after Start, at which a review reward can be paid.
void Main::OnApplicationPause(bool paused)
{
    if (!paused)
        reviewedOfuda();
}

void Main::onClick()
{
    KE::Debug::Log("Main: onClick");
}

void Main::DestroyByTag(TalvexString* tag)
{
    TalvexArrayOf<KE::GameObject*>* tagged = KE::GameObject::FindGameObjectsWithTag(tag);
    for (auto item : TalvexEach(tagged))
        KE::Object::Destroy(item);
}

void Main::SoundInitialize()
{
    StoredData* data = Data();
    // The switches say "on" and the sources take "mute", hence the negation.
    Main_MuteTagged(GameNames::kMusicTag, !data->BGMOn);
    mainCamera->GetComponent<KE::AudioSource>()->set_mute(!data->BGMOn);
    // The doors sound whatever the effect switch says: a slam is part of the haunting.
    Main_MuteTagged(GameNames::kDoorTag, false);
    KE::GameObject::FindGameObjectsWithTag(GameNames::kVoiceTag);
}

void Main::updateSOfudaCount()
{
    StoredData* data = Data();
    TalvexDateTime now = TalvexDateTime::Now();
    TalvexString* today = TalvexDateTime_ToString(&now, TalvexStringNew(GameNames::kRefillDateFormat));
    // Counts are set, not added to: on a new date an owner of hamaya02 with 2 left has 5, not 7.
    // Starting again on the same date refills nothing.
    if (!today->Equals(data->lastStartupDate))
    {
        if (data->hamaya02)
            data->hamayaSCount = 5;
        if (data->fuda02)
            data->fudaSCount = 3;
    }
    data->lastStartupDate = today;
    UserData::Save();
}

void Main::reviewedOfuda()
{
    StoredData* data = Data();
    // appReviewOfuda marks the reward as paid, so this can be called on each start and resume and
    // still pays once.
    if (!data->appReview || data->appReviewOfuda)
        return;
    Statics()->roomActionFlg = false;
    KE::Debug::Log("Main: the review reward");
    auto prefab = KE::Resources::Load(GameNames::kItemConfirmWindowPrefab);
    // The points are granted even when the window's prefab is not found.
    if (prefab != nullptr)
        ItemUseConfirmWindow_showReviewReward(KE::Object::Instantiate(prefab));
    data->fire += kReviewRewardPoints;
    // Set before the save, so that the points and the mark that they were paid are stored
    // together.
    data->appReviewOfuda = true;
    UserData::Save();
}

#include "Main.talvex.h"

// Registers Main_cctor as the class's static constructor, which gives the shared statics their
// starting values.
TALVEX_MORE_OF(Main)
{
    TALVEX_STATIC_CONSTRUCTOR(Main_cctor);
}

TALVEX_MORE_AT_OF(Main, 2)
{
    TALVEX_METHOD("downloadInfoData", Main_downloadInfoData, kTalvexMethodPublic);
}
