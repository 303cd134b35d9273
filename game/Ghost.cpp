/*
 * Drives one ghost from its arrival until it is destroyed. Start looks up the player, the voice
 * and the stored data that later steps read, makes the parts transparent and starts the coroutines
 * chosen for this ghost. Update then measures playerDistance first, because attack, showing, pull
 * and the seen figures depend on it, and goes on to movement. Taps and the facing test only set
 * flags such as enraged, tapped and seen, which steer movement in Update. Figures are child
 * objects picked by name, and actObjName remembers which one Update keeps shown.
 */
#include "game/Ghost.h"
#include "game/GameNames.h"
#include "game/Main.h"
#include "game/SoundManager.h"
#include "scripting/engine/Material.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/engine/ScriptMembers.h"
#include "talvex/corlib/Dictionary.h"
#include "talvex/corlib/Number.h"
#include "talvex/TalvexMetadata.h"
#include "talvex/corlib/String.h"
#include "substitutes/tweenkit/iTween.h"

namespace
{
namespace KE = KyrelEngine;

// Attacks: the reach, the chance of an extra report per frame in reach (1 in this), the repeat.
constexpr float kAttackReach = 1.7f;
constexpr int32_t kExtraAttackOdds = 20;
constexpr float kAttackRepeat = 1.0f;
// The model shows once the player is this near (after moving).
constexpr float kShowDistance = 5.0f;
// The fade-in: a step a frame, only in the visit's first frames.
constexpr float kFadeStep = 0.05f;
// Update counts before it tests, so a visit fades during frames 1 to 99. tapAction sets the count
// back to 0 for an enraged tapRunFlg ghost, which opens this window again.
constexpr int32_t kFadeLastFrame = 99;
// A tapped ghost shows more strongly.
constexpr float kTappedAlpha = 0.8f;
// The wander: speed, the box it keeps to, where it turns back to, how and how far it turns.
constexpr float kWanderSpeed = 1.5f;
constexpr float kWanderMinX = -0.6f, kWanderMaxX = 9.8f, kWanderMinZ = 4.0f, kWanderMaxZ = 13.2f;
// The x is the middle of the box, (-0.6 + 9.8) / 2 = 4.6, while the z lies beyond the middle,
// which would be 8.6.
constexpr float kWanderTargetX = 4.6f, kWanderTargetZ = 10.1f;
constexpr float kWanderTurnAbove = 30.0f;
// Degrees per second. The ghost keeps walking while it turns, so at speed 1.5 it follows a circle
// of radius 1.5 / 1.047, about 1.4.
constexpr float kWanderTurnRate = 60.0f;
// Turning toward (or away from) the player: slerp with deltaTime times this.
constexpr float kTurnRate = 10.0f;
// The chase: where it stops closing in, its speeds, ghost 12's clinging distance.
constexpr float kChaseStop = 1.5f;
constexpr float kSeenChaseSpeed = 1.5f;
constexpr float kAngryChaseSpeed = 2.0f;
// Lies between kChaseStop (1.5) and kAttackReach (1.7): a clinging ghost is near enough to attack,
// yet far enough for Chase to step forward again on the next frame.
constexpr float kClingDistance = 1.6f;
// The faced test and the reach of the seen figures.
constexpr float kFacedAngle = 30.0f;
constexpr float kSeenReach = 6.0f;
// The turn away comes this many frames after the tap that restarted the count.
constexpr int32_t kTurnAwayFrame = 10;
// The door points among the appear points.
constexpr int32_t kLastDoorPoint = 7;
constexpr int32_t kClingingGhost = 12;
} // namespace

// Start sets userData, so whatever calls this must run after that assignment.
StoredData* Ghost::Data()
{
    return TalvexPtr(userData)->data;
}

namespace
{
// Exactly 1 means on; 0, 2 or a negative number all count as off.
bool Ghost_On(int32_t flag)
{
    return flag == 1;
}
} // namespace

KE::Transform* Ghost::Transform()
{
    return transform();
}

// setAlpha works on the children of the transform it is given, so this reaches renderers two
// levels below the ghost, not one sitting directly on a figure's own object.
void Ghost::SetChildrenAlpha(float alpha)
{
    KE::Transform* transform = Transform();
    const int32_t count = transform->childCount();
    for (int32_t i = 0; i < count; ++i)
        setAlpha(transform->GetChild(i), alpha);
}

KE::Vector3 Ghost::PlayerPosition()
{
    return playerController->transform()->position();
}

// The yaw that faces the player from the ghost.
float Ghost::YawToPlayer()
{
    KE::Quaternion look = KE::Quaternion::LookRotation(PlayerPosition() - transform()->position());
    return look.eulerAngles().y;
}

// Closes part of the remaining angle per call: with a frame of 1/60 s the factor is 10 / 60, so
// about a sixth of the turn is made. The target has no pitch or roll, so the ghost is also brought
// upright.
void Ghost::TurnToYaw(float yaw)
{
    KE::Transform* transform = Transform();
    const float factor = KE::Time::deltaTime() * kTurnRate;
    transform->set_rotation(KE::Quaternion::Slerp(transform->rotation(), KE::Quaternion::Euler(0.0f, yaw, 0.0f), factor));
}

namespace
{
// A key drawn from the list; the list of one ghost's voices in a table.
TalvexString* Ghost_PickVoice(TalvexArrayOf<TalvexArrayOf<TalvexString*>*>* table, int32_t ghostId)
{
    // Ghost IDs start at 1 and the table at 0. The draw is even over the list, so a key listed
    // twice comes up twice as often; the list must hold at least one entry.
    TalvexArrayOf<TalvexString*>* keys = TalvexArrayGet(table, ghostId - 1);
    return TalvexArrayGet(keys, KE::Random::Range(0, int32_t(TalvexRef<TalvexArrayOf<TalvexString*>>(keys)->length)));
}

// The member pointer selects which of a ghost's voice lists to read, so the constructor can build
// its three tables with the same code.
TalvexArrayOf<TalvexArrayOf<TalvexString*>*>* Ghost_VoiceTable(GameNames::GhostVoiceList GameNames::GhostVoices::*list)
{
    auto* table = TalvexArrayNewOf<TalvexArrayOf<TalvexString*>*>(GameNames::kGhostCount);
    for (int32_t ghost = 0; ghost < GameNames::kGhostCount; ++ghost)
    {
        const GameNames::GhostVoiceList& voices = GameNames::kGhostVoices[ghost].*list;
        auto* keys = TalvexArrayNewOf<TalvexString*>(voices.count);
        for (int32_t i = 0; i < voices.count; ++i)
        {
            // Tones count from 1: tone 1 is the clip at kFirstToneClip and tone 3 lies two places
            // after it. Zero has to be caught first, or the index would fall one before the first
            // tone clip.
            const int tone = voices.tones[i];
            TalvexArraySet(keys, i, TalvexStringNew(tone == 0 ? "" : GameNames::kSoundClips[GameNames::kFirstToneClip + tone - 1].key));
        }
        TalvexArraySet(table, ghost, keys);
    }
    return table;
}

bool Ghost_IsOneOf(int32_t id, std::initializer_list<int32_t> ids)
{
    for (int32_t each : ids)
        if (each == id)
            return true;
    return false;
}

} // namespace

// The individual actions Start may start: the ghosts of each row, whether the ghost must stand on
// a door point, and the action.
struct Ghost_ActionRow
{
    // An initializer_list only points at its numbers and does not own them. The rows are static
    // and passed by reference, so the numbers live as long as the rows do.
    std::initializer_list<int32_t> ghosts;
    bool onDoorPoint;
    TalvexCoroutine (Ghost::*action)();
    const char* name;
};

// Does nothing for a ghost outside the row, so the caller can offer every row in turn. With
// onDoorPoint set, points 1 to 7 pass, while 0 or 8 stops the action.
void Ghost::StartAction(const Ghost_ActionRow& row)
{
    if (!Ghost_IsOneOf(ghostId, row.ghosts))
        return;
    if (row.onDoorPoint && (appearPointId < 1 || appearPointId > kLastDoorPoint))
        return;
    KE::Debug::Log(TalvexStr("Ghost: ", ghostId, " starts ", row.name));
    StartCoroutine((this->*row.action)());
}

void Ghost::ChooseActions()
{
    // An ID appears once at most in this table, so a ghost gets no more than one action from it.
    // The door row is separate and ignores the visit flags: ghost 2 at point 3 gets both its
    // actions on a later acting visit, but only individualAction2_x on its first. Action 6 has two
    // rows because ghost 20 needs a door point and ghost 14 does not.
    static const Ghost_ActionRow kRows[] = {
        {{2, 26, 32}, true, &Ghost::individualAction2, "individualAction2"},
        {{5, 10, 18, 28}, false, &Ghost::individualAction1, "individualAction1"},
        {{6, 7, 15, 27, 34}, false, &Ghost::individualAction3, "individualAction3"},
        {{12}, false, &Ghost::individualAction5, "individualAction5"},
        {{13, 19, 25, 31, 33}, false, &Ghost::individualAction4, "individualAction4"},
        {{14}, false, &Ghost::individualAction6, "individualAction6"},
        {{20}, true, &Ghost::individualAction6, "individualAction6"},
        {{16, 22, 35}, false, &Ghost::individualAction7, "individualAction7"},
        {{21}, false, &Ghost::individualAction8, "individualAction8"},
        {{29}, false, &Ghost::individualAction9, "individualAction9"},
    };
    static const Ghost_ActionRow kDoorRow = {{2, 3, 5, 7, 12, 14, 15, 18, 20, 25, 26, 28, 31, 33}, true, &Ghost::individualAction2_x, "individualAction2_x"};
    if (!firstAppearance && actsThisVisit)
        for (const Ghost_ActionRow& row : kRows)
            StartAction(row);
    StartAction(kDoorRow);
}

// The pulls: the ghost, how far away it pulls, its effect object and prefab (none for ghost 12)
// and the bounds of the divisors of the pull.
struct Ghost_Pull
{
    int32_t ghostId;
    float beyond;
    const char* effect;
    const char* effectPrefab;
    // The player moves by the gap divided by a number drawn from this range, so smaller means
    // stronger and zero is not allowed. A gap of 4 gives a step of 0.1 at 40 and about 0.033 at
    // 120.
    float minDivisor, maxDivisor;
};

namespace
{
constexpr Ghost_Pull kPulls[] = {
    {8, 3.0f, GameNames::kGhostEffectA, GameNames::kGhostEffectAPrefab, 40.0f, 120.0f},
    {24, 2.0f, GameNames::kGhostEffectB, GameNames::kGhostEffectBPrefab, 40.0f, 120.0f},
    {23, 3.5f, GameNames::kGhostEffectC, GameNames::kGhostEffectCPrefab, 20.0f, 70.0f},
    {12, 2.0f, nullptr, nullptr, 40.0f, 120.0f},
};
} // namespace

// PullPlayer comes here on every pulling frame. The name given to the new object is what lets the
// next call find it and return; without it a new effect would be made each frame.
void Ghost::MakeEffect(const Ghost_Pull& pull)
{
    if (KE::GameObject::Find(pull.effect) != nullptr)
        return;
    auto effect = KE::Object::Instantiate<KE::GameObject>(KE::Resources::Load(pull.effectPrefab));
    effect->set_name(pull.effect);
    iTween::MoveTo(effect, iTween::Hash("y", 0.0f, "time", 0.2f));
    if (ghostId == 8)
        KE::Debug::Log("Ghost: 8 pulls");
}

// Uses the playerDistance measured earlier in the same Update. Nearer than the row's limit there
// is no pull, so the player is drawn toward the ghost but not right up to it.
void Ghost::PullPlayer()
{
    if (!actsThisVisit && !firstAppearance)
        return;
    for (const Ghost_Pull& pull : kPulls)
    {
        if (pull.ghostId != ghostId || playerDistance <= pull.beyond)
            continue;
        if (pull.ghostId == kClingingGhost && (hp < 1 || hp > 4))
            continue;
        if (pull.effect != nullptr)
            MakeEffect(pull);
        const KE::Vector3 ghost = transform()->position();
        const KE::Vector3 player = PlayerPosition();
        // Each axis gets its own divisor, so the pull wavers around the straight line to the ghost
        // instead of following it exactly.
        const float r1 = KE::Random::Range(pull.minDivisor, pull.maxDivisor);
        const float r2 = KE::Random::Range(pull.minDivisor, pull.maxDivisor);
        const float r3 = KE::Random::Range(pull.minDivisor, pull.maxDivisor);
        playerController->Move(KE::Vector3{(ghost.x - player.x) / r1, (ghost.y - player.y) / r2, (ghost.z - player.z) / r3});
    }
}

namespace
{
void Ghost_DestroyNamed(const char* name)
{
    auto found = KE::GameObject::Find(name);
    if (found != nullptr)
        KE::Object::Destroy(found);
}
} // namespace

void Ghost::Banish()
{
    collider()->set_enabled(false);
    speed = 0.0f;
    if (KE::Alive(bodyObj))
        bodyObj->SetActive(false);
    // The effect was made without a parent, so it would outlive the ghost if it were not removed
    // by name here.
    for (const Ghost_Pull& pull : kPulls)
        if (pull.ghostId == ghostId && pull.effect != nullptr)
            Ghost_DestroyNamed(pull.effect);
    if (ghostId == kClingingGhost)
        Main::DestroyByTag(TalvexStringNew(GameNames::kGhost12CleanupTag));
    // Objects listed in spawned are not handled above; OnDestroy removes them when the ghost goes.
    KE::Object::Destroy(gameObject());
}

void Ghost::Wander()
{
    KE::Transform* transform = Transform();
    const float deltaTime = KE::Time::deltaTime();
    transform->Translate(KE::Vector3::forward() * kWanderSpeed * deltaTime);
    const KE::Vector3 position = transform->position();
    if (position.x > kWanderMinX && position.x < kWanderMaxX && position.z > kWanderMinZ && position.z < kWanderMaxZ)
        return;
    // Taking the ghost's own height for the target keeps the direction level, so a height
    // difference cannot add to the angle tested below.
    const KE::Vector3 toTarget = KE::Vector3{kWanderTargetX, position.y, kWanderTargetZ} - position;
    // The turn goes one way round only and stops within 30 degrees of the target, so a ghost may
    // take the longer way back.
    if (KE::Vector3::Angle(transform->forward(), toTarget) > kWanderTurnAbove)
        transform->Rotate(KE::Vector3{0.0f, kWanderTurnRate * deltaTime, 0.0f});
}

void Ghost::Chase(GhostActionData* action)
{
    KE::Transform* transform = Transform();
    const float deltaTime = KE::Time::deltaTime();
    const bool angry = Ghost_On(action->tapComeFlg) && enraged;
    const float yaw = YawToPlayer();
    TurnToYaw(yaw);
    const KE::Vector3 player = PlayerPosition();
    if (KE::Vector3::Distance(transform->position(), player) > kChaseStop)
    {
        // Update calls Chase only when at least one of these two conditions holds, so speed is set
        // afresh before the random boost and the tripling cannot build up. When both hold, the
        // angry speed wins.
        if (Ghost_On(action->inCameraComeFlg) && seen)
            speed = kSeenChaseSpeed;
        if (angry)
            speed = kAngryChaseSpeed;
        // One frame in three on average runs at triple speed, which makes the approach jerky. The
        // mean is (1.5 + 1.5 + 4.5) / 3 = 2.5 for a seen ghost and about 3.3 for an angry one.
        if (KE::Random::Range(0, 3) == 0)
            speed *= 3.0f;
        transform->Translate(KE::Vector3::forward() * deltaTime * speed);
        transform->Translate(KE::Vector3::up() * (deltaTime * (player.y - transform->position().y)));
    }
    if (angry && clinging)
    {
        // The order matters: Translate moves along the ghost's own facing, so it must face the
        // player before it is put on the player's position and backed off by kClingDistance.
        transform->set_rotation(KE::Quaternion::Euler(0.0f, yaw, 0.0f));
        transform->set_position(player);
        transform->Translate(KE::Vector3::forward() * -kClingDistance);
    }
}

KE::AudioClip* Ghost::Clip(TalvexString* key)
{
    return TalvexPtr(Main::Statics()->sm)->clip->Item(key);
}

void Ghost::Speak(KE::AudioClip* clip)
{
    voice->set_clip(clip);
    if (Data()->SEOn)
        voice->Play();
}

void Ghost::OnDestroy()
{
    // An entry may already be gone by the time the ghost is destroyed, hence the check on each
    // one.
    for (int32_t i = 0; spawned != nullptr && i < spawned->Count(); ++i)
        if (KE::Alive(spawned->Item(i)))
            KE::Object::Destroy(spawned->Item(i));
}

void Ghost::ctor()
{
    spawned = TalvexList_New<KE::GameObject*>();
    waitingToShow = true;
    speed = 1.0f;
    // Start replaces hp with the record's value, and ofudaEffect may replace alphaMax; the other
    // values set here stand until play changes them.
    alphaMax = 0.7f;
    hp = 5;
    canAttack = true;
    appearVoices = Ghost_VoiceTable(&GameNames::GhostVoices::appear);
    tapVoices = Ghost_VoiceTable(&GameNames::GhostVoices::tap);
    angryTapVoices = Ghost_VoiceTable(&GameNames::GhostVoices::angryTap);
}

void Ghost::Start()
{
    TalvexRef<GhostData> ghost = ghostData;
    hp = ghost->HP;
    userData = UserData::instance();
    frameCount = 0;
    player = KE::GameObject::Find(GameNames::kPlayerRig);
    playerController = player->GetComponent<KE::CharacterController>();
    KE::Transform* transform = Transform();
    const int32_t count = transform->childCount();
    for (int32_t i = 0; i < count; ++i)
    {
        auto child = transform->GetChild(i);
        if (TalvexString_Equals(child->name(), ghost->prefabId1))
            bodyObj = child->gameObject();
        setAlpha(child, 0.0f);
    }
    voice = GetComponent<KE::AudioSource>();
    startPlayVoice();
    // Must follow the loop above, which sets every part to alpha 0 and would wipe out the alpha
    // applied here.
    ofudaEffect();
    KE::Debug::Log(TalvexStr("Ghost: ", ghostId, " arrives"));
    ChooseActions();
}

void Ghost::setAlpha(KE::Transform* transform, float alpha)
{
    TalvexString* property = TalvexStringNew(GameNames::kGhostColorProperty);
    const int32_t count = transform->childCount();
    for (int32_t i = 0; i < count; ++i)
    {
        auto renderer = transform->GetChild(i)->GetComponent<KE::Renderer>();
        if (!KE::Alive(renderer))
            continue;
        auto material = renderer->material();
        if (!material->HasProperty(property))
            continue;
        const KE::Color colour = material->GetColor(property);
        // Replaces the alpha and keeps the colour: (0.5, 0.2, 0.1, 0.7) with alpha 0.3 becomes
        // (0.5, 0.2, 0.1, 0.3). Without the multiplication, repeated calls would add up.
        material->SetColor(property, colour * KE::Color{1.0f, 1.0f, 1.0f, 0.0f} + KE::Color{0.0f, 0.0f, 0.0f, alpha});
    }
}

void Ghost::startPlayVoice()
{
    if (!Data()->SEOn)
        return;
    TalvexString* key = Ghost_PickVoice(appearVoices, ghostId);
    if (TalvexString::IsNullOrEmpty(key))
        return;
    voice->set_clip(Clip(key));
    voice->Play();
}

void Ghost::ofudaEffect()
{
    switch (Main::Statics()->ofudaId)
    {
    case 2:
    case 5:
    {
        // Setting alpha equal to alphaMax makes the fade test in Update fail, so the ghost stands
        // at this strength at once: solid for 2, faint for 5.
        const float alpha = Main::Statics()->ofudaId == 2 ? 1.0f : 0.2f;
        alphaMax = alpha;
        this->alpha = alpha;
        SetChildrenAlpha(0.0f);
        SetChildrenAlpha(alpha);
        break;
    }
    case 6:
        if (!Ghost_IsOneOf(ghostId, {5, 6, 14, 21, 22, 23, 26, 29, 30, 32, 34}))
            transform()->set_localScale(KE::Vector3{3.0f, 3.0f, 3.0f});
        break;
    default:
        break;
    }
}

void Ghost::actObjLoad(TalvexString* name)
{
    auto prefab = KE::Resources::Load(TalvexStr(GameNames::kGhostModelFolder, name));
    auto made = KE::Object::Instantiate<KE::GameObject>(prefab);
    auto transform = made->transform();
    // The parent comes first because the position and rotation below are relative to it. The
    // object's name must equal the name in the action record, since changeActObject searches by
    // it.
    transform->set_parent(Transform());
    made->set_name(name);
    transform->set_localPosition(KE::Vector3{0.0f, float(TalvexPtr(ghostData)->purgwaterOffset), 0.0f});
    transform->set_localRotation(KE::Quaternion::identity());
    made->SetActive(false);
}

// When several children share the name, only the first is switched on. A null or empty name is not
// stored, so actObjName still holds the last real figure and Update can bring it back.
void Ghost::changeActObject(TalvexString* name)
{
    KE::Transform* transform = Transform();
    bool shown = false;
    const int32_t count = transform->childCount();
    for (int32_t i = 0; i < count; ++i)
    {
        auto child = transform->GetChild(i)->gameObject();
        if (!TalvexString_Equals(child->name(), name))
        {
            child->SetActive(false);
            continue;
        }
        if (!shown)
            child->SetActive(true);
        shown = true;
        bodyObj = child;
        if (!TalvexString::IsNullOrEmpty(name))
            actObjName = name;
    }
}

void Ghost::initAction()
{
    // Checked: a ghost without its action record raises, it does not read through null.
    TalvexRef<GhostActionData> action(actionData);
    if (Ghost_On(action->tapComeFlg))
        actObjLoad(action->tapComeObjName);
    if (Ghost_On(action->inCameraComeFlg))
        actObjLoad(action->inCameraComeObjName);
    if (Ghost_On(action->moveFlg))
    {
        actObjLoad(action->moveObjName);
        modelName = action->moveObjName;
    }
    // Comes after the wander block, so with both switches on the vibration model is the one Update
    // shows first.
    if (Ghost_On(action->vibrationFlg))
    {
        actObjLoad(action->vibrationObjName);
        modelName = action->vibrationObjName;
    }
    if (Ghost_On(action->inCameraVibrationFlg))
        actObjLoad(action->inCameraVibrationObjName);
    if (Ghost_On(action->tapVibrationFlg))
        actObjLoad(action->tapVibrationObjName);
    if (Ghost_On(action->tapRunFlg))
        actObjLoad(action->tapRunObjName);
    changeActObject(TalvexStringNew(""));
}

void Ghost::Update()
{
    StoredData* data = Data();
    MainStatics* room = Main::Statics();
    if (data->girlLife < 1)
    {
        speed = 0.0f;
        return;
    }
    // A ghost with no hit points left passes this test, so it can still be banished while the room
    // is inactive. For the others frameCount stands still, so the fade window waits for them.
    if (!room->roomActionFlg && hp >= 1)
    {
        changeActObject(TalvexStringNew(""));
        voice->set_mute(true);
        return;
    }
    changeActObject(actObjName);
    if (voice->mute())
        voice->set_mute(false);
    frameCount += 1;
    KE::Transform* transform = Transform();
    playerDistance = KE::Vector3::Distance(transform->position(), PlayerPosition());
    const bool playerMoved = TalvexPtr(room->instance)->girlFirstMove;
    if (playerDistance <= kAttackReach && playerMoved)
    {
        attackTimer += KE::Time::deltaTime();
        // The first frame in reach attacks at once. After that a 1 in 20 draw per frame, about
        // three a second at 60 frames, usually comes before the one second timer.
        const int32_t draw = KE::Random::Range(0, kExtraAttackOdds);
        if (draw == 0 || !attackedOnce || attackTimer >= kAttackRepeat)
        {
            attackedOnce = true;
            attackTimer = 0.0f;
            // With canAttack off the turn is still used up, since the timer has already restarted.
            // An attack only leaves the ghost's ID and object in Main's statics; no life is taken
            // here.
            if (canAttack)
            {
                room->girlDamageId = ghostId;
                room->girlDamageGhostObj = gameObject();
            }
        }
    }
    // On a first appearance the ghost shows without waiting for the player to move or come near.
    if (waitingToShow && ((playerDistance <= kShowDistance && playerMoved) || firstAppearance))
    {
        waitingToShow = false;
        changeActObject(modelName);
    }
    if (alpha < alphaMax && hp >= 1 && frameCount <= kFadeLastFrame)
    {
        SetChildrenAlpha(alpha);
        alpha += kFadeStep;
    }
    if (hp < TalvexPtr(ghostData)->HP)
        canAttack = true;
    // Runs before the banish, so an effect made in this very frame is still found and removed by
    // it.
    PullPlayer();
    if (hp < 1)
        Banish();
    GhostActionData* action = actionData;
    if (Ghost_On(action->moveFlg) && !enraged && !seen)
        Wander();
    // tapAction set the count to 0, so this is the tenth counted Update after the tap. Another tap
    // while enraged starts the count again.
    if (Ghost_On(action->tapRunFlg) && enraged && frameCount == kTurnAwayFrame)
        TurnToYaw(YawToPlayer() + 180.0f);
    if ((Ghost_On(action->tapComeFlg) && enraged) || (Ghost_On(action->inCameraComeFlg) && seen))
        Chase(action);
    const KE::Vector3 toPlayer = PlayerPosition() - transform->position();
    // The angle is taken from the ghost's own forward direction to the player, so this asks
    // whether the ghost faces the player, not whether the camera shows it.
    if (Ghost_On(action->inCameraComeFlg) && KE::Vector3::Angle(transform->forward(), toPlayer) < kFacedAngle && playerMoved)
        inCamAction();
    if (Ghost_On(action->lookAtFlg) && tapped)
        TurnToYaw(YawToPlayer());
}

void Ghost::inCamAction()
{
    GhostActionData* action = actionData;
    // Set at any distance, so the chase can begin from afar, while the figure changes only within
    // 6 units and once the ghost has shown itself.
    seen = true;
    const bool near = playerDistance < kSeenReach && !waitingToShow;
    if (Ghost_On(action->inCameraComeFlg) && near)
        changeActObject(action->inCameraComeObjName);
    if (Ghost_On(action->inCameraVibrationFlg) && near)
        changeActObject(action->inCameraVibrationObjName);
}

void Ghost::tapAction()
{
    GhostActionData* action = actionData;
    // Half the taps enrage, and nothing here calms the ghost again, so after two taps the chance
    // is 3 in 4. With tapVibrationFlg on, the first tap is enough.
    const int32_t draw = KE::Random::Range(0, 2);
    if (draw == 0 || Ghost_On(action->tapVibrationFlg))
        enraged = true;
    if (Ghost_On(action->tapComeFlg) && enraged)
        changeActObject(action->tapComeObjName);
    // When several switches are on, the last figure set wins: tapRunFlg over tapVibrationFlg over
    // tapComeFlg.
    if (Ghost_On(action->tapVibrationFlg))
        changeActObject(action->tapVibrationObjName);
    if (Ghost_On(action->tapRunFlg) && enraged)
    {
        frameCount = 0;
        changeActObject(action->tapRunObjName);
    }
    // What follows belongs to the first tap alone: the stronger alpha, the voice and ghost 12's
    // clinging.
    if (tapped)
        return;
    SetChildrenAlpha(kTappedAlpha);
    // A ghost enraged only through tapVibrationFlg, with neither chase nor turn away, still draws
    // from the ordinary tap voices.
    const bool angryVoice = enraged && (Ghost_On(action->tapComeFlg) || Ghost_On(action->tapRunFlg));
    TalvexString* key = Ghost_PickVoice(angryVoice ? angryTapVoices : tapVoices, ghostId);
    KE::Debug::Log(TalvexStr("Ghost: tap voice ", key));
    if (!TalvexString::IsNullOrEmpty(key))
        Speak(Clip(key));
    if (ghostId == kClingingGhost && (firstAppearance || actsThisVisit) && KE::GameObject::Find(GameNames::kGhost12TapObject) == nullptr)
    {
        KE::Debug::Log("Ghost: 12 clings");
        auto made = KE::Object::Instantiate<KE::GameObject>(KE::Resources::Load(GameNames::kGhost12TapPrefab));
        made->set_name(GameNames::kGhost12TapObject);
        clinging = true;
        // Written into the shared record, not a copy of this ghost's own, so it also ends the
        // wander for a later ghost using the same record.
        action->moveFlg = 0;
        StartCoroutine(individualAction5());
    }
    tapped = true;
}

#include "Ghost.talvex.h"
