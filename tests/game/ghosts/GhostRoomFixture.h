#pragma once
// The ghosts' room on the live engine's manual clock (0.02 s a frame) with a seeded generator:
// test masters (35 ghosts on appear points 1 to 10), the room's state, the player rig, the
// prefabs of the ghosts listed in the resource folder and a slot loader. Shared by the ghost
// and room suites of this program (their device is the recording one).
#include <gtest/gtest.h>
#include <set>
#include <string>
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Settings/ResourceManager.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Talvex/Bindings/ScriptRuntimeServices.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "Runtime/Talvex/TalvexScript.h"
#include "game/GameNames.h"
#include "game/Ghost.h"
#include "game/InRoomGhost.h"
#include "game/JsonRecords.h"
#include "game/Main.h"
#include "game/GhostVisits.h"
#include "game/RoomHooks.h"
#include "game/RoomPhenomena.h"
#include "game/SoundManager.h"
#include "scripting/engine/Audio.h"
#include "scripting/engine/Material.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "talvex/TalvexContainers.h"
#include "tests/game/GameRoomSupport.h"
#include "tests/game/GameTestSupport.h"
#include "tests/support/AudioTestSignals.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/RecordingGfxDevice.h"

namespace ghosttest
{
namespace KE = KyrelEngine;

template<typename X>
inline void SetMasters(const std::string& json)
{
    TalvexStaticsOf<MasterStatics<X>, X>()->Masters = static_cast<TalvexArrayOf<X*>*>(JsonRecords_Read(TalvexClassOf<X>(), json.data(), json.size()));
}

// 35 ghosts standing on appear points 1 to 10 (cells 0 to 9, the rest empty), 5 hit points,
// models 0.5 above their origin; appear points along x at z 8; actions all off.
inline std::string GhostTable()
{
    std::string json = "[";
    for (int id = 1; id <= 35; ++id)
    {
        json += std::string(id > 1 ? "," : "") + "{\"id\": " + std::to_string(id) + ", \"prefabId1\": \"Ghost" + std::to_string(id) +
                "\", \"heart\": 20, \"collCenterX\": 0.1, \"collCenterY\": 0.8, \"collCenterZ\": 0.2, \"collRadius\": 0.4, \"collHeight\": 1.6, "
                "\"px\": 1, \"py\": 2, \"pz\": 3, \"rx\": 0, \"ry\": 90, \"rz\": 0, \"offsetPy\": 0.1, \"offsetPz\": 0.2, \"purgwaterOffset\": 0.5, "
                "\"HP\": 5, \"randPos\": [";
        for (int cell = 0; cell < 45; ++cell)
            json += std::string(cell > 0 ? ", " : "") + std::to_string(cell < 10 ? cell + 1 : 0);
        json += "]}";
    }
    return json + "]";
}

inline std::string AppearTable()
{
    std::string json = "[";
    for (int id = 1; id <= 12; ++id)
        json += std::string(id > 1 ? "," : "") + "{\"id\": " + std::to_string(id) + ", \"px\": " + std::to_string(id) +
                ", \"py\": 0, \"pz\": 8, \"rx\": 0, \"ry\": 180, \"rz\": 0}";
    return json + "]";
}

inline std::string ActionTable()
{
    std::string json = "[";
    for (int id = 1; id <= 35; ++id)
    {
        const std::string name = "\"Act" + std::to_string(id);
        json += std::string(id > 1 ? "," : "") + "{\"id\": " + std::to_string(id) + ", \"moveObjName\": " + name + "Move\", \"vibrationObjName\": " +
                name + "Alt\", \"inCameraComeObjName\": " + name + "Seen\", \"inCameraVibrationObjName\": " + name +
                "SeenAlt\", \"tapComeObjName\": " + name + "Angry\", \"tapVibrationObjName\": " + name + "Tap\", \"tapRunObjName\": " + name + "Run\"}";
    }
    return json + "]";
}

class GhostRoom : public gametest::GameLive
{
protected:
    void SetUp() override
    {
        gametest::GameLive::SetUp();
        SetGfxDevice(&Device());
        gametest::RegisterGameTags(110);
        SetMasters<GhostData>(GhostTable());
        SetMasters<GhostAppearData>(AppearTable());
        SetMasters<GhostActionData>(ActionTable());
        SeedScriptRandom(76);
        gametest::MakeRoomState(Make("main"), Make("sound manager"));
        Data()->girlLife = 3;
        MainStatics* room = Main::Statics();
        room->roomActionFlg = true;
        room->ofudaId = 0;
        room->girlDamageId = 0;
        room->girlDamageGhostObj = nullptr;
        m_Player = Make(GameNames::kPlayerRig);
        KE::GameObject_AddComponent<KE::CharacterController>(m_Player);
        PlacePlayer(KE::Vector3{5.0f, 0.0f, 8.0f});
        InRoomGhost::Statics()->roomList = TalvexList_New<InRoomGhost*>();
        // The slots' script, as the game's data lists it.
        static TalvexScript* const s_SlotScript = CreateTalvexScriptForClass(TalvexClassOf<InRoomGhost>());
        (void)s_SlotScript;
        MakePrefabs();
    }
    void TearDown() override
    {
        gametest::DestroyMade(m_Made);
        KE::Object_DestroyImmediate(m_Shader.back());
        m_Shader.clear();
        for (const char* name : {"ghost", "ghosts/", "prefabs/"})
            gametest::UnlistResources(name);
        gametest::GameLive::TearDown();
    }

    static ResourceManager& Resources() { return *GetResourceManagerFromContext(); }
    static StoredData* Data() { return UserData::instance()->data; }

    KE::GameObject* Make(const char* name)
    {
        KE::GameObject* made = KE::GameObject_New(TalvexStringNew(name));
        m_Made.push_back(made);
        return made;
    }
    void PlacePlayer(KE::Vector3 at) { KE::Transform_set_position(KE::GameObject_get_transform(m_Player), at); }
    KE::Vector3 PlayerPosition() { return KE::Transform_get_position(KE::GameObject_get_transform(m_Player)); }
    void SetMoved(bool moved) { Main::Statics()->instance->girlFirstMove = moved; }

    // A prefab: an active object under an inactive holder (so it neither runs nor is found by
    // name), listed in the resource folder.
    KE::GameObject* Prefab(const std::string& path, const std::string& name)
    {
        KE::GameObject* made = Make(name.c_str());
        KE::Transform_set_parent(KE::GameObject_get_transform(made), KE::GameObject_get_transform(m_Holder));
        gametest::ListAsResource(path, made);
        return made;
    }
    // A figure: a root with a box whose material carries the fading colour.
    void Figure(const std::string& name)
    {
        KE::GameObject* figure = Prefab(GameNames::kGhostModelFolder + name, name);
        KE::GameObject* body = KE::GameObject_CreatePrimitive(3);
        m_Made.push_back(body);
        KE::Object_set_name(body, TalvexStringNew("Body"));
        KE::Transform_set_parent(KE::GameObject_get_transform(body), KE::GameObject_get_transform(figure));
        KE::Renderer_set_material(KE::GameObject_GetComponent<KE::Renderer>(body), KE::Material_New(m_Shader.back()));
    }
    void MakePrefabs()
    {
        // Materials need a shader the device runs: the recording device runs program passes.
        ::Shader* native = static_cast<::Shader*>(CreateObjectByClassId(kClassID_Shader, 0, kMemBaseObject, kCreateObjectDefault));
        native->SetScript(EngineString("Shader \"Test/Ghost\" { Properties { _Color (\"Colour\", Color) = (0.2, 0.4, 0.8, 1) } SubShader { Pass { "
                                       "Program \"vp\" { SubProgram \"gles \" { \"!!GLES\" } } Program \"fp\" { SubProgram \"gles \" { \"!!GLES\" } } } } }"));
        m_Shader.push_back(static_cast<KE::Shader*>(ObjectToScriptingObject(native)));
        m_Holder = Make("prefabs");
        KE::GameObject_SetActive(m_Holder, false);
        KE::GameObject* base = Prefab(GameNames::kGhostBasePrefab, "Ghost");
        KE::GameObject_AddComponent<KE::CapsuleCollider>(base);
        KE::GameObject_AddComponent<KE::AudioSource>(base);
        KE::GameObject_AddComponent<Ghost>(base);
        KE::GameObject_set_tag(base, TalvexStringNew(GameNames::kGhostTag));
        for (int id = 1; id <= 35; ++id)
        {
            Figure("Ghost" + std::to_string(id));
            for (const char* act : {"Move", "Alt", "Seen", "SeenAlt", "Angry", "Tap", "Run"})
                Figure("Act" + std::to_string(id) + act);
        }
        for (const char* name : {GameNames::kGhostEffectA, GameNames::kGhostEffectB, GameNames::kGhostEffectC})
            Prefab(std::string("Prefabs/") + name, name);
        KE::GameObject_set_tag(Prefab(GameNames::kGhost12TapPrefab, GameNames::kGhost12TapObject), TalvexStringNew(GameNames::kGhost12CleanupTag));
    }

    // A new slot of the room that loads the ghost; its Ghost (null when none was built).
    Ghost* Load(int32_t id, bool firstAppearance, bool acts, InRoomGhost** slotOut = nullptr)
    {
        InRoomGhost* slot = KE::ScriptableObject_CreateInstance<InRoomGhost>();
        TalvexList_Add(InRoomGhost::Statics()->roomList, slot);
        slot->loadGhost(GhostData::MasterByID(id), GhostActionData::MasterByID(id), firstAppearance, acts);
        if (slotOut != nullptr)
            *slotOut = slot;
        if (!KE::Alive(slot->_ghostObj))
            return nullptr;
        m_Made.push_back(slot->_ghostObj);
        return KE::GameObject_GetComponent<Ghost>(slot->_ghostObj);
    }
    static KE::GameObject* GhostObject(Ghost* ghost) { return KE::Component_get_gameObject(ghost); }
    static KE::Transform* GhostTransform(Ghost* ghost) { return KE::Component_get_transform(ghost); }
    static KE::Vector3 GhostPosition(Ghost* ghost) { return KE::Transform_get_position(GhostTransform(ghost)); }
    static void SetGhostPosition(Ghost* ghost, KE::Vector3 at) { KE::Transform_set_position(GhostTransform(ghost), at); }
    static void SetAllCells(int32_t id, int32_t point)
    {
        TalvexArrayOf<int32_t>* cells = GhostData::MasterByID(id)->randPos;
        for (uintptr_t i = 0; i < cells->length; ++i)
            TalvexArrayAt(cells, intptr_t(i)) = point;
    }
    // The alpha of the model's box (the child of the ghost named after it).
    static float ModelAlpha(Ghost* ghost)
    {
        KE::Transform* model = KE::Transform_Find(GhostTransform(ghost), ghost->ghostData->prefabId1);
        KE::Transform* body = KE::Transform_GetChild(model, 0);
        return KE::Material_GetColor(KE::Renderer_get_material(KE::Component_GetComponent<KE::Renderer>(body)), TalvexStringNew(GameNames::kGhostColorProperty)).a;
    }
    static bool Shown(Ghost* ghost, const char* child)
    {
        KE::Transform* found = KE::Transform_Find(GhostTransform(ghost), TalvexStringNew(child));
        return found != nullptr && KE::GameObject_get_activeSelf(KE::Component_get_gameObject(found));
    }
    static std::string Name(KE::Object* object) { return object != nullptr ? TalvexStringToUtf8(KE::Object_get_name(object)) : std::string(); }
    // A door of the room: box collider, audio source and its controller.
    DoorController* MakeDoor(const char* name, float delay = 0.0f)
    {
        KE::GameObject* door = Make(name);
        KE::GameObject_set_tag(door, TalvexStringNew(GameNames::kDoorTag));
        KE::GameObject_AddComponent<KE::BoxCollider>(door);
        KE::GameObject_AddComponent<KE::AudioSource>(door);
        DoorController* controller = KE::GameObject_AddComponent<DoorController>(door);
        controller->direction = 1;
        controller->startDelay = delay;
        return controller;
    }
    // The room's tap handler: the damage, the ghost's reaction.
    static void Tap(Ghost* ghost, int32_t power)
    {
        ghost->hp -= power;
        ghost->tapAction();
        if (ghost->hp < 1 && !ghost->purging)
            ghost->purging = true;
    }

    TalvexGCVector<KE::GameObject*> m_Made;
    // The recording device, main for the whole run of this suite (its own program): the
    // materials' shader needs a device that runs it, and the renderers and cameras keep what
    // they read of it. No test reads its log, which would only grow frame after frame.
    static RecordingGfxDevice& Device()
    {
        static RecordingGfxDevice* const s_Device = []
        {
            RecordingGfxDevice* device = new RecordingGfxDevice;
            device->SetLogging(false);
            return device;
        }();
        return *s_Device;
    }
    TalvexGCVector<KE::Shader*> m_Shader;
    KE::GameObject* m_Player = nullptr;
    KE::GameObject* m_Holder = nullptr;
};
} // namespace ghosttest
