/*
 * Answers questions about the device from process-wide cached values. The model string, from the
 * override or uname, leads through a fixed table to a generation code, and that code to a screen
 * density. The identifier is read from a file in the documents folder, or made at random and
 * written there, and the vendor form is cut from it. One mutex guards the cache; it is not
 * recursive, so a getter that builds on another public getter calls it before taking the lock.
 */
#include "platform/ios/DeviceIdentity.h"
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include "Runtime/Files/Atomic/AtomicFileWrite.h"
#include "Runtime/Log/LogAssert.h"
#include "platform/ios/PlatformInfo.h"
#include "substitutes/uikit/UIDevice.h"

namespace
{
std::mutex s_Mutex;
std::string s_ModelOverride;
std::string s_MachineName;
bool s_HasMachineName = false;
int s_Generation = 0;
// Set once s_Generation is known, which may be 0 (a model the table lacks): the preload step
// asks for it every frame.
bool s_HasGeneration = false;
float s_ScreenDPI = -1.0f;
std::string s_Identifier;
std::string s_VendorIdentifier;
std::string s_SystemName;
std::string s_SystemVersion;

bool StartsWith(const char* text, const char* prefix)
{
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

// The number after the prefix, as atoi reads it.
int NumberAfter(const char* text, const char* prefix)
{
    return atoi(text + strlen(prefix));
}

// Accepts just the form NewIdentifier produces. A kept line that is cut short, has upper-case
// letters or ends in a carriage return fails, and the caller then replaces it with a new
// identifier.
bool IsIdentifierText(const std::string& text)
{
    if (text.size() != 32)
        return false;
    for (char c : text)
    {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

// 16 random bytes with the version (4) and variant (10xx) bits set.
std::string NewIdentifier()
{
    unsigned char bytes[16];
    size_t filled = 0;
    while (filled < sizeof(bytes))
    {
        // getrandom may return fewer bytes than asked for, so the loop continues where it stopped.
        // An error gives an empty string, which the caller treats as no identifier.
        const ssize_t got = getrandom(bytes + filled, sizeof(bytes) - filled, 0);
        if (got <= 0)
            return std::string();
        filled += size_t(got);
    }
    // The masks keep the random low bits and force the high ones: 0xAB in byte 6 becomes 0x4B,
    // 0xFF in byte 8 becomes 0xBF.
    bytes[6] = (bytes[6] & 0x0F) | 0x40;
    bytes[8] = (bytes[8] & 0x3F) | 0x80;
    char text[33];
    for (int i = 0; i < 16; i++)
        snprintf(text + i * 2, 3, "%02x", bytes[i]);
    return std::string(text, 32);
}

// Reads the kept identifier, or makes and keeps a new one (written atomically, so two starts
// never see half an identifier).
std::string LoadOrCreateIdentifier()
{
    const std::string documents = GetDocumentsPath();
    if (documents.empty())
        return std::string();
    const std::string path = DeviceIdentifierFilePath(documents);
    {
        std::ifstream file(path);
        std::string kept;
        if (file && std::getline(file, kept) && IsIdentifierText(kept))
            return kept;
    }
    const std::string identifier = NewIdentifier();
    if (identifier.empty())
        return std::string();
    // Creates the folders from the top down: for "/a/b", "/a" when at is 2 and "/a/b" when it is
    // 4. Starting at 1 skips the root slash. Results are ignored because mkdir also fails on an
    // existing folder; a folder that is really missing makes the write below fail.
    for (size_t at = 1; at <= documents.size(); at++)
    {
        if (at == documents.size() || documents[at] == '/')
            mkdir(documents.substr(0, at).c_str(), 0755);
    }
    const std::string text = identifier + "\n";
    std::string error;
    if (!WriteFileAtomically(path, text.data(), text.size(), &error))
    {
        ErrorString("The device identifier could not be kept: " + error);
        // An identifier that could not be stored is not handed out, since the next start would
        // make a different one. The cache stays empty, so the next call tries again.
        return std::string();
    }
    return identifier;
}

// The caller must hold s_Mutex. A uname failure is cached as an empty name, which maps to
// generation 0.
const char* MachineNameLocked()
{
    if (!s_HasMachineName)
    {
        if (!s_ModelOverride.empty())
            s_MachineName = s_ModelOverride;
        else
        {
            utsname names;
            s_MachineName = uname(&names) == 0 ? names.machine : "";
        }
        s_HasMachineName = true;
    }
    return s_MachineName.c_str();
}
} // namespace

// An empty model goes back to uname. Everything derived from the model is dropped here; the
// identifiers and system strings do not depend on it and stay.
void SetDeviceModelOverride(const std::string& model)
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    s_ModelOverride = model;
    s_HasMachineName = false;
    s_Generation = 0;
    s_HasGeneration = false;
    s_ScreenDPI = -1.0f;
}

const char* GetDeviceMachineName()
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    return MachineNameLocked();
}

// Order matters: the bare iPhone, iPad and iPod prefixes come last, so they catch only what the
// tests above leave. "iPhone5,3" gives 17 because 3 is not below 3; "iPad5,1" fails the >= 3 test
// and falls through to 10002.
int DeviceGenerationForModel(const char* m)
{
    if (m == nullptr)
        return 0;
    if (strcmp(m, "iPhone2,1") == 0)
        return 3;
    if (StartsWith(m, "iPhone3,"))
        return 8;
    if (StartsWith(m, "iPhone4,"))
        return 11;
    if (StartsWith(m, "iPhone5,"))
        return NumberAfter(m, "iPhone5,") < 3 ? 13 : 17;
    if (StartsWith(m, "iPhone6,"))
        return 18;
    if (StartsWith(m, "iPhone7,2"))
        return 21;
    if (StartsWith(m, "iPhone7,1"))
        return 22;
    if (strcmp(m, "iPod1,1") == 0)
        return 4;
    if (strcmp(m, "iPod2,1") == 0)
        return 5;
    if (strcmp(m, "iPod3,1") == 0)
        return 6;
    if (strcmp(m, "iPod4,1") == 0)
        return 9;
    if (StartsWith(m, "iPod5,"))
        return 14;
    if (strcmp(m, "iPad1,1") == 0)
        return 7;
    if (StartsWith(m, "iPad2,"))
        return NumberAfter(m, "iPad2,") < 5 ? 10 : 15;
    if (StartsWith(m, "iPad3,"))
        return NumberAfter(m, "iPad3,") < 4 ? 12 : 16;
    if (StartsWith(m, "iPad4,"))
    {
        const int number = NumberAfter(m, "iPad4,");
        return number < 4 ? 19 : number <= 6 ? 20 : 23;
    }
    if (StartsWith(m, "iPad5,") && NumberAfter(m, "iPad5,") >= 3)
        return 24;
    if (StartsWith(m, "iPhone"))
        return 10001;
    if (StartsWith(m, "iPad"))
        return 10002;
    if (StartsWith(m, "iPod"))
        return 10003;
    return 0;
}

float ScreenDPIForGeneration(int g)
{
    switch (g)
    {
    case 1: case 2: case 3: case 4: case 5: case 6: case 15:
        return 163.0f;
    case 7: case 10:
        return 132.0f;
    case 8: case 9: case 11: case 13: case 14: case 17: case 18: case 20: case 21: case 23: case 10001: case 10003:
        return 326.0f;
    case 12: case 16: case 19: case 24: case 10002:
        return 264.0f;
    case 22:
        return 401.0f;
    default:
        return -1.0f;
    }
}

int GetDeviceGeneration()
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    if (!s_HasGeneration)
    {
        s_Generation = DeviceGenerationForModel(MachineNameLocked());
        s_HasGeneration = true;
    }
    return s_Generation;
}

float GetScreenDPI()
{
    const int generation = GetDeviceGeneration();
    std::lock_guard<std::mutex> lock(s_Mutex);
    if (s_ScreenDPI < 0.0f)
        s_ScreenDPI = ScreenDPIForGeneration(generation);
    return s_ScreenDPI;
}

const char* GetDeviceSystemName()
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    if (s_SystemName.empty())
        s_SystemName = GetSystemName();
    return s_SystemName.c_str();
}

const char* GetDeviceSystemVersion()
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    if (s_SystemVersion.empty())
        s_SystemVersion = GetSystemVersion();
    return s_SystemVersion.c_str();
}

std::string DeviceIdentifierFilePath(const std::string& documentsFolder)
{
    return documentsFolder + "/.device-identifier";
}

const char* GetDeviceUniqueIdentifier()
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    if (s_Identifier.empty())
        s_Identifier = LoadOrCreateIdentifier();
    return s_Identifier.empty() ? nullptr : s_Identifier.c_str();
}

const char* GetVendorIdentifier()
{
    const char* identifier = GetDeviceUniqueIdentifier();
    if (identifier == nullptr)
        return nullptr;
    std::lock_guard<std::mutex> lock(s_Mutex);
    if (s_VendorIdentifier.empty())
    {
        const std::string hex = identifier;
        // The cuts rely on the 32 digits that IsIdentifierText and NewIdentifier guarantee; the
        // last piece takes the remaining 12, which makes 36 characters with the dashes.
        s_VendorIdentifier = hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" + hex.substr(20);
        for (char& c : s_VendorIdentifier)
            c = char(toupper((unsigned char)c));
    }
    return s_VendorIdentifier.c_str();
}

// Settings 3 and 4 scale the screen, with their own factors for generations 7 and 8; 5 to 7 give
// fixed sizes whatever the screen; other values keep the full size. Scaled sizes are truncated:
// setting 3 on generation 21 turns 750 by 1334 into 562 by 1000.
void ComputeTargetResolution(int setting, int generation, int screenWidth, int screenHeight, int& width, int& height)
{
    float scale = 1.0f;
    switch (setting)
    {
    case 3:
        scale = generation == 8 ? 0.6f : generation == 7 ? 0.5f : 0.75f;
        break;
    case 4:
        scale = generation == 8 ? 0.8f : generation == 7 ? 0.75f : 1.0f;
        break;
    case 5:
        width = 320, height = 480;
        return;
    case 6:
        width = 640, height = 960;
        return;
    case 7:
        width = 768, height = 1024;
        return;
    default:
        break;
    }
    width = int(float(screenWidth) * scale);
    height = int(float(screenHeight) * scale);
}

// The model override and the identifier file are left alone, so a valid kept identifier is read
// again afterwards, not replaced.
void ResetDeviceIdentityForTests()
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    s_HasMachineName = false;
    s_Generation = 0;
    s_HasGeneration = false;
    s_ScreenDPI = -1.0f;
    s_Identifier.clear();
    s_VendorIdentifier.clear();
    s_SystemName.clear();
    s_SystemVersion.clear();
}
