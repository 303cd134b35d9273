/*
 * Checks how usage and cache levels become resource limits, and that generated outputs survive a
 * trip through the cache file format. The budget tests call one pure function with tables of
 * inputs. The cache tests write an output to bytes in memory, read it back against the size and
 * format the texture asks for, then damage the bytes or change the request and expect a refusal.
 * No test touches the disk, and pixel memory from a successful read belongs to the test, which
 * frees it.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/ProceduralMaterials/SubstanceBudget.h"
#include "Runtime/ProceduralMaterials/SubstanceCacheFile.h"

namespace
{
// The reader gets its pixel memory here, so buffers are released with std::free. Size 0 asks for 1
// byte because malloc(0) may return null, which would look like a failed allocation.
void* Allocate(size_t size, size_t)
{
    return std::malloc(size == 0 ? 1 : size);
}
} // namespace

TEST(SubstanceBudget, ProcessorSlotsFollowTheUsage)
{
    struct Case
    {
        unsigned usage;
        int processors;
        // Usage 2 takes half the processors: 6 give slots 0 to 2. With one processor the half
        // would be 0, but slot 0 stays in use. Usages 0 and 3 fill all 32 slots whatever the
        // processor count.
        int firstUnused; // slots from here on get 1
    } cases[] = {{2, 6, 3}, {2, 1, 1}, {1, 8, 1}, {0, 8, 32}, {3, 2, 32}};
    for (const Case& c : cases)
    {
        const SubstanceHardResources r = MakeSubstanceResources(c.usage, c.processors, 0, true);
        for (int slot = 0; slot < 32; slot++)
            EXPECT_EQ(r.cpusUse[slot], slot < c.firstUnused ? 9 : 1) << c.usage << " " << c.processors << " " << slot;
    }
}

TEST(SubstanceBudget, CacheLevelsGiveTheirBudgets)
{
    // Budgets in bytes for levels 0 to 4 with the last argument false. With it true, level 4 rises
    // from 1 byte to 64 MB while level 3 stays 0.
    const uint64_t resting[] = {64ull << 20, 128ull << 20, 256ull << 20, 0, 1};
    for (int level = 0; level < 5; level++)
        EXPECT_EQ(MakeSubstanceResources(1, 4, level, false).systemMemoryBudget, resting[level]) << level;
    EXPECT_EQ(MakeSubstanceResources(1, 4, 4, true).systemMemoryBudget, 64ull << 20);
    EXPECT_EQ(MakeSubstanceResources(1, 4, 3, true).systemMemoryBudget, 0u);
}

TEST(SubstanceCacheFile, FolderNamesAreTheHashBytesInDecimal)
{
    // Bytes are written without padding or separators, so the name's length varies: 16 zero bytes
    // give 16 characters, while 1, 0, 255 and 13 zeros give 18.
    uint8_t hash[16] = {};
    EXPECT_EQ(SubstanceCacheFolderName(hash), "0000000000000000");
    hash[0] = 1, hash[1] = 0, hash[2] = 255;
    EXPECT_EQ(SubstanceCacheFolderName(hash), "10255" + std::string(13, '0'));
}

TEST(SubstanceCacheFile, RoundTripsAndRefusesDamagedFiles)
{
    // The levels 8, 4, 2 and 1 take 256 + 64 + 16 + 4 = 340 bytes.
    std::vector<uint8_t> pixels(8 * 8 * 4 + 4 * 4 * 4 + 2 * 2 * 4 + 4, 0x5A);
    const SubstanceTexture output{pixels.data(), 8, 8, kSubstancePixelRGBA8, 0, 0, 0}; // full chain: 4 levels
    const std::vector<uint8_t> file = WriteSubstanceCacheFile(output, kTexFormatRGBA32);
    ASSERT_EQ(file.size(), kSubstanceCacheHeaderSize + pixels.size());
    const SubstanceCacheRequest request{8, 8, kTexFormatRGBA32};
    SubstanceTexture read{};
    ASSERT_TRUE(ReadSubstanceCacheFile(file.data(), file.size(), request, Allocate, read));
    EXPECT_EQ(read.level0Width, 8);
    EXPECT_EQ(read.level0Height, 8);
    EXPECT_EQ(read.mipmapCount, 0);
    EXPECT_EQ(std::memcmp(read.buffer, pixels.data(), pixels.size()), 0);
    // The freed address stays in read.buffer, so the null checks in the loop below prove that a
    // refused read clears it.
    std::free(read.buffer);

    struct Case
    {
        const char* what;
        size_t offset; // byte changed, or the cut when value < 0
        int value;
        SubstanceCacheRequest request;
    } cases[] = {
        {"cut short", file.size() - 1, -1, request},
        {"header only", 18, -1, request},
        {"width 0", 8, 0, request},
        {"size N other than the header implies", 16, 0x10, request},
        {"one mip level fewer than N holds", 14, 3, request},
        {"other pixel format", 12, kSubstancePixelPVRTC4, request},
        {"size the texture no longer asks for", 0, 0, {16, 16, kTexFormatRGBA32}},
        {"format the texture no longer asks for", 0, 0, {8, 8, kTexFormatPVRTC_RGBA4}},
    };
    for (const Case& c : cases)
    {
        // Each case starts from an intact copy. Offset 0 with value 0 changes no byte, leaving the
        // request as the sole mismatch.
        std::vector<uint8_t> damaged = file;
        if (c.value < 0)
            damaged.resize(c.offset);
        else if (c.offset != 0)
            damaged[c.offset] = uint8_t(c.value);
        EXPECT_FALSE(ReadSubstanceCacheFile(damaged.data(), damaged.size(), c.request, Allocate, read)) << c.what;
        EXPECT_EQ(read.buffer, nullptr) << c.what;
    }
    // A single trailing byte is refused too: the size must match exactly, not just suffice.
    std::vector<uint8_t> longer = file;
    longer.push_back(0);
    EXPECT_FALSE(ReadSubstanceCacheFile(longer.data(), longer.size(), request, Allocate, read));
}

TEST(SubstanceCacheFile, PVRTCOutputsUseTheEngineBlockSizes)
{
    std::vector<uint8_t> blocks(SubstancePVRTC4Size(64, 64), 1);
    // Mipmap count 1 means this one level, unlike the 0 above that stands for a full chain.
    const SubstanceTexture output{blocks.data(), 64, 64, kSubstancePixelPVRTC4, 0, 1, 0};
    EXPECT_EQ(SubstanceOutputDataSize(output, kTexFormatPVRTC_RGBA4), blocks.size());
    EXPECT_EQ(SubstanceKitFormat(kTexFormatPVRTC_RGB4), unsigned(kSubstancePixelPVRTC4));
    EXPECT_EQ(SubstanceKitFormat(kTexFormatRGBA32), unsigned(kSubstancePixelRGBA8));
    const std::vector<uint8_t> file = WriteSubstanceCacheFile(output, kTexFormatPVRTC_RGBA4);
    SubstanceTexture read{};
    ASSERT_TRUE(ReadSubstanceCacheFile(file.data(), file.size(), {64, 64, kTexFormatPVRTC_RGBA4}, Allocate, read));
    std::free(read.buffer);
}
