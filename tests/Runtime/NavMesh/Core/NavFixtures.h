#pragma once
// Meshes the navigation tests share, all written with the tile writer.
#include <functional>
#include <memory>
#include <vector>
#include "Runtime/NavMesh/Core/NavMeshQuery.h"
#include "tools/lib/NavMeshTileWriter.h"

namespace navtest
{
inline nvTileGridParams GridParams(float tileSize, int maxTiles, int maxPolys)
{
    nvTileGridParams p = {};
    p.tileWidth = tileSize;
    p.tileHeight = tileSize;
    p.maxTiles = maxTiles;
    p.maxPolys = maxPolys;
    return p;
}

// A tile set of tilesX x tilesY tiles of quads x quads unit cells; keep(x, z) says whether the
// global cell exists.
inline std::vector<unsigned char> QuadGridSet(int tilesX, int tilesY, int quads, const std::function<bool(int, int)>& keep, int maxPolys = 1024)
{
    nvTileGridParams params = GridParams(float(quads), tilesX * tilesY, maxPolys);
    std::vector<NavTileSetEntry> entries;
    for (int ty = 0; ty < tilesY; ++ty)
        for (int tx = 0; tx < tilesX; ++tx)
        {
            NavTileDesc d = MakeQuadGridTile(tx, ty, quads, 1.0f, params.origin,
                                             [&](int i, int j) { return keep(tx * quads + i, ty * quads + j); });
            entries.push_back({NavTileSetRef(params, int(entries.size())), WriteNavMeshTile(d)});
        }
    return WriteNavMeshTileSet(params, entries);
}

// 2 x 2 tiles of 16 x 16 unit quads; the quads of row 15 (z 15..16) are missing from x = 0 to
// x = 28, a wall whose open end is at x = 28.
inline bool WallKeep(int x, int z) { return !(z == 15 && x < 28); }

// The same tiles with a wall across them: the quads of row 29 (z 29..30) are missing from x = 2
// on, leaving a gap two units wide at x = 0..2. Both legs of the shortest path from (1, 1) to
// (31, 31) around it run along a single column or row of quads, which any cheapest corridor
// contains, so the string pulled through the search's corridor is that shortest path.
inline bool GapWallKeep(int x, int z) { return !(z == 29 && x >= 2); }

// A corridor 10 units long (x) and 4 wide (z), one tile of 0.5-unit cells.
inline std::vector<unsigned char> CorridorSet()
{
    nvTileGridParams params = GridParams(20.0f, 1, 1024);
    NavTileDesc d;
    d.bmin[0] = 0; d.bmin[1] = -1; d.bmin[2] = 0;
    d.bmax[0] = 20; d.bmax[1] = 1; d.bmax[2] = 20;
    const int nx = 20, nz = 8;
    const float cell = 0.5f;
    for (int j = 0; j <= nz; ++j)
        for (int i = 0; i <= nx; ++i)
        {
            d.verts.push_back(i * cell);
            d.verts.push_back(0);
            d.verts.push_back(j * cell);
        }
    for (int j = 0; j < nz; ++j)
        for (int i = 0; i < nx; ++i)
        {
            NavTilePolygonDesc p;
            auto vi = [&](int a, int b) { return uint16_t(b * (nx + 1) + a); };
            p.verts = {vi(i, j), vi(i, j + 1), vi(i + 1, j + 1), vi(i + 1, j)};
            d.polys.push_back(p);
        }
    d.walkableRadius = 0.5f;
    return WriteNavMeshTileSet(params, {{NavTileSetRef(params, 0), WriteNavMeshTile(d)}});
}

struct MeshDeleter
{
    void operator()(nvNavMesh* m) const { delete m; }
};
struct QueryDeleter
{
    void operator()(nvNavMeshQuery* q) const { destroyQuery(q); }
};
using MeshPtr = std::unique_ptr<nvNavMesh, MeshDeleter>;
using QueryPtr = std::unique_ptr<nvNavMeshQuery, QueryDeleter>;

inline MeshPtr LoadSet(const std::vector<unsigned char>& set, NavStatus* status = nullptr)
{
    MeshPtr mesh(new nvNavMesh());
    NavStatus s = mesh->initFromTileSet(set.data(), int64_t(set.size()));
    if (status)
        *status = s;
    return mesh;
}
} // namespace navtest
