#pragma once
// The compute shader asset (its kernels with their bindings and device code, and its constant
// buffers with their parameters) and the native side of script compute buffers. The devices of
// this platform run no compute work: a compute shader loads and builds its runtime tables, and
// compute buffers get handles and accept data the device drops.
#include <cstdint>
#include <vector>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Memory/DynamicArray.h"

// A shader property name serialized as its text and interned when read.
struct ComputeShaderName
{
    int32_t index = -1;

    static const char* GetTypeString() { return "FastPropertyName"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct ComputeShaderParam
{
    ComputeShaderName name;
    int32_t type = 0;
    int32_t offset = 0;
    int32_t arraySize = 0;
    int32_t rowCount = 0;
    int32_t colCount = 0;

    static const char* GetTypeString() { return "ComputeShaderParam"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct ComputeShaderCB
{
    ComputeShaderName name;
    int32_t byteSize = 0;
    std::vector<ComputeShaderParam> params;

    static const char* GetTypeString() { return "ComputeShaderCB"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct ComputeShaderResource
{
    ComputeShaderName name;
    int32_t bindPoint = 0;

    static const char* GetTypeString() { return "ComputeShaderResource"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct ComputeShaderBuiltinSampler
{
    int32_t sampler = 0;
    int32_t bindPoint = 0;

    static const char* GetTypeString() { return "ComputeShaderBuiltinSampler"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct ComputeShaderKernel
{
    ComputeShaderName name;
    std::vector<ComputeShaderResource> cbs;
    std::vector<ComputeShaderResource> textures;
    std::vector<ComputeShaderBuiltinSampler> builtinSamplers;
    std::vector<ComputeShaderResource> inBuffers;
    std::vector<ComputeShaderResource> outBuffers;
    DynamicArray<uint8_t> code{kMemShader};

    static const char* GetTypeString() { return "ComputeShaderKernel"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

enum { kMaxComputeBindings = 16 };

// What loading builds for one kernel.
struct ComputeKernelRuntime
{
    void* program = nullptr;
    int32_t cbBindPoints[kMaxComputeBindings] = {};
    int32_t textureBindPoints[kMaxComputeBindings] = {};
    uint64_t boundTextures[kMaxComputeBindings] = {};
    int32_t samplers[kMaxComputeBindings] = {};
    int32_t inBufferBindPoints[kMaxComputeBindings] = {};
    uint64_t boundInBuffers[kMaxComputeBindings] = {};
    int32_t outBufferBindPoints[kMaxComputeBindings] = {};
    uint64_t boundOutBuffers[kMaxComputeBindings] = {};
    uint64_t boundOutCounters[kMaxComputeBindings] = {};
};

class ComputeShader : public NamedObject
{
    REGISTER_CLASS(ComputeShader, NamedObject, kClassID_ComputeShader);
    DECLARE_OBJECT_SERIALIZE();
public:
    ComputeShader(MemLabel label, ObjectCreationMode mode);
    ~ComputeShader() override;

    // Releases the runtime tables, then builds them again. A description the 16-entry tables
    // cannot hold (too many bindings or buffers, negative or overflowing sizes) is reported and
    // gets no tables.
    void AwakeAfterLoad(AwakeMode mode) override;

    std::vector<ComputeShaderKernel>& GetKernels() { return m_Kernels; }
    std::vector<ComputeShaderCB>& GetConstantBuffers() { return m_ConstantBuffers; }
    int GetRuntimeKernelCount() const { return m_RuntimeKernelCount; }
    const ComputeKernelRuntime* GetRuntimeKernels() const { return m_RuntimeKernels; }
    int GetConstantBufferDataSize() const { return m_CBDataSize; }
    const uint8_t* GetConstantBufferData() const { return m_CBData; }
    int GetConstantBufferOffset(int index) const { return m_CBOffsets[index]; }
    int GetConstantBufferSize(int index) const { return m_CBSizes[index]; }

private:
    bool CheckRuntimeLimits() const;
    void CreateRuntimeData();
    void DestroyRuntimeData();

    std::vector<ComputeShaderKernel> m_Kernels;
    std::vector<ComputeShaderCB> m_ConstantBuffers;
    ComputeKernelRuntime* m_RuntimeKernels = nullptr;
    int m_RuntimeKernelCount = 0;
    uint8_t* m_CBData = nullptr;
    int m_CBDataSize = 0;
    int m_CBOffsets[kMaxComputeBindings] = {};
    int m_CBSizes[kMaxComputeBindings] = {};
    uint64_t m_CBHandles[kMaxComputeBindings] = {};
    int m_CBCount = 0; // constant buffers the device was asked for
};

// The native record behind a script compute buffer.
class ComputeBuffer
{
public:
    ComputeBuffer() = default;
    ~ComputeBuffer();
    ComputeBuffer(const ComputeBuffer&) = delete;
    ComputeBuffer& operator=(const ComputeBuffer&) = delete;

    void Init(int count, int stride, uint32_t type);
    void Release();
    // Sends whole elements only, up to the buffer's size.
    void SetData(const void* data, size_t byteCount);
    // Only from an append or counter buffer (type bits 2 or 4).
    static void CopyCount(ComputeBuffer* source, ComputeBuffer* destination, uint32_t destinationOffset);

    int GetHandle() const { return m_Handle; }
    int64_t GetCount() const { return m_Count; }
    int64_t GetStride() const { return m_Stride; }
    uint32_t GetType() const { return m_Type; }

    // Buffers between Init and Release, most recent first.
    static int GetLiveCount();

private:
    int64_t m_Count = 0;
    int64_t m_Stride = 0;
    uint32_t m_Type = 0;
    int m_Handle = 0;
    bool m_Listed = false;
};
