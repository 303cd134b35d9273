#pragma once
// A bump allocator for short-lived data: memory comes from large blocks kept in a list, nothing
// is freed one by one, and Clear lets everything go at once. One thread at a time.
#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"

class BlockMemoryList
{
public:
    BlockMemoryList(size_t blockSize, MemLabel label) : m_BlockSize(blockSize), m_Label(label) {}
    ~BlockMemoryList() { Clear(true); }
    BlockMemoryList(const BlockMemoryList&) = delete;
    BlockMemoryList& operator=(const BlockMemoryList&) = delete;

    // alignment is a power of two; the memory stays valid until the next Clear.
    void* Allocate(size_t size, size_t alignment = 16);
    // Frees every block (freeAll) or every block but the first, which is rewound.
    void Clear(bool freeAll);

    size_t GetBlockCount() const;
    // The capacity of block i in list order (0 past the end).
    size_t GetBlockCapacity(size_t i) const;

private:
    struct Node
    {
        Node* prev;
        Node* next;
        uint8_t* start;
        uint8_t* position;
        size_t capacity;
        MemLabel label;
    };
    Node* AppendBlock(size_t capacity);

    Node* m_First = nullptr;
    Node* m_Last = nullptr;
    size_t m_BlockSize;
    MemLabel m_Label;
};
