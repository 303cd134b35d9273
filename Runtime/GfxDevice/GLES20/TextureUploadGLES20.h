#pragma once
// Texture upload of the OpenGL ES 2.0 device: the format table, the choice of an upload format
// when the GPU lacks one, and the image functions the upload needs from the textures area
// (pixel conversion and block decompression), reached through hooks that area installs.
#include <cstddef>
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

struct GLES2TextureFormatEntry
{
    uint32_t linear;   // GL format (or compressed internal format), 0 none
    uint32_t srgb;
    uint32_t type;     // GL type, 0 none
    int fallback;      // the format to convert to; 0: RGBA32
};
const GLES2TextureFormatEntry& GetGLES2TextureFormat(int format);

struct GLES2UploadFormat
{
    int format;
    bool compressed;
    bool decompress;
};
// Prints the decompression warning of block formats the GPU lacks.
GLES2UploadFormat ChooseUploadFormatGLES2(int format);

// Replacements of the image functions the device uses (tests install fakes); each answers
// false when it cannot do the job. Unset, the textures area's own functions are used.
struct GLES2ImageHooks
{
    // Converts w x h pixels of srcFormat into dstFormat (rows packed).
    bool (*blit)(const uint8_t* src, int srcFormat, int width, int height, uint8_t* dst, int dstFormat) = nullptr;
    // Decodes a block-compressed level into RGBA32 pixels of max(w, 4) x max(h, 4).
    bool (*decompress)(const uint8_t* src, int srcFormat, int width, int height, uint8_t* dstRGBA32) = nullptr;
};
void SetGLES2ImageHooks(const GLES2ImageHooks& hooks);
GLES2ImageHooks& GetGLES2ImageHooks();

// Converts RGBA32 rows into one of the read-back formats (Alpha8, RGB24, RGBA32, ARGB32,
// RGB565); false for another format.
bool ConvertRGBA32RowGLES2(const uint8_t* rgba, int width, int format, uint8_t* out);

// Source bytes of one level (block formats by their block rule).
int GLES2LevelSize(int width, int height, int format);

// A texture's memory in the registry of the memory statistics, keyed by its texture ID.
void RegisterGLES2Texture(TextureID texture, size_t bytes);
void UnregisterGLES2Texture(TextureID texture);
