/*
 * Builds, caches and runs the command lists that transfer a script object's fields for four
 * backends. Each TransferScriptFields function passes its transfer and matching key to one shared
 * template, which takes the list from the script cache or builds a temporary one on the stack. The
 * first cached request builds the lists for all four keys together and publishes them through one
 * atomic pointer, so later requests only look up their key. Running a list walks a cursor that the
 * commands can reach through the context.
 */
#include <atomic>
#include <new>
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Talvex/ScriptingManager.h"
#include "Runtime/Talvex/Serialization/ScriptSerializationBuilder.h"
#include "Runtime/Talvex/TalvexScript.h"

namespace
{
// Lookup goes by key, so the order here is free. A key added here also needs a case in
// BuildScriptFieldCommandsForKey, or its cached list stays empty.
const TransferBackendKey kScriptProgramKeys[4] = {kTransferBackendRead, kTransferBackendWrite, kTransferBackendTypeTree,
                                                  kTransferBackendRemap};

const ScriptSerializationCommandList* FindScriptProgram(const ScriptSerializationCommandCache& cache, TransferBackendKey key)
{
    for (int i = 0; i < cache.count; ++i)
    {
        if (cache.entries[i].key == key)
            return cache.entries[i].list;
    }
    return nullptr;
}

// The reported flag is threaded through the builds: each list starts with it and ORs its own
// result back. If the first build sets it to 1, the other three start at 1.
ScriptSerializationCommandCache* BuildScriptProgramCache(ScriptingClassPtr klass, const CommonScriptingClasses& common, uint8_t& reported)
{
    // Placement new on raw memory means KYREL_DELETE does not fit here;
    // FreeScriptSerializationCommandCache runs the destructor and frees under the same label.
    void* memory = KYREL_MALLOC_ALIGNED(kMemTalvex, sizeof(ScriptSerializationCommandCache), 16);
    ScriptSerializationCommandCache* cache = new (memory) ScriptSerializationCommandCache();
    cache->reserved = 0;
    cache->count = 0;
    for (TransferBackendKey key : kScriptProgramKeys)
    {
        ScriptSerializationCommandList* list = KYREL_NEW(ScriptSerializationCommandList, kMemTalvex)();
        list->depthLimitReported = reported;
        BuildScriptFieldCommandsForKey(ScriptBuilderInput{klass, &common, 0, key}, *list);
        reported |= list->depthLimitReported;
        cache->entries[cache->count].key = key;
        cache->entries[cache->count].list = list;
        cache->count++;
    }
    return cache;
}

// Installs the cache deleter before any script cache can be released.
struct ScriptSerializationCacheDeleterInstaller
{
    ScriptSerializationCacheDeleterInstaller() { SetScriptSerializationCommandsDeleter(&FreeScriptSerializationCommandCache); }
};
const ScriptSerializationCacheDeleterInstaller s_ScriptSerializationCacheDeleterInstaller;

// The cached path builds from cache->klass, while the fallback and the context use the klass
// argument, so both must name the same class.
template<class Backend>
void RunScriptFieldsEntry(Backend& transfer, TransferBackendKey key, ScriptingObjectPtr object, ScriptingClassPtr klass,
                          TalvexScriptCache* cache)
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    if (object == nullptr || klass == nullptr || manager == nullptr)
        return;
    uint8_t reported = 0;
    const ScriptSerializationCommandList* list = GetScriptSerializationCommands(cache, key, reported);
    // Declared outside the branch because list may point to it until the run below ends.
    ScriptSerializationCommandList temporary;
    if (list == nullptr)
    {
        temporary.depthLimitReported = reported;
        BuildScriptFieldCommandsForKey(ScriptBuilderInput{klass, &manager->GetCommonClasses(), 0, key}, temporary);
        list = &temporary;
    }
    ScriptTransferContext context{1, reinterpret_cast<uint8_t*>(object), klass, nullptr, &transfer, nullptr};
    RunScriptSerializationCommands(*list, &transfer, context);
}
} // namespace

void BuildScriptFieldCommandsForKey(const ScriptBuilderInput& input, ScriptSerializationCommandList& list)
{
    switch (input.key)
    {
    case kTransferBackendRead: BuildScriptFieldCommandsRead(input, list, false); break;
    case kTransferBackendWrite: BuildScriptFieldCommandsWrite(input, list, false); break;
    case kTransferBackendTypeTree: BuildScriptFieldCommandsTypeTree(input, list, false); break;
    case kTransferBackendRemap: BuildScriptFieldCommandsRemap(input, list, false); break;
    // An unknown key leaves the list untouched, so a fresh list stays empty and running it does
    // nothing.
    default: break;
    }
}

void FreeScriptSerializationCommandCache(void* memory)
{
    ScriptSerializationCommandCache* cache = static_cast<ScriptSerializationCommandCache*>(memory);
    if (cache == nullptr)
        return;
    for (int i = 0; i < cache->count; ++i)
        KYREL_DELETE(cache->entries[i].list, kMemTalvex);
    cache->~ScriptSerializationCommandCache();
    KYREL_FREE(kMemTalvex, cache);
}

// The returned list belongs to the cache, so callers must not delete it. Null tells the caller to
// build its own list.
const ScriptSerializationCommandList* GetScriptSerializationCommands(TalvexScriptCache* cache, TransferBackendKey key, uint8_t& reported)
{
    if (cache == nullptr || cache->klass == nullptr)
        return nullptr;
    for (;;)
    {
        // Acquire pairs with the publishing exchange below, so a thread that sees the pointer also
        // sees the finished lists behind it.
        if (void* published = cache->serializationCommands.load(std::memory_order_acquire))
            return FindScriptProgram(*static_cast<const ScriptSerializationCommandCache*>(published), key);
        ScriptingManager* manager = GetScriptingManagerPtr();
        if (manager == nullptr)
            return nullptr;
        ScriptSerializationCommandCache* built = BuildScriptProgramCache(cache->klass, manager->GetCommonClasses(), reported);
        void* expected = nullptr;
        // The strong form does not fail spuriously, so failure means the pointer was already set,
        // and the next pass loads it.
        if (cache->serializationCommands.compare_exchange_strong(expected, built, std::memory_order_seq_cst))
            return FindScriptProgram(*built, key);
        // Another thread published first: its cache serves, this one goes.
        FreeScriptSerializationCommandCache(built);
    }
}

void RunScriptSerializationCommands(const ScriptSerializationCommandList& list, void* transfer, ScriptTransferContext& context)
{
    ScriptCommandCursor cursor;
    cursor.first = list.commands.data();
    cursor.next = cursor.first;
    cursor.end = cursor.first + list.commands.size();
    cursor.total = uint32_t(list.commands.size());
    cursor.remaining = cursor.total;
    context.transfer = transfer;
    context.cursor = &cursor;
    RunScriptSerializationGroup(cursor, context);
    // The cursor lives on this frame: the caller's context must not keep its address.
    context.cursor = nullptr;
}

// The cursor moves on before the call, so a command sees the position after itself. With 5
// commands, the first sees 4 remaining; if it moves next to index 3, the loop resumes there. The
// test is for inequality, so next must not pass end.
void RunScriptSerializationGroup(ScriptCommandCursor& cursor, ScriptTransferContext& context)
{
    while (cursor.next != cursor.end)
    {
        const ScriptSerializationCommand* command = cursor.next;
        ++cursor.next;
        cursor.remaining = uint32_t(cursor.end - cursor.next);
        command->function(command->data, context);
    }
}

// Commands receive the transfer as a void pointer, so the compiler cannot catch a key that does
// not match the transfer type. Each wrapper keeps the pair together.
void TransferScriptFieldsWrite(BinaryWriteTransfer& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass, TalvexScriptCache* cache)
{
    RunScriptFieldsEntry(transfer, kTransferBackendWrite, object, klass, cache);
}

void TransferScriptFieldsRead(BinaryReadTransfer& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass, TalvexScriptCache* cache)
{
    RunScriptFieldsEntry(transfer, kTransferBackendRead, object, klass, cache);
}

void TransferScriptFieldsRemap(RemapReferencesTransfer& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass,
                               TalvexScriptCache* cache)
{
    RunScriptFieldsEntry(transfer, kTransferBackendRemap, object, klass, cache);
}

// An object is needed here too: with a null one the shared entry returns early and the builder is
// left unchanged.
void TransferScriptFieldsTypeTree(TypeTreeBuilder& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass, TalvexScriptCache* cache)
{
    RunScriptFieldsEntry(transfer, kTransferBackendTypeTree, object, klass, cache);
}
