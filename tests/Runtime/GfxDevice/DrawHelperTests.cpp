/*
 * Checks the helpers that sit above the device: the renderer queue, the matrix stack, mesh
 * drawing, clearing, and the color and fog setters. The fixture makes a recording device the main
 * one, so helpers that take no device argument reach it, while fake hooks log which renderer was
 * drawn. Expected results are thus read from two places, the device's list of calls and the hooks'
 * log. Tests that change the camera or the shared capabilities reset them before they end.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/BatchRenderer.h"
#include "Runtime/GfxDevice/DrawFunctions.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/GfxDeviceFakes.h"
#include "tests/support/RecordingGfxDevice.h"

namespace
{
struct DrawHelperFixture : testing::Test
{
    RecordingGfxDevice device;
    // Declared after device, so it is destroyed first and the scope ends while the device it
    // refers to still exists.
    ScopedMainGfxDevice scope{device};
    FakeRenderingHooks hooks;
    ChannelAssigns channels;
    ChannelAssigns otherChannels;
    void SetUp() override
    {
        channels.Bind(kShaderChannelVertex, 1);
        otherChannels.Bind(kShaderChannelVertex, 1);
        otherChannels.Bind(kShaderChannelNormal, 3);
    }
    std::vector<std::string>& Log() { return FakeRenderingHooks::log(); }
};
using BatchRendererTest = DrawHelperFixture;
using DrawFunctionsTest = DrawHelperFixture;
} // namespace

TEST_F(BatchRendererTest, FlushRules)
{
    FakeRenderer meshA(kBatchRendererMesh, "meshA"), meshB(kBatchRendererMesh, "meshB"), sprite(kBatchRendererSprite, "sprite"),
        sprite2(kBatchRendererSprite, "sprite2");
    Matrix4x4f m;
    m.SetTranslate(Vector3f(3, 0, 0));
    BatchRenderer batch;
    // Add only queues while kind and channel assignment match the waiting entries; the hook log
    // shows when the queue is really drawn.
    batch.Add(meshA.Get(), 0, &channels, m, 0);
    batch.Add(meshB.Get(), 1, &channels, m, 0);
    EXPECT_TRUE(Log().empty());
    // A different kind with the same assignment flushes the meshes first.
    batch.Add(sprite.Get(), 0, &channels, m, 0);
    ASSERT_EQ(1u, Log().size());
    EXPECT_EQ("MeshRenderMultiple(meshA,meshB)", Log()[0]);
    // A different assignment flushes too; a single entry is drawn directly with its matrix.
    device.ClearCalls();
    batch.Add(sprite2.Get(), 0, &otherChannels, Matrix4x4f::identity, 4);
    ASSERT_EQ(2u, Log().size());
    EXPECT_EQ("Render(sprite, 0)", Log()[1]);
    EXPECT_EQ(1, device.CountCalls("SetWorldMatrixAndType"));
    // The waiting sprite is drawn with its own stored matrix and type, translation 3 and type 0,
    // not with the identity and 4 of the incoming entry.
    EXPECT_NE(std::string::npos, device.Calls()[0].find("[1 0 0 0 0 1 0 0 0 0 1 0 3 0 0 1], 0)"));
    batch.Flush();
    EXPECT_EQ("Render(sprite2, 0)", Log()[2]);
    EXPECT_EQ(0, batch.GetEntryCount());
    EXPECT_EQ(kBatchRendererNone, batch.GetActiveKind());
    // After Flush the next Add never flushes.
    batch.Add(meshA.Get(), 0, &channels, m, 0);
    EXPECT_EQ(3u, Log().size());
    batch.Flush();
}

TEST_F(BatchRendererTest, UnbatchableDrawsAreMadeAtOnce)
{
    FakeRenderer particles(kBatchRendererParticleSystem, "particles"), meshParticles(kBatchRendererParticleSystem, "meshParticles"),
        other(2, "other"), mesh(kBatchRendererMesh, "mesh");
    // Particle systems in mesh mode are not joined, and neither is kind 2; both are drawn at once,
    // in the order they were added.
    meshParticles.particleRenderMode = kParticleRenderModeMesh;
    BatchRenderer batch;
    batch.Add(meshParticles.Get(), 0, &channels, Matrix4x4f::identity, 0);
    batch.Add(other.Get(), 0, &channels, Matrix4x4f::identity, 0);
    const std::vector<std::string> direct = {"Render(meshParticles, 0)", "Render(other, 0)"};
    EXPECT_EQ(direct, Log());
    batch.Add(particles.Get(), 0, &channels, Matrix4x4f::identity, 0);
    batch.Add(particles.Get(), 1, &channels, Matrix4x4f::identity, 0);
    batch.Flush();
    EXPECT_EQ("ParticleRenderMultiple(particles,particles)", Log().back());

    // Texture-coordinate generation that needs normals: every draw is made at once.
    Log().clear();
    device.normalForTexGen = true;
    batch.Add(mesh.Get(), 0, &channels, Matrix4x4f::identity, 0);
    batch.Add(mesh.Get(), 1, &channels, Matrix4x4f::identity, 0);
    EXPECT_EQ(2u, Log().size());
    batch.Flush();
    EXPECT_EQ(2u, Log().size());
    // Switched off again so that the next case depends on the missing positions alone.
    device.normalForTexGen = false;

    // Without positions in the assignment nothing is batched.
    ChannelAssigns noPositions;
    noPositions.Bind(kShaderChannelNormal, 3);
    batch.Add(mesh.Get(), 0, &noPositions, Matrix4x4f::identity, 0);
    EXPECT_EQ(3u, Log().size());
    batch.Flush();
}

TEST(MatrixStackTest, LimitsAndMessages)
{
    MatrixStack stack;
    EXPECT_EQ(1, stack.GetDepth());
    // The stack starts at depth 1, so 15 pushes reach the limit of 16; one more is reported and
    // leaves the depth alone.
    for (int i = 0; i < 15; i++)
        stack.Push(Matrix4x4f::identity);
    EXPECT_EQ(16, stack.GetDepth());
    {
        ConsoleCapture capture;
        stack.Push(Matrix4x4f::identity);
        EXPECT_TRUE(capture.Contains("Matrix stack full depth reached"));
        EXPECT_EQ(16, stack.GetDepth());
    }
    stack.Reset();
    {
        ConsoleCapture capture;
        stack.Pop();
        EXPECT_TRUE(capture.Contains("Matrix stack empty"));
        EXPECT_EQ(1, stack.GetDepth());
    }
    Matrix4x4f a, b;
    a.SetTranslate(Vector3f(1, 0, 0));
    b.SetTranslate(Vector3f(2, 0, 0));
    stack.Push(a);
    stack.Push(b);
    stack.Pop();
    // After a pop GetTop gives the matrix that was just popped: with x offsets 1 and 2 pushed, the
    // two pops show 2 and then 1.
    EXPECT_EQ(b[12], stack.GetTop()[12]);
    stack.Pop();
    EXPECT_EQ(a[12], stack.GetTop()[12]);
}

TEST_F(DrawFunctionsTest, SubMeshDrawsClampAndEmptyMeshesDrawNothing)
{
    VBO* vbo = device.CreateVBO();
    const uint16_t indices[9] = {0, 1, 2, 0, 2, 3, 1, 2, 3};
    vbo->UpdateIndexData(IndexBufferData{indices, 9});
    FakeMesh mesh;
    mesh.vbo = vbo;
    DrawVBOSubMesh(*vbo, mesh.Get(), channels, 0);
    EXPECT_EQ(0, device.CountCalls("DrawVBO"));
    mesh.subMeshes.push_back(SubMesh{0, 6, kPrimitiveTriangles, 0, 4});
    // Starts at byte 12, which is entry 6 of the 16-bit indices, and so covers 1, 2, 3.
    mesh.subMeshes.push_back(SubMesh{12, 3, kPrimitiveTriangles, 1, 3});
    // Submesh 5 doesn't exist and is clamped to the last one, number 1.
    DrawVBOSubMesh(*vbo, mesh.Get(), channels, 5);
    EXPECT_EQ("DrawVBO(firstByte=12, indices=3, topology=0, firstVertex=1, vertices=3)", device.CallsNamed("DrawVBO")[0]);

    // Drawing with a transform leaves the view and world matrices as they were.
    Matrix4x4f view, world, camera, meshMatrix;
    view.SetTranslate(Vector3f(0, 0, -5));
    world.SetTranslate(Vector3f(1, 1, 1));
    camera.SetTranslate(Vector3f(0, 0, -9));
    meshMatrix.SetTranslate(Vector3f(4, 0, 0));
    device.SetViewMatrix(view);
    device.SetWorldMatrix(world);
    FakeRenderingHooks::SetCurrentCamera(&camera);
    device.ClearCalls();
    // -1 draws all submeshes, here two. The camera's view has z -9 and the view set before has -5,
    // so the check on element 14 shows which one is left.
    DrawMeshWithTransform(channels, mesh.Get(), meshMatrix, -1, 0);
    EXPECT_EQ(2, device.CountCalls("DrawVBO"));
    EXPECT_EQ(2, device.CountCalls("SetViewMatrix")); // the camera's, then the remembered one
    EXPECT_EQ(view[14], device.GetViewMatrix()[14]);
    EXPECT_EQ(world[12], device.GetWorldMatrix()[12]);
    FakeRenderingHooks::SetCurrentCamera(nullptr);
    device.DeleteVBO(vbo);
}

TEST_F(DrawFunctionsTest, ClearRenderTarget)
{
    const float color[4] = {0.5f, 0.25f, 0, 1};
    // The device may clear inside any viewport: always Clear.
    device.SetViewport(10, 10, 20, 20);
    ClearRenderTarget(kGfxClearAll, color, 1.0f, 0);
    EXPECT_EQ(1, device.CountCalls("Clear"));
    // Otherwise a partial viewport clears with the clear shader's quad.
    GetGraphicsCaps().hasClearWithDeviceInPartialViewport = false;
    device.ClearCalls();
    ClearRenderTarget(kGfxClearAll, color, 1.0f, 0); // no clear shader: nothing
    EXPECT_TRUE(device.Calls().empty());
    FakeRenderingHooks::SetClearShaderPassCount(8);
    const Matrix4x4f projectionBefore = device.GetProjectionMatrix();
    // Color plus depth is expected to use pass 3 and a quad of four vertices. The projection is
    // compared with the copy taken before, since this path must leave it unchanged.
    ClearRenderTarget(kGfxClearColor | kGfxClearDepth, color, 1.0f, 0);
    EXPECT_EQ("ApplyClearPass(3)", Log().back());
    EXPECT_EQ(4, device.CountCalls("ImmediateVertex"));
    EXPECT_EQ("ImmediateVertex(0, 1, -100)", device.CallsNamed("ImmediateVertex")[1]);
    EXPECT_EQ(0, device.CountCalls("Clear"));
    EXPECT_EQ(projectionBefore[0], device.GetProjectionMatrix()[0]);
    // A viewport covering the framebuffer always uses Clear.
    device.SetViewport(0, 0, device.GetFramebufferWidth(), device.GetFramebufferHeight());
    device.ClearCalls();
    // The capability is still off here, so the full-size viewport alone decides for Clear.
    ClearRenderTarget(kGfxClearColor, color, 1.0f, 0);
    EXPECT_EQ(1, device.CountCalls("Clear"));
    GetGraphicsCaps().hasClearWithDeviceInPartialViewport = true;
}

TEST_F(DrawFunctionsTest, StateHelpersAndIndirectDraws)
{
    ShaderPropertyValue literal;
    literal.literal = Vector4f(0.25f, 0.5f, 0.75f, 1.0f);
    GraphicsHelper::SetColor(literal, nullptr);
    EXPECT_EQ("SetColor((0.25, 0.5, 0.75, 1))", device.CallsNamed("SetColor")[0]);
    ShaderPropertyValue builtin;
    // The id joins the vector table's tag with a row number, so the value comes from the device's
    // built-in vectors: start is 9, the x component, while the literals give 0.25.
    builtin.nameID = kPropertyNameBuiltinVector | int(kShaderVecTime);
    device.GetBuiltinParamValues().vectors[kShaderVecTime] = Vector4f(9, 0, 0, 0);
    GraphicsHelper::EnableFog(kFogLinear, builtin, literal, literal, literal, nullptr);
    EXPECT_EQ("EnableFog(mode=1, start=9, end=0.25, density=0.25)", device.CallsNamed("EnableFog")[0]);

    ConsoleCapture capture;
    IssueIndirectProceduralDraw(kPrimitiveTriangles, 1, 0);
    EXPECT_TRUE(capture.Contains("Can't do indirect Graphics.DrawProcedural"));
    EXPECT_EQ(0, device.GetStats().GetDrawStats().calls);
}
