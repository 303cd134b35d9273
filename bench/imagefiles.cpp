// Image files and sprite outlines.
//
// PNG and JPEG decodes of a 1024 x 1024 picture through LoadImageIntoTexture against libpng
// and libjpeg-turbo alone decoding the same file into a buffer (goal: at most 1.2x each);
// EncodeImageToPNG of a 1024 x 1024 RGBA32 image against libpng alone at the same compression
// level (goal: at most 1.2x); the outline of a 256 x 256 sprite against GetPixels32 of its
// texture (goal: at most 20x).
#include <benchmark/benchmark.h>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>
#include <jpeglib.h>
#include <png.h>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/ImageFileCoding.h"
#include "Runtime/Graphics/Sprites/SpriteOutlineGeneration.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "bench/support/BenchMain.h"

namespace
{
const int kSize = 1024;
const int kSpriteSize = 256;

// A photograph-like picture: smooth colour fields with a little noise, RGBA, top row first.
std::vector<uint8_t> Picture(int size)
{
    // The fixed seed makes each call with the same size return identical pixels, so the two
    // benchmarks of a pair work on the same picture and, through the same encoder, on the same
    // file.
    std::mt19937 random(7);
    std::vector<uint8_t> pixels(size_t(size) * size * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            uint8_t* p = pixels.data() + (size_t(y) * size + x) * 4;
            const float fx = float(x) / float(size), fy = float(y) / float(size);
            // The wave spans 27 to 227 and the noise adds 0 to 8, so a channel stays within 27 to
            // 235 and the conversion to a byte cannot wrap.
            p[0] = uint8_t(127 + 100 * std::sin(fx * 9.0f + fy * 3.0f) + int(random() % 9));
            p[1] = uint8_t(127 + 100 * std::cos(fy * 7.0f) + int(random() % 9));
            p[2] = uint8_t(127 + 100 * std::sin((fx - fy) * 5.0f) + int(random() % 9));
            p[3] = 255;
        }
    return pixels;
}

// libpng hands over the compressed file in pieces of its own choosing; appending them in call
// order to the vector registered with png_set_write_fn rebuilds the file.
void AppendPng(png_structp png, png_bytep data, png_size_t length)
{
    std::vector<uint8_t>* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// libpng alone: RGBA rows at compression level 1 into a growing buffer.
std::vector<uint8_t> EncodeWithLibpng(const std::vector<uint8_t>& rgba, int size)
{
    std::vector<uint8_t> out;
    out.reserve(4096);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, &AppendPng, nullptr);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, png_uint_32(size), png_uint_32(size), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows are tightly packed, so row 2 of a 1024-pixel picture starts at byte 2 * 1024 * 4 =
    // 8192. One pass over the rows is enough because the image is not interlaced.
    for (int y = 0; y < size; ++y)
        png_write_row(png, rgba.data() + size_t(y) * size * 4);
    // Flushes the compressor's remaining data and writes the closing chunk; the vector does not
    // hold a complete PNG before this.
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A read position within a file held by the caller. It owns nothing, and libpng keeps only a
// pointer to it, so both it and the file must outlive the reading.
struct PngSource
{
    const uint8_t* data;
    size_t left;
};

void ReadPng(png_structp png, png_bytep out, png_size_t length)
{
    PngSource* source = static_cast<PngSource*>(png_get_io_ptr(png));
    std::memcpy(out, source->data, length);
    // Moving the position here is what makes the next callback continue where this one stopped.
    source->data += length;
    source->left -= length;
}

// libpng alone: the file decoded to four bytes a pixel into a buffer.
void DecodeWithLibpng(const std::vector<uint8_t>& file, std::vector<uint8_t>& out, std::vector<png_bytep>& rows)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    PngSource source{file.data(), file.size()};
    png_set_read_fn(png, &source, &ReadPng);
    png_read_info(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    // Gives RGB files a fourth byte of 255; the RGBA files encoded here already have their alpha
    // and pass through unchanged.
    png_set_filler(png, 255, PNG_FILLER_AFTER);
    // Must follow the filler request and precede the row size query, since it updates the info to
    // the transformed layout: 1024 pixels then give 4096 bytes a row.
    png_read_update_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    // Both vectors belong to the caller, so from the second decode of the same file these resizes
    // neither allocate nor clear, and the loop measures decoding.
    out.resize(rowBytes * height);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = out.data() + rowBytes * y;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
}

// Makes the input file for both JPEG benchmarks, outside their timed loops. JPEG carries no alpha,
// so each RGBA row is packed down to RGB before it is written.
std::vector<uint8_t> EncodeJpeg(const std::vector<uint8_t>& rgba, int size)
{
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    // A null buffer with zero length tells jpeg_mem_dest to allocate the output itself and enlarge
    // it as needed. The pointer and length are final only after jpeg_finish_compress, and freeing
    // the buffer is left to this function.
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    jpeg_mem_dest(&info, &buffer, &length);
    info.image_width = JDIMENSION(size);
    info.image_height = JDIMENSION(size);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set first; the quality comes after
    // because this call would reset it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(size_t(size) * 3);
    // jpeg_write_scanlines advances next_scanline, which is both the loop's counter and the index
    // of the source row.
    while (info.next_scanline < info.image_height)
    {
        const uint8_t* source = rgba.data() + size_t(info.next_scanline) * size * 4;
        for (int x = 0; x < size; ++x)
            std::memcpy(row.data() + x * 3, source + x * 4, 3);
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&info, &pointer, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> out(buffer, buffer + length);
    free(buffer);
    return out;
}

// libjpeg-turbo alone: the file decoded to RGB into a buffer.
void DecodeWithLibjpeg(const std::vector<uint8_t>& file, std::vector<uint8_t>& out)
{
    jpeg_decompress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), file.size());
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    // The output dimensions are settled once decompression has started; a 1024-pixel RGB row takes
    // 1024 * 3 = 3072 bytes.
    const size_t rowBytes = size_t(info.output_width) * info.output_components;
    out.resize(rowBytes * info.output_height);
    while (info.output_scanline < info.output_height)
    {
        JSAMPROW rows[16];
        const JDIMENSION first = info.output_scanline;
        // Near the bottom fewer than 16 rows remain, so surplus pointers are clamped to the last
        // row and stay inside the buffer. With 1024 rows and first at 1016, entries 0 to 7 point
        // to rows 1016 to 1023 and entries 8 to 15 all repeat row 1023.
        for (int i = 0; i < 16; ++i)
            rows[i] = out.data() + rowBytes * std::min<JDIMENSION>(first + JDIMENSION(i), info.output_height - 1);
        // The library may deliver fewer rows than asked for; it advances output_scanline by the
        // number delivered, so the next batch resumes at the right row.
        jpeg_read_scanlines(&info, rows, 16);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
}

// Creation goes by class ID, which is why BenchSetUp registers the class first. The caller owns
// the texture and ends it with DeleteObject.
Texture2D* NewTexture()
{
    return static_cast<Texture2D*>(CreateObjectByClassId(kClassID_Texture2D, 0, kMemTexture, kCreateObjectDefault));
}

void BM_PngDecodeLibpngAlone(benchmark::State& state)
{
    const std::vector<uint8_t> file = EncodeWithLibpng(Picture(kSize), kSize);
    // Kept outside the loop so that its storage is reused between iterations.
    std::vector<uint8_t> out;
    std::vector<png_bytep> rows;
    for (auto _ : state)
    {
        DecodeWithLibpng(file, out, rows);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_PngDecodeLibpngAlone)->Unit(benchmark::kMillisecond);

void BM_PngDecodeLoadImageIntoTexture(benchmark::State& state)
{
    const std::vector<uint8_t> file = EncodeWithLibpng(Picture(kSize), kSize);
    // One texture serves all iterations, so creating and deleting it stays out of the timing.
    Texture2D* texture = NewTexture();
    for (auto _ : state)
    {
        LoadImageIntoTexture(*texture, file.data(), file.size(), false, false);
        benchmark::DoNotOptimize(texture->GetRawImageData());
    }
    DeleteObject(texture);
}
BENCHMARK(BM_PngDecodeLoadImageIntoTexture)->Unit(benchmark::kMillisecond);

void BM_JpegDecodeLibjpegAlone(benchmark::State& state)
{
    const std::vector<uint8_t> file = EncodeJpeg(Picture(kSize), kSize);
    std::vector<uint8_t> out;
    for (auto _ : state)
    {
        DecodeWithLibjpeg(file, out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_JpegDecodeLibjpegAlone)->Unit(benchmark::kMillisecond);

void BM_JpegDecodeLoadImageIntoTexture(benchmark::State& state)
{
    const std::vector<uint8_t> file = EncodeJpeg(Picture(kSize), kSize);
    Texture2D* texture = NewTexture();
    for (auto _ : state)
    {
        LoadImageIntoTexture(*texture, file.data(), file.size(), false, false);
        benchmark::DoNotOptimize(texture->GetRawImageData());
    }
    DeleteObject(texture);
}
BENCHMARK(BM_JpegDecodeLoadImageIntoTexture)->Unit(benchmark::kMillisecond);

void BM_PngEncodeLibpngAlone(benchmark::State& state)
{
    const std::vector<uint8_t> picture = Picture(kSize);
    for (auto _ : state)
    {
        // A fresh vector each time keeps the cost of growing the output in the measurement,
        // matching the fresh array in BM_PngEncodeImageToPNG.
        std::vector<uint8_t> out = EncodeWithLibpng(picture, kSize);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_PngEncodeLibpngAlone)->Unit(benchmark::kMillisecond);

void BM_PngEncodeImageToPNG(benchmark::State& state)
{
    std::vector<uint8_t> picture = Picture(kSize);
    // The third argument is the row stride in bytes, 1024 * 4 = 4096, for rows without padding.
    const ImageReference image(kSize, kSize, kSize * 4, kTexFormatRGBA32, picture.data());
    for (auto _ : state)
    {
        DynamicArray<uint8_t> out;
        EncodeImageToPNG(image, out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_PngEncodeImageToPNG)->Unit(benchmark::kMillisecond);

// A 256 x 256 RGBA32 texture with a few soft opaque blobs and a hole.
Texture2D* NewSpriteTexture()
{
    Texture2D* texture = NewTexture();
    texture->InitTexture(kSpriteSize, kSpriteSize, kTexFormatRGBA32, 0, 1);
    uint8_t* data = texture->GetRawImageData();
    for (int y = 0; y < kSpriteSize; ++y)
        for (int x = 0; x < kSpriteSize; ++x)
        {
            const float dx = float(x - 128), dy = float(y - 128);
            const float r = std::sqrt(dx * dx + dy * dy);
            // Seven lobes around the centre move the outer edge between radius 88 and 112, giving
            // the outline a curved border to follow.
            const float wobble = 12.0f * std::sin(std::atan2(dy, dx) * 7.0f);
            // A ring with a hole of radius 30. Along the row y = 128 to the right the wobble is
            // zero, so x = 227 (r = 99) is opaque and x = 228 (r = 100) is not.
            const bool body = r < 100.0f + wobble && r > 30.0f;
            // A disc of radius about 17 centred some 127 pixels from the middle, clear of the
            // ring, so the opaque area has two separate pieces.
            const bool ear = (x - 40) * (x - 40) + (y - 220) * (y - 220) < 300;
            uint8_t* p = data + (size_t(y) * kSpriteSize + x) * 4;
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = 90;
            // Alpha is either 255 or 0, so the shape's edges are hard, with no partly transparent
            // pixels.
            p[3] = body || ear ? 255 : 0;
        }
    return texture;
}

void BM_SpriteTextureGetPixels32(benchmark::State& state)
{
    Texture2D* texture = NewSpriteTexture();
    std::vector<ColorRGBA32> pixels(size_t(kSpriteSize) * kSpriteSize);
    for (auto _ : state)
    {
        texture->GetPixels32(0, pixels.data());
        benchmark::DoNotOptimize(pixels.data());
        // Makes the compiler treat the written pixels as observed, so the copy cannot be dropped.
        benchmark::ClobberMemory();
    }
    DeleteObject(texture);
}
BENCHMARK(BM_SpriteTextureGetPixels32)->Unit(benchmark::kMicrosecond);

void BM_SpriteOutline(benchmark::State& state)
{
    Texture2D* texture = NewSpriteTexture();
    std::vector<DynamicArray<Vector2f>> paths;
    for (auto _ : state)
    {
        // The rectangle covers the whole 256 x 256 texture, the same pixels the GetPixels32
        // baseline reads.
        GenerateSpriteOutline(PPtr<Texture2D>(texture), Rectf(0, 0, kSpriteSize, kSpriteSize), Vector2f(0, 0), 200, 1, 1, paths, 100.0f, 0.25f);
        benchmark::DoNotOptimize(paths.data());
    }
    DeleteObject(texture);
}
BENCHMARK(BM_SpriteOutline)->Unit(benchmark::kMicrosecond);
} // namespace

void BenchSetUp()
{
    // Registration comes before the tables are built, and both before NewTexture can create a
    // texture by its ID.
    Texture2D::RegisterClass();
    BuildClassTables();
}

void BenchTearDown()
{
}
