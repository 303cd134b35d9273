#pragma once
// The parse tree of one shader source: what the grammar builds and the runtime shader build
// reads. A plain tree of owned records: the shader owns its subshaders, a subshader its
// passes, a pass its programs, a program its sub-programs. Nothing points back into the
// source text or the parse's string arena.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/ShaderValues.h"

class ShaderErrors;

namespace Tintforge
{
typedef std::vector<EngineString> StringList;

// ---- Declared properties --------------------------------------------------------------------

enum PropertyType
{
    kColorProperty = 0,
    kVectorProperty = 1,
    kFloatProperty = 2,
    kRangeProperty = 3,
    kTextureProperty = 4,
};

enum PropertyFlags
{
    kPropertyHideInInspector = 1 << 0,
    kPropertyPerRendererData = 1 << 1,
};

// Texture dimensions: 0 none, 1 1D, 2 2D, 3 3D, 4 cube, 5 any.
enum { kTexDimAny = 5 };

struct TextureOptions
{
    EngineString matrixName;
    EngineString defaultName;
    int dimension = kTexDimAny;
    int texGenMode = 0;
};

struct PropertyDeclaration
{
    // The two recognised attributes become flags; the others are kept in order.
    PropertyDeclaration(const char* name, const char* description, int type, const StringList& attributes);

    EngineString name;
    EngineString description;
    StringList attributes;
    int type;
    uint32_t flags;
    // Color and Vector: the vector; Float: [0]; Range: default, minimum, maximum.
    float defaultValue[4];
    TextureOptions textureOptions;
};
typedef std::vector<PropertyDeclaration> PropertyList;

void AddColorProperty(PropertyList& list, const char* name, const char* description, const StringList& attributes, const float value[4]);
void AddVectorProperty(PropertyList& list, const char* name, const char* description, const StringList& attributes, const float value[4]);
void AddFloatProperty(PropertyList& list, const char* name, const char* description, const StringList& attributes, float value);
void AddRangeProperty(PropertyList& list, const char* name, const char* description, const StringList& attributes,
                      float value, float minimum, float maximum);
void AddTextureProperty(PropertyList& list, const char* name, const char* description, const StringList& attributes,
                        const TextureOptions& options);

// ---- Channel bindings ------------------------------------------------------------------------

// Source channels are mesh channels (0 position, 1 normal, 2 colour, 3 and 4 texture
// coordinates 0 and 1, 5 tangent). Targets are shader inputs: 1 position, 2 colour,
// 3 normal, 4 all texture coordinates, 5-12 texture coordinates 0-7, 13-28 further inputs;
// target 0 is accepted but not stored.
enum { kChannelTargetCount = 29, kSourceChannelCount = 6 };

struct ChannelBindings
{
    int sources[kChannelTargetCount]; // per target: the bound source, or -1
    uint32_t targetMask;
    uint32_t sourceMask;

    ChannelBindings() { Clear(); }
    void Clear();
    // Reports an invalid pair as "Invalid channel binding (%d to %d)" (line 0) when errors is given.
    static bool IsValidBinding(int source, int target, ShaderErrors* errors);
    // With check, an invalid pair is reported and nothing changes. A source that is no mesh
    // channel at all (an unknown name gives -1) or a target outside 0-28 is refused and
    // reported with or without check.
    bool Bind(int source, int target, bool check, ShaderErrors* errors);
    // Binds every bound target of other here, without check; a target bound in both takes other's source.
    void Merge(const ChannelBindings& other);
};

// ---- Sub-programs and programs ---------------------------------------------------------------

enum ParamType
{
    kParamFloat = 0,
    kParamInt = 1,
    kParamBool = 2,
    kParamHalf = 3,
    kParamShort = 4,
};

struct VectorParam
{
    EngineString name;
    int type;
    int index;
    int dim; // component count 1-4
};

struct MatrixParam
{
    EngineString name;
    int type;
    int index;
    int rows; // row count 1-4
};

struct TextureParam
{
    EngineString name;
    int index;
    int samplerIndex;
    int dim;
};

struct BufferParam
{
    EngineString name;
    int index;
};

struct ConstantBuffer
{
    EngineString name;
    std::vector<MatrixParam> matrixParams;
    std::vector<VectorParam> vectorParams;
    int size;
};

struct ConstantBufferBinding
{
    EngineString name;
    int index;
};

struct ParserSubProgram
{
    EngineString text;
    ChannelBindings channels;
    ShaderKeywordSet keywords;
    std::vector<VectorParam> vectorParams;
    std::vector<MatrixParam> matrixParams;
    std::vector<TextureParam> textureParams;
    std::vector<BufferParam> bufferParams;
    std::vector<ConstantBuffer> constantBuffers;
    std::vector<ConstantBufferBinding> constantBufferBindings;

    // The set becomes exactly the listed keywords. A keyword the full keyword table refuses
    // is reported ("Too many shader keywords: '%s' ignored (at most 64)") at the line given
    // and sets no bit.
    void SetKeywords(const StringList& keywords, ShaderErrors* errors, int line);
    // Opens a constant buffer: later value and matrix parameters go into it.
    void AddConstantBuffer(const char* name, int size);
    void AddConstantBufferBinding(const char* name, int index);
    void AddValueParameter(int type, int index, int dim, const char* name);
    void AddMatrixParameter(int type, int index, const char* name, int rows);
    void AddTextureParameter(int index, const char* name, int dim, int samplerIndex);
    void AddBufferParameter(int index, const char* name);
};

struct ParserProgram
{
    std::vector<std::unique_ptr<ParserSubProgram>> subPrograms;
};

// Program types, the slots of a pass: 1 "vp", 2 "fp", 3 "gp", 4 "hp", 5 "dp"; 0 is never used.
enum { kProgramSlotCount = 6 };

// ---- Render state -----------------------------------------------------------------------------

// The render-state values and channel bindings of a pass, copied as one block.
struct ParserRenderState
{
    FloatVal zTest, zWrite, alphaTest, alphaTestRef, shininess, cull, offsetFactor, offsetUnits;
    bool lighting;
    FloatVal alphaToMask;
    FloatVal blendSrc, blendDst, blendSrcAlpha, blendDstAlpha;
    FloatVal blendOp, blendOpAlpha;
    FloatVal colorMask;
    VectorVal color;
    VectorVal diffuse, ambient, specular, emission;
    bool separateSpecular;
    FloatVal stencilPass, stencilFail, stencilZFail, stencilComp;
    FloatVal stencilPassFront, stencilFailFront, stencilZFailFront, stencilCompFront;
    FloatVal stencilPassBack, stencilFailBack, stencilZFailBack, stencilCompBack;
    FloatVal stencilReadMask, stencilWriteMask, stencilRef;
    FloatVal fogStart, fogEnd, fogDensity;
    VectorVal fogColor;
    int fogMode;
    int gpuProgramID;
    int colorMaterial;
    ChannelBindings channels;
};

// The render state in force while parsing; a default instance per parse, copies for blocks.
struct ParserPassState
{
    // Name empty, every value a literal 0 (vectors without a property), no bindings, no tags.
    ParserPassState();

    EngineString name;
    ParserRenderState state;
    ShaderTagMap tags;
    int lod;
};

// The defaults of a fresh parse, the fog values naming the global fog properties.
void SetDefaultParserPassState(ParserPassState& state);

// One SetTexture. Combiner words: bits 24-31 scale, 16-23 first source, 8-15 operation,
// 0-7 second source.
struct ParserTextureStage
{
    int textureName = -1;
    int matrixName = -1;
    uint32_t colorCombiner = 0x01010000;  // the texture, scale 1
    uint32_t alphaCombiner = 0x01050004;  // the texture alpha, scale 1
    VectorVal constantColor = VectorVal::Literal(0, 0, 0, 0);
    bool hasConstantColor = false;
};

// ---- Passes, subshaders, shader ---------------------------------------------------------------

enum PassType
{
    kPassNormal = 0,
    kPassUse = 1,
    kPassGrab = 2,
};

class ParserBasePass
{
public:
    explicit ParserBasePass(int passType) : type(passType) {}
    virtual ~ParserBasePass() {}

    int type;
    EngineString name;
};

class ParserPass : public ParserBasePass
{
public:
    explicit ParserPass(const ParserPassState& from);

    ParserRenderState state;
    ShaderTagMap tags;
    int lod;
    std::vector<ParserTextureStage> textureStages;
    std::unique_ptr<ParserProgram> programs[kProgramSlotCount];
};

class ParserUsePass : public ParserBasePass
{
public:
    explicit ParserUsePass(const char* path) : ParserBasePass(kPassUse) { name = path; }
};

class ParserGrabPass : public ParserBasePass
{
public:
    ParserGrabPass() : ParserBasePass(kPassGrab) {}

    EngineString textureName;
    ShaderTagMap tags;
};

struct ParserSubShader
{
    std::vector<std::unique_ptr<ParserBasePass>> passes;
    ShaderTagMap tags;
    int lod = 0;
};

struct ParserShader
{
    PropertyList properties;
    std::vector<std::unique_ptr<ParserSubShader>> subShaders;
    EngineString name;
    EngineString customEditor;
    EngineString fallback;
    std::vector<std::pair<EngineString, EngineString>> dependencies;
    bool fallbackOff = false;
};

// Shader records are made under the shader label; delete them with this.
ParserShader* NewParserShader();
void DeleteParserShader(ParserShader* shader);
struct ParserShaderDeleter
{
    void operator()(ParserShader* shader) const { DeleteParserShader(shader); }
};
typedef std::unique_ptr<ParserShader, ParserShaderDeleter> ParserShaderPtr;

// Whether a sub-program written for the platform string is left out on the program platform:
// true when the platform has a pattern and the string does not contain it. No string (null)
// or a platform without a pattern never skips.
bool IsSubProgramSkipped(int platform, const char* platformString);
} // namespace Tintforge
