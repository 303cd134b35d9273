#include "Runtime/Memory/LoadRegion.h"
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include "Runtime/Memory/KyrelDefaultAllocator.h"
#include "Runtime/Memory/LowLevelAllocator.h"

namespace
{
    enum
    {
        kMaxLoadChunks = 128,
        kLoadPageSize = 4096,
        kFirstLoadChunkSize = 256 << 10,
        kLargestLoadChunkSize = 16 << 20,
    };

    // One chunk of a load: its blocks and, while its load still carves from it, one more.
    struct LoadChunk
    {
        char* begin;
        char* end;
        std::atomic<int64_t> live;
    };

    // Every chunk in use, found by address when a raw block is released. A slot is free when
    // its begin is null. Guarded by s_LoadChunkLock, apart from the carving thread's increments.
    KyrelDefaultAllocator::SpinLock s_LoadChunkLock;
    LoadChunk s_LoadChunks[kMaxLoadChunks];
    int s_LoadChunkSlotsUsed = 0; // slots at and past this one are free
    std::atomic<int> s_LiveLoadChunks{0};
    // The address range of the live chunks, so most releases of system-heap blocks skip the
    // lock; only widened while chunks live, reset when none does.
    std::atomic<uintptr_t> s_LoadChunksLowest{UINTPTR_MAX};
    std::atomic<uintptr_t> s_LoadChunksHighest{0};

    // Emptied chunks kept for the next load (up to kSpareLoadBytes): their pages are already
    // faulted in, as the system heap keeps freed memory for the next request. Under the lock.
    enum { kMaxSpareLoadChunks = 8 };
    const size_t kSpareLoadBytes = size_t(32) << 20;
    struct SpareLoadChunk
    {
        char* memory;
        size_t size;
    };
    SpareLoadChunk s_SpareLoadChunks[kMaxSpareLoadChunks];
    int s_SpareLoadChunkCount = 0;
    size_t s_SpareLoadBytes = 0;

    struct ThreadLoadState
    {
        int depth;
        LoadChunk* chunk;
        char* next;
        char* end;
        size_t nextChunkSize;
        // Set when no chunk could be had: the rest of the scope uses the system heap rather
        // than trying again for every block.
        bool exhausted;
    };
    thread_local ThreadLoadState t_LoadState = {0, nullptr, nullptr, nullptr, kFirstLoadChunkSize, false};

    // Under the lock: takes the chunk out of the table and keeps it as a spare when there is
    // room; otherwise its memory is returned, to be freed by the caller.
    char* RemoveLoadChunkLocked(LoadChunk& chunk)
    {
        char* memory = chunk.begin;
        const size_t size = size_t(chunk.end - chunk.begin);
        if (s_SpareLoadChunkCount < kMaxSpareLoadChunks && s_SpareLoadBytes + size <= kSpareLoadBytes)
        {
            s_SpareLoadChunks[s_SpareLoadChunkCount++] = {memory, size};
            s_SpareLoadBytes += size;
            memory = nullptr;
        }
        chunk.begin = nullptr;
        chunk.end = nullptr;
        while (s_LoadChunkSlotsUsed > 0 && s_LoadChunks[s_LoadChunkSlotsUsed - 1].begin == nullptr)
            --s_LoadChunkSlotsUsed;
        if (s_LiveLoadChunks.fetch_sub(1, std::memory_order_relaxed) == 1)
        {
            s_LoadChunksLowest.store(UINTPTR_MAX, std::memory_order_relaxed);
            s_LoadChunksHighest.store(0, std::memory_order_relaxed);
        }
        return memory;
    }

    LoadChunk* FindLoadChunkLocked(const void* raw)
    {
        const char* at = static_cast<const char*>(raw);
        for (int i = 0; i < s_LoadChunkSlotsUsed; ++i)
        {
            LoadChunk& chunk = s_LoadChunks[i];
            if (chunk.begin != nullptr && at >= chunk.begin && at < chunk.end)
                return &chunk;
        }
        return nullptr;
    }

    bool MayBeInLoadChunk(const void* raw)
    {
        if (s_LiveLoadChunks.load(std::memory_order_acquire) == 0)
            return false;
        const uintptr_t address = reinterpret_cast<uintptr_t>(raw);
        return address >= s_LoadChunksLowest.load(std::memory_order_relaxed) &&
               address < s_LoadChunksHighest.load(std::memory_order_relaxed);
    }

    // Drops one count of the chunk (a block, or its load's hold) and frees it at zero.
    void ReleaseLoadChunkCount(LoadChunk& chunk)
    {
        char* toFree = nullptr;
        {
            KyrelDefaultAllocator::SpinLock::AutoLock lock(s_LoadChunkLock);
            if (chunk.live.fetch_sub(1, std::memory_order_acq_rel) == 1)
                toFree = RemoveLoadChunkLocked(chunk);
        }
        free(toFree);
    }

    void CloseThreadLoadChunk(ThreadLoadState& state)
    {
        LoadChunk* chunk = state.chunk;
        if (chunk == nullptr)
            return;
        // The pages past the last block were faulted in up front; hand them back.
        const uintptr_t unusedStart = (reinterpret_cast<uintptr_t>(state.next) + kLoadPageSize - 1) & ~uintptr_t(kLoadPageSize - 1);
        const uintptr_t unusedEnd = reinterpret_cast<uintptr_t>(state.end);
        if (unusedEnd > unusedStart)
            madvise(reinterpret_cast<void*>(unusedStart), unusedEnd - unusedStart, MADV_DONTNEED);
        state.chunk = nullptr;
        state.next = nullptr;
        state.end = nullptr;
        ReleaseLoadChunkCount(*chunk);
    }

    bool OpenThreadLoadChunk(ThreadLoadState& state, size_t atLeast)
    {
        size_t size = state.nextChunkSize;
        while (size < atLeast)
            size *= 2;
        char* memory = nullptr;
        {
            // The largest spare that is large enough.
            KyrelDefaultAllocator::SpinLock::AutoLock lock(s_LoadChunkLock);
            if (s_LiveLoadChunks.load(std::memory_order_relaxed) >= kMaxLoadChunks)
                return false;
            int best = -1;
            for (int i = 0; i < s_SpareLoadChunkCount; ++i)
            {
                if (s_SpareLoadChunks[i].size >= atLeast && (best < 0 || s_SpareLoadChunks[i].size > s_SpareLoadChunks[best].size))
                    best = i;
            }
            if (best >= 0)
            {
                memory = s_SpareLoadChunks[best].memory;
                size = s_SpareLoadChunks[best].size;
                s_SpareLoadBytes -= size;
                s_SpareLoadChunks[best] = s_SpareLoadChunks[--s_SpareLoadChunkCount];
            }
        }
        if (memory == nullptr)
        {
            memory = static_cast<char*>(aligned_alloc(kLoadPageSize, size));
            if (memory == nullptr)
                return false;
        }
        // All pages at once: one call instead of a fault per page (a spare's unused tail was
        // handed back). Older kernels refuse the advice; the pages then fault in as used.
        madvise(memory, size, MADV_POPULATE_WRITE);

        LoadChunk* chunk = nullptr;
        {
            KyrelDefaultAllocator::SpinLock::AutoLock lock(s_LoadChunkLock);
            for (int i = 0; i < kMaxLoadChunks && chunk == nullptr; ++i)
            {
                if (s_LoadChunks[i].begin == nullptr)
                {
                    chunk = &s_LoadChunks[i];
                    if (i >= s_LoadChunkSlotsUsed)
                        s_LoadChunkSlotsUsed = i + 1;
                }
            }
            if (chunk != nullptr)
            {
                chunk->begin = memory;
                chunk->end = memory + size;
                chunk->live.store(1, std::memory_order_relaxed);
                s_LiveLoadChunks.fetch_add(1, std::memory_order_release);
                const uintptr_t begin = reinterpret_cast<uintptr_t>(memory);
                if (begin < s_LoadChunksLowest.load(std::memory_order_relaxed))
                    s_LoadChunksLowest.store(begin, std::memory_order_relaxed);
                if (begin + size > s_LoadChunksHighest.load(std::memory_order_relaxed))
                    s_LoadChunksHighest.store(begin + size, std::memory_order_relaxed);
            }
        }
        if (chunk == nullptr)
        {
            free(memory);
            return false;
        }
        state.chunk = chunk;
        state.next = memory;
        state.end = memory + size;
        while (state.nextChunkSize <= size && state.nextChunkSize < kLargestLoadChunkSize)
            state.nextChunkSize *= 2;
        return true;
    }
}

void LoadRegion::BeginThreadLoad()
{
    ++t_LoadState.depth;
}

void LoadRegion::EndThreadLoad()
{
    ThreadLoadState& state = t_LoadState;
    if (state.depth == 0 || --state.depth != 0)
        return;
    CloseThreadLoadChunk(state);
    state.nextChunkSize = kFirstLoadChunkSize;
    state.exhausted = false;
}

void* LoadRegion::TryAllocateRaw(size_t size)
{
    ThreadLoadState& state = t_LoadState;
    if (state.depth == 0 || size > size_t(kMaxRawSize) || state.exhausted)
        return nullptr;
    const size_t total = (size + LowLevelAllocator::kPrefix + 15) & ~size_t(15);
    if (state.chunk == nullptr || size_t(state.end - state.next) < total)
    {
        CloseThreadLoadChunk(state);
        if (!OpenThreadLoadChunk(state, total))
        {
            state.exhausted = true;
            return nullptr;
        }
    }
    char* at = state.next;
    state.next += total;
    state.chunk->live.fetch_add(1, std::memory_order_relaxed);
    memcpy(at, &size, sizeof(size));
    return at + LowLevelAllocator::kPrefix;
}

bool LoadRegion::TryReleaseRaw(void* raw)
{
    if (raw == nullptr || !MayBeInLoadChunk(raw))
        return false;
    char* toFree = nullptr;
    {
        KyrelDefaultAllocator::SpinLock::AutoLock lock(s_LoadChunkLock);
        LoadChunk* chunk = FindLoadChunkLocked(raw);
        if (chunk == nullptr)
            return false;
        if (chunk->live.fetch_sub(1, std::memory_order_acq_rel) == 1)
            toFree = RemoveLoadChunkLocked(*chunk);
    }
    free(toFree);
    return true;
}

bool LoadRegion::Contains(const void* raw)
{
    if (raw == nullptr || !MayBeInLoadChunk(raw))
        return false;
    KyrelDefaultAllocator::SpinLock::AutoLock lock(s_LoadChunkLock);
    return FindLoadChunkLocked(raw) != nullptr;
}

int LoadRegion::GetLiveChunkCount()
{
    return s_LiveLoadChunks.load(std::memory_order_acquire);
}

void LoadRegion::ReleaseSpareChunks()
{
    SpareLoadChunk spares[kMaxSpareLoadChunks];
    int count;
    {
        KyrelDefaultAllocator::SpinLock::AutoLock lock(s_LoadChunkLock);
        count = s_SpareLoadChunkCount;
        memcpy(spares, s_SpareLoadChunks, sizeof(SpareLoadChunk) * size_t(count));
        s_SpareLoadChunkCount = 0;
        s_SpareLoadBytes = 0;
    }
    for (int i = 0; i < count; ++i)
        free(spares[i].memory);
}

size_t LoadRegion::GetSpareBytes()
{
    KyrelDefaultAllocator::SpinLock::AutoLock lock(s_LoadChunkLock);
    return s_SpareLoadBytes;
}
