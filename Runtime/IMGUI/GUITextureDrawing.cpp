#include "Runtime/IMGUI/GUITextureDrawing.h"
#include <algorithm>
#include <cstring>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/IMGUI/GUIStyleDrawing.h"
#include "Runtime/IMGUI/GUITextureGeometry.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Settings/ResourceManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
const char* const kShaderNames[kGUIMaterialCount] = {
    "Internal-GUITexture.shader", "Internal-GUITextureBlit.shader", "Internal-GUITextureClip.shader", "Internal-GUITextureClipText.shader"};
int g_Materials[kGUIMaterialCount] = {};
int g_ClipTexture = 0;

FastPropertyName& MainTexName()
{
    static FastPropertyName name;
    if (!name.IsValid())
        name.Init("_MainTex");
    return name;
}

FastPropertyName& ClipTextureName()
{
    static FastPropertyName name;
    if (!name.IsValid())
        name.Init("_GUIClipTexture");
    return name;
}

template<class T>
T* Resolve(int instanceID)
{
    PPtr<T> reference;
    reference.SetInstanceID(instanceID);
    return instanceID != 0 ? reference.Get() : nullptr;
}

// With the clip: position, colour, UV, clip UV (32 bytes); without: the first three (24).
struct ClippedVertex
{
    Vector3f position;
    ColorRGBA32 color;
    Vector2f uv;
    Vector2f clipUV;
};

} // namespace

namespace
{
const uint32_t kPlainMask = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);
const uint32_t kClipMask = kPlainMask | (1u << kShaderChannelTexCoord1);

// Each pass of the material draws the triangles that write(vertices, indices) fills in.
template<class Write>
void DrawPasses(Material& material, bool clip, int vertexCount, int indexCount, const Write& write)
{
    GfxDevice* device = GetGfxDevicePtr();
    if (!device)
        return;
    DynamicVBO& vbo = device->GetDynamicVBO();
    const int passes = material.GetPassCount();
    for (int pass = 0; pass < passes; ++pass)
    {
        const ChannelAssigns* channels = material.SetPass(pass);
        if (!channels)
            continue;
        void* vertices = nullptr;
        void* indices = nullptr;
        if (!vbo.GetChunk(clip ? kClipMask : kPlainMask, uint32_t(vertexCount), uint32_t(indexCount), kDrawIndexedTriangles, &vertices, &indices))
            return;
        write(vertices, static_cast<uint16_t*>(indices));
        vbo.ReleaseChunk(uint32_t(vertexCount), uint32_t(indexCount));
        vbo.DrawChunk(*channels);
    }
}

// The clip matrix scales and translates x and y only (GUIClip::ClipTextureMatrix).
void WriteClipped(ClippedVertex* out, const GUITextureVertex* in, int count, const Matrix4x4f& clip, Vector2f offset)
{
    const float sx = clip.Get(0, 0), tx = clip.Get(0, 3);
    const float sy = clip.Get(1, 1), ty = clip.Get(1, 3);
    for (int i = 0; i < count; ++i)
    {
        const GUITextureVertex& v = in[i];
        const float x = v.position.x + offset.x, y = v.position.y + offset.y;
        out[i] = ClippedVertex{Vector3f(x, y, 0.0f), v.color, v.uv, Vector2f(sx * x + tx, sy * y + ty)};
    }
}

void DrawNow(const GUITextureVertex* sourceVertices, int vertexCount, const uint16_t* sourceIndices, int indexCount, Material& material,
             const Matrix4x4f* clipMatrix, Vector2f offset)
{
    DrawPasses(material, clipMatrix != nullptr, vertexCount, indexCount, [&](void* vertices, uint16_t* indices) {
        if (clipMatrix)
            WriteClipped(static_cast<ClippedVertex*>(vertices), sourceVertices, vertexCount, *clipMatrix, offset);
        else
        {
            auto* out = static_cast<GUITextureVertex*>(vertices);
            for (int i = 0; i < vertexCount; ++i)
            {
                out[i] = sourceVertices[i];
                out[i].position.x += offset.x;
                out[i].position.y += offset.y;
            }
        }
        std::memcpy(indices, sourceIndices, size_t(indexCount) * sizeof(uint16_t));
    });
}

FastPropertyName& ColorName()
{
    static FastPropertyName name;
    if (!name.IsValid())
        name.Init("_Color");
    return name;
}

// Shared area; touching edges do not count.
bool Intersect(const Rectf& a, const Rectf& b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// One batch: the quads of one material, texture and colour, with the bounds of each for the
// overlap test of later quads.
struct QuadBatch
{
    // Instance IDs: what waits must not keep an object that a script destroys meanwhile.
    int material = 0;
    int texture = 0;
    bool hasColor = false;
    ColorRGBAf color = ColorRGBAf(0, 0, 0, 0);
    bool clip = false;
    Rectf all = Rectf(0, 0, 0, 0); // the union of the bounds below
    std::vector<ClippedVertex> vertices;
    std::vector<uint16_t> indices;
    std::vector<Rectf> bounds;

    bool Holds(int m, int t, const ColorRGBAf* c, bool withClip) const
    {
        return material == m && texture == t && clip == withClip && hasColor == (c != nullptr) && (!c || color == *c);
    }
    bool Overlaps(const Rectf& r) const
    {
        if (!Intersect(r, all))
            return false;
        for (const Rectf& b : bounds)
            if (Intersect(r, b))
                return true;
        return false;
    }
};

// Batches in drawing order; their buffers are kept between repaints.
struct QuadBatches
{
    int depth = 0;
    int used = 0;
    std::vector<QuadBatch> batches;
};
QuadBatches g_Quads;
// Beyond these a flush comes first: the 16-bit indices and the overlap test's cost.
const size_t kMaxBatchVertices = 16384;
const int kMaxBatches = 32;

void DrawBatch(QuadBatch& batch)
{
    Material* resolved = Resolve<Material>(batch.material);
    Texture* texture = Resolve<Texture>(batch.texture);
    // A material or texture destroyed while its quads waited draws nothing.
    if (!resolved || (batch.texture != 0 && !texture))
        return;
    Material& material = *resolved;
    material.SetTexture(MainTexName().index, texture);
    if (batch.hasColor)
        material.SetColor(ColorName().index, batch.color);
    const int vertexCount = int(batch.vertices.size());
    const int indexCount = int(batch.indices.size());
    DrawPasses(material, batch.clip, vertexCount, indexCount, [&](void* vertices, uint16_t* indices) {
        if (batch.clip)
            std::memcpy(vertices, batch.vertices.data(), batch.vertices.size() * sizeof(ClippedVertex));
        else
        {
            auto* out = static_cast<GUITextureVertex*>(vertices);
            for (int i = 0; i < vertexCount; ++i)
                out[i] = GUITextureVertex{batch.vertices[size_t(i)].position, batch.vertices[size_t(i)].color, batch.vertices[size_t(i)].uv};
        }
        std::memcpy(indices, batch.indices.data(), batch.indices.size() * sizeof(uint16_t));
    });
}
} // namespace

void BeginGUIQuadBatch()
{
    ++g_Quads.depth;
}

void FlushGUIQuadBatch()
{
    for (int i = 0; i < g_Quads.used; ++i)
    {
        QuadBatch& batch = g_Quads.batches[size_t(i)];
        DrawBatch(batch);
        batch.vertices.clear();
        batch.indices.clear();
        batch.bounds.clear();
    }
    g_Quads.used = 0;
}

void EndGUIQuadBatch()
{
    FlushGUIQuadBatch();
    if (g_Quads.depth > 0)
        --g_Quads.depth;
}

void DrawGUIQuads(const GUITextureVertex* vertices, int vertexCount, const uint16_t* indices, int indexCount, Material& material, Texture* texture,
                  const ColorRGBAf* color, const Matrix4x4f* clipMatrix, Vector2f offset)
{
    if (vertexCount <= 0 || indexCount <= 0)
        return;
    if (g_Quads.depth == 0)
    {
        material.SetTexture(MainTexName().index, texture);
        if (color)
            material.SetColor(ColorName().index, *color);
        DrawNow(vertices, vertexCount, indices, indexCount, material, clipMatrix, offset);
        return;
    }
    float x0 = vertices[0].position.x, x1 = x0, y0 = vertices[0].position.y, y1 = y0;
    for (int i = 1; i < vertexCount; ++i)
    {
        x0 = std::min(x0, vertices[i].position.x);
        x1 = std::max(x1, vertices[i].position.x);
        y0 = std::min(y0, vertices[i].position.y);
        y1 = std::max(y1, vertices[i].position.y);
    }
    const Rectf bounds(x0 + offset.x, y0 + offset.y, x1 - x0, y1 - y0);
    const bool clip = clipMatrix != nullptr;
    const int materialID = material.GetInstanceID();
    const int textureID = texture ? texture->GetInstanceID() : 0;
    // The newest batch of the same kind that no later batch's quad overlaps.
    int target = -1;
    for (int i = g_Quads.used - 1; i >= 0; --i)
    {
        const QuadBatch& batch = g_Quads.batches[size_t(i)];
        if (batch.Holds(materialID, textureID, color, clip))
        {
            if (batch.vertices.size() + size_t(vertexCount) <= kMaxBatchVertices)
                target = i;
            break;
        }
        if (batch.Overlaps(bounds))
            break;
    }
    if (target < 0)
    {
        if (g_Quads.used == kMaxBatches)
            FlushGUIQuadBatch();
        if (size_t(g_Quads.used) == g_Quads.batches.size())
            g_Quads.batches.emplace_back();
        target = g_Quads.used++;
        QuadBatch& fresh = g_Quads.batches[size_t(target)];
        fresh.material = materialID;
        fresh.texture = textureID;
        fresh.hasColor = color != nullptr;
        fresh.color = color ? *color : ColorRGBAf(0, 0, 0, 0);
        fresh.clip = clip;
        fresh.all = bounds;
    }
    QuadBatch& batch = g_Quads.batches[size_t(target)];
    const size_t first = batch.vertices.size();
    batch.vertices.resize(first + size_t(vertexCount));
    if (clip)
        WriteClipped(batch.vertices.data() + first, vertices, vertexCount, *clipMatrix, offset);
    else
        for (int i = 0; i < vertexCount; ++i)
            batch.vertices[first + size_t(i)] = ClippedVertex{Vector3f(vertices[i].position.x + offset.x, vertices[i].position.y + offset.y, 0.0f),
                                                              vertices[i].color, vertices[i].uv, Vector2f(0, 0)};
    const size_t firstIndex = batch.indices.size();
    batch.indices.resize(firstIndex + size_t(indexCount));
    for (int i = 0; i < indexCount; ++i)
        batch.indices[firstIndex + size_t(i)] = uint16_t(indices[i] + first);
    batch.bounds.push_back(bounds);
    const float ax = std::min(batch.all.x, bounds.x), ay = std::min(batch.all.y, bounds.y);
    batch.all = Rectf(ax, ay, std::max(batch.all.x + batch.all.width, bounds.x + bounds.width) - ax,
                      std::max(batch.all.y + batch.all.height, bounds.y + bounds.height) - ay);
}

void DrawGUITriangles(const GUITextureVertex* sourceVertices, int vertexCount, const uint16_t* sourceIndices, int indexCount, Material& material,
                      const Matrix4x4f* clipMatrix, Vector2f offset)
{
    FlushGUIQuadBatch();
    DrawNow(sourceVertices, vertexCount, sourceIndices, indexCount, material, clipMatrix, offset);
}

namespace
{
// Styles' backgrounds and images wait in the repaint's batches.
void DrawStyleTexture(const Rectf& rect, int instanceID, const RectOffset& border, ColorRGBA32 color, const Matrix4x4f& clipMatrix)
{
    Texture* texture = Resolve<Texture>(instanceID);
    Material* material = GetGUIMaterial(kGUIMaterialClip);
    if (!texture || !material)
        return;
    GUITextureGeometry geometry;
    BuildGUITextureGeometry(rect, Rectf(0, 0, 1, 1), texture->GetDataWidth(), texture->GetDataHeight(), border, color, geometry);
    DrawGUIQuads(geometry.vertices, geometry.vertexCount, geometry.indices, geometry.indexCount, *material, texture, nullptr, &clipMatrix);
}
} // namespace

Texture2D* GetGUIClipTexture()
{
    if (Texture2D* texture = Resolve<Texture2D>(g_ClipTexture))
        return texture;
    Texture2D* texture = static_cast<Texture2D*>(CreateObjectByClassId(kClassID_Texture2D, 0, kMemTexture, kCreateObjectDefault));
    if (!texture)
        return nullptr;
    texture->ResetFields();
    if (!texture->InitTexture(16, 16, kTexFormatAlpha8, 0, 1))
    {
        DeleteObject(texture);
        return nullptr;
    }
    uint8_t* pixels = texture->GetRawImageData();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            pixels[y * 16 + x] = (x == 0 || y == 0 || x == 15 || y == 15) ? 0 : 255;
    texture->SetFilterMode(kTexFilterNearest);
    texture->SetWrapMode(kTexWrapClamp);
    texture->SetHideFlags(13);
    texture->AwakeAfterLoad(kDidLoadFromSerializedCopy);
    texture->UploadTexture(true);
    g_ClipTexture = texture->GetInstanceID();
    return texture;
}

Material* GetGUIMaterial(int kind)
{
    if (kind < 0 || kind >= kGUIMaterialCount)
        return nullptr;
    if (Material* material = Resolve<Material>(g_Materials[kind]))
        return material;
    Shader* shader = static_cast<Shader*>(GetBuiltinResourceTable().GetResource(kClassID_Shader, kShaderNames[kind]));
    if (!shader)
        return nullptr;
    Material* material = Material::CreateMaterial(*shader, 13);
    if (!material)
        return nullptr;
    if (kind == kGUIMaterialClip || kind == kGUIMaterialClipText)
        material->SetTexture(ClipTextureName().index, GetGUIClipTexture());
    g_Materials[kind] = material->GetInstanceID();
    return material;
}

void ForgetGUIMaterials()
{
    for (int& id : g_Materials)
        id = 0;
    g_ClipTexture = 0;
}

void DrawGUITexture(const Rectf& rect, Texture* texture, const Rectf& source, const RectOffset& borders, ColorRGBA32 color, Material* material,
                    const Matrix4x4f* clipMatrix)
{
    if (!material)
        material = GetGUIMaterial(kGUIMaterialTexture);
    if (!texture)
    {
        ErrorString("DrawGUITexture: texture is null");
        return;
    }
    if (!material)
        return;
    GUITextureGeometry geometry;
    BuildGUITextureGeometry(rect, source, texture->GetDataWidth(), texture->GetDataHeight(), borders, color, geometry);
    // Waiting quads first: they may share the material whose texture is set here.
    FlushGUIQuadBatch();
    material->SetTexture(MainTexName().index, texture);
    DrawNow(geometry.vertices, geometry.vertexCount, geometry.indices, geometry.indexCount, *material, clipMatrix, Vector2f(0, 0));
}

void InstallGUITextureDrawing()
{
    GetGUIStyleRenderHooks().drawTexture = &DrawStyleTexture;
}
