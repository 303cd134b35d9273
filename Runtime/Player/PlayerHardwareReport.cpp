// The hardware report at graphics start: the device's description gathered here, sent by the
// platform's report (off unless an endpoint and a key are configured).
#include <sys/utsname.h>
#include <unistd.h>
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Startup/CommandLine.h"
#include "platform/ios/DeviceIdentity.h"
#include "platform/ios/PlatformInfo.h"
#include "platform/ios/web/HardwareReport.h"

namespace
{
// While this is non-null, PlayerSendHardwareReport returns without building another report.
// PlayerReleaseHardwareReport gives the reference up again.
WWW* s_PlayerHardwareReportRequest = nullptr;
}

// Needs the player settings, for the bundle identifier and the statistics switch. Without them
// nothing is gathered or sent, and a later call can still do the work.
void PlayerSendHardwareReport()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr || s_PlayerHardwareReportRequest != nullptr)
        return;
    HardwareReportInfo info;
    utsname name;
    // The utsname buffer holds nothing usable unless uname returns 0, so it is read only then. On
    // failure both strings stay empty.
    if (uname(&name) == 0)
    {
        info.operatingSystem = std::string(name.sysname) + " " + name.release;
        info.processorType = name.machine;
    }
    // Catches both a failed uname and an empty machine field.
    if (info.processorType.empty())
        info.processorType = "UNKNOWN";
    const RendererCapabilities& caps = GetGraphicsCaps();
    info.rendererName = caps.rendererString;
    info.vendorName = caps.vendorString;
    info.versionText = caps.versionString;
    info.driverText = caps.driverVersionString;
    info.videoMemoryMB = caps.videoMemoryMB;
    info.nativeDepthTextures = caps.hasNativeDepthTexture;
    info.nativeShadowMaps = caps.hasNativeShadowMap;
    info.processorCount = GetProcessorCount();
    info.physicalMemoryMB = GetPhysicalMemoryMB();
    // The hook may be absent, or may answer false without writing, as it does before a device
    // exists. The report then carries 0 x 0.
    int width = 0;
    int height = 0;
    if (GetPlayerLoopHooks().screenGetSize != nullptr)
        GetPlayerLoopHooks().screenGetSize(&width, &height);
    info.screenWidth = unsigned(width);
    info.screenHeight = unsigned(height);
    info.bundleIdentifier = settings->iPhoneBundleIdentifier.c_str();
    const char* machine = GetDeviceMachineName();
    info.machineName = machine != nullptr ? machine : "";
    if (const BuildSettings* build = GetBuildSettingsPtr())
        info.buildVersion = build->m_Version.c_str();
    // The request goes by address, so the platform code can store the one it starts.
    SendHardwareReport(&s_PlayerHardwareReportRequest, info, IsInteractiveSession(), settings->enableHWStatistics);
}

void PlayerReleaseHardwareReport() { ReleaseWWWReference(&s_PlayerHardwareReportRequest); }
