/*
 * Reads one object's bytes from a block source, keeping one block locked and moving the lock as
 * the cursor crosses blocks. InitRead sets the range and locks the first block; inline reads that
 * do not fit go to ReadSlow or ReadLarge, which check the range through BeginRead and change
 * blocks through SetPosition. A failed check sets m_OutOfBounds, which lasts until the next
 * InitRead and turns those reads into zeros. End comes last, to check the final position and
 * release the block. Resource images are a separate path: one is made active, then its data or its
 * place is asked for.
 */
#include "Runtime/Serialize/CachedReader.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Serialize/CacheReaderBase.h"
#include "Runtime/Serialize/LoadErrorCount.h"
#include "Runtime/Strings/StringUtility.h"

// Sums of stream positions saturate instead of wrapping, so a huge size or count from
// damaged data can never look like a small, in-range one.
static size_t AddSaturated(size_t a, size_t b)
{
    return b > SIZE_MAX - a ? SIZE_MAX : a + b;
}

CachedReader::CachedReader()
    : m_Cursor(nullptr)
    , m_Begin(nullptr)
    , m_End(nullptr)
    , m_Reader(nullptr)
    , m_BlockIndex(-1)
    , m_BlockSize(0)
    , m_RangeStart(0)
    , m_RangeEnd(0)
    , m_OutOfBounds(false)
    , m_ActiveResourceImage(-1)
{
    for (int i = 0; i < kResourceImageCount; i++)
        m_ResourceImages[i] = nullptr;
}

CachedReader::~CachedReader()
{
    // This calls into the source when a block is still locked, so the source must outlive the
    // reader unless End was called.
    UnlockBlock();
}

void CachedReader::LockBlock(int blockIndex)
{
    // The source sets both block pointers, but m_Cursor still belongs to the previous block until
    // the caller sets it.
    m_Reader->LockCacheBlock(blockIndex, &m_Begin, &m_End);
    m_BlockIndex = blockIndex;
}

void CachedReader::UnlockBlock()
{
    // Index -1 stands for no lock, so a second call does nothing and the source's lock count stays
    // balanced.
    if (m_Reader != nullptr && m_BlockIndex >= 0)
        m_Reader->UnlockCacheBlock(m_BlockIndex);
    m_BlockIndex = -1;
}

void CachedReader::InitRead(CacheReaderBase& reader, size_t position, size_t size)
{
    // The old block must go back to the old source, so this comes before m_Reader changes.
    UnlockBlock();
    m_Reader = &reader;
    m_BlockSize = reader.GetCacheSize();
    m_RangeStart = position;
    m_RangeEnd = AddSaturated(position, size);
    m_StreamStart = 0;
    m_OutOfBounds = false;
    m_ActiveResourceImage = -1;

    // A start past the stream locks the stream's last block instead of one that is not
    // there; SetPosition below then reports the position.
    size_t length = reader.GetFileLength();
    size_t lockPosition = position < length ? position : length;
    // Most ranges start in the first block: no division for them (it is slow next to the
    // rest of a small object's read).
    int blockIndex = lockPosition < m_BlockSize ? 0 : int(lockPosition / m_BlockSize);
    LockBlock(blockIndex);

    // The fast path of the first block stops at the range end, so a read running past the
    // object's bytes meets the range check.
    size_t blockStart = size_t(blockIndex) * m_BlockSize;
    // blockStart is never above position, nor position above m_RangeEnd, so the subtraction cannot
    // wrap. For a range of 100 to 200 in a block of 4096 bytes, m_End becomes m_Begin + 200.
    if (m_RangeEnd - blockStart < size_t(m_End - m_Begin))
        m_End = m_Begin + (m_RangeEnd - blockStart);
    m_Cursor = m_Begin + (lockPosition - blockStart);
    if (m_Cursor > m_End)
        m_Cursor = m_End;

    // A start inside the stream is already in place and inside the range (which starts
    // there): only a start past the stream needs the checks (and report) of SetPosition.
    if (position >= length)
        SetPosition(position);
}

// The images are borrowed, not freed here. A null array clears the slots; InitRead keeps them and
// resets just the active index.
void CachedReader::InitResourceImages(ResourceImage* const* images)
{
    for (int i = 0; i < kResourceImageCount; i++)
        m_ResourceImages[i] = images != nullptr ? images[i] : nullptr;
}

void CachedReader::ReportOutOfBounds(size_t end, const char* comparison, size_t limit)
{
    EngineString message = FormatString("The file '%s' is corrupted! Remove it and launch kyrel again!\n[Position out of bounds! %zu %s %zu]",
                                        m_Reader->GetPathName(), end, comparison, limit);
    ReportMessage(message.c_str(), 0, "", __LINE__, kLogModeCorruptFile);
    CountLoadError();
}

// Callers must test m_OutOfBounds afterwards, since once it is set nothing more is checked or
// reported. With size 0 a position equal to the limit passes, so the cursor may rest at the very
// end.
void CachedReader::CheckRange(size_t position, size_t size)
{
    if (m_OutOfBounds)
        return;
    size_t end = AddSaturated(position, size);
    size_t length = m_Reader->GetFileLength();
    if (end > length)
    {
        ReportOutOfBounds(end, ">", length);
        m_OutOfBounds = true;
    }
    if (end > m_RangeEnd)
    {
        ReportOutOfBounds(end, ">", m_RangeEnd);
        m_OutOfBounds = true;
    }
    if (position < m_RangeStart)
    {
        ReportOutOfBounds(end, "<", m_RangeStart);
        m_OutOfBounds = true;
    }
}

// When the check fails, the block and cursor stay where they were. With blocks of 4096 bytes,
// position 5000 is offset 904 of block 1.
void CachedReader::SetPosition(size_t position)
{
    if (m_Reader == nullptr)
        return;
    CheckRange(position, 0);
    if (m_OutOfBounds)
        return;
    int blockIndex = int(position / m_BlockSize);
    if (blockIndex != m_BlockIndex)
    {
        UnlockBlock();
        LockBlock(blockIndex);
    }
    m_Cursor = m_Begin + (position - size_t(blockIndex) * m_BlockSize);
}

bool CachedReader::BeginRead(uint8_t* output, size_t size, size_t& position)
{
    // Without a stream, or past the range, the caller gets zeros.
    if (m_Reader == nullptr || m_BlockIndex < 0)
    {
        memset(output, 0, size);
        return false;
    }
    position = GetPosition();
    CheckRange(position, size);
    if (m_OutOfBounds)
    {
        memset(output, 0, size);
        return false;
    }
    return true;
}

void CachedReader::ReadSlow(void* destination, size_t size)
{
    uint8_t* output = static_cast<uint8_t*>(destination);
    size_t position = 0;
    if (!BeginRead(output, size, position))
        return;

    // A read that ended exactly at the block end, or an Align, can leave the cursor at or past the
    // end of the old block. Setting the same position again locks the block that really holds it.
    SetPosition(position);
    ptrdiff_t available = m_End - m_Cursor;
    size_t first = available <= 0 ? 0 : (size_t(available) < size ? size_t(available) : size);
    if (first != 0)
        memcpy(output, m_Cursor, first);
    if (first == size)
    {
        m_Cursor += size;
        return;
    }

    // The rest lies at the start of the next block.
    SetPosition(position + size);
    // With blocks of 4096 bytes, 4 bytes at position 4094 take 2 from the old block; the cursor
    // goes to offset 2 of block 1, and the other 2 come from m_Begin.
    size_t rest = size - first;
    size_t inBlock = size_t(m_End - m_Begin);
    size_t copied = rest < inBlock ? rest : inBlock;
    if (copied != 0)
        memcpy(output + first, m_Begin, copied);
    // If the source hands out fewer valid bytes than the remainder needs, the gap becomes zeros.
    if (copied < rest)
        memset(output + first + copied, 0, rest - copied);
}

// Splits the read into a head up to the next block boundary, a run of whole blocks and a tail.
// With blocks of 4096 bytes, 10000 bytes at position 4000 become 96 through ReadSlow, 8192 through
// DirectRead and 1712 through ReadSlow.
void CachedReader::ReadLarge(void* destination, size_t size)
{
    uint8_t* output = static_cast<uint8_t*>(destination);
    size_t position = 0;
    if (!BeginRead(output, size, position))
        return;

    size_t done = 0;
    // The outer remainder turns a full block into 0 when the position is already on a boundary.
    size_t toBoundary = (m_BlockSize - position % m_BlockSize) % m_BlockSize;
    if (toBoundary != 0)
    {
        done = toBoundary < size ? toBoundary : size;
        ReadSlow(output, done);
    }

    // Whole blocks go straight from the stream, bypassing the cache.
    size_t length = m_Reader->GetFileLength();
    size_t limit = position + size < length ? position + size : length;
    size_t wholeBlocks = limit > position + done ? (limit - position - done) / m_BlockSize : 0;
    if (wholeBlocks >= 1)
    {
        m_Reader->DirectRead(output + done, position + done, wholeBlocks * m_BlockSize);
        done += wholeBlocks * m_BlockSize;
        // DirectRead does not move the cursor; without this the tail would repeat bytes already
        // delivered.
        SetPosition(position + done);
    }

    while (done < size)
    {
        // ReadSlow can cross one block boundary at most, so a piece is never larger than a block.
        size_t piece = size - done < m_BlockSize ? size - done : m_BlockSize;
        ReadSlow(output + done, piece);
        done += piece;
    }
}

void CachedReader::Skip(size_t size)
{
    // A skip that leaves the block goes through SetPosition, so one that fails the range check
    // leaves the cursor in place.
    if (FitsInBlock(size))
        m_Cursor += size;
    else if (m_BlockIndex >= 0)
        SetPosition(AddSaturated(GetPosition(), size));
}

size_t CachedReader::End()
{
    if (m_Reader == nullptr || m_BlockIndex < 0)
        return m_RangeStart;
    size_t position = GetPosition();
    // Align moves the cursor unchecked, so a final position past the range is noticed here at the
    // latest.
    CheckRange(position, 0);
    UnlockBlock();
    // With all three null the inline path has no room, so a later read of one or more bytes
    // reaches BeginRead and gets zeros. A second End returns the range start.
    m_Cursor = m_Begin = m_End = nullptr;
    m_ActiveResourceImage = -1;
    return position;
}

size_t CachedReader::GetBytesLeft() const
{
    return m_BlockIndex < 0 ? 0 : GetBytesLeftInRange();
}

bool CachedReader::CheckCountSlow(int64_t count, size_t elementBytes)
{
    if (count == 0)
        return true;
    size_t left = GetBytesLeft();
    // Dividing the bytes left avoids the overflow that count * elementBytes could have. With 10
    // bytes left and elements of 4 bytes, a count of 2 passes and 3 fails. An element size of 0
    // sets no upper limit.
    bool valid = count > 0 && (elementBytes == 0 || uint64_t(count) <= left / elementBytes);
    if (valid)
        return true;
    if (!m_OutOfBounds)
    {
        const char* path = m_Reader != nullptr ? m_Reader->GetPathName() : "";
        EngineString message = FormatString("The file '%s' is corrupted! Remove it and launch kyrel again!\n[Count out of bounds! %lld elements of %zu bytes, %zu bytes left]",
                                            path, (long long)count, elementBytes, left);
        ReportMessage(message.c_str(), 0, "", __LINE__, kLogModeCorruptFile);
        CountLoadError();
        // CheckRange shares this flag, so later reads that leave the block also give zeros,
        // without another report.
        m_OutOfBounds = true;
    }
    return false;
}

void CachedReader::SetActiveResourceImage(int index)
{
    // An index outside the slots becomes -1, so the lookups below find no image instead of
    // indexing past the array.
    m_ActiveResourceImage = (index >= 0 && index < kResourceImageCount) ? index : -1;
}

const uint8_t* CachedReader::GetResourceImageData(size_t offset, size_t size)
{
    ResourceImage* image = m_ActiveResourceImage >= 0 ? m_ResourceImages[m_ActiveResourceImage] : nullptr;
    const char* path = m_Reader != nullptr ? m_Reader->GetPathName() : "";
    if (image == nullptr)
    {
        ErrorString(EngineString("Resource image for '") + path + "' couldn't be loaded!");
        return nullptr;
    }
    // The range comes from the file: check it against the image before handing out memory.
    size_t end = AddSaturated(offset, size);
    // Offset 100 and size 50 need 150 bytes, so an image of 120 is refused. An image without
    // memory can pass just for size 0, and the result is then null without a report. m_OutOfBounds
    // is not touched, so reads of the stream itself go on.
    if (end > image->size || (image->data == nullptr && size != 0))
    {
        EngineString message = FormatString("The file '%s' is corrupted! Remove it and launch kyrel again!\n[Resource data out of bounds! %zu > %u]",
                                            image->path.c_str(), end, unsigned(image->size));
        ReportMessage(message.c_str(), 0, "", __LINE__, kLogModeCorruptFile);
        CountLoadError();
        return nullptr;
    }
    return image->data != nullptr ? image->data + offset : nullptr;
}

// Gives the place and not the bytes, so the image's data need not be in memory. Without an active
// image an error is logged and path stays as constructed, while offset and size are still filled
// in.
StreamedResource CachedReader::GetStreamedResourceInfo(size_t offset, size_t size)
{
    StreamedResource info;
    info.offset = offset;
    info.size = size;
    ResourceImage* image = m_ActiveResourceImage >= 0 ? m_ResourceImages[m_ActiveResourceImage] : nullptr;
    if (image != nullptr)
        info.path = image->path;
    else
        ErrorString(EngineString("Resource image for '") + (m_Reader != nullptr ? m_Reader->GetPathName() : "") + "' couldn't be loaded!");
    return info;
}
