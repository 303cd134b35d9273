/*
 * Tests how the device turns texture data into GL calls. The fixture swaps two entries of the gGL
 * table for recorders that log their arguments and then call the real function, so a test can
 * upload through the device and check the levels, sizes, formats and bytes that reached GL. The
 * logs are file-level vectors: SetUp empties them, and a test that uploads more than once clears
 * them in between. Image hooks let some tests put their own decoder in place, and TearDown puts
 * back the default hooks and the real entries.
 */
#include <GLES3/gl3.h>
#include <GLES2/gl2ext.h>
#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/GLES20/GLES2Extensions.h"
#include "Runtime/GfxDevice/GLES20/TextureUploadGLES20.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "tests/Runtime/GfxDevice/GLES20/GLES2DeviceFixture.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
// One TexImage2D call. firstBytes is a copy of the level's pixels, since the caller's buffer need
// not outlive the call; it stays empty unless the upload was GL_RGBA with unsigned bytes and had
// pixels.
struct RecordedTexImage
{
    GLenum target;
    GLint level;
    GLint internalFormat;
    GLsizei width, height;
    GLenum format, type;
    std::vector<uint8_t> firstBytes;
};
std::vector<RecordedTexImage> s_TexImages;
// Pairs of parameter name and value, in call order; the texture target is not kept.
std::vector<std::pair<GLenum, GLint>> s_TexParameters;
// The real entries, saved by SetUp for the recorders to forward to and for TearDown to put back.
decltype(gGL.TexImage2D) s_RealTexImage2D = nullptr;
decltype(gGL.TexParameteri) s_RealTexParameteri = nullptr;

void RecordingTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border, GLenum format, GLenum type,
                         const void* pixels)
{
    RecordedTexImage r{target, level, internalFormat, width, height, format, type, {}};
    // The length below holds for four bytes a pixel: a 2 x 2 level copies 16. A smaller format
    // would be read past its end, so other formats record no bytes.
    if (pixels != nullptr && type == GL_UNSIGNED_BYTE && format == GL_RGBA)
    {
        const uint8_t* p = static_cast<const uint8_t*>(pixels);
        r.firstBytes.assign(p, p + size_t(width) * size_t(height) * 4);
    }
    s_TexImages.push_back(r);
    // Forwarded after recording, so the texture really is defined in GL and later calls on it
    // behave as usual.
    s_RealTexImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
}

void RecordingTexParameteri(GLenum target, GLenum name, GLint value)
{
    s_TexParameters.emplace_back(name, value);
    s_RealTexParameteri(target, name, value);
}

// A decoder that fills its 4 x 4 (or larger) output with the pixel index in red.
bool FakeDecoder(const uint8_t*, int, int width, int height, uint8_t* out)
{
    // Block decoders write whole 4 x 4 blocks, so a 2 x 2 level still yields 16 pixels in rows of
    // four. Its second row therefore starts at index 4, which the repacking test relies on.
    const int w = std::max(width, 4), h = std::max(height, 4);
    for (int i = 0; i < w * h; i++)
    {
        out[i * 4 + 0] = uint8_t(i);
        out[i * 4 + 1] = 7;
        out[i * 4 + 2] = 9;
        out[i * 4 + 3] = 255;
    }
    return true;
}
int s_Finishes = 0;
// Not handled by the fixture: the one test that counts finishes installs CountingFinish and
// restores the real entry itself.
decltype(gGL.Finish) s_RealFinish = nullptr;
void CountingFinish()
{
    s_Finishes++;
    s_RealFinish();
}
} // namespace

class GLES2TextureUpload : public GLES2DeviceFixture
{
protected:
    void SetUp() override
    {
        GLES2DeviceFixture::SetUp();
        s_TexImages.clear();
        s_TexParameters.clear();
        // The real entries have to be saved before they are replaced; the other way round each
        // recorder would forward to itself without end.
        s_RealTexImage2D = gGL.TexImage2D;
        s_RealTexParameteri = gGL.TexParameteri;
        gGL.TexImage2D = &RecordingTexImage2D;
        gGL.TexParameteri = &RecordingTexParameteri;
        m_Texture = m_Device->CreateTextureID();
    }
    void TearDown() override
    {
        gGL.TexImage2D = s_RealTexImage2D;
        gGL.TexParameteri = s_RealTexParameteri;
        // Default hooks again, so a test's fake or failing decoder does not carry over into the
        // next test.
        SetGLES2ImageHooks(GLES2ImageHooks());
        // The pointer is null when the set-up failed before it had a device.
        if (m_Device != nullptr)
            m_Device->DeleteTexture(m_Texture);
        GLES2DeviceFixture::TearDown();
    }
    TextureID m_Texture;
};

TEST_F(GLES2TextureUpload, OversizeLevelsMoveUpAndTheMaximumLevelFollows)
{
    // Half the width of the texture below, so its level 0 is too large and has to be dropped.
    GetGraphicsCaps().maxTextureSize = 1024;
    // Twelve levels are the full chain of 2048: 2048, 1024 and so on down to 1.
    const uint32_t bytes = CalculateMipMapsSize(2048, 2048, kTexFormatRGBA32, 12);
    std::vector<uint8_t> data(bytes, 0x80);
    m_Device->UploadTexture2D(m_Texture, kTexDimension2D, data.data(), int(bytes), 2048, 2048, kTexFormatRGBA32, 12, 0, 0, 0);
    // Twelve levels less the oversize one leaves eleven: 1024 becomes GL level 0 and the 1 x 1
    // level becomes level 10.
    ASSERT_EQ(11u, s_TexImages.size());
    EXPECT_EQ(0, s_TexImages.front().level);
    EXPECT_EQ(1024, s_TexImages.front().width);
    EXPECT_EQ(10, s_TexImages.back().level);
    EXPECT_EQ(1, s_TexImages.back().width);
    ASSERT_FALSE(s_TexParameters.empty());
    // The maximum level must match the moved levels. Had it stayed at 11, the texture would name a
    // level that was not uploaded and be incomplete for mipmapped sampling.
    EXPECT_EQ(std::make_pair(GLenum(GL_TEXTURE_MAX_LEVEL_APPLE), GLint(10)), s_TexParameters.back());
}

TEST_F(GLES2TextureUpload, SkippedLevelsAndDataSize)
{
    const uint32_t bytes = CalculateMipMapsSize(16, 16, kTexFormatRGBA32, 3);
    std::vector<uint8_t> data(bytes, 0x40);
    // Three levels of 16, 8 and 4 pixels with the first two skipped: the 4 x 4 level is the one
    // left, and it is uploaded as level 0 with a maximum level of 0.
    m_Device->UploadTexture2D(m_Texture, kTexDimension2D, data.data(), int(bytes), 16, 16, kTexFormatRGBA32, 3, 0, 2, 0);
    ASSERT_EQ(1u, s_TexImages.size());
    EXPECT_EQ(0, s_TexImages[0].level);
    EXPECT_EQ(4, s_TexImages[0].width);
    EXPECT_EQ(std::make_pair(GLenum(GL_TEXTURE_MAX_LEVEL_APPLE), GLint(0)), s_TexParameters.back());
    // Data that ends inside level 1: level 0 only, with an error, never a read past the end.
    s_TexImages.clear();
    ConsoleCapture console;
    // 1,034 bytes: level 0 takes 1,024 of them, and the 10 left over are short of the 256 that
    // level 1 needs.
    m_Device->UploadTexture2D(m_Texture, kTexDimension2D, data.data(), 16 * 16 * 4 + 10, 16, 16, kTexFormatRGBA32, 3, 0, 0, 0);
    EXPECT_EQ(1u, s_TexImages.size());
    EXPECT_TRUE(console.Contains("ends inside mip level 1"));
    // Negative sizes are refused before anything is read.
    s_TexImages.clear();
    // In turn a negative byte count, a negative width and a negative size for one cube face. The
    // single check after the three calls covers them together.
    m_Device->UploadTexture2D(m_Texture, kTexDimension2D, data.data(), -1, 16, 16, kTexFormatRGBA32, 1, 0, 0, 0);
    m_Device->UploadTexture2D(m_Texture, kTexDimension2D, data.data(), int(bytes), -16, 16, kTexFormatRGBA32, 1, 0, 0, 0);
    m_Device->UploadTextureCube(m_Texture, data.data(), int(bytes), -4, 4, kTexFormatRGBA32, 1, 0, 0);
    EXPECT_TRUE(s_TexImages.empty());
    EXPECT_TRUE(console.Contains("refused"));
}

TEST_F(GLES2TextureUpload, FormatsAndColourSpaces)
{
    // Internal format and pixel format are checked apart because they can differ: BGRA data is
    // stored as GL_RGBA, while the sRGB extension wants GL_SRGB_EXT in both places.
    const struct
    {
        int format;
        int colorSpace;
        GLint internalFormat;
        GLenum glFormat;
    } cases[] = {
        {kTexFormatBGRA32, 0, GL_RGBA, GL_BGRA_EXT},
        {kTexFormatRGB24, 1, GLint(GL_SRGB_EXT), GL_SRGB_EXT},
        {kTexFormatRGBA32, 0, GL_RGBA, GL_RGBA},
        {kTexFormatARGB32, 0, GL_RGBA, GL_RGBA}, // converted to RGBA32
        {kTexFormatAlpha8, 0, GL_ALPHA, GL_ALPHA},
    };
    // 64 bytes are enough for 4 x 4 pixels of the widest format here; RGB24 uses 48 of them and
    // Alpha8 uses 16.
    std::vector<uint8_t> data(4 * 4 * 4, 0x10);
    for (const auto& c : cases)
    {
        s_TexImages.clear();
        m_Device->UploadTexture2D(m_Texture, kTexDimension2D, data.data(), int(data.size()), 4, 4, c.format, 1, 0, 0, c.colorSpace);
        ASSERT_EQ(1u, s_TexImages.size()) << "format " << c.format;
        EXPECT_EQ(c.internalFormat, s_TexImages[0].internalFormat) << "format " << c.format;
        EXPECT_EQ(c.glFormat, s_TexImages[0].format) << "format " << c.format;
    }
    // ARGB32 -> RGBA32 moves alpha last.
    const uint8_t argb[4] = {10, 20, 30, 40};
    s_TexImages.clear();
    m_Device->UploadTexture2D(m_Texture, kTexDimension2D, argb, 4, 1, 1, kTexFormatARGB32, 1, 0, 0, 0);
    ASSERT_EQ(1u, s_TexImages.size());
    // Four recorded bytes also show that the upload went out as GL_RGBA with unsigned bytes, as
    // nothing is recorded otherwise.
    ASSERT_EQ(4u, s_TexImages[0].firstBytes.size());
    EXPECT_EQ((std::vector<uint8_t>{20, 30, 40, 10}), s_TexImages[0].firstBytes);
}

TEST_F(GLES2TextureUpload, CubeFacesAndRefusals)
{
    std::vector<uint8_t> data(6 * 8 * 8 * 4, 0x20);
    // Six faces of 8 * 8 * 4 = 256 bytes lie one after another; that face size tells the upload
    // where the next face starts.
    m_Device->UploadTextureCube(m_Texture, data.data(), int(data.size()), 8 * 8 * 4, 8, kTexFormatRGBA32, 1, 0, 0);
    ASSERT_EQ(6u, s_TexImages.size());
    // GL numbers the six face targets consecutively from positive X, so the face index can be
    // added to the first. The check also fixes the upload order.
    for (int face = 0; face < 6; face++)
        EXPECT_EQ(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), s_TexImages[size_t(face)].target);
    s_TexImages.clear();
    ConsoleCapture console;
    m_Device->UploadTexture3D(m_Texture, data.data(), int(data.size()), 4, 4, 4, kTexFormatRGBA32, 1, 0);
    EXPECT_TRUE(console.Contains("3D textures are not supported by OpenGLES!"));
    // A cube dimension passed to the 2D entry is refused too; the check that nothing was uploaded
    // comes after both refusals and covers the 3D one as well.
    m_Device->UploadTexture2D(m_Texture, kTexDimensionCube, data.data(), int(data.size()), 4, 4, kTexFormatRGBA32, 1, 0, 0, 0);
    EXPECT_TRUE(console.Contains("Incorrect texture dimension! (dimension = 4)"));
    EXPECT_TRUE(s_TexImages.empty());
}

TEST_F(GLES2TextureUpload, PVRTCDecodesWithOneWarningOrUploadsAPlaceholder)
{
    // Two levels (8x8 and 4x4 is 2 bpp: 32 bytes each at the 16x8 minimum).
    std::vector<uint8_t> data(size_t(GLES2LevelSize(8, 8, kTexFormatPVRTC_RGB2) + GLES2LevelSize(4, 4, kTexFormatPVRTC_RGB2)), 0);
    GLES2ImageHooks hooks;
    hooks.decompress = &FakeDecoder;
    SetGLES2ImageHooks(hooks);
    {
        ConsoleCapture console;
        // Two levels are decoded by this one call, so a warning given per level would be counted
        // twice below.
        m_Device->UploadTexture2D(m_Texture, kTexDimension2D, data.data(), int(data.size()), 8, 8, kTexFormatPVRTC_RGB2, 2, 0, 0, 0);
        size_t warnings = 0;
        // Each search resumes one character past the last hit, which counts the occurrences where
        // Contains would just tell that there is one.
        for (size_t at = console.Text().find("PVRTC texture format is not supported"); at != std::string::npos;
             at = console.Text().find("PVRTC texture format is not supported", at + 1))
            warnings++;
        EXPECT_EQ(1u, warnings);
    }
    ASSERT_EQ(2u, s_TexImages.size());
    EXPECT_EQ(GLint(GL_RGBA), s_TexImages[0].internalFormat);
    EXPECT_EQ(5, s_TexImages[0].firstBytes[5 * 4]); // the decoder's pixel 5
    // A decoder that fails: an opaque placeholder, reported, never the buffer's old contents.
    hooks.decompress = [](const uint8_t*, int, int, int, uint8_t*) { return false; };
    SetGLES2ImageHooks(hooks);
    s_TexImages.clear();
    ConsoleCapture console;
    // One level is asked for this time, so the rest of the data is unused and a single image is
    // expected.
    m_Device->UploadTexture2D(m_Texture, kTexDimension2D, data.data(), int(data.size()), 8, 8, kTexFormatPVRTC_RGB2, 1, 0, 0, 0);
    ASSERT_EQ(1u, s_TexImages.size());
    // The placeholder's first pixel is opaque magenta.
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 255, 255}), std::vector<uint8_t>(s_TexImages[0].firstBytes.begin(), s_TexImages[0].firstBytes.begin() + 4));
    EXPECT_TRUE(console.Contains("placeholder"));
}

TEST_F(GLES2TextureUpload, TheTextureAreasDecoderAndBlitterByDefault)
{
    // DXT1 block with both endpoint colours pure red: every decoded pixel is red.
    GetGraphicsCaps().supportsTextureFormat[kTexFormatDXT1] = false;
    // The endpoints are little-endian RGB565: bytes 00 F8 make 0xF800, red at its full 31 and
    // green and blue at 0. The four zero index bytes select the first endpoint for all 16 pixels.
    const uint8_t block[8] = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
    ConsoleCapture console;
    m_Device->UploadTexture2D(m_Texture, kTexDimension2D, block, 8, 4, 4, kTexFormatDXT1, 1, 0, 0, 0);
    EXPECT_TRUE(console.Contains("DXT texture format is not supported"));
    ASSERT_EQ(1u, s_TexImages.size());
    // 4 x 4 pixels of four bytes each.
    ASSERT_EQ(64u, s_TexImages[0].firstBytes.size());
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 0, 255}), std::vector<uint8_t>(s_TexImages[0].firstBytes.begin(), s_TexImages[0].firstBytes.begin() + 4));
    // RGBA4444 has no GL row here once refused: the image code converts it to RGBA32.
    s_TexImages.clear();
    GetGraphicsCaps().supportsTextureFormat[kTexFormatRGBA4444] = false;
    const uint8_t pixel[2] = {0xFF, 0xF0}; // one RGBA4444 pixel
    m_Device->UploadTexture2D(m_Texture, kTexDimension2D, pixel, 2, 1, 1, kTexFormatRGBA4444, 1, 0, 0, 0);
    ASSERT_EQ(1u, s_TexImages.size());
    EXPECT_EQ(GLint(GL_RGBA), s_TexImages[0].internalFormat);
    // Unsigned bytes tell the converted upload from a packed 4444 one, which would also have
    // GL_RGBA as its format.
    EXPECT_EQ(GLenum(GL_UNSIGNED_BYTE), s_TexImages[0].type);
}

TEST_F(GLES2TextureUpload, SmallDecodedLevelsAreRepacked)
{
    // A 2 x 2 level decoded into a 4-pixel-wide buffer is uploaded as 2 x 2 rows of its own.
    GLES2ImageHooks hooks;
    hooks.decompress = &FakeDecoder;
    SetGLES2ImageHooks(hooks);
    std::vector<uint8_t> data(size_t(GLES2LevelSize(2, 2, kTexFormatPVRTC_RGB4)), 0);
    ConsoleCapture quiet;
    m_Device->UploadTexture2D(m_Texture, kTexDimension2D, data.data(), int(data.size()), 2, 2, kTexFormatPVRTC_RGB4, 1, 0, 0, 0);
    ASSERT_EQ(1u, s_TexImages.size());
    ASSERT_EQ(16u, s_TexImages[0].firstBytes.size());
    // Reds 0, 1, 4, 5 are the top-left 2 x 2 of the decoder's four-wide rows. Uploading the buffer
    // as it lay would have put pixel 2 where row 1 starts.
    EXPECT_EQ(0, s_TexImages[0].firstBytes[0]);
    EXPECT_EQ(1, s_TexImages[0].firstBytes[4]);
    EXPECT_EQ(4, s_TexImages[0].firstBytes[8]); // row 1 starts at the decoder's pixel 4
    EXPECT_EQ(5, s_TexImages[0].firstBytes[12]);
}

TEST_F(GLES2TextureUpload, MemoryIsRegisteredByTextureIDAndReuploadsFinishOncePerFrame)
{
    MemoryManager& memory = GetMemoryManager();
    const size_t start = memory.GetExternalAllocationCount();
    // 6,144 bytes: the cube below uses them as six faces of 1,024, the 2D uploads take the first
    // 1,024.
    std::vector<uint8_t> data(16 * 16 * 4 * 6, 0x20);
    s_RealFinish = gGL.Finish;
    gGL.Finish = &CountingFinish;
    s_Finishes = 0;
    GetGLES2DeviceCaps().finishBeforeReupload = true; // as on the GPUs that need it
    ConsoleCapture console;
    m_Device->UploadTexture2D(m_Texture, kTexDimension2D, data.data(), 1024, 16, 16, kTexFormatRGBA32, 1, 0, 0, 0);
    EXPECT_EQ(start + 1, memory.GetExternalAllocationCount());
    EXPECT_EQ(0, s_Finishes); // a new texture: nothing of it is in flight
    // Uploads into it: one finish a frame, and the record is replaced, not doubled.
    m_Device->UploadTexture2D(m_Texture, kTexDimension2D, data.data(), 1024, 16, 16, kTexFormatRGBA32, 1, 0, 0, 0);
    // A sub-image upload counts as a reupload as well, but the full upload before it has already
    // finished this frame, so the total stays at 1.
    m_Device->UploadTextureSubData2D(m_Texture, data.data(), 64, 0, 0, 0, 4, 4, kTexFormatRGBA32, 0);
    EXPECT_EQ(1, s_Finishes);
    // Ends the frame, after which the next reupload finishes once more.
    m_Device->EndFrame();
    m_Device->UploadTexture2D(m_Texture, kTexDimension2D, data.data(), 1024, 16, 16, kTexFormatRGBA32, 1, 0, 0, 0);
    EXPECT_EQ(2, s_Finishes);
    EXPECT_EQ(start + 1, memory.GetExternalAllocationCount());
    EXPECT_FALSE(console.Contains("already registered"));
    TextureID cube = m_Device->CreateTextureID();
    m_Device->UploadTextureCube(cube, data.data(), int(data.size()), 1024, 16, kTexFormatRGBA32, 1, 0, 0);
    // The six faces of a cube share one record, as they belong to one texture ID.
    EXPECT_EQ(start + 2, memory.GetExternalAllocationCount());
    m_Device->DeleteTexture(cube);
    m_Device->DeleteTexture(m_Texture);
    EXPECT_EQ(start, memory.GetExternalAllocationCount());
    // The flag and the Finish entry are put back here because the fixture's TearDown does not
    // restore them.
    GetGLES2DeviceCaps().finishBeforeReupload = false;
    gGL.Finish = s_RealFinish;
}
