#include "Runtime/Rendering/RendererScene.h"
#include <algorithm>
#include <new>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Rendering/ShadowCasterTable.h"
#include "substitutes/occlusionkit/OcclusionKit.h"

namespace
{
RendererScene* s_RendererScene = nullptr;
GetSceneOcclusionSourceFunction s_GetSceneOcclusionSource = nullptr;

SceneNode MakeSceneNode(BaseRenderer* renderer, int layer)
{
    SceneNode node;
    node.renderer = renderer;
    node.layer = layer;
    node.occlusionSlot = -1;
    node.lodGroupIndex = 0;
    node.lodMask = 0;
    node.needsCullCallback = 0;
    node.dirtyBounds = 0;
    node.removalPending = 0;
    return node;
}
} // namespace

void SetSceneOcclusionSourceFunction(GetSceneOcclusionSourceFunction function)
{
    s_GetSceneOcclusionSource = function;
}

IntermediateRenderers::IntermediateRenderers() : m_Nodes(kMemDynamicArray), m_Bounds(kMemDynamicArray)
{
}

IntermediateRenderers::~IntermediateRenderers()
{
    Truncate(0);
}

void IntermediateRenderers::Add(BaseRenderer* renderer, int layer, const AABB& bounds)
{
    m_Nodes.push_back(MakeSceneNode(renderer, layer));
    m_Bounds.push_back(bounds);
}

void IntermediateRenderers::Truncate(size_t size)
{
    if (size >= m_Nodes.size())
        return;
    for (size_t i = size; i < m_Nodes.size(); i++)
        delete m_Nodes[i].renderer;
    m_Nodes.resize(size);
    m_Bounds.resize(size);
}

RendererScene::RendererScene()
    : m_ShadowCasterTable(new ShadowCasterTable()),
      m_PendingRemovals(kMemDynamicArray),
      m_Nodes(kMemDynamicArray),
      m_Bounds(kMemDynamicArray),
      m_Transforms(kMemDynamicArray),
      m_TransformCopied(kMemDynamicArray),
      m_Visibility(kMemDynamicArray),
      m_CasterFactsKept(kMemDynamicArray),
      m_DirtyBounds(kMemDynamicArray),
      m_OcclusionQuery(nullptr),
      m_OcclusionQueryBlock(nullptr),
      m_PortalStates(nullptr),
      m_OcclusionData(nullptr),
      m_StaticNodeCount(0),
      m_PortalCount(0),
      m_LockCount(0),
      m_OcclusionRefreshNeeded(false)
{
}

RendererScene::~RendererScene()
{
    ClearIntermediateRenderers();
    CleanupOcclusion();
    delete m_ShadowCasterTable;
}

SceneHandle RendererScene::AddRenderer(BaseRenderer& renderer)
{
    if (m_LockCount != 0)
        return kInvalidSceneHandle;
    AABB bounds;
    renderer.GetWorldAABB(bounds);
    // A renderer removed during a cull keeps its marked node until the removals are applied;
    // coming back before that takes the same node again, so it is never in two nodes.
    for (int32_t handle : m_PendingRemovals)
    {
        if (handle < 0 || size_t(handle) >= m_Nodes.size())
            continue;
        SceneNode& node = m_Nodes[size_t(handle)];
        if (node.removalPending && node.renderer == &renderer)
        {
            node.removalPending = 0;
            node.layer = renderer.GetLayer();
            m_Bounds[size_t(handle)] = bounds;
            CopyTransform(size_t(handle), renderer);
            m_Visibility[size_t(handle)] = 0;
            m_CasterFactsKept[size_t(handle)] = 0;
            return handle;
        }
    }
    return AddRendererNode(&renderer, renderer.GetLayer(), bounds);
}

SceneHandle RendererScene::AddRendererNode(BaseRenderer* renderer, int layer, const AABB& bounds)
{
    const SceneHandle handle = SceneHandle(m_Nodes.size());
    m_Nodes.push_back(MakeSceneNode(renderer, layer));
    m_Bounds.push_back(bounds);
    m_Transforms.push_back(SceneNodeTransform());
    m_TransformCopied.push_back(0);
    m_Visibility.push_back(0);
    m_CasterFactsKept.push_back(0);
    if (renderer != nullptr)
        CopyTransform(size_t(handle), *renderer);
    return handle;
}

void RendererScene::CopyTransform(size_t index, const BaseRenderer& renderer)
{
    // A renderer whose transform data is out of date is read by culling itself.
    if (renderer.IsTransformDirty() || renderer.IsBoundsDirty())
    {
        m_TransformCopied[index] = 0;
        return;
    }
    SceneNodeTransform& transform = m_Transforms[index];
    transform.worldMatrix = renderer.GetWorldMatrix();
    transform.localAABB = renderer.GetLocalAABB();
    transform.inverseScale = renderer.GetInverseScale();
    transform.transformType = renderer.GetTransformType();
    m_TransformCopied[index] = 1;
}

void RendererScene::SetNodeBounds(SceneHandle handle, const AABB& bounds)
{
    m_Bounds[size_t(handle)] = bounds;
    m_TransformCopied[size_t(handle)] = 0;
    m_CasterFactsKept[size_t(handle)] = 0;
}

void RendererScene::ForgetCasterFacts(SceneHandle handle, const BaseRenderer* renderer)
{
    if (handle >= 0 && size_t(handle) < m_Nodes.size() && m_Nodes[size_t(handle)].renderer == renderer)
        m_CasterFactsKept[size_t(handle)] = 0;
}

void RendererScene::ForgetAllCasterFacts()
{
    std::fill(m_CasterFactsKept.begin(), m_CasterFactsKept.end(), uint8_t(0));
}

BaseRenderer* RendererScene::RemoveRenderer(SceneHandle handle)
{
    if (handle < 0 || size_t(handle) >= m_Nodes.size())
    {
        ErrorString("Invalid SceneHandle");
        return nullptr;
    }
    SceneNode& node = m_Nodes[size_t(handle)];
    BaseRenderer* renderer = node.renderer;
    m_CasterFactsKept[size_t(handle)] = 0;
    if (m_LockCount != 0)
    {
        // A second removal of the same node while locked would, once applied, remove
        // whichever node had moved into the slot by then.
        if (node.removalPending)
            return renderer;
        node.removalPending = 1;
        m_PendingRemovals.push_back(handle);
        return renderer;
    }

    if (handle < m_StaticNodeCount)
    {
        m_Visibility[size_t(handle)] = 0;
        node.renderer = nullptr;
        node.dirtyBounds = 0;
        node.removalPending = 0;
        return renderer;
    }

    const size_t last = m_Nodes.size() - 1;
    if (size_t(handle) != last)
    {
        // The last node moves into the gap whatever it holds: a node without a renderer is
        // examined again by the caller that packs them (CleanupOcclusion).
        const SceneNode moved = m_Nodes[last];
        m_Nodes[size_t(handle)] = moved;
        m_Bounds[size_t(handle)] = m_Bounds[last];
        m_Transforms[size_t(handle)] = m_Transforms[last];
        m_TransformCopied[size_t(handle)] = m_TransformCopied[last];
        m_Visibility[size_t(handle)] = m_Visibility[last];
        // The moved node's kept facts are at its old index.
        m_CasterFactsKept[size_t(handle)] = 0;
        if (moved.dirtyBounds)
            m_DirtyBounds.push_back(handle);
        if (moved.removalPending)
        {
            // Its renderer already counts itself out of the scene (and may be gone): the
            // queued removal follows the node to its new index instead.
            m_PendingRemovals.push_back(handle);
        }
        else if (moved.renderer != nullptr)
            moved.renderer->SetSceneHandle(handle);
    }
    m_Nodes.pop_back();
    m_Bounds.pop_back();
    m_Transforms.pop_back();
    m_TransformCopied.pop_back();
    m_Visibility.pop_back();
    m_CasterFactsKept.pop_back();
    return renderer;
}

void RendererScene::RendererDestroyed(BaseRenderer& renderer)
{
    for (int32_t handle : m_PendingRemovals)
    {
        if (handle < 0 || size_t(handle) >= m_Nodes.size())
            continue;
        SceneNode& node = m_Nodes[size_t(handle)];
        if (node.removalPending && node.renderer == &renderer)
            node.renderer = nullptr;
    }
}

void RendererScene::SetDirtyBounds(SceneHandle handle)
{
    SceneNode& node = m_Nodes[size_t(handle)];
    m_CasterFactsKept[size_t(handle)] = 0;
    if (node.dirtyBounds)
        return;
    // Renderer refreshes clear the flag but leave their handle in the list, and only culling
    // empties it: without cameras it would grow every frame. Entries whose node is no longer
    // dirty are dropped once the list outgrows the scene.
    if (m_DirtyBounds.size() >= 2 * m_Nodes.size() + 64)
    {
        size_t kept = 0;
        for (int32_t queued : m_DirtyBounds)
        {
            if (queued >= 0 && size_t(queued) < m_Nodes.size() && m_Nodes[size_t(queued)].dirtyBounds)
                m_DirtyBounds[kept++] = queued;
        }
        m_DirtyBounds.resize(kept);
    }
    node.dirtyBounds = 1;
    m_DirtyBounds.push_back(handle);
}

void RendererScene::UpdateDirtyBounds()
{
    for (int32_t handle : m_DirtyBounds)
    {
        if (handle < 0 || size_t(handle) >= m_Nodes.size())
            continue;
        SceneNode& node = m_Nodes[size_t(handle)];
        if (!node.dirtyBounds)
            continue;
        node.dirtyBounds = 0;
        // A node waiting for removal may hold a renderer that is already gone.
        if (node.renderer != nullptr && !node.removalPending)
        {
            node.renderer->GetWorldAABB(m_Bounds[size_t(handle)]);
            CopyTransform(size_t(handle), *node.renderer);
            m_CasterFactsKept[size_t(handle)] = 0;
        }
    }
    m_DirtyBounds.clear_dealloc();
}

void RendererScene::NotifyVisible(const CullIndexList* lists)
{
    // Only nodes of these lists can hold exactly 1 once they are marked (earlier culls
    // notified theirs); when the lists are in ascending node order (the occlusion kit may hand
    // static objects in its own order), walking them visits the same nodes in the same order as
    // walking the whole array. The marking pass checks the order.
    bool ascending = true;
    // Whether any node now holds exactly 1: without one no callback is due (the common case
    // of a later cull over nodes an earlier one notified) and the walks are skipped.
    bool due = false;
    for (int list = 0; list < 2; list++)
    {
        const int32_t* indices = lists[list].indices;
        uint8_t* visibility = m_Visibility.data() + (list == 0 ? 0 : m_StaticNodeCount);
        int32_t previous = -1;
        for (int i = 0; i < lists[list].size; i++)
        {
            const int32_t index = indices[i];
            const uint8_t marked = uint8_t(visibility[index] | kVisibleThisFrame);
            visibility[index] = marked;
            due |= marked == kVisibleThisFrame;
            ascending &= index > previous;
            previous = index;
        }
    }
    NotifyMarkedVisible(lists, due, ascending);
}

void RendererScene::NotifyMarkedVisible(const CullIndexList* lists, bool due, bool ascending)
{
    if (!due)
        return;

    m_LockCount++;
    // The callbacks may mark nodes for removal but never reorder them: the scene is locked.
    if (!ascending)
    {
        for (size_t i = 0; i < m_Nodes.size(); i++)
        {
            const SceneNode& node = m_Nodes[i];
            if (m_Visibility[i] != kVisibleThisFrame || node.renderer == nullptr || node.removalPending)
                continue;
            node.renderer->RendererBecameVisible();
            m_Visibility[i] |= kBecameVisibleSent;
        }
        m_LockCount--;
        return;
    }
    for (int list = 0; list < 2; list++)
    {
        const int base = list == 0 ? 0 : m_StaticNodeCount;
        for (int i = 0; i < lists[list].size; i++)
        {
            const size_t index = size_t(base + lists[list].indices[i]);
            if (m_Visibility[index] != kVisibleThisFrame)
                continue;
            const SceneNode& node = m_Nodes[index];
            if (node.renderer == nullptr || node.removalPending)
                continue;
            node.renderer->RendererBecameVisible();
            m_Visibility[index] |= kBecameVisibleSent;
        }
    }
    m_LockCount--;
}

void RendererScene::NotifyInvisible()
{
    for (size_t i = 0; i < m_Nodes.size(); i++)
    {
        const uint8_t byte = m_Visibility[i];
        const SceneNode& node = m_Nodes[i];
        // A node waiting for removal may hold a renderer destroyed since it was marked.
        if (byte == kVisibleLastFrame && node.renderer != nullptr && !node.removalPending)
            node.renderer->RendererBecameInvisible();
        m_Visibility[i] = uint8_t((m_Visibility[i] & kVisibleThisFrame) << 1);
    }
}

void RendererScene::ApplyPendingRemovals()
{
    if (m_PendingRemovals.empty() || m_LockCount != 0)
        return;
    DynamicArray<int32_t> pending(std::move(m_PendingRemovals));
    m_PendingRemovals = DynamicArray<int32_t>(kMemDynamicArray);
    std::sort(pending.begin(), pending.end());
    // From the highest index down: every marked node's current index is in the list, so the
    // last node that fills a freed slot is never a marked one. Stale and repeated entries
    // find an unmarked node and are skipped.
    for (size_t i = pending.size(); i-- > 0;)
    {
        const int32_t handle = pending[i];
        if (handle < 0 || size_t(handle) >= m_Nodes.size() || !m_Nodes[size_t(handle)].removalPending)
            continue;
        m_Nodes[size_t(handle)].removalPending = 0;
        RemoveRenderer(handle);
    }
}

void RendererScene::RefreshOcclusionIfNeeded()
{
    if (!m_OcclusionRefreshNeeded)
        return;
    m_OcclusionRefreshNeeded = false;
    InitializeOcclusion();
}

void RendererScene::InvalidateOcclusion()
{
    CleanupOcclusion();
    m_OcclusionRefreshNeeded = true;
}

void RendererScene::CleanupOcclusion()
{
    IOcclusionKit* kit = GetOcclusionKit();
    m_OcclusionData = nullptr;
    if (m_OcclusionQuery != nullptr && kit != nullptr)
        kit->DestroyQuery(m_OcclusionQuery);
    m_OcclusionQuery = nullptr;
    ::operator delete(m_OcclusionQueryBlock);
    m_OcclusionQueryBlock = nullptr;
    delete[] m_PortalStates;
    m_PortalStates = nullptr;
    m_PortalCount = 0;
    m_StaticNodeCount = 0;
    for (SceneNode& node : m_Nodes)
        node.occlusionSlot = -1;
    // Pack away the slots of occlusion objects that lost their renderer. A locked scene would
    // only queue these; no caller cleans up during a cull.
    if (m_LockCount != 0)
        return;
    for (size_t i = 0; i < m_Nodes.size();)
    {
        if (m_Nodes[i].renderer == nullptr)
            RemoveRenderer(SceneHandle(i));
        else
            i++;
    }
}

void RendererScene::SwapNodes(int a, int b)
{
    std::swap(m_Nodes[size_t(a)], m_Nodes[size_t(b)]);
    std::swap(m_Bounds[size_t(a)], m_Bounds[size_t(b)]);
    std::swap(m_Transforms[size_t(a)], m_Transforms[size_t(b)]);
    std::swap(m_TransformCopied[size_t(a)], m_TransformCopied[size_t(b)]);
    std::swap(m_Visibility[size_t(a)], m_Visibility[size_t(b)]);
    // Kept facts stay at the index they were kept for.
    m_CasterFactsKept[size_t(a)] = m_CasterFactsKept[size_t(b)] = 0;
    const int moved[2] = {a, b};
    for (int index : moved)
    {
        SceneNode& node = m_Nodes[size_t(index)];
        if (node.renderer != nullptr && !node.removalPending)
            node.renderer->SetSceneHandle(index);
    }
}

void RendererScene::InitializeOcclusion()
{
    // Removals still queued from off-screen cameras are applied first, so that no marked node
    // (whose renderer may be gone) takes part in the permutation below.
    ApplyPendingRemovals();
    UpdateDirtyBounds();
    CleanupOcclusion();

    SceneOcclusionSource source;
    if (s_GetSceneOcclusionSource == nullptr || !s_GetSceneOcclusionSource(source) || source.occlusionData == nullptr)
        return;
    // Without a kit the data cannot be read: the scene runs without occlusion.
    IOcclusionKit* kit = GetOcclusionKit();
    if (kit == nullptr)
        return;
    m_OcclusionData = source.occlusionData;
    const OcclusionData& data = *source.occlusionData;

    const int objectCount = std::max(kit->GetObjectCount(data), 0);
    for (int i = 0; i < objectCount; i++)
    {
        const int userIndex = kit->GetObjectUserIndex(data, i);
        SceneHandle handle = kInvalidSceneHandle;
        if (userIndex >= 0 && userIndex < source.objectReferenceCount)
        {
            Object* object = PPtrBase::Resolve(source.objectReferences[userIndex]);
            BaseRenderer* renderer = dynamic_cast<BaseRenderer*>(object);
            if (renderer != nullptr)
            {
                const SceneHandle h = renderer->GetSceneHandle();
                // An object listed twice claims its node once; the second gets a placeholder.
                if (h >= 0 && size_t(h) < m_Nodes.size() && m_Nodes[size_t(h)].renderer == renderer &&
                    m_Nodes[size_t(h)].occlusionSlot == -1)
                    handle = h;
            }
        }
        // Every object gets a node, also one whose user index is out of range, so that node
        // k stays the data's object k.
        if (handle == kInvalidSceneHandle)
            handle = AddRendererNode(nullptr, 0, AABB::zero);
        m_Nodes[size_t(handle)].occlusionSlot = i;
    }

    for (int i = 0; i < int(m_Nodes.size()); i++)
    {
        for (;;)
        {
            const int slot = m_Nodes[size_t(i)].occlusionSlot;
            if (slot == -1 || slot == i)
                break;
            SwapNodes(i, slot);
        }
    }
    m_StaticNodeCount = objectCount;

    m_OcclusionQueryBlock = ::operator new(kOcclusionQueryBlockSize);
    m_OcclusionQuery = kit->ConstructQuery(m_OcclusionQueryBlock, data);

    const int portalCount = std::max(kit->GetPortalCount(data), 0);
    if (portalCount == 0 || source.portalReferenceCount == 0)
        return;
    const int words = (portalCount + 31) / 32;
    m_PortalStates = new uint32_t[size_t(words)]();
    m_PortalCount = portalCount;
    kit->SetPortalState(m_OcclusionQuery, m_PortalStates);
    for (int i = 0; i < portalCount; i++)
    {
        const int index = kit->GetPortalUserIndex(data, i) - source.objectReferenceCount;
        if (index < 0 || index >= source.portalReferenceCount || source.bindPortal == nullptr)
            continue;
        bool open = false;
        if (source.bindPortal(source.portalReferences[index], i, &open) && open)
            m_PortalStates[i / 32] |= 1u << (i % 32);
    }
}

void RendererScene::SetPortalOpen(int portalIndex, bool open)
{
    if (m_OcclusionQuery == nullptr)
        return;
    if (portalIndex < 0 || portalIndex >= m_PortalCount || m_PortalStates == nullptr)
    {
        ErrorString("Invalid portal index");
        return;
    }
    const uint32_t bit = 1u << (portalIndex % 32);
    if (open)
        m_PortalStates[portalIndex / 32] |= bit;
    else
        m_PortalStates[portalIndex / 32] &= ~bit;
}

void CreateRendererScene()
{
    if (s_RendererScene == nullptr)
        s_RendererScene = new RendererScene();
}

void DestroyRendererScene()
{
    delete s_RendererScene;
    s_RendererScene = nullptr;
}

RendererScene& GetRendererScene()
{
    return *s_RendererScene;
}

RendererScene* GetRendererScenePtr()
{
    return s_RendererScene;
}
