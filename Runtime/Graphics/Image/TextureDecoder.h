#pragma once
// Software decoding of compressed texture images into 32-bit R, G, B, A pixels, for devices
// that cannot sample a format and for CPU reads of compressed textures.
#include <cstdint>

struct ImageReference;

// Decodes DXT1/3/5, PVRTC 2 and 4 bpp and ETC2 RGB / RGBA1 / RGBA8. Pixel row y of the image
// lands at byte y * destinationWidth * 4; block formats write only inside the destination
// rectangle. False (nothing written) for any other format, for a size that is not positive and
// for a PVRTC size that is not a power of two. The source must hold the image's blocks
// (GetCompressedImageSourceSize).
bool DecompressTextureImage(int format, int width, int height, const uint8_t* source, int destinationWidth, int destinationHeight,
                            uint8_t* destination);
// The same, reading from a buffer's pixels.
bool DecompressTextureImage(int format, int width, int height, const ImageReference& source, int destinationWidth, int destinationHeight,
                            uint8_t* destination);
// Bytes DecompressTextureImage reads for an image of the size; 0 for formats it does not decode.
uint32_t GetCompressedImageSourceSize(int format, int width, int height);

// One ETC2 colour block (read big-endian) into 16 RGB triples and, with punch-through, 16 alphas;
// pixels in row-major order.
void DecodeColorBlock64(uint64_t block, uint8_t rgbOut[16][3], uint8_t alphaOut[16], bool punchThrough);
// One 8-byte EAC alpha block into 16 alphas, row-major.
void DecodeEACAlphaBlock(const uint8_t block[8], uint8_t alphaOut[16]);
// One DXT block (8 bytes for DXT1, 16 for DXT3 and DXT5) into 16 RGBA pixels, row-major.
void DecodeDXTBlock(int format, const uint8_t* block, uint8_t rgbaOut[16][4]);
