// The ghosts' individual actions, each a coroutine Start (or ghost 12's first tap) runs on the
// ghost. What an action makes outside the ghost goes on the ghost's spawned list, so a banish
// that cuts the action short removes it with the ghost.
#include "game/Ghost.h"
#include "game/GameNames.h"
#include "game/RoomPhenomena.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/engine/ScriptMembers.h"
#include "scripting/engine/Texture.h"
#include "scripting/widgetkit/KitMembers.h"
#include "scripting/widgetkit/WidgetKit.h"
#include "substitutes/tweenkit/iTween.h"
#include "talvex/corlib/String.h"

namespace
{
namespace KE = KyrelEngine;

// The actions that wait for the player wait until it is this near.
constexpr float kNear = 6.0f;
// Action 4's carry height and its two turning phases.
constexpr float kCarryHeight = 4.2f;
// In seconds, like the yaw phase below; together they hold the player for about 3.4 s before the
// move.
constexpr float kCarryTurnPhase = 2.2f;
constexpr float kCarryYawPhase = 1.2f;
// Multiplied by deltaTime this gives the slerp share of one frame: at 0.02 s a frame, 0.2 of the
// angle still left.
constexpr float kPlayerTurnRate = 10.0f;
// Action 2's door and walk in: door speed, open time, the step and the number of steps.
constexpr float kEntranceDoorSpeed = 120.0f;
constexpr float kEntranceDoorOpen = 3.0f;
// One step is taken per frame, so the whole walk covers 30 x 0.2 = 6 units, the same length as
// kNear.
constexpr float kEntranceStep = 0.2f;
constexpr int32_t kEntranceSteps = 30;
// Action 2_x enrages once the door is this far open.
constexpr float kDoorEnrageAngle = 80.0f;
// Action 3's image.
constexpr int32_t kFlashWidth = 1024;
constexpr int32_t kFlashHeight = 800;
// Action 9's images.
constexpr int32_t kOmenCount = 10;

// Looks the rig up by name on each call, so no pointer is kept across a yield. The rig must be in
// the scene, because the result is used without a null check.
KE::Transform* Action_Player()
{
    return KE::GameObject::Find(GameNames::kPlayerRig)->transform();
}

} // namespace

// Measured in all three axes, so a height difference between ghost and player counts toward kNear
// as well.
float Ghost::ActionPlayerDistance()
{
    return KE::Vector3::Distance(transform()->position(), Action_Player()->position());
}

// Hands out the record itself, not a copy: the flags the actions write through it stay changed
// after the action ends.
GhostActionData* Ghost::ActionRecord()
{
    return &*TalvexPtr(actionData);
}

// The object must be a GameObject. Entries are not taken off the list when an action destroys its
// object itself, so code that walks the list has to expect objects that are already gone.
KE::GameObject* Ghost::ActionSpawn(KE::Object* made)
{
    auto* object = TalvexCast<KE::GameObject>(made);
    spawned->Add(object);
    return object;
}

// The door controller of the ghost's door point (the first door off the door points).
DoorController* Ghost::ActionDoor()
{
    // Points count from 1 and the table from 0: point 3 takes entry 2. A point outside 1 to 7,
    // such as 0 for none, falls back to the first door.
    const int32_t point = appearPointId >= 1 && appearPointId <= 7 ? appearPointId : 1;
    auto door = KE::GameObject::Find(GameNames::kDoorObjects[point - 1]);
    return &*TalvexPtr(door->GetComponent<DoorController>());
}

void Ghost::ActionDoorVoice()
{
    // The sound switch silences just the voice; the calling action goes on with its door work
    // either way.
    if (TalvexPtr(UserData::instance())->data->SEOn)
        Speak(Clip(TalvexStringNew(GameNames::kDoorVoiceKey)));
}

namespace
{

KE::Quaternion Action_LookFromPlayer(KE::Vector3 to)
{
    // The rotation includes pitch, so a target above the player tilts the view up; Action_YawOnly
    // strips that where the player must stay level.
    return KE::Quaternion::LookRotation(to - Action_Player()->position());
}

// One turn of the player toward the rotation, by deltaTime times the turn rate.
void Action_TurnPlayer(KE::Quaternion toward)
{
    KE::Transform* player = Action_Player();
    // Each call starts from the rotation reached so far, so the turn slows as it nears the target
    // and needs a call per frame to get there.
    player->set_rotation(KE::Quaternion::Slerp(player->rotation(), toward, KE::Time::deltaTime() * kPlayerTurnRate));
}

KE::Quaternion Action_YawOnly(KE::Quaternion look)
{
    // Pitch and roll are set to zero and only the heading is kept, which leaves the player
    // upright.
    return KE::Quaternion::Euler(0.0f, look.eulerAngles().y, 0.0f);
}

const char* Action_FlashImage(int32_t ghostId)
{
    // An ID without its own case gets ghost 34's picture, so a new flashing ghost needs a case
    // here.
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
    // Any ID other than 2 and 26 falls through to ghost 32's object.
    return ghostId == 2 ? GameNames::kActEntrance2 : ghostId == 26 ? GameNames::kActEntrance26 : GameNames::kActEntrance32;
}

} // namespace

// Fades one image up by 5 x 0.2, holds it, then fades it down by 10 x 0.1, so the alpha ends where
// it began. The image lives about 0.5 + 0.5 + 1.0 = 2 s and is destroyed here, not by the action
// that made it.
TalvexCoroutine Ghost::dispOMEN(KE::GameObject* image)
{
    auto widget = image->GetComponent<UIWidget>();
    for (int i = 0; i < 5; ++i)
    {
        widget->set_alpha(widget->alpha() + 0.2f);
        co_yield KE::WaitForSeconds::New(0.1f);
    }
    co_yield KE::WaitForSeconds::New(0.5f);
    for (int i = 0; i < 10; ++i)
    {
        widget->set_alpha(widget->alpha() - 0.1f);
        co_yield KE::WaitForSeconds::New(0.1f);
    }
    KE::Object::Destroy(image);
}

// Places the ghost close to the player, speaks, and turns the player to it after three seconds.
// The switch only picks the distance, the clip and which of the two come flags is raised; other
// IDs raise neither and keep the defaults.
TalvexCoroutine Ghost::individualAction1()
{
    GhostActionData* action = ActionRecord();
    canAttack = false;
    action->moveFlg = 0;
    waitingToShow = false;
    KE::Debug::Log(TalvexStr("Ghost: appears by the player as ", modelName));
    KE::Transform* transform = Transform();
    KE::Transform* player = Action_Player();
    transform->set_position(player->position());
    // Factor on the player's forward vector; it is negative in each case, so the offset points
    // against the player's view direction. Ghost 5 stands farthest at 3.5, the default is 0.8.
    float d = -0.8f;
    const char* clip = GameNames::kNearVoiceClip;
    switch (ghostId)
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
        changeActObject(action->tapComeObjName);
        d = -1.2f;
        break;
    case 28:
        action->tapComeFlg = 1;
        changeActObject(TalvexStringNew(GameNames::kAct28NearObject));
        clip = GameNames::kNearVoice28Clip;
        break;
    default:
        break;
    }
    transform->Translate(player->forward() * d);
    // Must follow the Translate: before it, ghost and player share one position and there is no
    // direction to look in.
    transform->LookAt(player->position());
    Speak(KE::Resources::Load<KE::AudioClip>(clip));
    co_yield KE::WaitForSeconds::New(3.0f);
    // The rig is fetched again after the wait and the ghost's position is read now, so the turn
    // aims at where the ghost stands at this moment.
    iTween_LookToPoint(Action_Player()->gameObject(), transform->position(), 3.0f);
    co_yield nullptr;
}

TalvexCoroutine Ghost::individualAction2()
{
    ActionDoorVoice();
    DoorController* door = ActionDoor();
    // Speed, open time and cycle count are set on the shared door controller before openAndClose,
    // so this opening starts with the entrance's values.
    door->speed = kEntranceDoorSpeed;
    door->openTime = kEntranceDoorOpen;
    door->cycles = 1.0f;
    door->openAndClose();
    KE::Transform* transform = Transform();
    while (!(KE::Vector3::Angle(transform->forward(), Action_Player()->position() - transform->position()) < 180.0f &&
             ActionPlayerDistance() <= kNear))
        co_yield nullptr;
    // The walk starts only once the wait above has seen the player within kNear. The act object is
    // set again on each frame of the walk, and the yield spreads the steps over 30 frames.
    for (int32_t step = 0; step < kEntranceSteps; ++step)
    {
        changeActObject(TalvexStringNew(Action_EntranceObject(ghostId)));
        transform->Translate(KE::Vector3::forward() * kEntranceStep);
        co_yield nullptr;
    }
}

TalvexCoroutine Ghost::individualAction2_x()
{
    ActionDoorVoice();
    DoorController* door = ActionDoor();
    // Nothing in this action moves the door. It polls once a frame and lasts until something else
    // has swung the door to 80 degrees; a door stopping at 79 keeps it waiting.
    while (door->angle < kDoorEnrageAngle)
        co_yield nullptr;
    ActionRecord()->tapComeFlg = 1;
    enraged = true;
}

TalvexCoroutine Ghost::individualAction3()
{
    co_yield KE::WaitForSeconds::New(1.0f);
    // The overlay is looked up after the delay. Without one the action ends before it has spawned
    // anything.
    auto overlay = KE::GameObject::Find(GameNames::kObjectOverlayRoot);
    if (overlay == nullptr)
        co_return;
    KE::Debug::Log(TalvexStr("Ghost: flashes its image, ghost ", ghostId));
    auto flash = ActionSpawn(KE::GameObject::New(GameNames::kObjectFlashImage));
    auto transform = flash->transform();
    // The parent comes first because the local position and scale that follow are measured from
    // it.
    transform->set_parent(overlay->transform());
    transform->set_localPosition(KE::Vector3::zero());
    transform->set_localScale(KE::Vector3{1.0f, 1.0f, 1.0f});
    if (ghostId == 7 && TalvexPtr(UserData::instance())->data->SEOn)
        Speak(Clip(TalvexStringNew(GameNames::kFlashVoiceKey)));
    auto texture = KE::Resources::Load<KE::Texture>(TalvexStr(GameNames::kImageFolder, Action_FlashImage(ghostId)));
    auto image = flash->AddComponent<UITexture>();
    image->set_width(kFlashWidth);
    image->set_height(kFlashHeight);
    image->set_mainTexture(texture);
    co_yield KE::WaitForSeconds::New(0.5f);
    KE::Object::Destroy(flash);
    KE::Debug::Log("Ghost: the flash ends");
    // Runs for each flashing ghost, not just ghost 7, so a voice begun before the action is cut as
    // well.
    voice->Stop();
    co_yield nullptr;
}

TalvexCoroutine Ghost::individualAction4()
{
    GhostActionData* action = ActionRecord();
    action->moveFlg = 0;
    action->inCameraComeFlg = 0;
    while (ActionPlayerDistance() > kNear)
        co_yield nullptr;
    // Ghosts 13 and 19 bring a carrier whose child is the carry point; the others spawn a bare
    // point. Only the top object goes on the spawned list, as the child goes with its carrier.
    const bool carried = ghostId == 13 || ghostId == 19;
    KE::GameObject* carrier = nullptr;
    KE::GameObject* point = nullptr;
    if (carried)
    {
        carrier = ActionSpawn(KE::Object::Instantiate(KE::Resources::Load(ghostId == 13 ? GameNames::kCarrier13Prefab : GameNames::kCarrier19Prefab)));
        point = carrier->transform()->Find(GameNames::kCarryPointChild)->gameObject();
    }
    else
        point = ActionSpawn(KE::Object::Instantiate(KE::Resources::Load(GameNames::kCarryPointPrefab)));
    auto carry = point->transform();
    const KE::Vector3 ghost = transform()->position();
    // The height is absolute, not added to the ghost's own: a ghost at (3, 1, 8) puts the point at
    // (3, 4.2, 8).
    carry->set_position(KE::Vector3{ghost.x, kCarryHeight, ghost.z});
    TalvexString* none = TalvexStringNew("");
    // First phase: the player looks up at the point, pitch included. The timer grows before the
    // yield, so the frame that passes 2.2 s still does its turn.
    for (float timer = 0.0f; timer < kCarryTurnPhase;)
    {
        timer += KE::Time::deltaTime();
        changeActObject(none);
        Action_TurnPlayer(Action_LookFromPlayer(carry->position()));
        co_yield nullptr;
    }
    // Second phase: the same target with yaw only, which levels the view again before the player
    // is moved.
    for (float timer = 0.0f; timer < kCarryYawPhase;)
    {
        timer += KE::Time::deltaTime();
        changeActObject(none);
        Action_TurnPlayer(Action_YawOnly(Action_LookFromPlayer(carry->position())));
        co_yield nullptr;
    }
    // The move has to come before the Destroy below, since the point's position is the
    // destination.
    Action_Player()->set_position(carry->position());
    KE::Object::Destroy(point);
    if (carried)
    {
        KE::Object::Destroy(carrier);
        // Both flags were cleared at the start; only the carried pair gets them back here, before
        // initAction runs.
        action->moveFlg = 1;
        action->inCameraComeFlg = 1;
    }
    initAction();
    co_yield nullptr;
}

TalvexCoroutine Ghost::individualAction5()
{
    // The tagged objects are gathered before the half-second wait and the player's position is
    // read after it. Objects tagged in between are left out, and a player who moves on is not
    // followed.
    TalvexArrayOf<KE::GameObject*>* turning = KE::GameObject::FindGameObjectsWithTag(GameNames::kLookAtTag);
    co_yield KE::WaitForSeconds::New(0.5f);
    const KE::Vector3 player = Action_Player()->position();
    for (auto item : TalvexEach(turning))
        iTween_LookToPoint(item, player, 0.5f);
    co_yield nullptr;
}

TalvexCoroutine Ghost::individualAction6()
{
    GhostActionData* action = ActionRecord();
    canAttack = false;
    // Held at 0 while the ghost waits for the player and raised again at the end, once the turn
    // and the voice are done.
    action->inCameraComeFlg = 0;
    while (ActionPlayerDistance() > kNear)
        co_yield nullptr;
    const KE::Vector3 ghost = transform()->position();
    iTween_LookToPoint(Action_Player()->gameObject(), ghost, 0.5f);
    // The wait outlasts the 0.5 s tween, so the tween no longer drives the rotation when
    // Action_TurnPlayer writes it.
    co_yield KE::WaitForSeconds::New(1.0f);
    Action_TurnPlayer(Action_YawOnly(Action_LookFromPlayer(ghost)));
    if (ghostId == 14 || ghostId == 20)
        Speak(Clip(TalvexStringNew(ghostId == 14 ? GameNames::kTurnVoice14Key : GameNames::kTurnVoice20Key)));
    action->inCameraComeFlg = 1;
    initAction();
}

TalvexCoroutine Ghost::individualAction7()
{
    while (ActionPlayerDistance() > kNear)
        co_yield nullptr;
    KE::Transform* player = Action_Player();
    // Taken before the tween starts, because afterwards the player's former rotation could not be
    // recovered.
    const KE::Vector3 before = player->eulerAngles();
    iTween_LookToPoint(player->gameObject(), transform()->position(), 0.8f);
    // The turn takes 0.8 s, which leaves about 0.7 s of looking at the ghost before the view
    // swings back.
    co_yield KE::WaitForSeconds::New(1.5f);
    iTween::RotateTo(player->gameObject(), iTween::Hash("rotation", before, "time", 0.5f));
}

TalvexCoroutine Ghost::individualAction8()
{
    waitingToShow = false;
    changeActObject(modelName);
    KE::Transform* transform = Transform();
    const KE::Vector3 at = transform->position();
    // Only x is replaced; y and z stay the ghost's own. The later move takes x from 12.5 to 5.0 in
    // 4 s, a steady 1.875 units per second.
    transform->set_position(KE::Vector3{12.5f, at.y, at.z});
    iTween_LookToPoint(Action_Player()->gameObject(), KE::Vector3{5.5f, 0.0f, 19.8f}, 2.0f);
    // The player's turn runs 2 s, so the ghost sets off halfway through it.
    co_yield KE::WaitForSeconds::New(1.0f);
    iTween::MoveTo(gameObject(), iTween::Hash("x", 5.0f, "time", 4.0f, "easetype", "linear"));
}

TalvexCoroutine Ghost::individualAction9()
{
    auto root = KE::GameObject::Find(GameNames::kObjectInterfaceRoot);
    for (int32_t i = 0; i < kOmenCount; ++i)
    {
        // The upper bound is exclusive: the result is 0 or 1, an index into the OMEN image names.
        const int32_t which = KE::Random::Range(0, 2);
        KE::Debug::Log(TalvexStr("Ghost: OMEN image ", which));
        auto prefab = KE::Resources::Load<KE::GameObject>(TalvexStr(GameNames::kImageFolder, GameNames::kOmenImages[which]));
        auto image = ActionSpawn(NGUITools::AddChild(root, prefab));
        auto transform = image->transform();
        const float x = KE::Random::Range(-GameNames::kOmenHalfWidth, GameNames::kOmenHalfWidth);
        const float y = KE::Random::Range(-GameNames::kOmenHalfHeight, GameNames::kOmenHalfHeight);
        transform->set_localPosition(KE::Vector3{x, y, 0.0f});
        transform->set_localScale(KE::Vector3{1.0f, 1.0f, 1.0f});
        // Started without waiting for it, so images overlap: a new one comes after 0 to 0.5 s
        // while each stays about 2 s.
        StartCoroutine(dispOMEN(image));
        co_yield KE::WaitForSeconds::New(KE::Random::Range(0.0f, 0.5f));
    }
    // Longer than the last image's 2 s, so the fades have finished by the time this action ends.
    co_yield KE::WaitForSeconds::New(5.0f);
    co_yield nullptr;
}
