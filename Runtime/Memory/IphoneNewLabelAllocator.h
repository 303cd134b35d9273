#pragma once
// Plain system allocation for the global operator new and delete. Keeps no counters.
#include "Runtime/Memory/BaseAllocator.h"

class IphoneNewLabelAllocator : public BaseAllocator
{
public:
    explicit IphoneNewLabelAllocator(const char* name = "IOS new_delete");

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* ptr, size_t size, size_t alignment) override;
    void Deallocate(void* ptr) override;
    bool Contains(const void* ptr) override;
    size_t GetBlockSize(const void* ptr) override;
    bool TryDeallocate(void* ptr) override;
};
