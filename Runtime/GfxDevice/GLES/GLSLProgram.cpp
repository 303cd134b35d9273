/*
 * Turns GLSL text into linked GL programs, one per fog mode, and binds them with their values for
 * drawing. The constructor builds variant 0 and keeps the split source; GetFogVariant later
 * patches fog into copies of that source and builds the other modes on demand; Apply only chooses
 * among variants already built. Fog variants take their attribute locations from program 0, so the
 * same vertex buffers fit them all. The context's currentProgram mirrors what GL has bound, so
 * program changes have to go through UseProgramGLES.
 */
#include "Runtime/GfxDevice/GLES/GLSLProgram.h"
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/GLES/GLESCapabilities.h"
#include "Runtime/GfxDevice/GLES/GLESFunctions.h"
#include "Runtime/GfxDevice/GLES/GLSLProgramText.h"
#include "Runtime/GfxDevice/GLES/ProgramBinaryCache.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Shaders/Language/Parser.h"
#include "Runtime/Shaders/ShaderUtility.h"

namespace
{
struct GLSLAttributeBinding
{
    const char* name;
    int location; // -1: none
    // Channel name to look up; an empty word means the row binds no channel.
    const char* channelWord;
    int inputSlot;
};
// Locations are fixed so that every program reads an input from the same place. In the
// _glesMultiTexCoord rows the location is the slot minus 2 (slot 5 has location 3, slot 12 has
// location 10), and the tangent code in BindGLSLAttributes relies on that distance.
const GLSLAttributeBinding kGLSLAttributes[12] = {
    {"_glesVertex", 0, "Vertex", 1},
    {"_glesColor", 1, "Color", 2},
    {"_glesNormal", 2, "Normal", 3},
    {"_gles_unused__", -1, "", 4},
    {"_glesMultiTexCoord0", 3, "TexCoord", 5},
    {"_glesMultiTexCoord1", 4, "TexCoord1", 6},
    {"_glesMultiTexCoord2", 5, "TexCoord2", 7},
    {"_glesMultiTexCoord3", 6, "TexCoord3", 8},
    {"_glesMultiTexCoord4", 7, "TexCoord4", 9},
    {"_glesMultiTexCoord5", 8, "TexCoord5", 10},
    {"_glesMultiTexCoord6", 9, "TexCoord6", 11},
    {"_glesMultiTexCoord7", 10, "TexCoord7", 12},
};

const char* CurrentGLSLShaderName()
{
    return GetCurrentShaderName().c_str();
}

// Copies program 0's attribute locations to a fog variant, so both read the same buffers.
void CopyGLSLAttributeBindings(uint32_t from, uint32_t to)
{
    // Active attributes are known only after a link, so the source program must be linked already.
    // The bindings made on the target take effect when it is linked next.
    GLint count = 0;
    gGL.GetProgramiv(from, GL_ACTIVE_ATTRIBUTES, &count);
    for (GLint i = 0; i < count; i++)
    {
        char name[256];
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        name[0] = 0;
        gGL.GetActiveAttrib(from, GLuint(i), sizeof(name), &length, &size, &type, name);
        const GLint location = gGL.GetAttribLocation(from, name);
        // Built-in inputs such as gl_VertexID have no location and answer -1; they cannot be
        // bound.
        if (location != -1)
            gGL.BindAttribLocation(to, GLuint(location), name);
    }
}
} // namespace

void UseProgramGLES(GLESProgramContext& context, uint32_t program)
{
    // Skips the GL call when the program is already bound. A direct gGL.UseProgram elsewhere would
    // leave currentProgram stale and make this test skip a bind that is needed.
    if (context.currentProgram == program)
        return;
    gGL.UseProgram(program);
    context.currentProgram = program;
}

// Values set on the context win over the device's. With neither, an empty static set is returned,
// so the reference is valid in every case.
const BuiltinShaderParamValues& GetGLESBuiltins(const GLESProgramContext& context)
{
    if (context.builtins != nullptr)
        return *context.builtins;
    static const BuiltinShaderParamValues s_Empty;
    return context.device != nullptr ? context.device->GetBuiltinParamValues() : s_Empty;
}

// Packs the density terms in x and y and, for mode 1 only, a linear ramp in z and w. With start 10
// and end 60 the inverse is 0.02, giving z = -0.02 and w = 1.2, so distance * z + w is 1 at 10 and
// 0 at 60. When start and end nearly coincide the inverse is 0, which avoids the division and
// leaves both terms zero.
Vector4f ComputeGLSLFogParams(int fogMode, float density, float start, float end)
{
    Vector4f params(density * 1.2011224f, density * 1.442695f, 0.0f, 0.0f);
    if (fogMode == 1)
    {
        const float length = end - start;
        const float inverse = std::fabs(length) > 0.0001f ? 1.0f / length : 0.0f;
        params.z = -inverse;
        params.w = end * inverse;
    }
    return params;
}

// Kind 0 is a vertex shader, 1 a fragment shader and 2 a program, which has its own log call.
// False means GL had no log text to print. Logs longer than the buffer are cut to 4095 characters.
// The source is printed only when text is given.
bool PrintGLSLLog(uint32_t object, int kind, const char* text)
{
    if (kind < 0 || kind > 2)
        return true;
    char log[4096];
    GLsizei length = 0;
    log[0] = 0;
    if (kind == 2)
        gGL.GetProgramInfoLog(object, sizeof(log), &length, log);
    else
        gGL.GetShaderInfoLog(object, sizeof(log), &length, log);
    if (log[0] == 0)
        return false;
    if (text != nullptr)
    {
        ErrorString(std::string("-------- ") + CurrentGLSLShaderName() + "\n");
        ErrorString(std::string("-------- failed compiling ") + (kind == 0 ? "vertex program" : "fragment shader") + ":\n");
        PrintLongMessage(text);
    }
    ErrorString(std::string("-------- GLSL error: ") + log + "\n\n");
    return true;
}

bool CompileGLSLShader(uint32_t shader, int kind, const std::string& text)
{
    const char* source = text.c_str();
    // The null length array tells GL that the source ends at its terminating zero.
    gGL.ShaderSource(shader, 1, &source, nullptr);
    gGL.CompileShader(shader);
    GLint compiled = 0;
    gGL.GetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled)
        return true;
    PrintGLSLLog(shader, kind, source);
    return false;
}

// Finds the inputs a shader uses by searching its text for their names, then fixes their locations
// and records their channels. The bindings count only at the program's next link, so this runs
// before linking. False is returned only for a location beyond the limit: with 8 attributes,
// _glesMultiTexCoord4 at location 7 fits and _glesMultiTexCoord5 at location 8 does not.
bool BindGLSLAttributes(const std::string& vertexText, ChannelAssigns& channels, uint32_t program)
{
    const int maxAttributes = GetGLESCaps().maxVertexAttribs;
    for (const GLSLAttributeBinding& a : kGLSLAttributes)
    {
        if (vertexText.find(a.name) == std::string::npos)
            continue;
        if (a.location >= 0 && a.location >= maxAttributes)
        {
            ErrorString("Shader uses too many vertex attributes for this platform");
            return false;
        }
        if (a.location >= 0)
            gGL.BindAttribLocation(program, GLuint(a.location), a.name);
        const int channel = a.channelWord[0] != 0 ? GetShaderChannelFromName(a.channelWord) : -1;
        if (channel >= 0)
            channels.Bind(channel, a.inputSlot);
    }
    // Counting stops at two, which is all the test below needs. A single mention of TANGENT binds
    // nothing.
    int tangents = 0;
    for (size_t p = vertexText.find("TANGENT"); p != std::string::npos && tangents < 2; p = vertexText.find("TANGENT", p + 1))
        tangents++;
    if (tangents >= 2)
    {
        // Tangents have no row of their own and borrow the first texture-coordinate slot still
        // free. If slot 7 is taken by TexCoord2, they get slot 8 and location 6, the pair
        // _glesMultiTexCoord3 would have had. This must follow the loop above, which marks the
        // slots in use. If slots 7 to 11 are all taken, no tangent is bound.
        for (int slot = 7; slot <= 11; slot++)
        {
            if (channels.GetSourceForTarget(slot) != -1)
                continue;
            channels.Bind(5, slot);
            gGL.BindAttribLocation(program, GLuint(slot - 2), "_glesTANGENT");
            break;
        }
    }
    return true;
}

GlslProgram::GlslProgram(const std::string& text, CreateGpuProgramOutput& output, GLESProgramContext& context)
{
    m_ImplType = kShaderProgramGLSLES;
    // Set before anything can fail, so a failed build shows in m_NotSupported and not in this
    // status.
    output.status = 1;
    if (output.channelAssigns == nullptr)
        output.channelAssigns = new ChannelAssigns();
    if (text.empty())
        return;
    // Stays 1 through every early return below and is cleared only after the last check passes.
    m_NotSupported = 1;

    m_Programs[0] = gGL.CreateProgram();
    std::string vertexText, fragmentText;
    SplitGLSLProgramText(text, vertexText, fragmentText);
    if (!BuildVariant(0, vertexText, fragmentText, *output.channelAssigns))
    {
        PrintGLSLLog(m_Programs[0], 2, nullptr);
        PrintToConsole("Warning: Creation of shader '%s' failed.", CurrentGLSLShaderName());
        return;
    }
    // Kept only after variant 0 has built. GetFogVariant treats an empty m_SourceText as having
    // nothing to patch.
    m_VertexText = vertexText;
    m_SourceText = fragmentText;
    if (output.params == nullptr)
        output.params = new GpuProgramParameters();
    SetupParameters(context, m_Programs[0], *output.params, nullptr);
    // Sized after SetupParameters has filled the layout. The two -1 values say that variant 0 has
    // no fog uniforms.
    m_Caches[0].Size(*output.params, -1, -1);

    if (int(output.params->GetTextureParams().size()) > GetGraphicsCaps().maxTexUnits)
    {
        PrintToConsole("Warning: Shader '%s' exceeds the number of texture image units, marking as unsupported.", CurrentGLSLShaderName());
        return;
    }
    m_NotSupported = 0;
}

GlslProgram::~GlslProgram()
{
    for (int m = 0; m < kFogModes; m++)
    {
        // Zero marks an object that was never made. A variant loaded from the binary cache has a
        // program but no shaders.
        if (m_VertexShaders[m] != 0)
            gGL.DeleteShader(m_VertexShaders[m]);
        if (m_FragmentShaders[m] != 0)
            gGL.DeleteShader(m_FragmentShaders[m]);
        if (m_Programs[m] != 0)
            gGL.DeleteProgram(m_Programs[m]);
        m_Caches[m].Free();
    }
}

// Links m_Programs[mode], which the caller must have created, from a cached binary or else from
// source. On failure the shaders and program are left in the members for the caller or the
// destructor to delete.
bool GlslProgram::BuildVariant(int mode, const std::string& vertexText, const std::string& fragmentText, ChannelAssigns& channels)
{
    const uint32_t program = m_Programs[mode];
    // Mode 0 binds from the attribute table and fills the channels; fog modes copy the locations
    // of program 0.
    const bool ownTable = mode == 0 || m_Programs[0] == 0;
    const GLESCapabilities& gles = GetGLESCaps();

    std::string cachePath;
    if (gles.programBinaryCache)
    {
        cachePath = GetProgramBinaryCachePath(vertexText, fragmentText, mode);
        std::vector<uint8_t> bytes;
        if (ReadProgramBinaryFile(cachePath, bytes))
        {
            // The bindings are made on the cached path too, because channels is filled from the
            // vertex text and a loaded binary would leave it empty. An unreadable file or a
            // refused binary falls through to compiling the source.
            bool bound = true;
            if (ownTable)
                bound = BindGLSLAttributes(vertexText, channels, program);
            else
                CopyGLSLAttributeBindings(m_Programs[0], program);
            if (bound && LoadProgramBinary(program, bytes))
                return true;
        }
    }

    if (gles.maxVertexTextureUnits == 0 &&
        (vertexText.find("texture2D") != std::string::npos || vertexText.find("tex2D") != std::string::npos))
    {
        ErrorString(std::string("GLES20: ") + CurrentGLSLShaderName() + ":\n");
        ErrorString("GLES20: vprog textures are used, but not supported.\n");
        return false;
    }

    m_VertexShaders[mode] = gGL.CreateShader(GL_VERTEX_SHADER);
    if (ownTable)
        BindGLSLAttributes(vertexText, channels, program);
    else
        CopyGLSLAttributeBindings(m_Programs[0], program);
    if (!CompileGLSLShader(m_VertexShaders[mode], 0, vertexText))
        return false;

    m_FragmentShaders[mode] = gGL.CreateShader(GL_FRAGMENT_SHADER);
    // GLSL wants #version ahead of all other code, so the precision line goes in after the
    // preamble rather than at the very start. The combined text is what gets compiled and printed
    // on failure, so line numbers in the log count the added line.
    const size_t headEnd = SkipShaderPreamble(fragmentText, 0);
    const char* precision = gles.highPrecisionFragments ? "precision highp float;\n" : "precision mediump float;\n";
    const std::string fragment = fragmentText.substr(0, headEnd) + precision + fragmentText.substr(headEnd);
    if (!CompileGLSLShader(m_FragmentShaders[mode], 1, fragment))
        return false;

    gGL.AttachShader(program, m_VertexShaders[mode]);
    gGL.AttachShader(program, m_FragmentShaders[mode]);
    gGL.LinkProgram(program);
    GLint linked = 0;
    gGL.GetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked)
    {
        PrintGLSLLog(program, 2, nullptr);
        return false;
    }
    // Stored only after a successful link, under the path computed above from the same texts and
    // mode.
    if (gles.programBinaryCache)
        StoreProgramBinary(program, cachePath);
    return true;
}

void GlslProgram::SetupParameters(GLESProgramContext& context, uint32_t program, GpuProgramParameters& layout, ConstantBufferSizeList* names)
{
    // The program is still current on return, and context.currentProgram names it.
    UseProgramGLES(context, program);
    ConstantBufferSizeList blocks;
    DiscoverGLSLUniforms(program, layout, names, true, &blocks);
    if (context.device != nullptr)
        for (const ConstantBufferSize& block : blocks)
            context.device->AddConstantBuffer(block.nameID, block.byteSize);
}

// Returns the mode to draw with, building it on first use, or 0 when fog is off or the variant
// cannot be had. A failure is remembered in m_FogFailed, so the patching and compiling are not
// repeated on later calls.
int GlslProgram::GetFogVariant(GLESProgramContext& context, int mode, GpuProgramParameters& layout, ChannelAssigns& channels)
{
    if (mode <= 0)
        return 0;
    if (mode >= kFogModes || m_FogFailed[mode] || m_SourceText.empty())
        return 0;
    if (m_Programs[mode] != 0)
        return mode;

    // Patched as copies, since the stored texts must stay free of fog code for the other modes.
    std::string vertexText = m_VertexText;
    std::string fragmentText = m_SourceText;
    if (!PatchGLSLFog(vertexText, fragmentText, mode, HasRoomForFogVaryings(vertexText, GetGLESCaps().maxVaryingVectors)))
    {
        PrintToConsole("failed to patch fog code into shader");
        m_FogFailed[mode] = true;
        return 0;
    }
    m_Programs[mode] = gGL.CreateProgram();
    if (BuildVariant(mode, vertexText, fragmentText, channels))
    {
        SetupParameters(context, m_Programs[mode], layout, nullptr);
        // A uniform the linker dropped gives -1, and Apply then skips its upload.
        m_FogParamsLocations[mode] = gGL.GetUniformLocation(m_Programs[mode], "_kyrel_FogParams");
        m_FogColorLocations[mode] = gGL.GetUniformLocation(m_Programs[mode], "_kyrel_FogColor");
        layout.MakeReady();
        m_Caches[mode].Size(layout, m_FogParamsLocations[mode], m_FogColorLocations[mode]);
        return mode;
    }
    if (m_VertexShaders[mode] != 0)
        gGL.DeleteShader(m_VertexShaders[mode]);
    if (m_FragmentShaders[mode] != 0)
        gGL.DeleteShader(m_FragmentShaders[mode]);
    m_VertexShaders[mode] = 0;
    m_FragmentShaders[mode] = 0;
    // GL may hand the deleted name out again. If currentProgram still held it, UseProgramGLES
    // would take the new program for one already bound.
    if (context.currentProgram == m_Programs[mode])
        context.currentProgram = 0;
    gGL.DeleteProgram(m_Programs[mode]);
    m_Programs[mode] = 0;
    m_FogFailed[mode] = true;
    return 0;
}

// Binds a variant, uploads its values and then its textures, and returns the mode actually used.
// It builds nothing, so a fog mode needs an earlier successful GetFogVariant call. Without program
// 0 it returns 0 and touches no GL state.
int GlslProgram::Apply(GLESProgramContext& context, const GpuProgramParameters& layout, const uint8_t* valueBuffer)
{
    if (m_Programs[0] == 0)
        return 0;
    int mode = context.fogMode < 0 ? 0 : context.fogMode;
    // A variant never asked for, or one that failed, draws without fog rather than with no
    // program at all.
    if (mode >= kFogModes || m_Programs[mode] == 0)
        mode = 0;
    UseProgramGLES(context, m_Programs[mode]);

    UniformValueCache& cache = m_Caches[mode];
    // Returns the place in the buffer just after the program's own values, or null, in which case
    // no textures are bound.
    const uint8_t* position = WriteGLSLValues(cache, layout, GetGLESBuiltins(context), valueBuffer);
    if (position != nullptr && context.device != nullptr)
    {
        // Constant-buffer values sit between the program's own values and the textures.
        for (const GpuProgramParameters::ConstantBuffer* cb : layout.GetConstantBuffers())
            for (const GpuProgramParameters::ValueParameter& p : cb->values)
            {
                // The step must match how the values were written, or the texture bindings below
                // are read from the wrong place. A vector takes 16 bytes; a matrix takes a 4-byte
                // count and that many floats, so a count of 16 advances 68 bytes. The count is
                // held between 0 and 16.
                if (p.rows <= 1)
                    position += 16;
                else
                {
                    int32_t count;
                    std::memcpy(&count, position, 4);
                    position += 4 + size_t(count < 0 ? 0 : count > 16 ? 16 : count) * 4;
                }
            }
        const DynamicArray<GpuProgramParameters::TextureParameter>& textures = layout.GetTextureParams();
        for (size_t i = 0; i < textures.size(); i++)
        {
            TextureBinding binding;
            // Copied out because position need not be aligned for a TextureBinding.
            std::memcpy(&binding, position, sizeof(binding));
            position += sizeof(binding);
            ApplyTextureBinding(*context.device, int(i), int(i), binding);
        }
    }
    // Fog values come from the context and not from the value buffer, so they are set separately,
    // and only for a fog variant.
    if (mode > 0)
    {
        if (m_FogColorLocations[mode] != -1)
            cache.Set(4, false, m_FogColorLocations[mode], &context.fogColor.x);
        if (m_FogParamsLocations[mode] != -1)
            cache.Set(4, false, m_FogParamsLocations[mode], &context.fogParams.x);
    }
    return mode;
}
