/*
 * Takes the bytes of a web file as they arrive, unpacks them on one worker thread per stream and
 * hands the contained files to the persistent manager. Feed packs bytes into pooled chunks and
 * queues them; the worker parses the header from the first chunk, creates a file stream in the
 * disk cache or in memory, and processes chunk after chunk. Integrate, called through
 * UpdateAllWebStreams or StopAndIntegrate, compares the processed size with the header's level
 * ends and decides when the stream is complete. The queue, the error, the file stream pointer and
 * the global list each have their own mutex, while progress flags are atomics.
 */
#include "Runtime/Web/WebStream.h"
#include <chrono>
#include <cstring>
#include <vector>
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Web/WWW.h"

namespace
{
constexpr double kWebStreamPollSeconds = 0.05;
// At most this many free buffers stay in the pool; a buffer returned to a full pool is freed
// instead.
constexpr size_t kWebStreamPoolKeep = 4;

// The global list (a circular list with a sentinel) and its recursive mutex, which also guards
// the reference counts and the creation of file streams.
Mutex& WebStreamListMutex()
{
    // A function-local static is built on the first call, so the mutex is ready however early a
    // stream is created.
    static Mutex mutex;
    return mutex;
}
struct WebStreamListHead
{
    // Null means an empty list. Otherwise the links form a ring, and a lone stream is its own next
    // and previous.
    WebStream* first = nullptr;
};
WebStreamListHead& WebStreamList()
{
    static WebStreamListHead head;
    return head;
}

std::mutex s_WebStreamPoolMutex;
std::vector<uint8_t*> s_WebStreamPool;

uint8_t* WebStreamTakeChunkBuffer()
{
    {
        std::lock_guard<std::mutex> lock(s_WebStreamPoolMutex);
        if (!s_WebStreamPool.empty())
        {
            uint8_t* buffer = s_WebStreamPool.back();
            s_WebStreamPool.pop_back();
            return buffer;
        }
    }
    return static_cast<uint8_t*>(KYREL_MALLOC(kMemFile, kWebStreamChunkSize));
}

void WebStreamReturnChunkBuffer(uint8_t* buffer)
{
    {
        std::lock_guard<std::mutex> lock(s_WebStreamPoolMutex);
        if (s_WebStreamPool.size() < kWebStreamPoolKeep)
        {
            s_WebStreamPool.push_back(buffer);
            return;
        }
    }
    KYREL_FREE(kMemFile, buffer);
}
} // namespace

// An empty or null URL turns the disk cache off, so the content then goes to memory. The stream is
// linked in just before the first one, which is the end of the ring, so updates visit streams in
// order of creation.
WebStream::WebStream(const char* url, int cacheVersion, uint32_t expectedCRC)
    : m_URL(url != nullptr ? url : ""), m_CacheVersion(cacheVersion), m_ExpectedCRC(expectedCRC)
{
    m_UseDiskCache = !m_URL.empty();
    m_Thread.SetName("KyrelWebStream");
    m_Thread.Run(&WebStream::ThreadMain, this);
    Mutex::AutoLock lock(WebStreamListMutex());
    WebStreamListHead& list = WebStreamList();
    if (list.first == nullptr)
    {
        list.first = this;
        m_Next = m_Previous = this;
    }
    else
    {
        WebStream* last = list.first->m_Previous;
        last->m_Next = this;
        m_Previous = last;
        m_Next = list.first;
        list.first->m_Previous = this;
    }
}

WebStream::~WebStream()
{
    // The worker must have ended before anything below is torn down, because it uses the file
    // stream and the queue. The wake spares it the rest of its poll interval.
    m_Stop = true;
    WakeWorker();
    m_Thread.WaitForExit();
    delete m_FileStream;
    m_FileStream = nullptr;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        for (Chunk& chunk : m_Queue)
            WebStreamReturnChunkBuffer(chunk.buffer);
        m_Queue.clear();
    }
    WWW::Release(m_OwnerRequest);
    m_OwnerRequest = nullptr;
    Mutex::AutoLock lock(WebStreamListMutex());
    Unlink();
}

// The caller holds the list mutex. A null m_Next marks a stream that is already out, so Integrate
// can unlink it first and the destructor can call this again harmlessly.
void WebStream::Unlink()
{
    if (m_Next == nullptr)
        return;
    WebStreamListHead& list = WebStreamList();
    if (m_Next == this)
        list.first = nullptr;
    else
    {
        m_Previous->m_Next = m_Next;
        m_Next->m_Previous = m_Previous;
        if (list.first == this)
            list.first = m_Next;
    }
    m_Next = m_Previous = nullptr;
}

void WebStream::Retain()
{
    Mutex::AutoLock lock(WebStreamListMutex());
    ++m_References;
}

void WebStream::Release()
{
    // The choice is made under the lock but the delete comes after it, since the destructor waits
    // for the worker and takes other locks. In between, the count is below 1, so
    // UpdateAllWebStreams passes the stream over. A stream that was never retained is also
    // destroyed by its first Release.
    bool destroy;
    {
        Mutex::AutoLock lock(WebStreamListMutex());
        destroy = m_References <= 1;
        --m_References;
    }
    if (destroy)
        delete this;
}

int WebStream::GetReferenceCount()
{
    Mutex::AutoLock lock(WebStreamListMutex());
    return m_References;
}

void WebStream::SetOwnerRequest(WWW* request)
{
    // The new request is retained before the old one is released, so passing the present owner
    // again cannot drop its last reference in between.
    if (request != nullptr)
        WWW::Retain(request);
    WWW::Release(m_OwnerRequest);
    m_OwnerRequest = request;
}

std::string WebStream::GetError()
{
    std::lock_guard<std::mutex> lock(m_ErrorMutex);
    return m_Error;
}

void WebStream::Fail(const std::string& error)
{
    {
        std::lock_guard<std::mutex> lock(m_ErrorMutex);
        if (m_Error.empty())
            m_Error = error;
    }
    // Set after the text is stored, so a thread that sees the flag also finds the message. Only
    // the first error is kept.
    m_Failed = true;
}

// Gives 0 until the worker has published the header through m_HeaderParsed; m_Header is still
// being filled before that.
uint32_t WebStream::GetDeclaredSize() { return m_HeaderParsed.load() ? m_Header.completeFileSize : 0; }

std::vector<WebFileDirectoryEntry> WebStream::GetDirectory()
{
    Mutex::AutoLock lock(m_FileStreamMutex);
    return m_FileStream != nullptr ? m_FileStream->GetDirectory() : std::vector<WebFileDirectoryEntry>();
}

// Gives -1 until the worker has created the file stream.
int WebStream::GetFileStreamKind()
{
    Mutex::AutoLock lock(m_FileStreamMutex);
    return m_FileStream != nullptr ? m_FileStream->GetKind() : -1;
}

// Copies the bytes, so the caller's buffer is free again on return. It may block while too many
// chunks are pending.
void WebStream::Feed(const uint8_t* bytes, size_t length, bool endOfData)
{
    while (length > 0)
    {
        Chunk chunk;
        bool haveChunk = false;
        {
            Mutex::AutoLock lock(m_QueueMutex);
            if (!m_Queue.empty() && m_Queue.back().used < kWebStreamChunkSize)
            {
                // A part-filled last chunk is taken out of the queue while it is topped up, so the
                // worker cannot take it and the copy needs no lock. It was counted as pending when
                // first made and is not counted again.
                chunk = m_Queue.back();
                m_Queue.pop_back();
                haveChunk = true;
            }
        }
        if (!haveChunk)
        {
            // Claims a slot first and gives it back if that went over the limit. With a limit of 8
            // and 8 chunks pending, the sum is 9, so the claim is undone and tried again after a
            // sleep. A failed stream ends the wait, because its worker no longer empties the
            // queue.
            while (m_PendingChunks.fetch_add(1) + 1 > kWebStreamMaxPendingChunks)
            {
                m_PendingChunks.fetch_sub(1);
                if (m_Failed.load())
                    return;
                Thread::Sleep(kWebStreamPollSeconds);
            }
            chunk.buffer = WebStreamTakeChunkBuffer();
            chunk.used = 0;
        }
        // Fills the chunk or uses up the input, whichever comes first. With 128 KiB chunks (131072
        // bytes), 100000 already used and 50000 to add, 31072 go here and the other 18928 start a
        // new chunk.
        const size_t piece = kWebStreamChunkSize - chunk.used < length ? kWebStreamChunkSize - chunk.used : length;
        memcpy(chunk.buffer + chunk.used, bytes, piece);
        chunk.used += piece;
        bytes += piece;
        length -= piece;
        Mutex::AutoLock lock(m_QueueMutex);
        m_Queue.push_back(chunk);
    }
    // Set only after the last bytes are queued; the worker relies on this order to know that an
    // empty queue is really the end.
    if (endOfData)
        m_EndOfData = true;
    WakeWorker();
}

void WebStream::WaitForWork()
{
    std::unique_lock<std::mutex> lock(m_WakeMutex);
    // The pending flag keeps a wake that came before the wait from being lost, and the timeout
    // makes the worker look at the queue again even without one.
    m_Wake.wait_for(lock, std::chrono::duration<double>(kWebStreamPollSeconds), [this] { return m_WakePending || m_Stop.load(); });
    m_WakePending = false;
}

void WebStream::WakeWorker()
{
    {
        std::lock_guard<std::mutex> lock(m_WakeMutex);
        m_WakePending = true;
    }
    m_Wake.notify_one();
}

bool WebStream::IsDone()
{
    if (m_Failed.load())
        return true;
    // Without an expected CRC the stream is done as soon as the needed levels are integrated, even
    // if more data is still coming. With one, the worker must also have finished, as the checksum
    // covers the whole content.
    if (m_ExpectedCRC == 0 || m_Finished.load())
        return m_Complete.load();
    return false;
}

void* WebStream::ThreadMain(void* userData)
{
    static_cast<WebStream*>(userData)->RunWorker();
    return nullptr;
}

void WebStream::RunWorker()
{
    while (!m_Stop.load())
    {
        // Read before the queue is looked at. If it were read after finding the queue empty, Feed
        // could add a last chunk and set the flag in between, and that chunk would be lost.
        const bool endOfData = m_EndOfData.load();
        bool endThread = false;
        for (;;)
        {
            Chunk chunk;
            {
                Mutex::AutoLock lock(m_QueueMutex);
                if (m_Queue.empty())
                {
                    if (endOfData)
                    {
                        EndOfDataStep();
                        return;
                    }
                    break;
                }
                // Until the end of data only full chunks are taken, so that small network
                // reads reach the decoder in 128 KiB units.
                if (!endOfData && m_Queue.front().used < kWebStreamChunkSize)
                    break;
                chunk = m_Queue.front();
                m_Queue.pop_front();
            }
            const bool ok = ProcessChunk(chunk);
            WebStreamReturnChunkBuffer(chunk.buffer);
            // Counted down only after processing, so the limit in Feed includes the chunk being
            // worked on.
            m_PendingChunks.fetch_sub(1);
            if (!ok)
            {
                endThread = true;
                break;
            }
            if (m_Stop.load())
                break;
        }
        if (endThread)
        {
            m_Finished = true;
            return;
        }
        if (m_Stop.load())
            break;
        WaitForWork();
    }
    // Reached only by a stop request. The failure and end-of-data paths return earlier, after
    // setting m_Finished, which stays unset here.
    Mutex::AutoLock lock(m_FileStreamMutex);
    if (m_FileStream != nullptr)
        m_FileStream->Abort();
}

FileStream* WebStream::CreateFileStream(bool forceMemory)
{
    const bool compressed = m_Header.compressed;
    uint64_t expected = 0;
    // A stored section of a 1000-byte file with a 60-byte header is 940 bytes long. ProcessChunk
    // has already refused sizes that would wrap. For compressed content the value stays 0 and is
    // not passed to the memory stream.
    if (!compressed)
        expected = uint64_t(m_Header.completeFileSize) - m_Header.headerSize;
    FileStream* stream = nullptr;
    if (!forceMemory && m_UseDiskCache.load())
        stream = CreateDiskCacheFileStream(compressed, m_URL, m_CacheVersion, expected);
    if (stream == nullptr)
    {
        // Also reached when no disk-cache stream could be made. Clearing the flag records that
        // memory is in use, so ProcessChunk does not try the memory fallback a second time.
        m_UseDiskCache = false;
        if (compressed)
            stream = new CompressedFileStreamMemory();
        else
            stream = new UncompressedFileStream(expected);
    }
    stream->SetExpectedCRC(m_ExpectedCRC);
    return stream;
}

bool WebStream::ProcessChunk(const Chunk& chunk)
{
    const uint8_t* bytes = chunk.buffer;
    size_t length = chunk.used;
    if (!m_HeaderParsed.load())
    {
        // The whole header must lie in the first chunk: a result asking for more bytes counts as a
        // failure like the others.
        if (ParseWebFileHeader(m_Header, bytes, bytes + length) != kWebFileHeaderComplete)
        {
            Fail("Invalid Kyrel Web File (Can't parse header).");
            m_Stop = true;
            return false;
        }
        // A stored section's length is the complete size less the header; a complete size
        // below the header size (format 1 has none) would wrap.
        if (!m_Header.compressed && m_Header.completeFileSize < m_Header.headerSize)
        {
            Fail("Bad file length.");
            return false;
        }
        // Published only once m_Header is complete and checked, since other threads read the
        // header after seeing this flag.
        m_HeaderParsed = true;
        bytes += m_Header.headerSize;
        length -= m_Header.headerSize;
    }
    bool created = false;
    if (m_FileStream == nullptr)
    {
        // The lock is for the other threads that read the pointer. The worker reads it without
        // locking, because nothing else changes it while the worker runs.
        Mutex::AutoLock lock(m_FileStreamMutex);
        m_FileStream = CreateFileStream(false);
        created = true;
    }
    m_FileStream->Process(bytes, length);
    if (m_FileStream->HasError())
    {
        // Falling back works only for the chunk that created the stream: its bytes are still at
        // hand, while earlier chunks would already have been given back to the pool.
        if (created && m_UseDiskCache.load())
        {
            // A disk-cache stream failing at once (no room, for example): go on in memory.
            Mutex::AutoLock lock(m_FileStreamMutex);
            m_FileStream->Abort();
            delete m_FileStream;
            m_FileStream = CreateFileStream(true);
            m_FileStream->Process(bytes, length);
        }
        if (m_FileStream->HasError())
        {
            Fail(m_FileStream->GetError());
            m_FileStream->Abort();
            return false;
        }
    }
    return true;
}

void WebStream::EndOfDataStep()
{
    if (m_FileStream == nullptr)
    {
        // Nothing was ever processed: no content will come, so the stream cannot complete.
        if (!m_Failed.load())
            Fail("Bad file length.");
        m_Finished = true;
        return;
    }
    // A needed level that ends past all the content could never be integrated: the request
    // would wait for it for ever.
    if (!m_Failed.load() && (m_FileStream->GetProcessedSize() != m_FileStream->GetTotalSize() ||
                             !NeededLevelsFit(m_FileStream->GetProcessedSize())))
    {
        Fail("Bad file length.");
        m_Finished = true;
        m_FileStream->Abort();
        return;
    }
    m_FileStream->Finish();
    if (m_FileStream->HasError())
        Fail(m_FileStream->GetError());
    m_Finished = true;
}

// Levels beyond the needed ones are not checked. With level ends 2000 and 6000 and 5000 bytes of
// content, needing one level passes and needing two fails.
bool WebStream::NeededLevelsFit(uint64_t contentSize) const
{
    for (uint32_t level = 0; level < m_Header.levelsNeeded && level < m_Header.levels.size(); ++level)
    {
        if (m_Header.levels[level].decompressedEndOffset > contentSize)
            return false;
    }
    return true;
}

void WebStream::Integrate()
{
    Mutex::AutoLock fileStreamLock(m_FileStreamMutex);
    if (m_Failed.load() || m_FileStream == nullptr || !m_HeaderParsed.load())
        return;
    const int levelCount = int(m_Header.levels.size());
    int levels = m_IntegratedLevels;
    if (levels < levelCount)
    {
        const uint64_t processed = m_FileStream->GetProcessedSize();
        // Counts the levels whose content has fully arrived. With ends 1000, 5000 and 9000 and
        // 6000 bytes processed, levels becomes 2. If one level is needed the stream is then
        // complete, but it stays listed for the third.
        while (levels < levelCount && m_Header.levels[size_t(levels)].decompressedEndOffset <= processed)
            ++levels;
        if (levels == m_IntegratedLevels)
            return;
        const int kind = m_FileStream->GetKind();
        if (kind == kFileStreamCompressedMemory || kind == kFileStreamStoredMemory)
        {
            // If the directory cannot be read yet, m_IntegratedLevels is left as it was, so the
            // next update tries the same levels again.
            if (!m_FileStream->ReadDirectoryFromBlocks(true))
                return;
            if (m_RegisterFiles)
            {
                PersistentManager& manager = GetPersistentManager();
                manager.LockFiles();
                {
                    Mutex::AutoLock lock(m_FileStream->GetMutex());
                    for (const WebFileDirectoryEntry& entry : m_FileStream->GetDirectory())
                    {
                        // Each newly arrived level walks the whole directory again, so files
                        // registered by an earlier pass are skipped here.
                        if (manager.IsStreamLoaded(entry.path))
                            continue;
                        // The reader measures its stream from the first block: the length is the end.
                        manager.LoadFileFromMemory(entry.path, entry.dataBlocks, uint32_t(entry.startOffset), size_t(entry.endOffset));
                    }
                }
                manager.UnlockFiles();
            }
            m_IntegratedLevels = levels;
        }
        else if (kind == kFileStreamCompressedDiskCache || kind == kFileStreamStoredDiskCache)
        {
            // Disk-cache content is integrated in one go after the worker has finished, not level
            // by level as in memory.
            if (!m_Finished.load())
                return;
            m_IntegratedLevels = levels;
        }
        else
            return;
    }
    m_Complete = m_IntegratedLevels >= int(m_Header.levelsNeeded);
    if (m_IntegratedLevels >= levelCount)
    {
        // With all levels integrated, updates have nothing more to do for this stream. It leaves
        // the list but lives on until its references are released.
        Mutex::AutoLock lock(WebStreamListMutex());
        Unlink();
    }
}

void WebStream::StopAndIntegrate()
{
    // Sets no stop flag: it waits for the worker to end by itself. The end of data must have been
    // fed, or the stream must have failed or been stopped, or this call blocks.
    m_Thread.WaitForExit();
    Integrate();
}

void UpdateAllWebStreams()
{
    // Integration may unlink the stream it visits: collect first, each kept alive by a
    // reference. Integration runs outside the list's lock: it takes the file lock, which the
    // object loader holds while it takes the object lock, under which a destroyed object may
    // release its stream (taking the list's lock).
    std::vector<WebStream*> streams;
    {
        Mutex::AutoLock lock(WebStreamListMutex());
        WebStreamListHead& list = WebStreamList();
        if (list.first == nullptr)
            return;
        WebStream* at = list.first;
        do
        {
            // A stream nobody holds yet is still being set up by its request; the next
            // update takes it.
            if (at->m_References > 0)
            {
                streams.push_back(at);
                ++at->m_References;
            }
            at = at->m_Next;
        } while (at != list.first);
    }
    for (WebStream* stream : streams)
    {
        stream->Integrate();
        // If the last holder let go during Integrate, this drops the final reference and destroys
        // the stream, here outside the list's lock.
        stream->Release();
    }
}

// Ends the workers of the listed streams but deletes none of the streams, which stay with their
// holders. The pool is emptied after the joins, because a running worker still returns buffers to
// it.
void ShutdownWebStreams()
{
    Mutex& mutex = WebStreamListMutex();
    mutex.Lock();
    WebStreamListHead& list = WebStreamList();
    std::vector<WebStream*> streams;
    if (list.first != nullptr)
    {
        WebStream* at = list.first;
        do
        {
            streams.push_back(at);
            at = at->m_Next;
        } while (at != list.first);
    }
    mutex.Unlock();
    for (WebStream* stream : streams)
    {
        stream->m_Stop = true;
        stream->WakeWorker();
        stream->m_Thread.WaitForExit();
    }
    std::lock_guard<std::mutex> lock(s_WebStreamPoolMutex);
    for (uint8_t* buffer : s_WebStreamPool)
        KYREL_FREE(kMemFile, buffer);
    s_WebStreamPool.clear();
}

// Counts listed streams only; one whose levels are all integrated has left the list and is not
// included.
int GetWebStreamCount()
{
    Mutex::AutoLock lock(WebStreamListMutex());
    WebStreamListHead& list = WebStreamList();
    if (list.first == nullptr)
        return 0;
    int count = 0;
    WebStream* at = list.first;
    do
    {
        ++count;
        at = at->m_Next;
    } while (at != list.first);
    return count;
}
