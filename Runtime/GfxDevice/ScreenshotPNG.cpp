/*
 * Captures the presented frame into a temporary buffer and passes it to an installed writer
 * function, turning each failure into a message; `error` is left untouched on success.
 */
#include "Runtime/GfxDevice/ScreenshotPNG.h"
#include <vector>
#include "Runtime/GfxDevice/GfxDevice.h"

namespace
{
ScreenshotPNGWriter s_ScreenshotWriter = nullptr;
}

void SetScreenshotPNGWriter(ScreenshotPNGWriter writer)
{
    s_ScreenshotWriter = writer;
}

bool WriteRGBA32PNG(const unsigned char* rgba32, int width, int height, const char* path, std::string& error)
{
    // Checked again here because callers can reach this function without going through
    // WriteScreenshotPNG.
    if (width <= 0 || height <= 0 || rgba32 == nullptr)
    {
        error = "no image to write";
        return false;
    }
    if (s_ScreenshotWriter == nullptr)
    {
        error = "no PNG writer is installed";
        return false;
    }
    if (!s_ScreenshotWriter(rgba32, width, height, path))
    {
        error = std::string("cannot open ") + path + " to write the PNG";
        return false;
    }
    return true;
}

bool WriteScreenshotPNG(GfxDevice& device, int width, int height, const char* path, std::string& error)
{
    if (width <= 0 || height <= 0)
    {
        error = "the screen has no pixels";
        return false;
    }
    // Widening to size_t first keeps the product out of int arithmetic. A 1920 x 1080 capture
    // needs 8,294,400 bytes.
    std::vector<unsigned char> pixels(size_t(width) * height * 4);
    if (!device.CaptureScreenshot(0, 0, width, height, pixels.data()))
    {
        error = "the device has no presented frame to capture";
        return false;
    }
    return WriteRGBA32PNG(pixels.data(), width, height, path, error);
}
