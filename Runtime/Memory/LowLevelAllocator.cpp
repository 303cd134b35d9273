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

void LowLevelAllocator::ExtendThreadHeap(size_t bytes)
{
    // Each step stays below the size the system heap serves by a mapping of its own, so it
    // comes from the thread's heap; all steps are held until the last, so the heap grows. The
    // steps are kept on the stack: this runs below every allocator of the engine.
    const size_t kStep = 120 << 10;
    enum { kMostSteps = 512 }; // 60 MB
    void* steps[kMostSteps];
    int count = 0;
    for (size_t grown = 0; grown < bytes && count < kMostSteps; grown += kStep)
    {
        void* step = malloc(kStep);
        if (step == nullptr)
            break;
        steps[count++] = step;
    }
    for (int i = 0; i < count; i++)
        free(steps[i]);
}
