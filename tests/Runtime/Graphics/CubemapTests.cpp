/*
 * Checks that a cubemap insists on six square faces at initialisation, at upload and when reading
 * serialized data. Cubemap::InitTexture refuses bad sizes itself, so some tests call
 * Texture2D::InitTexture by its qualified name to build objects the later stages must reject.
 * Refusals are observed through console messages, missing pixel data and the absence of an
 * UploadTextureCube call on the recording device.
 */
#include <gtest/gtest.h>
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/TextureTestSupport.h"

namespace
{
class CubemapTest : public TextureTest
{
};

TEST_F(CubemapTest, InitTextureRefusesOtherThanSquarePowerOfTwoFaces)
{
    struct Case
    {
        int width, height;
        const char* message;
    } cases[] = {
        {64, 32, "Cubemap faces must be square"},
        {48, 48, "Texture has non-power of two size"},
        {64, 0, "Cubemap faces must be square"},
    };
    for (const Case& c : cases)
    {
        Cubemap* cube = NewTestTexture<Cubemap>();
        // The capture must exist before InitTexture runs. Expecting a single message means the
        // checks stop at the first failure: 64 x 0 reports the shape alone.
        ConsoleCapture capture;
        EXPECT_FALSE(cube->InitTexture(c.width, c.height, kTexFormatRGBA32, 0, 6));
        EXPECT_EQ(std::vector<std::string>{c.message}, LoggedMessages(capture)) << c.width << "x" << c.height;
        EXPECT_EQ(nullptr, cube->GetRawImageData());
    }
}

TEST_F(CubemapTest, SixFacesWithTheirMipChainsUploadAsOneCube)
{
    Cubemap* cube = NewTestTexture<Cubemap>();
    ASSERT_TRUE(cube->InitTexture(64, 64, kTexFormatRGBA32, 1, 1));
    // The image count of 1 passed in is replaced by 6. Edges 64, 32, 16, 8, 4, 2 and 1 make seven
    // levels, and the complete image size covers one face, not the cube.
    EXPECT_EQ(6, cube->GetImageCount());
    EXPECT_EQ(7, cube->CountDataMipmaps());
    EXPECT_EQ(int(CalculateFullMipMapsSize(64, 64, kTexFormatRGBA32)), cube->GetCompleteImageSize());
    EXPECT_EQ(kTexDimensionCube, cube->GetDimension());

    cube->GetSettings().m_WrapMode = kTexWrapRepeat;
    // With this flag off the pixel copy is dropped after upload, which the last check sees as a
    // null pointer, so it must be set beforehand.
    cube->SetIsReadable(false);
    cube->RebuildMipMapsAndUpload();
    const std::string expected = "UploadTextureCube(" + std::to_string(cube->GetTextureID().m_ID) + ", 64, format=4, mips=7)";
    EXPECT_EQ(std::vector<std::string>{expected}, device.CallsNamed("UploadTextureCube"));
    EXPECT_TRUE(device.CallsNamed("UploadTexture2D").empty());
    EXPECT_EQ(kTexWrapClamp, cube->GetSettings().m_WrapMode);
    EXPECT_EQ(nullptr, cube->GetRawImageData());
}

TEST_F(CubemapTest, OtherThanSixSquareFacesUploadNothing)
{
    Cubemap* cube = NewTestTexture<Cubemap>();
    // Square but with one image, so the count alone fails the check.
    ASSERT_TRUE(cube->Texture2D::InitTexture(4, 4, kTexFormatRGBA32, 0, 1));
    ConsoleCapture capture;
    cube->UploadTexture(true);
    EXPECT_TRUE(capture.Contains("GetGLWidth() != GetGLHeight() || m_ImageCount != 6"));
    EXPECT_TRUE(device.CallsNamed("UploadTextureCube").empty());
}

TEST_F(CubemapTest, SerializedFormKeepsSourcesAndRefusesBadFaceData)
{
    Cubemap* cube = NewTestTexture<Cubemap>("");
    ASSERT_TRUE(cube->InitTexture(2, 2, kTexFormatAlpha8, 0, 6));
    // Six faces of 2 x 2 Alpha8 pixels are 24 bytes, so byte 23 below is the end of the last face.
    for (int i = 0; i < 6 * 4; ++i)
        cube->GetRawImageData()[i] = uint8_t(i);
    // Pointing slot 2 at the cube itself gives it a non-zero id; slot 0, left untouched, reads
    // back as 0.
    cube->GetSourceTextures()[2] = PPtr<Texture2D>(cube);
    const std::vector<uint8_t> bytes = WriteObjectBytes(*cube);

    Cubemap* copy = NewTestTexture<Cubemap>();
    ReadObjectBytes(*copy, bytes);
    ASSERT_EQ(6u, copy->GetSourceTextures().size());
    EXPECT_EQ(cube->GetInstanceID(), copy->GetSourceTextures()[2].GetInstanceID());
    EXPECT_EQ(0, copy->GetSourceTextures()[0].GetInstanceID());
    ASSERT_NE(nullptr, copy->GetRawImageData());
    EXPECT_EQ(23, copy->GetRawImageData()[23]);

    // One image, or faces that are not square, would be read past by the cube upload.
    struct Case
    {
        const char* what;
        int width, height, images;
    } cases[] = {{"one image", 4, 4, 1}, {"non-square faces", 8, 4, 6}};
    for (const Case& c : cases)
    {
        Cubemap* bad = NewTestTexture<Cubemap>("");
        ASSERT_TRUE(bad->Texture2D::InitTexture(c.width, c.height, kTexFormatRGBA32, 0, c.images));
        const std::vector<uint8_t> badBytes = WriteObjectBytes(*bad);
        Cubemap* read = NewTestTexture<Cubemap>();
        ConsoleCapture capture;
        ReadObjectBytes(*read, badBytes);
        EXPECT_TRUE(capture.Contains("needs 6 square faces")) << c.what;
        EXPECT_EQ(nullptr, read->GetRawImageData()) << c.what;
        // Waking the object after the refused read must not upload either, since it has no pixel
        // data.
        read->AwakeAfterLoad(kDidLoadFromDisk);
        EXPECT_TRUE(device.CallsNamed("UploadTextureCube").empty()) << c.what;
    }
}
} // namespace
