#pragma once
// The process-wide memory manager: routes each labelled request to its allocator.
// (The memory area owns this header; the declarations below are the contract other areas use.)
#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/MemoryMacros.h"

class BaseAllocator;

class MemoryManager
{
public:
    void* LabelAllocate(size_t size, size_t alignment, MemLabel label, int options, const char* file, int line);
    void* LabelReallocate(void* ptr, size_t size, size_t alignment, MemLabel label, int options, const char* file, int line);
    void LabelFree(void* ptr, MemLabel label);

    // Gives the calling thread its temporary stack allocator (size 0: the default).
    void CreateThreadTempAllocator(size_t size);
    // Releases the calling thread's allocators; on the main thread also tears routing down.
    void ThreadCleanup();
    void FrameMaintenance(bool cleanup);
};

MemoryManager& GetMemoryManager();

void InitializeMainThreadAllocator();
void CleanupMainThreadAllocators();
