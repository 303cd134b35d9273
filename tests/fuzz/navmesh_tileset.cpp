// libFuzzer target: the input is read as a navigation-mesh tile set; whatever loaded is then
// asked for the nearest polygon to a point and for a path between two points taken from the
// input's last bytes.
//
// KYREL_FUZZ_WRITE_SEEDS=<folder> makes the target write its seed files there at start-up
// (tests/fuzz/corpus/navmesh_tileset/ holds them).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/NavMesh/Core/NavMeshQuery.h"
#include "Runtime/Startup/RuntimeInitialize.h"
#include "tools/lib/NavMeshTileWriter.h"

namespace
{
std::vector<unsigned char> SeedGrid(int tiles, int quads)
{
    nvTileGridParams params = {};
    params.tileWidth = params.tileHeight = float(quads);
    params.maxTiles = tiles * tiles;
    params.maxPolys = quads * quads + 4;
    std::vector<NavTileSetEntry> entries;
    for (int ty = 0; ty < tiles; ++ty)
        for (int tx = 0; tx < tiles; ++tx)
        {
            NavTileDesc d = MakeQuadGridTile(tx, ty, quads, 1.0f, params.origin, [](int i, int j) { return (i + j) % 5 != 3; });
            NavTileOffMeshDesc o;
            o.start[0] = tx * quads + 0.5f; o.start[2] = ty * quads + 0.5f;
            o.end[0] = tx * quads + 1.5f; o.end[2] = ty * quads + 1.5f;
            d.offMesh.push_back(o);
            entries.push_back({NavTileSetRef(params, int(entries.size())), WriteNavMeshTile(d)});
        }
    return WriteNavMeshTileSet(params, entries);
}

void WriteSeeds(const char* folder)
{
    const std::vector<unsigned char> seeds[] = {SeedGrid(1, 3), SeedGrid(2, 4)};
    for (size_t i = 0; i < sizeof(seeds) / sizeof(seeds[0]); ++i)
    {
        std::string path = std::string(folder) + "/seed" + std::to_string(i);
        if (FILE* f = std::fopen(path.c_str(), "wb"))
        {
            std::fwrite(seeds[i].data(), 1, seeds[i].size(), f);
            std::fclose(f);
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RuntimeInitialize();
    if (const char* folder = std::getenv("KYREL_FUZZ_WRITE_SEEDS"))
        WriteSeeds(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The mesh reads its blobs from copies it allocates itself; the input is left untouched.
    nvNavMesh mesh;
    mesh.initFromTileSet(data, int64_t(size));
    nvNavMeshQuery* query = createQuery(&mesh, 256);
    if (query == nullptr)
        return 0;
    float points[6] = {0.5f, 0, 0.5f, 5.5f, 0, 5.5f};
    if (size >= 24)
        std::memcpy(points, data + size - 24, 24);
    nvQueryFilter filter;
    float extents[3] = {4, 4, 4};
    NavMeshPolyRef a = 0, b = 0;
    float pa[3], pb[3];
    query->findNearestPoly(&points[0], extents, &filter, &a, pa);
    query->findNearestPoly(&points[3], extents, &filter, &b, pb);
    if (a && b)
    {
        NavStatus s = query->beginPathSearch(a, b, pa, pb, &filter);
        for (int i = 0; i < 64 && NavInProgress(s); ++i)
            s = query->stepPathSearch(16, nullptr);
        NavMeshPolyRef path[64];
        int n = 0;
        query->finishPathSearch(path, &n, 64);
        if (n > 0)
        {
            float corners[16 * 3];
            unsigned char flags[16];
            NavMeshPolyRef refs[16];
            int nc = 0;
            query->buildStraightPath(pa, pb, path, n, corners, flags, refs, &nc, 16);
        }
    }
    destroyQuery(query);
    return 0;
}
