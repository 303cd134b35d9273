// The reachability walk: follows managed references through the field metadata from the
// statics and from given roots, and reports the objects of a filter class in batches.
// Its work lists live in collector-visible memory, so what it holds stays alive until
// the walk ends.
#include "talvex/TalvexInternal.h"

#include <algorithm>
#include <cstring>
#include "talvex/TalvexCoroutine.h"
#include "Runtime/Memory/MemoryMacros.h"

// A walk is made by TalvexLivenessBegin, fed by any number of FromStatics and FromRoot calls, and
// released by TalvexLivenessEnd. The visited set lasts across those calls, so an object is
// reported at most once per walk, whichever root reaches it first.
struct TalvexLivenessWalk
{
    // Null lets every visited object into the batch.
    TalvexClass* filter;
    TalvexLivenessCallback callback;
    void* userData;

    TalvexObject** batch;      // collector-visible
    int batchCapacity;
    int batchCount;

    TalvexObject** visited;    // collector-visible open-addressing set, capacity a power of 2
    // Starts at 1024 and only doubles, which keeps capacity - 1 usable as a bit mask.
    size_t visitedCapacity;
    size_t visitedCount;

    TalvexObject** pending;    // collector-visible stack of objects whose fields are still to walk
    size_t pendingCapacity;
    size_t pendingCount;

    // Every class record, sorted: tells a managed object among the words of a coroutine frame.
    TalvexEngineHeapVector<TalvexClass*> classes;
};

namespace
{
    TalvexObject** AllocateRootArray(size_t count)
    {
        size_t size = count * sizeof(TalvexObject*);
        TalvexObject** array = static_cast<TalvexObject**>(GC_MALLOC_UNCOLLECTABLE(size));
        // Null marks a free slot in the visited set, so a table has to start zeroed.
        if (array != nullptr)
            memset(array, 0, size);
        return array;
    }

    // Hashing by address works because the collector does not move objects. The result is taken
    // from the higher bits of the product, where the multiplication has mixed the input best.
    size_t HashPointer(const TalvexObject* object, size_t mask)
    {
        uintptr_t value = reinterpret_cast<uintptr_t>(object) >> 4;
        value ^= value >> 17;
        value *= 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(value >> 20) & mask;
    }

    // Linear probing, true only when the object was not yet in the table. The loop ends only at a
    // match or a free slot, so the table must never be full; Visit sees to that. With capacity
    // 1024, a probe at index 1023 wraps to 0.
    bool InsertVisited(TalvexObject** table, size_t capacity, TalvexObject* object)
    {
        size_t mask = capacity - 1;
        for (size_t index = HashPointer(object, mask);; index = (index + 1) & mask)
        {
            if (table[index] == object)
                return false;
            if (table[index] == nullptr)
            {
                table[index] = object;
                return true;
            }
        }
    }

    bool GrowVisited(TalvexLivenessWalk* walk)
    {
        size_t capacity = walk->visitedCapacity * 2;
        TalvexObject** table = AllocateRootArray(capacity);
        if (table == nullptr)
            return false;
        // Slots depend on the mask, so entries are hashed anew instead of copied across. The walk
        // keeps its old table until the new one is complete.
        for (size_t i = 0; i < walk->visitedCapacity; ++i)
        {
            if (walk->visited[i] != nullptr)
                InsertVisited(table, capacity, walk->visited[i]);
        }
        GC_FREE(walk->visited);
        walk->visited = table;
        walk->visitedCapacity = capacity;
        return true;
    }

    bool PushPending(TalvexLivenessWalk* walk, TalvexObject* object)
    {
        if (walk->pendingCount == walk->pendingCapacity)
        {
            size_t capacity = walk->pendingCapacity * 2;
            TalvexObject** stack = AllocateRootArray(capacity);
            if (stack == nullptr)
                return false;
            // Only the used part is copied; the slots above it are already null.
            memcpy(stack, walk->pending, walk->pendingCount * sizeof(TalvexObject*));
            GC_FREE(walk->pending);
            walk->pending = stack;
            walk->pendingCapacity = capacity;
        }
        walk->pending[walk->pendingCount++] = object;
        return true;
    }

    void Flush(TalvexLivenessWalk* walk)
    {
        if (walk->batchCount == 0)
            return;
        // The array is reused for the next batch, so the callback must copy what it wants to keep.
        // The count is reset only after the callback returns, so the callback must not feed this
        // same walk.
        if (walk->callback != nullptr)
            walk->callback(walk->batch, walk->batchCount, walk->userData);
        memset(walk->batch, 0, walk->batchCount * sizeof(TalvexObject*));
        walk->batchCount = 0;
    }

    void Visit(TalvexLivenessWalk* walk, TalvexObject* object)
    {
        if (object == nullptr || object->klass == nullptr)
            return;
        // Keeps the table at most half full: with 1024 slots the 512th object still goes in, and
        // the next call first doubles to 2048.
        if (walk->visitedCount * 2 >= walk->visitedCapacity && !GrowVisited(walk))
            return;
        // Marking happens before the object's fields are walked, which is what ends cycles.
        if (!InsertVisited(walk->visited, walk->visitedCapacity, object))
            return;
        ++walk->visitedCount;
        if (walk->filter == nullptr || TalvexClassIsSubclassOf(object->klass, walk->filter, true))
        {
            walk->batch[walk->batchCount++] = object;
            if (walk->batchCount == walk->batchCapacity)
                Flush(walk);
        }
        // Objects that miss the filter are pushed too, since matching ones may be reachable only
        // through them. Queuing instead of recursing keeps long object chains off the native
        // stack.
        PushPending(walk, object);
    }

    // The references held by one value: a field of an object or an element of an array.
    // `base` plus a field's offset addresses the field (value-type offsets include the header).
    void VisitFields(TalvexLivenessWalk* walk, const TalvexClass* klass, char* base, int depth)
    {
        if (depth > 32)
            return;  // value types cannot nest this deep; stop on corrupt metadata
        for (const TalvexClass* c = klass; c != nullptr; c = c->parent)
        {
            for (const TalvexField* field : c->fields)
            {
                if ((field->flags & kTalvexFieldStatic) != 0 || field->type == nullptr)
                    continue;
                // Subtracting the header for a nested value type cancels the one in its field
                // offsets. With a 16-byte header and a struct at 0x100, the base passed down is
                // 0xF0, and its first field at offset 16 lands on 0x100.
                char* address = base + field->offset;
                if (TalvexTypeIsReference(field->type))
                    Visit(walk, *reinterpret_cast<TalvexObject**>(address));
                else if (field->type->typeCode == kTalvexTypeValueType && !field->type->byRef)
                    VisitFields(walk, field->type->klass, address - sizeof(TalvexObject), depth + 1);
            }
        }
    }

    // Compares addresses only, so the candidate may be any word and is not dereferenced.
    bool IsKnownClass(const TalvexLivenessWalk* walk, const void* candidate)
    {
        return std::binary_search(walk->classes.begin(), walk->classes.end(), static_cast<TalvexClass*>(const_cast<void*>(candidate)));
    }

    // A suspended coroutine's locals live in its frame, whose layout only the compiler
    // knows: every word that is the start of a collected block holding a managed object
    // counts, as the collector itself counts it.
    void VisitCoroutineFrame(TalvexLivenessWalk* walk, void* frame)
    {
        void* base = GC_base(frame);
        if (base == nullptr)
            return;
        // This is the size of the whole block, which may exceed what the frame asked for.
        size_t size = GC_size(base);
        void** words = static_cast<void**>(base);
        for (size_t i = 0; i < size / sizeof(void*); ++i)
        {
            void* word = words[i];
            // This test must precede the klass read below, as an arbitrary word may not point to
            // readable memory.
            if (word == nullptr || word == base || GC_base(word) != word)
                continue;
            TalvexObject* candidate = static_cast<TalvexObject*>(word);
            if (IsKnownClass(walk, candidate->klass))
                Visit(walk, candidate);
        }
    }

    void VisitContents(TalvexLivenessWalk* walk, TalvexObject* object)
    {
        const TalvexClass* klass = object->klass;
        if (klass == TalvexClassOf<TalvexCoroutineEnumerator>())
        {
            // The enumerator's ordinary fields are still walked afterwards, by the rank 0 branch.
            void* frame = static_cast<TalvexCoroutineEnumerator*>(object)->frame;
            if (frame != nullptr)
                VisitCoroutineFrame(walk, frame);
        }
        if (klass->rank == 0)
        {
            VisitFields(walk, klass, reinterpret_cast<char*>(object), 0);
            return;
        }
        TalvexArray* array = static_cast<TalvexArray*>(object);
        const TalvexClass* element = klass->elementClass;
        bool isValue = element->kind == kTalvexKindValueType || element->kind == kTalvexKindEnum;
        if (!isValue)
        {
            TalvexObject** elements = reinterpret_cast<TalvexObject**>(array->Elements());
            for (uintptr_t i = 0; i < array->length; ++i)
                Visit(walk, elements[i]);
        }
        else if (!element->pointerFree)
        {
            // With 24-byte elements and a 16-byte header, element 2 gets base Elements() + 32, so
            // its field at offset 16 is read at + 48.
            for (uintptr_t i = 0; i < array->length; ++i)
                VisitFields(walk, element, array->Elements() + i * klass->arrayElementSize - sizeof(TalvexObject), 0);
        }
    }

    void Drain(TalvexLivenessWalk* walk)
    {
        while (walk->pendingCount > 0)
        {
            // Popped before its contents are visited, because VisitContents pushes onto this same
            // stack and may replace the array.
            TalvexObject* object = walk->pending[--walk->pendingCount];
            walk->pending[walk->pendingCount] = nullptr;
            VisitContents(walk, object);
        }
    }
}

TalvexLivenessWalk* TalvexLivenessBegin(TalvexClass* filter, int maxCount, TalvexLivenessCallback callback, void* userData)
{
    TalvexLivenessWalk* walk = KYREL_NEW(TalvexLivenessWalk, kMemTalvex)();
    walk->filter = filter;
    walk->callback = callback;
    walk->userData = userData;
    walk->batchCapacity = maxCount > 0 ? maxCount : 1;
    walk->batchCount = 0;
    walk->batch = AllocateRootArray(static_cast<size_t>(walk->batchCapacity));
    walk->visitedCapacity = 1024;
    walk->visitedCount = 0;
    walk->visited = AllocateRootArray(walk->visitedCapacity);
    walk->pendingCapacity = 256;
    walk->pendingCount = 0;
    walk->pending = AllocateRootArray(walk->pendingCapacity);
    TalvexCopyClassList(walk->classes);
    // IsKnownClass does a binary search, which needs this order.
    std::sort(walk->classes.begin(), walk->classes.end());
    if (walk->batch == nullptr || walk->visited == nullptr || walk->pending == nullptr)
    {
        // End copes with a half-built walk: the batch is empty, so no callback runs, and GC_FREE
        // ignores null.
        TalvexLivenessEnd(walk);
        return nullptr;
    }
    return walk;
}

void TalvexLivenessFromStatics(TalvexLivenessWalk* walk)
{
    if (walk == nullptr)
        return;
    TalvexEngineHeapVector<TalvexClass*> classes;
    TalvexCopyClassList(classes);
    for (const TalvexClass* klass : classes)
    {
        if (klass->staticDataSize == 0 || klass->roots == nullptr)
            continue;
        char* data = reinterpret_cast<char*>(klass->roots + kTalvexRootsHeaderSlots);
        // Parents are not followed here, since the outer loop takes each listed class with its own
        // statics.
        for (const TalvexField* field : klass->fields)
        {
            if ((field->flags & kTalvexFieldStatic) == 0 || field->type == nullptr)
                continue;
            // Static offsets count from the start of the data without an object header; only the
            // fields inside a value type include one.
            char* address = data + field->offset;
            if (TalvexTypeIsReference(field->type))
                Visit(walk, *reinterpret_cast<TalvexObject**>(address));
            else if (field->type->typeCode == kTalvexTypeValueType)
                VisitFields(walk, field->type->klass, address - sizeof(TalvexObject), 0);
        }
        // Draining after each class keeps the pending stack from collecting the statics of all
        // classes at once.
        Drain(walk);
    }
    Flush(walk);
}

void TalvexLivenessFromRoot(TalvexObject* root, TalvexLivenessWalk* walk)
{
    if (walk == nullptr)
        return;
    Visit(walk, root);
    Drain(walk);
    // Delivers a partly filled batch, so everything found from this root is reported before the
    // call returns.
    Flush(walk);
}

void TalvexLivenessEnd(TalvexLivenessWalk* walk)
{
    if (walk == nullptr)
        return;
    if (walk->batch != nullptr)
        Flush(walk);
    GC_FREE(walk->batch);
    GC_FREE(walk->visited);
    GC_FREE(walk->pending);
    KYREL_DELETE(walk, kMemTalvex);
}
