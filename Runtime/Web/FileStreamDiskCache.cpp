// The disk-cache file streams.
#include "Runtime/Web/FileStreamDiskCache.h"
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Utilities/DataFolders.h"
#include "Runtime/Web/CachingManager.h"
#include "Runtime/Web/WebStream.h"
#include "platform/ios/PlatformPaths.h"

namespace
{
const char* const kDiskCacheNoRoomError = "Not enough space in cache to write file.";
const char* const kDiskCacheWriteError = "Couldn't write to cache file!";
constexpr size_t kDiskCacheStagingSize = 0x40000;

std::string DiskCacheJoin(const std::string& a, const std::string& b) { return a.empty() ? b : a + "/" + b; }

bool DiskCacheHasRoom(uint64_t bytes)
{
    CachingManager* manager = GetCachingManager();
    WebCache* cache = manager != nullptr ? manager->GetCurrentCache() : nullptr;
    if (cache == nullptr)
        return false;
    return cache->GetRoom() >= bytes || cache->FreeSpace(bytes);
}
} // namespace

FileStream* CreateDiskCacheFileStream(bool compressed, const std::string& url, int version, uint64_t expectedSize)
{
    if (GetCachingManager() == nullptr)
        return nullptr;
    if (compressed)
    {
        CompressedFileStreamDiskCache* stream = new CompressedFileStreamDiskCache(url, version);
        if (stream->IsUsable())
            return stream;
        delete stream;
        return nullptr;
    }
    UncompressedFileStreamDiskCache* stream = new UncompressedFileStreamDiskCache(url, version, expectedSize);
    if (stream->IsUsable())
        return stream;
    delete stream;
    return nullptr;
}

// ---- DiskCacheWriter ---------------------------------------------------------------------

DiskCacheWriter::DiskCacheWriter(const std::string& url, int version) : m_URL(url), m_Version(version)
{
    GetCachingManager();
    m_TempFolder = NewTempCacheFolder();
    if (m_TempFolder.empty())
        return;
    // Held locked while the download runs, so the start-up cleanup leaves this folder alone.
    m_LockFile = open(DiskCacheJoin(m_TempFolder, kCacheLockFileName).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (m_LockFile >= 0)
        flock(m_LockFile, LOCK_EX | LOCK_NB);
}

DiskCacheWriter::~DiskCacheWriter()
{
    if (!m_TempFolder.empty() && IsDirectoryCreated(m_TempFolder))
    {
        if (m_DataFile.IsOpen())
            m_DataFile.Close();
        if (m_LockFile >= 0)
            close(m_LockFile);
        m_LockFile = -1;
        DeleteFileOrDirectory(m_TempFolder);
    }
    else if (m_LockFile >= 0)
        close(m_LockFile);
}

std::string DiskCacheWriter::GetDestination() const
{
    CachingManager* manager = GetCachingManager();
    WebCache* cache = manager != nullptr ? manager->GetCurrentCache() : nullptr;
    return cache != nullptr ? cache->GetFolder(WebCache::NameForURL(m_URL, m_Version), false) : "";
}

void DiskCacheWriter::Write(FileStream& stream, const std::vector<WebFileDirectoryEntry>& directory, uint64_t p, const uint8_t* bytes, size_t n)
{
    bool blocked = true;
    // Each pass closes at least one file or ends; overlapping entries cannot loop forever.
    for (size_t pass = 0; blocked && !stream.HasError() && pass <= directory.size(); ++pass)
    {
        blocked = false;
        bool wrote = false;
        for (const WebFileDirectoryEntry& entry : directory)
        {
            if (entry.endOffset <= p || entry.startOffset > p + n)
                continue;
            if (entry.path != m_CurrentFile)
            {
                if (!m_CurrentFile.empty())
                {
                    blocked = true;
                    break;
                }
                // Directory paths are checked relative paths: the file stays in the folder.
                const std::string path = DiskCacheJoin(m_TempFolder, entry.path);
                const size_t slash = path.find_last_of('/');
                if (slash != std::string::npos)
                    CreateDirectoryRecursive(path.substr(0, slash));
                if (!m_DataFile.Open(path, kFileWrite, kFileFlagSilent))
                {
                    stream.SetError(kDiskCacheWriteError);
                    continue;
                }
                m_CurrentFile = entry.path;
            }
            const uint64_t fileLength = entry.endOffset - entry.startOffset;
            const uint64_t fileOffset = p > entry.startOffset ? p - entry.startOffset : 0;
            const uint64_t sourceOffset = entry.startOffset > p ? entry.startOffset - p : 0;
            uint64_t length = fileLength - fileOffset;
            if (length > n - sourceOffset)
                length = n - sourceOffset;
            // An empty file is created by opening it and needs no write.
            if (length > 0 && !m_DataFile.WriteAt(int(fileOffset), bytes + sourceOffset, int(length)))
            {
                // A copy with a hole must not reach the cache.
                stream.SetError(kDiskCacheWriteError);
                m_DataFile.Close();
                m_CurrentFile.clear();
                return;
            }
            m_BytesWritten += length;
            wrote = true;
            if (fileOffset + length == fileLength)
            {
                m_DataFile.Close();
                m_CurrentFile.clear();
            }
        }
        if (!wrote)
            break;
    }
}

void DiskCacheWriter::Complete(FileStream& stream, const std::vector<WebFileDirectoryEntry>& directory)
{
    if (stream.HasError())
        return;
    CachingManager* manager = GetCachingManager();
    WebCache* cache = manager != nullptr ? manager->GetCurrentCache() : nullptr;
    if (cache == nullptr || cache->GetFolder("", true).empty())
    {
        stream.SetError("Couldn't move cache data into place.");
        return;
    }
    std::vector<std::string> names;
    for (const WebFileDirectoryEntry& entry : directory)
        names.push_back(entry.path);
    const int32_t infoLength = WriteCacheInfoFile(m_TempFolder, names);
    if (infoLength == 0)
    {
        stream.SetError("Couldn't write cache header file.");
        return;
    }
    m_BytesWritten += uint64_t(infoLength);
    const std::string destination = GetDestination();
    // The older copy is moved aside and goes only once the new one is in place.
    std::string aside;
    if (IsFileCreated(destination) || IsDirectoryCreated(destination))
    {
        aside = DiskCacheJoin(GetCachePath("Temp", true), "old-" + WebCache::NameForURL(m_URL, m_Version) + "-" + std::to_string(getpid()));
        DeleteFileOrDirectory(aside);
        if (!RenameFile(destination, aside))
        {
            stream.SetError("Couldn't remove existing cached file.");
            return;
        }
    }
    if (m_LockFile >= 0)
        close(m_LockFile);
    m_LockFile = -1;
    DeleteFileOrDirectory(DiskCacheJoin(m_TempFolder, kCacheLockFileName));
    if (!RenameFile(m_TempFolder, destination))
    {
        if (!aside.empty())
            RenameFile(aside, destination);
        stream.SetError("Couldn't move cache data into place.");
        return;
    }
    if (!aside.empty())
        DeleteFileOrDirectory(aside);
    for (const std::string& name : names)
        SetExcludedFromBackup(DiskCacheJoin(destination, name).c_str());
    PrintToConsole("%s cached to %s\n", m_URL.c_str(), destination.c_str());
    cache->AddCachedFile(destination, m_BytesWritten);
}

void DiskCacheWriter::RemoveCachedCopy(FileStream& stream)
{
    const std::string destination = GetDestination();
    if (!destination.empty() && IsDirectoryCreated(destination) && !DeleteFileOrDirectory(destination))
        stream.SetError("Couldn't remove existing cached file.");
}

// ---- CompressedFileStreamDiskCache -------------------------------------------------------

void CompressedFileStreamDiskCache::AddDirectoryEntry(const std::string& path, uint64_t start, uint64_t end)
{
    WebFileDirectoryEntry entry;
    entry.path = path;
    entry.startOffset = start;
    entry.endOffset = end;
    m_Directory.push_back(entry);
}

void CompressedFileStreamDiskCache::WriteOutput(size_t length)
{
    const uint64_t position = m_Processed.load(std::memory_order_relaxed);
    if (!m_Started)
    {
        m_Started = true;
        if (!DiskCacheHasRoom(m_TotalSize))
        {
            SetError(kDiskCacheNoRoomError);
            return;
        }
        if (!ReadDirectory(m_Window, length))
            return;
    }
    if (position + length > m_TotalSize)
        length = size_t(m_TotalSize - position);
    m_Writer.Write(*this, GetDirectory(), position, m_Window, length);
}

void CompressedFileStreamDiskCache::Finish()
{
    if (!m_DecoderReady && m_Decoder == nullptr && !HasError())
        SetError("Invalid Kyrel Web File (LZMA header to short).");
    m_Writer.Complete(*this, GetDirectory());
    FreeDecoder();
}

void CompressedFileStreamDiskCache::Abort()
{
    m_Writer.RemoveCachedCopy(*this);
    FreeDecoder();
}

// ---- UncompressedFileStreamDiskCache -----------------------------------------------------

void UncompressedFileStreamDiskCache::AddDirectoryEntry(const std::string& path, uint64_t start, uint64_t end)
{
    WebFileDirectoryEntry entry;
    entry.path = path;
    entry.startOffset = start;
    entry.endOffset = end;
    m_Directory.push_back(entry);
}

void UncompressedFileStreamDiskCache::Process(const uint8_t* bytes, size_t length)
{
    while (length > 0 && !HasError())
    {
        const uint64_t position = m_Processed.load(std::memory_order_relaxed);
        if (position >= m_ExpectedSize)
        {
            // Surplus bytes count (the length check at the end sees them) but are not written.
            m_Processed.store(position + length, std::memory_order_release);
            return;
        }
        size_t piece = length < kDiskCacheStagingSize ? length : kDiskCacheStagingSize;
        if (!m_DirectoryRead)
        {
            if (!ReadDirectory(bytes, piece))
                return;
            if (!DiskCacheHasRoom(m_ExpectedSize))
            {
                SetError(kDiskCacheNoRoomError);
                return;
            }
            m_DirectoryRead = true;
        }
        size_t write = piece;
        if (position + write > m_ExpectedSize)
            write = size_t(m_ExpectedSize - position);
        m_Writer.Write(*this, GetDirectory(), position, bytes, write);
        m_Processed.store(position + piece, std::memory_order_release);
        bytes += piece;
        length -= piece;
    }
}

void UncompressedFileStreamDiskCache::Finish() { m_Writer.Complete(*this, GetDirectory()); }

void UncompressedFileStreamDiskCache::Abort() { m_Writer.RemoveCachedCopy(*this); }
