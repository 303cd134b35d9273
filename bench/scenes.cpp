// The first-appearance scenes, on the player started over the bundled data with the null device
// (without its first level), a frame being one PlayerLoop of 0.02 s:
// - BM_OmenShowerFrame: frames of scene 27 (its timeline waiting) with twenty OMEN images
//   fading under their panel (each spawned as the shower spawns it, its dispOMEN on the scene)
//   over the images' whole life (100 frames), against the same frames of the scene without
//   them, in the same iterations. Counter x_quiet = shower frames / quiet frames. Goal: at most 1.5.
#include <benchmark/benchmark.h>
#include <chrono>
#include <string>
#include "Runtime/Player/PlayerHost.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Settings/ResourceManager.h"
#include "bench/support/BenchMain.h"
#include "game/FirstScenes.h"
#include "game/GameNames.h"
#include "game/Main.h"
#include "game/RoomPhenomena.h"
#include "game/UserData.h"
#include "scripting/engine/Audio.h"
#include "scripting/engine/Light.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/engine/Texture.h"
#include "scripting/widgetkit/WidgetKit.h"
#include "talvex/TalvexContainers.h"
#include "talvex/TalvexMetadata.h"
#include "talvex/TalvexRuntime.h"

namespace
{
namespace KE = KyrelEngine;

double g_Clock = 0.0;
bool g_Started = false;

double Clock()
{
    return g_Clock;
}

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

const int kImages = 20;
const int kImageFrames = 100;

struct Room
{
    TalvexGCVector<KE::GameObject*> made;
    KE::GameObject* Make(const char* name, KE::GameObject* parent = nullptr)
    {
        KE::GameObject* go = KE::GameObject_New(TalvexStringNew(name));
        if (parent != nullptr)
            KE::Transform_set_parent(KE::GameObject_get_transform(go), KE::GameObject_get_transform(parent));
        made.push_back(go);
        return go;
    }
};

// Scene 27 as its prefab holds it: its camera, two figures and four sound holders.
FirstGhostAction27* MakeScene(Room& room)
{
    KE::GameObject* root = room.Make("FirstGhostAction27");
    KE::GameObject_SetActive(root, false);
    FirstGhostAction27* scene = KE::GameObject_AddComponent<FirstGhostAction27>(root);
    scene->sceneCamera = room.Make("SceneCamera", root);
    scene->figure1 = room.Make("Figure1", root);
    scene->figure2 = room.Make("Figure2", root);
    for (KE::GameObject** sound : {&scene->sound1, &scene->sound2, &scene->sound3, &scene->sound4})
    {
        *sound = room.Make("Sound", root);
        KE::AudioSource_set_playOnAwake(KE::GameObject_AddComponent<KE::AudioSource>(*sound), false);
    }
    KE::GameObject_SetActive(root, true);
    return scene;
}

void Frames(int count)
{
    for (int i = 0; i < count; ++i)
    {
        g_Clock += 0.02;
        PlayerLoop();
    }
}
} // namespace

void BenchSetUp()
{
    PlayerHostCallbacks callbacks;
    callbacks.selectedRenderingAPI = [] { return 0; };
    SetPlayerHostCallbacks(callbacks);
    g_Started = PlayerStartNoGraphics(KYREL_BENCH_APPLICATION_FOLDER, KYREL_BENCH_DATA_FOLDER) && PlayerStartGraphics();
    if (g_Started)
    {
        GetTimeManager().SetClock(&Clock);
        GetTimeManager().SetFixedDeltaTime(0.02f);
    }
}

static void BM_OmenShowerFrame(benchmark::State& state)
{
    if (!g_Started)
    {
        state.SkipWithError("the player did not start");
        return;
    }
    Room room;
    UserData::instance()->data->SEOn = false;
    KE::GameObject* controller = room.Make("Main");
    KE::GameObject_SetActive(controller, false);
    Main::Statics()->instance = KE::GameObject_AddComponent<Main>(controller);
    KE::GameObject_AddComponent<KE::CharacterController>(room.Make(GameNames::kPlayerRig));
    for (const char* name : {GameNames::kObjectBaseIF, GameNames::kObjectHudPanel, GameNames::kHudGroupControls})
        room.Make(name);
    KE::GameObject* light = room.Make(GameNames::kObjectRoomLight);
    KE::GameObject_AddComponent<KE::Light>(light);
    KE::GameObject_AddComponent<LightEffect>(light);
    // The images' panel under an interface root, and the two images (a texture widget each).
    KE::GameObject* uiRoot = room.Make("UI Root");
    KE::GameObject_AddComponent<UIRoot>(uiRoot);
    KE::GameObject* parent = room.Make(GameNames::kObjectOmenParent, uiRoot);
    KE::GameObject_AddComponent<UIPanel>(parent);
    KE::GameObject* holder = room.Make("prefabs");
    KE::GameObject_SetActive(holder, false);
    TalvexGCVector<KE::GameObject*> prefabs;
    for (const char* omen : GameNames::kOmenImages)
    {
        KE::GameObject* image = room.Make(omen, holder);
        UITexture* widget = KE::GameObject_AddComponent<UITexture>(image);
        UIWidget_set_width(widget, 240);
        UIWidget_set_height(widget, 160);
        UIWidget_set_alpha(widget, 0.0f);
        UITexture_set_mainTexture(widget, KE::Texture2D_New(16, 16));
        prefabs.push_back(image);
    }
    double shower = 0.0, quiet = 0.0;
    for (auto _ : state)
    {
        // A new scene, in its first light wait; the iteration's 4 s end well before its own
        // shower (8.8 s in).
        FirstGhostAction27* scene = MakeScene(room);
        Frames(2);
        for (int i = 0; i < kImages; ++i)
        {
            auto* image = TalvexCast<KE::GameObject>(KE::Object_Instantiate(prefabs[size_t(i % 2)]));
            KE::Transform* transform = KE::GameObject_get_transform(image);
            KE::Transform_set_parent(transform, KE::GameObject_get_transform(parent));
            KE::Transform_set_localPosition(transform, KE::Vector3{float(i * 40 - 400), float(i * 20 - 200), 0.0f});
            KE::Transform_set_localScale(transform, KE::Vector3{2.0f, 2.0f, 2.0f});
            KE::TalvexBehaviour_StartCoroutine_Auto(scene, FirstScene_dispOMEN(scene, image).GetEnumerator());
        }
        const auto start = std::chrono::steady_clock::now();
        Frames(kImageFrames + 1);
        const auto middle = std::chrono::steady_clock::now();
        Frames(kImageFrames + 1);
        const auto end = std::chrono::steady_clock::now();
        shower += Seconds(middle - start);
        quiet += Seconds(end - middle);
        KE::Object_DestroyImmediate(KE::Component_get_gameObject(scene));
    }
    state.counters["x_quiet"] = quiet > 0.0 ? shower / quiet : 0.0;
    state.counters["shower_us"] = shower * 1e6 / double(state.iterations() * (kImageFrames + 1));
    state.counters["quiet_us"] = quiet * 1e6 / double(state.iterations() * (kImageFrames + 1));
    for (KE::GameObject* go : room.made)
        if (KE::Object_op_Implicit(go))
            KE::Object_DestroyImmediate(go);
}
BENCHMARK(BM_OmenShowerFrame);
