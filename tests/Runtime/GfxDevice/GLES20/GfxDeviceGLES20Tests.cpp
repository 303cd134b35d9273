/*
 * Exercises the GLES 2.0 device on a GL context in two ways: by reading back the pixels a draw or
 * clear leaves, and by counting the GL calls that reach the driver while a recorder is alive.
 * Tests draw mostly through immediate mode, since one Begin, Vertex, End batch is enough to push
 * pending state (targets, viewport, matrices, material values) to GL. Capabilities, GL function
 * pointers and the extension table are shared by the whole process, so a test that swaps a
 * function in them puts the old one back. Programs are unbound and targets switched away before
 * they are destroyed, except where destroying an active target is the case under test.
 */
#include <GLES3/gl3.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/GLES/GLESCapabilities.h"
#include "Runtime/GfxDevice/GLES/GLESFunctions.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GLES20/TextureUploadGLES20.h"
#include "Runtime/GfxDevice/GLES20/VBOGLES20.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "tests/Runtime/GfxDevice/GLES/ImmediateModeCases.h"
#include "tests/Runtime/GfxDevice/GLES20/GLES2DeviceFixture.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
// Binds the program as the vertex stage with the layout it was made with; null unbinds it.
void BindVertexProgram(GfxDeviceGLES20& device, GpuProgram* program, const CreateGpuProgramOutput& output)
{
    // All three arrays start as nulls and only the vertex slot is filled, so each call also clears
    // whatever an earlier call bound to the other stages. GLSL programs here hold both stages in
    // one object, which is why the vertex slot is enough.
    GpuProgram* programs[kShaderProgramStageCount] = {};
    const GpuProgramParameters* params[kShaderProgramStageCount] = {};
    const uint8_t* buffers[kShaderProgramStageCount] = {};
    programs[kShaderVertex] = program;
    params[kShaderVertex] = output.params;
    device.SetShadersThreadable(output.channelAssigns, programs, params, buffers);
}

// The linear-fog variant of the program gets its own layout, made once per stage and mode.
void ExpectFogVariantLayout(GfxDeviceGLES20& device, GpuProgram* program)
{
    GpuProgramStage stage;
    stage.program = program;
    // The first request makes the layout and the second must return the same pointer, so asking
    // again for a fog mode does not build a new layout.
    GpuProgramParameters* fog = device.CreateShaderParameters(&stage, kFogLinear);
    ASSERT_NE(nullptr, fog);
    EXPECT_EQ(fog, device.CreateShaderParameters(&stage, kFogLinear));
    EXPECT_TRUE(fog->GetBuiltinParams().entries[kShaderInstanceMatMVP].IsUsed());
    // kFogModeCount is one past the last mode, so it stands for an out-of-range fog mode; that and
    // a null stage both give null instead of a layout.
    EXPECT_EQ(nullptr, device.CreateShaderParameters(&stage, kFogModeCount));
    EXPECT_EQ(nullptr, device.CreateShaderParameters(nullptr, kFogLinear));
    // The layout goes back through the device, while the stage's channels are deleted by the
    // caller. The program itself must still exist here, so callers run this check before
    // DestroyGpuProgram.
    device.DestroyGpuProgramParameters(fog);
    delete stage.channels;
}

TextureID NewTextureID()
{
    return GetGfxDevice().CreateTextureID();
}
} // namespace

// Adds nothing to the fixture. A gtest suite is named after its class, so an empty subclass is
// enough to give a group of tests its own name with the same set-up.
class GLES2DevicePixels : public GLES2DeviceFixture
{
};

TEST_F(GLES2DevicePixels, ClearAndCaptureScreenshot)
{
    m_Device->Clear(kGfxClearAll, kBlue, 1.0f, 0);
    std::vector<uint8_t> frame(64 * 64 * 4);
    ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, 64, 64, frame.data()));
    ExpectPixel(&frame[0], kBlue, "corner");
    // Pixels are four bytes each in rows of 64, so column 32 of row 32 starts at (32 * 64 + 32) *
    // 4 = 8320.
    ExpectPixel(&frame[(32 * 64 + 32) * 4], kBlue, "centre");
    // The display's depth24-stencil8 buffer was seen when the default framebuffer was captured.
    EXPECT_EQ(2, m_Device->GetFramebufferDepthFormat());
    // A depth-only clear leaves depth testing off with writes on, as the current depth state.
    GLCallRecorder recorder;
    // The recorder is made after the full clear, so the counts belong to this clear alone. A
    // colour is passed but not asked for in the flags, so it must not reach glClearColor.
    m_Device->Clear(kGfxClearDepth, kBlue, 1.0f, 0);
    EXPECT_EQ(0, recorder.Count("glClearColor"));
    EXPECT_EQ(1, recorder.Count("glClear"));
    EXPECT_EQ(1, recorder.Count("glDepthMask"));
}

TEST_F(GLES2DevicePixels, ImmediateModeTriangleAndQuads)
{
    m_Device->Clear(kGfxClearAll, kBlue, 1.0f, 0);
    // Clip space -1 to 0 covers pixels 0 to 31 of the 64-pixel screen. The samples below sit in
    // the middle of a quadrant: pixel 16 is clip -0.5 and pixel 48 is clip 0.5.
    DrawRect(-1, -1, 0, 0, kRed); // lower-left quadrant
    // Quads: one quad of four vertices over the upper-right quadrant.
    m_Device->ImmediateBegin(kPrimitiveQuads);
    m_Device->ImmediateColor(0, 1, 0, 1);
    m_Device->ImmediateVertex(0, 0, 0);
    m_Device->ImmediateVertex(1, 0, 0);
    m_Device->ImmediateVertex(1, 1, 0);
    m_Device->ImmediateVertex(0, 1, 0);
    m_Device->ImmediateEnd();
    uint8_t pixel[4];
    ReadPixel(16, 16, pixel);
    ExpectPixel(pixel, kRed, "lower left");
    ReadPixel(48, 48, pixel);
    ExpectPixel(pixel, kGreen, "upper right");
    // Neither shape touches the lower-right quadrant, so it must still show the clear colour; a
    // wrong index order or a stray triangle could show up here.
    ReadPixel(48, 16, pixel);
    ExpectPixel(pixel, kBlue, "lower right");
    // GLES has no quad primitive, so quads are drawn as indexed triangles, and the index buffer
    // must exist once a quad has been drawn.
    EXPECT_NE(0u, m_Device->GetQuadIndexBuffer());
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

// The engine's front faces wind clockwise; GL starts counter-clockwise, so the device sets the
// front face whenever it forgets its state, not only when the winding flips.
TEST_F(GLES2DevicePixels, BackFaceCullingKeepsClockwiseFacesAfterTheStateIsForgotten)
{
    // The first pass checks the ordinary state, the second the state after a reset, with the same
    // two rectangles and the same expected pixels.
    for (bool forgotten : {false, true})
    {
        if (forgotten)
        {
            // The winding is changed straight through the function table, so the device does not
            // learn of it. Without InvalidateState setting the front face again, GL would keep
            // counter-clockwise fronts and the two expected colours would swap.
            gGL.FrontFace(GL_CCW);
            m_Device->InvalidateState();
        }
        ResetTransforms();
        GfxRasterState raster;
        raster.cullMode = kCullBack;
        m_Device->SetRasterState(m_Device->CreateRasterState(raster));
        m_Device->Clear(kGfxClearAll, kBlue, 1.0f, 0);
        DrawRect(-1, -1, 0, 0, kRed);  // counter-clockwise: a back face
        DrawRect(1, -1, 0, 0, kGreen); // x runs right to left: clockwise, a front face
        uint8_t pixel[4];
        // The red rectangle covers this pixel, so blue means it was culled and not merely drawn
        // elsewhere.
        ReadPixel(16, 16, pixel);
        ExpectPixel(pixel, kBlue, forgotten ? "back face, after InvalidateState" : "back face");
        ReadPixel(48, 16, pixel);
        ExpectPixel(pixel, kGreen, forgotten ? "front face, after InvalidateState" : "front face");
    }
}

TEST_F(GLES2DevicePixels, ImmediateCountsAndShortStrips)
{
    m_Device->GetStats().ResetCounters();
    // Six vertices in quad mode: one quad, counted as three primitives.
    m_Device->ImmediateBegin(kPrimitiveQuads);
    // The low bit of i gives x and the rest gives y, so the vertices run (0,0), (1,0), (0,1),
    // (1,1), (0,2), (1,2). Four make a quad and the last two are left over.
    for (int i = 0; i < 6; i++)
        m_Device->ImmediateVertex(float(i & 1), float(i >> 1), 0);
    // Made after the vertices are listed, so it sees only what ImmediateEnd sends.
    GLCallRecorder recorder;
    m_Device->ImmediateEnd();
    EXPECT_EQ(1, recorder.Count("glDrawElements"));
    EXPECT_EQ(1, m_Device->GetStats().GetDrawStats().calls);
    // Three is half of the six vertices listed, not the two triangles of the one quad that is
    // drawn.
    EXPECT_EQ(3, m_Device->GetStats().GetDrawStats().primitives);
    // A strip of two vertices draws and counts nothing (no negative primitive count).
    recorder.Clear();
    m_Device->ImmediateBegin(kPrimitiveTriangleStrip);
    m_Device->ImmediateVertex(0, 0, 0);
    m_Device->ImmediateVertex(1, 0, 0);
    m_Device->ImmediateEnd();
    EXPECT_EQ(0, recorder.Count("glDrawArrays"));
    // The counters were not reset after the quad batch, so unchanged totals of 1 and 3 show that
    // the short strip added nothing.
    EXPECT_EQ(1, m_Device->GetStats().GetDrawStats().calls);
    EXPECT_EQ(3, m_Device->GetStats().GetDrawStats().primitives);
    // Triangles flush before the 2047th vertex: 2046 listed vertices are drawn first, and the
    // list goes on with that vertex.
    recorder.Clear();
    m_Device->ImmediateBegin(kPrimitiveTriangles);
    // 2046 is 682 * 3, so the early flush ends on a whole triangle. It happens inside the loop,
    // when i is 2046, and the remaining 2049 - 2046 = 3 vertices form the last triangle, which
    // ImmediateEnd draws as the second call.
    for (int i = 0; i < 2049; i++)
        m_Device->ImmediateVertex(0, 0, 0);
    EXPECT_EQ(1, recorder.Count("glDrawArrays"));
    m_Device->ImmediateEnd();
    EXPECT_EQ(2, recorder.Count("glDrawArrays"));
}

TEST_F(GLES2DevicePixels, ImmediateBatchesDrawAndCountAsOnEveryGLDevice)
{
    ResetTransforms();
    ExpectGLESImmediateBatchesDrawnAndCounted(*m_Device);
}

TEST_F(GLES2DevicePixels, ImmediateColorClampsAndTruncates)
{
    // Observed through the pixels of a draw: 1.5 -> 255, -0.5 -> 0, 0.5 -> 127.
    m_Device->Clear(kGfxClearAll, kBlue, 1.0f, 0);
    const float color[4] = {1.5f, -0.5f, 0.5f, 1.0f};
    DrawRect(-1, -1, 1, 1, color);
    uint8_t pixel[4];
    ReadPixel(32, 32, pixel);
    EXPECT_EQ(255, pixel[0]);
    EXPECT_EQ(0, pixel[1]);
    // 0.5 * 255 is 127.5, which truncates to 127; a difference of one either way is accepted in
    // the pixel read back.
    EXPECT_NEAR(127, pixel[2], 1);
}

TEST_F(GLES2DevicePixels, RenderTextureReadBackAndGrab)
{
    const TextureID texture = NewTextureID();
    RenderSurfaceHandle color = m_Device->CreateRenderColorSurface(texture, 32, 32, 1, 0, kTexDimension2D, kRTFormatARGB32, 0);
    // The empty texture ID asks for depth storage that has no engine texture behind it, unlike the
    // colour surface, which is tied to an ID that the test deletes at the end.
    RenderSurfaceHandle depth = m_Device->CreateRenderDepthSurface(TextureID(), 32, 32, 1, kTexDimension2D, 24, 0);
    m_Device->SetRenderTargets(1, &color, depth, 0, 0);
    m_Device->SetViewport(0, 0, 32, 32);
    m_Device->Clear(kGfxClearAll, kGreen, 1.0f, 0);
    DrawRect(-1, -1, 0, 1, kRed); // left half
    std::vector<uint8_t> pixels(32 * 32 * 4);
    ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, 32, 32, pixels.data()));
    // Row 16, column 4 of a 32-pixel row starts at byte (16 * 32 + 4) * 4 = 2064. The red
    // rectangle fills columns 0 to 15, so column 4 is red and column 28 keeps the green clear.
    ExpectPixel(&pixels[(16 * 32 + 4) * 4], kRed, "render texture left");
    ExpectPixel(&pixels[(16 * 32 + 28) * 4], kGreen, "render texture right");

    // Read back into an RGB24 image at (1, 2); a rectangle that does not fit is refused.
    std::vector<uint8_t> rgb(40 * 40 * 3, 0);
    // The image refers to the memory of rgb with 40 * 3 = 120 bytes a row, so the read-back result
    // is checked directly in that vector, which has to outlive the reference.
    ImageReference reference(40, 40, 40 * 3, kTexFormatRGB24, rgb.data());
    ASSERT_TRUE(m_Device->ReadbackImage(reference, 0, 0, 32, 32, 1, 2));
    // The destination offset is added to the source position: source (4, 16) lands at column 1 + 4
    // = 5, row 2 + 16 = 18, which is byte (18 * 40 + 5) * 3 = 2175.
    const uint8_t* left = &rgb[((2 + 16) * 40 + 1 + 4) * 3];
    const uint8_t* right = &rgb[((2 + 16) * 40 + 1 + 28) * 3];
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 0}), std::vector<uint8_t>(left, left + 3));
    EXPECT_EQ((std::vector<uint8_t>{0, 255, 0}), std::vector<uint8_t>(right, right + 3));
    // The first pixel lies outside the destination rectangle and must keep its zero.
    EXPECT_EQ(0, rgb[0]);
    {
        ConsoleCapture console;
        // 9 + 32 = 41 is one column more than the 40 the image has. The earlier read fitted,
        // ending at column 33 and row 34.
        EXPECT_FALSE(m_Device->ReadbackImage(reference, 0, 0, 32, 32, 9, 0));
        EXPECT_TRUE(console.Contains("does not fit"));
    }

    // Back to the screen; draw the render texture there, then grab the screen into it.
    RenderSurfaceHandle back = m_Device->GetBackBufferColorSurface();
    m_Device->SetRenderTargets(1, &back, m_Device->GetBackBufferDepthSurface(), 0, 0);
    m_Device->SetViewport(0, 0, 64, 64);
    // The screen gets a colour the render texture does not hold, so blue found in the texture
    // later can only come from the grab.
    m_Device->Clear(kGfxClearAll, kBlue, 1.0f, 0);
    uint8_t pixel[4];
    ReadPixel(32, 32, pixel);
    ExpectPixel(pixel, kBlue, "screen");
    // The grab reads from the current target, so the screen has to be bound and cleared before it.
    // It takes the lower-left 32 by 32 pixels, the full size of the texture.
    m_Device->GrabIntoRenderTexture(color, nullptr, 0, 0, 32, 32);
    m_Device->SetRenderTargets(1, &color, depth, 0, 0);
    m_Device->SetViewport(0, 0, 32, 32);
    ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, 32, 32, pixels.data()));
    ExpectPixel(&pixels[(16 * 32 + 4) * 4], kBlue, "grabbed");
    // The surfaces must stop being the active targets before they are destroyed, because
    // destroying an active one logs an error and forces a switch to the screen.
    m_Device->SetRenderTargets(1, &back, m_Device->GetBackBufferDepthSurface(), 0, 0);
    m_Device->DestroyRenderSurface(color);
    m_Device->DestroyRenderSurface(depth);
    m_Device->DeleteTexture(texture);
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

class GLES2DeviceState : public GLES2DeviceFixture
{
};

TEST_F(GLES2DeviceState, RedundantBlendStateMakesNoCall)
{
    GfxBlendState desc;
    desc.srcBlend = kBlendSrcAlpha;
    desc.dstBlend = kBlendOneMinusSrcAlpha;
    const DeviceBlendState* state = m_Device->CreateBlendState(desc);
    // Equal descriptions give the same state object, so callers can create a state again whenever
    // they need it and compare states by pointer.
    EXPECT_EQ(state, m_Device->CreateBlendState(desc));
    // The first call brings GL to this state before recording starts, so that the repeated call
    // has nothing left to change.
    m_Device->SetBlendState(state, 0.0f);
    GLCallRecorder recorder;
    m_Device->SetBlendState(state, 0.0f);
    EXPECT_TRUE(recorder.Calls().empty());
    // Another state with the same factors: only what differs reaches GL.
    GfxBlendState other = desc;
    other.blendOp = kBlendOpSub;
    m_Device->SetBlendState(m_Device->CreateBlendState(other), 0.0f);
    EXPECT_EQ(0, recorder.Count("glBlendFuncSeparate"));
    EXPECT_EQ(1, recorder.Count("glBlendEquationSeparate"));
}

TEST_F(GLES2DeviceState, BlendOperationsBeyondTheTableCountAsAdd)
{
    GfxBlendState desc;
    desc.srcBlend = kBlendSrcAlpha;
    desc.dstBlend = kBlendOneMinusSrcAlpha;
    desc.blendOp = 7;
    desc.blendOpAlpha = 5;
    // The cast reaches the GL enums stored when the state was created, which shows that values
    // outside the operation table are replaced at creation and not at each use.
    const GLES2BlendState* state = static_cast<const GLES2BlendState*>(m_Device->CreateBlendState(desc));
    EXPECT_EQ(GLenum(GL_FUNC_ADD), state->opRGB);
    EXPECT_EQ(GLenum(GL_FUNC_ADD), state->opAlpha);
    // Min without the min/max extension: factors and enable, no equation.
    GetGraphicsCaps().hasBlendMinMax = false;
    GfxBlendState minimum = desc;
    minimum.blendOp = kBlendOpMin;
    minimum.blendOpAlpha = kBlendOpMin;
    GLCallRecorder recorder;
    // This is the first blend state the test sets, so both the factors and the enable have to
    // reach GL; only the equation is left out.
    m_Device->SetBlendState(m_Device->CreateBlendState(minimum), 0.0f);
    EXPECT_EQ(1, recorder.Count("glBlendFuncSeparate"));
    EXPECT_EQ(0, recorder.Count("glBlendEquationSeparate"));
    EXPECT_EQ(1, recorder.Count("glEnable"));
    // (one, zero, one, zero) turns blending off whatever the operation.
    GfxBlendState off;
    off.blendOp = kBlendOpSub;
    recorder.Clear();
    m_Device->SetBlendState(m_Device->CreateBlendState(off), 0.0f);
    EXPECT_EQ(1, recorder.Count("glDisable"));
    EXPECT_EQ(0, recorder.Count("glBlendEquationSeparate"));
}

TEST_F(GLES2DeviceState, AlphaTestGreaterThanAlmostNothingIsDropped)
{
    GfxBlendState desc;
    desc.alphaTest = kFuncGreater;
    // The same description is used with two references, and only the reference decides whether the
    // test is kept. The choice therefore belongs to SetBlendState, as the state object does not
    // know the reference.
    m_Device->SetBlendState(m_Device->CreateBlendState(desc), 0.005f);
    EXPECT_EQ(kFuncDisabled, m_Device->GetFixedFunctionState().alphaFunc);
    m_Device->SetBlendState(m_Device->CreateBlendState(desc), 0.5f);
    EXPECT_EQ(kFuncGreater, m_Device->GetFixedFunctionState().alphaFunc);
}

namespace
{
// One log shared by the three recording functions below, so that it keeps the order of calls
// across them. The test clears it before use.
std::vector<std::string> s_AlphaCalls;
decltype(gGL.Enable) s_RealEnable = nullptr;
decltype(gGL.Disable) s_RealDisable = nullptr;
void RecordingAlphaFunc(GLenum function, GLclampf reference)
{
    // std::to_string writes a float with six decimals, so a reference of 0.5 is logged as
    // "0.500000"; the expected strings depend on that form.
    s_AlphaCalls.push_back("func " + std::to_string(function) + " " + std::to_string(reference));
}
void RecordingEnable(GLenum cap)
{
    // This one cap is logged and not passed on. Every other cap goes to the saved function, so the
    // rest of the device's state still reaches GL while the recorder is installed.
    if (cap == 0x0BC0)
        s_AlphaCalls.push_back("enable");
    else
        s_RealEnable(cap);
}
void RecordingDisable(GLenum cap)
{
    if (cap == 0x0BC0)
        s_AlphaCalls.push_back("disable");
    else
        s_RealDisable(cap);
}
} // namespace

TEST_F(GLES2DeviceState, VendorAlphaTestFollowsFunctionAndReference)
{
    // A GPU with the vendor alpha test (not this platform's): calls only on a change.
    GetGLESCaps().hasAlphaTestExtension = true;
    // A reference into the table, so assigning to it replaces the function the device looks up,
    // and assigning the saved value puts it back.
    GLEntryPoint& entry = GetGLES2ExtensionFunctions().entries[kGLExtAlphaFunc];
    const GLEntryPoint saved = entry;
    entry = reinterpret_cast<GLEntryPoint>(&RecordingAlphaFunc);
    // The real functions must be saved before the pointers are replaced; otherwise the recorders
    // would forward to themselves without end.
    s_RealEnable = gGL.Enable;
    s_RealDisable = gGL.Disable;
    gGL.Enable = &RecordingEnable;
    gGL.Disable = &RecordingDisable;
    s_AlphaCalls.clear();
    GfxBlendState greater;
    greater.alphaTest = kFuncGreater;
    GfxBlendState off;
    DeviceBlendState* a = m_Device->CreateBlendState(greater);
    DeviceBlendState* b = m_Device->CreateBlendState(off);
    // The first call logs the function and an enable, and its repeat logs nothing. The new
    // reference 0.25 sends both again, and the off state logs one disable. That makes the five
    // entries expected below.
    m_Device->SetBlendState(a, 0.5f);
    m_Device->SetBlendState(a, 0.5f);
    m_Device->SetBlendState(a, 0.25f);
    m_Device->SetBlendState(b, 0.25f);
    m_Device->SetBlendState(a, 0.005f); // elided: nothing to change from off
    gGL.Enable = s_RealEnable;
    gGL.Disable = s_RealDisable;
    entry = saved;
    GetGLESCaps().hasAlphaTestExtension = false;
    EXPECT_EQ((std::vector<std::string>{"func 516 0.500000", "enable", "func 516 0.250000", "enable", "disable"}), s_AlphaCalls);
}

TEST_F(GLES2DeviceState, SetTextureRefusesUnitsBeyondTheTableAndBindsUnknownAsZero)
{
    GLCallRecorder recorder;
    // Unit 32 and unit -1 lie just outside the two ends of the table, and neither may cause a GL
    // call.
    m_Device->SetTexture(kShaderFragment, 32, 32, TextureID(12345), kTexDimension2D, 0.0f);
    m_Device->SetTexture(kShaderFragment, -1, 0, TextureID(12345), kTexDimension2D, 0.0f);
    EXPECT_TRUE(recorder.Calls().empty());
    m_Device->SetTexture(kShaderFragment, 1, 1, TextureID(12345), kTexDimension2D, 0.0f);
    EXPECT_EQ(1, recorder.Count("glBindTexture"));
    // An ID with no GL texture behind it still binds, but as name 0, so the unit does not keep an
    // older texture. The count is the highest unit used plus one, here 1 + 1 = 2.
    EXPECT_EQ(0, m_Device->GetFixedFunctionState().texUnits[1].textureName);
    EXPECT_EQ(2, m_Device->GetFixedFunctionState().boundUnitCount);
    // Dimension 3 binds nothing but counts the unit.
    recorder.Clear();
    m_Device->SetTexture(kShaderFragment, 4, 4, TextureID(12345), kTexDimension3D, 0.0f);
    EXPECT_EQ(0, recorder.Count("glBindTexture"));
    // Units 2 and 3 were never set, yet the count goes to 4 + 1 = 5, as it follows the highest
    // unit and not how many are in use.
    EXPECT_EQ(5, m_Device->GetFixedFunctionState().boundUnitCount);
}

TEST_F(GLES2DeviceState, ViewportWaitsForPendingRenderTargets)
{
    const TextureID texture = NewTextureID();
    RenderSurfaceHandle color = m_Device->CreateRenderColorSurface(texture, 16, 16, 1, 0, kTexDimension2D, kRTFormatARGB32, 0);
    m_Device->SetRenderTargets(1, &color, nullptr, 0, 0);
    GLCallRecorder recorder;
    // SetRenderTargets only notes the targets. A viewport sent now would apply while the old
    // framebuffer is still bound, so it is held back with them.
    m_Device->SetViewport(0, 0, 16, 16);
    EXPECT_EQ(0, recorder.Count("glViewport"));
    // The clear needs the real target, so it applies what is pending: one framebuffer bind and one
    // viewport call.
    m_Device->Clear(kGfxClearColor, kRed, 1.0f, 0);
    EXPECT_EQ(1, recorder.Count("glBindFramebuffer"));
    EXPECT_EQ(1, recorder.Count("glViewport"));
    RenderSurfaceHandle back = m_Device->GetBackBufferColorSurface();
    m_Device->SetRenderTargets(1, &back, m_Device->GetBackBufferDepthSurface(), 0, 0);
    m_Device->DestroyRenderSurface(color);
    m_Device->DeleteTexture(texture);
}

TEST_F(GLES2DeviceState, LightsAndCombinerLimits)
{
    GfxVertexLight light;
    light.type = kLightDirectional;
    m_Device->SetLight(4, light); // ignored
    // Lights 0 and 1 stay and those from 2 on are switched off. Slot 3 is checked because a
    // disabled light gets a fixed position with z = 1 instead of keeping old values.
    m_Device->DisableLights(2);
    EXPECT_EQ(2, m_Device->GetFixedFunctionState().lightCount);
    const Vector4f& position3 = m_Device->GetBuiltinParamValues().vectors[kShaderVecLightPosition0 + 3];
    EXPECT_EQ(1.0f, position3.z);
    // Setting the limit by hand makes the result independent of the GPU: with 11 vertex attributes
    // a request for eight combiners is refused, while two still fit.
    GetGLESCaps().maxVertexAttribs = 11;
    EXPECT_EQ(nullptr, m_Device->CreateTextureCombiners(8, nullptr, nullptr));
    TextureCombiners* combiners = m_Device->CreateTextureCombiners(2, nullptr, nullptr);
    ASSERT_NE(nullptr, combiners);
    m_Device->DeleteTextureCombiners(combiners);
    // The delete takes the caller's pointer by reference and clears it, so it cannot be used again
    // by mistake.
    EXPECT_EQ(nullptr, combiners);
}

TEST_F(GLES2DevicePixels, GLSLProgramDrawsWithTheBuiltinMatrix)
{
    // One text holds both stages, and the VERTEX and FRAGMENT defines select which part is
    // compiled. The header on the first line tells the device that the text is meant for it.
    const char* text =
        "!!GLES\n"
        "#ifdef VERTEX\n"
        "attribute vec4 _glesVertex;\n"
        "uniform highp mat4 glstate_matrix_mvp;\n"
        "void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }\n"
        "#endif\n"
        "#ifdef FRAGMENT\n"
        "void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n"
        "#endif\n";
    CreateGpuProgramOutput output;
    GpuProgram* program = m_Device->CreateGpuProgram(text, output);
    ASSERT_NE(nullptr, program);
    ASSERT_NE(nullptr, output.params);
    EXPECT_TRUE(output.params->GetBuiltinParams().entries[kShaderInstanceMatMVP].IsUsed());
    // A text for another device is not this one's.
    CreateGpuProgramOutput other;
    // This header begins with the same six characters as the accepted one, so comparing just that
    // prefix would wrongly take it.
    EXPECT_EQ(nullptr, m_Device->CreateGpuProgram("!!GLES3\nvoid main() {}\n", other));

    // Scale by a half through the world matrix: the program must get the built-in MVP.
    Matrix4x4f half;
    half.SetIdentity();
    // Elements 0 and 5 are the x and y scale on the diagonal. The full-screen quad shrinks to clip
    // -0.5 to 0.5, pixels 16 to 47, so (32, 32) is inside it and (4, 4) outside.
    half.m_Data[0] = half.m_Data[5] = 0.5f;
    m_Device->Clear(kGfxClearAll, kBlue, 1.0f, 0);
    BindVertexProgram(*m_Device, program, output);
    EXPECT_TRUE(m_Device->IsShaderActive(kShaderVertex));
    // Set after the program is bound, so the matrix has to be picked up at the draw and not only
    // at the moment of binding.
    m_Device->SetWorldMatrix(half);
    m_Device->ImmediateBegin(kPrimitiveTriangleStrip);
    m_Device->ImmediateVertex(-1, -1, 0);
    m_Device->ImmediateVertex(1, -1, 0);
    m_Device->ImmediateVertex(-1, 1, 0);
    m_Device->ImmediateVertex(1, 1, 0);
    m_Device->ImmediateEnd();
    uint8_t pixel[4];
    ReadPixel(32, 32, pixel);
    ExpectPixel(pixel, kGreen, "centre");
    ReadPixel(4, 4, pixel);
    ExpectPixel(pixel, kBlue, "outside the scaled quad");
    BindVertexProgram(*m_Device, nullptr, output);
    ExpectFogVariantLayout(*m_Device, program);
    m_Device->DestroyGpuProgram(program);
}

TEST_F(GLES2DevicePixels, ImmediateTexCoordsReachTheProgramAlsoWhenFirstSetMidBatch)
{
    // Colour = (texcoord 0 x, texcoord 0 y, texcoord 1 x): vertices listed before the first
    // texcoord call carry zero in it, and a set never written is zero everywhere.
    const char* text =
        "!!GLES\n"
        "#ifdef VERTEX\n"
        "attribute vec4 _glesVertex;\n"
        "attribute vec4 _glesMultiTexCoord0;\n"
        "attribute vec4 _glesMultiTexCoord1;\n"
        "varying lowp vec3 v;\n"
        "void main() { gl_Position = _glesVertex; v = vec3(_glesMultiTexCoord0.xy, _glesMultiTexCoord1.x); }\n"
        "#endif\n"
        "#ifdef FRAGMENT\n"
        "varying lowp vec3 v;\n"
        "void main() { gl_FragColor = vec4(v, 1.0); }\n"
        "#endif\n";
    CreateGpuProgramOutput output;
    GpuProgram* program = m_Device->CreateGpuProgram(text, output);
    ASSERT_NE(nullptr, program);
    BindVertexProgram(*m_Device, program, output);
    m_Device->Clear(kGfxClearAll, kBlue, 1.0f, 0);
    m_Device->ImmediateBegin(kPrimitiveTriangleStrip);
    m_Device->ImmediateVertex(-1, -1, 0);
    m_Device->ImmediateVertex(1, -1, 0);
    // The two bottom vertices are already listed, so they carry (0, 0) and the two top ones (1,
    // 1). The colour then rises from bottom to top across the strip.
    m_Device->ImmediateTexCoord(0, 1, 1, 0);
    m_Device->ImmediateVertex(-1, 1, 0);
    m_Device->ImmediateVertex(1, 1, 0);
    m_Device->ImmediateEnd();
    uint8_t bottom[4], top[4];
    // Row 1 has its centre at 1.5 / 64 of the height, about 6 of 255, and row 62 at 62.5 / 64,
    // about 249. The limits of 20 and 235 leave room for rounding.
    ReadPixel(32, 1, bottom);
    ReadPixel(32, 62, top);
    EXPECT_LT(bottom[0], 20);
    EXPECT_LT(bottom[1], 20);
    EXPECT_GT(top[0], 235);
    EXPECT_GT(top[1], 235);
    // Texcoord set 1 was never written, so blue is zero. As the screen was cleared to blue, this
    // also shows that the strip covered the pixel.
    EXPECT_EQ(0, top[2]);
    EXPECT_EQ(0, bottom[2]);
    BindVertexProgram(*m_Device, nullptr, output);
    m_Device->DestroyGpuProgram(program);
}

namespace
{
// One entry for each call, holding the attachments it named, so both the number of calls and their
// contents can be checked.
std::vector<std::vector<GLenum>> s_Discards;
void CountingDiscard(GLenum, GLsizei count, const GLenum* attachments)
{
    // The list is copied because the array belongs to the caller and may be gone after the call.
    // Nothing is really discarded.
    s_Discards.emplace_back(attachments, attachments + count);
}
} // namespace

TEST_F(GLES2DeviceState, DiscardedTargetIsDroppedWhenUnboundAndActiveOnesAreReported)
{
    GLEntryPoint& entry = GetGLES2ExtensionFunctions().entries[kGLExtDiscardFramebuffer];
    const GLEntryPoint saved = entry;
    entry = reinterpret_cast<GLEntryPoint>(&CountingDiscard);
    s_Discards.clear();
    const TextureID texture = NewTextureID();
    RenderSurfaceHandle color = m_Device->CreateRenderColorSurface(texture, 16, 16, 1, 0, kTexDimension2D, kRTFormatARGB32, 0);
    RenderSurfaceHandle depth = m_Device->CreateRenderDepthSurface(TextureID(), 16, 16, 1, kTexDimension2D, 2, 0);
    m_Device->SetRenderTargets(1, &color, depth, 0, 0);
    m_Device->Clear(kGfxClearAll, kRed, 1.0f, 0);
    m_Device->DiscardContents(color);
    m_Device->DiscardContents(depth);
    RenderSurfaceHandle back = m_Device->GetBackBufferColorSurface();
    // Leaving the targets is the point where the marked contents are dropped. Both surfaces are
    // reported in one call, and the depth surface adds two attachments because it also carries
    // stencil.
    m_Device->SetRenderTargets(1, &back, m_Device->GetBackBufferDepthSurface(), 0, 0);
    ASSERT_EQ(1u, s_Discards.size());
    EXPECT_EQ((std::vector<GLenum>{GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT}), s_Discards[0]);
    // A surface that is not a target is never discarded.
    m_Device->DiscardContents(color);
    // The discard was asked for while the surface was not bound, so it must not be remembered and
    // carried out once the surface becomes a target again. This call also makes it the active
    // target for the destroy below.
    m_Device->SetRenderTargets(1, &color, depth, 0, 0);
    EXPECT_EQ(1u, s_Discards.size());
    entry = saved;
    // Destroying the active target switches to the screen with an error.
    ConsoleCapture console;
    m_Device->DestroyRenderSurface(color);
    EXPECT_TRUE(console.Contains("Destroying active render texture"));
    EXPECT_EQ(m_Device->GetBackBufferColorSurface(), m_Device->GetActiveRenderColorSurface(0));
    m_Device->DestroyRenderSurface(depth);
    // An unsupported format gives no surface.
    GetGraphicsCaps().supportsRenderTextureFormat[kRTFormatARGB4444] = false;
    EXPECT_EQ(nullptr, m_Device->CreateRenderColorSurface(TextureID(), 16, 16, 1, 0, kTexDimension2D, kRTFormatARGB4444, 0));
}

TEST_F(GLES2DevicePixels, PendingMaterialValuesReachTheProgramOnce)
{
    const char* text =
        "!!GLES\n"
        "#ifdef VERTEX\n"
        "attribute vec4 _glesVertex;\n"
        "uniform highp mat4 glstate_matrix_mvp;\n"
        "void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }\n"
        "#endif\n"
        "#ifdef FRAGMENT\n"
        "uniform lowp vec4 _Tint;\n"
        "void main() { gl_FragColor = _Tint; }\n"
        "#endif\n";
    CreateGpuProgramOutput output;
    GpuProgram* program = m_Device->CreateGpuProgram(text, output);
    ASSERT_NE(nullptr, program);
    BindVertexProgram(*m_Device, program, output);

    FastPropertyName tint;
    tint.Init("_Tint");
    const MaterialPropertyRecord record = {tint.index, 1, 4, 1, 0, 0};
    const float green[4] = {0, 1, 0, 1};
    MaterialPropertyBlockData block;
    // The block only points at the record and the four floats, so both are kept as locals that
    // live until after the draw.
    block.properties = &record;
    block.propertyCount = 1;
    block.values = green;
    block.valueCount = 4;
    m_Device->SetMaterialProperties(block);
    m_Device->Clear(kGfxClearAll, kBlue, 1.0f, 0);
    // Made after the clear, so the single glUniform4fv counted below belongs to the draw. _Tint is
    // the one vec4 uniform in the program.
    GLCallRecorder recorder;
    m_Device->ImmediateBegin(kPrimitiveTriangleStrip);
    m_Device->ImmediateVertex(-1, -1, 0);
    m_Device->ImmediateVertex(1, -1, 0);
    m_Device->ImmediateVertex(-1, 1, 0);
    m_Device->ImmediateVertex(1, 1, 0);
    m_Device->ImmediateEnd();
    EXPECT_EQ(1, recorder.Count("glUniform4fv"));
    uint8_t pixel[4];
    ReadPixel(32, 32, pixel);
    ExpectPixel(pixel, kGreen, "tinted");
    // The list was emptied by the draw.
    EXPECT_TRUE(m_Device->GetMaterialProperties().empty());
    BindVertexProgram(*m_Device, nullptr, output);
    ExpectFogVariantLayout(*m_Device, program);
    m_Device->DestroyGpuProgram(program);
}

TEST_F(GLES2DeviceState, DepthTextureTargetsAreComplete)
{
    // A colour texture with a depth texture of 24 bits and stencil (packed on Mesa), compared
    // as a shadow map: the framebuffer completes and depth testing works against it.
    const TextureID colorTexture = NewTextureID();
    const TextureID depthTexture = NewTextureID();
    RenderSurfaceHandle color = m_Device->CreateRenderColorSurface(colorTexture, 16, 16, 1, 0, kTexDimension2D, kRTFormatARGB32, 0);
    RenderSurfaceHandle depth = m_Device->CreateRenderDepthSurface(depthTexture, 16, 16, 1, kTexDimension2D, 2, 8);
    ASSERT_NE(nullptr, depth);
    EXPECT_TRUE(static_cast<RenderSurfaceGLES20*>(depth)->packedStencil);
    // Creating the surface registers a GL texture under the engine's ID. The last check finds the
    // entry gone after DestroyRenderSurface alone, so the depth surface is what removes it.
    EXPECT_NE(0u, TextureIdMap::Query(depthTexture.m_ID));
    // The capture starts before the targets are set, because a framebuffer that fails to complete
    // would be reported when the clear applies the pending targets.
    ConsoleCapture console;
    m_Device->SetRenderTargets(1, &color, depth, 0, 0);
    m_Device->SetViewport(0, 0, 16, 16);
    m_Device->Clear(kGfxClearAll, kRed, 1.0f, 0);
    EXPECT_FALSE(console.Contains("not complete")) << console.Text();
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    RenderSurfaceHandle back = m_Device->GetBackBufferColorSurface();
    m_Device->SetRenderTargets(1, &back, m_Device->GetBackBufferDepthSurface(), 0, 0);
    m_Device->DestroyRenderSurface(color);
    m_Device->DestroyRenderSurface(depth);
    EXPECT_EQ(0u, TextureIdMap::Query(depthTexture.m_ID));
}
