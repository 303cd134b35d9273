/*
 * Serializes a sprite with its mesh, checks the mesh on reading and answers size, padding and
 * texture coordinate queries from the sprite's pixel rectangle. Vertex texture coordinates are not
 * serialized: AwakeAfterLoad has RefreshUVs derive them from the positions, uvTransform and the
 * texture's size. A reload of textures sets staleUVs on the live sprites through a hook, and the
 * coordinates stay as they were until RefreshUVs runs again.
 */
#include "Runtime/Graphics/Sprites/Sprite.h"
#include <algorithm>
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Graphics/Sprites/SpriteOutlineGeneration.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Serialize/FloatFields.h"
#include "Runtime/Strings/StringUtility.h"

IMPLEMENT_CLASS(Sprite)
KYREL_REGISTER_BUILT_CLASS(Sprite)

namespace SpriteDetail
{
template<class TransferFunction>
void TransferNumberField(TransferFunction& transfer, auto& value, const char* name)
{
    // Plain numbers hold no object references, so a remapping pass has nothing to do with them.
    if constexpr (!TransferFunction::kIsRemapping)
        transfer.Transfer(value, name);
}

bool IsPowerOfTwoOrZero(int v)
{
    // v & (v - 1) clears the lowest set bit: 64 & 63 is 0, but 96 & 95 leaves 64.
    return v >= 0 && (v & (v - 1)) == 0;
}

void MarkAllSpriteUVsDirtyHook()
{
    MarkAllSpriteUVsDirty();
}

// Texture reloads mark the sprites' texture coordinates stale through this hook.
const bool s_SpriteHookInstalled = (GetTextureReloadHooks().markAllSpriteUVsDirty = &MarkAllSpriteUVsDirtyHook, true);
} // namespace SpriteDetail

// ---- Serialized form ---------------------------------------------------------------------------

template<class TransferFunction>
void SpriteVertex::Transfer(TransferFunction& transfer)
{
    if constexpr (TransferFunction::kIsTypeTreeBuilder)
        transfer.SetVersion(2);
    TransferVectorField(transfer, "pos", pos);
}

template<class TransferFunction>
void SpriteRenderData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(texture, "texture");
    if constexpr (!TransferFunction::kIsRemapping)
    {
        transfer.Transfer(vertices, "vertices");
        transfer.Transfer(indices, "indices");
        // The indices are two bytes each, so an odd count would leave the next field off its
        // boundary.
        transfer.Align();
    }
    TransferRectField(transfer, "textureRect", textureRect);
    TransferVectorField(transfer, "textureRectOffset", textureRectOffset);
    SpriteDetail::TransferNumberField(transfer, settingsRaw, "settingsRaw");
    TransferVectorField(transfer, "uvTransform", uvTransform);
}

template<class TransferFunction>
void Sprite::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferRectField(transfer, "m_Rect", m_Rect);
    TransferVectorField(transfer, "m_Offset", m_Offset);
    TransferVectorField(transfer, "m_Border", m_Border);
    SpriteDetail::TransferNumberField(transfer, m_PixelsToUnits, "m_PixelsToUnits");
    SpriteDetail::TransferNumberField(transfer, m_Extrude, "m_Extrude");
    transfer.Transfer(m_RD, "m_RD");
    transfer.Align();
    // Indices that come from data are checked as soon as they are read; other passes skip it.
    if constexpr (TransferFunction::kIsReading)
        ValidateMesh();
}

IMPLEMENT_OBJECT_SERIALIZE(Sprite)

// ---- Sprite ------------------------------------------------------------------------------------

Sprite::Sprite(MemLabel label, ObjectCreationMode mode) : NamedObject(label, mode)
{
}

Sprite::~Sprite() = default;

void Sprite::ValidateMesh()
{
    const size_t vertexCount = m_RD.vertices.size();
    // An empty index list passes, as 0 is a multiple of 3.
    bool valid = m_RD.indices.size() % 3 == 0;
    for (size_t i = 0; valid && i < m_RD.indices.size(); ++i)
        valid = m_RD.indices[i] < vertexCount;
    if (valid)
        return;
    // The renderers index the vertices with these: a broken mesh is not drawn at all.
    ErrorStringObject(FormatString("Sprite '%s' has triangle indices that do not fit its %d vertices; its mesh is dropped", GetName(),
                                   int(vertexCount)),
                      GetInstanceID());
    m_RD.vertices.clear();
    m_RD.indices.clear();
}

void Sprite::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    m_RD.RefreshUVs();
}

Texture2D* Sprite::GetTexture() const
{
    const int id = m_RD.texture.GetInstanceID();
    return id != 0 ? dynamic_cast<Texture2D*>(ObjectFromInstanceId(id)) : nullptr;
}

void SpriteRenderData::RefreshUVs()
{
    if (!staleUVs)
        return;
    // Without this bit the coordinates do not come from uvTransform, so they are left as they are
    // and no longer count as stale.
    if ((settingsRaw & kSettingUVsFromTransform) == 0)
    {
        staleUVs = false;
        return;
    }
    const int id = texture.GetInstanceID();
    Texture2D* tex = id != 0 ? dynamic_cast<Texture2D*>(ObjectFromInstanceId(id)) : nullptr;
    // staleUVs stays true here, so a later call can still fill the coordinates once the texture
    // resolves.
    if (tex == nullptr)
        return;
    // The GL size counts just for a 2D texture whose data size is not a power of two and which is
    // not uploadable as such; other textures use the data size.
    float tw = float(tex->GetGLWidth()), th = float(tex->GetGLHeight());
    if (tex->GetDimension() != kTexDimension2D ||
        (SpriteDetail::IsPowerOfTwoOrZero(tex->GetDataWidth()) && SpriteDetail::IsPowerOfTwoOrZero(tex->GetDataHeight())) || tex->IsNPOTUploadable())
    {
        tw = float(tex->GetDataWidth());
        th = float(tex->GetDataHeight());
    }
    for (SpriteVertex& v : vertices)
    {
        // uvTransform holds scale and offset in texels, x and y for u, z and w for v: position 0.5
        // with scale 100 and offset 50 is texel 100, which is 0.5 on a texture 200 wide.
        v.uv.x = (v.pos.x * uvTransform.x + uvTransform.y) / tw;
        v.uv.y = (v.pos.y * uvTransform.z + uvTransform.w) / th;
    }
    staleUVs = false;
}

AABB Sprite::GetBounds(float dx, float dy) const
{
    const float w = m_Rect.width / m_PixelsToUnits, h = m_Rect.height / m_PixelsToUnits;
    const float ox = m_Offset.x / m_PixelsToUnits, oy = m_Offset.y / m_PixelsToUnits;
    // With 100 pixels a unit, a 200 x 100 rectangle and no offset gives corners (-1, -0.5) and (1,
    // 0.5). The min and max below keep the extents from turning negative if a size is negative.
    const Vector3f a(-w / 2 - ox + dx, -h / 2 - oy + dy, -0.1f), b(w / 2 - ox + dx, h / 2 - oy + dy, 0.1f);
    const Vector3f lo(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
    const Vector3f hi(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
    return AABB(Vector3f((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f),
                Vector3f((hi.x - lo.x) * 0.5f, (hi.y - lo.y) * 0.5f, (hi.z - lo.z) * 0.5f));
}

Vector4f Sprite::GetPadding() const
{
    const Rectf& r = m_Rect;
    const Rectf& t = m_RD.textureRect;
    const Vector2f& o = m_RD.textureRectOffset;
    // Order left, bottom, right, top: a rectangle 100 wide with a texture part 80 wide at offset 5
    // has 5 on the left and 15 on the right.
    return Vector4f(o.x, o.y, r.width - (o.x + t.width), r.height - (o.y + t.height));
}

Vector4f Sprite::GetOuterUV() const
{
    Texture2D* tex = GetTexture();
    if (tex == nullptr)
        return Vector4f(0, 0, 1, 1);
    const float tw = float(tex->GetGLWidth()), th = float(tex->GetGLHeight());
    const Rectf& t = m_RD.textureRect;
    return Vector4f(t.x / tw, t.y / th, (t.x + t.width) / tw, (t.y + t.height) / th);
}

Vector4f Sprite::GetInnerUV() const
{
    Texture2D* tex = GetTexture();
    if (tex == nullptr)
        return Vector4f(0, 0, 1, 1);
    const float tw = float(tex->GetGLWidth()), th = float(tex->GetGLHeight());
    const Rectf& t = m_RD.textureRect;
    const Vector2f& o = m_RD.textureRectOffset;
    const Vector4f pad = GetPadding();
    // Borders are measured from the full rectangle, so the trimmed padding is taken off first.
    // With texture part x 10, width 80, border 20 and padding 5 left and 15 right, the inner part
    // runs from 25 to 85.
    const float left = t.x + m_Border.x - o.x;
    const float bottom = t.y + m_Border.y - o.y;
    const float right = t.x + t.width - (m_Border.z - pad.z);
    const float top = t.y + t.height - (m_Border.w - pad.w);
    return Vector4f(left / tw, bottom / th, right / tw, top / th);
}

void Sprite::GenerateOutline(int alphaTolerance, int holeDetection, std::vector<DynamicArray<Vector2f>>& paths, int extrude, float detail) const
{
    const int useExtrude = extrude < 0 ? int(m_Extrude) : extrude;
    GenerateSpriteOutline(m_RD.texture, m_Rect, m_Offset, uint32_t(alphaTolerance), uint32_t(holeDetection), useExtrude, paths, m_PixelsToUnits, detail);
}

void MarkAllSpriteUVsDirty()
{
    std::vector<int> ids;
    FindAllObjectIdsOfClass(kClassID_Sprite, &ids, false);
    for (int id : ids)
        if (Sprite* sprite = dynamic_cast<Sprite*>(ObjectFromInstanceId(id)))
            sprite->GetRenderData().staleUVs = true;
}
