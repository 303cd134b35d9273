#pragma once
// A shader pass's GLSL program on the GLES devices: one text with both stages, split, compiled
// and linked once for fog mode 0 and again, on first need, for each fog mode with fog spliced
// in. Also the compile and log helpers the fixed-function programs share.
#include <cstdint>
#include <string>
#include "Runtime/GfxDevice/GLES/GLSLUniforms.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Math/Vector4.h"

class GfxDevice;
struct BuiltinShaderParamValues;

// What the program code needs of the device that draws with it.
struct GLESProgramContext
{
    GfxDevice* device = nullptr;                      // AddConstantBuffer and textures go here (null: none)
    const BuiltinShaderParamValues* builtins = nullptr; // the built-in values (null: the device's)
    ConstantBufferSet* constantBuffers = nullptr;
    uint32_t currentProgram = 0;                      // what glUseProgram was last given
    int fogMode = 0;
    Vector4f fogColor = Vector4f(0, 0, 0, 0);
    Vector4f fogParams = Vector4f(0, 0, 0, 0);
};

// glUseProgram only when the program differs from the cached current one.
void UseProgramGLES(GLESProgramContext& context, uint32_t program);
const BuiltinShaderParamValues& GetGLESBuiltins(const GLESProgramContext& context);

// The fog vector the fog code reads: density scaled for exp2, and the linear ramp's slope and
// offset (zero for the other modes, and for a ramp of no length).
Vector4f ComputeGLSLFogParams(int fogMode, float density, float start, float end);

// Kind 0 vertex, 1 fragment.
bool CompileGLSLShader(uint32_t shader, int kind, const std::string& text);
// Prints a shader's (kinds 0, 1) or a program's (kind 2) log, with the source when given.
// False when the log is empty; true for other kinds.
bool PrintGLSLLog(uint32_t object, int kind, const char* text);
// Binds the vertex inputs the text uses; false (reported) when one needs a location the GPU
// does not have.
bool BindGLSLAttributes(const std::string& vertexText, ChannelAssigns& channels, uint32_t program);

class GlslProgram : public GpuProgramGL
{
public:
    enum { kFogModes = 4 };

    GlslProgram(const std::string& text, CreateGpuProgramOutput& output, GLESProgramContext& context);
    ~GlslProgram() override;

    // Drawing goes through Apply; the interface's slot has nothing to do here.
    void ApplyGpuProgram(const GpuProgramParameters&, const uint8_t*) override {}

    // The fog mode whose program draws: builds the variant on first need; 0 when it cannot.
    int GetFogVariant(GLESProgramContext& context, int fogMode, GpuProgramParameters& layout, ChannelAssigns& channels);
    // Makes the program of the context's fog mode current (mode 0 when that variant is
    // missing) and writes its values; answers the mode used.
    int Apply(GLESProgramContext& context, const GpuProgramParameters& layout, const uint8_t* valueBuffer);

    uint32_t GetProgram(int fogMode) const { return m_Programs[fogMode]; }
    bool IsFogVariantFailed(int fogMode) const { return m_FogFailed[fogMode]; }
    const std::string& GetVertexText() const { return m_VertexText; }
    const std::string& GetFragmentText() const { return m_SourceText; }
    const UniformValueCache& GetValueCache(int fogMode) const { return m_Caches[fogMode]; }
    // Values a device writes outside Apply (per-draw material values) go through the same cache.
    UniformValueCache& GetWritableValueCache(int fogMode) { return m_Caches[fogMode]; }

private:
    bool BuildVariant(int fogMode, const std::string& vertexText, const std::string& fragmentText, ChannelAssigns& channels);
    void SetupParameters(GLESProgramContext& context, uint32_t program, GpuProgramParameters& layout, ConstantBufferSizeList* names);

    uint32_t m_Programs[kFogModes] = {0, 0, 0, 0};
    UniformValueCache m_Caches[kFogModes];
    std::string m_VertexText;
    uint32_t m_VertexShaders[kFogModes] = {0, 0, 0, 0};
    uint32_t m_FragmentShaders[kFogModes] = {0, 0, 0, 0};
    int32_t m_FogColorLocations[kFogModes] = {-1, -1, -1, -1};
    int32_t m_FogParamsLocations[kFogModes] = {-1, -1, -1, -1};
    bool m_FogFailed[kFogModes] = {false, false, false, false};
};
