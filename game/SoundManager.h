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
    TalvexDictionary<TalvexString*, KyrelEngine::AudioClip*>* clip;
    UserData* userData;
    TALVEX_OBJECT(SoundManager);
};

void SoundManager_Awake(SoundManager* self);
void SoundManager_Start(SoundManager* self);
void SoundManager_playSprayer1(SoundManager* self, KyrelEngine::Vector3 position);
void SoundManager_playButton64(SoundManager* self, KyrelEngine::Vector3 position);
void SoundManager_playGhostPurgVoice(SoundManager* self, KyrelEngine::Vector3 position);
// One of the three girl voices, drawn at random.
void SoundManager_playGirlVoice(SoundManager* self, KyrelEngine::Vector3 position);
