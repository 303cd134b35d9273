// End to end: objects written by the project's serialized-file writer, read back through the
// persistent manager from disk and from memory, with references loading their targets on
// first use.
#include <gtest/gtest.h>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>
#include "tests/Runtime/Serialize/SerializeTestSupport.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Persistence/SerializedFile.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/TestClassIDs.h"
#include "tools/lib/SerializedFileWriter.h"

namespace roundtrip
{
class RTRecord : public Object
{
    REGISTER_CLASS(RTRecord, Object, kTestClassID_RoundTripRecord);
    DECLARE_OBJECT_SERIALIZE()
public:
    RTRecord(MemLabel label, ObjectCreationMode mode) : Object(label, mode) {}
    void AwakeAfterLoad(AwakeMode mode) override
    {
        ++m_AwakeCount;
        m_LastAwakeMode = mode;
    }

    int32_t m_Count = 0;
    int64_t m_Total = 0;
    float m_Weight = 0;
    double m_Ratio = 0;
    EngineString m_Name;
    EngineVector<int32_t> m_Values;
    PPtr<RTRecord> m_Sibling;
    int m_AwakeCount = 0;
    AwakeMode m_LastAwakeMode = kDefaultAwake;
};

template<class TransferFunction>
void RTRecord::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Count);
    TRANSFER(m_Total);
    TRANSFER(m_Weight);
    TRANSFER(m_Ratio);
    TRANSFER(m_Name);
    TRANSFER(m_Values);
    TRANSFER(m_Sibling);
}
IMPLEMENT_OBJECT_SERIALIZE(RTRecord)
IMPLEMENT_CLASS(RTRecord)

RTRecord* NewRecord(int instanceID, const char* name, int seed, int valueCount)
{
    RTRecord* record = static_cast<RTRecord*>(CreateObjectByClassId(RTRecord::kClassID, instanceID, kMemBaseObject, kCreateObjectDefault));
    record->m_Count = -123456 * seed;
    record->m_Total = 9000000000LL * seed;
    record->m_Weight = 0.375f * float(seed);
    record->m_Ratio = 1.0 / 3.0 * seed;
    record->m_Name = name;
    for (int i = 0; i < valueCount; ++i)
        record->m_Values.push_back(i * seed - 17);
    return record;
}

// The fields NewRecord gives a record.
void ExpectRecord(const RTRecord& actual, const char* name, int seed, int valueCount)
{
    EXPECT_EQ(-123456 * seed, actual.m_Count);
    EXPECT_EQ(9000000000LL * seed, actual.m_Total);
    EXPECT_EQ(0.375f * float(seed), actual.m_Weight);
    EXPECT_EQ(1.0 / 3.0 * seed, actual.m_Ratio);
    EXPECT_EQ(name, actual.m_Name);
    ASSERT_EQ(size_t(valueCount), actual.m_Values.size());
    for (int i = 0; i < valueCount; ++i)
        ASSERT_EQ(i * seed - 17, actual.m_Values[i]) << i;
}

// Stands in for the engine's manager while a fixture file is written: references to the
// listed instance IDs are stored as the given (local file ID, path ID) words.
class FixedReferenceWords : public PersistentManager
{
public:
    std::map<int, SerializedObjectIdentifier> words;
    SerializedObjectIdentifier InstanceIDToFileID(int instanceID) override
    {
        std::map<int, SerializedObjectIdentifier>::const_iterator found = words.find(instanceID);
        return found != words.end() ? found->second : SerializedObjectIdentifier{0, 0};
    }
};

class RoundTrip : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static bool registered = false;
        if (!registered)
        {
            registered = true;
            RTRecord::RegisterClass();
            BuildClassTables();
        }
        char folder[] = "/tmp/kyrel-roundtrip-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(folder));
        m_Folder = folder;
        m_DataFolder = m_Folder + "/data";
        ASSERT_TRUE(CreateDirectory(m_DataFolder));
        SetCurrentDirectory(m_DataFolder);
        SetRuntimeInstanceIdCounterForTests(-10);
        CreatePersistentManager();
    }

    void TearDown() override
    {
        DestroyPersistentManager();
        DeleteAllRecords();
        ResetCurrentDirectory();
        DeleteFileOrDirectory(m_Folder);
    }

    static void DeleteAllRecords()
    {
        std::vector<int> records;
        FindAllObjectIdsOfClass(RTRecord::kClassID, &records, false);
        for (int instanceID : records)
            DeleteObject(FindObjectById(instanceID));
    }

    // A fresh manager, with nothing in memory: as after a restart of the player.
    static void Restart()
    {
        DestroyPersistentManager();
        DeleteAllRecords();
        CreatePersistentManager();
    }

    // Two records at path IDs 1 and 2 of the file, each referring to the other, written with
    // references stored relative to the file as the engine's manager gives them. The second
    // record's values are long enough to cross a block of a stream in memory.
    SerializedFileWriter WriteSiblings(const std::string& path)
    {
        PersistentManager& manager = GetPersistentManager();
        RTRecord* first = NewRecord(manager.GetInstanceIdForPath(path, 1), "first", 1, 5);
        RTRecord* second = NewRecord(manager.GetInstanceIdForPath(path, 2), "second sibling", 3, 40000);
        first->m_Sibling = second;
        second->m_Sibling = first;

        SerializedFileWriter writer;
        manager.LockFiles();
        manager.PushActiveFile(manager.InsertPathName(path, true));
        writer.AddObject(1, *first);
        writer.AddObject(2, *second);
        manager.PopActiveFile();
        manager.UnlockFiles();
        return writer;
    }

    // A record whose reference is stored as the words given, in a file with the references.
    static void WriteReferringRecord(const std::string& path, const std::vector<std::string>& references, SerializedObjectIdentifier words)
    {
        SerializedFileWriter writer;
        for (const std::string& reference : references)
            writer.AddExternalReference(reference);
        RTRecord* record = NewRecord(0, "referring", 2, 3);
        record->m_Sibling.SetInstanceID(-9998);
        FixedReferenceWords fixed;
        fixed.words[-9998] = words;
        PersistentManager* engineManager = GetPersistentManagerPtr();
        SetPersistentManagerPtr(&fixed);
        writer.AddObject(1, *record);
        SetPersistentManagerPtr(engineManager);
        DeleteObject(record);
        ASSERT_TRUE(writer.WriteToFile(path));
    }

    static RTRecord* Resolve(int instanceID)
    {
        PPtr<RTRecord> reference;
        reference.SetInstanceID(instanceID);
        return reference;
    }

    std::string m_Folder;
    std::string m_DataFolder;
};

TEST_F(RoundTrip, FromDiskWithIdentifiersCountedAsTheEngineCountsThem)
{
    ASSERT_TRUE(WriteSiblings("level.bytes").WriteToFile(m_DataFolder + "/level.bytes"));
    Restart();
    PersistentManager& manager = GetPersistentManager();

    const int firstID = manager.GetInstanceIdForPath("level.bytes", 1);
    EXPECT_EQ(2, firstID);
    RTRecord* first = Resolve(firstID);
    ASSERT_NE(nullptr, first);
    ExpectRecord(*first, "first", 1, 5);
    EXPECT_TRUE(first->IsPersistent());
    EXPECT_EQ(1, first->m_AwakeCount);
    EXPECT_EQ(kDidLoadFromDisk, first->m_LastAwakeMode);

    // The sibling got the next identifier when the reference was read, and loads on first use.
    EXPECT_EQ(4, first->m_Sibling.GetInstanceID());
    EXPECT_EQ(nullptr, FindObjectById(4));
    RTRecord* second = first->m_Sibling;
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(second, FindObjectById(4));
    ExpectRecord(*second, "second sibling", 3, 40000);
    EXPECT_EQ(first, static_cast<RTRecord*>(second->m_Sibling));
    EXPECT_EQ(4, manager.GetInstanceIdForPath("LEVEL.bytes", 2));

    // Run-time objects count down; raising the floors moves both counters apart.
    EXPECT_EQ(-12, NewRecord(0, "runtime", 1, 0)->GetInstanceID());
    EXPECT_EQ(-14, NewRecord(0, "runtime", 1, 0)->GetInstanceID());
    manager.RaiseInstanceIDFloors();
    EXPECT_EQ(10002, manager.GetInstanceIdForPath("level.bytes", 3));
    EXPECT_EQ(-10002, NewRecord(0, "runtime", 1, 0)->GetInstanceID());
}

TEST_F(RoundTrip, FromMemory)
{
    MemoryFile stream(WriteSiblings("memory/level").WriteToMemory());
    ASSERT_GT(stream.blocks.size(), 1u);
    Restart();
    PersistentManager& manager = GetPersistentManager();
    ASSERT_TRUE(manager.LoadFileFromMemory("memory/level", stream.blocks.data(), 0, stream.bytes.size()));

    RTRecord* first = Resolve(manager.GetInstanceIdForPath("memory/level", 1));
    ASSERT_NE(nullptr, first);
    ExpectRecord(*first, "first", 1, 5);
    RTRecord* second = first->m_Sibling;
    ASSERT_NE(nullptr, second);
    ExpectRecord(*second, "second sibling", 3, 40000);
    EXPECT_EQ(first, static_cast<RTRecord*>(second->m_Sibling));
}

TEST_F(RoundTrip, AReferenceIntoAnotherFileOfTheDataFolderLoadsThatFile)
{
    SerializedFileWriter target;
    target.AddObject(1, *NewRecord(0, "in shared", 4, 2));
    ASSERT_TRUE(CreateDirectory(m_DataFolder + "/shared"));
    ASSERT_TRUE(target.WriteToFile(m_DataFolder + "/shared/assets.bytes"));
    WriteReferringRecord(m_DataFolder + "/scene.bytes", {"shared/assets.bytes"}, {1, 1});
    Restart();

    RTRecord* referring = Resolve(GetPersistentManager().GetInstanceIdForPath("scene.bytes", 1));
    ASSERT_NE(nullptr, referring);
    EXPECT_FALSE(GetPersistentManager().IsSerializedFileLoaded("shared/assets.bytes"));
    RTRecord* shared = referring->m_Sibling;
    ASSERT_NE(nullptr, shared);
    EXPECT_EQ("in shared", shared->m_Name);
    EXPECT_EQ(shared->GetInstanceID(), GetPersistentManager().GetInstanceIdForPath("Shared/Assets.bytes", 1));
}

TEST_F(RoundTrip, AReferenceNeverOpensAFileOutsideTheDataFolder)
{
    // A file outside the data folder, present on disk and, under its absolute path, as a
    // stream in memory. A file in the data folder refers to it by that name.
    const std::string outside = m_Folder + "/outside.bytes";
    SerializedFileWriter writer;
    writer.AddObject(1, *NewRecord(0, "outside", 5, 1));
    ASSERT_TRUE(writer.WriteToFile(outside));
    MemoryFile stream(writer.WriteToMemory());
    PersistentManager& manager = GetPersistentManager();
    ASSERT_TRUE(manager.LoadFileFromMemory(outside, stream.blocks.data(), 0, stream.bytes.size()));
    WriteReferringRecord(m_DataFolder + "/scene.bytes", {outside}, {1, 1});

    RTRecord* referring = Resolve(manager.GetInstanceIdForPath("scene.bytes", 1));
    ASSERT_NE(nullptr, referring);
    ASSERT_NE(0, referring->m_Sibling.GetInstanceID()) << "the stream's name is a valid reference while it is loaded";

    // Once the stream is gone the name must not lead to the file on disk.
    manager.UnloadStream(outside);
    ConsoleCapture capture;
    EXPECT_EQ(nullptr, static_cast<RTRecord*>(referring->m_Sibling));
    EXPECT_TRUE(capture.Contains("is named only by references in other files and lies outside the data folder")) << capture.Text();
    EXPECT_FALSE(manager.IsSerializedFileLoaded(outside));
}
} // namespace roundtrip
