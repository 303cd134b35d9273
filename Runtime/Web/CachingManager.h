#pragma once
// The disk cache of downloaded container contents: "KyrelCache" in the application's library
// folder, one folder per cached download inside its "Shared" cache, a "Temp" folder for
// downloads in progress, and the small "__info" files that describe them. Without a library
// folder there is no disk cache at all.
#include <atomic>
#include <cstdint>
#include <set>
#include <string>
#include <vector>
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"

extern const char* const kCacheInfoFileName;
extern const char* const kCacheLockFileName;
constexpr int32_t kWebCacheExpirationDelay = 12960000; // 150 days
constexpr uint64_t kWebCacheNoLimit = 9223372036854775807ull;

struct CachedFileEntry
{
    std::string folder;
    uint64_t size = 0;
    int32_t version = 0;
    int64_t timeStamp = 0;
    bool operator<(const CachedFileEntry& other) const { return timeStamp < other.timeStamp; }
};

class WebCache
{
public:
    WebCache();
    ~WebCache();
    WebCache(const WebCache&) = delete;
    WebCache& operator=(const WebCache&) = delete;

    void SetPath(const std::string& path, bool scan);
    const std::string& GetPath() const { return m_Path; }
    // The cache folder joined with relative (created with its parents when asked).
    std::string GetFolder(const std::string& relative, bool create);
    static std::string NameForURL(const std::string& url, int version);

    bool FreeSpace(uint64_t bytes);
    void AddCachedFile(const std::string& folder, uint64_t size);
    void TouchCachedFile(const std::string& folder, int64_t timeStamp);
    void WriteInfo(bool refresh);

    void SetMaximum(uint64_t maximum) { m_Maximum = maximum; }
    uint64_t GetMaximum() const { return m_Maximum; }
    uint64_t GetUsed();
    // maximum - used, 0 when used is above the maximum.
    uint64_t GetRoom();
    int64_t GetExpiration() const { return m_Expiration; }
    bool IsScanDone() const { return m_ScanDone.load(); }
    void WaitForScan();
    std::vector<CachedFileEntry> GetEntries();

private:
    static void* ScanThread(void* userData);
    void StopScan();

    std::string m_Path;
    int64_t m_Expiration = 2147483647;
    uint64_t m_Used = 0;
    uint64_t m_Maximum = kWebCacheNoLimit;
    int32_t m_ExpirationDelay = kWebCacheExpirationDelay;
    Thread m_Scanner;
    Mutex m_Mutex;
    std::atomic<bool> m_ScanDone{true};
    std::multiset<CachedFileEntry> m_Entries;
};

class CachingManager
{
public:
    ~CachingManager() { DisposeCaches(); }
    void Init();
    WebCache* GetCurrentCache() { return m_CurrentCache; }
    bool IsReady() const { return m_Ready; }
    void DisposeCaches();
    void SetCurrentCache(const std::string& path, uint64_t maximum);

private:
    bool m_Initialised = false;
    WebCache* m_CurrentCache = nullptr;
    bool m_Ready = false;
};

// Null when there is no library folder (no disk cache).
CachingManager* GetCachingManager();
// Tests: forgets the manager (its scan is joined) so that the next call makes a new one.
void ResetCachingManagerForTests();

// Empty when there is no library folder.
std::string GetCacheRoot();
// "" when there is no root; with create, the folder and its parents are made ("" on failure).
std::string GetCachePath(const std::string& relative, bool create);
std::string NewTempCacheFolder();
void CleanTempCacheFolder();
// Bytes written, 0 on failure.
int32_t WriteCacheInfoFile(const std::string& folder, const std::vector<std::string>& names, int64_t timeStamp);
int32_t WriteCacheInfoFile(const std::string& folder, const std::vector<std::string>& names);
bool ReadCacheInfoFile(const std::string& folder, int64_t* timeStamp, std::vector<std::string>* names);
// Parses the text of an info file (the reader's rules, for the file and for fuzzing).
bool ParseCacheInfoText(const std::string& text, int64_t* timeStamp, std::vector<std::string>* names);
uint64_t GetFolderSize(const std::string& folder);
