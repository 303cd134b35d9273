/*
 * Checks QualitySettings from outside through its hooks. The fixture replaces the shared hook
 * table with lambdas that write into s_Received, then a test awakes or applies a settings object
 * and compares what arrived. The same record supplies the stored preference, so a test fills it
 * before awaking the object. Because it is static, it has to be cleared wherever a test expects an
 * exact list of calls.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Settings/QualitySettings.h"
#include "tests/Runtime/Settings/SettingsTestSupport.h"

namespace settingstest
{
namespace
{
// What the hooks received, and the preference they answer.
struct Received
{
    std::vector<int> anisotropic, textureLimit, maximumLOD;
    std::vector<float> lodBias;
    bool hasPreference = false;
    int preference = 0;
} s_Received;

class QualitySettingsTest : public SettingsTest
{
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        // Clears what an earlier test recorded, since the checks compare whole vectors and a
        // leftover value would fail them.
        s_Received = Received();
        QualitySettingsHooks& hooks = GetQualitySettingsHooks();
        // The copy must be taken before the first assignment below, because hooks is a reference
        // to the table that TearDown restores.
        m_Saved = hooks;
        hooks.setAnisotropicFilteringMode = [](int mode) { s_Received.anisotropic.push_back(mode); };
        hooks.setMasterTextureLimit = [](int limit, bool reupload) {
            EXPECT_TRUE(reupload);
            s_Received.textureLimit.push_back(limit);
        };
        hooks.setLODBias = [](float bias) { s_Received.lodBias.push_back(bias); };
        hooks.setMaximumLODLevel = [](int level) { s_Received.maximumLOD.push_back(level); };
        // With no preference stored, the caller's own default comes back, so the index in the
        // settings object stays in charge.
        hooks.readQualityPreference = [](int defaultValue) { return s_Received.hasPreference ? s_Received.preference : defaultValue; };
    }
    void TearDown() override
    {
        GetQualitySettingsHooks() = m_Saved;
        SettingsTest::TearDown();
    }
    QualitySettings* Defaults()
    {
        QualitySettings* settings = NewObject<QualitySettings>();
        settings->ResetFields();
        return settings;
    }
    QualitySettingsHooks m_Saved;
};

TEST_F(QualitySettingsTest, TheStoredPreferenceIsClampedIntoTheList)
{
    struct Case
    {
        bool stored;
        int preference;
        int expected;
    };
    // Six default levels give the indices 0 to 5, so 10 becomes 5 and -3 becomes 0. In the last
    // row nothing is stored, so its preference 0 is ignored and the default index 3 stays.
    const Case cases[] = {{true, 10, 5}, {true, -3, 0}, {true, 1, 1}, {false, 0, 3}};
    for (const Case& c : cases)
    {
        s_Received.hasPreference = c.stored;
        s_Received.preference = c.preference;
        // A new object for each row keeps the index chosen by one case from becoming the default
        // of the next.
        QualitySettings* settings = Defaults();
        settings->AwakeAfterLoad(kDidLoadFromDisk);
        EXPECT_EQ(settings->GetCurrentIndex(), c.expected) << c.preference;
    }
}

TEST_F(QualitySettingsTest, NoManagerGivesTheSixDefaultLevelsWithGoodInForce)
{
    QualitySettings* settings = Defaults();
    settings->AwakeAfterLoad(kDefaultAwake);
    ASSERT_EQ(settings->m_QualitySettings.size(), 6u);
    const char* const names[] = {"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(std::string(settings->m_QualitySettings[size_t(i)].name.c_str()), names[i]);
    EXPECT_EQ(std::string(settings->GetCurrent().name.c_str()), "Good");
    EXPECT_EQ(settings->GetShadowDistance(), 40.0f);
    const QualitySetting& fantastic = settings->m_QualitySettings[5];
    EXPECT_EQ(fantastic.shadowCascades, 4);
    EXPECT_EQ(fantastic.particleRaycastBudget, 4096);
    EXPECT_EQ(fantastic.lodBias, 2.0f);
    EXPECT_TRUE(fantastic.softParticles);
    // A default-made level is the first column.
    const QualitySetting fresh;
    EXPECT_EQ(std::string(fresh.name.c_str()), "Fastest");
    EXPECT_EQ(fresh.textureQuality, 1);
    EXPECT_EQ(fresh.shadowDistance, 15.0f);
    // Applying "Good" set the texture values.
    EXPECT_EQ(s_Received.anisotropic, std::vector<int>{1});
    EXPECT_EQ(s_Received.textureLimit, std::vector<int>{0});
}

TEST_F(QualitySettingsTest, AnEmptyLevelListGivesTheDefaultLevels)
{
    // Unlike Defaults(), this skips ResetFields, so the awake itself has to leave six levels
    // behind.
    QualitySettings* settings = NewObject<QualitySettings>();
    settings->m_CurrentQuality = 2;
    settings->AwakeAfterLoad(kDidLoadFromDisk);
    ASSERT_EQ(settings->m_QualitySettings.size(), 6u);
    EXPECT_GE(settings->GetCurrentIndex(), 0);
}

TEST_F(QualitySettingsTest, TheLODMaximumIsNeverBelowTheStrippedLevel)
{
    // Columns are the stripped level, the quality level's own maximum and the value expected at
    // the hook. The larger one wins: 2 and 0 give 2, 3 and 5 give 5.
    const int cases[][3] = {{2, 0, 2}, {3, 5, 5}};
    for (const auto& c : cases)
    {
        s_Received = Received();
        QualitySettings* settings = Defaults();
        settings->m_StrippedMaximumLODLevel = c[0];
        // Index 3 is the level in force after ResetFields, so this is the one ApplySettings reads.
        settings->m_QualitySettings[3].maximumLODLevel = c[1];
        settings->ApplySettings();
        EXPECT_EQ(s_Received.maximumLOD, std::vector<int>{c[2]});
        EXPECT_EQ(s_Received.lodBias, std::vector<float>{1.0f});
    }
    // Without a LOD group manager the texture values still go out.
    s_Received = Received();
    // Null hooks must be skipped without stopping the other two; TearDown puts the saved ones
    // back.
    GetQualitySettingsHooks().setLODBias = nullptr;
    GetQualitySettingsHooks().setMaximumLODLevel = nullptr;
    Defaults()->ApplySettings();
    EXPECT_EQ(s_Received.anisotropic.size(), 1u);
    EXPECT_EQ(s_Received.textureLimit.size(), 1u);
}

TEST_F(QualitySettingsTest, SurfaceSampleCountIsAtMostFour)
{
    QualitySettings* settings = Defaults();
    // Pairs of antiAliasing and expected count: 8 is cut to 4, while 2 and 0 pass through
    // unchanged.
    const int cases[][2] = {{8, 4}, {2, 2}, {0, 0}};
    for (const auto& c : cases)
    {
        settings->m_QualitySettings[3].antiAliasing = c[0];
        EXPECT_EQ(settings->GetSurfaceSampleCount(), c[1]);
    }
}

TEST_F(QualitySettingsTest, WrittenAndReadBackThroughAFile)
{
    QualitySettings* settings = Defaults();
    settings->m_StrippedMaximumLODLevel = 2;
    // Differs from the default index 3, so a load that fell back to the defaults would be noticed.
    settings->m_CurrentQuality = 4;
    const std::vector<uint8_t> bytes = WriteObjectBytes(*settings, 0);
    // m_CurrentQuality first, then the level count.
    EXPECT_EQ(ReadI32(bytes, 0), 4);
    // The index takes the first four bytes, which puts the count at offset 4.
    EXPECT_EQ(ReadI32(bytes, 4), 6);
    SerializedFileWriter writer;
    writer.AddRawObject(3, QualitySettings::kClassID, bytes.data(), bytes.size());
    QualitySettings* loaded = LoadThroughFile<QualitySettings>(writer, 3);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->m_QualitySettings.size(), 6u);
    EXPECT_EQ(loaded->m_StrippedMaximumLODLevel, 2);
    // No preference is stored in this test, so the hook can only echo its default and cannot
    // replace the 4 from the file.
    EXPECT_EQ(loaded->GetCurrentIndex(), 4);
    const QualitySetting& beautiful = loaded->m_QualitySettings[4];
    EXPECT_EQ(std::string(beautiful.name.c_str()), "Beautiful");
    EXPECT_EQ(beautiful.shadowDistance, 70.0f);
    EXPECT_TRUE(beautiful.softVegetation);
    EXPECT_EQ(beautiful.vSyncCount, 1);
    EXPECT_EQ(beautiful.particleRaycastBudget, 1024);
}
} // namespace
} // namespace settingstest
