// Draw preparation of the Metal device: the pipeline and depth-stencil caches, the per-draw
// constants, vertex-stream binding and immediate-mode geometry.
#include <cmath>
#include <cstring>
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/MetalFixedFunction.h"
#include "Runtime/GfxDevice/RenderingSeams.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Strings/StringUtility.h"

namespace
{
// Indexed by the engine's blend code. The order is the mapping, and the bound of 10 in
// BlendFactorFor must follow the number of entries.
const mtl::BlendFactor kMetalBlendFactors[] = {
    mtl::BlendFactorZero,
    mtl::BlendFactorOne,
    mtl::BlendFactorDestinationColor,
    mtl::BlendFactorSourceColor,
    mtl::BlendFactorOneMinusDestinationColor,
    mtl::BlendFactorSourceAlpha,
    mtl::BlendFactorOneMinusSourceColor,
    mtl::BlendFactorDestinationAlpha,
    mtl::BlendFactorOneMinusDestinationAlpha,
    mtl::BlendFactorSourceAlphaSaturated,
    mtl::BlendFactorOneMinusSourceAlpha,
};
// Codes 0 and 8 both compare as Always. CompareFor relies on these nine entries.
const mtl::CompareFunction kMetalCompare[] = {
    mtl::CompareFunctionAlways, mtl::CompareFunctionNever,   mtl::CompareFunctionLess,         mtl::CompareFunctionEqual, mtl::CompareFunctionLessEqual,
    mtl::CompareFunctionGreater, mtl::CompareFunctionNotEqual, mtl::CompareFunctionGreaterEqual, mtl::CompareFunctionAlways,
};
// Indexed by the engine's stencil operation code, 0 to 7, as checked in StencilOpFor.
const mtl::StencilOperation kMetalStencilOps[] = {
    mtl::StencilOperationKeep,           mtl::StencilOperationZero,   mtl::StencilOperationReplace,      mtl::StencilOperationIncrementClamp,
    mtl::StencilOperationDecrementClamp, mtl::StencilOperationInvert, mtl::StencilOperationIncrementWrap, mtl::StencilOperationDecrementWrap,
};

mtl::BlendFactor BlendFactorFor(int code)
{
    // A code outside the table falls back to One, so a bad value cannot read past the array.
    return code >= 0 && code <= 10 ? kMetalBlendFactors[code] : mtl::BlendFactorOne;
}

mtl::BlendOperation BlendOpFor(int code)
{
    // Codes 0 to 4 are cast without a table because they have Metal's own numbering, from Add to
    // Max.
    return code >= 0 && code <= 4 ? mtl::BlendOperation(code) : mtl::BlendOperationAdd;
}

mtl::CompareFunction CompareFor(int code)
{
    return code >= 0 && code <= 8 ? kMetalCompare[code] : mtl::CompareFunctionAlways;
}

mtl::StencilOperation StencilOpFor(int code)
{
    return code >= 0 && code <= 7 ? kMetalStencilOps[code] : mtl::StencilOperationKeep;
}

// Returns 0, Metal's invalid format, for a surface that is null, has no texture or is only a
// description. The pipeline key uses that 0 to mean that nothing is attached.
uint64_t SurfaceFormat(const RenderSurfaceMetal* s)
{
    if (s == nullptr || (s->createFlags & kMetalSurfaceDescriptionOnly) || !s->texture)
        return 0;
    return s->texture->pixelFormat();
}

// The two matrices must be different objects; transposing in place would overwrite elements before
// they are read.
void TransposeInto(const Matrix4x4f& m, Matrix4x4f& out)
{
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            out.Get(r, c) = m.Get(c, r);
}

// Touches only rows and columns 0 to 2, so the translation and the last row keep their values.
void ScaleUpper3x3(Matrix4x4f& m, float s)
{
    for (int c = 0; c < 3; c++)
        for (int r = 0; r < 3; r++)
            m.Get(r, c) *= s;
}

// Gives the number of triangles, lines or points that n vertices form; leftover vertices are
// dropped by the integer division.
uint32_t PrimitiveCount(int topology, uint32_t n)
{
    switch (topology)
    {
    case kPrimitiveTriangles: return n / 3;
    // Without the check an n of 0 or 1 would wrap around to a huge unsigned count.
    case kPrimitiveTriangleStrip: return n >= 2 ? n - 2 : 0;
    // Each complete quad counts as two triangles. Dividing first drops a partial quad: 10 vertices
    // give 10 / 4 = 2 quads and so 4 triangles.
    case kPrimitiveQuads: return n / 4 * 2;
    case kPrimitiveLines: return n / 2;
    case kPrimitiveLineStrip: return n >= 1 ? n - 1 : 0;
    case kPrimitivePoints: return n;
    default: return 0;
    }
}
} // namespace

mtl::PrimitiveType MetalPrimitiveType(int topology)
{
    // Metal has no quad primitive, so quads are drawn as triangles, which is why the triangle type
    // is listed twice.
    static const mtl::PrimitiveType kTypes[] = {mtl::PrimitiveTypeTriangle, mtl::PrimitiveTypeTriangleStrip, mtl::PrimitiveTypeTriangle,
                                                mtl::PrimitiveTypeLine,     mtl::PrimitiveTypeLineStrip,     mtl::PrimitiveTypePoint};
    return topology >= 0 && topology <= 5 ? kTypes[topology] : mtl::PrimitiveTypeTriangle;
}

uint32_t MetalPrimitiveCount(int topology, uint32_t count)
{
    return PrimitiveCount(topology, count);
}

// Compares raw bytes, padding included. A key must be cleared with memset before its fields are
// set, as PrepareMetalDraw does, or equal keys could differ. Pointers compare by address, and the
// order has no meaning beyond being consistent for the containers.
bool MetalPipelineKey::operator<(const MetalPipelineKey& o) const
{
    return std::memcmp(this, &o, sizeof(*this)) < 0;
}

bool MetalDepthStencilKey::operator<(const MetalDepthStencilKey& o) const
{
    // Needs zeroed keys for the same reason as the pipeline key.
    return std::memcmp(this, &o, sizeof(*this)) < 0;
}

// ---- Caches ----

mtl::RenderPipelineState* GfxDeviceMetal::GetMetalPipelineState(const MetalPipelineKey& key)
{
    // A hit may hold null: failed creations are cached too, so a broken combination is not
    // compiled again at each draw.
    auto it = m_PipelineCache.find(key);
    if (it != m_PipelineCache.end())
        return it->second.Get();
    MetalContext& ctx = GetMetalContext();
    mtl::Ref<mtl::RenderPipelineState> state;
    mtl::Ref<mtl::RenderPipelineDescriptor> d = mtl::NewDescriptor<mtl::RenderPipelineDescriptor>(ctx.descriptorClasses[kMTLRenderPipelineDescriptor]);
    if (d)
    {
        d->depthAttachmentPixelFormat = mtl::PixelFormat(key.depthFormat);
        d->stencilAttachmentPixelFormat = mtl::PixelFormat(key.stencilFormat);
        d->sampleCount = uint32_t(key.sampleCount);
        const MetalBlendState* blend = key.blend;
        // The count comes from the current targets and the formats from the key. The two agree
        // because PrepareMetalDraw fills the key from those targets just before it calls this.
        for (int i = 0; i < ctx.targets.colorCount && i < 4; i++)
        {
            mtl::Ref<mtl::RenderPipelineColorAttachmentDescriptor> a =
                mtl::NewDescriptor<mtl::RenderPipelineColorAttachmentDescriptor>(ctx.descriptorClasses[kMTLRenderPipelineColorAttachmentDescriptor]);
            if (!a)
                continue;
            a->pixelFormat = mtl::PixelFormat(key.colorFormats[i]);
            if (blend != nullptr && key.colorFormats[i] != 0)
            {
                const GfxBlendState& b = blend->sourceState;
                // One, Zero and Add on both colour and alpha write the source unchanged, so
                // blending can stay off. The full mask of 15 belongs to the test because the write
                // mask is copied only in the branch below: opaque blending with a mask of 7 must
                // still go through it.
                const bool identity = b.srcBlend == kBlendOne && b.dstBlend == kBlendZero && b.srcBlendAlpha == kBlendOne && b.dstBlendAlpha == kBlendZero &&
                                      b.blendOp == kBlendOpAdd && b.blendOpAlpha == kBlendOpAdd && b.renderTargetWriteMask == 15;
                if (!identity)
                {
                    a->blendingEnabled = true;
                    a->rgbBlendOperation = BlendOpFor(b.blendOp);
                    a->alphaBlendOperation = BlendOpFor(b.blendOpAlpha);
                    a->sourceRGBBlendFactor = BlendFactorFor(b.srcBlend);
                    a->destinationRGBBlendFactor = BlendFactorFor(b.dstBlend);
                    a->sourceAlphaBlendFactor = BlendFactorFor(b.srcBlendAlpha);
                    a->destinationAlphaBlendFactor = BlendFactorFor(b.dstBlendAlpha);
                    a->writeMask = uint32_t(b.renderTargetWriteMask) & 15u;
                }
            }
            d->colorAttachments[i] = a;
        }
        // The fog mode selects the variant of both functions, so it has to be part of the key;
        // otherwise draws with different fog modes would share a pipeline.
        d->vertexFunction = MetalGetProgramFunction(const_cast<GpuProgramMetal*>(key.vertexProgram), key.fogMode);
        d->fragmentFunction = MetalGetProgramFunction(const_cast<GpuProgramMetal*>(key.fragmentProgram), key.fogMode);
        if (key.fragmentProgram != nullptr && !key.fragmentProgram->m_Label.empty())
            d->label = key.fragmentProgram->m_Label;
        // Without a layout the descriptor stays unset and the pipeline has no vertex fetch
        // description.
        if (key.layout != nullptr)
            d->vertexDescriptor = key.layout->descriptor;
        mtl::Error error;
        state = m_MetalDevice->newRenderPipelineStateWithDescriptor(*d, &error);
        if (!state)
            PrintToConsole("Metal: Error creating pipeline state: %s\n%s\n", error.localizedDescription.c_str(), error.localizedFailureReason.c_str());
    }
    // The raw pointer is taken before the move, which empties state; the cache then holds the
    // reference and the caller only borrows it.
    mtl::RenderPipelineState* result = state.Get();
    m_PipelineCache.emplace(key, std::move(state));
    return result;
}

mtl::DepthStencilState* GfxDeviceMetal::GetMetalDepthStencilState(const MetalDepthStencilKey& key)
{
    // Works like the pipeline cache: a state that could not be made is remembered as null.
    auto it = m_DepthStencilCache.find(key);
    if (it != m_DepthStencilCache.end())
        return it->second.Get();
    MetalContext& ctx = GetMetalContext();
    mtl::Ref<mtl::DepthStencilDescriptor> d = mtl::NewDescriptor<mtl::DepthStencilDescriptor>(ctx.descriptorClasses[kMTLDepthStencilDescriptor]);
    mtl::Ref<mtl::DepthStencilState> state;
    if (d)
    {
        if (key.stencil != nullptr)
        {
            const GfxStencilState& s = key.stencil->sourceState;
            // Builds the descriptor of one face. Both faces share the read and write masks and
            // differ only in the function and the three operations.
            auto make = [&](int func, int fail, int zfail, int pass) {
                mtl::Ref<mtl::StencilDescriptor> sd = mtl::NewDescriptor<mtl::StencilDescriptor>(ctx.descriptorClasses[kMTLStencilDescriptor]);
                if (sd)
                {
                    sd->stencilCompareFunction = CompareFor(func);
                    sd->stencilFailureOperation = StencilOpFor(fail);
                    sd->depthFailureOperation = StencilOpFor(zfail);
                    sd->depthStencilPassOperation = StencilOpFor(pass);
                    sd->readMask = s.readMask;
                    sd->writeMask = s.writeMask;
                }
                return sd;
            };
            // A face whose function is disabled gets no descriptor, which turns the stencil test
            // off for that face alone.
            if (s.stencilFuncFront != kFuncDisabled)
                d->frontFaceStencil = make(s.stencilFuncFront, s.stencilFailOpFront, s.stencilZFailOpFront, s.stencilPassOpFront);
            if (s.stencilFuncBack != kFuncDisabled)
                d->backFaceStencil = make(s.stencilFuncBack, s.stencilFailOpBack, s.stencilZFailOpBack, s.stencilPassOpBack);
        }
        // Without a depth state the descriptor keeps Metal's defaults: the comparison always
        // passes and depth is not written.
        if (key.depth != nullptr)
        {
            d->depthCompareFunction = CompareFor(key.depth->sourceState.depthFunc);
            d->depthWriteEnabled = key.depth->sourceState.depthWrite != 0;
        }
        // The number is the cache size before this entry is added, so the first state is labelled
        // DepthState_#0.
        d->label = FormatString("DepthState_#%i", int(m_DepthStencilCache.size())).c_str();
        state = m_MetalDevice->newDepthStencilStateWithDescriptor(*d);
    }
    mtl::DepthStencilState* result = state.Get();
    m_DepthStencilCache.emplace(key, std::move(state));
    return result;
}

// ---- Vertex streams ----

void GfxDeviceMetal::SetMetalVertexBuffer(int stream, mtl::Buffer* buffer, uint32_t offset)
{
    // Streams outside the range are ignored. Valid ones are only noted here, because the encoder
    // may not exist yet; FlushVertexBuffers binds them once the pass has begun.
    if (stream < 0 || stream >= kMaxVertexStreams)
        return;
    m_WantedVertexBuffers[stream] = buffer;
    m_WantedVertexOffsets[stream] = offset;
}

void GfxDeviceMetal::BindWhiteColorStream()
{
    // Only a wish for the next flush, which clears it, so each draw that needs the white stream
    // must ask again.
    m_WantWhiteStream = true;
}

void GfxDeviceMetal::FlushVertexBuffers()
{
    mtl::RenderCommandEncoder* encoder = GetMetalContext().renderEncoder.Get();
    // With no encoder the wanted bindings and the white-stream wish are kept for a later flush.
    if (encoder == nullptr)
        return;
    for (int s = 0; s < kMaxVertexStreams; s++)
    {
        mtl::Buffer* buffer = m_WantedVertexBuffers[s];
        // Skips streams nobody set and those already bound with the same buffer and offset. A
        // change of offset alone is enough to bind again.
        if (buffer == nullptr || (buffer == m_BoundVertexBuffers[s] && m_WantedVertexOffsets[s] == m_BoundVertexOffsets[s]))
            continue;
        // Stream s goes to buffer index s + 1, so stream 0 uses index 1 and index 0 is left free
        // of vertex streams.
        encoder->setVertexBuffer(buffer, m_WantedVertexOffsets[s], uint32_t(s + 1));
        m_BoundVertexBuffers[s] = buffer;
        m_BoundVertexOffsets[s] = m_WantedVertexOffsets[s];
    }
    // Once bound at index 5 the white buffer stays there for the life of the encoder, so later
    // wishes cost nothing.
    if (m_WantWhiteStream && !m_WhiteBound && m_WhiteColorBuffer)
    {
        encoder->setVertexBuffer(m_WhiteColorBuffer.Get(), 0, 5);
        m_WhiteBound = true;
    }
    m_WantWhiteStream = false;
}

void GfxDeviceMetal::ForgetEncoderState()
{
    // A new encoder starts with nothing bound: what the device thought bound is set again.
    m_CurrentPipeline = nullptr;
    // Depth-stencil and raster state are set on the encoder only while these flags are up, so both
    // must be raised for a fresh one.
    m_RasterDirty = m_DepthStencilDirty = true;
    m_WhiteBound = false;
    for (int s = 0; s < kMaxVertexStreams; s++)
    {
        m_BoundVertexBuffers[s] = nullptr;
        // An offset no real stream is expected to use, so the comparison in FlushVertexBuffers
        // fails and the stream is bound again.
        m_BoundVertexOffsets[s] = 0xFFFFFFFFu;
    }
    // Textures still needed are put back in the queue, so that FlushPendingTextures binds them on
    // the new encoder. An entry with all bits set means that nothing is bound at that unit.
    for (int stage = 0; stage < kShaderProgramStageCount; stage++)
        for (int unit = 0; unit < 32; unit++)
            if (m_BoundTextures[stage][unit] != ~uint64_t(0))
            {
                // A texture already waiting for this unit is newer than the bound one and must not
                // be replaced by it.
                if (!(m_PendingTextureMask[stage] & (1u << unit)))
                {
                    m_PendingTextures[stage][unit] = m_BoundTextures[stage][unit];
                    m_PendingSamplers[stage][unit] = uint8_t(unit);
                    m_PendingTextureMask[stage] |= 1u << unit;
                }
                m_BoundTextures[stage][unit] = ~uint64_t(0);
            }
}

void GfxDeviceMetal::SyncEncoder()
{
    // Passes can also be ended and begun outside the device's draw code. Comparing serial numbers
    // catches each new encoder, where a compared pointer could repeat if memory is reused.
    const uint32_t serial = GetMetalContext().encoderSerial;
    if (serial == m_LastEncoderSerial)
        return;
    ForgetEncoderState();
    m_LastEncoderSerial = serial;
}

void GfxDeviceMetal::CountDraw(int primitives, int vertices)
{
    m_Stats.AddDrawCall(primitives, vertices);
}

// ---- Draw preparation ----

bool GfxDeviceMetal::PrepareMetalDraw(const MetalVertexLayoutEntry* layout, const ChannelAssigns& channels)
{
    if (layout == nullptr)
        return false;
    MetalContext& ctx = GetMetalContext();
    // Opening the pass can fail without a message, so the state is tested afterwards.
    EnsureMetalRenderPass();
    if (ctx.encoderState != kMetalEncoding || !ctx.renderEncoder)
    {
        // Between present and the next frame start the ended set has no target to draw into.
        if (!m_ReportedEndedPass)
            ErrorString("Metal: draw outside a render pass (no render target is set); the draw is skipped");
        // Stays set, so a run of skipped draws reports the error once instead of for each draw.
        m_ReportedEndedPass = true;
        return false;
    }
    // Must run before anything below is compared with remembered state; otherwise a new encoder
    // would be taken to have the old one's pipeline and buffers.
    SyncEncoder();
    m_VertexColorPresent = channels.GetSourceForTarget(2) == kShaderChannelColor;
    // Fog is taken over only if a vertex program is already active. A draw whose programs are
    // still to be chosen below keeps mode 0.
    int fogMode = 0;
    if (m_ActivePrograms[kShaderVertex] != nullptr && m_FogMode > 0)
        fogMode = m_FogMode;
    // One missing program is enough to turn to the fixed-function path, and the draw is dropped if
    // that finds no programs.
    if (m_ActivePrograms[kShaderVertex] == nullptr || m_ActivePrograms[kShaderFragment] == nullptr)
        if (!ChooseFixedFunctionPrograms(channels))
            return false;

    MetalPipelineKey key;
    // Clears the padding as well, since the keys are compared byte by byte. Colour slots above the
    // target count also stay 0.
    std::memset(&key, 0, sizeof(key));
    key.vertexProgram = static_cast<const GpuProgramMetal*>(m_ActivePrograms[kShaderVertex]);
    key.fragmentProgram = static_cast<const GpuProgramMetal*>(m_ActivePrograms[kShaderFragment]);
    key.layout = layout;
    key.blend = m_CurrentBlend;
    for (int i = 0; i < ctx.targets.colorCount && i < 4; i++)
        key.colorFormats[i] = SurfaceFormat(ctx.targets.colors[i]);
    const RenderSurfaceMetal* depth = ctx.targets.depth;
    key.depthFormat = SurfaceFormat(depth);
    // Depth and stencil are separate textures, so the stencil format is read from the second one
    // and is 0 where there is none.
    key.stencilFormat = depth != nullptr && depth->secondTexture ? uint64_t(depth->secondTexture->pixelFormat()) : 0;
    key.fogMode = fogMode;
    // The first colour target sets the sample count of the whole pipeline; without one it is 1.
    key.sampleCount = ctx.targets.colors[0] != nullptr ? ctx.targets.colors[0]->samples : 1;
    key.depthWrite = m_CurrentDepth != nullptr ? m_CurrentDepth->sourceState.depthWrite : 0;
    key.hasStencil = depth != nullptr && depth->secondTexture ? 1 : 0;
    mtl::RenderPipelineState* pipeline = GetMetalPipelineState(key);
    if (pipeline == nullptr)
    {
        // Encoding a draw without a pipeline state is invalid: skip it, reporting the
        // combination once.
        if (m_ReportedPipelineFailures.insert(key).second)
            ErrorString("Metal: no pipeline state for this draw's programs and targets; the draw is skipped");
        return false;
    }
    mtl::RenderCommandEncoder* encoder = ctx.renderEncoder.Get();
    // Avoids setting the same pipeline again; SyncEncoder has cleared the remembered one if the
    // encoder is new.
    if (pipeline != m_CurrentPipeline.Get())
    {
        encoder->setRenderPipelineState(pipeline);
        m_CurrentPipeline = pipeline;
    }
    // The lookup and the two encoder calls run only after a change or on a new encoder.
    if (m_DepthStencilDirty)
    {
        m_DepthStencilDirty = false;
        MetalDepthStencilKey dsKey;
        std::memset(&dsKey, 0, sizeof(dsKey));
        dsKey.depth = m_CurrentDepth;
        dsKey.stencil = m_CurrentStencil;
        dsKey.flip = m_InvertProjectionMatrix ? 1 : 0;
        encoder->setDepthStencilState(GetMetalDepthStencilState(dsKey));
        encoder->setStencilReferenceValue(uint32_t(m_StencilRef));
    }
    // With no raster state yet the flag stays up, so the state is applied at the first draw that
    // has one.
    if (m_RasterDirty && m_CurrentRaster != nullptr)
    {
        m_RasterDirty = false;
        const GfxRasterState& r = m_CurrentRaster->sourceState;
        // A cull mode outside 0 to 2 counts as 0; valid values are passed to Metal as they are.
        const int cull = r.cullMode >= 0 && r.cullMode <= 2 ? r.cullMode : 0;
        encoder->setCullMode(mtl::CullMode(cull));
        // Two things can flip the winding: differing backface settings and an inverted projection.
        // Equal settings without inversion give true == false, so clockwise; either flip alone
        // gives counter-clockwise, and both together cancel out. With culling off the winding
        // stays clockwise.
        const bool ccw = cull != kCullOff && ((m_Backface == m_UserBackface) == m_InvertProjectionMatrix);
        encoder->setFrontFacingWinding(ccw ? mtl::WindingCounterClockwise : mtl::WindingClockwise);
        encoder->setDepthBias(float(r.depthBias), r.slopeScaledDepthBias, 0.0f);
        encoder->setTriangleFillMode(m_Wireframe ? mtl::TriangleFillModeLines : mtl::TriangleFillModeFill);
    }
    // Streams and textures are bound now that the pass exists.
    FlushVertexBuffers();
    BeforeDrawCall(false);
    // One fog block serves both stages: the vertex stage reads from its start at index 6, the
    // fragment stage 16 bytes further on at index 1.
    if (fogMode > 0 && m_FogBuffer)
    {
        encoder->setVertexBuffer(m_FogBuffer.Get(), size_t(m_FogWriteOffset), 6);
        encoder->setFragmentBuffer(m_FogBuffer.Get(), size_t(m_FogWriteOffset + 16), 1);
    }
    return true;
}

// ---- Programs and constants ----

void GfxDeviceMetal::SetShadersThreadable(const ChannelAssigns* channels, GpuProgram* const programs[kShaderProgramStageCount],
                                          const GpuProgramParameters* const params[kShaderProgramStageCount],
                                          const uint8_t* const buffers[kShaderProgramStageCount])
{
    // Without channels an empty assignment replaces the old one, so nothing of the previous pass
    // remains.
    m_Channels = channels != nullptr ? *channels : ChannelAssigns();
    EnsureMetalRenderPass();
    // The block is laid out in two rounds: every stage reserves its space first, then the programs
    // write their values. Writing earlier would use a layout that is not yet complete.
    m_ConstantRing.BeginBlock();
    m_FixedFunctionChosen = false;
    for (int kind = 1; kind < kShaderProgramStageCount; kind++)
    {
        m_ActivePrograms[kind] = programs[kind];
        m_ShaderActivePrograms[kind] = programs[kind];
        m_ActiveParams[kind] = params[kind];
        // Only the first constant buffer of a stage gets space, which matches WriteProgramValues,
        // where values of later buffers are read but not written.
        if (programs[kind] != nullptr && params[kind] != nullptr && !params[kind]->GetConstantBuffers().empty())
            m_ConstantRing.Reserve(kind, params[kind]->GetConstantBuffers()[0]->size);
    }
    m_ConstantRing.Align();
    for (int kind = 1; kind < kShaderProgramStageCount; kind++)
        if (programs[kind] != nullptr && params[kind] != nullptr)
            programs[kind]->ApplyGpuProgram(*params[kind], buffers[kind]);
}

// Passes the values on to the device under the program's own stage; without a device or a value
// buffer it does nothing.
void ApplyMetalProgramValues(GpuProgramMetal& program, const GpuProgramParameters& params, const uint8_t* buffer)
{
    GfxDeviceMetal* device = GetMetalGfxDevice();
    if (device == nullptr || buffer == nullptr)
        return;
    device->WriteProgramValues(program.GetStage(), params, buffer);
}

// Reads the parameter value stream (vectors of 16 bytes, matrices as a count and floats,
// then the texture records) and writes the values of the first constant buffer.
void GfxDeviceMetal::WriteProgramValues(int kind, const GpuProgramParameters& params, const uint8_t* stream)
{
    MetalConstantBufferRing& ring = m_ConstantRing;
    uint8_t* block = ring.contents != nullptr ? ring.KindBlock(kind) : nullptr;
    // The stage's reserved size is the upper bound for each write below.
    const int limit = ring.kindSizes[kind];
    bool reported = false;
    // Reads each parameter even if it is not to be written, because the stream has no index:
    // skipping one would shift everything after it.
    auto readList = [&](const DynamicArray<GpuProgramParameters::ValueParameter>& list, bool write) {
        for (const GpuProgramParameters::ValueParameter& p : list)
        {
            float values[16];
            int count;
            if (p.rows <= 1)
            {
                // A vector takes 16 bytes of the stream whatever its width; cols, kept within 1 to
                // 4, only limits how many floats are written.
                std::memcpy(values, stream, 16);
                stream += 16;
                count = p.cols < 1 ? 1 : p.cols > 4 ? 4 : p.cols;
            }
            else
            {
                // A matrix is stored as a count followed by that many floats, so 16 floats advance
                // the stream by 4 + 64 = 68 bytes. The count is clamped to 16 because values holds
                // no more, and missing elements stay 0.
                int32_t n;
                std::memcpy(&n, stream, 4);
                n = n < 0 ? 0 : n > 16 ? 16 : n;
                std::memset(values, 0, sizeof(values));
                std::memcpy(values, stream + 4, size_t(n) * 4);
                stream += 4 + size_t(n) * 4;
                count = 16;
            }
            if (!write || block == nullptr)
                continue;
            // Offsets come from shader data: a value outside the reserved block is refused.
            if (!WriteMetalParamValues(block, limit, p.index, values, count, p.type) && !reported)
            {
                ErrorString(FormatString("Metal: shader constant at offset %d does not fit the %d-byte constant block; it is not written", p.index, limit));
                reported = true;
            }
        }
    };
    // These lie at the front of the stream and are read only to get past them; of the constant
    // buffers that follow, the first alone is written.
    readList(params.GetValueParams(), false);
    for (size_t cb = 0; cb < params.GetConstantBuffers().size(); cb++)
        readList(params.GetConstantBuffers()[cb]->values, cb == 0);
    for (const GpuProgramParameters::TextureParameter& t : params.GetTextureParams())
    {
        TextureBinding binding;
        // Copied out instead of cast, since the stream position need not suit the alignment of the
        // record.
        std::memcpy(&binding, stream, sizeof(binding));
        stream += sizeof(binding);
        SetTexture(kind, t.index, t.samplerIndex, TextureID(uint32_t(binding.textureID)), binding.GetDimension(),
                   kind == kShaderFragment ? binding.mipBias : 0.0f);
        // Texture transforms are passed on for fragment units 0 to 7 only.
        if (kind == kShaderFragment && t.index >= 0 && t.index < 8)
            SetTextureTransform(t.index, binding.GetDimension(), binding.GetTexGen(), binding.IsIdentityMatrix(), binding.matrix);
    }
}

// Runs for each draw, because the world matrix can change between draws that share the same shader
// pass. Matrices that cost a calculation are computed only if the program uses them.
void GfxDeviceMetal::WriteBuiltinMatrices(int kind)
{
    const GpuProgramParameters* params = m_ActiveParams[kind];
    if (params == nullptr || m_ConstantRing.contents == nullptr)
        return;
    m_BuiltinParamIndices[kind] = &params->GetBuiltinParams();
    const BuiltinShaderParamIndices& builtins = params->GetBuiltinParams();
    uint8_t* block = m_ConstantRing.KindBlock(kind);
    const int limit = m_ConstantRing.kindSizes[kind];
    const float invScale = m_BuiltinParamValues.scale.w;
    // Writes one matrix at the offset the program gives for it; a negative offset means the
    // program does not have it.
    auto put = [&](int entry, const Matrix4x4f& m) {
        const int offset = builtins.entries[entry].index;
        if (offset < 0)
            return;
        // A matrix takes 64 bytes and must end within the block: with a limit of 256, offset 192
        // fits exactly and 208 is refused. The sum is done in 64 bits so that a large offset
        // cannot wrap and pass.
        if (int64_t(offset) + 64 > limit)
        {
            ErrorString(FormatString("Metal: built-in matrix at offset %d does not fit the %d-byte constant block", offset, limit));
            return;
        }
        std::memcpy(block + offset, m.m_Data, 64);
    };
    Matrix4x4f worldView;
    GetWorldViewMatrix(worldView);
    const Matrix4x4f& projection = m_BuiltinParamValues.matrices[kShaderMatProj];
    Matrix4x4f m;
    if (builtins.entries[kShaderInstanceMatMVP].IsUsed())
    {
        MultiplyMatrices4x4(projection, worldView, m);
        put(kShaderInstanceMatMVP, m);
    }
    put(kShaderInstanceMatMV, worldView);
    put(kShaderInstanceMatM, m_World);
    if (builtins.entries[kShaderInstanceMatInvM].IsUsed())
    {
        Matrix4x4f w = m_World;
        if (m_NormalizationMode == 1)
            ScaleUpper3x3(w, invScale);
        InvertMatrix4x4Affine(w, m);
        put(kShaderInstanceMatInvM, m);
    }
    if (builtins.entries[kShaderInstanceMatTransMV].IsUsed())
    {
        TransposeInto(worldView, m);
        put(kShaderInstanceMatTransMV, m);
    }
    if (builtins.entries[kShaderInstanceMatInvTransMV].IsUsed())
    {
        Matrix4x4f inverse;
        InvertMatrix4x4Affine(worldView, inverse);
        if (m_NormalizationMode == 1)
            ScaleUpper3x3(inverse, invScale);
        TransposeInto(inverse, m);
        put(kShaderInstanceMatInvTransMV, m);
    }
    // Each of the eight texture matrices starts as identity, so units at or above m_FFUnitCount,
    // and units whose matrix is marked as identity, still get a valid value.
    for (int unit = 0; unit < 8; unit++)
    {
        const int entry = kShaderInstanceMatTexture0 + unit;
        if (!builtins.entries[entry].IsUsed())
            continue;
        m.SetIdentity();
        if (unit < m_FFUnitCount)
        {
            const MetalTextureUnit& u = m_TextureUnits[unit];
            switch (u.texGen)
            {
            // This mode starts from object positions, so they are first taken into view space and
            // then through the unit's matrix.
            case 3: MultiplyMatrices4x4(u.matrix, worldView, m); break;
            case 4:
            case 5:
            {
                // These modes need the rotation alone. Elements 0 to 11 are divided by the length
                // of the first column, which assumes uniform scale: a first column of (2, 0, 0)
                // halves them all. A length of 0 is left undivided to avoid a division by zero.
                m = worldView;
                const float length = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
                if (length > 0.0f)
                    for (int i = 0; i < 12; i++)
                        m[i] /= length;
                // Directions must not be moved, so the translation is removed.
                m[12] = m[13] = m[14] = 0.0f;
                break;
            }
            case 0:
            case 1:
            case 2:
                if (!u.identityMatrix)
                    m = u.matrix;
                break;
            default: ErrorString(FormatString("Unknown TexGen mode %d", int(u.texGen))); break;
            }
        }
        put(entry, m);
    }
    if (builtins.entries[kShaderInstanceMatNormalMatrix].IsUsed())
    {
        m = worldView;
        // Normals are directions too, so the normal matrix carries no translation.
        m[12] = m[13] = m[14] = 0.0f;
        // In this mode the uniform scale is divided out here, so that the shader receives normals
        // of unchanged length.
        if (m_NormalizationMode == 1)
            ScaleUpper3x3(m, invScale);
        put(kShaderInstanceMatNormalMatrix, m);
    }
    const BuiltinShaderParamIndex& scale = builtins.entries[kBuiltinParamScaleEntry];
    if (scale.IsUsed())
    {
        // Writes as many components as the program declares, at least 1 and at most 4.
        const int count = scale.cols < 1 ? 1 : scale.cols > 4 ? 4 : scale.cols;
        const float v[4] = {m_BuiltinParamValues.scale.x, m_BuiltinParamValues.scale.y, m_BuiltinParamValues.scale.z, m_BuiltinParamValues.scale.w};
        WriteMetalParamValues(block, limit, scale.index, v, count, 0);
    }
}

void GfxDeviceMetal::ApplyMetalProgramTextures(int kind)
{
    const GpuProgramParameters* params = m_ActiveParams[kind];
    // Without properties the values written with the shader pass stand unchanged.
    if (params == nullptr || m_MaterialProperties.empty())
        return;
    // Texture properties replace the pass's binding of the same name (flushed after this).
    for (const MaterialPropertyRecord& prop : m_MaterialProperties)
        ApplyPendingProgramTexture(kind, *params, prop);
    // Textures have been handled by now; only the numeric properties below need the constant
    // block.
    if (m_ConstantRing.contents == nullptr)
        return;
    uint8_t* block = m_ConstantRing.KindBlock(kind);
    const int limit = m_ConstantRing.kindSizes[kind];
    for (const MaterialPropertyRecord& prop : m_MaterialProperties)
    {
        const float* values = m_MaterialPropertyValues.data() + prop.offset;
        if (size_t(prop.offset) >= m_MaterialPropertyValues.size())
            continue;
        // Counted in floats, and used below to keep a short record from being read past the end of
        // the array.
        const size_t available = m_MaterialPropertyValues.size() - size_t(prop.offset);
        // Texture records were dealt with in the first loop, and a record with neither rows nor
        // columns has no value.
        if (prop.texDim != 0 || (prop.rows == 0 && prop.cols == 0))
            continue;
        int cb = -1;
        const GpuProgramParameters::ValueParameter* p = params->FindParamByName(prop.nameID, &cb);
        // Only the first constant buffer has space in the ring, so a name found elsewhere has
        // nowhere to go.
        if (p == nullptr || cb != 0)
            continue;
        if (prop.rows <= 1)
        {
            float v[4] = {0, 0, 0, 0};
            // A property with fewer than four columns counts as a single float. A four-column one
            // with only two floats left yields (a, b, 0, 0).
            const int n = prop.cols >= 4 ? 4 : 1;
            for (int i = 0; i < n && size_t(i) < available; i++)
                v[i] = values[i];
            const int count = p->cols < 1 ? 1 : p->cols > 4 ? 4 : p->cols;
            // Booleans from properties are written as 32-bit integers.
            WriteMetalParamValues(block, limit, p->index, v, count, p->type == 2 ? 1 : p->type);
        }
        else if (available >= 16)
        {
            if (p->type == 3)
                WriteMetalParamValues(block, limit, p->index, values, 16, 3);
            else
                WriteMetalParamValues(block, limit, p->index, values, 16, 0);
        }
    }
}

void GfxDeviceMetal::BeforeDrawCall(bool)
{
    if (m_MatrixDirty & 3)
    {
        Matrix4x4f unused;
        GetWorldViewMatrix(unused);
    }
    // Returns at once if PrepareMetalDraw has already opened the pass; the state is checked again
    // because opening can fail.
    EnsureMetalRenderPass();
    MetalContext& ctx = GetMetalContext();
    // Without an open pass the encoder is null: constants are still written, while queued textures
    // wait for a later draw.
    mtl::RenderCommandEncoder* encoder = ctx.encoderState == kMetalEncoding ? ctx.renderEncoder.Get() : nullptr;
    for (int kind = 1; kind < kShaderProgramStageCount; kind++)
    {
        if (m_ActivePrograms[kind] == nullptr)
            continue;
        WriteBuiltinMatrices(kind);
        m_ConstantRing.Bind(kind, encoder);
    }
    // Runs after the built-in matrices and before the texture flush, so that a property's value or
    // texture is the last one set for this draw.
    for (int kind = 1; kind < kShaderProgramStageCount; kind++)
        if (m_ActivePrograms[kind] != nullptr)
            ApplyMetalProgramTextures(kind);
    if (m_ActivePrograms[kShaderFragment] == nullptr)
        ApplyPendingFixedFunctionTextures();
    // Properties apply to a single draw; leaving them would carry them into the next one.
    m_MaterialProperties.clear();
    m_MaterialPropertyValues.clear();
    if (encoder != nullptr)
        FlushPendingTextures();
    m_ConstantRing.CarryForward();
}

// ---- Clearing inside a pass ----

void GfxDeviceMetal::DrawClearQuad(uint32_t clearFlags, const float color[4], float depth)
{
    const RenderingHooks& hooks = GetRenderingHooks();
    // Eight passes are one for each combination of the three clear bits, so the masked flags, 0 to
    // 7, serve directly as the pass index.
    if (hooks.getClearShaderPassCount != nullptr && hooks.getClearShaderPassCount() == 8 && hooks.applyClearShaderPass != nullptr)
        hooks.applyClearShaderPass(int(clearFlags & 7));
    else
    {
        // With no suitable shader all stages are emptied, which sends the quad down the
        // fixed-function path.
        for (int kind = 0; kind < kShaderProgramStageCount; kind++)
            m_ActivePrograms[kind] = m_ShaderActivePrograms[kind] = nullptr;
        m_FixedFunctionChosen = false;
    }
    // Full copies, since the setters below replace the current matrices and the caller's have to
    // be put back afterwards.
    const Matrix4x4f view = GetViewMatrix();
    const Matrix4x4f world = m_World;
    const Matrix4x4f projection = m_Projection;
    Matrix4x4f ortho;
    ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    SetProjectionMatrix(ortho);
    SetViewMatrix(Matrix4x4f::identity);
    // Maps the clear depth to the quad's distance along negative z: 0 gives -1, 0.5 gives -50.5
    // and 1 gives -100.
    const float z = -1.0f - depth * 99.0f;
    ImmediateBegin(kPrimitiveQuads);
    ImmediateColor(color[0], color[1], color[2], color[3]);
    ImmediateVertex(0, 0, z);
    ImmediateVertex(0, 1, z);
    ImmediateVertex(1, 1, z);
    ImmediateVertex(1, 0, z);
    // The quad is drawn here and not at a later point, so the matrices may be restored only after
    // this call.
    ImmediateEnd();
    SetViewMatrix(view);
    SetWorldMatrix(world);
    SetProjectionMatrix(projection);
}

// ---- Immediate mode ----

void GfxDeviceMetal::ImmediateBegin(GfxPrimitiveType type)
{
    m_ImmediateMode = type;
    // Vertices left from an unfinished batch are thrown away.
    m_ImmediateVertices.clear_dealloc();
    m_ImmediateColorGiven = false;
}

void GfxDeviceMetal::ImmediateVertex(float x, float y, float z)
{
    const size_t count = m_ImmediateVertices.size();
    // Long batches are drawn in parts, split only between whole primitives: quads at 2044
    // vertices, as 511 * 4, and triangles at 2046, as 682 * 3.
    if (count > 2043 && count % (m_ImmediateMode == kPrimitiveTriangles ? 3 : 4) == 0)
    {
        // ImmediateBegin clears this flag, but the colour still holds for the rest of the batch,
        // so it is carried across the split.
        const bool colorGiven = m_ImmediateColorGiven;
        ImmediateEnd();
        ImmediateBegin(GfxPrimitiveType(m_ImmediateMode));
        m_ImmediateColorGiven = colorGiven;
    }
    m_CurrentVertex.position[0] = x;
    m_CurrentVertex.position[1] = y;
    m_CurrentVertex.position[2] = z;
    // The current vertex is copied whole, so normal, colour and texture coordinates keep applying
    // to later vertices until they are changed. They must be set before the position.
    m_ImmediateVertices.push_back(m_CurrentVertex);
}

void GfxDeviceMetal::ImmediateNormal(float x, float y, float z)
{
    m_CurrentVertex.normal[0] = x;
    m_CurrentVertex.normal[1] = y;
    m_CurrentVertex.normal[2] = z;
}

void GfxDeviceMetal::ImmediateColor(float r, float g, float b, float a)
{
    m_CurrentVertex.color = ColorRGBA32::FromColorRGBA(ColorRGBA(r, g, b, a));
    m_ImmediateColorGiven = true;
}

void GfxDeviceMetal::ImmediateTexCoordAll(float x, float y, float z)
{
    // Sets every unit at once, so a later ImmediateTexCoord can still change a single one.
    for (auto& t : m_CurrentVertex.texCoords)
    {
        t[0] = x;
        t[1] = y;
        t[2] = z;
    }
}

void GfxDeviceMetal::ImmediateTexCoord(int unit, float x, float y, float z)
{
    // Only units 0 to 3 have room in the vertex; others are reported and leave it unchanged.
    if (unit < 0 || unit > 3)
    {
        ErrorString(FormatString("Invalid unit for GL texcoord (got %i but only 0..%i valid)", unit, 3));
        return;
    }
    m_CurrentVertex.texCoords[unit][0] = x;
    m_CurrentVertex.texCoords[unit][1] = y;
    m_CurrentVertex.texCoords[unit][2] = z;
}

void GfxDeviceMetal::ImmediateEnd()
{
    const uint32_t count = uint32_t(m_ImmediateVertices.size());
    // An empty batch draws nothing and leaves the channel setup alone.
    if (count == 0)
        return;
    int texCoordCount = 0;
    // With no vertex program the channels are rebuilt from the position binding, and the
    // texture-coordinate count follows the active fixed-function units. Otherwise the channels
    // already set are used and the count stays 0.
    if (m_ActivePrograms[kShaderVertex] == nullptr)
    {
        texCoordCount = m_FFUnitCount;
        m_ImmediateChannels = ChannelAssigns();
        m_ImmediateChannels.Bind(kShaderChannelVertex, 1);
    }
    // Passes on only the low six bits of the source map.
    const uint32_t flags = m_ImmediateChannels.GetSourceMap() & 0x3F;
    DynamicMetalVBO& vbo = static_cast<DynamicMetalVBO&>(GetDynamicVBO());
    vbo.DrawImmediate(reinterpret_cast<const uint8_t*>(m_ImmediateVertices.data()), count, m_ImmediateMode, texCoordCount, flags);
    // Frees the memory as well, so a large batch does not keep its storage after drawing.
    m_ImmediateVertices.clear_dealloc();
}
