/*
 * Lets a test compare constants by their bytes and by their described layout. What WriteRecord
 * returns can be passed to ReadRecord, or checked word by word with ReadWord. DescribeRecord fills
 * the tree that FindTypeTreeNode then walks.
 */
#pragma once
// The animator suites' streams of runtime constants: a record written through the binary
// backend, read back into an allocator, and its type tree; a path lookup in that tree.
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/Animator/ChainedAllocator.h"
#include "Runtime/Serialize/BinaryReadTransfer.h"
#include "Runtime/Serialize/BinaryWriteTransfer.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"

template<class T>
std::vector<uint8_t> WriteRecord(T& record, const char* name, stridex::memory::Allocator* allocator = nullptr)
{
    DynamicArray<uint8_t> bytes(kMemTempAlloc);
    MemoryCacherWrite cacher(bytes);
    BinaryWriteTransfer transfer(0);
    transfer.SetUserData(allocator);
    transfer.GetCachedWriter().InitWrite(cacher);
    transfer.Transfer(record, name);
    transfer.GetCachedWriter().CompleteWriting();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

template<class T>
void ReadRecord(const std::vector<uint8_t>& source, T& record, const char* name, stridex::memory::Allocator& allocator)
{
    // The cacher takes pointers to writable blocks, so it gets a copy and the caller's bytes stay
    // const.
    std::vector<uint8_t> bytes = source;
    uint8_t* block = bytes.data();
    // A block one byte larger than the stream keeps everything in a single block, and its size
    // above zero even for an empty source.
    MemoryCacherReadBlocks cacher(&block, bytes.size(), bytes.size() + 1);
    BinaryReadTransfer transfer(0);
    transfer.SetUserData(static_cast<stridex::memory::Allocator*>(&allocator));
    transfer.GetCachedReader().InitRead(cacher, 0, bytes.size());
    transfer.Transfer(record, name);
    transfer.GetCachedReader().End();
}

template<class T>
void DescribeRecord(T& record, const char* name, TypeTree& tree)
{
    TypeTreeBuilder builder(tree, 0, &record, int32_t(sizeof(T)));
    builder.Transfer(record, name);
}

// The node at a "/"-separated path of child names below tree, or null.
inline const TypeTree* FindTypeTreeNode(const TypeTree& tree, const std::string& path)
{
    const TypeTree* node = &tree;
    size_t begin = 0;
    while (node != nullptr && begin <= path.size())
    {
        // The last name has no separator and ends with the path: for "ab/cd" end is 2, then 5, and
        // begin = 6 stops the loop. A trailing "/" asks for a child with an empty name.
        const size_t end = std::min(path.find('/', begin), path.size());
        const std::string name = path.substr(begin, end - begin);
        const TypeTree* found = nullptr;
        for (const TypeTree& child : node->m_Children)
            if (name == child.m_Name.c_str())
            {
                found = &child;
                break;
            }
        node = found;
        begin = end + 1;
    }
    return node;
}

// Little-endian: the bytes 00 00 80 3F give 0x3F800000. The caller makes sure that four bytes
// exist at offset.
inline uint32_t ReadWord(const std::vector<uint8_t>& bytes, size_t offset)
{
    uint32_t word = 0;
    for (int i = 3; i >= 0; --i)
        word = word << 8 | bytes[offset + size_t(i)];
    return word;
}
