/*
 * Tests how stored objects are found, loaded and identified. A path becomes a file index, the
 * index and a path ID become an instance ID, and ReadObject turns that ID into a live object by
 * opening the file on demand. The fixture gives each test a fresh manager and a temporary data
 * folder, into which SerializedFileWriter puts small files of PMItem objects. The
 * InstanceIdRemapper tests use no fixture and check the numbering under the manager by itself.
 * Many tests ask for an ID first and create, open or close the file later, because identities do
 * not depend on open files.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <vector>
#include "tests/Runtime/Serialize/SerializeTestSupport.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Persistence/InstanceIdRemapper.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Persistence/SerializedFile.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/TestClassIDs.h"
#include "tools/lib/SerializedFileWriter.h"

namespace pmtest
{
// A stored value, a reference, and a record of how the object was awakened.
class PMItem : public Object
{
    REGISTER_CLASS(PMItem, Object, kTestClassID_PersistentManagerItem);
    DECLARE_OBJECT_SERIALIZE()
public:
    PMItem(MemLabel label, ObjectCreationMode mode) : Object(label, mode) {}
    void AwakeAfterLoad(AwakeMode mode) override
    {
        ++m_AwakeCount;
        m_LastAwakeMode = mode;
    }

    int32_t m_Value = 0;
    PPtr<PMItem> m_Other;
    // Neither record is transferred, so reading the fields again into a loaded object adds to the
    // count instead of resetting it.
    int m_AwakeCount = 0;
    AwakeMode m_LastAwakeMode = kDefaultAwake;
};

template<class TransferFunction>
void PMItem::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Value);
    TRANSFER(m_Other);
}
IMPLEMENT_OBJECT_SERIALIZE(PMItem)
IMPLEMENT_CLASS(PMItem)

class PersistentManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The classes stay registered for the whole process while SetUp runs for each test, so
        // this part must run only once.
        static bool registered = false;
        if (!registered)
        {
            registered = true;
            PMItem::RegisterClass();
            BuildClassTables();
        }
        // mkdtemp replaces the X characters in place with a unique suffix, so this has to be a
        // writable array and not a pointer to a literal.
        char folder[] = "/tmp/kyrel-pm-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(folder));
        m_Folder = folder;
        // Relative paths resolve against the data folder.
        SetCurrentDirectory(m_Folder);
        // The data folder is set before the manager exists, so nothing the manager resolves can
        // land in another folder.
        CreatePersistentManager();
        m_Manager = &GetPersistentManager();
    }

    void TearDown() override
    {
        // The manager goes first and the leftover objects after it; the folder is removed last,
        // once it is no longer the current directory.
        DestroyPersistentManager();
        std::vector<int> leftovers;
        FindAllObjectIdsOfClass(PMItem::kClassID, &leftovers, false);
        for (int instanceID : leftovers)
            DeleteObject(FindObjectById(instanceID));
        ResetCurrentDirectory();
        DeleteFileOrDirectory(m_Folder);
    }

    // A run-time item; TearDown deletes it.
    static PMItem* NewItem(int value, int instanceID = 0)
    {
        // An instanceID of 0 asks for a fresh one. A test passes its own to place a run-time
        // object under an identity that the manager has already given to a file entry.
        PMItem* item = static_cast<PMItem*>(CreateObjectByClassId(PMItem::kClassID, instanceID, kMemBaseObject, kCreateObjectDefault));
        item->m_Value = value;
        return item;
    }

    // A file of PMItems whose path IDs and values are given.
    static SerializedFileWriter MakeItems(const std::vector<std::pair<int64_t, int>>& items)
    {
        SerializedFileWriter writer;
        for (const std::pair<int64_t, int>& item : items)
        {
            PMItem* source = NewItem(item.second);
            writer.AddObject(item.first, *source);
            // The writer must have taken the object's data by now, since the item is gone before
            // the file is written.
            DeleteObject(source);
        }
        return writer;
    }

    std::string WriteItems(const std::string& name, const std::vector<std::pair<int64_t, int>>& items)
    {
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns one. The name comes back relative, ready to be resolved against
        // the data folder.
        EXPECT_TRUE(MakeItems(items).WriteToFile(m_Folder + "/" + name));
        return name;
    }

    // Null passes through the cast unchanged. The cast is unchecked, so the entry read must be a
    // PMItem.
    PMItem* Read(int instanceID) { return static_cast<PMItem*>(m_Manager->ReadObject(instanceID)); }

    std::string m_Folder;
    PersistentManager* m_Manager = nullptr;
};

TEST_F(PersistentManagerTest, PathNamesIgnoreCaseAndKeepTheFirstSpelling)
{
    // The second argument chooses between looking up and adding: with false an unknown name gives
    // -1 and is not inserted, which is why the next call still receives index 0.
    EXPECT_EQ(-1, m_Manager->InsertPathName("Assets/Level.bytes", false));
    EXPECT_EQ(0, m_Manager->InsertPathName("Assets/Level.bytes", true));
    EXPECT_EQ(0, m_Manager->InsertPathName("assets/level.bytes", true));
    EXPECT_EQ(0, m_Manager->InsertPathName("ASSETS/LEVEL.BYTES", false));
    EXPECT_EQ(1, m_Manager->InsertPathName("other", true));
    EXPECT_EQ("Assets/Level.bytes", std::string(m_Manager->FileIndexToPathName(0).c_str()));
    // An index that was never handed out gives an empty name instead of failing.
    EXPECT_EQ("", std::string(m_Manager->FileIndexToPathName(7).c_str()));

    FileReference reference = m_Manager->FileIndexToFileReference(1);
    EXPECT_EQ("other", std::string(reference.path.c_str()));
    EXPECT_EQ(0, reference.type);
    // The reference built from index 1 leads back to index 1, so converting both ways adds no
    // duplicate.
    EXPECT_EQ(1, m_Manager->InsertFileReference(reference, true));
    // A reference whose path was dropped when its file was read leads to no file.
    EXPECT_EQ(-1, m_Manager->InsertFileReference(FileReference(), true));
}

TEST_F(PersistentManagerTest, PathRemapsKeepTheFirstReplacementAndIgnoreCase)
{
    m_Manager->SetPathRemap("Library/Data", "/first");
    // The key is already mapped, ignoring case, so this call changes nothing.
    m_Manager->SetPathRemap("library/data", "/second");
    m_Manager->SetPathRemap("b", "/b");
    EXPECT_EQ("/first", std::string(m_Manager->RemapPath("LIBRARY/DATA").c_str()));
    EXPECT_EQ("/b", std::string(m_Manager->RemapPath("B").c_str()));
    // A relative path without a remap is joined to the data folder, while one that begins with a
    // slash is returned as it is.
    EXPECT_EQ(m_Folder + "/plain", std::string(m_Manager->RemapPath("plain").c_str()));
    EXPECT_EQ("/rooted/path", std::string(m_Manager->RemapPath("/rooted/path").c_str()));

    // Clears the mapping. The name then resolves against the data folder again, and the next remap
    // is accepted because no first one stands in its way.
    m_Manager->SetPathRemap("LIBRARY/data", "");
    EXPECT_EQ(m_Folder + "/Library/Data", std::string(m_Manager->RemapPath("Library/Data").c_str()));
    m_Manager->SetPathRemap("library/data", "/third");
    EXPECT_EQ("/third", std::string(m_Manager->RemapPath("Library/Data").c_str()));
}

TEST_F(PersistentManagerTest, BuiltinResourceNames)
{
    EXPECT_TRUE(IsBuiltinResourcesFile("library/kyrel default resources"));
    EXPECT_TRUE(IsBuiltinResourcesFile("Library/Kyrel Default Resources"));
    EXPECT_TRUE(IsBuiltinResourcesFile("LIBRARY/KYREL_WEB_OLD"));
    EXPECT_TRUE(IsBuiltinResourcesFile("library/kyrel editor resources"));
    // The whole path must match apart from case: one extra character at the end fails, and so does
    // the name without its folder.
    EXPECT_FALSE(IsBuiltinResourcesFile("library/kyrel default resources2"));
    EXPECT_FALSE(IsBuiltinResourcesFile("kyrel default resources"));
    EXPECT_FALSE(IsBuiltinResourcesFile(""));
}

TEST(InstanceIdRemapper, CountsUpByTwoAndMapsBothWays)
{
    InstanceIdRemapper remapper;
    // Identifiers go up in steps of two and belong to the pair of file index and path ID, so path
    // ID 5 gets 2 in file 0 and 4 in file 1. Asking again returns the same number.
    EXPECT_EQ(2, remapper.LocalIdentifierToInstanceID(0, 5));
    EXPECT_EQ(4, remapper.LocalIdentifierToInstanceID(1, 5));
    EXPECT_EQ(2, remapper.LocalIdentifierToInstanceID(0, 5));
    EXPECT_EQ(6, remapper.LocalIdentifierToInstanceID(0, -3));
    // A file index of -1 means no file; the answer is 0 and no number is used up, as the next new
    // pair gets 8.
    EXPECT_EQ(0, remapper.LocalIdentifierToInstanceID(-1, 5));
    // Path ID -1 shares one word with the tables' empty mark; it is still a real pair.
    EXPECT_EQ(8, remapper.LocalIdentifierToInstanceID(0, -1));
    EXPECT_EQ(8, remapper.LocalIdentifierToInstanceID(0, -1));

    LocalIdentifier identity{};
    ASSERT_TRUE(remapper.InstanceIDToLocalIdentifier(8, identity));
    EXPECT_EQ(0, identity.fileIndex);
    EXPECT_EQ(-1, identity.pathID);
    ASSERT_TRUE(remapper.InstanceIDToLocalIdentifier(4, identity));
    EXPECT_EQ(1, identity.fileIndex);
    EXPECT_EQ(5, identity.pathID);
    // 10 has not been handed out yet. A failed lookup also overwrites the result with file index
    // -1 and path ID 0, so no values from the previous success remain.
    EXPECT_FALSE(remapper.InstanceIDToLocalIdentifier(10, identity));
    EXPECT_EQ(-1, identity.fileIndex);
    EXPECT_EQ(0, identity.pathID);
    EXPECT_FALSE(remapper.InstanceIDToLocalIdentifier(-1, identity));

    // A forgotten pair gets a new identifier when it is asked for again.
    remapper.RemoveInstanceID(4);
    // Removing an identifier that is already gone has no effect.
    remapper.RemoveInstanceID(4);
    EXPECT_FALSE(remapper.InstanceIDToLocalIdentifier(4, identity));
    EXPECT_EQ(10, remapper.LocalIdentifierToInstanceID(1, 5));
}

// Enough pairs to grow the tables several times, with files whose runs of path IDs share
// buckets; forgetting some must leave every other pair findable both ways (erasing moves
// the entries behind a hole back).
TEST(InstanceIdRemapper, ForgettingPairsKeepsTheOthersThroughGrowth)
{
    InstanceIdRemapper remapper;
    std::vector<std::pair<LocalIdentifier, int>> pairs;
    for (int fileIndex = 0; fileIndex < 3; ++fileIndex)
    {
        // The step widens with the file index, giving 3040, 1520 and 1014 pairs, 5574 in all.
        // Negative path IDs are included on purpose, since -1 needs special care in the tables.
        for (int32_t pathID = -40; pathID < 3000; pathID += 1 + fileIndex)
        {
            const int id = remapper.LocalIdentifierToInstanceID(fileIndex, pathID);
            pairs.push_back({LocalIdentifier{fileIndex, pathID}, id});
        }
    }
    // Every third pair is forgotten, 1858 of them, which leaves holes spread through all three
    // files.
    for (size_t i = 0; i < pairs.size(); i += 3)
        remapper.RemoveInstanceID(pairs[i].second);

    for (size_t i = 0; i < pairs.size(); ++i)
    {
        LocalIdentifier identity{};
        const bool found = remapper.InstanceIDToLocalIdentifier(pairs[i].second, identity);
        if (i % 3 == 0)
        {
            // A forgotten pair is checked by its identifier only. Asking by file and path ID would
            // give it a new number and change the tables during the check.
            ASSERT_FALSE(found) << i;
            continue;
        }
        ASSERT_TRUE(found) << i;
        EXPECT_EQ(pairs[i].first.fileIndex, identity.fileIndex);
        EXPECT_EQ(pairs[i].first.pathID, identity.pathID);
        // This call would hand out a new number if the pair were lost, so comparing with the old
        // one also proves that the entry was found.
        ASSERT_EQ(pairs[i].second, remapper.LocalIdentifierToInstanceID(pairs[i].first.fileIndex, pairs[i].first.pathID)) << i;
    }
    // Forgotten pairs come back under new identifiers.
    const int highest = remapper.GetHighestInstanceID();
    // The highest value is read into a variable first because this call raises it.
    EXPECT_EQ(highest + 2, remapper.LocalIdentifierToInstanceID(pairs[0].first.fileIndex, pairs[0].first.pathID));
}

// After the highest identifier is lowered by hand, a new pair can be given an identifier
// that is taken: the new pair owns it both ways and the old pair is forgotten.
TEST(InstanceIdRemapper, ReusedIdentifierNamesTheNewPairBothWays)
{
    InstanceIdRemapper remapper;
    EXPECT_EQ(2, remapper.LocalIdentifierToInstanceID(0, 1));
    EXPECT_EQ(4, remapper.LocalIdentifierToInstanceID(0, 2));
    // Counting restarts from 0, so the next new pair is offered 2, which still belongs to (0, 1).
    remapper.SetHighestInstanceID(0);
    EXPECT_EQ(2, remapper.LocalIdentifierToInstanceID(5, 9));
    LocalIdentifier identity{};
    ASSERT_TRUE(remapper.InstanceIDToLocalIdentifier(2, identity));
    EXPECT_EQ(5, identity.fileIndex);
    EXPECT_EQ(9, identity.pathID);
    // (0, 1) lost its identifier and takes the next one, 4, from (0, 2).
    EXPECT_EQ(4, remapper.LocalIdentifierToInstanceID(0, 1));
    ASSERT_TRUE(remapper.InstanceIDToLocalIdentifier(4, identity));
    EXPECT_EQ(1, identity.pathID);
    // (0, 2) lost 4 to (0, 1) just above, and 6 is the first number that is free again.
    EXPECT_EQ(6, remapper.LocalIdentifierToInstanceID(0, 2));
}

TEST(InstanceIdRemapper, PreallocatedBlockNumbersItsFileWithoutTheMaps)
{
    InstanceIdRemapper remapper;
    remapper.SetHighestInstanceID(10000);
    remapper.SetPreallocatedBlock(10002, 10102, 3);
    // Inside the block the number is computed: 10002 + 7 * 2 = 10016. The reverse lookup undoes
    // the same sum.
    EXPECT_EQ(10016, remapper.LocalIdentifierToInstanceID(3, 7));
    LocalIdentifier identity{};
    ASSERT_TRUE(remapper.InstanceIDToLocalIdentifier(10016, identity));
    EXPECT_EQ(3, identity.fileIndex);
    EXPECT_EQ(7, identity.pathID);
    // Other files still count on from the highest identifier.
    EXPECT_EQ(10002, remapper.LocalIdentifierToInstanceID(4, 1));

    remapper.ClearPreallocatedBlock();
    // The pair was never stored in the tables, so once the block is cleared its number means
    // nothing and the pair is numbered like any other.
    EXPECT_FALSE(remapper.InstanceIDToLocalIdentifier(10016, identity));
    EXPECT_EQ(10004, remapper.LocalIdentifierToInstanceID(3, 7));
}

TEST_F(PersistentManagerTest, RaisingTheFloorsMovesBothCounters)
{
    // Run-time identifiers count downwards and stored ones upwards. The start is fixed here so
    // that objects made by earlier tests cannot influence the result.
    SetRuntimeInstanceIdCounterForTests(-10);
    for (int pathID = 1; pathID <= 4; ++pathID)
        EXPECT_EQ(pathID * 2, m_Manager->GetInstanceIdForPath("a", pathID));
    m_Manager->RaiseInstanceIDFloors();
    // The highest stored identifier was 8, so it is raised to 10000 and the next one is 10002. The
    // run-time counter moves the same distance from zero on the negative side.
    EXPECT_EQ(10002, m_Manager->GetInstanceIdForPath("a", 5));
    EXPECT_EQ(-10000, GetRuntimeInstanceIdCounter());
    // Above the floor already: nothing changes.
    m_Manager->RaiseInstanceIDFloors();
    EXPECT_EQ(10004, m_Manager->GetInstanceIdForPath("a", 6));
    // Raising the floor renumbers nothing: the first pair keeps its 2, found here through another
    // spelling of the path.
    EXPECT_EQ(2, m_Manager->GetInstanceIdForPath("A", 1));
}

TEST_F(PersistentManagerTest, FileIdentifiersTranslateThroughTheActiveFilesReferences)
{
    // No objects are added, because translating identifiers needs only the file's reference list
    // and not the entries themselves.
    SerializedFileWriter writer;
    writer.AddExternalReference("other.bytes");
    writer.AddExternalReference("third.bytes");
    ASSERT_TRUE(writer.WriteToFile(m_Folder + "/main.bytes"));

    m_Manager->LockFiles();
    ASSERT_NE(nullptr, m_Manager->GetSerializedFileForPath("main.bytes"));
    const int mainIndex = m_Manager->InsertPathName("main.bytes", false);
    EXPECT_EQ(0, m_Manager->FileIDToInstanceID({0, 3})) << "no active file";

    // File IDs mean something only relative to the active file: 0 is that file itself and 1
    // upwards are its external references in order. Here 1 is other.bytes and 2 is third.bytes.
    m_Manager->PushActiveFile(mainIndex);
    const int local = m_Manager->FileIDToInstanceID({0, 3});
    const int external = m_Manager->FileIDToInstanceID({1, 3});
    const int second = m_Manager->FileIDToInstanceID({2, 9});
    // A path ID of 0 is the null reference whatever the file ID says.
    EXPECT_EQ(0, m_Manager->FileIDToInstanceID({1, 0}));
    EXPECT_EQ(0, m_Manager->FileIDToInstanceID({0, 0}));
    EXPECT_EQ(0, m_Manager->FileIDToInstanceID({3, 3})) << "beyond the reference count";
    EXPECT_EQ(0, m_Manager->FileIDToInstanceID({-1, 3}));

    SerializedObjectIdentifier back = m_Manager->InstanceIDToFileID(second);
    EXPECT_EQ(2, back.fileID);
    EXPECT_EQ(9, back.pathID);
    back = m_Manager->InstanceIDToFileID(local);
    EXPECT_EQ(0, back.fileID);
    EXPECT_EQ(3, back.pathID);
    // This number belongs to no pair, so it is written as the null reference.
    back = m_Manager->InstanceIDToFileID(12345);
    EXPECT_EQ(0, back.fileID);
    EXPECT_EQ(0, back.pathID);
    m_Manager->PopActiveFile();
    m_Manager->UnlockFiles();

    // The translated identifiers are the same ones that the paths give directly, with no file
    // active and regardless of case.
    EXPECT_EQ(local, m_Manager->GetInstanceIdForPath("main.bytes", 3));
    EXPECT_EQ(external, m_Manager->GetInstanceIdForPath("Other.bytes", 3));
    EXPECT_EQ(second, m_Manager->GetInstanceIdForPath("third.bytes", 9));
}

TEST_F(PersistentManagerTest, WritingAReferenceToAnUnreferencedFileAddsTheReference)
{
    SerializedFileWriter writer;
    writer.AddExternalReference("other.bytes");
    ASSERT_TRUE(writer.WriteToFile(m_Folder + "/main.bytes"));
    // The target file need not exist on disk; its identity is enough to write a reference to it.
    const int target = m_Manager->GetInstanceIdForPath("New/Target.bytes", 4);

    m_Manager->LockFiles();
    ObjectFile* file = m_Manager->GetSerializedFileForPath("main.bytes");
    ASSERT_NE(nullptr, file);
    m_Manager->PushActiveFile(m_Manager->InsertPathName("main.bytes", false));
    // main.bytes refers to one file so far, so the target becomes its second reference, file ID 2.
    // The repeated call must find that reference rather than append another.
    SerializedObjectIdentifier first = m_Manager->InstanceIDToFileID(target);
    SerializedObjectIdentifier again = m_Manager->InstanceIDToFileID(target);
    EXPECT_EQ(target, m_Manager->FileIDToInstanceID({2, 4}));
    m_Manager->PopActiveFile();
    m_Manager->UnlockFiles();

    EXPECT_EQ(2, first.fileID);
    EXPECT_EQ(4, first.pathID);
    EXPECT_EQ(2, again.fileID);
    ASSERT_EQ(2u, file->GetExternalReferenceCount());
    // The list counts from 0 while file IDs count from 1, so index 1 is the reference with file ID
    // 2.
    EXPECT_EQ("New/Target.bytes", std::string(file->GetExternalReference(1).path.c_str()));
}

TEST_F(PersistentManagerTest, ReadObjectLoadsRegistersAndAwakensOnce)
{
    const std::string path = WriteItems("items.bytes", {{1, 11}, {2, 22}});
    const int first = m_Manager->GetInstanceIdForPath(path, 1);
    const int second = m_Manager->GetInstanceIdForPath(path, 2);

    PMItem* item = Read(second);
    ASSERT_NE(nullptr, item);
    EXPECT_EQ(22, item->m_Value);
    EXPECT_EQ(second, item->GetInstanceID());
    // The object is registered under the identifier that was asked for, not under a fresh one.
    EXPECT_EQ(item, FindObjectById(second));
    EXPECT_TRUE(item->IsPersistent());
    EXPECT_EQ(1, item->m_AwakeCount);
    EXPECT_EQ(kDidLoadFromDisk, item->m_LastAwakeMode);
    EXPECT_TRUE(m_Manager->IsSerializedFileLoaded("ITEMS.bytes"));

    // The object in memory is the answer; nothing is read or awakened twice.
    EXPECT_EQ(item, Read(second));
    EXPECT_EQ(1, item->m_AwakeCount);
    // Through a reference, as the registry loads on a miss.
    PPtr<PMItem> reference;
    reference.SetInstanceID(first);
    ASSERT_NE(nullptr, reference.Get());
    EXPECT_EQ(11, reference->m_Value);

    EXPECT_EQ(nullptr, Read(0));
    // 98 was never handed out, so there is no path to open. The two reads below have an identity
    // but lack the entry or the file.
    EXPECT_EQ(nullptr, Read(98));
    EXPECT_EQ(nullptr, Read(m_Manager->GetInstanceIdForPath(path, 3))) << "no such entry";
    EXPECT_EQ(nullptr, Read(m_Manager->GetInstanceIdForPath("missing.bytes", 1)));
}

TEST_F(PersistentManagerTest, OldFormatFilesAreReadWithoutAVersionString)
{
    // Formats 0 and 2 to 6 carry no engine version string; an ordinary (not built-in) file of
    // each is read through the manager like a current one.
    for (uint32_t version : {0u, 2u, 3u, 4u, 5u, 6u})
    {
        SCOPED_TRACE(testing::Message() << "version " << version);
        // The manager keeps files open between rounds, so each version gets its own name; a shared
        // one would find the file of the round before.
        const std::string path = "old" + std::to_string(version) + ".bytes";
        SerializedFileWriter writer = MakeItems({{1, int(100 + version)}, {2, 7}});
        writer.SetFormatVersion(version);
        ASSERT_TRUE(writer.WriteToFile(m_Folder + "/" + path));

        ConsoleCapture capture;
        PMItem* item = Read(m_Manager->GetInstanceIdForPath(path, 1));
        ASSERT_NE(nullptr, item);
        EXPECT_EQ(int(100 + version), item->m_Value);
        EXPECT_EQ(1, item->m_AwakeCount);
        EXPECT_EQ(0, item->GetHideFlags()) << "not a built-in resource";
        // Created anew in each round, so text here can only come from reading this version.
        EXPECT_TRUE(capture.Chunks().empty()) << capture.Text();
    }
}

TEST_F(PersistentManagerTest, AMissingFileIsTriedAgainOnTheNextRequest)
{
    // The same identifier is used before and after the file appears. A failed open is not
    // remembered, and the identity given for the missing file stays valid.
    const int instanceID = m_Manager->GetInstanceIdForPath("late.bytes", 1);
    EXPECT_EQ(nullptr, Read(instanceID));
    EXPECT_FALSE(m_Manager->IsObjectAvailable(instanceID));
    WriteItems("late.bytes", {{1, 5}});
    PMItem* item = Read(instanceID);
    ASSERT_NE(nullptr, item);
    EXPECT_EQ(5, item->m_Value);
}

TEST_F(PersistentManagerTest, AvailabilityNeedsAnEntryOfAConcreteRegisteredClass)
{
    SerializedFileWriter writer = MakeItems({{1, 1}, {2, 2}});
    const uint8_t nothing[4] = {};
    writer.AddRawObject(3, Object::kClassID, nothing, 0); // abstract
    writer.AddRawObject(4, 199, nothing, 4);               // not registered
    // AddObject returns the entry it wrote, so the destroyed mark can be set on it directly. The
    // source item remains alive until TearDown.
    writer.AddObject(5, *NewItem(5)).destroyed = 1;
    ASSERT_TRUE(writer.WriteToFile(m_Folder + "/kinds.bytes"));

    const struct
    {
        int64_t pathID;
        bool available;
    } cases[] = {{1, true}, {2, true}, {3, false}, {4, false}, {5, false}, {6, false}};
    for (const auto& c : cases)
        EXPECT_EQ(c.available, m_Manager->IsObjectAvailable(m_Manager->GetInstanceIdForPath("kinds.bytes", int32_t(c.pathID)))) << c.pathID;
    // 4444 has no identity at all, unlike path ID 6 above, which has one but no entry in the file.
    EXPECT_FALSE(m_Manager->IsObjectAvailable(4444));

    // Asking about availability is not enough to show this message, so the capture starts only
    // before the read.
    ConsoleCapture capture;
    EXPECT_EQ(nullptr, Read(m_Manager->GetInstanceIdForPath("kinds.bytes", 4)));
    EXPECT_TRUE(capture.Contains("Could not produce class with ID 199"));
}

TEST_F(PersistentManagerTest, ADestroyedEntryReadsAsNullAndKeepsItsIdentity)
{
    SerializedFileWriter writer = MakeItems({{1, 1}, {2, 2}});
    writer.AddObject(3, *NewItem(3)).destroyed = 1;
    ASSERT_TRUE(writer.WriteToFile(m_Folder + "/d.bytes"));
    const int destroyed = m_Manager->GetInstanceIdForPath("d.bytes", 3);
    EXPECT_EQ(nullptr, Read(destroyed));
    // The failed read must not drop the pair, or this request would return a new number.
    EXPECT_EQ(destroyed, m_Manager->GetInstanceIdForPath("d.bytes", 3));
}

TEST_F(PersistentManagerTest, MakingAnObjectUnpersistent)
{
    const std::string path = WriteItems("u.bytes", {{1, 1}, {2, 2}});
    const int first = m_Manager->GetInstanceIdForPath(path, 1);
    const int second = m_Manager->GetInstanceIdForPath(path, 2);
    PMItem* item = Read(first);
    ASSERT_NE(nullptr, item);

    // Mode 1: the entry is destroyed in the open file and the identity forgotten.
    m_Manager->MakeObjectUnpersistent(first, 1);
    EXPECT_FALSE(item->IsPersistent());
    EXPECT_FALSE(m_Manager->IsObjectAvailable(first));
    EXPECT_FALSE(m_Manager->GetSerializedFileForPath(path)->IsAvailable(1));
    // The pair was forgotten, so asking by path hands out another number for the same place in the
    // file.
    EXPECT_NE(first, m_Manager->GetInstanceIdForPath(path, 1));

    // Mode 0 forgets the identity of an object that is not loaded; its entry stays.
    m_Manager->MakeObjectUnpersistent(second, 0);
    EXPECT_FALSE(m_Manager->IsObjectAvailable(second));
    EXPECT_TRUE(m_Manager->GetSerializedFileForPath(path)->IsAvailable(2));

    // A loaded object that is not persistent is left alone, identity and all.
    const int third = m_Manager->GetInstanceIdForPath(path, 2);
    ASSERT_NE(nullptr, NewItem(0, third));
    m_Manager->MakeObjectUnpersistent(third, 1);
    EXPECT_TRUE(m_Manager->IsObjectAvailable(third));
}

TEST_F(PersistentManagerTest, DestroyingAPersistentObjectMarksItsEntry)
{
    const std::string path = WriteItems("gone.bytes", {{1, 1}});
    const int instanceID = m_Manager->GetInstanceIdForPath(path, 1);
    DeleteObject(Read(instanceID));
    EXPECT_EQ(nullptr, FindObjectById(instanceID));
    // The identity is requested again by path, so a null answer comes from the marked entry and
    // not merely from a forgotten number.
    EXPECT_EQ(nullptr, Read(m_Manager->GetInstanceIdForPath(path, 1)));
}

TEST_F(PersistentManagerTest, ReloadFromDiskReadsTheFieldsAgainInPlace)
{
    const std::string path = WriteItems("r.bytes", {{1, 77}});
    PMItem* item = Read(m_Manager->GetInstanceIdForPath(path, 1));
    ASSERT_NE(nullptr, item);
    // A change that exists only in memory; the reload must overwrite it with the stored 77.
    item->m_Value = 3;
    EXPECT_TRUE(m_Manager->ReloadFromDisk(item));
    EXPECT_EQ(77, item->m_Value);
    // One awakening from the first read and one from the reload. The address stays the same, so
    // pointers held elsewhere remain valid.
    EXPECT_EQ(2, item->m_AwakeCount);
    EXPECT_EQ(item, FindObjectById(item->GetInstanceID()));

    ConsoleCapture capture;
    // The two refusals differ: this item has no identity in a file, while the later one has an
    // identity whose file does not exist. Each prints its own message, so the capture need not be
    // cleared between them.
    EXPECT_FALSE(m_Manager->ReloadFromDisk(NewItem(0)));
    EXPECT_TRUE(capture.Contains("Trying to reload asset from disk that is not stored on disk"));

    EXPECT_FALSE(m_Manager->ReloadFromDisk(NewItem(0, m_Manager->GetInstanceIdForPath("nowhere.bytes", 1))));
    EXPECT_TRUE(capture.Contains("Trying to reload asset but can't find object on disk"));
    EXPECT_FALSE(m_Manager->ReloadFromDisk(nullptr));
}

TEST_F(PersistentManagerTest, StreamsFromMemory)
{
    MemoryFile stream(MakeItems({{1, 41}, {2, 42}}).WriteToMemory());
    EXPECT_FALSE(m_Manager->IsStreamLoaded("Streams/One"));
    // The data is passed as a table of block pointers with a start offset and a length, here the
    // whole stream from its first byte.
    ASSERT_TRUE(m_Manager->LoadFileFromMemory("Streams/One", stream.blocks.data(), 0, stream.bytes.size()));
    EXPECT_TRUE(m_Manager->IsStreamLoaded("Streams/One"));
    // Stream names compare exactly; file indices ignore case.
    EXPECT_FALSE(m_Manager->IsStreamLoaded("streams/one"));
    EXPECT_TRUE(m_Manager->IsSerializedFileLoaded("streams/one"));

    PMItem* item = Read(m_Manager->GetInstanceIdForPath("Streams/One", 2));
    ASSERT_NE(nullptr, item);
    EXPECT_EQ(42, item->m_Value);

    // Loading again under the same path replaces the open file.
    MemoryFile replacement(MakeItems({{1, 51}}).WriteToMemory());
    ASSERT_TRUE(m_Manager->LoadFileFromMemory("Streams/One", replacement.blocks.data(), 0, replacement.bytes.size()));
    // The replacement holds path ID 1 only, so entry 2 is gone from the open file, although the
    // item read from it earlier is still in memory.
    EXPECT_FALSE(m_Manager->GetSerializedFileForPath("Streams/One")->IsAvailable(2));

    m_Manager->UnloadStream("Streams/One");
    EXPECT_FALSE(m_Manager->IsStreamLoaded("Streams/One"));
    EXPECT_FALSE(m_Manager->IsSerializedFileLoaded("Streams/One"));
    EXPECT_EQ(item, FindObjectById(item->GetInstanceID())) << "objects stay in memory";
    // Unloading a stream twice, or one that was never loaded, does nothing.
    m_Manager->UnloadStream("Streams/One");
    m_Manager->UnloadStream("never loaded");

    // A stream that is no serialized file leaves nothing open.
    std::vector<uint8_t> junk(64, 0xEE);
    // A single block is enough for 64 bytes, so the table has one pointer.
    uint8_t* junkBlocks[] = {junk.data()};
    EXPECT_FALSE(m_Manager->LoadFileFromMemory("Streams/Junk", junkBlocks, 0, junk.size()));
    EXPECT_FALSE(m_Manager->IsSerializedFileLoaded("Streams/Junk"));
    EXPECT_FALSE(m_Manager->IsStreamLoaded("Streams/Junk"));
}

TEST_F(PersistentManagerTest, UnloadingUnusedFilesClosesOnlyFilesFromDisk)
{
    WriteItems("one.bytes", {{1, 1}});
    WriteItems("two.bytes", {{1, 2}});
    MemoryFile stream(MakeItems({{1, 3}}).WriteToMemory());
    ASSERT_TRUE(m_Manager->LoadFileFromMemory("stream", stream.blocks.data(), 0, stream.bytes.size()));
    const int one = m_Manager->GetInstanceIdForPath("one.bytes", 1);
    PMItem* item = Read(one);
    ASSERT_NE(nullptr, item);
    // This opens two.bytes without reading an object, while one.bytes was opened by the read
    // above. Both count as files from disk.
    ASSERT_NE(nullptr, m_Manager->GetSerializedFileForPath("two.bytes"));

    ConsoleCapture capture;
    m_Manager->UnloadUnusedSerializedFiles();
    // The whole text is compared. Two disk files are closed and the memory stream is the one that
    // remains; it could not be reopened from its path as the others can.
    EXPECT_EQ("Unloading 2 Unused Serialized files (Serialized files now loaded: 1 / Dirty serialized files: 0)\n", capture.Text());
    EXPECT_FALSE(m_Manager->IsSerializedFileLoaded("one.bytes"));
    EXPECT_TRUE(m_Manager->IsSerializedFileLoaded("stream"));
    EXPECT_EQ(item, FindObjectById(one));

    // Identities survive; a later read opens the file again.
    const int two = m_Manager->GetInstanceIdForPath("two.bytes", 1);
    PMItem* other = Read(two);
    ASSERT_NE(nullptr, other);
    EXPECT_EQ(2, other->m_Value);
    EXPECT_EQ(one, m_Manager->GetInstanceIdForPath("one.bytes", 1));
}

TEST_F(PersistentManagerTest, BuiltinResourcesOpenThroughTheirRemapWithHideFlags)
{
    // The version string differs from the engine's own, which lets one file show both outcomes:
    // accepted under the built-in name and refused under its plain path.
    SerializedFileWriter writer = MakeItems({{1, 9}});
    writer.SetVersionString("0.0.1"); // another engine version: accepted for built-in files only
    writer.AddResourceData(kResourceImageDefault, "side", 4);
    ASSERT_TRUE(writer.WriteToFile(m_Folder + "/builtin.bytes"));
    m_Manager->SetPathRemap("library/kyrel default resources", m_Folder + "/builtin.bytes");

    // The spelling differs from the remap's key, so both the built-in name check and the remap
    // have to ignore case.
    PMItem* item = Read(m_Manager->GetInstanceIdForPath("Library/Kyrel Default Resources", 1));
    ASSERT_NE(nullptr, item);
    EXPECT_EQ(9, item->m_Value);
    EXPECT_EQ(15, item->GetHideFlags());
    ObjectFile* file = m_Manager->GetSerializedFileForPath("library/kyrel default resources");
    ASSERT_NE(nullptr, file);
    ASSERT_NE(nullptr, file->GetResourceImage(kResourceImageDefault));
    EXPECT_EQ(4u, file->GetResourceImage(kResourceImageDefault)->size);
    // A file has a slot for each kind of resource image, and one that was not written reads as
    // null.
    EXPECT_EQ(nullptr, file->GetResourceImage(kResourceImageStreamed));

    // Under its own name the same file is checked like any other, and refused.
    ConsoleCapture capture;
    // The rooted path is another file name to the manager, so it gets its own index and is opened
    // separately instead of reusing the file already open under the built-in name.
    EXPECT_EQ(nullptr, Read(m_Manager->GetInstanceIdForPath(m_Folder + "/builtin.bytes", 1)));
    EXPECT_TRUE(capture.Contains("Invalid serialized file version."));
}
} // namespace pmtest
