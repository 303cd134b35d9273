/*
 * Turns particle arrays into view-space quad vertices, puts particles in draw order and cuts them
 * into chunks. A caller fills ParticleGeometryParams first, with renderMode set before
 * SetNormalBending and SetQuadAxes because both read it. WriteParticleQuads then transforms each
 * centre, limits its size and writes four vertices; plain billboards take a shorter loop, while
 * the other modes and sheet billboards share one. SortParticles moves the particles and their draw
 * arrays together, so it has to run before quads are written from those arrays.
 */
#include "Runtime/Particles/ParticleGeometry.h"
#include <algorithm>
#include <climits>
#include <cmath>
#include "Runtime/Particles/ParticleBuffer.h"
#include "Runtime/Particles/ParticleCurves.h"

namespace
{
const float kQuarterTurn = 1.5707964f;

// A vector of length 1e-5 or less, or one holding NaN, becomes zero and not a huge or undefined
// direction. The stretched mode tests for that zero to keep its default side.
Vector3f UnitOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 1e-5f ? v / length : Vector3f(0, 0, 0);
}

// Writes all fields, the fourth tangent component included, so nothing of the destination's old
// contents stays in the vertex.
void SetCorner(ParticleVertex& vertex, const Vector3f& position, const Vector3f& normal, ColorRGBA32 color, float u, float v,
               float nextU, float nextV, float blend)
{
    vertex.position = position;
    vertex.normal = normal;
    vertex.color = color;
    vertex.uv[0] = u;
    vertex.uv[1] = v;
    vertex.tangent[0] = nextU;
    vertex.tangent[1] = nextV;
    vertex.tangent[2] = blend;
    vertex.tangent[3] = 0.0f;
}

// The four corners' uv in quad order: (left, top), (right, top), (right, bottom), (left, bottom).
void SetQuad(ParticleVertex* quad, const Vector3f corners[4], const Vector3f normals[4], ColorRGBA32 color, const ParticleSheetFrame& f)
{
    SetCorner(quad[0], corners[0], normals[0], color, f.left, f.top, f.nextLeft, f.nextTop, f.blend);
    SetCorner(quad[1], corners[1], normals[1], color, f.right, f.top, f.nextRight, f.nextTop, f.blend);
    SetCorner(quad[2], corners[2], normals[2], color, f.right, f.bottom, f.nextRight, f.nextBottom, f.blend);
    SetCorner(quad[3], corners[3], normals[3], color, f.left, f.bottom, f.nextLeft, f.nextBottom, f.blend);
}

// Frames count from the left of the top row, while v grows upwards from the bottom. On a 4 x 2
// sheet frame 5 is column 1 of row 1: left 0.25, right 0.5, bottom 0.5 - 0.5 = 0 and top 0.5.
// columns must be at least 1, as it divides.
void FrameRect(int64_t frame, int64_t columns, float du, float dv, float& left, float& right, float& bottom, float& top)
{
    left = du * float(frame % columns);
    right = left + du;
    bottom = (1.0f - dv) - dv * float(frame / columns);
    top = bottom + dv;
}
} // namespace

// The whole part of position x frames picks the frame and the fraction is the blend: 0.7 on a 4 x
// 2 sheet gives 5.6, so frame 5 blended 0.6 towards frame 6.
ParticleSheetFrame GetParticleSheetFrame(float sheetPosition, int columns, int rows)
{
    const int64_t c = std::max(columns, 1), r = std::max(rows, 1);
    const int64_t frames = c * r;
    const double p = double(frames) * double(sheetPosition);
    // A negative or NaN position takes frame 0, and 1 or more stays on the last frame; the clamp
    // of the blend below then gives 0 or 1 for these.
    const int64_t i = p > 0.0 ? std::min(int64_t(p), frames - 1) : 0;
    ParticleSheetFrame f;
    f.blend = float(p - double(i));
    f.blend = f.blend > 0.0f ? std::min(f.blend, 1.0f) : 0.0f;
    const float du = float(1.0 / double(c)), dv = float(1.0 / double(r));
    FrameRect(i, c, du, dv, f.left, f.right, f.bottom, f.top);
    // After the last frame this rectangle lies one row below the sheet. For 4 x 2, frame 8 has v
    // from -0.5 to 0, which on a repeating texture is frame 0 again.
    FrameRect(i + 1, c, du, dv, f.nextLeft, f.nextRight, f.nextBottom, f.nextTop);
    return f;
}

// Reads renderMode, so the mode has to be set before this call. With 0 the normals follow the
// corners alone, with 1 they all face backward.
void ParticleGeometryParams::SetNormalBending(float normalDirection, const Vector3f& backward)
{
    const float a = std::clamp(normalDirection, 0.0f, 1.0f) * kQuarterTurn;
    facingNormal = backward * std::sin(a);
    // Billboard corner directions have length sqrt 2, and 0.7071 brings them back to 1; the side
    // and corner directions of the other quad modes are unit length already.
    const float k = renderMode == kParticleRenderBillboard ? 0.7071f : 1.0f;
    cornerNormalScale = std::cos(a) * k;
}

// Sets only the limit its camera type uses; orthographic tells the writers which one to read. The
// view looks down -z, so the factor is negative to make the limit positive: width 2000 at distance
// 1000 with a maximum of 0.5 gives -1, and a particle at z = -10 may be 10 wide, half of the 20
// visible there.
void ParticleGeometryParams::SetSizeLimit(bool ortho, float farWidth, float farDistance, float maxParticleSize)
{
    orthographic = ortho;
    if (ortho)
        sizeLimit = farWidth * maxParticleSize;
    else
        sizeLimitPerDepth = farDistance != 0.0f ? -farWidth * maxParticleSize / farDistance : 0.0f;
}

// Horizontal quads lie in the world's xz plane. Vertical ones stand along world y, with right
// being the view axis without its y, turned a quarter: (0, 0, 1) gives (1, 0, 0). A view axis
// straight up or down leaves right zero, and the quad has no area.
void ParticleGeometryParams::SetQuadAxes(const Matrix4x4f& worldToView, const Vector3f& viewAxisWorld)
{
    Vector3f worldRight(-1, 0, 0), worldUp(0, 0, 1);
    if (renderMode == kParticleRenderVertical)
    {
        worldRight = UnitOrZero(Vector3f(viewAxisWorld.z, 0.0f, -viewAxisWorld.x));
        worldUp = Vector3f(0, 1, 0);
    }
    right = worldToView.MultiplyVector3(worldRight);
    up = worldToView.MultiplyVector3(worldUp);
}

namespace
{
// Billboards without a texture sheet, the common case: everything of a vertex but its position
// and colour depends on the particle's rotation alone, so the four vertices are kept as a
// template that is rebuilt only when the rotation changes, and each particle copies it and
// writes its corners and colour.
void WritePlainBillboards(const ParticleGeometryParams& params, const ParticleBuffer& particles, const ColorRGBA32* __restrict colors,
                          const float* __restrict sizes, size_t first, size_t end, ParticleVertex* __restrict out)
{
    const float bend = params.cornerNormalScale;
    const Vector3f bendX = params.viewToWorld.MultiplyVector3(Vector3f(1, 0, 0)) * bend;
    const Vector3f bendY = params.viewToWorld.MultiplyVector3(Vector3f(0, 1, 0)) * bend;
    const Vector3f facing = params.facingNormal;
    const Vector3f* __restrict positions = particles.position.data();
    const float* __restrict rotations = particles.rotation.data();
    const Matrix4x4f view = params.simulationToView;
    const bool orthographic = params.orthographic;
    const float sizeLimit = params.sizeLimit, sizeLimitPerDepth = params.sizeLimitPerDepth;
    // Corner uv in the order of the directions in rebuild. The tangent repeats them with blend 0,
    // which matches the full-texture frame of the shared loop.
    static const float kU[4] = {0, 1, 1, 0}, kV[4] = {1, 1, 0, 0};
    ParticleVertex quad[4];
    float dx[4], dy[4];
    const auto rebuild = [&](float rotation) {
        // At rotation 0 the corners are (-1, 1), (1, 1), (1, -1), (-1, -1). A quarter turn, s = 1
        // and c = 0, sends the first to (1, 1), so positive angles turn clockwise with y up.
        const float s = std::sin(rotation), c = std::cos(rotation);
        // Corner directions from the centre (length sqrt 2): top-left, top-right, bottom-right,
        // bottom-left for no rotation.
        const float x[4] = {s - c, s + c, c - s, -(s + c)}, y[4] = {s + c, c - s, -(s + c), s - c};
        for (int k = 0; k < 4; ++k)
        {
            dx[k] = x[k];
            dy[k] = y[k];
            quad[k].normal = facing + bendX * x[k] + bendY * y[k];
            quad[k].uv[0] = quad[k].tangent[0] = kU[k];
            quad[k].uv[1] = quad[k].tangent[1] = kV[k];
            quad[k].tangent[2] = quad[k].tangent[3] = 0.0f;
        }
    };
    // An empty range must not read rotations[first], which may lie past the end. The template is
    // built before the loop because the loop rebuilds it only on a change.
    float lastRotation = first < end ? rotations[first] : 0.0f;
    rebuild(lastRotation);
    for (size_t i = first; i < end; ++i)
    {
        const float rotation = rotations[i];
        if (rotation != lastRotation)
        {
            lastRotation = rotation;
            rebuild(rotation);
        }
        const Vector3f p = positions[i];
        // The matrix is stored by columns with the translation in elements 12 to 14. The bottom
        // row is left out, so the matrix has to be affine.
        const float cx = view.m_Data[0] * p.x + view.m_Data[4] * p.y + view.m_Data[8] * p.z + view.m_Data[12];
        const float cy = view.m_Data[1] * p.x + view.m_Data[5] * p.y + view.m_Data[9] * p.z + view.m_Data[13];
        const float cz = view.m_Data[2] * p.x + view.m_Data[6] * p.y + view.m_Data[10] * p.z + view.m_Data[14];
        const float limit = orthographic ? sizeLimit : sizeLimitPerDepth * cz;
        const float h = 0.5f * std::min(sizes[i], limit);
        const ColorRGBA32 color = colors[i];
        // Output places count from first, while the particle arrays are indexed by i, so each
        // chunk can receive its own range of the same arrays.
        ParticleVertex* v = out + 4 * (i - first);
        // Field by field, so every byte of the vertex is stored once.
        for (int k = 0; k < 4; ++k)
        {
            v[k].position = Vector3f(cx + dx[k] * h, cy + dy[k] * h, cz);
            v[k].normal = quad[k].normal;
            v[k].color = color;
            v[k].uv[0] = quad[k].uv[0];
            v[k].uv[1] = quad[k].uv[1];
            for (int t = 0; t < 4; ++t)
                v[k].tangent[t] = quad[k].tangent[t];
        }
    }
}
} // namespace

void WriteParticleQuads(const ParticleGeometryParams& params, const ParticleBuffer& particles, const ColorRGBA32* colors,
                        const float* sizes, const float* sheet, size_t first, size_t end, ParticleVertex* out)
{
    // Any mode without a case of its own counts as a billboard, here and in the default of the
    // switch below.
    if (params.renderMode != kParticleRenderStretched && params.renderMode != kParticleRenderHorizontal &&
        params.renderMode != kParticleRenderVertical && sheet == nullptr)
    {
        WritePlainBillboards(params, particles, colors, sizes, first, end, out);
        return;
    }
    const Matrix4x4f& toView = params.simulationToView;
    const float bend = params.cornerNormalScale;
    // View x and y in world space, scaled by the bend: a corner direction (a, b) in the view
    // plane bends the normal by a x bendX + b x bendY.
    const Vector3f bendX = params.viewToWorld.MultiplyVector3(Vector3f(1, 0, 0)) * bend;
    const Vector3f bendY = params.viewToWorld.MultiplyVector3(Vector3f(0, 1, 0)) * bend;
    // Particles mostly share their rotation (0 unless a start rotation or spin is set): the
    // sine and cosine are taken again only when it changes.
    float lastRotation = 0.0f, lastSin = 0.0f, lastCos = 1.0f;
    // Locals, so that the writes to the vertices (which could alias anything for the compiler)
    // do not make every particle reload the arrays and settings.
    const Vector3f* __restrict positions = particles.position.data();
    const float* __restrict rotations = particles.rotation.data();
    const Matrix4x4f view = toView;
    const Vector3f facing = params.facingNormal;
    const bool orthographic = params.orthographic;
    const float sizeLimit = params.sizeLimit, sizeLimitPerDepth = params.sizeLimitPerDepth;
    for (size_t i = first; i < end; ++i)
    {
        const Vector3f centre = view.MultiplyPoint3(positions[i]);
        const float limit = orthographic ? sizeLimit : sizeLimitPerDepth * centre.z;
        const float h = 0.5f * std::min(sizes[i], limit);
        const ParticleSheetFrame frame = sheet != nullptr ? GetParticleSheetFrame(sheet[i], params.columns, params.rows)
                                                          : ParticleSheetFrame{0, 1, 0, 1, 0, 1, 0, 1, 0};
        Vector3f corners[4], normals[4];
        switch (params.renderMode)
        {
        case kParticleRenderStretched:
        {
            // The streak follows the movement relative to the camera, as far as
            // cameraVelocityScale asks for, so the camera's velocity is taken off in view space.
            const Vector3f v = toView.MultiplyVector3(particles.velocity[i] + particles.animatedVelocity[i]) -
                               params.cameraVelocityInView * params.cameraVelocityScale;
            Vector3f head = centre, tail = centre, side(1, 0, 0);
            const float speed2 = SqrMagnitude(v);
            // Below a speed of about 0.003 the tail stays on the head, so the quad has no area and
            // the division by the speed is avoided.
            if (speed2 > 0.00001f)
            {
                // The length is a multiple of v: velocityScale stretches with the speed, while the
                // second term divides the speed out again. At speed 4, size 1, velocityScale 0.1
                // and lengthScale 2 it is 0.1 + 2 / 4 = 0.6, so the tail lies 2.4 behind: 0.4 for
                // the speed and 2 for the size.
                const float length = params.velocityScale + params.lengthScale * (2.0f * h) / std::sqrt(speed2);
                tail = centre - v * length;
                // The cross product of tail and head, both seen from the eye at the origin,
                // without its z: the streak's width runs across the line of sight. Movement
                // straight along that line gives zero, and side stays on the view's x axis.
                const Vector3f across = UnitOrZero(Vector3f(head.z * tail.y - head.y * tail.z, head.x * tail.z - head.z * tail.x, 0.0f));
                if (SqrMagnitude(across) > 0.0f)
                    side = across;
            }
            corners[0] = head + side * h, corners[1] = tail + side * h;
            corners[2] = tail - side * h, corners[3] = head - side * h;
            const Vector3f bent = params.viewToWorld.MultiplyVector3(side) * bend;
            normals[0] = normals[1] = params.facingNormal + bent;
            normals[2] = normals[3] = params.facingNormal - bent;
            break;
        }
        case kParticleRenderHorizontal:
        case kParticleRenderVertical:
        {
            // The added eighth of a turn points a at a corner and not at an edge. These directions
            // have length 1, so here the size is the quad's diagonal: size 1 gives edges of
            // 0.7071, where a billboard has edges of 1.
            const float theta = particles.rotation[i] + 0.7853982f;
            const float c = std::cos(theta), s = std::sin(theta);
            const Vector3f a = params.right * c + params.up * s, b = params.up * c - params.right * s;
            const Vector3f directions[4] = {a, b, -a, -b};
            for (int k = 0; k < 4; ++k)
            {
                corners[k] = centre + directions[k] * h;
                normals[k] = params.facingNormal + params.viewToWorld.MultiplyVector3(directions[k]) * bend;
            }
            break;
        }
        default:
        {
            const float rotation = rotations[i];
            if (rotation != lastRotation)
            {
                lastRotation = rotation;
                lastSin = std::sin(rotation);
                lastCos = std::cos(rotation);
            }
            const float s = lastSin, c = lastCos;
            // Corner directions from the centre (length sqrt 2): top-left, top-right,
            // bottom-right, bottom-left for no rotation.
            const float dx[4] = {s - c, s + c, c - s, -(s + c)}, dy[4] = {s + c, c - s, -(s + c), s - c};
            // The common mode writes its vertices in place.
            const float u[4] = {frame.left, frame.right, frame.right, frame.left};
            const float v[4] = {frame.top, frame.top, frame.bottom, frame.bottom};
            const float nextU[4] = {frame.nextLeft, frame.nextRight, frame.nextRight, frame.nextLeft};
            const float nextV[4] = {frame.nextTop, frame.nextTop, frame.nextBottom, frame.nextBottom};
            ParticleVertex* quad = out + 4 * (i - first);
            const ColorRGBA32 color = colors[i];
            for (int k = 0; k < 4; ++k)
            {
                ParticleVertex& vertex = quad[k];
                vertex.position = Vector3f(centre.x + dx[k] * h, centre.y + dy[k] * h, centre.z);
                vertex.normal = facing + bendX * dx[k] + bendY * dy[k];
                vertex.color = color;
                vertex.uv[0] = u[k];
                vertex.uv[1] = v[k];
                vertex.tangent[0] = nextU[k];
                vertex.tangent[1] = nextV[k];
                vertex.tangent[2] = frame.blend;
                vertex.tangent[3] = 0.0f;
            }
            // The vertices are written and corners and normals were not filled in this mode, so
            // SetQuad below must be skipped.
            continue;
        }
        }
        SetQuad(out + 4 * (i - first), corners, normals, colors[i], frame);
    }
}

int32_t ParticleSortKey(float value)
{
    // A value of 1.5 becomes 60000, and values closer than 1/40000 can share a key. The int range
    // ends near 53687, hence the double and the limits, as casting a larger number to int is
    // undefined.
    const double key = double(value) * 40000.0;
    // The negated test also catches NaN, which gets key 0.
    if (!(key > double(INT_MIN)))
        return key != key ? 0 : INT_MIN;
    return key >= double(INT_MAX) ? INT_MAX : int32_t(key);
}

void SortParticles(ParticleBuffer& particles, int sortMode, const Matrix4x4f& simulationToView, ColorRGBA32* colors, float* sizes,
                   float* sheet)
{
    const size_t n = particles.GetCount();
    if (sortMode == kParticleSortNone || n < 2)
        return;
    struct Entry
    {
        uint32_t index;
        int32_t key;
    };
    DynamicArray<Entry> order;
    order.resize_uninitialized(n);
    for (size_t i = 0; i < n; ++i)
    {
        // View z grows towards the viewer, so ascending order draws the farthest first. Otherwise
        // the value is the age, negated for oldest first: 5 s of life with 2 s left gives key
        // 120000 or -120000.
        float value;
        if (sortMode == kParticleSortByDistance)
            value = simulationToView.MultiplyPoint3(particles.position[i]).z;
        else
            value = (particles.startLifetime[i] - particles.lifetime[i]) * (sortMode == kParticleSortOldestFirst ? -1.0f : 1.0f);
        order[i] = Entry{uint32_t(i), ParticleSortKey(value)};
    }
    // std::sort promises no order among equal keys, so particles with the same key may change
    // places with each other.
    std::sort(order.begin(), order.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    // Place i takes particle order[i]: each cycle of the permutation is followed with swaps.
    DynamicArray<uint8_t> done;
    done.resize_uninitialized(n);
    std::fill(done.begin(), done.end(), uint8_t(0));
    for (size_t i = 0; i < n; ++i)
    {
        if (done[i])
            continue;
        size_t j = i;
        for (;;)
        {
            // With order {2, 0, 1} and particles A B C, place 0 swaps with 2 (C B A), place 2 with
            // 1 (C A B), and place 1 wants particle 0, where the cycle began, so it ends. The draw
            // arrays repeat each swap to stay parallel.
            const size_t k = order[j].index;
            done[j] = 1;
            if (k == i)
                break;
            particles.Swap(j, k);
            if (colors != nullptr)
                std::swap(colors[j], colors[k]);
            if (sizes != nullptr)
                std::swap(sizes[j], sizes[k]);
            if (sheet != nullptr)
                std::swap(sheet[j], sheet[k]);
            j = k;
        }
    }
}

// 12000 particles give 5333, 5333 and 1334; none give an empty list.
void SplitBillboardChunks(size_t count, DynamicArray<size_t>& chunks)
{
    chunks.clear();
    for (size_t left = count; left > 0;)
    {
        const size_t n = std::min(left, kMaxBillboardsPerChunk);
        chunks.push_back(n);
        left -= n;
    }
}

// The range 0 to 1 is cut into equal parts: with three meshes 0.5 falls in the part from 0.333 to
// 0.667 and picks mesh 1. A value on a border takes the lower mesh. The result is 0 even for no
// meshes, so the caller has to check the count.
int PickParticleMesh(uint32_t seed, int meshCount)
{
    if (meshCount <= 1)
        return 0;
    const float r = ParticleRandom(seed, kParticleMeshSalt);
    for (int k = 0; k < meshCount; ++k)
        if (float(k) / float(meshCount) <= r && r <= float(k + 1) / float(meshCount))
            return k;
    return 0;
}

bool ParticleMeshFitsAChunk(const ParticleMeshCounts& mesh)
{
    return mesh.vertices <= kMaxMeshChunkVertices && mesh.indices <= kMaxMeshChunkIndices;
}

// Adds particles to a chunk until the next would break a limit. With meshes of 30000 vertices and
// 10000 indices, two make 60000 vertices and a third would make 90000, so the chunks are [0, 2)
// and [2, 3).
void PlanParticleMeshChunks(const int* meshOfParticle, size_t count, const ParticleMeshCounts* meshes, int meshCount,
                            DynamicArray<ParticleMeshChunk>& chunks)
{
    chunks.clear();
    ParticleMeshChunk chunk{0, 0, 0, 0};
    for (size_t i = 0; i < count; ++i)
    {
        const int k = meshOfParticle[i];
        // A mesh that alone overfills a chunk is never drawn: it would never fit.
        if (k < 0 || k >= meshCount || !ParticleMeshFitsAChunk(meshes[k]))
        {
            // The skipped particle stays inside the range, which keeps the chunks contiguous.
            // Whoever fills the chunk must skip it by the same test, as its vertices are not
            // counted.
            chunk.end = i + 1;
            continue;
        }
        if (chunk.vertices + meshes[k].vertices > kMaxMeshChunkVertices || chunk.indices + meshes[k].indices > kMaxMeshChunkIndices)
        {
            chunk.end = i;
            chunks.push_back(chunk);
            chunk = ParticleMeshChunk{i, i, 0, 0};
        }
        chunk.vertices += meshes[k].vertices;
        chunk.indices += meshes[k].indices;
        chunk.end = i + 1;
    }
    // A last chunk of nothing but skipped particles has no vertices and is dropped.
    if (chunk.vertices > 0)
        chunks.push_back(chunk);
}
