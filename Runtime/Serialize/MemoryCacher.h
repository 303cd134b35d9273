#pragma once
// Block sources over memory: MemoryCacherReadBlocks serves a stream that already lies in
// memory as consecutive equal blocks; MemoryCacherWrite grows a byte array as a writer
// advances (in-memory serialization and the serialized-file writer of the tools).
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Serialize/CacheReaderBase.h"

class MemoryCacherReadBlocks : public CacheReaderBase
{
public:
    // blocks: the stream's pieces in order, every one but the last blockSize bytes long;
    // the caller keeps them alive.
    MemoryCacherReadBlocks(uint8_t* const* blocks, size_t totalLength, size_t blockSize);

    void DirectRead(void* destination, size_t position, size_t size) override;
    void LockCacheBlock(int blockIndex, const uint8_t** begin, const uint8_t** end) override;
    void UnlockCacheBlock(int) override {}
    size_t GetCacheSize() const override { return m_BlockSize; }
    const char* GetPathName() const override { return "none"; }
    size_t GetFileLength() const override { return m_TotalLength; }
    const void* GetAddressOfMemory() const override;

private:
    uint8_t* const* m_Blocks;
    size_t m_TotalLength;
    size_t m_BlockSize;
};

class MemoryCacherWrite : public CacheWriterBase
{
public:
    enum { kDefaultBlockSize = 256 };

    // The array is the caller's; while writing it always ends on a block boundary.
    explicit MemoryCacherWrite(DynamicArray<uint8_t>& array, size_t blockSize = kDefaultBlockSize);

    // The array's size becomes size, and owned storage shrinks to exactly that.
    bool CompleteWriting(size_t size) override;
    void LockCacheBlock(int blockIndex, uint8_t** begin, uint8_t** end) override;
    void UnlockCacheBlock(int) override {}
    size_t GetCacheSize() const override { return m_BlockSize; }
    const char* GetPathName() const override { return "MemoryStream"; }
    size_t GetFileLength() const override { return m_Array.size(); }

private:
    DynamicArray<uint8_t>& m_Array;
    size_t m_BlockSize;
};
