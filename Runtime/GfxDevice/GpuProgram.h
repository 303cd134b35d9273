#pragma once
// GPU programs as the devices make them from a pass's program text, the parameter layout of
// a program (which values it reads and where), the value buffer filled for a draw, and the
// channel assignment from mesh channels to program inputs.
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/ShaderPropertySeams.h"
#include "Runtime/Memory/DynamicArray.h"

class GfxDevice;
struct DisplayListPatchRecorder;

enum GpuProgramType
{
    kShaderProgramUnknown = -1,
    kShaderProgramVertex = 1,
    kShaderProgramFragment = 2,
    kShaderProgramGLSLES = 6, // vertex and fragment stages together
};

class GpuProgramParameters;

class GpuProgram
{
public:
    GpuProgram() {}
    virtual ~GpuProgram() {}
    GpuProgram(const GpuProgram&) = delete;
    GpuProgram& operator=(const GpuProgram&) = delete;

    virtual void ApplyGpuProgram(const GpuProgramParameters& params, const uint8_t* buffer) = 0;
    virtual bool IsSupported() const { return !m_NotSupported; }

    int GetType() const { return m_ImplType; }

protected:
    int32_t m_ImplType = kShaderProgramUnknown;
    uint8_t m_NotSupported = 0;
    uint8_t m_Reserved = 0;
    int32_t m_Attribute = 0;
};

// Programs of the GL devices: they keep their source text.
class GpuProgramGL : public GpuProgram
{
public:
    std::string m_SourceText;
    uint64_t m_Reserved0 = 0;
    uint64_t m_Reserved1 = 0;
};

class ChannelAssigns;

// One error of a shader's program creation (line -1: none).
struct GpuProgramError
{
    std::string message;
    int line = -1;
};

// What program creation gives back besides the program; owns what it holds.
struct CreateGpuProgramOutput
{
    CreateGpuProgramOutput() {}
    ~CreateGpuProgramOutput();
    CreateGpuProgramOutput(const CreateGpuProgramOutput&) = delete;
    CreateGpuProgramOutput& operator=(const CreateGpuProgramOutput&) = delete;

    int status = 0;
    GpuProgramParameters* params = nullptr;
    std::vector<GpuProgramError> errors;
    ChannelAssigns* channelAssigns = nullptr;
};

// Whether subshaders whose programs carry this text can run on the given renderer.
bool IsProgramTextSupported(const char* text, int renderer);
// The base body of CreateGpuProgram: makes the program for the renderer, or gives null
// (silently for other devices' texts; with an error in the output for unrecognised ones).
// `factory` makes the program of a recognised kind for this device (null: none built).
typedef GpuProgram* (*GpuProgramFactory)(const char* source, CreateGpuProgramOutput& output);
GpuProgram* CreateGpuProgramForRenderer(const char* text, int renderer, CreateGpuProgramOutput& output, GpuProgramFactory factory);

// Entries 0-14: per-draw matrices; 15: kyrel_Scale.
enum { kBuiltinParamIndexCount = 16, kBuiltinParamScaleEntry = 15 };
struct BuiltinShaderParamIndex
{
    int32_t index = -1;
    int16_t rows = 0;
    int16_t cols = 0;
    int32_t cbIndex = -1;
    bool IsUsed() const { return index >= 0; }
};
struct BuiltinShaderParamIndices
{
    BuiltinShaderParamIndex entries[kBuiltinParamIndexCount];
};

// Counters of a constant buffer's byte size, kept by name (the optional name lists).
struct ConstantBufferSize
{
    int32_t nameID;
    int32_t byteSize;
};
typedef std::vector<ConstantBufferSize> ConstantBufferSizeList;

class GpuProgramParameters
{
public:
    struct ValueParameter
    {
        int32_t name;
        int32_t index;
        int32_t arraySize;
        int32_t type;
        uint8_t rows;
        uint8_t cols;
    };
    struct NameMapEntry
    {
        int32_t name;
        int16_t cbIndex;
        uint16_t paramIndex;
    };
    struct TextureParameter
    {
        int32_t name;
        int32_t index;
        int32_t samplerIndex;
        int32_t dimension;
    };
    struct BufferParameter
    {
        int32_t name;
        int32_t index;
    };
    struct ConstantBuffer
    {
        int32_t name;
        DynamicArray<ValueParameter> values;
        int32_t size;
    };
    enum State
    {
        kEmpty = 0,
        kNeedsSorting = 1,
        kReady = 2,
    };

    GpuProgramParameters();
    ~GpuProgramParameters();

    void AddVectorParam(const char* name, int index, int type, int cols, int cbIndex, ConstantBufferSizeList* sizes);
    void AddMatrixParam(const char* name, int index, int type, int rows, int cols, int cbIndex, ConstantBufferSizeList* sizes);
    void AddTextureParam(int index, int samplerIndex, const char* name, int dimension, ConstantBufferSizeList* sizes);
    void AddBufferParam(int index, const char* name, ConstantBufferSizeList* sizes);
    // Adds a constant buffer (its index is its position); value parameters name it by index.
    int AddConstantBuffer(const char* name, int size);
    void MakeReady();
    // The value parameter with the name, and its constant buffer index (-1: the program's own).
    const ValueParameter* FindParamByName(int nameID, int* outCBIndex) const;
    const TextureParameter* FindTextureParam(int nameID, int dimension) const;

    // Writes the values the program reads, looked up in the sheet, into buffer; returns the
    // position after the last byte written. `device` supplies its values for built-in names
    // (null: they read as not found). With a recorder (a display list being recorded into a
    // stream that starts at streamStart) every value that may change before a replay is noted
    // as a patch, and *uncacheable is set for one that cannot be patched.
    uint8_t* PrepareValues(const Tintforge::PropertySheet* sheet, uint8_t* buffer, const GfxDevice* device, const void* streamStart = nullptr,
                           DisplayListPatchRecorder* recorder = nullptr, bool* uncacheable = nullptr) const;

    // Values kept in a buffer of the layout, for the stamps of the lookup seam (valueStamps):
    // gathered again only when the sheet or the global sheet changed. A layout that reads
    // something without a stamp (textures, buffers, built-in values) keeps nothing; its
    // caller prepares a buffer of its own.
    bool MayKeepValues() const { return m_KeptState != kKeptNever; }
    // The kept values when they were gathered at these stamps, else null.
    const uint8_t* FindKeptValues(const uint64_t stamps[4]) const
    {
        if (!m_KeptValid || stamps[0] != m_KeptStamps[0] || stamps[1] != m_KeptStamps[1] || stamps[2] != m_KeptStamps[2] ||
            stamps[3] != m_KeptStamps[3])
            return nullptr;
        return m_KeptValues[0].bytes;
    }
    // Gathers the values for the sheet and keeps them with the stamps; null when the layout
    // cannot keep values.
    const uint8_t* KeepValues(const Tintforge::PropertySheet* sheet, const GfxDevice* device, const uint64_t stamps[4]) const;

    const DynamicArray<ValueParameter>& GetValueParams() const { return m_ValueParams; }
    const DynamicArray<TextureParameter>& GetTextureParams() const { return m_TextureParams; }
    const DynamicArray<BufferParameter>& GetBufferParams() const { return m_BufferParams; }
    const DynamicArray<NameMapEntry>& GetNameMap() const { return m_NameMap; }
    const BuiltinShaderParamIndices& GetBuiltinParams() const { return m_BuiltinParams; }
    const std::vector<ConstantBuffer*>& GetConstantBuffers() const { return m_ConstantBuffers; }
    int GetValuesSize() const { return m_ValuesSize; }
    int GetState() const { return m_State; }
    bool IsReady() const { return m_State == kReady; }

private:
    DynamicArray<ValueParameter>& ValuesFor(int cbIndex);
    struct PatchTarget;
    uint8_t* PrepareValueList(const DynamicArray<ValueParameter>& list, const Tintforge::PropertySheet* sheet, uint8_t* buffer,
                              const GfxDevice* device, const PatchTarget& patches) const;
    void MakeReadyConst() const;
    bool ComputeKeepable() const;
    void ForgetKeptValues()
    {
        m_KeptState = kKeptUnknown;
        m_KeptValid = false;
    }

    DynamicArray<ValueParameter> m_ValueParams;
    mutable DynamicArray<NameMapEntry> m_NameMap;
    DynamicArray<TextureParameter> m_TextureParams;
    DynamicArray<BufferParameter> m_BufferParams;
    std::vector<ConstantBuffer*> m_ConstantBuffers;
    BuiltinShaderParamIndices m_BuiltinParams;
    int32_t m_ValuesSize = 0;
    mutable int32_t m_State = kEmpty;

    // The kept values and the stamps they were gathered at.
    struct alignas(16) KeptBlock
    {
        uint8_t bytes[16];
    };
    enum : uint8_t { kKeptUnknown, kKeptNever, kKeptAllowed };
    mutable DynamicArray<KeptBlock> m_KeptValues{kMemDynamicArray};
    mutable uint64_t m_KeptStamps[4] = {};
    mutable uint8_t m_KeptState = kKeptUnknown;
    mutable bool m_KeptValid = false;
};

// Which mesh channel feeds each program input slot.
enum { kVertexCompCount = 29, kChannelUnbound = 255 };
class ChannelAssigns
{
public:
    ChannelAssigns();
    void Bind(int sourceChannel, int targetSlot);
    void Unbind(int targetSlot);
    int GetSourceForTarget(int targetSlot) const { return m_Channels[targetSlot] == kChannelUnbound ? -1 : m_Channels[targetSlot]; }
    uint32_t GetTargetMap() const { return m_TargetMap; }
    uint32_t GetSourceMap() const { return m_SourceMap; }
    bool IsDirectlyWired() const { return m_DirectlyWired; }
    bool operator==(const ChannelAssigns& o) const;
    bool operator!=(const ChannelAssigns& o) const { return !(*this == o); }

private:
    void RecalculateIsDirectlyWired();
    uint32_t m_TargetMap;
    uint32_t m_SourceMap;
    uint8_t m_Channels[kVertexCompCount];
    bool m_DirectlyWired;
};

// One stage of a pass: its program and a parameter layout per fog mode.
enum { kFogModeCount = 4 };
struct GpuProgramStage
{
    GpuProgram* program = nullptr;
    GpuProgramParameters* params[kFogModeCount] = {nullptr, nullptr, nullptr, nullptr};
    ChannelAssigns* channels = nullptr;
};

// A device that writes a pass's values into its own command stream (the recording client):
// while it records, GraphicsHelper::SetShaders hands it the stages whole, so the values can
// be written in place and noted as patches.
class GfxShaderStageSink
{
public:
    virtual void SetShadersFromStages(GpuProgramStage* const stages[kShaderProgramStageCount], const Tintforge::PropertySheet* sheet) = 0;

protected:
    ~GfxShaderStageSink() = default;
};

namespace GraphicsHelper
{
// Binds a pass's programs: on a threadable device the values are gathered here and handed
// over with the programs; otherwise the device binds them on its own. sheetStamps, when the
// caller has them, are the sheet's stamps as the valueStamps hook would give them.
void SetShaders(GfxDevice& device, GpuProgramStage* const stages[kShaderProgramStageCount], const Tintforge::PropertySheet* sheet,
                const uint64_t* sheetStamps = nullptr);
} // namespace GraphicsHelper
