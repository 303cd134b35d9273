#pragma once
// Turning a Mesh into kit collision meshes: the triangles are extracted (strips converted),
// equal positions welded, the vertices optionally transformed by a scale matrix, and the result
// cooked by the kit into a memory stream, from which the SDK makes its triangle or convex mesh.
//
// Cooking touches only the mesh, its own stream and the kit's cooking, so it may run on the
// loading thread; making kit meshes from streams happens on the main thread.
#include <cstdint>
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/DynamicArray.h"
#include "substitutes/physicskit/Cooking.h"

class Mesh;

// The kit's stream over a memory buffer. Reads start at 0 and never go past what was written;
// a store past the capacity moves the bytes into a larger buffer the stream owns (a wrapped
// caller buffer is left alone); a store that would take the stream past 32 bits stores nothing.
class PhysicsMemoryStream : public physicskit::Stream
{
public:
    // With a buffer: wraps it, not owned, capacity = size, nothing written yet. With null:
    // allocates size bytes and owns them.
    PhysicsMemoryStream(uint8_t* buffer, uint32_t size);
    ~PhysicsMemoryStream() override;
    PhysicsMemoryStream(const PhysicsMemoryStream&) = delete;
    PhysicsMemoryStream& operator=(const PhysicsMemoryStream&) = delete;

    uint8_t readByte() const override;
    uint16_t readWord() const override;
    uint32_t readDword() const override;
    float readFloat() const override;
    double readDouble() const override;
    void readBuffer(void* buffer, uint32_t size) const override;
    physicskit::Stream& storeByte(uint8_t value) override;
    physicskit::Stream& storeWord(uint16_t value) override;
    physicskit::Stream& storeDword(uint32_t value) override;
    physicskit::Stream& storeFloat(float value) override;
    physicskit::Stream& storeDouble(double value) override;
    physicskit::Stream& storeBuffer(const void* buffer, uint32_t size) override;

    bool OwnsBuffer() const { return m_OwnsBuffer; }
    uint32_t GetReadPosition() const { return m_ReadPosition; }
    void SetReadPosition(uint32_t position) { m_ReadPosition = position; }
    uint32_t GetLength() const { return m_Length; }
    uint32_t GetCapacity() const { return m_Capacity; }
    const uint8_t* GetBuffer() const { return m_Buffer; }

private:
    template<class T> T ReadValue() const;

    bool m_OwnsBuffer;
    mutable uint32_t m_ReadPosition;
    uint32_t m_Length;
    uint32_t m_Capacity;
    uint8_t* m_Buffer;
};

// The mesh's collision triangles: every vertex position, the triangles of its triangle and
// strip sub-meshes, welded. False without vertices (silently), when the data is no longer in
// memory, or when a sub-mesh is neither triangles nor a strip (each reported).
bool ExtractCollisionTriangles(Mesh& mesh, DynamicArray<Vector3f>& vertices, DynamicArray<uint16_t>& indices,
                               DynamicArray<int32_t>& remap);
// Cooks the mesh, its vertices transformed by the matrix unless the transform type is 0, into
// the stream: a convex hull or a triangle mesh (with flipped normals when the type mirrors).
bool CookCollisionMesh(Mesh& mesh, bool convex, const Matrix4x4f& transform, int transformType, PhysicsMemoryStream& stream);
// A new owned stream with the mesh cooked unscaled; returned even when cooking failed.
PhysicsMemoryStream* CookCollisionMeshToNewStream(Mesh& mesh, bool convex);
// A kit convex or triangle mesh (the caller releases it through the SDK), or null.
void* CreateKitMeshFromMesh(Mesh& mesh, bool convex, const Matrix4x4f& transform, int transformType);
// The kit mesh from a cooked stream, read from its start; null without the SDK or when damaged.
void* CreateKitMeshFromStream(bool convex, PhysicsMemoryStream& stream);
