/*
 * Tracks cached folders on disk, with their sizes and time stamps, under one root in the library
 * folder. GetCachingManager creates the single manager on first use, and its Init opens the shared
 * cache, whose background thread lists the folders, drops expired ones and adds up the used bytes.
 * FreeSpace deletes entries when room is needed under the maximum. Small info files carry
 * expiration times and time stamps from one run to the next. m_Mutex guards a cache's entries and
 * used total, and a running scan has to be stopped before the cache changes its path or is
 * destroyed.
 */
#include "Runtime/Web/CachingManager.h"
#include <sys/stat.h>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include "Runtime/Files/Atomic/AtomicFileWrite.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Utilities/DataFolders.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Web/WebFile.h"
#include "platform/ios/PlatformPaths.h"

const char* const kCacheInfoFileName = "__info";
const char* const kCacheLockFileName = "__lock";

namespace
{
const char* const kCacheRootName = "KyrelCache";
const char* const kCacheSharedName = "Shared";
const char* const kCacheTempName = "Temp";

std::unique_ptr<CachingManager> s_CachingManager;
// Guards the creation and reset of s_CachingManager, not the later use of the pointer handed out.
Mutex s_CachingManagerMutex;

int64_t CacheNow() { return int64_t(time(nullptr)); }

// An empty side adds no slash, so an empty a leaves b as it is and an empty b leaves a as it is.
// Both "a" and "a/" joined with "b" give "a/b".
std::string CacheJoin(const std::string& a, const std::string& b)
{
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    return a.back() == '/' ? a + b : a + "/" + b;
}

std::string CacheLastComponent(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The lines of a text, empty lines left out.
std::vector<std::string> CacheSplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t begin = 0;
    while (begin < text.size())
    {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos)
            end = text.size();
        if (end > begin)
            lines.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    return lines;
}
} // namespace

std::string GetCacheRoot()
{
    const std::string library = GetLibraryPath();
    if (library.empty())
        return "";
    return CacheJoin(library, kCacheRootName);
}

// An empty result means that there is no root or that the folder could not be created. Without
// create, the path comes back unchecked and need not exist.
std::string GetCachePath(const std::string& relative, bool create)
{
    const std::string root = GetCacheRoot();
    if (root.empty())
        return "";
    if (relative.empty() && !create)
        return root;
    const std::string path = CacheJoin(root, relative);
    if (create && !CreateDirectoryRecursive(path))
        return "";
    return path;
}

std::string NewTempCacheFolder()
{
    return GetCachePath(CacheJoin(kCacheTempName, GUIDToString(GenerateGUID())), true);
}

void CleanTempCacheFolder()
{
    // Only below a real root: never a "Temp" of the working directory.
    const std::string root = GetCacheRoot();
    if (root.empty())
        return;
    PathSet entries;
    if (!ListDirectory(CacheJoin(root, kCacheTempName), entries))
        return;
    for (const EngineString& entry : entries)
    {
        const std::string folder(entry.c_str(), entry.size());
        const std::string lock = CacheJoin(folder, kCacheLockFileName);
        // A folder stays only while its lock file exists and is in use. One without a lock file,
        // or with a lock nobody uses, is treated as a leftover and deleted.
        if (!IsFileCreated(lock) || !IsFileInUse(lock))
            DeleteFileOrDirectory(folder);
    }
}

// Adds up the file sizes below the folder, entering subfolders by recursion. A folder that cannot
// be listed or a file that stat cannot read counts as 0 and does not stop the sum.
uint64_t GetFolderSize(const std::string& folder)
{
    uint64_t total = 0;
    PathSet entries;
    if (!ListDirectory(folder, entries))
        return 0;
    for (const EngineString& entry : entries)
    {
        const std::string path(entry.c_str(), entry.size());
        if (IsDirectoryCreated(path))
            total += GetFolderSize(path);
        else
        {
            struct stat info;
            if (stat(path.c_str(), &info) == 0)
                total += uint64_t(info.st_size);
        }
    }
    return total;
}

int32_t WriteCacheInfoFile(const std::string& folder, const std::vector<std::string>& names, int64_t timeStamp)
{
    // The layout is a negative marker, the time stamp, the name count, then one name per line.
    // Names a and bc with time stamp 50 give the lines -1, 50, 2, a, bc: 13 bytes, which is the
    // value returned. Names must be non-empty and hold no newline, because the reader splits at
    // newlines and drops empty lines.
    std::string text = "-1\n" + std::to_string(timeStamp) + "\n" + std::to_string(names.size()) + "\n";
    for (const std::string& name : names)
        text += name + "\n";
    const std::string path = CacheJoin(folder, kCacheInfoFileName);
    std::string error;
    if (!WriteFileAtomically(path, text.data(), text.size(), &error))
    {
        ErrorString(error);
        return 0;
    }
    SetExcludedFromBackup(path.c_str());
    return int32_t(text.size());
}

int32_t WriteCacheInfoFile(const std::string& folder, const std::vector<std::string>& names)
{
    return WriteCacheInfoFile(folder, names, CacheNow());
}

bool ParseCacheInfoText(const std::string& text, int64_t* timeStamp, std::vector<std::string>* names)
{
    const std::vector<std::string> lines = CacheSplitLines(text);
    // A first line of 0 or more, or one that is not a number, fails the marker test. The info file
    // of a whole cache begins with its expiration time instead of this marker.
    if (lines.empty() || strtoll(lines[0].c_str(), nullptr, 10) >= 0)
        return false;
    if (lines.size() < 2)
        return false;
    // Stored before the third line is checked, so a text of two lines sets the time stamp and
    // still returns false. AddCachedFile sets it back to 0 in that case.
    if (timeStamp != nullptr)
        *timeStamp = strtoll(lines[1].c_str(), nullptr, 10);
    if (lines.size() < 3)
        return false;
    if (names == nullptr)
        return true;
    const long long count = strtoll(lines[2].c_str(), nullptr, 10);
    if (count < 0 || lines.size() < 4)
    {
        names->clear();
        return false;
    }
    // The count is the file's claim: the list never grows past the lines that follow.
    const size_t available = lines.size() - 3;
    // With a count of 5 and two name lines, wanted is 2: both names are kept, but the result is
    // false because 5 exceeds 2. The cast to unsigned relies on negative counts having returned
    // above.
    const size_t wanted = uint64_t(count) < available ? size_t(count) : available;
    names->assign(lines.begin() + 3, lines.begin() + 3 + ptrdiff_t(wanted));
    return uint64_t(count) <= available;
}

bool ReadCacheInfoFile(const std::string& folder, int64_t* timeStamp, std::vector<std::string>* names)
{
    EngineString text;
    if (!ReadStringFromFile(&text, CacheJoin(folder, kCacheInfoFileName)))
        return false;
    return ParseCacheInfoText(std::string(text.c_str(), text.size()), timeStamp, names);
}

// ---- WebCache ----------------------------------------------------------------------------

WebCache::WebCache() { m_Scanner.SetName("KyrelCacheScan"); }

// The scan thread works on this object through a raw pointer, so it has to end before any member
// goes away.
WebCache::~WebCache()
{
    StopScan();
    Mutex::AutoLock lock(m_Mutex);
    m_Entries.clear();
}

void WebCache::StopScan()
{
    // The scan loop tests this flag before each folder, so the wait below lasts at most until the
    // current folder is finished.
    m_ScanDone = true;
    m_Scanner.WaitForExit(true);
}

std::string WebCache::GetFolder(const std::string& relative, bool create) { return GetCachePath(CacheJoin(m_Path, relative), create); }

// Builds the digest from the text after the last '/', cut at '?', with '@' and the version added
// unless the version is 0. For "a/b.bin?x=1" and version 3 the hashed text is "b.bin@3". Folders
// do not count, so "c/b.bin" with version 3 gets the same name.
std::string WebCache::NameForURL(const std::string& url, int version)
{
    std::string name = url.substr(url.find_last_of('/') == std::string::npos ? 0 : url.find_last_of('/') + 1);
    name = name.substr(0, name.find('?'));
    if (version != 0)
    {
        name += '@';
        name += std::to_string(version);
    }
    return Sha1HexDigest(name.data(), name.size());
}

void WebCache::SetPath(const std::string& path, bool scan)
{
    // The scan thread reads m_Path through GetFolder, so the old scan must be over before the path
    // changes.
    StopScan();
    m_Path = path;
    // The default for a cache without an info file; otherwise the first line of that file replaces
    // it.
    m_Expiration = CacheNow() + m_ExpirationDelay;
    EngineString text;
    if (ReadStringFromFile(&text, CacheJoin(GetFolder("", false), kCacheInfoFileName)))
    {
        const std::vector<std::string> lines = CacheSplitLines(std::string(text.c_str(), text.size()));
        if (!lines.empty())
            m_Expiration = strtoll(lines[0].c_str(), nullptr, 10);
    }
    if (scan)
    {
        {
            Mutex::AutoLock lock(m_Mutex);
            m_Used = 0;
            m_Entries.clear();
        }
        // Cleared before the thread starts: a set flag would end the scan at its first folder, and
        // clearing it later could wipe out the thread's own finished mark.
        m_ScanDone = false;
        // If the thread cannot start, the scan counts as done, so the flag does not stay false
        // with nobody left to set it.
        if (!m_Scanner.Run(&WebCache::ScanThread, this))
            m_ScanDone = true;
    }
    else
        m_ScanDone = true;
}

void* WebCache::ScanThread(void* userData)
{
    WebCache* cache = static_cast<WebCache*>(userData);
    PathSet entries;
    ListDirectory(cache->GetFolder("", false), entries);
    for (const EngineString& entry : entries)
    {
        if (cache->m_ScanDone.load() || cache->m_Scanner.IsQuitSignaled())
            break;
        const std::string folder(entry.c_str(), entry.size());
        // Plain files, such as the cache's own info file, are not entries. The size is measured
        // without holding m_Mutex, so other threads can use the cache during the disk walk.
        if (IsDirectoryCreated(folder))
            cache->AddCachedFile(folder, GetFolderSize(folder));
    }
    // WriteInfo locks m_Mutex again inside this lock, so the mutex must be one that the same
    // thread can take twice.
    Mutex::AutoLock lock(cache->m_Mutex);
    cache->WriteInfo(false);
    cache->m_ScanDone = true;
    return nullptr;
}

// Unlike StopScan, this sets no flag and lets the scan run to its end.
void WebCache::WaitForScan() { m_Scanner.WaitForExit(); }

void WebCache::AddCachedFile(const std::string& folder, uint64_t size)
{
    int64_t timeStamp = 0;
    if (!ReadCacheInfoFile(folder, &timeStamp, nullptr) && timeStamp != 0)
        timeStamp = 0;
    // A time stamp of 0 means unknown and does not count as expired. With a present time of 1000
    // and a delay of 300, a stamp of 699 is deleted and 700 is kept. A deleted folder returns
    // before it can be added to m_Used.
    if (timeStamp > 0 && timeStamp < CacheNow() - m_ExpirationDelay)
    {
        DeleteFileOrDirectory(folder);
        return;
    }
    CachedFileEntry entry;
    entry.folder = folder;
    entry.size = size;
    entry.timeStamp = timeStamp;
    const std::string name = CacheLastComponent(folder);
    const size_t at = name.find_last_of('@');
    if (at != std::string::npos)
        entry.version = int32_t(strtol(name.c_str() + at + 1, nullptr, 10));
    Mutex::AutoLock lock(m_Mutex);
    m_Used += size;
    m_Entries.insert(entry);
}

void WebCache::TouchCachedFile(const std::string& folder, int64_t timeStamp)
{
    Mutex::AutoLock lock(m_Mutex);
    for (auto it = m_Entries.begin(); it != m_Entries.end(); ++it)
    {
        if (it->folder == folder)
        {
            // The entry is copied, erased and inserted again, not changed in place, so that the
            // container files it under its new time stamp. An unknown folder changes nothing, and
            // the info file on disk is left alone.
            CachedFileEntry entry = *it;
            m_Entries.erase(it);
            entry.timeStamp = timeStamp;
            m_Entries.insert(entry);
            return;
        }
    }
}

uint64_t WebCache::GetUsed()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Used;
}

uint64_t WebCache::GetRoom()
{
    Mutex::AutoLock lock(m_Mutex);
    // The comparison keeps the unsigned subtraction from wrapping when the maximum is below what
    // is already used; the room is then 0.
    return m_Maximum > m_Used ? m_Maximum - m_Used : 0;
}

// Deletes entries from the front of m_Entries until the room suffices. With a maximum of 100 and
// 90 used, a request for 30 starts with room 10; removing an entry of 25 leaves 65 used and room
// 35, and the loop ends. A request larger than the maximum removes every entry it can and still
// returns false.
bool WebCache::FreeSpace(uint64_t bytes)
{
    Mutex::AutoLock lock(m_Mutex);
    auto room = [this] { return m_Maximum > m_Used ? m_Maximum - m_Used : 0; };
    for (auto it = m_Entries.begin(); it != m_Entries.end() && room() < bytes;)
    {
        const bool gone = !IsDirectoryCreated(it->folder);
        // An entry whose folder has already vanished is dropped and its size given back. A folder
        // that is in use or cannot be deleted keeps its entry and its share of m_Used.
        if (gone || (!IsFileInUse(it->folder) && DeleteFileOrDirectory(it->folder)))
        {
            m_Used = m_Used > it->size ? m_Used - it->size : 0;
            it = m_Entries.erase(it);
        }
        else
            ++it;
    }
    return room() >= bytes;
}

void WebCache::WriteInfo(bool refresh)
{
    const std::string folder = GetFolder("", false);
    if (folder.empty() || !IsDirectoryCreated(folder))
        return;
    // The scan passes false, which keeps the expiration that SetPath loaded or set.
    if (refresh)
        m_Expiration = CacheNow() + m_ExpirationDelay;
    Mutex::AutoLock lock(m_Mutex);
    // The first entry is taken as the oldest, so this relies on m_Entries being ordered by time
    // stamp; an empty cache writes 0.
    const long long oldest = m_Entries.empty() ? 0 : (long long)m_Entries.begin()->timeStamp;
    char text[96];
    const int length = snprintf(text, sizeof(text), "%lld\n%d\n%lld\n", (long long)m_Expiration, 1, oldest);
    const std::string path = CacheJoin(folder, kCacheInfoFileName);
    File file;
    if (file.Open(path, kFileWrite, kFileFlagSilent | kFileFlagRetry))
    {
        file.Write(text, length);
        file.Close();
        SetExcludedFromBackup(path.c_str());
    }
}

// Returns a copy made under the lock, so the caller can walk it while the cache changes.
std::vector<CachedFileEntry> WebCache::GetEntries()
{
    Mutex::AutoLock lock(m_Mutex);
    return std::vector<CachedFileEntry>(m_Entries.begin(), m_Entries.end());
}

// ---- CachingManager ----------------------------------------------------------------------

void CachingManager::DisposeCaches()
{
    delete m_CurrentCache;
    m_CurrentCache = nullptr;
}

void CachingManager::SetCurrentCache(const std::string& path, uint64_t maximum)
{
    // Deleting the old cache also waits for its scan thread, so two scans do not overlap.
    delete m_CurrentCache;
    m_CurrentCache = new WebCache();
    const std::string folder = GetCachePath(path, false);
    // Only an existing folder gets the file, since GetCachePath was called without create. It must
    // be written before SetPath below, which reads the expiration back from it.
    if (!folder.empty() && IsDirectoryCreated(folder))
    {
        // A fresh expiration in the cache's own info file, as a refreshed write would make.
        char text[96];
        const int length = snprintf(text, sizeof(text), "%lld\n%d\n%lld\n", (long long)(CacheNow() + kWebCacheExpirationDelay), 1, 0ll);
        std::string error;
        if (!WriteFileAtomically(CacheJoin(folder, kCacheInfoFileName), text, size_t(length), &error))
            ErrorString(error);
    }
    m_CurrentCache->SetMaximum(maximum);
    m_CurrentCache->SetPath(path, true);
}

void CachingManager::Init()
{
    DisposeCaches();
    // The scan goes on in its own thread after this returns, so the used total may still be
    // growing when Init ends.
    SetCurrentCache(kCacheSharedName, kWebCacheNoLimit);
    CleanTempCacheFolder();
    m_Initialised = true;
    m_Ready = true;
}

CachingManager* GetCachingManager()
{
    // Held through Init, so two first callers cannot create two managers and neither gets one that
    // is half set up.
    Mutex::AutoLock lock(s_CachingManagerMutex);
    if (GetCacheRoot().empty())
        return nullptr;
    if (s_CachingManager == nullptr)
    {
        s_CachingManager.reset(new CachingManager());
        s_CachingManager->Init();
    }
    return s_CachingManager.get();
}

// The next GetCachingManager call builds a new manager; pointers handed out earlier are no longer
// valid.
void ResetCachingManagerForTests()
{
    Mutex::AutoLock lock(s_CachingManagerMutex);
    s_CachingManager.reset();
}
