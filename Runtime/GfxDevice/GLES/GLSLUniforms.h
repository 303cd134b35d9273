#pragma once
// Uniforms of the GLES programs: finding them after a link (with the built-in name
// translation), the per-program cache of the last value sent to each location, and the
// CPU copies of uniform blocks that the OpenGL ES 3.0 device uploads when they change.
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>
#include "Runtime/GfxDevice/GpuProgram.h"

class GfxDevice;
struct BuiltinShaderParamValues;

// The engine name of a GLSL light or light-model uniform, null for any other name.
const char* LookupBuiltinTranslation(const char* name);
// Whether a uniform is an array: named with a trailing "[0]" (then *endsWithElement0) or
// with more than one element.
bool IsUniformArray(const char* name, int nameLength, int arraySize, bool* endsWithElement0);

// Records the linked program's uniforms in the layout (and its uniform blocks, when uniform
// buffers are in use: each block's (name ID, size) is appended to blocksOut when given).
// Samplers become texture parameters on consecutive units only when withTextures is set.
void DiscoverGLSLUniforms(uint32_t program, GpuProgramParameters& layout, ConstantBufferSizeList* names, bool withTextures,
                          ConstantBufferSizeList* blocksOut);

// The last value sent to each uniform location of one GL program, 16 bytes a location.
class UniformValueCache
{
public:
    UniformValueCache() {}
    ~UniformValueCache() { Free(); }
    UniformValueCache(const UniformValueCache&) = delete;
    UniformValueCache& operator=(const UniformValueCache&) = delete;

    // Slots for every plain vector location of the layout, its inverse-scale vector and the
    // two fog locations (-1: none); every byte starts as 0xFF so the first write reaches GL.
    void Size(const GpuProgramParameters& layout, int fogParamsLocation, int fogColorLocation);
    void Free();
    int GetSlotCount() const { return m_Count; }
    const float* GetSlot(int location) const { return m_Slots + 4 * location; }

    // Sends the first `count` (1..4) of the values when they differ bit for bit from the kept
    // ones; as integers (truncated) when isInt. Location -1 is nothing; a location past the
    // slots is sent every time. The unchanged case is the common one and stays inline.
    void Set(int count, bool isInt, int location, const float values[4])
    {
        if (count < 1 || count > 4)
            return;
        if (location >= 0 && location < m_Count && SameBits(m_Slots + 4 * location, values, count))
            return;
        Send(count, isInt, location, values);
    }

private:
    static bool SameBits(const float* slot, const float* values, int count)
    {
        // Word by word, so -0.0 and +0.0 differ and NaNs compare by their bits.
        uint32_t a[4], b[4];
        std::memcpy(a, slot, 16);
        std::memcpy(b, values, size_t(count) * 4);
        uint32_t difference = a[0] ^ b[0];
        for (int i = 1; i < count; i++)
            difference |= a[i] ^ b[i];
        return difference == 0;
    }
    // Keeps the values (when the location has a slot) and sends them to GL.
    void Send(int count, bool isInt, int location, const float values[4]);

    float* m_Slots = nullptr;
    int m_Count = 0;
};

inline void SetUniform1(UniformValueCache& c, bool isInt, int location, const float v[4]) { c.Set(1, isInt, location, v); }
inline void SetUniform2(UniformValueCache& c, bool isInt, int location, const float v[4]) { c.Set(2, isInt, location, v); }
inline void SetUniform3(UniformValueCache& c, bool isInt, int location, const float v[4]) { c.Set(3, isInt, location, v); }
inline void SetUniform4(UniformValueCache& c, bool isInt, int location, const float v[4]) { c.Set(4, isInt, location, v); }

// Writes every value parameter of the program's own list: from the value buffer when given
// (vectors 16 bytes, matrices a count and that many floats), else from the built-in tables
// (a name that is no built-in of the table is left alone). Answers the buffer position after
// the values read (null without a buffer).
const uint8_t* WriteGLSLValues(UniformValueCache& cache, const GpuProgramParameters& layout, const BuiltinShaderParamValues& builtins,
                     const uint8_t* valueBuffer);

// Per-draw setters of the OpenGL ES 3.0 device.
void SetUniformVector(UniformValueCache& cache, bool isInt, int location, const float* values, int columns);
void SetUniformMatrix4(int location, const float* values);
void SetUniformTexture(GfxDevice& device, int shaderKind, int unit, int sampler, int dimension, TextureID texture);

// CPU copies of uniform blocks, one GL buffer each, keyed by (name ID, size in bytes).
class ConstantBufferSet
{
public:
    struct Buffer
    {
        uint8_t* data = nullptr;
        uint32_t glBuffer = 0;
        int16_t bindingPoint = -1;
        bool changed = false;
        int32_t size = 0;
    };
    typedef std::pair<int32_t, int32_t> Key; // (name ID, size)

    ConstantBufferSet() {}
    ~ConstantBufferSet() { Clear(); }
    ConstantBufferSet(const ConstantBufferSet&) = delete;
    ConstantBufferSet& operator=(const ConstantBufferSet&) = delete;

    void Add(int nameID, int size);
    // The index of the buffer, -1 when absent; a binding point of 0 or more is recorded.
    int Find(int nameID, int bindingPoint, int size);
    void ResetBindings();
    void Write(int index, int offset, const void* data, int length);
    void Upload();
    void Clear();

    int GetCount() const { return int(m_Buffers.size()); }
    const Buffer& GetBuffer(int index) const { return m_Buffers[index]; }
    uint32_t m_BoundBuffers[16] = {};

private:
    std::vector<Key> m_Keys;
    std::vector<Buffer> m_Buffers;
};
