// The widget and tween kits against plain C++, each ratio taken inside one benchmark (both
// sides in the same iterations) on the player started over the bundled data with the null
// device, without its first level:
// - BM_PanelRebuild: a panel of 200 sprite widgets (one atlas, depths 0-6) and 10 labels
//   (depth 10, "LV 1" .. "LV 10": their glyphs in the built-in font's shared atlas, so the
//   panel draws in two batches), made and drawn once before timing. Before each timed rebuild
//   (outside the timing) every widget moves by one pixel and its alpha flips between 1 and 0.5.
//   Rebuild side: UIPanel.Refresh, what the panel's LateUpdate does every frame: check every
//   widget for a change, make all quads again (one a sprite, one a glyph) and write their
//   vertices where the engine's meshes hold them (in place, once the meshes hold the panel's
//   vertices after its first frame), the changed batches measured where they lie. Plain
//   side: the same number of vertices and indices copied from a prepared array into another,
//   warmed by one pass before timing. Counters x_plain = rebuild / plain (goal: at most 3),
//   vertices = what the panel's renderers draw, batches = their count.
// - BM_PanelFade: the same with only the alphas flipping, as a panel-wide fade does: the quads
//   made keep their corners and take the new colours. Counter x_plain. No goal of its own.
// - BM_PanelRefresh: the same panel with nothing changed between frames: the check that finds
//   so (anchors, transform, colour, size, depth, sprite, text), no vertex written, nothing
//   handed to the meshes. Counter x_plain against the same plain write. No goal of its own.
// - BM_PanelGeometry: the geometry step with every quad made again (the panel's quads set into
//   the panel geometry, their vertices made, the batches written) against the same plain
//   write. Counter x_plain. No goal of its own.
// - BM_MoveTweensFrame: the Update pass of 100 running iTween.MoveTo tweens against 100 direct
//   position writes through the native Transform API, the same positions computed in C++.
//   Counter x_direct = pass / direct writes. Goal: at most 5.
#include <benchmark/benchmark.h>
#include <chrono>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Player/PlayerHost.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "Runtime/Transform/Transform.h"
#include "bench/support/BenchMain.h"
#include "scripting/engine/ObjectModel.h"
#include "substitutes/tweenkit/iTween.h"
#include "substitutes/widgetkit/WidgetDrawing.h"
#include "substitutes/widgetkit/WidgetGeometry.h"
#include "scripting/widgetkit/WidgetKit.h"
#include "talvex/TalvexChecked.h"
#include "talvex/TalvexContainers.h"
#include "talvex/TalvexRuntime.h"

namespace
{
double g_WidgetBenchClock = 0.0;
bool g_WidgetBenchStarted = false;

double WidgetBenchClock()
{
    return g_WidgetBenchClock;
}

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// The yardstick: each quad's four prepared vertices copied and its two triangles' indices written.
void PlainQuadWrite(const std::vector<widgetkit::WidgetVertex>& source, std::vector<widgetkit::WidgetVertex>& vertices, std::vector<uint16_t>& indices)
{
    const size_t quads = source.size() / 4;
    for (size_t q = 0; q < quads; ++q)
    {
        const uint16_t first = uint16_t(q * 4);
        for (int c = 0; c < 4; ++c)
            vertices[first + size_t(c)] = source[first + size_t(c)];
        const uint16_t triangle[6] = {first, uint16_t(first + 1), uint16_t(first + 2), uint16_t(first + 2), uint16_t(first + 3), first};
        for (int k = 0; k < 6; ++k)
            indices[q * 6 + size_t(k)] = triangle[k];
    }
    benchmark::DoNotOptimize(vertices.data());
    benchmark::DoNotOptimize(indices.data());
    benchmark::ClobberMemory();
}

const int kSpriteCount = 200;
const int kLabelCount = 10;
const int kTweenCount = 100;
} // namespace

void BenchSetUp()
{
    PlayerHostCallbacks callbacks;
    callbacks.selectedRenderingAPI = [] { return 0; };
    SetPlayerHostCallbacks(callbacks);
    g_WidgetBenchStarted = PlayerStartNoGraphics(KYREL_BENCH_APPLICATION_FOLDER, KYREL_BENCH_DATA_FOLDER) && PlayerStartGraphics();
    if (g_WidgetBenchStarted)
    {
        GetTimeManager().SetClock(&WidgetBenchClock);
        GetTimeManager().SetFixedDeltaTime(0.02f);
    }
}

enum PanelChange
{
    kPanelUnchanged,
    kPanelFaded,
    kPanelMoved,
};

static void RunPanelBench(benchmark::State& state, PanelChange change)
{
    if (!g_WidgetBenchStarted)
    {
        state.SkipWithError("the player did not start");
        return;
    }
    KyrelEngine::GameObject* root = KyrelEngine::GameObject_New(TalvexStringNew("UI Root"));
    KyrelEngine::GameObject_AddComponent<UIRoot>(root)->manualHeight = 480;
    KyrelEngine::GameObject* panelObject = NGUITools_AddChild(root, nullptr);
    UIPanel* panel = KyrelEngine::GameObject_AddComponent<UIPanel>(panelObject);
    KyrelEngine::GameObject* atlasObject = KyrelEngine::GameObject_New(TalvexStringNew("atlas"));
    UIAtlas* atlas = KyrelEngine::GameObject_AddComponent<UIAtlas>(atlasObject);
    Texture2D* texture = static_cast<Texture2D*>(CreateObjectByClassId(kClassID_Texture2D, 0, kMemBaseObject, kCreateObjectDefault));
    texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1);
    texture->Apply(false, false);
    atlas->texture = static_cast<KyrelEngine::Texture*>(ObjectToScriptingObject(texture));
    UIAtlas_AddSprite(atlas, TalvexStringNew("a"), 0, 0, 1, 1);
    TalvexGCVector<UIWidget*> widgets;
    for (int i = 0; i < kSpriteCount; ++i)
    {
        KyrelEngine::GameObject* child = NGUITools_AddChild(panelObject, nullptr);
        KyrelEngine::Transform_set_localPosition(KyrelEngine::GameObject_get_transform(child), KyrelEngine::Vector3{float(i % 20) * 12.0f - 120.0f, float(i / 20) * 12.0f - 60.0f, 0.0f});
        UISprite* sprite = KyrelEngine::GameObject_AddComponent<UISprite>(child);
        UISprite_set_atlas(sprite, atlas);
        UISprite_set_spriteName(sprite, TalvexStringNew("a"));
        UIWidget_set_width(sprite, 10);
        UIWidget_set_height(sprite, 10);
        UIWidget_set_depth(sprite, i % 7);
        widgets.push_back(sprite);
    }
    for (int i = 0; i < kLabelCount; ++i)
    {
        KyrelEngine::GameObject* child = NGUITools_AddChild(panelObject, nullptr);
        KyrelEngine::Transform_set_localPosition(KyrelEngine::GameObject_get_transform(child), KyrelEngine::Vector3{0.0f, float(i) * 20.0f, 0.0f});
        UILabel* label = KyrelEngine::GameObject_AddComponent<UILabel>(child);
        UILabel_set_text(label, TalvexStringNew(("LV " + std::to_string(i + 1)).c_str()));
        UIWidget_set_width(label, 80);
        UIWidget_set_height(label, 20);
        UIWidget_set_depth(label, 10);
        widgets.push_back(label);
    }
    // The labels' layouts and the panel's drawing are made once, on the first rebuild.
    UIPanel_Refresh(panel);
    const int32_t panelID = KyrelEngine::Object_GetInstanceID(panelObject);

    // The plain side: the same quads' vertices and indices written into arrays.
    const size_t quads = widgetkit::ActivePanelVertexCount(panelID) / 4;
    std::vector<widgetkit::WidgetVertex> source(quads * 4);
    for (size_t q = 0; q < quads; ++q)
        for (size_t c = 0; c < 4; ++c)
            source[q * 4 + c] = widgetkit::WidgetVertex{float(q), float(c), 0.0f, 255, 255, 255, 255, float(c & 1), float(c >> 1)};
    std::vector<widgetkit::WidgetVertex> vertices(source.size());
    std::vector<uint16_t> indices(quads * 6);
    auto plainWrite = [&] { PlainQuadWrite(source, vertices, indices); };
    plainWrite();

    double rebuild = 0.0, plain = 0.0;
    int frame = 0;
    for (auto _ : state)
    {
        // Outside the timing: what scripts did during the frame.
        if (change != kPanelUnchanged)
        {
            const float alpha = (++frame & 1) != 0 ? 0.5f : 1.0f;
            for (UIWidget* widget : widgets)
            {
                UIWidget_set_alpha(widget, alpha);
                if (change != kPanelMoved)
                    continue;
                KyrelEngine::Transform* transform = KyrelEngine::Component_get_transform(widget);
                KyrelEngine::Vector3 position = KyrelEngine::Transform_get_localPosition(transform);
                position.x += (frame & 1) != 0 ? 1.0f : -1.0f;
                KyrelEngine::Transform_set_localPosition(transform, position);
            }
        }
        const auto start = std::chrono::steady_clock::now();
        UIPanel_Refresh(panel);
        const auto middle = std::chrono::steady_clock::now();
        plainWrite();
        const auto end = std::chrono::steady_clock::now();
        rebuild += Seconds(middle - start);
        plain += Seconds(end - middle);
    }
    state.counters["x_plain"] = plain > 0.0 ? rebuild / plain : 0.0;
    state.counters["rebuild_us"] = rebuild * 1e6 / double(state.iterations());
    state.counters["plain_us"] = plain * 1e6 / double(state.iterations());
    state.counters["vertices"] = double(widgetkit::ActivePanelVertexCount(panelID));
    state.counters["batches"] = double(widgetkit::ActivePanelBatchCount(panelID));
    KyrelEngine::Object_DestroyImmediate(root);
    KyrelEngine::Object_DestroyImmediate(atlasObject);
    DestroyObjectChecked(texture);
}

// Every widget moved since the last frame: each quad made again, every vertex written and the
// batches handed to the engine's meshes.
static void BM_PanelRebuild(benchmark::State& state)
{
    RunPanelBench(state, kPanelMoved);
}
BENCHMARK(BM_PanelRebuild);

// Every widget's alpha changed: the colours written again, the batches handed over.
static void BM_PanelFade(benchmark::State& state)
{
    RunPanelBench(state, kPanelFaded);
}
BENCHMARK(BM_PanelFade);

// Nothing changed since the last frame: the check that finds so, and nothing written.
static void BM_PanelRefresh(benchmark::State& state)
{
    RunPanelBench(state, kPanelUnchanged);
}
BENCHMARK(BM_PanelRefresh);

static void BM_PanelGeometry(benchmark::State& state)
{
    // The panel's quads: 200 sprites and the labels' 36 glyphs ("LV 1" .. "LV 10").
    const int labelQuads = 36;
    const int quads = kSpriteCount + labelQuads;
    std::vector<widgetkit::WidgetQuad> source(static_cast<size_t>(quads));
    for (int q = 0; q < quads; ++q)
        source[size_t(q)] = widgetkit::WidgetQuad{{{float(q), 0, 0}, {float(q), 1, 0}, {float(q) + 1, 1, 0}, {float(q) + 1, 0, 0}}, {{0, 0}, {0, 1}, {1, 1}, {1, 0}}};
    std::vector<widgetkit::WidgetVertex> prepared(size_t(quads) * 4);
    for (int q = 0; q < quads; ++q)
        for (int c = 0; c < 4; ++c)
            prepared[size_t(q) * 4 + size_t(c)] = widgetkit::WidgetVertex{source[size_t(q)].corners[c][0], source[size_t(q)].corners[c][1], 0.0f, 255, 255, 255, 255, 0.0f, 0.0f};
    widgetkit::WidgetPanelGeometry geometry;
    geometry.Reset(size_t(kSpriteCount + kLabelCount));
    std::vector<widgetkit::WidgetBatch> batches;
    std::vector<widgetkit::WidgetVertex> vertices(size_t(quads) * 4);
    std::vector<uint16_t> indices(size_t(quads) * 6);
    const widgetkit::WidgetColour colour{1, 1, 1, 1};
    double geometry_s = 0.0, plain = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int w = 0; w < kSpriteCount; ++w)
            geometry.SetQuads(size_t(w), w % 7, 1, colour, &source[size_t(w)], 1);
        for (int l = 0; l < kLabelCount; ++l)
        {
            const int first = kSpriteCount + l * labelQuads / kLabelCount, end = kSpriteCount + (l + 1) * labelQuads / kLabelCount;
            geometry.SetQuads(size_t(kSpriteCount + l), 10, 2, colour, &source[size_t(first)], size_t(end - first));
        }
        geometry.Build(batches);
        benchmark::DoNotOptimize(batches.data());
        const auto middle = std::chrono::steady_clock::now();
        PlainQuadWrite(prepared, vertices, indices);
        const auto end = std::chrono::steady_clock::now();
        geometry_s += Seconds(middle - start);
        plain += Seconds(end - middle);
    }
    state.counters["x_plain"] = plain > 0.0 ? geometry_s / plain : 0.0;
    state.counters["geometry_us"] = geometry_s * 1e6 / double(state.iterations());
}
BENCHMARK(BM_PanelGeometry);

static void BM_MoveTweensFrame(benchmark::State& state)
{
    if (!g_WidgetBenchStarted)
    {
        state.SkipWithError("the player did not start");
        return;
    }
    TalvexGCVector<KyrelEngine::GameObject*> movers;
    std::vector<::Transform*> natives;
    TalvexArrayOf<TalvexObject*>* pairs = TalvexArrayNewOf<TalvexObject*>(6);
    TalvexArraySet(pairs, 0, static_cast<TalvexObject*>(TalvexStringNew("x")));
    TalvexArraySet(pairs, 1, TalvexBox<float>(100.0f));
    TalvexArraySet(pairs, 2, static_cast<TalvexObject*>(TalvexStringNew("time")));
    // Long enough that no tween ends during the run.
    TalvexArraySet(pairs, 3, TalvexBox<float>(1.0e9f));
    TalvexArraySet(pairs, 4, static_cast<TalvexObject*>(TalvexStringNew("easetype")));
    TalvexArraySet(pairs, 5, static_cast<TalvexObject*>(TalvexStringNew("linear")));
    TalvexHashtable* table = iTween_Hash(pairs);
    for (int i = 0; i < kTweenCount; ++i)
    {
        KyrelEngine::GameObject* go = KyrelEngine::GameObject_New(TalvexStringNew("mover"));
        movers.push_back(go);
        iTween_MoveTo(go, table);
        natives.push_back(static_cast<::GameObject*>(FindObjectById(KyrelEngine::Object_GetInstanceID(go)))->GetTransform());
    }
    BehaviourManager& manager = GetBehaviourManager();
    // Start runs before the first Update: settle it before measuring.
    manager.Update();

    double pass = 0.0, direct = 0.0;
    float t = 0.0f;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        manager.Update();
        const auto middle = std::chrono::steady_clock::now();
        t += 1.0e-9f;
        for (::Transform* transform : natives)
        {
            const Vector3f from = transform->GetPosition();
            transform->SetPosition(Vector3f(from.x + (100.0f - from.x) * t, from.y, from.z));
        }
        const auto end = std::chrono::steady_clock::now();
        pass += Seconds(middle - start);
        direct += Seconds(end - middle);
    }
    state.counters["x_direct"] = direct > 0.0 ? pass / direct : 0.0;
    state.counters["pass_us"] = pass * 1e6 / double(state.iterations());
    state.counters["direct_us"] = direct * 1e6 / double(state.iterations());
    // Proof that the pass ran the tweens: the first mover left the origin.
    state.counters["tween_x"] = KyrelEngine::Transform_get_position(KyrelEngine::GameObject_get_transform(movers[0])).x;
    for (KyrelEngine::GameObject* go : movers)
        KyrelEngine::Object_DestroyImmediate(go);
}
BENCHMARK(BM_MoveTweensFrame);
