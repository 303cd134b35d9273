#pragma once
// One-frame renderers that are not components: one submesh of a mesh with one material at a
// fixed world matrix, for the rest of the frame (the scene's list) or for one camera. They come
// from per-class block pools, are initialised once with final world data and are freed in
// bulk when their list is cleared. A renderer forgets its mesh when the mesh dies.
#include <cstdint>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"

class Camera;
class Material;
class IntermediateRenderers;

class IntermediateRenderer : public BaseRenderer
{
public:
    IntermediateRenderer();
    ~IntermediateRenderer() override;

    void Initialize(const Matrix4x4f& matrix, const AABB& localAABB, PPtr<Material> material, int layer, bool castShadows, bool receiveShadows);

    void UpdateTransformInfo() override {}
    void RendererBecameVisible() override { m_Visible = 1; }
    void RendererBecameInvisible() override { m_Visible = 0; }
    int GetLayer() const override { return m_Layer; }
    int GetMaterialCount() const override { return 1; }
    PPtr<Material> GetMaterial(int) const override { return m_Material; }
    uint32_t GetLayerMask() const { return 1u << m_Layer; }
    virtual void OnAssetDeleted() = 0;
    virtual void OnAssetBoundsChanged() {}

    MaterialPropertyBlock& GetPropertyBlock() { return m_Properties; }
    // Stores the embedded block as the custom properties and refreshes their hash.
    void UsePropertyBlock();

protected:
    struct AssetUser : MeshIntermediateUser
    {
        IntermediateRenderer* owner = nullptr;
    };
    AssetUser m_AssetUser;
    PPtr<Material> m_Material;
    MaterialPropertyBlock m_Properties;
    int m_Layer;
};

class MeshIntermediateRenderer : public IntermediateRenderer
{
public:
    MeshIntermediateRenderer();
    ~MeshIntermediateRenderer() override;
    // Back to the class's pool.
    static void operator delete(void* block);
    static void* operator new(size_t size);

    void Initialize(const Matrix4x4f& matrix, Mesh* mesh, const AABB& localAABB, PPtr<Material> material, int layer, bool castShadows,
                    bool receiveShadows, int subMeshIndex);
    void Render(int subsetIndex, const void* channels) override;
    int GetSubsetIndex(int) const override { return m_SubMeshIndex; }
    void OnAssetDeleted() override { m_Mesh = nullptr; }
    Mesh* GetMesh() const { return m_Mesh; }

protected:
    Mesh* m_Mesh;
    int m_SubMeshIndex;
};

class MeshIntermediateRendererWithDistanceSortingOrder : public MeshIntermediateRenderer
{
public:
    explicit MeshIntermediateRendererWithDistanceSortingOrder(uint16_t order) : m_DistanceSortingOrder(order) {}
    static void operator delete(void* block);
    static void* operator new(size_t size);
    uint16_t GetDistanceSortingOrder() const override { return m_DistanceSortingOrder; }

private:
    uint16_t m_DistanceSortingOrder;
};

MeshIntermediateRenderer* DrawMeshIntermediate(const Matrix4x4f& matrix, Mesh* mesh, PPtr<Material> material, int layer, bool castShadows,
                                               bool receiveShadows, int subMeshIndex, Camera* camera);
MeshIntermediateRenderer* CreateMeshIntermediateRenderer(const Matrix4x4f& matrix, Mesh* mesh, const AABB& localAABB, PPtr<Material> material,
                                                         int layer, bool castShadows, bool receiveShadows, int subMeshIndex, Camera* camera);
MeshIntermediateRenderer* CreateMeshIntermediateRendererSorted(const Matrix4x4f& matrix, Mesh* mesh, uint16_t distanceSortingOrder,
                                                               const AABB& localAABB, PPtr<Material> material, int layer, bool castShadows,
                                                               bool receiveShadows, int subMeshIndex, Camera* camera);
// Blocks in use in a class's pool ("MeshIntermediateRenderer", ...); for tests.
int GetIntermediateRendererPoolUsage(const char* poolName);
