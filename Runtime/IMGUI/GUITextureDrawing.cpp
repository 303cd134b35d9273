/*
 * Turns a rect with a texture, or a kept set of text vertices, into indexed triangles in the
 * device's dynamic buffer, once for each pass of a GUI material. Style draws enter through the
 * hooks installed at the end, resolve their texture, build a quad or nine-slice grid and finish in
 * the same chunk loop as text. With a clip matrix each vertex gets a second texture coordinate
 * into a small alpha texture that the clip materials hold. Materials and that texture are made on
 * first use and remembered by instance ID until ForgetGUIMaterials drops the IDs together with the
 * resolved-object caches.
 */
#include "Runtime/IMGUI/GUITextureDrawing.h"
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/IMGUI/GUIResolvedObjects.h"
#include "Runtime/IMGUI/GUIStyleDrawing.h"
#include "Runtime/IMGUI/GUITextureGeometry.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Settings/ResourceManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
// Indexed by GUIMaterialKind, so the order must match that enum: kGUIMaterialClip, its third
// value, picks the third name.
const char* const kShaderNames[kGUIMaterialCount] = {
    "Internal-GUITexture.shader", "Internal-GUITextureBlit.shader", "Internal-GUITextureClip.shader", "Internal-GUITextureClipText.shader"};
// Instance IDs, 0 for a material not made yet. GetGUIMaterial looks the ID up on each call and
// makes the material again when that gives null.
int g_Materials[kGUIMaterialCount] = {};
int g_ClipTexture = 0;

// The static keeps the name after the first Init, so later draws only test IsValid.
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

GUIResolvedObjects<Material, kGUIMaterialCount> s_ResolvedMaterials;
GUIResolvedObjects<Texture, 16> s_ResolvedTextures;

// ID 0 gives null without asking the reference.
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
    // Made from the moved position, not the source one, so the clip stays put while an offset
    // shifts the geometry.
    Vector2f clipUV;
};


// The writers step through memory as floats, 6 to a source vertex and 8 to a clipped one, so
// padding would break them. Changing a field means changing their strides and lane offsets too.
static_assert(sizeof(GUITextureVertex) == 24 && sizeof(ClippedVertex) == 32, "the vertex writers assume packed vertices");

// Each vertex moved by offset, with its clip coordinate. The clip matrix scales and translates x
// and y only (GUIClip::ClipTextureMatrix). Source and target share the bytes from z to v, so
// those are copied as they are (z cleared): the colour's bits never go through float
// arithmetic, where they could read as a NaN or a denormal. Two vertices are moved and clipped
// in one register; the stores run in address order, as a mapped chunk wants them.
void WriteClippedVertices(const GUITextureVertex* source, int count, const Matrix4x4f& clip, Vector2f offset, ClippedVertex* out)
{
    const float sx = clip.Get(0, 0), tx = clip.Get(0, 3);
    const float sy = clip.Get(1, 1), ty = clip.Get(1, 3);
#if defined(__SSE2__)
    const __m128 move = _mm_setr_ps(offset.x, offset.y, offset.x, offset.y);
    const __m128 scale = _mm_setr_ps(sx, sy, sx, sy);
    const __m128 translate = _mm_setr_ps(tx, ty, tx, ty);
    // The zero lane clears z under the AND; the all-ones lanes let colour, u and v through bit for
    // bit.
    const __m128 clearZ = _mm_castsi128_ps(_mm_setr_epi32(0, -1, -1, -1));
    const auto* in = reinterpret_cast<const float*>(source);
    auto* to = reinterpret_cast<float*>(out);
    int i = 0;
    // With 5 vertices the loop handles 0 to 3 and the step after it handles vertex 4.
    for (; i + 2 <= count; i += 2, in += 12, to += 16)
    {
        // Gathers x and y of two vertices, which lie 6 floats apart, into one register as x0, y0,
        // x1, y1.
        const __m128 xy = _mm_loadh_pi(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(in))), reinterpret_cast<const __m64*>(in + 6));
        const __m128 moved = _mm_add_ps(xy, move);
        const __m128 clipUV = _mm_add_ps(_mm_mul_ps(moved, scale), translate);
        _mm_storel_pi(reinterpret_cast<__m64*>(to), moved);
        _mm_storeu_ps(to + 2, _mm_and_ps(_mm_loadu_ps(in + 2), clearZ)); // z, colour, u, v
        _mm_storel_pi(reinterpret_cast<__m64*>(to + 6), clipUV);
        _mm_storeh_pi(reinterpret_cast<__m64*>(to + 8), moved);
        _mm_storeu_ps(to + 10, _mm_and_ps(_mm_loadu_ps(in + 8), clearZ));
        _mm_storeh_pi(reinterpret_cast<__m64*>(to + 14), clipUV);
    }
    // At most one vertex is left. The 8-byte load takes just its x and y and zeroes the upper
    // lanes, which are computed but not stored, so nothing beyond the last vertex is read or
    // written.
    if (i < count)
    {
        const __m128 moved = _mm_add_ps(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(in))), move);
        const __m128 clipUV = _mm_add_ps(_mm_mul_ps(moved, scale), translate);
        _mm_storel_pi(reinterpret_cast<__m64*>(to), moved);
        _mm_storeu_ps(to + 2, _mm_and_ps(_mm_loadu_ps(in + 2), clearZ));
        _mm_storel_pi(reinterpret_cast<__m64*>(to + 6), clipUV);
    }
#else
    for (int i = 0; i < count; ++i)
    {
        const GUITextureVertex& v = source[i];
        const float x = v.position.x + offset.x, y = v.position.y + offset.y;
        out[i] = ClippedVertex{Vector3f(x, y, 0.0f), v.color, v.uv, Vector2f(sx * x + tx, sy * y + ty)};
    }
#endif
}

// Copies each vertex whole and then moves x and y, so z stays as the source has it, where the
// clipped writer sets it to 0.
void WritePlainVertices(const GUITextureVertex* source, int count, Vector2f offset, GUITextureVertex* out)
{
    for (int i = 0; i < count; ++i)
    {
        out[i] = source[i];
        out[i].position.x += offset.x;
        out[i].position.y += offset.y;
    }
}

static_assert(sizeof(GUITextVertexTail) == 16 && sizeof(Vector2f) == 8, "a kept text vertex is a position and 16 bytes");

// WriteClippedVertices for a kept text: the positions come two to a register without gathering,
// and the 16 bytes after them are copied, never read as floats.
void WriteClippedTextVertices(const GUITextVertexSet& set, const Matrix4x4f& clip, Vector2f offset, ClippedVertex* out)
{
    // The positions alone decide the count; tails is read by the same index and must hold at least
    // as many entries.
    const int count = int(set.positions.size());
    const float sx = clip.Get(0, 0), tx = clip.Get(0, 3);
    const float sy = clip.Get(1, 1), ty = clip.Get(1, 3);
#if defined(__SSE2__)
    const __m128 move = _mm_setr_ps(offset.x, offset.y, offset.x, offset.y);
    const __m128 scale = _mm_setr_ps(sx, sy, sx, sy);
    const __m128 translate = _mm_setr_ps(tx, ty, tx, ty);
    const float* in = &set.positions.data()->x;
    const GUITextVertexTail* tails = set.tails.data();
    auto* to = reinterpret_cast<float*>(out);
    // Integer loads and stores move z, colour, u and v as one 16-byte block. There is no mask here
    // as in WriteClippedVertices, so z is whatever the tail holds.
    const auto copyTail = [](const GUITextVertexTail* tail, float* at) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_loadu_si128(reinterpret_cast<const __m128i*>(tail)));
    };
    // Two pairs a step, stored in address order.
    int i = 0;
    // With 7 vertices this loop writes four, the pair step two and the final step one. Each round
    // fills 32 floats, four vertices of 8.
    for (; i + 4 <= count; i += 4, in += 8, to += 32)
    {
        const __m128 moved0 = _mm_add_ps(_mm_loadu_ps(in), move);
        const __m128 moved1 = _mm_add_ps(_mm_loadu_ps(in + 4), move);
        const __m128 clip0 = _mm_add_ps(_mm_mul_ps(moved0, scale), translate);
        const __m128 clip1 = _mm_add_ps(_mm_mul_ps(moved1, scale), translate);
        _mm_storel_pi(reinterpret_cast<__m64*>(to), moved0);
        copyTail(tails + i, to + 2);
        _mm_storel_pi(reinterpret_cast<__m64*>(to + 6), clip0);
        _mm_storeh_pi(reinterpret_cast<__m64*>(to + 8), moved0);
        copyTail(tails + i + 1, to + 10);
        _mm_storeh_pi(reinterpret_cast<__m64*>(to + 14), clip0);
        _mm_storel_pi(reinterpret_cast<__m64*>(to + 16), moved1);
        copyTail(tails + i + 2, to + 18);
        _mm_storel_pi(reinterpret_cast<__m64*>(to + 22), clip1);
        _mm_storeh_pi(reinterpret_cast<__m64*>(to + 24), moved1);
        copyTail(tails + i + 3, to + 26);
        _mm_storeh_pi(reinterpret_cast<__m64*>(to + 30), clip1);
    }
    if (i + 2 <= count)
    {
        const __m128 moved = _mm_add_ps(_mm_loadu_ps(in), move);
        const __m128 clipUV = _mm_add_ps(_mm_mul_ps(moved, scale), translate);
        _mm_storel_pi(reinterpret_cast<__m64*>(to), moved);
        copyTail(tails + i, to + 2);
        _mm_storel_pi(reinterpret_cast<__m64*>(to + 6), clipUV);
        _mm_storeh_pi(reinterpret_cast<__m64*>(to + 8), moved);
        copyTail(tails + i + 1, to + 10);
        _mm_storeh_pi(reinterpret_cast<__m64*>(to + 14), clipUV);
        // Moves past the pair so that the final step finds the right vertex whether or not the
        // pair step ran.
        i += 2;
        in += 4;
        to += 16;
    }
    if (i < count)
    {
        // An 8-byte load, since a full register would read past the last position.
        const __m128 moved = _mm_add_ps(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(in))), move);
        const __m128 clipUV = _mm_add_ps(_mm_mul_ps(moved, scale), translate);
        _mm_storel_pi(reinterpret_cast<__m64*>(to), moved);
        copyTail(tails + i, to + 2);
        _mm_storel_pi(reinterpret_cast<__m64*>(to + 6), clipUV);
    }
#else
    for (int i = 0; i < count; ++i)
    {
        const float x = set.positions[size_t(i)].x + offset.x, y = set.positions[size_t(i)].y + offset.y;
        out[i].position = Vector3f(x, y, 0.0f);
        // The copy starts at z, so it replaces the 0 just stored and runs on through colour and
        // uv. It ends where clipUV begins.
        std::memcpy(&out[i].position.z, &set.tails[size_t(i)], sizeof(GUITextVertexTail));
        out[i].clipUV = Vector2f(sx * x + tx, sy * y + ty);
    }
#endif
}

// Two moved floats and then the 16 tail bytes from z on fill each 24-byte vertex completely.
void WritePlainTextVertices(const GUITextVertexSet& set, Vector2f offset, GUITextureVertex* out)
{
    for (size_t i = 0; i < set.positions.size(); ++i)
    {
        out[i].position.x = set.positions[i].x + offset.x;
        out[i].position.y = set.positions[i].y + offset.y;
        std::memcpy(&out[i].position.z, &set.tails[i], sizeof(GUITextVertexTail));
    }
}

// Each pass of the material (applyPass sets it up) into its own chunk of the dynamic buffer,
// filled by write(vertices).
template<class ApplyPass, class Write>
void DrawGUIChunks(DynamicVBO& vbo, int passes, ApplyPass&& applyPass, bool clipped, int vertexCount, const uint16_t* sourceIndices, int indexCount,
                   Write&& write)
{
    // The mask must describe the layout that write produces: GUITextureVertex for these three
    // channels, ClippedVertex once the clip coordinate is added. A caller has to pass clipped and
    // write in agreement.
    uint32_t mask = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);
    if (clipped)
        mask |= 1u << kShaderChannelTexCoord1;
    for (int pass = 0; pass < passes; ++pass)
    {
        // Applied before a chunk is taken, because the result says which channels the draw binds;
        // a pass that gives none is skipped without using buffer space.
        const ChannelAssigns* channels = applyPass(pass);
        if (!channels)
            continue;
        void* vertices = nullptr;
        void* indices = nullptr;
        // With no chunk there is nowhere to write, so the passes still to come are dropped as
        // well.
        if (!vbo.GetChunk(mask, uint32_t(vertexCount), uint32_t(indexCount), kDrawIndexedTriangles, &vertices, &indices))
            return;
        write(vertices);
        if (indexCount > 0)
            std::memcpy(indices, sourceIndices, size_t(indexCount) * sizeof(uint16_t));
        // The pointers from GetChunk are not used after this; the draw follows once the chunk is
        // handed back.
        vbo.ReleaseChunk(uint32_t(vertexCount), uint32_t(indexCount));
        vbo.DrawChunk(*channels);
    }
}
} // namespace

// Both the channel mask and the writer are chosen by whether clipMatrix is null, which keeps them
// in step. Vertices and indices are copied into the chunks during the call, so the caller may hold
// them on its stack. Without a device nothing is drawn.
void DrawGUITriangles(const GUITextureVertex* sourceVertices, int vertexCount, const uint16_t* sourceIndices, int indexCount, Material& material,
                      const Matrix4x4f* clipMatrix, Vector2f offset)
{
    GfxDevice* device = GetGfxDevicePtr();
    if (!device)
        return;
    DrawGUIChunks(
        device->GetDynamicVBO(), material.GetPassCount(), [&](int pass) { return material.SetPass(pass); }, clipMatrix != nullptr, vertexCount, sourceIndices, indexCount,
        [&](void* vertices) {
            if (clipMatrix)
                WriteClippedVertices(sourceVertices, vertexCount, *clipMatrix, offset, static_cast<ClippedVertex*>(vertices));
            else
                WritePlainVertices(sourceVertices, vertexCount, offset, static_cast<GUITextureVertex*>(vertices));
        });
}

void RefillGUIPasses(Material& material, GUIKeptPasses& kept)
{
    // Cleared first, so pass pointers of an earlier material cannot linger when the new one has
    // fewer passes.
    kept = GUIKeptPasses{};
    // The material's shader is resolved (and a pending one parsed) before the generation is
    // read: either may move it.
    Shader* shader = material.GetShader();
    kept.passCount = material.GetPassCount();
    // SetPass applies the first subshader's passes; an index it lacks stays with SetPass, which
    // reports it.
    Tintforge::ParsedShader* parsed = shader != nullptr ? shader->GetParsedForm() : nullptr;
    if (parsed != nullptr && parsed->GetSubShaderCount() > 0)
    {
        const Tintforge::SubShader& first = parsed->GetSubShader(0);
        // The smallest of three limits ends the loop. If material and subshader both have 6
        // passes, 0 to 3 are kept, and 4 and 5 go through SetPass at draw time.
        for (int i = 0; i < kept.passCount && i < GUIKeptPasses::kMaxKept && i < first.GetPassCount(); ++i)
            kept.passes[i] = first.GetPass(i);
    }
    kept.shader = shader;
    kept.material = &material;
    kept.generation = GetDrawBindingGeneration();
}

void DrawGUITextVertices(const GUITextVertexSet& set, Material& material, GUIKeptPasses& kept, const Matrix4x4f* clipMatrix, Vector2f offset)
{
    GfxDevice* device = GetGfxDevicePtr();
    if (!device)
        return;
    // Has to run before kept is read: a different material or a moved binding generation refills
    // it, so the pass pointers used below belong to this material.
    KeepGUIPasses(material, kept);
    const auto write = [&](void* vertices) {
        if (clipMatrix)
            WriteClippedTextVertices(set, *clipMatrix, offset, static_cast<ClippedVertex*>(vertices));
        else
            WritePlainTextVertices(set, offset, static_cast<GUITextureVertex*>(vertices));
    };
    const int vertexCount = int(set.positions.size()), indexCount = int(set.indices.size());
    // Text shaders have one pass: applied without the loop over passes.
    if (kept.passCount == 1 && kept.passes[0] != nullptr)
    {
        Tintforge::Pass& pass = *kept.passes[0];
        // Not null when a pass is kept, since RefillGUIPasses takes passes only from the parsed
        // form of a non-null shader.
        Shader& shader = *kept.shader;
        DrawGUIChunks(
            device->GetDynamicVBO(), 1, [&](int) { return material.ApplyKeptPass(pass, shader); }, clipMatrix != nullptr, vertexCount, set.indices.data(),
            indexCount, write);
        return;
    }
    DrawGUIChunks(
        device->GetDynamicVBO(), kept.passCount,
        [&](int pass) {
            // The index test guards the fixed array; passes beyond it and entries left null fall
            // back to SetPass.
            Tintforge::Pass* found = pass < GUIKeptPasses::kMaxKept ? kept.passes[pass] : nullptr;
            return found != nullptr ? material.ApplyKeptPass(*found, *kept.shader) : material.SetPass(pass);
        },
        clipMatrix != nullptr, vertexCount, set.indices.data(), indexCount, write);
}

namespace
{
// An ID that does not resolve arrives at DrawGUITexture as null and is logged there. A missing
// clip material arrives as null too, and the plain GUI texture material is then used.
void DrawStyleTexture(const Rectf& rect, int texture, const RectOffset& border, ColorRGBA32 color, const Matrix4x4f& clipMatrix)
{
    DrawGUITexture(rect, s_ResolvedTextures.Get(texture), Rectf(0, 0, 1, 1), border, color, GetGUIMaterial(kGUIMaterialClip), &clipMatrix);
}

Texture* ResolveStyleTexture(int instanceID)
{
    return s_ResolvedTextures.Get(instanceID);
}

void DrawWholeGUITexture(const Rectf& rect, Texture& texture, const RectOffset& borders, ColorRGBA32 color, Material& material, const Matrix4x4f* clipMatrix);

// With the clip material at hand the checks in DrawGUITexture are skipped; without it, the null
// material makes that function pick kGUIMaterialTexture.
void DrawResolvedStyleTexture(const Rectf& rect, Texture& texture, const RectOffset& border, ColorRGBA32 color, const Matrix4x4f& clipMatrix)
{
    if (Material* material = GetGUIMaterial(kGUIMaterialClip))
        DrawWholeGUITexture(rect, texture, border, color, *material, &clipMatrix);
    else
        DrawGUITexture(rect, &texture, Rectf(0, 0, 1, 1), border, color, nullptr, &clipMatrix);
}
} // namespace

// Returns the remembered texture while its ID resolves, else builds a new one. The ID is stored
// only once the texture is complete, so after a failure the next call tries again.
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
        // Its ID is not stored yet, so it is deleted here instead of being left without an owner.
        DeleteObject(texture);
        return nullptr;
    }
    uint8_t* pixels = texture->GetRawImageData();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            pixels[y * 16 + x] = (x == 0 || y == 0 || x == 15 || y == 15) ? 0 : 255;
    // Nearest filtering keeps the step from 255 to 0 hard. Clamping makes coordinates outside the
    // texture read an outer texel, which is 0: on an inner row u = 0.5 reads column 8 and gets
    // 255, while u = 1.3 reads column 15 and gets 0.
    texture->SetFilterMode(kTexFilterNearest);
    texture->SetWrapMode(kTexWrapClamp);
    texture->SetHideFlags(13);
    texture->AwakeAfterLoad(kDidLoadFromSerializedCopy);
    texture->UploadTexture(true);
    g_ClipTexture = texture->GetInstanceID();
    return texture;
}

// A kind outside the table gives null. When the shader is missing or creation fails, no ID is
// stored, so later calls try again.
Material* GetGUIMaterial(int kind)
{
    if (kind < 0 || kind >= kGUIMaterialCount)
        return nullptr;
    if (Material* material = s_ResolvedMaterials.Get(g_Materials[kind]))
        return material;
    Shader* shader = static_cast<Shader*>(GetBuiltinResourceTable().GetResource(kClassID_Shader, kShaderNames[kind]));
    if (!shader)
        return nullptr;
    Material* material = Material::CreateMaterial(*shader, 13);
    if (!material)
        return nullptr;
    // Set once at creation, so a draw with a clip material has only the main texture left to set.
    if (kind == kGUIMaterialClip || kind == kGUIMaterialClipText)
        material->SetTexture(ClipTextureName().index, GetGUIClipTexture());
    g_Materials[kind] = material->GetInstanceID();
    return material;
}

// Destroys nothing itself. Materials and clip texture are forgotten together, so a clip material
// made afterwards also gets a newly made clip texture.
void ForgetGUIMaterials()
{
    for (int& id : g_Materials)
        id = 0;
    g_ClipTexture = 0;
    s_ResolvedMaterials.Clear();
    s_ResolvedTextures.Clear();
}

namespace
{
// The texture is put into the shared material before DrawGUITriangles applies its passes. It stays
// set there after the draw, which is why each draw sets its own.
inline __attribute__((always_inline)) void DrawGUITextureWith(const Rectf& rect, Texture& texture, const Rectf& source, const RectOffset& borders,
                                                              ColorRGBA32 color, Material& material, const Matrix4x4f* clipMatrix)
{
    GUITextureGeometry geometry;
    BuildGUITextureGeometry(rect, source, texture.GetDataWidth(), texture.GetDataHeight(), borders, color, geometry);
    material.SetTexture(MainTexName().index, &texture);
    DrawGUITriangles(geometry.vertices, geometry.vertexCount, geometry.indices, geometry.indexCount, material, clipMatrix);
}

// A style's background: the whole texture with the clip material (six arguments, so a style
// draw reaches it without a frame of its own).
void DrawWholeGUITexture(const Rectf& rect, Texture& texture, const RectOffset& borders, ColorRGBA32 color, Material& material, const Matrix4x4f* clipMatrix)
{
    DrawGUITextureWith(rect, texture, Rectf(0, 0, 1, 1), borders, color, material, clipMatrix);
}
} // namespace

// A null texture is logged, while a material that could not be made ends the draw silently.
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
    DrawGUITextureWith(rect, *texture, source, borders, color, *material, clipMatrix);
}

// Sets both halves of the resolved-texture pair, which backgrounds need to take that path. Hooks
// not named here, such as those for text, keep the values they have.
void InstallGUITextureDrawing()
{
    GUIStyleRenderHooks& hooks = GetGUIStyleRenderHooks();
    hooks.drawTexture = &DrawStyleTexture;
    hooks.resolveTexture = &ResolveStyleTexture;
    hooks.drawResolvedTexture = &DrawResolvedStyleTexture;
}
