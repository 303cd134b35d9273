#pragma once
// The block sources under CachedReader and CachedWriter. A reader source hands out blocks
// of one stream (a file on disk, or memory) on request; a writer source makes room for
// blocks as the writer advances. Locks are counted, so a source may keep or drop blocks
// only while nobody holds them. Block sizes are multiples of 4 (alignment of the stream
// is counted from block starts) and at least 8 (the widest number read in one piece).
#include <cstddef>
#include <cstdint>

class CacheReaderBase
{
public:
    virtual ~CacheReaderBase() {}

    // Copies size bytes at the stream position without going through the cache.
    virtual void DirectRead(void* destination, size_t position, size_t size) = 0;
    // Makes block index available; begin is its first byte and end the end of its valid
    // bytes (end == begin for a block that lies past the end of the stream).
    virtual void LockCacheBlock(int blockIndex, const uint8_t** begin, const uint8_t** end) = 0;
    virtual void UnlockCacheBlock(int blockIndex) = 0;
    virtual size_t GetCacheSize() const = 0;
    // The stream's name, for messages.
    virtual const char* GetPathName() const = 0;
    virtual size_t GetFileLength() const = 0;
    // The stream when it lies in one piece in memory; sources without one report and give null.
    virtual const void* GetAddressOfMemory() const;
};

class CacheWriterBase
{
public:
    virtual ~CacheWriterBase() {}

    // The stream's final length is size.
    virtual bool CompleteWriting(size_t size) = 0;
    // Makes room for block index; [begin, end) is the whole block.
    virtual void LockCacheBlock(int blockIndex, uint8_t** begin, uint8_t** end) = 0;
    virtual void UnlockCacheBlock(int blockIndex) = 0;
    virtual size_t GetCacheSize() const = 0;
    virtual const char* GetPathName() const = 0;
    virtual size_t GetFileLength() const = 0;
    virtual const void* GetAddressOfMemory() const;
};

// Copies [position, position + size) of any reader source through its blocks.
void ReadFileCache(CacheReaderBase& reader, void* destination, size_t position, size_t size);
