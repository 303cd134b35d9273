// GL calls the OpenGL ES 3.0 device makes (recorded through the dispatch table), its buffer
// pool and streaming buffer, and the refusals of bad requests.
#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/GfxDevice/GLES/GLESCapabilities.h"
#include "Runtime/GfxDevice/GLES/GLESFunctions.h"
#include "Runtime/GfxDevice/GLES30/DataBufferGLES30.h"
#include "Runtime/GfxDevice/GLES30/RenderSurfaceGLES30.h"
#include "Runtime/GfxDevice/GLES30/VBOGLES30.h"
#include "tests/Runtime/GfxDevice/GLES/ImmediateModeCases.h"
#include "tests/Runtime/GfxDevice/GLES30/GLES30DeviceFixture.h"
#include "tests/support/ConsoleCapture.h"

// Each test drives the device that the base class supplies through m_Device and compares what it
// did with what was expected. The evidence is recorded GL calls, draw statistics, captured console
// text or state read back from the device. A GLCallRecorder or ConsoleCapture is created only
// after the setup, and cleared between steps, so that a count covers just the calls under test.
// Many checks turn on the device's own record of GL state: InvalidateState makes it forget that
// record, so the next request has to reach GL again. The pool tests work on a local pool whose
// frame counter they move by hand.
class GLES30State : public GLES30DeviceFixture
{
};

TEST_F(GLES30State, BlendStateReachesGLOnlyOnAChange)
{
    GfxBlendState alpha;
    alpha.srcBlend = kBlendSrcAlpha;
    alpha.dstBlend = kBlendOneMinusSrcAlpha;
    const DeviceBlendState* state = m_Device->CreateBlendState(alpha);
    // Equal descriptions give the same state object, so the device can be handed one pointer for
    // both requests.
    EXPECT_EQ(state, m_Device->CreateBlendState(alpha));
    GLCallRecorder recorder;
    m_Device->SetBlendState(state, 0.0f);
    // Setting the same state again must add no call, which is why the counts below stay at one for
    // two requests.
    m_Device->SetBlendState(state, 0.0f);
    EXPECT_EQ(1, recorder.Count("glBlendFuncSeparate"));
    EXPECT_EQ(1, recorder.Count("glEnable"));
    // Once the record is dropped, the same state object is no longer taken as already set, and
    // both the factors and the equation are sent again.
    m_Device->InvalidateState();
    recorder.Clear();
    m_Device->SetBlendState(state, 0.0f);
    EXPECT_EQ(1, recorder.Count("glBlendFuncSeparate"));
    EXPECT_EQ(1, recorder.Count("glBlendEquationSeparate"));

    // Opaque factors disable blending and leave the equation alone.
    recorder.Clear();
    GfxBlendState opaque;
    // Naming an op here means a device that still forwarded the equation with blending off would
    // show up in the count below.
    opaque.blendOp = kBlendOpMax;
    m_Device->SetBlendState(m_Device->CreateBlendState(opaque), 0.0f);
    EXPECT_EQ(1, recorder.Count("glDisable"));
    EXPECT_EQ(0, recorder.Count("glBlendEquationSeparate"));
}

TEST_F(GLES30State, DepthStateCallsOnlyWhatChanged)
{
    GfxDepthState less;
    less.depthFunc = kFuncLess;
    GfxDepthState greater;
    greater.depthFunc = kFuncGreater;
    GfxDepthState off;
    off.depthFunc = kFuncDisabled;
    // Set before the recorder exists, so the depth test is already on and only the comparison
    // function differs in the next step.
    m_Device->SetDepthState(m_Device->CreateDepthState(less));
    GLCallRecorder recorder;
    m_Device->SetDepthState(m_Device->CreateDepthState(greater));
    // The whole call list is compared, not one count, so a needless glEnable or depth mask call
    // would fail the test too.
    EXPECT_EQ((std::vector<std::string>{"glDepthFunc"}), recorder.Calls());
    recorder.Clear();
    m_Device->SetDepthState(m_Device->CreateDepthState(off));
    // Switching the test off sends no comparison function, since GL ignores it while the test is
    // disabled.
    EXPECT_EQ((std::vector<std::string>{"glDisable"}), recorder.Calls());
}

TEST_F(GLES30State, RenderTargetsBindOnceAndDiscardsWaitForTheNextBind)
{
    const TextureID texture = m_Device->CreateTextureID();
    RenderSurfaceHandle color = m_Device->CreateRenderColorSurface(texture, 16, 16, 1, 0, kTexDimension2D, kRTFormatARGB32, 0);
    RenderSurfaceHandle depth = m_Device->CreateRenderDepthSurface(TextureID(), 16, 16, 1, kTexDimension2D, 2, 0);
    RenderSurfaceHandle backColor = m_Device->GetBackBufferColorSurface();
    RenderSurfaceHandle backDepth = m_Device->GetBackBufferDepthSurface();
    // Binding the back buffer first makes sure that color is not the current target when it is
    // discarded below.
    m_Device->SetRenderTargets(1, &backColor, backDepth, 0, -1);

    // Discarded while not bound: pending, consumed by exactly one bind.
    m_Device->DiscardContents(color);
    EXPECT_TRUE(ToSurfaceGLES30(color)->stateFlags & kSurfaceFlagDiscardPending);
    GLCallRecorder recorder;
    const int changes = m_Device->GetStats().GetDrawStats().renderTargetChanges;
    // The first bind of this pair has to build a framebuffer, and it also carries out the pending
    // discard and clears its flag.
    m_Device->SetRenderTargets(1, &color, depth, 0, -1);
    EXPECT_EQ(1, recorder.Count("glGenFramebuffers"));
    EXPECT_EQ(1, recorder.Count("glInvalidateFramebuffer"));
    EXPECT_FALSE(ToSurfaceGLES30(color)->stateFlags & kSurfaceFlagDiscardPending);
    recorder.Clear();
    // The same pair again must cost no GL call at all and must not count as a target change, hence
    // changes + 1 after two requests.
    m_Device->SetRenderTargets(1, &color, depth, 0, -1);
    EXPECT_TRUE(recorder.Calls().empty());
    EXPECT_EQ(changes + 1, m_Device->GetStats().GetDrawStats().renderTargetChanges);
    // Leaving the pair and coming back is a real bind, but the discard was already used up, so
    // nothing is invalidated a second time.
    m_Device->SetRenderTargets(1, &backColor, backDepth, 0, -1);
    m_Device->SetRenderTargets(1, &color, depth, 0, -1);
    EXPECT_EQ(0, recorder.Count("glInvalidateFramebuffer"));

    // Bound: invalidated at once, nothing left pending.
    recorder.Clear();
    m_Device->DiscardContents(color);
    EXPECT_EQ(1, recorder.Count("glInvalidateFramebuffer"));
    EXPECT_FALSE(ToSurfaceGLES30(color)->stateFlags & kSurfaceFlagDiscardPending);

    // After a lost context the cache forgets its names without deleting anything.
    recorder.Clear();
    // The names died with their context. Deleting them afterwards could hit unrelated objects that
    // received the same names in a new context.
    m_Device->GetFramebufferCache().ForgetContext();
    EXPECT_EQ(0, recorder.Count("glDeleteFramebuffers"));
    EXPECT_EQ(0, recorder.Count("glDeleteRenderbuffers"));
    EXPECT_EQ(0u, m_Device->GetFramebufferCache().GetFramebufferCount());
    // The device's record still refers to a target whose framebuffer the cache has just forgotten,
    // so it is dropped before the surfaces are destroyed.
    m_Device->InvalidateState();
    m_Device->DestroyRenderSurface(color);
    m_Device->DestroyRenderSurface(depth);
}

TEST_F(GLES30State, ResolvesWithoutATargetAndBadUnitsAreRefused)
{
    m_Device->InvalidateState(); // no known target
    const TextureID texture = m_Device->CreateTextureID();
    // Creating the surface also makes the texture known to the device. SetTexture leaves the
    // binding alone for an unknown texture, so the bind expected at unit 31 depends on this.
    RenderSurfaceHandle color = m_Device->CreateRenderColorSurface(texture, 16, 16, 1, 0, kTexDimension2D, kRTFormatARGB32, 0);
    ConsoleCapture capture;
    GLCallRecorder recorder;
    m_Device->ResolveColorSurface(color, color);
    m_Device->ResolveDepthIntoTexture(color, color);
    EXPECT_TRUE(capture.Contains("ResolveColorSurface: no current render target to resolve from"));
    EXPECT_TRUE(capture.Contains("ResolveDepthIntoTexture: no current render target to resolve from"));
    EXPECT_EQ(0, recorder.Count("glBlitFramebuffer"));

    // Units run from 0 to 31, so 32 is the first one refused, and the refusal must come before a
    // GL bind is made.
    m_Device->SetTexture(kShaderFragment, 32, 0, texture, kTexDimension2D, 0.0f);
    EXPECT_TRUE(capture.Contains("SetTexture: texture unit out of range refused"));
    EXPECT_EQ(0, recorder.Count("glBindTexture"));
    m_Device->SetTexture(kShaderFragment, 31, 0, texture, kTexDimension2D, 0.0f);
    EXPECT_EQ(1, recorder.Count("glBindTexture"));
    // The count follows the highest unit used, not the number of textures: one bind at unit 31
    // gives 31 + 1 = 32.
    EXPECT_EQ(32, m_Device->GetBoundUnitCount());
    m_Device->DestroyRenderSurface(color);
}

TEST_F(GLES30State, ImmediateStripsBelowThreeVerticesDrawAndCountNothing)
{
    PrepareFlatDrawing();
    const GfxDeviceStats::DrawStats before = m_Device->GetStats().GetDrawStats();
    GLCallRecorder recorder;
    // A strip of n vertices holds n - 2 triangles, so two vertices make none. The batch must then
    // leave both the primitive count and the call count alone.
    m_Device->ImmediateBegin(kPrimitiveTriangleStrip);
    m_Device->ImmediateVertex(0, 0, 0);
    m_Device->ImmediateVertex(1, 0, 0);
    m_Device->ImmediateEnd();
    EXPECT_EQ(0, recorder.Count("glDrawArrays"));
    EXPECT_EQ(before.primitives, m_Device->GetStats().GetDrawStats().primitives);
    EXPECT_EQ(before.calls, m_Device->GetStats().GetDrawStats().calls);
    // A quad list of six vertices draws one quad and counts three primitives.
    m_Device->ImmediateBegin(kPrimitiveQuads);
    // The vertices fill rows of two: (0,0), (1,0), (0,1), (1,1), (0,2), (1,2). The last two start
    // a quad that is never completed.
    for (int i = 0; i < 6; i++)
        m_Device->ImmediateVertex(float(i & 1), float(i >> 1), 0);
    m_Device->ImmediateEnd();
    // The statistic is half the vertex count, 6 / 2 = 3, and not the two triangles of the one
    // complete quad.
    EXPECT_EQ(before.primitives + 3, m_Device->GetStats().GetDrawStats().primitives);
}

TEST_F(GLES30State, ImmediateBatchesDrawAndCountAsOnEveryGLDevice)
{
    PrepareFlatDrawing();
    ExpectGLESImmediateBatchesDrawnAndCounted(*m_Device);
}

// ---- buffer pool ----

TEST_F(GLES30State, PoolReusesBelowTwiceTheSizeAfterTwoFrameEnds)
{
    DataBufferPoolGLES30 pool;
    // The sizes 199 and 200 lie on either side of twice the later request of 100: 199 is below 2 *
    // 100 and may be reused, 200 is not.
    DataBufferGLES30* small = pool.Acquire(199, kDataBufferDynamicVertex);
    DataBufferGLES30* large = pool.Acquire(200, kDataBufferDynamicIndex);
    pool.Release(large); // never drawn: free at once (counter 0 - 0 < 2 is in flight though)
    // The buffer is pending, not free: its last render frame and the pool's frame are both 0, and
    // a difference below 2 counts as in flight.
    EXPECT_EQ(1u, pool.GetPendingCount());
    // SetFrame only moves the counter. The large buffer stays pending although 5 - 0 is past the
    // limit, because buffers move to the free lists in OnFrameEnd; that is why two are pending
    // below.
    pool.SetFrame(5);
    small->RecordRender(); // drawn in frame 5
    pool.Release(small);
    EXPECT_EQ(2u, pool.GetPendingCount());
    pool.OnFrameEnd(); // 6: still in flight
    EXPECT_EQ(0u, pool.GetFreeCount(kDataBufferDynamicVertex));
    pool.OnFrameEnd(); // 7: free
    EXPECT_EQ(1u, pool.GetFreeCount(kDataBufferDynamicVertex));
    EXPECT_EQ(small, pool.Acquire(100, kDataBufferDynamicVertex));
    // Another usage is never handed out; a buffer of twice the request is not reused.
    DataBufferGLES30* other = pool.Acquire(100, kDataBufferDynamicVertex);
    // The only free buffer now is the large one, which was released for index use, so a vertex
    // request has to create a new buffer.
    EXPECT_NE(large, other);
    delete other;
    // This time the usage matches, but 200 is not below 2 * 100, so the large buffer is passed
    // over again.
    DataBufferGLES30* fresh = pool.Acquire(100, kDataBufferDynamicIndex);
    EXPECT_NE(large, fresh);
    // An acquired buffer belongs to the caller until it is released. These were not given back, so
    // they are deleted here, while DeleteAll takes care of the large one the pool still holds.
    delete small;
    delete fresh;
    pool.DeleteAll();
}

TEST_F(GLES30State, EvictionScoresDropLargeIdleBuffersFirst)
{
    // The arguments are the current frame, the last render frame and the size in bytes. Size can
    // outweigh idle time: the big buffer scores 60.0 after 10 idle frames, the small one 20.1
    // after 20.
    EXPECT_NEAR(20.1f, DataBufferEvictionScore(20, 0, 600), 1e-3f);
    EXPECT_NEAR(60.0f, DataBufferEvictionScore(20, 10, 1000000), 1e-3f);
    DataBufferPoolGLES30 pool;
    // Starting at 19 lets a single OnFrameEnd reach frame 20, where the eviction pass runs.
    pool.SetFrame(19);
    DataBufferGLES30* kept = pool.Acquire(600, kDataBufferStaticVertex);
    DataBufferGLES30* evicted = pool.Acquire(1000000, kDataBufferStaticVertex);
    // These frames repeat the inputs scored above. At frame 20 both buffers are idle for at least
    // two frames, so neither is held back as in flight.
    kept->SetLastRenderFrame(0);
    evicted->SetLastRenderFrame(10);
    pool.Release(kept);
    pool.Release(evicted);
    pool.OnFrameEnd(); // 20, a multiple of 10
    EXPECT_EQ(1u, pool.GetFreeCount(kDataBufferStaticVertex));
    // Getting the small buffer back proves that the large one was evicted. The evicted pointer is
    // dangling from here on and must not be used or deleted.
    EXPECT_EQ(kept, pool.Acquire(600, kDataBufferStaticVertex));
    delete kept;
    pool.DeleteAll();
}

TEST_F(GLES30State, UploadsAreBoundedAndAFailedMapFallsBack)
{
    DataBufferPoolGLES30 pool;
    DataBufferGLES30* buffer = pool.Acquire(64, kDataBufferDynamicVertex);
    uint8_t bytes[64] = {};
    {
        // The inner scope ends this recorder before the map entry of the dispatch table is saved
        // and replaced further down.
        GLCallRecorder recorder;
        EXPECT_TRUE(buffer->UploadRange(0, 64, bytes));
        // An upload that covers the whole buffer specifies its storage anew in one call instead of
        // updating it in place.
        EXPECT_EQ(1, recorder.Count("glBufferData"));
        EXPECT_EQ(0, recorder.Count("glBufferSubData"));
    }
    ConsoleCapture capture;
    // Offset 32 plus 64 bytes ends at 96, past the 64 bytes of the buffer.
    EXPECT_FALSE(buffer->UploadRange(32, 64, bytes));
    EXPECT_TRUE(capture.Contains("DataBufferGLES30: upload range outside the buffer refused"));

    // The map answers null: the bytes go through glBufferSubData, never through null.
    const bool saved = GetGLESCaps().bufferUpdatesThroughMapRange;
    // Forces the mapping path whatever the driver's capabilities say. The flag and the function
    // pointer are global, so both are put back below for the tests that follow.
    GetGLESCaps().bufferUpdatesThroughMapRange = true;
    const auto realMap = gGL.MapBufferRange;
    gGL.MapBufferRange = [](GLenum, GLintptr, GLsizeiptr, GLbitfield) -> void* { return nullptr; };
    {
        GLCallRecorder recorder;
        // Bytes 8 to 23 are only part of the buffer, so the full-upload path is not taken. The
        // failed map is not visible to the caller, who still gets true.
        EXPECT_TRUE(buffer->UploadRange(8, 16, bytes));
        EXPECT_EQ(1, recorder.Count("glBufferSubData"));
        // Nothing was mapped, so an unmap here would be a GL error.
        EXPECT_EQ(0, recorder.Count("glUnmapBuffer"));
    }
    gGL.MapBufferRange = realMap;
    GetGLESCaps().bufferUpdatesThroughMapRange = saved;

    // An invalid usage is reported and still works as a copy-write buffer.
    capture.Clear();
    DataBufferGLES30* odd = pool.Acquire(16, 9);
    EXPECT_TRUE(capture.Contains("ERROR: Invalid DataBufferGLES30 binding: 9\n"));
    EXPECT_TRUE(capture.Contains("ERROR: Invalid DataBufferGLES30 usage: 9\n"));
    EXPECT_EQ(GLenum(GL_COPY_WRITE_BUFFER), odd->GetTarget());
    delete odd;
    delete buffer;
}

// ---- streaming buffer ----

TEST_F(GLES30State, ChunksUseClientMemoryWhenSmallAndCountByMode)
{
    PrepareFlatDrawing();
    DynamicVBO& dynamic = m_Device->GetDynamicVBO();
    EXPECT_EQ(&dynamic, &m_Device->GetDynamicVBO());
    DynamicGLES3VBO& chunks = static_cast<DynamicGLES3VBO&>(dynamic);
    const uint32_t mask = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);
    void* vertices = nullptr;
    void* indices = nullptr;
    ASSERT_TRUE(dynamic.GetChunk(mask, 10, 0, kDrawTriangleStrip, &vertices, &indices));
    // Position and normal take 12 bytes each, the color 4 and the texture coordinate 8: 12 + 12 +
    // 4 + 8 = 36.
    EXPECT_EQ(36u, dynamic.GetStride());
    // Ten vertices need 10 * 36 = 360 bytes and stay in client memory, while the 40 below need
    // 1440 and get a mapped buffer.
    EXPECT_FALSE(chunks.IsChunkMapped());
    // A chunk has to be released before the next one is requested. Zero counts say that nothing
    // was written.
    dynamic.ReleaseChunk(0, 0);
    ASSERT_TRUE(dynamic.GetChunk(mask, 40, 0, kDrawTriangleStrip, &vertices, &indices));
    EXPECT_TRUE(chunks.IsChunkMapped());
    dynamic.ReleaseChunk(0, 0);

    // Lines count indices / 2, points count indices.
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, GetGLES3AttributeComponent(0));
    // Each case gives the number of indices written and the primitives the statistics should gain.
    // Two strip indices make no triangle, so that case expects no change.
    const struct
    {
        DynamicVBORenderMode mode;
        int indices;
        int primitives;
    } cases[] = {{kDrawIndexedLines, 4, 2}, {kDrawIndexedPoints, 3, 3}, {kDrawIndexedTriangleStrip, 2, 0}};
    for (const auto& c : cases)
    {
        ASSERT_TRUE(dynamic.GetChunk(1u << kShaderChannelVertex, 4, 4, c.mode, &vertices, &indices));
        // With the position channel alone a vertex is three floats, 12 bytes.
        std::memset(vertices, 0, 4 * 12);
        uint16_t* out = static_cast<uint16_t*>(indices);
        for (int i = 0; i < c.indices; i++)
            out[i] = uint16_t(i);
        // The release passes the counts really used, which may be lower than the four indices
        // reserved. The draw and its statistics follow these.
        dynamic.ReleaseChunk(4, uint32_t(c.indices));
        const int before = m_Device->GetStats().GetDrawStats().primitives;
        dynamic.DrawChunk(channels);
        EXPECT_EQ(before + c.primitives, m_Device->GetStats().GetDrawStats().primitives) << c.mode;
    }

    // Quad indices are 16 bits: a quad chunk above 65,536 vertices is refused.
    ConsoleCapture capture;
    // 65540 is a multiple of four, so the chunk is refused for its size and not for an incomplete
    // quad.
    EXPECT_FALSE(dynamic.GetChunk(1u << kShaderChannelVertex, 65540, 0, kDrawQuads, &vertices, &indices));
    EXPECT_TRUE(capture.Contains("DynamicGLES3VBO: a quad chunk holds at most 65536 vertices (16-bit quad indices)"));
    // 0x10000000 vertices of 36 bytes need 9,663,676,416 bytes. In 32 bits that product would wrap
    // to 1,073,741,824 and look like a possible size.
    EXPECT_FALSE(dynamic.GetChunk(mask, 0x10000000u, 0, kDrawTriangleStrip, &vertices, &indices));
    EXPECT_TRUE(capture.Contains("DynamicGLES3VBO: chunk too large refused"));
}

TEST_F(GLES30State, DisablingLightsFromANegativeIndexClearsEveryLightAndNothingElse)
{
    // This is a reference to the device's live values, so the checks below see each change, while
    // spotBefore is a copy taken beforehand.
    const BuiltinShaderParamValues& values = m_Device->GetBuiltinParamValues();
    const Vector4f spotBefore = values.vectors[kShaderVecSpotDirection0];
    // The start index is clamped to the first light. Used as it is, -2 would write in front of the
    // light arrays.
    m_Device->DisableLights(-2);
    for (int i = 0; i < 4; i++)
    {
        EXPECT_EQ(0.0f, values.vectors[kShaderVecLightColor0 + i].x) << i;
        // A disabled light is left with z = 1 in its position vector, not with a zero vector.
        EXPECT_EQ(1.0f, values.vectors[kShaderVecLightPosition0 + i].z) << i;
    }
    EXPECT_EQ(spotBefore.x, values.vectors[kShaderVecSpotDirection0].x);
    GfxVertexLight light;
    light.type = kLightDirectional;
    // Valid light indices are 0 to 3, so -1 and 4 are the nearest values outside on either side.
    m_Device->SetLight(-1, light); // ignored, like an index past the last light
    m_Device->SetLight(4, light);
    EXPECT_EQ(spotBefore.x, values.vectors[kShaderVecSpotDirection0].x);
}

TEST_F(GLES30State, FogParametersAndImmediateFlushes)
{
    PrepareFlatDrawing();
    struct
    {
        int mode;
        float start, end, density;
        // Linear fog uses z = -1 / (end - start) and w = end / (end - start): 0 to 10 gives -0.1
        // and 1, and equal ends give zeros instead of a division by zero. Both exponential modes
        // fill x with density / sqrt(ln 2) = 1.2011224 and y with density / ln 2 = 1.442695, which
        // turn a power of two into a power of e.
        Vector4f expected;
    } fogs[] = {{kFogLinear, 5, 5, 0, Vector4f(0, 0, 0, 0)},
                {kFogLinear, 0, 10, 0, Vector4f(0, 0, -0.1f, 1.0f)},
                {kFogExp, 0, 0, 1, Vector4f(1.2011224f, 1.442695f, 0, 0)},
                {kFogExp2, 0, 0, 1, Vector4f(1.2011224f, 1.442695f, 0, 0)}};
    for (const auto& f : fogs)
    {
        GfxFogParams fog;
        fog.mode = f.mode;
        fog.start = f.start;
        fog.end = f.end;
        fog.density = f.density;
        m_Device->EnableFog(fog);
        // Three vertices make one complete triangle, so the batch is really drawn before the fog
        // vector is read back.
        m_Device->ImmediateBegin(kPrimitiveTriangles);
        for (int i = 0; i < 3; i++)
            m_Device->ImmediateVertex(0, 0, 0);
        m_Device->ImmediateEnd();
        const Vector4f& p = m_Device->GetFogParamsForTests();
        EXPECT_NEAR(f.expected.x, p.x, 1e-5f) << f.mode;
        EXPECT_NEAR(f.expected.y, p.y, 1e-5f) << f.mode;
        EXPECT_NEAR(f.expected.z, p.z, 1e-5f) << f.mode;
        EXPECT_NEAR(f.expected.w, p.w, 1e-5f) << f.mode;
    }
    m_Device->DisableFog();

    // The 2047th triangle vertex first draws the 2046 listed; the 2045th quad vertex draws 2044.
    for (const auto& c : {std::pair<GfxPrimitiveType, int>{kPrimitiveTriangles, 2046}, {kPrimitiveQuads, 2044}})
    {
        // Both limits hold whole primitives, 2046 = 682 * 3 and 2044 = 511 * 4, so an early draw
        // never splits a triangle or a quad.
        m_Device->ImmediateBegin(c.first);
        for (int i = 0; i < c.second; i++)
            m_Device->ImmediateVertex(0, 0, 0);
        // Read while the list is full but not yet drawn, so the rise seen after the next vertex
        // comes from that early draw alone.
        const int vertices = m_Device->GetStats().GetDrawStats().vertices;
        m_Device->ImmediateVertex(0, 0, 0);
        EXPECT_EQ(vertices + c.second, m_Device->GetStats().GetDrawStats().vertices);
        m_Device->ImmediateEnd();
    }
    ConsoleCapture capture;
    m_Device->ImmediateTexCoord(8, 0, 0, 0);
    EXPECT_TRUE(capture.Contains("Invalid unit for texcoord"));
}

TEST_F(GLES30State, EndFrameInvalidatesDepthOnlyWithoutAKnownTarget)
{
    // With no recorded target, the first EndFrame is expected to make one invalidate call.
    m_Device->InvalidateState();
    GLCallRecorder recorder;
    m_Device->EndFrame();
    EXPECT_EQ(1, recorder.Count("glInvalidateFramebuffer"));
    m_Device->BeginFrame();
    recorder.Clear();
    m_Device->EndFrame(); // the frame start bound the back buffer: a known target
    EXPECT_EQ(0, recorder.Count("glInvalidateFramebuffer"));

    // The frame-start clear leaves the scissor test and the viewport as they were.
    m_Device->SetViewport(1, 2, 30, 40);
    // The scissor test also limits glClear, so the frame start has to lift this 8 by 8 rectangle
    // for its clear and then restore it.
    m_Device->SetScissorRect(0, 0, 8, 8);
    m_Device->BeginFrame();
    // Asks GL itself and not the device's record, so a mismatch between the two would be noticed.
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(1, viewport[0]);
    EXPECT_EQ(2, viewport[1]);
    EXPECT_EQ(30, viewport[2]);
    EXPECT_EQ(40, viewport[3]);
    m_Device->DisableScissor();
    m_Device->EndFrame();
}

TEST_F(GLES30State, DeletedTextureLeavesEveryUnitThatHeldIt)
{
    const uint8_t pixel[4] = {255, 255, 255, 255};
    const TextureID first = m_Device->CreateTextureID();
    const TextureID second = m_Device->CreateTextureID();
    // The upload gives the texture ID a GL texture, without which SetTexture would not bind it.
    m_Device->UploadTexture2D(first, kTexDimension2D, pixel, 4, 1, 1, 4, 1, 0, 0, 0);
    m_Device->UploadTexture2D(second, kTexDimension2D, pixel, 4, 1, 1, 4, 1, 0, 0, 0);
    m_Device->SetTexture(kShaderFragment, 0, 0, first, kTexDimension2D, 0.0f);
    m_Device->SetTexture(kShaderFragment, 3, 0, first, kTexDimension2D, 0.0f);
    const int name = m_Device->GetTextureUnit(3).textureName;
    EXPECT_NE(-1, name);
    m_Device->DeleteTexture(first);
    // GL unbinds a deleted texture and may hand out its name again. A unit that still recorded the
    // old name could then skip a bind that is needed, so each holder is reset to -1.
    EXPECT_EQ(-1, m_Device->GetTextureUnit(0).textureName);
    EXPECT_EQ(-1, m_Device->GetTextureUnit(3).textureName);
    GLCallRecorder recorder;
    m_Device->SetTexture(kShaderFragment, 0, 0, second, kTexDimension2D, 0.0f);
    m_Device->SetTexture(kShaderFragment, 3, 0, second, kTexDimension2D, 0.0f);
    // One bind for each unit shows that neither was wrongly taken as already set.
    EXPECT_EQ(2, recorder.Count("glBindTexture"));
    // An unknown texture keeps the binding there was.
    recorder.Clear();
    m_Device->SetTexture(kShaderFragment, 3, 0, first, kTexDimension2D, 0.0f);
    EXPECT_EQ(0, recorder.Count("glBindTexture"));
    m_Device->DeleteTexture(second);
    // Without transform-feedback skinning there are no GPU skinning jobs.
    GetGLES3DeviceCaps().transformFeedbackSkinning = false;
    EXPECT_EQ(nullptr, m_Device->CreateGPUSkinningInfo());
}

TEST_F(GLES30State, RewrittenStreamsRotateAndQuadsDrawAsTriangles)
{
    PrepareFlatDrawing();
    float positions[8 * 3] = {};
    VertexBufferData data;
    data.vertexCount = 8;
    data.buffer = reinterpret_cast<uint8_t*>(positions);
    data.bufferSize = sizeof(positions);
    data.streams[0].channelMask = 1u << kShaderChannelVertex;
    data.streams[0].stride = 12;
    data.channels[kShaderChannelVertex] = {0, 0, kVertexChannelFormatFloat, 3};
    const uint16_t indices[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    GLES3VBO* vbo = static_cast<GLES3VBO*>(m_Device->CreateVBO());
    // The mode is chosen before the first upload, so the stream is dynamic from the start and can
    // rotate its buffers.
    vbo->SetVertexStreamMode(0, kStreamModeDynamic);
    vbo->UpdateVertexData(data);
    IndexBufferData indexData;
    indexData.indices = indices;
    indexData.count = 8;
    vbo->UpdateIndexData(indexData);
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, GetGLES3AttributeComponent(0));

    // Drawn from, the stream's buffer is in flight: each map in the frame takes the next one.
    for (int expected : {1, 2, 0})
    {
        // This draw is what puts the current buffer in flight, and so what makes the following map
        // move on.
        vbo->DrawVBO(channels, 0, 3, kPrimitiveTriangles, 0, 8);
        VertexStreamData mapped;
        ASSERT_TRUE(vbo->MapVertexStream(mapped, 0));
        EXPECT_EQ(12u, mapped.stride);
        EXPECT_EQ(8u, mapped.vertexCount);
        // GL does not allow drawing from a buffer that is still mapped, so the stream is unmapped
        // before the next round draws.
        vbo->UnmapVertexStream(0);
        EXPECT_EQ(expected, vbo->GetStreamBufferIndex(0));
    }

    // Eight quad indices draw twelve triangle indices and count four primitives.
    const int primitives = m_Device->GetStats().GetDrawStats().primitives;
    GLCallRecorder recorder;
    vbo->DrawVBO(channels, 0, 8, kPrimitiveQuads, 0, 8);
    // Both quads go out in a single call: 8 / 4 = 2 quads, each split into two triangles of three
    // indices.
    EXPECT_EQ(1, recorder.Count("glDrawElements"));
    EXPECT_EQ(primitives + 4, m_Device->GetStats().GetDrawStats().primitives);
    m_Device->DeleteVBO(vbo);
}
