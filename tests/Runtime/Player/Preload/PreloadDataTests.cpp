// The list of assets a level needs first: its stream layout and references, and a load that
// reads what the shared-assets file's list names (and only that) before anything else.
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Player/PreloadData.h"
#include "Runtime/Player/PreloadManager.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Serialize/RemapReferencesTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Runtime/BaseClasses/TextAsset.h"
#include "tests/support/LiveEngine.h"
#include "tools/lib/SerializedFileWriter.h"

namespace
{
// Copies the words as they lie in memory, so the bytes follow the byte order of the machine
// running the test. A letter given as a word brings its own padding: on a little-endian machine
// 'P' becomes the letter followed by three zero bytes.
std::vector<uint8_t> PreloadDataWords(const std::vector<int32_t>& words)
{
    std::vector<uint8_t> bytes(words.size() * 4);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

// Type names and derivation come from the class tables the player builds.
class PreloadDataClass : public testing::Test
{
protected:
    // A fatal failure here makes gtest skip the test body, so no test touches class tables that
    // were not built.
    void SetUp() override
    {
        std::string startText;
        ASSERT_TRUE(liveengine::Start(&startText)) << startText;
    }
};

TEST_F(PreloadDataClass, TypeTreeNamesTheAssetListAfterTheName)
{
    PreloadData data(kMemDefault, kCreateObjectDefault);
    TypeTree root;
    TypeTreeBuilder builder(root, 0, &data, int32_t(sizeof(data)));
    data.BuildObjectTypeTree(builder);
    EXPECT_EQ("Base", std::string(root.m_Name.c_str()));
    EXPECT_EQ("PreloadData", std::string(root.m_Type.c_str()));
    // Fatal, because front() and back() on an empty child list would be undefined. The same goes
    // for the two size checks below.
    ASSERT_EQ(2u, root.m_Children.size());
    EXPECT_EQ("m_Name", std::string(root.m_Children.front().m_Name.c_str()));
    const TypeTree& assets = root.m_Children.back();
    EXPECT_EQ("m_Assets", std::string(assets.m_Name.c_str()));
    EXPECT_EQ("vector", std::string(assets.m_Type.c_str()));
    ASSERT_EQ(1u, assets.m_Children.size());
    const TypeTree& array = assets.m_Children.front();
    EXPECT_EQ("Array", std::string(array.m_Name.c_str()));
    ASSERT_EQ(2u, array.m_Children.size());
    EXPECT_EQ("data", std::string(array.m_Children.back().m_Name.c_str()));
    EXPECT_EQ("PPtr<Object>", std::string(array.m_Children.back().m_Type.c_str()));
    EXPECT_EQ(kClassID_PreloadData, data.GetClassID());
    EXPECT_TRUE(IsDerivedFrom(kClassID_PreloadData, kClassID_NamedObject));
}

TEST_F(PreloadDataClass, StreamHoldsTheNameThenACountAndTwoWordsPerReference)
{
    // The identifiers 7 and 9 belong to no object made here; writing needs only the numbers held
    // in the references.
    PreloadData data(kMemDefault, kCreateObjectDefault);
    data.SetName("P");
    data.m_Assets = {PPtr<Object>(), PPtr<Object>()};
    data.m_Assets[0].SetInstanceIDForTransfer(7);
    data.m_Assets[1].SetInstanceIDForTransfer(9);
    const std::vector<uint8_t> bytes = WriteObjectBytes(data, 0);
    // Name length, "P" padded to four bytes, count, then two words per reference (outside a
    // file a reference is written as its instance identifier and 0).
    std::vector<uint8_t> expected = PreloadDataWords({1, 'P', 2, 7, 0, 9, 0});
    EXPECT_EQ(expected, bytes);
}

TEST_F(PreloadDataClass, RemappingVisitsEveryAssetAndWritesBackOnlyWhenAsked)
{
    // Records each identifier it is handed and answers with one 100 higher, so a reference that
    // was written back can be told from one that was only visited.
    struct PreloadDataShift : GenerateIDFunctor
    {
        std::vector<int> seen;
        int GenerateInstanceID(int instanceID, uint32_t) override
        {
            seen.push_back(instanceID);
            return instanceID + 100;
        }
    };
    for (bool writeBack : {false, true})
    {
        // A fresh object for each pass, so both start from the identifiers 1, 2 and 3 whatever the
        // pass before stored.
        PreloadData data(kMemDefault, kCreateObjectDefault);
        data.m_Assets.resize(3);
        for (int i = 0; i < 3; i++)
            data.m_Assets[size_t(i)].SetInstanceIDForTransfer(i + 1);
        PreloadDataShift functor;
        RemapReferencesTransfer transfer(0, writeBack);
        transfer.SetGenerateIDFunctor(&functor);
        data.RemapObjectReferences(transfer);
        // The visits must be the same in both passes; writeBack decides only whether the functor's
        // answer is stored.
        EXPECT_EQ((std::vector<int>{1, 2, 3}), functor.seen);
        // The last reference stands for the list: 3 stays 3 in the read-only pass and becomes 3 +
        // 100 = 103 with write-back.
        EXPECT_EQ(writeBack ? 103 : 3, data.m_Assets[2].GetInstanceID());
    }
}

// A shared-assets file in a folder of its own: local identifier 1 is either a PreloadData that
// lists identifier 2, or a text asset; 2 and 3 are text assets.
class PreloadDataLoad : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string startText;
        ASSERT_TRUE(liveengine::Start(&startText)) << startText;
        // A writable array, because mkdtemp replaces the trailing X characters in place. m_Folder
        // is set only once that has worked.
        char folder[] = "/tmp/kyrel-preload-data-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(folder));
        m_Folder = folder;
    }
    // Runs after a failed SetUp too, hence the check for an empty folder name. The preload manager
    // goes first, then the objects found by the test, and last the folder they were read from.
    void TearDown() override
    {
        ReleasePreloadManager();
        for (int instanceID : m_Made)
            DeleteObject(FindObjectById(instanceID));
        if (!m_Folder.empty())
            DeleteFileOrDirectory(m_Folder);
    }
    // With firstIsPreloadData the file holds the list at 1 and texts at 2 and 3; without it, texts
    // at 1, 2 and 3. Each text reads "asset " and its own identifier, which lets a test tell which
    // one was loaded.
    std::string WriteSharedAssets(const char* name, bool firstIsPreloadData)
    {
        const std::string path = m_Folder + "/" + name;
        SerializedFileWriter writer;
        if (firstIsPreloadData)
        {
            // Name "", one reference: this file (0), path 2.
            const std::vector<uint8_t> bytes = PreloadDataWords({0, 1, 0, 2});
            writer.AddRawObject(1, kClassID_PreloadData, bytes.data(), bytes.size());
        }
        // One text asset serves every entry: its text changes before each AddObject and it is
        // deleted before the file is written. This relies on the writer taking the contents during
        // AddObject.
        TextAsset* text = static_cast<TextAsset*>(CreateObjectByClassId(kClassID_TextAsset, 0, kMemBaseObject, kCreateObjectDefault));
        for (int pathID = firstIsPreloadData ? 2 : 1; pathID <= 3; pathID++)
        {
            text->SetText(("asset " + std::to_string(pathID)).c_str());
            writer.AddObject(pathID, *text);
        }
        DeleteObject(text);
        // Not ASSERT_TRUE, which returns without a value and so does not compile in a function
        // that returns a string.
        EXPECT_TRUE(writer.WriteToFile(path));
        return path;
    }
    // Looks for an object already in memory and gives null when there is none. The check on
    // identifier 3 depends on this lookup not loading anything. Objects that are found are noted
    // by identifier for TearDown to delete.
    Object* LoadedAt(const std::string& path, int pathID)
    {
        const int instanceID = GetPersistentManager().GetInstanceIdForPath(path, pathID);
        Object* object = FindObjectById(instanceID);
        if (object != nullptr)
            m_Made.push_back(instanceID);
        return object;
    }
    std::string m_Folder;
    std::vector<int> m_Made;
};

TEST_F(PreloadDataLoad, OnlyTheAssetsAPreloadDataListsAreReadBeforeTheLevel)
{
    // writeFile false leaves the path naming a file that does not exist; listedLoaded says whether
    // identifier 2 should be in memory after the load.
    struct Case
    {
        const char* file;
        bool firstIsPreloadData;
        bool writeFile;
        bool listedLoaded;
    };
    const Case cases[] = {
        {"listed.assets", true, true, true},
        // Not a PreloadData at identifier 1, or no file: no list, and the load still ends.
        {"plain.assets", false, true, false},
        {"missing.assets", false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        // Each case has a file name of its own. Objects from earlier cases live until TearDown,
        // and under a shared path they would be found again.
        const std::string path = c.writeFile ? WriteSharedAssets(c.file, c.firstIsPreloadData) : m_Folder + "/" + c.file;
        PreloadLevelOperation* operation = StartLevelLoadAsync(EngineString(), EngineString(path.c_str()), -1, kLoadLevelAdditive, false);
        GetPreloadManager().WaitForAllAsyncOperationsToComplete();
        EXPECT_TRUE(operation->IsDone());
        EXPECT_EQ(1.0f, operation->GetProgress());
        // Gives up the caller's reference, so it comes after the last questions to the operation.
        operation->Release();

        Object* listed = LoadedAt(path, 2);
        EXPECT_EQ(c.listedLoaded, listed != nullptr);
        if (listed != nullptr)
        {
            // Fatal, because the cast on the next line is valid only for a text asset.
            ASSERT_EQ(kClassID_TextAsset, listed->GetClassID());
            EXPECT_EQ("asset 2", std::string(static_cast<TextAsset*>(listed)->GetScript().c_str()));
        }
        // In the first two cases the file does hold identifier 3, so null here shows that it was
        // passed over, not that it was absent.
        EXPECT_EQ(nullptr, LoadedAt(path, 3)) << "an asset the list does not name was read";
        Object* first = LoadedAt(path, 1);
        if (c.firstIsPreloadData)
        {
            ASSERT_NE(nullptr, first);
            ASSERT_EQ(kClassID_PreloadData, first->GetClassID());
            ASSERT_EQ(1u, static_cast<PreloadData*>(first)->m_Assets.size());
            // The file stores the reference as the pair 0 and 2. Once loaded it must carry the
            // same instance identifier that the persistent manager gives for this path and
            // identifier 2.
            EXPECT_EQ(GetPersistentManager().GetInstanceIdForPath(path, 2), static_cast<PreloadData*>(first)->m_Assets[0].GetInstanceID());
        }
    }
}
} // namespace
