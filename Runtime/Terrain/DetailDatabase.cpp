// The detail database at run time: prototype geometry, the texture atlas and the patch meshes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// Set where the compiler accepts per-function target attributes, so the eight-lane functions can
// be built for AVX2 while the rest of the file keeps the base instruction set. Where it is not
// defined, the #if tests below read it as 0 and ComputeDetailLanes uses its one-by-one loop.
#define KYREL_DETAIL_AVX2 1
#endif
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Particles/WindZone.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Simd/SimdLevel.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/Terrain/TerrainData.h"

namespace
{
// Shared by the atlas, whether made here or on the loading thread, and by the patch meshes, so
// that these generated objects carry the same flags.
const int kDetailHideFlags = 13;

// The ordered-dither matrix, row sx & 7, column sz & 7.
const uint8_t kDetailDither[8][8] = {
    {1, 49, 13, 61, 4, 52, 16, 64},  {33, 17, 45, 29, 36, 20, 48, 32}, {9, 57, 5, 53, 12, 60, 8, 56},   {41, 25, 37, 21, 44, 28, 40, 24},
    {3, 51, 15, 63, 2, 50, 14, 62},  {35, 19, 47, 31, 34, 18, 46, 30}, {11, 59, 7, 55, 10, 58, 6, 54},  {43, 27, 39, 23, 42, 26, 38, 22},
};

// Scales a sample's object count by the density and spreads the rounding over neighbouring
// samples. With count 3 and density 0.5 the product is 1.5: sample (0, 0) has matrix entry 1 and
// gives int(1.508) = 1, sample (0, 1) has entry 49 and gives int(2.258) = 2. Half of the 64
// entries round up, so the average stays 1.5. CountPatchGeometry and FillPatchMesh both use it and
// must pass sx and sz in the same order.
inline int DitheredCount(float count, float density, int sx, int sz)
{
    // The offset lies between 0.5/64 and 63.5/64, below one, so density 1 gives back the count
    // itself. The masks repeat the matrix every eight samples.
    return int(count * density + (float(kDetailDither[sx & 7][sz & 7]) - 0.5f) / 64.0f);
}

// One vertex of a patch mesh, in the mesh's interleaved order (tangent only in billboard mode).
struct DetailVertex
{
    // The member order is the record layout: WriteDetailObjects writes by offsets taken from this
    // struct, and its overlapping stores rely on the fields following each other without gaps. In
    // billboard mode the four vertices of an object share one position, its base point.
    Vector3f position;
    // The terrain's normal under the object in billboard and waving mode, the turned source normal
    // otherwise.
    Vector3f normal;
    // The source vertex colour multiplied by the object's healthy-to-dry tint.
    ColorRGBA32 color;
    // Coordinates in the atlas, since RemapDetailUVs has already moved the prototype's own.
    Vector2f uv;
    // The object's position across the terrain as (u, v), the same for each vertex of one object.
    Vector2f uv2;
    // The offset of the billboard corner from the base point, x sideways and y upwards. It has to
    // stay the last member, because the shorter record is this struct cut off before it.
    Vector4f tangent;
};
// The offset of the last member doubles as the size of a record without it.
constexpr uint32_t kDetailVertexStrideNoTangent = uint32_t(offsetof(DetailVertex, tangent));

// The translation-rotation-scale matrix of an object turned about +y, built inline with the
// same operations as the general quaternion matrix (its x and z terms are zero), so the placed
// vertices are bit for bit those of Matrix4x4f::SetTRS and MultiplyPoint3.
struct DetailObjectMatrix
{
    // The upper three by three part, rotation times scale, stored column by column; the
    // translation is kept apart in t.
    float m[9];
    Vector3f t;

    // Leaves m unset. WriteDetailObjects uses it and then copies in the nine values already
    // computed for the lane.
    DetailObjectMatrix() = default;
    DetailObjectMatrix(const Vector3f& position, const Quaternionf& q, float width, float height) : t(position)
    {
        // The quaternion holds the sine and cosine of half the turn. For sine = cosine = 0.7071
        // the term yy is 1, so m[0] is 0, m[2] is -width and m[6] is width: the point (1, 0, 0)
        // lands at (0, 0, -width), a quarter turn. The terms that are zero for such a rotation
        // stay in, because the eight-lane path evaluates the same expressions.
        const float x2 = q.x * 2.0f, y2 = q.y * 2.0f, z2 = q.z * 2.0f;
        const float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
        const float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
        const float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
        // Column-major: m[column * 3 + row], columns scaled by (width, height, width).
        m[0] = (1.0f - yy - zz) * width;
        m[1] = (xy + wz) * width;
        m[2] = (xz - wy) * width;
        // The second column is the object's up axis, hence scaled by the height while the other
        // two take the width.
        m[3] = (xy - wz) * height;
        m[4] = (1.0f - xx - zz) * height;
        m[5] = (yz + wx) * height;
        m[6] = (xz + wy) * width;
        m[7] = (yz - wx) * width;
        m[8] = (1.0f - xx - yy) * width;
    }

    // Floating-point sums depend on their order. The vector code in WriteDetailObjects adds x, y,
    // z and translation terms in this same order so that both builds place vertices alike.
    Vector3f MultiplyPoint3(const Vector3f& v) const
    {
        return Vector3f(m[0] * v.x + m[3] * v.y + m[6] * v.z + t.x, m[1] * v.x + m[4] * v.y + m[7] * v.z + t.y,
                        m[2] * v.x + m[5] * v.y + m[8] * v.z + t.z);
    }
};

// The heights and normals of the samples under one patch, read once per patch. Interpolation
// repeats the heightmap's own (same clamp, same cell, same arithmetic), so results are identical
// to GetInterpolatedHeight and GetInterpolatedNormal; points off the cached rows ask the heightmap.
class DetailPatchSurface
{
public:
    // Reads the samples under the rectangle (u0, v0) to (u1, v1) into buffers that belong to the
    // thread, not to the object. A second surface built on the same thread refills those buffers,
    // so a thread may use one surface at a time, and the surface must not be handed to another
    // thread that outlives this one. The heightmap is held by reference and must outlive the
    // surface.
    DetailPatchSurface(const Heightmap& heightmap, float u0, float v0, float u1, float v1) : m_Heightmap(heightmap)
    {
        // Without a valid heightmap the members keep their zero defaults; Sample then reports
        // height 0 and an upward normal.
        m_Valid = heightmap.IsValid();
        if (!m_Valid)
            return;
        // Samples sit at cell corners, so there is one cell less than samples: 513 samples span
        // 512 cells.
        m_SpanX = float(heightmap.GetWidth() - 1);
        m_SpanZ = float(heightmap.GetHeight() - 1);
        // One row and column past the last cell for the +1 corners, one more for rounding of u and v.
        m_X0 = int(DetailClamp01(u0) * m_SpanX);
        // With 513 samples and a patch from u = 0 to u = 1/16, the first column is 0 and the
        // column count is 32 - 0 + 3 = 35, which covers samples 0 to 34.
        m_Z0 = int(DetailClamp01(v0) * m_SpanZ);
        m_Columns = int(DetailClamp01(u1) * m_SpanX) - m_X0 + 3;
        m_Rows = int(DetailClamp01(v1) * m_SpanZ) - m_Z0 + 3;
        // A patch over a large part of a large heightmap is read from the heightmap point by
        // point instead: the caches stay small.
        if (size_t(m_Columns) * size_t(m_Rows) > kCachedSamples)
        {
            // Zero columns and rows make the range test in Sample fail for each point, and m_Cells
            // stays null, which makes the eight-lane path hand back its lanes. Both then reach the
            // heightmap itself.
            m_Columns = m_Rows = 0;
            return;
        }
        // Kept between patches, so that filling many patches on one thread reuses the memory.
        thread_local std::vector<float> heights;
        thread_local std::vector<float> around;
        thread_local std::vector<Vector3f> normals;
        heights.resize(size_t(m_Columns) * size_t(m_Rows));
        normals.resize(heights.size());
        // The heights one sample beyond on every side (GetHeight clamps at the edges, as the
        // normal of a single heightmap reads them), then each normal from its eight neighbours
        // with ComputeNormal's arithmetic.
        const int aroundColumns = m_Columns + 2;
        // The border adds one sample on each side, so the entry for sample (m_X0 + c, m_Z0 + r)
        // sits at column c + 1 and row r + 1.
        around.resize(size_t(aroundColumns) * size_t(m_Rows + 2));
        for (int r = 0; r < m_Rows + 2; ++r)
            for (int c = 0; c < aroundColumns; ++c)
                around[size_t(r) * size_t(aroundColumns) + size_t(c)] = heightmap.GetHeight(m_X0 - 1 + c, m_Z0 - 1 + r);
        // Dividing by the scale's x and z turns height differences between samples into slopes.
        const Vector3f& scale = heightmap.GetScale();
        for (int r = 0; r < m_Rows; ++r)
            for (int c = 0; c < m_Columns; ++c)
            {
                // Offsets of -1 to 1 stay inside the bordered grid for each r and c of the loops,
                // which is what the added border is for.
                auto h = [&](int dx, int dz) { return around[size_t(r + 1 + dz) * size_t(aroundColumns) + size_t(c + 1 + dx)]; };
                // The weights 1, 2, 1 add up to 4 and the two sides are two samples apart, so dx
                // is 8 times the slope. That is why the normal's y is 8. With scale.x = 1 and
                // heights rising by 1 per column, dx = 2 + 4 + 2 = 8 and the normal becomes
                // (-0.707, 0.707, 0).
                const float dx = (h(1, -1) + 2.0f * h(1, 0) + h(1, 1) - h(-1, -1) - 2.0f * h(-1, 0) - h(-1, 1)) / scale.x;
                const float dz = (h(-1, 1) + 2.0f * h(0, 1) + h(1, 1) - h(-1, -1) - 2.0f * h(0, -1) - h(1, -1)) / scale.z;
                // 64 is the square of that 8. It keeps the length at 8 or more for finite heights,
                // so the divisions need no test for zero.
                const float length = std::sqrt(dx * dx + 64.0f + dz * dz);
                heights[size_t(r) * size_t(m_Columns) + size_t(c)] = h(0, 0);
                normals[size_t(r) * size_t(m_Columns) + size_t(c)] = Vector3f(-dx / length, 8.0f / length, -dz / length);
            }
        // Taken after the resizes, since a resize may move the storage.
        m_Heights = heights.data();
        m_Normals = normals.data();
        // Per cell, the four corners' heights, then their normals' x, y and z (00, 10, 01, 11):
        // the eight-lane placement reads a cell in four loads.
        thread_local std::vector<float> cells;
        // A cell lies between neighbouring samples, so there is one column and one row of cells
        // less than of samples. Each cell takes 16 floats: four quantities for four corners.
        cells.resize(size_t(m_Columns - 1) * size_t(m_Rows - 1) * 16);
        for (int r = 0; r + 1 < m_Rows; ++r)
            for (int c = 0; c + 1 < m_Columns; ++c)
            {
                float* out = cells.data() + (size_t(r) * size_t(m_Columns - 1) + size_t(c)) * 16;
                // In the corner names the first digit is the step in x and the second the step in
                // z, so 10 is the next column and 01 the next row.
                const size_t corners[4] = {size_t(r) * size_t(m_Columns) + size_t(c), size_t(r) * size_t(m_Columns) + size_t(c) + 1,
                                           size_t(r + 1) * size_t(m_Columns) + size_t(c), size_t(r + 1) * size_t(m_Columns) + size_t(c) + 1};
                for (int k = 0; k < 4; ++k)
                {
                    // Corner k of the height group goes to slot k; the three normal components
                    // follow in groups of four. ComputeDetailLanesAVX2 loads each group whole and
                    // depends on this order.
                    out[k] = m_Heights[corners[k]];
                    out[4 + k] = m_Normals[corners[k]].x;
                    out[8 + k] = m_Normals[corners[k]].y;
                    out[12 + k] = m_Normals[corners[k]].z;
                }
            }
        // Assigned last: a non-null pointer tells the eight-lane path that the whole cache is
        // filled.
        m_Cells = cells.data();
    }

    // Height and (when wanted) normal at (u, v) across the terrain.
    float Sample(float u, float v, Vector3f* normal) const
    {
        // The same fallback that objects get when they are placed on a terrain without usable
        // heights.
        if (!m_Valid)
        {
            if (normal != nullptr)
                *normal = Vector3f(0, 1, 0);
            return 0.0f;
        }
        // Clamping keeps points past the terrain's edge on its border samples and makes the
        // truncation below equal to rounding down.
        const float fx = DetailClamp01(u) * m_SpanX, fz = DetailClamp01(v) * m_SpanZ;
        const int x0 = int(fx), z0 = int(fz);
        const float tx = fx - float(x0), tz = fz - float(z0);
        // Cell position relative to the first cached sample.
        const int c = x0 - m_X0, r = z0 - m_Z0;
        // The cell needs its right and upper neighbours as well, hence the + 1. An uncached
        // surface has zero columns, so it takes this branch for each point.
        if (c < 0 || r < 0 || c + 1 >= m_Columns || r + 1 >= m_Rows)
        {
            if (normal != nullptr)
                *normal = m_Heightmap.GetInterpolatedNormal(u, v);
            return m_Heightmap.GetInterpolatedHeight(u, v);
        }
        const size_t i00 = size_t(r) * size_t(m_Columns) + size_t(c), i01 = i00 + size_t(m_Columns);
        const float h00 = m_Heights[i00], h10 = m_Heights[i00 + 1], h01 = m_Heights[i01], h11 = m_Heights[i01 + 1];
        if (normal != nullptr)
        {
            // Normals are blended across all four corners, along x first and then along z. The
            // blend is shorter than one unit where the corners differ, so it is normalized
            // afterwards.
            const Vector3f bottom = m_Normals[i00] * (1.0f - tx) + m_Normals[i00 + 1] * tx;
            const Vector3f top = m_Normals[i01] * (1.0f - tx) + m_Normals[i01 + 1] * tx;
            *normal = DetailNormalized(bottom * (1.0f - tz) + top * tz);
        }
        // Each cell is two triangles that share the diagonal from corner 00 to corner 11. With
        // heights h00 = 0, h10 = 1, h01 = 2 and h11 = 4, the point (0.75, 0.25) gives 0.75 * 1 +
        // 0.25 * 3 = 1.5 here. At (0.5, 0.5) both formulas give 2, so the surface has no step
        // along the diagonal.
        if (tx > tz)
            return h00 + tx * (h10 - h00) + tz * (h11 - h10);
        return h00 + tx * (h11 - h01) + tz * (h01 - h00);
    }

    // The cached rows, read by the eight-lane placement (same cell, same arithmetic as Sample).
    bool IsValid() const { return m_Valid; }
    float SpanX() const { return m_SpanX; }
    float SpanZ() const { return m_SpanZ; }
    int FirstColumn() const { return m_X0; }
    int FirstRow() const { return m_Z0; }
    // Zero when the patch was too large to cache, like Rows.
    int Columns() const { return m_Columns; }
    int Rows() const { return m_Rows; }
    // Null when there is no cache, either because the heightmap is not valid or because the patch
    // was too large. Callers must test it before reading.
    const float* Cells() const { return m_Cells; }

    // A patch of exactly this many samples is still cached. A 35 by 35 patch needs 1225; one patch
    // over a whole 513 by 513 heightmap needs 515 * 515 = 265225 and goes uncached.
    static constexpr size_t kCachedSamples = 128 * 128;

private:
    static float DetailClamp01(float value)
    {
        // Written as a negated comparison so that NaN, which fails it, becomes 0 too. The
        // conversion to int that follows would be undefined for NaN.
        if (!(value > 0.0f))
            return 0.0f;
        return value < 1.0f ? value : 1.0f;
    }

    static Vector3f DetailNormalized(const Vector3f& v)
    {
        const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        // A zero vector has no direction, so straight up stands in for it.
        return length > 0.0f ? Vector3f(v.x / length, v.y / length, v.z / length) : Vector3f(0, 1, 0);
    }

    // Kept for points that fall outside the cached samples.
    const Heightmap& m_Heightmap;
    bool m_Valid = false;
    float m_SpanX = 0, m_SpanZ = 0;
    int m_X0 = 0, m_Z0 = 0, m_Columns = 0, m_Rows = 0;
    const float* m_Heights = nullptr;
    const Vector3f* m_Normals = nullptr;
    const float* m_Cells = nullptr;
};

// sin and cos of f * pi for f in [0, 1), the rotation of a detail object: Taylor polynomials
// on [0, pi/2] (the angle mirrored about pi/2 above it), at most 2e-7 off over every draw, with
// sin 0 = 0 and cos 0 = 1 exactly. The eight-lane placement evaluates the very same operations,
// so objects come out the same on every CPU.
constexpr float kDetailPi = 3.14159265f;
// The coefficients are the alternating inverse factorials, 3! to 13! for the sine here and 2! to
// 14! for the cosine below.
constexpr float kDetailSin[6] = {-1.0f / 6.0f, 1.0f / 120.0f, -1.0f / 5040.0f, 1.0f / 362880.0f, -1.0f / 39916800.0f, 1.0f / 6227020800.0f};
constexpr float kDetailCos[7] = {-1.0f / 2.0f,     1.0f / 24.0f,        -1.0f / 720.0f,        1.0f / 40320.0f,
                                 -1.0f / 3628800.0f, 1.0f / 479001600.0f, -1.0f / 87178291200.0f};

// The results go into a quaternion as its y and w. A quaternion holds half the angle, so f from 0
// to 1 covers a full turn. For f = 0.75 the angle a is 2.356 and its mirror 0.785: the sine is
// 0.7071 either way, and the cosine 0.7071 changes sign to -0.7071.
inline void DetailSinCos(float f, float& sine, float& cosine)
{
    const float a = f * kDetailPi;
    const float mirrored = kDetailPi - a;
    // Past a quarter turn the mirrored angle is the smaller one. Staying at or below pi/2 is what
    // lets so few terms suffice.
    const bool far = mirrored < a;
    const float r = far ? mirrored : a;
    const float r2 = r * r;
    const float ps =
        kDetailSin[0] + r2 * (kDetailSin[1] + r2 * (kDetailSin[2] + r2 * (kDetailSin[3] + r2 * (kDetailSin[4] + r2 * kDetailSin[5]))));
    // The leading r is added apart from the small correction, which keeps its precision and gives
    // exactly 0 at r = 0.
    sine = r + r * r2 * ps;
    const float pc = kDetailCos[0] +
                     r2 * (kDetailCos[1] + r2 * (kDetailCos[2] + r2 * (kDetailCos[3] + r2 * (kDetailCos[4] + r2 * (kDetailCos[5] + r2 * kDetailCos[6])))));
    const float c = 1.0f + r2 * pc;
    // Mirroring about pi/2 leaves the sine as it is and negates the cosine.
    cosine = far ? -c : c;
}

// The per-object values of up to eight objects of one sample, one lane each: the draws, then
// what the placement derives from them.
constexpr int kDetailLanes = 8;
struct DetailObjectLanes
{
    // These three point into the caller's draw buffers and own nothing. Eight floats must be
    // readable from each even when fewer objects are wanted, because the eight-lane path loads
    // them whole.
    const float* f1; // eight draws each, from the sample's draws
    const float* f2;
    const float* f3;
    // The 32-byte alignment is required by the aligned loads and stores used on these arrays.
    alignas(32) float u[kDetailLanes];
    alignas(32) float v[kDetailLanes];
    // Base point of each object, with the ground height in py.
    alignas(32) float px[kDetailLanes];
    alignas(32) float py[kDetailLanes];
    alignas(32) float pz[kDetailLanes];
    alignas(32) float nx[kDetailLanes];
    alignas(32) float ny[kDetailLanes];
    alignas(32) float nz[kDetailLanes];
    alignas(32) float width[kDetailLanes];
    alignas(32) float height[kDetailLanes];
    // The blend factor R between dry and healthy, which also sets the size.
    alignas(32) float noise[kDetailLanes];
    alignas(32) float sine[kDetailLanes];
    alignas(32) float cosine[kDetailLanes];
    alignas(32) float matrix[9][kDetailLanes]; // DetailObjectMatrix::m (rotation and scale), modes 1 and 2
    // The object's colour packed in 32 bits, as TintDetailColors4 takes it.
    alignas(32) uint32_t tint[kDetailLanes];
};

// What the objects of one sample of one layer share.
struct DetailSampleParams
{
    // A draw in [0, 1) times cellScale, added to the base, puts an object somewhere inside its
    // sample. cellScale is one over the samples along a whole side of the terrain: 16 patches of
    // 32 samples make it 1/512.
    float uBase, vBase, cellScale;
    float terrainWidth, terrainLength;
    float noiseSpread;
    // The noise mixes these: R = 1 gives healthy, R = 0 gives dry.
    ColorRGBAf healthy, dry;
    float minWidth, maxWidth, minHeight, maxHeight;
    // False for vertex-lit objects, which turn the normals of their own mesh instead.
    bool normals;
};

// One object's values, lane i; the reference the eight-lane path reproduces bit for bit.
void ComputeDetailLane(const DetailSampleParams& params, const DetailPatchSurface& surface, DetailObjectLanes& lanes, int i)
{
    // For example, with 2 patches of 4 samples, patch 1 and sample 3 have uBase = 0.5 + 3/8 =
    // 0.875. A draw of 0.5 adds 0.0625, giving u = 0.9375, which is 187.5 on a terrain 200 wide.
    const float u = params.uBase + lanes.f1[i] * params.cellScale;
    const float v = params.vBase + lanes.f2[i] * params.cellScale;
    Vector3f normal(0, 1, 0);
    const float ground = surface.Sample(u, v, params.normals ? &normal : nullptr);
    const float px = u * params.terrainWidth, pz = v * params.terrainLength;
    // Shifts and scales the noise so that -0.69 becomes 0 and 0.793 becomes 1; noise 0 gives R =
    // 0.465. Nothing clamps R here. Neighbouring objects read nearby noise, so colour and size
    // change gradually over the ground.
    const float R = (PerlinNoise2D(params.noiseSpread * px, params.noiseSpread * pz) + 0.69f) / 1.483f;
    lanes.u[i] = u;
    lanes.v[i] = v;
    lanes.px[i] = px;
    lanes.py[i] = ground;
    lanes.pz[i] = pz;
    lanes.nx[i] = normal.x;
    lanes.ny[i] = normal.y;
    lanes.nz[i] = normal.z;
    lanes.tint[i] = ColorRGBA32::FromColorRGBA(params.healthy * R + params.dry * (1.0f - R)).GetUInt32();
    lanes.noise[i] = R;
    lanes.width[i] = params.minWidth * (1.0f - R) + params.maxWidth * R;
    lanes.height[i] = params.minHeight * (1.0f - R) + params.maxHeight * R;
    DetailSinCos(lanes.f3[i], lanes.sine[i], lanes.cosine[i]);
    // The same sine and cosine are stored in the lanes as well, because vertex-lit normals are
    // turned by the quaternion and not by this scaled matrix.
    const DetailObjectMatrix matrix(Vector3f(px, ground, pz), Quaternionf(0.0f, lanes.sine[i], 0.0f, lanes.cosine[i]), lanes.width[i], lanes.height[i]);
    for (int k = 0; k < 9; ++k)
        lanes.matrix[k][i] = matrix.m[k];
}

#if KYREL_DETAIL_AVX2
// The noise lattice's permutation as 32-bit entries for the lane reads; the eight-lane noise is
// checked against PerlinNoise2D itself.
struct DetailNoisePermutation
{
    // 32-bit entries let DetailLookupAVX2 build a vector from them directly.
    int32_t entries[256];
    constexpr DetailNoisePermutation() : entries()
    {
        for (int i = 0; i < 256; ++i)
            entries[i] = kPerlinNoisePermutation[i];
    }
};
alignas(32) constexpr DetailNoisePermutation kDetailNoisePermutationTable;
constexpr const int32_t* kDetailNoisePermutation = kDetailNoisePermutationTable.entries;

// Entry i and entry i + 1 (wrapping) of the permutation in one word, low and high half: one
// read gives the two neighbouring lattice hashes.
struct DetailNoisePairs
{
    int32_t pairs[256];
    constexpr DetailNoisePairs() : pairs()
    {
        // The shift binds tighter than the or. Neighbouring entries 5 and 9 become 5 + 9 * 65536 =
        // 589829, and the mask makes entry 0 the neighbour of entry 255.
        for (int i = 0; i < 256; ++i)
            pairs[i] = kDetailNoisePermutation[i] | kDetailNoisePermutation[(i + 1) & 255] << 16;
    }
};
alignas(32) constexpr DetailNoisePairs kDetailNoisePairs;

// Eight table reads by plain loads: faster here than a gather instruction.
__attribute__((target("avx2"), always_inline)) inline __m256i DetailLookupAVX2(const int32_t* table, __m256i index)
{
    // The index goes through memory to become eight plain subscripts. Nothing checks them, so
    // callers mask each index to 0..255 first.
    alignas(32) int32_t at[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), index);
    return _mm256_setr_epi32(table[at[0]], table[at[1]], table[at[2]], table[at[3]], table[at[4]], table[at[5]], table[at[6]], table[at[7]]);
}

// The fade curve 6t^5 - 15t^4 + 10t^3. It maps 0 to 0, 0.5 to 0.5 and 1 to 1 and is flat at both
// ends, so the noise has no creases at the lattice lines.
__attribute__((target("avx2"), always_inline)) inline __m256 DetailFadeAVX2(__m256 t)
{
    const __m256 inner = _mm256_add_ps(_mm256_mul_ps(t, _mm256_sub_ps(_mm256_mul_ps(t, _mm256_set1_ps(6.0f)), _mm256_set1_ps(15.0f))), _mm256_set1_ps(10.0f));
    return _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(t, t), t), inner);
}

// The form a + t * (b - a); rewriting it as a weighted sum would round differently.
__attribute__((target("avx2"), always_inline)) inline __m256 DetailLerpAVX2(__m256 t, __m256 a, __m256 b)
{
    return _mm256_add_ps(a, _mm256_mul_ps(t, _mm256_sub_ps(b, a)));
}

// The hashed gradient: x for hashes below 8, else y; then y below 4, x for 12 and 14, else 0;
// bits 0 and 1 flip their signs.
__attribute__((target("avx2"), always_inline)) inline __m256 DetailGradientAVX2(__m256i hash, __m256 x, __m256 y)
{
    // The low four bits of the hash choose the gradient. Hash 3 gives -x - y, hash 6 gives x, and
    // hash 13 gives -y.
    const __m256i h = _mm256_and_si256(hash, _mm256_set1_epi32(15));
    const __m256 below8 = _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_set1_epi32(8), h));
    const __m256 below4 = _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_set1_epi32(4), h));
    // Setting bit 1 turns 12 into 14 and leaves 14 alone, so one comparison catches both and no
    // other value.
    const __m256 takesX = _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_or_si256(h, _mm256_set1_epi32(2)), _mm256_set1_epi32(14)));
    const __m256 a = _mm256_blendv_ps(y, x, below8);
    const __m256 b = _mm256_blendv_ps(_mm256_and_ps(takesX, x), y, below4);
    // Bit 0 is moved to the sign position by 31 places and bit 1 by 30; the exclusive or then
    // negates just the lanes whose bit is set.
    const __m256 signA = _mm256_castsi256_ps(_mm256_slli_epi32(_mm256_and_si256(h, _mm256_set1_epi32(1)), 31));
    const __m256 signB = _mm256_castsi256_ps(_mm256_slli_epi32(_mm256_and_si256(h, _mm256_set1_epi32(2)), 30));
    return _mm256_add_ps(_mm256_xor_ps(a, signA), _mm256_xor_ps(b, signB));
}

// Eight objects at once, the operations of ComputeDetailLane in the same order. Returns the
// lanes it could not finish (a point off the cached rows, noise of a huge or non-finite
// input, no heightmap): the caller computes those one by one.
__attribute__((target("avx2"))) unsigned ComputeDetailLanesAVX2(const DetailSampleParams& params, const DetailPatchSurface& surface, DetailObjectLanes& lanes)
{
    // Reports all eight lanes as unfinished before anything is written, so the caller computes
    // them through Sample, which handles both cases.
    if (!surface.IsValid() || surface.Cells() == nullptr)
        return 0xFFu;
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    const __m256 cellScale = _mm256_set1_ps(params.cellScale);
    // An unaligned load, because the draws start at whatever batch the caller has reached.
    const __m256 u = _mm256_add_ps(_mm256_set1_ps(params.uBase), _mm256_mul_ps(_mm256_loadu_ps(lanes.f1), cellScale));
    const __m256 v = _mm256_add_ps(_mm256_set1_ps(params.vBase), _mm256_mul_ps(_mm256_loadu_ps(lanes.f2), cellScale));
    _mm256_store_ps(lanes.u, u);
    _mm256_store_ps(lanes.v, v);

    // Height and normal from the cached rows.
    const __m256 fx = _mm256_mul_ps(_mm256_min_ps(_mm256_max_ps(u, zero), one), _mm256_set1_ps(surface.SpanX()));
    // The maximum returns its second operand when the first is NaN, so NaN becomes 0 here just as
    // in DetailClamp01.
    const __m256 fz = _mm256_mul_ps(_mm256_min_ps(_mm256_max_ps(v, zero), one), _mm256_set1_ps(surface.SpanZ()));
    const __m256i x0 = _mm256_cvttps_epi32(fx), z0 = _mm256_cvttps_epi32(fz);
    const __m256 tx = _mm256_sub_ps(fx, _mm256_cvtepi32_ps(x0)), tz = _mm256_sub_ps(fz, _mm256_cvtepi32_ps(z0));
    const __m256i columns = _mm256_set1_epi32(surface.Columns()), minusOne = _mm256_set1_epi32(-1), oneI = _mm256_set1_epi32(1);
    const __m256i c = _mm256_sub_epi32(x0, _mm256_set1_epi32(surface.FirstColumn()));
    const __m256i r = _mm256_sub_epi32(z0, _mm256_set1_epi32(surface.FirstRow()));
    // The opposite of the range test in Sample, spelled with greater-than since AVX2 has no
    // integer greater-or-equal.
    const __m256i inside = _mm256_and_si256(_mm256_and_si256(_mm256_cmpgt_epi32(c, minusOne), _mm256_cmpgt_epi32(r, minusOne)),
                                            _mm256_and_si256(_mm256_cmpgt_epi32(columns, _mm256_add_epi32(c, oneI)),
                                                             _mm256_cmpgt_epi32(_mm256_set1_epi32(surface.Rows()), _mm256_add_epi32(r, oneI))));
    // The inverted mask carries one bit for each lane that fell off the cached rows.
    unsigned outside = ~unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(inside))) & 0xFFu;
    // The lanes' cells (cell 0 for lanes off the rows), each read as four groups of four corners.
    const __m256i cell = _mm256_and_si256(_mm256_add_epi32(_mm256_mullo_epi32(r, _mm256_sub_epi32(columns, oneI)), c), inside);
    alignas(32) int32_t at[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), cell);
    const float* cells = surface.Cells();
    __m256 corner[4][4]; // [group][corner 00, 10, 01, 11]
    // Group 0 holds the heights and groups 1 to 3 the normals' x, y and z, in the order the
    // constructor of DetailPatchSurface wrote them.
    for (int k = 0; k < 4; ++k)
    {
        const float* base = cells + 4 * k;
        // Lanes 0 and 4 share a register because the shuffles below work within each 128-bit half.
        // Pairing them this way leaves the results in lane order 0 to 7.
        const __m256 r0 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(base + 16 * at[0])), _mm_loadu_ps(base + 16 * at[4]), 1);
        const __m256 r1 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(base + 16 * at[1])), _mm_loadu_ps(base + 16 * at[5]), 1);
        const __m256 r2 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(base + 16 * at[2])), _mm_loadu_ps(base + 16 * at[6]), 1);
        const __m256 r3 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(base + 16 * at[3])), _mm_loadu_ps(base + 16 * at[7]), 1);
        // A four by four transpose in each half: the rows are four corners of one object, and the
        // results are one corner for all objects. The low unpack interleaves corners 00 and 10,
        // the high one corners 01 and 11.
        const __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpacklo_ps(r2, r3);
        const __m256 t2 = _mm256_unpackhi_ps(r0, r1), t3 = _mm256_unpackhi_ps(r2, r3);
        // 0x44 takes the lower two values of each operand and 0xEE the upper two, which completes
        // one corner per result.
        corner[k][0] = _mm256_shuffle_ps(t0, t1, 0x44);
        corner[k][1] = _mm256_shuffle_ps(t0, t1, 0xEE);
        corner[k][2] = _mm256_shuffle_ps(t2, t3, 0x44);
        corner[k][3] = _mm256_shuffle_ps(t2, t3, 0xEE);
    }
    const __m256 h00 = corner[0][0], h10 = corner[0][1], h01 = corner[0][2], h11 = corner[0][3];
    // Both triangles are evaluated for each lane and the comparison below selects one. The sums
    // keep the order used in Sample.
    const __m256 below = _mm256_add_ps(_mm256_add_ps(h00, _mm256_mul_ps(tx, _mm256_sub_ps(h10, h00))), _mm256_mul_ps(tz, _mm256_sub_ps(h11, h10)));
    const __m256 above = _mm256_add_ps(_mm256_add_ps(h00, _mm256_mul_ps(tx, _mm256_sub_ps(h11, h01))), _mm256_mul_ps(tz, _mm256_sub_ps(h01, h00)));
    // Strictly greater, as in Sample, so points on the diagonal use the same formula in both
    // paths.
    _mm256_store_ps(lanes.py, _mm256_blendv_ps(above, below, _mm256_cmp_ps(tx, tz, _CMP_GT_OQ)));
    if (params.normals)
    {
        const __m256 ux = _mm256_sub_ps(one, tx), uz = _mm256_sub_ps(one, tz);
        __m256 n[3];
        for (int k = 0; k < 3; ++k)
        {
            // corner[0] holds heights, so component k of the normal is in corner[k + 1].
            const __m256 bottom = _mm256_add_ps(_mm256_mul_ps(corner[k + 1][0], ux), _mm256_mul_ps(corner[k + 1][1], tx));
            const __m256 top = _mm256_add_ps(_mm256_mul_ps(corner[k + 1][2], ux), _mm256_mul_ps(corner[k + 1][3], tx));
            n[k] = _mm256_add_ps(_mm256_mul_ps(bottom, uz), _mm256_mul_ps(top, tz));
        }
        const __m256 length = _mm256_sqrt_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(n[0], n[0]), _mm256_mul_ps(n[1], n[1])), _mm256_mul_ps(n[2], n[2])));
        // Where the length is 0 the division gives NaN. The mask clears x and z to 0 and the blend
        // sets y to 1, the upward normal of DetailNormalized.
        const __m256 positive = _mm256_cmp_ps(length, zero, _CMP_GT_OQ);
        _mm256_store_ps(lanes.nx, _mm256_and_ps(_mm256_div_ps(n[0], length), positive));
        _mm256_store_ps(lanes.ny, _mm256_blendv_ps(one, _mm256_div_ps(n[1], length), positive));
        _mm256_store_ps(lanes.nz, _mm256_and_ps(_mm256_div_ps(n[2], length), positive));
    }
    else
    {
        // The upward normal that ComputeDetailLane leaves in place when no terrain normal is asked
        // for.
        _mm256_store_ps(lanes.nx, zero);
        _mm256_store_ps(lanes.ny, one);
        _mm256_store_ps(lanes.nz, zero);
    }

    // Noise at the base point.
    const __m256 px = _mm256_mul_ps(u, _mm256_set1_ps(params.terrainWidth)), pz = _mm256_mul_ps(v, _mm256_set1_ps(params.terrainLength));
    _mm256_store_ps(lanes.px, px);
    _mm256_store_ps(lanes.pz, pz);
    // Clearing the sign bit takes the absolute value, so the lattice cells below are found by
    // truncation.
    const __m256 spread = _mm256_set1_ps(params.noiseSpread), magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    const __m256 nxIn = _mm256_and_ps(_mm256_mul_ps(spread, px), magnitude), nyIn = _mm256_and_ps(_mm256_mul_ps(spread, pz), magnitude);
    // This is 2 to the 23rd, from where a float has no fractional part left.
    const __m256 wholeFrom = _mm256_set1_ps(8388608.0f);
    // An ordered comparison is false for NaN, so lanes with NaN are flagged together with the huge
    // ones.
    const __m256 small = _mm256_and_ps(_mm256_cmp_ps(nxIn, wholeFrom, _CMP_LT_OQ), _mm256_cmp_ps(nyIn, wholeFrom, _CMP_LT_OQ));
    outside |= ~unsigned(_mm256_movemask_ps(small)) & 0xFFu;
    const __m256i cellX = _mm256_cvttps_epi32(nxIn), cellY = _mm256_cvttps_epi32(nyIn);
    const __m256 gx = _mm256_min_ps(_mm256_sub_ps(nxIn, _mm256_cvtepi32_ps(cellX)), one);
    const __m256 gy = _mm256_min_ps(_mm256_sub_ps(nyIn, _mm256_cvtepi32_ps(cellY)), one);
    const __m256 fadeX = DetailFadeAVX2(gx), fadeY = DetailFadeAVX2(gy);
    // The lattice repeats every 256 cells, the length of the permutation table.
    const __m256i X = _mm256_and_si256(cellX, _mm256_set1_epi32(255)), Y = _mm256_and_si256(cellY, _mm256_set1_epi32(255));
    // perm(X) and perm(X + 1), then perm(A), perm(A + 1) and perm(B), perm(B + 1), pairwise.
    const __m256i low = _mm256_set1_epi32(0xFFFF), byte = _mm256_set1_epi32(255);
    const __m256i pairX = DetailLookupAVX2(kDetailNoisePairs.pairs, X);
    // The low half of the pair leads to the two corners at X, the high half to those at X + 1.
    // Adding Y can reach 510, hence the masks in the next two lookups.
    const __m256i A = _mm256_add_epi32(_mm256_and_si256(pairX, low), Y), B = _mm256_add_epi32(_mm256_srli_epi32(pairX, 16), Y);
    const __m256i pairA = DetailLookupAVX2(kDetailNoisePairs.pairs, _mm256_and_si256(A, byte));
    const __m256i pairB = DetailLookupAVX2(kDetailNoisePairs.pairs, _mm256_and_si256(B, byte));
    // Distances to the far lattice corners, which are one cell further and so zero or negative.
    const __m256 gx1 = _mm256_sub_ps(gx, one), gy1 = _mm256_sub_ps(gy, one);
    // Each pair now supplies the hashes for Y in its low half and for Y + 1 in its high half; a
    // third lookup gives the value that selects the gradient.
    const __m256 g00 = DetailGradientAVX2(DetailLookupAVX2(kDetailNoisePermutation, _mm256_and_si256(pairA, low)), gx, gy);
    const __m256 g10 = DetailGradientAVX2(DetailLookupAVX2(kDetailNoisePermutation, _mm256_and_si256(pairB, low)), gx1, gy);
    const __m256 g01 = DetailGradientAVX2(DetailLookupAVX2(kDetailNoisePermutation, _mm256_srli_epi32(pairA, 16)), gx, gy1);
    const __m256 g11 = DetailGradientAVX2(DetailLookupAVX2(kDetailNoisePermutation, _mm256_srli_epi32(pairB, 16)), gx1, gy1);
    // Blends along x on both lattice rows, then between the rows along y.
    const __m256 noise = DetailLerpAVX2(fadeY, DetailLerpAVX2(fadeX, g00, g10), DetailLerpAVX2(fadeX, g01, g11));
    const __m256 R = _mm256_div_ps(_mm256_add_ps(noise, _mm256_set1_ps(0.69f)), _mm256_set1_ps(1.483f));
    _mm256_store_ps(lanes.noise, R);
    const __m256 dryShare = _mm256_sub_ps(one, R);

    // Colour, converted as ColorRGBA32::FromColorRGBA does (NaN and below 0 to 0, above 1 to 255).
    const float healthy[4] = {params.healthy.r, params.healthy.g, params.healthy.b, params.healthy.a};
    const float dry[4] = {params.dry.r, params.dry.g, params.dry.b, params.dry.a};
    __m256i tint = _mm256_setzero_si256();
    // Channel k ends up in bits 8k to 8k + 7, which puts red lowest.
    for (int k = 0; k < 4; ++k)
    {
        const __m256 value = _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(healthy[k]), R), _mm256_mul_ps(_mm256_set1_ps(dry[k]), dryShare));
        // Adding 0.5 before truncation rounds to nearest: 0.5 becomes 127.5 + 0.5 = 128. Values
        // too large to convert give a meaningless integer here, and the next two steps replace it.
        __m256i byte = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(value, _mm256_set1_ps(255.0f)), _mm256_set1_ps(0.5f)));
        byte = _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(byte), _mm256_castsi256_ps(_mm256_set1_epi32(255)), _mm256_cmp_ps(value, one, _CMP_GT_OQ)));
        // The comparison fails for negative values and for NaN, which clears the byte to 0.
        byte = _mm256_and_si256(byte, _mm256_castps_si256(_mm256_cmp_ps(value, zero, _CMP_GE_OQ)));
        tint = _mm256_or_si256(tint, _mm256_slli_epi32(byte, 8 * k));
    }
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes.tint), tint);
    _mm256_store_ps(lanes.width, _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(params.minWidth), dryShare), _mm256_mul_ps(_mm256_set1_ps(params.maxWidth), R)));
    _mm256_store_ps(lanes.height, _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(params.minHeight), dryShare), _mm256_mul_ps(_mm256_set1_ps(params.maxHeight), R)));

    // The rotation, DetailSinCos lane-wise.
    const __m256 pi = _mm256_set1_ps(kDetailPi);
    const __m256 a = _mm256_mul_ps(_mm256_loadu_ps(lanes.f3), pi);
    const __m256 mirrored = _mm256_sub_ps(pi, a);
    const __m256 far = _mm256_cmp_ps(mirrored, a, _CMP_LT_OQ);
    // The mask selects the mirrored angle, as the conditional in DetailSinCos does.
    const __m256 ra = _mm256_blendv_ps(a, mirrored, far);
    const __m256 r2 = _mm256_mul_ps(ra, ra);
    // Evaluates the nested polynomial from its innermost coefficient outwards. Multiply and add
    // stay separate operations, since a fused one would round once and differ from the scalar
    // result.
    __m256 ps = _mm256_set1_ps(kDetailSin[5]);
    for (int k = 4; k >= 0; --k)
        ps = _mm256_add_ps(_mm256_set1_ps(kDetailSin[k]), _mm256_mul_ps(r2, ps));
    _mm256_store_ps(lanes.sine, _mm256_add_ps(ra, _mm256_mul_ps(_mm256_mul_ps(ra, r2), ps)));
    __m256 pc = _mm256_set1_ps(kDetailCos[6]);
    for (int k = 5; k >= 0; --k)
        pc = _mm256_add_ps(_mm256_set1_ps(kDetailCos[k]), _mm256_mul_ps(r2, pc));
    // The exclusive or with -0.0 flips the sign, the lane form of the negated cosine.
    const __m256 cosine = _mm256_blendv_ps(_mm256_add_ps(one, _mm256_mul_ps(r2, pc)), _mm256_xor_ps(_mm256_add_ps(one, _mm256_mul_ps(r2, pc)), _mm256_set1_ps(-0.0f)), far);
    _mm256_store_ps(lanes.cosine, cosine);

    // DetailObjectMatrix of the quaternion (0, sine, 0, cosine), every term as it computes them.
    const __m256 qy = _mm256_load_ps(lanes.sine), qw = cosine;
    const __m256 objectWidth = _mm256_load_ps(lanes.width), objectHeight = _mm256_load_ps(lanes.height);
    const __m256 two = _mm256_set1_ps(2.0f);
    // The products with zero are kept so that each matrix entry goes through the same sums as in
    // DetailObjectMatrix.
    const __m256 x2 = _mm256_mul_ps(zero, two), y2 = _mm256_mul_ps(qy, two), z2 = _mm256_mul_ps(zero, two);
    const __m256 xx = _mm256_mul_ps(zero, x2), yy = _mm256_mul_ps(qy, y2), zz = _mm256_mul_ps(zero, z2);
    const __m256 xy = _mm256_mul_ps(zero, y2), xz = _mm256_mul_ps(zero, z2), yz = _mm256_mul_ps(qy, z2);
    const __m256 wx = _mm256_mul_ps(qw, x2), wy = _mm256_mul_ps(qw, y2), wz = _mm256_mul_ps(qw, z2);
    _mm256_store_ps(lanes.matrix[0], _mm256_mul_ps(_mm256_sub_ps(_mm256_sub_ps(one, yy), zz), objectWidth));
    _mm256_store_ps(lanes.matrix[1], _mm256_mul_ps(_mm256_add_ps(xy, wz), objectWidth));
    _mm256_store_ps(lanes.matrix[2], _mm256_mul_ps(_mm256_sub_ps(xz, wy), objectWidth));
    _mm256_store_ps(lanes.matrix[3], _mm256_mul_ps(_mm256_sub_ps(xy, wz), objectHeight));
    _mm256_store_ps(lanes.matrix[4], _mm256_mul_ps(_mm256_sub_ps(_mm256_sub_ps(one, xx), zz), objectHeight));
    _mm256_store_ps(lanes.matrix[5], _mm256_mul_ps(_mm256_add_ps(yz, wx), objectHeight));
    _mm256_store_ps(lanes.matrix[6], _mm256_mul_ps(_mm256_add_ps(xz, wy), objectWidth));
    _mm256_store_ps(lanes.matrix[7], _mm256_mul_ps(_mm256_sub_ps(yz, wx), objectWidth));
    _mm256_store_ps(lanes.matrix[8], _mm256_mul_ps(_mm256_sub_ps(_mm256_sub_ps(one, xx), yy), objectWidth));
    // The outputs of flagged lanes are unusable until ComputeDetailLane has overwritten them.
    return outside;
}
#endif

// Fills lanes 0 to count - 1 and leaves the rest without meaning. count must be 1 to 8, and f1, f2
// and f3 must each offer eight readable floats. The path is chosen at run time from the CPU's
// abilities.
void ComputeDetailLanes(const DetailSampleParams& params, const DetailPatchSurface& surface, DetailObjectLanes& lanes, int count)
{
#if KYREL_DETAIL_AVX2
    if (SimdLevelAtLeast(SimdLevel::kAVX2))
    {
        // The mask drops the lanes past the batch: for count 3 it is binary 111, so leftovers in
        // lanes 3 to 7 cause no extra work.
        unsigned redo = ComputeDetailLanesAVX2(params, surface, lanes) & ((1u << count) - 1u);
        // Walks the bits upwards and stops as soon as none is left, so a batch without flagged
        // lanes costs one test.
        for (int i = 0; redo != 0; ++i, redo >>= 1)
            if ((redo & 1u) != 0)
                ComputeDetailLane(params, surface, lanes, i);
        return;
    }
#endif
    for (int i = 0; i < count; ++i)
        ComputeDetailLane(params, surface, lanes, i);
}

// Marks a prototype as having nothing to draw: with no vertices, both the counting and the filling
// of a patch skip its layer.
void ClearDetailGeometry(DetailPrototype& prototype)
{
    prototype.vertices.clear();
    prototype.uvs.clear();
    prototype.colors.clear();
    prototype.triangles.clear();
}

// The geometry of a mesh prototype; false when any part is missing.
bool ExtractDetailMesh(DetailPrototype& prototype, GameObject& gameObject, Texture2D*& texture)
{
    Renderer* renderer = static_cast<Renderer*>(gameObject.FindComponentDerivedFrom(kClassID_Renderer));
    // Exactly one material is accepted, because the objects of a patch end up in one mesh that
    // takes its texture from the atlas.
    if (renderer == nullptr || renderer->GetMaterialCount() != 1)
        return false;
    Material* material = renderer->GetMaterial(0);
    if (material == nullptr)
        return false;
    MeshFilter* filter = static_cast<MeshFilter*>(gameObject.FindComponentDerivedFrom(kClassID_MeshFilter));
    Mesh* mesh = filter != nullptr ? static_cast<Mesh*>(filter->GetSharedMesh()) : nullptr;
    if (mesh == nullptr)
        return false;
    const uint32_t count = mesh->GetVertexCount();
    const uint32_t channels = mesh->GetAvailableChannels();
    // Positions and the first texture coordinates are required. Colours and normals are optional
    // and get defaults below.
    if (count == 0 || (channels & (1u << kShaderChannelVertex)) == 0 || (channels & (1u << kShaderChannelTexCoord0)) == 0)
        return false;
    prototype.vertices.resize(count);
    mesh->GetVertices(prototype.vertices.data());
    // White stays in place when the mesh has no colour channel, so the tint alone decides the
    // colour.
    prototype.colors.assign(count, ColorRGBA32(255, 255, 255, 255));
    if ((channels & (1u << kShaderChannelColor)) != 0)
        mesh->ExtractColors32(prototype.colors.data());
    // Upward normals stand in when the mesh has none.
    prototype.normals.assign(count, Vector3f(0, 1, 0));
    if ((channels & (1u << kShaderChannelNormal)) != 0)
        mesh->GetNormals(prototype.normals.data());
    prototype.uvs.resize(count);
    mesh->GetUv(0, prototype.uvs.data());
    std::vector<uint32_t> triangles;
    // All submeshes are joined into one triangle list; with a single material nothing tells them
    // apart later.
    for (int s = 0; s < mesh->GetSubMeshCount(); ++s)
        mesh->AppendSubMeshTriangles(triangles, uint32_t(s));
    // The vertex arrays are filled by now, so on false the caller has to clear the prototype, as
    // ExtractPrototypeGeometry does.
    if (triangles.empty())
        return false;
    prototype.triangles.resize(triangles.size());
    for (size_t i = 0; i < triangles.size(); ++i)
        prototype.triangles[i] = uint16_t(triangles[i]);
    Texture* main = material->GetTexture(FastPropertyName().Init("_MainTex"));
    // A main texture that is absent or not a Texture2D gives null and still counts as success. The
    // prototype then has geometry but no place in the atlas.
    texture = main != nullptr && IsDerivedFrom(main->GetClassID(), kClassID_Texture2D) ? static_cast<Texture2D*>(main) : nullptr;
    return true;
}

// Makes the atlas object on the main path; the tiny starting size only gives it valid storage
// until PackTextures fills it. It returns null when the object cannot be created.
Texture2D* NewDetailAtlas()
{
    Texture2D* atlas = static_cast<Texture2D*>(CreateObjectByClassId(kClassID_Texture2D, 0, kMemTexture, kCreateObjectDefault));
    if (atlas == nullptr)
        return nullptr;
    atlas->ResetFields();
    atlas->AwakeAfterLoad(kDidLoadFromSerializedCopy);
    atlas->SetHideFlags(kDetailHideFlags);
    atlas->InitTexture(2, 2, kTexFormatARGB32, 1, 1);
    atlas->SetWrapMode(kTexWrapClamp);
    return atlas;
}

// Returns 1 as soon as one source texture has a non-zero colour space, since the atlas can have
// just one setting for all of them. Null entries are skipped.
int AtlasColorSpace(const std::vector<Texture2D*>& textures)
{
    for (Texture2D* texture : textures)
        if (texture != nullptr && texture->GetColorSpace() != 0)
            return 1;
    return 0;
}

// Moves uvs from the prototype's own texture to its rectangle in the atlas: with the rectangle
// (0.5, 0, 0.25, 0.5), uv (1, 1) becomes (0.75, 0.5). It works in place, so it must run once after
// each extraction; a second run would shrink the coordinates again. An all-zero rectangle sends
// each uv to (0, 0).
void RemapDetailUVs(DetailPrototype& prototype, const Rectf& rect)
{
    for (Vector2f& uv : prototype.uvs)
        uv = Vector2f(rect.x + rect.width * uv.x, rect.y + rect.height * uv.y);
}
} // namespace

// The two atlases are freed in different ways, because the pending one was made on the loading
// thread and has no instance ID yet.
DetailDatabase::~DetailDatabase()
{
    DeleteObject(static_cast<Texture2D*>(m_Atlas));
    DestroyUnregisteredObject(m_PendingAtlas);
}

Texture2D* DetailDatabase::GetAtlasTexture() const
{
    // An atlas that is still pending is not returned; it appears here after RebuildPrototypes has
    // registered it.
    return m_Atlas;
}

// Checks that the stored counts and indices fit together, so that later loops can index by them.
// On damage it logs one message under the owner, drops the patches and returns false; the
// prototypes stay.
bool DetailDatabase::ValidateDetails()
{
    const char* problem = nullptr;
    const size_t prototypes = m_DetailPrototypes.size();
    // The order matters: the count is bounded before it is squared, and the loop over patches runs
    // only when the checks before it have passed. Zero patches with an empty list is valid.
    if (m_PatchCount < 0 || m_PatchCount > 4096)
        problem = "the patch count is out of range";
    else if (m_Patches.size() != size_t(m_PatchCount) * size_t(m_PatchCount))
        problem = "the patch list does not hold patch count squared patches";
    else if (m_PatchCount > 0 && (m_PatchSamples < 1 || m_PatchSamples > 1024))
        problem = "the samples per patch are out of range";
    else
        for (const DetailPatch& patch : m_Patches)
        {
            const size_t s2 = size_t(m_PatchSamples) * size_t(m_PatchSamples);
            // A patch without object counts is simply empty, whatever layers it lists.
            if (patch.numberOfObjects.empty())
                continue;
            // Each layer stores one count per sample: 2 layers of 16 by 16 samples need 512
            // entries.
            if (patch.numberOfObjects.size() != patch.layerIndices.size() * s2)
                problem = "a patch's object counts do not match its layers and samples";
            for (uint8_t layer : patch.layerIndices)
                if (layer >= prototypes)
                    problem = "a patch names a detail layer that does not exist";
            if (problem != nullptr)
                break;
        }
    if (problem == nullptr)
        return true;
    ErrorStringObject(FormatString("The details of terrain asset %s are damaged (%s) and are not used", m_Owner != nullptr ? m_Owner->GetName() : "",
                                   problem)
                          .c_str(),
                      m_Owner != nullptr ? m_Owner->GetInstanceID() : 0);
    // With the count at 0, FindPatch returns null for each position, so the terrain behaves as if
    // it had no details.
    m_Patches.clear();
    m_PatchCount = 0;
    return false;
}

// Patches are stored row by row along x: with 16 patches a side, (3, 2) is entry 3 + 2 * 16 = 35.
// Null means that the position is off the terrain, and callers have to expect it.
const DetailPatch* DetailDatabase::FindPatch(int x, int z) const
{
    if (x < 0 || z < 0 || x >= m_PatchCount || z >= m_PatchCount)
        return nullptr;
    const size_t index = size_t(x) + size_t(z) * size_t(m_PatchCount);
    // Guards against a list shorter than the patch count promises.
    return index < m_Patches.size() ? &m_Patches[index] : nullptr;
}

bool DetailDatabase::PatchHasNoObjects(int x, int z) const
{
    const DetailPatch* patch = FindPatch(x, z);
    // A position outside the terrain counts as empty.
    return patch == nullptr || patch->numberOfObjects.empty();
}

bool DetailDatabase::PatchNeedsRebuild(int x, int z) const
{
    const DetailPatch* patch = FindPatch(x, z);
    // A position outside the terrain has nothing to rebuild.
    return patch != nullptr && patch->dirty;
}

// Refills each prototype's geometry with uvs that refer to its own texture, and returns one
// texture per prototype at the same index. Null in that list means no texture. The caller still
// has to remap the uvs to the atlas.
void DetailDatabase::ExtractPrototypeGeometry(std::vector<Texture2D*>& textures)
{
    textures.assign(m_DetailPrototypes.size(), nullptr);
    for (size_t i = 0; i < m_DetailPrototypes.size(); ++i)
    {
        DetailPrototype& prototype = m_DetailPrototypes[i];
        // usePrototypeMesh decides which of the two references counts, so at most one of
        // gameObject and grass is set.
        GameObject* gameObject = prototype.usePrototypeMesh != 0 ? static_cast<GameObject*>(prototype.prototype) : nullptr;
        Texture2D* grass = prototype.usePrototypeMesh == 0 ? static_cast<Texture2D*>(prototype.prototypeTexture) : nullptr;
        if (gameObject != nullptr)
        {
            if (!ExtractDetailMesh(prototype, *gameObject, textures[i]))
            {
                // Removes what ExtractDetailMesh had filled before it gave up.
                ClearDetailGeometry(prototype);
                textures[i] = nullptr;
            }
            continue;
        }
        // The prototype has neither a mesh object nor a texture.
        if (grass == nullptr)
        {
            ClearDetailGeometry(prototype);
            continue;
        }
        // One unit wide and high, standing on the middle of its lower edge, so width and height
        // scale it from the ground up. The order, lower left, upper left, upper right, lower
        // right, has to match the corner offsets in WriteDetailObjects.
        prototype.vertices = {Vector3f(-0.5f, 0, 0), Vector3f(-0.5f, 1, 0), Vector3f(0.5f, 1, 0), Vector3f(0.5f, 0, 0)};
        // The lower vertices are darker and have alpha 0, the upper ones are white with alpha 255,
        // so both shade and alpha rise from the ground to the tip.
        prototype.colors = {ColorRGBA32(160, 160, 160, 0), ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 255, 255, 255),
                            ColorRGBA32(160, 160, 160, 0)};
        prototype.uvs = {Vector2f(0, 0), Vector2f(0, 1), Vector2f(1, 1), Vector2f(1, 0)};
        prototype.triangles = {0, 1, 2, 2, 3, 0};
        // FillPatchMesh pads the missing normals with upward ones.
        prototype.normals.clear();
        textures[i] = grass;
    }
}

void DetailDatabase::RebuildPrototypesWhenChanged()
{
    if (m_PrototypesChanged)
        RebuildPrototypes();
}

// Extraction comes first on both paths because it resets the uvs that are then remapped in place.
// Afterwards one of two things happens: the atlas packed on the loading thread is adopted, or the
// textures are packed here into the existing or a new atlas.
void DetailDatabase::RebuildPrototypes()
{
    std::vector<Texture2D*> textures;
    ExtractPrototypeGeometry(textures);
    Texture2D* atlas = m_Atlas;
    if (atlas == nullptr && m_PendingAtlas != nullptr)
    {
        // Packed on the loading thread: register it and take the stored rectangles.
        atlas = m_PendingAtlas;
        // Ownership moves to m_Atlas, and the destructor must not free the same texture twice.
        m_PendingAtlas = nullptr;
        // The ID has to exist before the PPtr is made, since a PPtr refers to its object by
        // instance ID.
        AssignNewInstanceId(atlas);
        m_Atlas = PPtr<Texture2D>(atlas);
        atlas->SetHideFlags(kDetailHideFlags);
        atlas->SetWrapMode(kTexWrapClamp);
        // Rectangle i is taken to belong to prototype i, so the preload list must be in prototype
        // order. Prototypes past the end of the list keep their uvs.
        for (size_t i = 0; i < m_DetailPrototypes.size() && i < m_AtlasRects.size(); ++i)
            RemapDetailUVs(m_DetailPrototypes[i], m_AtlasRects[i]);
        atlas->AwakeAfterLoad(kDefaultAwake);
        m_PrototypesChanged = false;
        return;
    }
    if (atlas == nullptr)
    {
        atlas = NewDetailAtlas();
        m_Atlas = PPtr<Texture2D>(atlas);
    }
    if (atlas != nullptr)
    {
        // Set before packing, so that the atlas is built with the colour space of its sources.
        atlas->SetColorSpaceNoApply(AtlasColorSpace(textures));
        std::vector<Rectf> rects(textures.size(), Rectf(0, 0, 0, 0));
        if (!textures.empty())
            Texture2D::PackTextures(atlas, 2048, int(textures.size()), textures.data(), rects.data(), 0, true, false);
        // A prototype without a texture gets the zero rectangle, which gathers its uvs at the
        // atlas origin.
        for (size_t i = 0; i < m_DetailPrototypes.size(); ++i)
            RemapDetailUVs(m_DetailPrototypes[i], textures[i] != nullptr ? rects[i] : Rectf(0, 0, 0, 0));
    }
    // Cleared even when no atlas could be made, so RebuildPrototypesWhenChanged does not try again
    // until something sets the flag.
    m_PrototypesChanged = false;
}

// The loading thread's share of the atlas work. It packs into an unregistered texture and leaves
// it with its rectangles for RebuildPrototypes, which finishes the job on the main thread.
void DetailDatabase::PackPreloadedAtlas()
{
    if (m_PreloadTextureAtlasData.empty())
        return;
    std::vector<Texture2D*> textures;
    for (const PPtr<Texture2D>& entry : m_PreloadTextureAtlasData)
    {
        Texture2D* texture = entry;
        // One unavailable texture abandons the whole attempt, since a shorter list would shift the
        // rectangles against the prototypes. RebuildPrototypes then packs by itself.
        if (texture == nullptr)
            return;
        textures.push_back(texture);
    }
    if (m_Atlas.GetInstanceID() != 0 || m_PendingAtlas != nullptr)
        return; // an atlas exists already: the main thread repacks it
    // Not registered here: the main thread gives it its identifier.
    Texture2D* atlas = static_cast<Texture2D*>(Texture2D::Produce(kMemTexture, kCreateObjectFromNonMainThread));
    if (atlas == nullptr)
        return;
    atlas->ResetFields();
    atlas->AwakeAfterThreadedLoad();
    // The rectangles are kept in a member because the uvs are remapped later, after the main
    // thread has extracted the geometry.
    m_AtlasRects.assign(textures.size(), Rectf(0, 0, 0, 0));
    atlas->SetColorSpaceNoApply(AtlasColorSpace(textures));
    Texture2D::PackTextures(atlas, 2048, int(textures.size()), textures.data(), m_AtlasRects.data(), 0, false, false);
    // Assigned last, once the atlas and its rectangles are complete.
    m_PendingAtlas = atlas;
}

// Works out how much room a patch mesh needs for one render mode and density. The result is an
// upper limit: FillPatchMesh reserves this much and may place fewer objects. Layer skipping and
// dithering here must stay in step with the writer there.
void DetailDatabase::CountPatchGeometry(int x, int z, int mode, float density, int& vertexCount, int& indexCount) const
{
    vertexCount = 0;
    indexCount = 0;
    const DetailPatch* patch = FindPatch(x, z);
    if (patch == nullptr || m_PatchSamples < 1)
        return;
    const int s = m_PatchSamples;
    const size_t s2 = size_t(s) * size_t(s);
    for (size_t l = 0; l < patch->layerIndices.size(); ++l)
    {
        const size_t layer = patch->layerIndices[l];
        // Skips a layer without a prototype or whose counts would run past the end of the array.
        if (layer >= m_DetailPrototypes.size() || (l + 1) * s2 > patch->numberOfObjects.size())
            continue;
        const DetailPrototype& prototype = m_DetailPrototypes[layer];
        const int n = int(prototype.vertices.size());
        if (prototype.renderMode != mode || n < 1)
            continue;
        const uint8_t* counts = patch->numberOfObjects.data() + l * s2;
        long sum = 0;
        for (int sz = 0; sz < s; ++sz)
            for (int sx = 0; sx < s; ++sx)
            {
                const int c = counts[size_t(sz) * size_t(s) + size_t(sx)];
                // Samples with no objects are left out entirely, because the dither offset alone
                // must not create one.
                if (c != 0)
                    sum += DitheredCount(float(c), density, sx, sz);
            }
        // Caps the layer at the whole objects that still fit: with room for 100 vertices and 24
        // per object, 4 objects remain. Earlier layers therefore take room from later ones. The
        // lower bound of 0 guards against a negative sum.
        const long objects = std::max(0L, std::min(sum, long((kMaxPatchVertices - vertexCount) / n)));
        vertexCount += int(objects) * n;
        indexCount += int(objects) * int(prototype.triangles.size());
    }
}

// Returns a new mesh that the caller owns, or null when the patch has nothing to draw in this
// mode. Counting first avoids creating an object just to delete it again.
Mesh* DetailDatabase::CreatePatchMesh(int x, int z, int mode, float width, float length, float density)
{
    int vertexCount = 0, indexCount = 0;
    CountPatchGeometry(x, z, mode, density, vertexCount, indexCount);
    if (vertexCount == 0 || indexCount == 0)
        return nullptr;
    Mesh* mesh = static_cast<Mesh*>(CreateObjectByClassId(kClassID_Mesh, 0, kMemDefault, kCreateObjectDefault));
    if (mesh == nullptr)
        return nullptr;
    mesh->ResetFields();
    mesh->AwakeAfterLoad(kDidLoadFromSerializedCopy);
    mesh->SetHideFlags(kDetailHideFlags);
    if (!FillPatchMesh(mesh[0], x, z, mode, width, length, density))
    {
        // Filling can fail even though the count was positive, and the new mesh would otherwise be
        // left without an owner.
        DeleteObject(mesh);
        return nullptr;
    }
    return mesh;
}

namespace
{
// The source geometry of one layer, its colours, uvs and normals padded to its vertex count,
// so that placing checks nothing per vertex.
struct DetailLayerSource
{
    int vertexCount = 0, triangleCount = 0;
    // This and the triangles point into the prototype itself. The colours, uvs and normals below
    // point into padded per-thread copies, which are valid until the next layer is prepared.
    const Vector3f* vertices = nullptr;
    const uint16_t* triangles = nullptr;
    // Padded to a multiple of four, because the tint reads four colours at a time.
    const ColorRGBA32* colors = nullptr;
    const Vector2f* uvs = nullptr;
    const Vector3f* normals = nullptr;
    float minWidth = 0, maxWidth = 0, minHeight = 0, maxHeight = 0;
};

#if !defined(__SSE2__)
// A source colour tinted by an object colour (the vector path below does the same four at a time).
inline ColorRGBA32 TintDetailColor(ColorRGBA32 a, ColorRGBA32 b)
{
    // Adding 1 makes 255 neutral: (255 + 1) * a >> 8 is a. A factor of 127 halves: 128 * 160 >> 8
    // = 80. A factor of 0 gives 0.
    return ColorRGBA32(uint8_t(((b.r + 1) * a.r) >> 8), uint8_t(((b.g + 1) * a.g) >> 8), uint8_t(((b.b + 1) * a.b) >> 8),
                       uint8_t(((b.a + 1) * a.a) >> 8));
}
#endif

// The tint of four source colours by one object colour (TintDetailColor, four at a time).
inline void TintDetailColors4(const ColorRGBA32* source, uint32_t tint, uint32_t* out)
{
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    // The tint's four bytes widened to 16 bits, each plus 1 as in TintDetailColor.
    const __m128i b = _mm_add_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(tint)), zero), _mm_set1_epi16(1));
    // Doubled, so that one register serves two colours.
    const __m128i factor = _mm_unpacklo_epi64(b, b);
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
    // The largest product is 256 * 255 = 65280, which still fits 16 unsigned bits, and the shift
    // is a logical one, so no carry is lost.
    const __m128i low = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), factor), 8);
    const __m128i high = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), factor), 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(low, high));
#else
    for (int i = 0; i < 4; ++i)
        out[i] = TintDetailColor(source[i], ColorRGBA32(tint)).GetUInt32();
#endif
}

// The bounds of the positions written, gathered while writing (the minimum and maximum as the
// mesh's own bounds pass takes them).
struct DetailBoundsAccumulator
{
#if defined(__SSE2__)
    // Starting from the infinities lets the first point set both ends without a special case. With
    // no points the box is inverted, so callers must not use Get then.
    __m128 low = _mm_set1_ps(std::numeric_limits<float>::infinity()), high = _mm_set1_ps(-std::numeric_limits<float>::infinity());
    void Add(__m128 p)
    {
        // The operand order matters: the intrinsic returns the second operand when one is NaN, so
        // a NaN coordinate leaves the bounds unchanged, as in the scalar comparison.
        low = _mm_min_ps(p, low);
        high = _mm_max_ps(p, high);
    }
    void Add(float x, float y, float z) { Add(_mm_setr_ps(x, y, z, 0.0f)); }
    AABB Get() const
    {
        float l[4], hi[4];
        _mm_storeu_ps(l, low);
        _mm_storeu_ps(hi, high);
        return Make(Vector3f(l[0], l[1], l[2]), Vector3f(hi[0], hi[1], hi[2]));
    }
#else
    Vector3f low = Vector3f(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity());
    Vector3f high = -low;
    void Add(float x, float y, float z)
    {
        low = Vector3f(x < low.x ? x : low.x, y < low.y ? y : low.y, z < low.z ? z : low.z);
        high = Vector3f(x > high.x ? x : high.x, y > high.y ? y : high.y, z > high.z ? z : high.z);
    }
    AABB Get() const { return Make(low, high); }
#endif
    // The box is kept as centre and half size: 0 to 10 becomes centre 5 and extent 5.
    static AABB Make(const Vector3f& l, const Vector3f& h) { return AABB((l + h) * 0.5f, (h - l) * 0.5f); }
};

// The objects of one batch, written as the mode's records straight into the mesh. The records
// are 4-byte aligned (the block is aligned, the strides multiples of 4).
template<int Mode>
void WriteDetailObjects(const DetailObjectLanes& lanes, int count, const DetailLayerSource& source, uint8_t* records, int& g,
                        DetailBoundsAccumulator& bounds, float& widest, float& tallest)
{
    // The stride is fixed at compile time by the mode; records without a tangent are packed
    // tighter.
    constexpr size_t stride = Mode == kDetailBillboard ? sizeof(DetailVertex) : kDetailVertexStrideNoTangent;
    // Offsets counted in floats, because the records are written through a float pointer.
    constexpr size_t kPosition = offsetof(DetailVertex, position) / 4, kNormal = offsetof(DetailVertex, normal) / 4;
    constexpr size_t kColor = offsetof(DetailVertex, color) / 4, kUV = offsetof(DetailVertex, uv) / 4, kUV2 = offsetof(DetailVertex, uv2) / 4;
    constexpr size_t kTangent = offsetof(DetailVertex, tangent) / 4;
    const int n = source.vertexCount;
    thread_local std::vector<uint32_t> tintedStore;
    // Rounded up to a multiple of four, as each tint step writes four values: 6 vertices need 8
    // entries.
    tintedStore.resize(size_t(n + 3) & ~size_t(3));
    uint32_t* const tinted = tintedStore.data();
    for (int j = 0; j < count; ++j)
    {
        for (int i = 0; i < n; i += 4)
            TintDetailColors4(source.colors + i, lanes.tint[j], tinted + i);
        const float u2 = lanes.u[j], v2 = lanes.v[j];
        const float px = lanes.px[j], py = lanes.py[j], pz = lanes.pz[j];
        const float nx = lanes.nx[j], ny = lanes.ny[j], nz = lanes.nz[j];
        // g counts vertices over the whole mesh, so each object continues where the previous one
        // ended, across batches and layers.
        float* out = reinterpret_cast<float*>(records + size_t(g) * stride);
        if constexpr (Mode == kDetailBillboard)
        {
            const float R = lanes.noise[j];
            // Half the width, as the corners lie on both sides of the base point. At R = 1 it is
            // maxWidth / 2.
            const float half = source.minWidth * 0.5f + (source.maxWidth - source.minWidth) * 0.5f * R;
            const float height = source.minHeight + (source.maxHeight - source.minHeight) * R;
            // Gathered over the whole patch, because the mesh bounds must later be widened by the
            // largest billboard.
            widest = std::max(widest, half);
            tallest = std::max(tallest, height);
            const Vector4f corners[4] = {Vector4f(-half, 0, 0, 0), Vector4f(-half, height, 0, 0), Vector4f(half, height, 0, 0), Vector4f(half, 0, 0, 0)};
            // Once per object is enough, since all its vertices share this point.
            bounds.Add(px, py, pz);
            for (int i = 0; i < n; ++i, out += stride / 4)
            {
                out[kPosition] = px;
                out[kPosition + 1] = py;
                out[kPosition + 2] = pz;
                out[kNormal] = nx;
                out[kNormal + 1] = ny;
                out[kNormal + 2] = nz;
                reinterpret_cast<uint32_t*>(out)[kColor] = tinted[i];
                out[kUV] = source.uvs[i].x;
                out[kUV + 1] = source.uvs[i].y;
                out[kUV2] = u2;
                out[kUV2 + 1] = v2;
                // A mesh of more than four vertices has no corner for the rest.
                const Vector4f tangent = i < 4 ? corners[i] : Vector4f(0, 0, 0, 0);
                out[kTangent] = tangent.x;
                out[kTangent + 1] = tangent.y;
                out[kTangent + 2] = tangent.z;
                out[kTangent + 3] = tangent.w;
            }
        }
        else
        {
            const Quaternionf rotation(0.0f, lanes.sine[j], 0.0f, lanes.cosine[j]);
            DetailObjectMatrix matrix;
            // The lanes hold one matrix element for eight objects; this gathers the nine elements
            // of one object.
            for (int k = 0; k < 9; ++k)
                matrix.m[k] = lanes.matrix[k][j];
            matrix.t = Vector3f(px, py, pz);
#if defined(__SSE2__)
            // The columns times the source point, summed in MultiplyPoint3's order.
            const __m128 c0 = _mm_setr_ps(matrix.m[0], matrix.m[1], matrix.m[2], 0.0f);
            const __m128 c1 = _mm_setr_ps(matrix.m[3], matrix.m[4], matrix.m[5], 0.0f);
            const __m128 c2 = _mm_setr_ps(matrix.m[6], matrix.m[7], matrix.m[8], 0.0f);
            const __m128 t = _mm_setr_ps(px, py, pz, 0.0f);
            const __m128 terrainNormal = _mm_setr_ps(nx, ny, nz, 0.0f);
            const __m128 objectUV = _mm_setr_ps(u2, v2, 0.0f, 0.0f);
            static_assert(kNormal == kPosition + 3 && kColor == kNormal + 3 && kUV == kColor + 1 && kUV2 == kUV + 2 && stride == (kUV2 + 2) * 4,
                          "records written as overlapping four-float stores");
            // With SSE2 the waving mode has its own loop, and the else sends vertex-lit objects to
            // the loop after the #endif. Without SSE2 that later loop serves both modes.
            if constexpr (Mode == kDetailWaving)
                for (int i = 0; i < n; ++i, out += stride / 4)
                {
                    const Vector3f& at = source.vertices[i];
                    const __m128 position = _mm_add_ps(
                        _mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, _mm_set1_ps(at.x)), _mm_mul_ps(c1, _mm_set1_ps(at.y))), _mm_mul_ps(c2, _mm_set1_ps(at.z))), t);
                    bounds.Add(position);
                    // Four floats each, in record order: each store's fourth lands on the next
                    // field, written after it; the uvs end the record.
                    _mm_storeu_ps(out + kPosition, position);
                    // Its spare fourth float falls on the colour, which therefore has to be
                    // written after it.
                    _mm_storeu_ps(out + kNormal, terrainNormal);
                    reinterpret_cast<uint32_t*>(out)[kColor] = tinted[i];
                    // Joins the vertex uv and the object's uv into one store of 16 bytes. It ends
                    // exactly at the end of the record, so the last vertex does not write past the
                    // block.
                    _mm_storeu_ps(out + kUV, _mm_movelh_ps(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(&source.uvs[i]))), objectUV));
                }
            else
#endif
            for (int i = 0; i < n; ++i, out += stride / 4)
            {
                const Vector3f& at = source.vertices[i];
#if defined(__SSE2__)
                const __m128 position = _mm_add_ps(
                    _mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, _mm_set1_ps(at.x)), _mm_mul_ps(c1, _mm_set1_ps(at.y))), _mm_mul_ps(c2, _mm_set1_ps(at.z))), t);
                // Four floats: the fourth lands on the normal, written next.
                _mm_storeu_ps(out + kPosition, position);
                // The spare fourth component goes into the accumulator too, but Get reads just x,
                // y and z.
                bounds.Add(position);
#else
                const Vector3f position = matrix.MultiplyPoint3(at);
                out[kPosition] = position.x;
                out[kPosition + 1] = position.y;
                out[kPosition + 2] = position.z;
                bounds.Add(position.x, position.y, position.z);
#endif
                if constexpr (Mode == kDetailWaving)
                {
                    out[kNormal] = nx;
                    out[kNormal + 1] = ny;
                    out[kNormal + 2] = nz;
                }
                else
                {
                    // Turned by the rotation alone; the width and height scaling in the matrix
                    // would change its length.
                    const Vector3f normal = RotateVectorByQuat(rotation, source.normals[i]);
                    out[kNormal] = normal.x;
                    out[kNormal + 1] = normal.y;
                    out[kNormal + 2] = normal.z;
                }
                reinterpret_cast<uint32_t*>(out)[kColor] = tinted[i];
                out[kUV] = source.uvs[i].x;
                out[kUV + 1] = source.uvs[i].y;
                out[kUV2] = u2;
                out[kUV2 + 1] = v2;
            }
        }
        // Advances by a full object even for padded data, which keeps the index base of object k
        // at first vertex + k * n.
        g += n;
    }
}
} // namespace

// Builds one patch's mesh for one render mode. The sizes are counted first, the mesh then provides
// storage of that size, and the callback below places the objects in it and reports what it really
// used. It returns false when nothing is to be drawn or nothing was placed. The owner must be set,
// as its heightmap is read.
bool DetailDatabase::FillPatchMesh(Mesh& mesh, int x, int z, int mode, float width, float length, float density)
{
    int vertexCount = 0, indexCount = 0;
    CountPatchGeometry(x, z, mode, density, vertexCount, indexCount);
    if (vertexCount == 0 || indexCount == 0)
        return false;
    const bool billboard = mode == kDetailBillboard;

    // Records in the mesh's own stream layout (channel order; a tangent only in billboard mode),
    // written straight into its storage.
    InterleavedVertices layout;
    layout.count = uint32_t(vertexCount);
    layout.stride = uint32_t(billboard ? sizeof(DetailVertex) : kDetailVertexStrideNoTangent);
    // One bit per vertex channel; the billboard mask has one more, for the tangent.
    layout.channelMask = billboard ? 0x3Fu : 0x1Fu;
    layout.offsets[kShaderChannelVertex] = uint8_t(offsetof(DetailVertex, position));
    layout.offsets[kShaderChannelNormal] = uint8_t(offsetof(DetailVertex, normal));
    layout.offsets[kShaderChannelColor] = uint8_t(offsetof(DetailVertex, color));
    layout.offsets[kShaderChannelTexCoord0] = uint8_t(offsetof(DetailVertex, uv));
    layout.offsets[kShaderChannelTexCoord1] = uint8_t(offsetof(DetailVertex, uv2));
    layout.offsets[kShaderChannelTangent] = uint8_t(offsetof(DetailVertex, tangent));

    // The callback is a lambda without captures that receives a plain pointer, so everything it
    // needs travels in this struct. It lives on the stack, which means the callback must run
    // before this method returns. widest and tallest carry results back out.
    struct Request
    {
        DetailDatabase* database;
        int x, z, mode, vertexCount, indexCount;
        float width, length, density, widest, tallest;
    } request = {this, x, z, mode, vertexCount, indexCount, width, length, density, 0.0f, 0.0f};
    auto write = [](void* userData, void* records, uint16_t* indices, uint32_t& verticesWritten, uint32_t& indicesWritten, AABB& bounds) {
        Request& r = *static_cast<Request*>(userData);
        DetailDatabase& self = *r.database;
        // The patch is known to exist, since a missing one would have given a count of zero.
        const DetailPatch& patch = *self.FindPatch(r.x, r.z);
        const int P = self.m_PatchCount, s = self.m_PatchSamples;
        const size_t s2 = size_t(s) * size_t(s);
        // Covers exactly this patch's share of the terrain: patch 3 of 16 spans 0.1875 to 0.25.
        const DetailPatchSurface surface(self.m_Owner->GetHeightmap(), float(r.x) / float(P), float(r.z) / float(P), float(r.x + 1) / float(P),
                                         float(r.z + 1) / float(P));
        uint8_t* const vertexBase = static_cast<uint8_t*>(records);
        // Vertices and indices written so far; both run on across layers.
        int g = 0, h = 0;
        const float cellScale = 1.0f / float(s * P);
        thread_local std::vector<ColorRGBA32> colors;
        thread_local std::vector<Vector2f> uvs;
        thread_local std::vector<Vector3f> normals;
        DetailObjectLanes lanes = {};
        // The draws of one sample; eight lanes may read past the last.
        thread_local std::vector<float> drawsX, drawsZ, drawsTurn;
        DetailBoundsAccumulator gathered;
        for (size_t l = 0; l < patch.layerIndices.size(); ++l)
        {
            const size_t layer = patch.layerIndices[l];
            // The same skip conditions as in CountPatchGeometry. A difference would make the
            // reserved size wrong.
            if (layer >= self.m_DetailPrototypes.size() || (l + 1) * s2 > patch.numberOfObjects.size())
                continue;
            const DetailPrototype& prototype = self.m_DetailPrototypes[layer];
            const int n = int(prototype.vertices.size());
            if (prototype.renderMode != r.mode || n < 1)
                continue;
            const uint8_t* counts = patch.numberOfObjects.data() + l * s2;
            // The layer's source arrays, checked once here rather than per vertex: no colours
            // are white, a missing uv is (0, 0), and a texture prototype, without normals of its
            // own, stands up.
            DetailLayerSource source;
            source.vertexCount = n;
            source.triangleCount = int(prototype.triangles.size());
            source.vertices = prototype.vertices.data();
            source.triangles = prototype.triangles.data();
            colors.assign(size_t(n + 3) & ~size_t(3), ColorRGBA32(255, 255, 255, 255)); // tinted four at a time
            // Colours are taken over all or nothing, while uvs and normals below are copied as far
            // as they go and padded.
            if (prototype.colors.size() == size_t(n))
                std::copy(prototype.colors.begin(), prototype.colors.end(), colors.begin());
            uvs.assign(size_t(n), Vector2f(0, 0));
            std::copy_n(prototype.uvs.begin(), std::min(prototype.uvs.size(), size_t(n)), uvs.begin());
            normals.assign(size_t(n), Vector3f(0, 1, 0));
            std::copy_n(prototype.normals.begin(), std::min(prototype.normals.size(), size_t(n)), normals.begin());
            source.colors = colors.data();
            source.uvs = uvs.data();
            source.normals = normals.data();
            source.minWidth = prototype.minWidth;
            source.maxWidth = prototype.maxWidth;
            source.minHeight = prototype.minHeight;
            source.maxHeight = prototype.maxHeight;

            DetailSampleParams params;
            params.cellScale = cellScale;
            params.terrainWidth = r.width;
            params.terrainLength = r.length;
            params.noiseSpread = prototype.noiseSpread;
            params.healthy = prototype.healthyColor;
            params.dry = prototype.dryColor;
            params.minWidth = prototype.minWidth;
            params.maxWidth = prototype.maxWidth;
            params.minHeight = prototype.minHeight;
            params.maxHeight = prototype.maxHeight;
            // Billboard and waving objects take the terrain normal under them.
            params.normals = r.mode != kDetailVertexLit;
            // Marks where this layer begins, so its objects can be counted and indexed after the
            // vertices are written.
            const int layerFirstVertex = g;
            for (int sz = 0; sz < s; ++sz)
                for (int sx = 0; sx < s; ++sx)
                {
                    const int c = counts[size_t(sz) * size_t(s) + size_t(sx)];
                    if (c == 0)
                        continue;
                    DetailRandom& random = self.m_Random;
                    // The seed depends on the patch, the layer's slot and the sample, not on what
                    // was placed before, so rebuilding a patch gives the same objects. With P =
                    // 16, s = 16, patch (1, 2), slot 1, sz = 2 and sx = 3 it is 18 * 1013 + 256 +
                    // 35 = 18525.
                    random.Seed(uint32_t((uint32_t(r.x) * uint32_t(P) + uint32_t(r.z)) * 1013u + uint32_t(l * s2) + uint32_t(sz) * uint32_t(s) + uint32_t(sx)));
                    // Here the cap is applied before the density, unlike in the count, so the next
                    // step limits the result again by the room that is left.
                    int k = DitheredCount(float(std::min(c, (kMaxPatchVertices - g) / n)), r.density, sx, sz);
                    // The counting pass capped after the density: never place more than it reserved.
                    k = std::min(k, std::min((r.vertexCount - g) / n, source.triangleCount > 0 ? (r.indexCount - h - (g - layerFirstVertex) / n * source.triangleCount) / source.triangleCount : k));
                    params.uBase = float(r.x) / float(P) + float(sx) * cellScale;
                    params.vBase = float(r.z) / float(P) + float(sz) * cellScale;
                    // The draws are sequential: f1, f2 (and f3 for a rotation) object by object,
                    // all drawn first, from a local copy kept in registers.
                    DetailRandom draws = random;
                    // The extra eight entries keep the last batch's full-width loads inside the
                    // buffers. The buffers grow when needed and are not shrunk.
                    if (k > 0 && drawsX.size() < size_t(k) + kDetailLanes)
                    {
                        drawsX.resize(size_t(k) + kDetailLanes);
                        drawsZ.resize(drawsX.size());
                        drawsTurn.resize(drawsX.size());
                    }
                    for (int j = 0; j < k; ++j)
                    {
                        // Objects draw one after the other, so within a mode a lower density keeps
                        // the first objects of a sample where they were and drops the later ones.
                        // Changing the order or number of draws would move existing details.
                        drawsX[size_t(j)] = draws.NextFloat();
                        drawsZ[size_t(j)] = draws.NextFloat();
                        // Billboards draw no turn, so their sequence advances by two values per
                        // object and the other modes' by three.
                        drawsTurn[size_t(j)] = r.mode != kDetailBillboard ? draws.NextFloat() : 0.0f;
                    }
                    random = draws;
                    for (int first = 0; first < k; first += kDetailLanes)
                    {
                        // 19 objects make batches of 8, 8 and 3.
                        const int batch = std::min(kDetailLanes, k - first);
                        lanes.f1 = drawsX.data() + first;
                        lanes.f2 = drawsZ.data() + first;
                        lanes.f3 = drawsTurn.data() + first;
                        ComputeDetailLanes(params, surface, lanes, batch);
                        // The mode is tested once per batch, which keeps the choice out of the
                        // loops over vertices.
                        if (r.mode == kDetailBillboard)
                            WriteDetailObjects<kDetailBillboard>(lanes, batch, source, vertexBase, g, gathered, r.widest, r.tallest);
                        else if (r.mode == kDetailWaving)
                            WriteDetailObjects<kDetailWaving>(lanes, batch, source, vertexBase, g, gathered, r.widest, r.tallest);
                        else
                            WriteDetailObjects<kDetailVertexLit>(lanes, batch, source, vertexBase, g, gathered, r.widest, r.tallest);
                    }
                }
            // The layer's objects are consecutive: their triangles in one pass.
            const int objects = (g - layerFirstVertex) / n;
            int object = 0;
#if defined(__SSE2__)
            // Up to eight indices per object fit one register, which covers the six of a grass
            // quad.
            if (source.triangleCount <= 8)
            {
                // Eight indices a store, the spare ones overwritten by the next object's; the
                // stores stay inside the layer's indices, the last objects store only their own.
                alignas(16) uint16_t pattern[8] = {};
                // Slots past the triangle count stay zero. What they store is overwritten by the
                // next object or by the loop below.
                std::copy_n(source.triangles, source.triangleCount, pattern);
                const __m128i triangles = _mm_load_si128(reinterpret_cast<const __m128i*>(pattern));
                const size_t tc = size_t(source.triangleCount), end = size_t(objects) * tc;
                // With 6 indices and 5 objects the layer has 30. Objects 0 to 3 pass the test, as
                // 18 + 8 is 26, while object 4 would reach 32 and is left to the plain loop. A
                // layer without triangles does not enter at all.
                for (; size_t(object) * tc + 8 <= end; ++object)
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(indices + h + size_t(object) * size_t(source.triangleCount)),
                                     _mm_add_epi16(triangles, _mm_set1_epi16(int16_t(layerFirstVertex + object * n))));
            }
#endif
            // Continues from wherever the wide stores stopped, or from 0 when they were not used.
            for (; object < objects; ++object)
            {
                const int base = layerFirstVertex + object * n;
                uint16_t* const out = indices + h + size_t(object) * size_t(source.triangleCount);
                for (int i = 0; i < source.triangleCount; ++i)
                    out[i] = uint16_t(source.triangles[i] + base);
            }
            // Advances past this layer, so that the next one's indices follow directly.
            h += objects * source.triangleCount;
        }
        verticesWritten = uint32_t(g);
        indicesWritten = uint32_t(h);
        // With nothing placed the accumulator still holds infinities, so an empty box is reported
        // instead.
        bounds = g > 0 ? gathered.Get() : AABB::zero;
    };
    // Placing may, in rare cases of a low density, find fewer objects than counted, even none.
    if (!mesh.SetInterleavedGeometryInPlace(layout, uint32_t(vertexCount), uint32_t(indexCount), write, &request) || mesh.GetVertexCount() == 0)
        return false;
    // Billboard vertices sit at their base points and the corners are offsets in the tangent, so
    // bounds taken from the positions would be too small and the patch could be culled while still
    // visible.
    if (billboard)
    {
        AABB bounds = mesh.GetBounds();
        // Added on both horizontal axes whatever the direction, so the box does not depend on how
        // a billboard is turned.
        const float e = std::max(request.widest, request.tallest);
        Vector3f extent = bounds.GetExtent();
        Vector3f center = bounds.GetCenter();
        extent.x += e;
        extent.z += e;
        // Extent and centre both move by half the height, so the box grows upwards and its floor
        // stays. A y range of 10 to 12 with tallest = 2 goes from centre 11 and extent 1 to centre
        // 12 and extent 2, which is 10 to 14.
        extent.y += request.tallest * 0.5f;
        center.y += request.tallest * 0.5f;
        mesh.SetBounds(AABB(center, extent));
    }
    return true;
}
