#pragma once
// Writes what the device presented last as a PNG file (RGBA, 8 bits per channel).
#include <string>

class GfxDevice;

// Reads width x height pixels from the bottom-left corner with CaptureScreenshot and writes
// them top row first. False, with the reason in `error`, when the device cannot give the
// pixels or the file cannot be written.
bool WriteScreenshotPNG(GfxDevice& device, int width, int height, const char* path, std::string& error);
// The encoder alone: rgba32 holds `height` rows bottom row first.
bool WriteRGBA32PNG(const unsigned char* rgba32, int width, int height, const char* path, std::string& error);
