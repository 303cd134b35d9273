// Shadow map and LOD selection costs, each against the plainest work it stands for. Goals: a
// directional shadow map of 1,000 casters within 1.5x of drawing the same casters once;
// LODGroupManager::CalculateLODMasks for 10,000 groups within 2x of a loop computing their
// squared distances.
//
//   BM_DirectionalShadowMap   RenderShadowMaps of one directional light over a wall of 1,000
//                             casting mesh renderers (one material, a ForwardBase and a
//                             ShadowCaster pass), on the recording device with logging off:
//                             caster culling and collection, the split fit, sort keys, sorting
//                             and batched caster draws into a pooled map
//   BM_DrawCastersOnce        the caster pass set once, then per renderer its world matrix and
//                             one draw of its submesh
//   BM_CalculateLODMasks      the per-camera selection of 10,000 groups of three levels
//   BM_SquaredDistances       the squared distance from the camera to each group's point
//
// Per caster of the shadow map, besides the device work both benchmarks share: one pass over the
// scene four nodes at a time (plane test, split test and depth keys in lanes; nodes whose caster
// facts the scene keeps between maps need no look at their renderer, and four casters of one draw
// write their sort records at once), the sort, and the draw loop, where a run of casters of one
// draw sends a world matrix and a draw each.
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
#include "Runtime/Rendering/LODGroupManager.h"
#include "Runtime/Rendering/ShadowMaps.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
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
const int kLODGroupCount = 10000;

Shader* s_Shader = nullptr;
Mesh* s_Mesh = nullptr;
Camera* s_Camera = nullptr;
Light* s_Light = nullptr;
Material* s_Material = nullptr;
std::vector<MeshRenderer*> s_Renderers;
CullResults* s_Results = nullptr;
LODGroupManager* s_LODs = nullptr;

RenderingQualityValues ShadowQuality()
{
    RenderingQualityValues values;
    values.shadows = 1;
    values.shadowDistance = 100.0f;
    values.shadowProjection = 1;
    values.shadowResolution = 2;
    return values;
}

void Fail(const char* what)
{
    fprintf(stderr, "shadows: %s\n", what);
    exit(1);
}

void BuildScene()
{
    s_Shader = static_cast<Shader*>(CreateObjectByClassId(kClassID_Shader, 0, kMemBaseObject, kCreateObjectDefault));
    s_Shader->SetScript(EngineString("Shader \"Bench/Caster\" { SubShader {"
                                     " Pass { Tags { \"LightMode\"=\"ForwardBase\" }"
                                     " Program \"vp\" { SubProgram \"gles \" { \"!!GLES\" } }"
                                     " Program \"fp\" { SubProgram \"gles \" { \"!!GLES\" } } }"
                                     " Pass { Tags { \"LightMode\"=\"ShadowCaster\" }"
                                     " Program \"vp\" { SubProgram \"gles \" { \"!!GLES\" } }"
                                     " Program \"fp\" { SubProgram \"gles \" { \"!!GLES\" } } } } }"));
    if (!s_Shader->IsSupported())
        Fail("the shader is not supported");
    s_Material = Material::CreateMaterial(*s_Shader, 0);

    s_Mesh = &MakeBenchQuadMesh();
    // A 40 x 25 wall of quads 30 units in front of the camera, one material for all.
    const std::vector<Material*> materials(size_t(kRendererCount), s_Material);
    s_Renderers.resize(size_t(kRendererCount));
    MakeBenchQuadWall(kRendererCount, *s_Mesh, materials.data(), s_Renderers.data());

    GameObject& sun = MakeBenchGameObject(Vector3f(0, 0, 0));
    sun.GetTransform()->SetRotation(FromToQuaternion(Vector3f(0, 0, 1), Normalize(Vector3f(0.3f, -0.5f, 1.0f))));
    s_Light = static_cast<Light*>(&AddBenchComponent(sun, Light::kClassID));
    s_Light->SetType(kLightKindDirectional);
    s_Light->GetShadowSettings().m_Type = 1;

    GameObject& cameraObject = MakeBenchGameObject(Vector3f(0, 0, 0));
    s_Camera = static_cast<Camera*>(&AddBenchComponent(cameraObject, Camera::kClassID));
    s_Camera->SetRenderingPath(kRenderPathForward);
    UpdatePendingRenderers();

    s_Results = new CullResults();
    s_Camera->Cull(*s_Results);
    if (int(s_Results->visibleNodes.size()) != kRendererCount || s_Results->shadowCullData == nullptr)
        Fail("not every renderer is visible, or no shadow culling data");

    s_LODs = new LODGroupManager();
    const float heights[3] = {0.6f, 0.3f, 0.1f};
    for (int i = 0; i < kLODGroupCount; i++)
        s_LODs->AddLODGroup(nullptr, Vector3f(float(i % 100) - 50.0f, 0.0f, float(i / 100) + 1.0f), 1.0f + float(i % 7) * 0.5f, heights, 3,
                            (i % 3) == 0 ? 0.05f : 0.0f);
}

MinMaxAABB ReceiverBounds()
{
    MinMaxAABB bounds;
    for (const VisibleNode& node : s_Results->visibleNodes)
    {
        bounds.Encapsulate(node.worldAABB.GetMin());
        bounds.Encapsulate(node.worldAABB.GetMax());
    }
    return bounds;
}

void BM_DirectionalShadowMap(benchmark::State& state)
{
    ActiveLight active;
    active.light = s_Light;
    active.type = kLightKindDirectional;
    active.screenRect = Rectf(0, 0, 1, 1);
    const MinMaxAABB receivers = ReceiverBounds();
    Matrix4x4f matrices[4];
    ShadowSplitSetup setup;
    for (auto _ : state)
    {
        RenderTexture* map = RenderShadowMaps(*s_Results->shadowCullData, setup, active, receivers, matrices);
        if (map == nullptr)
        {
            state.SkipWithError("no shadow map");
            return;
        }
        GetTempRenderTexturePool()->ReleaseTempBuffer(map);
        benchmark::ClobberMemory();
    }
    state.counters["casters"] = double(kRendererCount);
}
BENCHMARK(BM_DirectionalShadowMap)->Unit(benchmark::kMicrosecond);

void BM_DrawCastersOnce(benchmark::State& state)
{
    VBO* vbo = s_Mesh->GetVBO(s_Mesh->GetAvailableChannels());
    if (vbo == nullptr)
    {
        state.SkipWithError("the mesh has no buffer");
        return;
    }
    GfxDevice& device = GetGfxDevice();
    for (auto _ : state)
    {
        const ChannelAssigns* channels = s_Material->SetShadowCasterPassWithShader(s_Shader, 0);
        if (channels == nullptr)
        {
            state.SkipWithError("no caster pass");
            return;
        }
        for (MeshRenderer* renderer : s_Renderers)
        {
            device.SetWorldMatrix(renderer->GetWorldMatrix());
            DrawVBOSubMesh(*vbo, s_Mesh, *channels, 0);
        }
        benchmark::ClobberMemory();
    }
    state.counters["casters"] = double(kRendererCount);
}
BENCHMARK(BM_DrawCastersOnce)->Unit(benchmark::kMicrosecond);

void BM_CalculateLODMasks(benchmark::State& state)
{
    std::vector<uint8_t> masks(size_t(s_LODs->GetEntryCount()));
    std::vector<float> fades(masks.size());
    LODParameters parameters;
    parameters.cameraPosition = Vector3f(0.0f, 2.0f, -5.0f);
    parameters.fieldOfView = 60.0f;
    for (auto _ : state)
    {
        s_LODs->CalculateLODMasks(parameters, masks.data(), fades.data());
        benchmark::DoNotOptimize(masks.data());
        benchmark::DoNotOptimize(fades.data());
    }
    state.counters["groups"] = double(kLODGroupCount);
}
BENCHMARK(BM_CalculateLODMasks)->Unit(benchmark::kMicrosecond);

void BM_SquaredDistances(benchmark::State& state)
{
    std::vector<float> distances(size_t(s_LODs->GetEntryCount()));
    const Vector3f camera(0.0f, 2.0f, -5.0f);
    for (auto _ : state)
    {
        for (int e = 1; e < s_LODs->GetEntryCount(); e++)
            distances[size_t(e)] = SqrMagnitude(camera - s_LODs->GetEntry(e).worldReferencePoint);
        benchmark::DoNotOptimize(distances.data());
    }
    state.counters["groups"] = double(kLODGroupCount);
}
BENCHMARK(BM_SquaredDistances)->Unit(benchmark::kMicrosecond);
} // namespace

void BenchSetUp()
{
    StartRenderingBench();
    GetRenderingModules().getQualityValues = &ShadowQuality;
    InstallForwardRenderLoop();
    CreateTempRenderTexturePool();
    // What the map needs of the device: render targets of the depth format and memory.
    RendererCapabilities& caps = GetGraphicsCaps();
    caps.hasRenderToTexture = caps.hasRenderToCubemap = true;
    caps.supportsRenderTextureFormat[kRTFormatDepth] = true;
    caps.npotRenderTextures = kNPOTFull;
    caps.videoMemoryMB = 512.0f;
    caps.maxRenderTextureSize = 4096;
    BuildScene();
}

void BenchTearDown()
{
    delete s_LODs;
    delete s_Results;
    RenderTexture::SetActive(nullptr, 0, -1, 0);
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->DestroyAll();
    DeleteTempRenderTexturePool();
    StopRenderingBench();
}
