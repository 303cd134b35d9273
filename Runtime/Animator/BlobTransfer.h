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
#include "Runtime/Animator/ChainedAllocator.h"
#include "Runtime/Serialize/BlobWriter.h"
#include "Runtime/Serialize/OffsetPtr.h"
#include "Runtime/Serialize/TransferBase.h"

namespace stridex
{
template<class TransferFunction>
memory::Allocator* GetTransferAllocator(TransferFunction& transfer)
{
    return static_cast<memory::Allocator*>(transfer.GetUserData());
}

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
        {
            if (i < capacity)
                transfer.Transfer(data[i], "data");
            else
            {
                T skipped{};
                transfer.Transfer(skipped, "data");
            }
        }
    }
}

// Elements of counted arrays move as bytes: their fields are 4-byte numbers without padding.
template<class T> concept IsBlobArrayElement = std::is_trivially_copyable_v<T> && sizeof(T) % 4 == 0;

template<class TransferFunction, class T>
    requires IsBlobArrayElement<T>
void TransferBlobArray(TransferFunction& transfer, uint32_t& count, OffsetPtr<T>& data, const char* name)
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
        memory::Allocator* allocator = GetTransferAllocator(transfer);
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
            fits = reader.CheckCount(int64_t(stored), sizeof(T));
        }
        if (!fits || stored == 0 || allocator == nullptr)
        {
            count = 0;
            data.Set(nullptr);
            return;
        }
        const size_t bytes = size_t(uint64_t(stored) * sizeof(T));
        T* elements = static_cast<T*>(allocator->Allocate(bytes, 4));
        if (elements == nullptr)
        {
            // Nothing to read into: the data is skipped and the array stays empty.
            if (image == nullptr)
                reader.Skip(bytes);
            count = 0;
            data.Set(nullptr);
            return;
        }
        for (uint32_t i = 0; i < stored; ++i)
            new (elements + i) T();
        if (image != nullptr)
            std::memcpy(static_cast<void*>(elements), image, bytes);
        else
            transfer.ReadDirect(elements, bytes);
        count = stored;
        data.Set(elements);
    }
}

// One record behind an offset pointer. Reading or writing a null pointer first links a
// zeroed record from the transfer's allocator (or, without one, transfers a default record
// that is not kept); the type tree describes a default record.
template<class TransferFunction, class T>
void TransferOffsetPtr(TransferFunction& transfer, OffsetPtr<T>& pointer, const char* name, size_t alignment)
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
    {
        if (pointer.IsNull())
        {
            if (memory::Allocator* allocator = GetTransferAllocator(transfer))
            {
                if (void* memory = allocator->Allocate(sizeof(T), alignment))
                {
                    std::memset(memory, 0, sizeof(T));
                    pointer.Set(new (memory) T());
                }
            }
        }
        T local{};
        transfer.Transfer(pointer.IsNull() ? local : *pointer, "data");
    }
}
} // namespace stridex
