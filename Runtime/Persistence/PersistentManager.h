#pragma once
// The persistent manager: owner of every serialized file the game has opened and of the
// identities of the objects stored in them.
//
// Paths are numbered with file indices (from 0, in order of first use, never reused). A
// file opens lazily, the first time one of its objects is needed, and may be closed again;
// the InstanceIdRemapper keeps each object's (file index, path ID) <-> instance ID pair
// across that, so references stay valid. While objects of a file are read, the file sits
// on the active file stack and the references stored in it, (local file ID, path ID), are
// translated through the file's reference tables: local 0 is the file itself, local n its
// n-th external reference.
//
// PathNamePersistentManager (the one the engine creates) implements the path naming; this
// class on its own knows no paths.
//
// Threaded loading: a loading thread reads objects (ReadObjectThreaded, LoadObjectsThreaded,
// LoadFileCompletely) without registering them. Each waits in a list of ThreadLoadedObject
// records until the main thread integrates it, which registers it in the instance-ID map and
// awakens it with kDidLoadThreaded: in time slices (IntegrateThreadedObjects, while the
// loading thread sits in AllowIntegrationAndWait), all at once (IntegrateAllThreadedObjects,
// or a level's ExtractAwakeQueue), or one by one when main-thread code reads it (ReadObject).
//
// Lock order: the file mutex, then the integration mutex or the stream-name mutex, then the
// object registry's mutex. Every mutex is recursive, so reading one object may read the
// objects it needs on the way. A loading operation holds the file mutex throughout; the main
// thread only try-locks the integration mutex when it integrates in slices, so a frame never
// waits for the loading thread there.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <vector>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Memory/MemoryPool.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Persistence/ThreadLoadingTable.h"
#include "Runtime/Threads/Mutex.h"

class ObjectFile;
class InstanceIdRemapper;
class AwakeFromLoadQueue;
struct FileReference;
struct LoadProgress;
struct LocalIdentifier;

// One object read on the loading thread and waiting for the main thread to integrate it.
// Records are linked in the order they were added.
struct ThreadLoadedObject
{
    int32_t instanceID;
    // The object's class, noted by the loading thread once the read is over (0 without an
    // object): extraction sizes the awake queue's buckets from the records alone.
    int32_t classID;
    // Null when the read produced no object; such a record is dropped at integration.
    Object* object;
    ThreadLoadedObject* previous;
    ThreadLoadedObject* next;
    // Set once the read and AwakeAfterThreadedLoad are over; the loading thread no longer
    // touches the record after that, so only completed records may be taken or freed.
    uint8_t completed;
};

// One entry of a file's reference tables (local file ID <-> file index), kept sorted by key.
struct FileIdPair
{
    int32_t key;
    int32_t value;
};
typedef EngineVector<FileIdPair, kMemSerialization> FileIdTable;

class PersistentManager
{
public:
    enum
    {
        kDefaultCacheBlockCount = 2,
        // Block size of the cache of a file opened from disk.
        kFileCacheBlockSize = 7168,
    };

    // cacheBlockCount: how many blocks each file opened from disk keeps cached.
    explicit PersistentManager(int cacheBlockCount = kDefaultCacheBlockCount);
    // Closes every file.
    virtual ~PersistentManager();
    PersistentManager(const PersistentManager&) = delete;
    PersistentManager& operator=(const PersistentManager&) = delete;

    // ---- Paths (PathNamePersistentManager names them; this class knows none) -------------

    // The file index of the path of one of a file's external references; -1 for a reference
    // without a path.
    virtual int InsertFileReference(const FileReference& reference, bool create);
    // The path's file index, ignoring ASCII case; a new one when create is set, else -1.
    virtual int InsertPathName(std::string_view path, bool create);
    // The path as first given; empty for an unknown index.
    virtual EngineString FileIndexToPathName(int fileIndex);
    // A reference to the path (type 0, zero GUID).
    virtual FileReference FileIndexToFileReference(int fileIndex);

    // ---- What the object registry and references call -----------------------------------

    // Reads the object from its file, registers it and awakens it (mode 1); null when the
    // identifier has no file identity, the file lacks the object or its class is unknown.
    // An object read on the loading thread and waiting is integrated instead (mode 3); one
    // whose threaded read has not finished gives null.
    virtual Object* ReadObject(int instanceID);
    // Loading thread: reads one object without registering it (it waits for integration),
    // or returns the one already read and waiting. Null when the identifier has no file
    // identity, its file does not open or the read makes nothing.
    virtual Object* ReadObjectThreaded(int instanceID);
    // Whether the object can be read from its file (not whether it is in memory).
    virtual bool IsObjectAvailable(int instanceID);
    // Mode 0 forgets the object's file identity; mode 1 also marks it destroyed in its
    // file. Clears the object's persistent bit when it is loaded; a loaded object that is not
    // persistent is left alone.
    virtual void MakeObjectUnpersistent(int instanceID, int mode);
    // The identity relative to the file on top of the active file stack; {0, 0} when
    // unknown. A file not yet referenced by that file becomes its next external reference.
    // No lock: called by transfers inside a read or write that holds the file mutex.
    virtual SerializedObjectIdentifier InstanceIDToFileID(int instanceID);
    // 0 for path ID 0, an unknown local file ID or an empty active file stack; allocates the
    // identifier of a new (file, path ID) pair without loading anything. No lock, as above.
    virtual int FileIDToInstanceID(const SerializedObjectIdentifier& identifier);

    // ---- Locking -------------------------------------------------------------------------

    // For callers that use GetSerializedFileForPath or several calls as one step.
    void LockFiles() { m_FileMutex.Lock(); }
    void UnlockFiles() { m_FileMutex.Unlock(); }

    // ---- Path remapping --------------------------------------------------------------------

    // A non-empty replacement is added unless the path (ignoring case) has one already, in
    // which case the first stays; an empty replacement removes the path's entry.
    void SetPathRemap(std::string_view path, std::string_view replacement);
    // The replacement of the path, or the path made absolute against the data folder.
    EngineString RemapPath(std::string_view path);
    // The folder relative names open against; empty (the default): the engine's current
    // directory (FileUtilities.h).
    void SetDataFolder(std::string_view folder);

    // ---- Files -----------------------------------------------------------------------------

    // The file of the index, opened now when it is not open yet; null when the index has no
    // path, the file does not exist or fails to open (a later call tries again), or when the
    // path is known only from a file's references and leads outside the data folder. The
    // file may be closed by another thread unless the caller holds the file mutex (LockFiles).
    ObjectFile* GetSerializedFile(int fileIndex);
    // GetSerializedFile of the path's index (numbered when new); hold LockFiles around its use.
    ObjectFile* GetSerializedFileForPath(std::string_view path);
    // Opens a serialized file held in memory as consecutive blocks of
    // kSerializedFileMemoryBlockSize bytes (the caller keeps them alive until the stream is
    // unloaded). A file already open under the path is replaced.
    bool LoadFileFromMemory(std::string_view path, uint8_t* const* blocks, uint32_t baseOffset, size_t length);
    bool IsSerializedFileLoaded(std::string_view path);
    // Closes the file open under the path (a stream loaded from memory); objects read from it
    // stay in memory.
    void UnloadStream(std::string_view path);
    // Whether a stream was loaded from memory under exactly this path.
    bool IsStreamLoaded(std::string_view path);
    // Closes every file opened from disk; they open again when next needed.
    void UnloadUnusedSerializedFiles();

    // ---- Identities ------------------------------------------------------------------------

    // The instance ID of the object at path ID in the file at path, allocated when new.
    int GetInstanceIdForPath(std::string_view path, int32_t pathID);
    // Once the global managers are loaded: file identities continue from 10002 and run-time
    // ones from -10002, so that the two never meet the managers' identifiers.
    void RaiseInstanceIDFloors();

    // ---- Reading ---------------------------------------------------------------------------

    // Reads the object's fields again from its file, in place, and awakens it (mode 1).
    bool ReloadFromDisk(Object* object);

    // The file whose objects are read or written: references are translated relative to the
    // top. Reads push and pop by themselves; a writer of serialized files pushes the file it
    // writes (holding the file mutex) so references are stored relative to it.
    void PushActiveFile(int fileIndex);
    void PopActiveFile();
    // For a tool that writes the file at fileIndex itself (the file is not open here): references
    // into the file at otherFileIndex are stored under localFileID, the number the tool's own
    // external-reference list gives that file.
    void SetExternalFileIdForWriting(int fileIndex, int otherFileIndex, int32_t localFileID);

    // ---- Threaded loading: the loading thread -------------------------------------------

    // Reads a batch of objects. Identifiers that are 0, in memory, waiting for integration,
    // without a file identity or whose file does not open are skipped; every identifier is
    // one progress step (progress may be null).
    void LoadObjectsThreaded(const int* instanceIDs, int count, LoadProgress* progress);
    // Reads the objects of one file: the first count of pathIDs, or every object of the file
    // when count is -1 (pathIDs is then filled and the progress total grows by their number).
    // instanceIDs receives the identifier used for each, 0 for one skipped because it is in
    // memory or waiting already. With preallocate the objects get one consecutive block of
    // new identifiers and no file identity (they are not persistent). Returns 0, or 1 when
    // the path has no file or its file does not open.
    int LoadFileCompletely(std::string_view path, std::vector<int32_t>& pathIDs, std::vector<int32_t>& instanceIDs,
                           int count, bool preallocate, LoadProgress* progress);
    // Lets the main thread integrate and returns once it has integrated everything: woken
    // when the list empties, and looking again at least every 0.1 second. Call it outside the
    // loading operations (it holds no file lock).
    void AllowIntegrationAndWait();

    // ---- Threaded loading: the main thread ----------------------------------------------

    // Integrates waiting objects in the order they were read until the budget (seconds) is
    // spent, at least one when the first has completed. Does nothing while integration is not
    // allowed or the loading thread holds the integration lock.
    void IntegrateThreadedObjects(double budgetSeconds);
    bool HasObjectsToIntegrate();
    // Registers and awakens every waiting object at once, in awake-queue order.
    void IntegrateAllThreadedObjects();
    // For ReadObject: the waiting object of the identifier, registered and awakened now; null
    // when none waits, or (after a report) when its threaded read has not completed.
    Object* TakeThreadLoadedObject(int instanceID);

    // ---- Threaded loading: either thread (each takes the integration lock) --------------

    // Moves every completed waiting object into the queue, unregistered and not awakened.
    void ExtractAwakeQueue(AwakeFromLoadQueue& queue);
    // A new record at the end of the list; it replaces an earlier record of the identifier
    // in the lookup. The record stays valid until it is completed and then integrated.
    ThreadLoadedObject* AddThreadLoadedObject(int instanceID);
    Object* FindThreadLoadedObject(int instanceID);
    // Whether the object is being read on the loading thread or waits for integration.
    bool IsBeingThreadLoaded(int instanceID);
    // Sets to 0 every identifier that waits for integration or is in memory.
    void FilterIDsToLoad(int* instanceIDs, int count);
    bool IsIntegrationAllowed() const { return m_IntegrationAllowed.load(); }
    // Tests hold it from another thread to check that integration never waits for it.
    Mutex& GetIntegrationMutexForTests() { return m_IntegrationMutex; }
    // Sleeps begun in AllowIntegrationAndWait, and those ended because the list emptied.
    int GetIntegrationWaitsForTests() const { return m_IntegrationWaits.load(); }
    int GetIntegrationWakeupsForTests() const { return m_IntegrationWakeups.load(); }

protected:
    // For the path naming of a subclass: a new empty file slot; returns its index.
    int AddFileSlot();
    int GetFileSlotCount() const { return int(m_Files.size()); }
    // Marks the index as numbered at the engine's own request (its file may be opened from
    // disk wherever it lies), as opposed to a path that only files' references named.
    void SetPathNamedByEngine(int fileIndex, bool namedByEngine);

private:
    // The open file that holds the object of a persistent identifier (its identity filled in),
    // or null. Under the file mutex.
    ObjectFile* FindFileOfObject(int instanceID, LocalIdentifier& identity);
    // GetSerializedFile for a caller that holds the file mutex; an open file costs no lock.
    ObjectFile* GetSerializedFileLocked(int fileIndex);
    // Opens the file of an index whose slot is empty; under the file mutex.
    ObjectFile* OpenSerializedFile(int fileIndex);

    struct FileSlot
    {
        ObjectFile* file = nullptr;
        // The largest path ID the file has held, over every time it was open.
        int32_t highestPathID = 0;
        bool namedByEngine = false;
        bool openedBefore = false;
        bool refusalReported = false;
        // An open of the file failed and said why: the retries stay quiet until one succeeds.
        bool openFailureReported = false;
        FileIdTable localToGlobal;
        FileIdTable globalToLocal;
    };
    struct StreamNameLess
    {
        typedef void is_transparent;
        bool operator()(std::string_view a, std::string_view b) const { return a < b; }
    };
    typedef std::set<EngineString, StreamNameLess, STLAllocator<EngineString, kMemSerialization>> StreamNameSet;
    typedef std::pair<EngineString, EngineString> PathRemap;

    bool IsValidFileIndex(int fileIndex) const { return fileIndex >= 0 && fileIndex < int(m_Files.size()); }
    // Whether a read of the file is going on (it must not be closed meanwhile).
    bool IsFileActive(int fileIndex) const;
    bool MayOpenFromDisk(int fileIndex, const EngineString& path, bool remapped);
    // Fills the reference tables of a file that was just opened (and, the first time it
    // opens, makes room for the identities of its objects).
    void BuildReferenceTables(int fileIndex);
    // Destroys the slot's file and empties its reference tables.
    void CloseFile(int fileIndex);
    void RemoveLoadedStreamName(std::string_view path);
    int FindRemap(std::string_view path) const;

    // The common part of the loading-thread reads; the caller holds the file mutex and has
    // pushed the file. Steps the progress right after the read, before the threaded awake.
    Object* ReadObjectOnLoadingThread(ObjectFile& file, int32_t pathID, int instanceID, bool persistent,
                                      LoadProgress* progress);
    bool IsInLoadingSet(int instanceID);
    void ClearLoadingSet();
    // Sizes both lookups of the loading thread for count more objects, once per load.
    void ReserveThreadLoading(int count);
    // Caller holds the integration mutex. Unlinks and frees the record; the lookup forgets
    // it only when it still leads to this record.
    void RemoveThreadLoadedObject(ThreadLoadedObject* record);
    // Caller holds the integration mutex: the list has just become empty.
    void ThreadLoadedListEmptied();
    // Caller holds the integration mutex, which this releases before the awake runs.
    void IntegrateAndUnlock(Object* object);

    EngineVector<FileSlot, kMemSerialization> m_Files;
    InstanceIdRemapper* m_Remapper;
    // Sorted by path under ASCII case-insensitive comparison.
    EngineVector<PathRemap, kMemSerialization> m_PathRemaps;
    EngineString m_DataFolder;
    EngineVector<int32_t, kMemSerialization> m_ActiveFiles;
    StreamNameSet m_LoadedStreamNames;
    int m_CacheBlockCount;
    // The path GetInstanceIdForPath was last asked about and its index (-1 before any).
    EngineString m_LastIdentityPath;
    int m_LastIdentityPathIndex;

    // The preallocated block of a whole-file load; guarded by the file mutex.
    bool m_BlockSet;
    int32_t m_BlockFirstID;
    int32_t m_BlockLastID;

    // Thread-loading state, guarded by the integration mutex.
    ThreadLoadedObject* m_ThreadLoadedFirst;
    ThreadLoadedObject* m_ThreadLoadedLast;
    size_t m_ThreadLoadedCount;
    // The records come from a pool, bubbles of a few hundred each, given back when the list
    // empties (the load integrated): a load allocates per bubble, not per object.
    MemoryPool m_ThreadLoadedPool;
    // Each identifier's latest record.
    ThreadLoadingTable m_ThreadLoadedMap;
    // Entries of the map above plus the loading set, kept under the integration mutex and
    // read without it: 0 lets the look-ups skip the lock when no thread loads anything.
    size_t m_ThreadLoadingEntries;
    void UpdateThreadLoadingEntries();
    // Identifiers read during the current loading operation, each with the record it was read
    // into: a mark only, never followed (the record may have been integrated and freed since).
    ThreadLoadingTable m_LoadingSet;
    // Written under the integration mutex; read without it to return early.
    std::atomic<bool> m_IntegrationAllowed;
    // Raised (under m_EmptiedMutex) each time the list becomes empty, so the loading thread
    // in AllowIntegrationAndWait wakes at once. m_EmptiedMutex is a leaf: it is taken with the
    // integration mutex held, never the other way round.
    std::mutex m_EmptiedMutex;
    std::condition_variable m_EmptiedCondition;
    uint64_t m_EmptiedGeneration;
    std::atomic<int> m_IntegrationWaits;
    std::atomic<int> m_IntegrationWakeups;

    Mutex m_FileMutex;
    Mutex m_IntegrationMutex;
    Mutex m_StreamNameMutex;
};

// Whether the path names one of the built-in resource files (ignoring ASCII case). Their
// files are opened without the version check and their objects get hide flags 15.
bool IsBuiltinResourcesFile(std::string_view path);

// Makes the engine's manager (a PathNamePersistentManager, two cache blocks per file) and
// installs it; DestroyPersistentManager closes every file and uninstalls it.
void CreatePersistentManager();
void DestroyPersistentManager();
// The installed manager; only between CreatePersistentManager and DestroyPersistentManager.
PersistentManager& GetPersistentManager();

// Set by a higher area (the textures): runs on the main thread before thread-loaded objects are
// integrated.
typedef void (*ThreadedIntegrationHook)();
void SetThreadedIntegrationHook(ThreadedIntegrationHook hook);

namespace PersistentManagerDetail
{
    inline PersistentManager* instance = nullptr;
}

// Null until a persistent manager has been created.
inline PersistentManager* GetPersistentManagerPtr()
{
    return PersistentManagerDetail::instance;
}

// Called by whoever creates and destroys the manager (null when it is destroyed).
inline void SetPersistentManagerPtr(PersistentManager* manager)
{
    PersistentManagerDetail::instance = manager;
}
