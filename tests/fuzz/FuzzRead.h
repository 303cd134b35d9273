#pragma once
// Reads fuzzed bytes through a binary read transfer over a private copy held in one memory
// block, so every read past the end is the reader's to catch.
#include <cstddef>
#include <cstdint>
#include <vector>
#include "Runtime/Serialize/BinaryReadTransfer.h"
#include "Runtime/Serialize/MemoryCacher.h"

template<class ReadFunction>
void ReadFuzzedBytes(const uint8_t* data, size_t size, ReadFunction&& read)
{
    std::vector<uint8_t> bytes(data, data + size);
    uint8_t* block = bytes.data();
    MemoryCacherReadBlocks cacher(&block, bytes.size(), bytes.size() + 1);
    BinaryReadTransfer transfer(0);
    transfer.GetCachedReader().InitRead(cacher, 0, bytes.size());
    read(transfer);
    transfer.GetCachedReader().End();
}
