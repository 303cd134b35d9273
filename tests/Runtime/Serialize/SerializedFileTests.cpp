/*
 * Tests reading serialized files by building them with SerializedFileWriter, opening them through
 * ObjectFile and comparing entries, loaded objects and log messages. Most tests take one path:
 * records are added to a writer, its bytes go into a MemoryStream, the stream opens an ObjectFile,
 * and the fixture's Load creates objects that TearDown releases. The damaged-file test changes the
 * writer's settings or the finished bytes in between. Expected messages are compared word for
 * word, so a ConsoleCapture has to exist before the step whose reports are checked. The record
 * class must be registered before any record is created, which the fixture does in SetUp.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Persistence/SerializedFile.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/TestClassIDs.h"
#include "tools/lib/SerializedFileWriter.h"

namespace sftest
{
// A record with each kind of field the stream format has: numbers, a flag run with
// alignment, a string and an array. It remembers the flags of its last read.
class SFRecord : public Object
{
    REGISTER_CLASS(SFRecord, Object, kTestClassID_SerializedFileRecord);
    DECLARE_OBJECT_SERIALIZE()
public:
    SFRecord(MemLabel label, ObjectCreationMode mode) : Object(label, mode) {}

    int32_t m_Number = 0;
    bool m_Flag = false;
    EngineString m_Text;
    EngineVector<float> m_Values;
    uint32_t m_LastReadFlags = 0;
};

template<class TransferFunction>
void SFRecord::Transfer(TransferFunction& transfer)
{
    // The base class's fields come first in the stream, ahead of the record's own.
    Super::Transfer(transfer);
    TRANSFER(m_Number);
    TRANSFER(m_Flag);
    // The flag takes a single byte, so padding is needed to put the text on a multiple of 4.
    transfer.Align();
    TRANSFER(m_Text);
    TRANSFER(m_Values);
    // Decided at compile time, so writing leaves the member alone. A record that was created but
    // not read keeps 0, which the big-endian tests rely on.
    if constexpr (TransferFunction::kIsReading)
        m_LastReadFlags = transfer.GetFlags();
}
IMPLEMENT_OBJECT_SERIALIZE(SFRecord)
IMPLEMENT_CLASS(SFRecord)

void EnsureClassesRegistered()
{
    // Each fixture's SetUp comes through here, but registration happens once per process. The
    // class has to be registered before BuildClassTables runs.
    static bool registered = false;
    if (!registered)
    {
        registered = true;
        SFRecord::RegisterClass();
        BuildClassTables();
    }
    // A fatal failure inside SetUp makes the test framework skip the test body, so no test runs
    // with an unregistered record class.
    ASSERT_EQ("SFRecord", std::string(ClassNameForId(SFRecord::kClassID).c_str()));
}

// A file opened from memory is reported under the name 'none'; the disk test expects its path in
// the same place.
const char* kCorrupted = "Failed to read file 'none' because it is corrupted.";
const char* kTypeTrees = "Serialized file contains typetrees but the target can't use them. Will ignore typetrees.";

// The message texts of the captured log entries, without their source-location trailer.
std::vector<std::string> Messages(const ConsoleCapture& capture)
{
    // When an entry has no trailer, find returns npos and substr keeps the whole text.
    std::vector<std::string> messages;
    for (const std::string& chunk : capture.Chunks())
        messages.push_back(chunk.substr(0, chunk.find("\n \n(Filename:")));
    return messages;
}

// Patches a header word, which is big-endian whatever the byte order of the metadata. The damage
// cases use offset 0 for the metadata size, 4 for the file size, 8 for the version and 12 for the
// data offset; byte 16 is the endianness. The value 20 is stored as 00 00 00 14. The vector must
// already hold the four bytes.
void PutBigEndian(std::vector<uint8_t>& bytes, size_t offset, uint32_t value)
{
    bytes[offset] = uint8_t(value >> 24);
    bytes[offset + 1] = uint8_t(value >> 16);
    bytes[offset + 2] = uint8_t(value >> 8);
    bytes[offset + 3] = uint8_t(value);
}

uint32_t GetBigEndian(const std::vector<uint8_t>& bytes, size_t offset)
{
    // Each byte is widened to unsigned before its shift; a byte of 0x80 or more shifted by 24 as a
    // plain int would run into the sign bit.
    return (uint32_t(bytes[offset]) << 24) | (uint32_t(bytes[offset + 1]) << 16) | (uint32_t(bytes[offset + 2]) << 8) | bytes[offset + 3];
}

// A serialized file held in memory the way the persistent manager hands streams over:
// consecutive blocks, the file at a base offset inside the stream.
class MemoryStream
{
public:
    // The bytes before the file are filled with 0xEE rather than zeros, so a read that forgets the
    // base offset meets values that stand out.
    explicit MemoryStream(std::vector<uint8_t> bytes, size_t baseOffset = 0) : m_Bytes(baseOffset, 0xEE)
    {
        // The block pointers are taken after this insert, because growing the vector may move its
        // storage.
        m_Bytes.insert(m_Bytes.end(), bytes.begin(), bytes.end());
        for (size_t start = 0; start < m_Bytes.size(); start += kSerializedFileMemoryBlockSize)
            m_Blocks.push_back(m_Bytes.data() + start);
        // Even an empty stream gets one table entry, so the table passed to Open is not empty.
        if (m_Blocks.empty())
            m_Blocks.push_back(m_Bytes.data());
    }
    // The size passed on is that of the whole stream, filler included, and baseOffset must repeat
    // the one given to the constructor. The tests declare the stream before the file, so the file
    // is destroyed first.
    bool Open(ObjectFile& file, uint32_t baseOffset = 0, uint32_t options = 0)
    {
        return file.InitializeReadFromMemory(m_Blocks.data(), m_Bytes.size(), baseOffset, options);
    }

private:
    std::vector<uint8_t> m_Bytes;
    std::vector<uint8_t*> m_Blocks;
};

SFRecord* NewRecord(int32_t number, const char* text, std::vector<float> values)
{
    // The record belongs to the caller, who frees it with DeleteObject. The cast relies on the
    // class ID naming SFRecord.
    SFRecord* record = static_cast<SFRecord*>(CreateObjectByClassId(SFRecord::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    record->m_Number = number;
    record->m_Flag = true;
    record->m_Text = text;
    record->m_Values.assign(values.begin(), values.end());
    return record;
}

// Bytes of a record written through its field list.
std::vector<uint8_t> RecordBytes(int32_t number, const char* text, std::vector<float> values)
{
    SFRecord* record = NewRecord(number, text, values);
    // The bytes are a copy, so the record can be deleted before they are returned.
    std::vector<uint8_t> bytes = WriteObjectBytes(*record, uint32_t(kTransferFileReferences) | uint32_t(kSerializedFileReadOption));
    DeleteObject(record);
    return bytes;
}

// Fixture that registers the record class and owns the objects its tests load. Records made with
// NewRecord are not in its list and are deleted by the tests themselves.
class SerializedFileTest : public testing::Test
{
protected:
    void SetUp() override { EnsureClassesRegistered(); }
    void TearDown() override
    {
        for (Object* object : m_Created)
        {
            // Objects loaded for the main thread can be found by their ID and go through
            // DeleteObject. Those created in loading-thread mode are not registered and need the
            // other call. Comparing the pointer as well makes sure that the object found under the
            // ID is this one.
            if (object->GetInstanceID() != 0 && FindObjectById(object->GetInstanceID()) == object)
                DeleteObject(object);
            else
                DestroyUnregisteredObject(object);
        }
    }
    // Loads the path ID as a new object (a file-style identifier) and keeps it for clean-up.
    Object* Load(ObjectFile& file, int32_t pathID, ObjectCreationMode mode = kCreateObjectDefault)
    {
        // Starting from null asks LoadObject to create an object. If it stays null, nothing was
        // created and nothing is kept, so tests can use Load for expected failures too.
        Object* object = nullptr;
        file.LoadObject(pathID, NextInstanceID(), mode, true, object);
        if (object != nullptr)
            m_Created.push_back(object);
        return object;
    }
    static int NextInstanceID()
    {
        // The counter lives across tests, so each load gets an ID not handed out before: 200002,
        // 200004 and so on. Loading the same path ID twice therefore gives two separate objects.
        static int next = 200000;
        return next += 2;
    }

    std::vector<Object*> m_Created;
};

// ---- Writer and reader --------------------------------------------------------------------

TEST_F(SerializedFileTest, WriterAndReaderAgreeForEveryVersion)
{
    // Version 1 is left out because the reader rejects it, as the damaged-file cases check. Nine
    // versions, two byte orders and two path-ID widths make 36 files.
    const uint32_t versions[] = {0, 2, 3, 4, 5, 6, 7, 8, 9};
    for (uint32_t version : versions)
    {
        for (bool bigEndian : {false, true})
        {
            for (bool wide : {false, true})
            {
                SCOPED_TRACE(testing::Message() << "version " << version << (bigEndian ? " big" : " little") << (wide ? " wide" : ""));
                SerializedFileWriter writer;
                writer.SetFormatVersion(version);
                writer.SetBigEndianMetadata(bigEndian);
                writer.SetWidePathIDs(wide);
                SFRecord* a = NewRecord(-7, "hello", {1.5f, 2.5f});
                SFRecord* b = NewRecord(40000, "", {});
                // Path IDs are added in the order 3, 1, 2 while the entries are expected as 1, 2,
                // 3, so the test also covers sorting.
                writer.AddObject(3, *a);
                writer.AddObject(1, *b);
                // The returned entry can still be changed before writing. Type 77 beside class 99
                // shows that the two numbers are stored separately.
                writer.AddRawObject(2, 99, "\x01\x02\x03", 3).typeID = 77;
                // The records are gone before WriteToMemory runs, so the writer has to take their
                // contents in AddObject.
                DeleteObject(a);
                DeleteObject(b);
                GUID guid;
                guid.data[0] = 0x01020304;
                guid.data[3] = 0xA0B0C0D0;
                writer.AddExternalReference("sharedassets0.assets", guid, 3);
                writer.AddExternalReference("library/kyrel default resources");

                // Formats before 7 record no engine version and are read without the check.
                const uint32_t options = 0u;
                // Created before the file is opened, so the check at the end of the loop covers
                // both opening and loading.
                ConsoleCapture capture;
                MemoryStream stream(writer.WriteToMemory());
                ObjectFile file;
                ASSERT_TRUE(stream.Open(file, 0, options));
                EXPECT_EQ(bigEndian, file.IsSwapped());
                EXPECT_TRUE(file.IsFromMemory());
                // Opening adds the bit 0x100 to whatever options were passed.
                EXPECT_EQ(options | 0x100u, file.GetOptions());

                const SerializedFileInfo& info = file.GetInfo();
                // What a format cannot store must come back as a default: no version text before 7
                // and a build target of 0 before 8. Wide path IDs take effect from 7 on, even
                // though the writer was asked for them in older formats.
                EXPECT_EQ(version, info.version);
                EXPECT_EQ(version >= 7 ? "4.6.7r1" : "", std::string(info.versionString.c_str()));
                EXPECT_EQ(version >= 8 ? 9u : 0u, info.buildTarget);
                EXPECT_EQ(wide && version >= 7, info.widePathIDs);

                const auto& entries = file.GetEntries();
                ASSERT_EQ(3u, entries.size());
                EXPECT_EQ(1, entries[0].pathID);
                EXPECT_EQ(2, entries[1].pathID);
                EXPECT_EQ(3, entries[2].pathID);
                EXPECT_EQ(99, entries[1].classID);
                EXPECT_EQ(77u, entries[1].typeID);
                EXPECT_EQ(3u, entries[1].byteSize);
                EXPECT_EQ(uint32_t(SFRecord::kClassID), entries[2].typeID);
                EXPECT_EQ(3, file.GetHighestPathID());

                ASSERT_EQ(2u, file.GetExternalReferenceCount());
                const FileReference& first = file.GetExternalReference(0);
                EXPECT_EQ("sharedassets0.assets", std::string(first.path.c_str()));
                // The type and the GUID of a reference are stored from version 5 on. Older formats
                // keep the path alone, so both come back as zero.
                EXPECT_EQ(version >= 5 ? 3 : 0, first.type);
                EXPECT_EQ(version >= 5 ? 0x01020304u : 0u, first.guid.data[0]);
                EXPECT_EQ(version >= 5 ? 0xA0B0C0D0u : 0u, first.guid.data[3]);
                EXPECT_EQ("library/kyrel default resources", std::string(file.GetExternalReference(1).path.c_str()));

                // Objects of a big-endian file are created but never read.
                SFRecord* loaded = static_cast<SFRecord*>(Load(file, 3));
                // A fatal check, because the lines after it use the pointer.
                ASSERT_NE(nullptr, loaded);
                EXPECT_TRUE(loaded->IsPersistent());
                EXPECT_EQ(bigEndian ? 0 : -7, loaded->m_Number);
                EXPECT_EQ(bigEndian ? "" : "hello", std::string(loaded->m_Text.c_str()));
                EXPECT_EQ(bigEndian ? 0u : 2u, loaded->m_Values.size());
                SFRecord* empty = static_cast<SFRecord*>(Load(file, 1));
                ASSERT_NE(nullptr, empty);
                EXPECT_EQ(bigEndian ? 0 : 40000, empty->m_Number);
                // The 0 left from construction proves that the big-endian object was not read;
                // otherwise loading passes the file's options with bit 0x1 added.
                EXPECT_EQ(bigEndian ? 0u : options | 0x101u, empty->m_LastReadFlags);
                EXPECT_TRUE(capture.Chunks().empty()) << capture.Text();
            }
        }
    }
}

TEST_F(SerializedFileTest, WidePathIDsKeepTheLowWord)
{
    for (bool bigEndian : {false, true})
    {
        SerializedFileWriter writer;
        writer.SetWidePathIDs(true);
        writer.SetBigEndianMetadata(bigEndian);
        // The path ID is 0x100000005. Its high word is dropped on reading, which leaves 5.
        writer.AddRawObject((int64_t(1) << 32) | 5, SFRecord::kClassID, nullptr, 0);
        MemoryStream stream(writer.WriteToMemory());
        ObjectFile file;
        ASSERT_TRUE(stream.Open(file));
        ASSERT_EQ(1u, file.GetEntries().size());
        EXPECT_EQ(5, file.GetEntries()[0].pathID);
        EXPECT_TRUE(file.IsAvailable(5));
    }
}

TEST_F(SerializedFileTest, RemovedClassIdIsReadAsItsReplacement)
{
    SerializedFileWriter writer;
    // Class 1012 is mapped to 1011 when the table is read, and the type ID follows it, so the
    // later failure to create the object names 1011.
    writer.AddRawObject(1, 1012, nullptr, 0);
    MemoryStream stream(writer.WriteToMemory());
    ObjectFile file;
    ASSERT_TRUE(stream.Open(file));
    EXPECT_EQ(1011, file.GetClassID(1));
    EXPECT_EQ(1011u, file.GetEntries()[0].typeID);

    // Starts after the file is open, so the one expected message is known to come from loading.
    ConsoleCapture capture;
    EXPECT_EQ(nullptr, Load(file, 1));
    EXPECT_EQ(std::vector<std::string>{"Could not produce class with ID 1011"}, Messages(capture));
}

// ---- Loading objects ------------------------------------------------------------------------

TEST_F(SerializedFileTest, LoadObjectFlagsModesAndRereading)
{
    SerializedFileWriter writer;
    SFRecord* source = NewRecord(11, "text", {4.0f});
    writer.AddObject(10, *source);
    writer.AddObject(20, *source);
    // The flag is set on the writer's entry, so the file itself records path ID 30 as destroyed.
    writer.AddObject(30, *source).destroyed = 1;
    DeleteObject(source);
    MemoryStream stream(writer.WriteToMemory());
    ObjectFile file;
    ASSERT_TRUE(stream.Open(file));

    // Missing and destroyed entries create nothing.
    EXPECT_EQ(nullptr, Load(file, 11));
    EXPECT_EQ(nullptr, Load(file, 30));

    // The main thread's objects are registered at creation.
    SFRecord* main = static_cast<SFRecord*>(Load(file, 10));
    ASSERT_NE(nullptr, main);
    EXPECT_EQ(main, FindObjectById(main->GetInstanceID()));
    EXPECT_EQ(0x101u, main->m_LastReadFlags);

    // The loading thread's are left for integration and read with the loading-thread flag.
    SFRecord* threaded = static_cast<SFRecord*>(Load(file, 20, kCreateObjectFromNonMainThread));
    ASSERT_NE(nullptr, threaded);
    EXPECT_EQ(nullptr, FindObjectById(threaded->GetInstanceID()));
    // The main thread's 0x101 with 0x800000 added for the loading thread.
    EXPECT_EQ(0x800101u, threaded->m_LastReadFlags);
    EXPECT_EQ(11, threaded->m_Number);

    // An object passed in is read again in place, with the persistent bit as asked.
    main->m_Number = 0;
    main->m_Text = "changed";
    Object* same = main;
    // A non-null object makes LoadObject read into it. This goes round the fixture's Load, which
    // would put the same object into the clean-up list a second time. The false argument is what
    // clears the persistent state that Load had set.
    file.LoadObject(10, 12345, kCreateObjectDefault, false, same);
    EXPECT_EQ(main, same);
    EXPECT_EQ(11, main->m_Number);
    EXPECT_EQ("text", std::string(main->m_Text.c_str()));
    EXPECT_FALSE(main->IsPersistent());
}

TEST_F(SerializedFileTest, BuiltinResourceObjectsAreHidden)
{
    for (bool bigEndian : {false, true})
    {
        SerializedFileWriter writer;
        writer.SetBigEndianMetadata(bigEndian);
        // A version text like this would be rejected in an ordinary file that holds objects, so a
        // successful open shows that the option skips the check.
        writer.SetVersionString("not checked for built-in files");
        SFRecord* source = NewRecord(5, "", {});
        writer.AddObject(1, *source);
        DeleteObject(source);
        MemoryStream stream(writer.WriteToMemory());
        ObjectFile file;
        ASSERT_TRUE(stream.Open(file, 0, kBuiltinResourceFileOption));
        EXPECT_EQ(0x1000100u, file.GetOptions());
        SFRecord* loaded = static_cast<SFRecord*>(Load(file, 1));
        ASSERT_NE(nullptr, loaded);
        // Expected in both byte orders. The big-endian object is not read, so the hide flags must
        // come from loading and not from the stream.
        EXPECT_EQ(15, loaded->GetHideFlags());
        EXPECT_EQ(bigEndian ? 0u : 0x1000101u, loaded->m_LastReadFlags);
    }
}

TEST_F(SerializedFileTest, ByteCountMismatchIsReportedAndTheObjectKept)
{
    std::vector<uint8_t> longer = RecordBytes(3, "abc", {1.0f});
    // Four extra zero bytes after a complete record: the field list ends early, and the reader
    // reports a count 4 below the recorded size.
    longer.insert(longer.end(), 4, 0);
    // Cut inside the array's count word.
    std::vector<uint8_t> shorter = RecordBytes(4, "abcdef", {1.0f, 2.0f});
    // The record ends in a 4-byte count and two floats, 12 bytes. Dropping 10 of them leaves two
    // bytes of the count.
    shorter.resize(shorter.size() - 10);

    SerializedFileWriter writer;
    writer.AddRawObject(1, SFRecord::kClassID, longer.data(), longer.size());
    // Not the last object: its reads run past its own range but not past the stream.
    writer.AddRawObject(2, SFRecord::kClassID, shorter.data(), shorter.size());
    writer.AddRawObject(3, 99, "pad", 3);
    MemoryStream stream(writer.WriteToMemory());
    ObjectFile file;
    ASSERT_TRUE(stream.Open(file));

    ConsoleCapture capture;
    SFRecord* loaded = static_cast<SFRecord*>(Load(file, 1));
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ(3, loaded->m_Number);
    EXPECT_EQ("abc", std::string(loaded->m_Text.c_str()));
    // The object is kept even though the counts differ, so its fields are checked as well as the
    // message.
    const std::string expected = "Mismatched serialization in the builtin class 'SFRecord'. (Read " + std::to_string(longer.size() - 4) +
                                 " bytes but expected " + std::to_string(longer.size()) + " bytes)";
    EXPECT_EQ(std::vector<std::string>{expected}, Messages(capture));

    // Reads past the object's range are reported once by the reader and give zeros; the
    // byte count then differs as well.
    capture.Clear();
    SFRecord* cut = static_cast<SFRecord*>(Load(file, 2));
    ASSERT_NE(nullptr, cut);
    EXPECT_EQ(4, cut->m_Number);
    const std::vector<std::string> messages = Messages(capture);
    // Fatal, because both elements are used below. The first is searched for a part of its text,
    // since details of the position follow it.
    ASSERT_EQ(2u, messages.size()) << capture.Text();
    EXPECT_NE(std::string::npos, messages[0].find("The file 'none' is corrupted! Remove it and launch kyrel again!\n[Position out of bounds!"));
    EXPECT_TRUE(cut->m_Values.empty());
    // The count word does not fit, so it reads as 0 and does not move the position. Reading stops
    // where the word begins, two bytes before the end of the cut record, hence the size minus 2.
    EXPECT_EQ("Mismatched serialization in the builtin class 'SFRecord'. (Read " + std::to_string(shorter.size() - 2) + " bytes but expected " +
                  std::to_string(shorter.size()) + " bytes)",
              messages[1]);
}

// ---- The object table -----------------------------------------------------------------------

TEST_F(SerializedFileTest, MarkDestroyedAndPathQueries)
{
    SerializedFileWriter writer;
    writer.AddRawObject(2, SFRecord::kClassID, nullptr, 0);
    writer.AddRawObject(4, 99, nullptr, 0); // no such class: not listed
    writer.AddRawObject(6, SFRecord::kClassID, nullptr, 0);
    writer.AddRawObject(8, SFRecord::kClassID, nullptr, 0).destroyed = 1;
    MemoryStream stream(writer.WriteToMemory());
    ObjectFile file;
    ASSERT_TRUE(stream.Open(file));

    // The -1 is already in the list, which shows that GetAllPathIDs appends and does not clear.
    // IDs 4 and 8 are missing, one for its unknown class and the other because it is destroyed.
    std::vector<int32_t> ids = {-1};
    file.GetAllPathIDs(ids);
    EXPECT_EQ((std::vector<int32_t>{-1, 2, 6}), ids);
    // The class ID can still be asked for when no such class is registered; -1 means that the file
    // has no entry for the path ID.
    EXPECT_EQ(99, file.GetClassID(4));
    EXPECT_EQ(-1, file.GetClassID(5));
    EXPECT_FALSE(file.IsAvailable(8));

    // The result tells whether the entry existed before the call, not whether marking worked.
    EXPECT_TRUE(file.MarkDestroyed(6));
    EXPECT_FALSE(file.IsAvailable(6));
    EXPECT_EQ(nullptr, Load(file, 6));

    // An unknown path ID gets a destroyed entry at its sorted place.
    EXPECT_FALSE(file.MarkDestroyed(5));
    EXPECT_FALSE(file.MarkDestroyed(12));
    EXPECT_FALSE(file.IsAvailable(5));
    // True this time, because the first call for 5 inserted an entry.
    EXPECT_TRUE(file.MarkDestroyed(5));
    std::vector<int32_t> order;
    for (const ObjectFileEntry& entry : file.GetEntries())
        order.push_back(entry.pathID);
    EXPECT_EQ((std::vector<int32_t>{2, 4, 5, 6, 8, 12}), order);
    // An entry made by MarkDestroyed counts as well: 12 was not in the written file.
    EXPECT_EQ(12, file.GetHighestPathID());

    // A file that was never opened has no entries and answers 0.
    ObjectFile empty;
    EXPECT_EQ(0, empty.GetHighestPathID());
    FileReference added;
    added.path = "level1";
    // References can also be added to a file that is already open; this one was written with none,
    // so the new one gets index 0.
    file.AddExternalReference(added);
    ASSERT_EQ(1u, file.GetExternalReferenceCount());
    EXPECT_EQ("level1", std::string(file.GetExternalReference(0).path.c_str()));
}

TEST(FileReferenceListTest, GrowsInBlocksWithoutMovingReferences)
{
    FileReferenceList list;
    list.resize(3);
    // Kept across the growth below. Two full blocks and one more element need a third block, and
    // the address stays valid because existing blocks are not moved.
    FileReference* first = &list[0];
    list[2].path = "kept";
    list.resize(2 * FileReferenceList::kBlockSize + 1);
    EXPECT_EQ(first, &list[0]);
    EXPECT_EQ("kept", std::string(list[2].path.c_str()));
    EXPECT_EQ("", std::string(list[3].path.c_str()));
    // The first element of the third block; slots that were never assigned must hold default
    // values.
    FileReference& last = list[2 * FileReferenceList::kBlockSize];
    EXPECT_EQ(0, last.type);
    EXPECT_EQ(GUID(), last.guid);
    // Shrinking sets where push_back continues: the next reference lands at index 1, although more
    // slots had been in use before.
    list.resize(1);
    list[0].path = "first";
    FileReference more;
    more.path = "second";
    list.push_back(more);
    EXPECT_EQ(2u, list.size());
    EXPECT_EQ("second", std::string(list[1].path.c_str()));
}

// ---- Damaged files ----------------------------------------------------------------------------

struct DamagedFileCase
{
    const char* name;
    std::function<void(SerializedFileWriter&)> setup;    // before writing
    std::function<void(std::vector<uint8_t>&)> damage;  // on the written bytes
    uint32_t options;
    bool opens;
    // The complete log in order. An empty list means that nothing may be reported, and a file that
    // opens can still have a message, as with type trees.
    std::vector<std::string> messages;
};

// Two valid records at path IDs 1 and 2; the second ends exactly at the end of the data area.
void TwoObjectsRecordingSecondAs(SerializedFileWriter& writer, bool overrideSecond, uint32_t start, uint32_t size)
{
    // Built once, on the first call, and reused by all later cases. Building them creates records,
    // so the class must be registered by then.
    static const std::vector<uint8_t> first = RecordBytes(1, "a", {});
    static const std::vector<uint8_t> second = RecordBytes(2, "bc", {1.0f});
    writer.AddRawObject(1, SFRecord::kClassID, first.data(), first.size());
    SerializedFileObject& record = writer.AddRawObject(2, SFRecord::kClassID, second.data(), second.size());
    // An override changes the range that the table records for the second object, while its data
    // stays in place. That lets a case point the reader at a range just beyond the permitted one.
    // Without the flag, start and size are irrelevant, which is why TwoObjects passes zeros.
    record.overrideRecordRange = overrideSecond;
    record.recordByteStart = start;
    record.recordByteSize = size;
}

void TwoObjects(SerializedFileWriter& writer)
{
    TwoObjectsRecordingSecondAs(writer, false, 0, 0);
}

TEST_F(SerializedFileTest, DamagedFilesAreReportedOnce)
{
    // Where the second record really lies (relative to the data offset), by format.
    uint32_t secondStart[10] = {};
    uint32_t secondSize = 0;
    for (uint32_t v : {6u, 9u})
    {
        SerializedFileWriter writer;
        writer.SetFormatVersion(v);
        TwoObjects(writer);
        MemoryStream stream(writer.WriteToMemory());
        ObjectFile file;
        ASSERT_TRUE(stream.Open(file, 0, kBuiltinResourceFileOption));
        // Entries hold the start with the data offset already added, while the table in the file
        // stores it without, so the offset is taken off again for use as an override.
        secondStart[v] = file.GetEntries()[1].start - file.GetInfo().dataOffset;
        secondSize = file.GetEntries()[1].byteSize;
        // In version 9 the data runs to the end of the file. In version 6 the metadata comes last,
        // so the data ends earlier by the metadata size. The cases one byte past the end are
        // meaningful only if the second record touches that limit, which is checked here.
        ASSERT_EQ(v == 9 ? file.GetInfo().fileSize : file.GetInfo().fileSize - file.GetInfo().metadataSize,
                  file.GetEntries()[1].start + secondSize);
    }
    // Returns a setup function. Its numbers are captured by value, since it runs after this call
    // has returned.
    auto secondRecord = [&](uint32_t v, uint32_t start, uint32_t size) {
        return [v, start, size](SerializedFileWriter& writer) {
            writer.SetFormatVersion(v);
            TwoObjectsRecordingSecondAs(writer, true, start, size);
        };
    };
    auto version = [](uint32_t value) { return [value](std::vector<uint8_t>& bytes) { PutBigEndian(bytes, 8, value); }; };
    auto versionText = [](const char* text) {
        return [text](SerializedFileWriter& writer) { TwoObjects(writer); writer.SetVersionString(text); };
    };
    auto oldFormat = [](SerializedFileWriter& writer) { TwoObjects(writer); writer.SetFormatVersion(5); };
    const std::string buildTarget =
        "The file can not be loaded because it was created for another build target that is not compatible with this platform.\n"
        "Please make sure to build asset bundles using the build target platform that it is used by.\n"
        "File's Build target is: 5\n";
    auto noObjects = [](SerializedFileWriter&) {};
    auto header = [](std::vector<uint8_t>& b) {
        // Twenty zero bytes with a file size of 20, version 9 and a data offset of 20. These
        // values pass the header checks, so the failure comes from the missing metadata and gives
        // the general message instead of the one about the header.
        b.assign(20, 0);
        PutBigEndian(b, 4, 20);
        PutBigEndian(b, 8, 9);
        PutBigEndian(b, 12, 20);
    };
    // Record 2's start word in version-9 metadata ("4.6.7r1", four words, record 1); the
    // 32-bit sum data offset + start wraps to 0.
    auto wrappingStart = [](std::vector<uint8_t>& b) {
        // Unsigned subtraction gives the number that brings the sum to 2^32: a data offset of 4096
        // would give 0xFFFFF000. The target is byte 68: the 20-byte header, 8 for the text with
        // its terminator, 16 for four words, 20 for record 1 and 4 for the second path ID.
        const uint32_t start = 0u - GetBigEndian(b, 12);
        // Copied in the machine's own byte order, as the metadata is not big-endian here, unlike
        // the header words set through PutBigEndian.
        memcpy(&b[20 + 8 + 16 + 20 + 4], &start, 4);
    };

    // A header that fails its checks names the file: cut short, with the length it has and
    // the length it needs, or damaged.
    const std::string damagedHeader = "Failed to read file 'none' because its header is damaged.";
    // The case with a file size one past the stream needs the exact length for its message, so the
    // same file is written once beforehand.
    size_t twoObjectsSize = 0;
    {
        SerializedFileWriter writer;
        TwoObjects(writer);
        twoObjectsSize = writer.WriteToMemory().size();
    }
    auto cutShort = [](size_t length, size_t needed) {
        return "Failed to read file 'none' because it is cut short: " + std::to_string(length) + " bytes where " + std::to_string(needed) +
               " are needed.";
    };
    // Cases at a limit change one unit: a metadata size of file size minus 19 plus the 20-byte
    // header ends one byte past the file, and a record that ends exactly at the data end opens
    // while one byte more fails. Header failures give a single message about the header. Later
    // failures end with the general one, after a specific message for a wrong build target or
    // version text. The cases for skipped version checks use texts that would fail otherwise.
    const DamagedFileCase cases[] = {
        {"19 bytes", TwoObjects, [](std::vector<uint8_t>& b) { b.resize(19); }, 0, false, {cutShort(19, 20)}},
        {"20-byte header alone", noObjects, header, 0, false, {kCorrupted}},
        {"version 1", TwoObjects, version(1), 0, false, {damagedHeader}},
        {"version 10", TwoObjects, version(10), 0, false, {damagedHeader}},
        {"metadata size all ones", TwoObjects, [](std::vector<uint8_t>& b) { PutBigEndian(b, 0, 0xFFFFFFFFu); }, 0, false, {damagedHeader}},
        {"metadata past the file", TwoObjects, [](std::vector<uint8_t>& b) { PutBigEndian(b, 0, GetBigEndian(b, 4) - 19); }, 0, false,
         {damagedHeader}},
        {"file size past the stream", TwoObjects, [](std::vector<uint8_t>& b) { PutBigEndian(b, 4, uint32_t(b.size() + 1)); }, 0, false,
         {cutShort(twoObjectsSize, twoObjectsSize + 1)}},
        {"data offset past the file", TwoObjects, [](std::vector<uint8_t>& b) { PutBigEndian(b, 12, uint32_t(b.size() + 1)); }, 0, false,
         {damagedHeader}},
        {"endianness byte 2", TwoObjects, [](std::vector<uint8_t>& b) { b[16] = 2; }, 0, false, {damagedHeader}},
        {"old format, metadata size 0", oldFormat, [](std::vector<uint8_t>& b) { PutBigEndian(b, 0, 0); }, 0, false, {damagedHeader}},
        {"old format, metadata larger than the file", oldFormat, [](std::vector<uint8_t>& b) { PutBigEndian(b, 0, uint32_t(b.size() + 1)); },
         0, false, {damagedHeader}},
        {"metadata cut short", TwoObjects, [](std::vector<uint8_t>& b) { PutBigEndian(b, 0, 30); }, 0, false, {kCorrupted}},
        {"record ends at the data end", secondRecord(9, secondStart[9], secondSize), nullptr, 0, true, {}},
        {"record one byte past the data end", secondRecord(9, secondStart[9], secondSize + 1), nullptr, 0, false, {kCorrupted}},
        {"old format record ends at the metadata", secondRecord(6, secondStart[6], secondSize), nullptr, kBuiltinResourceFileOption, true, {}},
        {"old format record over the metadata", secondRecord(6, secondStart[6] + 1, secondSize), nullptr, kBuiltinResourceFileOption, false,
         {kCorrupted}},
        {"old format: no engine version, no check", secondRecord(6, secondStart[6], secondSize), nullptr, 0, true, {}},
        {"record start wraps 32 bits", TwoObjects, wrappingStart, 0, false, {kCorrupted}},
        {"record size negative", secondRecord(9, 0, 0x80000000u), nullptr, 0, false, {kCorrupted}},
        {"build target 5", [](SerializedFileWriter& w) { TwoObjects(w); w.SetBuildTarget(5); }, nullptr, 0, false, {buildTarget, kCorrupted}},
        {"wrong version text", versionText("4.6.6f1"), nullptr, 0, false,
         {"Invalid serialized file version. File: \"none\". Expected version: 4.6.7r1. Actual version: 4.6.6f1.", kCorrupted}},
        {"version text with a line feed and 1", versionText("anything\n1"), nullptr, 0, true, {}},
        {"version text with a line feed and 2", versionText("4.6.7r1\n2"), nullptr, 0, false,
         {"Invalid serialized file version. File: \"none\". Expected version: 4.6.7r1. Actual version: 4.6.7r1\n2.", kCorrupted}},
        {"no objects skip the version check", [](SerializedFileWriter& w) { w.SetVersionString("old"); }, nullptr, 0, true, {}},
        {"type trees skip the version check", [&](SerializedFileWriter& w) { versionText("old")(w); w.SetTypeCount(3); }, nullptr, 0, true,
         {kTypeTrees}},
        {"built-in files skip the version check", versionText("old"), nullptr, kBuiltinResourceFileOption, true, {}},
        {"huge object count", [](SerializedFileWriter& w) { TwoObjects(w); w.SetObjectCountOverride(0x7FFFFFFF); }, nullptr, 0, false, {kCorrupted}},
        {"negative object count", [](SerializedFileWriter& w) { w.SetObjectCountOverride(0xFFFFFFFFu); }, nullptr, 0, false, {kCorrupted}},
        {"one record too many", [](SerializedFileWriter& w) { TwoObjects(w); w.SetObjectCountOverride(3); }, nullptr, 0, false, {kCorrupted}},
        {"huge reference count", [](SerializedFileWriter& w) { w.SetReferenceCountOverride(0xFFFFFFFFu); }, nullptr, 0, false, {kCorrupted}},
        {"huge path-only reference count", [](SerializedFileWriter& w) { w.SetFormatVersion(2); w.SetReferenceCountOverride(0x10000000u); },
         nullptr, 0, false, {kCorrupted}},
    };

    for (const DamagedFileCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        SerializedFileWriter writer;
        // A fresh writer per case, so overrides set by one case cannot reach the next.
        c.setup(writer);
        std::vector<uint8_t> bytes = writer.WriteToMemory();
        if (c.damage)
            c.damage(bytes);

        // Begins after the file has been built and damaged, so it holds the reader's messages
        // alone.
        ConsoleCapture capture;
        MemoryStream stream(bytes);
        ObjectFile file;
        // Not fatal, so one failing case does not hide the results of those after it.
        EXPECT_EQ(c.opens, stream.Open(file, 0, c.options));
        if (c.opens)
        {
            // Whatever opened loads without further reports.
            for (const ObjectFileEntry& entry : file.GetEntries())
                EXPECT_NE(nullptr, Load(file, entry.pathID));
        }
        // Compared after the loads, so a report made while loading an object would break the match
        // too.
        EXPECT_EQ(c.messages, Messages(capture));
    }
}

// ---- Reference paths ------------------------------------------------------------------------

TEST(SerializedFileReferencePathTest, OnlyPathsInsideTheDataFolderAreSafe)
{
    // The rows pin down the rule. A path that starts with a slash, a backslash or a drive letter
    // is refused, and so is one with '..' as a whole component between separators of either kind.
    // Even "levels/.." is refused, although it climbs no higher than the start. Dots within a
    // longer name, as in "a..b/c..", and a single '.' component pass, and so does the empty path.
    const struct
    {
        const char* path;
        bool safe;
    } cases[] = {
        {"", true},
        {"sharedassets0.assets", true},
        {"library/kyrel default resources", true},
        {"archive:/CAB-1/CAB-1", true},
        {"levels/./level1", true},
        {"a..b/c..", true},
        {"/etc/passwd", false},
        {"\\server\\share", false},
        {"C:\\Windows\\system.ini", false},
        {"c:relative", false},
        {"..", false},
        {"../secret", false},
        {"levels/../../secret", false},
        {"levels\\..\\..\\secret", false},
        {"levels/..", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.safe, IsSafeExternalReferencePath(c.path)) << c.path;

    // A stream loaded from memory is reachable under any name it was loaded with.
    SetLoadedStreamNameQuery([](const char* path) { return strcmp(path, "/streams/bundle") == 0; });
    EXPECT_TRUE(IsSafeExternalReferencePath("/streams/bundle"));
    EXPECT_FALSE(IsSafeExternalReferencePath("/streams/other"));
    // Removing the query restores the plain rule, which the next line checks, and keeps it from
    // affecting later tests.
    SetLoadedStreamNameQuery(nullptr);
    EXPECT_FALSE(IsSafeExternalReferencePath("/streams/bundle"));
}

TEST_F(SerializedFileTest, UnsafeReferencePathsAreReportedAndEmptied)
{
    // Version 2 stores a reference as a path alone and version 9 adds the type and GUID, so both
    // layouts are covered.
    for (uint32_t version : {2u, 9u})
    {
        SerializedFileWriter writer;
        writer.SetFormatVersion(version);
        writer.AddExternalReference("/etc/passwd");
        writer.AddExternalReference("sharedassets1.assets");
        writer.AddExternalReference("../../outside");

        ConsoleCapture capture;
        MemoryStream stream(writer.WriteToMemory());
        ObjectFile file;
        // References that lead outside do not stop the file from opening.
        ASSERT_TRUE(stream.Open(file));
        // The refused references keep their slots with an empty path, so the one between them
        // stays at index 1.
        ASSERT_EQ(3u, file.GetExternalReferenceCount());
        EXPECT_EQ("", std::string(file.GetExternalReference(0).path.c_str()));
        EXPECT_EQ("sharedassets1.assets", std::string(file.GetExternalReference(1).path.c_str()));
        EXPECT_EQ("", std::string(file.GetExternalReference(2).path.c_str()));
        // One message for the whole file: it counts both references but names just the first.
        EXPECT_EQ(std::vector<std::string>{"The file 'none' refers to 2 file(s) outside the data folder (first: '/etc/passwd'). These references are ignored."},
                  Messages(capture));
    }
}

// ---- Streams --------------------------------------------------------------------------------

TEST_F(SerializedFileTest, FileAtABaseOffsetAcrossMemoryBlocks)
{
    // An object large enough to cross from the first memory block into the second.
    std::vector<float> values(30000);
    // Each element holds its own index, so a block joined at the wrong place would give a wrong
    // value; whole numbers of this size are exact in a float.
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = float(i);
    // The data comes after the metadata in version 9 and before it in version 6, so the objects
    // lie at different places in the blocks.
    for (uint32_t version : {9u, 6u})
    {
        SCOPED_TRACE(version);
        SerializedFileWriter writer;
        writer.SetFormatVersion(version);
        SFRecord* source = NewRecord(1, "first", {});
        writer.AddObject(1, *source);
        // The same record is changed and added again. AddObject has already taken its earlier
        // contents, so object 1 keeps its empty array.
        source->m_Values.assign(values.begin(), values.end());
        writer.AddObject(2, *source);
        // A text that needs padding: alignment counts from the file's start, so a file that
        // begins off a multiple of 4 in its blocks (as one unpacked from a download may)
        // reads the same.
        source->m_Text = "final";
        source->m_Values.assign({1.5f});
        writer.AddObject(3, *source);
        DeleteObject(source);

        // 96 is a multiple of 4, while 97 and 99 leave remainders of 1 and 3. Padding counted from
        // the start of the stream would go wrong for those two.
        for (size_t baseOffset : {96u, 97u, 99u})
        {
            SCOPED_TRACE(baseOffset);
            ConsoleCapture capture;
            MemoryStream stream(writer.WriteToMemory(), baseOffset);
            ObjectFile file;
            ASSERT_TRUE(stream.Open(file, uint32_t(baseOffset), version < 7 ? uint32_t(kBuiltinResourceFileOption) : 0u));
            SFRecord* big = static_cast<SFRecord*>(Load(file, 2));
            ASSERT_NE(nullptr, big);
            ASSERT_EQ(values.size(), big->m_Values.size());
            // The last of 120000 bytes of floats, which is reached only after crossing the block
            // boundary.
            EXPECT_EQ(29999.0f, big->m_Values.back());
            SFRecord* last = static_cast<SFRecord*>(Load(file, 3));
            ASSERT_NE(nullptr, last);
            EXPECT_EQ("final", std::string(last->m_Text.c_str()));
            // Follows the five-letter text and its three padding bytes, so it is right only if the
            // padding was skipped correctly.
            EXPECT_EQ(std::vector<float>{1.5f}, std::vector<float>(last->m_Values.begin(), last->m_Values.end()));
            EXPECT_TRUE(capture.Chunks().empty()) << capture.Text();
        }
    }
}

// Adds a temporary directory per test to the record fixture, for files that are opened by path.
class SerializedFileDiskTest : public SerializedFileTest
{
protected:
    void SetUp() override
    {
        SerializedFileTest::SetUp();
        // A writable array and not a pointer to a literal, because mkdtemp replaces the X
        // characters in place with the name it creates.
        char pattern[] = "/tmp/kyrel-sfile-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Dir = pattern;
    }
    void TearDown() override
    {
        // Loaded objects are released first, then the directory is removed with whatever the test
        // wrote into it.
        SerializedFileTest::TearDown();
        EXPECT_TRUE(DeleteFileOrDirectory(m_Dir));
    }
    std::string m_Dir;
};

TEST_F(SerializedFileDiskTest, OpensFromDiskWithResourceImages)
{
    const std::string path = m_Dir + "/level0";
    SerializedFileWriter writer;
    SFRecord* source = NewRecord(8, "on disk", {1.0f, 2.0f});
    writer.AddObject(1, *source);
    DeleteObject(source);
    // AddResourceData returns the offset of the new piece within its image: the first four bytes
    // start at 0 and the next two at 4, which makes the 6 bytes checked below.
    EXPECT_EQ(0u, writer.AddResourceData(kResourceImageG, "GGGG", 4));
    EXPECT_EQ(4u, writer.AddResourceData(kResourceImageG, "gg", 2));
    writer.AddResourceData(kResourceImageStreamed, "streamed bytes", 14);
    ASSERT_TRUE(writer.WriteToFile(path));

    // One slot per kind of image. A kind for which nothing was written has no file beside the main
    // one, and its slot is null.
    ResourceImage* images[kResourceImageCount];
    for (int i = 0; i < kResourceImageCount; ++i)
        images[i] = CreateResourceImage(path + "." + GetResourceImageExtension(i), i == kResourceImageStreamed);
    ASSERT_NE(nullptr, images[kResourceImageG]);
    EXPECT_EQ(nullptr, images[kResourceImageDefault]);
    // The streamed image is created with the second argument true. It carries its path but neither
    // data nor size, as the checks after opening show.
    ASSERT_NE(nullptr, images[kResourceImageStreamed]);

    ObjectFile file;
    ASSERT_TRUE(file.InitializeRead(path, images, 7168, 2, 0, 0));
    ResourceImage* g = file.GetResourceImage(kResourceImageG);
    ASSERT_EQ(6u, g->size);
    EXPECT_EQ(0, memcmp(g->data, "GGGGgg", 6));
    ResourceImage* streamed = file.GetResourceImage(kResourceImageStreamed);
    EXPECT_EQ(nullptr, streamed->data);
    EXPECT_EQ(0u, streamed->size);
    EXPECT_EQ(path + ".resS", std::string(streamed->path.c_str()));

    SFRecord* loaded = static_cast<SFRecord*>(Load(file, 1));
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ("on disk", std::string(loaded->m_Text.c_str()));

    // Reports name the file by its absolute path.
    SerializedFileWriter wrong;
    // The file needs objects, because the version check is skipped for a file without any.
    TwoObjects(wrong);
    wrong.SetVersionString("1.0");
    ASSERT_TRUE(wrong.WriteToFile(path));
    ConsoleCapture capture;
    ObjectFile failed;
    // Opening without a table of resource images is accepted; what fails here is the version text.
    EXPECT_FALSE(failed.InitializeRead(path, nullptr, 7168, 2, 0, 0));
    EXPECT_EQ((std::vector<std::string>{"Invalid serialized file version. File: \"" + path + "\". Expected version: 4.6.7r1. Actual version: 1.0.",
                                        "Failed to read file '" + path + "' because it is corrupted."}),
              Messages(capture));
}
} // namespace sftest
