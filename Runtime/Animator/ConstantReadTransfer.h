#pragma once
// The binary reader of a whole constant with its cursor and the allocator's free window held
// in locals. A constant is thousands of 4-byte reads and small allocations in a row: through
// BinaryReadTransfer each one loads and stores the cursor (and the allocator's window) in
// memory, a chain of store-to-load round trips. Built on the stack, with the record transfers
// and array helpers always inlined into one function (gnu::flatten) and the out-of-line cases
// given its state by value, its state never leaves registers.
//
// It reads exactly as BinaryReadTransfer does: reads that fit before the end of the block's
// inline path are taken inline, everything else (reads past it, failed count checks, skips,
// allocations the window does not hold) goes to the CachedReader or the allocator themselves
// after the cursor or window was handed back, so reports and zeros are theirs. Use it only
// with an allocator and no active resource image (CanRead); Finish hands everything back.
#include <cstdint>
#include <cstring>
#include <type_traits>
#include "Runtime/Animator/BlobTransfer.h"
#include "Runtime/Serialize/BinaryReadTransfer.h"

namespace stridex
{
// An allocator's free window in locals; what it does not hold goes to the allocator.
class WindowAllocator
{
public:
    explicit WindowAllocator(memory::Allocator& allocator)
        : m_Allocator(&allocator), m_Current(allocator.GetWindowCurrent()), m_End(allocator.GetWindowEnd())
    {
    }

    [[gnu::always_inline]] void* Allocate(size_t size, size_t alignment)
    {
        const uintptr_t end = reinterpret_cast<uintptr_t>(m_End);
        const uintptr_t aligned = (reinterpret_cast<uintptr_t>(m_Current) + alignment - 1) & ~uintptr_t(alignment - 1);
        if (m_Current == nullptr || aligned > end || size > end - aligned) [[unlikely]]
        {
            const Outside result = AllocateOutside(*m_Allocator, m_Current, size, alignment);
            m_Current = result.current;
            m_End = result.end;
            return result.memory;
        }
        m_Current = reinterpret_cast<uint8_t*>(aligned + size);
        return reinterpret_cast<void*>(aligned);
    }
    void HandBack() { m_Allocator->SetWindowCurrent(m_Current); }

private:
    struct Outside
    {
        void* memory;
        uint8_t* current;
        uint8_t* end;
    };
    // Takes the window state by value and returns it, so the locals' address never escapes.
    [[gnu::noinline]] static Outside AllocateOutside(memory::Allocator& allocator, uint8_t* current, size_t size, size_t alignment)
    {
        allocator.SetWindowCurrent(current);
        void* memory = allocator.Allocate(size, alignment);
        return Outside{memory, allocator.GetWindowCurrent(), allocator.GetWindowEnd()};
    }

    memory::Allocator* m_Allocator;
    uint8_t* m_Current;
    uint8_t* m_End;
};

class ConstantReadTransfer
{
public:
    static constexpr bool kIsTypeTreeBuilder = false;
    static constexpr bool kIsReading = true;
    static constexpr bool kIsWriting = false;
    static constexpr bool kIsRemapping = false;

    static bool CanRead(BinaryReadTransfer& transfer)
    {
        return transfer.GetUserData() != nullptr && !transfer.GetCachedReader().IsResourceImageActive();
    }
    explicit ConstantReadTransfer(BinaryReadTransfer& transfer)
        : m_Cache(&transfer.GetCachedReader()), m_Allocator(*static_cast<memory::Allocator*>(transfer.GetUserData()))
    {
        Load(m_Cache->TakeCursorWindow());
    }
    void Finish()
    {
        m_Cache->PutCursor(m_Cursor);
        m_Allocator.HandBack();
    }

    WindowAllocator* GetWindowAllocator() { return &m_Allocator; }
    // The count checks, skips and resource-image questions of the transfer helpers.
    ConstantReadTransfer& GetCachedReader() { return *this; }

    void SetVersion(int) {}
    template<class T> [[gnu::always_inline]] void Transfer(T& data, const char*, uint32_t = 0)
    {
        if constexpr (std::is_same_v<T, bool>)
        {
            // Any byte but 0 is true.
            uint8_t byte;
            ReadValue(byte);
            data = byte != 0;
        }
        else if constexpr (std::is_arithmetic_v<T>)
            ReadValue(data);
        else
        {
            static_assert(IsTransferStructure<T>, "the constants hold numbers and records only");
            data.Transfer(*this);
        }
    }
    [[gnu::always_inline]] uint32_t ReadUInt32()
    {
        uint32_t value;
        ReadValue(value);
        return value;
    }
    [[gnu::always_inline]] void ReadDirect(void* destination, size_t size)
    {
        const ptrdiff_t left = m_End - m_Cursor;
        if (left >= 0 && size_t(left) >= size) [[likely]]
        {
            CopySmall(destination, m_Cursor, size);
            m_Cursor += size;
        }
        else
            Load(ReadOutside(*m_Cache, m_Cursor, destination, size));
    }
    void Align() { m_Cursor += (uintptr_t(0) - (reinterpret_cast<uintptr_t>(m_Cursor) - m_AlignOrigin)) & uintptr_t(3); }

    // CachedReader's checks, on the local cursor.
    [[gnu::always_inline]] bool CheckCount(int64_t count, size_t elementBytes)
    {
        const uintptr_t cursor = reinterpret_cast<uintptr_t>(m_Cursor);
        const uint64_t left = m_RangeEnd > cursor ? m_RangeEnd - cursor : 0;
        uint64_t needed = 0;
        if (count == 0 || (count > 0 && m_RangeEnd != 0 && !__builtin_mul_overflow(uint64_t(count), elementBytes, &needed) && needed <= left))
            [[likely]] return true;
        return CheckCountOutside(*m_Cache, m_Cursor, count, elementBytes);
    }
    void Skip(size_t size)
    {
        const ptrdiff_t left = m_End - m_Cursor;
        if (left >= 0 && size_t(left) >= size)
            m_Cursor += size;
        else
            Load(SkipOutside(*m_Cache, m_Cursor, size));
    }
    // Never active: CanRead holds.
    bool IsResourceImageActive() const { return false; }
    const uint8_t* GetResourceImageData(size_t, size_t) { return nullptr; }
    void ClearActiveResourceImage() {}

private:
    template<class T> [[gnu::always_inline]] void ReadValue(T& value)
    {
        if (m_End - m_Cursor >= ptrdiff_t(sizeof(T))) [[likely]]
        {
            std::memcpy(&value, m_Cursor, sizeof(T));
            m_Cursor += sizeof(T);
        }
        else
            Load(ReadValueOutside(*m_Cache, m_Cursor, &value, sizeof(T)));
    }
    // Most arrays of a constant hold one or two words: a call to memcpy would cost more than
    // their copy.
    [[gnu::always_inline]] static void CopySmall(void* destination, const uint8_t* source, size_t size)
    {
        uint8_t* target = static_cast<uint8_t*>(destination);
        if (size >= 4 && size <= 16)
        {
            if (size >= 8)
            {
                uint64_t first, last;
                std::memcpy(&first, source, 8);
                std::memcpy(&last, source + size - 8, 8);
                std::memcpy(target, &first, 8);
                std::memcpy(target + size - 8, &last, 8);
            }
            else
            {
                uint32_t first, last;
                std::memcpy(&first, source, 4);
                std::memcpy(&last, source + size - 4, 4);
                std::memcpy(target, &first, 4);
                std::memcpy(target + size - 4, &last, 4);
            }
        }
        else if (size != 0)
            std::memcpy(target, source, size);
    }
    void Load(const CachedReader::CursorWindow& window)
    {
        m_Cursor = window.cursor;
        m_End = window.end;
        m_AlignOrigin = window.alignOrigin;
        m_RangeEnd = window.rangeEnd;
    }

    // The cases the reader itself handles, each given the cursor by value and answering with
    // the window after it, so the locals' address never escapes.
    [[gnu::noinline]] static CachedReader::CursorWindow ReadValueOutside(CachedReader& cache, const uint8_t* cursor, void* value, size_t size)
    {
        cache.PutCursor(cursor);
        cache.ReadSlow(value, size);
        return cache.TakeCursorWindow();
    }
    [[gnu::noinline]] static CachedReader::CursorWindow ReadOutside(CachedReader& cache, const uint8_t* cursor, void* destination, size_t size)
    {
        cache.PutCursor(cursor);
        cache.Read(destination, size);
        return cache.TakeCursorWindow();
    }
    [[gnu::noinline]] static CachedReader::CursorWindow SkipOutside(CachedReader& cache, const uint8_t* cursor, size_t size)
    {
        cache.PutCursor(cursor);
        cache.Skip(size);
        return cache.TakeCursorWindow();
    }
    [[gnu::noinline]] static bool CheckCountOutside(CachedReader& cache, const uint8_t* cursor, int64_t count, size_t elementBytes)
    {
        // A count check never moves the cursor.
        cache.PutCursor(cursor);
        return cache.CheckCount(count, elementBytes);
    }

    CachedReader* m_Cache;
    const uint8_t* m_Cursor = nullptr;
    const uint8_t* m_End = nullptr;
    uintptr_t m_AlignOrigin = 0;
    uintptr_t m_RangeEnd = 0;
    WindowAllocator m_Allocator;
};
} // namespace stridex
