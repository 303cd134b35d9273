/*
 * Collects objects, external references and resource bytes in memory, then lays them out as one
 * serialized file. Adding an object turns it into bytes at once, with the transfer flags set at
 * that moment, while version, byte order and path ID width are read only when the file is built.
 * WriteToMemory sorts the objects, assigns their starts, has BuildMetadata describe them, then
 * joins the parts and fills in the header. WriteToFile saves that result and the side files.
 */
#include "tools/lib/SerializedFileWriter.h"
#include <algorithm>
#include <cstring>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Serialize/BinaryWriteTransfer.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/SerializationFlags.h"
#include "Runtime/Persistence/SerializedFile.h"
#include "Runtime/Strings/StringUtility.h"

namespace
{
// Rounds up by integer division, so the alignment need not be a power of two but must not be zero.
// With alignment 8, 13 becomes 20 / 8 * 8 = 16, and 16 stays 16.
uint64_t AlignUp(uint64_t value, uint64_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

// Shifts give the same bytes on any host: 0x01020304 is stored as 01 02 03 04. The file header's
// words go through here whatever byte order the metadata uses.
void PutBigEndian32(uint8_t* out, uint32_t value)
{
    out[0] = uint8_t(value >> 24);
    out[1] = uint8_t(value >> 16);
    out[2] = uint8_t(value >> 8);
    out[3] = uint8_t(value);
}

// The closing zero is the only mark of the text's end, as no length is written. An empty text
// still takes one byte.
void PutString(std::vector<uint8_t>& out, std::string_view text)
{
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

bool PathIDLess(const SerializedFileObject* a, const SerializedFileObject* b)
{
    return a->pathID < b->pathID;
}
} // namespace

// Runs the object's own WriteObject into a temporary buffer. The buffer is copied out only after
// CompleteWriting has ended the cached write.
std::vector<uint8_t> WriteObjectBytes(Object& object, uint32_t transferFlags)
{
    DynamicArray<uint8_t> buffer(kMemSerialization);
    MemoryCacherWrite cacher(buffer);
    BinaryWriteTransfer transfer(transferFlags);
    transfer.GetCachedWriter().InitWrite(cacher);
    object.WriteObject(transfer);
    transfer.GetCachedWriter().CompleteWriting();
    return std::vector<uint8_t>(buffer.begin(), buffer.end());
}

SerializedFileWriter::SerializedFileWriter()
    : m_Version(kCurrentSerializedFileVersion)
    , m_BigEndian(false)
    , m_WidePathIDs(false)
    , m_VersionString(KYREL_SERIALIZED_FILE_ENGINE_VERSION)
    , m_BuildTarget(kSerializedFileBuildTarget)
    , m_TypeCount(0)
    , m_TransferFlags(uint32_t(kTransferFileReferences) | uint32_t(kSerializedFileReadOption))
    , m_OverrideObjectCount(false)
    , m_ObjectCountOverride(0)
    , m_OverrideReferenceCount(false)
    , m_ReferenceCountOverride(0)
{
}

// The bytes are a snapshot: later changes to the object or to the transfer flags don't reach this
// record. Adding another object may move the vector's storage, which is why the returned reference
// is short-lived.
SerializedFileObject& SerializedFileWriter::AddObject(int64_t pathID, Object& object)
{
    SerializedFileObject& record = m_Objects.emplace_back();
    record.pathID = pathID;
    record.classID = object.GetClassID();
    record.typeID = uint32_t(record.classID);
    record.bytes = WriteObjectBytes(object, m_TransferFlags);
    return record;
}

SerializedFileObject& SerializedFileWriter::AddRawObject(int64_t pathID, int classID, const void* bytes, size_t size)
{
    SerializedFileObject& record = m_Objects.emplace_back();
    record.pathID = pathID;
    record.classID = classID;
    record.typeID = uint32_t(classID);
    // With size 0 the pointer is never touched, so null is fine for an empty object.
    if (size != 0)
        record.bytes.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
    return record;
}

void SerializedFileWriter::AddExternalReference(std::string_view path, const GUID& guid, int32_t type)
{
    SerializedFileExternalReference& reference = m_References.emplace_back();
    reference.path = path;
    reference.guid = guid;
    reference.type = type;
}

// The offset is the size before the append, and no padding goes between blocks: after a first
// block of 10 bytes at 0, the next one gets 10. The image number indexes the array unchecked, so
// it must be below kResourceImageCount.
uint32_t SerializedFileWriter::AddResourceData(int image, const void* bytes, size_t size)
{
    std::vector<uint8_t>& data = m_ResourceData[image];
    const uint32_t offset = uint32_t(data.size());
    if (size != 0)
        data.insert(data.end(), static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
    return offset;
}

// A separate flag marks the override, so that zero can be forced as a count too. Only the count
// word changes; the real records are still written.
void SerializedFileWriter::SetObjectCountOverride(uint32_t count)
{
    m_OverrideObjectCount = true;
    m_ObjectCountOverride = count;
}

void SerializedFileWriter::SetReferenceCountOverride(uint32_t count)
{
    m_OverrideReferenceCount = true;
    m_ReferenceCountOverride = count;
}

void SerializedFileWriter::PutU32(std::vector<uint8_t>& out, uint32_t value) const
{
    uint8_t bytes[4];
    if (m_BigEndian)
        PutBigEndian32(bytes, value);
    else
        memcpy(bytes, &value, 4); // this platform is little-endian
    out.insert(out.end(), bytes, bytes + 4);
}

void SerializedFileWriter::PutU16(std::vector<uint8_t>& out, uint16_t value) const
{
    if (m_BigEndian)
    {
        out.push_back(uint8_t(value >> 8));
        out.push_back(uint8_t(value));
    }
    else
    {
        out.push_back(uint8_t(value));
        out.push_back(uint8_t(value >> 8));
    }
}

// Narrow IDs keep just the low 32 bits, so -1 is written as FFFFFFFF. A wide 0x100000002 gives the
// words 2, 1 in little-endian and 1, 2 in big-endian.
void SerializedFileWriter::PutPathID(std::vector<uint8_t>& out, int64_t pathID) const
{
    const uint64_t value = uint64_t(pathID);
    if (!HasWidePathIDs())
    {
        PutU32(out, uint32_t(value));
        return;
    }
    // A 64-bit number in the metadata's byte order: the low word comes first in little-endian.
    if (m_BigEndian)
    {
        PutU32(out, uint32_t(value >> 32));
        PutU32(out, uint32_t(value));
    }
    else
    {
        PutU32(out, uint32_t(value));
        PutU32(out, uint32_t(value >> 32));
    }
}

// byteStarts runs parallel to objects, so both must have the same order and length. The version
// checks add fields step by step, and their order is the format itself: moving one shifts
// everything a reader finds after it.
std::vector<uint8_t> SerializedFileWriter::BuildMetadata(const std::vector<const SerializedFileObject*>& objects,
                                                         const std::vector<uint32_t>& byteStarts) const
{
    std::vector<uint8_t> out;
    if (m_Version >= 7)
        PutString(out, m_VersionString);
    if (m_Version >= 8)
        PutU32(out, m_BuildTarget);
    PutU32(out, m_TypeCount);
    if (m_Version >= 7)
        PutU32(out, HasWidePathIDs() ? 1 : 0);

    PutU32(out, m_OverrideObjectCount ? m_ObjectCountOverride : uint32_t(objects.size()));
    for (size_t i = 0; i < objects.size(); ++i)
    {
        const SerializedFileObject& object = *objects[i];
        PutPathID(out, object.pathID);
        // An overridden range changes only what the record says; the object's bytes stay where the
        // layout put them.
        PutU32(out, object.overrideRecordRange ? object.recordByteStart : byteStarts[i]);
        PutU32(out, object.overrideRecordRange ? object.recordByteSize : uint32_t(object.bytes.size()));
        PutU32(out, object.typeID);
        PutU16(out, uint16_t(object.classID));
        PutU16(out, object.destroyed);
    }

    PutU32(out, m_OverrideReferenceCount ? m_ReferenceCountOverride : uint32_t(m_References.size()));
    for (const SerializedFileExternalReference& reference : m_References)
    {
        if (m_Version >= 6)
            PutString(out, ""); // a text the engine reads and drops
        if (m_Version >= 5)
        {
            for (uint32_t word : reference.guid.data)
                PutU32(out, word);
            PutU32(out, uint32_t(reference.type));
        }
        PutString(out, reference.path);
    }
    if (m_Version >= 5)
        PutString(out, ""); // the trailing text the engine reads and drops
    return out;
}

std::vector<uint8_t> SerializedFileWriter::WriteToMemory() const
{
    std::vector<const SerializedFileObject*> objects;
    objects.reserve(m_Objects.size());
    for (const SerializedFileObject& object : m_Objects)
        objects.push_back(&object);
    // Sorting pointers leaves m_Objects as it was, which this const method needs. The stable sort
    // keeps objects with equal path IDs in the order they were added.
    std::stable_sort(objects.begin(), objects.end(), PathIDLess);

    // Object bytes relative to the start of the data area; in the older formats the data
    // area starts at the file's start, after the header.
    const bool current = m_Version >= 9;
    // Old layouts count starts from the file's start, so they begin past the 16 header bytes.
    // Objects of 5 and 12 bytes start at 0 and 8 in version 9, ending at 20, but at 16 and 24 in
    // older versions, ending at 36.
    uint64_t dataSize = current ? 0 : kOldHeaderSize;
    std::vector<uint32_t> byteStarts;
    byteStarts.reserve(objects.size());
    for (const SerializedFileObject* object : objects)
    {
        dataSize = AlignUp(dataSize, kObjectAlignment);
        byteStarts.push_back(uint32_t(dataSize));
        dataSize += object->bytes.size();
    }

    // The metadata holds starts relative to the data area, so it can be built before its own size
    // decides where that area begins.
    const std::vector<uint8_t> metadata = BuildMetadata(objects, byteStarts);
    const uint8_t endianness = m_BigEndian ? 1 : 0;
    std::vector<uint8_t> file;
    uint32_t metadataSize = 0;
    uint32_t dataOffset = 0;
    if (current)
    {
        metadataSize = uint32_t(metadata.size());
        // Header and metadata of 100 bytes together would put the data at 112. As 16 is a multiple
        // of 8, objects aligned within the data area are also aligned within the file.
        dataOffset = uint32_t(AlignUp(kSerializedFileHeaderSize + metadata.size(), kDataAlignment));
        // The zero fill also supplies the padding between objects and before the data area.
        file.resize(dataOffset + dataSize, 0);
        file[16] = endianness;
        std::copy(metadata.begin(), metadata.end(), file.begin() + kSerializedFileHeaderSize);
    }
    else
    {
        // The endianness byte opens the metadata block at the end of the file.
        metadataSize = uint32_t(metadata.size() + 1);
        file.resize(dataSize, 0);
        file.push_back(endianness);
        file.insert(file.end(), metadata.begin(), metadata.end());
    }
    // In old layouts dataOffset is still 0 and the starts already include the header, so one
    // formula serves both.
    for (size_t i = 0; i < objects.size(); ++i)
        std::copy(objects[i]->bytes.begin(), objects[i]->bytes.end(), file.begin() + dataOffset + byteStarts[i]);

    // The header comes last because it states the final file size. Its 16 bytes exist even without
    // objects, since both layouts reserve them.
    PutBigEndian32(&file[0], metadataSize);
    PutBigEndian32(&file[4], uint32_t(file.size()));
    PutBigEndian32(&file[8], m_Version);
    PutBigEndian32(&file[12], dataOffset);
    return file;
}

// The main file goes first. When a side file fails, the method stops there, and files written
// before it remain on disk.
bool SerializedFileWriter::WriteToFile(std::string_view path) const
{
    const std::vector<uint8_t> file = WriteToMemory();
    if (!WriteBytesToFile(file.data(), int(file.size()), path))
    {
        ErrorString(FormatString("Could not write serialized file '%.*s'", int(path.size()), path.data()));
        return false;
    }
    for (int image = 0; image < kResourceImageCount; ++image)
    {
        const std::vector<uint8_t>& data = m_ResourceData[image];
        // An image without data gets no side file; one left at that path by an earlier run is not
        // removed.
        if (data.empty())
            continue;
        const EngineString sidePath = AppendPathNameExtension(path, GetResourceImageExtension(image));
        if (!WriteBytesToFile(data.data(), int(data.size()), sidePath))
        {
            ErrorString(FormatString("Could not write resource image '%s'", sidePath.c_str()));
            return false;
        }
    }
    return true;
}
