/*
 * Copies a byte range of a stream by locking its blocks one at a time, and supplies the defaults
 * for sources that have no single memory address. ReadFileCache first zeroes whatever lies past
 * the stream's end, then holds each block's lock just while it copies from it.
 */
#include "Runtime/Serialize/CacheReaderBase.h"
#include <cstring>
#include "Runtime/Log/LogAssert.h"

const void* CacheReaderBase::GetAddressOfMemory() const
{
    ErrorString("GetAddressOfMemory called on CacheReaderBase which does not support it");
    return nullptr;
}

const void* CacheWriterBase::GetAddressOfMemory() const
{
    ErrorString("GetAddressOfMemory called on CacheWriterBase which does not support it");
    return nullptr;
}

void ReadFileCache(CacheReaderBase& reader, void* destination, size_t position, size_t size)
{
    if (size == 0)
        return;
    uint8_t* output = static_cast<uint8_t*>(destination);
    size_t blockSize = reader.GetCacheSize();
    size_t end = position + size;
    // Bytes past the end of the stream read as zeros.
    size_t length = reader.GetFileLength();
    // With position 10, size 10 and a stream of 15 bytes, available is 15: output bytes 5 to 9 are
    // zeroed and the loop copies the first 5.
    size_t available = end < length ? end : length;
    if (available < end)
        memset(output + (available > position ? available - position : 0), 0, end - (available > position ? available : position));
    if (available <= position)
        return;

    // The last block comes from available - 1, so a range ending exactly on a block boundary does
    // not lock the block after it.
    for (size_t block = position / blockSize; block <= (available - 1) / blockSize; block++)
    {
        const uint8_t* begin = nullptr;
        const uint8_t* valid = nullptr;
        reader.LockCacheBlock(int(block), &begin, &valid);
        size_t blockStart = block * blockSize;
        size_t from = position > blockStart ? position : blockStart;
        size_t to = blockStart + size_t(valid - begin);
        if (to > available)
            to = available;
        if (to > from)
            memcpy(output + (from - position), begin + (from - blockStart), to - from);
        reader.UnlockCacheBlock(int(block));
    }
}
