/*
 * Keeps a mesh in step with a string. Setting a text just queues the object, and the layout
 * follows when its mesh is asked for or the pending list is worked off. Applying takes the
 * laid-out text from the generator cache, copies its geometry into a mesh the object owns and
 * gives that mesh to the renderer beside it. Two lists are shared by the instances: the live text
 * meshes, used when fonts rebuild, and the pending ones, whose positions the instances remember in
 * m_PendingSlot.
 */
#include "Runtime/Meshes/TextMesh.h"
#include <algorithm>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/IMGUI/Font.h"
#include "Runtime/IMGUI/UTF16String.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/TextGeneratorCache.h"
#include "Runtime/Settings/ResourceManager.h"

IMPLEMENT_CLASS_WITH_CALLBACKS(TextMesh, &TextMesh::InitializeClass, nullptr, &TextMesh::CleanupClass)
KYREL_REGISTER_BUILT_CLASS(TextMesh)

namespace
{
// Hidden, never saved: the text mesh owns it.
const int kTextMeshMeshHideFlags = 13;

std::vector<TextMesh*> s_TextMeshes;
// Texts set but not applied yet, in the order they were set; a slot is cleared (null) when its
// text mesh is applied some other way or goes away, and the list is emptied as a whole.
std::vector<TextMesh*> s_PendingTextMeshes;

void TextMeshDidAddComponent(Object* receiver, int, const MessagePayload&)
{
    static_cast<TextMesh*>(receiver)->SetupMeshRenderer();
}
} // namespace

TextMesh::TextMesh(MemLabel label, ObjectCreationMode mode) : Component(label, mode)
{
    s_TextMeshes.push_back(this);
}

TextMesh::~TextMesh()
{
    // Both lists hold raw pointers, so the object has to leave them before its memory goes.
    LeavePendingList();
    s_TextMeshes.erase(std::remove(s_TextMeshes.begin(), s_TextMeshes.end(), this), s_TextMeshes.end());
    if (Mesh* mesh = m_Mesh)
        DeleteObject(mesh);
}

void TextMesh::InitializeClass()
{
    // A component added to the same game object later, such as the renderer, is given the mesh
    // through this message.
    RegisterMessageHandler(kClassID, kOnDidAddComponent, &TextMeshDidAddComponent, kClassID_Component);
    GetFontRebuildHooks().applyToAllTextMeshes = &ApplyToAllTextMeshes;
}

void TextMesh::CleanupClass()
{
    GetFontRebuildHooks().applyToAllTextMeshes = nullptr;
    // Text meshes may outlive this clean-up. Without resetting their slots, a later
    // LeavePendingList would write into the emptied list.
    for (TextMesh* textMesh : s_PendingTextMeshes)
        if (textMesh != nullptr)
            textMesh->m_PendingSlot = -1;
    s_PendingTextMeshes.clear();
}

void TextMesh::LeavePendingList()
{
    if (m_PendingSlot < 0)
        return;
    // The slot is cleared rather than erased: erasing would shift the later entries away from
    // their remembered positions and disturb the index loop in ApplyPendingTextMeshes.
    s_PendingTextMeshes[size_t(m_PendingSlot)] = nullptr;
    m_PendingSlot = -1;
}

void TextMesh::ResetFields()
{
    Super::ResetFields();
    m_OffsetZ = 0;
    m_CharacterSize = 1;
    m_Anchor = 0;
    m_Alignment = 0;
    m_LineSpacing = 1;
    m_TabSize = 4;
}

template<class TransferFunction>
void TextMesh::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Text, "m_Text");
    transfer.Align();
    transfer.Transfer(m_OffsetZ, "m_OffsetZ");
    transfer.Transfer(m_CharacterSize, "m_CharacterSize");
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    transfer.Transfer(m_Anchor, "m_Anchor");
    transfer.Transfer(m_Alignment, "m_Alignment");
    transfer.Transfer(m_TabSize, "m_TabSize");
    transfer.Transfer(m_FontSize, "m_FontSize");
    transfer.Transfer(m_FontStyle, "m_FontStyle");
    transfer.Transfer(m_RichText, "m_RichText");
    transfer.Align();
    transfer.Transfer(m_Font, "m_Font");
    transfer.Transfer(m_Color, "m_Color");
}

IMPLEMENT_OBJECT_SERIALIZE(TextMesh)

void TextMesh::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr && gameObject->IsActive())
    {
        // ApplyToMesh returns early when there is no font or layout, so the renderer is first
        // given whatever mesh already exists.
        SetupMeshRenderer();
        ApplyToMesh();
    }
}

void TextMesh::SetText(const std::string& text)
{
    if (text == m_Text)
        return;
    m_Text = text;
    // A text mesh holds at most one slot: setting "a" and then "b" keeps the first place in the
    // order and lays out "b" alone.
    if (m_PendingSlot < 0)
    {
        m_PendingSlot = int32_t(s_PendingTextMeshes.size());
        s_PendingTextMeshes.push_back(this);
    }
}

Mesh* TextMesh::GetMesh()
{
    // ApplyToMesh clears the slot itself, so a second call goes straight to the finished mesh.
    if (m_PendingSlot >= 0)
        ApplyToMesh();
    return GetOrCreateMesh();
}

Mesh* TextMesh::GetOrCreateMesh()
{
    Mesh* mesh = m_Mesh;
    // The reference also reads as null when the mesh was destroyed from outside; a new, empty one
    // then takes its place.
    if (mesh == nullptr)
    {
        mesh = static_cast<Mesh*>(CreateObjectByClassId(kClassID_Mesh, 0, kMemBaseObject, kCreateObjectDefault));
        if (mesh == nullptr)
            return nullptr;
        mesh->ResetFields();
        mesh->AwakeAfterLoad(kDidLoadFromSerializedCopy);
        mesh->SetHideFlags(kTextMeshMeshHideFlags);
        m_Mesh = mesh;
    }
    return mesh;
}

Font* TextMesh::GetFont() const
{
    if (Font* font = m_Font)
        return font;
    static PPtr<Font> s_Builtin;
    // The built-in font is held by reference and tested on each call, so it is looked up again if
    // it has been unloaded.
    if (s_Builtin.Get() == nullptr)
        s_Builtin = PPtr<Font>(static_cast<Font*>(GetBuiltinResourceTable().GetResource(kClassID_Font, "Arial.ttf")));
    return s_Builtin.Get();
}

void TextMesh::HookUpRenderer(bool onlyWhenActive)
{
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || (onlyWhenActive && !gameObject->IsActive()))
        return;
    if (MeshRenderer* renderer = dynamic_cast<MeshRenderer*>(gameObject->FindComponentExact(kClassID_MeshRenderer)))
        renderer->SetSharedMesh(m_Mesh);
}

void TextMesh::SetupMeshRenderer()
{
    HookUpRenderer(true);
}

void TextMesh::ApplyToMesh()
{
    // Leaving the list comes first, so that a text set during the layout below can queue this
    // object again. It also means that a text without a font or layout is not retried by the
    // pending pass.
    LeavePendingList();
    Mesh* mesh = GetOrCreateMesh();
    Font* font = GetFont();
    if (mesh == nullptr || font == nullptr)
        return;
    const UTF16String text(m_Text.c_str());
    TextGeneratorCacheEntry* entry = TextGeneratorCache::Get(text, font, m_Anchor, m_Alignment, m_RichText, false, m_Color, m_FontSize, 0,
                                                             m_TabSize, m_LineSpacing, m_FontStyle);
    const Mesh* cached = entry != nullptr ? entry->GetMesh() : nullptr;
    if (cached == nullptr)
        return;
    const float width = entry->bounds.width, height = entry->bounds.height;
    const Vector2f origin = TextLayoutPlacement::GetAlignedOrigin(*entry, Rectf(0, 0, -width, 2 * height));
    float x = origin.x;
    // With a width of 10, alignment 1 adds 5 and alignment 2 adds 10; other values keep the x
    // given by the anchor.
    if (m_Alignment == 1)
        x += width / 2;
    else if (m_Alignment == 2)
        x += width;
    const float s = m_CharacterSize * font->m_PixelScale;
    // The layout's y grows downwards; the game object's grows upwards.
    Matrix4x4f matrix;
    // With s = 0.1 and an origin of (-20, 5), the layout point (10, 20) lands at x = -2 + 1 = -1
    // and y = 0.5 - 2 = -1.5. The z offset is not scaled.
    matrix.SetPositionAndAxes(Vector3f(x * s, origin.y * s, m_OffsetZ), Vector3f(s, 0, 0), Vector3f(0, -s, 0), Vector3f(0, 0, s));

    const Mesh& source = *cached;
    const uint32_t count = source.GetVertexCount();
    // The cached mesh may serve other users of the same text, so the transform is applied to
    // copies.
    std::vector<Vector3f> positions(count);
    std::vector<ColorRGBA32> colors(count);
    std::vector<Vector2f> uvs(count);
    source.GetVertices(positions.data());
    source.ExtractColors32(colors.data());
    source.GetUv(0, uvs.data());
    for (Vector3f& p : positions)
        p = matrix.MultiplyPoint3(p);
    mesh->Clear(false);
    mesh->SetVertices(positions.data(), count);
    // Both further channels in one layout of the vertex data, not one each.
    if (count > 0)
        mesh->ResizeVerticesDefault(count, mesh->GetAvailableChannels() | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0));
    mesh->SetColors32(colors.data(), count);
    mesh->SetUv(0, uvs.data(), count);
    const int subMeshes = source.GetSubMeshCount();
    // An empty layout still leaves one submesh, which then gets no indices.
    mesh->SetSubMeshCount(uint32_t(std::max(subMeshes, 1)), false);
    std::vector<uint32_t> indices;
    for (int subMesh = 0; subMesh < subMeshes; ++subMesh)
    {
        source.GetIndices(indices, uint32_t(subMesh));
        mesh->SetIndices(indices.data(), uint32_t(indices.size()), uint32_t(subMesh), kPrimitiveTriangles);
    }
    mesh->SetBounds(TransformAABBByMatrix(source.GetBounds(), matrix));
    // Inactive objects are included here, so their renderer already has the current mesh when they
    // are switched on.
    HookUpRenderer(false);
}

void ApplyToAllTextMeshes()
{
    // The loop runs over a copy because a text mesh constructed meanwhile would grow the list and
    // invalidate the iteration.
    const std::vector<TextMesh*> textMeshes = s_TextMeshes;
    for (TextMesh* textMesh : textMeshes)
        textMesh->ApplyToMesh();
}

void ApplyPendingTextMeshes()
{
    // By index: an application may set further texts (a font rebuilding its glyphs calls into
    // scripts), which join the end and are applied in the same pass.
    for (size_t i = 0; i < s_PendingTextMeshes.size(); ++i)
        if (TextMesh* textMesh = s_PendingTextMeshes[i])
            textMesh->ApplyToMesh();
    // Each slot is null by now, as ApplyToMesh takes its object off the list, so no text mesh
    // keeps a position in the emptied list.
    s_PendingTextMeshes.clear();
}
