/*
 * Describes the device and its graphics in a URL-encoded form and posts it at most once per
 * installation. The endpoint and key are shared settings that must be set before
 * SendHardwareReport, which checks the conditions, marks the report as done, builds the form and
 * starts the request. The request lands in the caller's slot and is let go through
 * ReleaseWWWReference.
 */
#include "platform/ios/web/HardwareReport.h"
#include <cstdio>
#include <cstring>
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Web/WWW.h"
#include "platform/ios/PlayerPrefs.h"
#include "platform/ios/web/iPhoneWWW.h"

const char* const kHardwareReportDoneKey = "StatsDone";

namespace
{
std::string s_HardwareReportEndpoint;
std::string s_HardwareReportKey;

// Two lower-case digits per byte, high half first: 0x3f gives "3f".
std::string HardwareReportHex(const uint8_t* bytes, size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < count; ++i)
    {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}
} // namespace

void SetHardwareReportSettings(const std::string& endpoint, const std::string& key)
{
    s_HardwareReportEndpoint = endpoint;
    s_HardwareReportKey = key;
}

const std::string& GetHardwareReportEndpoint() { return s_HardwareReportEndpoint; }

// Works on bytes, so each byte of a UTF-8 character is escaped by itself. "A9 GPU/2" becomes
// "A9+GPU%2f2". The loop variable is unsigned so that bytes above 0x7F index the digits correctly.
std::string EscapeFormValue(const std::string& value)
{
    static const char reserved[] = "@&;:<>=?\"'/\\!#%+";
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : value)
    {
        if (c == ' ')
            out += '+';
        else if (c < 0x20 || c > 0x7E || strchr(reserved, c) != nullptr)
        {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
        else
            out += char(c);
    }
    return out;
}

std::string StripDriverFromVersion(const std::string& version, const std::string& driver)
{
    if (driver.empty())
        return version;
    const size_t at = version.find(driver);
    if (at == std::string::npos || at < 2)
        return version;
    std::string out = version;
    // Starts one character early to take the separator too: in "ES 3.0 D12" the driver "D12" is
    // found at 7, four characters go from 6, and "ES 3.0" remains.
    out.erase(at - 1, driver.size() + 1);
    return out;
}

std::string BuildHardwareReportForm(const HardwareReportInfo& info, const std::string& key)
{
    // The shortened version goes into both the digest and the form, so the two agree. The digest
    // covers the raw values, before escaping, with the key in front; the key itself is not a form
    // field.
    const std::string version = StripDriverFromVersion(info.versionText, info.driverText);
    // The device identifier is not sent: it is neither in the digest nor in the form.
    const std::string digestInput = key + info.operatingSystem + info.processorType + info.rendererName + info.vendorName + version;
    uint8_t digest[16] = {};
    ComputeMD5(digestInput.data(), digestInput.size(), digest);
    uint32_t flags = (1u << 6) | (1u << 7) | (1u << 11) | (1u << 30) | (1u << 31);
    if (info.nativeDepthTextures)
        flags |= 1u << 24;
    if (info.nativeShadowMaps)
        flags |= 1u << 25;
    char screen[64];
    snprintf(screen, sizeof(screen), "%u x %u", info.screenWidth, info.screenHeight);
    std::string form;
    form += "os=" + EscapeFormValue(info.operatingSystem);
    form += "&cpu=" + EscapeFormValue(info.processorType);
    form += "&gfxname=" + EscapeFormValue(info.rendererName);
    form += "&gfxvendor=" + EscapeFormValue(info.vendorName);
    form += "&gfxversion=" + EscapeFormValue(version);
    form += "&gfxdriver=" + EscapeFormValue(info.driverText);
    form += "&cpucount=" + std::to_string(info.processorCount);
    form += "&ram=" + std::to_string(info.physicalMemoryMB);
    form += "&vram=" + std::to_string(int(info.videoMemoryMB));
    // The spaces are escaped as well: 1136 by 640 is sent as "1136+x+640".
    form += "&screen=" + EscapeFormValue(screen);
    form += "&platform=" + std::to_string(info.runtimePlatform);
    // Bit 31 is set in every report, so the signed number is negative: with neither optional
    // feature it is -1073739584.
    form += "&flags=" + std::to_string(int32_t(flags));
    form += "&hash=" + HardwareReportHex(digest, 16);
    form += "&appId=" + EscapeFormValue(info.bundleIdentifier);
    form += "&uuid=";
    form += "&model=" + info.machineName;
    form += std::string("&kyrel=") + kWWWVersionText;
    form += "&build=" + info.buildVersion;
    return form;
}

// Overwrites the slot without releasing what it held, so an earlier request has to be released
// first. When a check fails the slot is left as it was.
void SendHardwareReport(WWW** slot, const HardwareReportInfo& info, bool interactive, bool enableStatistics)
{
    if (!interactive || !enableStatistics || PlayerPrefs::GetString(kHardwareReportDoneKey) == "yes")
        return;
    if (s_HardwareReportEndpoint.empty() || s_HardwareReportKey.empty())
        return;
    // The prefix is compared exactly, in lower case. The check stands before the done mark, so a
    // refused endpoint does not use up the one report.
    if (s_HardwareReportEndpoint.compare(0, 8, "https://") != 0)
    {
        PrintToConsole("Hardware report not sent: its endpoint must be an https URL\n");
        return;
    }
    // Marked before the request starts: whatever becomes of the transfer, later sessions do not
    // send again.
    PlayerPrefs::SetString(kHardwareReportDoneKey, "yes");
    const std::string form = BuildHardwareReportForm(info, s_HardwareReportKey);
    const WebRequestHeaders headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    *slot = WWW::Create(s_HardwareReportEndpoint.c_str(), reinterpret_cast<const uint8_t*>(form.data()), int(form.size()), headers,
                        false, 0, 0);
}

// Clearing the slot makes a repeated call do nothing.
void ReleaseWWWReference(WWW** slot)
{
    if (slot != nullptr && *slot != nullptr)
    {
        WWW::Release(*slot);
        *slot = nullptr;
    }
}
