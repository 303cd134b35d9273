#pragma once
// The labelled allocation entry points every engine allocation goes through, and the
// short forms engine code uses. Implemented by the memory manager (MemoryManager.cpp).
#include <cstddef>
#include <new>
#include <utility>
#include "Runtime/Memory/MemoryLabels.h"

// Option bit 0: the caller copes with failure; a failed request returns null silently.
enum AllocateOptions
{
    kAllocateOptionNone = 0,
    kAllocateOptionReturnNullIfOutOfMemory = 1,
};

void* AllocateWithLabel(size_t size, size_t alignment, MemLabel label, int options, const char* file, int line);
void* NewWithLabel(size_t size, MemLabel label, bool ignored, size_t alignment, const char* file, int line);
void* ReallocateWithLabel(void* ptr, size_t size, size_t alignment, MemLabel label, int options, const char* file, int line);
void FreeWithLabel(void* ptr, MemLabel label);
void DeleteWithLabel(void* ptr, MemLabel label);

// Every allocation is at least 16-byte aligned; the manager raises smaller alignments.
enum { kDefaultMemoryAlignment = 16 };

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
