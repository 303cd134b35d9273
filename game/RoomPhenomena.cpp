#include "game/RoomPhenomena.h"
#include "game/GameNames.h"
#include "game/Main.h"
#include "game/SoundManager.h"
#include "game/UserData.h"
#include "scripting/engine/Animation.h"
#include "scripting/engine/Audio.h"
#include "scripting/engine/Light.h"
#include "scripting/engine/Material.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/Physics.h"
#include "scripting/engine/RuntimeServices.h"
#include "talvex/corlib/Dictionary.h"
#include "talvex/corlib/String.h"
#include "talvex/TalvexMetadata.h"

namespace
{
namespace KE = KyrelEngine;

// The blood fade: its passes, the alpha each takes and the wait between them.
constexpr int32_t kBloodFadePasses = 149;
constexpr float kBloodFadeStep = 0.01f;
constexpr float kBloodFadeWait = 0.01f;
// The blood prefab waits this long before it fades.
constexpr float kBloodWait = 7.0f;
// A picture frame returns to its first picture this long after its last change.
constexpr float kPictureReturn = 10.0f;

float Phenomena_DeltaTime()
{
    return TalvexICall::KyrelEngine_Time::get_deltaTime();
}

bool Phenomena_SoundOn()
{
    return TalvexRef<UserData>(UserData_get_instance())->data->SEOn;
}

template<typename T>
T* Phenomena_Own(KE::Component* self)
{
    return &*TalvexRef<T>(KE::Component_GetComponent<T>(self));
}

void DoorController_PlayClip(DoorController* self, int32_t which)
{
    KE::AudioSource* source = Phenomena_Own<KE::AudioSource>(self);
    TalvexString* key = TalvexStringNew(GameNames::kDoorClips[self->soundSet == 0 ? 0 : 1][which]);
    KE::AudioSource_set_clip(source, TalvexDictionary_get_Item(TalvexRef<SoundManager>(Main_Statics()->sm)->clip, key));
    KE::AudioSource_Play(source);
}

void DoorController_Turn(DoorController* self, float step)
{
    const float degrees = float(self->direction) * step;
    KE::Transform_Rotate(KE::Component_get_transform(self), self->axis == 0 ? KE::Vector3{0.0f, degrees, 0.0f} : KE::Vector3{0.0f, 0.0f, degrees});
}

void LightEffect_Set(LightEffect* self, float intensity)
{
    KE::Light_set_intensity(Phenomena_Own<KE::Light>(self), intensity);
}

void AppearBloodHand_Show(KE::GameObject* hand)
{
    KE::GameObject_SetActive(hand, true);
    if (!Phenomena_SoundOn())
        return;
    KE::GameObject* sound = KE::GameObject_Find(TalvexStringNew(GameNames::kObjectHandSound));
    KE::AudioSource_Play(KE::GameObject_GetComponent<KE::AudioSource>(&*TalvexRef<KE::GameObject>(sound)));
}

void PhotoFrame_Show(PhotoFrame* self)
{
    TalvexArrayOf<KE::GameObject*>* pictures = &*TalvexRef<TalvexArrayOf<KE::GameObject*>>(self->pictures);
    for (intptr_t i = 0; i < intptr_t(pictures->length); ++i)
        KE::GameObject_SetActive(TalvexArrayGet(pictures, i), i == self->index);
}
} // namespace

void DoorController_ctor(DoorController* self)
{
    self->openTime = 7.0f;
    self->cycles = 1.0f;
}

void DoorController_Start(DoorController* self)
{
    self->angle = 0.0f;
}

void DoorController_openAndClose(DoorController* self)
{
    if (self->busy)
        return;
    self->busy = true;
    KE::TalvexBehaviour_StartCoroutine_Auto(self, DoorController_doorProcess(self).GetEnumerator());
}

TalvexCoroutine DoorController_doorProcess(DoorController* self)
{
    co_yield KE::WaitForSeconds_New(self->startDelay);
    for (int32_t done = 0; float(done) < self->cycles; ++done)
    {
        self->busy = true;
        KE::Collider* collider = KE::Component_get_collider(self);
        KE::Collider_set_enabled(collider, false);
        DoorController_PlayClip(self, 0);
        while (self->angle < 90.0f)
        {
            const float step = self->speed * Phenomena_DeltaTime();
            self->angle += step;
            DoorController_Turn(self, step);
            co_yield nullptr;
        }
        co_yield KE::WaitForSeconds_New(self->openTime);
        self->direction = -self->direction;
        while (self->angle > 0.0f)
        {
            const float step = self->speed * Phenomena_DeltaTime();
            self->angle -= step;
            DoorController_Turn(self, step);
            co_yield nullptr;
        }
        self->direction = -self->direction;
        self->busy = false;
        KE::Collider_set_enabled(collider, true);
        DoorController_PlayClip(self, 1);
    }
}

void LightEffect_powerOff(LightEffect* self)
{
    LightEffect_Set(self, 0.0f);
}

void LightEffect_powerSave(LightEffect* self)
{
    LightEffect_Set(self, 1.5f);
    KE::Light_set_range(Phenomena_Own<KE::Light>(self), 16.5f);
}

void LightEffect_powerOn(LightEffect* self)
{
    LightEffect_Set(self, 1.04f);
    KE::Light_set_range(Phenomena_Own<KE::Light>(self), 20.0f);
}

void LightEffect_startPowerDown(LightEffect* self)
{
    KE::TalvexBehaviour_StartCoroutine_Auto(self, LightEffect_powerDown(self).GetEnumerator());
}

TalvexCoroutine LightEffect_powerDown(LightEffect* self)
{
    // The flicker: each intensity and how long it holds.
    static const float kSteps[][2] = {{0.0f, 0.2f}, {2.04f, 0.4f}, {0.0f, 0.2f}, {2.04f, 0.1f}, {0.0f, 0.2f}, {1.04f, 0.2f}, {0.0f, 6.0f}};
    for (const auto& step : kSteps)
    {
        LightEffect_Set(self, step[0]);
        co_yield KE::WaitForSeconds_New(step[1]);
    }
    LightEffect_Set(self, 1.04f);
}

void AppearBloodHand_startHand(AppearBloodHand* self)
{
    KE::TalvexBehaviour_StartCoroutine_Auto(self, AppearBloodHand_HandViewTime(self).GetEnumerator());
}

TalvexCoroutine AppearBloodHand_HandViewTime(AppearBloodHand* self)
{
    KE::GameObject* const hands[] = {self->hand1, self->hand2, self->hand3, self->hand4, self->hand5, self->hand6};
    static const float kWaits[] = {1.0f, 0.3f, 0.2f, 0.18f, 0.15f, 7.0f};
    for (int i = 0; i < 6; ++i)
    {
        AppearBloodHand_Show(hands[i]);
        co_yield KE::WaitForSeconds_New(kWaits[i]);
    }
    co_yield KE::TalvexBehaviour_StartCoroutine_Auto(self, RoomPhenomena_BloodFade().GetEnumerator());
    KE::Object_Destroy(KE::Component_get_gameObject(self));
}

void BloodEffect_Start(BloodEffect* self)
{
    KE::TalvexBehaviour_StartCoroutine_Auto(self, BloodEffect_FadeOut(self).GetEnumerator());
}

TalvexCoroutine BloodEffect_FadeOut(BloodEffect* self)
{
    co_yield KE::WaitForSeconds_New(kBloodWait);
    co_yield KE::TalvexBehaviour_StartCoroutine_Auto(self, RoomPhenomena_BloodFade().GetEnumerator());
    KE::Object_Destroy(KE::Component_get_gameObject(self));
}

TalvexCoroutine RoomPhenomena_BloodFade()
{
    TalvexArrayOf<KE::GameObject*>* blood = KE::GameObject_FindGameObjectsWithTag(TalvexStringNew(GameNames::kBloodTag));
    co_yield KE::WaitForSeconds_New(kBloodFadeWait);
    for (int32_t pass = 0; pass < kBloodFadePasses; ++pass)
    {
        for (uintptr_t i = 0; i < blood->length; ++i)
        {
            KE::GameObject* found = TalvexArrayGet(blood, intptr_t(i));
            if (!KE::Object_op_Implicit(found))
                continue;
            KE::Material* material = KE::Renderer_get_material(&*TalvexRef<KE::Renderer>(KE::GameObject_GetComponent<KE::Renderer>(found)));
            KE::Color colour = KE::Material_get_color(material);
            colour.a -= kBloodFadeStep;
            KE::Material_set_color(material, colour);
        }
        if (pass + 1 < kBloodFadePasses)
            co_yield KE::WaitForSeconds_New(kBloodFadeWait);
    }
}

void PhotoFrame_Start(PhotoFrame* self)
{
    self->index = 0;
}

void PhotoFrame_Update(PhotoFrame* self)
{
    self->timer += Phenomena_DeltaTime();
    if (self->timer > kPictureReturn && self->index > 0)
    {
        self->index = -1;
        PhotoFrame_change(self);
    }
}

void PhotoFrame_change(PhotoFrame* self)
{
    if (self->index >= 0 && Phenomena_SoundOn())
        KE::AudioSource_Play(Phenomena_Own<KE::AudioSource>(self));
    self->index += 1;
    self->timer = 0.0f;
    if (self->index < int32_t(TalvexRef<TalvexArrayOf<KE::GameObject*>>(self->pictures)->length))
        PhotoFrame_Show(self);
}

void PolternController_Start(PolternController* self)
{
    self->animator = KE::Component_GetComponent<KE::Animator>(self);
}

void PolternController_Update(PolternController* self)
{
    KE::Animator* animator = &*TalvexRef<KE::Animator>(self->animator);
    TalvexString* parameter = TalvexStringNew(GameNames::kThrowParameter);
    self->stateInfo = KE::Animator_GetCurrentAnimatorStateInfo(animator, 0);
    if (KE::AnimatorStateInfo_IsName(&self->stateInfo, self->stateName))
        KE::Animator_SetBool(animator, parameter, false);
    if (!self->trigger)
        return;
    self->trigger = false;
    KE::Animator_SetBool(animator, parameter, true);
}

void trashbag_startAnim(trashbag* self)
{
    KE::Animation_Play(Phenomena_Own<KE::Animation>(self));
    if (Phenomena_SoundOn())
        KE::AudioSource_Play(Phenomena_Own<KE::AudioSource>(self));
    self->timer = 1.0f;
}

void trashbag_Update(trashbag* self)
{
    self->timer -= Phenomena_DeltaTime();
    if (self->timer >= 0.0f)
        return;
    KE::Animation_Stop(Phenomena_Own<KE::Animation>(self));
    self->timer = 0.0f;
}

TALVEX_CLASS(DoorController, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "DoorController", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(speed, kTalvexFieldPublic);
    TALVEX_FIELD(busy, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELD(direction, kTalvexFieldPublic);
    TALVEX_FIELD(axis, kTalvexFieldPublic);
    TALVEX_FIELD(soundSet, kTalvexFieldPublic);
    TALVEX_FIELD(openTime, kTalvexFieldPublic);
    TALVEX_FIELD(cycles, kTalvexFieldPublic);
    TALVEX_FIELD(startDelay, kTalvexFieldPublic);
    TALVEX_FIELD(angle, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_CONSTRUCTOR(DoorController_ctor);
    TALVEX_METHOD("Start", DoorController_Start, kTalvexMethodPrivate);
    TALVEX_METHOD("openAndClose", DoorController_openAndClose, kTalvexMethodPublic);
    TALVEX_METHOD("doorProcess", DoorController_doorProcess, kTalvexMethodPrivate);
}

TALVEX_CLASS(LightEffect, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "LightEffect", kTalvexTypeAttrPublic)
{
    TALVEX_METHOD("powerOff", LightEffect_powerOff, kTalvexMethodPublic);
    TALVEX_METHOD("powerSave", LightEffect_powerSave, kTalvexMethodPublic);
    TALVEX_METHOD("powerOn", LightEffect_powerOn, kTalvexMethodPublic);
    TALVEX_METHOD("startPowerDown", LightEffect_startPowerDown, kTalvexMethodPublic);
    TALVEX_METHOD("powerDown", LightEffect_powerDown, kTalvexMethodPrivate);
}

TALVEX_CLASS(AppearBloodHand, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "AppearBloodHand", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(hand0, kTalvexFieldPublic);
    TALVEX_FIELD(hand1, kTalvexFieldPublic);
    TALVEX_FIELD(hand2, kTalvexFieldPublic);
    TALVEX_FIELD(hand3, kTalvexFieldPublic);
    TALVEX_FIELD(hand4, kTalvexFieldPublic);
    TALVEX_FIELD(hand5, kTalvexFieldPublic);
    TALVEX_FIELD(hand6, kTalvexFieldPublic);
    TALVEX_METHOD("startHand", AppearBloodHand_startHand, kTalvexMethodPublic);
    TALVEX_METHOD("HandViewTime", AppearBloodHand_HandViewTime, kTalvexMethodPrivate);
}

TALVEX_CLASS(BloodEffect, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "BloodEffect", kTalvexTypeAttrPublic)
{
    TALVEX_METHOD("Start", BloodEffect_Start, kTalvexMethodPrivate);
    TALVEX_METHOD("FadeOut", BloodEffect_FadeOut, kTalvexMethodPrivate);
}

TALVEX_CLASS(PhotoFrame, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "PhotoFrame", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(timer, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELD(pictures, kTalvexFieldPublic);
    TALVEX_FIELD(index, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_METHOD("Start", PhotoFrame_Start, kTalvexMethodPrivate);
    TALVEX_METHOD("Update", PhotoFrame_Update, kTalvexMethodPrivate);
    TALVEX_METHOD("change", PhotoFrame_change, kTalvexMethodPublic);
}

TALVEX_CLASS(PolternController, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "PolternController", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(stateName, kTalvexFieldPublic);
    TALVEX_FIELD(trigger, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELD(animator, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(stateInfo, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_METHOD("Start", PolternController_Start, kTalvexMethodPrivate);
    TALVEX_METHOD("Update", PolternController_Update, kTalvexMethodPrivate);
}

TALVEX_CLASS(trashbag, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "trashbag", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(timer, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_METHOD("startAnim", trashbag_startAnim, kTalvexMethodPublic);
    TALVEX_METHOD("Update", trashbag_Update, kTalvexMethodPrivate);
}
