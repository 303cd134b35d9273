// The demo material through the running generation thread: generated textures, a colour
// change, the PVRTC normal map, the output cache across two starts, and a level load's wait.
#include <gtest/gtest.h>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Persistence/LoadProgress.h"
#include "Runtime/ProceduralMaterials/SubstanceCacheFile.h"
#include "Runtime/Web/CachingManager.h"
#include "platform/ios/PlatformPaths.h"
#include "tests/Runtime/ProceduralMaterials/ProceduralTestSupport.h"
#include "tests/substitutes/proceduralkit/PVRTCComparison.h"

namespace
{
const float kColorA[4] = {0.9f, 0.2f, 0.1f, 1.0f};
const float kColorB[4] = {0.1f, 0.3f, 0.8f, 1.0f};

class ProceduralEndToEndTest : public ProceduralTest
{
protected:
    void SetUp() override
    {
        // The base class builds the fixture first, then logging is switched on, because
        // LastUploadOf and UploadsOf find uploads by reading the device's recorded calls.
        ProceduralTest::SetUp();
        device.SetLogging(true);
    }
    // The bytes of the texture's newest upload.
    std::vector<uint8_t> LastUploadOf(const ProceduralTexture* texture)
    {
        // The comma closes the number, so texture 1 does not also match the calls of texture 12.
        char prefix[48];
        snprintf(prefix, sizeof(prefix), "UploadTexture2D(%u,", texture->GetTextureID().m_ID);
        const std::vector<std::string> calls = device.CallsNamed("UploadTexture2D");
        // Searches from the newest call backwards. Index i serves both lists, so the recorded
        // UploadTexture2D calls and UploadedData() must stay in step, one entry per upload.
        // Testing i before the decrement ends the loop at 0 without wrapping the unsigned index.
        for (size_t i = calls.size(); i-- > 0;)
            if (calls[i].rfind(prefix, 0) == 0)
                return UploadedData()[i];
        // A texture without an upload gives an empty vector, which fails the comparison with the
        // expected pixels.
        return {};
    }
};

// A fresh library folder, so a fresh download cache, for the test's length.
class ProceduralCacheTest : public ProceduralEndToEndTest
{
protected:
    // The library path and the caching manager are settled before the base SetUp creates the
    // procedural system, so the system starts with this test's folder already in place.
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
        // array.
        char pattern[] = "/tmp/kyrel-procedural-XXXXXX";
        m_Library = mkdtemp(pattern);
        SetLibraryPath(m_Library);
        ResetCachingManagerForTests();
        ProceduralEndToEndTest::SetUp();
    }
    // Goes in the reverse order of SetUp: the system is destroyed before the folder that holds its
    // cache files is deleted.
    void TearDown() override
    {
        ProceduralEndToEndTest::TearDown();
        ResetCachingManagerForTests();
        SetLibraryPath("");
        DeleteFileOrDirectory(m_Library);
    }
    // A start of the player: the system and the loaded objects anew.
    void Restart()
    {
        // Tears down and builds up in the order ProceduralTest uses, but leaves the library path
        // and the caching manager alone, so cache files survive. Objects made earlier are gone
        // afterwards, so callers must call MakeDemo again.
        TextureTest::TearDown();
        DestroySubstanceSystem();
        TextureTest::SetUp();
        // Uploads from before the restart would shift the indices that LastUploadOf shares with
        // the call list.
        UploadedData().clear();
        CreateSubstanceSystem();
    }
    std::string m_Library;
};
} // namespace

TEST_F(ProceduralEndToEndTest, TheFirstDiffuseIsTheCheckerAndFollowsColourA)
{
    ProceduralDemo demo = MakeDemo(1, 1, 1);
    ASSERT_TRUE(RunFramesUntilGenerated(demo.diffuse, 50));
    EXPECT_EQ(demo.diffuse->GetDataWidth(), 64);
    EXPECT_EQ(demo.diffuse->GetDataHeight(), 64);
    EXPECT_EQ(LastUploadOf(demo.diffuse), DemoChecker(kColorA, kColorB));

    // The state is already generated at this point, so only a count above this one proves that the
    // new colour was uploaded.
    const int uploads = UploadsOf(demo.diffuse);
    const float white[4] = {1, 1, 1, 1};
    demo.material->SetInputValue("colorA", white);
    demo.material->RebuildTextures();
    ASSERT_TRUE(RunFramesUntilGenerated(demo.diffuse, 3, uploads));
    EXPECT_EQ(LastUploadOf(demo.diffuse), DemoChecker(white, kColorB));
}

TEST_F(ProceduralEndToEndTest, ThePVRTCNormalMapDecodesCloseToTheRawOne)
{
    // Both demos use the same package; format 1 gives raw RGBA32 and format 0 gives PVRTC.
    // Separate names keep them separate prototypes.
    ProceduralDemo raw = MakeDemo(1, 1, 1, nullptr, "Raw");
    ProceduralDemo compressed = MakeDemo(0, 0, 1, nullptr, "Compressed");
    ASSERT_TRUE(RunFramesUntilGenerated(raw.normal, 50));
    ASSERT_TRUE(RunFramesUntilGenerated(compressed.normal, 50));
    const std::vector<uint8_t> expected = LastUploadOf(raw.normal);
    const std::vector<uint8_t> blocks = LastUploadOf(compressed.normal);
    // Both sizes are asserted before the comparison, which works on a 64 pixel square: 64 x 64 x 4
    // is 16384 raw bytes, while four bits per pixel make 2048 bytes of blocks.
    ASSERT_EQ(expected.size(), 64u * 64u * 4u);
    ASSERT_EQ(blocks.size(), SubstancePVRTC4Size(64, 64));
    ExpectPVRTCCloseToRaw(blocks, expected, 64, 3.0, 16);
}

TEST_F(ProceduralEndToEndTest, ALoadWaitsUntilItsMaterialIsIntegrated)
{
    System().AdvanceLoadingGeneration();
    ProceduralDemo demo = MakeDemo(1, 1, 1);
    LoadProgress progress;
    float shown = 0.0f;
    progress.output = &shown;
    progress.weight = 0.9f;
    progress.total = 1.0f; // the level's one object, read
    progress.done = 1.0f;
    std::atomic<bool> waited{false};
    std::atomic<bool> generatedWhenDone{false};
    // The preload thread's side: the wait before it reports 0.9, which it does right after.
    std::thread loader([&] {
        GetProceduralLoading().WaitForLoading(&progress);
        // Sampled on the loader thread directly after the wait returns. A check made later on the
        // main thread could pass even if the wait had ended too early.
        generatedWhenDone.store(demo.diffuse->GetUploadState() == kProceduralUploadGenerated &&
                                demo.normal->GetUploadState() == kProceduralUploadGenerated);
        waited.store(true);
    });
    // This thread plays the main thread. It has to keep updating while the loader blocks, since
    // finished outputs are integrated by Update; joining at once would leave the wait with nothing
    // to end it.
    for (int frame = 0; frame < 5000 && !waited.load(); frame++)
    {
        if (!GetProceduralLoading().IsLoadingDone())
            GetProceduralLoading().Update(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    loader.join();
    EXPECT_TRUE(waited.load());
    EXPECT_TRUE(generatedWhenDone.load());
    // The object part is complete, 1 of 1, so the weight of 0.9 is the most that the wait may
    // show.
    EXPECT_LE(shown, 0.9f);
}

TEST_F(ProceduralCacheTest, ASecondStartReadsTheCacheAndADamagedFileIsComputedAgain)
{
    ProceduralDemo demo = MakeDemo(1, 1, 4);
    ASSERT_TRUE(RunFramesUntilGenerated(demo.normal, 50));
    ASSERT_TRUE(RunFramesUntilGenerated(demo.diffuse, 50));
    // The cache files may be written after the upload, so the flag is polled, up to 200 times with
    // a millisecond between.
    for (int i = 0; i < 200 && !demo.material->HasFlag(kProceduralCacheWritten); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(demo.material->HasFlag(kProceduralCacheWritten));
    const std::string folder = demo.material->CacheFolder(false);
    ASSERT_FALSE(folder.empty());
    // The folder's last part comes from the material's hash, whose first byte MakeDemo sets to 7.
    EXPECT_EQ(folder.substr(folder.rfind('/') + 1), "7" + std::string(15, '0'));
    const std::string diffuseFile = folder + "/1.cache", normalFile = folder + "/2.cache";
    ASSERT_EQ(GetFileLength(diffuseFile), int64_t(kSubstanceCacheHeaderSize + 64 * 64 * 4));
    // Marked pixels show that the next start uploads the file and computes nothing.
    std::vector<uint8_t> marked(kSubstanceCacheHeaderSize + 64 * 64 * 4);
    ASSERT_TRUE(ReadFromFile(diffuseFile, marked.data(), int(marked.size())));
    // Only the pixels behind the header change, so the file still passes its checks. 0x5A is 90, a
    // value that no channel of the checker has, so cached and computed pixels cannot be confused.
    std::memset(marked.data() + kSubstanceCacheHeaderSize, 0x5A, 64 * 64 * 4);
    ASSERT_TRUE(WriteBytesToFile(marked.data(), int(marked.size()), diffuseFile));

    Restart();
    demo = MakeDemo(1, 1, 4);
    ASSERT_TRUE(RunFramesUntilGenerated(demo.diffuse, 50));
    EXPECT_EQ(LastUploadOf(demo.diffuse), std::vector<uint8_t>(64 * 64 * 4, 0x5A));
    EXPECT_FALSE(demo.material->HasFlag(kProceduralCacheWritten)); // nothing computed, nothing written

    // A file cut short, and one whose header says another size: deleted, unlisted, computed.
    const struct
    {
        const char* what;
        // Bytes left in the file. The first case keeps the header and 100 bytes of pixels; the
        // second keeps the full length, so only its header is wrong.
        size_t keep;
        // Offset of the two bytes to overwrite; 0 means that nothing is patched.
        size_t patchAt;
        uint16_t patch;
    } damages[] = {{"cut short", kSubstanceCacheHeaderSize + 100, 0, 0}, {"width 32", marked.size(), 8, 32}};
    for (const auto& damage : damages)
    {
        // Each round starts from the intact marked file, so it tests one kind of damage alone.
        std::vector<uint8_t> bytes = marked;
        bytes.resize(damage.keep);
        if (damage.patchAt != 0)
            std::memcpy(&bytes[damage.patchAt], &damage.patch, 2);
        ASSERT_TRUE(WriteBytesToFile(bytes.data(), int(bytes.size()), diffuseFile));
        Restart();
        demo = MakeDemo(1, 1, 4);
        ASSERT_TRUE(RunFramesUntilGenerated(demo.diffuse, 50)) << damage.what;
        // The checker, rather than the 0x5A pixels, shows that the damaged file was not used.
        EXPECT_EQ(LastUploadOf(demo.diffuse), DemoChecker(kColorA, kColorB)) << damage.what;
        for (int i = 0; i < 200 && !demo.material->HasFlag(kProceduralCacheWritten); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(GetFileLength(diffuseFile), int64_t(kSubstanceCacheHeaderSize + 64 * 64 * 4)) << damage.what; // written again
        std::vector<std::string> listed;
        int64_t stamp = 0;
        ASSERT_TRUE(ReadCacheInfoFile(folder, &stamp, &listed));
        // The recomputed output is listed once again beside the normal map, neither missing nor
        // doubled.
        EXPECT_EQ(listed.size(), 2u) << damage.what;
        EXPECT_EQ(GetFileLength(normalFile), int64_t(kSubstanceCacheHeaderSize + 64 * 64 * 4));
    }
}

TEST_F(ProceduralEndToEndTest, AGlobalReloadMakesNewDeviceTexturesOfGeneratedOutputs)
{
    ProceduralDemo demo = MakeDemo(1, 1, 1);
    ASSERT_TRUE(RunFramesUntilGenerated(demo.diffuse, 50));
    const int uploads = UploadsOf(demo.diffuse);
    // As a change of the master texture limit calls it (through the texture area's hook).
    ProceduralMaterial::ReloadAllTextures(true, true);
    // No frame runs in between, so the upload must have happened inside the reload call itself.
    EXPECT_GT(UploadsOf(demo.diffuse), uploads);
    const std::vector<std::string> calls = device.CallsNamed("UploadTexture2D");
    EXPECT_NE(calls.back().find("flags=1"), std::string::npos) << calls.back();
    EXPECT_EQ(demo.diffuse->GetUploadState(), kProceduralUploadGenerated);
}
