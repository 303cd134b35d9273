#pragma once
// An inline write cursor over one locked block of a writer source. Scalars are written
// without a call while they end strictly before the block end; a write reaching the block
// end always moves on to the next block.
#include <cstddef>
#include <cstdint>
#include <cstring>

class CacheWriterBase;

class CachedWriter
{
public:
    CachedWriter();
    // Releases a block still locked (writing that never completed).
    ~CachedWriter();
    CachedWriter(const CachedWriter&) = delete;
    CachedWriter& operator=(const CachedWriter&) = delete;

    void InitWrite(CacheWriterBase& writer);

    template<class T> void Write(const T& value)
    {
        if (m_End - m_Cursor > ptrdiff_t(sizeof(T)))
        {
            memcpy(m_Cursor, &value, sizeof(T));
            m_Cursor += sizeof(T);
        }
        else
        {
            WriteSlow(&value, sizeof(T));
        }
    }
    void WriteByte(uint8_t value) { Write(value); }
    void Write(const void* source, size_t size);
    // A write of at most one block that may cross into the next block.
    void WriteSlow(const void* source, size_t size);
    // Writes zero bytes up to the next multiple of 4 of the stream position.
    void Align();

    size_t GetPosition() const { return size_t(m_BlockIndex) * m_BlockSize + size_t(m_Cursor - m_Begin); }
    // Releases the block and tells the source the final length.
    bool CompleteWriting();

    CacheWriterBase* GetCacheWriter() const { return m_Writer; }

private:
    uint8_t* m_Cursor;
    uint8_t* m_Begin;
    uint8_t* m_End;
    int m_BlockIndex;
    size_t m_BlockSize;
    CacheWriterBase* m_Writer;
};
