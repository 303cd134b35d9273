// Start-up, threads, the internal-call map, GC handles, collection and finalizers.
#include "talvex/TalvexInternal.h"
#include "talvex/TalvexContainers.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <string_view>
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

struct TalvexDomain
{
    TalvexEngineHeapString name;
};

struct TalvexThread
{
    pthread_t id;
    bool isMain;
    bool registeredHere;       // we registered it with the collector, so we unregister it
};

namespace
{
    std::atomic<bool> s_Initialized { false };
    TalvexDomain* s_RootDomain = nullptr;
    pthread_t s_MainThread;
    std::atomic<int32_t> s_StartupOption { 0 };  // no option has a meaning yet
    TalvexEngineHeapString* s_DataDirectory = nullptr;
    TalvexEngineHeapString* s_ConfigDirectory = nullptr;
    TalvexEngineHeapVector<TalvexEngineHeapString>* s_Arguments = nullptr;

    thread_local TalvexThread* t_CurrentThread = nullptr;

    Mutex& StartupLock()
    {
        static Mutex* s_Lock = KYREL_NEW(Mutex, kMemTalvex)();  // never destroyed: finalizers may run at exit
        return *s_Lock;
    }

    void SetName(TalvexEngineHeapString*& target, const char* value)
    {
        if (target == nullptr)
            target = KYREL_NEW(TalvexEngineHeapString, kMemTalvex)();
        *target = value != nullptr ? value : "";
    }

    std::atomic<bool> s_FinalizersPending { false };

    // Called by the collector, maybe on whichever thread collected: only note it.
    void OnFinalizersQueued()
    {
        s_FinalizersPending.store(true, std::memory_order_release);
    }
}

// ---- Start-up ----------------------------------------------------------------------------

void TalvexSetStartupOption(int32_t value)
{
    s_StartupOption = value;
}

void TalvexSetArguments(int argc, const char* const* argv)
{
    Mutex::AutoLock lock(StartupLock());
    if (s_Arguments == nullptr)
        s_Arguments = KYREL_NEW(TalvexEngineHeapVector<TalvexEngineHeapString>, kMemTalvex)();
    s_Arguments->clear();
    for (int i = 0; i < argc && argv != nullptr; ++i)
        s_Arguments->push_back(argv[i] != nullptr ? argv[i] : "");
}

void TalvexSetDirectories(const char* dataDirectory, const char* configDirectory)
{
    Mutex::AutoLock lock(StartupLock());
    SetName(s_DataDirectory, dataDirectory);
    SetName(s_ConfigDirectory, configDirectory);
}

const char* TalvexGetDataDirectory()
{
    return s_DataDirectory != nullptr ? s_DataDirectory->c_str() : "";
}

const char* TalvexGetConfigDirectory()
{
    return s_ConfigDirectory != nullptr ? s_ConfigDirectory->c_str() : "";
}

TalvexDomain* TalvexInitialize(const char* rootDomainName)
{
    Mutex::AutoLock lock(StartupLock());
    if (s_Initialized.load(std::memory_order_acquire))
        return s_RootDomain;

    // Finalizers are only queued by the collector; the main thread runs them on request.
    GC_set_finalize_on_demand(1);
    GC_set_finalizer_notifier(&OnFinalizersQueued);
    // One marking thread. A game's collected heap is a few megabytes, marked in well under a
    // millisecond by one thread; waking a helper per core for it cost more than the marking, and
    // on a busy machine a collection waited milliseconds for the last helper to be scheduled.
    // GC_MARKERS in the environment still chooses.
    GC_set_markers_count(1);
    GC_INIT();
    GC_allow_register_threads();
    // A collection is due after a share of the heap has been allocated; on the few-megabyte heap
    // the collector starts with, a script allocating small arrays every frame set one off every
    // few thousand calls. Starting larger makes them rare (a larger start from the environment stays).
    const size_t kInitialHeapBytes = size_t(32) << 20;
    if (GC_get_heap_size() < kInitialHeapBytes)
        GC_expand_hp(kInitialHeapBytes - GC_get_heap_size());

    s_MainThread = pthread_self();
    TalvexThread* mainThread = KYREL_NEW(TalvexThread, kMemTalvex)();
    mainThread->id = s_MainThread;
    mainThread->isMain = true;
    mainThread->registeredHere = false;  // the thread that starts the collector is registered by it
    t_CurrentThread = mainThread;

    s_RootDomain = KYREL_NEW(TalvexDomain, kMemTalvex)();
    s_RootDomain->name = rootDomainName != nullptr ? rootDomainName : "";

    TalvexResolveRegistrations();
    TalvexRegisterRuntimeInternalCalls();
    if (const char* stress = getenv("TALVEX_GC_STRESS"))
    {
        uint64_t interval = strtoull(stress, nullptr, 10);
        TalvexSetGCStressInterval(interval);
        if (interval != 0)
        {
            std::string message = "Talvex: stress mode, a full collection every " + std::to_string(interval) + " allocations";
            WarningString(message.c_str());
        }
    }
    s_Initialized.store(true, std::memory_order_release);
    return s_RootDomain;
}

bool TalvexIsInitialized()
{
    return s_Initialized.load(std::memory_order_acquire);
}

TalvexDomain* TalvexGetRootDomain()
{
    if (!TalvexIsInitialized())
        return TalvexInitialize("TALVEX Root Domain");
    return s_RootDomain;
}

const char* TalvexDomainGetName(const TalvexDomain* domain)
{
    return domain != nullptr ? domain->name.c_str() : "";
}

// ---- Threads -----------------------------------------------------------------------------

TalvexThread* TalvexThreadAttach()
{
    if (t_CurrentThread != nullptr)
        return t_CurrentThread;
    if (!TalvexIsInitialized())
    {
        ErrorString("Talvex: a thread cannot attach before the runtime has started");
        return nullptr;
    }
    TalvexThread* thread = KYREL_NEW(TalvexThread, kMemTalvex)();
    thread->id = pthread_self();
    thread->isMain = false;
    thread->registeredHere = false;
    if (!GC_thread_is_registered())
    {
        GC_stack_base stackBase;
        if (GC_get_stack_base(&stackBase) != GC_SUCCESS)
        {
            ErrorString("Talvex: cannot find the stack of the thread to attach");
            KYREL_DELETE(thread, kMemTalvex);
            return nullptr;
        }
        GC_register_my_thread(&stackBase);
        thread->registeredHere = true;
    }
    t_CurrentThread = thread;
    return thread;
}

void TalvexThreadDetach(TalvexThread* thread)
{
    if (thread == nullptr)
        return;
    if (thread != t_CurrentThread)
    {
        ErrorString("Talvex: a thread can only detach itself");
        return;
    }
    if (thread->isMain)
        return;
    TalvexReleasePlainArrayChunk();
    if (thread->registeredHere)
        GC_unregister_my_thread();
    t_CurrentThread = nullptr;
    KYREL_DELETE(thread, kMemTalvex);
}

TalvexThread* TalvexThreadCurrent()
{
    return t_CurrentThread;
}

bool TalvexIsMainThread()
{
    return TalvexIsInitialized() && pthread_equal(pthread_self(), s_MainThread);
}

// ---- Internal calls ----------------------------------------------------------------------

namespace
{
    using InternalCallMap = std::map<TalvexEngineHeapString, const void*, std::less<>,
                                     STLAllocator<std::pair<const TalvexEngineHeapString, const void*>, kMemTalvex>>;

    // Registration runs before the runtime starts, possibly from static initialisers.
    InternalCallMap& InternalCalls()
    {
        static InternalCallMap* s_Map = KYREL_NEW(InternalCallMap, kMemTalvex)();
        return *s_Map;
    }
    Mutex& InternalCallLock()
    {
        static Mutex* s_Lock = KYREL_NEW(Mutex, kMemTalvex)();  // never destroyed: finalizers may run at exit
        return *s_Lock;
    }
}

void TalvexAddInternalCall(const char* name, const void* function)
{
    if (name == nullptr)
        return;
    Mutex::AutoLock lock(InternalCallLock());
    InternalCalls()[TalvexEngineHeapString(name)] = function;
}

const void* TalvexLookupInternalCall(const char* signature)
{
    if (signature == nullptr)
        return nullptr;
    Mutex::AutoLock lock(InternalCallLock());
    InternalCallMap& map = InternalCalls();
    std::string_view whole(signature);
    auto it = map.find(whole);
    if (it != map.end())
        return it->second;
    size_t bracket = whole.find('(');
    if (bracket == std::string_view::npos)
        return nullptr;
    it = map.find(whole.substr(0, bracket));
    return it != map.end() ? it->second : nullptr;
}

const void* TalvexResolveInternalCall(TalvexInternalCallSlot& slot, const char* signature)
{
    const void* function = __atomic_load_n(&slot.function, __ATOMIC_ACQUIRE);
    if (function != nullptr)
        return function;
    function = TalvexLookupInternalCall(signature);
    if (function == nullptr)
    {
        // Calling through an empty slot would crash: tell the script which call is missing.
        std::string message = std::string("Internal call not registered: ") + (signature != nullptr ? signature : "(null)");
        TalvexRaiseNew(TalvexClassOf<TalvexMissingMethodException>(), message.c_str());
    }
    __atomic_store_n(&slot.function, function, __ATOMIC_RELEASE);
    return function;
}

// ---- GC handles --------------------------------------------------------------------------
// A handle is (generation << 24) | (slot + 1). Targets live in collector-visible memory;
// a freed slot's generation moves on, so an old handle finds nothing even after reuse.

namespace
{
    const uint32_t kHandleSlotBits = 24;
    const uint32_t kHandleSlotMask = (1u << kHandleSlotBits) - 1;
    const uint32_t kMaxHandleSlots = kHandleSlotMask - 1;

    struct HandleTable
    {
        TalvexObject** targets = nullptr;   // GC_MALLOC_UNCOLLECTABLE: a root
        uint8_t* generations = nullptr;     // engine heap
        bool* used = nullptr;               // engine heap
        uint32_t capacity = 0;
        TalvexEngineHeapVector<uint32_t> freeSlots;
    };

    HandleTable& Handles()
    {
        static HandleTable* s_Table = KYREL_NEW(HandleTable, kMemTalvex)();
        return *s_Table;
    }
    Mutex& HandleLock()
    {
        static Mutex* s_Lock = KYREL_NEW(Mutex, kMemTalvex)();  // never destroyed: finalizers may run at exit
        return *s_Lock;
    }

    bool GrowHandles(HandleTable& table)
    {
        uint32_t capacity = table.capacity == 0 ? 1024 : table.capacity * 2;
        if (capacity > kMaxHandleSlots)
            capacity = kMaxHandleSlots;
        if (capacity <= table.capacity)
            return false;
        TalvexObject** targets = static_cast<TalvexObject**>(GC_MALLOC_UNCOLLECTABLE(capacity * sizeof(TalvexObject*)));
        if (targets == nullptr)
            return false;
        memset(targets, 0, capacity * sizeof(TalvexObject*));
        uint8_t* generations = static_cast<uint8_t*>(KYREL_MALLOC(kMemTalvex, capacity));
        bool* used = static_cast<bool*>(KYREL_MALLOC(kMemTalvex, capacity * sizeof(bool)));
        memset(generations, 1, capacity);
        memset(used, 0, capacity * sizeof(bool));
        if (table.capacity != 0)
        {
            memcpy(targets, table.targets, table.capacity * sizeof(TalvexObject*));
            memcpy(generations, table.generations, table.capacity);
            memcpy(used, table.used, table.capacity * sizeof(bool));
            GC_FREE(table.targets);
            KYREL_FREE(kMemTalvex, table.generations);
            KYREL_FREE(kMemTalvex, table.used);
        }
        for (uint32_t slot = capacity; slot > table.capacity; --slot)
            table.freeSlots.push_back(slot - 1);
        table.targets = targets;
        table.generations = generations;
        table.used = used;
        table.capacity = capacity;
        return true;
    }

    // The slot of a live handle, or -1.
    int64_t HandleSlot(const HandleTable& table, TalvexGCHandle handle)
    {
        uint32_t slotPlusOne = handle & kHandleSlotMask;
        if (slotPlusOne == 0 || slotPlusOne > table.capacity)
            return -1;
        uint32_t slot = slotPlusOne - 1;
        if (!table.used[slot] || table.generations[slot] != (handle >> kHandleSlotBits))
            return -1;
        return slot;
    }
}

TalvexGCHandle TalvexGCHandleNew(TalvexObject* object, bool pinned)
{
    (void)pinned;  // this collector never moves objects: every handle pins
    Mutex::AutoLock lock(HandleLock());
    HandleTable& table = Handles();
    if (table.freeSlots.empty() && !GrowHandles(table))
    {
        ErrorString("Talvex: out of GC handles");
        return 0;
    }
    uint32_t slot = table.freeSlots.back();
    table.freeSlots.pop_back();
    table.used[slot] = true;
    table.targets[slot] = object;
    return (static_cast<uint32_t>(table.generations[slot]) << kHandleSlotBits) | (slot + 1);
}

TalvexObject* TalvexGCHandleGetTarget(TalvexGCHandle handle)
{
    Mutex::AutoLock lock(HandleLock());
    HandleTable& table = Handles();
    int64_t slot = HandleSlot(table, handle);
    return slot >= 0 ? table.targets[slot] : nullptr;
}

void TalvexGCHandleFree(TalvexGCHandle handle)
{
    if (handle == 0)
        return;
    Mutex::AutoLock lock(HandleLock());
    HandleTable& table = Handles();
    int64_t slot = HandleSlot(table, handle);
    if (slot < 0)
    {
        WarningString("Talvex: freeing a GC handle that is not allocated");
        return;
    }
    table.targets[slot] = nullptr;
    table.used[slot] = false;
    uint8_t generation = static_cast<uint8_t>(table.generations[slot] + 1);
    table.generations[slot] = generation == 0 ? 1 : generation;
    table.freeSlots.push_back(static_cast<uint32_t>(slot));
}

// ---- Collector ---------------------------------------------------------------------------

void* TalvexGCAllocateRoot(size_t size)
{
    // Uncollectable blocks are scanned like roots; bdwgc hands them out cleared.
    return GC_MALLOC_UNCOLLECTABLE(size != 0 ? size : 1);
}

void TalvexGCFreeRoot(void* block)
{
    if (block != nullptr)
        GC_FREE(block);
}

void TalvexGCCollect()
{
    GC_gcollect();
}

int64_t TalvexGCGetHeapSize()
{
    return static_cast<int64_t>(GC_get_heap_size());
}

// ---- Finalizers --------------------------------------------------------------------------

namespace
{
    // Kept in the collector's own memory, unscanned: only the collector's finalizer table
    // refers to a record (a leak checker would not see that reference), and userData must not
    // keep the object it belongs to alive.
    struct FinalizerRecord
    {
        TalvexFinalizer finalizer;
        void* userData;
    };

    FinalizerRecord* NewFinalizerRecord()
    {
        return static_cast<FinalizerRecord*>(GC_MALLOC_ATOMIC_UNCOLLECTABLE(sizeof(FinalizerRecord)));
    }

    void RunNativeFinalizer(void* object, void* clientData)
    {
        FinalizerRecord* record = static_cast<FinalizerRecord*>(clientData);
        TalvexFinalizer finalizer = record->finalizer;
        void* userData = record->userData;
        GC_FREE(record);
        finalizer(static_cast<TalvexObject*>(object), userData);
    }
}

void TalvexRegisterFinalizer(TalvexObject* object, TalvexFinalizer finalizer, void* userData)
{
    if (object == nullptr)
        return;
    if (object->klass != nullptr && object->klass->rank != 0 && !TalvexStartsOwnBlock(object))
    {
        // The collector finalises whole blocks; an array carved from a shared one has none.
        std::string message = "Talvex: cannot register a finalizer on an array of '" + TalvexClassGetFullName(object->klass->elementClass) + "' carved from a shared block";
        ErrorString(message.c_str());
        return;
    }
    GC_finalization_proc oldProc = nullptr;
    void* oldData = nullptr;
    if (finalizer == nullptr)
    {
        GC_register_finalizer_no_order(object, nullptr, nullptr, &oldProc, &oldData);
    }
    else
    {
        FinalizerRecord* record = NewFinalizerRecord();
        if (record == nullptr)
            return;
        record->finalizer = finalizer;
        record->userData = userData;
        GC_register_finalizer_no_order(object, &RunNativeFinalizer, record, &oldProc, &oldData);
    }
    if (oldProc == &RunNativeFinalizer)
    {
        GC_FREE(oldData);
    }
}

bool TalvexHasPendingFinalizers()
{
    return s_FinalizersPending.load(std::memory_order_acquire) || GC_should_invoke_finalizers() != 0;
}

int RunPendingFinalizers()
{
    if (!TalvexIsMainThread())
    {
        ErrorString("Talvex: finalizers run only on the main thread");
        return 0;
    }
    s_FinalizersPending.store(false, std::memory_order_release);
    return GC_invoke_finalizers();
}
