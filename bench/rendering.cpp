// The renderer scene's two per-frame hot paths against plain loops over the same data.
// Goals: culling within 1.5x of the plain frustum loop, the registration pass within 2x of a
// loop that reads every renderer's world bounds.
//
//   BM_CullSceneRenderers       CullSceneRenderers over 10,000 scene nodes, half of them in the
//                               frustum: frustum test, node filter, visibility bytes, visible
//                               node copies
//   BM_PlainFrustumLoop         IntersectAABBPlanes over the same 10,000 bounds
//   BM_UpdatePendingRenderers   10,000 renderer components moved (TransformChanged) and queued,
//                               then UpdatePendingRenderers refreshes their scene nodes
//   BM_ReadMovedWorldBounds     the same 10,000 moves, then GetWorldAABB of each renderer
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Rendering/CameraCulling.h"
#include "Runtime/Rendering/CameraUtil.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Transform/Transform.h"
#include "bench/support/BenchMain.h"
#include "bench/support/BenchObjects.h"
#include "bench/support/BenchRendererClasses.h"
#include "tests/support/TestClassIDs.h"

// A renderer component with a unit box.
class BenchRenderer : public Renderer
{
    REGISTER_CLASS(BenchRenderer, Renderer, kTestClassID_BenchItem);
public:
    BenchRenderer(MemLabel label, ObjectCreationMode mode) : Renderer(kRendererMesh, label, mode) {}
    void Render(int, const void*) override {}
    void UpdateLocalAABB() override { m_LocalAABB = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f)); }
};
IMPLEMENT_CLASS(BenchRenderer)

namespace
{
const int kRendererCount = 10000;
std::vector<GameObject*> s_GameObjects;
std::vector<BenchRenderer*> s_Renderers;
Plane s_Planes[6];
SceneCullingParameters* s_Parameters = nullptr;

// A camera at the origin looking down +z with a 60 degree view; even renderers stand in front
// of it, odd ones behind.
void BuildScene()
{
    for (int i = 0; i < kRendererCount; i++)
    {
        const float z = (i % 2 == 0) ? 10.0f + float(i % 97) : -10.0f - float(i % 97);
        GameObject* gameObject = &MakeBenchGameObject(Vector3f(float(i % 7) - 3.0f, float(i % 5) - 2.0f, z));
        s_Renderers.push_back(static_cast<BenchRenderer*>(&AddBenchComponent(*gameObject, BenchRenderer::kClassID)));
        s_GameObjects.push_back(gameObject);
    }
    UpdatePendingRenderers();

    Matrix4x4f projection, view, worldToClip;
    projection.SetPerspective(60.0f, 1.0f, 0.3f, 1000.0f);
    view.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    MultiplyMatrices4x4(projection, view, worldToClip);
    ExtractProjectionPlanes(worldToClip, s_Planes);
    s_Parameters = new SceneCullingParameters();
    for (int i = 0; i < 6; i++)
        s_Parameters->cullingPlanes[i] = s_Planes[i];
    s_Parameters->cullingPlaneCount = 6;
    s_Parameters->cullingMask = ~0u;
    s_Parameters->layerCullType = kLayerCullNone;
}

void BM_CullSceneRenderers(benchmark::State& state)
{
    RendererScene& scene = GetRendererScene();
    size_t visible = 0;
    for (auto _ : state)
    {
        CullResults results;
        SceneCullingParameters& parameters = results.sceneCullParameters;
        for (int i = 0; i < 6; i++)
            parameters.cullingPlanes[i] = s_Planes[i];
        parameters.cullingPlaneCount = 6;
        parameters.cullingMask = ~0u;
        parameters.renderers[kDynamicRenderers].nodes = scene.GetDynamicNodes();
        parameters.renderers[kDynamicRenderers].bounds = scene.GetDynamicBounds();
        parameters.renderers[kDynamicRenderers].rendererCount = scene.GetDynamicNodeCount();
        parameters.renderers[kDynamicRenderers].transforms = scene.GetDynamicTransforms();
        parameters.renderers[kDynamicRenderers].transformCopied = scene.GetDynamicTransformCopied();
        results.AllocateIndexLists();
        CullSceneRenderers(parameters, results);
        visible = results.visibleNodes.size();
        benchmark::DoNotOptimize(results.visibleNodes.data());
    }
    state.counters["visible"] = double(visible);
}
BENCHMARK(BM_CullSceneRenderers)->Unit(benchmark::kMicrosecond);

void BM_PlainFrustumLoop(benchmark::State& state)
{
    RendererScene& scene = GetRendererScene();
    const AABB* bounds = scene.GetDynamicBounds();
    const int count = scene.GetDynamicNodeCount();
    std::vector<int> visible(static_cast<size_t>(count), 0);
    int found = 0;
    for (auto _ : state)
    {
        found = 0;
        for (int i = 0; i < count; i++)
            if (IntersectAABBPlanes(bounds[i], s_Planes, 6))
                visible[size_t(found++)] = i;
        benchmark::DoNotOptimize(visible.data());
    }
    state.counters["visible"] = double(found);
}
BENCHMARK(BM_PlainFrustumLoop)->Unit(benchmark::kMicrosecond);

void BM_UpdatePendingRenderers(benchmark::State& state)
{
    for (auto _ : state)
    {
        for (BenchRenderer* renderer : s_Renderers)
        {
            renderer->TransformChanged();
            renderer->SetPendingSceneUpdate(true);
        }
        UpdatePendingRenderers();
    }
}
BENCHMARK(BM_UpdatePendingRenderers)->Unit(benchmark::kMicrosecond);

void BM_ReadMovedWorldBounds(benchmark::State& state)
{
    AABB box;
    for (auto _ : state)
    {
        for (BenchRenderer* renderer : s_Renderers)
        {
            renderer->TransformChanged();
            renderer->GetWorldAABB(box);
        }
        benchmark::DoNotOptimize(box);
    }
}
BENCHMARK(BM_ReadMovedWorldBounds)->Unit(benchmark::kMicrosecond);
} // namespace

void BenchSetUp()
{
    SetUpBenchRendererClasses(BenchRenderer::kClassID, &BenchRenderer::RegisterClass);
    BuildScene();
    if (GetRendererScene().GetNodeCount() != kRendererCount)
    {
        fprintf(stderr, "rendering: %d of %d renderers entered the scene\n", GetRendererScene().GetNodeCount(), kRendererCount);
        exit(1);
    }
}

void BenchTearDown()
{
    for (GameObject* gameObject : s_GameObjects)
    {
        for (int i = gameObject->GetComponentCount() - 1; i >= 0; i--)
            DeleteObject(gameObject->GetComponentAtIndex(i));
        DeleteObject(gameObject);
    }
    delete s_Parameters;
    DestroyPendingRendererList();
    DestroyRendererScene();
}
