#pragma once
// The serialized forms of the runtime records' building blocks, on the four transfer
// backends: fixed-capacity arrays ("staticvector"), counted arrays (a count and an offset
// pointer to the elements) and offset pointers to one record ("OffsetPtr", whose stream holds
// the target's fields directly); and their layout in a relocatable blob (BlobWriter).
//
// While reading, counted arrays and missing records are allocated from the allocator the
// transfer carries as its user data (a stridex::memory::Allocator); a count whose elements
// cannot lie in the object's remaining bytes is the reader's corruption report and an empty
// array, so no allocation is sized from data that is not there; an allocation that fails
// leaves the array empty (or the record unlinked) and the data skipped.
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>
#include "Runtime/Animator/ChainedAllocator.h"
#include "Runtime/Serialize/BlobWriter.h"
#include "Runtime/Serialize/OffsetPtr.h"
#include "Runtime/Serialize/TransferBase.h"

namespace stridex
{
// The allocator records and arrays come from: the one the transfer carries, or a reader's own
// view of it (see ConstantReadTransfer).
template<class TransferFunction>
[[gnu::always_inline]] inline auto* GetTransferAllocator(TransferFunction& transfer)
{
    if constexpr (requires { transfer.GetWindowAllocator(); })
        return transfer.GetWindowAllocator();
    else
        return static_cast<memory::Allocator*>(transfer.GetUserData());
}

// Records start with every byte zero, padding included, then take their members' defaults.
// The zeros are stored inline 16 bytes at a time: for records of a few dozen bytes the
// compiler's own fill (a string store) costs more than the rest of the record's read.
template<class T>
[[gnu::always_inline]] inline T* ConstructZeroed(void* memory)
{
    typedef unsigned char Bytes16 __attribute__((vector_size(16)));
    typedef Bytes16 UnalignedBytes16 __attribute__((aligned(1), may_alias));
    unsigned char* bytes = static_cast<unsigned char*>(memory);
    [&]<size_t... I>(std::index_sequence<I...>) { ((*reinterpret_cast<UnalignedBytes16*>(bytes + I * 16) = Bytes16{}), ...); }(
        std::make_index_sequence<sizeof(T) / 16>());
    if constexpr (sizeof(T) % 16 != 0)
    {
        const unsigned char zeros[16] = {};
        std::memcpy(bytes + sizeof(T) / 16 * 16, zeros, sizeof(T) % 16);
    }
    return new (memory) T;
}

// Transfers the record at record or, when that is null, a default record that is not kept
// (its data is still consumed). One copy of the record's transfer serves both.
template<class TransferFunction, class T>
[[gnu::always_inline]] inline void TransferRecordOrSkipped(TransferFunction& transfer, T* record)
{
    alignas(T) unsigned char skipped[sizeof(T)];
    if (record == nullptr)
        record = ConstructZeroed<T>(skipped);
    transfer.Transfer(*record, "data");
}

template<class TransferFunction, class T>
inline void TransferOffsetPtrTarget(TransferFunction& transfer, OffsetPtr<T>& pointer, size_t alignment);
template<class TransferFunction, class T>
inline T* LinkOffsetPtrTarget(TransferFunction& transfer, OffsetPtr<T>& pointer, size_t alignment);

// The blob writer and its sizing pass lay records out as the compiler does: arrays and
// records behind offset pointers follow the record, fixed arrays are inline.
template<class TransferFunction>
concept IsBlobLayoutTransfer = std::is_same_v<TransferFunction, BlobWriter> || std::is_same_v<TransferFunction, BlobSizer>;

// The type tree of an array field: a node of the type with an "Array" child ("size", then one
// element described as "data").
template<class Builder, class Element>
void DescribeArray(Builder& transfer, const char* name, const char* type, const void* address, uint32_t metaFlags, Element& element)
{
    transfer.BeginField(name, type, address, metaFlags);
    int32_t size = 0;
    transfer.BeginArrayField("Array", "Array", &size, 0);
    transfer.Transfer(element, "data");
    transfer.EndVariableSizeField();
    transfer.EndField();
}

// capacity elements in memory; the stream holds a count (writers give the capacity) and that
// many elements, of which a reader keeps at most the capacity and skips the rest.
template<class TransferFunction, class T>
void TransferStaticArray(TransferFunction& transfer, T* data, uint32_t capacity, const char* name)
{
    if constexpr (TransferFunction::kIsRemapping)
        return;
    else if constexpr (IsBlobLayoutTransfer<TransferFunction>)
    {
        for (uint32_t i = 0; i < capacity; ++i)
            transfer.Transfer(data[i], "data");
    }
    else if constexpr (TransferFunction::kIsTypeTreeBuilder)
    {
        T element{};
        DescribeArray(transfer, name, "staticvector", data, 0, element);
    }
    else if constexpr (TransferFunction::kIsWriting)
    {
        transfer.WriteUInt32(capacity);
        for (uint32_t i = 0; i < capacity; ++i)
            transfer.Transfer(data[i], "data");
    }
    else
    {
        uint32_t count = transfer.ReadUInt32();
        if (!transfer.GetCachedReader().CheckCount(int64_t(count), MinimumStreamBytes<T>()))
            count = 0;
        for (uint32_t i = 0; i < count; ++i)
            TransferRecordOrSkipped(transfer, i < capacity ? data + i : nullptr);
    }
}

// Elements of counted arrays move as bytes: their fields are 4-byte numbers without padding.
template<class T> concept IsBlobArrayElement = std::is_trivially_copyable_v<T> && sizeof(T) % 4 == 0;

template<class TransferFunction, class T>
    requires IsBlobArrayElement<T>
[[gnu::always_inline]] inline void TransferBlobArray(TransferFunction& transfer, uint32_t& count, OffsetPtr<T>& data, const char* name, size_t alignment = 4)
{
    if constexpr (TransferFunction::kIsRemapping)
        return;
    else if constexpr (IsBlobLayoutTransfer<TransferFunction>)
    {
        // The count is the field before the pointer; a null pointer is written as count 0.
        uint32_t stored = data.IsNull() ? 0 : count;
        transfer.Transfer(stored, "size");
        transfer.TransferBlobArray(data, stored, name);
    }
    else if constexpr (TransferFunction::kIsTypeTreeBuilder)
    {
        T element{};
        DescribeArray(transfer, name, "vector", &data, 0, element);
    }
    else if constexpr (TransferFunction::kIsWriting)
    {
        const uint32_t written = data.IsNull() ? 0 : count;
        transfer.WriteUInt32(written);
        if (written != 0)
            transfer.WriteDirect(data.Get(), size_t(written) * sizeof(T));
    }
    else
    {
        auto& reader = transfer.GetCachedReader();
        auto* allocator = GetTransferAllocator(transfer);
        const uint8_t* image = nullptr;
        uint32_t stored = transfer.ReadUInt32();
        bool fits;
        if (reader.IsResourceImageActive())
        {
            const uint32_t offset = transfer.ReadUInt32();
            image = reader.GetResourceImageData(offset, size_t(uint64_t(stored) * sizeof(T)));
            reader.ClearActiveResourceImage();
            fits = image != nullptr;
        }
        else
        {
            fits = stored == 0 || reader.CheckCount(int64_t(stored), sizeof(T));
        }
        if (!fits || stored == 0 || allocator == nullptr)
        {
            count = 0;
            data.Set(nullptr);
            return;
        }
        const size_t bytes = size_t(uint64_t(stored) * sizeof(T));
        T* elements = static_cast<T*>(allocator->Allocate(bytes, alignment));
        if (elements == nullptr)
        {
            // Nothing to read into: the data is skipped and the array stays empty.
            if (image == nullptr)
                reader.Skip(bytes);
            count = 0;
            data.Set(nullptr);
            return;
        }
        // Trivially copyable elements begin their lifetime with the copy that fills them.
        if (image != nullptr)
            std::memcpy(static_cast<void*>(elements), image, bytes);
        else
            transfer.ReadDirect(elements, bytes);
        count = stored;
        data.Set(elements);
    }
}

// Whether the backend is the binary reader, which can take a run of 4-byte fields (unsigned,
// signed and float numbers, any bits valid) as one block of the stream.
template<class TransferFunction>
concept IsWordRunReader = TransferFunction::kIsReading && requires(TransferFunction& transfer, void* p) { transfer.ReadDirect(p, size_t(4)); };

// The fewest stream bytes one record takes (a record may say so with kMinimumStreamBytes):
// counts of record arrays are checked against it before anything is allocated for them.
template<class T> constexpr size_t RecordStreamBytes()
{
    if constexpr (requires { T::kMinimumStreamBytes; })
        return T::kMinimumStreamBytes;
    else
        return 4;
}

// A counted array of bools: one byte each in memory and in the stream (a reader keeps 0 or 1),
// the stream aligned after them.
template<class TransferFunction>
[[gnu::always_inline]] inline void TransferBoolArray(TransferFunction& transfer, uint32_t& count, OffsetPtr<bool>& data, const char* name)
{
    if constexpr (TransferFunction::kIsRemapping)
        return;
    else if constexpr (TransferFunction::kIsTypeTreeBuilder)
    {
        bool element = false;
        transfer.BeginField(name, "vector", &data, kAlignAfterFieldFlag);
        int32_t size = 0;
        transfer.BeginArrayField("Array", "Array", &size, kAlignAfterFieldFlag);
        transfer.Transfer(element, "data");
        transfer.EndVariableSizeField();
        transfer.EndField();
    }
    else if constexpr (TransferFunction::kIsWriting)
    {
        const uint32_t written = data.IsNull() ? 0 : count;
        transfer.WriteUInt32(written);
        if (written != 0)
            transfer.WriteDirect(data.Get(), written);
        transfer.Align();
    }
    else
    {
        uint32_t stored = transfer.ReadUInt32();
        auto* allocator = GetTransferAllocator(transfer);
        count = 0;
        data.Set(nullptr);
        if (stored != 0 && transfer.GetCachedReader().CheckCount(int64_t(stored), 1))
        {
            uint8_t* bytes = allocator != nullptr ? static_cast<uint8_t*>(allocator->Allocate(stored, 1)) : nullptr;
            if (bytes == nullptr)
                transfer.GetCachedReader().Skip(stored);
            else
            {
                transfer.ReadDirect(bytes, stored);
                for (uint32_t i = 0; i < stored; ++i)
                    bytes[i] = bytes[i] != 0;
                count = stored;
                data.Set(reinterpret_cast<bool*>(bytes));
            }
        }
        transfer.Align();
    }
}

// The type tree of an array whose elements are offset pointers to records.
template<class Builder, class T>
void DescribePointerArray(Builder& transfer, const char* name, const void* address)
{
    transfer.BeginField(name, "vector", address, 0);
    int32_t size = 0;
    transfer.BeginArrayField("Array", "Array", &size, 0);
    OffsetPtr<T> element;
    T local{};
    transfer.BeginField("data", "OffsetPtr", &element, 0);
    transfer.Transfer(local, "data");
    transfer.EndField();
    transfer.EndVariableSizeField();
    transfer.EndField();
}

// count elements of a record type from the allocator, zero-filled and then constructed, or
// null (count 0, or nothing to allocate from).
template<class T, class AllocatorType>
[[gnu::always_inline]] inline T* AllocateRecords(AllocatorType* allocator, uint32_t count, size_t alignment)
{
    if (count == 0 || allocator == nullptr)
        return nullptr;
    void* memory = allocator->Allocate(size_t(count) * sizeof(T), alignment > alignof(T) ? alignment : alignof(T));
    if (memory == nullptr)
        return nullptr;
    T* elements = static_cast<T*>(memory);
    for (uint32_t i = 0; i < count; ++i)
        ConstructZeroed<T>(elements + i);
    return elements;
}

// A counted array of records held directly (records with fields of their own, moved field by
// field). Elements start as default records before a reader fills them.
template<class TransferFunction, class T>
[[gnu::always_inline]] inline void TransferRecordArray(TransferFunction& transfer, uint32_t& count, OffsetPtr<T>& data, const char* name, size_t alignment)
{
    if constexpr (TransferFunction::kIsRemapping)
        return;
    else if constexpr (TransferFunction::kIsTypeTreeBuilder)
    {
        T element{};
        DescribeArray(transfer, name, "vector", &data, 0, element);
    }
    else if constexpr (TransferFunction::kIsWriting)
    {
        const uint32_t written = data.IsNull() ? 0 : count;
        transfer.WriteUInt32(written);
        for (uint32_t i = 0; i < written; ++i)
            transfer.Transfer(data[i], "data");
    }
    else
    {
        uint32_t stored = transfer.ReadUInt32();
        if (stored != 0 && !transfer.GetCachedReader().CheckCount(int64_t(stored), RecordStreamBytes<T>()))
            stored = 0;
        T* elements = AllocateRecords<T>(GetTransferAllocator(transfer), stored, alignment);
        count = elements != nullptr ? stored : 0;
        data.Set(elements);
        for (uint32_t i = 0; i < stored; ++i)
            TransferRecordOrSkipped(transfer, elements != nullptr ? elements + i : nullptr);
    }
}

// A counted array of offset pointers, each to its own record. A null element is first given a
// default record from the transfer's allocator (so a writer always writes every record).
template<class TransferFunction, class T>
[[gnu::always_inline]] inline void TransferPointerArray(TransferFunction& transfer, uint32_t& count, OffsetPtr<OffsetPtr<T>>& data, const char* name,
                          size_t recordAlignment)
{
    if constexpr (TransferFunction::kIsRemapping)
        return;
    else if constexpr (TransferFunction::kIsTypeTreeBuilder)
        DescribePointerArray<TransferFunction, T>(transfer, name, &data);
    else
    {
        uint32_t stored;
        if constexpr (TransferFunction::kIsWriting)
        {
            stored = data.IsNull() ? 0 : count;
            transfer.WriteUInt32(stored);
        }
        else
        {
            stored = transfer.ReadUInt32();
            if (stored != 0 && !transfer.GetCachedReader().CheckCount(int64_t(stored), RecordStreamBytes<T>()))
                stored = 0;
            auto* allocator = GetTransferAllocator(transfer);
            void* memory = stored != 0 && allocator != nullptr ? allocator->Allocate(size_t(stored) * sizeof(OffsetPtr<T>), 8) : nullptr;
            OffsetPtr<T>* pointers = static_cast<OffsetPtr<T>*>(memory);
            count = pointers != nullptr ? stored : 0;
            data.Set(pointers);
            // The default records of the elements as one block (fewer, larger allocations);
            // each element still points at its own (or, without the block, gets one here).
            T* records = pointers != nullptr ? AllocateRecords<T>(allocator, stored, recordAlignment) : nullptr;
            for (uint32_t i = 0; i < stored; ++i)
            {
                T* record = nullptr;
                if (pointers != nullptr)
                {
                    new (pointers + i) OffsetPtr<T>();
                    if (records != nullptr)
                        pointers[i].Set(record = records + i);
                    else
                        record = LinkOffsetPtrTarget(transfer, pointers[i], recordAlignment);
                }
                TransferRecordOrSkipped(transfer, record);
            }
            return;
        }
        for (uint32_t i = 0; i < stored; ++i)
            TransferRecordOrSkipped(transfer, !data.IsNull() ? LinkOffsetPtrTarget(transfer, data[i], recordAlignment) : nullptr);
    }
}

// The record pointer points at, first linking a zeroed default record from the transfer's
// allocator when it is null; null when there is nothing to allocate from.
template<class TransferFunction, class T>
[[gnu::always_inline]] inline T* LinkOffsetPtrTarget(TransferFunction& transfer, OffsetPtr<T>& pointer, size_t alignment)
{
    if (pointer.IsNull())
    {
        if (auto* allocator = GetTransferAllocator(transfer))
        {
            if (void* memory = allocator->Allocate(sizeof(T), alignment > alignof(T) ? alignment : alignof(T)))
                pointer.Set(ConstructZeroed<T>(memory));
        }
    }
    return pointer.Get();
}

// One record behind an offset pointer. Reading or writing a null pointer first links a
// zeroed record from the transfer's allocator (or, without one, transfers a default record
// that is not kept); the type tree describes a default record.
template<class TransferFunction, class T>
[[gnu::always_inline]] inline void TransferOffsetPtrTarget(TransferFunction& transfer, OffsetPtr<T>& pointer, size_t alignment)
{
    TransferRecordOrSkipped(transfer, LinkOffsetPtrTarget(transfer, pointer, alignment));
}

template<class TransferFunction, class T>
[[gnu::always_inline]] inline void TransferOffsetPtr(TransferFunction& transfer, OffsetPtr<T>& pointer, const char* name, size_t alignment)
{
    if constexpr (TransferFunction::kIsRemapping)
        return;
    else if constexpr (IsBlobLayoutTransfer<TransferFunction>)
        transfer.Transfer(pointer, name);
    else if constexpr (TransferFunction::kIsTypeTreeBuilder)
    {
        T local{};
        transfer.BeginField(name, "OffsetPtr", &pointer, 0);
        transfer.Transfer(pointer.IsNull() ? local : *pointer, "data");
        transfer.EndField();
    }
    else
        TransferOffsetPtrTarget(transfer, pointer, alignment);
}
} // namespace stridex
