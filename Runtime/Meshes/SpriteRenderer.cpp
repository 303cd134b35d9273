/*
 * Draws sprites along two paths and keeps the state they read in step with the chosen sprite.
 * Render streams one sprite through the device's dynamic buffer, while RenderMultiple, installed
 * as a rendering hook by InitializeClass, splits a run of instances into batches and hands them to
 * DrawSpriteBatch. A sprite change, whether from code, loading or an animation curve, marks the
 * bounds as changed and rewrites the texture entries of the property block, which both paths apply
 * when drawing. The tint stays out of that block: it is packed into a vertex colour at draw time.
 * InitializeClass must run first, because it sets up the property names that the block is written
 * with.
 */
#include "Runtime/Meshes/SpriteRenderer.h"
#include <cmath>
#include <cstring>
#include <string>
#include "Runtime/Animation/AnimationBinding.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/GfxDevice/BatchRenderer.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/RenderingSeams.h"
#include "Runtime/GfxDevice/TransformVertices.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Settings/ResourceManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Transform/Transform.h"

IMPLEMENT_CLASS_WITH_CALLBACKS(SpriteRenderer, &SpriteRenderer::InitializeClass, nullptr, &SpriteRenderer::CleanupClass)
KYREL_REGISTER_BUILT_CLASS(SpriteRenderer)

namespace meshRendererDetail
{
void ApplyRendererProperties(const MaterialPropertyBlock* block);
}

namespace
{
// The limit is inclusive, so a batch of exactly 2048 indices is still drawn in one go. A sprite
// above it is not split but gets a batch of its own.
const uint32_t kSpriteBatchMaxIndices = 2048;
// Null until LoadDefaultMaterial or SetDefaultMaterial has run. CleanupClass forgets the pointer
// without destroying the material.
Material* s_DefaultMaterial = nullptr;
FastPropertyName s_MainTex;
FastPropertyName s_MainTexTexelSize;

// Piecewise sRGB curve: 0.5 becomes ((0.5 + 0.055) / 1.055)^2.4, about 0.214. Values at or below
// the threshold, negatives included, take the linear part, which also keeps pow away from a
// negative base. From 1 upwards a plain power is used, and PackChannel later clamps the result.
float SRGBToLinear(float c)
{
    if (c <= 0.04045f)
        return c / 12.92f;
    if (c < 1.0f)
        return std::pow((c + 0.055f) / 1.055f, 2.4f);
    return std::pow(c, 2.4f);
}

uint8_t PackChannel(float c)
{
    // The clamp must come before the cast, since converting a float outside 0 to 255 to uint8_t is
    // undefined.
    c = c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c);
    // Adding 0.5 rounds to the nearest step instead of truncating: 0.5 gives 128, and 0.214 gives
    // 55.
    return uint8_t(c * 255.0f + 0.5f);
}

// The PPtr is turned into a raw pointer here, which may be null, so callers must test it.
Sprite* ResolveSprite(const BatchInstanceData& instance)
{
    return static_cast<SpriteRenderer*>(instance.renderer)->GetSprite();
}

struct SpriteColorField
{
    // A reference, so that reading serialized data writes straight into the renderer's colour and
    // nothing has to be copied back.
    ColorRGBA& color;
    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(color.r, "r");
        transfer.Transfer(color.g, "g");
        transfer.Transfer(color.b, "b");
        transfer.Transfer(color.a, "a");
    }
};

// Draws count consecutive entries as one dynamic batch. The sprites array runs parallel to
// instances, and the two totals must cover the geometry of the entries that get drawn, because
// they size the batch before any sprite is appended.
void DrawSpriteBatch(const BatchInstanceData* instances, Sprite* const* sprites, int count, uint32_t indexTotal, uint32_t vertexTotal,
                     const ChannelAssigns& channels, int colorSpace)
{
    GfxDevice& device = GetGfxDevice();
    // The first entry's properties stand for the whole batch, so entries grouped together must
    // agree on theirs, texture included.
    if (count > 0)
        meshRendererDetail::ApplyRendererProperties(static_cast<SpriteRenderer*>(instances[0].renderer)->GetCustomProperties());
    const uint32_t fence = device.GetNextCPUFence();
    (void)fence; // sprites keep no vertex data the device reads after the batch is built
    if (!device.BeginDynamicBatching(channels, SpriteRenderData::GetAvailableChannels(channels.GetSourceMap()), vertexTotal, indexTotal,
                                     kPrimitiveTriangles))
        return;
    // Neighbouring sprites mostly share a tint: it is packed (and linearised) once per run.
    ColorRGBA lastColor(0.0f, 0.0f, 0.0f, 0.0f);
    uint32_t color = 0;
    // Makes the first drawn sprite pack its tint even if that tint equals the zeroed lastColor.
    bool haveColor = false;
    for (int i = 0; i < count; i++)
    {
        Sprite* sprite = sprites[i];
        // RenderMultiple leaves missing and index-less sprites inside the range it passes, so they
        // have to be stepped over here.
        if (sprite == nullptr || sprite->GetRenderData().indices.empty())
            continue;
        const SpriteRenderData& data = sprite->GetRenderData();
        const SpriteRenderer* renderer = static_cast<const SpriteRenderer*>(instances[i].renderer);
        const ColorRGBA& tint = renderer->GetColor();
        if (!haveColor || tint.r != lastColor.r || tint.g != lastColor.g || tint.b != lastColor.b || tint.a != lastColor.a)
        {
            lastColor = tint;
            color = renderer->GetPackedColor(colorSpace);
            haveColor = true;
        }
        // The instance's own matrix goes in with its vertices, which lets sprites with different
        // transforms share one draw.
        device.DynamicBatchSprite(instances[i].xform, reinterpret_cast<const uint8_t*>(data.vertices.data()), uint32_t(data.vertices.size()),
                                  data.indices.data(), uint32_t(data.indices.size()), color);
    }
    device.SetInverseScale(1.0f);
    device.EndDynamicBatching(0);
    device.InsertCPUFence();
}
} // namespace

SpriteRenderer::SpriteRenderer(MemLabel label, ObjectCreationMode mode)
    : Renderer(kRendererSprite, label, mode), m_Color(1.0f, 1.0f, 1.0f, 1.0f)
{
    m_CastShadows = false;
    m_ReceiveShadows = false;
}

SpriteRenderer::~SpriteRenderer()
{
}

// The default material can't be fetched yet, so its lookup is deferred to the graphicsInitialized
// callback. What is registered here is undone in CleanupClass; keep the two in step.
void SpriteRenderer::InitializeClass()
{
    RegisterSpriteRendererAnimationBinding();
    s_MainTex.Init("_MainTex");
    s_MainTexTexelSize.Init("_MainTex_TexelSize");
    GetRenderingHooks().spriteRenderMultiple = &SpriteRenderer::RenderMultiple;
    GetGlobalCallbacks().graphicsInitialized.Register(&SpriteRenderer::LoadDefaultMaterial);
}

void SpriteRenderer::CleanupClass()
{
    UnregisterSpriteRendererAnimationBinding();
    RenderingHooks& hooks = GetRenderingHooks();
    // The hook is cleared only if it still points at this class, so a replacement installed later
    // survives.
    if (hooks.spriteRenderMultiple == &SpriteRenderer::RenderMultiple)
        hooks.spriteRenderMultiple = nullptr;
    GetGlobalCallbacks().graphicsInitialized.Unregister(&SpriteRenderer::LoadDefaultMaterial);
    s_DefaultMaterial = nullptr;
}

void SpriteRenderer::LoadDefaultMaterial()
{
    s_DefaultMaterial = static_cast<Material*>(GetBuiltinResourceTable().GetResource(kClassID_Material, "Sprites-Default.mat"));
}

Material* SpriteRenderer::GetDefaultMaterial()
{
    return s_DefaultMaterial;
}

void SpriteRenderer::SetDefaultMaterial(Material* material)
{
    s_DefaultMaterial = material;
}

template<class TransferFunction>
void SpriteRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Sprite, "m_Sprite");
    // Wraps m_Color by reference, so the transfer works on the member itself in both directions.
    SpriteColorField color{m_Color};
    transfer.Transfer(color, "m_Color", 0x200000);
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(SpriteRenderer)

void SpriteRenderer::ResetWithDefaults()
{
    Renderer::ResetWithDefaults();
    // The slot has to exist before slot 0 is assigned. The material put there may be null if the
    // default has not been loaded yet.
    SetMaterialCount(1);
    SetMaterial(PPtr<Material>(s_DefaultMaterial), 0);
}

void SpriteRenderer::AwakeAfterLoad(AwakeMode mode)
{
    Renderer::AwakeAfterLoad(mode);
    // Loading writes m_Sprite directly and bypasses SetSprite, so the bounds and texture
    // properties are brought up to date here.
    BoundsChanged();
    UpdateSpriteProperties();
}

void SpriteRenderer::SetSprite(PPtr<Sprite> sprite)
{
    // An animation curve that writes the same sprite again stops here and costs no bounds or
    // property update.
    if (sprite == m_Sprite)
        return;
    // Must be stored before the calls below, since UpdateSpriteProperties reads m_Sprite.
    m_Sprite = sprite;
    BoundsChanged();
    UpdateSpriteProperties();
}

// Writes the texture and its size vector as a pair: texel size in x and y, data width and height
// in z and w. A null texture writes ID 0 and a zero vector, so no values of an earlier texture
// linger.
void SpriteRenderer::SetTextureProperties(MaterialPropertyBlock& block, Texture2D* texture)
{
    const Texture* t = texture;
    block.ReplacePropertyTexture(s_MainTex.index, kTexDimension2D, t != nullptr ? t->GetUnscaledTextureID().m_ID : 0);
    const Vector4f size = t != nullptr ? Vector4f(t->GetTexelSizeX(), t->GetTexelSizeY(), float(t->GetDataWidth()), float(t->GetDataHeight()))
                                       : Vector4f(0, 0, 0, 0);
    block.ReplacePropertyVector(s_MainTexTexelSize.index, size);
}

void SpriteRenderer::UpdateSpriteProperties()
{
    Sprite* sprite = m_Sprite;
    // Without a sprite the block keeps its earlier texture entries. Neither Render nor
    // RenderMultiple draws in that state, so they are not used.
    if (sprite == nullptr)
        return;
    MaterialPropertyBlock& block = GetOrCreatePropertyBlock();
    SetTextureProperties(block, sprite->GetTexture());
    // The block was edited in place, so its hash has to be recomputed after the last change.
    ComputeCustomPropertiesHash();
}

void SpriteRenderer::UpdateLocalAABB()
{
    Sprite* sprite = m_Sprite;
    // Without a sprite the box collapses to the local origin, so the world box becomes a point at
    // the transform's position.
    m_LocalAABB = sprite != nullptr ? sprite->GetBounds(0.0f, 0.0f) : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

// Refreshes the matrix, then the local box, then the world box, an order that matters because the
// last is built from the other two. Without a transform the previous values stay. Neither dirty
// flag is cleared here.
void SpriteRenderer::UpdateTransformInfo()
{
    Transform* transform = GetRenderTransform();
    if (transform == nullptr)
        return;
    if (m_TransformDirty)
    {
        const int type = transform->CalculateLocalToWorldMatrix(m_WorldMatrix);
        // Clears bit 0 and sets bit 1, leaving the higher bits alone: 0, 1 and 3 all become 2, and
        // 5 becomes 6.
        m_TransformType = (type & ~1) | 2;
        m_InverseScale = 1.0f;
    }
    if (m_BoundsDirty)
        UpdateLocalAABB();
    m_WorldAABB = TransformAABBCorners(m_LocalAABB, m_WorldMatrix);
}

uint32_t SpriteRenderer::GetPackedColor() const
{
    return GetPackedColor(GetProjectColorSpace());
}

// Colour space 1 linearises red, green and blue but never alpha. A tint of 0.5 in all four
// channels packs to 55, 55, 55, 128 there, and to 128 throughout otherwise. Taking the space as an
// argument lets a batch query the project setting once.
uint32_t SpriteRenderer::GetPackedColor(int colorSpace) const
{
    ColorRGBA c = m_Color;
    if (colorSpace == 1)
    {
        c.r = SRGBToLinear(c.r);
        c.g = SRGBToLinear(c.g);
        c.b = SRGBToLinear(c.b);
    }
    return ColorRGBA32(PackChannel(c.r), PackChannel(c.g), PackChannel(c.b), PackChannel(c.a)).GetUInt32();
}

void SpriteRenderer::Render(int, const void* channels)
{
    Sprite* sprite = m_Sprite;
    if (sprite == nullptr || channels == nullptr)
        return;
    const SpriteRenderData& data = sprite->GetRenderData();
    const uint32_t indexCount = uint32_t(data.indices.size());
    const uint32_t vertexCount = uint32_t(data.vertices.size());
    // Tested before a chunk is requested, so an empty sprite takes nothing from the shared dynamic
    // buffer.
    if (indexCount == 0)
        return;
    const ChannelAssigns& assigns = *static_cast<const ChannelAssigns*>(channels);
    const uint32_t mask = SpriteRenderData::GetAvailableChannels(assigns.GetSourceMap());
    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    void* vertices = nullptr;
    void* indices = nullptr;
    if (!vbo.GetChunk(mask, vertexCount, indexCount, kDrawIndexedTriangles, &vertices, &indices))
        return;
    // The identity matrix leaves positions unchanged, so this pass serves to copy the vertices and
    // write the packed tint beside them. The destination layout follows mask, which must be the
    // same one given to GetChunk.
    TransformPointsStrided(static_cast<uint8_t*>(vertices), Matrix4x4f::identity, int(vertexCount * 20),
                           reinterpret_cast<const uint8_t*>(data.vertices.data()), GetPackedColor(), (mask & 2) != 0, (mask & 32) != 0);
    std::memcpy(indices, data.indices.data(), indexCount * sizeof(uint16_t));
    // Both pointers are finished with before the release; nothing may be written through them
    // afterwards.
    vbo.ReleaseChunk(vertexCount, indexCount);
    meshRendererDetail::ApplyRendererProperties(GetCustomProperties());
    vbo.DrawChunk(assigns);
}

// Collects entries until the next sprite would pass the index limit, then flushes. With three
// sprites of 900 indices, the first two reach 1800; the third would make 2700, so entries 0 and 1
// are drawn and a new batch starts at entry 2 with 900, drawn after the loop. Entries are drawn in
// their given order.
void SpriteRenderer::RenderMultiple(const BatchInstanceData* instances, int count, const ChannelAssigns& channels)
{
    // Each sprite is resolved once; the batch covers entries [batchStart, i), and entries
    // whose sprite is missing draw nothing.
    DynamicArray<Sprite*> sprites(kMemTempAlloc);
    // Slots can start uninitialised because the loop fills slot i before any batch covering it is
    // drawn. A negative count is treated as zero.
    sprites.resize_uninitialized(size_t(count > 0 ? count : 0));
    const int colorSpace = GetProjectColorSpace();
    int batchStart = 0;
    uint32_t indexTotal = 0;
    uint32_t vertexTotal = 0;
    // Runs of renderers showing one sprite (tiles) look it up once.
    int lastID = 0;
    Sprite* lastSprite = nullptr;
    for (int i = 0; i < count; i++)
    {
        const int id = static_cast<SpriteRenderer*>(instances[i].renderer)->GetSprite().GetInstanceID();
        // ID 0 never reuses the previous result, which also covers the first pass, when lastID is
        // still 0. A nonzero ID that resolved to null is reused as null.
        Sprite* sprite = id == lastID && id != 0 ? lastSprite : ResolveSprite(instances[i]);
        lastID = id;
        lastSprite = sprite;
        sprites[size_t(i)] = sprite;
        if (sprite == nullptr)
            continue;
        const uint32_t indices = uint32_t(sprite->GetRenderData().indices.size());
        const uint32_t vertices = uint32_t(sprite->GetRenderData().vertices.size());
        if (indexTotal + indices <= kSpriteBatchMaxIndices)
        {
            // The start moves along until a sprite with indices has been taken in, so leading
            // entries that draw nothing stay out of the batch.
            if (indexTotal == 0)
                batchStart = i;
            indexTotal += indices;
            vertexTotal += vertices;
            continue;
        }
        if (indexTotal == 0)
        {
            // Larger than a batch on its own: drawn alone at once.
            DrawSpriteBatch(instances + i, sprites.data() + i, 1, indices, vertices, channels, colorSpace);
            continue;
        }
        // The current sprite did not fit and opens the next batch, even if it exceeds the limit
        // itself. In that case the next sprite found forces another flush, so the large one is
        // still drawn alone.
        DrawSpriteBatch(instances + batchStart, sprites.data() + batchStart, i - batchStart, indexTotal, vertexTotal, channels, colorSpace);
        batchStart = i;
        indexTotal = indices;
        vertexTotal = vertices;
    }
    // The remaining range runs to count and may end in missing sprites, which DrawSpriteBatch
    // skips.
    if (indexTotal > 0)
        DrawSpriteBatch(instances + batchStart, sprites.data() + batchStart, count - batchStart, indexTotal, vertexTotal, channels, colorSpace);
}

bool SpriteRendererGenerateBinding(const char* attribute, bool isReferenceCurve, uint32_t& outAttribute)
{
    // A reference curve needs a non-null attribute here; GenerateBinding checks that first. On a
    // mismatch outAttribute is left untouched.
    if (!isReferenceCurve || std::strcmp(attribute, "m_Sprite") != 0)
        return false;
    outAttribute = 0;
    return true;
}

void SpriteRendererSetPPtrValue(SpriteRenderer& renderer, int instanceID)
{
    PPtr<Sprite> sprite;
    sprite.SetInstanceID(instanceID);
    renderer.SetSprite(sprite);
}

int SpriteRendererGetPPtrValue(const SpriteRenderer& renderer)
{
    return renderer.GetSprite().GetInstanceID();
}

namespace
{
// Clips swap the sprite of a renderer through a reference curve on "m_Sprite".
class SpriteRendererAnimationBinding : public IAnimationBinding
{
public:
    // Float access is inert because GenerateBinding rejects every curve that is not a reference
    // curve.
    float GetFloatValue(const BoundCurve&) const override { return 0.0f; }
    void SetFloatValue(const BoundCurve&, float) const override {}
    void SetPPtrValue(const BoundCurve& curve, int instanceID) const override
    {
        // The cast is unchecked: the curve's target must be a SpriteRenderer.
        SpriteRendererSetPPtrValue(*static_cast<SpriteRenderer*>(curve.target), instanceID);
    }
    int GetPPtrValue(const BoundCurve& curve) const override { return SpriteRendererGetPPtrValue(*static_cast<SpriteRenderer*>(curve.target)); }
    bool GenerateBinding(const char* attribute, bool isReferenceCurve, GenericBinding& out) const override
    {
        uint32_t word = 0;
        if (attribute == nullptr || !SpriteRendererGenerateBinding(attribute, isReferenceCurve, word))
            return false;
        out.attribute = word;
        return true;
    }
    int BindValue(Object&, const GenericBinding&, BoundCurve&) const override { return kClassID_Sprite; }
    std::string SerializedPropertyPathToCurveAttribute(Object*, const char*) const override { return std::string(); }
    std::string CurveAttributeToSerializedPropertyPath(uint32_t) const override { return std::string(); }
};

// It has no state: one instance for the process, registered while the class is set up.
SpriteRendererAnimationBinding s_SpriteRendererBinding;
} // namespace

void RegisterSpriteRendererAnimationBinding()
{
    // The registry is given the address of the static instance, which lives as long as the
    // process.
    AnimationBindingRegistry::RegisterCustomBinding(kClassID_SpriteRenderer, kBindSpriteRenderer, &s_SpriteRendererBinding);
}

void UnregisterSpriteRendererAnimationBinding()
{
    // Removes the binding only while it is still this one, so another registered under the same
    // key is left in place.
    if (AnimationBindingRegistry::GetCustomBinding(kBindSpriteRenderer) == &s_SpriteRendererBinding)
        AnimationBindingRegistry::UnregisterCustomBinding(kBindSpriteRenderer);
}
