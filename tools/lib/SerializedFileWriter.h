#pragma once
// Writes serialized files in the layout the engine's ObjectFile reads: the current format
// (version 9: header, metadata, then the object data) and the older ones (0 and 2 to 8:
// header, object data, metadata at the end), little- or big-endian metadata, 4- or 8-byte
// path IDs, external references and the side files of resource images.
//
// Objects are written through their own field lists (WriteObject on a BinaryWriteTransfer);
// fixtures can hand in an object's bytes directly and bend records and counts to make
// damaged files.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
#include "Runtime/Serialize/ResourceImage.h"
#include "Runtime/Utilities/GUID.h"

class Object;

// One object of the file being written.
struct SerializedFileObject
{
    int64_t pathID = 0;
    int32_t classID = 0;
    uint32_t typeID = 0; // the class ID unless changed
    uint16_t destroyed = 0;
    std::vector<uint8_t> bytes;
    // For damaged-file fixtures: the record states this start (relative to the data offset)
    // and size instead of where the bytes really lie.
    bool overrideRecordRange = false;
    uint32_t recordByteStart = 0;
    uint32_t recordByteSize = 0;
};

struct SerializedFileExternalReference
{
    std::string path;
    GUID guid;
    int32_t type = 0;
};

class SerializedFileWriter
{
public:
    enum
    {
        // Object bytes start on multiples of this (stream alignment counts from the file's start).
        kObjectAlignment = 8,
        // The data area of a version-9 file starts on a multiple of this.
        kDataAlignment = 16,
        // Header of the older formats; their object data follows it.
        kOldHeaderSize = 16,
    };

    SerializedFileWriter();

    // 0 or 2 to 9 (default 9). Other values are written as asked, for fixtures.
    void SetFormatVersion(uint32_t version) { m_Version = version; }
    void SetBigEndianMetadata(bool bigEndian) { m_BigEndian = bigEndian; }
    // 8-byte path IDs (version 7 and later).
    void SetWidePathIDs(bool wide) { m_WidePathIDs = wide; }
    // Default "4.6.7r1".
    void SetVersionString(std::string_view version) { m_VersionString = version; }
    // Default 9.
    void SetBuildTarget(uint32_t buildTarget) { m_BuildTarget = buildTarget; }
    // Only the count word is written (the engine reads no type trees).
    void SetTypeCount(uint32_t typeCount) { m_TypeCount = typeCount; }
    // Flags of the transfers that write objects; default file references | 0x100, the
    // flags the reader uses.
    void SetTransferFlags(uint32_t flags) { m_TransferFlags = flags; }

    // Writes the object through its field list. The returned record stays valid until the
    // next object is added.
    SerializedFileObject& AddObject(int64_t pathID, Object& object);
    // The object's bytes as given.
    SerializedFileObject& AddRawObject(int64_t pathID, int classID, const void* bytes, size_t size);
    size_t GetObjectCount() const { return m_Objects.size(); }

    void AddExternalReference(std::string_view path, const GUID& guid = GUID(), int32_t type = 0);

    // Appends bytes to a side file (kResourceImageG, kResourceImageDefault or
    // kResourceImageStreamed) and returns their offset in it.
    uint32_t AddResourceData(int image, const void* bytes, size_t size);
    const std::vector<uint8_t>& GetResourceData(int image) const { return m_ResourceData[image]; }

    // For damaged-file fixtures: the count words written in place of the real counts.
    void SetObjectCountOverride(uint32_t count);
    void SetReferenceCountOverride(uint32_t count);

    // The whole file. Objects are laid out and recorded in ascending path ID order.
    std::vector<uint8_t> WriteToMemory() const;
    // The file and, for every image that has data, its side file (path + ".resG" and so on).
    // Failures are reported through the log.
    bool WriteToFile(std::string_view path) const;

private:
    std::vector<uint8_t> BuildMetadata(const std::vector<const SerializedFileObject*>& objects,
                                       const std::vector<uint32_t>& byteStarts) const;
    void PutU32(std::vector<uint8_t>& out, uint32_t value) const;
    void PutU16(std::vector<uint8_t>& out, uint16_t value) const;
    void PutPathID(std::vector<uint8_t>& out, int64_t pathID) const;
    bool HasWidePathIDs() const { return m_WidePathIDs && m_Version >= 7; }

    uint32_t m_Version;
    bool m_BigEndian;
    bool m_WidePathIDs;
    std::string m_VersionString;
    uint32_t m_BuildTarget;
    uint32_t m_TypeCount;
    uint32_t m_TransferFlags;
    std::vector<SerializedFileObject> m_Objects;
    std::vector<SerializedFileExternalReference> m_References;
    std::vector<uint8_t> m_ResourceData[kResourceImageCount];
    bool m_OverrideObjectCount;
    uint32_t m_ObjectCountOverride;
    bool m_OverrideReferenceCount;
    uint32_t m_ReferenceCountOverride;
};

// An object's bytes as its field list writes them (a stream that starts at offset 0).
std::vector<uint8_t> WriteObjectBytes(Object& object, uint32_t transferFlags);
