// Web requests against loopback servers that lie, flood, stall and drip, and containers that
// claim more than they hold: each request ends with its error within the time allowed, and the
// memory it takes stays bounded.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <chrono>
#include <thread>
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Web/WWW.h"
#include "Runtime/Web/WebStream.h"
#include "WebTestServer.h"
#include "platform/ios/web/iPhoneWWW.h"
#include "substitutes/uikit/RunLoop.h"
#include "substitutes/uikit/URLConnection.h"
#include "tools/lib/WebFileWriter.h"

namespace
{
constexpr uint64_t kHostileBodyLimit = 4 << 20;
// Far above what any case needs when its limit works, far below the default limits.
constexpr double kHostileAllowedSeconds = 10;

class HostileServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallPlayerWebBackend();
        m_SavedLimits = WWWConnectionGetLimits();
        WWWConnectionLimits limits;
        limits.connectTimeoutMs = 500;
        limits.lowSpeedBytesPerSecond = 1000;
        limits.lowSpeedSeconds = 1;
        limits.maxBodyBytes = kHostileBodyLimit;
        WWWConnectionSetLimits(limits);
    }
    void TearDown() override { WWWConnectionSetLimits(m_SavedLimits); }

    WWWConnectionLimits m_SavedLimits;
};

struct HostileOutcome
{
    bool done = false;
    double seconds = 0;
    // Growth of the web-file label's memory at its highest while the request ran.
    size_t peakFileBytes = 0;
    std::string error;
};

HostileOutcome HostileRun(WWW* request)
{
    BaseAllocator* allocator = GetMemoryManager().GetAllocatorForLabel(kMemFile);
    const size_t before = allocator->GetUsedBytes();
    HostileOutcome outcome;
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::duration<double>(kHostileAllowedSeconds * 2))
    {
        RunLoop::Main().RunPending();
        WWWConnectionPump(0.005);
        UpdateAllWebStreams();
        const size_t used = allocator->GetUsedBytes();
        if (used > before && used - before > outcome.peakFileBytes)
            outcome.peakFileBytes = used - before;
        if (WWW::IsDone(request))
        {
            outcome.done = true;
            break;
        }
    }
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const char* error = request->GetError();
    outcome.error = error != nullptr ? error : "";
    return outcome;
}

// Asks a server that gives the answer once; the request must end with the error (its start)
// within the time allowed. With an expected CRC a container's request is done only once all its
// data was unpacked. The request is the caller's to release.
WWW* HostileExpectError(const char* name, const std::function<void(WebTestResponse&)>& answer, const char* error, HostileOutcome& outcome,
                        uint32_t crc = 0)
{
    WebTestServer server([&](const WebTestRequest&) {
        WebTestResponse response;
        answer(response);
        return response;
    }, false);
    WWW* request = WWW::Create(server.Url("/hostile").c_str(), nullptr, -1, {}, false, 0, crc);
    outcome = HostileRun(request);
    EXPECT_TRUE(outcome.done) << name;
    EXPECT_LT(outcome.seconds, kHostileAllowedSeconds) << name;
    EXPECT_EQ(0u, outcome.error.find(error)) << name << ": " << outcome.error;
    return request;
}

// A container of the content whose headers declare declaredSize bytes of it.
std::string HostileContainer(const std::vector<uint8_t>& content, bool compressed, uint32_t declaredSize)
{
    WebFileWriterOptions options;
    options.compressed = compressed;
    options.lzmaPreset = 1;
    options.levelEnds = {declaredSize};
    std::vector<uint8_t> bytes = WriteWebFileFromContent(content, options);
    WebFileHeader header;
    EXPECT_EQ(kWebFileHeaderComplete, ParseWebFileHeader(header, bytes.data(), bytes.data() + bytes.size()));
    if (compressed)
    {
        for (int i = 0; i < 8; ++i)
            bytes[header.headerSize + 5 + size_t(i)] = uint8_t(uint64_t(declaredSize) >> (8 * i));
    }
    else
    {
        // The complete file size follows the level table.
        const size_t at = header.headerSize - 8;
        const uint32_t complete = header.headerSize + declaredSize;
        for (int i = 0; i < 4; ++i)
            bytes[at + size_t(i)] = uint8_t(complete >> (24 - 8 * i));
    }
    return std::string(bytes.begin(), bytes.end());
}

// One file of the given size, then as many zeros again as asked: a directory that fits the
// declared content, so that only the surplus is at fault.
std::vector<uint8_t> HostileContent(size_t fileSize, size_t surplus = 0)
{
    std::vector<uint8_t> content = BuildWebFileContent({{"level0", std::vector<uint8_t>(fileSize, 0)}});
    content.resize(content.size() + surplus, 0);
    return content;
}
} // namespace

TEST_F(HostileServer, EachLieFloodStallAndDripEndsWithItsError)
{
    struct Case
    {
        const char* name;
        std::function<void(WebTestResponse&)> answer;
        const char* error; // the start of the error
    } cases[] = {
        {"length longer than the body", [](WebTestResponse& r) { r.body = "short"; r.contentLength = 100000; }, "Transferred a partial file"},
        {"length over the limit",
         [](WebTestResponse& r) {
             r.body = "short";
             r.contentLength = 5000000000LL;
         },
         "Response body of 5000000000 bytes is larger than the limit of 4194304 bytes"},
        {"endless body",
         [](WebTestResponse& r) {
             r.contentLength = -2;
             r.stream = [](WebTestBodyWriter& out) {
                 const std::string piece(65536, 'x');
                 while (out.Send(piece))
                 {
                 }
             };
         },
         "Response body is larger than the limit of 4194304 bytes"},
        {"stall before the answer",
         [](WebTestResponse& r) {
             r.sendHead = false;
             r.stream = [](WebTestBodyWriter& out) { out.Wait(30); };
         },
         "Operation too slow"},
        {"drip",
         [](WebTestResponse& r) {
             r.contentLength = 1000;
             r.stream = [](WebTestBodyWriter& out) {
                 while (out.Send("x") && out.Wait(0.05))
                 {
                 }
             };
         },
         "Operation too slow"},
    };
    for (const Case& c : cases)
    {
        HostileOutcome outcome;
        WWW* request = HostileExpectError(c.name, c.answer, c.error, outcome);
        EXPECT_LE(uint64_t(request->GetSize()), kHostileBodyLimit) << c.name;
        if (std::string(c.name) == "length over the limit")
        {
            EXPECT_EQ(5000000000ull, request->GetExpectedSize()); // not cut to 32 bits
        }
        WWW::Release(request);
    }
}

TEST_F(HostileServer, ConnectTimeoutEndsARequestNobodyAccepts)
{
    // A listener whose queue is full and that never accepts: the connection is never made.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
    socklen_t length = sizeof(address);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    ASSERT_EQ(0, listen(listener, 0));
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i)
    {
        const int filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        fillers.push_back(filler);
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/never";
    WWW* request = WWW::Create(url.c_str(), nullptr, -1, {}, false, 0, 0);
    const HostileOutcome outcome = HostileRun(request);
    EXPECT_TRUE(outcome.done);
    EXPECT_LT(outcome.seconds, kHostileAllowedSeconds);
    EXPECT_NE(std::string::npos, outcome.error.find("after")) << outcome.error; // "... timed out after 500 milliseconds"
    WWW::Release(request);
    for (int filler : fillers)
        close(filler);
    close(listener);
}

TEST_F(HostileServer, ContainersThatClaimMoreThanTheyHoldFail)
{
    struct Case
    {
        const char* name;
        std::string container;
        const char* error;
    } cases[] = {
        // 16 MiB of content packed into a few KiB, declared as 300,000 bytes.
        {"bomb", HostileContainer(HostileContent(200000, 16 << 20), true, 300000),
         "Invalid Kyrel Web File (Decompression Failure: the content goes on past its declared size of 300000 bytes)."},
        // A few bytes that claim 1 GiB: nothing is reserved on their word.
        {"compressed claim", HostileContainer(HostileContent(100), true, 1u << 30), "Bad file length."},
        {"stored claim", HostileContainer(HostileContent(100), false, 1u << 30), "Bad file length."},
    };
    for (const Case& c : cases)
    {
        HostileOutcome outcome;
        WWW* request = HostileExpectError(c.name, [&](WebTestResponse& r) { r.body = c.container; }, c.error, outcome, 1);
        // The decoder's window and dictionary, chunks and the blocks of what arrived: far
        // below what was claimed.
        EXPECT_LT(outcome.peakFileBytes, size_t(24) << 20) << c.name;
        WWW::Release(request);
    }
}
