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

    void ctor();
TALVEX_PRIVATE:
    void Update();
    TALVEX_OBJECT(Girl);
};

// Walks ahead for walkTime seconds, turns 90 degrees in one second, and again.
struct neckless1 : KyrelEngine::TalvexBehaviour
{
    int32_t moveState;              // 0 walking, 1 turning
    float walkTime;
    float stateTime;

    void ctor();
TALVEX_PRIVATE:
    void Update();
    TALVEX_OBJECT(neckless1);
};

// Removes its effect object once the particle system's duration and 1 s have passed.
struct ParticleCleaner : KyrelEngine::TalvexBehaviour
{

TALVEX_PRIVATE:
    void Start();
    TALVEX_OBJECT(ParticleCleaner);
};

// Fades its material in once the object has been on screen (and after its delay).
struct AppearWhenLook : KyrelEngine::TalvexBehaviour
{
    float fadeSpeed;
    float targetAlpha;
    float delay;
TALVEX_PRIVATE:
    TALVEX_NONSERIALIZED bool seen;
    TALVEX_NONSERIALIZED float baseRed, baseGreen, baseBlue;
    TALVEX_NONSERIALIZED float alpha;

    void Start();
    void Update();
    bool isOutOfScreen();
    TALVEX_OBJECT(AppearWhenLook);
};

// Plays its clip as a one-shot at each of playTimes (seconds after start), then goes after its
// lifetime; sound-effect switch or not.
struct AutoSoundRepeater : KyrelEngine::TalvexBehaviour
{
    TalvexArrayOf<float>* playTimes;
    float lifetime;
TALVEX_PRIVATE:
    TALVEX_NONSERIALIZED float elapsed;

    void Update();
    TALVEX_OBJECT(AutoSoundRepeater);
};

// Two sine waves over the light's intensity, on real time (so also while paused).
struct LightFlickering : KyrelEngine::TalvexBehaviour
{
    bool useLightIntensity;
    float baseIntensity;
    float frequency1, amplitude1;
    float frequency2, amplitude2;

    void ctor();
TALVEX_PRIVATE:
    void Start();
    void Update();
    TALVEX_OBJECT(LightFlickering);
};

// Starts its particle system at a random point of its cycle.
struct RandomizeParticleSystem : KyrelEngine::TalvexBehaviour
{
    float fraction;
TALVEX_PRIVATE:
    TALVEX_NONSERIALIZED KyrelEngine::ParticleSystem* particles;

    void ctor();
    void Start();
    TALVEX_OBJECT(RandomizeParticleSystem);
};

// The sound of a tapped object, stopped after the seconds given.
struct PlaySoundOnClick : KyrelEngine::TalvexBehaviour
{
    float remaining;

    void ctor();
    void play(float seconds);
TALVEX_PRIVATE:
    void Update();
    TALVEX_OBJECT(PlaySoundOnClick);
};

struct GameObjectUtil : TalvexObject
{

    static KyrelEngine::GameObject* getGameObject(KyrelEngine::GameObject* parent, TalvexString* path);
    static void setActive(KyrelEngine::GameObject* parent, TalvexString* path, bool active);
    TALVEX_OBJECT(GameObjectUtil);
};
