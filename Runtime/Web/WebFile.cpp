// Web-file container header, directory and CRC, and the memory file streams (LZMA and stored).
#include "Runtime/Web/WebFile.h"
#include <lzma.h>
#include <openssl/evp.h>
#include <zlib.h>
#include <cstdio>
#include <cstring>
#include <mutex>
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Strings/StringUtility.h"

const char* const kWebFileDirectoryError = "Invalid Kyrel Web File (Can't read Directory).";

namespace
{
const char kWebFileCompressedSignature[] = "KyrelWeb";
const char kWebFileStoredSignature[] = "KyrelRaw";
constexpr size_t kWebFileSignatureLength = 8;
constexpr size_t kWebFileLzmaHeaderSize = 13;
constexpr size_t kWebFileSharedDictionarySize = 0x800000;

std::atomic<uint64_t> s_WebFileMemoryLimit{uint64_t(1) << 30};

class WebFileReader
{
public:
    WebFileReader(const uint8_t* begin, const uint8_t* end) : m_At(begin), m_End(end) {}
    bool ReadU32(uint32_t& value)
    {
        if (m_End - m_At < 4)
            return false;
        value = (uint32_t(m_At[0]) << 24) | (uint32_t(m_At[1]) << 16) | (uint32_t(m_At[2]) << 8) | uint32_t(m_At[3]);
        m_At += 4;
        return true;
    }
    bool ReadText(std::string& text)
    {
        const void* nul = memchr(m_At, 0, size_t(m_End - m_At));
        if (nul == nullptr)
            return false;
        const uint8_t* stop = static_cast<const uint8_t*>(nul);
        text.assign(reinterpret_cast<const char*>(m_At), size_t(stop - m_At));
        m_At = stop + 1;
        return true;
    }
    size_t Remaining() const { return size_t(m_End - m_At); }

private:
    const uint8_t* m_At;
    const uint8_t* m_End;
};

bool WebFileIsSignaturePrefix(const uint8_t* begin, size_t length)
{
    const size_t n = length < kWebFileSignatureLength ? length : kWebFileSignatureLength;
    return memcmp(begin, kWebFileCompressedSignature, n) == 0 || memcmp(begin, kWebFileStoredSignature, n) == 0;
}

// A directory path must stay inside the folder it is unpacked into (cache files are opened
// below their temporary folder): nothing absolute, empty or climbing with "..".
bool WebFileIsSafeRelativePath(const std::string& path)
{
    if (path.empty() || path[0] == '/' || path[0] == '\\')
        return false;
    if (path.size() >= 2 && path[1] == ':')
        return false;
    size_t begin = 0;
    while (begin <= path.size())
    {
        size_t end = path.find_first_of("/\\", begin);
        if (end == std::string::npos)
            end = path.size();
        if (path.compare(begin, end - begin, "..") == 0)
            return false;
        begin = end + 1;
    }
    return true;
}

// ---- LZMA memory -------------------------------------------------------------------------
// The 8 MiB dictionary is the decoder's one big allocation: one process-wide block serves it,
// lent to one decoder at a time, so repeated downloads do not churn 8 MiB each.
std::mutex s_WebFileDictionaryMutex;
void* s_WebFileDictionary = nullptr;
bool s_WebFileDictionaryLent = false;

void* WebFileLzmaAlloc(void*, size_t count, size_t size)
{
    const size_t bytes = count * size;
    if (bytes == kWebFileSharedDictionarySize)
    {
        std::lock_guard<std::mutex> lock(s_WebFileDictionaryMutex);
        if (!s_WebFileDictionaryLent)
        {
            if (s_WebFileDictionary == nullptr)
                s_WebFileDictionary = AllocateWithLabel(bytes, 16, kMemFile, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__);
            if (s_WebFileDictionary != nullptr)
            {
                s_WebFileDictionaryLent = true;
                return s_WebFileDictionary;
            }
        }
    }
    return AllocateWithLabel(bytes == 0 ? 1 : bytes, 16, kMemFile, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__);
}

void WebFileLzmaFree(void*, void* pointer)
{
    if (pointer == nullptr)
        return;
    {
        std::lock_guard<std::mutex> lock(s_WebFileDictionaryMutex);
        if (pointer == s_WebFileDictionary)
        {
            s_WebFileDictionaryLent = false;
            return;
        }
    }
    KYREL_FREE(kMemFile, pointer);
}

const lzma_allocator s_WebFileLzmaAllocator = {&WebFileLzmaAlloc, &WebFileLzmaFree, nullptr};

// The dictionary is allocated when the decoder starts, at the size the header asks: above the
// format's largest it is damaged; a dictionary larger than the content it serves is cut to the
// content, and it must fit the memory limit. The shared block keeps its size: it costs nothing
// more. False when the dictionary cannot be used.
bool WebFileFitLzmaDictionary(lzma_options_lzma& options, uint64_t contentSize)
{
    if (options.dict_size == kWebFileSharedDictionarySize)
        return true;
    if (options.dict_size > kWebFileLargestLzmaDictionary)
        return false;
    if (options.dict_size > contentSize)
        options.dict_size = uint32_t(contentSize < LZMA_DICT_SIZE_MIN ? LZMA_DICT_SIZE_MIN : contentSize);
    return options.dict_size <= s_WebFileMemoryLimit.load();
}

// After the declared content: true when the stream still decodes content (it is larger than
// its header says), false at its end marker or when it has nothing more.
bool WebFileDecodesPastEnd(lzma_stream& stream)
{
    uint8_t extra = 0;
    stream.next_out = &extra;
    stream.avail_out = 1;
    const lzma_ret result = lzma_code(&stream, LZMA_RUN);
    return stream.avail_out == 0 || (result != LZMA_OK && result != LZMA_STREAM_END && result != LZMA_BUF_ERROR);
}
} // namespace

struct LzmaDecoderState
{
    lzma_stream stream = LZMA_STREAM_INIT;
};

bool IsSharedLzmaDictionaryInUse()
{
    std::lock_guard<std::mutex> lock(s_WebFileDictionaryMutex);
    return s_WebFileDictionaryLent;
}

// ---- Header ------------------------------------------------------------------------------

int ParseWebFileHeader(WebFileHeader& header, const uint8_t* begin, const uint8_t* end)
{
    if (begin == nullptr || end <= begin)
        return kWebFileNeedMoreBytes;
    const size_t available = size_t(end - begin);
    WebFileReader reader(begin, end);
    std::string signature;
    if (!reader.ReadText(signature))
    {
        // Without its NUL a signature needs 9 bytes; data that already differs, or 9 bytes
        // with no NUL, can never become a container.
        if (available > kWebFileSignatureLength || !WebFileIsSignaturePrefix(begin, available))
            return kWebFileNotContainer;
        return kWebFileNeedMoreBytes;
    }
    if (signature != kWebFileCompressedSignature && signature != kWebFileStoredSignature)
        return kWebFileNotContainer;
    header.compressed = signature == kWebFileCompressedSignature;

    if (!reader.ReadU32(header.formatVersion) || !reader.ReadText(header.engineVersion) ||
        !reader.ReadText(header.engineRevision) || !reader.ReadU32(header.reservedWord) ||
        !reader.ReadU32(header.headerSize))
        return kWebFileNeedMoreBytes;
    if (header.headerSize > available)
        return kWebFileNeedMoreBytes;
    uint32_t levelCount = 0;
    if (!reader.ReadU32(header.levelsNeeded) || !reader.ReadU32(levelCount))
        return kWebFileNeedMoreBytes;
    if (header.levelsNeeded > levelCount)
        return kWebFileNotContainer;
    // The table must fit the bytes at hand before it is sized (a hostile count is huge).
    if (uint64_t(levelCount) * 8 > reader.Remaining())
        return kWebFileNeedMoreBytes;
    header.levels.resize(levelCount);
    for (WebFileLevelEntry& level : header.levels)
    {
        if (!reader.ReadU32(level.firstEndOffset) || !reader.ReadU32(level.decompressedEndOffset))
            return kWebFileNeedMoreBytes;
    }
    header.completeFileSize = 0;
    if (header.formatVersion >= 2 && !reader.ReadU32(header.completeFileSize))
        return kWebFileNeedMoreBytes;
    uint32_t extraWord = 0;
    if (header.formatVersion >= 3 && !reader.ReadU32(extraWord))
        return kWebFileNeedMoreBytes;
    header.headerComplete = true;
    return kWebFileHeaderComplete;
}

uint32_t UpdateCrc32(uint32_t crc, const void* bytes, size_t length)
{
    // zlib keeps the register complemented between calls; ours is left as the caller holds it.
    uLong value = ~crc & 0xFFFFFFFFu;
    const Bytef* at = static_cast<const Bytef*>(bytes);
    while (length > 0)
    {
        const uInt piece = length > 0x40000000u ? 0x40000000u : uInt(length);
        value = crc32(value, at, piece);
        at += piece;
        length -= piece;
    }
    return ~uint32_t(value);
}

std::string Sha1HexDigest(const void* bytes, size_t length)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    if (EVP_Digest(bytes, length, digest, &digestLength, EVP_sha1(), nullptr) != 1)
        digestLength = 0;
    std::string text;
    char hex[3];
    for (unsigned int i = 0; i < digestLength; ++i)
    {
        snprintf(hex, sizeof(hex), "%02x", digest[i]);
        text += hex;
    }
    return text;
}

// ---- FileStream --------------------------------------------------------------------------

void FileStream::SetMemoryLimit(uint64_t bytes) { s_WebFileMemoryLimit.store(bytes); }
uint64_t FileStream::GetMemoryLimit() { return s_WebFileMemoryLimit.load(); }

bool FileStream::ReadDirectory(const uint8_t* bytes, size_t length)
{
    return ReadDirectoryEntries(bytes, length, true);
}

bool FileStream::ReadDirectoryEntries(const uint8_t* bytes, size_t length, bool setError)
{
    Mutex::AutoLock lock(m_Mutex);
    m_Directory.clear();
    WebFileReader reader(bytes, bytes + length);
    uint32_t count = 0;
    if (bytes == nullptr || !reader.ReadU32(count))
    {
        if (setError)
            SetError(kWebFileDirectoryError);
        return false;
    }
    const uint64_t contentSize = GetTotalSize();
    for (uint32_t i = 0; i < count; ++i)
    {
        std::string path;
        uint32_t offset = 0;
        uint32_t size = 0;
        bool readable = reader.ReadText(path) && reader.ReadU32(offset) && reader.ReadU32(size);
        const uint64_t end = uint64_t(offset) + size;
        readable = readable && WebFileIsSafeRelativePath(path) && end <= 0xFFFFFFFFu && end <= contentSize;
        const EngineString normalized = readable ? NormalizePath(path, kNormalizePathRelative) : EngineString();
        if (normalized.empty())
        {
            if (setError)
                SetError(kWebFileDirectoryError);
            m_Directory.clear();
            return false;
        }
        AddDirectoryEntry(std::string(normalized.c_str(), normalized.size()), offset, end);
    }
    return true;
}

bool FileStream::ReadDirectoryFromBlocks(bool retryLater)
{
    // Processed is published after the blocks it covers, so it is read first.
    uint64_t length = GetProcessedSize();
    uint8_t** blocks = length > 0 ? GetBlocks() : nullptr;
    if (blocks == nullptr || blocks[0] == nullptr)
        return true;
    if (length > kWebFileDirectoryLimit)
        length = kWebFileDirectoryLimit;
    // A read that will be retried sets no error at all: the worker, still processing, checks
    // the error between pieces and would take even a passing one for a damaged file.
    return ReadDirectoryEntries(blocks[0], size_t(length), !retryLater);
}

void FileStream::CheckCRC()
{
    if (m_ExpectedCRC == 0)
        return;
    uint32_t crc = 0xFFFFFFFFu;
    {
        Mutex::AutoLock lock(m_Mutex);
        for (const WebFileDirectoryEntry& entry : m_Directory)
        {
            if (entry.dataBlocks == nullptr)
                continue;
            uint64_t at = entry.startOffset;
            while (at < entry.endOffset)
            {
                const uint64_t block = at / kWebFileBlockSize;
                const uint64_t inBlock = at % kWebFileBlockSize;
                uint64_t piece = kWebFileBlockSize - inBlock;
                if (piece > entry.endOffset - at)
                    piece = entry.endOffset - at;
                const uint8_t* source = entry.dataBlocks[block];
                if (source == nullptr)
                    break;
                crc = UpdateCrc32(crc, source + inBlock, size_t(piece));
                at += piece;
            }
        }
    }
    crc = ~crc;
    if (crc != m_ExpectedCRC)
    {
        char text[160];
        snprintf(text, sizeof(text), "CRC Mismatch. Provided %x, calculated %x from downloaded data. Will not load AssetBundle",
                 m_ExpectedCRC, crc);
        SetError(text);
    }
}

std::vector<WebFileDirectoryEntry> FileStream::GetDirectory()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Directory;
}

size_t FileStream::GetDirectorySize()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Directory.size();
}

bool FileStream::AllocateBlocks(uint64_t contentSize, uint8_t**& table, size_t& count)
{
    // The table spans the declared content, which is outside input: it is bounded before
    // anything is allocated.
    if (contentSize > GetMemoryLimit())
    {
        char text[160];
        snprintf(text, sizeof(text), "Invalid Kyrel Web File (Content of %llu bytes is above the memory limit of %llu).",
                 (unsigned long long)contentSize, (unsigned long long)GetMemoryLimit());
        SetError(text);
        return false;
    }
    count = size_t(contentSize / kWebFileBlockSize + 1);
    table = static_cast<uint8_t**>(AllocateWithLabel(count * sizeof(uint8_t*), 16, kMemFile, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__));
    if (table == nullptr)
    {
        count = 0;
        SetError(FormatString("Could not allocate small decompress buffer block (size %d)", int(kWebFileBlockSize)).c_str());
        return false;
    }
    memset(table, 0, count * sizeof(uint8_t*));
    return true;
}

void FileStream::FreeBlocks(uint8_t**& table, size_t count)
{
    if (table == nullptr)
        return;
    for (size_t i = 0; i < count; ++i)
        KYREL_FREE(kMemFile, table[i]);
    KYREL_FREE(kMemFile, table);
    table = nullptr;
}

void FileStream::CopyIntoBlocks(uint8_t** table, size_t count, uint64_t position, const uint8_t* bytes, size_t length)
{
    while (length > 0)
    {
        const uint64_t block = position / kWebFileBlockSize;
        const size_t inBlock = size_t(position % kWebFileBlockSize);
        size_t piece = kWebFileBlockSize - inBlock;
        if (piece > length)
            piece = length;
        if (block >= count)
            return;
        if (table[block] == nullptr)
        {
            // Readers only look at blocks below the published processed count, so a block
            // may be added while they read.
            table[block] = static_cast<uint8_t*>(AllocateWithLabel(kWebFileBlockSize, 16, kMemFile, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__));
            if (table[block] == nullptr)
            {
                PrintToConsole("Could not allocate small decompress buffer block (size %d)\n", int(kWebFileBlockSize));
                SetError(FormatString("Could not allocate small decompress buffer block (size %d)", int(kWebFileBlockSize)).c_str());
            }
        }
        if (table[block] != nullptr)
            memcpy(table[block] + inBlock, bytes, piece);
        position += piece;
        bytes += piece;
        length -= piece;
    }
}

// ---- CompressedFileStream ----------------------------------------------------------------

CompressedFileStream::CompressedFileStream() {}

CompressedFileStream::~CompressedFileStream() { FreeDecoder(); }

void CompressedFileStream::FreeDecoder()
{
    if (m_Decoder != nullptr)
    {
        lzma_end(&m_Decoder->stream);
        delete m_Decoder;
        m_Decoder = nullptr;
    }
    if (m_Window != nullptr)
    {
        KYREL_FREE(kMemFile, m_Window);
        m_Window = nullptr;
    }
    m_DecoderReady = false;
}

void CompressedFileStream::Process(const uint8_t* bytes, size_t length)
{
    if (HasError())
        return;
    if (!m_DecoderReady)
    {
        if (m_Decoder != nullptr) // the window could not be allocated earlier
            return;
        // The header may straddle chunk borders: gather it first.
        const size_t wanted = kWebFileLzmaHeaderSize - m_LzmaHeaderBytes;
        const size_t take = length < wanted ? length : wanted;
        memcpy(m_LzmaHeader + m_LzmaHeaderBytes, bytes, take);
        m_LzmaHeaderBytes += take;
        bytes += take;
        length -= take;
        if (m_LzmaHeaderBytes < kWebFileLzmaHeaderSize)
            return;

        lzma_filter filters[2];
        filters[0].id = LZMA_FILTER_LZMA1;
        filters[0].options = nullptr;
        filters[1].id = LZMA_VLI_UNKNOWN;
        filters[1].options = nullptr;
        // All eight size bytes set is the LZMA format's "size unknown": the content could then
        // only end at an end marker, which a cut download never reaches, and its blocks cannot be
        // laid out. A web file always declares its size.
        bool sizeUnknown = true;
        for (size_t i = 5; i < kWebFileLzmaHeaderSize; ++i)
            sizeUnknown = sizeUnknown && m_LzmaHeader[i] == 0xff;
        if (sizeUnknown)
        {
            SetError("Invalid Kyrel Web File (LZMA header says the content size is unknown; a web file's data must declare its size).");
            return;
        }
        m_Decoder = new LzmaDecoderState();
        m_Decoder->stream.allocator = &s_WebFileLzmaAllocator;
        const uint64_t declaredSize = uint64_t(m_LzmaHeader[5]) | (uint64_t(m_LzmaHeader[6]) << 8) |
                                      (uint64_t(m_LzmaHeader[7]) << 16) | (uint64_t(m_LzmaHeader[8]) << 24);
        lzma_ret result = lzma_properties_decode(&filters[0], &s_WebFileLzmaAllocator, m_LzmaHeader, 5);
        if (result == LZMA_OK)
        {
            if (!WebFileFitLzmaDictionary(*static_cast<lzma_options_lzma*>(filters[0].options), declaredSize))
                result = LZMA_OPTIONS_ERROR;
            else
                result = lzma_raw_decoder(&m_Decoder->stream, filters);
            WebFileLzmaFree(nullptr, filters[0].options);
        }
        if (result != LZMA_OK)
        {
            char text[160];
            snprintf(text, sizeof(text), "Invalid Kyrel Web File (Couldn't Decode LZMA Header, Error %d, props: %02x%02x%02x%02x%02x)",
                     int(result), m_LzmaHeader[0], m_LzmaHeader[1], m_LzmaHeader[2], m_LzmaHeader[3], m_LzmaHeader[4]);
            SetError(text);
            FreeDecoder();
            return;
        }
        m_TotalSize = declaredSize;
        m_Window = static_cast<uint8_t*>(AllocateWithLabel(kWebFileOutputWindowSize, 16, kMemFile, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__));
        if (m_Window == nullptr)
            return;
        m_DecoderReady = true;
    }

    lzma_stream& stream = m_Decoder->stream;
    stream.next_in = bytes;
    stream.avail_in = length;
    while (stream.avail_in > 0 && !HasError())
    {
        const uint64_t processed = m_Processed.load(std::memory_order_relaxed);
        if (processed >= m_TotalSize)
        {
            // An end marker may follow the declared content; more content may not.
            if (WebFileDecodesPastEnd(stream))
                SetError(FormatString("Invalid Kyrel Web File (Decompression Failure: the content goes on past its declared size of %llu bytes).",
                                      (unsigned long long)m_TotalSize)
                             .c_str());
            break;
        }
        const uint64_t remaining = m_TotalSize - processed;
        const size_t room = remaining < kWebFileOutputWindowSize ? size_t(remaining) : kWebFileOutputWindowSize;
        stream.next_out = m_Window;
        stream.avail_out = room;
        const size_t inputBefore = stream.avail_in;
        const lzma_ret result = lzma_code(&stream, LZMA_RUN);
        const size_t produced = room - stream.avail_out;
        m_Consumed += inputBefore - stream.avail_in;
        if (result != LZMA_OK && result != LZMA_STREAM_END && result != LZMA_BUF_ERROR)
        {
            SetError("Invalid Kyrel Web File (Decompression Failure).");
            return;
        }
        if (processed + produced > m_Consumed * kWebFileMaximumExpansion + kWebFileExpansionAllowance)
        {
            SetError(FormatString("Invalid Kyrel Web File (Content expands more than %llu times its compressed size: %llu bytes from "
                                  "%llu; refused as a decompression bomb).",
                                  (unsigned long long)kWebFileMaximumExpansion, (unsigned long long)(processed + produced),
                                  (unsigned long long)m_Consumed)
                         .c_str());
            return;
        }
        if (produced > 0)
        {
            WriteOutput(produced);
            m_Processed.store(processed + produced, std::memory_order_release);
        }
        if (result == LZMA_STREAM_END || (produced == 0 && stream.avail_in == inputBefore))
            break;
    }
}

void FileStream::AddMemoryDirectoryEntry(const std::string& path, uint64_t start, uint64_t end)
{
    if (GetProcessedSize() < end)
        return;
    WebFileDirectoryEntry entry;
    entry.path = path;
    entry.startOffset = start;
    entry.endOffset = end;
    entry.dataBlocks = GetBlocks();
    m_Directory.push_back(entry);
}

// ---- CompressedFileStreamMemory ----------------------------------------------------------

CompressedFileStreamMemory::~CompressedFileStreamMemory() { FreeBlocks(m_Blocks, m_BlockCount); }

void CompressedFileStreamMemory::AddDirectoryEntry(const std::string& path, uint64_t start, uint64_t end)
{
    AddMemoryDirectoryEntry(path, start, end);
}

void CompressedFileStreamMemory::Finish()
{
    if (!m_DecoderReady && m_Decoder == nullptr && !HasError() && m_LzmaHeaderBytes < kWebFileLzmaHeaderSize)
    {
        char text[128];
        snprintf(text, sizeof(text), "Invalid Kyrel Web File (LZMA header to short, got %d, needed %d).", int(m_LzmaHeaderBytes),
                 int(kWebFileLzmaHeaderSize));
        SetError(text);
    }
    if (!HasError())
    {
        ReadDirectoryFromBlocks(false);
        if (!HasError())
            CheckCRC();
    }
    FreeDecoder();
}

void CompressedFileStreamMemory::Abort() { FreeDecoder(); }

void CompressedFileStreamMemory::WriteOutput(size_t length)
{
    if (m_Blocks == nullptr && !AllocateBlocks(m_TotalSize, m_Blocks, m_BlockCount))
        return;
    CopyIntoBlocks(m_Blocks, m_BlockCount, m_Processed.load(std::memory_order_relaxed), m_Window, length);
}

// ---- UncompressedFileStream --------------------------------------------------------------

UncompressedFileStream::~UncompressedFileStream() { FreeBlocks(m_Blocks, m_BlockCount); }

void UncompressedFileStream::AddDirectoryEntry(const std::string& path, uint64_t start, uint64_t end)
{
    AddMemoryDirectoryEntry(path, start, end);
}

void UncompressedFileStream::Finish()
{
    if (HasError())
        return;
    ReadDirectoryFromBlocks(false);
    if (!HasError())
        CheckCRC();
}

void UncompressedFileStream::Process(const uint8_t* bytes, size_t length)
{
    if (HasError())
        return;
    if (!m_BlocksAllocated)
    {
        m_BlocksAllocated = true;
        if (!AllocateBlocks(m_ExpectedSize, m_Blocks, m_BlockCount))
            return;
    }
    const uint64_t position = m_Processed.load(std::memory_order_relaxed);
    const uint64_t processed = position + length;
    if (processed > m_ExpectedSize)
    {
        m_Processed.store(processed, std::memory_order_release);
        ErrorString(FormatString("Processing more than expected, %llu < %llu", (unsigned long long)processed,
                                 (unsigned long long)m_ExpectedSize).c_str());
        return;
    }
    // The bytes are in place before the count that lets readers see them.
    CopyIntoBlocks(m_Blocks, m_BlockCount, position, bytes, length);
    m_Processed.store(processed, std::memory_order_release);
}
