#pragma once
// A byte stream from one writer to one reader. Each side owns a position record; ordinary
// reads and writes touch only their own record (a rounding, a comparison and a copy). A side
// publishes its position for the other with full barriers, and the two meet under a mutex
// only when one of them wraps around the end of the ring or must wait for the other.
//
// Both sides must request the same sequence of sizes and alignments (alignments are powers
// of two): the wrap points depend only on those, so reader and writer wrap at the same
// places.
//
// Modes:
//   kModeThreadedRing   ring shared by two threads; owns its memory, mutex and semaphores
//   kModeReadMemory     reader over memory that holds a finished stream; never waits
//   kModeGrowable       recording buffer for one thread; grows instead of wrapping
//   kModeInMemoryRing   ring over caller memory without a lock: one thread, no wrapping
//
// A side that has to wait (and a reader that wraps) publishes on its own what it has copied
// in (writer) or finished with (reader), unless it handed out a pointer (GetWriteDataPointer,
// GetReadDataPointer) since it last published: so two sides that wait for each other always
// get going again. A writer publishes its position from before a wrap, never the new lap. A reader
// that holds pointers into the ring while asking for more must release often enough for the
// writer to find room.
//
// A value larger than a threaded ring, a read past the end of a finished stream and a
// request past the limit of an in-memory ring are reported and give null.
#include <cstdint>
#include <cstring>

class Mutex;
class Semaphore;

class StreamRingBuffer
{
public:
    enum Mode
    {
        kModeThreadedRing = 0,
        kModeReadMemory = 1,
        kModeGrowable = 2,
        kModeInMemoryRing = 3,
    };

    enum
    {
        kDefaultGrowStep = 8192,
        kStreamingMarker = 1234,
    };

    // One side's position. The published pair is the only part the other side reads; it is
    // accessed with atomic operations.
    struct Record
    {
        uint32_t position;
        uint32_t limit; // how far this side may go without asking
        uint32_t wrapCount;
        uint32_t publishedPosition;
        uint32_t publishedWrapCount;
    };
    static_assert(sizeof(Record) == 20, "two records make the 40-byte header of an in-memory ring");

    StreamRingBuffer();
    ~StreamRingBuffer();

    StreamRingBuffer(const StreamRingBuffer&) = delete;
    StreamRingBuffer& operator=(const StreamRingBuffer&) = delete;

    // A buffer of size bytes (none when 0) under label Utility. The threaded ring also gets
    // its mutex and semaphores. An object that holds a buffer is released first.
    void Create(Mode mode, uint32_t size);
    // A reader over size bytes of a finished stream (not copied, not freed).
    void CreateFromMemory(const void* memory, uint32_t size);
    // A ring whose two records are the first 40 bytes of memory (reader, then writer) and
    // whose data follows. kModeThreadedRing gets a mutex and semaphores; any other mode
    // becomes kModeInMemoryRing. The memory stays the caller's. Less than 40 bytes is reported.
    void CreateInMemory(Mode mode, uint32_t size, void* memory);
    // Both sides back to the start of the buffer.
    void Reset();
    // Frees what this object allocated and returns to the constructed state.
    void Release();

    Mode GetMode() const { return m_Mode; }
    void* GetBuffer() const { return m_Buffer; }
    // Bytes recorded so far for a growable buffer, otherwise the buffer size.
    uint32_t GetCurrentSize() const;
    uint32_t GetBufferSize() const { return m_BufferSize; }

    // ---- Writer side ----
    // Reserves size bytes at the next multiple of alignment and returns where to put them;
    // null after a report when they can never fit. The reservation counts as unfinished until
    // the next WriteSubmitData.
    void* GetWriteDataPointer(uint32_t size, uint32_t alignment)
    {
        void* target = ReserveWrite(size, alignment);
        m_WriterHoldsData = true;
        return target;
    }

    // Copies a value of size bytes in at the next multiple of alignment.
    void WriteValue(const void* data, uint32_t size, uint32_t alignment)
    {
        void* target = ReserveWrite(size, alignment);
        if (target != nullptr)
            memcpy(target, data, size);
    }
    template<class T> void WriteValue(const T& value, uint32_t alignment = alignof(T))
    {
        WriteValue(&value, sizeof(T), alignment);
    }

    // Publishes what was written and wakes the reader.
    void WriteSubmitData();
    // A large block in chunks of at most chunkSize bytes (0: one chunk), each followed by a
    // marker word and a submit, so the reader can consume the start of the block while the
    // rest is still being written.
    void WriteStreamingData(const void* data, uint32_t size, uint32_t alignment, uint32_t chunkSize);

    // ---- Reader side ----
    // The next size bytes at the next multiple of alignment; null after a report when they
    // can never be read. The bytes stay valid until the next ReadReleaseData.
    const void* GetReadDataPointer(uint32_t size, uint32_t alignment)
    {
        const void* source = ReserveRead(size, alignment);
        m_ReaderHoldsData = true;
        return source;
    }

    // Copies the next value of size bytes out; false (destination untouched) when it cannot
    // be read.
    bool ReadValue(void* destination, uint32_t size, uint32_t alignment)
    {
        const void* source = ReserveRead(size, alignment);
        if (source == nullptr)
            return false;
        memcpy(destination, source, size);
        return true;
    }
    // A copy of the next value; a value-initialised T when it cannot be read.
    template<class T> T ReadValue(uint32_t alignment = alignof(T))
    {
        T value{};
        ReadValue(&value, sizeof(T), alignment);
        return value;
    }

    // Publishes how far the reader got and wakes the writer.
    void ReadReleaseData();
    // The mirror of WriteStreamingData with the same size, alignment and chunk size; with a
    // null destination the block is only skipped.
    void ReadStreamingData(void* destination, uint32_t size, uint32_t alignment, uint32_t chunkSize);

    // Seconds each side spent asleep waiting for the other. Each is written by its own side:
    // read it there, or after the other thread has ended.
    double GetReaderWaitTime() const { return m_ReaderWaitTime; }
    double GetWriterWaitTime() const { return m_WriterWaitTime; }

    const Record& GetReaderRecord() const { return *m_Reader; }
    const Record& GetWriterRecord() const { return *m_Writer; }

    static uint32_t AlignUp(uint32_t value, uint32_t alignment)
    {
        return (value + alignment - 1) & ~(alignment - 1);
    }

private:
    // The side's position logic: the ordinary case is a rounding, a comparison with the
    // side's own limit and a move.
    void* ReserveWrite(uint32_t size, uint32_t alignment)
    {
        uint32_t start = AlignUp(m_Writer->position, alignment);
        uint32_t end = start + size;
        if (end > m_Writer->limit || end < start)
        {
            if (!HandleWriteOverflow(start, end))
                return nullptr;
        }
        m_Writer->position = end;
        return m_Buffer + start;
    }

    const void* ReserveRead(uint32_t size, uint32_t alignment)
    {
        uint32_t start = AlignUp(m_Reader->position, alignment);
        uint32_t end = start + size;
        if (end > m_Reader->limit || end < start)
        {
            if (!HandleReadOverflow(start, end))
                return nullptr;
        }
        m_Reader->position = end;
        return m_Buffer + start;
    }

    // Adjust start and end (a wrap moves them to the start of the ring) and this side's limit,
    // waiting for the other side when needed. False when the request can never be served.
    bool HandleWriteOverflow(uint32_t& start, uint32_t& end);
    bool HandleReadOverflow(uint32_t& start, uint32_t& end);

    void Publish(Record& record);
    void PublishPosition(Record& record, uint32_t position, uint32_t wrapCount);
    void WakeWaiter(int32_t* waitingFlag, Semaphore* semaphore);
    bool Grow(uint32_t start, uint32_t end);
    void ResetRecords();
    void CreateSyncObjects();

    Mode m_Mode;
    char* m_Buffer;
    uint32_t m_BufferSize;
    uint32_t m_GrowStep;
    Record* m_Reader;
    Record* m_Writer;
    Record m_ReaderRecord;
    Record m_WriterRecord;
    Mutex* m_Mutex;
    Semaphore* m_WriterSemaphore; // the writer sleeps on it
    Semaphore* m_ReaderSemaphore; // the reader sleeps on it
    int32_t m_WriterWaiting;
    int32_t m_ReaderWaiting;
    double m_ReaderWaitTime;
    double m_WriterWaitTime;
    bool m_OwnsBuffer;
    // A pointer handed out since the side last published (the caller may still be filling or
    // reading it): until then the side must not publish on its own.
    bool m_WriterHoldsData;
    bool m_ReaderHoldsData;
};
