/*
 * Turns program text into a program through a factory, describes which values a program reads, and
 * packs those values for each draw. The Add functions fill a parameter layout, MakeReady sorts it,
 * and PrepareValues then writes the bytes in that sorted order, so sorting has to come before
 * packing. KeepValues stores one packed set with the stamps of the sheets it came from, which lets
 * GraphicsHelper::SetShaders skip the packing while the stamps match. ChannelAssigns records which
 * mesh channel feeds which program input and travels to the device with the vertex stage.
 */
#include "Runtime/GfxDevice/GpuProgram.h"
#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/DisplayListPatches.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Strings/StringUtility.h"

namespace
{
bool StartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

const char* const kDesktopPrefixes[] = {"!!ARBvp1.0", "3.0-!!ARBvp1.0", "!!ARBfp1.0", "3.0-!!ARBfp1.0", "!!GLSL"};
const char* const kOtherPlatformPrefixes[] = {
    "vs_1_1", "vs_2_0", "vs_3_0", "ps_2_0", "ps_3_0", "vs_4_0_level_9", "ps_4_0_level_9", "vs_dx11", "vs_4_0", "vs_5_0",
    "ps_dx11", "ps_4_0", "ps_5_0", "gs_4_0", "gs_5_0", "hs_5_0", "ds_5_0", "vs_360", "ps_360", "sce_vp_rsx",
    "sce_fp_rsx", "agal_vs", "agal_ps", "sce_vp_psp2", "sce_fp_psp2", "sce_vs", "sce_ps", "sce_hs", "sce_ds", "sce_gs",
};

const char* const kATIMessage = "@TODO: found ATIfs1.0 shader; those are not supported anymore\n";
const char* const kErrorProgramMessage = "Shader had programs with errors, disabling subshader\n";

enum ProgramTextKind
{
    kTextDesktop,
    kTextGLES3,
    kTextGLES2,
    kTextATI,
    kTextOtherPlatform,
    kTextMetal,
    kTextErrorMarker,
    kTextUnknown,
};

// Needs a non-null text; both callers deal with null first. The first match wins, so a longer
// prefix has to be tested before a shorter one that it contains.
ProgramTextKind ClassifyProgramText(const char* text)
{
    for (const char* prefix : kDesktopPrefixes)
        if (StartsWith(text, prefix))
            return kTextDesktop;
    // "!!GLES3" first: "!!GLES" is its prefix.
    if (StartsWith(text, "!!GLES3"))
        return kTextGLES3;
    if (StartsWith(text, "!!GLES"))
        return kTextGLES2;
    if (StartsWith(text, "!!ATIfs1.0"))
        return kTextATI;
    for (const char* prefix : kOtherPlatformPrefixes)
        if (StartsWith(text, prefix))
            return kTextOtherPlatform;
    if (StartsWith(text, "metal_vs") || StartsWith(text, "metal_fs"))
        return kTextMetal;
    // Compared whole, unlike the prefixes above: text that goes on after the marker ends up as
    // unknown.
    if (std::strcmp(text, "!!error") == 0)
        return kTextErrorMarker;
    return kTextUnknown;
}
} // namespace

CreateGpuProgramOutput::~CreateGpuProgramOutput()
{
    // The output owns both objects. Code that takes one over has to null the pointer here first,
    // or the object is deleted twice.
    delete params;
    delete channelAssigns;
}

bool IsProgramTextSupported(const char* text, int renderer)
{
    // The null renderer accepts every text, even those of other platforms, and is tested before
    // the text is looked at.
    if (renderer == kGfxRendererNone)
        return true;
    if (text == nullptr)
        return true;
    switch (ClassifyProgramText(text))
    {
    case kTextDesktop: return false;
    case kTextGLES3: return renderer == kGfxRendererOpenGLES30;
    case kTextGLES2: return renderer == kGfxRendererOpenGLES20;
    case kTextATI: PrintToConsole("%s", kATIMessage); return false;
    case kTextOtherPlatform: return false;
    case kTextMetal: return renderer == kGfxRendererMetal;
    // The error marker and unrecognized text count as supported here; CreateGpuProgramForRenderer
    // is the one that reports them when the program is created.
    default: return true;
    }
}

GpuProgram* CreateGpuProgramForRenderer(const char* text, int renderer, CreateGpuProgramOutput& output, GpuProgramFactory factory)
{
    // A null text is treated like an empty one, which classifies as unknown and ends in the "Empty
    // program string" error.
    if (text == nullptr)
        text = "";
    const ProgramTextKind kind = ClassifyProgramText(text);
    switch (kind)
    {
    case kTextGLES3:
        // The factory gets the source after the 7 characters of "!!GLES3", while the GLES2 case
        // skips the 6 of "!!GLES" and Metal text is passed whole. A renderer that does not match
        // gives null without adding an error, so a null result alone does not mean the text was
        // bad.
        if (renderer == kGfxRendererOpenGLES30)
            return factory != nullptr ? factory(text + 7, output) : nullptr;
        return nullptr;
    case kTextGLES2:
        if (renderer == kGfxRendererOpenGLES20)
            return factory != nullptr ? factory(text + 6, output) : nullptr;
        return nullptr;
    case kTextMetal:
        if (renderer == kGfxRendererMetal)
            return factory != nullptr ? factory(text, output) : nullptr;
        return nullptr;
    case kTextDesktop:
    case kTextOtherPlatform:
        return nullptr;
    case kTextATI:
        PrintToConsole("%s", kATIMessage);
        return nullptr;
    case kTextErrorMarker:
        PrintToConsole("%s", kErrorProgramMessage);
        return nullptr;
    default:
        break;
    }
    // Only empty or unrecognized text gets here. At most ten characters are quoted, so "hello
    // world" is reported as "hello worl ...".
    GpuProgramError error;
    if (text[0] == '\0')
        error.message = "Empty program string";
    else
        error.message = FormatString("Unrecognized program string: %.10s ...", text).c_str();
    output.errors.push_back(error);
    return nullptr;
}

// ---- GpuProgramParameters ----

GpuProgramParameters::GpuProgramParameters() {}

GpuProgramParameters::~GpuProgramParameters()
{
    for (ConstantBuffer* cb : m_ConstantBuffers)
        delete cb;
}

DynamicArray<GpuProgramParameters::ValueParameter>& GpuProgramParameters::ValuesFor(int cbIndex)
{
    // An index outside the existing buffers, such as -1, selects the global list. A constant
    // buffer therefore has to be added before its parameters, or they land among the globals.
    if (cbIndex >= 0 && cbIndex < int(m_ConstantBuffers.size()))
        return m_ConstantBuffers[cbIndex]->values;
    return m_ValueParams;
}

int GpuProgramParameters::AddConstantBuffer(const char* name, int size)
{
    // The layout owns the buffer and deletes it in its destructor. The returned index is what the
    // Add functions take as cbIndex.
    ConstantBuffer* cb = new ConstantBuffer{FastPropertyName().Init(name), DynamicArray<ValueParameter>(kMemDynamicArray), size};
    m_ConstantBuffers.push_back(cb);
    ForgetKeptValues();
    return int(m_ConstantBuffers.size()) - 1;
}

static void GrowNamedSize(ConstantBufferSizeList* sizes, int32_t nameID, int bytes)
{
    // Tagged built-in names are not counted. -1 needs its own test because as an unsigned number
    // it lies above 0x40000000 too. Names without an entry in the list are ignored; no entry is
    // ever added here.
    if (sizes == nullptr || (nameID != -1 && uint32_t(nameID) >= 0x40000000u))
        return;
    for (ConstantBufferSize& entry : *sizes)
    {
        if (entry.nameID == nameID)
        {
            entry.byteSize += bytes;
            return;
        }
    }
}

void GpuProgramParameters::AddVectorParam(const char* name, int index, int type, int cols, int cbIndex, ConstantBufferSizeList* sizes)
{
    int builtin = -1;
    // A per-draw built-in goes into the built-in table and returns early, so it takes no room in
    // the packed values and leaves the sort state and the kept values as they were.
    if (FindBuiltinPerDrawVector(name, builtin))
    {
        BuiltinShaderParamIndex& entry = m_BuiltinParams.entries[kBuiltinParamScaleEntry];
        entry.index = index;
        entry.rows = 1;
        entry.cols = int16_t(cols);
        entry.cbIndex = cbIndex;
        return;
    }
    const int32_t nameID = FastPropertyName().Init(name);
    ValuesFor(cbIndex).push_back(ValueParameter{nameID, index, 1, type, 1, uint8_t(cols)});
    // Four floats. PrepareValueList writes 16 bytes for a single float as well, so cols does not
    // change the size.
    m_ValuesSize += 16;
    m_State = kNeedsSorting;
    ForgetKeptValues();
    GrowNamedSize(sizes, nameID, 16);
}

void GpuProgramParameters::AddMatrixParam(const char* name, int index, int type, int rows, int cols, int cbIndex, ConstantBufferSizeList* sizes)
{
    int builtin = -1;
    if (FindBuiltinPerDrawMatrix(name, builtin))
    {
        BuiltinShaderParamIndex& entry = m_BuiltinParams.entries[builtin];
        entry.index = index;
        entry.rows = int16_t(rows);
        entry.cols = int16_t(cols);
        entry.cbIndex = cbIndex;
        return;
    }
    const int32_t nameID = FastPropertyName().Init(name);
    ValuesFor(cbIndex).push_back(ValueParameter{nameID, index, 1, type, uint8_t(rows), uint8_t(cols)});
    // The most a matrix can take: a 4-byte element count and 16 floats, 4 + 64 = 68. A 3 x 3
    // matrix writes just 4 + 36 = 40 bytes, so m_ValuesSize is an upper bound for the buffer, not
    // the exact length.
    m_ValuesSize += 68;
    m_State = kNeedsSorting;
    ForgetKeptValues();
    GrowNamedSize(sizes, nameID, 68);
}

void GpuProgramParameters::AddTextureParam(int index, int samplerIndex, const char* name, int dimension, ConstantBufferSizeList* sizes)
{
    const int32_t nameID = FastPropertyName().Init(name);
    m_TextureParams.push_back(TextureParameter{nameID, index, samplerIndex, dimension});
    // Room for one TextureBinding, which PrepareValues copies whole. This number must not fall
    // below sizeof(TextureBinding), or the buffers sized from m_ValuesSize overflow.
    m_ValuesSize += 88;
    m_State = kNeedsSorting;
    ForgetKeptValues();
    GrowNamedSize(sizes, nameID, 88);
}

void GpuProgramParameters::AddBufferParam(int index, const char* name, ConstantBufferSizeList* sizes)
{
    const int32_t nameID = FastPropertyName().Init(name);
    m_BufferParams.push_back(BufferParameter{nameID, index});
    // One 64-bit handle. The sort state is left alone because MakeReady does not order buffer
    // parameters.
    m_ValuesSize += 8;
    ForgetKeptValues();
    GrowNamedSize(sizes, nameID, 8);
}

void GpuProgramParameters::MakeReadyConst() const
{
    // Lets const lookups sort on first use. The first FindParamByName or PrepareValues after a
    // change therefore writes to the layout, even through a const pointer.
    const_cast<GpuProgramParameters*>(this)->MakeReady();
}

void GpuProgramParameters::MakeReady()
{
    // Rebuilt from scratch, since sorting moves the parameters and the map refers to them by
    // index.
    m_NameMap.clear();
    auto byName = [](const ValueParameter& a, const ValueParameter& b) { return a.name < b.name; };
    // This order is also the byte order of the packed values. The sort is stable, so parameters
    // with equal names stay in the order they were added.
    std::stable_sort(m_ValueParams.begin(), m_ValueParams.end(), byName);
    for (size_t i = 0; i < m_ValueParams.size(); i++)
        m_NameMap.push_back(NameMapEntry{m_ValueParams[i].name, -1, uint16_t(i)});
    for (size_t cb = 0; cb < m_ConstantBuffers.size(); cb++)
    {
        DynamicArray<ValueParameter>& values = m_ConstantBuffers[cb]->values;
        // Each list is sorted before its entries enter the map, because paramIndex is the position
        // after sorting.
        std::stable_sort(values.begin(), values.end(), byName);
        for (size_t i = 0; i < values.size(); i++)
            m_NameMap.push_back(NameMapEntry{values[i].name, int16_t(cb), uint16_t(i)});
    }
    // Stability matters here: globals were pushed first, so for a name that is both global and in
    // a constant buffer the global entry stays in front, and FindParamByName returns that one.
    std::stable_sort(m_NameMap.begin(), m_NameMap.end(), [](const NameMapEntry& a, const NameMapEntry& b) { return a.name < b.name; });
    m_State = kReady;
    // Values packed earlier may follow the old order and must not be handed out again.
    ForgetKeptValues();
}

const GpuProgramParameters::ValueParameter* GpuProgramParameters::FindParamByName(int nameID, int* outCBIndex) const
{
    if (m_State == kNeedsSorting)
        MakeReadyConst();
    for (const NameMapEntry& entry : m_NameMap)
    {
        if (entry.name != nameID)
            continue;
        // Set to -1 for a global value and left untouched when the name is not found. The returned
        // pointer refers into the list, so adding parameters or sorting again can invalidate it.
        if (outCBIndex != nullptr)
            *outCBIndex = entry.cbIndex;
        if (entry.cbIndex < 0)
            return &m_ValueParams[entry.paramIndex];
        return &m_ConstantBuffers[entry.cbIndex]->values[entry.paramIndex];
    }
    return nullptr;
}

const GpuProgramParameters::TextureParameter* GpuProgramParameters::FindTextureParam(int nameID, int dimension) const
{
    // The name alone is not enough: the same name with another dimension is a different parameter.
    // Texture parameters keep the order they were added in, so no sorting is needed before this
    // search.
    for (const TextureParameter& t : m_TextureParams)
        if (t.name == nameID && t.dimension == dimension)
            return &t;
    return nullptr;
}

namespace
{
bool IsBuiltinID(int nameID)
{
    // -1 is excluded by hand because its unsigned value would pass the range test.
    return nameID != -1 && uint32_t(nameID) >= 0x40000000u;
}

// The value of a vector property: the sheet (through the hooks), else the device's built-in
// value for tagged IDs, else zeros. *source says where it came from and *where points at a
// value that stays put (a built-in) or is null.
Vector4f LookupVector(const Tintforge::PropertySheet* sheet, int nameID, const GfxDevice* device, int& source, const void*& where)
{
    const ShaderPropertyHooks& hooks = GetShaderPropertyHooks();
    source = kPropertySourceNotFound;
    where = nullptr;
    if (hooks.findVector != nullptr)
        if (const Vector4f* v = hooks.findVector(sheet, nameID, source))
            return *v;
    // The hook gets source by reference and may have written to it without finding a value, so it
    // is reset before the built-in lookup.
    source = kPropertySourceNotFound;
    if (device != nullptr && (nameID & kPropertyNameBuiltinMask) == kPropertyNameBuiltinVector)
    {
        const int row = nameID & kPropertyNameIndexMask;
        // An index past the table falls through to zeros and stays marked as not found.
        if (row < kBuiltinVectorParamCount)
        {
            source = kPropertySourceBuiltin;
            where = &device->GetBuiltinParamValues().vectors[row];
            return device->GetBuiltinParamValues().vectors[row];
        }
    }
    return Vector4f(0, 0, 0, 0);
}

float LookupFloat(const Tintforge::PropertySheet* sheet, int nameID, const GfxDevice* device, int& source, const void*& where)
{
    const ShaderPropertyHooks& hooks = GetShaderPropertyHooks();
    source = kPropertySourceNotFound;
    where = nullptr;
    if (hooks.findFloat != nullptr)
        if (const float* f = hooks.findFloat(sheet, nameID, source))
            return *f;
    source = kPropertySourceNotFound;
    // Built-ins have no separate float table here. A tagged float is read as the x of the vector
    // with that ID, which asks the sheet for a vector before it turns to the device.
    if (IsBuiltinID(nameID))
        return LookupVector(sheet, nameID, device, source, where).x;
    return 0.0f;
}

Matrix4x4f LookupMatrix(const Tintforge::PropertySheet* sheet, int nameID, const GfxDevice* device, int& source, const void*& where)
{
    const ShaderPropertyHooks& hooks = GetShaderPropertyHooks();
    source = kPropertySourceNotFound;
    where = nullptr;
    if (hooks.findMatrix != nullptr)
        if (const Matrix4x4f* m = hooks.findMatrix(sheet, nameID, source))
            return *m;
    source = kPropertySourceNotFound;
    Matrix4x4f result;
    // A matrix found nowhere becomes the identity, unlike vectors and floats, which become zero.
    // The source still says not found.
    result.SetIdentity();
    if (device != nullptr && (nameID & kPropertyNameBuiltinMask) == kPropertyNameBuiltinMatrix)
    {
        const int row = nameID & kPropertyNameIndexMask;
        if (row < kBuiltinMatrixParamCount)
        {
            source = kPropertySourceBuiltin;
            where = &device->GetBuiltinParamValues().matrices[row];
            result = device->GetBuiltinParamValues().matrices[row];
        }
    }
    return result;
}

} // namespace

// While a display list is recorded: a value whose source may change before a replay (the
// global sheet, a built-in, or none found) is noted where it was written.
struct GpuProgramParameters::PatchTarget
{
    DisplayListPatchRecorder* recorder;
    const void* streamStart;
    bool* uncacheable;

    void Note(DisplayListPatchKind kind, int nameID, int source, const void* where, const void* destination) const
    {
        // Sheet values are skipped, as the bytes already written stand for the replay. A built-in
        // passes on its address; for the other sources the recorder gets null and has the name to
        // go by.
        if (recorder != nullptr && source != kPropertySourceSheet)
            recorder->Add(kind, nameID, source == kPropertySourceBuiltin ? where : nullptr, destination, streamStart);
    }
    void Refuse() const
    {
        // Called where the written bytes could not be refreshed by a patch; the flag tells the
        // caller that the recorded list cannot be reused.
        if (recorder != nullptr && uncacheable != nullptr)
            *uncacheable = true;
    }
};
uint8_t* GpuProgramParameters::PrepareValueList(const DynamicArray<ValueParameter>& list, const Tintforge::PropertySheet* sheet, uint8_t* buffer,
                                                const GfxDevice* device, const PatchTarget& patches) const
{
    // Records follow each other without gaps and without offsets, and the position after the last
    // one is returned so that calls can be chained. A float, a vector and a 4 x 4 matrix take 16 +
    // 16 + 68 = 100 bytes. After a matrix the next record need not be 16-byte aligned, which is
    // why everything is written with memcpy.
    for (const ValueParameter& p : list)
    {
        int source = kPropertySourceNotFound;
        const void* where = nullptr;
        if (p.rows <= 1 && p.cols <= 1)
        {
            // A single float is padded with zeros to the size of a vector.
            const float values[4] = {LookupFloat(sheet, p.name, device, source, where), 0.0f, 0.0f, 0.0f};
            std::memcpy(buffer, values, 16);
            patches.Note(kPatchFloat, p.name, source, where, buffer);
            buffer += 16;
        }
        else if (p.rows <= 1)
        {
            const Vector4f v = LookupVector(sheet, p.name, device, source, where);
            std::memcpy(buffer, &v, 16);
            patches.Note(kPatchVector, p.name, source, where, buffer);
            buffer += 16;
        }
        else
        {
            const Matrix4x4f m = LookupMatrix(sheet, p.name, device, source, where);
            // Capped at the 16 floats copied from a Matrix4x4f. The count is written in front, so
            // a reader can tell how long the record is: 3 x 4 gives a count of 12 and 4 + 48 = 52
            // bytes.
            int32_t count = p.rows * p.cols;
            if (count > 16)
                count = 16;
            std::memcpy(buffer, &count, 4);
            std::memcpy(buffer + 4, m.m_Data, size_t(count) * 4);
            // A patch rewrites a whole matrix: a smaller one cannot be patched in place.
            if (count == 16)
                patches.Note(kPatchMatrix, p.name, source, where, buffer + 4);
            else if (source != kPropertySourceSheet)
                patches.Refuse();
            buffer += 4 + size_t(count) * 4;
        }
    }
    return buffer;
}

uint8_t* GpuProgramParameters::PrepareValues(const Tintforge::PropertySheet* sheet, uint8_t* buffer, const GfxDevice* device, const void* streamStart,
                                             DisplayListPatchRecorder* recorder, bool* uncacheable) const
{
    // Has to happen before the first byte is written, since the sort decides the order of the
    // records.
    if (m_State == kNeedsSorting)
        MakeReadyConst();
    const PatchTarget patches{recorder, streamStart, uncacheable};
    // Global values come first, then each constant buffer in index order, then textures and
    // buffers. Whoever reads the stream has to walk the layout in the same order. The buffer must
    // hold at least GetValuesSize() bytes.
    buffer = PrepareValueList(m_ValueParams, sheet, buffer, device, patches);
    for (const ConstantBuffer* cb : m_ConstantBuffers)
        buffer = PrepareValueList(cb->values, sheet, buffer, device, patches);
    const ShaderPropertyHooks& hooks = GetShaderPropertyHooks();
    for (const TextureParameter& t : m_TextureParams)
    {
        TextureBinding binding;
        // Set before the environment is looked up, so a texture that is not found still carries
        // its dimension, in the low four bits.
        binding.packed = uint16_t(t.dimension & 0xF);
        int source = kPropertySourceNotFound;
        Tintforge::TexEnv* texEnv = hooks.findTexEnv != nullptr ? hooks.findTexEnv(sheet, t.name, t.dimension, source) : nullptr;
        if (texEnv == nullptr && device != nullptr && (t.name & kPropertyNameBuiltinMask) == kPropertyNameBuiltinTexEnv && t.name != -1)
        {
            const int row = t.name & kPropertyNameIndexMask;
            if (row < kBuiltinTexEnvParamCount)
            {
                // The slot itself may hold null, which is why texEnv is tested again below instead
                // of relying on source.
                texEnv = device->GetBuiltinParamValues().texEnvs[row];
                source = kPropertySourceBuiltin;
            }
        }
        if (texEnv != nullptr && hooks.prepareTexEnvData != nullptr)
            hooks.prepareTexEnvData(texEnv, t.name, t.dimension, sheet, binding);
        // The binding is copied by value, so the hook above has to fill it in first.
        std::memcpy(buffer, &binding, sizeof(binding));
        if (recorder != nullptr && source != kPropertySourceSheet)
        {
            // The binding is refreshed at each play from its environment; without one there
            // is nothing to refresh it from.
            if (texEnv == nullptr)
                patches.Refuse();
            else
                recorder->texEnvPatches.push_back(TexEnvPatch{t.name, -1, texEnv, uint64_t(t.index),
                                                              uint64_t(buffer - static_cast<const uint8_t*>(streamStart)), TexEnvPatch::kRefreshBinding});
        }
        buffer += sizeof(binding);
    }
    for (const BufferParameter& b : m_BufferParams)
    {
        int source = kPropertySourceNotFound;
        // Without a hook, or when the hook has no buffer to give, a zero can be written; the eight
        // bytes are used up either way, which keeps later records in place.
        const uint64_t handle = hooks.findBuffer != nullptr ? hooks.findBuffer(sheet, b.name, source) : 0;
        std::memcpy(buffer, &handle, 8);
        // A buffer has no lasting address to pass on, so a built-in source is noted like a missing
        // one, with null.
        patches.Note(kPatchBuffer, b.name, source == kPropertySourceBuiltin ? kPropertySourceNotFound : source, nullptr, buffer);
        buffer += 8;
    }
    return buffer;
}

bool GpuProgramParameters::ComputeKeepable() const
{
    // Kept values are matched by the stamps of the sheets alone, so anything that can change
    // without a new stamp rules them out. Layouts with textures or buffers are packed again for
    // each draw, and an empty layout has nothing to keep.
    if (!m_TextureParams.empty() || !m_BufferParams.empty() || m_ValuesSize <= 0)
        return false;
    auto readsBuiltin = [](const DynamicArray<ValueParameter>& list) {
        for (const ValueParameter& p : list)
            if (IsBuiltinID(p.name))
                return true;
        return false;
    };
    // Built-ins come from the device, and their changes do not show in the sheet stamps. One
    // tagged name, global or in a constant buffer, is enough to refuse the whole layout.
    if (readsBuiltin(m_ValueParams))
        return false;
    for (const ConstantBuffer* cb : m_ConstantBuffers)
        if (readsBuiltin(cb->values))
            return false;
    return true;
}

const uint8_t* GpuProgramParameters::KeepValues(const Tintforge::PropertySheet* sheet, const GfxDevice* device, const uint64_t stamps[4]) const
{
    // Sorting comes first because MakeReady forgets the kept values; done later, it would undo
    // what is stored below.
    if (m_State == kNeedsSorting)
        MakeReadyConst();
    if (m_KeptState == kKeptUnknown)
        m_KeptState = ComputeKeepable() ? kKeptAllowed : kKeptNever;
    if (m_KeptState == kKeptNever)
        return nullptr;
    // Rounded up to whole 16-byte blocks: 100 bytes need (100 + 15) / 16 = 7 blocks, or 112 bytes.
    // At least one block exists, because ComputeKeepable refuses layouts without values.
    const size_t blocks = (size_t(m_ValuesSize) + 15) / 16;
    if (m_KeptValues.size() != blocks)
        m_KeptValues.resize_uninitialized(blocks);
    uint8_t* kept = m_KeptValues[0].bytes;
    // The layout holds a single set, so this overwrites the values of the previous sheet. The
    // returned pointer belongs to the layout and shows new contents after the next KeepValues.
    PrepareValues(sheet, kept, device);
    std::memcpy(m_KeptStamps, stamps, sizeof(m_KeptStamps));
    m_KeptValid = true;
    return kept;
}

// ---- ChannelAssigns ----

namespace
{
// The default wiring: source channel -> program input slot.
const int kDefaultChannelTargets[kShaderChannelCount] = {1, 3, 2, 5, 6, 7};

bool IsDefaultPair(int source, int target)
{
    // The range test also guards the table lookup, as Bind accepts sources up to 31 while the
    // table has kShaderChannelCount entries. Normals, source 1, belong in slot 3.
    return source >= 0 && source < kShaderChannelCount && kDefaultChannelTargets[source] == target;
}
} // namespace

ChannelAssigns::ChannelAssigns() : m_TargetMap(0), m_SourceMap(0), m_DirectlyWired(true)
{
    std::memset(m_Channels, kChannelUnbound, sizeof(m_Channels));
}

void ChannelAssigns::Bind(int sourceChannel, int targetSlot)
{
    // Sources are limited to 32 because each one is a bit in m_SourceMap.
    if (sourceChannel < 0 || sourceChannel >= 32 || targetSlot < 0 || targetSlot >= kVertexCompCount)
    {
        ErrorString(FormatString("Invalid channel binding (%d to %d)", sourceChannel, targetSlot));
        return;
    }
    // Slot 0 is accepted but not stored as a target; such a binding only marks its source as used.
    if (targetSlot != 0)
    {
        m_Channels[targetSlot] = uint8_t(sourceChannel);
        m_TargetMap |= 1u << targetSlot;
    }
    m_SourceMap |= 1u << sourceChannel;
    // Bind can turn the flag off but not on again. Source 1 to slot 3 leaves it set, source 1 to
    // slot 5 clears it, and so does slot 0, which is no source's default.
    if (m_DirectlyWired)
        m_DirectlyWired = IsDefaultPair(sourceChannel, targetSlot);
}

void ChannelAssigns::Unbind(int targetSlot)
{
    if (targetSlot < 0 || targetSlot >= kVertexCompCount)
        return;
    m_TargetMap &= ~(1u << targetSlot);
    m_Channels[targetSlot] = kChannelUnbound;
    // Needs a full rescan: the removed pair may have been the one that differed from the default
    // wiring.
    RecalculateIsDirectlyWired();
}

void ChannelAssigns::RecalculateIsDirectlyWired()
{
    // With no slot bound the result is true, the same as for a newly constructed object.
    m_DirectlyWired = true;
    for (int slot = 0; slot < kVertexCompCount; slot++)
    {
        if (m_Channels[slot] != kChannelUnbound && !IsDefaultPair(m_Channels[slot], slot))
        {
            m_DirectlyWired = false;
            return;
        }
    }
}

bool ChannelAssigns::operator==(const ChannelAssigns& o) const
{
    return m_TargetMap == o.m_TargetMap && m_SourceMap == o.m_SourceMap && std::memcmp(m_Channels, o.m_Channels, sizeof(m_Channels)) == 0 &&
           m_DirectlyWired == o.m_DirectlyWired;
}

// ---- Binding programs ----

namespace
{
// Gathers what a draw's stages need (layouts made, values prepared or kept) and binds them.
__attribute__((noinline)) void GatherAndSetShaders(GfxThreadableDevice& threadable, GpuProgramStage* const stages[kShaderProgramStageCount],
                                                   const Tintforge::PropertySheet* sheet, const uint64_t* sheetStamps)
{
    GfxDevice& device = threadable;
    // The GL ES devices pick a layout per fixed-function fog mode; every other device uses the first.
    const int fogIndex = 0;
    GpuProgram* programs[kShaderProgramStageCount] = {};
    const GpuProgramParameters* params[kShaderProgramStageCount] = {};
    const uint8_t* buffers[kShaderProgramStageCount] = {};
    // Holds at most one allocation per stage; only the first ownedCount entries are ever set.
    uint8_t* owned[kShaderProgramStageCount];
    int ownedCount = 0;
    // Most programs' values fit on the stack; this runs once per draw, so only large layouts pay for an allocation.
    alignas(16) uint8_t local[1024];
    size_t localUsed = 0;
    const auto valueStamps = GetShaderPropertyHooks().valueStamps;
    uint64_t stamps[4];
    bool stamped = false;
    if (sheetStamps != nullptr)
    {
        // Stamps the caller has already read are reused, which saves another call to the hook.
        std::memcpy(stamps, sheetStamps, sizeof(stamps));
        stamped = true;
    }
    for (int i = 0; i < kShaderProgramStageCount; i++)
    {
        GpuProgramStage* stage = stages[i];
        if (stage == nullptr)
            continue;
        programs[i] = stage->program;
        GpuProgramParameters* layout = stage->params[fogIndex];
        // A layout that is missing or not yet sorted is made here, on the first draw that needs
        // it. The result may still be null, and then the stage is bound without values.
        if (layout == nullptr || !layout->IsReady())
            layout = threadable.CreateShaderParameters(stage, fogIndex);
        params[i] = layout;
        if (layout == nullptr || layout->GetValuesSize() <= 0)
            continue;
        // A material drawn again with unchanged sheets hands over the values it had.
        if (valueStamps != nullptr && layout->MayKeepValues())
        {
            // The stamps describe the sheet, not the stage, so they are read once at most and
            // shared by the stages.
            if (!stamped)
            {
                valueStamps(sheet, stamps);
                stamped = true;
            }
            const uint8_t* kept = layout->FindKeptValues(stamps);
            if (kept == nullptr)
                kept = layout->KeepValues(sheet, &device, stamps);
            if (kept != nullptr)
            {
                buffers[i] = kept;
                continue;
            }
        }
        // Rounded up to a multiple of 16 so that the next stage's values also start aligned. Two
        // stages of 100 bytes take 112 each, 224 of the 1024.
        const size_t size = (size_t(layout->GetValuesSize()) + 15) & ~size_t(15);
        uint8_t* buffer;
        // The subtraction cannot wrap, as localUsed grows only by sizes that passed this test. A
        // layout that does not fit gets its own allocation, and later smaller ones can still use
        // the rest of the stack buffer.
        if (size <= sizeof(local) - localUsed)
        {
            buffer = local + localUsed;
            localUsed += size;
        }
        else
        {
            buffer = owned[ownedCount++] = static_cast<uint8_t*>(KYREL_MALLOC(kMemTempAlloc, size));
        }
        layout->PrepareValues(sheet, buffer, &device);
        buffers[i] = buffer;
    }
    const ChannelAssigns* channels = stages[kShaderVertex] != nullptr ? stages[kShaderVertex]->channels : nullptr;
    // The device has to copy or use up the values before it returns: the allocated buffers are
    // freed right after, and the local ones end with this function.
    threadable.SetShadersThreadable(channels, programs, params, buffers);
    for (int i = 0; i < ownedCount; i++)
        KYREL_FREE(kMemTempAlloc, owned[i]);
}
} // namespace

void GraphicsHelper::SetShaders(GfxDevice& device, GpuProgramStage* const stages[kShaderProgramStageCount], const Tintforge::PropertySheet* sheet,
                                const uint64_t* sheetStamps)
{
    // Only a recording device gathers values itself; the cast is paid only while recording.
    if (device.IsRecording())
        if (GfxShaderStageSink* sink = dynamic_cast<GfxShaderStageSink*>(&device))
        {
            // The sink gets the stages and the sheet and does its own gathering. A recording
            // device that is not a sink carries on below like any other.
            sink->SetShadersFromStages(stages, sheet);
            return;
        }
    if (!device.IsThreadable())
    {
        // A device that is not threadable gets the sheet itself, so no values are packed for it.
        GpuProgram* programs[kShaderProgramStageCount] = {};
        for (int i = 0; i < kShaderProgramStageCount; i++)
            programs[i] = stages[i] != nullptr ? stages[i]->program : nullptr;
        device.SetShadersMainThread(programs, sheet);
        return;
    }
    // An unchecked cast: it relies on IsThreadable being true just for devices derived from
    // GfxThreadableDevice.
    GfxThreadableDevice& threadable = static_cast<GfxThreadableDevice&>(device);
    // The common draw: every layout made and its values (if any) kept for the sheets' stamps,
    // gathered again here when the sheets changed. Anything else is gathered from scratch.
    const auto valueStamps = GetShaderPropertyHooks().valueStamps;
    // Declared outside the block because sheetStamps may point here and is still read by the call
    // at the end.
    uint64_t stamps[4];
    if (valueStamps != nullptr)
    {
        // Left uninitialized on purpose of the loop: each pass sets its entries before it can
        // break, and the arrays are used only when all stages were visited.
        GpuProgram* programs[kShaderProgramStageCount];
        const GpuProgramParameters* params[kShaderProgramStageCount];
        const uint8_t* buffers[kShaderProgramStageCount];
        bool kept = true;
        for (int i = 0; i < kShaderProgramStageCount; i++)
        {
            const GpuProgramStage* stage = stages[i];
            programs[i] = nullptr;
            params[i] = nullptr;
            buffers[i] = nullptr;
            if (stage == nullptr)
                continue;
            const GpuProgramParameters* layout = stage->params[0];
            programs[i] = stage->program;
            params[i] = layout;
            if (layout == nullptr || !layout->IsReady())
            {
                // The fallback creates the layout, so later draws with these stages can take this
                // short way.
                kept = false;
                break;
            }
            // Nothing to pack: the stage keeps its layout and a null buffer and does not spoil the
            // short way.
            if (layout->GetValuesSize() <= 0)
                continue;
            if (sheetStamps == nullptr)
            {
                valueStamps(sheet, stamps);
                sheetStamps = stamps;
            }
            const uint8_t* values = layout->FindKeptValues(sheetStamps);
            // The sheets changed since the last draw, or nothing was kept yet, so the values are
            // packed again in place and stored under the new stamps.
            if (values == nullptr && layout->MayKeepValues())
                values = layout->KeepValues(sheet, &device, sheetStamps);
            if (values == nullptr)
            {
                // One stage that cannot keep its values sends the whole draw to the fallback.
                // Stages already handled lose little, since their kept values are found there
                // again by the same stamps.
                kept = false;
                break;
            }
            buffers[i] = values;
        }
        if (kept)
        {
            threadable.SetShadersThreadable(stages[kShaderVertex] != nullptr ? stages[kShaderVertex]->channels : nullptr, programs, params,
                                            buffers);
            return;
        }
    }
    // Passes on any stamps read above, so the hook is not asked again for this draw.
    GatherAndSetShaders(threadable, stages, sheet, sheetStamps);
}
