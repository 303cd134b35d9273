/*
 * Follows a 2D texture from its pixel data to the device: initialization and size rules,
 * serialization, scaled and padded uploads, script pixel access and the queue that carries
 * textures from a loading thread to the main thread. A recording device keeps each upload as text
 * together with its bytes, so cases can compare both what was requested and what was sent. Device
 * capabilities decide whether the data goes up as it is or is scaled and padded to a power of two,
 * so they are set before the texture is made. Once a non-readable texture has been uploaded its
 * pixel data is gone, and later steps must cope without it.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <functional>
#include <cstring>
#include <thread>
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/Serialize/BinaryReadTransfer.h"
#include "Runtime/Serialize/BinaryWriteTransfer.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "tests/Runtime/Serialize/SerializeTestSupport.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/TextureTestSupport.h"

namespace
{
class Texture2DTest : public TextureTest
{
protected:
    // Builds the object in steps: labelled memory, construction in place, an instance ID, then
    // default fields. The result has no image yet, which the reading tests and the empty-texture
    // case depend on.
    Texture2D* NewTexture(const char* name = "Tex")
    {
        void* memory = AllocateWithLabel(sizeof(Texture2D), kDefaultMemoryAlignment, kMemTexture, 0, "", __LINE__);
        Texture2D* texture = Texture2D::ConstructInPlace(memory, kMemTexture);
        AssignNewInstanceId(texture);
        texture->ResetFields();
        texture->SetName(name);
        return texture;
    }
    // EXPECT_TRUE does not stop the caller, so a failed initialization is reported here and the
    // texture is still returned.
    Texture2D* NewInitialized(int w, int h, int format, bool mips, const char* name = "Tex")
    {
        Texture2D* texture = NewTexture(name);
        EXPECT_TRUE(texture->InitTexture(w, h, format, mips ? 1 : 0, 1));
        return texture;
    }
    // Reads the fixture's own device. A test that installs another device has to query that one
    // instead.
    std::vector<std::string> Uploads() const { return device.CallsNamed("UploadTexture2D"); }
};

// The writer works through a block cache, so CompleteWriting has to run before the bytes are
// handed back.
ByteArray WriteTexture(Texture2D* texture)
{
    ByteArray bytes;
    MemoryCacherWrite cacher(bytes, MemoryCacherWrite::kDefaultBlockSize);
    BinaryWriteTransfer transfer(0);
    transfer.GetCachedWriter().InitWrite(cacher);
    texture->WriteObject(transfer);
    EXPECT_TRUE(transfer.GetCachedWriter().CompleteWriting());
    return bytes;
}

// Performs the read alone. AwakeAfterLoad is left to the caller, which lets a test look at the
// fields before any upload takes place.
void ReadTexture(Texture2D* texture, ByteArray& bytes)
{
    BlockStream stream(bytes, 256);
    BinaryReadTransfer transfer(0);
    transfer.GetCachedReader().InitRead(stream.Cacher(), 0, bytes.size());
    texture->ReadObject(transfer);
}

// Overwrites four bytes in the machine's byte order. Copying avoids an aligned integer access into
// a byte array; offset + 4 must not pass the end, since nothing checks it.
void PutInt(ByteArray& bytes, size_t offset, int32_t value)
{
    std::memcpy(bytes.data() + offset, &value, 4);
}

// Each pixel's red byte is x, green y (RGBA32 level 0).
void FillCoordinates(Texture2D* texture)
{
    // Rows are reached through GetRowBytes, so the pattern does not depend on how rows are packed.
    // Coordinates are stored in a byte and stay unique up to 256 pixels per side.
    ImageReference level;
    ASSERT_TRUE(texture->GetImageReference(&level, 0, 0));
    for (int y = 0; y < level.GetHeight(); ++y)
        for (int x = 0; x < level.GetWidth(); ++x)
        {
            uint8_t* p = level.GetImageData() + y * level.GetRowBytes() + x * 4;
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = 7;
            p[3] = 255;
        }
}
} // namespace

TEST_F(Texture2DTest, InitTextureChecksAndDeviceSizes)
{
    Texture2D* texture = NewTexture();
    // 10000 is the largest side accepted, 10001 the first refused. Alpha8 keeps this image at one
    // byte per pixel.
    EXPECT_TRUE(texture->InitTexture(10000, 10000, kTexFormatAlpha8, 0, 1));
    {
        ConsoleCapture capture;
        EXPECT_FALSE(texture->InitTexture(10001, 1, kTexFormatRGBA32, 0, 1));
        EXPECT_FALSE(texture->InitTexture(-1, 1, kTexFormatRGBA32, 0, 1));
        EXPECT_FALSE(texture->InitTexture(4, 4, 37, 0, 1));
        EXPECT_EQ((std::vector<std::string>{"Texture has out of range width / height", "Texture has out of range width / height",
                                            "TextureFormat is invalid!"}),
                  LoggedMessages(capture));
        EXPECT_EQ(10000, texture->GetDataWidth()); // the previous state stays
    }

    struct Case
    {
        int w, h, format;
        bool mips;
        int npot;
        bool compressedNeedPOT;
        int glWidth, glHeight;
    };
    const Case cases[] = {
        {100, 60, kTexFormatRGBA32, false, kNPOTRestricted, false, 100, 60},
        {100, 60, kTexFormatRGBA32, true, kNPOTRestricted, false, 128, 64},
        {100, 60, kTexFormatDXT1, false, kNPOTFull, false, 100, 60},
        {100, 60, kTexFormatDXT1, false, kNPOTRestricted, true, 128, 64},
        {30, 30, kTexFormatETC_RGB4, false, kNPOTFull, false, 32, 32},
        {30, 30, kTexFormatPVRTC_RGB4, false, kNPOTFull, false, 30, 30},
        {100, 60, kTexFormatRGB24, false, kNPOTNone, false, 128, 64},
    };
    for (const Case& c : cases)
    {
        // Set before the texture is made, since the expected device size follows from them. With
        // restricted support, 100 x 60 keeps its size without mips but becomes 128 x 64 with them;
        // a compressed format can be forced to powers of two by its own capability.
        caps.caps().npotTextures = c.npot;
        caps.caps().compressedTexturesNeedPOT = c.compressedNeedPOT;
        Texture2D* t = NewInitialized(c.w, c.h, c.format, c.mips);
        EXPECT_EQ(c.glWidth, t->GetGLWidth()) << c.w << "x" << c.h << " format " << c.format;
        EXPECT_EQ(c.glHeight, t->GetGLHeight()) << c.w << "x" << c.h << " format " << c.format;
        // The texel size is the inverse of the device width, not of the data width: 1 / 128 where
        // 100 columns are scaled up.
        EXPECT_EQ(1.0f / float(c.glWidth), t->GetTexelSizeX());
    }
    caps.caps().npotTextures = kNPOTRestricted;
    // Under restricted support, a texture that stays at 100 x 60 is switched to clamping. The one
    // with mips goes to the device at 128 x 64 and can keep repeating.
    EXPECT_EQ(kTexWrapClamp, NewInitialized(100, 60, kTexFormatRGBA32, false)->GetSettings().m_WrapMode);
    EXPECT_EQ(kTexWrapRepeat, NewInitialized(100, 60, kTexFormatRGBA32, true)->GetSettings().m_WrapMode);

    Texture2D* rgb = NewInitialized(64, 16, kTexFormatRGB24, true);
    ImageReference level;
    // Level 2 halves each side twice, 64 x 16 to 16 x 4, and its rows are packed: 16 pixels * 3
    // bytes = 48.
    ASSERT_TRUE(rgb->GetImageReference(&level, 0, 2));
    EXPECT_EQ(16, level.GetWidth());
    EXPECT_EQ(4, level.GetHeight());
    EXPECT_EQ(48, level.GetRowBytes());
    // A compressed level has no addressable pixels, so no image reference is given for it.
    EXPECT_FALSE(NewInitialized(8, 8, kTexFormatDXT5, false)->GetImageReference(&level, 0, 0));
}

TEST_F(Texture2DTest, SerializedRoundTripThroughTheWriter)
{
    Texture2D* texture = NewInitialized(8, 4, kTexFormatRGBA32, true, "T");
    FillCoordinates(texture);
    // Only level 0 was filled by the pattern; the smaller levels are derived from it before
    // writing, so the byte comparison covers the whole chain.
    texture->RebuildMipMap();
    texture->SetLightmapFormat(3);
    texture->GetSettings().m_FilterMode = kTexFilterTrilinear;
    ByteArray bytes = WriteTexture(texture);
    // Name (8), the fields with the settings (52), the count (4), the data.
    const int dataBytes = int(CalculateFullMipMapsSize(8, 4, kTexFormatRGBA32));
    // The name takes a 4-byte length, one character and 3 bytes of padding. The levels hold 32 + 8
    // + 2 + 1 = 43 pixels, or 172 bytes, which makes 236 in total.
    ASSERT_EQ(size_t(8 + 52 + 4 + dataBytes), bytes.size());

    // The copy starts under another name, so finding "T" afterwards proves the name was read.
    Texture2D* copy = NewTexture("other");
    ReadTexture(copy, bytes);
    EXPECT_STREQ("T", copy->GetName());
    EXPECT_EQ(8, copy->GetDataWidth());
    EXPECT_EQ(4, copy->GetDataHeight());
    EXPECT_TRUE(copy->HasMipMap());
    EXPECT_EQ(kTexFilterTrilinear, copy->GetSettings().m_FilterMode);
    EXPECT_EQ(3, copy->GetLightmapFormat());
    ASSERT_NE(nullptr, copy->GetRawImageData());
    EXPECT_EQ(0, std::memcmp(texture->GetRawImageData(), copy->GetRawImageData(), size_t(dataBytes)));
    // The texel size is already right after the read, without AwakeAfterLoad.
    EXPECT_EQ(1.0f / 8.0f, copy->GetTexelSizeX());
}

TEST_F(Texture2DTest, DamagedRecordsAreRefusedAndNothingIsUploaded)
{
    Texture2D* texture = NewInitialized(8, 4, kTexFormatRGBA32, false, "T");
    const ByteArray good = WriteTexture(texture);
    // Offsets after the 8-byte name: width 8, height 12, complete size 16, format 20, mip flag 24,
    // image count 28.
    struct Case
    {
        const char* what;
        size_t offset;
        int32_t value;
    };
    // The intact record holds 8 * 4 * 4 = 128 bytes, and each row changes one field so that it no
    // longer agrees with them: height 2 needs 64 bytes, RGB24 needs 96, and 129 is one more than
    // the image has.
    const Case cases[] = {
        {"invalid format", 20, 37},
        {"width beyond the limit", 8, 10001},
        {"negative height", 12, -4},
        {"no image", 28, 0},
        {"complete size that is not the image's", 16, 129},
        {"smaller image than its bytes", 12, 2},
        {"a format of another size", 20, kTexFormatRGB24},
        {"two images in the bytes of one", 28, 2},
    };
    for (const Case& c : cases)
    {
        // Every case starts from the intact bytes, so no damage carries over to the next one.
        ByteArray bytes = good;
        PutInt(bytes, c.offset, c.value);
        Texture2D* copy = NewTexture("Broken");
        device.ClearCalls();
        ConsoleCapture capture;
        ReadTexture(copy, bytes);
        // Loading goes on to the awake step because that is where an upload would happen. The
        // expected message names 'T', not "Broken", as the name has been read by the time the
        // image is checked.
        copy->AwakeAfterLoad(kDidLoadFromDisk);
        EXPECT_EQ((std::vector<std::string>{"Texture2D 'T': image data does not match its size and format"}), LoggedMessages(capture)) << c.what;
        EXPECT_EQ(nullptr, copy->GetRawImageData()) << c.what;
        EXPECT_EQ(0, device.CountCalls("UploadTexture2D")) << c.what;
    }
    {
        ByteArray bytes = good;
        // With the flag set, the size calls for the full chain of 172 bytes, while the record
        // holds 128.
        bytes[24] = 1; // mip flag: the bytes hold one level only
        ConsoleCapture capture;
        ReadTexture(NewTexture(), bytes);
        EXPECT_TRUE(capture.Contains("image data does not match its size and format"));
    }

    // A non-readable texture writes no bytes once uploaded; reading that back is quiet.
    texture->SetIsReadable(false);
    texture->UploadTexture(false);
    ByteArray dropped = WriteTexture(texture);
    Texture2D* copy = NewTexture();
    device.ClearCalls();
    ConsoleCapture capture;
    ReadTexture(copy, dropped);
    copy->AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_TRUE(LoggedMessages(capture).empty());
    EXPECT_EQ(nullptr, copy->GetRawImageData());
    EXPECT_EQ(0, device.CountCalls("UploadTexture2D"));
}

TEST_F(Texture2DTest, UploadsOwnDataWhenTheDeviceTakesTheSize)
{
    caps.caps().npotTextures = kNPOTRestricted;
    Texture2D* texture = NewInitialized(64, 64, kTexFormatRGBA32, true);
    texture->UploadTexture(false);
    const uint32_t id = texture->GetTextureID().m_ID;
    // 64 x 64 has seven levels, from 64 down to 1. The first upload carries flags=1 although the
    // argument is false; a repeat with false carries 0, and one with true carries 1 again.
    const std::string expected = FormatString("UploadTexture2D(%u, 64x64, format=4, mips=7, bytes=%u, flags=1, skip=0, srgb=0)", id,
                                              CalculateFullMipMapsSize(64, 64, kTexFormatRGBA32))
                                     .c_str();
    EXPECT_EQ(std::vector<std::string>{expected}, Uploads());
    // No scaling was needed, so a single device texture serves under both IDs.
    EXPECT_EQ(texture->GetTextureID(), texture->GetUnscaledTextureID());
    EXPECT_EQ(0, std::memcmp(texture->GetRawImageData(), device.uploadedTexture2DData[0].data(), device.uploadedTexture2DData[0].size()));
    texture->UploadTexture(false);
    EXPECT_NE(std::string::npos, Uploads()[1].find("flags=0"));
    texture->UploadTexture(true);
    EXPECT_NE(std::string::npos, Uploads()[2].find("flags=1"));

    // The master texture limit skips top levels, never the last one.
    Texture::SetMasterTextureLimit(2, false);
    device.ClearCalls();
    // The 4 x 4 chain has 16 + 4 + 1 = 21 pixels, or 84 bytes, and skipping two of its three
    // levels leaves the 1 x 1 one. With a single level there is nothing to skip, so the limit has
    // no effect.
    NewInitialized(4, 4, kTexFormatRGBA32, true)->UploadTexture(false);
    NewInitialized(4, 4, kTexFormatRGBA32, false)->UploadTexture(false);
    // The limit is shared by every texture, so it is reset before the ASSERT below, which could
    // leave the test early and pass it on to later ones.
    Texture::SetMasterTextureLimit(0, false);
    ASSERT_EQ(2u, Uploads().size());
    EXPECT_NE(std::string::npos, Uploads()[0].find("mips=3, bytes=84, flags=1, skip=2"));
    EXPECT_NE(std::string::npos, Uploads()[1].find("mips=1, bytes=64, flags=1, skip=0"));
}

TEST_F(Texture2DTest, ScaledMainAndPaddedUnscaledUploads)
{
    caps.caps().npotTextures = kNPOTRestricted;
    // With mips under restricted support the device needs 128 x 64. The texture therefore goes up
    // twice at that size: stretched under its main ID, and padded under the unscaled ID.
    Texture2D* texture = NewInitialized(100, 60, kTexFormatRGBA32, true);
    FillCoordinates(texture);
    texture->UploadTexture(false);
    const std::vector<std::string> uploads = Uploads();
    ASSERT_EQ(2u, uploads.size());
    EXPECT_NE(std::string::npos, uploads[0].find(FormatString("(%u, 128x64, format=4, mips=8", texture->GetTextureID().m_ID).c_str()));
    EXPECT_NE(std::string::npos, uploads[1].find(FormatString("(%u, 128x64, format=4, mips=8", texture->GetUnscaledTextureIDField().m_ID).c_str()));
    EXPECT_EQ(texture->GetUnscaledTextureIDField(), texture->GetUnscaledTextureID());

    // Scaled: the last column of the 128-wide level sits on the last source pair (the truncated
    // 16.16 step leaves it a hair short of column 99).
    const std::vector<uint8_t>& scaled = device.uploadedTexture2DData[0];
    EXPECT_EQ(0, scaled[0]);
    EXPECT_EQ(98, scaled[127 * 4]);
    // Rows fall short in the same way as columns: the last of the 64 rows reads 58 rather than 59.
    EXPECT_EQ(58, scaled[(63 * 128) * 4 + 1]);
    // Padded: the 100x60 corner holds the pixels, the border repeats the last column and row.
    const std::vector<uint8_t>& padded = device.uploadedTexture2DData[1];
    // Level 0 comes first in the upload, with 128 pixels of 4 bytes in each row.
    auto at = [&](int x, int y, int channel) { return int(padded[(y * 128 + x) * 4 + channel]); };
    EXPECT_EQ(42, at(42, 10, 0));
    EXPECT_EQ(10, at(42, 10, 1));
    EXPECT_EQ(99, at(120, 10, 0));
    EXPECT_EQ(59, at(42, 63, 1));
    EXPECT_EQ(99, at(127, 63, 0));
    EXPECT_EQ(59, at(127, 63, 1));

    // Usage code 6: the padded image is the only upload and the GL size follows it.
    caps.caps().npotTextures = kNPOTNone;
    Texture2D* padOnly = NewInitialized(100, 60, kTexFormatRGBA32, false);
    // The code has to be set before the upload, because it decides which images are sent.
    padOnly->SetLightmapFormat(6);
    device.ClearCalls();
    padOnly->UploadTexture(false);
    ASSERT_EQ(1u, Uploads().size());
    EXPECT_NE(std::string::npos, Uploads()[0].find(FormatString("(%u, 128x64", padOnly->GetTextureID().m_ID).c_str()));
    EXPECT_EQ(1.0f / 128.0f, padOnly->GetTexelSizeX());
    EXPECT_EQ(padOnly->GetTextureID(), padOnly->GetUnscaledTextureID());
}

TEST_F(Texture2DTest, CompressedTexturesScaleDecodedAndPadBlocks)
{
    caps.caps().npotTextures = kNPOTRestricted;
    // 100 x 60 pixels are 25 x 15 blocks of 8 bytes, and the 128 x 64 device image has 32 x 16.
    // The main image is decoded to RGBA32 so that it can be scaled; the padded one keeps its
    // compressed format because blocks can be copied whole.
    Texture2D* texture = NewInitialized(100, 60, kTexFormatETC2_RGB, true);
    texture->UploadTexture(false);
    ASSERT_EQ(2u, Uploads().size());
    EXPECT_NE(std::string::npos, Uploads()[0].find("128x64, format=4"));
    EXPECT_NE(std::string::npos, Uploads()[1].find("128x64, format=45"));
    // Blocks outside the 25 x 15 data blocks are zero.
    const std::vector<uint8_t>& blocks = device.uploadedTexture2DData[1];
    // Block 25 of the first row is the first one past the data, at byte 25 * 8 = 200.
    EXPECT_EQ(std::vector<uint8_t>(8, 0), std::vector<uint8_t>(blocks.begin() + 25 * 8, blocks.begin() + 26 * 8));
    EXPECT_EQ(0xCD, blocks[0]);

    // DXT textures that need scaling decode too: an all-0xCD DXT1 block is one colour.
    caps.caps().npotTextures = kNPOTNone;
    Texture2D* dxt = NewInitialized(100, 60, kTexFormatDXT1, false);
    device.ClearCalls();
    device.uploadedTexture2DData.clear();
    dxt->UploadTexture(false);
    ASSERT_EQ(2u, device.uploadedTexture2DData.size());
    // Both block colours are 0xCDCD in 5-6-5 bits: red 25, green 46, blue 13. Widened to 8 bits by
    // repeating the high bits they become 206, 186 and 107, which are 0xCE, 0xBA and 0x6B.
    EXPECT_EQ(std::vector<uint8_t>({0xCE, 0xBA, 0x6B, 0xFF}), std::vector<uint8_t>(device.uploadedTexture2DData[0].begin(), device.uploadedTexture2DData[0].begin() + 4));
}

TEST_F(Texture2DTest, NonReadableCopyIsDroppedAfterUpload)
{
    Texture2D* texture = NewInitialized(8, 8, kTexFormatRGBA32, false, "Hidden");
    texture->SetIsReadable(false);
    texture->UploadTexture(false);
    EXPECT_EQ(nullptr, texture->GetRawImageData());
    EXPECT_EQ(0, texture->GetCompleteImageSize());
    ConsoleCapture capture;
    // With the data gone, a second upload only logs, and GetPixel answers white with its own
    // message naming the texture.
    texture->UploadTexture(false);
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), texture->GetPixel(0, 0, 0));
    EXPECT_EQ((std::vector<std::string>{"No Texture memory available to upload",
                                        "Texture 'Hidden' is not readable, the texture memory can not be accessed from scripts. You can make "
                                        "the texture readable in the Texture Import Settings."}),
              LoggedMessages(capture));
    device.ClearCalls();
    // Waking after a threaded load finds the texture already uploaded and without data, so it must
    // not try again.
    texture->AwakeAfterLoad(kDidLoadThreaded);
    EXPECT_EQ(0, device.CountCalls("UploadTexture2D"));
}

TEST_F(Texture2DTest, ScriptPixelOperations)
{
    Texture2D* texture = NewInitialized(4, 4, kTexFormatRGBA32, true, "Pix");
    FillCoordinates(texture);
    EXPECT_FLOAT_EQ(3.0f / 255.0f, texture->GetPixel(0, 3, 1).r);
    EXPECT_FLOAT_EQ(1.0f / 255.0f, texture->GetPixel(0, 5, 1).r); // repeat
    texture->SetPixel(0, 1, 1, ColorRGBAf(1, 0, 0, 1));
    EXPECT_EQ(ColorRGBAf(1, 0, 0, 1), texture->GetPixel(0, 1, 1));
    std::vector<ColorRGBAf> colors(4, ColorRGBAf(0, 1, 0, 1));
    // Level 1 of a 4 x 4 texture is 2 x 2, so the four colours fill it exactly. It is read back
    // below both as floats and as bytes.
    texture->SetPixels(0, 0, 2, 2, 4, colors.data(), 1);
    std::vector<ColorRGBAf> back(4);
    ASSERT_TRUE(texture->GetPixels(0, 0, 2, 2, 1, back.data()));
    EXPECT_EQ(ColorRGBAf(0, 1, 0, 1), back[3]);
    std::vector<ColorRGBA32> level1(4);
    ASSERT_TRUE(texture->GetPixels32(1, level1.data()));
    EXPECT_EQ(ColorRGBA32(0, 255, 0, 255), level1[0]);

    struct Case
    {
        const char* message;
        std::function<void()> call;
    };
    Texture2D* dxt = NewInitialized(8, 8, kTexFormatDXT5, false, "Dxt");
    caps.caps().npotTextures = kNPOTRestricted;
    // The sides shrink as 100, 50, 25, 12, 6, 3, 1, giving levels 0 to 6. Level 7 exists only in
    // the scaled image on the device, so a write to it must be refused.
    Texture2D* npot = NewInitialized(100, 60, kTexFormatRGBA32, true, "Npot"); // 7 data levels, 8 on the device
    const Case cases[] = {
        {"SetPixel called on an undefined image (valid values are 0 - 0", [&] { texture->SetPixel(1, 0, 0, ColorRGBAf(0, 0, 0, 0)); }},
        {"GetPixel called on an undefined image (valid values are 0 - 0", [&] { texture->GetPixel(-1, 0, 0); }},
        {"GetPixelBilinear called on an undefined image (valid values are 0 - 0", [&] { texture->GetPixelBilinear(2, 0, 0); }},
        {"GetPixels called on an undefined image (valid values are 0 - 0", [&] { texture->GetPixels(0, 0, 1, 1, 0, back.data(), 1); }},
        {"SetPixels called on an undefined image (valid values are 0 - 0", [&] { texture->SetPixels(0, 0, 1, 1, 4, colors.data(), 0, 3); }},
        {"Invalid mip level", [&] { texture->GetPixels(0, 0, 1, 1, 3, back.data()); }},
        {"Invalid mip level", [&] { npot->SetPixels(0, 0, 1, 1, 4, colors.data(), 7); }},
        {"Unsupported texture format - needs to be ARGB32, RGBA32, RGB24 or Alpha8", [&] { dxt->SetPixels(0, 0, 1, 1, 4, colors.data(), 0); }},
        {"Unsupported texture format - needs to be ARGB32, RGBA32, RGB24 or Alpha8", [&] { dxt->SetPixel(0, 0, 0, ColorRGBAf(0, 0, 0, 0)); }},
        {"Can't resize to a compressed texture format", [&] { EXPECT_FALSE(texture->Resize(4, 4, kTexFormatETC_RGB4, false)); }},
    };
    for (const Case& c : cases)
    {
        // The bytes are copied before each call to show that a refused operation, the failed
        // Resize included, leaves the texture's pixels and size alone. Exactly one message is
        // expected per call.
        std::vector<uint8_t> before(texture->GetRawImageData(), texture->GetRawImageData() + texture->GetCompleteImageSize());
        ConsoleCapture capture;
        c.call();
        EXPECT_EQ((std::vector<std::string>{c.message}), LoggedMessages(capture)) << c.message;
        EXPECT_EQ(before, std::vector<uint8_t>(texture->GetRawImageData(), texture->GetRawImageData() + texture->GetCompleteImageSize()));
    }
    {
        ConsoleCapture capture;
        Texture2D* empty = NewTexture();
        // An area of zero width succeeds even on a texture with no image, since there is nothing
        // to read.
        EXPECT_TRUE(empty->GetPixels(0, 0, 0, 4, 0, back.data()));
        EXPECT_TRUE(LoggedMessages(capture).empty());
    }

    // Resize re-creates the data (0xCD) and uploads nothing until Apply.
    device.ClearCalls();
    ASSERT_TRUE(texture->Resize(8, 8, kTexFormatRGB24, false));
    // 8 x 8 pixels at 3 bytes each. The old pixels are not carried over: the new data is filled
    // with 0xCD.
    EXPECT_EQ(192, texture->GetCompleteImageSize());
    EXPECT_EQ(std::vector<uint8_t>(192, 0xCD), std::vector<uint8_t>(texture->GetRawImageData(), texture->GetRawImageData() + 192));
    EXPECT_EQ(0, device.CountCalls("UploadTexture2D"));
    // The second argument gives up the readable copy, so after this single upload the data is gone
    // and GetPixel reports the texture as not readable.
    texture->Apply(true, true);
    EXPECT_EQ(1, device.CountCalls("UploadTexture2D"));
    EXPECT_EQ(nullptr, texture->GetRawImageData());
    ConsoleCapture capture;
    texture->GetPixel(0, 0, 0);
    EXPECT_NE(std::string::npos, capture.Text().find("Texture 'Pix' is not readable"));
}

TEST_F(Texture2DTest, GetPixels32DecodesCompressedLevels)
{
    Texture2D* texture = NewInitialized(32, 32, kTexFormatPVRTC_RGB4, true);
    // Level 2 of a 32 x 32 texture is 8 x 8, or 64 pixels. The four extra entries are guards that
    // reveal a write past the end.
    std::vector<ColorRGBA32> out(8 * 8 + 4, ColorRGBA32(1, 2, 3, 4));
    ASSERT_TRUE(texture->GetPixels32(2, out.data()));
    EXPECT_NE(ColorRGBA32(1, 2, 3, 4), out[63]);
    EXPECT_EQ(ColorRGBA32(1, 2, 3, 4), out[64]); // 8 x 8 written, the minimum size
    // A 2 bpp 8 x 8 level stores 2 x 2 blocks; its 16 x 16 minimum decode would need 2 x 4.
    std::vector<ColorRGBA32> big(16 * 16);
    EXPECT_FALSE(NewInitialized(8, 8, kTexFormatPVRTC_RGB2, false)->GetPixels32(0, big.data()));
    Texture2D* dxt = NewInitialized(6, 6, kTexFormatDXT1, false);
    // 6 x 6 pixels are stored as 2 x 2 blocks covering 8 x 8, but the output is cropped and packed
    // to 36 entries; the 37th is a guard.
    std::vector<ColorRGBA32> six(36 + 1, ColorRGBA32(1, 2, 3, 4));
    ASSERT_TRUE(dxt->GetPixels32(0, six.data()));
    // Entry 34 is row 5, column 4, the first pixel of a block row. The index byte 0xCD gives the
    // codes 1, 3, 0, 3 from its low bits up, and with two equal block colours code 3 means
    // transparent.
    EXPECT_EQ(ColorRGBA32(0xCE, 0xBA, 0x6B, 0xFF), six[34]); // code 1
    EXPECT_EQ(ColorRGBA32(0, 0, 0, 0), six[35]);              // code 3: transparent black
    EXPECT_EQ(ColorRGBA32(1, 2, 3, 4), six[36]);
}

namespace
{
// Records, for every upload, whether the pending queue's lock was held through it.
class LockProbeDevice : public RecordingGfxDevice
{
public:
    // Forwarding to the recording device keeps the call list filled, so calls can still be counted
    // on the probe.
    void UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, int dataSize, int width, int height, int format, int mipCount,
                         uint32_t uploadFlags, int skipMipLevels, int colorSpace) override
    {
        // Asked from inside the upload, on the uploading thread, which is the one moment when the
        // answer shows how the queue is being drained.
        lockedDuringUpload.push_back(IsPendingTextureQueueLockedForUpload());
        RecordingGfxDevice::UploadTexture2D(texture, dimension, data, dataSize, width, height, format, mipCount, uploadFlags, skipMipLevels,
                                            colorSpace);
    }
    std::vector<bool> lockedDuringUpload;
};
} // namespace

TEST_F(Texture2DTest, PendingQueueHoldsItsLockAboveHalfAMegabyte)
{
    LockProbeDevice probe;
    ScopedMainGfxDevice scoped(probe);
    // A 256 x 256 chain has 87381 pixels, or 349524 bytes, which is under half a megabyte, so this
    // upload runs without the lock.
    Texture2D* one = NewInitialized(256, 256, kTexFormatRGBA32, true);
    one->AwakeAfterThreadedLoad();
    EXPECT_EQ(1, GetPendingTextureCount());
    UploadPendingTextures();
    EXPECT_EQ(0, GetPendingTextureCount());
    EXPECT_EQ(std::vector<bool>{false}, probe.lockedDuringUpload);

    probe.lockedDuringUpload.clear();
    // Three such textures come to 1048572 bytes and pass the limit. The lock is then held through
    // all three uploads, not just those after the limit is reached.
    for (int i = 0; i < 3; ++i)
        NewInitialized(256, 256, kTexFormatRGBA32, true)->AwakeAfterThreadedLoad();
    UploadPendingTextures();
    EXPECT_EQ(std::vector<bool>(3, true), probe.lockedDuringUpload);
    EXPECT_FALSE(IsPendingTextureQueueLockedForUpload());

    // Mode 3 after the queue uploaded does nothing; a texture destroyed while queued leaves it.
    probe.ClearCalls();
    one->AwakeAfterLoad(kDidLoadThreaded);
    EXPECT_EQ(0, probe.CountCalls("UploadTexture2D"));
    Texture2D* doomed = NewInitialized(4, 4, kTexFormatRGBA32, false);
    // The texture is queued and then deleted before any upload; the queue must forget it, or the
    // next drain would follow a dead pointer.
    doomed->AwakeAfterThreadedLoad();
    DeleteObject(doomed);
    EXPECT_EQ(0, GetPendingTextureCount());
}

TEST_F(Texture2DTest, IntegratingThreadLoadedObjectsUploadsTheQueue)
{
    Texture2D* texture = NewInitialized(8, 8, kTexFormatRGBA32, false);
    texture->AwakeAfterThreadedLoad();
    PersistentManager manager;
    // Integration drains the texture queue itself, so no call to UploadPendingTextures is needed
    // here.
    manager.IntegrateAllThreadedObjects();
    EXPECT_EQ(0, GetPendingTextureCount());
    EXPECT_TRUE(texture->IsUploaded());
}

TEST_F(Texture2DTest, LoadingThreadQueuesWhileTheMainThreadUploads)
{
    std::vector<Texture2D*> textures;
    // The textures are made before the thread starts, so the loader does nothing but queue them.
    // Widths alternate between 16 and 256, mixing chains of about 22 KB and 350 KB.
    for (int i = 0; i < 12; ++i)
        textures.push_back(NewInitialized(i % 2 ? 256 : 16, 256, kTexFormatRGBA32, true));
    std::atomic<bool> done{false};
    std::thread loader([&] {
        for (Texture2D* t : textures)
            t->AwakeAfterThreadedLoad();
        done.store(true);
    });
    // The order of the two checks matters. The flag is set after the last texture is queued, so
    // once it reads true an empty queue is final. Reading the count first could see zero just
    // before the last texture arrives.
    while (!done.load() || GetPendingTextureCount() != 0)
        UploadPendingTextures();
    loader.join();
    for (Texture2D* t : textures)
        EXPECT_TRUE(t->IsUploaded());
}

TEST_F(Texture2DTest, TheTexture2DClassReplacesItsPlaceholder)
{
    // The record must be the concrete class, able to produce objects, with the abstract texture
    // class's ID as its base.
    const ClassRecord* record = ClassRecordForId(kClassID_Texture2D);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ("Texture2D", record->name);
    EXPECT_FALSE(record->isAbstract);
    EXPECT_EQ(kClassID_Texture, record->base->classID);
}
