/*
 * Serves requests by moving a position forward through the last block of a linked list and
 * appending a block when the request does not fit. Earlier blocks are not searched again, so their
 * leftover room stays unused until Clear.
 */
#include "Runtime/Utilities/BlockMemoryList.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
constexpr size_t kBlockAlignment = 16;

// Bytes to skip to reach the next multiple of alignment, a power of two. An address ending in 0x14
// with alignment 16 gives (16 - 4) & 15 = 12; an aligned one gives 16 & 15 = 0.
size_t Gap(const uint8_t* position, size_t alignment)
{
    uintptr_t p = reinterpret_cast<uintptr_t>(position);
    return (alignment - (p & (alignment - 1))) & (alignment - 1);
}
}  // namespace

BlockMemoryList::Node* BlockMemoryList::AppendBlock(size_t capacity)
{
    Node* node = static_cast<Node*>(KYREL_MALLOC_ALIGNED(kMemPoolAlloc, sizeof(Node), kBlockAlignment));
    node->start = static_cast<uint8_t*>(KYREL_MALLOC_ALIGNED(m_Label, capacity, kBlockAlignment));
    node->position = node->start;
    node->capacity = capacity;
    node->label = m_Label;
    node->prev = m_Last;
    node->next = nullptr;
    if (m_Last)
        m_Last->next = node;
    else
        m_First = node;
    m_Last = node;
    return node;
}

void* BlockMemoryList::Allocate(size_t size, size_t alignment)
{
    if (alignment == 0 || (alignment & (alignment - 1)) != 0)
        alignment = kBlockAlignment;
    if (m_Last)
    {
        size_t gap = Gap(m_Last->position, alignment);
        size_t room = size_t(m_Last->start + m_Last->capacity - m_Last->position);
        // The gap is checked first because room - gap is unsigned and would wrap.
        if (room >= gap && room - gap >= size)
        {
            uint8_t* result = m_Last->position + gap;
            m_Last->position = result + size;
            return result;
        }
    }
    // Blocks start 16-byte aligned; a larger alignment needs room to align within the block.
    size_t slack = alignment > kBlockAlignment ? alignment - kBlockAlignment : 0;
    // For size 100 and alignment 64 the slack is 48, so need is 148: a 16-byte aligned start is at
    // most 48 bytes short of a 64-byte boundary.
    size_t need = size + slack;
    Node* node = AppendBlock(need > m_BlockSize ? need : m_BlockSize);
    uint8_t* result = node->start + Gap(node->start, alignment);
    node->position = result + size;
    return result;
}

void BlockMemoryList::Clear(bool freeAll)
{
    Node* node = freeAll ? m_First : (m_First ? m_First->next : nullptr);
    while (node)
    {
        // Read before the node is freed.
        Node* next = node->next;
        // The block goes back under the label stored with it, the node under kMemPoolAlloc,
        // matching AppendBlock.
        KYREL_FREE(node->label, node->start);
        KYREL_FREE(kMemPoolAlloc, node);
        node = next;
    }
    if (freeAll || !m_First)
    {
        m_First = m_Last = nullptr;
        return;
    }
    m_First->next = nullptr;
    m_First->position = m_First->start;
    m_Last = m_First;
}

size_t BlockMemoryList::GetBlockCount() const
{
    size_t n = 0;
    for (Node* node = m_First; node; node = node->next)
        ++n;
    return n;
}

size_t BlockMemoryList::GetBlockCapacity(size_t i) const
{
    for (Node* node = m_First; node; node = node->next, --i)
        if (i == 0)
            return node->capacity;
    return 0;
}
