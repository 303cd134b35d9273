// Navigation module: one NavMeshManager::Update of a level with 500 agents walking on a 64 x 64
// quad mesh, against updateCrowd of the same crowd alone (goal: at most 1.2x); and carving one
// obstacle into a 32 x 32 quad tile (restoring it from the stored bytes, then cutting), against
// only restoring it (goal: at most 10x).
#include <benchmark/benchmark.h>
#include <random>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/NavMesh/Core/Crowd.h"
#include "Runtime/NavMesh/NavMeshAgent.h"
#include "Runtime/NavMesh/NavMeshAsset.h"
#include "Runtime/NavMesh/NavMeshCarving.h"
#include "Runtime/NavMesh/NavMeshManager.h"
#include "Runtime/NavMesh/NavMeshSettings.h"
#include "Runtime/Player/RegisterCoreClasses.h"
#include "Runtime/Transform/Transform.h"
#include "bench/support/BenchMain.h"
#include "bench/support/BenchObjects.h"
#include "tools/lib/NavMeshTileWriter.h"

namespace
{
std::vector<uint8_t> QuadSet(int quads)
{
    nvTileGridParams params = {};
    params.tileWidth = params.tileHeight = float(quads);
    params.maxTiles = 1;
    params.maxPolys = quads * quads;
    NavTileDesc d = MakeQuadGridTile(0, 0, quads, 1.0f, params.origin, [](int, int) { return true; });
    std::vector<unsigned char> set = WriteNavMeshTileSet(params, {{NavTileSetRef(params, 0), WriteNavMeshTile(d)}});
    return std::vector<uint8_t>(set.begin(), set.end());
}

NavMesh* MakeAsset(int quads)
{
    NavMesh* asset = static_cast<NavMesh*>(CreateObjectByClassId(NavMesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    asset->ResetFields();
    asset->SetMeshData(QuadSet(quads));
    return asset;
}

std::vector<NavMeshAgent*> s_Agents;
std::mt19937 s_Rng(11);

void Retarget(NavMeshAgent& agent)
{
    std::uniform_real_distribution<float> coord(16.0f, 48.0f);
    agent.SetDestination(Vector3f(coord(s_Rng), 0, coord(s_Rng)));
}

// New targets for arrived agents are the benchmark's own upkeep, not the update's.
void RetargetArrived(benchmark::State& state)
{
    state.PauseTiming();
    AgentCrowd* crowd = GetNavMeshManager()->GetCrowd();
    for (NavMeshAgent* agent : s_Agents)
        if (crowd->agent(agent->GetCrowdHandle()).remainingDistance < 0.5f && crowd->agent(agent->GetCrowdHandle()).movePending == 0)
            Retarget(*agent);
    state.ResumeTiming();
}

void BM_ManagerUpdate500(benchmark::State& state)
{
    for (auto _ : state)
    {
        GetNavMeshManager()->UpdateWithDeltaTime(1.0f / 30.0f);
        RetargetArrived(state);
    }
}
BENCHMARK(BM_ManagerUpdate500)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CrowdUpdate500(benchmark::State& state)
{
    for (auto _ : state)
    {
        GetNavMeshManager()->GetCrowd()->updateCrowd(1.0f / 30.0f);
        RetargetArrived(state);
    }
}
BENCHMARK(BM_CrowdUpdate500)->Unit(benchmark::kMillisecond)->UseRealTime();

struct TileFixture
{
    NavMesh* asset = MakeAsset(32);
    CarveShape shape;
    CarveBounds bounds;
    TileFixture()
    {
        asset->Create();
        shape.matrix.SetIdentity();
        shape.matrix.Get(0, 3) = 16.3f;
        shape.matrix.Get(2, 3) = 16.6f;
        shape.extents = Vector3f(2, 1, 2);
        bounds = CarveBounds{Vector3f(14.3f, -1, 14.6f), Vector3f(18.3f, 1, 18.6f)};
    }
    void Restore()
    {
        const std::vector<uint8_t>& data = asset->GetMeshData();
        asset->GetNavMesh()->reloadTileFromSet(data.data(), int64_t(data.size()), 0);
    }
};

void BM_CarveTile(benchmark::State& state)
{
    TileFixture f;
    int polygons = 0;
    for (auto _ : state)
    {
        f.Restore();
        CarveTile(*f.asset->GetNavMesh(), 0, &f.shape, &f.bounds, 1);
        polygons = f.asset->GetNavMesh()->tileAt(0)->header->polyCount;
    }
    state.counters["polygons"] = polygons;
}
BENCHMARK(BM_CarveTile)->Unit(benchmark::kMicrosecond);

void BM_RestoreTile(benchmark::State& state)
{
    TileFixture f;
    for (auto _ : state)
        f.Restore();
}
BENCHMARK(BM_RestoreTile)->Unit(benchmark::kMicrosecond);
} // namespace

// The engine's classes (the navigation manager with them), a level whose NavMeshSettings names
// a 64 x 64 quad mesh, and 500 agents walking to random points.
void BenchSetUp()
{
    StartBenchEngineClasses();
    NavMeshSettings* settings =
        static_cast<NavMeshSettings*>(CreateObjectByClassId(NavMeshSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerByIndex(ManagerContext::kNavMeshSettings, settings);
    settings->SetNavMesh(MakeAsset(64));
    settings->AwakeAfterLoad(kDefaultAwake);
    std::uniform_real_distribution<float> coord(16.0f, 48.0f);
    for (int i = 0; i < 500; ++i)
    {
        GameObject& gameObject = MakeBenchGameObject(Vector3f(coord(s_Rng), 0, coord(s_Rng)));
        NavMeshAgent& agent = static_cast<NavMeshAgent&>(AddBenchComponent(gameObject, NavMeshAgent::kClassID));
        agent.m_Radius = 0.3f;
        agent.AwakeAfterLoad(kDefaultAwake);
        if (agent.GetCrowdHandle() == -1)
            continue;
        s_Agents.push_back(&agent);
        Retarget(agent);
    }
    // Plan every path first so the timed updates measure steering, not the search budget.
    for (int i = 0; i < 2000 && GetNavMeshManager()->GetCrowd()->moveRequestCount() > 0; ++i)
        GetNavMeshManager()->UpdateWithDeltaTime(1.0f / 30.0f);
}
