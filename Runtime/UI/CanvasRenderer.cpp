/*
 * Holds one element's vertices, colour, material and texture and copies what changed into the draw
 * entries of its canvas. Setters store the new state and call MarkDirty, which gathers bits and
 * lists the renderer with the canvas manager; SyncToDrawEntries later hands those bits to
 * ApplyDirtyBits for each entry. Changes of structure set hierarchyDirty instead, and the rebuild
 * comes back through AttachToCanvas for new entries. A mask can own two entries, a push and a pop,
 * each with its own copy of the material.
 */
#include "Runtime/UI/CanvasRenderer.h"
#include <algorithm>
#include <cstring>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectQueries.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"

IMPLEMENT_CLASS_WITH_CALLBACKS(UI::CanvasRenderer, &UI::CanvasRenderer::InitializeClass, nullptr, nullptr)

namespace
{
// Every live renderer, so that a canvas that goes away can be forgotten by its renderers.
std::vector<UI::CanvasRenderer*>& LiveCanvasRenderers()
{
    // A function-local static is built on first use, so a renderer can register whatever the order
    // of static initialisation. The constructor adds each pointer and the destructor takes it out.
    static std::vector<UI::CanvasRenderer*> s_Renderers;
    return s_Renderers;
}

void HandleCanvasRendererTransformChanged(Object* receiver, int, const MessagePayload& payload)
{
    static_cast<UI::CanvasRenderer*>(receiver)->OnTransformChanged(payload.GetInt());
}

void HandleCanvasRendererGroupChanged(Object* receiver, int, const MessagePayload&)
{
    static_cast<UI::CanvasRenderer*>(receiver)->OnCanvasGroupChanged();
}

struct StencilPropertyNames
{
    int stencil;
    int stencilOp;
    int readMask;
    int writeMask;
    int colorMask;
};

const StencilPropertyNames& GetStencilPropertyNames()
{
    // The names are resolved once, on the first call, and shared by all renderers after that.
    static StencilPropertyNames s_Names = [] {
        StencilPropertyNames names;
        FastPropertyName name;
        names.stencil = name.Init("_Stencil");
        names.stencilOp = name.Init("_StencilOp");
        names.readMask = name.Init("_StencilReadMask");
        names.writeMask = name.Init("_StencilWriteMask");
        names.colorMask = name.Init("_ColorMask");
        return names;
    }();
    return s_Names;
}

const int kStencilCopyHideFlags = 13;

// The nearest canvas on the game object or above, active and enabled or not.
Canvas* FindCanvasAbove(GameObject* gameObject)
{
    if (gameObject == nullptr)
        return nullptr;
    return static_cast<Canvas*>(FindComponentInParents(*gameObject, kClassID_Canvas));
}

// The canvas and its parents need a rebuild; the walk stops after the first parent that
// already has entries (its own rebuild covers those above).
void MarkRebuildFrom(Canvas* canvas)
{
    if (canvas == nullptr)
        return;
    canvas->SetHierarchyDirty();
    for (Canvas* parent = canvas->GetParentCanvas(); parent != nullptr; parent = parent->GetParentCanvas())
    {
        parent->SetHierarchyDirty();
        // Tested after marking, so the parent that stops the walk is marked too: from C under B
        // (no entries) under A (with entries) under R, the canvases C, B and A are marked and R is
        // not.
        if (!parent->GetRenderData().entries.empty())
            break;
    }
}
} // namespace

namespace UI
{
CanvasRenderer::CanvasRenderer(MemLabel label, ObjectCreationMode mode)
    : Component(label, mode), m_Color(1, 1, 1, 1), m_Vertices(nullptr), m_VertexCount(0), m_MaterialID(0), m_PushMaterialID(0),
      m_PopMaterialID(0), m_TextureID(0), m_Dirty(0), m_IsMask(false), m_MovedWithCanvas(false), m_Canvas(nullptr)
{
    LiveCanvasRenderers().push_back(this);
}

CanvasRenderer::~CanvasRenderer()
{
    // Entries go before the vertices because a draw entry holds the renderer's own vertex pointer,
    // not a copy; freeing first would leave it dangling for a while.
    ReleaseEntries();
    FreeVertices();
    DestroyStencilMaterials();
    // Without this the manager's set would keep a pointer to a dead renderer and the next sync
    // would call it.
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->RemoveDirty(m_Canvas, *this);
    std::vector<CanvasRenderer*>& renderers = LiveCanvasRenderers();
    auto at = std::find(renderers.begin(), renderers.end(), this);
    if (at != renderers.end())
        renderers.erase(at);
}

void CanvasRenderer::ReleaseEntries()
{
    // A non-null owner is what says that a handle has an entry, here and in the rest of the class.
    if (m_MainHandle.owner != nullptr)
        RemoveDrawEntry(m_MainHandle, *m_MainHandle.owner);
    if (m_PopHandle.owner != nullptr)
        RemoveDrawEntry(m_PopHandle, *m_PopHandle.owner);
}

void CanvasRenderer::InitializeClass()
{
    RegisterMessageHandler(kClassID, kOnTransformChanged, &HandleCanvasRendererTransformChanged, kMessageArgInt);
    RegisterMessageHandler(kClassID, kOnCanvasGroupChanged, &HandleCanvasRendererGroupChanged, kMessageArgNone);
}

template<class TransferFunction>
void CanvasRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(CanvasRenderer)

void CanvasRenderer::AwakeAfterLoad(AwakeMode mode)
{
    Component::AwakeAfterLoad(mode);
    GameObject* gameObject = GetGameObject();
    // A rebuild is asked for only by an active renderer that has no main entry yet, and not when
    // bit 0x1 of the mode is set.
    if (gameObject == nullptr || !gameObject->IsActive() || m_MainHandle.owner != nullptr || (int(mode) & 1) != 0)
        return;
    MarkRebuildFrom(FindCanvasAbove(gameObject));
}

void CanvasRenderer::CheckConsistency()
{
    Component::CheckConsistency();
    if (m_MainHandle.owner != nullptr)
        m_MainHandle.owner->hierarchyDirty = true;
}

void CanvasRenderer::MarkDirty(int bits)
{
    // Bits add up until a sync: a colour change (0x440) and then a material change (0x408) leave
    // 0x448, and one pass handles both.
    m_Dirty = uint16_t(m_Dirty | bits);
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->SetDirty(m_Canvas, *this);
}

Canvas* CanvasRenderer::ResolveCanvas()
{
    // Must come before m_Canvas is replaced, because the manager files the renderer under the old
    // canvas.
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->RemoveDirty(m_Canvas, *this);
    m_Canvas = FindCanvasAbove(GetGameObject());
    CanvasRenderData* owner = m_MainHandle.owner;
    if (m_Canvas != nullptr)
    {
        // The main entry still sits in another canvas's data, so that canvas has to rebuild as
        // well as the new one.
        if (owner != nullptr && owner != &m_Canvas->GetRenderData())
            owner->hierarchyDirty = true;
        MarkRebuildFrom(m_Canvas);
    }
    else if (owner != nullptr)
        owner->hierarchyDirty = true;
    return m_Canvas;
}

Canvas* CanvasRenderer::AttachToCanvas(Canvas& rebuilding, bool pop)
{
    m_Canvas = FindCanvasAbove(GetGameObject());
    // A nested canvas is nearer than the one being rebuilt: no entry is added here, and the caller
    // can tell from the returned canvas.
    if (m_Canvas != &rebuilding)
        return m_Canvas;
    AddDrawEntry(pop ? m_PopHandle : m_MainHandle, rebuilding.GetRenderData());
    // A new entry is blank, so all its fields are due: 0x5FF is every bit from kDirtyRect to
    // kDirtySortIndex (0x1FF) plus kDirtyRebatch (0x400), leaving out only kDirtyEvenInactive.
    MarkDirty(0x5FF);
    return m_Canvas;
}

void CanvasRenderer::DetachFromCanvas()
{
    if (m_Canvas == nullptr)
        return;
    // The set to leave is found through m_Canvas, so this has to run before the pointer is
    // cleared.
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->RemoveDirty(m_Canvas, *this);
    m_Canvas = nullptr;
}

void CanvasRenderer::SetColor(const ColorRGBA& color)
{
    m_Color = color;
    MarkDirty(kDirtyColor | kDirtyRebatch);
}

void CanvasRenderer::FreeVertices()
{
    if (m_Vertices != nullptr)
        KYREL_FREE(GetMemoryLabel(), m_Vertices);
    m_Vertices = nullptr;
    m_VertexCount = 0;
}

void CanvasRenderer::SetVertices(const UIVertex* source, int count)
{
    if (source == nullptr || count < 0)
        count = 0;
    // The buffer is replaced only when the count changes: going from 4 vertices to 4 just copies
    // over the old ones, from 4 to 6 frees and allocates, and down to 0 leaves a null pointer.
    if (count != m_VertexCount)
    {
        FreeVertices();
        if (count != 0)
            m_Vertices = static_cast<UIVertex*>(KYREL_MALLOC_ALIGNED(GetMemoryLabel(), sizeof(UIVertex) * size_t(count), 16));
        m_VertexCount = count;
    }
    if (m_Vertices != nullptr && count != 0)
        std::memcpy(m_Vertices, source, sizeof(UIVertex) * size_t(count));
    // The buffer may have moved, so the entry needs the pointer again, and bounds and rect both
    // derive from the positions. The matrix does not depend on them and is left out.
    MarkDirty(kDirtyRect | kDirtyBounds | kDirtyVertices | kDirtyRebatch);
}

void CanvasRenderer::SetMaterial(Material* material, Texture* texture)
{
    // Instance IDs are kept in place of pointers, with 0 for none, so a material destroyed
    // elsewhere is found missing at look-up.
    const int materialID = material != nullptr ? material->GetInstanceID() : 0;
    const int textureID = texture != nullptr ? texture->GetInstanceID() : 0;
    bool changed = false;
    if (materialID != m_MaterialID)
    {
        m_MaterialID = materialID;
        // The stencil copies were made from the previous material. The new ID is stored first
        // because CreateStencilMaterials reads its source from m_MaterialID.
        DestroyStencilMaterials();
        if (m_IsMask)
            CreateStencilMaterials();
        changed = true;
    }
    if (textureID != m_TextureID)
    {
        m_TextureID = textureID;
        changed = true;
    }
    if (changed)
        MarkDirty(kDirtyMaterial | kDirtyRebatch);
}

void CanvasRenderer::SetIsMask(bool isMask)
{
    if (isMask == m_IsMask)
        return;
    m_IsMask = isMask;
    if (isMask)
        CreateStencilMaterials();
    else
        DestroyStencilMaterials();
    // Bit 0x80 flags the hierarchy for a rebuild, which is where entries are added, since a mask's
    // pop entry cannot come from a sync alone.
    OnTransformChanged(0x80);
    // Still needed after the call above, which never sets the material bit and may return without
    // marking anything.
    MarkDirty(kDirtyMaterial | kDirtyRebatch);
}

void CanvasRenderer::Clear()
{
    FreeVertices();
    m_Color = ColorRGBA(1, 1, 1, 1);
    // With no material there was no source to copy, so no stencil copies can exist.
    if (m_MaterialID != 0)
        DestroyStencilMaterials();
    m_MaterialID = 0;
    m_TextureID = 0;
    // 0x66D is rect, bounds, material, vertices, colour, kDirtyEvenInactive and rebatch. The
    // even-inactive bit lets the sync run on an inactive object, so that its entry also drops the
    // pointer to the freed vertices.
    MarkDirty(0x66D);
}

// Builds the two material copies of a mask from the source's stencil value s. Nesting shows in the
// numbers: s = 0 gives reference 1 and write mask 1; s = 1 gives reference 3 and write mask 2; s =
// 3 gives reference 7 and write mask 4. Without a source material no copies are made and both IDs
// stay as they were.
void CanvasRenderer::CreateStencilMaterials()
{
    Material* source = CanvasMaterialFromInstanceID(m_MaterialID);
    if (source == nullptr)
        return;
    const StencilPropertyNames& names = GetStencilPropertyNames();
    const bool hasStencil = source->HasProperty(names.stencil);
    const float stencilValue = source->GetFloat(names.stencil);
    const int s = int(stencilValue);
    // Sets the lowest clear bit of s and keeps the others, so each nesting level adds one bit to
    // those of the masks around it.
    const float combined = float(s | (s + 1));

    Material* push = Material::CreateMaterialCopy(*source, kStencilCopyHideFlags);
    if (source->HasProperty(names.stencilOp))
        push->SetFloat(names.stencilOp, 2.0f);
    // The push reads only the outer levels' bits, while the pop below reads with the combined
    // value: for s = 1 that is 1 against 3.
    if (hasStencil && source->HasProperty(names.readMask))
        push->SetFloat(names.readMask, stencilValue);
    if (hasStencil && source->HasProperty(names.writeMask))
        push->SetFloat(names.writeMask, float(s + 1));
    if (hasStencil)
        push->SetFloat(names.stencil, combined);
    m_PushMaterialID = push->GetInstanceID();

    Material* pop = Material::CreateMaterialCopy(*source, kStencilCopyHideFlags);
    pop->SetFloat(names.stencilOp, 1.0f);
    pop->SetFloat(names.colorMask, 0.0f);
    if (hasStencil && source->HasProperty(names.readMask))
        pop->SetFloat(names.readMask, combined);
    if (hasStencil && source->HasProperty(names.writeMask))
        pop->SetFloat(names.writeMask, float(s + 1));
    if (hasStencil)
        pop->SetFloat(names.stencil, combined);
    m_PopMaterialID = pop->GetInstanceID();
}

void CanvasRenderer::DestroyStencilMaterials()
{
    if (Material* push = CanvasMaterialFromInstanceID(m_PushMaterialID))
        DestroyObjectChecked(push);
    if (Material* pop = CanvasMaterialFromInstanceID(m_PopMaterialID))
        DestroyObjectChecked(pop);
    // Zeroed even if a copy was already gone, so a second call finds nothing to destroy.
    m_PushMaterialID = 0;
    m_PopMaterialID = 0;
}

// Copies the fields named by bits into one entry; the handle must have an owner. The order
// matters: matrix and bounds are refreshed before the rect, which is computed from both.
void CanvasRenderer::ApplyDirtyBits(DrawEntryHandle& handle, bool popEntry, int bits)
{
    CanvasRenderData& data = *handle.owner;
    if (handle.entryIndex < 0 || size_t(handle.entryIndex) >= data.entries.size())
        return;
    DrawEntry& entry = data.entries[size_t(handle.entryIndex)];
    // The pop entry takes the main entry's index, so the pair shares one sort index; -1 stands for
    // no main entry.
    if ((bits & kDirtySortIndex) != 0)
        entry.sortIndex = popEntry ? (m_MainHandle.owner != nullptr ? m_MainHandle.entryIndex : -1) : handle.entryIndex;
    if ((bits & kDirtyMatrix) != 0)
    {
        GameObject* gameObject = GetGameObject();
        Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
        // Goes from the element's space through world space into the canvas's, so the vertices
        // themselves stay untouched when something moves.
        if (transform != nullptr)
            MultiplyMatrices3x4(data.worldToLocal, transform->GetLocalToWorldMatrix(), entry.matrix);
    }
    if ((bits & kDirtyVertices) != 0)
    {
        entry.vertices = m_Vertices;
        entry.vertexCount = m_VertexCount;
    }
    if ((bits & kDirtyBounds) != 0)
    {
        entry.localBounds.Init();
        for (int i = 0; i < m_VertexCount; ++i)
            entry.localBounds.Encapsulate(m_Vertices[i].position);
    }
    if ((bits & kDirtyRect) != 0)
        entry.rect = CanvasSpaceRect(entry.localBounds, entry.matrix);
    if ((bits & kDirtyKind) != 0)
        entry.kind = popEntry ? kDrawEntryMaskPop : (m_IsMask ? kDrawEntryMaskPush : kDrawEntryPlain);
    if ((bits & kDirtyColor) != 0)
        entry.color = m_Color;
    if ((bits & kDirtyGroupAlpha) != 0)
    {
        GameObject* gameObject = GetGameObject();
        Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
        GameObject* canvasObject = m_Canvas != nullptr ? m_Canvas->GetGameObject() : nullptr;
        // The walk stops below the canvas's own object and starts from 1, so groups on the canvas
        // or higher are not in this value; GetInheritedAlpha covers those.
        entry.groupAlpha = GetGroupAlpha(transform, canvasObject != nullptr ? canvasObject->GetTransform() : nullptr, 1.0f);
    }
    if ((bits & kDirtyMaterial) != 0)
    {
        entry.materialID = uint32_t(popEntry ? m_PopMaterialID : (m_IsMask ? m_PushMaterialID : m_MaterialID));
        entry.textureID = uint32_t(m_TextureID);
    }
    // A move alone (rect and matrix) keeps the batches unless it asks for new ones.
    const int entryBits = bits & ~(kDirtyEvenInactive | kDirtyRebatch);
    // Rect and matrix alone (0x003) leave the batches as they are, the same with kDirtyRebatch
    // (0x403) renews them, and kDirtyRebatch by itself (0x400) does nothing because no entry field
    // changed.
    if ((entryBits & ~(kDirtyRect | kDirtyMatrix)) != 0 || (entryBits != 0 && (bits & kDirtyRebatch) != 0))
        data.batchesDirty = true;
}

void CanvasRenderer::SyncToDrawEntries()
{
    // Leaving early keeps the bits, so changes made before the renderer has an entry are not lost.
    if (m_Dirty == 0 || (m_MainHandle.owner == nullptr && m_PopHandle.owner == nullptr))
        return;
    GameObject* gameObject = GetGameObject();
    if ((gameObject == nullptr || !gameObject->IsActive()) && (m_Dirty & kDirtyEvenInactive) == 0)
        return;
    const int bits = m_Dirty;
    if (m_MainHandle.owner != nullptr)
        ApplyDirtyBits(m_MainHandle, false, bits);
    if (m_PopHandle.owner != nullptr)
        ApplyDirtyBits(m_PopHandle, true, bits);
    m_Dirty = 0;
}

void CanvasRenderer::OnTransformChanged(int mask)
{
    // The flag serves one notification and is cleared at once. When bit 0x100 is also set and the
    // canvas is not pixel perfect, only rect and matrix are marked, without kDirtyRebatch, so the
    // batches survive the move.
    if (m_MovedWithCanvas)
    {
        m_MovedWithCanvas = false;
        const bool pixelPerfect = m_Canvas != nullptr && m_Canvas->GetRenderMode() != Canvas::kWorldSpace && m_Canvas->GetPixelPerfect();
        if ((mask & 0x100) != 0 && !pixelPerfect)
        {
            MarkDirty(kDirtyRect | kDirtyMatrix);
            return;
        }
    }
    if ((mask & 0x20) != 0)
        ResolveCanvas();
    if ((mask & 0x80) != 0 && m_MainHandle.owner != nullptr)
        m_MainHandle.owner->hierarchyDirty = true;
    if ((mask & 0x0B) != 0 && m_Canvas != nullptr && m_Canvas->GetRenderMode() != Canvas::kWorldSpace && m_Canvas->GetPixelPerfect())
        if (GameObject* gameObject = GetGameObject())
            gameObject->SendMessageToComponents(kOnRectTransformDimensionsChange, MessagePayload::None());
    // A rebuild is already due and will mark everything through AttachToCanvas, so marking here
    // would be wasted.
    if (m_MainHandle.owner != nullptr && m_MainHandle.owner->hierarchyDirty)
        return;
    MarkDirty(kDirtyRect | kDirtyMatrix | kDirtyRebatch);
}

void CanvasRenderer::OnCanvasGroupChanged()
{
    MarkDirty(kDirtyGroupAlpha | kDirtyRebatch);
}
} // namespace UI

Material* CanvasMaterialFromInstanceID(int instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = ObjectFromInstanceId(instanceID);
    // The ID may belong to an object of another class, so the class is checked before the cast.
    if (object == nullptr || !IsDerivedFrom(object->GetClassID(), kClassID_Material))
        return nullptr;
    return static_cast<Material*>(object);
}

void DetachCanvasRenderers(Canvas& canvas)
{
    // Detaching changes the renderer and the manager's sets but not this list, so the loop's
    // iterators stay valid.
    for (UI::CanvasRenderer* renderer : LiveCanvasRenderers())
        if (renderer->GetCanvas() == &canvas)
            renderer->DetachFromCanvas();
}
