#include "game/SmallEffects.h"
#include <cmath>
#include "game/UserData.h"
#include "scripting/engine/Camera.h"
#include "scripting/engine/Material.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "talvex/corlib/String.h"
#include "talvex/TalvexMetadata.h"

namespace
{
namespace KE = KyrelEngine;

// The fader's speed-up of its step, and the alpha it fades in to.
constexpr float kGirlFadeFactor = 5.0f;
constexpr float kGirlFadeTop = 0.95f;
constexpr float kGirlWait = 3.0f;
// The necklace's walk and turn.
constexpr float kNecklaceSpeed = 0.2f;
constexpr float kNecklaceTurn = 90.0f;
// A particle effect goes this long after its system's duration.
constexpr float kCleanerGrace = 1.0f;
constexpr float kTwoPi = 6.28318530718f;

float Effects_DeltaTime()
{
    return TalvexICall::KyrelEngine_Time::get_deltaTime();
}

KE::Material* Effects_Material(KE::Component* self)
{
    return KE::Renderer_get_material(&*TalvexRef<KE::Renderer>(KE::Component_GetComponent<KE::Renderer>(self)));
}

KE::Color Effects_ColourAdd(KE::Color c, KE::Color step, float factor)
{
    return KE::Color{c.r + step.r * factor, c.g + step.g * factor, c.b + step.b * factor, c.a + step.a * factor};
}
} // namespace

void Girl_ctor(Girl* self)
{
    self->fadeStep = KE::Color{0.0f, 0.0f, 0.0f, 0.01f};
    self->waitTime = kGirlWait;
}

void Girl_Update(Girl* self)
{
    KE::Material* material = Effects_Material(self);
    const KE::Color colour = KE::Material_get_color(material);
    const float factor = Effects_DeltaTime() * kGirlFadeFactor;
    switch (self->fadeState)
    {
    case 0:
        if (colour.a >= 0.0f)
            KE::Material_set_color(material, Effects_ColourAdd(colour, self->fadeStep, -factor));
        else
        {
            self->fadeState = 1;
            self->waitTime = kGirlWait;
        }
        break;
    case 1:
        if (self->waitTime <= 0.0f)
            self->fadeState = 2;
        self->waitTime -= Effects_DeltaTime();
        break;
    case 2:
        if (colour.a <= kGirlFadeTop)
            KE::Material_set_color(material, Effects_ColourAdd(colour, self->fadeStep, factor));
        else
            self->fadeState = 0;
        break;
    default:
        break;
    }
}

void neckless1_ctor(neckless1* self)
{
    self->walkTime = 7.0f;
}

void neckless1_Update(neckless1* self)
{
    const float deltaTime = Effects_DeltaTime();
    KE::Transform* transform = KE::Component_get_transform(self);
    self->stateTime += deltaTime;
    if (self->moveState == 0)
    {
        if (self->stateTime < self->walkTime)
            KE::Transform_Translate(transform, KE::Vector3_op_Multiply(KE::Vector3_get_forward(), deltaTime * kNecklaceSpeed));
        else
        {
            self->moveState = 1;
            self->stateTime = 0.0f;
        }
    }
    else if (self->moveState == 1)
    {
        if (self->stateTime < 1.0f)
            KE::Transform_Rotate(transform, KE::Vector3{0.0f, kNecklaceTurn * deltaTime, 0.0f});
        else
        {
            self->moveState = 0;
            self->stateTime = 0.0f;
        }
    }
}

void ParticleCleaner_Start(ParticleCleaner* self)
{
    KE::ParticleSystem* system = &*TalvexRef<KE::ParticleSystem>(KE::Component_GetComponent<KE::ParticleSystem>(self));
    KE::Object_Destroy(KE::Component_get_gameObject(self), KE::ParticleSystem_get_duration(system) + kCleanerGrace);
}

void AppearWhenLook_Start(AppearWhenLook* self)
{
    const KE::Color colour = KE::Material_get_color(Effects_Material(self));
    self->baseRed = colour.r;
    self->baseGreen = colour.g;
    self->baseBlue = colour.b;
    self->alpha = colour.a;
}

bool AppearWhenLook_isOutOfScreen(AppearWhenLook* self)
{
    const KE::Vector3 at = KE::Camera_WorldToViewportPoint(&*TalvexRef<KE::Camera>(KE::Camera_get_main()),
                                                           KE::Transform_get_position(KE::Component_get_transform(self)));
    return at.x >= 1.0f || at.x <= 0.0f || at.y <= 0.0f || at.y >= 1.0f;
}

void AppearWhenLook_Update(AppearWhenLook* self)
{
    const bool out = AppearWhenLook_isOutOfScreen(self);
    if (!out)
        self->seen = true;
    if (out && !self->seen)
        return;
    self->delay -= Effects_DeltaTime();
    KE::Material* material = Effects_Material(self);
    if (KE::Material_get_color(material).a < self->targetAlpha && self->delay <= 0.0f)
    {
        self->alpha += Effects_DeltaTime() * self->fadeSpeed;
        KE::Material_set_color(material, KE::Color{self->baseRed, self->baseGreen, self->baseBlue, self->alpha});
    }
}

void AutoSoundRepeater_Update(AutoSoundRepeater* self)
{
    const float deltaTime = Effects_DeltaTime();
    TalvexArrayOf<float>* times = &*TalvexRef<TalvexArrayOf<float>>(self->playTimes);
    for (uintptr_t i = 0; i < times->length; ++i)
    {
        const float t = TalvexArrayGet(times, intptr_t(i));
        if (self->elapsed < t && self->elapsed + deltaTime > t)
        {
            KE::AudioClip* clip = KE::AudioSource_get_clip(&*TalvexRef<KE::AudioSource>(KE::Component_GetComponent<KE::AudioSource>(self)));
            KE::AudioSource_PlayClipAtPoint(clip, KE::Transform_get_position(KE::Component_get_transform(self)));
        }
    }
    self->elapsed += deltaTime;
    if (self->elapsed > self->lifetime)
        KE::Object_Destroy(KE::Component_get_gameObject(self));
}

void LightFlickering_ctor(LightFlickering* self)
{
    self->useLightIntensity = true;
    self->baseIntensity = 1.0f;
    self->frequency1 = 0.12f;
    self->amplitude1 = 0.09f;
    self->frequency2 = 12.0f;
    self->amplitude2 = 0.009f;
}

void LightFlickering_Start(LightFlickering* self)
{
    if (self->useLightIntensity)
        self->baseIntensity = KE::Light_get_intensity(&*TalvexRef<KE::Light>(KE::Component_GetComponent<KE::Light>(self)));
}

void LightFlickering_Update(LightFlickering* self)
{
    const float t = TalvexICall::KyrelEngine_Time::get_realtimeSinceStartup();
    const float intensity = self->baseIntensity + self->amplitude1 * std::sin(kTwoPi * self->frequency1 * t) +
                            self->amplitude2 * std::sin(kTwoPi * self->frequency2 * t);
    KE::Light_set_intensity(&*TalvexRef<KE::Light>(KE::Component_GetComponent<KE::Light>(self)), intensity);
}

void RandomizeParticleSystem_ctor(RandomizeParticleSystem* self)
{
    self->fraction = 1.0f;
}

void RandomizeParticleSystem_Start(RandomizeParticleSystem* self)
{
    self->particles = TalvexCast<KE::ParticleSystem>(KE::Component_GetComponent(self, TalvexStringNew("ParticleSystem")));
    if (!KE::Object_op_Implicit(self->particles))
        return;
    KE::ParticleSystem_Simulate(self->particles, KE::ParticleSystem_get_duration(self->particles) * KE::Random_Range(0.0f, 1.0f) * self->fraction);
    KE::ParticleSystem_Play(self->particles);
}

void PlaySoundOnClick_ctor(PlaySoundOnClick* self)
{
    self->remaining = 5.0f;
}

void PlaySoundOnClick_play(PlaySoundOnClick* self, float seconds)
{
    if (TalvexRef<UserData>(UserData_get_instance())->data->SEOn)
        KE::AudioSource_Play(&*TalvexRef<KE::AudioSource>(KE::Component_GetComponent<KE::AudioSource>(self)));
    self->remaining = seconds;
}

void PlaySoundOnClick_Update(PlaySoundOnClick* self)
{
    self->remaining -= Effects_DeltaTime();
    if (self->remaining >= 0.0f)
        return;
    KE::AudioSource_Stop(&*TalvexRef<KE::AudioSource>(KE::Component_GetComponent<KE::AudioSource>(self)));
    self->remaining = 0.0f;
}

KE::GameObject* GameObjectUtil_getGameObject(KE::GameObject* parent, TalvexString* path)
{
    KE::Transform* found = KE::Transform_Find(KE::GameObject_get_transform(&*TalvexRef<KE::GameObject>(parent)), path);
    return KE::Component_get_gameObject(&*TalvexRef<KE::Transform>(found));
}

void GameObjectUtil_setActive(KE::GameObject* parent, TalvexString* path, bool active)
{
    KE::GameObject_SetActive(GameObjectUtil_getGameObject(parent, path), active);
}

TALVEX_CLASS(Girl, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "Girl", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(fadeStep, kTalvexFieldPublic);
    TALVEX_FIELD(fadeState, kTalvexFieldPublic);
    TALVEX_FIELD(waitTime, kTalvexFieldPublic);
    TALVEX_CONSTRUCTOR(Girl_ctor);
    TALVEX_METHOD("Update", Girl_Update, kTalvexMethodPrivate);
}

TALVEX_CLASS(neckless1, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "neckless1", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(moveState, kTalvexFieldPublic);
    TALVEX_FIELD(walkTime, kTalvexFieldPublic);
    TALVEX_FIELD(stateTime, kTalvexFieldPublic);
    TALVEX_CONSTRUCTOR(neckless1_ctor);
    TALVEX_METHOD("Update", neckless1_Update, kTalvexMethodPrivate);
}

TALVEX_CLASS(ParticleCleaner, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "ParticleCleaner", kTalvexTypeAttrPublic)
{
    TALVEX_METHOD("Start", ParticleCleaner_Start, kTalvexMethodPrivate);
}

TALVEX_CLASS(AppearWhenLook, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "AppearWhenLook", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(fadeSpeed, kTalvexFieldPublic);
    TALVEX_FIELD(targetAlpha, kTalvexFieldPublic);
    TALVEX_FIELD(delay, kTalvexFieldPublic);
    TALVEX_FIELD(seen, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(baseRed, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(baseGreen, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(baseBlue, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(alpha, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_METHOD("Start", AppearWhenLook_Start, kTalvexMethodPrivate);
    TALVEX_METHOD("Update", AppearWhenLook_Update, kTalvexMethodPrivate);
    TALVEX_METHOD("isOutOfScreen", AppearWhenLook_isOutOfScreen, kTalvexMethodPrivate);
}

TALVEX_CLASS(AutoSoundRepeater, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "AutoSoundRepeater", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(playTimes, kTalvexFieldPublic);
    TALVEX_FIELD(lifetime, kTalvexFieldPublic);
    TALVEX_FIELD(elapsed, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_METHOD("Update", AutoSoundRepeater_Update, kTalvexMethodPrivate);
}

TALVEX_CLASS(LightFlickering, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "LightFlickering", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(useLightIntensity, kTalvexFieldPublic);
    TALVEX_FIELD(baseIntensity, kTalvexFieldPublic);
    TALVEX_FIELD(frequency1, kTalvexFieldPublic);
    TALVEX_FIELD(amplitude1, kTalvexFieldPublic);
    TALVEX_FIELD(frequency2, kTalvexFieldPublic);
    TALVEX_FIELD(amplitude2, kTalvexFieldPublic);
    TALVEX_CONSTRUCTOR(LightFlickering_ctor);
    TALVEX_METHOD("Start", LightFlickering_Start, kTalvexMethodPrivate);
    TALVEX_METHOD("Update", LightFlickering_Update, kTalvexMethodPrivate);
}

TALVEX_CLASS(RandomizeParticleSystem, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "RandomizeParticleSystem", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(fraction, kTalvexFieldPublic);
    TALVEX_FIELD(particles, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_CONSTRUCTOR(RandomizeParticleSystem_ctor);
    TALVEX_METHOD("Start", RandomizeParticleSystem_Start, kTalvexMethodPrivate);
}

TALVEX_CLASS(PlaySoundOnClick, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "PlaySoundOnClick", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(remaining, kTalvexFieldPublic);
    TALVEX_CONSTRUCTOR(PlaySoundOnClick_ctor);
    TALVEX_METHOD("play", PlaySoundOnClick_play, kTalvexMethodPublic);
    TALVEX_METHOD("Update", PlaySoundOnClick_Update, kTalvexMethodPrivate);
}

TALVEX_CLASS(GameObjectUtil, TalvexObject, "Assembly-CSharp", "", "GameObjectUtil", kTalvexTypeAttrPublic)
{
    TALVEX_STATIC_METHOD("getGameObject", GameObjectUtil_getGameObject, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("setActive", GameObjectUtil_setActive, kTalvexMethodPublic);
}
