// The built-in resource table over a small built-in file of the test's own: lookups by name
// and class, silent misses, and the error for a listed resource that does not load as its
// class. The resource manager's record (layout, read order, damaged counts, type tree,
// remapping) and its dependency preloading over a small data file.
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <unistd.h>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Serialize/RemapReferencesTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Runtime/Settings/ResourceManager.h"
#include "tests/Runtime/Settings/SettingsTestSupport.h"

namespace settingstest
{
namespace
{
class BuiltinResourceTableTest : public SettingsTest
{
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        char pattern[] = "/tmp/kyrel-builtin-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Folder = pattern;
        m_FilePath = m_Folder + "/kyrel default resources";
        CreatePersistentManager();
        GetPersistentManager().SetPathRemap("library/kyrel default resources", m_FilePath);
    }

    void TearDown() override
    {
        // What the lookups loaded is registered; it goes before its manager.
        for (const BuiltinResourceTable::Entry& entry : m_Table.GetEntries())
            if (Object* object = ObjectFromInstanceId(entry.instanceID))
                DeleteObject(object);
        m_Table.Clear();
        DestroyPersistentManager();
        unlink(m_FilePath.c_str());
        rmdir(m_Folder.c_str());
        SettingsTest::TearDown();
    }

    // The file: a texture where "Soft.psd" lies, the three objects of "Arial.ttf", and a build
    // settings object where the texture "WarningSign.psd" should be; "EscToExit_back.png" is
    // missing.
    void WriteFile()
    {
        SerializedFileWriter writer;
        // The stand-ins store nothing.
        writer.AddRawObject(10001, Texture2D::kClassID, nullptr, 0);
        writer.AddRawObject(10100, Material::kClassID, nullptr, 0);
        writer.AddRawObject(10102, Font::kClassID, nullptr, 0);
        writer.AddRawObject(10103, Texture2D::kClassID, nullptr, 0);
        BuildSettings* wrongClass = NewObject<BuildSettings>();
        wrongClass->ResetFields();
        writer.AddObject(10411, *wrongClass);
        ASSERT_TRUE(writer.WriteToFile(m_FilePath));
    }

    std::string m_Folder;
    std::string m_FilePath;
    BuiltinResourceTable m_Table;
};

TEST_F(BuiltinResourceTableTest, EveryRowIsRegisteredSortedByNameThenClass)
{
    int rowCount = 0;
    GetBuiltinResourceRows(&rowCount);
    EXPECT_EQ(nullptr, m_Table.GetResource(Texture2D::kClassID, "Soft.psd")) << "empty before registration";

    m_Table.RegisterAll();
    const std::vector<BuiltinResourceTable::Entry>& entries = m_Table.GetEntries();
    ASSERT_EQ(size_t(rowCount), entries.size());
    EXPECT_EQ("Library/kyrel default resources", m_Table.GetResourceFilePath());
    for (size_t i = 1; i < entries.size(); i++)
    {
        const int order = std::strcmp(entries[i - 1].name, entries[i].name);
        // Classes not registered in a program share -1, so equal classes may follow each other.
        EXPECT_TRUE(order < 0 || (order == 0 && entries[i - 1].classID <= entries[i].classID)) << entries[i].name;
        EXPECT_NE(entries[i - 1].instanceID, entries[i].instanceID);
    }
    // Each identifier stands for its row's object in the built-in file.
    for (const BuiltinResourceTable::Entry& entry : entries)
        EXPECT_EQ(GetPersistentManager().GetInstanceIdForPath("library/kyrel default resources", entry.localIdentifier), entry.instanceID) << entry.name;

    // Registering again (a new engine start) keeps one entry per row.
    m_Table.RegisterAll();
    EXPECT_EQ(size_t(rowCount), m_Table.GetEntries().size());
}

TEST_F(BuiltinResourceTableTest, LookupsLoadTheirClassAndMissesAreSilent)
{
    WriteFile();
    m_Table.RegisterAll();
    ConsoleCapture capture;

    Object* soft = m_Table.GetResource(Texture2D::kClassID, EngineString("Soft.psd"));
    ASSERT_NE(nullptr, soft);
    EXPECT_EQ(Texture2D::kClassID, soft->GetClassID());
    EXPECT_EQ(soft, m_Table.GetResource(Texture2D::kClassID, "Soft.psd")) << "loaded once";

    // One name, three classes: each class finds its own object.
    const int arialIDs[] = {Font::kClassID, Texture2D::kClassID, Material::kClassID};
    std::vector<Object*> arial;
    for (int classID : arialIDs)
    {
        arial.push_back(m_Table.GetResource(classID, "Arial.ttf"));
        ASSERT_NE(nullptr, arial.back()) << classID;
        EXPECT_EQ(classID, arial.back()->GetClassID());
    }
    EXPECT_NE(arial[0], arial[1]);
    EXPECT_NE(arial[1], arial[2]);
    EXPECT_EQ(nullptr, m_Table.GetResource(kClassID_Shader, "Arial.ttf"));

    // Pairs that are not listed: null without a message.
    EXPECT_EQ(nullptr, m_Table.GetResource(Texture2D::kClassID, "UI/UI-Default.shader"));
    EXPECT_EQ(nullptr, m_Table.GetResource(BuildSettings::kClassID, "Soft.psd"));
    EXPECT_EQ(nullptr, m_Table.GetResource(Texture2D::kClassID, "Internal-ErrorShader.shader"));
    EXPECT_EQ(nullptr, m_Table.GetResource(Texture2D::kClassID, EngineString("Soft.psd\0x", 10)));
    EXPECT_EQ(nullptr, m_Table.GetResource(Texture2D::kClassID, static_cast<const char*>(nullptr)));
    EXPECT_TRUE(capture.Chunks().empty());

    // Listed, but of another class in the file, or not in it: the error, and null.
    EXPECT_EQ(nullptr, m_Table.GetResource(Texture2D::kClassID, "WarningSign.psd"));
    EXPECT_EQ(nullptr, m_Table.GetResource(Texture2D::kClassID, "EscToExit_back.png"));
    EXPECT_EQ((std::vector<std::string>{"The resource WarningSign.psd could not be loaded from the resource file!",
                                        "The resource EscToExit_back.png could not be loaded from the resource file!"}),
              Messages(capture));
}

TEST_F(BuiltinResourceTableTest, WithoutTheFileAListedResourceIsNullWithTheError)
{
    m_Table.RegisterAll();
    ConsoleCapture capture;
    EXPECT_EQ(nullptr, m_Table.GetResource(Texture2D::kClassID, "Soft.psd"));
    EXPECT_EQ(std::vector<std::string>{"The resource Soft.psd could not be loaded from the resource file!"}, Messages(capture));
}

// ---- ResourceManager ------------------------------------------------------------------------

// A PPtr as the stream holds it: file identifier, path identifier.
ByteBuilder& ResourceReference(ByteBuilder& bytes, int32_t fileID, int32_t pathID)
{
    return bytes.I32(fileID).I32(pathID);
}

std::vector<int> ResourceRangeIDs(ResourceManager::Range range)
{
    std::vector<int> ids;
    for (ResourceManager::Container::const_iterator it = range.first; it != range.second; ++it)
        ids.push_back(it->second.GetInstanceID());
    return ids;
}

TEST_F(SettingsTest, ResourceManagerRecordLayoutAndTypeTree)
{
    ResourceManager* manager = NewObject<ResourceManager>();
    PPtr<Object> first;
    first.SetInstanceID(40);
    manager->AddPath(EngineString("b/x"), first);
    for (int id : {20, 10})
    {
        PPtr<Object> reference;
        reference.SetInstanceID(id);
        manager->AddPath(EngineString("a"), reference);
    }
    manager->m_DependentAssets.resize(1);
    manager->m_DependentAssets[0].m_Object.SetInstanceID(8);
    manager->m_DependentAssets[0].m_Dependencies.resize(2);
    manager->m_DependentAssets[0].m_Dependencies[0].SetInstanceID(6);
    manager->m_DependentAssets[0].m_Dependencies[1].SetInstanceID(4);

    // Container in path order (equal paths as inserted), then the records; outside a file a
    // reference is written as (identifier, 0).
    ByteBuilder expected;
    expected.U32(3);
    ResourceReference(expected.Text("a"), 20, 0);
    ResourceReference(expected.Text("a"), 10, 0);
    ResourceReference(expected.Text("b/x"), 40, 0);
    ResourceReference(expected.U32(1), 8, 0).U32(2);
    ResourceReference(ResourceReference(expected, 6, 0), 4, 0);
    EXPECT_EQ(expected.bytes, WriteObjectBytes(*manager, 0));

    TypeTree root;
    TypeTreeBuilder builder(root, 0, manager, int32_t(sizeof(*manager)));
    manager->BuildObjectTypeTree(builder);
    EXPECT_EQ("Base", std::string(root.m_Name.c_str()));
    EXPECT_EQ("ResourceManager", std::string(root.m_Type.c_str()));
    ASSERT_EQ(2u, root.m_Children.size()) << TypeTreeToText(root).c_str();
    struct Node
    {
        const char* path;
        const char* type;
    };
    const Node nodes[] = {
        {"m_Container", "map"},
        {"m_Container.Array", "Array"},
        {"m_Container.Array.data", "pair"},
        {"m_Container.Array.data.first", "string"},
        {"m_Container.Array.data.second", "PPtr<Object>"},
        {"m_Container.Array.data.second.m_FileID", "int"},
        {"m_Container.Array.data.second.m_PathID", "int"},
        {"m_DependentAssets", "vector"},
        {"m_DependentAssets.Array.data", "ResourceManager_Dependency"},
        {"m_DependentAssets.Array.data.m_Object", "PPtr<Object>"},
        {"m_DependentAssets.Array.data.m_Dependencies", "vector"},
        {"m_DependentAssets.Array.data.m_Dependencies.Array.data", "PPtr<Object>"},
    };
    for (const Node& node : nodes)
    {
        const TypeTree* found = FindTypeTreeNodeByPath(root, node.path);
        ASSERT_NE(nullptr, found) << node.path;
        EXPECT_EQ(node.type, std::string(found->m_Type.c_str())) << node.path;
    }
    EXPECT_EQ("m_Container", std::string(root.m_Children.front().m_Name.c_str()));
}

TEST_F(SettingsTest, ResourceManagerRemappingVisitsEveryReference)
{
    struct ResourceRemapAdd : GenerateIDFunctor
    {
        std::vector<int> seen;
        int GenerateInstanceID(int instanceID, uint32_t) override
        {
            seen.push_back(instanceID);
            return instanceID + 100;
        }
    };
    ResourceManager manager(kMemDefault, kCreateObjectDefault);
    PPtr<Object> reference;
    reference.SetInstanceID(2);
    manager.AddPath(EngineString("p"), reference);
    manager.m_DependentAssets.resize(1);
    manager.m_DependentAssets[0].m_Object.SetInstanceID(4);
    manager.m_DependentAssets[0].m_Dependencies.resize(2);
    manager.m_DependentAssets[0].m_Dependencies[0].SetInstanceID(6);
    manager.m_DependentAssets[0].m_Dependencies[1].SetInstanceID(8);

    ResourceRemapAdd functor;
    RemapReferencesTransfer transfer(0, true);
    transfer.SetGenerateIDFunctor(&functor);
    manager.RemapObjectReferences(transfer);
    EXPECT_EQ((std::vector<int>{2, 4, 6, 8}), functor.seen);
    EXPECT_EQ(102, manager.GetContainer().begin()->second.GetInstanceID());
    EXPECT_EQ(104, manager.m_DependentAssets[0].m_Object.GetInstanceID());
    EXPECT_EQ(108, manager.m_DependentAssets[0].m_Dependencies[1].GetInstanceID());
}

TEST_F(SettingsTest, ResourceManagerDamagedCountsReadAsEmpty)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t containerSize;
    };
    std::vector<Case> cases;
    {
        ByteBuilder b;
        b.U32(0x7FFFFFFF).Text("a").I32(0).I32(0);
        cases.push_back({"container count past the record", b.bytes, 0});
    }
    {
        ByteBuilder b;
        b.U32(0xFFFFFFF0u);
        cases.push_back({"container count with the top bit set", b.bytes, 0});
    }
    {
        ByteBuilder b;
        ResourceReference(b.U32(1).Text("a"), 0, 0).U32(0x20000000);
        cases.push_back({"record count past the record", b.bytes, 1});
    }
    {
        ByteBuilder b;
        ResourceReference(ResourceReference(b.U32(0).U32(1), 0, 0).U32(0x40000000), 0, 0);
        cases.push_back({"dependency count past the record", b.bytes, 0});
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SerializedFileWriter writer;
        writer.AddRawObject(3, ResourceManager::kClassID, c.bytes.data(), c.bytes.size());
        ConsoleCapture capture;
        ResourceManager* loaded = LoadThroughFile<ResourceManager>(writer, 3);
        ASSERT_NE(nullptr, loaded);
        EXPECT_NE(std::string::npos, capture.Text().find("is corrupted!")) << capture.Text();
        EXPECT_EQ(c.containerSize, loaded->GetContainer().size());
        for (const ResourceManager_Dependency& record : loaded->m_DependentAssets)
            EXPECT_TRUE(record.m_Dependencies.empty());
    }
}

// A data file with a resource manager (path ID 1) and texture stand-ins at path IDs 10 to 14,
// opened through the persistent manager so that references load on demand.
class ResourceManagerFileTest : public SettingsTest
{
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        char pattern[] = "/tmp/kyrel-resources-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Folder = pattern;
        m_FilePath = m_Folder + "/resourcesdata";
        CreatePersistentManager();
        GetPersistentManager().SetPathRemap("resourcesdata", m_FilePath);
    }

    void TearDown() override
    {
        for (int pathID : {1, 10, 11, 12, 13, 14, 99})
            if (Object* object = FindObjectById(ID(pathID)))
                DeleteObject(object);
        DestroyPersistentManager();
        unlink(m_FilePath.c_str());
        rmdir(m_Folder.c_str());
        SettingsTest::TearDown();
    }

    int ID(int pathID) { return GetPersistentManager().GetInstanceIdForPath("resourcesdata", pathID); }
    bool Loaded(int pathID) { return FindObjectById(ID(pathID)) != nullptr; }

    // Container: "pics/b" -> 12, "pics/a" -> 11, "pics/a" -> 10, in that stream order.
    // Records, unsorted: 14 needs 99 (not in the file), 99 needs 13; 10 and 11 need each other.
    ResourceManager& Load()
    {
        ByteBuilder b;
        b.U32(3);
        ResourceReference(b.Text("pics/b"), 0, 12);
        ResourceReference(b.Text("pics/a"), 0, 11);
        ResourceReference(b.Text("pics/a"), 0, 10);
        b.U32(4);
        ResourceReference(ResourceReference(b, 0, 14).U32(1), 0, 99);
        ResourceReference(ResourceReference(b, 0, 10).U32(1), 0, 11);
        ResourceReference(ResourceReference(b, 0, 99).U32(1), 0, 13);
        ResourceReference(ResourceReference(b, 0, 11).U32(1), 0, 10);
        SerializedFileWriter writer;
        writer.AddRawObject(1, ResourceManager::kClassID, b.bytes.data(), b.bytes.size());
        for (int pathID = 10; pathID <= 14; pathID++)
            writer.AddRawObject(pathID, Texture2D::kClassID, nullptr, 0);
        EXPECT_TRUE(writer.WriteToFile(m_FilePath));
        ResourceManager* manager = dynamic_cast<ResourceManager*>(PPtrBase::Resolve(ID(1)));
        EXPECT_NE(nullptr, manager);
        return *manager;
    }

    std::string m_Folder;
    std::string m_FilePath;
};

TEST_F(ResourceManagerFileTest, ReadKeepsPathOrderAndSortsTheRecords)
{
    ResourceManager& manager = Load();
    EXPECT_EQ((std::vector<int>{ID(11), ID(10)}), ResourceRangeIDs(manager.GetPathRange(EngineString("pics/a"))));
    EXPECT_EQ((std::vector<int>{ID(12)}), ResourceRangeIDs(manager.GetPathRange(EngineString("pics/b"))));
    EXPECT_TRUE(ResourceRangeIDs(manager.GetPathRange(EngineString("Pics/a"))).empty()) << "byte for byte";
    EXPECT_TRUE(ResourceRangeIDs(manager.GetPathRange(EngineString("pics"))).empty());
    EXPECT_EQ((std::vector<int>{ID(11), ID(10), ID(12)}), ResourceRangeIDs(manager.GetAllEntries()));

    ASSERT_EQ(4u, manager.m_DependentAssets.size());
    for (size_t i = 1; i < manager.m_DependentAssets.size(); i++)
        EXPECT_LT(manager.m_DependentAssets[i - 1].m_Object.GetInstanceID(), manager.m_DependentAssets[i].m_Object.GetInstanceID());
    // Nothing the references name is loaded by the read.
    for (int pathID : {10, 11, 12, 13, 14})
        EXPECT_FALSE(Loaded(pathID)) << pathID;
}

// The hashed path look-up follows additions and removals: a path's entries stay in the order
// they were added, the next one becomes the first when the first goes, and a removed path finds
// nothing until it is added again.
TEST_F(SettingsTest, PathLookUpFollowsAddsAndRemovals)
{
    ResourceManager* manager = NewObject<ResourceManager>();
    auto add = [manager](const char* path, int id) {
        PPtr<Object> reference;
        reference.SetInstanceID(id);
        manager->AddPath(EngineString(path), reference);
    };
    add("a", 1);
    add("b", 2);
    add("a", 3);
    add("a", 4);
    EXPECT_EQ((std::vector<int>{1, 3, 4}), ResourceRangeIDs(manager->GetPathRange("a")));
    manager->RemovePath(manager->GetPathRange("a").first);
    EXPECT_EQ((std::vector<int>{3, 4}), ResourceRangeIDs(manager->GetPathRange("a")));
    manager->RemovePath(std::next(manager->GetPathRange("a").first));
    EXPECT_EQ((std::vector<int>{3}), ResourceRangeIDs(manager->GetPathRange("a")));
    EXPECT_EQ(1u, manager->RemovePath("a"));
    EXPECT_TRUE(ResourceRangeIDs(manager->GetPathRange("a")).empty());
    EXPECT_EQ(0u, manager->RemovePath("a"));
    EXPECT_EQ((std::vector<int>{2}), ResourceRangeIDs(manager->GetPathRange("b")));
    add("a", 5);
    EXPECT_EQ((std::vector<int>{5}), ResourceRangeIDs(manager->GetPathRange("a")));
    EXPECT_EQ((std::vector<int>{5, 2}), ResourceRangeIDs(manager->GetAllEntries()));
}

TEST_F(ResourceManagerFileTest, PreloadingLoadsTheDependencyClosure)
{
    ResourceManager& manager = Load();
    ConsoleCapture capture;

    // No record: nothing is loaded.
    manager.PreloadDependencies(ID(12));
    for (int pathID : {10, 11, 12, 13, 14})
        EXPECT_FALSE(Loaded(pathID)) << pathID;

    // 10 needs 11, which needs 10 again: both are loaded, and the cycle ends.
    manager.PreloadDependencies(ID(10));
    EXPECT_TRUE(Loaded(10) && Loaded(11));
    EXPECT_FALSE(Loaded(13) || Loaded(14));

    // 14 needs 99, which cannot be loaded but whose own record still brings in 13.
    manager.PreloadDependencies(ID(14));
    EXPECT_TRUE(Loaded(13));
    EXPECT_FALSE(Loaded(14)) << "the asset itself is the caller's to load";

    // A second preload finds everything loaded and repeats the walk harmlessly.
    manager.PreloadDependencies(ID(10));
    EXPECT_TRUE(Loaded(10) && Loaded(11));
}

TEST_F(ResourceManagerFileTest, AChainDeeperThanTheStackIsWalkedToItsEnd)
{
    ResourceManager& manager = Load();
    // Identifiers no object has; the last one needs 13 from the file.
    const int kChainLength = 150000;
    const int kFirst = -2000001;
    manager.m_DependentAssets.reserve(manager.m_DependentAssets.size() + kChainLength);
    for (int i = 0; i < kChainLength; i++)
    {
        ResourceManager_Dependency record;
        record.m_Object.SetInstanceID(kFirst - 2 * i);
        record.m_Dependencies.resize(1);
        record.m_Dependencies[0].SetInstanceID(i + 1 < kChainLength ? kFirst - 2 * (i + 1) : ID(13));
        manager.m_DependentAssets.push_back(std::move(record));
    }
    manager.SortDependentAssets();
    manager.PreloadDependencies(kFirst);
    EXPECT_TRUE(Loaded(13));
}

TEST_F(ResourceManagerFileTest, TheContextSlotAnswersOnlyAResourceManager)
{
    EXPECT_EQ(nullptr, GetResourceManagerFromContext());
    ResourceManager& manager = Load();
    SetManagerByIndex(ManagerContext::kResourceManager, &manager);
    EXPECT_EQ(&manager, GetResourceManagerFromContext());
    BuildSettings* other = NewObject<BuildSettings>();
    SetManagerByIndex(ManagerContext::kResourceManager, other);
    EXPECT_EQ(nullptr, GetResourceManagerFromContext());
}
} // namespace
} // namespace settingstest
