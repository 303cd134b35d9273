/*
 * Turns instance IDs into objects stored in serialized files and back into file identities. An
 * instance ID leads through the remapper to a file index and path ID, the index to a slot whose
 * file is opened on demand, and the file reads the object. While it reads, the file is on top of
 * the active file stack, against which file-local IDs in references are translated. The file mutex
 * guards slots, tables and remaps and is taken again by nested calls; names of streams loaded from
 * memory have a mutex of their own. Numbering paths is left to the derived class.
 */
#include "Runtime/Persistence/PersistentManager.h"
#include <algorithm>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Persistence/InstanceIdRemapper.h"
#include "Runtime/Persistence/PathNamePersistentManager.h"
#include "Runtime/Persistence/SerializedFile.h"
#include "Runtime/Strings/StringUtility.h"

namespace
{
const char* const kBuiltinResourceNames[] = {
    "library/kyrel default resources",
    "library/kyrel_web_old",
    "library/kyrel editor resources",
};

enum
{
    // Once the global managers are loaded, file identities continue above this.
    kInstanceIdFloor = 10000,
};

// ASCII case-insensitive order with the same result as StrICmp, for texts that are not
// NUL-terminated.
int CompareIgnoringCase(std::string_view a, std::string_view b)
{
    // The shared length is compared first, then the shorter text sorts first: "ab" against "ABC"
    // agrees on two characters and gives -1. Characters are compared as signed, so bytes above 127
    // sort before ASCII. The sorted remap list depends on this order staying the same.
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < common; ++i)
    {
        const signed char ca = static_cast<signed char>(ToLower(a[i]));
        const signed char cb = static_cast<signed char>(ToLower(b[i]));
        if (ca != cb)
            return int(ca) - int(cb);
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

// A path that, joined to the data folder, stays inside it: relative, without a drive or share
// prefix and without any ".." component.
bool IsRelativePathInsideDataFolder(std::string_view path)
{
    // An embedded NUL is refused because a C string made from the path would end earlier than the
    // text checked here.
    if (path.empty() || path.find('\0') != std::string_view::npos || IsSeparator(path[0]))
        return false;
    if (path.size() >= 2 && path[1] == ':')
        return false;
    size_t start = 0;
    // Only a whole component equal to ".." is refused. For "a/../b" the first pass takes "a" and
    // moves start to 2, and the second takes ".." and returns false; "a..b/c" passes.
    while (start <= path.size())
    {
        size_t end = start;
        while (end < path.size() && !IsSeparator(path[end]))
            ++end;
        if (path.substr(start, end - start) == "..")
            return false;
        start = end + 1;
    }
    return true;
}

const FileIdPair* FindPair(const FileIdTable& table, int32_t key)
{
    // Relies on the table being sorted by key with no key twice. The pointer returned is good only
    // until the table next changes.
    FileIdTable::const_iterator found = std::lower_bound(table.begin(), table.end(), key,
                                                         [](const FileIdPair& pair, int32_t k) { return pair.key < k; });
    return found != table.end() && found->key == key ? &*found : nullptr;
}

void InsertPair(FileIdTable& table, int32_t key, int32_t value)
{
    // Inserting at the lower bound keeps the table sorted for FindPair; a key already there gets
    // the new value instead of a second entry.
    FileIdTable::iterator found = std::lower_bound(table.begin(), table.end(), key,
                                                   [](const FileIdPair& pair, int32_t k) { return pair.key < k; });
    if (found != table.end() && found->key == key)
        found->value = value;
    else
        table.insert(found, FileIdPair{key, value});
}

// Installed while the engine's manager exists: reference paths of files may name streams
// loaded from memory.
bool QueryLoadedStreamName(const char* path)
{
    // The manager is looked up at each call, so a query made when there is none answers false.
    PersistentManager* manager = GetPersistentManagerPtr();
    return manager != nullptr && manager->IsStreamLoaded(path);
}
} // namespace

// ---- Construction ---------------------------------------------------------------------------

PersistentManager::PersistentManager(int cacheBlockCount)
    : m_Remapper(KYREL_NEW(InstanceIdRemapper, kMemSerialization)())
    , m_CacheBlockCount(cacheBlockCount)
    , m_LastIdentityPathIndex(-1)
    , m_BlockSet(false)
    , m_BlockFirstID(0)
    , m_BlockLastID(0)
    , m_ThreadLoadedFirst(nullptr)
    , m_ThreadLoadedLast(nullptr)
    , m_ThreadLoadedCount(0)
    , m_ThreadLoadedPool(false, "ThreadLoadedObject", int(sizeof(ThreadLoadedObject)), 16384, kMemSerialization)
    , m_ThreadLoadingEntries(0)
    , m_IntegrationAllowed(false)
    , m_EmptiedGeneration(0)
    , m_IntegrationWaits(0)
    , m_IntegrationWakeups(0)
{
}

PersistentManager::~PersistentManager()
{
    // The file mutex is taken before the integration mutex and both are held to the end, so
    // neither the slots nor the loaded list changes during the teardown.
    Mutex::AutoLock lock(m_FileMutex);
    for (int i = 0; i < int(m_Files.size()); ++i)
        CloseFile(i);
    KYREL_DELETE(m_Remapper, kMemSerialization);

    Mutex::AutoLock integrationLock(m_IntegrationMutex);
    // Ends only when the list head is null, so it relies on each removal unlinking the entry it is
    // given.
    while (m_ThreadLoadedFirst != nullptr)
        RemoveThreadLoadedObject(m_ThreadLoadedFirst);
}

int PersistentManager::AddFileSlot()
{
    // Slots are only appended, never removed, which keeps a file index valid for the manager's
    // life. Growing the vector can move the slots, so no FileSlot reference may be held across a
    // call that can number a new path.
    m_Files.emplace_back();
    return int(m_Files.size()) - 1;
}

void PersistentManager::SetPathNamedByEngine(int fileIndex, bool namedByEngine)
{
    // An invalid index is ignored, so the -1 of a failed path insertion can be passed straight in.
    if (IsValidFileIndex(fileIndex))
        m_Files[fileIndex].namedByEngine = namedByEngine;
}

// ---- Path naming: none in this class ------------------------------------------------------

int PersistentManager::InsertFileReference(const FileReference&, bool)
{
    // Without a derived class that numbers paths, no path gets an index and nothing can be opened.
    return -1;
}

int PersistentManager::InsertPathName(std::string_view, bool)
{
    return -1;
}

EngineString PersistentManager::FileIndexToPathName(int)
{
    return EngineString();
}

FileReference PersistentManager::FileIndexToFileReference(int fileIndex)
{
    FileReference reference;
    // A virtual call, so a derived class that only overrides the path lookup gets matching
    // references from here.
    reference.path = FileIndexToPathName(fileIndex);
    return reference;
}

// ---- Path remapping -------------------------------------------------------------------------

int PersistentManager::FindRemap(std::string_view path) const
{
    // The lower bound is the first entry not sorting before the path, which may be a different
    // path, hence the equality test after it.
    EngineVector<PathRemap, kMemSerialization>::const_iterator found =
        std::lower_bound(m_PathRemaps.begin(), m_PathRemaps.end(), path,
                         [](const PathRemap& entry, std::string_view p) { return CompareIgnoringCase(entry.first, p) < 0; });
    if (found == m_PathRemaps.end() || CompareIgnoringCase(found->first, path) != 0)
        return -1;
    return int(found - m_PathRemaps.begin());
}

void PersistentManager::SetPathRemap(std::string_view path, std::string_view replacement)
{
    Mutex::AutoLock lock(m_FileMutex);
    const int existing = FindRemap(path);
    // An empty replacement removes the remap, and does nothing if there is none.
    if (replacement.empty())
    {
        if (existing >= 0)
            m_PathRemaps.erase(m_PathRemaps.begin() + existing);
        return;
    }
    // The first remap of a path stays in force; to change it, remove it with an empty replacement
    // and then set the new one.
    if (existing >= 0)
        return;
    EngineVector<PathRemap, kMemSerialization>::iterator place =
        std::lower_bound(m_PathRemaps.begin(), m_PathRemaps.end(), path,
                         [](const PathRemap& entry, std::string_view p) { return CompareIgnoringCase(entry.first, p) < 0; });
    // Inserted at its sorted place, since FindRemap searches by halves.
    m_PathRemaps.insert(place, PathRemap(EngineString(path), EngineString(replacement)));
}

EngineString PersistentManager::RemapPath(std::string_view path)
{
    Mutex::AutoLock lock(m_FileMutex);
    // A remap comes first and its replacement is returned as it stands, without being joined to
    // the data folder. Next come paths not starting with '/', if a data folder is set; the rest
    // are made absolute.
    const int found = FindRemap(path);
    if (found >= 0)
        return m_PathRemaps[found].second;
    if (!m_DataFolder.empty() && !path.empty() && path.front() != '/')
        return AppendPathName(m_DataFolder, path);
    return PathToAbsolutePath(path);
}

void PersistentManager::SetDataFolder(std::string_view folder)
{
    Mutex::AutoLock lock(m_FileMutex);
    m_DataFolder.assign(folder.data(), folder.size());
}

bool IsBuiltinResourcesFile(std::string_view path)
{
    // The whole path must match apart from case; the same name below another folder does not
    // count.
    for (const char* name : kBuiltinResourceNames)
    {
        if (CompareIgnoringCase(path, name) == 0)
            return true;
    }
    return false;
}

// ---- Files ----------------------------------------------------------------------------------

bool PersistentManager::IsFileActive(int fileIndex) const
{
    // A file can be on the stack more than once when reads nest, and it stays active until its
    // last entry is popped.
    return std::find(m_ActiveFiles.begin(), m_ActiveFiles.end(), fileIndex) != m_ActiveFiles.end();
}

bool PersistentManager::MayOpenFromDisk(int fileIndex, const EngineString& path, bool remapped)
{
    // One of three grounds is enough: the engine named the path itself, a remap was set for it, or
    // it stays inside the data folder. The check is on the path as named, before remapping.
    FileSlot& slot = m_Files[fileIndex];
    // A path that only files' references named (a stream name that has been unloaded since,
    // say) must not lead the engine to a file outside the data folder.
    if (slot.namedByEngine || remapped || IsRelativePathInsideDataFolder(path))
        return true;
    // Reported once per slot, since every object looked up in the file would otherwise repeat the
    // message.
    if (!slot.refusalReported)
    {
        slot.refusalReported = true;
        ErrorString(FormatString("The file '%s' is named only by references in other files and lies outside the data folder. It is not opened.",
                                 path.c_str()));
    }
    return false;
}

ObjectFile* PersistentManager::GetSerializedFile(int fileIndex)
{
    Mutex::AutoLock lock(m_FileMutex);
    return GetSerializedFileLocked(fileIndex);
}

ObjectFile* PersistentManager::GetSerializedFileLocked(int fileIndex)
{
    // Covers the -1 of a path that could not be numbered as well as indices past the end.
    if (!IsValidFileIndex(fileIndex))
        return nullptr;
    if (m_Files[fileIndex].file != nullptr)
        return m_Files[fileIndex].file;
    return OpenSerializedFile(fileIndex);
}

// Opens the slot's file from disk and builds its reference tables. The caller holds the file mutex
// and has checked that the index is valid and the slot has no file. Null means the path has no
// name, may not be opened, does not exist or failed to initialize; the slot then stays without a
// file and the next request tries again.
ObjectFile* PersistentManager::OpenSerializedFile(int fileIndex)
{

    const EngineString name = FileIndexToPathName(fileIndex);
    if (name.empty())
        return nullptr;
    if (!MayOpenFromDisk(fileIndex, name, FindRemap(name) >= 0))
        return nullptr;
    const EngineString realPath = RemapPath(name);
    // A missing file is no error here and leaves the failure flag alone.
    if (!IsFileCreated(realPath))
        return nullptr;

    // Decided by the name the engine uses, not the real path, so a built-in file that is remapped
    // elsewhere keeps its option.
    const uint32_t options = IsBuiltinResourcesFile(name) ? uint32_t(kBuiltinResourceFileOption) : 0u;
    // One image per kind, each beside the real path with its own extension; only the streamed kind
    // is created with the flag set.
    ResourceImage* images[kResourceImageCount];
    for (int i = 0; i < kResourceImageCount; ++i)
        images[i] = CreateResourceImage(AppendPathNameExtension(realPath, GetResourceImageExtension(i)), i == kResourceImageStreamed);

    ObjectFile* file = KYREL_NEW(ObjectFile, kMemSerialization)();
    // The slot points at the file while it initializes, so the failure branch must clear the slot
    // before deleting, or the next lookup would return freed memory.
    m_Files[fileIndex].file = file;
    // Only the first failure in a row is reported: a failed open sets the flag and a later success
    // clears it, so a new failure after that is reported again.
    file->SetReportsOpenFailure(!m_Files[fileIndex].openFailureReported);
    if (!file->InitializeRead(realPath, images, kFileCacheBlockSize, m_CacheBlockCount, options, 0))
    {
        m_Files[fileIndex].openFailureReported = true;
        // The file owns the images now and frees them with itself.
        m_Files[fileIndex].file = nullptr;
        KYREL_DELETE(file, kMemSerialization);
        return nullptr;
    }
    m_Files[fileIndex].openFailureReported = false;
    BuildReferenceTables(fileIndex);
    return m_Files[fileIndex].file;
}

ObjectFile* PersistentManager::GetSerializedFileForPath(std::string_view path)
{
    // Numbers the path if it is new and marks it as named by the engine, which lets the file be
    // opened from outside the data folder.
    return GetSerializedFile(InsertPathName(path, true));
}

// Fills the two tables that translate between the local file IDs used inside this file and the
// manager's file indices. Both are built from scratch at each opening, as closing a file empties
// them.
void PersistentManager::BuildReferenceTables(int fileIndex)
{
    ObjectFile* file = m_Files[fileIndex].file;
    // Keeps the larger value, so reopening a file never lowers what the slot has already recorded.
    m_Files[fileIndex].highestPathID = std::max(m_Files[fileIndex].highestPathID, file->GetHighestPathID());
    // The first time a file opens, make room for identities of all its objects at once.
    if (!m_Files[fileIndex].openedBefore)
    {
        m_Files[fileIndex].openedBefore = true;
        m_Remapper->Reserve(file->GetEntries().size());
    }

    // Numbering the referenced paths may add slots (and move this one), so the indices are
    // gathered before the tables are touched.
    const int32_t count = int32_t(file->GetExternalReferenceCount());
    FileIdTable localToGlobal;
    FileIdTable globalToLocal;
    localToGlobal.reserve(size_t(count) + 1);
    globalToLocal.reserve(size_t(count) + 1);
    localToGlobal.push_back(FileIdPair{0, fileIndex});
    // The file itself is local 0 even when it also appears among its references.
    globalToLocal.push_back(FileIdPair{fileIndex, 0});
    // Local IDs count from 1 in reference order. If file 5 refers to files 7, 2 and 7 again,
    // localToGlobal becomes 0:5, 1:7, 2:2, 3:7, already sorted. The reverse starts as 5:0, 7:1,
    // 2:2, 7:3; the stable sort keeps 7:1 before 7:3, and the unique step drops the latter.
    for (int32_t local = 1; local <= count; ++local)
    {
        const int global = InsertFileReference(file->GetExternalReference(size_t(local - 1)), true);
        // A reference that leads nowhere is still entered, as -1, so that the local IDs after it
        // keep their numbers. Lookups by identity test for that index before they open a file.
        localToGlobal.push_back(FileIdPair{local, global});
        if (global != -1)
            globalToLocal.push_back(FileIdPair{global, local});
    }
    // A file referenced twice is written back through its first local ID.
    std::stable_sort(globalToLocal.begin(), globalToLocal.end(), [](const FileIdPair& a, const FileIdPair& b) { return a.key < b.key; });
    globalToLocal.erase(std::unique(globalToLocal.begin(), globalToLocal.end(),
                                    [](const FileIdPair& a, const FileIdPair& b) { return a.key == b.key; }),
                        globalToLocal.end());

    FileSlot& slot = m_Files[fileIndex];
    slot.localToGlobal.swap(localToGlobal);
    slot.globalToLocal.swap(globalToLocal);
}

void PersistentManager::SetExternalFileIdForWriting(int fileIndex, int otherFileIndex, int32_t localFileID)
{
    // Local ID 0 stands for the file itself, so neither that ID nor the file's own index can be
    // assigned here.
    if (!IsValidFileIndex(fileIndex) || !IsValidFileIndex(otherFileIndex) || fileIndex == otherFileIndex || localFileID <= 0)
        return;
    FileSlot& slot = m_Files[fileIndex];
    // Both directions are set together: reading goes through the first table, writing through the
    // second.
    InsertPair(slot.localToGlobal, localFileID, otherFileIndex);
    InsertPair(slot.globalToLocal, otherFileIndex, localFileID);
}

// Checks neither the index nor whether the file is being read; callers must do so first. The slot
// itself stays, with its highest path ID and its flags, and the remapper is not touched, so
// identities handed out for the file remain valid when it is opened again.
void PersistentManager::CloseFile(int fileIndex)
{
    FileSlot& slot = m_Files[fileIndex];
    KYREL_DELETE(slot.file, kMemSerialization);
    slot.localToGlobal.clear();
    slot.globalToLocal.clear();
}

bool PersistentManager::LoadFileFromMemory(std::string_view path, uint8_t* const* blocks, uint32_t baseOffset, size_t length)
{
    Mutex::AutoLock lock(m_FileMutex);
    // Tells a new path from a known one: with 12 slots before, a new path gets index 12 and loses
    // the engine mark that InsertPathName has just set, while a path found at index 4 keeps it.
    const int slotsBefore = GetFileSlotCount();
    const int fileIndex = InsertPathName(path, true);
    if (!IsValidFileIndex(fileIndex))
        return false;
    // A path first named for a stream is no disk path the engine asked for.
    if (fileIndex >= slotsBefore)
        SetPathNamedByEngine(fileIndex, false);
    // Closing the file would delete it under the read that is using it.
    if (IsFileActive(fileIndex))
    {
        ErrorString(FormatString("Cannot load '%s' from memory while objects are being read from the file open under that path.",
                                 EngineString(path).c_str()));
        return false;
    }
    // The file this one replaces would otherwise be lost with its reader and tables.
    CloseFile(fileIndex);

    const uint32_t options = (IsBuiltinResourcesFile(path) ? uint32_t(kBuiltinResourceFileOption) : 0u) | uint32_t(kSerializedFileReadOption);
    ObjectFile* file = KYREL_NEW(ObjectFile, kMemSerialization)();
    m_Files[fileIndex].file = file;
    // If this fails, the file formerly open under the path is already closed and the slot is left
    // empty.
    if (!file->InitializeReadFromMemory(blocks, length, baseOffset, options))
    {
        m_Files[fileIndex].file = nullptr;
        KYREL_DELETE(file, kMemSerialization);
        return false;
    }
    BuildReferenceTables(fileIndex);

    // The name is added only once the file is ready. The separate mutex lets IsStreamLoaded answer
    // without waiting for the file mutex, which is held during whole object reads; where both are
    // needed, the file mutex comes first.
    Mutex::AutoLock streamLock(m_StreamNameMutex);
    m_LoadedStreamNames.insert(EngineString(path));
    return true;
}

bool PersistentManager::IsSerializedFileLoaded(std::string_view path)
{
    Mutex::AutoLock lock(m_FileMutex);
    // Asks without create, so the question neither numbers the path nor marks it as named by the
    // engine.
    const int fileIndex = InsertPathName(path, false);
    return IsValidFileIndex(fileIndex) && m_Files[fileIndex].file != nullptr;
}

void PersistentManager::RemoveLoadedStreamName(std::string_view path)
{
    Mutex::AutoLock lock(m_StreamNameMutex);
    StreamNameSet::iterator found = m_LoadedStreamNames.find(path);
    if (found != m_LoadedStreamNames.end())
        m_LoadedStreamNames.erase(found);
}

void PersistentManager::UnloadStream(std::string_view path)
{
    Mutex::AutoLock lock(m_FileMutex);
    const int fileIndex = InsertPathName(path, false);
    // Nothing to do for an unknown path or one whose file is already closed, so unloading twice
    // does no harm.
    if (!IsValidFileIndex(fileIndex) || m_Files[fileIndex].file == nullptr)
        return;
    if (IsFileActive(fileIndex))
    {
        ErrorString(FormatString("Cannot unload '%s' while objects are being read from it.", EngineString(path).c_str()));
        return;
    }
    // The path keeps its index, so a stream loaded later under the same path answers for the same
    // instance IDs.
    CloseFile(fileIndex);
    RemoveLoadedStreamName(path);
}

bool PersistentManager::IsStreamLoaded(std::string_view path)
{
    Mutex::AutoLock lock(m_StreamNameMutex);
    return m_LoadedStreamNames.find(path) != m_LoadedStreamNames.end();
}

void PersistentManager::UnloadUnusedSerializedFiles()
{
    Mutex::AutoLock lock(m_FileMutex);
    int closed = 0;
    int stillOpen = 0;
    for (int i = 0; i < int(m_Files.size()); ++i)
    {
        ObjectFile* file = m_Files[i].file;
        if (file == nullptr)
            continue;
        // Files from memory cannot be opened again; a file being read must stay.
        if (file->IsFromMemory() || IsFileActive(i))
        {
            ++stillOpen;
            continue;
        }
        // A file closed here opens again from disk at the next request, since its slot and name
        // remain.
        CloseFile(i);
        ++closed;
    }
    PrintToConsole("Unloading %d Unused Serialized files (Serialized files now loaded: %d / Dirty serialized files: %d)\n", closed, stillOpen, 0);
}

// ---- Identities -----------------------------------------------------------------------------

int PersistentManager::GetInstanceIdForPath(std::string_view path, int32_t pathID)
{
    Mutex::AutoLock lock(m_FileMutex);
    // Callers ask for many objects of one path in a row; a path keeps its index for good, so
    // the last one answers without the path table (and its lock) while it is asked again.
    int fileIndex;
    // Needs the exact spelling; another spelling takes the slower branch and still ends at the
    // same index. An index of -1 is remembered too but never used, because of the first test.
    if (m_LastIdentityPathIndex >= 0 && std::string_view(m_LastIdentityPath) == path)
    {
        fileIndex = m_LastIdentityPathIndex;
        // Repeats the mark InsertPathName sets on the other branch, so both leave the slot in the
        // same state.
        SetPathNamedByEngine(fileIndex, true);
    }
    else
    {
        fileIndex = InsertPathName(path, true);
        m_LastIdentityPath.assign(path.data(), path.size());
        m_LastIdentityPathIndex = fileIndex;
    }
    return m_Remapper->LocalIdentifierToInstanceID(fileIndex, pathID);
}

// Translates a reference as stored in the file now being read. With file 5 active and 2:9 in its
// table, local file 2 and path ID 40 become the instance ID of object 40 in file 9. Zero, the null
// reference, is the answer when no file is active, the path ID is 0 or the local file is not in
// the table.
int PersistentManager::FileIDToInstanceID(const SerializedObjectIdentifier& identifier)
{
    if (identifier.pathID == 0 || m_ActiveFiles.empty())
        return 0;
    const int activeFile = m_ActiveFiles.back();
    if (!IsValidFileIndex(activeFile))
        return 0;
    // Local file 0 is the active file itself and needs no table.
    int fileIndex = activeFile;
    if (identifier.fileID != 0)
    {
        const FileIdPair* pair = FindPair(m_Files[activeFile].localToGlobal, identifier.fileID);
        if (pair == nullptr)
            return 0;
        fileIndex = pair->value;
    }
    return m_Remapper->LocalIdentifierToInstanceID(fileIndex, identifier.pathID);
}

// The reverse of FileIDToInstanceID, relative to the active file. It can change that file: a
// reference to a file not yet in its table adds an external reference. An object without a stored
// identity gives {0, 0}, the null reference.
SerializedObjectIdentifier PersistentManager::InstanceIDToFileID(int instanceID)
{
    const SerializedObjectIdentifier none{0, 0};
    if (instanceID == 0 || m_ActiveFiles.empty())
        return none;
    const int activeFile = m_ActiveFiles.back();
    if (!IsValidFileIndex(activeFile))
        return none;
    LocalIdentifier identity;
    if (!m_Remapper->InstanceIDToLocalIdentifier(instanceID, identity) || !IsValidFileIndex(identity.fileIndex))
        return none;
    // The active file is local 0 even while it is written and has no tables yet.
    if (identity.fileIndex == activeFile)
        return SerializedObjectIdentifier{0, identity.pathID};

    FileSlot& slot = m_Files[activeFile];
    if (const FileIdPair* pair = FindPair(slot.globalToLocal, identity.fileIndex))
        return SerializedObjectIdentifier{pair->value, identity.pathID};

    // A file the active one does not refer to yet becomes its next external reference.
    if (slot.file == nullptr)
    {
        ErrorString(FormatString("Cannot store a reference to '%s': the file being written is not open, so it cannot take new external references.",
                                 FileIndexToPathName(identity.fileIndex).c_str()));
        return none;
    }
    // The count after adding is the new local ID: with three references before, this one becomes
    // 4. That matches BuildReferenceTables, which gives the reference at position 3 local ID 4, so
    // the ID still fits when the file is read back.
    slot.file->AddExternalReference(FileIndexToFileReference(identity.fileIndex));
    const int32_t localFileID = int32_t(slot.file->GetExternalReferenceCount());
    InsertPair(slot.localToGlobal, localFileID, identity.fileIndex);
    InsertPair(slot.globalToLocal, identity.fileIndex, localFileID);
    return SerializedObjectIdentifier{localFileID, identity.pathID};
}

void PersistentManager::MakeObjectUnpersistent(int instanceID, int mode)
{
    // The registry is read before the file mutex is taken (lock order).
    Object* object = FindObjectById(instanceID);
    // An object in memory that is already unpersistent needs nothing. One not in memory goes on,
    // as its identity may still be recorded.
    if (object != nullptr && !object->IsPersistent())
        return;

    Mutex::AutoLock lock(m_FileMutex);
    // Must come before the identity is removed, since the identity says which entry to mark. The
    // file is opened for this if it is closed.
    if (mode == 1)
    {
        LocalIdentifier identity;
        if (m_Remapper->InstanceIDToLocalIdentifier(instanceID, identity) && IsValidFileIndex(identity.fileIndex))
        {
            if (ObjectFile* file = GetSerializedFile(identity.fileIndex))
                file->MarkDestroyed(identity.pathID);
        }
    }
    m_Remapper->RemoveInstanceID(instanceID);
    if (object != nullptr)
        object->SetIsPersistent(false);
}

void PersistentManager::RaiseInstanceIDFloors()
{
    Mutex::AutoLock lock(m_FileMutex);
    // Only ever raises the value: 3200 becomes 10000, while 14500 stays. The runtime counter is
    // then adjusted in either case.
    if (m_Remapper->GetHighestInstanceID() < kInstanceIdFloor)
        m_Remapper->SetHighestInstanceID(kInstanceIdFloor);
    LowerRuntimeInstanceIdCounter();
}

// ---- Reading --------------------------------------------------------------------------------

void PersistentManager::PushActiveFile(int fileIndex)
{
    // The top entry decides how local file IDs are read, so each push needs its pop. When a read
    // sets off another, the inner file is on top until it is done, and then the outer file's IDs
    // apply again.
    m_ActiveFiles.push_back(fileIndex);
}

void PersistentManager::PopActiveFile()
{
    if (!m_ActiveFiles.empty())
        m_ActiveFiles.pop_back();
}

// Expects the file mutex to be held. Opens the file if needed and leaves the identity for the
// caller, who needs its path ID to read the object.
ObjectFile* PersistentManager::FindFileOfObject(int instanceID, LocalIdentifier& identity)
{
    if (!m_Remapper->InstanceIDToLocalIdentifier(instanceID, identity) || identity.fileIndex == -1)
        return nullptr;
    return GetSerializedFileLocked(identity.fileIndex);
}

// Finds the object in the cheapest place first: already read by the loading thread, then in
// memory, then in its file. The file mutex is held throughout, including while the object awakens.
Object* PersistentManager::ReadObject(int instanceID)
{
    Mutex::AutoLock lock(m_FileMutex);
    if (Object* integrated = TakeThreadLoadedObject(instanceID))
        return integrated;
    // Its threaded read is still going on (on this very thread, since a loading operation
    // holds the file mutex): reading it here would make a second object under the identifier.
    if (IsBeingThreadLoaded(instanceID))
        return nullptr;
    // Reading an object that is in memory would make a second one under the same identifier,
    // which the registry would not take.
    if (Object* existing = FindObjectById(instanceID))
        return existing;

    LocalIdentifier identity;
    ObjectFile* file = FindFileOfObject(instanceID, identity);
    if (file == nullptr)
        return nullptr;

    Object* object = nullptr;
    // References inside the object are translated against this file while it loads. It is popped
    // before the awakening, which therefore runs with the previous active file, if there was one.
    PushActiveFile(identity.fileIndex);
    file->LoadObject(identity.pathID, instanceID, kCreateObjectDefault, true, object);
    PopActiveFile();
    // The object stays null when the file could not produce it, and there is then nothing to
    // awaken.
    if (object != nullptr)
        object->AwakeAfterLoad(kDidLoadFromDisk);
    return object;
}

// Reads the stored state into an object that already exists, where ReadObject would just return
// it. False, with an error logged unless the object is null, means that it has no identity or its
// file cannot be opened.
bool PersistentManager::ReloadFromDisk(Object* object)
{
    if (object == nullptr)
        return false;
    Mutex::AutoLock lock(m_FileMutex);
    const int instanceID = object->GetInstanceID();
    LocalIdentifier identity;
    if (!m_Remapper->InstanceIDToLocalIdentifier(instanceID, identity))
    {
        ErrorStringObject("Trying to reload asset from disk that is not stored on disk", instanceID);
        return false;
    }
    ObjectFile* file = identity.fileIndex != -1 ? GetSerializedFile(identity.fileIndex) : nullptr;
    if (file == nullptr)
    {
        ErrorStringObject("Trying to reload asset but can't find object on disk", instanceID);
        return false;
    }

    PushActiveFile(identity.fileIndex);
    // Passing the existing object makes the load fill it instead of creating a new one under the
    // same instance ID.
    file->LoadObject(identity.pathID, instanceID, kCreateObjectDefault, true, object);
    PopActiveFile();
    object->AwakeAfterLoad(kDidLoadFromDisk);
    return true;
}

// Tells whether a read could succeed without reading the object, though it may open the file. An
// object on its way through the loading thread counts as available.
bool PersistentManager::IsObjectAvailable(int instanceID)
{
    Mutex::AutoLock lock(m_FileMutex);
    if (IsBeingThreadLoaded(instanceID))
        return true;
    LocalIdentifier identity;
    if (!m_Remapper->InstanceIDToLocalIdentifier(instanceID, identity) || identity.fileIndex == -1)
        return false;
    ObjectFile* file = GetSerializedFile(identity.fileIndex);
    if (file == nullptr || !file->IsAvailable(identity.pathID))
        return false;
    // Being in the file is not enough: the class must be registered, not abstract and have a
    // factory, or no object could be made.
    const ClassRecord* record = ClassRecordForId(file->GetClassID(identity.pathID));
    return record != nullptr && !record->isAbstract && record->factory != nullptr;
}

// The threaded loading and integration are in PersistentManagerThreaded.cpp.

// ---- The engine's manager -------------------------------------------------------------------

void CreatePersistentManager()
{
    // A second call is reported and leaves the first manager, with its files and identities, in
    // place.
    if (GetPersistentManagerPtr() != nullptr)
    {
        ErrorString("The persistent manager has been created already");
        return;
    }
    PersistentManager* manager = KYREL_NEW(PathNamePersistentManager, kMemManager)(PersistentManager::kDefaultCacheBlockCount);
    SetPersistentManagerPtr(manager);
    // Installed after the manager pointer is set, so that the query finds a manager from its first
    // call.
    SetLoadedStreamNameQuery(QueryLoadedStreamName);
}

void DestroyPersistentManager()
{
    PersistentManager* manager = GetPersistentManagerPtr();
    // The query and the global pointer are cleared before the delete, so code reached during the
    // destruction finds no manager instead of one half destroyed.
    SetLoadedStreamNameQuery(nullptr);
    SetPersistentManagerPtr(nullptr);
    KYREL_DELETE(manager, kMemManager);
}

PersistentManager& GetPersistentManager()
{
    // Not checked for null: call it only between creation and destruction, and use
    // GetPersistentManagerPtr where there may be no manager.
    return *GetPersistentManagerPtr();
}
