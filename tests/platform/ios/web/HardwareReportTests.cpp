// The hardware report: off unless configured with an https endpoint and a key, sent once per
// installation, the form's fields in order.
#include <gtest/gtest.h>
#include <chrono>
#include "Runtime/Web/WWW.h"
#include "WebTestServer.h"
#include "platform/ios/PlayerPrefs.h"
#include "platform/ios/web/HardwareReport.h"
#include "platform/ios/web/iPhoneWWW.h"
#include "substitutes/uikit/RunLoop.h"
#include "substitutes/uikit/URLConnection.h"

namespace
{
// Fixed values in place of the real machine's, so the test can spell out the expected form field
// by field.
HardwareReportInfo HardwareReportTestInfo()
{
    HardwareReportInfo info;
    info.operatingSystem = "Linux 6.1";
    info.processorType = "x86_64";
    info.rendererName = "llvmpipe";
    info.vendorName = "Mesa";
    // Ends with the driver text, so the form's gfxversion must come out as "OpenGL ES 3.2" alone.
    info.versionText = "OpenGL ES 3.2 Mesa 22.3";
    info.driverText = "Mesa 22.3";
    info.processorCount = 8;
    info.physicalMemoryMB = 4096;
    // The form carries 255, which shows that the fraction is cut off and not rounded to 256.
    info.videoMemoryMB = 255.9f;
    info.screenWidth = 640;
    info.screenHeight = 1136;
    info.nativeDepthTextures = true;
    // The slash and the ampersand need escaping; an unescaped ampersand would start a new form
    // field.
    info.bundleIdentifier = "org.example/game&co";
    info.machineName = "x86_64";
    info.buildVersion = "1.2";
    return info;
}

class HardwareReport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallPlayerWebBackend();
        // The mark is kept in the preferences, so one left by an earlier run would stop the report
        // from being sent.
        PlayerPrefs::DeleteKey(kHardwareReportDoneKey);
    }
    void TearDown() override
    {
        // The settings are global, and the first call in the "off" test relies on finding them
        // empty.
        SetHardwareReportSettings("", "");
        PlayerPrefs::DeleteKey(kHardwareReportDoneKey);
    }
};
} // namespace

TEST(HardwareReportForm, EscapeFormValue)
{
    // Spaces become plus signs, so a real plus has to become %2b. Hex digits are lower case, and a
    // two-byte character is escaped byte by byte, as in %c3%a9.
    struct Case
    {
        const char* in;
        const char* out;
    } cases[] = {{"a b", "a+b"},
                 {"640 x 1136", "640+x+1136"},
                 {"org/x&y", "org%2fx%26y"},
                 {"@;:<>=?\"'\\!#%+", "%40%3b%3a%3c%3e%3d%3f%22%27%5c%21%23%25%2b"},
                 {"-._~,*()[]{}|^$`", "-._~,*()[]{}|^$`"},
                 {"\x01\x7f\xc3\xa9", "%01%7f%c3%a9"}};
    for (const Case& c : cases)
        EXPECT_EQ(c.out, EscapeFormValue(c.in)) << c.in;
}

TEST(HardwareReportForm, DriverStripping)
{
    // The driver is removed only as a last word with a space before it. "Mesa 3.2" has it at the
    // front and "xMesa" has no space, so both stay whole.
    struct Case
    {
        const char* version;
        const char* driver;
        const char* out;
    } cases[] = {{"OpenGL ES 3.2 Mesa", "Mesa", "OpenGL ES 3.2"}, {"OpenGL ES 3.2", "Other", "OpenGL ES 3.2"}, {"Mesa 3.2", "Mesa", "Mesa 3.2"},
                 {"xMesa", "Mesa", "xMesa"}};
    for (const Case& c : cases)
        EXPECT_EQ(c.out, StripDriverFromVersion(c.version, c.driver)) << c.version;
}

TEST_F(HardwareReport, OffUnlessAnHttpsEndpointAndAKeyAreSet)
{
    WWW* slot = nullptr;
    SendHardwareReport(&slot, HardwareReportTestInfo(), true, true);
    EXPECT_EQ(nullptr, slot);
    SetHardwareReportSettings("http://127.0.0.1:1/HWStats.cgi", "key");
    SendHardwareReport(&slot, HardwareReportTestInfo(), true, true);
    EXPECT_EQ(nullptr, slot);
    SetHardwareReportSettings("https://127.0.0.1:1/HWStats.cgi", "key");
    // The settings are now acceptable, so these two calls show that each of the two flags can hold
    // the report back by itself.
    SendHardwareReport(&slot, HardwareReportTestInfo(), false, true);
    SendHardwareReport(&slot, HardwareReportTestInfo(), true, false);
    EXPECT_EQ(nullptr, slot);
    // A report that was held back must not leave the mark, or a later start with proper settings
    // would send nothing.
    EXPECT_FALSE(PlayerPrefs::HasKey(kHardwareReportDoneKey));
}

TEST_F(HardwareReport, SentOnceToTheConfiguredServer)
{
    WebTestServer server([](const WebTestRequest&) { return WebTestResponse(); }, true);
    // The test server signs for itself, so its certificate has to be on the trusted list before
    // the request starts.
    WWWConnectionTrustedCertificates() = {server.GetCertificatePEM()};
    SetHardwareReportSettings(server.Url("/HWStats.cgi"), "0123456789012345678901234567");
    WWW* slot = nullptr;
    SendHardwareReport(&slot, HardwareReportTestInfo(), true, true);
    ASSERT_NE(nullptr, slot);
    // Checked before the loop has run: the mark is written when the request starts, not when the
    // server answers.
    EXPECT_EQ("yes", PlayerPrefs::GetString(kHardwareReportDoneKey));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The request advances only while this loop pumps both the run loop and the connections. The
    // deadline keeps a stuck request from hanging the test.
    while (!WWW::IsDone(slot) && std::chrono::steady_clock::now() < deadline)
    {
        RunLoop::Main().RunPending();
        WWWConnectionPump(0.005);
    }
    EXPECT_EQ(nullptr, slot->GetError()) << slot->GetError();
    // Releasing also clears the slot, so the null found after the second call means that no new
    // request was made.
    ReleaseWWWReference(&slot);
    EXPECT_EQ(nullptr, slot);

    // A second start sends nothing.
    SendHardwareReport(&slot, HardwareReportTestInfo(), true, true);
    EXPECT_EQ(nullptr, slot);

    const std::vector<WebTestRequest> requests = server.GetRequests();
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ("POST", requests[0].method);
    EXPECT_EQ("/HWStats.cgi", requests[0].target);
    EXPECT_EQ("application/x-www-form-urlencoded", requests[0].Header("Content-Type"));
    const std::string body = requests[0].body;
    // The flags are written as a signed 32-bit number. 0xC10008C0 has its top bit set, so the form
    // shows -1056962368.
    const std::string expectedStart =
        "os=Linux+6.1&cpu=x86_64&gfxname=llvmpipe&gfxvendor=Mesa&gfxversion=OpenGL+ES+3.2&gfxdriver=Mesa+22.3&cpucount=8&ram=4096"
        "&vram=255&screen=640+x+1136&platform=8&flags=" + std::to_string(int32_t(0xC10008C0u)) + "&hash=";
    EXPECT_EQ(expectedStart, body.substr(0, expectedStart.size()));
    const std::string expectedEnd = "&appId=org.example%2fgame%26co&uuid=&model=x86_64&kyrel=4.6.7r1&build=1.2";
    ASSERT_GE(body.size(), expectedEnd.size());
    EXPECT_EQ(expectedEnd, body.substr(body.size() - expectedEnd.size()));
    // The hash is checked by length only: exactly 32 characters between the known start and end,
    // which also rules out any extra field.
    EXPECT_EQ(expectedStart.size() + 32 + expectedEnd.size(), body.size());
    // The trusted list is shared by the whole process, so this server's certificate must not stay
    // in it for later tests.
    WWWConnectionTrustedCertificates().clear();
}
