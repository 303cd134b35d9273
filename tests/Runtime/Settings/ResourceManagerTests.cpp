// The built-in resource table over a small built-in file of the test's own: lookups by name
// and class, silent misses, and the error for a listed resource that does not load as its
// class.
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Serialize/PersistentManager.h"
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

    // The file: a texture where "Soft.psd" lies and a build settings object where the texture
    // "WarningSign.psd" should be; "EscToExit_back.png" is missing.
    void WriteFile()
    {
        SerializedFileWriter writer;
        // The texture stand-in stores nothing.
        writer.AddRawObject(10001, Texture2D::kClassID, nullptr, 0);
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
        // Classes not registered in this program share -1 ("Arial.ttf" as font and material).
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
} // namespace
} // namespace settingstest
