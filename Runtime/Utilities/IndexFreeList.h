#pragma once
// Hands out small integer identifiers (1, 2, 3, ...) and reuses released ones, last released
// first. While index i is free, entry i holds the next free index; entry 0 is never handed out.
// No lock: one thread uses a list.
#include <cstdint>
#include "Runtime/Memory/DynamicArray.h"

class IndexFreeList
{
public:
    IndexFreeList();

    uint32_t Allocate();
    // Returns an index handed out by Allocate. An index the list never handed out is refused
    // with an error (it would write outside the list).
    void Free(uint32_t index);

private:
    DynamicArray<uint32_t> m_Next;
    uint32_t m_FirstFree;
};
