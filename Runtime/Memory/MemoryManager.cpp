// TEMPORARY stand-in until the memory manager lands: plain aligned malloc.
#include "Runtime/Memory/MemoryMacros.h"
#include <cstdlib>
#include <cstring>
#include <malloc.h>

void* AllocateWithLabel(size_t size, size_t alignment, MemLabel, int, const char*, int)
{
    alignment = ((alignment - 1) | 15) + 1;
    void* p = nullptr;
    if (posix_memalign(&p, alignment, size ? size : 1) != 0) return nullptr;
    return p;
}
void* NewWithLabel(size_t size, MemLabel label, bool, size_t alignment, const char* file, int line)
{ return AllocateWithLabel(size, alignment, label, 0, file, line); }
void* ReallocateWithLabel(void* ptr, size_t size, size_t alignment, MemLabel label, int options, const char* file, int line)
{
    void* n = AllocateWithLabel(size, alignment, label, options, file, line);
    if (ptr && n) { size_t old = malloc_usable_size(ptr); memcpy(n, ptr, old < size ? old : size); free(ptr); }
    return n;
}
void FreeWithLabel(void* ptr, MemLabel) { free(ptr); }
void DeleteWithLabel(void* ptr, MemLabel) { free(ptr); }
#include "Runtime/Memory/MemoryManager.h"
void MemoryManager::CreateThreadTempAllocator(size_t) {}
void MemoryManager::ThreadCleanup() {}
void MemoryManager::FrameMaintenance(bool) {}
MemoryManager& GetMemoryManager() { static MemoryManager m; return m; }
void InitializeMainThreadAllocator() {}
void CleanupMainThreadAllocators() {}
