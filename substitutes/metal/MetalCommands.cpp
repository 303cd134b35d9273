/*
 * Logs the calls made on command buffers and their encoders, and carries out clears, resolves and
 * blits directly on texture memory. An encoder passes its log lines to the command buffer that
 * created it, and that buffer allows one open encoder at a time, so a pass has to end before the
 * next encoder, present or commit. Encoder calls that arrive after endEncoding are refused with a
 * validation error. At commit the drawables are marked presented and the observer sees the buffer;
 * then its handlers run, or the buffer joins a file-wide queue that ReleaseHeldCompletions drains.
 */
#include "substitutes/metal/MetalCommands.h"
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>

namespace mtl
{
namespace
{
bool s_HoldCompletions = false;
// Buffers committed while completions are held, oldest first. The Ref keeps a buffer alive until
// its handlers have run, even if the caller has dropped its own reference.
std::deque<Ref<CommandBuffer>> s_HeldCompletions;
CommitObserver s_CommitObserver;

// These three tables are indexed by the enum value modulo the table length, so their order has to
// follow the enums. The modulo keeps an out-of-range value inside the array.
const char* const kPrimitiveNames[] = {"Point", "Line", "LineStrip", "Triangle", "TriangleStrip"};
const char* const kLoadNames[] = {"DontCare", "Load", "Clear"};
const char* const kStoreNames[] = {"DontCare", "Store", "MultisampleResolve"};

// The format attribute lets the compiler check arguments against the format string. It sits on a
// separate declaration because GCC does not accept it in this position on a definition.
std::string Fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Fmt(const char* format, ...)
{
    // vsnprintf cuts the text at 511 characters plus the terminator, so a very long label shortens
    // the log line instead of overrunning the buffer.
    char buffer[512];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return buffer;
}

// Converts a 32-bit float to the bits of a 16-bit half by moving sign, exponent and mantissa
// separately. Surplus mantissa bits are dropped, so the result rounds toward zero.
uint16_t HalfFromFloat(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const uint32_t sign = (bits >> 16) & 0x8000u;
    // Swaps the float exponent bias of 127 for the half bias of 15. For 1.0 the stored exponent is
    // 127, which gives 15 here and 0x3C00 as the final result.
    int32_t exponent = int32_t((bits >> 23) & 0xFF) - 127 + 15;
    uint32_t mantissa = bits & 0x7FFFFFu;
    // An all-ones exponent means infinity or NaN. A NaN gets a mantissa bit set so that it does
    // not turn into infinity.
    if (((bits >> 23) & 0xFF) == 0xFF)
        return uint16_t(sign | 0x7C00u | (mantissa ? 0x200u : 0u));
    // Magnitudes of 65536 and above do not fit a half and become infinity with the same sign.
    if (exponent >= 31)
        return uint16_t(sign | 0x7C00u);
    if (exponent <= 0)
    {
        // Below this exponent even the largest mantissa shifts out to zero. Returning early also
        // limits the shift below to 24 bits, well under the width of the type.
        if (exponent < -10)
            return uint16_t(sign);
        // Subnormal halves have no implicit leading one, so it is made explicit before shifting.
        // For 2^-15 the exponent is 0, the shift is 14 and 0x800000 becomes 0x200.
        mantissa |= 0x800000u;
        return uint16_t(sign | (mantissa >> (14 - exponent)));
    }
    return uint16_t(sign | (uint32_t(exponent) << 10) | (mantissa >> 13));
}

uint8_t UnormByte(double value)
{
    // Written as a negated comparison so that NaN also ends up as 0 and never reaches lround.
    if (!(value > 0.0))
        return 0;
    if (value >= 1.0)
        return 255;
    // Rounds to the nearest step: 0.5 gives 127.5, which lround takes to 128.
    return uint8_t(std::lround(value * 255.0));
}

// Writes the clear value into every pixel of a level and slice (the pixel formats the engine
// renders into; others are cleared to zero).
void ClearImage(Texture& texture, uint32_t level, uint32_t slice, const double color[4], double depth, uint32_t stencil)
{
    // Large enough for the widest format handled below, four 32-bit floats. It starts at zero,
    // which is what the default case relies on.
    uint8_t pixel[16] = {};
    uint32_t size = texture.BytesPerPixel();
    switch (texture.pixelFormat())
    {
    case PixelFormatBGRA8Unorm:
    case PixelFormatBGRA8Unorm_sRGB:
        // The colour arrives as red, green, blue, alpha, while this format stores blue first, so
        // channels 0 and 2 trade places.
        pixel[0] = UnormByte(color[2]);
        pixel[1] = UnormByte(color[1]);
        pixel[2] = UnormByte(color[0]);
        pixel[3] = UnormByte(color[3]);
        break;
    case PixelFormatRGBA8Unorm:
    case PixelFormatRGBA8Unorm_sRGB:
        for (int i = 0; i < 4; i++)
            pixel[i] = UnormByte(color[i]);
        break;
    case PixelFormatR8Unorm:
    case PixelFormatR8Unorm_sRGB: pixel[0] = UnormByte(color[0]); break;
    case PixelFormatA8Unorm: pixel[0] = UnormByte(color[3]); break;
    case PixelFormatRGBA16Float:
        for (int i = 0; i < 4; i++)
        {
            const uint16_t h = HalfFromFloat(float(color[i]));
            std::memcpy(pixel + 2 * i, &h, 2);
        }
        break;
    case PixelFormatRGBA32Float:
        for (int i = 0; i < 4; i++)
        {
            const float f = float(color[i]);
            std::memcpy(pixel + 4 * i, &f, 4);
        }
        break;
    case PixelFormatR32Float:
    {
        const float f = float(color[0]);
        std::memcpy(pixel, &f, 4);
        break;
    }
    case PixelFormatDepth32Float:
    {
        const float f = float(depth);
        std::memcpy(pixel, &f, 4);
        break;
    }
    case PixelFormatStencil8: pixel[0] = uint8_t(stencil); break;
    default: break;
    }
    // A format without a per-pixel size cannot be filled this way, and the division below needs a
    // non-zero size.
    if (size == 0)
        return;
    // One pixel, then the filled part copied onto the rest, doubling each time.
    for (uint32_t z = 0; z < texture.LevelDepth(level); z++)
    {
        uint8_t* image = texture.ImageBytes(level, slice, z);
        // Rounds down to whole pixels, so the copies never leave a partial pixel at the end.
        const size_t total = texture.ImageSize(level) / size * size;
        if (total == 0)
            continue;
        std::memcpy(image, pixel, size);
        for (size_t filled = size; filled < total;)
        {
            // The chunk is never larger than the part already filled, so source and target do not
            // overlap. With 4-byte pixels and 40 bytes in total, the filled part grows 4, 8, 16,
            // 32, and a last chunk of 8 completes it.
            const size_t chunk = filled < total - filled ? filled : total - filled;
            std::memcpy(image + filled, image, chunk);
            filled += chunk;
        }
    }
}

// Accepts null because binding a null texture is a valid call that still gets its log line.
std::string TextureName(const Texture* texture)
{
    if (texture == nullptr)
        return "null";
    return Fmt("%s %ux%u%s%s", PixelFormatName(texture->pixelFormat()), texture->width(), texture->height(),
               texture->label.empty() ? "" : " ", texture->label.c_str());
}

std::string BufferName(const Buffer* buffer)
{
    if (buffer == nullptr)
        return "null";
    return Fmt("%zu bytes%s%s", buffer->length(), buffer->label.empty() ? "" : " ", buffer->label.c_str());
}
} // namespace

// ---- Encoders ----

CommandEncoder::CommandEncoder(const char* className, CommandBuffer* owner) : Object(className), m_Owner(owner)
{
    // The reference is taken by hand since m_Owner is a raw pointer; the destructor gives it back.
    m_Owner->Retain();
}

CommandEncoder::~CommandEncoder()
{
    if (!m_Ended)
    {
        ReportValidationError(std::string(GetClassName()) + " released without endEncoding");
        // Clears the owner's pointer to this encoder, which would otherwise dangle and block
        // further recording. Only the bookkeeping is done here: a multisample resolve needs a real
        // endEncoding call.
        m_Owner->EncoderEnded(this);
    }
    // Has to come last, because dropping this reference may destroy the command buffer.
    m_Owner->Release();
}

bool CommandEncoder::CheckOpen(const char* call)
{
    if (m_Ended)
    {
        ReportValidationError(std::string(call) + " after endEncoding");
        return false;
    }
    return true;
}

void CommandEncoder::Record(const std::string& text, Buffer* buffer, size_t offset)
{
    RecordedCommand command;
    command.text = text;
    command.buffer = buffer;
    command.offset = offset;
    m_Owner->Record(std::move(command));
}

void CommandEncoder::endEncoding()
{
    if (!CheckOpen("endEncoding"))
        return;
    // Set before the log line and the notice to the owner, so any later call on this encoder fails
    // CheckOpen.
    m_Ended = true;
    Record("endEncoding");
    m_Owner->EncoderEnded(this);
}

// Copies out of the descriptor what later calls need: the colour attachments for the resolve, and
// the formats and sample count for CheckDraw. Load-time clears run right here, so textures already
// hold the clear value when the first draw is recorded. The whole pass becomes a single log line.
RenderCommandEncoder::RenderCommandEncoder(CommandBuffer* owner, const RenderPassDescriptor& pass)
    : CommandEncoder("MTLRenderCommandEncoder", owner)
{
    std::string text = "renderCommandEncoder";
    uint32_t samples = 0;
    for (int i = 0; i < kMaxColorAttachments; i++)
    {
        // Empty slots are skipped and keep a null texture, which CheckDraw reads as
        // PixelFormatInvalid.
        const RenderPassColorAttachmentDescriptor* a = pass.colorAttachments[i].Get();
        if (a == nullptr || !a->texture)
            continue;
        Attachment& slot = m_Colors[i];
        slot.texture = a->texture;
        slot.resolveTexture = a->resolveTexture;
        slot.level = a->level;
        slot.slice = a->slice;
        slot.store = a->storeAction;
        samples = a->texture->sampleCount();
        text += Fmt(" color%d=(%s level=%u slice=%u load=%s store=%s", i, TextureName(a->texture.Get()).c_str(), a->level, a->slice,
                    kLoadNames[a->loadAction % 3], kStoreNames[a->storeAction % 3]);
        if (a->loadAction == LoadActionClear)
            text += Fmt(" clear=%g,%g,%g,%g", a->clearColor[0], a->clearColor[1], a->clearColor[2], a->clearColor[3]);
        text += ")";
        if (a->storeAction == StoreActionMultisampleResolve && (!a->resolveTexture || a->texture->sampleCount() < 2))
            ReportValidationError("render pass: MultisampleResolve needs a multisampled texture and a resolve texture");
        // A one-pixel region at the origin is enough to test that the level and slice exist before
        // ClearImage writes to them.
        if (a->loadAction == LoadActionClear && a->texture->CheckRegion("clear", MakeRegion(0, 0, 0, 1, 1, 1), a->level, a->slice))
            ClearImage(*a->texture, a->level, a->slice, a->clearColor, 1.0, 0);
    }
    if (const RenderPassDepthAttachmentDescriptor* d = pass.depthAttachment.Get(); d != nullptr && d->texture)
    {
        m_DepthFormat = d->texture->pixelFormat();
        // The depth texture supplies the sample count only if no colour attachment has, as in a
        // depth-only pass.
        if (samples == 0)
            samples = d->texture->sampleCount();
        text += Fmt(" depth=(%s load=%s store=%s", TextureName(d->texture.Get()).c_str(), kLoadNames[d->loadAction % 3], kStoreNames[d->storeAction % 3]);
        if (d->loadAction == LoadActionClear)
        {
            text += Fmt(" clear=%g", d->clearDepth);
            const double none[4] = {0, 0, 0, 0};
            // ClearImage picks the value that suits the pixel format, so the colour and stencil
            // arguments do not affect a Depth32Float image.
            if (d->texture->CheckRegion("clear", MakeRegion(0, 0, 0, 1, 1, 1), d->level, d->slice))
                ClearImage(*d->texture, d->level, d->slice, none, d->clearDepth, 0);
        }
        text += ")";
    }
    if (const RenderPassStencilAttachmentDescriptor* s = pass.stencilAttachment.Get(); s != nullptr && s->texture)
    {
        m_StencilFormat = s->texture->pixelFormat();
        text += Fmt(" stencil=(%s load=%s store=%s", TextureName(s->texture.Get()).c_str(), kLoadNames[s->loadAction % 3], kStoreNames[s->storeAction % 3]);
        if (s->loadAction == LoadActionClear)
        {
            text += Fmt(" clear=%u", s->clearStencil);
            const double none[4] = {0, 0, 0, 0};
            if (s->texture->CheckRegion("clear", MakeRegion(0, 0, 0, 1, 1, 1), s->level, s->slice))
                ClearImage(*s->texture, s->level, s->slice, none, 1.0, s->clearStencil);
        }
        text += ")";
    }
    // A pass with neither colour nor depth texture counts as single-sampled.
    m_SampleCount = samples == 0 ? 1 : samples;
    Record(text);
}

void RenderCommandEncoder::setRenderPipelineState(RenderPipelineState* state)
{
    if (!CheckOpen("setRenderPipelineState"))
        return;
    // Kept for CheckDraw, which compares it with the pass at each draw. Setting null is logged,
    // but later draws are refused until a pipeline is set again.
    m_Pipeline = state;
    Record("setRenderPipelineState " + (state == nullptr ? std::string("null") : "\"" + state->label + "\""));
}

void RenderCommandEncoder::setDepthStencilState(DepthStencilState* state)
{
    if (!CheckOpen("setDepthStencilState"))
        return;
    Record("setDepthStencilState " + (state == nullptr ? std::string("null") : "\"" + state->label + "\""));
}

void RenderCommandEncoder::setStencilReferenceValue(uint32_t value)
{
    if (CheckOpen("setStencilReferenceValue"))
        Record(Fmt("setStencilReferenceValue %u", value));
}

void RenderCommandEncoder::setViewport(double x, double y, double width, double height, double znear, double zfar)
{
    if (CheckOpen("setViewport"))
        Record(Fmt("setViewport %g %g %g %g %g %g", x, y, width, height, znear, zfar));
}

void RenderCommandEncoder::setScissorRect(uint32_t x, uint32_t y, uint32_t width, uint32_t height)
{
    if (CheckOpen("setScissorRect"))
        Record(Fmt("setScissorRect %u %u %u %u", x, y, width, height));
}

void RenderCommandEncoder::setCullMode(CullMode mode)
{
    if (CheckOpen("setCullMode"))
        Record(Fmt("setCullMode %s", mode == CullModeNone ? "None" : mode == CullModeFront ? "Front" : "Back"));
}

void RenderCommandEncoder::setFrontFacingWinding(Winding winding)
{
    if (CheckOpen("setFrontFacingWinding"))
        Record(Fmt("setFrontFacingWinding %s", winding == WindingClockwise ? "Clockwise" : "CounterClockwise"));
}

void RenderCommandEncoder::setDepthBias(float bias, float slopeScale, float clamp)
{
    if (CheckOpen("setDepthBias"))
        Record(Fmt("setDepthBias %g %g %g", bias, slopeScale, clamp));
}

void RenderCommandEncoder::setTriangleFillMode(TriangleFillMode mode)
{
    if (CheckOpen("setTriangleFillMode"))
        Record(Fmt("setTriangleFillMode %s", mode == TriangleFillModeFill ? "Fill" : "Lines"));
}

void RenderCommandEncoder::setVertexBuffer(Buffer* buffer, size_t offset, uint32_t index)
{
    if (!CheckOpen("setVertexBuffer"))
        return;
    // An offset equal to the buffer length passes here; a draw that reads from it is caught in
    // CheckDraw. A refused call leaves the earlier binding in place.
    if (index >= kMaxBufferArguments || (buffer != nullptr && offset > buffer->length()))
    {
        ReportValidationError(Fmt("setVertexBuffer: index %u or offset %zu out of range", index, offset));
        return;
    }
    // Buffer and offset are remembered because the draw checks how far the vertex attributes
    // reach. A null buffer empties the slot.
    m_VertexBuffers[index] = buffer;
    m_VertexOffsets[index] = offset;
    Record(Fmt("setVertexBuffer %u offset=%zu (%s)", index, offset, BufferName(buffer).c_str()), buffer, offset);
}

// Checks the same limits as setVertexBuffer but stores nothing in the encoder: the binding lives
// only in the log, and draws do not check it.
void RenderCommandEncoder::setFragmentBuffer(Buffer* buffer, size_t offset, uint32_t index)
{
    if (!CheckOpen("setFragmentBuffer"))
        return;
    if (index >= kMaxBufferArguments || (buffer != nullptr && offset > buffer->length()))
    {
        ReportValidationError(Fmt("setFragmentBuffer: index %u or offset %zu out of range", index, offset));
        return;
    }
    Record(Fmt("setFragmentBuffer %u offset=%zu (%s)", index, offset, BufferName(buffer).c_str()), buffer, offset);
}

void RenderCommandEncoder::setVertexTexture(Texture* texture, uint32_t index)
{
    if (CheckOpen("setVertexTexture"))
        Record(Fmt("setVertexTexture %u (%s)", index, TextureName(texture).c_str()));
}

void RenderCommandEncoder::setFragmentTexture(Texture* texture, uint32_t index)
{
    if (CheckOpen("setFragmentTexture"))
        Record(Fmt("setFragmentTexture %u (%s)", index, TextureName(texture).c_str()));
}

void RenderCommandEncoder::setVertexSamplerState(SamplerState* state, uint32_t index)
{
    if (CheckOpen("setVertexSamplerState"))
        Record(Fmt("setVertexSamplerState %u \"%s\"", index, state != nullptr ? state->label.c_str() : "null"));
}

void RenderCommandEncoder::setFragmentSamplerState(SamplerState* state, uint32_t index)
{
    if (CheckOpen("setFragmentSamplerState"))
        Record(Fmt("setFragmentSamplerState %u \"%s\"", index, state != nullptr ? state->label.c_str() : "null"));
}

// Compares the current pipeline and vertex bindings with the pass. After the two early exits it
// keeps going past a mismatch, so one draw reports all its problems, and returns false if there
// was at least one. maxVertex is the highest vertex the draw fetches and counts only when
// anyVertex is true.
bool RenderCommandEncoder::CheckDraw(const char* call, uint32_t maxVertex, bool anyVertex)
{
    if (!CheckOpen(call))
        return false;
    if (!m_Pipeline)
    {
        ReportValidationError(std::string(call) + " without a render pipeline state");
        return false;
    }
    bool ok = true;
    for (int i = 0; i < kMaxColorAttachments; i++)
    {
        const PixelFormat pass = m_Colors[i].texture ? m_Colors[i].texture->pixelFormat() : PixelFormatInvalid;
        // The formats have to agree in both directions: an unused slot needs PixelFormatInvalid in
        // the pipeline, and a used one needs exactly the texture's format.
        if (pass != m_Pipeline->colorFormats[i])
        {
            ReportValidationError(Fmt("%s: colour attachment %d is %s, the pipeline's is %s", call, i, PixelFormatName(pass),
                                      PixelFormatName(m_Pipeline->colorFormats[i])));
            ok = false;
        }
    }
    if (m_DepthFormat != m_Pipeline->depthFormat || m_StencilFormat != m_Pipeline->stencilFormat || m_SampleCount != m_Pipeline->sampleCount)
    {
        ReportValidationError(Fmt("%s: depth %s, stencil %s, %u samples do not match the pipeline's %s, %s, %u", call, PixelFormatName(m_DepthFormat),
                                  PixelFormatName(m_StencilFormat), m_SampleCount, PixelFormatName(m_Pipeline->depthFormat),
                                  PixelFormatName(m_Pipeline->stencilFormat), m_Pipeline->sampleCount));
        ok = false;
    }
    const VertexDescriptor* vd = m_Pipeline->vertexDescriptor.Get();
    // A pipeline without a vertex descriptor declares no attributes, so there are no buffer ranges
    // to check.
    if (vd == nullptr)
        return ok;
    for (int a = 0; a < kMaxVertexAttributes; a++)
    {
        const VertexAttributeDescriptor* attr = vd->attributes[a].Get();
        if (attr == nullptr)
            continue;
        const uint32_t index = attr->bufferIndex;
        // The index is tested before the lookup, so an out-of-range buffer index is reported as a
        // missing layout rather than read past the array.
        const VertexBufferLayoutDescriptor* layout = index < kMaxBufferArguments ? vd->layouts[index].Get() : nullptr;
        if (layout == nullptr)
        {
            ReportValidationError(Fmt("%s: attribute %d reads buffer %u, which has no layout", call, a, index));
            ok = false;
            continue;
        }
        const Buffer* buffer = m_VertexBuffers[index].Get();
        if (buffer == nullptr)
        {
            ReportValidationError(Fmt("%s: attribute %d reads buffer %u, which is not bound", call, a, index));
            ok = false;
            continue;
        }
        const uint64_t size = VertexFormatSize(attr->format);
        // End of the first element, which has to fit even when the draw has no vertices or the
        // layout does not step per vertex.
        uint64_t end = m_VertexOffsets[index] + attr->offset + size;
        if (layout->stepFunction == VertexStepFunctionPerVertex && anyVertex)
            end += uint64_t(maxVertex) * layout->stride;
        if (end > buffer->length())
        {
            ReportValidationError(Fmt("%s: attribute %d reads up to byte %llu of buffer %u, which holds %zu", call, a, (unsigned long long)end, index,
                                      buffer->length()));
            ok = false;
        }
    }
    return ok;
}

void RenderCommandEncoder::drawPrimitives(PrimitiveType type, uint32_t vertexStart, uint32_t vertexCount)
{
    // Start 3 and count 6 give 8 as the last vertex. An empty draw uses the start itself, because
    // subtracting one from start 0 would wrap around.
    const uint32_t last = vertexCount > 0 ? vertexStart + vertexCount - 1 : vertexStart;
    if (!CheckDraw("drawPrimitives", last, vertexCount > 0))
        return;
    // Reached only by draws that passed validation, so the count leaves out refused ones.
    m_DrawCount++;
    Record(Fmt("drawPrimitives %s start=%u count=%u", kPrimitiveNames[type % 5], vertexStart, vertexCount));
}

void RenderCommandEncoder::drawIndexedPrimitives(PrimitiveType type, uint32_t indexCount, IndexType indexType, Buffer* indexBuffer,
                                                 size_t indexBufferOffset)
{
    // Tested here as well as in CheckDraw, so that an ended encoder does not go on to read the
    // index buffer.
    if (!CheckOpen("drawIndexedPrimitives"))
        return;
    const size_t indexSize = indexType == IndexTypeUInt16 ? 2 : 4;
    // The offset has to be a multiple of the index size, and the whole index range has to lie
    // inside the buffer, since the loop below reads all of it.
    if (indexBuffer == nullptr || indexBufferOffset % indexSize != 0 || indexBufferOffset + indexCount * indexSize > indexBuffer->length())
    {
        ReportValidationError(Fmt("drawIndexedPrimitives: %u indices from offset %zu read past the index buffer (%s)", indexCount, indexBufferOffset,
                                  BufferName(indexBuffer).c_str()));
        return;
    }
    // Finds the highest index, which decides how far the vertex buffers are read. Indices 0, 1, 2,
    // 2, 1, 3 give 3, so four vertices have to be present.
    uint32_t maxIndex = 0;
    const uint8_t* base = static_cast<const uint8_t*>(indexBuffer->contents()) + indexBufferOffset;
    for (uint32_t i = 0; i < indexCount; i++)
    {
        uint32_t index = 0;
        if (indexSize == 2)
        {
            uint16_t v;
            std::memcpy(&v, base + 2 * i, 2);
            index = v;
        }
        else
            std::memcpy(&index, base + 4 * i, 4);
        if (index > maxIndex)
            maxIndex = index;
    }
    if (!CheckDraw("drawIndexedPrimitives", maxIndex, indexCount > 0))
        return;
    m_DrawCount++;
    Record(Fmt("drawIndexedPrimitives %s count=%u %s offset=%zu (%s)", kPrimitiveNames[type % 5], indexCount, indexSize == 2 ? "UInt16" : "UInt32",
               indexBufferOffset, BufferName(indexBuffer).c_str()),
           indexBuffer, indexBufferOffset);
}

void RenderCommandEncoder::endEncoding()
{
    // The base method makes the same check, but without this one a second call would run the
    // resolves again before being refused.
    if (!CheckOpen("endEncoding"))
        return;
    // The multisample resolve happens at the end of the pass (the stand-in keeps one sample).
    for (Attachment& a : m_Colors)
    {
        if (!a.texture || a.store != StoreActionMultisampleResolve || !a.resolveTexture)
            continue;
        Texture& src = *a.texture;
        Texture& dst = *a.resolveTexture;
        // A mismatch skips only this attachment; the others are still resolved and the encoder
        // still ends.
        if (dst.pixelFormat() != src.pixelFormat() || dst.width() != src.width() || dst.height() != src.height())
        {
            ReportValidationError("resolve: the resolve texture does not match the multisampled texture");
            continue;
        }
        // The result goes to level 0, slice 0 of the resolve texture, whichever level and slice
        // the pass rendered to.
        std::memcpy(dst.ImageBytes(0, 0, 0), src.ImageBytes(a.level, a.slice, 0), dst.ImageSize(0));
    }
    // Ends the encoder after the resolves, so the textures are up to date by the time the owner
    // accepts another encoder or a commit.
    CommandEncoder::endEncoding();
}

void BlitCommandEncoder::generateMipmapsForTexture(Texture* texture)
{
    if (!CheckOpen("generateMipmapsForTexture"))
        return;
    if (texture == nullptr)
    {
        ReportValidationError("generateMipmapsForTexture: null texture");
        return;
    }
    // Logged before the format test, so the call shows up even for formats whose levels stay as
    // they are.
    Record("generateMipmapsForTexture (" + TextureName(texture) + ")");
    // Four 8-bit channels are box-filtered; other formats keep their levels.
    const PixelFormat f = texture->pixelFormat();
    if (f != PixelFormatRGBA8Unorm && f != PixelFormatRGBA8Unorm_sRGB && f != PixelFormatBGRA8Unorm && f != PixelFormatBGRA8Unorm_sRGB)
        return;
    for (uint32_t slice = 0; slice < texture->sliceCount(); slice++)
    {
        // Each level is built from the one above it, so the levels have to be made in ascending
        // order.
        for (uint32_t level = 1; level < texture->mipmapLevelCount(); level++)
        {
            const uint8_t* src = texture->ImageBytes(level - 1, slice, 0);
            uint8_t* dst = texture->ImageBytes(level, slice, 0);
            const uint32_t sw = texture->LevelWidth(level - 1), sh = texture->LevelHeight(level - 1);
            const uint32_t dw = texture->LevelWidth(level), dh = texture->LevelHeight(level);
            for (uint32_t y = 0; y < dh; y++)
                for (uint32_t x = 0; x < dw; x++)
                    for (int c = 0; c < 4; c++)
                    {
                        // Clamping repeats the last column or row when the source is only one
                        // texel wide or high. With sw = 1 both x0 and x1 are 0, and the average is
                        // taken over the two rows alone.
                        const uint32_t x0 = std::min(2 * x, sw - 1), x1 = std::min(2 * x + 1, sw - 1);
                        const uint32_t y0 = std::min(2 * y, sh - 1), y1 = std::min(2 * y + 1, sh - 1);
                        const uint32_t sum = src[(y0 * sw + x0) * 4 + c] + src[(y0 * sw + x1) * 4 + c] + src[(y1 * sw + x0) * 4 + c] +
                                             src[(y1 * sw + x1) * 4 + c];
                        // Adding 2 before dividing rounds to nearest: 10, 10, 10 and 12 sum to 42
                        // and give 11. The four channels are treated alike, so RGBA and BGRA share
                        // this code.
                        dst[(y * dw + x) * 4 + c] = uint8_t((sum + 2) / 4);
                    }
        }
    }
}

void BlitCommandEncoder::copyFromTexture(Texture* source, uint32_t sourceSlice, uint32_t sourceLevel, Origin sourceOrigin, Size sourceSize,
                                         Texture* destination, uint32_t destinationSlice, uint32_t destinationLevel, Origin destinationOrigin)
{
    if (!CheckOpen("copyFromTexture"))
        return;
    // Testing only the source for compression is enough, because both formats are known to be
    // equal at this point.
    if (source == nullptr || destination == nullptr || source->pixelFormat() != destination->pixelFormat() || source->IsCompressed())
    {
        ReportValidationError("copyFromTexture: textures missing, compressed or of different pixel formats");
        return;
    }
    // The copy does not scale, so the destination region uses the source size. Both regions are
    // checked before anything is logged or written.
    if (!source->CheckRegion("copyFromTexture source", Region{sourceOrigin, sourceSize}, sourceLevel, sourceSlice) ||
        !destination->CheckRegion("copyFromTexture destination", Region{destinationOrigin, sourceSize}, destinationLevel, destinationSlice))
        return;
    Record(Fmt("copyFromTexture (%s) %u,%u %ux%u to (%s) %u,%u", TextureName(source).c_str(), sourceOrigin.x, sourceOrigin.y, sourceSize.width,
               sourceSize.height, TextureName(destination).c_str(), destinationOrigin.x, destinationOrigin.y));
    const size_t bpp = source->BytesPerPixel();
    // Copies row by row, since the two levels may have different row lengths. A start at x 8, y 2
    // with 256-byte rows and 4-byte pixels is 2 * 256 + 8 * 4 = 544 bytes into the image. memmove
    // allows the two ranges of a row to overlap when both textures are the same.
    for (uint32_t y = 0; y < sourceSize.height; y++)
        std::memmove(destination->ImageBytes(destinationLevel, destinationSlice, destinationOrigin.z) +
                         (destinationOrigin.y + y) * destination->ImageRowBytes(destinationLevel) + destinationOrigin.x * bpp,
                     source->ImageBytes(sourceLevel, sourceSlice, sourceOrigin.z) + (sourceOrigin.y + y) * source->ImageRowBytes(sourceLevel) +
                         sourceOrigin.x * bpp,
                     sourceSize.width * bpp);
}

// ---- Command buffers ----

CommandBuffer::CommandBuffer(int serial) : Object("MTLCommandBuffer"), m_Serial(serial) {}

CommandBuffer::~CommandBuffer()
{
    if (m_OpenEncoder != nullptr)
        ReportValidationError("command buffer released with an encoder still open");
}

// Shared gate for starting an encoder, presenting and committing: the buffer must be uncommitted
// and have no open encoder.
bool CommandBuffer::CanRecord(const char* call)
{
    if (m_Status != CommandBufferStatusNotEnqueued)
    {
        ReportValidationError(std::string(call) + " on a committed command buffer");
        return false;
    }
    if (m_OpenEncoder != nullptr)
    {
        ReportValidationError(std::string(call) + " while another encoder is open");
        return false;
    }
    return true;
}

Ref<RenderCommandEncoder> CommandBuffer::renderCommandEncoderWithDescriptor(const RenderPassDescriptor& descriptor)
{
    if (!CanRecord("renderCommandEncoderWithDescriptor"))
        return nullptr;
    Ref<RenderCommandEncoder> encoder = Ref<RenderCommandEncoder>::Adopt(new RenderCommandEncoder(this, descriptor));
    // A plain pointer without a reference. The encoder already retains this buffer, so a reference
    // back would form a cycle that keeps both alive.
    m_OpenEncoder = encoder.Get();
    return encoder;
}

Ref<BlitCommandEncoder> CommandBuffer::blitCommandEncoder()
{
    if (!CanRecord("blitCommandEncoder"))
        return nullptr;
    Ref<BlitCommandEncoder> encoder = Ref<BlitCommandEncoder>::Adopt(new BlitCommandEncoder(this));
    // The buffer writes this line itself because the blit encoder's constructor records nothing,
    // unlike the render encoder's.
    Record(RecordedCommand{"blitCommandEncoder", nullptr, 0});
    m_OpenEncoder = encoder.Get();
    return encoder;
}

void CommandBuffer::EncoderEnded(CommandEncoder* encoder)
{
    // Only the encoder that is currently open may clear the pointer.
    if (m_OpenEncoder == encoder)
        m_OpenEncoder = nullptr;
}

// Does not check the state, because legitimate lines arrive when CanRecord would refuse: encoder
// calls while that encoder is open, and the commit line after the status has changed.
void CommandBuffer::Record(RecordedCommand command)
{
    m_Commands.push_back(std::move(command));
}

void CommandBuffer::presentDrawable(Drawable* drawable)
{
    if (!CanRecord("presentDrawable"))
        return;
    if (drawable == nullptr)
    {
        ReportValidationError("presentDrawable: null drawable");
        return;
    }
    // The Ref keeps the drawable until commit sets its presented flag.
    m_Drawables.push_back(drawable);
    Record(RecordedCommand{"presentDrawable (" + TextureName(drawable->texture()) + ")", nullptr, 0});
}

void CommandBuffer::addCompletedHandler(std::function<void(CommandBuffer*)> handler)
{
    // A handler added later might never run, since Complete takes the list only once.
    if (m_Status != CommandBufferStatusNotEnqueued)
    {
        ReportValidationError("addCompletedHandler after commit");
        return;
    }
    m_Handlers.push_back(std::move(handler));
}

void CommandBuffer::commit()
{
    if (!CanRecord("commit"))
        return;
    // The status changes first, so an observer or handler that tries to record into this buffer or
    // commit it again is refused.
    m_Status = CommandBufferStatusCommitted;
    Record(RecordedCommand{"commit", nullptr, 0});
    for (Ref<Drawable>& drawable : m_Drawables)
        drawable->presented = true;
    // Runs after the commit line is logged and the drawables are marked, but before the handlers,
    // so the observer sees the full list of commands with the status still Committed.
    if (s_CommitObserver)
        s_CommitObserver(*this);
    if (s_HoldCompletions)
        s_HeldCompletions.push_back(this);
    else
        Complete();
}

void CommandBuffer::waitUntilCompleted()
{
    if (m_Status == CommandBufferStatusNotEnqueued)
    {
        ReportValidationError("waitUntilCompleted before commit");
        return;
    }
    // Runs the handlers at once on the calling thread, even while completions are held. A held
    // buffer stays in the queue, and its later release finds it completed and does nothing.
    Complete();
}

void CommandBuffer::Complete()
{
    if (m_Status == CommandBufferStatusCompleted)
        return;
    // Set before the handlers run, so a handler that calls waitUntilCompleted on this buffer
    // returns immediately instead of recursing.
    m_Status = CommandBufferStatusCompleted;
    std::vector<std::function<void(CommandBuffer*)>> handlers;
    // Moves the handlers into a local list, so whatever they captured is freed when this method
    // returns, even if the buffer lives on.
    handlers.swap(m_Handlers);
    for (auto& handler : handlers)
        handler(this);
}

std::string CommandBuffer::DescribeCommands() const
{
    std::string text;
    for (const RecordedCommand& c : m_Commands)
        text += c.text + "\n";
    return text;
}

Ref<CommandBuffer> CommandQueue::commandBuffer()
{
    // The counter is shared by all queues, so serials follow the order of creation across them,
    // starting at 1.
    static int serial = 0;
    return Ref<CommandBuffer>::Adopt(new CommandBuffer(++serial));
}

void HoldCompletions(bool hold)
{
    // Turning this off does not complete buffers already queued; that takes
    // ReleaseHeldCompletions. Until then, a newly committed buffer completes ahead of them.
    s_HoldCompletions = hold;
}

bool AreCompletionsHeld()
{
    return s_HoldCompletions;
}

void ReleaseHeldCompletions()
{
    while (!s_HeldCompletions.empty())
    {
        // The local reference keeps the buffer alive once it leaves the queue. Removing it before
        // its handlers run means a nested call does not meet it again, and a buffer that a handler
        // commits while holding is on joins the end and is handled by this same loop.
        Ref<CommandBuffer> buffer = s_HeldCompletions.front();
        s_HeldCompletions.pop_front();
        buffer->Complete();
    }
}

int HeldCompletionCount()
{
    // Includes buffers that waitUntilCompleted has already completed, because they leave the queue
    // only on release.
    return int(s_HeldCompletions.size());
}

void SetCommitObserver(CommitObserver observer)
{
    // Replaces the previous observer. An empty function switches observation off, which commit
    // tests for before calling it.
    s_CommitObserver = std::move(observer);
}
} // namespace mtl
