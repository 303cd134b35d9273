/*
 * Reads counts, byte blobs and resource-image arrays from one CachedReader, whose position moves
 * on with each read, so calls must follow the order of the data. ReadArray and ReadString size
 * their containers from ReadCount, where a rejected count becomes 0 and leaves them empty. The
 * string helper at the end works on a plain buffer instead.
 */
#include "Runtime/Serialize/BinaryReadTransfer.h"

BinaryReadTransfer::BinaryReadTransfer(uint32_t flags)
    : TransferBase(flags)
{
}

size_t BinaryReadTransfer::ReadCount(size_t elementBytes)
{
    int32_t count;
    m_Cache.Read(count);
    if (!m_Cache.CheckCount(count, elementBytes == 0 ? 1 : elementBytes))
        return 0;
    return size_t(count);
}

size_t BinaryReadTransfer::ReadResourceImageArray(size_t elementBytes, const uint8_t** source)
{
    int32_t count;
    uint32_t offset;
    m_Cache.Read(count);
    m_Cache.Read(offset);
    *source = nullptr;
    if (count < 0)
    {
        // A negative count can lie in no image; report it as any corrupt count.
        m_Cache.CheckCount(count, elementBytes);
        m_Cache.ClearActiveResourceImage();
        return 0;
    }
    const uint8_t* data = m_Cache.GetResourceImageData(offset, size_t(count) * elementBytes);
    // Cleared whether or not the data was found, so the active image serves one array only.
    m_Cache.ClearActiveResourceImage();
    if (data == nullptr)
        return 0;
    *source = data;
    return size_t(count);
}

void BinaryReadTransfer::ReadByteArray(DynamicArray<uint8_t>& bytes)
{
    ReadArray(bytes);
}

void BinaryReadTransfer::ReadTypelessData(uint32_t byteCount, void* destination)
{
    if (destination != nullptr)
        m_Cache.Read(destination, byteCount);
    else
        m_Cache.Skip(byteCount);
    Align();
}

void BinaryReadTransfer::TransferTypelessData(uint32_t& byteCount, const char*, uint32_t)
{
    byteCount = uint32_t(ReadCount(1));
}

bool ReadNullTerminatedString(EngineString& text, const char*& cursor, const char* end)
{
    const char* start = cursor;
    while (cursor < end && *cursor != '\0')
        cursor++;
    text.append(start, size_t(cursor - start));
    // Text without a NUL is still appended: "ab" at the end of the buffer adds "ab" and returns
    // false.
    if (cursor == end)
        return false;
    cursor++;
    return true;
}
