// The forward render loop's per-draw CPU cost and the per-object light choice, each against
// the plainest work it stands for. Goals: the loop within 3x of setting each renderer's pass
// and drawing its submesh directly; SelectForwardLights within 4x of sorting eight floats per
// renderer.
//
//   BM_ForwardLoop             RenderForwardLoop over the opaque list of 1,000 mesh renderers,
//                              each with a material of its own (one shader, one ForwardBase
//                              pass), under one directional light, on the recording device with
//                              logging off: light blocks, pass records, sorting, state keys and
//                              set-up, one draw per renderer
//   BM_SetPassAndDrawSubMesh   per renderer Material::SetPassWithShader, then DrawVBOSubMesh
//   BM_SelectForwardLights     SelectForwardLights for 1,000 renderers, each touched by the
//                              same 8 point lights (pixel light limit 4)
//   BM_SortEightFloats         std::sort of 8 floats for each of 1,000 renderers
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/GfxDevice/DrawFunctions.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraCulling.h"
#include "Runtime/Rendering/CameraManager.h"
#include "Runtime/Rendering/CameraUtil.h"
#include "Runtime/Rendering/ForwardRenderLoop.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/LightCulling.h"
#include "Runtime/Rendering/LightManager.h"
#include "Runtime/Rendering/RenderQueues.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/RenderingModules.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "bench/support/BenchMain.h"
#include "bench/support/RenderingBenchScene.h"
#include "tests/support/RecordingGfxDevice.h"

namespace
{
const int kRendererCount = 1000;
const int kLightsPerRenderer = 8;

Shader* s_Shader = nullptr;
Mesh* s_Mesh = nullptr;
Camera* s_Camera = nullptr;
std::vector<Material*> s_Materials;
std::vector<MeshRenderer*> s_Renderers;

// What the camera hands its forward loop for the opaque list, kept for the benchmark.
CullResults* s_Results = nullptr;
RenderLoop* s_Loop = nullptr;
DynamicArray<RenderQueueEntry>* s_Entries = nullptr;

void Fail(const char* what)
{
    fprintf(stderr, "forwardloop: %s\n", what);
    exit(1);
}

// Stands in for the forward loop while the camera renders once: keeps the opaque list.
void CaptureOpaqueList(const RenderLoopRequest& request)
{
    if (!request.opaque || s_Entries != nullptr)
        return;
    s_Entries = new DynamicArray<RenderQueueEntry>(*request.entries);
    s_Loop = CreateRenderLoop(request.loop->camera);
    s_Loop->worldToCamera = request.loop->worldToCamera;
    s_Loop->renderRect = request.loop->renderRect;
    s_Loop->cameraPosition = request.loop->cameraPosition;
    s_Loop->renderableQueueFirst = request.loop->renderableQueueFirst;
    s_Loop->renderableQueueEnd = request.loop->renderableQueueEnd;
}

void BuildScene()
{
    s_Shader = static_cast<Shader*>(CreateObjectByClassId(kClassID_Shader, 0, kMemBaseObject, kCreateObjectDefault));
    s_Shader->SetScript(EngineString("Shader \"Bench/Lit\" { SubShader { Pass { Tags { \"LightMode\"=\"ForwardBase\" }"
                                     " Program \"vp\" { SubProgram \"gles \" { \"!!GLES\" } }"
                                     " Program \"fp\" { SubProgram \"gles \" { \"!!GLES\" } } } } }"));
    if (!s_Shader->IsSupported())
        Fail("the shader is not supported");

    s_Mesh = &MakeBenchQuadMesh();
    // A 40 x 25 wall of quads 30 units in front of the camera, a material each.
    for (int i = 0; i < kRendererCount; i++)
        s_Materials.push_back(Material::CreateMaterial(*s_Shader, 0));
    s_Renderers.resize(size_t(kRendererCount));
    MakeBenchQuadWall(kRendererCount, *s_Mesh, s_Materials.data(), s_Renderers.data());

    GameObject& sun = MakeBenchGameObject(Vector3f(0, 0, 0));
    Light& light = static_cast<Light&>(AddBenchComponent(sun, Light::kClassID));
    light.SetType(kLightKindDirectional);

    GameObject& cameraObject = MakeBenchGameObject(Vector3f(0, 0, 0));
    s_Camera = static_cast<Camera*>(&AddBenchComponent(cameraObject, Camera::kClassID));
    s_Camera->SetRenderingPath(kRenderPathForward);
    UpdatePendingRenderers();

    s_Results = new CullResults();
    s_Camera->Cull(*s_Results);
    if (int(s_Results->visibleNodes.size()) != kRendererCount)
        Fail("not every renderer is visible");
    GetRenderingModules().renderForwardLoop = &CaptureOpaqueList;
    s_Camera->Render(*s_Results, kRenderFlagSetRenderTarget);
    InstallForwardRenderLoop();
    if (s_Entries == nullptr || int(s_Entries->size()) != kRendererCount)
        Fail("the opaque list does not hold every renderer");
}

void BM_ForwardLoop(benchmark::State& state)
{
    RenderLoopRequest request;
    request.loop = s_Loop;
    request.entries = s_Entries;
    request.results = s_Results;
    request.opaque = true;
    // The target clear is once per list, not per draw (and the null device clears its pixels).
    request.clearTarget = false;
    for (auto _ : state)
    {
        RenderForwardLoop(request);
        benchmark::ClobberMemory();
    }
    state.counters["draws"] = double(kRendererCount);
}
BENCHMARK(BM_ForwardLoop)->Unit(benchmark::kMicrosecond);

void BM_SetPassAndDrawSubMesh(benchmark::State& state)
{
    VBO* vbo = s_Mesh->GetVBO(s_Mesh->GetAvailableChannels());
    if (vbo == nullptr)
    {
        state.SkipWithError("the mesh has no buffer");
        return;
    }
    for (auto _ : state)
    {
        for (Material* material : s_Materials)
        {
            const ChannelAssigns* channels = material->SetPassWithShader(0, s_Shader, 0);
            if (channels != nullptr)
                DrawVBOSubMesh(*vbo, s_Mesh, *channels, 0);
        }
        benchmark::ClobberMemory();
    }
    state.counters["draws"] = double(kRendererCount);
}
BENCHMARK(BM_SetPassAndDrawSubMesh)->Unit(benchmark::kMicrosecond);

// Eight point lights around a wall of 1,000 objects; each object lists all of them.
struct LightSelectionScene
{
    ActiveLights lights;
    std::vector<VisibleNode> nodes;
    DynamicArray<int32_t> indices{kMemTempAlloc};
    DynamicArray<uint8_t> blocks{kMemTempAlloc};

    LightSelectionScene()
    {
        for (int l = 0; l < kLightsPerRenderer; l++)
        {
            GameObject& gameObject = MakeBenchGameObject(Vector3f(float(l % 4) * 10.0f - 15.0f, float(l / 4) * 10.0f - 5.0f, 25.0f));
            Light& light = static_cast<Light&>(AddBenchComponent(gameObject, Light::kClassID));
            light.SetType(kLightKindPoint);
            light.SetRange(40.0f);
            light.SetIntensity(0.5f + 0.1f * float(l));
        }
        // The lights as the camera's cull finds them; the objects list the point lights.
        SceneCullingParameters parameters;
        Matrix4x4f projection, flip;
        projection.SetPerspective(60.0f, 1.0f, 0.3f, 1000.0f);
        flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
        MultiplyMatrices4x4(projection, flip, parameters.worldToClip);
        ExtractProjectionPlanes(parameters.worldToClip, parameters.cullingPlanes);
        parameters.cullingPlaneCount = 6;
        parameters.cullingMask = ~0u;
        LightCullView view;
        view.position = Vector3f(0.0f, 0.0f, 0.0f);
        view.viewDirection = Vector3f(0.0f, 0.0f, 1.0f);
        FindActiveLights(parameters, view, lights);
        for (size_t l = 0; l < lights.lights.size(); l++)
            if (lights.lights[l].type == kLightKindPoint && lights.lights[l].onScreen)
                indices.push_back(int32_t(l));
        if (int(indices.size()) != kLightsPerRenderer)
            Fail("the point lights are not all on screen");
        nodes.resize(kRendererCount);
        for (int i = 0; i < kRendererCount; i++)
        {
            VisibleNode& node = nodes[size_t(i)];
            const Vector3f centre(float(i % 40) - 20.0f, float(i / 40) - 12.0f, 30.0f);
            node.worldMatrix.SetTranslate(centre);
            node.worldAABB = AABB(centre, Vector3f(0.5f, 0.5f, 0.5f));
            node.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
            node.inverseScale = 1.0f;
            node.transformType = 0;
            node.renderer = s_Renderers[size_t(i)];
            node.lodFade = 0.0f;
            node.layer = 0;
        }
        blocks.reserve(size_t(kRendererCount) * 160);
    }
};
LightSelectionScene* s_LightScene = nullptr;

void BM_SelectForwardLights(benchmark::State& state)
{
    LightSelectionScene& scene = *s_LightScene;
    ForwardLightsRequest request;
    request.indices = scene.indices.data();
    request.count = kLightsPerRenderer;
    request.lights = &scene.lights;
    request.pixelLightLimit = 4;
    request.ambient = ColorRGBA(0.2f, 0.2f, 0.2f, 1.0f);
    for (auto _ : state)
    {
        scene.blocks.clear();
        for (const VisibleNode& node : scene.nodes)
        {
            request.node = &node;
            SelectForwardLights(request, scene.blocks);
        }
        benchmark::DoNotOptimize(scene.blocks.data());
    }
}
BENCHMARK(BM_SelectForwardLights)->Unit(benchmark::kMicrosecond);

void BM_SortEightFloats(benchmark::State& state)
{
    std::vector<float> values(size_t(kRendererCount) * kLightsPerRenderer);
    for (size_t i = 0; i < values.size(); i++)
        values[i] = float((i * 7919u) % 1000u) * 0.01f;
    std::vector<float> work(values.size());
    for (auto _ : state)
    {
        work = values;
        for (int i = 0; i < kRendererCount; i++)
            std::sort(work.begin() + i * kLightsPerRenderer, work.begin() + (i + 1) * kLightsPerRenderer, std::greater<float>());
        benchmark::DoNotOptimize(work.data());
    }
}
BENCHMARK(BM_SortEightFloats)->Unit(benchmark::kMicrosecond);
} // namespace

void BenchSetUp()
{
    StartRenderingBench();
    BuildScene();
    s_LightScene = new LightSelectionScene();
}

void BenchTearDown()
{
    delete s_LightScene;
    DeleteRenderLoop(s_Loop);
    delete s_Entries;
    delete s_Results;
    StopRenderingBench();
}
