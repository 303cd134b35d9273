#pragma once
// The kit's cooking: triangle meshes and convex hulls turned into the kit's own cooked byte
// format, written to and read from a Stream the caller implements. The SDK makes its meshes
// only from such streams (PhysicsSDK::createTriangleMesh, createConvexMesh), and shapes of type
// kShapeMesh and kShapeConvex hold them.
//
// Cooked format (the machine's byte order): magic, version, flags, vertex count, triangle
// count, the vertices (3 floats each), the triangles (3 unsigned 16-bit indices each), the
// bounds of the vertices (6 floats), and an FNV-1a checksum of everything before it. A convex
// mesh holds its hull's vertices and triangles. The reader refuses anything else.
#include <cstdint>
#include <vector>
#include "substitutes/physicskit/PhysicsKit.h"

namespace physicskit
{
// A byte stream. Typed reads answer 0 once the data is exhausted; readBuffer then copies
// nothing.
class Stream
{
public:
    virtual ~Stream() {}
    virtual uint8_t readByte() const = 0;
    virtual uint16_t readWord() const = 0;
    virtual uint32_t readDword() const = 0;
    virtual float readFloat() const = 0;
    virtual double readDouble() const = 0;
    virtual void readBuffer(void* buffer, uint32_t size) const = 0;
    virtual Stream& storeByte(uint8_t value) = 0;
    virtual Stream& storeWord(uint16_t value) = 0;
    virtual Stream& storeDword(uint32_t value) = 0;
    virtual Stream& storeFloat(float value) = 0;
    virtual Stream& storeDouble(double value) = 0;
    virtual Stream& storeBuffer(const void* buffer, uint32_t size) = 0;
};

// Mesh flags of the cooking descriptions (and of the cooked triangle mesh).
enum MeshFlag
{
    kMeshFlipNormals = 1,    // every triangle's winding is reversed when cooked
    kMesh16BitIndices = 2,   // triangles are unsigned 16-bit indices, else 32-bit
    kMeshComputeConvex = 4,  // convex cooking: the hull of the points
};

// Shape mesh flags.
enum ShapeMeshFlag
{
    kMeshSmoothSphereCollisions = 1,
};

// The largest cooked meshes: vertices addressed by 16-bit indices, and a bounded triangle count.
constexpr int kMaxCookedVertices = 65535;
constexpr int kMaxCookedTriangles = 1 << 20;

struct TriangleMeshDesc
{
    int numVertices = 0;
    int numTriangles = 0;
    int pointStrideBytes = 12;
    int triangleStrideBytes = 6;
    const void* points = nullptr;
    const void* triangles = nullptr;
    uint32_t flags = 0;
    const void* materialIndices = nullptr; // not supported: must be null
    int heightFieldVerticalAxis = 255;     // none
    float convexEdgeThreshold = 0.001f;
    // 3 to kMaxCookedVertices vertices, 1 to kMaxCookedTriangles triangles, strides that hold a
    // point and a triangle, data present, no material indices.
    bool isValid() const;
};

struct ConvexMeshDesc
{
    int numVertices = 0;
    int numTriangles = 0;
    int pointStrideBytes = 12;
    int triangleStrideBytes = 6;
    const void* points = nullptr;
    const void* triangles = nullptr; // ignored: the hull is always computed from the points
    uint32_t flags = 0;
    bool isValid() const;
};

// False (nothing useful written) when the description is invalid, a point is not finite (or
// beyond 1e18), an
// index is out of range, or the points span no hull.
bool CookTriangleMesh(const TriangleMeshDesc& desc, Stream& stream);
bool CookConvexMesh(const ConvexMeshDesc& desc, Stream& stream);

// Cloth mesh flags.
enum ClothMeshFlag
{
    kClothMesh16BitIndices = 2,
    kClothMeshTearable = 0x100,
};

// A cloth mesh to cook (Cloth.h): the welded vertices and their triangles. Per-vertex masses
// and flags are not offered (must be null); the welding distance is not used.
struct ClothMeshDesc
{
    int numVertices = 0;
    int numTriangles = 0;
    int pointStrideBytes = 12;
    int triangleStrideBytes = 6;
    const void* points = nullptr;
    const void* triangles = nullptr;
    const void* vertexMasses = nullptr;
    const void* vertexFlags = nullptr;
    float weldingDistance = 0.0f;
    uint32_t flags = 0;
    bool isValid() const;
};
bool CookClothMesh(const ClothMeshDesc& desc, Stream& stream);

// A cooked mesh read back: what the SDK builds its meshes from.
struct CookedMeshData
{
    uint32_t flags = 0;
    std::vector<float> points;       // 3 per vertex
    std::vector<uint16_t> triangles; // 3 per triangle
};
enum CookedMeshKind
{
    kCookedTriangleMesh = 0,
    kCookedConvexMesh = 1,
    kCookedClothMesh = 2, // Cloth.h: a cloth mesh, in the same format under its own magic
};
// Reads one cooked mesh of the kind from the stream's position. False with the reason when the
// stream is damaged, truncated or of the other kind; memory stays bounded by what the stream
// really holds.
bool ReadCookedMesh(const Stream& stream, CookedMeshKind kind, CookedMeshData& out, const char*& problem);

class TriangleMesh
{
public:
    int getNbVertices() const { return int(m_Data.points.size() / 3); }
    const float* getPoints() const { return m_Data.points.data(); }
    int getNbTriangles() const { return int(m_Data.triangles.size() / 3); }
    const uint16_t* getTriangles() const { return m_Data.triangles.data(); }
    uint32_t getFlags() const { return m_Data.flags; }
    // Shapes that hold the mesh.
    int getReferenceCount() const { return m_References; }

private:
    friend class PhysicsSDK;
    friend struct SceneImpl;
    friend struct KitMeshAccess;
    CookedMeshData m_Data;
    int m_References = 0;
    bool m_Released = false;
    void* m_IndexArray = nullptr; // btTriangleIndexVertexArray over m_Data
    void* m_Bvh = nullptr;        // btBvhTriangleMeshShape, shared by the shapes
};

class ConvexMesh
{
public:
    int getNbVertices() const { return int(m_Data.points.size() / 3); }
    const float* getPoints() const { return m_Data.points.data(); }
    int getNbTriangles() const { return int(m_Data.triangles.size() / 3); }
    const uint16_t* getTriangles() const { return m_Data.triangles.data(); }
    // The hull's volume (0 for a flat hull).
    float getVolume() const { return m_Volume; }
    int getReferenceCount() const { return m_References; }

private:
    friend class PhysicsSDK;
    friend struct SceneImpl;
    friend struct KitMeshAccess;
    CookedMeshData m_Data;
    float m_Volume = 0.0f;
    int m_References = 0;
    bool m_Released = false;
};
} // namespace physicskit
