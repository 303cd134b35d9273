// The Mesh's field list for the four transfer backends, and the checks that stand between
// data read from a file and every operation that indexes with it.
#include <cstring>
#include <vector>
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Meshes/BoundsTransfer.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Serialize/LoadErrorCount.h"
#include "Runtime/Strings/StringUtility.h"

namespace
{
// Wraps SubMesh to give it the type name and Transfer method that the array transfer calls on its
// elements. Mesh::Transfer copies the sub-meshes into these before writing and back out after
// reading.
struct SerializedSubMesh
{
    SubMesh subMesh;
    static const char* GetTypeString() { return "SubMesh"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(subMesh.firstByte, "firstByte");
        transfer.Transfer(subMesh.indexCount, "indexCount");
        transfer.Transfer(subMesh.topology, "topology");
        transfer.Transfer(subMesh.firstVertex, "firstVertex");
        transfer.Transfer(subMesh.vertexCount, "vertexCount");
        TransferAABB(transfer, subMesh.localAABB, "localAABB", 0);
    }
};

// A matrix streamed row by row ("e00" .. "e33") while memory holds it column by column.
struct SerializedMatrix4x4
{
    Matrix4x4f matrix;
    static const char* GetTypeString() { return "Matrix4x4f"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        static const char* const kNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                                               "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
        // The name index runs along rows and the data index along columns. Row 0, column 1 is
        // named "e01" (name 1) and comes from m_Data[4]; row 1, column 0 is named "e10" (name 4)
        // and comes from m_Data[1]. Swapping the two would transpose stored matrices.
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                transfer.Transfer(matrix.m_Data[column * 4 + row], kNames[row * 4 + column]);
    }
};

// Returns null when the layout is consistent, otherwise a text that Mesh::Transfer puts into its
// error. The first loop checks the channels of each stream; the second works out how many bytes
// the streams need and compares that with the bytes stored.
const char* FindVertexDataProblem(const VertexData& data)
{
    uint32_t seen = 0;
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        const uint32_t mask = data.GetStream(s).channelMask;
        // Masks are gathered in seen as the streams go by. If stream 0 holds channels 0 and 1
        // (mask 3) and stream 1 holds channel 1 (mask 2), then 2 & 3 is not zero and the data is
        // refused.
        if ((mask & seen) != 0)
            return "a vertex channel is stored in more than one stream";
        seen |= mask;
        uint32_t stride = 0;
        for (int c = 0; c < kShaderChannelCount; ++c)
        {
            if ((mask & (1u << c)) == 0)
                continue;
            const ChannelInfo& channel = data.GetChannel(c);
            // Must come before the size lookup below, which takes the format as its argument.
            if (channel.format >= kChannelFormatCount)
                return "a vertex channel has an unknown format";
            if (channel.dimension == 0 || channel.dimension > 4)
                return "a vertex channel has more than 4 components";
            // A channel of three 4-byte components adds 12 bytes to the width of its stream.
            stride += uint32_t(GetVertexFormatSize(channel.format)) * channel.dimension;
        }
        if (stride > 255)
            return "a vertex stream is wider than 255 bytes";
    }
    // The layout's size in 64 bits: a vertex count that wraps 32 bits must not pass as small.
    uint64_t end = 0;
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        const uint32_t stride = data.GetStream(s).stride;
        // A stream without channels takes no space, and skipping it here also keeps it from adding
        // alignment padding.
        if (data.GetStream(s).channelMask == 0)
            continue;
        // Each used stream starts at a multiple of 16. With 10 vertices and strides of 12 and 8,
        // the first stream ends at 120, the second starts at 128 and ends at 208, so 208 bytes
        // must be stored.
        end = (end + 15) & ~uint64_t(15);
        end += uint64_t(stride) * data.GetVertexCount();
    }
    if (end != data.GetDataSize())
        return "the stored vertex data size does not match its layout";
    return nullptr;
}
} // namespace

// The four weights come first and the four bone indices after them. That order, like the bracketed
// names, is part of the stored form.
template<class TransferFunction>
void BoneInfluence::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(weight[0], "weight[0]");
    transfer.Transfer(weight[1], "weight[1]");
    transfer.Transfer(weight[2], "weight[2]");
    transfer.Transfer(weight[3], "weight[3]");
    transfer.Transfer(boneIndex[0], "boneIndex[0]");
    transfer.Transfer(boneIndex[1], "boneIndex[1]");
    transfer.Transfer(boneIndex[2], "boneIndex[2]");
    transfer.Transfer(boneIndex[3], "boneIndex[3]");
}

template<class TransferFunction>
void BlendShapeVertex::Transfer(TransferFunction& transfer)
{
    TransferVector3f(transfer, vertex, "vertex");
    TransferVector3f(transfer, normal, "normal");
    TransferVector3f(transfer, tangent, "tangent");
    transfer.Transfer(index, "index");
}

// Align follows the two flags so that the next element or field starts on an aligned position.
template<class TransferFunction>
void MeshBlendShape::Transfer(TransferFunction& transfer)
{
    TRANSFER(firstVertex);
    TRANSFER(vertexCount);
    TRANSFER(hasNormals);
    TRANSFER(hasTangents);
    transfer.Align();
}

template<class TransferFunction>
void MeshBlendShapeChannel::Transfer(TransferFunction& transfer)
{
    // The name is streamed through a temporary string: filled from the channel before a write, and
    // copied back into the channel's own storage under the geometry label after a read. The hash
    // is streamed as its own field and is not recomputed from the name here.
    EngineString text;
    if constexpr (!TransferFunction::kIsReading)
        text = name.GetText();
    transfer.Transfer(text, "name");
    if constexpr (TransferFunction::kIsReading)
        name.SetText(text.c_str(), kMemGeometry);
    TRANSFER(nameHash);
    TRANSFER(frameIndex);
    TRANSFER(frameCount);
}

template<class TransferFunction>
void BlendShapeData::Transfer(TransferFunction& transfer)
{
    TRANSFER(vertices);
    TRANSFER(shapes);
    TRANSFER(channels);
    TRANSFER(fullWeights);
}

// The fields go out in a fixed order whatever the compression, so the field list stays the same.
// Two forms of geometry share it: raw arrays or the compressed mesh, with the unused form
// transferred empty on a write. After a read, the data is decompressed if needed and checked
// before anything else may index with it.
template<class TransferFunction>
void Mesh::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(8);
    if constexpr (TransferFunction::kIsRemapping)
        return; // vertex data and the compressed form hold no references
    else
    {
        const uint32_t kTop = kHideInEditorMask;

        std::vector<SerializedSubMesh> subMeshes;
        if constexpr (!TransferFunction::kIsReading)
        {
            subMeshes.resize(m_SubMeshes.size());
            for (size_t i = 0; i < m_SubMeshes.size(); ++i)
                subMeshes[i].subMesh = m_SubMeshes[i];
        }
        transfer.Transfer(subMeshes, "m_SubMeshes", kTop);
        if constexpr (TransferFunction::kIsReading)
        {
            m_SubMeshes.clear();
            // Cleared before resizing so that no element of an earlier load survives.
            m_SubMeshes.resize(subMeshes.size());
            for (size_t i = 0; i < subMeshes.size(); ++i)
                m_SubMeshes[i] = subMeshes[i].subMesh;
        }

        transfer.Transfer(m_Shapes, "m_Shapes", kTop);

        std::vector<SerializedMatrix4x4> bindPoses;
        if constexpr (!TransferFunction::kIsReading)
        {
            bindPoses.resize(m_BindPose.size());
            for (size_t i = 0; i < m_BindPose.size(); ++i)
                bindPoses[i].matrix = m_BindPose[i];
        }
        transfer.Transfer(bindPoses, "m_BindPose", kTop);
        if constexpr (TransferFunction::kIsReading)
        {
            m_BindPose.clear();
            m_BindPose.resize(bindPoses.size());
            for (size_t i = 0; i < bindPoses.size(); ++i)
                m_BindPose[i] = bindPoses[i].matrix;
        }

        transfer.Transfer(m_BoneNameHashes, "m_BoneNameHashes", kTop);
        transfer.Transfer(m_RootBoneNameHash, "m_RootBoneNameHash", kTop);
        transfer.Transfer(m_MeshCompression, "m_MeshCompression", kTop);
        transfer.Transfer(m_StreamCompression, "m_StreamCompression", kTop);
        transfer.Transfer(m_IsReadable, "m_IsReadable", kTop);
        transfer.Transfer(m_KeepVertices, "m_KeepVertices", kTop);
        transfer.Transfer(m_KeepIndices, "m_KeepIndices", kTop);
        transfer.Align();

        // The raw geometry is stored when the mesh is not compressed at rest, and always in a
        // copy between live objects.
        const bool raw = m_MeshCompression == 0 || transfer.HasFlag(kTransferLiveObjectCopy);
        if (raw)
        {
            TransferMeshBytes(transfer, m_IndexBuffer, "m_IndexBuffer", kTop);
            transfer.Align();
            transfer.Transfer(m_Skin, "m_Skin", kTop);
            transfer.Transfer(m_VertexData, "m_VertexData", kTop);
        }
        else
        {
            DynamicArray<uint8_t> indexBuffer(kMemTempAlloc);
            DynamicArray<BoneInfluence> skin(kMemTempAlloc);
            VertexData vertexData;
            TransferMeshBytes(transfer, indexBuffer, "m_IndexBuffer", kTop);
            transfer.Align();
            transfer.Transfer(skin, "m_Skin", kTop);
            transfer.Transfer(vertexData, "m_VertexData", kTop);
        }
        transfer.Align();

        // The field is transferred in both forms, but it is filled only by a real write of a
        // compressed mesh. A raw mesh writes it in its default state.
        CompressedMesh compressed;
        if constexpr (TransferFunction::kIsWriting)
        {
            if (!raw)
                compressed.Compress(*this, m_MeshCompression);
        }
        transfer.Transfer(compressed, "m_CompressedMesh", kTop);

        TransferAABB(transfer, m_LocalAABB, "m_LocalAABB", kTop);
        transfer.Transfer(m_MeshUsageFlags, "m_MeshUsageFlags", kTop);

        if constexpr (TransferFunction::kIsReading)
        {
            m_IndicesLiveOnlyInBuffer = false;
            const char* problem = nullptr;
            if (!raw)
            {
                // The compressed form is checked before Decompress runs, since decompression
                // relies on its counts agreeing. The old skin is released first so that it cannot
                // outlast a load that brings none.
                problem = compressed.FindInconsistency();
                if (problem == nullptr)
                {
                    m_Skin.clear_dealloc();
                    compressed.Decompress(*this);
                }
            }
            // Runs for raw and decompressed data alike, and is skipped when the compressed form
            // has already been refused, because nothing was decompressed then.
            if (problem == nullptr)
                problem = FindLoadedDataProblem();
            if (problem != nullptr)
            {
                // A refused mesh is reported and counted, but loading goes on. The geometry is
                // dropped as a whole, leaving a single sub-mesh, so that no index, skin entry or
                // blend shape is left referring to vertices that are gone.
                ErrorStringObject(FormatString("Mesh '%s' could not be loaded and was left empty: %s.", GetName(), problem), GetInstanceID());
                CountLoadError();
                m_SubMeshes.clear();
                m_SubMeshes.resize(1);
                m_Shapes.Clear();
                m_IndexBuffer.clear_dealloc();
                VertexData empty;
                // After the swap the refused vertex data belongs to the local and is released with
                // it at the end of the block.
                m_VertexData.Swap(empty);
                m_Skin.clear_dealloc();
                ClearSkinCaches();
            }
        }
    }
}

// Returns the first problem found, or null. The vertex data goes first because its vertex count is
// the limit for the index, skin and blend-shape checks that follow.
const char* Mesh::FindLoadedDataProblem() const
{
    if (const char* problem = FindVertexDataProblem(m_VertexData))
        return problem;
    const uint32_t vertexCount = GetVertexCount();
    const uint16_t* indices = reinterpret_cast<const uint16_t*>(m_IndexBuffer.data());
    for (const SubMesh& s : m_SubMeshes)
    {
        if (s.topology < kPrimitiveTriangles || s.topology > kPrimitivePoints)
            return "a sub-mesh has an unknown topology";
        // An index takes 2 bytes, so firstByte 12 with 6 indices needs a buffer of at least 24
        // bytes. The sum is done in 64 bits because a large firstByte or count could wrap 32 bits
        // and appear to fit.
        if (uint64_t(s.firstByte) + 2 * uint64_t(s.indexCount) > m_IndexBuffer.size())
            return "a sub-mesh reaches past the index buffer";
    }
    // The largest index decides; a plain reduction the compiler vectorises.
    const size_t indexCount = m_IndexBuffer.size() / 2;
    uint32_t highest = 0;
    for (size_t i = 0; i < indexCount; ++i)
        highest = indices[i] > highest ? indices[i] : highest;
    // Covers the whole buffer, including indices that no sub-mesh uses. With 4 vertices the
    // highest index allowed is 3; with none, a single index is enough to refuse the mesh.
    if (indexCount != 0 && highest >= vertexCount)
        return "an index refers to a vertex the mesh does not have";
    if (!m_Skin.empty())
    {
        if (m_Skin.size() != vertexCount)
            return "the skin does not have one entry per vertex";
        if (!m_BindPose.empty())
        {
            const int32_t boneCount = int32_t(m_BindPose.size());
            for (const BoneInfluence& influence : m_Skin)
            {
                for (int j = 0; j < 4; ++j)
                {
                    if (influence.boneIndex[j] < 0 || influence.boneIndex[j] >= boneCount)
                        return "a bone index refers to a bone the mesh does not have";
                }
            }
        }
    }
    for (const BlendShapeVertex& vertex : m_Shapes.vertices)
    {
        if (vertex.index >= vertexCount)
            return "a blend-shape vertex refers to a vertex the mesh does not have";
    }
    for (const MeshBlendShape& shape : m_Shapes.shapes)
    {
        // Widened to 64 bits before adding, so that a firstVertex near the 32-bit limit cannot
        // wrap round to a small sum.
        if (uint64_t(shape.firstVertex) + shape.vertexCount > m_Shapes.vertices.size())
            return "a blend-shape frame reaches past the blend-shape vertices";
    }
    for (const MeshBlendShapeChannel& channel : m_Shapes.channels)
    {
        // These fields are signed, so negative values are refused before the sum is compared. A
        // channel with frameIndex 2 and frameCount 3 uses frames 2 to 4 and needs at least 5
        // shapes.
        if (channel.frameIndex < 0 || channel.frameCount < 0 || int64_t(channel.frameIndex) + channel.frameCount > int64_t(m_Shapes.shapes.size()))
            return "a blend-shape channel reaches past the blend-shape frames";
    }
    // Full weights run parallel to the frames, so a frame's index must be valid in both arrays.
    if (m_Shapes.fullWeights.size() != m_Shapes.shapes.size())
        return "the blend shapes do not have one full weight per frame";
    return nullptr;
}

IMPLEMENT_OBJECT_SERIALIZE(Mesh)
