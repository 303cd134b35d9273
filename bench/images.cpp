// CPU images: software decoding and the blitter against plain copies of the same output.
//
// DXT1 and ETC2_RGB decodes of a 1024 x 1024 image against a memcpy of the decoded RGBA32 bytes
// (goals: at most 10x and 20x); an RGB24 to RGBA32 blit of 1024 x 1024 against a memcpy of its
// output (goal: at most 3x); CreateMipMap of a 1024 x 1024 RGBA32 image against a memcpy of
// level 0 (goal: at most 8x).
#include <benchmark/benchmark.h>
#include <cstring>
#include <random>
#include <vector>
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/TextureDecoder.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "bench/support/BenchMain.h"

namespace
{
const int kSize = 1024;

std::vector<uint8_t> RandomBytes(size_t count)
{
    std::mt19937 random(99);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& b : bytes)
        b = uint8_t(random());
    return bytes;
}

void BM_MemcpyRGBA32(benchmark::State& state)
{
    const std::vector<uint8_t> source = RandomBytes(size_t(kSize) * kSize * 4);
    std::vector<uint8_t> destination(source.size());
    for (auto _ : state)
    {
        std::memcpy(destination.data(), source.data(), source.size());
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyRGBA32);

void Decode(benchmark::State& state, int format)
{
    const std::vector<uint8_t> blocks = RandomBytes(GetCompressedImageSourceSize(format, kSize, kSize));
    std::vector<uint8_t> destination(size_t(kSize) * kSize * 4);
    for (auto _ : state)
    {
        DecompressTextureImage(format, kSize, kSize, blocks.data(), kSize, kSize, destination.data());
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
}

void BM_DecodeDXT1(benchmark::State& state)
{
    Decode(state, kTexFormatDXT1);
}
BENCHMARK(BM_DecodeDXT1);

void BM_DecodeETC2RGB(benchmark::State& state)
{
    Decode(state, kTexFormatETC2_RGB);
}
BENCHMARK(BM_DecodeETC2RGB);

void BM_BlitRGB24ToRGBA32(benchmark::State& state)
{
    std::vector<uint8_t> source = RandomBytes(size_t(kSize) * kSize * 3 + 16);
    ImageBuffer destination(kSize, kSize, kTexFormatRGBA32);
    const ImageReference from(kSize, kSize, kSize * 3, kTexFormatRGB24, source.data());
    for (auto _ : state)
    {
        destination.BlitImage(from, kBlitCopy);
        benchmark::DoNotOptimize(destination.GetImageData());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BlitRGB24ToRGBA32);

void BM_CreateMipMapRGBA32(benchmark::State& state)
{
    std::vector<uint8_t> chain = RandomBytes(CalculateFullMipMapsSize(kSize, kSize, kTexFormatRGBA32));
    for (auto _ : state)
    {
        CreateMipMap(chain.data(), kSize, kSize, 1, kTexFormatRGBA32);
        benchmark::DoNotOptimize(chain.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CreateMipMapRGBA32);
} // namespace

void BenchSetUp()
{
}
