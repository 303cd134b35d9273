/*
 * Builds, caches and applies the GL programs that stand in for fixed-function drawing. GetProgram
 * looks for the whole key first, then takes each shader from its half-key map or generates and
 * compiles it, and links the pair. CreateFixedFunctionProgram fixes the attribute locations,
 * collects the uniforms and ties the samplers to their units. ApplyFixedFunctionProgram then makes
 * the program current and writes the values before a draw. Shaders belong to the cache and may
 * serve several programs, so destroying one program leaves them alone. These paths issue GL calls
 * and need a current context.
 */
#include "Runtime/GfxDevice/GLES/FixedFunctionProgramGLES.h"
#include <cstdio>
#include <string>
#include "Runtime/GfxDevice/GLES/FixedFunctionShaderGLES.h"
#include "Runtime/GfxDevice/GLES/GLESCapabilities.h"
#include "Runtime/GfxDevice/GLES/GLESFunctions.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Log/LogAssert.h"

namespace
{
// One vertex input and its fixed attribute slot; an entry at -1 is never bound.
struct FixedFunctionAttribute
{
    const char* name;
    int location;
};
const FixedFunctionAttribute kFixedFunctionAttributes[] = {
    {"_glesVertex", 0},          {"_glesColor", 1},           {"_glesNormal", 2},          {"_gles_unused__", -1},
    {"_glesMultiTexCoord0", 3},  {"_glesMultiTexCoord1", 4},  {"_glesMultiTexCoord2", 5},  {"_glesMultiTexCoord3", 6},
    {"_glesMultiTexCoord4", 7},  {"_glesMultiTexCoord5", 8},  {"_glesMultiTexCoord6", 9},  {"_glesMultiTexCoord7", 10},
};
} // namespace

FixedFunctionProgramGLES* CreateFixedFunctionProgram(GLESProgramContext& context, uint32_t vertexShader, uint32_t fragmentShader)
{
    FixedFunctionProgramGLES* object = new FixedFunctionProgramGLES();
    object->vertexShader = vertexShader;
    object->fragmentShader = fragmentShader;

    const uint32_t program = gGL.CreateProgram();
    const int maxAttributes = GetGLESCaps().maxVertexAttribs;
    // Locations take effect only at the next link, so they are bound before LinkProgram. Those at
    // or above the device limit are left out: with a limit of 8, _glesMultiTexCoord4 at 7 is the
    // last one bound.
    for (const FixedFunctionAttribute& a : kFixedFunctionAttributes)
        if (a.location >= 0 && a.location < maxAttributes)
            gGL.BindAttribLocation(program, GLuint(a.location), a.name);
    gGL.AttachShader(program, vertexShader);
    gGL.AttachShader(program, fragmentShader);
    gGL.LinkProgram(program);
    GLint linked = 0;
    gGL.GetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked)
    {
        PrintGLSLLog(program, 2, nullptr);
        gGL.DeleteProgram(program);
        // The object is returned with program 0 and the cache keeps it, so a failing key is not
        // linked again on each draw.
        return object;
    }
    object->program = program;

    // Uniform1i writes to the program in use, so this has to come before the sampler loop.
    UseProgramGLES(context, program);
    ConstantBufferSizeList blocks;
    DiscoverGLSLUniforms(program, object->params, nullptr, false, &blocks);
    // Sampler i reads texture unit i for good, which is why no later code sets it. Samplers the
    // linked program does not use have location -1 and are skipped.
    for (int i = 0; i < 8; i++)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "u_sampler%d", i);
        const GLint location = gGL.GetUniformLocation(program, name);
        if (location != -1)
            gGL.Uniform1i(location, i);
    }
    if (context.device != nullptr)
        for (const ConstantBufferSize& block : blocks)
            context.device->AddConstantBuffer(block.nameID, block.byteSize);
    object->params.MakeReady();
    // Sized from the parameter list, so it has to follow the discovery that fills the list.
    object->cache.Size(object->params, -1, -1);
    return object;
}

// Accepts null. The two shader names stay valid, because other programs may be linked from them.
void DestroyFixedFunctionProgram(FixedFunctionProgramGLES* object)
{
    if (object == nullptr)
        return;
    if (object->program != 0)
        gGL.DeleteProgram(object->program);
    object->cache.Free();
    delete object;
}

bool ApplyFixedFunctionProgram(GLESProgramContext& context, FixedFunctionProgramGLES& object)
{
    if (object.program == 0)
    {
        // GL program 0 would draw undefined results; the draw is skipped instead.
        if (!object.failureReported)
            ErrorString("Fixed function shader failed to link; its draws are skipped");
        object.failureReported = true;
        return false;
    }
    UseProgramGLES(context, object.program);
    if (GetGLESCaps().uniformBuffers && context.constantBuffers != nullptr)
        context.constantBuffers->ResetBindings();
    WriteGLSLValues(object.cache, object.params, GetGLESBuiltins(context), nullptr);
    return true;
}

// A new key may still reuse shaders: one that differs from a cached key only in its alpha function
// finds the vertex shader and compiles at most a fragment shader. The returned object belongs to
// the cache and lives until Clear.
FixedFunctionProgramGLES* FixedFunctionProgramCacheGLES::GetProgram(GLESProgramContext& context, const FixedFunctionKey& key)
{
    auto found = m_Programs.find(key);
    if (found != m_Programs.end())
        return found->second;

    uint32_t vertexShader;
    auto vertex = m_VertexShaders.find(key);
    if (vertex != m_VertexShaders.end())
        vertexShader = vertex->second;
    else
    {
        vertexShader = gGL.CreateShader(GL_VERTEX_SHADER);
        // The result is not examined here; a shader that did not compile makes the link fail, and
        // the program is then stored as 0.
        CompileGLSLShader(vertexShader, 0, GenerateFixedFunctionVertexShader(key, m_Level));
        m_VertexShaders.emplace(key, vertexShader);
    }
    uint32_t fragmentShader;
    auto fragment = m_FragmentShaders.find(key);
    if (fragment != m_FragmentShaders.end())
        fragmentShader = fragment->second;
    else
    {
        fragmentShader = gGL.CreateShader(GL_FRAGMENT_SHADER);
        CompileGLSLShader(fragmentShader, 1, GenerateFixedFunctionFragmentShader(key, m_Level));
        m_FragmentShaders.emplace(key, fragmentShader);
    }
    FixedFunctionProgramGLES* program = CreateFixedFunctionProgram(context, vertexShader, fragmentShader);
    m_Programs.emplace(key, program);
    return program;
}

// Shaders may go first: GL keeps a deleted shader alive while it is attached to a program.
// Pointers obtained from GetProgram are invalid afterwards.
void FixedFunctionProgramCacheGLES::Clear()
{
    for (auto& entry : m_VertexShaders)
        gGL.DeleteShader(entry.second);
    for (auto& entry : m_FragmentShaders)
        gGL.DeleteShader(entry.second);
    for (auto& entry : m_Programs)
        DestroyFixedFunctionProgram(entry.second);
    m_VertexShaders.clear();
    m_FragmentShaders.clear();
    m_Programs.clear();
}

// Both sets come into being at the first call, whichever API asks; a value below 3 selects the
// level 200 set.
FixedFunctionProgramCacheGLES& GetFixedFunctionProgramCache(int api)
{
    // Created on first use and never destroyed: the devices empty them while their context
    // is current, which a destructor at exit could not rely on.
    static FixedFunctionProgramCacheGLES* s_GLES2 = new FixedFunctionProgramCacheGLES(200);
    static FixedFunctionProgramCacheGLES* s_GLES3 = new FixedFunctionProgramCacheGLES(300);
    return api >= 3 ? *s_GLES3 : *s_GLES2;
}
