/*
 * Turns JPEG and PNG data in memory into texture pixels, and turns images into PNG bytes or files.
 * The load and encode functions hold the library structures in their own frames, while a matching
 * inner function calls setjmp and does the library work, so an error jump lands in a live frame
 * and the resources can still be released. Both decoders size the texture through one shared
 * helper and write the rows upside down, because stored row 0 is the bottom of the picture.
 * Encoded bytes gather in a growing array, which the file writer and the screenshot hook build on.
 */
#include "Runtime/Graphics/ImageFileCoding.h"
#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <new>
// libjpeg's header needs size_t and FILE declared first.
#include <jpeglib.h>
#include <png.h>
#include "Runtime/Files/Atomic/AtomicFileWrite.h"
#include "Runtime/GfxDevice/ScreenshotPNG.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Log/LogAssert.h"

// Both libraries report fatal errors by longjmp. Every function below that calls setjmp keeps
// only plain values and pointers in its frame, so a jump never skips a C++ destructor; objects
// with destructors live in the caller.

namespace ImageFileDetail
{
// ---- JPEG ------------------------------------------------------------------------------------

struct JpegErrorState
{
    // Must stay the first member: libjpeg keeps a pointer to this manager, and JpegErrorExit casts
    // that pointer back to the whole state to reach the jump buffer.
    jpeg_error_mgr manager;
    jmp_buf jump;
};

// libjpeg requires that error_exit does not return. The jump lands in the setjmp of DecodeJpeg,
// which releases the decompressor and answers false.
void JpegErrorExit(j_common_ptr info)
{
    longjmp(reinterpret_cast<JpegErrorState*>(info->err)->jump, 1);
}

// Decoder failures are silent: the next decoder or the placeholder takes over.
void JpegOutputMessage(j_common_ptr) {}

const JOCTET kJpegEndOfImage[2] = {0xFF, JPEG_EOI};

// Nothing to prepare or tear down: JPEGMemorySource has already pointed the source at the complete
// data, and the caller owns that memory.
void JpegInitSource(j_decompress_ptr) {}
void JpegTermSource(j_decompress_ptr) {}

// Truncated data ends as an early end of image, with the library's warning.
boolean JpegFillInputBuffer(j_decompress_ptr info)
{
    // The library's "premature end of JPEG file" warning (JWRN_JPEG_EOF, code 116).
    info->err->msg_code = 116;
    (*info->err->emit_message)(reinterpret_cast<j_common_ptr>(info), -1);
    // Two made-up bytes spell an end-of-image marker, so the decoder finishes with what it has.
    // Returning TRUE says data is available; FALSE would ask libjpeg to suspend and wait for more
    // input.
    info->src->next_input_byte = kJpegEndOfImage;
    info->src->bytes_in_buffer = 2;
    return TRUE;
}

// Skips may run past the real data, in which case the made-up end marker is consumed as often as
// needed. With 4 bytes left and a skip of 10, the count goes 10, 6, 4, 2, and the last refill is
// used up exactly.
void JpegSkipInputData(j_decompress_ptr info, long count)
{
    // A negative count would turn into a huge unsigned number in the loop's comparison.
    if (count <= 0)
        return;
    jpeg_source_mgr* source = info->src;
    while (size_t(count) > source->bytes_in_buffer)
    {
        count -= long(source->bytes_in_buffer);
        JpegFillInputBuffer(info);
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= size_t(count);
}
} // namespace ImageFileDetail

void JPEGMemorySource(jpeg_decompress_struct* info, const uint8_t* data, size_t size)
{
    // The permanent pool keeps the source manager until the decompressor is destroyed, so nobody
    // frees it separately, and a second call on the same decompressor reuses it.
    if (info->src == nullptr)
        info->src = static_cast<jpeg_source_mgr*>((*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(jpeg_source_mgr)));
    jpeg_source_mgr* source = info->src;
    source->init_source = &ImageFileDetail::JpegInitSource;
    source->fill_input_buffer = &ImageFileDetail::JpegFillInputBuffer;
    source->skip_input_data = &ImageFileDetail::JpegSkipInputData;
    source->resync_to_restart = &jpeg_resync_to_restart;
    source->term_source = &ImageFileDetail::JpegTermSource;
    // The bytes are borrowed, not copied, so the caller's data has to outlive the decoding.
    source->next_input_byte = data;
    source->bytes_in_buffer = size;
}

namespace ImageFileDetail
{
// Re-initialises the texture when its size or format differs; false when it refuses (too large).
bool PrepareTexture(Texture2D* texture, int width, int height, int format)
{
    // A texture that already fits keeps its storage and the decoder overwrites it in place.
    if (texture->GetDataWidth() == width && texture->GetDataHeight() == height && texture->GetTextureFormat() == format &&
        texture->GetRawImageData() != nullptr && texture->GetImageCount() >= 1)
        return true;
    if (width <= 0 || height <= 0 || width > Texture2D::kMaxTextureSize || height > Texture2D::kMaxTextureSize)
        return false;
    // The mip map choice of the existing texture survives the new size and format.
    return texture->InitTexture(width, height, format, texture->HasMipMap() ? 1 : 0, 1);
}

bool DecodeJpeg(jpeg_decompress_struct* info, JpegErrorState* error, Texture2D* texture, const uint8_t* data, size_t size)
{
    // setjmp answers 0 on the first pass and 1 after a fatal error anywhere below. Destroying is
    // valid even when creation itself failed, because LoadJPEGIntoTexture zeroed the structure and
    // a null memory manager means there is nothing to free.
    if (setjmp(error->jump) != 0)
    {
        jpeg_destroy_decompress(info);
        return false;
    }
    jpeg_create_decompress(info);
    JPEGMemorySource(info, data, size);
    // Checked on the header alone, before jpeg_start_decompress allocates working buffers for the
    // picture.
    if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK || info->image_width > JDIMENSION(Texture2D::kMaxTextureSize) ||
        info->image_height > JDIMENSION(Texture2D::kMaxTextureSize))
    {
        jpeg_destroy_decompress(info);
        return false;
    }
    jpeg_start_decompress(info);
    const int components = info->output_components;
    const int width = int(info->output_width), height = int(info->output_height);
    ImageReference destination;
    // One component is grey and three are colour; four-component files such as CMYK are refused.
    // The destination's size is compared again because the loops below write rows by the file's
    // dimensions, and a smaller image would be overrun.
    if ((components != 1 && components != 3) || !PrepareTexture(texture, width, height, kTexFormatRGB24) ||
        !texture->GetImage(&destination, 0, 0) || destination.GetWidth() != width || destination.GetHeight() != height)
    {
        jpeg_destroy_decompress(info);
        return false;
    }
    const int rowBytes = destination.GetRowBytes();
    if (components == 3)
    {
        // The library delivers red, green, blue: scanlines go straight into the texture rows.
        JSAMPROW rows[16];
        // Up to 16 row pointers go in at once, counted down from the top stored row. For a height
        // of 100 the first batch is rows 99 to 84 and the last one rows 3 to 0. The library may
        // deliver fewer lines than asked, so the next batch starts from its own output_scanline.
        while (info->output_scanline < info->output_height)
        {
            const int first = int(info->output_scanline);
            const int count = std::min(16, height - first);
            for (int i = 0; i < count; ++i)
                rows[i] = destination.GetImageData() + size_t(height - 1 - first - i) * size_t(rowBytes);
            // Leaving early does not count as success: jpeg_finish_decompress treats missing
            // scanlines as a fatal error, which jumps back to the setjmp above.
            if (jpeg_read_scanlines(info, rows, JDIMENSION(count)) == 0)
                break;
        }
    }
    else
    {
        // The one-line buffer comes from the library's image pool, so it is released with the
        // decompressor on the error path too.
        JSAMPARRAY line = (*info->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE, JDIMENSION(width), 1);
        while (info->output_scanline < info->output_height)
        {
            const int k = int(info->output_scanline);
            if (jpeg_read_scanlines(info, line, 1) != 1)
                break;
            uint8_t* out = destination.GetImageData() + size_t(height - 1 - k) * size_t(rowBytes);
            const uint8_t* grey = line[0];
            for (int x = 0; x < width; ++x, out += 3)
                out[0] = out[1] = out[2] = grey[x];
        }
    }
    jpeg_finish_decompress(info);
    jpeg_destroy_decompress(info);
    return true;
}

// ---- PNG -------------------------------------------------------------------------------------

struct PngMemorySource
{
    // Next unread byte; it moves forward with each read while left shrinks by the same amount.
    const uint8_t* data;
    size_t left;
};

// A read past the data's end is a fatal error, never a buffer left unfilled.
void PngReadFromMemory(png_structp png, png_bytep out, png_size_t length)
{
    PngMemorySource* source = static_cast<PngMemorySource*>(png_get_io_ptr(png));
    // png_error does not return, since PngErrorJump leaves by a jump, so the copy below runs only
    // when enough bytes remain.
    if (length > source->left)
        png_error(png, "read past the end of the PNG data");
    std::memcpy(out, source->data, length);
    source->data += length;
    source->left -= length;
}

// libpng, too, expects its error handler not to return. The message is dropped because the caller
// reports one general failure.
void PngErrorJump(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void PngIgnoreWarning(png_structp, png_const_charp) {}

// Lives in LoadPNGIntoTexture's frame rather than in the decoder's, so the row table can still be
// found and freed after a jump.
struct PngReadState
{
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_bytep* rows = nullptr;
};

// Releases nothing itself on any path; LoadPNGIntoTexture frees the row table and the libpng
// structures whatever the answer is.
bool DecodePng(PngReadState* state, Texture2D* texture)
{
    png_structp png = state->png;
    png_infop info = state->info;
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
    // The transforms bring the various PNG layouts to four bytes per pixel: 16-bit samples are cut
    // to 8, small samples unpacked, palettes and transparency chunks expanded, and grey widened to
    // three channels.
    png_set_strip_16(png);
    png_set_packing(png);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_expand(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS) != 0)
        png_set_expand(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    // ARGB32 wants alpha first. Files with alpha get it moved to the front; files without it get
    // an opaque 255 put there by the filler.
    png_set_swap_alpha(png);
    png_set_filler(png, 255, PNG_FILLER_BEFORE);
    double fileGamma = 0.0;
    // The correction uses a display gamma of 2.0. A file gamma of 0.5 multiplies to 1 and changes
    // nothing, whereas 0.45455 gives about 0.91 and the samples are adjusted.
    if (png_get_gAMA(png, info, &fileGamma) != 0)
        png_set_gamma(png, 2.0, fileGamma);
    // One pass for plain files, seven for Adam7 interlacing. It has to be asked before
    // png_read_update_info, which fixes the row layout.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Proof that the transforms really gave four bytes per pixel; a longer row would run past the
    // texture's rows.
    if (png_get_rowbytes(png, info) != png_size_t(width) * 4)
        return false;

    ImageReference destination;
    if (!PrepareTexture(texture, int(width), int(height), kTexFormatARGB32) || !texture->GetImage(&destination, 0, 0) ||
        destination.GetWidth() != int(width) || destination.GetHeight() != int(height))
        return false;
    // Stored in the state at once, before the next library call that might jump.
    state->rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
    if (state->rows == nullptr)
        return false;
    for (png_uint_32 i = 0; i < height; ++i)
        state->rows[i] = destination.GetImageData() + size_t(height - 1 - i) * size_t(destination.GetRowBytes());
    // Each pass revisits the same rows, because later interlace passes fill in pixels between
    // those already there.
    for (int pass = 0; pass < passes; ++pass)
        png_read_rows(png, state->rows, nullptr, height);
    // Reads the chunks behind the pixels, so damage there still makes the decode fail although the
    // picture is complete.
    png_read_end(png, nullptr);
    return true;
}

// ---- PNG encoding ----------------------------------------------------------------------------

struct PngWriteState
{
    DynamicArray<uint8_t>* out;
    bool outOfMemory;
};

// libpng calls this for each piece of output. An allocation failure is noted in the state first
// and raised afterwards, since jumping out of the catch block would abandon the exception being
// handled.
void PngAppend(png_structp png, png_bytep bytes, png_size_t length)
{
    PngWriteState* state = static_cast<PngWriteState*>(png_get_io_ptr(png));
    DynamicArray<uint8_t>& out = *state->out;
    const size_t size = out.size();
    try
    {
        // Doubling keeps the many small appends cheap. With 4000 bytes held, a capacity of 4096
        // and 200 more to come, it reserves 8192.
        if (size + length > out.capacity())
            out.reserve(std::max(out.capacity() * 2, size + length));
        out.resize(size + length);
    }
    catch (const std::bad_alloc&)
    {
        state->outOfMemory = true;
    }
    // The jump leaves from here, outside the handler.
    if (state->outOfMemory)
        png_error(png, "out of memory for the PNG output");
    std::memcpy(out.data() + size, bytes, length);
}

// The bytes are already in memory. Passing null instead would select libpng's stdio flush, which
// takes the io pointer for a FILE.
void PngFlush(png_structp) {}

bool EncodePng(png_structp png, png_infop info, PngWriteState* state, const ImageReference* staging, bool rgb)
{
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    png_set_write_fn(png, state, &PngAppend, &PngFlush);
    png_set_compression_level(png, 1);
    const int width = staging->GetWidth(), height = staging->GetHeight();
    // The colour type has to agree with the staging format, as png_write_row takes three or four
    // bytes per pixel from the row on that basis.
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // PNG stores the top row first while images keep the bottom row first, hence the walk from the
    // last row down.
    for (int y = height - 1; y >= 0; --y)
        png_write_row(png, staging->GetImageData() + size_t(y) * size_t(staging->GetRowBytes()));
    png_write_end(png, info);
    return true;
}

const uint8_t* BuildPlaceholder()
{
    static uint8_t pixels[8 * 8 * 3];
    // Red columns of each stored row (row 0 is the bottom), as bit masks of column numbers.
    static const uint8_t kRed[8] = {0x18, 0x18, 0x00, 0x18, 0x30, 0x66, 0x66, 0x3C};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            uint8_t* p = pixels + (y * 8 + x) * 3;
            // Column x is bit x of the row's mask, so the lowest bit is column 0. Red stays 255
            // for both colours, and clearing green and blue turns white into red.
            const bool red = (kRed[y] >> x) & 1;
            p[0] = 255;
            p[1] = p[2] = red ? 0 : 255;
        }
    return pixels;
}
} // namespace ImageFileDetail

const uint8_t* GetImagePlaceholderPixels()
{
    static const uint8_t* s_Pixels = ImageFileDetail::BuildPlaceholder();
    return s_Pixels;
}

bool LoadJPEGIntoTexture(Texture2D& texture, const uint8_t* data, size_t size)
{
    if (data == nullptr || size < 2)
        return false;
    jpeg_decompress_struct info;
    ImageFileDetail::JpegErrorState error;
    std::memset(&info, 0, sizeof(info));
    // The handlers must be in place before the decompressor is created, since creation can already
    // fail. The defaults come first because jpeg_std_error fills in all handlers, including an
    // error_exit that ends the process.
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = &ImageFileDetail::JpegErrorExit;
    error.manager.output_message = &ImageFileDetail::JpegOutputMessage;
    return ImageFileDetail::DecodeJpeg(&info, &error, &texture, data, size);
}

bool LoadPNGIntoTexture(Texture2D& texture, const uint8_t* data, size_t size)
{
    // The signature check only looks at the bytes, so decoding still starts at the beginning of
    // the data and libpng reads the signature itself.
    if (data == nullptr || size < 8 || png_sig_cmp(data, 0, 8) != 0)
        return false;
    ImageFileDetail::PngReadState state;
    state.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, &ImageFileDetail::PngErrorJump, &ImageFileDetail::PngIgnoreWarning);
    if (state.png == nullptr)
        return false;
    state.info = png_create_info_struct(state.png);
    if (state.info == nullptr)
    {
        png_destroy_read_struct(&state.png, nullptr, nullptr);
        return false;
    }
    ImageFileDetail::PngMemorySource source{data, size};
    png_set_read_fn(state.png, &source, &ImageFileDetail::PngReadFromMemory);
    const bool ok = ImageFileDetail::DecodePng(&state, &texture);
    std::free(state.rows);
    png_destroy_read_struct(&state.png, &state.info, nullptr);
    return ok;
}

bool LoadImageIntoTexture(Texture2D& texture, const uint8_t* data, size_t size, bool compress, bool markNonReadable)
{
    // No DXT encoder exists here: a compression request decodes uncompressed instead of
    // leaving an unfilled compressed texture that is never uploaded.
    (void)compress;
    // PNG is tried only after JPEG has failed. Data without a JPEG start marker already fails
    // while its header is read, before the texture is touched.
    bool decoded = LoadJPEGIntoTexture(texture, data, size) || LoadPNGIntoTexture(texture, data, size);
    if (!decoded)
    {
        // One 8 x 8 RGB24 image without mip maps takes 192 bytes, exactly the size of the
        // placeholder.
        if (texture.InitTexture(8, 8, kTexFormatRGB24, 0, 1) && texture.GetRawImageData() != nullptr)
            std::memcpy(texture.GetRawImageData(), GetImagePlaceholderPixels(), 8 * 8 * 3);
        ErrorStringObject("Could not decode image data: not a PNG or JPEG image", texture.GetInstanceID());
    }
    // Set before the upload, so the upload already sees the texture as non-readable. This applies
    // to the placeholder as well.
    if (markNonReadable)
    {
        texture.SetIsReadable(false);
        texture.SetIsUnreloadable(true);
    }
    if (texture.GetRawImageData() != nullptr)
        texture.RebuildMipMapsAndUpload();
    return decoded;
}

bool EncodeImageToPNG(const ImageReference& image, DynamicArray<uint8_t>& out)
{
    if (image.GetImageData() == nullptr || image.GetWidth() <= 0 || image.GetHeight() <= 0)
        return false;
    const int format = image.GetFormat();
    const bool rgb = format == kTexFormatRGB24 || format == kTexFormatRGB565 || format == kTexFormatBGR24;
    const int stagingFormat = rgb ? kTexFormatRGB24 : kTexFormatRGBA32;
    // A source already in the staging layout is written as it is.
    ImageBuffer converted;
    // Points at the source or at the converted copy. The copy belongs to this frame because it has
    // a destructor, which a jump inside EncodePng must not skip.
    const ImageReference* staging = &image;
    if (format != stagingFormat)
    {
        converted.SetDimensions(image.GetWidth(), image.GetHeight(), stagingFormat, true);
        if (converted.GetImageData() == nullptr)
            return false;
        converted.BlitImage(image, kBlitCopy);
        staging = &converted;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, &ImageFileDetail::PngErrorJump, &ImageFileDetail::PngIgnoreWarning);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr)
    {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Avoids the first few reallocations. Nothing here empties the array: the PNG is appended to
    // what it already holds, so SaveImageAsPNG passes a fresh one.
    if (out.capacity() < 4096)
        out.reserve(4096);
    ImageFileDetail::PngWriteState state{&out, false};
    // After a failure the array may hold part of a PNG, so callers have to go by the result and
    // not by its size.
    const bool ok = ImageFileDetail::EncodePng(png, info, &state, staging, rgb);
    png_destroy_write_struct(&png, &info);
    return ok && !out.empty();
}

bool SaveImageAsPNG(const ImageReference& image, const char* path)
{
    // The whole PNG is built in memory first, so an encoding failure leaves the file on disk
    // untouched.
    DynamicArray<uint8_t> bytes(kMemDynamicArray);
    if (!EncodeImageToPNG(image, bytes))
        return false;
    // A screen shot replaces the previous one whole or not at all.
    std::string error;
    if (!WriteFileAtomically(path, bytes.data(), bytes.size(), &error))
    {
        ErrorString(error);
        return false;
    }
    return true;
}

namespace ImageFileDetail
{
bool WriteScreenshotThroughSaveImage(const unsigned char* rgba32, int width, int height, const char* path)
{
    // RGBA32 is already a staging layout, so the encoder reads the caller's pixels directly and
    // writes nothing to them, which is why the const_cast does no harm. Rows must be packed at
    // width * 4 bytes with the bottom row first.
    const ImageReference image(width, height, width * 4, kTexFormatRGBA32, const_cast<unsigned char*>(rgba32));
    return SaveImageAsPNG(image, path);
}
// The player's screen shots are written by this encoder.
const bool s_ScreenshotWriterInstalled = (SetScreenshotPNGWriter(&WriteScreenshotThroughSaveImage), true);
} // namespace ImageFileDetail
