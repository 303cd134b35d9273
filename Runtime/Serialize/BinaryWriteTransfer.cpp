/*
 * Writes strings and byte arrays behind a 4-byte length, and typeless blobs without one, through
 * one CachedWriter. A blob's count must already be in the stream, and only the blob is aligned
 * here.
 */
#include "Runtime/Serialize/BinaryWriteTransfer.h"

BinaryWriteTransfer::BinaryWriteTransfer(uint32_t flags, int buildTarget)
    : TransferBase(flags)
    , m_BuildTarget(buildTarget)
{
}

void BinaryWriteTransfer::WriteString(const char* text, size_t length)
{
    WriteUInt32(uint32_t(length));
    if (length != 0)
        m_Cache.Write(text, length);
}

void BinaryWriteTransfer::WriteByteArray(const DynamicArray<uint8_t>& bytes)
{
    WriteUInt32(uint32_t(bytes.size()));
    if (!bytes.empty())
        m_Cache.Write(bytes.data(), bytes.size());
}

void BinaryWriteTransfer::WriteTypelessData(uint32_t byteCount, const void* source)
{
    if (source != nullptr)
    {
        m_Cache.Write(source, byteCount);
    }
    else
    {
        // The count is already in the stream: keep the stream readable with zeros.
        static const uint8_t kZeros[256] = {};
        // Goes out in pieces of at most 256 bytes: a count of 600 writes 256, 256 and 88.
        for (uint32_t left = byteCount; left != 0;)
        {
            uint32_t piece = left < sizeof(kZeros) ? left : uint32_t(sizeof(kZeros));
            m_Cache.Write(kZeros, piece);
            left -= piece;
        }
    }
    Align();
}
