// The ghosts' individual actions, each a coroutine Start (or ghost 12's first tap) runs on the
// ghost. What an action makes outside the ghost goes on the ghost's spawned list, so a banish
// that cuts the action short removes it with the ghost.
#include "game/Ghost.h"
#include "game/GameNames.h"
#include "game/RoomPhenomena.h"
#include "game/TweenArgs.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/engine/Texture.h"
#include "scripting/widgetkit/WidgetKit.h"
#include "substitutes/tweenkit/iTween.h"
#include "talvex/corlib/Number.h"
#include "talvex/corlib/String.h"

namespace
{
namespace KE = KyrelEngine;

// The actions that wait for the player wait until it is this near.
constexpr float kNear = 6.0f;
// Action 4's carry height and its two turning phases.
constexpr float kCarryHeight = 4.2f;
constexpr float kCarryTurnPhase = 2.2f;
constexpr float kCarryYawPhase = 1.2f;
constexpr float kPlayerTurnRate = 10.0f;
// Action 2's door and walk in: door speed, open time, the step and the number of steps.
constexpr float kEntranceDoorSpeed = 120.0f;
constexpr float kEntranceDoorOpen = 3.0f;
constexpr float kEntranceStep = 0.2f;
constexpr int32_t kEntranceSteps = 30;
// Action 2_x enrages once the door is this far open.
constexpr float kDoorEnrageAngle = 80.0f;
// Action 3's image.
constexpr int32_t kFlashWidth = 1024;
constexpr int32_t kFlashHeight = 800;
// Action 9's images.
constexpr int32_t kOmenCount = 10;

KE::Transform* Action_Transform(Ghost* self)
{
    return KE::Component_get_transform(self);
}

KE::Transform* Action_Player()
{
    return KE::GameObject_get_transform(&*TalvexRef<KE::GameObject>(KE::GameObject_Find(TalvexStringNew(GameNames::kPlayerRig))));
}

float Action_PlayerDistance(Ghost* self)
{
    return KE::Vector3_Distance(KE::Transform_get_position(Action_Transform(self)), KE::Transform_get_position(Action_Player()));
}

GhostActionData* Action_Record(Ghost* self)
{
    return &*TalvexRef<GhostActionData>(self->actionData);
}

KE::GameObject* Action_Spawn(Ghost* self, KE::Object* made)
{
    auto* object = TalvexCast<KE::GameObject>(made);
    TalvexList_Add(self->spawned, object);
    return object;
}

// The door controller of the ghost's door point (the first door off the door points).
DoorController* Action_Door(Ghost* self)
{
    const int32_t point = self->appearPointId >= 1 && self->appearPointId <= 7 ? self->appearPointId : 1;
    KE::GameObject* door = KE::GameObject_Find(TalvexStringNew(GameNames::kDoorObjects[point - 1]));
    return &*TalvexRef<DoorController>(KE::GameObject_GetComponent<DoorController>(TalvexRef<KE::GameObject>(door).Get()));
}

void Action_DoorVoice(Ghost* self)
{
    if (TalvexRef<UserData>(UserData_get_instance())->data->SEOn)
        Ghost_Speak(self, Ghost_Clip(TalvexStringNew(GameNames::kDoorVoiceKey)));
}

KE::Quaternion Action_LookFromPlayer(KE::Vector3 to)
{
    return KE::Quaternion_LookRotation(KE::Vector3_op_Subtraction(to, KE::Transform_get_position(Action_Player())));
}

// One turn of the player toward the rotation, by deltaTime times the turn rate.
void Action_TurnPlayer(KE::Quaternion toward)
{
    KE::Transform* player = Action_Player();
    KE::Transform_set_rotation(player, KE::Quaternion_Slerp(KE::Transform_get_rotation(player), toward, TalvexICall::KyrelEngine_Time::get_deltaTime() * kPlayerTurnRate));
}

KE::Quaternion Action_YawOnly(KE::Quaternion look)
{
    return KE::Quaternion_Euler(0.0f, KE::Quaternion_get_eulerAngles(&look).y, 0.0f);
}

void Action_Log(const char* text, TalvexString* more)
{
    KE::Debug_Log(TalvexString_Concat(TalvexStringNew(text), more));
}

const char* Action_FlashImage(int32_t ghostId)
{
    switch (ghostId)
    {
    case 6: return GameNames::kFlashImage6;
    case 7: return GameNames::kFlashImage7;
    case 15: return GameNames::kFlashImage15;
    case 27: return GameNames::kFlashImage27;
    default: return GameNames::kFlashImage34;
    }
}

const char* Action_EntranceObject(int32_t ghostId)
{
    return ghostId == 2 ? GameNames::kActEntrance2 : ghostId == 26 ? GameNames::kActEntrance26 : GameNames::kActEntrance32;
}

} // namespace

TalvexCoroutine Ghost_dispOMEN(Ghost*, KE::GameObject* image)
{
    UIWidget* widget = KE::GameObject_GetComponent<UIWidget>(image);
    for (int i = 0; i < 5; ++i)
    {
        UIWidget_set_alpha(widget, UIWidget_get_alpha(widget) + 0.2f);
        co_yield KE::WaitForSeconds_New(0.1f);
    }
    co_yield KE::WaitForSeconds_New(0.5f);
    for (int i = 0; i < 10; ++i)
    {
        UIWidget_set_alpha(widget, UIWidget_get_alpha(widget) - 0.1f);
        co_yield KE::WaitForSeconds_New(0.1f);
    }
    KE::Object_Destroy(image);
}

TalvexCoroutine Ghost_individualAction1(Ghost* self)
{
    GhostActionData* action = Action_Record(self);
    self->canAttack = false;
    action->moveFlg = 0;
    self->waitingToShow = false;
    Action_Log("Ghost: appears by the player as ", self->modelName);
    KE::Transform* transform = Action_Transform(self);
    KE::Transform* player = Action_Player();
    KE::Transform_set_position(transform, KE::Transform_get_position(player));
    float d = -0.8f;
    const char* clip = GameNames::kNearVoiceClip;
    switch (self->ghostId)
    {
    case 5:
        action->inCameraComeFlg = 1;
        d = -3.5f;
        break;
    case 10:
        action->inCameraComeFlg = 1;
        d = -1.2f;
        clip = GameNames::kNearVoice10Clip;
        break;
    case 18:
        action->tapComeFlg = 1;
        Ghost_changeActObject(self, action->tapComeObjName);
        d = -1.2f;
        break;
    case 28:
        action->tapComeFlg = 1;
        Ghost_changeActObject(self, TalvexStringNew(GameNames::kAct28NearObject));
        clip = GameNames::kNearVoice28Clip;
        break;
    default:
        break;
    }
    KE::Transform_Translate(transform, KE::Vector3_op_Multiply(KE::Transform_get_forward(player), d));
    KE::Transform_LookAt(transform, KE::Transform_get_position(player));
    Ghost_Speak(self, TalvexCast<KE::AudioClip>(KE::Resources_Load(TalvexStringNew(clip))));
    co_yield KE::WaitForSeconds_New(3.0f);
    iTween_LookToPoint(KE::Component_get_gameObject(Action_Player()), KE::Transform_get_position(transform), 3.0f);
    co_yield nullptr;
}

TalvexCoroutine Ghost_individualAction2(Ghost* self)
{
    Action_DoorVoice(self);
    DoorController* door = Action_Door(self);
    door->speed = kEntranceDoorSpeed;
    door->openTime = kEntranceDoorOpen;
    door->cycles = 1.0f;
    DoorController_openAndClose(door);
    KE::Transform* transform = Action_Transform(self);
    while (!(KE::Vector3_Angle(KE::Transform_get_forward(transform), KE::Vector3_op_Subtraction(KE::Transform_get_position(Action_Player()), KE::Transform_get_position(transform))) < 180.0f &&
             Action_PlayerDistance(self) <= kNear))
        co_yield nullptr;
    for (int32_t step = 0; step < kEntranceSteps; ++step)
    {
        Ghost_changeActObject(self, TalvexStringNew(Action_EntranceObject(self->ghostId)));
        KE::Transform_Translate(transform, KE::Vector3_op_Multiply(KE::Vector3_get_forward(), kEntranceStep));
        co_yield nullptr;
    }
}

TalvexCoroutine Ghost_individualAction2_x(Ghost* self)
{
    Action_DoorVoice(self);
    DoorController* door = Action_Door(self);
    while (TalvexRef<DoorController>(door)->angle < kDoorEnrageAngle)
        co_yield nullptr;
    Action_Record(self)->tapComeFlg = 1;
    self->enraged = true;
}

TalvexCoroutine Ghost_individualAction3(Ghost* self)
{
    co_yield KE::WaitForSeconds_New(1.0f);
    KE::GameObject* overlay = KE::GameObject_Find(TalvexStringNew(GameNames::kObjectOverlayRoot));
    if (overlay == nullptr)
        co_return;
    Action_Log("Ghost: flashes its image, ghost ", TalvexInt32_ToString(self->ghostId));
    KE::GameObject* flash = Action_Spawn(self, KE::GameObject_New(TalvexStringNew(GameNames::kObjectFlashImage)));
    KE::Transform* transform = KE::GameObject_get_transform(flash);
    KE::Transform_set_parent(transform, KE::GameObject_get_transform(overlay));
    KE::Transform_set_localPosition(transform, KE::Vector3_get_zero());
    KE::Transform_set_localScale(transform, KE::Vector3{1.0f, 1.0f, 1.0f});
    if (self->ghostId == 7 && TalvexRef<UserData>(UserData_get_instance())->data->SEOn)
        Ghost_Speak(self, Ghost_Clip(TalvexStringNew(GameNames::kFlashVoiceKey)));
    auto* texture = TalvexCast<KE::Texture>(KE::Resources_Load(TalvexString_Concat(TalvexStringNew(GameNames::kImageFolder), TalvexStringNew(Action_FlashImage(self->ghostId)))));
    UITexture* image = KE::GameObject_AddComponent<UITexture>(flash);
    UIWidget_set_width(image, kFlashWidth);
    UIWidget_set_height(image, kFlashHeight);
    UITexture_set_mainTexture(image, texture);
    co_yield KE::WaitForSeconds_New(0.5f);
    KE::Object_Destroy(flash);
    KE::Debug_Log(TalvexStringNew("Ghost: the flash ends"));
    KE::AudioSource_Stop(self->voice);
    co_yield nullptr;
}

TalvexCoroutine Ghost_individualAction4(Ghost* self)
{
    GhostActionData* action = Action_Record(self);
    action->moveFlg = 0;
    action->inCameraComeFlg = 0;
    while (Action_PlayerDistance(self) > kNear)
        co_yield nullptr;
    const bool carried = self->ghostId == 13 || self->ghostId == 19;
    KE::GameObject* carrier = nullptr;
    KE::GameObject* point = nullptr;
    if (carried)
    {
        carrier = Action_Spawn(self, KE::Object_Instantiate(KE::Resources_Load(TalvexStringNew(self->ghostId == 13 ? GameNames::kCarrier13Prefab : GameNames::kCarrier19Prefab))));
        point = KE::Component_get_gameObject(&*TalvexRef<KE::Transform>(KE::Transform_Find(KE::GameObject_get_transform(carrier), TalvexStringNew(GameNames::kCarryPointChild))));
    }
    else
        point = Action_Spawn(self, KE::Object_Instantiate(KE::Resources_Load(TalvexStringNew(GameNames::kCarryPointPrefab))));
    KE::Transform* carry = KE::GameObject_get_transform(point);
    const KE::Vector3 ghost = KE::Transform_get_position(Action_Transform(self));
    KE::Transform_set_position(carry, KE::Vector3{ghost.x, kCarryHeight, ghost.z});
    TalvexString* none = TalvexStringNew("");
    for (float timer = 0.0f; timer < kCarryTurnPhase;)
    {
        timer += TalvexICall::KyrelEngine_Time::get_deltaTime();
        Ghost_changeActObject(self, none);
        Action_TurnPlayer(Action_LookFromPlayer(KE::Transform_get_position(carry)));
        co_yield nullptr;
    }
    for (float timer = 0.0f; timer < kCarryYawPhase;)
    {
        timer += TalvexICall::KyrelEngine_Time::get_deltaTime();
        Ghost_changeActObject(self, none);
        Action_TurnPlayer(Action_YawOnly(Action_LookFromPlayer(KE::Transform_get_position(carry))));
        co_yield nullptr;
    }
    KE::Transform_set_position(Action_Player(), KE::Transform_get_position(carry));
    KE::Object_Destroy(point);
    if (carried)
    {
        KE::Object_Destroy(carrier);
        action->moveFlg = 1;
        action->inCameraComeFlg = 1;
    }
    Ghost_initAction(self);
    co_yield nullptr;
}

TalvexCoroutine Ghost_individualAction5(Ghost*)
{
    TalvexArrayOf<KE::GameObject*>* turning = KE::GameObject_FindGameObjectsWithTag(TalvexStringNew(GameNames::kLookAtTag));
    co_yield KE::WaitForSeconds_New(0.5f);
    const KE::Vector3 player = KE::Transform_get_position(Action_Player());
    for (uintptr_t i = 0; i < turning->length; ++i)
        iTween_LookToPoint(TalvexArrayGet(turning, intptr_t(i)), player, 0.5f);
    co_yield nullptr;
}

TalvexCoroutine Ghost_individualAction6(Ghost* self)
{
    GhostActionData* action = Action_Record(self);
    self->canAttack = false;
    action->inCameraComeFlg = 0;
    while (Action_PlayerDistance(self) > kNear)
        co_yield nullptr;
    const KE::Vector3 ghost = KE::Transform_get_position(Action_Transform(self));
    iTween_LookToPoint(KE::Component_get_gameObject(Action_Player()), ghost, 0.5f);
    co_yield KE::WaitForSeconds_New(1.0f);
    Action_TurnPlayer(Action_YawOnly(Action_LookFromPlayer(ghost)));
    if (self->ghostId == 14 || self->ghostId == 20)
        Ghost_Speak(self, Ghost_Clip(TalvexStringNew(self->ghostId == 14 ? GameNames::kTurnVoice14Key : GameNames::kTurnVoice20Key)));
    action->inCameraComeFlg = 1;
    Ghost_initAction(self);
}

TalvexCoroutine Ghost_individualAction7(Ghost* self)
{
    while (Action_PlayerDistance(self) > kNear)
        co_yield nullptr;
    KE::Transform* player = Action_Player();
    const KE::Vector3 before = KE::Transform_get_eulerAngles(player);
    iTween_LookToPoint(KE::Component_get_gameObject(player), KE::Transform_get_position(Action_Transform(self)), 0.8f);
    co_yield KE::WaitForSeconds_New(1.5f);
    iTween_RotateTo(KE::Component_get_gameObject(player), TweenArgs({{"rotation", TalvexBox<KE::Vector3>(before)}, {"time", TalvexBox<float>(0.5f)}}));
}

TalvexCoroutine Ghost_individualAction8(Ghost* self)
{
    self->waitingToShow = false;
    Ghost_changeActObject(self, self->modelName);
    KE::Transform* transform = Action_Transform(self);
    const KE::Vector3 at = KE::Transform_get_position(transform);
    KE::Transform_set_position(transform, KE::Vector3{12.5f, at.y, at.z});
    iTween_LookToPoint(KE::Component_get_gameObject(Action_Player()), KE::Vector3{5.5f, 0.0f, 19.8f}, 2.0f);
    co_yield KE::WaitForSeconds_New(1.0f);
    iTween_MoveTo(KE::Component_get_gameObject(self), TweenArgs({{"x", TalvexBox<float>(5.0f)}, {"time", TalvexBox<float>(4.0f)}, {"easetype", TalvexStringNew("linear")}}));
}

TalvexCoroutine Ghost_individualAction9(Ghost* self)
{
    KE::GameObject* root = KE::GameObject_Find(TalvexStringNew(GameNames::kObjectInterfaceRoot));
    for (int32_t i = 0; i < kOmenCount; ++i)
    {
        const int32_t which = KE::Random_Range(0, 2);
        Action_Log("Ghost: OMEN image ", TalvexInt32_ToString(which));
        auto* prefab = TalvexCast<KE::GameObject>(KE::Resources_Load(TalvexString_Concat(TalvexStringNew(GameNames::kImageFolder), TalvexStringNew(GameNames::kOmenImages[which]))));
        KE::GameObject* image = Action_Spawn(self, NGUITools_AddChild(root, prefab));
        KE::Transform* transform = KE::GameObject_get_transform(image);
        const float x = KE::Random_Range(-GameNames::kOmenHalfWidth, GameNames::kOmenHalfWidth);
        const float y = KE::Random_Range(-GameNames::kOmenHalfHeight, GameNames::kOmenHalfHeight);
        KE::Transform_set_localPosition(transform, KE::Vector3{x, y, 0.0f});
        KE::Transform_set_localScale(transform, KE::Vector3{1.0f, 1.0f, 1.0f});
        KE::TalvexBehaviour_StartCoroutine_Auto(self, Ghost_dispOMEN(self, image).GetEnumerator());
        co_yield KE::WaitForSeconds_New(KE::Random_Range(0.0f, 0.5f));
    }
    co_yield KE::WaitForSeconds_New(5.0f);
    co_yield nullptr;
}
