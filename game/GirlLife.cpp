// The girl's life on the room controller: the heart row, a ghost's hit (one heart, a short
// protection, the red overlay, her cry and the ghost's own scare), and the game over (she turns
// to the ghost, the death shot, her death cry, the camera's animation and the panel with its
// music; in free play 5 % of the points are lost, in the story her life comes back).
#include "game/Adverts.h"
#include "game/GameNames.h"
#include "game/Ghost.h"
#include "game/InRoomGhost.h"
#include "game/Main.h"
#include "game/RoomHooks.h"
#include "game/ScreenShots.h"
#include "game/SoundManager.h"
#include "game/TimeHelper.h"
#include "game/TweenArgs.h"
#include "game/UIMain.h"
#include "scripting/engine/Animation.h"
#include "scripting/engine/Audio.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/widgetkit/WidgetKit.h"
#include "talvex/corlib/Number.h"
#include "talvex/corlib/String.h"

namespace
{
namespace KE = KyrelEngine;

// Hearts stand this far apart in the anchor's space.
constexpr float kHeartSpacing = 28.0f;
// The row keeps to the width of this many hearts: more hearts than that shrink to fit it, so the
// row never runs off the screen however many lives she has.
constexpr int32_t kHeartRowFull = 10;
constexpr float kHitProtection = 0.1f;
// After the story's game over no ghost hurts her until the scenario lowers it again.
constexpr float kStoryProtection = 99999.0f;
constexpr int32_t kStepAfterStoryDeath = 105;
constexpr float kPanelStartY = 1700.0f;
constexpr float kPanelEndY = -818.0f;

StoredData* GirlLife_Data(Main*)
{
    return UserData_get_instance()->data;
}

void GirlLife_Log(const char* text, int64_t value)
{
    KE::Debug_Log(TalvexString_Concat(TalvexStringNew(text), TalvexInt64_ToString(value)));
}

KE::Vector3 GirlLife_RigPosition(Main* self)
{
    return KE::Transform_get_position(KE::GameObject_get_transform(&*TalvexRef<KE::GameObject>(self->characterObj)));
}

KE::GameObject* GirlLife_RigObject(Main* self)
{
    return KE::Component_get_gameObject(self->con);
}

void GirlLife_Vibrate()
{
    TalvexICall::KyrelEngine_Handheld::Vibrate();
}

bool GirlLife_IsOneOf(int32_t id, std::initializer_list<int32_t> ids)
{
    for (int32_t listed : ids)
        if (id == listed)
            return true;
    return false;
}

// The first first-time visitor of the room, or -1.
int32_t GirlLife_NewGhostPresent()
{
    TalvexList<InRoomGhost*>* slots = InRoomGhost_Statics()->roomList;
    for (int32_t i = 0; slots != nullptr && i < TalvexList_get_Count(slots); ++i)
    {
        KE::GameObject* ghostObject = TalvexRef<InRoomGhost>(TalvexList_get_Item(slots, i))->_ghostObj;
        if (!KE::Object_op_Implicit(ghostObject))
            continue;
        Ghost* ghost = KE::GameObject_GetComponent<Ghost>(ghostObject);
        if (ghost == nullptr)
            continue;
        GirlLife_Log("Main: in the room at the death, ghost ", ghost->ghostId);
        if (ghost->firstAppearance)
        {
            GirlLife_Log("Main: a new ghost saw her die: ", ghost->ghostId);
            return ghost->ghostId;
        }
    }
    return -1;
}
} // namespace

void Main_updateSakuLifeImage(Main* self)
{
    StoredData* data = GirlLife_Data(self);
    Main_DestroyByTag(TalvexStringNew(GameNames::kHeart));
    auto* prefab = TalvexCast<KE::GameObject>(KE::Resources_Load(TalvexStringNew(GameNames::kHeart)));
    if (prefab == nullptr || !KE::Object_op_Implicit(self->sakulifeAnchor))
        return;
    TalvexString* full = TalvexStringNew(GameNames::kHeart);
    TalvexString* empty = TalvexStringNew(GameNames::kHeartEmptySprite);
    TalvexString* prefix = TalvexStringNew(GameNames::kHeartName);
    // Past a full row the first and the last heart keep the full row's places.
    const float scale = data->maxGirlLife > kHeartRowFull ? float(kHeartRowFull - 1) / float(data->maxGirlLife - 1) : 1.0f;
    for (int32_t i = 0; i < data->maxGirlLife; ++i)
    {
        KE::GameObject* heart = NGUITools_AddChild(self->sakulifeAnchor, prefab);
        KE::Transform* placed = KE::GameObject_get_transform(heart);
        KE::Transform_set_localPosition(placed, KE::Vector3{kHeartSpacing * scale * float(i), 0.0f, 0.0f});
        if (scale < 1.0f)
            KE::Transform_set_localScale(placed, KE::Vector3{scale, scale, 1.0f});
        KE::Object_set_name(heart, TalvexString_Concat(prefix, TalvexInt32_ToString(i)));
        UISprite_set_spriteName(KE::GameObject_GetComponent<UISprite>(heart), i < data->girlLife ? full : empty);
    }
}

void Main_girlLifeToEffect(Main*) {}

TalvexCoroutine Main_girlDamage(Main* self, int32_t ghostId)
{
    if (self->invincibleTime > 0.0f)
        co_return;
    GirlLife_Log("Main: hit at ", TimeHelper_TickSec());
    KE::Debug_Log(TalvexString_Concat(TalvexStringNew("Main: protection "), TalvexSingle_ToString(self->invincibleTime)));
    self->invincibleTime = kHitProtection;
    StoredData* data = GirlLife_Data(self);
    data->girlLife -= 1;
    Main_updateSakuLifeImage(self);
    KE::GameObject_SetActive(self->damageRedImage, true);
    KE::TalvexBehaviour_StartCoroutine_Auto(self, TALVEX_CALL(Main_surprizeDmageEffect)(self, ghostId).GetEnumerator());
    SoundManager_playGirlVoice(Main_Statics()->sm, GirlLife_RigPosition(self));
    co_yield KE::WaitForSeconds_New(0.5f);
    KE::GameObject_SetActive(self->damageRedImage, false);
    if (data->girlLife <= 0)
        KE::TalvexBehaviour_StartCoroutine_Auto(self, TALVEX_CALL(Main_girlDead)(self).GetEnumerator());
    co_yield nullptr;
}

// The vibrations here do not follow the vibration switch: they are the ghost's scare.
TalvexCoroutine Main_surprizeDmageEffect(Main* self, int32_t ghostId)
{
    if (GirlLife_IsOneOf(ghostId, {3, 35}))
        iTween_ShakeRotation(GirlLife_RigObject(self), TweenArgs({{"y", TalvexBox<float>(5.0f)}, {"x", TalvexBox<float>(5.0f)}, {"time", TalvexBox<float>(0.7f)}}));
    if (KE::Random_Range(0, 5) != 0)
        co_return;
    if (GirlLife_IsOneOf(ghostId, {1, 11, 17}))
    {
        const char* path = ghostId == 11 ? GameNames::kScarePictureB : GameNames::kScarePictureA;
        KE::Object* prefab = KE::Resources_Load(TalvexStringNew(path));
        KE::GameObject* hud = KE::GameObject_Find(TalvexStringNew(GameNames::kObjectInterfaceRoot));
        if (prefab == nullptr || hud == nullptr)
            co_return;
        auto* picture = TalvexCast<KE::GameObject>(KE::Object_Instantiate(prefab));
        KE::Transform* at = KE::GameObject_get_transform(picture);
        KE::Transform_set_parent(at, KE::GameObject_get_transform(hud));
        const float x = KE::Random_Range(-500.0f, 500.0f);
        const float y = KE::Random_Range(-250.0f, 250.0f);
        KE::Transform_set_localPosition(at, KE::Vector3{x, y, 0.0f});
        KE::Transform_set_localScale(at, KE::Vector3{1.0f, 1.0f, 1.0f});
        co_yield KE::WaitForSeconds_New(0.8f);
        if (ghostId != 11)
        {
            UITexture* texture = KE::GameObject_GetComponent<UITexture>(picture);
            for (int step = 0; step < 10; ++step)
            {
                co_yield KE::WaitForSeconds_New(0.1f);
                KE::Color colour = UIWidget_get_color(texture);
                colour.a -= 0.1f;
                UIWidget_set_color(texture, colour);
            }
        }
        KE::Object_Destroy(picture);
    }
    if (GirlLife_IsOneOf(ghostId, {4, 30, 35}))
        GirlLife_Vibrate();
    if (GirlLife_IsOneOf(ghostId, {9, 30, 35}))
    {
        GirlLife_Vibrate();
        if (KE::Random_Range(0, 5) != 0)
            co_return;
        const float deltaTime = TalvexICall::KyrelEngine_Time::get_deltaTime();
        for (int step = 0; step < 50; ++step)
        {
            const KE::Vector3 back = KE::Vector3_op_Multiply(KE::Transform_get_forward(KE::Component_get_transform(self->con)), -2.0f * deltaTime);
            KE::CharacterController_Move(self->con, back);
        }
        iTween_RotateTo(GirlLife_RigObject(self), TweenArgs({{"x", TalvexBox<float>(-90.0f)}, {"time", TalvexBox<float>(2.5f)}}));
        co_yield KE::WaitForSeconds_New(0.5f);
        iTween_RotateTo(GirlLife_RigObject(self), TweenArgs({{"x", TalvexBox<float>(0.0f)}, {"time", TalvexBox<float>(2.5f)}}));
    }
    co_yield nullptr;
}

TalvexCoroutine Main_girlDead(Main* self)
{
    if (self->deadFlg)
        co_return;
    self->deadFlg = true;
    KE::Debug_Log(TalvexStringNew("Main: game over"));
    MainStatics* statics = Main_Statics();
    StoredData* data = GirlLife_Data(self);
    int32_t killer = -1;
    if (KE::Object_op_Implicit(statics->girlDamageGhostObj))
    {
        killer = TalvexRef<GhostData>(TalvexRef<Ghost>(KE::GameObject_GetComponent<Ghost>(statics->girlDamageGhostObj))->ghostData)->id;
        const KE::Vector3 ghostAt = KE::Transform_get_position(KE::GameObject_get_transform(statics->girlDamageGhostObj));
        iTween_LookTo(GirlLife_RigObject(self), TweenArgs({{"looktarget", TalvexBox<KE::Vector3>(ghostAt)}, {"time", TalvexBox<float>(0.7f)}}));
    }
    const bool freePlay = data->tutoProgress == kStepFreePlay;
    if (freePlay)
    {
        data->fire -= int32_t(double(data->fire) * 0.05);
        GirlLife_Log("Main: points after the game over ", data->fire);
        data->deadRoomInNewGhostId = GirlLife_NewGhostPresent();
        AdsController_requestInterstitial();
        UserData_Save();
    }
    co_yield KE::WaitForSeconds_New(0.7f);
    Screenshot_DeadAutoSS(Screenshot_Statics()->instance, killer);
    co_yield KE::WaitForSeconds_New(0.5f);
    auto* cry = KE::Resources_Load<KE::AudioClip>(TalvexStringNew(GameNames::kDeathCryClip));
    if (cry == nullptr)
        co_return;
    if (data->SEOn)
        KE::AudioSource_PlayClipAtPoint(cry, GirlLife_RigPosition(self));
    KE::Animation* deathCamera = KE::Component_GetComponent<KE::Animation>(self->mainCamera);
    // The camera's clip is decoration: a failure to play it does not stop the game over.
    try
    {
        if (deathCamera != nullptr)
            KE::Animation_Play(deathCamera);
    }
    catch (const TalvexExceptionWrapper&)
    {
        KE::Debug_Log(TalvexStringNew("Main: the death camera's animation could not play"));
    }
    KE::Debug_Log(TalvexStringNew("Main: the death camera runs"));
    co_yield KE::WaitForSeconds_New(1.5f);
    KE::Debug_Log(TalvexStringNew("Main: the game-over panel"));
    auto* panelPrefab = TalvexCast<KE::GameObject>(KE::Resources_Load(TalvexStringNew(GameNames::kGameOverPanelPrefab)));
    if (panelPrefab == nullptr)
        co_return;
    KE::GameObject* panel = NGUITools_AddChild(self->UIRoot, panelPrefab);
    KE::Transform_set_localPosition(KE::GameObject_get_transform(panel), KE::Vector3{0.0f, kPanelStartY, 0.0f});
    iTween_MoveTo(panel, TweenArgs({{"y", TalvexBox<float>(kPanelEndY)}, {"islocal", TalvexBox<bool>(true)}, {"time", TalvexBox<float>(3.0f)}}));
    if (freePlay)
    {
        KE::AudioSource* music = KE::Component_GetComponent<KE::AudioSource>(self->mainCamera);
        if (music != nullptr)
            KE::AudioSource_Stop(music);
        auto* gameOver = KE::Resources_Load<KE::AudioClip>(TalvexStringNew(GameNames::kGameOverMusicClip));
        if (gameOver != nullptr && data->BGMOn)
            KE::AudioSource_PlayClipAtPoint(gameOver, GirlLife_RigPosition(self));
    }
    co_yield KE::WaitForSeconds_New(3.0f);
    if (data->tutoProgress > kStepFreePlay - 1)
    {
        UserData_Save();
        co_yield nullptr;
        co_return;
    }
    data->girlLife = data->maxGirlLife;
    self->invincibleTime = kStoryProtection;
    KE::Debug_Log(TalvexStringNew("Main: the story goes on after the game over"));
    data->tutoProgress = kStepAfterStoryDeath;
    self->deadFlg = false;
    UIMain_Statics()->tutoFlg = true;
    co_yield KE::WaitForSeconds_New(1.5f);
    KE::Object_Destroy(panel);
    co_yield nullptr;
}
