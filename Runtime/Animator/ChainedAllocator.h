#pragma once
// An allocator that hands out memory from a chain of blocks and frees only all at once: the
// runtime records of clips, avatars, controllers and animators are built inside one, their
// arrays beside them, and dropped together by Reset. Not locked: one thread at a time.
#include <cstddef>
#include <cstdint>

namespace stridex
{
namespace memory
{
// What the runtime's record builders allocate through.
class Allocator
{
public:
    virtual ~Allocator() {}
    // size bytes aligned to alignment (a power of two). A bump allocator keeps its free window
    // here, so the common case is a pointer increment without a virtual call.
    [[gnu::always_inline]] void* Allocate(size_t size, size_t alignment)
    {
        const uintptr_t end = reinterpret_cast<uintptr_t>(m_End);
        const uintptr_t aligned = (reinterpret_cast<uintptr_t>(m_Current) + alignment - 1) & ~uintptr_t(alignment - 1);
        if (m_Current == nullptr || aligned > end || size > end - aligned)
            return AllocateSlow(size, alignment);
        m_Current = reinterpret_cast<uint8_t*>(aligned + size);
        return reinterpret_cast<void*>(aligned);
    }
    virtual void Deallocate(void* pointer) = 0;

    // For a caller that makes many small allocations in a row (the constants' reader): the free
    // window, which it bumps itself as Allocate does and hands back with SetWindowCurrent
    // before anything else allocates; it asks Allocate for whatever the window does not hold.
    uint8_t* GetWindowCurrent() const { return m_Current; }
    uint8_t* GetWindowEnd() const { return m_End; }
    void SetWindowCurrent(uint8_t* current) { m_Current = current; }

protected:
    // Every request the window does not hold (all of them while it is empty).
    virtual void* AllocateSlow(size_t size, size_t alignment) = 0;

    uint8_t* m_Current = nullptr; // the free window, [m_Current, m_End)
    uint8_t* m_End = nullptr;
};

class ChainedAllocator : public Allocator
{
public:
    explicit ChainedAllocator(size_t blockSize) : m_BlockSize(blockSize) {}
    ~ChainedAllocator() override { Reset(); }
    ChainedAllocator(const ChainedAllocator&) = delete;
    ChainedAllocator& operator=(const ChainedAllocator&) = delete;

    // Objects are never freed one by one.
    void Deallocate(void*) override {}

    // Starts the free space at a new block with room for n bytes: exactly n when the chain is
    // empty, at least the block size otherwise. Nothing for 0.
    void Reserve(size_t n);
    // Frees every block.
    void Reset();

    size_t GetBlockSize() const { return m_BlockSize; }
    // For tests and memory reports: the blocks' capacities, head first, and the next free address.
    size_t GetBlockCount() const;
    size_t GetBlockCapacity(size_t index) const;
    const uint8_t* GetCurrent() const { return m_Current; }
    const uint8_t* GetTailStart() const;
    const uint8_t* GetHeadStart() const { return m_Head != nullptr ? m_Head->start : nullptr; }

private:
    struct Block
    {
        Block* next;
        uint8_t* start;
        size_t capacity;
    };
    // Allocate hands out the tail block's rest; this adds a block at the tail when the rest
    // does not hold size bytes at the alignment (the rest is abandoned).
    void* AllocateSlow(size_t size, size_t alignment) override;
    bool AddBlock(size_t capacity);

    size_t m_BlockSize;
    Block* m_Head = nullptr;
    Block* m_Tail = nullptr;
};
} // namespace memory
} // namespace stridex
