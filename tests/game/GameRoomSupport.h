#pragma once
// What the game's room suites share on the live engine: the game's tags, a sound manager whose
// clips are short tones, the one-shot sounds in the scene, and the room's state the scripts
// read (a fresh save record, the controller on an inactive object).
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Settings/ResourceManager.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "game/GameNames.h"
#include "game/Main.h"
#include "game/SoundManager.h"
#include "game/UserData.h"
#include "scripting/engine/Audio.h"
#include "scripting/engine/ObjectModel.h"
#include "talvex/TalvexContainers.h"
#include "talvex/TalvexMembers.h"
#include "talvex/TalvexRuntime.h"
#include "tests/support/AudioTestSignals.h"

namespace gametest
{
// The game's tags as its data registers them, those not yet known from the user tag `first` on.
inline void RegisterGameTags(int first)
{
    for (size_t i = 0; i < sizeof(GameNames::kTags) / sizeof(GameNames::kTags[0]); ++i)
        if (FindTagIndex(GameNames::kTags[i]) < 0)
            RegisterTag(TagManager::kFirstUserTag + first + int(i), GameNames::kTags[i]);
}

// A sound manager on the (inactive) object whose table holds a short tone under every key of
// the game's list.
inline SoundManager* MakeToneSoundManager(KyrelEngine::GameObject* holder)
{
    KyrelEngine::GameObject_SetActive(holder, false);
    SoundManager* manager = KyrelEngine::GameObject_AddComponent<SoundManager>(holder);
    manager->clip = TalvexDictionary_New<TalvexString*, KyrelEngine::AudioClip*>();
    const std::vector<uint8_t> tone = audiotest::EncodeSine(440, 0.5f, 0.05);
    for (const GameNames::SoundClipName& sound : GameNames::kSoundClips)
    {
        ::AudioClip* clip = static_cast<::AudioClip*>(CreateObjectByClassId(::AudioClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        EXPECT_TRUE(clip->InitFromMemory(tone.data(), tone.size(), false, false, 0, 20, 0));
        clip->SetName(sound.key);
        TalvexDictionary_Add(manager->clip, TalvexStringNew(sound.key), static_cast<KyrelEngine::AudioClip*>(ObjectToScriptingObject(clip)));
    }
    manager->userData = UserData::instance();
    return manager;
}

// The objects of the one-shot sounds now playing.
inline TalvexGCVector<KyrelEngine::GameObject*> OneShots()
{
    TalvexGCVector<KyrelEngine::GameObject*> found;
    TalvexArrayOf<KyrelEngine::Object*>* sources = KyrelEngine::Object_FindObjectsOfType(KyrelEngine::TypeOf<KyrelEngine::AudioSource>());
    for (uintptr_t i = 0; i < sources->length; ++i)
    {
        KyrelEngine::GameObject* holder = KyrelEngine::Component_get_gameObject(static_cast<KyrelEngine::Component*>(TalvexArrayGet(sources, intptr_t(i))));
        if (TalvexStringToUtf8(KyrelEngine::Object_get_name(holder)) == KyrelEngine::kOneShotAudioObjectName)
            found.push_back(holder);
    }
    return found;
}

// Lists the object in the resource folder under the path (lower case, as the look-ups ask).
inline void ListAsResource(const std::string& path, KyrelEngine::Object* object)
{
    std::string lower = path;
    for (char& c : lower)
        c = char(tolower(static_cast<unsigned char>(c)));
    PPtr<Object> entry;
    entry.SetInstanceID(KyrelEngine::Object_GetInstanceID(object));
    GetResourceManagerFromContext()->AddPath(EngineString(lower.c_str()), entry);
}

// Takes every resource-folder entry whose path starts with the prefix off the list.
inline void UnlistResources(const char* prefix)
{
    ResourceManager& resources = *GetResourceManagerFromContext();
    for (auto it = resources.GetContainer().begin(); it != resources.GetContainer().end();)
        it = it->first.find(prefix) == 0 ? resources.RemovePath(it) : std::next(it);
}

// Destroys what a test made (those still alive) and the one-shot sounds left playing.
inline void DestroyMade(TalvexGCVector<KyrelEngine::GameObject*>& made)
{
    for (KyrelEngine::GameObject* gameObject : made)
        if (KyrelEngine::Alive(gameObject))
            KyrelEngine::Object_DestroyImmediate(gameObject);
    made.clear();
    for (KyrelEngine::GameObject* shot : OneShots())
        KyrelEngine::Object_DestroyImmediate(shot);
}

// A fresh save record in memory with sound effects on and its ghost table (as every played
// record has it: a save without one is set aside when loaded), and the room's controller (never
// awake: its object stays inactive) on the holder, as the statics name them.
inline void MakeRoomState(KyrelEngine::GameObject* controllerHolder, KyrelEngine::GameObject* soundHolder)
{
    UserData* fresh = TalvexNew<UserData>();
    UserData::instance()->data = fresh->data;
    fresh->data->SEOn = true;
    fresh->data->ghostCount = TalvexArrayNewOf<int32_t>(kStoredGhostCount);
    KyrelEngine::GameObject_SetActive(controllerHolder, false);
    Main::Statics()->instance = KyrelEngine::GameObject_AddComponent<Main>(controllerHolder);
    Main::Statics()->sm = MakeToneSoundManager(soundHolder);
}
} // namespace gametest
