/*
 * Carries shader values from the engine to GL. DiscoverGLSLUniforms turns a linked program's
 * active uniforms into a parameter layout; UniformValueCache::Size then reads that finished layout
 * to get one slot per location, and WriteGLSLValues walks it to send values. Vectors go through
 * the cache, which records what it sends, while matrices go straight to GL. The glUniform calls
 * act on the current program, so the right one must be in use for discovery with textures and for
 * each write. ConstantBufferSet handles uniform blocks apart from this: writes land in a memory
 * copy and reach GL on Upload.
 */
#include "Runtime/GfxDevice/GLES/GLSLUniforms.h"
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GLES/GLESCapabilities.h"
#include "Runtime/GfxDevice/GLES/GLESFunctions.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
struct GLSLBuiltinTranslation
{
    const char* glslName;
    const char* engineName;
};
// Names are matched whole, index and member included, exactly as GL reports them.
const GLSLBuiltinTranslation kGLSLBuiltinTranslations[17] = {
    {"_glesLightSource[0].diffuse", "kyrel_LightColor0"},
    {"_glesLightSource[1].diffuse", "kyrel_LightColor1"},
    {"_glesLightSource[2].diffuse", "kyrel_LightColor2"},
    {"_glesLightSource[3].diffuse", "kyrel_LightColor3"},
    {"_glesLightSource[0].position", "kyrel_LightPosition0"},
    {"_glesLightSource[1].position", "kyrel_LightPosition1"},
    {"_glesLightSource[2].position", "kyrel_LightPosition2"},
    {"_glesLightSource[3].position", "kyrel_LightPosition3"},
    {"_glesLightSource[0].spotDirection", "kyrel_SpotDirection0"},
    {"_glesLightSource[1].spotDirection", "kyrel_SpotDirection1"},
    {"_glesLightSource[2].spotDirection", "kyrel_SpotDirection2"},
    {"_glesLightSource[3].spotDirection", "kyrel_SpotDirection3"},
    {"_glesLightSource[0].atten", "kyrel_LightAtten0"},
    {"_glesLightSource[1].atten", "kyrel_LightAtten1"},
    {"_glesLightSource[2].atten", "kyrel_LightAtten2"},
    {"_glesLightSource[3].atten", "kyrel_LightAtten3"},
    {"_glesLightModel.ambient", "glstate_lightmodel_ambient"},
};

enum GLSLUniformKind
{
    kGLSLUniformIgnored,
    kGLSLUniformVector,
    kGLSLUniformMatrix,
    kGLSLUniformTexture,
};

// What a GL uniform type becomes: kind, value type, rows, columns or dimension.
GLSLUniformKind ClassifyGLSLUniform(GLenum type, int& valueType, int& rows, int& cols)
{
    rows = 1;
    switch (type)
    {
        case GL_FLOAT: valueType = 0; cols = 1; return kGLSLUniformVector;
        case GL_FLOAT_VEC2: valueType = 0; cols = 2; return kGLSLUniformVector;
        case GL_FLOAT_VEC3: valueType = 0; cols = 3; return kGLSLUniformVector;
        case GL_FLOAT_VEC4: valueType = 0; cols = 4; return kGLSLUniformVector;
        case GL_INT: valueType = 1; cols = 1; return kGLSLUniformVector;
        case GL_INT_VEC2: valueType = 1; cols = 2; return kGLSLUniformVector;
        case GL_INT_VEC3: valueType = 1; cols = 3; return kGLSLUniformVector;
        case GL_INT_VEC4: valueType = 1; cols = 4; return kGLSLUniformVector;
        case GL_BOOL: valueType = 2; cols = 1; return kGLSLUniformVector;
        case GL_BOOL_VEC2: valueType = 2; cols = 2; return kGLSLUniformVector;
        case GL_BOOL_VEC3: valueType = 2; cols = 3; return kGLSLUniformVector;
        case GL_BOOL_VEC4: valueType = 2; cols = 4; return kGLSLUniformVector;
        case GL_FLOAT_MAT3: valueType = 0; rows = 3; cols = 3; return kGLSLUniformMatrix;
        case GL_FLOAT_MAT4: valueType = 0; rows = 4; cols = 4; return kGLSLUniformMatrix;
        case GL_SAMPLER_2D:
        case GL_SAMPLER_2D_SHADOW: cols = 2; return kGLSLUniformTexture;
        case GL_SAMPLER_3D: cols = 3; return kGLSLUniformTexture;
        case GL_SAMPLER_CUBE:
        case GL_SAMPLER_CUBE_SHADOW: cols = 4; return kGLSLUniformTexture;
        default: return kGLSLUniformIgnored;
    }
}

// These entry points are looked up at run time, and each result is tested for null before it is
// called.
typedef void (*GetActiveUniformBlockivFunction)(GLuint, GLuint, GLenum, GLint*);
typedef void (*GetActiveUniformBlockNameFunction)(GLuint, GLuint, GLsizei, GLsizei*, GLchar*);
typedef void (*UniformBlockBindingFunction)(GLuint, GLuint, GLuint);
typedef void (*GetActiveUniformsivFunction)(GLuint, GLsizei, const GLuint*, GLenum, GLint*);
typedef void (*BindBufferBaseFunction)(GLenum, GLuint, GLuint);

enum { kGLSLNameBufferSize = 1024 };
} // namespace

const char* LookupBuiltinTranslation(const char* name)
{
    for (const GLSLBuiltinTranslation& t : kGLSLBuiltinTranslations)
        if (std::strcmp(t.glslName, name) == 0)
            return t.engineName;
    return nullptr;
}

// Takes either sign of an array: a name ending in "[0]", even with size 1, or a size above 1 under
// a bare name. The name must be terminated at nameLength for the comparison to work, and at least
// one character must precede the "[0]".
bool IsUniformArray(const char* name, int nameLength, int arraySize, bool* endsWithElement0)
{
    const bool element0 = nameLength >= 4 && std::strcmp(name + nameLength - 3, "[0]") == 0;
    if (endsWithElement0 != nullptr)
        *endsWithElement0 = element0;
    return element0 || arraySize > 1;
}

// Enters uniform blocks first, then walks the active uniforms and registers each by its kind. A
// null names or blocksOut is accepted here, and withTextures false leaves samplers without a unit
// or a parameter.
void DiscoverGLSLUniforms(uint32_t program, GpuProgramParameters& layout, ConstantBufferSizeList* names, bool withTextures,
                          ConstantBufferSizeList* blocksOut)
{
    const bool uniformBuffers = GetGLESCaps().uniformBuffers;
    char name[kGLSLNameBufferSize];

    if (uniformBuffers)
    {
        auto blockiv = GLExtension<GetActiveUniformBlockivFunction>(kGLExtGetActiveUniformBlockiv);
        auto blockName = GLExtension<GetActiveUniformBlockNameFunction>(kGLExtGetActiveUniformBlockName);
        auto blockBinding = GLExtension<UniformBlockBindingFunction>(kGLExtUniformBlockBinding);
        GLint blockCount = 0;
        gGL.GetProgramiv(program, GL_ACTIVE_UNIFORM_BLOCKS, &blockCount);
        if (blockiv != nullptr && blockName != nullptr && blockBinding != nullptr)
        {
            for (GLint i = 0; i < blockCount; i++)
            {
                GLsizei length = 0;
                // Emptied first so that a call that writes nothing leaves an empty name, not the
                // previous one.
                name[0] = 0;
                blockName(program, GLuint(i), sizeof(name), &length, name);
                GLint size = 0;
                blockiv(program, GLuint(i), GL_UNIFORM_BLOCK_DATA_SIZE, &size);
                layout.AddConstantBuffer(name, size);
                if (blocksOut != nullptr)
                    blocksOut->push_back(ConstantBufferSize{FastPropertyName().Init(name), size});
                // Block i reads from binding point i, so a buffer has to be bound at its block's
                // index to be seen by this program.
                blockBinding(program, GLuint(i), GLuint(i));
            }
        }
    }

    auto uniformsiv = GLExtension<GetActiveUniformsivFunction>(kGLExtGetActiveUniformsiv);
    GLint uniformCount = 0;
    gGL.GetProgramiv(program, GL_ACTIVE_UNIFORMS, &uniformCount);
    for (GLint u = 0; u < uniformCount; u++)
    {
        GLsizei length = 0;
        GLint arraySize = 0;
        GLenum type = 0;
        name[0] = 0;
        gGL.GetActiveUniform(program, GLuint(u), sizeof(name), &length, &arraySize, &type, name);
        // The positions below are computed from the length, so an out-of-range report is replaced
        // by the measured one.
        if (length < 0 || length >= int(sizeof(name)))
            length = int(std::strlen(name));
        // The fog uniforms stay out of the layout; their locations are handled separately, as the
        // extra arguments of UniformValueCache::Size show. Names starting with "gl_" belong to
        // GLSL itself and cannot be set through a location.
        if (std::strcmp(name, "_kyrel_FogParams") == 0 || std::strcmp(name, "_kyrel_FogColor") == 0 || std::strncmp(name, "gl_", 3) == 0)
            continue;
        const char* translated = LookupBuiltinTranslation(name);
        const char* registered = translated != nullptr ? translated : name;

        // The location is asked for before the name is edited below, while it is still the one GL
        // knows.
        GLint location = gGL.GetUniformLocation(program, name);
        GLint blockIndex = -1;
        // A uniform inside a block has no location, so the same variable takes its byte offset in
        // the block and blockIndex says which block it is.
        if (location == -1 && uniformBuffers && uniformsiv != nullptr)
        {
            const GLuint index = GLuint(u);
            uniformsiv(program, 1, &index, GL_UNIFORM_OFFSET, &location);
            uniformsiv(program, 1, &index, GL_UNIFORM_BLOCK_INDEX, &blockIndex);
        }

        bool element0 = false;
        int elementPosition = length;
        if (IsUniformArray(name, length, arraySize, &element0))
        {
            if (arraySize >= 100)
            {
                ErrorString("GLSL: array sizes larger than 99 not supported");
                // The cap keeps indices to two digits, which the room check further down counts
                // on. The first 99 elements are still registered.
                arraySize = 99;
            }
            if (element0)
            {
                elementPosition = length - 3;
                // Without a translation, registered points into this buffer and sees the edit: a
                // one-element "_Foo[0]" is registered as "_Foo0".
                name[elementPosition] = '0';
                name[elementPosition + 1] = 0;
            }
        }

        int valueType = 0, rows = 1, cols = 1;
        const GLSLUniformKind kind = ClassifyGLSLUniform(type, valueType, rows, cols);
        if (kind == kGLSLUniformVector || kind == kGLSLUniformMatrix)
        {
            if (arraySize < 2)
            {
                if (kind == kGLSLUniformVector)
                    layout.AddVectorParam(registered, location, valueType, cols, blockIndex, names);
                else
                    layout.AddMatrixParam(registered, location, valueType, rows, cols, blockIndex, names);
                continue;
            }
            // "[99]" and the terminator must fit behind the base name.
            if (elementPosition + 5 > int(sizeof(name)))
            {
                ErrorString(std::string("GLSL: uniform array name too long, skipped: ") + std::string(name, 64) + "...");
                continue;
            }
            // GL and the layout spell elements differently. For "_Weights[0]" the base ends at 8,
            // so element 2 is looked up as "_Weights[2]" and registered as "_Weights2".
            for (int e = 0; e < arraySize; e++)
            {
                std::snprintf(name + elementPosition, sizeof(name) - size_t(elementPosition), "[%d]", e);
                const GLint elementLocation = gGL.GetUniformLocation(program, name);
                std::snprintf(name + elementPosition, sizeof(name) - size_t(elementPosition), "%d", e);
                if (kind == kGLSLUniformVector)
                    layout.AddVectorParam(name, elementLocation, valueType, cols, blockIndex, names);
                else
                    layout.AddMatrixParam(name, elementLocation, valueType, rows, cols, blockIndex, names);
            }
        }
        else if (kind == kGLSLUniformTexture && withTextures)
        {
            // Units are handed out in order of discovery: the first sampler in an empty layout
            // gets 0, the next 1. The sampler is set once here and keeps its unit as part of the
            // program's state.
            const int unit = int(layout.GetTextureParams().size());
            gGL.Uniform1i(location, unit);
            layout.AddTextureParam(unit, unit, registered, cols, names);
        }
    }
}

// ---- UniformValueCache ----

void UniformValueCache::Size(const GpuProgramParameters& layout, int fogParamsLocation, int fogColorLocation)
{
    Free();
    int largest = -1;
    for (const GpuProgramParameters::ValueParameter& p : layout.GetValueParams())
        if (p.rows == 1 && p.arraySize == 1 && p.index > largest)
            largest = p.index;
    const int scale = layout.GetBuiltinParams().entries[kBuiltinParamScaleEntry].index;
    if (scale > largest)
        largest = scale;
    if (fogParamsLocation > largest)
        largest = fogParamsLocation;
    if (fogColorLocation > largest)
        largest = fogColorLocation;
    // Locations count from 0: a highest location of 7 needs 8 slots, or 128 bytes at four floats
    // each.
    m_Count = largest + 1;
    if (m_Count <= 0)
    {
        m_Count = 0;
        return;
    }
    m_Slots = static_cast<float*>(::operator new(size_t(m_Count) * 16, std::align_val_t(16)));
    // All bits set is a NaN in each float, so a slot not yet sent does not hold an ordinary value
    // such as 0.
    std::memset(m_Slots, 0xFF, size_t(m_Count) * 16);
}

void UniformValueCache::Free()
{
    // Memory from the aligned operator new has to go back through the aligned delete. The pointer
    // is cleared afterwards, so a second call does nothing.
    if (m_Slots != nullptr)
        ::operator delete(m_Slots, std::align_val_t(16));
    m_Slots = nullptr;
    m_Count = 0;
}

// Sends without comparing and records the leading count floats. A negative location, meaning the
// uniform is absent, is dropped; one beyond the slots is sent but not recorded.
void UniformValueCache::Send(int count, bool isInt, int location, const float values[4])
{
    if (location < 0 || count < 1 || count > 4)
        return;
    if (location < m_Count)
        std::memcpy(m_Slots + 4 * location, values, size_t(count) * 4);
    if (isInt)
    {
        // Integer and boolean uniforms arrive as floats and are truncated, so 2.9 becomes 2. The
        // count tests keep components past count from being read; the slot above keeps the floats.
        const GLint ints[4] = {GLint(values[0]), count > 1 ? GLint(values[1]) : 0, count > 2 ? GLint(values[2]) : 0,
                               count > 3 ? GLint(values[3]) : 0};
        switch (count)
        {
            case 1: gGL.Uniform1iv(location, 1, ints); break;
            case 2: gGL.Uniform2iv(location, 1, ints); break;
            case 3: gGL.Uniform3iv(location, 1, ints); break;
            default: gGL.Uniform4iv(location, 1, ints); break;
        }
        return;
    }
    switch (count)
    {
        case 1: gGL.Uniform1fv(location, 1, values); break;
        case 2: gGL.Uniform2fv(location, 1, values); break;
        case 3: gGL.Uniform3fv(location, 1, values); break;
        default: gGL.Uniform4fv(location, 1, values); break;
    }
}

// With a buffer, each parameter takes its value from it, so the buffer must hold entries in the
// layout's order; the answer is the position behind the last one read. Without a buffer only
// built-in parameters are written, others keep what GL has, and the answer is null.
const uint8_t* WriteGLSLValues(UniformValueCache& cache, const GpuProgramParameters& layout, const BuiltinShaderParamValues& builtins,
                               const uint8_t* valueBuffer)
{
    for (const GpuProgramParameters::ValueParameter& p : layout.GetValueParams())
    {
        const int row = p.name & kPropertyNameIndexMask;
        if (p.rows == 1 && p.arraySize == 1)
        {
            float values[4] = {0, 0, 0, 0};
            if (valueBuffer != nullptr)
            {
                // A vector entry takes 16 bytes whatever its column count, so a lone float also
                // moves the buffer on by 16.
                std::memcpy(values, valueBuffer, 16);
                valueBuffer += 16;
            }
            else if ((p.name & kPropertyNameBuiltinMask) == kPropertyNameBuiltinVector && row < kBuiltinVectorParamCount)
                std::memcpy(values, &builtins.vectors[row], 16);
            else
                continue;
            cache.Set(p.cols, p.type != 0, p.index, values);
            continue;
        }
        float matrix[16];
        const float* source = matrix;
        int32_t count = 16;
        if (valueBuffer != nullptr)
        {
            // A matrix entry is a count followed by that many floats: 68 bytes for a full 4x4, 40
            // for nine floats. The copy avoids relying on the buffer's alignment, and the clamp
            // keeps it inside matrix.
            std::memcpy(&count, valueBuffer, 4);
            if (count < 0)
                count = 0;
            if (count > 16)
                count = 16;
            // An entry with fewer than 16 floats leaves zeros behind them instead of stack
            // contents.
            std::memset(matrix, 0, sizeof(matrix));
            std::memcpy(matrix, valueBuffer + 4, size_t(count) * 4);
            valueBuffer += 4 + size_t(count) * 4;
        }
        else if ((p.name & kPropertyNameBuiltinMask) == kPropertyNameBuiltinMatrix && row < kBuiltinMatrixParamCount)
            source = builtins.matrices[row].m_Data;
        else
            continue;
        if (p.rows == 3 && p.cols == 3 && count == 9)
            gGL.UniformMatrix3fv(p.index, 1, GL_FALSE, source); // the entry holds just the 3x3
        else if (p.rows == 3 && p.cols == 3)
        {
            // A 3x3 uniform fed from 16 floats takes the first three of each of the first three
            // columns, skipping elements 3 and 7.
            const float m3[9] = {source[0], source[1], source[2], source[4], source[5], source[6], source[8], source[9], source[10]};
            gGL.UniformMatrix3fv(p.index, 1, GL_FALSE, m3);
        }
        else
            gGL.UniformMatrix4fv(p.index, 1, GL_FALSE, source);
    }
    return valueBuffer;
}

void SetUniformVector(UniformValueCache& cache, bool isInt, int location, const float* values, int columns)
{
    if (columns < 1 || columns > 4)
        return;
    // Only columns floats are read from the caller, who need not supply four; the rest go on as
    // zeros.
    float v[4] = {0, 0, 0, 0};
    std::memcpy(v, values, size_t(columns) * 4);
    cache.Set(columns, isInt, location, v);
}

// Bypasses the cache, so it reaches GL on each call. GL_FALSE means the 16 floats are taken column
// by column.
void SetUniformMatrix4(int location, const float* values)
{
    gGL.UniformMatrix4fv(location, 1, GL_FALSE, values);
}

void SetUniformTexture(GfxDevice& device, int shaderKind, int unit, int sampler, int dimension, TextureID texture)
{
    device.SetTexture(shaderKind, unit, sampler, texture, dimension, std::numeric_limits<float>::infinity());
}

// ---- ConstantBufferSet ----

void ConstantBufferSet::Add(int nameID, int size)
{
    const Key key(nameID, size);
    for (const Key& k : m_Keys)
        if (k == key)
            return;
    Buffer buffer;
    buffer.size = size > 0 ? size : 0;
    // The extra byte gives a block of size 0 an allocation too, and the parentheses zero the copy.
    buffer.data = new uint8_t[size_t(buffer.size) + 1]();
    gGL.GenBuffers(1, &buffer.glBuffer);
    gGL.BindBuffer(GL_UNIFORM_BUFFER, buffer.glBuffer);
    gGL.BufferData(GL_UNIFORM_BUFFER, buffer.size, nullptr, GL_DYNAMIC_DRAW);
    // GL buffer names are small numbers, not addresses, so a tagged one stands in as the tracking
    // key. Clear has to build the same key to unregister it.
    GetMemoryManager().RegisterExternalAllocation(reinterpret_cast<const void*>(uintptr_t(buffer.glBuffer | 0xB0000000u)), size_t(buffer.size),
                                                  this, __FILE__, __LINE__);
    buffer.bindingPoint = -1;
    // GL was given no data above, so the first Upload has to send the zeroed copy even if nothing
    // is written before it.
    buffer.changed = true;
    m_Buffers.push_back(buffer);
    m_Keys.push_back(key);
}

// A binding point of 0 or more is also stored on the match for the next Upload; a negative one
// makes this a plain lookup. The size must equal the one given to Add, or the answer is -1.
int ConstantBufferSet::Find(int nameID, int bindingPoint, int size)
{
    const Key key(nameID, size);
    for (size_t i = 0; i < m_Keys.size(); i++)
    {
        if (m_Keys[i] != key)
            continue;
        if (bindingPoint >= 0)
            m_Buffers[i].bindingPoint = int16_t(bindingPoint);
        return int(i);
    }
    return -1;
}

// Buffers not given a point again through Find are still uploaded when changed, but Upload does
// not bind them.
void ConstantBufferSet::ResetBindings()
{
    for (Buffer& b : m_Buffers)
        b.bindingPoint = -1;
}

// Changes only the memory copy. A write that does not fit is dropped whole, not clipped: with size
// 64, offset 48 and length 16 fits exactly, while offset 52 writes nothing.
void ConstantBufferSet::Write(int index, int offset, const void* data, int length)
{
    if (index < 0 || index >= int(m_Buffers.size()) || offset < 0 || length <= 0)
        return;
    Buffer& b = m_Buffers[size_t(index)];
    // The sum is made in 64 bits so that a large offset cannot wrap round and pass the test.
    if (int64_t(offset) + length > b.size)
        return;
    uint8_t* target = b.data + offset;
    // Equal data leaves the changed flag alone, which spares the next Upload from sending the
    // block.
    if (std::memcmp(target, data, size_t(length)) == 0)
        return;
    std::memcpy(target, data, size_t(length));
    b.changed = true;
}

void ConstantBufferSet::Upload()
{
    auto bindBase = GLExtension<BindBufferBaseFunction>(kGLExtBindBufferBase);
    for (Buffer& b : m_Buffers)
    {
        if (b.changed)
        {
            gGL.BindBuffer(GL_UNIFORM_BUFFER, b.glBuffer);
            // The whole block is sent again even if a single byte differs.
            gGL.BufferData(GL_UNIFORM_BUFFER, b.size, b.data, GL_DYNAMIC_DRAW);
        }
        if (b.bindingPoint >= 0 && b.bindingPoint < 16 && m_BoundBuffers[b.bindingPoint] != b.glBuffer && bindBase != nullptr)
            bindBase(GL_UNIFORM_BUFFER, GLuint(b.bindingPoint), b.glBuffer);
        b.changed = false;
    }
}

// The vectors hold raw pointers and GL names, so both are released here before the entries go.
// Indices obtained from Find are invalid afterwards.
void ConstantBufferSet::Clear()
{
    std::memset(m_BoundBuffers, 0, sizeof(m_BoundBuffers));
    for (Buffer& b : m_Buffers)
    {
        delete[] b.data;
        GetMemoryManager().UnregisterExternalAllocation(reinterpret_cast<const void*>(uintptr_t(b.glBuffer | 0xB0000000u)), __FILE__, __LINE__);
        // The memory copies are freed even when the GL function was not loaded.
        if (gGL.DeleteBuffers != nullptr)
            gGL.DeleteBuffers(1, &b.glBuffer);
    }
    m_Buffers.clear();
    m_Keys.clear();
}
