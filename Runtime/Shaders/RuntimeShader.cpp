/*
 * Builds a shader's compiled programs and render state from parsed shader source and applies them
 * to the graphics device for each draw. BuildPassProgram compiles the keyword variants into a
 * Program, PassRenderState::SetProgram installs it, and Pass::Apply later picks the variant that
 * fits GlobalKeywordSet, resolves named values through property sheets, and sends programs, fog,
 * material and state objects to the device. Device states are cached per pass under a key that
 * stands for the property values they were made from. Passes are reference-counted and shared
 * between cloned sub-shaders. Grab passes take a separate path that captures the screen into a
 * global texture property.
 */
#include "Runtime/Shaders/RuntimeShader.h"
#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Rendering/Interface/RenderingServices.h"
#include "Runtime/Shaders/Language/ParseTree.h"
#include "Runtime/Shaders/Language/Parser.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Utilities/MurmurHash.h"

// Read at draw time: its mask is the request that ChoosePrograms and ComputeProgramParameterHash
// match against each program's variants.
ShaderKeywordSet GlobalKeywordSet;

namespace Tintforge
{
ShaderDeviceCaps& GetShaderDeviceCaps()
{
    // One mutable object for the process, handed out by reference, so a change to it affects later
    // PassRenderState::IsSupported answers.
    static ShaderDeviceCaps caps;
    return caps;
}

// ---- Referenced properties -------------------------------------------------------------------

static bool IsOrdinaryPropertyName(int name)
{
    // -1 marks "no name". Names with built-in bits are turned away too, so neither
    // ReferencedProperties nor a pass's m_ReferencedNames ever receives one here.
    return name != -1 && (name & kPropertyNameBuiltinMask) == 0;
}

// Keeps names sorted and free of duplicates, and counts a size only the first time its name
// arrives: adding name 7 with 16 and then again with 68 returns true, then false, and raises
// totalSize by 16.
bool ReferencedProperties::Add(int name, int size)
{
    if (!IsOrdinaryPropertyName(name))
        return false;
    auto it = std::lower_bound(names.begin(), names.end(), name);
    if (it != names.end() && *it == name)
        return false;
    names.insert(it, name);
    totalSize += size;
    return true;
}

bool ReferencedProperties::Contains(int name) const
{
    // Relies on the sorted order that Add keeps; a name appended any other way could be missed.
    return std::binary_search(names.begin(), names.end(), name);
}

// ---- Sub-programs and programs -----------------------------------------------------------------

void ShaderPassPrograms::Destroy()
{
    GfxDevice& device = GetGfxDevice();
    if (program != nullptr)
        device.DestroyGpuProgram(program);
    program = nullptr;
    // Several fog slots may point at one block (BuildSubProgram fills every slot with the same
    // one), so a block is destroyed only at the first slot that holds it. With slots A, A, B, the
    // second A is found at j = 0 and skipped.
    for (int i = 0; i < kFogModeCount; i++)
    {
        GpuProgramParameters* block = params[i];
        if (block == nullptr)
            continue;
        bool seen = false;
        for (int j = 0; j < i; j++)
            seen = seen || params[j] == block;
        if (!seen)
            device.DestroyGpuProgramParameters(block);
    }
    // Cleared only after the loop above, whose duplicate test still compares the old pointers. A
    // second Destroy then finds nothing to do.
    for (GpuProgramParameters*& block : params)
        block = nullptr;
}

void DeleteShaderPassPrograms(ShaderPassPrograms* record)
{
    if (record == nullptr)
        return;
    // The device objects go first, while the record still holds the pointers to them.
    record->Destroy();
    delete record;
}

Program::Program() : m_Cache(32)
{
    // The hash table needs its empty key before the first insertion. All ones is reserved for
    // that, which is why LookUpSubProgram doesn't store an answer under it.
    m_Cache.set_empty_key(~uint64_t(0));
}

Program::~Program()
{
    // The program owns its records; pointers handed out by the lookups end here.
    for (ShaderPassPrograms* record : m_SubPrograms)
        DeleteShaderPassPrograms(record);
}

void Program::Release(Program* program)
{
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // The acquire-release order makes other threads' earlier work on the program visible before it
    // is deleted.
    if (program != nullptr && program->m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete program;
}

void Program::Reserve(size_t count)
{
    m_SubPrograms.reserve(count);
    m_KeywordMasks.reserve(count);
}

// Takes ownership of the record: it is either kept or deleted before the call returns, so the
// caller must not use it afterwards unless it knows it was kept. The lookup cache is not cleared
// here, so sub-programs have to be added before the first lookup, as BuildPassProgram does.
void Program::AddSubProgram(ShaderPassPrograms* record, uint64_t keywordMask)
{
    m_Offered = true;
    const bool supported = record->program != nullptr && record->program->IsSupported();
    // Without a renderer no program can prove itself supported, so every record is kept then.
    if (supported || GetGfxDevice().GetRenderer() == kGfxRendererNone)
    {
        // The two lists run in parallel: index i of one belongs to index i of the other, and
        // FindBestSubProgram depends on it.
        m_SubPrograms.push_back(record);
        m_KeywordMasks.push_back(keywordMask);
        return;
    }
    m_Failed = true;
    DeleteShaderPassPrograms(record);
}

// More than a getter: besides joining the source channels of all sub-programs, it sets
// m_UsesShadowKeywords. PassRenderState::SetProgram calls it at installation, which is what gives
// UsesShadowKeywords its answer later.
uint32_t Program::GetChannelMask()
{
    ShaderKeywordSet shadowKeywords;
    shadowKeywords.Enable(ShaderKeywordMap::Create("SHADOWS_DEPTH"));
    shadowKeywords.Enable(ShaderKeywordMap::Create("SHADOWS_SCREEN"));
    shadowKeywords.Enable(ShaderKeywordMap::Create("SHADOWS_CUBE"));
    uint32_t mask = 0;
    for (size_t i = 0; i < m_SubPrograms.size(); i++)
    {
        if ((m_KeywordMasks[i] & shadowKeywords.GetMask()) != 0)
            m_UsesShadowKeywords = true;
        mask |= m_SubPrograms[i]->channelAssigns.GetSourceMap();
    }
    return mask;
}

// Picks the variant closest to the requested keywords, or null when there are no sub-programs. A
// variant need not match exactly, so a request with unknown keywords still gets an answer.
ShaderPassPrograms* Program::FindBestSubProgram(uint64_t request) const
{
    ShaderPassPrograms* best = nullptr;
    int bestScore = INT_MIN;
    for (size_t i = 0; i < m_SubPrograms.size(); i++)
    {
        const uint64_t mask = m_KeywordMasks[i];
        // Each requested keyword the variant has adds 1, and each keyword it has beyond the
        // request costs 16. For request 011, mask 001 scores 1, mask 011 scores 2, and mask 111
        // scores 2 - 16 = -14, so 011 wins.
        const int score = std::popcount(request & mask) - 16 * std::popcount(mask & ~request);
        // The strict comparison lets the earlier sub-program win a tie, so the order of
        // AddSubProgram calls matters.
        if (best == nullptr || score > bestScore)
        {
            best = m_SubPrograms[i];
            bestScore = score;
        }
    }
    return best;
}

ShaderPassPrograms* Program::LookUpSubProgram(uint64_t request)
{
    // A stored answer may be null, for a program without sub-programs; it still counts as a hit.
    auto found = m_Cache.find(request);
    if (found != m_Cache.end())
    {
        // The last request and its answer are remembered on a hit only. The first lookup of a
        // request fills the table, and the second one fills these fields.
        m_HasLastRequest = true;
        m_LastRequest = request;
        m_LastAnswer = found->second;
        return found->second;
    }
    ShaderPassPrograms* best = FindBestSubProgram(request);
    // All ones is the table's empty key: a request of every keyword is never cached.
    if (request != ~uint64_t(0))
        m_Cache[request] = best;
    return best;
}

static int RoundUp16(int size)
{
    // Works because 16 is a power of two: 20 becomes 35 and then 32 once the low four bits are
    // cleared, while 16 becomes 31 and goes back to 16.
    return (size + 15) & ~15;
}

// Compiles one variant and describes its parameters. A record always comes back, even when
// compilation failed and its program is null; the caller tests that and owns the record. Every
// parameter name is also noted in referenced, which ignores built-in and repeated names.
ShaderPassPrograms* BuildSubProgram(const ParserSubProgram& parsed, ShaderErrors& errors, ReferencedProperties& referenced)
{
    GfxDevice& device = GetGfxDevice();
    ShaderPassPrograms* record = new ShaderPassPrograms();
    CreateGpuProgramOutput output;
    record->program = device.CreateGpuProgram(parsed.text.c_str(), output);

    // The record takes over the device's block, or gets an empty one, so block is never null
    // below. Clearing output.params leaves the record as the holder.
    GpuProgramParameters* block = output.params != nullptr ? output.params : new GpuProgramParameters();
    output.params = nullptr;
    // One block serves all fog modes; ShaderPassPrograms::Destroy allows for this sharing.
    for (GpuProgramParameters*& slot : record->params)
        slot = block;
    if (output.channelAssigns != nullptr)
        record->channelAssigns = *output.channelAssigns;
    // Compile messages are passed on, but the record is still completed.
    for (const GpuProgramError& error : output.errors)
        errors.AddError(error.message.c_str(), error.line, false, true);

    // The device's own channel assignments win. The parsed ones are used only when the device gave
    // none.
    if (record->channelAssigns.GetTargetMap() == 0 && record->channelAssigns.GetSourceMap() == 0)
    {
        for (int target = 0; target < kChannelTargetCount; target++)
        {
            // A negative source means that the target is not fed by any channel.
            if (parsed.channels.sources[target] >= 0)
                record->channelAssigns.Bind(parsed.channels.sources[target], target);
        }
        // When neither the device nor the source text names a channel, the vertex channel is still
        // bound, so the assignments never stay empty.
        if (record->channelAssigns.GetTargetMap() == 0 && record->channelAssigns.GetSourceMap() == 0)
            record->channelAssigns.Bind(kShaderChannelVertex, 1);
    }

    for (const VectorParam& p : parsed.vectorParams)
    {
        // The -1 marks a parameter that lies outside any constant buffer; those inside one pass
        // the buffer's index instead.
        block->AddVectorParam(p.name.c_str(), p.index, p.type, p.dim, -1, nullptr);
        referenced.Add(FastPropertyName().Init(p.name.c_str()), 16);
    }
    for (const MatrixParam& p : parsed.matrixParams)
    {
        block->AddMatrixParam(p.name.c_str(), p.index, p.type, p.rows, 4, -1, nullptr);
        referenced.Add(FastPropertyName().Init(p.name.c_str()), 68);
    }
    for (const ConstantBuffer& cb : parsed.constantBuffers)
    {
        // The rounded size goes to both the block and the device, so the two agree on how large
        // the buffer is. A declared size of 20 becomes 32 in both.
        const int size = RoundUp16(cb.size);
        const int cbIndex = block->AddConstantBuffer(cb.name.c_str(), size);
        device.AddConstantBuffer(FastPropertyName().Init(cb.name.c_str()), size);
        for (const VectorParam& p : cb.vectorParams)
        {
            block->AddVectorParam(p.name.c_str(), p.index, p.type, p.dim, cbIndex, nullptr);
            referenced.Add(FastPropertyName().Init(p.name.c_str()), 16);
        }
        for (const MatrixParam& p : cb.matrixParams)
        {
            block->AddMatrixParam(p.name.c_str(), p.index, p.type, p.rows, 4, cbIndex, nullptr);
            referenced.Add(FastPropertyName().Init(p.name.c_str()), 68);
        }
    }
    // Comes after the vectors, matrices and constant buffers and before the textures and buffers;
    // a new value parameter belongs above this call.
    block->MakeReady();
    for (const TextureParam& p : parsed.textureParams)
    {
        block->AddTextureParam(p.index, p.samplerIndex, p.name.c_str(), p.dim, nullptr);
        referenced.Add(FastPropertyName().Init(p.name.c_str()), 88);
    }
    for (const BufferParam& p : parsed.bufferParams)
    {
        block->AddBufferParam(p.index, p.name.c_str(), nullptr);
        referenced.Add(FastPropertyName().Init(p.name.c_str()), 8);
    }
    return record;
}

// Compiles the variants that fit the renderer and keeps, for each keyword set, the supported ones.
// Unsupported ones are offered only when a set has nothing better, so that Program::AddSubProgram
// can record the failure. SetProgram takes a reference of its own on the result.
Program* BuildPassProgram(const ParserProgram& parsed, int programType, int gpuProgramID, ShaderErrors& errors,
                          ReferencedProperties& referenced)
{
    ShaderKeywordSet nativeShadows;
    nativeShadows.Enable(ShaderKeywordMap::Create("SHADOWS_NATIVE"));
    GfxDevice& device = GetGfxDevice();
    const int renderer = device.GetRenderer();

    struct Filed
    {
        std::vector<ShaderPassPrograms*> valid, invalid;
    };
    // Entry i of keywordSets names the group in filed[i]. The linear search keeps groups in order
    // of first appearance, which later decides ties in FindBestSubProgram.
    std::vector<uint64_t> keywordSets;
    std::vector<Filed> filed;
    for (const auto& sub : parsed.subPrograms)
    {
        const uint64_t mask = sub->keywords.GetMask();
        size_t index = 0;
        while (index < keywordSets.size() && keywordSets[index] != mask)
            index++;
        // The group is made before the tests below may skip the variant. A group whose variants
        // are all skipped stays empty and offers nothing.
        if (index == keywordSets.size())
        {
            keywordSets.push_back(mask);
            filed.emplace_back();
        }
        // Variants for native shadow maps are left out where the device lacks them, except without
        // a renderer, where they are kept.
        if (renderer != kGfxRendererNone && !GetGraphicsCaps().hasNativeShadowMap && (mask & nativeShadows.GetMask()) != 0)
            continue;
        if (!IsProgramTextSupported(sub->text.c_str(), renderer))
            continue;
        ShaderPassPrograms* record = BuildSubProgram(*sub, errors, referenced);
        const bool valid = record->program != nullptr && record->program->IsSupported();
        (valid ? filed[index].valid : filed[index].invalid).push_back(record);
    }

    std::vector<std::pair<ShaderPassPrograms*, uint64_t>> offered;
    for (size_t i = 0; i < filed.size(); i++)
    {
        // With valid {A} and invalid {B}, A is offered and B deleted. With no valid record, B is
        // offered, and drop is then the empty valid list, so nothing is deleted.
        std::vector<ShaderPassPrograms*>& take = filed[i].valid.empty() ? filed[i].invalid : filed[i].valid;
        std::vector<ShaderPassPrograms*>& drop = filed[i].valid.empty() ? filed[i].valid : filed[i].invalid;
        for (ShaderPassPrograms* record : take)
            offered.emplace_back(record, keywordSets[i]);
        for (ShaderPassPrograms* record : drop)
            DeleteShaderPassPrograms(record);
    }
    Program* program = new Program();
    program->Reserve(offered.size());
    program->SetGpuProgramID(gpuProgramID);
    program->SetProgramType(programType);
    // Ownership of each record passes to the program here, including those it rejects and deletes.
    for (auto& entry : offered)
        program->AddSubProgram(entry.first, entry.second);
    return program;
}

// ---- Render state ------------------------------------------------------------------------------

int FloatToInt(float value)
{
    // Converting NaN or an out-of-range float to int is undefined in C++, so those cases are
    // answered before the cast. In-range values are cut toward zero: 2.9 gives 2 and -2.9 gives
    // -2.
    if (std::isnan(value))
        return 0;
    // The literal rounds to 2147483648 as a float, one more than INT_MAX, so this catches exactly
    // the values that don't fit. The next smaller float, 2147483520, converts normally.
    if (value >= 2147483647.0f)
        return INT_MAX;
    if (value <= -2147483648.0f)
        return INT_MIN;
    return int(value);
}

// Clamps a property value into a valid code range, since a material may hold any number: with
// maxValue 10, 12.7 gives 10, -3 gives 0, and NaN gives 0.
int FloatToCode(float value, int maxValue)
{
    const int v = FloatToInt(value);
    return v < 0 ? 0 : (v > maxValue ? maxValue : v);
}

static float EvalNamedFloat(const FloatVal& v, const PropertySheet* sheet)
{
    int source = 0;
    const float* value = PropertySheet::FindFloat(sheet, v.nameID, source);
    // A name found at no level counts as 0, so evaluation cannot fail.
    return value != nullptr ? *value : 0.0f;
}

static inline float EvalFloat(const FloatVal& v, const PropertySheet* sheet)
{
    // A name ID of -1 marks a literal, which needs no sheet.
    return v.nameID == -1 ? v.val : EvalNamedFloat(v, sheet);
}

static void EvalVectorLookedUp(const VectorVal& v, const PropertySheet* sheet, float out[4]);

// Writes the four values; most material colours are literals and need no lookup (-1 is all
// ones, so the four names and the vector's are all -1 exactly when their AND is).
static inline __attribute__((always_inline)) void EvalVectorInto(const VectorVal& v, const PropertySheet* sheet, float out[4])
{
    if ((v.nameID & v.val[0].nameID & v.val[1].nameID & v.val[2].nameID & v.val[3].nameID) == -1)
    {
        for (int i = 0; i < 4; i++)
            out[i] = v.val[i].val;
        return;
    }
    EvalVectorLookedUp(v, sheet, out);
}

static void EvalVectorLookedUp(const VectorVal& v, const PropertySheet* sheet, float out[4])
{
    // A name for the whole vector takes precedence over names on its components. If it is found
    // nowhere, the result is four zeros.
    if (v.nameID != -1)
    {
        int source = 0;
        const Vector4f* value = PropertySheet::FindVector(sheet, v.nameID, source);
        const Vector4f found = value != nullptr ? *value : Vector4f(0, 0, 0, 0);
        out[0] = found.x;
        out[1] = found.y;
        out[2] = found.z;
        out[3] = found.w;
        return;
    }
    // Here each component decides for itself, so literals and named floats can be mixed in one
    // vector.
    for (int i = 0; i < 4; i++)
        out[i] = EvalFloat(v.val[i], sheet);
}

static Vector4f EvalVector(const VectorVal& v, const PropertySheet* sheet)
{
    float values[4];
    EvalVectorInto(v, sheet, values);
    return Vector4f(values[0], values[1], values[2], values[3]);
}

// Sets the blend and stencil defaults. The stencil ones must agree with IsStencilBlockDefault,
// since that is how a pass that sets no stencil leaves the test disabled.
PassRenderState::PassRenderState()
{
    for (FloatVal& v : blend)
        v = FloatVal::Literal(0);
    for (FloatVal& v : stencil)
        v = FloatVal::Literal(0);
    stencil[kStencilReadMask] = FloatVal::Literal(255);
    stencil[kStencilWriteMask] = FloatVal::Literal(255);
    for (int block : {kStencilGeneral, kStencilFront, kStencilBack})
        stencil[block + kStencilComp] = FloatVal::Literal(8);
}

PassRenderState::~PassRenderState()
{
    ReleasePrograms();
}

// Installs a program for one stage and returns the channels it reads, or 0 when nothing was
// installed. The pass takes its own reference, so the caller keeps the one it had.
uint32_t PassRenderState::SetProgram(int stage, Program* program)
{
    if (program == nullptr || stage < 0 || stage >= kShaderProgramStageCount)
        return 0;
    // An unusable program marks the whole pass unsupported, and a program already installed for
    // the stage stays in place.
    if (!program->IsUsable())
    {
        m_ProgramsUnsupported = true;
        return 0;
    }
    Program::Release(m_Programs[stage]);
    program->AddRef();
    m_Programs[stage] = program;
    // A bit is set exactly where m_Programs holds a program. ChoosePrograms follows the bits
    // without testing the pointers, so both must change together.
    m_ProgramStages |= 1u << stage;
    return program->GetChannelMask();
}

// Clears the pointers along with the stage bits, so it may run again, as it does when the
// destructor follows ReleaseDeviceResources.
void PassRenderState::ReleasePrograms()
{
    for (Program*& program : m_Programs)
    {
        Program::Release(program);
        program = nullptr;
    }
    m_ProgramStages = 0;
}

bool PassRenderState::UsesShadowKeywords() const
{
    for (Program* program : m_Programs)
        if (program != nullptr && program->UsesShadowKeywords())
            return true;
    return false;
}

// Resolves the blend values against the sheet and clamps each to its highest code. The alpha
// test's function belongs to this state, but its reference value doesn't: Apply sends that with
// each draw, so changing it needs no new state object.
void PassRenderState::EvaluateBlend(const PropertySheet* sheet, GfxBlendState& out) const
{
    out.srcBlend = FloatToCode(EvalFloat(blend[kBlendSrc], sheet), 10);
    out.dstBlend = FloatToCode(EvalFloat(blend[kBlendDst], sheet), 10);
    out.srcBlendAlpha = FloatToCode(EvalFloat(blend[kBlendSrcAlpha], sheet), 10);
    out.dstBlendAlpha = FloatToCode(EvalFloat(blend[kBlendDstAlpha], sheet), 10);
    out.blendOp = FloatToCode(EvalFloat(blend[kBlendOp], sheet), 20);
    out.blendOpAlpha = FloatToCode(EvalFloat(blend[kBlendOpAlpha], sheet), 20);
    out.renderTargetWriteMask = FloatToCode(EvalFloat(blend[kColorMask], sheet), 15);
    out.alphaTest = FloatToCode(EvalFloat(blend[kAlphaTestFunc], sheet), 8);
    out.alphaToMask = EvalFloat(blend[kAlphaToMask], sheet) != 0.0f;
}

void PassRenderState::EvaluateDepth(const PropertySheet* sheet, GfxDepthState& out) const
{
    out.depthWrite = EvalFloat(depthWrite, sheet) != 0.0f;
    out.depthFunc = FloatToCode(EvalFloat(depthFunc, sheet), 8);
}

void PassRenderState::EvaluateRaster(const PropertySheet* sheet, GfxRasterState& out) const
{
    // EvaluateStencil needs this evaluated cull mode, so raster state has to be resolved before
    // stencil state.
    out.cullMode = FloatToCode(EvalFloat(cullMode, sheet), 2);
    out.depthBias = FloatToInt(EvalFloat(depthBias, sheet));
    out.slopeScaledDepthBias = EvalFloat(slopeDepthBias, sheet);
}

static bool IsStencilBlockDefault(const FloatVal* block)
{
    // These are the values the constructor gives each block; a change there must be repeated here.
    return block[0] == FloatVal::Literal(8) && block[1] == FloatVal::Literal(0) && block[2] == FloatVal::Literal(0) &&
           block[3] == FloatVal::Literal(0);
}

// Resolves the front and back stencil settings. A general block that was set replaces the specific
// blocks according to the cull mode, and a side left at its defaults keeps the values of a fresh
// GfxStencilState.
void PassRenderState::EvaluateStencil(const PropertySheet* sheet, int cull, GfxStencilState& out) const
{
    out = GfxStencilState();
    // Masks keep their low eight bits rather than being clamped: 255 stays 255, 256 becomes 0, and
    // -1 becomes 255.
    out.readMask = uint8_t(FloatToInt(EvalFloat(stencil[kStencilReadMask], sheet)) & 0xFF);
    out.writeMask = uint8_t(FloatToInt(EvalFloat(stencil[kStencilWriteMask], sheet)) & 0xFF);
    const FloatVal* general = &stencil[kStencilGeneral];
    const FloatVal* front = &stencil[kStencilFront];
    const FloatVal* back = &stencil[kStencilBack];
    const FloatVal* frontBlock = front;
    const FloatVal* backBlock = back;
    // With culling off the general block serves both sides, with cull mode 1 the back, and with
    // mode 2 the front. In mode 2, for example, the back side still uses its own block.
    if (!IsStencilBlockDefault(general))
    {
        if (cull == kCullOff)
            frontBlock = backBlock = general;
        else if (cull == 1)
            backBlock = general;
        else
            frontBlock = general;
    }
    if (!IsStencilBlockDefault(frontBlock))
    {
        out.stencilFuncFront = FloatToCode(EvalFloat(frontBlock[kStencilComp], sheet), 8);
        out.stencilPassOpFront = FloatToCode(EvalFloat(frontBlock[kStencilPass], sheet), 7);
        out.stencilFailOpFront = FloatToCode(EvalFloat(frontBlock[kStencilFail], sheet), 7);
        out.stencilZFailOpFront = FloatToCode(EvalFloat(frontBlock[kStencilZFail], sheet), 7);
        // One side with settings of its own is enough to enable stencil; if both are at their
        // defaults, the enable flag is not touched.
        out.stencilEnable = 1;
    }
    if (!IsStencilBlockDefault(backBlock))
    {
        out.stencilFuncBack = FloatToCode(EvalFloat(backBlock[kStencilComp], sheet), 8);
        out.stencilPassOpBack = FloatToCode(EvalFloat(backBlock[kStencilPass], sheet), 7);
        out.stencilFailOpBack = FloatToCode(EvalFloat(backBlock[kStencilFail], sheet), 7);
        out.stencilZFailOpBack = FloatToCode(EvalFloat(backBlock[kStencilZFail], sheet), 7);
        out.stencilEnable = 1;
    }
}

// Returns the state objects filed under key, creating them on first request. The sheet is read
// only at creation, so the key must change whenever a referenced value does, or old states come
// back. The reference may dangle after the next insertion, because the array can move.
const DeviceStateSet& PassRenderState::GetOrCreateDeviceStates(int32_t key, const PropertySheet* sheet)
{
    for (size_t i = 0; i < m_StateCache.size(); i++)
        if (m_StateCache[i].key == key)
            return m_StateCache[i];
    GfxBlendState blendState;
    GfxDepthState depthState;
    GfxRasterState rasterState;
    GfxStencilState stencilState;
    EvaluateBlend(sheet, blendState);
    EvaluateDepth(sheet, depthState);
    EvaluateRaster(sheet, rasterState);
    // Takes the cull mode that EvaluateRaster has just written.
    EvaluateStencil(sheet, rasterState.cullMode, stencilState);
    GfxDevice& device = GetGfxDevice();
    DeviceStateSet entry;
    entry.key = key;
    entry.blend = device.CreateBlendState(blendState);
    entry.depth = device.CreateDepthState(depthState);
    entry.raster = device.CreateRasterState(rasterState);
    entry.stencil = device.CreateStencilState(stencilState);
    // Capacity grows 1, 2, 4, 8, so a pass with one set of states holds room for just one.
    if (m_StateCache.size() == m_StateCache.capacity())
        m_StateCache.reserve(m_StateCache.capacity() == 0 ? 1 : m_StateCache.capacity() * 2);
    m_StateCache.push_back(entry);
    return m_StateCache[m_StateCache.size() - 1];
}

// Lists the property names that the cached states depend on and merges them into the shader's
// list. It also finds out whether a name is missing from the shader's default floats, in which
// case Apply computes its own key for every draw. The order of m_ReferencedNames matters, as the
// hash runs over the values in that order.
void PassRenderState::CollectPropertyReferences(const PropertySheet* defaultSheet, std::vector<int>& shaderNames)
{
    m_ReferencedNames.clear();
    m_UndeclaredReference = false;
    // Together with the stencil array, these are the values the Evaluate methods read. A value
    // newly added to one of those must be listed here too, or a change to it won't reach the key.
    // Colours and the alpha and stencil references are absent because Apply sends them with each
    // draw.
    const FloatVal* visit[] = {
        &blend[kAlphaTestFunc], &blend[kBlendSrc], &blend[kBlendDst], &blend[kBlendSrcAlpha], &blend[kBlendDstAlpha],
        &blend[kColorMask], &blend[kAlphaToMask], &blend[kBlendOp], &blend[kBlendOpAlpha], &depthWrite, &depthFunc,
        &cullMode, &depthBias, &slopeDepthBias,
    };
    auto note = [&](const FloatVal& v) {
        if (!IsOrdinaryPropertyName(v.nameID))
            return;
        if (std::find(m_ReferencedNames.begin(), m_ReferencedNames.end(), v.nameID) == m_ReferencedNames.end())
            m_ReferencedNames.push_back(v.nameID);
        // Built-in names have already returned above, so they never set this flag.
        if (defaultSheet == nullptr || defaultSheet->GetFloats().Find(v.nameID) == nullptr)
            m_UndeclaredReference = true;
    };
    for (const FloatVal* v : visit)
        note(*v);
    for (const FloatVal& v : stencil)
        note(v);
    // The shader's list is shared between passes, so a name is added only if no earlier pass
    // brought it.
    for (int name : m_ReferencedNames)
        if (std::find(shaderNames.begin(), shaderNames.end(), name) == shaderNames.end())
            shaderNames.push_back(name);
}

// Tells whether the device can draw this pass, judging by its programs and then by the blend
// features it needs.
bool PassRenderState::IsSupported() const
{
    if (m_ProgramsUnsupported)
        return false;
    GfxBlendState b;
    // The first cached states stand for the pass. Without any, the values are resolved with no
    // sheet, so names are looked up only in the global sheet and the built-ins.
    if (!m_StateCache.empty())
        b = m_StateCache[0].blend->sourceState;
    else
        EvaluateBlend(nullptr, b);
    const ShaderDeviceCaps& caps = GetShaderDeviceCaps();
    if ((b.srcBlend == 3 || b.srcBlend == 6 || b.dstBlend == 2 || b.dstBlend == 4) && !caps.hasBlendSrcDstColor)
        return false;
    // Alpha settings that equal the colour settings need no separate alpha support.
    if (!caps.hasSeparateAlphaBlend &&
        (b.srcBlendAlpha != b.srcBlend || b.dstBlendAlpha != b.dstBlend || b.blendOpAlpha != b.blendOp))
        return false;
    // Operation 0 needs no capability; 1 and 2, 3 and 4, and 5 upward each depend on one.
    for (int op : {b.blendOp, b.blendOpAlpha})
    {
        if ((op == 1 || op == 2) && !caps.hasBlendSubtract)
            return false;
        if ((op == 3 || op == 4) && !GetGraphicsCaps().hasBlendMinMax)
            return false;
        if (op >= 5 && !caps.hasBlendLogicOps)
            return false;
    }
    return true;
}

namespace
{
// Which names the values a draw hands the device read.
struct PassDrawValueNames
{
    bool named = false;
    bool builtin = false;
    void Note(int name)
    {
        if (name == -1)
            return;
        named = true;
        // -1 has already returned, so a name that isn't ordinary can only be a built-in one.
        builtin = builtin || !IsOrdinaryPropertyName(name);
    }
    void Note(const FloatVal& v) { Note(v.nameID); }
    void Note(const VectorVal& v)
    {
        Note(v.nameID);
        for (const FloatVal& component : v.val)
            Note(component);
    }
};
} // namespace

// The sheets a pass's values and a program's kept values are read from, as the device's
// valueStamps hook gives them.
static inline void GetSheetStamps(const PropertySheet* sheet, uint64_t out[4])
{
    // Identity and version together reveal both a different sheet and a write to the same one. A
    // missing sheet is stamped 0, 0.
    const PropertySheet* global = GetGlobalPropertySheetPtr();
    out[0] = sheet != nullptr ? sheet->GetIdentity() : 0;
    out[1] = sheet != nullptr ? sheet->GetVersion() : 0;
    out[2] = global != nullptr ? global->GetIdentity() : 0;
    out[3] = global != nullptr ? global->GetVersion() : 0;
}

// Out of line: once per pass, then once per change of the sheets.
__attribute__((noinline)) const PassRenderState::DrawValues& PassRenderState::EvaluateDrawValues(const PropertySheet* sheet,
                                                                                                const uint64_t stamps[4])
{
    // The kind is worked out once and then kept, so names in these values should be settled before
    // the first draw.
    if (m_DrawValuesKind == kDrawValuesUnknown)
    {
        PassDrawValueNames names;
        for (const VectorVal* v : {&ambient, &diffuse, &specular, &emission, &color})
            names.Note(*v);
        for (const FloatVal* v : {&shininess, &alphaTestRef, &stencilRef})
            names.Note(*v);
        // A single built-in name decides the kind, even beside sheet names or literals.
        m_DrawValuesKind = names.builtin ? kDrawValuesBuiltin : (names.named ? kDrawValuesFromSheets : kDrawValuesLiteral);
    }
    DrawValues& values = m_DrawValues;
    EvalVectorInto(ambient, sheet, values.ambient);
    EvalVectorInto(diffuse, sheet, values.diffuse);
    EvalVectorInto(specular, sheet, values.specular);
    EvalVectorInto(emission, sheet, values.emission);
    EvalVectorInto(color, sheet, values.color);
    values.shininess = EvalFloat(shininess, sheet);
    values.alphaRef = EvalFloat(alphaTestRef, sheet);
    values.stencilRef = FloatToInt(EvalFloat(stencilRef, sheet));
    // The stamps are stored with the values they produced; GetDrawValues compares against them at
    // the next draw.
    std::memcpy(values.stamps, stamps, sizeof(values.stamps));
    // Built-in values can change without any sheet's version changing, so the stamps can't vouch
    // for them, and they are evaluated again for each draw.
    m_DrawValuesValid = m_DrawValuesKind != kDrawValuesBuiltin;
    return values;
}

__attribute__((always_inline)) inline const PassRenderState::DrawValues& PassRenderState::GetDrawValues(const PropertySheet* sheet,
                                                                                                       const uint64_t stamps[4])
{
    const DrawValues& kept = m_DrawValues;
    // Literal values hold whatever the sheets contain. Other kept values hold only while all four
    // stamps match, so a write to either the pass's sheet or the global one causes a new
    // evaluation.
    if (m_DrawValuesValid &&
        (m_DrawValuesKind == kDrawValuesLiteral || (kept.stamps[0] == stamps[0] && kept.stamps[1] == stamps[1] &&
                                                    kept.stamps[2] == stamps[2] && kept.stamps[3] == stamps[3])))
        return kept;
    return EvaluateDrawValues(sheet, stamps);
}

// A GLSL ES fragment program without a vertex program cannot be drawn: the error shader's
// programs stand in, and the shader is scheduled for replacement. Out of line: rare.
static __attribute__((noinline)) void ChooseErrorPrograms(Shader* shader, GpuProgramStage* out[kShaderProgramStageCount])
{
    // Without an error shader there is nothing to replace the programs with.
    Shader* errorShader = Shader::GetErrorShader();
    ParsedShader* errorForm = errorShader != nullptr ? errorShader->GetParsedForm() : nullptr;
    // Returning here leaves the stages as they were chosen.
    if (errorForm == nullptr || errorForm->GetSubShaderCount() == 0 || errorForm->GetActiveSubShader().GetPassCount() == 0)
        return;
    Pass* errorPass = errorForm->GetActiveSubShader().GetPass(0);
    for (int i = 0; i < kShaderProgramStageCount; i++)
    {
        Program* p = errorPass->state.GetProgram(i);
        // Takes the error program's first variant without matching keywords; a stage the error
        // pass lacks becomes null.
        out[i] = p != nullptr && p->GetSubProgramCount() > 0 ? p->GetSubProgramAt(0) : nullptr;
    }
    Shader::ScheduleErrorReplacement(shader != nullptr ? shader->GetInstanceID() : 0);
}

// Inlined into Apply, once per draw. The stages are written one pointer at a time and read
// the same way: a copy of the array by wider moves right after would wait on those stores.
__attribute__((always_inline)) inline ShaderPassPrograms* PassRenderState::ChoosePrograms(Shader* shader,
                                                                                      GpuProgramStage* out[kShaderProgramStageCount])
{
    const uint64_t keywords = GlobalKeywordSet.GetMask();
    // Most passes have two stages of six: only those are asked.
    for (int i = 0; i < kShaderProgramStageCount; i++)
        out[i] = nullptr;
    // Clearing the lowest set bit each round visits only the installed stages. For bits 100010,
    // the loop handles stage 1, then stage 5, and ends.
    for (uint32_t stages = m_ProgramStages; stages != 0; stages &= stages - 1)
    {
        const int i = __builtin_ctz(stages);
        out[i] = m_Programs[i]->GetSubProgram(keywords);
    }
    GpuProgramStage* fragment = out[kShaderFragment];
    if (out[kShaderVertex] == nullptr && fragment != nullptr && fragment->program != nullptr &&
        fragment->program->GetType() == kShaderProgramGLSLES)
        ChooseErrorPrograms(shader, out);
    // Every stage pointer here came from a ShaderPassPrograms, whether from the pass or from the
    // error shader, so the downcast holds.
    return static_cast<ShaderPassPrograms*>(out[kShaderVertex]);
}

// Inlined into Pass::Apply, its one caller.
__attribute__((always_inline)) inline const ChannelAssigns* PassRenderState::Apply(GfxDevice& device, int32_t key, const PropertySheet* sheet,
                                                                                    Shader* shader)
{
    // A recording device is given the unresolved values and the sheet, while any other device gets
    // finished numbers. Each value below has to be handled on both paths.
    const bool recording = device.IsRecording();

    // -1 means the pass doesn't choose a fog mode and follows the scene's.
    const int mode = fogMode == -1 ? GetSceneFogMode() : fogMode;
    if (mode != kFogDisabled)
    {
        if (recording)
            device.RecordEnableFog(mode, fogColor, fogStart, fogEnd, fogDensity, sheet);
        else
        {
            GfxFogParams fog;
            fog.mode = mode;
            const Vector4f c = EvalVector(fogColor, sheet);
            fog.color = ColorRGBA(c.x, c.y, c.z, c.w);
            fog.start = EvalFloat(fogStart, sheet);
            fog.end = EvalFloat(fogEnd, sheet);
            fog.density = EvalFloat(fogDensity, sheet);
            device.EnableFog(fog);
        }
    }
    else
        device.DisableFog();

    uint64_t stamps[4];
    // Taken once, so the program parameters and the fixed-function values are checked against the
    // same sheet versions.
    GetSheetStamps(sheet, stamps);
    GpuProgramStage* stages[kShaderProgramStageCount];
    ShaderPassPrograms* vertex = ChoosePrograms(shader, stages);
    GraphicsHelper::SetShaders(device, stages, sheet, stamps);

    // Recording devices evaluate the values themselves (and note them for patching).
    const DrawValues* values = recording ? nullptr : &GetDrawValues(sheet, stamps);
    device.SetFFLighting(lighting, separateSpecular, colorMaterial);
    if (lighting || m_Programs[kShaderVertex] != nullptr)
    {
        if (recording)
            device.RecordSetMaterial(ambient, diffuse, specular, emission, shininess, sheet);
        else
            device.SetMaterial(values->ambient, values->diffuse, values->specular, values->emission, values->shininess);
    }
    if (recording)
        device.RecordSetColor(color, sheet);
    else
        device.SetColor(values->color);

    // The caller's key can't be relied on when a name is missing from the shader's defaults. The
    // key is then hashed from the values this draw sees, and each new combination adds a set of
    // states to the cache.
    if (m_UndeclaredReference)
    {
        key = int32_t(ComputePropertyValueHash(m_ReferencedNames.data(), m_ReferencedNames.size(), sheet));
        GetOrCreateDeviceStates(key, sheet);
    }
    if (m_StateCache.empty())
        GetOrCreateDeviceStates(key, sheet);
    // Starts at the first set, which is used if the key isn't in the cache. In a non-empty cache
    // only the undeclared case above creates a missing set, so PrepareStateCaches has to be run
    // for a new state key beforehand.
    const DeviceStateSet* entry = &m_StateCache[0];
    for (size_t i = 0; i < m_StateCache.size(); i++)
    {
        if (m_StateCache[i].key == key)
        {
            entry = &m_StateCache[i];
            break;
        }
    }
    if (recording)
        device.RecordSetBlendState(entry->blend, alphaTestRef, sheet);
    else
        device.SetBlendState(entry->blend, values->alphaRef);
    device.SetDepthState(entry->depth);
    device.SetRasterState(entry->raster);
    // values is null while recording, so the stencil reference is evaluated directly on that path.
    if (IsStencilSwitchOn())
        device.SetStencilState(entry->stencil, recording ? FloatToInt(EvalFloat(stencilRef, sheet)) : values->stencilRef);
    // Null tells Pass::Apply to fall back to the pass's own channels. Otherwise the pointer leads
    // into the sub-program and lasts no longer than it does.
    return vertex != nullptr ? &vertex->channelAssigns : nullptr;
}

// ---- Containers --------------------------------------------------------------------------------

Pass::Pass(int passKind) : kind(passKind) {}

Pass::~Pass()
{
    // A shader unloaded after the device went (at shut-down) has nothing left to delete there.
    if (textureCombiners != nullptr && IsGfxDevice())
        GetGfxDevice().DeleteTextureCombiners(textureCombiners);
}

void Pass::Release()
{
    // Sub-shaders share passes through this count. The pass may be gone after the call, so the
    // caller must drop its pointer.
    if (--m_RefCount == 0)
        delete this;
}

bool Pass::HasLightMode(const char* lightModeName) const
{
    auto it = tags.find(GetShaderTagLightModeID());
    // Tag names and values are both stored as IDs, so the wanted mode is turned into an ID before
    // comparing.
    return it != tags.end() && it->second == GetShaderTagID(lightModeName);
}

SubShader::~SubShader()
{
    for (Pass* pass : passes)
        pass->Release();
}

// The clone shares the source's passes and takes a reference to each, so a change to a pass's
// state shows in both sub-shaders. The list itself is separate, and passes can be inserted into
// one without affecting the other.
SubShader* SubShader::Clone(const SubShader& source)
{
    SubShader* clone = new SubShader();
    clone->passes = source.passes;
    for (Pass* pass : clone->passes)
        pass->Retain();
    // Every copied pass becomes visible in the clone, even those beyond the source's own visible
    // count.
    clone->visiblePassCount = int(source.passes.size());
    clone->tags = source.tags;
    clone->channelMask = source.channelMask;
    clone->lod = source.lod;
    clone->castsShadows = source.castsShadows;
    clone->shadowCasterPass = source.shadowCasterPass;
    clone->shadowCollectorPass = source.shadowCollectorPass;
    return clone;
}

// Puts a shared pass first. Visible passes are the leading ones in the list, so the count must
// grow with the insertion, or the last visible pass would drop out. Indices of existing passes
// shift by one.
void SubShader::InsertDefaultPass(Pass* pass)
{
    pass->Retain();
    passes.insert(passes.begin(), pass);
    visiblePassCount++;
}

// Appends every pass with this name, not just the first, and takes a reference for each; whoever
// owns the list must release them.
void SubShader::AppendPassesNamed(const char* passName, std::vector<Pass*>& list) const
{
    for (Pass* pass : passes)
    {
        if (pass->name == passName)
        {
            pass->Retain();
            list.push_back(pass);
        }
    }
}

void SubShader::ReleaseDeviceResources()
{
    for (Pass* pass : passes)
    {
        // Passes are shared, so clones that hold the same pass lose its programs as well.
        pass->state.ReleasePrograms();
        if (pass->textureCombiners != nullptr)
            GetGfxDevice().DeleteTextureCombiners(pass->textureCombiners);
    }
}

ParsedShader::ParsedShader() {}

ParsedShader::~ParsedShader()
{
    for (SubShader* sub : subShaders)
        delete sub;
    // The label must be the one the sheet was allocated under, so defaultProperties has to be
    // created with kMemShader.
    if (defaultProperties != nullptr)
        PropertySheet::Release(defaultProperties, kMemShader);
}

// Looks in the active sub-shader alone, or else takes the first sub-shader that has the tag. -1
// means not found, and also that there is no valid active sub-shader.
int ParsedShader::GetTag(int nameID, bool activeOnly) const
{
    if (activeOnly)
    {
        if (activeSubShader < 0 || activeSubShader >= GetSubShaderCount())
            return -1;
        auto it = subShaders[size_t(activeSubShader)]->tags.find(nameID);
        return it != subShaders[size_t(activeSubShader)]->tags.end() ? it->second : -1;
    }
    for (SubShader* sub : subShaders)
    {
        auto it = sub->tags.find(nameID);
        if (it != sub->tags.end())
            return it->second;
    }
    return -1;
}

int ParsedShader::GetSubShaderQueue(int index) const
{
    // -1 means the sub-shader sets no queue and inherits the shader's. The index must be valid.
    const int own = subShaders[size_t(index)]->renderQueue;
    return own != -1 ? own : renderQueue;
}

// Returns the first match or null. The pointer leads into the dependencies list and lasts only
// while that list is unchanged.
const EngineString* ParsedShader::FindDependency(const char* dependencyName) const
{
    for (const auto& pair : dependencies)
        if (pair.first == dependencyName)
            return &pair.second;
    return nullptr;
}

// The caller receives a new sheet with its own copy of the defaults and must release it under
// kMemShader.
PropertySheet* ParsedShader::CreatePropertySheet() const
{
    if (defaultProperties == nullptr)
        return PropertySheet::Create(kMemShader);
    return PropertySheet::Clone(*defaultProperties, kMemShader);
}

void ParsedShader::ReleaseDeviceResources()
{
    for (SubShader* sub : subShaders)
        sub->ReleaseDeviceResources();
}

// Creates the states for this key ahead of drawing, because Pass::Apply uses a pass's first set
// when a key is missing. Passes beyond the visible count are left out, and a set that already
// exists is simply found again.
void ParsedShader::PrepareStateCaches(int32_t stateKey, const PropertySheet* sheet)
{
    for (SubShader* sub : subShaders)
        for (int i = 0; i < sub->visiblePassCount && i < sub->GetPassCount(); i++)
            sub->GetPass(i)->state.GetOrCreateDeviceStates(stateKey, sheet);
}

// ---- Start-up and shut-down --------------------------------------------------------------------

static bool s_ShaderSystemInitialized = false;
// INT_MAX means that no limit is set.
static int s_GlobalMaximumLOD = INT_MAX;

void ShaderSystemInit()
{
    // Repeated calls do nothing until ShaderSystemCleanup clears the flag.
    if (s_ShaderSystemInitialized)
        return;
    s_ShaderSystemInitialized = true;
    s_GlobalMaximumLOD = INT_MAX;
    // Called for its side effect: the sheet is made on first use, and this makes it now, as the
    // loop below does for the default texture environments.
    GetGlobalPropertySheet();
    for (int d = 0; d < kTexEnvDimensionCount; d++)
        GetDefaultTexEnv(d);
}

void ShaderSystemCleanup()
{
    ReleaseGlobalPropertySheet();
    CleanupShaderTags();
    FastPropertyName::Cleanup();
    ShaderKeywordMap::Cleanup();
    SetCurrentShaderName(EngineString());
    // Lets a later ShaderSystemInit run in full again.
    s_ShaderSystemInitialized = false;
}

int GetGlobalMaximumLOD()
{
    return s_GlobalMaximumLOD;
}

void SetGlobalMaximumLOD(int lod)
{
    s_GlobalMaximumLOD = lod;
}

// ---- Hashes and texture lookups ----------------------------------------------------------------

uint32_t ComputePropertyValueHash(const int* names, size_t count, const PropertySheet* sheet)
{
    // A pass or shader without references gets key 0 and needs no lookup.
    if (count == 0)
        return 0;
    const size_t bytes = count * sizeof(float);
    float stackBuffer[1999 / sizeof(float)];
    // The stack buffer holds 499 floats (1996 bytes); 500 names need 2000 bytes and go to the
    // heap.
    float* values = bytes <= sizeof(stackBuffer) ? stackBuffer : static_cast<float*>(KYREL_MALLOC(kMemTempAlloc, bytes));
    for (size_t i = 0; i < count; i++)
    {
        int source = 0;
        const float* v = PropertySheet::FindFloat(sheet, names[i], source);
        // A missing property hashes like one set to 0, matching EvalNamedFloat, which gives both
        // the same state. The bytes are hashed, so the order of the names counts.
        values[i] = v != nullptr ? *v : 0.0f;
    }
    // The loop above wrote every value hashed; GCC's split of this function loses that.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
    const uint32_t hash = MurmurHash2A(values, uint32_t(bytes), 0x9747B28C);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    if (values != stackBuffer)
        KYREL_FREE(kMemTempAlloc, values);
    return hash;
}

// Hashes the pass's identity, the caller's value and the parameter values of the chosen
// sub-programs. As the pass's address goes into it, the hash has no meaning beyond this process or
// the life of the pass.
uint32_t ComputeProgramParameterHash(const Pass& pass, uint64_t callerValue, const PropertySheet* sheet)
{
    ShaderPassPrograms* chosen[kShaderProgramStageCount] = {};
    // Begins with the 16 bytes for the address and the caller's value; the loop adds the room each
    // parameter block asks for.
    size_t length = 16;
    for (int i = 0; i < kShaderProgramStageCount; i++)
    {
        Program* program = pass.state.GetProgram(i);
        if (program == nullptr)
            continue;
        // Remembered so that the blocks measured here are the very ones written below.
        chosen[i] = program->GetSubProgram(GlobalKeywordSet.GetMask());
        if (chosen[i] != nullptr && chosen[i]->GetParams() != nullptr)
            length += size_t(chosen[i]->GetParams()->GetValuesSize());
    }
    alignas(16) uint8_t stackBuffer[1999 - 15];
    // The stack buffer has 1984 bytes, and the test admits lengths up to just that: 1984 + 15 =
    // 1999.
    uint8_t* buffer = length + 15 <= 1999 ? stackBuffer : static_cast<uint8_t*>(KYREL_MALLOC(kMemTempAlloc, length));
    const Pass* address = &pass;
    std::memcpy(buffer, &address, 8);
    std::memcpy(buffer + 8, &callerValue, 8);
    uint8_t* end = buffer + 16;
    // Each block continues where the previous one stopped, and null stages add nothing.
    for (ShaderPassPrograms* record : chosen)
        if (record != nullptr && record->GetParams() != nullptr)
            end = record->GetParams()->PrepareValues(sheet, end, &GetGfxDevice());
    // Hashes only up to where the last block ended, so unwritten bytes of the buffer never count.
    const uint32_t hash = MurmurHash2A(buffer, uint32_t(end - buffer), 0x9747B28C);
    if (buffer != stackBuffer)
        KYREL_FREE(kMemTempAlloc, buffer);
    return hash;
}

TexEnv* LookupTexEnvForBinding(int nameID, const PropertySheet* sheet)
{
    int source = 0;
    // Accepts a texture of any dimension; where it was found doesn't matter to the caller.
    return PropertySheet::FindTexEnv(sheet, nameID, kTexEnvDimensionAny, source);
}

void LookupTexGenForBinding(int nameID, const PropertySheet* sheet, int& outDimension, int& outTexGen)
{
    PropertySheet::GetTexEnvDimensionAndTexGen(sheet, nameID, outDimension, outTexGen);
}

// ---- Grab passes -------------------------------------------------------------------------------

namespace
{
// A named capture is kept and reused by later grab passes of the same name until the grabs are
// released or reset.
struct NamedGrab
{
    int name;
    RenderTexture* texture;
};
// Unlike a named grab, this one is captured afresh by every unnamed grab pass. The textures belong
// to the pool and are only borrowed.
RenderTexture* s_DefaultGrab = nullptr;
std::vector<NamedGrab> s_NamedGrabs;
} // namespace

int GetGrabTextureName()
{
    static int name = FastPropertyName().Init("_GrabTexture");
    return name;
}

// Returns the borrowed textures to the pool, so the next grab pass captures again. Without a pool
// they are merely forgotten.
void ReleaseGrabTextures()
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (pool != nullptr)
    {
        if (s_DefaultGrab != nullptr)
            pool->ReleaseTempBuffer(s_DefaultGrab);
        for (NamedGrab& grab : s_NamedGrabs)
            if (grab.texture != nullptr)
                pool->ReleaseTempBuffer(grab.texture);
    }
    s_DefaultGrab = nullptr;
    // Swapping with an empty vector frees the storage too, which clear would not promise.
    std::vector<NamedGrab>().swap(s_NamedGrabs);
}

// Forgets the textures without returning them to the pool, so it suits only the case where nothing
// needs to go back; otherwise use ReleaseGrabTextures.
void ResetGrabTextures()
{
    s_DefaultGrab = nullptr;
    std::vector<NamedGrab>().swap(s_NamedGrabs);
}

static int RoundToInt(float v)
{
    // Halves go up, also below zero: 2.5 gives 3, and -2.5 gives -2.
    return int(std::floor(v + 0.5f));
}

static void CaptureGrab(RenderTexture& texture, Camera& camera)
{
    IRenderingPipeline* pipeline = GetRenderingPipeline();
    const Rectf r = pipeline->GetCameraRenderRectangle(camera);
    const int x = RoundToInt(r.x), y = RoundToInt(r.y);
    // Rounds the far edge and subtracts, rather than rounding the size, so adjacent rectangles
    // meet without gaps. For x = 0.4 and width 10.2 the edges are 0 and 11, giving 11, where the
    // width alone would round to 10.
    const int w = RoundToInt(r.x + r.width) - x, h = RoundToInt(r.y + r.height) - y;
    texture.GrabIntoTexture(x, y, w, h);
    texture.CorrectVerticalTexelSize(true);
}

// Captures the current image into a global texture property and sets up its projection matrix. It
// always returns null, since a grab pass supplies no channels to draw with.
static const ChannelAssigns* ApplyGrabPass(const Pass& pass)
{
    Camera* camera = GetCurrentCameraOrNull();
    IRenderingPipeline* pipeline = GetRenderingPipeline();
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (camera == nullptr || pipeline == nullptr || pool == nullptr)
        return nullptr;
    int width, height;
    // The grab takes the active render texture's size, or the camera's pixel rectangle when none
    // is active.
    if (RenderTexture* active = GetActiveRenderTexture())
    {
        width = active->GetWidth();
        height = active->GetHeight();
    }
    else
    {
        const Rectf r = pipeline->GetCameraPixelRect(*camera, true);
        width = int(r.width + 0.5f);
        height = int(r.height + 0.5f);
    }
    const int format = pipeline->IsCameraHDR(*camera) ? kRTFormatDefaultHDR : kRTFormatDefault;
    RenderTexture* texture = nullptr;
    if (pass.grabTextureName == -1)
    {
        // The previous capture goes back to the pool before another texture is requested.
        if (s_DefaultGrab != nullptr)
            pool->ReleaseTempBuffer(s_DefaultGrab);
        s_DefaultGrab = pool->GetTempBuffer(width, height, 2, format, 0, 0, 1);
        texture = s_DefaultGrab;
        if (texture != nullptr)
            CaptureGrab(*texture, *camera);
    }
    else
    {
        NamedGrab* found = nullptr;
        // At most one entry can match, because a name is added only when this search finds none.
        for (NamedGrab& grab : s_NamedGrabs)
            if (grab.name == pass.grabTextureName)
                found = &grab;
        // The name was captured earlier, so that image is bound again without a new capture.
        if (found != nullptr && found->texture != nullptr)
            texture = found->texture;
        else
        {
            // An entry left without a texture gets one now and is filled, not left blank.
            texture = pool->GetTempBuffer(width, height, 2, format, 0, 0, 1);
            if (found != nullptr)
                found->texture = texture;
            else
                s_NamedGrabs.push_back(NamedGrab{pass.grabTextureName, texture});
            if (texture != nullptr)
                CaptureGrab(*texture, *camera);
        }
    }
    if (texture == nullptr)
        return nullptr;
    texture->SetFilterMode(kTexFilterBilinear);
    const int name = pass.grabTextureName != -1 ? pass.grabTextureName : GetGrabTextureName();
    SetGlobalTextureProperty(texture, name);
    // Must follow SetGlobalTextureProperty, which resets the texture transform and would discard a
    // matrix set earlier.
    if (TexEnv* texEnv = GetGlobalPropertySheet().GetTexEnvPointer(name))
    {
        GfxDevice& device = GetGfxDevice();
        const float sy = device.GetInvertProjectionMatrix() ? 0.5f : (device.UsesOpenGLTextureCoords() ? 0.5f : -0.5f);
        // Maps clip space from -1..1 to 0..1: with w = 1, x = -1 gives 0 and x = 1 gives 1. Where
        // sy is -0.5, y is flipped, so y = 1 gives 0.
        const float s[4][4] = {{0.5f, 0, 0, 0.5f}, {0, sy, 0, 0.5f}, {0, 0, 0.5f, 0.5f}, {0, 0, 0, 1}};
        const Matrix4x4f projection = pipeline->GetCameraProjectionMatrix(*camera);
        Matrix4x4f result;
        for (int row = 0; row < 4; row++)
            for (int col = 0; col < 4; col++)
            {
                float sum = 0;
                // Computes s times the projection, so the projection is applied first and the
                // remapping after it.
                for (int k = 0; k < 4; k++)
                    sum += s[row][k] * projection.Get(k, col);
                result.Get(row, col) = sum;
            }
        texEnv->SetMatrix(result.m_Data);
        texEnv->SetTexGenMode(3);
    }
    return nullptr;
}

// Applies the pass and returns the channels to draw with. Null means there is nothing to draw: the
// pass was a grab pass or of another kind than normal.
const ChannelAssigns* Pass::Apply(int32_t stateKey, const PropertySheet* sheet, Shader* shader)
{
    if (kind == kRuntimePassGrab)
        return ApplyGrabPass(*this);
    if (kind != kRuntimePassNormal)
        return nullptr;
    GfxDevice& device = GetGfxDevice();
    const ChannelAssigns* chosen = state.Apply(device, stateKey, sheet, shader);
    // Asked only after state.Apply, which sets the shaders; the texture combiners are used when no
    // fragment program is active.
    if (!device.IsShaderActive(kShaderFragment))
        device.SetTextureCombiners(textureCombiners, sheet);
    return chosen != nullptr ? chosen : &channels;
}
} // namespace Tintforge
