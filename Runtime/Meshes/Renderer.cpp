/*
 * Keeps a renderer's registration in the RendererScene in step with its enabled state, its game
 * object and its bounds. A change that should bring it into the scene only links its node into a
 * shared circular list; UpdatePendingRenderers later drains that list and does the adding, while
 * removal happens at once. Transform, bounds and layer changes set dirty flags or patch the node
 * of a renderer already registered, and changes to materials or subset indices also mark the draw
 * facts as changed. LOD groups are reached through two function pointers that InitializeClass
 * installs.
 */
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Meshes/RendererAnimationBindings.h"
#include "Runtime/Meshes/TextMesh.h"
#include "Runtime/Rendering/LODGroup.h"
#include <algorithm>
#include "Runtime/BaseClasses/EventManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Serialize/FloatFields.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Transform/Transform.h"

IMPLEMENT_CLASS_WITH_CALLBACKS(Renderer, &Renderer::InitializeClass, &Renderer::CreateIdentityTransform, &Renderer::CleanupClass)
KYREL_REGISTER_BUILT_CLASS(Renderer)

namespace
{
// Bit of the game object's supported-messages mask for a script's "OnWillRenderObject".
const uint32_t kSupportsOnWillRenderObject = 0x10;
const int kIdentityTransformHideFlags = 13;

// An empty list is the sentinel pointing at itself both ways, so linking and unlinking never meet
// a null neighbour.
PendingRendererNode s_PendingSentinel = {&s_PendingSentinel, &s_PendingSentinel, nullptr};
PPtr<Transform> s_IdentityTransform;
// Both pointers are null until SetLODGroupSeams runs, so callers test them before use.
GetLODGroupIndexAndMaskFunction s_GetLODGroupIndexAndMask = nullptr;
RemoveFromLODGroupFunction s_RemoveFromLODGroup = nullptr;

// Moves the node to the front from wherever it is linked, including the private batch in
// UpdatePendingRenderers. Because nodes enter at the front, queuing A and then B registers B
// first.
void PushFrontPending(PendingRendererNode& node)
{
    if (s_PendingSentinel.next == &node)
        return;
    if (node.IsLinked())
        node.Unlink();
    node.prev = &s_PendingSentinel;
    node.next = s_PendingSentinel.next;
    s_PendingSentinel.next->prev = &node;
    s_PendingSentinel.next = &node;
}

void InvokeRendererEvent(Object* object, int kind)
{
    if (EventManager* events = GetEventManagerPtr())
        events->InvokeObjectEvent(object, kind);
}

void HandleRendererTransformChanged(Object* receiver, int, const MessagePayload&)
{
    static_cast<Renderer*>(receiver)->TransformChanged();
}

void HandleRendererLayersChanged(Object* receiver, int, const MessagePayload&)
{
    static_cast<Renderer*>(receiver)->LayerChanged();
}

} // namespace

// Needs no list head: it joins the two neighbours, whichever list they belong to. Null pointers
// mark the node as unlinked, so a second call returns early and does no harm.
void PendingRendererNode::Unlink()
{
    if (prev == nullptr)
        return;
    prev->next = next;
    next->prev = prev;
    prev = nullptr;
    next = nullptr;
}

Renderer::Renderer(RendererType type, MemLabel label, ObjectCreationMode mode)
    : Component(label, mode),
      BaseRenderer(type),
      m_SceneHandle(kInvalidSceneHandle),
      m_Materials(label),
      m_SubsetIndices(label),
      m_LODGroup(nullptr),
      m_PropertyBlock(nullptr),
      m_Enabled(true),
      m_IsRenderable(true),
      m_UseLightProbes(false),
      m_LastLightProbeTetIndex(-1),
      m_SortingLayerID(0),
      m_SortingOrder(0),
      m_SortingLayerValue(0)
{
    // The drain loop gets from a linked node back to its renderer through this pointer.
    m_PendingNode.owner = this;
}

Renderer::~Renderer()
{
    delete m_PropertyBlock;
    m_PropertyBlock = nullptr;
    // m_CustomProperties points at the same block and does not own it, so it is cleared rather
    // than deleted.
    m_CustomProperties = nullptr;
    // The group keeps the renderer in its cached list, so it must drop that entry before this
    // object is gone.
    if (m_LODGroup != nullptr && s_RemoveFromLODGroup != nullptr)
        s_RemoveFromLODGroup(*m_LODGroup, *this);
    m_PendingNode.Unlink();
    // Destroyed without a deactivation first (a deleted object): leave no node behind that
    // names this renderer.
    if (RendererScene* scene = GetRendererScenePtr())
    {
        // Goes straight to the scene rather than through RemoveFromScene, which could send the
        // invisible message from an object being destroyed.
        if (m_SceneHandle != kInvalidSceneHandle)
            scene->RemoveRenderer(m_SceneHandle);
        m_SceneHandle = kInvalidSceneHandle;
        scene->RendererDestroyed(*this);
    }
}

void Renderer::InitializeClass()
{
    RegisterMessageHandler(kClassID, kOnTransformChanged, &HandleRendererTransformChanged, kMessageArgInt);
    RegisterMessageHandler(kClassID, kOnLayersChanged, &HandleRendererLayersChanged, kMessageArgNone);
    RegisterRendererInternalCalls();
    RegisterRendererAnimationBindings();
    // The LOD code receives plain function pointers here; the lambdas capture nothing, which is
    // what lets them convert. The hooks read and set a renderer's group, while the seams let a
    // renderer query its group and leave it.
    LODGroupRendererHooks& lodHooks = GetLODGroupRendererHooks();
    lodHooks.getGroup = [](Object& renderer) { return static_cast<Renderer&>(renderer).GetLODGroup(); };
    lodHooks.setGroup = [](Object& renderer, LODGroup* group) { static_cast<Renderer&>(renderer).SetLODGroup(group); };
    SetLODGroupSeams([](LODGroup& group, const Renderer& renderer, uint32_t* index, uint32_t* mask) {
        group.GetLODGroupIndexAndMask(&renderer, index, mask);
    }, [](LODGroup& group, Renderer& renderer) { group.RemoveFromCachedRenderers(renderer); });
}

void Renderer::CreateIdentityTransform()
{
    // Creates the Transform that GetRenderTransform falls back to for a renderer with subset
    // indices but no batch root. If creation fails the pointer stays null, a case
    // UpdateTransformInfo handles.
    GameObject* gameObject = CreateGameObjectWithComponents("", true, kIdentityTransformHideFlags, "Transform", nullptr);
    s_IdentityTransform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}

void Renderer::CleanupClass()
{
    UnregisterRendererAnimationBindings();
    s_IdentityTransform = PPtr<Transform>();
}

Transform* Renderer::GetIdentityTransform()
{
    return s_IdentityTransform.Get();
}

// The order of the calls is the stored order of the fields, so a field can't be moved without
// changing the format.
template<class TransferFunction>
void Renderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Enabled, "m_Enabled", kHideInEditorMask);
    transfer.Transfer(m_CastShadows, "m_CastShadows");
    transfer.Transfer(m_ReceiveShadows, "m_ReceiveShadows");
    transfer.Transfer(m_LightmapIndex, "m_LightmapIndex", 0x800001);
    TransferVectorField(transfer, "m_LightmapTilingOffset", m_LightmapTilingOffset, 0x800001);
    transfer.Transfer(m_Materials, "m_Materials");
    transfer.Transfer(m_SubsetIndices, "m_SubsetIndices", kHideInEditorMask);
    transfer.Transfer(m_StaticBatchRoot, "m_StaticBatchRoot", kHideInEditorMask);
    transfer.Transfer(m_UseLightProbes, "m_UseLightProbes");
    transfer.Align();
    transfer.Transfer(m_LightProbeAnchor, "m_LightProbeAnchor");
    transfer.Align();
    transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", kHideInEditorMask);
    transfer.Transfer(m_SortingOrder, "m_SortingOrder", kHideInEditorMask);
    transfer.Align();
    if constexpr (TransferFunction::kIsReading)
        m_SortingLayerValue = int16_t(SortingLayerValueFromUniqueId(m_SortingLayerID));
    // Reading and remapping write the material slots and subset indices directly.
    if constexpr (!TransferFunction::kIsWriting)
        MarkDrawFactsChanged();
}

IMPLEMENT_OBJECT_SERIALIZE(Renderer)

void Renderer::AwakeAfterLoad(AwakeMode mode)
{
    Component::AwakeAfterLoad(mode);
    MarkDrawFactsChanged();
    // When this bit of the mode is clear, the scene state is brought in line at once, so a
    // renderer that should no longer be drawn leaves without waiting for the pending pass.
    if ((int(mode) & 1) == 0)
        SetRenderable(m_IsRenderable);
    GameObject* gameObject = GetGameObject();
    // An active object is queued even if it is already in the scene, so the next pass refreshes
    // its node from the loaded values. UpdateSceneRegistration still checks the enabled state.
    SetPendingSceneUpdate(gameObject != nullptr && gameObject->IsActive());
    // The sort key is not stored, so it is rebuilt from the loaded order and layer.
    UpdateSortKey();
}

void Renderer::CheckConsistency()
{
    Component::CheckConsistency();
    MatchSubsetIndicesToMaterials();
}

void Renderer::ResetWithDefaults()
{
    SetMaterialCount(1);
}

void Renderer::SupportedMessagesChanged(uint32_t mask)
{
    // Outside the scene there is no node to patch; RefreshSceneNode reads the same mask when the
    // renderer is added.
    if (IsInScene())
        GetRendererScene().GetNode(m_SceneHandle).needsCullCallback = (mask & kSupportsOnWillRenderObject) != 0 ? 1 : 0;
}

void Renderer::Deactivate(int)
{
    RemoveFromScene();
    m_PendingNode.Unlink();
}

void Renderer::RendererBecameVisible()
{
    m_Visible = 1;
    // The event comes before the message here and after it in RendererBecameInvisible, so event
    // listeners enclose the scripts' visible period. Both methods set m_Visible first, so handlers
    // already see the new state.
    InvokeRendererEvent(this, kBecameVisibleEvent);
    SendMessage(kOnBecameVisible, MessagePayload::Int(0));
}

void Renderer::RendererBecameInvisible()
{
    m_Visible = 0;
    SendMessage(kOnBecameInvisible, MessagePayload::Int(0));
    InvokeRendererEvent(this, kBecameInvisibleEvent);
}

int Renderer::GetLayer() const
{
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr ? int(gameObject->GetLayer()) : 0;
}

Transform* Renderer::GetRenderTransform() const
{
    // Subset indices mean the renderer draws from a combined mesh, whose vertices lie in the space
    // of the batch root instead of its own transform. Without a root the identity transform stands
    // for world space.
    if (!m_SubsetIndices.empty())
    {
        if (Transform* root = m_StaticBatchRoot.Get())
            return root;
        return GetIdentityTransform();
    }
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}

void Renderer::UpdateTransformInfo()
{
    Transform* transform = GetRenderTransform();
    if (m_TransformDirty)
    {
        m_InverseScale = 1.0f;
        // Without a transform (no identity transform made yet, or no game object) the
        // renderer draws at the origin.
        if (transform != nullptr)
            m_TransformType = transform->CalculateLocalToWorldMatrix(m_WorldMatrix);
        else
        {
            m_WorldMatrix.SetIdentity();
            m_TransformType = kNoScaleTransform;
        }
    }
    if (m_BoundsDirty)
        UpdateLocalAABB();
    // The world box is taken here, while the local box is still unscaled and the matrix has not
    // yet been replaced by the one from the scale split below.
    m_WorldAABB = TransformAABBByMatrix(m_LocalAABB, m_WorldMatrix);
    if (m_TransformType != kNoScaleTransform && transform != nullptr)
    {
        Matrix4x4f scale;
        float uniformScale = 1.0f;
        const int type = transform->CalculateTransformMatrixWithScale(m_WorldMatrix, scale, uniformScale);
        // With a uniform scale of 2 the inverse is 0.5.
        m_InverseScale = 1.0f / uniformScale;
        if ((type & kNonUniformScaleTransform) != 0)
        {
            // The local box is worked out afresh before the scale is applied. Scaling the box left
            // by an earlier call would apply the scale twice: a factor of 2 would grow it by 4.
            UpdateLocalAABB();
            m_LocalAABB = TransformAABBByMatrix(m_LocalAABB, scale);
        }
    }
}

bool Renderer::ShouldBeInScene() const
{
    if (!m_Enabled || !m_IsRenderable)
        return false;
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr && gameObject->IsActive();
}

void Renderer::SetRenderable(bool renderable)
{
    m_IsRenderable = renderable;
    const bool should = ShouldBeInScene();
    // Already in the wanted state. A renderer that is queued and then disabled also returns here
    // and stays queued; UpdateSceneRegistration asks ShouldBeInScene again and does not add it.
    if (should == IsInScene())
        return;
    if (!should)
    {
        RemoveFromScene();
        m_PendingNode.Unlink();
        InvokeRendererEvent(this, kBecameInvisibleEvent);
    }
    else if (!m_PendingNode.IsLinked())
        PushFrontPending(m_PendingNode);
}

void Renderer::SetEnabled(bool enabled)
{
    m_Enabled = enabled;
    // Runs the scene check again with the renderable flag unchanged, since ShouldBeInScene
    // combines both flags.
    SetRenderable(m_IsRenderable);
}

void Renderer::SetPendingSceneUpdate(bool pending)
{
    if (pending && !m_PendingNode.IsLinked())
        PushFrontPending(m_PendingNode);
    else if (!pending && m_PendingNode.IsLinked())
        m_PendingNode.Unlink();
}

void Renderer::UpdateSceneRegistration()
{
    if (!ShouldBeInScene())
    {
        RemoveFromScene();
        return;
    }
    RendererScene* scene = GetRendererScenePtr();
    if (scene == nullptr)
        return;
    // Adding only when there is no handle lets the same path serve a renderer that is already
    // registered, which then just has its node refreshed.
    if (m_SceneHandle == kInvalidSceneHandle)
        m_SceneHandle = scene->AddRenderer(*this);
    RefreshSceneNode();
}

void Renderer::RefreshSceneNode()
{
    if (!IsInScene())
        return;
    RendererScene& scene = GetRendererScene();
    AABB bounds;
    GetWorldAABB(bounds);
    scene.SetNodeBounds(m_SceneHandle, bounds);
    SceneNode& node = scene.GetNode(m_SceneHandle);
    // Cleared only after the new bounds are stored, so the node no longer counts as needing them.
    node.dirtyBounds = 0;
    GameObject* gameObject = GetGameObject();
    node.needsCullCallback = gameObject != nullptr && (gameObject->GetSupportedMessages() & kSupportsOnWillRenderObject) != 0;
    node.layer = GetLayer();
    UpdateSceneNodeLOD();
}

void Renderer::UpdateSceneNodeLOD()
{
    if (!IsInScene())
        return;
    SceneNode& node = GetRendererScene().GetNode(m_SceneHandle);
    // Zeroed first so that a renderer that has left its group does not keep the old index and
    // mask.
    node.lodGroupIndex = 0;
    node.lodMask = 0;
    if (m_LODGroup != nullptr && s_GetLODGroupIndexAndMask != nullptr)
        s_GetLODGroupIndexAndMask(*m_LODGroup, *this, &node.lodGroupIndex, &node.lodMask);
}

void Renderer::RemoveFromScene()
{
    if (!IsInScene())
        return;
    const bool wasVisible = m_Visible != 0;
    if (RendererScene* scene = GetRendererScenePtr())
        scene->RemoveRenderer(m_SceneHandle);
    // The handle is dropped before the message goes out, so a script that disables or removes this
    // renderer in reply finds it already out of the scene and does not remove it twice.
    m_SceneHandle = kInvalidSceneHandle;
    if (wasVisible)
        RendererBecameInvisible();
}

void Renderer::BoundsChanged()
{
    // Only flags are set; the boxes are worked out later by UpdateTransformInfo, so many changes
    // between two uses cost one update.
    m_BoundsDirty = 1;
    if (IsInScene())
        GetRendererScene().SetDirtyBounds(m_SceneHandle);
}

void Renderer::TransformChanged()
{
    m_TransformDirty = 1;
    BoundsChanged();
}

void Renderer::LayerChanged()
{
    if (IsInScene())
        GetRendererScene().GetNode(m_SceneHandle).layer = GetLayer();
}

void Renderer::SetMaterialCount(int count)
{
    // A negative or unchanged count does nothing, so setting the same count again does not dirty
    // the draw facts or bounds.
    if (count < 0 || size_t(count) == m_Materials.size())
        return;
    m_Materials.resize(size_t(count));
    MarkDrawFactsChanged();
    MatchSubsetIndicesToMaterials();
    BoundsChanged();
}

void Renderer::MatchSubsetIndicesToMaterials()
{
    // An empty table stays empty, because having entries is what switches GetRenderTransform to
    // the batch root.
    if (m_SubsetIndices.empty() || m_SubsetIndices.size() == m_Materials.size())
        return;
    const size_t oldSize = m_SubsetIndices.size();
    m_SubsetIndices.resize(m_Materials.size());
    // Added slots draw the subset of their own number. With indices {5, 6} and 4 materials the
    // table becomes {5, 6, 2, 3}; with 1 material it is cut to {5}.
    for (size_t i = oldSize; i < m_SubsetIndices.size(); i++)
        m_SubsetIndices[i] = uint32_t(i);
    MarkDrawFactsChanged();
    BoundsChanged();
}

void Renderer::SetSubsetIndex(int slot, int subset)
{
    if (m_SubsetIndices.empty())
    {
        // The first use starts from each slot drawing its own subset, so the other slots keep
        // their meaning. With 3 materials, setting slot 1 to 7 gives {0, 7, 2}.
        m_SubsetIndices.resize(m_Materials.size());
        for (size_t i = 0; i < m_SubsetIndices.size(); i++)
            m_SubsetIndices[i] = uint32_t(i);
    }
    if (slot >= 0 && size_t(slot) < m_SubsetIndices.size())
        m_SubsetIndices[size_t(slot)] = uint32_t(subset);
    MarkDrawFactsChanged();
    BoundsChanged();
}

void Renderer::ClearSubsetIndices()
{
    m_SubsetIndices.clear_dealloc();
    MarkDrawFactsChanged();
    // With the table gone GetRenderTransform returns to the object's own transform, and the
    // renderer again uses its own mesh subsets.
    BoundsChanged();
}

void Renderer::SetStaticBatchRoot(Transform* root)
{
    m_StaticBatchRoot = root;
    MarkDrawFactsChanged();
    // The root can be the transform used for drawing, so changing it makes the world matrix stale
    // just as moving the object would.
    TransformChanged();
}

Material* Renderer::GetInstantiatedMaterial(int slot, bool quiet)
{
    Material* material = slot >= 0 && size_t(slot) < m_Materials.size() ? m_Materials[size_t(slot)].Get() : nullptr;
    Material* instantiated = Material::GetInstantiatedMaterial(material, this, quiet);
    if (instantiated != material)
    {
        // The array grows only when the slot lies past its end: with 1 material, slot 2 resizes it
        // to 3 and leaves slot 1 unset. A slot already in range keeps the count.
        SetMaterialCount(std::max(GetMaterialCount(), slot + 1));
        m_Materials[size_t(slot)] = PPtr<Material>(instantiated);
        MarkDrawFactsChanged();
    }
    return instantiated;
}

MaterialPropertyBlock& Renderer::GetOrCreatePropertyBlock()
{
    if (m_PropertyBlock == nullptr)
    {
        m_PropertyBlock = new MaterialPropertyBlock();
        // Created on first use, so a renderer without custom properties carries no block. The
        // renderer owns it, and the reference returned is valid until the renderer is destroyed.
        m_CustomProperties = m_PropertyBlock;
        MarkDrawFactsChanged();
    }
    return *m_PropertyBlock;
}

Vector3f Renderer::GetLightProbeInterpolationPosition(const Vector3f& defaultPoint) const
{
    if (Transform* anchor = m_LightProbeAnchor.Get())
        return anchor->GetPosition();
    return defaultPoint;
}

int Renderer::GetSortingLayerID() const
{
    // Value 0 maps to ID 0 without a lookup.
    if (m_SortingLayerValue == 0)
        return 0;
    return int(SortingLayerUniqueIdFromValue(m_SortingLayerValue));
}

void Renderer::SetSortingLayerValue(int16_t value)
{
    m_SortingLayerValue = value;
    UpdateSortKey();
}

void Renderer::SetSortingOrder(int16_t order)
{
    if (order == m_SortingOrder)
        return;
    m_SortingOrder = order;
    UpdateSortKey();
}

void Renderer::UpdateSortKey()
{
    // The order fills the upper 16 bits and the layer value the lower 16. Order 1 with layer value
    // 2 gives 65538; order -1 with layer value 3 gives 0xFFFF0003. Going through uint16_t keeps a
    // negative layer value from spreading its sign bits over the order.
    m_SortKey = (uint32_t(uint16_t(m_SortingOrder)) << 16) | (uint32_t(uint16_t(m_SortingLayerValue)) & 0xFFFFu);
}

void UpdatePendingRenderers()
{
    // Texts set this frame change their meshes' bounds, which queues their renderers.
    ApplyPendingTextMeshes();
    // The list is taken whole first: a registration may send messages whose scripts enable,
    // disable or destroy other renderers. Those leave this batch by unlinking themselves, and
    // renderers queued meanwhile wait in the fresh list for the next pass.
    if (s_PendingSentinel.next == &s_PendingSentinel)
        return;
    PendingRendererNode batch;
    batch.next = s_PendingSentinel.next;
    batch.prev = s_PendingSentinel.prev;
    // The outer nodes must point at the local head instead of the sentinel, or unlinking one of
    // them would alter the fresh list and leave the batch pointing at it.
    batch.next->prev = &batch;
    batch.prev->next = &batch;
    s_PendingSentinel.next = &s_PendingSentinel;
    s_PendingSentinel.prev = &s_PendingSentinel;
    while (batch.next != &batch)
    {
        PendingRendererNode* node = batch.next;
        // Unlinked before the registration so that the renderer can queue itself again during it.
        // The loop reads batch.next afresh each time, because a script may have removed the node
        // that would have been next.
        node->Unlink();
        node->owner->UpdateSceneRegistration();
    }
}

// Drops the queue without registering anyone. The nodes belong to their renderers, so they are
// only unlinked, and a later Unlink from a destructor finds nothing to do.
void DestroyPendingRendererList()
{
    while (s_PendingSentinel.next != &s_PendingSentinel)
        s_PendingSentinel.next->Unlink();
}

// Walks the whole list, so the cost grows with its length. Nodes already taken into a running
// batch are not counted.
int GetPendingRendererCount()
{
    int count = 0;
    for (PendingRendererNode* node = s_PendingSentinel.next; node != &s_PendingSentinel; node = node->next)
        count++;
    return count;
}

Renderer* GetFirstPendingRenderer()
{
    return s_PendingSentinel.next != &s_PendingSentinel ? s_PendingSentinel.next->owner : nullptr;
}

void SetLODGroupSeams(GetLODGroupIndexAndMaskFunction getIndexAndMask, RemoveFromLODGroupFunction remove)
{
    s_GetLODGroupIndexAndMask = getIndexAndMask;
    s_RemoveFromLODGroup = remove;
}
