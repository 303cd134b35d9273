#pragma once
// Small self-running components of the room's objects and prefabs: the girl's fader, the
// necklace's walk, the particle cleaner, the fade-in once seen, the timed sounds, the flickering
// light, the particle system started mid-cycle, the sound of a tapped object, and the utility
// that reaches a named child.
#include "scripting/engine/Audio.h"
#include "scripting/engine/KyrelEngine.h"
#include "scripting/engine/Light.h"

// Fades its material out, waits 3 s unseen, fades it in, over and over.
struct Girl : KyrelEngine::TalvexBehaviour
{
    KyrelEngine::Color fadeStep;    // per second, before the factor 5
    int32_t fadeState;              // 0 fading out, 1 waiting, 2 fading in
    float waitTime;
    TALVEX_OBJECT(Girl);
};
void Girl_ctor(Girl* self);
void Girl_Update(Girl* self);

// Walks ahead for walkTime seconds, turns 90 degrees in one second, and again.
struct neckless1 : KyrelEngine::TalvexBehaviour
{
    int32_t moveState;              // 0 walking, 1 turning
    float walkTime;
    float stateTime;
    TALVEX_OBJECT(neckless1);
};
void neckless1_ctor(neckless1* self);
void neckless1_Update(neckless1* self);

// Removes its effect object once the particle system's duration and 1 s have passed.
struct ParticleCleaner : KyrelEngine::TalvexBehaviour
{
    TALVEX_OBJECT(ParticleCleaner);
};
void ParticleCleaner_Start(ParticleCleaner* self);

// Fades its material in once the object has been on screen (and after its delay).
struct AppearWhenLook : KyrelEngine::TalvexBehaviour
{
    float fadeSpeed;
    float targetAlpha;
    float delay;
    bool seen;
    float baseRed, baseGreen, baseBlue;
    float alpha;
    TALVEX_OBJECT(AppearWhenLook);
};
void AppearWhenLook_Start(AppearWhenLook* self);
void AppearWhenLook_Update(AppearWhenLook* self);
bool AppearWhenLook_isOutOfScreen(AppearWhenLook* self);

// Plays its clip as a one-shot at each of playTimes (seconds after start), then goes after its
// lifetime; sound-effect switch or not.
struct AutoSoundRepeater : KyrelEngine::TalvexBehaviour
{
    TalvexArrayOf<float>* playTimes;
    float lifetime;
    float elapsed;
    TALVEX_OBJECT(AutoSoundRepeater);
};
void AutoSoundRepeater_Update(AutoSoundRepeater* self);

// Two sine waves over the light's intensity, on real time (so also while paused).
struct LightFlickering : KyrelEngine::TalvexBehaviour
{
    bool useLightIntensity;
    float baseIntensity;
    float frequency1, amplitude1;
    float frequency2, amplitude2;
    TALVEX_OBJECT(LightFlickering);
};
void LightFlickering_ctor(LightFlickering* self);
void LightFlickering_Start(LightFlickering* self);
void LightFlickering_Update(LightFlickering* self);

// Starts its particle system at a random point of its cycle.
struct RandomizeParticleSystem : KyrelEngine::TalvexBehaviour
{
    float fraction;
    KyrelEngine::ParticleSystem* particles;
    TALVEX_OBJECT(RandomizeParticleSystem);
};
void RandomizeParticleSystem_ctor(RandomizeParticleSystem* self);
void RandomizeParticleSystem_Start(RandomizeParticleSystem* self);

// The sound of a tapped object, stopped after the seconds given.
struct PlaySoundOnClick : KyrelEngine::TalvexBehaviour
{
    float remaining;
    TALVEX_OBJECT(PlaySoundOnClick);
};
void PlaySoundOnClick_ctor(PlaySoundOnClick* self);
void PlaySoundOnClick_play(PlaySoundOnClick* self, float seconds);
void PlaySoundOnClick_Update(PlaySoundOnClick* self);

struct GameObjectUtil : TalvexObject
{
    TALVEX_OBJECT(GameObjectUtil);
};
KyrelEngine::GameObject* GameObjectUtil_getGameObject(KyrelEngine::GameObject* parent, TalvexString* path);
void GameObjectUtil_setActive(KyrelEngine::GameObject* parent, TalvexString* path, bool active);
