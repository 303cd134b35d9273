// libFuzzer target: the software texture decoders. The first byte picks the format, the next
// two the width and height (1 to 128), the rest are the blocks (zero-padded to the size the
// image needs). The destination has exactly the image's pixels, so any write outside it is a
// sanitizer report.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>
#include "Runtime/Graphics/Image/TextureDecoder.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Startup/RuntimeInitialize.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RuntimeInitialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    static const int kFormats[] = {kTexFormatDXT1,       kTexFormatDXT3,       kTexFormatDXT5,       kTexFormatPVRTC_RGB2,
                                   kTexFormatPVRTC_RGBA2, kTexFormatPVRTC_RGB4, kTexFormatPVRTC_RGBA4, kTexFormatETC2_RGB,
                                   kTexFormatETC2_RGBA1,  kTexFormatETC2_RGBA8, kTexFormatETC_RGB4,   kTexFormatRGBA32};
    const int format = kFormats[data[0] % (sizeof(kFormats) / sizeof(kFormats[0]))];
    const int width = data[1] % 128 + 1;
    const int height = data[2] % 128 + 1;
    std::vector<uint8_t> source(GetCompressedImageSourceSize(format, width, height) + 1, 0);
    std::memcpy(source.data(), data + 3, std::min(size - 3, source.size()));
    // Destinations narrower than the image exercise the clipping of the block walk.
    const int destinationWidth = (data[1] & 0x80) ? width / 2 + 1 : width;
    std::vector<uint8_t> destination(size_t(destinationWidth) * size_t(height) * 4);
    DecompressTextureImage(format, width, height, source.data(), destinationWidth, height, destination.data());
    return 0;
}
