// libFuzzer target: the procedural output cache's file reader, asked for an 8 x 8 RGBA output
// and for a 64 x 64 PVRTC one; an accepted file must be rewritten byte for byte.
//
// KYREL_FUZZ_WRITE_SEEDS=<folder> makes the target write its seed files there at start-up
// (tests/fuzz/corpus/procedural_cache_file/ holds them): a full-chain RGBA file and a PVRTC one.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/ProceduralMaterials/SubstanceCacheFile.h"
#include "tests/fuzz/FuzzSeeds.h"

namespace
{
void* Allocate(size_t size, size_t)
{
    return std::malloc(size == 0 ? 1 : size);
}

void WriteSeeds()
{
    if (std::getenv("KYREL_FUZZ_WRITE_SEEDS") == nullptr)
        return;
    std::vector<uint8_t> rgba(8 * 8 * 4 + 4 * 4 * 4 + 2 * 2 * 4 + 4, 7);
    std::vector<uint8_t> blocks(SubstancePVRTC4Size(64, 64), 9);
    const SubstanceTexture raw{rgba.data(), 8, 8, kSubstancePixelRGBA8, 0, 0, 0};
    const SubstanceTexture pvrtc{blocks.data(), 64, 64, kSubstancePixelPVRTC4, 0, 1, 0};
    WriteFuzzSeedFiles({{"rgba_full_chain", WriteSubstanceCacheFile(raw, kTexFormatRGBA32)},
                        {"pvrtc_one_level", WriteSubstanceCacheFile(pvrtc, kTexFormatPVRTC_RGBA4)}});
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool seeded = [] {
        WriteSeeds();
        return true;
    }();
    (void)seeded;
    const SubstanceCacheRequest requests[] = {{8, 8, kTexFormatRGBA32}, {64, 64, kTexFormatPVRTC_RGBA4}};
    for (const SubstanceCacheRequest& request : requests)
    {
        SubstanceTexture output{};
        if (!ReadSubstanceCacheFile(data, size, request, Allocate, output))
            continue;
        const std::vector<uint8_t> again = WriteSubstanceCacheFile(output, request.engineFormat);
        // The pointer field is the writer's; everything after it must come back as it was.
        if (again.size() != size || std::memcmp(again.data() + 8, data + 8, size - 8) != 0)
            std::abort();
        std::free(output.buffer);
    }
    return 0;
}
