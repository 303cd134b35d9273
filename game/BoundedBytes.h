#pragma once
// A cursor over bytes from outside (a save file, a downloaded document): every read is bounded
// by the bytes left, and running past the end calls the reader's failure, which raises the
// reader's own exception.
#include <cstddef>
#include <cstdint>

class BoundedBytes
{
public:
    typedef void (*Failure)(const char* what);

    BoundedBytes(const uint8_t* data, size_t size, Failure fail) : m_At(data), m_Left(size), m_Fail(fail) {}

    size_t Left() const { return m_Left; }
    const uint8_t* Take(size_t size)
    {
        if (size > m_Left)
        {
            m_Fail("it ends early");
            __builtin_unreachable();
        }
        const uint8_t* at = m_At;
        m_At += size;
        m_Left -= size;
        return at;
    }
    uint8_t Peek()
    {
        if (m_Left == 0)
            Take(1);
        return *m_At;
    }
    uint8_t Byte() { return *Take(1); }
    uint64_t BigEndian(int size)
    {
        const uint8_t* at = Take(size_t(size));
        uint64_t value = 0;
        for (int i = 0; i < size; ++i)
            value = (value << 8) | at[i];
        return value;
    }
    uint64_t LittleEndian(int size)
    {
        const uint8_t* at = Take(size_t(size));
        uint64_t value = 0;
        for (int i = size - 1; i >= 0; --i)
            value = (value << 8) | at[i];
        return value;
    }

private:
    const uint8_t* m_At;
    size_t m_Left;
    Failure m_Fail;
};
