#include "Runtime/Serialize/StreamRingBuffer.h"
#include <new>
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/Threads/Atomics.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"
#include "platform/ios/PlatformInfo.h"

// The published pair of a record is shared between the two threads; everything else in a
// record is private to its side.
namespace
{
inline uint32_t LoadShared(const uint32_t* value)
{
    return __atomic_load_n(value, __ATOMIC_SEQ_CST);
}

inline void StoreShared(uint32_t* value, uint32_t newValue)
{
    __atomic_store_n(value, newValue, __ATOMIC_SEQ_CST);
}

const uint32_t kInMemoryHeaderSize = 2 * sizeof(StreamRingBuffer::Record);
}

StreamRingBuffer::StreamRingBuffer()
    : m_Mode(kModeReadMemory)
    , m_Buffer(nullptr)
    , m_BufferSize(0)
    , m_GrowStep(kDefaultGrowStep)
    , m_Reader(&m_ReaderRecord)
    , m_Writer(&m_WriterRecord)
    , m_ReaderRecord()
    , m_WriterRecord()
    , m_Mutex(nullptr)
    , m_WriterSemaphore(nullptr)
    , m_ReaderSemaphore(nullptr)
    , m_WriterWaiting(0)
    , m_ReaderWaiting(0)
    , m_ReaderWaitTime(0.0)
    , m_WriterWaitTime(0.0)
    , m_OwnsBuffer(false)
    , m_WriterHoldsData(false)
    , m_ReaderHoldsData(false)
{
}

StreamRingBuffer::~StreamRingBuffer()
{
    Release();
}

void StreamRingBuffer::Create(Mode mode, uint32_t size)
{
    Release();
    m_Reader = &m_ReaderRecord;
    m_Writer = &m_WriterRecord;
    m_Mode = mode;
    if (size != 0)
    {
        m_Buffer = static_cast<char*>(AllocateWithLabel(size, kDefaultMemoryAlignment, kMemUtility, 0, "", __LINE__));
        m_OwnsBuffer = m_Buffer != nullptr;
    }
    m_BufferSize = m_Buffer != nullptr ? size : 0;
    ResetRecords();
    if (mode == kModeThreadedRing)
        CreateSyncObjects();
}

void StreamRingBuffer::CreateFromMemory(const void* memory, uint32_t size)
{
    Release();
    m_Reader = &m_ReaderRecord;
    m_Writer = &m_WriterRecord;
    m_Mode = kModeReadMemory;
    // Only read from; the pointer is not const because the same field serves the writers.
    m_Buffer = static_cast<char*>(const_cast<void*>(memory));
    m_BufferSize = memory != nullptr ? size : 0;
    memset(m_Reader, 0, sizeof(Record));
    memset(m_Writer, 0, sizeof(Record));
    m_Reader->limit = m_BufferSize;
}

void StreamRingBuffer::CreateInMemory(Mode mode, uint32_t size, void* memory)
{
    Release();
    if (memory == nullptr || size < kInMemoryHeaderSize)
    {
        ErrorString(FormatString("StreamRingBuffer: %u bytes of memory cannot hold a ring (the records alone take %u)",
                                 memory != nullptr ? size : 0u, kInMemoryHeaderSize));
        return;
    }
    m_Mode = mode == kModeThreadedRing ? kModeThreadedRing : kModeInMemoryRing;
    m_Reader = static_cast<Record*>(memory);
    m_Writer = m_Reader + 1;
    m_Buffer = static_cast<char*>(memory) + kInMemoryHeaderSize;
    m_BufferSize = size - kInMemoryHeaderSize;
    ResetRecords();
    if (m_Mode == kModeThreadedRing)
        CreateSyncObjects();
}

void StreamRingBuffer::CreateSyncObjects()
{
    m_Mutex = new Mutex();
    m_WriterSemaphore = new Semaphore();
    m_ReaderSemaphore = new Semaphore();
}

void StreamRingBuffer::ResetRecords()
{
    memset(m_Reader, 0, sizeof(Record));
    memset(m_Writer, 0, sizeof(Record));
    m_Writer->limit = m_BufferSize;
}

void StreamRingBuffer::Reset()
{
    ResetRecords();
    m_WriterHoldsData = false;
    m_ReaderHoldsData = false;
}

void StreamRingBuffer::Release()
{
    if (m_Buffer != nullptr)
    {
        if (m_OwnsBuffer)
            FreeWithLabel(m_Buffer, kMemUtility);
        memset(m_Reader, 0, sizeof(Record));
        memset(m_Writer, 0, sizeof(Record));
    }
    delete m_Mutex;
    delete m_WriterSemaphore;
    delete m_ReaderSemaphore;

    m_Mode = kModeReadMemory;
    m_Buffer = nullptr;
    m_BufferSize = 0;
    m_GrowStep = kDefaultGrowStep;
    m_Reader = &m_ReaderRecord;
    m_Writer = &m_WriterRecord;
    memset(&m_ReaderRecord, 0, sizeof(Record));
    memset(&m_WriterRecord, 0, sizeof(Record));
    m_Mutex = nullptr;
    m_WriterSemaphore = nullptr;
    m_ReaderSemaphore = nullptr;
    m_WriterWaiting = 0;
    m_ReaderWaiting = 0;
    m_ReaderWaitTime = 0.0;
    m_WriterWaitTime = 0.0;
    m_OwnsBuffer = false;
    m_WriterHoldsData = false;
    m_ReaderHoldsData = false;
}

uint32_t StreamRingBuffer::GetCurrentSize() const
{
    return m_Mode == kModeGrowable ? m_Writer->position : m_BufferSize;
}

// ---- Publishing ------------------------------------------------------------------------------

void StreamRingBuffer::Publish(Record& record)
{
    PublishPosition(record, record.position, record.wrapCount);
}

void StreamRingBuffer::PublishPosition(Record& record, uint32_t position, uint32_t wrapCount)
{
    FullMemoryBarrier();
    if (m_Mutex == nullptr)
    {
        StoreShared(&record.publishedWrapCount, wrapCount);
        StoreShared(&record.publishedPosition, position);
    }
    else if (LoadShared(&record.publishedWrapCount) == wrapCount)
    {
        StoreShared(&record.publishedPosition, position);
    }
    else
    {
        // A new lap: the other side reads the pair under the mutex, so it never sees the new
        // position with the old wrap count.
        Mutex::AutoLock lock(*m_Mutex);
        StoreShared(&record.publishedPosition, position);
        StoreShared(&record.publishedWrapCount, wrapCount);
    }
    FullMemoryBarrier();
}

void StreamRingBuffer::WakeWaiter(int32_t* waitingFlag, Semaphore* semaphore)
{
    // Only the compare-and-swap that clears the flag signals, so one sleep gets one signal.
    if (semaphore != nullptr && AtomicCompareExchange(waitingFlag, 0, 1))
        semaphore->Signal();
}

void StreamRingBuffer::WriteSubmitData()
{
    Publish(*m_Writer);
    m_WriterHoldsData = false;
    WakeWaiter(&m_ReaderWaiting, m_ReaderSemaphore);
}

void StreamRingBuffer::ReadReleaseData()
{
    Publish(*m_Reader);
    m_ReaderHoldsData = false;
    WakeWaiter(&m_WriterWaiting, m_WriterSemaphore);
}

// ---- Overflow ------------------------------------------------------------------------------

bool StreamRingBuffer::Grow(uint32_t start, uint32_t end)
{
    uint32_t requested = end - start;
    uint64_t newSize = uint64_t(m_BufferSize) + (requested > m_GrowStep ? requested : m_GrowStep);
    // Alignment padding can put start past the old end; the new size must still reach end.
    uint64_t needed = uint64_t(start) + requested;
    if (newSize < needed)
        newSize = needed;
    if (newSize > UINT32_MAX)
    {
        ErrorString(FormatString("StreamRingBuffer: a recording of %u bytes cannot grow by %u bytes", m_BufferSize, requested));
        return false;
    }
    void* grown = ReallocateWithLabel(m_OwnsBuffer ? m_Buffer : nullptr, size_t(newSize), kDefaultMemoryAlignment, kMemUtility, 0, "", __LINE__);
    if (grown == nullptr)
        return false;
    if (!m_OwnsBuffer && m_Buffer != nullptr)
        memcpy(grown, m_Buffer, m_BufferSize);
    m_Buffer = static_cast<char*>(grown);
    m_OwnsBuffer = true;
    m_BufferSize = uint32_t(newSize);
    m_Writer->limit = m_BufferSize;
    return true;
}

bool StreamRingBuffer::HandleWriteOverflow(uint32_t& start, uint32_t& end)
{
    uint32_t size = end - start; // the requested size, also when start + size wrapped around
    if (m_Mode == kModeGrowable)
        return Grow(start, end);
    if (m_Mode == kModeReadMemory)
    {
        ErrorString("StreamRingBuffer: a reader over a finished stream cannot be written to");
        return false;
    }
    if (m_Mutex == nullptr)
    {
        ErrorString(FormatString("StreamRingBuffer: a write of %u bytes passes the end of an in-memory ring of %u bytes", size, m_BufferSize));
        return false;
    }
    if (size > m_BufferSize)
    {
        ErrorString(FormatString("StreamRingBuffer: a value of %u bytes does not fit a ring of %u bytes", size, m_BufferSize));
        return false;
    }

    m_Mutex->Lock();
    // Everything before this point is written (copied in, or reserved and since filled).
    const uint32_t writtenPosition = m_Writer->position;
    const uint32_t writtenWrap = m_Writer->wrapCount;
    if (end > m_BufferSize || end < start)
    {
        // Wrap: the tail of the buffer stays unused; the reader skips it at the same place.
        start = 0;
        end = size;
        m_Writer->position = 0;
        m_Writer->wrapCount++;
    }
    for (;;)
    {
        uint32_t readerPosition = LoadShared(&m_Reader->publishedPosition);
        uint32_t readerWrap = LoadShared(&m_Reader->publishedWrapCount);
        uint32_t limit;
        if (readerWrap == m_Writer->wrapCount)
            limit = m_BufferSize;
        else if (m_Writer->wrapCount == readerWrap + 1)
            limit = readerPosition;
        else
            limit = 0;
        m_Writer->limit = limit;
        if (limit >= end)
            break;

        // What was copied in is handed to the reader before sleeping: a reader that waits for
        // it would otherwise never free the space this side waits for. Not while a reservation
        // handed out may still be unfilled. The position before a wrap is published, never
        // the new lap: a writer seen two laps ahead would stop the reader.
        if (!m_WriterHoldsData && (LoadShared(&m_Writer->publishedPosition) != writtenPosition ||
                                   LoadShared(&m_Writer->publishedWrapCount) != writtenWrap))
            PublishPosition(*m_Writer, writtenPosition, writtenWrap);

        AtomicStore(&m_WriterWaiting, 1);
        FullMemoryBarrier();
        m_Mutex->Unlock();
        // The reader may have published between our read and raising the flag; then its
        // wake-up could have missed us, so we wake ourselves.
        if (LoadShared(&m_Reader->publishedPosition) != readerPosition || LoadShared(&m_Reader->publishedWrapCount) != readerWrap)
            WakeWaiter(&m_WriterWaiting, m_WriterSemaphore);
        WakeWaiter(&m_ReaderWaiting, m_ReaderSemaphore);
        double sleepStart = GetTimeSinceStartup();
        m_WriterSemaphore->WaitForSignal();
        m_WriterWaitTime += GetTimeSinceStartup() - sleepStart;
        m_Mutex->Lock();
    }
    m_Mutex->Unlock();
    return true;
}

bool StreamRingBuffer::HandleReadOverflow(uint32_t& start, uint32_t& end)
{
    uint32_t size = end - start;
    if (m_Mode == kModeReadMemory || m_Mutex == nullptr)
    {
        // One thread (or a finished stream): what can be read is known, nothing to wait for.
        uint32_t available;
        if (m_Mode == kModeReadMemory)
            available = m_BufferSize;
        else if (m_Mode == kModeGrowable)
            available = m_Writer->position;
        else
            available = LoadShared(&m_Writer->publishedPosition);
        if (end < start || end > available)
        {
            ErrorString(FormatString("StreamRingBuffer: a read of %u bytes at %u passes the end of the stream (%u bytes)", size, start, available));
            return false;
        }
        m_Reader->limit = available;
        return true;
    }
    if (size > m_BufferSize)
    {
        ErrorString(FormatString("StreamRingBuffer: a value of %u bytes does not fit a ring of %u bytes", size, m_BufferSize));
        return false;
    }

    m_Mutex->Lock();
    if (end > m_BufferSize || end < start)
    {
        // When no pointer into the old lap is still out, none of it is in use: say so at once,
        // or a writer waiting for room in the new lap could wait for ever.
        start = 0;
        end = size;
        m_Reader->position = 0;
        m_Reader->wrapCount++;
        if (!m_ReaderHoldsData)
        {
            Publish(*m_Reader);
            WakeWaiter(&m_WriterWaiting, m_WriterSemaphore);
        }
    }
    for (;;)
    {
        uint32_t writerPosition = LoadShared(&m_Writer->publishedPosition);
        uint32_t writerWrap = LoadShared(&m_Writer->publishedWrapCount);
        uint32_t limit;
        if (writerWrap == m_Reader->wrapCount)
            limit = writerPosition;
        else if (writerWrap == m_Reader->wrapCount + 1)
            limit = m_BufferSize;
        else
            limit = 0;
        m_Reader->limit = limit;
        if (limit >= end)
            break;

        // What was copied out is given back before sleeping, so a writer waiting for room
        // can go on; not while a pointer handed out may still be read.
        if (!m_ReaderHoldsData && (LoadShared(&m_Reader->publishedPosition) != m_Reader->position ||
                                   LoadShared(&m_Reader->publishedWrapCount) != m_Reader->wrapCount))
            Publish(*m_Reader);

        AtomicStore(&m_ReaderWaiting, 1);
        FullMemoryBarrier();
        m_Mutex->Unlock();
        if (LoadShared(&m_Writer->publishedPosition) != writerPosition || LoadShared(&m_Writer->publishedWrapCount) != writerWrap)
            WakeWaiter(&m_ReaderWaiting, m_ReaderSemaphore);
        WakeWaiter(&m_WriterWaiting, m_WriterSemaphore);
        double sleepStart = GetTimeSinceStartup();
        m_ReaderSemaphore->WaitForSignal();
        m_ReaderWaitTime += GetTimeSinceStartup() - sleepStart;
        m_Mutex->Lock();
    }
    m_Mutex->Unlock();
    return true;
}

// ---- Streaming blocks ------------------------------------------------------------------------
// The chunks are copied in and out at once, so neither side holds a pointer into the ring.

void StreamRingBuffer::WriteStreamingData(const void* data, uint32_t size, uint32_t alignment, uint32_t chunkSize)
{
    if (alignment == 0)
        alignment = 1;
    if (chunkSize == 0)
        chunkSize = size;
    WriteValue<uint32_t>(size, 4);
    const char* source = static_cast<const char*>(data);
    uint32_t done = 0;
    while (done < size)
    {
        uint32_t length = size - done < chunkSize ? size - done : chunkSize;
        uint32_t span = AlignUp(length, alignment);
        void* target = span >= length ? ReserveWrite(span, alignment) : nullptr;
        if (target == nullptr)
            return; // reported; the stream cannot carry this block
        if (source != nullptr)
            memcpy(target, source + done, length);
        else
            memset(target, 0, length);
        WriteValue<uint32_t>(kStreamingMarker, 4);
        WriteSubmitData();
        done += length;
    }
    WriteSubmitData();
}

void StreamRingBuffer::ReadStreamingData(void* destination, uint32_t size, uint32_t alignment, uint32_t chunkSize)
{
    if (alignment == 0)
        alignment = 1;
    if (chunkSize == 0)
        chunkSize = size;
    // The length word is skipped: the caller knows the size.
    if (ReserveRead(4, 4) == nullptr)
        return;
    char* target = static_cast<char*>(destination);
    uint32_t done = 0;
    while (done < size)
    {
        uint32_t length = size - done < chunkSize ? size - done : chunkSize;
        uint32_t span = AlignUp(length, alignment);
        const void* source = span >= length ? ReserveRead(span, alignment) : nullptr;
        if (source == nullptr)
            return;
        if (target != nullptr)
            memcpy(target + done, source, length);
        ReserveRead(4, 4); // the marker, not checked
        ReadReleaseData();
        done += length;
    }
}
