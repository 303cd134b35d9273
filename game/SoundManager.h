#pragma once
// SoundManager: the room's one-shot sound player. Awake loads every clip of the game's sound
// list from the resources into a table by key; the plays make a one-shot at a point at full
// volume, only while the saved record's effect switch (SEOn) is on. The room reaches it as
// Main.sm.
#include "game/UserData.h"
#include "scripting/engine/Audio.h"
#include "scripting/engine/KyrelEngine.h"
#include "talvex/corlib/Dictionary.h"

struct SoundManager : KyrelEngine::TalvexBehaviour
{
    TALVEX_NONSERIALIZED TalvexDictionary<TalvexString*, KyrelEngine::AudioClip*>* clip;
TALVEX_PRIVATE:
    TALVEX_NONSERIALIZED UserData* userData;

    void Awake();
    void Start();
TALVEX_PUBLIC:
    void playSprayer1(KyrelEngine::Vector3 position);
    void playButton64(KyrelEngine::Vector3 position);
    void playGhostPurgVoice(KyrelEngine::Vector3 position);
    // One of the three girl voices, drawn at random.
    void playGirlVoice(KyrelEngine::Vector3 position);
    TALVEX_OBJECT(SoundManager);

private:
    void Play(TalvexString* key, KyrelEngine::Vector3 position);
};
