/*
 * Moves, fades, sounds and removes individual objects, each driven by its own component. Most keep
 * a timer or state number that Update advances by the frame's delta time, so speeds are per second
 * and not per frame. The components do not call one another; PlaySoundOnClick alone consults the
 * stored user data. GameObjectUtil stands apart as a static helper that reaches a child by its
 * path.
 */
#include "game/SmallEffects.h"
#include <cmath>
#include "game/UserData.h"
#include "scripting/engine/ScriptMembers.h"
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

KE::Material* Effects_Material(KE::Component* self)
{
    return self->GetComponent<KE::Renderer>()->material();
}

KE::Color Effects_ColourAdd(KE::Color c, KE::Color step, float factor)
{
    return KE::Color{c.r + step.r * factor, c.g + step.g * factor, c.b + step.b * factor, c.a + step.a * factor};
}
} // namespace

void Girl::ctor()
{
    // Only alpha has a step. Times the factor 5 it gives 0.05 per second, so fading from 0.95 to 0
    // takes about 19 seconds.
    fadeStep = KE::Color{0.0f, 0.0f, 0.0f, 0.01f};
    waitTime = kGirlWait;
}

void Girl::Update()
{
    KE::Material* material = Effects_Material(this);
    const KE::Color colour = material->color();
    const float factor = KE::Time::deltaTime() * kGirlFadeFactor;
    // A cycle of three states. Alpha has to pass its limit before the state changes, so it ends
    // slightly below 0 or above 0.95, and the frame that changes state leaves the colour alone.
    switch (fadeState)
    {
    case 0:
        if (colour.a >= 0.0f)
            material->set_color(Effects_ColourAdd(colour, fadeStep, -factor));
        else
        {
            fadeState = 1;
            waitTime = kGirlWait;
        }
        break;
    case 1:
        if (waitTime <= 0.0f)
            fadeState = 2;
        waitTime -= KE::Time::deltaTime();
        break;
    case 2:
        if (colour.a <= kGirlFadeTop)
            material->set_color(Effects_ColourAdd(colour, fadeStep, factor));
        else
            fadeState = 0;
        break;
    default:
        break;
    }
}

void neckless1::ctor()
{
    // At 0.2 units per second, 7 seconds of walking cover about 1.4 units.
    walkTime = 7.0f;
}

void neckless1::Update()
{
    const float deltaTime = KE::Time::deltaTime();
    auto own = transform();
    // The frame's time is added before the limit is tested, so the frame that reaches the limit
    // neither walks nor turns, and its excess is dropped. With frames of 0.3 s a turn gets three
    // steps of 27 degrees, 81 in all; short frames come close to 90.
    stateTime += deltaTime;
    if (moveState == 0)
    {
        if (stateTime < walkTime)
            own->Translate(KE::Vector3::forward() * (deltaTime * kNecklaceSpeed));
        else
        {
            moveState = 1;
            stateTime = 0.0f;
        }
    }
    else if (moveState == 1)
    {
        if (stateTime < 1.0f)
            own->Rotate(KE::Vector3{0.0f, kNecklaceTurn * deltaTime, 0.0f});
        else
        {
            moveState = 0;
            stateTime = 0.0f;
        }
    }
}

void ParticleCleaner::Start()
{
    auto system = GetComponent<KE::ParticleSystem>();
    // Scheduled once: a system lasting 2 s has its object removed after 3 s.
    KE::Object::Destroy(gameObject(), system->duration() + kCleanerGrace);
}

void AppearWhenLook::Start()
{
    // The fade starts from the material's own alpha and keeps its red, green and blue.
    const KE::Color colour = Effects_Material(this)->color();
    baseRed = colour.r;
    baseGreen = colour.g;
    baseBlue = colour.b;
    alpha = colour.a;
}

bool AppearWhenLook::isOutOfScreen()
{
    const KE::Vector3 at = KE::Camera::main()->WorldToViewportPoint(transform()->position());
    // Viewport coordinates run from 0 to 1 across the view; a point exactly on an edge counts as
    // outside.
    return at.x >= 1.0f || at.x <= 0.0f || at.y <= 0.0f || at.y >= 1.0f;
}

void AppearWhenLook::Update()
{
    const bool out = isOutOfScreen();
    if (!out)
        seen = true;
    // Once seen, the object stays seen: the delay starts to run at the first sight and the fade
    // goes on even if the object leaves the view again.
    if (out && !seen)
        return;
    delay -= KE::Time::deltaTime();
    KE::Material* material = Effects_Material(this);
    // The limit is tested before the step, so the final alpha can exceed targetAlpha by up to one
    // frame's step.
    if (material->color().a < targetAlpha && delay <= 0.0f)
    {
        alpha += KE::Time::deltaTime() * fadeSpeed;
        material->set_color(KE::Color{baseRed, baseGreen, baseBlue, alpha});
    }
}

void AutoSoundRepeater::Update()
{
    const float deltaTime = KE::Time::deltaTime();
    TalvexArrayOf<float>* times = &*TalvexPtr(playTimes);
    for (const float t : TalvexEach(times))
    {
        // A time plays in the frame whose span contains it: with elapsed 1.0 and a delta of 0.1,
        // 1.05 plays now. That is why elapsed moves on only after the loop; several times inside
        // one frame all play.
        if (elapsed < t && elapsed + deltaTime > t)
        {
            KE::AudioClip* clip = GetComponent<KE::AudioSource>()->clip();
            KE::AudioSource::PlayClipAtPoint(clip, transform()->position());
        }
    }
    elapsed += deltaTime;
    if (elapsed > lifetime)
        KE::Object::Destroy(gameObject());
}

void LightFlickering::ctor()
{
    useLightIntensity = true;
    baseIntensity = 1.0f;
    // A slow wave of 0.12 cycles per second, about 8.3 s each, carries a fast one of 12 per
    // second. With a base of 1 the intensity stays between about 0.901 and 1.099.
    frequency1 = 0.12f;
    amplitude1 = 0.09f;
    frequency2 = 12.0f;
    amplitude2 = 0.009f;
}

void LightFlickering::Start()
{
    // Without the flag the base set on the component is used and the light's own intensity is
    // ignored.
    if (useLightIntensity)
        baseIntensity = GetComponent<KE::Light>()->intensity();
}

void LightFlickering::Update()
{
    const float t = KE::Time::realtimeSinceStartup();
    const float intensity = baseIntensity + amplitude1 * std::sin(kTwoPi * frequency1 * t) +
                            amplitude2 * std::sin(kTwoPi * frequency2 * t);
    GetComponent<KE::Light>()->set_intensity(intensity);
}

void RandomizeParticleSystem::ctor()
{
    fraction = 1.0f;
}

void RandomizeParticleSystem::Start()
{
    particles = TalvexCast<KE::ParticleSystem>(GetComponent("ParticleSystem"));
    if (!KE::Alive(particles))
        return;
    // With a duration of 4 s, a draw of 0.5 and fraction 1 the system is moved on by 2 s before it
    // plays. A smaller fraction narrows the range of starting points.
    particles->Simulate(particles->duration() * KE::Random::Range(0.0f, 1.0f) * fraction);
    particles->Play();
}

void PlaySoundOnClick::ctor()
{
    remaining = 5.0f;
}

void PlaySoundOnClick::play(float seconds)
{
    if (UserData::instance()->data->SEOn)
        GetComponent<KE::AudioSource>()->Play();
    // Set even when effects are off. A further call replaces the time left and does not add to it.
    remaining = seconds;
}

void PlaySoundOnClick::Update()
{
    remaining -= KE::Time::deltaTime();
    if (remaining >= 0.0f)
        return;
    GetComponent<KE::AudioSource>()->Stop();
    remaining = 0.0f;
}

KE::GameObject* GameObjectUtil::getGameObject(KE::GameObject* parent, TalvexString* path)
{
    // The path is resolved from the parent's transform, and a child that is not found raises here
    // instead of returning null.
    KE::Transform* found = TalvexPtr(parent)->transform()->Find(path);
    return TalvexPtr(found)->gameObject();
}

void GameObjectUtil::setActive(KE::GameObject* parent, TalvexString* path, bool active)
{
    getGameObject(parent, path)->SetActive(active);
}

#include "SmallEffects.talvex.h"
