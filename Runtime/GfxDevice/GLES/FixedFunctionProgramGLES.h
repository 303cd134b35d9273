#pragma once
// Linked programs for fixed-function keys, and the process-wide caches that hold them: one
// set per GL API, programs by the whole key and shaders by the key's halves, so that keys
// differing only in lighting share the fragment shader and so on.
#include <cstdint>
#include <map>
#include "Runtime/GfxDevice/FixedFunctionKey.h"
#include "Runtime/GfxDevice/GLES/GLSLProgram.h"

struct FixedFunctionProgramGLES
{
    UniformValueCache cache;
    uint32_t program = 0; // 0: linking failed
    uint32_t vertexShader = 0;
    uint32_t fragmentShader = 0;
    GpuProgramParameters params;
    bool failureReported = false;
};

// Links the two shaders into a program object (program 0 when the link fails, logged).
FixedFunctionProgramGLES* CreateFixedFunctionProgram(GLESProgramContext& context, uint32_t vertexShader, uint32_t fragmentShader);
void DestroyFixedFunctionProgram(FixedFunctionProgramGLES* program);
// Makes the program current and writes its values from the built-in table. A program that
// failed to link is never drawn with: false (reported once) tells the caller to skip the draw.
bool ApplyFixedFunctionProgram(GLESProgramContext& context, FixedFunctionProgramGLES& program);

// The topology of the draw being prepared; points make the key ask for a point size.
inline void SetPrimitiveTopology(FixedFunctionState& state, int topology)
{
    state.primitiveTopology = topology;
}

class FixedFunctionProgramCacheGLES
{
public:
    explicit FixedFunctionProgramCacheGLES(int level) : m_Level(level) {}
    ~FixedFunctionProgramCacheGLES() { Clear(); }
    FixedFunctionProgramCacheGLES(const FixedFunctionProgramCacheGLES&) = delete;
    FixedFunctionProgramCacheGLES& operator=(const FixedFunctionProgramCacheGLES&) = delete;

    // The program of the key: found, or made from cached or newly compiled shaders.
    FixedFunctionProgramGLES* GetProgram(GLESProgramContext& context, const FixedFunctionKey& key);
    // Deletes every shader and program (the GL context must be current).
    void Clear();

    size_t GetProgramCount() const { return m_Programs.size(); }
    size_t GetVertexShaderCount() const { return m_VertexShaders.size(); }
    size_t GetFragmentShaderCount() const { return m_FragmentShaders.size(); }
    int GetLevel() const { return m_Level; }

private:
    int m_Level;
    std::map<FixedFunctionKey, FixedFunctionProgramGLES*, FixedFunctionProgramKeyLess> m_Programs;
    std::map<FixedFunctionKey, uint32_t, FixedFunctionVertexKeyLess> m_VertexShaders;
    std::map<FixedFunctionKey, uint32_t, FixedFunctionFragmentKeyLess> m_FragmentShaders;
};

// The set of each API: level 200 for OpenGL ES 2.0 (api 2), 300 for OpenGL ES 3.0 (api 3).
FixedFunctionProgramCacheGLES& GetFixedFunctionProgramCache(int api);
