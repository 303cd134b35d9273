#pragma once
// A reader source over a file on disk that keeps a few blocks of it in memory. Blocks stay
// cached between object reads, so consecutive objects of one file share them; when more
// blocks than the largest count are cached, the least recently used unlocked one goes.
// Blocks are filled from a read-ahead window of the file, so walking a file block by block
// makes one system call per window rather than one or two per block.
#include <map>
#include <string_view>
#include "Runtime/Files/File.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Serialize/CacheReaderBase.h"

class FileCacherRead : public CacheReaderBase
{
public:
    // A file that cannot be opened is reported; the cacher stays usable and its length is
    // what the file system reported (0 for a missing file).
    FileCacherRead(std::string_view path, size_t blockSize, int largestBlockCount);
    ~FileCacherRead() override;
    FileCacherRead(const FileCacherRead&) = delete;
    FileCacherRead& operator=(const FileCacherRead&) = delete;

    void DirectRead(void* destination, size_t position, size_t size) override;
    void LockCacheBlock(int blockIndex, const uint8_t** begin, const uint8_t** end) override;
    void UnlockCacheBlock(int blockIndex) override;
    size_t GetCacheSize() const override { return m_BlockSize; }
    const char* GetPathName() const override { return m_Path.c_str(); }
    size_t GetFileLength() const override { return m_FileLength; }

    // For inspection: how many blocks are cached, and whether one is.
    int GetCachedBlockCount() const { return int(m_Blocks.size()); }
    bool IsBlockCached(int blockIndex) const { return m_Blocks.find(blockIndex) != m_Blocks.end(); }

private:
    struct CacheBlock
    {
        uint8_t* data;
        int blockIndex;
        int lockCount;
        uint32_t lastUse;
    };
    typedef std::map<int, CacheBlock, std::less<int>, STLAllocator<std::pair<const int, CacheBlock>, kMemFile>> BlockMap;

    size_t ValidBytesInBlock(int blockIndex) const;
    void EvictOneBlock();
    // Copies size bytes at position (inside the file) through the read-ahead window; returns
    // how many the file had.
    size_t ReadThroughWindow(size_t position, uint8_t* destination, size_t size);

    BlockMap m_Blocks;
    size_t m_BlockSize;
    int m_LargestBlockCount;
    size_t m_FileLength;
    uint32_t m_UseCounter;
    EngineString m_Path;
    File m_File;
    uint8_t* m_Window; // allocated at the first block read
    size_t m_WindowCapacity;
    size_t m_WindowStart;
    size_t m_WindowValid;
};
