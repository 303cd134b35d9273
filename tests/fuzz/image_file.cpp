// libFuzzer target: image file bytes through LoadImageIntoTexture (the JPEG decoder, then the
// PNG decoder, then the placeholder) into a fresh Texture2D, whose pixels are then read back.
//
// KYREL_FUZZ_WRITE_SEEDS=<folder> makes the target write small PNG and JPEG seeds there at
// start-up (tests/fuzz/corpus/image_file/ holds them).
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <jpeglib.h>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/ImageFileCoding.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Startup/RuntimeInitialize.h"

namespace
{
int QuietConsole(int, const char*, va_list)
{
    return 0;
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    if (FILE* file = fopen(path.c_str(), "wb"))
    {
        fwrite(data, 1, size, file);
        fclose(file);
    }
}

void WriteSeeds(const char* folder)
{
    const int formats[] = {kTexFormatRGBA32, kTexFormatRGB24, kTexFormatAlpha8};
    for (int format : formats)
    {
        ImageBuffer image(7, 5, format);
        for (int i = 0; i < 7 * 5 * GetBytesPerPixel(format); ++i)
            image.GetImageData()[i] = uint8_t(i * 37);
        DynamicArray<uint8_t> png(kMemTempAlloc);
        if (EncodeImageToPNG(image, png))
            WriteFile(std::string(folder) + "/png_format" + std::to_string(format), png.data(), png.size());
    }
    for (int components : {1, 3})
    {
        jpeg_compress_struct info;
        jpeg_error_mgr error;
        info.err = jpeg_std_error(&error);
        jpeg_create_compress(&info);
        unsigned char* buffer = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest(&info, &buffer, &size);
        info.image_width = 9;
        info.image_height = 6;
        info.input_components = components;
        info.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, 80, TRUE);
        if (components == 3)
            jpeg_simple_progression(&info);
        jpeg_start_compress(&info, TRUE);
        std::vector<uint8_t> row(size_t(9 * components));
        while (info.next_scanline < info.image_height)
        {
            for (size_t i = 0; i < row.size(); ++i)
                row[i] = uint8_t(i * 13 + info.next_scanline * 29);
            JSAMPROW pointer = row.data();
            jpeg_write_scanlines(&info, &pointer, 1);
        }
        jpeg_finish_compress(&info);
        jpeg_destroy_compress(&info);
        WriteFile(std::string(folder) + "/jpeg_components" + std::to_string(components), buffer, size);
        free(buffer);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RuntimeInitialize();
    SetConsolePrintCallback(&QuietConsole);
    Texture2D::RegisterClass(); // registers its bases first
    BuildClassTables();
    if (const char* folder = getenv("KYREL_FUZZ_WRITE_SEEDS"))
        WriteSeeds(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Texture2D* texture = static_cast<Texture2D*>(CreateObjectByClassId(kClassID_Texture2D, 0, kMemTexture, kCreateObjectDefault));
    if (texture == nullptr)
        return 0;
    // The first byte chooses a mip chain, so that the rebuild runs over decoded data too.
    if (size > 0 && (data[0] & 1) != 0)
        texture->InitTexture(4, 4, kTexFormatRGB24, 1, 1);
    // Exactly the bytes given: a decoder reading past them is a sanitizer report.
    std::vector<uint8_t> bytes(data, data + size);
    LoadImageIntoTexture(*texture, bytes.data(), bytes.size(), false, false);
    const int w = texture->GetDataWidth(), h = texture->GetDataHeight();
    if (w > 0 && h > 0 && w <= 512 && h <= 512)
    {
        std::vector<ColorRGBA32> pixels(size_t(w) * size_t(h));
        texture->GetPixels32(0, pixels.data());
    }
    DeleteObject(texture);
    return 0;
}
