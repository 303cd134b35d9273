// Texture uploads of the OpenGL ES 3.0 device: what a fixed-function quad samples from each
// upload path on Mesa, and the GL calls, messages and memory records of the uploads.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/GLES30/TextureUploadGLES30.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/GfxDevice/ShaderPropertySeams.h"
#include "Runtime/Graphics/Image/TextureDecoder.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/TexEnv.h"
#include "tests/Runtime/GfxDevice/GLES30/GLES30DeviceFixture.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
// Every texture-creating GL call with the arguments the checks need; the calls still reach GL.
struct TexCall
{
    // The name is a string literal that Named() compares by content. "maxLevel" is not a GL
    // function: it marks a glTexParameteri record.
    const char* name;
    GLenum target;
    // In a "maxLevel" record this holds the value given for GL_TEXTURE_MAX_LEVEL, so tests read
    // the limit from the level field.
    GLint level;
    GLenum internalFormat;
    // Depth is 1 for the 2D calls, so width x height x depth stays meaningful, and all three are 0
    // in a "maxLevel" record.
    GLsizei width, height, depth;
    // Both are 0 for compressed uploads, since glCompressedTexImage2D takes no pixel format or
    // type.
    GLenum format, type;
};
// The hooks are plain functions without a context argument, so their log and the saved function
// table live at file scope. The log survives the recorder that filled it and is emptied when the
// next one is constructed.
std::vector<TexCall> s_TexCalls;
GLESCoreFunctions s_RealGL;

void RecordTexImage2D(GLenum target, GLint level, GLint internal, GLsizei w, GLsizei h, GLint border, GLenum format, GLenum type, const void* data)
{
    // GL declares this parameter as signed here but the tests compare it with GLenum constants, so
    // it is stored unsigned.
    s_TexCalls.push_back({"glTexImage2D", target, level, GLenum(internal), w, h, 1, format, type});
    s_RealGL.TexImage2D(target, level, internal, w, h, border, format, type, data);
}
void RecordCompressedTexImage2D(GLenum target, GLint level, GLenum internal, GLsizei w, GLsizei h, GLint border, GLsizei size, const void* data)
{
    s_TexCalls.push_back({"glCompressedTexImage2D", target, level, internal, w, h, 1, 0, 0});
    s_RealGL.CompressedTexImage2D(target, level, internal, w, h, border, size, data);
}
void RecordTexImage3D(GLenum target, GLint level, GLint internal, GLsizei w, GLsizei h, GLsizei d, GLint border, GLenum format, GLenum type,
                      const void* data)
{
    s_TexCalls.push_back({"glTexImage3D", target, level, GLenum(internal), w, h, d, format, type});
    s_RealGL.TexImage3D(target, level, internal, w, h, d, border, format, type, data);
}
void RecordTexParameteri(GLenum target, GLenum name, GLint value)
{
    // Filter, wrap and other parameters pass through unrecorded, which lets a test count the level
    // limits it expects, such as one per upload.
    if (name == GL_TEXTURE_MAX_LEVEL)
        s_TexCalls.push_back({"maxLevel", target, value, 0, 0, 0, 0, 0, 0});
    s_RealGL.TexParameteri(target, name, value);
}

// Swaps four entries of the global function table for recording hooks during its lifetime. Use one
// at a time: a second one constructed inside the first would save the hooks as the real functions,
// and each hook would then call itself without end.
class TexCallRecorder
{
public:
    TexCallRecorder()
    {
        s_TexCalls.clear();
        // The table has to be copied before the entries below are replaced, because the hooks
        // forward through this copy.
        s_RealGL = gGL;
        gGL.TexImage2D = &RecordTexImage2D;
        gGL.CompressedTexImage2D = &RecordCompressedTexImage2D;
        gGL.TexImage3D = &RecordTexImage3D;
        gGL.TexParameteri = &RecordTexParameteri;
    }
    // Puts back the whole table, not just the four entries, so any other change made to gGL while
    // the recorder lived is undone too.
    ~TexCallRecorder() { gGL = s_RealGL; }
    std::vector<TexCall> Named(const char* name) const
    {
        std::vector<TexCall> out;
        // Matches are copied in call order; tests rely on that when they check the first level,
        // the last level or the face sequence.
        for (const TexCall& call : s_TexCalls)
            if (std::strcmp(call.name, name) == 0)
                out.push_back(call);
        return out;
    }
};

// A decoder standing in for a PVRTC one: texel (x, y) of the 4-pixel-wide buffer becomes
// (40 x, 40 y, 200, 255), so a row read at the wrong width shows.
bool FakePatternDecoder(int, int width, int height, const uint8_t*, int destinationWidth, int destinationHeight, uint8_t* destination)
{
    // A level below 4 x 4 is decoded into a 4 x 4 buffer.
    if (destinationWidth != std::max(4, (width + 3) & ~3) || destinationHeight != std::max(4, (height + 3) & ~3))
        return false;
    // Only the image's own texels are written. For a 2 x 2 level the other twelve pixels of the 4
    // x 4 buffer keep whatever the caller put there.
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
        {
            // The row step is the buffer width, not the image width. In a 2 x 2 level, texel (0,
            // 1) lands at byte (1 * 4 + 0) * 4 = 16; an upload that took rows as 2 pixels wide
            // would look for it at byte 8.
            uint8_t* p = destination + (size_t(y) * destinationWidth + x) * 4;
            p[0] = uint8_t(40 * x);
            p[1] = uint8_t(40 * y);
            p[2] = 200;
            p[3] = 255;
        }
    return true;
}
bool MissingDecoder(int, int, int, const uint8_t*, int, int, uint8_t*)
{
    // Failing without touching the destination lets a test see what the upload does with a level
    // that could not be decoded.
    return false;
}

float SRGBToLinear(float c)
{
    // The standard sRGB decoding curve: linear near black, a power above it. The byte 128 gives
    // 0.502, which becomes about 0.216, or 55 when written back as a byte.
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}
} // namespace

class GLES30Textures : public GLES30DeviceFixture
{
protected:
    void TearDown() override
    {
        // The decoder is set for the whole process, not per device, so a fake left in place would
        // reach later tests. Clearing it here also covers a test that an ASSERT ended early.
        SetGLES3DecompressFunction(nullptr);
        GLES30DeviceFixture::TearDown();
    }

    // The texels of one level of a 2D texture, read back through a framebuffer (RGBA rows,
    // bottom first); empty when the level cannot be attached.
    std::vector<uint8_t> ReadLevel(TextureID texture, int level, int width, int height)
    {
        GLuint framebuffer = 0;
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        // Attaches the GL texture behind the device's ID directly. That way any level can be read
        // exactly, without filtering or the sampler choosing the level.
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, GLuint(uintptr_t(m_Device->GetNativeTexturePointer(texture))), level);
        std::vector<uint8_t> rgba;
        // Formats that GL cannot render to, such as block-compressed ones, leave the framebuffer
        // incomplete and the result empty. Callers therefore check the size before they index into
        // it.
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
        {
            rgba.resize(size_t(width) * size_t(height) * 4);
            // Rows are packed without padding, so texel (x, y) is at (y * width + x) * 4.
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        // The framebuffer was bound by direct GL calls that the device did not see, so its idea of
        // the current state has to be dropped before it draws again.
        m_Device->InvalidateState();
        return rgba;
    }

    // A quad over the whole display through one fixed-function texture stage, with texture
    // coordinates 0..1 (or one constant direction for a cube map), point-sampled.
    std::vector<uint8_t> DrawTextured(TextureID texture, int dimension, const float* direction = nullptr)
    {
        PrepareFlatDrawing();
        // Nearest filtering and clamping give each pixel exactly one texel, without blending
        // across texel or image edges, so the results can be compared with source bytes.
        m_Device->SetTextureParams(texture, dimension, kTexFilterNearest, kTexWrapClamp, 1, false, false);
        Tintforge::PassTextureStage stage;
        TextureCombiners* combiners = m_Device->CreateTextureCombiners(1, &stage, nullptr);
        EXPECT_NE(nullptr, combiners);
        TextureBinding binding;
        binding.textureID = texture.m_ID;
        binding.packed = uint16_t(dimension | 0x100);
        const Vector4f color(0, 0, 0, 0);
        m_Device->SetTextureCombinersThreadable(combiners, &binding, &color);
        // The clear colour comes out as bytes 51, 102, 153, unlike the colours written out in
        // these tests, so a quad that was not drawn does not pass for a sampled texel.
        const float clear[4] = {0.2f, 0.4f, 0.6f, 1.0f};
        m_Device->Clear(kGfxClearAll, clear, 1.0f, 0);
        // Corners are in clip space. Mapping -1..1 to 0..1 with (c + 1) * 0.5 puts texture row 0
        // at the bottom, the same order in which GL takes uploaded rows.
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        m_Device->ImmediateBegin(kPrimitiveQuads);
        for (const float* corner : corners)
        {
            // A cube map is sampled by direction. Giving all four corners the same one makes the
            // whole quad show a single face.
            if (direction != nullptr)
                m_Device->ImmediateTexCoordAll(direction[0], direction[1], direction[2]);
            else
                m_Device->ImmediateTexCoordAll((corner[0] + 1) * 0.5f, (corner[1] + 1) * 0.5f, 0.0f);
            // The vertex comes after its texture coordinate because immediate mode attaches the
            // current coordinate to the vertex that is emitted.
            m_Device->ImmediateVertex(corner[0], corner[1], 0.0f);
        }
        m_Device->ImmediateEnd();
        m_Device->DeleteTextureCombiners(combiners);
        return Capture();
    }

    // The four texels of a 2 x 2 texture as the quad shows them: (0,0), (1,0), (0,1), (1,1).
    static void Quadrants(const std::vector<uint8_t>& image, const uint8_t* out[4])
    {
        // 16 and 48 are the quadrant centres of a 64 x 64 picture, as far as possible from the
        // edges where neighbouring texels meet.
        out[0] = Pixel(image, 16, 16);
        out[1] = Pixel(image, 48, 16);
        out[2] = Pixel(image, 16, 48);
        out[3] = Pixel(image, 48, 48);
    }
    static bool NearBytes(const uint8_t* pixel, const uint8_t* expected, int channels = 4)
    {
        // Allows a difference of 2 per channel for rounding in the sampler and the framebuffer.
        // Passing 3 channels leaves alpha out of the comparison.
        for (int c = 0; c < channels; c++)
            if (std::abs(int(pixel[c]) - int(expected[c])) > 2)
                return false;
        return true;
    }
};

// Uploads the same four colours in four source layouts and expects the same picture from each. The
// recorded internal format shows which path was taken, and the drawn texels show that the channels
// arrived in the right order.
TEST_F(GLES30Textures, UncompressedFormatsSampleTheirTexels)
{
    // Expected RGBA of texels (0,0), (1,0), (0,1), (1,1) for each source.
    const uint8_t kExpected[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
    const uint8_t rgba32[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    const uint8_t rgb24[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    // Alpha comes first in each texel, so red is 255, 255, 0, 0. Uploaded unchanged as RGBA it
    // would show as yellow with zero alpha.
    const uint8_t argb32[16] = {255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255};
    // Five bits of red at the top, six of green and five of blue at the bottom: 0xF800, 0x07E0 and
    // 0x001F are the pure colours. There is no alpha, and GL samples a missing alpha as 1, hence
    // 255 in the expected texels.
    const uint16_t rgb565[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
    struct Case
    {
        const char* name;
        int format;
        const void* data;
        // The exact byte count of a 2 x 2 image: 4 texels of 4, 3, 4 and 2 bytes.
        int size;
        GLenum internalFormat;
    } cases[] = {
        {"RGBA32", kTexFormatRGBA32, rgba32, 16, GL_RGBA8},
        {"RGB24", kTexFormatRGB24, rgb24, 12, GL_RGB8},
        {"ARGB32", kTexFormatARGB32, argb32, 16, GL_RGBA8},
        {"RGB565", kTexFormatRGB565, rgb565, 8, GL_RGB565},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const TextureID texture = m_Device->CreateTextureID();
        ConsoleCapture console;
        TexCallRecorder recorder;
        m_Device->UploadTexture2D(texture, kTexDimension2D, static_cast<const uint8_t*>(c.data), c.size, 2, 2, c.format, 1, 0, 0, 0);
        const std::vector<TexCall> images = recorder.Named("glTexImage2D");
        // Has to be an ASSERT, because the next check indexes images[0].
        ASSERT_EQ(1u, images.size());
        EXPECT_EQ(c.internalFormat, images[0].internalFormat);
        // ARGB32 is the one case here that is reordered on the CPU, and the warning names the
        // source and target format numbers.
        if (c.format == kTexFormatARGB32)
        {
            EXPECT_TRUE(console.Contains("WARNING: no native support for texture format 5, converting to 4!\n")) << console.Text();
        }
        const std::vector<uint8_t> image = DrawTextured(texture, kTexDimension2D);
        const uint8_t* texels[4];
        Quadrants(image, texels);
        for (int t = 0; t < 4; t++)
            EXPECT_TRUE(NearBytes(texels[t], kExpected[t])) << "texel " << t << ": " << int(texels[t][0]) << " " << int(texels[t][1]) << " "
                                                          << int(texels[t][2]) << " " << int(texels[t][3]);
        m_Device->DeleteTexture(texture);
    }
}

// Two identical uploads have to give two warnings, so a change that reports a conversion only once
// per format or per texture fails here.
TEST_F(GLES30Textures, ConversionWarnsOnEveryUpload)
{
    const uint8_t argb32[16] = {};
    const TextureID texture = m_Device->CreateTextureID();
    ConsoleCapture console;
    m_Device->UploadTexture2D(texture, kTexDimension2D, argb32, 16, 2, 2, kTexFormatARGB32, 1, 0, 0, 0);
    m_Device->UploadTexture2D(texture, kTexDimension2D, argb32, 16, 2, 2, kTexFormatARGB32, 1, 0, 0, 0);
    size_t count = 0;
    // Searching on from at + 1 moves past the match just found, so each occurrence counts once.
    for (size_t at = console.Text().find("converting to 4!"); at != std::string::npos; at = console.Text().find("converting to 4!", at + 1))
        count++;
    EXPECT_EQ(2u, count);
    m_Device->DeleteTexture(texture);
}

TEST_F(GLES30Textures, SRGBAskedForOnlyTheFormatsThatHaveIt)
{
    const uint8_t rgb24[12] = {128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128};
    const uint16_t rgb565[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    const TextureID srgb = m_Device->CreateTextureID(), plain = m_Device->CreateTextureID();
    TexCallRecorder recorder;
    // The last argument asks for sRGB sampling. RGB24 has an sRGB counterpart in GL and switches
    // to it.
    m_Device->UploadTexture2D(srgb, kTexDimension2D, rgb24, 12, 2, 2, kTexFormatRGB24, 1, 0, 0, 1);
    // The request is made with 2 here, yet the format stays GL_RGB565: GL has no sRGB form of it,
    // so the texels are sampled as stored.
    m_Device->UploadTexture2D(plain, kTexDimension2D, reinterpret_cast<const uint8_t*>(rgb565), 8, 2, 2, kTexFormatRGB565, 1, 0, 0, 2);
    const std::vector<TexCall> images = recorder.Named("glTexImage2D");
    ASSERT_EQ(2u, images.size());
    EXPECT_EQ(GLenum(GL_SRGB8), images[0].internalFormat);
    EXPECT_EQ(GLenum(GL_RGB565), images[1].internalFormat);
    // The sampler turns the sRGB texel into linear values.
    const std::vector<uint8_t> image = DrawTextured(srgb, kTexDimension2D);
    const float linear = SRGBToLinear(128.0f / 255.0f);
    // Linear 0.216 is expected where the source byte was 128. A texture uploaded as plain RGB8
    // would show 0.502 instead.
    EXPECT_TRUE(Near(Pixel(image, 16, 16), linear, linear, linear, 1.0f)) << int(Pixel(image, 16, 16)[0]);
    m_Device->DeleteTexture(srgb);
    m_Device->DeleteTexture(plain);
}

TEST_F(GLES30Textures, AlphaTextureSamplesItsAlpha)
{
    const uint8_t alpha[4] = {0, 85, 170, 255};
    const TextureID texture = m_Device->CreateTextureID();
    m_Device->UploadTexture2D(texture, kTexDimension2D, alpha, 4, 2, 2, kTexFormatAlpha8, 1, 0, 0, 0);
    const std::vector<uint8_t> image = DrawTextured(texture, kTexDimension2D);
    const uint8_t* texels[4];
    Quadrants(image, texels);
    for (int t = 0; t < 4; t++)
    {
        // Colour is expected to be 0 and only alpha to carry the source byte. The four evenly
        // spaced values 0, 85, 170 and 255 also show a swapped row or column.
        const uint8_t expected[4] = {0, 0, 0, alpha[t]};
        EXPECT_TRUE(NearBytes(texels[t], expected)) << "texel " << t << " alpha " << int(texels[t][3]);
    }
    m_Device->DeleteTexture(texture);
}

TEST_F(GLES30Textures, NativeBlockFormatsSampleWhatTheSoftwareDecoderReads)
{
    // With native support missing, the upload would go through the software decoder and this test
    // would compare the decoder with itself, so it stops instead.
    ASSERT_TRUE(GetGraphicsCaps().supportsTextureFormat[kTexFormatDXT1]);
    ASSERT_TRUE(GetGraphicsCaps().supportsTextureFormat[kTexFormatETC2_RGB]);
    // DXT1: red and blue end points; texels (0,0)..(1,1) take the four palette entries.
    // Row bytes: row 0 takes indices 0 and 1, row 1 indices 2 and 3.
    const uint8_t dxt1Block[8] = {0x00, 0xF8, 0x1F, 0x00, 0x04, 0x0E, 0, 0};
    // ETC2 RGB in individual mode: two sub-blocks of different base colours and tables.
    const uint8_t etc2[8] = {0xA3, 0x5C, 0x1F, 0x64, 0x0F, 0x30, 0xC3, 0x55};
    struct Case
    {
        const char* name;
        int format;
        const uint8_t* block;
        GLenum internalFormat;
    } cases[] = {{"DXT1", kTexFormatDXT1, dxt1Block, 0x83F0}, {"ETC2_RGB", kTexFormatETC2_RGB, etc2, GL_COMPRESSED_RGB8_ETC2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        uint8_t decoded[4 * 4 * 4] = {};
        // Block formats decode in whole 4 x 4 blocks, so the destination is 4 x 4 although the
        // image is 2 x 2.
        ASSERT_TRUE(DecompressTextureImage(c.format, 2, 2, c.block, 4, 4, decoded));
        const TextureID texture = m_Device->CreateTextureID();
        TexCallRecorder recorder;
        // One 8-byte block covers the whole 2 x 2 image. The size stays 2 x 2, so GL stretches
        // only the block's first two rows and columns over the quad.
        m_Device->UploadTexture2D(texture, kTexDimension2D, c.block, 8, 2, 2, c.format, 1, 0, 0, 0);
        const std::vector<TexCall> images = recorder.Named("glCompressedTexImage2D");
        ASSERT_EQ(1u, images.size());
        EXPECT_EQ(c.internalFormat, images[0].internalFormat);
        const std::vector<uint8_t> image = DrawTextured(texture, kTexDimension2D);
        const uint8_t* texels[4];
        Quadrants(image, texels);
        // The decoded rows are 4 pixels of 4 bytes apart, so texel (0, 1) is at byte 16 and texel
        // (1, 1) at byte 20.
        const uint8_t* expected[4] = {decoded, decoded + 4, decoded + 16, decoded + 20};
        for (int t = 0; t < 4; t++)
            EXPECT_TRUE(NearBytes(texels[t], expected[t], 3)) << "texel " << t << ": " << int(texels[t][0]) << " " << int(texels[t][1]) << " "
                                                            << int(texels[t][2]) << " expected " << int(expected[t][0]) << " "
                                                            << int(expected[t][1]) << " " << int(expected[t][2]);
        m_Device->DeleteTexture(texture);
    }
}

TEST_F(GLES30Textures, BlockFormatWithoutGPUSupportGoesThroughTheSoftwareDecoder)
{
    // The upload is expected to consult this flag each time, so clearing it after the device was
    // created is enough to force the decoder.
    GetGraphicsCaps().supportsTextureFormat[kTexFormatDXT1] = false;
    const uint8_t block[8] = {0x00, 0xF8, 0x1F, 0x00, 0x04, 0x0E, 0, 0};
    uint8_t decoded[4 * 4 * 4] = {};
    ASSERT_TRUE(DecompressTextureImage(kTexFormatDXT1, 2, 2, block, 4, 4, decoded));
    const TextureID texture = m_Device->CreateTextureID();
    ConsoleCapture console;
    TexCallRecorder recorder;
    m_Device->UploadTexture2D(texture, kTexDimension2D, block, 8, 2, 2, kTexFormatDXT1, 1, 0, 0, 0);
    EXPECT_TRUE(console.Contains("WARNING: DXT compressed texture format not supported, decompressing!\n")) << console.Text();
    // The data has to reach GL as plain pixels: no compressed call and exactly one glTexImage2D.
    EXPECT_TRUE(recorder.Named("glCompressedTexImage2D").empty());
    ASSERT_EQ(1u, recorder.Named("glTexImage2D").size());
    const std::vector<uint8_t> image = DrawTextured(texture, kTexDimension2D);
    const uint8_t* texels[4];
    Quadrants(image, texels);
    const uint8_t* expected[4] = {decoded, decoded + 4, decoded + 16, decoded + 20};
    for (int t = 0; t < 4; t++)
        EXPECT_TRUE(NearBytes(texels[t], expected[t])) << "texel " << t;
    // Data shorter than the block the decoder would read is not decoded.
    m_Device->UploadTexture2D(texture, kTexDimension2D, block, 4, 2, 2, kTexFormatDXT1, 1, 0, 0, 0);
    // The second upload passes 4 bytes where one DXT1 block needs 8, so it has to report the
    // shortage before the decoder runs.
    EXPECT_TRUE(console.Contains("Texture data ends inside mip level 0")) << console.Text();
    m_Device->DeleteTexture(texture);
}

TEST_F(GLES30Textures, UnsupportedBlockFormatDecodesThroughAFourPixelBuffer)
{
    // The fallback is reached only where the driver lacks PVRTC; a driver that has it would take
    // the native path and never call the fake.
    ASSERT_FALSE(GetGraphicsCaps().supportsTextureFormat[kTexFormatPVRTC_RGB4]);
    // The fake ignores the contents, but the length still has to cover the level or the upload
    // would stop at its size check.
    const std::vector<uint8_t> pvrtc(size_t(CalculateImageSize(2, 2, kTexFormatPVRTC_RGB4)), 0);
    const TextureID texture = m_Device->CreateTextureID();
    SetGLES3DecompressFunction(&FakePatternDecoder);
    {
        ConsoleCapture console;
        TexCallRecorder recorder;
        m_Device->UploadTexture2D(texture, kTexDimension2D, pvrtc.data(), int(pvrtc.size()), 2, 2, kTexFormatPVRTC_RGB4, 1, 0, 0, 0);
        EXPECT_TRUE(console.Contains("WARNING: PVRTC compressed texture format not supported, decompressing!\n")) << console.Text();
        const std::vector<TexCall> images = recorder.Named("glTexImage2D");
        ASSERT_EQ(1u, images.size());
        EXPECT_EQ(GLenum(GL_RGBA8), images[0].internalFormat);
        // GL receives the level's real 2 x 2 size, not the 4 x 4 size of the buffer it was decoded
        // into.
        EXPECT_EQ(2, images[0].width);
        EXPECT_EQ(2, images[0].height);
    }
    // The memory record counts the 4 x 4 decode size, 64 bytes, rather than the 16 bytes of the 2
    // x 2 image given to GL.
    EXPECT_EQ(size_t(CalculateImageSize(4, 4, kTexFormatRGBA32)), GetTextureMemoryGLES3(texture));
    // The second row holds the decoder's second row, not the rest of its first.
    std::vector<uint8_t> image = DrawTextured(texture, kTexDimension2D);
    const uint8_t* texels[4];
    Quadrants(image, texels);
    const uint8_t expected[4][4] = {{0, 0, 200, 255}, {40, 0, 200, 255}, {0, 40, 200, 255}, {40, 40, 200, 255}};
    for (int t = 0; t < 4; t++)
        EXPECT_TRUE(NearBytes(texels[t], expected[t])) << "texel " << t << ": " << int(texels[t][0]) << " " << int(texels[t][1]);

    // Without a decoder each level reports and uploads zeros.
    SetGLES3DecompressFunction(&MissingDecoder);
    // A fresh capture, opened after the first one has closed, so the failure message can only come
    // from the upload below.
    ConsoleCapture console;
    m_Device->UploadTexture2D(texture, kTexDimension2D, pvrtc.data(), int(pvrtc.size()), 2, 2, kTexFormatPVRTC_RGB4, 1, 0, 0, 0);
    EXPECT_TRUE(console.Contains("Decompressing level 0 failed!")) << console.Text();
    image = DrawTextured(texture, kTexDimension2D);
    const uint8_t zero[4] = {0, 0, 0, 0};
    // Texel (1, 1) held 40, 40, 200 after the previous upload, so zeros here show that the failed
    // level did replace it. Alpha is not compared.
    EXPECT_TRUE(NearBytes(Pixel(image, 48, 48), zero, 3));
    m_Device->DeleteTexture(texture);
}

TEST_F(GLES30Textures, SkippedLevelsAndTheMaximumLevel)
{
    // 256 halves eight times to reach 1, which makes nine levels.
    const int fullSize = int(CalculateMipMapsSize(256, 256, kTexFormatRGBA32, 9));
    const std::vector<uint8_t> data(size_t(fullSize), 0x7F);
    struct Case
    {
        int skip;
        int levelsWritten;
        // Skipping 2 of 9 levels leaves 7 and starts at 256 / 4 = 64. A skip of 9 or 40 is held to
        // the last level, so 1 x 1 is still uploaded, and a negative skip counts as 0.
        int firstWidth;
    } cases[] = {{2, 7, 64}, {0, 9, 256}, {9, 1, 1}, {40, 1, 1}, {-3, 9, 256}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.skip);
        const TextureID texture = m_Device->CreateTextureID();
        TexCallRecorder recorder;
        m_Device->UploadTexture2D(texture, kTexDimension2D, data.data(), fullSize, 256, 256, kTexFormatRGBA32, 9, 0, c.skip, 0);
        const std::vector<TexCall> images = recorder.Named("glTexImage2D");
        ASSERT_EQ(size_t(c.levelsWritten), images.size());
        EXPECT_EQ(c.firstWidth, images[0].width);
        // The first level that is kept becomes GL level 0. GL numbering starts again after the
        // skip, so sampling needs no base level.
        EXPECT_EQ(0, images[0].level);
        EXPECT_EQ(1, images.back().width);
        const std::vector<TexCall> maxLevel = recorder.Named("maxLevel");
        ASSERT_EQ(1u, maxLevel.size());
        // The limit is the index of the last written level. With a skip of 2 that is 6; left at
        // GL's default of 1000 a chain is complete only if it reaches 1 x 1.
        EXPECT_EQ(c.levelsWritten - 1, maxLevel[0].level);
        // Only the written levels are counted: with a skip of 9 the record is the 4 bytes of the 1
        // x 1 level.
        EXPECT_EQ(size_t(CalculateMipMapsSize(c.firstWidth, c.firstWidth, kTexFormatRGBA32, c.levelsWritten)), GetTextureMemoryGLES3(texture));
        m_Device->DeleteTexture(texture);
    }
}

TEST_F(GLES30Textures, DataShorterThanItsLevelsIsNeverReadPastItsEnd)
{
    // 4 x 4 RGBA32 with three levels needs 64 + 16 + 4 bytes; 70 hold only the first level.
    const std::vector<uint8_t> shortData(70, 0x40);
    const TextureID texture = m_Device->CreateTextureID();
    {
        ConsoleCapture console;
        TexCallRecorder recorder;
        m_Device->UploadTexture2D(texture, kTexDimension2D, shortData.data(), int(shortData.size()), 4, 4, kTexFormatRGBA32, 3, 0, 0, 0);
        // Level 0 ends at byte 64 and level 1 would end at byte 80, past the 70 that are there.
        EXPECT_TRUE(console.Contains("Texture data ends inside mip level 1")) << console.Text();
        EXPECT_EQ(1u, recorder.Named("glTexImage2D").size());
        ASSERT_EQ(1u, recorder.Named("maxLevel").size());
        // The maximum level falls from the requested 2 to 0. Without that the texture would be
        // incomplete under a mipmap filter, because levels 1 and 2 were never given to GL.
        EXPECT_EQ(0, recorder.Named("maxLevel")[0].level);
    }
    // Skipped levels beyond the data, a cube face shorter than its levels, a short 3D level
    // and a sub-rectangle larger than its data: refused, nothing read.
    struct Case
    {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; the device,
        // texture and data come in as arguments.
        void (*upload)(GfxDeviceGLES30& device, TextureID texture, const std::vector<uint8_t>& data);
        const char* message;
    } cases[] = {
        {"skipped",
         [](GfxDeviceGLES30& d, TextureID t, const std::vector<uint8_t>& data) {
             // The two skipped levels take 256 + 64 = 320 bytes, so the first wanted level starts
             // beyond the 70 available. The message counts levels after the skip, hence level 0.
             d.UploadTexture2D(t, kTexDimension2D, data.data(), int(data.size()), 8, 8, kTexFormatRGBA32, 4, 0, 2, 0);
         },
         "Texture data ends inside mip level 0"},
        {"cube",
         [](GfxDeviceGLES30& d, TextureID t, const std::vector<uint8_t>& data) {
             // Six faces of 10 bytes fit into 70, so the face check passes, but a 2 x 2 RGBA32
             // face needs 16 bytes and the level check refuses it.
             d.UploadTextureCube(t, data.data(), int(data.size()), 10, 2, kTexFormatRGBA32, 1, 0, 0);
         },
         "Texture data ends inside mip level 0"},
        {"cube faces",
         [](GfxDeviceGLES30& d, TextureID t, const std::vector<uint8_t>& data) {
             // Here each face is long enough, but six of them need 96 bytes, so the check on the
             // whole data answers first.
             d.UploadTextureCube(t, data.data(), int(data.size()), 16, 2, kTexFormatRGBA32, 1, 0, 0);
         },
         "does not hold six faces"},
        {"3D",
         [](GfxDeviceGLES30& d, TextureID t, const std::vector<uint8_t>& data) {
             // The whole volume counts as one level: 4 x 4 x 2 texels of 4 bytes are 128 bytes.
             d.UploadTexture3D(t, data.data(), int(data.size()), 4, 4, 2, kTexFormatRGBA32, 1, 0);
         },
         "Texture data ends inside mip level 0"},
        {"sub-rectangle",
         [](GfxDeviceGLES30& d, TextureID t, const std::vector<uint8_t>& data) {
             // An 8 x 8 region of RGBA32 needs 256 bytes.
             d.UploadTextureSubData2D(t, data.data(), int(data.size()), 0, 0, 0, 8, 8, kTexFormatRGBA32, 0);
         },
         "is shorter than its 8 x 8 region"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ConsoleCapture console;
        TexCallRecorder recorder;
        c.upload(*m_Device, texture, shortData);
        EXPECT_TRUE(console.Contains(c.message)) << console.Text();
        EXPECT_TRUE(recorder.Named("glTexImage2D").empty());
        EXPECT_TRUE(recorder.Named("glTexImage3D").empty());
    }
    m_Device->DeleteTexture(texture);
}

TEST_F(GLES30Textures, FormatsWithoutARowAndCompressed3DAreRefused)
{
    // Far more bytes than a 2 x 2 image needs in these formats, so the refusal comes from the
    // format and not from the length.
    const std::vector<uint8_t> data(4096, 0);
    const TextureID texture = m_Device->CreateTextureID();
    // Two real formats without an upload row, then numbers at and beyond the ends of the table.
    // The negative one matters because the format is used to look up a row.
    for (int format : {int(kTexFormatARGBFloat), int(kTexFormatRGBAHalf), 0, 60, -1})
    {
        SCOPED_TRACE(format);
        ConsoleCapture console;
        GLCallRecorder calls;
        m_Device->UploadTexture2D(texture, kTexDimension2D, data.data(), int(data.size()), 2, 2, format, 1, 0, 0, 0);
        EXPECT_TRUE(console.Contains("has no OpenGL ES 3.0 upload")) << console.Text();
        EXPECT_EQ(0, calls.Count("glTexImage2D"));
    }
    ConsoleCapture console;
    TexCallRecorder recorder;
    m_Device->UploadTexture3D(texture, data.data(), int(data.size()), 4, 4, 4, kTexFormatDXT1, 1, 0);
    // Volumes have no compressed path, so DXT1 is turned down even though the 2D upload accepts
    // it.
    EXPECT_TRUE(console.Contains("Compressed 3D textures are not supported!")) << console.Text();
    EXPECT_TRUE(recorder.Named("glTexImage3D").empty());
    m_Device->DeleteTexture(texture);
}

TEST_F(GLES30Textures, CubeFacesInOrderShowTheirColours)
{
    const uint8_t kFaceColors[6][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}};
    // Two levels per face: 2 x 2 and 1 x 1, the face colour in both.
    const int faceBytes = 16 + 4;
    // Faces are stored one after the other, 20 bytes each with all their levels, 120 bytes in
    // total.
    std::vector<uint8_t> data(size_t(faceBytes) * 6);
    // Five texels per face: four for the 2 x 2 level and one for the 1 x 1 level behind it.
    for (int face = 0; face < 6; face++)
        for (int texel = 0; texel < 5; texel++)
            std::memcpy(&data[size_t(face) * faceBytes + texel * 4], kFaceColors[face], 4);
    const TextureID texture = m_Device->CreateTextureID();
    TexCallRecorder recorder;
    m_Device->UploadTextureCube(texture, data.data(), int(data.size()), faceBytes, 2, kTexFormatRGBA32, 2, 0, 0);
    const std::vector<TexCall> images = recorder.Named("glTexImage2D");
    ASSERT_EQ(12u, images.size());
    for (int i = 0; i < 12; i++)
    {
        // GL numbers the six face targets consecutively from positive X. All levels of a face come
        // before the next face, so call 5 is face 2, level 1.
        EXPECT_EQ(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i / 2), images[i].target);
        EXPECT_EQ(i % 2, images[i].level);
    }
    // The level limit belongs to the cube map as a whole, so it is set once on the cube target and
    // not for each face.
    ASSERT_EQ(1u, recorder.Named("maxLevel").size());
    EXPECT_EQ(GLenum(GL_TEXTURE_CUBE_MAP), recorder.Named("maxLevel")[0].target);
    EXPECT_EQ(1, recorder.Named("maxLevel")[0].level);
    EXPECT_EQ(size_t(data.size()), GetTextureMemoryGLES3(texture));
    // The directions follow the order of the GL face targets, +X, -X, +Y, -Y, +Z, -Z, so the face
    // index picks both the direction and the colour.
    const float directions[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int face = 0; face < 6; face++)
    {
        SCOPED_TRACE(face);
        const std::vector<uint8_t> image = DrawTextured(texture, kTexDimensionCube, directions[face]);
        EXPECT_TRUE(NearBytes(Pixel(image, 32, 32), kFaceColors[face])) << int(Pixel(image, 32, 32)[0]) << " " << int(Pixel(image, 32, 32)[1]);
    }
    m_Device->DeleteTexture(texture);
}

TEST_F(GLES30Textures, VolumeTextureHoldsEverySliceConverted)
{
    // Volume textures are core in OpenGL ES 3.0: the device offers them.
    EXPECT_TRUE(GetGraphicsCaps().supports3DTextures);
    // Two ARGB32 slices of 2 x 2: slice 0 red, slice 1 blue (alpha first in the source).
    std::vector<uint8_t> data(32);
    // Each slice is 16 bytes, so slice 1 starts at byte 16. One colour per slice makes the result
    // independent of position within the slice.
    for (int texel = 0; texel < 4; texel++)
    {
        const uint8_t red[4] = {255, 255, 0, 0}, blue[4] = {255, 0, 0, 255};
        std::memcpy(&data[size_t(texel) * 4], red, 4);
        std::memcpy(&data[16 + size_t(texel) * 4], blue, 4);
    }
    const TextureID texture = m_Device->CreateTextureID();
    ConsoleCapture console;
    TexCallRecorder recorder;
    m_Device->UploadTexture3D(texture, data.data(), int(data.size()), 2, 2, 2, kTexFormatARGB32, 1, 0);
    EXPECT_TRUE(console.Contains("converting to 4!")) << console.Text();
    const std::vector<TexCall> images = recorder.Named("glTexImage3D");
    // A single glTexImage3D carries both slices; its depth of 2 is checked below.
    ASSERT_EQ(1u, images.size());
    EXPECT_EQ(GLenum(GL_RGBA8), images[0].internalFormat);
    EXPECT_EQ(2, images[0].depth);
    EXPECT_EQ(size_t(32), GetTextureMemoryGLES3(texture));

    // The fixed-function path has no volume sampler: a plain program reads each slice.
    std::string log;
    // The vertex shader makes one triangle from gl_VertexID that covers the whole display, so no
    // vertex buffer is needed. The slice uniform is the third texture coordinate.
    const unsigned program = LinkTestProgram(
        "#version 300 es\nvoid main() { vec2 p[3] = vec2[3](vec2(-1,-1), vec2(3,-1), vec2(-1,3)); gl_Position = vec4(p[gl_VertexID], 0, 1); }\n",
        "#version 300 es\nprecision mediump float; precision mediump sampler3D;\nuniform sampler3D volume; uniform float slice;\n"
        "out vec4 color;\nvoid main() { color = texture(volume, vec3(0.5, 0.5, slice)); }\n",
        &log);
    ASSERT_NE(0u, program) << log;
    glUseProgram(program);
    glActiveTexture(GL_TEXTURE0);
    // The device's own sampling settings, the third coordinate clamped as the other two.
    m_Device->SetTextureParams(texture, kTexDimension3D, kTexFilterNearest, kTexWrapClamp, 1, false, false);
    // Bound by hand on unit 0, the active unit, because the sampler uniform below is set to 0.
    glBindTexture(GL_TEXTURE_3D, GLuint(uintptr_t(m_Device->GetNativeTexturePointer(texture))));
    // 0 is not a wrap mode, so a query that wrote nothing fails the comparison.
    GLint wrap[3] = {0, 0, 0};
    glGetTexParameteriv(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, &wrap[0]);
    glGetTexParameteriv(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, &wrap[1]);
    glGetTexParameteriv(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, &wrap[2]);
    for (GLint mode : wrap)
        EXPECT_EQ(GL_CLAMP_TO_EDGE, mode);
    // glUniform1i acts on the program in use, so it has to follow glUseProgram.
    glUniform1i(glGetUniformLocation(program, "volume"), 0);
    // Slice centres of a volume two deep: (0 + 0.5) / 2 and (1 + 0.5) / 2. Nearest filtering then
    // picks one slice without doubt.
    const float slices[2] = {0.25f, 0.75f};
    const uint8_t expected[2][4] = {{255, 0, 0, 255}, {0, 0, 255, 255}};
    for (int s = 0; s < 2; s++)
    {
        glUniform1f(glGetUniformLocation(program, "slice"), slices[s]);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        uint8_t pixel[4];
        ReadPixel(32, 32, pixel);
        EXPECT_TRUE(NearBytes(pixel, expected[s])) << "slice " << s << ": " << int(pixel[0]) << " " << int(pixel[2]);
    }
    glDeleteProgram(program);
    // The program, unit and texture were set by direct GL calls, so the device has to forget its
    // tracked state before it is used again.
    m_Device->InvalidateState();
    m_Device->DeleteTexture(texture);
}

TEST_F(GLES30Textures, MemoryRecordFollowsEachUploadAndDelete)
{
    // The count is compared with this starting value because the device and other textures may
    // already have records.
    const size_t before = GetMemoryManager().GetExternalAllocationCount();
    const std::vector<uint8_t> data(256, 0);
    const TextureID texture = m_Device->CreateTextureID();
    m_Device->UploadTexture2D(texture, kTexDimension2D, data.data(), 16, 2, 2, kTexFormatRGBA32, 1, 0, 0, 0);
    EXPECT_EQ(16u, GetTextureMemoryGLES3(texture));
    EXPECT_EQ(before + 1, GetMemoryManager().GetExternalAllocationCount());
    m_Device->UploadTexture2D(texture, kTexDimension2D, data.data(), int(data.size()), 8, 8, kTexFormatRGBA32, 1, 0, 0, 0);
    EXPECT_EQ(256u, GetTextureMemoryGLES3(texture));
    // Uploading again to the same texture replaces its record, so the size changes from 16 to 256
    // while the number of records stays the same.
    EXPECT_EQ(before + 1, GetMemoryManager().GetExternalAllocationCount());
    // A converted upload counts the bytes GL holds.
    m_Device->UploadTexture2D(texture, kTexDimension2D, data.data(), 48, 4, 4, kTexFormatBGR24, 1, 0, 0, 0);
    // 4 x 4 BGR24 converts to a three-byte format, so 48 bytes are recorded; a four-byte target
    // would give 64.
    EXPECT_EQ(48u, GetTextureMemoryGLES3(texture));
    m_Device->DeleteTexture(texture);
    EXPECT_EQ(0u, GetTextureMemoryGLES3(texture));
    // Deleting the texture removes the record itself and does not merely set its size to 0.
    EXPECT_EQ(before, GetMemoryManager().GetExternalAllocationCount());
}

TEST_F(GLES30Textures, SubDataUpdatesARegionThroughEachPath)
{
    const uint8_t base[16] = {};
    const TextureID texture = m_Device->CreateTextureID();
    m_Device->UploadTexture2D(texture, kTexDimension2D, base, 16, 2, 2, kTexFormatRGBA32, 1, 0, 0, 0);
    // The top-right texel becomes green through a conversion from ARGB32.
    const uint8_t argb[4] = {255, 0, 255, 0};
    ConsoleCapture console;
    // The arguments after the size are level 0, position (1, 1) and a 1 x 1 region, so one texel
    // changes.
    m_Device->UploadTextureSubData2D(texture, argb, 4, 0, 1, 1, 1, 1, kTexFormatARGB32, 0);
    EXPECT_TRUE(console.Contains("converting to 4!"));
    std::vector<uint8_t> image = DrawTextured(texture, kTexDimension2D);
    const uint8_t green[4] = {0, 255, 0, 255}, black[4] = {0, 0, 0, 0};
    EXPECT_TRUE(NearBytes(Pixel(image, 48, 48), green));
    // Texel (0, 0) has to keep its zeros, alpha included, which shows that the update stayed
    // within its region.
    EXPECT_TRUE(NearBytes(Pixel(image, 16, 16), black));
    // A decompressed region is repacked from the decoder's 4 x 4 buffer to its own width.
    SetGLES3DecompressFunction(&FakePatternDecoder);
    const std::vector<uint8_t> pvrtc(size_t(CalculateImageSize(2, 2, kTexFormatPVRTC_RGB4)), 0);
    // This update covers the whole texture and overwrites the green texel, so the check below
    // cannot pass on old contents.
    m_Device->UploadTextureSubData2D(texture, pvrtc.data(), int(pvrtc.size()), 0, 0, 0, 2, 2, kTexFormatPVRTC_RGB4, 0);
    image = DrawTextured(texture, kTexDimension2D);
    // Texel (1, 1) of the pattern: x = 1 gives red 40 and y = 1 gives green 40. Rows that were not
    // repacked would put an unwritten pixel of the buffer here.
    const uint8_t secondRow[4] = {40, 40, 200, 255};
    EXPECT_TRUE(NearBytes(Pixel(image, 48, 48), secondRow)) << int(Pixel(image, 48, 48)[0]) << " " << int(Pixel(image, 48, 48)[1]);
    // Without a decoder the region reports its message.
    SetGLES3DecompressFunction(&MissingDecoder);
    m_Device->UploadTextureSubData2D(texture, pvrtc.data(), int(pvrtc.size()), 0, 0, 0, 2, 2, kTexFormatPVRTC_RGB4, 0);
    EXPECT_TRUE(console.Contains("Decompressing texture data failed!")) << console.Text();
    m_Device->DeleteTexture(texture);
}

TEST_F(GLES30Textures, LargeConvertedLevelKeepsEveryTexel)
{
    // Wide enough to be converted in several bands, with a pixel count no vector step divides.
    const int width = 301, height = 260;
    std::vector<uint8_t> argb(size_t(width) * height * 4);
    // i * 31 alone repeats every 256 bytes. The i / 7 term breaks that period, so a band written
    // at the wrong offset is unlikely to match by chance.
    for (size_t i = 0; i < argb.size(); i++)
        argb[i] = uint8_t(i * 31 + i / 7);
    const TextureID texture = m_Device->CreateTextureID();
    {
        // Swallows the conversion warning, which other tests check.
        ConsoleCapture quiet;
        m_Device->UploadTexture2D(texture, kTexDimension2D, argb.data(), int(argb.size()), width, height, kTexFormatARGB32, 1, 0, 0, 0);
    }
    const std::vector<uint8_t> rgba = ReadLevel(texture, 0, width, height);
    // ReadLevel() returns nothing when the texture cannot be attached, so the sizes must agree
    // before the loop indexes both arrays.
    ASSERT_EQ(argb.size(), rgba.size());
    size_t mismatches = 0;
    // Output channel c comes from source byte (c + 1) % 4: red from byte 1, green from 2, blue
    // from 3 and alpha from 0. Differences are summed so that a broken conversion gives one
    // failure, not thousands. The comparison is exact because nothing is filtered.
    for (size_t p = 0; p < argb.size() / 4; p++)
        for (int c = 0; c < 4; c++)
            mismatches += rgba[p * 4 + c] != argb[p * 4 + (c + 1) % 4];
    EXPECT_EQ(0u, mismatches);
    m_Device->DeleteTexture(texture);
}

// A wide screen's shot with its mip levels: each smaller level's band of rows holds more bytes
// than the first level's (1136 pixels: 28 rows of 4,544 bytes; 568: 57 rows of 2,272), and
// every level is converted whole, its last texel included.
TEST_F(GLES30Textures, ConvertedMipLevelsFitTheirBands)
{
    const int width = 1136, height = 640;
    size_t total = 0;
    int levels = 0;
    // Adds up the bytes and counts the levels in the same pass, so the data length and the level
    // count agree. For 1136 x 640 this gives ten levels, the last one 2 x 1. Each side is held at
    // 1 or more, as the shorter one gets there first.
    for (int w = width, h = height; levels == 0 || w > 1 || h > 1; w = std::max(w / 2, 1), h = std::max(h / 2, 1), ++levels)
        total += size_t(w) * size_t(h) * 4;
    std::vector<uint8_t> argb(total);
    for (size_t i = 0; i < argb.size(); i++)
        argb[i] = uint8_t(i * 13 + i / 5);
    const TextureID texture = m_Device->CreateTextureID();
    {
        ConsoleCapture quiet;
        m_Device->UploadTexture2D(texture, kTexDimension2D, argb.data(), int(argb.size()), width, height, kTexFormatARGB32, levels, 0, 0, 0);
        // The data is exactly as long as its levels, so a level size computed differently by the
        // upload would show up as a shortage here.
        EXPECT_FALSE(quiet.Contains("ends inside")) << quiet.Text();
    }
    // Level 1 starts right behind level 0, at 1136 * 640 * 4 = 2,908,160 bytes.
    const size_t second = size_t(width) * size_t(height) * 4;
    const int w1 = width / 2, h1 = height / 2;
    // Level 1, 568 x 320, is read because its band of rows is larger than that of level 0. A
    // buffer sized for the first level alone would not hold it.
    const std::vector<uint8_t> rgba = ReadLevel(texture, 1, w1, h1);
    ASSERT_EQ(size_t(w1) * size_t(h1) * 4, rgba.size());
    size_t mismatches = 0;
    for (size_t p = 0; p < rgba.size() / 4; p++)
        for (int c = 0; c < 4; c++)
            mismatches += rgba[p * 4 + c] != argb[second + p * 4 + (c + 1) % 4];
    EXPECT_EQ(0u, mismatches);
    m_Device->DeleteTexture(texture);
}

// Unit 0 already holds the texture while another unit is active: its sampling settings still
// reach it and leave the active unit's texture alone.
TEST_F(GLES30Textures, SamplingSettingsReachTheirTextureWhileAnotherUnitIsActive)
{
    const uint8_t texels[16] = {};
    const TextureID first = m_Device->CreateTextureID();
    const TextureID second = m_Device->CreateTextureID();
    m_Device->UploadTexture2D(first, kTexDimension2D, texels, 16, 2, 2, kTexFormatRGBA32, 1, 0, 0, 0);
    m_Device->UploadTexture2D(second, kTexDimension2D, texels, 16, 2, 2, kTexFormatRGBA32, 1, 0, 0, 0);
    // Both textures start out clamped, so a later change to repeat shows which of them the call
    // reached.
    m_Device->SetTextureParams(first, kTexDimension2D, kTexFilterNearest, kTexWrapClamp, 1, false, false);
    m_Device->SetTextureParams(second, kTexDimension2D, kTexFilterNearest, kTexWrapClamp, 1, false, false);
    m_Device->SetTexture(kShaderFragment, 0, 0, first, kTexDimension2D, 0.0f);
    // Binding the second texture last leaves unit 2 active while unit 0 still holds the first.
    m_Device->SetTexture(kShaderFragment, 2, 2, second, kTexDimension2D, 0.0f);
    // glTexParameteri acts on the active unit's texture. If the device found the first texture
    // already bound and did not switch units, these settings would land on the second.
    m_Device->SetTextureParams(first, kTexDimension2D, kTexFilterBilinear, kTexWrapRepeat, 1, false, false);

    const auto wrapOf = [&](TextureID texture) {
        // Unit 5 is not used by this test, so reading the wrap mode there leaves the bindings on
        // units 0 and 2 alone.
        glActiveTexture(GL_TEXTURE5);
        glBindTexture(GL_TEXTURE_2D, GLuint(uintptr_t(m_Device->GetNativeTexturePointer(texture))));
        GLint wrap = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
        glBindTexture(GL_TEXTURE_2D, 0);
        return wrap;
    };
    EXPECT_EQ(GL_REPEAT, wrapOf(first));
    // The second half of the check: the texture on the active unit must still be clamped.
    EXPECT_EQ(GL_CLAMP_TO_EDGE, wrapOf(second));
    // The lambda changed the active unit and its binding through GL directly, so the device's
    // tracked state no longer holds.
    m_Device->InvalidateState();
    m_Device->DeleteTexture(first);
    m_Device->DeleteTexture(second);
}
