// Uploads of procedural textures: the placeholder, baked data, generated outputs.
#include <gtest/gtest.h>
#include <cstdlib>
#include "Runtime/Graphics/TextureFormat.h"
#include "tests/Runtime/ProceduralMaterials/ProceduralTestSupport.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
class ProceduralTextureTest : public ProceduralTest
{
protected:
    // The texture is awake on return, so one upload is already recorded: the 1x1 placeholder, as
    // no baked data were given. Tests that count later uploads call ClearCalls first.
    ProceduralTexture* NewAwake(int format)
    {
        ProceduralTexture* texture = NewTestTexture<ProceduralTexture>("Out");
        texture->SetFormat(format);
        texture->AwakeAfterLoad(kDidLoadFromDisk);
        return texture;
    }
    std::vector<std::string> Uploads() const { return device.CallsNamed("UploadTexture2D"); }
    // The result points into the caller's vector without copying it, so the vector must outlive
    // the upload. A mips of 0 asks for the full chain.
    static SubstanceOutputTexture Output(std::vector<uint8_t>& pixels, int size, int mips)
    {
        return SubstanceOutputTexture{pixels.data(), uint16_t(size), uint16_t(size), 0, 0, uint8_t(mips), 0};
    }
};

// Drops the call name and first argument, which names the texture, so that expected strings hold
// whatever its value is. The call must contain a comma, since substr throws on npos.
std::string Tail(const std::string& call)
{
    return call.substr(call.find(','));
}
} // namespace

TEST_F(ProceduralTextureTest, StartsWithTheOpaquePlaceholder)
{
    ProceduralTexture* texture = NewAwake(1);
    ASSERT_EQ(Uploads().size(), 1u);
    EXPECT_EQ(Tail(Uploads()[0]), ", 1x1, format=5, mips=1, bytes=4, flags=1, skip=0, srgb=0)");
    EXPECT_EQ(UploadedData().back(), (std::vector<uint8_t>{0xFF, 0x00, 0x00, 0xFF}));
    EXPECT_EQ(texture->GetUploadState(), kProceduralUploadPlaceholder);
}

TEST_F(ProceduralTextureTest, OutputsReuseTheDeviceTextureWhileTheirSizeStays)
{
    ProceduralTexture* texture = NewAwake(1);
    // Nine levels from 256 down to 1 hold 87381 pixels, at 4 bytes each 349524 bytes.
    std::vector<uint8_t> pixels(size_t(CalculateMipMapsSize(256, 256, kTexFormatRGBA32, 9)), 0x40);
    device.ClearCalls();
    texture->UploadOutput(Output(pixels, 256, 0)); // mipmap count 0: the full chain of 9
    texture->UploadOutput(Output(pixels, 256, 0));
    ASSERT_EQ(Uploads().size(), 2u);
    // The first output replaces the 1x1 placeholder and has flags=1. The second has the same size
    // and mipmap count, so it goes into the existing device texture with flags=0.
    EXPECT_EQ(Tail(Uploads()[0]), ", 256x256, format=4, mips=9, bytes=349524, flags=1, skip=0, srgb=0)");
    EXPECT_EQ(Tail(Uploads()[1]), ", 256x256, format=4, mips=9, bytes=349524, flags=0, skip=0, srgb=0)");
    EXPECT_EQ(device.CallsNamed("DeleteTexture").size(), 1u); // the placeholder only
    EXPECT_EQ(texture->GetUploadState(), kProceduralUploadGenerated);
    // With a master texture limit of 2, one mipmap skips nothing; nine skip two.
    const int limit = Texture::GetMasterTextureLimit();
    // The limit is static state shared by all textures, so the old value is put back before the
    // checks. Both uploads change the mipmap count, 9 to 1 and then 1 to 9, hence flags=1 each
    // time.
    Texture::SetMasterTextureLimit(2, false);
    texture->UploadOutput(Output(pixels, 256, 1));
    texture->UploadOutput(Output(pixels, 256, 0));
    Texture::SetMasterTextureLimit(limit, false);
    // One level is 256 * 256 * 4 = 262144 bytes, although the buffer passed in holds a whole
    // chain.
    EXPECT_NE(Uploads()[2].find("mips=1, bytes=262144, flags=1, skip=0"), std::string::npos) << Uploads()[2];
    EXPECT_NE(Uploads()[3].find("mips=9, bytes=349524, flags=1, skip=2"), std::string::npos) << Uploads()[3];
}

TEST_F(ProceduralTextureTest, BakedDataShorterThanTheirParametersAreNotUploaded)
{
    ProceduralTexture* texture = NewTestTexture<ProceduralTexture>("Baked");
    texture->GetBakedParameters() = TextureParameters{4, 4, 1, kTexFormatRGBA32};
    // 4 x 4 pixels of 4 bytes are 64 bytes, exactly what the parameters ask for.
    texture->GetBakedData().assign(4 * 4 * 4, 0x11);
    texture->AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_EQ(texture->GetUploadState(), kProceduralUploadBaked);
    EXPECT_TRUE(texture->GetBakedData().empty()); // dropped after upload
    EXPECT_EQ(texture->GetDataWidth(), 4);

    ConsoleCapture console;
    ProceduralTexture* cut = NewTestTexture<ProceduralTexture>("Cut");
    cut->GetBakedParameters() = TextureParameters{4, 4, 1, kTexFormatRGBA32};
    // One byte short, 63 instead of 64, is enough to fall back to the placeholder and report it.
    cut->GetBakedData().assign(4 * 4 * 4 - 1, 0x11);
    device.ClearCalls();
    cut->AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_EQ(cut->GetUploadState(), kProceduralUploadPlaceholder);
    ASSERT_EQ(Uploads().size(), 1u);
    EXPECT_NE(Uploads()[0].find("1x1, format=5"), std::string::npos);
    EXPECT_TRUE(console.Contains("baked data are shorter"));
}
