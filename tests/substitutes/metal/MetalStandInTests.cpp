// The Metal stand-in: resources in host memory, libraries, descriptors, recording encoders
// with their validation, executed clears and blits, completion handlers, live counters.
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include "substitutes/metal/Metal.h"

namespace
{
class MetalStandInTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Messages left over from before this test would otherwise be blamed on it in TearDown.
        mtl::ClearValidationErrors();
        device = mtl::Ref<mtl::Device>::Adopt(new mtl::Device("test"));
        queue = device->newCommandQueue();
    }
    void TearDown() override
    {
        // Holding is switched off and the held completions released before the counts are checked,
        // since a held command buffer stays alive and would count as a leak. The test's locals are
        // gone by now, so a handler that captures one of them must have run earlier.
        mtl::HoldCompletions(false);
        mtl::ReleaseHeldCompletions();
        library = nullptr;
        queue = nullptr;
        device = nullptr;
        // The test body's own references ended when it returned, and the three above are null, so
        // whatever is still counted here has leaked.
        EXPECT_EQ(mtl::TotalLiveObjectCount(), 0) << mtl::DescribeLiveObjects();
        EXPECT_TRUE(mtl::GetValidationErrors().empty()) << (mtl::GetValidationErrors().empty() ? "" : mtl::GetValidationErrors()[0]);
        mtl::ClearValidationErrors();
    }
    // The messages so far, cleared.
    std::vector<std::string> Errors()
    {
        // The copy is taken before the clear, so each call returns just the messages since the
        // last one and leaves none for TearDown to complain about.
        std::vector<std::string> e = mtl::GetValidationErrors();
        mtl::ClearValidationErrors();
        return e;
    }
    mtl::Ref<mtl::Texture> Texture2D(mtl::PixelFormat format, uint32_t w, uint32_t h)
    {
        mtl::Ref<mtl::TextureDescriptor> d = mtl::TextureDescriptor::texture2DDescriptorWithPixelFormat(format, w, h, false);
        return device->newTextureWithDescriptor(*d);
    }
    // A pipeline for one BGRA8 target, reading float3 positions from buffer 1 with a stride of 12.
    mtl::Ref<mtl::RenderPipelineState> Pipeline(mtl::PixelFormat color = mtl::PixelFormatBGRA8Unorm)
    {
        // The error text stays local to this helper, so callers can judge a failure only by a null
        // result.
        mtl::Error error;
        library = device->newLibraryWithSource("vertex float4 v(uint i [[vertex_id]]) { return float4(0); }\n"
                                               "fragment half4 f() { return half4(1); }\n",
                                               nullptr, &error);
        mtl::RenderPipelineDescriptor d;
        // The library is kept in the fixture, so a second call replaces the one from the first
        // call, while the pipeline made earlier stays in use by the test.
        d.vertexFunction = library->newFunctionWithName("v");
        d.fragmentFunction = library->newFunctionWithName("f");
        d.colorAttachments[0] = mtl::Ref<mtl::RenderPipelineColorAttachmentDescriptor>::Adopt(new mtl::RenderPipelineColorAttachmentDescriptor());
        d.colorAttachments[0]->pixelFormat = color;
        d.vertexDescriptor = mtl::VertexDescriptor::vertexDescriptor();
        d.vertexDescriptor->attributes[0] = mtl::Ref<mtl::VertexAttributeDescriptor>::Adopt(new mtl::VertexAttributeDescriptor());
        d.vertexDescriptor->attributes[0]->format = mtl::VertexFormatFloat3;
        // This index, the layout slot filled below and the index the tests pass to setVertexBuffer
        // must all be 1, or the stride would not apply to the bound buffer.
        d.vertexDescriptor->attributes[0]->bufferIndex = 1;
        d.vertexDescriptor->layouts[1] = mtl::Ref<mtl::VertexBufferLayoutDescriptor>::Adopt(new mtl::VertexBufferLayoutDescriptor());
        // Three floats of 4 bytes, tightly packed. The 36-byte buffers in the tests therefore hold
        // exactly three vertices, 0 to 2.
        d.vertexDescriptor->layouts[1]->stride = 12;
        return device->newRenderPipelineStateWithDescriptor(d, &error);
    }
    mtl::Ref<mtl::RenderPassDescriptor> Pass(mtl::Texture* target, mtl::LoadAction load = mtl::LoadActionClear)
    {
        mtl::Ref<mtl::RenderPassDescriptor> pass = mtl::Ref<mtl::RenderPassDescriptor>::Adopt(new mtl::RenderPassDescriptor());
        pass->colorAttachments[0] = mtl::Ref<mtl::RenderPassColorAttachmentDescriptor>::Adopt(new mtl::RenderPassColorAttachmentDescriptor());
        pass->colorAttachments[0]->texture = target;
        pass->colorAttachments[0]->loadAction = load;
        pass->colorAttachments[0]->storeAction = mtl::StoreActionStore;
        // Opaque green, which sits in byte 1 of a texel in both BGRA8 and RGBA8, so tests can
        // check that byte for 255.
        const double color[4] = {0.0, 1.0, 0.0, 1.0};
        std::memcpy(pass->colorAttachments[0]->clearColor, color, sizeof(color));
        return pass;
    }

    mtl::Ref<mtl::Device> device;
    mtl::Ref<mtl::CommandQueue> queue;
    mtl::Ref<mtl::Library> library;
};
} // namespace

TEST_F(MetalStandInTest, TexturesKeepPixelsAndRefuseRegionsPastTheirSize)
{
    mtl::Ref<mtl::Texture> t = Texture2D(mtl::PixelFormatRGBA8Unorm, 4, 2);
    const uint8_t row[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The region starts at (2, 1) and is 2 by 1 texels, so it ends exactly on the right and bottom
    // edges of the 4 by 2 texture and is still valid. One row is 2 * 4 = 8 bytes.
    t->replaceRegion(mtl::MakeRegion(2, 1, 0, 2, 1, 1), 0, row, 8);
    uint8_t out[8] = {};
    t->getBytes(out, 8, mtl::MakeRegion(2, 1, 0, 2, 1, 1), 0);
    EXPECT_EQ(std::memcmp(out, row, 8), 0);
    // Three calls must each leave one message: here x runs to 3 + 2 = 5 in a texture 4 wide, next
    // y runs to 3 in one 2 high, and last a row of 4 bytes is given where two texels need 8.
    t->replaceRegion(mtl::MakeRegion(3, 0, 0, 2, 1, 1), 0, row, 8);
    t->getBytes(out, 8, mtl::MakeRegion(0, 0, 0, 1, 3, 1), 0);
    t->replaceRegion(mtl::MakeRegion(0, 0, 0, 2, 1, 1), 0, row, 4); // rows shorter than the region
    EXPECT_EQ(Errors().size(), 3u);
    mtl::TextureDescriptor bad;
    bad.pixelFormat = mtl::PixelFormatInvalid;
    EXPECT_FALSE(device->newTextureWithDescriptor(bad));
    EXPECT_EQ(Errors().size(), 1u);
}

TEST_F(MetalStandInTest, LibrariesListTheirEntryPointsAndDescribeUnbalancedSource)
{
    mtl::Error error;
    mtl::Ref<mtl::Library> lib = device->newLibraryWithSource(
        "struct S { float4 p; };\n// vertex float4 commented(\nvertex S vs(uint i [[vertex_id]]) { S s; return s; }\n"
        "fragment half4 fs() { return half4(1); }\nfloat4 helper() { return float4(0); }\n",
        nullptr, &error);
    ASSERT_TRUE(lib);
    // The commented-out vertex function and the unqualified helper must both be left out, which
    // leaves vs and fs in source order.
    ASSERT_EQ(lib->functionNames().size(), 2u);
    EXPECT_EQ(lib->functionNames()[0].first, "vs");
    EXPECT_EQ(lib->functionNames()[1].second, mtl::FunctionTypeFragment);
    EXPECT_TRUE(lib->newFunctionWithName("vs"));
    EXPECT_FALSE(lib->newFunctionWithName("helper"));
    EXPECT_FALSE(device->newLibraryWithSource("vertex float4 v() { return float4(0);\n", nullptr, &error));
    EXPECT_NE(error.localizedFailureReason.find("unclosed '{'"), std::string::npos) << error.localizedFailureReason;
    // This source has as many opening as closing braces, so comparing totals would accept it. It
    // fails because a brace closes before one has opened.
    EXPECT_FALSE(device->newLibraryWithSource("fragment half4 f() } {", nullptr, &error));
    EXPECT_NE(error.localizedFailureReason.find("line 1: unbalanced '}'"), std::string::npos);
}

TEST_F(MetalStandInTest, DescriptorClassesAreFoundByName)
{
    const mtl::Bundle& bundle = mtl::GetFrameworkBundle();
    EXPECT_TRUE(mtl::NewDescriptor<mtl::SamplerDescriptor>(bundle.classNamed("MTLSamplerDescriptor")));
    // The class exists but is not the type asked for, so the result is null rather than an object
    // of the wrong type.
    EXPECT_FALSE(mtl::NewDescriptor<mtl::SamplerDescriptor>(bundle.classNamed("MTLTextureDescriptor")));
    EXPECT_EQ(bundle.classNamed("MTLNoSuchDescriptor"), nullptr);
}

TEST_F(MetalStandInTest, ClearLoadActionsAreExecutedAndDrawsAreOnlyRecorded)
{
    mtl::Ref<mtl::Texture> target = Texture2D(mtl::PixelFormatBGRA8Unorm, 2, 2);
    mtl::Ref<mtl::RenderPipelineState> pipeline = Pipeline();
    ASSERT_TRUE(pipeline);
    mtl::Ref<mtl::Buffer> vertices = device->newBufferWithLength(36, 0);
    mtl::Ref<mtl::CommandBuffer> buffer = queue->commandBuffer();
    mtl::Ref<mtl::RenderCommandEncoder> encoder = buffer->renderCommandEncoderWithDescriptor(*Pass(target.Get()));
    encoder->setRenderPipelineState(pipeline.Get());
    encoder->setVertexBuffer(vertices.Get(), 0, 1);
    encoder->drawPrimitives(mtl::PrimitiveTypeTriangle, 0, 3);
    encoder->endEncoding();
    uint8_t pixel[4];
    // Read before commit: the clear has already been carried out by the time the encoder has
    // ended.
    target->getBytes(pixel, 4, mtl::MakeRegion(1, 1, 0, 1, 1, 1), 0);
    EXPECT_EQ(pixel[1], 255); // green, cleared for real
    EXPECT_EQ(pixel[2], 0);
    EXPECT_EQ(encoder->GetDrawCount(), 1u);
    // The entry after the draw comes from endEncoding, so the draw is the last but one.
    EXPECT_EQ(buffer->commands()[buffer->commands().size() - 2].text, "drawPrimitives Triangle start=0 count=3");
    buffer->commit();
}

TEST_F(MetalStandInTest, EncodersValidateEveryCall)
{
    mtl::Ref<mtl::Texture> target = Texture2D(mtl::PixelFormatBGRA8Unorm, 2, 2);
    mtl::Ref<mtl::RenderPipelineState> rgba = Pipeline(mtl::PixelFormatRGBA8Unorm);
    mtl::Ref<mtl::RenderPipelineState> bgra = Pipeline();
    mtl::Ref<mtl::Buffer> vertices = device->newBufferWithLength(36, 0);
    mtl::Ref<mtl::Buffer> indices = device->newBufferWithLength(6, 0);
    // Index 5 needs six vertices, or 6 * 12 = 72 bytes, while the vertex buffer has 36. The three
    // indices fill their 6-byte buffer exactly, so only the value is at fault when they are read
    // from offset 0.
    const uint16_t idx[3] = {0, 1, 5};
    std::memcpy(indices->contents(), idx, 6);
    mtl::Ref<mtl::CommandBuffer> buffer = queue->commandBuffer();
    mtl::Ref<mtl::RenderCommandEncoder> encoder = buffer->renderCommandEncoderWithDescriptor(*Pass(target.Get()));
    struct Case
    {
        const char* what;
        std::function<void()> call;
    };
    // The cases share one encoder and must run in this order: the first needs it without a
    // pipeline, the vertex buffer bound in the second serves the later draws, and the last one
    // ends the encoder.
    const Case cases[] = {
        {"without a pipeline", [&] { encoder->drawPrimitives(mtl::PrimitiveTypeTriangle, 0, 3); }},
        {"other attachment formats",
         [&] {
             encoder->setRenderPipelineState(rgba.Get());
             encoder->setVertexBuffer(vertices.Get(), 0, 1);
             encoder->drawPrimitives(mtl::PrimitiveTypeTriangle, 0, 3);
         }},
        {"vertices past the buffer",
         [&] {
             encoder->setRenderPipelineState(bgra.Get());
             // Vertices 1 to 3 end at byte 4 * 12 = 48, past the 36 in the buffer. The index case
             // at offset 2 fails in the same way: 2 + 3 * 2 = 8 bytes are needed and there are 6.
             encoder->drawPrimitives(mtl::PrimitiveTypeTriangle, 1, 3);
         }},
        {"an index past the vertices", [&] { encoder->drawIndexedPrimitives(mtl::PrimitiveTypeTriangle, 3, mtl::IndexTypeUInt16, indices.Get(), 0); }},
        {"indices past the index buffer", [&] { encoder->drawIndexedPrimitives(mtl::PrimitiveTypeTriangle, 3, mtl::IndexTypeUInt16, indices.Get(), 2); }},
        {"a second encoder while one is open", [&] { EXPECT_FALSE(buffer->blitCommandEncoder()); }},
        {"use after endEncoding",
         [&] {
             encoder->endEncoding();
             encoder->setViewport(0, 0, 1, 1, 0, 1);
         }},
    };
    for (const Case& c : cases)
    {
        c.call();
        // Exactly one message per case also means that a faulty call does not set off a string of
        // further ones.
        EXPECT_EQ(Errors().size(), 1u) << c.what;
    }
    // A refused draw is not counted, so the count shows accepted draws.
    EXPECT_EQ(encoder->GetDrawCount(), 0u);
    buffer->commit();
    // A command buffer can be committed once; the first commit is silent and this one leaves the
    // single message expected below.
    buffer->commit();
    EXPECT_EQ(Errors().size(), 1u);
}

TEST_F(MetalStandInTest, BlitsAndResolvesAreExecuted)
{
    mtl::Ref<mtl::Texture> source = Texture2D(mtl::PixelFormatRGBA8Unorm, 4, 4);
    mtl::Ref<mtl::Texture> destination = Texture2D(mtl::PixelFormatRGBA8Unorm, 2, 2);
    const uint8_t texel[4] = {9, 8, 7, 6};
    source->replaceRegion(mtl::MakeRegion(3, 3, 0, 1, 1, 1), 0, texel, 4);
    mtl::Ref<mtl::CommandBuffer> buffer = queue->commandBuffer();
    mtl::Ref<mtl::BlitCommandEncoder> blit = buffer->blitCommandEncoder();
    // The copied square starts at (2, 2), so the texel written at (3, 3) lands at (1, 1) in the
    // destination, where it is read back below.
    blit->copyFromTexture(source.Get(), 0, 0, mtl::Origin{2, 2, 0}, mtl::Size{2, 2, 1}, destination.Get(), 0, 0, mtl::Origin{0, 0, 0});
    // From (3, 3) a 2 by 2 square would reach 5 in a texture of 4. The copy is refused with one
    // message and the earlier result stays in place.
    blit->copyFromTexture(source.Get(), 0, 0, mtl::Origin{3, 3, 0}, mtl::Size{2, 2, 1}, destination.Get(), 0, 0, mtl::Origin{0, 0, 0});
    EXPECT_EQ(Errors().size(), 1u);
    blit->endEncoding();
    uint8_t out[4];
    destination->getBytes(out, 4, mtl::MakeRegion(1, 1, 0, 1, 1, 1), 0);
    EXPECT_EQ(std::memcmp(out, texel, 4), 0);
    buffer->commit();

    mtl::TextureDescriptor msaa;
    msaa.textureType = mtl::TextureType2DMultisample;
    msaa.pixelFormat = mtl::PixelFormatBGRA8Unorm;
    msaa.width = msaa.height = 2;
    msaa.sampleCount = 4;
    mtl::Ref<mtl::Texture> samples = device->newTextureWithDescriptor(msaa);
    mtl::Ref<mtl::Texture> resolved = Texture2D(mtl::PixelFormatBGRA8Unorm, 2, 2);
    mtl::Ref<mtl::RenderPassDescriptor> pass = Pass(samples.Get());
    // With this store action the cleared samples are resolved into the single-sample texture,
    // which has the same size and format. No draw is needed: four green samples give a green
    // texel.
    pass->colorAttachments[0]->storeAction = mtl::StoreActionMultisampleResolve;
    pass->colorAttachments[0]->resolveTexture = resolved;
    mtl::Ref<mtl::CommandBuffer> second = queue->commandBuffer();
    second->renderCommandEncoderWithDescriptor(*pass)->endEncoding();
    second->commit();
    resolved->getBytes(out, 4, mtl::MakeRegion(0, 0, 0, 1, 1, 1), 0);
    EXPECT_EQ(out[1], 255);
}

TEST_F(MetalStandInTest, CompletionHandlersRunAtCommitOrWhenReleased)
{
    int completed = 0;
    mtl::Ref<mtl::CommandBuffer> first = queue->commandBuffer();
    first->addCompletedHandler([&](mtl::CommandBuffer*) { completed++; });
    first->commit();
    EXPECT_EQ(completed, 1);
    mtl::HoldCompletions(true);
    mtl::Ref<mtl::CommandBuffer> held = queue->commandBuffer();
    held->addCompletedHandler([&](mtl::CommandBuffer*) { completed++; });
    held->commit();
    // Only the test's reference is dropped; the handler has yet to run.
    held = nullptr; // the held list keeps it alive
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(mtl::HeldCompletionCount(), 1);
    // Released here, while the counter captured by reference still exists.
    mtl::ReleaseHeldCompletions();
    EXPECT_EQ(completed, 2);
    // The remaining command buffer is `first`, so the held one was freed once its handler had run.
    EXPECT_EQ(mtl::LiveObjectCount("MTLCommandBuffer"), 1);
}

TEST_F(MetalStandInTest, RetainCountsAndLiveCounters)
{
    const int before = mtl::LiveObjectCount("MTLBuffer");
    mtl::Ref<mtl::Buffer> a = device->newBufferWithLength(16, 0);
    {
        mtl::Ref<mtl::Buffer> b = a;
        // Copying a reference shares the object: the retain count goes to 2 while the number of
        // live buffers rises by just one.
        EXPECT_EQ(a->GetRetainCount(), 2);
        EXPECT_EQ(mtl::LiveObjectCount("MTLBuffer"), before + 1);
    }
    EXPECT_EQ(a->GetRetainCount(), 1);
    a = nullptr;
    EXPECT_EQ(mtl::LiveObjectCount("MTLBuffer"), before);
}
