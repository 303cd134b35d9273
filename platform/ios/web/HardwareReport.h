#pragma once
// The hardware report: once per installation a form describing the device, its graphics and
// the game, sent by POST. Sent only to a configured https endpoint with a configured digest
// key; nothing of either is built in.
#include <cstdint>
#include <string>

class WWW;

struct HardwareReportInfo
{
    std::string operatingSystem;
    std::string processorType;
    std::string rendererName;
    std::string vendorName;
    std::string versionText;
    std::string driverText;
    int processorCount = 0;
    int physicalMemoryMB = 0;
    float videoMemoryMB = 0;
    unsigned screenWidth = 0;
    unsigned screenHeight = 0;
    int runtimePlatform = 8;
    bool nativeDepthTextures = false;
    bool nativeShadowMaps = false;
    std::string bundleIdentifier;
    std::string machineName;
    std::string buildVersion = "0.0.0";
};

// The endpoint (must be https) and the digest key; empty = the report is off.
void SetHardwareReportSettings(const std::string& endpoint, const std::string& key);
const std::string& GetHardwareReportEndpoint();

extern const char* const kHardwareReportDoneKey;

std::string EscapeFormValue(const std::string& value);
// The version text without the driver text and the character before it (when the driver
// text starts at index 2 or later).
std::string StripDriverFromVersion(const std::string& version, const std::string& driver);
// The form's text in field order.
std::string BuildHardwareReportForm(const HardwareReportInfo& info, const std::string& key);

// Sends the report unless the session is not interactive, the statistics are off, it was
// sent before ("StatsDone") or no https endpoint and key are set; the request goes to slot.
void SendHardwareReport(WWW** slot, const HardwareReportInfo& info, bool interactive, bool enableStatistics);
void ReleaseWWWReference(WWW** slot);
