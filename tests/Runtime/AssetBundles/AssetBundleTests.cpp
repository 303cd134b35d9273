// Asset bundles over the started player: the class and its stream, type tree and references,
// damaged streams, loading by name and managed type with the preload ranges, and the
// script-facing load and destroy.
#include <gtest/gtest.h>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>
#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Serialize/BinaryReadTransfer.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Serialize/RemapReferencesTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "Runtime/BaseClasses/TextAsset.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "tests/Runtime/AssetBundles/AssetBundleStreamWriter.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/LiveEngine.h"
#include "tools/lib/SerializedFileWriter.h"

namespace assetbundletest
{
using KyrelEngine::TypeOf;

namespace
{
AssetBundle* NewBundle()
{
    return static_cast<AssetBundle*>(CreateObjectByClassId(kClassID_AssetBundle, 0, kMemBaseObject, kCreateObjectDefault));
}

// Reads the bytes into a new bundle the way an object outside a file is read: a reference's
// first word is taken as the instance identifier.
AssetBundle* ReadBundle(const std::vector<uint8_t>& source)
{
    AssetBundle* bundle = NewBundle();
    std::vector<uint8_t> bytes(source);
    uint8_t* block = bytes.data();
    MemoryCacherReadBlocks cacher(&block, bytes.size(), bytes.size() + 1);
    BinaryReadTransfer transfer(0);
    transfer.GetCachedReader().InitRead(cacher, 0, bytes.size());
    bundle->ReadObject(transfer);
    transfer.GetCachedReader().End();
    return bundle;
}

std::string BundleEntryText(const AssetBundle::AssetMap::value_type& entry)
{
    const AssetInfo& info = entry.second;
    return std::string(entry.first.c_str()) + ":" + std::to_string(info.preloadIndex) + "+" + std::to_string(info.preloadSize) +
           "@" + std::to_string(info.asset.GetInstanceID());
}

std::vector<std::string> BundleContainerTexts(const AssetBundle& bundle)
{
    std::vector<std::string> texts;
    for (const auto& entry : bundle.m_Container)
        texts.push_back(BundleEntryText(entry));
    return texts;
}

// Depth-first "depth name type" lines of a type tree.
void FlattenBundleTypeTree(const TypeTree& node, int depth, std::vector<std::string>& lines)
{
    lines.push_back(std::to_string(depth) + " " + node.m_Name.c_str() + " " + node.m_Type.c_str());
    for (const TypeTree& child : node.m_Children)
        FlattenBundleTypeTree(child, depth + 1, lines);
}

class AssetBundleClass : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string text;
        ASSERT_TRUE(liveengine::Start(&text)) << text;
    }
    void TearDown() override
    {
        for (Object* object : m_Made)
            DeleteObject(object);
    }
    template<class T> T* Keep(T* object)
    {
        m_Made.push_back(object);
        return object;
    }
    std::vector<Object*> m_Made;
};
} // namespace

TEST_F(AssetBundleClass, RegisteredUnderNamedObjectAndMadeWithItsDefaults)
{
    const ClassRecord* record = ClassRecordForId(kClassID_AssetBundle);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ("AssetBundle", std::string(record->name.c_str()));
    EXPECT_EQ(kClassID_NamedObject, GetSuperClassId(kClassID_AssetBundle));
    EXPECT_FALSE(record->isAbstract);
    AssetBundle* bundle = Keep(NewBundle());
    ASSERT_NE(nullptr, bundle);
    EXPECT_EQ(kClassID_AssetBundle, bundle->GetClassID());
    EXPECT_EQ(4, bundle->GetHideFlags());
    EXPECT_EQ(1u, bundle->m_RuntimeCompatibility);
    EXPECT_TRUE(bundle->m_Container.empty());
    EXPECT_TRUE(bundle->m_PreloadTable.empty());
    EXPECT_EQ(0, bundle->m_MainAsset.asset.GetInstanceID());
    EXPECT_EQ(nullptr, bundle->GetWebStream());
    EXPECT_EQ(nullptr, bundle->GetStringList());
}

TEST_F(AssetBundleClass, WritesTheStreamLayoutAndReadsItBack)
{
    BundleDescription description = MakeFullBundleDescription();
    // Outside a file a reference is its instance identifier and 0.
    for (BundleReference* reference : {&description.preloadTable[0], &description.preloadTable[1], &description.container[0].asset,
                                       &description.container[1].asset, &description.container[2].asset, &description.mainAsset.asset})
        reference->fileID = reference->pathID, reference->pathID = 0;
    AssetBundle* bundle = Keep(ReadBundle(WriteBundleStream(description)));

    EXPECT_EQ("level pack", std::string(bundle->GetName()));
    ASSERT_EQ(2u, bundle->m_PreloadTable.size());
    EXPECT_EQ(5, bundle->m_PreloadTable[1].GetInstanceID());
    // Sorted by name; the two "hero" entries stay in file order.
    EXPECT_EQ((std::vector<std::string>{"hero:0+2@3", "hero:1+1@6", "rock:0+1@2"}), BundleContainerTexts(*bundle));
    EXPECT_EQ(3, bundle->m_MainAsset.asset.GetInstanceID());
    ASSERT_EQ(1u, bundle->m_ScriptCompatibility.size());
    const AssetBundleScriptInfo& script = bundle->m_ScriptCompatibility[0];
    EXPECT_EQ("Mover", std::string(script.className.c_str()));
    EXPECT_EQ("Game.Units", std::string(script.nameSpace.c_str()));
    EXPECT_EQ("Assembly-Game", std::string(script.assemblyName.c_str()));
    EXPECT_EQ(0x1234abcdu, script.hash);
    EXPECT_EQ((std::vector<std::pair<int32_t, uint32_t>>{{1, 7u}, {142, 3u}}), bundle->m_ClassCompatibility);
    EXPECT_EQ(6u, bundle->m_RuntimeCompatibility);

    // Written back, the entries come out in map order.
    BundleDescription sorted = description;
    sorted.container = {description.container[1], description.container[2], description.container[0]};
    EXPECT_EQ(WriteBundleStream(sorted), WriteObjectBytes(*bundle, 0));
}

TEST_F(AssetBundleClass, DamagedStreamsReadWithinTheirBytes)
{
    const std::vector<uint8_t> full = WriteBundleStream(MakeFullBundleDescription());
    ConsoleCapture console; // the reader reports the damage
    // A stream that ends before the runtime compatibility (or holds nothing) leaves 0 there;
    // cut anywhere, the read ends without reading past the bytes.
    for (size_t size = 0; size <= full.size(); ++size)
    {
        AssetBundle* bundle = ReadBundle(std::vector<uint8_t>(full.begin(), full.begin() + long(size)));
        if (size == full.size() || size == full.size() - 4 || size == 0)
        {
            EXPECT_EQ(size == full.size() ? 6u : 0u, bundle->m_RuntimeCompatibility) << size;
        }
        EXPECT_LE(bundle->m_PreloadTable.size() * 8, size);
        EXPECT_LE(bundle->m_Container.size() * 5, size);
        DeleteObject(bundle);
    }

    // Counts and lengths beyond the bytes left read as empty, whichever one is damaged; what
    // follows is read as it comes, still within the bytes.
    struct Case
    {
        const char* what;
        size_t wordIndex; // of the count or length to damage
        size_t (*size)(const AssetBundle&);
    };
    const Case cases[] = {
        {"name length", 0, [](const AssetBundle& b) { return std::string(b.GetName()).size(); }},
        {"preload count", 4, [](const AssetBundle& b) { return b.m_PreloadTable.size(); }},
        {"container count", 9, [](const AssetBundle& b) { return b.m_Container.size(); }},
        {"first entry's name length", 10, [](const AssetBundle& b) { return b.m_Container.empty() ? 0 : b.m_Container.begin()->first.size(); }},
    };
    for (const Case& c : cases)
    {
        for (uint32_t count : {0x7fffffffu, 0x80000000u, 0xffffffffu, uint32_t(full.size())})
        {
            SCOPED_TRACE(std::string(c.what) + " " + std::to_string(count));
            std::vector<uint8_t> damaged = full;
            for (int i = 0; i < 4; ++i)
                damaged[c.wordIndex * 4 + size_t(i)] = uint8_t(count >> (8 * i));
            AssetBundle* bundle = ReadBundle(damaged);
            EXPECT_EQ(0u, c.size(*bundle));
            EXPECT_LE(bundle->m_PreloadTable.size() * 8, damaged.size());
            EXPECT_LE(bundle->m_Container.size() * 5, damaged.size());
            EXPECT_LE(bundle->m_ScriptCompatibility.size(), damaged.size());
            EXPECT_LE(bundle->m_ClassCompatibility.size() * 8, damaged.size());
            DeleteObject(bundle);
        }
    }
}

TEST_F(AssetBundleClass, TypeTreeListsTheFieldsInStreamOrder)
{
    AssetBundle* bundle = Keep(NewBundle());
    TypeTree root;
    TypeTreeBuilder builder(root, 0, bundle, int32_t(sizeof(AssetBundle)));
    bundle->BuildObjectTypeTree(builder);
    std::vector<std::string> lines;
    FlattenBundleTypeTree(root, 0, lines);
    const std::vector<std::string> expected = {
        "0 Base AssetBundle",
        "1 m_Name string", "2 Array Array", "3 size int", "3 data char",
        "1 m_PreloadTable vector", "2 Array Array", "3 size int", "3 data PPtr<Object>", "4 m_FileID int", "4 m_PathID int",
        "1 m_Container map", "2 Array Array", "3 size int", "3 data pair",
        "4 first string", "5 Array Array", "6 size int", "6 data char",
        "4 second AssetInfo", "5 preloadIndex int", "5 preloadSize int", "5 asset PPtr<Object>", "6 m_FileID int", "6 m_PathID int",
        "1 m_MainAsset AssetInfo", "2 preloadIndex int", "2 preloadSize int", "2 asset PPtr<Object>", "3 m_FileID int", "3 m_PathID int",
        "1 m_ScriptCompatibility vector", "2 Array Array", "3 size int", "3 data AssetBundleScriptInfo",
        "4 className string", "5 Array Array", "6 size int", "6 data char",
        "4 nameSpace string", "5 Array Array", "6 size int", "6 data char",
        "4 assemblyName string", "5 Array Array", "6 size int", "6 data char",
        "4 hash unsigned int",
        "1 m_ClassCompatibility vector", "2 Array Array", "3 size int", "3 data pair", "4 first int", "4 second unsigned int",
        "1 m_RuntimeCompatibility unsigned int",
    };
    EXPECT_EQ(expected, lines);
    EXPECT_EQ(3, root.m_Version);
}

TEST_F(AssetBundleClass, RemappingVisitsPreloadTableThenContainerThenMainAsset)
{
    BundleDescription description;
    description.preloadTable = {{11, 0}, {12, 0}};
    description.container = {{"b", 0, 0, {22, 0}}, {"a", 0, 0, {21, 0}}};
    description.mainAsset.asset = {31, 0};
    struct BundleRemapShift : GenerateIDFunctor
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
        AssetBundle* bundle = Keep(ReadBundle(WriteBundleStream(description)));
        BundleRemapShift functor;
        RemapReferencesTransfer transfer(0, writeBack);
        transfer.SetGenerateIDFunctor(&functor);
        bundle->RemapObjectReferences(transfer);
        EXPECT_EQ((std::vector<int>{11, 12, 21, 22, 31}), functor.seen);
        EXPECT_EQ(writeBack ? 112 : 12, bundle->m_PreloadTable[1].GetInstanceID());
        EXPECT_EQ(writeBack ? 121 : 21, bundle->m_Container.begin()->second.asset.GetInstanceID());
        EXPECT_EQ(writeBack ? 131 : 31, bundle->m_MainAsset.asset.GetInstanceID());
    }
}

TEST_F(AssetBundleClass, OwnsItsStringListAndRefusesTheScriptedDestroy)
{
    AssetBundle* bundle = NewBundle();
    AssetBundleStringList* list = new AssetBundleStringList;
    list->strings = {"CAB-one", "CAB-two"};
    bundle->SetStringList(list);
    EXPECT_EQ(list, bundle->GetStringList());
    const int instanceID = bundle->GetInstanceID();
    {
        ConsoleCapture console;
        DestroyObjectChecked(bundle);
        EXPECT_TRUE(console.Contains(
            "Destroying AssetBundle directly is not permitted.\nUse AssetBundle.UnloadBundle to destroy an asset bundle."));
    }
    ASSERT_EQ(bundle, FindObjectById(instanceID));
    // Freed with the bundle (the sanitizer build reports a leak otherwise).
    DeleteObject(bundle);
}

// ---- Loading by name and type -------------------------------------------------------------------

namespace
{
// Text assets in a serialized file of a folder of their own, read only when something follows
// a reference to them: what a preload range loads shows as which of them are in memory.
class AssetBundleLoad : public AssetBundleClass
{
protected:
    void SetUp() override
    {
        AssetBundleClass::SetUp();
        char folder[] = "/tmp/kyrel-asset-bundle-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(folder));
        m_Folder = folder;
    }
    void TearDown() override
    {
        for (const std::string& path : m_Paths)
        {
            for (int pathID = 1; pathID <= 4; pathID++)
                DeleteObject(FindObjectById(GetPersistentManager().GetInstanceIdForPath(path, pathID)));
        }
        AssetBundleClass::TearDown();
        if (!m_Folder.empty())
            DeleteFileOrDirectory(m_Folder);
    }
    // A new file of four text assets (an object once read and deleted is not read again, so
    // every check gets its own file).
    void WriteFreshFile()
    {
        m_Path = m_Folder + "/preloaded" + std::to_string(m_Paths.size()) + ".assets";
        m_Paths.push_back(m_Path);
        SerializedFileWriter writer;
        TextAsset* text = static_cast<TextAsset*>(CreateObjectByClassId(kClassID_TextAsset, 0, kMemBaseObject, kCreateObjectDefault));
        for (int pathID = 1; pathID <= 4; pathID++)
        {
            text->SetText(("preloaded " + std::to_string(pathID)).c_str());
            writer.AddObject(pathID, *text);
        }
        DeleteObject(text);
        ASSERT_TRUE(writer.WriteToFile(m_Path));
    }
    int FileAssetID(int pathID) { return GetPersistentManager().GetInstanceIdForPath(m_Path, pathID); }
    std::vector<int> LoadedFileAssets()
    {
        std::vector<int> loaded;
        for (int pathID = 1; pathID <= 4; pathID++)
        {
            if (FindObjectById(FileAssetID(pathID)) != nullptr)
                loaded.push_back(pathID);
        }
        return loaded;
    }
    // A bundle over a fresh file whose preload table names the file's four assets, in order.
    AssetBundle* BundleOver(const std::vector<BundleEntry>& container)
    {
        WriteFreshFile();
        BundleDescription description;
        for (int pathID = 1; pathID <= 4; pathID++)
            description.preloadTable.push_back({FileAssetID(pathID), 0});
        description.container = container;
        return Keep(ReadBundle(WriteBundleStream(description)));
    }
    TextAsset* MakeText(const char* name)
    {
        TextAsset* text = Keep(static_cast<TextAsset*>(CreateObjectByClassId(kClassID_TextAsset, 0, kMemBaseObject, kCreateObjectDefault)));
        text->SetName(name);
        return text;
    }
    GameObject* MakeHolder(const char* name)
    {
        return Keep(CreateGameObjectWithComponents(name, "Transform", nullptr));
    }

    std::string m_Folder;
    std::string m_Path;
    std::vector<std::string> m_Paths;
};
} // namespace

TEST_F(AssetBundleLoad, NamesTypesAndComponentsWithTheirPreloadRanges)
{
    TextAsset* hero = MakeText("Hero");
    TextAsset* second = MakeText("Second");
    TextAsset* capital = MakeText("Capital");
    GameObject* holder = MakeHolder("Holder");
    Object* transform = holder->GetComponentAtIndex(0);
    const std::vector<BundleEntry> container = {
        {"hero", 0, 1, {hero->GetInstanceID(), 0}},
        {"dup", 1, 1, {holder->GetInstanceID(), 0}},
        {"dup", 2, 1, {second->GetInstanceID(), 0}},
        {"Capital", 3, 1, {capital->GetInstanceID(), 0}},
        {"gone", 3, 1, {987654, 0}},
    };

    struct Case
    {
        const char* query;
        TalvexObject* type;
        Object* expected;
        std::vector<int> loaded; // path IDs of the file's assets in memory afterwards
    };
    const Case cases[] = {
        // Only the query is lowercased: any case of a lowercase name finds it.
        {"HeRo", TypeOf<KyrelEngine::TextAsset>(), hero, {1}},
        // The type the asset's managed class derives from gives the asset itself.
        {"hero", TypeOf<KyrelEngine::Object>(), hero, {1}},
        // Of two entries of one name, the first in file order whose asset matches.
        {"dup", TypeOf<KyrelEngine::Object>(), holder, {2}},
        {"DUP", TypeOf<KyrelEngine::TextAsset>(), second, {3}},
        // A component type: the game object's component, with the entry's preload range.
        {"dup", TypeOf<KyrelEngine::Transform>(), transform, {2}},
        // A mismatch loads no preload range; a stored capital is never found; neither is a
        // name without an entry, or an asset that cannot be had.
        {"hero", TypeOf<KyrelEngine::Transform>(), nullptr, {}},
        {"Capital", TypeOf<KyrelEngine::TextAsset>(), nullptr, {}},
        {"nowhere", TypeOf<KyrelEngine::Object>(), nullptr, {}},
        {"gone", TypeOf<KyrelEngine::Object>(), nullptr, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.query);
        AssetBundle* bundle = BundleOver(container);
        ConsoleCapture console;
        EXPECT_EQ(c.expected, bundle->Load(c.query, c.type));
        EXPECT_EQ(c.loaded, LoadedFileAssets());
        EXPECT_EQ("", console.Text());
    }

    // Without stopping at the first, every match of the range in map order: a game object
    // matching the type, then a component of the type on it, then the next entry's asset.
    AssetBundle* bundle = BundleOver(container);
    std::vector<Object*> all;
    bundle->LoadAssetsInRange(bundle->GetPathRange("dup"), TypeOf<KyrelEngine::Object>(), all, false);
    EXPECT_EQ((std::vector<Object*>{holder, transform, second}), all);
    EXPECT_EQ((std::vector<int>{2, 3}), LoadedFileAssets());
}

TEST_F(AssetBundleLoad, PreloadRangesOutsideTheTableAreClippedWithOneError)
{
    struct Case
    {
        int32_t index, size;
        std::vector<int> loaded;
        bool error;
    };
    const Case cases[] = {
        {0, 4, {1, 2, 3, 4}, false},
        {1, 2, {2, 3}, false},
        {4, 0, {}, false},
        {-2, 3, {1}, true},
        {2, 5, {3, 4}, true},
        {1, -1, {}, true},
        {-5, 2, {}, true},
        {7, 1, {}, true},
        {INT_MAX, INT_MAX, {}, true},
        {INT_MIN, INT_MAX, {}, true},
        {-1, INT_MAX, {1, 2, 3, 4}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.index) + "+" + std::to_string(c.size));
        AssetBundle* bundle = BundleOver({});
        AssetInfo info;
        info.preloadIndex = c.index;
        info.preloadSize = c.size;
        ConsoleCapture console;
        bundle->PreloadRange(info);
        EXPECT_EQ(c.loaded, LoadedFileAssets());
        EXPECT_EQ(c.error ? 1u : 0u, console.Chunks().size()) << console.Text();
        if (c.error)
        {
            EXPECT_TRUE(console.Contains("lies outside the preload table of 4 entries")) << console.Text();
        }
    }
}

TEST_F(AssetBundleLoad, ScriptFacingLoadChecksItsArguments)
{
    TextAsset* hero = MakeText("Hero");
    AssetBundle* bundle = BundleOver({{"hero", 0, 1, {hero->GetInstanceID(), 0}}});
    auto* managed = static_cast<KyrelEngine::AssetBundle*>(ObjectToScriptingObject(bundle));
    ASSERT_NE(nullptr, managed);
    EXPECT_EQ(ObjectToScriptingObject(hero),
              KyrelEngine::AssetBundle_Load(managed, TalvexStringNew("Hero"), TypeOf<KyrelEngine::TextAsset>()));
    EXPECT_EQ(nullptr, KyrelEngine::AssetBundle_Load(managed, TalvexStringNew("Hero"), TypeOf<KyrelEngine::Transform>()));
    EXPECT_EQ("NullReferenceException: (null)",
              liveengine::RaisedBy([&] { KyrelEngine::AssetBundle_Load(managed, TalvexStringNew("Hero"), nullptr); }));

    // A managed bundle whose native bundle is gone.
    m_Made.erase(std::find(m_Made.begin(), m_Made.end(), static_cast<Object*>(bundle)));
    DeleteObject(bundle);
    EXPECT_EQ("NullReferenceException: ", liveengine::RaisedBy([&] {
                  KyrelEngine::AssetBundle_Load(managed, TalvexStringNew("Hero"), TypeOf<KyrelEngine::TextAsset>());
              }));
}
} // namespace assetbundletest
