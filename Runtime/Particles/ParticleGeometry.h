#pragma once
// What the particle renderer writes into the device's dynamic vertex buffer: camera-facing
// quads in four render modes (billboard, stretched, horizontal, vertical) with texture-sheet
// frames and bent normals, the draw order of the sort modes, the chunking of billboards and the
// planning of mesh-particle chunks. Pure functions over the particle arrays and the camera's
// matrices, so the drawing code only requests chunks and draws them.
#include <cstddef>
#include <cstdint>
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/DynamicArray.h"

class ParticleBuffer;

enum ParticleRenderMode
{
    kParticleRenderBillboard = 0,
    kParticleRenderStretched = 1,
    kParticleRenderHorizontal = 2,
    kParticleRenderVertical = 3,
    kParticleRenderMesh = 4,
};

enum ParticleSortMode
{
    kParticleSortNone = 0,
    kParticleSortByDistance = 1,
    kParticleSortYoungestFirst = 2,
    kParticleSortOldestFirst = 3,
};

// Billboards per dynamic-buffer chunk (four vertices each, so 16-bit indices stay valid).
const size_t kMaxBillboardsPerChunk = 5333;
// Mesh-particle chunks hold at most this many vertices and indices.
const size_t kMaxMeshChunkVertices = 65535;
const size_t kMaxMeshChunkIndices = 31999;
// The salt of a mesh particle's pick among the renderer's meshes.
const uint32_t kParticleMeshSalt = 3159510623u;

// One billboard vertex (channel mask 47): view-space position, normal, colour, the corner's uv
// and, in the tangent, the same corner's uv in the next sheet frame and the blend towards it.
struct ParticleVertex
{
    Vector3f position;
    Vector3f normal;
    ColorRGBA32 color;
    float uv[2];
    float tangent[4];
};
static_assert(sizeof(ParticleVertex) == 52, "a billboard vertex is 52 bytes");

// A particle's texture-sheet frame: its uv rectangle, the next frame's and the blend.
struct ParticleSheetFrame
{
    float left, right, bottom, top;
    float nextLeft, nextRight, nextBottom, nextTop;
    float blend;
};
// Frame of a sheet position in [0, 1) on a sheet of columns x rows (counted in 64 bits).
ParticleSheetFrame GetParticleSheetFrame(float sheetPosition, int columns, int rows);

// The camera and renderer settings one draw's quads are built from.
struct ParticleGeometryParams
{
    int renderMode = kParticleRenderBillboard;
    Matrix4x4f simulationToView = Matrix4x4f::identity;
    // The view's rotation back into world space, for the normals.
    Matrix4x4f viewToWorld = Matrix4x4f::identity;
    // Size limit: a constant for an orthographic camera, else factor x view depth.
    bool orthographic = false;
    float sizeLimit = 1e30f;
    float sizeLimitPerDepth = 0.0f;
    // Stretched mode.
    Vector3f cameraVelocityInView = Vector3f(0, 0, 0);
    float cameraVelocityScale = 0.0f;
    float velocityScale = 0.0f;
    float lengthScale = 2.0f;
    // Modes 2 and 3: the quad's right and up axes in view space.
    Vector3f right = Vector3f(1, 0, 0);
    Vector3f up = Vector3f(0, 1, 0);
    // Sheet tiles (1 x 1 without the sheet module, which also leaves sheet positions null).
    int columns = 1;
    int rows = 1;
    // Normal bending: the camera-facing part (world) and the factor of the corner part.
    Vector3f facingNormal = Vector3f(0, 0, 1);
    float cornerNormalScale = 0.0f;

    // The camera-facing and corner terms for normalDirection in [0, 1]: the facing part is
    // sin(a) x backward (world), the corner part cos(a) x k, a = normalDirection x 90 degrees.
    void SetNormalBending(float normalDirection, const Vector3f& backward);
    // The limits for a camera whose far plane is farWidth wide at farDistance.
    void SetSizeLimit(bool ortho, float farWidth, float farDistance, float maxParticleSize);
    // The quad axes of modes 2 and 3 from the world-to-view matrix and the camera's view axis.
    void SetQuadAxes(const Matrix4x4f& worldToView, const Vector3f& viewAxisWorld);
};

// Writes four vertices per particle of [first, end) into out (4 x (end - first) entries).
// colors and sizes are the draw values; sheet may be null (no sheet module).
void WriteParticleQuads(const ParticleGeometryParams& params, const ParticleBuffer& particles, const ColorRGBA32* colors,
                        const float* sizes, const float* sheet, size_t first, size_t end, ParticleVertex* out);

// The sort key of one particle: int(value x 40000), saturated to the int range (far or old
// particles would overflow it).
int32_t ParticleSortKey(float value);
// Reorders the particles (and the draw arrays that are not null) into the sort mode's order:
// ascending depth key (farthest first for a view down -z), or by age.
void SortParticles(ParticleBuffer& particles, int sortMode, const Matrix4x4f& simulationToView, ColorRGBA32* colors,
                   float* sizes, float* sheet);

// The billboard chunk sizes for a number of particles: full chunks, then the rest.
void SplitBillboardChunks(size_t count, DynamicArray<size_t>& chunks);

// The meshes of mesh mode as their chunks see them.
struct ParticleMeshCounts
{
    size_t vertices;
    size_t indices;
};
// The mesh a particle of this seed draws among meshCount meshes.
int PickParticleMesh(uint32_t seed, int meshCount);
// Cuts particles [0, count) with their picked meshes into chunks of at most the vertex and
// index limits: chunk k is particles [starts[k], starts[k + 1]). A particle whose mesh alone
// exceeds a chunk is drawn by no chunk (its counts are not added; drawUsable says whether to
// write it).
struct ParticleMeshChunk
{
    size_t first, end;
    size_t vertices, indices;
};
void PlanParticleMeshChunks(const int* meshOfParticle, size_t count, const ParticleMeshCounts* meshes, int meshCount,
                            DynamicArray<ParticleMeshChunk>& chunks);
bool ParticleMeshFitsAChunk(const ParticleMeshCounts& mesh);
