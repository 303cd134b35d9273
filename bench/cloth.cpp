// The kit's cloth, each beside the work it should match.
// Step: one step of a falling 32 x 32 cloth at 8 solver iterations (integration, the stretching
// constraints, the broad-phase query for shapes, normals and the receive buffers) against the same
// number of distance-constraint projections over the same edges in one plain loop (goal: at most
// 1.5x).
// Scenes: eight cloth scenes of one 32 x 32 cloth each, stepped as the engine's cloth-scene jobs
// on a scheduler with four workers against the same jobs on one worker (goal: at most 0.4x). The
// waiting thread runs unclaimed jobs itself, so "one worker" is the scheduler without workers
// (every job on the one thread, argument 0); argument 1 (one worker plus the waiting thread) is
// shown beside it.
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <vector>
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Physics/Module/CollisionMeshCooking.h"
#include "Runtime/Physics/Module/PhysicsManager.h"
#include "Runtime/Physics/Module/PhysicsModule.h"
#include "bench/support/BenchMain.h"
#include "substitutes/physicskit/Cloth.h"

namespace
{
using namespace physicskit;

const int kSide = 32;
const int kIterations = 8;

struct Grid
{
    std::vector<float> points;
    std::vector<uint16_t> triangles;
    Grid()
    {
        for (int r = 0; r < kSide; ++r)
            for (int c = 0; c < kSide; ++c)
                points.insert(points.end(), {float(c) / float(kSide - 1), 10.0f, float(r) / float(kSide - 1)});
        for (int r = 0; r + 1 < kSide; ++r)
            for (int c = 0; c + 1 < kSide; ++c)
            {
                const uint16_t a = uint16_t(r * kSide + c), b = uint16_t(a + 1), d = uint16_t(a + kSide), e = uint16_t(d + 1);
                triangles.insert(triangles.end(), {a, d, b, b, d, e});
            }
    }
    // The mesh's unique edges, as the solver's stretching constraints.
    std::vector<std::pair<int, int>> Edges() const
    {
        std::vector<std::pair<int, int>> edges;
        for (size_t t = 0; t < triangles.size(); t += 3)
            for (int k = 0; k < 3; ++k)
            {
                const int a = triangles[t + size_t(k)], b = triangles[t + size_t((k + 1) % 3)];
                edges.push_back({std::min(a, b), std::max(a, b)});
            }
        std::sort(edges.begin(), edges.end());
        edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
        return edges;
    }
};

// One scene holding one falling cloth, with its receive buffers.
struct ClothScene
{
    Scene* scene = nullptr;
    Cloth* cloth = nullptr;
    ClothMesh* mesh = nullptr;
    std::vector<float> positions, normals;
    std::vector<uint16_t> indices;
    uint32_t vertexCount = 0, indexCount = 0;
    std::vector<float> start;

    ClothScene(PhysicsSDK& sdk, const Grid& grid)
    {
        SceneDesc sceneDesc;
        sceneDesc.gravity = Vec3{0, -9.81f, 0};
        scene = sdk.createScene(sceneDesc);
        ClothMeshDesc meshDesc;
        meshDesc.numVertices = kSide * kSide;
        meshDesc.numTriangles = int(grid.triangles.size() / 3);
        meshDesc.points = grid.points.data();
        meshDesc.triangles = grid.triangles.data();
        meshDesc.flags = kClothMesh16BitIndices;
        PhysicsMemoryStream stream(nullptr, 0);
        CookClothMesh(meshDesc, stream);
        mesh = sdk.createClothMesh(stream);
        positions.resize(grid.points.size());
        normals.resize(grid.points.size());
        indices.resize(grid.triangles.size());
        ClothDesc desc;
        desc.clothMesh = mesh;
        desc.solverIterations = kIterations;
        desc.flags = kClothGravity;
        desc.meshData.verticesPosBegin = positions.data();
        desc.meshData.verticesNormalBegin = normals.data();
        desc.meshData.maxVertices = uint32_t(kSide * kSide);
        desc.meshData.numVerticesPtr = &vertexCount;
        desc.meshData.indicesBegin = indices.data();
        desc.meshData.maxIndices = uint32_t(indices.size());
        desc.meshData.numIndicesPtr = &indexCount;
        cloth = scene->createCloth(desc);
        start = grid.points;
    }
    // Back to the start every so often, so the cloth never falls far (outside the timing).
    void Restart() { cloth->setPositions(start.data(), 12); }
};

PhysicsSDK* s_SDK = nullptr;

void BM_ClothStep32x32At8Iterations(benchmark::State& state)
{
    Grid grid;
    ClothScene cloth(*s_SDK, grid);
    int steps = 0;
    for (auto _ : state)
    {
        if (++steps % 200 == 0)
        {
            state.PauseTiming();
            cloth.Restart();
            state.ResumeTiming();
        }
        cloth.scene->simulate(0.02f);
        cloth.scene->fetchResults();
    }
    state.counters["vertices"] = float(cloth.vertexCount);
    s_SDK->releaseScene(*cloth.scene);
    s_SDK->releaseClothMesh(*cloth.mesh);
}
BENCHMARK(BM_ClothStep32x32At8Iterations)->Unit(benchmark::kMicrosecond);

void BM_SameDistanceProjectionsInOnePlainLoop(benchmark::State& state)
{
    Grid grid;
    const std::vector<std::pair<int, int>> edges = grid.Edges();
    struct Edge
    {
        int a, b;
        float rest;
    };
    std::vector<Edge> constraints;
    std::vector<float> p = grid.points;
    for (const auto& e : edges)
    {
        const float dx = p[size_t(e.second) * 3] - p[size_t(e.first) * 3], dz = p[size_t(e.second) * 3 + 2] - p[size_t(e.first) * 3 + 2];
        constraints.push_back({e.first, e.second, std::sqrt(dx * dx + dz * dz)});
    }
    // Start slightly stretched so that every projection moves its vertices.
    for (size_t i = 0; i < p.size(); ++i)
        p[i] *= 1.01f;
    for (auto _ : state)
    {
        for (int it = 0; it < kIterations; ++it)
            for (const Edge& c : constraints)
            {
                float* a = &p[size_t(c.a) * 3];
                float* b = &p[size_t(c.b) * 3];
                const float dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
                const float len = std::sqrt(dx * dx + dy * dy + dz * dz);
                const float s = (len - c.rest) / (len * 2.0f);
                a[0] += dx * s, a[1] += dy * s, a[2] += dz * s;
                b[0] -= dx * s, b[1] -= dy * s, b[2] -= dz * s;
            }
        benchmark::DoNotOptimize(p.data());
        benchmark::ClobberMemory();
    }
    state.counters["projections"] = float(constraints.size() * kIterations);
}
BENCHMARK(BM_SameDistanceProjectionsInOnePlainLoop)->Unit(benchmark::kMicrosecond);

// Eight cloth scenes stepped as the engine's cloth-scene jobs on a scheduler of the given workers.
void BM_EightClothScenes(benchmark::State& state)
{
    const int workers = int(state.range(0));
    Grid grid;
    std::vector<std::unique_ptr<ClothScene>> scenes;
    std::vector<PhysicsManager::ClothSceneJob> jobs;
    for (int i = 0; i < 8; ++i)
        scenes.push_back(std::make_unique<ClothScene>(*s_SDK, grid));
    for (auto& scene : scenes)
        jobs.push_back(PhysicsManager::ClothSceneJob{scene->scene, 0.02f, 1.0f, Vector3f(0, -9.81f, 0)});
    JobScheduler scheduler(workers, 4, -1);
    int steps = 0;
    for (auto _ : state)
    {
        if (++steps % 200 == 0)
        {
            state.PauseTiming();
            for (auto& scene : scenes)
                scene->Restart();
            state.ResumeTiming();
        }
        const int group = scheduler.BeginGroup(int(jobs.size()));
        for (PhysicsManager::ClothSceneJob& job : jobs)
            scheduler.SubmitJob(group, &PhysicsManager::StepClothScene, &job, nullptr);
        scheduler.WaitForGroup(group);
    }
    state.counters["workers"] = float(scheduler.GetWorkerCount());
    for (auto& scene : scenes)
    {
        s_SDK->releaseScene(*scene->scene);
        s_SDK->releaseClothMesh(*scene->mesh);
    }
}
BENCHMARK(BM_EightClothScenes)->Arg(4)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace

void BenchSetUp()
{
    s_SDK = CreatePhysicsSDK(kSDKVersion, &GetPhysicsAllocator(), &GetPhysicsErrorStream(), SDKDesc());
}

void BenchTearDown()
{
    if (s_SDK != nullptr)
        s_SDK->release();
}
