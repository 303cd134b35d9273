#pragma once
// Serializing objects into memory: the two streams over a byte array, and what is built on
// them (writing an object to bytes and reading it back, copying the serialized state of one
// object into another, generating an object's type tree, and collecting every object an
// object refers to).
#include <cstdint>
#include <set>
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/RemapReferencesTransfer.h"

class Object;
class TypeTree;

typedef std::set<int, std::less<int>, STLAllocator<int, kMemSerialization>> InstanceIDSet;

// Reads a byte array that it does not own, in blocks of 256 bytes.
class MemoryCacheReader : public CacheReaderBase
{
public:
    enum { kBlockSize = 256 };

    explicit MemoryCacheReader(const DynamicArray<uint8_t>& array) : m_Array(array) {}

    void DirectRead(void* destination, size_t position, size_t size) override;
    void LockCacheBlock(int blockIndex, const uint8_t** begin, const uint8_t** end) override;
    void UnlockCacheBlock(int) override {}
    size_t GetCacheSize() const override { return kBlockSize; }
    const char* GetPathName() const override { return "MemoryStream"; }
    size_t GetFileLength() const override { return m_Array.size(); }
    const void* GetAddressOfMemory() const override { return m_Array.data(); }

private:
    const DynamicArray<uint8_t>& m_Array;
};

// Grows a byte array that it does not own, in blocks of 256 bytes; while writing the array
// always ends on a block boundary, and completing shrinks it to the bytes written.
class MemoryCacheWriter : public MemoryCacherWrite
{
public:
    explicit MemoryCacheWriter(DynamicArray<uint8_t>& array) : MemoryCacherWrite(array, kDefaultBlockSize) {}
};

// The array receives the object's serialized bytes (what was in it is freed first).
void WriteObjectToArray(Object& object, DynamicArray<uint8_t>& array, uint32_t transferFlags);
// The object is read from the array. Reading fewer bytes than the array holds is fine.
void ReadObjectFromArray(Object& object, const DynamicArray<uint8_t>& array, uint32_t transferFlags);
// Copies the serialized state of source into destination, which is then awakened (mode 4).
// Objects of different classes, or of script-defined layouts that differ, are reported and
// left alone. Owner and hierarchy links of the destination are kept.
void CopySerializedData(Object& source, Object& destination);
// Builds the object's type tree into tree (whatever tree held is freed).
void GenerateTypeTree(Object& object, TypeTree& tree, uint32_t transferFlags);
// Adds the object and every object reachable from it through references flagged
// kCollectReferenceMask; objects not in memory are loaded on the way.
void CollectReferencedInstanceIDs(Object& object, InstanceIDSet& collected);

// The remapping functor of CollectReferencedInstanceIDs: follows each collectable reference
// once and leaves every reference unchanged. Objects still to visit wait on a list instead
// of the call stack, so a long chain of references cannot exhaust the stack.
class IDCollectorFunctor : public GenerateIDFunctor
{
public:
    explicit IDCollectorFunctor(InstanceIDSet& collected) : m_Collected(collected), m_Visiting(false) {}

    int GenerateInstanceID(int instanceID, uint32_t metaFlags) override;

private:
    InstanceIDSet& m_Collected;
    EngineVector<int, kMemSerialization> m_Pending;
    bool m_Visiting;
};
