/*
 * Takes volume textures through creation, pixel writes, upload and deserialization, and ends with
 * the serialized form of SparseTexture. Refusals show in the return value or the missing data, and
 * in the console text a ConsoleCapture picks up. The read tests serialize a small object, patch
 * fields at fixed byte offsets and read the bytes into a new object, so they depend on the order
 * of the serialized fields.
 */
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/TextureTestSupport.h"

namespace
{
class Texture3DTest : public TextureTest
{
};

// The third case breaks two rules, a height of 12 and a compressed format; its single message
// shows that the size is checked before the format. With mips, 16 x 16 x 16 holds 4096 + 512 + 64
// + 8 + 1 = 4681 texels, and 4 bytes each give 18724.
TEST_F(Texture3DTest, InitTextureChecksSizeFormatAndRangeInOrder)
{
    struct Case
    {
        int w, h, d, format;
        bool mips;
        uint32_t size;          // 0: refused
        const char* message;    // when refused
    } cases[] = {
        {16, 16, 16, kTexFormatRGBA32, false, 16384, nullptr},
        {16, 16, 16, kTexFormatRGBA32, true, 18724, nullptr},
        {16, 12, 4, kTexFormatDXT1, false, 0, "Texture3D has non-power of two size"},
        {2048, 1, 1, kTexFormatRGBA32, false, 0, "Texture3D has out of range width / height / depth"},
        {4, 4, 4, kTexFormatDXT1, false, 0, "Invalid texture format for Texture3D"},
        {4, 4, 4, 0, false, 0, "Invalid texture format for Texture3D"},
    };
    for (const Case& c : cases)
    {
        Texture3D* texture = NewTestTexture<Texture3D>();
        ConsoleCapture capture;
        const bool ok = texture->InitTexture(c.w, c.h, c.d, c.format, c.mips);
        EXPECT_EQ(c.size != 0, ok) << c.w << "x" << c.h << "x" << c.d;
        if (ok)
        {
            EXPECT_EQ(c.size, texture->GetDataSize());
            EXPECT_EQ(int(c.size), texture->GetRuntimeMemorySize());
            EXPECT_TRUE(LoggedMessages(capture).empty());
        }
        else
            EXPECT_EQ(std::vector<std::string>{c.message}, LoggedMessages(capture));
    }
}

TEST_F(Texture3DTest, SetPixelsWritesALevelAsOneImageOfItsSlices)
{
    Texture3D* texture = NewTestTexture<Texture3D>();
    {
        ConsoleCapture capture;
        const ColorRGBAf one(1, 1, 1, 1);
        // A count of zero stays silent even without storage; one colour is enough to log the
        // error.
        texture->SetPixels(0, &one, 0);
        EXPECT_TRUE(LoggedMessages(capture).empty());
        texture->SetPixels(1, &one, 0);
        EXPECT_EQ(std::vector<std::string>{"Texture has no data"}, LoggedMessages(capture));
    }
    ASSERT_TRUE(texture->InitTexture(8, 8, 8, kTexFormatRGBA32, true));
    std::vector<ColorRGBAf> colors(64);
    // Red steps of 1/255 come back as the bytes 0 to 63, so a texel's first byte tells its place
    // in the source.
    for (int i = 0; i < 64; ++i)
        colors[size_t(i)] = ColorRGBAf(float(i) / 255.0f, 0, 0, 1);
    texture->SetPixels(64, colors.data(), 1);
    // The size of a one-level chain, 8 * 8 * 8 * 4 = 2048 bytes, is also the offset of level 1.
    const uint8_t* level1 = texture->GetData() + Texture3D::CalculateDataSize(8, 8, 8, kTexFormatRGBA32, 1);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(i, level1[i * 4]) << i; // 4 columns x 16 rows: slice 0 first
    EXPECT_EQ(0xCD, level1[64 * 4]);      // level 2 untouched

    ConsoleCapture capture;
    // A side of 8 gives levels 0 to 3 (8, 4, 2, 1), so 4 is the first past the end.
    texture->SetPixels(64, colors.data(), 4);
    EXPECT_EQ(std::vector<std::string>{"Invalid mip level"}, LoggedMessages(capture));
}

TEST_F(Texture3DTest, UploadsOnlyWhereTheDeviceHasVolumeTextures)
{
    Texture3D* texture = NewTestTexture<Texture3D>();
    ASSERT_TRUE(texture->InitTexture(4, 4, 2, kTexFormatRGBA32, false));
    texture->Apply(false);
    EXPECT_TRUE(device.CallsNamed("UploadTexture3D").empty());
    // The flag changes after InitTexture, so Apply has to consult it at the time of the call.
    caps.caps().supports3DTextures = true;
    texture->Apply(false);
    EXPECT_EQ(1u, device.CallsNamed("UploadTexture3D").size());
    EXPECT_TRUE(texture->IsUploaded());
    EXPECT_NE(nullptr, texture->GetData());
}

TEST_F(Texture3DTest, ReadKeepsNoDataThatDoesNotMatchItsDescription)
{
    Texture3D* texture = NewTestTexture<Texture3D>("");
    ASSERT_TRUE(texture->InitTexture(2, 2, 2, kTexFormatAlpha8, false));
    std::memset(texture->GetData(), 9, 8);
    const std::vector<uint8_t> good = WriteObjectBytes(*texture);
    // Empty name (4 bytes), then width, height, depth, format, mip flag, data size.
    const size_t widthAt = 4, formatAt = 16, dataSizeAt = 24, countAt = 44;
    // Guards the offsets above: the 4-byte count and 2 * 2 * 2 Alpha8 bytes end the stream at 56.
    // Another serialized field would shift what the patches below hit.
    ASSERT_EQ(countAt + 4 + 8, good.size());
    {
        Texture3D* copy = NewTestTexture<Texture3D>();
        ReadObjectBytes(*copy, good);
        ASSERT_NE(nullptr, copy->GetData());
        EXPECT_EQ(9, copy->GetData()[7]);
    }
    struct Case
    {
        const char* what;
        size_t offset;
        int32_t value;
    } cases[] = {
        {"width not a power of two", widthAt, 3},
        {"width above 1024", widthAt, 2048},
        {"compressed format", formatAt, kTexFormatDXT1},
        {"more levels than bytes", dataSizeAt - 4, 1}, // the mip flag
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bad = good;
        // The mip flag takes one byte, the low one of the value on a little-endian machine. With
        // it set, 2 x 2 x 2 needs 8 + 1 = 9 bytes while the stream holds 8.
        std::memcpy(bad.data() + c.offset, &c.value, c.offset == dataSizeAt - 4 ? 1 : 4);
        Texture3D* copy = NewTestTexture<Texture3D>();
        ConsoleCapture capture;
        ReadObjectBytes(*copy, bad);
        EXPECT_TRUE(capture.Contains("image data does not match its size and format")) << c.what;
        EXPECT_EQ(nullptr, copy->GetData()) << c.what;
        EXPECT_EQ(0u, copy->GetDataSize()) << c.what;
    }
}
} // namespace

namespace
{
TEST_F(Texture3DTest, SparseTextureMipCountComesFromItsSerializedForm)
{
    SparseTexture* sparse = NewTestTexture<SparseTexture>("");
    std::vector<uint8_t> bytes = WriteObjectBytes(*sparse);
    // Empty name (4 bytes), width, height, then the mip count.
    ASSERT_EQ(4u + 5 * 4 + 16, bytes.size());
    for (int32_t mips : {1, 3})
    {
        // Offset 12 skips the name length, width and height, 4 bytes each.
        std::memcpy(bytes.data() + 12, &mips, 4);
        SparseTexture* read = NewTestTexture<SparseTexture>();
        ReadObjectBytes(*read, bytes);
        EXPECT_EQ(mips, read->CountMipmaps());
        EXPECT_EQ(mips > 1, read->HasMipMap());
        EXPECT_EQ(kTexDimension2D, read->GetDimension());
        EXPECT_FALSE(read->ExtractImage(nullptr, 0));
        EXPECT_FALSE(read->IsCreated());
    }
}
} // namespace
