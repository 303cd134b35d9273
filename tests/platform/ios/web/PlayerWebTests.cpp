// Web requests end to end over loopback servers: the URL connection, the player's request
// backend, containers unpacked by web streams, credentials and opening URLs.
#include <gtest/gtest.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include "Runtime/Web/WWW.h"
#include "Runtime/Web/WebStream.h"
#include "WebTestServer.h"
#include "platform/ios/web/iPhoneWWW.h"
#include "substitutes/uikit/RunLoop.h"
#include "substitutes/uikit/URLConnection.h"
#include "tools/lib/WebFileWriter.h"

namespace
{
std::vector<WebFileWriterEntry> PlayerWebFiles()
{
    std::vector<uint8_t> big(300000);
    // The multiplier makes the bytes repeat with a period of 256, and i >> 10 adds one for each
    // further 1024 bytes, so neighbouring blocks differ and a misplaced block shows in the
    // checksum. For example big[1] is 7, and big[1024] is 7168 + 1, which is 1 after the cut to
    // eight bits.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = uint8_t(i * 7 + (i >> 10));
    // Together the two files hold 300000 + 5 = 300005 bytes. PlayerWebCrc uses that sum as a
    // literal, so a change of either size has to be made there too.
    return {{"level0", big}, {"sharedassets0.assets", {1, 2, 3, 4, 5}}};
}

// Builds the container anew on each call, on the server's thread for an answer and on the test's
// thread for a size. The size check in ContainersDownloadAndUnpack therefore needs the writer to
// give the same length for the same input. The string is made from a range, so zero bytes inside
// the container are kept.
std::string PlayerWebContainer(bool compressed)
{
    WebFileWriterOptions options;
    options.compressed = compressed;
    options.lzmaPreset = 1;
    const std::vector<uint8_t> bytes = WriteWebFile(PlayerWebFiles(), options);
    return std::string(bytes.begin(), bytes.end());
}

uint32_t PlayerWebCrc()
{
    const std::vector<uint8_t> content = BuildWebFileContent(PlayerWebFiles());
    // Covers just the last 300005 bytes of the content, which is the size of the file data, and
    // leaves out what stands before them. The start value of all ones and the final complement are
    // the usual CRC-32 convention. The content must be at least 300005 bytes long, or the pointer
    // would start before the buffer.
    return ~UpdateCrc32(0xFFFFFFFFu, content.data() + content.size() - 300005, 300005);
}

// Turns of the main run loop and frames of the streams until the request is done.
bool PlayerWebRunUntilDone(WWW* request)
{
    // The steady clock keeps the limit free of changes to the system time. A request that never
    // finishes fails the caller's assertion after 20 seconds instead of hanging the run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline)
    {
        // The main loop, the connections and the streams each get their turn before the question
        // is asked, so a request finished by this turn's work is seen in the same turn. Nothing
        // else drives the requests in these tests: without these calls a download would stand
        // still.
        RunLoop::Main().RunPending();
        WWWConnectionPump(0.005);
        UpdateAllWebStreams();
        if (WWW::IsDone(request))
            return true;
    }
    return false;
}

class PlayerWeb : public ::testing::Test
{
protected:
    // Runs before each TEST_F body, so the backend is in place before the first WWW::Create. The
    // URL and MD5 tests at the end make no request and do without this fixture.
    void SetUp() override { InstallPlayerWebBackend(); }
};

// Runs on the server's thread, not the test's. It works on its argument and on freshly built data
// alone, so it needs no lock.
WebTestResponse PlayerWebServe(const WebTestRequest& request)
{
    WebTestResponse response;
    response.headers.push_back({"Content-Type", "application/octet-stream"});
    // Without a query find gives npos and substr takes the whole target; "/text?x=1" becomes
    // "/text".
    const std::string path = request.target.substr(0, request.target.find('?'));
    if (path == "/stored.kyrel")
        response.body = PlayerWebContainer(false);
    else if (path == "/lzma.kyrel")
        response.body = PlayerWebContainer(true);
    else if (path == "/flipped.kyrel")
    {
        response.body = PlayerWebContainer(false);
        // Flips one bit and keeps the length, so a size check has nothing to object to and the
        // checksum has to find the damage. The stored form is used because the same flip in
        // compressed data could upset the decoder first.
        response.body[response.body.size() - 3] ^= 1;
    }
    else if (path == "/cut.kyrel")
    {
        response.body = PlayerWebContainer(true);
        // The cut happens before the server works out Content-Length, so the announced length
        // matches the shorter body. The transfer itself completes, and the container's own length
        // check has to notice the missing 50 bytes.
        response.body.resize(response.body.size() - 50);
    }
    else if (path == "/text")
        response.body = "plain text answer";
    else if (path == "/echo")
        response.body = request.method + " " + request.body;
    else
    {
        // The status and reason set here are what the client joins into "404: Not Found"; the body
        // takes no part in that text.
        response.status = 404;
        response.reason = "Not Found";
        response.body = "missing";
    }
    return response;
}
} // namespace

TEST_F(PlayerWeb, ContainersDownloadAndUnpack)
{
    WebTestServer server(&PlayerWebServe, false);
    for (const char* path : {"/stored.kyrel", "/lzma.kyrel"})
    {
        WWW* request = WWW::Create(server.Url(path).c_str(), nullptr, -1, {}, false, 0, PlayerWebCrc());
        // Nothing has been pumped since Create, so no progress can have been made yet.
        EXPECT_EQ(0.0f, request->GetProgress());
        ASSERT_TRUE(PlayerWebRunUntilDone(request)) << path;
        EXPECT_EQ(nullptr, request->GetError()) << request->GetError();
        ASSERT_NE(nullptr, request->GetWebStream());
        const std::vector<WebFileDirectoryEntry> directory = request->GetWebStream()->GetDirectory();
        // An assertion rather than an expectation, since the next line reads entry 1. The
        // directory keeps the order of PlayerWebFiles, which puts level0 at 0.
        ASSERT_EQ(2u, directory.size());
        EXPECT_EQ("sharedassets0.assets", directory[1].path);
        EXPECT_EQ(1.0f, request->GetProgress());
        EXPECT_EQ(1.0f, request->GetUploadProgress());
        EXPECT_EQ(0.0, request->GetETA());
        // The trailing newline in the search text matters: it shows that the value ends there and
        // that the lines are joined with a bare line feed, not the carriage return pair used on
        // the wire.
        EXPECT_NE(std::string::npos, request->GetResponseHeaders().find("Content-Type: application/octet-stream\n"));
        // The expected size counts the bytes sent, so for the LZMA container it is the compressed
        // length and not the size of the unpacked files.
        EXPECT_EQ(uint32_t(PlayerWebContainer(std::string(path) == "/lzma.kyrel").size()), request->GetExpectedSize());
        WWW::Release(request);
    }
    // The version header went with every request.
    for (const WebTestRequest& seen : server.GetRequests())
        EXPECT_EQ(kWWWVersionText, seen.Header("X-Kyrel-Version"));
}

TEST_F(PlayerWeb, ErrorsCases)
{
    WebTestServer server(&PlayerWebServe, false);
    struct Case
    {
        const char* path;
        uint32_t crc;
        const char* error;
    } cases[] = {
        {"/flipped.kyrel", PlayerWebCrc(), "CRC Mismatch. Provided "},
        {"/cut.kyrel", 0, "Bad file length."},
        {"/missing", 0, "404: Not Found"},
    };
    for (const Case& c : cases)
    {
        WWW* request = WWW::Create(server.Url(c.path).c_str(), nullptr, -1, {}, false, 0, c.crc);
        ASSERT_TRUE(PlayerWebRunUntilDone(request)) << c.path;
        ASSERT_NE(nullptr, request->GetError()) << c.path;
        // A find result of 0 asks that the message begins with the given text. What follows it,
        // such as the values after "Provided ", is left open.
        EXPECT_EQ(0u, std::string(request->GetError()).find(c.error)) << request->GetError();
        WWW::Release(request);
    }
}

TEST_F(PlayerWeb, PlainDownloadPostAndCancel)
{
    WebTestServer server(&PlayerWebServe, false);
    WWW* request = WWW::Create(server.Url("/text?x=1").c_str(), nullptr, -1, {}, false, 0, 0);
    ASSERT_TRUE(PlayerWebRunUntilDone(request));
    // The body is no container, so there is no stream to ask for and the answer is read as plain
    // bytes through GetData and GetSize.
    EXPECT_EQ(nullptr, request->GetWebStream());
    EXPECT_EQ("plain text answer", std::string(reinterpret_cast<const char*>(request->GetData()), size_t(request->GetSize())));
    WWW::Release(request);

    const uint8_t body[] = {'h', 'e', 'l', 'l', 'o'};
    // No method is named anywhere: handing over a body of length 5 is what turns the request into
    // a POST, and the echo proves it.
    request = WWW::Create(server.Url("/echo").c_str(), body, 5, {{"Content-Type", "text/plain"}}, false, 0, 0);
    ASSERT_TRUE(PlayerWebRunUntilDone(request));
    EXPECT_EQ("POST hello", std::string(reinterpret_cast<const char*>(request->GetData()), size_t(request->GetSize())));
    // The server records a request before it answers, so once the download is done the entry is
    // certain to be in the list.
    EXPECT_EQ("5", server.GetRequests().back().Header("Content-Length"));
    EXPECT_EQ("text/plain", server.GetRequests().back().Header("Content-Type"));
    WWW::Release(request);
    // A body of length 0 goes as a GET.
    request = WWW::Create(server.Url("/echo").c_str(), body, 0, {}, false, 0, 0);
    ASSERT_TRUE(PlayerWebRunUntilDone(request));
    // The trailing space belongs to the echo, which joins the method, a space and an empty body.
    EXPECT_EQ("GET ", std::string(reinterpret_cast<const char*>(request->GetData()), size_t(request->GetSize())));
    WWW::Release(request);

    // Cancelled during the transfer: done at once, with its reason.
    request = WWW::Create(server.Url("/lzma.kyrel").c_str(), nullptr, -1, {}, false, 0, 0);
    request->Cancel();
    // Asked without another turn of the loop, so Cancel itself must have brought the request to
    // this state.
    EXPECT_TRUE(WWW::IsDone(request) || request->IsTransferDone());
    EXPECT_STREQ(kWWWCancelledError, request->GetError());
    // Keeps the loop and the connections turning while the request still exists, so a callback
    // that arrives late meets a live object before Release.
    for (int i = 0; i < 20; ++i)
    {
        RunLoop::Main().RunPending();
        WWWConnectionPump(0.005);
    }
    WWW::Release(request);
}

// A file URL reads the local file it names (its escapes decoded, a query dropped), later, as a
// transfer would; a file that is missing, no regular file, over the body limit, on another host
// or posted to fails with its reason.
TEST_F(PlayerWeb, FileURLsReadTheirLocalFile)
{
    // mkdtemp writes the chosen name over the six X characters, so this has to be a writable
    // array, and folder is copied from it only afterwards.
    char pattern[] = "/tmp/kyrel-fileurl-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string folder = pattern;
    // The name holds a space on purpose: the first address below writes it as %20, the second
    // leaves it raw and adds a host and a query.
    FILE* file = fopen((folder + "/a shot.png").c_str(), "wb");
    ASSERT_NE(nullptr, file);
    fputs("picture bytes", file);
    fclose(file);
    for (const std::string& url : {"file://" + folder + "/a%20shot.png", "file://localhost" + folder + "/a shot.png?t=5"})
    {
        WWW* request = WWW::Create(url.c_str(), nullptr, -1, {}, false, 0, 0);
        EXPECT_FALSE(WWW::IsDone(request)) << "read by the connections' next turn";
        ASSERT_TRUE(PlayerWebRunUntilDone(request)) << url;
        EXPECT_EQ(nullptr, request->GetError()) << request->GetError();
        EXPECT_EQ("picture bytes", std::string(reinterpret_cast<const char*>(request->GetData()), size_t(request->GetSize())));
        EXPECT_EQ(1.0f, request->GetProgress());
        WWW::Release(request);
    }

    // The limits are not tied to one request, so the originals are kept here and put back at the
    // end, or later tests would run under the small ones.
    const WWWConnectionLimits limits = WWWConnectionGetLimits();
    WWWConnectionLimits small = limits;
    // "picture bytes" is 13 bytes long, so a limit of 5 refuses it and gives the two numbers in
    // the expected text.
    small.maxBodyBytes = 5;
    const uint8_t body[] = {'h', 'e', 'l', 'l', 'o'};
    struct Case
    {
        std::string url;
        const uint8_t* post;
        std::string error;
    } cases[] = {
        {"file://" + folder + "/missing.png", nullptr, "Cannot read the file " + folder + "/missing.png: No such file or directory"},
        {"file://" + folder, nullptr, "Cannot read the file " + folder + ": not a regular file"},
        {"file://" + folder + "/a%20shot.png", nullptr, "File of 13 bytes is larger than the limit of 5 bytes"},
        {"file://example.org" + folder + "/a%20shot.png", nullptr, "A file URL names a file of this machine"},
        {"file://" + folder + "/a%20shot.png", body, "A file URL can only be read"},
    };
    for (const Case& c : cases)
    {
        // The small limits apply to the one case whose expected text speaks of a limit. Setting
        // them on each pass also brings the normal ones back for the cases after it.
        WWWConnectionSetLimits(c.error.find("limit") != std::string::npos ? small : limits);
        WWW* request = WWW::Create(c.url.c_str(), c.post, c.post != nullptr ? 5 : -1, {}, false, 0, 0);
        ASSERT_TRUE(PlayerWebRunUntilDone(request)) << c.url;
        ASSERT_NE(nullptr, request->GetError()) << c.url;
        EXPECT_EQ(0u, std::string(request->GetError()).find(c.error)) << request->GetError();
        EXPECT_EQ(0, request->GetSize());
        WWW::Release(request);
    }
    WWWConnectionSetLimits(limits);
    std::filesystem::remove_all(folder);
}

TEST_F(PlayerWeb, CredentialsOnlyAnswerAnHttpsChallengeOfTheSameHost)
{
    const std::string expected = "Basic dXNlcjpzZWNyZXQ="; // user:secret
    // Captures expected by reference and is called on the servers' threads. That holds because
    // expected is declared before the servers, whose destructors join their threads before it goes
    // away.
    auto secret = [&](const WebTestRequest& request) {
        WebTestResponse response;
        if (request.Header("Authorization") != expected)
        {
            response.status = 401;
            response.reason = "Unauthorized";
            response.headers.push_back({"WWW-Authenticate", "Basic realm=\"test\""});
            return response;
        }
        response.body = "welcome " + request.target;
        return response;
    };
    WebTestServer https(secret, true);
    WebTestServer http(secret, false);
    WebTestServer other(secret, true);
    // Sends the client to the name localhost while the first address uses 127.0.0.1. Both reach
    // this machine and the certificate covers both names, so the change of host is the thing under
    // test and not a TLS failure. The server called other is declared first, so it outlives the
    // thread that calls this handler.
    auto redirect = [&](const WebTestRequest&) {
        WebTestResponse response;
        response.status = 302;
        response.reason = "Found";
        response.headers.push_back({"Location", other.Url("/elsewhere", "localhost")});
        return response;
    };
    WebTestServer redirecting(redirect, true);
    // Each TLS server signs its own certificate, so the client accepts them only when they are
    // listed here. The list is shared, which is why the test empties it at the end.
    WWWConnectionTrustedCertificates() = {https.GetCertificatePEM(), other.GetCertificatePEM(), redirecting.GetCertificatePEM()};

    auto withCredentials = [](const std::string& url) { return url.substr(0, url.find("//") + 2) + "user:secret@" + url.substr(url.find("//") + 2); };
    // https, same host: the first request goes without, the challenge is answered.
    WWW* request = WWW::Create(withCredentials(https.Url("/secret?q=1")).c_str(), nullptr, -1, {}, false, 0, 0);
    ASSERT_TRUE(PlayerWebRunUntilDone(request));
    EXPECT_EQ(nullptr, request->GetError()) << request->GetError();
    EXPECT_EQ("welcome /secret?q=1", std::string(reinterpret_cast<const char*>(request->GetData()), size_t(request->GetSize())));
    EXPECT_EQ(std::string::npos, std::string(request->GetUrl()).find("secret@"));
    std::vector<WebTestRequest> seen = https.GetRequests();
    // One request drew the 401 and a second answered it. The count is asserted because both
    // entries are indexed below.
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ("", seen[0].Header("Authorization"));
    EXPECT_EQ(expected, seen[1].Header("Authorization"));
    WWW::Release(request);

    // Plain http and a redirect to another host never see them.
    for (WebTestServer* server : {&http, &redirecting})
    {
        request = WWW::Create(withCredentials(server->Url("/secret")).c_str(), nullptr, -1, {}, false, 0, 0);
        ASSERT_TRUE(PlayerWebRunUntilDone(request));
        ASSERT_NE(nullptr, request->GetError());
        // Both runs end on an unanswered challenge. In the redirected run the 401 comes from the
        // server called other, since redirecting itself only sends a 302.
        EXPECT_STREQ("401: Unauthorized", request->GetError());
        WWW::Release(request);
    }
    for (WebTestServer* server : {&http, &other})
        for (const WebTestRequest& r : server->GetRequests())
            EXPECT_EQ("", r.Header("Authorization")) << r.target;
    // The redirect was followed once and the challenge was not retried.
    EXPECT_EQ(1u, other.GetRequests().size());
    WWWConnectionTrustedCertificates().clear();
}

TEST(PlayerOpenURL, OnlyWebAddressesAsOneArgument)
{
    // Static, so the recorder below can reach it without a capture.
    static std::vector<std::pair<std::string, std::string>> launches;
    SetPlatformOpenURLRecorder([](const char* program, const char* argument) { launches.emplace_back(program, argument); });
    struct Case
    {
        const char* url;
        bool opened;
    } cases[] = {{"http://example.org/a b;rm -rf /", true}, {"https://example.org/?q=$(id)", true}, {"file:///etc/passwd", false},
                 {"javascript:alert(1)", false}, {"", false}, {"HTTP://x", false}};
    for (const Case& c : cases)
    {
        launches.clear();
        EXPECT_EQ(c.opened, PlatformOpenURL(c.url)) << c.url;
        ASSERT_EQ(c.opened ? 1u : 0u, launches.size()) << c.url;
        if (c.opened)
        {
            EXPECT_EQ("xdg-open", launches[0].first);
            // The argument has to equal the address byte for byte: blanks, semicolons and "$(id)"
            // are neither escaped nor split.
            EXPECT_EQ(c.url, launches[0].second);
        }
    }
    SetPlatformOpenURLRecorder(nullptr);
}

TEST(PlayerMD5, Digest)
{
    uint8_t digest[16];
    ASSERT_TRUE(ComputeMD5("abc", 3, digest));
    // The known digest of "abc" begins with 90 and ends with 72, so checking both ends also
    // notices a reversed byte order.
    EXPECT_EQ(0x90, digest[0]);
    EXPECT_EQ(0x72, digest[15]);
}
