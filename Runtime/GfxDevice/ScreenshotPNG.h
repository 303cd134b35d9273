#pragma once
// Writes what the device presented last as a PNG file. The encoder lives with the image code
// of the texture area above this one, which installs it as the writer at start-up.
#include <string>

class GfxDevice;

// rgba32 holds `height` rows, bottom row first; the writer stores the top row first.
typedef bool (*ScreenshotPNGWriter)(const unsigned char* rgba32, int width, int height, const char* path);
void SetScreenshotPNGWriter(ScreenshotPNGWriter writer);

// Reads width x height pixels from the bottom-left corner with CaptureScreenshot and writes
// them. False, with the reason in `error`, when the device cannot give the pixels, no writer
// is installed or the file cannot be written.
bool WriteScreenshotPNG(GfxDevice& device, int width, int height, const char* path, std::string& error);
// The writer alone.
bool WriteRGBA32PNG(const unsigned char* rgba32, int width, int height, const char* path, std::string& error);
