#include "Runtime/Memory/LowLevelAllocator.h"
#include <malloc.h>
#include <sched.h>
#include <sys/mman.h>
#include <cstdint>

bool LowLevelAllocator::s_HeapAdviceOn = false;
void* LowLevelAllocator::s_AdvisedHeapTop = nullptr;

namespace
{
// Guards the advised top: two threads that both saw the heap grow advise it once.
int32_t s_HeapAdviceLock = 0;

uintptr_t PageDown(uintptr_t address)
{
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    return address & ~(page - 1);
}

// False where the kernel knows no huge-page advice (built without it).
bool AdviseHugePages(uintptr_t start, uintptr_t end)
{
    start = PageDown(start);
    if (end <= start)
        return true;
    return madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE) == 0;
}
} // namespace

// A sanitizer's allocator serves the program from heaps of its own, not the program break: there
// is no heap here to advise, and its leak checker reports as it does without the advice.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KYREL_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KYREL_SANITIZER_HEAP 1
#endif
#endif

bool LowLevelAllocator::UseHugeHeapPages(size_t growthStep)
{
#ifdef KYREL_SANITIZER_HEAP
    (void)growthStep;
    return false;
#endif
    if (UsesHugeHeapPages())
        return true;
    // The heap is the break's region: advice is taken per mapping, and the region the break
    // adds to is a mapping of its own until it is advised too (then the two merge). The heap
    // below the break now is in use already and stays as it is.
    void* top = sbrk(0);
    if (top == reinterpret_cast<void*>(-1))
        return false;
    // Whether the kernel takes the advice at all, asked on a page of its own.
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    void* probe = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (probe == MAP_FAILED)
        return false;
    const bool advised = madvise(probe, page, MADV_HUGEPAGE) == 0;
    munmap(probe, page);
    if (!advised)
        return false;
    // Steps smaller than a huge page would leave each new page's range partly outside the
    // heap when first touched, and the kernel would fall back to small pages there.
    mallopt(M_TOP_PAD, int(growthStep));
    // The library's own threshold stays at 128 KB once the pad is set (it no longer follows
    // the blocks freed): blocks up to kHeapBlockLimit come from the advised heap instead.
    mallopt(M_MMAP_THRESHOLD, int(kHeapBlockLimit));
    __atomic_store_n(&s_AdvisedHeapTop, top, __ATOMIC_RELAXED);
    __atomic_store_n(&s_HeapAdviceOn, true, __ATOMIC_RELEASE);
    return true;
}

void LowLevelAllocator::AdviseNewHeapRange()
{
    while (__atomic_exchange_n(&s_HeapAdviceLock, 1, __ATOMIC_ACQUIRE) != 0)
        sched_yield();
    void* top = sbrk(0);
    void* advised = __atomic_load_n(&s_AdvisedHeapTop, __ATOMIC_RELAXED);
    // A heap that shrank (the library gave its free top back) is advised again as it grows.
    if (reinterpret_cast<uintptr_t>(top) > reinterpret_cast<uintptr_t>(advised) && !AdviseHugePages(reinterpret_cast<uintptr_t>(advised), reinterpret_cast<uintptr_t>(top)))
        __atomic_store_n(&s_HeapAdviceOn, false, __ATOMIC_RELAXED);
    __atomic_store_n(&s_AdvisedHeapTop, top, __ATOMIC_RELAXED);
    __atomic_store_n(&s_HeapAdviceLock, 0, __ATOMIC_RELEASE);
}

void* LowLevelAllocator::Calloc(size_t count, size_t elementSize)
{
    if (elementSize != 0 && count > (SIZE_MAX - kPrefix) / elementSize)
        return nullptr;
    size_t size = count * elementSize;
    char* raw = static_cast<char*>(calloc(1, size + kPrefix));
    if (raw == nullptr)
        return nullptr;
    AdviseHeapGrowth();
    *reinterpret_cast<size_t*>(raw) = size;
    return raw + kPrefix;
}

void* LowLevelAllocator::Realloc(void* ptr, size_t size)
{
    if (ptr == nullptr)
        return Malloc(size);
    if (size > SIZE_MAX - kPrefix)
        return nullptr;
    char* raw = static_cast<char*>(realloc(static_cast<char*>(ptr) - kPrefix, size + kPrefix));
    if (raw == nullptr)
        return nullptr;
    AdviseHeapGrowth();
    *reinterpret_cast<size_t*>(raw) = size;
    return raw + kPrefix;
}

void LowLevelAllocator::ExtendThreadHeap(size_t bytes)
{
    // On huge pages the heap grows in large steps already, and the steps' headers touched
    // here would pin small pages into every huge page's range before its first real use.
    if (UsesHugeHeapPages())
        return;
    // Each step stays below the size the system heap serves by a mapping of its own, so it
    // comes from the thread's heap; all steps are held until the last, so the heap grows. The
    // steps are kept on the stack: this runs below every allocator of the engine.
    const size_t kStep = 120 << 10;
    enum { kMostSteps = 512 }; // 60 MB
    void* steps[kMostSteps];
    int count = 0;
    for (size_t grown = 0; grown < bytes && count < kMostSteps; grown += kStep)
    {
        void* step = malloc(kStep);
        if (step == nullptr)
            break;
        steps[count++] = step;
    }
    for (int i = 0; i < count; i++)
        free(steps[i]);
}
