// A 1,000-point trail drawn on the recording device against the strip builder alone.
// Goal: drawing the trail takes at most 1.5 times as long as BuildLineStrip of its points.
//
//   BM_TrailRender        TrailRenderer::Render of a trail of 1,000 recorded points for the
//                         current camera: the point copy, a dynamic buffer chunk of 2,000
//                         vertices, the strip with the five-colour table, the drawn box and
//                         the draw; counter x_slower = trail time / builder time, taken
//                         alternately
//   BM_BuildLineStripOnly BuildLineStrip of the same 1,000 points with the same table into a
//                         plain buffer
#include "bench/support/BenchObjects.h"
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/IMGUI/LineStrip.h"
#include "Runtime/Meshes/TrailRenderer.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraManager.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/RenderingModules.h"
#include "Runtime/Transform/Transform.h"
#include "bench/support/BenchMain.h"
#include "tests/support/RecordingGfxDevice.h"

namespace
{
typedef std::chrono::steady_clock TrailClock;
const int kTrailPoints = 1000;
RecordingGfxDevice* s_TrailDevice = nullptr;
std::vector<GameObject*> s_TrailObjects;
TrailRenderer* s_Trail = nullptr;
Camera* s_TrailCamera = nullptr;
// The trail's clock. BenchSetUp steps it by hand from 0.01 to 10.0 and then leaves it, so time
// stands still while the benchmarks run.
float s_TrailNow = 0.0f;
ChannelAssigns s_TrailChannels;
std::vector<Vector3f> s_TrailPoints;
std::vector<LineStripVertex> s_TrailVertices;
const ColorRGBA32 kTrailColors[5] = {{255, 255, 255, 255}, {255, 200, 0, 255}, {255, 100, 0, 255}, {200, 0, 0, 255}, {0, 0, 0, 0}};

RenderingTimeValues TrailBenchTime()
{
    RenderingTimeValues values;
    values.time = s_TrailNow;
    return values;
}

// Puts the Transform on before the component that a caller adds, and lists the object in
// s_TrailObjects, through which BenchTearDown deletes it.
GameObject& TrailBenchObject()
{
    GameObject* gameObject = static_cast<GameObject*>(CreateObjectByClassId(GameObject::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    gameObject->ResetFields();
    gameObject->AwakeAfterLoad(kDidLoadFromSerializedCopy);
    gameObject->Activate();
    AddBenchComponent(*gameObject, Transform::kClassID);
    s_TrailObjects.push_back(gameObject);
    return *gameObject;
}

// Neighbouring points lie about 0.15 apart, so no two coincide: 0.05 radians on a radius of 3 is
// 0.15, and z adds 0.02. Point 0 is (3, 0, 10); point 999 has z 29.98.
Vector3f TrailBenchPosition(int i)
{
    // A spiral in front of the camera.
    const float a = float(i) * 0.05f;
    return Vector3f(std::cos(a) * 3.0f, std::sin(a) * 3.0f, 10.0f + float(i) * 0.02f);
}

// Needs what BenchSetUp leaves: the copied points, room for two vertices each, and the camera. The
// colour table and the widths repeat the trail's own settings and have to change together with
// them, or the ratio would compare different work.
void BuildOnlyStrip()
{
    LineParameters parameters;
    parameters.outVertices = s_TrailVertices.data();
    // Inside out at first, minimum above maximum, so that the first point taken into the box sets
    // both ends.
    MinMaxAABB box(Vector3f(1e30f, 1e30f, 1e30f), Vector3f(-1e30f, -1e30f, -1e30f));
    parameters.outAABB = &box;
    parameters.colorTable = kTrailColors;
    parameters.viewMatrix = s_TrailCamera->GetWorldToCameraMatrix();
    parameters.startWidth = 1.0f;
    parameters.endWidth = 0.0f;
    BuildLineStrip(parameters, s_TrailPoints.data(), int(s_TrailPoints.size()));
    benchmark::DoNotOptimize(s_TrailVertices.data());
}

// Both are run in every iteration, so a drift in machine speed falls on both sums alike.
// PauseTiming keeps the builder out of the library's own time, which is why the ratio needs
// separate clock readings.
void BM_TrailRender(benchmark::State& state)
{
    double trailSeconds = 0.0, builderSeconds = 0.0;
    for (auto _ : state)
    {
        const TrailClock::time_point a = TrailClock::now();
        s_Trail->Render(0, &s_TrailChannels);
        const TrailClock::time_point b = TrailClock::now();
        state.PauseTiming();
        BuildOnlyStrip();
        const TrailClock::time_point c = TrailClock::now();
        state.ResumeTiming();
        trailSeconds += std::chrono::duration<double>(b - a).count();
        builderSeconds += std::chrono::duration<double>(c - b).count();
    }
    // A ratio of sums, not a mean of ratios: 30 ms against 20 ms in total gives 1.5, the goal's
    // limit. A builder time of 0 reports 0 instead of dividing.
    state.counters["x_slower"] = builderSeconds > 0.0 ? trailSeconds / builderSeconds : 0.0;
}
BENCHMARK(BM_TrailRender)->Unit(benchmark::kMicrosecond);

void BM_BuildLineStripOnly(benchmark::State& state)
{
    for (auto _ : state)
        BuildOnlyStrip();
}
BENCHMARK(BM_BuildLineStripOnly)->Unit(benchmark::kMicrosecond);
} // namespace

void BenchSetUp()
{
    s_TrailDevice = new RecordingGfxDevice();
    s_TrailDevice->SetLogging(false);
    SetGfxDevice(s_TrailDevice);
    // Paired by index with classIDs below: a class must stand at the same place in both arrays,
    // and the loop takes its count from classIDs alone.
    const ClassCallbackFunction registrations[] = {&Object::RegisterClass,    &EditorExtension::RegisterClass, &GameObject::RegisterClass,
                                                   &Component::RegisterClass, &Transform::RegisterClass,       &Behaviour::RegisterClass,
                                                   &Camera::RegisterClass,    &Renderer::RegisterClass,        &TrailRenderer::RegisterClass};
    const int classIDs[] = {Object::kClassID,    EditorExtension::kClassID, GameObject::kClassID, Component::kClassID,          Transform::kClassID,
                            Behaviour::kClassID, Camera::kClassID,          Renderer::kClassID,   TrailRenderer::kClassID};
    for (size_t i = 0; i < sizeof(classIDs) / sizeof(classIDs[0]); ++i)
        SetClassCallbacks(classIDs[i], registrations[i], nullptr, nullptr, nullptr);
    BuildClassTables();
    GameObject::InitializeClass();
    InitializeMessageHandler();
    Camera::InitializeClass();
    Renderer::InitializeClass();
    TrailRenderer::InitializeClass();
    BuildMessageHandlerTables();
    CreateRendererScene();
    CreateCameraManager();
    GetRenderingModules().getTimeValues = &TrailBenchTime;
    GetRenderingModules().updatePendingRenderers = &UpdatePendingRenderers;
    GetCameraManager().SetWindowRect(Rectf(0.0f, 0.0f, 640.0f, 480.0f));

    s_TrailCamera = static_cast<Camera*>(&AddBenchComponent(TrailBenchObject(), Camera::kClassID));
    GetCameraManager().SetCurrentCamera(s_TrailCamera);
    GameObject& mover = TrailBenchObject();
    s_Trail = static_cast<TrailRenderer*>(&AddBenchComponent(mover, TrailRenderer::kClassID));
    // The clock ends at 10.0, far below 1e6, so no point grows too old, and a minimum distance of
    // 0 turns no step away as too short. The exact count checked below depends on both.
    s_Trail->SetTime(1e6f);
    s_Trail->SetMinVertexDistance(0.0f);
    s_Trail->SetWidth(1.0f, 0.0f);
    for (int k = 0; k < 5; k++)
        s_Trail->SetColor(k, kTrailColors[k]);
    // Runs backwards, so position 0 is the newest: i = 999 is recorded at time 0.01 and i = 0 at
    // 10.0. Clock and position must be set before UpdatePendingRenderers, which lets the trail
    // take in one point a step.
    for (int i = kTrailPoints - 1; i >= 0; i--)
    {
        s_TrailNow = float(kTrailPoints - i) * 0.01f;
        mover.GetTransform()->SetPosition(TrailBenchPosition(i));
        UpdatePendingRenderers();
    }
    if (s_Trail->GetPointCount() != kTrailPoints)
    {
        fprintf(stderr, "trails: %d of %d points recorded\n", s_Trail->GetPointCount(), kTrailPoints);
        exit(1);
    }
    // Copied from the trail itself, so the builder gets the same points in the same order; two
    // vertices a point make 2,000.
    s_TrailPoints.assign(s_Trail->GetPoints().begin(), s_Trail->GetPoints().end());
    s_TrailVertices.resize(2 * s_TrailPoints.size());
}

// The camera stops being current before its object is deleted, and the objects go before the
// camera manager and the scene.
void BenchTearDown()
{
    GetCameraManager().SetCurrentCamera(nullptr);
    for (GameObject* gameObject : s_TrailObjects)
    {
        // Counts down, so that removing a component can't shift the ones still to be visited.
        for (int i = gameObject->GetComponentCount() - 1; i >= 0; i--)
            DeleteObject(gameObject->GetComponentAtIndex(i));
        DeleteObject(gameObject);
    }
    DestroyPendingRendererList();
    DestroyCameraManager();
    DestroyRendererScene();
}
