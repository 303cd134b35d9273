// Frames, passes, surfaces and read-back of the Metal device.
#include <cstring>
#include "Runtime/GfxDevice/Metal/MetalImage.h"
#include "Runtime/Graphics/Image/Image.h"
#include "tests/Runtime/GfxDevice/Metal/MetalDeviceFixture.h"

namespace
{
const float kRed[4] = {1.0f, 0.0f, 0.0f, 1.0f};

Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetIdentity();
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}
} // namespace

TEST_F(MetalDeviceTest, ClearAtPassStartReadsBackThroughCaptureScreenshotWithYFromTheBottom)
{
    BeginHostFrame();
    device->Clear(kGfxClearAll, kRed, 1.0f, 0);
    // Mark the top row of the drawable (row 0 of the texture) so the flip is visible.
    mtl::Texture* drawable = GetMetalContext().backBufferColor.texture.Get();
    std::vector<uint8_t> green(kWidth * 4);
    for (int x = 0; x < kWidth; x++)
    {
        const uint8_t bgra[4] = {0, 255, 0, 255};
        std::memcpy(&green[x * 4], bgra, 4);
    }
    drawable->replaceRegion(mtl::MakeRegion(0, 0, 0, kWidth, 1, 1), 0, green.data(), green.size());

    std::vector<uint8_t> pixels(kWidth * kHeight * 4);
    ASSERT_TRUE(device->CaptureScreenshot(0, 0, kWidth, kHeight, pixels.data()));
    // Row 0 of the result is the bottom of the screen: red; the last row is the marked top.
    EXPECT_EQ(pixels[0], 255);
    EXPECT_EQ(pixels[1], 0);
    EXPECT_EQ(pixels[3], 255);
    const uint8_t* top = &pixels[size_t(kHeight - 1) * kWidth * 4];
    EXPECT_EQ(top[0], 0);
    EXPECT_EQ(top[1], 255);
    // A region whose y counts from the bottom reads the top row as its only row.
    uint8_t one[4];
    ASSERT_TRUE(device->CaptureScreenshot(5, kHeight - 1, 1, 1, one));
    EXPECT_EQ(one[1], 255);
    EndHostFrame();
}

TEST_F(MetalDeviceTest, FrameWithOneFixedFunctionTriangleRecordsTheStreamInOrder)
{
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 2.0f, 0.3f, 100.0f);
    const Matrix4x4f view = Translation(0, 0, -5);
    const Matrix4x4f world = Translation(1, 2, 3);
    BeginHostFrame();
    device->Clear(kGfxClearAll, kRed, 1.0f, 0);
    device->SetProjectionMatrix(projection);
    device->SetViewMatrix(view);
    device->SetWorldMatrix(world);
    device->ImmediateBegin(kPrimitiveTriangles);
    device->ImmediateVertex(0, 0, 0);
    device->ImmediateVertex(1, 0, 0);
    device->ImmediateVertex(0, 1, 0);
    device->ImmediateEnd();
    EndHostFrame();

    ASSERT_EQ(committed.size(), 1u);
    const std::vector<mtl::RecordedCommand>& c = LastCommands();
    const int pass = FindCommand(c, "renderCommandEncoder");
    ASSERT_GE(pass, 0);
    EXPECT_NE(c[pass].text.find("load=Clear store=Store clear=1,0,0,1"), std::string::npos) << c[pass].text;
    const int pipeline = FindCommand(c, "setRenderPipelineState", pass);
    const int depthStencil = FindCommand(c, "setDepthStencilState", pipeline);
    const int vb1 = FindCommand(c, "setVertexBuffer 1 ", depthStencil);
    const int vb0 = FindCommand(c, "setVertexBuffer 0 ", vb1);
    const int fb0 = FindCommand(c, "setFragmentBuffer 0 ", vb0);
    const int draw = FindCommand(c, "drawPrimitives Triangle start=0 count=3", fb0);
    const int end = FindCommand(c, "endEncoding", draw);
    const int present = FindCommand(c, "presentDrawable", end);
    const int commit = FindCommand(c, "commit", present);
    ASSERT_TRUE(pipeline > pass && depthStencil > 0 && vb1 > 0 && vb0 > 0 && fb0 > 0 && draw > 0 && end > 0 && present > 0 && commit > 0)
        << committed.back()->DescribeCommands();

    // The triangle's second vertex in the vertex stream.
    float position[3];
    std::memcpy(position, static_cast<const uint8_t*>(c[vb1].buffer->contents()) + c[vb1].offset + 76, 12);
    EXPECT_EQ(position[0], 1.0f);
    // The MVP the vertex program reads is the converted projection x view x world.
    Matrix4x4f converted, viewWorld, expected;
    GetGPUProjectionMatrix(projection, false, false, converted);
    MultiplyMatrices4x4(view, world, viewWorld);
    MultiplyMatrices4x4(converted, viewWorld, expected);
    EXPECT_EQ(std::memcmp(static_cast<const uint8_t*>(c[vb0].buffer->contents()) + c[vb0].offset, expected.m_Data, 64), 0);
}

TEST_F(MetalDeviceTest, SameTargetsTwiceChangeNothingAndDiscardIsHonouredOnce)
{
    BeginHostFrame();
    MetalContext& ctx = GetMetalContext();
    RenderSurfaceHandle colors[1] = {&ctx.backBufferColor};
    const int changes = device->GetStats().GetDrawStats().renderTargetChanges;
    device->SetRenderTargets(1, colors, &ctx.backBufferDepth, 0, 0);
    EXPECT_EQ(device->GetStats().GetDrawStats().renderTargetChanges, changes);

    RenderSurfaceHandle rt = device->CreateRenderColorSurface(device->CreateTextureID(), 16, 16, 1, 0, kTexDimension2D, kRTFormatARGB32, 0);
    RenderSurfaceHandle rtDepth = device->CreateRenderDepthSurface(TextureID(), 16, 16, 1, kTexDimension2D, 1, 0);
    colors[0] = rt;
    device->SetRenderTargets(1, colors, rtDepth, 0, 0);
    device->DiscardContents(rt);
    device->Clear(kGfxClearDepth, kRed, 1.0f, 0); // begins the pass: colour not cleared, discarded
    EndMetalRenderPass();
    device->SetRenderTargets(1, colors, rtDepth, 0, 0);
    device->Clear(kGfxClearDepth, kRed, 1.0f, 0); // the next pass loads again
    EndHostFrame();
    const std::vector<mtl::RecordedCommand>& c = LastCommands();
    const int first = FindCommand(c, "renderCommandEncoder color0=(BGRA8Unorm 16x16");
    ASSERT_GE(first, 0);
    EXPECT_NE(c[first].text.find("load=DontCare"), std::string::npos) << c[first].text;
    const int second = FindCommand(c, "renderCommandEncoder color0=(BGRA8Unorm 16x16", first + 1);
    ASSERT_GE(second, 0);
    EXPECT_NE(c[second].text.find("load=Load"), std::string::npos) << c[second].text;
    device->DestroyRenderSurface(rt);
    device->DestroyRenderSurface(rtDepth);
}

TEST_F(MetalDeviceTest, MultisampledTargetsResolveAndMipMappedTargetsGenerateMipsWhenTheirPassEnds)
{
    BeginHostFrame();
    RenderSurfaceHandle msaa = device->CreateRenderColorSurface(TextureID(), 8, 8, 4, 0, kTexDimension2D, kRTFormatARGB32, 0);
    RenderSurfaceHandle mips = device->CreateRenderColorSurface(TextureID(), 8, 8, 1, 0, kTexDimension2D, kRTFormatARGB32, 0x82);
    RenderSurfaceHandle resolved = device->CreateRenderColorSurface(TextureID(), 8, 8, 1, 0, kTexDimension2D, kRTFormatARGB32, 0);
    device->SetRenderTargets(1, &msaa, nullptr, 0, 0);
    device->Clear(kGfxClearColor, kRed, 1.0f, 0);
    device->SetRenderTargets(1, &mips, nullptr, 0, 0);
    device->Clear(kGfxClearColor, kRed, 1.0f, 0);
    EndMetalRenderPass();
    // The mips are generated when that pass ends.
    const std::string& last = GetMetalFrameCommandBuffer()->commands().back().text;
    EXPECT_EQ(last, "endEncoding");
    EXPECT_GE(FindCommand(GetMetalFrameCommandBuffer()->commands(), "generateMipmapsForTexture"), 0);
    device->ResolveColorSurface(msaa, resolved);
    EXPECT_EQ(static_cast<RenderSurfaceMetal*>(resolved)->texture.Get(), static_cast<RenderSurfaceMetal*>(msaa)->secondTexture.Get());
    // The resolve copied the cleared samples.
    uint8_t pixel[4];
    static_cast<RenderSurfaceMetal*>(resolved)->texture->getBytes(pixel, 4, mtl::MakeRegion(0, 0, 0, 1, 1, 1), 0);
    EXPECT_EQ(pixel[2], 255); // BGRA: red
    const std::vector<mtl::RecordedCommand>& c = GetMetalFrameCommandBuffer()->commands();
    EXPECT_GE(FindCommand(c, "renderCommandEncoder color0=(BGRA8Unorm 8x8 level=0 slice=0 load=Clear store=MultisampleResolve"), 0);
    EndHostFrame();
    device->DestroyRenderSurface(msaa);
    device->DestroyRenderSurface(mips);
    device->DestroyRenderSurface(resolved);
}

TEST_F(MetalDeviceTest, ScissorAndFramebufferSizeFollowColourTargetZero)
{
    BeginHostFrame();
    device->SetScissorRect(1, 2, 3, 4);
    device->DisableScissor();
    int rect[4];
    device->GetScissorRect(rect);
    EXPECT_EQ(rect[2], 3);
    EXPECT_EQ(GetMetalContext().scissor[2], kWidth);
    RenderSurfaceHandle rt = device->CreateRenderColorSurface(TextureID(), 16, 8, 1, 0, kTexDimension2D, kRTFormatARGB32, 0);
    device->SetRenderTargets(1, &rt, nullptr, 0, 0);
    EXPECT_EQ(device->GetFramebufferWidth(), 16);
    EXPECT_EQ(device->GetFramebufferHeight(), 8);
    EndHostFrame();
    device->DestroyRenderSurface(rt);
}

TEST_F(MetalDeviceTest, CaptureScreenshotEndsThePassSoTheNextDrawBeginsANewOne)
{
    BeginHostFrame();
    device->Clear(kGfxClearAll, kRed, 1.0f, 0);
    std::vector<uint8_t> pixels(4);
    ASSERT_TRUE(device->CaptureScreenshot(0, 0, 1, 1, pixels.data()));
    EXPECT_EQ(GetMetalContext().encoderState, int(kMetalTargetsSet));
    device->ImmediateBegin(kPrimitiveTriangles);
    for (int i = 0; i < 3; i++)
        device->ImmediateVertex(float(i), 0, 0);
    device->ImmediateEnd();
    EndHostFrame();
    // The draw went into a new pass that loads what the first one stored.
    const std::vector<mtl::RecordedCommand>& c = LastCommands();
    const int pass = FindCommand(c, "renderCommandEncoder");
    ASSERT_GE(pass, 0);
    EXPECT_NE(c[pass].text.find("load=Load"), std::string::npos) << c[pass].text;
    EXPECT_GE(FindCommand(c, "drawPrimitives", pass), 0);
}

TEST_F(MetalDeviceTest, ReadBackRegionsMustFitSurfaceAndImage)
{
    BeginHostFrame();
    device->Clear(kGfxClearAll, kRed, 1.0f, 0);
    ConsoleCapture console;
    std::vector<uint8_t> pixels(size_t(kWidth + 1) * kHeight * 4);
    EXPECT_FALSE(device->CaptureScreenshot(0, 0, kWidth + 1, kHeight, pixels.data()));
    EXPECT_FALSE(device->CaptureScreenshot(-1, 0, 2, 2, pixels.data()));
    // Rectangles that leave a 4 x 4 image (or the surface), for an RGBA32 image read directly and
    // an RGB24 one read through the blitter; nothing is written.
    struct Refused
    {
        int left, bottom, width, height, destX, destY;
    };
    const Refused refused[] = {{0, 0, 4, 4, 1, 0}, {0, 0, 4, 4, 0, 1}, {0, 0, 2, 2, -1, 0}, {0, 0, 2, 2, 3, 3},
                               {0, 0, 0, 2, 0, 0}, {kWidth - 1, 0, 2, 2, 0, 0}, {0, -1, 2, 2, 0, 0}};
    for (int format : {int(kMetalTexRGBA32), int(kMetalTexRGB24)})
    {
        std::vector<uint8_t> pixels4(4 * 4 * 4, 7);
        ImageReference image(4, 4, 4 * (format == kMetalTexRGB24 ? 3 : 4), format, pixels4.data());
        for (const Refused& r : refused)
            EXPECT_FALSE(device->ReadbackImage(image, r.left, r.bottom, r.width, r.height, r.destX, r.destY))
                << format << ": " << r.width << " x " << r.height << " at " << r.destX << ", " << r.destY;
        EXPECT_EQ(std::vector<uint8_t>(4 * 4 * 4, 7), pixels4) << format;
        EXPECT_TRUE(device->ReadbackImage(image, 0, 0, 2, 2, 2, 2)) << format;
        const size_t at = size_t(2 * 4 + 2) * size_t((format == kMetalTexRGB24 ? 3 : 4));
        EXPECT_EQ(pixels4[at], 255) << format;
        EXPECT_EQ(pixels4[at + 1], 0) << format;
        EXPECT_EQ(pixels4[0], 7) << format;
    }
    ImageReference noPixels;
    EXPECT_FALSE(device->ReadbackImage(noPixels, 0, 0, 1, 1, 0, 0));
    EXPECT_TRUE(console.Contains("does not fit"));
    EndHostFrame();
}

TEST_F(MetalDeviceTest, ReadbackImageIntoRGB24KeepsTheBottomRowFirst)
{
    BeginHostFrame();
    device->Clear(kGfxClearAll, kRed, 1.0f, 0);
    // Mark the top row of the drawable (row 0 of the texture) green.
    mtl::Texture* drawable = GetMetalContext().backBufferColor.texture.Get();
    std::vector<uint8_t> green(kWidth * 4);
    for (int x = 0; x < kWidth; x++)
    {
        const uint8_t bgra[4] = {0, 255, 0, 255};
        std::memcpy(&green[x * 4], bgra, 4);
    }
    drawable->replaceRegion(mtl::MakeRegion(0, 0, 0, kWidth, 1, 1), 0, green.data(), green.size());
    // A wider image than the rectangle, read at an offset.
    const int imageWidth = kWidth + 6, rowBytes = imageWidth * 3;
    std::vector<uint8_t> pixels(size_t(rowBytes) * (kHeight + 2), 0);
    ImageReference image(imageWidth, kHeight + 2, rowBytes, kMetalTexRGB24, pixels.data());
    ASSERT_TRUE(device->ReadbackImage(image, 0, 0, kWidth, kHeight, 3, 1));
    const uint8_t* bottom = &pixels[size_t(rowBytes) * 1 + 3 * 3];
    const uint8_t* top = &pixels[size_t(rowBytes) * kHeight + (3 + kWidth - 1) * 3];
    EXPECT_EQ(std::vector<uint8_t>(bottom, bottom + 3), (std::vector<uint8_t>{255, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(top, top + 3), (std::vector<uint8_t>{0, 255, 0}));
    // Around the rectangle the image is untouched.
    EXPECT_EQ(pixels[size_t(rowBytes) * 1 + 2 * 3], 0);
    EXPECT_EQ(pixels[size_t(rowBytes) * 0 + 3 * 3], 0);
    EXPECT_EQ(pixels[size_t(rowBytes) * (kHeight + 1) + 3 * 3], 0);
    // The pass was ended: the encoder state is back to targets-set.
    EXPECT_EQ(GetMetalContext().encoderState, int(kMetalTargetsSet));
    EndHostFrame();
}

TEST_F(MetalDeviceTest, DrawsOutsideAPassOrWithoutAPipelineAreSkippedAfterOneError)
{
    BeginHostFrame();
    EndHostFrame();
    // After present, before the next frame start, the ended set has no target.
    ConsoleCapture console;
    for (int n = 0; n < 2; n++)
    {
        device->ImmediateBegin(kPrimitiveTriangles);
        for (int i = 0; i < 3; i++)
            device->ImmediateVertex(float(i), 0, 0);
        device->ImmediateEnd();
    }
    EXPECT_EQ(console.Chunks().size(), 1u) << console.Text();
    EXPECT_TRUE(console.Contains("draw outside a render pass"));
}

TEST_F(MetalDeviceTest, DiagnosticsOfCreationAndMatrices)
{
    // Creation without a Metal device returns null and leaves the capabilities alone.
    ResetGraphicsCaps();
    MetalHostHooks saved = GetMetalHostHooks();
    GetMetalHostHooks().getMetalDevice = []() -> mtl::Device* { return nullptr; };
    const std::string before = GetGraphicsCaps().vendorString;
    ConsoleCapture console;
    EXPECT_EQ(CreateGfxDeviceMetal(), nullptr);
    EXPECT_EQ(GetGraphicsCaps().vendorString, before);
    GetMetalHostHooks() = saved;

    device->SetWorldMatrix(Translation(1, 1, 1));
    device->SetViewMatrix(Translation(0, 0, -2));
    EXPECT_TRUE(device->GetWorldMatrix().IsIdentity());
    const float a[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    device->SetMaterial(a, a, a, a, 2.0f);
    EXPECT_EQ(device->m_MaterialShininess, 128.0f);
    EXPECT_EQ(device->m_MaterialDiffuse[3], 0.4f);
    EXPECT_EQ(device->m_MaterialAmbient[3], 1.0f);
    device->SetMaterial(a, a, a, a, -1.0f);
    EXPECT_EQ(device->m_MaterialShininess, 0.0f);
}

TEST_F(MetalDeviceTest, ASecondClearInThePassDrawsTheClearingQuad)
{
    BeginHostFrame();
    device->Clear(kGfxClearAll, kRed, 1.0f, 0);
    EXPECT_EQ(FindCommand(GetMetalFrameCommandBuffer()->commands(), "draw"), -1);
    device->Clear(kGfxClearColor, kRed, 1.0f, 0);
    EXPECT_GE(FindCommand(GetMetalFrameCommandBuffer()->commands(), "drawIndexedPrimitives Triangle count=6"), 0);
    EndHostFrame();
    // After present nothing is cleared, and it is said once.
    ConsoleCapture console;
    device->Clear(kGfxClearAll, kRed, 1.0f, 0);
    device->Clear(kGfxClearAll, kRed, 1.0f, 0);
    EXPECT_EQ(console.Chunks().size(), 1u) << console.Text();
}
