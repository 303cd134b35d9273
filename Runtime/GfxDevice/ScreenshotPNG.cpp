#include "Runtime/GfxDevice/ScreenshotPNG.h"
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <png.h>
#include <vector>
#include "Runtime/GfxDevice/GfxDevice.h"

namespace
{
void PngErrorHandler(png_structp png, png_const_charp message)
{
    std::string* error = static_cast<std::string*>(png_get_error_ptr(png));
    if (error != nullptr)
        *error = message;
    png_longjmp(png, 1);
}

void PngWarningHandler(png_structp, png_const_charp) {}

// The part that libpng may leave through longjmp: only plain locals live here.
bool EncodeRows(png_structp png, png_infop info, FILE* file, png_const_bytep* rows, int width, int height)
{
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, const_cast<png_bytepp>(rows));
    png_write_end(png, nullptr);
    return true;
}
} // namespace

bool WriteRGBA32PNG(const unsigned char* rgba32, int width, int height, const char* path, std::string& error)
{
    if (width <= 0 || height <= 0 || rgba32 == nullptr)
    {
        error = "no image to write";
        return false;
    }
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr)
    {
        error = std::string("cannot open ") + path + ": " + std::strerror(errno);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, &PngErrorHandler, &PngWarningHandler);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr)
    {
        png_destroy_write_struct(&png, nullptr);
        std::fclose(file);
        error = "out of memory for the PNG encoder";
        return false;
    }
    // Rows top first: the image arrives bottom row first.
    std::vector<png_const_bytep> rows(height);
    for (int y = 0; y < height; y++)
        rows[y] = rgba32 + size_t(height - 1 - y) * width * 4;
    bool ok = EncodeRows(png, info, file, rows.data(), width, height);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(file) != 0 && ok)
    {
        error = std::string("cannot write ") + path + ": " + std::strerror(errno);
        ok = false;
    }
    return ok;
}

bool WriteScreenshotPNG(GfxDevice& device, int width, int height, const char* path, std::string& error)
{
    if (width <= 0 || height <= 0)
    {
        error = "the screen has no pixels";
        return false;
    }
    std::vector<unsigned char> pixels(size_t(width) * height * 4);
    if (!device.CaptureScreenshot(0, 0, width, height, pixels.data()))
    {
        error = "the device has no presented frame to capture";
        return false;
    }
    return WriteRGBA32PNG(pixels.data(), width, height, path, error);
}
