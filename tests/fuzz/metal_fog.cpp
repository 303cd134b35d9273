// libFuzzer target: arbitrary text through the two Metal fog patches. The first byte picks the
// fog mode; a patch either succeeds, adding its fog code, or fails and leaves the text as it
// was. The patched text then goes through the Metal stand-in's source scanner.
// Seeds: tests/fuzz/corpus/metal_fog/ (a vertex and a fragment program in translated form).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>
#include "Runtime/GfxDevice/Metal/MetalFog.h"
#include "substitutes/metal/MetalResources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int mode = data[0] % 5;
    const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);

    std::string vertex = input;
    if (PatchMetalVertexFog(vertex, mode))
    {
        if (vertex.find("_mtl_fog [[buffer(6)]]") == std::string::npos || vertex.size() <= input.size())
            std::abort();
    }
    else if (vertex != input)
        std::abort();

    std::string fragment = input;
    if (PatchMetalFragmentFog(fragment))
    {
        if (fragment.find("mix (_mtl_fog.fogColor.rgb") == std::string::npos)
            std::abort();
    }
    else if (fragment != input)
        std::abort();

    std::vector<std::pair<std::string, mtl::FunctionType>> functions;
    std::string error;
    mtl::ScanShaderSource(vertex, functions, error);
    mtl::ScanShaderSource(fragment, functions, error);
    return 0;
}
