/*
 * Packs point and index arrays into a binary stream and reads such streams back with checks. The
 * Cook functions validate a description, gather packed floats and 16-bit indices into a
 * CookedMeshData and pass it to WriteCookedMesh, so refused input leaves the stream untouched. The
 * layout is magic, version, flags, two counts, points, indices, bounds and checksum, and
 * ReadCookedMesh follows the same order. Both sides hash the bytes as they go, so a change of
 * layout has to be made in both.
 */
#include "substitutes/physicskit/Cooking.h"
#include <LinearMath/btConvexHullComputer.h>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace physicskit
{
namespace
{
const uint32_t kCookedTriangleMagic = 0x4853454Du; // "MESH"
const uint32_t kCookedConvexMagic = 0x58564E43u;   // "CNVX"
const uint32_t kCookedClothMagic = 0x48544C43u;    // "CLTH"
// The reader accepts this number only; raise it when the layout changes, or streams already
// written would be misread.
const uint32_t kCookedVersion = 1;
// Arrays are read in chunks, so a stream that claims more than it holds costs one chunk more.
const size_t kCookedReadChunk = 16384;
// Coordinates beyond this break the tree's quantisation; no mesh of a game comes near.
const float kCookedCoordinateLimit = 1e18f;

bool CookedCoordinateOk(float value)
{
    return std::fabs(value) <= kCookedCoordinateLimit; // false for NaN too
}

// Stores values and keeps the checksum of what was stored.
struct CookedWriter
{
    Stream& stream;
    uint32_t hash = 2166136261u;

    // FNV-1a: xor a byte in, then multiply and let the 32 bits wrap. CookedReader repeats this
    // loop, and the two must stay alike or no checksum would match.
    void Hash(const void* data, size_t size)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i)
            hash = (hash ^ bytes[i]) * 16777619u;
    }
    void Dword(uint32_t value)
    {
        Hash(&value, 4);
        stream.storeDword(value);
    }
    void Buffer(const void* data, size_t size)
    {
        Hash(data, size);
        stream.storeBuffer(data, uint32_t(size));
    }
};

// Counterpart of CookedWriter: after the same fields in the same order its hash equals the
// writer's.
struct CookedReader
{
    const Stream& stream;
    uint32_t hash = 2166136261u;

    void Hash(const void* data, size_t size)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i)
            hash = (hash ^ bytes[i]) * 16777619u;
    }
    uint32_t Dword()
    {
        const uint32_t value = stream.readDword();
        Hash(&value, 4);
        return value;
    }
    // Reads count elements chunk by chunk. Each chunk is filled with 0xFF first: a read past the
    // end leaves it so, which no valid element is (a NaN, or index 65535 of at most 65535
    // vertices), so the caller's checks catch the truncation.
    template<class T>
    void Array(std::vector<T>& out, size_t count)
    {
        // A count of 40000 arrives as 16384, 16384 and 7232 elements. A bad chunk ends the reading
        // but stays in out, so the caller has to test both the size and the contents.
        out.clear();
        while (out.size() < count)
        {
            const size_t start = out.size();
            const size_t n = std::min(kCookedReadChunk, count - start);
            out.resize(start + n);
            std::memset(out.data() + start, 0xFF, n * sizeof(T));
            stream.readBuffer(out.data() + start, uint32_t(n * sizeof(T)));
            Hash(out.data() + start, n * sizeof(T));
            if (!ChunkLooksRead(out.data() + start, n))
                return;
        }
    }
    static bool ChunkLooksRead(const float* values, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            if (!CookedCoordinateOk(values[i]))
                return false;
        return true;
    }
    static bool ChunkLooksRead(const uint16_t* values, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            if (values[i] == 0xFFFFu)
                return false;
        return true;
    }
};

// Puts the minimum in entries 0 to 2 and the maximum in 3 to 5: (0, 0, 0) and (2, 1, -1) give 0,
// 0, -1 and 2, 1, 0. The reader recomputes this and compares it bit by bit.
void CookedBounds(const std::vector<float>& points, float bounds[6])
{
    for (int a = 0; a < 3; ++a)
    {
        bounds[a] = 3.4028235e38f;
        bounds[3 + a] = -3.4028235e38f;
    }
    for (size_t i = 0; i + 2 < points.size(); i += 3)
        for (int a = 0; a < 3; ++a)
        {
            bounds[a] = std::min(bounds[a], points[i + size_t(a)]);
            bounds[3 + a] = std::max(bounds[3 + a], points[i + size_t(a)]);
        }
}

void WriteCookedMesh(Stream& stream, uint32_t magic, const CookedMeshData& mesh)
{
    CookedWriter writer{stream};
    writer.Dword(magic);
    writer.Dword(kCookedVersion);
    writer.Dword(mesh.flags);
    writer.Dword(uint32_t(mesh.points.size() / 3));
    writer.Dword(uint32_t(mesh.triangles.size() / 3));
    writer.Buffer(mesh.points.data(), mesh.points.size() * sizeof(float));
    writer.Buffer(mesh.triangles.data(), mesh.triangles.size() * sizeof(uint16_t));
    float bounds[6];
    CookedBounds(mesh.points, bounds);
    writer.Buffer(bounds, sizeof(bounds));
    // Stored directly and not through the writer, because the checksum cannot cover itself.
    const uint32_t checksum = writer.hash;
    stream.storeDword(checksum);
}

// The points of a description as floats, false when one is not finite.
bool GatherCookingPoints(int count, int stride, const void* data, std::vector<float>& out)
{
    // Packs the points to 12 bytes each. The stride may be larger for interleaved vertices: at 32,
    // point 2 starts at byte 64. On false, out is only partly filled.
    out.resize(size_t(count) * 3);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (int i = 0; i < count; ++i)
    {
        std::memcpy(&out[size_t(i) * 3], bytes + size_t(i) * size_t(stride), 12);
        for (int a = 0; a < 3; ++a)
            if (!CookedCoordinateOk(out[size_t(i) * 3 + size_t(a)]))
                return false;
    }
    return true;
}
} // namespace

// The flag tells the width of the input's indices, so a triangle needs at least 6 bytes with it
// and 12 without. The lower limits also turn away negative counts before they are cast to size_t.
bool TriangleMeshDesc::isValid() const
{
    const int indexSize = (flags & kMesh16BitIndices) != 0 ? 2 : 4;
    return numVertices >= 3 && numVertices <= kMaxCookedVertices && numTriangles >= 1 && numTriangles <= kMaxCookedTriangles &&
           pointStrideBytes >= 12 && triangleStrideBytes >= 3 * indexSize && points != nullptr && triangles != nullptr &&
           materialIndices == nullptr;
}

bool ConvexMeshDesc::isValid() const
{
    return numVertices >= 3 && numVertices <= kMaxCookedVertices && pointStrideBytes >= 12 && points != nullptr;
}

// Vertices keep their order and number; indices are stored in 16 bits whatever width they came in.
bool CookTriangleMesh(const TriangleMeshDesc& desc, Stream& stream)
{
    if (!desc.isValid())
        return false;
    CookedMeshData mesh;
    mesh.flags = desc.flags & (kMeshFlipNormals | kMesh16BitIndices);
    if (!GatherCookingPoints(desc.numVertices, desc.pointStrideBytes, desc.points, mesh.points))
        return false;
    mesh.triangles.resize(size_t(desc.numTriangles) * 3);
    const uint8_t* bytes = static_cast<const uint8_t*>(desc.triangles);
    const bool shortIndices = (desc.flags & kMesh16BitIndices) != 0;
    for (int t = 0; t < desc.numTriangles; ++t)
    {
        const uint8_t* triangle = bytes + size_t(t) * size_t(desc.triangleStrideBytes);
        uint32_t index[3];
        for (int k = 0; k < 3; ++k)
        {
            if (shortIndices)
            {
                uint16_t value;
                std::memcpy(&value, triangle + k * 2, 2);
                index[k] = value;
            }
            else
            {
                std::memcpy(&index[k], triangle + k * 4, 4);
            }
            // Tested before the narrowing below, which would turn 65536 into 0, an index that
            // looks valid.
            if (index[k] >= uint32_t(desc.numVertices))
                return false;
        }
        // Flipped normals: the winding is reversed once here, so the mesh is stored as it faces.
        if ((desc.flags & kMeshFlipNormals) != 0)
            std::swap(index[1], index[2]);
        // A flipped (0, 1, 2) is now (0, 2, 1). The flag stays in the stored flags, so whoever
        // loads the mesh must not reverse it again.
        for (int k = 0; k < 3; ++k)
            mesh.triangles[size_t(t) * 3 + size_t(k)] = uint16_t(index[k]);
    }
    WriteCookedMesh(stream, kCookedTriangleMagic, mesh);
    return true;
}

// Stores the hull, not the points: it is computed whatever the flags say, points inside it fall
// away and the input's numbering is lost.
bool CookConvexMesh(const ConvexMeshDesc& desc, Stream& stream)
{
    if (!desc.isValid())
        return false;
    std::vector<float> points;
    if (!GatherCookingPoints(desc.numVertices, desc.pointStrideBytes, desc.points, points))
        return false;
    btConvexHullComputer hull;
    // 12 is the byte stride of the packed floats, and the two zeros ask for no shrinking.
    hull.compute(points.data(), 12, desc.numVertices, 0.0f, 0.0f);
    if (hull.vertices.size() < 3 || hull.faces.size() < 1)
        return false;
    CookedMeshData mesh;
    mesh.flags = desc.flags & kMeshComputeConvex;
    for (int i = 0; i < hull.vertices.size(); ++i)
    {
        const btVector3& v = hull.vertices[i];
        mesh.points.push_back(float(v.x()));
        mesh.points.push_back(float(v.y()));
        mesh.points.push_back(float(v.z()));
    }
    // Each face is a loop of edges: a fan of triangles from its first vertex.
    for (int f = 0; f < hull.faces.size(); ++f)
    {
        // For a face 0, 1, 2, 3 whose first edge runs from 0 to 1, edge 1-2 gives (0, 1, 2), edge
        // 2-3 gives (0, 2, 3), and edge 3-0 returns to the origin and adds nothing.
        const btConvexHullComputer::Edge* first = &hull.edges[hull.faces[f]];
        const int origin = first->getSourceVertex();
        const btConvexHullComputer::Edge* edge = first->getNextEdgeOfFace();
        int previous = edge->getSourceVertex();
        // The guard caps the walk at the hull's vertex count, as a face has no more corners than
        // that.
        for (int guard = 0; edge != first && guard < hull.vertices.size(); ++guard)
        {
            const int next = edge->getTargetVertex();
            if (next != origin && previous != origin)
            {
                mesh.triangles.push_back(uint16_t(origin));
                mesh.triangles.push_back(uint16_t(previous));
                mesh.triangles.push_back(uint16_t(next));
            }
            previous = next;
            edge = edge->getNextEdgeOfFace();
        }
    }
    // ReadCookedMesh refuses a mesh without triangles, so none is written.
    if (mesh.triangles.empty())
        return false;
    WriteCookedMesh(stream, kCookedConvexMagic, mesh);
    return true;
}

// Per-vertex masses and flags must be absent. The last comparison also refuses a NaN distance.
bool ClothMeshDesc::isValid() const
{
    const int indexSize = (flags & kClothMesh16BitIndices) != 0 ? 2 : 4;
    return numVertices >= 3 && numVertices <= kMaxCookedVertices && numTriangles >= 1 && numTriangles <= kMaxCookedTriangles &&
           pointStrideBytes >= 12 && triangleStrideBytes >= 3 * indexSize && points != nullptr && triangles != nullptr &&
           vertexMasses == nullptr && vertexFlags == nullptr && weldingDistance >= 0.0f;
}

// Runs the same steps as CookTriangleMesh but keeps the winding as given.
bool CookClothMesh(const ClothMeshDesc& desc, Stream& stream)
{
    if (!desc.isValid())
        return false;
    CookedMeshData mesh;
    mesh.flags = desc.flags & (kClothMesh16BitIndices | kClothMeshTearable);
    if (!GatherCookingPoints(desc.numVertices, desc.pointStrideBytes, desc.points, mesh.points))
        return false;
    mesh.triangles.resize(size_t(desc.numTriangles) * 3);
    const uint8_t* bytes = static_cast<const uint8_t*>(desc.triangles);
    const bool shortIndices = (desc.flags & kClothMesh16BitIndices) != 0;
    for (int t = 0; t < desc.numTriangles; ++t)
        for (int k = 0; k < 3; ++k)
        {
            // With 32-bit indices and a stride of 12, corner 1 of triangle 2 lies at 2 * 12 + 4 =
            // 28.
            const uint8_t* entry = bytes + size_t(t) * size_t(desc.triangleStrideBytes) + size_t(k) * (shortIndices ? 2 : 4);
            uint32_t index = 0;
            if (shortIndices)
            {
                uint16_t value;
                std::memcpy(&value, entry, 2);
                index = value;
            }
            else
            {
                std::memcpy(&index, entry, 4);
            }
            if (index >= uint32_t(desc.numVertices))
                return false;
            mesh.triangles[size_t(t) * 3 + size_t(k)] = uint16_t(index);
        }
    WriteCookedMesh(stream, kCookedClothMagic, mesh);
    return true;
}

// On false, problem points to a string literal and out may hold part of a mesh, so it must not be
// used. On true, problem is left as it was.
bool ReadCookedMesh(const Stream& stream, CookedMeshKind kind, CookedMeshData& out, const char*& problem)
{
    CookedReader reader{stream};
    out = CookedMeshData();
    const uint32_t magic = reader.Dword();
    const uint32_t expectedMagic =
        kind == kCookedTriangleMesh ? kCookedTriangleMagic : kind == kCookedConvexMesh ? kCookedConvexMagic : kCookedClothMagic;
    if (magic != expectedMagic)
    {
        problem = "the stream holds no cooked mesh of this kind";
        return false;
    }
    if (reader.Dword() != kCookedVersion)
    {
        problem = "the cooked mesh is of another version";
        return false;
    }
    out.flags = reader.Dword();
    const uint32_t vertexCount = reader.Dword();
    const uint32_t triangleCount = reader.Dword();
    // These limits come before the arrays because they bound how much memory the arrays can take.
    if (vertexCount < 3 || vertexCount > uint32_t(kMaxCookedVertices) || triangleCount < 1 ||
        triangleCount > uint32_t(kMaxCookedTriangles))
    {
        problem = "the cooked mesh's counts are out of range";
        return false;
    }
    reader.Array(out.points, size_t(vertexCount) * 3);
    // Both tests are needed: a cut inside the last chunk leaves the size right and the values NaN,
    // an earlier one leaves the size short.
    if (!CookedReader::ChunkLooksRead(out.points.data(), out.points.size()) || out.points.size() != size_t(vertexCount) * 3)
    {
        problem = "the cooked mesh's vertices are damaged or cut short";
        return false;
    }
    reader.Array(out.triangles, size_t(triangleCount) * 3);
    bool indicesGood = out.triangles.size() == size_t(triangleCount) * 3;
    for (size_t i = 0; indicesGood && i < out.triangles.size(); ++i)
        indicesGood = out.triangles[i] < vertexCount;
    if (!indicesGood)
    {
        problem = "the cooked mesh's triangles are damaged or cut short";
        return false;
    }
    float stored[6];
    // A short read leaves NaN here, which cannot match bounds computed from checked points.
    std::memset(stored, 0xFF, sizeof(stored));
    stream.readBuffer(stored, sizeof(stored));
    reader.Hash(stored, sizeof(stored));
    float bounds[6];
    CookedBounds(out.points, bounds);
    // Taken before the stored checksum is read, which goes past the reader just as it went past
    // the writer.
    const uint32_t expected = reader.hash;
    const uint32_t checksum = stream.readDword();
    if (std::memcmp(stored, bounds, sizeof(bounds)) != 0 || checksum != expected)
    {
        problem = "the cooked mesh fails its checksum";
        return false;
    }
    return true;
}
} // namespace physicskit
