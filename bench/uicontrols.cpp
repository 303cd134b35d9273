// The UI library's auto-layout and scroll rect, over the started scripting runtime:
//
//   BM_VerticalGroupRebuild      the layout rebuild (CanvasUpdateRegistry.PerformUpdate) of a
//                                vertical layout group of 1,000 children (marking not timed)
//   BM_DirectInsetAndSize        the 2,000 RectTransform.SetInsetAndSizeFromParentEdge calls
//                                that place the same children, made directly
//   goal: the rebuild at most 2 times the direct calls
//
//   BM_ScrollRectLateUpdate      one ScrollRect.LateUpdate of a resting list
//   BM_ScrollRectGetBounds       its content bounds (GetBounds) alone
//   goal: LateUpdate at most 1.5 times GetBounds
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include "bench/support/BenchMain.h"
#include "bench/support/BenchScripting.h"
#include "bench/support/BenchUIObjects.h"
#include "scripting/ui/AutoLayout.h"
#include "scripting/ui/Controls.h"
#include "talvex/TalvexContainers.h"

namespace uicontrolsbench
{
namespace KE = KyrelEngine;
using namespace KyrelEngine::UI;

const int kChildren = 1000;
VerticalLayoutGroup* s_Group = nullptr;
TalvexGCVector<KE::RectTransform*> s_Children;
ScrollRect* s_Scroll = nullptr;

KE::GameObject* UIObject(const char* name, KE::GameObject* parent, KE::Vector2 size)
{
    KE::GameObject* gameObject = BenchUIObject(name, parent, size);
    KE::RectTransform_set_anchoredPosition(TalvexCast<KE::RectTransform>(KE::GameObject_get_transform(gameObject)), KE::Vector2{0.0f, 0.0f});
    return gameObject;
}
KE::RectTransform* RectOf(KE::GameObject* gameObject) { return TalvexCast<KE::RectTransform>(KE::GameObject_get_transform(gameObject)); }
} // namespace uicontrolsbench

using namespace uicontrolsbench;

static void BM_VerticalGroupRebuild(benchmark::State& state)
{
    CanvasUpdateRegistry* registry = CanvasUpdateRegistry::instance();
    KE::RectTransform* root = s_Group->rectTransform();
    for (auto _ : state)
    {
        state.PauseTiming();
        LayoutRebuilder::MarkLayoutForRebuild(root);
        state.ResumeTiming();
        registry->PerformUpdate();
    }
}
BENCHMARK(BM_VerticalGroupRebuild);

static void BM_DirectInsetAndSize(benchmark::State& state)
{
    for (auto _ : state)
    {
        float top = 0.0f;
        for (KE::RectTransform* child : s_Children)
        {
            KE::RectTransform_SetInsetAndSizeFromParentEdge(child, KE::Edge_Left, 0.0f, 100.0f);
            KE::RectTransform_SetInsetAndSizeFromParentEdge(child, KE::Edge_Top, top, 20.0f);
            top += 20.0f;
        }
    }
}
BENCHMARK(BM_DirectInsetAndSize);

static void BM_ScrollRectLateUpdate(benchmark::State& state)
{
    for (auto _ : state)
        s_Scroll->LateUpdate();
}
BENCHMARK(BM_ScrollRectLateUpdate);

static void BM_ScrollRectGetBounds(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(s_Scroll->GetBounds());
}
BENCHMARK(BM_ScrollRectGetBounds);

void BenchSetUp()
{
    StartBenchScripting({"KyrelEngine.dll", "Assembly-CSharp.dll", "KyrelEngine.UI.dll"});
    KE::GameObject* column = UIObject("Column", nullptr, KE::Vector2{100.0f, 20.0f * kChildren});
    s_Group = KE::GameObject_AddComponent<VerticalLayoutGroup>(column);
    for (int i = 0; i < kChildren; ++i)
        s_Children.push_back(RectOf(UIObject("Child", column, KE::Vector2{10.0f, 10.0f})));
    KE::Canvas_SendWillRenderCanvases();
    if (KE::RectTransform_get_rect(s_Children.back()).m_Height != 20.0f)
    {
        fprintf(stderr, "the group did not lay its children out\n");
        std::abort();
    }

    // A list view of 400 x 400 over content ten times as tall, at rest.
    KE::GameObject* view = UIObject("View", nullptr, KE::Vector2{400.0f, 400.0f});
    KE::GameObject* content = UIObject("Content", view, KE::Vector2{400.0f, 4000.0f});
    s_Scroll = KE::GameObject_AddComponent<ScrollRect>(view);
    s_Scroll->m_Content = RectOf(content);
    KE::Canvas_SendWillRenderCanvases();
    s_Scroll->LateUpdate();
}
