// The room's HUD and controller, on the player started over the bundled data with the null
// device (without its first level), the game's prefabs made in memory and listed in the
// resource folder, the free-play save in a folder of the build's disk:
// - BM_BanishWithTenFires: UIMain.purganceAction on a ghost met for the first time and worth
//   100 points (10 fires, both of its saves) against two UserData.Save calls, in the same
//   iterations. Counter x_saves = banish / two saves. Goal: at most 1.5.
// - BM_FreePlayUpdate: the Update of Main and of UIMain in free play (labels, the one-second
//   cycle with its visit scan over 7 present ghosts, tilt, marks, movement, the level-up check)
//   against two empty script Updates, each called by name through the runtime. Counter x_empty.
//   Goal: at most 20.
// - BM_HeartRow: Main.updateSakuLifeImage with 10 hearts of life 6 (the old row gone) against
//   adding the 10 heart prefabs directly under the anchor, in the same iterations. Counter
//   x_direct. Goal: at most 1.5.
// - BM_GhostDictReload: UIDict.ghostDictReload of the 36 slots with every ghost met (the last
//   reload's 108 plates and models there to be removed: its number plate, name plate and model
//   under each slot) against instantiating the same 108 objects and parenting them under the
//   slots directly (the old ones removed untimed), in the same iterations. Counter x_direct
//   (the reload over the last one's objects, as every entry but the first runs it). Goal: at
//   most 1.5. Counter x_fresh: the first entry's reload, into empty slots, against the same.
//   After each timed part the delayed calls run untimed, as the frame after it runs them.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Player/DelayedCallManager.h"
#include "Runtime/Player/PlayerHost.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Settings/ResourceManager.h"
#include "bench/support/BenchMain.h"
#include "game/Fire.h"
#include "game/GameNames.h"
#include "game/Ghost.h"
#include "game/InRoomGhost.h"
#include "game/JsonRecords.h"
#include "game/Main.h"
#include "game/RoomHooks.h"
#include "game/SaveFixtures.h"
#include "game/SoundManager.h"
#include "game/UIDict.h"
#include "game/UIMain.h"
#include "game/UserData.h"
#include "platform/ios/PlatformInfo.h"
#include "scripting/engine/Mesh.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/widgetkit/WidgetKit.h"
#include "talvex/TalvexContainers.h"
#include "talvex/TalvexRuntime.h"
#include "talvex/corlib/Dictionary.h"
#include "tools/lib/GameMasterTexts.h"

// The yardstick: a script whose Update does nothing.
struct BenchRoomIdle : KyrelEngine::TalvexBehaviour
{
    TALVEX_OBJECT(BenchRoomIdle);
};

namespace
{
void BenchRoomIdle_Update(BenchRoomIdle*) {}
} // namespace

TALVEX_CLASS(BenchRoomIdle, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "Bench", "BenchRoomIdle", kTalvexTypeAttrPublic)
{
    TALVEX_METHOD("Update", BenchRoomIdle_Update, kTalvexMethodPrivate);
}

namespace
{
namespace KE = KyrelEngine;

double g_Clock = 0.0;
bool g_Started = false;
std::string g_Folder;

double Clock()
{
    return g_Clock;
}

int SilentConsole(int, const char*, va_list)
{
    return 0;
}

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

void Advance()
{
    g_Clock += 1.0 / 30.0;
    GetTimeManager().Update();
}

// The delayed calls a frame runs after its updates (the destruction Object.Destroy asked for
// among them), so that they do not pile up over the iterations as no frame would let them.
void StepDelayedCalls()
{
    GetDelayedCallManager().RunDelayedCalls(kRunDynamicFrameRate);
}

template<typename X>
void LoadMasters(const std::string& json)
{
    TalvexStaticsOf<MasterStatics<X>, X>()->Masters = static_cast<TalvexArrayOf<X*>*>(JsonRecords_Read(TalvexClassOf<X>(), json.data(), json.size()));
}

// A prefab: an object under an inactive holder, listed in the resource folder by its path.
KE::GameObject* Prefab(KE::GameObject* holder, const char* path)
{
    KE::GameObject* made = KE::GameObject_New(TalvexStringNew("prefab"));
    KE::Transform_set_parent(KE::GameObject_get_transform(made), KE::GameObject_get_transform(holder));
    std::string lower = path;
    for (char& c : lower)
        c = char(tolower(static_cast<unsigned char>(c)));
    PPtr<Object> entry;
    entry.SetInstanceID(KE::Object_GetInstanceID(made));
    GetResourceManagerFromContext()->AddPath(EngineString(lower.c_str()), entry);
    return made;
}

struct Room
{
    TalvexGCVector<KE::GameObject*> made;
    Main* main = nullptr;
    UIMain* hud = nullptr;
    KE::GameObject* layer = nullptr;

    KE::GameObject* Make(const char* name)
    {
        KE::GameObject* go = KE::GameObject_New(TalvexStringNew(name));
        made.push_back(go);
        return go;
    }
    UILabel* Label() { return KE::GameObject_AddComponent<UILabel>(Make("label")); }

    // False (the benchmark skipped) when the player did not start.
    bool Start(benchmark::State& state)
    {
        if (!g_Started)
            state.SkipWithError("the player did not start");
        else
            Build();
        return g_Started;
    }
    // The room's objects as the scene holds them; controller and HUD on inactive objects, so
    // only the calls timed here run them.
    void Build()
    {
        KE::GameObject* holder = Make("prefabs");
        KE::GameObject_SetActive(holder, false);
        for (const char* path : {GameNames::kSprayEffectPrefab, GameNames::kBanishEffectPrefab})
            Prefab(holder, path);
        KE::GameObject* fire = Prefab(holder, GameNames::kFirePrefab);
        KE::GameObject_AddComponent<Fire>(fire);
        layer = Make(GameNames::kObjectFireLayer);
        KE::GameObject_SetActive(layer, true);
        KE::GameObject* player = Make(GameNames::kPlayerRig);
        KE::GameObject_AddComponent<KE::CharacterController>(player);
        KE::GameObject* camera = Make("camera");
        KE::Transform_set_parent(KE::GameObject_get_transform(camera), KE::GameObject_get_transform(player));
        KE::GameObject* controller = Make("Main");
        KE::GameObject_SetActive(controller, false);
        main = KE::GameObject_AddComponent<Main>(controller);
        Main_Statics()->instance = main;
        Main_Statics()->roomActionFlg = true;
        Main_Statics()->innerScene = 0;
        main->userData = UserData_get_instance();
        main->lvLabel = Label();
        main->pointLabel = Label();
        main->nextPointLabel = Label();
        main->maxLvLabel = Label();
        main->attackPointLabel = Label();
        main->nextLvObj = Make("next");
        main->attackPointObj = Make("attack");
        KE::GameObject* sound = Make("sound manager");
        KE::GameObject_SetActive(sound, false);
        SoundManager* manager = KE::GameObject_AddComponent<SoundManager>(sound);
        manager->clip = TalvexDictionary_New<TalvexString*, KE::AudioClip*>();
        Main_Statics()->sm = manager;
        KE::GameObject* screen = Make("screen");
        KE::GameObject_SetActive(screen, false);
        hud = KE::GameObject_AddComponent<UIMain>(screen);
        hud->userData = UserData_get_instance();
        hud->con = KE::GameObject_GetComponent<KE::CharacterController>(player);
        hud->maincamera = camera;
        for (KE::GameObject** mark : {&hud->movePlus, &hud->moveArrow, &hud->RightBG, &hud->RightBGRed, &hud->lockIcon, &hud->lockOff, &hud->hamayaObject})
            *mark = Make("mark");
        hud->LevelUpSign = Make("level up");
        KE::Transform_set_parent(KE::GameObject_get_transform(Make(GameNames::kObjectLevelUpHint)), KE::GameObject_get_transform(hud->LevelUpSign));
        // Seven ghosts in the room's slots (their own scripts off: only the visit scan reads them).
        InRoomGhost_Statics()->roomList = TalvexList_New<InRoomGhost*>();
        for (int32_t id = 1; id <= 7; ++id)
        {
            KE::GameObject* ghost = Make("Ghost");
            Ghost* script = KE::GameObject_AddComponent<Ghost>(ghost);
            KE::Behaviour_set_enabled(script, false);
            script->ghostId = id;
            InRoomGhost* slot = KE::ScriptableObject_CreateInstance<InRoomGhost>();
            slot->_ghostObj = ghost;
            TalvexList_Add(InRoomGhost_Statics()->roomList, slot);
        }
    }
    void Destroy()
    {
        for (KE::GameObject* go : made)
            if (KE::Object_op_Implicit(go))
                KE::Object_DestroyImmediate(go);
        made.clear();
    }
};

void ClearLayer(KE::GameObject* layer)
{
    KE::Transform* transform = KE::GameObject_get_transform(layer);
    while (KE::Transform_get_childCount(transform) > 0)
        KE::Object_DestroyImmediate(KE::Component_get_gameObject(KE::Transform_GetChild(transform, 0)));
}
} // namespace

void BenchSetUp()
{
    PlayerHostCallbacks callbacks;
    callbacks.selectedRenderingAPI = [] { return 0; };
    SetPlayerHostCallbacks(callbacks);
    g_Started = PlayerStartNoGraphics(KYREL_BENCH_APPLICATION_FOLDER, KYREL_BENCH_DATA_FOLDER) && PlayerStartGraphics();
    if (!g_Started)
        return;
    GetTimeManager().SetClock(&Clock);
    // On the disk the build is on: a memory file system would measure no flush at all.
    char pattern[] = "kyrel-bench-room-XXXXXX";
    if (mkdtemp(pattern) != nullptr)
        g_Folder = std::filesystem::current_path().string() + "/" + pattern;
    SetDocumentsPath(g_Folder);
    SetConsolePrintCallback(&SilentConsole);
    SaveFixtures_WriteFreePlay();
    const std::vector<std::string> masters = GameMasterTexts();
    LoadMasters<GhostData>(masters[0]);
    LoadMasters<GhostAppearData>(masters[1]);
    LoadMasters<GhostActionData>(masters[2]);
}

void BenchTearDown()
{
    SetConsolePrintCallback(nullptr);
    std::filesystem::remove_all(g_Folder);
    SetDocumentsPath("");
}

static void BM_BanishWithTenFires(benchmark::State& state)
{
    Room room;
    if (!room.Start(state))
        return;
    StoredData* data = UserData_get_instance()->data;
    data->SEOn = false;
    GhostData_MasterByID(18)->heart = 100;
    KE::GameObject* ghostObject = room.Make("Ghost");
    Ghost* ghost = KE::GameObject_AddComponent<Ghost>(ghostObject);
    KE::Behaviour_set_enabled(ghost, false);
    ghost->ghostId = 18;
    ghost->firstAppearance = true;
    double banish = 0.0, saves = 0.0;
    for (auto _ : state)
    {
        TalvexList_Remove(data->debutGhostIds, 18);
        const auto start = std::chrono::steady_clock::now();
        UIMain_purganceAction(room.hud, ghostObject);
        const auto middle = std::chrono::steady_clock::now();
        UserData_Save();
        UserData_Save();
        const auto end = std::chrono::steady_clock::now();
        banish += Seconds(middle - start);
        saves += Seconds(end - middle);
        state.PauseTiming();
        ClearLayer(room.layer);
        state.ResumeTiming();
    }
    state.counters["x_saves"] = saves > 0.0 ? banish / saves : 0.0;
    state.counters["banish_us"] = banish * 1e6 / double(state.iterations());
    state.counters["saves_us"] = saves * 1e6 / double(state.iterations());
    room.Destroy();
}
BENCHMARK(BM_BanishWithTenFires)->Unit(benchmark::kMicrosecond);

static void BM_FreePlayUpdate(benchmark::State& state)
{
    Room room;
    if (!room.Start(state))
        return;
    StoredData* data = UserData_get_instance()->data;
    data->tutoProgress = 999;
    data->inRoomGhostCount = 7;
    data->nextGhostCommingTime = int64_t(1) << 60;
    room.main->maxLifeTable = TalvexArrayNewOf<int32_t>(99);
    KE::GameObject* idleHolder = room.Make("idle");
    KE::GameObject_SetActive(idleHolder, false);
    BenchRoomIdle* idle[2] = {KE::GameObject_AddComponent<BenchRoomIdle>(idleHolder), KE::GameObject_AddComponent<BenchRoomIdle>(idleHolder)};
    const TalvexMethod* mainUpdate = TalvexClassGetMethodFromName(TalvexClassOf<Main>(), "Update", 0);
    const TalvexMethod* hudUpdate = TalvexClassGetMethodFromName(TalvexClassOf<UIMain>(), "Update", 0);
    const TalvexMethod* idleUpdate = TalvexClassGetMethodFromName(TalvexClassOf<BenchRoomIdle>(), "Update", 0);
    double game = 0.0, empty = 0.0;
    for (auto _ : state)
    {
        Advance();
        const auto start = std::chrono::steady_clock::now();
        TalvexRuntimeInvoke(mainUpdate, room.main, nullptr, nullptr);
        TalvexRuntimeInvoke(hudUpdate, room.hud, nullptr, nullptr);
        const auto middle = std::chrono::steady_clock::now();
        TalvexRuntimeInvoke(idleUpdate, idle[0], nullptr, nullptr);
        TalvexRuntimeInvoke(idleUpdate, idle[1], nullptr, nullptr);
        const auto end = std::chrono::steady_clock::now();
        game += Seconds(middle - start);
        empty += Seconds(end - middle);
    }
    state.counters["x_empty"] = empty > 0.0 ? game / empty : 0.0;
    state.counters["game_us"] = game * 1e6 / double(state.iterations());
    state.counters["empty_us"] = empty * 1e6 / double(state.iterations());
    room.Destroy();
}
BENCHMARK(BM_FreePlayUpdate)->Unit(benchmark::kMicrosecond);

static void BM_HeartRow(benchmark::State& state)
{
    Room room;
    if (!room.Start(state))
        return;
    if (FindTagIndex(GameNames::kHeart) < 0)
        RegisterTag(TagManager::kFirstUserTag + 200, GameNames::kHeart);
    KE::GameObject* holder = room.Make("hearts");
    KE::GameObject_SetActive(holder, false);
    KE::GameObject* heart = Prefab(holder, GameNames::kHeart);
    KE::GameObject_set_tag(heart, TalvexStringNew(GameNames::kHeart));
    // Its sprites come from an atlas of its own, as in the game's data.
    UIAtlas* atlas = KE::GameObject_AddComponent<UIAtlas>(holder);
    UIAtlas_AddSprite(atlas, TalvexStringNew(GameNames::kHeartSprite), 0, 0, 16, 16);
    UIAtlas_AddSprite(atlas, TalvexStringNew(GameNames::kHeartEmptySprite), 16, 0, 16, 16);
    UISprite_set_atlas(KE::GameObject_AddComponent<UISprite>(heart), atlas);
    room.main->sakulifeAnchor = room.Make("anchor");
    StoredData* data = UserData_get_instance()->data;
    data->maxGirlLife = 10;
    data->girlLife = 6;
    double row = 0.0, direct = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        Main_updateSakuLifeImage(room.main);
        const auto middle = std::chrono::steady_clock::now();
        state.PauseTiming();
        ClearLayer(room.main->sakulifeAnchor);
        state.ResumeTiming();
        const auto before = std::chrono::steady_clock::now();
        for (int i = 0; i < 10; ++i)
            benchmark::DoNotOptimize(NGUITools_AddChild(room.main->sakulifeAnchor, heart));
        const auto end = std::chrono::steady_clock::now();
        row += Seconds(middle - start);
        direct += Seconds(end - before);
        state.PauseTiming();
        ClearLayer(room.main->sakulifeAnchor);
        state.ResumeTiming();
    }
    state.counters["x_direct"] = direct > 0.0 ? row / direct : 0.0;
    state.counters["row_us"] = row * 1e6 / double(state.iterations());
    room.Destroy();
}
BENCHMARK(BM_HeartRow)->Unit(benchmark::kMicrosecond);

static void BM_GhostDictReload(benchmark::State& state)
{
    Room room;
    if (!room.Start(state))
        return;
    KE::GameObject* holder = room.Make("dictionary prefabs");
    KE::GameObject_SetActive(holder, false);
    KE::GameObject* text = Prefab(holder, GameNames::kDictTextPrefab);
    KE::GameObject_AddComponent<KE::TextMesh>(text);
    // Every record's model: a figure with one part under it, as the game's are.
    TalvexArrayOf<GhostData*>* records = GhostData_get_Masters();
    std::vector<KE::GameObject*> models(37, nullptr);
    for (uintptr_t i = 0; i < records->length; ++i)
    {
        GhostData* record = TalvexArrayGet(records, intptr_t(i));
        if (record->id < 1 || record->id > 36 || record->dictPrefab == nullptr)
            continue;
        const std::string path = std::string(GameNames::kDictModelFolder) + TalvexStringToUtf8(record->dictPrefab);
        KE::GameObject* model = Prefab(holder, path.c_str());
        KE::Transform_set_parent(KE::GameObject_get_transform(KE::GameObject_New(TalvexStringNew("part"))), KE::GameObject_get_transform(model));
        models[size_t(record->id)] = model;
    }
    std::vector<KE::Transform*> slots;
    for (int n = 1; n <= 36; ++n)
    {
        char name[16];
        snprintf(name, sizeof(name), "%s%02d", GameNames::kDictSlotPrefix, n);
        KE::GameObject* slot = room.Make(name);
        KE::GameObject_SetActive(slot, true);
        slots.push_back(KE::GameObject_get_transform(slot));
    }
    StoredData* data = UserData_get_instance()->data;
    data->debutGhostIds = TalvexList_New<int32_t>();
    for (int32_t id = 1; id <= 36; ++id)
        TalvexList_Add(data->debutGhostIds, id);
    KE::GameObject* screen = room.Make("dictionary screen");
    KE::GameObject_SetActive(screen, false);
    UIDict* dict = KE::GameObject_AddComponent<UIDict>(screen);
    dict->userData = UserData_get_instance();
    dict->compText = room.Label();
    dict->bouqut = room.Make("bouquet");
    const auto clearSlots = [&slots] {
        for (KE::Transform* slot : slots)
            while (KE::Transform_get_childCount(slot) > 0)
                KE::Object_DestroyImmediate(KE::Component_get_gameObject(KE::Transform_GetChild(slot, 0)));
    };
    UIDict_ghostDictReload(dict);
    double reload = 0.0, fresh = 0.0, direct = 0.0;
    for (auto _ : state)
    {
        // The last reload's plates and models are there, as on every entry but the first.
        const auto start = std::chrono::steady_clock::now();
        UIDict_ghostDictReload(dict);
        const auto middle = std::chrono::steady_clock::now();
        state.PauseTiming();
        Advance();
        StepDelayedCalls();
        clearSlots();
        state.ResumeTiming();
        // The first entry's: every slot empty.
        const auto freshStart = std::chrono::steady_clock::now();
        UIDict_ghostDictReload(dict);
        const auto freshEnd = std::chrono::steady_clock::now();
        state.PauseTiming();
        StepDelayedCalls();
        clearSlots();
        state.ResumeTiming();
        const auto before = std::chrono::steady_clock::now();
        for (int n = 1; n <= 36; ++n)
        {
            KE::Transform* slot = slots[size_t(n - 1)];
            for (KE::GameObject* prefab : {text, text, models[size_t(n)]})
            {
                if (prefab == nullptr)
                    continue;
                KE::GameObject* made = TalvexCast<KE::GameObject>(KE::Object_Instantiate(prefab));
                KE::Transform_set_parent(KE::GameObject_get_transform(made), slot);
                benchmark::DoNotOptimize(made);
            }
        }
        const auto end = std::chrono::steady_clock::now();
        reload += Seconds(middle - start);
        fresh += Seconds(freshEnd - freshStart);
        direct += Seconds(end - before);
        state.PauseTiming();
        StepDelayedCalls();
        clearSlots();
        UIDict_ghostDictReload(dict);
        Advance();
        state.ResumeTiming();
    }
    state.counters["x_direct"] = direct > 0.0 ? reload / direct : 0.0;
    state.counters["x_fresh"] = direct > 0.0 ? fresh / direct : 0.0;
    state.counters["reload_us"] = reload * 1e6 / double(state.iterations());
    state.counters["fresh_us"] = fresh * 1e6 / double(state.iterations());
    state.counters["direct_us"] = direct * 1e6 / double(state.iterations());
    clearSlots();
    room.Destroy();
}
BENCHMARK(BM_GhostDictReload)->Unit(benchmark::kMicrosecond);
