/*
 * Checks the stored form and the lookups of the build settings against records laid out by hand.
 * ByteBuilder makes the expected bytes, LoadRecord sends them through a serialized file, and the
 * tests compare the loaded fields or write the object back and compare bytes. Loading does not run
 * AwakeAfterLoad, so tests that ask for level file names call it themselves after the levels are
 * set. The later tests feed in damaged records and compare the type tree with the same field
 * order.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Strings/StringUtility.h"
#include "tests/Runtime/Settings/SettingsTestSupport.h"

namespace settingstest
{
namespace
{
class BuildSettingsTest : public SettingsTest
{
protected:
    // The record written by hand, in a one-object file, read back.
    BuildSettings* LoadRecord(const std::vector<uint8_t>& record)
    {
        // The record goes in as raw bytes rather than through the write transfer, so a test can
        // store counts and lengths that no real object would produce. Only object 3 is asked for;
        // object 4 is there for its bytes.
        SerializedFileWriter writer;
        writer.AddRawObject(3, BuildSettings::kClassID, record.data(), record.size());
        // Another object after it, so that a read past the record stays inside the file.
        const std::vector<uint8_t> filler(64, 0x5A);
        // The filler is non-zero, so a count or flag wrongly taken from it would not look like an
        // empty field.
        writer.AddRawObject(4, BuildSettings::kClassID, filler.data(), filler.size());
        return LoadThroughFile<BuildSettings>(writer, 3);
    }
};

// Copies the names into standard strings, which the test macros can compare and print. Order and
// duplicates are kept.
std::vector<std::string> Names(const BuildSettings::NameList& list)
{
    std::vector<std::string> names;
    for (const EngineString& name : list)
        names.push_back(name.c_str());
    return names;
}

// Fifteen flag bytes (eleven reserved, then the four flags) and the alignment after them.
ByteBuilder& Flags(ByteBuilder& bytes, const uint8_t (&values)[15])
{
    // Fifteen bytes starting on a four-byte boundary are padded with one more, so the run takes 16
    // bytes. The array reference in the signature makes an array of another length fail to
    // compile.
    for (uint8_t value : values)
        bytes.U8(value);
    // Returning the builder lets a test chain the version text straight after the flags.
    return bytes.Align();
}

const uint8_t kNoFlags[15] = {};

TEST_F(BuildSettingsTest, EmptyRecordTakes32Bytes)
{
    ByteBuilder expected;
    expected.I32(0);
    Flags(expected, kNoFlags).Text("").Text("").I32(0);
    // The level count takes 4 bytes, the padded flags 16, and the two empty texts and the hash
    // count 4 each: 4 + 16 + 4 + 4 + 4 = 32.
    ASSERT_EQ(32u, expected.bytes.size());

    BuildSettings* settings = NewObject<BuildSettings>();
    // A new object starts with these three flags on and version "1.6.0", so they must be cleared
    // before its bytes can equal the all-zero record. The headset flag already starts off.
    settings->enableDynamicBatching = settings->isDebugBuild = settings->usesOnMouseEvents = 0;
    settings->m_Version = "";
    EXPECT_EQ(expected.bytes, WriteObjectBytes(*settings, 0));

    // The same hand-made bytes serve for the write and the read, so a mistake made alike in both
    // directions cannot cancel itself out.
    BuildSettings* loaded = LoadRecord(expected.bytes);
    ASSERT_NE(nullptr, loaded);
    EXPECT_TRUE(loaded->levels.empty());
    EXPECT_TRUE(loaded->m_Version.empty() && loaded->m_AuthToken.empty());
    EXPECT_TRUE(loaded->runtimeClassHashes.empty());
    EXPECT_FALSE(loaded->IsDebugBuild() || loaded->IsDynamicBatchingEnabled() || loaded->UsesOnMouseEvents() ||
                 loaded->HasHeadsetPlugin());
}

TEST_F(BuildSettingsTest, ConstructedWithoutDataHasTheDefaults)
{
    BuildSettings* settings = NewObject<BuildSettings>();
    EXPECT_EQ("1.6.0", std::string(settings->m_Version.c_str()));
    // AwakeAfterLoad is not called here: the number must agree with the default text straight
    // after construction.
    EXPECT_EQ(GetNumericVersion("1.6.0"), settings->GetIntVersion());
    EXPECT_TRUE(settings->IsDebugBuild() && settings->IsDynamicBatchingEnabled() && settings->UsesOnMouseEvents());
    EXPECT_FALSE(settings->HasHeadsetPlugin());
}

TEST_F(BuildSettingsTest, LevelLookupsByNameAndIndex)
{
    BuildSettings* settings = NewObject<BuildSettings>();
    // Two of the paths differ in folder and letter case but share a name, and the last has a dot
    // inside its name.
    settings->levels = {EngineString("Assets/Title.scene"), EngineString("Assets/Game/Room.scene"),
                        EngineString("Assets/Other/room.scene"), EngineString("Assets/a.b.scene")};
    // Builds the file names from the level list, so it has to follow the assignment above.
    settings->AwakeAfterLoad(kDidLoadFromDisk);
    // Level 0 lives in "mainData" and level n in "level" plus n - 1, so index 3 gives "level2".
    EXPECT_EQ("mainData", std::string(settings->GetLevelFileName(0).c_str()));
    EXPECT_EQ("level0", std::string(settings->GetLevelFileName(1).c_str()));
    EXPECT_EQ("level2", std::string(settings->GetLevelFileName(3).c_str()));
    // The indices just outside 0 to 3 give an empty name instead of failing.
    EXPECT_TRUE(settings->GetLevelFileName(-1).empty());
    EXPECT_TRUE(settings->GetLevelFileName(4).empty());
    EXPECT_EQ(1, settings->FindLevelIndexByName("room")); // the lower of two equal names
    // The search takes the bare name, so a text that still carries the extension finds nothing.
    EXPECT_EQ(-1, settings->FindLevelIndexByName("Room.scene"));
    EXPECT_EQ(0, settings->FindLevelIndexByName("TITLE"));
    // Only the last extension is dropped: "a.b.scene" is known as "a.b".
    EXPECT_EQ(3, settings->FindLevelIndexByName("a.b"));
    // Letter case is ignored when searching, but the returned name keeps the case of the stored
    // path.
    EXPECT_EQ("Room", std::string(settings->GetLevelName(1).c_str()));
    EXPECT_TRUE(settings->GetLevelName(4).empty());
    EXPECT_TRUE(settings->GetLevelName(-1).empty());
}

TEST_F(BuildSettingsTest, AnEmptyBuildHasOneUnnamedLevel)
{
    BuildSettings* settings = NewObject<BuildSettings>();
    settings->AwakeAfterLoad(kDidLoadFromDisk);
    ASSERT_EQ(1, settings->GetLevelCount());
    EXPECT_EQ("mainData", std::string(settings->GetLevelFileName(0).c_str()));
    // The level added for an empty build counts and has a file, yet a search for a real name must
    // not land on it.
    EXPECT_EQ(-1, settings->FindLevelIndexByName("Title"));
    EXPECT_TRUE(settings->GetLevelName(0).empty());
}

TEST_F(BuildSettingsTest, ReadsEveryFieldFromAFileAndAnswersTheAccessors)
{
    // The reserved bytes are all different, so a swapped or skipped byte shows up. The debug flag
    // is 2 to show that a byte other than 0 or 1 survives.
    const uint8_t flags[15] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, /*batching*/ 1, /*debug*/ 2, /*mouse*/ 0, /*headset*/ 1};
    ByteBuilder record;
    record.I32(1).Text("start"); // 4 + 4 + 5 + 3 = 16 bytes
    ASSERT_EQ(16u, record.bytes.size());
    Flags(record, flags);
    const size_t versionStart = record.bytes.size();
    record.Text("4.6.7r1"); // 4 + 7 + 1
    EXPECT_EQ(12u, record.bytes.size() - versionStart);
    record.Text("tok");
    const size_t hashesStart = record.bytes.size();
    // Descending and repeated classes stay as they are.
    record.I32(3).I32(kClassID_TalvexBehaviour).U32(0xDEADBEEFu);
    record.I32(kClassID_Transform).U32(7).I32(kClassID_TalvexBehaviour).U32(1);
    // A count of 4 bytes and three pairs of 4 + 4 bytes: 4 + 3 * 8 = 28.
    EXPECT_EQ(28u, record.bytes.size() - hashesStart);

    BuildSettings* loaded = LoadRecord(record.bytes);
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ(std::vector<std::string>{"start"}, Names(loaded->levels));
    for (int i = 0; i < BuildSettings::kReservedByteCount; i++)
        EXPECT_EQ(i + 1, loaded->reserved[i]);
    EXPECT_EQ(1, loaded->enableDynamicBatching);
    EXPECT_EQ(2, loaded->isDebugBuild); // kept as read
    EXPECT_TRUE(loaded->IsDebugBuild());
    EXPECT_FALSE(loaded->UsesOnMouseEvents());
    EXPECT_TRUE(loaded->HasHeadsetPlugin());
    EXPECT_EQ("4.6.7r1", std::string(loaded->m_Version.c_str()));
    EXPECT_EQ("tok", std::string(loaded->m_AuthToken.c_str()));
    const BuildSettings::ClassHashes expectedHashes = {
        {kClassID_TalvexBehaviour, 0xDEADBEEFu}, {kClassID_Transform, 7u}, {kClassID_TalvexBehaviour, 1u}};
    EXPECT_EQ(expectedHashes, loaded->runtimeClassHashes);

    // The write transfer lays the same record out byte for byte, flag value 2 included.
    EXPECT_EQ(record.bytes, WriteObjectBytes(*loaded, 0));

    // Loading alone does not make the object the current settings; the getter gives null until the
    // manager slot is filled.
    EXPECT_EQ(nullptr, GetBuildSettingsPtr());
    SetManagerByIndex(ManagerContext::kBuildSettings, loaded);
    EXPECT_EQ(loaded, GetBuildSettingsPtr());
    loaded->AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_EQ(1, GetBuildSettings().GetLevelCount());
    EXPECT_EQ(GetNumericVersion("4.6.7r1"), GetBuildSettings().GetIntVersion());
}

TEST_F(BuildSettingsTest, AwakeNamesTheLevelFilesAndParsesTheVersion)
{
    // One row per build. The expected level count differs from the number of levels given only in
    // the empty row, where it goes from 0 to 1.
    struct Case
    {
        std::vector<const char*> levels;
        const char* version;
        std::vector<std::string> fileNames;
        size_t levelCountAfter;
    };
    const Case cases[] = {
        // No level: the global data stands for level 0 and one unnamed level is added.
        {{}, "", {"mainData"}, 1},
        {{"Menu"}, "4.6.7r1", {"mainData"}, 1},
        {{"Menu", "World", "Credits"}, "5.0.0f1", {"mainData", "level0", "level1"}, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.levels.size());
        BuildSettings* settings = NewObject<BuildSettings>();
        for (const char* level : c.levels)
            settings->levels.push_back(EngineString(level));
        settings->m_Version = c.version;
        settings->AwakeAfterLoad(kDidLoadFromDisk);
        EXPECT_EQ(c.fileNames, Names(settings->GetLevelFileNames()));
        EXPECT_EQ(c.levelCountAfter, settings->levels.size());
        EXPECT_EQ(GetNumericVersion(c.version), settings->GetIntVersion());
        // A second wake-up settles on the same answer.
        settings->AwakeAfterLoad(kDidLoadFromDisk);
        EXPECT_EQ(c.fileNames, Names(settings->GetLevelFileNames()));
        EXPECT_EQ(c.levelCountAfter, settings->levels.size());
    }
    // Guards the version comparisons above, which would also hold if parsing gave 0 for
    // everything.
    EXPECT_NE(0u, GetNumericVersion("4.6.7r1"));
}

TEST_F(BuildSettingsTest, DamagedCountsAreReportedAndReadAsEmpty)
{
    // The three flags say which fields end up empty. Fields read before the damage keep their
    // values, and those after it are empty rather than left at their defaults.
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        bool levelsEmpty;
        bool versionEmpty;
        bool hashesEmpty;
    };
    std::vector<Case> cases;
    {
        ByteBuilder b;
        b.I32(-1);
        cases.push_back({"negative level count", b.bytes, true, true, true});
    }
    {
        ByteBuilder b;
        // Claims 2147483647 names in a record of 12 bytes.
        b.I32(0x7FFFFFFF).I32(4).U32(0x41414141);
        cases.push_back({"level count past the record", b.bytes, true, true, true});
    }
    {
        ByteBuilder b;
        // The level count itself is good, so one level exists, but its name is left empty.
        b.I32(1).I32(-20).U32(0);
        cases.push_back({"negative name length", b.bytes, false, true, true});
    }
    {
        ByteBuilder b;
        b.I32(0);
        Flags(b, kNoFlags).I32(1000).U32(0x41414141);
        cases.push_back({"version longer than the record", b.bytes, true, true, true});
    }
    {
        ByteBuilder b;
        b.I32(0);
        // The pair after the negative count looks valid and must still not be read.
        Flags(b, kNoFlags).Text("4.6.7r1").Text("").I32(-5).I32(1).U32(2);
        cases.push_back({"negative hash count", b.bytes, true, false, true});
    }
    {
        ByteBuilder b;
        b.I32(0);
        // Three pairs need 24 bytes and only 16 follow. The result is an empty list, not the two
        // pairs that would fit.
        Flags(b, kNoFlags).Text("4.6.7r1").Text("").I32(3).I32(1).U32(2).I32(3).U32(4);
        cases.push_back({"hash count past the record", b.bytes, true, false, true});
    }
    {
        ByteBuilder b;
        b.I32(0);
        // At 8 bytes a pair this count asks for 0x100000000 bytes, which would wrap to 0 in 32
        // bits and seem to fit.
        Flags(b, kNoFlags).Text("4.6.7r1").Text("").I32(0x20000000);
        cases.push_back({"huge hash count", b.bytes, true, false, true});
    }
    {
        ByteBuilder b;
        // The record ends after 6 bytes, with two of the fifteen flags present.
        b.I32(0).U8(1).U8(1);
        cases.push_back({"record cut after two flags", b.bytes, true, true, true});
    }

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Made anew for each case and before the load, so that it holds the messages of this load
        // alone.
        ConsoleCapture capture;
        BuildSettings* loaded = LoadRecord(c.bytes);
        ASSERT_NE(nullptr, loaded);
        // One corruption report; the file may add that the read stopped short of the record.
        int corruptionReports = 0;
        for (const std::string& message : Messages(capture))
            corruptionReports += message.find("is corrupted!") != std::string::npos ? 1 : 0;
        EXPECT_EQ(1, corruptionReports) << capture.Text();
        EXPECT_EQ(c.levelsEmpty, loaded->levels.empty());
        if (!c.levelsEmpty)
        {
            EXPECT_TRUE(loaded->levels[0].empty());
        }
        EXPECT_EQ(c.versionEmpty, loaded->m_Version.empty());
        EXPECT_EQ(c.hashesEmpty, loaded->runtimeClassHashes.empty());
    }
}

TEST_F(BuildSettingsTest, TypeTreeDescribesTheRecord)
{
    BuildSettings settings(kMemDefault, kCreateObjectDefault);
    TypeTree root;
    TypeTreeBuilder builder(root, 0, &settings, int32_t(sizeof(settings)));
    settings.BuildObjectTypeTree(builder);
    EXPECT_EQ("Base", std::string(root.m_Name.c_str()));
    EXPECT_EQ("BuildSettings", std::string(root.m_Type.c_str()));

    std::vector<std::string> names;
    for (const TypeTree& child : root.m_Children)
        names.push_back(child.m_Name.c_str());
    // One level list, fifteen flags, two texts and the hash map make 19. On a mismatch the whole
    // tree is printed.
    ASSERT_EQ(19u, names.size()) << TypeTreeToText(root).c_str();
    EXPECT_EQ("levels", names[0]);
    // Index 0 is the level list and 1 to 11 are the reserved bytes, so the named fields start at
    // 12.
    const std::vector<std::string> tail(names.begin() + 12, names.end());
    const std::vector<std::string> expectedTail = {"enableDynamicBatching", "isDebugBuild", "usesOnMouseEvents",
                                                   "hasHeadsetPlugin", "m_Version", "m_AuthToken", "runtimeClassHashes"};
    EXPECT_EQ(expectedTail, tail);

    // The fifteen single bytes: "bool" nodes of one byte, the stream aligned after the last.
    std::vector<const TypeTree*> children;
    for (const TypeTree& child : root.m_Children)
        children.push_back(&child);
    for (size_t i = 1; i <= 15; i++)
    {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ("bool", std::string(children[i]->m_Type.c_str()));
        EXPECT_EQ(1, children[i]->m_ByteSize);
        // Padding comes once, after the last flag, which matches the single Align call in Flags.
        EXPECT_EQ(i == 15, (children[i]->m_MetaFlag & kAlignAfterFieldFlag) != 0);
    }

    // A size of -1 marks a node whose length varies with the data. The pair has a fixed size, 4 +
    // 4 = 8.
    struct Node
    {
        const char* path;
        const char* type;
        int byteSize;
    };
    const Node nodes[] = {
        {"levels", "vector", -1},
        {"levels.Array", "Array", -1},
        {"levels.Array.data", "string", -1},
        {"m_Version", "string", -1},
        {"m_AuthToken", "string", -1},
        {"runtimeClassHashes", "map", -1},
        {"runtimeClassHashes.Array", "Array", -1},
        {"runtimeClassHashes.Array.data", "pair", 8},
        {"runtimeClassHashes.Array.data.first", "int", 4},
        {"runtimeClassHashes.Array.data.second", "unsigned int", 4},
    };
    for (const Node& node : nodes)
    {
        SCOPED_TRACE(node.path);
        const TypeTree* found = FindTypeTreeNodeByPath(root, node.path);
        ASSERT_NE(nullptr, found);
        EXPECT_EQ(node.type, std::string(found->m_Type.c_str()));
        EXPECT_EQ(node.byteSize, found->m_ByteSize);
    }
}
} // namespace
} // namespace settingstest
