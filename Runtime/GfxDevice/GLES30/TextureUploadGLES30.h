#pragma once
// Texture upload of the OpenGL ES 3.0 device: one table maps every engine texture format to
// GL formats, and each upload goes to GL unchanged, converted to another uncompressed format,
// or (a compressed format the GPU lacks) decompressed in software. Main thread only, with the
// device's context current. Every upload reads only within the data size it is given.
#include <cstddef>
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

enum GLES3TextureFormatKind
{
    kGLES3FormatNoRow = 0,
    kGLES3FormatPlain = 1,
    kGLES3FormatConverted = 2,
    kGLES3FormatCompressed = 3,
};

struct GLES3TextureFormatEntry
{
    uint32_t kind;
    uint32_t internalFormat;
    uint32_t srgbInternalFormat; // 0 when none
    uint32_t format;
    uint32_t type;
    uint32_t convertedTo; // a TextureFormat
};
// The row of a format; a format without one (or out of range) has kind kGLES3FormatNoRow.
const GLES3TextureFormatEntry& GetGLES3TextureFormat(int format);
// The family name of a compressed format in messages ("PVRTC", "DXT", ..., "UNKNOWN").
const char* GetGLES3CompressedFamilyName(int format);

// The software decoder used for compressed formats the GPU lacks; tests install a fake (or
// one that fails, as a missing decoder would). Unset: the textures area's decoder.
typedef bool (*GLES3DecompressFunction)(int format, int width, int height, const uint8_t* source, int destinationWidth,
                                        int destinationHeight, uint8_t* destination);
void SetGLES3DecompressFunction(GLES3DecompressFunction decompress);

void UploadTextureGLES3(TextureID texture, int dimension, const uint8_t* data, int dataSize, int width, int height, int format, int mipCount,
                        int skipMipLevels, int colorSpace);
void UploadTextureSubDataGLES3(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y, int width, int height,
                               int format);
void UploadTextureCubeGLES3(TextureID texture, const uint8_t* data, int dataSize, int bytesPerFace, int size, int format, int mipCount,
                            int colorSpace);
void UploadTexture3DGLES3(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth, int format, int mipCount);

// GPU bytes recorded for the texture by its last upload (0: none). DeleteTexture forgets it.
size_t GetTextureMemoryGLES3(TextureID texture);
void ForgetTextureMemoryGLES3(TextureID texture);
