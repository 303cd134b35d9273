#pragma once
// A writer source that keeps the stream in separate fixed-size blocks. The blocks never
// move once made, so a reader (MemoryCacherReadBlocks over GetBlocks()) can work on them in
// place, and one writer can be reused for stream after stream: completing a stream trims the
// block list to the length written and keeps the rest for the next one. Cloning copies
// every object through one of these.
#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Serialize/CacheReaderBase.h"

class BlockMemoryCacheWriter : public CacheWriterBase
{
public:
    enum { kBlockSize = 256 };

    // The blocks are allocated under label; the block list itself under File.
    explicit BlockMemoryCacheWriter(MemLabel label);
    ~BlockMemoryCacheWriter() override;
    BlockMemoryCacheWriter(const BlockMemoryCacheWriter&) = delete;
    BlockMemoryCacheWriter& operator=(const BlockMemoryCacheWriter&) = delete;

    // Stores the length and keeps (length / kBlockSize) + 1 blocks.
    bool CompleteWriting(size_t length) override;
    // Makes blocks up to blockIndex as needed; [begin, end) is the whole block.
    void LockCacheBlock(int blockIndex, uint8_t** begin, uint8_t** end) override;
    void UnlockCacheBlock(int blockIndex) override;
    size_t GetCacheSize() const override { return kBlockSize; }
    const char* GetPathName() const override { return "MemoryStream"; }
    size_t GetFileLength() const override { return m_Length; }
    // GetAddressOfMemory stays the base's: the stream is not one piece of memory.

    // The blocks in stream order (null when there are none), for a reader over them.
    uint8_t* const* GetBlocks() const { return m_Blocks.empty() ? nullptr : m_Blocks.data(); }
    size_t GetBlockCount() const { return m_Blocks.size(); }
    int GetLockCount() const { return m_LockCount; }
    MemLabel GetLabel() const { return m_Label; }

private:
    size_t m_Length;
    int m_LockCount;
    MemLabel m_Label;
    DynamicArray<uint8_t*> m_Blocks;
};
