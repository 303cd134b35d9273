#pragma once
// The labelled allocation entry points every engine allocation goes through, and the
// short forms engine code uses. Implemented by the memory manager (MemoryManager.cpp).
#include <cstddef>
#include <new>
#include <utility>
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Memory/StackAllocator.h"

// Option bit 0: the caller copes with failure; a failed request returns null silently.
enum AllocateOptions
{
    kAllocateOptionNone = 0,
    kAllocateOptionReturnNullIfOutOfMemory = 1,
};

void* NewWithLabel(size_t size, MemLabel label, bool ignored, size_t alignment, const char* file, int line);
void* ReallocateWithLabel(void* ptr, size_t size, size_t alignment, MemLabel label, int options, const char* file, int line);
void DeleteWithLabel(void* ptr, MemLabel label);

// Every allocation is at least 16-byte aligned; the manager raises smaller alignments.
enum { kDefaultMemoryAlignment = 16 };

// The manager's routing, for everything the inline paths below do not serve.
void* AllocateWithLabelRouted(size_t size, size_t alignment, MemLabel label, int options, const char* file, int line);
void FreeWithLabelRouted(void* ptr, MemLabel label);

class KyrelDefaultAllocator;
// The allocator of each label while the manager routes by label and that allocator is a
// KyrelDefaultAllocator (null otherwise): the heap labels are then served without the
// manager's routing or a virtual call. Written only where the manager's label table is.
extern KyrelDefaultAllocator* g_LabelHeapAllocators[kMemLabelCount];
void* AllocateFromHeapAllocator(KyrelDefaultAllocator* allocator, size_t size, size_t alignment);
// Frees the block when that allocator owns it; answers whether it did.
bool FreeToHeapAllocator(KyrelDefaultAllocator* allocator, void* ptr);

// Temporary memory is a pointer bump on the calling thread's stack and its most recent block
// a pop, so both are done here at the call site; anything else (other labels, a thread
// without a stack, a full stack, a block freed out of order) takes the routed path.
inline void* AllocateWithLabel(size_t size, size_t alignment, MemLabel label, int options, const char* file, int line)
{
    if (label == kMemTempAlloc && alignment <= size_t(kDefaultMemoryAlignment))
    {
        if (void* ptr = g_ThreadTempCursor.Push(size))
            return ptr;
    }
    else if (unsigned(label) < unsigned(kMemLabelCount) && alignment <= size_t(kDefaultMemoryAlignment))
    {
        // A failure is retried by the routed path, which reports it.
        if (KyrelDefaultAllocator* heap = g_LabelHeapAllocators[label])
        {
            if (void* ptr = AllocateFromHeapAllocator(heap, size, kDefaultMemoryAlignment))
                return ptr;
        }
    }
    return AllocateWithLabelRouted(size, alignment, label, options, file, line);
}

inline void FreeWithLabel(void* ptr, MemLabel label)
{
    if (label == kMemTempAlloc)
    {
        if (g_ThreadTempCursor.TryPop(ptr))
            return;
    }
    else if (unsigned(label) < unsigned(kMemLabelCount))
    {
        // A block the label's allocator does not own is found by the routed path.
        KyrelDefaultAllocator* heap = g_LabelHeapAllocators[label];
        if (heap != nullptr && FreeToHeapAllocator(heap, ptr))
            return;
    }
    if (ptr != nullptr)
        FreeWithLabelRouted(ptr, label);
}

#define KYREL_MALLOC(label, size) AllocateWithLabel((size), kDefaultMemoryAlignment, (label), 0, "", __LINE__)
#define KYREL_MALLOC_ALIGNED(label, size, align) AllocateWithLabel((size), (align), (label), 0, "", __LINE__)
#define KYREL_MALLOC_NULL(label, size) AllocateWithLabel((size), kDefaultMemoryAlignment, (label), kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__)
#define KYREL_REALLOC(label, ptr, size) ReallocateWithLabel((ptr), (size), kDefaultMemoryAlignment, (label), 0, "", __LINE__)
#define KYREL_REALLOC_ALIGNED(label, ptr, size, align) ReallocateWithLabel((ptr), (size), (align), (label), 0, "", __LINE__)
#define KYREL_FREE(label, ptr) FreeWithLabel((ptr), (label))

// Object construction under a label: KYREL_NEW(Type, label)(constructor args...).
#define KYREL_NEW(type, label) new (NewWithLabel(sizeof(type), (label), true, alignof(type), "", __LINE__)) type

template<typename T>
inline void KyrelDeleteWithLabel(T* object, MemLabel label)
{
    if (object == nullptr)
        return;
    object->~T();
    FreeWithLabel(const_cast<void*>(static_cast<const void*>(object)), label);
}
#define KYREL_DELETE(ptr, label) do { KyrelDeleteWithLabel((ptr), (label)); (ptr) = nullptr; } while (0)
