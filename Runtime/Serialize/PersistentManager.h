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
// class on its own knows no paths. Threaded loading is not wired in yet: objects are read on
// demand on the main thread, ReadObjectThreaded reads nothing, and no object is ever "being
// loaded" or waiting for integration.
//
// Lock order: the file mutex, then the stream-name mutex, then the object registry's mutex.
// Every mutex is recursive, so reading one object may read the objects it needs on the way.
#include <cstdint>
#include <set>
#include <string_view>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Threads/Mutex.h"

class ObjectFile;
class InstanceIdRemapper;
struct FileReference;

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
    virtual Object* ReadObject(int instanceID);
    // Reads one object on a loading thread. Threaded loading is not wired in yet: null.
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

    // ---- Threaded loading (not wired in yet) ---------------------------------------------

    // An object read on a loading thread and waiting for integration; none yet.
    Object* TakeThreadLoadedObject(int instanceID);
    // Whether a loading thread is reading the object or it waits for integration; never yet.
    bool IsBeingThreadLoaded(int instanceID);

protected:
    // For the path naming of a subclass: a new empty file slot; returns its index.
    int AddFileSlot();
    int GetFileSlotCount() const { return int(m_Files.size()); }
    // Marks the index as numbered at the engine's own request (its file may be opened from
    // disk wherever it lies), as opposed to a path that only files' references named.
    void SetPathNamedByEngine(int fileIndex, bool namedByEngine);

private:
    struct FileSlot
    {
        ObjectFile* file = nullptr;
        // The largest path ID the file has held, over every time it was open.
        int32_t highestPathID = 0;
        bool namedByEngine = false;
        bool openedBefore = false;
        bool refusalReported = false;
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

    EngineVector<FileSlot, kMemSerialization> m_Files;
    InstanceIdRemapper* m_Remapper;
    // Sorted by path under ASCII case-insensitive comparison.
    EngineVector<PathRemap, kMemSerialization> m_PathRemaps;
    EngineVector<int32_t, kMemSerialization> m_ActiveFiles;
    StreamNameSet m_LoadedStreamNames;
    int m_CacheBlockCount;

    Mutex m_FileMutex;
    // Guards the thread-loading state once threaded loading is wired in.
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
