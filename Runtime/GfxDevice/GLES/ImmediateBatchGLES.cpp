/*
 * Collects immediate-mode vertices in a packed byte list that stores only as many
 * texture-coordinate sets as have been written. Writing a higher set first re-lays the stored
 * vertices at a wider stride, and the copy functions convert the list to the stride a draw wants.
 * The stride always follows from m_Sets, so m_Sets may change only when the list is empty or is
 * rewritten with it.
 */
#include "Runtime/GfxDevice/GLES/ImmediateBatchGLES.h"
#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/GLES/GLESDeviceShared.h"
#include "Runtime/Log/LogAssert.h"

GLESImmediateBatch::GLESImmediateBatch()
{
    // Sets not yet written must read as zero: WidenTo pads older vertices with zeros on that
    // assumption.
    std::memset(&m_Current, 0, sizeof(m_Current));
}

void GLESImmediateBatch::Reset()
{
    m_Count = 0;
    m_Sets = 0;
    std::memset(&m_Current, 0, sizeof(m_Current));
}

void GLESImmediateBatch::GrowTo(size_t bytes)
{
    // Doubling keeps the number of copies low: at 28 bytes a vertex the size runs 28, 56, 112.
    // Growth can move the storage, so pointers into it must be fetched afterwards.
    m_Vertices.resize(std::max(bytes, m_Vertices.size() * 2));
}

void GLESImmediateBatch::WidenTo(int sets)
{
    if (sets <= m_Sets)
        return;
    // The vertices listed so far had zero in the new sets: widen them with zeros.
    const size_t oldStride = GLESImmediateStride(m_Sets);
    const size_t newStride = GLESImmediateStride(sets);
    // Going from 0 to 2 sets changes the stride from 28 to 52, so vertex 3 moves from byte 84 to
    // 156. The new buffer is never smaller than the old one, which keeps the capacity already
    // gained.
    std::vector<uint8_t> wider(std::max(m_Count * newStride, m_Vertices.size()), 0);
    for (size_t i = 0; i < m_Count; i++)
        std::memcpy(&wider[i * newStride], &m_Vertices[i * oldStride], oldStride);
    m_Vertices.swap(wider);
    m_Sets = sets;
}

void GLESImmediateBatch::SetNormal(float x, float y, float z)
{
    m_Current.normal[0] = x;
    m_Current.normal[1] = y;
    m_Current.normal[2] = z;
}

void GLESImmediateBatch::SetColor(float r, float g, float b, float a)
{
    m_Current.color = PackGLESImmediateColor(r, g, b, a);
}

void GLESImmediateBatch::SetTexCoordAll(float x, float y, float z, int sets)
{
    sets = std::clamp(sets, 0, int(kGLESImmediateTexCoordSets));
    WidenTo(sets);
    for (int i = 0; i < sets; i++)
    {
        m_Current.texCoords[i][0] = x;
        m_Current.texCoords[i][1] = y;
        m_Current.texCoords[i][2] = z;
    }
}

void GLESImmediateBatch::SetTexCoord(int unit, float x, float y, float z)
{
    if (unit < 0 || unit >= kGLESImmediateTexCoordSets)
    {
        ErrorString("Invalid unit for texcoord");
        return;
    }
    WidenTo(unit + 1);
    m_Current.texCoords[unit][0] = x;
    m_Current.texCoords[unit][1] = y;
    m_Current.texCoords[unit][2] = z;
}

int GLESImmediateBatch::CountPrimitives() const
{
    const int n = int(m_Count);
    switch (m_Mode)
    {
    case kPrimitiveTriangles: return n / 3;
    case kPrimitiveTriangleStrip: return n >= 3 ? n - 2 : 0;
    case kPrimitiveQuads: return n >= 4 ? n / 2 : 0;
    case kPrimitiveLines: return n / 2;
    default: return 0;
    }
}

void GLESImmediateBatch::CopyVertices(uint8_t* out, int sets) const
{
    if (m_Count == 0)
        return;
    const size_t stride = GLESImmediateStride(sets);
    const size_t storedStride = GLESImmediateStride(m_Sets);
    if (stride == storedStride)
    {
        std::memcpy(out, m_Vertices.data(), stride * m_Count);
        return;
    }
    // The draw reads other sets than are stored: cut them, or pad with zeros.
    const size_t kept = std::min(stride, storedStride);
    // From 1 stored set to 3 wanted, each vertex copies 40 bytes and zeroes 24.
    for (size_t i = 0; i < m_Count; i++)
    {
        uint8_t* vertex = out + stride * i;
        std::memcpy(vertex, &m_Vertices[storedStride * i], kept);
        if (stride > kept)
            std::memset(vertex + kept, 0, stride - kept);
    }
}

const uint8_t* GLESImmediateBatch::VerticesWith(int sets)
{
    if (sets == m_Sets)
        return m_Vertices.data();
    const size_t bytes = GLESImmediateStride(sets) * m_Count;
    // The buffer only grows; a resize may move it, which ends the life of a pointer returned
    // earlier.
    if (m_Relaid.size() < bytes)
        m_Relaid.resize(bytes);
    CopyVertices(m_Relaid.data(), sets);
    return m_Relaid.data();
}
