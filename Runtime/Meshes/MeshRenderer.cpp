/*
 * Passes the mesh of a MeshFilter to the MeshRenderer on the same GameObject and draws it, alone
 * or batched with others. The filter hands its mesh over when it is set or loaded, or when a
 * component is added; the renderer resolves it into m_CachedMesh and joins the mesh's user list,
 * so that mesh changes come back as messages. Those messages mostly set dirty flags, and
 * GetMeshUsedForRendering acts on them later, building, reusing or dropping a private copy with
 * non-uniform scale baked in. RenderMultiple, reached through a rendering hook, cuts an instance
 * array into static runs, dynamic runs and single draws. Code that changes what is drawn has to
 * call MarkDrawFactsChanged, since GetMeshFacts relies on it.
 */
#include "Runtime/Meshes/MeshRenderer.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/Primitives.h"
#include "Runtime/GfxDevice/BatchRenderer.h"
#include "Runtime/GfxDevice/DrawFunctions.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/GfxDevice/RenderingSeams.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/TextMesh.h"
#include "Runtime/Rendering/RenderSettings.h"
#include "Runtime/Serialize/FieldRenames.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/ResourceManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Transform/Transform.h"

IMPLEMENT_CLASS_WITH_CALLBACKS(MeshFilter, &MeshFilter::InitializeClass, nullptr, &MeshFilter::CleanupClass)
KYREL_REGISTER_BUILT_CLASS(MeshFilter)
IMPLEMENT_CLASS_WITH_CALLBACKS(MeshRenderer, &MeshRenderer::InitializeClass, nullptr, &MeshRenderer::CleanupClass)
KYREL_REGISTER_BUILT_CLASS(MeshRenderer)

namespace meshRendererDetail
{
// Upper limits for one batch in RenderMultiple. Reaching one ends the current run, and the
// remaining instances start a new one.
const uint32_t kStaticBatchMaxIndices = 49152;
const uint32_t kDynamicBatchMaxIndices = 32000;
const uint32_t kDynamicBatchMaxVertices = 65536;

void HandleFilterDidAddComponent(Object* receiver, int, const MessagePayload&)
{
    static_cast<MeshFilter*>(receiver)->AssignMeshToRenderer();
}

// The payload carries the change mask as an integer, which is why this handler is registered with
// kMessageArgInt.
void HandleMeshRendererTransformChanged(Object* receiver, int, const MessagePayload& payload)
{
    static_cast<MeshRenderer*>(receiver)->OnTransformChanged(int(payload.data));
}

void HandleMeshBounds(Object* receiver, int, const MessagePayload&)
{
    static_cast<MeshRenderer*>(receiver)->OnMeshBoundsChanged();
}

void HandleMeshDelete(Object* receiver, int, const MessagePayload&)
{
    static_cast<MeshRenderer*>(receiver)->OnMeshDeleted();
}

void HandleMeshModified(Object* receiver, int, const MessagePayload&)
{
    static_cast<MeshRenderer*>(receiver)->OnMeshChanged();
}

// Sends a renderer's property block to the device. A null block sends nothing, so whatever the
// device already holds stays in place.
void ApplyRendererProperties(const MaterialPropertyBlock* block)
{
    if (block == nullptr)
        return;
    // The device takes plain records; the block's entries carry the same numbers.
    const DynamicArray<MaterialPropertyBlock::Property>& properties = block->GetProperties();
    DynamicArray<MaterialPropertyRecord> records(kMemTempAlloc);
    // The loop below writes each slot in full, so the elements need no initial value.
    records.resize_uninitialized(properties.size());
    for (size_t i = 0; i < properties.size(); i++)
        records[i] = MaterialPropertyRecord{properties[i].nameIndex, properties[i].rows, properties[i].cols, properties[i].arraySize,
                                            properties[i].offset, properties[i].texDim};
    MaterialPropertyBlockData data;
    data.properties = records.data();
    data.propertyCount = int(records.size());
    // The values are passed as a pointer into the block itself, while the records live in a
    // temporary array that ends with this function.
    data.values = block->GetValues().data();
    data.valueCount = int(block->GetValues().size());
    GetGfxDevice().SetMaterialProperties(data);
}

int BitCount(uint32_t mask)
{
    int count = 0;
    // Each pass clears the lowest set bit, so the loop runs once per set bit: 1011 becomes 1010,
    // 1000, then 0, giving 3.
    for (; mask != 0; mask &= mask - 1)
        count++;
    return count;
}

// What RenderMultiple knows of one batch entry.
struct EntryInfo
{
    // A null mesh or a null vbo marks an entry that cannot be drawn; the fields after them then
    // keep their defaults.
    MeshRenderer* renderer = nullptr;
    Mesh* mesh = nullptr;
    VBO* vbo = nullptr;
    int subMesh = 0;
    uint32_t availableChannels = 0;
    int transformType = 0;
    // Index count this entry adds when it opens a batch, including the extra index for a triangle
    // strip.
    uint32_t indexBudget = 0;
    int topology = 0;
};

// Gathers what the batching loops compare between entries. Asking for the mesh may rebuild the
// renderer's scaled copy, so the result reflects the renderer's current scale.
EntryInfo DescribeEntry(const BatchInstanceData& instance, uint32_t channelMask)
{
    EntryInfo info;
    info.renderer = static_cast<MeshRenderer*>(instance.renderer);
    info.transformType = instance.xformType;
    info.mesh = info.renderer->GetMeshUsedForRendering();
    if (info.mesh == nullptr || info.mesh->GetSubMeshCount() == 0)
    {
        info.mesh = nullptr;
        return info;
    }
    info.vbo = info.mesh->GetVBO(channelMask);
    if (info.vbo == nullptr)
        return info;
    // Clamps a subset beyond the mesh to its last submesh: index 5 on a mesh with 2 submeshes
    // gives 1.
    info.subMesh = std::min(instance.subsetIndex, info.mesh->GetSubMeshCount() - 1);
    const SubMesh& sub = info.mesh->GetSubMesh(info.subMesh);
    info.availableChannels = info.mesh->GetUploadedChannels() & channelMask;
    info.topology = sub.topology;
    // A strip that opens a batch counts one index more than it has; strips appended later count
    // three more. Two strips of 10 indices therefore cost 11 + 13 = 24.
    info.indexBudget = sub.indexCount + (sub.topology == kPrimitiveTriangleStrip ? 1 : 0);
    return info;
}

// The fallback for runs that cannot be batched. It sets the properties, inverse scale and world
// matrix again for each draw, so it does not depend on what an earlier batch left on the device.
void DrawOneByOne(const BatchInstanceData* instances, const EntryInfo* infos, int count, const ChannelAssigns& channels,
                  const MaterialPropertyBlock* properties, float inverseScale)
{
    GfxDevice& device = GetGfxDevice();
    for (int i = 0; i < count; i++)
    {
        if (infos[i].mesh == nullptr || infos[i].vbo == nullptr)
            continue;
        ApplyRendererProperties(properties);
        device.SetInverseScale(inverseScale);
        SetDeviceWorldMatrixAndType(instances[i].xform, instances[i].xformType);
        DrawVBOSubMesh(*infos[i].vbo, infos[i].mesh, channels, instances[i].subsetIndex);
    }
}
} // namespace meshRendererDetail

using namespace meshRendererDetail;

// ---- MeshFilter ----

MeshFilter::MeshFilter(MemLabel label, ObjectCreationMode mode) : Component(label, mode)
{
}

MeshFilter::~MeshFilter()
{
}

void MeshFilter::InitializeClass()
{
    // Lets data stored under the field name m_LodMesh load into m_Mesh.
    RegisterFieldRename("MeshFilter", "m_LodMesh", "m_Mesh");
    // Without this message, a MeshRenderer added after the filter would not receive the mesh until
    // the filter was next set or loaded.
    RegisterMessageHandler(kClassID, kOnDidAddComponent, &HandleFilterDidAddComponent, kClassID_Component);
}

void MeshFilter::CleanupClass()
{
}

void MeshFilter::AwakeAfterLoad(AwakeMode mode)
{
    Component::AwakeAfterLoad(mode);
    AssignMeshToRenderer();
}

// Stores the mesh before looking for a renderer, so the filter keeps it even with no GameObject or
// renderer; AssignMeshToRenderer can hand it over later.
void MeshFilter::SetSharedMesh(PPtr<Mesh> mesh)
{
    m_Mesh = mesh;
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr)
        return;
    if (MeshRenderer* renderer = static_cast<MeshRenderer*>(gameObject->FindComponentExact(kClassID_MeshRenderer)))
        renderer->SetSharedMesh(mesh);
}

Mesh* MeshFilter::GetInstantiatedMesh()
{
    Mesh* copy = Mesh::InstantiateForOwner(m_Mesh, this);
    // A different instance ID means a new mesh was made for this filter. Storing it through
    // SetSharedMesh moves the renderer to the same copy, so edits to the returned mesh show up
    // when drawing.
    if (copy != nullptr && copy->GetInstanceID() != m_Mesh.GetInstanceID())
        SetSharedMesh(PPtr<Mesh>(copy));
    return copy;
}

void MeshFilter::SetInstantiatedMesh(Mesh* mesh)
{
    SetSharedMesh(PPtr<Mesh>(mesh));
}

// Runs on load and whenever a component is added, so it has to tolerate repeated calls: a renderer
// that already holds this mesh is left untouched.
void MeshFilter::AssignMeshToRenderer()
{
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr)
        return;
    MeshRenderer* renderer = static_cast<MeshRenderer*>(gameObject->FindComponentExact(kClassID_MeshRenderer));
    if (renderer != nullptr && renderer->GetSharedMesh() != m_Mesh)
        renderer->SetSharedMesh(m_Mesh);
}

template<class TransferFunction>
void MeshFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // InitializeClass maps an alternative field name onto this string, so the two must be changed
    // together.
    transfer.Transfer(m_Mesh, "m_Mesh", 0x800);
}

IMPLEMENT_OBJECT_SERIALIZE(MeshFilter)

// ---- MeshRenderer ----

MeshRenderer::MeshRenderer(MemLabel label, ObjectCreationMode mode)
    : Renderer(kRendererMesh, label, mode),
      m_MeshNode(this),
      m_CachedMesh(nullptr),
      m_ScaledMesh(nullptr),
      m_ScaledMeshDirty(1),
      m_MeshDirty(0)
{
}

MeshRenderer::~MeshRenderer()
{
    // The node is a member of this renderer, so it has to leave the mesh's user list before the
    // renderer goes away, or the mesh would keep a link to a dead object.
    m_MeshNode.Disconnect();
    FreeScaledMesh();
}

namespace
{
// What primitives ask of meshes: the filter's mesh (passed on to its renderer) and a material.
void PrimitiveSetSharedMesh(Component& meshFilter, int meshInstanceID)
{
    // Goes through the filter rather than the renderer so that both end up with the same mesh. Any
    // other component type is ignored.
    if (MeshFilter* filter = dynamic_cast<MeshFilter*>(&meshFilter))
    {
        PPtr<Mesh> mesh;
        mesh.SetInstanceID(meshInstanceID);
        filter->SetSharedMesh(mesh);
    }
}

// The built-in meshes and the default material a primitive is made with.
Object* PrimitiveBuiltinResource(int classID, const char* name)
{
    return GetBuiltinResourceTable().GetResource(classID, name);
}

Object* PrimitiveDefaultMaterial()
{
    return Material::GetDefaultDiffuseMaterial();
}

void PrimitiveSetMaterial(Component& component, int materialInstanceID, int index)
{
    // Works on any Renderer, not just MeshRenderer. Other components and negative slots are
    // ignored.
    Renderer* renderer = dynamic_cast<Renderer*>(&component);
    if (renderer == nullptr || index < 0)
        return;
    // Grows the material list just enough to hold the slot: index 2 on a renderer with one
    // material raises the count to 3.
    if (index >= renderer->GetMaterialCount())
        renderer->SetMaterialCount(index + 1);
    PPtr<Material> material;
    material.SetInstanceID(materialInstanceID);
    renderer->SetMaterial(material, index);
}
} // namespace

// Works on a copy of the current service table and writes it back, so entries set elsewhere
// survive. The messages registered here keep the cached mesh, the scaled copy and the bounds in
// step with the mesh and the transform.
void MeshRenderer::InitializeClass()
{
    PrimitiveServices services = GetPrimitiveServices();
    services.getBuiltinResource = &PrimitiveBuiltinResource;
    services.setSharedMesh = &PrimitiveSetSharedMesh;
    services.setMaterial = &PrimitiveSetMaterial;
    services.getDefaultMaterial = &PrimitiveDefaultMaterial;
    SetPrimitiveServices(&services);
    RegisterMessageHandler(kClassID, kOnTransformChanged, &HandleMeshRendererTransformChanged, kMessageArgInt);
    RegisterMessageHandler(kClassID, kOnDidModifyMeshBounds, &HandleMeshBounds, kMessageArgNone);
    RegisterMessageHandler(kClassID, kOnDidModifyMeshDelete, &HandleMeshDelete, kClassID_Mesh);
    RegisterMessageHandler(kClassID, kOnDidModifyMesh, &HandleMeshModified, kMessageArgNone);
    RenderingHooks& hooks = GetRenderingHooks();
    hooks.meshRenderMultiple = &MeshRenderer::RenderMultiple;
}

// Clears only the hooks and services that still point at functions from here; an entry replaced by
// other code since InitializeClass stays as it is.
void MeshRenderer::CleanupClass()
{
    RenderingHooks& hooks = GetRenderingHooks();
    if (hooks.meshRenderMultiple == &MeshRenderer::RenderMultiple)
        hooks.meshRenderMultiple = nullptr;
    PrimitiveServices services = GetPrimitiveServices();
    if (services.setSharedMesh == &PrimitiveSetSharedMesh)
        services.setSharedMesh = nullptr;
    if (services.getBuiltinResource == &PrimitiveBuiltinResource)
        services.getBuiltinResource = nullptr;
    if (services.setMaterial == &PrimitiveSetMaterial)
        services.setMaterial = nullptr;
    if (services.getDefaultMaterial == &PrimitiveDefaultMaterial)
        services.getDefaultMaterial = nullptr;
    SetPrimitiveServices(&services);
}

void MeshRenderer::AwakeAfterLoad(AwakeMode mode)
{
    Renderer::AwakeAfterLoad(mode);
    // Loading fills m_Mesh without passing through SetSharedMesh, so the cached pointer and the
    // user list entry are brought up to date here.
    UpdateCachedMesh();
}

void MeshRenderer::Deactivate(int mode)
{
    Renderer::Deactivate(mode);
    FreeScaledMesh();
}

// A renderer with subset indices is drawn from the shared mesh, so its private scaled copy is
// dropped. GetMeshUsedForRendering makes no new one while the subset list has entries.
void MeshRenderer::SetSubsetIndex(int slot, int subset)
{
    Renderer::SetSubsetIndex(slot, subset);
    FreeScaledMesh();
}

void MeshRenderer::SetSharedMesh(PPtr<Mesh> mesh)
{
    m_Mesh = mesh;
    UpdateCachedMesh();
}

// Resolves m_Mesh and, if the pointer differs from the cached one, resets what was derived from
// the old mesh. With an unchanged mesh it returns early, which keeps the subset indices and the
// scaled copy.
void MeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = m_Mesh;
    if (mesh == m_CachedMesh)
        return;
    // Subset indices name submeshes of the old mesh and mean nothing for a new one. With no
    // earlier mesh, as on first load, they are kept because they belong to the mesh now being
    // assigned.
    if (m_CachedMesh != nullptr)
        ClearSubsetIndices();
    MarkDrawFactsChanged();
    m_ScaledMeshDirty = 1;
    m_MeshDirty = 1;
    m_CachedMesh = mesh;
    m_TransformDirty = 1;
    BoundsChanged();
    // Leaves the old mesh's user list before joining the new one, so its messages no longer reach
    // this renderer. A null mesh leaves the node unconnected.
    m_MeshNode.Disconnect();
    if (mesh != nullptr)
        mesh->GetUserList().AddUser(m_MeshNode);
}

// The renderer owns both the mesh copy and the small record around it, and the record holds the
// pointer to the mesh, so the mesh is deleted first. With no copy present, it still clears the
// dirty flag and marks the draw facts.
void MeshRenderer::FreeScaledMesh()
{
    if (m_ScaledMesh != nullptr)
    {
        DeleteObject(m_ScaledMesh->mesh);
        delete m_ScaledMesh;
        m_ScaledMesh = nullptr;
    }
    m_ScaledMeshDirty = 0;
    MarkDrawFactsChanged();
}

// Returns the mesh to draw: the shared one, or a private copy with non-uniform scale baked into
// its vertices. The decision is made only while m_ScaledMeshDirty is set; otherwise the earlier
// result is returned. Null means there is nothing to draw.
Mesh* MeshRenderer::GetMeshUsedForRendering()
{
    if (m_CachedMesh == nullptr)
        return nullptr;
    // Subset indices bypass the scale check, since such renderers share one mesh and vertex
    // buffer, which static batching depends on.
    if (m_ScaledMeshDirty == 0 || !GetSubsetIndices().empty())
        return m_ScaledMesh != nullptr ? m_ScaledMesh->mesh : m_CachedMesh;
    m_ScaledMeshDirty = 0;
    Transform* transform = GetRenderTransform();
    Matrix4x4f world, scale;
    float uniformScale = 1.0f;
    const int type = transform != nullptr ? transform->CalculateTransformMatrixWithScale(world, scale, uniformScale) : 0;
    // Without non-uniform scale, or without vertex data to transform, the shared mesh is enough
    // and any earlier copy is released. A missing transform gives type 0 and ends up here too.
    if ((type & kNonUniformScaleTransform) == 0 || m_CachedMesh->GetVertexData().GetDataSize() == 0)
    {
        FreeScaledMesh();
        m_MeshDirty = 0;
        return m_CachedMesh;
    }
    // The transform may have been reported as changed while its scale stayed the same. If no
    // matrix element moved by 1e-5 or more and the source mesh is unmodified, the copy is reused:
    // an element going from 2.0 to 2.000004 keeps it, 2.0 to 2.1 rebuilds it.
    if (m_ScaledMesh != nullptr && m_MeshDirty == 0)
    {
        bool same = true;
        for (int i = 0; i < 16 && same; i++)
            same = std::fabs(m_ScaledMesh->scale.m_Data[i] - scale.m_Data[i]) < 1e-5f;
        if (same)
            return m_ScaledMesh->mesh;
    }
    if (m_ScaledMesh == nullptr)
    {
        Mesh* copy = static_cast<Mesh*>(CreateObjectByClassId(kClassID_Mesh, 0, kMemBaseObject, kCreateObjectDefault));
        copy->ResetFields();
        copy->AwakeAfterLoad(kDidLoadFromSerializedCopy);
        copy->SetHideFlags(13);
        m_ScaledMesh = new ScaledMesh{scale, copy};
    }
    MarkDrawFactsChanged();
    m_MeshDirty = 0;
    // Remembers the scale baked in below, for the comparison on the next dirty call.
    m_ScaledMesh->scale = scale;
    m_ScaledMesh->mesh->CopyWithTransform(*m_CachedMesh, scale);
    return m_ScaledMesh->mesh;
}

void MeshRenderer::OnTransformChanged(int mask)
{
    // Changes without this bit leave the scaled copy alone and are only passed on to
    // TransformChanged.
    if ((mask & 0x8) != 0)
    {
        // The privately scaled copy is refreshed (or made, or dropped) on the next draw.
        m_ScaledMeshDirty = 1;
        MarkDrawFactsChanged();
    }
    TransformChanged();
}

// Only the box has changed here, so the bounds are refreshed and the scaled vertices are not
// rebuilt.
void MeshRenderer::OnMeshBoundsChanged()
{
    m_TransformDirty = 1;
    BoundsChanged();
}

// m_CachedMesh is a plain pointer and must not outlive the mesh. Once it is null, the draw and
// bounds paths treat the renderer as having no mesh.
void MeshRenderer::OnMeshDeleted()
{
    m_CachedMesh = nullptr;
    MarkDrawFactsChanged();
}

void MeshRenderer::OnMeshChanged()
{
    // Needed as well as m_ScaledMeshDirty: with an unchanged scale, GetMeshUsedForRendering would
    // otherwise reuse the copy holding the old vertices.
    m_MeshDirty = 1;
    m_ScaledMeshDirty = 1;
    m_TransformDirty = 1;
    MarkDrawFactsChanged();
    BoundsChanged();
}

// The box is zero without a mesh, the mesh's own bounds without subset indices, and otherwise the
// union of the boxes of the submeshes listed.
void MeshRenderer::UpdateLocalAABB()
{
    if (m_CachedMesh == nullptr)
    {
        m_LocalAABB = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
        return;
    }
    const DynamicArray<uint32_t>& subsets = GetSubsetIndices();
    if (subsets.empty())
    {
        m_LocalAABB = m_CachedMesh->GetBounds();
        return;
    }
    // Subset indices come from the file: ones naming no submesh of the mesh add nothing.
    const int subMeshCount = m_CachedMesh->GetSubMeshCount();
    const float inf = std::numeric_limits<float>::infinity();
    // Starting from an inverted infinite box lets the first submesh set both corners without a
    // special case.
    Vector3f minimum(inf, inf, inf), maximum(-inf, -inf, -inf);
    bool any = false;
    // With a single material only the first subset counts: subsets 4 and 5 with one material give
    // the box of submesh 4 alone.
    const size_t used = GetMaterialCount() == 1 ? 1 : subsets.size();
    for (size_t i = 0; i < used && i < subsets.size(); i++)
    {
        if (subsets[i] >= uint32_t(subMeshCount))
            continue;
        const AABB& box = m_CachedMesh->GetSubMesh(int(subsets[i])).localAABB;
        minimum = Min(minimum, box.GetCenter() - box.GetExtent());
        maximum = Max(maximum, box.GetCenter() + box.GetExtent());
        any = true;
    }
    // If no subset was valid, the corners are still infinite and the centre computed below would
    // be NaN, so a zero box is stored instead.
    if (!any)
    {
        m_LocalAABB = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
        return;
    }
    // Turns corners into centre and half size: (0,0,0) and (2,4,6) give centre (1,2,3) and extent
    // (1,2,3).
    m_LocalAABB = AABB((maximum + minimum) * 0.5f, (maximum - minimum) * 0.5f);
}

void MeshRenderer::Render(int subsetIndex, const void* channels)
{
    Mesh* mesh = GetMeshUsedForRendering();
    if (mesh == nullptr || channels == nullptr)
        return;
    ApplyRendererProperties(GetCustomProperties());
    DrawMeshSubset(*static_cast<const ChannelAssigns*>(channels), mesh, subsetIndex);
}

// Zero means not statically batched. RenderMultiple sends nonzero values down the static path and
// joins only neighbours with an equal value.
int MeshRenderer::GetStaticBatchIndex() const
{
    return !GetSubsetIndices().empty() && m_CachedMesh != nullptr ? m_CachedMesh->GetInstanceID() : 0;
}

int MeshRenderer::GetMeshSortingID() const
{
    return m_CachedMesh != nullptr ? int(m_CachedMesh->GetRuntimeMeshIndex()) : 0;
}

void MeshRenderer::GetMeshFacts(RendererMeshFacts& out)
{
    // GetMeshSortingID, GetStaticBatchIndex and GetMeshUsedForRendering with the mesh and the
    // subset list read once; only a dirty scaled copy takes the full path.
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr)
    {
        out.meshSortingID = 0;
        out.staticBatchIndex = 0;
        out.plainDrawMesh = nullptr;
        return;
    }
    // Having subset indices is what makes a renderer statically batched, the same test as in
    // GetStaticBatchIndex.
    const bool batched = !GetSubsetIndices().empty();
    out.meshSortingID = int(mesh->GetRuntimeMeshIndex());
    out.staticBatchIndex = batched ? mesh->GetInstanceID() : 0;
    if (m_ScaledMeshDirty != 0 && !batched)
        out.plainDrawMesh = GetMeshUsedForRendering();
    else
        out.plainDrawMesh = m_ScaledMesh != nullptr ? m_ScaledMesh->mesh : mesh;
    // Every change to the mesh, the subset list or the scaled copy marks the draw facts.
    out.followsVersion = true;
}

// Limits dynamic batching to small meshes, since their vertices are submitted again for each
// batch. Both limits apply: 300 vertices pass with up to 3 channels (900), while 4 channels allow
// only 225. Checking the vertex count first also keeps the product from overflowing.
bool MeshRenderer::CanDynamicBatch(const Mesh& mesh, uint32_t channelMask, uint32_t vertexCount)
{
    return mesh.GetStreamCompression() == 0 && !mesh.GetIndexBuffer().empty() && vertexCount <= 300 &&
           vertexCount * uint32_t(BitCount(channelMask)) <= 900;
}

// Walks the array once, growing a run from start to end while neighbours are compatible, then
// draws it and continues at end. Order is preserved, so compatible instances join only when they
// are adjacent.
void MeshRenderer::RenderMultiple(const BatchInstanceData* instances, int count, const ChannelAssigns& channels)
{
    GfxDevice& device = GetGfxDevice();
    // Read before any drawing because dynamic batches set the inverse scale to 1. The saved value
    // is used for single draws and put back at the end.
    const float inverseScale = device.GetBuiltinParamValues().scale.w;
    // The first instance's properties are applied to the whole array, so callers must pass only
    // instances that share the same property block.
    const MaterialPropertyBlock* properties = count > 0 ? static_cast<MeshRenderer*>(instances[0].renderer)->GetCustomProperties() : nullptr;
    ApplyRendererProperties(properties);
    const uint32_t channelMask = channels.GetSourceMap();
    const BuildSettings* buildSettings = GetBuildSettingsPtr();
    const bool dynamicBatching = buildSettings != nullptr && buildSettings->IsDynamicBatchingEnabled();

    DynamicArray<EntryInfo> infos(kMemTempAlloc);
    infos.resize(size_t(count));
    // Describing all entries up front means scaled copies are rebuilt here, before a batch is open
    // on the device.
    for (int i = 0; i < count; i++)
        infos[i] = DescribeEntry(instances[i], channelMask);

    int start = 0;
    while (start < count)
    {
        const EntryInfo& first = infos[start];
        if (first.mesh == nullptr || first.vbo == nullptr)
        {
            start++;
            continue;
        }
        const int staticIndex = first.renderer->GetStaticBatchIndex();
        int end = start + 1;
        if (staticIndex != 0)
        {
            uint32_t budget = first.indexBudget;
            while (end < count)
            {
                const EntryInfo& next = infos[end];
                // The run is drawn from one vertex buffer with one world matrix and one index
                // list, so the buffer, topology, channels and transform type must all match the
                // first entry.
                if (next.transformType != first.transformType || next.renderer->GetStaticBatchIndex() != staticIndex || next.mesh == nullptr ||
                    next.topology != first.topology || next.vbo != first.vbo || next.availableChannels != first.availableChannels)
                    break;
                const SubMesh& sub = next.mesh->GetSubMesh(next.subMesh);
                const uint32_t added = sub.indexCount + (next.topology == kPrimitiveTriangleStrip ? 3 : 0);
                // Exactly 49152 still fits: 30000 plus 19152 is accepted, 19153 ends the run. The
                // first entry is not tested, so an oversized one forms a run of its own and is
                // drawn singly.
                if (budget + added > kStaticBatchMaxIndices)
                    break;
                budget += added;
                end++;
            }
            IndexBufferData indexData;
            first.mesh->GetIndexBufferData(indexData);
            // Batching needs at least two entries and readable index data; otherwise the same run
            // is drawn one by one.
            if (end - start >= 2 && indexData.indices != nullptr)
            {
                device.BeginStaticBatching(channels, GfxPrimitiveType(first.topology));
                for (int i = start; i < end; i++)
                {
                    const SubMesh& sub = infos[i].mesh->GetSubMesh(infos[i].subMesh);
                    device.StaticBatchMesh(sub.firstVertex, sub.vertexCount, indexData.indices, sub.firstByte, sub.indexCount);
                }
                device.EndStaticBatching(*first.vbo, instances[start].xform, first.transformType, int(first.mesh->GetUploadedChannels()));
                // The fence is inserted after the batch has been issued and recorded on the mesh
                // that the run shares.
                first.mesh->SetPendingFence(device.InsertCPUFence());
            }
            else
                DrawOneByOne(instances + start, infos.data() + start, end - start, channels, properties, inverseScale);
            start = end;
            continue;
        }

        const SubMesh& firstSub = first.mesh->GetSubMesh(first.subMesh);
        // The opening entry must stay below the index limit, while later additions may reach it
        // exactly. Entries that fail are drawn alone and the scan moves on by one.
        const bool qualifies = dynamicBatching && CanDynamicBatch(*first.mesh, channelMask, firstSub.vertexCount) &&
                               first.indexBudget < kDynamicBatchMaxIndices && first.topology != kPrimitiveLineStrip;
        if (!qualifies)
        {
            DrawOneByOne(instances + start, infos.data() + start, 1, channels, properties, inverseScale);
            start++;
            continue;
        }
        uint32_t vertices = firstSub.vertexCount;
        uint32_t budget = first.indexBudget;
        while (end < count)
        {
            const EntryInfo& next = infos[end];
            // Unlike the static case, the vertex buffers may differ, because each mesh supplies
            // its own vertex data to the batch.
            if (next.transformType != first.transformType || next.mesh == nullptr || next.renderer->GetStaticBatchIndex() != 0 ||
                next.topology != first.topology || next.vbo == nullptr || next.availableChannels != first.availableChannels)
                break;
            const SubMesh& sub = next.mesh->GetSubMesh(next.subMesh);
            if (!CanDynamicBatch(*next.mesh, channelMask, sub.vertexCount))
                break;
            const uint32_t addedIndices = sub.indexCount + (next.topology == kPrimitiveTriangleStrip ? 3 : 0);
            // The vertex total stays below 65536: a run at 65400 accepts 135 more vertices but not
            // 136.
            if (vertices + sub.vertexCount >= kDynamicBatchMaxVertices || budget + addedIndices > kDynamicBatchMaxIndices)
                break;
            vertices += sub.vertexCount;
            budget += addedIndices;
            end++;
        }
        // The run has no vertices or no indices, so it is skipped without opening a batch.
        if (vertices == 0 || budget == 0)
        {
            start = end;
            continue;
        }
        if (end - start >= 2)
        {
            // The fence number is fetched before the batch so that each mesh can be stamped with
            // it in the loop; the matching InsertCPUFence follows once the batch has ended. Keep
            // that order.
            const uint32_t fence = device.GetNextCPUFence();
            // The device may refuse the batch, in which case the run falls back to single draws.
            if (device.BeginDynamicBatching(channels, first.availableChannels, vertices, budget, GfxPrimitiveType(first.topology)))
            {
                for (int i = start; i < end; i++)
                {
                    Mesh* mesh = infos[i].mesh;
                    VertexBufferData vertexData;
                    mesh->GetVertexBufferData(vertexData, first.availableChannels);
                    IndexBufferData indexData;
                    mesh->GetIndexBufferData(indexData);
                    mesh->SetPendingFence(fence);
                    const SubMesh& sub = mesh->GetSubMesh(infos[i].subMesh);
                    device.DynamicBatchMesh(instances[i].xform, vertexData, sub.firstVertex, sub.vertexCount, indexData.indices, sub.firstByte,
                                            sub.indexCount);
                }
                // Instances in a run share a transform type but may have different uniform scales,
                // so no single inverse scale suits them all. The batch is therefore flagged as
                // non-uniformly scaled and drawn with an inverse scale of 1.
                int type = instances[end - 1].xformType;
                if ((type & kUniformScaleTransform) != 0)
                    type = (type & ~kUniformScaleTransform) | kNonUniformScaleTransform;
                device.SetInverseScale(1.0f);
                device.EndDynamicBatching(type);
                device.InsertCPUFence();
            }
            else
                DrawOneByOne(instances + start, infos.data() + start, end - start, channels, properties, inverseScale);
        }
        else
            DrawOneByOne(instances + start, infos.data() + start, end - start, channels, properties, inverseScale);
        start = end;
    }
    device.SetInverseScale(inverseScale);
}

// Finds a box in the GameObject's local space. An enabled renderer on an active object takes
// precedence; otherwise the first MeshFilter with a mesh supplies its bounds. Returns false and a
// zero box when neither exists.
bool CalculateLocalAABB(GameObject& gameObject, AABB& bounds)
{
    // Pending text is applied first, since it can change the bounds read below.
    ApplyPendingTextMeshes();
    Renderer* renderer = static_cast<Renderer*>(gameObject.FindComponentDerivedFrom(kClassID_Renderer));
    if (renderer != nullptr && gameObject.IsActive() && renderer->GetEnabled())
    {
        // The world matrix and local box read below are only current after this update.
        renderer->UpdateTransformInfoIfDirty();
        // The renderer's world matrix may not be its Transform's (static batching): the box goes
        // through both, and for a plain renderer they cancel.
        Transform* transform = gameObject.GetTransform();
        Matrix4x4f toLocal;
        if (transform != nullptr)
            MultiplyMatrices4x4(transform->GetWorldToLocalMatrix(), renderer->GetWorldMatrix(), toLocal);
        else
            toLocal = renderer->GetWorldMatrix();
        bounds = TransformAABBByMatrix(renderer->GetLocalAABB(), toLocal);
        return true;
    }
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        if (!IsDerivedFrom(gameObject.GetComponentClassIdAtIndex(i), kClassID_MeshFilter))
            continue;
        MeshFilter* filter = static_cast<MeshFilter*>(gameObject.GetComponentAtIndex(i));
        if (Mesh* mesh = filter != nullptr ? filter->GetSharedMesh().Get() : nullptr)
        {
            // Mesh bounds are already in local space, so no matrix is needed here.
            bounds = mesh->GetBounds();
            return true;
        }
    }
    bounds = AABB::zero;
    return false;
}
