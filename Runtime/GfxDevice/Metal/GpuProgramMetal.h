#pragma once
// Metal GPU programs (compiled from source at run time, with fog variants made on demand) and
// the constant-buffer ring that holds every draw's constant block.
#include <cstdint>
#include <string>
#include "Runtime/GfxDevice/GpuProgram.h"
#include "substitutes/metal/Metal.h"

enum { kMetalProgramTypeMetal = 3 };

class GpuProgramMetal : public GpuProgram
{
public:
    GpuProgramMetal();
    void ApplyGpuProgram(const GpuProgramParameters& params, const uint8_t* buffer) override;

    int GetStage() const { return m_Stage; }
    const std::string& GetSource() const { return m_Source; }
    mtl::Function* GetFunction(int slot) const { return m_Functions[slot].Get(); }
    uint32_t GetFogFailures() const { return m_FogFailures; }
    void MarkNotSupported() { m_NotSupported = 1; }

    std::string m_Label; // empty: none
    mtl::Ref<mtl::Function> m_Functions[4];
    int32_t m_Stage = 0; // 1 vertex, 2 fragment
    std::string m_Source;
    uint32_t m_FogFailures = 0;
};

// Compiles shading-language source; prints the error and the source on failure.
mtl::Ref<mtl::Library> CompileMetalLibrary(const std::string& source);
// A program from translated text ("metal_vs" / "metal_fs" prefix); never null.
GpuProgramMetal* CreateGpuProgramMetal(const char* text);
// Fixed-function programs; null (after a message) when the entry point is missing.
GpuProgramMetal* CreateMetalFixedFunctionProgram(int stage, const std::string& source, const char* entry);
GpuProgramMetal* CreateMetalFixedFunctionProgramFromLibrary(int stage, mtl::Library* library, const char* entry);
// The function of a program for a pipeline with the fog mode (variants made on first use).
mtl::Function* MetalGetProgramFunction(GpuProgramMetal* program, int fogMode);

// Writes a program's values from a parameter value stream into the current constant block
// (the body of ApplyGpuProgram, implemented by the device).
void ApplyMetalProgramValues(GpuProgramMetal& program, const GpuProgramParameters& params, const uint8_t* buffer);
// Writes `count` values converted by base type (0 float, 2 boolean, 3 half, 4 16-bit integer,
// others 32-bit integer) at `offset` of a kind's constants; false when they would pass `limit`.
bool WriteMetalParamValues(uint8_t* block, int limit, int offset, const float* values, int count, int baseType);

enum
{
    kMetalConstantBufferSize = 0x80000,
    kMetalConstantBufferCount = 4,
};

class MetalConstantBufferRing
{
public:
    void Clear();
    void StartFrame(int frameIndex);
    void FrameCompleted(int frameIndex) { completedFrame = frameIndex; }
    void BeginBlock();
    // False (after an error) when the block would not fit one buffer.
    bool Reserve(int kind, int size);
    void Align();
    void Bind(int kind, mtl::RenderCommandEncoder* encoder);
    void CarryForward();
    // Where a kind's constants go in the current block.
    uint8_t* KindBlock(int kind) { return contents + blockOffset + kindOffsets[kind]; }
    // Whether `bytes` at `offset` of the kind's constants lie inside what the kind reserved.
    bool FitsKind(int kind, int offset, int bytes) const;

    int32_t blockOffset = 0;
    int32_t kindOffsets[6] = {0, 0, 0, 0, 0, 0};
    int32_t kindSizes[6] = {0, 0, 0, 0, 0, 0};
    int32_t blockSize = 0;
    mtl::Ref<mtl::Buffer> buffers[kMetalConstantBufferCount];
    uint8_t* contents = nullptr;
    int32_t currentBuffer = 0;
    int32_t currentFrame = 0;
    int32_t completedFrame = 0;
    int32_t lastUse[kMetalConstantBufferCount] = {0, 0, 0, 0};
    int32_t buffersCreated = 0; // statistics for tests and benchmarks

private:
    void NextBuffer();
};
