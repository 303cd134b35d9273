#pragma once
// A downloading web-file container: the request feeds its bytes in 128 KiB chunks to a worker
// thread of the stream's own, which parses the header and unpacks the data section through a
// file stream; the player loop integrates finished levels once per frame.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Web/WebFile.h"

class WWW;

constexpr size_t kWebStreamChunkSize = 0x20000;
// At most this many chunks wait for the worker; Feed sleeps beyond that.
constexpr int kWebStreamMaxPendingChunks = 9;

class WebStream
{
public:
    // url null or empty: the content stays in memory; else it goes to the disk cache.
    WebStream(const char* url, int cacheVersion, uint32_t expectedCRC);
    WebStream(const WebStream&) = delete;
    WebStream& operator=(const WebStream&) = delete;

    void Retain();
    void Release();
    int GetReferenceCount();

    // Main thread. endOfData: no more bytes come after these.
    void Feed(const uint8_t* bytes, size_t length, bool endOfData);
    bool IsDone();
    // Main thread, once per frame through UpdateAllWebStreams.
    void Integrate();
    // Joins the worker (use after the transfer has ended) and integrates.
    void StopAndIntegrate();

    // The complete file size of the header once the worker has parsed it, else 0.
    uint32_t GetDeclaredSize();
    bool HasFailed() const { return m_Failed.load(); }
    bool IsFinished() const { return m_Finished.load(); }
    bool IsComplete() const { return m_Complete.load(); }
    std::string GetError();
    const std::string& GetURL() const { return m_URL; }
    // True while the content goes to the disk cache (a URL was given and no fallback to
    // memory happened).
    bool IsCachedToDisk() const { return m_UseDiskCache.load(); }
    int GetIntegratedLevels() const { return m_IntegratedLevels; }
    Thread& GetThread() { return m_Thread; }
    // Copy of the file stream's directory (empty without one).
    std::vector<WebFileDirectoryEntry> GetDirectory();
    int GetFileStreamKind();

    // Set by an owner that wants the unpacked files opened by the persistent manager.
    void SetRegisterFiles(bool registerFiles) { m_RegisterFiles = registerFiles; }
    // A request the stream keeps alive (one reference taken here), released when it goes.
    void SetOwnerRequest(WWW* request);

private:
    friend void ShutdownWebStreams();
    friend void UpdateAllWebStreams();
    friend int GetWebStreamCount();
    ~WebStream();

    struct Chunk
    {
        size_t used = 0;
        uint8_t* buffer = nullptr;
    };

    static void* ThreadMain(void* userData);
    void RunWorker();
    bool ProcessChunk(const Chunk& chunk);
    void EndOfDataStep();
    bool NeededLevelsFit(uint64_t contentSize) const;
    void Fail(const std::string& error);
    // The worker's pause between passes, cut short when Feed brings bytes or a stop comes.
    void WaitForWork();
    void WakeWorker();
    FileStream* CreateFileStream(bool forceMemory);
    void Unlink();

    WebStream* m_Previous = nullptr;
    WebStream* m_Next = nullptr;
    std::atomic<int> m_PendingChunks{0};
    std::string m_URL;
    int m_CacheVersion = 0;
    std::atomic<bool> m_UseDiskCache{false};
    int m_IntegratedLevels = 0;
    int m_References = 0;
    uint32_t m_ExpectedCRC = 0;
    bool m_RegisterFiles = false;
    std::atomic<bool> m_Complete{false};
    std::atomic<bool> m_HeaderParsed{false};
    std::atomic<bool> m_Stop{false};
    std::atomic<bool> m_EndOfData{false};
    std::atomic<bool> m_Finished{false};
    std::atomic<bool> m_Failed{false};
    std::mutex m_ErrorMutex;
    std::string m_Error;
    WebFileHeader m_Header;
    Thread m_Thread;
    // Made and replaced by the worker while the main thread integrates or asks about it.
    // Taken before the persistent manager's file lock, never under the stream list's lock.
    Mutex m_FileStreamMutex;
    FileStream* m_FileStream = nullptr;
    std::deque<Chunk> m_Queue;
    Mutex m_QueueMutex;
    std::mutex m_WakeMutex;
    std::condition_variable m_Wake;
    bool m_WakePending = false;
    WWW* m_OwnerRequest = nullptr;
};

// Player loop step: integrates every listed stream.
void UpdateAllWebStreams();
// Engine shut-down: stops and joins every worker still listed; frees the chunk pool.
void ShutdownWebStreams();
// Number of streams in the global list (tests).
int GetWebStreamCount();

// The disk-cache file streams, made by the cache side; null when no disk cache is available
// (the stream then keeps the content in memory).
FileStream* CreateDiskCacheFileStream(bool compressed, const std::string& url, int version, uint64_t expectedSize);
