#pragma once
// Raw memory for the heap blocks a thread allocates while it loads objects off the main
// thread. A fresh thread's system heap grows a page (and a protection change) at a time, so
// a load of many small objects there costs several times the same load on the main thread.
// Inside a load scope the default allocator carves its small raw blocks from large chunks
// instead, faulted in at once. Each block stays freeable on its own, from any thread: a chunk
// counts its live blocks and is given back when the last one goes and its load has ended
// (kept as a spare for the next load, a bounded amount, until the memory clean-up).
//
// A raw block has LowLevelAllocator's layout (the size in a 16-byte prefix, 16-byte aligned),
// so the allocators' free lists treat both kinds alike; only the final release differs.
#include <cstddef>

namespace LoadRegion
{
    // Raw sizes above this come from the system heap even inside a load scope.
    enum { kMaxRawSize = 65536 };

    // Opens (or, nested, joins) the calling thread's load scope; the outermost End closes its
    // current chunk and gives back the chunk's unused pages.
    void BeginThreadLoad();
    void EndThreadLoad();

    // A raw block of size bytes from the calling thread's open scope; null when the thread has
    // none, the size is too large, or no chunk could be had.
    void* TryAllocateRaw(size_t size);
    // Releases a raw block of a chunk; false (and nothing done) when raw came from elsewhere.
    bool TryReleaseRaw(void* raw);
    bool Contains(const void* raw);

    // Emptied chunks are kept (a bounded amount) for the next load; this frees them.
    void ReleaseSpareChunks();

    // Chunks still holding blocks or still open, and the bytes of spare chunks (for tests).
    int GetLiveChunkCount();
    size_t GetSpareBytes();
}

// Makes the enclosed allocations of the calling thread come from its load chunks.
class ThreadLoadRegionScope
{
public:
    explicit ThreadLoadRegionScope(bool active) : m_Active(active)
    {
        if (m_Active)
            LoadRegion::BeginThreadLoad();
    }
    ~ThreadLoadRegionScope()
    {
        if (m_Active)
            LoadRegion::EndThreadLoad();
    }
    ThreadLoadRegionScope(const ThreadLoadRegionScope&) = delete;
    ThreadLoadRegionScope& operator=(const ThreadLoadRegionScope&) = delete;

private:
    bool m_Active;
};
