#pragma once
// Writes navigation-mesh tile blobs and tile sets from explicit convex polygons, for test
// fixtures and demo data. Neighbours, portal sides, fan detail triangles, the bounds tree and
// the off-mesh polygons are derived here; no geometry is simplified or triangulated.
#include <cstdint>
#include <functional>
#include <vector>
#include "Runtime/NavMesh/Core/NavMeshTypes.h"

struct NavTilePolygonDesc
{
    std::vector<uint16_t> verts; // indices into the tile's vertices, clockwise seen from above
    uint8_t area = 0;
    bool walkable = true; // flags 1 << area, else 0
};

struct NavTileOffMeshDesc
{
    float start[3] = {0, 0, 0};
    float end[3] = {0, 0, 0};
    float radius = 0.5f;
    float costOverride = -1.0f;
    bool bidirectional = true;
    uint8_t endSide = 255;
    uint8_t area = 0;
    uint32_t userValue = 0;
};

struct NavTileDesc
{
    int x = 0, y = 0, layer = 0;
    std::vector<float> verts; // x, y, z per vertex
    std::vector<NavTilePolygonDesc> polys;
    std::vector<NavTileOffMeshDesc> offMesh;
    float bmin[3] = {0, 0, 0};
    float bmax[3] = {0, 0, 0};
    float walkableHeight = 2.0f;
    float walkableRadius = 0.5f;
    float walkableClimb = 0.5f;
    bool boundsTree = true;
    uint32_t flags = 0;
};

std::vector<unsigned char> WriteNavMeshTile(const NavTileDesc& desc);

struct NavTileSetEntry
{
    uint32_t tileRef;
    std::vector<unsigned char> blob;
};

std::vector<unsigned char> WriteNavMeshTileSet(const nvTileGridParams& params, const std::vector<NavTileSetEntry>& tiles);

// A tile of quads x quads square cells of `cellSize` at y = 0, tile (tx, ty) of a grid whose
// origin is `origin` and whose tiles are quads * cellSize wide; `keep(i, j)` says whether the
// cell in column i and row j (local to the tile) exists.
NavTileDesc MakeQuadGridTile(int tx, int ty, int quads, float cellSize, const float* origin, const std::function<bool(int, int)>& keep);

// Tile reference a set record carries: salt 1 and the slot, for a grid sized by `params`.
uint32_t NavTileSetRef(const nvTileGridParams& params, int slot);
