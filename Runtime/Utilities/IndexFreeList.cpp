/*
 * Keeps the free indices as a linked list inside the array itself, with m_FirstFree as its head:
 * Free pushes there and Allocate pops.
 */
#include "Runtime/Utilities/IndexFreeList.h"
#include <cstdio>
#include "Runtime/Log/LogAssert.h"

IndexFreeList::IndexFreeList()
    : m_Next(kMemDynamicArray), m_FirstFree(1)
{
    m_Next.push_back(2);
}

uint32_t IndexFreeList::Allocate()
{
    uint32_t index = m_FirstFree;
    // No released index is left, so the array grows. The first call finds index 1 and size 1,
    // pushes 2 and returns 1.
    if (index == m_Next.size())
        m_Next.push_back(index + 1);
    m_FirstFree = m_Next[index];
    return index;
}

void IndexFreeList::Free(uint32_t index)
{
    if (index == 0 || index >= m_Next.size())
    {
        char message[96];
        snprintf(message, sizeof(message), "IndexFreeList::Free: index %u was never handed out", index);
        ErrorString(message);
        return;
    }
    m_Next[index] = m_FirstFree;
    m_FirstFree = index;
}
