// Web streams and the request's classification of received bytes, over a request whose
// transfer the test drives by hand.
#include <gtest/gtest.h>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include "Runtime/Web/WWW.h"
#include "Runtime/Web/WebStream.h"
#include "tests/Runtime/Web/HandDrivenWebRequest.h"
#include "platform/ios/PlatformInfo.h"
#include "tools/lib/WebFileWriter.h"

namespace
{
// Failed requests append this URL to their error text, which the failure cases check letter by
// letter.
const char* const kWebStreamTestUrl = "http://127.0.0.1/data.kyrel";

// Frames until the request is done (or a time-out).
bool WebStreamTestRunUntilDone(WWW* request)
{
    // The steady clock does not jump when the system time is set, so the time-out keeps its
    // length.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline)
    {
        // Levels are integrated in this call, on the calling thread. Waiting for the worker alone
        // would not bring the request to its end.
        UpdateAllWebStreams();
        if (WWW::IsDone(request))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Returning false lets a hanging stream fail its test instead of blocking the run.
    return false;
}

std::vector<uint8_t> WebStreamTestPattern(size_t size)
{
    std::vector<uint8_t> bytes(size);
    // i * 31 repeats every 256 bytes, and i >> 9 changes the pattern every 512, so neighbouring
    // stretches of 512 bytes differ and swapping them would show in the CRC.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t((i * 31) ^ (i >> 9));
    return bytes;
}

const std::vector<WebFileWriterEntry>& WebStreamTestFiles()
{
    // Built once and shared by the containers and the CRC. The sizes add up to 400003, the number
    // used for the CRC, and the second file's first byte, 9, is checked after unpacking.
    static const std::vector<WebFileWriterEntry> files = {{"level0", WebStreamTestPattern(400000)}, {"shared.assets", {9, 8, 7}}};
    return files;
}

std::vector<uint8_t> WebStreamTestContainer(bool compressed, uint32_t version = 3)
{
    WebFileWriterOptions options;
    options.compressed = compressed;
    options.formatVersion = version;
    options.lzmaPreset = 1;
    return WriteWebFile(WebStreamTestFiles(), options);
}

std::vector<uint8_t> WebStreamTestContainerWithLevelEnd(uint32_t levelEnd)
{
    WebFileWriterOptions options;
    options.lzmaPreset = 1;
    // One level, whose end is given in bytes of unpacked content. The content is a little over
    // 400003 bytes, so a larger end can lie behind it.
    options.levelEnds = {levelEnd};
    return WriteWebFile(WebStreamTestFiles(), options);
}

uint32_t WebStreamTestCrc()
{
    const std::vector<uint8_t> content = BuildWebFileContent(WebStreamTestFiles());
    const size_t files = 400003;
    // Skips the directory in front and takes the file bytes, the same range the stream sums up.
    return ~UpdateCrc32(0xFFFFFFFFu, content.data() + content.size() - files, files);
}
} // namespace

TEST(WebStream, ContainersUnpackIntoMemory)
{
    for (bool compressed : {true, false})
    {
        HandDrivenWebRequest* request = new HandDrivenWebRequest(kWebStreamTestUrl, false, 0, WebStreamTestCrc());
        request->DeliverAll(WebStreamTestContainer(compressed), 1500);
        // The stream is made while bytes are being delivered, before the first frame runs.
        ASSERT_NE(nullptr, request->GetWebStream());
        ASSERT_TRUE(WebStreamTestRunUntilDone(request));
        WebStream* stream = request->GetWebStream();
        EXPECT_EQ(nullptr, request->GetError()) << request->GetError();
        EXPECT_TRUE(stream->IsFinished());
        EXPECT_EQ(compressed ? kFileStreamCompressedMemory : kFileStreamStoredMemory, stream->GetFileStreamKind());
        // The declared size is that of the container as downloaded, not of the unpacked content.
        EXPECT_EQ(uint32_t(WebStreamTestContainer(compressed).size()), WWW::GetWebStreamDeclaredSize(request));
        const std::vector<WebFileDirectoryEntry> directory = stream->GetDirectory();
        ASSERT_EQ(2u, directory.size());
        EXPECT_EQ("shared.assets", directory[1].path);
        const WebFileDirectoryEntry& last = directory[1];
        // The entry's offset counts from the start of the content, so it is split into a block and
        // a place in that block.
        EXPECT_EQ(9, last.dataBlocks[last.startOffset / kWebFileBlockSize][last.startOffset % kWebFileBlockSize]);
        EXPECT_FALSE(request->IsCached());
        WWW::Release(request);
    }
    // The streams belong to their requests: releasing both requests must leave none registered.
    EXPECT_EQ(0, GetWebStreamCount());
}

TEST(WebStream, FailuresReachTheRequestError)
{
    std::vector<uint8_t> flipped = WebStreamTestContainer(false);
    // Hits the 8 of the last file's 9, 8, 7 and makes it 0x48. The layout stays valid, so nothing
    // but the CRC can find it.
    flipped[flipped.size() - 2] ^= 0x40;
    std::vector<uint8_t> cut = WebStreamTestContainer(true);
    cut.resize(cut.size() - 100);
    std::vector<uint8_t> hugeHeader = WebStreamTestContainer(false);
    // A header size beyond the first 128 KiB chunk: the worker cannot parse it.
    {
        WebFileHeader header;
        ParseWebFileHeader(header, hugeHeader.data(), hugeHeader.data() + hugeHeader.size());
        std::vector<uint8_t> grown(hugeHeader.begin(), hugeHeader.begin() + header.headerSize);
        // Keeps the real header and pads it with zeros to 200000 bytes, more than the 131072 of
        // one chunk.
        grown.resize(200000);
        const uint32_t size = uint32_t(grown.size());
        // the header size field follows signature, version and the two version texts
        const size_t at = 9 + 4 + 8 + 8 + 4;
        // Big-endian: 200000 is written as 00 03 0d 40. The place, 33, holds as long as the
        // writer's two version texts take 8 bytes each with their NULs.
        for (int i = 0; i < 4; ++i)
            grown[at + size_t(i)] = uint8_t(size >> (24 - 8 * i));
        hugeHeader = grown;
    }
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        // 0 asks for no CRC check, so those cases have to fail for their own reason.
        uint32_t crc;
        std::string error;
    } cases[] = {
        {"flipped byte", flipped, WebStreamTestCrc(), "CRC Mismatch. Provided "},
        {"cut short", cut, 0, "Bad file length."},
        {"format 1 stored", WebStreamTestContainer(false, 1), 0, "Bad file length."},
        {"header beyond the first chunk", hugeHeader, 0, "Invalid Kyrel Web File (Can't parse header)."},
        // A needed level that ends past the content would keep the request waiting for ever.
        {"level past the content", WebStreamTestContainerWithLevelEnd(500000), 0, "Bad file length."},
    };
    for (const Case& c : cases)
    {
        HandDrivenWebRequest* request = new HandDrivenWebRequest(kWebStreamTestUrl, false, 0, c.crc);
        request->DeliverAll(c.bytes, 70000);
        ASSERT_TRUE(WebStreamTestRunUntilDone(request)) << c.name;
        const char* error = request->GetError();
        // ASSERT, because the std::string built from the pointer below must not get null.
        ASSERT_NE(nullptr, error) << c.name;
        EXPECT_EQ(0u, std::string(error).find(c.error)) << c.name << ": " << error;
        EXPECT_NE(std::string::npos, std::string(error).find(" URL: http://127.0.0.1/data.kyrel")) << error;
        WWW::Release(request);
    }
}

TEST(WebStream, WithCrcDoneOnlyAfterTheWorkerFinished)
{
    HandDrivenWebRequest* request = new HandDrivenWebRequest(kWebStreamTestUrl, false, 0, WebStreamTestCrc());
    const std::vector<uint8_t> container = WebStreamTestContainer(false);
    // Everything but the end of data: levels integrate, but the CRC is not checked yet.
    request->Deliver(container.data(), container.size());
    // At most 20 turns of 10 ms. What is checked is that something does not happen, so the wait
    // needs a bound; it ends early if a level does get integrated.
    for (int i = 0; i < 20 && request->GetWebStream()->GetIntegratedLevels() == 0; ++i)
    {
        UpdateAllWebStreams();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Only full chunks are processed before the end of data: the level cannot complete yet.
    EXPECT_FALSE(WWW::IsDone(request));
    // Delivers no bytes, just the end of data, which lets the worker process the last partial
    // chunk and compare the CRC.
    request->DeliverAll({}, 1);
    ASSERT_TRUE(WebStreamTestRunUntilDone(request));
    EXPECT_EQ(nullptr, request->GetError());
    WWW::Release(request);
}

TEST(WWWClassification, Cases)
{
    const std::vector<uint8_t> container = WebStreamTestContainer(true);
    WebFileHeader header;
    ParseWebFileHeader(header, container.data(), container.data() + container.size());

    // Plain data: no stream ever, whether or not later bytes would parse.
    const std::string withNul("hello\0KyrelWeb", 14);
    for (const std::string& text : {withNul, std::string("<html><body>")})
    {
        HandDrivenWebRequest* request = new HandDrivenWebRequest(kWebStreamTestUrl);
        request->Deliver(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        // A complete container follows, but the first bytes have already settled that the data is
        // plain.
        request->Deliver(container.data(), container.size());
        EXPECT_EQ(nullptr, request->GetWebStream()) << text;
        WWW::Release(request);
    }
    // A header over several calls: no stream until it is complete, then all bytes from 0.
    HandDrivenWebRequest* request = new HandDrivenWebRequest(kWebStreamTestUrl);
    request->Deliver(container.data(), 10);
    // 10 + (headerSize - 11) leaves the header one byte short, the last moment at which no stream
    // may exist. The next call brings that byte and the rest.
    request->Deliver(container.data() + 10, header.headerSize - 11);
    EXPECT_EQ(nullptr, request->GetWebStream());
    request->Deliver(container.data() + header.headerSize - 1, container.size() - header.headerSize + 1);
    ASSERT_NE(nullptr, request->GetWebStream());
    request->DeliverAll({}, 1);
    ASSERT_TRUE(WebStreamTestRunUntilDone(request));
    EXPECT_EQ(nullptr, request->GetError());
    WWW::Release(request);
}

TEST(WWWClassification, ReleaseStopsTheWorker)
{
    HandDrivenWebRequest* request = new HandDrivenWebRequest(kWebStreamTestUrl);
    const std::vector<uint8_t> container = WebStreamTestContainer(true);
    // Half the data leaves the worker with an unfinished stream. Release has to end it without
    // waiting for bytes that will not come.
    request->Deliver(container.data(), container.size() / 2);
    EXPECT_EQ(1, GetWebStreamCount());
    WWW::Release(request);
    EXPECT_EQ(0, GetWebStreamCount());
}

TEST(WWWEstimate, Cases)
{
    const double now = GetTimeSinceStartup();
    struct Case
    {
        int received, total;
        // 50 of 100 in one second leaves one second. After 0.05 s the expected 0.1 fits a shortest
        // elapsed time of 0.1 s: 500 a second, 50 to go. More received than the total gives 0, not
        // a negative time.
        double elapsed, eta;
    } cases[] = {{50, 100, 1.0, 1.0}, {50, 100, 0.05, 0.1}, {150, 100, 1.0, 0.0}};
    for (const Case& c : cases)
        EXPECT_NEAR(c.eta, WWW::CalculateETA(c.received, c.total, now - c.elapsed), 0.02) << c.received << " " << c.elapsed;
    // Nothing received means no speed to reckon with, so the estimate is infinite and callers must
    // be ready for that.
    EXPECT_TRUE(std::isinf(WWW::CalculateETA(0, 100, now - 1)));
}

namespace
{
WebRequestHeaders s_WWWTestSeenHeaders;
WWW* WWWTestFactory(const char*, const uint8_t*, int, const WebRequestHeaders& headers, bool, int, uint32_t)
{
    // Copies the headers as they reach the factory, after Create has changed them, so the test can
    // look at them later.
    s_WWWTestSeenHeaders = headers;
    return new HandDrivenWebRequest(kWebStreamTestUrl);
}
} // namespace

TEST(WWWCreate, VersionHeaderCases)
{
    // The factory is global, so it is reset below before the test ends.
    SetWWWFactory(&WWWTestFactory);
    struct Case
    {
        const char* url;
        bool versioned;
    } cases[] = {{"http://a/b", true}, {"https://a/b", true}, {"HTTP://a/b", false}, {"ftp://a/b", false}, {"htt", false}};
    for (const Case& c : cases)
    {
        WebRequestHeaders headers = {{kWWWVersionHeader, "1"}, {"A", "b"}};
        WWW* request = WWW::Create(c.url, nullptr, -1, headers, false, 0, 0);
        // For the two matching schemes the version text replaces the caller's "1"; elsewhere the
        // caller's value passes through unchanged.
        EXPECT_EQ(c.versioned ? kWWWVersionText : "1", s_WWWTestSeenHeaders[kWWWVersionHeader]) << c.url;
        EXPECT_EQ("b", s_WWWTestSeenHeaders["A"]);
        WWW::Release(request);
    }
    SetWWWFactory(nullptr);
    // Without a factory Create still returns a request, already done and carrying an error, so
    // callers need no null check but must release it.
    WWW* request = WWW::Create("http://a", nullptr, -1, {}, false, 0, 0);
    EXPECT_TRUE(WWW::IsDone(request));
    EXPECT_STREQ(kWWWNoBackendError, request->GetError());
    WWW::Release(request);
}
