/*
 * Creates one-frame mesh renderers in block pools and registers them with a camera's list or the
 * scene's. A create function allocates through the class's operator new, calls Initialize to bind
 * the mesh and fix the world data, then adds the renderer to its list under its layer and world
 * box. While it lives, the renderer is linked to its mesh, which reports deletion or new bounds
 * through NotifyAssetUser. Render draws the one submesh, or nothing once the mesh is gone. The
 * pools and their usage counters are file-level state shared by the allocation operators and the
 * usage query.
 */
#include "Runtime/Meshes/IntermediateRenderer.h"
#include <cstring>
#include "Runtime/GfxDevice/DrawFunctions.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Memory/MemoryPool.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Startup/InitCleanup.h"

namespace meshRendererDetail
{
void ApplyRendererProperties(const MaterialPropertyBlock* block);
}

namespace
{
MemoryPool* s_MeshPool = nullptr;
MemoryPool* s_SortedPool = nullptr;
MemoryPool* s_SpritePool = nullptr;
int s_MeshPoolUsed = 0;
int s_SortedPoolUsed = 0;

// Called by the startup token and again by each operator new, so a pool exists even when an
// allocation comes first; the null checks make repeated calls do nothing.
void CreatePools()
{
    if (s_MeshPool == nullptr)
        s_MeshPool = new MemoryPool(true, "MeshIntermediateRenderer", int(sizeof(MeshIntermediateRenderer)), 65536, kMemRenderer);
    if (s_SortedPool == nullptr)
        s_SortedPool = new MemoryPool(true, "MeshIntermediateRendererWithDistanceSortingOrder",
                                      int(sizeof(MeshIntermediateRendererWithDistanceSortingOrder)), 65536, kMemRenderer);
    // Nothing here makes sprite intermediate renderers; the pool exists for those who do.
    if (s_SpritePool == nullptr)
        s_SpritePool = new MemoryPool(true, "SpriteIntermediateRenderer", int(sizeof(MeshIntermediateRenderer)), 65536, kMemRenderer);
}

// Renderers must be freed before this runs, because operator delete uses the pool pointers without
// a check.
void DestroyPools()
{
    delete s_MeshPool;
    delete s_SortedPool;
    delete s_SpritePool;
    // Null pointers let CreatePools build the pools afresh after a cleanup.
    s_MeshPool = s_SortedPool = s_SpritePool = nullptr;
}

InitCleanupToken s_PoolsToken(&CreatePools, &DestroyPools, 0);

void NotifyAssetUser(MeshIntermediateUser& user, int event);

IntermediateRenderers& ListFor(Camera* camera)
{
    return camera != nullptr ? camera->GetIntermediateRenderers() : GetRendererScene().GetIntermediateRenderers();
}
} // namespace

// The list node of a renderer is the first thing the mesh hands back.
struct IntermediateRendererAccess : IntermediateRenderer
{
    // The downcast holds because the only users given this file's callback are m_AssetUser
    // members. Deriving from IntermediateRenderer gives access to the protected AssetUser type.
    static IntermediateRenderer* Owner(MeshIntermediateUser& user) { return static_cast<AssetUser&>(user).owner; }
};

namespace
{
// Mesh sends event 0 when it releases its resources and event 1 when its bounds are set or
// recalculated; other values are ignored.
void NotifyAssetUser(MeshIntermediateUser& user, int event)
{
    IntermediateRenderer* renderer = IntermediateRendererAccess::Owner(user);
    if (event == 0)
    {
        // Leaving the list here is allowed during the mesh's walk, which has already read the next
        // node before calling back.
        user.Unlink();
        renderer->OnAssetDeleted();
    }
    else if (event == 1)
        renderer->OnAssetBoundsChanged();
}
} // namespace

IntermediateRenderer::IntermediateRenderer() : BaseRenderer(kRendererIntermediate), m_Layer(0)
{
    // Set before any mesh can link the node, since the callback finds its renderer through owner.
    m_AssetUser.owner = this;
    m_AssetUser.notify = &NotifyAssetUser;
}

IntermediateRenderer::~IntermediateRenderer()
{
    // The node is embedded in this object, so it must leave the mesh's list before its memory goes
    // back to the pool. Unlinking a node that is in no list does nothing.
    m_AssetUser.Unlink();
    // The embedded block is destroyed before the base destructor runs, so the base must not be
    // left pointing at it.
    if (m_CustomProperties == &m_Properties)
        m_CustomProperties = nullptr;
}

void IntermediateRenderer::UsePropertyBlock()
{
    m_CustomProperties = &m_Properties;
    ComputeCustomPropertiesHash();
}

void IntermediateRenderer::Initialize(const Matrix4x4f& matrix, const AABB& localAABB, PPtr<Material> material, int layer, bool castShadows,
                                      bool receiveShadows)
{
    m_Material = material;
    m_CastShadows = castShadows;
    m_ReceiveShadows = receiveShadows;
    // GetLayerMask shifts 1u by this value, so it must stay within 0 to 31. Layer 5 gives mask 32;
    // layer 32 or -1 becomes layer 0 with mask 1.
    m_Layer = layer >= 0 && layer <= 31 ? layer : 0;
    m_WorldMatrix = matrix;
    float scale = 1.0f;
    m_TransformType = ClassifyMatrixScale(matrix, scale, 0.00001f);
    // A matrix classified with scale 2 gives 0.5 here.
    m_InverseScale = 1.0f / scale;
    m_LocalAABB = localAABB;
    m_WorldAABB = TransformAABBByMatrix(localAABB, matrix);
    RendererBecameVisible();
    // UpdateTransformInfo is empty for these renderers, so nothing recomputes the matrix and boxes
    // set above; the cleared flags mark them as current.
    m_TransformDirty = 0;
    m_BoundsDirty = 0;
}

MeshIntermediateRenderer::MeshIntermediateRenderer() : m_Mesh(nullptr), m_SubMeshIndex(0)
{
}

MeshIntermediateRenderer::~MeshIntermediateRenderer()
{
}

void* MeshIntermediateRenderer::operator new(size_t size)
{
    CreatePools();
    s_MeshPoolUsed++;
    return s_MeshPool->Allocate(size);
}

void MeshIntermediateRenderer::operator delete(void* block)
{
    s_MeshPoolUsed--;
    s_MeshPool->Deallocate(block);
}

// A derived object may be larger than the base pool's blocks, so this class allocates from its own
// pool and keeps its own count.
void* MeshIntermediateRendererWithDistanceSortingOrder::operator new(size_t size)
{
    CreatePools();
    s_SortedPoolUsed++;
    return s_SortedPool->Allocate(size);
}

// The virtual destructor makes delete through a base pointer pick this operator, so the block
// returns to the pool it came from.
void MeshIntermediateRendererWithDistanceSortingOrder::operator delete(void* block)
{
    s_SortedPoolUsed--;
    s_SortedPool->Deallocate(block);
}

void MeshIntermediateRenderer::Initialize(const Matrix4x4f& matrix, Mesh* mesh, const AABB& localAABB, PPtr<Material> material, int layer,
                                          bool castShadows, bool receiveShadows, int subMeshIndex)
{
    m_Mesh = mesh;
    if (mesh != nullptr)
    {
        mesh->AddIntermediateUser(m_AssetUser);
        // An index outside the mesh falls back to the first submesh: with 3 submeshes, 2 is kept
        // while 3 and -1 become 0. Without a mesh the index is stored unchecked, and Render
        // returns before using it.
        if (subMeshIndex < 0 || subMeshIndex >= mesh->GetSubMeshCount())
            subMeshIndex = 0;
    }
    m_SubMeshIndex = subMeshIndex;
    IntermediateRenderer::Initialize(matrix, localAABB, material, layer, castShadows, receiveShadows);
}

void MeshIntermediateRenderer::Render(int, const void* channels)
{
    // OnAssetDeleted nulls m_Mesh, so a renderer that outlives its mesh stays in its list and
    // draws nothing.
    if (m_Mesh == nullptr || channels == nullptr)
        return;
    if (m_CustomProperties != nullptr)
        meshRendererDetail::ApplyRendererProperties(m_CustomProperties);
    DrawMeshSubset(*static_cast<const ChannelAssigns*>(channels), m_Mesh, m_SubMeshIndex);
}

MeshIntermediateRenderer* DrawMeshIntermediate(const Matrix4x4f& matrix, Mesh* mesh, PPtr<Material> material, int layer, bool castShadows,
                                               bool receiveShadows, int subMeshIndex, Camera* camera)
{
    // A null mesh still yields a listed renderer, with a zero-sized local box at the origin.
    const AABB box = mesh != nullptr ? mesh->GetBounds() : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    return CreateMeshIntermediateRenderer(matrix, mesh, box, material, layer, castShadows, receiveShadows, subMeshIndex, camera);
}

MeshIntermediateRenderer* CreateMeshIntermediateRenderer(const Matrix4x4f& matrix, Mesh* mesh, const AABB& localAABB, PPtr<Material> material,
                                                         int layer, bool castShadows, bool receiveShadows, int subMeshIndex, Camera* camera)
{
    MeshIntermediateRenderer* renderer = new MeshIntermediateRenderer();
    renderer->Initialize(matrix, mesh, localAABB, material, layer, castShadows, receiveShadows, subMeshIndex);
    // Add takes the layer and world box, both of which Initialize computes, so it has to come
    // last. The list frees the renderer when cleared; callers must not delete it.
    ListFor(camera).Add(renderer, renderer->GetLayer(), renderer->GetCachedWorldAABB());
    return renderer;
}

MeshIntermediateRenderer* CreateMeshIntermediateRendererSorted(const Matrix4x4f& matrix, Mesh* mesh, uint16_t distanceSortingOrder,
                                                               const AABB& localAABB, PPtr<Material> material, int layer, bool castShadows,
                                                               bool receiveShadows, int subMeshIndex, Camera* camera)
{
    MeshIntermediateRenderer* renderer = new MeshIntermediateRendererWithDistanceSortingOrder(distanceSortingOrder);
    renderer->Initialize(matrix, mesh, localAABB, material, layer, castShadows, receiveShadows, subMeshIndex);
    ListFor(camera).Add(renderer, renderer->GetLayer(), renderer->GetCachedWorldAABB());
    return renderer;
}

int GetIntermediateRendererPoolUsage(const char* poolName)
{
    // The name must not be null, as strcmp reads it. Names without a counter return 0, the sprite
    // pool's included.
    if (std::strcmp(poolName, "MeshIntermediateRenderer") == 0)
        return s_MeshPoolUsed;
    if (std::strcmp(poolName, "MeshIntermediateRendererWithDistanceSortingOrder") == 0)
        return s_SortedPoolUsed;
    return 0;
}
