#pragma once
// The web-file container ("KyrelWeb": LZMA data section, "KyrelRaw": stored) and the file
// streams that receive its data section and keep the decompressed content in fixed blocks.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/Threads/Mutex.h"

struct WebFileLevelEntry
{
    uint32_t firstEndOffset = 0;
    uint32_t decompressedEndOffset = 0;
};

struct WebFileHeader
{
    uint32_t formatVersion = 0;
    std::string engineVersion;
    std::string engineRevision;
    uint32_t reservedWord = 0;
    uint32_t headerSize = 0;
    uint32_t completeFileSize = 0;
    uint32_t levelsNeeded = 0;
    std::vector<WebFileLevelEntry> levels;
    bool headerComplete = false;
    bool compressed = false;
};

enum WebFileParseResult
{
    kWebFileHeaderComplete = 0,
    kWebFileNeedMoreBytes = 1,
    kWebFileNotContainer = 2,
};

// Reads [begin, end). Fields read before a 1 or 2 keep their values.
int ParseWebFileHeader(WebFileHeader& header, const uint8_t* begin, const uint8_t* end);

// Standard reflected CRC-32; start with 0xFFFFFFFF and complement the end result.
uint32_t UpdateCrc32(uint32_t crc, const void* bytes, size_t length);
// 40 lower-case hexadecimal characters.
std::string Sha1HexDigest(const void* bytes, size_t length);

// Decompressed content lives in blocks of this size.
constexpr size_t kWebFileBlockSize = 102400;
// The directory must lie inside this many leading bytes of the content.
constexpr size_t kWebFileDirectoryLimit = 102400;
// Size of the decoder's output window.
constexpr size_t kWebFileOutputWindowSize = 256 * 1024;
// The largest LZMA dictionary the format allows (1.5 GiB); a header asking more is damaged.
constexpr uint64_t kWebFileLargestLzmaDictionary = uint64_t(3) << 29;
// Compressed content may produce at most this many times the compressed bytes read so far, plus
// the allowance: a small stream that unpacks to its whole declared size (up to the memory limit)
// is a bomb, not an asset.
constexpr uint64_t kWebFileMaximumExpansion = 256;
constexpr uint64_t kWebFileExpansionAllowance = uint64_t(16) << 20;

extern const char* const kWebFileDirectoryError;

struct WebFileDirectoryEntry
{
    std::string path;
    uint64_t endOffset = 0;
    uint8_t** dataBlocks = nullptr; // null for disk-cache streams
    uint64_t startOffset = 0;
};

enum FileStreamKind
{
    kFileStreamCompressedMemory = 0,
    kFileStreamCompressedDiskCache = 1,
    kFileStreamStoredMemory = 2,
    kFileStreamStoredDiskCache = 3,
};

class FileStream
{
public:
    FileStream() = default;
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;
    virtual ~FileStream() {}

    virtual void AddDirectoryEntry(const std::string& path, uint64_t start, uint64_t end) = 0;
    virtual void Finish() = 0;
    virtual void Abort() = 0;
    virtual void Process(const uint8_t* bytes, size_t length) = 0;
    virtual int GetKind() const = 0;
    virtual uint64_t GetTotalSize() const = 0;
    virtual uint64_t GetProcessedSize() const = 0;

    // Reads the directory from the start of the content; false (error set) when it does not
    // fit the bytes, names an unsafe path, or an entry's end lies past the content.
    bool ReadDirectory(const uint8_t* bytes, size_t length);
    // Memory streams: reads from the first block; true at once without blocks. With retryLater
    // (more bytes may still come) a failed read sets no error; it is read again later.
    bool ReadDirectoryFromBlocks(bool retryLater);
    void CheckCRC();

    // The worker sets the error while the main thread asks for it: both under the mutex.
    std::string GetError() const
    {
        Mutex::AutoLock lock(m_Mutex);
        return m_Error;
    }
    bool HasError() const
    {
        Mutex::AutoLock lock(m_Mutex);
        return !m_Error.empty();
    }
    void SetError(const std::string& error)
    {
        Mutex::AutoLock lock(m_Mutex);
        if (m_Error.empty())
            m_Error = error;
    }
    void SetExpectedCRC(uint32_t crc) { m_ExpectedCRC = crc; }
    Mutex& GetMutex() { return m_Mutex; }
    // Copy of the directory under the mutex.
    std::vector<WebFileDirectoryEntry> GetDirectory();
    size_t GetDirectorySize();

    // A stream whose content would need more memory than this fails before allocating.
    static void SetMemoryLimit(uint64_t bytes);
    static uint64_t GetMemoryLimit();

protected:
    // ReadDirectory; a failed read sets the directory error only with setError.
    bool ReadDirectoryEntries(const uint8_t* bytes, size_t length, bool setError);
    // Block table of a memory stream, or null.
    virtual uint8_t** GetBlocks() const { return nullptr; }
    // Memory streams: lists a file once its bytes are all in the blocks.
    void AddMemoryDirectoryEntry(const std::string& path, uint64_t start, uint64_t end);
    // Allocates the block table only; each block comes when the first byte for it arrives,
    // so memory follows the data received, not the size a header claims.
    bool AllocateBlocks(uint64_t contentSize, uint8_t**& table, size_t& count);
    static void FreeBlocks(uint8_t**& table, size_t count);
    void CopyIntoBlocks(uint8_t** table, size_t count, uint64_t position, const uint8_t* bytes, size_t length);

    std::vector<WebFileDirectoryEntry> m_Directory;
    mutable Mutex m_Mutex;
    std::string m_Error;
    uint32_t m_ExpectedCRC = 0;
};

struct LzmaDecoderState;

class CompressedFileStream : public FileStream
{
public:
    CompressedFileStream();
    ~CompressedFileStream() override;
    void Process(const uint8_t* bytes, size_t length) override;
    uint64_t GetTotalSize() const override { return m_TotalSize; }
    uint64_t GetProcessedSize() const override { return m_Processed.load(std::memory_order_acquire); }
    virtual void WriteOutput(size_t length) = 0;

protected:
    void FreeDecoder();
    const uint8_t* GetOutputWindow() const { return m_Window; }

    bool m_DecoderReady = false;
    LzmaDecoderState* m_Decoder = nullptr;
    uint64_t m_TotalSize = 0;
    // Written by the worker, read by the main thread.
    std::atomic<uint64_t> m_Processed{0};
    uint8_t* m_Window = nullptr;
    // The 13-byte LZMA header, gathered across chunk borders.
    uint8_t m_LzmaHeader[13] = {};
    size_t m_LzmaHeaderBytes = 0;
    // Compressed bytes the decoder has consumed, for the expansion limit.
    uint64_t m_Consumed = 0;
};

class CompressedFileStreamMemory : public CompressedFileStream
{
public:
    ~CompressedFileStreamMemory() override;
    void AddDirectoryEntry(const std::string& path, uint64_t start, uint64_t end) override;
    void Finish() override;
    void Abort() override;
    int GetKind() const override { return kFileStreamCompressedMemory; }
    void WriteOutput(size_t length) override;

protected:
    uint8_t** GetBlocks() const override { return m_Blocks; }

private:
    uint8_t** m_Blocks = nullptr;
    size_t m_BlockCount = 0;
};

class UncompressedFileStream : public FileStream
{
public:
    explicit UncompressedFileStream(uint64_t expectedSize) : m_ExpectedSize(expectedSize) {}
    ~UncompressedFileStream() override;
    void AddDirectoryEntry(const std::string& path, uint64_t start, uint64_t end) override;
    void Finish() override;
    void Abort() override {}
    void Process(const uint8_t* bytes, size_t length) override;
    int GetKind() const override { return kFileStreamStoredMemory; }
    uint64_t GetTotalSize() const override { return m_ExpectedSize; }
    uint64_t GetProcessedSize() const override { return m_Processed.load(std::memory_order_acquire); }

protected:
    uint8_t** GetBlocks() const override { return m_Blocks; }

    uint64_t m_ExpectedSize = 0;
    std::atomic<uint64_t> m_Processed{0};
    uint8_t** m_Blocks = nullptr;
    size_t m_BlockCount = 0;
    bool m_BlocksAllocated = false;
};

// Tests: true while the shared 8 MiB dictionary block is lent to a decoder.
bool IsSharedLzmaDictionaryInUse();
