/*
 * Opens a serialized file from disk or from memory blocks, checks its header and metadata, and
 * creates and fills single objects from it on request. Both ways of opening set up a reader and
 * pass through the header check, which copies the metadata block into a temporary buffer and
 * parses it into the entry and reference lists. Object loading then looks up an entry by path ID
 * and reads that byte range through the same reader, so a file must be opened before objects are
 * loaded. The entries must stay in ascending path ID order, because lookup, marking as destroyed
 * and the highest-ID query depend on it. Positions in entries count from the start of the
 * serialized file; the base offset is added when bytes are read.
 */
#include "Runtime/Persistence/SerializedFile.h"
#include <algorithm>
#include <cstring>
#include <new>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Serialize/BinaryReadTransfer.h"
#include "Runtime/Serialize/CachedReader.h"
#include "Runtime/Serialize/FileCacherRead.h"
#include "Runtime/Serialize/LoadErrorCount.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/SerializationFlags.h"
#include "Runtime/Strings/StringUtility.h"

namespace
{
enum
{
    // Records that carry this class are rewritten to the replacement class while the metadata is
    // parsed, so later code meets only the replacement.
    kRemovedClassID = 1012,
    kReplacementClassID = 1011,
    kBuiltinHideFlags = 15,
    // Path ID, start, size and type take 4 bytes each, class and destroyed flag 2 each: 4 * 4 + 2
    // * 2 = 20. A wide path ID adds 4 more, giving 24. Both sizes must match what the record loop
    // in LoadMetadataInByteOrder consumes, since the object count is checked against them.
    kObjectRecordSize = 20,
    kWideObjectRecordSize = 24,
    // A reference from version 5 on: GUID (16 bytes) and type (4 bytes) besides its strings.
    kReferenceWordsSize = 20,
};

// Stays null until a query is installed; the path check then goes by its textual rules alone.
LoadedStreamNameQuery s_LoadedStreamNameQuery = nullptr;

// The header's numbers are big-endian whatever byte order the metadata uses. Each byte is widened
// to unsigned before shifting, so a top byte of 0x80 or more does not shift into the sign bit of
// an int. Bytes 00 00 01 04 give 260.
uint32_t ReadBigEndian32(const uint8_t* bytes)
{
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
}

// Reads the values of the metadata block. Every read checks that the value lies inside the
// block; once one fails, the cursor is spent and every later read fails too.
class MetadataCursor
{
public:
    // The cursor keeps pointers into the caller's block and copies nothing up front, so the block
    // must outlive it.
    MetadataCursor(const uint8_t* begin, size_t length, bool bigEndian)
        : m_Cursor(begin), m_End(begin + length), m_BigEndian(bigEndian), m_Failed(false), m_PastEnd(false) {}

    // The value is put together from single bytes, so neither the alignment of the cursor nor the
    // byte order of the machine matters. On failure the output keeps its old value.
    bool ReadU32(uint32_t& value)
    {
        uint8_t bytes[4];
        if (!ReadBytes(bytes, 4))
            return false;
        value = m_BigEndian ? ReadBigEndian32(bytes)
                            : (uint32_t(bytes[3]) << 24) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[1]) << 8) | uint32_t(bytes[0]);
        return true;
    }

    bool ReadU16(uint16_t& value)
    {
        uint8_t bytes[2];
        if (!ReadBytes(bytes, 2))
            return false;
        value = m_BigEndian ? uint16_t((bytes[0] << 8) | bytes[1]) : uint16_t((bytes[1] << 8) | bytes[0]);
        return true;
    }

    // Of an 8-byte path ID only the low word counts: the first word in little-endian
    // metadata, the second in big-endian metadata.
    bool ReadPathID(bool wide, int32_t& pathID)
    {
        // Path ID 5 stored wide is 05 00 00 00 00 00 00 00 in little-endian metadata, so the first
        // word holds it, and 00 00 00 00 00 00 00 05 in big-endian metadata, so the second does.
        // Both words are consumed either way, which keeps the cursor in step with the record.
        uint32_t first = 0;
        if (!ReadU32(first))
            return false;
        if (!wide)
        {
            pathID = int32_t(first);
            return true;
        }
        uint32_t second = 0;
        if (!ReadU32(second))
            return false;
        pathID = int32_t(m_BigEndian ? second : first);
        return true;
    }

    // The bytes up to the first zero byte, or up to the end of the block when there is none.
    // A string may start exactly at the end of the block (it is then empty); any read after
    // that fails.
    bool ReadString(EngineString* text)
    {
        if (m_Failed || m_PastEnd)
            return Fail();
        // With no bytes left the search is skipped and the text is empty, the one case where a
        // read at the end of the block succeeds.
        const uint8_t* stop = m_Cursor != m_End ? static_cast<const uint8_t*>(memchr(m_Cursor, 0, size_t(m_End - m_Cursor))) : nullptr;
        const uint8_t* textEnd = stop != nullptr ? stop : m_End;
        // A null target still moves the cursor, which is how callers skip a string they do not
        // need.
        if (text != nullptr)
            text->assign(reinterpret_cast<const char*>(m_Cursor), size_t(textEnd - m_Cursor));
        // Past the zero byte; a string without one ends the block, and any further read fails.
        if (stop != nullptr)
        {
            m_Cursor = stop + 1;
        }
        else
        {
            m_Cursor = m_End;
            // Kept apart from the failure flag because this read itself succeeds; only the reads
            // after it must fail.
            m_PastEnd = true;
        }
        return true;
    }

    // Bytes between the cursor and the end of the block.
    size_t BytesLeft() const
    {
        if (m_Failed || m_PastEnd)
            return 0;
        return size_t(m_End - m_Cursor);
    }

private:
    bool ReadBytes(uint8_t* out, size_t count)
    {
        // Compares the bytes left with the request instead of advancing the pointer first, so no
        // pointer beyond the block is ever formed.
        if (m_Failed || m_PastEnd || size_t(m_End - m_Cursor) < count)
            return Fail();
        memcpy(out, m_Cursor, count);
        m_Cursor += count;
        return true;
    }

    // Returns false so that a reader can fail and return in one statement. The flag is never
    // reset, so a caller may chain reads and test only the combined result.
    bool Fail()
    {
        m_Failed = true;
        return false;
    }

    const uint8_t* m_Cursor;
    const uint8_t* m_End;
    bool m_BigEndian;
    bool m_Failed;
    bool m_PastEnd;
};

// With a line feed in the string, only the part after the first one counts and must be exactly
// "1": "x\n1" passes, "x\n12" does not. Without one, the whole string must equal the engine
// version.
bool IsAcceptedVersionString(const EngineString& version)
{
    size_t lineFeed = version.find('\n');
    if (lineFeed != EngineString::npos)
        return version.compare(lineFeed + 1, EngineString::npos, "1") == 0;
    return version == KYREL_SERIALIZED_FILE_ENGINE_VERSION;
}

// Both kinds of slash count on every platform, since a file's paths may have been written on
// another one.
bool IsPathSeparator(char c)
{
    return c == '/' || c == '\\';
}

// Orders an entry against a bare path ID, the form std::lower_bound needs to search without
// building a dummy entry.
bool EntryPathLess(const ObjectFileEntry& entry, int32_t pathID)
{
    return entry.pathID < pathID;
}
} // namespace

// ---- FileReferenceList ------------------------------------------------------------------

FileReferenceList::~FileReferenceList()
{
    clear();
}

// Growing never moves existing elements, so the argument may itself be an element of this list.
void FileReferenceList::push_back(const FileReference& reference)
{
    resize(m_Size + 1);
    (*this)[m_Size - 1] = reference;
}

// Elements live in fixed-size blocks of raw memory, and their addresses stay valid while the list
// grows. Shrinking destroys elements from the back but keeps the blocks for later growth; only
// clear gives them back.
void FileReferenceList::resize(size_t size)
{
    while (m_Size > size)
    {
        --m_Size;
        (*this)[m_Size].~FileReference();
    }
    while (m_Size < size)
    {
        // The next element's block index equals the number of blocks exactly when all of them are
        // full. With blocks of 4, size 8 and two blocks, 8 / 4 = 2 calls for a third; after
        // shrinking to 5, 5 / 4 = 1 reuses the second.
        if (m_Size / kBlockSize >= m_Blocks.size())
        {
            void* memory = KYREL_MALLOC_ALIGNED(kMemSerialization, sizeof(FileReference) * kBlockSize, alignof(FileReference));
            m_Blocks.push_back(static_cast<FileReference*>(memory));
        }
        // The block is raw memory, so the element must be constructed before anything assigns to
        // it. The size is raised only afterwards, so it counts constructed elements only.
        new (&m_Blocks[m_Size / kBlockSize][m_Size % kBlockSize]) FileReference();
        ++m_Size;
    }
}

void FileReferenceList::clear()
{
    // Elements are destroyed before their blocks are freed; freeing alone would skip the
    // destructors and lose what the elements own, such as their path strings.
    resize(0);
    for (FileReference* block : m_Blocks)
        KYREL_FREE(kMemSerialization, block);
    m_Blocks.clear();
}

// ---- Reference paths ----------------------------------------------------------------------

void SetLoadedStreamNameQuery(LoadedStreamNameQuery query)
{
    s_LoadedStreamNameQuery = query;
}

// Accepts the name of a loaded stream, or a relative path without a ".." component. The stream
// query comes first, so a known name is accepted even if its text would break the path rules
// below. An empty path passes.
bool IsSafeExternalReferencePath(std::string_view path)
{
    // A stream loaded from memory is known by its name alone; nothing is opened on disk.
    if (!path.empty() && s_LoadedStreamNameQuery != nullptr && path.find('\0') == std::string_view::npos)
    {
        // The query takes a zero-terminated string, which a view need not be, hence the copy.
        // Paths with an embedded zero byte were kept out above, as the query would see only the
        // part before it.
        EngineString name(path.data(), path.size());
        if (s_LoadedStreamNameQuery(name.c_str()))
            return true;
    }
    // Rooted paths, and drive or share prefixes that other platforms' tools may write.
    if (!path.empty() && IsPathSeparator(path[0]))
        return false;
    if (path.size() >= 2 && path[1] == ':' && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
        return false;
    // No component may climb out of the data folder.
    size_t start = 0;
    // Goes through the components one at a time: "a/../b" is refused at its second one, while
    // "a..b" passes because only a whole component counts. Start may equal the size, after a
    // trailing separator, and the component is then empty.
    while (start <= path.size())
    {
        size_t end = start;
        while (end < path.size() && !IsPathSeparator(path[end]))
            ++end;
        if (path.substr(start, end - start) == "..")
            return false;
        start = end + 1;
    }
    return true;
}

// ---- Resource images ------------------------------------------------------------------------

const char* GetResourceImageExtension(int index)
{
    switch (index)
    {
        case kResourceImageG: return "resG";
        case kResourceImageDefault: return "res";
        case kResourceImageStreamed: return "resS";
        default: return "";
    }
}

// Returns null only when the file does not exist. A streamed image carries just its path.
// Otherwise the content is loaded at once, and a failed or partial read is logged but still
// returns the image, so its size tells how much can be used.
ResourceImage* CreateResourceImage(std::string_view path, bool streamed)
{
    if (!IsFileCreated(path))
        return nullptr;
    ResourceImage* image = KYREL_NEW(ResourceImage, kMemSerialization)();
    image->path.assign(path.data(), path.size());
    if (streamed)
        return image;

    // File offsets are 32-bit signed, so a side file larger than that cannot be read whole.
    int64_t length = GetFileLength(path);
    // Stays false for a length that is negative or too large, a failed allocation, a failed open
    // and a short read, so all of them end in the one message below.
    bool complete = false;
    if (length > 0 && length <= INT32_MAX)
    {
        image->data = static_cast<uint8_t*>(KYREL_MALLOC_NULL(kMemResource, size_t(length)));
        if (image->data != nullptr)
        {
            File file;
            int read = 0;
            if (file.Open(path, kFileRead, kFileFlagSilent))
            {
                read = file.Read(image->data, int(length));
                file.Close();
            }
            // A negative result from the read counts as zero bytes; cast directly it would become
            // a huge size.
            image->size = uint32_t(read > 0 ? read : 0);
            complete = read == int(length);
        }
    }
    else if (length == 0)
    {
        complete = true;
    }
    if (!complete)
        ErrorString("Resource image couldn't be loaded completely");
    return image;
}

// Accepts null, so callers can pass empty slots without checking.
void DestroyResourceImage(ResourceImage* image)
{
    if (image == nullptr)
        return;
    KYREL_FREE(kMemResource, image->data);
    KYREL_DELETE(image, kMemSerialization);
}

// ---- ObjectFile -------------------------------------------------------------------------

ObjectFile::ObjectFile()
    : m_BaseOffset(0), m_Swapped(0), m_FromMemory(0), m_Options(0), m_Reader(nullptr), m_ResourceImages{nullptr, nullptr, nullptr}
{
}

ObjectFile::~ObjectFile()
{
    KYREL_DELETE(m_Reader, kMemFile);
    m_References.clear();
    m_Entries.clear();
    for (ResourceImage*& image : m_ResourceImages)
    {
        // The file owns its images: those handed to InitializeRead are destroyed here or when a
        // later call replaces them.
        DestroyResourceImage(image);
        image = nullptr;
    }
}

const char* ObjectFile::GetPathName() const
{
    // Error messages may be formatted before a reader exists, so this gives an empty string
    // instead of null.
    return m_Reader != nullptr ? m_Reader->GetPathName() : "";
}

// Takes ownership of the images. Each slot's old image is destroyed before the new one is stored,
// so the array must not hold images this file already has. A null array empties the slots.
bool ObjectFile::InitializeRead(std::string_view path, ResourceImage* const* resourceImages, size_t blockSize, int blockCount,
                                uint32_t options, uint32_t baseOffset)
{
    m_BaseOffset = baseOffset;
    m_Options = options | kSerializedFileReadOption;
    for (int i = 0; i < kResourceImageCount; ++i)
    {
        DestroyResourceImage(m_ResourceImages[i]);
        m_ResourceImages[i] = resourceImages != nullptr ? resourceImages[i] : nullptr;
    }
    KYREL_DELETE(m_Reader, kMemFile);
    m_Reader = KYREL_NEW(FileCacherRead, kMemFile)(PathToAbsolutePath(path), blockSize, blockCount);
    return LoadHeader();
}

// Goes through the same header check as a file on disk, with the reader working on the given
// blocks. The resource image slots are left as they are.
bool ObjectFile::InitializeReadFromMemory(uint8_t* const* blocks, size_t length, uint32_t baseOffset, uint32_t options)
{
    m_BaseOffset = baseOffset;
    m_Options = options | kSerializedFileReadOption;
    m_FromMemory = 1;
    KYREL_DELETE(m_Reader, kMemFile);
    m_Reader = KYREL_NEW(MemoryCacherReadBlocks, kMemFile)(blocks, length, kSerializedFileMemoryBlockSize);
    return LoadHeader();
}

bool ObjectFile::LoadHeader()
{
    if (m_Reader == nullptr)
        return false;
    // A header that fails its checks is an error with the file's name, like damaged metadata:
    // a file cut short must not pass for one that is not there.
    // Every sum below is 64-bit, so sizes near 4 GiB cannot wrap past the checks.
    const uint64_t streamLength = m_Reader->GetFileLength();
    // Widened before any sum, because the offset and the sizes are 32-bit: 0xFFFFFFF0 + 0x20 would
    // wrap to 0x10 and pass the length check.
    const uint64_t base = m_BaseOffset;
    if (base + kSerializedFileHeaderSize > streamLength)
        return ReportCutShort(streamLength, base + kSerializedFileHeaderSize);

    uint8_t header[kSerializedFileHeaderSize];
    ReadFileCache(*m_Reader, header, size_t(base), kSerializedFileHeaderSize);
    m_Info.metadataSize = ReadBigEndian32(header + 0);
    m_Info.fileSize = ReadBigEndian32(header + 4);
    m_Info.version = ReadBigEndian32(header + 8);
    m_Info.dataOffset = ReadBigEndian32(header + 12);

    const uint64_t metadataSize = m_Info.metadataSize;
    const uint64_t fileSize = m_Info.fileSize;
    const uint32_t version = m_Info.version;
    if (m_Info.metadataSize == 0xFFFFFFFFu || version == 1 || version > kCurrentSerializedFileVersion)
        return ReportDamagedHeader();
    if (base + fileSize > streamLength)
        return ReportCutShort(streamLength, base + fileSize);

    // These four values hide the two layouts from the parser. From version 9 the metadata follows
    // the header and object starts count from the data offset; before, the metadata ends the file
    // and object starts count from the file's start.
    uint64_t metadataPosition = 0; // relative to the base offset
    uint64_t metadataLength = 0;
    uint32_t dataOffset = 0;
    uint64_t dataEnd = 0;
    uint8_t swapped = 0;
    if (version >= 9)
    {
        // The metadata follows the header; it must lie inside the file like the data does.
        if (m_Info.dataOffset > fileSize || kSerializedFileHeaderSize + metadataSize > fileSize)
            return ReportDamagedHeader();
        swapped = header[16];
        metadataPosition = kSerializedFileHeaderSize;
        metadataLength = metadataSize;
        dataOffset = m_Info.dataOffset;
        dataEnd = fileSize;
    }
    else
    {
        // A size of zero must be refused here, since the length computed below subtracts one for
        // the byte-order flag and would wrap.
        if (metadataSize == 0 || metadataSize > fileSize)
            return ReportDamagedHeader();
        // With a file size of 1000 and a metadata size of 200, the flag byte is at 800, the
        // metadata runs from 801 for 199 bytes, and object data must end by 800.
        const uint64_t metadataStart = fileSize - metadataSize;
        ReadFileCache(*m_Reader, &swapped, size_t(base + metadataStart), 1);
        metadataPosition = metadataStart + 1;
        metadataLength = metadataSize - 1;
        dataOffset = 0;
        dataEnd = metadataStart;
    }
    // The flag may only be 0, little-endian metadata, or 1, big-endian; anything else means the
    // header was not read from where it should be.
    if (swapped > 1)
        return ReportDamagedHeader();
    m_Swapped = swapped;

    // The length is bounded by the stream, which is already in memory or on disk.
    uint8_t* metadata = static_cast<uint8_t*>(KYREL_MALLOC_NULL(kMemSerialization, size_t(metadataLength) + 1));
    if (metadata == nullptr)
        return false;
    ReadFileCache(*m_Reader, metadata, size_t(base + metadataPosition), size_t(metadataLength));
    bool result = swapped != 0 ? LoadMetadataSwapped(int(version), dataOffset, metadata, size_t(metadataLength), dataEnd)
                               : LoadMetadata(int(version), dataOffset, metadata, size_t(metadataLength), dataEnd);
    // The buffer can go at once, because the parser copies strings and numbers into the file's own
    // members and keeps no pointer into it.
    KYREL_FREE(kMemSerialization, metadata);

    // Follows any more specific message the parser has logged, such as a wrong build target, and
    // is the place where the failed metadata is counted as a load error.
    if (!result)
        ReportOpenFailure(FormatString("Failed to read file '%s' because it is corrupted.", GetPathName()));
    return result;
}

// Always returns false, so that LoadHeader can report and fail in one statement.
bool ObjectFile::ReportCutShort(uint64_t length, uint64_t needed) const
{
    ReportOpenFailure(FormatString("Failed to read file '%s' because it is cut short: %llu bytes where %llu are needed.", GetPathName(),
                                   static_cast<unsigned long long>(length), static_cast<unsigned long long>(needed)));
    return false;
}

bool ObjectFile::ReportDamagedHeader() const
{
    ReportOpenFailure(FormatString("Failed to read file '%s' because its header is damaged.", GetPathName()));
    return false;
}

// With reporting turned off a failed open neither logs nor counts as a load error; the caller
// learns of it from the return value alone.
void ObjectFile::ReportOpenFailure(const EngineString& message) const
{
    if (!m_ReportsOpenFailure)
        return;
    ErrorString(message);
    CountLoadError();
}

bool ObjectFile::LoadMetadata(int version, uint32_t dataOffset, const uint8_t* metadata, size_t length, uint64_t dataEnd)
{
    return LoadMetadataInByteOrder(false, version, dataOffset, metadata, length, dataEnd);
}

bool ObjectFile::LoadMetadataSwapped(int version, uint32_t dataOffset, const uint8_t* metadata, size_t length, uint64_t dataEnd)
{
    return LoadMetadataInByteOrder(true, version, dataOffset, metadata, length, dataEnd);
}

// The fields have no tags, so each must be read in exactly this order and only for the versions
// that contain it; one read too many or too few shifts everything after it. Entries and references
// are appended as they are parsed, so a false return can leave part of them in the lists.
bool ObjectFile::LoadMetadataInByteOrder(bool swapped, int version, uint32_t dataOffset, const uint8_t* metadata, size_t length,
                                         uint64_t dataEnd)
{
    MetadataCursor cursor(metadata, length, swapped);
    m_Info.version = uint32_t(version);

    if (version >= 7 && !cursor.ReadString(&m_Info.versionString))
        return false;
    if (version >= 8)
    {
        if (!cursor.ReadU32(m_Info.buildTarget))
            return false;
        if (m_Info.buildTarget != kSerializedFileBuildTarget)
        {
            if (m_ReportsOpenFailure)
                ErrorString(FormatString("The file can not be loaded because it was created for another build target that is not compatible with this platform.\n"
                                         "Please make sure to build asset bundles using the build target platform that it is used by.\n"
                                         "File's Build target is: %d\n",
                                         int(m_Info.buildTarget)));
            return false;
        }
    }

    if (!cursor.ReadU32(m_Info.typeCount))
        return false;
    if (m_Info.typeCount != 0)
        ErrorString("Serialized file contains typetrees but the target can't use them. Will ignore typetrees.");

    uint32_t wide = 0;
    if (version >= 7 && !cursor.ReadU32(wide))
        return false;
    m_Info.widePathIDs = wide != 0;

    uint32_t objectCountWord = 0;
    if (!cursor.ReadU32(objectCountWord))
        return false;
    // Every record must fit in the bytes left before room is reserved for them.
    const int32_t objectCount = int32_t(objectCountWord);
    const size_t recordSize = m_Info.widePathIDs ? kWideObjectRecordSize : kObjectRecordSize;
    // Dividing the bytes left avoids a product that could overflow: with 100 bytes and 20-byte
    // records, 5 objects pass and 6 fail. This keeps a damaged count from reserving a huge amount
    // of memory.
    if (objectCount < 0 || uint64_t(objectCount) > cursor.BytesLeft() / recordSize)
        return false;
    m_Entries.reserve(m_Entries.size() + size_t(objectCount));

    for (int32_t i = 0; i < objectCount; ++i)
    {
        ObjectFileEntry entry;
        uint32_t byteStart = 0;
        uint16_t classID = 0;
        if (!cursor.ReadPathID(m_Info.widePathIDs, entry.pathID) || !cursor.ReadU32(byteStart) || !cursor.ReadU32(entry.byteSize) ||
            !cursor.ReadU32(entry.typeID) || !cursor.ReadU16(classID) || !cursor.ReadU16(entry.destroyed))
            return false;
        // Summed in 64 bits so that large values cannot wrap. With a data offset of 4096, a start
        // of 100 and a size of 50, the object ends at 4246, which must not exceed the data's end.
        const uint64_t absoluteStart = uint64_t(dataOffset) + byteStart;
        if (absoluteStart > uint64_t(INT32_MAX) || entry.byteSize > uint32_t(INT32_MAX) || absoluteStart + entry.byteSize > dataEnd)
            return false;
        entry.start = uint32_t(absoluteStart);
        if (entry.typeID == kRemovedClassID)
            entry.typeID = kReplacementClassID;
        if (classID == kRemovedClassID)
            classID = kReplacementClassID;
        entry.classID = int16_t(classID);
        // Entries keep the file's order and are not sorted here; FindEntry relies on the file
        // listing its path IDs in ascending order.
        m_Entries.push_back(entry);
    }

    // Formats before 7 record no engine version, so there is nothing to check: their objects
    // are read like any other file's.
    if (version >= 7 && m_Info.typeCount == 0 && !m_Entries.empty() && (m_Options & kBuiltinResourceFileOption) == 0 &&
        !IsAcceptedVersionString(m_Info.versionString))
    {
        if (m_ReportsOpenFailure)
            ErrorString(FormatString("Invalid serialized file version. File: \"%s\". Expected version: " KYREL_SERIALIZED_FILE_ENGINE_VERSION
                                     ". Actual version: %s.",
                                     GetPathName(), m_Info.versionString.c_str()));
        return false;
    }

    uint32_t referenceCountWord = 0;
    if (!cursor.ReadU32(referenceCountWord))
        return false;
    // From version 5 each reference holds 20 bytes of words; before, a reference is a path,
    // at least its zero byte (the last may end with the block).
    const uint64_t referenceCount = referenceCountWord;
    const uint64_t bytesLeft = cursor.BytesLeft();
    // With 60 bytes left, at most 3 references fit from version 5 on. Before that, 3 bytes allow
    // 4: three zero bytes are three empty paths, and a fourth empty one may start at the end of
    // the block.
    if (version >= 5 ? referenceCount > bytesLeft / kReferenceWordsSize : referenceCount > bytesLeft + 1)
        return false;
    const size_t firstReference = m_References.size();
    m_References.resize(firstReference + size_t(referenceCount));

    int unsafePaths = 0;
    EngineString firstUnsafePath;
    for (size_t i = firstReference; i < m_References.size(); ++i)
    {
        FileReference& reference = m_References[i];
        // From version 6 a string comes before the GUID; it is not used but must be consumed to
        // reach the next field.
        if (version >= 6 && !cursor.ReadString(nullptr))
            return false;
        if (version >= 5)
        {
            uint32_t type = 0;
            if (!cursor.ReadU32(reference.guid.data[0]) || !cursor.ReadU32(reference.guid.data[1]) ||
                !cursor.ReadU32(reference.guid.data[2]) || !cursor.ReadU32(reference.guid.data[3]) || !cursor.ReadU32(type))
                return false;
            reference.type = int32_t(type);
        }
        if (!cursor.ReadString(&reference.path))
            return false;
        // A file may only lead to other files of the data folder; a path that leaves it is
        // kept empty, so references through it resolve to nothing.
        if (!IsSafeExternalReferencePath(reference.path))
        {
            // Only the first refused path is remembered, for the single message after the loop,
            // and it must be copied before the clear below.
            if (unsafePaths++ == 0)
                firstUnsafePath = reference.path;
            // The reference itself stays in the list, so the positions of those after it do not
            // shift.
            reference.path.clear();
        }
    }
    if (unsafePaths != 0)
        ErrorString(FormatString("The file '%s' refers to %d file(s) outside the data folder (first: '%s'). These references are ignored.",
                                 GetPathName(), unsafePaths, firstUnsafePath.c_str()));

    // The result is ignored, so metadata that lacks this last string still loads.
    if (version >= 5)
        cursor.ReadString(nullptr);
    return true;
}

const ObjectFileEntry* ObjectFile::FindEntry(int32_t pathID) const
{
    // Path IDs are usually dense (1, 2, 3, ...): the entry is then at its offset from the
    // first one, which the comparison confirms; anything else is searched.
    if (!m_Entries.empty())
    {
        // With a first ID of 1, path ID 5 gives index 4. An ID below the first gives a negative
        // difference that turns into a huge unsigned index and fails the size check.
        const uint64_t index = uint64_t(int64_t(pathID) - int64_t(m_Entries.front().pathID));
        if (index < m_Entries.size() && m_Entries[size_t(index)].pathID == pathID)
            return &m_Entries[size_t(index)];
    }
    auto it = std::lower_bound(m_Entries.begin(), m_Entries.end(), pathID, EntryPathLess);
    if (it == m_Entries.end() || it->pathID != pathID)
        return nullptr;
    // Points into the entry vector, so it holds only until that vector changes, as when
    // MarkDestroyed inserts.
    return &*it;
}

// The object argument works both ways: null asks for a new object, while an existing one is filled
// again from the file. A missing or destroyed entry leaves it untouched, so a caller that passed
// null finds null.
void ObjectFile::LoadObject(int32_t pathID, int instanceID, ObjectCreationMode creationMode, bool persistent, Object*& object)
{
    const ObjectFileEntry* entry = FindEntry(pathID);
    if (entry == nullptr || entry->destroyed != 0)
        return;

    if (object == nullptr)
    {
        // Written straight to the caller's variable, so the object is visible there before its
        // fields are read.
        object = CreateObjectByClassId(entry->classID, instanceID, kMemBaseObject, creationMode);
        if (object == nullptr)
        {
            ErrorString(FormatString("Could not produce class with ID %d", int(entry->classID)));
            CountLoadError();
            return;
        }
    }
    object->SetIsPersistent(persistent);

    // A swapped file's objects are created but never read: the field lists read native order.
    if (m_Swapped == 0 && m_Reader != nullptr)
    {
        uint32_t flags = m_Options | kTransferFileReferences;
        if (creationMode == kCreateObjectFromNonMainThread)
            flags |= kTransferOnLoadingThread;
        // The entry's start counts from the beginning of this serialized file, which may itself
        // lie further inside the reader's stream.
        const size_t position = size_t(m_BaseOffset) + entry->start;

        BinaryReadTransfer transfer(flags);
        CachedReader& reader = transfer.GetCachedReader();
        reader.InitRead(*m_Reader, position, entry->byteSize);
        // Field alignment counts from the file's start, wherever it lies in the blocks.
        reader.SetStreamStart(m_BaseOffset);
        reader.InitResourceImages(m_ResourceImages);
        object->ReadObject(transfer);
        const size_t end = reader.End();

        // Compares what the object consumed with the size the entry records; reading too little
        // and too much are both reported. For example, 48 bytes read of 52 means the class's field
        // list and the file disagree. The object is kept with whatever was read.
        const int bytesRead = int(uint32_t(end - position));
        if (bytesRead != int(entry->byteSize))
        {
            if (entry->classID == kClassID_TalvexBehaviour)
                ErrorString(FormatString("A script behaviour has a different serialization layout when loading. (Read %d bytes but expected %d bytes)\n"
                                         "Did you #ifdef KYREL_EDITOR a section of your serialized properties in any of your scripts?",
                                         bytesRead, int(entry->byteSize)));
            else
                ErrorString(FormatString("Mismatched serialization in the builtin class '%s'. (Read %d bytes but expected %d bytes)",
                                         ClassNameForId(entry->classID).c_str(), bytesRead, int(entry->byteSize)));
            CountLoadError();
        }
    }

    // Stands outside the reading block, so objects of a swapped file, which are only created, get
    // the flags too.
    if ((m_Options & kBuiltinResourceFileOption) != 0)
        object->SetHideFlags(kBuiltinHideFlags);
}

bool ObjectFile::IsAvailable(int32_t pathID) const
{
    const ObjectFileEntry* entry = FindEntry(pathID);
    return entry != nullptr && entry->destroyed == 0;
}

// Returns -1 for an unknown path ID. A destroyed entry still reports its class, so use IsAvailable
// to learn whether the object can be loaded.
int ObjectFile::GetClassID(int32_t pathID) const
{
    const ObjectFileEntry* entry = FindEntry(pathID);
    if (entry == nullptr)
        return -1;
    return entry->classID;
}

void ObjectFile::GetAllPathIDs(std::vector<int32_t>& out) const
{
    out.reserve(out.size() + m_Entries.size());
    for (const ObjectFileEntry& entry : m_Entries)
    {
        if (entry.destroyed != 0)
            continue;
        // Classes without a factory are left out, so a caller loading the complete file does not
        // ask for objects that cannot be created. The IDs are appended; what the vector already
        // holds stays.
        const ClassRecord* record = ClassRecordForId(entry.classID);
        if (record != nullptr && record->factory != nullptr)
            out.push_back(entry.pathID);
    }
}

int32_t ObjectFile::GetHighestPathID() const
{
    // The last entry has the highest ID because of the ascending order. Destroyed entries count
    // too, and an empty file gives 0.
    return m_Entries.empty() ? 0 : m_Entries.back().pathID;
}

bool ObjectFile::MarkDestroyed(int32_t pathID)
{
    // Searches for a position instead of using FindEntry, because a missing ID needs the place
    // where it belongs.
    auto it = std::lower_bound(m_Entries.begin(), m_Entries.end(), pathID, EntryPathLess);
    if (it != m_Entries.end() && it->pathID == pathID)
    {
        it->destroyed = 1;
        return true;
    }
    // An unknown ID gets an empty entry already marked destroyed, so loading it later does
    // nothing. It goes in at its sorted place: marking 3 in 1, 2, 4 gives 1, 2, 3, 4. The return
    // value tells whether the entry existed before.
    ObjectFileEntry entry = {pathID, 0, 0, 0, 0, 1};
    m_Entries.insert(it, entry);
    return false;
}

void ObjectFile::AddExternalReference(const FileReference& reference)
{
    // Added at the end, so the positions of the references read from the file do not change.
    m_References.push_back(reference);
}
