/*
 * Packs values at any bit position into one growing byte buffer and reads them back. Writes append
 * at m_WriteBit while reads advance m_ReadBit, so a filled stream can be read from its start
 * without being rewound. Wider values are split into bytes, highest first, and pass through
 * WriteBytes; signed and floating reads reuse the unsigned ones. Between calls the buffer holds
 * exactly (m_WriteBit + 7) / 8 bytes and the unused low bits of its last byte are zero, because
 * writers merge new bits with OR.
 */
#include "substitutes/netkit/BitStream.h"
#include <cstring>

namespace netkit
{
BitStream::BitStream(const uint8_t* data, size_t bytes) : m_Data(data, data + bytes), m_WriteBit(bytes * 8) {}

BitStream BitStream::FromBits(const uint8_t* data, size_t bits)
{
    BitStream stream;
    stream.AssignBits(data, bits);
    return stream;
}

void BitStream::AssignBits(const uint8_t* data, size_t bits)
{
    m_ReadBit = 0;
    if (data == nullptr || bits == 0)
    {
        m_Data.clear();
        m_WriteBit = 0;
        return;
    }
    // For 13 bits this copies two bytes, and the mask below is 0xf8, which keeps the top five bits
    // of the second.
    m_Data.assign(data, data + (bits + 7) / 8);
    m_WriteBit = bits;
    // Bits past the length read as nothing; clear them so appending stays exact.
    if (bits % 8 != 0)
        m_Data.back() &= static_cast<uint8_t>(0xffu << (8 - bits % 8));
}

void BitStream::Reset()
{
    m_Data.clear();
    m_WriteBit = 0;
    m_ReadBit = 0;
}

void BitStream::WriteBits(uint32_t value, unsigned bits)
{
    if (bits > 32)
        bits = 32;
    // Grows to the final size at once; the new bytes must be zero for the OR below.
    m_Data.resize((m_WriteBit + bits + 7) / 8, 0);
    unsigned shift = 0;
    while (bits > 0)
    {
        // A chunk of up to 8 bits lands in at most two bytes.
        unsigned take = bits >= 8 ? 8 : bits;
        uint32_t chunk = (value >> shift) & ((1u << take) - 1);
        size_t byte = m_WriteBit / 8;
        unsigned offset = m_WriteBit % 8;
        // Lines the chunk up in a 16-bit pair of bytes: 5 bits at offset 6 shift left by 5,
        // putting two bits in this byte and three in the next.
        uint32_t placed = chunk << (16 - offset - take);
        m_Data[byte] |= static_cast<uint8_t>(placed >> 8);
        // Without a spill the next byte may not exist, so it must not be touched.
        if (offset + take > 8)
            m_Data[byte + 1] |= static_cast<uint8_t>(placed);
        m_WriteBit += take;
        bits -= take;
        shift += 8;
    }
}

void BitStream::WriteBytes(const void* data, size_t bytes)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (m_WriteBit % 8 == 0)
    {
        // Inserting at the end matches m_WriteBit only because the buffer never keeps spare bytes.
        m_Data.insert(m_Data.end(), p, p + bytes);
        m_WriteBit += bytes * 8;
        return;
    }
    for (size_t i = 0; i < bytes; ++i)
        WriteBits(p[i], 8);
}

bool BitStream::ReadBytes(void* data, size_t bytes)
{
    uint8_t* p = static_cast<uint8_t*>(data);
    // Dividing the unread bits, rather than multiplying bytes by 8, keeps a huge count from
    // overflowing past the check.
    if (bytes > GetNumberOfUnreadBits() / 8)
    {
        if (bytes > 0)
            std::memset(p, 0, bytes);
        return false;
    }
    if (m_ReadBit % 8 == 0)
    {
        if (bytes > 0)
            std::memcpy(p, m_Data.data() + m_ReadBit / 8, bytes);
        m_ReadBit += bytes * 8;
        return true;
    }
    // Each byte straddles two stored ones; the one after the last may be past the data when
    // the stream ends there, so the last byte reads it only when it exists.
    const unsigned shift = m_ReadBit % 8;
    const uint8_t* source = m_Data.data() + m_ReadBit / 8;
    const size_t stored = m_Data.size() - m_ReadBit / 8;
    for (size_t i = 0; i < bytes; ++i)
    {
        const unsigned next = i + 1 < stored ? source[i + 1] : 0u;
        // Here shift is 1 to 7. With 3, the low five bits of this byte join the top three of the
        // next.
        p[i] = static_cast<uint8_t>((unsigned(source[i]) << shift) | (next >> (8 - shift)));
    }
    m_ReadBit += bytes * 8;
    return true;
}

void BitStream::Write(uint16_t v)
{
    uint8_t b[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    WriteBytes(b, 2);
}

void BitStream::Write(uint32_t v)
{
    uint8_t b[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                    static_cast<uint8_t>(v)};
    WriteBytes(b, 4);
}

void BitStream::Write(uint64_t v)
{
    Write(static_cast<uint32_t>(v >> 32));
    Write(static_cast<uint32_t>(v));
}

void BitStream::Write(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    Write(bits);
}

void BitStream::Write(double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    Write(bits);
}

bool BitStream::Read(uint8_t& v)
{
    uint32_t x;
    bool ok = ReadBits(x, 8);
    v = static_cast<uint8_t>(x);
    return ok;
}

// Whole values come from the read window, aligned or not, in one step.
bool BitStream::Read(uint16_t& v)
{
    v = 0;
    if (GetNumberOfUnreadBits() < 16)
        return false;
    v = static_cast<uint16_t>(PeekWindow() >> 48);
    m_ReadBit += 16;
    return true;
}

bool BitStream::Read(uint32_t& v)
{
    v = 0;
    if (GetNumberOfUnreadBits() < 32)
        return false;
    v = static_cast<uint32_t>(PeekWindow() >> 32);
    m_ReadBit += 32;
    return true;
}

bool BitStream::Read(uint64_t& v)
{
    v = 0;
    // Checking all 64 bits first means neither half can fail, and a short stream loses nothing.
    if (GetNumberOfUnreadBits() < 64)
        return false;
    // At an unaligned position the window holds as few as 57 stream bits, too few for one load,
    // hence two halves.
    uint32_t hi, lo;
    Read(hi);
    Read(lo);
    v = (uint64_t(hi) << 32) | lo;
    return true;
}

namespace
{
// A value read through the unsigned type of its size, then its bits taken as the value's.
template<class Value, class Bits>
bool ReadAs(BitStream& stream, Value& v)
{
    Bits bits;
    // A failed read zeroes bits, so the copy below still gives v a defined zero.
    bool ok = stream.Read(bits);
    std::memcpy(&v, &bits, sizeof(v));
    return ok;
}
}  // namespace

bool BitStream::Read(int8_t& v)
{
    return ReadAs<int8_t, uint8_t>(*this, v);
}

bool BitStream::Read(int16_t& v)
{
    return ReadAs<int16_t, uint16_t>(*this, v);
}

bool BitStream::Read(int32_t& v)
{
    return ReadAs<int32_t, uint32_t>(*this, v);
}

bool BitStream::Read(int64_t& v)
{
    return ReadAs<int64_t, uint64_t>(*this, v);
}

bool BitStream::Read(float& v)
{
    return ReadAs<float, uint32_t>(*this, v);
}

bool BitStream::Read(double& v)
{
    return ReadAs<double, uint64_t>(*this, v);
}

void BitStream::Write(const BitStream& other)
{
    // Going bit by bit lets the two streams differ in alignment; the other's read position stays
    // where it is.
    for (size_t bit = other.m_ReadBit; bit < other.m_WriteBit; ++bit)
        WriteBit((other.m_Data[bit / 8] & (0x80u >> (bit % 8))) != 0);
}
}  // namespace netkit
