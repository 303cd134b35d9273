// What the OpenGL ES 3.0 device draws on Mesa, read back through CaptureScreenshot.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/GLES/GLESCapabilities.h"
#include "Runtime/GfxDevice/GLES30/RenderSurfaceGLES30.h"
#include "Runtime/GfxDevice/GLES30/VBOGLES30.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "tests/Runtime/GfxDevice/GLES30/GLES30DeviceFixture.h"
#include "Runtime/Shaders/TexEnv.h"
#include "tests/support/ConsoleCapture.h"

// Pixels near the four corners of the 64 x 64 target, away from anything drawn.
static const int kCornerPixels[4][2] = {{1, 1}, {62, 1}, {1, 62}, {62, 62}};

namespace
{
// In bytes 51, 102, 153, 255: no two channels are alike, so a swapped channel order fails the
// comparison too.
const float kClearColor[4] = {0.2f, 0.4f, 0.6f, 1.0f};
const float kBlack[4] = {0, 0, 0, 1};

// Vertex colour through a matrix that reaches the program in a uniform block.
const char* const kBlockProgram =
    "!!GLES3#version 300 es\n"
    "#ifdef VERTEX\n"
    "in vec4 _glesVertex;\n"
    "in vec4 _glesColor;\n"
    "layout(std140) uniform PerDraw { highp mat4 glstate_matrix_mvp; };\n"
    "out lowp vec4 xlv_COLOR;\n"
    "void main() {\n"
    "  gl_Position = glstate_matrix_mvp * _glesVertex;\n"
    "  xlv_COLOR = _glesColor;\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "in lowp vec4 xlv_COLOR;\n"
    "out lowp vec4 _glesFragColor;\n"
    "void main() {_glesFragColor = xlv_COLOR;}\n"
    "#endif\n";
} // namespace

// Adds the steps the program tests share: UseFlatProgram builds and sets a program,
// SetPendingProperty queues a value for a draw, and DropProgram unsets and deletes the program at
// the end. A test that ends early on a failed assertion does not reach DropProgram.
class GLES30Pixels : public GLES30DeviceFixture
{
protected:
    // A program of the flat transform whose fragment stage has the declarations and the body
    // given, set as the device's, with a zeroed value buffer (the pass binds no texture).
    GpuProgram* UseFlatProgram(const std::string& fragment, CreateGpuProgramOutput& output)
    {
        // The vertex stage passes no colour on, so what the triangle shows comes from the fragment
        // text alone, whatever colour DrawImmediateTriangle is given.
        const std::string text = "!!GLES3#version 300 es\n"
                                 "#ifdef VERTEX\n"
                                 "in vec4 _glesVertex;\n"
                                 "uniform highp mat4 glstate_matrix_mvp;\n"
                                 "void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }\n"
                                 "#endif\n"
                                 "#ifdef FRAGMENT\n"
                                 "out lowp vec4 _glesFragColor;\n" +
                                 fragment + "\n#endif\n";
        // The matrix is a plain uniform here, not a member of a block as in kBlockProgram. The
        // capability is set before the program is created from the text.
        GetGLESCaps().uniformBuffers = false;
        PrepareFlatDrawing();
        GpuProgram* program = m_Device->CreateGpuProgram(text.c_str(), output);
        // Nothing is set on the device in this case, so callers assert both the program and
        // output.params before they draw.
        if (program == nullptr || output.params == nullptr)
            return program;
        // The device is handed a bare pointer to these bytes, so they live in a member that
        // outlasts this call. The size is what the parameters ask for and 256 bytes more, all
        // zero.
        m_Values.assign(size_t(output.params->GetValuesSize()) + 256, 0);
        GpuProgram* programs[kShaderProgramStageCount] = {};
        const GpuProgramParameters* params[kShaderProgramStageCount] = {};
        const uint8_t* buffers[kShaderProgramStageCount] = {};
        // One program object holds both stages of the text, and it is passed in the vertex slot;
        // the other slots stay null.
        programs[kShaderVertex] = program;
        params[kShaderVertex] = output.params;
        buffers[kShaderVertex] = m_Values.data();
        m_Device->SetShadersThreadable(nullptr, programs, params, buffers);
        return program;
    }

    void DropProgram(GpuProgram* program)
    {
        // The empty arrays take the program off the device before it is deleted, so the device is
        // not left with a program that is gone.
        GpuProgram* none[kShaderProgramStageCount] = {};
        const GpuProgramParameters* noParams[kShaderProgramStageCount] = {};
        const uint8_t* noBuffers[kShaderProgramStageCount] = {};
        m_Device->SetShadersThreadable(nullptr, none, noParams, noBuffers);
        delete program;
    }

    // One pending property over the values given.
    void SetPendingProperty(const MaterialPropertyRecord& record, const float* values, int valueCount)
    {
        // The block only points at the record and the values. Callers pass a temporary record,
        // which lasts until this call returns.
        MaterialPropertyBlockData block;
        block.properties = &record;
        block.propertyCount = 1;
        block.values = values;
        block.valueCount = valueCount;
        m_Device->SetMaterialProperties(block);
    }

    std::vector<uint8_t> m_Values;
};

// The assertion ends the test at the first wrong pixel, so a failed clear reports one position and
// not 4096.
TEST_F(GLES30Pixels, ClearReachesEveryPixel)
{
    m_Device->Clear(kGfxClearAll, kClearColor, 1.0f, 0);
    const std::vector<uint8_t> image = Capture();
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++)
            ASSERT_TRUE(Near(Pixel(image, x, y), 0.2f, 0.4f, 0.6f, 1.0f)) << x << "," << y;
}

TEST_F(GLES30Pixels, ImmediateTriangleWithFixedFunctionAndWithABlockProgram)
{
    // The first round draws with no program set, through the fixed-function path; the second draws
    // the same triangle with kBlockProgram. Both must give the same pixels.
    for (bool program : {false, true})
    {
        PrepareFlatDrawing();
        m_Device->Clear(kGfxClearAll, kClearColor, 1.0f, 0);
        CreateGpuProgramOutput output;
        GpuProgram* gpuProgram = nullptr;
        // Declared outside the branch so that the bytes are still there when the triangle is drawn
        // below. They stay zero: a zero matrix would collapse the triangle to nothing, so the red
        // pixel also proves that the device supplied its own matrix to the block.
        std::vector<uint8_t> values(1024, 0);
        if (program)
        {
            GetGLESCaps().uniformBuffers = true;
            gpuProgram = m_Device->CreateGpuProgram(kBlockProgram, output);
            ASSERT_NE(nullptr, gpuProgram);
            ASSERT_TRUE(gpuProgram->IsSupported());
            ASSERT_NE(nullptr, output.params);
            // An index of 0 or more means the matrix was found inside a uniform block, which is
            // the path this round is about.
            ASSERT_GE(output.params->GetBuiltinParams().entries[kShaderInstanceMatMVP].cbIndex, 0);
            GpuProgram* programs[kShaderProgramStageCount] = {};
            const GpuProgramParameters* params[kShaderProgramStageCount] = {};
            const uint8_t* buffers[kShaderProgramStageCount] = {};
            programs[kShaderVertex] = gpuProgram;
            params[kShaderVertex] = output.params;
            buffers[kShaderVertex] = values.data();
            m_Device->SetShadersThreadable(nullptr, programs, params, buffers);
            EXPECT_TRUE(m_Device->IsShaderActive(kShaderVertex));
        }
        DrawImmediateTriangle(1.0f, 0.0f, 0.0f);
        const std::vector<uint8_t> image = Capture();
        // The triangle spans pixels 16 to 48 both ways with its tip at the top. On row 28 it
        // covers about columns 23 to 41, so column 32 is well inside and clear of the edges.
        EXPECT_TRUE(Near(Pixel(image, 32, 28), 1, 0, 0, 1)) << "program " << program;
        for (const auto& corner : kCornerPixels)
            EXPECT_TRUE(Near(Pixel(image, corner[0], corner[1]), 0.2f, 0.4f, 0.6f, 1.0f)) << "program " << program;
        if (program)
        {
            // The program is unset before it is deleted, and the next draw cannot pick it up.
            GpuProgram* none[kShaderProgramStageCount] = {};
            const GpuProgramParameters* noParams[kShaderProgramStageCount] = {};
            const uint8_t* noBuffers[kShaderProgramStageCount] = {};
            m_Device->SetShadersThreadable(nullptr, none, noParams, noBuffers);
            delete gpuProgram;
        }
    }
}

TEST_F(GLES30Pixels, RenderTextureAndMultisampledResolve)
{
    PrepareFlatDrawing();
    // A 64 x 64 render texture: what was cleared into it is read back from it.
    const TextureID texture = m_Device->CreateTextureID();
    RenderSurfaceHandle color = m_Device->CreateRenderColorSurface(texture, 64, 64, 1, 0, kTexDimension2D, kRTFormatARGB32, 0);
    RenderSurfaceHandle depth = m_Device->CreateRenderDepthSurface(TextureID(), 64, 64, 1, kTexDimension2D, 2, 0);
    // With one sample the surface stays a texture; the multisampled one below does not.
    ASSERT_EQ(kSurfaceTexture2D, ToSurfaceGLES30(color)->kind);
    m_Device->SetRenderTargets(1, &color, depth, 0, -1);
    m_Device->Clear(kGfxClearAll, kClearColor, 1.0f, 0);
    std::vector<uint8_t> image = Capture();
    EXPECT_TRUE(Near(Pixel(image, 0, 0), 0.2f, 0.4f, 0.6f, 1.0f));
    EXPECT_TRUE(Near(Pixel(image, 63, 63), 0.2f, 0.4f, 0.6f, 1.0f));

    // Four samples (Mesa's maximum): a texture request becomes a renderbuffer, and the
    // captured triangle edges mix the triangle with the clear colour.
    const TextureID msaaTexture = m_Device->CreateTextureID();
    // Eight samples are asked for, more than the device offers, and the check on msaa->samples
    // shows that the request is lowered to maxSamples and not refused.
    RenderSurfaceHandle msaa = m_Device->CreateRenderColorSurface(msaaTexture, 64, 64, 8, 0, kTexDimension2D, kRTFormatARGB32, 0);
    EXPECT_EQ(kSurfaceRenderBuffer, ToSurfaceGLES30(msaa)->kind);
    EXPECT_EQ(GetGLESCaps().maxSamples, msaa->samples);
    RenderSurfaceHandle noDepth = m_Device->CreateRenderDepthSurface(TextureID(), 64, 64, 4, kTexDimension2D, 0, 0);
    m_Device->SetRenderTargets(1, &msaa, noDepth, 0, -1);
    m_Device->Clear(kGfxClearAll, kBlack, 1.0f, 0);
    // Creating the render textures changed the texture bound on unit 0, so the flat state, which
    // has no texture stages, is set again before drawing.
    PrepareFlatDrawing();
    DrawImmediateTriangle(1.0f, 1.0f, 1.0f);
    image = Capture();
    EXPECT_TRUE(Near(Pixel(image, 32, 28), 1, 1, 1, 1));
    int mixed = 0;
    // Counts pixels by their red byte. White over black with four samples gives about 64, 128 or
    // 191 on an edge, all between 20 and 235, while full and empty pixels give 255 and 0. Without
    // multisampling the count would be 0.
    for (size_t i = 0; i < image.size(); i += 4)
        if (image[i] > 20 && image[i] < 235)
            mixed++;
    EXPECT_GT(mixed, 10);

    // Resolved into the render texture: the same mixed edges there.
    m_Device->ResolveColorSurface(msaa, color);
    // Capture reads the current target, so the texture has to be made the target before the
    // resolved pixels can be read.
    m_Device->SetRenderTargets(1, &color, depth, 0, -1);
    const std::vector<uint8_t> resolved = Capture();
    EXPECT_TRUE(Near(Pixel(resolved, 32, 28), 1, 1, 1, 1));
    int resolvedMixed = 0;
    for (size_t i = 0; i < resolved.size(); i += 4)
        if (resolved[i] > 20 && resolved[i] < 235)
            resolvedMixed++;
    // Capturing the multisampled surface and resolving it explicitly must agree on which pixels
    // are mixed, hence the same count.
    EXPECT_EQ(mixed, resolvedMixed);

    // The loop goes over pointers to the handles because DestroyRenderSurface clears the handle it
    // is given; a loop over copies would leave color set and fail the check below.
    for (RenderSurfaceHandle* handle : {&color, &depth, &msaa, &noDepth})
        m_Device->DestroyRenderSurface(*handle);
    EXPECT_EQ(nullptr, color);
}

TEST_F(GLES30Pixels, ReadbackImageOfARenderTextureIntoRGB24AndRGBA32)
{
    const TextureID texture = m_Device->CreateTextureID();
    RenderSurfaceHandle color = m_Device->CreateRenderColorSurface(texture, 64, 64, 1, 0, kTexDimension2D, kRTFormatARGB32, 0);
    RenderSurfaceHandle depth = m_Device->CreateRenderDepthSurface(TextureID(), 64, 64, 1, kTexDimension2D, 2, 0);
    m_Device->SetRenderTargets(1, &color, depth, 0, -1);
    PrepareFlatDrawing();
    m_Device->Clear(kGfxClearAll, kClearColor, 1.0f, 0);
    DrawImmediateTriangle(1.0f, 0.0f, 0.0f);
    // Near reads four bytes, but an RGB24 pixel has three, so this compares three with the same
    // tolerance of 2.
    const auto near3 = [](const uint8_t* p, float r, float g, float b) {
        const float want[3] = {r, g, b};
        for (int i = 0; i < 3; i++)
            if (std::abs(int(p[i]) - int(std::lround(want[i] * 255.0f))) > 2)
                return false;
        return true;
    };

    // RGB24, the same size: converted through RGBA, bottom row first.
    ImageBuffer rgb(64, 64, kTexFormatRGB24);
    ASSERT_TRUE(m_Device->ReadbackImage(rgb, 0, 0, 64, 64, 0, 0));
    // Rows are stepped by GetRowBytes and not by width times 3, so the lookup holds for images
    // whose rows are padded.
    const auto rgbPixel = [&](const ImageReference& image, int x, int y) { return image.GetImageData() + size_t(y) * image.GetRowBytes() + size_t(x) * 3; };
    EXPECT_TRUE(near3(rgbPixel(rgb, 32, 28), 1, 0, 0));
    for (const auto& corner : kCornerPixels)
        EXPECT_TRUE(near3(rgbPixel(rgb, corner[0], corner[1]), 0.2f, 0.4f, 0.6f)) << corner[0] << "," << corner[1];

    // RGB24 of another width, read at an offset: the rest of the image stays as it was.
    ImageBuffer wide(80, 70, kTexFormatRGB24);
    std::memset(wide.GetImageData(), 0, size_t(wide.GetRowBytes()) * 70);
    // The 64 x 64 rectangle at 10,5 covers columns 10 to 73 and rows 5 to 68. The probes at 9,5
    // and 10,4 lie just outside its first corner and 74,69 just outside the last; all three must
    // keep the zeros written above.
    ASSERT_TRUE(m_Device->ReadbackImage(wide, 0, 0, 64, 64, 10, 5));
    EXPECT_TRUE(near3(rgbPixel(wide, 10 + 32, 5 + 28), 1, 0, 0));
    EXPECT_TRUE(near3(rgbPixel(wide, 10 + 1, 5 + 1), 0.2f, 0.4f, 0.6f));
    EXPECT_TRUE(near3(rgbPixel(wide, 10 + 63, 5 + 63), 0.2f, 0.4f, 0.6f));
    EXPECT_TRUE(near3(rgbPixel(wide, 9, 5), 0, 0, 0));
    EXPECT_TRUE(near3(rgbPixel(wide, 10, 4), 0, 0, 0));
    EXPECT_TRUE(near3(rgbPixel(wide, 74, 69), 0, 0, 0));

    // RGBA32 rows of the rectangle's width: read straight into the destination row.
    ImageBuffer rgba(64, 66, kTexFormatRGBA32);
    std::memset(rgba.GetImageData(), 0, size_t(rgba.GetRowBytes()) * 66);
    ASSERT_TRUE(m_Device->ReadbackImage(rgba, 0, 0, 64, 64, 0, 2));
    // A row is 64 x 4 = 256 bytes. Source row 28 lands in destination row 2 + 28 = 30, and column
    // 32 is 128 bytes into it.
    EXPECT_TRUE(Near(rgba.GetImageData() + size_t(2 + 28) * 256 + 32 * 4, 1, 0, 0, 1));
    // The alpha of the first pixel in row 1, the last row below the rectangle. The clear colour's
    // alpha is 255, so a row written one too low would show here.
    EXPECT_EQ(0, rgba.GetImageData()[256 + 3]);

    // Rectangles that leave the image are refused without writing.
    ConsoleCapture capture;
    ImageBuffer small(8, 8, kTexFormatRGB24);
    // No refused call may write, so the image is filled with a value that can be checked
    // afterwards, row padding included.
    std::memset(small.GetImageData(), 7, size_t(small.GetRowBytes()) * 8);
    // Each entry is width, height, x, y in an 8 x 8 image. The first two end at 9, the next two
    // start at -1, the fifth ends at 7 + 2 = 9 both ways, and the last has no width.
    const int refused[][4] = {{8, 8, 1, 0}, {8, 8, 0, 1}, {2, 2, -1, 0}, {2, 2, 0, -1}, {2, 2, 7, 7}, {0, 2, 0, 0}};
    for (const int* r : refused)
        EXPECT_FALSE(m_Device->ReadbackImage(small, 0, 0, r[0], r[1], r[2], r[3])) << r[0] << " x " << r[1] << " at " << r[2] << "," << r[3];
    ImageBuffer smallRgba(8, 8, kTexFormatRGBA32);
    // The same limit holds for RGBA32, the format read without conversion: rows 1 to 8 do not fit
    // in 8.
    EXPECT_FALSE(m_Device->ReadbackImage(smallRgba, 0, 0, 8, 8, 0, 1));
    ImageReference noPixels;
    EXPECT_FALSE(m_Device->ReadbackImage(noPixels, 0, 0, 1, 1, 0, 0));
    for (int i = 0; i < small.GetRowBytes() * 8; i++)
        ASSERT_EQ(7, small.GetImageData()[i]) << i;
    EXPECT_TRUE(capture.Contains("ReadbackImage: the rectangle does not fit the image at the destination")) << capture.Text();

    for (RenderSurfaceHandle* handle : {&color, &depth})
        m_Device->DestroyRenderSurface(*handle);
}

TEST_F(GLES30Pixels, GrabCopiesFromTheDisplayAndBlitsFromATarget)
{
    const float red[4] = {1, 0, 0, 1};
    const float green[4] = {0, 1, 0, 1};
    const TextureID textureA = m_Device->CreateTextureID();
    const TextureID textureB = m_Device->CreateTextureID();
    RenderSurfaceHandle a = m_Device->CreateRenderColorSurface(textureA, 64, 64, 1, 0, kTexDimension2D, kRTFormatARGB32, 0);
    RenderSurfaceHandle b = m_Device->CreateRenderColorSurface(textureB, 64, 64, 1, 0, kTexDimension2D, kRTFormatARGB32, 0);
    RenderSurfaceHandle none = m_Device->CreateRenderDepthSurface(TextureID(), 64, 64, 1, kTexDimension2D, 0, 0);

    // Without a known target the display is read, and the copy goes straight into the texture.
    m_Device->Clear(kGfxClearColor, green, 1.0f, 0);
    // Makes the device forget which target is set, so the grab below has to take the path that
    // reads the display.
    m_Device->InvalidateState();
    m_Device->GrabIntoRenderTexture(a, nullptr, 0, 0, 64, 64);
    // From a render target: a framebuffer blit.
    m_Device->SetRenderTargets(1, &b, none, 0, -1);
    m_Device->Clear(kGfxClearColor, red, 1.0f, 0);
    // Only the left 32 columns are overwritten with red. Column 10 therefore shows this second
    // grab, and column 50 still shows the green of the first.
    m_Device->GrabIntoRenderTexture(a, nullptr, 0, 0, 32, 64);

    m_Device->SetRenderTargets(1, &a, none, 0, -1);
    const std::vector<uint8_t> image = Capture();
    EXPECT_TRUE(Near(Pixel(image, 10, 10), 1, 0, 0, 1));
    EXPECT_TRUE(Near(Pixel(image, 50, 10), 0, 1, 0, 1));

    // A target without colour has nothing to grab.
    RenderSurfaceHandle depthOnly = m_Device->CreateRenderDepthSurface(m_Device->CreateTextureID(), 64, 64, 1, kTexDimension2D, 2, 0);
    RenderSurfaceHandle noColor = nullptr;
    // No colour surface at all, only depth: both the grab and the screenshot must report an error
    // instead of reading.
    m_Device->SetRenderTargets(0, &noColor, depthOnly, 0, -1);
    ConsoleCapture capture;
    m_Device->GrabIntoRenderTexture(a, nullptr, 0, 0, 8, 8);
    EXPECT_TRUE(capture.Contains("GrabIntoRenderTexture(): the current render target has no colour to grab")) << capture.Text();
    uint8_t pixel[4];
    EXPECT_FALSE(m_Device->CaptureScreenshot(0, 0, 1, 1, pixel));
    EXPECT_TRUE(capture.Contains("Active FBO is not compatible with screenshots"));

    m_Device->SetRenderTargets(1, &a, none, 0, -1);
    for (RenderSurfaceHandle* handle : {&a, &b, &none, &depthOnly})
        m_Device->DestroyRenderSurface(*handle);
}

TEST_F(GLES30Pixels, MeshDrawsTheSamePixelsAfterTheContextObjectsAreRecreated)
{
    PrepareFlatDrawing();
    // Position takes bytes 0 to 11 and colour 12 to 15, so the stride is 16. The offsets in
    // data.channels repeat this layout by hand and have to change with it.
    struct Vertex
    {
        float position[3];
        uint8_t color[4];
    };
    Vertex vertices[3] = {{{-0.5f, -0.5f, 0}, {0, 255, 0, 255}}, {{0.5f, -0.5f, 0}, {0, 255, 0, 255}}, {{0, 0.5f, 0}, {0, 255, 0, 255}}};
    VertexBufferData data;
    data.vertexCount = 3;
    data.buffer = reinterpret_cast<uint8_t*>(vertices);
    data.bufferSize = sizeof(vertices);
    data.streams[0].channelMask = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor);
    data.streams[0].stride = sizeof(Vertex);
    data.channels[kShaderChannelVertex] = {0, 0, kVertexChannelFormatFloat, 3};
    // The four colour bytes count as one value of the colour format, hence the 1 where the
    // position has 3.
    data.channels[kShaderChannelColor] = {0, 12, kVertexChannelFormatColor, 1};
    const uint16_t indices[3] = {0, 1, 2};
    VBO* vbo = m_Device->CreateVBO();
    vbo->UpdateVertexData(data);
    IndexBufferData indexData;
    indexData.indices = indices;
    indexData.count = 3;
    vbo->UpdateIndexData(indexData);
    ChannelAssigns channels;
    // Ties the mesh's position and colour to vertex attributes 0 and 1.
    channels.Bind(kShaderChannelVertex, GetGLES3AttributeComponent(0));
    channels.Bind(kShaderChannelColor, GetGLES3AttributeComponent(1));

    m_Device->Clear(kGfxClearAll, kBlack, 1.0f, 0);
    vbo->DrawVBO(channels, 0, 3, kPrimitiveTriangles, 0, 3);
    const std::vector<uint8_t> before = Capture();
    EXPECT_TRUE(Near(Pixel(before, 32, 28), 0, 1, 0, 1));

    {
        // Keeps what the device prints while it rebuilds its objects out of the test output.
        ConsoleCapture quiet;
        m_Device->RecreateContextObjects();
    }
    // Releasing the render textures on the way made the screen the target again.
    m_Device->SetViewport(0, 0, 64, 64);
    PrepareFlatDrawing();
    m_Device->Clear(kGfxClearAll, kBlack, 1.0f, 0);
    // Nothing is uploaded again after the rebuild, so the VBO has to restore its vertex and index
    // buffers itself.
    vbo->DrawVBO(channels, 0, 3, kPrimitiveTriangles, 0, 3);
    // The same mesh and state on the same display, so the images are compared byte for byte,
    // without Near's tolerance.
    EXPECT_EQ(before, Capture());

    // Indices past the uploaded ones are refused rather than read past the buffer.
    const int calls = m_Device->GetStats().GetDrawStats().calls;
    ConsoleCapture capture;
    // Three indices were uploaded; starting beyond the first and still asking for three runs past
    // the end.
    vbo->DrawVBO(channels, 2, 3, kPrimitiveTriangles, 0, 3);
    EXPECT_TRUE(capture.Contains("GLES3VBO: draw outside the uploaded indices refused"));
    // A refused draw is not counted either.
    EXPECT_EQ(calls, m_Device->GetStats().GetDrawStats().calls);
    m_Device->DeleteVBO(vbo);
}

// Without the vendor extension (Mesa has none) the fixed-function program discards what fails
// the blend state's alpha test.
TEST_F(GLES30Pixels, FixedFunctionAlphaTestDiscardsWhatFails)
{
    struct Case
    {
        int function;
        float alpha;
        bool drawn;
    };
    // The reference value is 0.5. Greater drops 0.4 and keeps 0.6, Less does the reverse, and with
    // Disabled or Always even 0.4 is drawn.
    const Case cases[] = {
        {kFuncGreater, 0.4f, false}, {kFuncGreater, 0.6f, true}, {kFuncLess, 0.4f, true},
        {kFuncLess, 0.6f, false},    {kFuncDisabled, 0.4f, true}, {kFuncAlways, 0.4f, true},
    };
    // With the extension the test could be made outside the generated program, and these cases
    // would no longer cover the discard.
    ASSERT_FALSE(GetGLESCaps().hasAlphaTestExtension);
    for (const Case& c : cases)
    {
        PrepareFlatDrawing();
        GfxBlendState tested;
        tested.alphaTest = c.function;
        // This has to follow PrepareFlatDrawing, which sets a default blend state with a reference
        // of 0 and would undo it.
        m_Device->SetBlendState(m_Device->CreateBlendState(tested), 0.5f);
        m_Device->Clear(kGfxClearAll, kClearColor, 1.0f, 0);
        DrawImmediateTriangle(1.0f, 0.0f, 0.0f, c.alpha);
        const std::vector<uint8_t> image = Capture();
        const uint8_t* centre = Pixel(image, 32, 28);
        // Blending is off, so the triangle's alpha is stored as it is: 0.6 reads back as 153.
        if (c.drawn)
            EXPECT_TRUE(Near(centre, 1, 0, 0, c.alpha)) << c.function << " " << c.alpha;
        else
            EXPECT_TRUE(Near(centre, 0.2f, 0.4f, 0.6f, 1.0f)) << c.function << " " << c.alpha;
    }
}

TEST_F(GLES30Pixels, CombinerStageDrawsItsTexture)
{
    PrepareFlatDrawing();
    const TextureID texture = m_Device->CreateTextureID();
    // All four texels of the 2 x 2 image are green, so the result does not depend on texture
    // coordinates, which DrawImmediateTriangle does not set.
    const uint8_t green[16] = {0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
    m_Device->UploadTexture2D(texture, kTexDimension2D, green, sizeof(green), 2, 2, 4, 1, 0, 0, 0);
    Tintforge::PassTextureStage stage; // the texture alone
    TextureCombiners* combiners = m_Device->CreateTextureCombiners(1, &stage, nullptr);
    ASSERT_NE(nullptr, combiners);
    TextureBinding binding;
    binding.textureID = texture.m_ID;
    binding.packed = kTexDimension2D | 0x100;
    const Vector4f color(0, 0, 0, 0);
    m_Device->SetTextureCombinersThreadable(combiners, &binding, &color);
    m_Device->Clear(kGfxClearAll, kClearColor, 1.0f, 0);
    // The vertices are red, so a green centre proves that the stage takes the texture and ignores
    // the vertex colour.
    DrawImmediateTriangle(1.0f, 0.0f, 0.0f);
    const std::vector<uint8_t> image = Capture();
    EXPECT_TRUE(Near(Pixel(image, 32, 28), 0, 1, 0, 1));
    EXPECT_TRUE(Near(Pixel(image, 1, 1), 0.2f, 0.4f, 0.6f, 1.0f));
    m_Device->DeleteTextureCombiners(combiners);
    // DeleteTextureCombiners clears the pointer it is given.
    EXPECT_EQ(nullptr, combiners);
    // Eight stages need more vertex attributes than the 11 there are.
    Tintforge::PassTextureStage eight[8];
    EXPECT_EQ(nullptr, m_Device->CreateTextureCombiners(8, eight, nullptr));
    m_Device->DeleteTexture(texture);
    // Once the texture is deleted its ID no longer leads to a native texture.
    EXPECT_EQ(nullptr, m_Device->GetNativeTexturePointer(texture));
}

// A pending texture property binds where the program samples a texture of its name and
// dimension, for that draw; one of another dimension is not bound.
TEST_F(GLES30Pixels, PendingTextureReachesTheSamplerOfItsName)
{
    const uint8_t red[16] = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
    const uint8_t green[16] = {0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
    const TextureID redTexture = m_Device->CreateTextureID();
    const TextureID greenTexture = m_Device->CreateTextureID();
    m_Device->UploadTexture2D(redTexture, kTexDimension2D, red, sizeof(red), 2, 2, 4, 1, 0, 0, 0);
    m_Device->UploadTexture2D(greenTexture, kTexDimension2D, green, sizeof(green), 2, 2, 4, 1, 0, 0, 0);
    CreateGpuProgramOutput output;
    // The sample position is fixed in the shader because the vertex stage passes on no texture
    // coordinates.
    GpuProgram* program =
        UseFlatProgram("uniform lowp sampler2D _MainTex;\nvoid main() { _glesFragColor = texture(_MainTex, vec2(0.5)); }", output);
    ASSERT_NE(nullptr, program);
    ASSERT_NE(nullptr, output.params);
    ASSERT_EQ(1u, output.params->GetTextureParams().size());
    const GpuProgramParameters::TextureParameter sampler = output.params->GetTextureParams()[0];
    ASSERT_EQ(kTexDimension2D, sampler.dimension);

    struct Case
    {
        TextureID texture;
        int dimension;
        float expected[4];
    };
    // The order matters. The third case offers the red texture as a cube map to a 2D sampler; it
    // is not bound, so the green texture of the second case is still on the unit and is what gets
    // drawn.
    const Case cases[] = {
        {redTexture, kTexDimension2D, {1, 0, 0, 1}},
        {greenTexture, kTexDimension2D, {0, 1, 0, 1}},
        {redTexture, kTexDimensionCube, {0, 1, 0, 1}},
    };
    for (const Case& c : cases)
    {
        float bits;
        // The property values are floats, so the ID travels as raw bits. A conversion to float
        // would change the bits, and the ID would not be read back.
        std::memcpy(&bits, &c.texture.m_ID, sizeof(bits));
        SetPendingProperty(MaterialPropertyRecord{sampler.name, 1, 1, 1, 0, c.dimension}, &bits, 1);
        m_Device->Clear(kGfxClearAll, kClearColor, 1.0f, 0);
        DrawImmediateTriangle(1, 1, 1);
        // Pixel returns a pointer into the captured image, a temporary that lasts only until this
        // expression is evaluated; keeping the pointer would leave it dangling.
        EXPECT_TRUE(Near(Pixel(Capture(), 32, 28), c.expected[0], c.expected[1], c.expected[2], c.expected[3])) << c.dimension;
    }
    DropProgram(program);
    m_Device->DeleteTexture(redTexture);
    m_Device->DeleteTexture(greenTexture);
}

TEST_F(GLES30Pixels, PendingVectorReachesTheProgramOfTheNextDraw)
{
    CreateGpuProgramOutput output;
    GpuProgram* program = UseFlatProgram("uniform lowp vec4 _Tint;\nvoid main() { _glesFragColor = _Tint; }", output);
    ASSERT_NE(nullptr, program);
    ASSERT_NE(nullptr, output.params);
    // The tint's name ID is found by its shape, one row of four columns. A second vec4 in the
    // shader would make this ambiguous, since the last match wins.
    int tint = -1;
    for (const GpuProgramParameters::ValueParameter& p : output.params->GetValueParams())
        if (p.rows == 1 && p.cols == 4)
            tint = p.name;
    ASSERT_NE(-1, tint);

    const float blue[4] = {0, 0, 1, 1};
    // The program's own value buffer is all zero, so a blue pixel can come only from the pending
    // property.
    SetPendingProperty(MaterialPropertyRecord{tint, 1, 4, 1, 0, 0}, blue, 4);
    m_Device->Clear(kGfxClearAll, kClearColor, 1.0f, 0);
    DrawImmediateTriangle(1, 1, 1);
    EXPECT_TRUE(Near(Pixel(Capture(), 32, 28), 0, 0, 1, 1));
    // The draw uses up the pending properties, so they do not reach later draws.
    EXPECT_EQ(0u, m_Device->GetMaterialProperties().size());
    DropProgram(program);
}

// The frame-start clear waits for the back buffer's first use: a clear of the whole buffer
// there takes it in (one fill), anything else finds the frame cleared to black first.
TEST_F(GLES30Pixels, TheFrameStartClearIsMadeOnceWhereAWholeClearFollows)
{
    const float red[4] = {1, 0, 0, 1};
    enum FirstUse { kWholeColourClear, kWholeScissorClear, kPartClear, kDraw, kTargetSwitch, kNothing };
    struct Case
    {
        FirstUse use;
        int clears; // glClear calls from the frame's start to its end
        bool cornerRed; // else the frame start's black
    };
    // A part clear costs two calls: black over the whole buffer, then red inside the scissor. The
    // draw and the target switch each need the black clear first, and with nothing drawn it is
    // still made once. For the target switch, the render texture's own clear is added separately
    // below.
    const Case cases[] = {
        {kWholeColourClear, 1, true}, {kWholeScissorClear, 1, true}, {kPartClear, 2, false},
        {kDraw, 1, false},            {kTargetSwitch, 1, false},      {kNothing, 1, false},
    };
    const TextureID texture = m_Device->CreateTextureID();
    RenderSurfaceHandle color = m_Device->CreateRenderColorSurface(texture, 16, 16, 1, 0, kTexDimension2D, kRTFormatARGB32, 0);
    // The back buffer's surfaces are fetched up front so that the target switch case can return to
    // them.
    RenderSurfaceHandle backColor = m_Device->GetBackBufferColorSurface();
    RenderSurfaceHandle backDepth = m_Device->GetBackBufferDepthSurface();
    for (const Case& c : cases)
    {
        PrepareFlatDrawing();
        m_Device->DisableScissor();
        // Paints over the previous case's image, so old black or red corners cannot pass for this
        // case's result. It comes before the recorder and is not counted.
        m_Device->Clear(kGfxClearAll, kClearColor, 1.0f, 0);
        GLCallRecorder recorder;
        m_Device->BeginFrame();
        // BeginFrame only notes that a clear is due; no glClear may have been made yet.
        EXPECT_EQ(0, recorder.Count("glClear")) << c.use;
        switch (c.use)
        {
        case kWholeColourClear: m_Device->Clear(kGfxClearColor, red, 1.0f, 0); break;
        case kWholeScissorClear:
            // A scissor that covers all 64 x 64 pixels limits nothing, so the clear must still
            // count as a whole one.
            m_Device->SetScissorRect(0, 0, 64, 64);
            m_Device->Clear(kGfxClearColor | kGfxClearDepth, red, 1.0f, 0);
            m_Device->DisableScissor();
            break;
        case kPartClear:
            // Covers pixels 16 to 47 both ways: the corners stay outside and the centre probe lies
            // inside.
            m_Device->SetScissorRect(16, 16, 32, 32);
            m_Device->Clear(kGfxClearColor, red, 1.0f, 0);
            m_Device->DisableScissor();
            break;
        case kDraw: DrawImmediateTriangle(1, 0, 0); break;
        case kTargetSwitch:
            // Leaving the back buffer before anything was drawn there must not lose its clear or
            // apply it to this texture instead.
            m_Device->SetRenderTargets(1, &color, nullptr, 0, -1);
            m_Device->Clear(kGfxClearColor, red, 1.0f, 0);
            m_Device->SetRenderTargets(1, &backColor, backDepth, 0, -1);
            break;
        case kNothing: break;
        }
        const int targetClears = c.use == kTargetSwitch ? 1 : 0;
        // Ends the frame before counting, because in the kNothing case this is where the waiting
        // clear is made.
        m_Device->EndFrame();
        EXPECT_EQ(c.clears + targetClears, recorder.Count("glClear")) << c.use;
        EXPECT_FALSE(m_Device->IsFrameClearPending()) << c.use;
        const std::vector<uint8_t> image = Capture();
        for (const auto& corner : kCornerPixels)
            EXPECT_TRUE(c.cornerRed ? Near(Pixel(image, corner[0], corner[1]), 1, 0, 0, 1) : Near(Pixel(image, corner[0], corner[1]), 0, 0, 0, 1))
                << c.use;
        // The red drawn after the black clear must survive it; a clear made too late would wipe it
        // out.
        if (c.use == kPartClear || c.use == kDraw)
            EXPECT_TRUE(Near(Pixel(image, 32, 28), 1, 0, 0, 1)) << c.use;
    }
    m_Device->DestroyRenderSurface(color);
}
