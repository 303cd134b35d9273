#pragma once
// File streams that write the contained files of a download into a temporary folder of the
// disk cache and move it into the cache once all data has arrived.
#include <string>
#include "Runtime/Files/File.h"
#include "Runtime/Web/WebFile.h"

// The writing shared by the compressed and the stored variant.
class DiskCacheWriter
{
public:
    DiskCacheWriter(const std::string& url, int version);
    ~DiskCacheWriter();
    bool IsUsable() const { return !m_TempFolder.empty() && m_LockFile >= 0; }
    // Writes n bytes of content that start at position p.
    void Write(FileStream& stream, const std::vector<WebFileDirectoryEntry>& directory, uint64_t p, const uint8_t* bytes, size_t n);
    void Complete(FileStream& stream, const std::vector<WebFileDirectoryEntry>& directory);
    void RemoveCachedCopy(FileStream& stream);
    const std::string& GetTempFolder() const { return m_TempFolder; }
    std::string GetDestination() const;

private:
    File m_DataFile;
    int m_LockFile = -1;
    std::string m_CurrentFile;
    std::string m_TempFolder;
    std::string m_URL;
    int m_Version = 0;
    uint64_t m_BytesWritten = 0;
};

class CompressedFileStreamDiskCache : public CompressedFileStream
{
public:
    CompressedFileStreamDiskCache(const std::string& url, int version) : m_Writer(url, version) {}
    bool IsUsable() const { return m_Writer.IsUsable(); }
    void AddDirectoryEntry(const std::string& path, uint64_t start, uint64_t end) override;
    void Finish() override;
    void Abort() override;
    int GetKind() const override { return kFileStreamCompressedDiskCache; }
    void WriteOutput(size_t length) override;

private:
    DiskCacheWriter m_Writer;
    bool m_Started = false;
};

class UncompressedFileStreamDiskCache : public UncompressedFileStream
{
public:
    UncompressedFileStreamDiskCache(const std::string& url, int version, uint64_t expectedSize)
        : UncompressedFileStream(expectedSize), m_Writer(url, version) {}
    bool IsUsable() const { return m_Writer.IsUsable(); }
    void AddDirectoryEntry(const std::string& path, uint64_t start, uint64_t end) override;
    void Finish() override;
    void Abort() override;
    void Process(const uint8_t* bytes, size_t length) override;
    int GetKind() const override { return kFileStreamStoredDiskCache; }

private:
    DiskCacheWriter m_Writer;
    bool m_DirectoryRead = false;
};
