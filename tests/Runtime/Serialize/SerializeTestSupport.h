/*
 * Gives the serialization suites sample data and the plumbing to push it through the transfer
 * classes in memory. WriteField runs a value's Transfer method over a growing byte array, and
 * ReadField runs the same method over such bytes cut into blocks, so one field list drives both
 * directions and its order is the order in the stream. AllKinds gathers the smaller structures
 * into one large sample, which MakeFilledAllKinds fills. The block helpers hold raw pointers into
 * byte buffers, so a buffer must stay alive and keep its size while a reader uses it.
 */
#pragma once
// Test structures with field lists, fake references and memory streams shared by the
// serialization suites.
#include <gtest/gtest.h>
#include <cstdint>
#include <map>
#include <string>
#include <vector>
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Persistence/SerializedFile.h"
#include "Runtime/Serialize/TransferFunctions.h"

// Kept in a namespace of their own: other suites of this executable have test types too.
namespace SerializeTest
{
typedef DynamicArray<uint8_t> ByteArray;

inline ByteArray MakeBytes(std::initializer_list<int> values)
{
    ByteArray bytes;
    for (int v : values)
        bytes.push_back(uint8_t(v));
    return bytes;
}

inline std::vector<int> ToVector(const ByteArray& bytes)
{
    return std::vector<int>(bytes.begin(), bytes.end());
}

// Memory blocks of a serialized file, as LoadFileFromMemory takes them.
struct MemoryFile
{
    explicit MemoryFile(std::vector<uint8_t> fileBytes) : bytes(std::move(fileBytes))
    {
        // The pointers lead into this object's own bytes, so bytes must not grow after
        // construction. The last block may be shorter than the block size.
        for (size_t start = 0; start < bytes.size(); start += kSerializedFileMemoryBlockSize)
            blocks.push_back(bytes.data() + start);
    }
    std::vector<uint8_t> bytes;
    std::vector<uint8_t*> blocks;
};

// A stream in memory served as blocks of blockSize bytes (the table MemoryCacherReadBlocks
// expects), over bytes the caller keeps alive.
class BlockStream
{
public:
    BlockStream(const ByteArray& bytes, size_t blockSize)
        : m_Cacher(nullptr, 0, blockSize)
    {
        uint8_t* data = const_cast<uint8_t*>(bytes.data());
        // 600 bytes in blocks of 256 give pointers at 0, 256 and 512, the last block holding 88
        // bytes. Empty input gives an empty table.
        for (size_t start = 0; start < bytes.size(); start += blockSize)
            m_Blocks.push_back(data + start);
        // The table must be complete before the reader gets its address, so the reader built over
        // a null table in the initializer list is replaced here.
        m_Cacher = MemoryCacherReadBlocks(m_Blocks.data(), bytes.size(), blockSize);
    }
    MemoryCacherReadBlocks& Cacher() { return m_Cacher; }

private:
    std::vector<uint8_t*> m_Blocks;
    MemoryCacherReadBlocks m_Cacher;
};

// Writes one field (a structure or anything else the front takes) to a fresh byte array.
template<class T>
ByteArray WriteField(T& data, uint32_t flags = 0, size_t blockSize = MemoryCacherWrite::kDefaultBlockSize)
{
    ByteArray bytes;
    MemoryCacherWrite cacher(bytes, blockSize);
    BinaryWriteTransfer transfer(flags);
    transfer.GetCachedWriter().InitWrite(cacher);
    transfer.Transfer(data, "Base");
    // The writer is finished before the array is returned. A failure here marks the test as failed
    // but still hands back the bytes.
    EXPECT_TRUE(transfer.GetCachedWriter().CompleteWriting());
    return bytes;
}

// Reads one field from bytes; returns the end position of the reader.
template<class T>
size_t ReadField(T& data, const ByteArray& bytes, uint32_t flags = 0, size_t blockSize = 256)
{
    BlockStream stream(bytes, blockSize);
    BinaryReadTransfer transfer(flags);
    transfer.GetCachedReader().InitRead(stream.Cacher(), 0, bytes.size());
    transfer.Transfer(data, "Base");
    return transfer.GetCachedReader().End();
}

// A reference in the plain form: the instance ID itself.
struct FakeReference
{
    int instanceID = 0;
    // Counts calls of SetInstanceID. Transfer below assigns instanceID directly and leaves this
    // count alone.
    int sets = 0;

    static const char* GetTypeString() { return "PPtr<FakeObject>"; }
    int GetInstanceID() const { return instanceID; }
    void SetInstanceID(int id)
    {
        instanceID = id;
        sets++;
    }

    // Memory-only form: the instance ID in the file-ID word, 0 in the path-ID word.
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // Works on locals so that writing leaves the object unchanged. On reading, the file-ID
        // word becomes the instance ID and the path-ID word is dropped.
        int fileID = instanceID;
        int pathID = 0;
        transfer.Transfer(fileID, "m_FileID", kHideInEditorMask);
        transfer.Transfer(pathID, "m_PathID", kHideInEditorMask);
        if constexpr (TransferFunction::kIsReading)
            instanceID = fileID;
    }
};

// A plain structure of numbers that moves in one block inside arrays.
struct Point
{
    float x = 0;
    float y = 0;
    // Moving as a block needs the memory layout to equal the field list: two adjacent floats in
    // the order x, y. A new member has to keep that true.
    static constexpr bool kTransferAsBlock = true;
    static const char* GetTypeString() { return "Point"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(x);
        TRANSFER(y);
    }
    bool operator==(const Point& o) const { return x == o.x && y == o.y; }
};

struct Inner
{
    int a = 0;
    float b = 0;
    EngineString s;
    static const char* GetTypeString() { return "Inner"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(a);
        TRANSFER(b);
        TRANSFER(s);
    }
    bool operator==(const Inner& o) const { return a == o.a && b == o.b && s == o.s; }
};

// One field of every kind the front takes.
struct AllKinds
{
    bool b1 = false, b2 = false, b3 = false;
    char c = 0;
    int8_t i8 = 0;
    uint8_t u8 = 0;
    int16_t i16 = 0;
    uint16_t u16 = 0;
    int32_t i32 = 0;
    uint32_t u32 = 0;
    float f = 0;
    int64_t i64 = 0;
    uint64_t u64 = 0;
    double d = 0;
    EngineString name;
    std::string stdName;
    DynamicArray<int32_t> ints;
    EngineVector<float> floats;
    std::vector<EngineString> strings;
    std::vector<Inner> inners;
    std::vector<Point> points;
    DynamicArray<uint8_t> bytes;
    std::map<int, EngineString> table;
    std::pair<int16_t, double> pair;
    Inner inner;
    uint32_t blobSize = 0;
    uint8_t blob[12] = {};
    FakeReference ref;
    std::vector<FakeReference> refs;
    int32_t version = 0;

    static const char* GetTypeString() { return "AllKinds"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        TRANSFER(b1);
        TRANSFER(b2);
        transfer.Transfer(b3, "b3", kHideInEditorMask | kToggleMask);
        TRANSFER(c);
        TRANSFER(i8);
        TRANSFER(u8);
        TRANSFER(i16);
        TRANSFER(u16);
        // The fields above take six single bytes and two 16-bit numbers, 10 bytes in all, so i32
        // needs two bytes of padding to start on a multiple of 4.
        transfer.Align();
        TRANSFER(i32);
        TRANSFER(u32);
        TRANSFER(f);
        TRANSFER(i64);
        TRANSFER(u64);
        TRANSFER(d);
        TRANSFER(name);
        TRANSFER(stdName);
        TRANSFER(ints);
        TRANSFER(floats);
        TRANSFER(strings);
        TRANSFER(inners);
        TRANSFER(points);
        TRANSFER(bytes);
        // A byte array can end at any offset, so the stream is aligned again before the table.
        transfer.Align();
        TRANSFER(table);
        TRANSFER(pair);
        transfer.Transfer(inner, "inner", kNotEditableMask);
        transfer.TransferTypelessData(blobSize, "blob");
        // When reading, blobSize has just come from the stream. Up to 12 bytes fit into blob; a
        // larger size passes a null pointer instead of the short buffer.
        transfer.TransferTypelessDataBytes(blobSize, blobSize <= sizeof(blob) ? blob : nullptr);
        transfer.Transfer(ref, "ref", kCollectReferenceMask);
        TRANSFER(refs);
        // Last in the list, so an earlier field that consumed the wrong number of bytes tends to
        // show up as a wrong value here.
        TRANSFER(version);
    }
};

inline AllKinds MakeFilledAllKinds()
{
    AllKinds a;
    a.b1 = true;
    a.b3 = true;
    a.c = 'k';
    a.i8 = -5;
    a.u8 = 250;
    a.i16 = -1234;
    a.u16 = 60000;
    a.i32 = -123456789;
    a.u32 = 4000000000u;
    a.f = 1.5f;
    // Needs more than 32 bits, while u64 below lies above the largest signed 64-bit value, so
    // narrowing or a changed sign would be noticed.
    a.i64 = -9000000000000LL;
    a.u64 = 18000000000000000000ULL;
    a.d = 3.25;
    a.name = "engine string";
    a.stdName = "std";
    // Runs from -7 to 200 in steps of 3. The 70 values take 280 bytes, more than one of
    // ReadField's default 256-byte blocks.
    for (int i = 0; i < 70; i++)
        a.ints.push_back(i * 3 - 7);
    a.floats = {0.5f, -2.0f};
    a.strings = {EngineString("one"), EngineString(""), EngineString("three!")};
    Inner first;
    first.a = 7;
    first.b = 0.25f;
    first.s = "nested";
    a.inners = {first, Inner()};
    a.points = {Point{1, 2}, Point{3, 4}};
    for (int i = 0; i < 5; i++)
        a.bytes.push_back(uint8_t(200 + i));
    // The map iterates by key, so -1 comes before 3 although it is inserted later.
    a.table[3] = "three";
    a.table[-1] = "minus";
    a.pair = std::make_pair(int16_t(-7), 0.125);
    a.inner.a = 99;
    a.inner.s = "x";
    // Half of the 12-byte blob is used; the other six bytes stay zero.
    a.blobSize = 6;
    for (int i = 0; i < 6; i++)
        a.blob[i] = uint8_t(i + 1);
    a.ref.instanceID = 42;
    a.refs.resize(2);
    a.refs[0].instanceID = -8;
    a.refs[1].instanceID = 16;
    a.version = 0x0BADF00D;
    return a;
}
}

using namespace SerializeTest;
