// The disk cache's info files, with and without the name list.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/Web/CachingManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    int64_t time = 0;
    std::vector<std::string> names;
    ParseCacheInfoText(text, &time, &names);
    ParseCacheInfoText(text, &time, nullptr);
    return 0;
}
