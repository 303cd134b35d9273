/*
 * Draws one terrain for one camera as a quadtree of patches of 17 by 17 vertices, where level 0 is
 * the finest. SelectLOD gives each patch a state: drawn, split into its four children, or covered
 * by a drawn ancestor. EnforceLevelDifference then splits patches until drawn neighbours differ by
 * at most one level, and RenderPatches queues a QuadTreeNodeRenderer per patch and material. When
 * such a node is rendered it calls back into RenderPatch, which fills the vertex and index buffers
 * if they are dirty and draws. Buffers move between patches through m_FreeBuffers.
 */
#include "Runtime/Terrain/TerrainRenderer.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Memory/MemoryPool.h"
#include "Runtime/Meshes/TriangleStrips.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Startup/InitCleanup.h"
#include "Runtime/Terrain/SplatDatabase.h"
#include "Runtime/Terrain/TerrainData.h"

namespace meshRendererDetail
{
void ApplyRendererProperties(const MaterialPropertyBlock* block);
}

namespace
{
// 17 * 17 vertices, each of eight floats: position, normal and one texture coordinate.
// BuildPatchVertices and the channel offsets in RenderPatch must keep to this layout.
const int kVertexCount = 289;
const int kVertexStride = 32;

// ---- The pool of patch renderers -------------------------------------------------------------
MemoryPool* s_NodePool = nullptr;
int s_NodeCount = 0;

void CreateNodePool()
{
    // Also called from operator new, so the pool exists even if a node is made before the startup
    // callback has run.
    if (s_NodePool == nullptr)
        s_NodePool = new MemoryPool(true, "QuadTreeNodeRenderer", int(sizeof(QuadTreeNodeRenderer)), 65536, kMemTerrain);
}

// ---- The index strips of the 16 edge masks ---------------------------------------------------
struct StripCache
{
    bool built[16] = {};
    std::vector<uint16_t> strips[16];
};
StripCache* s_Strips = nullptr;

void CreateStripCache()
{
    if (s_Strips == nullptr)
        s_Strips = new StripCache();
}

void DestroyTerrainRendererStatics()
{
    delete s_NodePool;
    s_NodePool = nullptr;
    delete s_Strips;
    s_Strips = nullptr;
}

void CreateTerrainRendererStatics()
{
    CreateNodePool();
    CreateStripCache();
}

InitCleanupToken s_TerrainRendererToken(&CreateTerrainRendererStatics, &DestroyTerrainRendererStatics, 0);

struct GridPoint
{
    int i, j;
};

// Appends a triangle wound as (v(i, j), v(i, j + 1), v(i + 1, j + 1)) is.
void AddTriangle(std::vector<uint32_t>& list, GridPoint a, GridPoint b, GridPoint c)
{
    // In grid terms the wanted winding has a negative cross product. For (0, 0), (1, 1), (0, 1) it
    // is +1, so the last two points are swapped and the indices become 0, 1, 18. Callers can
    // therefore list points in either order.
    const int cross = (b.i - a.i) * (c.j - a.j) - (b.j - a.j) * (c.i - a.i);
    if (cross > 0)
        std::swap(b, c);
    list.push_back(uint32_t(17 * a.i + a.j));
    list.push_back(uint32_t(17 * b.i + b.j));
    list.push_back(uint32_t(17 * c.i + c.j));
}

// An edge's point at position t along it and depth d inward.
GridPoint EdgePoint(int edge, int t, int d)
{
    switch (edge)
    {
    case TerrainRenderer::kMinusX: return GridPoint{d, t};
    case TerrainRenderer::kPlusX: return GridPoint{16 - d, t};
    case TerrainRenderer::kPlusZ: return GridPoint{t, 16 - d};
    default: return GridPoint{t, d};
    }
}

// Builds the index strip for one edge mask. A set bit keeps that edge at full resolution; a clear
// bit stitches it to a neighbour one level coarser, which has only every second border vertex.
// Using the odd border vertices there would open cracks. Each stitched edge saves 8 triangles:
// mask 15 gives 512, mask 0 gives 480.
std::vector<uint16_t> BuildStrip(int mask)
{
    std::vector<uint32_t> triangles;
    const bool full[4] = {(mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0};
    // Stitched edges: fans that skip every odd border vertex, leaving the corners.
    for (int edge = 0; edge < 4; ++edge)
    {
        if (full[edge])
            continue;
        for (int k = 0; k < 6; ++k)
        {
            // For k = 0 the border points 2 and 4 are joined to the inner point 3, leaving out
            // border point 3. The six fans cover the border from 2 to 14; the corners below cover
            // the rest.
            const GridPoint centre = EdgePoint(edge, 2 * k + 3, 1);
            AddTriangle(triangles, EdgePoint(edge, 2 * k + 2, 1), EdgePoint(edge, 2 * k + 2, 0), centre);
            AddTriangle(triangles, EdgePoint(edge, 2 * k + 2, 0), EdgePoint(edge, 2 * k + 4, 0), centre);
            AddTriangle(triangles, EdgePoint(edge, 2 * k + 4, 0), EdgePoint(edge, 2 * k + 4, 1), centre);
        }
    }
    // Corners: origin, inward directions, the edge along X = const and the edge along Z = const.
    struct Corner
    {
        int ci, cj, di, dj, xEdge, zEdge;
    };
    const Corner corners[4] = {{0, 16, 1, -1, TerrainRenderer::kMinusX, TerrainRenderer::kPlusZ},
                               {16, 16, -1, -1, TerrainRenderer::kPlusX, TerrainRenderer::kPlusZ},
                               {0, 0, 1, 1, TerrainRenderer::kMinusX, TerrainRenderer::kMinusZ},
                               {16, 0, -1, 1, TerrainRenderer::kPlusX, TerrainRenderer::kMinusZ}};
    for (const Corner& c : corners)
    {
        const bool xStitched = !full[c.xEdge];
        const bool zStitched = !full[c.zEdge];
        if (!xStitched && !zStitched)
            continue;
        // p runs along the Z = const edge (inward in X), q along the X = const edge.
        auto at = [&c](int p, int q) { return GridPoint{c.ci + c.di * p, c.cj + c.dj * q}; };
        // Each case fills what the edge fans and the inner grid leave open near the corner. With
        // both edges stitched, the 2 by 2 block of cells is covered except for its inner cell,
        // which belongs to the grid loop.
        if (xStitched && zStitched)
        {
            AddTriangle(triangles, at(0, 0), at(0, 2), at(1, 1));
            AddTriangle(triangles, at(0, 0), at(2, 0), at(1, 1));
            AddTriangle(triangles, at(2, 0), at(2, 1), at(1, 1));
            AddTriangle(triangles, at(0, 2), at(1, 2), at(1, 1));
        }
        else if (xStitched)
        {
            AddTriangle(triangles, at(0, 0), at(0, 2), at(1, 1));
            // The edge along Z = const is full here, so its vertex at (1, 0) is used; only the odd
            // vertex at (0, 1) is left out.
            AddTriangle(triangles, at(0, 0), at(1, 1), at(1, 0));
            AddTriangle(triangles, at(0, 2), at(1, 2), at(1, 1));
        }
        else
        {
            AddTriangle(triangles, at(0, 0), at(2, 0), at(1, 1));
            AddTriangle(triangles, at(0, 0), at(1, 1), at(0, 1));
            AddTriangle(triangles, at(2, 0), at(2, 1), at(1, 1));
        }
    }
    // Rows and columns of cells beside a stitched edge are left out, since fans and corners cover
    // them. With all four edges stitched 14 by 14 cells remain, from 1 to 14 each way.
    const int j0 = full[TerrainRenderer::kMinusZ] ? 0 : 1;
    const int j1 = full[TerrainRenderer::kPlusZ] ? 15 : 14;
    const int i0 = full[TerrainRenderer::kMinusX] ? 0 : 1;
    const int i1 = full[TerrainRenderer::kPlusX] ? 15 : 14;
    for (int j = j0; j <= j1; ++j)
        for (int i = i0; i <= i1; ++i)
        {
            // The vertex one step along j is v + 1 and one step along i is v + 17, so v + 18 is
            // the opposite corner of the cell.
            const uint32_t v = uint32_t(17 * i + j);
            triangles.insert(triangles.end(), {v, v + 1, v + 18, v, v + 18, v + 17});
        }
    std::vector<uint32_t> strip;
    std::vector<uint16_t> out;
    // An empty strip signals failure. It is cached like any other, and RenderPatch draws nothing
    // for an index count of 0.
    if (!BuildTriangleStrip(triangles.data(), uint32_t(triangles.size()), strip))
        return out;
    // The largest index is 288, so narrowing to 16 bits loses nothing.
    out.assign(strip.begin(), strip.end());
    return out;
}

// Without a camera the nodes go to the scene's own list instead of a camera's.
IntermediateRenderers& RenderersFor(Camera* camera)
{
    return camera != nullptr ? camera->GetIntermediateRenderers() : GetRendererScene().GetIntermediateRenderers();
}
} // namespace

// Strips are built on first request and then kept, so the reference stays valid until the statics
// are destroyed. Every patch with the same mask shares one strip.
const std::vector<uint16_t>& GetPatchIndexStrip(int edgeMask)
{
    CreateStripCache();
    edgeMask &= 15;
    if (!s_Strips->built[edgeMask])
    {
        s_Strips->strips[edgeMask] = BuildStrip(edgeMask);
        s_Strips->built[edgeMask] = true;
    }
    return s_Strips->strips[edgeMask];
}

// ---- QuadTreeNodeRenderer --------------------------------------------------------------------

void* QuadTreeNodeRenderer::operator new(size_t size)
{
    CreateNodePool();
    void* block = s_NodePool->Allocate(size);
    if (block == nullptr)
        throw std::bad_alloc();
    ++s_NodeCount;
    return block;
}

void QuadTreeNodeRenderer::operator delete(void* block)
{
    --s_NodeCount;
    s_NodePool->Deallocate(block);
}

int GetQuadTreeNodeRendererCount()
{
    return s_NodeCount;
}

void QuadTreeNodeRenderer::Render(int, const void* channels)
{
    // Nodes are made without a terrain or patch; AddPatchRenderers fills both in after Initialize.
    if (terrain == nullptr || patch == nullptr)
        return;
    if (m_CustomProperties != nullptr)
        meshRendererDetail::ApplyRendererProperties(m_CustomProperties);
    terrain->RenderPatch(*patch, channels);
}

// ---- TerrainRenderer -------------------------------------------------------------------------

TerrainRenderer::TerrainRenderer(int terrainDataID, const Vector3f& position, int lightmapIndex)
    : m_Scale(1, 1, 1), m_Levels(0), m_SplatMaterials(new SplatMaterials(terrainDataID)), m_Position(position), m_CastShadows(true),
      m_CameraPosition(0, 0, 0), m_FinestLevel(0), m_LODFactor(1.0f), m_BaseMapDistanceSquared(0.0f), m_Layer(0), m_Camera(nullptr),
      m_BaseMapMaterial(nullptr), m_PassCount(0), m_PassMaterials(nullptr), m_TerrainData(terrainDataID), m_LightmapIndex(lightmapIndex)
{
    for (TerrainRenderer*& neighbor : m_Neighbors)
        neighbor = nullptr;
    BuildPatches();
}

TerrainRenderer::~TerrainRenderer()
{
    delete m_SplatMaterials;
    // Moves the buffers still held by patches into m_FreeBuffers, so that the loop below deletes
    // these and the spare ones alike.
    for (TerrainPatch& patch : m_Patches)
        ReleaseBuffer(patch);
    if (GfxDevice* device = GetGfxDevicePtr())
        for (VBO* buffer : m_FreeBuffers)
            device->DeleteVBO(buffer);
    m_FreeBuffers.clear();
}

TerrainData* TerrainRenderer::GetTerrainData() const
{
    return static_cast<TerrainData*>(PPtrBase::ResolveOfClass(m_TerrainData, kClassID_TerrainData));
}

const Heightmap* TerrainRenderer::GetNeighborHeightmap() const
{
    TerrainData* data = GetTerrainData();
    return data != nullptr ? &data->GetHeightmap() : nullptr;
}

// Lays all levels out in one array, finest first, row by row. With m_Levels = 2 there are 16, 4
// and 1 patches at offsets 0, 16 and 20, the last being the root. The heightmap's patch count must
// cover this sum, as the array is indexed unchecked.
void TerrainRenderer::BuildPatches()
{
    TerrainData* data = GetTerrainData();
    const Heightmap* heightmap = data != nullptr ? &data->GetHeightmap() : nullptr;
    m_Patches.clear();
    m_LevelOffsets.clear();
    // Without data or patches the array stays empty, which the other methods test before they
    // touch the root.
    if (heightmap == nullptr || heightmap->GetPatchCount() == 0)
    {
        m_Levels = 0;
        return;
    }
    m_Scale = heightmap->GetScale();
    m_Levels = heightmap->GetLevels();
    m_Patches.resize(size_t(heightmap->GetPatchCount()));
    int offset = 0;
    for (int level = 0; level <= m_Levels; ++level)
    {
        m_LevelOffsets.push_back(offset);
        const int n = 1 << (m_Levels - level);
        for (int z = 0; z < n; ++z)
            for (int x = 0; x < n; ++x)
            {
                TerrainPatch& patch = m_Patches[size_t(offset + x + z * n)];
                patch.x = x;
                patch.z = z;
                patch.level = level;
                patch.error = heightmap->GetPrecomputedError(x, z, level);
                patch.bounds = heightmap->GetPatchBounds(x, z, level);
                // These bounds are in world space, because SelectLOD measures from the camera's
                // world position. The sub-mesh's box stays local, and the node's matrix moves it.
                patch.bounds.m_Center += m_Position;
            }
        offset += n * n;
    }
}

TerrainPatch* TerrainRenderer::GetPatch(int x, int z, int level)
{
    if (m_Patches.empty() || level < 0 || level > m_Levels)
        return nullptr;
    const int n = 1 << (m_Levels - level);
    if (x < 0 || z < 0 || x >= n || z >= n)
        return nullptr;
    return &m_Patches[size_t(m_LevelOffsets[size_t(level)] + x + z * n)];
}

// Bit 0 of which selects the x half and bit 1 the z half: child 3 of patch (1, 0) at level 1 is
// (3, 1) at level 0. For a level 0 patch GetPatch rejects level -1 and the result is null.
TerrainPatch* TerrainRenderer::Child(const TerrainPatch& patch, int which)
{
    return GetPatch(2 * patch.x + (which & 1), 2 * patch.z + (which >> 1), patch.level - 1);
}

// Finds a patch by coordinates that may lie just outside this terrain, and reports in owner the
// renderer it belongs to. With four patches a side, (-1, 2) becomes (3, 2) in the left neighbour.
// Owner is only set once the coordinates fall inside a terrain, so it may be used only with a
// non-null result.
TerrainPatch* TerrainRenderer::FindPatch(int x, int z, int level, TerrainRenderer*& owner)
{
    TerrainRenderer* at = this;
    // At most one step along each axis is ever asked for.
    for (int step = 0; step < 3 && at != nullptr; ++step)
    {
        // A terrain with fewer levels has no patch of this size to compare with.
        if (at->m_Patches.empty() || level > at->m_Levels)
            return nullptr;
        const int n = 1 << (at->m_Levels - level);
        if (x >= 0 && z >= 0 && x < n && z < n)
        {
            owner = at;
            return at->GetPatch(x, z, level);
        }
        if (x == -1)
        {
            at = at->m_Neighbors[kLeft];
            x = n - 1;
        }
        else if (x == n)
        {
            at = at->m_Neighbors[kRight];
            x = 0;
        }
        else if (z == n)
        {
            at = at->m_Neighbors[kTop];
            z = 0;
        }
        else if (z == -1)
        {
            at = at->m_Neighbors[kBottom];
            z = n - 1;
        }
        else
            return nullptr;
    }
    return nullptr;
}

void TerrainRenderer::SetNeighbors(TerrainRenderer* left, TerrainRenderer* top, TerrainRenderer* right, TerrainRenderer* bottom)
{
    m_Neighbors[kLeft] = left;
    m_Neighbors[kTop] = top;
    m_Neighbors[kRight] = right;
    m_Neighbors[kBottom] = bottom;
}

TerrainRenderer* TerrainRenderer::GetNeighbor(int side) const
{
    return side >= 0 && side < 4 ? m_Neighbors[side] : nullptr;
}

float TerrainRenderer::ComputeLODFactor(float fieldOfView, float nearClip, float pixelHeight, float pixelError)
{
    const float halfAngle = fieldOfView * 0.5f / 360.0f * 2.0f * 3.1415927f;
    // For a positive near distance this comes to pixelHeight / (2 * pixelError * tan(half angle)).
    // At 90 degrees, 1000 pixels and an error of 5 it is 100, so a patch with a height error of 2
    // is split when nearer than 200 units.
    return nearClip / std::fabs(nearClip * std::tan(halfAngle)) / (2.0f * pixelError / pixelHeight);
}

void TerrainRenderer::SelectLOD(Camera& camera, int maximumLOD, float pixelError, float baseMapDistance)
{
    const Rectf rect = camera.GetPixelRect(true);
    const float factor = ComputeLODFactor(camera.GetFieldOfView(), camera.GetNear(), rect.height, pixelError);
    SelectLOD(camera.GetPosition(), factor, maximumLOD, baseMapDistance);
}

void TerrainRenderer::SelectLOD(const Vector3f& cameraPosition, float lodFactor, int maximumLOD, float baseMapDistance)
{
    // Keeps the finest allowed level within 0 and the root's level: a maximum above m_Levels draws
    // just the root, and a negative one allows full detail.
    m_FinestLevel = maximumLOD < 0 ? 0 : std::min(maximumLOD, m_Levels);
    m_LODFactor = lodFactor;
    m_CameraPosition = cameraPosition;
    // Squared once here, since SetDrawn compares it with squared distances and so needs no square
    // root.
    m_BaseMapDistanceSquared = baseMapDistance * baseMapDistance;
    if (!m_Patches.empty())
        Mark(GetRoot());
}

float TerrainRenderer::DistanceSquared(const TerrainPatch& patch) const
{
    float sum = 0.0f;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float low = patch.bounds.m_Center[axis] - patch.bounds.m_Extent[axis];
        const float high = patch.bounds.m_Center[axis] + patch.bounds.m_Extent[axis];
        const float p = m_CameraPosition[axis];
        // The distance to the box on one axis, 0 between its faces. Being 3 outside in x and 4 in
        // z gives 25, and a camera inside the box gives 0.
        const float outside = p < low ? low - p : (p > high ? p - high : 0.0f);
        sum += outside * outside;
    }
    return sum;
}

void TerrainRenderer::CoverDescendants(TerrainPatch& patch)
{
    if (patch.level == 0)
        return;
    for (int which = 0; which < 4; ++which)
    {
        TerrainPatch* child = Child(patch, which);
        // A covered child is taken to have only covered patches below it, so the walk stops there.
        // Code that changes states must keep this true, or stale drawn patches would survive under
        // a drawn one.
        if (child == nullptr || child->state == TerrainPatch::kCovered)
            continue;
        child->state = TerrainPatch::kCovered;
        CoverDescendants(*child);
    }
}

void TerrainRenderer::SetDrawn(TerrainPatch& patch)
{
    patch.state = TerrainPatch::kDrawn;
    // Near patches are drawn with the splat materials, the others with the base map. The flag is
    // set anew whenever a patch becomes drawn, also through SplitDown.
    if (DistanceSquared(patch) < m_BaseMapDistanceSquared)
        patch.flags |= TerrainPatch::kNear;
    else
        patch.flags &= uint8_t(~TerrainPatch::kNear);
    CoverDescendants(patch);
}

void TerrainRenderer::Mark(TerrainPatch& patch)
{
    const float s = DistanceSquared(patch);
    const float reach = m_LODFactor * patch.error;
    // A patch is good enough once the camera is beyond the distance at which its error reaches the
    // allowed pixels. The finest level is never below 0, so recursion ends at level 0 at the
    // latest, even for an infinite error. A camera inside the bounds has s = 0 and always splits
    // down to the finest level.
    if (s > reach * reach || patch.level <= m_FinestLevel)
    {
        SetDrawn(patch);
        return;
    }
    patch.state = TerrainPatch::kSplit;
    for (int which = 0; which < 4; ++which)
        if (TerrainPatch* child = Child(patch, which))
            Mark(*child);
}

void TerrainRenderer::EnforceLevelDifference()
{
    if (!m_Patches.empty())
        Enforce(GetRoot());
}

// Looks at the four sides of each drawn patch, since the index strips can bridge only one level. A
// covered neighbour of the same size means that a coarser patch is drawn there.
void TerrainRenderer::Enforce(TerrainPatch& patch)
{
    if (patch.state == TerrainPatch::kCovered)
        return;
    if (patch.state == TerrainPatch::kSplit)
    {
        for (int which = 0; which < 4; ++which)
            if (TerrainPatch* child = Child(patch, which))
                Enforce(*child);
        return;
    }
    static const int kDX[4] = {-1, 1, 0, 0};
    static const int kDZ[4] = {0, 0, 1, -1};
    for (int direction = 0; direction < 4; ++direction)
    {
        TerrainRenderer* owner = nullptr;
        TerrainPatch* neighbor = FindPatch(patch.x + kDX[direction], patch.z + kDZ[direction], patch.level, owner);
        if (neighbor == nullptr || neighbor->state != TerrainPatch::kCovered || neighbor == &owner->GetRoot())
            continue;
        // If the neighbour's parent is drawn, the gap is one level and can stay. If the parent is
        // covered too, the gap is two or more: a level 0 patch beside a drawn level 2 patch makes
        // that one split into four of level 1.
        TerrainPatch* parent = owner->GetPatch(neighbor->x / 2, neighbor->z / 2, neighbor->level + 1);
        if (parent != nullptr && parent->state == TerrainPatch::kCovered)
            owner->SplitDown(*parent);
    }
}

// Makes a covered patch drawn by splitting the drawn ancestor above it. Where that ancestor is
// several levels up, the recursion splits from the top down, one level per call.
void TerrainRenderer::SplitDown(TerrainPatch& patch)
{
    TerrainPatch* parent = GetPatch(patch.x / 2, patch.z / 2, patch.level + 1);
    if (parent == nullptr)
        return;
    if (parent->state == TerrainPatch::kCovered)
        SplitDown(*parent);
    if (parent->state != TerrainPatch::kDrawn)
        return;
    for (int which = 0; which < 4; ++which)
        if (TerrainPatch* child = Child(*parent, which))
            SetDrawn(*child);
    // The new, finer patches may now be two levels away from their own neighbours, so the rule is
    // checked again from them and can spread further, into other terrains too.
    for (int which = 0; which < 4; ++which)
        if (TerrainPatch* child = Child(*parent, which))
            Enforce(*child);
    parent->state = TerrainPatch::kSplit;
}

// A bit is set where the neighbour is missing, the same size or finer, and clear where a coarser
// patch covers it. With just the -X side covered the mask is 14. The finer side does the
// stitching, so a patch ignores finer neighbours. The bit order must agree with the edge constants
// BuildStrip uses.
int TerrainRenderer::ComputeEdgeMask(const TerrainPatch& patch) const
{
    static const int kDX[4] = {-1, 1, 0, 0};
    static const int kDZ[4] = {0, 0, 1, -1};
    int mask = 0;
    TerrainRenderer* self = const_cast<TerrainRenderer*>(this);
    for (int direction = 0; direction < 4; ++direction)
    {
        TerrainRenderer* owner = nullptr;
        const TerrainPatch* neighbor = self->FindPatch(patch.x + kDX[direction], patch.z + kDZ[direction], patch.level, owner);
        if (neighbor == nullptr || neighbor->state != TerrainPatch::kCovered)
            mask |= 1 << direction;
    }
    return mask;
}

void TerrainRenderer::ReleaseBuffer(TerrainPatch& patch)
{
    if (patch.buffer != nullptr)
        m_FreeBuffers.push_back(patch.buffer);
    patch.buffer = nullptr;
    // Without a buffer the dirty bits mean nothing, so they are cleared; callers that want a
    // refill must set them after this call.
    patch.flags &= uint8_t(~(TerrainPatch::kVerticesDirty | TerrainPatch::kIndicesDirty));
}

// Takes back the buffers of patches drawn last time below a patch that is no longer split. It
// follows previousState, because the new states say nothing about who still holds a buffer.
void TerrainRenderer::ClearPreviousSubtree(TerrainPatch& patch)
{
    if (patch.level == 0)
        return;
    for (int which = 0; which < 4; ++which)
    {
        TerrainPatch* child = Child(patch, which);
        if (child == nullptr)
            continue;
        if (child->previousState == TerrainPatch::kDrawn)
            ReleaseBuffer(*child);
        else if (child->previousState == TerrainPatch::kSplit)
            ClearPreviousSubtree(*child);
        child->previousState = TerrainPatch::kCovered;
    }
}

void TerrainRenderer::RenderPatches(Camera* camera, int layer, bool castShadows, Material* materialTemplate)
{
    m_Layer = layer;
    m_Camera = camera;
    m_CastShadows = castShadows;
    // The material array belongs to m_SplatMaterials, so it is fetched anew here for each camera
    // pass and must not be used once that object is deleted.
    m_PassMaterials = m_SplatMaterials->GetSplatMaterials(materialTemplate, m_PassCount);
    m_BaseMapMaterial = m_SplatMaterials->GetBaseMapMaterial(materialTemplate);
    if (!m_Patches.empty())
        Visit(GetRoot());
}

// Walks the new states against those of the last walk, so that buffers are kept where a patch
// stays drawn and given back where it does not. Neighbouring states must be final, as the edge
// mask depends on them.
void TerrainRenderer::Visit(TerrainPatch& patch)
{
    switch (patch.state)
    {
    case TerrainPatch::kDrawn:
    {
        const int mask = ComputeEdgeMask(patch);
        if (patch.previousState != TerrainPatch::kDrawn)
        {
            // The order matters: ReleaseBuffer clears both dirty bits, which are then set so that
            // the next RenderPatch fills whatever buffer it gets.
            ReleaseBuffer(patch);
            if (const TerrainData* data = GetTerrainData())
                patch.subMesh.localAABB = data->GetHeightmap().GetPatchBounds(patch.x, patch.z, patch.level);
            patch.flags |= TerrainPatch::kVerticesDirty | TerrainPatch::kIndicesDirty;
            patch.edgeMask = mask;
        }
        else
        {
            // A patch whose error is infinite gets its vertices rebuilt on each walk, even though
            // it stayed drawn.
            if (std::isinf(patch.error))
                patch.flags |= TerrainPatch::kVerticesDirty;
            if (mask != patch.edgeMask)
            {
                // Only the border triangles depend on the neighbours, so a changed mask refreshes
                // the indices and leaves the vertices alone.
                patch.flags |= TerrainPatch::kIndicesDirty;
                patch.edgeMask = mask;
            }
        }
        AddPatchRenderers(patch);
        if (patch.previousState == TerrainPatch::kSplit)
            ClearPreviousSubtree(patch);
        break;
    }
    case TerrainPatch::kSplit:
        if (patch.previousState == TerrainPatch::kDrawn)
            ReleaseBuffer(patch);
        for (int which = 0; which < 4; ++which)
            if (TerrainPatch* child = Child(patch, which))
                Visit(*child);
        break;
    default:
        if (patch.previousState == TerrainPatch::kDrawn)
            ReleaseBuffer(patch);
        else if (patch.previousState == TerrainPatch::kSplit)
            ClearPreviousSubtree(patch);
        break;
    }
    // Written last, since the cases above and ClearPreviousSubtree still need the old value.
    patch.previousState = patch.state;
}

void TerrainRenderer::AddPatchRenderers(TerrainPatch& patch)
{
    Matrix4x4f matrix;
    matrix.SetTranslate(m_Position);
    auto add = [&](Material* material) {
        QuadTreeNodeRenderer* renderer = new QuadTreeNodeRenderer();
        renderer->Initialize(matrix, nullptr, patch.subMesh.localAABB, PPtr<Material>(material), m_Layer, m_CastShadows, true, 0);
        renderer->terrain = this;
        // The node points into m_Patches and at this renderer, so neither may be rebuilt or
        // destroyed while the node can still be rendered.
        renderer->patch = &patch;
        renderer->SetLightmapIndex(m_LightmapIndex);
        RenderersFor(m_Camera).Add(renderer, renderer->GetLayer(), renderer->GetCachedWorldAABB());
    };
    if ((patch.flags & TerrainPatch::kNear) != 0)
    {
        // Each splat pass needs its own node, so three passes queue the patch three times over the
        // same buffer, while a distant patch costs one.
        for (int pass = 0; pass < m_PassCount; ++pass)
            add(m_PassMaterials != nullptr ? m_PassMaterials[pass] : nullptr);
    }
    else
        add(m_BaseMapMaterial);
}

void TerrainRenderer::BuildPatchVertices(const TerrainPatch& patch, float* out) const
{
    TerrainData* data = GetTerrainData();
    if (data == nullptr)
        return;
    const Heightmap& heightmap = data->GetHeightmap();
    const int step = 1 << patch.level;
    const float width = float(heightmap.GetWidth() - 1);
    const float height = float(heightmap.GetHeight() - 1);
    for (int i = 0; i < 17; ++i)
        for (int j = 0; j < 17; ++j)
        {
            // Patches cover 16 cells but have 17 vertices a side, so neighbours share their border
            // samples. At level 1 the step is 2: patch 1 runs from sample 32 to 64, and patch 2
            // starts at 64.
            const int x = (16 * patch.x + i) * step;
            const int z = (16 * patch.z + j) * step;
            float* v = out + 8 * (17 * i + j);
            v[0] = float(x) * m_Scale.x;
            v[1] = heightmap.GetHeight(x, z);
            v[2] = float(z) * m_Scale.z;
            const Vector3f normal = heightmap.ComputeNormalAcrossNeighbors(x, z, this);
            v[3] = normal.x;
            v[4] = normal.y;
            v[5] = normal.z;
            // The coordinate spans the whole terrain rather than the patch: in a heightmap 33
            // samples wide, sample 16 gives 0.5.
            v[6] = float(x) / width;
            v[7] = float(z) / height;
        }
}

// Runs when a queued node is rendered. For a patch drawn in several passes the first one clears
// the dirty bits, so later passes go straight to the draw.
void TerrainRenderer::RenderPatch(TerrainPatch& patch, const void* channels)
{
    GfxDevice* device = GetGfxDevicePtr();
    if (device == nullptr)
        return;
    if (patch.buffer == nullptr)
    {
        if (!m_FreeBuffers.empty())
        {
            patch.buffer = m_FreeBuffers.back();
            m_FreeBuffers.pop_back();
        }
        else
            patch.buffer = device->CreateVBO();
        if (patch.buffer == nullptr)
            return;
        // A buffer from the free list still holds another patch's contents, so both parts must be
        // refilled.
        patch.flags |= TerrainPatch::kVerticesDirty | TerrainPatch::kIndicesDirty;
    }
    if ((patch.flags & TerrainPatch::kVerticesDirty) != 0)
    {
        DynamicArray<float> vertices(kMemTempAlloc);
        vertices.resize_uninitialized(size_t(kVertexCount) * 8);
        BuildPatchVertices(patch, vertices.data());
        VertexBufferData data;
        const int channelList[4] = {kShaderChannelVertex, kShaderChannelNormal, kShaderChannelTexCoord0, kShaderChannelTexCoord1};
        // Byte offsets into the 32-byte vertex. Both texture channels start at 24 and read the
        // same pair of floats.
        const int offsets[4] = {0, 12, 24, 24};
        const int dimensions[4] = {3, 3, 2, 2};
        for (int c = 0; c < 4; ++c)
        {
            ChannelInfo& info = data.channels[channelList[c]];
            info.stream = 0;
            info.offset = uint8_t(offsets[c]);
            info.format = uint8_t(GetDefaultChannelFormat(channelList[c]));
            info.dimension = uint8_t(dimensions[c]);
            data.streams[0].channelMask |= 1u << channelList[c];
        }
        data.streams[0].stride = kVertexStride;
        data.buffer = reinterpret_cast<uint8_t*>(vertices.data());
        data.bufferSize = kVertexCount * kVertexStride;
        data.vertexCount = kVertexCount;
        patch.buffer->UpdateVertexData(data);
        if (TerrainData* terrain = GetTerrainData())
            patch.subMesh.localAABB = terrain->GetHeightmap().GetPatchBounds(patch.x, patch.z, patch.level);
        patch.subMesh.vertexCount = kVertexCount;
        patch.flags &= uint8_t(~TerrainPatch::kVerticesDirty);
    }
    if ((patch.flags & TerrainPatch::kIndicesDirty) != 0)
    {
        const std::vector<uint16_t>& strip = GetPatchIndexStrip(patch.edgeMask);
        IndexBufferData indices;
        indices.indices = strip.data();
        indices.count = int(strip.size());
        indices.topologyBits = 1u << kPrimitiveTriangleStrip;
        patch.buffer->UpdateIndexData(indices);
        patch.subMesh.firstByte = 0;
        patch.subMesh.indexCount = uint32_t(strip.size());
        patch.subMesh.topology = kPrimitiveTriangleStrip;
        patch.flags &= uint8_t(~TerrainPatch::kIndicesDirty);
    }
    // Null channels still bring the buffers up to date but draw nothing.
    if (channels == nullptr || patch.subMesh.indexCount == 0)
        return;
    patch.buffer->DrawVBO(*static_cast<const ChannelAssigns*>(channels), patch.subMesh.firstByte, patch.subMesh.indexCount,
                          GfxPrimitiveType(patch.subMesh.topology), patch.subMesh.firstVertex, patch.subMesh.vertexCount);
}

void TerrainRenderer::RebuildPatches()
{
    for (TerrainPatch& patch : m_Patches)
    {
        // BuildPatches clears the array, and a buffer pointer still in it would be lost; in the
        // free list it can be used again.
        ReleaseBuffer(patch);
        patch.state = patch.previousState = TerrainPatch::kCovered;
    }
    delete m_SplatMaterials;
    m_SplatMaterials = new SplatMaterials(m_TerrainData);
    // The cached material pointers came from the object just deleted; RenderPatches fetches new
    // ones.
    m_PassMaterials = nullptr;
    m_PassCount = 0;
    m_BaseMapMaterial = nullptr;
    BuildPatches();
}

void TerrainRenderer::ReloadPrecomputedError()
{
    TerrainData* data = GetTerrainData();
    // Each patch looks itself up by x, z and level, which is only valid while the heightmap has
    // the same layout. If the count differs, the old values stay until RebuildPatches runs.
    if (data == nullptr || data->GetHeightmap().GetPatchCount() != int(m_Patches.size()))
        return;
    for (TerrainPatch& patch : m_Patches)
        patch.error = data->GetHeightmap().GetPrecomputedError(patch.x, patch.z, patch.level);
}

void TerrainRenderer::ReloadBounds()
{
    TerrainData* data = GetTerrainData();
    if (data == nullptr || data->GetHeightmap().GetPatchCount() != int(m_Patches.size()))
        return;
    for (TerrainPatch& patch : m_Patches)
    {
        patch.bounds = data->GetHeightmap().GetPatchBounds(patch.x, patch.z, patch.level);
        // The heightmap returns local bounds, so the terrain's position is added again, as in
        // BuildPatches.
        patch.bounds.m_Center += m_Position;
    }
}

void TerrainRenderer::UnloadBuffers()
{
    for (TerrainPatch& patch : m_Patches)
    {
        ReleaseBuffer(patch);
        // Set after ReleaseBuffer, which clears these bits. States are kept, so a patch that stays
        // drawn simply gets a new buffer in RenderPatch.
        patch.flags |= TerrainPatch::kVerticesDirty | TerrainPatch::kIndicesDirty;
    }
    if (GfxDevice* device = GetGfxDevicePtr())
        for (VBO* buffer : m_FreeBuffers)
            device->DeleteVBO(buffer);
    m_FreeBuffers.clear();
}
