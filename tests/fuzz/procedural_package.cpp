// libFuzzer target: the procedural-texture kit's package parser, linker and linked-binary
// reader. The first byte picks the road: even, the rest is a package that is pushed twice,
// shuffled, selected, linked and computed at 16 x 16; odd, the rest is a linked binary handed
// to the context as it is (and computed likewise when accepted).
//
// KYREL_FUZZ_WRITE_SEEDS=<folder> makes the target write its seed files there at start-up
// (tests/fuzz/corpus/procedural_package/ holds them): the demo package, and its linked binary.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>
#include "substitutes/proceduralkit/ProceduralKit.h"
#include "substitutes/proceduralkit/ProceduralKitPackage.h"
#include "tests/fuzz/FuzzSeeds.h"

namespace
{
// Links the package with one shuffled output per package output; empty when the linker refuses.
std::vector<uint8_t> LinkTwice(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> binary;
    SubstanceLinkerContext* context = nullptr;
    SubstanceLinkerHandle* linker = nullptr;
    if (substanceLinkerContextInit(&context, kSubstanceLinkerVersion, 19) != 0)
        return binary;
    if (substanceLinkerHandleInit(&linker, context) == 0 && substanceLinkerHandlePushAssemblyMemory(linker, data, size) == 0 &&
        substanceLinkerHandlePushAssemblyMemory(linker, data, size) == 0)
    {
        ProceduralPackage package;
        ParseProceduralPackage(data, size, package);
        substanceLinkerHandleSelectOutputs(linker, Substance_Linker_Select_UnselectAll, 0);
        for (const ProceduralPackageOutput& output : package.outputs)
        {
            SubstanceShuffle shuffle{};
            for (unsigned c = 0; c < 4; c++)
                shuffle.channels[c] = {output.id, 3 - c, 1.0f, 0.0f};
            shuffle.useLevels = 1;
            unsigned id = 0;
            substanceLinkerHandleShuffleOutput(linker, &id, output.usage & 1 ? kSubstancePixelPVRTC4 : kSubstancePixelRGBA8, 0, 2, &shuffle);
            substanceLinkerHandleSelectOutputs(linker, Substance_Linker_Select_Select, output.id);
        }
        for (const ProceduralPackageInput& input : package.inputs)
            if (input.name == "$randomseed")
            {
                const int seed[4] = {7, 0, 0, 0};
                substanceLinkerHandleSetConstant(linker, input.id, seed);
            }
        const void* linked = nullptr;
        size_t linkedSize = 0;
        if (substanceLinkerHandleLink(linker, &linked, &linkedSize) == 0)
            binary.assign(static_cast<const uint8_t*>(linked), static_cast<const uint8_t*>(linked) + linkedSize);
    }
    substanceLinkerHandleRelease(linker);
    substanceLinkerContextRelease(context);
    return binary;
}

void Compute(const std::vector<uint8_t>& binary)
{
    SubstanceContext* context = nullptr;
    SubstanceHandle* handle = nullptr;
    substanceContextInit(&context, nullptr, kSubstanceContextVersion, 0);
    if (substanceHandleInit(&handle, context, binary.data(), binary.size(), 0) == 0)
    {
        // Small outputs only: every graph is sized to 16 x 16, and one without a size input
        // (256 x 256 by default) is left uncomputed.
        SubstanceInputDesc desc{};
        int sizeInputs = 0;
        for (unsigned i = 0; substanceHandleGetInputDesc(handle, i, &desc) == 0; i++)
            if (std::string(desc.identifier) == "$outputsize")
            {
                const int size[2] = {4, 4};
                substanceHandlePushSetInput(handle, 0, i, kSubstanceInputInteger2, size, 0);
                sizeInputs++;
            }
        const bool sized = sizeInputs > 0;
        SubstanceHardResources resources{};
        resources.systemMemoryBudget = 64u << 20;
        substanceHandleSetHardResources(handle, 0, &resources, nullptr, 0);
        SubstanceOutputDesc output{};
        for (unsigned i = 0; sized && substanceHandleGetOutputDesc(handle, i, &output) == 0; i++)
            substanceHandlePushOutputs(handle, kSubstancePushOutputs, &output.outputId, 1, 0);
        substanceHandleStart(handle, 0);
        substanceHandleFlush(handle);
        substanceHandleRelease(handle);
    }
    substanceContextRelease(context);
}

void WriteSeeds()
{
    if (std::getenv("KYREL_FUZZ_WRITE_SEEDS") == nullptr)
        return;
    const std::vector<uint8_t> package = WriteProceduralPackage(MakeDemoProceduralPackage());
    std::vector<uint8_t> packageSeed = {0};
    packageSeed.insert(packageSeed.end(), package.begin(), package.end());
    std::vector<uint8_t> linkedSeed = {1};
    const std::vector<uint8_t> linked = LinkTwice(package.data(), package.size());
    linkedSeed.insert(linkedSeed.end(), linked.begin(), linked.end());
    WriteFuzzSeedFiles({{"demo_package", packageSeed}, {"demo_linked", linkedSeed}});
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool seeded = [] {
        WriteSeeds();
        return true;
    }();
    (void)seeded;
    if (size == 0)
        return 0;
    if ((data[0] & 1) == 0)
        Compute(LinkTwice(data + 1, size - 1));
    else
        Compute(std::vector<uint8_t>(data + 1, data + size));
    return 0;
}
