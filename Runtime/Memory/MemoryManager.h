#pragma once
// The process-wide memory manager: routes each labelled request to its allocator.
// (The memory area owns this header; the declarations below are the contract other areas use.)
//
// It exists before main: the first allocation creates it in a static arena, and until the
// main thread's temporary allocator is created every request is served by the fallback
// heap. Routing data is written only on the main thread, at set-up (before other engine
// threads exist) and at its clean-up (after they have ended), so the manager takes no lock.
#include <cstddef>
#include <cstdint>
#include <pthread.h>
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Threads/Mutex.h"

class BaseAllocator;
struct ExternalAllocationRegistry;

class MemoryManager
{
public:
    enum { kMaxAllocators = 16 };

    MemoryManager();

    void* LabelAllocate(size_t size, size_t alignment, MemLabel label, int options, const char* file, int line);
    void* LabelReallocate(void* ptr, size_t size, size_t alignment, MemLabel label, int options, const char* file, int line);
    void LabelFree(void* ptr, MemLabel label);
    // Frees a block whose label is unknown, through the allocator that owns it.
    void FreeByOwner(void* ptr);

    // The allocator of a built-in label; null for any other value.
    BaseAllocator* GetAllocatorForLabel(MemLabel label) const
    {
        return label >= 0 && label < kMemLabelCount ? m_LabelTable[label] : nullptr;
    }
    BaseAllocator* GetAllocatorContaining(const void* ptr);

    void SetUpMainAllocators();
    // Gives the calling thread its temporary stack allocator (size 0: the default). The
    // first call sets up the main allocators and makes the calling thread the main thread.
    void CreateThreadTempAllocator(size_t size);
    // Resizes the calling thread's stack; refused while the thread holds temporary memory.
    void SetThreadTempAllocatorSize(size_t size);
    // Releases the calling thread's allocators; on the main thread also tears routing down.
    void ThreadCleanup();
    void FrameMaintenance(bool cleanup);

    // Memory owned by something outside the allocators (graphics buffers and textures).
    void RegisterExternalAllocation(const void* key, size_t size, const void* owner, const char* file, int line);
    void UnregisterExternalAllocation(const void* key, const char* file, int line);
    size_t GetExternalAllocationCount();

    // Called by the unused-asset collector around its scan of the managed heap.
    static void BeforeManagedLivenessScan() {}
    static void AfterManagedLivenessScan() {}

    void ReportOutOfMemory(size_t size, size_t alignment, MemLabel label, int line, const char* file);
    void AppendMemoryOverview(TempString& text);

    bool IsActive() const { return m_Active; }
    bool AreAllocatorsSetUp() const { return m_AllocatorsSetUp; }
    bool IsMainThread() const;
    int GetAllocatorCount() const { return m_AllocatorCount; }
    BaseAllocator* GetAllocator(int index) const { return index >= 0 && index < m_AllocatorCount ? m_Allocators[index] : nullptr; }
    BaseAllocator* GetFallbackAllocator() const { return m_FallbackAllocator; }
    BaseAllocator* GetTempAllocator() const { return m_TempAllocator; }

private:
    void ThreadCleanupLocked();
    void AddAllocator(BaseAllocator* allocator);
    void PointAllLabelsAt(BaseAllocator* allocator);
    __attribute__((noinline)) void* LabelAllocateRouted(size_t size, size_t alignment, MemLabel label, int options, const char* file, int line);
    __attribute__((noinline)) void LabelFreeRouted(void* ptr, MemLabel label);
    BaseAllocator* AllocatorForRequest(MemLabel& label);
    void* AllocateForLabel(size_t size, size_t alignment, MemLabel label, int options, const char* file, int line);

    int m_AllocatorCount;
    bool m_AllocatorsSetUp;
    bool m_Active;
    bool m_HasMainThread;
    BaseAllocator* m_TempAllocator; // a TLSAllocator (a counting allocator in the plain-malloc build)
    BaseAllocator* m_FallbackAllocator;
    BaseAllocator* m_Allocators[kMaxAllocators];
    BaseAllocator* m_LabelTable[kMemLabelCount];
    pthread_t m_MainThread;
    Mutex m_ExternalMutex;
    ExternalAllocationRegistry* m_ExternalAllocations;
};

MemoryManager& GetMemoryManager();

void InitializeMainThreadAllocator();
void CleanupMainThreadAllocators();

// Whether the caller is the thread that set up the main allocators.
bool IsMemoryManagerMainThread();
