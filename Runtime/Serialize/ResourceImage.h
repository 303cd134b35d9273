#pragma once
// Side files of a serialized file that hold bulk data objects address by offset instead of
// storing it inline. The serialized file owns its images and hands them to every reader.
#include <cstdint>
#include "Runtime/Memory/STLAllocator.h"

enum ResourceImageIndex
{
    kResourceImageG = 0,        // "<file>.resG", read whole when the file is opened
    kResourceImageDefault = 1,  // "<file>.res", read whole when the file is opened
    kResourceImageStreamed = 2, // "<file>.resS": only the path is kept; read later by path
    kResourceImageCount = 3
};

struct ResourceImage
{
    uint8_t* data = nullptr; // null for the streamed image
    uint32_t size = 0;
    EngineString path;
};

// Where data that stays in the streamed side file lies, for reading it later by path.
struct StreamedResource
{
    uint64_t offset = 0;
    uint64_t size = 0;
    EngineString path;
};
