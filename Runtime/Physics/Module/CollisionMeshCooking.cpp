/*
 * Copies a mesh's triangles out, welds them, has the kit cook them into a growable memory stream,
 * and has the SDK build a kit mesh from that stream. Data flows from ExtractCollisionTriangles
 * through CookCollisionMesh into a PhysicsMemoryStream, then through CreateKitMeshFromStream. The
 * stream is the only hand-over between cooking and mesh creation, and the typed reads and stores
 * all end in readBuffer and storeBuffer, so bounds and growth are handled just there. The failure
 * paths here return false or null instead of throwing.
 */
#include "Runtime/Physics/Module/CollisionMeshCooking.h"
#include <cstring>
#include "Runtime/Geometry/VertexWelding.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/TriangleStrips.h"
#include "Runtime/Physics/Module/PhysicsModule.h"
#include "Runtime/Transform/Transform.h"

using physicskit::Stream;

// ---- PhysicsMemoryStream ---------------------------------------------------------------------

PhysicsMemoryStream::PhysicsMemoryStream(uint8_t* buffer, uint32_t size)
    : m_OwnsBuffer(buffer == nullptr), m_ReadPosition(0), m_Length(0), m_Capacity(size), m_Buffer(buffer)
{
    // A size of 0 still allocates one byte, so a null pointer below can only mean that the
    // allocation failed; m_Capacity stays 0 in that case.
    if (m_Buffer == nullptr)
    {
        m_Buffer = static_cast<uint8_t*>(KYREL_MALLOC_NULL(kMemFile, size > 0 ? size : 1));
        // With capacity 0 the next store takes the growth branch and tries to allocate again,
        // instead of writing through null.
        if (m_Buffer == nullptr)
            m_Capacity = 0;
    }
}

PhysicsMemoryStream::~PhysicsMemoryStream()
{
    // This can be true for a stream that began with a caller's buffer: storeBuffer takes ownership
    // once it has moved the bytes.
    if (m_OwnsBuffer)
        KYREL_FREE(kMemFile, m_Buffer);
}

template<class T>
T PhysicsMemoryStream::ReadValue() const
{
    T value;
    // readBuffer leaves its target alone when the bytes run out, so the zeroing makes a typed read
    // past the end return 0 instead of stack garbage.
    std::memset(&value, 0, sizeof(value));
    readBuffer(&value, sizeof(value));
    return value;
}

uint8_t PhysicsMemoryStream::readByte() const
{
    return ReadValue<uint8_t>();
}

uint16_t PhysicsMemoryStream::readWord() const
{
    return ReadValue<uint16_t>();
}

uint32_t PhysicsMemoryStream::readDword() const
{
    return ReadValue<uint32_t>();
}

float PhysicsMemoryStream::readFloat() const
{
    return ReadValue<float>();
}

double PhysicsMemoryStream::readDouble() const
{
    return ReadValue<double>();
}

// A read is all or nothing: with length 10 and position 8, a 4-byte read copies nothing and keeps
// the position, while a 2-byte read still succeeds. The sum is taken in 64 bits so that it cannot
// wrap.
void PhysicsMemoryStream::readBuffer(void* buffer, uint32_t size) const
{
    // Bounded by what was written: the rest of the capacity holds nothing anyone wrote.
    if (uint64_t(m_ReadPosition) + size > m_Length)
        return;
    if (size > 0)
        std::memcpy(buffer, m_Buffer + m_ReadPosition, size);
    m_ReadPosition += size;
}

Stream& PhysicsMemoryStream::storeByte(uint8_t value)
{
    return storeBuffer(&value, sizeof(value));
}

Stream& PhysicsMemoryStream::storeWord(uint16_t value)
{
    return storeBuffer(&value, sizeof(value));
}

Stream& PhysicsMemoryStream::storeDword(uint32_t value)
{
    return storeBuffer(&value, sizeof(value));
}

Stream& PhysicsMemoryStream::storeFloat(float value)
{
    return storeBuffer(&value, sizeof(value));
}

Stream& PhysicsMemoryStream::storeDouble(double value)
{
    return storeBuffer(&value, sizeof(value));
}

Stream& PhysicsMemoryStream::storeBuffer(const void* buffer, uint32_t size)
{
    // The test is >=, so a store that would exactly fill the buffer grows it too: length 12 plus 4
    // bytes on a capacity of 16 reallocates.
    if (uint64_t(m_Length) + size >= m_Capacity)
    {
        // Small stores add a flat 4096 bytes, larger ones twice their size: 10000 bytes on a
        // capacity of 4096 give 24096. The extra is at least the store's size, so one growth
        // always makes enough room.
        const uint64_t extra = size <= 4096 ? 4096 : uint64_t(size) * 2;
        const uint64_t capacity = uint64_t(m_Capacity) + extra;
        // Lengths and positions are 32-bit: a stream never grows past them.
        if (capacity > 0xFFFFFFFFu)
            return *this;
        uint8_t* grown = static_cast<uint8_t*>(KYREL_MALLOC_NULL(kMemFile, size_t(capacity)));
        // Buffer, length and capacity are still the old ones here, so a failed growth drops this
        // store and keeps what was written before.
        if (grown == nullptr)
            return *this;
        if (m_Length > 0)
            std::memcpy(grown, m_Buffer, m_Length);
        // The free must follow the copy above, and must be skipped for a wrapped buffer, which
        // still belongs to the caller.
        if (m_OwnsBuffer)
            KYREL_FREE(kMemFile, m_Buffer);
        m_Buffer = grown;
        m_OwnsBuffer = true;
        m_Capacity = uint32_t(capacity);
    }
    if (size > 0)
        std::memcpy(m_Buffer + m_Length, buffer, size);
    m_Length += size;
    return *this;
}

// ---- Extraction and cooking ------------------------------------------------------------------

bool ExtractCollisionTriangles(Mesh& mesh, DynamicArray<Vector3f>& vertices, DynamicArray<uint16_t>& indices,
                               DynamicArray<int32_t>& remap)
{
    // Cleared before the first return, so a false result leaves all three arrays empty; the
    // non-triangle branch below clears again what it had gathered.
    vertices.clear();
    indices.clear();
    remap.clear();
    const uint32_t vertexCount = mesh.GetVertexCount();
    if (vertexCount == 0)
        return false;
    // The data of a mesh uploaded without keeping it is gone from memory.
    bool accessible = mesh.GetVertexData().GetChannelPointer(kShaderChannelVertex) != nullptr;
    // A sub-mesh without indices has nothing to read, so its missing index pointer doesn't make
    // the mesh inaccessible.
    for (int s = 0; accessible && s < mesh.GetSubMeshCount(); ++s)
        accessible = mesh.GetSubMesh(s).indexCount == 0 || mesh.GetSubMeshIndices(s) != nullptr;
    if (!accessible)
    {
        ErrorStringObject("CollisionMeshData couldn't be created because the mesh has been marked as non-accessible",
                          mesh.GetInstanceID());
        return false;
    }

    vertices.resize(vertexCount, Vector3f(0.0f, 0.0f, 0.0f));
    mesh.GetVertices(vertices.data());
    const size_t indexBytes = mesh.GetIndexBuffer().size();
    for (int s = 0; s < mesh.GetSubMeshCount(); ++s)
    {
        const SubMesh& subMesh = mesh.GetSubMesh(s);
        const uint16_t* source = mesh.GetSubMeshIndices(s);
        // Never past the index buffer, whatever the sub-mesh claims.
        const size_t available = source != nullptr ? (indexBytes - subMesh.firstByte) / 2 : 0;
        const uint32_t count = uint32_t(subMesh.indexCount < available ? subMesh.indexCount : available);
        if (subMesh.topology == kPrimitiveTriangles)
        {
            // An incomplete last triangle is dropped: 7 indices give the triangles at 0 and 3, and
            // the index at 6 is ignored.
            for (uint32_t i = 0; i + 2 < count; i += 3)
            {
                indices.push_back(source[i]);
                indices.push_back(source[i + 1]);
                indices.push_back(source[i + 2]);
            }
        }
        else if (subMesh.topology == kPrimitiveTriangleStrip)
        {
            // Strips are converted straight into the tail of the array, behind the triangles of
            // earlier sub-meshes. The count and the conversion must get the same source and count,
            // or the reserved space would not match what is written.
            const size_t start = indices.size();
            indices.resize(start + size_t(CountStripTrianglesU16(source, count)) * 3);
            ConvertStripToTrianglesU16(source, count, indices.data() + start);
        }
        else
        {
            ErrorString("Failed to extract collision data: non-triangle mesh.");
            vertices.clear();
            indices.clear();
            return false;
        }
    }
    // Welding has to wait for the last sub-mesh, because the source indices refer to the mesh's
    // own vertex numbering.
    WeldVertexArray(vertices, indices, remap);
    return true;
}

bool CookCollisionMesh(Mesh& mesh, bool convex, const Matrix4x4f& transform, int transformType, PhysicsMemoryStream& stream)
{
    DynamicArray<Vector3f> vertices;
    DynamicArray<uint16_t> indices;
    DynamicArray<int32_t> remap;
    if (!ExtractCollisionTriangles(mesh, vertices, indices, remap))
        return false;
    // This runs on the welded array, so a position shared by several triangles is transformed
    // once.
    if (transformType != 0)
    {
        for (Vector3f& vertex : vertices)
            vertex = transform.MultiplyPoint3(vertex);
    }
    // The cooker wants more than a lone triangle: it gets the same one twice.
    if (indices.size() == 3)
    {
        indices.push_back(indices[0]);
        indices.push_back(indices[1]);
        indices.push_back(indices[2]);
    }
    // A hull is built from the points alone; the indices served only the extraction and the
    // welding.
    if (convex)
    {
        physicskit::ConvexMeshDesc desc;
        desc.numVertices = int(vertices.size());
        desc.pointStrideBytes = sizeof(Vector3f);
        desc.points = vertices.data();
        desc.flags = physicskit::kMeshComputeConvex;
        return physicskit::CookConvexMesh(desc, stream);
    }
    physicskit::TriangleMeshDesc desc;
    // The descriptor holds raw pointers into the local arrays, so both arrays must stay unchanged
    // until the cooking call returns.
    desc.numVertices = int(vertices.size());
    desc.numTriangles = int(indices.size() / 3);
    desc.pointStrideBytes = sizeof(Vector3f);
    desc.triangleStrideBytes = 3 * sizeof(uint16_t);
    desc.points = vertices.data();
    desc.triangles = indices.data();
    desc.flags = physicskit::kMesh16BitIndices;
    // A mirroring matrix turns the triangles inside out; flipping them turns them back.
    if ((transformType & kOddNegativeScaleTransform) != 0)
        desc.flags |= physicskit::kMeshFlipNormals;
    desc.materialIndices = nullptr;
    desc.heightFieldVerticalAxis = 255;
    desc.convexEdgeThreshold = 0.001f;
    return physicskit::CookTriangleMesh(desc, stream);
}

PhysicsMemoryStream* CookCollisionMeshToNewStream(Mesh& mesh, bool convex)
{
    PhysicsMemoryStream* stream = new PhysicsMemoryStream(nullptr, 0);
    // The result is not passed on. When extraction fails nothing has been stored, and the caller
    // sees a stream of length 0, which it still has to delete.
    CookCollisionMesh(mesh, convex, Matrix4x4f::identity, 0, *stream);
    return stream;
}

void* CreateKitMeshFromStream(bool convex, PhysicsMemoryStream& stream)
{
    physicskit::PhysicsSDK* sdk = GetPhysicsSDK();
    if (sdk == nullptr)
        return nullptr;
    // Rewinding lets one cooked stream serve for several kit meshes, whatever was read from it
    // before.
    stream.SetReadPosition(0);
    if (convex)
        return sdk->createConvexMesh(stream);
    return sdk->createTriangleMesh(stream);
}

void* CreateKitMeshFromMesh(Mesh& mesh, bool convex, const Matrix4x4f& transform, int transformType)
{
    // Tested ahead of the cooking so that no work is spent on a mesh that could not be created;
    // CreateKitMeshFromStream tests again because it is also called on its own.
    if (GetPhysicsSDK() == nullptr)
        return nullptr;
    PhysicsMemoryStream stream(nullptr, 0);
    if (!CookCollisionMesh(mesh, convex, transform, transformType, stream))
        return nullptr;
    return CreateKitMeshFromStream(convex, stream);
}
