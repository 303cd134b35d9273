#pragma once
// BaseRenderer: the one interface through which the renderer scene, culling, the render
// queues and the render loops see anything drawable: the renderer components on game objects
// (Renderer, a second base beside Component) and the one-frame intermediate renderers. The
// data every loop reads lives here as plain fields, so the loops need no virtual call for it.
#include <cstdint>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

class Material;
class MaterialPropertyBlock;
class Mesh;
class Shader;

enum RendererType
{
    kRendererUnknown = 0,
    kRendererMesh = 1,
    kRendererSkinnedMesh = 2,
    kRendererCloth = 3,
    kRendererSprite = 4,
    kRendererParticle = 5,
    kRendererTrail = 6,
    kRendererLine = 7,
    kRendererParticleSystem = 8,
    kRendererIntermediate = 9,
};

// The lightmap index byte that means "no lightmap index".
const uint8_t kNoLightmapIndex = 255;

struct RendererMeshFacts
{
    int32_t meshSortingID = 0;
    int32_t staticBatchIndex = 0;
    // When Render(subset) is no more than applying the custom properties and drawing one
    // submesh of a mesh, that mesh (a privately scaled copy refreshed as Render would), so loops
    // can draw many renderers through one resolved buffer; null for any other drawing.
    Mesh* plainDrawMesh = nullptr;
    // True when these facts change only together with the renderer's draw facts version (or the
    // draw binding generation): callers may keep them until either moves.
    bool followsVersion = false;
};

// A shadow caster's pass: the subset it draws, and the shader, subshader and material of its
// caster pass.
struct ShadowCasterPass
{
    int32_t subsetIndex;
    int32_t subShaderIndex;
    Shader* shader;
    Material* material;
};

// What the shadow caster collection resolved for a renderer of one material slot, kept between
// maps while the renderer's draw facts version and the draw binding generation stay as they
// were when it was made (a version of 0 is never current).
struct RendererShadowCasterRecord
{
    uint32_t version = 0;
    uint32_t generation = 0;
    ShadowCasterPass pass{0, 0, nullptr, nullptr};
    int32_t meshSortingID = 0;
    bool plainMesh = false;
    Mesh* plainDrawMesh = nullptr;
};

class BaseRenderer
{
public:
    explicit BaseRenderer(RendererType type);
    virtual ~BaseRenderer();
    BaseRenderer(const BaseRenderer&) = delete;
    BaseRenderer& operator=(const BaseRenderer&) = delete;

    // Draws one subset; the pass is already set. channels: the pass's channel assignments.
    virtual void Render(int subsetIndex, const void* channels) = 0;
    // Recomputes world matrix, transform type, inverse scale and world AABB.
    virtual void UpdateTransformInfo() = 0;
    virtual void RendererBecameVisible() { m_Visible = 1; }
    virtual void RendererBecameInvisible() { m_Visible = 0; }
    virtual int GetLayer() const = 0;
    virtual float GetSortingFudge() const { return 0.0f; }
    virtual int GetMaterialCount() const = 0;
    virtual PPtr<Material> GetMaterial(int slot) const = 0;
    virtual int GetSubsetIndex(int slot) const { return slot; }
    virtual int GetStaticBatchIndex() const { return 0; }
    virtual int GetMeshSortingID() const { return 0; }
    virtual uint16_t GetDistanceSortingOrder() const { return 0; }
    // The renderer scene moved this renderer's node (renderer components keep their handle).
    virtual void SetSceneHandle(int) {}
    // The handle this renderer believes it has; -1 for renderers the scene does not hold.
    virtual int GetSceneHandle() const { return -1; }
    // True when the renderer takes light from light probes; then position is where (it comes
    // in as the default point) and tetIndexSlot the renderer's stored last probe cell.
    virtual bool GetLightProbeUse(Vector3f& position, int*& tetIndexSlot) { (void)position; (void)tetIndexSlot; return false; }
    // GetMeshSortingID, GetStaticBatchIndex and the plain draw mesh in one call, for loops that
    // read them for many renderers.
    virtual void GetMeshFacts(RendererMeshFacts& out)
    {
        out.meshSortingID = GetMeshSortingID();
        out.staticBatchIndex = GetStaticBatchIndex();
        out.plainDrawMesh = nullptr;
    }

    // Updates the transform data when a dirty flag is set (clearing both), then the world box.
    void GetWorldAABB(AABB& out);
    // Runs UpdateTransformInfo and clears both dirty flags when either is set.
    void UpdateTransformInfoIfDirty()
    {
        if (m_TransformDirty || m_BoundsDirty)
        {
            UpdateTransformInfo();
            m_TransformDirty = 0;
            m_BoundsDirty = 0;
        }
    }

    // -1 for no lightmap index.
    int GetLightmapIndex() const { return m_LightmapIndex == kNoLightmapIndex ? -1 : int(m_LightmapIndex); }
    void SetLightmapIndex(int index);
    bool IsLightmapped() const { return m_LightmapIndex < 254; }
    bool HasLightmapIndex() const { return m_LightmapIndex != kNoLightmapIndex; }

    void ComputeCustomPropertiesHash();
    // Writes the custom property values that the subshader's passes use into the material.
    void ApplyCustomProperties(Material& material, Shader* shader, int subShaderIndex) const;

    RendererType GetRendererType() const { return RendererType(m_RendererType); }
    bool IsVisibleFlag() const { return m_Visible != 0; }
    bool GetCastShadows() const { return m_CastShadows; }
    void SetCastShadows(bool castShadows);
    bool GetReceiveShadows() const { return m_ReceiveShadows; }
    const Matrix4x4f& GetWorldMatrix() const { return m_WorldMatrix; }
    const AABB& GetCachedWorldAABB() const { return m_WorldAABB; }
    const AABB& GetLocalAABB() const { return m_LocalAABB; }
    float GetInverseScale() const { return m_InverseScale; }
    int GetTransformType() const { return m_TransformType; }
    uint32_t GetSortKey() const { return m_SortKey; }
    // Sorting-order and sorting-layer key of renderers that are not Renderer components.
    void SetSortKey(uint32_t key) { m_SortKey = key; }
    const MaterialPropertyBlock* GetCustomProperties() const { return m_CustomProperties; }
    uint32_t GetCustomPropertiesHash() const { return m_CustomPropertiesHash; }
    bool GetNeedsForward() const { return m_NeedsForward != 0; }
    void SetNeedsForward(bool value) { m_NeedsForward = value ? 1 : 0; }
    bool IsTransformDirty() const { return m_TransformDirty != 0; }
    bool IsBoundsDirty() const { return m_BoundsDirty != 0; }
    const Vector4f& GetLightmapTilingOffset() const { return m_LightmapTilingOffset; }

    // Moves on every change to what the renderer draws with: material slots, subset indices,
    // static batching, its mesh or the mesh's privately scaled copy, loading, custom properties,
    // casting shadows and the lightmap index. The renderer scene forgets the caster facts it
    // kept for the renderer's node then.
    uint32_t GetDrawFactsVersion() const { return m_DrawFactsVersion; }
    void MarkDrawFactsChanged();
    RendererShadowCasterRecord& GetShadowCasterRecord() { return m_ShadowCasterRecord; }

protected:
    Vector4f m_LightmapTilingOffset;
    uint8_t m_RendererType;
    uint8_t m_LightmapIndex;
    bool m_CastShadows;
    bool m_ReceiveShadows;
    uint8_t m_Visible;
    uint8_t m_TransformDirty;
    uint8_t m_BoundsDirty;
    uint8_t m_NeedsForward;
    Matrix4x4f m_WorldMatrix;
    AABB m_WorldAABB;
    AABB m_LocalAABB;
    float m_InverseScale;
    int32_t m_TransformType;
    MaterialPropertyBlock* m_CustomProperties;
    uint32_t m_CustomPropertiesHash;
    uint32_t m_SortKey;
    uint32_t m_DrawFactsVersion = 1;
    RendererShadowCasterRecord m_ShadowCasterRecord;
};
