// The UI library's core, over the started scripting runtime:
//
//   BM_RegistryPerformUpdate   CanvasUpdateRegistry.PerformUpdate of 1,000 elements queued for
//                              layout and graphics (5,000 Rebuild calls; queuing not timed)
//   BM_DirectRebuild           the same 5,000 Rebuild calls made directly through the interface
//   goal: PerformUpdate at most 1.3 times the direct calls
//
//   BM_ExecuteEvents           ExecuteEvents.Execute of a click on a game object of 8 components,
//                              one of them the handler
//   BM_PooledComponentsAndCall a pooled GetComponents of the same object and one direct call of
//                              the handler
//   goal: Execute at most 1.5 times the pooled query and call
#include <benchmark/benchmark.h>
#include <cstdlib>
#include "bench/support/BenchMain.h"
#include "bench/support/BenchScripting.h"
#include "scripting/ui/CanvasUpdateRegistry.h"
#include "scripting/ui/ExecuteEvents.h"
#include "talvex/TalvexContainers.h"

namespace uibench
{
namespace KE = KyrelEngine;
using namespace KyrelEngine::UI;
using namespace KyrelEngine::EventSystems;

// An element whose rebuild counts: the registry's own cost is what is measured.
struct BenchElement : TalvexObject
{
    int32_t rebuilds;
    TALVEX_OBJECT(BenchElement);
};
// A click handler and a component that handles nothing, as scripts of a UI object.
struct BenchClickHandler : KE::TalvexBehaviour
{
    int32_t clicks;
    TALVEX_OBJECT(BenchClickHandler);
};
struct BenchInert : KE::TalvexBehaviour { TALVEX_OBJECT(BenchInert); };

namespace
{
const int kElements = 1000;
TalvexGCVector<ICanvasElement*> s_Elements;
KE::GameObject* s_Target = nullptr;
BenchClickHandler* s_Handler = nullptr;
PointerEventData* s_Pointer = nullptr;

void BenchElement_Rebuild(BenchElement* self, CanvasUpdate) { self->rebuilds += 1; }
KE::Transform* BenchElement_get_transform(BenchElement*) { return nullptr; }
bool BenchElement_IsDestroyed(BenchElement*) { return false; }
void BenchClickHandler_OnPointerClick(BenchClickHandler* self, PointerEventData*) { self->clicks += 1; }
} // namespace

TALVEX_CLASS(BenchElement, TalvexObject, "Assembly-CSharp", "Bench", "BenchElement", kTalvexTypeAttrPublic)
{
    TALVEX_IMPLEMENTS(ICanvasElement);
    TALVEX_FIELD(rebuilds, kTalvexFieldPublic);
    TALVEX_VIRTUAL_METHOD("Rebuild", BenchElement_Rebuild, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_transform", BenchElement_get_transform, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("IsDestroyed", BenchElement_IsDestroyed, kTalvexMethodPublic);
}
TALVEX_CLASS(BenchClickHandler, KE::TalvexBehaviour, "Assembly-CSharp", "Bench", "BenchClickHandler", kTalvexTypeAttrPublic)
{
    TALVEX_IMPLEMENTS(IPointerClickHandler);
    TALVEX_FIELD(clicks, kTalvexFieldPublic);
    TALVEX_VIRTUAL_METHOD("OnPointerClick", BenchClickHandler_OnPointerClick, kTalvexMethodPublic);
}
TALVEX_CLASS(BenchInert, KE::TalvexBehaviour, "Assembly-CSharp", "Bench", "BenchInert", kTalvexTypeAttrPublic) {}

static void BM_RegistryPerformUpdate(benchmark::State& state)
{
    CanvasUpdateRegistry* registry = CanvasUpdateRegistry::instance();
    for (auto _ : state)
    {
        state.PauseTiming();
        for (ICanvasElement* element : s_Elements)
        {
            CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(element);
            CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(element);
        }
        state.ResumeTiming();
        registry->PerformUpdate();
    }
}
BENCHMARK(BM_RegistryPerformUpdate);

static void BM_DirectRebuild(benchmark::State& state)
{
    for (auto _ : state)
    {
        for (int stage = CanvasUpdate_Prelayout; stage <= CanvasUpdate_LatePreRender; ++stage)
            for (ICanvasElement* element : s_Elements)
                element->Rebuild(CanvasUpdate(stage));
    }
}
BENCHMARK(BM_DirectRebuild);

static void BM_ExecuteEvents(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ExecuteEvents::Execute<IPointerClickHandler>(s_Target, s_Pointer, ExecuteEvents::pointerClickHandler()));
}
BENCHMARK(BM_ExecuteEvents);

static void BM_PooledComponentsAndCall(benchmark::State& state)
{
    for (auto _ : state)
    {
        TalvexList<KE::Component*>* components = ComponentListPool::Get();
        KE::GameObject_GetComponents<KE::Component>(s_Target, components);
        benchmark::DoNotOptimize(TalvexList_get_Count(components));
        IPointerClickHandler_OnPointerClick(reinterpret_cast<IPointerClickHandler*>(s_Handler), s_Pointer);
        ComponentListPool::Release(components);
    }
}
BENCHMARK(BM_PooledComponentsAndCall);

} // namespace uibench

void BenchSetUp()
{
    using namespace uibench;
    StartBenchScripting({"KyrelEngine.dll", "Assembly-CSharp.dll", "KyrelEngine.UI.dll"});
    for (int i = 0; i < kElements; ++i)
        s_Elements.push_back(reinterpret_cast<ICanvasElement*>(TalvexNew<BenchElement>(TalvexClassOf<BenchElement>())));
    s_Target = KE::GameObject_New(TalvexStringNew("Target"));
    for (int i = 0; i < 3; ++i)
        KE::GameObject_AddComponent<BenchInert>(s_Target);
    s_Handler = KE::GameObject_AddComponent<BenchClickHandler>(s_Target);
    for (int i = 0; i < 3; ++i)
        KE::GameObject_AddComponent<BenchInert>(s_Target);
    // With the transform: eight components.
    s_Pointer = PointerEventData_New(nullptr);
    if (s_Handler == nullptr || KE::GameObject_GetComponents<KE::Component>(s_Target)->length != 8)
        std::abort();
    ExecuteEvents::Execute<IPointerClickHandler>(s_Target, s_Pointer, ExecuteEvents::pointerClickHandler());
    if (s_Handler->clicks != 1)
        std::abort();
}
