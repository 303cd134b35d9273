#pragma once
// A standard-library allocator that allocates under a fixed memory label, so standard
// containers and the engine strings are counted under the label they belong to.
#include <cstddef>
#include <string>
#include <vector>
#include "Runtime/Memory/MemoryMacros.h"

template<typename T, MemLabel Label = kMemSTL, size_t Align = kDefaultMemoryAlignment>
class STLAllocator
{
public:
    using value_type = T;
    // The older member types, which some containers (the dense hash map) still ask for.
    using pointer = T*;
    using const_pointer = const T*;
    using reference = T&;
    using const_reference = const T&;
    using size_type = size_t;
    using difference_type = ptrdiff_t;
    template<typename U> struct rebind { using other = STLAllocator<U, Label, Align>; };

    STLAllocator() noexcept = default;
    template<typename U> STLAllocator(const STLAllocator<U, Label, Align>&) noexcept {}

    T* allocate(size_t n)
    {
        void* p = AllocateWithLabel(n * sizeof(T), Align > alignof(T) ? Align : alignof(T), Label, 0, "", __LINE__);
        if (p == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) noexcept { FreeWithLabel(p, Label); }
    size_type max_size() const noexcept { return size_type(-1) / sizeof(T); }

    template<typename U> bool operator==(const STLAllocator<U, Label, Align>&) const noexcept { return true; }
    template<typename U> bool operator!=(const STLAllocator<U, Label, Align>&) const noexcept { return false; }
};

// The engine's string (label String) and the temporary string whose storage comes from the
// calling thread's stack allocator (label TempAlloc; free it on the thread that made it).
using EngineString = std::basic_string<char, std::char_traits<char>, STLAllocator<char, kMemString>>;
using TempString = std::basic_string<char, std::char_traits<char>, STLAllocator<char, kMemTempAlloc>>;

template<typename T, MemLabel Label = kMemSTL>
using EngineVector = std::vector<T, STLAllocator<T, Label>>;
