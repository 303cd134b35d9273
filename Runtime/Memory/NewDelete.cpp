// The global operator new and delete: everything C++ allocates goes under label NewDelete
// with alignment 16 (or the type's, when larger). The throwing forms throw std::bad_alloc
// after the out-of-memory report instead of handing back null, which callers of a throwing
// new never check; only the nothrow forms give null.
#include <cstddef>
#include <new>
#include "Runtime/Memory/MemoryManager.h"

// Left out when a sanitizer that interposes the allocator brings its own (KYREL_NO_GLOBAL_NEW,
// set by the build option KYREL_REPLACE_GLOBAL_NEW=OFF): two definitions would clash at link.
#if !(defined(KYREL_NO_GLOBAL_NEW) && KYREL_NO_GLOBAL_NEW)

static void* AllocateForNew(size_t size, size_t alignment, const char* site)
{
    return GetMemoryManager().LabelAllocate(size, alignment, kMemNewDelete, kAllocateOptionNone, site, 0);
}

static void* AllocateForThrowingNew(size_t size, size_t alignment, const char* site)
{
    void* ptr = AllocateForNew(size == 0 ? 4 : size, alignment, site);
    if (ptr == nullptr)
        throw std::bad_alloc();
    return ptr;
}

static void FreeForDelete(void* ptr)
{
    if (ptr != nullptr)
        GetMemoryManager().LabelFree(ptr, kMemNewDelete);
}

void* operator new(size_t size) { return AllocateForThrowingNew(size, 16, "Overloaded New"); }
void* operator new[](size_t size) { return AllocateForThrowingNew(size, 16, "Overloaded New[]"); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return AllocateForNew(size, 16, "Overloaded New"); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return AllocateForNew(size, 16, "Overloaded New[]"); }

void* operator new(size_t size, std::align_val_t alignment)
{
    return AllocateForThrowingNew(size, size_t(alignment), "Overloaded New");
}
void* operator new[](size_t size, std::align_val_t alignment)
{
    return AllocateForThrowingNew(size, size_t(alignment), "Overloaded New[]");
}
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return AllocateForNew(size, size_t(alignment), "Overloaded New");
}
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return AllocateForNew(size, size_t(alignment), "Overloaded New[]");
}

void operator delete(void* ptr) noexcept { FreeForDelete(ptr); }
void operator delete[](void* ptr) noexcept { FreeForDelete(ptr); }
void operator delete(void* ptr, const std::nothrow_t&) noexcept { FreeForDelete(ptr); }
void operator delete[](void* ptr, const std::nothrow_t&) noexcept { FreeForDelete(ptr); }
void operator delete(void* ptr, size_t) noexcept { FreeForDelete(ptr); }
void operator delete[](void* ptr, size_t) noexcept { FreeForDelete(ptr); }
void operator delete(void* ptr, std::align_val_t) noexcept { FreeForDelete(ptr); }
void operator delete[](void* ptr, std::align_val_t) noexcept { FreeForDelete(ptr); }
void operator delete(void* ptr, size_t, std::align_val_t) noexcept { FreeForDelete(ptr); }
void operator delete[](void* ptr, size_t, std::align_val_t) noexcept { FreeForDelete(ptr); }
void operator delete(void* ptr, std::align_val_t, const std::nothrow_t&) noexcept { FreeForDelete(ptr); }
void operator delete[](void* ptr, std::align_val_t, const std::nothrow_t&) noexcept { FreeForDelete(ptr); }

#endif
