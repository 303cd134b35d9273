// Culling 10,000 renderers through our own occlusion kit against frustum culling them.
// Goal: the occlusion cull takes at most 2 times as long as the frustum cull.
//
//   BM_OcclusionCull   CullSceneRenderers with the scene's occlusion query: the 10,000
//                      renderers are the baked data's static objects, all listed by the cell
//                      holding the camera (half of them behind a closed door), so the kit
//                      walks the cell's entries, frustum-tests the objects it lets through
//                      and the scene filters them
//   BM_FrustumCull     CullSceneRenderers over the same 10,000 nodes by frustum alone
//   counter x_slower on BM_OcclusionCull = occlusion time / frustum time, taken alternately
#include "bench/support/BenchObjects.h"
#include "bench/support/BenchRendererClasses.h"
#include <benchmark/benchmark.h>
#include <chrono>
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
#include "substitutes/occlusionkit/OcclusionKitStandIn.h"
#include "tests/support/TestClassIDs.h"

// A renderer that draws nothing, since only culling is timed. Its local box reaches 0.5 from the
// centre on each axis, which matches the box OcclusionBenchScene writes into the baked data for
// the same object.
class OcclusionBenchRenderer : public Renderer
{
    REGISTER_CLASS(OcclusionBenchRenderer, Renderer, kTestClassID_BenchItem);
public:
    OcclusionBenchRenderer(MemLabel label, ObjectCreationMode mode) : Renderer(kRendererMesh, label, mode) {}
    void Render(int, const void*) override {}
    void UpdateLocalAABB() override { m_LocalAABB = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f)); }
};
IMPLEMENT_CLASS(OcclusionBenchRenderer)

namespace
{
typedef std::chrono::steady_clock OcclusionClock;
const int kOcclusionRenderers = 10000;
std::vector<GameObject*> s_OcclusionObjects;
// Entry i is the instance ID of the renderer baked as object i; this is the link from the kit's
// objects back to the scene's renderers.
std::vector<int32_t> s_OcclusionReferences;
OcclusionData* s_OcclusionData = nullptr;
Plane s_OcclusionPlanes[6];
Matrix4x4f s_OcclusionWorldToClip;

// Called by the scene when it refreshes its occlusion. It hands out a pointer into the reference
// vector, so the vector must not grow or be cleared while the scene uses it.
bool OcclusionBenchSource(SceneOcclusionSource& out)
{
    out.occlusionData = s_OcclusionData;
    out.objectReferences = s_OcclusionReferences.data();
    out.objectReferenceCount = int(s_OcclusionReferences.size());
    return true;
}

// Even indices lie in front of the camera and odd ones behind it: 0 gives (-3, -2, 10) and 1 gives
// (-2, -1, -11). The sideways spread is narrow enough that all 5,000 objects in front fall inside
// the 60 degree frustum.
Vector3f OcclusionBenchPosition(int i)
{
    const float z = (i % 2 == 0) ? 10.0f + float(i % 97) : -10.0f - float(i % 97);
    return Vector3f(float(i % 7) - 3.0f, float(i % 5) - 2.0f, z);
}

void OcclusionBenchScene()
{
    OcclusionDataWriter writer;
    // One cell large enough for every object and for the camera at the origin, so the camera's
    // cell lists all 10,000 objects.
    const int room = writer.AddCell(OcclusionBox{{-500, -500, -500}, {500, 500, 500}});
    // Objects are numbered 0 to 9,999, so 10,000 is the first number that none of them uses.
    const int door = writer.AddPortal(kOcclusionRenderers, OcclusionBox{{-1, -1, 4}, {1, 1, 5}});
    for (int i = 0; i < kOcclusionRenderers; i++)
    {
        GameObject* gameObject = static_cast<GameObject*>(CreateObjectByClassId(GameObject::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        gameObject->ResetFields();
        gameObject->AwakeAfterLoad(kDidLoadFromSerializedCopy);
        gameObject->Activate();
        AddBenchComponent(*gameObject, Transform::kClassID);
        const Vector3f p = OcclusionBenchPosition(i);
        // Placed before the renderer is added, so the renderer starts out at its final position.
        gameObject->GetTransform()->SetPosition(p);
        Component& renderer = AddBenchComponent(*gameObject, OcclusionBenchRenderer::kClassID);
        s_OcclusionObjects.push_back(gameObject);
        s_OcclusionReferences.push_back(renderer.GetInstanceID());
        const int object = writer.AddObject(i, OcclusionBox{{p.x - 0.5f, p.y - 0.5f, p.z - 0.5f}, {p.x + 0.5f, p.y + 0.5f, p.z + 0.5f}});
        // Every fourth object lies behind the (closed) door.
        writer.CellSeesObject(room, object, i % 4 == 0 ? door : -1);
    }
    // The renderers must have joined the scene before the occlusion refresh below, which ties the
    // references to them.
    UpdatePendingRenderers();
    const std::vector<uint8_t> bytes = writer.Write();
    // This sets the pointer that OcclusionBenchSource hands out, so it has to come before the
    // refresh. Without the data there is nothing to compare, and the run ends.
    if (GetOcclusionKitStandIn().LoadData(bytes.data(), bytes.size(), &s_OcclusionData) != kOcclusionLoadOK)
    {
        fprintf(stderr, "occlusion: the kit refused the data\n");
        exit(1);
    }
    SetOcclusionKit(&GetOcclusionKitStandIn());
    SetSceneOcclusionSourceFunction(&OcclusionBenchSource);
    GetRendererScene().InvalidateOcclusion();
    GetRendererScene().RefreshOcclusionIfNeeded();

    Matrix4x4f projection, view;
    projection.SetPerspective(60.0f, 1.0f, 0.3f, 1000.0f);
    // The projection looks down negative z, so flipping z makes the camera look along positive z:
    // an object at z = 10 gets view depth -10.
    view.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    MultiplyMatrices4x4(projection, view, s_OcclusionWorldToClip);
    // The planes come from the combined matrix, so they are in world space like the renderers'
    // bounds.
    ExtractProjectionPlanes(s_OcclusionWorldToClip, s_OcclusionPlanes);
}

// Both kinds of cull go through this function and pay alike for filling the parameters and
// allocating the results, so their ratio reflects the culling itself.
size_t OcclusionBenchCull(bool occlusion)
{
    RendererScene& scene = GetRendererScene();
    CullResults results;
    SceneCullingParameters& parameters = results.sceneCullParameters;
    for (int i = 0; i < 6; i++)
        parameters.cullingPlanes[i] = s_OcclusionPlanes[i];
    parameters.cullingPlaneCount = 6;
    parameters.cullingMask = ~0u;
    parameters.worldToClip = s_OcclusionWorldToClip;
    parameters.eyePosition = Vector3f(0.0f, 0.0f, 0.0f);
    parameters.renderers[kStaticRenderers].nodes = scene.GetNodes();
    parameters.renderers[kStaticRenderers].bounds = scene.GetBounds();
    parameters.renderers[kStaticRenderers].rendererCount = scene.GetStaticNodeCount();
    parameters.renderers[kDynamicRenderers].nodes = scene.GetDynamicNodes();
    parameters.renderers[kDynamicRenderers].bounds = scene.GetDynamicBounds();
    parameters.renderers[kDynamicRenderers].rendererCount = scene.GetDynamicNodeCount();
    parameters.useOcclusion = occlusion;
    parameters.occlusionData = occlusion ? scene.GetOcclusionData() : nullptr;
    parameters.occlusionQuery = occlusion ? scene.GetOcclusionQuery() : nullptr;
    // Takes no sizes, so the renderer counts have to be in the parameters by now.
    results.AllocateIndexLists();
    CullSceneRenderers(parameters, results);
    benchmark::DoNotOptimize(results.visibleNodes.data());
    return results.visibleNodes.size();
}

// The two culls alternate within each iteration, so a change in machine speed affects both sums.
// The frustum cull runs while the benchmark's timer is paused and enters only the ratio: 300
// microseconds against 200 gives x_slower = 1.5, within the goal of 2.
void BM_OcclusionCull(benchmark::State& state)
{
    size_t visible = 0;
    double occlusionSeconds = 0.0, frustumSeconds = 0.0;
    for (auto _ : state)
    {
        const OcclusionClock::time_point a = OcclusionClock::now();
        visible = OcclusionBenchCull(true);
        const OcclusionClock::time_point b = OcclusionClock::now();
        state.PauseTiming();
        OcclusionBenchCull(false);
        const OcclusionClock::time_point c = OcclusionClock::now();
        state.ResumeTiming();
        occlusionSeconds += std::chrono::duration<double>(b - a).count();
        frustumSeconds += std::chrono::duration<double>(c - b).count();
    }
    state.counters["visible"] = double(visible);
    state.counters["x_slower"] = frustumSeconds > 0.0 ? occlusionSeconds / frustumSeconds : 0.0;
}
BENCHMARK(BM_OcclusionCull)->Unit(benchmark::kMicrosecond);

void BM_FrustumCull(benchmark::State& state)
{
    size_t visible = 0;
    for (auto _ : state)
        visible = OcclusionBenchCull(false);
    state.counters["visible"] = double(visible);
}
BENCHMARK(BM_FrustumCull)->Unit(benchmark::kMicrosecond);
} // namespace

void BenchSetUp()
{
    // The classes must be registered before the scene creates objects by their class IDs.
    SetUpBenchRendererClasses(OcclusionBenchRenderer::kClassID, &OcclusionBenchRenderer::RegisterClass);
    OcclusionBenchScene();
    // The baked data describes static objects, so a renderer that ended up among the dynamic nodes
    // would make the comparison meaningless.
    if (GetRendererScene().GetStaticNodeCount() != kOcclusionRenderers)
    {
        fprintf(stderr, "occlusion: %d of %d renderers are static nodes\n", GetRendererScene().GetStaticNodeCount(), kOcclusionRenderers);
        exit(1);
    }
}

void BenchTearDown()
{
    // The source goes first and the scene's occlusion is then invalidated, so the scene lets go of
    // the baked data before it is released below.
    SetSceneOcclusionSourceFunction(nullptr);
    GetRendererScene().InvalidateOcclusion();
    for (GameObject* gameObject : s_OcclusionObjects)
    {
        // From the last component to the first, so a deletion does not shift those still to come,
        // and the renderer goes before the Transform it was added after.
        for (int i = gameObject->GetComponentCount() - 1; i >= 0; i--)
            DeleteObject(gameObject->GetComponentAtIndex(i));
        DeleteObject(gameObject);
    }
    GetOcclusionKitStandIn().ReleaseData(s_OcclusionData);
    SetOcclusionKit(nullptr);
    DestroyPendingRendererList();
    // The scene goes last, after the renderers that were registered in it.
    DestroyRendererScene();
}
