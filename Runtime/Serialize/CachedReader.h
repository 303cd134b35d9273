#pragma once
// An inline read cursor over one locked block of a stream. The reader confines itself to
// one object's byte range: once a read leaves that range (or the stream) it reports the
// file as corrupted a single time and from then on gives zeros for every read that leaves
// the current block. Scalars are read without a call while they end inside the block.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include "Runtime/Serialize/ResourceImage.h"

class CacheReaderBase;

class CachedReader
{
public:
    CachedReader();
    // Releases a block still locked (a read that never reached End).
    ~CachedReader();
    CachedReader(const CachedReader&) = delete;
    CachedReader& operator=(const CachedReader&) = delete;

    // Reads will cover [position, position + size) of the reader's stream.
    void InitRead(CacheReaderBase& reader, size_t position, size_t size);
    // The three resource images of the serialized file being read (entries may be null).
    void InitResourceImages(ResourceImage* const* images);

    // Fixed-width read: copies straight from the block when the value ends inside it.
    template<class T> [[gnu::always_inline]] void Read(T& value)
    {
        if (m_End - m_Cursor >= ptrdiff_t(sizeof(T)))
        {
            memcpy(&value, m_Cursor, sizeof(T));
            m_Cursor += sizeof(T);
        }
        else
        {
            ReadSlow(&value, sizeof(T));
        }
    }
    uint8_t ReadByte()
    {
        uint8_t value;
        Read(value);
        return value;
    }
    // A read of any size.
    [[gnu::always_inline]] void Read(void* destination, size_t size)
    {
        if (FitsInBlock(size))
        {
            if (size != 0)
                memcpy(destination, m_Cursor, size);
            m_Cursor += size;
        }
        else
        {
            ReadLarge(destination, size);
        }
    }
    // A read of at most one block that may cross into the next block.
    void ReadSlow(void* destination, size_t size);

    void Skip(size_t size);
    // Moves up to the next multiple of 4 of the stream position, counted from the stream
    // start (block starts are multiples of 4). Neither checks the range nor changes blocks.
    void Align()
    {
        m_Cursor += (size_t(0) - (size_t(m_Cursor - m_Begin) - m_StreamStart)) & size_t(3);
    }
    // Where the stream that Align counts from starts in the blocks: a serialized file
    // unpacked from a download lies anywhere in its container's memory. InitRead resets it to 0.
    void SetStreamStart(size_t position) { m_StreamStart = position; }
    void SetPosition(size_t position);
    size_t GetPosition() const { return size_t(m_BlockIndex) * m_BlockSize + size_t(m_Cursor - m_Begin); }
    // Checks the final position, releases the block and returns the position.
    size_t End();

    // The bytes of the object's range from the cursor on (0 once past the range end).
    size_t GetBytesLeft() const;
    // True when count elements of at least elementBytes stream bytes each can still lie in
    // the object's range. A negative or larger count from the data is reported as
    // corruption (once per reader, like any read out of bounds) and false is returned, so
    // the caller reads the container as empty without allocating for it.
    [[gnu::always_inline]] bool CheckCount(int64_t count, size_t elementBytes)
    {
        // Every array read asks: the common answer stays inline, without a division.
        uint64_t needed = 0;
        if (count == 0 || (count > 0 && m_BlockIndex >= 0 && !__builtin_mul_overflow(uint64_t(count), elementBytes, &needed) &&
                           needed <= GetBytesLeftInRange()))
            return true;
        return CheckCountSlow(count, elementBytes);
    }
    bool IsOutOfBounds() const { return m_OutOfBounds; }

    // For a reader that keeps the cursor in a local over a long run of small reads (the
    // animator's constants): the cursor, the end of the inline path, the address Align counts
    // from and the address of the range's end (0 while no block is locked). The reader reads
    // inline exactly as Read does, gives the cursor back with PutCursor before any other call
    // and takes the window again after it.
    struct CursorWindow
    {
        const uint8_t* cursor;
        const uint8_t* end;
        uintptr_t alignOrigin;
        uintptr_t rangeEnd;
    };
    CursorWindow TakeCursorWindow() const
    {
        CursorWindow window{m_Cursor, m_End, reinterpret_cast<uintptr_t>(m_Begin) + m_StreamStart, 0};
        if (m_BlockIndex >= 0)
        {
            const size_t position = GetPosition();
            window.rangeEnd = reinterpret_cast<uintptr_t>(m_Cursor) + (position < m_RangeEnd ? m_RangeEnd - position : 0);
        }
        return window;
    }
    void PutCursor(const uint8_t* cursor) { m_Cursor = cursor; }

    // Resource images: a read function makes one active for the next array it reads.
    void SetActiveResourceImage(int index);
    void ClearActiveResourceImage() { m_ActiveResourceImage = -1; }
    bool IsResourceImageActive() const { return m_ActiveResourceImage >= 0; }
    // True when the file being read has the active image (its side file exists).
    bool HasActiveResourceImage() const { return m_ActiveResourceImage >= 0 && m_ResourceImages[m_ActiveResourceImage] != nullptr; }
    // Address of [offset, offset + size) in the active image; null, reported, when no image
    // is loaded for the active slot or the range does not lie inside the image.
    const uint8_t* GetResourceImageData(size_t offset, size_t size);
    // For data that stays in the streamed side file: its place and the image's path.
    StreamedResource GetStreamedResourceInfo(size_t offset, size_t size);

    CacheReaderBase* GetCacheReader() const { return m_Reader; }

private:
    // Sizes come from data too: compared unsigned so a huge one never looks negative. The
    // cursor may lie past the block end after Align.
    bool FitsInBlock(size_t size) const
    {
        ptrdiff_t left = m_End - m_Cursor;
        return left >= 0 && size_t(left) >= size;
    }
    size_t GetBytesLeftInRange() const
    {
        const size_t position = GetPosition();
        return position < m_RangeEnd ? m_RangeEnd - position : 0;
    }
    bool CheckCountSlow(int64_t count, size_t elementBytes);
    void ReadLarge(void* destination, size_t size);
    void CheckRange(size_t position, size_t size);
    // The checks every read starts with: false (and zeros in output) when it cannot go ahead;
    // otherwise the position it starts at.
    bool BeginRead(uint8_t* output, size_t size, size_t& position);
    void ReportOutOfBounds(size_t end, const char* comparison, size_t limit);
    void LockBlock(int blockIndex);
    void UnlockBlock();

    const uint8_t* m_Cursor;
    const uint8_t* m_Begin;
    size_t m_StreamStart = 0;
    const uint8_t* m_End;
    CacheReaderBase* m_Reader;
    int m_BlockIndex;
    size_t m_BlockSize;
    size_t m_RangeStart;
    size_t m_RangeEnd;
    bool m_OutOfBounds;
    int m_ActiveResourceImage; // -1 when none
    ResourceImage* m_ResourceImages[kResourceImageCount];
};
