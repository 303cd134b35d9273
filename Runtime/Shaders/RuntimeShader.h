#pragma once
// The runtime form of a shader: subshaders of passes, each pass with its render state, its
// GPU program variants and its fixed-function texture stages. Built from the parse tree,
// checked against the device, prepared for the rendering paths and applied per draw.
// Main thread only; programs carry atomic reference counts, passes plain ones.
#include <cstdint>
#include <set>
#include <utility>
#include <vector>
#include <sparsehash/dense_hash_map>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/ShaderValues.h"
#include "Runtime/Shaders/TexEnv.h"

class Shader;
class ShaderErrors;
class TextureCombiners;
struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceRasterState;
struct DeviceStencilState;
typedef std::vector<PPtr<Shader>> ShaderDependencyList;

namespace Tintforge
{
struct ParserShader;
struct ParserSubShader;
class ParserPass;
class ParserGrabPass;
struct ParserProgram;
struct ParserSubProgram;

// What the shader runtime asks of the device beyond the capability record. Devices of this
// platform answer with the defaults; tests change them.
struct ShaderDeviceCaps
{
    bool hasFixedFunction = false;    // passes without programs can be drawn
    bool hasGrabPass = true;          // the screen can be copied into a texture
    bool hasSeparateAlphaBlend = true;
    bool hasBlendSrcDstColor = true;  // source / destination colour blend factors
    bool hasBlendSubtract = true;
    bool hasBlendLogicOps = false;
};
ShaderDeviceCaps& GetShaderDeviceCaps();

// The referenced-property set of a pass: sorted IDs and the byte size of their values.
struct ReferencedProperties
{
    std::vector<int> names; // sorted
    int totalSize = 0;

    void Clear()
    {
        names.clear();
        totalSize = 0;
    }
    // Inserts the ordinary name (built-ins and -1 are ignored) and adds size when it is new.
    bool Add(int name, int size);
    bool Contains(int name) const;
};

// One compiled variant of a program type: the device program, its parameter layouts (four
// slots, one shared block or four separate ones) and its channel assignment.
struct ShaderPassPrograms : public GpuProgramStage
{
    ShaderPassPrograms() { GpuProgramStage::channels = &channelAssigns; }
    ShaderPassPrograms(const ShaderPassPrograms&) = delete;
    ShaderPassPrograms& operator=(const ShaderPassPrograms&) = delete;

    // The device destroys the program, then the layouts (a shared one once).
    void Destroy();
    GpuProgramParameters* GetParams() const { return params[0]; }
    GpuProgram* GetGpuProgram() const { return program; }

    ChannelAssigns channelAssigns;
};
// Destroys and frees a record (null ignored).
void DeleteShaderPassPrograms(ShaderPassPrograms* record);

struct KeywordSetHasher
{
    size_t operator()(uint64_t k) const
    {
        uint64_t h = k * 4097u + 2127912214u;
        h = (h ^ (h >> 19) ^ 0xC761C23Cu) * 33u + 374761393u;
        return size_t(h);
    }
};

// All compiled variants of one program type of a pass, with the keyword set of each, and the
// choice remembered per requested keyword set.
class Program : public ThreadSharedObject
{
public:
    Program();
    ~Program() override;

    static void Release(Program* program);

    void AddSubProgram(ShaderPassPrograms* record, uint64_t keywordMask);
    bool IsUsable() const { return (m_Offered || m_GpuProgramID != -1) && !m_Failed; }
    uint32_t GetChannelMask();
    ShaderPassPrograms* FindBestSubProgram(uint64_t request) const;
    // Draws in a row mostly ask with the same keywords: that answer is kept inline.
    ShaderPassPrograms* GetSubProgram(uint64_t request, int* outStatus = nullptr)
    {
        if (outStatus != nullptr)
            *outStatus = 0;
        if (m_GpuProgramID == -1 && m_SubPrograms.empty())
            return nullptr;
        if (m_HasLastRequest && m_LastRequest == request)
            return m_LastAnswer;
        return LookUpSubProgram(request);
    }

    void SetGpuProgramID(int id) { m_GpuProgramID = id; }
    int GetGpuProgramID() const { return m_GpuProgramID; }
    void SetProgramType(int type) { m_ProgramType = type; }
    int GetProgramType() const { return m_ProgramType; }
    bool UsesShadowKeywords() const { return m_UsesShadowKeywords; }
    size_t GetSubProgramCount() const { return m_SubPrograms.size(); }
    ShaderPassPrograms* GetSubProgramAt(size_t i) const { return m_SubPrograms[i]; }
    uint64_t GetKeywordMaskAt(size_t i) const { return m_KeywordMasks[i]; }
    size_t GetCacheSize() const { return m_Cache.size(); }
    void Reserve(size_t count);

private:
    ShaderPassPrograms* LookUpSubProgram(uint64_t request);

    std::vector<ShaderPassPrograms*> m_SubPrograms;
    std::vector<uint64_t> m_KeywordMasks;
    google::dense_hash_map<uint64_t, ShaderPassPrograms*, KeywordSetHasher> m_Cache;
    uint64_t m_LastRequest = 0;
    ShaderPassPrograms* m_LastAnswer = nullptr;
    bool m_HasLastRequest = false;
    int m_GpuProgramID = -1;
    int m_ProgramType = 0;
    bool m_Offered = false;
    bool m_Failed = false;
    bool m_UsesShadowKeywords = false;
};

Program* BuildPassProgram(const ParserProgram& parsed, int programType, int gpuProgramID, ShaderErrors& errors,
                          ReferencedProperties& referenced);
ShaderPassPrograms* BuildSubProgram(const ParserSubProgram& parsed, ShaderErrors& errors, ReferencedProperties& referenced);

// One cached set of device states for a state key.
struct DeviceStateSet
{
    int32_t key = 0;
    DeviceBlendState* blend = nullptr;
    DeviceDepthState* depth = nullptr;
    DeviceRasterState* raster = nullptr;
    DeviceStencilState* stencil = nullptr;
};

// A render-state number as a device code: saturated to 32 bits (NaN gives 0), truncated
// toward zero, then clamped to [0, maxValue].
int FloatToCode(float value, int maxValue);
// Saturated truncation without the clamp (depth bias, stencil reference, masks).
int FloatToInt(float value);

class PassRenderState
{
public:
    enum { kBlendSrc, kBlendDst, kBlendSrcAlpha, kBlendDstAlpha, kBlendOp, kBlendOpAlpha, kColorMask, kAlphaTestFunc, kAlphaToMask, kBlendValueCount };
    enum { kStencilReadMask, kStencilWriteMask, kStencilGeneral, kStencilFront = kStencilGeneral + 4, kStencilBack = kStencilFront + 4,
           kStencilValueCount = kStencilBack + 4 };
    enum { kStencilComp, kStencilPass, kStencilFail, kStencilZFail };

    PassRenderState();
    ~PassRenderState();
    PassRenderState(const PassRenderState&) = delete;
    PassRenderState& operator=(const PassRenderState&) = delete;

    // Null does nothing; an unusable program marks the programs unsupported and returns 0;
    // otherwise the program is stored with one more reference and its channel mask returned.
    uint32_t SetProgram(int stage, Program* program);
    void ReleasePrograms();
    bool UsesShadowKeywords() const;
    void CollectPropertyReferences(const PropertySheet* defaultSheet, std::vector<int>& shaderNames);
    const DeviceStateSet& GetOrCreateDeviceStates(int32_t key, const PropertySheet* sheet);
    bool IsSupported() const;
    // The programs of the current keywords, stage by stage; returns the vertex stage's (or null).
    ShaderPassPrograms* ChoosePrograms(Shader* shader, GpuProgramStage* out[kShaderProgramStageCount]);
    // Sets the pass's programs and states on device (the current one).
    const ChannelAssigns* Apply(GfxDevice& device, int32_t key, const PropertySheet* sheet, Shader* shader);

    void EvaluateBlend(const PropertySheet* sheet, GfxBlendState& out) const;
    void EvaluateDepth(const PropertySheet* sheet, GfxDepthState& out) const;
    void EvaluateRaster(const PropertySheet* sheet, GfxRasterState& out) const;
    void EvaluateStencil(const PropertySheet* sheet, int cullMode, GfxStencilState& out) const;

    // Values, filled by the build and fixed once the pass has been applied (the draws keep
    // what they evaluate from them).
    FloatVal alphaTestRef = FloatVal::Literal(0);
    FloatVal shininess = FloatVal::Literal(0);
    VectorVal color = VectorVal::Literal(0, 0, 0, 1);
    VectorVal diffuse = VectorVal::Literal(0, 0, 0, 1);
    VectorVal ambient = VectorVal::Literal(0, 0, 0, 1);
    VectorVal specular = VectorVal::Literal(0, 0, 0, 1);
    VectorVal emission = VectorVal::Literal(0, 0, 0, 1);
    FloatVal stencilRef = FloatVal::Literal(0);
    bool lighting = false;
    bool separateSpecular = false;
    FloatVal fogStart = FloatVal::Literal(0);
    FloatVal fogEnd = FloatVal::Literal(1);
    FloatVal fogDensity = FloatVal::Literal(1);
    VectorVal fogColor = VectorVal::Literal(0, 0, 0, 0);
    int fogMode = 0;
    int colorMaterial = 0;
    FloatVal blend[kBlendValueCount];
    FloatVal depthWrite = FloatVal::Literal(0);
    FloatVal depthFunc = FloatVal::Literal(0);
    FloatVal cullMode = FloatVal::Literal(0);
    FloatVal depthBias = FloatVal::Literal(0);
    FloatVal slopeDepthBias = FloatVal::Literal(0);
    FloatVal stencil[kStencilValueCount];

    Program* GetProgram(int stage) const { return m_Programs[stage]; }
    bool AreProgramsUnsupported() const { return m_ProgramsUnsupported; }
    void SetProgramsUnsupported() { m_ProgramsUnsupported = true; }
    bool HasUndeclaredReference() const { return m_UndeclaredReference; }
    const std::vector<int>& GetReferencedNames() const { return m_ReferencedNames; }
    const DynamicArray<DeviceStateSet>& GetStateCache() const { return m_StateCache; }

private:
    // What a draw hands the device from the values above, evaluated against the sheets whose
    // stamps (identity and version of the material's and the global sheet) are kept with it.
    struct DrawValues
    {
        uint64_t stamps[4];
        float ambient[4];
        float diffuse[4];
        float specular[4];
        float emission[4];
        float color[4];
        float shininess;
        float alphaRef;
        int stencilRef;
    };
    // Values of literals only are evaluated once; values naming a built-in change without the
    // sheets and are evaluated at every draw.
    enum : uint8_t { kDrawValuesUnknown, kDrawValuesLiteral, kDrawValuesFromSheets, kDrawValuesBuiltin };
    const DrawValues& GetDrawValues(const PropertySheet* sheet, const uint64_t stamps[4]);
    const DrawValues& EvaluateDrawValues(const PropertySheet* sheet, const uint64_t stamps[4]);

    DrawValues m_DrawValues;
    uint8_t m_DrawValuesKind = kDrawValuesUnknown;
    bool m_DrawValuesValid = false;
    DynamicArray<DeviceStateSet> m_StateCache{kMemDynamicArray};
    Program* m_Programs[kShaderProgramStageCount] = {};
    // Bit i set when m_Programs[i] is not null.
    uint32_t m_ProgramStages = 0;
    bool m_ProgramsUnsupported = false;
    std::vector<int> m_ReferencedNames;
    bool m_UndeclaredReference = false;
};

enum RuntimePassKind
{
    kRuntimePassNormal = 0,
    kRuntimePassUse = 1,
    kRuntimePassGrab = 2,
};

class Pass
{
public:
    explicit Pass(int kind);
    ~Pass();
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

    void Retain() { m_RefCount++; }
    void Release();
    int GetRefCount() const { return m_RefCount; }

    bool IsSupported(const PropertySheet* sheet);
    uint32_t ComputeChannels(const PropertySheet* sheet);
    // The channel assignment for the draw, or null (grab passes, UsePass kind).
    const ChannelAssigns* Apply(int32_t stateKey, const PropertySheet* sheet, Shader* shader);
    bool HasLightMode(const char* name) const;

    PassRenderState state;
    ChannelAssigns channels;
    uint32_t programChannelMask = 0;
    EngineString name;
    int kind;
    std::vector<PassTextureStage> textureStages;
    TextureCombiners* textureCombiners = nullptr;
    uint32_t lightModeWord = 0;
    ShaderTagMap tags;
    int grabTextureName = -1;
    ReferencedProperties referencedProperties;

private:
    int m_RefCount = 1;
};

class SubShader
{
public:
    SubShader() = default;
    ~SubShader();
    SubShader(const SubShader&) = delete;
    SubShader& operator=(const SubShader&) = delete;

    static SubShader* Clone(const SubShader& source);
    void InsertDefaultPass(Pass* pass);
    void AppendPassesNamed(const char* passName, std::vector<Pass*>& list) const;
    void ReleaseDeviceResources();
    bool CheckPassSupport(const PropertySheet* sheet);
    void ComputeChannels(const PropertySheet* sheet);
    void PostLoad();
    int FindPassWithLightMode(int lightMode) const;

    int GetPassCount() const { return int(passes.size()); }
    Pass* GetPass(int i) const { return passes[size_t(i)]; }

    std::vector<Pass*> passes;
    int visiblePassCount = 0;
    ShaderTagMap tags;
    uint32_t channelMask = 0;
    std::vector<int> propertyNames;
    int lod = 0;
    uint32_t pathFlags = 0;
    bool hasForwardAddPass = false;
    bool forwardAddWantsShadows = false;
    bool needsDefaultPass = false;
    bool castsShadows = true;
    int shadowCasterPass = -1;
    int shadowCollectorPass = -1;
    int renderQueue = -1;
};

class ParsedShader
{
public:
    ParsedShader();
    ~ParsedShader();
    ParsedShader(const ParsedShader&) = delete;
    ParsedShader& operator=(const ParsedShader&) = delete;

    int GetTag(int nameID, bool activeOnly) const;
    int GetSubShaderQueue(int index) const;
    const EngineString* FindDependency(const char* dependencyName) const;
    PropertySheet* CreatePropertySheet() const;
    void ReleaseDeviceResources();
    void PrepareStateCaches(int32_t stateKey, const PropertySheet* sheet);
    void PostLoad();
    void MergeFallback(ShaderDependencyList& dependencies, bool useDependencies);
    void ValidateSubShaders(ShaderDependencyList& dependencies, bool useDependencies, ShaderErrors& errors);

    int GetSubShaderCount() const { return int(subShaders.size()); }
    SubShader& GetSubShader(int i) const { return *subShaders[size_t(i)]; }
    SubShader& GetActiveSubShader() const { return *subShaders[size_t(activeSubShader)]; }

    std::vector<SubShader*> subShaders;
    int pathSubShader[4] = {-1, -1, -1, -1};
    int activeSubShader = 0;
    int renderQueue = kGeometryRenderQueue;
    int maximumLOD = -1;
    bool ignoreProjector = false;
    std::vector<int> propertyNames;
    PropertySheet* defaultProperties = nullptr;
    EngineString customEditor;
    EngineString fallback;
    std::vector<std::pair<EngineString, EngineString>> dependencies;
};

void ShaderSystemInit();
void ShaderSystemCleanup();
int GetGlobalMaximumLOD();
void SetGlobalMaximumLOD(int lod);

// The parse and build of Part of the shader asset: see ShaderBuild.cpp.
ParsedShader* BuildParsedShader(const ParserShader& tree, ShaderDependencyList& dependencies, bool useDependencies, ShaderErrors& errors,
                                Shader* shaderAsset);
SubShader* BuildSubShader(const ParserSubShader& parsed, ShaderDependencyList& dependencies, bool useDependencies, ShaderErrors& errors,
                          Shader* shaderAsset);
Pass* BuildPass(const ParserPass& parsed, ShaderErrors& errors, std::vector<int>& subShaderNames);
Pass* BuildGrabPass(const ParserGrabPass& parsed);

// Texture lookups of the devices.
TexEnv* LookupTexEnvForBinding(int nameID, const PropertySheet* sheet);
void LookupTexGenForBinding(int nameID, const PropertySheet* sheet, int& outDimension, int& outTexGen);

uint32_t ComputeProgramParameterHash(const Pass& pass, uint64_t callerValue, const PropertySheet* sheet);
uint32_t ComputePropertyValueHash(const int* names, size_t count, const PropertySheet* sheet);

// The grab textures of the current camera.
void ReleaseGrabTextures();
void ResetGrabTextures();
int GetGrabTextureName();
} // namespace Tintforge

// The keywords switched on for the draws now (program variants are chosen from it).
extern ShaderKeywordSet GlobalKeywordSet;

// Text to runtime shader: the parse tree comes back through outParseTree (null when none).
// Names of other shaders (fallback, UsePass, dependencies) resolve through FindReferencedShader.
Tintforge::ParsedShader* BuildShaderFromSource(const char* source, size_t length, ShaderDependencyList& dependencies, bool useDependencies,
                                               Tintforge::ParserShader** outParseTree, ShaderErrors& errors, int renderer,
                                               Shader* shaderAsset);
