#pragma once
// Renderer: the component base of every renderer on a game object. It joins Component with
// the BaseRenderer drawing interface and keeps exactly the renderers that can draw in the
// renderer scene: enabled, something to draw, game object active. Changes go through a
// process-wide pending list that is worked off once per frame before culling, so a renderer
// touched several times in a frame is registered once.
#include <cstdint>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Rendering/RendererScene.h"

class Material;
class MaterialPropertyBlock;
class Transform;
class Renderer;
class LODGroup;

// A link of the intrusive pending-renderer list; unlinked when prev is null.
struct PendingRendererNode
{
    PendingRendererNode* prev = nullptr;
    PendingRendererNode* next = nullptr;
    Renderer* owner = nullptr;

    bool IsLinked() const { return prev != nullptr; }
    void Unlink();
};

class Renderer : public Component, public BaseRenderer
{
    REGISTER_ABSTRACT_CLASS(Renderer, Component, kClassID_Renderer);
    DECLARE_OBJECT_SERIALIZE();
public:
    Renderer(RendererType type, MemLabel label, ObjectCreationMode mode);
    ~Renderer() override;

    static void InitializeClass();
    static void CreateIdentityTransform();
    static void CleanupClass();

    void AwakeAfterLoad(AwakeMode mode) override;
    void CheckConsistency() override;
    void ResetWithDefaults() override;
    void SupportedMessagesChanged(uint32_t mask) override;
    void Deactivate(int mode) override;

    // BaseRenderer.
    void RendererBecameVisible() override;
    void RendererBecameInvisible() override;
    int GetLayer() const override;
    void UpdateTransformInfo() override;
    int GetMaterialCount() const override { return int(m_Materials.size()); }
    PPtr<Material> GetMaterial(int slot) const override { return m_Materials[size_t(slot)]; }
    int GetSubsetIndex(int slot) const override
    {
        return m_SubsetIndices.empty() ? slot : int(m_SubsetIndices[size_t(slot)]);
    }
    void SetSceneHandle(int handle) override { m_SceneHandle = handle; }
    int GetSceneHandle() const override { return m_SceneHandle; }

    // Subclasses compute their local bounds here.
    virtual void UpdateLocalAABB() {}
    virtual void SetSubsetIndex(int slot, int subset);
    virtual void UpdateSceneRegistration();

    bool ShouldBeInScene() const;
    void SetRenderable(bool renderable);
    bool IsRenderable() const { return m_IsRenderable; }
    void SetEnabled(bool enabled);
    bool GetEnabled() const { return m_Enabled; }
    void SetPendingSceneUpdate(bool pending);
    bool IsPendingSceneUpdate() const { return m_PendingNode.IsLinked(); }
    void RemoveFromScene();
    void RefreshSceneNode();
    void UpdateSceneNodeLOD();
    bool IsInScene() const { return m_SceneHandle != kInvalidSceneHandle; }

    void BoundsChanged();
    void TransformChanged();
    void LayerChanged();
    bool IsVisibleInScene() const { return m_Visible != 0; }
    Transform* GetRenderTransform() const;

    void SetMaterialCount(int count);
    void SetMaterial(PPtr<Material> material, int slot)
    {
        m_Materials[size_t(slot)] = material;
        MarkDrawFactsChanged();
    }
    Material* GetInstantiatedMaterial(int slot, bool quiet);
    void MatchSubsetIndicesToMaterials();
    void ClearSubsetIndices();
    const DynamicArray<uint32_t>& GetSubsetIndices() const { return m_SubsetIndices; }
    void SetStaticBatchRoot(Transform* root);

    MaterialPropertyBlock& GetOrCreatePropertyBlock();
    Vector3f GetLightProbeInterpolationPosition(const Vector3f& defaultPoint) const;
    bool GetUseLightProbes() const { return m_UseLightProbes; }
    PPtr<Transform> GetLightProbeAnchor() const { return m_LightProbeAnchor; }
    bool GetLightProbeUse(Vector3f& position, int*& tetIndexSlot) override
    {
        if (!m_UseLightProbes)
            return false;
        position = GetLightProbeInterpolationPosition(position);
        tetIndexSlot = &m_LastLightProbeTetIndex;
        return true;
    }
    void SetUseLightProbes(bool use) { m_UseLightProbes = use; }
    int GetLastLightProbeTetIndex() const { return m_LastLightProbeTetIndex; }
    void SetLastLightProbeTetIndex(int index) { m_LastLightProbeTetIndex = index; }

    int GetSortingLayerID() const;
    int GetSortingLayerValue() const { return m_SortingLayerValue; }
    // Test and loading hook: sets the layer value directly (the tag manager maps IDs to values).
    void SetSortingLayerValue(int16_t value);
    int GetSortingOrder() const { return m_SortingOrder; }
    void SetSortingOrder(int16_t order);

    void SetLODGroup(LODGroup* group) { m_LODGroup = group; }
    LODGroup* GetLODGroup() const { return m_LODGroup; }

    // The hidden transform statically batched renderers draw in when their root is gone.
    static Transform* GetIdentityTransform();

private:
    void UpdateSortKey();

    SceneHandle m_SceneHandle;
    PendingRendererNode m_PendingNode;
    DynamicArray<PPtr<Material>> m_Materials;
    DynamicArray<uint32_t> m_SubsetIndices;
    PPtr<Transform> m_StaticBatchRoot;
    LODGroup* m_LODGroup;
    MaterialPropertyBlock* m_PropertyBlock;
    bool m_Enabled;
    bool m_IsRenderable;
    bool m_UseLightProbes;
    PPtr<Transform> m_LightProbeAnchor;
    int m_LastLightProbeTetIndex;
    uint32_t m_SortingLayerID;
    int16_t m_SortingOrder;
    int16_t m_SortingLayerValue;
};

// Re-evaluates the scene registration of every pending renderer, front to back.
void UpdatePendingRenderers();
// Unlinks every node of the pending list (process exit).
void DestroyPendingRendererList();
// Number of renderers waiting in the pending list.
int GetPendingRendererCount();
// The renderer at the front of the pending list, or null.
Renderer* GetFirstPendingRenderer();

// LOD group membership of a renderer (filled in by the LOD groups; null until they exist).
typedef void (*GetLODGroupIndexAndMaskFunction)(LODGroup& group, const Renderer& renderer, uint32_t* index, uint32_t* mask);
typedef void (*RemoveFromLODGroupFunction)(LODGroup& group, Renderer& renderer);
void SetLODGroupSeams(GetLODGroupIndexAndMaskFunction getIndexAndMask, RemoveFromLODGroupFunction remove);

// Registers the engine side of the KyrelEngine.Renderer internal calls (class initialisation).
void RegisterRendererInternalCalls();
