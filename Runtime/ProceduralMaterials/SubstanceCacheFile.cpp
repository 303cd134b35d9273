/*
 * Turns a computed output into the bytes of a cache file and back. Writer and reader both take the
 * pixel size from SubstanceOutputDataSize, which lets the reader reject a file whose recorded size
 * disagrees with its own header. The reader makes these checks before it allocates, so a failed
 * read leaves an empty output and nothing to free.
 */
#include "Runtime/ProceduralMaterials/SubstanceCacheFile.h"
#include <cstring>
#include "Runtime/Graphics/TextureFormat.h"

std::string SubstanceCacheFolderName(const uint8_t hash[16])
{
    std::string name;
    for (int i = 0; i < 16; i++)
        name += std::to_string(unsigned(hash[i]));
    return name;
}

unsigned SubstanceKitFormat(int engineFormat)
{
    switch (engineFormat)
    {
    case 10: return 1;
    case 12: return 17;
    case 32:
    case 33: return kSubstancePixelPVRTC4;
    case 34: return 11;
    default: return kSubstancePixelRGBA8;
    }
}

uint32_t SubstanceOutputDataSize(const SubstanceTexture& output, int engineFormat)
{
    const int levels = output.mipmapCount != 0 ? output.mipmapCount : CalculateMipMapCount(output.level0Width, output.level0Height, 1);
    return CalculateMipMapsSize(output.level0Width, output.level0Height, engineFormat, levels);
}

bool ReadSubstanceCacheFile(const uint8_t* data, size_t size, const SubstanceCacheRequest& request, void* (*allocate)(size_t, size_t),
                            SubstanceTexture& out)
{
    out = SubstanceTexture{};
    if (data == nullptr || size < kSubstanceCacheHeaderSize)
        return false;
    SubstanceTexture header;
    // Copied out because the file bytes need not be aligned for the struct. The data size is read
    // from byte 16, so the struct must fit in the 16 bytes before it.
    std::memcpy(&header, data, sizeof(header));
    header.buffer = nullptr; // the pointer the writer had
    uint32_t n;
    std::memcpy(&n, data + 16, 4);
    if (header.level0Width == 0 || header.level0Height == 0 || header.level0Width != request.width ||
        header.level0Height != request.height || header.pixelFormat != SubstanceKitFormat(request.engineFormat))
        return false;
    // The size was checked against the header length above, so this subtraction cannot wrap.
    if (n != SubstanceOutputDataSize(header, request.engineFormat) || size - kSubstanceCacheHeaderSize != n)
        return false;
    void* pixels = allocate(n, 16);
    if (pixels == nullptr)
        return false;
    std::memcpy(pixels, data + kSubstanceCacheHeaderSize, n);
    out = header;
    // From here the caller owns the pixel buffer and must release it in the way that matches its
    // `allocate`.
    out.buffer = pixels;
    return true;
}

std::vector<uint8_t> WriteSubstanceCacheFile(const SubstanceTexture& output, int engineFormat)
{
    if (output.buffer == nullptr)
        return {};
    const uint32_t n = SubstanceOutputDataSize(output, engineFormat);
    std::vector<uint8_t> bytes(kSubstanceCacheHeaderSize + n);
    std::memcpy(bytes.data(), &output, sizeof(output));
    std::memcpy(bytes.data() + 16, &n, 4);
    std::memcpy(bytes.data() + kSubstanceCacheHeaderSize, output.buffer, n);
    return bytes;
}
