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
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasManager.h"

IMPLEMENT_CLASS_WITH_CALLBACKS(UI::CanvasRenderer, &UI::CanvasRenderer::InitializeClass, nullptr, nullptr)

namespace
{
// Every live renderer, so that a canvas that goes away can be forgotten by its renderers.
std::vector<UI::CanvasRenderer*>& LiveCanvasRenderers()
{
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

Material* CanvasRendererMaterialFromID(int instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = ObjectFromInstanceId(instanceID);
    if (object == nullptr || !IsDerivedFrom(object->GetClassID(), kClassID_Material))
        return nullptr;
    return static_cast<Material*>(object);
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

void MarkCanvasHierarchyDirtyUpwards(Canvas* canvas)
{
    for (; canvas != nullptr; canvas = canvas->GetParentCanvas())
        canvas->SetHierarchyDirty();
}
} // namespace

namespace UI
{
CanvasRenderer::CanvasRenderer(MemLabel label, ObjectCreationMode mode)
    : Component(label, mode), m_Color(1, 1, 1, 1), m_Vertices(nullptr), m_VertexCount(0), m_MaterialID(0), m_PushMaterialID(0),
      m_PopMaterialID(0), m_TextureID(0), m_Dirty(0), m_IsMask(false), m_MovedWithCanvas(false), m_AbsoluteDepth(-1),
      m_Canvas(nullptr)
{
    LiveCanvasRenderers().push_back(this);
}

CanvasRenderer::~CanvasRenderer()
{
    FreeVertices();
    DestroyStencilMaterials();
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->RemoveDirty(m_Canvas, *this);
    if (m_Canvas != nullptr)
    {
        m_Canvas->SetBatchesDirty();
        m_Canvas->SetHierarchyDirty();
    }
    std::vector<CanvasRenderer*>& renderers = LiveCanvasRenderers();
    auto at = std::find(renderers.begin(), renderers.end(), this);
    if (at != renderers.end())
        renderers.erase(at);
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
    if (gameObject == nullptr || !gameObject->IsActive() || m_Canvas != nullptr || (int(mode) & 1) != 0)
        return;
    ResolveCanvas();
}

void CanvasRenderer::MarkDirty(int bits)
{
    m_Dirty = uint16_t(m_Dirty | bits);
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->SetDirty(m_Canvas, *this);
}

Canvas* CanvasRenderer::ResolveCanvas()
{
    Canvas* found = FindCanvasAbove(GetGameObject());
    if (found != nullptr && !found->IsLive())
        found = nullptr;
    if (found != m_Canvas)
    {
        if (CanvasManager* manager = GetCanvasManagerPtr())
            manager->RemoveDirty(m_Canvas, *this);
        if (m_Canvas != nullptr)
            m_Canvas->SetHierarchyDirty();
        m_Canvas = found;
        MarkCanvasHierarchyDirtyUpwards(found);
        // A new canvas takes the whole state.
        MarkDirty(0x5FF);
    }
    return m_Canvas;
}

void CanvasRenderer::DetachFromCanvas()
{
    if (m_Canvas == nullptr)
        return;
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->RemoveDirty(m_Canvas, *this);
    m_Canvas = nullptr;
    m_AbsoluteDepth = -1;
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
    if (count != m_VertexCount)
    {
        FreeVertices();
        if (count != 0)
            m_Vertices = static_cast<UIVertex*>(KYREL_MALLOC_ALIGNED(GetMemoryLabel(), sizeof(UIVertex) * size_t(count), 16));
        m_VertexCount = count;
    }
    if (m_Vertices != nullptr && count != 0)
        std::memcpy(m_Vertices, source, sizeof(UIVertex) * size_t(count));
    MarkDirty(kDirtyRect | kDirtyBounds | kDirtyVertices | kDirtyRebatch);
}

void CanvasRenderer::SetMaterial(Material* material, Texture* texture)
{
    const int materialID = material != nullptr ? material->GetInstanceID() : 0;
    const int textureID = texture != nullptr ? texture->GetInstanceID() : 0;
    bool changed = false;
    if (materialID != m_MaterialID)
    {
        m_MaterialID = materialID;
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
    OnTransformChanged(0x80);
    MarkDirty(kDirtyMaterial | kDirtyRebatch);
}

void CanvasRenderer::Clear()
{
    FreeVertices();
    m_Color = ColorRGBA(1, 1, 1, 1);
    if (m_MaterialID != 0)
        DestroyStencilMaterials();
    m_MaterialID = 0;
    m_TextureID = 0;
    MarkDirty(0x66D);
}

void CanvasRenderer::CreateStencilMaterials()
{
    Material* source = CanvasRendererMaterialFromID(m_MaterialID);
    if (source == nullptr)
        return;
    const StencilPropertyNames& names = GetStencilPropertyNames();
    const bool hasStencil = source->HasProperty(names.stencil);
    const float stencilValue = source->GetFloat(names.stencil);
    const int s = int(stencilValue);
    const float combined = float(s | (s + 1));

    Material* push = Material::CreateMaterialCopy(*source, kStencilCopyHideFlags);
    if (source->HasProperty(names.stencilOp))
        push->SetFloat(names.stencilOp, 2.0f);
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
    if (Material* push = CanvasRendererMaterialFromID(m_PushMaterialID))
        DestroyObjectChecked(push);
    if (Material* pop = CanvasRendererMaterialFromID(m_PopMaterialID))
        DestroyObjectChecked(pop);
    m_PushMaterialID = 0;
    m_PopMaterialID = 0;
}

void CanvasRenderer::SyncToDrawEntries()
{
    if (m_Dirty == 0 || m_Canvas == nullptr)
        return;
    GameObject* gameObject = GetGameObject();
    if ((gameObject == nullptr || !gameObject->IsActive()) && (m_Dirty & kDirtyEvenInactive) == 0)
        return;
    // Only the rectangle and the matrix can change without new batches: a renderer that moved
    // together with its canvas keeps them.
    const int needsBatches = ~(kDirtyRect | kDirtyMatrix | kDirtyEvenInactive);
    if ((m_Dirty & needsBatches) != 0)
        m_Canvas->SetBatchesDirty();
    m_Dirty = 0;
}

void CanvasRenderer::OnTransformChanged(int mask)
{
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
    if ((mask & 0x80) != 0 && m_Canvas != nullptr)
        m_Canvas->SetHierarchyDirty();
    if ((mask & 0x0B) != 0 && m_Canvas != nullptr && m_Canvas->GetRenderMode() != Canvas::kWorldSpace && m_Canvas->GetPixelPerfect())
        if (GameObject* gameObject = GetGameObject())
            gameObject->SendMessageToComponents(kOnRectTransformDimensionsChange, MessagePayload::None());
    if (m_Canvas != nullptr && m_Canvas->GetHierarchyDirty())
        return;
    MarkDirty(kDirtyRect | kDirtyMatrix | kDirtyRebatch);
}

void CanvasRenderer::OnCanvasGroupChanged()
{
    MarkDirty(kDirtyGroupAlpha | kDirtyRebatch);
}
} // namespace UI

void DetachCanvasRenderers(Canvas& canvas)
{
    for (UI::CanvasRenderer* renderer : LiveCanvasRenderers())
        if (renderer->GetCanvas() == &canvas)
            renderer->DetachFromCanvas();
}
