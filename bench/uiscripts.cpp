// The scripts' side of canvas text and vertices, over the started scripting runtime:
//
//   BM_PopulateUnchanged          TextGenerator.Populate with the string and settings of its
//                                 last layout (answered from the cache)
//   BM_StringAndSettingsCompare   one string comparison and one TextGenerationSettings.Equals
//   goal: Populate at most 1.5 times the comparisons
//
//   BM_SetVerticesList            CanvasRenderer.SetVertices of a 1,000-vertex List<UIVertex>
//   BM_CopyVertexRecords          copying 1,000 UIVertex records into a kept buffer
//   goal: SetVertices at most 2 times the copy
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "bench/support/BenchMain.h"
#include "bench/support/BenchObjects.h"
#include "bench/support/BenchScripting.h"
#include "scripting/engine/Canvas.h"
#include "scripting/engine/TextGenerator.h"
#include "talvex/corlib/String.h"

namespace
{
namespace KE = KyrelEngine;
const int kBenchVertices = 1000;
KE::TextGenerator* s_Generator = nullptr;
TalvexString* s_Text = nullptr;
TalvexString* s_SameText = nullptr;
KE::TextGenerationSettings s_Settings{};
KE::CanvasRenderer* s_Renderer = nullptr;
TalvexList<KE::UIVertex>* s_Vertices = nullptr;
} // namespace

// An equal string in another object, as a text component rebuilds it.
static void BM_PopulateUnchanged(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(KE::TextGenerator_Populate(s_Generator, s_SameText, s_Settings));
}
BENCHMARK(BM_PopulateUnchanged);

static void BM_StringAndSettingsCompare(benchmark::State& state)
{
    KE::TextGenerationSettings last = s_Generator->m_LastSettings;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(TalvexString_op_Equality(s_SameText, s_Text));
        benchmark::DoNotOptimize(KE::TextGenerationSettings_Equals(&last, s_Settings));
    }
}
BENCHMARK(BM_StringAndSettingsCompare);

static void BM_SetVerticesList(benchmark::State& state)
{
    for (auto _ : state)
        KE::CanvasRenderer_SetVertices(s_Renderer, s_Vertices);
}
BENCHMARK(BM_SetVerticesList);

static void BM_CopyVertexRecords(benchmark::State& state)
{
    const KE::UIVertex* source = reinterpret_cast<const KE::UIVertex*>(s_Vertices->_items->Elements());
    std::vector<KE::UIVertex> kept(kBenchVertices);
    for (auto _ : state)
    {
        std::memcpy(static_cast<void*>(kept.data()), source, sizeof(KE::UIVertex) * kBenchVertices);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopyVertexRecords);

void BenchSetUp()
{
    StartBenchScripting({"KyrelEngine.dll"});
    s_Generator = KE::TextGenerator_New();
    s_Text = TalvexStringNew("The quick brown fox jumps over the lazy dog");
    s_SameText = TalvexStringNew("The quick brown fox jumps over the lazy dog");
    s_Settings.color = KE::Color{1, 1, 1, 1};
    s_Settings.fontSize = 16;
    s_Settings.lineSpacing = 1.0f;
    s_Settings.scaleFactor = 1.0f;
    s_Settings.generationExtents = KE::Vector2{200, 50};
    s_Settings.pivot = KE::Vector2{0.5f, 0.5f};
    KE::TextGenerator_Populate(s_Generator, s_Text, s_Settings);

    GameObject& element = MakeBenchGameObject(Vector3f(0, 0, 0));
    s_Renderer = static_cast<KE::CanvasRenderer*>(ObjectToScriptingObject(&AddBenchComponent(element, UI::CanvasRenderer::kClassID)));
    s_Vertices = TalvexList_New<KE::UIVertex>(kBenchVertices);
    for (int i = 0; i < kBenchVertices; ++i)
        TalvexList_Add(s_Vertices, KE::UIVertex{KE::Vector3{float(i), 0, 0}, {0, 0, -1}, {255, 255, 255, 255}, {}, {}, {1, 0, 0, -1}});
    KE::CanvasRenderer_SetVertices(s_Renderer, s_Vertices);
    if (s_Generator->m_LastString != s_Text || s_Renderer == nullptr ||
        ScriptingObjectToObject<UI::CanvasRenderer>(s_Renderer)->GetVertexCount() != kBenchVertices)
        std::abort();
}
