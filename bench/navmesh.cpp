// Navigation core: 1,000 path searches between random points of a 64 x 64 quad mesh, against a
// plain Dijkstra over the same polygon graph (centroid distances, binary heap, stops at the
// goal); and one crowd update of 500 agents with 1 and with 4 worker threads.
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstring>
#include <queue>
#include <random>
#include <vector>
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/NavMesh/Core/Crowd.h"
#include "Runtime/NavMesh/Core/NavMeshQuery.h"
#include "tools/lib/NavMeshTileWriter.h"

namespace
{
// The single-tile mesh and the fixed queries that both search benchmarks run. Search i goes from
// refs[2i] to refs[2i + 1], with positions at points[6i] and points[6i + 3]; search 3 therefore
// uses refs 6 and 7 and the floats from 18 and 21.
struct QuadMesh
{
    nvNavMesh mesh;
    std::vector<unsigned char> set;
    std::vector<float> points; // 1,000 pairs of start and end
    std::vector<NavMeshPolyRef> refs;

    explicit QuadMesh(int quads)
    {
        nvTileGridParams params = {};
        params.tileWidth = params.tileHeight = float(quads);
        params.maxTiles = 1;
        // For 64 quads a side this is 4,096. The Dijkstra benchmark masks references with the
        // polygon count minus one, so the count has to stay a power of two.
        params.maxPolys = quads * quads;
        NavTileDesc d = MakeQuadGridTile(0, 0, quads, 1.0f, params.origin, [](int, int) { return true; });
        set = WriteNavMeshTileSet(params, {{NavTileSetRef(params, 0), WriteNavMeshTile(d)}});
        mesh.initFromTileSet(set.data(), int64_t(set.size()));
        // The fixed seed gives both searches the same pairs, which makes their times comparable.
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> coord(0.01f, float(quads) - 0.01f);
        nvNavMeshQuery* q = createQuery(&mesh, 0);
        nvQueryFilter filter;
        float ext[3] = {0.5f, 1, 0.5f};
        for (int i = 0; i < 2000; ++i)
        {
            float p[3] = {coord(rng), 0, coord(rng)}, np[3];
            NavMeshPolyRef ref;
            q->findNearestPoly(p, ext, &filter, &ref, np);
            // The snapped point is stored, not the random one, so that the position goes with the
            // polygon reference saved beside it.
            points.insert(points.end(), np, np + 3);
            refs.push_back(ref);
        }
        destroyQuery(q);
    }
};

// Built on the first call and kept until the program ends. Callers fetch it before their timed
// loop, so building it is not measured.
QuadMesh& SharedQuadMesh()
{
    static QuadMesh mesh(64);
    return mesh;
}

void BM_PathSearch1000(benchmark::State& state)
{
    QuadMesh& m = SharedQuadMesh();
    nvNavMeshQuery* q = createQuery(&m.mesh, 4096);
    nvQueryFilter filter;
    // Moving between edge neighbours, a corner to corner route on a 64 x 64 grid takes 63 + 63 + 1
    // = 127 quads, so 256 entries leave ample room.
    NavMeshPolyRef path[256];
    double nodes = 0;
    for (auto _ : state)
    {
        int total = 0;
        for (int i = 0; i < 1000; ++i)
        {
            NavStatus s = q->beginPathSearch(m.refs[i * 2], m.refs[i * 2 + 1], &m.points[i * 6], &m.points[i * 6 + 3], &filter);
            // A search may need more than one step, so it is driven until its status is no longer
            // in progress.
            while (NavInProgress(s))
                s = q->stepPathSearch(100000, nullptr);
            int n = 0;
            nodes += q->nodePool()->nodeCount();
            q->finishPathSearch(path, &n, 256);
            total += n;
        }
        benchmark::DoNotOptimize(total);
    }
    state.counters["nodes/search"] = nodes / (1000.0 * double(state.iterations()));
    destroyQuery(q);
}
BENCHMARK(BM_PathSearch1000)->Unit(benchmark::kMillisecond);

// The centroids and the adjacency lists are built before the timed loop, so only the searches are
// measured.
void BM_PlainDijkstra1000(benchmark::State& state)
{
    QuadMesh& m = SharedQuadMesh();
    const nvMeshTile* tile = m.mesh.tileAt(0);
    int n = tile->header->polyCount;
    std::vector<float> centre(static_cast<size_t>(n) * 3, 0.0f);
    std::vector<std::vector<std::pair<int, float>>> adj(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        // Each vertex adds its share of the average: corners at x = 0, 1, 1 and 0 give a centre at
        // 0.5.
        const nvMeshPolygon& p = tile->polys[i];
        for (int j = 0; j < p.vertCount; ++j)
            for (int k = 0; k < 3; ++k)
                centre[i * 3 + k] += tile->verts[p.verts[j] * 3 + k] / p.vertCount;
    }
    for (int i = 0; i < n; ++i)
        for (uint32_t l = tile->polys[i].firstLink; l != kNavNullLink; l = tile->links[l].next)
        {
            // Takes the polygon index from the low bits of the reference. With n = 4,096 the mask
            // is 4,095, the low 12 bits. This holds only for a power-of-two n, and the index alone
            // is enough because the mesh has one tile.
            int t = int(tile->links[l].ref & uint32_t(n - 1));
            float dx = centre[t * 3] - centre[i * 3], dz = centre[t * 3 + 2] - centre[i * 3 + 2];
            adj[size_t(i)].push_back({t, std::sqrt(dx * dx + dz * dz)});
        }
    std::vector<float> dist(static_cast<size_t>(n));
    std::vector<int> parent(static_cast<size_t>(n));
    std::vector<int> path;
    double settled = 0;
    for (auto _ : state)
    {
        int total = 0;
        for (int q = 0; q < 1000; ++q)
        {
            int s = int(m.refs[q * 2] & uint32_t(n - 1)), g = int(m.refs[q * 2 + 1] & uint32_t(n - 1));
            // Both arrays are reset for each search, and that cost is part of the measured time.
            // The value is just below the largest float and stands for "not reached".
            std::fill(dist.begin(), dist.end(), 3.4e38f);
            std::fill(parent.begin(), parent.end(), -1);
            typedef std::pair<float, int> Item;
            // std::greater turns the queue into a min-heap, ordered by distance and then by
            // polygon index.
            std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
            dist[size_t(s)] = 0;
            open.push({0.0f, s});
            while (!open.empty())
            {
                Item top = open.top();
                open.pop();
                // Stopping when the goal is popped, not when it is first reached, makes its
                // distance final, because no edge has a negative length.
                if (top.second == g)
                    break;
                // The heap cannot lower an entry's distance, so a better route pushes the polygon
                // again. If it was pushed at 5 and later at 4, the 4 is settled first and the 5 is
                // dropped here.
                if (top.first > dist[size_t(top.second)])
                    continue;
                settled += 1;
                for (const auto& e : adj[size_t(top.second)])
                {
                    float nd = top.first + e.second;
                    if (nd < dist[size_t(e.first)])
                    {
                        dist[size_t(e.first)] = nd;
                        parent[size_t(e.first)] = top.second;
                        open.push({nd, e.first});
                    }
                }
            }
            path.clear();
            // Follows the parents from the goal back to the start, whose parent is -1. The path
            // comes out reversed, which is harmless as only its length is used. A goal that was
            // not reached yields a length of 1.
            for (int c = g; c != -1; c = parent[size_t(c)])
                path.push_back(c);
            total += int(path.size());
        }
        benchmark::DoNotOptimize(total);
    }
    state.counters["settled/search"] = settled / (1000.0 * double(state.iterations()));
}
BENCHMARK(BM_PlainDijkstra1000)->Unit(benchmark::kMillisecond);
} // namespace

namespace
{
// 500 agents walking between random points of a 32 x 32 part of the quad mesh, dense enough
// that avoidance has neighbours to weigh; an agent that arrives gets a new target, so the crowd
// keeps walking. One update per iteration after a warm-up that plans the first paths. The
// argument is the worker count; the updating thread runs jobs too, so 1 worker is two threads.
void BM_UpdateCrowd500(benchmark::State& state)
{
    QuadMesh& m = SharedQuadMesh();
    // Declared before the crowd, so it is destroyed after the crowd that holds a pointer to it.
    JobScheduler scheduler(int(state.range(0)), 16, -1);
    AgentCrowd crowd;
    crowd.initCrowd(4, 100);
    crowd.bindNavMesh(&m.mesh, 1.0f);
    crowd.setJobScheduler(&scheduler);
    CrowdAgentParams params;
    params.radius = 0.3f;
    std::mt19937 rng(11);
    // Coordinates from 16 to 48 cover the middle of the 64 x 64 mesh, at least 16 units from its
    // border.
    std::uniform_real_distribution<float> coord(16.0f, 48.0f);
    std::vector<int> slots;
    for (int i = 0; i < 500; ++i)
    {
        float p[3] = {coord(rng), 0, coord(rng)};
        // A negative slot means no agent was created. It is skipped, so slots may hold fewer than
        // 500 entries.
        int slot = crowd.createCrowdAgent(p, params);
        if (slot < 0)
            continue;
        slots.push_back(slot);
    }
    // Snaps a random point to the mesh with the agent's own filter, then requests the polygon and
    // the snapped point as its target.
    auto firstTarget = [&](int slot) {
        float t[3] = {coord(rng), 0, coord(rng)}, e[3] = {1, 1, 1}, nt[3];
        NavMeshPolyRef ref = 0;
        crowd.crowdQuery()->findNearestPoly(t, e, &crowd.filter(slot), &ref, nt);
        crowd.requestAgentTarget(slot, ref, nt);
    };
    for (int slot : slots)
        firstTarget(slot);
    // Plan every path first so the timed updates measure steering, not the search budget.
    for (int i = 0; i < 2000 && crowd.moveRequestCount() > 0; ++i)
        crowd.updateCrowd(1.0f / 30.0f);
    auto retarget = [&](int slot) {
        float t[3] = {coord(rng), 0, coord(rng)}, e[3] = {1, 1, 1}, nt[3];
        NavMeshPolyRef ref = 0;
        crowd.crowdQuery()->findNearestPoly(t, e, &crowd.filter(slot), &ref, nt);
        crowd.requestAgentTarget(slot, ref, nt);
    };
    for (auto _ : state)
    {
        crowd.updateCrowd(1.0f / 30.0f);
        // New targets for arrived agents are the benchmark's own upkeep, not the update's.
        state.PauseTiming();
        // An agent is retargeted only when it is near its goal and has no request pending, so a
        // target still being planned is not replaced.
        for (int slot : slots)
            if (crowd.agent(slot).remainingDistance < 0.5f && crowd.agent(slot).movePending == 0)
                retarget(slot);
        state.ResumeTiming();
    }
    state.counters["groups"] = crowd.lastGroupCount();
}
// Wall time is used because work done on the worker threads would not show in the calling thread's
// CPU time. With an argument of 0 there are no workers to share the update.
BENCHMARK(BM_UpdateCrowd500)->Arg(0)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
