// Render states, the pipeline and depth-stencil caches, programs and per-draw constants.
#include <cstring>
#include "Runtime/Shaders/TexEnv.h"
#include "Runtime/GfxDevice/FixedFunctionKey.h"
#include "Runtime/GfxDevice/Metal/MetalFog.h"
#include "tests/Runtime/GfxDevice/Metal/MetalDeviceFixture.h"

namespace
{
const float kStateClearColor[4] = {0, 0, 0, 1};

void DrawTriangle(GfxDevice& device)
{
    device.ImmediateBegin(kPrimitiveTriangles);
    device.ImmediateVertex(0, 0, 0);
    device.ImmediateVertex(1, 0, 0);
    device.ImmediateVertex(0, 1, 0);
    device.ImmediateEnd();
}

// Counts the commands whose text begins with the prefix. A prefix ending in an index also matches
// longer indices, "setVertexBuffer 1" matching "setVertexBuffer 10" too, so searches by slot in
// these tests mostly end the index with a space.
int CountCommands(const std::vector<mtl::RecordedCommand>& commands, const std::string& prefix)
{
    int n = 0;
    for (const mtl::RecordedCommand& c : commands)
        n += c.text.compare(0, prefix.size(), prefix) == 0;
    return n;
}

// Translated program text in the form the fog patches expect.
std::string VertexSource(const char* body = "")
{
    // The first line, metal_vs, names the stage and the rest is Metal source. The body goes in
    // just before the return, so a caller can add statements that write to _mtl_o.
    return std::string("metal_vs\n"
                       "struct xlatMtlShaderInput { float4 _glesVertex [[attribute(0)]]; };\n"
                       "struct xlatMtlShaderOutput { float4 gl_Position [[position]]; };\n"
                       "struct xlatMtlShaderUniform { float4 tint; };\n"
                       "vertex xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]], "
                       "constant xlatMtlShaderUniform& _mtl_u [[buffer(0)]])\n"
                       "{ xlatMtlShaderOutput _mtl_o; ") +
           body + "return _mtl_o; }\n";
}

std::string FragmentSource()
{
    return "metal_fs\n"
           "struct xlatMtlShaderInput { float4 color; };\n"
           "struct xlatMtlShaderOutput { half4 _glesFragData_0 [[color(0)]]; };\n"
           "struct xlatMtlShaderUniform { float4 tint; };\n"
           "fragment xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]], "
           "constant xlatMtlShaderUniform& _mtl_u [[buffer(0)]])\n"
           "{ xlatMtlShaderOutput _mtl_o; return _mtl_o; }\n";
}
} // namespace

class MetalStateTest : public MetalDeviceTest
{
protected:
    // Fills the per-stage arrays with the vertex program in slot 1 and the fragment program in
    // slot 2; slot 0 and the later stages stay null. The buffers hold the raw constant values that
    // the parameters describe, and may stay null when there are none to copy. Only the position is
    // bound, matching the single input of VertexSource.
    void BindPrograms(GpuProgram* vertex, GpuProgram* fragment, const GpuProgramParameters* vp, const GpuProgramParameters* fp,
                      const uint8_t* vb = nullptr, const uint8_t* fb = nullptr)
    {
        GpuProgram* programs[kShaderProgramStageCount] = {nullptr, vertex, fragment, nullptr, nullptr, nullptr};
        const GpuProgramParameters* params[kShaderProgramStageCount] = {nullptr, vp, fp, nullptr, nullptr, nullptr};
        const uint8_t* buffers[kShaderProgramStageCount] = {nullptr, vb, fb, nullptr, nullptr, nullptr};
        ChannelAssigns channels;
        channels.Bind(kShaderChannelVertex, 1);
        device->SetShadersThreadable(&channels, programs, params, buffers);
    }
};

TEST_F(MetalStateTest, EqualStatesShareOnePipelineAndDepthStencilStateAndAPartialMaskBlends)
{
    GfxBlendState opaque;
    EXPECT_EQ(device->CreateBlendState(opaque), device->CreateBlendState(opaque));
    GfxBlendState masked = opaque;
    // 7 sets three of the four channel bits. No blend factor is touched, so the mask alone must
    // account for the blending seen in the second pipeline.
    masked.renderTargetWriteMask = 7;
    EXPECT_NE(device->CreateBlendState(masked), device->CreateBlendState(opaque));
    GfxDepthState depth;
    BeginHostFrame();
    device->Clear(kGfxClearAll, kStateClearColor, 1.0f, 0);
    // The second pass asks for the same states again. The lookups have to find the existing
    // entries, which keeps both caches at one.
    for (int i = 0; i < 2; i++)
    {
        device->SetBlendState(device->CreateBlendState(opaque), 0.0f);
        device->SetDepthState(device->CreateDepthState(depth));
        DrawTriangle(*device);
    }
    EXPECT_EQ(device->GetPipelineCacheSize(), 1u);
    EXPECT_EQ(device->GetDepthStencilCacheSize(), 1u);
    EXPECT_FALSE(device->GetCurrentPipelineState()->blendingEnabled[0]);

    device->SetBlendState(device->CreateBlendState(masked), 0.0f);
    DrawTriangle(*device);
    EXPECT_EQ(device->GetPipelineCacheSize(), 2u);
    EXPECT_TRUE(device->GetCurrentPipelineState()->blendingEnabled[0]);
    EXPECT_EQ(device->GetCurrentPipelineState()->writeMasks[0], 7u);
    EndHostFrame();
    // Three draws but two pipeline changes: the second draw reuses the pipeline already set on the
    // encoder, so nothing is sent for it.
    EXPECT_EQ(CountCommands(LastCommands(), "setRenderPipelineState"), 2);
}

// One stencil record is used with references 1, 2 and 2 again. A new reference has to reach the
// encoder, a repeated one must not, and neither may create another depth-stencil state.
TEST_F(MetalStateTest, StencilReferenceAndRasterStateReachTheEncoder)
{
    GfxStencilState stencil;
    stencil.stencilFuncFront = kFuncDisabled;
    stencil.stencilFuncBack = kFuncDisabled;
    GfxRasterState noCull;
    noCull.cullMode = kCullOff;
    BeginHostFrame();
    device->Clear(kGfxClearAll, kStateClearColor, 1.0f, 0);
    DeviceStencilState* record = device->CreateStencilState(stencil);
    device->SetStencilState(record, 1);
    device->SetRasterState(device->CreateRasterState(noCull));
    // With culling on, this flag would have a say in the winding. It is set here to show that it
    // has none once culling is off.
    device->SetUserBackfaceMode(true);
    DrawTriangle(*device);
    device->SetStencilState(record, 2);
    DrawTriangle(*device);
    device->SetStencilState(record, 2);
    DrawTriangle(*device);
    EndHostFrame();
    const std::vector<mtl::RecordedCommand>& c = LastCommands();
    // Three draws give two commands: the first draw and the change to reference 2 send the state,
    // the repeated reference does not. The cache still holds one entry because the reference is no
    // part of its key.
    EXPECT_EQ(CountCommands(c, "setDepthStencilState"), 2);
    EXPECT_GE(FindCommand(c, "setStencilReferenceValue 2"), 0);
    // Cull off: clockwise whatever the backface flags say.
    EXPECT_GE(FindCommand(c, "setFrontFacingWinding Clockwise"), 0);
    EXPECT_GE(FindCommand(c, "setCullMode None"), 0);
    EXPECT_EQ(device->GetDepthStencilCacheSize(), 1u);
}

TEST_F(MetalStateTest, ProgramsCompileFromTheirTextAndBindConstantsByStage)
{
    // Capture has to begin before the programs are created, since the compile error is printed
    // during CreateGpuProgram.
    ConsoleCapture console;
    CreateGpuProgramOutput output;
    GpuProgram* vertex = device->CreateGpuProgram(VertexSource().c_str(), output);
    GpuProgram* fragment = device->CreateGpuProgram(FragmentSource().c_str(), output);
    // A program that fails to compile still comes back as an object. Callers tell the failure from
    // IsSupported, not from a null pointer, and have to destroy the object like the others.
    GpuProgram* broken = device->CreateGpuProgram("metal_vs\nvertex float4 xlatMtlMain( {", output);
    ASSERT_NE(vertex, nullptr);
    EXPECT_TRUE(vertex->IsSupported());
    EXPECT_EQ(static_cast<GpuProgramMetal*>(fragment)->GetStage(), int(kShaderFragment));
    EXPECT_FALSE(broken->IsSupported());
    EXPECT_TRUE(console.Contains("Compilation failed"));

    GpuProgramParameters vp, fp;
    const int vcb = vp.AddConstantBuffer("$Globals", 16);
    vp.AddVectorParam("tint", 0, 0, 4, vcb, nullptr);
    const int fcb = fp.AddConstantBuffer("$Globals", 32);
    // The vector sits 16 bytes into a 32-byte block, so the test also shows that the parameter's
    // offset inside its block is respected.
    fp.AddVectorParam("flags", 16, 2, 4, fcb, nullptr); // a boolean vector: one byte each
    vp.MakeReady();
    fp.MakeReady();
    const float tint[4] = {0.5f, 0.25f, 1.0f, 2.0f};
    // The 3 shows that a boolean is stored as 1 for a value other than zero, not as a truncated
    // copy of the number.
    const float flags[4] = {1.0f, 0.0f, 3.0f, 0.0f};
    BeginHostFrame();
    device->Clear(kGfxClearAll, kStateClearColor, 1.0f, 0);
    BindPrograms(vertex, fragment, &vp, &fp, reinterpret_cast<const uint8_t*>(tint), reinterpret_cast<const uint8_t*>(flags));
    // Slot 0 was bound as null, so it has to read as inactive even though programs are bound in
    // other slots.
    EXPECT_FALSE(device->IsShaderActive(0));
    EXPECT_TRUE(device->IsShaderActive(kShaderFragment));
    DrawTriangle(*device);
    EndHostFrame();
    const std::vector<mtl::RecordedCommand>& c = LastCommands();
    const int vb0 = FindCommand(c, "setVertexBuffer 0 ");
    const int fb0 = FindCommand(c, "setFragmentBuffer 0 ");
    ASSERT_GE(vb0, 0);
    ASSERT_GE(fb0, 0);
    // The recorded command keeps the buffer and offset it was given, so the test can read the
    // bytes the GPU would see and compare them with the source values.
    EXPECT_EQ(std::memcmp(static_cast<const uint8_t*>(c[vb0].buffer->contents()) + c[vb0].offset, tint, 16), 0);
    const uint8_t* bools = static_cast<const uint8_t*>(c[fb0].buffer->contents()) + c[fb0].offset + 16;
    EXPECT_EQ(bools[0], 1);
    EXPECT_EQ(bools[1], 0);
    EXPECT_EQ(bools[2], 1);
    // The fragment constants follow the vertex ones in the same block.
    EXPECT_EQ(c[fb0].offset, c[vb0].offset + 16);
    device->DestroyGpuProgram(vertex);
    device->DestroyGpuProgram(fragment);
    device->DestroyGpuProgram(broken);
}

// Covers two sizes that come from shader data: a parameter that lies outside its block, and a
// block larger than a whole ring buffer. Both are reported when the programs are bound, before a
// draw takes place.
TEST_F(MetalStateTest, ConstantWritesStayInsideTheirBlockAndOversizedBlocksAreRefused)
{
    CreateGpuProgramOutput output;
    GpuProgram* vertex = device->CreateGpuProgram(VertexSource().c_str(), output);
    GpuProgram* fragment = device->CreateGpuProgram(FragmentSource().c_str(), output);
    GpuProgramParameters vp, fp;
    const int cb = vp.AddConstantBuffer("$Globals", 16);
    // Four floats at offset 64 would end at byte 80 of a 16-byte block, so the write has to be
    // dropped with a message.
    vp.AddVectorParam("tint", 64, 0, 4, cb, nullptr); // offset from shader data past the block
    vp.MakeReady();
    GpuProgramParameters huge;
    // 64 bytes more than one ring buffer holds, so moving on to an empty buffer cannot help and
    // the block must be refused.
    huge.AddConstantBuffer("$Globals", kMetalConstantBufferSize + 64);
    const float values[4] = {1, 2, 3, 4};
    BeginHostFrame();
    device->Clear(kGfxClearAll, kStateClearColor, 1.0f, 0);
    ConsoleCapture console;
    BindPrograms(vertex, fragment, &vp, &fp, reinterpret_cast<const uint8_t*>(values), nullptr);
    EXPECT_TRUE(console.Contains("does not fit the 16-byte constant block")) << console.Text();
    // Drops the first message, so that the next check can be met only by the second bind.
    console.Clear();
    BindPrograms(vertex, fragment, &huge, &fp, nullptr, nullptr);
    EXPECT_TRUE(console.Contains("does not fit a constant buffer")) << console.Text();
    EndHostFrame();
    device->DestroyGpuProgram(vertex);
    device->DestroyGpuProgram(fragment);
}

TEST_F(MetalStateTest, TheConstantRingMovesOnWhenABlockDoesNotFitAndWhenTheGpuHoldsItsBuffers)
{
    MetalConstantBufferRing& ring = device->GetConstantRing();
    BeginHostFrame();
    ring.BeginBlock();
    // Puts the block 64 bytes before the end of the buffer. The 100 bytes reserved below would run
    // 36 bytes over, so the ring has to start again at offset 0 of another buffer.
    ring.blockOffset = kMetalConstantBufferSize - 64;
    mtl::Buffer* before = ring.buffers[ring.currentBuffer].Get();
    ring.Reserve(kShaderVertex, 100);
    ring.Align();
    EXPECT_EQ(ring.blockOffset, 0);
    EXPECT_NE(ring.buffers[ring.currentBuffer].Get(), before);
    EndHostFrame();

    // Frames the GPU has not completed keep their buffers: the ring makes new ones.
    // Once four frames are in flight every buffer is in use, so each new frame makes one.
    mtl::HoldCompletions(true);
    for (int i = 0; i < 4; i++)
    {
        BeginHostFrame();
        EndHostFrame();
    }
    // Taken once four frames are pending. Frames before that point may still find a free buffer,
    // so counting from the start would not give exactly one new buffer per frame.
    const int created = ring.buffersCreated;
    for (int i = 0; i < 3; i++)
    {
        BeginHostFrame();
        EndHostFrame();
    }
    EXPECT_EQ(ring.buffersCreated - created, 3);
    mtl::ReleaseHeldCompletions();
    // The hold is set by a free function and not on the device, so it is switched off again here
    // instead of being left on for later tests.
    mtl::HoldCompletions(false);
    const int afterRelease = ring.buffersCreated;
    BeginHostFrame();
    EndHostFrame();
    // With the held frames completed their buffers can be used again, so a further frame must not
    // create one.
    EXPECT_EQ(ring.buffersCreated, afterRelease);
}

TEST_F(MetalStateTest, FogVariantsArePatchedPerModeAndFailuresAreRememberedPerMode)
{
    CreateGpuProgramOutput output;
    GpuProgramMetal* vertex = static_cast<GpuProgramMetal*>(device->CreateGpuProgram(VertexSource().c_str(), output));
    // This text has no input, output or uniform structs and no _mtl_o, so the fog patch finds
    // nowhere to insert its code. It still compiles, which leaves an unfogged function to fall
    // back on.
    GpuProgramMetal* plain = static_cast<GpuProgramMetal*>(device->CreateGpuProgram(
        "metal_vs\nvertex float4 xlatMtlMain(uint id [[vertex_id]]) { return float4(0); }\n", output));
    // A program without the fog anchors draws unfogged.
    EXPECT_EQ(MetalGetProgramFunction(plain, 2), plain->GetFunction(0));
    // Failures are kept as a bit mask indexed by mode: failing for mode 2 sets 1 << 2, which is 4.
    EXPECT_EQ(plain->GetFogFailures(), 4u);
    // A failure for mode 2 does not stop mode 1.
    vertex->m_FogFailures = 4;
    EXPECT_EQ(MetalGetProgramFunction(vertex, 2), vertex->GetFunction(0));
    mtl::Function* linear = MetalGetProgramFunction(vertex, 1);
    EXPECT_NE(linear, vertex->GetFunction(0));
    // Looks into the patched source itself, since a different function pointer alone would not
    // show that the linear formula was the one inserted.
    EXPECT_NE(linear->library()->source().find("_mtl_o.fogVar = saturate (_mtl_fog.fogParams.z"), std::string::npos);
    device->DestroyGpuProgram(vertex);
    device->DestroyGpuProgram(plain);
}

TEST_F(MetalStateTest, FogIsWrittenOncePerChangeAndWrapsAfterTheLastEntry)
{
    GfxFogParams fog;
    fog.mode = kFogLinear;
    fog.start = 10.0f;
    fog.end = 10.00005f; // start equals end: no linear term
    fog.color = ColorRGBA(1, 0, 0, 1);
    device->EnableFog(fog);
    // An entry takes 32 bytes, and the first change is written to the entry after the one at
    // offset 0.
    EXPECT_EQ(device->GetFogWriteOffset(), 32u);
    const float* entry = reinterpret_cast<const float*>(static_cast<const uint8_t*>(device->GetFogBuffer()->contents()) + 32);
    // Floats 2 and 3 are the z and w of fogParams, the scale and offset of linear fog. A range
    // this short is treated as empty, which avoids dividing by almost nothing.
    EXPECT_EQ(entry[2], 0.0f);
    EXPECT_EQ(entry[3], 0.0f);
    device->DisableFog();
    device->EnableFog(fog);
    // Switching fog off and on with the same values writes nothing, so the offset stays where it
    // was.
    EXPECT_EQ(device->GetFogWriteOffset(), 32u);
    // Each density differs from the one before, so each call writes a new entry. From offset 32,
    // 1023 steps of 32 bytes reach 32768, the end of 1024 entries, where the offset returns to 0.
    for (int i = 0; i < 1023; i++)
    {
        fog.density = float(i + 1);
        device->EnableFog(fog);
    }
    EXPECT_EQ(device->GetFogWriteOffset(), 0u);
    // 5000 lies outside the densities used in the loop, so this counts as a change and moves one
    // entry on from the wrapped position.
    fog.density = 5000.0f;
    device->EnableFog(fog);
    EXPECT_EQ(device->GetFogWriteOffset(), 32u);
}

TEST_F(MetalStateTest, AFixedFunctionUnitCountAboveTheUnitRecordsIsCapped)
{
    // The arrays really hold 16 elements, so a device that reads by the requested count stays
    // inside them. The cap of eight matches the eight units the generator can name.
    Tintforge::PassTextureStage stages[16];
    TextureCombiners* combiners = device->CreateTextureCombiners(16, stages, nullptr);
    TextureBinding bindings[16];
    Vector4f colors[16];
    BeginHostFrame();
    device->SetTextureCombinersThreadable(combiners, bindings, colors);
    EXPECT_EQ(device->GetFixedFunctionUnitCount(), 8);
    EndHostFrame();
    device->DeleteTextureCombiners(combiners);
    // The pointer is taken by reference and cleared on deletion, so the caller is not left holding
    // a dangling one.
    EXPECT_EQ(combiners, nullptr);
}

TEST_F(MetalStateTest, AFixedFunctionKeyWhoseProgramFailsSkipsItsDrawsAfterOneError)
{
    // The stand-in refuses empty sources; a layout cache miss with no descriptor classes would
    // be another way, but a failing program is what this covers.
    BeginHostFrame();
    device->Clear(kGfxClearAll, kStateClearColor, 1.0f, 0);
    CreateGpuProgramOutput output;
    GpuProgram* fragmentOnly = device->CreateGpuProgram(FragmentSource().c_str(), output);
    GpuProgramParameters fp;
    // A vertex program that is not a vertex function: the pipeline cannot be made.
    GpuProgram* wrongStage = device->CreateGpuProgram(FragmentSource().c_str(), output);
    // Capture starts after both programs are created, so messages from compiling them do not count
    // towards the two expected below.
    ConsoleCapture console;
    BindPrograms(wrongStage, fragmentOnly, &fp, &fp);
    DrawTriangle(*device);
    DrawTriangle(*device);
    // The commands are read from the open frame's command buffer: a draw without a pipeline must
    // not be recorded at all, not even with the previous pipeline.
    EXPECT_EQ(CountCommands(GetMetalFrameCommandBuffer()->commands(), "drawPrimitives"), 0);
    // The second draw adds no message, which keeps a broken material from filling the console on
    // every draw.
    EXPECT_EQ(console.Chunks().size(), 2u) << console.Text(); // the creation message, then one skip
    EXPECT_TRUE(console.Contains("no pipeline state"));
    EndHostFrame();
    device->DestroyGpuProgram(fragmentOnly);
    device->DestroyGpuProgram(wrongStage);
}

TEST_F(MetalStateTest, TexgenUnitsGetTheirMatricesFromWorldView)
{
    // Unit 0: eye-linear texgen; unit 1: cube normal texgen. Both sample their textures.
    Tintforge::PassTextureStage stages[2];
    for (Tintforge::PassTextureStage& s : stages)
        s.colorCombiner = s.alphaCombiner = (1u << 24) | (1u << 16) | (1u << 8); // texture * previous
    TextureCombiners* combiners = device->CreateTextureCombiners(2, stages, nullptr);
    TextureBinding bindings[2];
    // The texture dimension sits in the low bits of the packed word and the texgen mode starts at
    // bit 4.
    bindings[0].packed = uint16_t(kTexDimension2D | (kTexGenEyeLinear << 4));
    bindings[0].matrix[12] = 0.5f; // a translation in the texture matrix
    bindings[1].packed = uint16_t(kTexDimensionCube | (kTexGenCubeNormal << 4) | 0x100);
    Vector4f colors[2];
    Matrix4x4f view;
    view.SetScale(Vector3f(2, 2, 2));
    // Matrices are stored by column, so elements 12 to 14 are the translation. The scale of 2 and
    // the move of -4 let the checks below tell a normalised matrix without translation from an
    // untouched one.
    view[14] = -4.0f;
    BeginHostFrame();
    device->Clear(kGfxClearAll, kStateClearColor, 1.0f, 0);
    device->SetViewMatrix(view);
    device->SetTextureCombinersThreadable(combiners, bindings, colors);
    device->ImmediateBegin(kPrimitiveTriangles);
    for (int i = 0; i < 3; i++)
        device->ImmediateVertex(float(i), 0, 0);
    device->ImmediateEnd();
    const std::vector<mtl::RecordedCommand>& c = GetMetalFrameCommandBuffer()->commands();
    const int vb0 = FindCommand(c, "setVertexBuffer 0 ");
    ASSERT_GE(vb0, 0);
    const float* uniforms = reinterpret_cast<const float*>(static_cast<const uint8_t*>(c[vb0].buffer->contents()) + c[vb0].offset);
    // Texture matrices start at byte 256 of the vertex uniforms and are 64 bytes apart. Dividing
    // by 4 turns the byte offsets into float indices, 64 and 80.
    const float* texture0 = uniforms + 256 / 4;
    const float* texture1 = uniforms + 320 / 4;
    Matrix4x4f unit0;
    unit0.SetIdentity();
    unit0[12] = 0.5f;
    Matrix4x4f expected;
    // Eye-linear coordinates are the texture matrix applied after world-view. The product has 2 on
    // its first three diagonal elements, 0.5 at element 12 and -4 at 14; the reverse order would
    // scale the 0.5 to 1.
    MultiplyMatrices4x4(unit0, view, expected);
    EXPECT_EQ(std::memcmp(texture0, expected.m_Data, 64), 0);
    // The rotation part of world-view divided by its first column's length, no translation.
    EXPECT_FLOAT_EQ(texture1[0], 1.0f);
    // The first column (2, 0, 0) has length 2, so the diagonal becomes 2 / 2 = 1. The -4 in
    // element 14 must be gone, because a direction is not moved by a translation.
    EXPECT_FLOAT_EQ(texture1[10], 1.0f);
    EXPECT_EQ(texture1[14], 0.0f);
    EndHostFrame();
    device->DeleteTextureCombiners(combiners);
}

TEST_F(MetalStateTest, FogConstantsAreBoundForFoggedProgramsOnly)
{
    GfxFogParams fog;
    fog.mode = kFogExp;
    fog.density = 0.5f;
    device->EnableFog(fog);
    BeginHostFrame();
    device->Clear(kGfxClearAll, kStateClearColor, 1.0f, 0);
    DrawTriangle(*device); // fixed function computes fog itself: no fog buffer
    // FindCommand gives -1 when nothing matches. This must be read before the programs are bound,
    // since the next draw adds the very command that is ruled out here.
    EXPECT_EQ(FindCommand(GetMetalFrameCommandBuffer()->commands(), "setVertexBuffer 6 "), -1);
    CreateGpuProgramOutput output;
    GpuProgram* vertex = device->CreateGpuProgram(VertexSource().c_str(), output);
    GpuProgram* fragment = device->CreateGpuProgram(FragmentSource().c_str(), output);
    GpuProgramParameters params;
    BindPrograms(vertex, fragment, &params, &params);
    DrawTriangle(*device);
    const std::vector<mtl::RecordedCommand>& c = GetMetalFrameCommandBuffer()->commands();
    const int vb6 = FindCommand(c, "setVertexBuffer 6 ");
    const int fb1 = FindCommand(c, "setFragmentBuffer 1 ");
    ASSERT_GE(vb6, 0);
    ASSERT_GE(fb1, 0);
    // Both stages share one 32-byte entry: the vertex function binds it at its start and the
    // fragment function 16 bytes further on.
    EXPECT_EQ(c[vb6].offset, device->GetFogWriteOffset());
    EXPECT_EQ(c[fb1].offset, device->GetFogWriteOffset() + 16);
    // Shows that the pipeline was built from the patched variant for exponential fog and not from
    // the text handed to CreateGpuProgram.
    EXPECT_NE(device->GetCurrentPipelineState()->vertexFunction->library()->source().find("exp2(-_patchFog)"), std::string::npos);
    EndHostFrame();
    device->DestroyGpuProgram(vertex);
    device->DestroyGpuProgram(fragment);
}

TEST_F(MetalStateTest, InvalidateStateSendsEveryTextureAgainAndAnUnchangedInvertFlagDirtiesNothing)
{
    const TextureID id = device->CreateTextureID();
    std::vector<uint8_t> data(4 * 4 * 4, 0);
    device->UploadTexture2D(id, kTexDimension2D, data.data(), int(data.size()), 4, 4, 4, 1, 0, 0, 0);
    BeginHostFrame();
    device->Clear(kGfxClearAll, kStateClearColor, 1.0f, 0);
    device->SetTexture(kShaderFragment, 0, 0, id, kTexDimension2D, 0.0f);
    // Repeats the binding unchanged, so it must not be sent. The third call is identical too, but
    // it follows InvalidateState, which forgets what the encoder has; that makes two commands in
    // total.
    device->SetTexture(kShaderFragment, 0, 0, id, kTexDimension2D, 0.0f);
    device->InvalidateState();
    device->SetTexture(kShaderFragment, 0, 0, id, kTexDimension2D, 0.0f);
    DrawTriangle(*device);
    const int depthStencilBefore = int(FindCommand(GetMetalFrameCommandBuffer()->commands(), "setDepthStencilState"));
    device->SetInvertProjectionMatrix(false);
    DrawTriangle(*device);
    const std::vector<mtl::RecordedCommand>& c = GetMetalFrameCommandBuffer()->commands();
    // The search starts just after the first match, so it finds only a state sent by the second
    // draw. Setting the invert flag to the value it already had must not cause one.
    EXPECT_EQ(FindCommand(c, "setDepthStencilState", depthStencilBefore + 1), -1);
    int textures = 0;
    for (const mtl::RecordedCommand& command : c)
        textures += command.text.compare(0, 20, "setFragmentTexture 0") == 0;
    EXPECT_EQ(textures, 2);
    EndHostFrame();
    device->DeleteTexture(id);
}
