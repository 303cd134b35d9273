// Building and changing a mesh at run time: vertex channels, sub-mesh indices, clearing.
// Edits only mark the device data dirty; failed calls change nothing.
#include <cmath>
#include <cstring>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/TriangleStrips.h"
#include "Runtime/Strings/StringUtility.h"

namespace
{
// Copies count elements of elementSize bytes into a strided channel, never more bytes per
// vertex than the channel holds.
void CopyIntoChannel(const VertexData& data, int channel, const void* source, uint32_t count, size_t elementSize)
{
    // Silent no-op when the mesh lacks the channel, so callers add it by resizing first. The
    // vertex count is not checked here; count must not exceed the vertices the block was sized
    // for.
    uint8_t* out = data.GetChannelPointer(channel);
    if (out == nullptr)
        return;
    const ChannelInfo& info = data.GetChannel(channel);
    const size_t channelBytes = size_t(GetVertexFormatSize(info.format)) * info.dimension;
    // The smaller of both sizes is copied: a 12-byte Vector3f into a channel of two floats gives 8
    // bytes, while an 8-byte Vector2f into a 12-byte channel leaves the channel's last 4 bytes as
    // they were.
    const size_t bytes = elementSize < channelBytes ? elementSize : channelBytes;
    const int stride = data.GetChannelStride(channel);
    const uint8_t* in = static_cast<const uint8_t*>(source);
    for (uint32_t v = 0; v < count; ++v)
        memcpy(out + size_t(v) * stride, in + v * elementSize, bytes);
}

// Reverse of CopyIntoChannel, shared by the getters below. The destination needs room for
// GetVertexCount() elements. It stays untouched when the channel is missing, and where the channel
// is narrower than an element, the element's remaining bytes keep what the caller had there.
void CopyFromChannel(const VertexData& data, int channel, void* destination, size_t elementSize)
{
    const uint8_t* in = data.GetChannelPointer(channel);
    if (in == nullptr)
        return;
    const ChannelInfo& info = data.GetChannel(channel);
    const size_t channelBytes = size_t(GetVertexFormatSize(info.format)) * info.dimension;
    const size_t bytes = elementSize < channelBytes ? elementSize : channelBytes;
    const int stride = data.GetChannelStride(channel);
    uint8_t* out = static_cast<uint8_t*>(destination);
    for (uint32_t v = 0; v < data.GetVertexCount(); ++v)
        memcpy(out + v * elementSize, in + size_t(v) * stride, bytes);
}
} // namespace

// Sets the vertex count as well as the positions, so it comes before the other channel setters,
// which accept only arrays of exactly that count. Null positions with a count just resize. All
// checks precede the first change, so a refused call leaves the mesh intact.
void Mesh::SetVertices(const Vector3f* positions, uint32_t count)
{
    if (m_StreamCompression != 0)
        return;
    if (count > 65535)
    {
        ErrorStringObject("Mesh.vertices is too large. A mesh may not have more than 65000 vertices.", GetInstanceID());
        return;
    }
    // Shrinking must not strand indices: going from 8 vertices to 4 is refused if an index of 4 or
    // more is still in the buffer. Callers that want a smaller mesh clear or replace the triangles
    // first.
    if (count < GetVertexCount())
    {
        const uint16_t* indices = reinterpret_cast<const uint16_t*>(m_IndexBuffer.data());
        for (size_t i = 0; i < m_IndexBuffer.size() / 2; ++i)
        {
            if (indices[i] >= count)
            {
                ErrorStringObject("Mesh.vertices is too small. The supplied vertex array has less vertices than are referenced by the triangles array.",
                                  GetInstanceID());
                return;
            }
        }
    }
    WaitOnFence();
    const uint32_t oldCount = GetVertexCount();
    // Read before the resize, since the new layout is built from these channels plus positions.
    const uint32_t channels = GetAvailableChannels();
    if (count != oldCount)
    {
        ResizeVerticesDefault(count, channels | kVertexChannelBit);
        // Only vertices that did not exist before get defaults: growing from 4 to 6 fills vertices
        // 4 and 5. Positions are left out of the mask because they are copied just below.
        if (oldCount > 0 && count > oldCount && (channels & ~uint32_t(kVertexChannelBit)) != 0)
            FillNewVertices(oldCount, count - oldCount, channels & ~uint32_t(kVertexChannelBit));
    }
    if (positions != nullptr)
        CopyIntoChannel(m_VertexData, kShaderChannelVertex, positions, count, sizeof(Vector3f));
    SetChannelsDirty(kVertexChannelBit, false);
    // A call with an unchanged count moves the vertices but leaves the bounds as they were; only a
    // new count recomputes them here.
    if (count != oldCount)
        RecalculateBoundsAndNotify();
}

// Common path of the normal, tangent and colour setters. A null or empty array removes the channel
// from the layout, an array of the wrong length is refused, and one of the right length adds the
// channel if needed and then fills it. elementSize is the source's element size, not the
// channel's.
void Mesh::SetChannelData(int channel, const void* data, uint32_t count, size_t elementSize, const char* arrayName)
{
    if (m_StreamCompression != 0)
        return;
    WaitOnFence();
    const uint32_t bit = 1u << channel;
    if (data == nullptr || count == 0)
    {
        ResizeVerticesDefault(GetVertexCount(), GetAvailableChannels() & ~bit);
    }
    else if (count != GetVertexCount())
    {
        ErrorStringObject(FormatString("Mesh.%s is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.", arrayName),
                          GetInstanceID());
        // Leaves before the dirty flag and the notification, so a refused array causes no upload.
        return;
    }
    else
    {
        // The count already matches here, so this resize only adds the channel to the layout. It
        // has to come before the copy, which does nothing for a missing channel.
        if (!m_VertexData.HasChannel(channel))
            ResizeVerticesDefault(count, GetAvailableChannels() | bit);
        CopyIntoChannel(m_VertexData, channel, data, count, elementSize);
    }
    m_VertexDataDirty = true;
    NotifyObjectUsers(kOnDidModifyMesh);
}

void Mesh::SetNormals(const Vector3f* normals, uint32_t count)
{
    SetChannelData(kShaderChannelNormal, normals, count, sizeof(Vector3f), "normals");
}

void Mesh::SetTangents(const Vector4f* tangents, uint32_t count)
{
    SetChannelData(kShaderChannelTangent, tangents, count, sizeof(Vector4f), "tangents");
}

void Mesh::SetColors32(const ColorRGBA32* colors, uint32_t count)
{
    SetChannelData(kShaderChannelColor, colors, count, sizeof(ColorRGBA32), "colors");
}

void Mesh::SetColors(const ColorRGBA* colors, uint32_t count)
{
    // Handled apart so that the conversion below never reads from a null array; the call removes
    // the colour channel.
    if (colors == nullptr || count == 0)
    {
        SetChannelData(kShaderChannelColor, nullptr, 0, sizeof(ColorRGBA32), "colors");
        return;
    }
    // The channel is written from 8-bit colours, so the floats are converted into a temporary
    // array first. The array's length is checked afterwards, in SetChannelData.
    std::vector<ColorRGBA32> packed(count);
    for (uint32_t i = 0; i < count; ++i)
        packed[i] = ColorRGBA32::FromColorRGBA(colors[i]);
    SetChannelData(kShaderChannelColor, packed.data(), count, sizeof(ColorRGBA32), "colors");
}

void Mesh::SetUv(int index, const Vector2f* uvs, uint32_t count)
{
    if (m_StreamCompression != 0)
        return;
    // Index 1 selects the second uv set; any other index falls back to the first.
    const int channel = kShaderChannelTexCoord0 + (index == 1 ? 1 : 0);
    const uint32_t bit = 1u << channel;
    WaitOnFence();
    if (uvs == nullptr || count == 0)
    {
        ResizeVerticesDefault(GetVertexCount(), GetAvailableChannels() & ~bit);
        // Dropping the channel still marks its bit dirty, although the mesh no longer has it.
        SetChannelsDirty(bit, false);
        return;
    }
    if (count != GetVertexCount())
    {
        ErrorStringObject(FormatString("Mesh.%s is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.",
                                       index == 1 ? "uv2" : "uv"),
                          GetInstanceID());
        return;
    }
    if (!m_VertexData.HasChannel(channel))
        ResizeVerticesDefault(count, GetAvailableChannels() | bit);
    CopyIntoChannel(m_VertexData, channel, uvs, count, sizeof(Vector2f));
    SetChannelsDirty(bit, false);
}

// Gives default values to vertices first to first + count - 1 in the masked channels: colours get
// all bits set, the second uv set copies the first where the two are stored alike, and everything
// else becomes zero. Channels the mesh lacks are skipped.
void Mesh::FillNewVertices(uint32_t first, uint32_t count, uint32_t channelMask)
{
    const uint32_t vertexCount = GetVertexCount();
    if (first >= vertexCount)
        return;
    // Clamped by subtraction so that first + count cannot wrap: with 10 vertices, first 8 and
    // count 5, only vertices 8 and 9 are filled.
    if (count > vertexCount - first)
        count = vertexCount - first;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if ((channelMask & (1u << c)) == 0 || !m_VertexData.HasChannel(c))
            continue;
        uint8_t* base = m_VertexData.GetChannelPointer(c);
        if (base == nullptr)
            continue;
        const ChannelInfo& info = m_VertexData.GetChannel(c);
        const size_t bytes = size_t(GetVertexFormatSize(info.format)) * info.dimension;
        const int stride = m_VertexData.GetChannelStride(c);
        const uint8_t* uvSource = nullptr;
        // The copy is of raw bytes, so it is valid only when both uv sets share format and
        // dimension; otherwise uvSource stays null and the second set is zeroed.
        if (c == kShaderChannelTexCoord1 && m_VertexData.HasChannel(kShaderChannelTexCoord0) &&
            m_VertexData.GetChannel(kShaderChannelTexCoord0).format == info.format &&
            m_VertexData.GetChannel(kShaderChannelTexCoord0).dimension == info.dimension)
            uvSource = m_VertexData.GetChannelPointer(kShaderChannelTexCoord0);
        const int uvStride = m_VertexData.GetChannelStride(kShaderChannelTexCoord0);
        for (uint32_t v = first; v < first + count; ++v)
        {
            uint8_t* out = base + size_t(v) * stride;
            // Every byte 255 is opaque white in an 8-bit colour.
            if (c == kShaderChannelColor)
                memset(out, 255, bytes);
            else if (uvSource != nullptr)
                memcpy(out, uvSource + size_t(v) * uvStride, bytes);
            else
                memset(out, 0, bytes);
        }
    }
}

// Smooth normals: each triangle's cross product is added to its three corners and the sums are
// normalized. The cross product's length is twice the triangle's area, so larger triangles weigh
// more. Vertices with equal positions but different indices are not merged, which keeps hard edges
// between them.
void Mesh::RecalculateNormals()
{
    if (m_StreamCompression != 0)
        return;
    WaitOnFence();
    const uint32_t count = GetVertexCount();
    if (count > 0 && m_VertexData.GetDataPtr() != nullptr)
    {
        // Must precede the iterators below: a resize can move the block they point into.
        if (!m_VertexData.HasChannel(kShaderChannelNormal))
            ResizeVerticesDefault(count, GetAvailableChannels() | kNormalChannelBit);
        std::vector<uint32_t> triangles;
        // Strips and quads arrive here already turned into triangles; sub-meshes of lines or
        // points log an error and add nothing.
        GetTriangles(triangles);
        StrideIterator<Vector3f> positions = m_VertexData.GetVector3ChannelIterator(kShaderChannelVertex);
        StrideIterator<Vector3f> normals = m_VertexData.GetVector3ChannelIterator(kShaderChannelNormal);
        if (positions.pointer != nullptr && normals.pointer != nullptr)
        {
            for (uint32_t v = 0; v < count; ++v)
                normals[v] = Vector3f(0.0f, 0.0f, 0.0f);
            for (size_t t = 0; t + 2 < triangles.size(); t += 3)
            {
                const uint32_t a = triangles[t], b = triangles[t + 1], c = triangles[t + 2];
                // Triangles naming a vertex that does not exist are skipped, since the sums are
                // written through the same indices.
                if (a >= count || b >= count || c >= count)
                    continue;
                // For corners (0,0,0), (1,0,0), (0,1,0) this is (0,0,1); with both legs doubled it
                // is (0,0,4), four times the weight.
                const Vector3f n = Cross(positions[b] - positions[a], positions[c] - positions[a]);
                normals[a] = normals[a] + n;
                normals[b] = normals[b] + n;
                normals[c] = normals[c] + n;
            }
            for (uint32_t v = 0; v < count; ++v)
            {
                const float length = Magnitude(normals[v]);
                // A vertex used by no triangle, or only by degenerate ones, has a zero sum; it
                // keeps the zero normal rather than being divided by zero.
                if (length > 0.0f)
                    normals[v] = normals[v] / length;
            }
        }
    }
    m_VertexDataDirty = true;
    NotifyObjectUsers(kOnDidModifyMesh);
}

void Mesh::GetVertices(Vector3f* out) const
{
    CopyFromChannel(m_VertexData, kShaderChannelVertex, out, sizeof(Vector3f));
}

void Mesh::GetNormals(Vector3f* out) const
{
    CopyFromChannel(m_VertexData, kShaderChannelNormal, out, sizeof(Vector3f));
}

void Mesh::GetTangents(Vector4f* out) const
{
    CopyFromChannel(m_VertexData, kShaderChannelTangent, out, sizeof(Vector4f));
}

void Mesh::ExtractColors32(ColorRGBA32* out) const
{
    CopyFromChannel(m_VertexData, kShaderChannelColor, out, sizeof(ColorRGBA32));
}

// Turns 0..255 into 0..1, so 255 gives 1 and 51 gives 0.2. Without a colour channel, out is left
// untouched.
void Mesh::ExtractColors(ColorRGBA* out) const
{
    StrideIterator<ColorRGBA32> colors = m_VertexData.GetColorChannelIterator(kShaderChannelColor);
    if (colors.pointer == nullptr)
        return;
    for (uint32_t v = 0; v < GetVertexCount(); ++v)
        out[v] = ColorRGBA(colors[v].r / 255.0f, colors[v].g / 255.0f, colors[v].b / 255.0f, colors[v].a / 255.0f);
}

void Mesh::GetUv(int index, Vector2f* out) const
{
    CopyFromChannel(m_VertexData, kShaderChannelTexCoord0 + (index == 1 ? 1 : 0), out, sizeof(Vector2f));
}

void Mesh::SetIndexBufferSize(size_t bytes)
{
    m_IndexBuffer.resize(bytes);
}

// Adding sub-meshes leaves the existing indices alone; removing them cuts their indices off the
// end of the buffer. Zero frees both arrays.
void Mesh::SetSubMeshCount(uint32_t count, bool recomputeBounds)
{
    WaitOnFence();
    const uint32_t current = uint32_t(m_SubMeshes.size());
    if (count == 0)
    {
        m_IndexBuffer.clear_dealloc();
        m_SubMeshes.clear_dealloc();
    }
    else if (count < current)
    {
        // Relies on sub-meshes lying in the buffer in order: with 6 and 3 indices they start at
        // bytes 0 and 12, so keeping one cuts the buffer to 12 bytes. The start has to be read
        // before the entry is removed, and the clamp keeps the cut from growing the buffer.
        const size_t cut = m_SubMeshes[count].firstByte;
        SetIndexBufferSize(cut < m_IndexBuffer.size() ? cut : m_IndexBuffer.size());
        m_SubMeshes.resize(count);
    }
    else if (count > current)
    {
        SubMesh added;
        // Each added sub-mesh starts at the end of the buffer, where ReplaceSubMeshIndices will
        // later insert its indices.
        added.firstByte = uint32_t(m_IndexBuffer.size());
        m_SubMeshes.resize(count, added);
        if (recomputeBounds)
            RecalculateBoundsAndNotify();
    }
}

// Checks everything first, then lets ReplaceSubMeshIndices splice the indices in, then refreshes
// the vertex range and bounds as the options ask. With kSubMeshOnlyReserve, room is made but
// indices is never read, so it may be null.
bool Mesh::SetSubMeshIndices(const void* indices, uint32_t count, uint32_t subMesh, int topology, uint32_t options)
{
    WaitOnFence();
    if (indices == nullptr && count > 0 && (options & kSubMeshOnlyReserve) == 0)
    {
        ErrorStringObject("failed setting triangles. triangles is NULL", GetInstanceID());
        return false;
    }
    if (subMesh >= m_SubMeshes.size())
    {
        ErrorStringObject("Failed setting triangles. Submesh index is out of bounds.", GetInstanceID());
        return false;
    }
    if (topology == kPrimitiveTriangles && count % 3 != 0)
    {
        ErrorStringObject("Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.", GetInstanceID());
        return false;
    }
    if ((options & kSubMeshOnlyReserve) == 0)
    {
        const uint32_t vertexCount = GetVertexCount();
        for (uint32_t i = 0; i < count; ++i)
        {
            // The option tells only how wide the caller's indices are; the buffer itself holds
            // 16-bit ones either way.
            const uint32_t index = (options & kSubMeshIndices16Bit) ? static_cast<const uint16_t*>(indices)[i] : static_cast<const uint32_t*>(indices)[i];
            if (index >= vertexCount)
            {
                ErrorStringObject("Failed setting triangles. Some indices are referencing out of bounds vertices.", GetInstanceID());
                return false;
            }
        }
    }
    ReplaceSubMeshIndices(subMesh, count, indices, topology, options);
    // With this option no indices are walked: sub-mesh 0 gets the range from vertex 0 over the
    // full vertex count and a copy of the mesh's current bounds, and no bounds notification is
    // sent.
    if (options & kSubMeshWholeVertexRange)
    {
        SubMesh& first = m_SubMeshes[0];
        first.firstVertex = 0;
        first.vertexCount = GetVertexCount();
        first.localAABB = m_LocalAABB;
    }
    else
    {
        RecalculateSubMeshVertexRange(int(subMesh));
        if ((options & kSubMeshSkipBounds) == 0)
        {
            RecalculateSubMeshBounds(int(subMesh));
            NotifyObjectUsers(kOnDidModifyMeshBounds);
            NotifyIntermediateUsers(1);
        }
    }
    if (options & kSubMeshMarkCollisionDirty)
        m_CollisionData.SetDirty();
    SetChannelsDirty(0, true);
    return true;
}

// Splices one sub-mesh's indices into the shared buffer and shifts those behind it. With
// sub-meshes of 6 and 3 indices (18 bytes), giving the first 9 grows the buffer to 24 bytes, moves
// the 6-byte tail from byte 12 to 18 and sets the second's firstByte to 18. The caller has checked
// subMesh and the indices.
void Mesh::ReplaceSubMeshIndices(uint32_t subMesh, uint32_t count, const void* indices, int topology, uint32_t options)
{
    SubMesh& target = m_SubMeshes[subMesh];
    const size_t size = m_IndexBuffer.size();
    // A range outside the buffer (never made by these operations) is clamped to its end.
    size_t start = target.firstByte < size ? target.firstByte : size;
    size_t oldBytes = size_t(target.indexCount) * 2;
    if (oldBytes > size - start)
        oldBytes = size - start;
    const size_t newBytes = size_t(count) * 2;
    const size_t tail = size - start - oldBytes;
    // Equal sizes move nothing (an empty buffer has no data pointer to move).
    if (newBytes < oldBytes)
    {
        const size_t removed = oldBytes - newBytes;
        // When shrinking, the tail moves down before the resize, which would otherwise cut it off.
        // The two areas can overlap, hence memmove.
        memmove(m_IndexBuffer.data() + start + newBytes, m_IndexBuffer.data() + start + oldBytes, tail);
        m_IndexBuffer.resize(size - removed);
    }
    else if (newBytes > oldBytes)
    {
        const size_t added = newBytes - oldBytes;
        // When growing, the order is reversed: the room must exist before the tail moves up. The
        // data pointer is fetched again afterwards because the resize can relocate the buffer.
        m_IndexBuffer.resize(size + added);
        memmove(m_IndexBuffer.data() + start + newBytes, m_IndexBuffer.data() + start + oldBytes, tail);
        // Clears what the moved tail left behind, so indices that are only reserved read as 0. The
        // sub-mesh's earlier indices stay in front of them until overwritten.
        memset(m_IndexBuffer.data() + start + oldBytes, 0, added);
    }
    target.firstByte = uint32_t(start);
    target.indexCount = count;
    target.topology = topology;
    // Restores the rule that each sub-mesh starts where the previous one ends. It goes in
    // ascending order because each start is computed from the one just corrected.
    for (size_t s = subMesh + 1; s < m_SubMeshes.size(); ++s)
        m_SubMeshes[s].firstByte = m_SubMeshes[s - 1].firstByte + 2 * m_SubMeshes[s - 1].indexCount;
    if ((options & kSubMeshOnlyReserve) == 0 && count > 0)
    {
        uint16_t* out = reinterpret_cast<uint16_t*>(m_IndexBuffer.data() + start);
        if (options & kSubMeshIndices16Bit)
            memcpy(out, indices, newBytes);
        else
            for (uint32_t i = 0; i < count; ++i)
                out[i] = uint16_t(static_cast<const uint32_t*>(indices)[i]);
    }
}

bool Mesh::SetIndices(const uint32_t* indices, uint32_t count, uint32_t subMesh, int topology)
{
    return SetSubMeshIndices(indices, count, subMesh, topology, kSubMeshMarkCollisionDirty);
}

// Yields a triangle list, not the stored indices: a quad set as 4 indices comes back as 6.
// Sub-meshes of lines or points give an error and an empty result.
void Mesh::GetIndices(std::vector<uint32_t>& out, uint32_t subMesh) const
{
    out.clear();
    AppendSubMeshTriangles(out, subMesh);
}

void Mesh::GetTriangles(std::vector<uint32_t>& out) const
{
    out.clear();
    for (uint32_t s = 0; s < m_SubMeshes.size(); ++s)
        AppendSubMeshTriangles(out, s);
}

// Appends without clearing, so that GetTriangles can gather all sub-meshes into one list.
void Mesh::AppendSubMeshTriangles(std::vector<uint32_t>& out, uint32_t subMesh) const
{
    if (subMesh >= m_SubMeshes.size())
    {
        ErrorStringObject("Failed getting triangles. Submesh index is out of bounds.", GetInstanceID());
        return;
    }
    const SubMesh& s = m_SubMeshes[subMesh];
    if (s.topology == kPrimitiveLines || s.topology == kPrimitiveLineStrip || s.topology == kPrimitivePoints)
    {
        ErrorStringObject("Failed getting triangles. Submesh topology is lines or points.", GetInstanceID());
        return;
    }
    const uint16_t* indices = GetSubMeshIndices(int(subMesh));
    if (indices == nullptr)
        return;
    // The number of whole 16-bit indices from the sub-mesh's start to the buffer's end. It limits
    // a larger indexCount: with 10 bytes left, at most 5 indices are read.
    const size_t available = (m_IndexBuffer.size() - s.firstByte) / 2;
    const uint32_t n = uint32_t(s.indexCount < available ? s.indexCount : available);
    if (s.topology == kPrimitiveTriangles)
    {
        out.insert(out.end(), indices, indices + n);
    }
    else if (s.topology == kPrimitiveTriangleStrip)
    {
        AppendStripAsTrianglesU16(indices, n, out);
    }
    else if (s.topology == kPrimitiveQuads)
    {
        // Splits each quad along the diagonal from its first to its third corner: 0 1 2 3 gives 0
        // 1 2 and 0 2 3. One to three indices left over at the end are dropped.
        for (uint32_t q = 0; q + 3 < n; q += 4)
        {
            const uint32_t a = indices[q], b = indices[q + 1], c = indices[q + 2], d = indices[q + 3];
            out.insert(out.end(), {a, b, c, a, c, d});
        }
    }
}

// Empties the mesh but leaves one fresh sub-mesh, so that indices can be set again without calling
// SetSubMeshCount. With keepVertexLayout the channels survive at zero vertices, and a later
// SetVertices brings them back.
void Mesh::Clear(bool keepVertexLayout)
{
    WaitOnFence();
    // Taken before the vertex data goes, because the dirty mark at the end must name the channels
    // the mesh used to have.
    const uint32_t channels = GetAvailableChannels();
    m_SubMeshes.clear();
    m_SubMeshes.resize(1);
    m_Shapes.Clear();
    m_IndexBuffer.clear_dealloc();
    if (GetVertexCount() > 0)
    {
        if (keepVertexLayout)
        {
            ResizeVerticesDefault(0, channels);
        }
        else
        {
            VertexData empty;
            // The old vertex data passes to the local object and is released with it at the end of
            // this block.
            m_VertexData.Swap(empty);
        }
    }
    if (!m_Skin.empty())
        m_Skin.clear_dealloc();
    ClearSkinCaches();
    SetChannelsDirty(channels, true);
}

namespace
{
// Whether the records can be taken: positions among their channels, every channel inside its
// record; the reason logged when not.
bool InterleavedRecordsUsable(const InterleavedVertices& vertices, uint32_t count, int instanceID)
{
    // Bits that name no known channel are ignored here, and the callers apply the same mask.
    const uint32_t mask = vertices.channelMask & uint32_t(kAllShaderChannelBits);
    if (count > 65535)
    {
        ErrorStringObject("Mesh.vertices is too large. A mesh may not have more than 65000 vertices.", instanceID);
        return false;
    }
    if ((mask & kVertexChannelBit) == 0)
    {
        ErrorStringObject("Failed setting the mesh's geometry: no positions or no data.", instanceID);
        return false;
    }
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        const ChannelFormat& format = FloatChannelFormats.channels[channel];
        // A channel may end exactly at the stride: offset 12 with 12 bytes fits a stride of 24 but
        // not one of 20. The sum is made in size_t so that a huge offset cannot wrap past the
        // test.
        if ((mask & (1u << channel)) != 0 && size_t(vertices.offsets[channel]) + size_t(GetVertexFormatSize(format.format)) * format.dimension > vertices.stride)
        {
            ErrorStringObject("Failed setting the mesh's geometry: a channel lies outside its vertex record.", instanceID);
            return false;
        }
    }
    return true;
}

// Two triangles a quad (corners 0 1 2 and 2 3 0) for as many quads as 16-bit indices reach,
// made once and shared by every mesh given a quad list.
const uint16_t* QuadListIndices()
{
    // Built on the first call; C++ runs the initialization of a local static once even when
    // threads race for it. The list is never changed afterwards, so the returned pointer stays
    // good for later calls.
    static const std::vector<uint16_t> indices = [] {
        std::vector<uint16_t> list(size_t(Mesh::kMaxQuadListQuads) * 6);
        for (uint32_t q = 0; q < Mesh::kMaxQuadListQuads; ++q)
        {
            // Quad 1 starts at vertex 4 and gives 4 5 6 6 7 4.
            const uint16_t first = uint16_t(q * 4);
            const uint16_t triangles[6] = {first, uint16_t(first + 1), uint16_t(first + 2), uint16_t(first + 2), uint16_t(first + 3), first};
            std::memcpy(list.data() + size_t(q) * 6, triangles, sizeof(triangles));
        }
        return list;
    }();
    return indices.data();
}
} // namespace

// Whether the mesh's vertex stream holds records laid out as given, so they copy in one go.
bool Mesh::VerticesStoredAs(const InterleavedVertices& vertices, uint32_t mask) const
{
    const StreamInfo& stream = m_VertexData.GetStream(0);
    // Stream 0 must start the block and hold exactly these channels at the same stride; then
    // GetDataPtr() points at the first record and count * stride bytes cover them all.
    if (stream.offset != 0 || stream.channelMask != mask || stream.stride != vertices.stride)
        return false;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
        if ((mask & (1u << channel)) != 0 && m_VertexData.GetChannel(channel).offset != vertices.offsets[channel])
            return false;
    return true;
}

// Records laid out otherwise than the mesh's stream: channel by channel.
void Mesh::CopyInterleavedChannels(const uint8_t* records, uint32_t count, const InterleavedVertices& vertices, uint32_t mask)
{
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        uint8_t* out = (mask & (1u << channel)) != 0 ? m_VertexData.GetChannelPointer(channel) : nullptr;
        if (out == nullptr)
            continue;
        const ChannelInfo& info = m_VertexData.GetChannel(channel);
        // The size comes from the mesh's own format, so the records must store their channels in
        // that format too. The callers ensure the mesh's side by resizing with FloatChannelFormats
        // beforehand.
        const size_t bytes = size_t(GetVertexFormatSize(info.format)) * info.dimension;
        const int stride = m_VertexData.GetChannelStride(channel);
        for (uint32_t v = 0; v < count; ++v)
            memcpy(out + size_t(v) * stride, records + size_t(v) * vertices.stride + vertices.offsets[channel], bytes);
    }
}

// The vertices' bounds, for the mesh and its one sub-mesh alike (a vertex no index names only
// widens them, which culling tolerates): one pass over the positions, no index walk.
AABB Mesh::VertexBounds(uint32_t count) const
{
    // Also guards the read of the first position, which seeds both corners.
    if (count == 0)
        return AABB::zero;
    StrideIterator<Vector3f> positions = m_VertexData.GetVector3ChannelIterator(kShaderChannelVertex);
    Vector3f low = positions[0], high = low;
#if defined(__SSE2__)
    // Four floats at a time from each position: the fourth lane (the next channel's bytes,
    // or the block's padding after the last vertex) is dropped.
    const uint8_t* at = reinterpret_cast<const uint8_t*>(positions.pointer);
    __m128 lowLanes = _mm_loadu_ps(reinterpret_cast<const float*>(at)), highLanes = lowLanes;
    for (uint32_t v = 1; v < count; ++v)
    {
        const __m128 p = _mm_loadu_ps(reinterpret_cast<const float*>(at + size_t(v) * positions.stride));
        // Operand order matters: when either value is NaN these instructions return the second
        // one, so a NaN in a later position leaves the running corner as it was, like the
        // comparisons in the scalar branch.
        lowLanes = _mm_min_ps(p, lowLanes);
        highLanes = _mm_max_ps(p, highLanes);
    }
    float lowOut[4], highOut[4];
    _mm_storeu_ps(lowOut, lowLanes);
    _mm_storeu_ps(highOut, highLanes);
    low = Vector3f(lowOut[0], lowOut[1], lowOut[2]);
    high = Vector3f(highOut[0], highOut[1], highOut[2]);
#else
    for (uint32_t v = 1; v < count; ++v)
    {
        const Vector3f& p = positions[v];
        low.x = p.x < low.x ? p.x : low.x;
        low.y = p.y < low.y ? p.y : low.y;
        low.z = p.z < low.z ? p.z : low.z;
        high.x = p.x > high.x ? p.x : high.x;
        high.y = p.y > high.y ? p.y : high.y;
        high.z = p.z > high.z ? p.z : high.z;
    }
#endif
    // Centre and half size: corners (0,0,0) and (4,2,0) give centre (2,1,0) and extent (2,1,0).
    return AABB((low + high) * 0.5f, (high - low) * 0.5f);
}

// The one sub-mesh of triangles over all count vertices, bounds set, users told.
void Mesh::FinishWholeGeometry(uint32_t count, uint32_t indexCount, uint32_t mask, uint32_t oldChannels, const AABB& bounds, bool indicesChanged)
{
    // Last step of the three whole-geometry setters. They size m_SubMeshes to one entry and put
    // vertices and indices in place before calling, since users are notified from here.
    m_LocalAABB = bounds;
    SubMesh& subMesh = m_SubMeshes[0];
    subMesh.firstByte = 0;
    subMesh.indexCount = indexCount;
    subMesh.topology = kPrimitiveTriangles;
    subMesh.firstVertex = 0;
    subMesh.vertexCount = count;
    subMesh.localAABB = m_LocalAABB;
    ClearSkinCaches();
    // The old channels are included so that those the new layout dropped are marked as changed
    // too.
    SetChannelsDirty(mask | oldChannels, indicesChanged);
    NotifyObjectUsers(kOnDidModifyMeshBounds);
    NotifyIntermediateUsers(1);
}

// Replaces the whole mesh by one triangle list in a single call. Every check runs before the first
// change, so false means the mesh is as it was. The previous channels are not merged: afterwards
// the mesh has just those in the mask.
bool Mesh::SetInterleavedGeometry(const InterleavedVertices& vertices, const uint16_t* indices, uint32_t indexCount)
{
    if (m_StreamCompression != 0)
        return false;
    const uint32_t count = vertices.count;
    const uint32_t mask = vertices.channelMask & uint32_t(kAllShaderChannelBits);
    if (!InterleavedRecordsUsable(vertices, count, GetInstanceID()))
        return false;
    if ((count > 0 && vertices.data == nullptr) || (indexCount > 0 && indices == nullptr))
    {
        ErrorStringObject("Failed setting the mesh's geometry: no positions or no data.", GetInstanceID());
        return false;
    }
    if (indexCount % 3 != 0)
    {
        ErrorStringObject("Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.", GetInstanceID());
        return false;
    }
    uint16_t highest = 0;
    for (uint32_t i = 0; i < indexCount; ++i)
        highest = indices[i] > highest ? indices[i] : highest;
    // One comparison against the highest index covers them all. Without the indexCount test an
    // empty mesh would be refused, since highest 0 is not below a count of 0.
    if (indexCount > 0 && highest >= count)
    {
        ErrorStringObject("Failed setting triangles. Some indices are referencing out of bounds vertices.", GetInstanceID());
        return false;
    }

    WaitOnFence();
    const uint32_t oldChannels = GetAvailableChannels();
    // Has to come before VerticesStoredAs, which compares the records with the layout this call
    // produces.
    ResizeVertices(count, mask, GetStreamLayout(), FloatChannelFormats);
    const uint8_t* records = static_cast<const uint8_t*>(vertices.data);
    if (count > 0 && VerticesStoredAs(vertices, mask))
        memcpy(m_VertexData.GetDataPtr(), records, size_t(count) * vertices.stride);
    else if (count > 0)
        CopyInterleavedChannels(records, count, vertices, mask);

    if (!m_Shapes.channels.empty() || !m_Shapes.vertices.empty())
        m_Shapes.Clear();
    m_SubMeshes.resize(1);
    m_IndexBuffer.resize(size_t(indexCount) * 2);
    if (indexCount > 0)
        memcpy(m_IndexBuffer.data(), indices, size_t(indexCount) * 2);
    FinishWholeGeometry(count, indexCount, mask, oldChannels, VertexBounds(count), true);
    return true;
}

// Lets the caller's writer fill the mesh's own memory, for geometry whose size is known only as an
// upper limit. The writer reports the counts and bounds through its reference arguments; the
// bounds are taken as given, not computed. Unlike SetInterleavedGeometry, a failure found after
// writing leaves the mesh empty, because the old content is gone by then.
bool Mesh::SetInterleavedGeometryInPlace(const InterleavedVertices& layout, uint32_t vertexCapacity, uint32_t indexCapacity, GeometryWriter write,
                                         void* userData)
{
    if (m_StreamCompression != 0 || write == nullptr)
        return false;
    const uint32_t mask = layout.channelMask & uint32_t(kAllShaderChannelBits);
    if (!InterleavedRecordsUsable(layout, vertexCapacity, GetInstanceID()))
        return false;

    WaitOnFence();
    const uint32_t oldChannels = GetAvailableChannels();
    // Every record the writer keeps is overwritten whole: no zero fill of the block first.
    m_VertexData.ResizeForOverwrite(vertexCapacity, mask, GetStreamLayout(), FloatChannelFormats);
    // Keeps one influence per vertex in a skinned mesh; entries added by the growth are zero.
    if (!m_Skin.empty())
    {
        BoneInfluence zero;
        memset(&zero, 0, sizeof(zero));
        m_Skin.resize(vertexCapacity, zero);
    }
    m_IndexBuffer.resize_uninitialized(size_t(indexCapacity) * 2);
    uint16_t* const indices = reinterpret_cast<uint16_t*>(m_IndexBuffer.data());
    uint32_t count = 0, indexCount = 0;
    AABB bounds = AABB::zero;
    if (VerticesStoredAs(layout, mask))
        write(userData, m_VertexData.GetDataPtr(), indices, count, indexCount, bounds);
    else
    {
        // The mesh's stream is laid out differently, so the writer fills a temporary block in its
        // own layout and the channels are spread out afterwards. Indices go straight into the mesh
        // in both cases.
        std::vector<uint8_t> records(size_t(vertexCapacity) * layout.stride);
        write(userData, records.data(), indices, count, indexCount, bounds);
        // The temporary block holds only vertexCapacity records, so a larger reported count is not
        // copied; the check below then rejects it.
        if (count <= vertexCapacity)
            CopyInterleavedChannels(records.data(), count, layout, mask);
    }

    const char* problem = nullptr;
    // Tested first because the scan for the highest index reads indexCount entries and must not
    // run past the room reserved.
    if (count > vertexCapacity || indexCount > indexCapacity)
        problem = "Failed setting the mesh's geometry: more vertices or indices written than there is room for.";
    else if (indexCount % 3 != 0)
        problem = "Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.";
    else
    {
        uint16_t highest = 0;
        for (uint32_t i = 0; i < indexCount; ++i)
            highest = indices[i] > highest ? indices[i] : highest;
        if (indexCount > 0 && highest >= count)
            problem = "Failed setting triangles. Some indices are referencing out of bounds vertices.";
    }
    if (problem != nullptr)
    {
        ErrorStringObject(problem, GetInstanceID());
        // Zero counts send the failure through the same path as success, which shrinks both
        // buffers to nothing and still tells the users.
        count = 0;
        indexCount = 0;
        bounds = AABB::zero;
    }
    // Trims to what was written: room for 100 vertices with 60 used shrinks to 60, and 90 indices
    // leave 180 bytes below. This relies on the resize keeping the first records.
    if (count < vertexCapacity)
        ResizeVertices(count, mask, GetStreamLayout(), FloatChannelFormats);
    m_IndexBuffer.resize_uninitialized(size_t(indexCount) * 2);

    if (!m_Shapes.channels.empty() || !m_Shapes.vertices.empty())
        m_Shapes.Clear();
    m_SubMeshes.resize(1);
    FinishWholeGeometry(count, indexCount, mask, oldChannels, bounds, true);
    return problem == nullptr;
}

// Fast path for rewriting a quad mesh of unchanged shape: the caller writes all quadCount * 4
// records through the returned pointer and then calls RewroteInterleavedQuads. Null means that the
// size, channels or layout differ, and SetInterleavedQuads can be used instead.
void* Mesh::OpenInterleavedQuads(const InterleavedVertices& layout, uint32_t quadCount)
{
    const uint32_t mask = layout.channelMask & uint32_t(kAllShaderChannelBits);
    // The limit on quadCount is tested before the multiplications, so that they cannot wrap to a
    // matching count.
    if (m_StreamCompression != 0 || quadCount == 0 || quadCount > kMaxQuadListQuads || GetVertexCount() != quadCount * 4 || GetAvailableChannels() != mask ||
        m_SubMeshes.size() != 1 || m_SubMeshes[0].indexCount != quadCount * 6 || !VerticesStoredAs(layout, mask))
        return nullptr;
    WaitOnFence();
    return m_VertexData.GetDataPtr();
}

void Mesh::RewroteInterleavedQuads(const AABB& bounds)
{
    if (m_SubMeshes.size() != 1)
        return;
    // Users hear of the bounds only when they moved (a fade leaves them).
    const bool moved = std::memcmp(&bounds, &m_LocalAABB, sizeof(AABB)) != 0 || std::memcmp(&bounds, &m_SubMeshes[0].localAABB, sizeof(AABB)) != 0;
    // Stored only after the comparison above, which needs the old bounds.
    m_LocalAABB = bounds;
    m_SubMeshes[0].localAABB = bounds;
    ClearSkinCaches();
    // All channels count as rewritten, while the indices are reported unchanged.
    SetChannelsDirty(GetAvailableChannels(), false);
    if (moved)
    {
        NotifyObjectUsers(kOnDidModifyMeshBounds);
        NotifyIntermediateUsers(1);
    }
}

// Like SetInterleavedGeometryInPlace, but the counts are fixed by quadCount and the indices come
// from the shared quad list, so the writer supplies only the vertices and their bounds. With no
// quads the writer is not called and the bounds stay zero.
bool Mesh::SetInterleavedQuads(const InterleavedVertices& layout, uint32_t quadCount, QuadWriter write, void* userData)
{
    if (m_StreamCompression != 0 || write == nullptr)
        return false;
    if (quadCount > kMaxQuadListQuads)
    {
        ErrorStringObject("Mesh.vertices is too large. A mesh may not have more than 65000 vertices.", GetInstanceID());
        return false;
    }
    // Three quads make 12 vertices, and further down 18 indices or 36 bytes.
    const uint32_t count = quadCount * 4;
    const uint32_t mask = layout.channelMask & uint32_t(kAllShaderChannelBits);
    if (!InterleavedRecordsUsable(layout, count, GetInstanceID()))
        return false;

    WaitOnFence();
    const uint32_t oldChannels = GetAvailableChannels();
    ResizeVertices(count, mask, GetStreamLayout(), FloatChannelFormats);
    AABB bounds = AABB::zero;
    if (count > 0 && VerticesStoredAs(layout, mask))
    {
        write(userData, m_VertexData.GetDataPtr(), bounds);
    }
    else if (count > 0)
    {
        std::vector<uint8_t> records(size_t(count) * layout.stride);
        write(userData, records.data(), bounds);
        CopyInterleavedChannels(records.data(), count, layout, mask);
    }

    if (!m_Shapes.channels.empty() || !m_Shapes.vertices.empty())
        m_Shapes.Clear();
    // A quad list of the same length, as a panel redrawn every frame holds, stands.
    const uint32_t indexCount = quadCount * 6;
    const uint16_t* quadList = QuadListIndices();
    const size_t bytes = size_t(indexCount) * 2;
    // Sub-mesh and buffer must both match, and the bytes are compared too, because other indices
    // of the same length could have been set in between. The size test comes before memcmp so that
    // it reads no further than the buffer.
    const bool kept = m_SubMeshes.size() == 1 && m_SubMeshes[0].topology == kPrimitiveTriangles && m_SubMeshes[0].firstByte == 0 &&
                      m_SubMeshes[0].indexCount == indexCount && m_IndexBuffer.size() == bytes && (bytes == 0 || std::memcmp(m_IndexBuffer.data(), quadList, bytes) == 0);
    if (!kept)
    {
        m_SubMeshes.resize(1);
        m_IndexBuffer.resize(bytes);
        if (bytes > 0)
            memcpy(m_IndexBuffer.data(), quadList, bytes);
    }
    // When the indices were kept, only the vertex channels are marked dirty, which spares the
    // index data from being marked as changed.
    FinishWholeGeometry(count, indexCount, mask, oldChannels, bounds, !kept);
    return true;
}
