#include "game/Ghost.h"
#include "game/GameNames.h"
#include "game/Main.h"
#include "game/SoundManager.h"
#include "scripting/engine/Material.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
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
constexpr int32_t kFadeLastFrame = 99;
// A tapped ghost shows more strongly.
constexpr float kTappedAlpha = 0.8f;
// The wander: speed, the box it keeps to, where it turns back to, how and how far it turns.
constexpr float kWanderSpeed = 1.5f;
constexpr float kWanderMinX = -0.6f, kWanderMaxX = 9.8f, kWanderMinZ = 4.0f, kWanderMaxZ = 13.2f;
constexpr float kWanderTargetX = 4.6f, kWanderTargetZ = 10.1f;
constexpr float kWanderTurnAbove = 30.0f;
constexpr float kWanderTurnRate = 60.0f;
// Turning toward (or away from) the player: slerp with deltaTime times this.
constexpr float kTurnRate = 10.0f;
// The chase: where it stops closing in, its speeds, ghost 12's clinging distance.
constexpr float kChaseStop = 1.5f;
constexpr float kSeenChaseSpeed = 1.5f;
constexpr float kAngryChaseSpeed = 2.0f;
constexpr float kClingDistance = 1.6f;
// The faced test and the reach of the seen figures.
constexpr float kFacedAngle = 30.0f;
constexpr float kSeenReach = 6.0f;
// The turn away comes this many frames after the tap that restarted the count.
constexpr int32_t kTurnAwayFrame = 10;
// The door points among the appear points.
constexpr int32_t kLastDoorPoint = 7;
constexpr int32_t kClingingGhost = 12;

StoredData* Ghost_Data(Ghost* self)
{
    return TalvexRef<UserData>(self->userData)->data;
}

bool Ghost_On(int32_t flag)
{
    return flag == 1;
}

KE::Transform* Ghost_Transform(Ghost* self)
{
    return KE::Component_get_transform(self);
}

void Ghost_SetChildrenAlpha(Ghost* self, float alpha)
{
    KE::Transform* transform = Ghost_Transform(self);
    const int32_t count = KE::Transform_get_childCount(transform);
    for (int32_t i = 0; i < count; ++i)
        Ghost_setAlpha(KE::Transform_GetChild(transform, i), alpha);
}

KE::Vector3 Ghost_PlayerPosition(Ghost* self)
{
    return KE::Transform_get_position(KE::Component_get_transform(TalvexRef<KE::CharacterController>(self->playerController).Get()));
}

// The yaw that faces the player from the ghost.
float Ghost_YawToPlayer(Ghost* self)
{
    KE::Quaternion look = KE::Quaternion_LookRotation(KE::Vector3_op_Subtraction(Ghost_PlayerPosition(self), KE::Transform_get_position(Ghost_Transform(self))));
    return KE::Quaternion_get_eulerAngles(&look).y;
}

void Ghost_TurnToYaw(Ghost* self, float yaw)
{
    KE::Transform* transform = Ghost_Transform(self);
    const float factor = TalvexICall::KyrelEngine_Time::get_deltaTime() * kTurnRate;
    KE::Transform_set_rotation(transform, KE::Quaternion_Slerp(KE::Transform_get_rotation(transform), KE::Quaternion_Euler(0.0f, yaw, 0.0f), factor));
}

// A key drawn from the list; the list of one ghost's voices in a table.
TalvexString* Ghost_PickVoice(TalvexArrayOf<TalvexArrayOf<TalvexString*>*>* table, int32_t ghostId)
{
    TalvexArrayOf<TalvexString*>* keys = TalvexArrayGet(table, ghostId - 1);
    return TalvexArrayGet(keys, KE::Random_Range(0, int32_t(TalvexRef<TalvexArrayOf<TalvexString*>>(keys)->length)));
}

TalvexArrayOf<TalvexArrayOf<TalvexString*>*>* Ghost_VoiceTable(GameNames::GhostVoiceList GameNames::GhostVoices::*list)
{
    auto* table = TalvexArrayNewOf<TalvexArrayOf<TalvexString*>*>(GameNames::kGhostCount);
    for (int32_t ghost = 0; ghost < GameNames::kGhostCount; ++ghost)
    {
        const GameNames::GhostVoiceList& voices = GameNames::kGhostVoices[ghost].*list;
        auto* keys = TalvexArrayNewOf<TalvexString*>(voices.count);
        for (int32_t i = 0; i < voices.count; ++i)
        {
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

// The individual actions Start may start: the ghosts of each row, whether the ghost must stand on
// a door point, and the action.
struct Ghost_ActionRow
{
    std::initializer_list<int32_t> ghosts;
    bool onDoorPoint;
    TalvexCoroutine (*action)(Ghost*);
    const char* name;
};

void Ghost_StartAction(Ghost* self, const Ghost_ActionRow& row)
{
    if (!Ghost_IsOneOf(self->ghostId, row.ghosts))
        return;
    if (row.onDoorPoint && (self->appearPointId < 1 || self->appearPointId > kLastDoorPoint))
        return;
    KE::Debug_Log(TalvexString_Concat(TalvexStringNew("Ghost: "), TalvexInt32_ToString(self->ghostId), TalvexStringNew(" starts "), TalvexStringNew(row.name)));
    KE::TalvexBehaviour_StartCoroutine_Auto(self, row.action(self).GetEnumerator());
}

void Ghost_ChooseActions(Ghost* self)
{
    static const Ghost_ActionRow kRows[] = {
        {{2, 26, 32}, true, Ghost_individualAction2, "individualAction2"},
        {{5, 10, 18, 28}, false, Ghost_individualAction1, "individualAction1"},
        {{6, 7, 15, 27, 34}, false, Ghost_individualAction3, "individualAction3"},
        {{12}, false, Ghost_individualAction5, "individualAction5"},
        {{13, 19, 25, 31, 33}, false, Ghost_individualAction4, "individualAction4"},
        {{14}, false, Ghost_individualAction6, "individualAction6"},
        {{20}, true, Ghost_individualAction6, "individualAction6"},
        {{16, 22, 35}, false, Ghost_individualAction7, "individualAction7"},
        {{21}, false, Ghost_individualAction8, "individualAction8"},
        {{29}, false, Ghost_individualAction9, "individualAction9"},
    };
    static const Ghost_ActionRow kDoorRow = {{2, 3, 5, 7, 12, 14, 15, 18, 20, 25, 26, 28, 31, 33}, true, Ghost_individualAction2_x, "individualAction2_x"};
    if (!self->firstAppearance && self->actsThisVisit)
        for (const Ghost_ActionRow& row : kRows)
            Ghost_StartAction(self, row);
    Ghost_StartAction(self, kDoorRow);
}

// The pulls: the ghost, how far away it pulls, its effect object and prefab (none for ghost 12)
// and the bounds of the divisors of the pull.
struct Ghost_Pull
{
    int32_t ghostId;
    float beyond;
    const char* effect;
    const char* effectPrefab;
    float minDivisor, maxDivisor;
};
constexpr Ghost_Pull kPulls[] = {
    {8, 3.0f, GameNames::kGhostEffectA, GameNames::kGhostEffectAPrefab, 40.0f, 120.0f},
    {24, 2.0f, GameNames::kGhostEffectB, GameNames::kGhostEffectBPrefab, 40.0f, 120.0f},
    {23, 3.5f, GameNames::kGhostEffectC, GameNames::kGhostEffectCPrefab, 20.0f, 70.0f},
    {12, 2.0f, nullptr, nullptr, 40.0f, 120.0f},
};

void Ghost_MakeEffect(Ghost* self, const Ghost_Pull& pull)
{
    if (KE::GameObject_Find(TalvexStringNew(pull.effect)) != nullptr)
        return;
    auto* effect = TalvexCast<KE::GameObject>(KE::Object_Instantiate(KE::Resources_Load(TalvexStringNew(pull.effectPrefab))));
    KE::Object_set_name(effect, TalvexStringNew(pull.effect));
    TalvexArrayOf<TalvexObject*>* table = TalvexArrayNewOf<TalvexObject*>(4);
    TalvexArraySet<TalvexObject*>(table, 0, TalvexStringNew("y"));
    TalvexArraySet<TalvexObject*>(table, 1, TalvexBox<float>(0.0f));
    TalvexArraySet<TalvexObject*>(table, 2, TalvexStringNew("time"));
    TalvexArraySet<TalvexObject*>(table, 3, TalvexBox<float>(0.2f));
    iTween_MoveTo(effect, iTween_Hash(table));
    if (self->ghostId == 8)
        KE::Debug_Log(TalvexStringNew("Ghost: 8 pulls"));
}

void Ghost_PullPlayer(Ghost* self)
{
    if (!self->actsThisVisit && !self->firstAppearance)
        return;
    for (const Ghost_Pull& pull : kPulls)
    {
        if (pull.ghostId != self->ghostId || self->playerDistance <= pull.beyond)
            continue;
        if (pull.ghostId == kClingingGhost && (self->hp < 1 || self->hp > 4))
            continue;
        if (pull.effect != nullptr)
            Ghost_MakeEffect(self, pull);
        const KE::Vector3 ghost = KE::Transform_get_position(Ghost_Transform(self));
        const KE::Vector3 player = Ghost_PlayerPosition(self);
        const float r1 = KE::Random_Range(pull.minDivisor, pull.maxDivisor);
        const float r2 = KE::Random_Range(pull.minDivisor, pull.maxDivisor);
        const float r3 = KE::Random_Range(pull.minDivisor, pull.maxDivisor);
        KE::CharacterController_Move(self->playerController,
                                     KE::Vector3{(ghost.x - player.x) / r1, (ghost.y - player.y) / r2, (ghost.z - player.z) / r3});
    }
}

void Ghost_DestroyNamed(const char* name)
{
    KE::GameObject* found = KE::GameObject_Find(TalvexStringNew(name));
    if (found != nullptr)
        KE::Object_Destroy(found);
}

void Ghost_Banish(Ghost* self)
{
    KE::Collider_set_enabled(KE::Component_get_collider(self), false);
    self->speed = 0.0f;
    if (KE::Object_op_Implicit(self->bodyObj))
        KE::GameObject_SetActive(self->bodyObj, false);
    for (const Ghost_Pull& pull : kPulls)
        if (pull.ghostId == self->ghostId && pull.effect != nullptr)
            Ghost_DestroyNamed(pull.effect);
    if (self->ghostId == kClingingGhost)
        Main_DestroyByTag(TalvexStringNew(GameNames::kGhost12CleanupTag));
    KE::Object_Destroy(KE::Component_get_gameObject(self));
}

void Ghost_Wander(Ghost* self)
{
    KE::Transform* transform = Ghost_Transform(self);
    const float deltaTime = TalvexICall::KyrelEngine_Time::get_deltaTime();
    KE::Transform_Translate(transform, KE::Vector3_op_Multiply(KE::Vector3_get_forward(), kWanderSpeed * deltaTime));
    const KE::Vector3 position = KE::Transform_get_position(transform);
    if (position.x > kWanderMinX && position.x < kWanderMaxX && position.z > kWanderMinZ && position.z < kWanderMaxZ)
        return;
    const KE::Vector3 toTarget = KE::Vector3_op_Subtraction(KE::Vector3{kWanderTargetX, position.y, kWanderTargetZ}, position);
    if (KE::Vector3_Angle(KE::Transform_get_forward(transform), toTarget) > kWanderTurnAbove)
        KE::Transform_Rotate(transform, KE::Vector3{0.0f, kWanderTurnRate * deltaTime, 0.0f});
}

void Ghost_Chase(Ghost* self, GhostActionData* action)
{
    KE::Transform* transform = Ghost_Transform(self);
    const float deltaTime = TalvexICall::KyrelEngine_Time::get_deltaTime();
    const bool angry = Ghost_On(action->tapComeFlg) && self->enraged;
    const float yaw = Ghost_YawToPlayer(self);
    Ghost_TurnToYaw(self, yaw);
    const KE::Vector3 player = Ghost_PlayerPosition(self);
    if (KE::Vector3_Distance(KE::Transform_get_position(transform), player) > kChaseStop)
    {
        if (Ghost_On(action->inCameraComeFlg) && self->seen)
            self->speed = kSeenChaseSpeed;
        if (angry)
            self->speed = kAngryChaseSpeed;
        if (KE::Random_Range(0, 3) == 0)
            self->speed *= 3.0f;
        KE::Transform_Translate(transform, KE::Vector3_op_Multiply(KE::Vector3_get_forward(), deltaTime * self->speed));
        KE::Transform_Translate(transform, KE::Vector3_op_Multiply(KE::Vector3_get_up(), deltaTime * (player.y - KE::Transform_get_position(transform).y)));
    }
    if (angry && self->clinging)
    {
        KE::Transform_set_rotation(transform, KE::Quaternion_Euler(0.0f, yaw, 0.0f));
        KE::Transform_set_position(transform, player);
        KE::Transform_Translate(transform, KE::Vector3_op_Multiply(KE::Vector3_get_forward(), -kClingDistance));
    }
}
} // namespace

KE::AudioClip* Ghost_Clip(TalvexString* key)
{
    SoundManager* manager = Main_Statics()->sm;
    return TalvexDictionary_get_Item(TalvexRef<SoundManager>(manager)->clip, key);
}

void Ghost_Speak(Ghost* self, KE::AudioClip* clip)
{
    KE::AudioSource_set_clip(self->voice, clip);
    if (Ghost_Data(self)->SEOn)
        KE::AudioSource_Play(self->voice);
}

void Ghost_OnDestroy(Ghost* self)
{
    TalvexList<KE::GameObject*>* spawned = self->spawned;
    for (int32_t i = 0; spawned != nullptr && i < TalvexList_get_Count(spawned); ++i)
        if (KE::Object_op_Implicit(TalvexList_get_Item(spawned, i)))
            KE::Object_Destroy(TalvexList_get_Item(spawned, i));
}

void Ghost_ctor(Ghost* self)
{
    self->spawned = TalvexList_New<KE::GameObject*>();
    self->waitingToShow = true;
    self->speed = 1.0f;
    self->alphaMax = 0.7f;
    self->hp = 5;
    self->canAttack = true;
    self->appearVoices = Ghost_VoiceTable(&GameNames::GhostVoices::appear);
    self->tapVoices = Ghost_VoiceTable(&GameNames::GhostVoices::tap);
    self->angryTapVoices = Ghost_VoiceTable(&GameNames::GhostVoices::angryTap);
}

void Ghost_Start(Ghost* self)
{
    GhostData* ghost = TalvexRef<GhostData>(self->ghostData).Get();
    self->hp = TalvexRef<GhostData>(ghost)->HP;
    self->userData = UserData_get_instance();
    self->frameCount = 0;
    self->player = KE::GameObject_Find(TalvexStringNew(GameNames::kPlayerRig));
    self->playerController = KE::GameObject_GetComponent<KE::CharacterController>(TalvexRef<KE::GameObject>(self->player).Get());
    KE::Transform* transform = Ghost_Transform(self);
    const int32_t count = KE::Transform_get_childCount(transform);
    for (int32_t i = 0; i < count; ++i)
    {
        KE::Transform* child = KE::Transform_GetChild(transform, i);
        if (TalvexString_Equals(KE::Object_get_name(child), ghost->prefabId1))
            self->bodyObj = KE::Component_get_gameObject(child);
        Ghost_setAlpha(child, 0.0f);
    }
    self->voice = KE::Component_GetComponent<KE::AudioSource>(self);
    Ghost_startPlayVoice(self);
    Ghost_ofudaEffect(self);
    KE::Debug_Log(TalvexString_Concat(TalvexStringNew("Ghost: "), TalvexInt32_ToString(self->ghostId), TalvexStringNew(" arrives")));
    Ghost_ChooseActions(self);
}

void Ghost_setAlpha(KE::Transform* transform, float alpha)
{
    TalvexString* property = TalvexStringNew(GameNames::kGhostColorProperty);
    const int32_t count = KE::Transform_get_childCount(transform);
    for (int32_t i = 0; i < count; ++i)
    {
        auto* renderer = KE::Component_GetComponent<KE::Renderer>(KE::Transform_GetChild(transform, i));
        if (!KE::Object_op_Implicit(renderer))
            continue;
        KE::Material* material = KE::Renderer_get_material(renderer);
        if (!KE::Material_HasProperty(material, property))
            continue;
        const KE::Color colour = KE::Material_GetColor(material, property);
        KE::Material_SetColor(material, property, KE::Color_op_Addition(KE::Color_op_Multiply(colour, KE::Color{1.0f, 1.0f, 1.0f, 0.0f}), KE::Color{0.0f, 0.0f, 0.0f, alpha}));
    }
}

void Ghost_startPlayVoice(Ghost* self)
{
    if (!Ghost_Data(self)->SEOn)
        return;
    TalvexString* key = Ghost_PickVoice(self->appearVoices, self->ghostId);
    if (TalvexString_IsNullOrEmpty(key))
        return;
    KE::AudioSource_set_clip(self->voice, Ghost_Clip(key));
    KE::AudioSource_Play(self->voice);
}

void Ghost_ofudaEffect(Ghost* self)
{
    switch (Main_Statics()->ofudaId)
    {
    case 2:
    case 5:
    {
        const float alpha = Main_Statics()->ofudaId == 2 ? 1.0f : 0.2f;
        self->alphaMax = alpha;
        self->alpha = alpha;
        Ghost_SetChildrenAlpha(self, 0.0f);
        Ghost_SetChildrenAlpha(self, alpha);
        break;
    }
    case 6:
        if (!Ghost_IsOneOf(self->ghostId, {5, 6, 14, 21, 22, 23, 26, 29, 30, 32, 34}))
            KE::Transform_set_localScale(Ghost_Transform(self), KE::Vector3{3.0f, 3.0f, 3.0f});
        break;
    default:
        break;
    }
}

void Ghost_actObjLoad(Ghost* self, TalvexString* name)
{
    KE::Object* prefab = KE::Resources_Load(TalvexString_Concat(TalvexStringNew(GameNames::kGhostModelFolder), name));
    auto* made = TalvexCast<KE::GameObject>(KE::Object_Instantiate(prefab));
    KE::Transform* transform = KE::GameObject_get_transform(TalvexRef<KE::GameObject>(made).Get());
    KE::Transform_set_parent(transform, Ghost_Transform(self));
    KE::Object_set_name(made, name);
    KE::Transform_set_localPosition(transform, KE::Vector3{0.0f, float(TalvexRef<GhostData>(self->ghostData)->purgwaterOffset), 0.0f});
    KE::Transform_set_localRotation(transform, KE::Quaternion_get_identity());
    KE::GameObject_SetActive(made, false);
}

void Ghost_changeActObject(Ghost* self, TalvexString* name)
{
    KE::Transform* transform = Ghost_Transform(self);
    bool shown = false;
    const int32_t count = KE::Transform_get_childCount(transform);
    for (int32_t i = 0; i < count; ++i)
    {
        KE::GameObject* child = KE::Component_get_gameObject(KE::Transform_GetChild(transform, i));
        if (!TalvexString_Equals(KE::Object_get_name(child), name))
        {
            KE::GameObject_SetActive(child, false);
            continue;
        }
        if (!shown)
            KE::GameObject_SetActive(child, true);
        shown = true;
        self->bodyObj = child;
        if (!TalvexString_IsNullOrEmpty(name))
            self->actObjName = name;
    }
}

void Ghost_initAction(Ghost* self)
{
    // Checked: a ghost without its action record raises, it does not read through null.
    TalvexRef<GhostActionData> action(self->actionData);
    if (Ghost_On(action->tapComeFlg))
        Ghost_actObjLoad(self, action->tapComeObjName);
    if (Ghost_On(action->inCameraComeFlg))
        Ghost_actObjLoad(self, action->inCameraComeObjName);
    if (Ghost_On(action->moveFlg))
    {
        Ghost_actObjLoad(self, action->moveObjName);
        self->modelName = action->moveObjName;
    }
    if (Ghost_On(action->vibrationFlg))
    {
        Ghost_actObjLoad(self, action->vibrationObjName);
        self->modelName = action->vibrationObjName;
    }
    if (Ghost_On(action->inCameraVibrationFlg))
        Ghost_actObjLoad(self, action->inCameraVibrationObjName);
    if (Ghost_On(action->tapVibrationFlg))
        Ghost_actObjLoad(self, action->tapVibrationObjName);
    if (Ghost_On(action->tapRunFlg))
        Ghost_actObjLoad(self, action->tapRunObjName);
    Ghost_changeActObject(self, TalvexStringNew(""));
}

void Ghost_Update(Ghost* self)
{
    StoredData* data = Ghost_Data(self);
    MainStatics* room = Main_Statics();
    if (data->girlLife < 1)
    {
        self->speed = 0.0f;
        return;
    }
    if (!room->roomActionFlg && self->hp >= 1)
    {
        Ghost_changeActObject(self, TalvexStringNew(""));
        KE::AudioSource_set_mute(self->voice, true);
        return;
    }
    Ghost_changeActObject(self, self->actObjName);
    if (KE::AudioSource_get_mute(self->voice))
        KE::AudioSource_set_mute(self->voice, false);
    self->frameCount += 1;
    KE::Transform* transform = Ghost_Transform(self);
    self->playerDistance = KE::Vector3_Distance(KE::Transform_get_position(transform), Ghost_PlayerPosition(self));
    const bool playerMoved = TalvexRef<Main>(room->instance)->girlFirstMove;
    if (self->playerDistance <= kAttackReach && playerMoved)
    {
        self->attackTimer += TalvexICall::KyrelEngine_Time::get_deltaTime();
        const int32_t draw = KE::Random_Range(0, kExtraAttackOdds);
        if (draw == 0 || !self->attackedOnce || self->attackTimer >= kAttackRepeat)
        {
            self->attackedOnce = true;
            self->attackTimer = 0.0f;
            if (self->canAttack)
            {
                room->girlDamageId = self->ghostId;
                room->girlDamageGhostObj = KE::Component_get_gameObject(self);
            }
        }
    }
    if (self->waitingToShow && ((self->playerDistance <= kShowDistance && playerMoved) || self->firstAppearance))
    {
        self->waitingToShow = false;
        Ghost_changeActObject(self, self->modelName);
    }
    if (self->alpha < self->alphaMax && self->hp >= 1 && self->frameCount <= kFadeLastFrame)
    {
        Ghost_SetChildrenAlpha(self, self->alpha);
        self->alpha += kFadeStep;
    }
    if (self->hp < TalvexRef<GhostData>(self->ghostData)->HP)
        self->canAttack = true;
    Ghost_PullPlayer(self);
    if (self->hp < 1)
        Ghost_Banish(self);
    GhostActionData* action = TalvexRef<GhostActionData>(self->actionData).Get();
    if (Ghost_On(action->moveFlg) && !self->enraged && !self->seen)
        Ghost_Wander(self);
    if (Ghost_On(action->tapRunFlg) && self->enraged && self->frameCount == kTurnAwayFrame)
        Ghost_TurnToYaw(self, Ghost_YawToPlayer(self) + 180.0f);
    if ((Ghost_On(action->tapComeFlg) && self->enraged) || (Ghost_On(action->inCameraComeFlg) && self->seen))
        Ghost_Chase(self, action);
    const KE::Vector3 toPlayer = KE::Vector3_op_Subtraction(Ghost_PlayerPosition(self), KE::Transform_get_position(transform));
    if (Ghost_On(action->inCameraComeFlg) && KE::Vector3_Angle(KE::Transform_get_forward(transform), toPlayer) < kFacedAngle && playerMoved)
        Ghost_inCamAction(self);
    if (Ghost_On(action->lookAtFlg) && self->tapped)
        Ghost_TurnToYaw(self, Ghost_YawToPlayer(self));
}

void Ghost_inCamAction(Ghost* self)
{
    GhostActionData* action = TalvexRef<GhostActionData>(self->actionData).Get();
    self->seen = true;
    const bool near = self->playerDistance < kSeenReach && !self->waitingToShow;
    if (Ghost_On(action->inCameraComeFlg) && near)
        Ghost_changeActObject(self, action->inCameraComeObjName);
    if (Ghost_On(action->inCameraVibrationFlg) && near)
        Ghost_changeActObject(self, action->inCameraVibrationObjName);
}

void Ghost_tapAction(Ghost* self)
{
    GhostActionData* action = TalvexRef<GhostActionData>(self->actionData).Get();
    const int32_t draw = KE::Random_Range(0, 2);
    if (draw == 0 || Ghost_On(action->tapVibrationFlg))
        self->enraged = true;
    if (Ghost_On(action->tapComeFlg) && self->enraged)
        Ghost_changeActObject(self, action->tapComeObjName);
    if (Ghost_On(action->tapVibrationFlg))
        Ghost_changeActObject(self, action->tapVibrationObjName);
    if (Ghost_On(action->tapRunFlg) && self->enraged)
    {
        self->frameCount = 0;
        Ghost_changeActObject(self, action->tapRunObjName);
    }
    if (self->tapped)
        return;
    Ghost_SetChildrenAlpha(self, kTappedAlpha);
    const bool angryVoice = self->enraged && (Ghost_On(action->tapComeFlg) || Ghost_On(action->tapRunFlg));
    TalvexString* key = Ghost_PickVoice(angryVoice ? self->angryTapVoices : self->tapVoices, self->ghostId);
    KE::Debug_Log(TalvexString_Concat(TalvexStringNew("Ghost: tap voice "), key));
    if (!TalvexString_IsNullOrEmpty(key))
        Ghost_Speak(self, Ghost_Clip(key));
    if (self->ghostId == kClingingGhost && (self->firstAppearance || self->actsThisVisit) &&
        KE::GameObject_Find(TalvexStringNew(GameNames::kGhost12TapObject)) == nullptr)
    {
        KE::Debug_Log(TalvexStringNew("Ghost: 12 clings"));
        auto* made = TalvexCast<KE::GameObject>(KE::Object_Instantiate(KE::Resources_Load(TalvexStringNew(GameNames::kGhost12TapPrefab))));
        KE::Object_set_name(made, TalvexStringNew(GameNames::kGhost12TapObject));
        self->clinging = true;
        action->moveFlg = 0;
        KE::TalvexBehaviour_StartCoroutine_Auto(self, Ghost_individualAction5(self).GetEnumerator());
    }
    self->tapped = true;
}

TALVEX_CLASS(Ghost, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "Ghost", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(userData, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(player, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(ghostId, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELD(appearPointId, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELD(enraged, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELD(clinging, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELD(tapped, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELD(seen, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELD(waitingToShow, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELD(modelName, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELD(ghostData, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELD(actionData, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELD(bodyObj, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELD(actObjName, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELD(playerController, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(speed, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELD(alphaMax, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELD(alpha, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELD(hp, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELD(firstAppearance, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELD(frameCount, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELD(playerDistance, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELD(attackTimer, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELD(attackedOnce, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELD(canAttack, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELD(purging, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELD(voice, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELD(actsThisVisit, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELD(appearVoices, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(tapVoices, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(angryTapVoices, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(spawned, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_CONSTRUCTOR(Ghost_ctor);
    TALVEX_METHOD("Start", Ghost_Start, kTalvexMethodPrivate);
    TALVEX_METHOD("Update", Ghost_Update, kTalvexMethodPrivate);
    TALVEX_METHOD("initAction", Ghost_initAction, kTalvexMethodPublic);
    TALVEX_METHOD("actObjLoad", Ghost_actObjLoad, kTalvexMethodPublic);
    TALVEX_METHOD("changeActObject", Ghost_changeActObject, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("setAlpha", Ghost_setAlpha, kTalvexMethodPublic);
    TALVEX_METHOD("startPlayVoice", Ghost_startPlayVoice, kTalvexMethodPrivate);
    TALVEX_METHOD("ofudaEffect", Ghost_ofudaEffect, kTalvexMethodPrivate);
    TALVEX_METHOD("inCamAction", Ghost_inCamAction, kTalvexMethodPublic);
    TALVEX_METHOD("tapAction", Ghost_tapAction, kTalvexMethodPublic);
    TALVEX_METHOD("OnDestroy", Ghost_OnDestroy, kTalvexMethodPrivate);
}
