/*
 * Keeps a mesh's vertices, indices, submeshes and skin, together with data derived from them:
 * device buffer, bounds, bone boxes, reduced skin weights and collision data. Loading ends in
 * AwakeAfterLoad, which converts the vertices to the chosen layout, uploads unskinned meshes and
 * may drop CPU copies of unreadable ones. Edits are reported to SetChannelsDirty, which marks data
 * for upload, discards what is stale and tells the users. Objects using the mesh receive messages,
 * while intermediate renderers are called through a linked list. WaitOnFence must come before
 * vertex memory is resized or the mesh is torn down.
 */
#include "Runtime/Meshes/Mesh.h"
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/GfxDevice/RenderingSeams.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Persistence/MemoryStream.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/IndexFreeList.h"

IMPLEMENT_CLASS_WITH_CALLBACKS(Mesh, &Mesh::InitializeClass, nullptr, &Mesh::CleanupClass)
KYREL_REGISTER_BUILT_CLASS(Mesh)

namespace
{
// Numbers that identify loaded meshes in render-queue sort keys; released numbers come back
// first.
IndexFreeList* s_MeshIndexList = nullptr;

// Created on first use and deleted by CleanupClass, so it costs nothing until a mesh takes a
// number.
IndexFreeList& GetMeshIndexList()
{
    if (s_MeshIndexList == nullptr)
        s_MeshIndexList = KYREL_NEW(IndexFreeList, kMemGeometry)();
    return *s_MeshIndexList;
}

int MeshHookSubMeshCount(Mesh* mesh)
{
    return mesh != nullptr ? mesh->GetSubMeshCount() : 0;
}

// When this returns false, out is left untouched.
bool MeshHookGetSubMesh(Mesh* mesh, int index, SubMesh& out)
{
    if (mesh == nullptr || index < 0 || index >= mesh->GetSubMeshCount())
        return false;
    out = mesh->GetSubMesh(index);
    return true;
}

VBO* MeshHookGetVBO(Mesh* mesh, uint32_t channelMask)
{
    return mesh != nullptr ? mesh->GetVBO(channelMask) : nullptr;
}

// The extent is half the size: corners (0,0,0) and (2,4,6) give centre (1,2,3) and extent (1,2,3).
void MeshBoundsFromMinMax(const Vector3f& min, const Vector3f& max, AABB& out)
{
    out.m_Center = (max + min) * 0.5f;
    out.m_Extent = (max - min) * 0.5f;
}
} // namespace

void MeshIntermediateUser::Unlink()
{
    // A null next means the node is in no list, so repeated calls do nothing. In the circular list
    // a linked node has both neighbours, the mesh's head node if no other, so neither needs a
    // check below.
    if (next == nullptr)
        return;
    previous->next = next;
    next->previous = previous;
    next = previous = nullptr;
    mesh = nullptr;
}

void BlendShapeData::Clear()
{
    vertices.clear_dealloc();
    shapes.clear_dealloc();
    channels.clear();
    // clear keeps a vector's capacity; shrink_to_fit asks for the memory back.
    channels.shrink_to_fit();
    fullWeights.clear_dealloc();
}

Mesh::Mesh(MemLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode)
    , m_MeshCompression(0)
    , m_StreamCompression(0)
    , m_IsReadable(true)
    , m_KeepVertices(false)
    , m_KeepIndices(false)
    , m_RuntimeMeshIndex(0)
    , m_MeshUsageFlags(0)
    , m_IndexBuffer(kMemVertexData)
    , m_SubMeshes(kMemGeometry)
    , m_BindPose(label)
    , m_BoneNameHashes(label)
    , m_RootBoneNameHash(0)
    , m_BoneBoundsCache(label)
    , m_Skin(label)
    , m_TwoBoneSkinCache(label)
    , m_OneBoneSkinCache(label)
    , m_HighestBoneIndex(-1)
    , m_LocalAABB(AABB::zero)
    , m_UserList(this)
    , m_PendingFence(0)
    , m_FencePending(false)
    , m_InstanceOwnerID(0)
    , m_DeviceBuffer(nullptr)
    , m_UploadedChannels(0)
    , m_VertexDataDirty(true)
    , m_IndexDataDirty(true)
    , m_DynamicHint(false)
    , m_IndicesLiveOnlyInBuffer(false)
{
    // A new mesh starts with one submesh, so index 0, the fallback used by intermediate renderers,
    // exists from the start.
    m_SubMeshes.resize(1);
    // A head node that points at itself is the empty list.
    m_IntermediateUsers.next = &m_IntermediateUsers;
    m_IntermediateUsers.previous = &m_IntermediateUsers;
}

Mesh::~Mesh()
{
    ReleaseMainThreadResources();
    m_UserList.Clear();
    // Event 0 normally makes users unlink themselves. This loop removes those that did not, such
    // as nodes without a callback, so none keeps a pointer into the destroyed mesh.
    while (m_IntermediateUsers.next != &m_IntermediateUsers)
        m_IntermediateUsers.next->Unlink();
}

// The caller supplies memory that is large enough and aligned for a Mesh, and remains its owner.
Mesh* Mesh::ConstructInPlace(void* memory, MemLabel label)
{
    return new (memory) Mesh(label, kCreateObjectDefault);
}

void Mesh::InitializeClass()
{
    RenderingHooks& hooks = GetRenderingHooks();
    hooks.getSubMeshCount = &MeshHookSubMeshCount;
    hooks.getSubMesh = &MeshHookGetSubMesh;
    hooks.getMeshVBO = &MeshHookGetVBO;
}

void Mesh::CleanupClass()
{
    RenderingHooks& hooks = GetRenderingHooks();
    // The hooks are cleared only while they still point here, so a replacement set by other code
    // survives; getMeshVBO is checked on behalf of all three.
    if (hooks.getMeshVBO == &MeshHookGetVBO)
    {
        hooks.getSubMeshCount = nullptr;
        hooks.getSubMesh = nullptr;
        hooks.getMeshVBO = nullptr;
    }
    KYREL_DELETE(s_MeshIndexList, kMemGeometry);
}

void Mesh::WaitOnFence()
{
    if (!m_FencePending)
        return;
    // Without a device there is nothing to wait on, and the pending flag is dropped all the same.
    if (GfxDevice* device = GetGfxDevicePtr())
        device->WaitCPUFence(m_PendingFence);
    m_FencePending = false;
}

// Waits for pending work first, then tells the users while the data still exists, and only then
// frees it. The buffer pointer and mesh number are reset once released, so the destructor's call
// after an earlier one frees neither twice.
bool Mesh::ReleaseMainThreadResources()
{
    WaitOnFence();
    NotifyObjectUsers(kOnDidModifyMeshDelete);
    NotifyIntermediateUsers(0);
    m_CollisionData.Cleanup();
    if (m_DeviceBuffer != nullptr)
    {
        if (GfxDevice* device = GetGfxDevicePtr())
            device->DeleteVBO(m_DeviceBuffer);
        m_DeviceBuffer = nullptr;
    }
    // 0 means that no number is held. A freed number can go to another mesh, so draw bindings that
    // used it have to be refreshed.
    if (m_RuntimeMeshIndex != 0)
    {
        GetMeshIndexList().Free(m_RuntimeMeshIndex);
        m_RuntimeMeshIndex = 0;
        MarkDrawBindingsChanged();
    }
    return true;
}

void Mesh::ClearSkinCaches()
{
    m_BoneBoundsCache.clear_dealloc();
    m_TwoBoneSkinCache.clear_dealloc();
    m_OneBoneSkinCache.clear_dealloc();
    // -1 marks the value as not computed, as 0 is a valid result.
    m_HighestBoneIndex = -1;
}

void Mesh::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    m_CollisionData.AwakeFromLoad(mode);
    // Loading may have replaced the skin and bind poses, and the caches do not notice that by
    // themselves.
    ClearSkinCaches();
    // Count and channels stay as they are; the call only converts to the layout and formats that
    // suit the loaded settings, and returns early if they already match.
    ResizeVerticesDefault(GetVertexCount(), GetAvailableChannels());
    const bool hasSkin = !m_Skin.empty();
    // Skinned meshes are not uploaded here and keep their CPU vertices and indices.
    if (!hasSkin)
    {
        if (m_IsReadable)
        {
            UpdateVBO(GetAvailableChannels());
        }
        else
        {
            // White colours must exist before the CPU copy goes, or a later colour request
            // could not be served.
            UpdateVBO(GetAvailableChannels() | (m_KeepVertices ? 0u : uint32_t(kColorChannelBit)));
            // The CPU copy goes only if nobody asked to keep it and the buffer exists and does not
            // read from it. Vertices and indices are decided separately.
            if (!m_KeepVertices && m_DeviceBuffer != nullptr && !m_DeviceBuffer->IsUsingCPUVertices())
            {
                m_VertexData.Deallocate();
                m_DeviceBuffer->ReleaseSourceCopy();
            }
            if (!m_KeepIndices && m_DeviceBuffer != nullptr && !m_DeviceBuffer->IsUsingCPUIndices())
            {
                m_IndexBuffer.clear_dealloc();
                // Records that an empty m_IndexBuffer does not mean a mesh without indices;
                // SetChannelsDirty resets this when new indices arrive.
                m_IndicesLiveOnlyInBuffer = true;
            }
        }
    }
    // A mesh that is awakened again keeps the number it has.
    if (m_RuntimeMeshIndex == 0)
    {
        m_RuntimeMeshIndex = GetMeshIndexList().Allocate();
        // Renderers sort by it.
        MarkDrawBindingsChanged();
    }
}

void Mesh::AwakeAfterThreadedLoad()
{
    m_CollisionData.CookOnLoadingThread(*this, uint32_t(m_MeshUsageFlags));
}

// firstByte is an offset in bytes, while the result points at 16-bit indices. Only the start is
// checked, so callers must limit indexCount to what the buffer still holds, as the Recalculate
// methods do.
const uint16_t* Mesh::GetSubMeshIndices(int subMesh) const
{
    if (m_IndexBuffer.empty() || subMesh < 0 || subMesh >= GetSubMeshCount())
        return nullptr;
    const SubMesh& s = m_SubMeshes[subMesh];
    if (s.firstByte >= m_IndexBuffer.size())
        return nullptr;
    return reinterpret_cast<const uint16_t*>(m_IndexBuffer.data() + s.firstByte);
}

// Integer division drops incomplete primitives: 10 triangle indices count as 3. A strip of 6
// indices makes 4 triangles, degenerate ones included.
int Mesh::CountPrimitives() const
{
    int total = 0;
    for (const SubMesh& s : m_SubMeshes)
    {
        const int n = int(s.indexCount);
        switch (s.topology)
        {
        case kPrimitiveTriangles: total += n / 3; break;
        // Strips of too few indices make no primitive rather than a negative count.
        case kPrimitiveTriangleStrip: total += n >= 2 ? n - 2 : 0; break;
        // A quad counts as two triangles, so 8 indices add 4.
        case kPrimitiveQuads: total += (n / 4) * 2; break;
        case kPrimitiveLines: total += n / 2; break;
        case kPrimitiveLineStrip: total += n >= 1 ? n - 1 : 0; break;
        case kPrimitivePoints: total += n; break;
        default: break;
        }
    }
    return total;
}

// The choice depends on the skin and blend shapes present now, so adding or removing them takes
// effect at the next ResizeVerticesDefault.
StreamLayout Mesh::GetStreamLayout() const
{
    return (!m_Skin.empty() || !m_Shapes.channels.empty()) ? SplitStreamLayout : DefaultStreamLayout;
}

// Compressed formats need device support; without it, or with a compression value other than 1 or
// 2, channels are plain floats.
ChannelFormatSet Mesh::GetChannelFormats() const
{
    if (GetGraphicsCaps().hasHalfVertexData)
    {
        if (m_StreamCompression == 1)
            return HalfChannelFormats;
        if (m_StreamCompression == 2)
            return ByteNormalChannelFormats;
    }
    return FloatChannelFormats;
}

// Returns the channels that did not exist before, so the caller knows which to fill: going from
// mask 3 to mask 7 returns 4. A result of 0 can also mean that everything already matched and
// nothing was touched.
uint32_t Mesh::ResizeVertices(uint32_t vertexCount, uint32_t channelMask, const StreamLayout& streams, const ChannelFormatSet& formats)
{
    const uint32_t oldChannels = GetAvailableChannels();
    if (vertexCount == GetVertexCount() && channelMask == oldChannels && m_VertexData.ConformsToStreamLayout(streams) &&
        m_VertexData.ConformsToChannelFormats(formats))
        return 0;
    // Resizing can move the vertex memory, so work that still uses it has to finish first.
    WaitOnFence();
    m_VertexData.Resize(vertexCount, channelMask, streams, formats);
    // A skinned mesh keeps one influence per vertex, and added vertices get zero weights. An
    // unskinned mesh must stay without influences, since an empty m_Skin is what marks it as such.
    if (!m_Skin.empty())
    {
        BoneInfluence zero;
        memset(&zero, 0, sizeof(zero));
        m_Skin.resize(vertexCount, zero);
    }
    return GetAvailableChannels() & ~oldChannels;
}

uint32_t Mesh::ResizeVerticesDefault(uint32_t vertexCount, uint32_t channelMask)
{
    return ResizeVertices(vertexCount, channelMask, GetStreamLayout(), GetChannelFormats());
}

void Mesh::SetChannelsDirty(uint32_t channelMask, bool indicesChanged)
{
    // The flags are or-ed in, so a call that changes only indices does not cancel a pending vertex
    // upload.
    m_VertexDataDirty |= channelMask != 0;
    m_IndexDataDirty |= indicesChanged;
    if (indicesChanged)
        m_IndicesLiveOnlyInBuffer = false;
    // Collision shapes and bone boxes are dropped only for new positions or indices; a change of
    // colours alone keeps them. m_LocalAABB is not updated here and needs RecalculateBounds or
    // SetBounds.
    if ((channelMask & kVertexChannelBit) != 0 || indicesChanged)
    {
        m_CollisionData.SetDirty();
        m_BoneBoundsCache.clear_dealloc();
    }
    NotifyObjectUsers(kOnDidModifyMesh);
}

void Mesh::NotifyObjectUsers(const MessageIdentifier& message)
{
    const size_t count = m_UserList.GetSize();
    if (count == 0)
        return;
    // Users may unlink (or destroy) themselves while told: take the receivers first and ask
    // again for each by its instance ID. Only those whose class handles the message are taken
    // (a mesh rewritten every frame tells its renderer of its bounds, and nobody of the rest),
    // the first few on the stack.
    const MessageHandler& handler = GetMessageHandler();
    const size_t kOnStack = 8;
    int nearby[kOnStack];
    std::vector<int> further;
    size_t receivers = 0;
    for (size_t i = 0; i < count; ++i)
    {
        Object* owner = m_UserList.GetUserOwner(i);
        if (owner == nullptr || !handler.HasMessageCallback(owner->GetClassID(), message.messageID))
            continue;
        if (receivers < kOnStack)
            nearby[receivers] = owner->GetInstanceID();
        else
            further.push_back(owner->GetInstanceID());
        ++receivers;
    }
    if (receivers == 0)
        return;
    const MessagePayload payload = MessagePayload::ObjectOfClass(kClassID_Mesh, this);
    for (size_t i = 0; i < receivers; ++i)
    {
        // With 10 receivers, i = 8 and 9 read further[0] and further[1]. A receiver destroyed by
        // an earlier one is no longer found and is skipped.
        if (Object* receiver = FindObjectById(i < kOnStack ? nearby[i] : further[i - kOnStack]))
            SendMessageToObject(*receiver, message, payload);
    }
}

// The node stays the caller's property and must be unlinked before it dies. Unlinking it first
// keeps it in one mesh's list at a time.
void Mesh::AddIntermediateUser(MeshIntermediateUser& user)
{
    user.Unlink();
    user.mesh = this;
    user.next = m_IntermediateUsers.next;
    user.previous = &m_IntermediateUsers;
    // The old first node must be fixed before the head's next is overwritten, because it is
    // reached through that pointer.
    m_IntermediateUsers.next->previous = &user;
    m_IntermediateUsers.next = &user;
}

void Mesh::NotifyIntermediateUsers(int event)
{
    MeshIntermediateUser* user = m_IntermediateUsers.next;
    while (user != &m_IntermediateUsers)
    {
        // Read before the callback, because a user told of event 0 unlinks itself and clears its
        // own next. A callback may therefore remove its own node but not the one after it.
        MeshIntermediateUser* next = user->next;
        if (user->notify != nullptr)
            user->notify(*user, event);
        user = next;
    }
}

// Updates the mesh box and the submesh boxes without telling anyone; use
// RecalculateBoundsAndNotify when users must hear of it.
void Mesh::RecalculateBounds()
{
    const uint32_t count = GetVertexCount();
    StrideIterator<Vector3f> positions = m_VertexData.GetVector3ChannelIterator(kShaderChannelVertex);
    if (count == 0 || positions.pointer == nullptr)
    {
        // Without positions (or their data) there is nothing to bound.
        m_LocalAABB = AABB::zero;
    }
    else
    {
        const float inf = std::numeric_limits<float>::infinity();
        Vector3f min(inf, inf, inf);
        Vector3f max(-inf, -inf, -inf);
        for (uint32_t v = 0; v < count; ++v)
        {
            min = Min(min, positions[v]);
            max = Max(max, positions[v]);
        }
        // Each blend shape offset is applied on its own to the base position: a vertex at x = 1
        // with an offset of 3 stretches the box to x = 4. The submesh boxes below leave these
        // offsets out.
        for (const BlendShapeVertex& shape : m_Shapes.vertices)
        {
            if (shape.index >= count)
                continue;
            const Vector3f p = positions[shape.index] + shape.vertex;
            min = Min(min, p);
            max = Max(max, p);
        }
        MeshBoundsFromMinMax(min, max, m_LocalAABB);
    }
    for (int s = 0; s < GetSubMeshCount(); ++s)
        RecalculateSubMeshBounds(s);
}

// subMesh must be a valid index, as it is not checked here.
void Mesh::RecalculateSubMeshBounds(int subMesh)
{
    SubMesh& s = m_SubMeshes[subMesh];
    const uint16_t* indices = GetSubMeshIndices(subMesh);
    StrideIterator<Vector3f> positions = m_VertexData.GetVector3ChannelIterator(kShaderChannelVertex);
    if (s.indexCount == 0 || indices == nullptr || positions.pointer == nullptr)
    {
        s.localAABB = AABB::zero;
        return;
    }
    const float inf = std::numeric_limits<float>::infinity();
    Vector3f min(inf, inf, inf);
    Vector3f max(-inf, -inf, -inf);
    const uint32_t vertexCount = GetVertexCount();
    // Counts the 16-bit indices from firstByte to the end of the buffer. With 100 bytes and
    // firstByte 40 that is 30, so an indexCount of 36 is cut to 30.
    const uint32_t available = uint32_t((m_IndexBuffer.size() - s.firstByte) / 2);
    const uint32_t n = s.indexCount < available ? s.indexCount : available;
    for (uint32_t i = 0; i < n; ++i)
    {
        // Indices past the last vertex are skipped, as reading their positions would leave the
        // vertex data.
        if (indices[i] >= vertexCount)
            continue;
        min = Min(min, positions[indices[i]]);
        max = Max(max, positions[indices[i]]);
    }
    // The corners are still inverted only if no index was usable; such a submesh gets a zero box
    // instead of an infinite one.
    if (min.x > max.x)
        s.localAABB = AABB::zero;
    else
        MeshBoundsFromMinMax(min, max, s.localAABB);
}

void Mesh::RecalculateSubMeshVertexRange(int subMesh)
{
    SubMesh& s = m_SubMeshes[subMesh];
    const uint16_t* indices = GetSubMeshIndices(subMesh);
    if (s.indexCount == 0 || indices == nullptr)
    {
        s.firstVertex = 0;
        s.vertexCount = 0;
        return;
    }
    // Both start at the opposite end of the 16-bit range, so the first index replaces them.
    // Indices 5, 9 and 7 give firstVertex 5 and vertexCount 5, which also covers the unused
    // vertices 6 and 8.
    uint32_t lowest = 65535;
    uint32_t highest = 0;
    const uint32_t available = uint32_t((m_IndexBuffer.size() - s.firstByte) / 2);
    const uint32_t n = s.indexCount < available ? s.indexCount : available;
    for (uint32_t i = 0; i < n; ++i)
    {
        lowest = indices[i] < lowest ? indices[i] : lowest;
        highest = indices[i] > highest ? indices[i] : highest;
    }
    s.firstVertex = lowest;
    s.vertexCount = highest - lowest + 1;
}

void Mesh::RecalculateBoundsAndNotify()
{
    RecalculateBounds();
    NotifyObjectUsers(kOnDidModifyMeshBounds);
    NotifyIntermediateUsers(1);
}

// Sets the mesh box alone; the submesh boxes keep their values.
void Mesh::SetBounds(const AABB& bounds)
{
    m_LocalAABB = bounds;
    NotifyObjectUsers(kOnDidModifyMeshBounds);
    NotifyIntermediateUsers(1);
}

// Gives one box per bone, in that bone's space, around the vertices it influences. The cache
// counts as valid when its size equals the number of bind poses, so code that changes positions,
// skin or poses has to clear it.
const DynamicArray<MinMaxAABB>& Mesh::GetPerBoneBounds()
{
    const size_t boneCount = m_BindPose.size();
    if (m_BoneBoundsCache.size() == boneCount)
        return m_BoneBoundsCache;
    m_BoneBoundsCache.clear();
    m_BoneBoundsCache.resize(boneCount, MinMaxAABB());
    const uint32_t count = GetVertexCount();
    StrideIterator<Vector3f> positions = m_VertexData.GetVector3ChannelIterator(kShaderChannelVertex);
    // Without positions, or with a skin that does not match the vertex count, the boxes stay as
    // constructed and are cached that way.
    if (positions.pointer == nullptr || m_Skin.size() != count)
        return m_BoneBoundsCache;

    const bool hasShapes = !m_Shapes.vertices.empty();
    std::vector<Vector3f> minCorners;
    std::vector<Vector3f> maxCorners;
    // With blend shapes each vertex gets its own small box, spanning the base position and the
    // position under each single shape.
    if (hasShapes)
    {
        minCorners.resize(count);
        maxCorners.resize(count);
        for (uint32_t v = 0; v < count; ++v)
            minCorners[v] = maxCorners[v] = positions[v];
        for (const BlendShapeVertex& shape : m_Shapes.vertices)
        {
            if (shape.index >= count)
                continue;
            const Vector3f p = positions[shape.index] + shape.vertex;
            minCorners[shape.index] = Min(minCorners[shape.index], p);
            maxCorners[shape.index] = Max(maxCorners[shape.index], p);
        }
    }
    for (uint32_t v = 0; v < count; ++v)
    {
        const BoneInfluence& influence = m_Skin[v];
        for (int j = 0; j < 4; ++j)
        {
            // Written as a negated comparison so that a NaN weight is skipped too.
            if (!(influence.weight[j] > 0.0f))
                continue;
            const int bone = influence.boneIndex[j];
            if (bone < 0 || size_t(bone) >= boneCount)
                continue;
            // The bind pose takes a point from mesh space into the space of the bone.
            const Matrix4x4f& bindPose = m_BindPose[bone];
            if (hasShapes)
            {
                m_BoneBoundsCache[bone].Encapsulate(bindPose.MultiplyPoint3(minCorners[v]));
                m_BoneBoundsCache[bone].Encapsulate(bindPose.MultiplyPoint3(maxCorners[v]));
            }
            else
            {
                m_BoneBoundsCache[bone].Encapsulate(bindPose.MultiplyPoint3(positions[v]));
            }
        }
    }
    return m_BoneBoundsCache;
}

// The element type depends on the argument: 4 gives BoneInfluence, 2 gives BoneInfluence2 and 1
// gives bare bone indices; other counts, or a mesh without skin, give null. The reduced forms are
// built on first request, and their pointers last only until the skin caches are cleared.
const void* Mesh::GetBoneInfluences(int bonesPerVertex)
{
    if (m_Skin.empty())
        return nullptr;
    if (bonesPerVertex == 4)
        return m_Skin.data();
    if (bonesPerVertex == 2)
    {
        if (m_TwoBoneSkinCache.empty())
        {
            m_TwoBoneSkinCache.resize(m_Skin.size());
            for (size_t v = 0; v < m_Skin.size(); ++v)
            {
                const BoneInfluence& in = m_Skin[v];
                BoneInfluence2& out = m_TwoBoneSkinCache[v];
                // The first two influences are taken as stored, without looking for the strongest,
                // and are rescaled to sum to 1: weights 0.5 and 0.3 become 0.625 and 0.375.
                const float w = in.weight[0] + in.weight[1];
                if (w > 0.0f)
                {
                    out.weight[0] = in.weight[0] / w;
                    out.weight[1] = in.weight[1] / w;
                }
                else
                {
                    // Both weights zero: the first bone takes the vertex instead of a division
                    // by zero.
                    out.weight[0] = 1.0f;
                    out.weight[1] = 0.0f;
                }
                out.boneIndex[0] = in.boneIndex[0];
                out.boneIndex[1] = in.boneIndex[1];
            }
        }
        return m_TwoBoneSkinCache.data();
    }
    if (bonesPerVertex == 1)
    {
        if (m_OneBoneSkinCache.empty())
        {
            m_OneBoneSkinCache.resize(m_Skin.size());
            for (size_t v = 0; v < m_Skin.size(); ++v)
                m_OneBoneSkinCache[v] = m_Skin[v].boneIndex[0];
        }
        return m_OneBoneSkinCache.data();
    }
    return nullptr;
}

// Looks at all four indices of a vertex, even those with zero weight, and gives 0 for a mesh
// without skin.
int Mesh::GetHighestBoneIndex()
{
    if (m_HighestBoneIndex == -1)
    {
        m_HighestBoneIndex = 0;
        for (const BoneInfluence& influence : m_Skin)
        {
            for (int j = 0; j < 4; ++j)
                m_HighestBoneIndex = influence.boneIndex[j] > m_HighestBoneIndex ? influence.boneIndex[j] : m_HighestBoneIndex;
        }
    }
    return m_HighestBoneIndex;
}

Mesh* Mesh::InstantiateForOwner(Mesh* mesh, Object* owner)
{
    const int ownerID = owner != nullptr ? owner->GetInstanceID() : 0;
    // A mesh that already belongs to this owner is returned as it is, so repeated calls do not
    // pile up copies. A null owner counts as ID 0, the value of a mesh that was never
    // instantiated.
    if (mesh != nullptr && mesh->m_InstanceOwnerID == ownerID)
        return mesh;
    // Copying needs the vertices on the CPU.
    if (mesh != nullptr && mesh->m_VertexData.GetDataPtr() != nullptr)
    {
        Mesh* copy = static_cast<Mesh*>(CreateObjectByClassId(kClassID_Mesh, 0, kMemBaseObject, kCreateObjectDefault));
        CopySerializedData(*mesh, *copy);
        EngineString name = mesh->GetName();
        name += " Instance";
        copy->SetName(name.c_str());
        // Marks the copy as the owner's, which lets the check at the top recognise it next time.
        copy->m_InstanceOwnerID = ownerID;
        return copy;
    }
    Mesh* result = mesh;
    if (result == nullptr)
        result = static_cast<Mesh*>(CreateObjectByClassId(kClassID_Mesh, 0, kMemBaseObject, kCreateObjectDefault));
    if (owner != nullptr)
        result->SetName(owner->GetName());
    result->m_InstanceOwnerID = ownerID;
    result->AwakeAfterLoad(kDidLoadFromSerializedCopy);
    return result;
}

// Replaces this mesh's vertices, indices, submeshes and skin with those of source, moving
// positions and directions by transform. Bind poses and blend shapes are not touched.
void Mesh::CopyWithTransform(Mesh& source, const Matrix4x4f& transform)
{
    const uint32_t count = source.GetVertexCount();
    const uint32_t channels = source.GetAvailableChannels();
    ResizeVerticesDefault(count, channels);
    const VertexData& src = source.m_VertexData;
    const bool hasData = src.GetDataPtr() != nullptr && m_VertexData.GetDataPtr() != nullptr;

    Matrix3x3f normalMatrix;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            normalMatrix.Get(r, c) = transform.Get(r, c);
    // Normals need the inverse transpose to stay perpendicular to the surface under uneven scale:
    // stretching x by 2 halves the normal's x before it is normalised.
    normalMatrix.InvertTranspose();
    auto transformDirection = [&](const Vector3f& n) {
        Vector3f t = normalMatrix.MultiplyVector3(n);
        const float length = Magnitude(t);
        // A direction that shrinks to almost nothing becomes zero instead of being divided by a
        // tiny length.
        return length > 1e-5f ? t / length : Vector3f(0.0f, 0.0f, 0.0f);
    };

    if (hasData && src.HasChannel(kShaderChannelVertex) && src.GetChannel(kShaderChannelVertex).format == kChannelFormatFloat)
    {
        StrideIterator<Vector3f> in = src.GetVector3ChannelIterator(kShaderChannelVertex);
        StrideIterator<Vector3f> out = m_VertexData.GetVector3ChannelIterator(kShaderChannelVertex);
        for (uint32_t v = 0; v < count; ++v)
            out[v] = transform.MultiplyPoint3(in[v]);
    }
    // Both sides must store floats, because the iterators treat the memory as Vector3f.
    if (hasData && src.HasChannel(kShaderChannelNormal) && src.GetChannel(kShaderChannelNormal).format == kChannelFormatFloat &&
        m_VertexData.GetChannel(kShaderChannelNormal).format == kChannelFormatFloat)
    {
        StrideIterator<Vector3f> in = src.GetVector3ChannelIterator(kShaderChannelNormal);
        StrideIterator<Vector3f> out = m_VertexData.GetVector3ChannelIterator(kShaderChannelNormal);
        for (uint32_t v = 0; v < count; ++v)
            out[v] = transformDirection(in[v]);
    }
    if (hasData && src.HasChannel(kShaderChannelTangent) && src.GetChannel(kShaderChannelTangent).format == kChannelFormatFloat &&
        m_VertexData.GetChannel(kShaderChannelTangent).format == kChannelFormatFloat)
    {
        StrideIterator<Vector4f> in = src.GetVector4ChannelIterator(kShaderChannelTangent);
        StrideIterator<Vector4f> out = m_VertexData.GetVector4ChannelIterator(kShaderChannelTangent);
        for (uint32_t v = 0; v < count; ++v)
        {
            const Vector3f t = transformDirection(Vector3f(in[v].x, in[v].y, in[v].z));
            // w is not part of the direction and is carried over unchanged.
            out[v] = Vector4f(t.x, t.y, t.z, in[v].w);
        }
    }
    m_IndexBuffer.assign(source.m_IndexBuffer.begin(), source.m_IndexBuffer.end());
    m_SubMeshes.assign(source.m_SubMeshes.begin(), source.m_SubMeshes.end());
    m_Skin.assign(source.m_Skin.begin(), source.m_Skin.end());
    if (hasData)
    {
        // UVs and colours do not depend on the transform and are copied directly, limited to the
        // channels that both meshes have.
        const uint32_t copied = (kUVChannelBit | kUV2ChannelBit | kColorChannelBit) & channels & m_VertexData.GetChannelMask();
        VertexData::CopyChannels(count, copied, src.GetStreams(), src.GetChannels(), src.GetDataPtr(), m_VertexData.GetStreams(),
                                 m_VertexData.GetChannels(), m_VertexData.GetDataPtr());
    }
    m_LocalAABB = source.m_LocalAABB;
    SetChannelsDirty(channels, true);
    // SetChannelsDirty drops only the bone boxes; the reduced weights and highest bone index
    // belong to the replaced skin and have to go as well.
    ClearSkinCaches();
}

