#pragma once
// The triangle-mesh asset: vertex channels (VertexData), one buffer of 16-bit indices shared by
// the sub-meshes, skinning data, blend shapes and bounds. Loaded from serialized files (raw or
// compressed), built and edited at run time, mirrored lazily in one device buffer.
//
// Every change to vertex or index data first waits for the device fence the renderers leave
// on the mesh; edits only set dirty flags, and the upload happens when a draw asks for the
// buffer (GetVBO).
#include <cstdint>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/CollisionMeshData.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/SharedName.h"
#include "Runtime/BaseClasses/UserList.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Meshes/MeshCompression.h"
#include "Runtime/Meshes/VertexData.h"

class VBO;
class MessageIdentifier;
struct IndexBufferData;

typedef GfxPrimitiveType PrimitiveTopology;

struct BoneInfluence
{
    float weight[4];
    int32_t boneIndex[4];

    static constexpr bool kTransferAsBlock = true;
    static const char* GetTypeString() { return "BoneInfluence"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct BoneInfluence2
{
    float weight[2];
    int32_t boneIndex[2];
};

struct BlendShapeVertex
{
    Vector3f vertex;
    Vector3f normal;
    Vector3f tangent;
    uint32_t index;

    static constexpr bool kTransferAsBlock = true;
    static const char* GetTypeString() { return "BlendShapeVertex"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct MeshBlendShape
{
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    bool hasNormals = false;
    bool hasTangents = false;

    static const char* GetTypeString() { return "MeshBlendShape"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct MeshBlendShapeChannel
{
    SharedName name;
    uint32_t nameHash = 0;
    int32_t frameIndex = 0;
    int32_t frameCount = 0;

    static const char* GetTypeString() { return "MeshBlendShapeChannel"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct BlendShapeData
{
    DynamicArray<BlendShapeVertex> vertices;
    DynamicArray<MeshBlendShape> shapes;
    std::vector<MeshBlendShapeChannel> channels;
    DynamicArray<float> fullWeights;

    void Clear();
    // The channel's name; empty outside the channels.
    const char* GetChannelName(int index) const;
    // The first channel with that exact name or name hash; -1 when none.
    int GetChannelIndexByName(const char* name) const;
    int GetChannelIndexByHash(uint32_t hash) const;
    static const char* GetTypeString() { return "BlendShapeData"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

// An immediate renderer drawing the mesh for one frame; told when the mesh goes away (event 0)
// or its bounds change (event 1).
// Vertices as a caller holds them: count records of stride bytes, each holding the channels of
// channelMask at their offsets (positions, normals three floats; colour a ColorRGBA32; texture
// coordinates two floats; tangents four floats).
struct InterleavedVertices
{
    const void* data = nullptr;
    uint32_t count = 0;
    uint32_t stride = 0;
    uint32_t channelMask = 0;
    uint8_t offsets[kShaderChannelCount] = {};
};

struct MeshIntermediateUser
{
    void (*notify)(MeshIntermediateUser& user, int event) = nullptr;
    MeshIntermediateUser* next = nullptr;
    MeshIntermediateUser* previous = nullptr;
    class Mesh* mesh = nullptr;
    // Leaves the mesh's list; nothing when unlinked.
    void Unlink();
};

enum SetSubMeshIndicesOptions
{
    kSubMeshIndices16Bit = 1,
    kSubMeshMarkCollisionDirty = 4,
    kSubMeshOnlyReserve = 8,
    kSubMeshWholeVertexRange = 16,
    kSubMeshSkipBounds = 32,
};

class Mesh : public NamedObject
{
    REGISTER_CLASS(Mesh, NamedObject, kClassID_Mesh);
    DECLARE_OBJECT_SERIALIZE();
public:
    Mesh(MemLabel label, ObjectCreationMode mode);
    ~Mesh() override;
    static Mesh* ConstructInPlace(void* memory, MemLabel label);
    static void InitializeClass();
    static void CleanupClass();

    bool ReleaseMainThreadResources() override;
    void AwakeAfterLoad(AwakeMode mode) override;
    void AwakeAfterThreadedLoad() override;

    // ---- Fields and queries ----
    const VertexData& GetVertexData() const { return m_VertexData; }
    VertexData& GetVertexDataForWrite() { return m_VertexData; }
    uint32_t GetVertexCount() const { return m_VertexData.GetVertexCount(); }
    uint32_t GetAvailableChannels() const { return m_VertexData.GetChannelMask(); }
    int GetSubMeshCount() const { return int(m_SubMeshes.size()); }
    const SubMesh& GetSubMesh(int index) const { return m_SubMeshes[index]; }
    SubMesh& GetSubMeshForWrite(int index) { return m_SubMeshes[index]; }
    const uint16_t* GetSubMeshIndices(int subMesh) const;
    uint32_t GetTotalIndexCount() const { return uint32_t(m_IndexBuffer.size() / 2); }
    const DynamicArray<uint8_t>& GetIndexBuffer() const { return m_IndexBuffer; }
    DynamicArray<uint8_t>& GetIndexBufferForWrite() { return m_IndexBuffer; }
    int CountPrimitives() const;
    bool GetIsReadable() const { return m_IsReadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    void SetKeepVertices(bool keep) { m_KeepVertices = keep; }
    void SetKeepIndices(bool keep) { m_KeepIndices = keep; }
    uint8_t GetMeshCompression() const { return m_MeshCompression; }
    void SetMeshCompression(uint8_t level) { m_MeshCompression = level; }
    uint8_t GetStreamCompression() const { return m_StreamCompression; }
    void SetStreamCompression(uint8_t value) { m_StreamCompression = value; }
    uint32_t GetRuntimeMeshIndex() const { return m_RuntimeMeshIndex; }
    int GetMeshUsageFlags() const { return m_MeshUsageFlags; }
    void SetMeshUsageFlags(int flags) { m_MeshUsageFlags = flags; }
    const AABB& GetBounds() const { return m_LocalAABB; }
    int GetInstanceOwnerID() const { return m_InstanceOwnerID; }

    StreamLayout GetStreamLayout() const;
    ChannelFormatSet GetChannelFormats() const;
    uint32_t ResizeVertices(uint32_t vertexCount, uint32_t channelMask, const StreamLayout& streams, const ChannelFormatSet& formats);
    uint32_t ResizeVerticesDefault(uint32_t vertexCount, uint32_t channelMask);
    void SetChannelsDirty(uint32_t channelMask, bool indicesChanged);
    // Sends the message (payload: this mesh) to the users, in list order.
    void NotifyObjectUsers(const MessageIdentifier& message);
    void RecalculateBounds();
    void RecalculateSubMeshBounds(int subMesh);
    void RecalculateSubMeshVertexRange(int subMesh);
    void RecalculateBoundsAndNotify();
    void SetBounds(const AABB& bounds);
    const DynamicArray<MinMaxAABB>& GetPerBoneBounds();
    // 1, 2 or 4 bones per vertex: one-bone cache (ints), two-bone cache, or the skin; null
    // for other counts and an empty skin.
    const void* GetBoneInfluences(int bonesPerVertex);
    int GetHighestBoneIndex();
    PhysicsKitMesh* GetTriangleCollisionMesh() { return m_CollisionData.GetOrCreateTriangleMesh(*this); }
    PhysicsKitMesh* GetConvexCollisionMesh() { return m_CollisionData.GetOrCreateConvexMesh(*this); }
    CollisionMeshData& GetCollisionData() { return m_CollisionData; }
    void MarkDynamic() { m_DynamicHint = true; }
    bool IsDynamic() const { return m_DynamicHint; }
    static Mesh* InstantiateForOwner(Mesh* mesh, Object* owner);
    void CopyWithTransform(Mesh& source, const Matrix4x4f& transform);

    DynamicArray<SubMesh>& GetSubMeshesForWrite() { return m_SubMeshes; }
    DynamicArray<Matrix4x4f>& GetBindPosesForWrite() { return m_BindPose; }
    const DynamicArray<Matrix4x4f>& GetBindPoses() const { return m_BindPose; }
    DynamicArray<uint32_t>& GetBoneNameHashesForWrite() { return m_BoneNameHashes; }
    const DynamicArray<uint32_t>& GetBoneNameHashes() const { return m_BoneNameHashes; }
    void SetRootBoneNameHash(uint32_t hash) { m_RootBoneNameHash = hash; }
    uint32_t GetRootBoneNameHash() const { return m_RootBoneNameHash; }
    DynamicArray<BoneInfluence>& GetSkinForWrite() { return m_Skin; }
    const DynamicArray<BoneInfluence>& GetSkin() const { return m_Skin; }
    BlendShapeData& GetBlendShapesForWrite() { return m_Shapes; }
    const BlendShapeData& GetBlendShapes() const { return m_Shapes; }

    UserList& GetUserList() { return m_UserList; }
    void AddIntermediateUser(MeshIntermediateUser& user);
    // Event 0 (released) or 1 (bounds changed) to every immediate user.
    void NotifyIntermediateUsers(int event);

    // The renderers leave the fence of their last draw; edits wait for it first.
    void SetPendingFence(uint32_t fence)
    {
        m_PendingFence = fence;
        m_FencePending = true;
    }
    void WaitOnFence();

    // ---- Device buffer ----
    VBO* GetVBO(uint32_t channelMask);
    VBO* UpdateVBO(uint32_t channelMask);
    void GetVertexBufferData(VertexBufferData& out, uint32_t channelMask);
    void GetIndexBufferData(IndexBufferData& out) const;
    void EnsureColorChannel(uint32_t channelMask);
    bool CopyToVBO(uint32_t channelMask, VBO& vbo);
    VBO* GetDeviceBuffer() const { return m_DeviceBuffer; }
    uint32_t GetUploadedChannels() const { return m_UploadedChannels; }
    bool IsVertexDataDirty() const { return m_VertexDataDirty; }
    bool IsIndexDataDirty() const { return m_IndexDataDirty; }

    // ---- Editing ----
    void SetVertices(const Vector3f* positions, uint32_t count);
    void SetNormals(const Vector3f* normals, uint32_t count);
    void SetTangents(const Vector4f* tangents, uint32_t count);
    void SetUv(int index, const Vector2f* uvs, uint32_t count);
    void SetColors32(const ColorRGBA32* colors, uint32_t count);
    void SetColors(const ColorRGBA* colors, uint32_t count);
    void FillNewVertices(uint32_t first, uint32_t count, uint32_t channelMask);
    void RecalculateNormals();
    void GetVertices(Vector3f* out) const;
    void GetNormals(Vector3f* out) const;
    void GetTangents(Vector4f* out) const;
    void ExtractColors32(ColorRGBA32* out) const;
    void ExtractColors(ColorRGBA* out) const;
    void GetUv(int index, Vector2f* out) const;
    void SetSubMeshCount(uint32_t count, bool recomputeBounds);
    bool SetSubMeshIndices(const void* indices, uint32_t count, uint32_t subMesh, int topology, uint32_t options);
    void ReplaceSubMeshIndices(uint32_t subMesh, uint32_t count, const void* indices, int topology, uint32_t options);
    bool SetIndices(const uint32_t* indices, uint32_t count, uint32_t subMesh, int topology);
    void GetIndices(std::vector<uint32_t>& out, uint32_t subMesh) const;
    void GetTriangles(std::vector<uint32_t>& out) const;
    void AppendSubMeshTriangles(std::vector<uint32_t>& out, uint32_t subMesh) const;
    void Clear(bool keepVertexLayout);
    // Replaces the whole geometry in one step: the interleaved vertices (the mesh keeps exactly
    // their channels) and one sub-mesh of triangles by 16-bit indices. Records that match the
    // mesh's own stream are taken in one copy, others channel by channel; storage of the same
    // size is reused, the bounds (the vertices', for the sub-mesh too) recalculated and the users
    // told of the change and of the bounds. False, with the mesh
    // unchanged and the reason logged, for more than 65535 vertices, a channel outside its
    // record, no positions, an index count that is no multiple of 3 or an index past the vertices.
    bool SetInterleavedGeometry(const InterleavedVertices& vertices, const uint16_t* indices, uint32_t indexCount);
    // The same for a list of quads whose vertices the caller writes straight into the mesh's
    // storage: write(userData, records, bounds) fills quadCount * 4 records laid out as the
    // layout says (its data unused) and sets bounds to their positions' bounds (the mesh's and
    // its sub-mesh's). The one sub-mesh holds two triangles a quad (corners 0 1 2 and 2 3 0);
    // when the mesh holds that list of the same length already it is kept, neither copied nor
    // uploaded again. False, with the mesh unchanged and nothing written, for more than
    // kMaxQuadListQuads quads, a compressed mesh, no positions or a channel outside its record.
    using QuadWriter = void (*)(void* userData, void* records, AABB& bounds);
    static constexpr uint32_t kMaxQuadListQuads = 65535 / 4;
    bool SetInterleavedQuads(const InterleavedVertices& layout, uint32_t quadCount, QuadWriter write, void* userData);
    // The records of the quad list the mesh holds, for the caller to write again in place, the
    // device done with them first: null unless the mesh holds quadCount quads (its one sub-mesh
    // of six indices a quad) with records stored as the layout lays them out, as
    // SetInterleavedQuads leaves them. Once written, RewroteInterleavedQuads gives their bounds.
    void* OpenInterleavedQuads(const InterleavedVertices& layout, uint32_t quadCount);
    // The records opened were written again: bounds are their positions' (the mesh's and its
    // sub-mesh's). The vertices upload again and the users are told of the change, and of the
    // bounds when they moved.
    void RewroteInterleavedQuads(const AABB& bounds);

    // The same as SetInterleavedGeometry with the caller writing straight into the mesh's
    // storage, neither block cleared first: write(userData, records, indices, vertexCount,
    // indexCount, bounds) fills at most vertexCapacity records laid out as the layout says (its
    // data unused) and at most indexCapacity 16-bit indices, sets the counts it wrote and bounds
    // to their positions' bounds (the mesh's and its sub-mesh's); the mesh keeps just those.
    // False, with the mesh unchanged and nothing written, for the layout cases
    // SetInterleavedGeometry refuses or a compressed mesh; false, the reason logged and the mesh
    // left without geometry, when the written counts or indices are out of range.
    using GeometryWriter = void (*)(void* userData, void* records, uint16_t* indices, uint32_t& vertexCount, uint32_t& indexCount, AABB& bounds);
    bool SetInterleavedGeometryInPlace(const InterleavedVertices& layout, uint32_t vertexCapacity, uint32_t indexCapacity, GeometryWriter write,
                                       void* userData);

    // ---- Serialized form ----
    // Null when the data just read is safe to use, else the rule it breaks.
    const char* FindLoadedDataProblem() const;

private:
    void SetChannelData(int channel, const void* data, uint32_t count, size_t elementSize, const char* arrayName);
    void ClearSkinCaches();
    void SetIndexBufferSize(size_t bytes);
    bool VerticesStoredAs(const InterleavedVertices& vertices, uint32_t mask) const;
    void CopyInterleavedChannels(const uint8_t* records, uint32_t count, const InterleavedVertices& vertices, uint32_t mask);
    AABB VertexBounds(uint32_t count) const;
    void FinishWholeGeometry(uint32_t count, uint32_t indexCount, uint32_t mask, uint32_t oldChannels, const AABB& bounds, bool indicesChanged);

    VertexData m_VertexData;
    uint8_t m_MeshCompression;
    uint8_t m_StreamCompression;
    bool m_IsReadable;
    bool m_KeepVertices;
    bool m_KeepIndices;
    uint32_t m_RuntimeMeshIndex;
    int32_t m_MeshUsageFlags;
    DynamicArray<uint8_t> m_IndexBuffer;
    DynamicArray<SubMesh> m_SubMeshes;
    DynamicArray<Matrix4x4f> m_BindPose;
    BlendShapeData m_Shapes;
    DynamicArray<uint32_t> m_BoneNameHashes;
    uint32_t m_RootBoneNameHash;
    DynamicArray<MinMaxAABB> m_BoneBoundsCache;
    DynamicArray<BoneInfluence> m_Skin;
    DynamicArray<BoneInfluence2> m_TwoBoneSkinCache;
    DynamicArray<int32_t> m_OneBoneSkinCache;
    int32_t m_HighestBoneIndex;
    AABB m_LocalAABB;
    CollisionMeshData m_CollisionData;
    UserList m_UserList;
    MeshIntermediateUser m_IntermediateUsers; // sentinel of a circular list
    uint32_t m_PendingFence;
    bool m_FencePending;
    int32_t m_InstanceOwnerID;
    VBO* m_DeviceBuffer;
    uint32_t m_UploadedChannels;
    bool m_VertexDataDirty;
    bool m_IndexDataDirty;
    bool m_DynamicHint;
    // The CPU indices of a non-readable mesh were freed on purpose after upload: the buffer
    // still holds them and must not be taken for a mesh without indices.
    bool m_IndicesLiveOnlyInBuffer;
};
