#pragma once
// Turns a graph of plain structures linked by OffsetPtr into one contiguous block that can be
// moved or copied as bytes. Each structure's field list is walked (the same Transfer
// template the other backends use); every structure is laid out at an aligned position at
// the end of a growing byte array, depth first, and every offset pointer is written as the
// distance from its own slot to its target. The block can be written for another platform's
// pointer width and byte order.
//
//   struct Skeleton
//   {
//       static const char* GetTypeString() { return "Skeleton"; }
//       uint32_t m_NodeCount;
//       OffsetPtr<Node> m_Nodes;
//       OffsetPtr<Axes> m_Axes;
//       template<class TransferFunction> void Transfer(TransferFunction& transfer)
//       {
//           TRANSFER(m_NodeCount);
//           transfer.TransferBlobArray(m_Nodes, m_NodeCount, "m_Nodes");
//           TRANSFER(m_Axes);
//       }
//   };
//   size_t size;
//   Skeleton* copy = CopyBlob(skeleton, kMemAnimation, size);
//
// Field lists name every field in declaration order, so that the layout computed here is
// the compiler's layout on the running platform.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Serialize/OffsetPtr.h"
#include "Runtime/Serialize/TransferBase.h"

// Where writing one offset pointer left things, for the duplicate-folding step: the slot's
// offset in the blob, the target's offset and the blob's size before the target was laid
// out; all three kNull for a null pointer.
struct OffsetPtrRecord
{
    enum { kNull = 0xfffff };
    uint64_t slotOffset;
    uint64_t targetOffset;
    uint64_t blobSizeBefore;
};

// Size (a multiple of the alignment) and alignment of one structure in a blob.
struct BlobLayout
{
    size_t size;
    size_t alignment;
};

// Whether offset pointers of the build target are 8 bytes wide (else 4).
bool BlobTargetHasWideOffsets(int buildTarget);
// Bytes one offset-pointer field takes for the target: 16 for the running platform (the
// offset and 8 zero bytes), else 8 or 4.
size_t BlobOffsetPtrFieldSize(int buildTarget);

// The sizing pass: walks a structure's field list without following pointers and adds up
// its layout for a build target. Nested structures and fields align naturally.
class BlobSizer : public TransferBase
{
public:
    static constexpr bool kIsTypeTreeBuilder = false;
    static constexpr bool kIsReading = false;
    static constexpr bool kIsWriting = false;
    static constexpr bool kIsRemapping = false;

    explicit BlobSizer(int buildTarget) : TransferBase(0), m_BuildTarget(buildTarget), m_Size(0), m_Alignment(1) {}

    // The layout so far, rounded up to its alignment.
    BlobLayout GetLayout() const;

    template<class T> void Transfer(T& data, const char* name, uint32_t metaFlags = 0);
    template<class T> void TransferBlobArray(OffsetPtr<T>&, uint32_t, const char*, uint32_t = 0) { AddOffsetPtr(); }
    // Alignment in a blob is natural; the stream alignment of the binary backends is not used.
    void Align() {}
    void SetVersion(int) {}

private:
    void AddField(size_t size, size_t alignment);
    void AddOffsetPtr();

    int m_BuildTarget;
    size_t m_Size;
    size_t m_Alignment;
};

// Layout of a value in a blob written for the build target.
template<class T> BlobLayout ComputeBlobLayout(T& data, int buildTarget)
{
    BlobSizer sizer(buildTarget);
    sizer.Transfer(data, "data");
    return sizer.GetLayout();
}

class BlobWriter : public TransferBase
{
public:
    static constexpr bool kIsTypeTreeBuilder = false;
    static constexpr bool kIsReading = false;
    static constexpr bool kIsWriting = true;
    static constexpr bool kIsRemapping = false;

    // flags: kTransferSwapBytes writes the other byte order. The output is owned by the
    // caller; the blob is appended to it.
    BlobWriter(DynamicArray<uint8_t>& output, uint32_t flags, int buildTarget);

    int GetBuildTarget() const { return m_BuildTarget; }
    // Whether every offset-pointer slot takes 16 bytes (blobs for the running platform).
    bool UsesWideOffsetPointers() const { return m_BuildTarget == -2; }

    // Lays out a structure of the size at the end of the blob, at the alignment, the gap and
    // the structure zero-filled, and makes it the structure that fields are written into.
    void ReserveStruct(size_t size, const void* source, size_t alignment);
    // Ends the structure opened by the matching ReserveStruct.
    void CloseStruct();
    void EnterStruct() {}

    // Stores a value in the current structure at its next aligned position (reserving room
    // of its own first when a pointer asked for it), byte-swapped as configured.
    void WriteValue(const void* data, size_t size, size_t alignment);
    // Stores the offset from the current slot to where a target of the alignment would start
    // at the end of the blob, or 0 when not set; fills the record.
    void WriteOffsetPointer(bool isSet, OffsetPtrRecord& record, size_t alignment);
    // Duplicate folding is never switched on: every pointer gets its own copy of its data.
    void FoldDuplicateData(const OffsetPtrRecord&, size_t) {}

    // The current structure's write position, counted from its start.
    void AlignWriteOffset(size_t alignment);
    size_t GetWriteOffset() const;
    void SetWriteOffset(size_t writeOffset);

    template<class T> void Transfer(T& data, const char* name, uint32_t metaFlags = 0);
    // An array of count elements behind an offset pointer, laid out as one block.
    template<class T> void TransferBlobArray(OffsetPtr<T>& data, uint32_t count, const char* name, uint32_t metaFlags = 0);
    void Align() {}
    void SetVersion(int) {}

private:
    struct StructRecord
    {
        uint64_t start;
        uint64_t writeOffset;
        const void* source;
        uint64_t size;
    };

    template<class T> void TransferStructure(T& data);
    template<class T> void TransferPointer(void* slot, T* target, size_t count);
    // True when size bytes fit at the current position of the current structure.
    bool CheckRoom(size_t size);
    void Store(size_t position, const void* data, size_t size);

    DynamicArray<uint8_t>& m_Output;
    int m_BuildTarget;
    bool m_ReserveNext;
    bool m_WideOffsets;
    bool m_SwapBytes;
    DynamicArray<StructRecord> m_Stack;
};

// Writes the graph under root into output (appended at a 16-byte boundary).
template<class T> void WriteBlob(T& root, DynamicArray<uint8_t>& output, uint32_t flags, int buildTarget)
{
    BlobWriter writer(output, flags, buildTarget);
    const BlobLayout layout = ComputeBlobLayout(root, buildTarget);
    writer.ReserveStruct(layout.size, &root, 16);
    writer.Transfer(root, "Base");
    writer.CloseStruct();
}

// Copies the graph under root into one block from the label's allocator (16-byte aligned,
// freed with FreeWithLabel); size receives its byte count.
template<class T> T* CopyBlob(T& root, MemLabel label, size_t& size)
{
    DynamicArray<uint8_t> blob(kMemDynamicArray);
    WriteBlob(root, blob, 0, -2);
    size = blob.size();
    void* copy = AllocateWithLabel(size, 16, label, 0, "", __LINE__);
    if (copy != nullptr)
        memcpy(copy, blob.data(), size);
    return static_cast<T*>(copy);
}

// ---- Field fronts -----------------------------------------------------------------------------

template<class T>
void BlobSizer::Transfer(T& data, const char*, uint32_t)
{
    if constexpr (IsTransferNumber<T>)
    {
        AddField(sizeof(T), alignof(T));
    }
    else if constexpr (IsOffsetPtrKind<T>::kValue)
    {
        AddOffsetPtr();
    }
    else
    {
        static_assert(!IsTransferString<T> && !IsTransferArray<T> && !IsTransferMap<T>,
                      "blob structures hold numbers, nested structures and offset pointers only");
        BlobSizer nested(m_BuildTarget);
        // A structure declared with 16-byte alignment (vector maths types) keeps it on
        // every target; otherwise its fields decide.
        if (alignof(T) >= 16)
            nested.m_Alignment = 16;
        data.Transfer(nested);
        const BlobLayout layout = nested.GetLayout();
        AddField(layout.size, layout.alignment);
    }
}

template<class T>
void BlobWriter::Transfer(T& data, const char*, uint32_t)
{
    if constexpr (IsTransferNumber<T>)
    {
        WriteValue(&data, sizeof(T), alignof(T));
    }
    else if constexpr (IsOffsetPtrKind<T>::kValue)
    {
        TransferPointer(&data, data.Get(), 1);
    }
    else
    {
        static_assert(!IsTransferString<T> && !IsTransferArray<T> && !IsTransferMap<T>,
                      "blob structures hold numbers, nested structures and offset pointers only");
        TransferStructure(data);
    }
}

template<class T>
void BlobWriter::TransferBlobArray(OffsetPtr<T>& data, uint32_t count, const char*, uint32_t)
{
    TransferPointer(&data, data.Get(), count);
}

template<class T>
void BlobWriter::TransferStructure(T& data)
{
    const BlobLayout layout = ComputeBlobLayout(data, m_BuildTarget);
    const bool reserved = m_ReserveNext;
    if (reserved)
        ReserveStruct(layout.size, &data, layout.alignment);
    AlignWriteOffset(layout.alignment);
    const size_t begin = GetWriteOffset();
    EnterStruct();
    data.Transfer(*this);
    // Past the tail padding, where the compiler puts the next field.
    SetWriteOffset(begin + layout.size);
    if (reserved)
        CloseStruct();
}

template<class T>
void BlobWriter::TransferPointer(void* slot, T* target, size_t count)
{
    // A pointer with nothing to point at (or an empty array) is written as null.
    const bool isSet = target != nullptr && count != 0;
    const bool slotReserved = m_ReserveNext;
    if (slotReserved)
        ReserveStruct(UsesWideOffsetPointers() ? 16 : 8, slot, 8);
    AlignWriteOffset(m_WideOffsets ? 8 : 4);

    size_t alignment = 8;
    size_t blockSize = 0;
    if (isSet)
    {
        const BlobLayout element = ComputeBlobLayout(*target, m_BuildTarget);
        if (element.alignment > alignment)
            alignment = element.alignment;
        blockSize = (count * element.size + alignment - 1) / alignment * alignment;
    }

    OffsetPtrRecord record;
    WriteOffsetPointer(isSet, record, alignment);
    if (isSet)
    {
        ReserveStruct(blockSize, target, alignment);
        for (size_t i = 0; i < count; ++i)
            Transfer(target[i], "data");
        CloseStruct();
        FoldDuplicateData(record, 8);
    }
    if (slotReserved)
        CloseStruct();
}
