#include "Runtime/Memory/LowLevelAllocator.h"

void* LowLevelAllocator::Calloc(size_t count, size_t elementSize)
{
    if (elementSize != 0 && count > (SIZE_MAX - kPrefix) / elementSize)
        return nullptr;
    size_t size = count * elementSize;
    char* raw = static_cast<char*>(calloc(1, size + kPrefix));
    if (raw == nullptr)
        return nullptr;
    *reinterpret_cast<size_t*>(raw) = size;
    return raw + kPrefix;
}

void* LowLevelAllocator::Realloc(void* ptr, size_t size)
{
    if (ptr == nullptr)
        return Malloc(size);
    if (size > SIZE_MAX - kPrefix)
        return nullptr;
    char* raw = static_cast<char*>(realloc(static_cast<char*>(ptr) - kPrefix, size + kPrefix));
    if (raw == nullptr)
        return nullptr;
    *reinterpret_cast<size_t*>(raw) = size;
    return raw + kPrefix;
}
