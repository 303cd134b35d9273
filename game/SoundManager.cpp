#include "game/SoundManager.h"
#include "game/GameNames.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "talvex/corlib/Number.h"
#include "talvex/corlib/String.h"

void SoundManager_Awake(SoundManager* self)
{
    auto* clips = TalvexDictionary_New<TalvexString*, KyrelEngine::AudioClip*>();
    for (const GameNames::SoundClipName& entry : GameNames::kSoundClips)
    {
        KyrelEngine::AudioClip* loaded = TalvexCast<KyrelEngine::AudioClip>(KyrelEngine::Resources_Load(TalvexStringNew(entry.path), KyrelEngine::TypeOf<KyrelEngine::AudioClip>()));
        TalvexDictionary_Add(clips, TalvexStringNew(entry.key), loaded);
    }
    self->clip = clips;
    KyrelEngine::AudioClip* sprayer = TalvexDictionary_get_Item(clips, TalvexStringNew(GameNames::kSprayerSound));
    KyrelEngine::Debug_Log(TalvexString_Concat(TalvexStringNew(GameNames::kSoundManagerLogPrefix), TalvexICall::KyrelEngine_Object::get_name(sprayer)));
}

void SoundManager_Start(SoundManager* self)
{
    self->userData = UserData_get_instance();
}

namespace
{
void SoundManager_Play(SoundManager* self, TalvexString* key, KyrelEngine::Vector3 position)
{
    if (!TalvexRef<StoredData>(TalvexRef<UserData>(self->userData)->data)->SEOn)
        return;
    KyrelEngine::AudioSource_PlayClipAtPoint(TalvexDictionary_get_Item(self->clip, key), position, 1.0f);
}
} // namespace

void SoundManager_playSprayer1(SoundManager* self, KyrelEngine::Vector3 position)
{
    SoundManager_Play(self, TalvexStringNew(GameNames::kSprayerSound), position);
}

void SoundManager_playButton64(SoundManager* self, KyrelEngine::Vector3 position)
{
    SoundManager_Play(self, TalvexStringNew(GameNames::kButtonSound), position);
}

void SoundManager_playGhostPurgVoice(SoundManager* self, KyrelEngine::Vector3 position)
{
    SoundManager_Play(self, TalvexStringNew(GameNames::kGhostPurgVoice), position);
}

void SoundManager_playGirlVoice(SoundManager* self, KyrelEngine::Vector3 position)
{
    TalvexString* key = TalvexString_Concat(TalvexStringNew(GameNames::kGirlVoicePrefix), TalvexInt32_ToString(KyrelEngine::Random_Range(1, 4)));
    SoundManager_Play(self, key, position);
}

TALVEX_CLASS(SoundManager, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "SoundManager", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(clip, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELD(userData, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_METHOD("Awake", SoundManager_Awake, kTalvexMethodPrivate);
    TALVEX_METHOD("Start", SoundManager_Start, kTalvexMethodPrivate);
    TALVEX_METHOD("playSprayer1", SoundManager_playSprayer1, kTalvexMethodPublic);
    TALVEX_METHOD("playButton64", SoundManager_playButton64, kTalvexMethodPublic);
    TALVEX_METHOD("playGhostPurgVoice", SoundManager_playGhostPurgVoice, kTalvexMethodPublic);
    TALVEX_METHOD("playGirlVoice", SoundManager_playGirlVoice, kTalvexMethodPublic);
}
