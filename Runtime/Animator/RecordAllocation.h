#pragma once
// How the runtime's create and destroy functions take their records and arrays from an
// allocator: a record default-constructed at its alignment, an array of count default elements
// (null for count 0 or when the allocator has nothing), and its release.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include "Runtime/Animator/ChainedAllocator.h"
#include "Runtime/Serialize/OffsetPtr.h"

namespace stridex
{
namespace memory
{
template<class T>
T* NewRecord(Allocator& allocator, size_t alignment)
{
    return new (allocator.Allocate(sizeof(T), alignment)) T();
}

template<class T>
T* NewArray(Allocator& allocator, uint32_t count, size_t alignment)
{
    if (count == 0)
        return nullptr;
    T* elements = static_cast<T*>(allocator.Allocate(size_t(count) * sizeof(T), alignment));
    if (elements != nullptr)
        for (uint32_t i = 0; i < count; ++i)
            new (elements + i) T();
    return elements;
}

// count zero-filled elements of a plain type, or null for count 0.
template<class T>
T* NewZeroedArray(Allocator& allocator, uint32_t count, size_t alignment)
{
    if (count == 0)
        return nullptr;
    void* memory = allocator.Allocate(sizeof(T) * count, alignment);
    if (memory != nullptr)
        std::memset(memory, 0, sizeof(T) * count);
    return static_cast<T*>(memory);
}

inline void Release(Allocator& allocator, void* pointer)
{
    if (pointer != nullptr)
        allocator.Deallocate(pointer);
}

template<class T>
void ReleaseArray(Allocator& allocator, const OffsetPtr<T>& data)
{
    if (!data.IsNull())
        allocator.Deallocate(data.Get());
}
} // namespace memory
} // namespace stridex
