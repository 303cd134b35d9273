#pragma once
// The immediate-mode vertices both GL devices collect between ImmediateBegin and ImmediateEnd:
// the vertex under construction, the finished ones and the primitive mode. The devices differ
// only in where the vertices go for the draw and how the quad indices are held.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

// One immediate vertex: 124 bytes. Position, normal and colour make a 28-byte prefix that every
// stored and uploaded vertex has; the texture-coordinate sets follow, 12 bytes each.
struct GLESImmediateVertex
{
    float position[3];
    float normal[3];
    uint32_t color; // RGBA, red in the lowest byte
    float texCoords[8][3];
};
static_assert(sizeof(GLESImmediateVertex) == 124, "an immediate vertex is 124 bytes");
static_assert(offsetof(GLESImmediateVertex, color) == 24 && offsetof(GLESImmediateVertex, texCoords) == 28,
              "position, normal and colour make the 28-byte prefix");

enum
{
    kGLESImmediateTexCoordSets = 8,
    kGLESImmediatePrefixBytes = 28,
    // A list this long is drawn before it grows past a whole primitive: 2044 vertices are 511
    // quads, within any quad index buffer of 512 quads or more.
    kGLESImmediateFlushVertices = 2044,
};

// The byte stride of an immediate vertex carrying `sets` texture-coordinate sets.
inline size_t GLESImmediateStride(int sets)
{
    return kGLESImmediatePrefixBytes + 12 * size_t(sets);
}

class GLESImmediateBatch
{
public:
    GLESImmediateBatch();

    // Stores the mode and empties the list.
    void Begin(int mode)
    {
        m_Mode = mode;
        m_Count = 0;
    }
    // Whether the list must be drawn before it takes another vertex: it is long enough and
    // holds whole primitives (3 vertices in triangle mode, 4 in any other).
    bool IsFullBeforeVertex() const
    {
        return m_Count >= size_t(kGLESImmediateFlushVertices) && m_Count % (m_Mode == kPrimitiveTriangles ? 3 : 4) == 0;
    }
    // Appends a copy of the current vertex at this position. Inline: every vertex comes here.
    void AddVertex(float x, float y, float z)
    {
        m_Current.position[0] = x;
        m_Current.position[1] = y;
        m_Current.position[2] = z;
        // The list's storage only grows (its size is the capacity); the prefix is a fixed-size copy.
        const size_t stride = GLESImmediateStride(m_Sets);
        const size_t offset = m_Count * stride;
        if (offset + stride > m_Vertices.size())
            GrowTo(offset + stride);
        uint8_t* out = m_Vertices.data() + offset;
        // The position goes out from the arguments: reading it back from the record just
        // written would stall on the narrower stores.
        const float position[3] = {x, y, z};
        std::memcpy(out, position, 12);
        std::memcpy(out + 12, reinterpret_cast<const uint8_t*>(&m_Current) + 12, 16); // normal and colour
        if (m_Sets > 0)
            std::memcpy(out + kGLESImmediatePrefixBytes, m_Current.texCoords, 12 * size_t(m_Sets));
        m_Count++;
    }
    void SetNormal(float x, float y, float z);
    void SetColor(float r, float g, float b, float a);
    // Sets the first `sets` texture-coordinate sets (at most 8).
    void SetTexCoordAll(float x, float y, float z, int sets);
    // Units 0 to 7; any other logs "Invalid unit for texcoord" and changes nothing.
    void SetTexCoord(int unit, float x, float y, float z);

    // The primitives drawing the list makes, for the frame statistics: triangles n / 3, a strip
    // n - 2, quads n / 2, lines n / 2. Zero when the list holds no whole primitive (fewer than
    // 3 vertices of triangles or a strip, 4 of quads, 2 of lines) or the mode is unknown: such
    // a list is neither drawn nor counted.
    int CountPrimitives() const;
    // Copies the list into `out` with `sets` texture-coordinate sets a vertex (stride
    // GLESImmediateStride(sets)): sets never written are zero, sets beyond `sets` are left out.
    void CopyVertices(uint8_t* out, int sets) const;
    // The list laid out as CopyVertices lays it out: the stored vertices when they have that
    // layout already, else a copy kept until the next call.
    const uint8_t* VerticesWith(int sets);

    int GetMode() const { return m_Mode; }
    int GetCount() const { return int(m_Count); }
    // Empties the list; the current vertex stays for the next batch.
    void Clear() { m_Count = 0; }
    // Empties the list and zeroes the current vertex (the device forgot its state).
    void Reset();

private:
    // A texture-coordinate set is written: stored vertices widen to hold it.
    void WidenTo(int sets);
    // The storage holds at least `bytes`, doubling as it grows.
    void GrowTo(size_t bytes);

    // Finished vertices (m_Count of them), each the current vertex's first
    // GLESImmediateStride(m_Sets) bytes: texture-coordinate sets never written are zero in
    // every vertex and are not stored. The vector's size is its capacity, kept between batches.
    std::vector<uint8_t> m_Vertices;
    size_t m_Count = 0;
    int m_Sets = 0;
    int m_Mode = 0;
    std::vector<uint8_t> m_Relaid;
    GLESImmediateVertex m_Current;
};
