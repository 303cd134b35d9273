// Canvases on the tests' recording device with its logging off: 1,000 quads over 8 materials.
//
//   BM_CanvasPrepareAfterColourChange   one renderer's colour changes, then
//                                       Canvas::PrepareForRender (the changed renderer synced,
//                                       entries sorted and split, the batched mesh filled)
//   BM_FillBatchedMesh                  FillBatchedMesh of the same batches alone
//   goal: the preparation at most 1.5 times the fill (counter x_of_fill, same iterations)
//
//   BM_UnchangedCanvasFrame             Canvas::DrawOverlay of the unchanged canvas (the empty
//                                       sync, then its batches drawn)
//   BM_DrawBatchesDirectly              the same batches drawn with DrawBatch alone
//   goal: the frame at most 1.2 times the direct draw (counter x_of_direct)
#include <benchmark/benchmark.h>
#include <chrono>
#include <vector>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "bench/support/BenchMain.h"
#include "bench/support/BenchObjects.h"
#include "tests/support/RecordingGfxDevice.h"

namespace
{
typedef std::chrono::steady_clock UIBenchClock;
const int kUIQuads = 1000;
const int kUIMaterials = 8;
RecordingGfxDevice* s_UIDevice = nullptr;
Canvas* s_Canvas = nullptr;
std::vector<UI::CanvasRenderer*> s_UIRenderers;

double UIBenchSeconds(UIBenchClock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Leaves s_Canvas prepared and s_UIRenderers in quad order. It needs the device and the shader
// system, so BenchSetUp calls it last.
void BuildUIBenchCanvas()
{
    Shader* shader = static_cast<Shader*>(CreateObjectByClassId(Shader::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    shader->SetScript(EngineString("Shader \"Bench/UI\" { SubShader { ZWrite Off Blend SrcAlpha OneMinusSrcAlpha"
                                   " Pass { Program \"vp\" { SubProgram \"gles \" { \"!!GLES\" } }"
                                   " Program \"fp\" { SubProgram \"gles \" { \"!!GLES\" } } } } }"));
    std::vector<Material*> materials;
    for (int i = 0; i < kUIMaterials; ++i)
        materials.push_back(Material::CreateMaterial(*shader, 0));

    GameObject& canvasObject = MakeBenchGameObject(Vector3f(0, 0, 0));
    s_Canvas = static_cast<Canvas*>(&AddBenchComponent(canvasObject, Canvas::kClassID));
    s_Canvas->SetRenderMode(Canvas::kScreenSpaceOverlay);
    // A grid of 40 x 25 quads of 10 x 10, the materials in stripes of overlapping rows.
    for (int i = 0; i < kUIQuads; ++i)
    {
        GameObject& element = MakeBenchGameObject(Vector3f(0, 0, 0));
        element.GetTransform()->SetParent(canvasObject.GetTransform(), kLocalPositionStays);
        UI::CanvasRenderer& renderer = static_cast<UI::CanvasRenderer&>(AddBenchComponent(element, UI::CanvasRenderer::kClassID));
        // Quad 41 lands in column 1 of row 1, at (10, 10); the whole grid covers 400 by 250.
        const float x = float(i % 40) * 10.0f;
        const float y = float(i / 40) * 10.0f;
        const float corners[4][2] = {{x, y}, {x, y + 10}, {x + 10, y + 10}, {x + 10, y}};
        UIVertex vertices[4] = {};
        for (int c = 0; c < 4; ++c)
        {
            vertices[c].position = Vector3f(corners[c][0], corners[c][1], 0);
            vertices[c].color = ColorRGBA32(255, 255, 255, 255);
        }
        renderer.SetVertices(vertices, 4);
        // Consecutive quads never share a material, so in creation order no two neighbours could
        // go into one batch. Each material gets 125 quads. As 40 is a multiple of 8, quads 0, 40
        // and 80 all have material 0, and a column keeps one material from top to bottom.
        renderer.SetMaterial(materials[size_t(i % kUIMaterials)], nullptr);
        s_UIRenderers.push_back(&renderer);
    }
    // Gives the canvas its entries and batches before anything reads them, and keeps the first
    // full build out of the benchmarks.
    s_Canvas->PrepareForRender();
}

void ChangeOneColour(int iteration)
{
    // Takes the renderers in turn and wraps after 1,000: iteration 1,003 reaches renderer 3.
    UI::CanvasRenderer& renderer = *s_UIRenderers[size_t(iteration % kUIQuads)];
    renderer.SetColor(ColorRGBA(1, 1, 1, (iteration & 1) != 0 ? 0.5f : 1.0f));
}

// The batches of the canvas's current entries, as its preparation builds them.
struct UIBenchBatches
{
    // The batches are split from this list; keeping it beside them holds the entries for as long
    // as the batches are in use.
    std::vector<DrawEntry> sorted;
    std::vector<CanvasBatch> batches;
};

// Repeats the sort and split on the entries left by the canvas's last preparation, so one must
// have run. The benchmarks call it before their loops, which keeps the sorting out of the fill's
// time.
UIBenchBatches SortedCanvasBatches()
{
    UIBenchBatches result;
    const std::vector<DrawEntry>& entries = s_Canvas->GetRenderData().entries;
    result.sorted = SortDrawEntries(entries.data(), int(entries.size()));
    result.batches = SplitIntoBatches(result.sorted);
    return result;
}

// Draws from the canvas's own batch store, so it covers what the last preparation built. Each
// store entry holds one batch for each element of materialIDs, and i is the batch number. The
// matrices are set again before each batch and count towards the direct time.
void DrawBatchesDirectly()
{
    for (const auto& [index, data] : s_Canvas->GetBatchStore())
    {
        for (size_t i = 0; i < data.materialIDs.size(); ++i)
        {
            s_Canvas->SetOverlayMatrices();
            s_Canvas->DrawBatch(data, int(i));
        }
    }
}
} // namespace

void BenchSetUp()
{
    // The same index must name the same class here and in classIDs, so a new class goes into both
    // arrays at the same place; the loop's count comes from classIDs.
    const ClassCallbackFunction registrations[] = {&Object::RegisterClass,    &EditorExtension::RegisterClass, &GameObject::RegisterClass,
                                                   &Component::RegisterClass, &Behaviour::RegisterClass,       &Transform::RegisterClass,
                                                   &Canvas::RegisterClass,    &UI::CanvasRenderer::RegisterClass, &UI::CanvasGroup::RegisterClass,
                                                   &Mesh::RegisterClass,      &Shader::RegisterClass,          &Material::RegisterClass};
    const int classIDs[] = {Object::kClassID,    EditorExtension::kClassID, GameObject::kClassID, Component::kClassID,
                            Behaviour::kClassID, Transform::kClassID,       Canvas::kClassID,     UI::CanvasRenderer::kClassID,
                            UI::CanvasGroup::kClassID, Mesh::kClassID,      Shader::kClassID,     Material::kClassID};
    for (size_t i = 0; i < sizeof(classIDs) / sizeof(classIDs[0]); ++i)
        SetClassCallbacks(classIDs[i], registrations[i], nullptr, nullptr, nullptr);
    BuildClassTables();
    GameObject::InitializeClass();
    InitializeMessageHandler();
    Mesh::InitializeClass();
    Canvas::InitializeClass();
    UI::CanvasRenderer::InitializeClass();
    UI::CanvasGroup::InitializeClass();
    BuildMessageHandlerTables();
    // Installed as both the current and the real device before the shader system starts and the
    // canvas makes its shader and materials.
    s_UIDevice = new RecordingGfxDevice();
    s_UIDevice->SetLogging(false);
    SetGfxDevice(s_UIDevice);
    SetRealGfxDevice(s_UIDevice);
    Tintforge::ShaderSystemInit();
    BuildUIBenchCanvas();
}

// The canvas and shader clean-up runs while the device is still installed. Both device pointers
// are cleared before the delete, so neither is left pointing at a destroyed device.
void BenchTearDown()
{
    Canvas::CleanupClass();
    Shader::CleanupShaderSystem();
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    delete s_UIDevice;
    s_UIDevice = nullptr;
}

// The fill writes to a store of its own and leaves the canvas's meshes alone. The library's time
// spans the whole loop body, fill included; the clock readings inside it separate preparation from
// fill for the counter.
static void BM_CanvasPrepareAfterColourChange(benchmark::State& state)
{
    const UIBenchBatches batches = SortedCanvasBatches();
    CanvasBatchStore store;
    BatchedMeshData& fillData = GetOrCreateBatchedMesh(store, 0);
    double prepare = 0.0;
    double fill = 0.0;
    int iteration = 0;
    for (auto _ : state)
    {
        // Comes before the first clock reading, so setting the colour isn't charged to the
        // preparation.
        ChangeOneColour(iteration++);
        const UIBenchClock::time_point start = UIBenchClock::now();
        benchmark::DoNotOptimize(s_Canvas->PrepareForRender());
        const UIBenchClock::time_point middle = UIBenchClock::now();
        FillBatchedMesh(batches.batches.data(), int(batches.batches.size()), fillData, 1.0f);
        const UIBenchClock::time_point end = UIBenchClock::now();
        prepare += UIBenchSeconds(middle - start);
        fill += UIBenchSeconds(end - middle);
    }
    state.counters["x_of_fill"] = fill > 0.0 ? prepare / fill : 0.0;
    // fillData refers to a mesh in this store, so the store may be cleared only after the last
    // fill.
    ClearBatches(store);
}
BENCHMARK(BM_CanvasPrepareAfterColourChange)->Unit(benchmark::kMicrosecond);

// Store and mesh are made once, ahead of the loop; each iteration refills the same mesh, and
// creating it isn't timed.
static void BM_FillBatchedMesh(benchmark::State& state)
{
    const UIBenchBatches batches = SortedCanvasBatches();
    CanvasBatchStore store;
    BatchedMeshData& data = GetOrCreateBatchedMesh(store, 0);
    for (auto _ : state)
        FillBatchedMesh(batches.batches.data(), int(batches.batches.size()), data, 1.0f);
    ClearBatches(store);
}
BENCHMARK(BM_FillBatchedMesh)->Unit(benchmark::kMicrosecond);

static void BM_UnchangedCanvasFrame(benchmark::State& state)
{
    // Takes in changes left by a benchmark that ran earlier, so that the frames in the loop find
    // nothing to sync.
    s_Canvas->PrepareForRender();
    double frame = 0.0;
    double direct = 0.0;
    for (auto _ : state)
    {
        const UIBenchClock::time_point start = UIBenchClock::now();
        s_Canvas->DrawOverlay();
        const UIBenchClock::time_point middle = UIBenchClock::now();
        DrawBatchesDirectly();
        const UIBenchClock::time_point end = UIBenchClock::now();
        frame += UIBenchSeconds(middle - start);
        direct += UIBenchSeconds(end - middle);
    }
    state.counters["x_of_direct"] = direct > 0.0 ? frame / direct : 0.0;
}
BENCHMARK(BM_UnchangedCanvasFrame)->Unit(benchmark::kMicrosecond);

static void BM_DrawBatchesDirectly(benchmark::State& state)
{
    // The direct draw never prepares the canvas itself, so the batch store has to be brought up to
    // date here.
    s_Canvas->PrepareForRender();
    for (auto _ : state)
        DrawBatchesDirectly();
}
BENCHMARK(BM_DrawBatchesDirectly)->Unit(benchmark::kMicrosecond);
