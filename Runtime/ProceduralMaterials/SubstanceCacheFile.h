#pragma once
// The procedural output cache's files: "%u.cache" per output, a 16-byte output header (pixel
// pointer, level-0 width and height, pixel format, channel order, mipmap count, reserved), the
// data size N, then N bytes of all mip levels; and the folder named by the material's hash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include "substitutes/proceduralkit/ProceduralKit.h"

constexpr size_t kSubstanceCacheHeaderSize = 20;

// The 16 bytes written one after another as unsigned decimals: bytes 1, 0, 255 give "10255".
std::string SubstanceCacheFolderName(const uint8_t hash[16]);
// The kit output format an engine texture format asks the linker for.
unsigned SubstanceKitFormat(int engineFormat);
// Bytes of the output's mip levels (its mipmap count, the full chain when 0) in the format.
uint32_t SubstanceOutputDataSize(const SubstanceTexture& output, int engineFormat);

// What the texture reading the cache now asks for.
struct SubstanceCacheRequest
{
    int width;
    int height;
    int engineFormat;
};

// Reads one file's bytes into `out`, its pixels allocated by `allocate` (alignment 16). False for
// a damaged file, which the caller deletes and computes again: cut short or longer than its
// data, a width or height of 0, a size or pixel format other than the request's, or a data
// size N other than the one its width, height, format and mipmap count imply.
bool ReadSubstanceCacheFile(const uint8_t* data, size_t size, const SubstanceCacheRequest& request, void* (*allocate)(size_t, size_t),
                            SubstanceTexture& out);
// The bytes of one file; empty when the output has no pixels.
std::vector<uint8_t> WriteSubstanceCacheFile(const SubstanceTexture& output, int engineFormat);
