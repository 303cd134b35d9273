// Web-file decoding against the libraries underneath it.
//
//   BM_LzmaCodeDirect             one raw LZMA1 decoder and one lzma_code call over the data
//                                 section of a 32 MiB container into one flat buffer
//   BM_CompressedFileStreamMemory the same bytes through CompressedFileStreamMemory in the
//                                 worker's 128 KiB chunks (256 KiB window, 100 KiB blocks)
//   BM_ZlibCrc32 / BM_UpdateCrc32 the CRC-32 of 32 MiB through zlib's crc32 and ours
//
// Goals (ratios taken in one run): CompressedFileStreamMemory at most 1.2x BM_LzmaCodeDirect;
// UpdateCrc32 at most 1.1x zlib's crc32.
#include <benchmark/benchmark.h>
#include <lzma.h>
#include <zlib.h>
#include <cstring>
#include <vector>
#include "Runtime/Web/WebFile.h"
#include "bench/support/BenchMain.h"
#include "tools/lib/WebFileWriter.h"

// Times LZMA decoding and CRC-32 over one generated web file, each job once through the library
// and once through the runtime's own code. The four benchmarks share the same read-only data,
// fetched before their timing loops so that building it is not measured. The decoders read the
// container from the end of its header, while the checksums read the uncompressed content. All
// report throughput in uncompressed bytes, so the rates within a pair compare directly.
void BenchSetUp() {}

namespace
{
constexpr size_t kWebBenchContentSize = 32u << 20;

struct WebBenchData
{
    std::vector<uint8_t> content;
    std::vector<uint8_t> container;
    uint32_t headerSize = 0;
};

const WebBenchData& WebBenchGetData()
{
    // The static's initializer runs on the first call only; later calls return the same object, so
    // the pointers the benchmarks take into it stay valid.
    static WebBenchData data = [] {
        WebBenchData d;
        std::vector<uint8_t> file(kWebBenchContentSize - 64);
        uint32_t x = 12345;
        for (size_t i = 0; i < file.size(); ++i)
        {
            // The generator steps for every byte, used or not, and wraps modulo 2^32, so each run
            // gets identical data. Three bytes in 16 take its top byte; the rest follow a pattern,
            // for example i = 19 gives 1 * 7 + 3 = 10.
            x = x * 1103515245u + 12345u;
            // Mostly structured data with some noise, as serialized assets are.
            file[i] = (i & 15) < 3 ? uint8_t(x >> 24) : uint8_t((i >> 4) * 7 + (i & 15));
        }
        d.content = BuildWebFileContent({{"level0", file}});
        WebFileWriterOptions options;
        options.lzmaPreset = 1;
        d.container = WriteWebFileFromContent(d.content, options);
        WebFileHeader header;
        ParseWebFileHeader(header, d.container.data(), d.container.data() + d.container.size());
        d.headerSize = header.headerSize;
        return d;
    }();
    return data;
}

void BM_LzmaCodeDirect(benchmark::State& state)
{
    const WebBenchData& data = WebBenchGetData();
    const uint8_t* section = data.container.data() + data.headerSize;
    const size_t sectionSize = data.container.size() - data.headerSize;
    // Allocated once outside the loop and sized to the exact content, so a full buffer means
    // complete output.
    std::vector<uint8_t> output(data.content.size());
    for (auto _ : state)
    {
        lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
        if (lzma_properties_decode(&filters[0], nullptr, section, 5) != LZMA_OK)
        {
            state.SkipWithError("bad properties");
            break;
        }
        lzma_stream stream = LZMA_STREAM_INIT;
        const lzma_ret started = lzma_raw_decoder(&stream, filters);
        // With a null allocator liblzma allocates the options by malloc. They are needed only
        // while the decoder starts, so freeing them before the check covers the failure path too.
        free(filters[0].options);
        if (started != LZMA_OK)
        {
            state.SkipWithError("decoder did not start");
            break;
        }
        // The raw decoder expects compressed data only, so the section's first 13 bytes, which
        // begin with the five property bytes, are skipped.
        stream.next_in = section + 13;
        stream.avail_in = sectionSize - 13;
        stream.next_out = output.data();
        stream.avail_out = output.size();
        const lzma_ret ran = lzma_code(&stream, LZMA_RUN);
        // A raw decoder is not told the content size and may return LZMA_OK even when finished, so
        // the full output buffer is what shows success.
        if ((ran != LZMA_OK && ran != LZMA_STREAM_END) || stream.avail_out != 0)
            state.SkipWithError("short output");
        lzma_end(&stream);
        benchmark::DoNotOptimize(output.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.content.size()));
}
BENCHMARK(BM_LzmaCodeDirect)->Unit(benchmark::kMillisecond);

void BM_CompressedFileStreamMemory(benchmark::State& state)
{
    const WebBenchData& data = WebBenchGetData();
    const uint8_t* section = data.container.data() + data.headerSize;
    const size_t sectionSize = data.container.size() - data.headerSize;
    for (auto _ : state)
    {
        CompressedFileStreamMemory stream;
        // The stream gets the section from its first byte, properties included. The last chunk may
        // be short: 300000 bytes go in as 131072, 131072 and 37856.
        for (size_t at = 0; at < sectionSize; at += 0x20000)
            stream.Process(section + at, std::min<size_t>(0x20000, sectionSize - at));
        if (stream.GetProcessedSize() != data.content.size() || stream.HasError())
            state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(&stream);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.content.size()));
}
BENCHMARK(BM_CompressedFileStreamMemory)->Unit(benchmark::kMillisecond);

void BM_ZlibCrc32(benchmark::State& state)
{
    const WebBenchData& data = WebBenchGetData();
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0, data.content.data(), uInt(data.content.size())));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.content.size()));
}
BENCHMARK(BM_ZlibCrc32)->Unit(benchmark::kMillisecond);

void BM_UpdateCrc32(benchmark::State& state)
{
    const WebBenchData& data = WebBenchGetData();
    // zlib's crc32 inverts the value at start and end itself; here the caller passes the all-ones
    // start and inverts the result.
    for (auto _ : state)
        benchmark::DoNotOptimize(~UpdateCrc32(0xFFFFFFFFu, data.content.data(), data.content.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.content.size()));
}
BENCHMARK(BM_UpdateCrc32)->Unit(benchmark::kMillisecond);
} // namespace
