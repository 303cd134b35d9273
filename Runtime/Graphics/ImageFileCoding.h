#pragma once
// PNG and JPEG image files: decoding straight into a Texture2D's CPU copy (rows bottom-up, so the
// file's first row lands in the last stored row), a placeholder picture for data neither decoder
// takes, and PNG encoding into memory or a file (screen shots).
#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/DynamicArray.h"

class Texture2D;
struct ImageReference;
struct jpeg_decompress_struct;

// Decodes JPEG, else PNG, into the texture and uploads it. Data neither decoder takes leaves
// the 8x8 placeholder in the texture, reports "Could not decode image data: not a PNG or JPEG
// image" and answers false. Decoding is always uncompressed (compress is accepted and ignored:
// this system has no DXT encoder). markNonReadable drops the CPU copy after the upload.
bool LoadImageIntoTexture(Texture2D& texture, const uint8_t* data, size_t size, bool compress, bool markNonReadable);

// The decoders alone: true when the texture now holds the picture (RGB24 for JPEG, ARGB32 for
// PNG). Nothing is uploaded. A failed decode may leave the texture re-initialised.
bool LoadJPEGIntoTexture(Texture2D& texture, const uint8_t* data, size_t size);
bool LoadPNGIntoTexture(Texture2D& texture, const uint8_t* data, size_t size);
// Installs the memory source on a libjpeg decompressor (truncated data ends as an end of image).
void JPEGMemorySource(jpeg_decompress_struct* info, const uint8_t* data, size_t size);

// Encodes the image as an 8-bit RGB (RGB24, RGB565, BGR24 sources) or RGBA PNG at compression
// level 1, the last stored row first. True when out holds at least one byte.
bool EncodeImageToPNG(const ImageReference& image, DynamicArray<uint8_t>& out);
// Encodes and writes the file; false when encoding, opening or writing fails.
bool SaveImageAsPNG(const ImageReference& image, const char* path);

// The placeholder picture: 8x8 RGB24, white with a red question mark, rows as stored.
const uint8_t* GetImagePlaceholderPixels();
