// libFuzzer target: alpha blocks through the sprite outline tracer (tracing, preparation,
// simplification). Bytes 0 and 1 give the block's width and height (1 to 64), byte 2 the
// alpha threshold, byte 3 the hole flag and extrude (0 to 32), byte 4 the detail; the rest are
// the alpha values, zero where the data ends.
#include <cstddef>
#include <cstdint>
#include <vector>
#include "Runtime/Graphics/Sprites/SpriteOutline.h"
#include "Runtime/Startup/RuntimeInitialize.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RuntimeInitialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5)
        return 0;
    const int width = data[0] % 64 + 1;
    const int height = data[1] % 64 + 1;
    const uint32_t threshold = data[2];
    const uint32_t holes = data[3] & 1;
    const int extrude = (data[3] >> 1) % 33;
    const float detail = float(data[4]) / 255.0f;
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4, 0);
    for (size_t i = 0; i < size_t(width) * size_t(height) && 5 + i < size; ++i)
        pixels[i * 4 + 3] = data[5 + i];
    OutlineTracer tracer;
    tracer.Trace(pixels.data(), width, height, threshold, holes, extrude, detail, 1.0f);
    return 0;
}
