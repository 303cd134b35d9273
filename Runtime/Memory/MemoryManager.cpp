/*
 * Turns a labelled request into a call on one of several allocators and finds the owner again when
 * a block comes back. Before set-up and after the main thread's clean-up the manager is inactive
 * and the fallback heap serves requests; in between, a table indexed by label picks the allocator,
 * and temporary memory goes to the calling thread's stack. Fast paths try the likely allocator
 * first, and routed paths take up what those could not serve. The first CreateThreadTempAllocator
 * call performs set-up and fixes which thread is the main one, so it must come from that thread.
 * ThreadCleanup undoes this, and a failed request ends in a report that guards against starting
 * itself again.
 */
#include "Runtime/Memory/MemoryManager.h"
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/DynamicHeapAllocator.h"
#include "Runtime/Memory/IphoneNewLabelAllocator.h"
#include "Runtime/Memory/KyrelDefaultAllocator.h"
#include "Runtime/Memory/PlainMallocAllocator.h"
#include "Runtime/Memory/TLSAllocator.h"
#include "Runtime/Threads/Thread.h"

#ifndef KYREL_PLAIN_MALLOC
// With a nonzero value the temporary, default and new/delete routes all become
// PlainMallocAllocator, the per-thread stack code is compiled out, and g_LabelHeapAllocators stays
// null, so heap labels go through the manager.
#define KYREL_PLAIN_MALLOC 0
#endif

// ---------------------------------------------------------------------------------------
// Static arena: the manager and its built-in allocators live here, so the manager works
// before any heap exists and never allocates for itself.

namespace
{
    // The alignment must stay a power of two, because ArenaPlace rounds with a mask built from it.
    enum { kArenaSize = 16384, kArenaAlignment = 64 };

    alignas(kArenaAlignment) char s_Arena[kArenaSize];
    size_t s_ArenaUsed = 0;

    // Hands out the next piece of the arena, rounded up to whole 64-byte steps so that the
    // following piece is aligned too: a size of 100 becomes (100 + 63) & ~63 = 128. Pieces are not
    // given back. A new built-in allocator that no longer fits traps here, and kArenaSize must
    // then grow.
    void* ArenaPlace(size_t size)
    {
        size = (size + kArenaAlignment - 1) & ~size_t(kArenaAlignment - 1);
        if (s_ArenaUsed + size > kArenaSize)
            __builtin_trap();
        void* memory = s_Arena + s_ArenaUsed;
        s_ArenaUsed += size;
        return memory;
    }

    // Constant-initialised, so it reads as null even when a static constructor in another source
    // file allocates first.
    MemoryManager* s_MemoryManager = nullptr;

    void CreateEngineThreadAllocator()
    {
        GetMemoryManager().CreateThreadTempAllocator(0);
    }

    void CleanupEngineThreadAllocators()
    {
        GetMemoryManager().ThreadCleanup();
    }

    // Placement new into the arena means the manager has no matching delete; its storage lasts as
    // long as the process.
    MemoryManager* CreateMemoryManager()
    {
        MemoryManager* manager = new (ArenaPlace(sizeof(MemoryManager))) MemoryManager();
        // Every engine thread gets its temporary allocator from the process's manager.
        SetThreadLifetimeFunctions(&CreateEngineThreadAllocator, &CleanupEngineThreadAllocators);
        return manager;
    }

    // The two sizes for thread stacks are defaults, used when CreateThreadTempAllocator is given
    // size 0. kReportMessageLine and kExternalReportLine are passed to ReportMessage as the line
    // number of the message.
    enum
    {
        kFallbackPoolSize = 1048576,
        kMainThreadStackSize = 524288,
        kThreadStackSize = 65536,
        kReportCapacity = 30720,
        kReportLineBuffer = 10240,
        kReportMessageLine = 920,
        kExternalReportLine = 1151,
    };

    // Set while this thread builds an out-of-memory report: a failure inside the report
    // (the log allocates too) must not start another one.
    thread_local bool t_InOutOfMemoryReport = false;

    // Yields a power of two. For a raised value of 48, clzll counts 58 leading zeros, and 1 << (64
    // - 58) gives 64; a value of 64 has a single bit set and passes through unchanged.
    inline size_t RaiseAlignment(size_t alignment)
    {
        size_t raised = RaiseMemoryAlignment(alignment);
        // The allocators round with masks; an alignment that is no power of two would
        // place blocks wrongly, so it is raised to the next one.
        if ((raised & (raised - 1)) != 0)
            raised = size_t(1) << (64 - __builtin_clzll(raised));
        return raised;
    }
}

// Zero-initialised, so before set-up the inline paths find null and fall through to the manager.
// The entries for temporary memory, static strings and new/delete stay null after set-up as well,
// since no KyrelDefaultAllocator serves them.
KyrelDefaultAllocator* g_LabelHeapAllocators[kMemLabelCount];

// Creation is not locked, so the first call has to happen before a second thread can make one.
MemoryManager& GetMemoryManager()
{
    if (s_MemoryManager == nullptr)
        s_MemoryManager = CreateMemoryManager();
    return *s_MemoryManager;
}

// The same lookup for the entry points below, with the creation branch marked as unlikely because
// these run on each routed request.
static inline MemoryManager& Manager()
{
    if (__builtin_expect(s_MemoryManager == nullptr, 0))
        s_MemoryManager = CreateMemoryManager();
    return *s_MemoryManager;
}

// ---------------------------------------------------------------------------------------
// External allocation registry.

struct ExternalAllocationRecord
{
    size_t size;
    const void* owner;
    // Only the pointer is stored, so the string must outlive the record; a later duplicate report
    // prints it.
    const char* file;
    int line;
};

// The map's nodes are themselves allocated under kMemMemoryProfiler, so registering an external
// allocation goes through the labelled allocators too.
struct ExternalAllocationRegistry
{
    typedef std::pair<const uintptr_t, ExternalAllocationRecord> Entry;
    std::map<uintptr_t, ExternalAllocationRecord, std::less<uintptr_t>, STLAllocator<Entry, kMemMemoryProfiler>> records;
};

// ---------------------------------------------------------------------------------------

MemoryManager::MemoryManager()
    : m_AllocatorCount(0)
    , m_AllocatorsSetUp(false)
    , m_Active(false)
    , m_HasMainThread(false)
    , m_TempAllocator(nullptr)
    , m_FallbackAllocator(nullptr)
    , m_MainThread()
    , m_ExternalAllocations(nullptr)
{
    // s_MemoryManager is still null while this constructor runs. A labelled allocation made from
    // here would enter CreateMemoryManager again and build a second manager, which is why the
    // fallback is placed in the arena.
    memset(m_Allocators, 0, sizeof(m_Allocators));
#if KYREL_PLAIN_MALLOC
    m_FallbackAllocator = new (ArenaPlace(sizeof(PlainMallocAllocator))) PlainMallocAllocator("ALLOC_FALLBACK");
#else
    m_FallbackAllocator = new (ArenaPlace(sizeof(DynamicHeapAllocator)))
        DynamicHeapAllocator(kFallbackPoolSize, 0, true, "ALLOC_FALLBACK");
#endif
    PointAllLabelsAt(m_FallbackAllocator);
}

void MemoryManager::PointAllLabelsAt(BaseAllocator* allocator)
{
    for (BaseAllocator*& entry : m_LabelTable)
        entry = allocator;
}

// Registration order matters twice: GetAllocatorContaining searches in this order, and clean-up
// destroys in the reverse one. The temporary and fallback allocators are not registered, so code
// that walks the array handles them separately.
void MemoryManager::AddAllocator(BaseAllocator* allocator)
{
    if (m_AllocatorCount >= kMaxAllocators)
        __builtin_trap();
    m_Allocators[m_AllocatorCount++] = allocator;
}

// pthread_t has no portable "no thread" value, so a separate flag tells whether m_MainThread has
// been set.
bool MemoryManager::IsMainThread() const
{
    return m_HasMainThread && pthread_equal(pthread_self(), m_MainThread);
}

bool IsMemoryManagerMainThread()
{
    return Manager().IsMainThread();
}

#if KYREL_PLAIN_MALLOC
// The route names let SetUpMainAllocators be written once for both builds.
typedef PlainMallocAllocator TempRouteAllocator;
typedef PlainMallocAllocator DefaultRouteAllocator;
typedef PlainMallocAllocator NewDeleteRouteAllocator;
#else
typedef TLSAllocator TempRouteAllocator;
typedef KyrelDefaultAllocator DefaultRouteAllocator;
typedef IphoneNewLabelAllocator NewDeleteRouteAllocator;
#endif

void MemoryManager::SetUpMainAllocators()
{
    m_TempAllocator = new (ArenaPlace(sizeof(TempRouteAllocator))) TempRouteAllocator("ALLOC_TEMP_THREAD");

    BaseAllocator* defaultAllocator = new (ArenaPlace(sizeof(DefaultRouteAllocator))) DefaultRouteAllocator("ALLOC_DEFAULT");
    AddAllocator(defaultAllocator);
    // Default must be spread over the whole table first; the assignments that follow carve out the
    // exceptions, and running this later would overwrite them.
    PointAllLabelsAt(defaultAllocator);
    m_LabelTable[kMemTempAlloc] = m_TempAllocator;
    // The fallback survives the main thread's clean-up, so static strings stay valid after the
    // other heaps are destroyed.
    m_LabelTable[kMemStaticString] = m_FallbackAllocator;

    BaseAllocator* newDelete = new (ArenaPlace(sizeof(NewDeleteRouteAllocator))) NewDeleteRouteAllocator("IOS new_delete");
    AddAllocator(newDelete);
    m_LabelTable[kMemNewDelete] = newDelete;

    BaseAllocator* gameObject = new (ArenaPlace(sizeof(DefaultRouteAllocator))) DefaultRouteAllocator("ALLOC_GAMEOBJECT");
    AddAllocator(gameObject);
    BaseAllocator* gfx = new (ArenaPlace(sizeof(DefaultRouteAllocator))) DefaultRouteAllocator("ALLOC_GFX");
    AddAllocator(gfx);
    BaseAllocator* profiler = new (ArenaPlace(sizeof(DefaultRouteAllocator))) DefaultRouteAllocator("ALLOC_PROFILER");
    AddAllocator(profiler);

    const MemLabel gfxLabels[] = {kMemDynamicGeometry, kMemVertexData, kMemImmediateGeometry,
                                  kMemGeometry, kMemBatchedGeometry, kMemTexture};
    for (MemLabel label : gfxLabels)
        m_LabelTable[label] = gfx;
    m_LabelTable[kMemBaseObject] = gameObject;
    m_LabelTable[kMemProfiler] = profiler;
    m_LabelTable[kMemMemoryProfiler] = profiler;
    m_LabelTable[kMemMemoryProfilerString] = profiler;

    // m_AllocatorsSetUp is not reset at clean-up, whereas m_Active is. A thread that asks for a
    // temporary allocator after the tear-down therefore does not trigger a second set-up.
    m_AllocatorsSetUp = true;
    m_Active = true;
#if !KYREL_PLAIN_MALLOC
    // Derived from the finished label table, so it has to run after the last change to it. The
    // cast is valid because these four were created as KyrelDefaultAllocator in this build; the
    // new/delete allocator is of another type and is left out.
    BaseAllocator* heaps[] = {defaultAllocator, gameObject, gfx, profiler};
    for (int label = 0; label < kMemLabelCount; label++)
    {
        for (BaseAllocator* heap : heaps)
        {
            if (m_LabelTable[label] == heap)
                g_LabelHeapAllocators[label] = static_cast<KyrelDefaultAllocator*>(heap);
        }
    }
#endif
}

void MemoryManager::CreateThreadTempAllocator(size_t size)
{
    bool setUpNow = false;
    if (!m_AllocatorsSetUp)
    {
        // The thread is recorded before set-up, and set-up finishes before the stack below is
        // allocated, since that allocation needs the active label table.
        m_MainThread = pthread_self();
        m_HasMainThread = true;
        SetUpMainAllocators();
        setUpNow = true;
    }
#if !KYREL_PLAIN_MALLOC
    TLSAllocator* stacks = static_cast<TLSAllocator*>(m_TempAllocator);
    // After the main thread's clean-up there are no stacks any more; a thread that has
    // one keeps it (a second one would orphan the first and its blocks).
    if (stacks == nullptr || stacks->IsReadyForThread())
        return;
    // With size 0 the thread that performed set-up gets 524288 bytes and a later one 65536; a
    // nonzero size is taken as given.
    size_t blockSize = size != 0 ? size : (setUpNow ? size_t(kMainThreadStackSize) : size_t(kThreadStackSize));
    // The StackAllocator object itself comes from the heap behind kMemManager. Options 0 means a
    // failure has already been reported when null arrives, and the thread then runs without a
    // stack, its temporary requests being served by Default.
    void* memory = LabelAllocate(sizeof(StackAllocator), 16, kMemManager, 0, "", __LINE__);
    if (memory == nullptr)
        return;
    stacks->ThreadInitialize(new (memory) StackAllocator(blockSize, "ALLOC_TEMP_THREAD"));
#else
    (void)size;
    (void)setUpNow;
#endif
}

// A thread without a stack is left alone: there is nothing to resize, and none is created here.
void MemoryManager::SetThreadTempAllocatorSize(size_t size)
{
#if !KYREL_PLAIN_MALLOC
    StackAllocator* stack = TLSAllocator::GetThreadStack();
    if (stack == nullptr)
        return;
    if (!stack->Resize(size))
        ErrorString("The temporary allocator can only be resized while the thread holds no temporary memory");
#else
    (void)size;
#endif
}

// A thread nobody joins (one that tried to join itself) may still be leaving while the main
// thread takes the allocators down at exit; both sides go through this lock.
static pthread_mutex_t s_ThreadCleanupMutex = PTHREAD_MUTEX_INITIALIZER;

void MemoryManager::ThreadCleanup()
{
    pthread_mutex_lock(&s_ThreadCleanupMutex);
    ThreadCleanupLocked();
    pthread_mutex_unlock(&s_ThreadCleanupMutex);
}

// The first part runs for whichever thread is leaving; the rest only for the main thread while the
// manager is active. Expects s_ThreadCleanupMutex to be held, so that a late thread is not walking
// m_Allocators while the entries are destroyed.
void MemoryManager::ThreadCleanupLocked()
{
    for (int i = 0; i < m_AllocatorCount; i++)
        m_Allocators[i]->ThreadCleanup();
    if (m_TempAllocator != nullptr)
        m_TempAllocator->ThreadCleanup();

    // Clearing m_Active below also makes a second clean-up call on the main thread stop here
    // instead of destroying the allocators twice.
    if (!IsMainThread() || !m_Active)
        return;
    // From here on the fallback serves everything; a free whose owner is gone is ignored.
    m_TempAllocator = nullptr;
    m_Active = false;
    // The inline allocation paths read these pointers without asking the manager, so they are
    // cleared before the heaps they name are destroyed.
    for (KyrelDefaultAllocator*& heap : g_LabelHeapAllocators)
        heap = nullptr;
    // The objects live in the arena, so only their destructors are run. Later set-up steps are
    // undone first, and Default, registered first, goes last.
    for (int i = m_AllocatorCount - 1; i >= 0; i--)
    {
        m_Allocators[i]->~BaseAllocator();
        m_Allocators[i] = nullptr;
    }
    m_AllocatorCount = 0;
    // The table still names destroyed allocators up to this point; repointing it leaves the
    // fallback as the one valid target.
    PointAllLabelsAt(m_FallbackAllocator);
}

void MemoryManager::FrameMaintenance(bool cleanup)
{
    // Null before set-up and again after the main thread's clean-up.
    if (m_TempAllocator != nullptr)
        m_TempAllocator->FrameMaintenance(cleanup);
    for (int i = 0; i < m_AllocatorCount; i++)
        m_Allocators[i]->FrameMaintenance(cleanup);
}

// ---------------------------------------------------------------------------------------
// Allocation, reallocation and free.

// The allocator serving a request; a label outside the built-in ones is reported and
// served under Default rather than followed into a missing table entry.
BaseAllocator* MemoryManager::AllocatorForRequest(MemLabel& label)
{
    // The label is taken by reference so that the caller continues with the label really used: an
    // unknown one becomes kMemDefault, and an out-of-memory report then names that.
    BaseAllocator* allocator = GetAllocatorForLabel(label);
    if (__builtin_expect(allocator != nullptr, 1))
        return allocator;
    ReportMessage("Memory requested under an unknown memory label; serving it under Default", 0, "", __LINE__, kLogModeError);
    label = kMemDefault;
    return m_LabelTable[kMemDefault];
}

// Allocates from the label's allocator with the label check included. The alignment is passed on
// as it is, so callers raise it first.
void* MemoryManager::AllocateForLabel(size_t size, size_t alignment, MemLabel label, int options, const char* file, int line)
{
    BaseAllocator* allocator = AllocatorForRequest(label);
    void* ptr = allocator->Allocate(size, alignment);
    if (__builtin_expect(ptr == nullptr, 0) && (options & kAllocateOptionReturnNullIfOutOfMemory) == 0)
        ReportOutOfMemory(size, alignment, label, line, file);
    return ptr;
}

// The common cases are handled here with as little as possible between the caller and the
// allocator: temporary memory is a pointer bump on the thread's stack, a heap label one
// table entry and one call. Everything else takes the routed path below.
void* MemoryManager::LabelAllocate(size_t size, size_t alignment, MemLabel label, int options, const char* file, int line)
{
    // Checked together so that the normal case costs one predictable branch. After it, label is a
    // valid index into m_LabelTable, which the direct lookup below relies on.
    if (__builtin_expect(!m_Active || label < 0 || label >= kMemLabelCount, 0))
        return LabelAllocateRouted(size, alignment, label, options, file, line);
    alignment = RaiseAlignment(alignment);
#if !KYREL_PLAIN_MALLOC
    if (label == kMemTempAlloc)
    {
        // A thread without a stack and a stack without room both end in the routed call, which can
        // still serve the block elsewhere.
        if (StackAllocator* stack = g_ThreadTempStack)
        {
            if (void* ptr = stack->AllocateInStack(size, alignment))
                return ptr;
        }
        return LabelAllocateRouted(size, alignment, label, options, file, line);
    }
#endif
    void* ptr = m_LabelTable[label]->Allocate(size, alignment);
    if (__builtin_expect(ptr != nullptr, 1))
        return ptr;
    // The caller who passes kAllocateOptionReturnNullIfOutOfMemory gets the same null, only
    // without the report.
    if ((options & kAllocateOptionReturnNullIfOutOfMemory) == 0)
        ReportOutOfMemory(size, alignment, label, line, file);
    return nullptr;
}

void* MemoryManager::LabelAllocateRouted(size_t size, size_t alignment, MemLabel label, int options, const char* file, int line)
{
    alignment = RaiseAlignment(alignment);
    // Failures are returned as null without a report while the manager is inactive.
    if (__builtin_expect(!m_Active, 0))
        return m_FallbackAllocator->Allocate(size, alignment);
#if !KYREL_PLAIN_MALLOC
    // Naming TLSAllocator in the call binds it statically and skips the virtual dispatch. Changing
    // the label to kMemDefault keeps the caller's options, so a failure in Default is reported or
    // kept silent as requested.
    if (label == kMemTempAlloc)
    {
        // Null means the thread has no stack (or the overflow failed): Default serves it.
        void* ptr = static_cast<TLSAllocator*>(m_TempAllocator)->TLSAllocator::Allocate(size, alignment);
        if (ptr != nullptr)
            return ptr;
        label = kMemDefault;
    }
#endif
    return AllocateForLabel(size, alignment, label, options, file, line);
}

void MemoryManager::LabelFree(void* ptr, MemLabel label)
{
    if (__builtin_expect(!m_Active || label < 0 || label >= kMemLabelCount, 0))
    {
        LabelFreeRouted(ptr, label);
        return;
    }
#if !KYREL_PLAIN_MALLOC
    if (label == kMemTempAlloc)
    {
        StackAllocator* stack = g_ThreadTempStack;
        // Only the most recently allocated block can be popped. One freed out of order, or served
        // by Default because the stack was missing, goes on to the routed path.
        if (stack == nullptr || !stack->TryPopLast(ptr))
            LabelFreeRouted(ptr, label);
        return;
    }
#endif
    // TryDeallocate doubles as the ownership test, so a block freed under its own label needs no
    // separate Contains search.
    if (ptr != nullptr && !m_LabelTable[label]->TryDeallocate(ptr))
        FreeByOwner(ptr); // freed under another label than it was allocated under
}

void MemoryManager::LabelFreeRouted(void* ptr, MemLabel label)
{
    if (ptr == nullptr)
        return;
    // The label table says nothing about who allocated the block once routing is down, so the
    // owner is looked up instead.
    if (__builtin_expect(!m_Active, 0))
    {
        FreeByOwner(ptr);
        return;
    }
#if !KYREL_PLAIN_MALLOC
    if (label == kMemTempAlloc)
    {
        if (static_cast<TLSAllocator*>(m_TempAllocator)->TLSAllocator::TryDeallocate(ptr))
            return;
        // Mirrors LabelAllocateRouted: temporary memory that no stack could serve was allocated
        // under Default, so Default is the next to be asked.
        label = kMemDefault;
    }
#endif
    BaseAllocator* allocator = GetAllocatorForLabel(label);
    if (allocator != nullptr && allocator->TryDeallocate(ptr))
        return;
    // Freed under another label than it was allocated under: find the owner.
    FreeByOwner(ptr);
}

// A block nobody owns goes to free() only while the manager is active. After the tear-down it may
// come from a destroyed heap, which the C library does not know, so it is dropped.
void MemoryManager::FreeByOwner(void* ptr)
{
    if (ptr == nullptr)
        return;
    BaseAllocator* owner = GetAllocatorContaining(ptr);
    if (owner != nullptr)
        owner->Deallocate(ptr);
    else if (m_Active)
        free(ptr);
}

// Asks the registered allocators in order, then the fallback, then the temporary one, so the cost
// grows with the number of allocators. It is meant for the cases where the label did not lead to
// the owner.
BaseAllocator* MemoryManager::GetAllocatorContaining(const void* ptr)
{
    for (int i = 0; i < m_AllocatorCount; i++)
    {
        BaseAllocator* allocator = m_Allocators[i];
        if (allocator->IsReadyForThread() && allocator->Contains(ptr))
            return allocator;
    }
    if (m_FallbackAllocator->Contains(ptr))
        return m_FallbackAllocator;
    if (m_TempAllocator != nullptr && m_TempAllocator->Contains(ptr))
        return m_TempAllocator;
    return nullptr;
}

// Tries to resize within the allocator that holds the block and otherwise allocates, copies and
// frees. A null ptr makes it a plain allocation.
void* MemoryManager::LabelReallocate(void* ptr, size_t size, size_t alignment, MemLabel label, int options, const char* file, int line)
{
    if (ptr == nullptr)
        return LabelAllocate(size, alignment, label, options, file, line);
    alignment = RaiseAlignment(alignment);
    if (!m_Active)
        return m_FallbackAllocator->Reallocate(ptr, size, alignment);

#if !KYREL_PLAIN_MALLOC
    // When the temporary allocator answers null, the request continues under Default. If Default
    // does not own ptr, the block is moved there by the code at the end.
    if (label == kMemTempAlloc)
    {
        void* result = m_TempAllocator->Reallocate(ptr, size, alignment);
        if (result != nullptr)
            return result;
        label = kMemDefault;
    }
#endif
    BaseAllocator* allocator = AllocatorForRequest(label);
    if (allocator->Contains(ptr))
    {
        void* result = allocator->Reallocate(ptr, size, alignment);
        if (result == nullptr && (options & kAllocateOptionReturnNullIfOutOfMemory) == 0)
            ReportOutOfMemory(size, alignment, label, line, file);
        return result;
    }

    // The block belongs to another allocator: move it to this label's.
    void* result = AllocateForLabel(size, alignment, label, options, file, line);
    // The old block has not been touched yet, so after a null result it still belongs to the
    // caller.
    if (result == nullptr)
        return nullptr;
    BaseAllocator* owner = GetAllocatorContaining(ptr);
    size_t oldSize = owner != nullptr ? owner->GetBlockSize(ptr) : 0;
    // The smaller of the two sizes is copied: going from a 100-byte block to 40 bytes copies 40,
    // going to 200 copies 100 and leaves the rest uninitialised. The old block may be freed only
    // after this.
    memcpy(result, ptr, oldSize < size ? oldSize : size);
    FreeByOwner(ptr);
    return result;
}

// ---------------------------------------------------------------------------------------
// Out-of-memory report and overview.

static void AppendFormatted(TempString& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
static void AppendFormatted(TempString& text, const char* format, ...)
{
    // One formatted line is cut at kReportLineBuffer - 1 characters.
    char line[kReportLineBuffer];
    va_list args;
    va_start(args, format);
    int length = vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    // vsnprintf returns a negative value when formatting fails; nothing is appended then.
    if (length < 0)
        return;
    // vsnprintf returns the length the full text would have had, not what it stored. For a
    // 12000-character line that is 12000, but the buffer holds 10239 characters plus the
    // terminator, so 10239 are appended.
    text.append(line, size_t(length) < sizeof(line) ? size_t(length) : sizeof(line) - 1);
}

// Lists the registered allocators only; after the main thread's clean-up just the heading remains.
void MemoryManager::AppendMemoryOverview(TempString& text)
{
    AppendFormatted(text, "Memory overview\n\n");
    for (int i = 0; i < m_AllocatorCount; i++)
    {
        BaseAllocator* allocator = m_Allocators[i];
        AppendFormatted(text, "\n[ %s ] used: %zuB | peak: %zuB | reserved: %zuB \n", allocator->GetName(),
                        allocator->GetUsedBytes(), allocator->GetPeakUsedBytes(), allocator->GetReservedBytes());
    }
}

// Builds the text, prints it to the console and then logs it. The function returns normally, so
// the failed allocation still ends in a null for its caller.
void MemoryManager::ReportOutOfMemory(size_t size, size_t alignment, MemLabel label, int line, const char* file)
{
    // The flag is per thread: a nested failure on this thread is silent, while another thread can
    // still report its own.
    if (t_InOutOfMemoryReport)
        return;
    t_InOutOfMemoryReport = true;
    try
    {
        TempString text;
        // Taking the capacity in one step avoids repeated regrowing while memory is short. A
        // std::bad_alloc from here ends in the short message below.
        text.reserve(kReportCapacity);
        AppendFormatted(text, "Could not allocate memory: System out of memory!\n");
        AppendFormatted(text, "Trying to allocate: %zuB with %d alignment. MemoryLabel: %s\n", size,
                        int(RaiseAlignment(alignment)), GetMemLabelName(label));
        AppendFormatted(text, "Allocation happend at: Line:%d in %s\n", line, file != nullptr ? file : "");
        AppendMemoryOverview(text);
        // The console gets the text first, so it is out even if logging runs into trouble. The
        // "%s" keeps percent signs in the text from being read as format directives.
        PrintToConsole("%s", text.c_str());
        ReportMessage(text.c_str(), 0, "", kReportMessageLine, kLogModeOutOfMemoryReport, 0);
    }
    catch (const std::bad_alloc&)
    {
        // No memory even for the report: say the essential.
        PrintToConsole("Could not allocate memory: System out of memory!\n");
    }
    t_InOutOfMemoryReport = false;
}

// ---------------------------------------------------------------------------------------
// External allocation registry.

void MemoryManager::RegisterExternalAllocation(const void* key, size_t size, const void* owner, const char* file, int line)
{
    // The name is stored and later printed with %s, which must not be given null.
    if (file == nullptr)
        file = "";
    char message[1024];
    bool duplicate = false;
    {
        Mutex::AutoLock lock(m_ExternalMutex);
        // The registry is created on first use, under the lock, so two threads registering at once
        // cannot both create it. If it cannot be allocated, the record is skipped.
        if (m_ExternalAllocations == nullptr)
        {
            void* memory = NewWithLabel(sizeof(ExternalAllocationRegistry), kMemMemoryProfiler, true,
                                        alignof(ExternalAllocationRegistry), "", __LINE__);
            if (memory == nullptr)
                return;
            m_ExternalAllocations = new (memory) ExternalAllocationRegistry();
        }
        auto& records = m_ExternalAllocations->records;
        uintptr_t id = reinterpret_cast<uintptr_t>(key);
        auto found = records.find(id);
        // The first registration wins: the existing record is kept and the new one only appears in
        // the message. It is formatted under the lock because another thread could erase the old
        // record as soon as the lock is released.
        if (found != records.end())
        {
            const ExternalAllocationRecord& old = found->second;
            snprintf(message, sizeof(message),
                     "allocation 0x%p already registered @ %s:l%d size %d; now calling from %s:l%d size %d?",
                     key, old.file, old.line, int(old.size), file, line, int(size));
            duplicate = true;
        }
        else
        {
            // Without an owner the key stands in for it, so the owner field is null only if the
            // key is null too.
            ExternalAllocationRecord record = {size, owner != nullptr ? owner : key, file, line};
            records.emplace(id, record);
        }
    }
    // Reported outside the lock: the log may allocate.
    if (duplicate)
        ReportMessage(message, 0, "", kExternalReportLine, kLogModeError);
}

void MemoryManager::UnregisterExternalAllocation(const void* key, const char*, int)
{
    // Erasing by key is harmless for an address that was not registered, so callers need not track
    // whether registration succeeded.
    if (key == nullptr)
        return;
    Mutex::AutoLock lock(m_ExternalMutex);
    if (m_ExternalAllocations != nullptr)
        m_ExternalAllocations->records.erase(reinterpret_cast<uintptr_t>(key));
}

size_t MemoryManager::GetExternalAllocationCount()
{
    Mutex::AutoLock lock(m_ExternalMutex);
    return m_ExternalAllocations != nullptr ? m_ExternalAllocations->records.size() : 0;
}

// ---------------------------------------------------------------------------------------
// Entry points.

void* AllocateWithLabelRouted(size_t size, size_t alignment, MemLabel label, int options, const char* file, int line)
{
    // Reached when the inline path could not serve the request, so LabelAllocate tries the label's
    // allocator once more before a failure is reported.
    return Manager().LabelAllocate(size, alignment, label, options, file, line);
}

// Goes straight to the manager without the inline attempt; the unnamed bool has no effect.
void* NewWithLabel(size_t size, MemLabel label, bool, size_t alignment, const char* file, int line)
{
    return Manager().LabelAllocate(size, alignment, label, kAllocateOptionNone, file, line);
}

void* ReallocateWithLabel(void* ptr, size_t size, size_t alignment, MemLabel label, int options, const char* file, int line)
{
    return Manager().LabelReallocate(ptr, size, alignment, label, options, file, line);
}

void FreeWithLabelRouted(void* ptr, MemLabel label)
{
    Manager().LabelFree(ptr, label);
}

// Releases the memory only. Running the destructor is the caller's part, as KyrelDeleteWithLabel
// does before it frees.
void DeleteWithLabel(void* ptr, MemLabel label)
{
    FreeWithLabel(ptr, label);
}

// Must run on the main thread before another thread asks for a temporary allocator, because the
// first such call decides which thread counts as the main one.
void InitializeMainThreadAllocator()
{
    Manager().CreateThreadTempAllocator(0);
}

// Tears routing down only when called on the thread that set it up; on another thread it releases
// just that thread's allocators.
void CleanupMainThreadAllocators()
{
    Manager().ThreadCleanup();
}
