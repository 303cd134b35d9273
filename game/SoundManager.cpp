/*
 * Fills a table from sound key to clip in Awake and fetches the user data in Start, so the play
 * methods rely on both having run. Each of them builds its key and hands it to Play, the one place
 * where the effect switch is checked and the table is read.
 */
#include "game/SoundManager.h"
#include "game/GameNames.h"
#include "scripting/engine/ScriptMembers.h"
#include "talvex/corlib/Number.h"
#include "talvex/corlib/String.h"

void SoundManager::Awake()
{
    auto* clips = TalvexDictionary_New<TalvexString*, KyrelEngine::AudioClip*>();
    for (const GameNames::SoundClipName& entry : GameNames::kSoundClips)
    {
        KyrelEngine::AudioClip* loaded = KyrelEngine::Resources::Load<KyrelEngine::AudioClip>(entry.path);
        clips->Add(entry.key, loaded);
    }
    clip = clips;
    KyrelEngine::AudioClip* sprayer = clips->Item(GameNames::kSprayerSound);
    KyrelEngine::Debug::Log(TalvexStr(GameNames::kSoundManagerLogPrefix, TalvexICall::KyrelEngine_Object::get_name(sprayer)));
}

void SoundManager::Start()
{
    userData = UserData::instance();
}

void SoundManager::Play(TalvexString* key, KyrelEngine::Vector3 position)
{
    // The switch is read on every call, so a changed setting already counts for the next sound.
    if (!TalvexPtr(TalvexPtr(userData)->data)->SEOn)
        return;
    KyrelEngine::AudioSource::PlayClipAtPoint(clip->Item(key), position, 1.0f);
}

void SoundManager::playSprayer1(KyrelEngine::Vector3 position)
{
    Play(TalvexStringNew(GameNames::kSprayerSound), position);
}

void SoundManager::playButton64(KyrelEngine::Vector3 position)
{
    Play(TalvexStringNew(GameNames::kButtonSound), position);
}

void SoundManager::playGhostPurgVoice(KyrelEngine::Vector3 position)
{
    Play(TalvexStringNew(GameNames::kGhostPurgVoice), position);
}

void SoundManager::playGirlVoice(KyrelEngine::Vector3 position)
{
    // The integer range leaves out its upper bound, so the suffix is 1, 2 or 3.
    TalvexString* key = TalvexStr(GameNames::kGirlVoicePrefix, KyrelEngine::Random::Range(1, 4));
    Play(key, position);
}

#include "SoundManager.talvex.h"
