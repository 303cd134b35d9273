/*
 * Turns translated shader text into Metal functions and manages the memory their constants are
 * read from. A program compiles its plain function at creation and its fog variants on first
 * request, falling back to the plain one when a variant cannot be made. Constants go into blocks
 * of a ring of large buffers: StartFrame picks a buffer, BeginBlock opens a block, Reserve and
 * Align lay it out, and only then may values be written and bound. Completed frame numbers decide
 * when a buffer is used again.
 */
#include "Runtime/GfxDevice/Metal/GpuProgramMetal.h"
#include <cstring>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Metal/MetalContext.h"
#include "Runtime/GfxDevice/Metal/MetalFog.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Math/FloatToHalfConverter.h"
#include "Runtime/Strings/StringUtility.h"

namespace
{
const char* const kEntryPoint = "xlatMtlMain";
const size_t kSourceStart = 9; // "metal_vs" and one separator

// Values of one parameter, converted by base type: 0 float, 3 half, 4 16-bit integer,
// 2 boolean (one byte each), any other 32-bit integer.
void WriteConverted(uint8_t* dst, const float* values, int count, int baseType)
{
    // Built once, on the first call, and shared by later ones.
    static FloatToHalfConverter halves;
    for (int i = 0; i < count; i++)
    {
        switch (baseType)
        {
        case 0: std::memcpy(dst + 4 * i, &values[i], 4); break;
        case 3:
        {
            const uint16_t h = halves.Convert(values[i]);
            std::memcpy(dst + 2 * i, &h, 2);
            break;
        }
        case 4:
        {
            // The cast drops the fraction, so 2.9 becomes 2 and -1.7 becomes -1; the 32-bit case
            // below does the same. Values must fit the target type, as C++ leaves other casts
            // undefined.
            const int16_t v = int16_t(values[i]);
            std::memcpy(dst + 2 * i, &v, 2);
            break;
        }
        case 2: dst[i] = values[i] != 0.0f ? 1 : 0; break;
        default:
        {
            const int32_t v = int32_t(values[i]);
            std::memcpy(dst + 4 * i, &v, 4);
            break;
        }
        }
    }
}

// These sizes must agree with the strides in WriteConverted, because WriteMetalParamValues checks
// its range with them before that function writes.
int ElementBytes(int baseType)
{
    return baseType == 3 || baseType == 4 ? 2 : baseType == 2 ? 1 : 4;
}

// A null library simply gives a null function. Fog variants pass false for `report`, since their
// caller has the plain function to fall back on.
mtl::Ref<mtl::Function> EntryPoint(mtl::Library* library, const char* entry, bool report)
{
    mtl::Ref<mtl::Function> function = library != nullptr ? library->newFunctionWithName(entry) : nullptr;
    if (!function && report)
        PrintToConsole("Metal: Failed to get shader entry point '%s'\n", entry);
    return function;
}
} // namespace

GpuProgramMetal::GpuProgramMetal()
{
    m_ImplType = kMetalProgramTypeMetal;
}

mtl::Ref<mtl::Library> CompileMetalLibrary(const std::string& source)
{
    mtl::Device* device = GetMetalContext().device.Get();
    if (device == nullptr)
        return nullptr;
    mtl::Error error;
    mtl::Ref<mtl::Library> library = device->newLibraryWithSource(source, nullptr, &error);
    if (!library)
    {
        PrintToConsole("%s\n%s\n\n", error.localizedDescription.empty() ? "<unknown>" : error.localizedDescription.c_str(),
                       error.localizedFailureReason.c_str());
        PrintLongMessage(source.c_str());
    }
    return library;
}

GpuProgramMetal* CreateGpuProgramMetal(const char* text)
{
    GpuProgramMetal* program = new GpuProgramMetal();
    program->m_Source = text != nullptr ? text : "";
    // Any text without the vertex prefix counts as a fragment program, including null or empty
    // text, which compare() handles without reading past the end.
    program->m_Stage = program->m_Source.compare(0, 8, "metal_vs") == 0 ? kShaderVertex : kShaderFragment;
    if (program->m_Source.size() > kSourceStart)
    {
        mtl::Ref<mtl::Library> library = CompileMetalLibrary(program->m_Source.substr(kSourceStart));
        if (library)
            program->m_Functions[0] = EntryPoint(library.Get(), kEntryPoint, true);
    }
    // The program is returned even when nothing compiled; the mark is what tells the engine not to
    // use it.
    if (!program->m_Functions[0])
        program->MarkNotSupported();
    return program;
}

GpuProgramMetal* CreateMetalFixedFunctionProgramFromLibrary(int stage, mtl::Library* library, const char* entry)
{
    // The lookup comes before the allocation, so a missing entry point leaves nothing to free.
    // m_Source stays empty in these programs, which leaves no text to patch for fog.
    mtl::Ref<mtl::Function> function = EntryPoint(library, entry, true);
    if (!function)
        return nullptr;
    GpuProgramMetal* program = new GpuProgramMetal();
    program->m_Stage = stage;
    program->m_Functions[0] = function;
    program->m_Label = entry;
    return program;
}

GpuProgramMetal* CreateMetalFixedFunctionProgram(int stage, const std::string& source, const char* entry)
{
    mtl::Ref<mtl::Library> library = CompileMetalLibrary(source);
    return library ? CreateMetalFixedFunctionProgramFromLibrary(stage, library.Get(), entry) : nullptr;
}

mtl::Function* MetalGetProgramFunction(GpuProgramMetal* program, int fogMode)
{
    if (program == nullptr)
        return nullptr;
    if (fogMode < 1 || fogMode > 3)
        return program->m_Functions[0].Get();
    if (program->m_Functions[fogMode])
        return program->m_Functions[fogMode].Get();
    // A failed variant is remembered as a bit, for example 1 << 2 = 4 for mode 2, so later draws
    // do not compile it again.
    if (program->m_FogFailures & (1u << fogMode))
        return program->m_Functions[0].Get();
    // The patch works on a copy, so m_Source stays as it was for the other modes. It still carries
    // the prefix, which is cut off again before compiling.
    std::string source = program->m_Source;
    const bool patched = program->m_Stage == kShaderVertex ? PatchMetalVertexFog(source, fogMode) : PatchMetalFragmentFog(source);
    if (patched && source.size() > kSourceStart)
    {
        mtl::Ref<mtl::Library> library = CompileMetalLibrary(source.substr(kSourceStart));
        if (library)
            program->m_Functions[fogMode] = EntryPoint(library.Get(), kEntryPoint, false);
    }
    if (!program->m_Functions[fogMode])
    {
        program->m_FogFailures |= 1u << fogMode;
        return program->m_Functions[0].Get();
    }
    return program->m_Functions[fogMode].Get();
}

// ---- Values ----

void GpuProgramMetal::ApplyGpuProgram(const GpuProgramParameters& params, const uint8_t* buffer)
{
    // The device owns the constant ring the values go to.
    ApplyMetalProgramValues(*this, params, buffer);
}

// Writes one parameter's values into a kind's constants; shared with the device's property
// writes. `block` is the start of the kind's constants, `limit` the bytes the kind reserved.
bool WriteMetalParamValues(uint8_t* block, int limit, int offset, const float* values, int count, int baseType)
{
    const int bytes = count * ElementBytes(baseType);
    // The sum is made in 64 bits so that a large offset cannot wrap. With a limit of 256, 16
    // floats at offset 192 end at 256 and are written, while at offset 196 they would end at 260
    // and nothing is written.
    if (offset < 0 || count < 0 || int64_t(offset) + bytes > int64_t(limit))
        return false;
    WriteConverted(block + offset, values, count, baseType);
    return true;
}

// ---- Constant-buffer ring ----

void MetalConstantBufferRing::Clear()
{
    for (auto& b : buffers)
        b = nullptr;
    contents = nullptr;
    blockOffset = blockSize = 0;
    for (int i = 0; i < 6; i++)
        kindOffsets[i] = kindSizes[i] = 0;
    currentBuffer = 0;
    currentFrame = completedFrame = 0;
    for (int& u : lastUse)
        u = 0;
}

void MetalConstantBufferRing::NextBuffer()
{
    currentBuffer = (currentBuffer + 1) % kMetalConstantBufferCount;
    mtl::Ref<mtl::Buffer>& b = buffers[currentBuffer];
    // A buffer is reused only once the last frame that wrote it has completed; otherwise the GPU
    // may still read it and a new one takes its slot. If slot 1 was last used in frame 1, frame 5
    // reuses it when completedFrame is at least 1. This also protects blocks from earlier in the
    // same frame if the ring comes round.
    if (!b || lastUse[currentBuffer] - completedFrame > 0)
    {
        mtl::Device* device = GetMetalContext().device.Get();
        b = device != nullptr ? device->newBufferWithLength(kMetalConstantBufferSize, 0) : nullptr;
        if (b)
            b->label = FormatString("ConstBuffer_%i", currentFrame).c_str();
        buffersCreated++;
    }
    lastUse[currentBuffer] = currentFrame;
    contents = b ? static_cast<uint8_t*>(b->contents()) : nullptr;
    blockOffset = 0;
}

void MetalConstantBufferRing::StartFrame(int frameIndex)
{
    // Must be set before NextBuffer, which stamps the buffer with it.
    currentFrame = frameIndex;
    NextBuffer();
    blockSize = 0;
    for (int i = 0; i < 6; i++)
        kindOffsets[i] = kindSizes[i] = 0;
}

void MetalConstantBufferRing::BeginBlock()
{
    // Steps past the previous block instead of reusing its space, because draws already encoded
    // will read it later.
    blockOffset += blockSize;
    blockSize = 0;
    for (int i = 0; i < 6; i++)
        kindOffsets[i] = kindSizes[i] = 0;
}

bool MetalConstantBufferRing::Reserve(int kind, int size)
{
    // Checks only that the block fits an empty buffer; Align deals with the space left in the
    // current one. On failure the kind's recorded size is unchanged, which after BeginBlock is
    // zero.
    if (size < 0 || int64_t(blockSize) + size > kMetalConstantBufferSize)
    {
        ErrorString(FormatString("Metal: a constant block of %d bytes does not fit a constant buffer of %d bytes", blockSize + size,
                                 int(kMetalConstantBufferSize)));
        return false;
    }
    kindOffsets[kind] = blockSize;
    kindSizes[kind] = size;
    blockSize += size;
    return true;
}

void MetalConstantBufferRing::Align()
{
    // Rounds up to a multiple of 64, so 100 becomes 128 and the next block or kind starts on such
    // a boundary. If a 256-byte block at 524160 would pass the end at 524288, it moves to the
    // start of the next buffer. Kind offsets stay right because they count from the block, but no
    // bytes are copied, so values must be written after this.
    blockSize = (blockSize + 63) & ~63;
    if (blockOffset + blockSize > kMetalConstantBufferSize)
        NextBuffer();
}

bool MetalConstantBufferRing::FitsKind(int kind, int offset, int bytes) const
{
    return contents != nullptr && offset >= 0 && bytes >= 0 && int64_t(offset) + bytes <= kindSizes[kind];
}

void MetalConstantBufferRing::Bind(int kind, mtl::RenderCommandEncoder* encoder)
{
    if (encoder == nullptr || !buffers[currentBuffer])
        return;
    // Metal numbers vertex and fragment buffers separately, so both can use index 0. Kinds other
    // than vertex go to the fragment stage.
    if (kind == kShaderVertex)
        encoder->setVertexBuffer(buffers[currentBuffer].Get(), size_t(blockOffset + kindOffsets[kind]), 0);
    else
        encoder->setFragmentBuffer(buffers[currentBuffer].Get(), size_t(blockOffset + kindOffsets[kind]), 0);
}

// Copies the current block to fresh space so that some values can change while earlier draws keep
// reading the old ones. A 256-byte block at 1024 moves to 1280. The kinds must be bound again
// afterwards, since their place in the buffer has changed.
void MetalConstantBufferRing::CarryForward()
{
    const int n = blockSize;
    if (n <= 0 || contents == nullptr)
        return;
    mtl::Ref<mtl::Buffer> old = buffers[currentBuffer]; // alive during the copy
    // Taken before NextBuffer, which replaces both contents and blockOffset.
    const uint8_t* source = contents + blockOffset;
    int start = blockOffset + n;
    if (start + n > kMetalConstantBufferSize)
    {
        NextBuffer();
        start = 0;
    }
    if (contents == nullptr)
        return;
    std::memmove(contents + start, source, size_t(n));
    blockOffset = start;
}
