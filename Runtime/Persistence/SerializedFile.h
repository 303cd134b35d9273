#pragma once
// One serialized file opened for reading. A serialized file is a 20-byte big-endian header,
// a metadata block (the object table and the other files the objects refer to) and the
// bytes of each object. ObjectFile checks the header and reads the metadata once, when it is
// opened; afterwards the persistent manager asks it to create single objects by path ID and
// fill them from their bytes through a CachedReader and the object's read transfer.
//
// Anything read from the file is untrusted: counts are bounded by the bytes that could hold
// them, byte ranges are checked in 64-bit arithmetic, and reference paths that would lead
// outside the data folder are dropped.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Serialize/ResourceImage.h"
#include "Runtime/Utilities/GUID.h"

class Object;
class CacheReaderBase;

enum
{
    kSerializedFileHeaderSize = 20,
    // The newest format; 0 and 2 to 8 are read too (metadata at the end of the file).
    kCurrentSerializedFileVersion = 9,
    // The build target this player reads.
    kSerializedFileBuildTarget = 9,
    // Block size of streams opened from memory.
    kSerializedFileMemoryBlockSize = 102400,
};

// The engine version a file must have been written by (unless its version text carries a
// line feed followed by "1").
#define KYREL_SERIALIZED_FILE_ENGINE_VERSION "4.6.7r1"

// Open options of an ObjectFile; they reach the object transfers through the transfer flags.
enum SerializedFileOptions : uint32_t
{
    kSerializedFileReadOption = 0x100,       // added to every open
    kBuiltinResourceFileOption = 0x1000000,  // no version check; objects get hide flags 15
};

// One record of the object table.
struct ObjectFileEntry
{
    int32_t pathID;
    uint32_t start;     // data offset + byte start: the bytes lie at base offset + start
    uint32_t byteSize;
    uint32_t typeID;
    int16_t classID;
    uint16_t destroyed; // non-zero: the object is no longer available
};

// A file that objects of this file refer to. Local file ID n (from 1) of a reference in the
// object data is the n-th of these.
struct FileReference
{
    EngineString path;
    int32_t type = 0;
    GUID guid;
};

// The external references of one file, in blocks of 1024 so that growing the list never
// moves a reference.
class FileReferenceList
{
public:
    enum { kBlockSize = 1024 };

    FileReferenceList() : m_Size(0) {}
    ~FileReferenceList();
    FileReferenceList(const FileReferenceList&) = delete;
    FileReferenceList& operator=(const FileReferenceList&) = delete;

    size_t size() const { return m_Size; }
    FileReference& operator[](size_t index) { return m_Blocks[index / kBlockSize][index % kBlockSize]; }
    const FileReference& operator[](size_t index) const { return m_Blocks[index / kBlockSize][index % kBlockSize]; }
    void push_back(const FileReference& reference);
    // New references start with an empty path, type 0 and a zero GUID.
    void resize(size_t size);
    void clear();

private:
    std::vector<FileReference*, STLAllocator<FileReference*, kMemSerialization>> m_Blocks;
    size_t m_Size;
};

// What the header and the metadata said, kept for inspection (the dump tool).
struct SerializedFileInfo
{
    uint32_t metadataSize = 0;
    uint32_t fileSize = 0;
    uint32_t version = 0;
    uint32_t dataOffset = 0;
    EngineString versionString;
    uint32_t buildTarget = 0;
    uint32_t typeCount = 0;
    bool widePathIDs = false;
};

class ObjectFile
{
public:
    ObjectFile();
    // Releases the reader, the references, the table and the resource images.
    ~ObjectFile();
    ObjectFile(const ObjectFile&) = delete;
    ObjectFile& operator=(const ObjectFile&) = delete;

    // Whether an open that fails says why (default): a file that failed to open is tried
    // again on the next request, which need not say it again.
    void SetReportsOpenFailure(bool reports) { m_ReportsOpenFailure = reports; }

    // Opens a file on disk through a FileCacherRead (blockCount blocks of blockSize bytes).
    // The file takes the resource images (any may be null). The caller destroys an
    // ObjectFile whose open failed.
    bool InitializeRead(std::string_view path, ResourceImage* const* resourceImages, size_t blockSize, int blockCount,
                        uint32_t options, uint32_t baseOffset);
    // Opens a stream held in memory as consecutive blocks of kSerializedFileMemoryBlockSize
    // bytes (the last may be shorter); the caller keeps the blocks alive.
    bool InitializeReadFromMemory(uint8_t* const* blocks, size_t length, uint32_t baseOffset, uint32_t options);

    // Checks the header and reads the metadata.
    bool LoadHeader();
    // Report a header check that failed (an error naming the file, counted as a load error)
    // and answer false.
    bool ReportCutShort(uint64_t length, uint64_t needed) const;
    bool ReportDamagedHeader() const;
    void ReportOpenFailure(const EngineString& message) const;
    // Read the metadata block in little-endian and big-endian words. dataEnd is the end of
    // the data area, relative to the base offset.
    bool LoadMetadata(int version, uint32_t dataOffset, const uint8_t* metadata, size_t length, uint64_t dataEnd);
    bool LoadMetadataSwapped(int version, uint32_t dataOffset, const uint8_t* metadata, size_t length, uint64_t dataEnd);

    // Reads the object with the path ID. When object holds an object, that one is read again
    // in place; when it is null, a new object is created (instanceID, creationMode) and
    // stored in it. A missing or destroyed entry does nothing.
    void LoadObject(int32_t pathID, int instanceID, ObjectCreationMode creationMode, bool persistent, Object*& object);

    bool IsAvailable(int32_t pathID) const;
    // The entry's ClassID; -1 for a path ID that is not in the table.
    int GetClassID(int32_t pathID) const;
    // Appends, in table order, the path ID of every entry that is not destroyed and whose
    // class is registered with a factory.
    void GetAllPathIDs(std::vector<int32_t>& out) const;
    // 0 for an empty table.
    int32_t GetHighestPathID() const;
    // True when the entry existed; otherwise a destroyed entry is inserted and false returned.
    bool MarkDestroyed(int32_t pathID);

    void AddExternalReference(const FileReference& reference);
    size_t GetExternalReferenceCount() const { return m_References.size(); }
    const FileReference& GetExternalReference(size_t index) const { return m_References[index]; }

    const std::vector<ObjectFileEntry, STLAllocator<ObjectFileEntry, kMemSerialization>>& GetEntries() const { return m_Entries; }
    const ObjectFileEntry* FindEntry(int32_t pathID) const;
    const SerializedFileInfo& GetInfo() const { return m_Info; }
    bool IsSwapped() const { return m_Swapped != 0; }
    bool IsFromMemory() const { return m_FromMemory != 0; }
    uint32_t GetOptions() const { return m_Options; }
    uint32_t GetBaseOffset() const { return m_BaseOffset; }
    CacheReaderBase* GetReader() const { return m_Reader; }
    ResourceImage* GetResourceImage(int index) const { return m_ResourceImages[index]; }

private:
    bool LoadMetadataInByteOrder(bool swapped, int version, uint32_t dataOffset, const uint8_t* metadata, size_t length,
                                 uint64_t dataEnd);
    const char* GetPathName() const;

    uint32_t m_BaseOffset;
    std::vector<ObjectFileEntry, STLAllocator<ObjectFileEntry, kMemSerialization>> m_Entries;
    uint8_t m_Swapped;
    uint8_t m_FromMemory;
    uint32_t m_Options;
    bool m_ReportsOpenFailure = true;
    FileReferenceList m_References;
    CacheReaderBase* m_Reader;
    ResourceImage* m_ResourceImages[kResourceImageCount];
    SerializedFileInfo m_Info;
};

// Side files. For a serialized file at path P the images are "P.resG" (0), "P.res" (1) and
// "P.resS" (2, streamed). Null when the side file does not exist. Images 0 and 1 are read
// whole (label Resource); the streamed image keeps only its path.
ResourceImage* CreateResourceImage(std::string_view path, bool streamed);
void DestroyResourceImage(ResourceImage* image);
// The side-file extension of an image slot ("resG", "res", "resS").
const char* GetResourceImageExtension(int index);

// Whether a reference path read from a file may be followed: a relative path that stays
// inside the data folder (no leading "/", no drive or share prefix, no ".." component), or a
// stream loaded from memory under that name. Built-in resource names are relative names.
bool IsSafeExternalReferencePath(std::string_view path);
// The persistent manager installs the test for loaded stream names (null: none are loaded).
typedef bool (*LoadedStreamNameQuery)(const char* path);
void SetLoadedStreamNameQuery(LoadedStreamNameQuery query);
