/*
 * Tests the preferences, the device identity, the target resolution, the system language, the
 * paths and the vibration counter of the platform layer. Tests that touch files use a temporary
 * documents folder, which must be set before the preferences are opened on it. The identity and
 * the language are kept in the process once they are found, so the fixture resets both around each
 * test, and a test that wants a fresh answer resets them itself. Pure mappings are checked from
 * tables of cases.
 */
#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>
#include "platform/ios/DeviceIdentity.h"
#include "platform/ios/PlatformInfo.h"
#include "platform/ios/PlatformPaths.h"
#include "platform/ios/PlayerPrefs.h"
#include "platform/ios/SystemServices.h"
#include "substitutes/uikit/UIDevice.h"
#include "substitutes/uikit/UserDefaults.h"

namespace
{
// A documents folder of its own, with the preferences opened on it.
struct DocumentsFolderTest : testing::Test
{
    std::filesystem::path documents;
    void SetUp() override
    {
        // The process id in the name keeps test processes that run at the same time out of each
        // other's folder; what an earlier process with the same id left is removed next.
        documents = std::filesystem::temp_directory_path() / ("kyrel-platform-" + std::to_string(getpid()));
        std::filesystem::remove_all(documents);
        SetDocumentsPath(documents.string());
        OpenPlayerPreferences();
        ResetDeviceIdentityForTests();
        ResetSystemLanguageForTests();
    }
    void TearDown() override
    {
        // Empty strings clear the overrides, which belong to the process and would otherwise reach
        // later tests.
        SetDocumentsPath(std::string());
        SetStandardUserDefaultsPath(std::string());
        SetLibraryPath(std::string());
        SetDeviceModelOverride(std::string());
        ResetDeviceIdentityForTests();
        ResetSystemLanguageForTests();
        std::filesystem::remove_all(documents);
        // The identifier test uses this second folder as another installation.
        std::filesystem::remove_all(documents.string() + "-other");
    }
};

using PlayerPrefsTest = DocumentsFolderTest;

TEST_F(PlayerPrefsTest, ReadsOfAnotherTypeAnswerTheirDefaults)
{
    PlayerPrefs::SetInt("i", 3);
    EXPECT_EQ(PlayerPrefs::GetInt("i", 0), 3);
    // The stored 3 is not converted to 3.0: a getter of another type answers the caller's default.
    EXPECT_EQ(PlayerPrefs::GetFloat("i", 1.5f), 1.5f);
    EXPECT_EQ(PlayerPrefs::GetString("i", "dflt"), "dflt");
    PlayerPrefs::SetFloat("f", 0.5f);
    EXPECT_EQ(PlayerPrefs::GetInt("f", 7), 7);
    EXPECT_EQ(PlayerPrefs::GetFloat("f", 0.0f), 0.5f);
    ASSERT_TRUE(PlayerPrefs::SetString("s", "text"));
    EXPECT_EQ(PlayerPrefs::GetInt("s", 9), 9);
    EXPECT_EQ(PlayerPrefs::GetString("s"), "text");
    // A boolean written by other code reads as an integer.
    GetStandardUserDefaults().SetBoolean("b", true);
    EXPECT_EQ(PlayerPrefs::GetInt("b", 5), 1);
    // The kind follows the same rule as the read: a stored boolean counts as an integer.
    EXPECT_EQ(PlayerPrefs::GetKind("b"), PlayerPrefs::kInt);
}

TEST_F(PlayerPrefsTest, AtSignAndUnderscoreNameOneKey)
{
    // The value is written under one spelling and read and deleted under the other, so both must
    // lead to the same stored key.
    PlayerPrefs::SetInt("a@b", 11);
    EXPECT_EQ(PlayerPrefs::GetInt("a_b", 0), 11);
    EXPECT_TRUE(PlayerPrefs::HasKey("a@b"));
    PlayerPrefs::DeleteKey("a_b");
    EXPECT_FALSE(PlayerPrefs::HasKey("a@b"));
    EXPECT_EQ(PlayerPrefs::GetInt("a@b", -1), -1);
}

TEST_F(PlayerPrefsTest, HasKeyForEveryTypeAndDeleteGivesDefaults)
{
    PlayerPrefs::SetInt("i", 1);
    PlayerPrefs::SetFloat("f", 1.0f);
    PlayerPrefs::SetString("s", "x");
    for (const char* key : {"i", "f", "s"})
    {
        // Deleting one key must leave the others: "f" and "s" are still found here after "i" is
        // gone.
        EXPECT_TRUE(PlayerPrefs::HasKey(key));
        PlayerPrefs::DeleteKey(key);
        EXPECT_FALSE(PlayerPrefs::HasKey(key));
        EXPECT_EQ(PlayerPrefs::GetInt(key, 4), 4);
        EXPECT_EQ(PlayerPrefs::GetFloat(key, 4.5f), 4.5f);
        EXPECT_EQ(PlayerPrefs::GetString(key, "d"), "d");
    }
}

TEST_F(PlayerPrefsTest, AStringThatIsNotUtf8IsRefusedAndTheOldValueStays)
{
    ASSERT_TRUE(PlayerPrefs::SetString("name", "kept"));
    // The bytes FF and FE occur in no UTF-8 text, so the call answers false and must leave the
    // stored value alone.
    EXPECT_FALSE(PlayerPrefs::SetString("name", "\xFF\xFE"));
    EXPECT_EQ(PlayerPrefs::GetString("name"), "kept");
}

TEST_F(PlayerPrefsTest, SyncWritesThePreferencesFileInTheDocumentsFolder)
{
    PlayerPrefs::SetInt("KyrelGraphicsQuality", 2);
    PlayerPrefs::Sync();
    // A second store opened on the same file sees only what Sync has written, not the values the
    // first one holds in memory.
    UserDefaults fresh(PlayerPreferencesFilePath(documents.string()));
    UserDefaultsValue value;
    ASSERT_TRUE(fresh.Get("KyrelGraphicsQuality", value));
    EXPECT_EQ(value.integer, 2);
}

TEST(DeviceGenerationTest, ModelStringsGiveTheirGenerationAndDensity)
{
    struct Case
    {
        const char* model;
        int generation;
        float dpi;
    };
    // The last rows hold the fallbacks. A model without an entry of its own gets its family's
    // number: iPhone9,1 gives 10001, iPad5,1 gives 10002 and iPod2,2 gives 10003, each with a
    // density. A name of no family gives 0 and a density of -1. iPhone7,10 answers like iPhone7,1.
    const Case cases[] = {
        {"iPhone2,1", 3, 163}, {"iPhone3,1", 8, 326},   {"iPhone4,1", 11, 326}, {"iPhone5,2", 13, 326},
        {"iPhone5,3", 17, 326}, {"iPhone6,1", 18, 326}, {"iPhone7,2", 21, 326}, {"iPhone7,1", 22, 401},
        {"iPhone7,10", 22, 401}, {"iPod1,1", 4, 163},   {"iPod4,1", 9, 326},    {"iPod5,1", 14, 326},
        {"iPad1,1", 7, 132},    {"iPad2,4", 10, 132},   {"iPad2,5", 15, 163},   {"iPad3,3", 12, 264},
        {"iPad3,4", 16, 264},   {"iPad4,3", 19, 264},   {"iPad4,4", 20, 326},   {"iPad4,7", 23, 326},
        {"iPad5,3", 24, 264},   {"iPad5,1", 10002, 264}, {"iPhone9,1", 10001, 326}, {"iPod9,1", 10003, 326},
        {"iPod2,2", 10003, 326}, {"x86_64", 0, -1},     {"", 0, -1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(DeviceGenerationForModel(c.model), c.generation) << c.model;
        // The density is asked for the expected generation, so a wrong generation above doesn't
        // cause a second failure here.
        EXPECT_EQ(ScreenDPIForGeneration(c.generation), c.dpi) << c.model;
    }
}

using DeviceIdentityTest = DocumentsFolderTest;

TEST_F(DeviceIdentityTest, TheModelOptionDrivesGenerationAndAnUnknownOneIsComputedAgain)
{
    SetDeviceModelOverride("x86_64");
    EXPECT_STREQ(GetDeviceMachineName(), "x86_64");
    EXPECT_EQ(GetDeviceGeneration(), 0);
    EXPECT_EQ(GetScreenDPI(), -1.0f);
    // Not cached: a model known later is seen.
    SetDeviceModelOverride("iPhone7,1");
    EXPECT_EQ(GetDeviceGeneration(), 22);
    EXPECT_EQ(GetScreenDPI(), 401.0f);
    // Without the override the name depends on the machine running the test, so all that can be
    // checked is that there is one.
    SetDeviceModelOverride(std::string());
    EXPECT_STRNE(GetDeviceMachineName(), "");
}

TEST_F(DeviceIdentityTest, SystemNameAndVersionComeFromTheDeviceSettings)
{
    SetSystemName("TestOS");
    SetSystemVersion("7.1.2");
    EXPECT_STREQ(GetDeviceSystemName(), "TestOS");
    EXPECT_STREQ(GetDeviceSystemVersion(), "7.1.2");
    // TearDown doesn't restore the name and the version, so the test puts them back for those that
    // follow.
    SetSystemName("iOS");
    SetSystemVersion("8.2");
}

TEST_F(DeviceIdentityTest, TheIdentifierIsKeptPerDocumentsFolder)
{
    const char* first = GetDeviceUniqueIdentifier();
    ASSERT_NE(first, nullptr);
    // The text is copied because it is compared again after the reset, when the pointer may no
    // longer hold it.
    const std::string identifier = first;
    ASSERT_EQ(identifier.size(), 32u);
    // The identifier is a UUID in lower case without its dashes, which makes 32 digits.
    EXPECT_EQ(identifier.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(identifier[12], '4'); // version 4
    // In a UUID this digit carries the variant, whose top bits are 10, which leaves 8, 9, a and b.
    EXPECT_NE(std::string("89ab").find(identifier[16]), std::string::npos);
    const std::string vendor = GetVendorIdentifier();
    // The vendor identifier keeps its four dashes, 32 + 4 = 36 characters, the first of them after
    // eight digits.
    EXPECT_EQ(vendor.size(), 36u);
    EXPECT_EQ(vendor[8], '-');

    // The next start with the same folder.
    ResetDeviceIdentityForTests();
    // The reset drops what the process remembers, so an equal answer must come from the documents
    // folder.
    EXPECT_EQ(identifier, GetDeviceUniqueIdentifier());
    // Another installation.
    SetDocumentsPath(documents.string() + "-other");
    ResetDeviceIdentityForTests();
    const char* other = GetDeviceUniqueIdentifier();
    ASSERT_NE(other, nullptr);
    EXPECT_NE(identifier, other);
}

TEST_F(DeviceIdentityTest, ADamagedIdentifierFileIsReplaced)
{
    // An ofstream creates no folders, so the folder has to exist before the damaged file is
    // written.
    std::filesystem::create_directories(documents);
    std::ofstream(DeviceIdentifierFilePath(documents.string())) << "not an identifier\n";
    const std::string identifier = GetDeviceUniqueIdentifier();
    EXPECT_EQ(identifier.size(), 32u);
    ResetDeviceIdentityForTests();
    // The replacement must also have been saved: after a reset the same identifier comes back and
    // not another new one.
    EXPECT_EQ(identifier, GetDeviceUniqueIdentifier());
}

TEST(TargetResolutionTest, SettingsAndGenerations)
{
    struct Case
    {
        int setting, generation, screenWidth, screenHeight, width, height;
    };
    // One setting scales differently by generation: setting 3 takes 640x960 on generation 8 by 0.6
    // to 384x576, 768x1024 on generation 7 by 0.5 to 384x512, and 640x1136 on generation 11 by
    // 0.75 to 480x852. Settings 5, 6 and 7 give fixed portrait sizes here even for a landscape
    // screen, and setting 0 keeps the screen's own size.
    const Case cases[] = {
        {3, 8, 640, 960, 384, 576},   {4, 7, 768, 1024, 576, 768},  {3, 7, 768, 1024, 384, 512},
        {3, 11, 640, 1136, 480, 852}, {4, 8, 640, 960, 512, 768},   {4, 11, 640, 1136, 640, 1136},
        {5, 11, 1136, 640, 320, 480}, {6, 8, 960, 640, 640, 960},   {7, 12, 2048, 1536, 768, 1024},
        {0, 11, 640, 1136, 640, 1136},
    };
    for (const Case& c : cases)
    {
        // The outputs start at -1 so that one left unwritten fails the comparison.
        int width = -1, height = -1;
        ComputeTargetResolution(c.setting, c.generation, c.screenWidth, c.screenHeight, width, height);
        EXPECT_EQ(width, c.width) << c.setting << " " << c.generation;
        EXPECT_EQ(height, c.height) << c.setting << " " << c.generation;
    }
}

TEST(SystemVersionRangeTest, NumericComparison)
{
    struct Case
    {
        const char* system;
        const char* from;
        const char* to;
        bool inRange;
    };
    // The lower bound belongs to the range and the upper does not: 8.0 is outside 7.0 to 8.0. The
    // row with 10.0 needs a comparison by number, since as text "10.0" sorts before "9.0".
    const Case cases[] = {
        {"7.1.2", "7.0", "8.0", true}, {"8.0", "7.0", "8.0", false}, {"6.1", "7.0", "8.0", false},
        {"10.0", "9.0", "11.0", true}, {"9.0", "10.0", "11.0", false},
    };
    for (const Case& c : cases)
    {
        SetSystemVersion(c.system);
        EXPECT_EQ(IsIOSVersionInRange(c.from, c.to), c.inRange) << c.system;
    }
    // The version is shared by the whole process, so the value the other tests leave is put back.
    SetSystemVersion("8.2");
}

TEST(LanguageTest, CodesGiveLanguageNumbers)
{
    struct Case
    {
        const char* code;
        int number;
    };
    // Old and new codes share a number, as iw and he do, and a region doesn't change it. A code
    // that isn't known, is empty or is too short gives 40; yue shows that a three-letter code is
    // not cut to its first two letters.
    const Case cases[] = {{"nb-NO", 26}, {"no", 26}, {"iw", 17}, {"he", 17}, {"hr", 31}, {"sr", 31}, {"yue", 40},
                          {"pt-BR", 28}, {"zh-Hant", 6}, {"en", 10}, {"vi", 39}, {"", 40}, {"e", 40}};
    for (const Case& c : cases)
        EXPECT_EQ(LanguageCodeToSystemLanguage(c.code), c.number) << c.code;
}

using SystemLanguageTest = DocumentsFolderTest;

TEST_F(SystemLanguageTest, TheFirstPreferredLanguageFromTheEnvironmentCountsOnce)
{
    // The locale variables as they were, put back at the end.
    std::vector<std::pair<const char*, std::string>> saved;
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
    {
        // A variable that isn't set gets no entry, and so stays unset at the end. The value is
        // copied because the setenv calls below may overwrite it.
        if (const char* value = getenv(name))
            saved.emplace_back(name, value);
    }
    struct Case
    {
        const char* language;
        const char* lcAll;
        const char* lang;
        int number;
    };
    // The rows go down the order of precedence: LANGUAGE wins over LANG, then LC_ALL wins over
    // LANG, then LANG stands alone. "C" or no variable at all gives 40.
    const Case cases[] = {
        {"nb_NO:en", nullptr, "en_US.UTF-8", 26}, // the LANGUAGE list comes first
        {nullptr, "iw_IL.UTF-8", "en_US.UTF-8", 17},
        {nullptr, nullptr, "hr_HR", 31},
        {nullptr, nullptr, "yue_HK", 40},
        {nullptr, nullptr, "C", 40},
        {nullptr, nullptr, nullptr, 40},
    };
    for (const Case& c : cases)
    {
        // LC_MESSAGES is removed in each case, so that a value from the machine running the test
        // can't decide the result.
        for (const auto& [name, value] : {std::pair{"LANGUAGE", c.language}, {"LC_ALL", c.lcAll}, {"LC_MESSAGES", nullptr}, {"LANG", c.lang}})
        {
            if (value != nullptr)
                setenv(name, value, 1);
            else
                unsetenv(name);
        }
        // The preferences are opened again under the new variables and the kept language is
        // dropped, so that the lookup starts from this case.
        OpenPlayerPreferences();
        ResetSystemLanguageForTests();
        EXPECT_EQ(LookupSystemLanguage(), c.number) << (c.lang ? c.lang : "-");
        // Kept for the process: a later change is seen after a restart only.
        setenv("LANG", "fr_FR", 1);
        OpenPlayerPreferences();
        // Only the preferences were reopened, without a reset, so the number found first still
        // stands.
        EXPECT_EQ(LookupSystemLanguage(), c.number);
    }
    // All four are removed before the saved ones return, or a variable that was not set at the
    // start would keep the last case's value.
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
        unsetenv(name);
    for (const auto& [name, value] : saved)
        setenv(name, value.c_str(), 1);
}

using PlatformPathsTest = DocumentsFolderTest;

TEST_F(PlatformPathsTest, TheLibraryFolderLiesBesideTheDocumentsFolderUnlessSet)
{
    EXPECT_EQ(GetDocumentsDirectory(), documents.string());
    // The default is the documents path with a suffix, so /tmp/docs would give /tmp/docs-library,
    // outside the documents folder.
    EXPECT_EQ(GetLibraryPath(), documents.string() + "-library");
    SetLibraryPath("/tmp/elsewhere");
    EXPECT_EQ(GetLibraryPath(), "/tmp/elsewhere");
}

TEST_F(PlatformPathsTest, BackupExclusionSetsTheUserAttribute)
{
    std::filesystem::create_directories(documents);
    const std::string file = (documents / "cached").string();
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // attribute is set.
    std::ofstream(file) << "x";
    if (SetExcludedFromBackup(file.c_str()) != 0)
    {
        // Some file systems take no user attributes; that skips the test, while another error
        // fails it. errno is read before another call can change it.
        if (errno == ENOTSUP)
            GTEST_SKIP() << "user attributes are not supported here";
        FAIL() << "setxattr failed: " << errno;
    }
    unsigned char value = 0;
    // getxattr returns the length of the value, and a value longer than the one byte offered would
    // give -1, so this also checks the size.
    ASSERT_EQ(getxattr(file.c_str(), kNoBackupAttributeName, &value, 1), 1);
    EXPECT_EQ(value, 1);
    EXPECT_NE(SetExcludedFromBackup((documents / "missing").string().c_str()), 0);
}

TEST(VibrationTest, RequestsAreCounted)
{
    // The counter runs for the whole process, so the test compares with its value at the start and
    // not with zero.
    const int before = GetVibrationCount();
    PlatformVibrate();
    PlatformVibrate();
    EXPECT_EQ(GetVibrationCount(), before + 2);
}
} // namespace
