#include "Runtime/Serialize/FileCacherRead.h"
#include <climits>
#include <cstring>
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Strings/StringUtility.h"

namespace
{
// Large enough that a whole-file load makes few system calls, small enough to keep for every
// open file.
enum { kReadWindowSize = 128 * 1024 };
}

FileCacherRead::FileCacherRead(std::string_view path, size_t blockSize, int largestBlockCount)
    : m_BlockSize(blockSize)
    , m_LargestBlockCount(largestBlockCount)
    , m_FileLength(0)
    , m_UseCounter(0)
    , m_Window(nullptr)
    , m_WindowCapacity(0)
    , m_WindowStart(0)
    , m_WindowValid(0)
{
    m_Path = PathToAbsolutePath(path);
    // File offsets are 32-bit signed; anything past that cannot be read anyway.
    int64_t length = ::GetFileLength(m_Path);
    m_FileLength = size_t(length < 0 ? 0 : (length > INT_MAX ? INT_MAX : length));
    if (!m_File.Open(m_Path, kFileRead, kFileFlagSilent))
    {
        ErrorString(FormatString("Could not open file %s for read", m_Path.c_str()));
        return;
    }
}

FileCacherRead::~FileCacherRead()
{
    for (BlockMap::iterator i = m_Blocks.begin(); i != m_Blocks.end(); ++i)
        KYREL_FREE(kMemFile, i->second.data);
    m_Blocks.clear();
    if (m_Window != nullptr)
        KYREL_FREE(kMemFile, m_Window);
    if (m_File.IsOpen())
        m_File.Close();
}

size_t FileCacherRead::ValidBytesInBlock(int blockIndex) const
{
    size_t start = size_t(blockIndex) * m_BlockSize;
    if (start >= m_FileLength)
        return 0;
    size_t left = m_FileLength - start;
    return left < m_BlockSize ? left : m_BlockSize;
}

void FileCacherRead::LockCacheBlock(int blockIndex, const uint8_t** begin, const uint8_t** end)
{
    BlockMap::iterator found = m_Blocks.find(blockIndex);
    if (found == m_Blocks.end())
    {
        if (int(m_Blocks.size()) >= m_LargestBlockCount)
            EvictOneBlock();
        uint8_t* data = static_cast<uint8_t*>(KYREL_MALLOC_ALIGNED(kMemFile, m_BlockSize, 16));
        size_t valid = ValidBytesInBlock(blockIndex);
        size_t got = 0;
        if (valid >= 1)
            got = ReadThroughWindow(size_t(blockIndex) * m_BlockSize, data, valid);
        // A file that shrank since it was measured leaves zeros, never stale memory.
        memset(data + got, 0, m_BlockSize - got);
        CacheBlock block = { data, blockIndex, 0, 0 };
        found = m_Blocks.insert(BlockMap::value_type(blockIndex, block)).first;
    }

    m_UseCounter++;
    found->second.lastUse = m_UseCounter;
    found->second.lockCount++;
    *begin = found->second.data;
    *end = found->second.data + ValidBytesInBlock(blockIndex);
}

size_t FileCacherRead::ReadThroughWindow(size_t position, uint8_t* destination, size_t size)
{
    if (position > size_t(INT_MAX))
        return 0;
    // A window would not save anything for blocks as large as itself, or for a file that is
    // a single block.
    if (size >= size_t(kReadWindowSize) || m_FileLength <= m_BlockSize)
        return size_t(m_File.ReadAt(int(position), destination, int(size)));

    if (position < m_WindowStart || position + size > m_WindowStart + m_WindowValid)
    {
        if (m_Window == nullptr)
        {
            m_WindowCapacity = m_FileLength < size_t(kReadWindowSize) ? m_FileLength : size_t(kReadWindowSize);
            m_Window = static_cast<uint8_t*>(KYREL_MALLOC_ALIGNED(kMemFile, m_WindowCapacity, 16));
        }
        const size_t left = m_FileLength - position;
        const size_t wanted = left < m_WindowCapacity ? left : m_WindowCapacity;
        m_WindowStart = position;
        m_WindowValid = size_t(m_File.ReadAt(int(position), m_Window, int(wanted)));
    }
    // A file that shrank since it was measured gives fewer bytes than asked.
    const size_t available = m_WindowStart + m_WindowValid > position ? m_WindowStart + m_WindowValid - position : 0;
    const size_t copied = size < available ? size : available;
    memcpy(destination, m_Window + (position - m_WindowStart), copied);
    return copied;
}

void FileCacherRead::UnlockCacheBlock(int blockIndex)
{
    BlockMap::iterator found = m_Blocks.find(blockIndex);
    if (found == m_Blocks.end() || found->second.lockCount <= 0)
        return;
    found->second.lockCount--;
    if (found->second.lockCount == 0 && int(m_Blocks.size()) > m_LargestBlockCount)
        EvictOneBlock();
}

void FileCacherRead::EvictOneBlock()
{
    // The oldest unlocked block goes. Ages are taken relative to the use counter, so the
    // order stays right when the counter wraps.
    BlockMap::iterator oldest = m_Blocks.end();
    uint32_t oldestAge = 0;
    for (BlockMap::iterator i = m_Blocks.begin(); i != m_Blocks.end(); ++i)
    {
        if (i->second.lockCount != 0)
            continue;
        uint32_t age = m_UseCounter - i->second.lastUse;
        if (oldest == m_Blocks.end() || age > oldestAge)
        {
            oldest = i;
            oldestAge = age;
        }
    }
    if (oldest == m_Blocks.end())
        return;
    KYREL_FREE(kMemFile, oldest->second.data);
    m_Blocks.erase(oldest);
}

void FileCacherRead::DirectRead(void* destination, size_t position, size_t size)
{
    if (size == 0)
        return;
    if (position > m_FileLength || m_FileLength - position < size)
        ReportMessage("m_FileSize - position < size", 0, "", __LINE__, kLogModeOutOfMemoryReport);
    // The read goes ahead and delivers what the file has; the rest reads as zeros.
    size_t got = 0;
    if (position <= size_t(INT_MAX) && size <= size_t(INT_MAX))
        got = size_t(m_File.ReadAt(int(position), destination, int(size)));
    if (got < size)
        memset(static_cast<uint8_t*>(destination) + got, 0, size - got);
}
