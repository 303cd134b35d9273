/*
 * Checks that PNG and JPEG files decode into a texture with the right pixels and that image
 * buffers encode to PNG, with libpng and libjpeg called directly as the judge. For decoding, a
 * generated picture goes through a reference writer, the file bytes go to the loader under test,
 * and the stored texture rows are compared with the picture. Encoding runs the other way: the code
 * under test writes the file and the reference reader takes it apart. Pictures are top row first
 * while textures and image buffers store the bottom row first, so comparisons have to flip the
 * row.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <vector>
#include <jpeglib.h>
#include <png.h>
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/ImageFileCoding.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/TextureTestSupport.h"

namespace
{
typedef std::vector<uint8_t> Bytes;

// libpng alone: the reference encoder (no gamma chunk, so the decoded samples are the
// source's) and decoder of these tests. Pixels are top row first.
void AppendToBytes(png_structp png, png_bytep data, png_size_t length)
{
    // The pointer is the one given to png_set_write_fn, the address of the vector local to
    // WritePngReference. libpng delivers the file in pieces, so this has to append.
    Bytes* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Writes an 8-bit, non-interlaced file in memory. Pixels must be tightly packed. The palette holds
// RGB triples, and alphas holds one byte per palette entry, starting at entry 0.
Bytes WritePngReference(int width, int height, int colorType, const Bytes& pixels, const Bytes& palette = Bytes(), const Bytes& alphas = Bytes())
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, &AppendToBytes, nullptr);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // libpng counts entries, not bytes: 9 palette bytes make 3 entries. Palette and transparency
    // must be set before png_write_info, which writes the chunks that precede the image data.
    if (!palette.empty())
        png_set_PLTE(png, info, reinterpret_cast<png_const_colorp>(palette.data()), int(palette.size() / 3));
    if (!alphas.empty())
        png_set_tRNS(png, info, alphas.data(), int(alphas.size()), nullptr);
    png_write_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, pixels.data() + size_t(y) * rowBytes);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

Bytes ReadPngReference(const Bytes& file, uint32_t format, int& width, int& height)
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    EXPECT_TRUE(png_image_begin_read_from_memory(&image, file.data(), file.size()));
    // Reading the header fills in the file's own format, so the wanted one is set afterwards. It
    // must be in place before PNG_IMAGE_SIZE, which works out the buffer size from it.
    image.format = format;
    Bytes pixels(PNG_IMAGE_SIZE(image));
    // A row stride of 0 asks for tightly packed rows. This call also releases what the begin call
    // allocated.
    EXPECT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
    width = int(image.width);
    height = int(image.height);
    return pixels;
}

Bytes WriteJpegReference(int width, int height, int components, const Bytes& pixels, int quality)
{
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    // The error manager has to be in place before jpeg_create_compress, which may already report
    // errors through it. The standard one ends the process on a fatal error.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer and size 0 the library allocates the output and enlarges it as needed;
    // the caller has to free it.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = components;
    info.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    // The defaults depend on in_color_space, so that is set first.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height)
    {
        JSAMPROW row = const_cast<uint8_t*>(pixels.data()) + size_t(info.next_scanline) * size_t(width * components);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // buffer and size are final only after jpeg_finish_compress. jpeg_destroy_compress doesn't
    // free the buffer, hence the copy followed by free.
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// Decodes to RGB, top row first.
Bytes ReadJpegReference(const Bytes& file)
{
    jpeg_decompress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), file.size());
    jpeg_read_header(&info, TRUE);
    // jpeg_read_header picks a default output colour space, so this must follow it and come before
    // jpeg_start_decompress. A grey file then gives three equal channels per pixel.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    Bytes out(size_t(info.output_width) * info.output_height * 3);
    while (info.output_scanline < info.output_height)
    {
        JSAMPROW row = out.data() + size_t(info.output_scanline) * info.output_width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return out;
}

// A picture whose every pixel differs: red from x, green from y, blue and alpha mixed.
Bytes Pattern(int width, int height, int channels)
{
    Bytes pixels(size_t(width) * height * channels);
    // Each coordinate has its own step, so swapped rows, columns or channels show up. Pixel (1,
    // 2), channel 1, gets 40 + 14 + 60 + 3 = 117. Larger sums wrap modulo 256: the last alpha of a
    // 5 x 3 RGBA picture is 357, stored as 101.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                pixels[(size_t(y) * width + x) * channels + c] = uint8_t(x * 40 + y * 7 + c * 60 + 3);
    return pixels;
}

// A smooth picture a JPEG at quality 95 keeps within a few levels.
Bytes Gradient(int width, int height, int channels)
{
    Bytes pixels(size_t(width) * height * channels);
    // The brightest sample of a 16 x 8 RGB picture is 30 + 75 + 84 + 40 = 229. At 16 x 16 the sum
    // reaches 325 and wraps, so that size doesn't suit a comparison of colours.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                pixels[(size_t(y) * width + x) * channels + c] = uint8_t(30 + x * 5 + y * (c + 1) * 4 + c * 20); // stays below 256 up to 16 x 8
    return pixels;
}

// Texture pixel (x, y) of the picture's top-first row y: stored in row height - 1 - y.
const uint8_t* StoredPixel(const Texture2D* texture, int x, int y)
{
    // The pixel size comes from the texture's current format, so the helper serves both ARGB32 and
    // RGB24. In a 5 x 3 ARGB32 texture, picture pixel (1, 0) lies in stored row 2 and starts at
    // byte (2 * 5 + 1) * 4 = 44. The texture must still have its pixel copy.
    const int bpp = GetBytesPerPixel(texture->GetTextureFormat());
    return texture->GetRawImageData() + (size_t(texture->GetDataHeight() - 1 - y) * texture->GetDataWidth() + x) * bpp;
}

class ImageFileCodingTest : public TextureTest
{
protected:
    Texture2D* texture = nullptr;
    void SetUp() override
    {
        TextureTest::SetUp();
        texture = NewTestTexture<Texture2D>();
    }
};

// One texture takes the four files in turn, so a load must also fully replace the previous
// picture.
TEST_F(ImageFileCodingTest, PngColourTypesDecodeIntoARGB32EqualToTheSource)
{
    const int w = 5, h = 3;
    struct Case
    {
        const char* what;
        int colorType;
        int channels;
    } cases[] = {
        {"RGBA", PNG_COLOR_TYPE_RGBA, 4},
        {"RGB", PNG_COLOR_TYPE_RGB, 3},
        {"grey", PNG_COLOR_TYPE_GRAY, 1},
        {"grey with alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 2},
    };
    for (const Case& c : cases)
    {
        const Bytes source = Pattern(w, h, c.channels);
        const Bytes file = WritePngReference(w, h, c.colorType, source);
        ASSERT_TRUE(LoadImageIntoTexture(*texture, file.data(), file.size(), false, false)) << c.what;
        ASSERT_EQ(kTexFormatARGB32, texture->GetTextureFormat()) << c.what;
        ASSERT_EQ(w, texture->GetDataWidth());
        ASSERT_EQ(h, texture->GetDataHeight());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const uint8_t* s = source.data() + (size_t(y) * w + x) * c.channels;
                const bool grey = c.channels <= 2;
                // Grey files repeat their single sample in red, green and blue. Alpha comes from
                // the fourth sample of RGBA or the second of grey with alpha; the other two types
                // are opaque.
                const uint8_t r = s[0], g = grey ? s[0] : s[1], b = grey ? s[0] : s[2];
                const uint8_t a = c.channels == 4 ? s[3] : c.channels == 2 ? s[1] : 255;
                const uint8_t* p = StoredPixel(texture, x, y);
                EXPECT_EQ(a, p[0]) << c.what << " " << x << "," << y;
                EXPECT_EQ(r, p[1]) << c.what << " " << x << "," << y;
                EXPECT_EQ(g, p[2]) << c.what << " " << x << "," << y;
                EXPECT_EQ(b, p[3]) << c.what << " " << x << "," << y;
            }
    }
}

TEST_F(ImageFileCodingTest, PalettePngWithTransparencyKeepsThePaletteAlpha)
{
    const Bytes palette = {255, 0, 0, 0, 255, 0, 0, 0, 255};
    // Blue is fully transparent, yet its colour bytes must survive, so premultiplying by alpha
    // would fail the test.
    const Bytes alphas = {255, 128, 0};
    const Bytes indices = {0, 1, 2, 1, 2, 0};
    const Bytes file = WritePngReference(3, 2, PNG_COLOR_TYPE_PALETTE, indices, palette, alphas);
    ASSERT_TRUE(LoadImageIntoTexture(*texture, file.data(), file.size(), false, false));
    ASSERT_EQ(kTexFormatARGB32, texture->GetTextureFormat());
    for (int i = 0; i < 6; ++i)
    {
        // Pixel 3 is column 0 of picture row 1 and has index 1, so it must be stored as 128, 0,
        // 255, 0: the alpha of entry 1, then green.
        const uint8_t* entry = palette.data() + indices[size_t(i)] * 3;
        const uint8_t* p = StoredPixel(texture, i % 3, i / 3);
        EXPECT_EQ(Bytes(entry, entry + 3), Bytes(p + 1, p + 4)) << i;
        EXPECT_EQ(alphas[indices[size_t(i)]], p[0]) << i;
    }
}

TEST_F(ImageFileCodingTest, UndecodableDataKeepsThePlaceholderButAnswersFalse)
{
    Bytes noise(300);
    // A fixed seed gives the same bytes on each run. The top byte is taken because the low bits of
    // such a generator repeat with short periods.
    uint32_t seed = 12345;
    for (uint8_t& b : noise)
        b = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
    ConsoleCapture capture;
    EXPECT_FALSE(LoadImageIntoTexture(*texture, noise.data(), noise.size(), false, false));
    EXPECT_TRUE(capture.Contains("Could not decode image data: not a PNG or JPEG image"));
    // A failed load still replaces the texture's content with an 8 x 8 RGB24 picture, 8 * 8 * 3 =
    // 192 bytes, and uploads it once. Callers need the return value to tell it from a decoded
    // image.
    ASSERT_EQ(kTexFormatRGB24, texture->GetTextureFormat());
    ASSERT_EQ(8, texture->GetDataWidth());
    EXPECT_FALSE(texture->HasMipMap());
    EXPECT_EQ(0, std::memcmp(texture->GetRawImageData(), GetImagePlaceholderPixels(), 192));
    EXPECT_EQ(1u, device.CallsNamed("UploadTexture2D").size());
    // The question mark's dot: stored row 0 is red at columns 3 and 4 only.
    const uint8_t* row0 = GetImagePlaceholderPixels();
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(x == 3 || x == 4 ? 0 : 255, row0[x * 3 + 1]) << x;
}

TEST_F(ImageFileCodingTest, TruncatedOrOversizedPngIsRefused)
{
    const Bytes file = WritePngReference(16, 16, PNG_COLOR_TYPE_RGBA, Pattern(16, 16, 4));
    // The cuts fall after the 8-byte signature, after the header chunk (8 + 25 = 33), halfway, and
    // 13 bytes before the end. The closing IEND chunk takes 12 bytes, so the last cut also removes
    // one checksum byte of the chunk before it.
    for (size_t keep : {size_t(8), size_t(33), file.size() / 2, file.size() - 13})
        EXPECT_FALSE(LoadPNGIntoTexture(*texture, file.data(), keep)) << keep;

    // Wider than a texture may be: refused before any row is decoded into the old image.
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatARGB32, 0, 1));
    const Bytes wide = WritePngReference(10001, 1, PNG_COLOR_TYPE_GRAY, Bytes(10001, 7));
    EXPECT_FALSE(LoadPNGIntoTexture(*texture, wide.data(), wide.size()));
    EXPECT_EQ(4, texture->GetDataWidth());
}

TEST_F(ImageFileCodingTest, JpegEqualsTheLibraryDecodeAndStaysNearTheSource)
{
    const int w = 16, h = 8;
    struct Case
    {
        const char* what;
        int components;
        Bytes source;
    } cases[] = {
        {"gradient", 3, Gradient(w, h, 3)},
        {"red", 3, Bytes()},
        {"grey", 1, Gradient(w, h, 1)},
    };
    // resize fills the new bytes with zero, so setting the first byte of each pixel leaves pure
    // red.
    cases[1].source.resize(size_t(w) * h * 3);
    for (size_t i = 0; i < cases[1].source.size(); i += 3)
        cases[1].source[i] = 255;
    for (const Case& c : cases)
    {
        const Bytes file = WriteJpegReference(w, h, c.components, c.source, 95);
        // The loader must match libjpeg's own decode byte for byte, while the source may differ by
        // up to 8 levels because JPEG is lossy.
        const Bytes reference = ReadJpegReference(file);
        ASSERT_TRUE(LoadImageIntoTexture(*texture, file.data(), file.size(), false, false)) << c.what;
        ASSERT_EQ(kTexFormatRGB24, texture->GetTextureFormat());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const uint8_t* p = StoredPixel(texture, x, y);
                const uint8_t* r = reference.data() + (size_t(y) * w + x) * 3;
                ASSERT_EQ(Bytes(r, r + 3), Bytes(p, p + 3)) << c.what << " " << x << "," << y;
                for (int ch = 0; ch < 3; ++ch)
                {
                    const int expected = c.source[(size_t(y) * w + x) * c.components + (c.components == 3 ? ch : 0)];
                    EXPECT_NEAR(expected, p[ch], 8) << c.what << " " << x << "," << y << " channel " << ch;
                }
                if (c.components == 1)
                {
                    EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]) << x << "," << y;
                }
            }
    }
    // A red picture stays red: no channel swap.
    EXPECT_GT(StoredPixel(texture, 0, 0)[0], 0);
}

TEST_F(ImageFileCodingTest, JpegReinitialisesOnlyWhenTheSizeChanges)
{
    // The texture starts at 8 x 8 with mip maps. Loading a 16 x 16 picture resizes it and must
    // carry the mip map setting over.
    ASSERT_TRUE(texture->InitTexture(8, 8, kTexFormatRGB24, 1, 1));
    const Bytes file = WriteJpegReference(16, 16, 3, Gradient(16, 16, 3), 90);
    ASSERT_TRUE(LoadJPEGIntoTexture(*texture, file.data(), file.size()));
    EXPECT_EQ(16, texture->GetDataWidth());
    EXPECT_TRUE(texture->HasMipMap());
    // An unchanged address after a second load of the same size shows that the pixel storage was
    // reused.
    const uint8_t* data = texture->GetRawImageData();
    ASSERT_TRUE(LoadJPEGIntoTexture(*texture, file.data(), file.size()));
    EXPECT_EQ(data, texture->GetRawImageData());

    // A truncated JPEG still decodes: the missing part ends as an early end of image.
    const Bytes large = WriteJpegReference(64, 64, 3, Pattern(64, 64, 3), 90);
    // Three quarters of the file still contain the header, so the size of 64 is known before the
    // data runs out.
    EXPECT_TRUE(LoadJPEGIntoTexture(*texture, large.data(), large.size() * 3 / 4));
    EXPECT_EQ(64, texture->GetDataWidth());
}

TEST_F(ImageFileCodingTest, CompressionRequestDecodesUncompressedAndUploads)
{
    // DXT5 is marked as supported so that the uncompressed result can't be put down to a missing
    // capability.
    caps.caps().supportsTextureFormat[kTexFormatDXT5] = true;
    const Bytes file = WritePngReference(4, 4, PNG_COLOR_TYPE_RGBA, Pattern(4, 4, 4));
    ASSERT_TRUE(LoadImageIntoTexture(*texture, file.data(), file.size(), true, false));
    EXPECT_EQ(kTexFormatARGB32, texture->GetTextureFormat());
    EXPECT_EQ(1u, device.CallsNamed("UploadTexture2D").size());
}

TEST_F(ImageFileCodingTest, MarkNonReadableDropsTheCopyAfterUpload)
{
    const Bytes file = WritePngReference(4, 4, PNG_COLOR_TYPE_RGB, Pattern(4, 4, 3));
    // The last argument asks for the pixel copy to be dropped, after which StoredPixel can't be
    // used on this texture.
    ASSERT_TRUE(LoadImageIntoTexture(*texture, file.data(), file.size(), false, true));
    EXPECT_EQ(nullptr, texture->GetRawImageData());
    EXPECT_FALSE(texture->IsReadable());
    EXPECT_TRUE(texture->IsUnreloadable());
    EXPECT_EQ(1u, device.CallsNamed("UploadTexture2D").size());
}

TEST(EncodeImageToPNG, DecodesWithLibpngAloneToTheSameBytes)
{
    struct Case
    {
        const char* what;
        int format;
        uint8_t colorType;
    } cases[] = {{"RGBA32", kTexFormatRGBA32, 6}, {"ARGB32", kTexFormatARGB32, 6}, {"RGB24", kTexFormatRGB24, 2}, {"BGR24", kTexFormatBGR24, 2}};
    for (const Case& c : cases)
    {
        const int w = 3, h = 2;
        ImageBuffer image(w, h, c.format);
        const int bpp = GetBytesPerPixel(c.format);
        // The largest buffer has 3 * 2 * 4 = 24 bytes and ends at 23 * 11 + 1 = 254, so no value
        // wraps and no two bytes are equal.
        for (int i = 0; i < w * h * bpp; ++i)
            image.GetImageData()[i] = uint8_t(i * 11 + 1);
        DynamicArray<uint8_t> out;
        ASSERT_TRUE(EncodeImageToPNG(image, out)) << c.what;
        const Bytes file(out.begin(), out.end());
        // Byte 25 follows the signature (8), chunk length and type (4 + 4), width and height (4 +
        // 4) and bit depth (1).
        EXPECT_EQ(c.colorType, file[25]) << c.what; // IHDR colour type
        int rw = 0, rh = 0;
        const Bytes pixels = ReadPngReference(file, PNG_FORMAT_RGBA, rw, rh);
        ASSERT_EQ(w, rw);
        ASSERT_EQ(h, rh);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const uint8_t* s = image.GetImageData() + (size_t(h - 1 - y) * w + x) * bpp;
                uint8_t rgba[4];
                // Puts the source bytes into RGBA order. For ARGB32, picture pixel (0, 0) is at
                // byte 12 with 133, 144, 155, 166 and so must decode to 144, 155, 166, 133.
                switch (c.format)
                {
                case kTexFormatARGB32: rgba[0] = s[1], rgba[1] = s[2], rgba[2] = s[3], rgba[3] = s[0]; break;
                case kTexFormatBGR24: rgba[0] = s[2], rgba[1] = s[1], rgba[2] = s[0], rgba[3] = 255; break;
                case kTexFormatRGB24: rgba[0] = s[0], rgba[1] = s[1], rgba[2] = s[2], rgba[3] = 255; break;
                default: std::memcpy(rgba, s, 4);
                }
                EXPECT_EQ(Bytes(rgba, rgba + 4), Bytes(pixels.data() + (size_t(y) * w + x) * 4, pixels.data() + (size_t(y) * w + x) * 4 + 4))
                    << c.what << " " << x << "," << y;
            }
    }
}

TEST(SaveImageAsPNG, WritesTheFileOrAnswersFalse)
{
    ImageBuffer image(2, 2, kTexFormatRGBA32);
    std::memset(image.GetImageData(), 0x5A, 16);
    const std::string path = ::testing::TempDir() + "kyrel-save-image.png";
    ASSERT_TRUE(SaveImageAsPNG(image, path.c_str()));
    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(nullptr, file);
    uint8_t signature[8] = {};
    EXPECT_EQ(8u, std::fread(signature, 1, 8, file));
    std::fclose(file);
    // The file is removed before its signature is checked, so a mismatch leaves nothing behind in
    // the temporary folder.
    std::remove(path.c_str());
    EXPECT_EQ(0, png_sig_cmp(signature, 0, 8));
    EXPECT_FALSE(SaveImageAsPNG(image, "/nonexistent-folder/x.png"));
}
} // namespace
