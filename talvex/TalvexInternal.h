#pragma once
// Shared between the runtime's own sources only.
#define GC_THREADS 1
#define GC_NO_THREAD_REDIRECTS 1  // threads register explicitly (TalvexThreadAttach)
#include <gc/gc.h>

#include "Runtime/Threads/Mutex.h"
#include "talvex/TalvexRecords.h"
#include "talvex/TalvexRegistration.h"
#include "talvex/TalvexRuntime.h"
#include "talvex/TalvexCalls.h"

// Guards class records that change after start-up (array classes, type objects) and the
// class and method lists.
Mutex& TalvexMetadataLock();

// Builds every registered class; once, from TalvexInitialize, after the collector started.
void TalvexResolveRegistrations();
bool TalvexRegistrationsResolved();

// Raw allocation of an instance of `size` bytes: zeroed, class set, managed finalizer
// registered. Null when the collector has no memory. No checks.
TalvexObject* TalvexAllocateInstance(TalvexClass* klass, size_t size);

// Stress mode: a full collection every `allocations` managed allocations (0: off).
// TalvexInitialize sets it from the environment variable TALVEX_GC_STRESS.
void TalvexSetGCStressInterval(uint64_t allocations);
// Called before each managed allocation (objects, coroutine frames): collects in stress mode.
void TalvexGCStressPoint();

// Small pointer-free arrays are carved from a per-thread chunk (TalvexArrayNewPlainValues);
// a thread that detaches lets go of its chunk.
void TalvexReleasePlainArrayChunk();
// False for an array carved from a chunk: it does not start a block of its own, so the
// collector cannot finalise it or answer for it alone.
bool TalvexStartsOwnBlock(const TalvexObject* object);

// Raise a new exception of a core class with a message.
[[noreturn]] void TalvexRaiseNew(TalvexClass* klass, const char* message);

// For the reachability walk: every class made so far (registered and array classes).
void TalvexCopyClassList(TalvexEngineHeapVector<TalvexClass*>& out);

// The runtime's own internal calls, added while it starts.
void TalvexRegisterRuntimeInternalCalls();

// The void** roots block of a class: [0] type object, [1] by-ref type object, then statics.
enum { kTalvexRootsHeaderSlots = 2 };
