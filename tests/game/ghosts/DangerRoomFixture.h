#pragma once
// The ghosts' room with what the girl's life, the phenomena and the windows need: the heart,
// panel, scare and pickup prefabs, the death cry and game-over clips as resources, the message
// and heal masters, and a started room controller (awake on a free-play save, its references
// made, its sound manager the tone one).
#include <gtest/gtest.h>
#include <string>
#include "game/GameNames.h"
#include "game/Main.h"
#include "game/Pickups.h"
#include "game/UIMain.h"
#include "scripting/engine/Animation.h"
#include "scripting/engine/Camera.h"
#include "scripting/widgetkit/WidgetKit.h"
#include "tests/game/ghosts/GhostRoomFixture.h"
#include "tests/support/InternalCallDoubles.h"

namespace ghosttest
{
// The death camera's plays (the legacy animation's calls are doubles here).
inline int& DeathCameraPlays()
{
    static int s_Plays = 0;
    return s_Plays;
}
inline bool CountDeathCameraPlay(TalvexObject*, int32_t)
{
    ++DeathCameraPlays();
    return true;
}

class DangerRoom : public GhostRoom
{
protected:
    void SetUp() override
    {
        GhostRoom::SetUp();
        SetMasters<MessageData>("[{\"id\": 192, \"speeker\": 1, \"text\": \"points\"}, {\"id\": 194, \"speeker\": 1, \"text\": \"arrow offer\"}, "
                                "{\"id\": 195, \"speeker\": 1, \"text\": \"talisman offer\"}, {\"id\": 196, \"speeker\": 2, \"text\": \"talisman\"}, "
                                "{\"id\": 213, \"speeker\": 1, \"text\": \"running\"}, {\"id\": 214, \"speeker\": 1, \"text\": \"flying\"}, "
                                "{\"id\": 215, \"speeker\": 1, \"text\": \"no ghost\"}, {\"id\": 216, \"speeker\": 3, \"text\": \"thanks\"}]");
        SetMasters<HealItemData>("[{\"id\": 1, \"x\": -1.5, \"y\": 0.3, \"z\": 2.5}, {\"id\": 2, \"x\": 1.5, \"y\": 0.3, \"z\": 3.0}]");
        KE::GameObject* heart = Prefab(GameNames::kHeart, "Heart");
        KE::GameObject_set_tag(heart, TalvexStringNew(GameNames::kHeart));
        KE::GameObject_AddComponent<UISprite>(heart);
        Prefab(GameNames::kGameOverPanelPrefab, "GameOverPanel");
        for (const char* path : {GameNames::kDeathCryClip, GameNames::kGameOverMusicClip})
            gametest::ListAsResource(path, TalvexDictionary_get_Item(Main::Statics()->sm->clip, TalvexStringNew(GameNames::kSprayerSound)));
        Main::Statics()->instance->healItemStatus = TalvexArrayNewOf<int32_t>(3);
        UIMain::Statics()->tutoFlg = false;
        m_Doubles.Install<"KyrelEngine.Animation::PlayDefaultAnimation">(&CountDeathCameraPlay);
        DeathCameraPlays() = 0;
    }
    void TearDown() override
    {
        StopRoom();
        for (const char* name : {"heart", "sounds/"})
            gametest::UnlistResources(name);
        GhostRoom::TearDown();
    }

    // A free-play save (level 0, life 5 of 5, no visit due), then the room controller started on
    // it; the first second of protection is still running.
    Main* StartRoom()
    {
        StopRoom();
        StoredData* data = Data();
        data->tutoProgress = kStepFreePlay;
        data->ghostCount = TalvexArrayNewOf<int32_t>(kStoredGhostCount);
        data->debutGhostIds = TalvexList_New<int32_t>();
        data->firstMovieIds = TalvexList_New<int32_t>();
        data->nextGhostCommingTime = int64_t(1) << 60;
        data->maxGirlLife = 5;
        data->girlLife = 5;
        data->SEOn = true;
        data->BGMOn = true;
        UserData::Save();
        SoundManager* tones = Main::Statics()->sm;
        KE::GameObject* holder = Make("Main");
        KE::GameObject_SetActive(holder, false);
        Main* main = KE::GameObject_AddComponent<Main>(holder);
        main->mainCamera = Camera("main camera");
        KE::GameObject_AddComponent<KE::AudioSource>(KE::Component_get_gameObject(main->mainCamera));
        KE::GameObject_AddComponent<KE::Animation>(KE::Component_get_gameObject(main->mainCamera));
        main->itemCamera = Camera("item camera");
        main->dictCamera = Camera("dict camera");
        main->exchangeCamera = Camera("exchange camera");
        main->uiCamera = Camera("ui camera");
        main->lvLabel = Label("lv");
        main->pointLabel = Label("points");
        main->nextPointLabel = Label("next");
        main->maxLvLabel = Label("max");
        main->attackPointLabel = Label("attack");
        main->nextLvObj = Make("next lv");
        main->attackPointObj = Make("attack point");
        main->sakulifeAnchor = Make("anchor");
        main->damageRedImage = Make("damage red");
        main->UIRoot = Make("ui root");
        main->maxLifeTable = Table(5);
        // No heal pickup chance comes up by itself.
        main->healItemAppearTIme = Table(1 << 30);
        main->attackPointTable = Table(1);
        KE::GameObject_SetActive(holder, true);
        liveengine::RunFrames(1);
        Main::Statics()->sm = tones;
        KE::AudioSource_Play(KE::Component_GetComponent<KE::AudioSource>(main->mainCamera));
        m_Room = holder;
        return main;
    }
    void StopRoom()
    {
        if (m_Room != nullptr && KE::Alive(m_Room))
            KE::Object_DestroyImmediate(m_Room);
        m_Room = nullptr;
        Main::Statics()->girlDamageId = 0;
        Main::Statics()->girlDamageGhostObj = nullptr;
    }
    // An attack handed over by a ghost, as the ghost hands it.
    static void Hit(int32_t ghostId) { Main::Statics()->girlDamageId = ghostId; }

    static TalvexArrayOf<int32_t>* Table(int32_t value)
    {
        TalvexArrayOf<int32_t>* table = TalvexArrayNewOf<int32_t>(99);
        for (int32_t level = 0; level < 99; ++level)
            TalvexArraySet(table, level, value);
        return table;
    }
    KE::Camera* Camera(const char* name) { return KE::GameObject_AddComponent<KE::Camera>(Make(name)); }
    UILabel* Label(const char* name) { return KE::GameObject_AddComponent<UILabel>(Make(name)); }

    KE::GameObject* m_Room = nullptr;
    InternalCallDoubles m_Doubles;
};
} // namespace ghosttest
