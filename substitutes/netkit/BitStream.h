#pragma once
// The kit's bit stream. Bits fill each byte from its most significant bit down; whole values go
// out in network byte order. A field of n bits written right-aligned is taken from the
// little-endian bytes of its value: each whole byte with bit 7 first, then the remaining n mod 8
// low-order bits of the next byte, highest first.
//
// Every read checks the unread bits first: a read past the end fails (returns false), leaves the
// output zero and consumes nothing, so a damaged packet can never be read beyond its end.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace netkit
{
class BitStream
{
public:
    BitStream() = default;
    // A stream over a copy of the given bytes, read from the start.
    BitStream(const uint8_t* data, size_t bytes);
    // A stream over a copy of the first bits of the bytes ((bits + 7) / 8 of them); empty for null.
    static BitStream FromBits(const uint8_t* data, size_t bits);
    // The same in place, keeping the storage this stream already has.
    void AssignBits(const uint8_t* data, size_t bits);

    void Reset();
    void ResetReadPointer() { m_ReadBit = 0; }
    void IgnoreBits(size_t bits) { m_ReadBit = bits > GetNumberOfUnreadBits() ? m_WriteBit : m_ReadBit + bits; }
    void IgnoreBytes(size_t bytes) { IgnoreBits(bytes * 8); }

    size_t GetNumberOfBitsUsed() const { return m_WriteBit; }
    size_t GetNumberOfBytesUsed() const { return (m_WriteBit + 7) / 8; }
    size_t GetReadOffset() const { return m_ReadBit; }
    void SetReadOffset(size_t bit) { m_ReadBit = bit < m_WriteBit ? bit : m_WriteBit; }
    size_t GetNumberOfUnreadBits() const { return m_WriteBit - m_ReadBit; }
    const uint8_t* GetData() const { return m_Data.data(); }

    void Write0() { WriteBit(false); }
    void Write1() { WriteBit(true); }
    void WriteBit(bool bit);
    bool ReadBit(bool& bit);

    // Right-aligned fields of up to 32 bits in the order described above.
    void WriteBits(uint32_t value, unsigned bits);
    bool ReadBits(uint32_t& value, unsigned bits);
    // The next 64 unread bits, the first one highest; consumes nothing. Bits past the written
    // ones are unspecified: a reader checks GetNumberOfUnreadBits before it uses them. With FieldFromWindow a reader decodes several fields from one load.
    uint64_t PeekWindow() const;
    // A right-aligned field of up to 32 bits that starts at the window's top bit.
    static uint32_t FieldFromWindow(uint64_t window, unsigned bits);

    // Raw bytes, aligned or not.
    void WriteBytes(const void* data, size_t bytes);
    bool ReadBytes(void* data, size_t bytes);

    // Whole values in network byte order.
    void Write(uint8_t v) { WriteBits(v, 8); }
    void Write(bool v) { WriteBit(v); }
    void Write(int8_t v) { Write(static_cast<uint8_t>(v)); }
    void Write(uint16_t v);
    void Write(int16_t v) { Write(static_cast<uint16_t>(v)); }
    void Write(uint32_t v);
    void Write(int32_t v) { Write(static_cast<uint32_t>(v)); }
    void Write(uint64_t v);
    void Write(int64_t v) { Write(static_cast<uint64_t>(v)); }
    void Write(float v);
    void Write(double v);
    bool Read(uint8_t& v);
    bool Read(bool& v) { return ReadBit(v); }
    bool Read(int8_t& v);
    bool Read(uint16_t& v);
    bool Read(int16_t& v);
    bool Read(uint32_t& v);
    bool Read(int32_t& v);
    bool Read(uint64_t& v);
    bool Read(int64_t& v);
    bool Read(float& v);
    bool Read(double& v);

    // Appends the unread bits of another stream.
    void Write(const BitStream& other);

private:
    std::vector<uint8_t> m_Data;
    size_t m_WriteBit = 0;
    size_t m_ReadBit = 0;
};
// Single bits sit on the hot path of every packet: inline.
inline void BitStream::WriteBit(bool bit)
{
    if (m_WriteBit % 8 == 0)
        m_Data.push_back(0);
    if (bit)
        m_Data[m_WriteBit / 8] |= static_cast<uint8_t>(0x80u >> (m_WriteBit % 8));
    ++m_WriteBit;
}

inline bool BitStream::ReadBit(bool& bit)
{
    bit = false;
    if (m_ReadBit >= m_WriteBit)
        return false;
    bit = (m_Data[m_ReadBit / 8] & (0x80u >> (m_ReadBit % 8))) != 0;
    ++m_ReadBit;
    return true;
}

inline uint64_t BitStream::PeekWindow() const
{
    const size_t byte = m_ReadBit / 8;
    const size_t available = m_Data.size() > byte ? m_Data.size() - byte : 0;
    uint64_t window = 0;
    if (available >= 8)
    {
        std::memcpy(&window, m_Data.data() + byte, 8);
        window = __builtin_bswap64(window);
    }
    else
    {
        for (size_t i = 0; i < available; ++i)
            window |= uint64_t(m_Data[byte + i]) << (56 - 8 * i);
    }
    return window << (m_ReadBit % 8);
}

inline uint32_t BitStream::FieldFromWindow(uint64_t window, unsigned bits)
{
    if (bits == 0)
        return 0;
    // The whole bytes arrive lowest first: one byte swap puts them in place above the rest.
    const uint64_t field = window >> (64 - bits);
    const unsigned whole = bits / 8, rest = bits % 8;
    const uint32_t low = uint32_t(field & ((1u << rest) - 1)) << (8 * whole);
    if (whole == 0)
        return low;
    return low | __builtin_bswap32(uint32_t(field >> rest) << (32 - 8 * whole));
}

inline bool BitStream::ReadBits(uint32_t& value, unsigned bits)
{
    value = 0;
    if (bits > 32 || bits > GetNumberOfUnreadBits())
        return false;
    value = FieldFromWindow(PeekWindow(), bits);
    m_ReadBit += bits;
    return true;
}
}  // namespace netkit
