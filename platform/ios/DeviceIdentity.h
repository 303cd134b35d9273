#pragma once
// What the player knows of the device it runs on: the hardware model string and the generation
// code and screen density derived from it, the system's name and version, a per-installation
// identifier and the rendering resolution to ask for when graphics start. Values are cached
// once known; an unknown generation (0) and its density (-1) are worked out again on each call.
#include <string>

// The player's -device option: the model string to report instead of this machine's.
void SetDeviceModelOverride(const std::string& model);
// The model string: the override, else uname's machine field ("x86_64" here, generation 0).
const char* GetDeviceMachineName();

// The generation code of a model string (10001 to 10003 for unknown phones, pads and pods,
// 0 for anything else) and the density of a generation (-1 when unknown).
int DeviceGenerationForModel(const char* model);
float ScreenDPIForGeneration(int generation);
int GetDeviceGeneration();
float GetScreenDPI();

const char* GetDeviceSystemName();
const char* GetDeviceSystemVersion();

// A random version-4 identifier made on the first start and kept in the documents folder, as
// 32 lower-case hex digits; null when no documents folder can hold it. Nothing is read from
// the hardware.
const char* GetDeviceUniqueIdentifier();
// The same identifier in its dashed form (8-4-4-4-12).
const char* GetVendorIdentifier();
// The file in a documents folder that keeps the identifier.
std::string DeviceIdentifierFilePath(const std::string& documentsFolder);

// The rendering size for the player's target-resolution setting on a screen of the given size.
void ComputeTargetResolution(int setting, int generation, int screenWidth, int screenHeight, int& width, int& height);

// Forgets every cached answer (tests that change the override or the documents folder).
void ResetDeviceIdentityForTests();
