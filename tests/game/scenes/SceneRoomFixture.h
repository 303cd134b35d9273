#pragma once
// The first-appearance scenes on the ghosts' room (the live engine's manual clock, 0.02 s a
// frame): the room objects the scenes find by name, the OMEN images and the phenomenon's prefab,
// and a scene built as its prefab would be: each reference field a new object (figures with a
// box of a see-through material, sound holders with a short tone), the scene camera a root of
// its own so that its last pose can still be read after the scene destroyed itself.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "game/FirstScenes.h"
#include "platform/ios/SystemServices.h"
#include "scripting/engine/Light.h"
#include "scripting/widgetkit/WidgetKit.h"
#include "talvex/TalvexMetadata.h"
#include "tests/game/ghosts/GhostRoomFixture.h"

namespace scenetest
{
namespace KE = KyrelEngine;

struct BuiltScene
{
    KE::GameObject* root = nullptr;
    KE::TalvexBehaviour* component = nullptr;
    KE::GameObject* camera = nullptr;
    TalvexGCVector<KE::GameObject*> figures;
    TalvexGCVector<KE::GameObject*> sounds;
};

// How a played scene went.
struct SceneRun
{
    int frames = 0;          // from the frame Start ran to the one that destroyed the scene
    int sounds = 0;          // plays heard
    bool interfaceHidden = true;   // hidden on every frame before the last
};

template<typename Member>
KE::TalvexBehaviour* Add(KE::GameObject* holder)
{
    return KE::GameObject_AddComponent<Member>(holder);
}
// The members' components by ghost ID - 1.
inline KE::TalvexBehaviour* (*const kAddMember[35])(KE::GameObject*) = {&Add<FirstGhostAction1>, &Add<FirstGhostAction2>, &Add<FirstGhostAction3>, &Add<FirstGhostAction4>, &Add<FirstGhostAction5>, &Add<FirstGhostAction6>, &Add<FirstGhostAction7>, &Add<FirstGhostAction8>, &Add<FirstGhostAction9>, &Add<FirstGhostAction10>, &Add<FirstGhostAction11>, &Add<FirstGhostAction12>, &Add<FirstGhostAction13>, &Add<FirstGhostAction14>, &Add<FirstGhostAction15>, &Add<FirstGhostAction16>, &Add<FirstGhostAction17>, &Add<FirstGhostAction18>, &Add<FirstGhostAction19>, &Add<FirstGhostAction20>, &Add<FirstGhostAction21>, &Add<FirstGhostAction22>, &Add<FirstGhostAction23>, &Add<FirstGhostAction24>, &Add<FirstGhostAction25>, &Add<FirstGhostAction26>, &Add<FirstGhostAction27>, &Add<FirstGhostAction28>, &Add<FirstGhostAction29>, &Add<FirstGhostAction30>, &Add<FirstGhostAction31>, &Add<FirstGhostAction32>, &Add<FirstGhostAction33>, &Add<FirstGhostAction34>, &Add<FirstGhostAction35>};

class SceneRoom : public ghosttest::GhostRoom
{
protected:
    void SetUp() override
    {
        GhostRoom::SetUp();
        Data()->VIBEOn = true;
        for (const char* name : {GameNames::kObjectBaseIF, GameNames::kObjectHudPanel, GameNames::kHudGroupControls})
            m_Interface.push_back(Make(name));
        m_Light = Make(GameNames::kObjectRoomLight);
        KE::Light* light = KE::GameObject_AddComponent<KE::Light>(m_Light);
        KE::Light_set_intensity(light, 0.7f);
        KE::Light_set_range(light, 11.0f);
        KE::GameObject_AddComponent<LightEffect>(m_Light);
        m_Turning = Make(GameNames::kObjectTurning);
        MakeDoor(GameNames::kObjectRoomDoor);
        m_SixthDoor = KE::Component_get_gameObject(MakeDoor(GameNames::kDoorObjects[5]));
        for (const char* name : {GameNames::kObjectsBlocked[0], GameNames::kObjectsBlocked[1], GameNames::kObjectsCollider[0], GameNames::kObjectsCollider[1]})
            KE::GameObject_AddComponent<KE::BoxCollider>(Make(name));
        m_Hidden = Make(GameNames::kObjectSceneHidden);
        m_OmenParent = Make(GameNames::kObjectOmenParent);
        for (const char* omen : GameNames::kOmenImages)
            KE::GameObject_AddComponent<UITexture>(Prefab(std::string(GameNames::kImageFolder) + omen, omen));
        Prefab(GameNames::kScenePhenomenonPrefab, "PhenomenonA");
        ::AudioClip* clip = static_cast<::AudioClip*>(CreateObjectByClassId(::AudioClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        const std::vector<uint8_t> tone = audiotest::EncodeSine(440, 0.5f, 0.05);
        EXPECT_TRUE(clip->InitFromMemory(tone.data(), tone.size(), false, false, 0, 20, 0));
        m_Tone = static_cast<KE::AudioClip*>(ObjectToScriptingObject(clip));
        Main::Statics()->roomActionFlg = false;
    }
    void TearDown() override
    {
        for (const char* path : {"images/", "prefabs/phenomenon"})
            gametest::UnlistResources(path);
        GhostRoom::TearDown();
    }

    KE::GameObject* Holder(const std::string& name, KE::GameObject* parent)
    {
        KE::GameObject* made = Make(name.c_str());
        KE::Transform_set_parent(KE::GameObject_get_transform(made), KE::GameObject_get_transform(parent));
        return made;
    }
    void Sounding(KE::GameObject* holder, BuiltScene& scene)
    {
        KE::AudioSource* source = KE::GameObject_AddComponent<KE::AudioSource>(holder);
        KE::AudioSource_set_playOnAwake(source, false);
        KE::AudioSource_set_clip(source, m_Tone);
        scene.sounds.push_back(holder);
    }
    // The scene of the ghost as its prefab would hold it, not yet started (its root inactive).
    BuiltScene Build(int id)
    {
        BuiltScene scene;
        scene.root = Make(("Scene" + std::to_string(id)).c_str());
        KE::GameObject_SetActive(scene.root, false);
        scene.component = kAddMember[id - 1](scene.root);
        scene.camera = Make("SceneCamera");
        KE::Transform_set_position(KE::GameObject_get_transform(scene.camera), KE::Vector3{4.0f, -1.0f, 6.0f});
        TalvexClass* klass = TalvexObjectGetClass(scene.component);
        for (uint32_t i = 0; i < TalvexClassGetFieldCount(klass); ++i)
        {
            const TalvexField* field = TalvexClassGetField(klass, i);
            const std::string name = TalvexFieldGetName(field);
            KE::GameObject* object = nullptr;
            if (name == "sceneCamera")
                object = scene.camera;
            else if (name.rfind("figure", 0) == 0)
            {
                object = KE::GameObject_CreatePrimitive(3);
                m_Made.push_back(object);
                KE::Object_set_name(object, TalvexStringNew(name.c_str()));
                KE::Transform_set_parent(KE::GameObject_get_transform(object), KE::GameObject_get_transform(scene.root));
                KE::Renderer_set_material(KE::GameObject_GetComponent<KE::Renderer>(object), KE::Material_New(m_Shader.back()));
                scene.figures.push_back(object);
                if (scene.figures.size() == 1 && (id == 3 || id == 5 || id == 15))
                    Sounding(object, scene);
            }
            else if (name.rfind("sound", 0) == 0)
                Sounding(object = Holder(name, scene.root), scene);
            else if (name.rfind("unused", 0) == 0)
                object = Holder(name, scene.root);
            else
                continue;
            TalvexFieldSetValue(scene.component, field, &object);
        }
        return scene;
    }
    bool InterfaceShown() const
    {
        for (KE::GameObject* object : m_Interface)
            if (!KE::GameObject_get_activeSelf(object))
                return false;
        return true;
    }
    // Starts the scene and runs it to its end (at most `limit` frames): the frames it took, the
    // plays heard (a holder heard playing is stopped, so a later play counts again).
    SceneRun Run(BuiltScene& scene, int limit = 3000)
    {
        SceneRun run;
        KE::GameObject_SetActive(scene.root, true);
        while (KE::Alive(scene.root) && run.frames < limit)
        {
            liveengine::RunFrames(1);
            run.frames += 1;
            for (KE::GameObject* holder : scene.sounds)
            {
                if (!KE::Alive(holder))
                    continue;
                KE::AudioSource* source = KE::GameObject_GetComponent<KE::AudioSource>(holder);
                if (KE::AudioSource_get_isPlaying(source))
                {
                    run.sounds += 1;
                    KE::AudioSource_Stop(source);
                }
            }
            if (KE::Alive(scene.root) && InterfaceShown())
                run.interfaceHidden = false;
        }
        return run;
    }
    KE::Transform* PlayerTransform() { return KE::GameObject_get_transform(m_Player); }
    static KE::Light* RoomLight(KE::GameObject* light) { return KE::GameObject_GetComponent<KE::Light>(light); }
    static float Yaw(KE::GameObject* object) { return KE::Transform_get_eulerAngles(KE::GameObject_get_transform(object)).y; }

    TalvexGCVector<KE::GameObject*> m_Interface;
    KE::GameObject* m_Light = nullptr;
    KE::GameObject* m_Turning = nullptr;
    KE::GameObject* m_SixthDoor = nullptr;
    KE::GameObject* m_Hidden = nullptr;
    KE::GameObject* m_OmenParent = nullptr;
    KE::AudioClip* m_Tone = nullptr;
};
} // namespace scenetest
