// The detail database at run time: prototype geometry, the texture atlas and the patch meshes.
#include <algorithm>
#include <cmath>
#include <cstring>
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
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/Terrain/TerrainData.h"

namespace
{
const int kDetailHideFlags = 13;

// The ordered-dither matrix, row sx & 7, column sz & 7.
const uint8_t kDetailDither[8][8] = {
    {1, 49, 13, 61, 4, 52, 16, 64},  {33, 17, 45, 29, 36, 20, 48, 32}, {9, 57, 5, 53, 12, 60, 8, 56},   {41, 25, 37, 21, 44, 28, 40, 24},
    {3, 51, 15, 63, 2, 50, 14, 62},  {35, 19, 47, 31, 34, 18, 46, 30}, {11, 59, 7, 55, 10, 58, 6, 54},  {43, 27, 39, 23, 42, 26, 38, 22},
};

inline int DitheredCount(float count, float density, int sx, int sz)
{
    return int(count * density + (float(kDetailDither[sx & 7][sz & 7]) - 0.5f) / 64.0f);
}

// One vertex of a patch mesh, in the mesh's interleaved order (tangent only in billboard mode).
struct DetailVertex
{
    Vector3f position;
    Vector3f normal;
    ColorRGBA32 color;
    Vector2f uv;
    Vector2f uv2;
    Vector4f tangent;
};
constexpr uint32_t kDetailVertexStrideNoTangent = uint32_t(offsetof(DetailVertex, tangent));

// The translation-rotation-scale matrix of an object turned about +y, built inline with the
// same operations as the general quaternion matrix (its x and z terms are zero), so the placed
// vertices are bit for bit those of Matrix4x4f::SetTRS and MultiplyPoint3.
struct DetailObjectMatrix
{
    float m[9];
    Vector3f t;

    DetailObjectMatrix(const Vector3f& position, const Quaternionf& q, float width, float height) : t(position)
    {
        const float x2 = q.x * 2.0f, y2 = q.y * 2.0f, z2 = q.z * 2.0f;
        const float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
        const float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
        const float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
        // Column-major: m[column * 3 + row], columns scaled by (width, height, width).
        m[0] = (1.0f - yy - zz) * width;
        m[1] = (xy + wz) * width;
        m[2] = (xz - wy) * width;
        m[3] = (xy - wz) * height;
        m[4] = (1.0f - xx - zz) * height;
        m[5] = (yz + wx) * height;
        m[6] = (xz + wy) * width;
        m[7] = (yz - wx) * width;
        m[8] = (1.0f - xx - yy) * width;
    }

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
    DetailPatchSurface(const Heightmap& heightmap, float u0, float v0, float u1, float v1) : m_Heightmap(heightmap)
    {
        m_Valid = heightmap.IsValid();
        if (!m_Valid)
            return;
        m_SpanX = float(heightmap.GetWidth() - 1);
        m_SpanZ = float(heightmap.GetHeight() - 1);
        // One row and column past the last cell for the +1 corners, one more for rounding of u and v.
        m_X0 = int(DetailClamp01(u0) * m_SpanX);
        m_Z0 = int(DetailClamp01(v0) * m_SpanZ);
        m_Columns = int(DetailClamp01(u1) * m_SpanX) - m_X0 + 3;
        m_Rows = int(DetailClamp01(v1) * m_SpanZ) - m_Z0 + 3;
        thread_local std::vector<float> heights;
        thread_local std::vector<Vector3f> normals;
        heights.resize(size_t(m_Columns) * size_t(m_Rows));
        normals.resize(heights.size());
        for (int r = 0; r < m_Rows; ++r)
            for (int c = 0; c < m_Columns; ++c)
            {
                heights[size_t(r) * size_t(m_Columns) + size_t(c)] = heightmap.GetHeight(m_X0 + c, m_Z0 + r);
                normals[size_t(r) * size_t(m_Columns) + size_t(c)] = heightmap.ComputeNormal(m_X0 + c, m_Z0 + r);
            }
        m_Heights = heights.data();
        m_Normals = normals.data();
    }

    // Height and (when wanted) normal at (u, v) across the terrain.
    float Sample(float u, float v, Vector3f* normal) const
    {
        if (!m_Valid)
        {
            if (normal != nullptr)
                *normal = Vector3f(0, 1, 0);
            return 0.0f;
        }
        const float fx = DetailClamp01(u) * m_SpanX, fz = DetailClamp01(v) * m_SpanZ;
        const int x0 = int(fx), z0 = int(fz);
        const float tx = fx - float(x0), tz = fz - float(z0);
        const int c = x0 - m_X0, r = z0 - m_Z0;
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
            const Vector3f bottom = m_Normals[i00] * (1.0f - tx) + m_Normals[i00 + 1] * tx;
            const Vector3f top = m_Normals[i01] * (1.0f - tx) + m_Normals[i01 + 1] * tx;
            *normal = DetailNormalized(bottom * (1.0f - tz) + top * tz);
        }
        if (tx > tz)
            return h00 + tx * (h10 - h00) + tz * (h11 - h10);
        return h00 + tx * (h11 - h01) + tz * (h01 - h00);
    }

private:
    static float DetailClamp01(float value)
    {
        if (!(value > 0.0f))
            return 0.0f;
        return value < 1.0f ? value : 1.0f;
    }

    static Vector3f DetailNormalized(const Vector3f& v)
    {
        const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        return length > 0.0f ? Vector3f(v.x / length, v.y / length, v.z / length) : Vector3f(0, 1, 0);
    }

    const Heightmap& m_Heightmap;
    bool m_Valid = false;
    float m_SpanX = 0, m_SpanZ = 0;
    int m_X0 = 0, m_Z0 = 0, m_Columns = 0, m_Rows = 0;
    const float* m_Heights = nullptr;
    const Vector3f* m_Normals = nullptr;
};

inline ColorRGBA32 TintDetailColor(ColorRGBA32 a, ColorRGBA32 b)
{
    return ColorRGBA32(uint8_t(((b.r + 1) * a.r) >> 8), uint8_t(((b.g + 1) * a.g) >> 8), uint8_t(((b.b + 1) * a.b) >> 8),
                       uint8_t(((b.a + 1) * a.a) >> 8));
}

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
    if (count == 0 || (channels & (1u << kShaderChannelVertex)) == 0 || (channels & (1u << kShaderChannelTexCoord0)) == 0)
        return false;
    prototype.vertices.resize(count);
    mesh->GetVertices(prototype.vertices.data());
    prototype.colors.assign(count, ColorRGBA32(255, 255, 255, 255));
    if ((channels & (1u << kShaderChannelColor)) != 0)
        mesh->GetColors32(prototype.colors.data());
    prototype.normals.assign(count, Vector3f(0, 1, 0));
    if ((channels & (1u << kShaderChannelNormal)) != 0)
        mesh->GetNormals(prototype.normals.data());
    prototype.uvs.resize(count);
    mesh->GetUv(0, prototype.uvs.data());
    std::vector<uint32_t> triangles;
    for (int s = 0; s < mesh->GetSubMeshCount(); ++s)
        mesh->AppendSubMeshTriangles(triangles, uint32_t(s));
    if (triangles.empty())
        return false;
    prototype.triangles.resize(triangles.size());
    for (size_t i = 0; i < triangles.size(); ++i)
        prototype.triangles[i] = uint16_t(triangles[i]);
    Texture* main = material->GetTexture(FastPropertyName().Init("_MainTex"));
    texture = main != nullptr && IsDerivedFrom(main->GetClassID(), kClassID_Texture2D) ? static_cast<Texture2D*>(main) : nullptr;
    return true;
}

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

int AtlasColorSpace(const std::vector<Texture2D*>& textures)
{
    for (Texture2D* texture : textures)
        if (texture != nullptr && texture->GetColorSpace() != 0)
            return 1;
    return 0;
}

void RemapDetailUVs(DetailPrototype& prototype, const Rectf& rect)
{
    for (Vector2f& uv : prototype.uvs)
        uv = Vector2f(rect.x + rect.width * uv.x, rect.y + rect.height * uv.y);
}
} // namespace

DetailDatabase::~DetailDatabase()
{
    DeleteObject(static_cast<Texture2D*>(m_Atlas));
    DestroyUnregisteredObject(m_PendingAtlas);
}

Texture2D* DetailDatabase::GetAtlasTexture() const
{
    return m_Atlas;
}

bool DetailDatabase::ValidateDetails()
{
    const char* problem = nullptr;
    const size_t prototypes = m_DetailPrototypes.size();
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
            if (patch.numberOfObjects.empty())
                continue;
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
    m_Patches.clear();
    m_PatchCount = 0;
    return false;
}

const DetailPatch* DetailDatabase::FindPatch(int x, int z) const
{
    if (x < 0 || z < 0 || x >= m_PatchCount || z >= m_PatchCount)
        return nullptr;
    const size_t index = size_t(x) + size_t(z) * size_t(m_PatchCount);
    return index < m_Patches.size() ? &m_Patches[index] : nullptr;
}

bool DetailDatabase::PatchHasNoObjects(int x, int z) const
{
    const DetailPatch* patch = FindPatch(x, z);
    return patch == nullptr || patch->numberOfObjects.empty();
}

bool DetailDatabase::PatchNeedsRebuild(int x, int z) const
{
    const DetailPatch* patch = FindPatch(x, z);
    return patch != nullptr && patch->dirty;
}

void DetailDatabase::ExtractPrototypeGeometry(std::vector<Texture2D*>& textures)
{
    textures.assign(m_DetailPrototypes.size(), nullptr);
    for (size_t i = 0; i < m_DetailPrototypes.size(); ++i)
    {
        DetailPrototype& prototype = m_DetailPrototypes[i];
        GameObject* gameObject = prototype.usePrototypeMesh != 0 ? static_cast<GameObject*>(prototype.prototype) : nullptr;
        Texture2D* grass = prototype.usePrototypeMesh == 0 ? static_cast<Texture2D*>(prototype.prototypeTexture) : nullptr;
        if (gameObject != nullptr)
        {
            if (!ExtractDetailMesh(prototype, *gameObject, textures[i]))
            {
                ClearDetailGeometry(prototype);
                textures[i] = nullptr;
            }
            continue;
        }
        if (grass == nullptr)
        {
            ClearDetailGeometry(prototype);
            continue;
        }
        prototype.vertices = {Vector3f(-0.5f, 0, 0), Vector3f(-0.5f, 1, 0), Vector3f(0.5f, 1, 0), Vector3f(0.5f, 0, 0)};
        prototype.colors = {ColorRGBA32(160, 160, 160, 0), ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 255, 255, 255),
                            ColorRGBA32(160, 160, 160, 0)};
        prototype.uvs = {Vector2f(0, 0), Vector2f(0, 1), Vector2f(1, 1), Vector2f(1, 0)};
        prototype.triangles = {0, 1, 2, 2, 3, 0};
        prototype.normals.clear();
        textures[i] = grass;
    }
}

void DetailDatabase::RebuildPrototypesWhenChanged()
{
    if (m_PrototypesChanged)
        RebuildPrototypes();
}

void DetailDatabase::RebuildPrototypes()
{
    std::vector<Texture2D*> textures;
    ExtractPrototypeGeometry(textures);
    Texture2D* atlas = m_Atlas;
    if (atlas == nullptr && m_PendingAtlas != nullptr)
    {
        // Packed on the loading thread: register it and take the stored rectangles.
        atlas = m_PendingAtlas;
        m_PendingAtlas = nullptr;
        AssignNewInstanceId(atlas);
        m_Atlas = PPtr<Texture2D>(atlas);
        atlas->SetHideFlags(kDetailHideFlags);
        atlas->SetWrapMode(kTexWrapClamp);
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
        atlas->SetColorSpaceNoApply(AtlasColorSpace(textures));
        std::vector<Rectf> rects(textures.size(), Rectf(0, 0, 0, 0));
        if (!textures.empty())
            Texture2D::PackTextures(atlas, 2048, int(textures.size()), textures.data(), rects.data(), 0, true, false);
        for (size_t i = 0; i < m_DetailPrototypes.size(); ++i)
            RemapDetailUVs(m_DetailPrototypes[i], textures[i] != nullptr ? rects[i] : Rectf(0, 0, 0, 0));
    }
    m_PrototypesChanged = false;
}

void DetailDatabase::PackPreloadedAtlas()
{
    if (m_PreloadTextureAtlasData.empty())
        return;
    std::vector<Texture2D*> textures;
    for (const PPtr<Texture2D>& entry : m_PreloadTextureAtlasData)
    {
        Texture2D* texture = entry;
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
    m_AtlasRects.assign(textures.size(), Rectf(0, 0, 0, 0));
    atlas->SetColorSpaceNoApply(AtlasColorSpace(textures));
    Texture2D::PackTextures(atlas, 2048, int(textures.size()), textures.data(), m_AtlasRects.data(), 0, false, false);
    m_PendingAtlas = atlas;
}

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
                if (c != 0)
                    sum += DitheredCount(float(c), density, sx, sz);
            }
        const long objects = std::max(0L, std::min(sum, long((kMaxPatchVertices - vertexCount) / n)));
        vertexCount += int(objects) * n;
        indexCount += int(objects) * int(prototype.triangles.size());
    }
}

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
    FillPatchMesh(mesh[0], x, z, mode, width, length, density);
    return mesh;
}

bool DetailDatabase::FillPatchMesh(Mesh& mesh, int x, int z, int mode, float width, float length, float density)
{
    int vertexCount = 0, indexCount = 0;
    CountPatchGeometry(x, z, mode, density, vertexCount, indexCount);
    if (vertexCount == 0 || indexCount == 0)
        return false;
    const DetailPatch& patch = *FindPatch(x, z);
    const Heightmap& heightmap = m_Owner->GetHeightmap();
    const int P = m_PatchCount, s = m_PatchSamples;
    const size_t s2 = size_t(s) * size_t(s);
    const bool billboard = mode == kDetailBillboard;
    const bool waving = mode == kDetailWaving;

    const DetailPatchSurface surface(heightmap, float(x) / float(P), float(z) / float(P), float(x + 1) / float(P), float(z + 1) / float(P));
    // Records in the mesh's own stream layout (channel order; a tangent only in billboard mode),
    // so that the mesh takes them in one copy.
    const size_t stride = billboard ? sizeof(DetailVertex) : kDetailVertexStrideNoTangent;
    thread_local std::vector<uint8_t> vertexBytes;
    thread_local std::vector<uint16_t> indices;
    vertexBytes.resize(size_t(vertexCount) * stride);
    uint8_t* const vertexBase = vertexBytes.data();
    indices.resize(size_t(indexCount));
    int g = 0, h = 0;
    float widest = 0.0f, tallest = 0.0f;
    const float cellScale = 1.0f / float(s * P);

    for (size_t l = 0; l < patch.layerIndices.size(); ++l)
    {
        const size_t layer = patch.layerIndices[l];
        if (layer >= m_DetailPrototypes.size() || (l + 1) * s2 > patch.numberOfObjects.size())
            continue;
        const DetailPrototype& prototype = m_DetailPrototypes[layer];
        const int n = int(prototype.vertices.size());
        const int triangleCount = int(prototype.triangles.size());
        if (prototype.renderMode != mode || n < 1)
            continue;
        const uint8_t* counts = patch.numberOfObjects.data() + l * s2;
        // The layer's source arrays, checked once here rather than per vertex.
        const ColorRGBA32* const sourceColors = prototype.colors.size() == size_t(n) ? prototype.colors.data() : nullptr;
        const Vector2f* const sourceUVs = prototype.uvs.data();
        const int uvCount = int(prototype.uvs.size());
        const uint16_t* const sourceTriangles = prototype.triangles.data();
        const Vector3f* const sourceVertices = prototype.vertices.data();
        const Vector3f* const sourceNormals = prototype.normals.data();
        const int normalCount = int(prototype.normals.size());
        for (int sz = 0; sz < s; ++sz)
            for (int sx = 0; sx < s; ++sx)
            {
                const int c = counts[size_t(sz) * size_t(s) + size_t(sx)];
                if (c == 0)
                    continue;
                m_Random.Seed(uint32_t((uint32_t(x) * uint32_t(P) + uint32_t(z)) * 1013u + uint32_t(l * s2) + uint32_t(sz) * uint32_t(s) + uint32_t(sx)));
                int k = DitheredCount(float(std::min(c, (kMaxPatchVertices - g) / n)), density, sx, sz);
                // The counting pass capped after the density: never place more than it reserved.
                k = std::min(k, std::min((vertexCount - g) / n, triangleCount > 0 ? (indexCount - h) / triangleCount : k));
                for (int object = 0; object < k; ++object)
                {
                    const float f1 = m_Random.NextFloat();
                    const float f2 = m_Random.NextFloat();
                    const float u = float(x) / float(P) + float(sx) * cellScale + f1 * cellScale;
                    const float v = float(z) / float(P) + float(sz) * cellScale + f2 * cellScale;
                    // Billboard and waving objects take the terrain normal under them.
                    Vector3f terrainNormal(0, 1, 0);
                    const Vector3f p(u * width, surface.Sample(u, v, mode == kDetailVertexLit ? nullptr : &terrainNormal), v * length);
                    const float R = (PerlinNoise2D(prototype.noiseSpread * p.x, prototype.noiseSpread * p.z) + 0.69f) / 1.483f;
                    const ColorRGBA32 tint = ColorRGBA32::FromColorRGBA(prototype.healthyColor * R + prototype.dryColor * (1.0f - R));
                    uint8_t* const first = vertexBase + size_t(g) * stride;
                    uint16_t* const indexOut = indices.data() + h;
                    for (int i = 0; i < triangleCount; ++i)
                        indexOut[i] = uint16_t(sourceTriangles[i] + g);
                    const float objectWidth = prototype.minWidth * (1.0f - R) + prototype.maxWidth * R;
                    const float objectHeight = prototype.minHeight * (1.0f - R) + prototype.maxHeight * R;
                    // One record a vertex, built whole and stored at once (only billboard records,
                    // the full stride, reach their tangent).
                    DetailVertex record;
                    record.uv2 = Vector2f(u, v);
                    record.normal = terrainNormal;
                    if (!billboard)
                    {
                        const float f3 = m_Random.NextFloat();
                        const Quaternionf rotation(0.0f, std::sin(f3 * 3.14159265f), 0.0f, std::cos(f3 * 3.14159265f));
                        const DetailObjectMatrix matrix(p, rotation, objectWidth, objectHeight);
                        for (int i = 0; i < n; ++i)
                        {
                            record.position = matrix.MultiplyPoint3(sourceVertices[i]);
                            // A texture prototype has no normals of its own: it stands up.
                            if (!waving)
                                record.normal = RotateVectorByQuat(rotation, i < normalCount ? sourceNormals[i] : Vector3f(0, 1, 0));
                            record.color = TintDetailColor(sourceColors != nullptr ? sourceColors[i] : ColorRGBA32(255, 255, 255, 255), tint);
                            record.uv = i < uvCount ? sourceUVs[i] : Vector2f(0, 0);
                            std::memcpy(first + size_t(i) * stride, &record, stride);
                        }
                    }
                    else
                    {
                        widest = std::max(widest, objectWidth);
                        tallest = std::max(tallest, objectHeight);
                        const float half = objectWidth * 0.5f;
                        const Vector4f corners[4] = {Vector4f(-half, 0, 0, 0), Vector4f(-half, objectHeight, 0, 0), Vector4f(half, objectHeight, 0, 0),
                                                     Vector4f(half, 0, 0, 0)};
                        record.position = p;
                        for (int i = 0; i < n; ++i)
                        {
                            // A mesh of more than four vertices has no corner for the rest.
                            record.tangent = i < 4 ? corners[i] : Vector4f(0, 0, 0, 0);
                            record.color = TintDetailColor(sourceColors != nullptr ? sourceColors[i] : ColorRGBA32(255, 255, 255, 255), tint);
                            record.uv = i < uvCount ? sourceUVs[i] : Vector2f(0, 0);
                            std::memcpy(first + size_t(i) * stride, &record, sizeof(DetailVertex));
                        }
                    }
                    g += n;
                    h += triangleCount;
                }
            }
    }
    if (g == 0 || h == 0)
        return false;

    const uint32_t mask = billboard ? 0x3Fu : 0x1Fu;
    InterleavedVertices layout;
    layout.data = vertexBase;
    layout.count = uint32_t(g);
    layout.stride = uint32_t(stride);
    layout.channelMask = mask;
    layout.offsets[kShaderChannelVertex] = uint8_t(offsetof(DetailVertex, position));
    layout.offsets[kShaderChannelNormal] = uint8_t(offsetof(DetailVertex, normal));
    layout.offsets[kShaderChannelColor] = uint8_t(offsetof(DetailVertex, color));
    layout.offsets[kShaderChannelTexCoord0] = uint8_t(offsetof(DetailVertex, uv));
    layout.offsets[kShaderChannelTexCoord1] = uint8_t(offsetof(DetailVertex, uv2));
    layout.offsets[kShaderChannelTangent] = uint8_t(offsetof(DetailVertex, tangent));
    if (!mesh.SetInterleavedGeometry(layout, indices.data(), uint32_t(h)))
        return false;
    if (billboard)
    {
        AABB bounds = mesh.GetBounds();
        const float e = std::max(widest, tallest);
        Vector3f extent = bounds.GetExtent();
        Vector3f center = bounds.GetCenter();
        extent.x += e;
        extent.z += e;
        extent.y += tallest * 0.5f;
        center.y += tallest * 0.5f;
        mesh.SetBounds(AABB(center, extent));
    }
    return true;
}
