/*
 * Stores a terrain's square grid of 16-bit height samples and derives from it heights, normals,
 * patch bounds, level-of-detail errors and a physics height field. Validate decides whether the
 * arrays agree with each other, and most queries return a neutral value when they do not. Patches
 * form a pyramid in which each level doubles the sample spacing; changed patches are marked by an
 * infinite error and brought up to date by RecomputeInvalidPatches. Physics is refreshed
 * separately: UpdatePhysics rebuilds the field and then has the registered colliders recreate
 * their shapes.
 */
#include "Runtime/Terrain/Heightmap.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Physics/Module/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsModuleInterface.h"
#include "Runtime/Serialize/FloatFields.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/Terrain/TerrainData.h"
#include "substitutes/physicskit/HeightField.h"

namespace
{
// Marks a patch whose error and height range must be recomputed.
const float kInvalidError = std::numeric_limits<float>::infinity();

int PatchCountFor(int levels)
{
    // Each level has a quarter of the patches of the one below: levels = 2 gives 16 + 4 + 1 = 21.
    int count = 0;
    for (int l = 0; l <= levels; ++l)
        count += 1 << (2 * (levels - l));
    return count;
}

bool UsableScaleComponent(float value)
{
    // Zero is refused because the normals divide by the x and z scale and the stored height ranges
    // by the y scale. Negative values pass.
    return std::isfinite(value) && value != 0.0f;
}

float Clamp01(float value)
{
    // The negated test sends NaN to 0, which keeps the integer conversion in CellAt within range.
    if (!(value > 0.0f))
        return 0.0f;
    return value < 1.0f ? value : 1.0f;
}

Vector3f Normalized(const Vector3f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero or NaN length falls back to straight up.
    return length > 0.0f ? Vector3f(v.x / length, v.y / length, v.z / length) : Vector3f(0, 1, 0);
}
} // namespace

Heightmap::Heightmap(TerrainData* owner)
    : m_Owner(owner), m_Width(0), m_Height(0), m_Levels(0), m_Scale(1, 1, 1), m_HeightField(nullptr), m_Valid(true)
{
}

Heightmap::~Heightmap()
{
    // A collider still listed (its object has no enabled Terrain to hear of the asset's end)
    // lets its shape go now, while the field it collides with exists, and leaves the list.
    const std::vector<HeightmapCollider*> colliders = m_Colliders;
    // HeightmapDestroyed may take the collider off m_Colliders, so the loop walks a copy. The
    // field is released only after these calls.
    for (HeightmapCollider* collider : colliders)
        collider->HeightmapDestroyed();
    m_Colliders.clear();
    if (m_HeightField != nullptr)
    {
        if (IPhysics* physics = GetPhysicsModuleInterface())
            physics->ReleaseHeightField(m_HeightField);
        m_HeightField = nullptr;
    }
}

template<class TransferFunction>
void Heightmap::Transfer(TransferFunction& transfer)
{
    // The order of these calls defines the serialized layout. The sample count is odd for a valid
    // map, such as 17 * 17 = 289, so the 16-bit array ends off a four-byte boundary and Align has
    // to follow it. Nothing is checked here, so Validate must run after loading before the map is
    // used.
    transfer.Transfer(m_Heights, "m_Heights");
    transfer.Align();
    transfer.Transfer(m_PrecomputedError, "m_PrecomputedError");
    transfer.Transfer(m_MinMaxPatchHeights, "m_MinMaxPatchHeights");
    transfer.Transfer(m_DefaultPhysicMaterial, "m_DefaultPhysicMaterial");
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_Levels, "m_Levels");
    TransferVectorField(transfer, "m_Scale", m_Scale);
}
INSTANTIATE_TEMPLATE_TRANSFER(Heightmap)

int Heightmap::ReportID() const
{
    return m_Owner != nullptr ? m_Owner->GetInstanceID() : 0;
}

bool Heightmap::Validate()
{
    // A map with no data at all is not an error: it is left invalid without a message, provided
    // its scale is usable.
    const bool empty = m_Width == 0 && m_Height == 0 && m_Levels == 0 && m_Heights.empty() && m_PrecomputedError.empty() &&
                       m_MinMaxPatchHeights.empty();
    const char* problem = nullptr;
    // The order of the checks matters: the level count is bounded before it is used as a shift,
    // and the dimensions are confirmed before array sizes are compared with them. A map with 2
    // levels needs 65 x 65 samples, 21 errors and 42 minimum and maximum values.
    if (!UsableScaleComponent(m_Scale.x) || !UsableScaleComponent(m_Scale.y) || !UsableScaleComponent(m_Scale.z))
        problem = "its scale has a zero or non-finite component";
    else if (empty)
        problem = nullptr;
    else if (m_Levels < 0 || m_Levels > kMaxLevels)
        problem = "its level count is out of range";
    else if (m_Width != (16 << m_Levels) + 1 || m_Height != m_Width)
        problem = "its width, height and levels disagree";
    else if (m_Heights.size() != size_t(m_Width) * size_t(m_Height))
        problem = "its sample count does not fit its size";
    else if (m_PrecomputedError.size() != size_t(PatchCountFor(m_Levels)) ||
             m_MinMaxPatchHeights.size() != 2 * size_t(PatchCountFor(m_Levels)))
        problem = "its patch arrays do not fit its levels";
    m_Valid = problem == nullptr && !empty;
    if (problem != nullptr)
    {
        const char* name = m_Owner != nullptr ? m_Owner->GetName() : "";
        ErrorStringObject(FormatString("The heightmap of terrain asset '%s' is unusable (%s); it is treated as empty.", name, problem).c_str(),
                          ReportID());
    }
    return m_Valid;
}

void Heightmap::Create(int levels, const Vector3f& scale)
{
    // Clamped so that the shift and the array sizes below stay within the supported range. An
    // unusable scale still makes Validate fail, and the map then counts as empty although its
    // arrays are filled.
    levels = std::clamp(levels, 0, kMaxLevels);
    m_Levels = levels;
    m_Width = m_Height = (16 << levels) + 1;
    m_Scale = scale;
    m_Heights.assign(size_t(m_Width) * size_t(m_Height), 0);
    m_PrecomputedError.assign(size_t(PatchCountFor(levels)), 0.0f);
    m_MinMaxPatchHeights.assign(2 * size_t(PatchCountFor(levels)), 0.0f);
    if (Validate())
        ComputeAllPatches();
}

void Heightmap::SetHeights(const std::vector<int16_t>& heights)
{
    // Input of the wrong length is ignored without a message, leaving the old heights in place.
    if (!m_Valid || heights.size() != m_Heights.size())
        return;
    // Negative samples become 0. Only the patch data is refreshed afterwards; colliders keep the
    // old surface until UpdatePhysics runs.
    for (size_t i = 0; i < heights.size(); ++i)
        m_Heights[i] = int16_t(std::clamp<int>(heights[i], 0, int(kMaxSample)));
    ComputeAllPatches();
}

void Heightmap::ComputeAllPatches()
{
    for (float& error : m_PrecomputedError)
        error = kInvalidError;
    std::vector<int> recomputed;
    RecomputeInvalidPatches(recomputed);
}

void Heightmap::InvalidatePatchesAround(int x, int z)
{
    if (!m_Valid)
        return;
    // Only marks patches; their stored height ranges stay stale until RecomputeInvalidPatches
    // runs. At level 0, x = 16 covers patches 15 / 16 = 0 through 16 / 16 = 1, while x = 17 covers
    // patch 1 alone. The limits keep the first and last samples inside the grid.
    for (int level = 0; level <= m_Levels; ++level)
    {
        const int step = 16 << level;
        const int n = 1 << (m_Levels - level);
        // A sample on a patch border belongs to both patches.
        for (int px = std::max(0, (x - 1) / step); px <= std::min(n - 1, x / step); ++px)
            for (int pz = std::max(0, (z - 1) / step); pz <= std::min(n - 1, z / step); ++pz)
                m_PrecomputedError[size_t(GetPatchIndex(px, pz, level))] = kInvalidError;
    }
}

int Heightmap::GetPatchCount() const
{
    return m_Valid ? PatchCountFor(m_Levels) : 0;
}

Vector3f Heightmap::GetSize() const
{
    if (!m_Valid)
        return Vector3f(0, 0, 0);
    // The x and z scales are distances between samples, but the y scale is the full height range.
    // With 65 samples per side, scale (2, 600, 2) gives a size of (128, 600, 128).
    return Vector3f(m_Scale.x * float(m_Width - 1), m_Scale.y, m_Scale.z * float(m_Height - 1));
}

int Heightmap::GetRawHeight(int x, int z) const
{
    if (!m_Valid)
        return 0;
    // Clamping lets callers ask for the sample after the last one, as the interpolation does at
    // the far edge.
    x = std::clamp(x, 0, m_Width - 1);
    z = std::clamp(z, 0, m_Height - 1);
    // Samples are contiguous along z, with x selecting the run; BuildHeightField relies on the
    // same order.
    return m_Heights[size_t(x) * size_t(m_Height) + size_t(z)];
}

float Heightmap::GetHeight(int x, int z) const
{
    if (!m_Valid)
        return 0.0f;
    return float(GetRawHeight(x, z)) * m_Scale.y / kMaxSample;
}

Heightmap::CellPoint Heightmap::CellAt(float u, float v) const
{
    // With 65 samples, u = 0.3 gives 19.2, so cell 19 and fraction 0.2. At u = 1 the cell is the
    // last sample with fraction 0, so its clamped neighbour carries no weight.
    const float fx = Clamp01(u) * float(m_Width - 1);
    const float fz = Clamp01(v) * float(m_Height - 1);
    CellPoint point;
    point.x0 = int(fx);
    point.z0 = int(fz);
    point.tx = fx - float(point.x0);
    point.tz = fz - float(point.z0);
    return point;
}

float Heightmap::GetInterpolatedHeight(float u, float v) const
{
    if (!m_Valid)
        return 0.0f;
    const auto [x0, z0, tx, tz] = CellAt(u, v);
    const float h00 = GetHeight(x0, z0);
    const float h10 = GetHeight(x0 + 1, z0);
    const float h01 = GetHeight(x0, z0 + 1);
    const float h11 = GetHeight(x0 + 1, z0 + 1);
    // The cell is split into two flat triangles along the diagonal from h00 to h11, which is not
    // the same as bilinear blending. With h00 = 0, h10 = 4, h01 = 2, h11 = 10, tx = 0.5 and tz =
    // 0.25 the result is 0 + 2 + 1.5 = 3.5, where bilinear would give 3. Both formulas agree on
    // the diagonal, so there is no seam.
    if (tx > tz)
        return h00 + tx * (h10 - h00) + tz * (h11 - h10);
    return h00 + tx * (h11 - h01) + tz * (h01 - h00);
}

float Heightmap::SampleAcross(int x, int z, const HeightmapNeighbors* neighbors) const
{
    const Heightmap* map = this;
    const HeightmapNeighbors* at = neighbors;
    // Moves to the adjacent terrain on one side if it has a valid map. On failure nothing changes,
    // and the final GetHeight clamps the coordinate to the current map's edge.
    auto step = [&](int side) {
        const HeightmapNeighbors* next = at != nullptr ? at->GetHeightmapNeighbor(side) : nullptr;
        const Heightmap* nextMap = next != nullptr ? next->GetNeighborHeightmap() : nullptr;
        if (nextMap == nullptr || !nextMap->IsValid())
            return false;
        at = next;
        map = nextMap;
        return true;
    };
    if (x < 0 && step(HeightmapNeighbors::kLeft))
        x += map->m_Width - 1;
    if (x >= map->m_Width)
    {
        // Saved before step replaces map, because the offset depends on the width of the map being
        // left.
        const int width = map->m_Width;
        if (step(HeightmapNeighbors::kRight))
            x -= width - 1;
    }
    // Starts from whichever map the x step reached, so a diagonal sample is found through the side
    // neighbour's own neighbour.
    if (z < 0 && step(HeightmapNeighbors::kBottom))
        z += map->m_Height - 1;
    if (z >= map->m_Height)
    {
        const int height = map->m_Height;
        if (step(HeightmapNeighbors::kTop))
            z -= height - 1;
    }
    return map->GetHeight(x, z);
}

Vector3f Heightmap::ComputeNormalAcrossNeighbors(int x, int z, const HeightmapNeighbors* neighbors) const
{
    auto h = [&](int dx, int dz) { return SampleAcross(x + dx, z + dz, neighbors); };
    // Sobel differences: the weights on each side add up to 4 and the sides lie two samples apart,
    // so the sum is 8 times the slope. That is why the vertical part is 8, and 64 under the root.
    // A slope of 1 along x gives dx = 8 and the normal (-0.707, 0.707, 0).
    const float dx = (h(1, -1) + 2.0f * h(1, 0) + h(1, 1) - h(-1, -1) - 2.0f * h(-1, 0) - h(-1, 1)) / m_Scale.x;
    const float dz = (h(-1, 1) + 2.0f * h(0, 1) + h(1, 1) - h(-1, -1) - 2.0f * h(0, -1) - h(1, -1)) / m_Scale.z;
    const float length = std::sqrt(dx * dx + 64.0f + dz * dz);
    return Vector3f(-dx / length, 8.0f / length, -dz / length);
}

Vector3f Heightmap::ComputeNormal(int x, int z) const
{
    return ComputeNormalAcrossNeighbors(x, z, nullptr);
}

Vector3f Heightmap::GetInterpolatedNormal(float u, float v) const
{
    if (!m_Valid)
        return Vector3f(0, 1, 0);
    const auto [x0, z0, tx, tz] = CellAt(u, v);
    const Vector3f n00 = ComputeNormal(x0, z0);
    const Vector3f n10 = ComputeNormal(x0 + 1, z0);
    const Vector3f n01 = ComputeNormal(x0, z0 + 1);
    const Vector3f n11 = ComputeNormal(x0 + 1, z0 + 1);
    const Vector3f bottom = n00 * (1.0f - tx) + n10 * tx;
    const Vector3f top = n01 * (1.0f - tx) + n11 * tx;
    // A blend of unit vectors is generally shorter than one, so it is normalized again.
    return Normalized(bottom * (1.0f - tz) + top * tz);
}

void Heightmap::PrepareNormalCache(HeightmapNormalCache& cache, float u0, float v0, float u1, float v1) const
{
    // An empty box makes the cached lookup compute its normals directly when the map is invalid.
    cache.width = cache.height = 0;
    if (!m_Valid)
        return;
    const CellPoint low = CellAt(u0, v0), high = CellAt(u1, v1);
    cache.x0 = low.x0;
    cache.z0 = low.z0;
    // Cells are counted inclusively and each needs its far corner: cells 10 to 12 use samples 10
    // to 13, so the width is 12 - 10 + 2 = 4. The caller must pass u0 <= u1 and v0 <= v1, or the
    // size comes out wrong.
    cache.width = high.x0 - low.x0 + 2;
    cache.height = high.z0 - low.z0 + 2;
    cache.normals.resize(size_t(cache.width) * size_t(cache.height));
    // Normals are filled in on first use. Filled ones are not refreshed when heights change, so
    // the cache must be prepared again after an edit.
    cache.known.assign(cache.normals.size(), 0);
}

Vector3f Heightmap::GetInterpolatedNormal(float u, float v, HeightmapNormalCache& cache) const
{
    if (!m_Valid)
        return Vector3f(0, 1, 0);
    const auto [x0, z0, tx, tz] = CellAt(u, v);
    auto normal = [&](int x, int z) {
        const int cx = x - cache.x0, cz = z - cache.z0;
        // Points outside the prepared box still get the right normal, just without being cached.
        if (cx < 0 || cz < 0 || cx >= cache.width || cz >= cache.height)
            return ComputeNormal(x, z);
        const size_t index = size_t(cz) * size_t(cache.width) + size_t(cx);
        if (cache.known[index] == 0)
        {
            cache.normals[index] = ComputeNormal(x, z);
            cache.known[index] = 1;
        }
        return cache.normals[index];
    };
    const Vector3f n00 = normal(x0, z0);
    const Vector3f n10 = normal(x0 + 1, z0);
    const Vector3f n01 = normal(x0, z0 + 1);
    const Vector3f n11 = normal(x0 + 1, z0 + 1);
    const Vector3f bottom = n00 * (1.0f - tx) + n10 * tx;
    const Vector3f top = n01 * (1.0f - tx) + n11 * tx;
    return Normalized(bottom * (1.0f - tz) + top * tz);
}

int Heightmap::GetPatchIndex(int x, int z, int level) const
{
    // Level 0 patches come first, then each coarser level. With 2 levels, patch (1, 1) of level 1
    // has index 1 + 2 + 16 = 19, and the single level 2 patch has index 20. Coordinates are not
    // checked, so they must lie within the level.
    int index = x + z * (1 << (m_Levels - level));
    for (int l = 0; l < level; ++l)
        index += 1 << (2 * (m_Levels - l));
    return index;
}

float Heightmap::GetPrecomputedError(int x, int z, int level) const
{
    if (!m_Valid)
        return 0.0f;
    // Returns infinity for a patch that has been invalidated but not yet recomputed.
    return m_PrecomputedError[size_t(GetPatchIndex(x, z, level))];
}

AABB Heightmap::GetPatchBounds(int x, int z, int level) const
{
    if (!m_Valid)
        return AABB::zero;
    const float size = float(16 << level);
    const float x0 = float(x) * size * m_Scale.x;
    const float x1 = float(x + 1) * size * m_Scale.x;
    const float z0 = float(z) * size * m_Scale.z;
    const float z1 = float(z + 1) * size * m_Scale.z;
    const size_t index = size_t(GetPatchIndex(x, z, level));
    // Height ranges are stored without the y scale and multiplied by it here. The box is relative
    // to the terrain's origin corner: at level 1 with an x scale of 2, patch 1 spans 64 to 128.
    const float ymin = m_MinMaxPatchHeights[2 * index] * m_Scale.y;
    const float ymax = m_MinMaxPatchHeights[2 * index + 1] * m_Scale.y;
    return AABB(Vector3f((x0 + x1) * 0.5f, (ymin + ymax) * 0.5f, (z0 + z1) * 0.5f),
                Vector3f((x1 - x0) * 0.5f, (ymax - ymin) * 0.5f, (z1 - z0) * 0.5f));
}

float Heightmap::ComputeMaximumHeightError(int px, int pz, int level) const
{
    // Level 0 uses the samples themselves, so it has no error.
    if (level == 0 || !m_Valid)
        return 0.0f;
    const int step = 1 << level;
    std::vector<float> grid(size_t(kPatchSize * kPatchSize));
    for (int i = 0; i < kPatchSize; ++i)
        for (int j = 0; j < kPatchSize; ++j)
            grid[size_t(i * kPatchSize + j)] = GetHeight((16 * px + i) * step, (16 * pz + j) * step);
    float largest = 0.0f;
    const int span = 16 * step;
    // Compares each full-resolution sample in the patch with the surface blended from its coarse
    // grid. At level 2 the step is 4, so i = 6 lies halfway between grid points 1 and 2. The work
    // grows with the level: a level 3 patch visits 129 x 129 samples.
    for (int i = 0; i <= span; ++i)
    {
        const int gi = i / step;
        const float ti = float(i % step) / float(step);
        // At i = span, gi is already 16 and ti is 0, so the next index is held at 16 to stay
        // inside the grid.
        const int gi1 = std::min(gi + 1, 16);
        for (int j = 0; j <= span; ++j)
        {
            const int gj = j / step;
            const float tj = float(j % step) / float(step);
            const int gj1 = std::min(gj + 1, 16);
            const float a = grid[size_t(gi * kPatchSize + gj)];
            const float b = grid[size_t(gi1 * kPatchSize + gj)];
            const float c = grid[size_t(gi * kPatchSize + gj1)];
            const float d = grid[size_t(gi1 * kPatchSize + gj1)];
            const float interpolated = (a * (1.0f - ti) + b * ti) * (1.0f - tj) + (c * (1.0f - ti) + d * ti) * tj;
            const float actual = GetHeight(16 * px * step + i, 16 * pz * step + j);
            largest = std::max(largest, std::fabs(actual - interpolated));
        }
    }
    return largest;
}

void Heightmap::RecalculateMinMaxHeight(int px, int pz, int level)
{
    if (!m_Valid)
        return;
    const int step = 1 << level;
    float low = std::numeric_limits<float>::infinity();
    float high = -std::numeric_limits<float>::infinity();
    // Scans only the samples on this level's own grid, not the finer ones between them.
    for (int i = 0; i < kPatchSize; ++i)
        for (int j = 0; j < kPatchSize; ++j)
        {
            const float h = GetHeight((16 * px + i) * step, (16 * pz + j) * step);
            low = std::min(low, h);
            high = std::max(high, h);
        }
    const size_t index = size_t(GetPatchIndex(px, pz, level));
    m_MinMaxPatchHeights[2 * index] = low / m_Scale.y;
    m_MinMaxPatchHeights[2 * index + 1] = high / m_Scale.y;
}

void Heightmap::RecomputeInvalidPatches(std::vector<int>& recomputed)
{
    recomputed.clear();
    if (!m_Valid)
        return;
    for (int level = 0; level <= m_Levels; ++level)
    {
        const int n = 1 << (m_Levels - level);
        for (int pz = 0; pz < n; ++pz)
            for (int px = 0; px < n; ++px)
            {
                const int index = GetPatchIndex(px, pz, level);
                // Patches without the mark keep their values, so a small edit costs only the
                // patches it touched. The caller receives the flat indices of those recomputed, in
                // the order given by GetPatchIndex.
                if (m_PrecomputedError[size_t(index)] != kInvalidError)
                    continue;
                m_PrecomputedError[size_t(index)] = ComputeMaximumHeightError(px, pz, level);
                RecalculateMinMaxHeight(px, pz, level);
                recomputed.push_back(index);
            }
    }
}

void Heightmap::BuildHeightField(bool replace)
{
    IPhysics* physics = GetPhysicsModuleInterface();
    if (physics == nullptr || !m_Valid)
        return;
    const uint32_t material = GetDefaultMaterialIndex();
    std::vector<uint32_t> samples(size_t(m_Width) * size_t(m_Height));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = uint32_t(uint16_t(m_Heights[i])) | ((material & 0x7F) << 16) | ((material & 0x7F) << 24) | 0x800000u;
    physicskit::HeightFieldDesc desc;
    // Rows run along x, matching the storage order of m_Heights.
    desc.nbRows = uint32_t(m_Width);
    desc.nbColumns = uint32_t(m_Height);
    desc.samples = samples.data();
    desc.sampleStride = 4;
    desc.thickness = 0.0f;
    desc.convexEdgeThreshold = 4.0f;
    desc.flags = 0;
    physicskit::HeightField* made = physics->CreateHeightField(desc);
    // The old field is released only once its replacement exists, so a failed creation leaves the
    // previous one in use.
    if (made == nullptr)
        return;
    if (replace && m_HeightField != nullptr)
        physics->ReleaseHeightField(m_HeightField);
    m_HeightField = made;
}

uint32_t Heightmap::GetDefaultMaterialIndex() const
{
    const Object* object = PPtrBase::ResolveOfClass(m_DefaultPhysicMaterial.GetInstanceID(), kClassID_PhysicMaterial);
    const int index = object != nullptr ? static_cast<const PhysicMaterial*>(object)->GetMaterialIndex() : 0;
    // A missing material or a negative index becomes material 0.
    return index > 0 ? uint32_t(index) : 0u;
}

physicskit::HeightField* Heightmap::GetOrCreateHeightField()
{
    // Built on first demand. The result is still null when physics is absent, the map is invalid
    // or creation fails, and the next call tries again.
    if (m_HeightField == nullptr)
        BuildHeightField(false);
    return m_HeightField;
}

void Heightmap::UpdatePhysics()
{
    BuildHeightField(true);
    // A collider may re-link itself while it rebuilds its shape: walk a copy.
    const std::vector<HeightmapCollider*> colliders = m_Colliders;
    for (HeightmapCollider* collider : colliders)
        collider->RecreateShape(0);
}

void Heightmap::AddCollider(HeightmapCollider* collider)
{
    // Removing first keeps a collider from being listed twice, so adding it again only moves it to
    // the front.
    RemoveCollider(collider);
    m_Colliders.insert(m_Colliders.begin(), collider);
}

void Heightmap::RemoveCollider(HeightmapCollider* collider)
{
    // Does nothing when the collider is not listed.
    m_Colliders.erase(std::remove(m_Colliders.begin(), m_Colliders.end(), collider), m_Colliders.end());
}
