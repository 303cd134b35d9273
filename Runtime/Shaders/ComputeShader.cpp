/*
 * Serializes compute shaders, builds their runtime tables and implements the buffers that scripts
 * fill. After a load, AwakeAfterLoad checks the kernels and constant buffers against the fixed
 * table sizes, then builds one runtime record per kernel and one zeroed block of constant data
 * shared by the whole shader. The device is looked up at each use and may be absent: the tables
 * are then still built, but without device objects. A compute buffer goes from Init through
 * SetData and CopyCount to Release, and a process-wide list holds it in between.
 */
#include "Runtime/Shaders/ComputeShader.h"
#include <algorithm>
#include <climits>
#include <cstring>
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Strings/StringUtility.h"

IMPLEMENT_CLASS(ComputeShader)
KYREL_REGISTER_BUILT_CLASS(ComputeShader)

// ---- Serialized records ------------------------------------------------------------------------

template<class TransferFunction>
void ComputeShaderName::Transfer(TransferFunction& transfer)
{
    // The stored form is the text, because the index comes from interning names at run time.
    // Reading interns the text again; a remapping pass leaves the name alone.
    if constexpr (TransferFunction::kIsReading)
    {
        EngineString text;
        transfer.Transfer(text, "name");
        index = FastPropertyName().Init(text.c_str());
    }
    else if constexpr (TransferFunction::kIsRemapping)
        return;
    else
    {
        EngineString text(FastPropertyName::GetName(index));
        transfer.Transfer(text, "name");
    }
}

template<class TransferFunction>
void ComputeShaderParam::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "name");
    transfer.Transfer(type, "type");
    transfer.Transfer(offset, "offset");
    transfer.Transfer(arraySize, "arraySize");
    transfer.Transfer(rowCount, "rowCount");
    transfer.Transfer(colCount, "colCount");
}

template<class TransferFunction>
void ComputeShaderCB::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "name");
    transfer.Transfer(byteSize, "byteSize");
    transfer.Transfer(params, "params");
}

template<class TransferFunction>
void ComputeShaderResource::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "name");
    transfer.Transfer(bindPoint, "bindPoint");
}

template<class TransferFunction>
void ComputeShaderBuiltinSampler::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(sampler, "sampler");
    transfer.Transfer(bindPoint, "bindPoint");
}

template<class TransferFunction>
void ComputeShaderKernel::Transfer(TransferFunction& transfer)
{
    // The order of these calls is the order of the serialized fields for reading and writing
    // alike, so moving one changes the data layout.
    transfer.Transfer(name, "name");
    transfer.Transfer(cbs, "cbs");
    transfer.Transfer(textures, "textures");
    transfer.Transfer(builtinSamplers, "builtinSamplers");
    transfer.Transfer(inBuffers, "inBuffers");
    transfer.Transfer(outBuffers, "outBuffers");
    transfer.Transfer(code, "code", kHideInEditorMask);
    // The code is a byte array that can end at any length, so the stream is aligned again before
    // whatever follows the kernel.
    transfer.Align();
}

// ---- ComputeShader -----------------------------------------------------------------------------

ComputeShader::ComputeShader(MemLabel label, ObjectCreationMode mode) : NamedObject(label, mode)
{
}

ComputeShader::~ComputeShader()
{
    DestroyRuntimeData();
}

void ComputeShader::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    // The old tables must go first: CreateRuntimeData overwrites the pointers without freeing
    // them. It also means that a description refused on reload leaves the shader with no tables
    // rather than stale ones.
    DestroyRuntimeData();
    CreateRuntimeData();
}

bool ComputeShader::CheckRuntimeLimits() const
{
    // The runtime tables hold 16 entries each; sizes must be whole and add up in an int.
    if (m_ConstantBuffers.size() > size_t(kMaxComputeBindings))
        return false;
    for (const ComputeShaderKernel& kernel : m_Kernels)
        if (kernel.cbs.size() > size_t(kMaxComputeBindings) || kernel.textures.size() > size_t(kMaxComputeBindings) ||
            kernel.builtinSamplers.size() > size_t(kMaxComputeBindings) || kernel.inBuffers.size() > size_t(kMaxComputeBindings) ||
            kernel.outBuffers.size() > size_t(kMaxComputeBindings))
            return false;
    // The sum is 64-bit so that it cannot wrap: at most 16 sizes get this far. Two buffers of
    // 1,500,000,000 bytes add up to 3,000,000,000, which is above INT_MAX and is refused.
    int64_t total = 0;
    for (const ComputeShaderCB& cb : m_ConstantBuffers)
    {
        if (cb.byteSize < 0)
            return false;
        total += cb.byteSize;
    }
    return total <= int64_t(INT_MAX);
}

void ComputeShader::CreateRuntimeData()
{
    if (!CheckRuntimeLimits())
    {
        ErrorStringObject(FormatString("Compute shader '%s' has more than %d bindings or constant buffers, or invalid buffer sizes; it is not loaded",
                                       GetName(), int(kMaxComputeBindings)),
                          GetInstanceID());
        return;
    }
    GfxDevice* device = IsGfxDevice() ? &GetRealGfxDevice() : nullptr;
    m_RuntimeKernelCount = int(m_Kernels.size());
    m_RuntimeKernels = m_RuntimeKernelCount > 0 ? new ComputeKernelRuntime[m_RuntimeKernelCount] : nullptr;
    for (int i = 0; i < m_RuntimeKernelCount; ++i)
    {
        const ComputeShaderKernel& kernel = m_Kernels[i];
        ComputeKernelRuntime& runtime = m_RuntimeKernels[i];
        runtime = ComputeKernelRuntime();
        // Without a device the program stays null, while the bind points below are filled in all
        // the same.
        runtime.program = device != nullptr ? device->CreateComputeProgram(kernel.code.data(), kernel.code.size()) : nullptr;
        // This table is indexed by the shader's constant buffers, not by the kernel's own list,
        // and -1 marks a buffer the kernel does not use. With shader buffers A, B, C and a kernel
        // that lists only C at bind point 2, it starts -1, -1, 2.
        std::fill(std::begin(runtime.cbBindPoints), std::end(runtime.cbBindPoints), -1);
        for (const ComputeShaderResource& cb : kernel.cbs)
            for (size_t j = 0; j < m_ConstantBuffers.size(); ++j)
                if (m_ConstantBuffers[j].name.index == cb.name.index)
                {
                    runtime.cbBindPoints[j] = cb.bindPoint;
                    // If two constant buffers share a name, the first one gets the bind point.
                    break;
                }
        for (size_t j = 0; j < kernel.textures.size(); ++j)
            runtime.textureBindPoints[j] = kernel.textures[j].bindPoint;
        // Sampler and bind point share one integer, the sampler in the upper 16 bits: sampler 2 at
        // bind point 3 gives 0x20003.
        for (size_t j = 0; j < kernel.builtinSamplers.size(); ++j)
            runtime.samplers[j] = int32_t((uint32_t(kernel.builtinSamplers[j].sampler) << 16) | uint32_t(kernel.builtinSamplers[j].bindPoint));
        for (size_t j = 0; j < kernel.inBuffers.size(); ++j)
            runtime.inBufferBindPoints[j] = kernel.inBuffers[j].bindPoint;
        for (size_t j = 0; j < kernel.outBuffers.size(); ++j)
            runtime.outBufferBindPoints[j] = kernel.outBuffers[j].bindPoint;
    }
    m_CBDataSize = 0;
    m_CBCount = int(m_ConstantBuffers.size());
    for (int i = 0; i < m_CBCount; ++i)
    {
        // Buffers lie back to back in the shared block: sizes 64, 16 and 32 get offsets 0, 64 and
        // 80, with a total of 112. CheckRuntimeLimits has already made sure that this sum fits an
        // int.
        m_CBOffsets[i] = m_CBDataSize;
        m_CBSizes[i] = m_ConstantBuffers[i].byteSize;
        m_CBDataSize += m_ConstantBuffers[i].byteSize;
    }
    // At least one byte is allocated even with no constant data, because DestroyRuntimeData takes
    // a non-null block as the sign that the constant buffers were set up.
    m_CBData = static_cast<uint8_t*>(AllocateWithLabel(size_t(std::max(m_CBDataSize, 1)), 16, kMemShader, 0, "", __LINE__));
    std::memset(m_CBData, 0, size_t(std::max(m_CBDataSize, 1)));
    if (device != nullptr)
        device->CreateComputeConstantBuffers(m_CBCount, m_CBSizes, m_CBHandles);
}

// Works on a shader that has no tables too, since the counts are then 0 and the pointers null. It
// leaves exactly that state behind, so it can run on each load and again from the destructor.
void ComputeShader::DestroyRuntimeData()
{
    GfxDevice* device = IsGfxDevice() ? &GetRealGfxDevice() : nullptr;
    for (int i = 0; i < m_RuntimeKernelCount; ++i)
        if (device != nullptr)
            device->DestroyComputeProgram(m_RuntimeKernels[i].program);
    delete[] m_RuntimeKernels;
    m_RuntimeKernels = nullptr;
    m_RuntimeKernelCount = 0;
    if (m_CBData != nullptr)
    {
        if (device != nullptr)
            device->DestroyComputeConstantBuffers(m_CBCount, m_CBHandles);
        FreeWithLabel(m_CBData, kMemShader);
    }
    m_CBData = nullptr;
    m_CBDataSize = 0;
    m_CBCount = 0;
}

template<class TransferFunction>
void ComputeShader::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Kernels, "kernels");
    transfer.Transfer(m_ConstantBuffers, "constantBuffers");
}

IMPLEMENT_OBJECT_SERIALIZE(ComputeShader)

// ---- ComputeBuffer -----------------------------------------------------------------------------

namespace ComputeBufferDetail
{
std::vector<ComputeBuffer*>& GetLiveBuffers()
{
    static std::vector<ComputeBuffer*> s_Buffers;
    return s_Buffers;
}
} // namespace ComputeBufferDetail

ComputeBuffer::~ComputeBuffer()
{
    Release();
}

void ComputeBuffer::Init(int count, int stride, uint32_t type)
{
    // Drops the earlier device buffer and list entry, so a repeated Init neither loses a handle
    // nor lists the buffer twice.
    Release();
    m_Count = count;
    m_Stride = stride;
    m_Type = type;
    std::vector<ComputeBuffer*>& live = ComputeBufferDetail::GetLiveBuffers();
    // Listing comes before the size check, so a buffer with a refused count or stride still counts
    // as live until Release.
    live.insert(live.begin(), this);
    m_Listed = true;
    // An empty buffer has no device buffer: its handle stays 0, so data and copies do nothing.
    if (count <= 0 || stride <= 0)
    {
        ErrorString(FormatString("ComputeBuffer count (%d) and stride (%d) must be greater than zero", count, stride));
        return;
    }
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetRealGfxDevice();
    m_Handle = device.CreateComputeBufferID();
    device.CreateComputeBuffer(m_Handle, m_Count, m_Stride, m_Type);
}

void ComputeBuffer::Release()
{
    // The handle is cleared below even when the device is already gone. A second call then finds
    // handle 0 and m_Listed false and does nothing, which matters because the destructor calls
    // Release again after an explicit one.
    if (m_Handle != 0 && IsGfxDevice())
    {
        GfxDevice& device = GetRealGfxDevice();
        device.DestroyComputeBuffer(m_Handle);
        device.FreeComputeBufferID(m_Handle);
    }
    m_Handle = 0;
    if (m_Listed)
    {
        std::vector<ComputeBuffer*>& live = ComputeBufferDetail::GetLiveBuffers();
        live.erase(std::remove(live.begin(), live.end(), this), live.end());
        m_Listed = false;
    }
}

void ComputeBuffer::SetData(const void* data, size_t byteCount)
{
    if (data == nullptr || byteCount == 0 || m_Handle == 0 || !IsGfxDevice())
        return;
    size_t bytes = 0;
    if (m_Stride > 0)
    {
        const uint64_t capacity = uint64_t(m_Stride) * uint64_t(std::max<int64_t>(m_Count, 0));
        // Cuts the byte count to the capacity, then down to whole elements. With stride 12 and
        // count 10 the capacity is 120: 50 bytes become 48, and 500 become 120.
        bytes = size_t(uint64_t(m_Stride) * (std::min<uint64_t>(capacity, byteCount) / uint64_t(m_Stride)));
    }
    GetRealGfxDevice().SetComputeBufferData(m_Handle, data, bytes);
}

void ComputeBuffer::CopyCount(ComputeBuffer* source, ComputeBuffer* destination, uint32_t destinationOffset)
{
    if (source == nullptr || destination == nullptr || source->m_Handle == 0 || destination->m_Handle == 0 || !IsGfxDevice())
        return;
    // A source with neither type bit is skipped without a message, and the destination is left as
    // it was.
    if ((source->m_Type & (2u | 4u)) == 0)
        return;
    GetRealGfxDevice().CopyComputeBufferCount(source->m_Handle, destination->m_Handle, destinationOffset);
}

int ComputeBuffer::GetLiveCount()
{
    return int(ComputeBufferDetail::GetLiveBuffers().size());
}
